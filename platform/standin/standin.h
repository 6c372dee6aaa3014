// The headless stand-in engine: implements the engine interfaces for the host
// program and the tests, with controls that tests use to set up and observe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/client_module.h"
#include "platform/engine/engine_interfaces.h"
#include "platform/engine/server_module.h"

namespace standin {

// A message sent to a client, as recorded.
struct SentMessage {
    ClientHandle client = nullptr;  // null: every client
    uint8_t id = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> bytes;
    // The live clients it reached, resolved when sent: every client for a null
    // client; for a named one, every other client when the flags have
    // kSendExceptNamed (33, 34, 161), else that client alone.
    std::vector<ClientHandle> recipients;
};

// The send-flag bit that turns a named client into "every client but this one".
constexpr uint32_t kSendExceptNamed = 0x20;

// A hit box of one model node, in the model's space (the object's position
// and rotation place it in the world).
struct ModelNodeBox {
    std::string node;
    Vector3 min;
    Vector3 max;
    uint16_t layout = 0;  // reported with each hit (1: the wide v scale)
    uint32_t surface = 0;  // the surface id reported with each hit
};

// What a character's model (a file under models/characters/) has until a
// test sets otherwise: a standing character's half-extents, and hit boxes in
// model space with the body's centre 56 units above the feet and the eye
// (position + 55) in "head". The names are those the damage zones know; the
// torso boxes use layout 1.
inline constexpr Vector3 kCharacterDims{16.0f, 56.0f, 16.0f};
std::vector<ModelNodeBox> CharacterNodeBoxes();

// A special effect sent at a position (EngineServer::SendSpecialEffectAt).
struct EffectAtRecord {
    Vector3 pos;
    uint32_t flags = 0;
    std::vector<uint8_t> bytes;
};

struct ReportedError {
    std::string file;
    int line = 0;
    std::string owner;
    std::string text;
    int severity = 1;  // 1 ReportError, 2 ReportFatal
};

// Properties of one object of a world description, by name, as text.
using PropertyValues = std::vector<std::pair<std::string, std::string>>;

struct WorldObjectDesc {
    std::string className;
    PropertyValues properties;
};

// World files (".dat"): per object its class and typed properties. A
// property's value is its raw bytes (a string's text without terminator);
// its stored length is the natural one (text length + 1 for strings, the
// byte count otherwise) unless `length` gives another (tests of bad files).
enum WorldPropType : uint8_t {
    WORLD_PROP_STRING = 0,
    WORLD_PROP_VECTOR = 1,
    WORLD_PROP_COLOUR = 2,
    WORLD_PROP_REAL = 3,
    WORLD_PROP_FLAGS = 4,
    WORLD_PROP_BOOL = 5,
    WORLD_PROP_LONG = 6,
    WORLD_PROP_ROTATION = 7,
};
struct WorldFileProperty {
    std::string name;
    uint8_t type = WORLD_PROP_STRING;
    std::vector<uint8_t> value;
    int32_t length = -1;
};
struct WorldFileObject {
    std::string className;
    std::vector<WorldFileProperty> properties;
};
WorldFileProperty WorldText(const std::string& name, const std::string& text);
WorldFileProperty WorldVector(const std::string& name, const Vector3& value, uint8_t type = WORLD_PROP_VECTOR);
WorldFileProperty WorldRotation(const std::string& name, const Vector3& eulerRadians);
WorldFileProperty WorldReal(const std::string& name, float value, uint8_t type = WORLD_PROP_REAL);
WorldFileProperty WorldBool(const std::string& name, bool value);
// The file's bytes; `fieldEnds` (may be null) gets the offset after every field.
std::vector<uint8_t> BuildWorldFile(const std::vector<WorldFileObject>& objects,
                                    std::vector<size_t>* fieldEnds = nullptr);
// A text description as a world file: "Pos" a vector, "Rotation" a rotation
// (its degrees in radians), every other property its text.
std::vector<WorldFileObject> WorldFileFromDescription(const std::vector<WorldObjectDesc>& objects);
// The objects of a world file with every value as description text; false
// (and no objects) for a file cut short.
bool ParseWorldFile(const std::vector<uint8_t>& bytes, std::vector<WorldObjectDesc>* out, std::string* error);

// What the stand-in keeps of one object, for tests.
struct ObjectInfo {
    uint32_t type = 0;
    std::string name;
    Vector3 pos;
    Rotation rot;
    uint32_t flags0 = 0;
    uint32_t flags1 = 0;
    uint32_t userFlags = 0;
    uint16_t containerCode = 0;
    float colour[4] = {};
    float lightRadius = 0.0f;
    Vector3 lightColour;
    uint32_t deactivationMode = 0;
    bool active = true;
    bool removing = false;
    std::string model;               // model file name
    std::vector<std::string> skins;  // ObjectCreateRecord::kSkinCount names, "" where unset
    Vector3 velocity;
    float friction = 0.0f;
    float mass = 0.0f;
    float forceCeiling = 0.0f;
    uint32_t clientFlags = 0;  // the client-side flag word
    Vector3 acceleration;
    float maxSpeed = 0.0f;
    uint32_t renderFlags = 0;
    uint8_t blockingPriority = 0;
    int32_t teleportFlag = -1;  // of the last TeleportObject with a flag; -1 for none
    int teleportCount = 0;      // TeleportObject calls with a flag
    int rotationToCount = 0;    // SetObjectRotationTo calls
};

// What the stand-in keeps of one animation tracker.
struct TrackerInfo {
    ObjectHandle object = nullptr;
    bool main = false;  // the model's own tracker
    ModelAnim anim = NO_MODEL_ANIM;
    bool looping = false;
    bool done = false;
    WeightSet weightSet = NO_WEIGHT_SET;
    float rate = 1.0f;
};

// A special-effect message as recorded: the object it travels with and its bytes.
struct SpecialEffectRecord {
    ObjectHandle object = nullptr;
    std::vector<uint8_t> bytes;
};

struct KickRecord {
    ClientHandle client = nullptr;
    uint32_t clientId = 0;
    uint32_t reason = 0;
};

struct CachedFile {
    uint32_t kind = 0;
    std::string name;
};

struct AttachmentRecord {
    ObjectHandle parent = nullptr;
    ObjectHandle child = nullptr;
    std::string socket;   // a socket or node name; "" for the parent's origin
    bool toNode = false;  // the name is a node of the parent's model
    Vector3 offset;
    Rotation rotation;
    bool removed = false;  // by RemoveAttachment
};

struct WorldListRequest {
    std::string name;
    uint32_t mode = 0;
};

// The game-start record a starter hands the engine: 180 bytes, little-endian.
struct StartRecordFields {
    static constexpr uint32_t kSize = 180;
    std::string worldPath;  // bytes 0-63, cut to 63 characters
    uint32_t gameType = 0;  // byte 164
    int32_t teamId = 0;     // byte 168
    int32_t specialty = 0;  // byte 172
    uint8_t freeItems[2] = {255, 255};  // bytes 176 and 177
};
std::vector<uint8_t> BuildStartRecord(const StartRecordFields& fields);

// State shared by the client and server stand-ins; tests reach it through Engine::GetCore().
class Core {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Time.
    void SetTime(float seconds);
    void SetFrameTime(float seconds);
    float Time() const;
    float FrameTime() const;

    // Console. Names of variables and programs ignore case. RunConsoleString
    // splits commands at ';' or a line end outside quotes; a registered program
    // gets the words after its name (argv excludes the program name), "name value..."
    // sets a variable to the rest of the words joined by one space, "name" alone prints it.
    // "+name value" sets "name" the same way; "+name" alone creates it empty when missing.
    const std::vector<std::string>& ConsoleLines() const;  // each printed text, as printed
    void ClearConsoleLines();
    void SetEcho(bool echo);  // also write printed lines to stdout
    void SetVar(const std::string& name, const std::string& value);
    void RemoveVar(const std::string& name);  // its flags stay with the name
    // Config files are written under the write root (the data root when none is
    // set) and run from there first, then from the data root.
    void SetWriteRoot(const std::string& path);

    // Strings. Handles count up (a rewind takes the count back to its
    // checkpoint's): the strings made since a mark that are still live tell a
    // leak from a string freed and another made in its place.
    size_t LiveStringCount() const;
    uint64_t StringMark() const;
    size_t LiveStringsSince(uint64_t mark) const;
    void SetStringResource(int32_t id, const std::string& text);

    // Texts of EngineBase::DebugOutput, each as given.
    const std::vector<std::string>& DebugLines() const;
    void ClearDebugLines();

    // Errors reported through SetErrorLocation + ReportError.
    const std::vector<ReportedError>& Errors() const;
    void ClearErrors();

    // Files: OpenFile is rooted here, maps '\' to '/' and ignores case.
    void SetDataRoot(const std::string& path);
    // Folders searched, in order, before the data root when a file is opened.
    void SetSearchRoots(const std::vector<std::string>& roots);
    // A long-running host's sinks: printed lines and reported errors go there
    // and are not kept (null restores keeping them).
    void SetSinks(std::function<void(const std::string&)> print, std::function<void(const ReportedError&)> error);
    void SetReuseAttachments(bool reuse);
    const std::string& DataRoot() const;
    // A file held in memory that OpenFile finds before the data root (same
    // name rules); the loopback's world files and tests' own files.
    void SetVirtualFile(const std::string& name, std::vector<uint8_t> bytes);
    void RemoveVirtualFile(const std::string& name);
    // Every name OpenFile was asked for, as asked.
    const std::vector<std::string>& OpenedFiles() const;
    void ClearOpenedFiles();
    // Every id LoadStringId was asked for (both forms), in order.
    const std::vector<int32_t>& AskedStringIds() const;
    void ClearAskedStringIds();
    // Forgets the records above and the messages sent (lines, debug lines,
    // errors, files opened, strings asked for): a program or fuzz target that
    // runs on calls it between its steps, or they would grow for as long as it runs.
    void DropRecords();
    // The box of a world model: a volume object (type 9) whose file name names
    // it is placed at the box's centre with its half extents.
    void SetWorldModelBox(const std::string& name, const Vector3& min, const Vector3& max);

