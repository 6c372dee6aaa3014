/*
 * Answers a set of Windows-style calls without a real window system: one made-up window, a
 * registry, keys and a cursor held in memory, and files on the real disk under a data root. The
 * setters prepare the State that the system-style calls then read or change. Paths go through
 * GamePath before they reach the disk. The registry, file and clock calls take the State's mutex,
 * while window, key, cursor and layout calls do not and belong on one thread. CurrentWindows picks
 * the object set by SetWindows, or else a shared default.
 */
#include "os_windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace os {

namespace {

// The US keyboard: virtual key, set-1 scan code, the character it types unshifted.
struct KeyRow {
    uint32_t vk;
    uint32_t scan;
    // 0 for a key that types nothing; letters are held as capitals.
    uint32_t ch;
};
constexpr KeyRow kUsKeys[] = {
    {0x1B, 0x01, 0x1B}, {'1', 0x02, '1'}, {'2', 0x03, '2'}, {'3', 0x04, '3'}, {'4', 0x05, '4'},
    {'5', 0x06, '5'}, {'6', 0x07, '6'}, {'7', 0x08, '7'}, {'8', 0x09, '8'}, {'9', 0x0A, '9'},
    {'0', 0x0B, '0'}, {0xBD, 0x0C, '-'}, {0xBB, 0x0D, '='}, {0x08, 0x0E, 0x08}, {0x09, 0x0F, 0x09},
    {'Q', 0x10, 'Q'}, {'W', 0x11, 'W'}, {'E', 0x12, 'E'}, {'R', 0x13, 'R'}, {'T', 0x14, 'T'},
    {'Y', 0x15, 'Y'}, {'U', 0x16, 'U'}, {'I', 0x17, 'I'}, {'O', 0x18, 'O'}, {'P', 0x19, 'P'},
    {0xDB, 0x1A, '['}, {0xDD, 0x1B, ']'}, {0x0D, 0x1C, 0x0D}, {0x11, 0x1D, 0}, {'A', 0x1E, 'A'},
    {'S', 0x1F, 'S'}, {'D', 0x20, 'D'}, {'F', 0x21, 'F'}, {'G', 0x22, 'G'}, {'H', 0x23, 'H'},
    {'J', 0x24, 'J'}, {'K', 0x25, 'K'}, {'L', 0x26, 'L'}, {0xBA, 0x27, ';'}, {0xDE, 0x28, '\''},
    {0xC0, 0x29, '`'}, {0x10, 0x2A, 0}, {0xDC, 0x2B, '\\'}, {'Z', 0x2C, 'Z'}, {'X', 0x2D, 'X'},
    {'C', 0x2E, 'C'}, {'V', 0x2F, 'V'}, {'B', 0x30, 'B'}, {'N', 0x31, 'N'}, {'M', 0x32, 'M'},
    {0xBC, 0x33, ','}, {0xBE, 0x34, '.'}, {0xBF, 0x35, '/'}, {0x6A, 0x37, '*'}, {0x12, 0x38, 0},
    {0x20, 0x39, ' '},
};

// The German keyboard, as far as it differs from the US one: Y and Z trade
// places and the punctuation keys type other characters (Latin-1; a dead
// key's character has the top bit set).
constexpr KeyRow kGermanKeys[] = {
    {0xDB, 0x0C, 0xDF}, {0xDD, 0x0D, 0x800000B4u}, {'Z', 0x15, 'Z'}, {0xBA, 0x1A, 0xDC}, {0xBB, 0x1B, '+'},
    {0xC0, 0x27, 0xD6}, {0xDE, 0x28, 0xC4}, {0xDC, 0x29, 0x8000005Eu}, {0xBF, 0x2B, '#'}, {'Y', 0x2C, 'Y'},
    {0xBD, 0x35, '-'}, {0xE2, 0x56, '<'},
};

// The handle is just a number cast to the handle type; it is compared, not followed.
KeyboardLayout UsLayout() { return reinterpret_cast<KeyboardLayout>(uintptr_t{0x0409}); }
KeyboardLayout GermanLayout() { return reinterpret_cast<KeyboardLayout>(uintptr_t{0x0407}); }

// A relative path with '\' turned into '/'; empty for an absolute one or one with "..".
std::string GamePath(const std::string& root, const char* path) {
    // An empty result means the path is refused, and the callers turn it into a failure.
    if (!path || !*path) return {};
    std::string text = path;
    // Done before the tests below, so that they catch "..\save" as well as "../save".
    std::replace(text.begin(), text.end(), '\\', '/');
    // The second test catches a drive letter, as in "C:/x".
    if (text[0] == '/' || (text.size() >= 2 && text[1] == ':')) return {};
    size_t start = 0;
    // Each part between slashes is tested whole, so "a/../b" is refused while "a..b" passes. `<=`
    // also visits the empty part after a closing slash; start then moves past the size and ends
    // the loop.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0 && end - start == 2) return {};
        start = end + 1;
    }
    // Root "data" and path "a\b.txt" give "data/a/b.txt"; with root "." the path stays relative to
    // the working directory.
    return root.empty() || root == "." ? text : root + "/" + text;
}

