// Procedural bends of single skeleton nodes of a character's model: the head,
// neck and back follow the view pitch, recoils and impulses kick nodes, and on
// the client the eyelids blink and the neck sways. Each effect is a slot that
// shapes one node record's transform; the engine multiplies that transform in
// through the node hook while it poses the model. The server builds the same
// layout and look controls so that its poses (read by hit tests) match the
// clients'; it drives only the look controls and the timed rotations.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class CharacterBase;
class Sample2D;  // the client's voice sample; never set on the server

class CharacterNodeControl {
public:
    static constexpr int32_t kMaxNodes = 78;
    static constexpr int32_t kMaxSlots = 32;
    static constexpr int32_t kRoleCount = 51;
    static constexpr int32_t kHitRowCount = 22;
    static constexpr uint8_t kNoNode = 255;
    static constexpr uint32_t kNodeNameLength = 64;  // names up to 63 characters

    // Role numbers with a fixed meaning (index into the role list).
    enum Role : int32_t {
        ROLE_BACK_1 = 14,
        ROLE_BACK_3 = 16,
        ROLE_NECK_BASE = 17,
        ROLE_HEAD = 18,
        ROLE_EYELIDS = 20,
        ROLE_JAWBONE = 21,
        ROLE_R_COLLAR = 22,
        ROLE_L_COLLAR = 36,
        ROLE_BREATH_BONE = 50,
    };

    enum EffectKind : int32_t {
        EFFECT_IMPULSE = 0,
        EFFECT_ROTATION_RECOIL = 1,
        EFFECT_POSITION_RECOIL = 2,
        EFFECT_LIP_SYNC = 3,
        EFFECT_BREATHING = 4,
        EFFECT_LOOK_NECK = 5,
        EFFECT_LOOK_BACK_1 = 6,
        EFFECT_LOOK_BACK_3 = 7,
        EFFECT_LOOK_HEAD = 8,
        EFFECT_BLINK = 9,
        EFFECT_SWAY = 10,
        EFFECT_R_COLLAR = 11,
        EFFECT_L_COLLAR = 12,
    };

    // Value of a timed effect at `elapsed` of `duration`.
    using CurveFn = float (*)(float magnitude, float elapsed, float duration);
    // Told 1 when a voice line was cut short, 0 when it ended normally.
    using LipSyncEndFn = void (*)(int32_t interrupted);

    struct RoleEntry {
        const char* name = "";
        int32_t modelNode = -1;     // -1 when the model lacks it
        uint8_t chainNode = kNoNode;  // the model node of the next role up the body
        int32_t role = 0;
    };

    struct NodeRecord {
        uint8_t node = kNoNode;    // model node; kNoNode matches no node
        uint8_t parent = kNoNode;  // model node of the chain role
        uint8_t role = kNoNode;
        float scale = 1.0f;
        Matrix4 transform;
        int32_t activeCount = 0;
    };

    struct EffectSlot {
        bool active = false;
        int32_t node = kNoNode;  // node record (role number)
        int32_t kind = 0;
        Vector3 axis;            // rotation axis or translation direction
        float magnitude = 0.0f;
        float duration = 0.0f;
        float elapsed = 0.0f;
        CurveFn curve = nullptr;
        // Client: the voice line that drives the jaw, the file it was started
        // with (another file means the pool gave the sample to another sound)
        // and its end callback.
        Sample2D* sample = nullptr;
        const void* sampleFile = nullptr;
        LipSyncEndFn endCallback = nullptr;
        // Client: breathing values and direction (1 rising, 0 falling).
        float breathA = 0.0f;
        float breathB = 0.0f;
        int32_t breathRising = 0;
    };

    CharacterNodeControl();
    ~CharacterNodeControl();
    CharacterNodeControl(const CharacterNodeControl&) = delete;
    CharacterNodeControl& operator=(const CharacterNodeControl&) = delete;

