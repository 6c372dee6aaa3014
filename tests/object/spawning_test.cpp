#include "object/spawning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "object/server_utils.h"
#include "tests/object/match_world.h"

namespace {

using kntest::ManagerObject;
using kntest::MatchWorld;
using kntest::PointObject;
using kntest::StartPointObject;
using kntest::TeamObject;

class SpawningTest : public MatchWorld {
protected:
    // Runs frames until the condition holds; false when it did not within the time.
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        const float end = core().Time() + seconds;
        while (!done()) {
            if (core().Time() >= end) return false;
            engine.RunFrame(kFrame);
        }
        return true;
    }
    // The status bytes (147) the player's client was sent.
    std::vector<uint8_t> Statuses(Player* player) {
        std::vector<uint8_t> bytes;
        for (const auto& sent : SentTo(player, MID_PLAYER_STATUS)) bytes.push_back(sent.bytes.at(0));
        return bytes;
    }
    float LastWait(Player* player) {
        const auto waits = SentTo(player, MID_SPAWN_WAIT_TIME);
        return waits.empty() ? -1.0f : standin::MessageDecoder(core(), waits.back()).Float();
    }
    static Vector3 PositionOf(Actor* actor) {
        Vector3 pos;
        g_pEngine->GetObjectPos(actor->m_hObject, &pos);
        return pos;
    }
};

// Time 30, DeployTime 15 at the initial manager: placed at once, the wave
// timer from the next update, status 1 when the deploy phase begins, a ready
// player released on the next update (status 0), and the round leaves its
// initial phase with that wave.
TEST_F(SpawningTest, AWaveOnTheClock) {
    Start(kntest::TwoTeamWorld(600, 30, 15));
    Team* blue = TeamMgr::GetTeam(0);
    SpawnManager* insertion = blue->GetInitialSpawn();
    Player* player = JoinTeam(1, 0);
    Forget();
    SendAs(player, MID_SELECT_SPECIALTY);
    EXPECT_EQ(player->GetLifeState(), 10);
    EXPECT_EQ(player->GetSpawnFlag(), 1);
    EXPECT_EQ(PositionOf(player).x, -100.0f) << "placed on the first point at once";
    EXPECT_EQ(insertion->GetWaiting(player->GetPlayerIndex()), player);
    EXPECT_EQ(insertion->m_WaveTimer.m_Active, 0);

    Run(2 * kFrame);
    EXPECT_EQ(insertion->m_WaveTimer.m_Active, 1) << "the wave timer starts on the next update";
    EXPECT_NEAR(LastWait(player), 30.0f, 0.15f) << "told once the timer runs";
    Forget();

    ASSERT_TRUE(RunUntil([&] { return !Statuses(player).empty(); }, 31.0f));
    EXPECT_EQ(Statuses(player), std::vector<uint8_t>{1});
    EXPECT_EQ(insertion->m_DeployTimer.m_Active, 1);
    EXPECT_EQ(player->GetLifeState(), 10);
    Forget();
    Run(kFrame);
    EXPECT_EQ(Statuses(player), std::vector<uint8_t>{0}) << "a ready player goes at the next update";
    EXPECT_EQ(player->GetLifeState(), 3);
    EXPECT_EQ(insertion->GetWaiting(player->GetPlayerIndex()), nullptr);
    EXPECT_TRUE(blue->InInitialPhase()) << "until the wave is out";
    ASSERT_TRUE(RunUntil([&] { return !insertion->m_DeployTimer.m_Active; }, 16.0f));
    EXPECT_FALSE(blue->InInitialPhase());
}

