// Internal state of the stand-in engine, shared by its source files only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/standin/box_grid.h"
#include "platform/standin/point_grid.h"
#include "platform/standin/standin.h"

// The stand-in's line of a line system.
struct EngineLineEntry {
    EngineLine line;
    EngineLineEntry* prev = nullptr;
    EngineLineEntry* next = nullptr;
    const void* owner = nullptr;  // the system's store while the line is live
};

namespace standin {

// Splits console text into commands (';' or a line end outside quotes) and
// words (white space; double quotes group words and are removed).
// Returns false when no command with words remains; `pos` then points at the end.
bool NextConsoleCommand(const char*& pos, std::vector<std::string>* words);

// Case-insensitive ASCII comparison and lowering.
bool EqualsNoCase(std::string_view a, std::string_view b);  // views: a name asked by pointer is not copied
std::string LowerAscii(const std::string& text);

// Drops the entries past `size` (a list already that short stays as it is).
template <class T>
void CutTo(std::vector<T>& list, size_t size) {
    if (list.size() > size) list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
}

// Quaternion helpers of the engine's rotation convention.
Rotation EulerToRotation(float pitch, float yaw, float roll);
Vector3 RotateVector(const Rotation& rotation, const Vector3& v);
Rotation MultiplyRotations(const Rotation& a, const Rotation& b);  // b applied first, then a

// The one concrete message: little-endian fields over a byte vector.
class Message final : public EngineMessage {
public:
    explicit Message(Core::Impl* core) : m_core(core) {}
    Message(Core::Impl* core, std::vector<uint8_t> bytes) : m_core(core), m_bytes(std::move(bytes)) {}

    void WriteByte(uint8_t value) override;
    void WriteWord(uint16_t value) override;
    void WriteDWord(uint32_t value) override;
    void WriteFloat(float value) override;
    void WriteVector(const Vector3& value) override;
    void WriteRotation(const Rotation& value) override;
    void WriteHString(StringHandle value) override;
    void WriteString(const char* text) override;
    void WriteObject(ObjectHandle value) override;
    void WriteVectorB(const Vector3& value) override;  // its kind byte and three floats
    void WriteVectorC(const Vector3& value) override;  // its kind byte and three floats
    // The kind byte before each vector form's three floats.
    static constexpr uint8_t kVectorKind = 0xA1;
    static constexpr uint8_t kVectorKindB = 0xB2;
    static constexpr uint8_t kVectorKindC = 0xC3;

    uint8_t ReadByte() override;
    uint16_t ReadWord() override;
    uint32_t ReadDWord() override;
    float ReadFloat() override;
    Vector3 ReadVector() override;
    Rotation ReadRotation() override;
    StringHandle ReadHString() override;
    uint32_t ReadString(char* out, uint32_t capacity) override;
    ObjectHandle ReadObject() override;
    Vector3 ReadVectorB() override;
    Vector3 ReadVectorC() override;