    // Segment tests: a ground plane and boxes. Boxes are polygons 0, 1, 2 ...
    // in the order added; the ground plane is kGroundPlanePoly. A segment hits
    // the plane only going down through it, and a box only when it starts outside it.
    // Boxes and ray-hit object boxes are kept in grids over x and z, so that a
    // level of hundreds of boxes stays cheap; container objects are never hit.
    static constexpr PolyHandle kGroundPlanePoly = 0x40000000;
    // The surface given is the polygons' surface id (GetSurfaceFlags).
    void SetGroundPlane(bool enabled, float height = 0.0f, uint32_t surfaceType = 0);
    PolyHandle AddBox(const Vector3& min, const Vector3& max, uint32_t surfaceType = 0);
    // A slab: two parallel one-sided faces with a surface type, the front face
    // through `point` facing `normal`, the back face `thickness` behind it facing
    // away. Returns the front face's polygon; the back face is the next number.
    // Boxes and slab faces share one numbering in the order added. A face is hit
    // only by a segment crossing it against its facing that starts more than
    // kFaceEpsilon in front of it (so a segment starting on a face passes it).
    static constexpr float kFaceEpsilon = 0.01f;
    PolyHandle AddSlab(const Vector3& point, const Vector3& normal, float thickness, uint32_t surfaceType);
    // Marks a box or slab face as open sky (ClientEngine::IsSkyPoly); none is at first.
    void SetPolySky(PolyHandle poly, bool sky);
    // IntersectSegment calls made so far.
    int SegmentTests() const;
    // What GetLastCollision reports until it is set again (no polygon at first).
    void SetLastCollision(const Vector3& normal, PolyHandle poly);
    // GetPointContent gives the content of the last added box holding the point, else 0.
    void SetPointContent(const Vector3& min, const Vector3& max, uint32_t content);

    // A volume: a container object with the code and the box, no game object behind it.
    ObjectHandle CreateVolume(uint16_t containerCode, const Vector3& min, const Vector3& max);

    // Models, by model file name (case and slash direction ignored). A model
    // given a piece list has just those pieces (indices in list order); any
    // other model gets a piece for each name asked, numbered per model file in
    // the order asked, and takes piece indices below kMaxModelPieces. Sockets are
    // given per model; model "" lends its sockets to every model without one of
    // that name. Setting an object's file names shows all its pieces again.
    static constexpr ModelPiece kMaxModelPieces = 32;
    void SetModelPieces(const std::string& modelFile, const std::vector<std::string>& names);
    void SetModelSocket(const std::string& modelFile, const std::string& name, const Transform& local);
    // Whether the named piece of the object's model is hidden (false when unknown; names no piece).
    bool PieceHidden(ObjectHandle object, const std::string& name);

    // Animations of a model (index = position in the list, names ignore case),
    // the collision dimensions an animation declares, weight sets (index =
    // position) and skeleton nodes (index = position, any number).
    void SetModelAnims(const std::string& modelFile, const std::vector<std::string>& names);
    void SetModelAnimDims(const std::string& modelFile, ModelAnim anim, const Vector3& dims);
    void SetModelWeightSets(const std::string& modelFile, const std::vector<std::string>& names);
    void SetModelNodes(const std::string& modelFile, const std::vector<std::string>& names);
    // A node's transform relative to the object (identity unless set); a node
    // the model lacks is added to its node list.
    void SetModelNodeTransform(const std::string& modelFile, const std::string& name, const Transform& local);
    // Hit boxes of a model's nodes for IntersectModelNodes, replacing earlier
    // ones; a node the model lacks is added to its node list. A segment gives
    // an entry hit where it goes into a box and an exit hit where it leaves;
    // u and v run 0 to 1 across the face hit (x faces: z, y; y faces: x, z;
    // z faces: x, y). The flag word of a test is recorded, not applied.
    // At most kMaxModelNodeHits hits come back, whatever the capacity.
    static constexpr uint32_t kMaxModelNodeHits = 64;
    void SetModelNodeBoxes(const std::string& modelFile, const std::vector<ModelNodeBox>& boxes);
    uint32_t LastModelNodeFlags() const;  // of the last IntersectModelNodes call
    // The touch notices passed to the physics (kind 'A' or 'B'), recorded only.
    struct TouchRecord {
        char kind;
        ObjectHandle object;
        uint32_t value;
        ObjectHandle first;
        uint32_t count;
    };
    const std::vector<TouchRecord>& Touches() const;
    int ModelNodeTests() const;           // IntersectModelNodes calls made

    // Trackers of a live object: the main one first (once asked for), then the
    // added ones in order. A new animation clears the done flag; only tests set it.
    std::vector<AnimTracker*> Trackers(ObjectHandle object);
    bool InspectTracker(const AnimTracker* tracker, TrackerInfo* info);  // false when not on a live model
    void SetAnimDone(AnimTracker* tracker, bool done);
    uint32_t AnimLength(const AnimTracker* tracker, ModelAnim anim);  // 0 when never set
    // The values of SetViewModelParams on an object; false when never set.
    bool ViewModelParams(ObjectHandle object, float* first, float* second) const;
    // A placeholder gun model: every gun animation, the sockets "barrel_tip",
    // "barrel_tip2", "case_eject", "eyeball" (barrels 20 units ahead, the
    // ejection port 5 to the right), the pieces "topbullet", "silencer",
    // "clip1", "clip2" and the eight hand pieces, and the node "j_safety".
    void AddPlaceholderGun(const std::string& modelFile);
    // The head-bob rig of first-person models: "idle", "walk", "run_pistols",
    // "run_rifles" and the socket "GunAttachment".
    // A placeholder first-person equipment model: the items' animations
    // ("idle0" .. "stow0", "pullpin", "firehigh", "firelow", "primary",
    // "primary2", "primary3", "secondary", "secondary2", "secondary3", "fire",
    // "stow1", "deploy1"), the pieces "bomb" and "lcdscreen", the socket
    // "barrel_tip" 30 units ahead, and a 512 x 256 skin for decals painted on it.
    void AddPlaceholderEquipment(const std::string& modelFile);
    static constexpr uint32_t kEquipmentSkinWidth = 512, kEquipmentSkinHeight = 256;
    // The size of the skin objects of this model show (256 x 256 unless set).
    void SetModelSkinSize(const std::string& modelFile, uint32_t width, uint32_t height);
    static constexpr const char* kHeadBobModel = "/models/View/HeadBob.abc";
    void AddHeadBobRig();

    // The node hook of an object's model: SetModelHook calls with a hook and
    // without one are counted; RunModelHook calls the hook as the engine does
    // while posing (false when none is installed).
    ModelHookFn InstalledModelHook(ObjectHandle object, void** userData = nullptr);
    int ModelHookInstalls(ObjectHandle object);
    int ModelHookRemovals(ObjectHandle object);
    bool RunModelHook(ObjectHandle object, ModelNode node, Matrix4* transform);

    // GetStandingOn probes the geometry (not objects) from the object's centre
    // to kStandDistance below its feet (centre - dims.y). A polygon can belong to an object.
    static constexpr float kStandDistance = 1.0f;
    void SetPolyObject(PolyHandle poly, ObjectHandle object);

    // Fixtures, each built in one call. Forward is +z (yaw 0), up +y.
    // A floor facing up at the height; a slope through the origin rising toward
    // +z at the angle (its normal's up component is the cosine); a wall facing
    // -z at `distance` ahead; a ladder: a climbable volume (container code 1).
    PolyHandle AddFloor(float height = 0.0f, uint32_t surfaceType = 0);
    PolyHandle AddSlope(float degrees, uint32_t surfaceType = 0);
    PolyHandle AddWallAhead(float distance = 100.0f, uint32_t surfaceType = 0);
    static constexpr uint16_t kClimbableCode = 1;
    ObjectHandle AddLadder(const Vector3& min = Vector3(-32.0f, 0.0f, 40.0f),
                      const Vector3& max = Vector3(32.0f, 400.0f, 72.0f));

    // Character movement and touches, run by the server's frame after the
    // object updates; off by default, so fixtures that place objects by hand
    // find them where they put them. A moving object is a model with the
    // gravity flag, a velocity or an acceleration: its velocity gains the
    // acceleration (the horizontal speed, or the whole speed while gravity is
    // off, held to the object's maximum speed) and falls at Gravity() x
    // kFallScale units/s^2 under the gravity flag; its box (position +- dims)
    // then moves axis by axis and stops against boxes, slab faces crossed
    // against their facing, the ground plane and the boxes of other solid
    // objects (not containers, not attached objects), climbing steps of up to
    // kStepHeight. Blocked velocity components become 0. Afterwards every
    // touch-notified object is touched by each object whose box meets its own
    // (force 1 between two solid objects, else 0).
    static constexpr float kStepHeight = 18.0f;
    static constexpr float kFallScale = 50.0f;
    void SetWorldPhysics(bool on);
    // What GetWorldBox reports: (-65536, -65536, -65536) to (65536, 65536, 65536) until set.
    void SetWorldBox(const Vector3& min, const Vector3& max);
    // The half-extents an object gets when it is made with this model file or
    // given it later (the model's own size); objects of other models keep theirs.
    void SetModelDims(const std::string& modelFile, const Vector3& dims);
    // How long one play of an animation of the model lasts. A tracker that
    // plays it without looping reports it done once that time has passed since
    // it started; a length the tracker was given (SetAnimLength) comes first.
    // Animations of no length finish only when a test says so (SetAnimDone).
    void SetModelAnimLength(const std::string& modelFile, ModelAnim anim, uint32_t milliseconds);

