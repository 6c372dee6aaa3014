// What the server asks of the AI: the AI characters (object/ai_player.h) and
// the one module-wide world manager. The manager takes the level's sight
// distances, world box and graph at level start, keeps who does which task,
// releases bots from their roles, and plans the free bots' goals each frame.
//
// There is one manager, made on first use in its starting state and torn
// down at module exit (Shutdown; fixtures call it too). Every character and
// object it keeps is an engine handle: a removed one reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/actor.h"
#include "object/ai_player.h"
#include "object/path_cache.h"

class CharacterBase;
class Player;

class aiWorldManager {
public:
    static constexpr float kDefaultSight = 4096.0f;
    static constexpr float kMinSight = 250.0f;
    static constexpr float kMaxSight = 8192.0f;
    static constexpr float kUnboundedWorld = 3.0e38f;
    static constexpr int32_t kListSize = 12;

    // Ends the one manager (the bot list emptied); the next use makes it anew.
    static void Shutdown();
    // A copy of the manager's whole state, and putting one back (fuzz worlds
    // that rewind between inputs).
    static aiWorldManager Snapshot() { return Self(); }
    static void RestoreSnapshot(const aiWorldManager& state) { Self() = state; }

    static void Update();
    static void Reset();
    // Sight distances from the level's WorldInfo, the world box, the graph's
    // level start, the objective classes' lists and the update stagger back to 1.0.
    static void LevelStart();
    static void OnRadioCommand(Player* player, int32_t command);
    static void OnGunshot(CharacterBase* shooter);
    static void OnGrenade(ObjectHandle projectile);
    static void ReleaseEscort();
    static void OnActorSpawned(CharacterBase* character);
    static void OnActorRemoved(CharacterBase* character);
    static void OnActorKilled(CharacterBase* character);
    static void FindMedic(CharacterBase* character);
    static bool IsWounded(CharacterBase* character);
    static void OnBotAttacked(aiPlayer* bot, Actor* attacker);
    static void OnEnemySeen(aiPlayer* bot, CharacterBase* enemy, int32_t aimAtEye);
    static void CheckDestructibleInPath(aiPlayer* bot);
    static void OnAttackTargetGone(aiPlayer* bot, ObjectHandle object);
    static void StopChase(aiPlayer* bot);
    static void ReleaseBot(aiPlayer* bot);
    static void AssignNextTask(aiPlayer* bot);
    // A button came to rest (out, or in for good).
    static void OnButtonDone(ObjectHandle button);
    static void OnFollowerLeft(aiPlayer* character);
    static void OnEscortedLost(aiPlayer* character);
    static void OnLeaderTaken(ObjectHandle leader);
    // Gives the bot follower that now leads the squad (none without bot followers).
    static aiPlayer* HandOverFollowers(aiPlayer* bot);
    // Squads, company, medics and the radio (ai_alerts.cpp). The bot passed
    // to FormSquads is not used: the pairing runs over every bot.
    static void FormSquads(aiPlayer* bot);
    static void RequestCompany(CharacterBase* caller, int32_t mode = 0);
    static void SendFlanker(CharacterBase* enemy, aiPlayer* except);
    static void SendHunter(ObjectHandle hunted);
    static void AnswerNearest(CharacterBase* sender);
    static void OnRadioHold(CharacterBase* sender);
    static void OnRadioCircle(CharacterBase* sender);
    // The joiner for a human: without the commandos and heavyweapons first, then anyone.
    static bool SendJoiner(CharacterBase* human, bool specialistOnly);
    // 1 when no patient is left for the medic and no medic request is open.
    static int32_t MedicNextPatient(aiPlayer* medic, CharacterBase* finished);
    static ObjectHandle FindNearestMember(aiPlayer* medic);
    static ObjectHandle GetMedicRequest();
    // Idle, alive, no goal, nothing pending; or holding or walking with nothing pending.
    static bool IsFreeBot(const aiPlayer& bot);
    // Alive and not an intelligence officer (alive, he is at his cameras and
    // his body is out of play): one to see, fight, follow or join.
    static bool IsInPlay(const CharacterBase* character);
    static ObjectHandle GetCaller(int32_t index);
    // The squads' consistency: no cycles, follower lists that match the
    // leader fields, at most two bot followers. Empty when it holds, else what failed.
    static std::string CheckSquads();

    // Each call adds 0.01 s: new AI characters start their updates apart.
    static float NextUpdateDelay();
    // Whether a coordinate lies below the world box's minimum or above its
    // maximum; a coordinate that is not a number counts as outside.
    static bool IsOutsideWorld(const Vector3& position);
    static float GetBotSight();
    // The idle characters' chatter countdowns (0 hostages, 1 armed), kept
    // here so that a snapshot of the manager holds them too.
    static int32_t& ChatterCountdown(int32_t which);
    static float GetTransportSight();
    static void GetWorldBox(Vector3* min, Vector3* max);

