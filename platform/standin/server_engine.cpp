// The server stand-in: classes, game objects, client and object messages,
// the properties of the object being created, and the frame loop.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/os/os_files.h"
#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// The properties served while one world object reads them.
struct PropertyContext {
    // Its key and value pairs come first in Lookup; a class default is used only for a name they
    // lack.
    const WorldObjectDesc* desc = nullptr;
    // The class whose defaults, and those of its parents, stand in for what the description leaves
    // out.
    const ClassDefinition* cls = nullptr;
};

// The limit ends the walks in Property and IsKindOf even if a chain of m_ParentClass loops back on
// itself; classes beyond the 64th are not looked at.
constexpr int kMaxClassDepth = 64;  // parent chains longer than this are treated as broken
constexpr uint32_t kInactiveMode = 1;  // the deactivation mode that makes an object inactive

// Cuts the text to capacity - 1 bytes and ends it with a zero: "Brush" into 4 bytes gives "Bru".
// The capacity must be at least 1, as 0 - 1 would wrap round to a huge size; callers given a
// buffer check this first.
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
        // Nothing was converted, at the end of the text or at something that is no number, so the
        // rest stays 0: "1 2 x" gives (1, 2, 0).
        if (end == pos) break;
        value = parsed;
        pos = end;
    }
    return Vector3(v[0], v[1], v[2]);
}

// "1"/"true" and "0"/"false"; anything else by its number.
bool ParseBool(const std::string& text, bool* isWord) {
    *isWord = true;
    // The digits count as words too, so FromText gives "1" and "true" the same forms.
    if (text == "1" || EqualsNoCase(text, "true")) return true;
    if (text == "0" || EqualsNoCase(text, "false")) return false;
    *isWord = false;
    // Text that starts with no number converts to 0 and so counts as false, while "2.5" is true.
    return std::strtof(text.c_str(), nullptr) != 0.0f;
}

// Casting a double outside the range of int32_t is undefined, so the ends are clamped first: 3e9
// becomes INT32_MAX. NaN, the only value not equal to itself, becomes 0, and fractions are cut
// towards zero.
int32_t ClampLong(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Every form of a property given as text: the description's value.
struct StoredProperty {
    // The uncut value, which GetPropString serves; prop.text holds only as much as its fixed
    // buffer takes.
    std::string text;
    PropertyValue prop;
};

// Fills every form at once, because the type wanted is known only to the getter that asked. "0 90
// 0" gives the vector (0, 90, 0), a rotation of 90 degrees in the second angle, the number 0 and
// false.
void FromText(const std::string& text, StoredProperty* out) {
    out->text = text;
    PropertyValue& p = out->prop;
    CopyText(p.text, sizeof(p.text), text);
    p.vec = ParseVector(text);
    // Descriptions give angles in degrees, EulerToRotation takes radians.
    p.rot = EulerToRotation(p.vec.x * kDegToRad, p.vec.y * kDegToRad, p.vec.z * kDegToRad);
    bool isWord = false;
    p.boolValue = ParseBool(text, &isWord);
    // strtof would read "true" as 0, so words get their numbers from the bool.
    if (isWord) {
        p.number = p.boolValue ? 1.0f : 0.0f;
        p.longValue = p.boolValue ? 1 : 0;
    } else {
        p.number = std::strtof(text.c_str(), nullptr);
        // Parsed again as a double, since a float cannot hold every int32_t: 16777217 would come
        // out as 16777216.
        p.longValue = ClampLong(std::strtod(text.c_str(), nullptr));
    }
}

// Every form of a property from its class default.
void FromDefault(const PropertyDefinition& def, StoredProperty* out) {
    PropertyValue& p = out->prop;
    // Only the low 16 bits choose the type; whatever stands above them is ignored here.
    const uint16_t type = static_cast<uint16_t>(def.m_PropType & 0xffff);
    p.vec = Vector3(def.m_DefaultVector[0], def.m_DefaultVector[1], def.m_DefaultVector[2]);
    p.rot = Rotation();
    p.number = def.m_DefaultNumber;
    // The fraction is dropped, so a default of 2.9 reads as 2 through GetPropLong.
    p.longValue = ClampLong(def.m_DefaultNumber);
    p.boolValue = def.m_DefaultNumber != 0.0f;
    char text[PropertyValue::kTextSize * 2];
    // The type decides only the text form; the vector, number and bool above are filled for every
    // type. A vector default of 1, 0.5, 0 reads as "1 0.5 0", the same layout ParseVector takes,
    // and a null default string becomes empty text.
    switch (type) {
    case PROP_TEXT: out->text = def.m_DefaultString ? def.m_DefaultString : ""; break;
    case PROP_VECTOR:
    case PROP_COLOUR:
        std::snprintf(text, sizeof(text), "%g %g %g", p.vec.x, p.vec.y, p.vec.z);
        out->text = text;
        break;
    case PROP_NUMBER:
        std::snprintf(text, sizeof(text), "%g", p.number);
        out->text = text;
        break;
    case PROP_BOOL: out->text = p.boolValue ? "1" : "0"; break;
    case PROP_INTEGER:
        std::snprintf(text, sizeof(text), "%d", p.longValue);
        out->text = text;
        break;
    case PROP_ROTATION: out->text = "0 0 0"; break;
    default: out->text = def.m_DefaultString ? def.m_DefaultString : ""; break;
    }
    CopyText(p.text, sizeof(p.text), out->text);
}
}  // namespace

// One connection of a client. RemoveClient marks the slot dead but leaves it in the list, so later
// handles keep their numbers and DropReasonOf can still answer for a client that is gone.
struct ClientSlot {
    bool alive = false;
    bool removing = false;  // its removal callbacks are running
    bool inWorld = false;
    // Set by KickClient and BanClient and acted on by ProcessKicks near the end of the frame, so
    // the client stays live for the code that asked.
    bool kickPending = false;
    bool banned = false;      // dropped by a ban rather than a kick
    uint32_t dropValue = 0;   // the kick's reason, or the ban's minutes
    uint32_t id = 0;
    std::string name;
    std::string address;
    float ping = 0.0f;
    uint32_t flags = 0;
    // Belongs to whoever set it: RemoveClient forgets the pointer and frees nothing.
    void* userData = nullptr;
    ObjectHandle player = nullptr;  // what entering the world gave
    Vector3 viewPos;
    int viewPosCount = 0;
};

// The server's own state beside the core's. Its lists fall into two sorts: records of what the
// game asked for, which only grow until DropRecords or Rewind, and live state such as clients,
// bans and the pending level.
struct ServerEngine::Impl {
    // Holds the registered records by address. They are not copied, so the module owning them must
    // stay loaded while they are in use.
    std::unordered_set<const ClassDefinition*> classes;
    // The keys are views of each record's m_ClassName, another reason the records must outlive
    // this map.
    std::unordered_map<std::string_view, ClassDefinition*, TextHash> classByName;  // the first registered of a name
    std::map<std::string, uint32_t> portals;
    ServerShellBase* shell = nullptr;
    // How many SendToObject handlers are running inside one another; it is back at 0 when none is,
    // which Rewind requires.
    int messageDepth = 0;
    const PropertyContext* properties = nullptr;  // set only during NOTIFY_PRECREATE of a world object

    // Slots are never reused, so a handle (slot index + 1) of a removed client stays stale.
    std::deque<ClientSlot> clients;
    // Requests to kick, one entry per KickClient call, even if the same client is kicked twice
    // before it is removed.
    std::vector<KickRecord> kicks;
    std::vector<std::string> serverAppTexts;
    std::vector<BanRecord> bans;
    std::string lastBanned;  // address of the client banned last; "" before any ban
    uint16_t hostPort = 0;

    // Exactly StartRecordFields::kSize bytes once set; its first 64 bytes are the world's path.
    std::vector<uint8_t> startRecord;
    bool hasStartRecord = false;
    std::vector<WorldListRequest> worldLists;
    // Anything but RESULT_OK here makes RunWorldList record the request and return this value
    // without acting.
    EngineResult runWorldListResult = RESULT_OK;
    // The objects of the loaded world's description, and a level change due at the frame's end.
    std::vector<WorldObjectDesc> worldObjects;
    // Raised by RunWorldList and acted on at the end of RunFrame, so the world is not torn down
    // beneath the object that asked for the change.
    bool levelChangePending = false;
    std::vector<uint8_t> pendingRecord;
    std::vector<WorldObjectDesc> pendingObjects;
    std::string pendingFile, levelFile;
    uint32_t levelChanges = 0;
    std::vector<std::string> stopMessages;

    // May go stale when the object is removed, so GetGlobalLight resolves it at every read.
    ObjectHandle globalLight = nullptr;
    int globalLightSets = 0;
    std::vector<SkyBoxes> skyDefs;
    std::map<int32_t, ObjectHandle> skyObjects;
    std::vector<std::vector<uint8_t>> sounds;
    std::vector<CachedFile> cached;
    std::vector<SpecialEffectRecord> specialEffects;
    std::vector<EffectAtRecord> effectsAt;
    std::vector<ObjectHandle> due;  // RunFrame's list, kept so that frames do not allocate
    std::vector<std::pair<ObjectHandle, const char*>> modelKeys;  // RunFrame's animation keys, kept likewise
    std::vector<Core::Impl::Touch> touches;  // RunFrame's crushes and touches, kept likewise