struct OpenFile {
    std::FILE* file = nullptr;
};

}  // namespace

struct HeadlessWindows::State {
    std::mutex mutex;  // the clocks and files may be read from a worker thread
    // Keyed by key and value name together; both must match exactly, case included.
    std::map<std::pair<std::string, std::string>, std::string> registry;
    std::string dataRoot = ".";
    std::map<uintptr_t, OpenFile> files;
    // Starts at 1 because a null handle means failure, and counts on after a close so that an old
    // handle does not name a newer file.
    uintptr_t nextFile = 1;
    // Paths as the callers gave them, refused ones included.
    std::vector<std::string> filePaths;
    bool fixedTicks = false;  // real clocks until a test sets them
    uint32_t tickCount = 0;
    bool fixedWall = false;
    TimeB wallClock;
    std::set<int> keysDown;
    intptr_t windowProc = 0;
    WindowHandle capture = nullptr;
    WinRect windowRect{0, 0, 640, 480};
    // Measured from the window's top-left corner, not from the screen's.
    WinRect clientRect{0, 0, 640, 480};
    WinPoint cursorPos;
    CursorHandle cursor = nullptr;
    KeyboardLayout layout = UsLayout();
};

namespace {
// A made-up value; the rectangle, point and window-long calls refuse any other window.
WindowHandle TheWindow() { return reinterpret_cast<WindowHandle>(uintptr_t{0x1000}); }
CursorHandle ArrowCursor() { return reinterpret_cast<CursorHandle>(uintptr_t{0x2000}); }
}  // namespace

HeadlessWindows::HeadlessWindows() : m_state(new State) { m_state->cursor = ArrowCursor(); }

HeadlessWindows::~HeadlessWindows() {
    // Closes the files whose handles were not given back through CloseHandle.
    for (auto& entry : m_state->files)
        if (entry.second.file) std::fclose(entry.second.file);
    delete m_state;
}

void HeadlessWindows::SetRegistryText(const std::string& key, const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->registry[{key, name}] = value;
}

void HeadlessWindows::ClearRegistry() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->registry.clear();
}

void HeadlessWindows::SetDataRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Applies to paths used from now on; files already open are not touched.
    m_state->dataRoot = root.empty() ? "." : root;
}

void HeadlessWindows::SetTickCount(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // From here on the count moves only by further calls; nothing switches this object back to the
    // real clock.
    m_state->fixedTicks = true;
    m_state->tickCount = milliseconds;
}

void HeadlessWindows::SetWallClock(int64_t seconds, uint16_t milliseconds) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->fixedWall = true;
    m_state->wallClock.time = seconds;
    m_state->wallClock.millitm = milliseconds;
}

void HeadlessWindows::SetKeyDown(int virtualKey, bool down) {
    if (down) m_state->keysDown.insert(virtualKey);
    else m_state->keysDown.erase(virtualKey);
}

void HeadlessWindows::SetWindowRects(const WinRect& window, const WinRect& client) {
    m_state->windowRect = window;
    m_state->clientRect = client;
}

// Calls the installed procedure directly, with no queue between, so the message has been handled
// when this returns. Without a procedure the answer is 0.
intptr_t HeadlessWindows::SendMessageA(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto proc = reinterpret_cast<WindowProc>(m_state->windowProc);
    return proc ? proc(TheWindow(), message, wParam, lParam) : 0;
}

