// The gun half of the item tree: firing, reloading, fire modes, zoom, laser
// and light, accuracy, recoil and the flight of a bullet through walls. Both
// modules run these rules so that the server can accept what a client reports;
// the class fires nothing itself, it answers action codes that the client and
// server guns act on.
#pragma once

#include <cstdint>

#include "common/gun_table.h"
#include "common/item_base.h"
#include "platform/engine/engine_types.h"

// Where a bullet's trace stands. The gun writes 0, 1, 3, 4, 7 and 8; the
// client's own object trace writes 2, 5 and 6 into the same record.
enum ShotTraceState : int32_t {
    SHOT_NEW = 0,
    SHOT_HIT_CHARACTER = 1,
    SHOT_EXIT_POINT = 2,          // client trace: the far side of a penetrated object
    SHOT_IN_SURFACE = 3,
    SHOT_LEFT_SURFACE = 4,
    SHOT_STOPPED_INSIDE = 5,      // client trace: spent inside a thin object
    SHOT_EXIT_OF_SAVED_ENTRY = 6, // client trace: exit effect of the saved entry
    SHOT_FLEW_SEGMENT = 7,
    SHOT_FINISHED = 8,
};

constexpr uint8_t kShotPerturb = 0x1;  // ShotTrace flag: perturb the direction at the start

// One bullet, owned by the caller and advanced one segment per
// GunBase::ProcessShotResult.
struct ShotTrace {
    Vector3 m_Pos;
    Vector3 m_Dir;
    Vector3 m_Normal;
    float m_Damage = 0.0f;
    float m_Distance = 0.0f;  // travelled; a bullet spent in a surface keeps its depth there
    float m_Energy = 1.0f;
    float m_Spread = 0.0f;    // handed to ComputeShotDirection
    int32_t m_State = SHOT_NEW;
    uint8_t m_Flags = 0;
    ObjectHandle m_hObject = nullptr;
    PolyHandle m_hPoly = NO_POLY;  // entry surface polygon
    uint32_t m_SurfaceType = 0;     // entry surface type
};

// Action codes of PullTrigger.
enum GunTriggerCode : int32_t {
    GUN_FIRED = 0,
    GUN_DRY_FIRE = 1,
    GUN_INTERRUPT_RELOAD = 2,
    GUN_NOTHING = 3,
};

// Action codes of ToggleTacLas and ToggleLaserLight.
enum GunToggleCode : int32_t {
    GUN_TOGGLE_NOTHING = 0,
    GUN_LIGHT_ON = 1,
    GUN_LIGHT_OFF = 2,
    GUN_LASER_ON = 3,
    GUN_LASER_OFF = 4,
    GUN_ZOOM_IN = 5,
    GUN_ZOOM_OUT = 6,
};

enum GunFireMode : int32_t {
    GUN_MODE_SINGLE = 0,
    GUN_MODE_BURST = 1,
    GUN_MODE_AUTOMATIC = 2,
};

// The point multiplied by the matrix and divided by the resulting fourth
// component (left as it is when that component is 0).
Vector3 UTIL_ProjectPoint(const Matrix4& matrix, const Vector3& point);

class GunBase : public ItemBase {
public:
#if defined(KN_SERVER_BUILD)
    GunBase();
#else
    explicit GunBase(bool createModel = false);
#endif

    // ItemBase slots.
    // The owner's specialty decides how the gun handles: a gun set up before
    // it had this owner takes the owner's handling now.
    void SetOwner(CharacterBase* owner) override;
    void SetItemId(uint32_t id) override;
    void Update() override;
    void Reapply() override;
    void Hide() override { Clear(); }
    using ItemBase::Activate;
    float Deactivate() override;
    void StopUse() override;
    // A laser or light left on goes off through the gun's own toggle.
    void SwitchOffLaserLight();
    // Leaves the zoom through the zoom toggle's hook, as running does.
    void EndZoom();
    uint32_t GetTableFlags() const override;
    uint16_t GetPrice(uint32_t id) const override;

    // GunBase's own slots.
    virtual void EnableReload(bool enabled);
    virtual void EnableFireModeChange(bool enabled);
    virtual void EnableTrigger(bool enabled);
    virtual bool SetItemWithAmmo(uint32_t id, uint16_t word, int32_t magazine, int32_t spare);
    // False when the id has no gun row (the gun is then cleared) or the attachments fail.
    virtual bool SetItem(uint32_t id, uint16_t word);
    // A null `code` runs the same and only skips writing the code.
    virtual void PullTrigger(int32_t* code);
    // Rounds still to load; 0 ends the reload.
    virtual int32_t ReloadOneRound();
    // Laser and light hook; the client switches through ToggleLaserLight(int32_t*).
    virtual void ToggleLaserLight() {}
    // Both answer the previous trigger flag.
    virtual bool StartFiring();
    virtual bool StopFiring();