    void ResetRead() override { m_readPos = 0; m_overrun = false; }
    bool IsOverrun() const override { return m_overrun; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_bytes.size()); }
    // Back to the core's pool (a message of CreateMessage or StartMessage).
    void Release() override;
    // Empty and unaddressed again, keeping the byte buffer for reuse.
    void Reset();
    std::vector<uint8_t>& MutableBytes() { return m_bytes; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::string ReadText();  // a string field; empty on overrun
    bool AtEnd() const { return m_readPos >= m_bytes.size(); }

    // Set by StartMessage: where EndMessage sends it.
    bool m_started = false;
    ClientHandle m_client = nullptr;
    uint8_t m_id = 0;
    // Set by StartSpecialEffectMessage: EndMessage records it with the object.
    bool m_specialEffect = false;
    ObjectHandle m_effectObject = nullptr;

private:
    bool Take(size_t count);  // true when `count` bytes remain; else marks overrun
    void WriteVectorOf(uint8_t kind, const Vector3& value);
    Vector3 ReadVectorOf(uint8_t kind);
    uint64_t ReadLE(size_t count);
    void WriteLE(uint64_t value, size_t count);

    Core::Impl* m_core;
    std::vector<uint8_t> m_bytes;
    size_t m_readPos = 0;
    bool m_overrun = false;
};

class MathImpl final : public EngineMath {
public:
    void GetRotationVectors(const Rotation& rotation, Vector3* right, Vector3* up, Vector3* forward) override;
    void SetupEuler(Rotation* rotation, float pitch, float yaw, float roll) override;
    void AlignRotation(Matrix4* matrix, const Rotation& rotation) override;
    void RotationFromVectors(Rotation* rotation, const Vector3& forward, const Vector3& up) override;
    void BlendRotations(Rotation* out, const Rotation& from, const Rotation& to, float t) override;
    void RotateAroundAxis(Rotation* rotation, const Vector3& axis, float angle) override;
    void InterpolateRotation(Rotation* out, const Rotation& from, const Rotation& to, float t) override;
};

class CommonImpl final : public EngineCommon {
public:
    explicit CommonImpl(Core::Impl& core) : m_core(core) {}
    EngineResult CreateMessage(EngineMessage** out) override;
    EngineResult GetObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t* flags) override;
    EngineResult SetObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t flags) override;
    EngineResult GetObjectType(ObjectHandle object, uint32_t* type) override;
    EngineResult Parse(CommandWords* parse) override;
    uint32_t GetPointContent(const Vector3& point) override;
    uint32_t GetSurfaceFlags(PolyHandle poly) override;
    EngineResult SetObjectFilenames(ObjectHandle object, const ObjectCreateRecord* record) override;
    EngineResult GetObjectFilenames(ObjectHandle object, ObjectCreateRecord* record) override;
    EngineResult GetModelAnimUserDims(ObjectHandle object, Vector3* dims, ModelAnim anim) override;
    EngineResult ObjectQuery(ObjectHandle object, ObjectHandle* out, uint32_t capacity, uint32_t* count,
                         uint32_t* total) override;
    EngineResult GetPolyObject(PolyHandle poly, ObjectHandle* object) override;
    // Over this core's attachments, then (a client's) its server's.
    EngineResult GetAttachmentObject(ObjectHandle parent, ModelSocket socket, ModelNode node,
                                     ObjectHandle* out) override;

private:
    Core::Impl& m_core;
};

class PhysicsImpl final : public EnginePhysics {
public:
    explicit PhysicsImpl(Core::Impl& core) : m_core(core) {}
    EngineResult GetObjectDims(ObjectHandle object, Vector3* dims) override;
    EngineResult SetObjectDims(ObjectHandle object, const Vector3& dims) override;
    EngineResult SetGravity(float gravity) override;
    EngineResult TeleportObject(ObjectHandle object, const Vector3& pos) override;
    EngineResult TeleportObject(ObjectHandle object, const Vector3& pos, uint32_t teleport) override;
    EngineResult SetVelocity(ObjectHandle object, const Vector3& velocity) override;
    EngineResult GetVelocity(ObjectHandle object, Vector3* velocity) override;
    EngineResult SetFriction(ObjectHandle object, float friction) override;
    EngineResult SetMass(ObjectHandle object, float mass) override;
    EngineResult SetForceCeiling(ObjectHandle object, float ceiling) override;
    EngineResult SetAcceleration(ObjectHandle object, const Vector3& acceleration) override;
    EngineResult SetMaxSpeed(ObjectHandle object, float speed) override;
    EngineResult GetStandingOn(ObjectHandle object, StandingInfo* info) override;
    EngineResult UpdateMovement(MoveInfo* info) override;
    EngineResult ObjectTouchA(ObjectHandle object, uint32_t value, ObjectHandle* list, uint32_t count) override;
    EngineResult ObjectTouchB(ObjectHandle object, uint32_t value, ObjectHandle* list, uint32_t count) override;

private:
    Core::Impl& m_core;
};

