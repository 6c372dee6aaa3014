// Chat and team chat with their visibility rules, votes, remote
// administration with its password rules and lockout, the bots' difficulty
// and the ignored settings reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/ai_player.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "tests/object/client_message_world.h"

namespace chat_messages_test {

using kntest::ClientMessageWorld;

// The console program is registered as a plain function pointer and can capture nothing, so its
// runs are collected in this global. It outlives a test, so tests that use it clear it first.
std::vector<std::string> g_ProbeRuns;
void ChatProbe(int argc, char** argv) {
    // The arguments arrive without the program's name, so the name is put back in front: the
    // command "probe x" is recorded as "probe x".
    std::string line = "probe";
    for (int i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
    g_ProbeRuns.push_back(line);
}

class ChatTest : public ClientMessageWorld {
protected:
    // The base class copies this list into its registration in SetUp, which runs after the
    // constructor. Filling it in a test body would be too late for CreateObject to find the two
    // classes.
    ChatTest() { m_extraClasses = {&g_ClassDef_Team, &g_ClassDef_aiPlayer}; }

    // Writes the texts in the order given, which is the order the server reads them: for an
    // administration command the password comes first, then the command line. Each handle is freed
    // once it is written, so a live string counted afterwards was left by something other than
    // this helper.
    void SendText(ClientHandle client, uint8_t id, const std::vector<std::string>& texts) {
        Send(client, id, [&](EngineMessage* m) {
            for (const std::string& text : texts) {
                const StringHandle handle = engine.CreateHString(text.c_str());
                m->WriteHString(handle);
                engine.FreeHString(handle);
            }
        });
    }
    bool Heard(ClientHandle client, uint8_t id) { return !core().SentTo(client, id).empty(); }
    // The engine creates the object and removes it with all others in Start or TearDown, so
    // callers do not delete it.
    Team* MakeTeam(int32_t allied) {
        ObjectCreateRecord record;
        auto* team = dynamic_cast<Team*>(engine.CreateObject(engine.GetClass("Team"), &record));
        team->m_AlliedTeam = allied;
        return team;
    }
};

// Life states 3, 4 and 5 hear each other in these rows, as do 1 and 6, while 3 and 6 are kept
// apart in both directions. Specialty 7 opens that barrier whether the sender or the receiver
// holds it, which is what the last two rows check.
TEST_F(ChatTest, LivingAndDeadHearEachOtherOnlyThroughAnOfficer) {
    struct Case {
        int32_t senderState, receiverState, senderSpecialty, receiverSpecialty;
        bool heard;
    };
    const Case cases[] = {
        {3, 3, 0, 0, true},  {4, 5, 0, 0, true},  {3, 6, 0, 0, false}, {6, 3, 0, 0, false},
        {1, 6, 0, 0, true},  {3, 6, 7, 0, true},  {6, 3, 0, 7, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.senderState) + " to " + std::to_string(c.receiverState));
        playerA->m_LifeState = c.senderState;
        playerB->m_LifeState = c.receiverState;
        playerA->m_Specialty = c.senderSpecialty;
        playerB->m_Specialty = c.receiverSpecialty;
        // Without this the lines of earlier rows would still be recorded, and both the check on B
        // and the count of exactly one line for A would fail.
        Forget();
        SendText(clientA, MID_SAY, {"hello"});
        EXPECT_EQ(Heard(clientB, MID_SAY), c.heard);
        // The sender gets its own line back in each row, also where B hears nothing. The message
        // is read in the order it was written: the text, then the sender's player index.
        const auto own = core().SentTo(clientA, MID_SAY);
        ASSERT_EQ(own.size(), 1u) << "the sender hears its own line";
        standin::MessageDecoder line(core(), own[0]);
        EXPECT_EQ(line.String(), "hello");
        EXPECT_EQ(line.Byte(), playerA->GetPlayerIndex());
        EXPECT_EQ(own[0].flags, 1u);
    }
    // Covers all seven rows at once: the server must release the strings it read as well as those
    // it made for its replies.
    EXPECT_EQ(core().LiveStringCount(), 0u);
}

TEST_F(ChatTest, TeamChatPassesOtherTeamsOnlyByTheirPartnerWord) {
    Start();
    playerA->SetTeam(0);
    struct Case {
        const char* name;
        int32_t senderTeam;
        int32_t receiverTeam;
        int32_t partner;  // -2: no Team object
        bool heard;
    };
    // Only the partner word opens team chat to another team: a receiver
    // without a Team object or without a team, and the teams whose word is
    // unset, hear none of it.
    const Case cases[] = {
        {"same team", 0, 0, -1, true},
        {"other team", 0, 1, -1, false},
        {"partner team", 0, 1, 0, true},
        {"other team without a Team object", 0, 1, -2, false},
        {"receiver without a team", 0, -1, -2, false},
        {"sender without a team", -1, 1, -1, false},
        {"both without a team", -1, -1, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playerA->SetTeam(c.senderTeam);
        playerB->SetTeam(c.receiverTeam);
        // The Team object hangs on the receiver, so the word that counts is the receiver's. In the
        // partner row B is on team 1 and its team names 0, the sender's team, so B hears the line.
        // In the row of the teamless sender both the word and the sender's team are -1, and that
        // match must not count as a partnership.
        playerB->SetTeamObject(c.partner == -2 ? nullptr : MakeTeam(c.partner));
        Forget();
        SendText(clientA, MID_TEAM_SAY, {"regroup"});
        EXPECT_EQ(Heard(clientB, MID_TEAM_SAY), c.heard);
        // Team chat has its own message id. A line that B may not hear must not reach it as
        // ordinary chat either.
        EXPECT_FALSE(Heard(clientB, MID_SAY));
    }
    // B would otherwise keep a pointer to the last Team object while TearDown removes the objects.
    playerB->SetTeamObject(nullptr);
}

TEST_F(ChatTest, ChatWithoutAPlayerIsBlockedAndSkipsClientsWithoutOne) {
    Start();
    // The client is connected but has not entered the world, so it has no player. It is tried
    // first as a receiver, where it is passed over, and then as a sender, where the whole message
    // is dropped. The 0x3 in both console lines is the id given here.
    ClientHandle waiting = engine.AddClient(3, "Charlie");
    Forget();
    SendText(clientA, MID_SAY, {"hi"});
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"ReflectSay: Not sending to client (0x3) without player"}));
    // The first line did go out to the clients with players, so the record must be emptied before
    // the check that nothing is sent.
    Forget();
    SendText(waiting, MID_SAY, {"hi"});
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"ReflectSay: Blocking client (0x3) without player"}));
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_EQ(core().LiveStringCount(), 0u);
}

