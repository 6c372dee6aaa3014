// The engine as the game code sees it: the interfaces handed to the modules
// and the sub-interfaces they carry. Nothing else of the engine is visible.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "engine_effects.h"
#include "engine_message.h"
#include "engine_types.h"

#if defined(__GNUC__)
#define KN_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define KN_PRINTF(fmt_index, first_arg)
#endif

// Object flags, object kinds, messages and point contents.
class EngineCommon {
public:
    virtual ~EngineCommon() = default;
    virtual EngineResult CreateMessage(EngineMessage** out) = 0;
    // Flag set 0 holds the object flags (OF_*, the creation record's m_Flags),
    // flag set 1 the second flag word (m_Flags2).
    virtual EngineResult GetObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t* flags) = 0;
    virtual EngineResult SetObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t flags) = 0;
    virtual EngineResult GetObjectType(ObjectHandle object, uint32_t* type) = 0;
    // Splits the next command of a console line into words; RESULT_FINISHED when none remains.
    virtual EngineResult Parse(CommandWords* parse) = 0;
    virtual uint32_t GetPointContent(const Vector3& point) = 0;
    // The surface id of a world polygon: a row of the game's surface table,
    // whose flags the game reads there; 0 for none.
    virtual uint32_t GetSurfaceFlags(PolyHandle poly) = 0;
    // Gives the object the record's model (m_Filename) and skins (m_SkinNames).
    virtual EngineResult SetObjectFilenames(ObjectHandle object, const ObjectCreateRecord* record) = 0;
    // Fills the record's m_Filename and m_SkinNames from the object.
    virtual EngineResult GetObjectFilenames(ObjectHandle object, ObjectCreateRecord* record) = 0;
    // The collision dimensions an animation of the object's model declares;
    // RESULT_NOT_FOUND when it declares none.
    virtual EngineResult GetModelAnimUserDims(ObjectHandle object, Vector3* dims, ModelAnim anim) = 0;
    // The objects attached to `object`: at most `capacity` written, `count` of
    // them, `total` attached in all (either may be null).
    virtual EngineResult ObjectQuery(ObjectHandle object, ObjectHandle* out, uint32_t capacity, uint32_t* count,
                                 uint32_t* total) = 0;
    // The object a world polygon belongs to; null for the world's own geometry.
    // RESULT_NOT_FOUND for an unknown polygon.
    virtual EngineResult GetPolyObject(PolyHandle poly, ObjectHandle* object) = 0;
    // The object attached to `parent` at the socket, or at the model node when
    // the socket is NO_MODEL_SOCKET; RESULT_NOT_FOUND (null) when none is.
    virtual EngineResult GetAttachmentObject(ObjectHandle parent, ModelSocket socket, ModelNode node,
                                             ObjectHandle* out) = 0;
};

class EnginePhysics {
public:
    virtual ~EnginePhysics() = default;
    virtual EngineResult GetObjectDims(ObjectHandle object, Vector3* dims) = 0;  // half-extents
    virtual EngineResult SetObjectDims(ObjectHandle object, const Vector3& dims) = 0;
    virtual EngineResult SetGravity(float gravity) = 0;
    // Places the object at once, without collision.
    virtual EngineResult TeleportObject(ObjectHandle object, const Vector3& pos) = 0;
    // The same with the engine's teleport flag: 1 a jump to the place, 0 a move
    // there that the clients show as travel.
    virtual EngineResult TeleportObject(ObjectHandle object, const Vector3& pos, uint32_t teleport) = 0;
    virtual EngineResult SetVelocity(ObjectHandle object, const Vector3& velocity) = 0;
    virtual EngineResult GetVelocity(ObjectHandle object, Vector3* velocity) = 0;
    virtual EngineResult SetFriction(ObjectHandle object, float friction) = 0;
    virtual EngineResult SetMass(ObjectHandle object, float mass) = 0;
    virtual EngineResult SetForceCeiling(ObjectHandle object, float ceiling) = 0;
    virtual EngineResult SetAcceleration(ObjectHandle object, const Vector3& acceleration) = 0;
    // The speed the engine's acceleration may reach.
    virtual EngineResult SetMaxSpeed(ObjectHandle object, float speed) = 0;
    // The surface right under the object (normal and polygon), if any.
    virtual EngineResult GetStandingOn(ObjectHandle object, StandingInfo* info) = 0;
    // The offset the object's velocity carries it over the frame, up to the
    // first geometry in the way; the object is not moved.
    virtual EngineResult UpdateMovement(MoveInfo* info) = 0;
    // The engine's two touch notices between an object and a list of objects.
    virtual EngineResult ObjectTouchA(ObjectHandle object, uint32_t value, ObjectHandle* list, uint32_t count) = 0;
    virtual EngineResult ObjectTouchB(ObjectHandle object, uint32_t value, ObjectHandle* list, uint32_t count) = 0;
};

// Pieces and sockets of an object's model; RESULT_NOT_FOUND for a name or index the model lacks.
class EngineModel {
public:
    virtual ~EngineModel() = default;
    virtual EngineResult FindPiece(ObjectHandle object, const char* name, ModelPiece* piece) = 0;
    virtual EngineResult SetPieceHidden(ObjectHandle object, ModelPiece piece, bool hidden) = 0;
    virtual EngineResult GetPieceHidden(ObjectHandle object, ModelPiece piece, bool* hidden) = 0;
    virtual EngineResult FindSocket(ObjectHandle object, const char* name, ModelSocket* socket) = 0;
    // The socket's transform relative to the object, or in the world when `world` is set.
    virtual EngineResult GetSocketTransform(ObjectHandle object, ModelSocket socket, Transform* transform,
                                        bool world) = 0;
    virtual EngineResult FindNode(ObjectHandle object, const char* name, ModelNode* node) = 0;
    // The node's transform relative to the object, or in the world when `world` is set.
    virtual EngineResult GetNodeTransform(ObjectHandle object, ModelNode node, Transform* transform, bool world) = 0;

    // Animation trackers. Operations on a tracker that is not on a live model fail.
    virtual EngineResult GetMainTracker(ObjectHandle object, AnimTracker** tracker) = 0;
    virtual EngineResult AddTracker(ObjectHandle object, AnimTracker* tracker) = 0;
    virtual EngineResult RemoveTracker(ObjectHandle object, AnimTracker* tracker) = 0;
    virtual EngineResult GetCurAnim(AnimTracker* tracker, ModelAnim* anim) = 0;
    // Starts the animation from its beginning.
    virtual EngineResult SetCurAnim(AnimTracker* tracker, ModelAnim anim) = 0;
    virtual EngineResult SetLooping(AnimTracker* tracker, bool looping) = 0;
    // True once the tracker's animation has played to its end.
    virtual bool GetAnimDone(AnimTracker* tracker) = 0;
    // Starts the tracker's animation again from its beginning.
    virtual EngineResult ResetAnim(AnimTracker* tracker) = 0;
    virtual EngineResult SetPlaying(AnimTracker* tracker, bool playing) = 0;
    virtual EngineResult GetWeightSet(AnimTracker* tracker, WeightSet* set) = 0;
    virtual EngineResult SetWeightSet(AnimTracker* tracker, WeightSet set) = 0;
    virtual EngineResult FindWeightSet(ObjectHandle object, const char* name, WeightSet* set) = 0;
    // The time one play of the animation takes on this tracker.
    virtual EngineResult SetAnimLength(AnimTracker* tracker, uint32_t milliseconds, ModelAnim anim) = 0;
    // The length of one play of the animation on the tracker; RESULT_NOT_FOUND when never set.
    virtual EngineResult GetAnimLength(AnimTracker* tracker, ModelAnim anim, uint32_t* milliseconds) = 0;
    // The two placement values of a first-person model.
    virtual EngineResult SetViewModelParams(ObjectHandle model, float first, float second) = 0;
};

