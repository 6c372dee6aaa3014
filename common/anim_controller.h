// Drives one character model from the character's command flags: the model's
// main tracker plays base movement and whole-body poses, an upper tracker that
// the controller adds plays weapon and equipment actions. Every choice comes
// from the module's AnimationData.
#pragma once

#include <cstdint>

#include "common/animation_data.h"
#include "platform/engine/engine_types.h"

class CharacterBase;
class PlayerMovement;

// Command flags the controller reads.
constexpr uint32_t kAnimFlagForward = 0x1;
constexpr uint32_t kAnimFlagBack = 0x2;
constexpr uint32_t kAnimFlagJump = 0x10;
constexpr uint32_t kAnimFlagStrafeLeft = 0x20;
constexpr uint32_t kAnimFlagStrafeRight = 0x40;
constexpr uint32_t kAnimFlagCrouch = 0x80;
constexpr uint32_t kAnimFlagRun = 0x200;
constexpr uint32_t kAnimFlagMoving = 0x800;
constexpr uint32_t kAnimFlagLeanLeft = 0x1000;
constexpr uint32_t kAnimFlagLeanRight = 0x2000;
constexpr uint32_t kAnimFlagReload = 0x4000;
constexpr uint32_t kAnimFlagPrimary = 0x8000;
constexpr uint32_t kAnimFlagSecondary = 0x10000;
constexpr uint32_t kAnimFlagDrop = 0x400000;
constexpr uint32_t kAnimFlagPrimaryRelease = 0x4000000;

// The base (or hostage) entries copied for one controller.
struct AnimIndexCache {
    struct Entry {
        int32_t m_AnimIndex = -1;
        int32_t m_Priority = AP_NONE;
        int32_t m_Loop = 0;
        int32_t m_WeightSet = -1;
    };

    // Class value 1 takes the hostage entries, any other the base entries.
    void Bind(ObjectHandle model, int32_t classValue);

    ObjectHandle m_hModel = nullptr;
    Entry m_Entries[kBaseMovementCount];
};

class AnimController {
public:
    static constexpr int32_t kHostageClass = 1;
    enum Stance : int32_t { STANCE_STANDING = 0, STANCE_CROUCHED = 1, STANCE_DEAD = 2 };
    enum Motion : int32_t { MOTION_STATIONARY = 0, MOTION_WALK = 1, MOTION_RUN = 2 };
    static constexpr int32_t kNoSlot = 255;
    static constexpr float kReadyToCarrySeconds = 2.0f;
    static constexpr int32_t kSittingVariantCount = 5;

    AnimController() = default;
    ~AnimController();
    AnimController(const AnimController&) = delete;
    AnimController& operator=(const AnimController&) = delete;

    void Term();
    void Init(ObjectHandle model, PlayerMovement* movement, CharacterBase* character, int32_t classValue);
    void Update(ObjectHandle model, uint32_t flags, float pitch, float yaw, float frameTime);
    void SetItemAnims(int32_t deploySlot, int32_t stowSlot);
    // Zone -1 plays "st_death_chest_3" as zone 1, and so does a zone with no death
    // animation; a zone outside -1..21 plays nothing. With nothing to play the
    // pose in progress stops looping, so the death still comes to an end.
    void PlayDeathAnim(int32_t zone);
    // A character revived without a new spawn: the controller drives the body
    // again (a dead one ignores updates). The server's ConsumeAnimDone does it
    // when the get-up has played.
    void EndDeath();

    void PickMoveAnim();
    int32_t PickCrouchMoveAnim();
    int32_t PickStandingMoveAnim();
    void PlayAnim(AnimTracker* tracker, int32_t anim, bool loop);

#if defined(KN_SERVER_BUILD)
    void SetIdleAnim(int32_t kind);
    void SetItem(int32_t itemId, int32_t itemKind);
    void UpdateBaseAnim();
    void PlayIncapAnim();
    void PlayStandAnim();
    bool PlayNamedAnim(StringHandle name);  // false when the model has neither it nor "death1"
    void StopTracks();
    bool IsAnimDone();
    bool ConsumeAnimDone();
#endif

    bool IsBound() const { return m_Bound != 0; }
    AnimTracker* GetMainTracker() const { return m_pMainTracker; }
    AnimTracker* GetUpperTracker() const { return m_pUpperTracker; }

    int32_t m_Bound = 0;
    ObjectHandle m_hModel = nullptr;
    CharacterBase* m_pCharacter = nullptr;
    PlayerMovement* m_pMovement = nullptr;
    int32_t m_ClassValue = 0;
    int32_t m_Stance = STANCE_STANDING;
    AnimTracker* m_pMainTracker = nullptr;
    AnimTracker* m_pUpperTracker = nullptr;  // allocated here, added to the model
    AnimIndexCache m_Cache;
    int32_t m_BaseMovement = BM_IDLE;
    int32_t m_Motion = MOTION_STATIONARY;
    int32_t m_PrevMotion = MOTION_STATIONARY;
    uint32_t m_Flags = 0;
    float m_FrameTime = 0.0f;

    int32_t m_WeaponKind = GA_READY;
    int32_t m_WeaponPriority = AP_VERYLOW;
    float m_ReadyTimer = 0.0f;
    int32_t m_LastKind = GA_READY;
    int32_t m_LastAnim = -1;

    // The current item, set by the character.
    int32_t m_ItemSet = 1;  // the ItemId, which is also the gun animation set
    int32_t m_ItemKind = 0;
    int32_t m_FireMode = 0;  // 0 single shot, 1 and 2 repeating

    int32_t m_DeploySlot = kNoSlot;
    int32_t m_StowSlot = kNoSlot;
    int32_t m_DeployAnim = -1;
    int32_t m_StowAnim = -1;
    int32_t m_DeployRestart = 0;
    int32_t m_StowRestart = 0;

    int32_t m_DeathZone = -1;
    int32_t m_DeathCrouched = 0;  // the stance the death was played in

    int32_t m_IdleKind = -1;
    int32_t m_IdleAnim = -1;
    float m_IdleStart = 0.0f;
    float m_IdleInterval = 0.0f;

    WeightSet m_MoveLookSet = NO_WEIGHT_SET;
    WeightSet m_StowSet = NO_WEIGHT_SET;
    int32_t m_SittingVariants[kSittingVariantCount] = {-1, -1, -1, -1, -1};
    int32_t m_ModelSetUp = 0;
#if defined(KN_SERVER_BUILD)
    int32_t m_StandUpPlaying = 0;
#endif

private:
    void SetUpModel();
    void UpdateIdlePose();
    // Starts a pending stow or deploy; true while it holds the upper body this frame.
    bool UpdatePendingAnim(int32_t* anim, int32_t* slot, int32_t* restart, bool changed, bool stow);
    void UpdateWeaponAnim();
    void BackToReady();
    // The base entry of a movement as the character's table gives it.
    AnimIndexCache::Entry BaseEntry(int32_t movement) const;
    // The landing test of the client pick and the shared priority test.
    void PlayBaseMovement(int32_t movement);
    void SetUpperWeightSet(WeightSet set);
    void StartAnim(AnimTracker* tracker, int32_t anim, bool loop);
    // Sets the animation from its start and fits the object to the main pose.
    void SetAnimAndDims(AnimTracker* tracker, int32_t anim, bool loop);
#if defined(KN_SERVER_BUILD)
    // The server's check of the item in hand when the weapon returns to Ready.
    void CheckCurrentItem();
#endif
};