    // Binds the character's model once: 1 when bound, 0 without a character or when already bound.
    int32_t BindModel(CharacterBase* character);
    // Once per frame: hooks the model while slots run and runs every active slot.
    void Update();
    // Forgets the model, every slot, the counters and the bias.
    void ResetState();
    // Added to the view pitch by the look controls.
    void SetNodeBias(float bias) { m_NodeBias = bias; }
    // The view pitch in degrees, and whether it bends the neck base instead of the head.
    void SetPitch(float degrees) { m_Pitch = degrees; }
    void SetPitchToNeck(bool toNeck) { m_PitchToNeck = toNeck; }
    // A placed character looks level: pitch, bias and the back's spill-over
    // go to 0, so that the next life does not start with the last one's bent back.
    void LevelLook() {
        m_Pitch = m_NodeBias = 0.0f;
        StraightenBack();
    }
    // The back's spill-over ends with the life: between -20 and 15 degrees
    // the pitch leaves it as it was, and a character alive again without
    // being placed would keep the last life's bent back.
    void StraightenBack() { m_Back1Spill = m_Back3Spill = 0.0f; }
    bool GetPitchToNeck() const { return m_PitchToNeck; }
    // Identity for every node record that has active slots.
    void ResetNodes();
    // Ends the running recoils and impulses and frees their places: a life
    // that ended takes its kicks and hit bends with it.
    void EndTimedEffects();
    // The slot of that kind on that node record, else the first free one
    // (opened and counted); -1 when every slot is taken or the role is no record.
    int32_t AllocateSlot(int32_t role, int32_t kind);

    // Timed effects (the server runs them when they exist; the client starts them).
    // A kind-1 or kind-2 slot on the role for 0.25 s, while fewer than 2 recoils run.
    int32_t StartRotationRecoil(int32_t role, const Vector3& direction, float magnitude);
    int32_t StartPositionRecoil(int32_t role, const Vector3& direction, float magnitude);
    // Fast rise to m at a quarter of the duration, then a linear return to 0.
    static float SkeletonRecoilCurve(float magnitude, float elapsed, float duration);

#if defined(KN_CLIENT_BUILD)
    // A voice line still on the jaw ends as cut short before the model is forgotten.
    void Unbind() {
        EndLipSync(1);
        ResetState();
    }
    // Opens (or restarts) the breath_bone's rise and fall; -1 when no slot is free.
    int32_t StartBreathing();
    // A shot or throw with that item: the recoils of its skeleton.txt record (guns 0-63 only).
    void ApplySkeletonRecoil(int32_t item);
    // A hit in a damage zone 0-21 bends the chain above its node, against the direction.
    void ApplyHitReaction(int32_t zone, float x, float y, float z);
    // Bends the model node (a role below 51) and the chain above it, each step
    // with half the strength; at most 2 impulses within 0.5 s.
    void ApplyImpulse(uint8_t node, const Vector3& direction);
    // The jaw follows the sample until it ends; the callback hears 1 when the
    // line was cut short. False when the sample was not taken (no model, no
    // slot): its end then comes from nowhere here.
    bool StartLipSync(Sample2D* sample, LipSyncEndFn callback);
    // Ends a running voice line: the sample goes back to the pool and the
    // callback hears `interrupted` (the character died or left).
    void EndLipSync(int32_t interrupted);
    // The voice line alone, for the frames the full step does not run (the
    // character not alive): it still ends with its sample, the jaw unmoved.
    void UpdateVoice();
#endif

    // The engine's node hook: multiplies the node's transform by its record's.
    static void NodeMatrixCallback(ObjectHandle object, ModelNode node, Matrix4* transform, void* userData);
    // The record of a model node as the hook finds it (the first of the role
    // records and recorded nodes with that number); -1 for none.
    int32_t RecordOfNode(ModelNode node) const {
        return node < kNoNode && m_RecordOf[node] != kNoNode ? m_RecordOf[node] : -1;
    }

    // The fixed name lists: role names with their chain role (-1 none), and the hit rows' role names.
    static const char* RoleName(int32_t role);
    static int32_t ChainRole(int32_t role);
    static const char* HitRowName(int32_t zone);

