/*
 * Runs the rounds of a level from one file-local state record. Update drives it: a running round
 * goes from play to an end delay, then to the result, which CheckForWin works out and pays, and
 * after a pause to EndRound or the next level. EndRound remakes the objects, reads the level's
 * settings again through Init, restarts the clock and spawns the players. Balancing and side
 * switching happen inside EndRound before the spawn, so that players come back on their new side.
 * The Scenario object at the end supplies the time and pay that Init copies.
 */
#include "object/scenario_mgr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/string_id_table.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/inventory_server.h"
#include "object/effect_objects.h"
#include "object/equip_item_server.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/objective.h"
#include "object/player.h"
#include "object/security_camera.h"
#include "object/sequencer.h"
#include "object/server_seams.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "object/speakers.h"
#include "object/team.h"
#include "object/trigger_volumes.h"
#include "object/volumes.h"
#include "object/world_services.h"

namespace {

// This and the next value are the first byte of a MID_ROUND_END message and tell the team results
// from the per-team statistics.
constexpr uint8_t kRoundEndResult = 1;
constexpr uint8_t kRoundEndStats = 2;
constexpr uint32_t kRoundMessageFlags = 0x80;
constexpr uint8_t kWinSound = 9;
constexpr uint8_t kLoseSound = 10;
constexpr int32_t kEventWins = 43;
constexpr int32_t kEventLoses = 44;
constexpr int32_t kEventTeamCash = 45;
constexpr int32_t kLifeNone = 0;
constexpr int32_t kLifeWaiting = 1;
constexpr int32_t kLifeAlive = 3;
constexpr int32_t kLifeObserving = 7;
constexpr uint32_t kSpawnerFlag = 0x100;
constexpr int32_t kWinReportLine = 796;

// The phase is held in flags: roundRunning lets Update work at all, endDelay marks the wait before
// the result and roundOver the pause after it. The last two are not set together, since Update
// clears endDelay before it sets roundOver.
struct ScenarioState {
    float scenarioTime = ScenarioMgr::kDefaultScenarioTime;
    int32_t cashForWin = ScenarioMgr::kDefaultCashForWin;
    int32_t cashForLose = ScenarioMgr::kDefaultCashForLose;
    // The nodes point at Objective objects that live in the world, so the list has to be emptied
    // before those objects are remade.
    LinkedList objectives;
    uint8_t nextObjectiveId = 0;
    GameTimer roundTimer;
    GameTimer endDelayTimer;
    GameTimer resultTimer;
    int32_t roundRunning = 0;
    int32_t endDelay = 0;
    int32_t roundOver = 0;
    int32_t timeShownOut = 0;  // the clients were told 0 with the result; the next round timer ends it
    // A team id, or -1 when nobody won.
    int32_t winningTeam = -1;
    int32_t resultPaid = 0;  // the round's result was paid; its later end pays nothing
    int32_t roundsSinceSwitch = 0;
    int32_t autoBalancePending = 0;
    ScenarioMgr::TeamStats stats[Team::kTeamSlots];
    // Filled per slot by CheckForWin, first for the log and then for the players' pay.
    int32_t lossBonus[Team::kTeamSlots] = {};
};
ScenarioState g_Scenario;

bool IsTeamId(int32_t id) { return id >= 0 && id < Team::kTeamSlots; }

// The level's losing pay and a streak bonus, held within the whole numbers.
int32_t LosingPay(int32_t bonus) {
    // Added in 64 bits because the sum of two int32_t values can overflow: a pay of 2147483000
    // with a bonus of 1000 is held at 2147483647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(g_Scenario.cashForLose) + bonus, INT32_MIN, INT32_MAX));
}

void StartScenarioTimer(GameTimer* timer, float duration) {
    timer->m_Duration = duration;
    timer->m_StartTime = timer->Now();
    timer->m_Active = 1;
}

// An empty message to every client; skipped when none can be made.
void SendToAll(uint8_t id) {
    if (EngineMessage* message = NewServerMessage()) SendServerMessage(message, id, nullptr, kRoundMessageFlags);
}

void SendRoundTime() {
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteFloat(g_Scenario.roundTimer.GetSecondsLeft());
        SendServerMessage(message, MID_COUNTDOWN_TIME, nullptr, kRoundMessageFlags);
    }
}

void Say(const char* text) {
    // The text is placed between quotes in a console command, so it must contain no quote itself.
    // A text too long for the buffer would lose its closing quote; the callers here pass short
    // fixed sentences.
    char line[160];
    std::snprintf(line, sizeof(line), "say \"%s\"", text);
    g_pEngine->RunConsoleString(line);
}

constexpr uint32_t kWorldListRound = 10;  // the engine's round restart of the map

GameServerShell* Shell() { return g_pGameServerShell; }

// Without a shell the game counts as multiplayer.
int32_t GameType() { return Shell() ? Shell()->GetGameType() : kGameTypeMultiplayer; }

// Whether the team of this id won: the winner itself or a team allied to it.
// A winning objective completed or failed: the round is decided.
bool AWinningObjectiveEnded() {
    // Failing ends the round just as completing does; who won is settled later from the teams'
    // m_Won marks. Entries with null data are passed over, since Init stores whatever
    // HandleToObject gives.
    for (LinkedListNode* node = g_Scenario.objectives.m_pHead; node; node = node->m_pNext) {
        auto* objective = static_cast<Objective*>(node->m_pData);
        if (objective && objective->IsWinningObjective() && (objective->IsCompleted() || objective->IsFailed()))
            return true;
    }
    return false;
}

