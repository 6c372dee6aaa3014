/*
 * Routes debugger output, message boxes and breaks to the installed services, or to a headless
 * default while g_current is null.
 */
#include "os_services.h"

#include <cstdio>

namespace os {
namespace {

class HeadlessServices : public Services {
public:
    void OutputDebugString(const char* text) override { std::fputs(text, stderr); }
    int MessageBox(void*, const char* text, const char* caption, unsigned) override {
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
        return IDIGNORE;
    }
    void DebugBreak() override {}
};

Services* g_current = nullptr;

Services& Current() { return g_current ? *g_current : DefaultServices(); }

}  // namespace

Services& DefaultServices() {
    static HeadlessServices services;
    return services;
}

Services* SetServices(Services* services) {
    // Null when the default was in use; passing that null back restores it.
    Services* previous = g_current;
    g_current = services;
    return previous;
}

// Null text becomes empty here, while MessageBoxA hands its pointers on unchanged, so an
// implementation must cope with null there.
void OutputDebugStringA(const char* text) { Current().OutputDebugString(text ? text : ""); }
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type) {
    return Current().MessageBox(owner, text, caption, type);
}
void DebugBreak() { Current().DebugBreak(); }

}  // namespace os
