// The effects manager: every short-lived visual effect of the client in
// fixed pools of engine objects made once at Init. Sprite effects and
// particles (fx_sprite.cpp), impacts and decals (fx_decals.cpp), glass
// (fx_glass.cpp); the pools, the frame and the clearing steps (fx_manager.cpp).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "common/linked_list.h"
#include "platform/engine/engine_interfaces.h"

class CharacterBase;
class GunBase;
struct SpeakerSound;
struct ShotTrace;
struct SpriteFXInfo;
struct SurfaceInfo;

// Request flags of SpriteFXRequest.
constexpr uint32_t kFXViewSpace = 0x1;
constexpr uint32_t kFXPrimary = 0x2;
constexpr uint32_t kFXPersistent = 0x4;
constexpr uint32_t kFXAttached = 0x8;
constexpr uint32_t kFXModelNode = 0x10;
constexpr uint32_t kFXLightColour = 0x20;
constexpr uint32_t kFXNormalGiven = 0x40;
constexpr uint32_t kFXEmissionStopped = 0x80;

// The engine object kind that shows an effect.
enum FXKind : int32_t {
    FX_PARTICLES = 0,
    FX_MODEL = 1,
    FX_SPRITE = 2,
    FX_LINES = 3,
    FX_LIGHT = 4,
};
constexpr int kFXKindCount = 5;

// What a caller asks for: a row of the effect table at a place.
struct SpriteFXRequest {
    uint32_t m_Flags = kFXPrimary;
    int32_t m_Sfx = 0;
    Vector3 m_Pos;
    Vector3 m_Normal;
    float m_Scale = 1.0f;
    ObjectHandle m_hObject = nullptr;
    int32_t m_Node = -1;   // socket or model node; -1 the object's own place
    int32_t m_Poly = -1;   // world polygon hit; -1 none
    int32_t m_DecalType = 2;
    uint8_t m_LightColour[4] = {};

    void Reset() { *this = SpriteFXRequest(); }
};

// The gravity every flying piece falls with, and this frame's time.
struct FXMotionPreset {
    Vector3 m_Gravity;
    float m_BounceFactor = 0.0f;
    float m_Time = 0.0f;
    float m_HalfTimeSquared = 0.0f;
};

// Motion flags.
constexpr uint32_t kMotionAtRest = 0x1;
constexpr uint32_t kMotionNoGravity = 0x4;
constexpr uint32_t kMotionCollides = 0x8;

// A flying piece: position, velocity, spin and bounces.
struct FXMotion {
    uint32_t m_Flags = 0;
    Vector3 m_Pos;
    Vector3 m_StartPos;
    Vector3 m_Velocity;
    Vector3 m_Impulse;
    float m_GravityFactor = 1.0f;
    float m_Pitch = 0.0f, m_Yaw = 0.0f, m_Roll = 0.0f;  // radians
    float m_Spin[3] = {};                               // radians per second
    float m_Radius = 0.0f;
    int32_t m_BouncesLeft = 3;

    // One frame's step to *newPos; false when the piece rests.
    bool Integrate(const FXMotionPreset& preset, Vector3* newPos);
    // Tests the step to *newPos against solid polygons: on a hit *newPos and the
    // velocity bounce off, *hit holds the polygon. True on a hit.
    bool Collide(const FXMotionPreset& preset, Vector3* newPos, SegmentHit* hit);
};

// One active effect: its request fields, then its engine object and timing.
struct SpriteFXInstance : SpriteFXRequest {
    ObjectHandle m_hEngineObject = nullptr;
    int32_t m_Kind = FX_PARTICLES;
    float m_StartTime = 0.0f;
    float m_LastEmitTime = 0.0f;
    uint8_t m_Started = 0;  // its start (after any delay) has run; a clock at 0 is a time like any other
    uint8_t m_Running = 0;
    uint8_t m_Busy = 0;                  // being started or stepped: not taken for reuse
    uint64_t m_Serial = 0;               // order of taking; 0 while in a pool
    FXMotion* m_pMotion = nullptr;       // models, sprites and wrapped objects
    LinkedListNode* m_pNode = nullptr;   // its own node, in the active list or its pool
    LinkedListNode* m_pHandle = nullptr; // its group's handle
};

