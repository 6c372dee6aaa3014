// The engine as the game code sees it: the interfaces handed to the modules
// and the sub-interfaces they carry. Nothing else of the engine is visible.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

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
    virtual LTRESULT CreateMessage(EngineMessage** out) = 0;
    // Flag set 0 holds the object flags, flag set 1 the second flag word.
    virtual LTRESULT GetObjectFlags(HOBJECT object, uint32_t flagSet, uint32_t* flags) = 0;
    virtual LTRESULT SetObjectFlags(HOBJECT object, uint32_t flagSet, uint32_t flags) = 0;
    virtual LTRESULT GetObjectType(HOBJECT object, uint32_t* type) = 0;
    // Splits the next command of a console line into words; LT_FINISHED when none remains.
    virtual LTRESULT Parse(ConParse* parse) = 0;
    virtual uint32_t GetPointContent(const Vector3& point) = 0;
    // The surface type of a world polygon; 0 for none.
    virtual uint32_t GetSurfaceFlags(HPOLY poly) = 0;
    // Gives the object the record's model (m_Filename) and skins (m_SkinNames).
    virtual LTRESULT SetObjectFilenames(HOBJECT object, const ObjectCreateRecord* record) = 0;
    // Fills the record's m_Filename and m_SkinNames from the object.
    virtual LTRESULT GetObjectFilenames(HOBJECT object, ObjectCreateRecord* record) = 0;
    // The collision dimensions an animation of the object's model declares;
    // LT_NOTFOUND when it declares none.
    virtual LTRESULT GetModelAnimUserDims(HOBJECT object, Vector3* dims, HMODELANIM anim) = 0;
    // The objects attached to `object`: at most `capacity` written, `count` of
    // them, `total` attached in all (either may be null).
    virtual LTRESULT ObjectQuery(HOBJECT object, HOBJECT* out, uint32_t capacity, uint32_t* count,
                                 uint32_t* total) = 0;
    // The object a world polygon belongs to; null for the world's own geometry.
    // LT_NOTFOUND for an unknown polygon.
    virtual LTRESULT GetPolyObject(HPOLY poly, HOBJECT* object) = 0;
};

class EnginePhysics {
public:
    virtual ~EnginePhysics() = default;
    virtual LTRESULT GetObjectDims(HOBJECT object, Vector3* dims) = 0;  // half-extents
    virtual LTRESULT SetObjectDims(HOBJECT object, const Vector3& dims) = 0;
    virtual LTRESULT SetGravity(float gravity) = 0;
    // Places the object at once, without collision.
    virtual LTRESULT TeleportObject(HOBJECT object, const Vector3& pos) = 0;
    // The same with the engine's teleport flag: 1 a jump to the place, 0 a move
    // there that the clients show as travel.
    virtual LTRESULT TeleportObject(HOBJECT object, const Vector3& pos, uint32_t teleport) = 0;
    virtual LTRESULT SetVelocity(HOBJECT object, const Vector3& velocity) = 0;
    virtual LTRESULT GetVelocity(HOBJECT object, Vector3* velocity) = 0;
    virtual LTRESULT SetFriction(HOBJECT object, float friction) = 0;
    virtual LTRESULT SetMass(HOBJECT object, float mass) = 0;
    virtual LTRESULT SetForceCeiling(HOBJECT object, float ceiling) = 0;
    virtual LTRESULT SetAcceleration(HOBJECT object, const Vector3& acceleration) = 0;
    // The speed the engine's acceleration may reach.
    virtual LTRESULT SetMaxSpeed(HOBJECT object, float speed) = 0;
    // The surface right under the object (normal and polygon), if any.
    virtual LTRESULT GetStandingOn(HOBJECT object, StandingInfo* info) = 0;
};