    // What Checkpoint notes of the server's own state.
    struct Saved {
        // Clients, sky objects and bans can change in place and are copied whole. The record lists
        // only grow, so for them a length is enough to cut back to.
        std::deque<ClientSlot> clients;
        size_t kicks = 0, serverAppTexts = 0, worldLists = 0, stopMessages = 0, skyDefs = 0;
        size_t sounds = 0, cached = 0, specialEffects = 0, effectsAt = 0;
        ObjectHandle globalLight = nullptr;
        int globalLightSets = 0;
        std::map<int32_t, ObjectHandle> skyObjects;
        std::vector<BanRecord> bans;
        std::string lastBanned;
    } saved;

    // Turns a handle into its slot, or null for a null, out-of-range or removed client. Handles
    // are the index plus one so that null stays free: handle 3 is clients[2].
    ClientSlot* Client(ClientHandle client) {
        const uintptr_t bits = reinterpret_cast<uintptr_t>(client);
        if (bits == 0 || bits > clients.size()) return nullptr;
        ClientSlot& slot = clients[bits - 1];
        return slot.alive ? &slot : nullptr;
    }
    static ClientHandle HandleOfClient(size_t index) { return reinterpret_cast<ClientHandle>(static_cast<uintptr_t>(index + 1)); }

    // Who a send reaches, fixed at the moment of sending.
    void Address(SentMessage& message) const {
        // No named client means everyone, a named one means that client alone, and
        // kSendExceptNamed turns the choice round. With clients 1, 2 and 3 live and 2 named, the
        // recipients are 2, or 1 and 3 with the flag.
        const bool named = message.client != nullptr;
        const bool except = named && (message.flags & kSendExceptNamed);
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!clients[i].alive) continue;
            const ClientHandle handle = HandleOfClient(i);
            if (!named || (except ? handle != message.client : handle == message.client))
                message.recipients.push_back(handle);
        }
    }

    // A class's properties by name, its own before its parents', indexed on
    // first use: every object made reads its defaults through it.
    using PropertyNames = std::unordered_map<std::string_view, const PropertyDefinition*, TextHash>;
    // Filled from const lookups, hence mutable. The names are views into the class records, and a
    // class already indexed is not read again if its properties change.
    mutable std::unordered_map<const ClassDefinition*, PropertyNames> propertyIndex;
    const PropertyDefinition* Property(const ClassDefinition* cls, const char* name) const {
        auto [it, added] = propertyIndex.try_emplace(cls);
        if (added) {
            // Goes from the class up to its parents; emplace keeps the entry already there, so a
            // property redefined by a class hides its parent's. The index entry was made under the
            // original `cls`, before the loop moves the pointer on.
            for (int depth = 0; cls && depth < kMaxClassDepth; ++depth, cls = cls->m_ParentClass)
                for (int32_t i = 0; cls->m_Props && i < cls->m_nProps; ++i)
                    if (const char* prop = cls->m_Props[i].m_PropName) it->second.emplace(prop, &cls->m_Props[i]);
        }
        const auto found = it->second.find(name);
        return found == it->second.end() ? nullptr : found->second;
    }

    // Compares addresses without reading through the pointer, so a handle that is no class at all
    // can be tested.
    bool Known(const ClassDefinition* cls) const {
        return cls && classes.count(cls) != 0;
    }

    // Finds a property of the object being created; false outside its precreate.
    bool Lookup(const char* name, StoredProperty* out) const {
        // `properties` is set only around the precreate call of a world object, so at other times
        // the property getters report RESULT_NOT_FOUND.
        if (!properties || !name) return false;
        const PropertyValues& values = properties->desc->properties;
        // Searched from the back, so the last of several lines with the same name wins. Names must
        // match exactly, case included.
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            if (it->first == name) {
                FromText(it->second, out);
                return true;
            }
        }
        // The description does not name it: the class's default, or the nearest parent's, is used.
        const PropertyDefinition* def = Property(properties->cls, name);
        if (!def) return false;
        FromDefault(*def, out);
        return true;
    }
};

ServerEngine::ServerEngine() : m_impl(std::make_unique<Impl>()) {}

// Runs in the body, before any member is destroyed, so the objects go while m_impl and the core
// still exist.
ServerEngine::~ServerEngine() { RemoveAllObjects(); }

// Null entries, classes without a name and records already registered are passed over, so
// registering the same list twice changes nothing.
void ServerEngine::RegisterClasses(ClassDefinition** classes, int count) {
    if (!classes) return;
    for (int i = 0; i < count; ++i)
        if (classes[i] && classes[i]->m_ClassName && !m_impl->Known(classes[i])) {
            m_impl->classes.insert(classes[i]);
            // Keeps the first class of a name. A second one is still Known by its address, but
            // GetClass does not find it.
            m_impl->classByName.emplace(classes[i]->m_ClassName, classes[i]);
        }
}

ClassHandle ServerEngine::GetClass(const char* name) {
    if (!name) return nullptr;
    const auto found = m_impl->classByName.find(name);
    // A class handle is the address of its record; CreateObject and IsKindOf cast it back and
    // check it against the registered ones.
    return found == m_impl->classByName.end() ? nullptr : reinterpret_cast<ClassHandle>(found->second);
}

namespace {
// Constructs a game object in engine memory and drives it through precreate,
// engine-object creation and initial update.
ObjectEntryPoints* CreateGameObject(Core::Impl& core, ServerEngine::Impl& impl, const ClassDefinition* cls,
                                    ObjectCreateRecord* record, float kind, const PropertyContext* properties) {
    // Memory smaller than ObjectEntryPoints could not hold even the base part that OnEngineMessage
    // and m_hObject are reached through.
    if (!cls->m_ConstructFn || cls->m_ClassObjectSize < sizeof(ObjectEntryPoints)) {
        core.Print(std::string("CreateObject: class \"") + cls->m_ClassName + "\" cannot be constructed");
        return nullptr;
    }
    // Must be released by the aligned operator delete with the same 16 bytes. With nothrow, a
    // failure gives null and is reported instead of thrown.
    void* memory = ::operator new(cls->m_ClassObjectSize, std::align_val_t{16}, std::nothrow);
    if (!memory) {
        core.Print(std::string("CreateObject: out of memory for class \"") + cls->m_ClassName + "\"");
        return nullptr;
    }
    // Members the game's constructor does not set start as zero.
    std::memset(memory, 0, cls->m_ClassObjectSize);
    cls->m_ConstructFn(memory);
    // The game's base class derives first from ObjectEntryPoints, so the object starts the memory.
    auto* game = static_cast<ObjectEntryPoints*>(memory);

    // Creation can nest: a precreate handler may create another object. The outer context is put
    // back afterwards, and an object made by code gets a null one, so it cannot read the outer
    // object's properties.
    const PropertyContext* saved = impl.properties;
    impl.properties = properties;
    // Sent before the engine object exists, so what the handler writes into the record still
    // shapes the slot made from it. m_hObject is not set yet at this point.
    game->OnEngineMessage(NOTIFY_PRECREATE, record, kind);
    impl.properties = saved;

    const ObjectHandle handle = core.Create(*record);
    ObjectSlot* slot = core.Resolve(handle);
    slot->game = game;
    slot->cls = cls;
    slot->memory = memory;
    // The low 32 bits of a handle are the slot index plus one, so 8 there means slot 7. This map
    // is how ObjectToHandle gets back from the game object.
    core.gameToSlot[game] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & 0xffffffffu) - 1;
    game->m_hObject = handle;
    // A described extent is in place before the object's first update reads it.
    const PropertyValues* described = properties ? &properties->desc->properties : nullptr;
    // Walks from the back like Lookup, so the last "Dims" line wins here too. Objects made by code
    // have no description and skip the loop.
    for (auto it = described ? described->rbegin() : PropertyValues::const_reverse_iterator();
         described && it != described->rend(); ++it) {
        if (it->first != "Dims") continue;
        slot->dims = ParseVector(it->second);
        core.ObjectsChanged();
        break;
    }
    // By now the handle, the slot's links to the object and the described extent are set, so the
    // handler can use its own handle in engine calls.
    game->OnEngineMessage(NOTIFY_INITIAL_UPDATE, nullptr, kind);
    return game;
}
}  // namespace

ObjectEntryPoints* ServerEngine::CreateObject(ClassHandle cls, ObjectCreateRecord* record) {
    auto* def = reinterpret_cast<ClassDefinition*>(cls);
    // The class is checked before anything is read through it, so an unregistered handle yields
    // null.
    if (!record || !m_impl->Known(def)) return nullptr;
    return CreateGameObject(m_core.impl(), *m_impl, def, record, CREATED_BY_CODE, nullptr);
}

ObjectHandle ServerEngine::CreateWorldObject(const WorldObjectDesc& desc) {
    auto* def = reinterpret_cast<ClassDefinition*>(GetClass(desc.className.c_str()));
    if (!def) {
        m_core.impl().Print("Unknown class \"" + desc.className + "\" in the world; object skipped");
        return nullptr;
    }
    ObjectCreateRecord record;
    // Lives on the stack, which is enough: CreateGameObject puts the former context back before it
    // returns.
    PropertyContext context{&desc, def};
    ObjectEntryPoints* game = CreateGameObject(m_core.impl(), *m_impl, def, &record, CREATED_FROM_WORLD, &context);
    // The lookup goes by the object's address and reads nothing from the object itself.
    return game ? ObjectToHandle(game) : nullptr;
}

ObjectEntryPoints* ServerEngine::HandleToObject(ObjectHandle object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? slot->game : nullptr;
}

ObjectHandle ServerEngine::ObjectToHandle(ObjectEntryPoints* object) {
    Core::Impl& core = m_core.impl();
    auto it = core.gameToSlot.find(object);
    return it == core.gameToSlot.end() ? nullptr : core.HandleOf(it->second);
}