// A player queued while a deploy phase has 5 s left is told 5 + 2 x 30 s.
TEST_F(SpawningTest, ALateArrivalIsToldTheDeployRestAndTwoWaves) {
    Start(kntest::TwoTeamWorld(600, 30, 15));
    SpawnManager* wave = TeamMgr::GetTeam(0)->GetGroup(0);
    Player* first = JoinTeam(1, 0);
    wave->SpawnPlayer(first);
    ASSERT_TRUE(RunUntil([&] { return wave->m_DeployTimer.m_Active && wave->m_DeployTimer.GetRemaining() <= 5.0f; },
                         50.0f));
    Player* late = JoinTeam(2, 0);
    const float rest = wave->m_DeployTimer.GetRemaining();
    wave->SpawnPlayer(late);
    EXPECT_NEAR(LastWait(late), rest + 60.0f, 0.001f);
    EXPECT_NEAR(LastWait(late), 65.0f, 0.15f);
}

// A player who is not ready when the deploy phase ends is released by the
// initial manager and kept, told status 0, for the next wave at a spawn group.
TEST_F(SpawningTest, ThePhaseEndReleasesTheUnreadyOnlyAtTheInitialManager) {
    for (bool initial : {true, false}) {
        SCOPED_TRACE(initial ? "initial manager" : "spawn group");
        Start(kntest::TwoTeamWorld(600, 2, 1));
        Team* blue = TeamMgr::GetTeam(0);
        SpawnManager* manager = initial ? blue->GetInitialSpawn() : blue->GetGroup(0);
        Player* player = JoinTeam(1, 0);
        manager->SpawnPlayer(player);
        ASSERT_TRUE(RunUntil([&] { return manager->m_DeployTimer.m_Active != 0; }, 3.0f));
        Forget();
        while (manager->m_DeployTimer.m_Active) {
            player->SetFading(1);  // still fading in: not ready
            engine.RunFrame(kFrame);
        }
        EXPECT_EQ(Statuses(player).front(), 0) << "told that it waits";
        EXPECT_EQ(manager->GetWaiting(player->GetPlayerIndex()) == nullptr, initial);
        EXPECT_EQ(manager->GetSpawnObject(0)->m_pHeld == nullptr, initial);
        if (!initial) {
            EXPECT_NE(manager->m_Waiting, 0) << "the next wave starts for it";
        }
    }
}

// One player more than the manager has points: the last one queued gets a
// point the wave freed when its deploy phase ends; the insertion's phase end
// releases it at once, a spawn group's next wave takes it.
TEST_F(SpawningTest, APlayerQueuedWithoutAPointGetsOneTheWaveFreed) {
    for (bool initial : {true, false}) {
        SCOPED_TRACE(initial ? "initial manager" : "spawn group");
        Start(kntest::TwoTeamWorld(600, 2, 1));
        SpawnManager* manager = initial ? TeamMgr::GetTeam(0)->GetInitialSpawn() : TeamMgr::GetTeam(0)->GetGroup(0);
        const int32_t points = manager->GetSpawnObjectCount();
        std::vector<Player*> players;
        for (int32_t i = 0; i <= points; ++i) {
            players.push_back(JoinTeam(static_cast<uint32_t>(i + 1), 0));
            manager->SpawnPlayer(players.back());
        }
        Player* last = players.back();
        EXPECT_EQ(last->GetLifeState(), 1) << "no point: queued, not placed";
        ASSERT_TRUE(RunUntil([&] { return manager->m_DeployTimer.m_Active != 0; }, 3.0f));
        ASSERT_TRUE(RunUntil([&] { return manager->m_DeployTimer.m_Active == 0; }, 2.0f));
        EXPECT_EQ(players.front()->GetLifeState(), 3);
        if (initial) {
            EXPECT_EQ(last->GetLifeState(), 3) << "released with the insertion's phase end";
        } else {
            EXPECT_EQ(manager->GetSpawnObject(0)->m_pHeld, last) << "placed for the next wave";
            ASSERT_TRUE(RunUntil([&] { return last->GetLifeState() == 3; }, 4.0f));
        }
        EXPECT_EQ(manager->GetWaiting(last->GetPlayerIndex()), nullptr);
    }
}

