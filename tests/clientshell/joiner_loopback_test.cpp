// A client that comes into a round already under way: a scripted host's
// world where scripted players have taken teams and play; then this client
// joins and must see the round as those already there see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "clientshell/client_objectives.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud_elements.h"
#include "clientshell/status_board.h"
#include "common/message_ids.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace joiner_loopback_test {

constexpr float kScenarioTime = 20.0f;  // the sample world's round

class JoinerLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    // Blue (team 0, class 1) and Red (team 1, class 3) join and ask to spawn.
    std::pair<kntest::ScriptedClient*, kntest::ScriptedClient*> BlueAndRedSpawning() {
        kntest::ScriptedClient& blue = Join("Blue");
        kntest::ScriptedClient& red = Join("Red");
        Frames(5);
        ChooseTeam(blue.engine, 0, 1);
        ChooseTeam(red.engine, 1, 3);
        AskToSpawn(blue.engine);
        AskToSpawn(red.engine);
        return {&blue, &red};
    }
    // This client joins the running world.
    void JoinLate() {
        core().SetVar("connect", standin::Loopback::kAddress);
        core().SetVar("ProfileName", "Late");
        ASSERT_EQ(Start(), RESULT_OK);
        Frames(10);
        ASSERT_NE(shell->GetPlayerClient(), nullptr);
    }
    // The seconds the HUD's round timer shows now.
    float RoundTimeShown() {
        auto* timer = g_pPlayerHud ? static_cast<HudRoundTimer*>(g_pPlayerHud->GetElement(HUD_ROUNDTIMER)) : nullptr;
        if (!timer) return -1.0f;
        timer->GetTimer().Update();
        return timer->GetTimer().m_Remaining;
    }
    int32_t IndexOf(const char* name) {
        for (int32_t i = 0; i < 36; ++i)
            if (OtherPlayerClient* other = shell->GetOtherPlayer(i); other && std::strcmp(other->GetName(), name) == 0)
                return i;
        return -1;
    }
};

// Two players on the two teams, in play for a few seconds, then this client
// comes: its HUD counts the round's time from where the server's round timer
// stands, and it knows each player's team, class and life.
TEST_F(JoinerLoopbackTest, AClientJoiningMidRoundSeesTheRoundTimeAndThePlayers) {
    HostScripted();
    if (HasFatalFailure()) return;
    const float roundStart = game.Server().GetTime();
    BlueAndRedSpawning();
    Frames(30 * 5);
    JoinLate();
    if (HasFatalFailure()) return;
    Frames(2);
    const float serverLeft = kScenarioTime - (game.Server().GetTime() - roundStart);
    EXPECT_NEAR(RoundTimeShown(), serverLeft, 0.2f);
    struct Seen {
        const char* name;
        int32_t team, specialty, life;
    };
    for (const Seen& want : {Seen{"Blue", 0, 1, 3}, Seen{"Red", 1, 3, 3}, Seen{"Hosting", -1, 8, 1}}) {
        SCOPED_TRACE(want.name);
        const int32_t index = IndexOf(want.name);
        ASSERT_GE(index, 0);
        const OtherPlayerClient* other = shell->GetOtherPlayer(index);
        EXPECT_EQ(other->GetTeam(), want.team);
        EXPECT_EQ(other->GetSpecialty(), want.specialty);
        EXPECT_EQ(other->GetLifeState(), want.life);
        EXPECT_EQ(StatusBoard_GetRow(index)->team, want.team);
    }
}

// Red takes the courtyard and ends the round early: the players there see
// the round's time go to 0 with the result. A client coming in the pause
// before the next round sees no time left either, not the rest of the round
// that was cut short running on.
TEST_F(JoinerLoopbackTest, AClientJoiningAfterAnEarlyRoundEndSeesNoRoundTimeLeft) {
    HostScripted();
    if (HasFatalFailure()) return;
    const auto players = BlueAndRedSpawning();
    kntest::ScriptedClient& blue = *players.first;
    kntest::ScriptedClient& red = *players.second;
    Frames(30 * 4);
    // Red stands in the courtyard's middle, the point his team's objective asks for.
    for (int i = 0; i < 10; ++i) {
        game.Server().SetObjectPos(ServerObjectOf(red.engine), Vector3(0.0f, 0.0f, 0.0f));
        Frames(1);
    }
    auto resultShown = [&] {
        for (const auto& [id, bytes] : blue.shell.received)
            if (id == MID_HUD_METERS_RESET) return true;
        return false;
    };
    ASSERT_TRUE(FramesUntil(resultShown, 90)) << "the round ended with the capture";
    Frames(30);
    JoinLate();
    if (HasFatalFailure()) return;
    Frames(2);
    EXPECT_EQ(RoundTimeShown(), 0.0f);
    // Nor once he takes a team and asks to go in, in the same pause.
    ChooseTeam(engine, 0, 1);
    AskToSpawn(engine);
    EXPECT_EQ(RoundTimeShown(), 0.0f);
}