uint32_t ServerEngine::FindNamedObjects(const char* name, ObjectHandle* out, uint32_t capacity) {
    if (!out) return 0;
    // A null name becomes the empty one and so finds the objects without a name.
    const std::string wanted = name ? name : "";
    uint32_t count = 0;
    Core::Impl& core = m_core.impl();
    core.ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        // Stops storing at the capacity, so the result never exceeds it; a full buffer does not
        // tell whether more objects match.
        if (count < capacity && slot.name == wanted) out[count++] = core.HandleOf(index);
    });
    return count;
}

EngineResult ServerEngine::SetNextUpdate(ObjectHandle object, float delta) {
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Zero cancels the update. A negative delta counts as scheduled and is due at the next frame.
    slot->updateScheduled = delta != 0.0f;
    // Kept as a point in time rather than a countdown: at time 10, a delta of 0.5 is due once the
    // clock reaches 10.5.
    slot->updateDue = core.time + delta;
    return RESULT_OK;
}

float ServerEngine::GetNextUpdate(ObjectHandle object) {
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(object);
    // Zero stands for no update scheduled. An update that is overdue, as on an inactive object,
    // gives a negative number.
    if (!slot || !slot->updateScheduled) return 0.0f;
    return static_cast<float>(slot->updateDue - core.time);
}

// ---------------------------------------------------------------------------
// Messages

EngineMessage* ServerEngine::StartMessage(ClientHandle client, uint8_t id) {
    Message* message = m_core.impl().TakeMessage();
    // Marks the message as one EndMessage may finish; the client and id wait in it until then.
    message->m_started = true;
    message->m_client = client;
    message->m_id = id;
    return message;
}

EngineResult ServerEngine::EndMessage(EngineMessage* message) { return EndMessageFlags(message, 0); }

EngineResult ServerEngine::EndMessageFlags(EngineMessage* message, uint32_t flags) {
    auto* started = dynamic_cast<Message*>(message);
    // A null pointer, a foreign message type and a message that was not started all end here,
    // since the cast gives null for the first two.
    if (!started || !started->m_started) return RESULT_BAD_PARAMS;
    Core::Impl& core = m_core.impl();
    if (started->m_specialEffect) {
        // Done whether or not recording is on: the object carries the bytes of its latest effect
        // message, each new one replacing the last.
        if (ObjectSlot* slot = core.Resolve(started->m_effectObject)) slot->carriedEffect = started->Bytes();
    }
    if (core.recording) {
        if (started->m_specialEffect) {
            m_impl->specialEffects.push_back({started->m_effectObject, started->Bytes()});
        } else {
            core.sent.push_back({started->m_client, started->m_id, flags, started->Bytes(), {}});
            // Works on the entry just added, so a client that joins or leaves later does not
            // change who got the message.
            m_impl->Address(core.sent.back());
        }
    }
    // The message goes back to the core's pool, so the caller must not use the pointer after
    // ending it.
    core.Recycle(started);
    return RESULT_OK;
}

EngineResult ServerEngine::SendToClient(EngineMessage* message, uint8_t id, ClientHandle client, uint32_t flags) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return RESULT_BAD_PARAMS;
    Core::Impl& core = m_core.impl();
    if (!core.recording) return RESULT_OK;
    // Copies the bytes and leaves the message with the caller, who can send it again to another
    // client, unlike EndMessage.
    core.sent.push_back({client, id, flags, built->Bytes(), {}});
    m_impl->Address(core.sent.back());
    return RESULT_OK;
}

// The target reads its own copy, so a handler that forwards or rereads the
// message cannot disturb the sender's.
EngineResult ServerEngine::SendToObject(EngineMessage* message, uint8_t id, ObjectHandle sender, ObjectHandle target,
                                    uint32_t /*flags*/) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return RESULT_BAD_PARAMS;
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(target);
    if (!slot || !slot->game) return RESULT_ERROR;
    // Two objects that answer each other's messages would otherwise recurse until the stack ran
    // out. The refusal is printed and the handler is not called.
    if (m_impl->messageDepth >= kMaxObjectMessageDepth) {
        char text[160];
        std::snprintf(text, sizeof(text), "SendToObject: message %u refused, nested deeper than %d", id,
                      kMaxObjectMessageDepth);
        core.Print(text);
        return RESULT_ERROR;
    }
    // Taken before the call, and the slot is not touched after it, because the handler may remove
    // the very object it runs on.
    ObjectEntryPoints* game = slot->game;
    Message* reader = core.TakeMessage();
    reader->MutableBytes().assign(built->Bytes().begin(), built->Bytes().end());
    ++m_impl->messageDepth;
    // A sender that is no longer live is passed as null rather than as a stale handle.
    game->OnObjectMessage(core.Resolve(sender) ? sender : nullptr, id, reader);
    --m_impl->messageDepth;
    core.Recycle(reader);
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// Properties

EngineResult ServerEngine::GetPropGeneric(const char* name, PropertyValue* out) {
    StoredProperty value;
    if (!out) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    *out = value.prop;
    return RESULT_OK;
}

EngineResult ServerEngine::GetPropString(const char* name, char* out, uint32_t capacity) {
    StoredProperty value;
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    // Copies from the whole text, so the caller's capacity is the only limit on its length.
    CopyText(out, capacity, value.text);
    return RESULT_OK;
}

EngineResult ServerEngine::GetPropVector(const char* name, Vector3* out) {
    StoredProperty value;
    if (!out) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    *out = value.prop.vec;
    return RESULT_OK;
}

// Colours are three numbers like vectors and share their parsing.
EngineResult ServerEngine::GetPropColour(const char* name, Vector3* out) { return GetPropVector(name, out); }

EngineResult ServerEngine::GetPropRotation(const char* name, Rotation* out) {
    StoredProperty value;
    if (!out) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    *out = value.prop.rot;
    return RESULT_OK;
}

EngineResult ServerEngine::GetPropReal(const char* name, float* out) {
    StoredProperty value;
    if (!out) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    *out = value.prop.number;
    return RESULT_OK;
}

EngineResult ServerEngine::GetPropBool(const char* name, bool* out) {
    StoredProperty value;
    if (!out) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    *out = value.prop.boolValue;
    return RESULT_OK;
}

EngineResult ServerEngine::GetPropLong(const char* name, int32_t* out) {
    StoredProperty value;
    if (!out) return RESULT_BAD_PARAMS;
    if (!m_impl->Lookup(name, &value)) return RESULT_NOT_FOUND;
    *out = value.prop.longValue;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// Frames

void ServerEngine::SetShell(ServerShellBase* shell) { m_impl->shell = shell; }

void ServerEngine::Touch(ObjectHandle object, ObjectHandle touched, float force) {
    Core::Impl& core = m_core.impl();
    ObjectSlot* slot = core.Resolve(object);
    if (!slot || !slot->game || slot->removing) return;
    // A touched object that is gone is passed as null here; touches found by RunFrame are dropped
    // in that case.
    slot->game->OnEngineMessage(NOTIFY_TOUCH, core.Resolve(touched) ? touched : nullptr, force);
}

// One server frame, in fixed order: object updates, animation keys, crushes by moving world
// models, touches from movement, the shell's update, kicks, flush and last a level change. Each
// callback may remove objects, so handles are collected first and resolved again just before use.
void ServerEngine::RunFrame(float frameTime) {
    Core::Impl& core = m_core.impl();
    // The clock moves first, so an update that falls due during this frame runs in it rather than
    // in the next.
    core.time += frameTime;
    core.frameTime = frameTime;

    std::vector<ObjectHandle>& due = m_impl->due;
    // The due objects are listed before any is called. An object created by one of these updates
    // is not on the list and waits for the next frame.
    due.clear();
    core.ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        if (slot.game && !slot.removing && slot.active && slot.updateScheduled && slot.updateDue <= core.time)
            due.push_back(core.HandleOf(index));
    });
    for (ObjectHandle handle : due) {
        // An earlier update may have removed or rescheduled this one.
        ObjectSlot* slot = core.Resolve(handle);
        if (!slot || slot->removing || !slot->active || !slot->updateScheduled || slot->updateDue > core.time)
            continue;
        // Updates fire once. Clearing the flag before the call lets the handler schedule its next
        // one, which clearing it afterwards would undo.
        slot->updateScheduled = false;
        slot->game->OnEngineMessage(NOTIFY_UPDATE, nullptr, 0.0f);
    }
    // Animation keys the characters' trackers passed, as a playing model sends them.
    core.DueModelKeys(&m_impl->modelKeys);
    // OnEngineMessage takes a pointer to non-const data, hence the cast on the key's text.
    for (const auto& [object, key] : m_impl->modelKeys) {
        ObjectSlot* slot = core.Resolve(object);
        if (slot && slot->game && !slot->removing)
            slot->game->OnEngineMessage(NOTIFY_MODEL_KEY, const_cast<char*>(key), 0.0f);
    }
    std::vector<Core::Impl::Touch>& touches = m_impl->touches;
    // The same vector serves crushes and then touches. StepMovement clears it at its start, so the
    // crushes have to be delivered before that call.
    core.StepWorldModels(frameTime, &touches);
    for (const Core::Impl::Touch& crush : touches) {
        ObjectSlot* slot = core.Resolve(crush.object);
        if (!slot || !slot->game || slot->removing || !core.Resolve(crush.other)) continue;
        // The object told is the character in the way, and the other one is the world model, which
        // did not move this frame.
        slot->game->OnEngineMessage(NOTIFY_CRUSH, crush.other, 0.0f);
    }
    core.StepMovement(frameTime, &touches);
    for (const Core::Impl::Touch& touch : touches) {
        // An earlier touch may have removed either object.
        ObjectSlot* slot = core.Resolve(touch.object);
        if (!slot || !slot->game || slot->removing || !core.Resolve(touch.other)) continue;
        // The force is 1 when both objects are solid and 0 otherwise; the two bit casts hand it on
        // unchanged.
        slot->game->OnEngineMessage(NOTIFY_TOUCH, touch.other, std::bit_cast<float>(std::bit_cast<uint32_t>(touch.force)));
    }
    if (m_impl->shell) m_impl->shell->Update(frameTime);
    // After the objects and the shell have run, so a client kicked by any of them is gone by the
    // end of the same frame.
    ProcessKicks();
    core.Flush();
    // Last of all, because loading a world destroys every object, and no list of this frame is
    // being walked any more.
    if (m_impl->levelChangePending) ChangeLevel();
}