CursorHandle HeadlessWindows::CurrentCursor() const { return m_state->cursor; }
WinPoint HeadlessWindows::CursorPos() const { return m_state->cursorPos; }
// This is the live list, read without the mutex, so no other thread may be making file calls while
// it is in use.
const std::vector<std::string>& HeadlessWindows::FilePaths() const { return m_state->filePaths; }

void HeadlessWindows::ClearFilePaths() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->filePaths.clear();
}

bool HeadlessWindows::ReadRegistryText(const char* key, const char* name, std::string* value) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // A null key or name is looked up as an empty one.
    auto it = m_state->registry.find({key ? key : "", name ? name : ""});
    if (it == m_state->registry.end()) return false;
    if (value) *value = it->second;
    return true;
}

FileHandle HeadlessWindows::CreateFileA(const char* path, uint32_t access, uint32_t creation) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Recorded before the path is checked, so that refused and missing files show in the list too.
    m_state->filePaths.emplace_back(path ? path : "");
    const std::string real = GamePath(m_state->dataRoot, path);
    if (real.empty()) return nullptr;
    const bool write = (access & GENERIC_WRITE) != 0;
    // CREATE_ALWAYS with write access makes or empties the file; other write opens need it to
    // exist and keep its contents. Without write access `creation` plays no part, and a missing
    // file fails.
    const char* mode = write ? (creation == CREATE_ALWAYS ? "wb" : "r+b") : "rb";
    std::FILE* file = std::fopen(real.c_str(), mode);
    if (!file) return nullptr;
    // Writes go to the file at once, as the system's do: a full disk fails the
    // write that meets it, not only the close.
    if (write) std::setvbuf(file, nullptr, _IONBF, 0);
    const uintptr_t id = m_state->nextFile++;
    m_state->files[id].file = file;
    return reinterpret_cast<FileHandle>(id);
}

uint32_t HeadlessWindows::GetFileSize(FileHandle handle) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto it = m_state->files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_state->files.end()) return INVALID_FILE_SIZE;
    std::FILE* file = it->second.file;
    const long position = std::ftell(file);
    // The size is found by seeking to the end; the old position is put back afterwards so that the
    // next read or write goes on where it was.
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return INVALID_FILE_SIZE;
    const long size = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    // A size of 0xffffffff or more cannot be told from INVALID_FILE_SIZE in 32 bits, so it is
    // reported as that.
    return size < 0 || size >= 0xffffffffL ? INVALID_FILE_SIZE : static_cast<uint32_t>(size);
}

bool HeadlessWindows::ReadFile(FileHandle handle, void* out, uint32_t bytes, uint32_t* read) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Cleared first, so that the caller sees 0 on the early failures as well.
    if (read) *read = 0;
    auto it = m_state->files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_state->files.end() || (!out && bytes)) return false;
    const size_t got = bytes ? std::fread(out, 1, bytes, it->second.file) : 0;
    if (read) *read = static_cast<uint32_t>(got);
    // Reaching the end is no failure: with 10 bytes left and 16 asked for, `read` becomes 10 and
    // the result is true.
    return !std::ferror(it->second.file);
}

bool HeadlessWindows::WriteFile(FileHandle handle, const void* data, uint32_t bytes, uint32_t* written) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (written) *written = 0;
    auto it = m_state->files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_state->files.end() || (!data && bytes)) return false;
    const size_t put = bytes ? std::fwrite(data, 1, bytes, it->second.file) : 0;
    if (written) *written = static_cast<uint32_t>(put);
    // Unlike in ReadFile, a short count fails; `written` still tells how much was taken.
    return put == bytes;
}

bool HeadlessWindows::CloseHandle(FileHandle handle) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto it = m_state->files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_state->files.end()) return false;
    std::fclose(it->second.file);
    // With the entry gone, closing the same handle again returns false instead of closing the file
    // twice.
    m_state->files.erase(it);
    return true;
}

// Records the path a call was given and runs `act` on its real path; false
// for a path outside the game folder.
template <class Act>
bool OnGamePath(HeadlessWindows::State& state, const char* path, Act act) {
    // Held while `act` runs too, so `act` must not call a method that locks: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(state.mutex);
    state.filePaths.emplace_back(path ? path : "");
    const std::string real = GamePath(state.dataRoot, path);
    // Taking an error code keeps the filesystem calls from throwing on a system error; the callers
    // see plain false.
    std::error_code ec;
    return !real.empty() && act(real, ec);
}

