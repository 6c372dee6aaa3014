// Value types and handles shared by the engine interfaces and the game code.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

// Result codes of engine operations: 0 is success.
using EngineResult = uint32_t;
constexpr EngineResult RESULT_OK = 0;
constexpr EngineResult RESULT_ERROR = 1;
constexpr EngineResult RESULT_FINISHED = 2;
constexpr EngineResult RESULT_NOT_FOUND = 61;
constexpr EngineResult RESULT_BAD_PARAMS = 62;
constexpr EngineResult RESULT_OVERFLOW = 63;

// Opaque handles. Each is compared for identity only; a null handle means none.
// Object handles carry a generation, so a stale one resolves to null.
using ObjectHandle = struct ObjectHandleTag*;
using StringHandle = struct StringHandleTag*;
using ClientHandle = struct ClientHandleTag*;
using ClassHandle = struct ClassHandleTag*;
using ConsoleVarHandle = struct ConsoleVarHandleTag*;
using AttachmentHandle = struct AttachmentHandleTag*;
using TextureHandle = struct TextureHandleTag*;
using PolyHandle = int32_t;  // polygon index, -1 for none
constexpr PolyHandle NO_POLY = -1;
constexpr uint32_t INVALID_CLIENT_ID = 0xffffffffu;  // GetClientId of a stale client handle
// Model pieces and sockets are indices into the object's model.
using ModelPiece = uint32_t;
using ModelSocket = uint32_t;
constexpr ModelPiece NO_MODEL_PIECE = 0xffffffffu;
constexpr ModelSocket NO_MODEL_SOCKET = 0xffffffffu;
// Skeleton nodes, animations and weight sets are indices into the object's model.
using ModelNode = uint32_t;
constexpr ModelNode NO_MODEL_NODE = 0xffffffffu;
using ModelAnim = int32_t;
constexpr ModelAnim NO_MODEL_ANIM = -1;
using WeightSet = int32_t;
constexpr WeightSet NO_WEIGHT_SET = -1;

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    void Set(float ax, float ay, float az) { x = ax; y = ay; z = az; }
    // Squares that overflow a float or fall below its normal range are
    // summed in double, so a huge or tiny vector keeps its length. A length
    // below the normal range counts as none: callers scale by 1 / length,
    // which must stay finite.
    float Length() const {
        const float squared = x * x + y * y + z * z;
        if (squared >= FLT_MIN && squared <= FLT_MAX) return std::sqrt(squared);
        if (!(squared == squared)) return squared;  // NaN
        const double dx = x, dy = y, dz = z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length < FLT_MIN) return 0.0f;
        return length > FLT_MAX ? HUGE_VALF : static_cast<float>(length);
    }
    // Scales to the given length; a zero vector stays zero.
    void SetLength(float length) {
        const float current = Length();
        if (current == 0.0f) return;
        const float scale = length / current;
        if (std::isinf(scale) && !std::isinf(length)) {  // a vector far below the float range
            const double wide = static_cast<double>(length) / current;
            x = static_cast<float>(x * wide); y = static_cast<float>(y * wide); z = static_cast<float>(z * wide);
            return;
        }
        x *= scale; y *= scale; z *= scale;
    }
    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3& Sum(const Vector3& o, Vector3& out) const {
        out.Set(x + o.x, y + o.y, z + o.z);
        return out;
    }

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Rotation {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    bool operator==(const Rotation& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Row-major; a point p maps to m * (p, 1) as a column vector.
struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// A position and rotation, e.g. of a model socket.
struct Transform {
    Vector3 m_Pos;
    Rotation m_Rot;
};

// An animation tracker: one animation playing on a model. Every model object
// has a main tracker that the engine owns; further trackers are records the
// game allocates, fills and adds to the model (EngineModel::AddTracker), and
// removes before freeing them. The engine reads the fields when the record is added.
struct AnimTracker {
    float m_Rate = 1.0f;
    ModelAnim m_Anim = NO_MODEL_ANIM;  // none: the tracker starts idle
};

// What an object stands on (EnginePhysics::GetStandingOn).
struct StandingInfo {
    bool m_bOnSurface = false;
    Vector3 m_Normal;              // the surface's normal; zero without a surface
    PolyHandle m_hPoly = NO_POLY;
};

// Called by the engine for each node of a hooked model while it poses the
// model: the hook may change the node's transform (EngineBase::SetModelHook).
using ModelHookFn = void (*)(ObjectHandle object, ModelNode node, Matrix4* transform, void* userData);

// Property types of the class records and the property getters.
enum PropertyType : uint16_t {
    PROP_TEXT = 0,
    PROP_VECTOR = 1,
    PROP_COLOUR = 2,
    PROP_NUMBER = 3,
    PROP_BOOL = 5,
    PROP_INTEGER = 6,
    PROP_ROTATION = 7,
};

// One property of the object being created, offered in every form.
struct PropertyValue {
    static constexpr int kTextSize = 256;
    char text[kTextSize] = {};
    Vector3 vec;
    Rotation rot;
    float number = 0.0f;
    int32_t longValue = 0;
    bool boolValue = false;
};

// Fills `out` and returns RESULT_OK when the property exists.
using PropertyGetterFn = EngineResult (*)(void* context, const char* name, PropertyValue* out);

// The engine's creation record for one object.
struct ObjectCreateRecord {
    static constexpr int kTextSize = 64;
    static constexpr int kNameSize = 128;
    static constexpr int kSkinCount = 10;

    uint16_t m_ObjectType = 0;  // engine object kind; 0 lets the game object choose
    uint16_t m_ContainerCode = 0;  // for container objects
    uint32_t m_CreateKind = 1;
    uint32_t m_Flags = 0;
    uint32_t m_Flags2 = 0;
    Vector3 m_Pos;
    Vector3 m_Scale{1.0f, 1.0f, 1.0f};
    Rotation m_Rotation;
    uint32_t m_UserData = 0;  // becomes the new object's user flags
    char m_Text[kTextSize] = {};
    char m_Filename[kNameSize] = {};
    char m_SkinNames[kSkinCount][kNameSize] = {};
    char m_Name[kNameSize] = {};
    uint32_t m_Reserved2[2] = {};

    void Reset() { *this = ObjectCreateRecord(); }

    // Fills the record from named properties (defined with the shared game core).
    static void FillFromProperties(ObjectCreateRecord* record, PropertyGetterFn getter, void* context);
};

// Object flag bits that the record and the game set (flag set 0).
constexpr uint32_t OF_VISIBLE = 0x1;
constexpr uint32_t OF_SHADOW = 0x2;
constexpr uint32_t OF_ROTATABLE_SPRITE = 0x8;
constexpr uint32_t OF_RAY_HIT = 0x1000;
constexpr uint32_t OF_SOLID = 0x2000;
constexpr uint32_t OF_TOUCH_NOTIFY = 0x10000;
constexpr uint32_t OF_GRAVITY = 0x20000;
constexpr uint32_t OF2_CHROMAKEY = 0x2;

// Engine object kinds the game tests.
constexpr uint32_t OBJTYPE_MODEL = 1;
constexpr uint32_t OBJTYPE_WORLD_MODEL = 2;
constexpr uint32_t OBJTYPE_CONTAINER = 9;

// An animation key a model reached (the client's slot 6): its arguments,
// the first the key's name.
struct ModelKeyRecord {
    int32_t m_ArgCount = 0;
    const char* const* m_pArgs = nullptr;
};

// An event about one object (the client's slot 20).
struct ObjectEventRecord {
    int32_t m_Value = 0;
    ObjectHandle m_hObject = nullptr;
};

// Segment test.
using ObjectFilterFn = bool (*)(ObjectHandle object, void* userData);
using PolyFilterFn = bool (*)(PolyHandle poly, void* userData);

struct SegmentQuery {
    Vector3 m_From;
    Vector3 m_To;
    uint32_t m_Flags = 0;
    ObjectFilterFn m_FilterFn = nullptr;     // returns false to pass through an object
    PolyFilterFn m_PolyFilterFn = nullptr;   // returns false to pass through a polygon
    void* m_pUserData = nullptr;
};

// One frame of an object's movement (EnginePhysics::UpdateMovement): the
// object and the frame time in, the offset it may move by out.
struct MoveInfo {
    ObjectHandle m_hObject = nullptr;
    float m_FrameTime = 0.0f;
    Vector3 m_Offset;
};

// One hit of a segment on an object's model node boxes
// (EngineServer::IntersectModelNodes): the segment enters or leaves a box.
struct ModelNodeHit {
    Vector3 m_Point;
    Vector3 m_Normal;          // the box face's outward normal: along the segment when leaving
    uint32_t m_Order = 0;      // 0, 1, 2 ... along the segment
    ModelNode m_hNode = NO_MODEL_NODE;
    float m_U = 0.0f;          // where on the face, 0 to 1
    float m_V = 0.0f;
    uint16_t m_Layout = 0;     // the box's layout word (1: the wide v scale)
    uint32_t m_Surface = 0;    // the box's surface id as the model gives it (0: the generic surface)
};

// The collision behind a touch notification (EngineServer::GetLastCollision).
struct CollisionInfo {
    Vector3 m_Normal;
    PolyHandle m_hPoly = NO_POLY;
};

// A segment against one object's model (EngineClient::IntersectObjectSegment).
struct ObjectSegmentQuery {
    ObjectHandle m_hObject = nullptr;
    Vector3 m_From;
    Vector3 m_To;
    Vector3 m_Point;                   // out: where the segment first enters a node box
    ModelNode m_hNode = NO_MODEL_NODE;  // out: that box's node
    // With a hit buffer every crossing of a box face along the segment is
    // written (entries and exits, numbered in order), at most the capacity.
    uint32_t m_Kind = 0;
    ModelNodeHit* m_pHits = nullptr;
    uint32_t m_HitCapacity = 0;
    uint32_t m_HitCount = 0;  // out
};

struct SegmentHit {
    Vector3 m_Point;
    Vector3 m_PlaneNormal;
    ObjectHandle m_hObject = nullptr;  // object hit; the world's own geometry gives null
    PolyHandle m_hPoly = NO_POLY;
    uint32_t m_SurfaceFlags = 0;  // the polygon's surface id (EngineCommon::GetSurfaceFlags)
};

// One command of a console line, split into words (quotes group words).
struct CommandWords {
    static constexpr int kMaxArgs = 32;
    static constexpr int kBufferSize = 1024;
    const char* m_pNext = nullptr;  // where the next command starts
    int m_nArgs = 0;
    const char* m_Args[kMaxArgs] = {};
    char m_Buffer[kBufferSize] = {};

    void Init(const char* text) { m_pNext = text; m_nArgs = 0; }
};

// The sky box: the outer box and the inner box of the sky view.
struct SkyBoxes {
    Vector3 m_OuterMin;
    Vector3 m_OuterMax;
    Vector3 m_InnerMin;
    Vector3 m_InnerMax;
};

// A sound to play as the engine reads it: fixed offsets in a fixed-size
// block, which the game fills field by field.
struct SoundRequest {
    static constexpr uint32_t kSize = 312;
    uint8_t m_Bytes[kSize] = {};
};

// A request to start, host or join a game (EngineClient::StartGame), filled
// field by field and zeroed before use. The game data travels with it to the
// server as the world's start record.
struct StartGameRequest {
    static constexpr int kTextSize = 100;
    uint32_t m_Type = 0;              // StartGameType
    char m_WorldText[kTextSize] = {};  // the world as the command line named it
    char m_Address[kTextSize] = {};    // the server of a join
    uint32_t m_Port = 0;
    uint32_t m_StartFlags = 0;
    char m_WorldName[kTextSize] = {};  // the world to host or start
    const void* m_pGameData = nullptr;
    uint32_t m_GameDataSize = 0;
};
enum StartGameType : uint32_t {
    START_GAME_HOST = 0,
    START_GAME_JOIN = 3,
    START_GAME_WORLD = 4,
};
constexpr uint32_t START_FLAGS_LOCAL_WORLD = 0x18;  // the client starts the world itself
