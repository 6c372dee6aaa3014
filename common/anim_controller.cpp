/*
 * Turns command flags and character state into animations on two trackers of one model: the main
 * tracker takes base movement and whole-body poses, the upper one weapon, stow and deploy actions.
 * Init binds the controller and must come first, since Update does nothing while it is unbound or
 * dead. Update then settles stance, an idle pose if one is set, base movement, weapon kind,
 * pending stow or deploy, and last the weapon animation. Movement and weapon choices compete by
 * priority against m_BaseMovement and m_WeaponPriority, so code that wants a new choice accepted
 * resets those first. Term undoes the binding and frees the upper tracker.
 */
#include "common/anim_controller.h"

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/player_movement.h"
#include "common/util.h"

#if defined(KN_SERVER_BUILD)
#include "common/gun_base.h"
#include "common/item_base.h"
#include "common/server_services.h"
#endif

namespace {

#if defined(KN_SERVER_BUILD)
// Values of the character's jump state as UpdateBaseAnim reads them. It writes back only
// kJumpStateNone, when a landing is over.
constexpr int32_t kJumpStateNone = 0;
constexpr int32_t kJumpStateLanding = 2;
constexpr int32_t kJumpStateAirborne = 3;
constexpr int32_t kSpecialtyIntelOfficer = 7;
#endif
constexpr int32_t kItemKnife = 75;
// Must match the position of "onWeapon_sitting_idle" in SetIdleAnim's name list: kind 2 reads
// element 1.
constexpr int32_t kSittingIdleKind = 2;

// Play lengths of the base movements whose animations the controller times.
struct PlayLength {
    int32_t movement;
    uint32_t milliseconds;
};
// The movement indexes the cache directly in SetUpModel, so it must stay below kBaseMovementCount.
// Movements not listed get no length set here.
constexpr PlayLength kPlayLengths[] = {
    {BM_WALK, 846}, {BM_WALK_STRAFE_L, 846}, {BM_WALK_STRAFE_R, 846}, {BM_WALK_B, 846},
    {BM_RUN, 709}, {BM_RUN_STRAFE_L, 709}, {BM_RUN_STRAFE_R, 709}, {BM_STRAFE_L_RUN, 709},
    {BM_STRAFE_R_RUN, 709}, {BM_CROUCH_RUN, 709},
    {BM_WALK_B_STRAFE_L, 816}, {BM_WALK_B_STRAFE_R, 816}, {BM_STRAFE_L, 816}, {BM_STRAFE_R, 816},
    {BM_RUN_B, 750}, {BM_RUN_B_STRAFE_L, 750}, {BM_RUN_B_STRAFE_R, 750}, {BM_CROUCH_RUN_B, 750},
    {BM_CROUCH_RUN_B_STRAFE_L, 750}, {BM_CROUCH_RUN_B_STRAFE_R, 750},
    {BM_CROUCH_WALK, 1108}, {BM_CROUCH_WALK_STRAFE_L, 1108}, {BM_CROUCH_WALK_STRAFE_R, 1108},
    {BM_CROUCH_WALK_B, 1108}, {BM_CROUCH_WALK_B_STRAFE_L, 1108}, {BM_CROUCH_WALK_B_STRAFE_R, 1108},
    {BM_CROUCH_RUN_STRAFE_L, 667}, {BM_CROUCH_RUN_STRAFE_R, 667}, {BM_CROUCH_STRAFE_L_RUN, 667},
    {BM_CROUCH_STRAFE_R_RUN, 667},
    {BM_CROUCH_STRAFE_L, 1137}, {BM_CROUCH_STRAFE_R, 1137}};

// Gun rows whose reload animation is timed to the row's reload.
constexpr int32_t kTimedReloadRows[] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 13, 14, 15, 16, 18, 19,
                                        20, 21, 22, 24, 25, 26, 28, 29, 30};

// UpdateIdlePose picks from these by position, and the array size comes from the header, so a new
// name needs kSittingVariantCount and the m_SittingVariants initialiser changed too.
constexpr const char* kSittingVariantNames[AnimController::kSittingVariantCount] = {
    "1_noWeapon_sitting_animation", "2_noWeapon_sitting_animation", "3_noWeapon_sitting_animation",
    "4_noWeapon_sitting_animation", "5_onWeapon_sitting_animation"};
constexpr const char* kSittingIdleName = "onWeapon_sitting_idle";

AnimationData* Data() { return AnimationData::Instance(); }

int32_t FindAnim(ObjectHandle model, const char* name) { return g_pEngine->GetAnimIndex(model, name); }

// A failed lookup gives NO_WEIGHT_SET, which SetUpperWeightSet ignores, so a model without the set
// keeps the one already in use.
WeightSet FindWeightSet(ObjectHandle model, const char* name) {
    WeightSet set = NO_WEIGHT_SET;
    if (g_pEngineModel->FindWeightSet(model, name, &set) != RESULT_OK) return NO_WEIGHT_SET;
    return set;
}

