// The shell's frame update: its order, votes, the end of a map, level changes
// and the round restart; the kill counts a reconnect keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "object/call_order_trace.h"
#include "object/seam_trace.h"
#include "tests/object/match_world.h"

namespace {

using kntest::MatchWorld;
using kntest::TeamObject;

std::vector<std::string> g_UpdateTrace;
void RecordUpdateSeam(const char* call) { g_UpdateTrace.push_back(call); }

class UpdateTest : public MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        g_UpdateTrace.clear();
    }
    void TearDown() override {
        g_pfnSeamTrace = nullptr;
        g_pfnCallOrderTrace = nullptr;
        MatchWorld::TearDown();
    }
    // A rotation of map names; "worlds/match" is the running one.
    void Rotation(const std::vector<std::string>& maps, const std::string& more = "") {
        std::string lines = "nummaps " + std::to_string(maps.size()) + "\n";
        for (size_t i = 0; i < maps.size(); ++i) lines += "map" + std::to_string(i) + " " + maps[i] + "\n";
        Settings(lines + more);
    }
    // Three maps, four players, and the first one's vote for row 2 ("worlds/c").
    void StartMapVote(Player* (&players)[4]) {
        Rotation({"worlds/match", "worlds/b", "worlds/c"}, "voting 1\n");
        Start(kntest::TwoTeamWorld());
        for (uint32_t i = 0; i < 4; ++i) players[i] = Join(i + 1, "V" + std::to_string(i));
        SendAs(players[0], MID_VOTE_MAP, Byte(2));
    }
    void Describe(const std::string& map) { m_dir.Write(map + ".world", "object Team\n  Name Solo\n  TeamID 0\nend\n"); }
    void OpenVote(int32_t kind, int8_t yes, int8_t target = 0) {
        m_shell->m_Vote.m_Kind = kind;
        m_shell->m_Vote.m_Running = 1;
        m_shell->m_Vote.m_Yes = yes;
        m_shell->m_Vote.m_KickTarget = target;
        m_shell->m_Vote.m_Timer.m_StartTime = core().Time();
        m_shell->m_Vote.m_Timer.m_Duration = 30.0f;
        m_shell->m_Vote.m_Timer.m_Active = 1;
    }
};

TEST_F(UpdateTest, TheFrameRunsItsStepsInOrder) {
    Start(kntest::TwoTeamWorld());
    EXPECT_TRUE(ScenarioMgr::IsRoundRunning()) << "the level start of the first frame";
    EXPECT_FLOAT_EQ(m_shell->m_MapTimer.m_Duration, 30.0f * 60.0f);
    EXPECT_EQ(m_shell->m_LevelStartPending, 0);
    m_shell->m_HostRequest = 1;
    m_shell->m_HostPlayerListDirty = 1;
    m_shell->m_PingAccumulator = 3.0f;
    g_pfnSeamTrace = RecordUpdateSeam;
    g_pfnCallOrderTrace = RecordUpdateSeam;
    engine.RunFrame(kFrame);
    g_pfnSeamTrace = nullptr;
    g_pfnCallOrderTrace = nullptr;
    EXPECT_EQ(g_UpdateTrace, (std::vector<std::string>{"aiWorldManager::Update"}));
    ASSERT_EQ(engine.ServerAppTexts().size(), 1u) << "the host's player list";
    EXPECT_EQ(engine.ServerAppTexts()[0], "\x03\n-1\n");
    ASSERT_FALSE(core().SentMessages().empty());
    EXPECT_EQ(core().SentMessages().back().id, MID_PING_LIST) << "the ping list comes last";
}

TEST_F(UpdateTest, SpawnWavesWaitWhileARoundEndIsProcessed) {
    Start(kntest::TwoTeamWorld(5, 2, 1));
    Player* player = JoinTeam(1, 0);
    Run(5.05f);
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    SendAs(player, MID_SELECT_SPECIALTY);
    SpawnManager* insertion = TeamMgr::GetTeam(0)->GetInitialSpawn();
    Run(10.0f);
    EXPECT_EQ(insertion->m_WaveTimer.m_Active, 0) << "no wave during the result pause";
    EXPECT_EQ(player->GetLifeState(), 10);
}