    // Seedable random source for engine operations that choose at random (GetNextName).
    void Seed(uint32_t seed);
    uint32_t NextRandom();

    // Client messages sent, in order.
    const std::vector<SentMessage>& SentMessages() const;
    void ClearSentMessages();
    // Whether client sends, special effects and debug lines are recorded (on by
    // default). Off, and with released messages reused, sending allocates
    // nothing: for benchmarks.
    void SetRecording(bool on);
    // A reader over recorded bytes, resolving object references through this core.
    std::unique_ptr<EngineMessage> MakeReader(const std::vector<uint8_t>& bytes);
    // A fresh message object (the caller owns it).
    std::unique_ptr<EngineMessage> NewMessage();
    // The recorded messages with this id, in order.
    std::vector<SentMessage> SentWithId(uint8_t id) const;
    // The recorded messages with this id that reached the client, in order.
    std::vector<SentMessage> SentTo(ClientHandle client, uint8_t id) const;
    // Makes EngineCommon::CreateMessage fail.
    void SetCreateMessageFails(bool fails);

    // Attaches `child` to `parent`'s origin, as an attachment the engine made
    // (the client's object query lists it).
    void AttachObject(ObjectHandle parent, ObjectHandle child);
    // The same at a node of the parent's model (EngineCommon::GetAttachmentObject finds it).
    void AttachObjectToNode(ObjectHandle parent, ObjectHandle child, const std::string& node);
    // The bytes written into a message of this stand-in (empty for any other).
    std::vector<uint8_t> BytesOf(const EngineMessage* message) const;

    // Objects. Removal is deferred until FlushRemovals (the end of a frame).
    size_t LiveObjectCount() const;
    void FlushRemovals();
    ObjectHandle CreatePlainObject(const ObjectCreateRecord& record);  // no game object behind it
    bool Inspect(ObjectHandle object, ObjectInfo* info);  // false for a stale handle
    // An object made once and used again and again (the fuzz fixtures): its
    // values as they are now (place, flags, colour, client record, skins,
    // hook...), put back whole later; the trackers on it stay as they are.
    // False for a stale handle or, putting back, one whose values were not kept.
    bool KeepObjectValues(ObjectHandle object);
    bool PutObjectValuesBack(ObjectHandle object);
    // Inactive objects are listed by GetNextInactiveObject and get no updates.
    void SetObjectActive(ObjectHandle object, bool active);
    float Gravity() const;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// The EngineBase half of both stand-ins, over one Core.
template <class Iface>
class BaseEngine : public Iface {
public:
    BaseEngine();
    ~BaseEngine() override;
    BaseEngine(const BaseEngine&) = delete;
    BaseEngine& operator=(const BaseEngine&) = delete;

    Core& GetCore() { return m_core; }
    const Core& GetCore() const { return m_core; }

    // EngineBase
    StringHandle CreateHString(const char* text) override;
    void FreeHString(StringHandle handle) override;
    const char* GetHStringText(StringHandle handle) override;
    bool CompareHStrings(StringHandle a, StringHandle b) override;
    StringHandle LoadStringId(int32_t id) override;
    StringHandle CopyHString(StringHandle handle) override;
    StringHandle LoadStringId(int32_t id, const char* argument) override;
    StringHandle LoadStringId(int32_t id, int32_t number, const char* argument) override;
    StringHandle LoadStringId(int32_t id, int32_t first, int32_t second) override;
    void ConsolePrintText(const char* text) override;
    // Recorded in Core::DebugLines() and passed on to os::OutputDebugStringA.
    void DebugOutputText(const char* text) override;
    void SetErrorLocation(const char* file, int line) override;
    void ReportErrorText(const char* owner, const char* text) override;
    void ReportFatalText(const char* owner, const char* text) override;
    EngineResult GetWorldBox(Vector3* min, Vector3* max) override;
    void RunConsoleString(const char* line) override;
    ConsoleVarHandle GetConsoleVar(const char* name) override;
    float GetVarFloat(ConsoleVarHandle var) override;
    const char* GetVarString(ConsoleVarHandle var) override;
    EngineResult RegisterConsoleProgram(const char* name, EngineBase::ConsoleProgramFn fn) override;
    EngineResult GetConsoleVarValue(const char* name, uint32_t* flags) override;
    EngineResult SetConsoleVarFlags(const char* name, uint32_t flags) override;
    EngineResult RunConfigFile(const char* fileName) override;
    // Values cannot hold quotes or line breaks in the file: a quote is written as
    // ' and a line break or other control character as a blank, so reading it
    // back always runs one command per line. Unwritable names are left out.
    EngineResult WriteConfigFile(const char* fileName, uint32_t flags) override;
    float GetTime() override;
    float GetFrameTime() override;
    EngineResult RemoveObject(ObjectHandle object) override;
    EngineResult GetObjectPos(ObjectHandle object, Vector3* pos) override;
    using Iface::SetObjectPos;
    EngineResult SetObjectPos(ObjectHandle object, const Vector3& pos) override;
    EngineResult GetObjectRotation(ObjectHandle object, Rotation* rotation) override;
    EngineResult SetObjectRotation(ObjectHandle object, const Rotation& rotation) override;
    uint32_t GetObjectUserFlags(ObjectHandle object) override;
    EngineResult SetObjectUserFlags(ObjectHandle object, uint32_t flags) override;
    EngineResult SetObjectColour(ObjectHandle object, float r, float g, float b, float a) override;
    // Colours start white and opaque (1, 1, 1, 1).
    EngineResult GetObjectColour(ObjectHandle object, float* r, float* g, float* b, float* a) override;
    uint32_t FindObjectsAtPoint(const Vector3& point, ObjectHandle* out, uint32_t capacity) override;
    uint32_t FindObjectsInSphere(const Vector3& point, float radius, ObjectHandle* out, uint32_t capacity) override;
    // Every live object whose box (position +- dims) meets the box, faces included.
    uint32_t FindObjectsInBox(const Vector3& min, const Vector3& max, ObjectHandle* out, uint32_t capacity) override;
    EngineResult GetObjectTypeCode(ObjectHandle object, uint16_t* code) override;
    bool IntersectSegment(const SegmentQuery& query, SegmentHit* info) override;
    uint32_t GetSurfaceFlags(PolyHandle poly) override;
    EngineResult OpenFile(const char* name, EngineStream** out) override;
    ModelAnim GetAnimIndex(ObjectHandle object, const char* name) override;
    EngineResult GetNextModelNode(ObjectHandle object, ModelNode previous, ModelNode* next) override;
    // Names longer than the capacity are cut (always ended).
    EngineResult GetModelNodeName(ObjectHandle object, ModelNode node, char* out, uint32_t capacity) override;
    EngineResult SetModelHook(ObjectHandle object, ModelHookFn fn, void* userData) override;
    void RotateYaw(Rotation* rotation, float angle) override;
    void RotatePitch(Rotation* rotation, float angle) override;
    void BuildRotation(Rotation* rotation, float pitch, float yaw, float roll) override;

protected:
    Core m_core;
};

extern template class BaseEngine<EngineServer>;
extern template class BaseEngine<EngineClient>;

class ServerEngine : public BaseEngine<EngineServer> {
public:
    ServerEngine();
    ~ServerEngine() override;

    // Makes the module's classes known (the array ObjectDLLSetup returned).
    void RegisterClasses(ClassDefinition** classes, int count);
    // Creates one world object from a description: properties come from the
    // description, with the class's property defaults behind them. A "Dims"
    // value the description gives becomes the object's half-extents, as a
    // brush's extent would.
    ObjectHandle CreateWorldObject(const WorldObjectDesc& desc);
    // Reads a world description file (format: the comment at the top of
    // data/worlds/sample.world), or a world file when the name ends ".dat"; returns the objects or an empty list with a
    // console line when the file is unreadable or bad. A relative path is found
    // under the data root like OpenFile; an absolute one is opened as given.
    std::vector<WorldObjectDesc> LoadWorldDescription(const std::string& path);
    // The same, telling an unreadable or bad file (false) from an empty one.
    bool LoadWorldDescription(const std::string& path, std::vector<WorldObjectDesc>* out);
    // The stand-in keeps no level geometry. A host whose characters walk takes
    // the world's ground from its description: the top of the lowest "Brush"
    // given a "Dims" extent becomes the ground plane and the world's movement
    // is turned on. False, and nothing changed, when no brush has an extent.
    bool UseBrushGround(const std::vector<WorldObjectDesc>& objects);

    void SetShell(ServerShellBase* shell);
    // A touch notification to `object`'s game object: it met `touched` (null
    // for none) with the force. Set the collision it reads first (Core::SetLastCollision).
    void Touch(ObjectHandle object, ObjectHandle touched, float force);
    // One frame: advances the clock, sends due updates to active objects, moves
    // world models by their velocity and pending turns (a solid character in
    // the way stops the step and gets NOTIFY_CRUSH with the mover), runs
    // the shell's update, removes the kicked clients, then frees the objects
    // removed during the frame.
    void RunFrame(float frameTime);
    // Frees every object (the end of a world).
    void RemoveAllObjects();