bool TeamWon(int32_t teamId, int32_t winner) {
    // Without this test a round with no winner would match a player whose team is also -1.
    if (winner == -1 || teamId == -1) return false;
    if (teamId == winner) return true;
    const Team* team = TeamMgr::GetTeam(teamId);
    // The alliance is read from the asking team's side: if team 2 names team 0 as its ally, a win
    // of 0 is a win for 2, but a win of 2 counts for 0 just when 0 names 2 as well.
    return team && team->GetAlliedTeam() == winner;
}

// Reads the team at the moment of the call, so it has to come after the player has joined.
void TellTeamChange(CharacterBase* character) {
    if (EngineMessage* message = g_pEngine->StartMessage(nullptr, MID_PLAYER_TEAM)) {
        message->WriteByte(static_cast<uint8_t>(character->GetPlayerIndex()));
        message->WriteDWord(static_cast<uint32_t>(character->GetTeam()));
        g_pEngine->EndMessage(message);
    }
    // The host's player list shows the team too.
    if (Shell()) Shell()->m_HostPlayerListDirty = 1;
}

// Human players and bots with a team take part in balancing and switching.
bool MovesWithTeams(Actor* actor) {
    // Accepts null, so callers can pass the result of a dynamic_cast straight in.
    return actor && actor->GetTeamObject() && (!actor->IsAiCharacter() || actor->IsBot());
}

bool IsPost(int32_t specialty) {
    return specialty == Actor::kSpecialtyVip || specialty == Actor::kSpecialtyIntelOfficer;
}

// The VIP and the officer hold posts of the side they leave: a player moved
// takes up commando on his new side, an officer at the cameras going back to
// waiting first, and one still waiting to take up a post keeps what he is.
// Any other specialty is set again under the new team's rules.
void TakeUpSpecialtyOnNewTeam(Actor* actor) {
    const int32_t specialty = actor->GetSpecialty();
    auto* player = dynamic_cast<Player*>(actor);
    const bool holder = player && IsPost(specialty);
    // A post holder is left out here because the request for specialty 0 below replaces what he
    // has.
    if (!holder) actor->SetSpecialty(specialty);
    if (holder) {
        if (specialty == Actor::kSpecialtyIntelOfficer && player->GetLifeState() == kLifeAlive) {
            // Twice, so that the previous life state is waiting as well.
            player->SetLifeState(kLifeWaiting);
            player->SetLifeState(kLifeWaiting);
            // No death ends his watch: untold, his client would stay at the old side's cameras.
            player->SendDeathNotice();
        }
        player->RequestSpecialty(0);
    } else if (player && IsPost(player->GetRequestedSpecialty())) {
        player->RequestSpecialty(specialty);
    } else {
        return;
    }
    // The player is not null here: both branches that lead to this line have tested it, and the
    // remaining one returns.
    if (Shell()) Shell()->SendPlayerInfo(nullptr, player, MID_PLAYER_INFO);
}

// The player's detector keeps its scan mode on his screen when the server
// moves him. Gives the detector's kind he had there.
int32_t CarryScanMode(const Actor* actor, int32_t oldTeam, int32_t newTeam) {
    return MoveScanMode(actor->GetPlayerIndex(), oldTeam, newTeam);
}

// After the move is told, which puts detectors away on the clients: his
// detector, in his hand or put away, goes to his team-mates, and theirs to him.
void TellDetectorsAfterMove(Actor* actor, int32_t kind) {
    if (IsTeamId(actor->GetTeam())) TellNewTeamOfDetectors(actor, kind);
}

void MoveToTeam(Actor* actor, Team* target) {
    // Read before the join, because the scan mode is carried from the old id to the new one. The
    // calls after the join keep their order: the team change is told before the detectors, since
    // it puts them away on the clients, and the specialty is settled last, under the new team. The
    // result of JoinTeam is not looked at, so the caller checks for room first.
    const int32_t oldTeam = actor->GetTeam();
    if (Team* old = actor->GetTeamObject()) old->RemovePlayer(actor);
    TeamMgr::JoinTeam(target->GetTeamID(), actor);
    actor->SetTeamObject(target);
    const int32_t kind = CarryScanMode(actor, oldTeam, target->GetTeamID());
    TellTeamChange(actor);
    TellDetectorsAfterMove(actor, kind);
    TakeUpSpecialtyOnNewTeam(actor);
}

// The first two teams of the level (teams 0 and 1 when both exist).
bool BalancedPair(Team** first, Team** second) {
    *first = *second = nullptr;
    // Goes by slot number, so in a level with more than two teams the later ones take no part in
    // balancing.
    for (int32_t i = 0; i < Team::kTeamSlots; ++i) {
        Team* team = TeamMgr::GetTeam(i);
        if (!team) continue;
        if (!*first) *first = team;
        else if (!*second) *second = team;
    }
    return *first && *second;
}

