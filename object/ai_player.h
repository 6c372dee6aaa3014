// The AI character: bots the server shell adds, and the hostages, VIPs,
// civilians, sympathizers, police and scripted actors that levels place. It
// is a full Actor that moves and fires through the same command word and
// view as a human's client: each frame its think step fills desired actions
// that ApplyControls turns into command bits. Bots run the state table;
// the other kinds run the behaviours of their kind.
//
// Every other object an AI character keeps (leader, toucher, targets, door,
// grenade, orderers) is held as an engine object handle and resolved through
// the engine each time it is used: a removed object reads as none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "object/actor.h"
#include "object/grenade_base.h"

class aiPlayer;
class aiPathCache;

// The creation-record user value that marks a bot.
constexpr uint32_t kBotCreateMarker = 666;

// AI kinds (the 32-bit kind field of an AI character).
enum AiType : int32_t {
    AITYPE_NONE = 0,
    AITYPE_BOT = 1,
    AITYPE_HOSTAGE = 2,
    AITYPE_VIP = 3,
    AITYPE_CIVILIAN = 4,
    AITYPE_SYMPATHIZER = 5,
    AITYPE_POLICE = 6,
    AITYPE_SCRIPTED = 7,
};

// State ids: the bot state table's and those the other kinds use.
enum AiStateId : int32_t {
    AISTATE_RESERVED1 = 1,
    AISTATE_CHASE = 2,
    AISTATE_ATTEND = 3,
    AISTATE_MAKE_WAY = 4,
    AISTATE_HOLD = 5,
    AISTATE_NUDGE = 6,
    AISTATE_REPATH = 7,
    AISTATE_FOLLOW_LEADER = 8,
    AISTATE_GOTO = 9,
    AISTATE_GOTO_SECTOR = 10,
    AISTATE_IDLE = 11,
    AISTATE_ATTACK = 12,
    AISTATE_SHOOT_AT = 13,
    AISTATE_RESERVED15 = 15,
    AISTATE_OPEN_DOOR = 16,
    AISTATE_CLIMB = 17,
    AISTATE_LEAVE_ZONE = 18,
    AISTATE_USE_OBJECT = 19,
    AISTATE_USE_ITEM = 20,
    AISTATE_THROW_GRENADE = 21,
    AISTATE_PAUSE = 22,
    AISTATE_EVADE_GRENADE = 23,
    AISTATE_SCRIPT_ANIMATION = 24,  // scripted actors: an ordered animation plays
    AISTATE_SCRIPT_FIRE = 25,       // scripted actors: a fire order
};

// Event bits of the bot state table (the pending-event word).
constexpr uint32_t AIEVENT_TOUCHED = 0x1;
constexpr uint32_t AIEVENT_PUSHED = 0x2;
constexpr uint32_t AIEVENT_GOTO = 0x10;
constexpr uint32_t AIEVENT_BLOCKED = 0x20;
constexpr uint32_t AIEVENT_STUCK = 0x40;
constexpr uint32_t AIEVENT_HOLD = 0x80;
constexpr uint32_t AIEVENT_TARGET_GONE = 0x100;
constexpr uint32_t AIEVENT_ENGAGE = 0x200;
constexpr uint32_t AIEVENT_DONE = 0x400;
constexpr uint32_t AIEVENT_CHASE = 0x800;
constexpr uint32_t AIEVENT_ATTEND = 0x2000;
constexpr uint32_t AIEVENT_DOOR = 0x4000;
constexpr uint32_t AIEVENT_CLIMB = 0x8000;
constexpr uint32_t AIEVENT_USE_OBJECT = 0x10000;
constexpr uint32_t AIEVENT_FOLLOW = 0x20000;
constexpr uint32_t AIEVENT_USE_ITEM = 0x40000;
constexpr uint32_t AIEVENT_THROW_GRENADE = 0x80000;
constexpr uint32_t AIEVENT_GRENADE_NEAR = 0x100000;

// The desired actions of one frame, in the order of the command bits they become.
enum AiAction : uint32_t {
    ACTION_FORWARD,
    ACTION_BACK,
    ACTION_BIT_4,
    ACTION_BIT_8,
    ACTION_JUMP,
    ACTION_STRAFE_LEFT,
    ACTION_STRAFE_RIGHT,
    ACTION_CROUCH,
    ACTION_RUN,
    ACTION_USE,
    ACTION_LEAN_A,
    ACTION_LEAN_B,
    ACTION_RELOAD,
    ACTION_FIRE,
    ACTION_BIT_10000,
    ACTION_BIT_20000,
    ACTION_FULL_TURN,  // ApplyControls turns at once
    ACTION_BIT_400000,
    ACTION_FACE_STORED,  // the view takes the stored facing rotation
    kAiActionCount,
};

