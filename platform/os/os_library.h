// Flags for loading a shared library.
#pragma once

#include <dlfcn.h>

namespace os {

// RTLD_NOW | RTLD_LOCAL; under ThreadSanitizer also RTLD_NODELETE: its exit
// handlers of a library outlive dlclose, so the library stays mapped.
constexpr int LibraryOpenFlags() {
#if defined(__SANITIZE_THREAD__)
    return RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
    return RTLD_NOW | RTLD_LOCAL;
#endif
}

}  // namespace os
