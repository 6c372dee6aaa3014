// The state both stand-in engines share: objects, strings, console, errors,
// time, files and the segment-test geometry.
#include <algorithm>
#include <functional>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <tuple>

#include "platform/os/os_files.h"
#include "platform/standin/standin_internal.h"

namespace standin {

// Compares lengths first, then bytes, folding A to Z alone. "Door" equals "dOOR", while bytes
// outside that range must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // ASCII folding: the names are the game's own, and the C library's
    // tolower is a locale lookup per character.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Gives the folded copy used as the key of variables and programs, so lookups ignore ASCII case
// while the original spelling is kept elsewhere.
std::string LowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // as EqualsNoCase folds
    return out;
}

// ---------------------------------------------------------------------------
// Console tokeniser

namespace {
bool IsCommandEnd(char c) { return c == ';' || c == '\n' || c == '\r'; }
// Newline and carriage return are left out because they end a command, see IsCommandEnd.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
}  // namespace

// Reads one command and leaves pos just past its separator, so calling again continues with the
// next. The text say "a;b" c; fov 90 gives the words say, a;b and c, then fov and 90. False means
// that the text is used up, and words is then empty; a null pos counts as used up.
bool NextConsoleCommand(const char*& pos, std::vector<std::string>* words) {
    words->clear();
    if (!pos) return false;
    while (*pos) {
        // One command: words up to an unquoted separator.
        while (*pos && !IsCommandEnd(*pos)) {
            if (IsSpace(*pos)) { ++pos; continue; }
            std::string word;
            bool quoted = false;
            while (*pos && (quoted || (!IsSpace(*pos) && !IsCommandEnd(*pos)))) {
                // A quote switches quoting on or off anywhere in a word and is itself dropped, so
                // ab"c d"e is the single word abc de. Without a closing quote the word runs to the
                // end of the text.
                if (*pos == '"') quoted = !quoted;
                else word.push_back(*pos);
                ++pos;
            }
            // An empty pair of quotes still gives a word, an empty one, which is how a variable
            // can be set to nothing.
            words->push_back(std::move(word));
        }
        if (*pos) ++pos;  // past the separator
        if (!words->empty()) return true;  // empty commands are skipped
    }
    return false;
}

// ---------------------------------------------------------------------------
// Core::Impl

struct Core::Impl::Saved {
    // Kept for dead slots as well as live ones, so that a saved entry's position is the slot's
    // index. The generation tells whether a slot still holds the object it held at the save.
    struct Slot {
        bool alive;
        uint32_t generation;
    };
    std::vector<Slot> slots;
    struct Live {
        // The part of a slot that is restored by plain assignment. The pointers below are stored
        // apart, because they are needed just for an object that was destroyed after the save.
        ObjectValues values;
        // Compared with the slot's tracker on restore to see whether it was replaced.
        const AnimTracker* mainTracker;
        ObjectEntryPoints* game;
        const ClassDefinition* cls;
        // Remains allocated if the object dies: DestroyNow moves the memory of a saved object to
        // held instead of freeing it.
        void* memory;
    };
    std::vector<Live> live;  // the live slots', in slot order
    std::vector<uint32_t> created;  // the live slots in creation order
    std::vector<std::pair<const AnimTracker*, TrackerState>> trackers;
    std::vector<uint32_t> freeSlots;
    std::vector<AttachmentRecord> attachments;
    // Held by value, whereas the running table holds pointers; restoring writes into the existing
    // entries so that pointers to them stay valid.
    std::map<std::string, ConsoleVar> vars;
    std::map<std::string, EngineBase::ConsoleProgramFn> programs;
    struct ModelCounts {
        // Pieces and animations are appended as names are asked for, so a count is enough to cut
        // the lists back.
        size_t pieces = 0;
        size_t anims = 0;  // a character model's grow as the game asks for them
    };
    std::map<std::string, ModelCounts> modelCounts;  // per model
    size_t askedAnims = 0;
    std::unordered_map<uint64_t, std::string> strings;
    uint64_t nextStringId = 0;
    double time = 0.0;
    double frameTime = 0.0;
    std::mt19937 random;
    float gravity = 0.0f;
    uint32_t lastNodeFlags = 0;
    int nodeTests = 0;
    int segmentTests = 0;
    // Lengths of the logs at the save; entries after them are cut off on restore.
    size_t sent = 0, consoleLines = 0, debugLines = 0, errors = 0;
};

Core::Impl::Impl() { messagePool.reserve(kMessagePoolSize); }

// Leaves the watched engine first, then clears the watchers' pointers to this one so that they do
// not reach into it once it is gone. Objects go before the pooled messages, because their
// destructors still run game code.
Core::Impl::~Impl() {
    DetachForeign();
    for (Impl* watcher : watchers) watcher->foreign = nullptr;
    DestroyAll();
    for (Message* message : messagePool) delete message;
}

// Packs the generation into the upper 32 bits and the index plus one into the lower half, along
// with the bit of this engine's handle space. Index 4 at generation 2 is 0x200000005 when that bit
// is clear. The plus one keeps the low part from being zero, which Lookup refuses. The generation
// survives only where pointers have 64 bits.
ObjectHandle Core::Impl::HandleOf(uint32_t index) const {
    const uint64_t bits =
        (static_cast<uint64_t>(slots[index].generation) << 32) | ((uint64_t{index} + 1) | handleSpace);
    return reinterpret_cast<ObjectHandle>(static_cast<uintptr_t>(bits));
}

// Undoes HandleOf and returns null for a handle of the other space, an index out of range, a dead
// slot or an older generation. The last case is what stops a stale handle from reaching a new
// object in the same slot.
const ObjectSlot* Core::Impl::Lookup(uint64_t bits) const {
    if ((bits & kClientSpaceBit) != handleSpace) return nullptr;
    // Masks off the top bit of the low half, leaving the index plus one.
    const uint64_t low = bits & 0x7fffffffu;
    if (low == 0 || low > slotTable.size()) return nullptr;
    const ObjectSlot& slot = *slotTable[low - 1];
    if (!slot.alive || slot.generation != static_cast<uint32_t>(bits >> 32)) return nullptr;
    return &slot;
}

// Tests the space bit alone, so a stale handle of this engine still counts as owned.
bool Core::Impl::OwnsHandle(ObjectHandle object) const {
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) & kClientSpaceBit) == handleSpace;
}

// Copies what a client sees of a server object. It is run for a mirror's slot and its synced copy
// alike, so both start out equal, which SyncField reads as not changed by the client.
void CopyShownFields(const ObjectSlot& from, ObjectSlot* to) {
    to->alive = true;
    to->type = from.type;
    to->pos = from.pos;
    to->rot = from.rot;
    to->dims = from.dims;
    to->flags0 = from.flags0;
    to->flags1 = from.flags1;
    to->userFlags = from.userFlags;
    to->name = from.name;
    for (int i = 0; i < 4; ++i) to->color[i] = from.color[i];
    to->containerCode = from.containerCode;
    to->lightRadius = from.lightRadius;
    to->lightColour = from.lightColour;
    to->model = from.model;
    for (int i = 0; i < ObjectCreateRecord::kSkinCount; ++i) to->skins[i] = from.skins[i];
    to->velocity = from.velocity;
}

// Returns this client's copy of a server object, making it on first sight. The copy is found
// before the server is asked, so it keeps resolving after the server's object has died, until
// DropGoneMirrors erases it. Needs foreign to be set when the copy does not exist yet.
ObjectSlot* Core::Impl::ResolveMirror(uint64_t bits) {
    auto it = mirrors.find(bits);
    if (it != mirrors.end()) return &it->second->slot;
    const ObjectSlot* server = foreign->ResolveBits(bits);
    if (!server) return nullptr;
    auto mirror = std::make_unique<MirrorSlot>();
    CopyShownFields(*server, &mirror->slot);
    CopyShownFields(*server, &mirror->synced);
    // Taken before the move; the slot lives inside the allocation that the map then owns, so the
    // pointer stays good.
    ObjectSlot* slot = &mirror->slot;
    mirrors.emplace(bits, std::move(mirror));
    return slot;
}

namespace {
// A field the client has not changed since the last sync takes the server's value.
template <class T>
void SyncField(T& shown, T& synced, const T& server) {
    // With shown and synced at 5 and the server at 7, shown becomes 7. Had the client set shown to
    // 9, it would stay 9 while synced moves to 7, and the server's value would be taken again
    // after synced had come to equal it.
    if (shown == synced) shown = server;
    synced = server;
}
}  // namespace

void Core::Impl::SyncMirrors() {
    if (!foreign) return;
    for (auto& entry : mirrors) {
        MirrorSlot& m = *entry.second;
        // A copy whose server object was destroyed keeps its last values until it is dropped.
        if (m.serverGone) continue;
        const ObjectSlot* server = foreign->ResolveBits(entry.first);
        if (!server) continue;
        SyncField(m.slot.type, m.synced.type, server->type);
        SyncField(m.slot.pos, m.synced.pos, server->pos);
        SyncField(m.slot.rot, m.synced.rot, server->rot);
        SyncField(m.slot.dims, m.synced.dims, server->dims);
        SyncField(m.slot.flags0, m.synced.flags0, server->flags0);
        SyncField(m.slot.flags1, m.synced.flags1, server->flags1);
        SyncField(m.slot.userFlags, m.synced.userFlags, server->userFlags);
        SyncField(m.slot.name, m.synced.name, server->name);
        SyncField(m.slot.velocity, m.synced.velocity, server->velocity);
        // Remembered to notice a change: the cached definition belongs to the old model name and
        // must be looked up again.
        const std::string model = m.slot.model;
        SyncField(m.slot.model, m.synced.model, server->model);
        if (m.slot.model != model) m.slot.modelDef = nullptr;
        // The four channels go together: if the client changed one, none of them takes the
        // server's value. It is tested before the loop, which overwrites the synced colour it
        // compares with.
        const bool colourKept = std::equal(m.slot.color, m.slot.color + 4, m.synced.color);
        for (int i = 0; i < 4; ++i) {
            if (colourKept) m.slot.color[i] = server->color[i];
            m.synced.color[i] = server->color[i];
        }
    }
}