// The attributes are ignored; the result only tells whether the path exists, a directory included.
bool HeadlessWindows::SetFileAttributesA(const char* path, uint32_t) {
    return OnGamePath(*m_state, path, [](const std::string& real, std::error_code& ec) {
        return std::filesystem::exists(real, ec);
    });
}

bool HeadlessWindows::DeleteFileA(const char* path) {
    return OnGamePath(*m_state, path, [](const std::string& real, std::error_code& ec) {
        // The first test protects directories, since remove would also delete an empty one.
        return std::filesystem::is_regular_file(real, ec) && std::filesystem::remove(real, ec);
    });
}

bool HeadlessWindows::CreateDirectoryA(const char* path) {
    return OnGamePath(*m_state, path, [](const std::string& real, std::error_code& ec) {
        // Makes one level only: the parent must exist, and a directory already there gives false.
        return std::filesystem::create_directory(real, ec);
    });
}

bool HeadlessWindows::FileExists(const char* path) {
    return OnGamePath(*m_state, path, [](const std::string& real, std::error_code& ec) {
        return std::filesystem::is_regular_file(real, ec);
    });
}

uint32_t HeadlessWindows::GetTickCount() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->fixedTicks) return m_state->tickCount;
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Cut to 32 bits, so elapsed time must be taken in uint32_t to survive the wrap: 5 -
    // 0xfffffffb gives 10.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void HeadlessWindows::Ftime(TimeB* out) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!out) return;
    if (m_state->fixedWall) {
        *out = m_state->wallClock;
        return;
    }
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // 1234567 ms becomes 1234 seconds and 567 milliseconds.
    out->time = ms / 1000;
    out->millitm = static_cast<uint16_t>(ms % 1000);
}

WindowHandle HeadlessWindows::GameWindow() { return TheWindow(); }

intptr_t HeadlessWindows::GetWindowLongA(WindowHandle window, int index) {
    return window == TheWindow() && index == GWL_WNDPROC ? m_state->windowProc : 0;
}

// Gives back the previous procedure so that the new one can pass messages on through
// CallWindowProcA. 0 means that there was none, or that the window or index is not one kept here.
intptr_t HeadlessWindows::SetWindowLongA(WindowHandle window, int index, intptr_t value) {
    if (window != TheWindow() || index != GWL_WNDPROC) return 0;
    const intptr_t previous = m_state->windowProc;
    m_state->windowProc = value;
    return previous;
}

intptr_t HeadlessWindows::CallWindowProcA(WindowProc proc, WindowHandle window, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam) {
    // A null procedure answers 0, so one installed over an empty slot can forward without a test.
    return proc ? proc(window, message, wParam, lParam) : 0;
}

