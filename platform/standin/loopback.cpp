// A game between the server module and client modules in one process. The
// clients see the server's objects under the server's handles (through their
// own copies), their starts load or join the server's world at the next
// frame, and each frame carries the messages both ways.
#include <algorithm>
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
struct ClientLink {
    ClientEngine* engine = nullptr;
    ClientShellBase* shell = nullptr;
    ClientHandle client = nullptr;
    bool pendingStart = false;
    StartGameRequest request;
    std::vector<uint8_t> gameData;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> outbox;
    size_t sentCursor = 0;
    size_t effectAtCursor = 0;
    // The server's objects the client has got, sorted: an object's own
    // message comes only with the object, when it first reaches the client.
    std::vector<uint64_t> knownObjects;
    std::vector<uint64_t> nextKnown;
    std::vector<uint8_t> delivered;
};

std::string Cut(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }
}  // namespace

struct Loopback::Impl {
    explicit Impl(ServerEngine& s) : server(s) {}
    ServerEngine& server;
    ServerShellBase* serverShell = nullptr;
    std::vector<std::unique_ptr<ClientLink>> links;
    EngineResult failCode = RESULT_NOT_FOUND;
    bool worldLoaded = false;
    std::string worldFile;
    // The world file made from a text description, which every joining client
    // finds under the name its world load asks for.
    std::string worldDatName;
    std::vector<uint8_t> worldDat;
    uint32_t nextClientId = 0;
    uint32_t levelChanges = 0;  // the server's, as the clients have followed them

    ClientLink* Link(const ClientEngine& engine) const {
        for (const auto& link : links)
            if (link->engine == &engine) return link.get();
        return nullptr;
    }
    Core::Impl& ServerCore() { return server.GetCore().impl(); }
};

Loopback::Loopback(ServerEngine& server) : m_impl(std::make_unique<Impl>(server)) {
    server.GetCore().SetRecording(true);
}

Loopback::~Loopback() {
    while (!m_impl->links.empty()) Detach(*m_impl->links.back()->engine);
    if (m_impl->serverShell) m_impl->server.SetShell(nullptr);
}

void Loopback::SetServerShell(ServerShellBase* shell) {
    m_impl->serverShell = shell;
    m_impl->server.SetShell(shell);
}

void Loopback::Attach(ClientEngine& client, ClientShellBase* shell) {
    if (m_impl->Link(client)) return;
    auto link = std::make_unique<ClientLink>();
    link->engine = &client;
    link->shell = shell;
    m_impl->links.push_back(std::move(link));
    client.SetLoopback(this);
    client.SetShell(shell);
    Core::Impl& core = client.GetCore().impl();
    core.foreign = &m_impl->ServerCore();
    m_impl->ServerCore().watchers.push_back(&core);
}

void Loopback::Detach(ClientEngine& client) {
    auto it = std::find_if(m_impl->links.begin(), m_impl->links.end(),
                           [&](const auto& link) { return link->engine == &client; });
    if (it == m_impl->links.end()) return;
    if ((*it)->client) m_impl->server.RemoveClient((*it)->client);
    client.SetLoopback(nullptr);
    client.SetConnected(false);
    client.SetShell(nullptr);
    client.GetCore().impl().DetachForeign();
    m_impl->links.erase(it);
}

void Loopback::SetStartFailCode(EngineResult code) { m_impl->failCode = code; }
bool Loopback::WorldLoaded() const { return m_impl->worldLoaded; }

std::string Loopback::FindWorldFile(const Core& core, const std::string& asked) {
    if (asked.empty()) return {};
    // The game names worlds as Windows paths too ("WORLDS\SAMPLE").
    std::string name = asked;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string path;
    for (const std::string& candidate : {name, name + ".dat", name + ".world", "worlds/" + name + ".dat",
                                         "worlds/" + name + ".world"})
        if (ResolveUnder(core.DataRoot(), candidate.c_str(), &path)) return candidate;
    return {};
}

// A start is checked at once and carried out at the next frame, as an engine
// loads a world after the call that asked for it.
EngineResult Loopback::Start(ClientEngine& client, const StartGameRequest& request) {
    ClientLink* link = m_impl->Link(client);
    if (!link || link->client || link->pendingStart) return m_impl->failCode;
    switch (request.m_Type) {
    case START_GAME_HOST:
    case START_GAME_WORLD:
        if (FindWorldFile(m_impl->server.GetCore(), Cut(request.m_WorldName, sizeof(request.m_WorldName))).empty())
            return m_impl->failCode;
        break;
    case START_GAME_JOIN:
        if (Cut(request.m_Address, sizeof(request.m_Address)) != kAddress || !m_impl->worldLoaded)
            return m_impl->failCode;
        break;
    default:
        return m_impl->failCode;
    }
    if (request.m_Type == START_GAME_HOST) m_impl->server.SetHostPort(request.m_Port);
    link->pendingStart = true;
    link->request = request;
    link->request.m_pGameData = nullptr;
    link->gameData.clear();
    if (request.m_pGameData && request.m_GameDataSize) {
        const auto* bytes = static_cast<const uint8_t*>(request.m_pGameData);
        link->gameData.assign(bytes, bytes + std::min<uint32_t>(request.m_GameDataSize, StartRecordFields::kSize));
    }
    client.SetConnected(true);
    return RESULT_OK;
}