class ModelImpl final : public EngineModel {
public:
    explicit ModelImpl(Core::Impl& core) : m_core(core) {}
    EngineResult FindPiece(ObjectHandle object, const char* name, ModelPiece* piece) override;
    EngineResult SetPieceHidden(ObjectHandle object, ModelPiece piece, bool hidden) override;
    EngineResult GetPieceHidden(ObjectHandle object, ModelPiece piece, bool* hidden) override;
    EngineResult FindSocket(ObjectHandle object, const char* name, ModelSocket* socket) override;
    EngineResult GetSocketTransform(ObjectHandle object, ModelSocket socket, Transform* transform, bool world) override;
    EngineResult FindNode(ObjectHandle object, const char* name, ModelNode* node) override;
    // A node has the transform set for it, else sits at the centre of its hit
    // box (the model's origin without one); turned with the object.
    EngineResult GetNodeTransform(ObjectHandle object, ModelNode node, Transform* transform, bool world) override;
    EngineResult GetMainTracker(ObjectHandle object, AnimTracker** tracker) override;
    EngineResult AddTracker(ObjectHandle object, AnimTracker* tracker) override;
    EngineResult RemoveTracker(ObjectHandle object, AnimTracker* tracker) override;
    EngineResult GetCurAnim(AnimTracker* tracker, ModelAnim* anim) override;
    EngineResult SetCurAnim(AnimTracker* tracker, ModelAnim anim) override;
    EngineResult SetLooping(AnimTracker* tracker, bool looping) override;
    bool GetAnimDone(AnimTracker* tracker) override;
    EngineResult ResetAnim(AnimTracker* tracker) override;
    EngineResult SetPlaying(AnimTracker* tracker, bool playing) override;
    EngineResult GetWeightSet(AnimTracker* tracker, WeightSet* set) override;
    EngineResult SetWeightSet(AnimTracker* tracker, WeightSet set) override;
    EngineResult FindWeightSet(ObjectHandle object, const char* name, WeightSet* set) override;
    EngineResult SetAnimLength(AnimTracker* tracker, uint32_t milliseconds, ModelAnim anim) override;
    EngineResult GetAnimLength(AnimTracker* tracker, ModelAnim anim, uint32_t* milliseconds) override;
    EngineResult SetViewModelParams(ObjectHandle model, float first, float second) override;

private:
    Core::Impl& m_core;
};

// Hashes std::string and std::string_view alike, so that a map keyed by
// strings is searched with a view and no key is built. The fuzz targets leave
// the maps hashed with it out of their coverage, as the stand-in's bookkeeping.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// What the stand-in knows of one model file.
struct ModelDef {
    bool fixedPieces = false;  // pieces given by SetModelPieces; else named as asked
    std::vector<std::string> pieces;
    std::vector<std::pair<std::string, Transform>> sockets;
    std::vector<std::string> anims;
    std::vector<std::pair<bool, Vector3>> animDims;  // per animation: declared, dimensions
    std::vector<std::string> weightSets;
    std::vector<std::string> nodes;
    // The first index of each node name, ASCII-lowered, made for the first
    // nodeIndexSize nodes (names are only added, or all replaced: then cleared).
    mutable std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> nodeIndex;
    mutable size_t nodeIndexSize = 0;
    struct NodeBox {
        ModelNode node;
        Vector3 min, max;
        uint16_t layout;
        uint32_t surface;
    };
    std::vector<NodeBox> nodeBoxes;
    bool hasDims = false;  // objects of this model take `dims`
    Vector3 dims;
    std::map<ModelAnim, uint32_t> animLengths;  // milliseconds per animation
    // A character model carries every animation the game asks for by name, by
    // its number in Core::Impl::askedAnims (until a test gives its list);
    // stows and deploys send their key midway.
    bool animsAsAsked = false;
    std::map<ModelAnim, std::pair<uint32_t, std::string>> animKeys;  // per animation: when (ms), key name
    uint32_t skinWidth = 0, skinHeight = 0;  // the skin's size; 0: the default 256 x 256
    std::vector<Transform> nodeTransforms;  // by node index; identity past the end
};

// One animation tracker on a model; the key of its record in Core::Impl::trackers.
struct TrackerState {
    ObjectHandle object = nullptr;
    bool main = false;
    ModelAnim anim = NO_MODEL_ANIM;
    bool looping = false;
    bool done = false;
    WeightSet weightSet = NO_WEIGHT_SET;
    float rate = 1.0f;
    std::map<ModelAnim, uint32_t> lengths;  // milliseconds per animation
    double startTime = 0.0;                 // when the current animation started
    double keyedTo = -1.0;                  // milliseconds of it whose keys were sent
    bool playing = true;
};

// One candidate hit of a segment test.
struct IntersectHit {
    float t;
    Vector3 normal;
    ObjectHandle object;
    PolyHandle poly;
    uint32_t flags;
};