// The level change a RunWorldList (3) asked for: the clients in the world
// leave it, the world is loaded and they enter the new one.
void ServerEngine::ChangeLevel() {
    // Cleared before loading, so a level change asked for by the shell while this one loads stays
    // pending for the end of the next frame.
    m_impl->levelChangePending = false;
    std::vector<ClientHandle> entering;
    // Noted before LoadWorld, which takes every client out of the world and would leave nothing to
    // tell who was in it.
    for (size_t i = 0; i < m_impl->clients.size(); ++i)
        if (m_impl->clients[i].alive && m_impl->clients[i].inWorld) entering.push_back(Impl::HandleOfClient(i));
    // Moved into locals, so a new request made during the load can fill the pending fields without
    // disturbing the data in use.
    const std::vector<uint8_t> record = std::move(m_impl->pendingRecord);
    const std::vector<WorldObjectDesc> objects = std::move(m_impl->pendingObjects);
    m_impl->levelFile = std::move(m_impl->pendingFile);
    ++m_impl->levelChanges;
    LoadWorld(record, objects);
    // A client removed during the load no longer resolves, and EnterWorld then does nothing.
    for (ClientHandle client : entering) EnterWorld(client);
}

// Destroys the world's objects whose class record has flag 0x10 and makes
// them again from their descriptions; every other object stays as it is.
void ServerEngine::RecreateRoundObjects() {
    Core::Impl& core = m_core.impl();
    std::vector<int32_t> entries;
    for (uint32_t i = 0; i < core.slots.size(); ++i) {
        ObjectSlot& slot = core.slots[i];
        // A negative worldIndex marks an object with no entry in the world's description, so there
        // is nothing to make it again from.
        if (!slot.alive || slot.destroying || slot.worldIndex < 0 || !slot.cls || !(slot.cls->m_ClassFlags & 0x10))
            continue;
        // Read before the object is destroyed, while the slot still holds it.
        entries.push_back(slot.worldIndex);
        core.DestroyNow(i);
    }
    // Slot order need not be description order: entries found as 5, 2 are made again as 2, 5. All
    // the old objects are gone before the first new one is made.
    std::sort(entries.begin(), entries.end());
    for (int32_t entry : entries) {
        if (static_cast<size_t>(entry) >= m_impl->worldObjects.size()) continue;
        // The new object gets its entry number back; without it the next round would pass it over.
        if (ObjectSlot* slot = core.Resolve(CreateWorldObject(m_impl->worldObjects[entry]))) slot->worldIndex = entry;
    }
}

void ServerEngine::RemoveAllObjects() { m_core.impl().DestroyAll(); }

// ---------------------------------------------------------------------------
// Worlds

std::vector<uint8_t> BuildStartRecord(const StartRecordFields& fields) {
    std::vector<uint8_t> record(StartRecordFields::kSize, 0);
    // The path has 64 bytes at the start of the record. At most 63 are copied, and the zero fill
    // ends the text.
    const size_t length = std::min<size_t>(fields.worldPath.size(), 63);
    std::memcpy(record.data(), fields.worldPath.data(), length);
    // Writes the low byte first whatever the machine's byte order: 0x01020304 at offset 164 is
    // stored as 04 03 02 01.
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
    // A short record is padded with zeros and a long one cut, so its size can be relied on.
    m_impl->startRecord.resize(StartRecordFields::kSize, 0);
    m_impl->hasStartRecord = true;
}

int ServerEngine::LoadWorld(const std::vector<uint8_t>& startRecord, const std::vector<WorldObjectDesc>& objects) {
    // Clients leave while the old objects still exist. They stay connected but are not put into
    // the new world here; ChangeLevel does that.
    for (size_t i = 0; i < m_impl->clients.size(); ++i)
        if (m_impl->clients[i].alive && m_impl->clients[i].inWorld) LeaveWorld(Impl::HandleOfClient(i));
    RemoveAllObjects();
    // These handles belonged to the old world's objects.
    m_impl->globalLight = nullptr;
    m_impl->skyObjects.clear();
    SetStartRecord(startRecord);
    m_impl->worldObjects = objects;
    // The start record is already in place, so GetWorldName answers for the new world inside this
    // callback, but none of its objects exist yet.
    if (m_impl->shell) m_impl->shell->OnWorldLoading(nullptr);
    int created = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        ObjectSlot* slot = m_core.impl().Resolve(CreateWorldObject(objects[i]));
        if (!slot) continue;
        // The position in the description, not a count of successes: if entry 2 fails, entry 3
        // still gets 3. It is set after creation, so the object's own initial update does not see
        // it.
        slot->worldIndex = static_cast<int32_t>(i);
        ++created;
    }
    if (m_impl->shell) m_impl->shell->OnWorldStarted();
    m_core.impl().Flush();
    // Skipped entries are not counted, so a result below objects.size() means some could not be
    // made.
    return created;
}

EngineResult ServerEngine::GetWorldName(char* out, uint32_t capacity) {
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    if (!m_impl->hasStartRecord) return RESULT_NOT_FOUND;
    std::memcpy(out, m_impl->startRecord.data(), std::min<size_t>(capacity, m_impl->startRecord.size()));
    return RESULT_OK;
}

// Mode 3 starts the named world at the end of the frame (refused when no
// readable description of it exists: "<name>.world", then the name itself);
// mode 10 makes the round objects again at once. A result set by a test
// refuses every request.
EngineResult ServerEngine::RunWorldList(const char* worldName, uint32_t mode) {
    if (!worldName) return RESULT_BAD_PARAMS;
    // Recorded before any check on the mode or the world, so refused requests show up in
    // WorldListRequests too.
    m_impl->worldLists.push_back({worldName, mode});
    if (m_impl->runWorldListResult != RESULT_OK) return m_impl->runWorldListResult;
    if (mode == kWorldListRound) {
        RecreateRoundObjects();
        return RESULT_OK;
    }
    // Other modes are recorded and reported as done, with no effect.
    if (mode != kWorldListLevel) return RESULT_OK;
    std::vector<WorldObjectDesc> objects;
    const std::string name = worldName;
    bool found = false;
    // "<name>.dat" is tried between the other two. The first path that resolves settles it: if its
    // content is bad, the request fails and the remaining names are not tried.
    for (const std::string& path : {name + ".world", name + ".dat", name}) {
        std::string real;
        if (!m_core.impl().ResolveDataPath(path.c_str(), &real)) continue;
        found = LoadWorldDescription(path, &objects);
        if (found) m_impl->pendingFile = path;
        break;
    }
    if (!found) return RESULT_ERROR;
    // Starts from the current record, so the game type and the other settings carry over and only
    // the world's name changes.
    std::vector<uint8_t> record = m_impl->startRecord;
    record.resize(StartRecordFields::kSize, 0);
    // The whole name field is cleared first, or the tail of a longer old name would follow a
    // shorter new one.
    std::fill(record.begin(), record.begin() + 64, 0);
    std::memcpy(record.data(), name.data(), std::min<size_t>(name.size(), 63));
    m_impl->pendingRecord = std::move(record);
    m_impl->pendingObjects = std::move(objects);
    // The current world keeps running until the frame ends; another accepted request before then
    // replaces this one.
    m_impl->levelChangePending = true;
    return RESULT_OK;
}

const std::vector<WorldListRequest>& ServerEngine::WorldListRequests() const { return m_impl->worldLists; }
uint32_t ServerEngine::LevelChangeCount() const { return m_impl->levelChanges; }
const std::string& ServerEngine::LevelFile() const { return m_impl->levelFile; }
const std::vector<WorldObjectDesc>& ServerEngine::WorldObjects() const { return m_impl->worldObjects; }
// Gives what the shell returned when the client entered, without checking that the object is still
// live.
ObjectHandle ServerEngine::PlayerObjectOf(ClientHandle client) const {
    const ClientSlot* slot = m_impl->Client(client);
    return slot ? slot->player : nullptr;
}
void ServerEngine::SetRunWorldListResult(EngineResult result) { m_impl->runWorldListResult = result; }

EngineResult ServerEngine::StopWorld(const char* message) {
    m_impl->stopMessages.push_back(message ? message : "");
    return RESULT_OK;
}

const std::vector<std::string>& ServerEngine::StopWorldMessages() const { return m_impl->stopMessages; }

ObjectHandle ServerEngine::GetGlobalLight() {
    return m_core.impl().Resolve(m_impl->globalLight) ? m_impl->globalLight : nullptr;
}

EngineResult ServerEngine::SetGlobalLight(ObjectHandle light) {
    // Null is accepted and takes the global light away; a stale handle is refused and leaves the
    // old one.
    if (light && !m_core.impl().Resolve(light)) return RESULT_ERROR;
    m_impl->globalLight = light;
    ++m_impl->globalLightSets;
    return RESULT_OK;
}

int ServerEngine::GlobalLightSetCount() const { return m_impl->globalLightSets; }