// Client sub-interfaces: textures, 2-D drawing and the mouse cursor.
// Pixel formats of textures (EngineTexture::GetTextureFormat).
enum TextureFormat : uint32_t {
    TEXTURE_FORMAT_8888 = 1,
    TEXTURE_FORMAT_4444 = 5,
    TEXTURE_FORMAT_1555 = 6,
};
// Lock modes: read the pixels, or give them back.
constexpr uint32_t TEXTURE_LOCK_READ = 1;
constexpr uint32_t TEXTURE_UNLOCK = 2;

class EngineTexture {
public:
    virtual ~EngineTexture() = default;
    // Loads a texture file under the data folder; on failure `out` is null.
    virtual EngineResult CreateTextureFromFile(TextureHandle* out, const char* fileName) = 0;
    virtual EngineResult ReleaseTexture(TextureHandle texture) = 0;
    virtual EngineResult GetTextureDims(TextureHandle texture, uint32_t* width, uint32_t* height) = 0;
    virtual EngineResult GetTextureFormat(TextureHandle texture, uint32_t* format) = 0;
    // The pixels, top row first, and the bytes from one row to the next.
    virtual EngineResult LockTexture(TextureHandle texture, uint32_t mode, void** pixels, uint32_t* pitch) = 0;
    virtual EngineResult UnlockTexture(TextureHandle texture, uint32_t mode) = 0;
};

// One vertex of the 2-D primitives: position, ARGB colour and texture coordinates.
struct DrawVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0xffffffffu;
    float u = 0.0f, v = 0.0f;
};
struct DrawQuad {
    DrawVertex v[4];  // top-left, bottom-left, bottom-right, top-right
};

// 2-D drawing: render states, the bound texture and primitives. The state
// values are the engine's, passed through as the game gives them.
class EngineDraw {
public:
    virtual ~EngineDraw() = default;

    // Quad helpers: corners go top-left, bottom-left, bottom-right, top-right.
    static void SetQuadRect(DrawQuad* q, float x, float y, float w, float h) {
        SetQuadCorners(q, x, y, x, y + h, x + w, y + h, x + w, y);
    }
    static void SetQuadCorners(DrawQuad* q, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                               float y3) {
        const float xy[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
        for (int i = 0; i < 4; ++i) {
            q->v[i].x = xy[i][0];
            q->v[i].y = xy[i][1];
            q->v[i].z = 0.0f;
        }
    }
    // u0, v0 at the top-left corner, u1, v1 at the bottom-right one.
    static void SetQuadUV(DrawQuad* q, float u0, float v0, float u1, float v1) {
        SetQuadUVCorners(q, u0, v0, u0, v1, u1, v1, u1, v0);
    }
    static void SetQuadUVCorners(DrawQuad* q, float u0, float v0, float u1, float v1, float u2, float v2, float u3,
                                 float v3) {
        const float uv[4][2] = {{u0, v0}, {u1, v1}, {u2, v2}, {u3, v3}};
        for (int i = 0; i < 4; ++i) {
            q->v[i].u = uv[i][0];
            q->v[i].v = uv[i][1];
        }
    }
    static void SetQuadUVRect(DrawQuad* q, float u, float v, float w, float h) { SetQuadUV(q, u, v, u + w, v + h); }
    // Red, green and blue of each corner; the alpha bytes stay.
    static void SetQuadCornerColours(DrawQuad* q, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
        const uint32_t c[4] = {c0, c1, c2, c3};
        for (int i = 0; i < 4; ++i) q->v[i].colour = (q->v[i].colour & 0xff000000u) | (c[i] & 0x00ffffffu);
    }
    // The alpha byte of each corner; red, green and blue stay.
    static void SetQuadGradient(DrawQuad* q, uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3) {
        const uint8_t a[4] = {a0, a1, a2, a3};
        for (int i = 0; i < 4; ++i) q->v[i].colour = (q->v[i].colour & 0x00ffffffu) | (uint32_t{a[i]} << 24);
    }
    static void SetQuadColour(DrawQuad* q, uint32_t colour) {
        for (DrawVertex& vertex : q->v) vertex.colour = colour;
    }
    static void SetQuadColourDefault(DrawQuad* q) { SetQuadColour(q, 0xffffffffu); }

    virtual EngineResult SetBlendMode(uint32_t mode) = 0;
    virtual EngineResult SetTestMode(uint32_t mode) = 0;
    virtual EngineResult SetFillMode(uint32_t mode) = 0;
    virtual EngineResult SetCullMode(uint32_t mode) = 0;
    virtual EngineResult SetTransformMode(uint32_t mode) = 0;
    virtual EngineResult SetColourOp(uint32_t op) = 0;
    virtual EngineResult SetZBufferMode(uint32_t mode) = 0;
    // Binds a texture for the primitives that follow; null draws untextured.
    virtual EngineResult BeginPrimitives(TextureHandle texture) = 0;
    virtual EngineResult EndPrimitives(uint32_t flush) = 0;
    // Draws the primitives that follow through a camera object; null ends that.
    virtual EngineResult SetCamera(ObjectHandle camera) = 0;
    // `count` primitives: quads of four vertices, lines of two, triangles of
    // three, rectangles of four; a fan or a fan of quad edges takes `count` vertices.
    virtual EngineResult DrawPrimQuad(const DrawQuad* quads, uint32_t count) = 0;
    virtual EngineResult DrawPrimQuads(const DrawQuad* quads, uint32_t count) = 0;
    virtual EngineResult DrawPrimLines(const DrawVertex* vertices, uint32_t count) = 0;
    virtual EngineResult DrawPrimLinesGradient(const DrawVertex* vertices, uint32_t count) = 0;
    virtual EngineResult DrawPrimTriangles(const DrawVertex* vertices, uint32_t count) = 0;
    virtual EngineResult DrawPrimRects(const DrawVertex* vertices, uint32_t count) = 0;
    virtual EngineResult DrawPrimFan(const DrawVertex* vertices, uint32_t count) = 0;
    virtual EngineResult DrawPrimQuadsFan(const DrawVertex* vertices, uint32_t count) = 0;
};

class EngineCursor {
public:
    virtual ~EngineCursor() = default;
    virtual EngineResult SetCursorMode(uint32_t mode) = 0;
};

// Rotations: y up, yaw 0 along +z, positive pitch looks down.
class EngineMath {
public:
    virtual ~EngineMath() = default;
    virtual void GetRotationVectors(const Rotation& rotation, Vector3* right, Vector3* up,
                                    Vector3* forward) = 0;
    virtual void SetupEuler(Rotation* rotation, float pitch, float yaw, float roll) = 0;
    // The rotation as a 4 x 4 matrix (no translation).
    virtual void AlignRotation(Matrix4* matrix, const Rotation& rotation) = 0;
    // The rotation whose forward is `forward` and whose up is as near `up` as forward allows.
    virtual void RotationFromVectors(Rotation* rotation, const Vector3& forward, const Vector3& up) = 0;
    // The rotation `t` of the way from `from` to `to` (0 gives `from`, 1 `to`), the short way round.
    virtual void BlendRotations(Rotation* out, const Rotation& from, const Rotation& to, float t) = 0;
    // Turns the rotation further by `angle` radians about a world axis.
    virtual void RotateAroundAxis(Rotation* rotation, const Vector3& axis, float angle) = 0;
    // The rotation `t` of the way from `from` to `to`.
    virtual void InterpolateRotation(Rotation* out, const Rotation& from, const Rotation& to, float t) = 0;
};

// What the client and server interfaces share.
class EngineBase {
public:
    virtual ~EngineBase() = default;

