// The rounds of a level: the round timer, the level's objectives, the end of
// play, the result (winner, pay, event lines, clients told), the pause after
// it and the reset for the next round. Module-wide state of the server; the
// level's "Scenario" object sets the round length and the cash.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/game_timer.h"

class Objective;
class Team;

class ScenarioMgr {
public:
    static constexpr float kDefaultScenarioTime = 600.0f;
    static constexpr int32_t kDefaultCashForWin = 4000;
    static constexpr int32_t kDefaultCashForLose = 3000;
    static constexpr float kEndDelay = 1.0f;
    static constexpr float kResultPause = 15.0f;
    static constexpr int32_t kLossBonusStep = 250;
    static constexpr int32_t kLossBonusCap = 750;

    // Per-team sums of a round, in message order.
    struct TeamStats {
        int32_t m_Kills = 0;
        int32_t m_Deaths = 0;
        int32_t m_TeamKills = 0;
        int32_t m_Assists = 0;
    };

    // Back to the state of a freshly loaded module.
    static void Clear();
    // Defaults, the objective list and the level's Scenario values.
    static void Init();
    static void StartRoundTimer();
    // No round runs until the next StartRoundTimer (a level change).
    static void StopRound();
    // The round timer.
    static GameTimer& Get();
    // The round's time as a client is shown it: none once the result is out
    // (the players there were told 0 with it), until the next round starts.
    static float GetSecondsLeftToShow();
    static void ResetObjectives();
    // 1 while a round end is being processed.
    static int32_t Update();
    static void CheckForWin();
    static void EndRound();
    // A round's level objects as the level made them (a restart's or a new
    // round's); mapName null leaves the engine's objects as they are.
    static void RemakeRoundObjects(const char* mapName);
    static void RespawnItems();
    // The new round's spawns: bots with a team and the human players who joined.
    static void SpawnForNewRound();
    // The next objective id, for an objective reading its properties.
    static uint8_t TakeNextObjectiveId();

    static float GetScenarioTime();
    static int32_t GetCashForWin();
    static int32_t GetCashForLose();
    static int32_t GetObjectiveCount();
    static bool IsRoundRunning();
    static bool IsEndDelay();
    static bool IsRoundOver();
    // The round's result has been decided and paid (cleared by the next Init).
    static bool IsResultPaid();
    // In the end delay or the result pause, or a winning objective completed
    // or failed since the last update (the round ends at the next one); never
    // before the round has started.
    static bool IsRoundDecided();
    static int32_t GetWinningTeam();
    // Whether a completed winning objective other than `except` was completed by the team.
    static bool IsWonByAnotherObjective(int32_t teamId, const Objective* except);
    static const TeamStats& GetTeamStats(int32_t teamId);
    static int32_t GetRoundsSinceSwitch();
    static bool IsAutoBalancePending();
    static void SetAutoBalancePending(bool pending);
};

// The level object that sets the round length and the cash; the client reads
// its briefing properties.
class Scenario : public BaseVirtual {
public:
    Scenario() = default;
    ~Scenario() override;
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    static uint32_t ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength);

    StringHandle m_hName = nullptr;
    int32_t m_ScenarioTime = 600;
    int32_t m_CashForWin = 4000;
    int32_t m_CashForLose = 3000;
};

extern ClassDefinition g_ClassDef_Scenario;