int32_t CurrentAnim(AnimTracker* tracker) {
    ModelAnim anim = NO_MODEL_ANIM;
    if (!tracker || g_pEngineModel->GetCurAnim(tracker, &anim) != RESULT_OK) return NO_MODEL_ANIM;
    return anim;
}

// A null tracker counts as not done, so code waiting for an end keeps waiting when there is no
// tracker.
bool AnimDone(AnimTracker* tracker) { return tracker && g_pEngineModel->GetAnimDone(tracker); }

// 3 to 6 seconds.
float DrawIdleInterval() { return static_cast<float>(((UTIL_Random() % 100 + 1) & 3) + 3); }

bool IsJumping(int32_t movement) { return movement == BM_JUMP || movement == BM_JUMP_IN_AIR; }
bool IsLanding(int32_t movement) { return movement == BM_LAND || movement == BM_LAND_MOVE; }

}  // namespace

// Clears the entries first, so a rebind or missing animation data leaves -1 indexes and not those
// of an earlier model. The values are copies: later changes to the module's table do not reach
// this cache. m_WeightSet is not filled and stays -1.
void AnimIndexCache::Bind(ObjectHandle model, int32_t classValue) {
    m_hModel = model;
    for (Entry& entry : m_Entries) entry = Entry();
    AnimationData* data = Data();
    if (!data) return;
    const AnimEntry* source = data->m_BaseAnims;
    int32_t count = data->m_BaseAnimCount;
    if (classValue == AnimController::kHostageClass) {
        data->ResolveHostageAnimIndexes(model);
        source = data->m_HostageAnims;
        count = kBaseMovementCount;
    } else {
        data->ResolveAnimIndexes(model);
    }
    // Both limits matter: a shorter table leaves the remaining entries at -1, and a longer one
    // must not write past m_Entries.
    for (int32_t i = 0; i < count && i < kBaseMovementCount; ++i) {
        m_Entries[i].m_AnimIndex = source[i].m_AnimIndex;
        m_Entries[i].m_Priority = source[i].m_Priority;
        m_Entries[i].m_Loop = source[i].m_Loop;
    }
}

AnimController::~AnimController() { Term(); }

// The upper tracker leaves the model before its record is freed.
void AnimController::Term() {
    if (m_pUpperTracker) {
        if (g_pEngineModel && m_hModel) g_pEngineModel->RemoveTracker(m_hModel, m_pUpperTracker);
        delete m_pUpperTracker;
        m_pUpperTracker = nullptr;
    }
    // The main tracker was obtained from the model, not allocated here, so it is forgotten and not
    // deleted.
    m_pMainTracker = nullptr;
    // With this cleared, the next Init that has a model runs SetUpModel again.
    m_ModelSetUp = 0;
    m_Bound = 0;
    m_MoveLookSet = NO_WEIGHT_SET;
    m_StowSet = NO_WEIGHT_SET;
}

// May be called again on a controller in use: movement, weapon and pending slots start over, while
// the trackers and the cache from the first set-up are kept. The current item and the idle kind
// are left as they were.
void AnimController::Init(ObjectHandle model, PlayerMovement* movement, CharacterBase* character, int32_t classValue) {
    m_hModel = model;
    m_ClassValue = classValue;
    m_pMovement = movement;
    m_pCharacter = character;
    m_BaseMovement = BM_IDLE;
    m_Motion = MOTION_STATIONARY;
    m_PrevMotion = MOTION_STATIONARY;
    m_WeaponKind = GA_READY;
    m_DeploySlot = kNoSlot;
    m_StowSlot = kNoSlot;
    m_DeployAnim = -1;
    m_StowAnim = -1;
#if defined(KN_SERVER_BUILD)
    m_StandUpPlaying = 0;
#endif
    m_Bound = 1;
    // Without a model object there is nothing to set up yet: the next bind does it.
    if (!m_ModelSetUp && model) SetUpModel();
    // Read before the stance is overwritten. The stance must leave STANCE_DEAD before the Update
    // below, which would otherwise return at once; with no flags and zero frame time that call
    // puts the model in its resting pose.
    const bool wasDead = m_Stance == STANCE_DEAD;
    m_Stance = STANCE_STANDING;
    Update(model, 0, 0.0f, 0.0f, 0.0f);
    // A death with no animation of its own left the pose it cut short without
    // looping; that pose may be the one picked again now.
    if (wasDead && m_IdleKind == -1) {
        // PlayAnim skips a tracker that already holds the animation, so it would not restore the
        // loop setting that PlayDeathAnim switched off.
        const AnimIndexCache::Entry entry = BaseEntry(m_BaseMovement);
        if (entry.m_AnimIndex != -1 && CurrentAnim(m_pMainTracker) == entry.m_AnimIndex) {
            g_pEngineModel->SetLooping(m_pMainTracker, entry.m_Loop != 0);
        }
    }
}