// A vote passes only with more yes votes than players x ratio (0.6 here).
// What sets the next map while a map vote runs (the end of the map, an
// admin) stands when the vote fails; a passed vote changes to its own map.
TEST_F(UpdateTest, AMapVoteLeavesTheNextMapSetWhileItRan) {
    struct Case {
        const char* name;
        const char* during;  // console line while the vote runs; null: the time limit runs out
        int8_t yes;
        int8_t next;
        const char* command;  // what the vote's end runs, if anything
    };
    const Case cases[] = {
        {"fails after the end of the map", nullptr, 1, 1, nullptr},
        {"fails after an admin's choice", "ChangeMap 1", 1, 1, nullptr},
        {"passes after the end of the map", nullptr, 4, 1, "r_changemap 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* players[4];
        StartMapVote(players);
        ASSERT_EQ(m_shell->m_Vote.m_Running, 1);
        for (int i = 1; i < c.yes; ++i) SendAs(players[i], MID_VOTE_YES);
        if (c.during) {
            engine.RunConsoleString(c.during);
        } else {
            m_shell->m_MapTimer.m_Duration = 0.0f;
        }
        Run(0.1f);
        ASSERT_EQ(m_shell->m_NextMapIndex, 1);
        Commands().clear();
        Run(30.0f);
        EXPECT_EQ(m_shell->m_NextMapIndex, c.next);
        EXPECT_EQ(Commands(), c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
    }
}

// The rotation may be changed while a map vote runs (a console line, the
// settings reloaded): a passed vote goes to the map voted on wherever the
// rotation now holds it, and fails when the rotation no longer holds it.
TEST_F(UpdateTest, AMapVoteGoesToTheMapVotedOnAfterTheRotationChanged) {
    struct Case {
        const char* name;
        std::vector<const char*> during;  // console lines while the vote runs
        const char* command;              // what the vote's end runs; null: nothing
        uint8_t result;
    };
    const Case cases[] = {
        {"unchanged", {"map1 worlds/b"}, "r_changemap 2", 0},
        {"moved to another row", {"map1 worlds/c", "map2 worlds/b"}, "r_changemap 1", 0},
        {"its row names another map", {"map2 worlds/d"}, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* players[4];
        StartMapVote(players);
        ASSERT_EQ(m_shell->m_Vote.m_Running, 1);
        for (int i = 1; i < 4; ++i) SendAs(players[i], MID_VOTE_YES);
        for (const char* line : c.during) engine.RunConsoleString(line);
        // Whoever joins now is told of the map voted on.
        ClientHandle late = nullptr;
        Join(5, "Late", &late);
        core().ClearSentMessages();
        Send(late, MID_CLIENT_JOINED, [&](EngineMessage* m) {
            const StringHandle text = engine.CreateHString("Late");
            m->WriteHString(text);
            engine.FreeHString(text);
            m->WriteByte(0);
            m->WriteByte(0);
        });
        ASSERT_EQ(Sent(MID_VOTE_MAP).size(), 1u);
        standin::MessageDecoder told(core(), Sent(MID_VOTE_MAP)[0]);
        told.Byte();
        told.Byte();
        EXPECT_EQ(told.String(), "worlds/c");
        Commands().clear();
        Run(30.1f);
        EXPECT_EQ(Commands(), c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
        ASSERT_EQ(Sent(MID_VOTE_RESULT).size(), 1u);
        EXPECT_EQ(Sent(MID_VOTE_RESULT)[0].bytes, std::vector<uint8_t>{c.result});
    }
}

TEST_F(UpdateTest, VotesEndByTheirRatios) {
    struct Case {
        const char* name;
        int32_t kind;
        int players;
        int8_t yes;
        uint8_t result;
    };
    const Case cases[] = {
        {"map, 4 players, 2 yes", 1, 4, 2, 1}, {"map, 4 players, 3 yes", 1, 4, 3, 0},
        {"map, 5 players, 3 yes", 1, 5, 3, 1}, {"map, 5 players, 4 yes", 1, 5, 4, 0},
        {"kick, 4 players, 3 yes", 2, 4, 3, 0}, {"kick, 5 players, 3 yes", 2, 5, 3, 1},
        {"no kind", 0, 1, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rotation({"worlds/match", "worlds/b", "worlds/c"});
        Start(kntest::TwoTeamWorld());
        for (int i = 0; i < c.players; ++i) Join(static_cast<uint32_t>(i + 1), "V" + std::to_string(i));
        m_shell->m_NextMapIndex = 1;
        m_shell->m_Vote.m_Map = 2;
        std::snprintf(m_shell->m_Vote.m_MapName, sizeof(m_shell->m_Vote.m_MapName), "worlds/c");
        OpenVote(c.kind, c.yes, 1);
        const size_t kicksBefore = engine.Kicks().size();
        Run(29.9f);
        EXPECT_TRUE(Sent(MID_VOTE_RESULT).empty());
        Run(0.2f);
        const auto results = Sent(MID_VOTE_RESULT);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].bytes, std::vector<uint8_t>{c.result});
        EXPECT_EQ(results[0].flags, 0x81u);
        const bool mapPassed = c.kind == 1 && c.result == 0;
        EXPECT_EQ(Commands(), mapPassed ? std::vector<std::string>{"r_changemap 2"} : std::vector<std::string>{});
        EXPECT_EQ(m_shell->m_NextMapIndex, 1) << "a vote never sets the next map itself";
        const bool kicked = c.kind == 2 && c.result == 0;
        ASSERT_EQ(engine.Kicks().size() - kicksBefore, kicked ? 1u : 0u);
        if (kicked) {
            EXPECT_EQ(engine.Kicks().back().reason, 93u);
            EXPECT_EQ(engine.Kicks().back().clientId, 2u) << "the player of client index 1";
        }
        EXPECT_EQ(m_shell->m_Vote.m_Running, 0);
        EXPECT_EQ(m_shell->m_Vote.m_Kind, 0);
        EXPECT_EQ(m_shell->m_Vote.m_Yes, 0);
    }
}

TEST_F(UpdateTest, AKickVoteWhoseTargetLeftStillPasses) {
    Start(kntest::TwoTeamWorld());
    for (uint32_t id = 1; id <= 3; ++id) Join(id, "V");
    OpenVote(2, 3, 9);
    Run(30.1f);
    ASSERT_EQ(Sent(MID_VOTE_RESULT).size(), 1u);
    EXPECT_EQ(Sent(MID_VOTE_RESULT)[0].bytes, std::vector<uint8_t>{0});
    EXPECT_TRUE(engine.Kicks().empty());
}

// The kick vote names its target by client index; a player who joins after
// the target left may be handed the same index and must not be kicked.
TEST_F(UpdateTest, APassedKickVoteKicksOnlyItsTarget) {
    struct Case {
        const char* name;
        bool targetLeaves;
        bool newcomerJoins;
        size_t kicks;
    };
    const Case cases[] = {
        {"the target is still there", false, false, 1},
        {"the target left", true, false, 0},
        {"the target left and a newcomer took its index", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld());
        ClientHandle target = nullptr;
        Join(1, "A");
        Join(2, "B");
        Join(3, "C");
        Player* targetPlayer = Join(4, "Target", &target);
        const int8_t index = static_cast<int8_t>(targetPlayer->GetPlayerIndex());
        OpenVote(2, 4, index);
        Run(10.0f);
        if (c.targetLeaves) engine.RemoveClient(target);
        if (c.newcomerJoins) {
            Player* newcomer = Join(5, "Newcomer");
            ASSERT_EQ(newcomer->GetPlayerIndex(), index) << "the lowest free index";
        }
        const size_t kicksBefore = engine.Kicks().size();
        Run(20.1f);
        ASSERT_EQ(Sent(MID_VOTE_RESULT).size(), 1u);
        EXPECT_EQ(Sent(MID_VOTE_RESULT)[0].bytes, std::vector<uint8_t>{0}) << "passed";
        ASSERT_EQ(engine.Kicks().size() - kicksBefore, c.kicks);
        if (c.kicks) {
            EXPECT_EQ(engine.Kicks().back().clientId, 4u);
        }
    }
}

// A kick vote started against an index no player holds kicks nobody, not the
// player who joins during the vote and is handed that index.
TEST_F(UpdateTest, AKickVoteAgainstAnEmptyIndexKicksNoNewcomer) {
    Start(kntest::TwoTeamWorld());
    g_ServerOptions.m_Voting = 1;
    g_ServerOptions.m_PlayerKickVote = 0.5f;
    ClientHandle clients[3] = {};
    for (uint32_t i = 0; i < 3; ++i) Join(i + 1, "V", &clients[i]);
    Send(clients[0], MID_VOTE_KICK, Byte(3));
    ASSERT_EQ(m_shell->m_Vote.m_Running, 1);
    ASSERT_EQ(Sent(MID_VOTE_KICK).size(), 1u);
    EXPECT_EQ(Sent(MID_VOTE_KICK)[0].bytes, (std::vector<uint8_t>{3, 1, 0})) << "told as asked";
    Player* newcomer = Join(4, "Newcomer");
    ASSERT_EQ(newcomer->GetPlayerIndex(), 3);
    Send(clients[1], MID_VOTE_YES);
    Send(clients[2], MID_VOTE_YES);
    const size_t kicksBefore = engine.Kicks().size();
    Run(30.1f);
    ASSERT_EQ(Sent(MID_VOTE_RESULT).size(), 1u);
    EXPECT_EQ(Sent(MID_VOTE_RESULT)[0].bytes, std::vector<uint8_t>{0}) << "passed";
    EXPECT_EQ(engine.Kicks().size(), kicksBefore);
}

// Votes count the players in the game: a voter who leaves takes his vote
// with him, so coming back under another index gives no second vote, and
// whoever is handed his index next may vote. The clients' tallies follow.
TEST_F(UpdateTest, AVoterWhoLeavesTakesHisVoteWithHim) {
    struct Step {
        char action;  // s start a map vote, y yes, n no, l leave, j join (a new client in the slot)
        int slot;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int yes, no;
    };
    const Case cases[] = {
        {"a yes voter leaves", {{'s', 0}, {'y', 1}, {'l', 1}}, 1, 0},
        {"a no voter leaves", {{'s', 0}, {'n', 1}, {'l', 1}}, 1, 0},
        {"back under another index, he votes once",
         {{'s', 0}, {'y', 1}, {'l', 1}, {'j', 4}, {'j', 1}, {'y', 1}, {'l', 1}, {'j', 1}, {'y', 1}}, 2, 0},
        {"a newcomer on a voter's index may vote", {{'s', 0}, {'y', 1}, {'l', 1}, {'j', 1}, {'n', 1}}, 1, 1},
        {"a newcomer on the starter's index may vote", {{'s', 0}, {'l', 0}, {'j', 0}, {'n', 0}}, 0, 1},
        {"a voter who never voted leaves", {{'s', 0}, {'n', 1}, {'l', 2}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rotation({"worlds/match", "worlds/b", "worlds/c"}, "voting 1\n");
        Start(kntest::TwoTeamWorld());
        ClientHandle clients[5] = {};
        uint32_t nextId = 1;
        for (int i = 0; i < 4; ++i) Join(nextId++, "V", &clients[i]);
        for (const Step& step : c.steps) {
            ClientHandle& client = clients[step.slot];
            switch (step.action) {
                case 's': Send(client, MID_VOTE_MAP, Byte(2)); break;
                case 'y': Send(client, MID_VOTE_YES); break;
                case 'n': Send(client, MID_VOTE_NO); break;
                case 'l': engine.RemoveClient(client); break;
                case 'j': Join(nextId++, "V", &client); break;
            }
        }
        ASSERT_EQ(m_shell->m_Vote.m_Running, 1);
        EXPECT_EQ(m_shell->m_Vote.m_Yes, c.yes);
        EXPECT_EQ(m_shell->m_Vote.m_No, c.no);
        int yes = -1, no = -1;  // what the clients were told last
        for (const auto& sent : core().SentMessages()) {
            if (sent.id == MID_VOTE_MAP) yes = sent.bytes[0], no = sent.bytes[1];
            if (sent.id == MID_VOTE_YES) yes = sent.bytes[0];
            if (sent.id == MID_VOTE_NO) no = sent.bytes[0];
        }
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(no, c.no);
    }
}

TEST_F(UpdateTest, TheMapEndsByTimeOrRounds) {
    struct Case {
        const char* name;
        std::string settings;
        int32_t gameType;
        int32_t current;
        int32_t roundsPlayed;
        bool timeUp;
        int32_t chosen;  // -1: none chosen
        bool ends;
        int32_t next;
        int32_t rotationSize = 3;
    };
    const Case cases[] = {
        {"by time", "numrounds 5\n", 0, 0, 1, true, -1, true, 1},
        {"by rounds", "numrounds 2\n", 0, 1, 2, false, -1, true, 2},
        {"after lowering numrounds", "numrounds 2\n", 0, 0, 4, false, -1, true, 1},
        {"numrounds 0: time only", "numrounds 0\n", 0, 0, 9, false, -1, false, 0},
        {"a negative numrounds: time only", "numrounds -1\n", 0, 0, 0, false, -1, false, 0},
        {"map 0 follows the last", "numrounds 1\n", 0, 2, 1, false, -1, true, 0},
        {"a chosen map stays", "numrounds 1\n", 0, 0, 1, false, 2, true, 2},
        {"never in single player", "numrounds 1\n", 1, 0, 1, true, -1, false, 0},
        // A count past the maps the file names (the defaults name rows 0-12):
        // the rotation goes on at the next row that names one. They come
        // before the full rotations, whose rows stay named.
        {"a count past the named maps starts again at map 0", "numrounds 1\nnummaps 20\n", 0, 12, 1, false, -1,
         true, 0},
        {"a row without a map is passed over", "numrounds 1\nnummaps 20\nmap15 worlds/c\n", 0, 12, 1, false, -1,
         true, 15},
        {"a first row without a map is passed over after the last", "numrounds 1\nmap0 \"\"\n", 0, 2, 1, false,
         -1, true, 1},
        {"a full rotation goes on past row 127", "numrounds 1\n", 0, 127, 1, false, -1, true, 128, 256},
        {"a full rotation reaches its last row", "numrounds 1\n", 0, 254, 1, false, -1, true, 255, 256},
        {"a full rotation starts again after its last row", "numrounds 1\n", 0, 255, 1, false, -1, true, 0, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> maps = {"worlds/match", "worlds/b", "worlds/c"};
        while (static_cast<int32_t>(maps.size()) < c.rotationSize) maps.push_back("worlds/m" + std::to_string(maps.size()));
        Rotation(maps, c.settings);
        Start(kntest::TwoTeamWorld(), c.gameType);
        m_shell->m_CurrentMapIndex = c.current;
        m_shell->m_RoundsPlayed = c.roundsPlayed;
        m_shell->m_NextMapIndex = c.chosen < 0 ? 0 : c.chosen;
        m_shell->m_NextMapChosen = c.chosen >= 0 ? 1 : 0;
        if (c.timeUp) m_shell->m_MapTimer.m_Duration = 0.0f;
        Run(kFrame);
        EXPECT_EQ(m_shell->m_MapSwitchAnnounced, c.ends ? 1 : 0);
        EXPECT_EQ(Said("Map will switch at the next end of round"), c.ends);
        EXPECT_EQ(m_shell->m_NextMapIndex, c.next);
        Forget();
        Run(kFrame);
        EXPECT_FALSE(Said("Map will switch at the next end of round")) << "announced once";
    }
}

// The dedicated host's settings pages change the rules as console variable
// lines beside the game: the next frame plays by them, not the next map.
TEST_F(UpdateTest, RulesChangedBesideTheGameCountFromTheNextFrame) {
    Rotation({"worlds/match", "worlds/b"}, "numrounds 5\n");
    Start(kntest::TwoTeamWorld());
    m_shell->m_RoundsPlayed = 2;
    for (const char* line : {"numrounds 2", "ffteam 0.000000", "tkpunish 0", "mapvote 0.250000", "lan 1",
                             "mirrorcash 123456789"})
        engine.RunConsoleString(line);
    Run(kFrame);
    EXPECT_EQ(m_shell->m_MapSwitchAnnounced, 1) << "the map ends on the rounds lowered";
    EXPECT_EQ(g_ServerOptions.m_NumRounds, 2);
    EXPECT_FLOAT_EQ(g_ServerOptions.m_FFTeam, 0.0f);
    EXPECT_EQ(g_ServerOptions.m_TKPunish, 0);
    EXPECT_FLOAT_EQ(g_ServerOptions.m_MapVote, 0.25f);
    EXPECT_EQ(g_ServerOptions.GetNoHeartbeatFlag(), 1) << "no heartbeats for a LAN game";
    EXPECT_EQ(g_ServerOptions.m_MirrorCash, 123456789);

    // A bad value is the default, said once; a value the game's own setter
    // stored is not read back over.
    Forget();
    engine.RunConsoleString("ffallies -1");
    g_ServerOptions.SetFFTeam(0.75f);
    Run(kFrame);
    Run(kFrame);
    EXPECT_FLOAT_EQ(g_ServerOptions.m_FFAllies, 0.5f);
    EXPECT_FLOAT_EQ(g_ServerOptions.m_FFTeam, 0.75f);
    size_t said = 0;
    for (const std::string& line : core().ConsoleLines()) said += line.find("ffallies is below 0") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

// The host edits the rotation while the map runs ("map%d" lines, then
// "nummaps"): the map's end picks the next row of the rotation as it stands.
TEST_F(UpdateTest, TheMapsEndGoesByARotationEditedWhileItRan) {
    struct Case {
        const char* name;
        std::vector<const char*> edit;
        int32_t next;
    };
    const Case cases[] = {
        {"cut below the next row", {"nummaps 3"}, 0},
        {"grown past the last row", {"map5 worlds/f", "nummaps 6"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rotation({"worlds/match", "worlds/b", "worlds/c", "worlds/d", "worlds/e"}, "numrounds 1\n");
        Start(kntest::TwoTeamWorld());
        m_shell->m_CurrentMapIndex = c.next == 0 ? 2 : 4;
        m_shell->m_RoundsPlayed = 1;
        for (const char* line : c.edit) engine.RunConsoleString(line);
        Run(kFrame);
        ASSERT_EQ(m_shell->m_MapSwitchAnnounced, 1);
        EXPECT_EQ(m_shell->m_NextMapIndex, c.next);
    }
}

// The next map of the rotation; one the engine refuses is reported once and
// the current map starts again; when that is refused too the world stops.
TEST_F(UpdateTest, LevelChangesStartTheNextMapOrFallBack) {
    struct Case {
        const char* name;
        bool nextReadable;
        bool engineRefuses;
        int32_t next;
        std::vector<std::string> started;  // RunWorldList (3) requests
        bool reset;
        int32_t current;
    };
    const Case cases[] = {
        {"the next map", true, false, 1, {"worlds/b"}, true, 1},
        {"a next map the engine refuses", false, false, 1, {"worlds/b", "worlds/match"}, true, 1},
        {"both refused", true, true, 1, {"worlds/b", "worlds/match"}, false, 1},
        {"an index past the rotation", true, false, 5, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe("worlds/match");
        if (c.nextReadable) Describe("worlds/b");
        else std::filesystem::remove(m_dir.path() / "worlds/b.world");
        Rotation({"worlds/match", "worlds/b"}, "map5 worlds/b\n");
        Start(kntest::TwoTeamWorld());
        engine.SetRunWorldListResult(c.engineRefuses ? RESULT_ERROR : RESULT_OK);
        m_shell->m_NextMapIndex = c.next;
        m_shell->m_RoundsPlayed = 3;
        const size_t before = engine.WorldListRequests().size();
        const size_t stopsBefore = engine.StopWorldMessages().size();
        m_shell->StartNextLevel();
        std::vector<std::string> started;
        for (size_t i = before; i < engine.WorldListRequests().size(); ++i) {
            EXPECT_EQ(engine.WorldListRequests()[i].mode, 3u);
            started.push_back(engine.WorldListRequests()[i].name);
        }
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(Sent(MID_WORLD_RESET).size(), c.reset ? 1u : 0u);
        EXPECT_EQ(m_shell->m_LevelStartPending, c.reset ? 1 : 0);
        EXPECT_EQ(m_shell->m_RoundsPlayed, c.reset ? 0 : 3);
        EXPECT_EQ(m_shell->m_CurrentMapIndex, c.current);
        const bool stopped = engine.StopWorldMessages().size() > stopsBefore;
        EXPECT_EQ(stopped, !c.reset);
        if (stopped) {
            EXPECT_EQ(engine.StopWorldMessages().back(), "ERROR CAN'T START NEXT MULTIPLAYER LEVEL!");
        }
        engine.SetRunWorldListResult(RESULT_OK);
        Run(kFrame);  // the accepted level change happens before the next case
    }
}

// After the engine refused both the next map and the current one, the world
// the host loads next is known by its own name, not by the last one refused.
TEST_F(UpdateTest, AWorldLoadedAfterARefusedChangeKeepsItsName) {
    Describe("worlds/match");
    Describe("worlds/b");
    Describe("worlds/c");
    Rotation({"worlds/match", "worlds/b"});
    Start(kntest::TwoTeamWorld());
    engine.SetRunWorldListResult(RESULT_ERROR);
    m_shell->m_NextMapIndex = 1;
    m_shell->StartNextLevel();
    engine.SetRunWorldListResult(RESULT_OK);
    ASSERT_FALSE(engine.StopWorldMessages().empty());
    standin::StartRecordFields fields;
    fields.worldPath = "worlds/c";
    engine.LoadWorld(standin::BuildStartRecord(fields), kntest::TwoTeamWorld());
    EXPECT_STREQ(m_shell->GetWholeMapName(), "worlds/c");
}

// A rotation map named longer than the start record's 63 characters is opened
// by its whole name; the records keep its first 63.
TEST_F(UpdateTest, ALongNextMapNameOpensThatMap) {
    const std::string longMap = "worlds/" + std::string(70, 'l');
    Describe("worlds/match");
    Describe(longMap);
    Rotation({"worlds/match", longMap});
    Start(kntest::TwoTeamWorld());
    const size_t before = engine.WorldListRequests().size();
    m_shell->m_NextMapIndex = 1;
    m_shell->StartNextLevel();
    ASSERT_EQ(engine.WorldListRequests().size(), before + 1) << "no fallback to the current map";
    EXPECT_EQ(engine.WorldListRequests().back().name, longMap);
    EXPECT_EQ(Sent(MID_WORLD_RESET).size(), 1u);
    EXPECT_EQ(std::string(m_shell->GetMapName()), longMap.substr(0, 63));
}

// A long map once running is asked for by its whole name: the round restart,
// and the fall back to it when the next map is refused, name that world.
TEST_F(UpdateTest, ALongCurrentMapIsAskedForByItsWholeName) {
    const std::string longMap = "worlds/" + std::string(70, 'l');
    Describe("worlds/match");
    Describe(longMap);
    std::filesystem::remove(m_dir.path() / "worlds/gone.world");
    Rotation({"worlds/match", longMap, "worlds/gone"});
    Start(kntest::TwoTeamWorld());
    m_shell->m_NextMapIndex = 1;
    m_shell->StartNextLevel();
    Run(kFrame);
    ASSERT_EQ(std::string(m_shell->GetMapName()), longMap.substr(0, 63));

    for (auto restart : {+[](GameServerShell& shell) { shell.RestartRound(); },
                         +[](GameServerShell&) { ScenarioMgr::EndRound(); }}) {
        restart(*m_shell);
        ASSERT_FALSE(engine.WorldListRequests().empty());
        EXPECT_EQ(engine.WorldListRequests().back().mode, 10u);
        EXPECT_EQ(engine.WorldListRequests().back().name, longMap);
    }

    const size_t before = engine.WorldListRequests().size();
    const size_t stopsBefore = engine.StopWorldMessages().size();
    const size_t resets = Sent(MID_WORLD_RESET).size();
    m_shell->m_NextMapIndex = 2;
    m_shell->StartNextLevel();
    std::vector<std::string> started;
    for (size_t i = before; i < engine.WorldListRequests().size(); ++i)
        started.push_back(engine.WorldListRequests()[i].name);
    EXPECT_EQ(started, (std::vector<std::string>{"worlds/gone", longMap}));
    EXPECT_EQ(engine.StopWorldMessages().size(), stopsBefore) << "the long map plays again";
    EXPECT_EQ(Sent(MID_WORLD_RESET).size(), resets + 1);
}

// The rotation's first map, started by the host under a name longer than the
// start record holds, is known by its whole name: the round restart and the
// fall back from a refused next map ask for that world. A first map that
// differs within the record's path, or a path short of the cut, keeps the record's.
TEST_F(UpdateTest, ALongFirstMapIsKnownByItsWholeName) {
    const std::string longMap = "worlds/" + std::string(70, 'F');
    const std::string started = "worlds/" + std::string(70, 'f');  // the host lower-cases it
    struct Case {
        std::string first;  // rotation row 0
        std::string path;   // the path the start record names
        std::string whole;
    };
    const Case cases[] = {
        {"worlds/" + std::string(50, 'f') + "g" + std::string(19, 'f'), started, started.substr(0, 63)},
        {"worlds/matchless", "worlds/match", "worlds/match"},
        {longMap, started, longMap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Rotation({c.first, "worlds/gone"});
        Start(kntest::TwoTeamWorld(), kGameTypeMultiplayer, c.path);
        EXPECT_EQ(std::string(m_shell->GetWholeMapName()), c.whole);
    }

    Describe(longMap);
    m_shell->RestartRound();
    ASSERT_FALSE(engine.WorldListRequests().empty());
    EXPECT_EQ(engine.WorldListRequests().back().name, longMap);
    const size_t stops = engine.StopWorldMessages().size();
    m_shell->m_NextMapIndex = 1;
    m_shell->StartNextLevel();
    EXPECT_EQ(engine.WorldListRequests().back().name, longMap);
    EXPECT_EQ(engine.StopWorldMessages().size(), stops) << "the long map plays again";
}

// A vote that a level change cuts short ends as failed for the clients, with
// the tallies they saw; one the engine's refusal leaves standing runs on.
TEST_F(UpdateTest, AVoteCutShortByALevelChangeFails) {
    struct Case {
        const char* name;
        bool vote;
        bool engineRefuses;
        bool hostLoads;  // the host loads a world instead of the next map starting
        size_t results;
    };
    const Case cases[] = {
        {"the next map starts", true, false, false, 1},
        {"the host loads a world", true, false, true, 1},
        {"the engine refuses the next map", true, true, false, 0},
        {"no vote running", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe("worlds/match");
        Describe("worlds/b");
        Rotation({"worlds/match", "worlds/b"}, "voting 1\n");
        Start(kntest::TwoTeamWorld());
        ClientHandle clients[3] = {};
        for (uint32_t i = 0; i < 3; ++i) Join(i + 1, "V", &clients[i]);
        if (c.vote) {
            Send(clients[0], MID_VOTE_KICK, Byte(2));
            Send(clients[1], MID_VOTE_YES);
            Send(clients[2], MID_VOTE_NO);
        }
        Forget();
        if (c.hostLoads) {
            standin::StartRecordFields fields;
            fields.worldPath = "worlds/b";
            engine.LoadWorld(standin::BuildStartRecord(fields), kntest::TwoTeamWorld());
        } else {
            engine.SetRunWorldListResult(c.engineRefuses ? RESULT_ERROR : RESULT_OK);
            m_shell->m_NextMapIndex = 1;
            m_shell->StartNextLevel();
            engine.SetRunWorldListResult(RESULT_OK);
            Run(kFrame);
            EXPECT_TRUE(Sent(MID_VOTE_YES).empty() && Sent(MID_VOTE_NO).empty()) << "the tallies stand";
        }
        ASSERT_EQ(Sent(MID_VOTE_RESULT).size(), c.results);
        EXPECT_EQ(m_shell->m_Vote.m_Running, c.engineRefuses ? 1 : 0);
        if (c.results) {
            EXPECT_EQ(Sent(MID_VOTE_RESULT)[0].bytes, std::vector<uint8_t>{1}) << "failed";
            EXPECT_EQ(Sent(MID_VOTE_RESULT)[0].flags, 0x81u);
        }
        Run(30.0f);
        EXPECT_EQ(Sent(MID_VOTE_RESULT).size(), c.vote ? 1u : 0u) << "one result in all";
    }
}

// A round restart asked for (r_Restart) and not yet due when the level
// changes belongs to the level left: the next level's first round is not
// restarted by it.
TEST_F(UpdateTest, ARoundRestartPendingAtALevelChangeIsDropped) {
    struct Case {
        const char* name;
        float dueIn;     // seconds from the level change to the restart
        bool hostLoads;  // the host loads a world instead of the next map starting
    };
    const Case cases[] = {
        {"due in the frame of the change", 0.0f, false},
        {"due in the next level", 3.0f, false},
        {"due after the host loads a world", 3.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe("worlds/match");
        Describe("worlds/b");
        Rotation({"worlds/match", "worlds/b"});
        Start(kntest::TwoTeamWorld());
        Join(1, "R");
        m_shell->m_RoundRestartTimer.m_StartTime = core().Time() - 5.0f + c.dueIn;
        m_shell->m_RoundRestartTimer.m_Duration = 5.0f;
        m_shell->m_RoundRestartTimer.m_Active = 1;
        Forget();
        if (c.hostLoads) {
            standin::StartRecordFields fields;
            fields.worldPath = "worlds/b";
            engine.LoadWorld(standin::BuildStartRecord(fields), kntest::TwoTeamWorld());
        } else {
            m_shell->m_NextMapIndex = 1;
            m_shell->StartNextLevel();
        }
        Run(10.0f);
        EXPECT_FALSE(Said("Round has been restarted."));
        EXPECT_TRUE(Sent(MID_ROUND_RESTART).empty());
        EXPECT_EQ(m_shell->m_RoundRestartTimer.m_Active, 0);
    }
}

// Nor at every end of map after it: the rotation goes on past the refused row.
TEST_F(UpdateTest, ARefusedNextMapIsNotRetriedEveryFrame) {
    Describe("worlds/match");
    Describe("worlds/b");
    Rotation({"worlds/match", "worlds/missing", "worlds/b"}, "numrounds 1\n");
    Start(kntest::TwoTeamWorld(2, 1, 1));
    Run(2.0f + 1.0f + 15.2f);
    const auto requests = engine.WorldListRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].name, "worlds/missing");
    EXPECT_EQ(requests.back().name, "worlds/match");
    const size_t count = requests.size();
    Run(1.0f);
    EXPECT_EQ(engine.WorldListRequests().size(), count);
    EXPECT_EQ(ScenarioMgr::GetObjectiveCount(), 0);
    EXPECT_TRUE(ScenarioMgr::IsRoundRunning()) << "the reloaded map runs its next round";
    EXPECT_FALSE(ScenarioMgr::IsRoundOver());

    m_shell->m_RoundsPlayed = 1;
    Run(kFrame);
    ASSERT_EQ(m_shell->m_MapSwitchAnnounced, 1);
    EXPECT_EQ(m_shell->m_NextMapIndex, 2) << "worlds/b";
}

// The first round of the next map starts as the first map's did: at the
// level start in the advertised game types, when the player picks his
// specialty in a local game. The last map's spent round timer ends nothing.
TEST_F(UpdateTest, TheFirstRoundAfterALevelChangeRunsItsFullTime) {
    struct Case {
        const char* name;
        int32_t gameType;
        bool startsWithTheLevel;
    };
    const Case cases[] = {
        {"multiplayer", 0, true},
        {"multiplayer, second kind", 4, true},
        {"local game", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe("worlds/b");
        Rotation({"worlds/match", "worlds/b"}, "numrounds 1\n");
        Start(kntest::TwoTeamWorld(2, 1, 1), c.gameType);
        Player* player = JoinTeam(1, 0);
        ASSERT_NE(player, nullptr);
        const ClientHandle client = player->GetClient();
        SendAs(player, MID_SELECT_SPECIALTY);
        ASSERT_TRUE(ScenarioMgr::IsRoundRunning());
        const uint32_t changes = engine.LevelChangeCount();
        Run(2.0f + 1.0f + 15.2f);
        ASSERT_EQ(engine.LevelChangeCount(), changes + 1);
        ASSERT_STREQ(m_shell->GetMapName(), "worlds/b");
        Forget();
        Run(20.0f);  // a player of a local game may take his time to pick
        EXPECT_TRUE(Sent(MID_ROUND_END).empty()) << "the new map's first round is not ended at once";
        EXPECT_FALSE(ScenarioMgr::IsEndDelay());
        EXPECT_EQ(ScenarioMgr::IsRoundRunning(), c.startsWithTheLevel);
        if (!c.startsWithTheLevel) {
            Send(client, MID_TEAM_CHANGE, Long(0));
            Send(client, MID_CLIENT_STATE, Long(0));
            Send(client, MID_SELECT_SPECIALTY);
            EXPECT_TRUE(ScenarioMgr::IsRoundRunning());
            EXPECT_GT(ScenarioMgr::Get().GetSecondsLeft(), 599.0f);
        } else {
            EXPECT_GT(ScenarioMgr::Get().GetSecondsLeft(), 579.0f);
        }
        EXPECT_EQ(m_shell->m_RoundsPlayed, 0);
    }
}

// A world the host loads (not the rotation's next map) starts its rounds
// afresh too: the last world's round, nearly spent, ends nothing in it, and
// its rounds played count nothing towards this map's end.
TEST_F(UpdateTest, AWorldTheHostLoadsStartsItsRoundsAfresh) {
    Describe("worlds/b");
    Rotation({"worlds/match", "worlds/b"}, "numrounds 5\n");
    Start(kntest::TwoTeamWorld(20));
    Player* player = JoinTeam(1, 0);
    ASSERT_NE(player, nullptr);
    SendAs(player, MID_SELECT_SPECIALTY);
    Run(15.0f);
    ASSERT_TRUE(ScenarioMgr::IsRoundRunning());
    ASSERT_LT(ScenarioMgr::Get().GetSecondsLeft(), 6.0f);
    m_shell->m_RoundsPlayed = 4;
    standin::StartRecordFields fields;
    fields.worldPath = "worlds/b";
    engine.LoadWorld(standin::BuildStartRecord(fields), kntest::TwoTeamWorld(20));
    Forget();
    Run(10.0f);
    EXPECT_TRUE(Sent(MID_ROUND_END).empty()) << "the last world's round ends nothing here";
    EXPECT_FALSE(ScenarioMgr::IsEndDelay());
    EXPECT_TRUE(ScenarioMgr::IsRoundRunning()) << "started with the level, as a first world's";
    EXPECT_GT(ScenarioMgr::Get().GetSecondsLeft(), 9.0f);
    EXPECT_EQ(m_shell->m_RoundsPlayed, 0);
}

TEST_F(UpdateTest, ARoundRestartResetsTheLevelInOrder) {
    Start(kntest::TwoTeamWorld());
    Player* player = JoinTeam(1, 0);
    player->m_LifeState = 3;
    player->m_Frags = 4;
    Player* waiting = Join(2, "Waiting");
    m_shell->m_RoundRestartTimer.m_StartTime = core().Time();
    m_shell->m_RoundRestartTimer.m_Duration = 5.0f;
    m_shell->m_RoundRestartTimer.m_Active = 1;
    Run(4.9f);
    EXPECT_FALSE(Said("Round has been restarted."));
    g_TeamIntelWaypoints[3].SetWaypoint(2, Vector3(1.0f, 2.0f, 3.0f));
    g_pfnSeamTrace = RecordUpdateSeam;
    g_pfnCallOrderTrace = RecordUpdateSeam;
    Run(0.2f);
    g_pfnSeamTrace = nullptr;
    g_pfnCallOrderTrace = nullptr;
    std::vector<std::string> resets;
    for (const std::string& call : g_UpdateTrace)
        if (call != "aiWorldManager::Update")
            resets.push_back(call);
    EXPECT_EQ(resets, (std::vector<std::string>{"aiWorldManager::Reset", "aiWorldManager::LevelStart",
                                                "VehicleRegistry::BroadcastStates",
                                                "VehicleRegistry::BroadcastStates"}));
    EXPECT_FALSE(g_TeamIntelWaypoints[3].IsInUse(2)) << "the teams' waypoints are cleared";
    EXPECT_EQ(engine.WorldListRequests().back().mode, 10u);
    std::vector<uint8_t> order;
    for (const auto& sent : core().SentMessages())
        if (!sent.client && (sent.id == MID_PLAYER_LIST_ENTRY || sent.id == MID_COUNTDOWN_TIME ||
                             sent.id == MID_ROUND_RESTART))
            order.push_back(sent.id);
    EXPECT_EQ(order, (std::vector<uint8_t>{MID_PLAYER_LIST_ENTRY, MID_PLAYER_LIST_ENTRY, MID_COUNTDOWN_TIME,
                                           MID_ROUND_RESTART, MID_COUNTDOWN_TIME}));
    EXPECT_TRUE(Said("Round has been restarted."));
    EXPECT_EQ(player->m_Frags, 0);
    EXPECT_EQ(player->GetLifeState(), 10) << "restocked and placed";
    EXPECT_EQ(waiting->GetLifeState(), 1);
    EXPECT_EQ(m_shell->m_RoundRestartTimer.m_Active, 0);
    EXPECT_NEAR(m_shell->m_MapTimer.m_StartTime, core().Time(), 0.11f);
}

}  // namespace

// Team and civilian kills go with the player's address when he leaves and
// come back with whoever joins from it next, so a reconnect under any client
// id does not wipe them; they last as they would on a player who stayed: until
// the map changes or the round is restarted.
class KillCarryTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        Describe("worlds/match");
        Describe("worlds/b");
        Rotation({"worlds/match", "worlds/b"}, "tkpunish 1\nnumtkstokick 3\nnumcivstokick 3\n");
        Start(kntest::TwoTeamWorld());
    }
    Player* Arrive(uint32_t id, const std::string& address) {
        const ClientHandle client = engine.AddClient(id, "P" + std::to_string(id), address);
        engine.EnterWorld(client);
        return ClientMessages::GetPlayer(client);
    }
    void Leave(Player* player) { engine.RemoveClient(player->GetClient()); }
    std::vector<uint32_t> KickedIds(uint32_t reason) {
        std::vector<uint32_t> ids;
        for (const standin::KickRecord& kick : engine.Kicks())
            if (kick.reason == reason) ids.push_back(kick.clientId);
        return ids;
    }
};

TEST_F(KillCarryTest, ATeamKillerWhoReconnectsIsStillKickedAtTheLimit) {
    Player* player = Arrive(5, "10.1.1.1");
    player->AddTeamKill();
    player->AddTeamKill();
    player->AddCivilianKill();
    Run(kFrame);
    for (uint32_t id : {6u, 7u, 5u}) {
        SCOPED_TRACE(id);
        Leave(player);
        player = Arrive(id, "10.1.1.1");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->m_TeamKills, 2);
        EXPECT_EQ(player->m_CivilianKills, 1);
        Run(kFrame);
        EXPECT_TRUE(engine.Kicks().empty());
    }
    player->AddTeamKill();
    Run(kFrame);
    EXPECT_EQ(KickedIds(96), (std::vector<uint32_t>{5u}));

    // The kick was the punishment: whoever comes back from the address starts clean.
    player = Arrive(8, "10.1.1.1");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_TeamKills, 0);
    EXPECT_EQ(player->m_CivilianKills, 0);

    // Civilian kills hold the same way.
    player->AddCivilianKill();
    player->AddCivilianKill();
    Leave(player);
    player = Arrive(9, "10.1.1.1");
    player->AddCivilianKill();
    Run(kFrame);
    EXPECT_EQ(KickedIds(97), (std::vector<uint32_t>{9u}));
}

// Players behind one address each keep their own counts: one who stays is
// never touched, and each who comes back takes on the counts of one who left,
// the highest first, never a sum.
TEST_F(KillCarryTest, PlayersSharingAnAddressEachCarryTheirOwnCounts) {
    Player* stays = Arrive(5, "10.2.2.2");
    Player* first = Arrive(6, "10.2.2.2");
    Player* second = Arrive(7, "10.2.2.2");
    Player* elsewhere = Arrive(8, "10.3.3.3");
    stays->AddTeamKill();
    first->AddTeamKill();
    second->AddTeamKill();
    second->AddTeamKill();
    elsewhere->AddTeamKill();
    Leave(first);
    Leave(second);
    Leave(elsewhere);
    EXPECT_EQ(stays->m_TeamKills, 1);
    std::vector<int32_t> carried;
    for (uint32_t id : {10u, 11u, 12u}) {
        Player* back = Arrive(id, "10.2.2.2");
        ASSERT_NE(back, nullptr);
        carried.push_back(back->m_TeamKills);
    }
    EXPECT_EQ(carried, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(stays->m_TeamKills, 1);
    EXPECT_EQ(Arrive(13, "10.4.4.4")->m_TeamKills, 0) << "another address starts clean";
    EXPECT_EQ(Arrive(14, "10.3.3.3")->m_TeamKills, 1);
    Run(kFrame);
    EXPECT_TRUE(engine.Kicks().empty());
}

TEST_F(KillCarryTest, CountsLastUntilTheRoundRestartsOrTheMapChanges) {
    struct Case {
        const char* name;
        bool mapChange;
    };
    const Case cases[] = {{"round restart", false}, {"map change", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld());
        Player* left = Arrive(5, "10.5.5.5");
        Player* stayed = Arrive(6, "10.6.6.6");
        left->AddTeamKill();
        left->AddCivilianKill();
        stayed->AddTeamKill();
        const ClientHandle stayer = stayed->GetClient();
        Leave(left);
        if (c.mapChange) {
            m_shell->m_NextMapIndex = 1;
            m_shell->StartNextLevel();
        } else {
            m_shell->RestartRound();
        }
        Run(kFrame);
        stayed = ClientMessages::GetPlayer(stayer);
        ASSERT_NE(stayed, nullptr);
        EXPECT_EQ(stayed->m_TeamKills, 0);
        // Nothing is kept from the level change itself either.
        Leave(stayed);
        EXPECT_EQ(Arrive(7, "10.6.6.6")->m_TeamKills, 0);
        Player* back = Arrive(8, "10.5.5.5");
        EXPECT_EQ(back->m_TeamKills, 0);
        EXPECT_EQ(back->m_CivilianKills, 0);
    }
}

// The table keeps a bounded number of addresses; when it is full the oldest
// record is given up.
TEST_F(KillCarryTest, AFullTableGivesUpTheOldestRecord) {
    const int32_t slots = GameServerShell::kKillRecordSlots;
    for (int32_t i = 0; i <= slots; ++i) {
        Player* player = Arrive(100 + static_cast<uint32_t>(i), "10.9.0." + std::to_string(i));
        ASSERT_NE(player, nullptr);
        player->AddTeamKill();
        Leave(player);
    }
    EXPECT_EQ(Arrive(2000, "10.9.0.0")->m_TeamKills, 0);
    EXPECT_EQ(Arrive(2001, "10.9.0.1")->m_TeamKills, 1);
    EXPECT_EQ(Arrive(2002, "10.9.0." + std::to_string(slots))->m_TeamKills, 1);
}
