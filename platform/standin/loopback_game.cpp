// Loads the two game modules through their exports and joins them in one
// loopback game.
#include <algorithm>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// Runs one server and a number of clients in a single process, each on its own engine, with a
// loopback link between them. LoadServer and AddClient follow the same path: open the module, hand
// it its instance handle, fetch its create and destroy functions, create the shell and join it to
// the link. Clients copy the data root and the stored strings when they are added, so both have to
// be set before AddClient. End takes everything down while the modules are still open.
struct LoadedClient {
    std::unique_ptr<ModuleCopy> copy;  // a second instance of the module
    ModuleLoader loader;
    std::unique_ptr<ClientEngine> engine;
    ClientShellBase* shell = nullptr;
    DeleteClientShellFn destroy = nullptr;
};
}  // namespace

// Member order matters: link is built from server, so server is declared first. Destruction runs
// backwards, so the clients go before serverModule, and that goes before link and server.
struct LoopbackGame::Impl {
    ServerEngine server;
    Loopback link{server};
    ModuleLoader serverModule;
    ServerShellBase* serverShell = nullptr;
    DestroyServerShellFn destroyServer = nullptr;
    std::vector<std::unique_ptr<LoadedClient>> clients;
    std::vector<std::string> loadedPaths;
    std::map<int32_t, std::string> strings;
    bool ended = false;

    // Matches by address, so an engine that this game did not create gives null.
    const LoadedClient* Find(const ClientEngine& engine) const {
        for (const auto& client : clients)
            if (client->engine.get() == &engine) return client.get();
        return nullptr;
    }
};

LoopbackGame::LoopbackGame() : m_impl(std::make_unique<Impl>()) {}

// End may have been called by hand already; the flag keeps the teardown from running twice.
LoopbackGame::~LoopbackGame() {
    if (!m_impl->ended) End();
}

ServerEngine& LoopbackGame::Server() { return m_impl->server; }
Loopback& LoopbackGame::Link() { return m_impl->link; }
ServerShellBase* LoopbackGame::ServerShell() const { return m_impl->serverShell; }

ClientShellBase* LoopbackGame::ShellOf(const ClientEngine& client) const {
    const LoadedClient* module = m_impl->Find(client);
    return module ? module->shell : nullptr;
}

// Still answers after End, when ShellOf gives null, because End clears the shell but keeps the
// client's entry.
const ModuleLoader* LoopbackGame::ClientModule(const ClientEngine& client) const {
    const auto* module = m_impl->Find(client);
    return module ? &module->loader : nullptr;
}

const ModuleLoader& LoopbackGame::ServerModule() const { return m_impl->serverModule; }

// Reaches the server at once, but clients only through the stored copy that AddClient reads; those
// already added keep their old strings.
void LoopbackGame::SetStringResources(const std::map<int32_t, std::string>& strings) {
    m_impl->strings = strings;
    for (const auto& [id, text] : strings) m_impl->server.GetCore().SetStringResource(id, text);
}

bool LoopbackGame::LoadServer(const std::string& modulePath, std::string* error) {
    Impl& impl = *m_impl;
    if (!impl.serverModule.Open(modulePath, error, ModuleLoader::Kind::Server)) return false;
    impl.serverModule.setInstanceHandle(impl.serverModule.Handle());
    int count = 0, version = 0;
    ClassDefinition** classes = impl.serverModule.objectDLLSetup(&count, &impl.server, &version);
    impl.server.RegisterClasses(classes, count);
    CreateServerShellFn create = nullptr;
    impl.serverModule.getServerShellFunctions(&create, &impl.destroyServer);
    // Both functions are required, since a shell without its destroy function could not be taken
    // down in End.
    impl.serverShell = create && impl.destroyServer ? create(&impl.server) : nullptr;
    if (!impl.serverShell) {
        if (error) *error = "the server shell could not be created";
        return false;
    }
    impl.link.SetServerShell(impl.serverShell);
    return true;
}

// A path already loaded is loaded again from a copy: dlopen would share the instance.
ClientEngine* LoopbackGame::AddClient(const std::string& modulePath, std::string* error) {
    Impl& impl = *m_impl;
    auto module = std::make_unique<LoadedClient>();
    std::string path = modulePath;
    // Paths compare as text. With the same path given three times, the first client opens the file
    // itself and the other two each get their own copy.
    if (std::find(impl.loadedPaths.begin(), impl.loadedPaths.end(), modulePath) != impl.loadedPaths.end()) {
        module->copy = std::make_unique<ModuleCopy>(modulePath);
        path = module->copy->Path();
        if (path.empty()) {
            if (error) *error = "cannot copy \"" + modulePath + "\"";
            return nullptr;
        }
    }
    // Until the push_back at the end the local pointer owns everything, so an early return drops
    // the loader and any copy.
    if (!module->loader.Open(path, error, ModuleLoader::Kind::Client)) return nullptr;
    if (module->loader.getClientShellVersion() != 2) {
        if (error) *error = "\"" + modulePath + "\" is not client shell version 2";
        return nullptr;
    }
    module->loader.setClientInstanceHandle(module->loader.Handle());
    CreateClientShellFn create = nullptr;
    module->loader.getClientShellFunctions(&create, &module->destroy);
    module->engine = std::make_unique<ClientEngine>();
    // Filled in before the shell is created, so that its creation can already use them.
    module->engine->GetCore().SetDataRoot(impl.server.GetCore().DataRoot());
    for (const auto& [id, text] : impl.strings) module->engine->GetCore().SetStringResource(id, text);
    module->shell = create && module->destroy ? create(module->engine.get()) : nullptr;
    if (!module->shell) {
        if (error) *error = "the client shell could not be created";
        return nullptr;
    }
    impl.link.Attach(*module->engine, module->shell);
    // Recorded only on success: a failed attempt does not make the next one use a copy.
    impl.loadedPaths.push_back(modulePath);
    // Taken before the move empties the pointer. The game keeps ownership, and the address stays
    // valid when the vector grows.
    ClientEngine* engine = module->engine.get();
    impl.clients.push_back(std::move(module));
    return engine;
}

void LoopbackGame::End() {
    Impl& impl = *m_impl;
    impl.ended = true;
    // The last client first: each client's GUI took over the one game window
    // in turn and gives it back to the one before it.
    for (auto it = impl.clients.rbegin(); it != impl.clients.rend(); ++it) {
        auto& client = *it;
        // AddClient stores no client without a shell, so null means that an earlier End has dealt
        // with this one.
        if (!client->shell) continue;
        if (client->engine->IsConnected()) client->engine->Disconnect(0);
        client->shell->OnEngineTerm();
        client->engine->GetCore().FlushRemovals();
        // The engine lets go of the shell before it is destroyed, so no pointer to a dead shell
        // stays behind.
        client->engine->SetShell(nullptr);
        client->destroy(client->shell);
        client->shell = nullptr;
        impl.link.Detach(*client->engine);
        // A second flush, for removals requested since the first one, while the shell was
        // destroyed and detached.
        client->engine->GetCore().FlushRemovals();
    }
    if (impl.serverShell) {
        impl.link.SetServerShell(nullptr);
        impl.destroyServer(impl.serverShell);
        impl.serverShell = nullptr;
    }
    // Comes after the server shell is gone but while serverModule is still open, as the objects'
    // classes come from that module.
    impl.server.RemoveAllObjects();
}

}  // namespace standin