// Runs at the first binding of a controller only.
void AnimController::SetUpModel() {
    m_ModelSetUp = 1;
    g_pEngineModel->GetMainTracker(m_hModel, &m_pMainTracker);
    m_pUpperTracker = new AnimTracker();
    m_pUpperTracker->m_Rate = 1.0f;
    m_pUpperTracker->m_Anim = NO_MODEL_ANIM;
    g_pEngineModel->AddTracker(m_hModel, m_pUpperTracker);
    // Has to precede the play lengths, which are set by the animation indexes found in the cache.
    m_Cache.Bind(m_hModel, m_ClassValue);

    if (m_pMainTracker) {
        for (const PlayLength& length : kPlayLengths) {
            const int32_t anim = m_Cache.m_Entries[length.movement].m_AnimIndex;
            if (anim != -1) g_pEngineModel->SetAnimLength(m_pMainTracker, length.milliseconds, anim);
        }
    }
    if (const AnimationData* data = Data()) {
        for (int32_t row : kTimedReloadRows) {
            const GunInfo* gun = GunTable::Get(static_cast<uint32_t>(row));
            if (!gun) continue;
            // Seconds to whole milliseconds: a reload of 2.5 becomes 2500. The inner loop's 0 and
            // 1 are the standing and crouched stances.
            const uint32_t ms = static_cast<uint32_t>(gun->m_ReloadChambered * 1000.0f);
            for (int32_t crouched = 0; crouched < 2; ++crouched) {
                const int32_t anim = data->GetGunAnimIndex(row, GA_RELOAD, crouched, MOTION_STATIONARY);
                if (anim != -1) g_pEngineModel->SetAnimLength(m_pUpperTracker, ms, anim);
            }
        }
    }
    for (int32_t i = 0; i < kSittingVariantCount; ++i) {
        m_SittingVariants[i] = FindAnim(m_hModel, kSittingVariantNames[i]);
    }
    m_MoveLookSet = FindWeightSet(m_hModel, "movelook");
    SetUpperWeightSet(m_MoveLookSet);
    // Models without a "stow" set play stows and deploys with the "movelook" weights.
    m_StowSet = FindWeightSet(m_hModel, "stow");
    if (m_StowSet == NO_WEIGHT_SET) m_StowSet = m_MoveLookSet;
}

void AnimController::SetUpperWeightSet(WeightSet set) {
    if (m_pUpperTracker && set != NO_WEIGHT_SET) g_pEngineModel->SetWeightSet(m_pUpperTracker, set);
}

// Starts the animation from its beginning even when the tracker holds it already.
void AnimController::StartAnim(AnimTracker* tracker, int32_t anim, bool loop) {
    if (!tracker || anim == -1) return;
    g_pEngineModel->SetCurAnim(tracker, anim);
    g_pEngineModel->SetLooping(tracker, loop);
}

// Safe to call every frame with the same animation: it does not restart it. The loop argument is
// then ignored as well, so a caller that must change looping or play from the start needs
// SetLooping or StartAnim.
void AnimController::PlayAnim(AnimTracker* tracker, int32_t anim, bool loop) {
    if (!tracker || anim == -1 || CurrentAnim(tracker) == anim) return;
    SetAnimAndDims(tracker, anim, loop);
}

// The collision box follows the pose that the main tracker plays.
void AnimController::SetAnimAndDims(AnimTracker* tracker, int32_t anim, bool loop) {
    if (!tracker || anim == -1) return;
    g_pEngineModel->SetCurAnim(tracker, anim);
    g_pEngineModel->SetLooping(tracker, loop);

    Vector3 dims;
    // Asked after SetCurAnim, so when the main tracker is the one being changed the box is that of
    // the new pose. For the upper tracker the box still comes from the main tracker's animation.
    if (!m_pMainTracker ||
        g_pEngineCommon->GetModelAnimUserDims(m_hModel, &dims, CurrentAnim(m_pMainTracker)) != RESULT_OK) {
        return;
    }
    Vector3 current;
    if (g_pEnginePhysics->GetObjectDims(m_hModel, &current) != RESULT_OK) return;
    // The physics object is resized only when the box differs on some axis, not at every animation
    // change.
    if (dims.x != current.x || dims.y != current.y || dims.z != current.z) {
        g_pEnginePhysics->SetObjectDims(m_hModel, dims);
    }
}