    EngineMath* Math() { return m_pMath; }
    EngineCommon* Common() { return m_pCommon; }
    EnginePhysics* Physics() { return m_pPhysics; }
    EngineModel* Model() { return m_pModel; }

    // Strings: whoever makes or receives a handle frees it.
    virtual StringHandle CreateHString(const char* text) = 0;
    virtual void FreeHString(StringHandle handle) = 0;
    virtual const char* GetHStringText(StringHandle handle) = 0;  // "" for a null handle
    // True when both handles hold the same text (a null handle holds "").
    virtual bool CompareHStrings(StringHandle a, StringHandle b) = 0;
    virtual StringHandle LoadStringId(int32_t id) = 0;           // null when the id has no text
    // A new string with the same text; null for a null handle.
    virtual StringHandle CopyHString(StringHandle handle) = 0;
    // The same text with its one "%s" filled with `argument` (and "%%" made
    // "%"); a text with any other directive comes as it stands. Null when the
    // id has no text.
    virtual StringHandle LoadStringId(int32_t id, const char* argument) = 0;
    // The same with a number and a text: a text whose two directives are a
    // "%d" (or "%i") and then a "%s" takes both; any other comes as it stands.
    virtual StringHandle LoadStringId(int32_t id, int32_t number, const char* argument) = 0;
    // The same with two numbers: a text whose two directives are "%d" (or
    // "%i") takes both; any other comes as it stands.
    virtual StringHandle LoadStringId(int32_t id, int32_t first, int32_t second) = 0;
    // The longest text a message string carries, in bytes.
    static constexpr size_t kMaxMessageString = 65535;

