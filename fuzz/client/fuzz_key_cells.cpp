// Key-binding cells under random tracked input: a column of cells gets
// clicks, tracked-input records (built from fields with names of any length
// and bytes, or as 204 raw bytes), frames, key presses, bindings cleared,
// cells deleted and added past the registry's 100, failing tracking and
// device names, and the keyboard layout switched. Nothing may crash or trip a
// sanitizer, and after every step: the registry holds at most 100 live cells,
// every cell's names are ended within their fields, at most one cell waits,
// and the default focus is the waiting cell while one waits, else the manager.
//
// Input: steps (the first 256). Each step's first byte chooses the kind (low
// three bits) and carries a small argument (high five bits); the bytes a kind
// reads follow it. Bytes past the end read 0.
//
// Speed: the client shell, its GUI root and the art are made once per
// process; every input makes its cells afresh under the root and deletes
// them again, with the tracking queue, the engine's settings and the clock
// put back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_resources.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/widgets.h"
#include "common/engine_binding.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "platform/os/os_windows.h"

namespace {

constexpr int kMaxSteps = 256;
constexpr int kMaxFrames = 24;
constexpr int32_t kStartCells = 6;
constexpr int32_t kMaxCells = 120;  // past the registry's 100
constexpr int32_t kScreenW = 1024, kScreenH = 768;
// Command ids of the action table, and one it lacks.
constexpr int32_t kCommands[8] = {0, 1, 2, 3, 8, 13, 22, 4242};

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "key cells fuzz: %s\n", what);
    std::abort();
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string Text(size_t length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

knfuzz::Digest* g_Digest = nullptr;

class Fixture {
public:
    Fixture() {
        BindEngineInterfaces(&engine);
        std::error_code ec;
        std::filesystem::copy(KN_SOURCE_DATA, folder.folder, std::filesystem::copy_options::recursive, ec);
        Check(!ec, "sample data");
        standin::Core& core = engine.GetCore();
        core.SetDataRoot(folder.folder.string());
        core.SetWriteRoot(folder.folder.string());
        core.SetRecording(false);
        engine.SetDrawLogging(false);
        folder.InFolder([this] {
            CreateClientShellFn create = nullptr;
            GetClientShellFunctions(&create, &destroy);
            shell = static_cast<GameClientShell*>(create(&engine));
            RenderMode mode;
            GameIdentifier identifier;
            shell->OnEngineInitialized(&mode, &identifier);
            RenderMode large;
            large.m_Width = kScreenW;
            large.m_Height = kScreenH;
            large.m_BitDepth = 32;
            engine.SetRenderModes({large});
            engine.SetRenderMode(&large);
            LayoutGuiCanvas();
            UnloadTextures();
            LoadTextures();
        });
        manager = WidgetManager::Get();
        Check(shell != nullptr && manager != nullptr, "no client shell or GUI root");
        manager->SetRect(Rect{0, 0, kScreenW, kScreenH});
        Restart();
    }

    void Run(const uint8_t* data, size_t size);
    void Reset();

private:
    static os::HeadlessWindows& Windows() { return os::DefaultWindows(); }
    static intptr_t Point(int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    }
    void AddCell(int32_t commandId);
    KeyBindWidget* Cell(uint8_t pick) {
        for (size_t tries = 0; tries < m_Cells.size(); ++tries)
            if (auto* cell = static_cast<KeyBindWidget*>(m_Cells[(pick + tries) % m_Cells.size()]->Get())) return cell;
        return nullptr;
    }
    void QueueRecord(Reader& in, uint8_t arg);
    void Step(Reader& in, int* frames);
    void CheckCells();
    void Restart();

    knfuzz::TempFolder folder;
    standin::ClientEngine engine;
    DeleteClientShellFn destroy = nullptr;
    GameClientShell* shell = nullptr;
    WidgetManager* manager = nullptr;
    Widget* m_Root = nullptr;
    std::vector<std::unique_ptr<WidgetWatch>> m_Cells;
    std::vector<Widget*> m_Live;  // CheckCells' list of the live cells, kept for its storage
    float m_Time = 50.0f;
};

void Fixture::AddCell(int32_t commandId) {
    const int32_t n = static_cast<int32_t>(m_Cells.size());
    const Rect rect{20 + 200 * (n / 24), 10 + 30 * (n % 24), 180, 24};
    auto* cell = new KeyBindWidget(m_Root, WIDGET_VISIBLE, &rect, commandId, 0);
    cell->SetAction(commandId);
    KeyBindRegistry::Add(cell);
    m_Cells.push_back(std::make_unique<WidgetWatch>(cell));
}

// A record from fields (device and object types, value, number, names of any
// length and bytes) or, with argument 31, 204 bytes as they come.
void Fixture::QueueRecord(Reader& in, uint8_t arg) {
    if (arg == 31) {
        std::vector<uint8_t> raw(EngineClient::kTrackedInputSize);
        for (uint8_t& byte : raw) byte = in.Byte();
        engine.QueueTrackedRecord(raw);
        return;
    }
    static const uint32_t kObjectTypes[4] = {3, 8, 9, 5};
    static const char* const kNames[8] = {"Esc", "F5", ";", "Z-axis", "A", "Left Mouse", "F", "y"};
    standin::ClientEngine::TrackedEvent event;
    event.deviceType = arg & 3;
    event.objectType = kObjectTypes[(arg >> 2) & 3];
    const uint8_t value = in.Byte();
    event.value = static_cast<int8_t>(value);
    event.objectNumber = in.Byte();
    if (arg & 16) {
        event.objectName = in.Text(in.Byte() % 80);  // past the field's 63 bytes too
        event.deviceName = in.Text(in.Byte() % 140);
    } else {
        event.objectName = kNames[value & 7];
    }
    engine.QueueTrackedInput(event);
}

void Fixture::Step(Reader& in, int* frames) {
    const uint8_t tag = in.Byte();
    const uint8_t arg = tag >> 3;
    switch (tag & 7) {
        case 0:
            if (KeyBindWidget* cell = Cell(in.Byte())) {
                const Rect& r = cell->GetRect();
                const uint32_t down = (arg & 1) ? os::WM_RBUTTONDOWN : os::WM_LBUTTONDOWN;
                const uint32_t up = (arg & 1) ? os::WM_RBUTTONUP : os::WM_LBUTTONUP;
                Windows().SendMessageA(os::WM_MOUSEMOVE, 0, Point(r.x + 2, r.y + 2));
                Windows().SendMessageA(down, (arg & 1) ? 2 : 1, Point(r.x + 2, r.y + 2));
                Windows().SendMessageA(up, 0, Point(r.x + 2, r.y + 2));
            }
            break;
        case 1:
            for (int32_t i = 0; i <= (arg >> 3 & 1); ++i) QueueRecord(in, arg);
            break;
        case 2:
            if (*frames < kMaxFrames) {
                ++*frames;
                m_Time += 0.02f * static_cast<float>(arg + 1);
                engine.GetCore().SetTime(m_Time);
                engine.GetCore().SetFrameTime(0.02f * static_cast<float>(arg + 1));
                manager->Update();
                manager->Draw();
            }
            break;
        case 3:
            Windows().SendMessageA(os::WM_KEYDOWN, in.Byte(), 1);
            break;
        case 4:
            if (KeyBindWidget* cell = Cell(in.Byte())) {
                if (arg & 1)
                    delete cell;
                else
                    cell->ClearBinding();
            }
            break;
        case 5:
            for (int32_t i = 0; i < 16 && static_cast<int32_t>(m_Cells.size()) < kMaxCells; ++i)
                AddCell(kCommands[(arg + i) & 7]);
            break;
        case 6:
            switch (arg & 3) {
                case 0: engine.SetInputTrackingFails((arg & 4) != 0); break;
                case 1: engine.SetDeviceNameFails((arg & 4) != 0); break;
                case 2:
                    Windows().SetKeyboardLayout((arg & 4) ? os::HeadlessWindows::GermanKeyboard()
                                                          : os::HeadlessWindows::UsKeyboard());
                    break;
                default: engine.SetDeviceName(1 + ((arg >> 2) & 1), in.Text(in.Byte())); break;
            }
            break;
        default: {
            char shown[64];
            const std::string name = in.Text(in.Byte() % 4);
            GetKeyDisplayName(shown, name.c_str(), 1 + arg % sizeof(shown));
            Check(strnlen(shown, sizeof(shown)) < sizeof(shown), "a display name runs past its buffer");
            break;
        }
    }
    if (g_Digest) g_Digest->Add(tag);
}

void Fixture::CheckCells() {
    const int32_t count = KeyBindRegistry::Count();
    Check(count >= 0 && count <= KeyBindRegistry::kCapacity, "the registry's count is out of range");
    int32_t waiting = 0;
    KeyBindWidget* waiter = nullptr;
    m_Live.clear();
    for (const auto& watch : m_Cells) {
        const auto* cell = static_cast<const KeyBindWidget*>(watch->Get());
        if (!cell) continue;
        m_Live.push_back(watch->Get());
        Check(strnlen(cell->GetKeyName(), KeyBindWidget::kNameSize) < KeyBindWidget::kNameSize &&
                  strnlen(cell->GetDeviceName(), KeyBindWidget::kNameSize) < KeyBindWidget::kNameSize,
              "a cell's name is not ended within its field");
        if (cell->IsWaiting()) {
            ++waiting;
            waiter = const_cast<KeyBindWidget*>(cell);
        }
        if (g_Digest) {
            g_Digest->Add(cell->GetKeyName());
            g_Digest->Add(cell->GetRangeLow());
        }
    }
    // Every registered cell is one of ours still alive: looked up among them
    // sorted, as checking every pair after every step would cost most of a run.
    std::sort(m_Live.begin(), m_Live.end());
    for (int32_t i = 0; i < count; ++i)
        Check(std::binary_search(m_Live.begin(), m_Live.end(), static_cast<Widget*>(KeyBindRegistry::Get(i))),
              "the registry holds a cell that is gone");
    Check(waiting <= 1, "two cells wait at once");
    Check(manager->GetDefaultFocus() == (waiter ? static_cast<Widget*>(waiter) : manager),
          "the default focus is not the waiting cell or the manager");
    Check(!waiter || engine.InputTracking(), "a cell waits without input tracking");
}

void Fixture::Run(const uint8_t* data, size_t size) {
    const Rect whole{0, 0, kScreenW, kScreenH};
    m_Root = new Widget(manager, WIDGET_VISIBLE | WIDGET_ENABLED, &whole);
    for (int32_t i = 0; i < kStartCells; ++i) AddCell(kCommands[i]);
    Reader in(data, size);
    int frames = 0;
    for (int steps = 0; in.More() && steps < kMaxSteps; ++steps) {
        Step(in, &frames);
        CheckCells();
    }
    if (g_Digest)
        for (const std::string& line : engine.ConsoleRuns()) g_Digest->Add(line);
}

void Fixture::Reset() {
    delete m_Root;
    m_Root = nullptr;
    m_Cells.clear();
    Check(KeyBindRegistry::Count() == 0, "cells left in the registry");
    Check(!engine.InputTracking(), "tracking left on");
    Windows().SendMessageA(os::WM_LBUTTONUP, 0, Point(kScreenW - 1, kScreenH - 1));
    Windows().SendMessageA(os::WM_RBUTTONUP, 0, Point(kScreenW - 1, kScreenH - 1));
    Restart();
}

void Fixture::Restart() {
    // Only the cells take input: the GUI root's screens (the splash, the menus)
    // would otherwise answer keys and open dialogs of their own between runs.
    for (Widget* child = manager->GetFirstChild(); child; child = child->GetNextSibling())
        if (child != m_Root) child->SetFlags(0, WIDGET_VISIBLE | WIDGET_ENABLED);
    KeyBindWidget::ResetModuleState();
    engine.ClearTrackedInput();
    engine.ClearTrackingCalls();
    engine.ClearConsoleRuns();
    engine.SetInputTrackingFails(false);
    engine.SetDeviceNameFails(false);
    engine.SetDeviceName(EngineClient::kTrackKeyboard, "Keyboard");
    engine.SetDeviceName(EngineClient::kTrackMouse, "Mouse");
    Windows().SetKeyboardLayout(os::HeadlessWindows::UsKeyboard());
    Windows().SetCapture(nullptr);
    manager->SetCapture(nullptr);
    manager->SetDefaultFocus(nullptr);
    manager->SetFocus(nullptr);
    manager->ClearHover();
    m_Time = 50.0f;
    engine.GetCore().SetTime(m_Time);
    engine.GetCore().SetFrameTime(0.0f);
    engine.GetCore().DropRecords();  // lines, errors, strings asked for (the cells' names, every draw)
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();  // kept for the process's life
    knfuzz::Digest digest;
    g_Digest = knfuzz::Digest::Enabled() ? &digest : nullptr;
    fixture->Run(data, size);
    fixture->Reset();
    g_Digest = nullptr;
    digest.Report(data, size);
    return 0;
}