// An imbalance is announced at one end of round and corrected at the next,
// with the sizes of that moment. The latest-listed members move.
void AutoBalance() {
    Team* a = nullptr;
    Team* b = nullptr;
    if (!BalancedPair(&a, &b)) return;
    const int32_t countA = a->GetPlayerCount();
    const int32_t countB = b->GetPlayerCount();
    const int32_t difference = countA > countB ? countA - countB : countB - countA;
    // One player more on a side cannot be evened out, so this also withdraws a correction that was
    // announced earlier.
    if (difference == 1) {
        g_Scenario.autoBalancePending = 0;
        return;
    }
    const bool needed = difference >= 2;
    // Moving half the difference evens the teams: 7 against 3 moves 2 and gives 5 against 5, while
    // 6 against 3 moves 1 and leaves 5 against 4.
    const int32_t toMove = needed ? difference / 2 : 0;
    if (g_Scenario.autoBalancePending) {
        g_Scenario.autoBalancePending = 0;
        Team* larger = countA > countB ? a : b;
        Team* target = countA > countB ? b : a;
        // The members are gathered before the first move, so the walk does not see teams change
        // under it. Taking them from the end moves the latest listed first, and the moves stop
        // early when the candidates run out or the target is full.
        Actor* candidates[ObjectLists::kMaxPlayers] = {};
        int32_t found = 0;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c && found < ObjectLists::kMaxPlayers;
             c = ObjectLists::NextPlayer(c)) {
            auto* actor = dynamic_cast<Actor*>(c);
            if (MovesWithTeams(actor) && actor->GetTeamObject() == larger) candidates[found++] = actor;
        }
        for (int32_t moved = 0; moved < toMove && found > 0 && target->HasRoom(); ++moved)
            MoveToTeam(candidates[--found], target);
        Say("Teams have been auto balanced");
    }
    if (needed) {
        Say("Teams will be auto balanced at the next end of round");
        g_Scenario.autoBalancePending = 1;
    } else {
        g_Scenario.autoBalancePending = 0;
    }
}

// The next existing team after an id, wrapping round.
Team* NextTeamAfter(int32_t teamId) {
    // The steps run up to kTeamSlots, so the team itself is tried last and is returned when it is
    // the only one. With teams 0 and 1, the search from 1 passes the empty slots and wraps to 0.
    // The id must not be negative, or the remainder could be negative too.
    for (int32_t step = 1; step <= Team::kTeamSlots; ++step)
        if (Team* team = TeamMgr::GetTeam((teamId + step) % Team::kTeamSlots)) return team;
    return nullptr;
}

// Every `flipround` ends of round the two teams trade sides; the end of round
// before a switch announces it.
void SwitchTeams() {
    const int32_t flip = g_ServerOptions.m_FlipRound;
    // With m_FlipRound at 3, the first end of round raises the count to 1, the second raises it to
    // 2 and announces the switch, and the third switches and starts again from 0. A value of 1 or
    // less switches at each end of round.
    if (g_Scenario.roundsSinceSwitch + 1 >= flip) {
        g_Scenario.roundsSinceSwitch = 0;
        Actor* movers[ObjectLists::kMaxPlayers] = {};
        int32_t oldTeams[ObjectLists::kMaxPlayers] = {};
        int32_t count = 0;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c && count < ObjectLists::kMaxPlayers;
             c = ObjectLists::NextPlayer(c)) {
            auto* actor = dynamic_cast<Actor*>(c);
            if (!MovesWithTeams(actor)) continue;
            oldTeams[count] = actor->GetTeamObject()->GetTeamID();
            // Everyone leaves his team before anyone joins, so that two full teams can trade
            // places. Moving players one at a time would find the other side still full. The old
            // id is kept in oldTeams, because the team object can no longer be asked for it in the
            // second loop.
            actor->GetTeamObject()->RemovePlayer(actor);
            movers[count++] = actor;
        }
        for (int32_t i = 0; i < count; ++i) {
            // A full team sends the player back to his own, never to none.
            Team* next = NextTeamAfter(oldTeams[i]);
            Team* joined = next && TeamMgr::JoinTeam(next->GetTeamID(), movers[i]) ? next : nullptr;
            if (!joined && TeamMgr::JoinTeam(oldTeams[i], movers[i])) joined = TeamMgr::GetTeam(oldTeams[i]);
            // A player whom neither team took gets no messages and no new team object.
            if (!joined) continue;
            movers[i]->SetTeamObject(joined);
            const int32_t kind = CarryScanMode(movers[i], oldTeams[i], joined->GetTeamID());
            TellTeamChange(movers[i]);
            TellDetectorsAfterMove(movers[i], kind);
            TakeUpSpecialtyOnNewTeam(movers[i]);
        }
        Say("Teams have been switched");
    } else {
        ++g_Scenario.roundsSinceSwitch;
    }
    if (g_Scenario.roundsSinceSwitch + 1 >= flip) Say("Teams will switch at the next end of round");
}

}  // namespace

// ---------------------------------------------------------------------------
// ScenarioMgr

void ScenarioMgr::Clear() {
    // Goes further than Init, which runs again for each new round: the timers, phase flags,
    // winner, statistics, and the switch and balance state are reset too, so nothing of the rounds
    // played is left.
    g_Scenario.objectives.RemoveAll();
    g_Scenario.scenarioTime = kDefaultScenarioTime;
    g_Scenario.cashForWin = kDefaultCashForWin;
    g_Scenario.cashForLose = kDefaultCashForLose;
    g_Scenario.nextObjectiveId = 0;
    g_Scenario.roundTimer.Clear();
    g_Scenario.endDelayTimer.Clear();
    g_Scenario.resultTimer.Clear();
    g_Scenario.roundRunning = g_Scenario.endDelay = g_Scenario.roundOver = 0;
    g_Scenario.timeShownOut = 0;
    g_Scenario.winningTeam = -1;
    g_Scenario.resultPaid = 0;
    g_Scenario.roundsSinceSwitch = 0;
    g_Scenario.autoBalancePending = 0;
    for (TeamStats& stats : g_Scenario.stats) stats = TeamStats();
    for (int32_t& bonus : g_Scenario.lossBonus) bonus = 0;
}