// Pieces and sockets of an object's model; LT_NOTFOUND for a name or index the model lacks.
class EngineModel {
public:
    virtual ~EngineModel() = default;
    virtual LTRESULT FindPiece(HOBJECT object, const char* name, HMODELPIECE* piece) = 0;
    virtual LTRESULT SetPieceHidden(HOBJECT object, HMODELPIECE piece, bool hidden) = 0;
    virtual LTRESULT GetPieceHidden(HOBJECT object, HMODELPIECE piece, bool* hidden) = 0;
    virtual LTRESULT FindSocket(HOBJECT object, const char* name, HMODELSOCKET* socket) = 0;
    // The socket's transform relative to the object, or in the world when `world` is set.
    virtual LTRESULT GetSocketTransform(HOBJECT object, HMODELSOCKET socket, Transform* transform,
                                        bool world) = 0;
    virtual LTRESULT FindNode(HOBJECT object, const char* name, HMODELNODE* node) = 0;

    // Animation trackers. Operations on a tracker that is not on a live model fail.
    virtual LTRESULT GetMainTracker(HOBJECT object, AnimTracker** tracker) = 0;
    virtual LTRESULT AddTracker(HOBJECT object, AnimTracker* tracker) = 0;
    virtual LTRESULT RemoveTracker(HOBJECT object, AnimTracker* tracker) = 0;
    virtual LTRESULT GetCurAnim(AnimTracker* tracker, HMODELANIM* anim) = 0;
    // Starts the animation from its beginning.
    virtual LTRESULT SetCurAnim(AnimTracker* tracker, HMODELANIM anim) = 0;
    virtual LTRESULT SetLooping(AnimTracker* tracker, bool looping) = 0;
    // True once the tracker's animation has played to its end.
    virtual bool GetAnimDone(AnimTracker* tracker) = 0;
    virtual LTRESULT GetWeightSet(AnimTracker* tracker, HMODELWEIGHTSET* set) = 0;
    virtual LTRESULT SetWeightSet(AnimTracker* tracker, HMODELWEIGHTSET set) = 0;
    virtual LTRESULT FindWeightSet(HOBJECT object, const char* name, HMODELWEIGHTSET* set) = 0;
    // The time one play of the animation takes on this tracker.
    virtual LTRESULT SetAnimLength(AnimTracker* tracker, uint32_t milliseconds, HMODELANIM anim) = 0;
};

// Client sub-interfaces: textures, 2-D drawing and the mouse cursor.
class EngineTexture {
public:
    virtual ~EngineTexture() = default;
    // Loads a texture file under the data folder; on failure `out` is null.
    virtual LTRESULT CreateTextureFromFile(HTEXTURE* out, const char* fileName) = 0;
    virtual LTRESULT ReleaseTexture(HTEXTURE texture) = 0;
};

class EngineDraw {
public:
    virtual ~EngineDraw() = default;
};

class EngineCursor {
public:
    virtual ~EngineCursor() = default;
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
    virtual HSTRING CreateHString(const char* text) = 0;
    virtual void FreeHString(HSTRING handle) = 0;
    virtual const char* GetHStringText(HSTRING handle) = 0;  // "" for a null handle
    virtual HSTRING LoadStringId(int32_t id) = 0;           // null when the id has no text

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
    virtual void RunConsoleString(const char* line) = 0;
    virtual HCONSOLEVAR GetConsoleVar(const char* name) = 0;
    virtual float GetVarFloat(HCONSOLEVAR var) = 0;
    virtual const char* GetVarString(HCONSOLEVAR var) = 0;
    using ConsoleProgramFn = void (*)(int argc, char** argv);
    virtual LTRESULT RegisterConsoleProgram(const char* name, ConsoleProgramFn fn) = 0;
    // Flags belong to a variable's name. LT_OK when the variable exists; `flags` may be null.
    virtual LTRESULT GetConsoleVarValue(const char* name, uint32_t* flags) = 0;
    // Replaces the flags; they stay with the name when it has no variable yet (LT_NOTFOUND).
    virtual LTRESULT SetConsoleVarFlags(const char* name, uint32_t flags) = 0;
    // Runs each line of a file under the data folder as a console line; LT_ERROR when unreadable.
    virtual LTRESULT RunConfigFile(const char* fileName) = 0;
    // Writes `name "value"` lines for the variables whose flags share a bit with `flags`.
    virtual LTRESULT WriteConfigFile(const char* fileName, uint32_t flags) = 0;

    // Time in game seconds.
    virtual float GetTime() = 0;
    virtual float GetFrameTime() = 0;