// Called by the server from DestroyNow while the slot still has its values. A copy is made even
// for an object this client had not seen, so that DropGoneMirrors reports its handle through
// Forget as well.
void Core::Impl::ForeignRemoved(ObjectHandle object, const ObjectSlot& slot) {
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    auto it = mirrors.find(bits);
    if (it == mirrors.end()) {
        auto mirror = std::make_unique<MirrorSlot>();
        CopyShownFields(slot, &mirror->slot);
        CopyShownFields(slot, &mirror->synced);
        it = mirrors.emplace(bits, std::move(mirror)).first;
    }
    // The copy is marked, not erased, so pointers and handles in use on the client hold until
    // DropGoneMirrors.
    it->second->serverGone = true;
}

void Core::Impl::DropGoneMirrors() {
    std::vector<uint64_t> gone;
    for (const auto& entry : mirrors)
        if (entry.second->serverGone) gone.push_back(entry.first);
    // Sorting makes the removal order depend on the handles alone and not on how the map is laid
    // out. The generation is in the upper bits, so lower generations go first.
    std::sort(gone.begin(), gone.end());
    for (uint64_t bits : gone) {
        // Runs the removal callback while the copy still resolves, so the callback can look at the
        // object.
        Forget(reinterpret_cast<ObjectHandle>(static_cast<uintptr_t>(bits)));
        // Searched again because the callback may have changed the map.
        auto it = mirrors.find(bits);
        if (it != mirrors.end()) {
            DropTrackers(it->second->slot);
            mirrors.erase(it);
        }
    }
}

// Drops the copies without calling Forget, so no removal callback runs for them. Trackers go
// first, while the slots that list them still exist.
void Core::Impl::DetachForeign() {
    for (auto& entry : mirrors) DropTrackers(entry.second->slot);
    mirrors.clear();
    if (foreign) {
        // Taken off the server's list so that it does not report later removals to this engine.
        auto& list = foreign->watchers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    foreign = nullptr;
}

// Handles of this engine's own space go to Lookup. The others resolve through a copy when a server
// is attached and give null otherwise, so a client changes its copy and not the server's slot.
ObjectSlot* Core::Impl::ResolveBits(uint64_t bits) {
    if ((bits & kClientSpaceBit) != handleSpace) return foreign ? ResolveMirror(bits) : nullptr;
    return const_cast<ObjectSlot*>(Lookup(bits));
}

// Unlike Resolve this looks at own objects alone and creates no copy. An object marked for removal
// is still live until Flush destroys it.
bool Core::Impl::IsLive(ObjectHandle object) const {
    return Lookup(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object))) != nullptr;
}

ObjectSlot* Core::Impl::Resolve(ObjectHandle object) {
    return ResolveBits(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
}

// Fills a slot from the record and links it at the end of the creation order. Freed slots are
// reused from the back of the list before a new one is added. Null means that RecordFails refused
// the record, and nothing has been touched then.
ObjectHandle Core::Impl::Create(const ObjectCreateRecord& record) {
    if (RecordFails(record)) return nullptr;
    uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        // slotTable holds pointers into slots, which relies on slots being a deque: growing it at
        // the end does not move existing elements.
        slotTable.push_back(&slots.emplace_back());
    }
    ObjectSlot& slot = slots[index];
    // The generation is carried across the reset; losing it would let handles to earlier objects
    // in this slot resolve again.
    const uint32_t generation = slot.generation;
    slot = ObjectSlot();
    slot.generation = generation;
    slot.alive = true;
    // A zero type in the record means a plain model object.
    slot.type = record.m_ObjectType ? record.m_ObjectType : OBJTYPE_MODEL;
    slot.flags0 = record.m_Flags;
    slot.flags1 = record.m_Flags2;
    slot.pos = record.m_Pos;
    slot.rot = record.m_Rotation;
    // The bound covers a name that fills its array without a terminator.
    slot.name.assign(record.m_Name, strnlen(record.m_Name, sizeof(record.m_Name)));
    slot.userFlags = record.m_UserData;
    slot.containerCode = record.m_ContainerCode;
    SetFilenames(slot, record);
    // A volume takes the box of the world model its file name names.
    if (slot.type == OBJTYPE_CONTAINER) {
        auto box = worldModels.find(VirtualFileKey(slot.model));
        if (box != worldModels.end()) {
            // Dims are half sizes around the centre: a box from (0,0,0) to (4,2,6) gives position
            // (2,1,3) and dims (2,1,3). This replaces the record's position and the dims set by
            // SetFilenames.
            slot.pos = (box->second.min + box->second.max) * 0.5f;
            slot.dims = (box->second.max - box->second.min) * 0.5f;
        }
    }
    // The list is threaded through the slots by index and not by pointer, with kNoSlot at both
    // ends.
    slot.prevCreated = lastCreated;
    if (lastCreated != ObjectSlot::kNoSlot) slots[lastCreated].nextCreated = index;
    else firstCreated = index;
    lastCreated = index;
    // A new object may have to enter the segment test's grid.
    ObjectsChanged();
    return HandleOf(index);
}

// Assigned in place, so that names no longer than the last allocate nothing,
// and only where they differ (most skins stay empty).
void Core::Impl::SetFilenames(ObjectSlot& slot, const ObjectCreateRecord& record) {
    auto set = [](std::string& name, const char (&text)[ObjectCreateRecord::kNameSize]) {
        // strnlen stops at the array's end, so text without a terminator is read no further than
        // its field.
        const std::string_view value(text, strnlen(text, sizeof(text)));
        if (name != value) name.assign(value);
    };
    set(slot.model, record.m_Filename);
    for (int i = 0; i < ObjectCreateRecord::kSkinCount; ++i) set(slot.skins[i], record.m_SkinNames[i]);
    slot.hiddenPieces = 0;  // a newly set model shows every piece
    // Cleared before ModelOf, as the cached definition may belong to the previous file name.
    slot.modelDef = nullptr;
    const ModelDef& def = ModelOf(slot);
    // Without known dims the object keeps those it had, so a change of model alone does not shrink
    // it to nothing.
    if (def.hasDims) {
        slot.dims = def.dims;
        ObjectsChanged();
    }
}