void ScenarioMgr::Init() {
    // The defaults come first, so a level without a Scenario object still has a time and pay. The
    // winner, the statistics, and the switch and balance state are left as they are, because
    // EndRound calls this between rounds and they have to outlive it.
    g_Scenario.scenarioTime = kDefaultScenarioTime;
    g_Scenario.cashForWin = kDefaultCashForWin;
    g_Scenario.cashForLose = kDefaultCashForLose;
    g_Scenario.roundOver = 0;
    g_Scenario.resultPaid = 0;
    g_Scenario.nextObjectiveId = 0;
    g_Scenario.objectives.RemoveAll();

    // An objective lists itself as inactive after its first update, which
    // may come before the level start: both lists are walked.
    const ClassHandle objectiveClass = g_pEngine->GetClass("Objective");
    if (objectiveClass) {
        WorldObjectWalk walk;
        for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
            if (!UTIL_IsKindOf(object, objectiveClass)) continue;
            // Added at the tail, which keeps the order of the walk; an objective whose node cannot
            // be made is not listed.
            LinkedListNode* node = g_Scenario.objectives.InsertAfter(g_Scenario.objectives.m_pTail);
            if (node) node->m_pData = g_pEngine->HandleToObject(object);
        }
    }
    for (ObjectHandle object = g_pEngine->GetNextInactiveObject(nullptr); object;
         object = g_pEngine->GetNextInactiveObject(object)) {
        // A Scenario sets its deactivation mode in its initial update, and so it is looked for
        // among the inactive objects. If there are several, the last one walked supplies the
        // values.
        if (!UTIL_IsExactClass(object, "Scenario")) continue;
        auto* scenario = dynamic_cast<Scenario*>(g_pEngine->HandleToObject(object));
        if (!scenario) continue;
        g_Scenario.scenarioTime = static_cast<float>(scenario->m_ScenarioTime);
        g_Scenario.cashForWin = scenario->m_CashForWin;
        g_Scenario.cashForLose = scenario->m_CashForLose;
    }
}

void ScenarioMgr::StartRoundTimer() {
    // Takes the time that Init has read from the level, so Init has to run first. It does not
    // clear roundOver either; that is also left to Init.
    StartScenarioTimer(&g_Scenario.roundTimer, g_Scenario.scenarioTime);
    g_Scenario.timeShownOut = 0;
    SendRoundTime();
    g_Scenario.endDelay = 0;
    g_Scenario.roundRunning = 1;
}

// With roundRunning cleared, Update returns 0 at once until StartRoundTimer runs again. The last
// winner and the paid mark stay readable.
void ScenarioMgr::StopRound() {
    g_Scenario.roundTimer.Clear();
    g_Scenario.endDelay = 0;
    g_Scenario.roundOver = 0;
    g_Scenario.timeShownOut = 0;
    g_Scenario.roundRunning = 0;
}

// Hands out the live timer and not a copy, so a caller sees each restart and can also change it.
GameTimer& ScenarioMgr::Get() { return g_Scenario.roundTimer; }

float ScenarioMgr::GetSecondsLeftToShow() {
    // A round won early still has time on its clock, but the clients were told 0 along with the
    // result. A client asking during the pause must get the same 0.
    return g_Scenario.timeShownOut ? 0.0f : g_Scenario.roundTimer.GetSecondsLeft();
}

void ScenarioMgr::ResetObjectives() {
    // Runs before the map's objects are made again, so that no entry is left pointing at an
    // objective of the old round.
    for (LinkedListNode* node = g_Scenario.objectives.m_pHead; node; node = node->m_pNext) node->m_pData = nullptr;
    g_Scenario.roundOver = 0;
    g_Scenario.nextObjectiveId = 0;
    g_Scenario.objectives.RemoveAll();
}

// Ids follow the order in which objectives ask for them and wrap from 255 to 0. Starting again
// from 0 each round lets remade objectives that ask in the same order get the same ids.
uint8_t ScenarioMgr::TakeNextObjectiveId() { return g_Scenario.nextObjectiveId++; }

