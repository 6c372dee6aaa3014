// Opens a game module and resolves its exports.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/os/os_library.h"
#include "platform/standin/standin.h"

namespace standin {

// Unloads the module, so function pointers taken from the loader must not be called after it is
// gone.
ModuleLoader::~ModuleLoader() { Close(); }

bool ModuleLoader::Open(const std::string& path, std::string* error, Kind kind) {
    // Dropping the module held before comes first, so a failed load leaves the loader empty rather
    // than still serving the old one.
    Close();
    m_handle = dlopen(path.c_str(), os::LibraryOpenFlags());
    if (!m_handle) {
        // dlerror hands out the last failure once and then forgets it, so it is read a single
        // time, and it may be null.
        const char* why = dlerror();
        if (error) *error = "cannot load \"" + path + "\": " + (why ? why : "unknown error");
        return false;
    }
    const char* missing = nullptr;
    if (kind == Kind::Server) {
        setInstanceHandle = reinterpret_cast<SetInstanceHandleFn>(Symbol("SetInstanceHandle"));
        getServerShellVersion = reinterpret_cast<GetServerShellVersionFn>(Symbol("GetServerShellVersion"));
        getServerShellFunctions = reinterpret_cast<GetServerShellFunctionsFn>(Symbol("GetServerShellFunctions"));
        objectDLLSetup = reinterpret_cast<ObjectDLLSetupFn>(Symbol("ObjectDLLSetup"));
        missing = !setInstanceHandle         ? "SetInstanceHandle"
                  : !getServerShellVersion   ? "GetServerShellVersion"
                  : !getServerShellFunctions ? "GetServerShellFunctions"
                  : !objectDLLSetup          ? "ObjectDLLSetup"
                                             : nullptr;
    } else {
        // Both kinds of module export this under the same name, but the function types differ, so
        // each kind has its own pointer.
        setClientInstanceHandle = reinterpret_cast<SetClientInstanceHandleFn>(Symbol("SetInstanceHandle"));
        getClientShellVersion = reinterpret_cast<GetClientShellVersionFn>(Symbol("GetClientShellVersion"));
        getClientShellFunctions = reinterpret_cast<GetClientShellFunctionsFn>(Symbol("GetClientShellFunctions"));
        missing = !setClientInstanceHandle   ? "SetInstanceHandle"
                  : !getClientShellVersion   ? "GetClientShellVersion"
                  : !getClientShellFunctions ? "GetClientShellFunctions"
                                             : nullptr;
    }
    // One missing export fails the whole module; the message names the first one absent, and Close
    // also clears the pointers that were found.
    if (missing) {
        if (error) *error = "\"" + path + "\" does not export " + missing;
        Close();
        return false;
    }
    return true;
}

void ModuleLoader::Close() {
    if (m_handle) dlclose(m_handle);
    // The pointers lead into the unloaded code, so they are cleared with the handle; a second
    // Close then does nothing.
    m_handle = nullptr;
    setInstanceHandle = nullptr;
    getServerShellVersion = nullptr;
    getServerShellFunctions = nullptr;
    objectDLLSetup = nullptr;
    setClientInstanceHandle = nullptr;
    getClientShellVersion = nullptr;
    getClientShellFunctions = nullptr;
}

void* ModuleLoader::Symbol(const char* name) const {
    // On Linux dlsym takes a null handle as a search of the whole process, which could find a
    // symbol of some other library.
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

ModuleCopy::ModuleCopy(const std::string& path) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kn_module_XXXXXX").string();
    // mkstemp creates the file and writes its name over the X's, so the string must be writable;
    // only the name is needed afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    std::error_code ec;
    // The file exists already, empty, so the copy has to be allowed to overwrite it.
    std::filesystem::copy_file(path, pattern, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::filesystem::remove(pattern, ec);
        return;
    }
    // Set only once the copy is complete; an empty path means there is no copy, and the destructor
    // removes nothing.
    m_path = pattern;
}

ModuleCopy::~ModuleCopy() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove(m_path, ec);
}

}  // namespace standin