// A line system's lines: a doubly linked list in blocks that stay in place,
// with a free list, so that a steady system allocates nothing.
struct LineStore {
    using Entry = EngineLineEntry;
    Entry* first = nullptr;
    Entry* last = nullptr;
    Entry* free = nullptr;
    std::vector<std::unique_ptr<Entry[]>> blocks;
    size_t count = 0;
};
// A poly grid's surface.
struct PolyGridStore {
    uint32_t columns = 0, rows = 0, flags = 0;
    std::string texture;
    std::vector<int8_t> heights;
    std::vector<uint8_t> shades;
    std::vector<float> colourTable;
};

// What a client object keeps of the effect operations (client_effects.cpp):
// made with the object by the client's CreateObject, or on first use.
struct ClientEffectState {
    ClientEffectState();
    ~ClientEffectState();
    ClientEffectState(const ClientEffectState&) = delete;
    ClientEffectState& operator=(const ClientEffectState&) = delete;

    EngineParticle* TakeParticle();  // from the free list, growing the store when empty
    void DropParticles();            // every particle back to the free list

    Vector3 scale{1.0f, 1.0f, 1.0f};
    int commits = 0;
    PolyHandle spritePoly = NO_POLY;
    uint32_t spriteFrame = 0;
    uint32_t spriteFlags = 0;
    uint32_t spriteAnimLength = 0;
    std::unique_ptr<SpriteControl> spriteControl;
    std::string particleTexture;
    float particleGravity = 0.0f;
    uint32_t particleFlags = 0;
    float particleSize = 0.0f;
    int particleSetups = 0;
    EngineParticle* particles = nullptr;  // the system's list, newest first
    EngineParticle* freeParticles = nullptr;
    // Blocks of particles, made on first use: particles stay in place while
    // the store grows, and an object without particles allocates nothing.
    std::vector<std::unique_ptr<EngineParticle[]>> particleStore;
    struct Decal {
        uint32_t id;
        std::string texture;
        float source[4];
        float target[4];
        uint32_t flags;
    };
    std::vector<Decal> modelDecals;
    uint32_t decalCapacity = 16;
    uint32_t nextDecalId = 0;
    uint32_t textureWidth = 256, textureHeight = 256;  // 0: the size cannot be read
    bool textureSizeSet = false;  // by SetModelTextureSize: the model's skin size no longer counts

    // Line system and poly grid (client_weather.cpp), made on first use.
    std::unique_ptr<LineStore> lines;
    std::unique_ptr<PolyGridStore> polyGrid;
};

// What engine calls change of an object: everything but its number, life,
// place in the creation order, caches and owned records. A checkpoint keeps
// a copy of each live object's values and the rewind assigns it back whole.
struct ObjectValues {
    uint32_t type = OBJTYPE_MODEL;
    Vector3 pos;
    Rotation rot;
    Vector3 dims;  // half-extents
    uint32_t flags0 = 0;
    uint32_t flags1 = 0;
    uint32_t userFlags = 0;
    std::string name;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint16_t containerCode = 0;
    float lightRadius = 0.0f;
    Vector3 lightColour;
    uint32_t deactivationMode = 0;
    bool active = true;
    void* clientRecord = nullptr;
    uint32_t clientFlags = 0;
    std::string model;
    std::string skins[ObjectCreateRecord::kSkinCount];
    uint64_t hiddenPieces = 0;  // bit per piece index
    Vector3 velocity;
    float friction = 0.0f;
    float mass = 0.0f;
    float forceCeiling = 0.0f;
    Vector3 acceleration;
    float maxSpeed = 0.0f;
    uint32_t renderFlags = 0;
    int64_t flagsExtra = -1;  // the extra flag word (SetObjectFlagsExtra); -1 until set
    uint8_t blockingPriority = 0;
    uint32_t objectState = 0;
    bool turnPending = false;  // a world model's SetObjectRotationTo, applied by the frame
    std::vector<uint8_t> carriedEffect;  // the special-effect message it carries (the last one attached)
    Rotation turnTo;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    int32_t teleportFlag = -1;
    int teleportCount = 0;
    int rotationToCount = 0;
    std::vector<AnimTracker*> trackers;  // the main one (once made), then the added ones
    ModelHookFn hook = nullptr;
    void* hookData = nullptr;
    int hookInstalls = 0;
    int hookRemovals = 0;
    bool updateScheduled = false;
    double updateDue = 0.0;
    int32_t worldIndex = -1;  // its entry in the loaded world description; -1 when made otherwise
};