void Loopback::Disconnect(ClientEngine& client, uint32_t) {
    ClientLink* link = m_impl->Link(client);
    if (!link) return;
    link->pendingStart = false;
    link->outbox.clear();
    if (link->client) {
        if (link->shell) link->shell->OnExitWorld();
        m_impl->server.RemoveClient(link->client);
        link->client = nullptr;
    }
    client.SetClientObject(nullptr);
    client.SetLocalClientId(false);
}

void Loopback::Queue(ClientEngine& client, uint8_t id, const std::vector<uint8_t>& bytes) {
    ClientLink* link = m_impl->Link(client);
    if (link && link->client) link->outbox.emplace_back(id, bytes);
}

namespace {
// The world file the clients load: a text description is handed to them as the world file made from it.
void SetWorldFile(Loopback::Impl& impl, const std::string& file, const std::vector<WorldObjectDesc>& objects) {
    impl.worldFile = file;
    impl.worldDatName.clear();
    impl.worldDat.clear();
    // Only the extension goes, as the client takes it off: a dot in a folder's
    // or the world's own name stays.
    const size_t slash = file.find_last_of("/\\");
    const size_t dot = file.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (extension && LowerAscii(file.substr(dot)) != ".dat") {
        impl.worldDatName = file.substr(0, dot) + ".dat";
        impl.worldDat = BuildWorldFile(WorldFileFromDescription(objects));
    }
}

// Loads the world a host or world start names; the start's game data is the world's start record.
bool LoadStartedWorld(Loopback::Impl& impl, ClientLink& link) {
    const std::string name = Cut(link.request.m_WorldName, sizeof(link.request.m_WorldName));
    const std::string file = Loopback::FindWorldFile(impl.server.GetCore(), name);
    std::vector<WorldObjectDesc> objects;
    if (file.empty() || !impl.server.LoadWorldDescription(file, &objects)) return false;
    impl.server.LoadWorld(link.gameData, objects);
    impl.worldLoaded = true;
    SetWorldFile(impl, file, objects);
    return true;
}

// A level change: each client in the world leaves it, loads the new one (the
// engine calls no update meanwhile) and enters it with its new player.
void FollowLevelChange(Loopback::Impl& impl) {
    impl.levelChanges = impl.server.LevelChangeCount();
    SetWorldFile(impl, impl.server.LevelFile(), impl.server.WorldObjects());
    for (auto& link : impl.links) {
        if (!link->client) continue;
        if (link->shell) link->shell->OnExitWorld();
        if (!impl.worldDat.empty()) link->engine->GetCore().SetVirtualFile(impl.worldDatName, impl.worldDat);
        if (link->shell) link->shell->PreLoadWorld(impl.worldFile.c_str());
        link->engine->SetClientObject(impl.server.PlayerObjectOf(link->client));
        if (link->shell) link->shell->OnEnterWorld();
    }
}

uint64_t BitsOf(ObjectHandle object) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)); }

// The server's live objects the client has not got yet reach it, in creation
// order, each with the special-effect message it carries now.
void DeliverNewObjects(Loopback::Impl& impl, ClientLink& link) {
    if (!link.client) return;
    Core::Impl& server = impl.ServerCore();
    Core::Impl& core = link.engine->GetCore().impl();
    link.nextKnown.clear();
    for (uint32_t index = server.firstCreated; index != ObjectSlot::kNoSlot; index = server.slots[index].nextCreated) {
        const ObjectSlot& slot = server.slots[index];
        if (!slot.alive || slot.removing) continue;
        const ObjectHandle object = server.HandleOf(index);
        link.nextKnown.push_back(BitsOf(object));
        if (slot.carriedEffect.empty() || !link.shell ||
            std::binary_search(link.knownObjects.begin(), link.knownObjects.end(), BitsOf(object)))
            continue;
        Message* reader = core.TakeMessage();
        reader->MutableBytes().assign(slot.carriedEffect.begin(), slot.carriedEffect.end());
        link.shell->OnSpecialEffectMessage(object, reader);
        core.Recycle(reader);
    }
    std::sort(link.nextKnown.begin(), link.nextKnown.end());
    link.knownObjects.swap(link.nextKnown);
}