// A handle names a group of instances: the node of the first.
using SpriteFXHandle = LinkedListNode*;

// A pooled decal sprite on the world or on an object.
struct WorldDecal {
    ObjectHandle m_hSprite = nullptr;
    ObjectHandle m_hObject = nullptr;
    int32_t m_Key = -1;  // the polygon it lies on; -1 once displaced
    float m_Size = 0.0f;
    Vector3 m_Normal;
    LinkedListNode* m_pNode = nullptr;
};

// A texture painted onto a model's skin (countdown digits).
struct ModelDecal {
    ObjectHandle m_hModel = nullptr;
    uint32_t m_Id = 0;
    int32_t m_Value = -1;  // -1: free
    LinkedListNode* m_pNode = nullptr;
};

// The shard objects the engine cut from one cracked pane.
struct ShardGroup {
    static constexpr int kMaxShards = 8;
    ObjectHandle m_hGlass = nullptr;
    ObjectHandle m_Shards[kMaxShards] = {};
    int32_t m_Count = 0;
    LinkedListNode* m_pNode = nullptr;
};

// A thrown or planted explosive's effects.
struct ObjectFXRecord {
    ObjectHandle m_hObject = nullptr;
    int32_t m_Kind = 0;
    Vector3 m_Direction;
    SpeakerSound* m_pLoop = nullptr;
    float m_NextTick = 0.0f;
    int32_t m_Countdown = -1;
    float m_NextBounceTime = 0.0f;
    uint8_t m_WentOff = 0;  // a cloud's record, kept after its blast
    LinkedListNode* m_pNode = nullptr;
};

// A row of the detonation table: effect and camera shake.
struct GrenadeFXInfo {
    int32_t m_EffectId;
    float m_RadiusFactor;
    float m_AmplitudeFactor;
};
constexpr int32_t kGrenadeFXRows = 7;
extern const GrenadeFXInfo GrenadeFXTable[kGrenadeFXRows];

// The leg node controls of remote characters: 32 entries, each a character
// whose model's lower legs the engine bends, moved between a used and a free list.
struct LegControl {
    CharacterBase* m_pCharacter = nullptr;  // kept when the entry is returned
};
class LegControlPool {
public:
    static constexpr int32_t kEntries = 32;
    LegControlPool();
    ~LegControlPool();
    LegControlPool(const LegControlPool&) = delete;
    LegControlPool& operator=(const LegControlPool&) = delete;

    // False when no entry is free (or the character is null). A character
    // that holds an entry keeps it; when every entry is used, one whose
    // character no longer has a model is taken back first.
    bool Add(CharacterBase* character);
    // False when the character holds no entry. The node controls stay on the model.
    bool Remove(CharacterBase* character);

    LinkedList m_Used;
    LinkedList m_Free;
};

class TackLaserLight;

// What a water world object hands the effects manager.
struct PolyGridWaveProperties {
    char m_Texture[128] = {};
    Vector3 m_Pos;
    Rotation m_Rotation;
    float m_Width = 0.0f, m_Depth = 0.0f;
    Vector3 m_Colour;
    float m_Alpha = 0.0f;
    float m_UpdateInterval = 0.0f;
    float m_Turbulence = 0.0f;
    int32_t m_Subdivisions = 0;
};

// The sound layer's calls the effects make; tests put recorders in their place.
struct FXSoundCalls {
    int32_t (*playGameSound)(int32_t id, const Vector3* position);
    void (*playImpactSound)(const Vector3& position, int32_t kind, int32_t surface);
    void (*playShellSound)(int32_t surface, const Vector3& position);
    void (*playSoundFile)(const char* name, const Vector3& position, int32_t volume, float minDistance,
                          float maxDistance);
    void (*destroyLoop)(SpeakerSound* emitter);
};
extern FXSoundCalls g_FXSound;
extern const FXSoundCalls kFXSoundLayer;  // the sound layer's own

// A red wedge pointing from the screen's centre toward where a hit came from,
// fading out in 15 steps of a thirtieth of a second.
struct DamageIndicator {
    float m_Strength = 0.0f;  // 0-1
    float m_Time = 0.0f;      // step accumulator
    float m_FadeStep = 0.0f;
    float m_Alpha = 0.0f;     // 32-128 when armed
    float m_Sin = 0.0f, m_Cos = 0.0f;
    LinkedListNode* m_pNode = nullptr;

