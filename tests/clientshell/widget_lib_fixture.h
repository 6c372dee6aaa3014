// A widget manager over the stand-in's 640 x 480 screen with the game's own fonts and
// subtextures, a parent that records what its children notify, the
// interface sounds asked for, and input sent through the game window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "clientshell/widgets.h"
#include "platform/os/os_strings.h"
#include "platform/os/os_windows.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace kntest {

// One notification a child sent: (code, argument), and for records passed by
// pointer (lists, scroll bars) the record's {kind, value} as read at once.
struct Notice {
    int32_t code = 0;
    intptr_t argument = 0;
    int32_t kind = 0, value = 0;  // read only when the parent decodes records
    bool operator==(const Notice& o) const {
        return code == o.code && argument == o.argument && kind == o.kind && value == o.value;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Notice& n) {
    return out << "{" << n.code << ", " << n.argument << ", " << n.kind << ", " << n.value << "}";
}

// Records every OnNotify; `decode` reads the argument as a pointer to two
// ints; `answer` is what OnNotify returns.
class NoticeRecorder : public Widget {
public:
    NoticeRecorder(Widget* parent, uint32_t flags, const Rect& rect) : Widget(parent, flags, &rect) {}
    int32_t OnNotify(int32_t code, intptr_t argument) override {
        Notice n{code, decode ? 0 : argument, 0, 0};
        if (decode && argument) {
            const auto* record = reinterpret_cast<const int32_t*>(argument);
            n.kind = record[0];
            n.value = record[1];
        }
        notices.push_back(n);
        return answer;
    }
    std::vector<Notice> Take() { return std::exchange(notices, {}); }

    bool decode = false;
    int32_t answer = 0;
    std::vector<Notice> notices;
};

class WidgetLibTest : public BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        m_Started = std::filesystem::current_path();
        const std::filesystem::path data = SourceData();
        std::filesystem::create_directories(m_Folder.path() / "kestrane/attributes");
        std::filesystem::copy_file(data / "kestrane/attributes/subtextures.txt",
                                   m_Folder.path() / "kestrane/attributes/subtextures.txt");
        ASSERT_EQ(chdir(m_Folder.path().c_str()), 0);
        core().SetDataRoot(data.string());
        // The sample string table the stand-in serves to the client program.
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable((data / "strings.txt").string(), &strings, &problems);
        for (const auto& [id, text] : strings) core().SetStringResource(id, text);
        SetScreen(640, 480);
        core().SetTime(0.0f);
        Sounds().clear();
        KnSound_WatchUISounds([](int32_t id) { Sounds().push_back(id); });
        GuiCursor::Reset();
        GuiCursor::SetActive(true);
        windows().SetKeyDown(os::VK_LSHIFT, false);
        windows().SetKeyDown(os::VK_LCONTROL, false);
        windows().SetCapture(nullptr);
        DrawHelper::Create();
        LoadTextures();
        manager = new WidgetManager();
        parent = new NoticeRecorder(manager, WIDGET_VISIBLE | WIDGET_ENABLED, {0, 0, 1024, 768});
        engine.ClearDrawLog();
    }
    void TearDown() override {
        delete manager;
        manager = nullptr;
        WidgetManager::ResetModuleState();
        KnSound_WatchUISounds(nullptr);
        GuiCursor::Reset();
        ResetGuiResources();
        DrawHelper::Destroy();
        g_GuiCanvas = GuiCanvas();
        std::error_code ignored;
        std::filesystem::current_path(m_Started, ignored);
        BoundEngineTest::TearDown();
    }

    // The screen and the canvas on it (1024 x 768 from 1024 wide, else 640 x 480), centred;
    // the fonts and pictures loaded stay those of the screen at SetUp.
    void SetScreen(int32_t width, int32_t height) {
        g_GuiCanvas.screenWidth = width;
        g_GuiCanvas.screenHeight = height;
        g_GuiCanvas.width = width >= 1024 ? 1024 : 640;
        g_GuiCanvas.height = width >= 1024 ? 768 : 480;
        g_GuiCanvas.left = (width - g_GuiCanvas.width) / 2;
        g_GuiCanvas.top = (height - g_GuiCanvas.height) / 2;
        RenderMode mode;
        mode.m_Width = static_cast<uint32_t>(width);
        mode.m_Height = static_cast<uint32_t>(height);
        mode.m_BitDepth = 32;
        engine.SetRenderModes({mode});
        engine.SetRenderMode(&mode);
    }

    static std::vector<int32_t>& Sounds() {
        static std::vector<int32_t> sounds;
        return sounds;
    }
    static std::vector<int32_t> TakeSounds() { return std::exchange(Sounds(), {}); }

    static os::HeadlessWindows& windows() { return os::DefaultWindows(); }
    static intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return windows().SendMessageA(message, wParam, lParam);
    }
    static intptr_t At(int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    }
    static void Move(int32_t x, int32_t y) { Send(os::WM_MOUSEMOVE, 0, At(x, y)); }
    static void LeftDown(int32_t x, int32_t y) { Send(os::WM_LBUTTONDOWN, 1, At(x, y)); }
    static void LeftUp(int32_t x, int32_t y) { Send(os::WM_LBUTTONUP, 0, At(x, y)); }
    static void RightDown(int32_t x, int32_t y) { Send(os::WM_RBUTTONDOWN, 2, At(x, y)); }
    static void RightUp(int32_t x, int32_t y) { Send(os::WM_RBUTTONUP, 0, At(x, y)); }
    // Moves there first, as a real pointer does.
    static void Click(int32_t x, int32_t y) {
        Move(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
    static void Key(int32_t virtualKey) {
        Send(os::WM_KEYDOWN, static_cast<uintptr_t>(virtualKey), 1);
        Send(os::WM_KEYUP, static_cast<uintptr_t>(virtualKey), static_cast<intptr_t>(0xc0000001u));
    }
    static void Char(int32_t character, int32_t repeat = 1) {
        Send(os::WM_CHAR, static_cast<uintptr_t>(character), repeat);
    }
    static void Type(const char* text) {
        for (const char* c = text; *c; ++c) Char(static_cast<unsigned char>(*c));
    }
    // Notches away from the user are positive.
    static void Wheel(int32_t notches, int32_t x, int32_t y) {
        Send(os::WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint32_t>(notches * WidgetManager::kWheelNotch) << 16),
             At(x, y));
    }
    void SetTime(float seconds) { core().SetTime(seconds); }
    // One frame of the manager: update, then draw, into a fresh draw log.
    void Frame() {
        engine.ClearDrawLog();
        manager->Update();
        manager->Draw();
    }

    WidgetManager* manager = nullptr;
    NoticeRecorder* parent = nullptr;

private:
    TempDir m_Folder;
    std::filesystem::path m_Started;
};

}  // namespace kntest
