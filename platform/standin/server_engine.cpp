// The server stand-in: classes, game objects, client and object messages,
// the properties of the object being created, and the frame loop.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// The properties served while one world object reads them.
struct PropertyContext {
    const WorldObjectDesc* desc = nullptr;
    const ClassDefinition* cls = nullptr;
};

constexpr int kMaxClassDepth = 64;  // parent chains longer than this are treated as broken

const PropertyDefinition* FindPropertyDefinition(const ClassDefinition* cls, const char* name) {
    for (int depth = 0; cls && depth < kMaxClassDepth; ++depth, cls = cls->m_ParentClass) {
        if (!cls->m_Props) continue;
        for (int32_t i = 0; i < cls->m_nProps; ++i) {
            const PropertyDefinition& def = cls->m_Props[i];
            if (def.m_PropName && std::strcmp(def.m_PropName, name) == 0) return &def;
        }
    }
    return nullptr;
}

void CopyText(char* out, size_t capacity, const std::string& text) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// Up to three numbers separated by white space; missing ones are 0.
Vector3 ParseVector(const std::string& text) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    const char* pos = text.c_str();
    for (float& value : v) {
        char* end = nullptr;
        const float parsed = std::strtof(pos, &end);
        if (end == pos) break;
        value = parsed;
        pos = end;
    }
    return Vector3(v[0], v[1], v[2]);
}

// "1"/"true" and "0"/"false"; anything else by its number.
bool ParseBool(const std::string& text, bool* isWord) {
    *isWord = true;
    if (text == "1" || EqualsNoCase(text, "true")) return true;
    if (text == "0" || EqualsNoCase(text, "false")) return false;
    *isWord = false;
    return std::strtof(text.c_str(), nullptr) != 0.0f;
}

int32_t ClampLong(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Every form of a property given as text: the description's value.
struct PropertyValue {
    std::string text;
    GenericProp prop;
};

void FromText(const std::string& text, PropertyValue* out) {
    out->text = text;
    GenericProp& p = out->prop;
    CopyText(p.text, sizeof(p.text), text);
    p.vec = ParseVector(text);
    p.rot = EulerToRotation(p.vec.x * kDegToRad, p.vec.y * kDegToRad, p.vec.z * kDegToRad);
    bool isWord = false;
    p.boolValue = ParseBool(text, &isWord);
    if (isWord) {
        p.number = p.boolValue ? 1.0f : 0.0f;
        p.longValue = p.boolValue ? 1 : 0;
    } else {
        p.number = std::strtof(text.c_str(), nullptr);
        p.longValue = ClampLong(std::strtod(text.c_str(), nullptr));
    }
}

// Every form of a property from its class default.
void FromDefault(const PropertyDefinition& def, PropertyValue* out) {
    GenericProp& p = out->prop;
    const uint16_t type = static_cast<uint16_t>(def.m_PropType & 0xffff);
    p.vec = Vector3(def.m_DefaultVector[0], def.m_DefaultVector[1], def.m_DefaultVector[2]);
    p.rot = Rotation();
    p.number = def.m_DefaultNumber;
    p.longValue = ClampLong(def.m_DefaultNumber);
    p.boolValue = def.m_DefaultNumber != 0.0f;
    char text[GenericProp::kTextSize * 2];
    switch (type) {
    case PT_STRING: out->text = def.m_DefaultString ? def.m_DefaultString : ""; break;
    case PT_VECTOR:
    case PT_COLOR:
        std::snprintf(text, sizeof(text), "%g %g %g", p.vec.x, p.vec.y, p.vec.z);
        out->text = text;
        break;
    case PT_REAL:
        std::snprintf(text, sizeof(text), "%g", p.number);
        out->text = text;
        break;
    case PT_BOOL: out->text = p.boolValue ? "1" : "0"; break;
    case PT_LONGINT:
        std::snprintf(text, sizeof(text), "%d", p.longValue);
        out->text = text;
        break;
    case PT_ROTATION: out->text = "0 0 0"; break;
    default: out->text = def.m_DefaultString ? def.m_DefaultString : ""; break;
    }
    CopyText(p.text, sizeof(p.text), out->text);
}
}  // namespace

struct ClientSlot {
    bool alive = false;
    bool removing = false;  // its removal callbacks are running
    bool inWorld = false;
    bool kickPending = false;
    uint32_t id = 0;
    std::string name;
    float ping = 0.0f;
    uint32_t flags = 0;
    void* userData = nullptr;
    Vector3 viewPos;
    int viewPosCount = 0;
};

struct ServerEngine::Impl {
    std::vector<ClassDefinition*> classes;
    ServerShellBase* shell = nullptr;
    int messageDepth = 0;
    const PropertyContext* properties = nullptr;  // set only during MSG_PRECREATE of a world object