    // Console and diagnostics.
    void ConsolePrint(const char* format, ...) KN_PRINTF(2, 3) {
        char text[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        ConsolePrintText(text);
    }
    virtual void ConsolePrintText(const char* text) = 0;
    // A diagnostic line for an attached debugger; players never see it.
    void DebugOutput(const char* format, ...) KN_PRINTF(2, 3) {
        char text[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        DebugOutputText(text);
    }
    virtual void DebugOutputText(const char* text) = 0;
    virtual void SetErrorLocation(const char* file, int line) = 0;
    void ReportError(const char* owner, const char* format, ...) KN_PRINTF(3, 4) {
        char text[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        ReportErrorText(owner, text);
    }
    virtual void ReportErrorText(const char* owner, const char* text) = 0;
    // The same at the second (fatal) severity; it returns like ReportError.
    void ReportFatal(const char* owner, const char* format, ...) KN_PRINTF(3, 4) {
        char text[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        ReportFatalText(owner, text);
    }
    virtual void ReportFatalText(const char* owner, const char* text) = 0;
    virtual void RunConsoleString(const char* line) = 0;
    virtual ConsoleVarHandle GetConsoleVar(const char* name) = 0;
    virtual float GetVarFloat(ConsoleVarHandle var) = 0;
    virtual const char* GetVarString(ConsoleVarHandle var) = 0;
    using ConsoleProgramFn = void (*)(int argc, char** argv);
    virtual EngineResult RegisterConsoleProgram(const char* name, ConsoleProgramFn fn) = 0;
    // Flags belong to a variable's name. RESULT_OK when the variable exists; `flags` may be null.
    virtual EngineResult GetConsoleVarValue(const char* name, uint32_t* flags) = 0;
    // Replaces the flags; they stay with the name when it has no variable yet (RESULT_NOT_FOUND).
    virtual EngineResult SetConsoleVarFlags(const char* name, uint32_t flags) = 0;
    // Runs each line of a file under the data folder as a console line; RESULT_ERROR when unreadable.
    virtual EngineResult RunConfigFile(const char* fileName) = 0;
    // Writes `name "value"` lines for the variables whose flags share a bit with `flags`.
    virtual EngineResult WriteConfigFile(const char* fileName, uint32_t flags) = 0;

    // Time in game seconds.
    virtual float GetTime() = 0;
    virtual float GetFrameTime() = 0;

    // Objects.
    virtual EngineResult RemoveObject(ObjectHandle object) = 0;  // removal happens at the end of the frame
    virtual EngineResult GetObjectPos(ObjectHandle object, Vector3* pos) = 0;
    virtual EngineResult SetObjectPos(ObjectHandle object, const Vector3& pos) = 0;
    virtual EngineResult GetObjectRotation(ObjectHandle object, Rotation* rotation) = 0;
    virtual EngineResult SetObjectRotation(ObjectHandle object, const Rotation& rotation) = 0;
    // The user flags: the word the game gives its own meanings (the creation
    // record's m_UserData to start with). The object flags are flag set 0 of
    // EngineCommon::GetObjectFlags; an object has no third flag word.
    virtual uint32_t GetObjectUserFlags(ObjectHandle object) = 0;
    virtual EngineResult SetObjectUserFlags(ObjectHandle object, uint32_t flags) = 0;
    virtual EngineResult SetObjectColour(ObjectHandle object, float r, float g, float b, float a) = 0;
    // Any of the outputs may be null.
    virtual EngineResult GetObjectColour(ObjectHandle object, float* r, float* g, float* b, float* a) = 0;
    EngineResult GetObjectDims(ObjectHandle object, Vector3* dims) { return m_pPhysics->GetObjectDims(object, dims); }
    // Fill `out` with at most `capacity` objects; return how many were written.
    virtual uint32_t FindObjectsAtPoint(const Vector3& point, ObjectHandle* out, uint32_t capacity) = 0;
    virtual uint32_t FindObjectsInSphere(const Vector3& point, float radius, ObjectHandle* out,
                                         uint32_t capacity) = 0;
    virtual uint32_t FindObjectsInBox(const Vector3& min, const Vector3& max, ObjectHandle* out,
                                      uint32_t capacity) = 0;
    // The container code of a volume object; RESULT_NOT_FOUND (code 0) for other objects.
    virtual EngineResult GetObjectTypeCode(ObjectHandle object, uint16_t* code) = 0;
    virtual bool IntersectSegment(const SegmentQuery& query, SegmentHit* info) = 0;
    // The same surface id as EngineCommon::GetSurfaceFlags.
    virtual uint32_t GetSurfaceFlags(PolyHandle poly) = 0;

    // Models: animations by name (NO_MODEL_ANIM when the model has none of
    // that name) and the skeleton nodes in the model's order.
    virtual ModelAnim GetAnimIndex(ObjectHandle object, const char* name) = 0;
    // NO_MODEL_NODE gives the first node; RESULT_FINISHED after the last.
    virtual EngineResult GetNextModelNode(ObjectHandle object, ModelNode previous, ModelNode* next) = 0;
    virtual EngineResult GetModelNodeName(ObjectHandle object, ModelNode node, char* out, uint32_t capacity) = 0;
    // Installs the node hook of the object's model; a null `fn` removes it.
    virtual EngineResult SetModelHook(ObjectHandle object, ModelHookFn fn, void* userData) = 0;
    void BlendRotations(Rotation* out, const Rotation& from, const Rotation& to, float t) {
        m_pMath->BlendRotations(out, from, to, t);
    }
    // The box that holds the world's geometry.
    virtual EngineResult GetWorldBox(Vector3* min, Vector3* max) = 0;
    // The right, up and forward vectors of a rotation.
    void ComputeLookVectors(const Rotation& rotation, Vector3* right, Vector3* up, Vector3* forward) {
        m_pMath->GetRotationVectors(rotation, right, up, forward);
    }
    // Turns a rotation about its own up axis (yaw) or its own right axis
    // (pitch), EngineMath's conventions; BuildRotation makes one from pitch,
    // yaw and roll.
    virtual void RotateYaw(Rotation* rotation, float angle) = 0;
    virtual void RotatePitch(Rotation* rotation, float angle) = 0;
    virtual void BuildRotation(Rotation* rotation, float pitch, float yaw, float roll) = 0;

    // Files under the game's data folder.
    virtual EngineResult OpenFile(const char* name, EngineStream** out) = 0;

    // Message reads and writes through the engine: each forwards to the message.
    uint8_t ReadByte(EngineMessage* m) { return m->ReadByte(); }
    uint16_t ReadWord(EngineMessage* m) { return m->ReadWord(); }
    uint32_t ReadDWord(EngineMessage* m) { return m->ReadDWord(); }
    float ReadFloat(EngineMessage* m) { return m->ReadFloat(); }
    Vector3 ReadVector(EngineMessage* m) { return m->ReadVector(); }
    Rotation ReadRotation(EngineMessage* m) { return m->ReadRotation(); }
    StringHandle ReadHString(EngineMessage* m) { return m->ReadHString(); }
    ObjectHandle ReadObject(EngineMessage* m) { return m->ReadObject(); }
    // The three vector forms, each read with its matching write: ReadVector is
    // the engine's slot 9 form, ReadVectorB the slot 10 (second) form and
    // ReadVectorC the slot 11 (third) form.
    Vector3 ReadVectorB(EngineMessage* m) { return m->ReadVectorB(); }
    Vector3 ReadVectorC(EngineMessage* m) { return m->ReadVectorC(); }
    void ResetRead(EngineMessage* m) { m->ResetRead(); }
    void WriteByte(EngineMessage* m, uint8_t value) { m->WriteByte(value); }
    void WriteWord(EngineMessage* m, uint16_t value) { m->WriteWord(value); }
    void WriteDWord(EngineMessage* m, uint32_t value) { m->WriteDWord(value); }
    void WriteFloat(EngineMessage* m, float value) { m->WriteFloat(value); }
    void WriteVector(EngineMessage* m, const Vector3& value) { m->WriteVector(value); }
    void WriteRotation(EngineMessage* m, const Rotation& value) { m->WriteRotation(value); }
    void WriteHString(EngineMessage* m, StringHandle value) { m->WriteHString(value); }
    void WriteObject(EngineMessage* m, ObjectHandle value) { m->WriteObject(value); }
    void WriteVectorB(EngineMessage* m, const Vector3& value) { m->WriteVectorB(value); }
    void WriteVectorC(EngineMessage* m, const Vector3& value) { m->WriteVectorC(value); }

protected:
    EngineMath* m_pMath = nullptr;
    EngineCommon* m_pCommon = nullptr;
    EnginePhysics* m_pPhysics = nullptr;
    EngineModel* m_pModel = nullptr;
};

class ObjectEntryPoints;
struct ClassDefinition;

// The engine interface handed to the server module.
class EngineServer : public EngineBase {
public:
    // Client messages: client null means every client.
    virtual EngineMessage* StartMessage(ClientHandle client, uint8_t id) = 0;
    virtual EngineResult EndMessage(EngineMessage* message) = 0;
    virtual EngineResult EndMessageFlags(EngineMessage* message, uint32_t flags) = 0;
    virtual EngineResult SendToClient(EngineMessage* message, uint8_t id, ClientHandle client, uint32_t flags) = 0;
    // Delivered at once to the target's object-message entry.
    virtual EngineResult SendToObject(EngineMessage* message, uint8_t id, ObjectHandle sender, ObjectHandle target,
                                  uint32_t flags) = 0;
    // A text for the program hosting the server.
    virtual EngineResult SendToServerApp(const char* text) = 0;

    // Clients. A handle goes stale once its client is removed; calls on it then fail.
    virtual ClientHandle GetNextClient(ClientHandle previous) = 0;  // null gives the first; null after the last
    virtual EngineResult GetClientName(ClientHandle client, char* out, uint32_t capacity) = 0;
    // The client's network address as text, without its port.
    virtual EngineResult GetClientAddress(ClientHandle client, char* out, uint32_t capacity) = 0;
    virtual uint32_t GetClientId(ClientHandle client) = 0;  // INVALID_CLIENT_ID for a stale handle
    virtual EngineResult GetClientPing(ClientHandle client, float* seconds) = 0;
    virtual uint32_t GetClientFlags(ClientHandle client) = 0;
    virtual EngineResult SetClientFlags(ClientHandle client, uint32_t flags) = 0;
    virtual void* GetClientUserData(ClientHandle client) = 0;
    virtual EngineResult SetClientUserData(ClientHandle client, void* data) = 0;
    // The client is dropped at the end of the frame; kicking it again changes nothing.
    virtual EngineResult KickClient(ClientHandle client, uint32_t reason) = 0;

    // Worlds. GetWorldName copies the game-start record its starter supplied
    // (the world's path text first); RESULT_NOT_FOUND when none was supplied.
    virtual EngineResult GetWorldName(char* out, uint32_t capacity) = 0;
    // The port the game was hosted on; 0 when none was.
    virtual uint16_t GetHostPort() = 0;
    virtual EngineResult RunWorldList(const char* worldName, uint32_t mode) = 0;
    virtual EngineResult StopWorld(const char* message) = 0;
    virtual ObjectHandle GetGlobalLight() = 0;
    virtual EngineResult SetGlobalLight(ObjectHandle light) = 0;  // null clears it
    virtual EngineResult SetSkyDef(const SkyBoxes& def) = 0;
    virtual EngineResult SetSkyObject(ObjectHandle object, int32_t index) = 0;
    virtual EngineResult PlaySound(const SoundRequest& request) = 0;
    virtual EngineResult CacheFile(uint32_t kind, const char* fileName) = 0;

    // Objects.
    virtual ClassHandle GetClass(const char* name) = 0;
    virtual ObjectEntryPoints* CreateObject(ClassHandle cls, ObjectCreateRecord* record) = 0;
    virtual ObjectEntryPoints* HandleToObject(ObjectHandle object) = 0;  // null for a stale handle
    virtual ObjectHandle ObjectToHandle(ObjectEntryPoints* object) = 0;
    virtual uint32_t FindNamedObjects(const char* name, ObjectHandle* out, uint32_t capacity) = 0;
    virtual EngineResult SetNextUpdate(ObjectHandle object, float delta) = 0;  // 0 stops updates
    virtual float GetNextUpdate(ObjectHandle object) = 0;
    virtual EngineResult MoveObject(ObjectHandle object, const Vector3& pos) = 0;
    virtual EngineResult CreateAttachment(ObjectHandle parent, ObjectHandle child, const char* socket, const Vector3& offset,
                                      const Rotation& rotation, AttachmentHandle* out) = 0;  // `out` may be null
    virtual EngineResult RemoveAttachment(AttachmentHandle attachment) = 0;  // RESULT_ERROR when unknown or removed
    // An attachment of `child` to `parent`; RESULT_NOT_FOUND when there is none.
    virtual EngineResult FindAttachment(ObjectHandle parent, ObjectHandle child, AttachmentHandle* out) = 0;
    virtual EngineResult SetObjectVelocity(ObjectHandle object, const Vector3& velocity) = 0;
    virtual EngineResult SetObjectRenderFlags(ObjectHandle object, uint32_t flags) = 0;
    virtual EngineResult SetBlockingPriority(ObjectHandle object, uint8_t priority) = 0;
    // A message that travels with the object to every client that has it or gets
    // it later; sent with EndMessage.
    virtual EngineMessage* StartSpecialEffectMessage(ObjectHandle object) = 0;
    // A one-time special effect at a position, for the clients near it; the
    // message (made with EngineCommon::CreateMessage) stays the caller's.
    virtual EngineResult SendSpecialEffectAt(EngineMessage* message, const Vector3& pos, uint32_t flags) = 0;
    // Tests the segment against the hit boxes of the object's model nodes:
    // writes at most `capacity` hits (point, normal, node and the box's surface
    // id) in order along the segment and returns how many. The flag word
    // selects the test; it is passed as the caller has it.
    virtual uint32_t IntersectModelNodes(ObjectHandle object, const Vector3& from, const Vector3& to, uint32_t flags,
                                         ModelNodeHit* out, uint32_t capacity) = 0;
    // What the engine resolved for the touch being notified: the surface
    // normal and the polygon met (NO_POLY when the touch met an object only).
    virtual EngineResult GetLastCollision(CollisionInfo* out) = 0;
    // A point on the plane of a world polygon; RESULT_NOT_FOUND for an unknown one.
    virtual EngineResult GetPolyPoint(PolyHandle poly, Vector3* out) = 0;
    // Turns the object to the rotation (the clients turn it smoothly).
    virtual EngineResult SetObjectRotationTo(ObjectHandle object, const Rotation& rotation) = 0;
    // A named world portal's flags (0x1 open); RESULT_NOT_FOUND for an unknown name.
    virtual EngineResult GetPortalFlags(const char* name, uint32_t* flags) = 0;
    virtual EngineResult SetPortalFlags(const char* name, uint32_t flags) = 0;
    virtual EngineResult SetObjectState(ObjectHandle object, uint32_t state) = 0;
    // The animation the model's main tracker plays (NO_MODEL_ANIM when none).
    virtual ModelAnim GetModelAnimation(ObjectHandle object) = 0;
    virtual EngineResult SetObjectScale(ObjectHandle object, const Vector3& scale) = 0;
    // Where the client's view is, for what the engine sends it.
    virtual EngineResult SetClientViewPos(ClientHandle client, const Vector3& pos) = 0;
    // A number drawn from low to high, both included.
    virtual int32_t GetNextName(int32_t low, int32_t high) = 0;
    virtual EngineResult SetObjectFriction(ObjectHandle object, float friction) = 0;
    virtual EngineResult SetLightRadiusColour(ObjectHandle object, float radius, const Vector3& colour) = 0;
    virtual EngineResult SetDeactivationMode(ObjectHandle object, uint32_t mode) = 0;
    // The active and the inactive objects in the engine's order; null gives the first.
    virtual ObjectHandle GetNextObject(ObjectHandle previous) = 0;
    virtual ObjectHandle GetNextInactiveObject(ObjectHandle previous) = 0;
    // The object's name, cut to fit `capacity` with its end.
    virtual EngineResult GetObjectNameBuf(ObjectHandle object, char* out, uint32_t capacity) = 0;
    virtual ClassHandle GetObjectClass(ObjectHandle object) = 0;  // null for a stale handle
    virtual bool IsKindOf(ClassHandle cls, ClassHandle base) = 0;  // true also when cls is base
    virtual EngineResult GetClassName(ClassHandle cls, char* out, uint32_t capacity) = 0;

    // Properties of the object being created; valid only while it reads them.
    virtual EngineResult GetPropGeneric(const char* name, PropertyValue* out) = 0;
    virtual EngineResult GetPropString(const char* name, char* out, uint32_t capacity) = 0;
    virtual EngineResult GetPropVector(const char* name, Vector3* out) = 0;
    virtual EngineResult GetPropColour(const char* name, Vector3* out) = 0;
    virtual EngineResult GetPropRotation(const char* name, Rotation* out) = 0;
    virtual EngineResult GetPropReal(const char* name, float* out) = 0;
    virtual EngineResult GetPropBool(const char* name, bool* out) = 0;
    virtual EngineResult GetPropLong(const char* name, int32_t* out) = 0;

    // Remote administration: a console program that remote administrators
    // reach as well (one registry with the console programs).
    virtual EngineResult RegisterRemoteCommand(const char* name, ConsoleProgramFn fn) = 0;
    // Bans the client's address for the minutes (0: for ever) and drops it.
    virtual EngineResult BanClient(ClientHandle client, uint32_t minutes) = 0;
    // The address text of the client banned last; RESULT_NOT_FOUND when none was.
    virtual EngineResult BanAddress(char* out, uint32_t capacity) = 0;
    virtual EngineResult UnbanAddress(const char* address) = 0;
    // The engine's own ban-list commands, with their console arguments.
    virtual void WriteBanList(int argc, char** argv) = 0;
    virtual void ReadBanList(int argc, char** argv) = 0;

    // Level decals and the extra flag word.
    // Binds a decal object to the world polygon it was stuck onto.
    virtual EngineResult SetLightFlags(ObjectHandle object, PolyHandle poly) = 0;
    // The surface id of a polygon a hit named; RESULT_NOT_FOUND for none.
    virtual EngineResult GetPolyInfo(PolyHandle poly, uint32_t* surface) = 0;
    // The object's extra flag word; the game only ever clears it.
    virtual EngineResult SetObjectFlagsExtra(ObjectHandle object, uint32_t flags) = 0;
};

// One render mode in the engine's list.
struct RenderMode {
    static constexpr int kTextSize = 128;
    uint32_t m_Word0 = 0;  // the engine's, passed on unchanged
    char m_Renderer[kTextSize] = {};
    char m_Description[kTextSize] = {};
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_BitDepth = 0;
    RenderMode* m_pNext = nullptr;
};

// The identifier the client shell hands back at start-up.
struct GameIdentifier {
    uint8_t m_Bytes[16] = {};
};

using ScreenSurface = struct ScreenSurfaceTag*;

// One network service of the engine's list.
struct NetService {
    static constexpr int kNameSize = 128;
    uint32_t m_Id = 0;
    char m_Name[kNameSize] = {};
    NetService* m_pNext = nullptr;
};

// One entry of a folder listing (EngineClient::GetFileList).
constexpr uint32_t FILE_ENTRY_FILE = 1;
constexpr uint32_t FILE_ENTRY_FOLDER = 2;
struct FileEntry {
    uint32_t m_Kind = 0;
    const char* m_pName = "";      // the entry's name
    const char* m_pFullPath = "";  // the folder asked for and the name
    FileEntry* m_pNext = nullptr;
};

// One key binding of an input device: the key's name and its actions.
struct BindingAction {
    int32_t m_CommandId = 0;
    BindingAction* m_pNext = nullptr;
    float m_RangeLow = 0.0f, m_RangeHigh = 0.0f;  // the input range that sets off the action
};
struct DeviceBinding {
    static constexpr int kNameSize = 64;
    char m_KeyName[kNameSize] = {};
    BindingAction* m_pActions = nullptr;
    DeviceBinding* m_pNext = nullptr;
    char m_DeviceName[kNameSize] = {};  // the device the key belongs to
};

// Fault details the client engine keeps for the error callback.
struct ErrorReport {
    uint32_t m_Word0 = 0;
    uint32_t m_Word1 = 0;
    const char* m_pOwner = "";
    const char* m_pText = "";
};

// Vision effects: one blend weight per surface kind (the game's id, its
// weight 0-1 and bytes the engine keeps for itself), and the settings of the
// effect the game hands over while a vision mode switches. The tracks end
// with an entry of id -1.
struct VisionBlendTrack {
    int32_t m_SurfaceId = -1;
    float m_Weight = 0.0f;
    uint8_t m_Engine[12] = {};
};
static_assert(sizeof(VisionBlendTrack) == 20);
struct VisionSettings {
    int32_t m_Mode = 0;     // 0 night, 1 thermal, 2 gas
    int32_t m_Enabled = 0;  // 1 while on, 0 on the frame it goes off
    int32_t m_ColourA = 0;
    int32_t m_ColourB = 0;
    ObjectHandle m_Wearer = nullptr;
    uint8_t* m_pEngineBuffer = nullptr;  // 36 bytes, the engine's
    VisionBlendTrack* m_pTracks = nullptr;
};
constexpr uint32_t kVisionEngineBufferSize = 36;
constexpr int32_t NO_RENDER_TARGET = -1;

// The engine interface handed to the client module.
class EngineClient : public EngineBase {
public:
    using ErrorHandlerFn = void (*)(const char* first, const char* second, int severity);
    using AssertHandlerFn = void (*)(const char* location, const char* message);

    EngineTexture* Texture() { return m_pTexture; }
    EngineDraw* Draw() { return m_pDraw; }
    EngineCursor* Cursor() { return m_pCursor; }

    virtual void SetErrorHandler(ErrorHandlerFn fn) = 0;
    virtual void SetAssertHandler(AssertHandlerFn fn) = 0;
    virtual EngineResult GetErrorReport(ErrorReport* report) = 0;
    void QuitWithMessage(const char* format, ...) KN_PRINTF(2, 3) {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        QuitWithMessageText(text);
    }
    virtual void QuitWithMessageText(const char* text) = 0;
    virtual void Shutdown() = 0;

    // A client-side object from the record (type, flags, position, model and skins...); null on failure.
    virtual ObjectHandle CreateObject(ObjectCreateRecord* record) = 0;
    // The client-side flag word of an object (0 for a stale handle).
    virtual uint32_t GetObjectClientFlagWord(ObjectHandle object) = 0;
    virtual EngineResult SetObjectClientFlagWord(ObjectHandle object, uint32_t flags) = 0;
    // The record the client code attached to an engine object.
    virtual void* GetObjectRecord(ObjectHandle object) = 0;
    virtual void SetObjectRecord(ObjectHandle object, void* record) = 0;
    // Integer corners of a camera's screen rectangle.
    virtual EngineResult GetCameraRect(ObjectHandle camera, int* left, int* top, int* right, int* bottom) = 0;
    // The local client's own object; null before it has one.
    virtual ObjectHandle GetClientObject() = 0;

    // Render modes. The list of GetRenderModes is the engine's until FreeRenderModes.
    virtual EngineResult SetRenderMode(const RenderMode* mode) = 0;  // null: RESULT_BAD_PARAMS
    virtual EngineResult GetRenderMode(RenderMode* mode) = 0;
    virtual RenderMode* GetRenderModes() = 0;
    virtual void FreeRenderModes(RenderMode* list) = 0;
    virtual ScreenSurface GetScreenSurface() = 0;
    // Leaves the values as they are when the surface is unknown.
    virtual EngineResult GetScreenSurfaceDims(ScreenSurface surface, uint32_t* width, uint32_t* height) = 0;
    // The platform's window for the key ("HWND").
    virtual EngineResult GetWindowHandle(const char* key, void** window) = 0;

    // Networking and games.
    virtual EngineResult InitNetworking(const char* driver, uint32_t flags) = 0;
    virtual EngineResult GetNetServices(NetService** list) = 0;
    virtual EngineResult SelectNetService(uint32_t id) = 0;
    virtual EngineResult FreeNetServices(NetService* list) = 0;
    virtual EngineResult StartGame(const StartGameRequest* request) = 0;
    virtual bool IsConnected() = 0;
    virtual void Disconnect(uint32_t code) = 0;
    // Messages to the server: a started message, or a message object that the sender keeps.
    virtual EngineMessage* StartMessage(uint8_t id) = 0;
    virtual EngineResult SendMessage(EngineMessage* message) = 0;  // frees a started message
    virtual EngineResult SendMessageObject(EngineMessage* message, uint8_t id, uint32_t flags) = 0;
    // A started message sent with send flags (1: guaranteed); frees it as SendMessage does.
    virtual EngineResult SendMessageFlags(EngineMessage* message, uint32_t flags) = 0;
    // The engine client id the server knows this client by; RESULT_NOT_FOUND while not connected.
    virtual EngineResult GetLocalClientId(uint32_t* id) = 0;
    // The server's reason for the last disconnection (a kick's or ban's code).
    virtual uint32_t GetDisconnectCode() = 0;
    // Forgets which input commands are held.
    virtual void ClearInput() = 0;
    // The mouse movement since the last read, in mouse counts.
    virtual void GetPlayerInput(float* x, float* y) = 0;
    // The texture rectangle (left, top, right, bottom) of a decal painted on a model.
    virtual EngineResult GetModelDecalRect(ObjectHandle model, int32_t decal, float rect[4]) = 0;
    virtual EngineResult SetModelDecalRect(ObjectHandle model, int32_t decal, const float rect[4]) = 0;
    // Poses the model's skeleton for this frame (sockets then follow its animation).
    virtual EngineResult UpdateObjectPose(ObjectHandle model) = 0;

    // The second clock: real seconds, beside the game's time.
    virtual float GetRealTime() = 0;
    virtual void SetShellActive(bool active) = 0;

    // Cameras, lights and the sky.
    using EngineBase::SetObjectPos;
    // With a teleport flag: 1 places the object without travel.
    virtual EngineResult SetObjectPos(ObjectHandle object, const Vector3& pos, uint32_t teleport) = 0;
    virtual EngineResult SetCameraRectFull(ObjectHandle camera, bool fullScreen, int left, int top, int right,
                                           int bottom) = 0;
    virtual EngineResult SetCameraFOV(ObjectHandle camera, float fovX, float fovY) = 0;
    virtual EngineResult GetCameraFOV(ObjectHandle camera, float* fovX, float* fovY) = 0;
    // The world point a camera shows at a screen position (pixels), at a
    // depth in front of it the engine chooses.
    virtual EngineResult ScreenPointToWorld(ObjectHandle camera, float x, float y, Vector3* point) = 0;
    // Renders the objects through the camera at once, over what is drawn so far.
    virtual EngineResult RenderObjects(ObjectHandle camera, const ObjectHandle* objects, uint32_t count) = 0;
    virtual EngineResult SetLightRadius(ObjectHandle light, float radius) = 0;
    virtual EngineResult SetLightColour(ObjectHandle light, float r, float g, float b) = 0;
    virtual EngineResult SetSkyPanParams(uint32_t layer, float xOffset, float zOffset, float xScale, float zScale) = 0;
    // The texture of a sky-pan layer; null removes it. Non-zero when refused.
    virtual EngineResult SetSkyPanTexture(uint32_t layer, const char* texture) = 0;
    // The world's lighting state, back to neutral when a world is left.
    virtual EngineResult SetWorldColourScale(const Vector3& scale) = 0;
    virtual EngineResult ResetWorldState(const Vector3& value) = 0;
    virtual EngineResult ClearWorldLights(const Vector3& value) = 0;
    // Tests a segment against one object's model (its node boxes): true on a
    // hit, with the first point where the segment enters a box and its node.
    virtual bool IntersectObjectSegment(ObjectSegmentQuery* query) = 0;

    // Sky polygons: whether a world polygon a segment test hit is open sky
    // (false for none or an unknown one).
    virtual bool IsSkyPoly(PolyHandle poly) = 0;

    // Beams, attached lights and node controls (laser sights, tactical lights, legs).
    // A textured line drawn this frame from `from` to `to`: texture offsets u,
    // v and a colour word at each end (0x00RRGGBB, the engine's layout).
    virtual EngineResult DrawLine(TextureHandle texture, const Vector3& from, const Vector3& to, float u, float v,
                                  uint32_t colourFrom, uint32_t colourTo) = 0;
    // A light object casts the texture along the direction until removed;
    // SetAttachedLightDir turns it.
    virtual EngineResult CreateAttachedLight(ObjectHandle light, TextureHandle texture, const Vector3& direction) = 0;
    virtual EngineResult RemoveAttachedLight(ObjectHandle light) = 0;
    virtual EngineResult SetAttachedLightDir(ObjectHandle light, const Vector3& direction) = 0;
    // Lets the engine bend a model node: the index names the control slot,
    // the factor how strongly it follows.
    virtual EngineResult SetNodeControl(ObjectHandle model, const char* node, int32_t index, float factor) = 0;

    // The objects attached to `object`: at most `capacity` written, `count` of
    // them, `total` attached in all (either may be null).
    virtual EngineResult GetAttachments(ObjectHandle object, ObjectHandle* out, uint32_t capacity, uint32_t* count,
                                        uint32_t* total) = 0;

    // Effects: particle systems, sprites, lights, model decals and breakable
    // world models (engine_effects.h).
    virtual EngineResult SetupParticleSystem(ObjectHandle system, const char* texture, float gravity, uint32_t flags,
                                             float particleSize) = 0;
    // One particle at a position relative to the system; null on failure.
    virtual EngineParticle* AddParticle(ObjectHandle system, const Vector3& pos, const Vector3& velocity,
                                        const Vector3& colour, float lifetime) = 0;
    // `count` particles with each value drawn between its two bounds.
    virtual EngineResult AddParticles(ObjectHandle system, uint32_t count, const Vector3& minPos,
                                      const Vector3& maxPos, const Vector3& minVelocity, const Vector3& maxVelocity,
                                      const Vector3& minColour, const Vector3& maxColour, float minLifetime,
                                      float maxLifetime) = 0;
    // The first of the system's particles (follow m_pNext); null when it has none.
    virtual EngineParticle* GetParticles(ObjectHandle system) = 0;
    virtual EngineResult RemoveParticle(ObjectHandle system, EngineParticle* particle) = 0;
    virtual EngineResult ClearParticles(ObjectHandle system) = 0;
    // Colour and alpha 0-1.
    virtual EngineResult GetObjectColour(ObjectHandle object, float* r, float* g, float* b, float* a) = 0;
    // The same in bytes, 0-255 per channel.
    EngineResult SetObjectColourBytes(ObjectHandle object, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        constexpr float kScale = 1.0f / 255.0f;
        return SetObjectColour(object, r * kScale, g * kScale, b * kScale, a * kScale);
    }
    EngineResult GetObjectColourBytes(ObjectHandle object, uint8_t rgba[4]) {
        float c[4] = {};
        const EngineResult result = GetObjectColour(object, &c[0], &c[1], &c[2], &c[3]);
        for (int i = 0; i < 4; ++i) {
            const float v = c[i] * 255.0f + 0.5f;
            rgba[i] = static_cast<uint8_t>(v >= 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
        }
        return result;
    }
    virtual EngineResult SetObjectScaleVector(ObjectHandle object, const Vector3& scale) = 0;
    // The light at a point of a world polygon, and on an object: 0-255 per channel.
    virtual EngineResult GetPolyLight(PolyHandle poly, const Vector3& pos, Vector3* colour) = 0;
    virtual EngineResult GetObjectLighting(ObjectHandle object, Vector3* colour) = 0;
    // Lights an object by a colour (0-255 per channel) instead of its place.
    virtual EngineResult SetObjectLighting(ObjectHandle object, const Vector3& colour) = 0;
    // A flat polygon's facing; RESULT_NOT_FOUND for one without a single normal.
    virtual EngineResult GetPolyNormal(PolyHandle poly, Vector3* normal) = 0;
    // Lays a sprite onto a world polygon; NO_POLY frees it again.
    virtual EngineResult SetSpritePoly(ObjectHandle sprite, PolyHandle poly) = 0;
    // The sprite's animation; null for an object that is no sprite.
    virtual SpriteControl* GetSpriteControl(ObjectHandle sprite) = 0;
    // Hands an object the game has set up to the renderer.
    virtual EngineResult CommitObject(ObjectHandle object) = 0;
    // Removes a client object the engine made (a shard) at the end of the frame.
    virtual EngineResult RemoveClientObject(ObjectHandle object) = 0;
    // Paints a decal onto the model's skin: its id, or kNoModelDecal.
    virtual uint32_t AddModelDecal(const ModelDecalRecord& record) = 0;
    virtual EngineResult RemoveModelDecal(ObjectHandle model, uint32_t id) = 0;
    virtual EngineResult RemoveAllModelDecals(ObjectHandle model) = 0;
    virtual EngineResult GetModelTextureSize(ObjectHandle model, uint32_t texture, uint32_t* width,
                                             uint32_t* height) = 0;
    // Cuts a world model into `count` shard objects written to `shards`: 0 on
    // success, else the engine's error code.
    virtual EngineResult BreakWorldModel(ObjectHandle model, const Vector3& pos, const Vector3& dir,
                                         ObjectHandle* shards, uint32_t count) = 0;

    // Line systems (object type 8), the light at a point, and poly grids (object type 7).
    // A line added to a system; null on failure.
    virtual LineHandle AddLine(ObjectHandle system, const EngineLine& line) = 0;
    // The line after `line` in the system (the first for null); null at the end.
    virtual LineHandle GetNextLine(ObjectHandle system, LineHandle line) = 0;
    virtual EngineResult GetLine(ObjectHandle system, LineHandle line, EngineLine* out) = 0;
    virtual EngineResult SetLine(ObjectHandle system, LineHandle line, const EngineLine& value) = 0;
    virtual EngineResult RemoveLine(ObjectHandle system, LineHandle line) = 0;
    // The world's light at a point, 0-255 per channel.
    virtual EngineResult GetPointLight(const Vector3& pos, Vector3* colour) = 0;
    // The grid's cells (both at least 1); its planes are cleared.
    virtual EngineResult SetPolyGridSize(ObjectHandle grid, uint32_t columns, uint32_t rows, uint32_t flags) = 0;
    virtual EngineResult SetPolyGridTexture(ObjectHandle grid, const char* texture) = 0;
    virtual EngineResult GetPolyGridData(ObjectHandle grid, PolyGridData* data) = 0;

    // A frame: clear, 3-D passes, present.
    virtual EngineResult ClearBuffers(const int* rect, uint32_t flags, const float* colour) = 0;
    virtual EngineResult BeginFrame3D() = 0;
    virtual EngineResult DrawCameraView(ObjectHandle camera) = 0;
    virtual EngineResult EndFrame3D(uint32_t pass) = 0;
    virtual EngineResult PresentFrame(uint32_t flags) = 0;
    // Clears the screen for a full-screen interface (picture and band may be null).
    virtual EngineResult StartLoadingScreen(TextureHandle picture, uint32_t flags, TextureHandle band) = 0;
    // The scene around 2-D drawing outside the engine's own frame (the loading
    // screen, also from its worker thread while the engine's thread loads a world).
    virtual EngineResult BeginScene() = 0;
    virtual EngineResult EndScene() = 0;

    // The files of a folder under the game folder; null when it cannot be listed.
    virtual FileEntry* GetFileList(const char* folder) = 0;
    virtual void FreeFileList(FileEntry* list) = 0;
    // The key bindings of an input device; null when there are none to give.
    virtual DeviceBinding* GetDeviceBindings(uint32_t device) = 0;
    virtual void FreeDeviceBindings(DeviceBinding* list) = 0;
    // The surface ids the loaded world's polygons use: at most `capacity`
    // written, how many returned.
    virtual uint32_t GetWorldSurfaceTypes(uint32_t* out, uint32_t capacity) = 0;

    // Vision effects. The colour ramp: `count` (r, g, b) triples, 0-255.
    virtual EngineResult SetVisionParams(uint32_t count, const float* ramp) = 0;
    // A texture the scene can be drawn into: its id, NO_RENDER_TARGET when refused.
    virtual int32_t CreateRenderTarget(uint32_t width, uint32_t height) = 0;
    virtual EngineResult ReleaseRenderTarget(int32_t target) = 0;
    // While on, the scene is drawn into the target; the two levels tune the picture.
    virtual EngineResult SetRenderToTexture(int32_t target, uint32_t on, float level1, float level2) = 0;
    // Draws the target over the screen, scaled about the screen's middle and
    // moved by the offset (pixels), its texels times the colour (ARGB).
    virtual EngineResult DrawOverlay(int32_t target, float scale, const Vector3& offset, uint32_t colour) = 0;
    virtual EngineResult SetVisionEffect(const VisionSettings* settings) = 0;
    virtual EngineResult SetVisionEffectTrack(const VisionSettings* settings) = 0;
    virtual EngineResult SetVisionBlend(float weight, uint8_t* engineBytes) = 0;
    // The two vision layers the engine draws (0 and 1): on (1) or off (0).
    virtual EngineResult GetVisionLayer(uint32_t layer, int32_t* state, uint32_t reserved) = 0;
    virtual EngineResult SetVisionLayer(uint32_t layer, int32_t on, uint32_t reserved) = 0;

    // Input tracking for the controls pages: the next keys, buttons and axis
    // moves of the devices asked for, as fixed records of the engine's layout
    // (names are not always terminated within their fields).
    static constexpr uint32_t kTrackedInputSize = 204;
    static constexpr uint32_t kTrackDeviceType = 0;     // int32: 1 keyboard, 2 mouse
    static constexpr uint32_t kTrackDeviceName = 4;     // text, 128 bytes
    static constexpr uint32_t kTrackDeviceNameSize = 128;
    static constexpr uint32_t kTrackObjectType = 132;   // int32: 3 axis, 8 key, 9 button
    static constexpr uint32_t kTrackObjectName = 136;   // text, 63 bytes
    static constexpr uint32_t kTrackObjectNameSize = 63;
    static constexpr uint32_t kTrackObjectNumber = 199; // uint8
    static constexpr uint32_t kTrackValue = 200;        // int32: non-zero while active; an axis's sign
    static constexpr uint32_t kTrackKeyboard = 1;
    static constexpr uint32_t kTrackMouse = 2;
    // Devices is a mask of the device types (bit 0 keyboard, bit 1 mouse).
    virtual EngineResult StartInputTracking(uint32_t devices, uint32_t maxEvents) = 0;
    // At most *count records written to `records`; *count becomes how many.
    virtual EngineResult ReadTrackedInput(uint8_t* records, uint32_t* count) = 0;
    virtual EngineResult EndInputTracking() = 0;
    // The name of the first device of a type, terminated within `size`.
    virtual EngineResult GetDeviceName(uint32_t deviceType, char* name, uint32_t size) = 0;

protected:
    EngineTexture* m_pTexture = nullptr;
    EngineDraw* m_pDraw = nullptr;
    EngineCursor* m_pCursor = nullptr;
};
