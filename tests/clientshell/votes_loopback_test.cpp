// Votes and remote administration against the real server module: a client
// module (A) starts a kick vote on a scripted player, the test's client (B)
// answers yes in its yes/no menu, the vote passes and both show the result;
// then B logs in as administrator and kicks another scripted player.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/vote_menu.h"
#include "common/message_ids.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace votes_loopback_test {

constexpr int32_t kVoteCommand = 54;

class VotesLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        folder.Write("kestrane/server.cfg", folder.Read("kestrane/server.cfg") +
                                                "voting 1\nplayerkickvote 0.3\nremoteadminpassword \"letmein1\"\n");
        kntest::LoadProjectStrings(core());
    }
    // The client index this client knows a player by; -1 when unknown.
    int32_t IndexOf(const char* name) {
        for (int32_t i = 0; i < 36; ++i)
            if (OtherPlayerClient* other = shell->GetOtherPlayer(i); other && std::strcmp(other->GetName(), name) == 0)
                return i;
        return -1;
    }
    GameClientShell& ShellA() { return *static_cast<GameClientShell*>(game.ShellOf(*a)); }

    standin::ClientEngine* a = nullptr;
};

TEST_F(VotesLoopbackTest, KickVotePassesAndAdministratorKicks) {
    Host();
    JoinModuleClient("Starter", &a);
    if (HasFatalFailure()) return;
    kntest::ScriptedClient& target = Join("Target");
    kntest::ScriptedClient& victim = Join("Victim");
    ChooseTeam(engine, 0, 1);
    ChooseTeam(*a, 1, 1);
    AskToSpawn(engine);
    Frames(10);
    const int32_t targetIndex = IndexOf("Target");
    ASSERT_GE(targetIndex, 0);
    ASSERT_NE(g_pPlayerHud, nullptr);

    // A starts the vote (what its kick panel sends for the target's row).
    SendFrom(*a, MID_VOTE_KICK, [&](EngineMessage* m) { m->WriteByte(static_cast<uint8_t>(targetIndex)); });
    Frames(5);
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: kick Target?");
    EXPECT_EQ(ShellA().m_VoteYes, 1);

    // B: the Vote command opens the yes/no menu titled with the notice; 1 answers yes.
    trace().clear();
    shell->OnCommandOn(kVoteCommand);
    shell->OnCommandOff(kVoteCommand);
    ASSERT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetYesNoMenu());
    EXPECT_STREQ(g_pChoicePopup->GetMenu()->title, "Vote: kick Target?");
    EXPECT_EQ(g_pPlayerHud->OnKeyDown('1'), 1);
    EXPECT_EQ(g_pChoicePopup->GetMenu(), nullptr);
    ASSERT_EQ(Sent(MID_VOTE_YES).size(), 1u);
    Frames(5);
    EXPECT_EQ(shell->m_VoteYes, 2);
    EXPECT_EQ(ShellA().m_VoteYes, 2);

    // The server's 30 s run out: the vote passes, the target is kicked, both show it.
    ASSERT_TRUE(FramesUntil([&] { return !SentTo(engine, MID_VOTE_RESULT).empty(); }, 1200));
    Frames(2);
    EXPECT_EQ(CallsOf({"HUD_ShowVoteText The vote"}),
              std::vector<std::string>{"HUD_ShowVoteText The vote passed (2 yes, 0 no) 10"});
    const auto toA = SentTo(*a, MID_VOTE_RESULT);
    ASSERT_EQ(toA.size(), 1u);
    EXPECT_EQ(toA[0].bytes, std::vector<uint8_t>{0}) << "passed";
    EXPECT_EQ(ShellA().m_VoteYes, 2);
    EXPECT_EQ(ShellA().m_VoteNo, 0);
    EXPECT_FALSE(target.engine.IsConnected());
    EXPECT_TRUE(victim.engine.IsConnected());

    // Remote administration: the login, then a command with the stored password.
    engine.RunConsoleString("r_password letmein1");
    Frames(2);
    EXPECT_TRUE(SentTo(engine, MID_ADMIN_COMMAND).empty()) << "a right password gets no answer";
    shell->SendConsoleLine("\\r_Kick Victim");
    Frames(5);
    const auto commands = Sent(MID_ADMIN_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    standin::MessageDecoder sent(core(), commands[0].bytes);
    EXPECT_EQ(sent.String(), "letmein1");
    EXPECT_EQ(sent.String(), "r_Kick \"Victim\"");
    EXPECT_FALSE(victim.engine.IsConnected());
    EXPECT_TRUE(SentTo(engine, MID_ADMIN_COMMAND).empty());
    EXPECT_TRUE(a->IsConnected());
}

// A vote that runs when this client comes: a scripted host's world, where
// one scripted player calls a vote on another and a third says no; this client
// then joins, is shown the vote with its tallies, and answers it.
TEST_F(VotesLoopbackTest, AClientJoiningWhileAVoteRunsIsShownItAndAnswers) {
    HostScripted();
    kntest::ScriptedClient& starter = Join("Starter");
    Join("Target");
    kntest::ScriptedClient& naysayer = Join("Naysayer");
    Frames(5);
    const ClientHandle targetHandle = HandleOf(scripted[2]->engine);
    const auto* target = static_cast<ObjectEntryPoints*>(game.Server().GetClientUserData(targetHandle));
    ASSERT_NE(target, nullptr);
    uint8_t targetIndex = 255;
    for (const auto& [id, bytes] : starter.shell.received)
        if ((id == MID_PLAYER_CONNECTED || id == MID_PLAYER_LIST_ENTRY) && bytes.size() > 9) {
            standin::MessageDecoder entry(game.Server().GetCore(), bytes);
            const uint8_t index = entry.Byte();
            entry.DWord();
            if (entry.String() == "Target") targetIndex = index;
        }
    ASSERT_NE(targetIndex, 255);
    SendFrom(starter.engine, MID_VOTE_KICK, [&](EngineMessage* m) { m->WriteByte(targetIndex); });
    SendFrom(naysayer.engine, MID_VOTE_NO);
    Frames(5);

    core().SetVar("connect", standin::Loopback::kAddress);
    core().SetVar("ProfileName", "Late");
    ASSERT_EQ(Start(), RESULT_OK);
    Frames(10);
    ASSERT_NE(shell->GetPlayerClient(), nullptr);
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: kick Target?");
    EXPECT_EQ(shell->m_VoteYes, 1);
    EXPECT_EQ(shell->m_VoteNo, 1);
    ASSERT_NE(g_pPlayerHud, nullptr);
    ChooseTeam(engine, 0, 1);
    AskToSpawn(engine);
    shell->OnCommandOn(kVoteCommand);
    shell->OnCommandOff(kVoteCommand);
    ASSERT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetYesNoMenu());
    EXPECT_EQ(g_pPlayerHud->OnKeyDown('1'), 1);
    ASSERT_EQ(Sent(MID_VOTE_YES).size(), 1u);
    Frames(5);
    EXPECT_EQ(shell->m_VoteYes, 2) << "the server counted the answer";
}

}  // namespace votes_loopback_test