// More players queued at the insertion than twice its points: those still
// queued when the wave ends the initial phase go with the group's next wave.
TEST_F(SpawningTest, PlayersLeftAtTheInsertionGoWithTheGroupsNextWave) {
    Start(kntest::TwoTeamWorld(600, 2, 1));
    Team* blue = TeamMgr::GetTeam(0);
    SpawnManager* insertion = blue->GetInitialSpawn();
    ASSERT_EQ(insertion->GetSpawnObjectCount(), 3);
    std::vector<Player*> players;
    for (uint32_t i = 1; i <= 7; ++i) {
        players.push_back(JoinTeam(i, 0));
        SendAs(players.back(), MID_SELECT_SPECIALTY);
    }
    ASSERT_TRUE(RunUntil([&] { return !blue->InInitialPhase(); }, 5.0f));
    Player* last = players.back();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(players[i]->GetLifeState(), 3) << "released at the insertion: " << i;
    EXPECT_EQ(insertion->GetWaiting(last->GetPlayerIndex()), nullptr);
    EXPECT_EQ(blue->GetGroup(0)->GetWaiting(last->GetPlayerIndex()), last);
    EXPECT_EQ(PositionOf(last).x, -200.0f) << "placed at the group";
    Run(5.0f);
    for (Player* player : players) EXPECT_EQ(player->GetLifeState(), 3) << player->GetPlayerIndex();
}

// A group's wave that ends the initial phase while a player is still fading in
// at the insertion: he is told the insertion's deploy phase is over for him and
// goes with the group's next wave.
TEST_F(SpawningTest, AGroupWaveEndingTheInitialPhaseTakesThoseStillAtTheInsertion) {
    Start({TeamObject(0, "Blue", 12, "In", {"Wave"}), ManagerObject("In", 2, 10), ManagerObject("Wave", 0, 0, true),
           PointObject("P1", "In", "1 0 0"), PointObject("P2", "In", "1 0 50"), PointObject("W1", "Wave", "2 0 0")});
    Team* team = TeamMgr::GetTeam(0);
    SpawnManager* insertion = team->GetInitialSpawn();
    Player* first = JoinTeam(1, 0);
    SendAs(first, MID_SELECT_SPECIALTY);  // starts the insertion's wave timer
    Run(1.7f);
    Player* fading = JoinTeam(2, 0);
    SendAs(fading, MID_SELECT_SPECIALTY);  // placed 0.3 s before the deploy phase
    ASSERT_TRUE(RunUntil([&] { return insertion->m_DeployTimer.m_Active != 0; }, 1.0f));
    Player* late = JoinTeam(3, 0);
    SendAs(late, MID_SELECT_SPECIALTY);  // goes to the group, whose wave is instant
    Forget();
    ASSERT_TRUE(RunUntil([&] { return !team->InInitialPhase(); }, 1.0f));
    EXPECT_EQ(fading->GetLifeState(), 10) << "still fading in";
    EXPECT_EQ(insertion->GetWaiting(fading->GetPlayerIndex()), nullptr);
    EXPECT_EQ(insertion->GetSpawnObject(1)->m_pHeld, nullptr);
    ASSERT_FALSE(Statuses(fading).empty());
    EXPECT_EQ(Statuses(fading).front(), 0);
    ASSERT_TRUE(RunUntil([&] { return fading->GetLifeState() == 3; }, 5.0f));
    EXPECT_EQ(PositionOf(fading).x, 2.0f) << "released at the group";
    EXPECT_EQ(Statuses(fading).back(), 0);
    EXPECT_EQ(first->GetLifeState(), 3);
    EXPECT_EQ(late->GetLifeState(), 3);
}