// One point of a follower's trail.
struct TrailPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float radius = 0.0f;
    uint32_t flags = 0;
};
constexpr uint32_t TRAIL_CROUCH = 0x10;
constexpr uint32_t TRAIL_LADDER = 0x20;
constexpr uint32_t TRAIL_RUN = 0x40;

// One row of the bot state table: the state, the events that may end it, a
// step length some handlers read, and the handler (none: nothing runs).
struct AiStateRow {
    int32_t m_StateId;
    uint32_t m_InterruptMask;
    float m_RowTime;
    void (aiPlayer::*m_Handler)();
};
constexpr int32_t kAiStateRowCount = 18;
extern const AiStateRow g_AiStateTable[kAiStateRowCount];

class aiPlayer : public Actor {
public:
    static constexpr int32_t kBotNameCount = 512;
    static constexpr size_t kBotNameLength = 31;
    static constexpr int32_t kMaxNearby = 32;
    static constexpr int32_t kMaxTrailPoints = 2048;
    static constexpr float kLookAhead = 50.0f;
    static constexpr float kPerceptionInterval = 0.12f;
    static constexpr float kUpdateInterval = 0.01f;
    static constexpr float kStateMessageInterval = 0.5f;
    static constexpr float kHearingRange = 844.0f;
    static constexpr float kNearestNodeRadius = 1024.0f;
    static constexpr float kAttendDistance = 250.0f;
    static constexpr float kContactGap = 0.5f;  // touches further apart than this are a new contact
    static constexpr float kLeaderLostDistance = 3600.0f;
    static constexpr float kStuckMove = 1.5f;
    static constexpr float kStuckTime = 2.0f;
    static constexpr float kTrailTick = 0.04f;
    static constexpr int32_t kRouteFromOwnPosition = -7;

    aiPlayer();
    ~aiPlayer() override;

    // The bot-name pool, module-wide: read by the server shell's constructor.
    static void LoadBotNames();
    // The pool's record text, or null outside 0..511; whether it is in use; how many names were read.
    static const char* GetBotName(int32_t index);
    static bool IsBotNameUsed(int32_t index);
    static int32_t GetBotNameCount();

    // Engine-facing operations.
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnModelKey(void* keyArgs) override;
    void OnActivate(ObjectHandle user) override;
    void StowWeapon() override;