int32_t ScenarioMgr::Update() {
    // Update returns 0 while no round runs or play goes on, and 1 from the end of play up to and
    // including the call that starts the next round. The later phases are tested first, so a
    // decided round cannot be decided again by the objective that ended it.
    if (!g_Scenario.roundRunning) return 0;
    const bool timeUp = g_Scenario.roundTimer.HasRunOut();

    // Each phase starts the timer of the next: kEndDelay runs before the result and kResultPause
    // after it. Clearing endDelay here means that the steps below run once per round.
    if (g_Scenario.endDelay) {
        if (!g_Scenario.endDelayTimer.HasRunOut()) return 1;
        g_Scenario.endDelay = 0;
        StartScenarioTimer(&g_Scenario.resultTimer, kResultPause);
        SendToAll(MID_HUD_METERS_RESET);
        g_Scenario.timeShownOut = 1;
        TeamMgr::ResetSpawnTimers();
        SecurityCamera::ResetCount();
        // A round already paid (a human's death in a scripted game) is not paid again.
        if (!g_Scenario.resultPaid) CheckForWin();
        if (Shell()) ++Shell()->m_RoundsPlayed;
        g_Scenario.roundOver = 1;
        return 1;
    }

    if (g_Scenario.roundOver) {
        if (!g_Scenario.resultTimer.HasRunOut()) return 1;
        if (GameType() == kGameTypeSinglePlayer) {
            // A won mission repeats its message until the engine ends the game;
            // the player's side wins it through the team it is allied to too.
            if (Shell() && TeamWon(Shell()->GetStartTeam(), g_Scenario.winningTeam)) {
                SendToAll(MID_SP_COMPLETED);
                return 1;
            }
            // A mission that was not won is started over.
            EndRound();
            g_Scenario.roundOver = 0;
            return 1;
        }
        if (Shell() && (Shell()->m_NextMapChosen || Shell()->m_MapSwitchAnnounced)) {
            // These two outlive a round because Init leaves them alone, so they are reset by hand
            // before the map changes.
            g_Scenario.roundsSinceSwitch = 0;
            g_Scenario.autoBalancePending = 0;
            Shell()->StartNextLevel();
        } else {
            EndRound();
            g_Scenario.roundOver = 0;
        }
        return 1;
    }

    if (!AWinningObjectiveEnded() && !timeUp) return 0;

    // Only the wait starts here. The winner is read when it has passed, so a team marked as won in
    // the meantime still counts.
    g_Scenario.endDelay = 1;
    StartScenarioTimer(&g_Scenario.endDelayTimer, kEndDelay);
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor || actor->GetLifeState() == kLifeWaiting) continue;
        // Set twice so that the previous life state is observing as well, as is done for the
        // officer who changes sides. Players still waiting are left out, so they go on waiting in
        // the next round.
        actor->SetLifeState(kLifeObserving);
        actor->SetLifeState(kLifeObserving);
        actor->SendDeathNotice();
    }
    return 1;
}

// A round count as its byte: a long map's count stops at 255 rather than
// starting again from 0.
namespace {
// A count of 300 goes out as 255, where a plain cast would give 44.
uint8_t CountByte(int32_t count) { return static_cast<uint8_t>(std::clamp(count, 0, 255)); }
}  // namespace