    // Objects.
    virtual LTRESULT RemoveObject(HOBJECT object) = 0;  // removal happens at the end of the frame
    virtual LTRESULT GetObjectPos(HOBJECT object, Vector3* pos) = 0;
    virtual LTRESULT SetObjectPos(HOBJECT object, const Vector3& pos) = 0;
    virtual LTRESULT GetObjectRotation(HOBJECT object, Rotation* rotation) = 0;
    virtual LTRESULT SetObjectRotation(HOBJECT object, const Rotation& rotation) = 0;
    virtual uint32_t GetObjectUserFlags(HOBJECT object) = 0;
    virtual LTRESULT SetObjectUserFlags(HOBJECT object, uint32_t flags) = 0;
    // Engine object flags (apart from the common flag sets).
    virtual uint32_t GetObjectFlags(HOBJECT object) = 0;
    virtual LTRESULT SetObjectFlags(HOBJECT object, uint32_t flags) = 0;
    virtual LTRESULT SetObjectColour(HOBJECT object, float r, float g, float b, float a) = 0;
    LTRESULT GetObjectDims(HOBJECT object, Vector3* dims) { return m_pPhysics->GetObjectDims(object, dims); }
    // Fill `out` with at most `capacity` objects; return how many were written.
    virtual uint32_t FindObjectsAtPoint(const Vector3& point, HOBJECT* out, uint32_t capacity) = 0;
    virtual uint32_t FindObjectsInSphere(const Vector3& point, float radius, HOBJECT* out,
                                         uint32_t capacity) = 0;
    virtual uint32_t FindObjectsInBox(const Vector3& min, const Vector3& max, HOBJECT* out,
                                      uint32_t capacity) = 0;
    // The container code of a volume object; LT_NOTFOUND (code 0) for other objects.
    virtual LTRESULT GetObjectTypeCode(HOBJECT object, uint16_t* code) = 0;
    virtual bool IntersectSegment(const IntersectQuery& query, IntersectInfo* info) = 0;
    virtual uint32_t GetSurfaceFlags(HPOLY poly) = 0;

    // Models: animations by name (INVALID_MODEL_ANIM when the model has none of
    // that name) and the skeleton nodes in the model's order.
    virtual HMODELANIM GetAnimIndex(HOBJECT object, const char* name) = 0;
    // INVALID_MODEL_NODE gives the first node; LT_FINISHED after the last.
    virtual LTRESULT GetNextModelNode(HOBJECT object, HMODELNODE previous, HMODELNODE* next) = 0;
    virtual LTRESULT GetModelNodeName(HOBJECT object, HMODELNODE node, char* out, uint32_t capacity) = 0;
    // Installs the node hook of the object's model; a null `fn` removes it.
    virtual LTRESULT SetModelHook(HOBJECT object, ModelHookFn fn, void* userData) = 0;
    // The right, up and forward vectors of a rotation.
    void ComputeLookVectors(const Rotation& rotation, Vector3* right, Vector3* up, Vector3* forward) {
        m_pMath->GetRotationVectors(rotation, right, up, forward);
    }

    // Files under the game's data folder.
    virtual LTRESULT OpenFile(const char* name, EngineStream** out) = 0;

    // Message reading, as the Parts name it.
    uint8_t ReadByte(EngineMessage* m) { return m->ReadByte(); }
    uint16_t ReadWord(EngineMessage* m) { return m->ReadWord(); }
    uint32_t ReadDWord(EngineMessage* m) { return m->ReadDWord(); }
    float ReadFloat(EngineMessage* m) { return m->ReadFloat(); }
    Vector3 ReadVector(EngineMessage* m) { return m->ReadVector(); }
    Rotation ReadRotation(EngineMessage* m) { return m->ReadRotation(); }
    HSTRING ReadHString(EngineMessage* m) { return m->ReadHString(); }
    HOBJECT ReadObject(EngineMessage* m) { return m->ReadObject(); }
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
    void WriteHString(EngineMessage* m, HSTRING value) { m->WriteHString(value); }
    void WriteObject(EngineMessage* m, HOBJECT value) { m->WriteObject(value); }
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
    virtual EngineMessage* StartMessage(HCLIENT client, uint8_t id) = 0;
    virtual LTRESULT EndMessage(EngineMessage* message) = 0;
    virtual LTRESULT EndMessageFlags(EngineMessage* message, uint32_t flags) = 0;
    virtual LTRESULT SendToClient(EngineMessage* message, uint8_t id, HCLIENT client, uint32_t flags) = 0;
    // Delivered at once to the target's object-message entry.
    virtual LTRESULT SendToObject(EngineMessage* message, uint8_t id, HOBJECT sender, HOBJECT target,
                                  uint32_t flags) = 0;
    // A text for the program hosting the server.
    virtual LTRESULT SendToServerApp(const char* text) = 0;