    // Slots are never reused, so a handle (slot index + 1) of a removed client stays stale.
    std::deque<ClientSlot> clients;
    std::vector<KickRecord> kicks;
    std::vector<std::string> serverAppTexts;

    std::vector<uint8_t> startRecord;
    bool hasStartRecord = false;
    std::vector<WorldListRequest> worldLists;
    LTRESULT runWorldListResult = LT_OK;
    std::vector<std::string> stopMessages;

    HOBJECT globalLight = nullptr;
    int globalLightSets = 0;
    std::vector<SkyDef> skyDefs;
    std::map<int32_t, HOBJECT> skyObjects;
    std::vector<std::vector<uint8_t>> sounds;
    std::vector<CachedFile> cached;
    std::vector<SpecialEffectRecord> specialEffects;
    std::vector<EffectAtRecord> effectsAt;

    ClientSlot* Client(HCLIENT client) {
        const uintptr_t bits = reinterpret_cast<uintptr_t>(client);
        if (bits == 0 || bits > clients.size()) return nullptr;
        ClientSlot& slot = clients[bits - 1];
        return slot.alive ? &slot : nullptr;
    }
    static HCLIENT ClientHandle(size_t index) { return reinterpret_cast<HCLIENT>(static_cast<uintptr_t>(index + 1)); }

    // Who a send reaches, fixed at the moment of sending.
    void Address(SentMessage& message) const {
        const bool named = message.client != nullptr;
        const bool except = named && (message.flags & kSendExceptNamed);
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!clients[i].alive) continue;
            const HCLIENT handle = ClientHandle(i);
            if (!named || (except ? handle != message.client : handle == message.client))
                message.recipients.push_back(handle);
        }
    }

    bool Known(const ClassDefinition* cls) const {
        return cls && std::find(classes.begin(), classes.end(), cls) != classes.end();
    }

    // Finds a property of the object being created; false outside its precreate.
    bool Lookup(const char* name, PropertyValue* out) const {
        if (!properties || !name) return false;
        const PropertyValues& values = properties->desc->properties;
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            if (it->first == name) {
                FromText(it->second, out);
                return true;
            }
        }
        const PropertyDefinition* def = FindPropertyDefinition(properties->cls, name);
        if (!def) return false;
        FromDefault(*def, out);
        return true;
    }
};

ServerEngine::ServerEngine() : m_impl(std::make_unique<Impl>()) {}

ServerEngine::~ServerEngine() { RemoveAllObjects(); }

void ServerEngine::RegisterClasses(ClassDefinition** classes, int count) {
    if (!classes) return;
    for (int i = 0; i < count; ++i)
        if (classes[i] && classes[i]->m_ClassName && !m_impl->Known(classes[i])) m_impl->classes.push_back(classes[i]);
}

HCLASS ServerEngine::GetClass(const char* name) {
    if (!name) return nullptr;
    for (ClassDefinition* cls : m_impl->classes)
        if (std::strcmp(cls->m_ClassName, name) == 0) return reinterpret_cast<HCLASS>(cls);
    return nullptr;
}

namespace {
// Constructs a game object in engine memory and drives it through precreate,
// engine-object creation and initial update.
ObjectEntryPoints* CreateGameObject(Core::Impl& core, ServerEngine::Impl& impl, const ClassDefinition* cls,
                                    ObjectCreateRecord* record, float kind, const PropertyContext* properties) {
    if (!cls->m_ConstructFn || cls->m_ClassObjectSize < sizeof(ObjectEntryPoints)) {
        core.Print(std::string("CreateObject: class \"") + cls->m_ClassName + "\" cannot be constructed");
        return nullptr;
    }
    void* memory = ::operator new(cls->m_ClassObjectSize, std::align_val_t{16}, std::nothrow);
    if (!memory) {
        core.Print(std::string("CreateObject: out of memory for class \"") + cls->m_ClassName + "\"");
        return nullptr;
    }
    std::memset(memory, 0, cls->m_ClassObjectSize);
    cls->m_ConstructFn(memory);
    // The game's base class derives first from ObjectEntryPoints, so the object starts the memory.
    auto* game = static_cast<ObjectEntryPoints*>(memory);

    const PropertyContext* saved = impl.properties;
    impl.properties = properties;
    game->OnEngineMessage(MSG_PRECREATE, record, kind);
    impl.properties = saved;

    const HOBJECT handle = core.Create(*record);
    ObjectSlot* slot = core.Resolve(handle);
    slot->game = game;
    slot->cls = cls;
    slot->memory = memory;
    core.gameToSlot[game] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & 0xffffffffu) - 1;
    game->m_hObject = handle;
    game->OnEngineMessage(MSG_INITIALUPDATE, nullptr, kind);
    return game;
}
}  // namespace

