// The host's hold on the engine's server library: loading it, and the one
// wrapper through which every engine call is made (it takes the host lock and
// checks that an interface is there).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/server_options.h"
#include "platform/engine/server_manager.h"
#include "serverhost/host_lock.h"

// Obtains and releases the server-manager interface (tests supply a fake).
class EngineLibrary {
public:
    virtual ~EngineLibrary() = default;
    // Null, with `error` filled, on failure.
    virtual ServerManager* Obtain(std::string* error) = 0;
    virtual void Release(ServerManager* manager) = 0;
};

// The library file through its two exports.
class SharedEngineLibrary final : public EngineLibrary {
public:
    explicit SharedEngineLibrary(std::string path) : m_path(std::move(path)) {}
    ~SharedEngineLibrary() override;
    ServerManager* Obtain(std::string* error) override;
    void Release(ServerManager* manager) override;

private:
    std::string m_path;
    void* m_handle = nullptr;
    ReleaseServerManagerFn m_release = nullptr;
};

class HostEngine {
public:
    explicit HostEngine(HostLock& lock) : m_lock(lock) {}

    void Attach(ServerManager* manager) {
        std::lock_guard<HostLock> hold(m_lock);
        m_manager = manager;
    }
    // Detaches the callbacks and forgets the interface; returns it for release.
    ServerManager* Detach();
    bool Loaded() const { return m_manager.load() != nullptr; }
    HostLock& Lock() { return m_lock; }

    // Holds the host lock over several calls of this thread (a settings step),
    // so that no frame runs between them; the calls inside take it no more.
    class Hold {
    public:
        explicit Hold(HostEngine& engine) : m_engine(engine) {
            m_engine.m_lock.lock();
            m_engine.m_holder.store(std::this_thread::get_id());
        }
        ~Hold() {
            m_engine.m_holder.store(std::thread::id());
            m_engine.m_lock.unlock();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        HostEngine& m_engine;
    };

    // Runs `call` on the interface holding the host lock; `fallback` without one.
    template <class R, class F>
    R Call(R fallback, F&& call) {
        std::unique_lock<HostLock> hold(m_lock, std::defer_lock);
        if (m_holder.load() != std::this_thread::get_id()) hold.lock();
        ServerManager* manager = m_manager.load();
        return manager ? call(*manager) : fallback;
    }
    template <class F>
    void Do(F&& call) {
        std::unique_lock<HostLock> hold(m_lock, std::defer_lock);
        if (m_holder.load() != std::this_thread::get_id()) hold.lock();
        if (ServerManager* manager = m_manager.load()) call(*manager);
    }

private:
    HostLock& m_lock;
    std::atomic<ServerManager*> m_manager{nullptr};
    std::atomic<std::thread::id> m_holder{};  // the thread inside a Hold
};

// The settings store's console in this program: its calls go through the
// wrapper; its own lines go to the host's console.
class HostConsolePort final : public ConsoleVarPort {
public:
    HostConsolePort(HostEngine& engine, std::function<void(const char*)> print)
        : m_engine(engine), m_print(std::move(print)) {}
    void RunConsoleString(const char* line) override;
    ConsoleVarHandle GetConsoleVar(const char* name) override;
    float GetVarFloat(ConsoleVarHandle var) override;
    const char* GetVarString(ConsoleVarHandle var) override;
    void SetConsoleVarFlags(const char* name, uint32_t flags) override;
    bool RunConfigFile(const char* fileName) override;
    bool WriteConfigFile(const char* fileName, uint32_t flags) override;
    void ConsolePrint(const char* text) override;

private:
    HostEngine& m_engine;
    std::function<void(const char*)> m_print;
    char m_text[256] = {};
};

// The host build's console helpers over the engine the port is bound to.
void UTIL_BindHostEngine(HostEngine* engine);
int32_t UTIL_RunConsoleCommand(const char* text);
ConsoleVarHandle UTIL_FindConsoleVar(const char* name);
void UTIL_GetConsoleVarString(ConsoleVarHandle var, char* buffer, uint32_t size);