// A player still held at a group's point when the round ends is let go by the
// round reset: the point is free in the next round, and its next wave does not
// release him again while he is alive.
TEST_F(SpawningTest, TheRoundResetLetsGoOfHeldPlayers) {
    Start(kntest::TwoTeamWorld(10, 2, 1));
    Team* blue = TeamMgr::GetTeam(0);
    SpawnManager* wave = blue->GetGroup(0);
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* red = JoinTeam(3, 1);
    for (Player* p : {a, b, red}) SendAs(p, MID_SELECT_SPECIALTY);
    Run(8.5f);
    ASSERT_EQ(a->GetLifeState(), 3);
    ASSERT_FALSE(blue->InInitialPhase());
    a->SetLifeState(6);  // dies shortly before the round ends: held at the group
    Frame(kFrame);
    ASSERT_EQ(wave->GetSpawnObject(0)->m_pHeld, a);
    Forget();
    ASSERT_TRUE(RunUntil([&] { return !SentToAll(MID_ROUND_END).empty(); }, 5.0f));
    ASSERT_TRUE(RunUntil([&] { return !SentToAll(MID_ROUND_START).empty(); }, 30.0f));
    ASSERT_TRUE(RunUntil([&] { return a->GetLifeState() == 3 && b->GetLifeState() == 3; }, 6.0f));
    EXPECT_EQ(wave->GetSpawnObject(0)->m_pHeld, nullptr);
    EXPECT_EQ(wave->GetSpawnObject(0)->m_InUse, 0);
    // A walks off; B dies and goes with the group's wave.
    const Vector3 away(500.0f, 0.0f, 0.0f);
    a->Teleport(away, Rotation());
    Forget();
    b->SetLifeState(6);
    Frame(kFrame);
    EXPECT_EQ(PositionOf(b).x, -200.0f);
    EXPECT_EQ(wave->GetSpawnObject(0)->m_pHeld, b) << "the first point is free for him";
    ASSERT_TRUE(RunUntil([&] { return b->GetLifeState() == 3; }, 6.0f));
    EXPECT_TRUE(Statuses(a).empty()) << "A, alive all along, was released again";
    EXPECT_EQ(PositionOf(a).x, 500.0f);
}

TEST_F(SpawningTest, ZeroTimesGiveInstantWaves) {
    for (bool group : {false, true}) {
        SCOPED_TRACE(group ? "spawn group" : "initial manager");
        Start({TeamObject(0, "Blue", 12, group ? "" : "In", {group ? "Wave" : ""}), ManagerObject("In", 0, 0),
               ManagerObject("Wave", 0, 0, true), PointObject("P1", "In", "1 0 0"), PointObject("W1", "Wave", "2 0 0")});
        Player* player = JoinTeam(1, 0);
        SendAs(player, MID_SELECT_SPECIALTY);
        EXPECT_EQ(player->GetLifeState(), 10);
        Run(1.5f);  // the fade-in makes the player ready after a second
        EXPECT_EQ(player->GetLifeState(), 3);
    }
}

// A wave or deploy time below 0 counts as 0, with a console line naming the
// manager: a player queued while such a deploy phase runs is not told a
// negative wait, and the waves come at once.
TEST_F(SpawningTest, TimesBelowZeroCountAsZero) {
    Load({TeamObject(0, "Blue", 12, "", {"Wave"}), ManagerObject("Wave", -30, -15, true),
          PointObject("W1", "Wave", "2 0 0"), PointObject("W2", "Wave", "2 0 50")});
    for (const char* said : {"\"Wave\": Time -30", "\"Wave\": DeployTime -15"}) {
        const auto& lines = core().ConsoleLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(said) != std::string::npos; }),
                  1)
            << said;
    }
    Frame(kFrame);
    SpawnManager* wave = TeamMgr::GetTeam(0)->GetGroup(0);
    EXPECT_EQ(wave->m_Time, 0);
    EXPECT_EQ(wave->m_DeployTime, 0);
    Player* first = JoinTeam(1, 0);
    wave->SpawnPlayer(first);
    ASSERT_TRUE(RunUntil([&] { return wave->m_DeployTimer.m_Active != 0; }, 1.0f));
    Player* late = JoinTeam(2, 0);
    wave->SpawnPlayer(late);
    EXPECT_GE(LastWait(late), 0.0f);
    ASSERT_TRUE(RunUntil([&] { return first->GetLifeState() == 3 && late->GetLifeState() == 3; }, 5.0f));
}