struct ObjectSlot : ObjectValues {
    uint32_t generation = 1;
    bool alive = false;
    bool removing = false;    // marked by RemoveObject; freed at the next flush
    bool destroying = false;  // its game object's destructor is running

    PointGrid::Key gridKey;  // the cells the point grid lists it in
    ModelDef* modelDef = nullptr;              // the model's definition once looked up
    std::unique_ptr<AnimTracker> mainTracker;  // made when first asked for; listed first in trackers
    // Live objects in creation order (slot indices; kNoSlot at either end).
    static constexpr uint32_t kNoSlot = 0xffffffffu;
    uint32_t prevCreated = kNoSlot;
    uint32_t nextCreated = kNoSlot;

    ObjectEntryPoints* game = nullptr;
    const ClassDefinition* cls = nullptr;
    void* memory = nullptr;
    std::unique_ptr<ClientEffectState> effect;  // client objects' effect state
};

struct ConsoleVar {
    std::string name;
    std::string value;
    bool defined = true;  // vars are never freed, so handles stay valid after RemoveVar
    uint32_t flags = 0;   // kept with the name, also while it has no variable
};

struct GeometryBox {
    Vector3 min, max;
    uint32_t flags = 0;
};

// A world polygon: a box, or one one-sided face of a slab.
struct GeometryPoly {
    bool face = false;
    Vector3 min, max;      // a box
    Vector3 point, normal;  // a face: a point on it and its unit facing
    uint32_t flags = 0;
    ObjectHandle owner = nullptr;  // the object the polygon belongs to; null for the world
    bool sky = false;
};

// A server object as a loopback client sees it: a copy of what the server
// shows, which the client may change without touching the server's.
struct MirrorSlot {
    ObjectSlot slot;      // what the client sees and changes
    ObjectSlot synced;    // the server's values at the last sync
    bool serverGone = false;  // the server removed it; the client is told at its removal step
};

// Copies the fields a server object shows its clients.
void CopyShownFields(const ObjectSlot& from, ObjectSlot* to);

struct Core::Impl {
    Impl();
    ~Impl();

    // Objects. A handle carries its core's space in bit 31 of its low word, so
    // the handles of a server core and its loopback clients never collide.
    static constexpr uint64_t kClientSpaceBit = 0x80000000u;
    ObjectHandle Create(const ObjectCreateRecord& record);
    ObjectSlot* Resolve(ObjectHandle object);  // null for a stale or null handle
    ObjectSlot* ResolveBits(uint64_t bits);
    const ObjectSlot* Lookup(uint64_t bits) const;
    bool IsLive(ObjectHandle object) const;  // as Resolve, for a const look
    ObjectHandle HandleOf(uint32_t index) const;
    bool OwnsHandle(ObjectHandle object) const;  // made by this core (not a mirror)
    EngineResult Remove(ObjectHandle object);
    void Flush();
    // Destroys one live object at once (its destructor runs now).
    void DestroyNow(uint32_t index);
    void DestroyAll();
    // `fn` may not create objects. Walks the table of slot addresses: a
    // deque's iterator costs a call per step in the fuzz builds, and the
    // point and volume queries walk every slot on every frame.
    template <class Fn>
    void ForEachLive(Fn fn) {
        const uint32_t count = static_cast<uint32_t>(slotTable.size());
        for (uint32_t index = 0; index < count; ++index)
            if (slotTable[index]->alive) fn(index, *slotTable[index]);
    }
    // As ForEachLive, stopping at the first slot for which `fn` returns false.
    template <class Fn>
    void ForEachLiveWhile(Fn fn) {
        const uint32_t count = static_cast<uint32_t>(slotTable.size());
        for (uint32_t index = 0; index < count; ++index)
            if (slotTable[index]->alive && !fn(index, *slotTable[index])) return;
    }

    // Strings.
    StringHandle NewString(const std::string& text);
    void FreeString(StringHandle handle);
    const char* StringText(StringHandle handle) const;

    // Console.
    void Print(const std::string& text);
    // Lowers the name in a buffer kept for it: a lookup allocates nothing.
    ConsoleVar* FindVar(std::string_view name);
    void SetVar(const std::string& name, const std::string& value);
    void RunConsole(const char* line);
    ConsoleVar& VarEntry(const std::string& name);  // the entry of a name, defined or not
    EngineResult RunConfig(const char* fileName);
    EngineResult WriteConfig(const char* fileName, uint32_t flags);

