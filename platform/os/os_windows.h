// The Windows services the client module calls beside the engine: the
// registry, files under the game folder, the tick and wall clocks, the game
// window (its window procedure chain, key states, mouse capture, rectangles
// and cursor) and the keyboard layout. One replaceable implementation serves
// them; the headless default keeps everything in memory, and tests drive it
// (key states, the registry, the clocks, messages sent to the window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

using WindowHandle = struct WindowTag*;
using CursorHandle = struct CursorTag*;
using KeyboardLayout = struct KeyboardLayoutTag*;
using FileHandle = struct FileTag*;
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Window messages the game handles.
constexpr uint32_t WM_KEYDOWN = 0x100;
constexpr uint32_t WM_KEYUP = 0x101;
constexpr uint32_t WM_CHAR = 0x102;
constexpr uint32_t WM_MOUSEMOVE = 0x200;
constexpr uint32_t WM_LBUTTONDOWN = 0x201;
constexpr uint32_t WM_LBUTTONUP = 0x202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x203;
constexpr uint32_t WM_RBUTTONDOWN = 0x204;
constexpr uint32_t WM_RBUTTONUP = 0x205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x206;
constexpr uint32_t WM_MOUSEWHEEL = 0x20A;

constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_LCONTROL = 0xA2;
constexpr int GWL_WNDPROC = -4;

// Files: access, creation and attributes.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_SIZE = 0xffffffffu;

struct WinRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct WinPoint {
    int32_t x = 0, y = 0;
};
// What _ftime fills: whole seconds and milliseconds.
struct TimeB {
    int64_t time = 0;
    uint16_t millitm = 0;
};

class Windows {
public:
    virtual ~Windows() = default;

    // HKEY_LOCAL_MACHINE: a text value under a key, false when the key or value is missing.
    virtual bool ReadRegistryText(const char* key, const char* name, std::string* value) = 0;

    // Files, by paths relative to the game folder ('\' or '/' separated).
    virtual FileHandle CreateFileA(const char* path, uint32_t access, uint32_t creation) = 0;  // null on failure
    virtual uint32_t GetFileSize(FileHandle file) = 0;  // INVALID_FILE_SIZE on failure
    virtual bool ReadFile(FileHandle file, void* out, uint32_t bytes, uint32_t* read) = 0;
    virtual bool WriteFile(FileHandle file, const void* data, uint32_t bytes, uint32_t* written) = 0;
    virtual bool CloseHandle(FileHandle file) = 0;
    virtual bool SetFileAttributesA(const char* path, uint32_t attributes) = 0;
    virtual bool DeleteFileA(const char* path) = 0;
    virtual bool CreateDirectoryA(const char* path) = 0;  // one level
    virtual bool FileExists(const char* path) = 0;

    // Clocks.
    virtual uint32_t GetTickCount() = 0;
    virtual void Ftime(TimeB* out) = 0;

    // The game window and the keyboard.
    virtual WindowHandle GameWindow() = 0;
    virtual intptr_t GetWindowLongA(WindowHandle window, int index) = 0;
    virtual intptr_t SetWindowLongA(WindowHandle window, int index, intptr_t value) = 0;  // the previous value
    virtual intptr_t CallWindowProcA(WindowProc proc, WindowHandle window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) = 0;
    virtual int16_t GetAsyncKeyState(int virtualKey) = 0;  // bit 15 while down
    virtual WindowHandle SetCapture(WindowHandle window) = 0;  // null releases; the previous capture
    virtual WindowHandle GetCapture() = 0;
    virtual bool GetClientRect(WindowHandle window, WinRect* rect) = 0;
    virtual bool GetWindowRect(WindowHandle window, WinRect* rect) = 0;
    virtual bool ScreenToClient(WindowHandle window, WinPoint* point) = 0;
    virtual bool ClientToScreen(WindowHandle window, WinPoint* point) = 0;
    virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
    virtual bool GetCursorPos(WinPoint* point) = 0;
    virtual CursorHandle LoadCursorA(void* module, int32_t resource) = 0;  // null when the module has none
    virtual CursorHandle SetCursor(CursorHandle cursor) = 0;             // the previous cursor
    virtual KeyboardLayout GetKeyboardLayout(uint32_t thread) = 0;
    // Mode 0 virtual key to scan code, 1 scan code to virtual key, 2 virtual key to character.
    virtual uint32_t MapVirtualKeyExA(uint32_t code, uint32_t mode, KeyboardLayout layout) = 0;
};

