// A remote character: one of the 36 records of the client shell, showing the
// player or AI character the server replicates: its model with eye socket and
// second tracker, third-person shots through its own gun, badge and eye decals,
// node control, wound effects and coughs.
#pragma once

#include <cstdint>

#include "clientshell/gun_client.h"
#include "clientshell/seam_trace.h"
#include "common/character_base.h"
#include "common/character_node_control.h"

class GameClientShell;
class EngineClient;
class EngineMessage;

class OtherPlayerClient : public CharacterBase {
public:
    static constexpr int32_t kBadgeHalf = 762;
    static constexpr int32_t kBadgeNameSize = 260;
    // Eye states.
    enum EyeState : int32_t { EYES_NONE = 0, EYES_UNAVAILABLE, EYES_TRACKING, EYES_RETURNING, EYES_PAINTED,
                              EYES_GLANCING, EYES_GLANCE_ENDING };

    OtherPlayerClient();
    OtherPlayerClient(const OtherPlayerClient&) = delete;
    OtherPlayerClient& operator=(const OtherPlayerClient&) = delete;

    // CharacterBase overrides.
    void SetLifeState(int32_t state) override;
    void SetTeam(int32_t team) override;
    void SetSpecialty(int32_t specialty) override;
    ObjectHandle GetEngineObject() const override { return m_hModel; }
    void GetEyePosition(Vector3* out) const override { *out = m_EyePosition; }
    void GetForward(Vector3* out) const override { *out = m_ForwardVec; }
    void GetViewRotation(Rotation* out) const override { *out = m_ViewRotation; }
    void UpdateEyePosition() override;
    uint32_t GetCommandFlags() const override;
    GunBase* GetCurrentGun() const override { return const_cast<GunClient*>(&m_Gun); }

    void Init(GameClientShell* shell, EngineClient* engine);
    void Term();
    void Reset();
    void Update();
    ObjectHandle GetModelObject() const { return m_hModel; }
    void SetModelObject(ObjectHandle model);
    void SetNodeBias(int8_t bias);
    void CheckBadgeFile(const char* name);
    void ReceiveBadgeTexture(EngineMessage* message);
    void SetBadgeDecal(void* decal);
    // Every decal of the model was removed: no badge or eye decal is held any more.
    void ForgetSkinDecals();
    void StartAttachedFX(uint8_t duration, const Vector3& offset, ModelNode node);
    void StartOffsetBlend(float x, float y);
    void OnShootOnce(EngineMessage* message);
    void OnStartAutoFire(EngineMessage* message);
    void OnStartBurstFire(EngineMessage* message);
    void OnStopFire();
    // The look from this character's eye to a target: false when it is out of reach or view.
    bool ComputeLookAt(const OtherPlayerClient& target, float* x, float* y) const;

    // The character's node control (skeleton recoil, hit reactions, lip sync).
    void ApplySkeletonRecoil(uint8_t item) {
        ClientSeamTracef("CharacterNodeControl::ApplySkeletonRecoil %d %u", m_PlayerIndex, item);
        m_NodeControl.ApplySkeletonRecoil(item);
    }
    // A shot or launch of this character: the view pitch turns the neck instead of the head.
    void MarkRecoil() { m_NodeControl.SetPitchToNeck(true); }
    // `zone`: the hit's damage zone 0-21.
    void ApplyHitReaction(uint8_t zone, const Vector3& direction) {
        ClientSeamTracef("CharacterNodeControl::ApplyHitReaction %d %u %g %g %g", m_PlayerIndex, zone, direction.x,
                         direction.y, direction.z);
        m_NodeControl.ApplyHitReaction(zone, direction.x, direction.y, direction.z);
    }
    // `sample`: the sound manager's 2-D sample of the voice line.
    void StartLipSync(void* sample) {
        ClientSeamTracef("CharacterNodeControl::StartLipSync %d %d", m_PlayerIndex, sample ? 1 : 0);
        m_NodeControl.StartLipSync(static_cast<Sample2D*>(sample), nullptr);
    }
    void SetHealth(float health) { m_Health = health; }
    void SetHealLimit(float limit) { m_HealLimit = limit; }
    GunClient& GetGun() { return m_Gun; }
    bool HasBadge() const { return m_BadgePresent != 0; }
    const char* GetBadgeFileName() const { return m_BadgeFile; }
    int32_t GetEyeState() const { return m_EyeState; }
    float GetEyeOffsetX() const { return m_EyeOffset[0]; }
    float GetEyeOffsetY() const { return m_EyeOffset[1]; }

    // Fields the shell's handlers use.
    ObjectHandle m_hModel = nullptr;
    float m_NextCoughTime = 0.0f;
    uint16_t m_Ping = 0;
    uint8_t m_ObjectiveMark = 0;
    int32_t m_Status1 = 0;
    int32_t m_Status2 = 0;
    // Kills and deaths: the server's from its player entries, counted on by the kill lines.
    int32_t m_Kills = 0;
    int32_t m_Deaths = 0;

    // Own fields, in order.
    GameClientShell* m_pShell = nullptr;
    AnimTracker m_SecondTracker{};
    uint8_t m_NodeControlFlag = 0;
    int8_t m_Aim = 0;
    CharacterNodeControl m_NodeControl;
    void* m_pBadgeDecal = nullptr;
    uint8_t m_BadgePresent = 0;
    uint8_t m_HalfReceived[2] = {};
    uint8_t m_BadgeHalves[2][kBadgeHalf] = {};
    char m_BadgeFile[kBadgeNameSize] = {};
    Vector3 m_EyePosition, m_ForwardVec{0.0f, 0.0f, 1.0f};
    Rotation m_ViewRotation;
    ModelNode m_WoundNode = NO_MODEL_NODE;  // the hit's node; the offset is in its frame
    Vector3 m_WoundOffset;
    float m_WoundEnd = 0.0f, m_WoundNext = 0.0f, m_BloodPoolTime = 0.0f;
    ModelSocket m_EyeSocket = NO_MODEL_SOCKET;
    ModelNode m_WristNode = NO_MODEL_NODE;
    GunClient m_Gun;
    // Eyes.
    int32_t m_EyeState = EYES_NONE;
    ObjectHandle m_EyeTarget = nullptr;
    float m_EyeOffset[2] = {}, m_EyeGoal[2] = {}, m_EyeStart[2] = {};
    float m_EyeWanted[2] = {};  // what the offset moves toward
    float m_BlendStart = 0.0f, m_BlendDuration = 0.0f;
    int32_t m_EyeDecals[2] = {-1, -1};
    float m_EyeRects[2][4] = {};
    float m_NextPaintCheck = 0.0f, m_NextTargetSearch = 0.0f, m_GlanceEnd = 0.0f, m_LastTargetChange = 0.0f;

private:
    void ClearPerLife();
    void UpdateEyes(float now, float distance);
    void SearchTarget(float now);
    void BlendTo(float x, float y, float now, float duration, int32_t state);
    void ApplyEyeRects();
    void RemoveEyeDecals();
    void DropSkinMarks();
    void PaintBadgeIfDue();
    void LeaveModel();
    Vector3 WoundPoint(Vector3* direction) const;
    void UpdateAttachedFX();
    // The item byte of a shot; false (with the console line) for none.
    static bool ReadShotItem(EngineMessage* message, uint8_t* item);
};