TEST_F(ChatTest, VotesStartOnceCountEachVoterOnceAndNameOnlyMapsOfTheRotation) {
    Start();
    g_ServerOptions.m_Voting = 1;
    // A value unlike the map voted for below, so that a vote which changed the rotation at its
    // start would show.
    m_shell->m_NextMapIndex = 4;
    // With 13 maps the valid indices are 0 to 12, so 13 is the first one past the end. 128 and 200
    // would turn into -128 and -56 if the byte were read as signed, and would then slip past a
    // check of the upper bound alone.
    for (uint8_t index : {13, 128, 200}) Send(clientA, MID_VOTE_MAP, Bytes({index}));
    EXPECT_EQ(m_shell->m_Vote.m_Running, 0) << "13 maps in the rotation";
    Send(clientA, MID_VOTE_MAP, Bytes({2}));
    ASSERT_EQ(m_shell->m_Vote.m_Running, 1);
    EXPECT_EQ(m_shell->m_Vote.m_Map, 2);
    EXPECT_EQ(m_shell->m_NextMapIndex, 4) << "the rotation's until the vote passes";
    const auto started = core().SentWithId(MID_VOTE_MAP);
    ASSERT_EQ(started.size(), 1u);
    // The message starts with the tallies, one yes for the client that called the vote and no
    // noes, and ends with the map's name rather than its index.
    standin::MessageDecoder vote(core(), started[0]);
    EXPECT_EQ(vote.Byte(), 1);
    EXPECT_EQ(vote.Byte(), 0);
    EXPECT_EQ(vote.String(), "worlds/chechnya");
    Forget();
    Send(clientB, MID_VOTE_KICK, Bytes({0}));  // one vote at a time
    Send(clientA, MID_VOTE_YES);               // the starter has voted
    Send(clientB, MID_VOTE_YES);
    Send(clientB, MID_VOTE_NO);                // once only
    // Of the four messages only B's yes counts: 1 from the starter and 1 from B give 2. B's later
    // no neither moves its vote nor adds one.
    EXPECT_EQ(m_shell->m_Vote.m_Yes, 2);
    EXPECT_EQ(m_shell->m_Vote.m_No, 0);
    // The three refused messages cause no traffic at all, so the single message left is the new
    // yes tally, sent as one byte.
    ASSERT_EQ(core().SentMessages().size(), 1u);
    EXPECT_EQ(core().SentMessages()[0].id, MID_VOTE_YES);
    EXPECT_EQ(core().SentMessages()[0].bytes, std::vector<uint8_t>{2});

    // Each pass leaves one reason to refuse: voting off in a multiplayer game, then voting on in
    // single player. Start builds a new shell, so the vote that ran above is gone.
    for (int32_t voting : {0, 1}) {
        Start(voting ? kGameTypeSinglePlayer : kGameTypeMultiplayer);
        g_ServerOptions.m_Voting = voting;
        Send(clientA, MID_VOTE_KICK, Bytes({1}));
        EXPECT_EQ(m_shell->m_Vote.m_Running, 0) << "voting off, or single player";
    }
}