ObjectEntryPoints* ServerEngine::CreateObject(HCLASS cls, ObjectCreateRecord* record) {
    auto* def = reinterpret_cast<ClassDefinition*>(cls);
    if (!record || !m_impl->Known(def)) return nullptr;
    return CreateGameObject(m_core.impl(), *m_impl, def, record, PRECREATE_NORMAL, nullptr);
}

HOBJECT ServerEngine::CreateWorldObject(const WorldObjectDesc& desc) {
    auto* def = reinterpret_cast<ClassDefinition*>(GetClass(desc.className.c_str()));
    if (!def) {
        m_core.impl().Print("Unknown class \"" + desc.className + "\" in the world; object skipped");
        return nullptr;
    }
    ObjectCreateRecord record;
    PropertyContext context{&desc, def};
    ObjectEntryPoints* game = CreateGameObject(m_core.impl(), *m_impl, def, &record, PRECREATE_WORLDFILE, &context);
    return game ? ObjectToHandle(game) : nullptr;
}

ObjectEntryPoints* ServerEngine::HandleToObject(HOBJECT object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? slot->game : nullptr;
}

HOBJECT ServerEngine::ObjectToHandle(ObjectEntryPoints* object) {
    Core::Impl& core = m_core.impl();
    auto it = core.gameToSlot.find(object);
    return it == core.gameToSlot.end() ? nullptr : core.HandleOf(it->second);
}

uint32_t ServerEngine::FindNamedObjects(const char* name, HOBJECT* out, uint32_t capacity) {
    if (!out) return 0;
    const std::string wanted = name ? name : "";
    uint32_t count = 0;
    Core::Impl& core = m_core.impl();
    core.ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        if (count < capacity && slot.name == wanted) out[count++] = core.HandleOf(index);
    });
    return count;
}

LTRESULT ServerEngine::SetNextUpdate(HOBJECT object, float delta) {
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(object);
    if (!slot) return LT_ERROR;
    slot->updateScheduled = delta != 0.0f;
    slot->updateDue = core.time + delta;
    return LT_OK;
}

float ServerEngine::GetNextUpdate(HOBJECT object) {
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(object);
    if (!slot || !slot->updateScheduled) return 0.0f;
    return static_cast<float>(slot->updateDue - core.time);
}

// ---------------------------------------------------------------------------
// Messages

EngineMessage* ServerEngine::StartMessage(HCLIENT client, uint8_t id) {
    Message* message = m_core.impl().TakeMessage();
    message->m_started = true;
    message->m_client = client;
    message->m_id = id;
    return message;
}

LTRESULT ServerEngine::EndMessage(EngineMessage* message) { return EndMessageFlags(message, 0); }

LTRESULT ServerEngine::EndMessageFlags(EngineMessage* message, uint32_t flags) {
    auto* started = dynamic_cast<Message*>(message);
    if (!started || !started->m_started) return LT_INVALIDPARAMS;
    Core::Impl& core = m_core.impl();
    if (core.recording) {
        if (started->m_specialEffect) {
            m_impl->specialEffects.push_back({started->m_effectObject, started->Bytes()});
        } else {
            core.sent.push_back({started->m_client, started->m_id, flags, started->Bytes(), {}});
            m_impl->Address(core.sent.back());
        }
    }
    core.Recycle(started);
    return LT_OK;
}

LTRESULT ServerEngine::SendToClient(EngineMessage* message, uint8_t id, HCLIENT client, uint32_t flags) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return LT_INVALIDPARAMS;
    Core::Impl& core = m_core.impl();
    if (!core.recording) return LT_OK;
    core.sent.push_back({client, id, flags, built->Bytes(), {}});
    m_impl->Address(core.sent.back());
    return LT_OK;
}

// The target reads its own copy, so a handler that forwards or rereads the
// message cannot disturb the sender's.
LTRESULT ServerEngine::SendToObject(EngineMessage* message, uint8_t id, HOBJECT sender, HOBJECT target,
                                    uint32_t /*flags*/) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return LT_INVALIDPARAMS;
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(target);
    if (!slot || !slot->game) return LT_ERROR;
    if (m_impl->messageDepth >= kMaxObjectMessageDepth) {
        char text[160];
        std::snprintf(text, sizeof(text), "SendToObject: message %u refused, nested deeper than %d", id,
                      kMaxObjectMessageDepth);
        core.Print(text);
        return LT_ERROR;
    }
    ObjectEntryPoints* game = slot->game;
    Message* reader = core.TakeMessage();
    reader->MutableBytes().assign(built->Bytes().begin(), built->Bytes().end());
    ++m_impl->messageDepth;
    game->OnObjectMessage(core.Resolve(sender) ? sender : nullptr, id, reader);
    --m_impl->messageDepth;
    core.Recycle(reader);
    return LT_OK;
}