    // Strength in percent; the angle in degrees, 0 pointing up the screen.
    void Init(float strengthPercent, float angle);
    // At most one fade step per call.
    void Update(float frameTime);
    void Draw() const;
};
constexpr int32_t kDamageIndicators = 5;

// The sound layer's and the player view's calls of the explosives, hits and
// gas; tests put recorders in their place.
struct FXPlayerCalls {
    SpeakerSound* (*createLoopAt)(int32_t gameSound, const Vector3& position);
    int32_t (*moveLoop)(SpeakerSound* emitter, const Vector3& position);
    void (*startDeafness)(int32_t milliseconds, float strength);
    float (*gameSoundLength)(int32_t id);
    // A fading kick of the local player's view (radians).
    void (*addKick)(float duration, float pitch, float yaw, float roll);
};
extern FXPlayerCalls g_FXPlayer;
extern const FXPlayerCalls kFXPlayerLayer;  // the sound layer's and the shell's view's own

// Pitch and yaw (degrees, yaw in [0, 360)) of a direction; a zero or
// non-finite one, and straight up or down, give pitch 90 and yaw 0.
void FX_GetDirectionAngles(const Vector3& direction, float* pitch, float* yaw);

class FXManager {
public:
    // Pool capacities.
    static constexpr int32_t kParticleSystems = 70;
    static constexpr int32_t kModels = 60;
    static constexpr int32_t kSprites = 200;
    static constexpr int32_t kLineSystems = 20;
    static constexpr int32_t kLights = 20;
    static constexpr int32_t kObjectWrappers = 200;
    static constexpr int32_t kObjectFXRecords = 50;
    static constexpr int32_t kModelDecals = 10;
    static constexpr int32_t kShardGroups = 25;
    static constexpr int32_t kDynamicRows = 200;
    static constexpr int32_t kDefaultWorldDecals = 300;
    static constexpr int32_t kMaxWorldDecals = 4096;
    static constexpr int32_t kPoolSizes[kFXKindCount] = {kParticleSystems, kModels, kSprites, kLineSystems, kLights};
    // Engine objects Init makes.
    static constexpr int32_t kPoolObjectCount = kParticleSystems + kModels + kSprites + kLineSystems + kLights;

    FXManager() = default;
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    // Life (the shell's calls).
    void Init();
    void Term();
    void Update();
    void ClearRoundFX();
    void ClearAll();
    void RemoveFXOfObject(ObjectHandle object);
    // The laser and light pools and the damage-direction indicators.
    void BuildPools();

    // Sprite effects.
    SpriteFXHandle CreateSpriteFX(const SpriteFXRequest& request);
    void RemoveSpriteFXByNode(SpriteFXHandle handle);
    static void MarkSpriteFXUsed(SpriteFXInfo* table, int32_t sfx);

    // Impacts and decals.
    void CreateImpactFX(const ShotTrace& result, const GunBase* gun);
    WorldDecal* CreateDecal(int32_t sfx, const Vector3& pos, int32_t poly, ObjectHandle object, float scale,
                            int32_t decalType, const Vector3* normal);
    void SetMaxWorldDecals(int32_t argc, char** argv);
    void RemoveDecalsOnObject(ObjectHandle object);
    void ClearWorldDecals();
    ModelDecal* GetModelDecal();
    void ReleaseModelDecal(ModelDecal* decal);
    void RemoveModelDecalsOf(ObjectHandle model);
    void AddLCDNumbersToModel(ObjectHandle model, uint16_t tensX, uint16_t tensY, uint16_t unitsX, uint16_t unitsY,
                              float size, int32_t value);

    // Glass.
    void ShatterGlassPane(ObjectHandle glass, const Vector3& pos, const Vector3& direction);
    void BreakGlass(ObjectHandle glass, ObjectHandle breaker);
    ShardGroup* GetShardGroup();

    // Explosive records: the oldest in use is reused when none is free.
    ObjectFXRecord* TakeObjectFXRecord();