// A client that joins while a vote runs is told of it as the others were at
// its start (one yes, no no: the start its client opens the vote on), then of
// the tallies so far; nobody else hears it again. With no vote running it is
// told nothing.
TEST_F(ChatTest, AClientJoiningWhileAVoteRunsIsToldOfIt) {
    // Joins as a client does: it connects, enters the world and then sends its name followed by
    // two bytes. The running vote is expected after that last message, so leaving it out would not
    // exercise the whole join.
    const auto join = [&](uint32_t id, const char* name) {
        const ClientHandle client = engine.AddClient(id, name);
        engine.EnterWorld(client);
        Send(client, MID_CLIENT_JOINED, [&](EngineMessage* m) {
            const StringHandle text = engine.CreateHString(name);
            m->WriteHString(text);
            engine.FreeHString(text);
            m->WriteByte(0);
            m->WriteByte(0);
        });
        return client;
    };
    for (uint8_t kind : {MID_VOTE_MAP, MID_VOTE_KICK}) {
        SCOPED_TRACE(int(kind));
        Start();
        g_ServerOptions.m_Voting = 1;
        // The one byte means different things: for a map vote it is an index into the rotation,
        // for a kick vote the index of the player named.
        const uint8_t named = kind == MID_VOTE_MAP ? 2 : static_cast<uint8_t>(playerB->GetPlayerIndex());
        Send(clientA, kind, Bytes({named}));
        // Gives the vote a tally unlike its start, 1 yes and 1 no, so that the opening values and
        // the current ones can be told apart below.
        Send(clientB, MID_VOTE_NO);
        ASSERT_EQ(m_shell->m_Vote.m_Running, 1);
        Forget();
        const ClientHandle charlie = join(3, "Charlie");
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> told;
        for (const auto& sent : core().SentMessages()) {
            // Joining may send other messages too. The filter relies on the ids from MID_VOTE_MAP
            // to MID_VOTE_NO lying in one run that holds both kinds and both tallies.
            if (sent.id < MID_VOTE_MAP || sent.id > MID_VOTE_NO) continue;
            EXPECT_EQ(sent.client, charlie) << "to the joiner alone";
            told.emplace_back(sent.id, sent.bytes);
        }
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[0].first, kind);
        standin::MessageDecoder start(core(), told[0].second);
        // The two openings differ in layout: a kick vote puts the player's index before the
        // tallies, a map vote puts the map's name after them. AtEnd then shows that nothing
        // follows.
        if (kind == MID_VOTE_KICK) {
            EXPECT_EQ(start.Byte(), named);
        }
        EXPECT_EQ(start.Byte(), 1);
        EXPECT_EQ(start.Byte(), 0);
        if (kind == MID_VOTE_MAP) {
            EXPECT_EQ(start.String(), "worlds/chechnya");
        }
        EXPECT_TRUE(start.AtEnd());
        EXPECT_EQ(told[1], (std::pair<uint8_t, std::vector<uint8_t>>{MID_VOTE_YES, {1}}));
        EXPECT_EQ(told[2], (std::pair<uint8_t, std::vector<uint8_t>>{MID_VOTE_NO, {1}}));
        // The joiner may answer it.
        Forget();
        // Charlie's yes joins the starter's, which makes 2. A newcomer that had been entered as
        // having voted would leave the tally at 1.
        Send(charlie, MID_VOTE_YES);
        EXPECT_EQ(m_shell->m_Vote.m_Yes, 2);
        // Start removes clients A and B alone, so the third one has to leave here before the next
        // round adds it again.
        engine.RemoveClient(charlie);
    }
    Start();
    Forget();
    join(3, "Charlie");
    for (const auto& sent : core().SentMessages()) EXPECT_FALSE(sent.id >= MID_VOTE_MAP && sent.id <= MID_VOTE_NO);
    EXPECT_EQ(core().LiveStringCount(), 0u);
}