// Besides returning the pick it sets m_Motion, which selects the weapon animation later in Update.
// Forward wins over back, and either wins over a pure strafe.
int32_t AnimController::PickStandingMoveAnim() {
    const uint32_t f = m_Flags;
    const bool left = (f & kAnimFlagStrafeLeft) != 0;
    const bool right = (f & kAnimFlagStrafeRight) != 0;
    const bool forward = (f & kAnimFlagForward) != 0;
    const bool back = (f & kAnimFlagBack) != 0;
    int32_t pick = BM_IDLE;
    m_Motion = MOTION_STATIONARY;
    // Direction flags count only together with the moving flag. Leaning is possible only at rest,
    // and right wins when both leans are set.
    if (!(f & kAnimFlagMoving)) {
        if (f & kAnimFlagLeanLeft) pick = BM_LEAN_L;
        if (f & kAnimFlagLeanRight) pick = BM_LEAN_R;
    } else {
        const bool running = (f & kAnimFlagRun) != 0;
        // Strafe right wins over strafe left.
        if (forward) {
            pick = running ? (right ? BM_RUN_STRAFE_R : left ? BM_RUN_STRAFE_L : BM_RUN)
                           : (right ? BM_WALK_STRAFE_R : left ? BM_WALK_STRAFE_L : BM_WALK);
        } else if (back) {
            pick = running ? (right ? BM_RUN_B_STRAFE_R : left ? BM_RUN_B_STRAFE_L : BM_RUN_B)
                           : (right ? BM_WALK_B_STRAFE_R : left ? BM_WALK_B_STRAFE_L : BM_WALK_B);
        } else if (right) {
            pick = running ? BM_STRAFE_R_RUN : BM_STRAFE_R;
        } else if (left) {
            pick = running ? BM_STRAFE_L_RUN : BM_STRAFE_L;
        }
        // Moving with no direction stays stationary here, whereas PickCrouchMoveAnim sets walk or
        // run from the moving flag alone.
        if (forward || back || left || right) m_Motion = running ? MOTION_RUN : MOTION_WALK;
    }
    // Jump replaces the pick but not the motion: forward, run, moving and jump together (0xA11)
    // give BM_JUMP with MOTION_RUN.
    if (f & kAnimFlagJump) pick = BM_JUMP;
    return pick;
}

// The crouched counterpart of PickStandingMoveAnim, also setting m_Motion. It does not test the
// jump flag, so a jump command while crouched gives a crouch movement.
int32_t AnimController::PickCrouchMoveAnim() {
    const uint32_t f = m_Flags;
    const bool left = (f & kAnimFlagStrafeLeft) != 0;
    const bool right = (f & kAnimFlagStrafeRight) != 0;
    int32_t pick = BM_CROUCH;
    m_Motion = MOTION_STATIONARY;
    if (!(f & kAnimFlagMoving)) {
        if (f & kAnimFlagLeanLeft) pick = BM_CROUCH_LEAN_L;
        if (f & kAnimFlagLeanRight) pick = BM_CROUCH_LEAN_R;
        return pick;
    }
    const bool running = (f & kAnimFlagRun) != 0;
    m_Motion = running ? MOTION_RUN : MOTION_WALK;
    if (f & kAnimFlagForward) {
        pick = running ? (right ? BM_CROUCH_RUN_STRAFE_R : left ? BM_CROUCH_RUN_STRAFE_L : BM_CROUCH_RUN)
                       : (right ? BM_CROUCH_WALK_STRAFE_R : left ? BM_CROUCH_WALK_STRAFE_L : BM_CROUCH_WALK);
    } else if (f & kAnimFlagBack) {
        pick = running ? (right ? BM_CROUCH_RUN_B_STRAFE_R : left ? BM_CROUCH_RUN_B_STRAFE_L : BM_CROUCH_RUN_B)
                       : (right ? BM_CROUCH_WALK_B_STRAFE_R : left ? BM_CROUCH_WALK_B_STRAFE_L : BM_CROUCH_WALK_B);
    } else if (right) {
        pick = running ? BM_CROUCH_STRAFE_R_RUN : BM_CROUCH_STRAFE_R;
    } else if (left) {
        pick = running ? BM_CROUCH_STRAFE_L_RUN : BM_CROUCH_STRAFE_L;
    }
    return pick;
}

AnimIndexCache::Entry AnimController::BaseEntry(int32_t movement) const {
#if defined(KN_SERVER_BUILD)
    // Specialties 0-6 have their own table; the intelligence officer takes the
    // generic one and only "no specialty" the copy in the cache.
    const AnimationData* data = Data();
    // With no character, 8 is looked up; a null table falls through to the cached entry.
    const int32_t specialty = m_pCharacter ? m_pCharacter->GetSpecialty() : 8;
    const AnimEntry* table = nullptr;
    if (data) {
        table = specialty == kSpecialtyIntelOfficer ? data->m_BaseAnims : data->GetSpecialtyBaseAnims(specialty);
    }
    if (table) {
        AnimIndexCache::Entry entry;
        entry.m_AnimIndex = table[movement].m_AnimIndex;
        entry.m_Priority = table[movement].m_Priority;
        entry.m_Loop = table[movement].m_Loop;
        return entry;
    }
#endif
    return m_Cache.m_Entries[movement];
}

// A tie replaces the playing base animation.
void AnimController::PlayBaseMovement(int32_t movement) {
    // A pick of lower priority is refused and m_BaseMovement stays as it was. That is why callers
    // set it to BM_IDLE when a jump or landing is over: the new pick is then weighed against idle
    // and not against the finished movement.
    const AnimIndexCache::Entry next = BaseEntry(movement);
    if (next.m_Priority < BaseEntry(m_BaseMovement).m_Priority) return;
    PlayAnim(m_pMainTracker, next.m_AnimIndex, next.m_Loop != 0);
    // Recorded even if the entry has no animation and PlayAnim did nothing, so m_BaseMovement can
    // name a movement that the tracker is not showing.
    m_BaseMovement = movement;
#if defined(KN_SERVER_BUILD)
    // Update returns for hostages before any weapon animation, so the upper body has to follow the
    // base movement here.
    if (m_ClassValue == kHostageClass) {
        SetUpperWeightSet(m_MoveLookSet);
        PlayAnim(m_pUpperTracker, next.m_AnimIndex, next.m_Loop != 0);
    }
#endif
}