// ---------------------------------------------------------------------------
// Properties

LTRESULT ServerEngine::GetPropGeneric(const char* name, GenericProp* out) {
    PropertyValue value;
    if (!out) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    *out = value.prop;
    return LT_OK;
}

LTRESULT ServerEngine::GetPropString(const char* name, char* out, uint32_t capacity) {
    PropertyValue value;
    if (!out || capacity == 0) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    CopyText(out, capacity, value.text);
    return LT_OK;
}

LTRESULT ServerEngine::GetPropVector(const char* name, Vector3* out) {
    PropertyValue value;
    if (!out) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    *out = value.prop.vec;
    return LT_OK;
}

LTRESULT ServerEngine::GetPropColour(const char* name, Vector3* out) { return GetPropVector(name, out); }

LTRESULT ServerEngine::GetPropRotation(const char* name, Rotation* out) {
    PropertyValue value;
    if (!out) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    *out = value.prop.rot;
    return LT_OK;
}

LTRESULT ServerEngine::GetPropReal(const char* name, float* out) {
    PropertyValue value;
    if (!out) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    *out = value.prop.number;
    return LT_OK;
}

LTRESULT ServerEngine::GetPropBool(const char* name, bool* out) {
    PropertyValue value;
    if (!out) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    *out = value.prop.boolValue;
    return LT_OK;
}

LTRESULT ServerEngine::GetPropLong(const char* name, int32_t* out) {
    PropertyValue value;
    if (!out) return LT_INVALIDPARAMS;
    if (!m_impl->Lookup(name, &value)) return LT_NOTFOUND;
    *out = value.prop.longValue;
    return LT_OK;
}

// ---------------------------------------------------------------------------
// Frames

void ServerEngine::SetShell(ServerShellBase* shell) { m_impl->shell = shell; }

void ServerEngine::RunFrame(float frameTime) {
    Core::Impl& core = m_core.impl();
    core.time += frameTime;
    core.frameTime = frameTime;

    std::vector<HOBJECT> due;
    core.ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        if (slot.game && !slot.removing && slot.active && slot.updateScheduled && slot.updateDue <= core.time)
            due.push_back(core.HandleOf(index));
    });
    for (HOBJECT handle : due) {
        // An earlier update may have removed or rescheduled this one.
        ObjectSlot* slot = core.Resolve(handle);
        if (!slot || slot->removing || !slot->active || !slot->updateScheduled || slot->updateDue > core.time)
            continue;
        slot->updateScheduled = false;
        slot->game->OnEngineMessage(MSG_UPDATE, nullptr, 0.0f);
    }
    if (m_impl->shell) m_impl->shell->Update(frameTime);
    ProcessKicks();
    core.Flush();
}

void ServerEngine::RemoveAllObjects() { m_core.impl().DestroyAll(); }

// ---------------------------------------------------------------------------
// Worlds