    virtual void Clear() { SetItem(ITEM_NOTHING, 0); }
    // `chambered` (may be null) gets 1 when this call chambered a round. Returns the deploy time.
    float Activate(uint8_t* chambered);
    bool MountAttachments();
    // `started` (may be null) gets 1 when a reload started.
    void Reload(uint8_t* started);
    // The row's signed mode value for the change, or -1.
    int32_t CycleFireMode();
    // One step of the fire-mode selector: the next mode, the value CycleFireMode
    // answers and whether the step costs the mode-change delay.
    struct FireModeChange {
        int32_t mode;
        int32_t value;
        bool delay;
    };
    static FireModeChange NextFireMode(int32_t fireModeSet, int32_t mode, bool pistol, int32_t modeValue);
    // The wait a selector step that costs the delay puts on the gun in this build.
    static float ModeChangeWait(const GunInfo& row);
    // Returns the new magnification.
    int32_t ToggleTacLas(int32_t* code);
    int32_t ToggleLaserLight(int32_t* code);
    bool IsVisionDeviceActive() const;
    void SetAmmo(int32_t magazine, int32_t spare);

    float GetSpread(float scale) const;
    void UpdateSpread();
    // False, and the direction untouched, when it is zero or not finite.
    bool ComputeShotDirection(Vector3* direction, float spread, bool useRowAccuracy, bool ownAccuracyOnly);
    void ProcessShotResult(ShotTrace* trace);
    void GetSurfaceFactor(ShotTrace* trace, float thickness, uint32_t entryType, uint32_t exitType);
    // Magazine B: 1 shows "clip2", 0 "clip1", -1 swaps by the state of "clip2".
    void ShowClipSockets(int32_t which);

    // The row of the gun; null while unset.
    const GunInfo* GetRow() const { return GunTable::Get(m_TableIndex); }
    // Rounds of one clip with the fitted magazine.
    int32_t GetClipSize() const;

    // Fields in their documented order.
    float m_Now = 0.0f;
    float m_ReadyTime = 0.0f;
    uint8_t m_Reloading = 0;
    uint8_t m_ReloadPhase = 0;  // magazine B: the next reload is the long one
    float m_ChamberedReloadTime = 0.0f;
    float m_EmptyReloadTime = 0.0f;  // also the time per shell of single-round loading
    uint8_t m_BurstStart = 0;
    uint8_t m_TriggerHeld = 0;
    uint8_t m_Chambered = 0;
    int32_t m_ZoomLevel1 = 0;
    int32_t m_ZoomLevel2 = 0;
    int32_t m_Zoom = 0;
    uint8_t m_LightOn = 0;
    int32_t m_FireMode = GUN_MODE_SINGLE;
    int32_t m_Magazine = 0;
    int32_t m_Spare = 0;
    float m_MaxRange = 0.0f;
    float m_MovementPenalty = 0.0f;
    float m_Stability = 0.0f;
    float m_Falloff = 0.0f;
    float m_Recovery = 1.0f;
    float m_RecoveryTime = 0.0f;
    float m_RecoveryRate = 0.0f;
    float m_Accuracy = 1.0f;
    float m_TurnPenalty = 0.0f;
    float m_MovementAccuracy = 0.0f;
    uint16_t m_AttachmentWord = 0;
    int32_t m_BurstCounter = 0;
    uint8_t m_InCallback = 0;
    uint8_t m_ReloadInterrupted = 0;
    Vector3 m_LastForward;

private:
    bool FiresFromMagazine() const;
    void ChamberRound();
    // Fires the chambered round: the next comes from the magazine.
    void TakeRound();
    float ReloadTime(float normalTime, float magazineBTime);
    float RecoilBase() const;
    // Jumping, or running with a movement key, on a machine gun or sniper rifle.
    bool IsUnsteadyHeavyGun() const;
    float DamageAt(float energy, float distance) const;
    // Calls a hook of the gun's own with in-callback set.
    template <class Fn>
    void CallHook(Fn hook);
    bool ToggleLaserOrLight(int32_t* code);
    void RunTurnPenalty(float frameTime, bool crouched);
    // Movement penalty, reload times and recovery rate by the owner's proficiency.
    void ApplyHandling(const GunInfo& row);

    int32_t m_FittedCount = 0;  // attachments counted by the last mounting
};
