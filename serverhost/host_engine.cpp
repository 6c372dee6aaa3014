/*
 * Loads the engine's server library, obtains its manager interface and routes the host's console
 * calls to it. An interface from Obtain has to be attached to a HostEngine before calls reach it;
 * Detach hands it back for Release, which must come before the library object is destroyed. The
 * UTIL_ helpers use the engine bound by UTIL_BindHostEngine. HostConsolePort depends on that
 * binding for lines, lookups and texts, while its other engine calls use its own reference.
 */
#include "serverhost/host_engine.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/os/os_library.h"

SharedEngineLibrary::~SharedEngineLibrary() {
    if (m_handle) dlclose(m_handle);
}

ServerManager* SharedEngineLibrary::Obtain(std::string* error) {
    // The handle is kept even if a later step fails, so another Obtain does not load the library
    // again.
    if (!m_handle) m_handle = dlopen(m_path.c_str(), os::LibraryOpenFlags());
    if (!m_handle) {
        const char* text = dlerror();
        *error = text ? text : "cannot load " + m_path;
        return nullptr;
    }
    auto obtain = reinterpret_cast<ObtainServerManagerFn>(dlsym(m_handle, kObtainServerManagerExport));
    m_release = reinterpret_cast<ReleaseServerManagerFn>(dlsym(m_handle, kReleaseServerManagerExport));
    if (!obtain || !m_release) {
        *error = m_path + " lacks the server-manager exports";
        return nullptr;
    }
    GameIdentifier identifier;
    std::memcpy(identifier.m_Bytes, kServerManagerIdentifier, sizeof(identifier.m_Bytes));
    ServerManager* manager = nullptr;
    // Both a nonzero result and a null interface count as refusal.
    if (obtain(kServerManagerVersion, &identifier, &manager) != 0 || !manager) {
        *error = "the engine refused the server-manager interface";
        return nullptr;
    }
    return manager;
}

void SharedEngineLibrary::Release(ServerManager* manager) {
    if (manager && m_release) m_release(manager);
}

ServerManager* HostEngine::Detach() {
    // Takes the lock directly without looking at the holder, so calling this inside a Hold would
    // lock the same mutex twice.
    std::lock_guard<HostLock> hold(m_lock);
    // Once swapped to null under the lock, later Call and Do find no interface and fall back.
    ServerManager* manager = m_manager.exchange(nullptr);
    if (manager) manager->SetHostCallbacks(nullptr);
    return manager;
}

namespace {
HostEngine* g_hostEngine = nullptr;
}

void UTIL_BindHostEngine(HostEngine* engine) { g_hostEngine = engine; }

int32_t UTIL_RunConsoleCommand(const char* text) {
    if (!g_hostEngine || !text) return -1;
    // -1 also comes back when an engine is bound but has no interface attached.
    return g_hostEngine->Call(-1, [text](ServerManager& m) { return m.RunConsoleString(text); });
}

ConsoleVarHandle UTIL_FindConsoleVar(const char* name) {
    if (!g_hostEngine || !name) return nullptr;
    return g_hostEngine->Call(static_cast<ConsoleVarHandle>(nullptr), [name](ServerManager& m) {
        ConsoleVarHandle var = nullptr;
        return m.GetConsoleVar(name, &var, 0) == 0 ? var : nullptr;
    });
}

void UTIL_GetConsoleVarString(ConsoleVarHandle var, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return;
    // Emptied first, so an unbound engine, null variable or missing interface leaves an empty
    // string; the last byte is terminated afterwards in case the text filled the buffer.
    buffer[0] = '\0';
    if (!g_hostEngine || !var) return;
    g_hostEngine->Do([&](ServerManager& m) { m.GetVarString(var, buffer, size); });
    buffer[size - 1] = '\0';
}

// The store's lines, lookups and texts go through the host's console helpers.
void HostConsolePort::RunConsoleString(const char* line) { UTIL_RunConsoleCommand(line); }

ConsoleVarHandle HostConsolePort::GetConsoleVar(const char* name) { return UTIL_FindConsoleVar(name); }

float HostConsolePort::GetVarFloat(ConsoleVarHandle var) {
    return m_engine.Call(0.0f, [var](ServerManager& m) { return m.GetVarFloat(var); });
}

const char* HostConsolePort::GetVarString(ConsoleVarHandle var) {
    UTIL_GetConsoleVarString(var, m_text, sizeof(m_text));
    // Points into the port's own buffer: the next call overwrites it, and text is cut to 255
    // characters.
    return m_text;
}

void HostConsolePort::SetConsoleVarFlags(const char* name, uint32_t flags) {
    m_engine.Do([=](ServerManager& m) { m.SetConsoleVarFlags(name, flags); });
}

bool HostConsolePort::RunConfigFile(const char* fileName) {
    return m_engine.Call(false, [fileName](ServerManager& m) { return m.RunConfigFile(fileName) == 0; });
}

bool HostConsolePort::WriteConfigFile(const char* fileName, uint32_t flags) {
    return m_engine.Call(false, [=](ServerManager& m) { return m.WriteConfigFile(fileName, flags) == 0; });
}

void HostConsolePort::ConsolePrint(const char* text) {
    if (m_print && text) m_print(text);
}
