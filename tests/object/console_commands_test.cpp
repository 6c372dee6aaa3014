// The 39 console and remote-administration commands: their argument rules,
// what each one does and the one console line it may run; the level start
// that registers them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/ai_player.h"
#include "object/console_commands.h"
#include "object/object_lists.h"
#include "object/scenario_mgr.h"
#include "object/call_order_trace.h"
#include "tests/object/client_message_world.h"

namespace console_commands_test {

using kntest::ClientMessageWorld;

// Kept outside the fixture because the trace hook is a plain function pointer, which cannot carry
// a test object along.
std::vector<std::string> g_LevelStartCalls;
void RecordLevelStart(const char* call) {
    const std::string name = call;
    // Keeps only the AI calls. The rfind with position 0 is a prefix test, so it takes in the path
    // cache's calls whatever follows its name; other traced calls are dropped and cannot upset the
    // expected list.
    if (name.rfind("aiPathCache", 0) == 0 || name == "aiWorldManager::LevelStart") g_LevelStartCalls.push_back(name);
}

// Runs console lines against a real server shell. A test calls Ready() for a known state, Run()
// for the command, and then reads the effect from the engine's kicks and bans, the sent messages,
// the console variables or g_ServerOptions. Tests with case tables call Ready() again for each
// case, as a kick, ban or map switch would spoil the next one.
class ConsoleCommandsTest : public ClientMessageWorld {
protected:
    // A world with living players Alpha (client id 1) and Bravo (2), no bans.
    void Ready() {
        while (!engine.Bans().empty()) engine.UnbanAddress(engine.Bans().front().address.c_str());
        // The order counts: bans are lifted before the clients are set up, and Forget() comes at
        // the end of Ready(), so that messages caused by the preparation are not taken for the
        // command's own.
        Start();
        ConsoleCommands::Register();
        playerA->SetName("Alpha");
        playerB->SetName("Bravo");
        playerA->m_LifeState = 3;
        playerB->m_LifeState = 3;
        // The engine's kick list is not emptied between cases, so its length is remembered here
        // and Kicks() returns only what came after.
        m_kicksBefore = engine.Kicks().size();
        Forget();
    }
    std::vector<standin::KickRecord> Kicks() {
        return {engine.Kicks().begin() + static_cast<std::ptrdiff_t>(m_kicksBefore), engine.Kicks().end()};
    }
    size_t m_kicksBefore = 0;
    // Goes through the engine's console, so quotes, argument splitting and the lookup of the
    // command by name are part of what is tested.
    void Run(const std::string& line) { engine.RunConsoleString(line.c_str()); }
    // The texts of the server messages (186) sent, in order.
    std::vector<std::string> ServerTexts() {
        std::vector<std::string> out;
        for (const auto& sent : core().SentWithId(MID_SERVER_MESSAGE)) out.push_back(standin::MessageDecoder(core(), sent).String());
        return out;
    }
    std::string Var(const char* name) { return engine.GetVarString(engine.GetConsoleVar(name)); }
};

TEST_F(ConsoleCommandsTest, TheLevelStartRegistersTheCommandsAgainAndStartsTheAi) {
    // The table's order is part of the check: row i must carry name i. The static_assert below
    // keeps this list and the table at the same length, 39.
    const char* const names[] = {
        "r_Kick", "r_Ban", "r_Unban", "r_kill", "say", "r_Say", "r_Quit", "ChangeMap", "r_changemap", "ListMaps",
        "r_Restart", "r_mirrorcash", "r_voip", "r_ffteam", "r_ffallies", "r_mirrordamage", "r_tkpunish",
        "r_numtkstokick", "r_numcivstokick", "r_servername", "r_adminname", "r_adminemail", "r_serverwebsite",
        "r_serverpassword", "r_timelimit", "r_numrounds", "r_teamflip", "r_flipround", "r_mirrordamagepercent",
        "r_playerkickvote", "r_mapvote", "r_voting", "r_allowuploads", "r_kickafktime", "r_autoteambalance",
        "r_incapacitatedTime", "r_forceteambalance", "r_writebanlist", "r_readbanlist"};
    static_assert(std::size(names) == ConsoleCommands::kCount);
    for (size_t i = 0; i < ConsoleCommands::kCount; ++i) EXPECT_STREQ(ConsoleCommands::Rows()[i].m_Name, names[i]);

    for (int32_t gameType : {kGameTypeMultiplayer, kGameTypeScripted}) {
        SCOPED_TRACE(gameType);
        Start(gameType);
        // Puts an empty program in the place of say. The text "again" can only appear afterwards
        // if the level start has registered the server's own command over it.
        engine.RegisterConsoleProgram("say", [](int, char**) {});
        g_LevelStartCalls.clear();
        // The hook is set for just the one frame in which the level starts and is cleared straight
        // after, so that no later call is recorded.
        g_pfnCallOrderTrace = RecordLevelStart;
        engine.RunFrame(0.1f);
        g_pfnCallOrderTrace = nullptr;
        std::vector<std::string> expected = {"aiPathCache::Create", "aiWorldManager::LevelStart"};
        if (gameType == kGameTypeMultiplayer) expected.push_back("aiPathCache::RegisterNodes");
        EXPECT_EQ(g_LevelStartCalls, expected);
        Forget();
        Run("say again");
        EXPECT_EQ(ServerTexts(), std::vector<std::string>{"again"}) << "the server's own say again";
        // The option is in minutes and the timer in seconds: a limit of 12 gives 720.
        EXPECT_FLOAT_EQ(m_shell->m_MapTimer.m_Duration, g_ServerOptions.m_TimeLimit * 60.0f);
    }
}

TEST_F(ConsoleCommandsTest, KicksSelectByEngineClientIdOrExactNameAndSayTheReasonAsOneArgument) {
    // The said list holds the texts sent as server messages; it stays empty when no reason is
    // given or nobody is kicked.
    struct Case {
        const char* line;
        int kicked;  // client id; 0: nobody
        std::vector<std::string> said;
    };
    // Digits are read as a client id, so 0002 is client 2, and a number too large for an id
    // matches nobody. Names must match in case. The reason has to be one argument, in quotes if it
    // has spaces, and here it goes with an id: a name followed by a reason kicks nobody.
    const Case cases[] = {
        {"r_Kick 2", 2, {}},
        {"r_Kick Alpha", 1, {}},
        {"r_Kick alpha", 0, {}},
        {"r_Kick 0002", 2, {}},
        {"r_Kick 99999999999", 0, {}},
        {"r_Kick \"\"", 0, {}},
        {"r_Kick 1 \"you were warned\"", 1, {"you were warned"}},
        {"r_Kick Alpha reason", 0, {}},
        {"r_Kick 1 a b", 0, {}},
        {"r_Kick", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ready();
        Run(c.line);
        const auto kicks = Kicks();
        ASSERT_EQ(kicks.size(), c.kicked ? 1u : 0u);
        if (c.kicked) {
            EXPECT_EQ(kicks[0].clientId, static_cast<uint32_t>(c.kicked));
            EXPECT_EQ(kicks[0].reason, 93u);
        }
        EXPECT_EQ(ServerTexts(), c.said);
    }
    // A reason cannot end its say line: quotes, ';' and line breaks are dropped.
    Ready();
    // The list of host texts is compared by length, before and after, because r_Quit would add an
    // entry to it.
    const size_t hostTexts = engine.ServerAppTexts().size();
    char reason[] = "x\"; r_Quit\nr_Quit";
    char id[] = "2";
    char* argv[] = {id, reason, nullptr};
    // Row 0 is r_Kick. It is called directly because the console would take the quotes, semicolon
    // and line break apart itself. argv starts with the first argument, not with the command's
    // name, so argc is 2.
    ConsoleCommands::Rows()[0].m_Fn(2, argv);
    // From x"; r_Quit, line break, r_Quit only the quote, the semicolon and the line break go; the
    // space stays, which gives one harmless-looking text to say.
    EXPECT_EQ(ServerTexts(), std::vector<std::string>{"x r_Quitr_Quit"});
    EXPECT_EQ(engine.ServerAppTexts().size(), hostTexts) << "nothing but say runs";
}

TEST_F(ConsoleCommandsTest, BansTakeMinutesAsDigitsAndLogTheAddress) {
    // A minutes value of 0 stands for a permanent ban, whether it was typed or left out. For
    // refused lines banned is 0 and the last two fields are not looked at.
    struct Case {
        const char* line;
        int banned;  // client id; 0: nobody
        uint32_t minutes;
        const char* logged;
    };
    // Minutes must be digits from end to end: "x30" and an empty argument refuse the whole
    // command, so a typing slip does not turn into a permanent ban.
    const Case cases[] = {
        {"r_Ban Bravo 30", 2, 30, "\"Bravo<10.0.0.2>\" banned for 30 minutes"},
        {"r_Ban 1", 1, 0, "\"Alpha<10.0.0.1>\" banned permanently"},
        {"r_Ban 2 0", 2, 0, "\"Bravo<10.0.0.2>\" banned permanently"},
        {"r_Ban Bravo x30", 0, 0, nullptr},
        {"r_Ban Bravo \"\"", 0, 0, nullptr},
        {"r_Ban Nobody", 0, 0, nullptr},
        {"r_Ban", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ready();
        g_pServerLog->Open();
        Run(c.line);
        ASSERT_EQ(engine.Bans().size(), c.banned ? 1u : 0u);
        // Read while the log is still open, then closed before the early continue, so that each
        // case opens it afresh.
        const std::string log = m_dir.Read(g_pServerLog->GetFullPath());
        g_pServerLog->Close();
        if (!c.banned) continue;
        // In this world the client with id n has the address 10.0.0.n, so the expected address
        // follows from the id.
        EXPECT_EQ(engine.Bans()[0].address, "10.0.0." + std::to_string(c.banned));
        EXPECT_EQ(engine.Bans()[0].minutes, c.minutes);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    Ready();
    // r_Unban takes exactly one address. With none or with two it has nothing to act on; the ban
    // and unban that follow show the proper form working.
    Run("r_Unban");
    Run("r_Unban 10.0.0.1 10.0.0.2");
    Run("r_Ban 1");
    Run("r_Unban 10.0.0.1");
    EXPECT_TRUE(engine.Bans().empty());
    Run("r_Ban 2");
    // Write, unban, read: the ban can only be back at the end if it went through the file.
    Run("r_writebanlist bans.txt");
    Run("r_Unban 10.0.0.2");
    Run("r_readbanlist bans.txt");
    ASSERT_EQ(engine.Bans().size(), 1u) << "the engine's own list commands";
    EXPECT_EQ(engine.Bans()[0].address, "10.0.0.2");
}

// A bot ahead in the player list with a human's name does not hide the human
// from the commands.
TEST_F(ConsoleCommandsTest, ABotOfTheSameNameDoesNotHideTheHuman) {
    const struct {
        const char* line;
        bool kicks;  // else bans
    } cases[] = {{"r_Kick Bravo", true}, {"r_Ban Bravo", false}, {"r_Ban Bravo 5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Ready();
        auto* bot = new aiPlayer();
        bot->SetName("Bravo");
        // Taking Bravo out and adding him after the bot puts the bot first in the list, which is
        // the order in which a search by name could stop too early.
        ObjectLists::RemovePlayer(playerB);
        ASSERT_TRUE(ObjectLists::AddPlayer(bot));
        ASSERT_TRUE(ObjectLists::AddPlayer(playerB));
        const size_t bans = engine.Bans().size();
        Run(c.line);
        if (c.kicks) {
            EXPECT_EQ(Kicks().size(), 1u) << "the human is reached";
            // A guarded check instead of ASSERT, since ASSERT would leave the test at once and
            // skip the deletion of the bot below.
            if (!Kicks().empty()) {
                EXPECT_EQ(Kicks()[0].reason, 93u);
                EXPECT_EQ(Kicks()[0].clientId, 2u);
            }
        } else {
            EXPECT_EQ(engine.Bans().size(), bans + 1) << "the human is reached";
        }
        delete bot;
        while (!engine.Bans().empty()) engine.UnbanAddress(engine.Bans().front().address.c_str());
    }
}

TEST_F(ConsoleCommandsTest, AKillPunishesOnlyALivingPlayerByItsId) {
    // told is the text the victim must receive, or null when he must hear nothing. specialty
    // defaults to 0, so only the officer's row has to name it.
    struct Case {
        const char* line;
        int32_t lifeState;
        bool killed;
        const char* told;
        int32_t specialty = 0;
    };
    // Life state 3 is the living one set by Ready(); the same command in states 4 and 6 does
    // nothing. The player is chosen by id only, so a name is refused, and a reason must again be a
    // single argument.
    const Case cases[] = {
        {"r_kill 2", 3, true, "You have been punished by the ADMIN"},
        // An officer at the cameras cannot be killed: he is not told of a punishment, nor is it logged.
        {"r_kill 2", 3, false, nullptr, Actor::kSpecialtyIntelOfficer},
        {"r_kill 2 \"team killing\"", 3, true, "team killing"},
        {"r_kill 2", 4, false, nullptr},
        {"r_kill 2", 6, false, nullptr},
        {"r_kill Bravo", 3, false, nullptr},
        {"r_kill 2 a b", 3, false, nullptr},
        {"r_kill", 3, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ready();
        playerB->m_LifeState = c.lifeState;
        playerB->m_Specialty = c.specialty;
        Run(c.line);
        // Killed is judged by the life state having changed, whichever state the kill leads to. A
        // refused command must leave it exactly as it was.
        EXPECT_EQ(playerB->GetLifeState() != c.lifeState, c.killed);
        const auto told = core().SentTo(clientB, MID_SERVER_MESSAGE);
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(standin::MessageDecoder(core(), told[0]).String(), c.told);
            EXPECT_EQ(told[0].client, clientB);
        }
    }
}

TEST_F(ConsoleCommandsTest, SayQuitListAndRestartCheckTheirArgumentCounts) {
    Ready();
    Run("say hello");
    Run("r_Say \"two words\"");
    // Unquoted, this is two arguments and is refused, as is the bare say after it. That is why
    // only two texts are expected from four lines.
    Run("say two words");
    Run("say");
    EXPECT_EQ(ServerTexts(), (std::vector<std::string>{"hello", "two words"}));
    EXPECT_EQ(core().SentWithId(MID_SERVER_MESSAGE)[0].client, nullptr) << "to every client";
    // The strings made for the messages must all have been given back by now.
    EXPECT_EQ(core().LiveStringCount(), 0u);

    Run("r_Quit now");
    EXPECT_TRUE(engine.ServerAppTexts().empty());
    Run("r_Quit");
    EXPECT_EQ(engine.ServerAppTexts(), std::vector<std::string>{"\x07\n"}) << "the host ends the server";

    core().ClearConsoleLines();
    Run("ListMaps");
    ASSERT_EQ(core().ConsoleLines().size(), 13u);
    EXPECT_EQ(core().ConsoleLines()[0], "0: worlds/antarctica");
    EXPECT_EQ(core().ConsoleLines()[12], "12: worlds/usa");
    // Still the two texts from the say lines above: the map list went to the console alone.
    EXPECT_TRUE(ServerTexts().size() == 2) << "nothing to a remote administrator";

    // An argument refuses the restart outright; it is not taken as a number of seconds. Without
    // one the delay is 5.
    Run("r_Restart 5");
    EXPECT_EQ(m_shell->m_RoundRestartTimer.m_Active, 0);
    Run("r_Restart");
    EXPECT_EQ(m_shell->m_RoundRestartTimer.m_Active, 1);
    EXPECT_FLOAT_EQ(m_shell->m_RoundRestartTimer.m_Duration, 5.0f);
    EXPECT_EQ(ServerTexts().back(), "Round will restart in 5 seconds.");
}

// A row of the rotation whose map variable is empty names no map: neither
// command picks it, nor may a vote, as the map's end passes it over.
TEST_F(ConsoleCommandsTest, ARowThatNamesNoMapIsNoMapOfTheRotation) {
    Ready();
    Run("map7 \"\"");
    ASSERT_STREQ(g_ServerOptions.GetMap(7), "");
    EXPECT_FALSE(m_shell->IsRotationMap(7));
    for (const char* line : {"ChangeMap 7", "r_changemap 7"}) {
        SCOPED_TRACE(line);
        // 5 is a value neither command would set here, so finding it afterwards proves that the
        // row was refused and not merely overwritten.
        m_shell->m_NextMapIndex = 5;
        Run(line);
        EXPECT_EQ(m_shell->m_NextMapIndex, 5);
        EXPECT_EQ(m_shell->m_NextMapChosen, 0);
    }
    // The neighbouring row still counts, so the empty name drops row 7 only.
    EXPECT_TRUE(m_shell->IsRotationMap(6));
}

TEST_F(ConsoleCommandsTest, MapCommandsTakeOnlyAnIndexOfTheRotationThatFitsTheNextMapIndex) {
    struct Case {
        const char* line;
        int next;  // -1: unchanged
    };
    // The rotation has 13 maps, so 12 is the last valid index and 13 the first refused one. Text,
    // an empty argument, a negative number and a wrong number of arguments all leave the next map
    // alone.
    const Case cases[] = {
        {"ChangeMap 2", 2},    {"changemap -1", -1},  {"ChangeMap 128", -1}, {"ChangeMap 13", -1},
        {"ChangeMap 12", 12},  {"ChangeMap two", -1}, {"ChangeMap 1 2", -1}, {"ChangeMap", -1},
        {"r_changemap", -1},   {"r_changemap 13", -1}, {"r_changemap 3", 3},
        {"ChangeMap \"\"", -1}, {"r_changemap \"\"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ready();
        m_shell->m_NextMapIndex = 5;
        // Cleared so that an active timer afterwards can only have been started by the command.
        ScenarioMgr::Get().m_Active = 0;
        Run(c.line);
        EXPECT_EQ(m_shell->m_NextMapIndex, c.next < 0 ? 5 : c.next);
        EXPECT_EQ(m_shell->m_NextMapChosen, c.next < 0 ? 0 : 1);
        // The two commands differ in when they switch: those starting with "r_" announce the
        // switch and start a 5 second timer, while ChangeMap only stores the choice for the end of
        // the round.
        const bool switching = c.next >= 0 && std::strncmp(c.line, "r_", 2) == 0;
        EXPECT_EQ(m_shell->m_MapSwitchAnnounced, switching ? 1 : 0);
        EXPECT_EQ(ScenarioMgr::Get().m_Active, switching ? 1 : 0);
        if (switching) {
            EXPECT_FLOAT_EQ(ScenarioMgr::Get().m_Duration, 5.0f);
        }
        const std::vector<std::string> said =
            c.next < 0 ? std::vector<std::string>{}
                       : std::vector<std::string>{switching ? "Map will switch in 5 seconds"
                                                            : "Map will switch at the next end of round"};
        EXPECT_EQ(ServerTexts(), said);
    }
}

// The switch in five seconds is shown on every player's round timer while the
// round is played; before the first round and in the pause after one the
// timer does not count and nothing is sent.
TEST_F(ConsoleCommandsTest, TheSwitchInFiveSecondsReachesTheRoundTimersOfARoundInPlay) {
    // setUp is a plain function pointer, which works because the lambdas below capture nothing and
    // reach the round through ScenarioMgr's static functions.
    struct Case {
        const char* when;
        void (*setUp)();
        bool sent;
    };
    const Case cases[] = {
        {"in play", [] { ScenarioMgr::StartRoundTimer(); }, true},
        {"before the first round", [] { ScenarioMgr::StopRound(); }, false},
        {"in the end delay",
         [] {
             ScenarioMgr::StartRoundTimer();
             // A duration of zero makes the next Update() end the round at once, which leads into
             // the pause after it without waiting.
             ScenarioMgr::Get().m_Duration = 0.0f;
             ScenarioMgr::Update();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        Ready();
        c.setUp();
        // Done after setUp, so that anything sent by starting or ending the round is not counted
        // as the command's countdown.
        Forget();
        Run("r_changemap 3");
        ASSERT_EQ(m_shell->m_MapSwitchAnnounced, 1);
        const auto sent = core().SentWithId(MID_COUNTDOWN_TIME);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(sent[0].client, nullptr) << "to every client";
        EXPECT_FLOAT_EQ(standin::MessageDecoder(core(), sent[0]).Float(), 5.0f);
    }
}

// A rotation may hold 256 maps: both commands reach every one of its rows.
TEST_F(ConsoleCommandsTest, MapCommandsReachEveryRowOfAFullRotation) {
    // Builds a settings file with the count first and then one line per row: "map0 worlds/m0" up
    // to "map255 worlds/m255".
    std::string lines = "nummaps 256\n";
    for (int i = 0; i < 256; ++i) lines += "map" + std::to_string(i) + " worlds/m" + std::to_string(i) + "\n";
    // The values sit at the edges of one-byte indices: 127 and 128 around the signed limit, 255 as
    // the last row, and 256, which would become 0 if it were cut to a byte instead of refused.
    for (const auto& [line, next] : std::vector<std::pair<std::string, int>>{
             {"ChangeMap 127", 127}, {"ChangeMap 128", 128}, {"ChangeMap 255", 255}, {"r_changemap 200", 200},
             {"ChangeMap 256", -1}, {"r_changemap 300", -1}}) {
        SCOPED_TRACE(line);
        // Must be written before Ready(), because the settings are read when the world starts.
        m_dir.Write("kestrane/server.cfg", lines);
        Ready();
        ASSERT_EQ(g_ServerOptions.m_NumMaps, 256);
        m_shell->m_NextMapIndex = 5;
        Run(line.c_str());
        EXPECT_EQ(m_shell->m_NextMapIndex, next < 0 ? 5 : next);
        EXPECT_EQ(m_shell->m_NextMapChosen, next < 0 ? 0 : 1);
    }
}

// The host edits the rotation of the running world with console lines ("map%d",
// then "nummaps"): the commands and the map list go by the rotation as it now
// stands, not by the count the world started with.
TEST_F(ConsoleCommandsTest, MapCommandsFollowARotationEditedWhileTheWorldRuns) {
    Ready();
    ASSERT_EQ(g_ServerOptions.m_NumMaps, 13);
    // The row is filled before the count is raised to include it, so the rotation at no time
    // contains a row without a map.
    Run("map13 worlds/added");
    Run("nummaps 14");
    m_shell->m_NextMapIndex = 5;
    Run("ChangeMap 13");
    EXPECT_EQ(m_shell->m_NextMapIndex, 13) << "a row added to the rotation";
    EXPECT_EQ(m_shell->m_NextMapChosen, 1);

    Ready();
    // Only rows 0 to 2 remain in the rotation. Rows 5 and 12 were valid in the world as it
    // started, so going by the old count would accept them.
    Run("nummaps 3");
    m_shell->m_NextMapIndex = 1;
    for (const char* line : {"ChangeMap 5", "r_changemap 12"}) {
        SCOPED_TRACE(line);
        Run(line);
        EXPECT_EQ(m_shell->m_NextMapIndex, 1) << "a row cut from the rotation";
        EXPECT_EQ(m_shell->m_NextMapChosen, 0);
    }
    Run("ChangeMap 2");
    EXPECT_EQ(m_shell->m_NextMapIndex, 2);
    EXPECT_EQ(g_ServerOptions.m_NumMaps, 3) << "the count of the rotation the row was chosen from";
}

TEST_F(ConsoleCommandsTest, OptionCommandsKeepToTheirDigitsPercentagesAndLengths) {
    // Lengths on both sides of the limit: a text of 254 characters is taken whole and one of 255
    // is refused, not shortened.
    const std::string password31(31, 'p'), password200(200, 'p'), password255(255, 'p'), name254(254, 'n'),
        name255(255, 'n');
    // value is the variable's text after the command. For a refused line it is the preset from the
    // loop below.
    struct Case {
        std::string line;
        const char* var;
        std::string value;  // the variable's text afterwards
    };
    // Percentages are stored as fractions and capped: 150 gives 1.0 for ffteam, while the mirror
    // damage percentage may go up to 2.0, so 250 gives 2.0. A number too large for an int32
    // becomes 2147483647; "5x" and "-5" are not plain digits and change nothing. For the text
    // options no argument clears the value to a single space, but an empty argument is refused.
    const std::vector<Case> cases = {
        {"r_ffteam 150", "ffteam", "1.000000"},
        {"r_ffteam 50", "ffteam", "0.500000"},
        {"r_ffteam 5x", "ffteam", "0.250000"},
        {"r_ffallies 100", "ffallies", "1.000000"},
        {"r_mirrordamagepercent 150", "mirrordamagepercent", "1.500000"},
        {"r_mirrordamagepercent 250", "mirrordamagepercent", "2.000000"},
        {"r_playerkickvote 60", "playerkickvote", "0.600000"},
        {"r_mapvote 1 2", "mapvote", "0.250000"},
        {"r_timelimit 99999999999", "timelimit", "2147483647"},
        {"r_timelimit -5", "timelimit", "25"},
        {"r_timelimit", "timelimit", "25"},
        {"r_timelimit \"\"", "timelimit", "25"},
        {"r_ffteam \"\"", "ffteam", "0.250000"},
        {"r_mirrorcash 40", "mirrorcash", "40"},
        {"r_incapacitatedTime 12", "IncapacitatedTime", "12"},
        {"r_servername \"My Server\"", "servername", "My Server"},
        {"r_servername \"\"", "servername", "Start"},
        {"r_servername " + name254, "servername", name254},
        {"r_servername " + name255, "servername", "Start"},
        {"r_adminname", "adminname", " "},
        {"r_adminemail a@b", "adminemail", "a@b"},
        {"r_serverpassword abc", "serverpassword", "Start"},
        {"r_serverpassword " + password31, "serverpassword", password31},
        {"r_serverpassword " + password200, "serverpassword", password200},
        {"r_serverpassword " + password255, "serverpassword", "Start"},
        {"r_serverpassword", "serverpassword", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        Ready();
        for (const char* var : {"ffteam", "ffallies", "mirrordamagepercent", "playerkickvote", "mapvote"})
            core().SetVar(var, "0.250000");
        // The presets differ from what an accepted line in the table would store, so an unchanged
        // variable means that the line was refused.
        for (const char* var : {"servername", "serverpassword", "adminname", "adminemail"}) core().SetVar(var, "Start");
        core().SetVar("timelimit", "25");
        Run(c.line);
        EXPECT_EQ(Var(c.var), c.value);
    }
    Ready();
    Run("r_ffteam 150");
    Run("r_timelimit 99999999999");
    Run("r_serverpassword " + password31);
    // Checks the options the server itself reads, as the table above looked only at the console
    // variables.
    EXPECT_FLOAT_EQ(g_ServerOptions.m_FFTeam, 1.0f);
    EXPECT_EQ(g_ServerOptions.m_TimeLimit, INT32_MAX);
    EXPECT_EQ(g_ServerOptions.m_PasswordSet, 1);
    EXPECT_STREQ(g_ServerOptions.GetServerPassword(), password31.c_str()) << "the getter holds all 31";
    // Passwords longer than 31 characters are checked with IsServerPassword(), the comparison a
    // joining client goes through, and not by reading the text back.
    for (const std::string& password : {password200, std::string(254, 'q')}) {
        Run("r_serverpassword " + password);
        EXPECT_TRUE(g_ServerOptions.IsServerPassword(password.c_str())) << "a joining client typing it is let in";
    }
}

// Each world start reads the settings file again; what a command set is in it.
TEST_F(ConsoleCommandsTest, AnOptionSetByCommandOutlastsTheMap) {
    Ready();
    for (const char* line : {"r_timelimit 12", "r_serverpassword secret12", "r_servername Renamed", "r_ffteam 30",
                             "r_adminname"})
        Run(line);
    Run("r_numrounds x");  // refused: nothing to keep
    standin::StartRecordFields fields;
    fields.worldPath = "worlds/test";
    // Loads the next map in the same server, so whatever survives must have come back from the
    // settings file.
    engine.LoadWorld(standin::BuildStartRecord(fields), {});
    EXPECT_EQ(g_ServerOptions.m_PasswordSet, 1) << "the server stays closed";
    EXPECT_TRUE(g_ServerOptions.IsServerPassword("secret12"));
    EXPECT_EQ(Var("servername"), "Renamed");
    EXPECT_FLOAT_EQ(g_ServerOptions.m_FFTeam, 0.3f);
    // The cleared name is stored as a single space, but the getter hands it out as an empty text.
    EXPECT_STREQ(g_ServerOptions.GetAdminName(), "");
    EXPECT_EQ(g_ServerOptions.m_NumRounds, 5);
    // The map timer gets its duration in the first frame: 12 minutes, 720 seconds.
    engine.RunFrame(0.1f);
    EXPECT_FLOAT_EQ(m_shell->m_MapTimer.m_Duration, 12 * 60.0f) << "the new map runs for the time set";

    // A single-player game's values stay out of the file.
    Start(kGameTypeSinglePlayer);
    ConsoleCommands::Register();
    Run("r_servername Solo");
    EXPECT_EQ(Var("servername"), "Solo");
    // The multiplayer start reads the file again. Finding "Renamed" and not "Solo" shows that the
    // single-player command changed its variable without saving it.
    Start();
    EXPECT_EQ(Var("servername"), "Renamed");
}

TEST_F(ConsoleCommandsTest, CommandsDoNothingWithoutTheServerShell) {
    Ready();
    GameServerShell* shell = m_shell;
    // The pointer is put back after the loop. Nothing in between can leave the test early, so the
    // fixture does not have to clean up with a missing shell.
    g_pGameServerShell = nullptr;
    for (size_t i = 0; i < ConsoleCommands::kCount; ++i) {
        char arg[] = "1";
        char* argv[] = {arg, nullptr};
        // Passing argv + 1 points at the closing null, which is a proper empty argument list. Each
        // command is run without an argument and with "1", as some act on one form and refuse the
        // other.
        ConsoleCommands::Rows()[i].m_Fn(0, argv + 1);
        ConsoleCommands::Rows()[i].m_Fn(1, argv);
    }
    g_pGameServerShell = shell;
    EXPECT_TRUE(Quiet());
    EXPECT_TRUE(engine.ServerAppTexts().empty());
}

}  // namespace console_commands_test
