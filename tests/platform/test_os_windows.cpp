#include <gtest/gtest.h>

#include <vector>

#include "platform/os/os_windows.h"

namespace {

using os::HeadlessWindows;

// Lists the procedure calls in order. It outlives a single test, so it must be cleared before a
// sequence is compared.
std::vector<std::string>& WindowCalls() {
    static std::vector<std::string> seen;
    return seen;
}

// The game's replacement procedure takes key-downs of 'A' and passes the rest on.
os::WindowProc g_previous = nullptr;
intptr_t GameProc(os::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowCalls().push_back("game " + std::to_string(message));
    if (message == os::WM_KEYDOWN && wParam == 'A') return 1;
    return os::CurrentWindows().CallWindowProcA(g_previous, window, message, wParam, lParam);
}
// The end of the chain. Its result of 7 differs from the game's 1, so a test can tell from the
// return value who answered.
intptr_t EngineProc(os::WindowHandle, uint32_t message, uintptr_t, intptr_t) {
    WindowCalls().push_back("engine " + std::to_string(message));
    return 7;
}

TEST(WindowsTest, WindowProcedureChain) {
    HeadlessWindows windows;
    // GameProc forwards through CurrentWindows, so this object has to be the current one before
    // any message is sent.
    os::SetWindows(&windows);
    WindowCalls().clear();
    const os::WindowHandle window = windows.GameWindow();
    windows.SetWindowLongA(window, os::GWL_WNDPROC, reinterpret_cast<intptr_t>(&EngineProc));
    // SetWindowLongA returns the procedure it replaces. The engine's was installed just before, so
    // that is what gets saved, and GameProc needs it to forward.
    g_previous = reinterpret_cast<os::WindowProc>(
        windows.SetWindowLongA(window, os::GWL_WNDPROC, reinterpret_cast<intptr_t>(&GameProc)));
    ASSERT_EQ(g_previous, &EngineProc);

    // The key-down of 'A' stops in the game procedure and leaves one entry, 256. The mouse move
    // goes through both, leaving 512 twice, and the engine's 7 comes back through the game
    // procedure.
    EXPECT_EQ(windows.SendMessageA(os::WM_KEYDOWN, 'A', 0), 1);
    EXPECT_EQ(windows.SendMessageA(os::WM_MOUSEMOVE, 0, 0), 7);
    EXPECT_EQ(WindowCalls(), (std::vector<std::string>{"game 256", "game 512", "engine 512"}));

    // The game puts the saved procedure back.
    windows.SetWindowLongA(window, os::GWL_WNDPROC, reinterpret_cast<intptr_t>(g_previous));
    WindowCalls().clear();
    windows.SendMessageA(os::WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(WindowCalls(), std::vector<std::string>{"engine 256"});
    // The object is local to this test, so the global pointer must be dropped before it goes out
    // of scope.
    os::SetWindows(nullptr);
}

TEST(WindowsTest, KeysCaptureRectsAndCursor) {
    HeadlessWindows windows;
    const os::WindowHandle window = windows.GameWindow();
    EXPECT_EQ(windows.GetAsyncKeyState(os::VK_LSHIFT), 0);
    windows.SetKeyDown(os::VK_LSHIFT, true);
    // The bit 0x8000 is what says the key is down now, so it is tested by itself.
    EXPECT_NE(windows.GetAsyncKeyState(os::VK_LSHIFT) & 0x8000, 0);

    // SetCapture returns the previous holder, which is null here because nothing had the capture.
    EXPECT_EQ(windows.SetCapture(window), nullptr);
    EXPECT_EQ(windows.GetCapture(), window);
    windows.SetCapture(nullptr);
    EXPECT_EQ(windows.GetCapture(), nullptr);

    // The client rectangle is relative to the window's corner. GetClientRect moves it to zero,
    // giving 804 - 4 = 800 by 624 - 24 = 600. The screen point (110, 80) loses the window's corner
    // (100, 50) and then the client offset (4, 24), which leaves (6, 6).
    windows.SetWindowRects({100, 50, 900, 650}, {4, 24, 804, 624});
    os::WinRect client;
    ASSERT_TRUE(windows.GetClientRect(window, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    os::WinPoint point{110, 80};
    windows.ScreenToClient(window, &point);
    EXPECT_EQ(point.x, 6);
    EXPECT_EQ(point.y, 6);

    int module = 0;
    // An unknown resource number gives null, while the game's own cursor below must load.
    EXPECT_EQ(windows.LoadCursorA(&module, 105), nullptr);
    os::CursorHandle cursor = windows.LoadCursorA(&module, os::kGameCursorResource);
    ASSERT_NE(cursor, nullptr);
    windows.SetCursor(cursor);
    EXPECT_EQ(windows.CurrentCursor(), cursor);
}

TEST(WindowsTest, UsKeyboardLayout) {
    HeadlessWindows windows;
    const os::KeyboardLayout layout = windows.GetKeyboardLayout(0);
    struct Case {
        uint32_t scan;
        uint32_t vk;
        uint32_t ch;
    };
    for (const Case& c : {Case{0x1E, 'A', 'A'}, Case{0x02, '1', '1'}, Case{0x27, 0xBA, ';'}, Case{0x39, 0x20, ' '},
                          Case{0x0E, 0x08, 0x08}}) {
        // The second argument picks the direction: 1 turns a scan code into a virtual key, 2 a
        // virtual key into a character, and 0 a virtual key back into its scan code. Each row must
        // hold in all three, so the tables have to agree with each other.
        EXPECT_EQ(windows.MapVirtualKeyExA(c.scan, 1, layout), c.vk) << c.scan;
        EXPECT_EQ(windows.MapVirtualKeyExA(c.vk, 2, layout), c.ch) << c.scan;
        EXPECT_EQ(windows.MapVirtualKeyExA(c.vk, 0, layout), c.scan) << c.scan;
    }
    // A scan code with no key in the layout maps to 0.
    EXPECT_EQ(windows.MapVirtualKeyExA(0x7F, 1, layout), 0u);
}

// The second layout: Y and Z trade places, punctuation types other characters.
TEST(WindowsTest, GermanKeyboardLayout) {
    HeadlessWindows windows;
    EXPECT_EQ(windows.GetKeyboardLayout(0), HeadlessWindows::UsKeyboard());
    windows.SetKeyboardLayout(HeadlessWindows::GermanKeyboard());
    const os::KeyboardLayout layout = windows.GetKeyboardLayout(0);
    EXPECT_EQ(layout, HeadlessWindows::GermanKeyboard());
    struct Case {
        uint32_t scan;
        uint32_t vk;
        uint32_t ch;
    };
    // The character 0x8000005E is '^' (0x5E) with the top bit set, the mark of a dead key that
    // waits for the next letter. Scan code 0x27, the semicolon on the US layout, gives 0xD6 here.
    for (const Case& c : {Case{0x15, 'Z', 'Z'}, Case{0x2C, 'Y', 'Y'}, Case{0x1E, 'A', 'A'}, Case{0x27, 0xC0, 0xD6},
                          Case{0x29, 0xDC, 0x8000005Eu}, Case{0x0C, 0xDB, 0xDF}}) {
        EXPECT_EQ(windows.MapVirtualKeyExA(c.scan, 1, layout), c.vk) << c.scan;
        EXPECT_EQ(windows.MapVirtualKeyExA(c.vk, 2, layout), c.ch) << c.scan;
        EXPECT_EQ(windows.MapVirtualKeyExA(c.vk, 0, layout), c.scan) << c.scan;
    }
    // A layout neither of the two maps nothing; setting one gives the US layout.
    const auto other = reinterpret_cast<os::KeyboardLayout>(uintptr_t{0x040C});
    EXPECT_EQ(windows.MapVirtualKeyExA(0x1E, 1, other), 0u);
    windows.SetKeyboardLayout(other);
    EXPECT_EQ(windows.GetKeyboardLayout(0), HeadlessWindows::UsKeyboard());
}

TEST(WindowsTest, FilesStayUnderTheGameFolder) {
    HeadlessWindows windows;
    // Four ways out of the folder: an absolute path, a leading parent step written with a
    // backslash, a path that goes down one level and up two, and a drive letter. Each must give
    // null.
    for (const char* path : {"/etc/passwd", "..\\up.txt", "a/../../b", "C:\\x"})
        EXPECT_EQ(windows.CreateFileA(path, os::GENERIC_READ, os::OPEN_EXISTING), nullptr) << path;
}

}  // namespace