EngineResult ServerEngine::SetSkyDef(const SkyBoxes& def) {
    m_impl->skyDefs.push_back(def);
    return RESULT_OK;
}

const std::vector<SkyBoxes>& ServerEngine::SkyDefs() const { return m_impl->skyDefs; }

EngineResult ServerEngine::SetSkyObject(ObjectHandle object, int32_t index) {
    if (index < 0) return RESULT_BAD_PARAMS;
    if (!m_core.impl().Resolve(object)) return RESULT_ERROR;
    // A second object for the same index replaces the first.
    m_impl->skyObjects[index] = object;
    return RESULT_OK;
}

ObjectHandle ServerEngine::SkyObject(int32_t index) const {
    auto it = m_impl->skyObjects.find(index);
    if (it == m_impl->skyObjects.end()) return nullptr;
    // The map may hold objects removed since, which read as null. The const_cast is there because
    // impl() is not const.
    return const_cast<Core&>(m_core).impl().Resolve(it->second) ? it->second : nullptr;
}

EngineResult ServerEngine::PlaySound(const SoundRequest& request) {
    // Keeps a raw copy of the request's kSize bytes, so the caller may reuse the request straight
    // away.
    m_impl->sounds.emplace_back(request.m_Bytes, request.m_Bytes + SoundRequest::kSize);
    return RESULT_OK;
}

const std::vector<std::vector<uint8_t>>& ServerEngine::SoundRequests() const { return m_impl->sounds; }

EngineResult ServerEngine::CacheFile(uint32_t kind, const char* fileName) {
    if (!fileName) return RESULT_BAD_PARAMS;
    m_impl->cached.push_back({kind, fileName});
    return RESULT_OK;
}

const std::vector<CachedFile>& ServerEngine::CachedFiles() const { return m_impl->cached; }

// ---------------------------------------------------------------------------
// Clients

ClientHandle ServerEngine::AddClient(uint32_t id, const std::string& name, const std::string& address) {
    if (id == INVALID_CLIENT_ID) return nullptr;
    // Only live clients block an id: once one is removed its id may come back, in a new slot with
    // a new handle.
    for (const ClientSlot& slot : m_impl->clients)
        if (slot.alive && slot.id == id) return nullptr;
    ClientSlot slot;
    slot.alive = true;
    slot.id = id;
    slot.name = name;
    slot.address = address.empty() ? "10.0.0." + std::to_string(id) : address;
    // Checked after a missing address has been made up from the id, so such clients can be banned
    // as well. A ban applies whatever its minutes say.
    for (const BanRecord& ban : m_impl->bans)
        if (ban.address == slot.address) return nullptr;
    m_impl->clients.push_back(std::move(slot));
    const ClientHandle handle = Impl::HandleOfClient(m_impl->clients.size() - 1);
    // The slot is already in the list, so the shell can ask for the client's name, id or address
    // in this callback.
    if (m_impl->shell) m_impl->shell->OnClientAdded(handle);
    return handle;
}

ObjectHandle ServerEngine::EnterWorld(ClientHandle client) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot || slot->inWorld || slot->removing) return nullptr;
    // Set before the shell is told, so a nested EnterWorld for the same client returns null
    // instead of entering twice.
    slot->inWorld = true;
    // The slot is written after a callback that may add clients; that works because adding to the
    // end of a deque leaves references to its elements valid.
    slot->player = m_impl->shell ? m_impl->shell->OnClientEnteredWorld(client) : nullptr;
    return slot->player;
}

void ServerEngine::LeaveWorld(ClientHandle client) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot || !slot->inWorld) return;
    // Cleared first, so the shell hears of each departure once even if it calls LeaveWorld itself.
    slot->inWorld = false;
    if (m_impl->shell) m_impl->shell->OnClientLeftWorld(client);
}

void ServerEngine::RemoveClient(ClientHandle client) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot || slot->removing) return;
    // Guards against the callbacks below removing the same client again.
    slot->removing = true;
    LeaveWorld(client);
    // Comes after the leaving callback and while the slot is still alive, so the shell can read
    // the client's data in both.
    if (m_impl->shell) m_impl->shell->OnClientRemoved(client);
    slot = m_impl->Client(client);  // deque slots stay where they are
    // From here on the handle is stale. The ban mark and drop value stay in the slot for
    // DropReasonOf.
    slot->alive = false;
    slot->userData = nullptr;
}

void ServerEngine::SetClientPing(ClientHandle client, float seconds) {
    if (ClientSlot* slot = m_impl->Client(client)) slot->ping = seconds;
}

bool ServerEngine::IsClientLive(ClientHandle client) const { return m_impl->Client(client) != nullptr; }

size_t ServerEngine::ClientCount() const {
    size_t count = 0;
    for (const ClientSlot& slot : m_impl->clients)
        if (slot.alive) ++count;
    return count;
}

const std::vector<KickRecord>& ServerEngine::Kicks() const { return m_impl->kicks; }

// ---------------------------------------------------------------------------
// Checkpoints

void ServerEngine::Checkpoint() {
    // Only one checkpoint is held: a new one overwrites the last, in the core and here.
    m_core.impl().SaveState();
    Impl& impl = *m_impl;
    Impl::Saved& saved = impl.saved;
    saved.clients = impl.clients;
    saved.kicks = impl.kicks.size();
    saved.serverAppTexts = impl.serverAppTexts.size();
    saved.worldLists = impl.worldLists.size();
    saved.stopMessages = impl.stopMessages.size();
    saved.skyDefs = impl.skyDefs.size();
    saved.sounds = impl.sounds.size();
    saved.cached = impl.cached.size();
    saved.specialEffects = impl.specialEffects.size();
    saved.effectsAt = impl.effectsAt.size();
    saved.globalLight = impl.globalLight;
    saved.globalLightSets = impl.globalLightSets;
    saved.skyObjects = impl.skyObjects;
    saved.bans = impl.bans;
    saved.lastBanned = impl.lastBanned;
}

bool ServerEngine::Rewind() {
    Impl& impl = *m_impl;
    const Impl::Saved& saved = impl.saved;
    // Every reason to refuse is tested before anything is changed, so false leaves the server as
    // it was. A running message handler or a pending level change refuses, as does a set of
    // objects that differs from the saved one.
    if (!m_core.impl().SameObjectsAsSaved() || impl.messageDepth != 0 || impl.levelChangePending) return false;
    // A client added since the checkpoint would vanish without its removal callbacks, so each of
    // them must have been removed already.
    for (size_t i = saved.clients.size(); i < impl.clients.size(); ++i)
        if (impl.clients[i].alive) return false;
    m_core.impl().RestoreState();
    impl.clients = saved.clients;
    // Entries recorded since the checkpoint are dropped from the end; older ones stay.
    CutTo(impl.kicks, saved.kicks);
    CutTo(impl.serverAppTexts, saved.serverAppTexts);
    CutTo(impl.worldLists, saved.worldLists);
    CutTo(impl.stopMessages, saved.stopMessages);
    CutTo(impl.skyDefs, saved.skyDefs);
    CutTo(impl.sounds, saved.sounds);
    CutTo(impl.cached, saved.cached);
    CutTo(impl.specialEffects, saved.specialEffects);
    CutTo(impl.effectsAt, saved.effectsAt);
    impl.globalLight = saved.globalLight;
    impl.globalLightSets = saved.globalLightSets;
    impl.skyObjects = saved.skyObjects;
    impl.bans = saved.bans;
    impl.lastBanned = saved.lastBanned;
    return true;
}

std::string ServerEngine::ClientAddress(ClientHandle client) const {
    const ClientSlot* slot = m_impl->Client(client);
    return slot ? slot->address : std::string();
}

ClientHandle ServerEngine::GetNextClient(ClientHandle previous) {
    // A handle is its index plus one, which is just where the search goes on: after handle 2,
    // index 1, it starts at index 2. This works even if the previous client was removed during the
    // walk.
    const size_t start = previous ? reinterpret_cast<uintptr_t>(previous) : 0;
    for (size_t i = start; i < m_impl->clients.size(); ++i)
        if (m_impl->clients[i].alive) return Impl::HandleOfClient(i);
    return nullptr;
}

namespace {

// One text of a client's slot into the caller's buffer; empty for no client.
EngineResult CopySlotText(const ClientSlot* slot, std::string ClientSlot::*text, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    if (!slot) {
        // The buffer is left as valid empty text, even though the call fails.
        out[0] = '\0';
        return RESULT_ERROR;
    }
    CopyText(out, capacity, slot->*text);
    return RESULT_OK;
}

}  // namespace

EngineResult ServerEngine::GetClientName(ClientHandle client, char* out, uint32_t capacity) {
    return CopySlotText(m_impl->Client(client), &ClientSlot::name, out, capacity);
}

void ServerEngine::SetHostPort(uint32_t requested) {
    // Zero or anything above 65535 falls back to the default. A bare cast would turn 70000 into
    // port 4464.
    m_impl->hostPort = requested > 0 && requested <= 65535 ? static_cast<uint16_t>(requested) : kDefaultHostPort;
}

uint16_t ServerEngine::GetHostPort() { return m_impl->hostPort; }

EngineResult ServerEngine::GetClientAddress(ClientHandle client, char* out, uint32_t capacity) {
    return CopySlotText(m_impl->Client(client), &ClientSlot::address, out, capacity);
}

uint32_t ServerEngine::GetClientId(ClientHandle client) {
    const ClientSlot* slot = m_impl->Client(client);
    // AddClient refuses this id, so it cannot be mistaken for a live client's.
    return slot ? slot->id : INVALID_CLIENT_ID;
}