// This client plays on the HUD when Red's capture ends the round, so the
// roster takes it from there. It leaves and comes back in the pause before
// the next round: a newcomer with no team, in the in-game menu. The next
// round's start leaves him there; before, it returned him to the HUD of the
// game he had left, with no team and nothing to play.
TEST_F(JoinerLoopbackTest, AClientBackInTheRoundsPauseStaysInTheMenuAtTheNextRound) {
    HostScripted();
    if (HasFatalFailure()) return;
    kntest::ScriptedClient& red = Join("Red");
    JoinLate();
    if (HasFatalFailure()) return;
    ChooseTeam(red.engine, 1, 3);
    ChooseTeam(engine, 0, 1);
    AskToSpawn(red.engine);
    AskToSpawn(engine);
    Frames(30 * 4);
    ASSERT_EQ(GUI_GetScreen(), kScreenHud);
    for (int i = 0; i < 10; ++i) {
        game.Server().SetObjectPos(ServerObjectOf(red.engine), Vector3(0.0f, 0.0f, 0.0f));
        Frames(1);
    }
    auto deliveredFrom = [&](size_t first, uint8_t id) {
        const std::vector<uint8_t>& ids = game.Link().DeliveredIds(engine);
        return std::find(ids.begin() + static_cast<std::ptrdiff_t>(std::min(first, ids.size())), ids.end(), id) !=
               ids.end();
    };
    ASSERT_TRUE(FramesUntil([&] { return deliveredFrom(0, MID_ROUND_END); }, 90)) << "the round ended with the capture";
    ASSERT_EQ(GUI_GetScreen(), kScreenTeamRoster);

    engine.Disconnect(0);
    Frames(2);
    shell->StartFromCommandLine();
    Frames(5);
    ASSERT_NE(shell->GetPlayerClient(), nullptr);
    ASSERT_EQ(GUI_GetScreen(), kScreenInGameMenu);
    const size_t back = game.Link().DeliveredIds(engine).size();
    ASSERT_FALSE(deliveredFrom(back - 1, MID_ROUND_START)) << "still in the pause";
    ASSERT_TRUE(FramesUntil([&] { return deliveredFrom(back, MID_ROUND_START); }, 900)) << "the next round started";
    Frames(2);
    EXPECT_EQ(GUI_GetScreen(), kScreenInGameMenu);
    EXPECT_EQ(Player().GetTeam(), -1);
}

// A match seen through this client's scoreboard: players change teams and
// names, leave and are replaced in their places, a player leaves in the pause
// after a round and another takes his place there, the teams switch sides,
// and a later round starts without a switch.
// At every step the status board lists each player once, under the team his
// character shows, and a place taken again starts with nothing of the last
// holder's.
class ScoreboardLoopbackTest : public JoinerLoopbackTest {
protected:
    void ExpectBoardAgrees(const char* when) {
        SCOPED_TRACE(when);
        std::set<int32_t> listed;
        for (int32_t t = 0; t < 4; ++t) {
            const StatusBoardTeam* team = StatusBoard_GetTeam(t);
            for (int32_t i = 0; i < team->memberCount; ++i) {
                const int32_t row = team->members[i];
                EXPECT_TRUE(listed.insert(row).second) << "row " << row << " listed twice";
                EXPECT_EQ(StatusBoard_GetRow(row)->team, t) << "row " << row;
                const OtherPlayerClient* other = shell->GetOtherPlayer(row);
                EXPECT_NE(other->GetPlayerIndex(), -1) << "row " << row << " of nobody";
                EXPECT_EQ(other->GetTeam(), t) << "row " << row;
            }
        }
        for (int32_t i = 0; i < 36; ++i) {
            const OtherPlayerClient* other = shell->GetOtherPlayer(i);
            if (other->GetPlayerIndex() == -1 || other->GetTeam() < 0 || other->GetTeam() > 3) continue;
            EXPECT_TRUE(listed.count(i)) << other->GetName() << " at " << i << " not listed";
        }
    }
    void ExpectScore(const char* name, int32_t team, int32_t kills, int32_t deaths) {
        SCOPED_TRACE(name);
        const int32_t index = IndexOf(name);
        ASSERT_GE(index, 0);
        const OtherPlayerClient* other = shell->GetOtherPlayer(index);
        EXPECT_EQ(other->GetTeam(), team);
        EXPECT_EQ(other->m_Kills, kills);
        EXPECT_EQ(other->m_Deaths, deaths);
    }
    size_t Delivered(uint8_t id) {
        const std::vector<uint8_t>& ids = game.Link().DeliveredIds(engine);
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
    }
};