    // Actor operations this class answers.
    bool IsAiCharacter() const override { return true; }
    bool IsBot() const override { return m_AiKind == AITYPE_BOT; }
    void GetViewRotation(Rotation* out) const override { *out = m_AimRotation; }
    void GetViewAngles(float* pitch, float* yaw) const override;
    void GetForward(Vector3* out) const override;
    void CreateControllers() override;
    void Release() override;
    void ResetRoundState() override;
    // The AI's own part of the round reset (states, targets, route, timers),
    // without the character's: a revived bot keeps what its body carried.
    void ResetAiState();
    void Spawn() override;
    void Kill(Actor* killer, int32_t item, int32_t gib) override;
    void ForgetCharacter(CharacterBase* character) override;
    void LeaveLeader() override;
    void ProcessCommands() override;
    void TakeDamage(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;
    int32_t GetAlliedTeam() const override;
    int32_t IsTargetable() const override { return m_Targetable; }

    // The operations the AI adds.
    virtual void ResetAI();
    virtual void TakeHit(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item);
    virtual bool CanReact();
    virtual void ClearGoal();
    virtual void OnObjectRemoved(ObjectHandle object);
    virtual void NotifyRoundEnd();
    virtual void SetDifficulty(uint8_t level);
    virtual void MakeWay(ObjectHandle pusher);
    virtual void MakeWayNonBot(ObjectHandle pusher);
    virtual void SetLeader(ObjectHandle leader, int32_t silent);
    virtual void Gas();
    virtual void Blind(float intensity);
    virtual void OnEnterNoHostageZone(ObjectHandle zone);
    virtual void RefuseNoHostageZone();
    // A gunshot within hearing of a hostage or VIP, at distance r.
    virtual void OnGunshotHeard(float distance);
    virtual void OnGrenadeNear(ObjectHandle grenade);

    // The frame: life states, think, perception, controls (ai_update.cpp).
    void UpdateAI();
    void Think();
    void ApplyControls(const Vector3* direction, float turnRate);
    bool CanSeeTarget(ObjectHandle object, float minCos);
    bool IsCharacter(ObjectHandle object, float minCos);
    bool AimAtTarget(ObjectHandle object, float minCos);
    // Copies the nearby characters into the caller's list; how many fit.
    int32_t GetNearbyCharacters(ObjectHandle* out, int32_t capacity) const;
    void CheckOverlap(CharacterBase* other);
    void FireWhenReady();

    // Movement (ai_movement.cpp).
    void SetRouteLeg();
    // The first leg toward a node: from the nearest node when the bot stands within
    // its radius, else from its own position to that node.
    void StartRoute(aiPathCache* graph, int32_t target);
    float GetLegDistance();
    bool SteerOnLeg(Vector3* direction);
    void WalkRoute();
    // The scripted walker; hostages and VIPs walk it with the stuck check of
    // their own walker, and answer a walk they give up.
    void WalkScriptRoute(bool stuckCheck = false);
    bool HandleClimbable();
    void GotoNearestSector();
    bool PickNpcRoute();
    bool RouteToObjectCheckpoint(ObjectHandle object);
    void RecordTrailPoint(const Vector3& point, uint32_t flags);
    void RebaseTrail(const Vector3& point, uint32_t flags);
    // Works out the point to follow; false when there is none to follow.
    bool UpdateTrail(Vector3* targetPosition);
    void FollowTrail(const Vector3& targetPosition);
    bool ProbeAhead();
    void FleeGrenade();
    // Walks backward facing away from the pusher until the make-way time ends.
    void StepMakeWay();
    // The make-way jump, half the look-ahead distance along `side`, or the other
    // way when a wall is in the way there (`side` then turned); false, and no
    // move, when neither way is clear.
    bool StepAside(Vector3* side);

    // The bot state table (ai_state_table.cpp).
    void RunStateMachine();
    void EnterStateRow(int32_t row);
    const AiStateRow* GetStateRow() const { return m_pStateRow; }

    // The row handlers and upkeep steps of the bot behaviours (combat,
    // movement, object use, buying and idling).
    virtual void OnStateIdle();
    virtual void OnStateGoto();
    virtual void OnStateFollowLeader();
    virtual void OnStateNudge();
    virtual void OnStateAttack();
    virtual void OnStateHold();
    virtual void OnStateMakeWay();
    virtual void OnStateAttend();
    virtual void OnStateRepath();
    virtual void OnStateChase();
    virtual void OnStateOpenDoor();
    virtual void OnStateClimb();
    virtual void OnStateUseObject();
    virtual void OnStateUseItem();
    virtual void OnStateThrowGrenade();
    virtual void OnStateEvadeGrenade();
    virtual void UpdateRetreat();
    virtual void LookForEnemies();
    virtual void CheckObstacles();
    virtual void DropUseTarget();
    virtual void FollowTarget();
    virtual void ChooseHeldItem();
    virtual void BuyLoadout();
    virtual void EvadeGrenade(ObjectHandle grenade);
    // Bot movement (ai_bot_movement.cpp).
    int32_t Goto(int32_t goal, float holdTime, const Rotation& facing);
    void StopAll();
    void CheckDoor();
    void SetRetreat(int32_t on, const Vector3* point);
    void ArriveAtGoal();
    // The walking states' stuck recovery; true when it ended the step.
    bool RecoverWhenStuck();
    // Bot combat (ai_combat.cpp).
    void Engage(ObjectHandle target, int32_t aimAtEye);
    void AimDirection(ObjectHandle target, Vector3* out);
    int32_t IsFriendInLine(const Rotation& view);
    void Chase(ObjectHandle object);
    void SetChaseTarget(ObjectHandle object);
    // Bot loadout and weapon choice (ai_loadout.cpp).
    void SelectBestWeapon();
    void SelectFirstUsableWeapon();
    bool PickUpNearbyGun();
    int32_t SelectGrenade();
    int32_t SelectDetector();
    int32_t SelectMedicPack();
    bool HasFragGrenade() const;
    bool HasAutomaticGun();
    static uint16_t GetItemPrice(int32_t item);
    // Object use, planting and defusing (ai_object_use.cpp).
    int32_t UseObject(ObjectHandle object);
    void UseObjectiveItem();
    void StartDefuse();
    // Squads, holding and medics (ai_squads.cpp).
    void SetLeaderBot(ObjectHandle leader, int32_t speak);
    void ClearTouch();
    void HoldAtGoal(const Rotation& facing, float time);
    void JoinHuman();
    int32_t MedicFindPatient();
    void MedicOnArrival();
    void MedicAttend();

    // The behaviours of the level-placed kinds.
    virtual void ThinkHostage();
    virtual void ThinkVIP();
    virtual void ThinkArmedNPC();
    virtual void ThinkScripted();
    virtual void CheckHostageRescued();
    virtual void LeavePlay();
    virtual void CheckVIPEscaped();
    // Hostages, VIPs and armed characters (ai_npc.cpp).
    void SetLeaderNpc(ObjectHandle leader, int32_t silent);
    // A speech line of the AI voice sets, unless the character never speaks.
    void SpeakLine(uint8_t line);
    void AttendToucher();
    void IdleHostage(bool chatter);
    void StepLeaveZone();
    void AcquireTarget();
    void StartAttack(ObjectHandle target);
    void IdleArmed();
    void HoldArmed();
    void AttackArmed();
    void ShootAtArmed();

    // Script orders and their replies (ai_script_orders.cpp).
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    virtual void ScriptMove(ObjectHandle sender, int32_t goal);
    virtual void Speak(ObjectHandle sender, StringHandle soundFile, ObjectHandle lookAt, uint8_t volume);
    virtual void PlayAnimation(ObjectHandle sender, StringHandle animationName, ObjectHandle object);
    virtual void SetPose(ObjectHandle sender, StringHandle poseName, uint8_t damageZone);
    virtual void Talk(ObjectHandle sender, ObjectHandle target);
    void EndAnimation();
    // Ends the ordered animation or fire order that a new order cuts.
    void EndCutOrders();
    void UpdateFireOrder();
    // Answers the orders still running when the character dies.
    void EndOrdersAtDeath();

    // Desired actions of this frame.
    void SetAction(AiAction action) { m_Desired |= 1u << action; }
    bool HasAction(AiAction action) const { return (m_Desired & (1u << action)) != 0; }
    void ClearActions() { m_Desired = 0; }
    void RaiseEvent(uint32_t bits) { m_PendingEvents |= bits; }

    // Kind and settings.
    int32_t m_AiKind = AITYPE_NONE;
    int32_t m_Difficulty = 1;
    int32_t m_FireEveryN = 16;
    float m_ReactionFactor = 0.3f;
    float m_StartHealth = 100.0f;
    float m_Courage = 100.0f;
    float m_MaxCourage = 100.0f;
    // Walk, run, crouch, crouch-run, jump.
    float m_NpcSpeeds[5] = {125.0f, 300.0f, 100.0f, 150.0f, 550.0f};
    int32_t m_IsInvincible = 0;      // "IsInvincible"
    int32_t m_DamageOnlyFromEnemy = 0;
    int32_t m_AttackOwnTeamIfShot = 0;
    int32_t m_CanBeScared = 1;
    int32_t m_StartDead = 0;
    int32_t m_StayCrouched = 0;
    int32_t m_NoGun = 0;
    int32_t m_NoSpeaking = 0;
    int32_t m_CashForRescuing = 750;
    int32_t m_CashForTouching = 150;
    int32_t m_CashForNotBeingRescued = 750;
    int32_t m_CashPenaltyAllied = 900;
    int32_t m_CashPenaltyEnemy = 750;
    StringHandle m_hObjectName = nullptr;  // "Name"
    StringHandle m_hAlliedTeamName = nullptr;
    StringHandle m_hShootObjectName = nullptr;   // forgotten within a round once its object is gone
    StringHandle m_hShootObjectLevel = nullptr;  // "ShootObject" as the level set it
    StringHandle m_hGunName = nullptr;
    StringHandle m_hEquipmentName = nullptr;
    // Rescue, capture, hostage and assassination objectives: names and objects.
    StringHandle m_hObjectiveNames[4] = {};
    ObjectHandle m_hObjectives[4] = {};
    uint8_t m_LinksSaid = 0;  // the level's links that name nothing were said (once a level)
    int32_t m_AlliedTeam = -1;
    int32_t m_BotNameIndex = -1;
    int32_t m_Targetable = 1;
    int32_t m_BurstFire = 1;

    // State.
    int32_t m_State = AISTATE_IDLE;
    float m_StateTime = 0.0f;
    const AiStateRow* m_pStateRow = &g_AiStateTable[0];
    uint32_t m_PendingEvents = 0;
    float m_BlindUntil = 0.0f;
    float m_GasUntil = 0.0f;
    int32_t m_ReleaseButtonCheck = 0;
    uint32_t m_Desired = 0;
    float m_NextReaction = 0.0f;
    float m_ReactionMark = 0.0f;
    int32_t m_WeaponSwitchPending = 0;

    // Targets.
    ObjectHandle m_hLeader = nullptr;  // the character it follows
    ObjectHandle m_hRescuer = nullptr;
    int32_t m_RescuerTeam = -1;  // the rescuer's team when it brought the character out
    ObjectHandle m_hTouchedBy = nullptr;
    ObjectHandle m_hWatched = nullptr;
    ObjectHandle m_hAttackTarget = nullptr;
    ObjectHandle m_hChaseTarget = nullptr;
    ObjectHandle m_hLostTarget = nullptr;
    ObjectHandle m_hUseTarget = nullptr;
    ObjectHandle m_hDoor = nullptr;
    // The launch being evaded: a pooled projectile thrown again is another grenade.
    GrenadeLink m_Grenade;
    int32_t m_ChaseNode = -1;

    // Route.
    int32_t m_CurrentNode = -1;
    int32_t m_NextNode = -1;
    int32_t m_GoalNode = -1;
    int32_t m_LastGoal = -1;
    Vector3 m_LegStart;
    Vector3 m_LegEnd;
    float m_LegRadius = 0.0f;
    Vector3 m_LegHeading{0.0f, 0.0f, 1.0f};
    Vector3 m_LegClosest;
    Vector3 m_LookDirection{0.0f, 0.0f, 1.0f};
    int32_t m_Climbing = 0;
    int32_t m_ClimbUp = 1;
    Vector3 m_ClimbPoint;
    Vector3 m_ClimbDirection{0.0f, 0.0f, 1.0f};
    ObjectHandle m_hClimbable = nullptr;
    int32_t m_StuckCount = 0;  // the retry flag: 1 after the first rescue
    int32_t m_StuckActive = 0;
    Vector3 m_StuckMin;
    Vector3 m_StuckMax;
    float m_StuckDeadline = 0.0f;
    float m_LookAheadDistance = kLookAhead;
    float m_GoalWait = 0.0f;
    Rotation m_FacingRotation;
    float m_HoldStart = 0.0f;
    int32_t m_HoldOpen = 0;  // a hold at the goal began and has not ended (its end gives the next task)

    // Bot walking and fighting.
    int32_t m_RouteGoal = -1;
    float m_ProgressDeadline = 0.0f;
    float m_StuckTimer = 0.0f;
    int32_t m_StuckArmed = 0;
    // When a walk was last broken off, and the deadline and stuck timer it had then.
    float m_WalkLeftAt = -1.0f;
    float m_WalkLeftDeadline = 0.0f;
    float m_WalkLeftStuckTimer = 0.0f;
    float m_NudgeUntil = 0.0f;
    float m_DoorTimer = 0.0f;
    int32_t m_DoorTouched = 0;
    Vector3 m_RetreatPoint;
    int32_t m_AimAtEye = 0;
    int32_t m_InSight = 0;
    int32_t m_ShotCounter = 0;
    int32_t m_BurstCount = 0;
    int32_t m_StrafeLeft = 0;
    int32_t m_StrafeRight = 0;
    float m_GrenadeRelease = 0.0f;

    // Trail.
    // Room for kMaxTrailPoints, made when first used: most characters never follow one.
    TrailPoint* Trail();
    std::unique_ptr<TrailPoint[]> m_TrailStore;
    int32_t m_TrailCount = 0;
    int32_t m_TrailRead = 0;
    Vector3 m_SegmentStart;
    float m_Progress = 0.0f;
    float m_ProgressPerTick = 0.0f;
    float m_LastTick = 0.0f;
    float m_Leftover = 0.0f;
    int32_t m_SeenAhead = 0;
    int32_t m_FirstPointPending = 0;
    ObjectHandle m_hFollowed = nullptr;  // the one the trail follows
    Vector3 m_TrailTarget;               // where the followed character stands
    Vector3 m_AttendPoint;
    // The toucher a bot with no leader last let go of without waiting, and
    // when it last touched the bot: while it stays against the bot its
    // touches are not taken up again.
    ObjectHandle m_hLetGo = nullptr;
    float m_LetGoTouch = 0.0f;

    // Object use and defusing.
    int32_t m_HoldsUseTarget = 0;
    Vector3 m_UsePoint;
    Vector3 m_UseDirection;
    float m_UseClosest = 0.0f;
    int32_t m_ButtonPress = 0;
    float m_UseUntil = 0.0f;
    ObjectHandle m_hDefusedBomb = nullptr;
    int32_t m_Defusing = 0;
    int32_t m_DefuseGaveUp = 0;
    float m_DefuseStart = 0.0f;

    // Perception.
    ObjectHandle m_Nearby[kMaxNearby] = {};
    int32_t m_NearbyCount = 0;
    float m_NextPerception = 0.0f;
    int32_t m_PerceptionTick = 0;
    int32_t m_SightFilterTarget = 0;  // the second filter is in force

    // Timers.
    float m_PauseUntil = 0.0f;
    float m_MakeWayUntil = 0.0f;
    Vector3 m_MakeWayDirection{0.0f, 0.0f, 1.0f};
    float m_LeaveZoneUntil = 0.0f;
    float m_LeaveZoneStep = 0.0f;  // the leave-zone walk waits until then
    float m_ReactionEnd = 0.0f;
    float m_AttackUntil = 0.0f;
    float m_NextCourageTick = 0.0f;
    int32_t m_Speaking = 0;
    float m_SpeechStart = 0.0f;
    float m_SpeechLength = 0.0f;
    float m_SpeechRemaining = 0.0f;
    ObjectHandle m_hSpeechOrderer = nullptr;
    ObjectHandle m_hMoveOrderer = nullptr;
    ObjectHandle m_hAnimOrderer = nullptr;
    ObjectHandle m_hFireOrderer = nullptr;
    int32_t m_ScriptedAnimation = 0;
    ObjectHandle m_hFireTarget = nullptr;
    int32_t m_SpeechHundredths = 0;
    int32_t m_TouchPaid = 0;          // the touch cash went out once
    Vector3 m_ExitDirection;          // out of a no-hostage zone
    int32_t m_SweepSide = 1;          // a holding guard's view: right (1) or left (-1) of the post
    float m_StateMessageClock = 0.0f;

    // View and flags.
    Rotation m_AimRotation;
    int32_t m_Removed = 0;
    int32_t m_Retreating = 0;  // the bot's retreat mode
    int32_t m_Rescued = 0;
    int32_t m_Hurry = 0;
    int32_t m_Following = 0;
    int32_t m_Evading = 0;
    int32_t m_Blocked = 0;
    int32_t m_Overlap = 0;
    Vector3 m_PreviousPosition;
    Vector3 m_StartPosition;
    Rotation m_StartRotation;
    float m_OwnSpeedMatrix[30] = {};
    int32_t m_LastSeenLifeState = 0;  // the life state UpdateAI saw last frame

private:
    void ReadLevelProperties(ObjectCreateRecord* record);
    void TakeBotName();
    void ArmForSpawn();
    void EnterLifeState(int32_t state);
    void Perceive();
    bool SightTo(ObjectHandle object, const Vector3& point, float minCos);
    void UpdateCourage();
    void UpdateSpeech();
    void SendStateMessage();
    Rotation MovementView() const;
    void RunMovementStep();
    // The walker's stuck check; true when it gave up this frame.
    bool CheckStuck(bool onLadder);
    void Arrive();
    bool PlanRoute(int32_t goal, float waitTime, const Rotation& facing);
    void GiveUpRoute();
    // The walk to the goal taken up again from where the character stands;
    // false when no way leads on from there.
    bool ResumeRoute();
    // Tells the orderer of a walk (if any) that it is over, forgotten first.
    void EndOrderedWalk();
    // Strafes to stay within `limit` of the climb point across the ladder; true while strafing.
    bool KeepOnLadder(float limit);
    void AdvanceNode();
    void WalkLeg();
    void ClimbStep();
    bool SelectFollowed(ObjectHandle* followed);
    void Attend(ObjectHandle followed);
    // True for a touch by the toucher let go of while the contact lasts.
    bool StillLetGo(ObjectHandle toucher);
    void StepTrailLadder(const TrailPoint& point);
    void StepTrailGround(const TrailPoint& point);
    float TrailSpeed(uint32_t flags) const;
    float TickProgress(const Vector3& from, const TrailPoint& to) const;
    void FreeHandles();
};

extern ClassDefinition g_ClassDef_aiPlayer;