    // The world sequence: clients in the world leave it, the objects of the
    // previous world go, the start record is set, then the shell's
    // OnWorldLoading, the description's objects, OnWorldStarted and the removals
    // they made. Returns how many objects were created. Clients enter the new
    // world through EnterWorld. RunWorldList (3) runs the same sequence at the
    // end of the frame and lets the clients enter again; RunWorldList (10)
    // makes the description's objects of classes with flag 0x10 again at once.
    static constexpr uint32_t kWorldListLevel = 3;
    static constexpr uint32_t kWorldListRound = 10;
    int LoadWorld(const std::vector<uint8_t>& startRecord, const std::vector<WorldObjectDesc>& objects);
    void SetStartRecord(const std::vector<uint8_t>& bytes);  // cut or zero-filled to 180 bytes
    // The port a host start names, or this one when it names none.
    static constexpr uint16_t kDefaultHostPort = 28000;
    void SetHostPort(uint32_t requested);  // 0 or above 65535: the default
    const std::vector<WorldListRequest>& WorldListRequests() const;
    void SetRunWorldListResult(EngineResult result);
    const std::vector<std::string>& StopWorldMessages() const;
    // The level changes a RunWorldList (3) carried out, the description the
    // last one read, the loaded world's objects, and the player object a
    // client got when it last entered (null for a stale client).
    uint32_t LevelChangeCount() const;
    const std::string& LevelFile() const;
    const std::vector<WorldObjectDesc>& WorldObjects() const;
    ObjectHandle PlayerObjectOf(ClientHandle client) const;

    // Clients, driving the shell's callbacks. AddClient gives null for an id in
    // use and for a banned address; an empty address becomes "10.0.0.<id>".
    ClientHandle AddClient(uint32_t id, const std::string& name, const std::string& address = "");  // OnClientAdded
    ObjectHandle EnterWorld(ClientHandle client);                       // OnClientEnteredWorld; its player
    void LeaveWorld(ClientHandle client);                          // OnClientLeftWorld when in the world
    void RemoveClient(ClientHandle client);                        // leaves the world first; OnClientRemoved
    void SetClientPing(ClientHandle client, float seconds);
    bool IsClientLive(ClientHandle client) const;
    size_t ClientCount() const;
    const std::vector<KickRecord>& Kicks() const;  // every accepted KickClient call
    // Why the server dropped a client, also once it is gone: a ban with its
    // minutes (0: for ever), else the last kick's reason (0 without either).
    struct DropReason {
        bool banned = false;
        uint32_t value = 0;
    };
    DropReason DropReasonOf(ClientHandle client) const;
    std::string ClientAddress(ClientHandle client) const;  // "" for a stale client

    // Bans by address: BanClient adds one, or gives the one its address has
    // the new minutes (and drops the client at the end of the frame),
    // UnbanAddress removes them. The ban-list commands write and read
    // "<address> <minutes>" lines (0: for ever), in the file named by their
    // first argument or kBanListFile, under the write root (read from there
    // first, then from the data root).
    struct BanRecord {
        std::string address;
        uint32_t minutes = 0;
    };
    static constexpr const char* kBanListFile = "banlist.txt";
    const std::vector<BanRecord>& Bans() const;

    // A fixture built once and reused between runs (the fuzz targets).
    // Checkpoint notes the stand-in's own state: which objects and clients are
    // live and the numbering of the free ones, every live object's values
    // (position, rotation, velocity, flags, dims, model, skins, hook, ...) and
    // its animation trackers, the clients' records, the attachment records,
    // the engine strings, the console's variables and programs, the models'
    // pieces and animations, the clock, the random source, the gravity, the
    // global light and sky objects, and how much output has been recorded.
    // Rewind puts all of it back, so that the next run gets the same handles,
    // values and draws as the first; variables and models made since are
    // forgotten (no handle to one may be kept), trackers added to a kept
    // object since are taken off it, a client removed since is back as it was
    // (the shell is not told) and recorded output is cut back. A kept object
    // removed since comes back with its handle, its place in the creation
    // order and its game object's memory, which is held (not freed) until the
    // next checkpoint: its destructor has run, and the caller puts the game
    // object's contents back. It is refused (false, nothing changed) while a
    // client added since is live or a level change is due, or unless every
    // object live was live at the checkpoint, a removal is not pending and
    // every tracker the kept objects had is still known. The game module's
    // own state is the caller's to restore.
    void Checkpoint();
    bool Rewind();

    // Host texts: to the shell, and what the game sent with SendToServerApp.
    uint32_t HostMessage(const char* text);
    const std::vector<std::string>& ServerAppTexts() const;
    // Forgets every record kept for tests (kicks, host texts, sends, lines...):
    // a long-running host calls it after each frame.
    void DropRecords();

    // Recorded world requests.
    const std::vector<std::vector<uint8_t>>& SoundRequests() const;
    const std::vector<CachedFile>& CachedFiles() const;
    const std::vector<SkyBoxes>& SkyDefs() const;
    ObjectHandle SkyObject(int32_t index) const;  // null when none
    int GlobalLightSetCount() const;
    const std::vector<AttachmentRecord>& Attachments() const;
    const std::vector<SpecialEffectRecord>& SpecialEffects() const;
    const std::vector<EffectAtRecord>& EffectsAt() const;
    void ClearSpecialEffects();  // both lists
    // The last view position set for the client and how many times it was set; false for a stale client.
    bool ClientViewPos(ClientHandle client, Vector3* pos, int* count = nullptr) const;

    // Named world portals: AddPortal makes one with its flags; PortalFlags
    // gives them (0 for an unknown name).
    void AddPortal(const std::string& name, uint32_t flags);
    uint32_t PortalFlags(const std::string& name) const;
    // What SetObjectState and SetObjectScale stored (0 and 1, 1, 1 at creation).
    uint32_t ObjectState(ObjectHandle object) const;
    Vector3 ObjectScale(ObjectHandle object) const;
    // Whether SetPlaying left the tracker playing (true at creation).
    bool TrackerPlaying(AnimTracker* tracker) const;

    // Makes SendToObject nest at most this deep (guards against loops).
    static constexpr int kMaxObjectMessageDepth = 80;