// Model folds its argument in the same way, so \Models\A and /models/a name one definition.
std::string Core::Impl::ModelKey(const std::string& modelFile) {
    std::string key = LowerAscii(modelFile);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// The key is built in a kept buffer: looking up a known model allocates nothing.
ModelDef& Core::Impl::Model(const std::string& modelFile) {
    modelKeyScratch.assign(modelFile);
    for (char& c : modelKeyScratch)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Hit on most calls once a model is known. The index leads to definitions owned by models,
    // whose addresses have to stay put.
    const auto found = modelIndex.find(modelKeyScratch);
    if (found != modelIndex.end()) return *found->second;
    // An unknown file gets an empty definition, so asking for a model does not fail.
    ModelDef& def = models[modelKeyScratch];
    modelIndex.emplace(modelKeyScratch, &def);
    if (IsCharacterModel(modelKeyScratch)) GiveCharacterBody(def);
    // Vehicle models: the transport's two animations.
    const size_t vehicleStart = modelKeyScratch.rfind('/', 0) == 0 ? 1 : 0;
    if (modelKeyScratch.compare(vehicleStart, 16, "models/vehicles/") == 0) {
        def.anims = {"IdleDoorClosed", "InMotion"};
        // Kept as long as anims, one entry per animation, here without dims of their own.
        def.animDims.assign(def.anims.size(), {false, Vector3()});
    }
    return def;
}

// Marks the object and returns; Flush destroys it later. Until then the handle resolves and the
// object can still be used. Removing twice succeeds and changes nothing more.
EngineResult Core::Impl::Remove(ObjectHandle object) {
    ObjectSlot* slot = OwnsHandle(object) ? Resolve(object) : nullptr;  // a server object is the server's
    if (!slot) return RESULT_ERROR;
    slot->removing = true;
    removalsPending = true;
    return RESULT_OK;
}

// What is kept about an object by its handle goes with it: a long game makes
// and removes objects without end.
void Core::Impl::Forget(ObjectHandle object) {
    // Runs before the object's state goes away, so the callback can still resolve the handle.
    if (onRemove) onRemove(object);
    viewModelParams.erase(object);
}

// Runs the object's destructor chain and frees its slot for reuse.
void Core::Impl::DestroyNow(uint32_t index) {
    // The order matters: callback and watchers first, while the slot still holds the object, then
    // the destructor, then its memory, and the slot last. The destructor may create or mark
    // further objects.
    slots[index].destroying = true;
    const ObjectHandle handle = HandleOf(index);
    Forget(handle);
    // Watching clients copy the object's last values here, so this has to come before the slot is
    // reset.
    for (Impl* watcher : watchers) watcher->ForeignRemoved(handle, slots[index]);
    ObjectEntryPoints* game = slots[index].game;
    const ClassDefinition* cls = slots[index].cls;
    void* memory = slots[index].memory;
    if (game && cls && cls->m_DestructFn) cls->m_DestructFn(game);
    // Erased while the pointer is still known; a later object could be allocated at the same
    // address.
    if (game) gameToSlot.erase(game);
    if (memory && IsKept(index)) held.push_back(memory);  // the rewind may bring it back
    else if (memory) ::operator delete(memory, std::align_val_t{16});
    ObjectSlot& slot = slots[index];
    DropTrackers(slot);
    // Unlinks the slot from the creation order by joining its neighbours; the end pointers move
    // when it was first or last.
    if (slot.prevCreated != ObjectSlot::kNoSlot) slots[slot.prevCreated].nextCreated = slot.nextCreated;
    else firstCreated = slot.nextCreated;
    if (slot.nextCreated != ObjectSlot::kNoSlot) slots[slot.nextCreated].prevCreated = slot.prevCreated;
    else lastCreated = slot.prevCreated;
    ObjectsChanged();
    // The next object here gets a new generation, which makes old handles stale. After 0xffffffff
    // the count goes to 1, since 0 is skipped.
    const uint32_t next = slot.generation + 1;
    slot = ObjectSlot();
    slot.generation = next == 0 ? 1 : next;
    // Pushed at the back, where Create looks first, so the slot freed last is the next to be
    // reused.
    freeSlots.push_back(index);
}

// Destroys every marked object. Destructors may mark more objects, so this
// repeats until none is left; a nested call returns at once.
void Core::Impl::Flush() {
    // A destructor may call this again through game code; the flag sends it back, and the outer
    // loop picks up what it marked.
    if (flushing || !removalsPending) return;
    flushing = true;
    std::vector<uint32_t>& marked = removalScratch;  // kept: removing allocates nothing once warm
    for (;;) {
        marked.clear();
        for (uint32_t i = 0; i < slotTable.size(); ++i)  // the table: indexing the deque costs more
            if (const ObjectSlot& slot = *slotTable[i]; slot.alive && slot.removing && !slot.destroying)
                marked.push_back(i);
        // An empty pass is the way out. A destructor that keeps creating and removing objects
        // would keep the loop going.
        if (marked.empty()) break;
        for (uint32_t index : marked) DestroyNow(index);
    }
    // Cleared at the end, because destructors set it again while the loop runs.
    removalsPending = false;
    flushing = false;
}

// An emptied world hands out its slots lowest first again, as a fresh one
// does, so objects made anew update in the same order as the first time.
void Core::Impl::DestroyAll() {
    for (auto& slot : slots)
        if (slot.alive) slot.removing = true;
    removalsPending = true;
    Flush();
    // Flush may have set memory aside for a rewind; it is released here, so afterwards the saved
    // objects that owned it cannot come back.
    FreeHeld();
    if (freeSlots.size() == slots.size()) std::sort(freeSlots.begin(), freeSlots.end(), std::greater<uint32_t>());
}

// The list owns the memory of objects that were saved and have since died. Their destructors have
// already run, so raw memory is all that is released.
void Core::Impl::FreeHeld() {
    for (void* memory : held) ::operator delete(memory, std::align_val_t{16});
    held.clear();
}

// True when the slot still holds the object that it held at the save. A slot reused since has
// another generation, and its memory can be freed at once.
bool Core::Impl::IsKept(uint32_t index) const {
    return saved && index < saved->slots.size() && saved->slots[index].alive &&
           saved->slots[index].generation == slots[index].generation;
}

// Takes a snapshot for RestoreState and replaces the previous one. Slots, variables, programs,
// attachments and strings are copied; models and logs are recorded by their lengths. The objects'
// own memory is not copied here.
void Core::Impl::SaveState() {
    // Memory held for the previous snapshot is of no use to the new one.
    FreeHeld();
    saved = std::make_unique<Saved>();
    for (uint32_t i = firstCreated; i != ObjectSlot::kNoSlot; i = slots[i].nextCreated) saved->created.push_back(i);
    for (ObjectSlot& slot : slots) {
        saved->slots.push_back({slot.alive, slot.generation});
        if (!slot.alive) continue;
        // One entry per live slot, in slot order. The readers step through this list in parallel
        // with the slots flagged alive and would go out of step if either changed its order.
        saved->live.push_back({slot, slot.mainTracker.get(), slot.game, slot.cls, slot.memory});
        for (AnimTracker* tracker : slot.trackers)
            if (const TrackerState* state = Tracker(tracker)) saved->trackers.emplace_back(tracker, *state);
    }
    saved->freeSlots = freeSlots;
    saved->attachments = attachments;
    for (const auto& [key, var] : vars) saved->vars.emplace(key, *var);
    saved->programs = programs;
    for (const auto& [key, def] : models) saved->modelCounts.emplace(key, Saved::ModelCounts{def.pieces.size(), def.anims.size()});
    saved->askedAnims = askedAnims.size();
    {
        // Strings have a lock of their own, as have their other users below, so the copy and the
        // next id are taken together.
        std::lock_guard<std::mutex> lock(stringsLock);
        saved->strings = strings;
        saved->nextStringId = nextStringId;
    }
    saved->time = time;
    saved->frameTime = frameTime;
    // Copies the generator's whole state, so the same random numbers follow after a restore.
    saved->random = random;
    saved->gravity = gravity;
    saved->lastNodeFlags = lastNodeFlags;
    saved->nodeTests = nodeTests;
    saved->segmentTests = segmentTests;
    saved->sent = sent.size();
    saved->consoleLines = consoleLines.size();
    saved->debugLines = debugLines.size();
    saved->errors = errors.size();
}

// Tells whether RestoreState can bring the saved objects back. It refuses when an object made
// since is alive, when a saved slot was reused, when an object is waiting for removal, or when the
// memory of a dead one is no longer held. Objects that were made and destroyed in between do not
// matter.
bool Core::Impl::SameObjectsAsSaved() const {
    if (!saved || flushing) return false;
    size_t index = 0;
    auto live = saved->live.begin();
    for (const ObjectSlot& slot : slots) {
        // Null for slots added after the save; these must be dead, like the ones that were empty
        // then.
        const Saved::Slot* was = index < saved->slots.size() ? &saved->slots[index] : nullptr;
        ++index;
        if (slot.removing) return false;
        if (!(was && was->alive)) {
            if (slot.alive) return false;  // made since
            continue;
        }
        // A kept object removed since comes back when its memory was held.
        const Saved::Live& values = *live++;
        // A live slot must have the saved generation. A dead one needs its memory in held, unless
        // it had no memory to begin with.
        if (slot.alive ? slot.generation != was->generation
                       : values.memory && std::find(held.begin(), held.end(), values.memory) == held.end())
            return false;
    }
    // A tracker the game took off its model since may be gone with its owner.
    for (const auto& [tracker, was] : saved->trackers)
        if (trackers.find(tracker) == trackers.end()) return false;
    return true;
}

// Variables and models made since are dropped, the others get their values
// back in place, so that handles and cached definitions of the kept ones stay good.
void Core::Impl::RestoreState() {
    // Slots added since stay, free and as new, ahead of the saved free list: they
    // are handed out in the order new slots would be, without being made again.
    const uint32_t count = static_cast<uint32_t>(saved->slots.size());
    // Expects what SameObjectsAsSaved checks. Objects are put back first, then the creation order,
    // trackers and free list, and after them the tables, counters and logs.
    freeSlots.clear();
    uint32_t index = 0;
    auto live = saved->live.begin();
    for (ObjectSlot& slot : slots) {
        // Generations go back as well, so that handles made before the save resolve again and
        // objects created after a restore get the same handles as the first time.
        slot.generation = index < count ? saved->slots[index].generation : 1;
        slot.modelDef = nullptr;  // looked up again on use
        ++index;
        if (index > count || !saved->slots[index - 1].alive) continue;
        if (!slot.alive) {  // removed since: back in its held memory, which the caller fills again
            slot.alive = true;
            slot.game = live->game;
            slot.cls = live->cls;
            slot.memory = live->memory;
            // DestroyNow had erased this entry, so the way from the game pointer to the slot is
            // rebuilt.
            if (slot.game) gameToSlot[slot.game] = index - 1;
            // Taken off the list because the slot owns the memory again; left there, FreeHeld
            // would release it under a live object.
            held.erase(std::remove(held.begin(), held.end(), slot.memory), held.end());
        }
        // The kept objects' values back whole; a main tracker made since goes
        // (its record with the others' below).
        static_cast<ObjectValues&>(slot) = live->values;
        // Compared by address: a tracker that is not the saved one is destroyed, and a saved one
        // stays.
        if (slot.mainTracker.get() != live->mainTracker) slot.mainTracker.reset();
        ++live;
    }
    // Every object made since is gone: the creation order is the saved one.
    firstCreated = lastCreated = ObjectSlot::kNoSlot;
    // Relinks the list from scratch, which also drops the links of objects that came and went
    // since the save.
    for (uint32_t i : saved->created) {
        slots[i].prevCreated = lastCreated;
        slots[i].nextCreated = ObjectSlot::kNoSlot;
        if (lastCreated != ObjectSlot::kNoSlot) slots[lastCreated].nextCreated = i;
        else firstCreated = i;
        lastCreated = i;
    }
    trackers.clear();
    for (const auto& [tracker, state] : saved->trackers) trackers.emplace(tracker, state);
    ObjectsChanged();
    // With 3 slots saved and 5 now, this pushes 4 and then 3, and the saved free list follows.
    // Create takes from the back, so it uses up the saved list and then goes on with 3 and 4.
    for (uint32_t i = index; i > count; --i) freeSlots.push_back(i - 1);
    freeSlots.insert(freeSlots.end(), saved->freeSlots.begin(), saved->freeSlots.end());
    attachments = saved->attachments;
    // Both maps are in key order and the saved keys are all still there: one walk.
    auto wasVar = saved->vars.begin();
    for (auto it = vars.begin(); it != vars.end();) {
        // A key that differs from the next saved one was added since and is erased. The walk works
        // because RemoveVar leaves undefined variables in the map.
        if (wasVar == saved->vars.end() || it->first != wasVar->first) {
            it = vars.erase(it);
            continue;
        }
        ConsoleVar& var = *it->second;
        const ConsoleVar& was = (wasVar++)->second;
        // Assigned where different, which spares copying strings that have not changed.
        if (var.value != was.value) var.value = was.value;
        if (var.name != was.name) var.name = was.name;
        var.defined = was.defined;
        var.flags = was.flags;
        ++it;
    }
    programs = saved->programs;
    auto wasModel = saved->modelCounts.begin();
    for (auto it = models.begin(); it != models.end();) {
        if (wasModel == saved->modelCounts.end() || it->first != wasModel->first) {
            // The index entry goes first, while the key is still there to be read; it would
            // otherwise point at an erased definition.
            modelIndex.erase(it->first);
            it = models.erase(it);
            continue;
        }
        ModelDef& def = it->second;
        const Saved::ModelCounts& was = (wasModel++)->second;
        CutTo(def.pieces, was.pieces);
        if (def.anims.size() > was.anims) {  // animations asked for since: gone, with their lengths and keys
            CutTo(def.anims, was.anims);
            CutTo(def.animDims, was.anims);
            // With 2 animations saved and 5 now, the names from index 2 on are cut, and so are the
            // lengths and keys stored under 2 or higher.
            const auto first = static_cast<ModelAnim>(was.anims);
            def.animLengths.erase(def.animLengths.lower_bound(first), def.animLengths.end());
            def.animKeys.erase(def.animKeys.lower_bound(first), def.animKeys.end());
        }
        ++it;
    }
    CutTo(askedAnims, saved->askedAnims);  // the kept models' lists were cut to within it
    {
        // Handles are never reused: none made since and as many live means none freed either.
        std::lock_guard<std::mutex> lock(stringsLock);
        // Copying the table is skipped when nothing was made or freed, which also leaves text
        // pointers that were given out earlier valid.
        if (nextStringId != saved->nextStringId || strings.size() != saved->strings.size()) strings = saved->strings;
        nextStringId = saved->nextStringId;
    }
    time = saved->time;
    frameTime = saved->frameTime;
    random = saved->random;
    gravity = saved->gravity;
    lastNodeFlags = saved->lastNodeFlags;
    nodeTests = saved->nodeTests;
    segmentTests = saved->segmentTests;
    CutTo(sent, saved->sent);
    CutTo(consoleLines, saved->consoleLines);
    CutTo(debugLines, saved->debugLines);
    CutTo(errors, saved->errors);
}

// The handle is the id itself dressed up as a pointer; it must not be dereferenced, and StringText
// turns it into text.
StringHandle Core::Impl::NewString(const std::string& text) {
    std::lock_guard<std::mutex> lock(stringsLock);
    const uint64_t id = nextStringId++;
    strings.emplace(id, text);
    return reinterpret_cast<StringHandle>(static_cast<uintptr_t>(id));
}

void Core::Impl::FreeString(StringHandle handle) {
    std::lock_guard<std::mutex> lock(stringsLock);
    // Freeing an unknown or already freed handle erases nothing and does no harm.
    strings.erase(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
}

// An unknown handle gives an empty text, not null. The pointer refers to the stored string and is
// good until that string is freed or the table is replaced by a restore.
const char* Core::Impl::StringText(StringHandle handle) const {
    std::lock_guard<std::mutex> lock(stringsLock);
    auto it = strings.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
    return it == strings.end() ? "" : it->second.c_str();
}

void Core::Impl::Print(const std::string& text) {
    // A sink takes the text over entirely: it is neither kept in consoleLines nor echoed.
    if (printSink) {
        printSink(text);
        return;
    }
    consoleLines.push_back(text);
    if (echo) {
        std::fputs(text.c_str(), stdout);
        // Adds a line end where the text has none, so each echoed text starts on its own line.
        if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

// Folds the name into a kept buffer, which saves an allocation for repeated lookups. A variable
// that has an entry but is not defined gives null, like an unknown one.
ConsoleVar* Core::Impl::FindVar(std::string_view name) {
    varKey.assign(name);
    for (char& c : varKey)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // as LowerAscii
    auto it = vars.find(varKey);
    return it == vars.end() || !it->second->defined ? nullptr : it->second.get();
}

// Returns an entry even for an unknown name, marked as not defined. The variable lives behind a
// pointer, so its address stays the same when it gets a value later.
ConsoleVar& Core::Impl::VarEntry(const std::string& name) {
    auto& var = vars[LowerAscii(name)];
    if (!var) {
        var = std::make_unique<ConsoleVar>();
        var->name = name;
        var->defined = false;
    }
    return *var;
}

void Core::Impl::SetVar(const std::string& name, const std::string& value) {
    ConsoleVar& var = VarEntry(name);
    // The spelling of whoever defines the variable wins over that of an earlier mere reference;
    // once it is defined, later spellings are ignored.
    if (!var.defined) var.name = name;
    var.value = value;
    var.defined = true;
}

// Runs the commands of a line in order. Programs take precedence over variables of the same name.
// For other words, one alone prints the variable, and more words set it, creating it if needed.
void Core::Impl::RunConsole(const char* line) {
    const char* pos = line;
    std::vector<std::string> words;
    while (NextConsoleCommand(pos, &words)) {
        auto program = programs.find(LowerAscii(words[0]));
        if (program != programs.end()) {
            // Copied out first, because the program may change the table that the iterator points
            // into.
            const EngineBase::ConsoleProgramFn fn = program->second;
            std::vector<std::string> args(words.begin() + 1, words.end());
            std::vector<char*> argv;
            // The arguments are the program's own writable copies, valid until it returns. The
            // count leaves out the program's name, and the extra null at the end is not counted
            // either.
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            fn(static_cast<int>(args.size()), argv.data());
            continue;
        }
        // A leading '+' creates the variable; its name is the rest.
        const bool create = words[0].size() > 1 && words[0][0] == '+';
        const std::string name = create ? words[0].substr(1) : words[0];
        if (words.size() == 1) {
            if (ConsoleVar* var = FindVar(name)) {
                // With a leading + an existing variable is left alone and nothing is printed; a
                // missing one is made with an empty value.
                if (!create) Print(var->name + " = \"" + var->value + "\"");
            } else if (create) {
                SetVar(name, "");
            } else {
                Print("Unknown command or variable \"" + name + "\"");
            }
            continue;
        }
        // The remaining words are joined with single spaces, so name a   b stores "a b"; quoting
        // keeps the original blanks.
        std::string value = words[1];
        for (size_t i = 2; i < words.size(); ++i) value += " " + words[i];
        SetVar(name, value);
    }
}

// ---------------------------------------------------------------------------
// Files

namespace {
// Finds `component` in `dir`, preferring an exact match, else ignoring case.
bool FindEntry(const std::filesystem::path& dir, const std::string& component, std::filesystem::path* out) {
    std::error_code ec;
    const std::filesystem::path exact = dir / component;
    // Looks at the entry itself and not at a link's target, so a link counts as present even when
    // what it points to is missing.
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) {
        *out = exact;
        return true;
    }
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        // The first match in directory order wins when several names differ only in case. Callers
        // pass the same path as dir and out, so out is written just before returning.
        if (EqualsNoCase(it->path().filename().string(), component)) {
            *out = it->path();
            return true;
        }
    }
    return false;
}

// The components of a data-relative name ('\' or '/' separated); false for an
// absolute name, a drive letter, "..", or no component at all.
bool SplitDataName(const char* name, std::vector<std::string>* parts) {
    parts->clear();
    if (!name || !*name) return false;
    std::string text = name;
    // Backslashes are turned first, so the checks below see one kind of separator.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text[0] == '/') return false;
    if (text.size() >= 2 && text[1] == ':') return false;  // a drive letter
    size_t start = 0;
    // Splits at slashes: a//./b gives a and b. The last component sets start past the end, which
    // finishes the loop.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string component = text.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        // Refusing the name here keeps the walk from stepping up out of the root.
        if (component == "..") return false;
        parts->push_back(std::move(component));
    }
    return !parts->empty();
}

std::filesystem::path RootPath(const std::string& root) {
    // An empty root stands for the current directory.
    return root.empty() ? std::filesystem::path(".") : std::filesystem::path(root);
}
}  // namespace

// Walks down from the root one component at a time, so case is ignored in folder names as well as
// in the file name. The last one must be a regular file. On failure path is left untouched.
bool ResolveUnder(const std::string& root, const char* name, std::string* path) {
    std::vector<std::string> parts;
    if (!SplitDataName(name, &parts)) return false;
    std::filesystem::path current = RootPath(root);
    for (const std::string& component : parts)
        if (!FindEntry(current, component, &current)) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(current, ec)) return false;
    *path = current.string();
    return true;
}