TEST_F(SpawningTest, MessageSetActiveMakesAGroupCurrentAtOnce) {
    Start({TeamObject(0, "Blue", 12, "", {"G1", "G2", "G3"}), ManagerObject("G1", 30, 15, true),
           ManagerObject("G2", 30, 15), ManagerObject("G3", 30, 15), PointObject("P1", "G1", "1 0 0"),
           PointObject("P2", "G2", "2 0 0"), PointObject("P3", "G3", "3 0 0")});
    Team* team = TeamMgr::GetTeam(0);
    EXPECT_EQ(team->GetCurrentGroup(), 0);
    auto send = [&](SpawnManager* target, std::vector<uint8_t> bytes) {
        auto message = core().NewMessage();
        for (uint8_t b : bytes) message->WriteByte(b);
        engine.SendToObject(message.get(), MID_SET_ACTIVE, nullptr, target->m_hObject, 0);
    };
    send(team->GetGroup(2), {1});
    send(team->GetGroup(2), {});
    EXPECT_EQ(team->GetCurrentGroup(), 0) << "a non-zero or missing byte does nothing";
    send(team->GetGroup(2), {0});
    EXPECT_EQ(team->GetCurrentGroup(), 2);
    Player* player = JoinTeam(1, 0);
    SendAs(player, MID_SELECT_SPECIALTY);
    EXPECT_EQ(PositionOf(player).x, 3.0f) << "the next wave comes from group 2";
}

TEST_F(SpawningTest, ARepeatedRequestChangesNothing) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0);
    SendAs(player, MID_SELECT_SPECIALTY);
    SpawnManager* insertion = TeamMgr::GetTeam(0)->GetInitialSpawn();
    insertion->SpawnPlayer(player);
    SendAs(player, MID_SELECT_SPECIALTY);
    EXPECT_EQ(insertion->GetSpawnObject(0)->m_pHeld, player);
    EXPECT_EQ(insertion->GetSpawnObject(1)->m_InUse, 0) << "only the first point is taken";
}

TEST_F(SpawningTest, ACharacterOutsideTheWaitingSlotsIsNotQueued) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0);
    SpawnManager* insertion = TeamMgr::GetTeam(0)->GetInitialSpawn();
    player->SetPlayerIndex(30);
    insertion->SpawnPlayer(player);
    EXPECT_EQ(insertion->GetSpawnObject(0)->m_InUse, 0);
    EXPECT_EQ(insertion->m_Waiting, 0);
    ASSERT_FALSE(core().ConsoleLines().empty());
    EXPECT_NE(core().ConsoleLines().back().find("player index 30"), std::string::npos);
}

TEST_F(SpawningTest, PosesAreIndexedAndUnknownTextsStandUp) {
    const std::pair<const char*, int32_t> poses[] = {{"STAND", 0},  {"CROUCH", 1},
                                                     {"SIT", 2},    {"LYING", 3},
                                                     {"1_noWeapon_sitting_animation", 4},
                                                     {"sit", 0},    {"KNEEL", 0}};
    for (const auto& [text, index] : poses) EXPECT_EQ(SpawnObject::PoseIndex(text), index) << text;
    Start(kntest::TwoTeamWorld());
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetInitialSpawn()->GetSpawnObject(1)->m_Pose, 2) << "B2 sits";
}

TEST_F(SpawningTest, ATeamWithoutManagersSpawnsAtTheLastStartPoint) {
    Start({TeamObject(0, "Blue"), StartPointObject("First", "10 0 0"), StartPointObject("Last", "20 0 5"),
           PointObject("NotAStart", "None", "99 0 0")});
    Player* player = JoinTeam(1, 0);
    SendAs(player, MID_SELECT_SPECIALTY);
    EXPECT_EQ(player->GetLifeState(), 3);
    EXPECT_EQ(PositionOf(player).x, 20.0f);
    EXPECT_EQ(PositionOf(player).z, 5.0f);
}