int16_t HeadlessWindows::GetAsyncKeyState(int virtualKey) {
    // Only the top bit is used, for a key held now; as int16_t the value is negative.
    return m_state->keysDown.count(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

// The handle is stored unchecked; null leaves no window with the capture.
WindowHandle HeadlessWindows::SetCapture(WindowHandle window) {
    const WindowHandle previous = m_state->capture;
    m_state->capture = window;
    return previous;
}

WindowHandle HeadlessWindows::GetCapture() { return m_state->capture; }

// Gives the size with the corner moved to 0,0: a client rectangle from (4, 24) to (644, 504) comes
// out as 0, 0, 640, 480.
bool HeadlessWindows::GetClientRect(WindowHandle window, WinRect* rect) {
    if (window != TheWindow() || !rect) return false;
    *rect = {0, 0, m_state->clientRect.right - m_state->clientRect.left,
             m_state->clientRect.bottom - m_state->clientRect.top};
    return true;
}

bool HeadlessWindows::GetWindowRect(WindowHandle window, WinRect* rect) {
    if (window != TheWindow() || !rect) return false;
    *rect = m_state->windowRect;
    return true;
}

// The client area starts at the window's top-left plus the client rectangle's offset.
bool HeadlessWindows::ScreenToClient(WindowHandle window, WinPoint* point) {
    if (window != TheWindow() || !point) return false;
    // With the window at (100, 50) and a client offset of (4, 24), screen point (110, 80) becomes
    // (6, 6).
    point->x -= m_state->windowRect.left + m_state->clientRect.left;
    point->y -= m_state->windowRect.top + m_state->clientRect.top;
    return true;
}

bool HeadlessWindows::ClientToScreen(WindowHandle window, WinPoint* point) {
    if (window != TheWindow() || !point) return false;
    // Must add the same offsets that ScreenToClient takes away, or a point turned there and back
    // would move.
    point->x += m_state->windowRect.left + m_state->clientRect.left;
    point->y += m_state->windowRect.top + m_state->clientRect.top;
    return true;
}

bool HeadlessWindows::SetCursorPos(int32_t x, int32_t y) {
    // Stored as given, with no limit to the window or a screen.
    m_state->cursorPos = {x, y};
    return true;
}

bool HeadlessWindows::GetCursorPos(WinPoint* point) {
    if (!point) return false;
    *point = m_state->cursorPos;
    return true;
}

// Every module has its one cursor, resource 104; other resources are missing.
CursorHandle HeadlessWindows::LoadCursorA(void* module, int32_t resource) {
    if (resource != kGameCursorResource) return nullptr;
    // The handle is built from the module's address, and the low bit keeps it non-null even for a
    // null module.
    return reinterpret_cast<CursorHandle>(reinterpret_cast<uintptr_t>(module) | 0x1);
}

CursorHandle HeadlessWindows::SetCursor(CursorHandle cursor) {
    const CursorHandle previous = m_state->cursor;
    m_state->cursor = cursor;
    return previous;
}

KeyboardLayout HeadlessWindows::UsKeyboard() { return UsLayout(); }
KeyboardLayout HeadlessWindows::GermanKeyboard() { return GermanLayout(); }

void HeadlessWindows::SetKeyboardLayout(KeyboardLayout layout) {
    // Any handle but the German one becomes the US one, so the stored layout is one that
    // MapVirtualKeyExA knows.
    m_state->layout = layout == GermanLayout() ? layout : UsLayout();
}

KeyboardLayout HeadlessWindows::GetKeyboardLayout(uint32_t) { return m_state->layout; }

// The German rows first: a key, virtual key or character they hold is theirs.
uint32_t HeadlessWindows::MapVirtualKeyExA(uint32_t code, uint32_t mode, KeyboardLayout layout) {
    const bool german = layout == GermanLayout();
    if (!german && layout != UsLayout()) return 0;
    // Takes the first row that matches. Mode 0 turns a virtual key into its scan code, mode 2 into
    // its character, and mode 1 turns a scan code into a virtual key; other modes match nothing.
    auto find = [&](const KeyRow* begin, const KeyRow* end, uint32_t* result) {
        for (const KeyRow* row = begin; row != end; ++row) {
            // The comma returns true after storing the value, so a found value of 0 still counts
            // as a match and ends the search.
            if ((mode == 0 || mode == 2) && row->vk == code) return *result = mode == 0 ? row->scan : row->ch, true;
            if (mode == 1 && row->scan == code) return *result = row->vk, true;
        }
        return false;
    };
    uint32_t result = 0;
    // Scan code 0x15 in mode 1 gives 'Z' here, where the US layout gives 'Y'.
    if (german && find(std::begin(kGermanKeys), std::end(kGermanKeys), &result)) return result;
    // Keys that the German rows leave out come from the US table: 'A' has scan code 0x1E in both
    // layouts.
    if (find(std::begin(kUsKeys), std::end(kUsKeys), &result)) {
        // A US row whose virtual key the German layout gave to another key is not there.
        if (german && mode == 1)
            for (const KeyRow& row : kGermanKeys)
                if (row.vk == result) return 0;
        return result;
    }
    return 0;
}

namespace {
// Not owned: the caller of SetWindows keeps the object alive while it is in place.
Windows* g_windows = nullptr;
}  // namespace

// Made at the first call and shared from then on, so whatever is set on it stays for later users.
HeadlessWindows& DefaultWindows() {
    static HeadlessWindows windows;
    return windows;
}

// A reference kept across a SetWindows call still means the earlier object, so ask again after a
// change.
Windows& CurrentWindows() { return g_windows ? *g_windows : DefaultWindows(); }

// The previous pointer, null for the default, can be passed back in to restore what was there.
Windows* SetWindows(Windows* windows) {
    Windows* previous = g_windows;
    g_windows = windows;
    return previous;
}

}  // namespace os