void AnimController::PickMoveAnim() {
    int32_t pick = (m_Flags & kAnimFlagCrouch) ? PickCrouchMoveAnim() : PickStandingMoveAnim();
    // Compares the raw pick, before a landing can replace it. A change of movement drops the
    // weapon back to Ready so that its animation is chosen afresh.
    if (pick != m_BaseMovement) {
        m_WeaponPriority = AP_NONE;
        m_WeaponKind = GA_READY;
        m_ReadyTimer = m_FrameTime;
    }
    // A jump ends on the ground or on a ladder. The landing is chosen while m_BaseMovement is
    // still the jump, so the jump's own finished animation is not taken for the end of the landing
    // by the test further down.
    if (IsJumping(m_BaseMovement) && m_pMovement &&
        (m_pMovement->GetGroundState() || m_pMovement->IsOnLadder())) {
        const int32_t landing = pick != BM_IDLE ? BM_LAND_MOVE : BM_LAND;
        // A landing the model has no animation for is over as the jump comes
        // down: one never played (or never ending) would hold the jump for good.
        if (BaseEntry(landing).m_AnimIndex != -1) {
            pick = landing;
        } else {
            m_BaseMovement = BM_IDLE;
        }
    }
    if (IsLanding(m_BaseMovement) && AnimDone(m_pMainTracker)) m_BaseMovement = BM_IDLE;
    PlayBaseMovement(pick);
}

#if defined(KN_SERVER_BUILD)
// The character's jump state decides jumps and landings here.
void AnimController::UpdateBaseAnim() {
    int32_t pick = (m_Flags & kAnimFlagCrouch) ? PickCrouchMoveAnim() : PickStandingMoveAnim();
    if (pick != m_BaseMovement) {
        m_WeaponPriority = AP_NONE;
        m_WeaponKind = GA_READY;
        m_ReadyTimer = m_FrameTime;
    }
    // A finished landing is closed before the jump state is read, so that this same update can
    // already pick normal movement.
    if (IsLanding(m_BaseMovement) &&
        (AnimDone(m_pMainTracker) || BaseEntry(m_BaseMovement).m_AnimIndex == -1)) {
        if (m_pCharacter) m_pCharacter->SetJumpState(kJumpStateNone);
        m_BaseMovement = BM_IDLE;
    }
    const int32_t jumpState = m_pCharacter ? m_pCharacter->GetJumpState() : kJumpStateNone;
    if (jumpState == kJumpStateAirborne) {
        pick = BM_JUMP;
    } else if (jumpState == kJumpStateLanding) {
        pick = BM_LAND;
        // A landing the model has no animation for takes this one update (the
        // movement sees the landing state once) and is over at the next:
        // waiting for it to play would keep the jump state and the pose for good.
        if (BaseEntry(BM_LAND).m_AnimIndex == -1) m_BaseMovement = BM_LAND;
    } else if (jumpState == kJumpStateNone && IsJumping(m_BaseMovement)) {
        // The character is no longer in a jump though the base movement still is one; without this
        // the jump's priority could hold back the pick.
        m_BaseMovement = BM_IDLE;
    }
    PlayBaseMovement(pick);
}
#endif

// AP_NONE lets the next weapon animation start, as UpdateWeaponAnim wants a strictly higher
// priority. The timer starts at the current frame's length, not at zero.
void AnimController::BackToReady() {
    m_WeaponPriority = AP_NONE;
    m_WeaponKind = GA_READY;
    m_ReadyTimer = m_FrameTime;
}

