// A round of the real server module runs out of time: both clients switch to
// the team roster and keep the round values and team scores the server sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clientshell/client_records.h"
#include "clientshell/gui.h"
#include "clientshell/gui_roster.h"
#include "clientshell/status_board.h"
#include "common/client_services.h"
#include "common/message_ids.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

class RosterLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable((std::filesystem::path(kntest::SourceData()) / "strings.txt").string(), &strings,
                            &problems);
        for (const auto& [id, text] : strings) core().SetStringResource(id, text);
        Host();
        JoinModuleClient("Second", &b);
    }
    // What the server sent one client in its round-end messages: the result
    // with each team's two values, and each team's four scores.
    struct RoundEnd {
        int32_t winner = -2;
        std::map<int32_t, std::pair<int32_t, int32_t>> values;
        std::map<int32_t, std::vector<int32_t>> scores;
    };
    RoundEnd Sent(standin::ClientEngine& client) {
        RoundEnd out;
        for (const auto& m : SentTo(client, MID_ROUND_END)) {
            auto r = core().MakeReader(m.bytes);
            const uint8_t kind = r->ReadByte();
            if (kind == 1) {
                out.winner = static_cast<int32_t>(r->ReadDWord());
                for (int32_t i = 0; i < 2; ++i) {
                    const int32_t id = r->ReadByte();
                    const int32_t won = r->ReadByte();
                    out.values[id] = {won, r->ReadByte()};
                }
            } else if (kind == 2) {
                const int32_t team = static_cast<int8_t>(r->ReadByte());
                for (int32_t i = 0; i < 4; ++i) out.scores[team].push_back(static_cast<int32_t>(r->ReadDWord()));
            }
        }
        return out;
    }
    GameClientShell& ShellB() { return *static_cast<GameClientShell*>(game.ShellOf(*b)); }
    // Both clients on their teams and in play until the scenario's 20 seconds
    // and the end delay run out and the roster shows.
    void PlayUntilTheRoster() {
        ChooseTeam(engine, 0, 0);
        ChooseTeam(*b, 1, 0);
        AskToSpawn(engine);
        AskToSpawn(*b);
        for (int32_t i = 0; i < 400 && GUI_GetScreen() != kScreenTeamRoster; ++i) Frames(1, 0.25f);
    }

    standin::ClientEngine* b = nullptr;
};

TEST_F(RosterLoopbackTest, ARoundEndShowsBothClientsTheRosterWithTheServersValues) {
    PlayUntilTheRoster();
    ASSERT_EQ(GUI_GetScreen(), kScreenTeamRoster);
    Frames(2);
    const RoundEnd a = Sent(engine), second = Sent(*b);
    ASSERT_EQ(a.values.size(), 2u);
    ASSERT_EQ(a.scores.size(), 2u);
    EXPECT_EQ(second.winner, a.winner);

    // This client: the records the roster reads and the screen it shows.
    const GuiManager* manager = shell->GetGuiManager();
    EXPECT_EQ(manager->m_RoundResult, a.winner);
    for (const auto& [id, values] : a.values) {
        const ClientTeam* team = g_ClientTeamManager.FindTeam(id);
        ASSERT_NE(team, nullptr) << id;
        EXPECT_EQ(team->m_RoundsWon, values.first);
        EXPECT_EQ(team->m_RoundsLost, values.second);
    }
    for (const auto& [team, scores] : a.scores)
        EXPECT_EQ(std::vector<int32_t>(manager->m_TeamScores[team].values, manager->m_TeamScores[team].values + 4),
                  scores);
    ASSERT_NE(g_pTeamRoster, nullptr);
    EXPECT_TRUE(g_pTeamRoster->IsVisible());
    // The roster draws the server's first round value of each team.
    trace().clear();
    g_pDesktop->Draw();
    StringHandle label = g_pEngine->LoadStringId(1873);
    const std::string caption = g_pEngine->GetHStringText(label);
    g_pEngine->FreeHString(label);
    for (const auto& [id, values] : a.values) {
        const std::string text = caption + ": " + std::to_string(values.first);
        EXPECT_FALSE(CallsOf({"DrawHelper::DrawText 1 " + text + " "}).empty()) << text;
    }

    // The other client, a module of its own, holds the same values and draws its roster's panels.
    const GuiManager* managerB = ShellB().GetGuiManager();
    ASSERT_NE(managerB, nullptr);
    EXPECT_EQ(managerB->m_RoundResult, a.winner);
    for (const auto& [team, scores] : second.scores)
        EXPECT_EQ(std::vector<int32_t>(managerB->m_TeamScores[team].values, managerB->m_TeamScores[team].values + 4),
                  scores);
    EXPECT_EQ(second.scores, a.scores);
    b->ClearDrawLog();
    Frames(1);
    int32_t bands = 0;
    for (const standin::DrawCall& call : b->DrawLog())
        if (call.op == "DrawPrimQuads")
            for (const DrawVertex& v : call.vertices) bands += v.colour == 0xb42670a5u;
    EXPECT_EQ(bands, 2 * 4) << "two panels' round-value bands";
}

// A restart asked for while the roster shows the round's end: the round that
// the restart starts shows no roster; both clients return to their HUD.
TEST_F(RosterLoopbackTest, ARestartInTheRoundEndsPauseTakesTheRosterAway) {
    PlayUntilTheRoster();
    ASSERT_EQ(GUI_GetScreen(), kScreenTeamRoster);
    const size_t startsBefore = SentTo(engine, MID_ROUND_START).size();
    game.Server().RunConsoleString("r_Restart");
    ASSERT_TRUE(FramesUntil([&] { return !SentTo(engine, MID_ROUND_RESTART).empty(); }, 400));
    EXPECT_EQ(SentTo(engine, MID_ROUND_START).size(), startsBefore) << "restarted within the pause";
    Frames(2);
    EXPECT_EQ(GUI_GetScreen(), kScreenHud);
    ASSERT_NE(g_pTeamRoster, nullptr);
    EXPECT_FALSE(g_pTeamRoster->IsVisible());
    // The other client, a module of its own, no longer draws the roster's bands.
    b->ClearDrawLog();
    Frames(1);
    int32_t bands = 0;
    for (const standin::DrawCall& call : b->DrawLog())
        if (call.op == "DrawPrimQuads")
            for (const DrawVertex& v : call.vertices) bands += v.colour == 0xb42670a5u;
    EXPECT_EQ(bands, 0);
}

}  // namespace
