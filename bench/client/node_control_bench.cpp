// The node hook of 36 remote characters' 78-node models, every node once per
// frame as the engine poses them: the record found through the index made at
// bind against a search of the recorded nodes, timed in the same run. Neither
// allocates: the allocation counter of counting_allocator.cpp must read 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "common/character_base.h"
#include "common/character_node_control.h"
#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace {

// Compares two hooks on identical work by handing both the same posed characters. Posing builds
// the models and their node controls once and calls Update once for each control. Its Frame then
// passes a hook each node of each character with that character's control as user data, so the
// hooks read the same records. The benchmark warms both, alternates them in timed batches and
// reports their times and ratio.
constexpr int kCharacters = 36;
constexpr int kNodes = CharacterNodeControl::kMaxNodes;

class ModelCharacter : public CharacterBase {
public:
    ObjectHandle GetEngineObject() const override { return object; }
    ObjectHandle object = nullptr;
};

// Row by column product built in a separate matrix, so the caller may assign the result back to
// one of the operands, as SearchingHook does.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    return out;
}

// The hook as a search: the first of the recorded nodes with that number.
void SearchingHook(ObjectHandle, ModelNode node, Matrix4* transform, void* userData) {
    // The user data must be the control itself, which is what Frame passes.
    const auto* control = static_cast<const CharacterNodeControl*>(userData);
    if (node >= CharacterNodeControl::kNoNode) return;
    // The cost depends on where the node was recorded: a match at position i takes i + 1
    // comparisons.
    for (int32_t i = 0; i < control->GetNodeCount(); ++i) {
        const CharacterNodeControl::NodeRecord& record = control->GetNodeRecord(i);
        if (record.node != node) continue;
        // A record with nothing active leaves the transform as it came, yet still ends the search.
        if (record.activeCount > 0) *transform = Multiply(*transform, record.transform);
        return;
    }
}

// 36 characters with the skeleton in role order and 27 more nodes, their
// look controls, blink, sway, breathing and a recoil running.
class Posing {
public:
    Posing() {
        standin::Core& core = m_engine.GetCore();
        core.SetRecording(false);
        BindEngineInterfaces(&m_engine);
        std::vector<std::string> names;
        // A role's name stands at the position of its number. The filler names continue from
        // there, each carrying its own position: after 51 roles come gear_51 to gear_77.
        for (int32_t role = 0; role < CharacterNodeControl::kRoleCount; ++role)
            names.emplace_back(CharacterNodeControl::RoleName(role));
        while (static_cast<int>(names.size()) < kNodes) names.push_back("gear_" + std::to_string(names.size()));
        core.SetModelNodes("models/bench_body.abc", names);
        core.SetFrameTime(0.02f);
        for (int i = 0; i < kCharacters; ++i) {
            ObjectCreateRecord record;
            std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "models/bench_body.abc");
            m_characters[i].object = core.CreatePlainObject(record);
            m_characters[i].m_LifeState = 3;
            m_controls[i] = std::make_unique<CharacterNodeControl>();
            m_controls[i]->BindModel(&m_characters[i]);
            // Pitches run from -18 to 17, a different one for each character.
            m_controls[i]->SetPitch(static_cast<float>(i - 18));
            m_controls[i]->StartBreathing();
            m_controls[i]->StartPositionRecoil(22, Vector3(0.0f, 0.2f, -1.0f), 1.0f);
            m_controls[i]->Update();
        }
    }
    // The engine is unbound while the controls and characters still exist; the members go
    // afterwards, in reverse order, with the engine last.
    ~Posing() { BindEngineInterfaces(nullptr); }

    template <class Hook>
    void Frame(Hook hook) {
        for (int i = 0; i < kCharacters; ++i) {
            for (ModelNode node = 0; node < kNodes; ++node) {
                // A matrix of its own for each call, so one node's product never feeds the next.
                Matrix4 transform;
                hook(m_characters[i].object, node, &transform, m_controls[i].get());
                m_sink += transform.m[1][2];
            }
        }
    }
    float Sink() const { return m_sink; }

private:
    standin::ClientEngine m_engine;
    ModelCharacter m_characters[kCharacters];
    std::unique_ptr<CharacterNodeControl> m_controls[kCharacters];
    float m_sink = 0.0f;
};

void BM_NodeHookIndexAgainstSearch(benchmark::State& state) {
    Posing posing;
    constexpr int kFrames = 64;
    double indexed = 0.0, searched = 0.0;
    int rounds = 0;
    posing.Frame(CharacterNodeControl::NodeMatrixCallback);  // warm
    posing.Frame(SearchingHook);
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        // One batch is 64 frames of 36 x 78 nodes, or 179 712 hook calls.
        indexed += kn_bench::NanosPerCall(kFrames, [&] { posing.Frame(CharacterNodeControl::NodeMatrixCallback); });
        searched += kn_bench::NanosPerCall(kFrames, [&] { posing.Frame(SearchingHook); });
        ++rounds;
    }
    // Read before the counters are filled, since adding entries to that map allocates.
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    benchmark::DoNotOptimize(posing.Sink());
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["indexed_frame_ns"] = indexed / rounds;
    state.counters["searched_frame_ns"] = searched / rounds;
    // Both sums cover the same rounds, so no division is needed; below 1 the index is faster.
    state.counters["ratio"] = indexed / searched;
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_NodeHookIndexAgainstSearch);

}  // namespace