// A login is checked from six characters on and a command from seven. Shorter texts get no answer:
// "wrong" has five and passes in silence, "wrong6" has six and is refused. The six-character
// password therefore raises no refusal at login, yet as a command it neither runs nor is refused.
TEST_F(ChatTest, RemoteAdministrationNeedsSevenCharactersForCommands) {
    struct Case {
        const char* name;
        const char* password;  // the server's; "" leaves a single blank
        uint8_t id;
        const char* sent;
        bool refused;
        bool runs;
    };
    const Case cases[] = {
        {"login, too short to answer", "secret7", MID_ADMIN_LOGIN, "wrong", false, false},
        {"login, wrong", "secret7", MID_ADMIN_LOGIN, "wrong6", true, false},
        {"login, right", "secret7", MID_ADMIN_LOGIN, "secret7", false, false},
        {"login with six characters", "secret", MID_ADMIN_LOGIN, "secret", false, false},
        {"command with six characters", "secret", MID_ADMIN_COMMAND, "secret", false, false},
        {"command, wrong", "secret7", MID_ADMIN_COMMAND, "secret8", true, false},
        {"command, right", "secret7", MID_ADMIN_COMMAND, "secret7", false, true},
        {"no admin password", "", MID_ADMIN_COMMAND, "       ", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        engine.RegisterConsoleProgram("probe", &ChatProbe);
        core().SetVar("remoteadminpassword", c.password[0] ? c.password : " ");
        g_ProbeRuns.clear();
        Forget();
        std::vector<std::string> texts = {c.sent};
        // A command carries a second text, which is split at the semicolon, so the right password
        // gives two runs, "probe x" and "probe y", in that order.
        if (c.id == MID_ADMIN_COMMAND) texts.push_back("probe x; probe y");
        SendText(clientA, c.id, texts);
        // A refusal comes back under MID_ADMIN_COMMAND for a login as well. A login that worked
        // gets no such message, so silence is its sign of success.
        EXPECT_EQ(core().SentTo(clientA, MID_ADMIN_COMMAND).size(), c.refused ? 1u : 0u);
        const std::vector<std::string> runs = c.runs ? std::vector<std::string>{"probe x", "probe y"}
                                                     : std::vector<std::string>{};
        EXPECT_EQ(g_ProbeRuns, runs);
        EXPECT_EQ(core().LiveStringCount(), 0u);
    }
}

// The settings keep 31 characters of a text; a longer password is still matched whole.
TEST_F(ChatTest, ALongRemoteAdministrationPasswordIsMatchedWhole) {
    const std::string password = "a passphrase well beyond thirty-one characters";
    struct Case {
        std::string sent;
        bool runs;
    };
    // The first 31 characters are "a passphrase well beyond thirty". If the server compared
    // against a copy cut to that length, this shorter text would match and the whole password
    // would not.
    const Case cases[] = {{password, true}, {password.substr(0, 31), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Start();
        engine.RegisterConsoleProgram("probe", &ChatProbe);
        core().SetVar("remoteadminpassword", password);
        g_ProbeRuns.clear();
        Forget();
        SendText(clientA, MID_ADMIN_LOGIN, {c.sent});
        SendText(clientA, MID_ADMIN_COMMAND, {c.sent, "probe"});
        // The cut password is refused twice, once at login and once with the command.
        EXPECT_EQ(core().SentTo(clientA, MID_ADMIN_COMMAND).size(), c.runs ? 0u : 2u);
        EXPECT_EQ(g_ProbeRuns, c.runs ? std::vector<std::string>{"probe"} : std::vector<std::string>{});
    }
}

TEST_F(ChatTest, FiveWrongPasswordsLockAnAddressOutAcrossReconnects) {
    Start();
    engine.RegisterConsoleProgram("probe", &ChatProbe);
    core().SetVar("remoteadminpassword", "secret7");
    g_ProbeRuns.clear();
    // Tells whether the command ran by looking for its own word at the end of the record. Each
    // call needs a different word, or an earlier run could be taken for this one.
    const auto tryRight = [&](ClientHandle client, const std::string& probe) {
        SendText(client, MID_ADMIN_COMMAND, {"secret7", "probe " + probe});
        return !g_ProbeRuns.empty() && g_ProbeRuns.back() == "probe " + probe;
    };
    EXPECT_TRUE(tryRight(clientA, "first")) << "the right password works at once";
    Forget();
    // Fixes the moment from which the lockout is measured further down.
    core().SetTime(100.0f);
    for (int i = 0; i < 3; ++i) SendText(clientA, MID_ADMIN_LOGIN, {"guess" + std::to_string(i)});
    // A reconnect keeps the count: the guesses go on from the same address.
    engine.RemoveClient(clientA);
    ClientHandle again = engine.AddClient(1, "Alpha");
    engine.EnterWorld(again);
    // Three wrong logins came before the reconnect, so the second command here is the fifth wrong
    // password and locks the address. The third is already ignored but is answered in the same
    // way.
    for (int i = 0; i < 3; ++i) SendText(again, MID_ADMIN_COMMAND, {"guessed" + std::to_string(i), "probe"});
    EXPECT_EQ(core().SentTo(again, MID_ADMIN_COMMAND).size(), 3u) << "the sixth is refused as the five were";
    EXPECT_EQ(core().ConsoleLines(),
              (std::vector<std::string>{
                  "Remote administration: 10.0.0.1 sent 5 wrong passwords; it is ignored for 10 minutes"}));
    // The right password is refused now, also at login: no answer would read as a login that worked.
    EXPECT_FALSE(tryRight(again, "late")) << "the right one is ignored now";
    SendText(again, MID_ADMIN_LOGIN, {"secret7"});
    SendText(again, MID_ADMIN_LOGIN, {"short"});
    // The three refusals above, the "late" command and the login with the right password make
    // five. "short" has five characters and adds none.
    EXPECT_EQ(core().SentTo(again, MID_ADMIN_COMMAND).size(), 5u) << "a text too short to check is still not answered";
    EXPECT_TRUE(tryRight(clientB, "other")) << "another address is not locked";

    // Reconnects, under the same id or another, stay locked for the lockout's time.
    for (uint32_t id : {1u, 9u, 40u}) {
        SCOPED_TRACE(id);
        engine.RemoveClient(again);
        // The address is given outright, because the lockout must follow it and not the client id,
        // which changes from 1 to 9 and 40.
        again = engine.AddClient(id, "Alpha", "10.0.0.1");
        engine.EnterWorld(again);
        EXPECT_FALSE(tryRight(again, "back " + std::to_string(id)));
    }
    core().SetTime(100.0f + GameServerShell::kAdminLockoutSeconds - 1.0f);
    EXPECT_FALSE(tryRight(again, "nearly"));
    // The tries made during the lockout, the last of them two seconds earlier, must not have
    // extended it: it still ends counted from time 100.
    core().SetTime(100.0f + GameServerShell::kAdminLockoutSeconds + 1.0f);
    EXPECT_TRUE(tryRight(again, "after the lockout"));

    // Several clients from one address share the count.
    Forget();
    ClientHandle first = engine.AddClient(20, "Charlie", "10.0.9.9");
    ClientHandle second = engine.AddClient(21, "Delta", "10.0.9.9");
    engine.EnterWorld(first);
    engine.EnterWorld(second);
    // The guesses alternate, so the fifth from this address is the third of the first client.
    // Neither client reaches five alone, yet both are locked afterwards.
    for (int i = 0; i < 3; ++i) {
        SendText(first, MID_ADMIN_LOGIN, {"guess" + std::to_string(i)});
        SendText(second, MID_ADMIN_LOGIN, {"guess" + std::to_string(i)});
    }
    EXPECT_EQ(core().SentTo(first, MID_ADMIN_COMMAND).size() + core().SentTo(second, MID_ADMIN_COMMAND).size(), 6u);
    EXPECT_FALSE(tryRight(first, "charlie"));
    EXPECT_FALSE(tryRight(second, "delta"));
    EXPECT_TRUE(tryRight(clientB, "bravo"));
}

TEST_F(ChatTest, BotDifficultyOnlyInLocalGamesAndTheSettingsReloadIsIgnored) {
    for (int32_t gameType : {kGameTypeMultiplayer, kGameTypeSinglePlayer, 3}) {
        SCOPED_TRACE(gameType);
        Start(gameType);
        ObjectCreateRecord record;
        // The marker makes the new object a bot, which the assertion below confirms before its
        // difficulty is judged.
        record.m_UserData = kBotCreateMarker;
        auto* bot = dynamic_cast<aiPlayer*>(engine.CreateObject(engine.GetClass("aiPlayer"), &record));
        ASSERT_TRUE(bot && bot->IsBot());
        // The bot must be in the player list for the difficulty message to find it. It is taken
        // out again before the next Start removes the objects, so the list keeps no pointer to a
        // deleted bot.
        ObjectLists::AddPlayer(bot);
        Send(clientA, MID_SP_DIFFICULTY, Bytes({0}));
        EXPECT_EQ(bot->m_Difficulty, gameType == kGameTypeMultiplayer ? 1 : 0) << "a new bot starts at 1";
        ObjectLists::RemovePlayer(bot);
    }
    const int32_t timeLimit = g_ServerOptions.m_TimeLimit;
    // Changes the variable behind the setting, so that a reload which was carried out would show
    // in m_TimeLimit.
    core().SetVar("timelimit", "7");
    Forget();
    Send(clientA, MID_RELOAD_SERVER_SETTINGS);
    EXPECT_EQ(g_ServerOptions.m_TimeLimit, timeLimit) << "sent by no client";
    EXPECT_TRUE(Quiet());
}

}  // namespace chat_messages_test