    // Read by the bots and tests.
    static int32_t GetHumanTeam();
    static int32_t GetHumanDeaths();
    static bool IsBombPlanted();
    static ObjectHandle GetHumanPlayer();
    static ObjectHandle GetTaskBot(int32_t slot);  // 0 A, 1 B
    static ObjectHandle GetWounded(int32_t index);
    static void SetWounded(int32_t index, CharacterBase* character);
    static bool IsTaskGiven();

    // The roles a bot can hold, for the release rules.
    enum Role : int32_t {
        ROLE_TASK_A,
        ROLE_TASK_B,
        ROLE_JOINER,
        ROLE_COVER_0,
        ROLE_COVER_OTHER,
        ROLE_FLANKER,
        ROLE_HUNTER,
        kRoleCount,
    };
    static ObjectHandle GetRole(Role role);
    static void SetRole(Role role, ObjectHandle bot);

    // Objective objects the planners work from.
    enum Objective : int32_t {
        OBJ_CAPTURE_A,
        OBJ_CAPTURE_A_POINT,
        OBJ_CAPTURE_B,
        OBJ_CAPTURE_B_POINT,
        OBJ_BUTTON_A,
        OBJ_BUTTON_A_POINT,
        OBJ_BUTTON_B,
        OBJ_BUTTON_B_POINT,
        OBJ_CONTROL_POINT,
        OBJ_VIP,
        OBJ_HOSTAGE,
        OBJ_BOMB,
        OBJ_BOMB_SECTOR,
        OBJ_DESTRUCTIBLE,
        OBJ_ASSASSINATION,
        kObjectiveCount,
    };
    static ObjectHandle GetObjective(Objective which);
    static void SetObjective(Objective which, ObjectHandle object);

    // The world's objects of the classes the bots and planners look for, in
    // creation order, read at level start (a removed one reads as null).
    enum ClassList : int32_t {
        LIST_DOOR,
        LIST_DESTRUCTIBLE,
        LIST_CONTROL_POINT,
        LIST_CAPTURE,
        LIST_BUTTON,
        LIST_BOMB,
        LIST_SECTOR,
        LIST_AI,
        kClassListCount,
    };
    static const std::vector<ObjectHandle>& GetClassList(ClassList list);

private:
    aiWorldManager();
    static aiWorldManager& Self();
    void ClearScenario();
    void ServeCallers(int32_t side);
    void ForgetCharacter(CharacterBase* character, bool removed);
    void FindHumanLeader(aiPlayer* bot, float range, bool sameTeam);
    void CollectAll();
    void CollectButtons();
    static int32_t ObjectiveTeam(ObjectHandle objective);
    void RunBranch();
    // A task bot's next step with the object it uses (ai_planners.cpp).
    void NextCaptureStep(aiPlayer& bot, Objective slot);
    void NextVipStep(aiPlayer& bot);
    void NextHostageStep(aiPlayer& bot);
    void NextBombStep(aiPlayer& bot);

    ObjectHandle m_Wounded[kListSize] = {};
    ObjectHandle m_Callers[kListSize] = {};
    ObjectHandle m_Roles[kRoleCount] = {};
    ObjectHandle m_Hunted = nullptr;
    ObjectHandle m_MedicRequest = nullptr;
    ObjectHandle m_Human = nullptr;
    // The bot being killed or removed while its roles are given up: no candidate
    // for the company and hunter searches that its release runs.
    ObjectHandle m_Leaving = nullptr;
    int32_t m_TaskGiven = 0;
    int32_t m_TaskInProgress = 0;
    int32_t m_BombPlanted = 0;
    int32_t m_ObjectsCollected = 0;
    int32_t m_HumanTeam = 0;
    int32_t m_HumanDeaths = 0;
    ObjectHandle m_Objectives[kObjectiveCount] = {};
    float m_BotSight = kDefaultSight;
    float m_TransportSight = kDefaultSight;
    float m_NextUpdateDelay = 1.0f;
    // Until a level start reads the world's box nothing lies outside it.
    Vector3 m_WorldMin{-kUnboundedWorld, -kUnboundedWorld, -kUnboundedWorld};
    Vector3 m_WorldMax{kUnboundedWorld, kUnboundedWorld, kUnboundedWorld};
    std::vector<ObjectHandle> m_Lists[kClassListCount];
    int32_t m_ChatterCountdowns[2] = {3800, 3800};

    friend class aiPlanners;
};