    // Explosives, hits and camera shake (fx_explosives.cpp). The readers take
    // the message where the shell left it and drop a cut one before acting.
    void CreateBombFX(EngineMessage* reader, ObjectHandle object);
    void DetonateGrenade(EngineMessage* reader);
    // The record of the bomb named; with none named, the first bomb's.
    void RemoveBombFX(EngineMessage* reader);
    void AddLCDCountdown(EngineMessage* reader);
    void FlashScreen(uint8_t flash);
    void Deafen(uint8_t deafness);
    // Reads the hit's fields itself; `own` marks the local player's own hit.
    void CreateHitFX(EngineMessage* reader, int32_t own);
    // A radius of 0 or less, or a place that is not a point, shakes nothing.
    void ShakeCamera(const Vector3& pos, float radius, float amplitude);
    // Gas effect and damage indicators (fx_gas.cpp).
    void StartGasEffect();
    void EndGasEffectAfter(float seconds);
    void StopGasEffect();
    void UpdateGasEffect(float frameTime);
    bool IsGasEffectActive() const { return m_GasActive; }
    void InitDamageIndicators();
    // The indicators and the gas effect.
    void ClearDamageIndicators();
    // The indicators alone.
    void ClearHitIndicators();
    void DrawDamageIndicators(float frameTime);
    // Water surfaces (fx_water.cpp): a grid object of the world's water; none when the grid cannot be made.
    void CreatePolyGridWave(const PolyGridWaveProperties& wave);
    // Laser and light slots and leg controls (fx_lasers.cpp). Kind 1 is a
    // laser, any other a light; owner null stands for the local player's
    // selected item. A full pool ignores a switch-on.
    static constexpr int32_t kLasers = 25;
    static constexpr int32_t kTacLights = 5;
    // Engine objects of the two pools: a dot per laser, two lights per light.
    static constexpr int32_t kLaserLightObjects = kLasers + 2 * kTacLights;
    void InitLaserLightPools();
    void SetLightState(int32_t kind, bool on, CharacterBase* owner, ObjectHandle model);
    // Whether the owner's laser (1) or light (2) shines from that model.
    bool IsLightOn(int32_t kind, const CharacterBase* owner, ObjectHandle model) const;
    void RemoveLaserLightOfObject(ObjectHandle object);
    void SetLaserFogRange(float fogNear, float fogFar) {
        m_LaserFogNear = fogNear;
        m_LaserFogFar = fogFar;
    }
    bool AddLegControl(CharacterBase* character) { return m_pLegControl && m_pLegControl->Add(character); }
    bool RemoveLegControl(CharacterBase* character) { return m_pLegControl && m_pLegControl->Remove(character); }
    // Every laser and light off (tests and fuzz runs start from none).
    void SwitchOffLasersAndLights();

    // Tests: the compiled effect rows back and the conversion undone.
    static void ResetTableForTests();

    // Fields in order.
    SpriteFXInfo* m_pTable = nullptr;
    int32_t m_RowCount = 0;
    const GrenadeFXInfo* m_pGrenadeTable = nullptr;
    int32_t m_GrenadeRowCount = 0;
    int32_t m_MaxWorldDecals = -1;
    LinkedList m_Active;
    LinkedList m_Pool[kFXKindCount];
    LinkedList m_ObjectPool;
    LinkedList m_WorldDecals, m_FreeWorldDecals;
    LinkedList m_ObjectFX, m_FreeObjectFX;
    LinkedList m_ModelDecals, m_FreeModelDecals;
    LinkedList m_ShardGroups, m_FreeShardGroups;
    int32_t m_DynamicRowUsed[kDynamicRows] = {};
    LinkedList m_WaterSurfaces;  // PolyGridWave records
    LinkedList m_Lasers, m_FreeLasers, m_Lights, m_FreeLights;
    LinkedList m_FreeIndicators, m_Indicators;
    float m_NextHitKickTime = 0.0f;
    float m_NextShardCheckTime = 0.0f;
    float m_LaserFogNear = 1.0f;
    float m_LaserFogFar = 5000.0f;
    LegControlPool* m_pLegControl = nullptr;
    bool m_GasActive = false;
    bool m_GasOverlayOn = false;
    bool m_GasEnding = false;
    float m_GasRunOutTime = 2.0f;
    float m_GasFlashTime = 0.0f;
    float m_GasFlashPeriod = 1.1f;
    float m_GasOverlayTime = 0.0f;
    float m_GasCoughTime = 0.0f;
    float m_GasCoughInterval = 1.0f;
    // The shake: time left, step accumulator, sign, and the two swings (radians).
    float m_ShakeTime = 0.0f, m_ShakeRoll = 0.0f, m_ShakeYaw = 0.0f, m_ShakeStep = 0.0f, m_ShakeSign = 1.0f;
    DamageIndicator m_IndicatorRecords[kDamageIndicators];