void ScenarioMgr::CheckForWin() {
    // Marked first, so that Update does not pay the same round again. The rest depends on its
    // order: the winner is needed for the teams' streaks and bonuses, the bonuses for the players'
    // pay, and the sums made while paying for the statistics messages at the end.
    g_Scenario.resultPaid = 1;
    for (TeamStats& stats : g_Scenario.stats) stats = TeamStats();

    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* ai = dynamic_cast<aiPlayer*>(c);
        if (ai && !ai->GetClient() && ai->m_AiKind == AITYPE_HOSTAGE) ai->NotifyRoundEnd();
    }

    // Stays -1 when no team is marked. If more than one is marked, each further one is reported as
    // an error and the one in the highest slot is kept.
    int32_t winner = -1;
    for (int32_t i = 0; i < Team::kTeamSlots; ++i) {
        Team* team = TeamMgr::GetTeam(i);
        if (!team || !team->m_Won) continue;
        if (winner != -1) {
            g_pEngine->SetErrorLocation("object/ScenarioMgr", kWinReportLine);
            g_pEngine->ReportError("object", "A team has all ready won!\n");
        }
        winner = team->GetTeamID();
    }
    g_Scenario.winningTeam = winner;

    for (int32_t i = 0; i < Team::kTeamSlots; ++i) {
        Team* team = TeamMgr::GetTeam(i);
        // Cleared even for a slot without a team, so that no bonus from an earlier round is left
        // behind.
        g_Scenario.lossBonus[i] = 0;
        if (!team) continue;
        const char* name = team->GetDisplayNameText();
        // Teams allied to the winner take this branch too, so they get the win on their record and
        // their streak of losses ends.
        if (TeamWon(team->GetTeamID(), winner)) {
            ++team->m_RoundsWon;
            team->m_ConsecutiveLosses = 0;
            ++team->m_ConsecutiveWins;
            ServerSoundUtil::PlayTeamSound(kWinSound, team->GetTeamID());
            if (g_pServerLog) {
                g_pServerLog->LogTextEvent(kEventWins, name);
                g_pServerLog->LogTeamCashEvent(kEventTeamCash, name, g_Scenario.cashForWin);
            }
            continue;
        }
        // A losing streak earns a bonus from the third loss on, up to the cap.
        int32_t bonus = 0;
        // The streak is read before this loss is added to it. A team with two losses behind it
        // gets one kLossBonusStep for its third, and two steps for its fourth, until the cap. A
        // round without a winner pays no bonus but still lengthens the streak.
        if (winner != -1 && team->m_ConsecutiveLosses > 1) {
            bonus = kLossBonusStep * (team->m_ConsecutiveLosses - 1);
            if (bonus > kLossBonusCap) bonus = kLossBonusCap;
        }
        g_Scenario.lossBonus[i] = bonus;
        team->m_ConsecutiveWins = 0;
        ++team->m_RoundsLost;
        ++team->m_ConsecutiveLosses;
        ServerSoundUtil::PlayTeamSound(kLoseSound, team->GetTeamID());
        if (g_pServerLog) {
            g_pServerLog->LogTextEvent(kEventLoses, name);
            g_pServerLog->LogTeamCashEvent(kEventTeamCash, name, LosingPay(bonus));
        }
    }

    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor || (actor->IsAiCharacter() && !actor->IsBot())) continue;
        const int32_t life = actor->GetLifeState();
        // Observers have to be paid: on the usual path Update has already put the players who were
        // in the round into that state.
        if (life == kLifeNone || life == kLifeWaiting) continue;
        const int32_t teamId = actor->GetTeam();
        // The plain losing pay stands when nobody won or the player has no valid team; a bonus is
        // added just when some team did win.
        int32_t amount = g_Scenario.cashForLose;
        if (TeamWon(teamId, winner)) amount = g_Scenario.cashForWin;
        else if (winner != -1 && IsTeamId(teamId)) amount = LosingPay(g_Scenario.lossBonus[teamId]);
        actor->AddCash(amount);
        // A player without a valid team keeps his pay but is left out of the sums, because the id
        // is the index into them.
        if (!IsTeamId(teamId)) continue;
        TeamStats& stats = g_Scenario.stats[teamId];
        stats.m_Kills += actor->GetFrags();
        stats.m_Deaths += actor->GetDeaths();
        stats.m_Assists += actor->m_Assists;
        stats.m_TeamKills += actor->m_TeamKills;
    }

    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(kRoundEndResult);
        // With no winner, -1 travels as 0xFFFFFFFF. Three bytes follow for each existing team,
        // with no count ahead of them.
        message->WriteDWord(static_cast<uint32_t>(winner));
        for (int32_t i = 0; i < Team::kTeamSlots; ++i) {
            const Team* team = TeamMgr::GetTeam(i);
            if (!team) continue;
            message->WriteByte(static_cast<uint8_t>(team->GetTeamID()));
            message->WriteByte(CountByte(team->m_RoundsWon));
            message->WriteByte(CountByte(team->m_RoundsLost));
        }
        SendServerMessage(message, MID_ROUND_END, nullptr, kRoundMessageFlags);
    }
    for (int32_t i = 0; i < Team::kTeamSlots; ++i) {
        if (!TeamMgr::GetTeam(i)) continue;
        EngineMessage* message = NewServerMessage();
        if (!message) continue;
        const TeamStats& stats = g_Scenario.stats[i];
        message->WriteByte(kRoundEndStats);
        message->WriteByte(static_cast<uint8_t>(i));
        // The order sent is kills, deaths, team kills, assists, which is not the order of the sums
        // above; whoever reads the message has to follow this one.
        for (int32_t value : {stats.m_Kills, stats.m_Deaths, stats.m_TeamKills, stats.m_Assists})
            message->WriteDWord(static_cast<uint32_t>(value));
        SendServerMessage(message, MID_ROUND_END, nullptr, kRoundMessageFlags);
    }
}

// The engine makes the round's objects again; those it keeps (cameras,
// counters, volumes, effects) are put back as the level made them.
void ScenarioMgr::RemakeRoundObjects(const char* mapName) {
    // The lists that hold round objects are emptied before RunWorldList makes the objects again,
    // and the cameras are listed anew before they are reset. The AI manager is reset first and
    // started last, when the rest is in place. With a null map name nothing is remade, but the
    // resets still run.
    aiWorldManager::Reset();
    UTIL_RemoveObjectiveItems();
    ObjectLists::ReleaseAllGrenades();
    ObjectLists::ClearDroppedObjects();
    ObjectLists::ClearSecurityCameras();
    ResetObjectives();
    if (mapName) g_pEngine->RunWorldList(mapName, kWorldListRound);
    ObjectLists::ListSecurityCameras();
    SecurityCamera::ResetAll();
    Counter::ResetAll();
    TriggerVolumes_ResetAll();
    Sectors_ResetAll();
    EffectObjects_ResetAll();
    Speakers_ResetAll();
    aiWorldManager::LevelStart();
}

void ScenarioMgr::EndRound() {
    // The objects come first because Init, further down, collects the objectives it finds in the
    // world. The players' round state is reset before teams are changed and anyone is spawned.
    RemakeRoundObjects(Shell() ? Shell()->GetWholeMapName() : nullptr);
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor) continue;
        actor->ResetRoundState();
        auto* ai = dynamic_cast<aiPlayer*>(actor);
        // AI characters that are not bots are spawned here, since SpawnForNewRound passes them
        // over.
        if (ai && !ai->IsBot()) ai->Spawn();
        if (ClientHandle client = actor->GetClient()) VehicleRegistry::BroadcastStates(client);
        if (Shell()) Shell()->SendPlayerListEntry(actor);
    }
    Init();
    StartRoundTimer();
    SendToAll(MID_ROUND_START);
    for (IntelWaypoints& waypoints : g_TeamIntelWaypoints) waypoints.Clear();
    TeamMgr::ResetSpawns();
    const int32_t gameType = GameType();
    if (gameType == kGameTypeMultiplayer || gameType == kGameTypeMultiplayerAlt) {
        if (g_ServerOptions.m_AutoTeamBalance) AutoBalance();
        // Comes after balancing, so the sides trade places with their corrected sizes. Exactly two
        // teams are required because each player goes to the next team in line, which is a trade
        // of sides only between two.
        if (g_ServerOptions.m_TeamFlip && TeamMgr::GetTeamCount() == 2) SwitchTeams();
    }
    SpawnForNewRound();
    RespawnItems();
    // StartRoundTimer has already sent the time once; this sends what is left after the work of
    // restarting.
    SendRoundTime();
}