    // Geometry.
    bool Intersect(const SegmentQuery& query, SegmentHit* info);
    uint32_t SurfaceFlags(PolyHandle poly) const;
    uint32_t PointContent(const Vector3& point) const;

    // Models: the definition of an object's model file (made on first use).
    ModelDef& Model(const std::string& modelFile);
    // A model file under models/characters/ is a fighter's: it starts with a
    // standing character's size and hit boxes, which a test may replace.
    static bool IsCharacterModel(const std::string& key);
    static void GiveCharacterBody(ModelDef& def);
    ModelDef& ModelOf(ObjectSlot& slot);  // cached in the slot, so hot paths do not allocate
    // The model's nodes and node boxes: a client takes its server's when it set none itself.
    const ModelDef& NodesOf(ObjectSlot& slot);
    // The tracker's record when it is on a live model, else null.
    TrackerState* Tracker(const AnimTracker* tracker);
    // Frees the records of the object's trackers.
    void DropTrackers(ObjectSlot& slot);
    static std::string ModelKey(const std::string& modelFile);
    void SetFilenames(ObjectSlot& slot, const ObjectCreateRecord& record);

    // Models and nodes for the EngineBase operations of both stand-ins.
    ModelAnim AnimIndex(ObjectHandle object, const char* name);
    // A character model's list grown to hold the shared number upTo.
    void TakeSharedAnims(ModelDef& def, ModelAnim upTo);
    // Whether the model has the animation (a character model takes shared ones up).
    bool HasAnim(ModelDef& def, ModelAnim anim);
    // The animation keys the objects' trackers passed since the last call, in object order.
    void DueModelKeys(std::vector<std::pair<ObjectHandle, const char*>>* keys);
    EngineResult NextModelNode(ObjectHandle object, ModelNode previous, ModelNode* next);
    EngineResult ModelNodeName(ObjectHandle object, ModelNode node, char* out, uint32_t capacity);
    EngineResult SetHook(ObjectHandle object, ModelHookFn fn, void* userData);
    // The segment against the object's node boxes: hits in order, at most `capacity`.
    uint32_t NodeHits(ObjectHandle object, const Vector3& from, const Vector3& to, ModelNodeHit* out,
                      uint32_t capacity);

    // Files: resolves a data-relative name to a real path; false when refused or absent.
    bool ResolveDataPath(const char* name, std::string* path) const;

    // Loopback: a client core sees the objects of its server core (`foreign`)
    // through mirrors; the server core tells its watchers of every removal.
    uint64_t handleSpace = 0;
    Impl* foreign = nullptr;
    std::vector<Impl*> watchers;
    std::unordered_map<uint64_t, std::unique_ptr<MirrorSlot>> mirrors;
    ObjectSlot* ResolveMirror(uint64_t bits);
    void SyncMirrors();                   // server changes reach the fields the client left alone
    void ForeignRemoved(ObjectHandle object, const ObjectSlot& slot);
    void DropGoneMirrors();               // tells onRemove, then forgets them
    void Forget(ObjectHandle object);     // tells onRemove, then drops its handle-keyed records
    void DetachForeign();                 // forgets every mirror and the server core
    // Runs for every object about to be freed, while its handle still resolves.
    std::function<void(ObjectHandle)> onRemove;

    std::deque<ObjectSlot> slots;  // a deque keeps slot references valid while it grows
    std::vector<ObjectSlot*> slotTable;  // the address of every slot, by index
    std::vector<uint32_t> freeSlots;
    uint32_t firstCreated = ObjectSlot::kNoSlot;
    uint32_t lastCreated = ObjectSlot::kNoSlot;
    std::unordered_map<const ObjectEntryPoints*, uint32_t> gameToSlot;
    bool flushing = false;
    bool removalsPending = false;  // an object was marked since the last flush

    std::unordered_map<uint64_t, std::string> strings;
    uint64_t nextStringId = 1;
    // The loading screen's worker reads string texts while the engine's thread makes strings.
    mutable std::mutex stringsLock;
    std::map<int32_t, std::string> stringResources;

    std::vector<std::string> consoleLines;
    std::vector<std::string> debugLines;
    bool echo = false;
    std::map<std::string, std::unique_ptr<ConsoleVar>> vars;  // by lowered name
    std::string varKey;  // FindVar's lowered name
    std::map<std::string, EngineBase::ConsoleProgramFn> programs;  // by lowered name

