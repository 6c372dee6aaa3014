// Operating-system services the game calls that have no engine interface:
// debugger output, the modal message box and the debugger break. Tests
// replace them with recording doubles.
#pragma once

namespace os {

// Message box buttons, icon, default button and results.
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;

class Services {
public:
    virtual ~Services() = default;
    virtual void OutputDebugString(const char* text) = 0;
    virtual int MessageBox(void* owner, const char* text, const char* caption, unsigned type) = 0;
    virtual void DebugBreak() = 0;
};

// The headless default: debugger output to stderr, a box answers Ignore,
// a break is a no-op when no debugger is attached.
Services& DefaultServices();

// Replaces the services (null restores the default); returns the previous ones.
Services* SetServices(Services* services);

void OutputDebugStringA(const char* text);
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);
void DebugBreak();

}  // namespace os