    // EngineServer. EndMessage and EndMessageFlags record the message (EndMessage
    // with flags 0) and free it; SendToClient records a copy and leaves it to the
    // caller. SendToObject hands the target a rewound copy of the message.
    // KickClient records the kick; the client is removed at the end of the frame.
    EngineMessage* StartMessage(ClientHandle client, uint8_t id) override;
    EngineResult EndMessage(EngineMessage* message) override;
    EngineResult EndMessageFlags(EngineMessage* message, uint32_t flags) override;
    EngineResult SendToClient(EngineMessage* message, uint8_t id, ClientHandle client, uint32_t flags) override;
    EngineResult SendToObject(EngineMessage* message, uint8_t id, ObjectHandle sender, ObjectHandle target,
                          uint32_t flags) override;
    EngineResult SendToServerApp(const char* text) override;
    ClientHandle GetNextClient(ClientHandle previous) override;
    EngineResult GetClientName(ClientHandle client, char* out, uint32_t capacity) override;
    uint16_t GetHostPort() override;
    EngineResult GetClientAddress(ClientHandle client, char* out, uint32_t capacity) override;
    uint32_t GetClientId(ClientHandle client) override;
    EngineResult GetClientPing(ClientHandle client, float* seconds) override;
    uint32_t GetClientFlags(ClientHandle client) override;
    EngineResult SetClientFlags(ClientHandle client, uint32_t flags) override;
    void* GetClientUserData(ClientHandle client) override;
    EngineResult SetClientUserData(ClientHandle client, void* data) override;
    EngineResult KickClient(ClientHandle client, uint32_t reason) override;
    EngineResult GetWorldName(char* out, uint32_t capacity) override;
    EngineResult RunWorldList(const char* worldName, uint32_t mode) override;
    EngineResult StopWorld(const char* message) override;
    ObjectHandle GetGlobalLight() override;
    EngineResult SetGlobalLight(ObjectHandle light) override;
    EngineResult SetSkyDef(const SkyBoxes& def) override;
    EngineResult SetSkyObject(ObjectHandle object, int32_t index) override;
    EngineResult PlaySound(const SoundRequest& request) override;
    EngineResult CacheFile(uint32_t kind, const char* fileName) override;
    ClassHandle GetClass(const char* name) override;
    ObjectEntryPoints* CreateObject(ClassHandle cls, ObjectCreateRecord* record) override;
    ObjectEntryPoints* HandleToObject(ObjectHandle object) override;
    ObjectHandle ObjectToHandle(ObjectEntryPoints* object) override;
    uint32_t FindNamedObjects(const char* name, ObjectHandle* out, uint32_t capacity) override;
    EngineResult SetNextUpdate(ObjectHandle object, float delta) override;
    float GetNextUpdate(ObjectHandle object) override;  // seconds until due; 0 when none is scheduled
    EngineResult MoveObject(ObjectHandle object, const Vector3& pos) override;  // placed at once, no collision
    // `socket` names a socket or a node of the parent's model, or is null or ""
    // for the parent's origin; any other name is refused (RESULT_NOT_FOUND).
    EngineResult CreateAttachment(ObjectHandle parent, ObjectHandle child, const char* socket, const Vector3& offset,
                              const Rotation& rotation, AttachmentHandle* out) override;
    EngineResult RemoveAttachment(AttachmentHandle attachment) override;
    // Attachments whose parent or child is gone are not found.
    EngineResult FindAttachment(ObjectHandle parent, ObjectHandle child, AttachmentHandle* out) override;
    EngineResult SetObjectFriction(ObjectHandle object, float friction) override;  // as EnginePhysics::SetFriction
    EngineResult SetObjectVelocity(ObjectHandle object, const Vector3& velocity) override;  // as EnginePhysics::SetVelocity
    EngineResult SetObjectRenderFlags(ObjectHandle object, uint32_t flags) override;
    EngineResult SetBlockingPriority(ObjectHandle object, uint8_t priority) override;
    EngineResult GetPortalFlags(const char* name, uint32_t* flags) override;
    EngineResult SetPortalFlags(const char* name, uint32_t flags) override;
    EngineResult SetObjectState(ObjectHandle object, uint32_t state) override;
    ModelAnim GetModelAnimation(ObjectHandle object) override;
    EngineResult SetObjectScale(ObjectHandle object, const Vector3& scale) override;
    // EndMessage records it in SpecialEffects() (not as a client message).
    EngineMessage* StartSpecialEffectMessage(ObjectHandle object) override;
    // Recorded in EffectsAt(); the message stays the caller's.
    EngineResult SendSpecialEffectAt(EngineMessage* message, const Vector3& pos, uint32_t flags) override;
    // Over the boxes of Core::SetModelNodeBoxes; 0 for a stale object or a
    // non-finite segment.
    uint32_t IntersectModelNodes(ObjectHandle object, const Vector3& from, const Vector3& to, uint32_t flags,
                                 ModelNodeHit* out, uint32_t capacity) override;
    EngineResult GetLastCollision(CollisionInfo* out) override;  // as Core::SetLastCollision left it
    // A face's point, the ground plane's point under the origin, a box's minimum corner.
    EngineResult GetPolyPoint(PolyHandle poly, Vector3* out) override;
    // Set at once and counted; a world model turns in the next frame, unless the
    // turn would overlap a solid character, which then hears of the crush.
    EngineResult SetObjectRotationTo(ObjectHandle object, const Rotation& rotation) override;
    EngineResult SetClientViewPos(ClientHandle client, const Vector3& pos) override;
    // Drawn from the core's seeded source; `low` when high < low.
    int32_t GetNextName(int32_t low, int32_t high) override;
    EngineResult SetLightRadiusColour(ObjectHandle object, float radius, const Vector3& colour) override;
    EngineResult SetDeactivationMode(ObjectHandle object, uint32_t mode) override;
    // Both walks go in creation order, whatever slots the objects took.
    ObjectHandle GetNextObject(ObjectHandle previous) override;
    ObjectHandle GetNextInactiveObject(ObjectHandle previous) override;
    // The name cut to capacity - 1 characters and always ended; "" and RESULT_ERROR for a stale object.
    EngineResult GetObjectNameBuf(ObjectHandle object, char* out, uint32_t capacity) override;
    ClassHandle GetObjectClass(ObjectHandle object) override;
    bool IsKindOf(ClassHandle cls, ClassHandle base) override;
    EngineResult GetClassName(ClassHandle cls, char* out, uint32_t capacity) override;
    EngineResult GetPropGeneric(const char* name, PropertyValue* out) override;
    EngineResult GetPropString(const char* name, char* out, uint32_t capacity) override;
    EngineResult GetPropVector(const char* name, Vector3* out) override;
    EngineResult GetPropColour(const char* name, Vector3* out) override;
    EngineResult GetPropRotation(const char* name, Rotation* out) override;
    EngineResult GetPropReal(const char* name, float* out) override;
    EngineResult GetPropBool(const char* name, bool* out) override;
    EngineResult GetPropLong(const char* name, int32_t* out) override;
    // Over the console-program registry.
    EngineResult RegisterRemoteCommand(const char* name, EngineBase::ConsoleProgramFn fn) override;
    EngineResult BanClient(ClientHandle client, uint32_t minutes) override;
    EngineResult BanAddress(char* out, uint32_t capacity) override;
    EngineResult UnbanAddress(const char* address) override;
    void WriteBanList(int argc, char** argv) override;
    void ReadBanList(int argc, char** argv) override;

    // Decal binds, polygon queries and extra flag words: recorded, RESULT_ERROR
    // for a stale object; GetPolyInfo answers as GetSurfaceFlags, RESULT_NOT_FOUND for NO_POLY.
    struct DecalBind {
        ObjectHandle object;
        PolyHandle poly;
    };
    EngineResult SetLightFlags(ObjectHandle object, PolyHandle poly) override;
    EngineResult GetPolyInfo(PolyHandle poly, uint32_t* surface) override;
    EngineResult SetObjectFlagsExtra(ObjectHandle object, uint32_t flags) override;
    const std::vector<DecalBind>& DecalBinds() const { return m_DecalBinds; }
    int PolyInfoQueries() const { return m_PolyInfoQueries; }
    // The last extra flag word set for the object; -1 when none was.
    int64_t ObjectFlagsExtra(ObjectHandle object);

    struct Impl;

private:
    void ProcessKicks();
    void ChangeLevel();
    void RecreateRoundObjects();

    std::unique_ptr<Impl> m_impl;
    std::vector<DecalBind> m_DecalBinds;
    int m_PolyInfoQueries = 0;
};

// One call of the client's drawing, as the draw log keeps it: frame calls,
// render states, texture binds and primitives with their vertices.
struct DrawCall {
    std::string op;                 // the operation's name, e.g. "SetBlendMode", "DrawPrimQuad"
    std::vector<int64_t> values;    // its numeric arguments
    TextureHandle texture = nullptr;
    ObjectHandle object = nullptr;  // a camera
    std::vector<DrawVertex> vertices;
};

// A message the client sent to the server, in either form.
struct ClientSentMessage {
    uint8_t id = 0;
    uint32_t flags = 0;
    bool object = false;  // sent as a message object (SendMessageObject)
    std::vector<uint8_t> bytes;
};

// What the stand-in keeps of a camera.
struct CameraInfo {
    bool fullScreen = false;
    int rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float fovX = 0.0f, fovY = 0.0f;
};

struct DeviceBindingDesc {
    std::string key;
    std::vector<int32_t> commands;
    std::string device = {};                          // the record's device name
    std::vector<std::pair<float, float>> ranges = {};  // per command; none: 0, 0
};

// What the stand-in keeps of a client object's effect state.
struct ModelDecalInfo {
    uint32_t id = 0;
    std::string texture;
    float source[4] = {};
    float target[4] = {};
    uint32_t flags = 0;
};
struct EffectObjectInfo {
    Vector3 scale{1.0f, 1.0f, 1.0f};
    int commits = 0;  // CommitObject calls
    PolyHandle spritePoly = NO_POLY;
    uint32_t spriteFrame = 0;
    uint32_t spriteFlags = 0;
    uint32_t spriteAnimLength = 0;
    std::string particleTexture;  // of the last SetupParticleSystem
    float particleGravity = 0.0f;
    uint32_t particleFlags = 0;
    float particleSize = 0.0f;
    int particleSetups = 0;
    std::vector<EngineParticle> particles;  // in the system's order, newest first
    std::vector<ModelDecalInfo> modelDecals;
};

class Loopback;

class ClientEngine : public BaseEngine<EngineClient> {
public:
    ClientEngine();
    ~ClientEngine() override;

    // Textures: CreateTextureFromFile succeeds for any non-empty name unless that
    // file (case and slash direction ignored) was made to fail. A texture has the
    // size, format and pixels set for its file; else the picture of the PNG file
    // at the same path with ".png" for ".dtx" under the resource folder, in 8888;
    // else 64 x 64 8888 zeroed pixels.
    void SetTextureFails(const std::string& fileName, bool fails);
    void SetTextureInfo(const std::string& fileName, uint32_t width, uint32_t height, uint32_t format,
                        const std::vector<uint8_t>& pixels = {});
    // With the memo on, each file's picture (or its absence) is looked up once
    // and kept (the first 1024 files): for a harness whose folder's pictures
    // never change.
    void SetPictureMemo(bool on);
    size_t LiveTextureCount() const;
    std::string TextureName(TextureHandle texture) const;  // "" unless live
    bool TextureLocked(TextureHandle texture) const;
    // Hands a live texture's size, format and stored pixels (top row first,
    // locked or not) to `read` under the store's lock; false when not live.
    using TexelReader = std::function<void(uint32_t width, uint32_t height, uint32_t format,
                                           const std::vector<uint8_t>& pixels)>;
    bool ReadTexels(TextureHandle texture, const TexelReader& read) const;

    // Controls for the error and assertion callbacks.
    ErrorHandlerFn InstalledErrorHandler() const;
    AssertHandlerFn InstalledAssertHandler() const;
    void SetErrorReport(const std::string& owner, const std::string& text);
    const std::vector<std::string>& QuitMessages() const;
    int ShutdownCount() const;
    void SetCameraRect(ObjectHandle camera, int left, int top, int right, int bottom);
    void SetClientObject(ObjectHandle object);

    // The shell whose OnObjectRemove runs for each object the engine removes.
    void SetShell(ClientShellBase* shell);

