// The browser's filing of answers: every server of a list of 10 000 through
// ServerList::OnServerUpdated into an emptied store, against a list of 1 000,
// timed in the same run. The store finds a row by a hash of its address and
// port, so the cost per answer must not grow with the list: the large list
// at most twice the small one per answer.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/nanos_per_call.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_resources.h"
#include "clientshell/server_browser.h"
#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace {

class BrowserScene {
public:
    BrowserScene() {
        m_engine.GetCore().SetRecording(false);
        m_engine.SetDrawLogging(false);
        BindEngineInterfaces(&m_engine);
        g_GuiCanvas.screenWidth = 1024;
        g_GuiCanvas.screenHeight = 768;
        m_manager = new WidgetManager();
    }
    ~BrowserScene() {
        delete m_manager;
        ResetClientModuleState();
        BindEngineInterfaces(nullptr);
    }
    // A browser whose list knows `count` servers (queries asked, none sent).
    ServerList* MakeList(int32_t count) {
        const Rect rect{0, 0, 1024, 768};
        auto* browser = new ServerBrowser(m_manager, &rect);
        ServerList* list = browser->GetList();
        char address[16];
        for (int32_t i = 0; i < count; ++i) {
            std::snprintf(address, sizeof(address), "10.0.%d.%d", i / 250, i % 250 + 1);
            SdkServerList_AddOrUpdateServer(list->GetSdkList(), address, 28672 + i % 7, 1, kSdkQueryInfo);
        }
        return list;
    }

private:
    standin::ClientEngine m_engine;
    WidgetManager* m_manager = nullptr;
};

// Nanoseconds per answer: the store emptied, then every server filed.
double FileAll(ServerList* list) {
    list->GetStore().Clear();
    const int32_t count = SdkServerList_Count(list->GetSdkList());
    int32_t next = 0;
    return kn_bench::NanosPerCall(count, [&] { list->OnServerUpdated(SdkServerList_GetServer(list->GetSdkList(), next++)); });
}

void BM_BrowserFilesAnswers10000Against1000(benchmark::State& state) {
    BrowserScene scene;
    ServerList* small = scene.MakeList(1000);
    ServerList* large = scene.MakeList(10000);
    FileAll(small);  // warm: the stores' storage made
    FileAll(large);
    double smallNs = 0.0, largeNs = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        smallNs += FileAll(small);
        largeNs += FileAll(large);
        ++rounds;
    }
    state.counters["servers"] = large->GetStore().Count();
    state.counters["small_ns"] = smallNs / rounds;
    state.counters["large_ns"] = largeNs / rounds;
    state.counters["ratio"] = largeNs / smallNs;
    if (large->GetStore().Count() != 10000 || small->GetStore().Count() != 1000)
        state.SkipWithError("not every answer became a row");
    if (largeNs > 2.0 * smallNs) state.SkipWithError("the cost per answer grows with the list");
}
BENCHMARK(BM_BrowserFilesAnswers10000Against1000)->Unit(benchmark::kMillisecond);

}  // namespace