void AnimController::Update(ObjectHandle model, uint32_t flags, float /*pitch*/, float /*yaw*/, float frameTime) {
    if (!m_Bound || m_Stance == STANCE_DEAD) return;
    m_hModel = model;
    m_Flags = flags;
    m_FrameTime = frameTime;
    bool changed = false;
    const int32_t stance = (flags & kAnimFlagCrouch) ? STANCE_CROUCHED : STANCE_STANDING;
    // A stance change also cancels a pending stow or deploy through `changed`, because
    // SetItemAnims looked up their animations for the old stance.
    if (stance != m_Stance) {
        m_Stance = stance;
        BackToReady();
        changed = true;
    }

    // A set idle kind takes over the whole body: movement, weapon, stow and deploy are not
    // processed until the kind is -1 again.
    if (m_IdleKind != -1) {
        UpdateIdlePose();
        return;
    }

    m_PrevMotion = m_Motion;
#if defined(KN_SERVER_BUILD)
    UpdateBaseAnim();
#else
    PickMoveAnim();
#endif
    // Weapon animations are looked up by motion, so walking, running and standing still need a new
    // choice. Dropping the priority allows it.
    if (m_Motion != m_PrevMotion) {
        changed = true;
        m_WeaponPriority = AP_NONE;
    }

    // The first matching flag wins, so a release is seen even if the primary flag is still set,
    // and firing wins over reloading.
    if (flags & kAnimFlagPrimaryRelease) {
        m_WeaponKind = GA_PRIMARY_RELEASE;
    } else if (flags & kAnimFlagPrimary) {
        m_WeaponKind = GA_PRIMARY;
    } else if (flags & kAnimFlagSecondary) {
        m_WeaponKind = GA_SECONDARY;
    } else if (flags & kAnimFlagDrop) {
        m_WeaponKind = GA_DROP;
    } else if (flags & kAnimFlagReload) {
        m_WeaponKind = GA_RELOAD;
    } else if (m_WeaponKind == GA_PRIMARY || (m_WeaponKind == GA_SECONDARY && m_ItemSet == kItemKnife)) {
        // Primary, and secondary with the knife, last only as long as their flag. Other actions
        // such as a reload go on until UpdateWeaponAnim finds the animation done.
        BackToReady();
#if defined(KN_SERVER_BUILD)
        CheckCurrentItem();
#endif
    } else if (m_WeaponKind == GA_READY) {
        m_ReadyTimer += frameTime;
        // Ready turns into Carry after two seconds without a reset. With 0.5 second frames, a
        // released trigger starts the timer at 0.5 and the third Ready update after it reaches
        // 2.0.
        if (m_ReadyTimer >= kReadyToCarrySeconds) {
            m_WeaponKind = GA_CARRY;
            m_WeaponPriority = AP_NONE;
            m_ReadyTimer = 0.0f;
#if defined(KN_SERVER_BUILD)
            // May turn the Carry just chosen back into Ready if the gun in hand is still busy.
            CheckCurrentItem();
#endif
        }
    }

    if (m_ClassValue == kHostageClass) return;

    // A stow that ends or is cut short this frame hands over to the deploy at once.
    if (m_WeaponKind != GA_DROP) {
        // True means the stow holds the upper body, so neither the deploy nor a weapon animation
        // may touch it this frame. On a stance or motion change both calls return false: the stow
        // is cancelled, then the deploy, and the weapon animation follows in the same update.
        if (m_StowAnim != -1 && UpdatePendingAnim(&m_StowAnim, &m_StowSlot, &m_StowRestart, changed, true)) return;
        if (m_StowAnim == -1 && m_DeployAnim != -1 &&
            UpdatePendingAnim(&m_DeployAnim, &m_DeploySlot, &m_DeployRestart, changed, false)) {
            return;
        }
    }
    UpdateWeaponAnim();
}

bool AnimController::UpdatePendingAnim(int32_t* anim, int32_t* slot, int32_t* restart, bool changed, bool stow) {
    if (changed) {
        *anim = -1;
        *slot = kNoSlot;
        BackToReady();
        // The animation was cut short, so the character is told directly to stow or deploy. An
        // animation that plays to its end makes no such call here.
        if (m_pCharacter) {
            if (stow) {
                m_pCharacter->StowWeapon();
            } else {
                m_pCharacter->DeployWeapon();
            }
        }
        return false;
    }
    if (m_WeaponPriority > AP_VERYHIGH) return true;
    // The restart flag covers a tracker still holding this same animation from an earlier switch:
    // without it the old, finished playback would count as the end of the new one. Returning here
    // leaves the done test to a later update.
    if (CurrentAnim(m_pUpperTracker) != *anim || *restart) {
        *restart = 0;
        SetUpperWeightSet(m_StowSet);
        StartAnim(m_pUpperTracker, *anim, false);
        return true;
    }
    if (AnimDone(m_pUpperTracker)) {
        *anim = -1;
        *slot = kNoSlot;
        BackToReady();
        return false;
    }
    return true;
}

void AnimController::UpdateWeaponAnim() {
    const AnimationData* data = Data();
    if (!data) return;
    // Only 0 or 1 can arrive here, as Update returns early for a dead character.
    const int32_t crouched = m_Stance;
    const int32_t priority = data->GetGunAnimPriority(m_ItemSet, m_WeaponKind, crouched, m_Motion);
    // Strictly higher, so the running animation, whose own priority is stored, is not chosen again
    // each frame; the other branch then watches for its end.
    if (priority > m_WeaponPriority) {
        m_WeaponPriority = priority;
        const int32_t anim = data->GetGunAnimIndex(m_ItemSet, m_WeaponKind, crouched, m_Motion);
        bool loop = data->GetGunAnimLoop(m_ItemSet, m_WeaponKind, crouched, m_Motion) != 0;
        // For item kind 0 the fire mode overrides the table: mode 0 plays the shot once, modes 1
        // and 2 loop while firing.
        if (m_ItemKind == 0 && m_WeaponKind == GA_PRIMARY) loop = m_FireMode != 0;
        m_LastKind = m_WeaponKind;
        m_LastAnim = anim;
        SetUpperWeightSet(m_MoveLookSet);
        PlayAnim(m_pUpperTracker, anim, loop);
    } else if (AnimDone(m_pUpperTracker)) {
        m_WeaponPriority = AP_VERYLOW;
        m_WeaponKind = GA_READY;
        m_ReadyTimer = m_FrameTime;
#if defined(KN_SERVER_BUILD)
        CheckCurrentItem();
#endif
    }
}