    // Render modes: the engine's list (640 x 480 x 16 by default), which
    // SetRenderMode accepts; a mode outside it, or every call while failing,
    // gets `failCode`. Every request is recorded.
    void SetRenderModes(const std::vector<RenderMode>& modes);
    void SetRenderModeFails(bool fails, EngineResult failCode = RESULT_ERROR);
    const std::vector<RenderMode>& RenderModeRequests() const;
    const RenderMode& CurrentRenderMode() const;
    int LiveRenderModeLists() const;
    // GetRenderMode fails while set, for the display page's render-mode check.
    void SetCurrentModeFails(bool fails);
    void SetScreenDimsFail(bool fails);  // GetScreenSurfaceDims leaves the values alone
    void SetWindowHandleFails(bool fails);  // GetWindowHandle finds no window

    // Networking.
    void SetInitNetworkingResult(EngineResult result);
    int InitNetworkingCount() const;
    void SetNetServices(const std::vector<std::string>& names);  // ids 1, 2 ... in order
    void SetNetServicesFail(bool fails);
    void SetFreeNetServicesResult(EngineResult result);
    const std::vector<uint32_t>& SelectedNetServices() const;
    // StartGame: recorded (the game data copied) and answered with the set
    // result, unless a loopback handles it.
    struct StartRecord {
        StartGameRequest request;
        std::vector<uint8_t> gameData;
    };
    const std::vector<StartRecord>& StartRequests() const;
    void SetStartGameResult(EngineResult result);
    void SetConnected(bool connected);
    // Disconnect is recorded; while connected it also hands the shell the
    // disconnection event (slot 19, type 1) with the code.
    const std::vector<uint32_t>& Disconnects() const;
    // Messages to the server, both forms, in order.
    const std::vector<ClientSentMessage>& ClientMessages() const;
    void ClearClientMessages();

    // Clocks and the shell's activity.
    void SetRealTime(float seconds);
    int ShellActiveCount() const;
    bool ShellActive() const;

    // The local client id (set by a loopback join; none until then) and the
    // code GetDisconnectCode answers.
    void SetLocalClientId(bool known, uint32_t id = 0);
    void SetDisconnectCode(uint32_t code);
    int ClearInputCount() const;
    // Mouse movement that the next GetPlayerInput reads (and clears).
    void AddMouseMovement(float x, float y);
    // Decal rectangles of models: a rectangle is known once set (tests or the game).
    bool ModelDecalRect(ObjectHandle model, int32_t decal, float rect[4]) const;
    int PoseUpdates() const;

    // Cameras, the sky and the listing calls.
    bool Camera(ObjectHandle camera, CameraInfo* info) const;  // false when never set up
    const std::vector<float>& SkyPan() const;  // the last SetSkyPanParams: layer, offsets, scales
    // Every SetSkyPanTexture call: layer and texture ("" for none); the result
    // the calls with a texture answer.
    const std::vector<std::pair<uint32_t, std::string>>& SkyPanTextures() const;
    void SetSkyPanTextureResult(EngineResult result);
    // The world-state calls, as "SetWorldColourScale x y z" and alike, in order.
    const std::vector<std::string>& WorldStateCalls() const;
    void ClearWorldRecords();  // the sky-pan textures and world-state calls
    void SetDeviceBindings(uint32_t device, const std::vector<DeviceBindingDesc>& bindings);
    void SetDeviceBindingsFail(bool fails);
    // The surface ids GetWorldSurfaceTypes lists for the loaded world, in order.
    void SetWorldSurfaceTypes(const std::vector<uint32_t>& ids);
    int LiveBindingLists() const;
    int LiveFileLists() const;
    // The folder GetFileList lists under: "kestrane" in the data root by default.
    void SetResourceFolder(const std::string& folder);
    uint32_t CursorMode() const;

    // Effects. Objects of any kind are made from their creation records; a
    // file made to fail (case and slash direction ignored) fails the creation,
    // SetObjectFilenames and a particle system's set-up that name it. Sprites
    // have the frames set for their file (1 by default). Polygons and objects
    // are lit by one light level (0-255 per channel; black by default). A
    // model takes 16 decals unless set (255 answers the one beyond), and its
    // texture is its model's skin size (SetModelSkinSize), else 256 x 256,
    // unless set (0 x 0: the size cannot be read).
    // BreakWorldModel answers the set result; with 0 it makes the shards asked
    // for around the point, half-extents (2, 3, 1), alpha 0.8.
    void SetFileFails(const std::string& fileName, bool fails);
    void SetSpriteFrames(const std::string& fileName, uint32_t frames);
    void SetLightLevel(const Vector3& colour);
    void SetModelDecalCapacity(ObjectHandle model, uint32_t capacity);
    void SetModelTextureSize(ObjectHandle model, uint32_t width, uint32_t height);
    void SetBreakWorldModelResult(EngineResult result);
    int BreakWorldModelCalls();
    // Ages every particle by the time, moving it; the expired ones go.
    void StepParticles(float seconds);
    void StepParticlesOf(ObjectHandle system, float seconds);  // one system's
    bool InspectEffect(ObjectHandle object, EffectObjectInfo* info);  // false for a stale handle

    // The draw log, thread-safe (the loading screen draws from a worker thread).
    std::vector<DrawCall> DrawLog() const;
    void ClearDrawLog();
    void SetDrawLogging(bool on);  // off: drawing records nothing and allocates nothing

    // EngineClient
    void SetErrorHandler(ErrorHandlerFn fn) override;
    void SetAssertHandler(AssertHandlerFn fn) override;
    EngineResult GetErrorReport(ErrorReport* report) override;
    void QuitWithMessageText(const char* text) override;
    void Shutdown() override;
    ObjectHandle CreateObject(ObjectCreateRecord* record) override;
    uint32_t GetObjectClientFlagWord(ObjectHandle object) override;
    EngineResult SetObjectClientFlagWord(ObjectHandle object, uint32_t flags) override;
    void* GetObjectRecord(ObjectHandle object) override;
    void SetObjectRecord(ObjectHandle object, void* record) override;
    EngineResult GetCameraRect(ObjectHandle camera, int* left, int* top, int* right, int* bottom) override;
    ObjectHandle GetClientObject() override;  // null also once that object is gone
    EngineResult SetRenderMode(const RenderMode* mode) override;
    EngineResult GetRenderMode(RenderMode* mode) override;
    RenderMode* GetRenderModes() override;
    void FreeRenderModes(RenderMode* list) override;
    ScreenSurface GetScreenSurface() override;
    EngineResult GetScreenSurfaceDims(ScreenSurface surface, uint32_t* width, uint32_t* height) override;
    EngineResult GetWindowHandle(const char* key, void** window) override;
    EngineResult InitNetworking(const char* driver, uint32_t flags) override;
    EngineResult GetNetServices(NetService** list) override;
    EngineResult SelectNetService(uint32_t id) override;
    EngineResult FreeNetServices(NetService* list) override;
    EngineResult StartGame(const StartGameRequest* request) override;
    bool IsConnected() override;
    void Disconnect(uint32_t code) override;
    EngineMessage* StartMessage(uint8_t id) override;
    EngineResult SendMessage(EngineMessage* message) override;
    EngineResult SendMessageObject(EngineMessage* message, uint8_t id, uint32_t flags) override;
    EngineResult SendMessageFlags(EngineMessage* message, uint32_t flags) override;
    EngineResult GetLocalClientId(uint32_t* id) override;
    uint32_t GetDisconnectCode() override;
    void ClearInput() override;
    void GetPlayerInput(float* x, float* y) override;
    EngineResult GetModelDecalRect(ObjectHandle model, int32_t decal, float rect[4]) override;
    EngineResult SetModelDecalRect(ObjectHandle model, int32_t decal, const float rect[4]) override;
    EngineResult UpdateObjectPose(ObjectHandle model) override;
    float GetRealTime() override;
    void SetShellActive(bool active) override;
    using BaseEngine<EngineClient>::SetObjectPos;
    EngineResult SetObjectPos(ObjectHandle object, const Vector3& pos, uint32_t teleport) override;
    EngineResult SetCameraRectFull(ObjectHandle camera, bool fullScreen, int left, int top, int right,
                                   int bottom) override;
    EngineResult SetCameraFOV(ObjectHandle camera, float fovX, float fovY) override;
    // A camera never given a field of view has 0, 0.
    EngineResult GetCameraFOV(ObjectHandle camera, float* fovX, float* fovY) override;
    // The point at depth 1 in front of the camera (its rectangle and field of
    // view as UTIL_ProjectToScreen reads them); fails for a camera without a rectangle.
    EngineResult ScreenPointToWorld(ObjectHandle camera, float x, float y, Vector3* point) override;
    // Logged as "RenderObjects" with the camera as its object and the values:
    // the count, then each object's screen x, y (rounded) and 1 when it lies in
    // front of the camera (0, 0, 0 when not, or for a stale object).
    // Fails for a stale camera, as DrawCameraView does.
    EngineResult RenderObjects(ObjectHandle camera, const ObjectHandle* objects, uint32_t count) override;
    EngineResult SetLightRadius(ObjectHandle light, float radius) override;
    EngineResult SetLightColour(ObjectHandle light, float r, float g, float b) override;
    EngineResult SetSkyPanParams(uint32_t layer, float xOffset, float zOffset, float xScale, float zScale) override;
    EngineResult SetSkyPanTexture(uint32_t layer, const char* texture) override;
    EngineResult SetWorldColourScale(const Vector3& scale) override;
    EngineResult ResetWorldState(const Vector3& value) override;
    EngineResult ClearWorldLights(const Vector3& value) override;
    // Over the node boxes of the object's model (Core::SetModelNodeBoxes; a
    // client takes its server's): the first box the segment enters.
    bool IntersectObjectSegment(ObjectSegmentQuery* query) override;
    uint32_t LastObjectSegmentKind() const;  // the query kind of the last IntersectObjectSegment
    int ObjectSegmentTests() const;
    // Objects keep the light last set on them (SetObjectLighting); false when never set.
    EngineResult SetObjectLighting(ObjectHandle object, const Vector3& colour) override;
    bool ObjectLighting(ObjectHandle object, Vector3* colour) const;
    EngineResult GetAttachments(ObjectHandle object, ObjectHandle* out, uint32_t capacity, uint32_t* count,
                                uint32_t* total) override;
    EngineResult ClearBuffers(const int* rect, uint32_t flags, const float* colour) override;
    EngineResult BeginFrame3D() override;
    // Logged with the handles of the models hidden (OF_VISIBLE clear) during the render.
    EngineResult DrawCameraView(ObjectHandle camera) override;
    EngineResult EndFrame3D(uint32_t pass) override;
    EngineResult PresentFrame(uint32_t flags) override;
    EngineResult StartLoadingScreen(TextureHandle picture, uint32_t flags, TextureHandle band) override;
    // Logged as "BeginScene" and "EndScene".
    EngineResult BeginScene() override;
    EngineResult EndScene() override;
    FileEntry* GetFileList(const char* folder) override;
    void FreeFileList(FileEntry* list) override;
    DeviceBinding* GetDeviceBindings(uint32_t device) override;
    void FreeDeviceBindings(DeviceBinding* list) override;
    uint32_t GetWorldSurfaceTypes(uint32_t* out, uint32_t capacity) override;
    EngineResult SetupParticleSystem(ObjectHandle system, const char* texture, float gravity, uint32_t flags,
                                     float particleSize) override;
    EngineParticle* AddParticle(ObjectHandle system, const Vector3& pos, const Vector3& velocity,
                                const Vector3& colour, float lifetime) override;
    // Each value drawn from the core's seeded source.
    EngineResult AddParticles(ObjectHandle system, uint32_t count, const Vector3& minPos, const Vector3& maxPos,
                              const Vector3& minVelocity, const Vector3& maxVelocity, const Vector3& minColour,
                              const Vector3& maxColour, float minLifetime, float maxLifetime) override;
    EngineParticle* GetParticles(ObjectHandle system) override;
    EngineResult RemoveParticle(ObjectHandle system, EngineParticle* particle) override;
    EngineResult ClearParticles(ObjectHandle system) override;
    EngineResult GetObjectColour(ObjectHandle object, float* r, float* g, float* b, float* a) override;
    EngineResult SetObjectScaleVector(ObjectHandle object, const Vector3& scale) override;
    EngineResult GetPolyLight(PolyHandle poly, const Vector3& pos, Vector3* colour) override;
    EngineResult GetObjectLighting(ObjectHandle object, Vector3* colour) override;
    // Slab faces and the ground plane have one; boxes have none.
    EngineResult GetPolyNormal(PolyHandle poly, Vector3* normal) override;
    // The polygons Core::SetPolySky marked; the ground plane is never sky.
    bool IsSkyPoly(PolyHandle poly) override;
    EngineResult SetSpritePoly(ObjectHandle sprite, PolyHandle poly) override;
    SpriteControl* GetSpriteControl(ObjectHandle sprite) override;  // objects of type 3
    EngineResult CommitObject(ObjectHandle object) override;
    EngineResult RemoveClientObject(ObjectHandle object) override;  // as RemoveObject
    uint32_t AddModelDecal(const ModelDecalRecord& record) override;
    EngineResult RemoveModelDecal(ObjectHandle model, uint32_t id) override;
    EngineResult RemoveAllModelDecals(ObjectHandle model) override;
    EngineResult GetModelTextureSize(ObjectHandle model, uint32_t texture, uint32_t* width,
                                     uint32_t* height) override;
    EngineResult BreakWorldModel(ObjectHandle model, const Vector3& pos, const Vector3& dir, ObjectHandle* shards,
                                 uint32_t count) override;