// Bots with a team and every human player but those still waiting to join
// are spawned by their teams, humans with a restocked loadout. A level
// without teams has no spawn waves: its players come back at the last start
// point, where they first spawned.
void ScenarioMgr::SpawnForNewRound() {
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor) continue;
        Team* team = actor->GetTeamObject();
        if (actor->IsAiCharacter()) {
            // A bot without a team is not spawned.
            if (actor->IsBot() && team) team->SpawnPlayer(actor);
            continue;
        }
        if (actor->GetLifeState() == kLifeWaiting) continue;
        // The loadout is filled up before the spawn, whichever of the two ways the player comes
        // back.
        actor->RestockLoadout();
        // In a level that does have teams, a player without one is not spawned.
        if (team) team->SpawnPlayer(actor);
        else if (TeamMgr::GetTeamCount() == 0) Team::SpawnAtStartPoint(actor);
    }
}

// Spawners carry bit 0x100 in their second flag word (their creation record puts it there).
void ScenarioMgr::RespawnItems() {
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object)) {
        uint32_t flags = 0;
        // Without g_pEngineCommon the flags cannot be read, and no spawner is started again.
        if (!g_pEngineCommon || g_pEngineCommon->GetObjectFlags(object, 1, &flags) != RESULT_OK) continue;
        if (!(flags & kSpawnerFlag)) continue;
        char name[64] = {};
        // The flag alone does not tell which kind of spawner this is, so the class name chooses
        // the type to cast to; a flagged object of another class is left alone.
        if (g_pEngine->GetClassName(g_pEngine->GetObjectClass(object), name, sizeof(name)) != RESULT_OK) continue;
        if (std::strcmp(name, "GunSpawner") == 0) {
            if (auto* spawner = dynamic_cast<GunSpawner*>(g_pEngine->HandleToObject(object))) spawner->Respawn();
        } else if (std::strcmp(name, "EquipItemSpawner") == 0) {
            if (auto* spawner = dynamic_cast<EquipItemSpawner*>(g_pEngine->HandleToObject(object))) spawner->Respawn();
        }
    }
}

float ScenarioMgr::GetScenarioTime() { return g_Scenario.scenarioTime; }
int32_t ScenarioMgr::GetCashForWin() { return g_Scenario.cashForWin; }
int32_t ScenarioMgr::GetCashForLose() { return g_Scenario.cashForLose; }
int32_t ScenarioMgr::GetObjectiveCount() { return g_Scenario.objectives.m_nCount; }
bool ScenarioMgr::IsRoundRunning() { return g_Scenario.roundRunning != 0; }
bool ScenarioMgr::IsEndDelay() { return g_Scenario.endDelay != 0; }
// A round not started yet is not decided: starting it ends it at once when
// a winning objective ended before the start.
bool ScenarioMgr::IsRoundDecided() {
    if (!g_Scenario.roundRunning) return false;
    // The last test covers the moment between a winning objective ending and the Update that
    // starts the end delay. A clock that has run out does not count until Update has seen it.
    return g_Scenario.endDelay != 0 || g_Scenario.roundOver != 0 || AWinningObjectiveEnded();
}
bool ScenarioMgr::IsRoundOver() { return g_Scenario.roundOver != 0; }
bool ScenarioMgr::IsResultPaid() { return g_Scenario.resultPaid != 0; }
int32_t ScenarioMgr::GetWinningTeam() { return g_Scenario.winningTeam; }
bool ScenarioMgr::IsWonByAnotherObjective(int32_t teamId, const Objective* except) {
    for (LinkedListNode* node = g_Scenario.objectives.m_pHead; node; node = node->m_pNext) {
        auto* objective = static_cast<Objective*>(node->m_pData);
        // Only completed objectives count here, not failed ones. The objective passed as except is
        // left out by address, so one can ask whether its team has won without it.
        if (objective && objective != except && objective->IsWinningObjective() && objective->IsCompleted() &&
            objective->GetCompletingTeamId() == teamId)
            return true;
    }
    return false;
}
int32_t ScenarioMgr::GetRoundsSinceSwitch() { return g_Scenario.roundsSinceSwitch; }
bool ScenarioMgr::IsAutoBalancePending() { return g_Scenario.autoBalancePending != 0; }
void ScenarioMgr::SetAutoBalancePending(bool pending) { g_Scenario.autoBalancePending = pending ? 1 : 0; }

const ScenarioMgr::TeamStats& ScenarioMgr::GetTeamStats(int32_t teamId) {
    static const TeamStats kNone;
    // An id outside the slots gets a shared empty record instead of a read past the array. For a
    // valid id the reference is to live data, which the next CheckForWin overwrites.
    return IsTeamId(teamId) ? g_Scenario.stats[teamId] : kNone;
}

// ---------------------------------------------------------------------------
// Scenario