// The client joins the loaded world: added, told of the world, entered.
void JoinWorld(Loopback::Impl& impl, ClientLink& link) {
    Core::Impl& core = link.engine->GetCore().impl();
    const ConsoleVar* nameVar = core.FindVar("name");
    const std::string name = nameVar && !nameVar->value.empty() ? nameVar->value : "Player";
    link.sentCursor = impl.ServerCore().sent.size();
    link.knownObjects.clear();
    link.effectAtCursor = impl.server.EffectsAt().size();
    const uint32_t id = impl.nextClientId++;
    link.client = impl.server.AddClient(id, name);
    if (!link.client) return;
    link.engine->SetLocalClientId(true, id);
    if (!impl.worldDat.empty()) link.engine->GetCore().SetVirtualFile(impl.worldDatName, impl.worldDat);
    if (link.shell) link.shell->PreLoadWorld(impl.worldFile.c_str());
    link.engine->SetClientObject(impl.server.EnterWorld(link.client));
    if (link.shell) link.shell->OnEnterWorld();
    DeliverNewObjects(impl, link);
}

// A client that is not (or no longer) in the world hears why, while still
// connected, and is then disconnected.
void TellDropped(ClientLink& link, uint32_t event, uint32_t code) {
    link.outbox.clear();
    link.engine->SetDisconnectCode(code);
    if (link.shell) link.shell->OnEvent(event, code);
    link.engine->SetConnected(false);
    link.engine->SetClientObject(nullptr);
    link.engine->SetLocalClientId(false);
}

void Deliver(Loopback::Impl& impl, ClientLink& link) {
    Core::Impl& serverCore = impl.ServerCore();
    Core::Impl& core = link.engine->GetCore().impl();
    if (link.sentCursor > serverCore.sent.size()) link.sentCursor = serverCore.sent.size();
    for (; link.sentCursor < serverCore.sent.size(); ++link.sentCursor) {
        const SentMessage& sent = serverCore.sent[link.sentCursor];
        if (!link.client || std::find(sent.recipients.begin(), sent.recipients.end(), link.client) == sent.recipients.end())
            continue;
        const uint8_t id = sent.id;
        Message* reader = core.TakeMessage();
        reader->MutableBytes().assign(sent.bytes.begin(), sent.bytes.end());
        link.delivered.push_back(id);
        if (link.shell) link.shell->OnMessage(id, reader);
        core.Recycle(reader);
    }
    DeliverNewObjects(impl, link);
    const auto& effectsAt = impl.server.EffectsAt();
    for (link.effectAtCursor = std::min(link.effectAtCursor, effectsAt.size());
         link.effectAtCursor < effectsAt.size(); ++link.effectAtCursor) {
        Message* reader = core.TakeMessage();
        reader->MutableBytes().assign(effectsAt[link.effectAtCursor].bytes.begin(),
                                      effectsAt[link.effectAtCursor].bytes.end());
        if (link.shell && link.client) link.shell->OnSpecialEffectMessage(nullptr, reader);
        core.Recycle(reader);
    }
}
}  // namespace

void Loopback::RunFrame(float frameTime) {
    Impl& impl = *m_impl;
    for (auto& link : impl.links) {
        if (!link->pendingStart) continue;
        link->pendingStart = false;
        const bool host = link->request.m_Type != START_GAME_JOIN;
        const bool loaded = !host || LoadStartedWorld(impl, *link);
        if (loaded) JoinWorld(impl, *link);
        if (!link->client) TellDropped(*link, kEventDisconnected, loaded ? kRejectedCode : kInvalidWorldCode);
    }
    // The clients' messages of the last frame reach the server first.
    for (auto& link : impl.links) {
        auto outbox = std::move(link->outbox);
        link->outbox.clear();
        for (auto& message : outbox) {
            if (!link->client || !impl.serverShell) break;
            Message* reader = impl.ServerCore().TakeMessage();
            reader->MutableBytes().assign(message.second.begin(), message.second.end());
            impl.serverShell->OnMessage(link->client, message.first, reader);
            impl.ServerCore().Recycle(reader);
        }
    }
    impl.server.RunFrame(frameTime);
    if (impl.server.LevelChangeCount() != impl.levelChanges) FollowLevelChange(impl);
    // A client the server dropped is told, still connected, whether it was kicked or banned.
    for (auto& link : impl.links) {
        if (!link->client || impl.server.IsClientLive(link->client)) continue;
        const ServerEngine::DropReason reason = impl.server.DropReasonOf(link->client);
        link->client = nullptr;
        TellDropped(*link, reason.banned ? kEventBanned : kEventDisconnected, reason.value);
    }
    for (auto& link : impl.links) {
        ClientEngine& engine = *link->engine;
        Core::Impl& core = engine.GetCore().impl();
        core.time = impl.ServerCore().time;
        core.frameTime = frameTime;
        engine.SetRealTime(engine.GetRealTime() + frameTime);
        core.SyncMirrors();
        Deliver(impl, *link);
        if (link->shell) link->shell->Update();
        core.DropGoneMirrors();
        core.Flush();
    }
}

const std::vector<uint8_t>& Loopback::DeliveredIds(const ClientEngine& client) const {
    static const std::vector<uint8_t> none;
    const ClientLink* link = m_impl->Link(client);
    return link ? link->delivered : none;
}

ClientHandle Loopback::ClientOf(const ClientEngine& client) const {
    const ClientLink* link = m_impl->Link(client);
    return link ? link->client : nullptr;
}

}  // namespace standin
