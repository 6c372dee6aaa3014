// Cost of relaying an update notification through BaseVirtual to the object's
// OnUpdate, next to a plain virtual call doing the same work.
#include <benchmark/benchmark.h>

#include "object/base_virtual.h"

namespace {

class Counter : public BaseVirtual {
public:
    void OnUpdate() override { ++m_updates; }
    uint64_t m_updates = 0;
};

class PlainBase {
public:
    virtual ~PlainBase() = default;
    virtual void OnUpdate() = 0;
};

class PlainCounter : public PlainBase {
public:
    void OnUpdate() override { ++m_updates; }
    uint64_t m_updates = 0;
};

// A second override, so the compiler cannot bind the plain call statically.
class PlainOther : public PlainBase {
public:
    void OnUpdate() override { m_updates += 2; }
    uint64_t m_updates = 0;
};

void BM_PlainVirtualCall(benchmark::State& state) {
    PlainCounter counter;
    PlainOther other;
    PlainBase* volatile target = state.range(0) ? static_cast<PlainBase*>(&counter) : &other;
    for (auto _ : state) {
        PlainBase* object = target;
        object->OnUpdate();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter.m_updates);
    benchmark::DoNotOptimize(other.m_updates);
}
BENCHMARK(BM_PlainVirtualCall)->Arg(1);

void BM_UpdateThroughBaseVirtual(benchmark::State& state) {
    Counter counter;
    ObjectEntryPoints* volatile target = &counter;
    for (auto _ : state) {
        ObjectEntryPoints* object = target;
        object->OnEngineMessage(NOTIFY_UPDATE, nullptr, 0.0f);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter.m_updates);
}
BENCHMARK(BM_UpdateThroughBaseVirtual);

}  // namespace

BENCHMARK_MAIN();