// A manager without spawn points would queue players for a wave that never
// starts: the team leaves it out, says so once at the level start, and spawns
// through its other managers or, with none left, at the last start point. A
// name that finds no manager is said too.
TEST_F(SpawningTest, AManagerWithoutPointsIsLeftOutWithAConsoleLine) {
    struct Case {
        const char* name;
        kntest::WorldDesc world;
        float x;           // where the player comes into play
        const char* said;  // the console line
    };
    const Case cases[] = {
        {"empty insertion",
         {TeamObject(0, "Blue", 12, "In", {"Wave"}), ManagerObject("In", 2, 1), ManagerObject("Wave", 2, 1, true),
          PointObject("W1", "Wave", "2 0 0"), StartPointObject("S", "5 0 0")},
         2.0f, "Team \"Blue\": spawn manager \"In\" has no spawn points; not used"},
        {"empty group",
         {TeamObject(0, "Blue", 12, "", {"Wave"}), ManagerObject("Wave", 2, 1, true), StartPointObject("S", "5 0 0")},
         5.0f, "Team \"Blue\": spawn manager \"Wave\" has no spawn points; not used"},
        {"empty first group",
         {TeamObject(0, "Blue", 12, "", {"Empty", "Wave"}), ManagerObject("Empty", 2, 1, true),
          ManagerObject("Wave", 2, 1), PointObject("W1", "Wave", "3 0 0"), StartPointObject("S", "5 0 0")},
         3.0f, "Team \"Blue\": spawn manager \"Empty\" has no spawn points; not used"},
        {"no such group",
         {TeamObject(0, "Blue", 12, "In", {"Wave", "Nowhere"}), ManagerObject("In", 2, 1),
          ManagerObject("Wave", 2, 1, true), PointObject("P1", "In", "1 0 0"), PointObject("W1", "Wave", "2 0 0")},
         1.0f, "Team \"Blue\": TTD2 \"Nowhere\" names no spawn manager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.world);
        Frame(kFrame);
        std::vector<std::string> said;
        for (const std::string& line : core().ConsoleLines())
            if (line.rfind("Team \"", 0) == 0) said.push_back(line);
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        Forget();
        Player* player = JoinTeam(1, 0);
        SendAs(player, MID_SELECT_SPECIALTY);
        ASSERT_TRUE(RunUntil([&] { return player->GetLifeState() == 3; }, 10.0f));
        EXPECT_EQ(PositionOf(player).x, c.x);
    }
}

// Without a spawn manager and a StartPoint its players would spawn at the
// world's origin, which may lie anywhere in the level or outside it: the
// level start says so once.
TEST_F(SpawningTest, NowhereToSpawnIsSaid) {
    struct Case {
        const char* name;
        kntest::WorldDesc world;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a team without managers", {TeamObject(0, "Blue"), TeamObject(1, "Red", 12, "", {"Wave"}),
                                      ManagerObject("Wave", 2, 1, true), PointObject("W1", "Wave", "2 0 0")},
         {"Team \"Blue\": no spawn manager and no StartPoint in the level; its players spawn at the world's origin"}},
        {"with a start point", {TeamObject(0, "Blue"), StartPointObject("S", "5 0 0")}, {}},
        {"no teams", {}, {"No team and no StartPoint in the level; players spawn at the world's origin"}},
        {"no teams, a start point", {StartPointObject("S", "5 0 0")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.world);
        std::vector<std::string> said;
        for (const std::string& line : core().ConsoleLines())
            if (line.find("world's origin") != std::string::npos) said.push_back(line);
        EXPECT_EQ(said, c.said);
        Forget();
    }
}