// Like ResolveUnder, but the file need not exist and missing folders are made on the way. An
// existing entry that differs in case is reused, so writing Game.cfg goes to an existing game.cfg.
// Folders already made stay if a later step fails.
bool ResolveForWriting(const std::string& root, const char* name, std::string* path) {
    std::vector<std::string> parts;
    if (!SplitDataName(name, &parts)) return false;
    std::filesystem::path current = RootPath(root);
    std::error_code ec;
    // Stops before the last component, which is the file's name.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::filesystem::path next;
        if (FindEntry(current, parts[i], &next)) {
            if (!std::filesystem::is_directory(next, ec)) return false;
        } else {
            next = current / parts[i];
            if (!std::filesystem::create_directory(next, ec) || ec) return false;
        }
        current = next;
    }
    std::filesystem::path file;
    if (FindEntry(current, parts.back(), &file)) {
        if (std::filesystem::is_directory(file, ec)) return false;
    } else {
        file = current / parts.back();
    }
    *path = file.string();
    return true;
}

// Tries the search roots in their order and the data root last, so a file in a search root hides
// one of the same name in the data root.
bool Core::Impl::ResolveDataPath(const char* name, std::string* path) const {
    for (const std::string& root : searchRoots)
        if (ResolveUnder(root, name, path)) return true;
    return ResolveUnder(dataRoot, name, path);
}

namespace {
// A read-only stream over bytes it owns. m_pos does not go past the end of the data, and the
// subtractions below rely on that so as not to wrap round.
class FileStream final : public EngineStream {
public:
    explicit FileStream(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    EngineResult Read(void* out, uint32_t size) override {
        // A read either gets what it asked for or fails without moving; there are no partial
        // reads.
        if (size > m_data.size() - m_pos) return RESULT_ERROR;
        if (size) std::memcpy(out, m_data.data() + m_pos, size);
        m_pos += size;
        return RESULT_OK;
    }
    EngineResult GetLen(uint32_t* length) override {
        if (!length) return RESULT_BAD_PARAMS;
        *length = static_cast<uint32_t>(m_data.size());
        return RESULT_OK;
    }
    EngineResult GetPos(uint32_t* position) override {
        if (!position) return RESULT_BAD_PARAMS;
        *position = static_cast<uint32_t>(m_pos);
        return RESULT_OK;
    }
    EngineResult SeekTo(uint32_t position) override {
        // The end itself is a valid position; a nonempty read from there fails.
        if (position > m_data.size()) return RESULT_ERROR;
        m_pos = position;
        return RESULT_OK;
    }
    // Reads a two-byte length, low byte first, and then that many characters. The bytes 3, 0, a,
    // b, c give "abc"; with a capacity of 3 the result is "ab".
    EngineResult ReadString(char* out, uint32_t capacity) override {
        if (out && capacity) out[0] = '\0';
        if (m_data.size() - m_pos < 2) return RESULT_ERROR;
        const size_t length = m_data[m_pos] | (static_cast<size_t>(m_data[m_pos + 1]) << 8);
        if (m_data.size() - m_pos - 2 < length) {
            // The length promises more than is left, so the position goes to the end and later
            // nonempty reads fail too.
            m_pos = m_data.size();
            return RESULT_ERROR;
        }
        if (out && capacity) {
            const size_t kept = std::min<size_t>(length, capacity - 1);
            std::memcpy(out, m_data.data() + m_pos + 2, kept);
            out[kept] = '\0';
        }
        // Moves past the whole stored string even when the copy was cut or no buffer was given, so
        // the next field is read from the right place.
        m_pos += 2 + length;
        return RESULT_OK;
    }
    // The stream deletes itself, so it must come from new and not be used after this.
    void Release() override { delete this; }

private:
    std::vector<uint8_t> m_data;
    size_t m_pos = 0;
};

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    data->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data->insert(data->end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    // The size limit keeps lengths and positions within the 32 bits that the stream interface
    // reports. After a failure data may hold part of the file.
    return ok && data->size() <= 0xffffffffu;
}

constexpr int kMaxConfigDepth = 8;  // config files that run config files

// A name that reads back as one word: no blanks, quotes, separators or control characters.
bool WritableName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // NextConsoleCommand would split or alter a name with one of these characters. Bytes from
        // 0x80 up are allowed.
        if (u <= 0x20 || u == 0x7f || c == '"' || c == ';') return false;
    }
    return true;
}

