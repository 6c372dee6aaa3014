// Scrolling a virtual list one row a frame: 100000 rows against 100, timed
// in the same run with the draw log off. A step moves the scroll bar, the
// list asks its owner for the 64 rows in view and draws them. The cost must
// not grow with the row count (the large list at most about twice the small
// one) and no step may allocate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_resources.h"
#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace {

constexpr int32_t kRowHeight = 12;
constexpr int32_t kRowsInView = ListBody::kWindowRows;

// An owner whose rows come from a fixed table of names.
class NamedRows : public ListBox {
public:
    NamedRows(Widget* parent, const std::vector<std::string>* names)
        : ListBox(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, 1), m_Names(names) {}
    void FillRows() override {
        const int32_t first = GetFirstVisibleRow(), count = GetVisibleRowCount();
        for (int32_t row = first; row < first + count; ++row) {
            const std::string& name = (*m_Names)[static_cast<size_t>(row) % m_Names->size()];
            const ListCell cells[3] = {{row % 7 == 0 ? LIST_ROW_SELECTED : 0, 0xffffffffu, name.c_str(), 0},
                                       {0, 0xffc0c0c0u, name.c_str(), 0},
                                       {0, 0xffffffffu, row % 2 ? this : nullptr, 0}};
            SetRow(row, cells);
        }
    }

private:
    const std::vector<std::string>* m_Names;
};

// A stand-in engine that records nothing, a body font of 12-pixel rows, and
// two lists of 64 rows in view.
class ListScene {
public:
    ListScene() {
        m_engine.GetCore().SetRecording(false);
        m_engine.SetDrawLogging(false);
        BindEngineInterfaces(&m_engine);
        g_GuiCanvas.screenWidth = 1024;
        g_GuiCanvas.screenHeight = 768;
        g_GuiCanvas.width = 1024;
        g_GuiCanvas.height = 768;
        Font& font = *g_pBodyFont;
        g_pEngineTexture->CreateTextureFromFile(&font.m_Texture, "font.dtx");
        font.m_TextureWidth = 256.0f;
        font.m_TextureHeight = 256.0f;
        font.m_Height = kRowHeight;
        for (int c = 0; c < 256; ++c) font.m_Glyphs[c] = Glyph{(c % 32) * 8, (c / 32) * 16, 7};
        for (int i = 0; i < 1000; ++i) m_names.push_back("Server number " + std::to_string(i) + " [EU]");
        m_manager = new WidgetManager();
    }
    ~ListScene() {
        delete m_manager;
        ResetClientModuleState();
        BindEngineInterfaces(nullptr);
    }

    NamedRows* MakeList(int32_t rows) {
        auto* list = new NamedRows(m_manager, &m_names);
        const ListColumn columns[3] = {{LIST_COLUMN_TEXT, 300, "Name", nullptr},
                                       {LIST_COLUMN_TEXT, 200, "Map", nullptr},
                                       {LIST_COLUMN_CHECK, 40, "Lock", nullptr}};
        list->SetColumns(columns, 3);
        list->SetRowHeight(kRowHeight);
        list->SetRect(Rect{0, 0, 600, 10 + kRowHeight + 4 + kRowsInView * kRowHeight});
        list->SetRowCount(rows);
        return list;
    }

private:
    standin::ClientEngine m_engine;
    std::vector<std::string> m_names;
    WidgetManager* m_manager = nullptr;
};

// Nanoseconds per scroll step of each list.
void BM_ListScrollLargeAgainstSmall(benchmark::State& state) {
    ListScene scene;
    NamedRows* small = scene.MakeList(100);
    NamedRows* large = scene.MakeList(100000);
    const ScreenSurface surface = g_pEngine->GetScreenSurface();
    constexpr int kSteps = 64;
    auto timeSteps = [&](NamedRows* list) {
        ScrollBar* bar = list->GetScrollBar();
        const int32_t last = list->GetRowCount() - kRowsInView;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            const int32_t next = bar->GetPosition() + 1;
            bar->SetPosition(next > last ? 0 : next);
            list->DrawTree(surface);
        }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / kSteps;
    };
    timeSteps(small);  // warm
    timeSteps(large);
    double smallNs = 0.0, largeNs = 0.0;
    int rounds = 0;
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        smallNs += timeSteps(small);
        largeNs += timeSteps(large);
        ++rounds;
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["rows_in_view"] = large->GetVisibleRowCount();
    state.counters["small_ns"] = smallNs / rounds;
    state.counters["large_ns"] = largeNs / rounds;
    state.counters["ratio"] = largeNs / smallNs;
    if (allocations != 0) state.SkipWithError("scrolling allocated");
    if (large->GetVisibleRowCount() != kRowsInView) state.SkipWithError("the large list does not show 64 rows");
}
BENCHMARK(BM_ListScrollLargeAgainstSmall);

}  // namespace