// A player the initial manager lets out at the end of its deploy phase, still
// fading in, is in play: the manager's next wave, for a later arrival, does
// not count down on his screen.
TEST_F(SpawningTest, APlayerOutInPlayIsNotToldTheNextWave) {
    Start({TeamObject(0, "Blue", 12, "In"), ManagerObject("In", 2, 1), PointObject("P1", "In", "10 0 0"),
           PointObject("P2", "In", "10 0 50")});
    Team* team = TeamMgr::GetTeam(0);
    SpawnManager* insertion = team->GetInitialSpawn();
    Player* first = JoinTeam(1, 0);
    SendAs(first, MID_SELECT_SPECIALTY);
    ASSERT_TRUE(RunUntil([&] { return insertion->m_DeployTimer.m_Active != 0; }, 3.0f));
    while (insertion->m_DeployTimer.m_Active) {
        first->SetFading(1);  // still fading in: let out only by the phase end
        engine.RunFrame(kFrame);
    }
    Run(1.5f);
    ASSERT_EQ(first->GetLifeState(), 3);
    ASSERT_TRUE(team->InInitialPhase()) << "no spawn group: the insertion goes on";
    Forget();
    Player* late = JoinTeam(2, 0);
    SendAs(late, MID_SELECT_SPECIALTY);
    Run(1.0f);
    EXPECT_FALSE(SentTo(late, MID_SPAWN_WAIT_TIME).empty());
    EXPECT_TRUE(SentTo(first, MID_SPAWN_WAIT_TIME).empty()) << "told the wave he is not in";
}

// A team whose only manager is its insertion: one who asks to play while its
// deploy phase runs (the insertion is disarmed then) is placed there and goes
// with its waves, never at a start point out of them.
TEST_F(SpawningTest, AnInsertionWithoutGroupsTakesArrivalsDuringItsDeployPhase) {
    Start({TeamObject(0, "Blue", 12, "In"), ManagerObject("In", 2, 5), PointObject("P1", "In", "10 0 0"),
           PointObject("P2", "In", "10 0 50"), StartPointObject("S", "500 0 0")});
    SpawnManager* insertion = TeamMgr::GetTeam(0)->GetInitialSpawn();
    Player* first = JoinTeam(1, 0);
    SendAs(first, MID_SELECT_SPECIALTY);
    ASSERT_TRUE(RunUntil([&] { return insertion->m_DeployTimer.m_Active != 0; }, 3.0f));
    ASSERT_FALSE(insertion->IsArmed());
    Player* late = JoinTeam(2, 0);
    SendAs(late, MID_SELECT_SPECIALTY);
    EXPECT_EQ(late->GetLifeState(), 10);
    EXPECT_EQ(insertion->GetWaiting(late->GetPlayerIndex()), late);
    EXPECT_EQ(PositionOf(late).x, 10.0f) << "placed at the insertion";
    ASSERT_TRUE(RunUntil([&] { return late->GetLifeState() == 3; }, 6.0f));
    EXPECT_EQ(PositionOf(late).x, 10.0f);
}

// A group switch a level makes during a round lasts for that round only: the
// next round's waves come from the group the level starts with, the first one
// when no group is flagged Active, and no switch is left pending.
TEST_F(SpawningTest, TheRoundResetGoesBackToTheLevelsGroup) {
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "G2 flagged Active" : "no group flagged");
        Start({TeamObject(0, "Blue", 12, "", {"G1", "G2", "G3"}), ManagerObject("G1", 1, 1),
               ManagerObject("G2", 1, 1, flagged), ManagerObject("G3", 1, 1), PointObject("P1", "G1", "1 0 0"),
               PointObject("P2", "G2", "2 0 0"), PointObject("P3", "G3", "3 0 0"), kntest::ScenarioObject(5)});
        Team* team = TeamMgr::GetTeam(0);
        const int32_t levelGroup = flagged ? 1 : 0;
        ASSERT_EQ(team->GetCurrentGroup(), levelGroup);
        Player* player = JoinTeam(1, 0);
        SendAs(player, MID_SELECT_SPECIALTY);
        auto message = core().NewMessage();
        message->WriteByte(0);
        engine.SendToObject(message.get(), MID_SET_ACTIVE, nullptr, team->GetGroup(2)->m_hObject, 0);
        ASSERT_EQ(team->GetCurrentGroup(), 2);
        ASSERT_TRUE(RunUntil([&] { return !SentToAll(MID_ROUND_START).empty(); }, 30.0f));
        EXPECT_EQ(team->GetCurrentGroup(), levelGroup);
        EXPECT_EQ(PositionOf(player).x, levelGroup + 1.0f) << "placed at the level's group";
        ASSERT_TRUE(RunUntil([&] { return player->GetLifeState() == 3; }, 4.0f));
        EXPECT_EQ(team->GetCurrentGroup(), levelGroup) << "no switch pending from the last round";
    }
}