void AnimController::UpdateIdlePose() {
    if (m_IdleKind == kSittingIdleKind) {
        const float now = g_pEngine->GetTime();
        const int32_t sittingIdle = FindAnim(m_hModel, kSittingIdleName);
        if (now - m_IdleStart < m_IdleInterval) {
            if (AnimDone(m_pMainTracker)) {
                m_IdleAnim = sittingIdle;
                StartAnim(m_pMainTracker, m_IdleAnim, false);
            }
        } else {
            // A variant still playing is left to finish, but a new interval is drawn either way,
            // so the next chance comes 3 to 6 seconds later.
            if (AnimDone(m_pMainTracker) || CurrentAnim(m_pMainTracker) == sittingIdle) {
                const uint32_t r = UTIL_Random() % 100;
                // r runs from 0 to 99: 39 to 99 keep the plain idle (61 in 100), 0 to 38 choose a
                // variant. For example r = 38 gives 39 % 5 = 4, the fifth variant, and r = 4 gives
                // the first.
                m_IdleAnim = r > 38 ? sittingIdle : m_SittingVariants[(r + 1) % kSittingVariantCount];
                StartAnim(m_pMainTracker, m_IdleAnim, false);
            }
            m_IdleInterval = DrawIdleInterval();
            m_IdleStart = now;
        }
    }
    // Idle kinds other than sitting come straight here: the pose is started once without looping,
    // and later calls leave it alone.
    PlayAnim(m_pMainTracker, m_IdleAnim, false);
    SetUpperWeightSet(m_MoveLookSet);
    PlayAnim(m_pUpperTracker, m_IdleAnim, false);
}

// Queues the animations for an item switch; Update plays the stow first, then the deploy. A slot
// without an animation falls back to slot 0, and if that has none either, -1 means the step is
// skipped. The stance at the time of the call decides which versions are used.
void AnimController::SetItemAnims(int32_t deploySlot, int32_t stowSlot) {
    const AnimationData* data = Data();
    m_DeploySlot = deploySlot;
    m_StowSlot = stowSlot;
    m_DeployAnim = -1;
    m_StowAnim = -1;
    if (data) {
        m_DeployAnim = data->GetDeployAnimIndex(deploySlot, m_Stance);
        if (m_DeployAnim == -1) m_DeployAnim = data->GetDeployAnimIndex(0, m_Stance);
        m_StowAnim = data->GetStowAnimIndex(stowSlot, m_Stance);
        if (m_StowAnim == -1) m_StowAnim = data->GetStowAnimIndex(0, m_Stance);
    }
    m_DeployRestart = 1;
    m_StowRestart = 1;
}

// From standing still: the first pick replaces the pose the body was left in.
void AnimController::EndDeath() {
    if (m_Stance != STANCE_DEAD) return;
    m_Stance = STANCE_STANDING;
    // Resetting to idle keeps the priority of the movement before death from refusing the first
    // pick.
    m_BaseMovement = BM_IDLE;
    m_Motion = MOTION_STATIONARY;
    BackToReady();
}

void AnimController::PlayDeathAnim(int32_t zone) {
    // Must be read before the stance becomes STANCE_DEAD. It is kept so that the incapacitated and
    // get-up animations match the stance of the fall.
    const int32_t crouched = m_Stance == STANCE_CROUCHED ? 1 : 0;
    m_Stance = STANCE_DEAD;
    int32_t anim = -1;
    if (zone == -1) {
        anim = m_hModel ? FindAnim(m_hModel, "st_death_chest_3") : -1;
        zone = DZ_CHEST;
    } else if (zone < 0 || zone >= kDamageZoneCount) {
        // An invalid zone is stored as -1, which makes PlayIncapAnim and PlayStandAnim find
        // nothing to play.
        zone = -1;
    } else if (const AnimationData* data = Data()) {
        anim = data->GetDeathAnimIndex(zone, crouched);
        // A zone without its own death falls as a chest hit does.
        if (anim == -1 && m_hModel) anim = FindAnim(m_hModel, "st_death_chest_3");
    }
    m_DeathZone = zone;
    m_DeathCrouched = crouched;
    if (anim == -1) {
        // Nothing to play: the pose in progress runs out, so the death still ends.
        if (m_pMainTracker) g_pEngineModel->SetLooping(m_pMainTracker, false);
        if (m_pUpperTracker) g_pEngineModel->SetLooping(m_pUpperTracker, false);
        return;
    }
    PlayAnim(m_pMainTracker, anim, false);
    SetUpperWeightSet(m_MoveLookSet);
    PlayAnim(m_pUpperTracker, anim, false);
}