// The value as it can stand between quotes on one line.
std::string WritableValue(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The tokeniser has no escape for a quote, so it becomes an apostrophe: say "hi" is saved
        // as say 'hi'. Control characters become blanks, because a line break would end the line
        // in the file.
        if (c == '"') c = '\'';
        else if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return out;
}
}  // namespace

// Runs the lines of a config file as console commands. The write root is searched first, so a file
// saved there by WriteConfig is preferred to one of the same name in the data folders.
EngineResult Core::Impl::RunConfig(const char* fileName) {
    std::string path;
    std::vector<uint8_t> data;
    const bool found = (!writeRoot.empty() && ResolveUnder(writeRoot, fileName, &path)) ||
                       ResolveDataPath(fileName, &path);
    if (!found || !ReadWholeFile(path, &data)) return RESULT_ERROR;
    // Stops a file that runs itself, directly or through others: the ninth level is refused with a
    // message, and the levels above it carry on.
    if (configDepth >= kMaxConfigDepth) {
        Print(std::string("Config file \"") + fileName + "\" not run: config files nested too deep");
        return RESULT_ERROR;
    }
    ++configDepth;
    ForEachLine(data, [this](const std::string& line) { RunConsole(line.c_str()); });
    --configDepth;
    return RESULT_OK;
}

EngineResult Core::Impl::WriteConfig(const char* fileName, uint32_t flags) {
    std::string path;
    // Without a write root the file goes to the data root, where RunConfig looks as well.
    if (!ResolveForWriting(writeRoot.empty() ? dataRoot : writeRoot, fileName, &path)) return RESULT_ERROR;
    std::string text;
    for (const auto& entry : vars) {
        const ConsoleVar& var = *entry.second;
        // One common flag bit is enough to be written. Undefined variables are skipped, as are
        // names that would not read back as one word.
        if (!var.defined || !(var.flags & flags) || !WritableName(var.name)) continue;
        text += var.name + " \"" + WritableValue(var.value) + "\"\n";
    }
    // A reader of the file (another program) sees the old file or the new one,
    // whole; a second writer at the same time (a client closing while the host
    // it started saves) writes a temporary file of its own.
    os::WholeFileWrite out(path.c_str(), "wb");
    if (out.File()) std::fwrite(text.data(), 1, text.size(), out.File());
    return out.Finish() ? RESULT_OK : RESULT_ERROR;
}

// ---------------------------------------------------------------------------
// Geometry