// A round that ends while a deploy phase runs, with a player not yet let out:
// he is told the phase is over, or his screen would show it until his next wave.
TEST_F(SpawningTest, ARoundEndingInADeployPhaseTellsItsWaitingPlayersItIsOver) {
    Start(kntest::TwoTeamWorld(5, 1, 30));
    SpawnManager* insertion = TeamMgr::GetTeam(0)->GetInitialSpawn();
    Player* player = JoinTeam(1, 0);
    SendAs(player, MID_SELECT_SPECIALTY);
    ASSERT_TRUE(RunUntil([&] { return insertion->m_DeployTimer.m_Active != 0; }, 3.0f));
    ASSERT_EQ(Statuses(player).back(), 1);
    Forget();
    for (int i = 0; i < 200 && insertion->m_DeployTimer.m_Active; ++i) {
        player->SetFading(1);  // still fading in: kept for the wave
        engine.RunFrame(kFrame);
    }
    ASSERT_EQ(insertion->m_DeployTimer.m_Active, 0);
    ASSERT_FALSE(SentToAll(MID_ROUND_END).empty()) << "the round's end stopped the phase";
    EXPECT_EQ(Statuses(player), std::vector<uint8_t>{0});
}

// A level may place plain spawn objects, which the round reset makes anew:
// each manager lists the new ones, never the freed ones, after either reset.
TEST_F(SpawningTest, TheRoundResetListsTheSpawnObjectsMadeAnew) {
    auto plain = [](const std::string& name, const std::string& manager, const std::string& pos) {
        return standin::WorldObjectDesc{"SpawnObject", {{"Name", name}, {"AttachToSpawnManager", manager}, {"Pos", pos}}};
    };
    Start({TeamObject(0, "Blue", 12, "In", {"Wave"}), ManagerObject("In", 1, 1), ManagerObject("Wave", 1, 1, true),
           plain("S1", "In", "1 0 0"), plain("S2", "Wave", "2 0 0"), PointObject("P1", "Wave", "3 0 0")});
    Team* team = TeamMgr::GetTeam(0);
    ASSERT_TRUE(team && team->GetInitialSpawn() && team->GetGroup(0));
    for (auto reset : {+[](GameServerShell& shell) { shell.RestartRound(); },
                       +[](GameServerShell&) { ScenarioMgr::EndRound(); }}) {
        reset(*m_shell);
        for (SpawnManager* manager : {team->GetInitialSpawn(), team->GetGroup(0)}) {
            const std::string name = g_pEngine->GetHStringText(manager->GetName());
            SCOPED_TRACE(name);
            // The plain spawn objects alive now that name this manager, in world order.
            std::vector<SpawnObject*> live;
            WorldObjectWalk walk;
            for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
                if (!UTIL_IsExactClass(object, "SpawnObject")) continue;
                auto* spawn = dynamic_cast<SpawnObject*>(g_pEngine->HandleToObject(object));
                if (spawn && spawn->m_hManagerName && name == g_pEngine->GetHStringText(spawn->m_hManagerName))
                    live.push_back(spawn);
            }
            ASSERT_EQ(live.size(), 1u);
            EXPECT_EQ(live[0]->m_pManager, manager);
            std::vector<SpawnObject*> listed;
            for (int32_t i = 0; i < manager->GetSpawnObjectCount(); ++i) listed.push_back(manager->GetSpawnObject(i));
            EXPECT_EQ(listed.size(), manager == team->GetInitialSpawn() ? 1u : 2u);
            EXPECT_NE(std::find(listed.begin(), listed.end(), live[0]), listed.end());
        }
    }
}

}  // namespace