EngineResult ServerEngine::GetClientPing(ClientHandle client, float* seconds) {
    if (!seconds) return RESULT_BAD_PARAMS;
    const ClientSlot* slot = m_impl->Client(client);
    if (!slot) return RESULT_ERROR;
    *seconds = slot->ping;
    return RESULT_OK;
}

uint32_t ServerEngine::GetClientFlags(ClientHandle client) {
    const ClientSlot* slot = m_impl->Client(client);
    // Zero can mean a stale client as well as one with no flags set.
    return slot ? slot->flags : 0;
}

EngineResult ServerEngine::SetClientFlags(ClientHandle client, uint32_t flags) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return RESULT_ERROR;
    slot->flags = flags;
    return RESULT_OK;
}

void* ServerEngine::GetClientUserData(ClientHandle client) {
    const ClientSlot* slot = m_impl->Client(client);
    return slot ? slot->userData : nullptr;
}

EngineResult ServerEngine::SetClientUserData(ClientHandle client, void* data) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return RESULT_ERROR;
    slot->userData = data;
    return RESULT_OK;
}

EngineResult ServerEngine::KickClient(ClientHandle client, uint32_t reason) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return RESULT_ERROR;
    m_impl->kicks.push_back({client, slot->id, reason});
    slot->kickPending = true;
    // A ban outranks a kick: its minutes stay in dropValue when the client is also kicked before
    // the frame ends.
    if (!slot->banned) slot->dropValue = reason;
    return RESULT_OK;
}

// Removes the kicked clients; a removal callback may kick more.
ServerEngine::DropReason ServerEngine::DropReasonOf(ClientHandle client) const {
    // Does not go through Client(), which would give null for a removed client, and that is when
    // the reason is wanted. An unknown handle gives a default DropReason.
    const uintptr_t bits = reinterpret_cast<uintptr_t>(client);
    if (bits == 0 || bits > m_impl->clients.size()) return {};
    const ClientSlot& slot = m_impl->clients[bits - 1];
    return {slot.banned, slot.dropValue};
}

void ServerEngine::ProcessKicks() {
    // Passes repeat until one removes nobody, so a client at a lower index that is kicked during a
    // pass is caught by the next.
    for (bool again = true; again;) {
        again = false;
        // Goes by index and reads the size anew each time, as a callback may add clients and that
        // would invalidate deque iterators.
        for (size_t i = 0; i < m_impl->clients.size(); ++i) {
            if (!m_impl->clients[i].alive || !m_impl->clients[i].kickPending) continue;
            RemoveClient(Impl::HandleOfClient(i));
            again = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Remote administration and bans

EngineResult ServerEngine::RegisterRemoteCommand(const char* name, EngineBase::ConsoleProgramFn fn) {
    // Remote commands share the table of console programs, so both kinds draw on one set of names.
    return RegisterConsoleProgram(name, fn);
}

EngineResult ServerEngine::BanClient(ClientHandle client, uint32_t minutes) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return RESULT_ERROR;
    // An address banned again keeps one ban, with the later minutes.
    auto& bans = m_impl->bans;
    auto held = std::find_if(bans.begin(), bans.end(), [&](const BanRecord& ban) { return ban.address == slot->address; });
    if (held != bans.end()) held->minutes = minutes;
    else bans.push_back({slot->address, minutes});
    // Remembered apart from the list, so BanAddress still gives it after the ban itself is lifted.
    m_impl->lastBanned = slot->address;
    // The client leaves at the next ProcessKicks like a kicked one, but nothing is added to
    // Kicks().
    slot->kickPending = true;
    slot->banned = true;
    slot->dropValue = minutes;
    return RESULT_OK;
}

EngineResult ServerEngine::BanAddress(char* out, uint32_t capacity) {
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    CopyText(out, capacity, m_impl->lastBanned);
    // The buffer has been written in both cases; before any ban it holds empty text.
    return m_impl->lastBanned.empty() ? RESULT_NOT_FOUND : RESULT_OK;
}

EngineResult ServerEngine::UnbanAddress(const char* address) {
    if (!address) return RESULT_BAD_PARAMS;
    auto& bans = m_impl->bans;
    const size_t before = bans.size();
    // Removes every ban on exactly this address. Comparing the sizes afterwards tells whether
    // there was one.
    bans.erase(std::remove_if(bans.begin(), bans.end(), [&](const BanRecord& ban) { return ban.address == address; }),
               bans.end());
    return bans.size() == before ? RESULT_NOT_FOUND : RESULT_OK;
}

namespace {
// The command's first argument names the file; a missing or empty one means the default.
const char* BanListName(int argc, char** argv) {
    return argc > 0 && argv && argv[0] && argv[0][0] ? argv[0] : ServerEngine::kBanListFile;
}
}  // namespace

void ServerEngine::WriteBanList(int argc, char** argv) {
    Core::Impl& core = m_core.impl();
    std::string path;
    const std::string& root = core.writeRoot.empty() ? core.dataRoot : core.writeRoot;
    std::string text;
    // One line per ban, the address, a space and the minutes, which is the form ReadBanList splits
    // at the first space.
    for (const BanRecord& ban : m_impl->bans) text += ban.address + " " + std::to_string(ban.minutes) + "\n";
    bool written = ResolveForWriting(root, BanListName(argc, argv), &path);
    if (written) {
        // A write that fails part way leaves the old list.
        os::WholeFileWrite out(path.c_str(), "wb");
        if (out.File()) std::fwrite(text.data(), 1, text.size(), out.File());
        // Finish decides the result, so a failure there ends in the message below just like a path
        // that cannot be resolved.
        written = out.Finish();
    }
    if (!written) core.Print(std::string("Couldn't write the ban list \"") + BanListName(argc, argv) + "\"");
}

// Lines that are not "<address> <minutes>" are skipped; the bans read join the
// list, an address already on it once only (the ban held stays as it is). A
// file naming an address twice (older builds added a second ban beside the
// first) gives it the later line's minutes.
void ServerEngine::ReadBanList(int argc, char** argv) {
    Core::Impl& core = m_core.impl();
    const char* name = BanListName(argc, argv);
    std::string path;
    std::vector<uint8_t> data;
    // The write root is tried first, so a list saved by WriteBanList is found before one of the
    // same name among the data.
    const bool found = (!core.writeRoot.empty() && ResolveUnder(core.writeRoot, name, &path)) ||
                       ResolveUnder(core.dataRoot, name, &path);
    if (!found || !ReadDataFile(path, &data)) {
        core.Print(std::string("Couldn't read the ban list \"") + name + "\"");
        return;
    }
    // Bans at or past this index come from the file being read. With 2 held, a line naming the ban
    // at index 1 is ignored, while a repeat of the one at index 2 updates its minutes.
    const size_t held = m_impl->bans.size();
    ForEachLine(data, [this, held](const std::string& line) {
        const size_t blank = line.find(' ');
        if (blank == 0 || blank == std::string::npos) return;
        char* rest = nullptr;
        const unsigned long minutes = std::strtoul(line.c_str() + blank + 1, &rest, 10);
        // No digits after the space, or a number too big for 32 bits, skips the line. Text after
        // the digits is not looked at, so "30 x" reads as 30.
        if (rest == line.c_str() + blank + 1 || minutes > UINT32_MAX) return;
        const std::string address = line.substr(0, blank);
        auto& bans = m_impl->bans;
        auto same = std::find_if(bans.begin(), bans.end(), [&](const BanRecord& ban) { return ban.address == address; });
        if (same == bans.end()) bans.push_back({address, static_cast<uint32_t>(minutes)});
        else if (same - bans.begin() >= static_cast<std::ptrdiff_t>(held)) same->minutes = static_cast<uint32_t>(minutes);
    });
}

const std::vector<ServerEngine::BanRecord>& ServerEngine::Bans() const { return m_impl->bans; }

EngineResult ServerEngine::SendToServerApp(const char* text) {
    if (!text) return RESULT_BAD_PARAMS;
    m_impl->serverAppTexts.push_back(text);
    return RESULT_OK;
}

const std::vector<std::string>& ServerEngine::ServerAppTexts() const { return m_impl->serverAppTexts; }

void ServerEngine::DropRecords() {
    // Empties only the records of what was asked for. Clients, bans, the world and its objects
    // stay as they are.
    ServerEngine::Impl& impl = *m_impl;
    impl.kicks.clear();
    impl.serverAppTexts.clear();
    impl.worldLists.clear();
    impl.stopMessages.clear();
    impl.skyDefs.clear();
    impl.sounds.clear();
    impl.cached.clear();
    impl.specialEffects.clear();
    impl.effectsAt.clear();
    m_core.DropRecords();
    m_DecalBinds.clear();
}

uint32_t ServerEngine::HostMessage(const char* text) {
    return m_impl->shell ? m_impl->shell->OnHostMessage(text) : 0;
}

// ---------------------------------------------------------------------------
// Object state

EngineResult ServerEngine::MoveObject(ObjectHandle object, const Vector3& pos) { return SetObjectPos(object, pos); }

EngineResult ServerEngine::CreateAttachment(ObjectHandle parent, ObjectHandle child, const char* socket, const Vector3& offset,
                                        const Rotation& rotation, AttachmentHandle* out) {
    // Cleared before the checks, so a caller that ignores the result holds null rather than an old
    // handle.
    if (out) *out = nullptr;
    Core::Impl& core = m_core.impl();
    if (!core.Resolve(parent) || !core.Resolve(child) || parent == child) return RESULT_ERROR;
    bool toNode = false;
    if (socket && *socket) {
        ModelSocket found = NO_MODEL_SOCKET;
        ModelNode node = NO_MODEL_NODE;
        // The name is tried as a socket first and as a node of the model only if there is no such
        // socket. A null or empty name attaches to the parent itself without a lookup.
        if (Model()->FindSocket(parent, socket, &found) != RESULT_OK) {
            if (Model()->FindNode(parent, socket, &node) != RESULT_OK) return RESULT_NOT_FOUND;
            toNode = true;
        }
    }
    AttachmentRecord record{parent, child, socket ? socket : "", toNode, offset, rotation};
    // Takes the first record that was removed or has lost its parent or child, which keeps the
    // list from growing. The new attachment then has the same handle value as the old one.
    if (core.reuseAttachments) {
        for (size_t i = 0; i < core.attachments.size(); ++i) {
            AttachmentRecord& old = core.attachments[i];
            if (!old.removed && core.Resolve(old.parent) && core.Resolve(old.child)) continue;
            old = std::move(record);
            if (out) *out = reinterpret_cast<AttachmentHandle>(static_cast<uintptr_t>(i + 1));
            return RESULT_OK;
        }
    }
    core.attachments.push_back(std::move(record));
    // The handle is the record's index plus one, so null stays free.
    if (out) *out = reinterpret_cast<AttachmentHandle>(static_cast<uintptr_t>(core.attachments.size()));
    return RESULT_OK;
}

EngineResult ServerEngine::RemoveAttachment(AttachmentHandle attachment) {
    auto& attachments = m_core.impl().attachments;
    const uintptr_t number = reinterpret_cast<uintptr_t>(attachment);
    if (number == 0 || number > attachments.size()) return RESULT_ERROR;
    AttachmentRecord& record = attachments[number - 1];
    if (record.removed) return RESULT_ERROR;
    // The record is only marked, not erased, so the handles of the records after it still fit.
    // Removing the same one twice is an error.
    record.removed = true;
    return RESULT_OK;
}

EngineResult ServerEngine::FindAttachment(ObjectHandle parent, ObjectHandle child, AttachmentHandle* out) {
    if (out) *out = nullptr;
    Core::Impl& core = m_core.impl();
    if (!core.Resolve(parent) || !core.Resolve(child)) return RESULT_ERROR;
    for (size_t i = 0; i < core.attachments.size(); ++i) {
        const AttachmentRecord& record = core.attachments[i];
        // With several attachments between the same two objects, the first in the list is found.
        if (record.removed || record.parent != parent || record.child != child) continue;
        if (out) *out = reinterpret_cast<AttachmentHandle>(static_cast<uintptr_t>(i + 1));
        return RESULT_OK;
    }
    return RESULT_NOT_FOUND;
}

EngineResult ServerEngine::SetObjectVelocity(ObjectHandle object, const Vector3& velocity) {
    return Physics()->SetVelocity(object, velocity);
}

EngineResult ServerEngine::SetObjectRenderFlags(ObjectHandle object, uint32_t flags) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->renderFlags = flags;
    return RESULT_OK;
}

EngineResult ServerEngine::SetBlockingPriority(ObjectHandle object, uint8_t priority) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->blockingPriority = priority;
    return RESULT_OK;
}