namespace {
// Entry of the segment from+t*d into the box, for a start outside the box.
bool SegmentBox(const Vector3& from, const Vector3& d, const Vector3& mn, const Vector3& mx, float* tHit,
                Vector3* normal) {
    const float o[3] = {from.x, from.y, from.z};
    const float dir[3] = {d.x, d.y, d.z};
    const float lo[3] = {mn.x, mn.y, mn.z};
    const float hi[3] = {mx.x, mx.y, mx.z};
    bool inside = true;
    for (int i = 0; i < 3; ++i)
        if (o[i] < lo[i] || o[i] > hi[i]) inside = false;
    // A start on the surface counts as inside because the comparisons include the limits, so a
    // segment that begins touching a box does not hit it.
    if (inside) return false;
    // Clips the segment against the three pairs of faces. The entry is the latest of the near
    // crossings and the exit the earliest of the far ones. From x = -3 with d.x = 10 against a box
    // from -1 to 1, it enters at 0.2 and leaves at 0.4, with the normal (-1,0,0).
    float tEnter = -1.0f, tExit = 2.0f;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // No movement along this axis: dividing would fail, and the start alone decides whether
        // the segment can be between the two faces.
        if (dir[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o[i]) / dir[i];
        float t2 = (hi[i] - o[i]) / dir[i];
        float faceSign = -1.0f;  // entering through the low face
        // Moving in the negative direction meets the high face first, so the crossings swap and
        // the normal turns round.
        if (t1 > t2) {
            std::swap(t1, t2);
            faceSign = 1.0f;
        }
        // The first usable axis is taken whatever its value, so that the starting -1 cannot hide
        // an earlier crossing. On equal values the earlier axis keeps the normal.
        if (axis < 0 || t1 > tEnter) {
            tEnter = t1;
            axis = i;
            sign = faceSign;
        }
        tExit = std::min(tExit, t2);
    }
    // Entering after leaving means that the segment passes by. An entry outside 0 to 1 is behind
    // the start or beyond the end.
    if (axis < 0 || tEnter > tExit || tEnter < 0.0f || tEnter > 1.0f) return false;
    *tHit = tEnter;
    *normal = Vector3(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
    return true;
}

bool BoxHolds(const Vector3& mn, const Vector3& mx, const Vector3& p) {
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

constexpr size_t kHitRoom = 64;  // the outermost test's hit list, made once
}  // namespace

// The outermost test reuses one hit list, so a frame's tests do not allocate;
// a test run from a filter gets its own.
// Objects with the ray-hit flag and a box; containers never stop a segment.
bool Core::Impl::HitsRays(const ObjectSlot& slot) const {
    if (!(slot.flags0 & OF_RAY_HIT) || slot.type == OBJTYPE_CONTAINER) return false;
    // Dims must be zero on all three axes to count as no box; a flat one with a single zero can
    // still be hit.
    return !(slot.dims.x == 0.0f && slot.dims.y == 0.0f && slot.dims.z == 0.0f);
}

// Gathers the crossings with the ground, polygons and objects, sorts them by distance and returns
// the first that the filters accept. Because the filters run after gathering, they see candidates
// nearest first and are not asked about anything behind the accepted hit. Without a hit, info is
// left untouched.
bool Core::Impl::Intersect(const SegmentQuery& query, SegmentHit* info) {
    using Hit = IntersectHit;
    // Counted before the checks, so a refused segment counts too.
    ++segmentTests;
    std::vector<Hit> nested;
    // A filter may start another test while this one is still reading its list, so the nested test
    // must not clear hitScratch.
    std::vector<Hit>& hits = intersectDepth == 0 ? hitScratch : nested;
    hits.clear();
    if (intersectDepth == 0 && hits.capacity() < kHitRoom) hits.reserve(kHitRoom);
    // Restores the depth on each way out, including the early return just below.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(intersectDepth);
    const Vector3 d = query.m_To - query.m_From;
    // A segment with a non-finite end hits nothing (and never reaches the sort).
    if (!std::isfinite(query.m_From.Dot(query.m_From)) || !std::isfinite(query.m_To.Dot(query.m_To))) return false;
    // Meets the plane just from above and going down; the strict comparison also keeps the divisor
    // above zero. With the ground at 0, going from height 10 to -10 gives t = 0.5.
    if (groundEnabled && query.m_From.y >= groundHeight && query.m_To.y <= groundHeight &&
        query.m_From.y > query.m_To.y) {
        const float t = (query.m_From.y - groundHeight) / (query.m_From.y - query.m_To.y);
        hits.push_back({t, Vector3(0.0f, 1.0f, 0.0f), nullptr, kGroundPlanePoly, groundFlags});
    }
    // Rebuilt when the number of polygons has changed. Polygons are appended, and a box altered in
    // place would not be noticed here.
    if (polyGridSize != polys.size()) {
        polyGrid.Clear();
        for (size_t i = 0; i < polys.size(); ++i) {
            const uint32_t id = static_cast<uint32_t>(i);
            // A face has no box to file it under, so it is a candidate in each test.
            if (polys[i].face) polyGrid.AddAlways(id);
            else polyGrid.Add(id, polys[i].min, polys[i].max);
        }
        polyGrid.Build();
        polyGridSize = polys.size();
    }
    // The grid merely narrows the choice; the exact test follows. The candidate lists are shared
    // with nested tests, which is fine because both loops end before a filter runs.
    polyGrid.Candidates(query.m_From, query.m_To, &polyCandidates);
    for (const uint32_t i : polyCandidates) {
        const GeometryPoly& poly = polys[i];
        float t;
        Vector3 n;
        if (poly.face) {
            // One-sided: crossed against its facing from more than kFaceEpsilon in front.
            const float from = (query.m_From - poly.point).Dot(poly.normal);
            const float to = (query.m_To - poly.point).Dot(poly.normal);
            if (!(from > Core::kFaceEpsilon && to <= 0.0f)) continue;
            // The distances are signed, with to at or below zero: from 3 and to -1 give t = 3 / 4
            // = 0.75.
            hits.push_back({from / (from - to), poly.normal, poly.owner, static_cast<PolyHandle>(i), poly.flags});
        } else if (SegmentBox(query.m_From, d, poly.min, poly.max, &t, &n)) {
            hits.push_back({t, n, poly.owner, static_cast<PolyHandle>(i), poly.flags});
        }
    }
    // Rebuilt on the first test after a change, so many changes between two tests cost one
    // rebuild.
    if (objectGridDirty) {
        objectGrid.Clear();
        ForEachLive([&](uint32_t index, ObjectSlot& slot) {
            if (HitsRays(slot)) objectGrid.Add(index, slot.pos - slot.dims, slot.pos + slot.dims);
        });
        objectGrid.Build();
        objectGridDirty = false;
    }
    objectGrid.Candidates(query.m_From, query.m_To, &objectCandidates);
    for (const uint32_t index : objectCandidates) {
        const ObjectSlot& slot = slots[index];
        // Checked again, since the grid may still list an object that has changed since it was
        // built.
        if (!slot.alive || !HitsRays(slot)) continue;
        float t;
        Vector3 n;
        if (SegmentBox(query.m_From, d, slot.pos - slot.dims, slot.pos + slot.dims, &t, &n))
            hits.push_back({t, n, HandleOf(index), NO_POLY, 0});
    }
    // A loopback client meets the server's objects through its copies (made
    // on first sight, as any reference to them does).
    if (foreign) {
        // The server's objects are gone through one by one without a grid. Position and box come
        // from this client's copy, which may differ from the server's after a local change.
        foreign->ForEachLive([&](uint32_t index, ObjectSlot& server) {
            // Tested on the server's slot first, which avoids making copies of objects that cannot
            // be hit.
            if (server.removing || !HitsRays(server)) return;
            const ObjectHandle handle = foreign->HandleOf(index);
            const ObjectSlot* copy = ResolveMirror(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
            if (!copy || !HitsRays(*copy)) return;
            float t;
            Vector3 n;
            if (SegmentBox(query.m_From, d, copy->pos - copy->dims, copy->pos + copy->dims, &t, &n))
                hits.push_back({t, n, handle, NO_POLY, 0});
        });
    }
    // Insertion sort: stable and free of the temporary buffer std::stable_sort takes.
    for (size_t i = 1; i < hits.size(); ++i)
        for (size_t j = i; j > 0 && hits[j].t < hits[j - 1].t; --j) std::swap(hits[j], hits[j - 1]);
    // Equal distances keep the order of gathering, so the ground comes before polygons, and
    // polygons before objects.
    for (size_t i = 0; i < hits.size(); ++i) {
        const Hit hit = hits[i];  // a filter may run a nested test
        // A polygon hit may carry an owner object, so the object alone does not tell the two kinds
        // apart; NO_POLY does.
        if (hit.object && hit.poly == NO_POLY) {
            // The filter may act on objects; skip one it removed meanwhile.
            if (!Resolve(hit.object)) continue;
            if (query.m_FilterFn && !query.m_FilterFn(hit.object, query.m_pUserData)) continue;
        } else if (query.m_PolyFilterFn && !query.m_PolyFilterFn(hit.poly, query.m_pUserData)) {
            continue;
        }
        // A caller that only asks whether something is in the way may pass null.
        if (info) {
            info->m_Point = query.m_From + d * hit.t;
            info->m_PlaneNormal = hit.normal;
            info->m_hObject = hit.object && Resolve(hit.object) ? hit.object : nullptr;  // a polygon's owner may be gone
            info->m_hPoly = hit.poly;
            info->m_SurfaceFlags = hit.flags;
        }
        return true;
    }
    return false;
}

uint32_t Core::Impl::SurfaceFlags(PolyHandle poly) const {
    // The ground's handle is a special value and not an index into polys, so it is dealt with
    // before the range check.
    if (poly == kGroundPlanePoly) return groundEnabled ? groundFlags : 0;
    if (poly < 0 || static_cast<size_t>(poly) >= polys.size()) return 0;
    return polys[poly].flags;
}

// Searches from the newest box to the oldest, so where boxes overlap the one added last decides.
// The boxes include their faces, and 0 means no content.
uint32_t Core::Impl::PointContent(const Vector3& point) const {
    for (auto it = contents.rbegin(); it != contents.rend(); ++it)
        if (BoxHolds(it->min, it->max, point)) return it->flags;
    return 0;
}

// ---------------------------------------------------------------------------
// Core

Core::Core() : m_impl(std::make_unique<Impl>()) {}
Core::~Core() = default;

void Core::SetTime(float seconds) { m_impl->time = seconds; }
void Core::SetLastCollision(const Vector3& normal, PolyHandle poly) {
    m_impl->lastCollision.m_Normal = normal;
    m_impl->lastCollision.m_hPoly = poly;
}
void Core::SetFrameTime(float seconds) { m_impl->frameTime = seconds; }
float Core::Time() const { return static_cast<float>(m_impl->time); }
float Core::FrameTime() const { return static_cast<float>(m_impl->frameTime); }

const std::vector<std::string>& Core::ConsoleLines() const { return m_impl->consoleLines; }
void Core::ClearConsoleLines() { m_impl->consoleLines.clear(); }
void Core::SetEcho(bool echo) { m_impl->echo = echo; }
void Core::SetVar(const std::string& name, const std::string& value) { m_impl->SetVar(name, value); }
void Core::SetWriteRoot(const std::string& path) { m_impl->writeRoot = path; }

// The common key for virtual files and world model boxes: Data\A.TXT and data/a.txt are the same
// entry.
std::string VirtualFileKey(const std::string& name) {
    std::string key = LowerAscii(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// Replaces an earlier file of that name. OpenDataStream looks here before the disk, so this also
// hides a real file.
void Core::SetVirtualFile(const std::string& name, std::vector<uint8_t> bytes) {
    m_impl->virtualFiles[VirtualFileKey(name)] = std::move(bytes);
}

void Core::RemoveVirtualFile(const std::string& name) { m_impl->virtualFiles.erase(VirtualFileKey(name)); }

const std::vector<std::string>& Core::OpenedFiles() const { return m_impl->openedFiles; }
void Core::ClearOpenedFiles() { m_impl->openedFiles.clear(); }
const std::vector<int32_t>& Core::AskedStringIds() const { return m_impl->askedStrings; }
void Core::ClearAskedStringIds() { m_impl->askedStrings.clear(); }
// Empties the logs together. Strings, variables and objects are not touched.
void Core::DropRecords() {
    m_impl->sent.clear();
    m_impl->consoleLines.clear();
    m_impl->debugLines.clear();
    m_impl->errors.clear();
    m_impl->openedFiles.clear();
    m_impl->askedStrings.clear();
}

// Volumes pick the box up when they are created; those that already exist are not changed.
void Core::SetWorldModelBox(const std::string& name, const Vector3& min, const Vector3& max) {
    m_impl->worldModels[VirtualFileKey(name)] = {min, max};
}
void Core::RemoveVar(const std::string& name) {
    if (ConsoleVar* var = m_impl->FindVar(name)) {
        // The entry stays in the map, undefined and empty. That keeps pointers to it valid and
        // preserves the keys that RestoreState steps through.
        var->defined = false;
        var->value.clear();
    }
}

size_t Core::LiveStringCount() const {
    std::lock_guard<std::mutex> lock(m_impl->stringsLock);
    return m_impl->strings.size();
}
// The id that the next string will get. Passed to LiveStringsSince later, it separates newer
// strings from older ones: with a mark of 7, strings 7 and 8 made and 7 freed, the count is 1.
uint64_t Core::StringMark() const {
    std::lock_guard<std::mutex> lock(m_impl->stringsLock);
    return m_impl->nextStringId;
}
size_t Core::LiveStringsSince(uint64_t mark) const {
    std::lock_guard<std::mutex> lock(m_impl->stringsLock);
    return static_cast<size_t>(std::count_if(m_impl->strings.begin(), m_impl->strings.end(),
                                             [mark](const auto& string) { return string.first >= mark; }));
}
void Core::SetStringResource(int32_t id, const std::string& text) { m_impl->stringResources[id] = text; }

const std::vector<std::string>& Core::DebugLines() const { return m_impl->debugLines; }
void Core::ClearDebugLines() { m_impl->debugLines.clear(); }

const std::vector<ReportedError>& Core::Errors() const { return m_impl->errors; }
void Core::ClearErrors() { m_impl->errors.clear(); }

void Core::SetDataRoot(const std::string& path) { m_impl->dataRoot = path; }
void Core::SetSearchRoots(const std::vector<std::string>& roots) { m_impl->searchRoots = roots; }
// With a print sink set, Print stops recording console lines; an empty function brings the
// recording back.
void Core::SetSinks(std::function<void(const std::string&)> print,
                    std::function<void(const ReportedError&)> error) {
    m_impl->printSink = std::move(print);
    m_impl->errorSink = std::move(error);
}
void Core::SetReuseAttachments(bool reuse) { m_impl->reuseAttachments = reuse; }
const std::string& Core::DataRoot() const { return m_impl->dataRoot; }

void Core::SetGroundPlane(bool enabled, float height, uint32_t surfaceType) {
    m_impl->groundEnabled = enabled;
    m_impl->groundHeight = height;
    m_impl->groundFlags = surfaceType;
}

// The handle is the index in polys, so it stays valid as long as polygons are appended and none is
// taken out.
PolyHandle Core::AddBox(const Vector3& min, const Vector3& max, uint32_t surfaceType) {
    GeometryPoly poly;
    poly.min = min;
    poly.max = max;
    poly.flags = surfaceType;
    m_impl->polys.push_back(poly);
    return static_cast<PolyHandle>(m_impl->polys.size() - 1);
}

// Adds two one-sided faces without bounds in their plane, the second facing the other way. For a
// point at the origin, normal (0,2,0) and thickness 4, the back lies at (0,-4,0) facing down. The
// normal may have another length than one, but needs a direction.
PolyHandle Core::AddSlab(const Vector3& point, const Vector3& normal, float thickness, uint32_t surfaceType) {
    Vector3 unit = normal;
    unit.SetLength(1.0f);
    GeometryPoly front;
    front.face = true;
    front.point = point;
    front.normal = unit;
    front.flags = surfaceType;
    GeometryPoly back = front;
    back.point = point - unit * thickness;
    back.normal = unit * -1.0f;
    m_impl->polys.push_back(front);
    m_impl->polys.push_back(back);
    // The front's handle is returned; the back is the one after it.
    return static_cast<PolyHandle>(m_impl->polys.size() - 2);
}

void Core::SetPolySky(PolyHandle poly, bool sky) {
    if (poly >= 0 && static_cast<size_t>(poly) < m_impl->polys.size()) m_impl->polys[static_cast<size_t>(poly)].sky = sky;
}

ObjectHandle Core::CreateVolume(uint16_t containerCode, const Vector3& min, const Vector3& max) {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_CONTAINER;
    record.m_ContainerCode = containerCode;
    // The record takes a centre, so the box is given as its middle here and as half sizes in dims
    // below.
    record.m_Pos = (min + max) * 0.5f;
    const ObjectHandle volume = m_impl->Create(record);
    m_impl->Resolve(volume)->dims = (max - min) * 0.5f;
    // Setting dims directly bypasses the notice given by Create, so the change is announced again.
    m_impl->ObjectsChanged();
    return volume;
}

void Core::SetModelPieces(const std::string& modelFile, const std::vector<std::string>& names) {
    ModelDef& def = m_impl->Model(modelFile);
    // Closes the list: FindPiece then reports unknown names as not found instead of adding them.
    def.fixedPieces = true;
    def.pieces = names;
    // A piece's index is its bit in hiddenPieces, so names past the limit have no bit and are
    // dropped.
    if (def.pieces.size() > kMaxModelPieces) def.pieces.resize(kMaxModelPieces);
}

void Core::SetModelSocket(const std::string& modelFile, const std::string& name, const Transform& local) {
    ModelDef& def = m_impl->Model(modelFile);
    for (auto& socket : def.sockets)
        if (EqualsNoCase(socket.first, name)) {
            // Replaced in place, because the position in the list is the socket's handle and must
            // not change.
            socket.second = local;
            return;
        }
    def.sockets.emplace_back(name, local);
}

// Looks the name up without naming a new piece.
bool Core::PieceHidden(ObjectHandle object, const std::string& name) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (!slot) return false;
    const ModelDef& def = m_impl->Model(slot->model);
    for (size_t i = 0; i < def.pieces.size(); ++i)
        if (EqualsNoCase(def.pieces[i], name)) return (slot->hiddenPieces >> i) & 1u;
    return false;
}

int Core::SegmentTests() const { return m_impl->segmentTests; }

void Core::SetPointContent(const Vector3& min, const Vector3& max, uint32_t content) {
    m_impl->contents.push_back({min, max, content});
}

void Core::SetWorldPhysics(bool on) { m_impl->worldPhysics = on; }

void Core::SetWorldBox(const Vector3& min, const Vector3& max) {
    m_impl->worldMin = min;
    m_impl->worldMax = max;
}

// Takes effect the next time file names are set on an object; existing objects keep the dims they
// have.
void Core::SetModelDims(const std::string& modelFile, const Vector3& dims) {
    ModelDef& def = m_impl->Model(modelFile);
    def.hasDims = true;
    def.dims = dims;
}

void Core::SetModelAnimLength(const std::string& modelFile, ModelAnim anim, uint32_t milliseconds) {
    m_impl->Model(modelFile).animLengths[anim] = milliseconds;
}

// Restarts the shared generator, so the same seed is followed by the same numbers from NextRandom.
void Core::Seed(uint32_t seed) { m_impl->random.seed(seed); }
uint32_t Core::NextRandom() { return static_cast<uint32_t>(m_impl->random()); }

const std::vector<SentMessage>& Core::SentMessages() const { return m_impl->sent; }
void Core::ClearSentMessages() { m_impl->sent.clear(); }
void Core::SetRecording(bool on) { m_impl->recording = on; }

std::unique_ptr<EngineMessage> Core::MakeReader(const std::vector<uint8_t>& bytes) {
    return std::make_unique<Message>(m_impl.get(), bytes);
}

std::unique_ptr<EngineMessage> Core::NewMessage() { return std::make_unique<Message>(m_impl.get()); }

std::vector<SentMessage> Core::SentWithId(uint8_t id) const {
    std::vector<SentMessage> out;
    for (const SentMessage& message : m_impl->sent)
        if (message.id == id) out.push_back(message);
    return out;
}

// Looks for the client in the recorded recipient list; a message whose list does not name it is
// left out.
std::vector<SentMessage> Core::SentTo(ClientHandle client, uint8_t id) const {
    std::vector<SentMessage> out;
    for (const SentMessage& message : m_impl->sent)
        if (message.id == id && std::find(message.recipients.begin(), message.recipients.end(), client) !=
                                    message.recipients.end())
            out.push_back(message);
    return out;
}

void Core::SetCreateMessageFails(bool fails) { m_impl->createMessageFails = fails; }

size_t Core::LiveObjectCount() const {
    size_t count = 0;
    for (const auto& slot : m_impl->slots)
        if (slot.alive) ++count;
    return count;
}

void Core::FlushRemovals() { m_impl->Flush(); }

void Core::AttachObject(ObjectHandle parent, ObjectHandle child) {
    m_impl->attachments.push_back({parent, child, "", false, Vector3(), Rotation(), false});
}

void Core::AttachObjectToNode(ObjectHandle parent, ObjectHandle child, const std::string& node) {
    m_impl->attachments.push_back({parent, child, node, true, Vector3(), Rotation(), false});
}

std::vector<uint8_t> Core::BytesOf(const EngineMessage* message) const {
    // The cast gives null for a null message or for another kind of message, and the result is
    // then empty.
    const auto* written = dynamic_cast<const Message*>(message);
    return written ? written->Bytes() : std::vector<uint8_t>();
}

ObjectHandle Core::CreatePlainObject(const ObjectCreateRecord& record) { return m_impl->Create(record); }

// Copies the slot's fields out. On a client, inspecting a server object goes through Resolve and
// so makes a copy of it if there was none.
bool Core::Inspect(ObjectHandle object, ObjectInfo* info) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (!slot || !info) return false;
    info->type = slot->type;
    info->name = slot->name;
    info->pos = slot->pos;
    info->rot = slot->rot;
    info->flags0 = slot->flags0;
    info->flags1 = slot->flags1;
    info->userFlags = slot->userFlags;
    info->containerCode = slot->containerCode;
    std::copy(slot->color, slot->color + 4, info->colour);
    info->lightRadius = slot->lightRadius;
    info->lightColour = slot->lightColour;
    info->deactivationMode = slot->deactivationMode;
    info->active = slot->active;
    info->removing = slot->removing;
    info->model = slot->model;
    info->skins.assign(std::begin(slot->skins), std::end(slot->skins));
    info->velocity = slot->velocity;
    info->friction = slot->friction;
    info->mass = slot->mass;
    info->forceCeiling = slot->forceCeiling;
    info->clientFlags = slot->clientFlags;
    info->acceleration = slot->acceleration;
    info->maxSpeed = slot->maxSpeed;
    info->renderFlags = slot->renderFlags;
    info->blockingPriority = slot->blockingPriority;
    info->teleportFlag = slot->teleportFlag;
    info->teleportCount = slot->teleportCount;
    info->rotationToCount = slot->rotationToCount;
    return true;
}

bool Core::KeepObjectValues(ObjectHandle object) {
    const ObjectSlot* slot = m_impl->Resolve(object);
    if (!slot) return false;
    // Replaces the values kept earlier for the same handle.
    m_impl->keptValues[object] = *slot;
    return true;
}

// Puts back what KeepObjectValues stored. The kept values remain, so this can be repeated; they
// are erased when the object turns out to be gone.
bool Core::PutObjectValuesBack(ObjectHandle object) {
    const auto kept = m_impl->keptValues.find(object);
    if (kept == m_impl->keptValues.end()) return false;
    ObjectSlot* slot = m_impl->Resolve(object);
    if (!slot) {  // gone: nothing to put back, ever
        m_impl->keptValues.erase(kept);
        return false;
    }
    // Taken before the values change, since ObjectChanged needs to know whether the object could
    // be hit until now as well as whether it can be now.
    const bool hitRaysBefore = m_impl->HitsRays(*slot);
    // The tracker records are the model's own: the list of them stays.
    std::vector<AnimTracker*> trackers = std::move(slot->trackers);
    static_cast<ObjectValues&>(*slot) = kept->second;
    slot->trackers = std::move(trackers);
    slot->modelDef = nullptr;  // looked up again on use
    m_impl->ObjectChanged(*slot, hitRaysBefore);
    return true;
}

void Core::SetObjectActive(ObjectHandle object, bool active) {
    if (ObjectSlot* slot = m_impl->Resolve(object)) slot->active = active;
}

float Core::Gravity() const { return m_impl->gravity; }

// ---------------------------------------------------------------------------
// Sub-interfaces over the core

EngineResult CommonImpl::CreateMessage(EngineMessage** out) {
    if (!out) return RESULT_BAD_PARAMS;
    if (m_core.createMessageFails) {
        *out = nullptr;
        return RESULT_ERROR;
    }
    *out = m_core.TakeMessage();
    return RESULT_OK;
}

EngineResult CommonImpl::GetObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t* flags) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot || !flags) return RESULT_ERROR;
    // There are two sets, 0 and 1; the handle is checked before the set number, so a stale handle
    // gives RESULT_ERROR whatever the number.
    if (flagSet > 1) return RESULT_BAD_PARAMS;
    *flags = flagSet == 0 ? slot->flags0 : slot->flags1;
    return RESULT_OK;
}