#if defined(KN_SERVER_BUILD)
// An item no longer present leaves the inventory here; a gun still reloading
// or firing keeps the weapon in Ready.
void AnimController::CheckCurrentItem() {
    ItemBase* item = InventoryServer_GetCurrentItem(m_pCharacter ? m_pCharacter->GetInventory() : nullptr);
    // The cast gives null for an empty hand and for items that are not guns, and then the weapon
    // state is left alone.
    const GunBase* gun = dynamic_cast<const GunBase*>(item);
    if (gun && (gun->m_Reloading || gun->m_TriggerHeld)) {
        m_WeaponKind = GA_READY;
        m_ReadyTimer = 0.0f;
    }
}

void AnimController::SetIdleAnim(int32_t kind) {
    static constexpr const char* kIdleNames[] = {"crouch_idle", "onWeapon_sitting_idle", "lying_idle",
                                                 "hostage_st_idle"};
    m_IdleKind = kind;
    m_IdleAnim = -1;
    // Any other kind leaves no animation. Only -1 returns the body to normal movement, since
    // Update tests the kind and not the index.
    if (kind < 1 || kind > 4) return;
    m_IdleAnim = m_hModel ? FindAnim(m_hModel, kIdleNames[kind - 1]) : -1;
    m_IdleStart = g_pEngine->GetTime();
    m_IdleInterval = DrawIdleInterval();
}

// Ids 128-254 mean no item, as 255 does.
void AnimController::SetItem(int32_t itemId, int32_t itemKind) {
    if (ItemKindOfId(static_cast<uint32_t>(itemId)) == ITEM_KIND_NONE) {
        m_ItemSet = 0;
        m_ItemKind = 0;
        return;
    }
    m_ItemSet = itemId;
    m_ItemKind = itemKind;
    m_ReadyTimer = g_pEngine->GetTime();
    // Low enough for the new item's animation to replace the one of the old item.
    m_WeaponPriority = AP_VERYLOW;
}

// Needs an earlier PlayDeathAnim with a valid zone. It loops, unlike the death and get-up
// animations.
void AnimController::PlayIncapAnim() {
    const AnimationData* data = Data();
    if (m_DeathZone == -1 || !data) return;
    const int32_t anim = data->GetIncapAnimIndex(m_DeathZone, m_DeathCrouched);
    PlayAnim(m_pMainTracker, anim, true);
    SetUpperWeightSet(m_MoveLookSet);
    PlayAnim(m_pUpperTracker, anim, true);
}

void AnimController::PlayStandAnim() {
    const AnimationData* data = Data();
    const int32_t anim = m_DeathZone != -1 && data ? data->GetStandAnimIndex(m_DeathZone, m_DeathCrouched) : -1;
    if (anim == -1) {
        // Cleared so that ConsumeAnimDone does not take the end of some other animation for a
        // finished get-up and end the death.
        m_StandUpPlaying = 0;
        return;
    }
    PlayAnim(m_pMainTracker, anim, false);
    SetUpperWeightSet(m_MoveLookSet);
    PlayAnim(m_pUpperTracker, anim, false);
    m_StandUpPlaying = 1;
}

bool AnimController::PlayNamedAnim(StringHandle name) {
    // Also takes a dead body out of STANCE_DEAD, so Update drives it again, even when no animation
    // is found.
    m_Stance = STANCE_STANDING;
    if (!m_hModel) return true;  // unbound: no model to play on, nor one that lacks it
    int32_t anim = FindAnim(m_hModel, g_pEngine->GetHStringText(name));
    if (anim == -1) anim = FindAnim(m_hModel, "death1");
    // Neither: the trackers keep their pose, whose end may never come.
    if (anim == -1) return false;
    // An order plays from the start even when the body holds that animation
    // (the last order's, played out or cut short): else it ends at once.
    SetAnimAndDims(m_pMainTracker, anim, false);
    SetUpperWeightSet(FindWeightSet(m_hModel, "carry_rifle"));
    SetAnimAndDims(m_pUpperTracker, anim, false);
    return true;
}

// Cuts nothing off: the current animations run to their end, and waiting code can then see them as
// done.
void AnimController::StopTracks() {
    if (m_pMainTracker) g_pEngineModel->SetLooping(m_pMainTracker, false);
    if (m_pUpperTracker) g_pEngineModel->SetLooping(m_pUpperTracker, false);
}

bool AnimController::IsAnimDone() { return AnimDone(m_pMainTracker); }

// A finished get-up ends the death.
bool AnimController::ConsumeAnimDone() {
    // EndDeath runs only if PlayStandAnim started the get-up; clearing the flag afterwards keeps a
    // later animation's end from triggering it again.
    if (!AnimDone(m_pMainTracker)) return false;
    if (m_StandUpPlaying) EndDeath();
    m_StandUpPlaying = 0;
    return true;
}
#endif