    // Line systems, the point light (the one light level) and poly grids
    // (client_weather.cpp). Every console line run is kept, the newest 4096.
    LineHandle AddLine(ObjectHandle system, const EngineLine& line) override;
    LineHandle GetNextLine(ObjectHandle system, LineHandle line) override;
    EngineResult GetLine(ObjectHandle system, LineHandle line, EngineLine* out) override;
    EngineResult SetLine(ObjectHandle system, LineHandle line, const EngineLine& value) override;
    EngineResult RemoveLine(ObjectHandle system, LineHandle line) override;
    EngineResult GetPointLight(const Vector3& pos, Vector3* colour) override;
    // Sizes of 1-1024 cells each way; anything else is refused.
    EngineResult SetPolyGridSize(ObjectHandle grid, uint32_t columns, uint32_t rows, uint32_t flags) override;
    EngineResult SetPolyGridTexture(ObjectHandle grid, const char* texture) override;
    // Fails for a grid never sized.
    EngineResult GetPolyGridData(ObjectHandle grid, PolyGridData* data) override;
    void RunConsoleString(const char* line) override;
    std::vector<std::string> ConsoleRuns();
    void ClearConsoleRuns();
    // A system's lines in its order (oldest first); false for a stale handle.
    bool InspectLines(ObjectHandle system, std::vector<EngineLine>* lines);
    struct PolyGridInfo {
        uint32_t columns = 0, rows = 0, flags = 0;
        std::string texture;
        std::vector<int8_t> heights;
        std::vector<uint8_t> shades;
        std::vector<float> colourTable;
    };
    // False for a stale handle or a grid never sized.
    bool InspectPolyGrid(ObjectHandle grid, PolyGridInfo* info);

    // Vision (client_vision.cpp). Every vision call is kept as a line in
    // order, e.g. "CreateRenderTarget 512 512 -> -1" or "SetVisionLayer 0 0";
    // the render-to-texture switch, the overlays, the effect's settings and
    // the colour ramp also go to the draw log, fractions in thousandths.
    // Render targets larger than the limit (every one with 0) are refused;
    // both layers start on; "PlayerShadows" is 1 on a new engine.
    void SetRenderTargetLimit(uint32_t largestSide);
    std::vector<std::string> VisionCalls() const;
    void ClearVisionCalls();  // the lines only
    size_t LiveRenderTargets() const;
    int32_t VisionLayer(uint32_t layer) const;  // -1 for a layer beyond 1
    // What SetVisionEffectTrack was handed: the settings and the tracks up to
    // the terminating entry.
    struct VisionTrackCall {
        VisionSettings settings;
        std::vector<std::pair<int32_t, float>> tracks;
    };
    std::vector<VisionTrackCall> VisionTrackCalls() const;
    void ClearVisionTrackCalls();
    std::vector<float> VisionRamp() const;
    EngineResult SetVisionParams(uint32_t count, const float* ramp) override;
    int32_t CreateRenderTarget(uint32_t width, uint32_t height) override;
    EngineResult ReleaseRenderTarget(int32_t target) override;
    EngineResult SetRenderToTexture(int32_t target, uint32_t on, float level1, float level2) override;
    EngineResult DrawOverlay(int32_t target, float scale, const Vector3& offset, uint32_t colour) override;
    EngineResult SetVisionEffect(const VisionSettings* settings) override;
    EngineResult SetVisionEffectTrack(const VisionSettings* settings) override;
    EngineResult SetVisionBlend(float weight, uint8_t* engineBytes) override;
    EngineResult GetVisionLayer(uint32_t layer, int32_t* state, uint32_t reserved) override;
    EngineResult SetVisionLayer(uint32_t layer, int32_t on, uint32_t reserved) override;
    // Beams, attached lights and node controls (client_lasers.cpp). DrawLine
    // goes to the draw log as "DrawLine": its texture, the two colour words
    // as values and two vertices (the ends, each with its colour and the
    // texture offsets). SetNodeControl is recorded for every live model while
    // the core records (Core::SetRecording).
    EngineResult DrawLine(TextureHandle texture, const Vector3& from, const Vector3& to, float u, float v,
                          uint32_t colourFrom, uint32_t colourTo) override;
    EngineResult CreateAttachedLight(ObjectHandle light, TextureHandle texture, const Vector3& direction) override;
    EngineResult RemoveAttachedLight(ObjectHandle light) override;
    EngineResult SetAttachedLightDir(ObjectHandle light, const Vector3& direction) override;
    EngineResult SetNodeControl(ObjectHandle model, const char* node, int32_t index, float factor) override;
    struct NodeControlRecord {
        ObjectHandle model = nullptr;
        std::string node;
        int32_t index = 0;
        float factor = 0.0f;
    };
    const std::vector<NodeControlRecord>& NodeControls() const;
    void ClearNodeControls();
    struct AttachedLightInfo {
        bool attached = false;  // between CreateAttachedLight and RemoveAttachedLight
        TextureHandle texture = nullptr;
        Vector3 direction;
        int directionSets = 0;  // SetAttachedLightDir calls
    };
    // False for a stale light or one never given an attached light.
    bool AttachedLight(ObjectHandle light, AttachedLightInfo* info) const;

