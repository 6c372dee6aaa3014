// The tactical map in a whole game: this build's client (B), an intelligence
// officer, right-clicks his map on a level with a blueprint; the server keeps
// the waypoint for his team and tells the team: the client module (A), his
// team-mate, is sent it, B's own compass draws it, and a scripted player of
// the other team hears nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientshell/client_records.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/gui_view.h"
#include "clientshell/world_entry.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

constexpr Rect kViewRect{0, 0, 400, 300};
constexpr uint32_t kSpecialtyIntel = 7;

class TacMapLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        // The wire world with a blueprint: 2 picture pixels to a world unit.
        folder.Write("worlds/wire.world", kntest::WireWorldText() + R"(
object Blueprint
  Name "Plan"
  Pos 0 0 0
  Texture "maps/wire_plan.dtx"
  ScaleX 2
  ScaleY 2
end
)");
        Host();
        JoinModuleClient("Mate", &a);
    }
    void TearDown() override {
        TacticalMap_ReleaseBlueprint();
        delete view;
        PlayerLoopbackTest::TearDown();
    }
    GameClientShell& ShellA() { return *static_cast<GameClientShell*>(game.ShellOf(*a)); }
    // The texts "1" of this client's next frame: the first waypoint's number on the compass strip.
    std::vector<std::string> WaypointNumbers() {
        gui_draw_lines::TextTrace::Start(&engine);
        engine.ClearDrawLog();
        Frames(1);
        std::vector<std::string> out;
        for (const auto& [at, text] : gui_draw_lines::TextTrace::Texts())
            if (text.rfind("text 1 ", 0) == 0) out.push_back(text);
        gui_draw_lines::TextTrace::Stop();
        return out;
    }

    standin::ClientEngine* a = nullptr;
    View* view = nullptr;
};

TEST_F(TacMapLoopbackTest, AnOfficersWaypointGoesToHisTeamAndOntoTheCompass) {
    ChooseTeam(engine, 0, kSpecialtyIntel);
    ChooseTeam(*a, 0, 1);
    kntest::ScriptedClient& enemy = Join("Enemy");
    ChooseTeam(enemy.engine, 1, 1);
    for (standin::ClientEngine* client : {a, static_cast<standin::ClientEngine*>(&engine), &enemy.engine})
        AskToSpawn(*client);
    ASSERT_TRUE(FramesUntil([&] {
        return Player().GetLifeState() == 3 && ShellA().GetPlayerClient()->GetLifeState() == 3;
    }));
    Frames(5);
    // Both in play; the officer's HUD leaves its waiting mode as a respawn's health reset does.
    HUD_SetSpectatorMode(0);
    ASSERT_NE(g_pPlayerHud, nullptr);
    ASSERT_EQ(g_pPlayerHud->GetMode(), HUD_MODE_NORMAL);
    ASSERT_STREQ(g_BlueprintSource.texture, "maps/wire_plan.dtx");
    ASSERT_EQ(GUI_GetScreen(), kScreenHud);
    EXPECT_TRUE(WaypointNumbers().empty());

    // The officer's map in a view of 400 x 300, shown as the intelligence screen shows it.
    TacticalMap_LoadBlueprint();
    view = new View(nullptr, 0);
    view->SetRect(kViewRect);
    ViewState state;
    state.owner = view;
    TacticalMapCallbacks().enter(state);
    // 100 pixels right of the centre and 60 above it: x 50, z 30 in the world.
    TacticalMapCallbacks().rButtonDown(state, 2, 300, 90);
    TacticalMapCallbacks().rButtonUp(state, 0, 300, 90);
    const auto sent = Sent(MID_SET_WAYPOINT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 131u);
    Frames(3);

    // The server keeps it as the team's first waypoint and tells the team only.
    const auto toMate = SentTo(*a, MID_SET_WAYPOINT);
    ASSERT_EQ(toMate.size(), 1u);
    standin::MessageDecoder decoded(game.Server().GetCore(), toMate[0]);
    EXPECT_EQ(decoded.Byte(), 0);
    const Vector3 at = decoded.Vec();
    EXPECT_FLOAT_EQ(at.x, 50.0f);
    EXPECT_FLOAT_EQ(at.y, 0.0f);
    EXPECT_FLOAT_EQ(at.z, 30.0f);
    EXPECT_TRUE(SentTo(enemy.engine, MID_SET_WAYPOINT).empty());
    EXPECT_TRUE(g_ClientIntelWaypoints.IsInUse(0));

    // The team's compasses draw its number: here the officer's own, back on his HUD.
    EXPECT_EQ(WaypointNumbers().size(), 1u);
}

}  // namespace