    FXMotionPreset m_Preset;
    float m_Now = 0.0f;  // this frame's engine time

private:
    // Pools (fx_manager.cpp).
    void Shutdown();
    // Water surfaces (fx_water.cpp).
    void UpdateWaterSurfaces();
    void ClearWaterSurfaces();  // every water record and its grid object
    // Lasers and lights: the frame's step, switching, and the pools' end.
    void UpdateLasersAndLights();
    void SwitchLight(int32_t kind, bool on, CharacterBase* owner, ObjectHandle model);
    void DeleteLaserLightPools();
    // The explosive records' and the camera shake's frame (fx_explosives.cpp).
    void UpdateObjectFX();
    void UpdateCameraShake();
    ObjectFXRecord* FindObjectFXRecord(ObjectHandle object);
    void PaintCountdown(ObjectFXRecord* record, bool everySecond);
    void SendTimeLeftRequest(ObjectHandle object);
    void Cough();
    SpriteFXInstance* AllocSpriteFXInstance(int32_t sfx);
    void FreeSpriteFXInstance(SpriteFXInstance* instance);
    int32_t KindOf(const SpriteFXInfo& row) const;
    void ReleaseShardGroup(ShardGroup* group, bool removeShards);
    void ReleaseObjectFXRecord(ObjectFXRecord* record);
    void ReleaseAll(bool keepPersistent);

    // Sprite effects (fx_sprite.cpp).
    SpriteFXInstance* CreateInstance(const SpriteFXRequest& request);
    bool SetUpInstance(SpriteFXInstance* instance, SpriteFXRequest* request);
    void StartSpriteFX(SpriteFXInstance* instance);
    bool EmitSpriteFX(SpriteFXInstance* instance);
    bool PlaceSpriteFX(SpriteFXInstance* instance, Vector3* pos, Vector3* normal, Rotation* rotation);
    // One frame of one instance; false when it released the instance.
    bool StepSpriteFX(SpriteFXInstance* instance);
    bool UpdateMovingFX(FXMotion* motion, SpriteFXInstance* instance, const SpriteFXInfo& row);
    void LaunchPiece(SpriteFXInstance* instance, const SpriteFXInfo& row, const Vector3& pos, const Vector3& normal,
                     const Vector3& velocity, float life);
    void Fade(SpriteFXInstance* instance, const SpriteFXInfo& row, float end);
    void Grow(SpriteFXInstance* instance, const SpriteFXInfo& row);
    void FaceView(SpriteFXInstance* instance, const SpriteFXInfo& row, bool follows);
    void CreateChildren(SpriteFXInstance* instance, const SpriteFXInfo& row);
    SpriteFXInstance* FindStoppedInstance(int32_t sfx);

    // Decals (fx_decals.cpp).
    WorldDecal* TakeWorldDecal(const Vector3& pos, float size, int32_t key, ObjectHandle object, const Vector3* normal);
    void HideWorldDecal(WorldDecal* decal);
    void ResizeWorldDecals(int32_t size);
    uint32_t AddDigitDecal(ObjectHandle model, const uint16_t* glyph, uint16_t x, uint16_t y, float size,
                           uint32_t width, uint32_t height);

    // Glass (fx_glass.cpp).
    ShardGroup* FindShardGroup(ObjectHandle glass, bool newestFirst);
    void ThrowShards(ShardGroup* group, const Vector3& direction, bool second, bool struck, bool hadShards);
    int32_t TakeDynamicRow();

    SpriteFXInstance* m_pInstances = nullptr;
    FXMotion* m_pMotions = nullptr;
    ModelDecal* m_pModelDecalRecords = nullptr;
    ShardGroup* m_pShardGroupRecords = nullptr;
    ObjectFXRecord* m_pObjectFXRecords = nullptr;
    LinkedListNode* m_pWalkNext = nullptr;  // the update walk's next node
    uint64_t m_LastSerial = 0;
};