    // Input tracking and device names (client_input_tracking.cpp). Events
    // queued by a test wait until read; a read hands out at most as many as
    // asked for and tracking was started with, and only while tracking.
    // Every call is kept as a line, e.g. "StartInputTracking 3 8" or
    // "ReadTrackedInput 8 -> 2". The devices are named "Keyboard" (type 1)
    // and "Mouse" (type 2) unless set; other types have no name.
    struct TrackedEvent {
        uint32_t deviceType = EngineClient::kTrackKeyboard;
        std::string deviceName;  // empty: the device type's name
        uint32_t objectType = 8;
        std::string objectName;
        uint8_t objectNumber = 0;
        int32_t value = 1;
    };
    // The record as the engine lays it out: a name that fills its field is
    // not terminated.
    static std::vector<uint8_t> BuildTrackedRecord(const TrackedEvent& event);
    void QueueTrackedInput(const TrackedEvent& event);
    void QueueTrackedRecord(const std::vector<uint8_t>& record);  // kTrackedInputSize bytes, as given
    void ClearTrackedInput();  // the queue emptied
    void SetInputTrackingFails(bool fails);
    void SetDeviceName(uint32_t deviceType, const std::string& name);
    void SetDeviceNameFails(bool fails);
    bool InputTracking() const;
    size_t QueuedTrackedInput() const;
    std::vector<std::string> TrackingCalls() const;
    void ClearTrackingCalls();
    EngineResult StartInputTracking(uint32_t devices, uint32_t maxEvents) override;
    EngineResult ReadTrackedInput(uint8_t* records, uint32_t* count) override;
    EngineResult EndInputTracking() override;
    EngineResult GetDeviceName(uint32_t deviceType, char* name, uint32_t size) override;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    friend class Loopback;
    void SetLoopback(Loopback* loopback);
    std::unique_ptr<Impl> m_impl;
    // Vision state, made on first use (client_vision.cpp).
    struct VisionState;
    VisionState& Vision() const;
    mutable std::shared_ptr<VisionState> m_vision;
    void LogVisionDraw(const char* op, std::vector<int64_t> values);
    // Beams, attached lights and node controls: made on first use.
    struct LaserState;
    std::shared_ptr<LaserState> m_lasers;
    LaserState& Lasers();
    const LaserState* LasersIfAny() const { return m_lasers.get(); }
    // Input tracking: made on first use.
    struct TrackingState;
    mutable std::shared_ptr<TrackingState> m_tracking;
    TrackingState& Tracking() const;
    void LogDrawCall(DrawCall call);
};

// Plays a game between the server module and client modules in one process:
// one handle space (a client sees the server's objects through its own
// copies), StartGame and Disconnect of each attached client, and frames that
// run both sides. Messages between the sides are delivered at frame steps.
class Loopback {
public:
    explicit Loopback(ServerEngine& server);
    ~Loopback();
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // The server shell gets the server's callbacks; each client's StartGame,
    // Disconnect and messages go through the loopback.
    void SetServerShell(ServerShellBase* shell);
    void Attach(ClientEngine& client, ClientShellBase* shell);
    void Detach(ClientEngine& client);

    // The address a join must name, and the code any other start fails with.
    static constexpr const char* kAddress = "127.0.0.1";
    void SetStartFailCode(EngineResult code);
    // A world's description is found as given, else as "worlds/<name>.dat" or
    // "worlds/<name>.world" under the server's data root.
    static std::string FindWorldFile(const Core& core, const std::string& name);

    // The engine events a client gets when the server drops it (slot 19): a
    // kick, with its reason as the value, or a ban, with its minutes.
    static constexpr uint32_t kEventDisconnected = 1;
    static constexpr uint32_t kEventBanned = 9;
    // The disconnect codes of a start that fails at the next frame: a world
    // that does not load, a join the server refuses.
    static constexpr uint32_t kInvalidWorldCode = 42;
    static constexpr uint32_t kRejectedCode = 81;

    // One frame: one clock for both sides; the clients' messages reach the
    // server shell; the server's frame; a client the server dropped gets the
    // disconnection or ban event; each client gets the server's messages
    // in order (slot 5), the special-effect message each server object new to
    // it carries and the effects at points (slot 10), its update (slot 13),
    // then the removals (slot 11) of the server's objects and its own.
    void RunFrame(float frameTime);

    // What each client was handed, for tests: message ids given to slot 5, in order.
    const std::vector<uint8_t>& DeliveredIds(const ClientEngine& client) const;
    ClientHandle ClientOf(const ClientEngine& client) const;  // null while not connected
    bool WorldLoaded() const;

    struct Impl;

private:
    friend class ClientEngine;
    EngineResult Start(ClientEngine& client, const StartGameRequest& request);
    void Disconnect(ClientEngine& client, uint32_t code);
    void Queue(ClientEngine& client, uint8_t id, const std::vector<uint8_t>& bytes);

    std::unique_ptr<Impl> m_impl;
};

class ModuleLoader;

// A whole loopback game in one process: the server module and client modules
// loaded through their exports (a second client loads a copy of the module
// file), each client on its own engine, all joined by one Loopback.
class LoopbackGame {
public:
    LoopbackGame();
    ~LoopbackGame();  // ends the game if End was not called
    LoopbackGame(const LoopbackGame&) = delete;
    LoopbackGame& operator=(const LoopbackGame&) = delete;

    // Loads `object`, registers its classes and creates its shell.
    bool LoadServer(const std::string& modulePath, std::string* error);
    // Loads a client module, creates its shell on a new engine and attaches
    // it; null with `error` filled on failure.
    ClientEngine* AddClient(const std::string& modulePath, std::string* error);
    ClientShellBase* ShellOf(const ClientEngine& client) const;
    ServerEngine& Server();
    Loopback& Link();
    ServerShellBase* ServerShell() const;
    const ModuleLoader* ClientModule(const ClientEngine& client) const;
    const ModuleLoader& ServerModule() const;
    // The string library the engine serves: given to the server's core at
    // once and to each client's core added later, before its shell is created.
    void SetStringResources(const std::map<int32_t, std::string>& strings);

    // Each client leaves the server (Disconnect when connected), its engine is
    // terminated (OnEngineTerm) and its shell deleted; then the server shell is
    // destroyed and the world's objects freed. The engines stay for inspection.
    void End();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// One "--name value" option of a host program whose value is a text.
struct HostTextOption {
    const char* name;
    std::string* value;
};
// Takes the option at argv[*index] and its value (advancing *index): a text
// option or "--seconds" (0 to a day of game time). False, with a line on
// standard error, for an unknown option or a missing or bad value.
bool ParseHostOption(const char* program, int argc, char** argv, int* index, const std::vector<HostTextOption>& texts,
                     double* seconds);

// The client program's loopback cores get what the stand-in has no files
// for, as the game's files would give it: a floor under the spawn points
// (where a standing character's feet are), the size of the client's movement
// object, the characters' eye socket and the guns' muzzle socket. The
// server's core also moves the world's objects, as a host's does: grenades,
// shells and dropped items fly and fall. The floor stays at the characters'
// feet (not at a world's lowest brush) because the client's own movement
// object stands where the spawn point puts it, and both sides must agree.
inline constexpr const char* kProgramMovementModel = "/models/base_model.abc";
inline constexpr float kProgramEyeHeight = 55.0f;    // above a character's centre, in its "head" box
inline constexpr float kProgramBarrelLength = 20.0f;  // the muzzle ahead of a gun model's origin
void PrepareProgramCore(Core& core, bool server);

class Message;

// Reads a recorded message's fields in the order written, as the tests
// expect them; a read past the end gives zero or empty and marks it overrun.
class MessageDecoder {
public:
    MessageDecoder(Core& core, const std::vector<uint8_t>& bytes);
    MessageDecoder(Core& core, const SentMessage& message) : MessageDecoder(core, message.bytes) {}
    ~MessageDecoder();
    MessageDecoder(const MessageDecoder&) = delete;
    MessageDecoder& operator=(const MessageDecoder&) = delete;

    uint8_t Byte();
    uint16_t Word();
    uint32_t DWord();
    int32_t Long() { return static_cast<int32_t>(DWord()); }
    float Float();
    Vector3 Vec();   // each vector form as written: WriteVector,
    Vector3 VecB();  // WriteVectorB
    Vector3 VecC();  // WriteVectorC
    Rotation Rot();
    std::string String();  // a string or string-handle field
    ObjectHandle Object();      // null for a stale object
    bool Overrun() const;
    bool AtEnd() const;    // every byte read

private:
    std::unique_ptr<Message> m_message;
};

// Loads a game module from a shared library through its exports: the server
// module's four, or (the client form) the client module's three. The library
// is opened RTLD_LOCAL: two loaders of one path share one instance, so a
// second independent instance needs a copy of the file.
class ModuleLoader {
public:
    enum class Kind { Server, Client };
    ~ModuleLoader();
    // Opens the library and resolves the exports; false with `error` filled on failure.
    bool Open(const std::string& path, std::string* error, Kind kind = Kind::Server);
    void Close();
    void* Symbol(const char* name) const;  // null when absent
    void* Handle() const { return m_handle; }

    SetInstanceHandleFn setInstanceHandle = nullptr;
    GetServerShellVersionFn getServerShellVersion = nullptr;
    GetServerShellFunctionsFn getServerShellFunctions = nullptr;
    ObjectDLLSetupFn objectDLLSetup = nullptr;

    SetClientInstanceHandleFn setClientInstanceHandle = nullptr;
    GetClientShellVersionFn getClientShellVersion = nullptr;
    GetClientShellFunctionsFn getClientShellFunctions = nullptr;

private:
    void* m_handle = nullptr;
};

// Copies a module file to a fresh temporary file (a second instance of a
// module); the copy is deleted with the object. Empty path on failure.
class ModuleCopy {
public:
    explicit ModuleCopy(const std::string& path);
    ~ModuleCopy();
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace standin