namespace {

PropertyDefinition g_ScenarioProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    LongProperty("ScenarioTime", 600.0f),
    LongProperty("CashForWin", 4000.0f),
    LongProperty("CashForLose", 3000.0f),
    TextProperty("DescriptionPara1", 0x40000),
    TextProperty("DescriptionPara2", 0x40000),
    TextProperty("DescriptionPara3", 0x40000),
    TextProperty("Location", 0),
    TextProperty("Month", 0x20000),
    TextProperty("Day", 0x20000),
    TextProperty("Year", 0x20000),
    TextProperty("Hour", 0x20000),
    TextProperty("Minutes", 0x20000),
    TextProperty("SatImage", 0x4000),
    LongProperty("Longitude", 0.0f),
    LongProperty("Latitude", 0.0f),
};

constexpr const char* kMonthNames[] = {"January", "Feburary", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Joins the editor's virtual call to the static Scenario function, which needs no object; the
// first argument is not used.
class ScenarioPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        return Scenario::ListStringChoices(propName, strings, count, maxStrings, maxLength);
    }
};

}  // namespace

ClassDefinition g_ClassDef_Scenario = MakeClassDefinition<Scenario>("Scenario", &g_ClassDef_BaseVirtual, 0,
                                                                    g_ScenarioProps, &MakeEditorPlugin<ScenarioPlugin>);

Scenario::~Scenario() {
    // The name is freed only while the engine pointer is set; otherwise the handle is just
    // dropped.
    if (m_hName && g_pEngine) g_pEngine->FreeHString(m_hName);
    m_hName = nullptr;
}

void Scenario::OnPrecreate(ObjectCreateRecord* /*record*/) {
    // A property is taken only when its read succeeds, so one the level does not set leaves the
    // member's default. The name is read first because the message about a bad ScenarioTime prints
    // it.
    PropertyValue value;
    if (g_pEngine->GetPropGeneric("Name", &value) == RESULT_OK) {
        // Frees the earlier name, so a second call does not leak its handle.
        if (m_hName) g_pEngine->FreeHString(m_hName);
        m_hName = g_pEngine->CreateHString(value.text);
    }
    // A round of no time would end as it starts, over and over: such a time keeps the default.
    if (g_pEngine->GetPropGeneric("ScenarioTime", &value) == RESULT_OK) {
        if (value.longValue > 0)
            m_ScenarioTime = value.longValue;
        else
            g_pEngine->ConsolePrint("Scenario \"%s\": ScenarioTime %d is not above 0; %d used",
                                    m_hName ? g_pEngine->GetHStringText(m_hName) : "", value.longValue, m_ScenarioTime);
    }
    if (g_pEngine->GetPropGeneric("CashForWin", &value) == RESULT_OK) m_CashForWin = value.longValue;
    if (g_pEngine->GetPropGeneric("CashForLose", &value) == RESULT_OK) m_CashForLose = value.longValue;
}

void Scenario::OnInitialUpdate(uint32_t /*precreateBits*/) { g_pEngine->SetDeactivationMode(m_hObject, 1); }

uint32_t Scenario::ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                     uint32_t maxLength) {
    // PLUGIN_NOT_HANDLED means that the property has no list here. A known property returns 0 even
    // when the missing buffers let nothing be written. Names are compared without regard to case.
    if (!propName) return PLUGIN_NOT_HANDLED;
    struct NumberList {
        const char* property;
        int first, last;
        const char* format;
    };
    // Both ends of a range are offered: Minutes gives 60 entries, from "00" to "59", padded to two
    // digits by its format.
    static constexpr NumberList kNumberLists[] = {
        {"Day", 1, 31, "%d"}, {"Year", 2001, 2010, "%d"}, {"Hour", 0, 24, "%d"}, {"Minutes", 0, 59, "%02d"}};
    const NumberList* numbers = nullptr;
    for (const NumberList& list : kNumberLists)
        if (strcasecmp(propName, list.property) == 0) numbers = &list;
    const bool month = strcasecmp(propName, "Month") == 0;
    const bool paragraph = strcasecmp(propName, "DescriptionPara1") == 0 ||
                           strcasecmp(propName, "DescriptionPara2") == 0 ||
                           strcasecmp(propName, "DescriptionPara3") == 0;
    if (!numbers && !month && !paragraph) return PLUGIN_NOT_HANDLED;
    if (!strings || !count || maxLength == 0) return 0;
    *count = 0;
    auto add = [&](const char* text) {
        // Refuses at maxStrings or at the first null buffer, and the loops below stop on that. The
        // count rises only with a string written, so it ends as the number of valid entries; a
        // text longer than maxLength allows is cut.
        if (*count >= maxStrings || !strings[*count]) return false;
        std::snprintf(strings[(*count)++], maxLength, "%s", text);
        return true;
    };
    char number[16];
    if (numbers) {
        for (int value = numbers->first; value <= numbers->last; ++value) {
            std::snprintf(number, sizeof(number), numbers->format, value);
            if (!add(number)) break;
        }
    } else if (month) {
        for (const char* name : kMonthNames)
            if (!add(name)) break;
    } else {
        for (int i = 0; i < StringIdTable::Count(); ++i) {
            const char* name = StringIdTable::Rows()[i].name;
            // Compares the 9 characters of the prefix, so a name such as IDS_BRIEF1 passes. The
            // prefix test has to stand first, as add would otherwise store every row.
            if (std::strncmp(name, "IDS_BRIEF", 9) == 0 && !add(name)) break;
        }
    }
    return 0;
}
