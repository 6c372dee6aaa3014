// The widget manager's per-frame walks over a tree of 500 widgets (20 panels
// of 24 children under the manager, one panel in four disabled and one in
// four hidden): the update walk and the draw walk. Neither allocates: the
// allocation counter of counting_allocator.cpp is reported and must read 0.
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/widgets.h"
#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace {

// Replaces both per-frame methods with a bare increment, so the measured time is mostly the
// manager's own walk and not widget work. Neither override calls the Widget version.
class CountingWidget : public Widget {
public:
    CountingWidget(Widget* parent, uint32_t flags, const Rect& rect, int64_t* calls)
        : Widget(parent, flags, &rect), m_Calls(calls) {}
    void Update(const Rect&) override { ++*m_Calls; }
    void Draw(ScreenSurface, const Rect&) override { ++*m_Calls; }

private:
    // Points at WidgetTree::calls and is not owned, so the tree must outlive its widgets.
    int64_t* m_Calls;
};

class WidgetTree {
public:
    static constexpr int kPanels = 20, kChildren = 24;  // 20 + 480 = 500 widgets

    WidgetTree() {
        m_engine.SetDrawLogging(false);
        m_engine.GetCore().SetRecording(false);
        BindEngineInterfaces(&m_engine);
        g_GuiCanvas.screenWidth = 1024;
        g_GuiCanvas.screenHeight = 768;
        m_manager = new WidgetManager();
        for (int p = 0; p < kPanels; ++p) {
            uint32_t flags = WIDGET_VISIBLE | WIDGET_ENABLED;
            // Panels 1, 5, 9, 13 and 17 are disabled; 2, 6, 10, 14 and 18 are hidden. Their
            // children keep both flags, so a child can only be skipped because of its panel.
            if (p % 4 == 1) flags &= ~WIDGET_ENABLED;
            if (p % 4 == 2) flags &= ~WIDGET_VISIBLE;
            // The grid stays on the screen: panel 19 ends at x = 1000 of 1024, and child 23 ends
            // at y = 768, the full height.
            Widget* panel = new CountingWidget(m_manager, flags, Rect{p * 50, 0, 50, 768}, &calls);
            for (int c = 0; c < kChildren; ++c)
                new CountingWidget(panel, WIDGET_VISIBLE | WIDGET_ENABLED, Rect{p * 50, c * 32, 50, 32}, &calls);
        }
    }
    ~WidgetTree() {
        // The manager goes first, while the engine is still bound. The binding is cleared last
        // because m_engine, a member, is destroyed right after this body.
        delete m_manager;
        ResetClientModuleState();
        BindEngineInterfaces(nullptr);
    }
    WidgetManager& Manager() { return *m_manager; }

    int64_t calls = 0;

private:
    standin::ClientEngine m_engine;
    WidgetManager* m_manager = nullptr;
};

void Walk(benchmark::State& state, bool draw) {
    WidgetTree tree;
    WidgetManager& manager = tree.Manager();
    draw ? manager.Draw() : manager.Update();  // warm
    const uint64_t before = kn_bench::AllocationCount();
    // Drops the warm walk's calls, which would otherwise inflate calls_per_walk.
    tree.calls = 0;
    for (auto _ : state) {
        if (draw)
            manager.Draw();
        else
            manager.Update();
        benchmark::DoNotOptimize(tree.calls);
    }
    // Read before the counters are filled in, because inserting into that map allocates.
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    // Would be 500 if each widget were called once per walk; skipped panels or children lower it.
    state.counters["calls_per_walk"] = static_cast<double>(tree.calls) / static_cast<double>(state.iterations());
    if (allocations != 0) state.SkipWithError("a walk allocated");
}

void BM_WidgetUpdateWalk500(benchmark::State& state) { Walk(state, false); }
void BM_WidgetDrawWalk500(benchmark::State& state) { Walk(state, true); }
BENCHMARK(BM_WidgetUpdateWalk500);
BENCHMARK(BM_WidgetDrawWalk500);

}  // namespace