TEST_F(ScoreboardLoopbackTest, EachPlayerListedOnceThroughLeavesRenamesSwitchesAndAJoinInThePause) {
    HostScripted();
    if (HasFatalFailure()) return;
    JoinLate();
    if (HasFatalFailure()) return;
    kntest::ScriptedClient& alpha = Join("Alpha");
    kntest::ScriptedClient& bravo = Join("Bravo");
    Frames(5);
    ChooseTeam(alpha.engine, 0, 1);
    ChooseTeam(bravo.engine, 1, 3);
    ChooseTeam(engine, 0, 0);
    Frames(5);
    ExpectBoardAgrees("all on teams");
    const int32_t alphaIndex = IndexOf("Alpha");
    ASSERT_GE(alphaIndex, 0);

    // Alpha moves and leaves; Charlie takes his place, on no team.
    SendFrom(alpha.engine, MID_TEAM_CHANGE, [&](EngineMessage* m) { m->WriteDWord(1); });
    Frames(5);
    ExpectBoardAgrees("alpha moved");
    alpha.engine.Disconnect(0);
    Frames(5);
    ExpectBoardAgrees("alpha left");
    kntest::ScriptedClient& charlie = Join("Charlie");
    Frames(5);
    ASSERT_EQ(IndexOf("Charlie"), alphaIndex);
    ExpectScore("Charlie", -1, 0, 0);
    EXPECT_EQ(shell->GetOtherPlayer(alphaIndex)->m_Ping, 0);
    ExpectBoardAgrees("charlie in alpha's place");

    // Bravo takes a new name and the other team in the same frames.
    SendFrom(bravo.engine, MID_PLAYER_INFO, [&](EngineMessage* m) {
        const StringHandle text = bravo.engine.CreateHString("Bravissimo");
        m->WriteHString(text);
        m->WriteByte(0);
        bravo.engine.FreeHString(text);
    });
    SendFrom(bravo.engine, MID_TEAM_CHANGE, [&](EngineMessage* m) { m->WriteDWord(0); });
    Frames(5);
    ExpectBoardAgrees("bravo renamed and moved");
    ChooseTeam(charlie.engine, 1, 0);
    ExpectBoardAgrees("charlie on a team");

    // In play, each is killed once by the administrator: one death each.
    AskToSpawn(engine);
    AskToSpawn(bravo.engine);
    AskToSpawn(charlie.engine);
    auto alive = [&](const char* name) { return shell->GetOtherPlayer(IndexOf(name))->GetLifeState() == 3; };
    ASSERT_TRUE(FramesUntil([&] { return alive("Late") && alive("Bravissimo") && alive("Charlie"); }, 900));
    for (const char* name : {"Late", "Bravissimo", "Charlie"})
        game.Server().RunConsoleString(
            ("r_kill " + std::to_string(shell->GetOtherPlayer(IndexOf(name))->GetClientId())).c_str());
    Frames(5);
    ExpectScore("Late", 0, 0, 1);
    ExpectScore("Bravissimo", 0, 0, 1);
    ExpectScore("Charlie", 1, 0, 1);

    // The round ends with the sides to switch; Bravo leaves in the pause and
    // Delta comes in his place before the next round.
    game.Server().RunConsoleString("r_teamflip 1");
    game.Server().RunConsoleString("r_flipround 1");
    const size_t ends = Delivered(MID_ROUND_END);
    ASSERT_TRUE(FramesUntil([&] { return Delivered(MID_ROUND_END) > ends; }, 900));
    const int32_t bravoIndex = IndexOf("Bravissimo");
    bravo.engine.Disconnect(0);
    Frames(5);
    ExpectBoardAgrees("bravo left in the pause");
    Join("Delta");
    Frames(5);
    ASSERT_EQ(IndexOf("Delta"), bravoIndex);
    ExpectScore("Delta", -1, 0, 0);
    ExpectBoardAgrees("delta in the pause");
    const size_t starts = Delivered(MID_ROUND_START);
    ASSERT_TRUE(FramesUntil([&] { return Delivered(MID_ROUND_START) > starts; }, 900));
    Frames(5);
    ExpectBoardAgrees("the next round");
    // The sides switched; the scores are the map's and stay.
    ExpectScore("Late", 1, 0, 1);
    ExpectScore("Charlie", 0, 0, 1);
    ExpectScore("Delta", -1, 0, 0);

    // A round that starts without a switch: every player's entry comes again
    // under the team he is listed on, and he stays listed once.
    game.Server().RunConsoleString("r_teamflip 0");
    AskToSpawn(engine);
    AskToSpawn(charlie.engine);
    ASSERT_TRUE(FramesUntil([&] { return alive("Late") && alive("Charlie"); }, 900));
    const size_t listed = Delivered(MID_PLAYER_LIST_ENTRY);
    for (const char* name : {"Late", "Charlie"})
        game.Server().RunConsoleString(
            ("r_kill " + std::to_string(shell->GetOtherPlayer(IndexOf(name))->GetClientId())).c_str());
    const size_t ended = Delivered(MID_ROUND_END), again = Delivered(MID_ROUND_START);
    ASSERT_TRUE(FramesUntil([&] { return Delivered(MID_ROUND_END) > ended; }, 900));
    ASSERT_TRUE(FramesUntil([&] { return Delivered(MID_ROUND_START) > again; }, 900));
    Frames(5);
    EXPECT_GT(Delivered(MID_PLAYER_LIST_ENTRY), listed);
    ExpectBoardAgrees("a round without a switch");
    ExpectScore("Late", 1, 0, 2);
    ExpectScore("Charlie", 0, 0, 2);
}

}  // namespace joiner_loopback_test