    // Clients. A handle goes stale once its client is removed; calls on it then fail.
    virtual HCLIENT GetNextClient(HCLIENT previous) = 0;  // null gives the first; null after the last
    virtual LTRESULT GetClientName(HCLIENT client, char* out, uint32_t capacity) = 0;
    virtual uint32_t GetClientId(HCLIENT client) = 0;  // INVALID_CLIENT_ID for a stale handle
    virtual LTRESULT GetClientPing(HCLIENT client, float* seconds) = 0;
    virtual uint32_t GetClientFlags(HCLIENT client) = 0;
    virtual LTRESULT SetClientFlags(HCLIENT client, uint32_t flags) = 0;
    virtual void* GetClientUserData(HCLIENT client) = 0;
    virtual LTRESULT SetClientUserData(HCLIENT client, void* data) = 0;
    // The client is dropped at the end of the frame; kicking it again changes nothing.
    virtual LTRESULT KickClient(HCLIENT client, uint32_t reason) = 0;

    // Worlds. GetWorldName copies the game-start record its starter supplied
    // (the world's path text first); LT_NOTFOUND when none was supplied.
    virtual LTRESULT GetWorldName(char* out, uint32_t capacity) = 0;
    virtual LTRESULT RunWorldList(const char* worldName, uint32_t mode) = 0;
    virtual LTRESULT StopWorld(const char* message) = 0;
    virtual HOBJECT GetGlobalLight() = 0;
    virtual LTRESULT SetGlobalLight(HOBJECT light) = 0;  // null clears it
    virtual LTRESULT SetSkyDef(const SkyDef& def) = 0;
    virtual LTRESULT SetSkyObject(HOBJECT object, int32_t index) = 0;
    virtual LTRESULT PlaySound(const SoundRequest& request) = 0;
    virtual LTRESULT CacheFile(uint32_t kind, const char* fileName) = 0;