EngineResult ServerEngine::GetPortalFlags(const char* name, uint32_t* flags) {
    if (!name || !flags) return RESULT_BAD_PARAMS;
    auto it = m_impl->portals.find(name);
    if (it == m_impl->portals.end()) return RESULT_NOT_FOUND;
    *flags = it->second;
    return RESULT_OK;
}

EngineResult ServerEngine::SetPortalFlags(const char* name, uint32_t flags) {
    if (!name) return RESULT_BAD_PARAMS;
    auto it = m_impl->portals.find(name);
    // Only portals made known through AddPortal can be set; an unknown name is not added.
    if (it == m_impl->portals.end()) return RESULT_NOT_FOUND;
    it->second = flags;
    return RESULT_OK;
}

// Adds the portal or overwrites the flags of one already there.
void ServerEngine::AddPortal(const std::string& name, uint32_t flags) { m_impl->portals[name] = flags; }

uint32_t ServerEngine::PortalFlags(const std::string& name) const {
    auto it = m_impl->portals.find(name);
    return it == m_impl->portals.end() ? 0 : it->second;
}

EngineResult ServerEngine::SetObjectState(ObjectHandle object, uint32_t state) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->objectState = state;
    return RESULT_OK;
}

uint32_t ServerEngine::ObjectState(ObjectHandle object) const {
    const ObjectSlot* slot = const_cast<Core&>(m_core).impl().Resolve(object);
    return slot ? slot->objectState : 0;
}

ModelAnim ServerEngine::GetModelAnimation(ObjectHandle object) {
    AnimTracker* tracker = nullptr;
    ModelAnim anim = NO_MODEL_ANIM;
    if (Model()->GetMainTracker(object, &tracker) != RESULT_OK) return NO_MODEL_ANIM;
    // The result is not checked because `anim` already holds NO_MODEL_ANIM for the case that
    // nothing is written.
    Model()->GetCurAnim(tracker, &anim);
    return anim;
}

EngineResult ServerEngine::SetObjectScale(ObjectHandle object, const Vector3& scale) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->scale = scale;
    return RESULT_OK;
}

Vector3 ServerEngine::ObjectScale(ObjectHandle object) const {
    const ObjectSlot* slot = const_cast<Core&>(m_core).impl().Resolve(object);
    // A stale object reads as unscaled.
    return slot ? slot->scale : Vector3(1.0f, 1.0f, 1.0f);
}

bool ServerEngine::TrackerPlaying(AnimTracker* tracker) const {
    const TrackerState* state = const_cast<Core&>(m_core).impl().Tracker(tracker);
    return state != nullptr && state->playing;
}

// Null for a stale object, like a failed StartMessage.
EngineMessage* ServerEngine::StartSpecialEffectMessage(ObjectHandle object) {
    if (!m_core.impl().Resolve(object)) return nullptr;
    Message* message = m_core.impl().TakeMessage();
    message->m_started = true;
    // Makes EndMessageFlags treat the message as an object's effect: the bytes go to that object
    // and to SpecialEffects() instead of the sent messages.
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

EngineResult ServerEngine::SendSpecialEffectAt(EngineMessage* message, const Vector3& pos, uint32_t flags) {
    auto* built = dynamic_cast<Message*>(message);
    if (!built) return RESULT_BAD_PARAMS;
    // The message is copied, not recycled, so it stays with the caller.
    if (m_core.impl().recording) m_impl->effectsAt.push_back({pos, flags, built->Bytes()});
    return RESULT_OK;
}

uint32_t ServerEngine::IntersectModelNodes(ObjectHandle object, const Vector3& from, const Vector3& to, uint32_t flags,
                                           ModelNodeHit* out, uint32_t capacity) {
    Core::Impl& core = m_core.impl();
    // The flags and the count are noted for later inspection; the flags are not passed to the hit
    // test.
    core.lastNodeFlags = flags;
    ++core.nodeTests;
    return core.NodeHits(object, from, to, out, capacity);
}

EngineResult ServerEngine::GetLastCollision(CollisionInfo* out) {
    if (!out) return RESULT_BAD_PARAMS;
    *out = m_core.impl().lastCollision;
    return RESULT_OK;
}

EngineResult ServerEngine::GetPolyPoint(PolyHandle poly, Vector3* out) {
    Core::Impl& core = m_core.impl();
    if (!out) return RESULT_BAD_PARAMS;
    // The ground plane has a handle of its own and is not an entry of polys, so it is answered
    // before the range check.
    if (poly == Core::kGroundPlanePoly && core.groundEnabled) {
        *out = Vector3(0.0f, core.groundHeight, 0.0f);
        return RESULT_OK;
    }
    if (poly < 0 || static_cast<size_t>(poly) >= core.polys.size()) return RESULT_NOT_FOUND;
    // A face gives its own point, a box its lowest corner.
    const GeometryPoly& found = core.polys[static_cast<size_t>(poly)];
    *out = found.face ? found.point : found.min;
    return RESULT_OK;
}

EngineResult ServerEngine::SetObjectRotationTo(ObjectHandle object, const Rotation& rotation) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    // A world model does not turn at once: StepWorldModels applies the turn in the next frame, and
    // drops it if the turned box would meet a solid character. Other objects turn right here.
    if (slot->type == OBJTYPE_WORLD_MODEL) {
        slot->turnPending = true;
        slot->turnTo = rotation;
    } else {
        slot->rot = rotation;
    }
    ++slot->rotationToCount;
    return RESULT_OK;
}

EngineResult ServerEngine::SetClientViewPos(ClientHandle client, const Vector3& pos) {
    ClientSlot* slot = m_impl->Client(client);
    if (!slot) return RESULT_ERROR;
    slot->viewPos = pos;
    ++slot->viewPosCount;
    return RESULT_OK;
}

bool ServerEngine::ClientViewPos(ClientHandle client, Vector3* pos, int* count) const {
    const ClientSlot* slot = m_impl->Client(client);
    if (!slot) return false;
    if (pos) *pos = slot->viewPos;
    if (count) *count = slot->viewPosCount;
    return true;
}

int32_t ServerEngine::GetNextName(int32_t low, int32_t high) {
    if (high <= low) return low;
    // Computed in 64 bits, since the span from INT32_MIN to INT32_MAX does not fit in 32. Both
    // ends can come up: -5 to 5 gives a span of 11 and so offsets 0 to 10.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    return static_cast<int32_t>(low + static_cast<int64_t>(m_core.NextRandom() % span));
}

EngineResult ServerEngine::SetObjectFriction(ObjectHandle object, float friction) {
    return Physics()->SetFriction(object, friction);
}