    std::vector<ReportedError> errors;
    std::string errorFile;
    int errorLine = 0;

    double time = 0.0;
    double frameTime = 0.0;

    std::string dataRoot = ".";
    std::vector<std::string> searchRoots;  // tried in order before the data root
    // Set by a long-running host: lines and errors go there and are not kept.
    std::function<void(const std::string&)> printSink;
    std::function<void(const ReportedError&)> errorSink;
    // Keeps or sinks one report at the error location (severity 1 error, 2 fatal).
    void Report(const char* owner, const char* text, int severity);
    bool reuseAttachments = false;  // a new attachment takes a removed one's entry
    std::string writeRoot;  // empty: the data root
    std::map<std::string, std::vector<uint8_t>> virtualFiles;  // by VirtualFileKey
    std::vector<std::string> openedFiles;                       // every OpenFile name, as asked
    std::vector<int32_t> askedStrings;                          // every LoadStringId id, in order
    struct WorldModelBox {
        Vector3 min, max;
    };
    std::map<std::string, WorldModelBox> worldModels;  // by VirtualFileKey of the model name
    int configDepth = 0;    // config files running inside each other

    bool groundEnabled = false;
    float groundHeight = 0.0f;
    uint32_t groundFlags = 0;
    std::vector<GeometryPoly> polys;     // boxes and slab faces, by PolyHandle
    std::vector<GeometryBox> contents;  // flags = content
    std::map<std::string, ModelDef> models;  // by ModelKey
    // The same definitions hashed, for Model(): a lookup compares one name, not
    // one per level of the tree (each compare a memcmp the fuzzers' hooks see).
    std::unordered_map<std::string, ModelDef*> modelIndex;
    // The names of the animations asked of character models, numbered in the
    // order first asked on any of them: every such model's list is the start
    // of this one, so a name has one number on all of them.
    std::vector<std::string> askedAnims;
    std::string modelKeyScratch;  // Model()'s lookup key
    std::string nodeKeyScratch;   // NodeIndex()'s keys (a name too long for its buffer)
    // The index of a node name in the model's list (case ignored); -1 when absent.
    int32_t NodeIndex(const ModelDef& def, const char* name);