    // Objects.
    virtual HCLASS GetClass(const char* name) = 0;
    virtual ObjectEntryPoints* CreateObject(HCLASS cls, ObjectCreateRecord* record) = 0;
    virtual ObjectEntryPoints* HandleToObject(HOBJECT object) = 0;  // null for a stale handle
    virtual HOBJECT ObjectToHandle(ObjectEntryPoints* object) = 0;
    virtual uint32_t FindNamedObjects(const char* name, HOBJECT* out, uint32_t capacity) = 0;
    virtual LTRESULT SetNextUpdate(HOBJECT object, float delta) = 0;  // 0 stops updates
    virtual float GetNextUpdate(HOBJECT object) = 0;
    virtual LTRESULT MoveObject(HOBJECT object, const Vector3& pos) = 0;
    virtual LTRESULT CreateAttachment(HOBJECT parent, HOBJECT child, const char* socket, const Vector3& offset,
                                      const Rotation& rotation, HATTACHMENT* out) = 0;  // `out` may be null
    virtual LTRESULT RemoveAttachment(HATTACHMENT attachment) = 0;  // LT_ERROR when unknown or removed
    // An attachment of `child` to `parent`; LT_NOTFOUND when there is none.
    virtual LTRESULT FindAttachment(HOBJECT parent, HOBJECT child, HATTACHMENT* out) = 0;
    virtual LTRESULT SetObjectVelocity(HOBJECT object, const Vector3& velocity) = 0;
    virtual LTRESULT SetObjectRenderFlags(HOBJECT object, uint32_t flags) = 0;
    virtual LTRESULT SetBlockingPriority(HOBJECT object, uint8_t priority) = 0;
    // A message that travels with the object to every client that has it or gets
    // it later; sent with EndMessage.
    virtual EngineMessage* StartSpecialEffectMessage(HOBJECT object) = 0;
    // A one-time special effect at a position, for the clients near it; the
    // message (made with EngineCommon::CreateMessage) stays the caller's.
    virtual LTRESULT SendSpecialEffectAt(EngineMessage* message, const Vector3& pos, uint32_t flags) = 0;
    // Tests the segment against the hit boxes of the object's model nodes:
    // writes at most `capacity` hits in order along the segment and returns
    // how many. The flag word selects the test; it is passed as the caller has it.
    virtual uint32_t IntersectModelNodes(HOBJECT object, const Vector3& from, const Vector3& to, uint32_t flags,
                                         ModelNodeHit* out, uint32_t capacity) = 0;
    // Turns the object to the rotation (the clients turn it smoothly).
    virtual LTRESULT SetObjectRotationTo(HOBJECT object, const Rotation& rotation) = 0;
    // Where the client's view is, for what the engine sends it.
    virtual LTRESULT SetClientViewPos(HCLIENT client, const Vector3& pos) = 0;
    // A number drawn from low to high, both included.
    virtual int32_t GetNextName(int32_t low, int32_t high) = 0;
    virtual LTRESULT SetObjectFriction(HOBJECT object, float friction) = 0;
    virtual LTRESULT SetLightRadiusColour(HOBJECT object, float radius, const Vector3& colour) = 0;
    virtual LTRESULT SetDeactivationMode(HOBJECT object, uint32_t mode) = 0;
    // The active and the inactive objects in the engine's order; null gives the first.
    virtual HOBJECT GetNextObject(HOBJECT previous) = 0;
    virtual HOBJECT GetNextInactiveObject(HOBJECT previous) = 0;
    virtual HCLASS GetObjectClass(HOBJECT object) = 0;  // null for a stale handle
    virtual bool IsKindOf(HCLASS cls, HCLASS base) = 0;  // true also when cls is base
    virtual LTRESULT GetClassName(HCLASS cls, char* out, uint32_t capacity) = 0;

    // Properties of the object being created; valid only while it reads them.
    virtual LTRESULT GetPropGeneric(const char* name, GenericProp* out) = 0;
    virtual LTRESULT GetPropString(const char* name, char* out, uint32_t capacity) = 0;
    virtual LTRESULT GetPropVector(const char* name, Vector3* out) = 0;
    virtual LTRESULT GetPropColour(const char* name, Vector3* out) = 0;
    virtual LTRESULT GetPropRotation(const char* name, Rotation* out) = 0;
    virtual LTRESULT GetPropReal(const char* name, float* out) = 0;
    virtual LTRESULT GetPropBool(const char* name, bool* out) = 0;
    virtual LTRESULT GetPropLong(const char* name, int32_t* out) = 0;
};

// Fault details the client engine keeps for the error callback.
struct ErrorReport {
    uint32_t m_Word0 = 0;
    uint32_t m_Word1 = 0;
    const char* m_pOwner = "";
    const char* m_pText = "";
};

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
    virtual LTRESULT GetErrorReport(ErrorReport* report) = 0;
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
    virtual HOBJECT CreateObject(ObjectCreateRecord* record) = 0;
    // The client-side flag word of an object (0 for a stale handle).
    virtual uint32_t GetObjectClientFlagWord(HOBJECT object) = 0;
    virtual LTRESULT SetObjectClientFlagWord(HOBJECT object, uint32_t flags) = 0;
    // The record the client code attached to an engine object.
    virtual void* GetObjectRecord(HOBJECT object) = 0;
    virtual void SetObjectRecord(HOBJECT object, void* record) = 0;
    // Integer corners of a camera's screen rectangle.
    virtual LTRESULT GetCameraRect(HOBJECT camera, int* left, int* top, int* right, int* bottom) = 0;
    // The local client's own object; null before it has one.
    virtual HOBJECT GetClientObject() = 0;

protected:
    EngineTexture* m_pTexture = nullptr;
    EngineDraw* m_pDraw = nullptr;
    EngineCursor* m_pCursor = nullptr;
};