    bool IsBound() const { return m_Bound; }
    ObjectHandle GetModel() const { return m_Model; }
    int32_t GetNodeCount() const { return m_NodeCount; }
    int32_t GetActiveSlotCount() const { return m_ActiveSlots; }
    float GetNodeBias() const { return m_NodeBias; }
    float GetPitch() const { return m_Pitch; }
    float GetBack1Spill() const { return m_Back1Spill; }
    float GetBack3Spill() const { return m_Back3Spill; }
    int32_t GetRecoilsRunning() const { return m_RecoilCount; }
    const RoleEntry& GetRole(int32_t role) const { return m_Roles[role]; }
    const NodeRecord& GetNodeRecord(int32_t index) const { return m_Nodes[index]; }
    const EffectSlot& GetSlot(int32_t index) const { return m_Slots[index]; }
    uint8_t GetHitNode(int32_t zone) const { return m_HitNodes[zone]; }
    const Vector3& GetSwayOffset() const { return m_SwayOffset; }

    static constexpr float kRecoilTime = 0.25f;
    static constexpr int32_t kMaxRecoils = 2;
    static constexpr float kMaxRecoilMagnitude = 100.0f;
    static constexpr float kSwayPhaseTime = 1.5f;
    static constexpr float kSwayStep = 0.005f;
    static constexpr float kBlinkAngle = 0.6981317f;
    static constexpr float kImpulseTime = 0.5f;
    static constexpr int32_t kMaxImpulses = 2;
    static constexpr float kImpulseAngleScale = 0.31415927f;
    static constexpr float kVoiceRange = 800.0f;
    static constexpr uint32_t kLipSyncWindow = 500;  // 16-bit values looked at per update

private:
    void RecordNodes(ObjectHandle model);
    void ResolveRoles(ObjectHandle model);
    void IndexRecords();
    void OpenStandingSlots();
    void RunSlot(EffectSlot& slot, float frameTime);
    void EndSlot(EffectSlot& slot);
    void RunLookControl(EffectSlot& slot, NodeRecord* record);
    int32_t StartRecoil(int32_t kind, int32_t role, const Vector3& direction, float magnitude);
#if defined(KN_CLIENT_BUILD)
    void RunBlink(NodeRecord* record);
    void RunSway(NodeRecord* record);
    void RunBreathing(EffectSlot& slot, NodeRecord* record);
    void RunLipSync(EffectSlot& slot, NodeRecord* record);
    void FinishLipSync(EffectSlot& slot, int32_t interrupted);
    void FollowVoice(Sample2D* sample) const;
    void CountDownTimers(float frameTime);
    static float NextUnitRandom();
#endif

    RoleEntry m_Roles[kRoleCount];
    int32_t m_NodeCount = 0;  // model nodes recorded, at most kMaxNodes
    CharacterBase* m_pCharacter = nullptr;
    ObjectHandle m_Model = nullptr;
    bool m_Bound = false;
    bool m_HookInstalled = false;
    bool m_PitchToNeck = false;
    float m_Pitch = 0.0f;  // degrees
    float m_Back1Spill = 0.0f;
    float m_Back3Spill = 0.0f;
    int32_t m_ActiveSlots = 0;
    NodeRecord m_Nodes[kMaxNodes];
    EffectSlot m_Slots[kMaxSlots];
    uint8_t m_HitNodes[kHitRowCount];
    // Model node -> the first recorded node record of it (kNoNode none): made
    // at bind so that the hook does not search the records for every node.
    uint8_t m_RecordOf[kNoNode];
    float m_LastAngle = 0.0f;  // radians
    float m_NodeBias = 0.0f;

    // Timing block: recoil and impulse timers, blink and sway (first word 1 at reset).
    int32_t m_TimingStart = 1;
    int32_t m_RecoilCount = 0;
    float m_RecoilTimes[kMaxRecoils] = {};
    int32_t m_ImpulseCount = 0;
    float m_ImpulseTimes[kMaxImpulses] = {};
    float m_BlinkInterval = 0.0f;
    float m_BlinkStart = 0.0f;
    bool m_EyesClosed = false;
    float m_SwayStart[2] = {};
    bool m_SwayOn[2] = {};
    Vector3 m_SwayOffset;
};