    std::mt19937 random;
    std::vector<SentMessage> sent;
    bool recording = true;
    // Released messages kept for reuse, so that sending allocates nothing once warm.
    static constexpr size_t kMessagePoolSize = 64;
    std::vector<Message*> messagePool;
    Message* TakeMessage();
    void Recycle(Message* message);
    bool createMessageFails = false;
    std::unordered_map<const AnimTracker*, TrackerState> trackers;
    std::vector<AttachmentRecord> attachments;  // AttachmentHandle n is entry n - 1
    std::vector<IntersectHit> hitScratch;  // reused by the outermost segment test
    std::vector<uint32_t> removalScratch;   // Flush's marked slots (a nested Flush returns at once)
    int intersectDepth = 0;
    int segmentTests = 0;
    // Grids over the world's boxes (faces in every query) and over the ray-hit
    // object boxes: the polygon grid is rebuilt when polygons were added, the
    // object grid after any object was made, removed, moved, resized or flagged.
    BoxGrid polyGrid;
    size_t polyGridSize = 0;
    BoxGrid objectGrid;
    bool objectGridDirty = true;
    std::vector<uint32_t> polyCandidates;
    std::vector<uint32_t> objectCandidates;
    void ObjectsChanged() { objectGridDirty = pointGridDirty = true; }
    bool HitsRays(const ObjectSlot& slot) const;
    // A change to one object's place, box or flags: the object grid holds
    // only objects that stop segments, so other objects leave it as it is;
    // the point grid stays good while the object keeps to its cells.
    void ObjectChanged(const ObjectSlot& slot, bool hitRaysBefore) {
        if (hitRaysBefore || HitsRays(slot)) objectGridDirty = true;
        if (!pointGridDirty && !(GridKeyOf(slot) == slot.gridKey)) pointGridDirty = true;
    }
    // Every live object by its box (pos - dims to pos + dims), for the point
    // and box queries: rebuilt on use after objects were made, removed, or
    // moved or resized out of their cells.
    PointGrid pointGrid;
    bool pointGridDirty = true;
    std::vector<uint32_t> pointCandidates;
    static PointGrid::Key GridKeyOf(const ObjectSlot& slot) {
        return PointGrid::KeyOf(
            Vector3(slot.pos.x - slot.dims.x, slot.pos.y - slot.dims.y, slot.pos.z - slot.dims.z),
            Vector3(slot.pos.x + slot.dims.x, slot.pos.y + slot.dims.y, slot.pos.z + slot.dims.z));
    }
    const PointGrid& PointIndex() {
        if (pointGridDirty) {
            pointGrid.Clear();
            ForEachLive([&](uint32_t index, ObjectSlot& slot) {
                slot.gridKey = GridKeyOf(slot);
                pointGrid.Add(index, slot.gridKey);
            });
            pointGridDirty = false;
        }
        return pointGrid;
    }
    float gravity = 0.0f;
    // Character movement and touches (movement.cpp).
    bool worldPhysics = false;
    Vector3 worldMin{-65536.0f, -65536.0f, -65536.0f};
    Vector3 worldMax{65536.0f, 65536.0f, 65536.0f};
    // Moves every moving object one frame; then the touches found, each as
    // (touch-notified object, object met, force).
    struct Touch {
        ObjectHandle object;
        ObjectHandle other;
        float force;
    };
    void StepMovement(float frameTime, std::vector<Touch>* touches);
    // Files whose objects cannot be made or given (client effects); checked
    // by Create, SetObjectFilenames and particle set-up.
    std::vector<std::string> failingFiles;
    bool FileFails(const char* name, size_t capacity) const;
    bool RecordFails(const ObjectCreateRecord& record) const;
    std::vector<std::pair<std::string, uint32_t>> spriteFrames;  // frames per sprite file
    Vector3 lightLevel;
    std::deque<std::string> consoleRuns;  // the client's console lines run, newest last (client_weather.cpp)
    std::map<const void*, std::pair<float, float>> viewModelParams;  // by object
    EngineResult breakResult = RESULT_OK;
    int breakCalls = 0;
    // The object's effect state, made on first use; null for a stale handle.
    ClientEffectState* EffectOf(ObjectHandle object);
    // World models: their velocity and pending turns applied; a step that
    // would overlap a solid character stops short, and the character is
    // listed with the mover to hear of the crush.
    void StepWorldModels(float frameTime, std::vector<Touch>* crushes);
    uint32_t lastNodeFlags = 0;
    int nodeTests = 0;
    std::vector<Core::TouchRecord> touches;
    CollisionInfo lastCollision;

    // What ServerEngine::Checkpoint notes of the shared state, and putting it back.
    struct Saved;
    std::unique_ptr<Saved> saved;
    std::unordered_map<ObjectHandle, ObjectValues> keptValues;  // Core::KeepObjectValues
    void SaveState();
    // Whether the objects are those of the checkpoint: the same ones live, or
    // removed since with their memory held, and none made since (their values
    // may differ: the restore puts them back).
    bool SameObjectsAsSaved() const;
    void RestoreState();
    // The game memory of objects live at the checkpoint and destroyed since:
    // not freed until the next checkpoint, so that a rewind can bring them back.
    std::vector<void*> held;
    bool IsKept(uint32_t index) const;  // live at the checkpoint with its generation now
    void FreeHeld();

    MathImpl math;
    CommonImpl common{*this};
    PhysicsImpl physics{*this};
    ModelImpl model{*this};
};

// Resolves a data-relative name under `root` like ResolveDataPath.
bool ResolveUnder(const std::string& root, const char* name, std::string* path);
// Resolves a data-relative name under `root` for writing, creating missing folders.
bool ResolveForWriting(const std::string& root, const char* name, std::string* path);

// The lowered name with '\\' as '/', under which virtual files and world models are kept.
std::string VirtualFileKey(const std::string& name);

// Opens a file under the data root as a stream; false when refused, absent or unreadable.
bool OpenDataStream(Core::Impl& core, const char* name, EngineStream** out);
// Reads a whole file given by its real path.
bool ReadDataFile(const std::string& path, std::vector<uint8_t>* data);

// Calls `line` with each line of a text file's bytes (split at '\n').
template <class LineFn>
void ForEachLine(const std::vector<uint8_t>& data, LineFn line) {
    const std::string text(data.begin(), data.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace standin
