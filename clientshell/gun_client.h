// The client gun: what the player sees and hears of the shared gun rules and
// what the server is told. The local player's guns play through their view
// model and send the fire messages; a remote character's or gunner's gun
// replays the shots the server reports in third person.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "clientshell/view_model.h"
#include "common/gun_base.h"

struct SpriteFXRequest;

// Where the gun's effects and sounds go; tests record them instead.
struct GunClientOutputs {
    void (*spriteFX)(const SpriteFXRequest& request);
    void (*impactFX)(const ShotTrace& trace, const GunBase* gun);
    void (*gunSound)(int32_t row, int32_t kind, const Vector3* position, bool local);
    void (*gameSound)(int32_t id);
    void (*lightState)(int32_t kind, bool on, ObjectHandle gun);
};
extern const GunClientOutputs kGunClientShellOutputs;
extern GunClientOutputs g_GunClientOutputs;

class GunClient : public GunBase {
public:
    // View-model animation table entries of the gun.
    enum Anim : int32_t {
        FIRE = 7, FIRE_LAST, FIRE_AUTO, DEPLOY1, DEPLOY2, STOW1, RELOAD0_CLIP0, RELOAD0_CLIP1, RELOAD1_CLIP0,
        RELOAD1_CLIP1, SELECTFIRE0, SELECTFIRE1, DRYFIRE, ZOOM0, ZOOM1, RELOAD2, RELOAD3
    };
    // Rays traced per ray at most, as the server's walk of a bullet.
    static constexpr int32_t kMaxTraceSteps = 64;
    static constexpr int32_t kShotgunPellets = 8;
    static constexpr int32_t kNodeHitCapacity = 8;

    explicit GunClient(bool createModel = false);

    // ItemBase and GunBase slots.
    void HideViewModel() override;
    void Update() override;
    void Reapply() override;
    void OnInput1() override { OnFirePressed(); }
    void OnInput2() override { OnFireReleased(); }
    void OnInput3() override { ToggleTacLas(); }
    void OnInput4() override { ClientSeamTracef("GunClient::SecondaryReleased %u", GetItemId()); }
    float Activate() override;
    float Deactivate() override;
    void StopUse() override;
    bool SetItemWithAmmo(uint32_t id, uint16_t word, int32_t magazine, int32_t spare) override;
    bool SetItem(uint32_t id, uint16_t word) override;
    void PullTrigger(int32_t* code) override;
    int32_t ReloadOneRound() override;
    void ToggleLaserLight() override;
    bool StartFiring() override;
    bool StopFiring() override;
    using GunBase::Activate;
    using GunBase::Reload;
    using GunBase::ToggleLaserLight;

    void ClientInitGun();
    void OnFirePressed();
    void OnFireReleased();
    void ToggleTacLas();
    void UpdateFireSelector();
    void ZoomIn();
    void ZoomOut();
    // After the server's reload answer; false when no reload starts.
    bool Reload();
    // The server's reload answer for this gun out of the hand: nothing plays,
    // but a twin magazine alternates as the server's did.
    void FollowReloadOutOfHand();
    // Also takes the fire selector's hook off the model the slot keeps and
    // forgets a press whose release the emptied gun never got.
    void Clear() override;
    void ShowTopBullet(int32_t mode);
    void EjectShell(bool firstPerson);

    // Remote shooters: the shooter's model, or null for the object in its hand.
    void OtherPlayerFireOnce(ObjectHandle model = nullptr);
    void OtherPlayerStartAuto(ObjectHandle model = nullptr);
    void OtherPlayerStopFire();
    void UpdateRemoteFire();
    bool FindMuzzleSocket();
    void CreateFireEffects();

    void TraceShot(ShotTrace* trace);

    int32_t RoundsLeft() const;
    ViewModel& GetViewModel() { return m_ViewModel; }

    // Fields in order.
    ViewModel m_ViewModel;
    uint8_t m_FireHeld = 0;
    uint8_t m_Zoomed = 0;
    uint8_t m_FireSequence = 0;
    uint8_t m_Silenced = 0;
    int32_t m_ReloadAnimState = 0;
    float m_AnimEndTime = 0.0f;
    float m_ZoomRestoreTime = 0.0f;
    float m_ZoomFactor = 0.0f;
    float m_LastZoomStep = 0.0f;
    Matrix4 m_SelectorTransform;
    ModelNode m_SelectorNode = NO_MODEL_NODE;
    float m_PendingZoom = 0.0f;
    uint8_t m_EntrySaved = 0;
    ShotTrace m_SavedShot;
    ModelSocket m_MuzzleSocket = NO_MODEL_SOCKET;
    uint8_t m_UseShootersWeapon = 0;
    uint8_t m_AlternateShell = 1;
    ObjectHandle m_hRemoteModel = nullptr;  // the remote shot's gun model
    int32_t m_RemoteShots[3] = {};  // once, automatic or burst starts, stops

private:
    void PlayAnim(int32_t entry);
    void SetLooping(bool looping);
    void SetIdleAllowed(bool allowed) { m_ViewModel.m_IdleAllowed = allowed ? 1 : 0; }
    void LeaveZoom();
    void RestSelector();
    void PlayLightCode(int32_t code);
    void SendFire(const Vector3& eye, const Vector3& forward, bool burst);
    void TraceRays(const Vector3& start, const Vector3& direction, float accuracy, bool updateSpread);
    void ShotEffects(ShotTrace* trace);
    bool TraceObject(ShotTrace* trace);
    ObjectHandle GunModel() const;
    bool BeginRemoteShot(ObjectHandle model);
    float CycleInterval() const;
};