// The headless implementation, with the controls tests use.
class HeadlessWindows : public Windows {
public:
    HeadlessWindows();
    ~HeadlessWindows() override;

    // Controls.
    void SetRegistryText(const std::string& key, const std::string& name, const std::string& value);
    void ClearRegistry();
    // Where relative file paths are found; "." (the working folder) by default.
    void SetDataRoot(const std::string& root);
    void SetTickCount(uint32_t milliseconds);  // the clocks stay where they are set
    void SetWallClock(int64_t seconds, uint16_t milliseconds);
    void SetKeyDown(int virtualKey, bool down);
    void SetWindowRects(const WinRect& window, const WinRect& client);
    // Sends a message to the game window's current window procedure (null: 0).
    intptr_t SendMessageA(uint32_t message, uintptr_t wParam, intptr_t lParam);
    CursorHandle CurrentCursor() const;
    WinPoint CursorPos() const;
    // Paths the file calls were asked for, as given.
    const std::vector<std::string>& FilePaths() const;
    void ClearFilePaths();
    // The keyboard layout GetKeyboardLayout answers: US (the default) or
    // German; MapVirtualKeyExA knows both.
    static KeyboardLayout UsKeyboard();
    static KeyboardLayout GermanKeyboard();
    void SetKeyboardLayout(KeyboardLayout layout);

    bool ReadRegistryText(const char* key, const char* name, std::string* value) override;
    FileHandle CreateFileA(const char* path, uint32_t access, uint32_t creation) override;
    uint32_t GetFileSize(FileHandle file) override;
    bool ReadFile(FileHandle file, void* out, uint32_t bytes, uint32_t* read) override;
    bool WriteFile(FileHandle file, const void* data, uint32_t bytes, uint32_t* written) override;
    bool CloseHandle(FileHandle file) override;
    bool SetFileAttributesA(const char* path, uint32_t attributes) override;
    bool DeleteFileA(const char* path) override;
    bool CreateDirectoryA(const char* path) override;
    bool FileExists(const char* path) override;
    uint32_t GetTickCount() override;
    void Ftime(TimeB* out) override;
    WindowHandle GameWindow() override;
    intptr_t GetWindowLongA(WindowHandle window, int index) override;
    intptr_t SetWindowLongA(WindowHandle window, int index, intptr_t value) override;
    intptr_t CallWindowProcA(WindowProc proc, WindowHandle window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) override;
    int16_t GetAsyncKeyState(int virtualKey) override;
    WindowHandle SetCapture(WindowHandle window) override;
    WindowHandle GetCapture() override;
    bool GetClientRect(WindowHandle window, WinRect* rect) override;
    bool GetWindowRect(WindowHandle window, WinRect* rect) override;
    bool ScreenToClient(WindowHandle window, WinPoint* point) override;
    bool ClientToScreen(WindowHandle window, WinPoint* point) override;
    bool SetCursorPos(int32_t x, int32_t y) override;
    bool GetCursorPos(WinPoint* point) override;
    CursorHandle LoadCursorA(void* module, int32_t resource) override;
    CursorHandle SetCursor(CursorHandle cursor) override;
    KeyboardLayout GetKeyboardLayout(uint32_t thread) override;
    uint32_t MapVirtualKeyExA(uint32_t code, uint32_t mode, KeyboardLayout layout) override;

    struct State;

private:
    State* m_state;
};

// The current implementation: the process's headless one unless replaced.
Windows& CurrentWindows();
HeadlessWindows& DefaultWindows();
// Replaces it (null restores the default); returns the previous one.
Windows* SetWindows(Windows* windows);

// The module's own resource: the cursor the client loads by number.
constexpr int32_t kGameCursorResource = 104;

}  // namespace os