EngineResult CommonImpl::SetObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t flags) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (flagSet > 1) return RESULT_BAD_PARAMS;
    // Setting flags can switch the ray-hit flag, so the state before is taken along for the grid's
    // update.
    const bool hitRays = m_core.HitsRays(*slot);
    (flagSet == 0 ? slot->flags0 : slot->flags1) = flags;
    m_core.ObjectChanged(*slot, hitRays);
    return RESULT_OK;
}

EngineResult CommonImpl::GetObjectType(ObjectHandle object, uint32_t* type) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot || !type) return RESULT_ERROR;
    *type = slot->type;
    return RESULT_OK;
}

// Words go into the parse's buffer; a word that no longer fits is cut, and
// words past the buffer or kMaxArgs are dropped.
EngineResult CommonImpl::Parse(CommandWords* parse) {
    if (!parse) return RESULT_BAD_PARAMS;
    parse->m_nArgs = 0;
    std::vector<std::string> words;
    // Moves m_pNext on, so calling again with the same struct parses the next command.
    // RESULT_FINISHED comes with no arguments.
    if (!NextConsoleCommand(parse->m_pNext, &words)) return RESULT_FINISHED;
    size_t used = 0;
    for (const std::string& word : words) {
        // Stopping once the buffer is full also keeps the subtraction below from wrapping.
        if (parse->m_nArgs >= CommandWords::kMaxArgs || used >= sizeof(parse->m_Buffer)) break;
        const size_t room = sizeof(parse->m_Buffer) - used - 1;
        const size_t length = std::min(room, word.size());
        char* start = parse->m_Buffer + used;
        std::memcpy(start, word.data(), length);
        start[length] = '\0';
        parse->m_Args[parse->m_nArgs++] = start;
        // Words lie one after another with their terminators: "ab" takes bytes 0 to 2, so the next
        // word starts at 3. The arguments point into the buffer and share its lifetime.
        used += length + 1;
    }
    return RESULT_OK;
}

