// Opens the server module and resolves its four exports.
#include <dlfcn.h>

#include "platform/standin/standin.h"

namespace standin {

ModuleLoader::~ModuleLoader() { Close(); }

bool ModuleLoader::Open(const std::string& path, std::string* error) {
    Close();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        if (error) *error = "cannot load \"" + path + "\": " + (why ? why : "unknown error");
        return false;
    }
    setInstanceHandle = reinterpret_cast<SetInstanceHandleFn>(Symbol("SetInstanceHandle"));
    getServerShellVersion = reinterpret_cast<GetServerShellVersionFn>(Symbol("GetServerShellVersion"));
    getServerShellFunctions = reinterpret_cast<GetServerShellFunctionsFn>(Symbol("GetServerShellFunctions"));
    objectDLLSetup = reinterpret_cast<ObjectDLLSetupFn>(Symbol("ObjectDLLSetup"));
    const char* missing = !setInstanceHandle         ? "SetInstanceHandle"
                          : !getServerShellVersion   ? "GetServerShellVersion"
                          : !getServerShellFunctions ? "GetServerShellFunctions"
                          : !objectDLLSetup          ? "ObjectDLLSetup"
                                                     : nullptr;
    if (missing) {
        if (error) *error = "\"" + path + "\" does not export " + missing;
        Close();
        return false;
    }
    return true;
}

void ModuleLoader::Close() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    setInstanceHandle = nullptr;
    getServerShellVersion = nullptr;
    getServerShellFunctions = nullptr;
    objectDLLSetup = nullptr;
}

void* ModuleLoader::Symbol(const char* name) const {
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

}  // namespace standin