std::vector<uint8_t> BuildStartRecord(const StartRecordFields& fields) {
    std::vector<uint8_t> record(StartRecordFields::kSize, 0);
    const size_t length = std::min<size_t>(fields.worldPath.size(), 63);
    std::memcpy(record.data(), fields.worldPath.data(), length);
    auto put32 = [&record](size_t offset, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put32(164, fields.gameType);
    put32(168, static_cast<uint32_t>(fields.teamId));
    put32(172, static_cast<uint32_t>(fields.specialty));
    record[176] = fields.freeItems[0];
    record[177] = fields.freeItems[1];
    return record;
}

void ServerEngine::SetStartRecord(const std::vector<uint8_t>& bytes) {
    m_impl->startRecord = bytes;
    m_impl->startRecord.resize(StartRecordFields::kSize, 0);
    m_impl->hasStartRecord = true;
}

int ServerEngine::LoadWorld(const std::vector<uint8_t>& startRecord, const std::vector<WorldObjectDesc>& objects) {
    for (size_t i = 0; i < m_impl->clients.size(); ++i)
        if (m_impl->clients[i].alive && m_impl->clients[i].inWorld) LeaveWorld(Impl::ClientHandle(i));
    RemoveAllObjects();
    m_impl->globalLight = nullptr;
    m_impl->skyObjects.clear();
    SetStartRecord(startRecord);
    if (m_impl->shell) m_impl->shell->OnWorldLoading(nullptr);
    int created = 0;
    for (const WorldObjectDesc& desc : objects)
        if (CreateWorldObject(desc)) ++created;
    if (m_impl->shell) m_impl->shell->OnWorldStarted();
    m_core.impl().Flush();
    return created;
}

LTRESULT ServerEngine::GetWorldName(char* out, uint32_t capacity) {
    if (!out || capacity == 0) return LT_INVALIDPARAMS;
    if (!m_impl->hasStartRecord) return LT_NOTFOUND;
    std::memcpy(out, m_impl->startRecord.data(), std::min<size_t>(capacity, m_impl->startRecord.size()));
    return LT_OK;
}

LTRESULT ServerEngine::RunWorldList(const char* worldName, uint32_t mode) {
    if (!worldName) return LT_INVALIDPARAMS;
    m_impl->worldLists.push_back({worldName, mode});
    return m_impl->runWorldListResult;
}

const std::vector<WorldListRequest>& ServerEngine::WorldListRequests() const { return m_impl->worldLists; }
void ServerEngine::SetRunWorldListResult(LTRESULT result) { m_impl->runWorldListResult = result; }

LTRESULT ServerEngine::StopWorld(const char* message) {
    m_impl->stopMessages.push_back(message ? message : "");
    return LT_OK;
}

const std::vector<std::string>& ServerEngine::StopWorldMessages() const { return m_impl->stopMessages; }

HOBJECT ServerEngine::GetGlobalLight() {
    return m_core.impl().Resolve(m_impl->globalLight) ? m_impl->globalLight : nullptr;
}

LTRESULT ServerEngine::SetGlobalLight(HOBJECT light) {
    if (light && !m_core.impl().Resolve(light)) return LT_ERROR;
    m_impl->globalLight = light;
    ++m_impl->globalLightSets;
    return LT_OK;
}

int ServerEngine::GlobalLightSetCount() const { return m_impl->globalLightSets; }

LTRESULT ServerEngine::SetSkyDef(const SkyDef& def) {
    m_impl->skyDefs.push_back(def);
    return LT_OK;
}

const std::vector<SkyDef>& ServerEngine::SkyDefs() const { return m_impl->skyDefs; }

LTRESULT ServerEngine::SetSkyObject(HOBJECT object, int32_t index) {
    if (index < 0) return LT_INVALIDPARAMS;
    if (!m_core.impl().Resolve(object)) return LT_ERROR;
    m_impl->skyObjects[index] = object;
    return LT_OK;
}

HOBJECT ServerEngine::SkyObject(int32_t index) const {
    auto it = m_impl->skyObjects.find(index);
    if (it == m_impl->skyObjects.end()) return nullptr;
    return const_cast<Core&>(m_core).impl().Resolve(it->second) ? it->second : nullptr;
}

LTRESULT ServerEngine::PlaySound(const SoundRequest& request) {
    m_impl->sounds.emplace_back(request.m_Bytes, request.m_Bytes + SoundRequest::kSize);
    return LT_OK;
}

const std::vector<std::vector<uint8_t>>& ServerEngine::SoundRequests() const { return m_impl->sounds; }

LTRESULT ServerEngine::CacheFile(uint32_t kind, const char* fileName) {
    if (!fileName) return LT_INVALIDPARAMS;
    m_impl->cached.push_back({kind, fileName});
    return LT_OK;
}

const std::vector<CachedFile>& ServerEngine::CachedFiles() const { return m_impl->cached; }

// ---------------------------------------------------------------------------
// Clients

HCLIENT ServerEngine::AddClient(uint32_t id, const std::string& name) {
    if (id == INVALID_CLIENT_ID) return nullptr;
    for (const ClientSlot& slot : m_impl->clients)
        if (slot.alive && slot.id == id) return nullptr;
    ClientSlot slot;
    slot.alive = true;
    slot.id = id;
    slot.name = name;
    m_impl->clients.push_back(std::move(slot));
    const HCLIENT handle = Impl::ClientHandle(m_impl->clients.size() - 1);
    if (m_impl->shell) m_impl->shell->OnClientAdded(handle);
    return handle;
}

HOBJECT ServerEngine::EnterWorld(HCLIENT client) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot || slot->inWorld || slot->removing) return nullptr;
    slot->inWorld = true;
    return m_impl->shell ? m_impl->shell->OnClientEnteredWorld(client) : nullptr;
}

void ServerEngine::LeaveWorld(HCLIENT client) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot || !slot->inWorld) return;
    slot->inWorld = false;
    if (m_impl->shell) m_impl->shell->OnClientLeftWorld(client);
}

void ServerEngine::RemoveClient(HCLIENT client) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot || slot->removing) return;
    slot->removing = true;
    LeaveWorld(client);
    if (m_impl->shell) m_impl->shell->OnClientRemoved(client);
    slot = m_impl->Client(client);  // deque slots stay where they are
    slot->alive = false;
    slot->userData = nullptr;
}

void ServerEngine::SetClientPing(HCLIENT client, float seconds) {
    if (ClientSlot* slot = m_impl->Client(client)) slot->ping = seconds;
}

bool ServerEngine::IsClientLive(HCLIENT client) const { return m_impl->Client(client) != nullptr; }