uint32_t CommonImpl::GetPointContent(const Vector3& point) { return m_core.PointContent(point); }

uint32_t CommonImpl::GetSurfaceFlags(PolyHandle poly) { return m_core.SurfaceFlags(poly); }

EngineResult CommonImpl::SetObjectFilenames(ObjectHandle object, const ObjectCreateRecord* record) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!record) return RESULT_BAD_PARAMS;
    // Checked before anything is assigned, so a refused record leaves the old model and skins in
    // place.
    if (m_core.RecordFails(*record)) return RESULT_NOT_FOUND;
    m_core.SetFilenames(*slot, *record);
    return RESULT_OK;
}

EngineResult CommonImpl::GetObjectFilenames(ObjectHandle object, ObjectCreateRecord* record) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!record) return RESULT_BAD_PARAMS;
    auto copy = [](const std::string& text, char* out, size_t capacity) {
        // A longer name is cut to leave room for the terminator. Fields of the record other than
        // the file and skin names are not written.
        const size_t length = std::min(text.size(), capacity - 1);
        std::memcpy(out, text.data(), length);
        out[length] = '\0';
    };
    copy(slot->model, record->m_Filename, sizeof(record->m_Filename));
    for (int i = 0; i < ObjectCreateRecord::kSkinCount; ++i)
        copy(slot->skins[i], record->m_SkinNames[i], sizeof(record->m_SkinNames[i]));
    return RESULT_OK;
}

EngineResult PhysicsImpl::GetObjectDims(ObjectHandle object, Vector3* dims) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot || !dims) return RESULT_ERROR;
    *dims = slot->dims;
    return RESULT_OK;
}

EngineResult PhysicsImpl::SetObjectDims(ObjectHandle object, const Vector3& dims) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    // Dims decide whether the object can be hit at all, so the answer has to be taken before they
    // change.
    const bool hitRays = m_core.HitsRays(*slot);
    slot->dims = dims;
    m_core.ObjectChanged(*slot, hitRays);
    return RESULT_OK;
}

EngineResult PhysicsImpl::SetGravity(float gravity) {
    m_core.gravity = gravity;
    return RESULT_OK;
}

namespace {
// Stores a value into a field of a live object; RESULT_ERROR for a stale handle.
template <class T>
EngineResult SetField(Core::Impl& core, ObjectHandle object, T ObjectValues::*field, const T& value) {
    ObjectSlot* slot = core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->*field = value;
    return RESULT_OK;
}
}  // namespace

EngineResult PhysicsImpl::TeleportObject(ObjectHandle object, const Vector3& pos) {
    // Announced before the handle is checked; for a stale handle the cost is one needless rebuild
    // of the grid.
    m_core.ObjectsChanged();
    return SetField(m_core, object, &ObjectSlot::pos, pos);
}

EngineResult PhysicsImpl::TeleportObject(ObjectHandle object, const Vector3& pos, uint32_t teleport) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    slot->pos = pos;
    m_core.ObjectsChanged();
    slot->teleportFlag = static_cast<int32_t>(teleport);
    // Counts teleports made through this overload; the one without a teleport value leaves flag
    // and count alone.
    ++slot->teleportCount;
    return RESULT_OK;
}

EngineResult PhysicsImpl::SetVelocity(ObjectHandle object, const Vector3& velocity) {
    return SetField(m_core, object, &ObjectSlot::velocity, velocity);
}

EngineResult PhysicsImpl::GetVelocity(ObjectHandle object, Vector3* velocity) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot || !velocity) return RESULT_ERROR;
    *velocity = slot->velocity;
    return RESULT_OK;
}

EngineResult PhysicsImpl::SetFriction(ObjectHandle object, float friction) {
    return SetField(m_core, object, &ObjectSlot::friction, friction);
}

EngineResult PhysicsImpl::SetMass(ObjectHandle object, float mass) { return SetField(m_core, object, &ObjectSlot::mass, mass); }

EngineResult PhysicsImpl::SetForceCeiling(ObjectHandle object, float ceiling) {
    return SetField(m_core, object, &ObjectSlot::forceCeiling, ceiling);
}

// Pieces and sockets of the object's model file.

EngineResult ModelImpl::FindPiece(ObjectHandle object, const char* name, ModelPiece* piece) {
    // Set first, so the caller has a defined value on each failure.
    if (piece) *piece = NO_MODEL_PIECE;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!name || !*name || !piece) return RESULT_BAD_PARAMS;
    ModelDef& def = m_core.Model(slot->model);
    for (size_t i = 0; i < def.pieces.size(); ++i)
        if (EqualsNoCase(def.pieces[i], name)) {
            *piece = static_cast<ModelPiece>(i);
            return RESULT_OK;
        }
    // Without a fixed list, a name that is asked for becomes a piece, up to the limit. On a model
    // with no pieces, asking for Head and then Hat gives 0 and 1, and HEAD gives 0 again.
    if (def.fixedPieces || def.pieces.size() >= Core::kMaxModelPieces) return RESULT_NOT_FOUND;
    def.pieces.emplace_back(name);
    *piece = static_cast<ModelPiece>(def.pieces.size() - 1);
    return RESULT_OK;
}

namespace {
bool PieceExists(Core::Impl& core, const ObjectSlot& slot, ModelPiece piece) {
    const ModelDef& def = core.Model(slot.model);
    // For a model without a fixed list, numbers below the limit count as existing even if no name
    // has been given to them. The number is used as a shift of a 64-bit mask, so the limit must
    // not exceed 64.
    return piece < (def.fixedPieces ? def.pieces.size() : Core::kMaxModelPieces);
}
}  // namespace

EngineResult ModelImpl::SetPieceHidden(ObjectHandle object, ModelPiece piece, bool hidden) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!PieceExists(m_core, *slot, piece)) return RESULT_NOT_FOUND;
    const uint64_t bit = uint64_t{1} << piece;
    // Touches this object's mask alone; other objects with the same model keep theirs.
    slot->hiddenPieces = hidden ? (slot->hiddenPieces | bit) : (slot->hiddenPieces & ~bit);
    return RESULT_OK;
}

EngineResult ModelImpl::GetPieceHidden(ObjectHandle object, ModelPiece piece, bool* hidden) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!hidden) return RESULT_BAD_PARAMS;
    if (!PieceExists(m_core, *slot, piece)) return RESULT_NOT_FOUND;
    *hidden = (slot->hiddenPieces >> piece) & 1u;
    return RESULT_OK;
}

namespace {
// Socket handles: the model's own sockets first, then those lent by model "".
constexpr ModelSocket kSharedSocketBase = 0x10000;

const Transform* SocketAt(Core::Impl& core, const ObjectSlot& slot, ModelSocket socket) {
    static const std::string kShared;
    const ModelDef& def = core.Model(socket >= kSharedSocketBase ? kShared : slot.model);
    // A handle of 0x10002 is index 2 in the shared list, while a plain 2 is index 2 in the
    // object's own model.
    const ModelSocket index = socket >= kSharedSocketBase ? socket - kSharedSocketBase : socket;
    return index < def.sockets.size() ? &def.sockets[index].second : nullptr;
}
}  // namespace

EngineResult ModelImpl::FindSocket(ObjectHandle object, const char* name, ModelSocket* socket) {
    if (socket) *socket = NO_MODEL_SOCKET;
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!name || !socket) return RESULT_BAD_PARAMS;
    const ModelSocket bases[2] = {0, kSharedSocketBase};
    static const std::string kShared;
    const std::string* files[2] = {&slot->model, &kShared};  // no copy: a per-shot lookup allocates nothing
    // The object's own model is searched first, so its socket hides a shared one of the same name.
    for (int pass = 0; pass < 2; ++pass) {
        const ModelDef& def = m_core.Model(*files[pass]);
        for (size_t i = 0; i < def.sockets.size(); ++i)
            if (EqualsNoCase(def.sockets[i].first, name)) {
                *socket = bases[pass] + static_cast<ModelSocket>(i);
                return RESULT_OK;
            }
    }
    return RESULT_NOT_FOUND;
}

EngineResult ModelImpl::GetSocketTransform(ObjectHandle object, ModelSocket socket, Transform* transform, bool world) {
    ObjectSlot* slot = m_core.Resolve(object);
    if (!slot) return RESULT_ERROR;
    if (!transform) return RESULT_BAD_PARAMS;
    // Resolved against the object's present model, so a handle found before a change of model may
    // mean another socket or none.
    const Transform* local = SocketAt(m_core, *slot, socket);
    if (!local) return RESULT_NOT_FOUND;
    if (!world) {
        *transform = *local;
        return RESULT_OK;
    }
    // The local position is turned by the object's rotation before the object's position is added.
    // With no rotation, an object at (10,0,0) and a socket at (0,2,0) give (10,2,0).
    transform->m_Pos = slot->pos + RotateVector(slot->rot, local->m_Pos);
    // The object's rotation is the left operand; the order matters because rotations do not
    // commute.
    transform->m_Rot = MultiplyRotations(slot->rot, local->m_Rot);
    return RESULT_OK;
}

// Exposed to the engine source files that open data files.
bool OpenDataStream(Core::Impl& core, const char* name, EngineStream** out) {
    if (!name) return false;
    // Noted before the search, so names that are not found appear in OpenedFiles as well.
    core.openedFiles.emplace_back(name);
    auto found = core.virtualFiles.find(VirtualFileKey(name));
    if (found != core.virtualFiles.end()) {
        *out = new FileStream(found->second);
        return true;
    }
    std::string path;
    std::vector<uint8_t> data;
    if (!core.ResolveDataPath(name, &path) || !ReadWholeFile(path, &data)) return false;
    *out = new FileStream(std::move(data));
    return true;
}

bool ReadDataFile(const std::string& path, std::vector<uint8_t>* data) { return ReadWholeFile(path, data); }

}  // namespace standin