const std::vector<AttachmentRecord>& ServerEngine::Attachments() const {
    return const_cast<Core&>(m_core).impl().attachments;
}

EngineResult ServerEngine::SetLightRadiusColour(ObjectHandle object, float radius, const Vector3& colour) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->lightRadius = radius;
    slot->lightColour = colour;
    return RESULT_OK;
}

// Mode 1 makes the object inactive: listed among the inactive objects, no
// updates; any other mode makes it active again.
EngineResult ServerEngine::SetDeactivationMode(ObjectHandle object, uint32_t mode) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->deactivationMode = mode;
    // RunFrame passes over inactive objects but their schedule stays, so an update that fell due
    // meanwhile runs in the first frame after the object is active again.
    slot->active = mode != kInactiveMode;
    return RESULT_OK;
}

namespace {
// The next object after `previous` in creation order that is active or
// inactive as asked; objects being removed are left out.
ObjectHandle NextListed(Core::Impl& core, ObjectHandle previous, bool active) {
    uint32_t index = core.firstCreated;
    if (previous) {
        // A stale handle ends the walk, so code that removes objects while walking has to fetch
        // the next one before removing the current.
        if (!core.IsLive(previous)) return nullptr;
        // The low 31 bits hold the slot index plus one. The list is linked through nextCreated,
        // because slot order need not be creation order.
        index = core.slots[(reinterpret_cast<uintptr_t>(previous) & 0x7fffffffu) - 1].nextCreated;
    }
    for (; index != ObjectSlot::kNoSlot; index = core.slots[index].nextCreated) {
        const ObjectSlot& slot = core.slots[index];
        if (slot.alive && !slot.removing && slot.active == active) return core.HandleOf(index);
    }
    return nullptr;
}
}  // namespace

ObjectHandle ServerEngine::GetNextObject(ObjectHandle previous) { return NextListed(m_core.impl(), previous, true); }
ObjectHandle ServerEngine::GetNextInactiveObject(ObjectHandle previous) { return NextListed(m_core.impl(), previous, false); }

EngineResult ServerEngine::GetObjectNameBuf(ObjectHandle object, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    // Emptied first, so a stale object leaves valid text behind.
    out[0] = '\0';
    const ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    CopyText(out, capacity, slot->name);
    return RESULT_OK;
}

ClassHandle ServerEngine::GetObjectClass(ObjectHandle object) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    return slot ? reinterpret_cast<ClassHandle>(const_cast<ClassDefinition*>(slot->cls)) : nullptr;
}

bool ServerEngine::IsKindOf(ClassHandle cls, ClassHandle base) {
    const auto* def = reinterpret_cast<const ClassDefinition*>(cls);
    // Only `cls` has to be registered, as its record is read; `base` is merely compared by
    // address. A class counts as a kind of itself.
    if (!base || !m_impl->Known(def)) return false;
    for (int depth = 0; def && depth < kMaxClassDepth; ++depth, def = def->m_ParentClass)
        if (def == reinterpret_cast<const ClassDefinition*>(base)) return true;
    return false;
}

EngineResult ServerEngine::GetClassName(ClassHandle cls, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return RESULT_BAD_PARAMS;
    const auto* def = reinterpret_cast<const ClassDefinition*>(cls);
    if (!m_impl->Known(def)) {
        out[0] = '\0';
        return RESULT_ERROR;
    }
    CopyText(out, capacity, def->m_ClassName);
    return RESULT_OK;
}

// ---------------------------------------------------------------------------
// World descriptions

std::vector<WorldObjectDesc> ServerEngine::LoadWorldDescription(const std::string& path) {
    std::vector<WorldObjectDesc> objects;
    // An unreadable file and one that describes no objects look the same here; the overload with
    // the out parameter tells them apart.
    if (!LoadWorldDescription(path, &objects)) objects.clear();
    return objects;
}

namespace {
std::string Trim(const std::string& text) {
    // The carriage return is among them, so files with Windows line ends read the same.
    const char* space = " \t\r\v\f";
    const size_t start = text.find_first_not_of(space);
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}
}  // namespace

bool ServerEngine::UseBrushGround(const std::vector<WorldObjectDesc>& objects) {
    bool found = false;
    float ground = 0.0f;
    for (const WorldObjectDesc& desc : objects) {
        // Takes the lowest top among the brushes as the ground. Pos "0 -16 0" with Dims "512 16
        // 512" has its top at -16 + 16 = 0; a second brush with its top at 60 does not change
        // that.
        if (desc.className != "Brush") continue;
        const std::string* pos = nullptr;
        const std::string* dims = nullptr;
        // The last of repeated keys wins, as it does in Lookup.
        for (const auto& [key, value] : desc.properties) {
            if (key == "Pos") pos = &value;
            if (key == "Dims") dims = &value;
        }
        if (!dims) continue;
        const float top = (pos ? ParseVector(*pos).y : 0.0f) + ParseVector(*dims).y;
        // strtof accepts "inf" and "nan", so a top that is not finite is passed over before it can
        // become the ground.
        if (!std::isfinite(top) || (found && top >= ground)) continue;
        ground = top;
        found = true;
    }
    if (!found) return false;
    m_core.SetGroundPlane(true, ground);
    m_core.SetWorldPhysics(true);
    return true;
}

// Lines: "object <ClassName>", then "<PropName> <value>" lines, then "end";
// a value is the rest of the line or one double-quoted text; '#' starts a
// comment line. Any bad line rejects the whole file.
bool ServerEngine::LoadWorldDescription(const std::string& path, std::vector<WorldObjectDesc>* out) {
    Core::Impl& core = m_core.impl();
    out->clear();
    std::string real;
    std::vector<uint8_t> data;
    const bool absolute = !path.empty() && path[0] == '/';
    // An absolute path is used as given; others have to resolve among the data files.
    if (absolute) real = path;
    if ((!absolute && !core.ResolveDataPath(path.c_str(), &real)) || !ReadDataFile(real, &data)) {
        core.Print("World description \"" + path + "\" cannot be read");
        return false;
    }
    // World files are told by their ending, in any case, and go to their own parser. The size test
    // keeps the subtraction from wrapping on short paths.
    if (path.size() >= 4 && LowerAscii(path.substr(path.size() - 4)) == ".dat") {
        std::string error;
        if (ParseWorldFile(data, out, &error)) return true;
        core.Print("World file \"" + path + "\": " + error);
        return false;
    }

    bool ok = true;
    bool inObject = false;
    int objectLine = 0;
    WorldObjectDesc current;
    // Reports and lets the loop go on, so one run prints every bad line. The file is rejected at
    // the end.
    auto fail = [&](int line, const std::string& what) {
        core.Print(path + ":" + std::to_string(line) + ": " + what);
        ok = false;
    };

    const std::string text(data.begin(), data.end());
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then passes the end of the text and the loop
        // stops.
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
                // The object already open stays open, so the lines that follow are added to it and
                // still get checked.
                continue;
            }
            // The class name has to be one bare word without quotes.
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
            // `current` is empty of meaning after the move, until the next "object" line builds a
            // new one.
            out->push_back(std::move(current));
        } else if (!inObject) {
            fail(lineNumber, "property \"" + keyword + "\" outside an object");
        } else if (rest.empty()) {
            fail(lineNumber, "property \"" + keyword + "\" has no value");
        } else if (rest[0] == '"') {
            // There are no escapes: the next quote ends the value and must be the last character.
            // Two quotes together give an empty value, which cannot be written without them.
            const size_t close = rest.find('"', 1);
            if (close == std::string::npos) {
                fail(lineNumber, "unterminated quote");
            } else if (close + 1 != rest.size()) {
                fail(lineNumber, "unexpected text after the quoted value");
            } else {
                current.properties.emplace_back(keyword, rest.substr(1, close - 1));
            }
        } else {
            // Inner spaces are kept, so a line "Pos 0 10 0" gives "Pos" the value "0 10 0".
            current.properties.emplace_back(keyword, rest);
        }
    }
    // Reported at the line where the object began, since the place of the lost "end" is unknown.
    if (inObject) fail(objectLine, "object \"" + current.className + "\" has no \"end\"");
    // The objects read before a bad line are dropped too, so a caller never gets half a world.
    if (!ok) out->clear();
    return ok;
}

// ---- Decals and the extra flag word ----

EngineResult ServerEngine::SetLightFlags(ObjectHandle object, PolyHandle poly) {
    if (!m_core.impl().Resolve(object)) return RESULT_ERROR;
    // Records the pair of object and polygon and changes nothing on the object itself.
    m_DecalBinds.push_back({object, poly});
    return RESULT_OK;
}

EngineResult ServerEngine::GetPolyInfo(PolyHandle poly, uint32_t* surface) {
    // Counts every query, including those for no polygon.
    ++m_PolyInfoQueries;
    // Zeroed before the check, so a failed query does not leave an old value behind.
    if (surface) *surface = 0;
    if (poly == NO_POLY) return RESULT_NOT_FOUND;
    if (surface) *surface = GetSurfaceFlags(poly);
    return RESULT_OK;
}

EngineResult ServerEngine::SetObjectFlagsExtra(ObjectHandle object, uint32_t flags) {
    ObjectSlot* slot = m_core.impl().Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->flagsExtra = flags;
    return RESULT_OK;
}

int64_t ServerEngine::ObjectFlagsExtra(ObjectHandle object) {
    if (const ObjectSlot* slot = m_core.impl().Resolve(object)) return slot->flagsExtra;
    // The wider return type keeps -1 apart from any flag word: all 32 bits set reads as
    // 4294967295.
    return -1;
}

}  // namespace standin