size_t ServerEngine::ClientCount() const {
    size_t count = 0;
    for (const ClientSlot& slot : m_impl->clients)
        if (slot.alive) ++count;
    return count;
}

const std::vector<KickRecord>& ServerEngine::Kicks() const { return m_impl->kicks; }

HCLIENT ServerEngine::GetNextClient(HCLIENT previous) {
    const size_t start = previous ? reinterpret_cast<uintptr_t>(previous) : 0;
    for (size_t i = start; i < m_impl->clients.size(); ++i)
        if (m_impl->clients[i].alive) return Impl::ClientHandle(i);
    return nullptr;
}

LTRESULT ServerEngine::GetClientName(HCLIENT client, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return LT_INVALIDPARAMS;
    const ClientSlot* slot = m_impl->Client(client);
    if (!slot) {
        out[0] = '\0';
        return LT_ERROR;
    }
    CopyText(out, capacity, slot->name);
    return LT_OK;
}

uint32_t ServerEngine::GetClientId(HCLIENT client) {
    const ClientSlot* slot = m_impl->Client(client);
    return slot ? slot->id : INVALID_CLIENT_ID;
}

LTRESULT ServerEngine::GetClientPing(HCLIENT client, float* seconds) {
    if (!seconds) return LT_INVALIDPARAMS;
    const ClientSlot* slot = m_impl->Client(client);
    if (!slot) return LT_ERROR;
    *seconds = slot->ping;
    return LT_OK;
}

uint32_t ServerEngine::GetClientFlags(HCLIENT client) {
    const ClientSlot* slot = m_impl->Client(client);
    return slot ? slot->flags : 0;
}

LTRESULT ServerEngine::SetClientFlags(HCLIENT client, uint32_t flags) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return LT_ERROR;
    slot->flags = flags;
    return LT_OK;
}

void* ServerEngine::GetClientUserData(HCLIENT client) {
    const ClientSlot* slot = m_impl->Client(client);
    return slot ? slot->userData : nullptr;
}

LTRESULT ServerEngine::SetClientUserData(HCLIENT client, void* data) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return LT_ERROR;
    slot->userData = data;
    return LT_OK;
}

LTRESULT ServerEngine::KickClient(HCLIENT client, uint32_t reason) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return LT_ERROR;
    m_impl->kicks.push_back({client, slot->id, reason});
    slot->kickPending = true;
    return LT_OK;
}

// Removes the kicked clients; a removal callback may kick more.
void ServerEngine::ProcessKicks() {
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < m_impl->clients.size(); ++i) {
            if (!m_impl->clients[i].alive || !m_impl->clients[i].kickPending) continue;
            RemoveClient(Impl::ClientHandle(i));
            again = true;
        }
    }
}

LTRESULT ServerEngine::SendToServerApp(const char* text) {
    if (!text) return LT_INVALIDPARAMS;
    m_impl->serverAppTexts.push_back(text);
    return LT_OK;
}

const std::vector<std::string>& ServerEngine::ServerAppTexts() const { return m_impl->serverAppTexts; }

uint32_t ServerEngine::HostMessage(const char* text) {
    return m_impl->shell ? m_impl->shell->OnHostMessage(text) : 0;
}

// ---------------------------------------------------------------------------
// Object state

LTRESULT ServerEngine::MoveObject(HOBJECT object, const Vector3& pos) { return SetObjectPos(object, pos); }

LTRESULT ServerEngine::CreateAttachment(HOBJECT parent, HOBJECT child, const char* socket, const Vector3& offset,
                                        const Rotation& rotation, HATTACHMENT* out) {
    if (out) *out = nullptr;
    Core::Impl& core = m_core.impl();
    if (!core.Resolve(parent) || !core.Resolve(child) || parent == child) return LT_ERROR;
    bool toNode = false;
    if (socket && *socket) {
        HMODELSOCKET found = INVALID_MODEL_SOCKET;
        HMODELNODE node = INVALID_MODEL_NODE;
        if (Model()->FindSocket(parent, socket, &found) != LT_OK) {
            if (Model()->FindNode(parent, socket, &node) != LT_OK) return LT_NOTFOUND;
            toNode = true;
        }
    }
    AttachmentRecord record{parent, child, socket ? socket : "", toNode, offset, rotation};
    core.attachments.push_back(std::move(record));
    if (out) *out = reinterpret_cast<HATTACHMENT>(static_cast<uintptr_t>(core.attachments.size()));
    return LT_OK;
}

LTRESULT ServerEngine::RemoveAttachment(HATTACHMENT attachment) {
    auto& attachments = m_core.impl().attachments;
    const uintptr_t number = reinterpret_cast<uintptr_t>(attachment);
    if (number == 0 || number > attachments.size()) return LT_ERROR;
    AttachmentRecord& record = attachments[number - 1];
    if (record.removed) return LT_ERROR;
    record.removed = true;
    return LT_OK;
}

LTRESULT ServerEngine::FindAttachment(HOBJECT parent, HOBJECT child, HATTACHMENT* out) {
    if (out) *out = nullptr;
    Core::Impl& core = m_core.impl();
    if (!core.Resolve(parent) || !core.Resolve(child)) return LT_ERROR;
    for (size_t i = 0; i < core.attachments.size(); ++i) {
        const AttachmentRecord& record = core.attachments[i];
        if (record.removed || record.parent != parent || record.child != child) continue;
        if (out) *out = reinterpret_cast<HATTACHMENT>(static_cast<uintptr_t>(i + 1));
        return LT_OK;
    }
    return LT_NOTFOUND;
}

LTRESULT ServerEngine::SetObjectVelocity(HOBJECT object, const Vector3& velocity) {
    return Physics()->SetVelocity(object, velocity);
}

LTRESULT ServerEngine::SetObjectRenderFlags(HOBJECT object, uint32_t flags) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return LT_ERROR;
    slot->renderFlags = flags;
    return LT_OK;
}

LTRESULT ServerEngine::SetBlockingPriority(HOBJECT object, uint8_t priority) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return LT_ERROR;
    slot->blockingPriority = priority;
    return LT_OK;
}

// Null for a stale object, like a failed StartMessage.
EngineMessage* ServerEngine::StartSpecialEffectMessage(HOBJECT object) {
    if (!m_core.impl().Resolve(object)) return nullptr;
    Message* message = m_core.impl().TakeMessage();
    message->m_started = true;
    message->m_specialEffect = true;
    message->m_effectObject = object;
    return message;
}

const std::vector<SpecialEffectRecord>& ServerEngine::SpecialEffects() const { return m_impl->specialEffects; }
const std::vector<EffectAtRecord>& ServerEngine::EffectsAt() const { return m_impl->effectsAt; }

void ServerEngine::ClearSpecialEffects() {
    m_impl->specialEffects.clear();
    m_impl->effectsAt.clear();
}

LTRESULT ServerEngine::SendSpecialEffectAt(EngineMessage* message, const Vector3& pos, uint32_t flags) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return LT_INVALIDPARAMS;
    if (m_core.impl().recording) m_impl->effectsAt.push_back({pos, flags, built->Bytes()});
    return LT_OK;
}

uint32_t ServerEngine::IntersectModelNodes(HOBJECT object, const Vector3& from, const Vector3& to, uint32_t flags,
                                           ModelNodeHit* out, uint32_t capacity) {
    Core::Impl& core = m_core.impl();
    core.lastNodeFlags = flags;
    ++core.nodeTests;
    return core.NodeHits(object, from, to, out, capacity);
}

LTRESULT ServerEngine::SetObjectRotationTo(HOBJECT object, const Rotation& rotation) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return LT_ERROR;
    slot->rot = rotation;
    ++slot->rotationToCount;
    return LT_OK;
}

LTRESULT ServerEngine::SetClientViewPos(HCLIENT client, const Vector3& pos) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return LT_ERROR;
    slot->viewPos = pos;
    ++slot->viewPosCount;
    return LT_OK;
}

bool ServerEngine::ClientViewPos(HCLIENT client, Vector3* pos, int* count) const {
    const ClientSlot* slot = m_impl->Client(client);
    if (!slot) return false;
    if (pos) *pos = slot->viewPos;
    if (count) *count = slot->viewPosCount;
    return true;
}

int32_t ServerEngine::GetNextName(int32_t low, int32_t high) {
    if (high <= low) return low;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    return static_cast<int32_t>(low + static_cast<int64_t>(m_core.NextRandom() % span));
}

LTRESULT ServerEngine::SetObjectFriction(HOBJECT object, float friction) {
    return Physics()->SetFriction(object, friction);
}

const std::vector<AttachmentRecord>& ServerEngine::Attachments() const {
    return const_cast<Core&>(m_core).impl().attachments;
}

LTRESULT ServerEngine::SetLightRadiusColour(HOBJECT object, float radius, const Vector3& colour) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return LT_ERROR;
    slot->lightRadius = radius;
    slot->lightColour = colour;
    return LT_OK;
}

LTRESULT ServerEngine::SetDeactivationMode(HOBJECT object, uint32_t mode) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return LT_ERROR;
    slot->deactivationMode = mode;
    return LT_OK;
}

namespace {
// The next object after `previous` in slot order that is active or inactive as asked;
// objects being removed are left out.
HOBJECT NextListed(Core::Impl& core, HOBJECT previous, bool active) {
    size_t start = 0;
    if (previous) {
        if (!core.Resolve(previous)) return nullptr;
        start = static_cast<size_t>(reinterpret_cast<uintptr_t>(previous) & 0xffffffffu);
    }
    for (size_t i = start; i < core.slots.size(); ++i) {
        const ObjectSlot& slot = core.slots[i];
        if (slot.alive && !slot.removing && slot.active == active) return core.HandleOf(static_cast<uint32_t>(i));
    }
    return nullptr;
}
}  // namespace

HOBJECT ServerEngine::GetNextObject(HOBJECT previous) { return NextListed(m_core.impl(), previous, true); }
HOBJECT ServerEngine::GetNextInactiveObject(HOBJECT previous) { return NextListed(m_core.impl(), previous, false); }

HCLASS ServerEngine::GetObjectClass(HOBJECT object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? reinterpret_cast<HCLASS>(const_cast<ClassDefinition*>(slot->cls)) : nullptr;
}

bool ServerEngine::IsKindOf(HCLASS cls, HCLASS base) {
    const auto* def = reinterpret_cast<const ClassDefinition*>(cls);
    if (!base || !m_impl->Known(def)) return false;
    for (int depth = 0; def && depth < kMaxClassDepth; ++depth, def = def->m_ParentClass)
        if (def == reinterpret_cast<const ClassDefinition*>(base)) return true;
    return false;
}

LTRESULT ServerEngine::GetClassName(HCLASS cls, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return LT_INVALIDPARAMS;
    const auto* def = reinterpret_cast<const ClassDefinition*>(cls);
    if (!m_impl->Known(def)) {
        out[0] = '\0';
        return LT_ERROR;
    }
    CopyText(out, capacity, def->m_ClassName);
    return LT_OK;
}

// ---------------------------------------------------------------------------
// World descriptions

std::vector<WorldObjectDesc> ServerEngine::LoadWorldDescription(const std::string& path) {
    std::vector<WorldObjectDesc> objects;
    if (!LoadWorldDescription(path, &objects)) objects.clear();
    return objects;
}

namespace {
std::string Trim(const std::string& text) {
    const char* space = " \t\r\v\f";
    const size_t start = text.find_first_not_of(space);
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}
}  // namespace

// Lines: "object <ClassName>", then "<PropName> <value>" lines, then "end";
// a value is the rest of the line or one double-quoted text; '#' starts a
// comment line. Any bad line rejects the whole file.
bool ServerEngine::LoadWorldDescription(const std::string& path, std::vector<WorldObjectDesc>* out) {
    Core::Impl& core = m_core.impl();
    out->clear();
    std::string real;
    std::vector<uint8_t> data;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) real = path;
    if ((!absolute && !core.ResolveDataPath(path.c_str(), &real)) || !ReadDataFile(real, &data)) {
        core.Print("World description \"" + path + "\" cannot be read");
        return false;
    }

    bool ok = true;
    bool inObject = false;
    int objectLine = 0;
    WorldObjectDesc current;
    auto fail = [&](int line, const std::string& what) {
        core.Print(path + ":" + std::to_string(line) + ": " + what);
        ok = false;
    };

    const std::string text(data.begin(), data.end());
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;

        const size_t split = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, split);
        const std::string rest = split == std::string::npos ? std::string() : Trim(line.substr(split));
        if (keyword == "object") {
            if (inObject) {
                fail(lineNumber, "\"object\" before the \"end\" of the object from line " + std::to_string(objectLine));
                continue;
            }
            if (rest.empty() || rest.find_first_of(" \t\"") != std::string::npos) {
                fail(lineNumber, "expected \"object <ClassName>\"");
                continue;
            }
            inObject = true;
            objectLine = lineNumber;
            current = WorldObjectDesc();
            current.className = rest;
        } else if (keyword == "end") {
            if (!inObject || !rest.empty()) {
                fail(lineNumber, inObject ? "unexpected text after \"end\"" : "\"end\" without \"object\"");
                continue;
            }
            inObject = false;
            out->push_back(std::move(current));
        } else if (!inObject) {
            fail(lineNumber, "property \"" + keyword + "\" outside an object");
        } else if (rest.empty()) {
            fail(lineNumber, "property \"" + keyword + "\" has no value");
        } else if (rest[0] == '"') {
            const size_t close = rest.find('"', 1);
            if (close == std::string::npos) {
                fail(lineNumber, "unterminated quote");
            } else if (close + 1 != rest.size()) {
                fail(lineNumber, "unexpected text after the quoted value");
            } else {
                current.properties.emplace_back(keyword, rest.substr(1, close - 1));
            }
        } else {
            current.properties.emplace_back(keyword, rest);
        }
    }
    if (inObject) fail(objectLine, "object \"" + current.className + "\" has no \"end\"");
    if (!ok) out->clear();
    return ok;
}

}  // namespace standin
