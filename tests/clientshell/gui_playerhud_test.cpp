// The HUD screen over a started shell: its modes and what each shows, the
// hud setting, the commands by mode, the crosshair, the timed text and
// progress bar, the life-sign blips, the layout-edit question and the HUD's
// calls without a HUD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "clientshell/chat_lines.h"
#include "clientshell/equipment_item_client.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_escape_menu.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_menu_pages.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gun_client.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/hud_elements.h"
#include "clientshell/hud_layers.h"
#include "clientshell/hud_lines.h"
#include "clientshell/inventory_client.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/server_messages.h"
#include "clientshell/status_board.h"
#include "clientshell/view_mode.h"
#include "clientshell/vote_menu.h"
#include "common/client_scenario.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/hud_fixture.h"

namespace gui_playerhud_test {

constexpr int32_t kEscape = 27, kEnter = 13;
constexpr float kPi = 3.14159265f;

bool Shown(const Widget* widget) { return widget && (widget->GetFlags() & WIDGET_VISIBLE) != 0; }

std::vector<int32_t> ShownElements() {
    std::vector<int32_t> shown;
    for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id)
        if (Shown(g_pPlayerHud->GetElement(id))) shown.push_back(id);
    return shown;
}

std::vector<int32_t> AllBut(std::vector<int32_t> left) {
    std::vector<int32_t> out;
    for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id)
        if (std::find(left.begin(), left.end(), id) == left.end()) out.push_back(id);
    return out;
}

const std::vector<int32_t> kWaiting = {HUD_WALLET,     HUD_TTDTIMER, HUD_ROUNDTIMER, HUD_CHATQUEUE, HUD_DEATHQUEUE,
                                       HUD_AUTOID,     HUD_HELP,     HUD_VOTE,       HUD_VOTETEXT};
const std::vector<int32_t> kDeadShown = {HUD_HEALTH,     HUD_WALLET, HUD_ROUNDTIMER, HUD_CHATQUEUE, HUD_DEATHQUEUE,
                                         HUD_AUTOID,     HUD_HELP,   HUD_VOTE,       HUD_VOTETEXT};

// A line the crosshair drew: from (x0, y0) to (x1, y1) in pixels.
struct Line {
    int32_t x0, y0, x1, y1;
    uint32_t colour;
    bool operator==(const Line& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && colour == o.colour;
    }
};
std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ") " << std::hex << l.colour;
}

class PlayerHudTest : public kntest::HudPlayerTest {
public:  // table rows reach the fixture
    // Back to normal play: no flag set, the hud setting on.
    void Plain() {
        core().SetVar("hud", "1");
        if (Hud().IsEditing()) PlayerHud::OnLayoutEditConfirm(1, &Hud());
        HUD_SetSpectatorMode(0);
        HUD_SetDeadMode(0);
        HUD_SetPlayerStatus(0);
        GUI_RefreshPlayerHud();
    }
    int32_t Command(int32_t id) { return Hud().OnCommandOn(id); }
    void SetGameMode(int32_t mode) { shell->GetGameStartInfo().SetGameMode(mode); }
    // A team record of the local player's team.
    void AddTeam(int32_t id, bool vip) {
        auto* team = new ClientTeam();
        team->m_TeamID = id;
        team->m_VIPTeam = vip ? 1 : 0;
        g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
        ++g_ClientTeamManager.m_TeamCount;
    }
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        kntest::HudPlayerTest::TearDown();
    }
    // The camera at the origin looking along +z over the whole screen.
    void AimCamera() {
        const ObjectHandle camera = shell->GetCamera();
        g_pEngine->SetObjectPos(camera, Vector3());
        g_pEngine->SetObjectRotation(camera, Rotation());
        g_pEngine->SetCameraFOV(camera, kPi / 2.0f, kPi / 2.0f);
        g_pEngine->SetCameraRectFull(camera, false, 0, 0, 640, 480);
    }
    std::vector<Line> CrosshairLines() const {
        std::vector<Line> lines;
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimLinesGradient" && call.vertices.size() == 2) {
                const auto& a = call.vertices[0];
                const auto& b = call.vertices[1];
                lines.push_back({static_cast<int32_t>(a.x - 0.5f), static_cast<int32_t>(a.y - 0.5f),
                                 static_cast<int32_t>(b.x - 0.5f), static_cast<int32_t>(b.y - 0.5f), a.colour});
            }
        return lines;
    }
    // The filled rects of one colour: {x, y, w, h}.
    std::vector<std::vector<int32_t>> Fills(uint32_t colour) const {
        std::vector<std::vector<int32_t>> out;
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimRects" && call.vertices.size() == 4 && call.vertices[0].colour == colour) {
                const auto& a = call.vertices[0];
                const auto& b = call.vertices[2];
                out.push_back({static_cast<int32_t>(a.x + 0.5f), static_cast<int32_t>(a.y + 0.5f),
                               static_cast<int32_t>(b.x - a.x), static_cast<int32_t>(b.y - a.y)});
            }
        return out;
    }
    // Quads of a colour from one texture (null: any), by their centres.
    std::vector<std::pair<float, float>> QuadCentres(uint32_t colour, TextureHandle texture = nullptr) const {
        std::vector<std::pair<float, float>> out;
        TextureHandle bound = nullptr;
        for (const standin::DrawCall& call : engine.DrawLog()) {
            if (call.op == "BeginPrimitives") bound = call.texture;
            if (call.op != "DrawPrimQuad" || (texture && bound != texture)) continue;
            for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {  // quads of one texture come in one call
                const DrawVertex* v = &call.vertices[q];
                if (v[0].colour == colour) out.emplace_back((v[0].x + v[2].x) / 2.0f, (v[0].y + v[2].y) / 2.0f);
            }
        }
        return out;
    }
    // The blips' quads of a colour.
    std::vector<std::pair<float, float>> Blips(uint32_t colour) const {
        return QuadCentres(colour, GetSubtexture(SUB_TARG_ALLY).texture);
    }
};

// Every set of the three flags, set in every order, with the hud setting on
// and off: the mode, the elements and banners shown, the crosshair, and the
// elements' drag state.
TEST_F(PlayerHudTest, ModeFollowsTheFlagsInEveryOrder) {
    struct Case {
        bool spectator, dead, editing, hudOn;
        HudMode mode;
    };
    const Case cases[] = {
        {false, false, false, true, HUD_MODE_NORMAL},   {true, false, false, true, HUD_MODE_SPECTATING},
        {false, true, false, true, HUD_MODE_DEAD},      {true, true, false, true, HUD_MODE_SPECTATING},
        {false, false, true, true, HUD_MODE_EDITING},   {true, true, true, true, HUD_MODE_EDITING},
        {true, false, true, true, HUD_MODE_EDITING},    {false, true, true, true, HUD_MODE_EDITING},
        {false, false, false, false, HUD_MODE_OFF},     {true, true, false, false, HUD_MODE_OFF},
        {true, true, true, false, HUD_MODE_EDITING},
    };
    for (const Case& c : cases) {
        std::vector<std::function<void()>> steps;
        if (c.spectator) steps.push_back([] { HUD_SetSpectatorMode(1); });
        if (c.dead) steps.push_back([] { HUD_SetDeadMode(1); });
        if (c.editing) steps.push_back([this] { EXPECT_EQ(Command(62), 0); });
        std::vector<size_t> order(steps.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        do {
            SCOPED_TRACE(testing::Message() << "spectator " << c.spectator << " dead " << c.dead << " editing "
                                            << c.editing << " hud " << c.hudOn << " order " << order.size());
            Plain();
            core().SetVar("hud", c.hudOn ? "1" : "0");
            GUI_RefreshPlayerHud();
            for (size_t i : order) steps[i]();
            ASSERT_EQ(Hud().GetMode(), c.mode);
            const std::vector<std::vector<int32_t>> shown = {
                {}, AllBut({HUD_TTDTIMER}), kWaiting, kDeadShown, AllBut({})};
            std::vector<int32_t> expected = shown[c.mode];
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ShownElements(), expected);
            EXPECT_EQ(Shown(Hud().GetCountdownBanner()), c.mode == HUD_MODE_SPECTATING);
            EXPECT_EQ(Shown(Hud().GetDeadBanner()), c.mode == HUD_MODE_DEAD);
            EXPECT_EQ(CrosshairVisible, c.mode == HUD_MODE_NORMAL ? 1 : 0);
            const HudElement* health = Hud().GetElement(HUD_HEALTH);
            EXPECT_EQ(health->IsEditable(), c.mode == HUD_MODE_EDITING);
            EXPECT_EQ((health->GetFlags() & WIDGET_MOUSE_TRANSPARENT) == 0, c.mode == HUD_MODE_EDITING);
            EXPECT_EQ(Hud().GetInputMode(), c.mode == HUD_MODE_EDITING ? 0 : 1);
            EXPECT_EQ(Hud().GetCursorMode(), c.mode == HUD_MODE_EDITING ? 1 : 0);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The GUI cursor comes on for the bomb kit in hand, as it does while editing.
TEST_F(PlayerHudTest, TheBombKitInHandWantsTheCursor) {
    Plain();
    EXPECT_EQ(Hud().GetCursorMode(), 0);
    AddPlain(ITEM_C4_DIFFUSE_BOMB, 4);
    ASSERT_EQ(Inventory().GetCurrentItemId(), ITEM_C4_DIFFUSE_BOMB);
    EXPECT_EQ(Hud().GetCursorMode(), 1);
    EXPECT_EQ(Hud().GetInputMode(), 1);
}

// The VIP has no wallet, playing or waiting.
TEST_F(PlayerHudTest, TheVipShowsNoWallet) {
    player->SetSpecialty(6);
    for (int32_t spectator : {0, 1}) {
        Plain();
        HUD_SetSpectatorMode(spectator);
        EXPECT_FALSE(Shown(Hud().GetElement(HUD_WALLET))) << spectator;
        EXPECT_TRUE(Shown(Hud().GetElement(HUD_CHATQUEUE))) << spectator;
    }
}

// Waiting or dead, the elements are placed in the screen less the banner
// strip; in play in the whole screen. The recon alone has the radar and its
// battery.
TEST_F(PlayerHudTest, ElementsArePlacedAboveTheBannersAndTheRadarIsTheRecons) {
    const Rect screen = Hud().GetRect();
    ASSERT_GT(PlayerHud::GetBannerHeight(), 0);
    struct Case {
        int32_t spectator, dead, specialty;
        bool shrunk, radar;
    };
    for (const Case& c : {Case{1, 0, 0, true, false}, Case{0, 1, 0, true, false}, Case{0, 0, 0, false, false},
                          Case{0, 0, 1, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.spectator << c.dead << c.specialty);
        player->SetSpecialty(c.specialty);
        Plain();
        HUD_SetSpectatorMode(1);  // the mode applied again for the specialty
        HUD_SetSpectatorMode(c.spectator);
        HUD_SetDeadMode(c.dead);
        const float height = static_cast<float>(screen.h - (c.shrunk ? PlayerHud::GetBannerHeight() : 0));
        for (int32_t id : {HUD_HEALTH, HUD_WALLET, HUD_CHATQUEUE}) {
            const float fraction = Hud().GetLayout()->GetPosition(id).y;
            EXPECT_EQ(Hud().GetElement(id)->GetRect().y, screen.y + static_cast<int32_t>(height * fraction)) << id;
        }
        auto* compass = static_cast<HudCompass*>(Hud().GetElement(HUD_COMPASS));
        if (!c.spectator && !c.dead) {
            EXPECT_EQ(Shown(compass->GetRadar()), c.radar);
            EXPECT_EQ(Shown(compass->GetBattery()), c.radar);
        }
    }
}

// hud 0 keeps the mode off whatever the flags; switched on in the options the
// flags' mode comes back; showing the HUD again keeps it.
TEST_F(PlayerHudTest, HudSettingOffThenOnRestoresTheFlagsMode) {
    struct Case {
        int32_t spectator, dead;
        HudMode mode;
    };
    for (const Case& c : {Case{1, 0, HUD_MODE_SPECTATING}, Case{0, 1, HUD_MODE_DEAD}, Case{1, 1, HUD_MODE_SPECTATING},
                          Case{0, 0, HUD_MODE_NORMAL}}) {
        SCOPED_TRACE(testing::Message() << c.spectator << c.dead);
        Plain();
        core().SetVar("hud", "0");
        GUI_RefreshPlayerHud();
        HUD_SetSpectatorMode(c.spectator);
        HUD_SetDeadMode(c.dead);
        EXPECT_EQ(Hud().GetMode(), HUD_MODE_OFF);
        core().SetVar("hud", "1");
        GUI_RefreshPlayerHud();
        EXPECT_EQ(Hud().GetMode(), c.mode);
        GUI_SetScreen(kScreenInGameMenu);
        GUI_SetScreen(kScreenHud);
        EXPECT_EQ(Hud().GetMode(), c.mode);
    }
}

// A new HUD starts spectating unless the HUD is off.
TEST_F(PlayerHudTest, ANewHudStartsSpectatingUnlessOff) {
    for (const char* setting : {"1", "0"}) {
        core().SetVar("hud", setting);
        GUI_Destroy();
        GUI_Create();
        ASSERT_NE(g_pPlayerHud, nullptr);
        EXPECT_EQ(Hud().GetMode(), setting[0] == '1' ? HUD_MODE_SPECTATING : HUD_MODE_OFF);
        EXPECT_TRUE(Hud().IsSpectator());
    }
}

// The bound commands by the player's state: what each answers, sends and opens.
TEST_F(PlayerHudTest, CommandsByMode) {
    struct Case {
        const char* name;
        std::function<void(PlayerHudTest&)> setup;
        int32_t command, result;
        uint8_t sentId;  // 0: nothing sent
        uint32_t sentFlags;
        HudMode mode;
        std::function<void(PlayerHudTest&)> check;
    };
    auto spectator = [](PlayerHudTest&) { HUD_SetSpectatorMode(1); };
    auto life = [](int32_t state) { return [state](PlayerHudTest& t) { t.player->SetLifeState(state); }; };
    const Case cases[] = {
        {"deploy with permission", [](PlayerHudTest&) { HUD_SetSpectatorMode(1); HUD_SetPlayerStatus(1); }, 19, 1,
         MID_PLAYER_STATUS, 128, HUD_MODE_NORMAL,
         [](PlayerHudTest& t) {
             // The button held on stays swallowed for two seconds, in and out.
             EXPECT_EQ(t.Hud().OnCommandOff(19), 1);
             EXPECT_EQ(t.Command(19), 1);
             EXPECT_EQ(t.Command(20), 1);
             t.Advance(2.1f);
             EXPECT_EQ(t.Command(19), 0);
             EXPECT_EQ(t.Hud().OnCommandOff(20), 0);
         }},
        {"deploy without permission", spectator, 19, 0, 0, 0, HUD_MODE_SPECTATING, {}},
        {"dead goes back", [](PlayerHudTest&) { HUD_SetDeadMode(1); }, 20, 1, MID_DEAD_MODE, 130, HUD_MODE_NORMAL,
         [](PlayerHudTest& t) {
             EXPECT_EQ(t.Count("HUD_Flash 0 0 255 0 1"), 1);
             EXPECT_EQ(t.Hud().OnCommandOff(20), 1);
         }},
        {"spectator opens the equipment", spectator, 20, 1, 0, 0, HUD_MODE_SPECTATING,
         [](PlayerHudTest&) {
             EXPECT_EQ(GUI_GetScreen(), kScreenInGameMenu);
             EXPECT_EQ(g_pInGameMenu->SaveState().page, 5);
         }},
        {"VIP team's spectator opens the briefing", [](PlayerHudTest& t) { HUD_SetSpectatorMode(1); t.AddTeam(1, true); },
         20, 1, 0, 0, HUD_MODE_SPECTATING, [](PlayerHudTest&) { EXPECT_EQ(g_pInGameMenu->SaveState().page, 3); }},
        {"secondary while playing", {}, 20, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"jump while spectating", spectator, 8, 1, 0, 0, HUD_MODE_SPECTATING,
         [](PlayerHudTest&) { EXPECT_EQ(GUI_GetScreen(), kScreenIntel); }},
        {"jump while playing", {}, 8, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"escape menu", {}, 53, 1, 0, 0, HUD_MODE_NORMAL,
         [](PlayerHudTest& t) { EXPECT_EQ(t.Count("GUI_ToggleEscapeMenu"), 1); }},
        {"vote", {}, 54, 1, 0, 0, HUD_MODE_NORMAL, [](PlayerHudTest&) { EXPECT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetVoteMenu()); }},
        {"vote with the cursor on", [](PlayerHudTest&) { GuiCursor::SetActive(true); }, 54, 0, 0, 0, HUD_MODE_NORMAL,
         [](PlayerHudTest&) { EXPECT_EQ(g_pChoicePopup->GetMenu(), nullptr); }},
        {"say", {}, 45, 1, 0, 0, HUD_MODE_NORMAL,
         [](PlayerHudTest& t) {
             EXPECT_EQ(t.Count("GUI_InvokeConsolePrompt 0"), 1);
             EXPECT_EQ(g_pDesktop->GetConsolePrompt()->GetChannel(), 0);
         }},
        {"team say while down", life(5), 46, 1, 0, 0, HUD_MODE_NORMAL,
         [](PlayerHudTest& t) {
             EXPECT_EQ(t.Count("GUI_InvokeConsolePrompt 1"), 1);
             EXPECT_EQ(g_pDesktop->GetConsolePrompt()->GetChannel(), 1);
         }},
        {"say while not in play", life(0), 45, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"inventory", {}, 47, 1, 0, 0, HUD_MODE_NORMAL,
         [](PlayerHudTest&) { EXPECT_TRUE(Shown(g_pInventoryPie)); }},
        {"inventory while down", life(5), 47, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"radio", {}, 50, 1, 0, 0, HUD_MODE_NORMAL, {}},
        {"radio while spectating in the intel view", life(10), 50, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"specialty", [](PlayerHudTest& t) { t.AddTeam(1, false); }, 39, 1, 0, 0, HUD_MODE_NORMAL,
         [](PlayerHudTest&) { EXPECT_TRUE(Shown(g_pSpecialtyMenu)); }},
        {"specialty on a VIP team", [](PlayerHudTest& t) { t.AddTeam(1, true); }, 39, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"specialty in a tutorial",
         [](PlayerHudTest& t) {
             t.AddTeam(1, false);
             t.SetGameMode(kGameModeTutorial);
         },
         39, 0, 0, 0, HUD_MODE_NORMAL, {}},
        {"team", {}, 38, 1, 0, 0, HUD_MODE_NORMAL, [](PlayerHudTest&) { EXPECT_TRUE(Shown(g_pTeamMenu)); }},
        {"team in a mission", [](PlayerHudTest& t) { t.SetGameMode(kGameModeMission); }, 38,
         0, 0, 0, HUD_MODE_NORMAL, {}},
        {"layout", {}, 62, 0, 0, 0, HUD_MODE_EDITING, {}},
        {"not on the HUD", [](PlayerHudTest&) { GUI_SetScreen(kScreenTeamRoster); }, 53, 0, 0, 0, HUD_MODE_NORMAL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_SetScreen(kScreenHud);
        GuiCursor::SetActive(false);
        g_ClientTeamManager.DeleteTeams();
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        player->SetLifeState(3);
        Plain();
        Advance(5.0f);
        for (Widget* w : {static_cast<Widget*>(g_pInventoryPie), static_cast<Widget*>(g_pSpecialtyMenu),
                          static_cast<Widget*>(g_pTeamMenu)})
            w->Hide();
        g_pChoicePopup->Close(-1);
        if (c.setup) c.setup(*this);
        engine.ClearClientMessages();
        trace().clear();
        EXPECT_EQ(Command(c.command), c.result);
        const auto& sent = engine.ClientMessages();
        if (c.sentId) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].id, c.sentId);
            EXPECT_EQ(sent[0].flags, c.sentFlags);
            EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>{1});
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(Hud().GetMode(), c.mode);
        if (c.check) c.check(*this);
    }
}

// Deploying locks both buttons for two seconds of the engine clock. A server
// left within them leaves the next game's buttons free, whether that server's
// clock started anew or reads close to the left one.
TEST_F(PlayerHudTest, AServerLeftWithinTheButtonLockLeavesTheNextGamesButtonsFree) {
    for (const float next : {10.0f, 5000.5f}) {
        SCOPED_TRACE(next);
        SetTime(5000.0f);
        Plain();
        HUD_SetSpectatorMode(1);
        HUD_SetPlayerStatus(1);
        ASSERT_EQ(Command(19), 1);
        ASSERT_EQ(Hud().OnCommandOff(19), 1);
        engine.SetConnected(true);
        shell->OnEvent(1, 93);
        SetTime(next);
        EnterWorld("worlds/beta.dat");
        Plain();
        EXPECT_EQ(Command(19), 0);
        EXPECT_EQ(Hud().OnCommandOff(19), 0);
        EXPECT_EQ(Command(20), 0);
        EXPECT_EQ(Hud().OnCommandOff(20), 0);
    }
}

// The lock holds from the very reading it starts at, however far the clock
// has run (past 2^25 s a float clock's step is 4 s).
TEST_F(PlayerHudTest, TheButtonLockHoldsAtTheTimeItStarts) {
    for (const float start : {10.0f, 33554432.0f, 1.0e9f}) {
        SCOPED_TRACE(start);
        SetTime(start);
        Plain();
        HUD_SetDeadMode(1);
        ASSERT_EQ(Command(20), 1);
        EXPECT_EQ(Hud().OnCommandOff(20), 1);
        EXPECT_EQ(Command(19), 1);
        EXPECT_EQ(Hud().OnCommandOff(19), 1);
    }
}

// Without a local player nothing is taken, and the crosshair keeps its default spread.
class PlayerHudNoPlayerTest : public kntest::HudTest {
protected:
    // Whether the element, shown and drawn, writes the text.
    bool Shows(int32_t element, const char* text) {
        HudElement* line = Hud().GetElement(element);
        trace().clear();
        line->Show();
        line->DrawTree(nullptr);
        for (const std::string& call : CallsOf({"DrawHelper::DrawText"}))
            if (call.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PlayerHudNoPlayerTest, CommandsDoNothingAndTheCrosshairIsDrawn) {
    HUD_SetSpectatorMode(0);
    HUD_SetPlayerStatus(1);
    ASSERT_EQ(Hud().GetMode(), HUD_MODE_NORMAL);
    engine.ClearClientMessages();
    for (int32_t command : {19, 20, 45, 53, 62}) EXPECT_EQ(Hud().OnCommandOn(command), 0) << command;
    EXPECT_TRUE(engine.ClientMessages().empty());
    Frame();
    int32_t lines = 0;
    for (const standin::DrawCall& call : engine.DrawLog()) lines += call.op == "DrawPrimLinesGradient";
    EXPECT_EQ(lines, 4);
}

// The arm length: w/160 + w/80 at first, shrinking with distance when that
// scaling is on, two pixels a frame; with accuracy scaling a steady aim
// starts the arms at the centre.
TEST_F(PlayerHudTest, CrosshairSizeAndSmoothing) {
    struct Case {
        int32_t width, height;
        const char* distScale;
        float distance;
        std::vector<uint32_t> lengths;  // before the first frame, then after each
    };
    const Case cases[] = {
        {640, 480, "1", 1200.0f, {12, 10, 8, 8}},
        {640, 480, "1", 2000.0f, {12, 10, 8, 6, 4, 4}},
        {640, 480, "1", 300.0f, {12, 12}},
        {640, 480, "0", 2000.0f, {12, 12}},
        {1024, 768, "1", 1200.0f, {18, 16, 14, 12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.distScale << " " << c.distance);
        core().SetVar("xhairdistscale", c.distScale);
        core().SetVar("xhairaccuscale", "0");
        SetScreen(c.width, c.height);
        GUI_Destroy();
        GUI_Create();
        ShowHud();
        Plain();
        Hud().SetTargetDistance(c.distance);
        EXPECT_EQ(Hud().GetCrosshairLength(), c.lengths[0]);
        for (size_t i = 1; i < c.lengths.size(); ++i) {
            Frame();
            EXPECT_EQ(Hud().GetCrosshairLength(), c.lengths[i]) << "frame " << i;
        }
        // The last frame's arms: a gap of w/320 round the centre.
        const int32_t cx = c.width / 2, cy = c.height / 2, gap = c.width / 320;
        const int32_t n = static_cast<int32_t>(c.lengths.back());
        const uint32_t colour = shell->GetGameSettings().GetXHairColour();
        EXPECT_EQ(CrosshairLines(), (std::vector<Line>{{cx, cy - gap, cx, cy - gap - n, colour},
                                                       {cx + gap - 1, cy, cx + gap + n - 1, cy, colour},
                                                       {cx, cy + gap - 1, cx, cy + gap + n - 1, colour},
                                                       {cx - gap, cy, cx - gap - n, cy, colour}}));
    }
    // Accuracy scaling with nothing in hand (a steady aim): no gap.
    core().SetVar("xhairaccuscale", "1");
    core().SetVar("xhairdistscale", "0");
    SetScreen(640, 480);
    GUI_Destroy();
    GUI_Create();
    ShowHud();
    Plain();
    AimCamera();
    Frame();
    const std::vector<Line> lines = CrosshairLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::make_pair(lines[0].x0, lines[0].y0), std::make_pair(320, 240));
    EXPECT_EQ(std::make_pair(lines[1].x0, lines[1].y0), std::make_pair(319, 240));
    EXPECT_EQ(std::make_pair(lines[2].x0, lines[2].y0), std::make_pair(320, 239));
    EXPECT_EQ(std::make_pair(lines[3].x0, lines[3].y0), std::make_pair(320, 240));
}

// A sniper rifle in hand spreads the arms; jumping spreads them further.
TEST_F(PlayerHudTest, CrosshairGapFollowsTheGunAndTheJump) {
    int32_t sniper = -1;
    for (int32_t id = 0; id < 64 && sniper < 0; ++id)
        if (const GunInfo* row = GunTable::Get(static_cast<uint32_t>(id)); row && row->m_Class == GUN_CLASS_SNIPER)
            sniper = id;
    ASSERT_GE(sniper, 0);
    AddGun(sniper, 0, 5, 10);
    Inventory().SwitchToSlot(0);
    ASSERT_EQ(Inventory().GetCurrentItemId(), sniper);
    core().SetVar("xhairaccuscale", "1");
    GUI_SetScreen(kScreenInGameMenu);
    GUI_SetScreen(kScreenHud);
    Plain();
    AimCamera();
    Inventory().GetGun(0)->m_Accuracy = 0.5f;
    std::vector<int32_t> gaps;
    for (uint32_t commands : {0u, 0x10u}) {
        player->m_Commands = commands;
        Frame();
        const std::vector<Line> lines = CrosshairLines();
        ASSERT_EQ(lines.size(), 4u);
        gaps.push_back(240 - lines[0].y0);
    }
    EXPECT_GT(gaps[0], 0);
    EXPECT_GT(gaps[1], gaps[0]);
}

// The timed text while its time runs; the progress bar's fill as time goes,
// full once over, gone at once for 0.
TEST_F(PlayerHudTest, TimedTextAndProgressBar) {
    Plain();
    SetTime(100.0f);
    HUD_SetTimedText("Extraction point reached", 3.0f, 0xff00ff00u);
    struct Case {
        float at;
        float bar;        // seconds given to the bar at 100 (0: none)
        int32_t filled;   // fill width; -1 no bar at all
        bool text;
    };
    for (const Case& c : {Case{101.0f, 4.0f, 32, true}, Case{102.0f, 4.0f, 64, true}, Case{110.0f, 4.0f, 128, false},
                          Case{101.0f, 0.0f, -1, true}, Case{101.0f, -2.0f, -1, true}}) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.bar);
        SetTime(100.0f);
        HUD_StartProgressBar(c.bar);
        SetTime(c.at);
        Frame();
        const auto frame = Fills(0x80000000u);
        const auto fill = Fills(0x803ca9b0u);
        if (c.filled < 0) {
            EXPECT_TRUE(frame.empty());
            EXPECT_TRUE(fill.empty());
        } else {
            const int32_t x = (640 - 128) / 2, y = 240 + 16, h = 16;
            EXPECT_EQ(frame, (std::vector<std::vector<int32_t>>{{x, y, 128, h}}));
            EXPECT_EQ(fill, (std::vector<std::vector<int32_t>>{{x, y, c.filled, h}}));
        }
    }
    // The text itself is the title font's glyphs in its colour.
    SetTime(102.0f);
    Frame();
    EXPECT_FALSE(QuadCentres(0xff00ff00u).empty());
    SetTime(103.5f);
    Frame();
    EXPECT_TRUE(QuadCentres(0xff00ff00u).empty());
}

// The 72 detections: those in front are drawn centred on their projection,
// scaled with depth; those behind, too close or inactive are skipped; nothing
// without an item in hand.
TEST_F(PlayerHudTest, LifeSignBlipsAreProjectedAndBehindTheCameraSkipped) {
    Plain();
    AimCamera();
    struct Case {
        const char* name;
        bool held;
        int32_t active;  // entries 0 .. active-1 active
        float z;         // depth of every entry
        size_t drawn;
    };
    for (const Case& c : {Case{"nothing in hand", false, 72, 1000.0f, 0}, Case{"all in front", true, 72, 1000.0f, 72},
                          Case{"half active", true, 36, 1000.0f, 36}, Case{"behind", true, 72, -1000.0f, 0},
                          Case{"at the lens", true, 72, 0.005f, 0}}) {
        SCOPED_TRACE(c.name);
        if (c.held && Inventory().GetCurrentItemId() == 255) AddPlain(ITEM_C4_DIFFUSE_BOMB, 4);
        for (int32_t i = 0; i < LSDData::kDetectionCount; ++i) {
            LSDDetection* entry = LSDData::EditDetection(i);
            entry->active = i < c.active;
            entry->kind = 1;
            entry->alpha = 1.0f;
            entry->position = Vector3(0.0f, 0.0f, c.z);
        }
        Frame();
        EXPECT_EQ(Blips(0xffff0000u).size(), c.drawn);
    }
    // One of each kind beside the centre, in its colour.
    LSDData::ResetRecorded();
    const uint32_t colours[3] = {0xff00ff00u, 0xffff0000u, 0xffffff00u};
    for (int32_t k = 0; k < 3; ++k) {
        LSDDetection* entry = LSDData::EditDetection(k * 30);
        entry->active = 1;
        entry->kind = k;
        entry->alpha = 1.0f;
        entry->position = Vector3(100.0f * static_cast<float>(k), 0.0f, 1000.0f);
    }
    Frame();
    for (int32_t k = 0; k < 3; ++k) {
        const auto centres = Blips(colours[k]);
        ASSERT_EQ(centres.size(), 1u) << k;
        EXPECT_NEAR(centres[0].first, 320.0f + 32.0f * static_cast<float>(k), 1.5f) << k;
        EXPECT_NEAR(centres[0].second, 240.0f, 1.5f) << k;
    }
    // An unknown kind draws nothing.
    LSDData::EditDetection(0)->kind = 3;
    Frame();
    EXPECT_TRUE(Blips(colours[0]).empty());
}

// A player's name shows as he chose it wherever it is drawn: each character
// one glyph, backslashes too, all in the place's colour. Read as codes,
// "\2Ann\x" showed as "Ann" in blue.
TEST_F(PlayerHudTest, PlayerNamesShowTheirBackslashesEverywhere) {
    const char* name = "\\2Ann\\x";
    OtherPlayerClient* ann = shell->AssignOtherPlayer(2);
    ann->SetName(name);
    ann->SetTeam(1);  // the local player's team
    ann->SetLifeState(3);
    ann->SetHealth(100.0f);
    struct Case {
        const char* place;
        std::function<void(PlayerHudTest&)> draw;
    };
    const Case cases[] = {
        {"scoreboard row",
         [](PlayerHudTest& t) {
             StatusBoard_Show(true);
             StatusBoard_ClearMarks();
             t.Frame();
             StatusBoard_Show(false);
         }},
        {"intel screen's team-mate and view caption",
         [name](PlayerHudTest&) {
             ViewMode slot;
             slot.flags = kViewModeUsed;
             slot.kind = kViewKindClient;
             slot.text = name;
             slot.id = 2;
             SlotList::DrawSlot(slot, Rect{10, 10, 300, 18}, 0xffffffffu);
         }},
        {"name under the crosshair",
         [](PlayerHudTest& t) {
             HUD_SetAutoIdDistance(100.0f);
             HUD_SetAutoIdTarget(2);
             t.Frame();
             t.Hud().GetElement(HUD_AUTOID)->Reset();
         }},
        {"life-sign label",
         [name](PlayerHudTest& t) {
             t.AimCamera();
             if (t.Inventory().GetCurrentItemId() == 255) t.AddPlain(ITEM_C4_DIFFUSE_BOMB, 4);
             LSDDetection* entry = LSDData::EditDetection(2);
             entry->active = 1;
             entry->kind = 0;
             entry->alpha = 1.0f;
             entry->position = Vector3(0.0f, 0.0f, 1000.0f);
             std::snprintf(entry->label, sizeof(entry->label), "%s", name);
             t.Frame();
             LSDData::ResetRecorded();
         }},
        {"kick vote line",
         [](PlayerHudTest& t) {
             t.Deliver(MID_VOTE_KICK, std::vector<uint8_t>{2, 2, 0});
             t.Frame();
             HUD_HideVoteText();
         }},
        {"kick vote question",
         [name](PlayerHudTest& t) {
             GuiCursor::SetActive(false);  // the question opens only without the cursor
             VoteMenu::OnKickVoteStarted(name);
             VoteMenu::OpenMenu();
             t.Frame();
             if (g_pChoicePopup) g_pChoicePopup->Close(-1);
             VoteMenu::EndNotice();
         }},
    };
    Plain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        engine.ClearDrawLog();
        c.draw(*this);
        const gui_draw_lines::DrawnGlyphs glyphs = gui_draw_lines::Glyphs(engine);
        const size_t at = glyphs.text.find(name);
        EXPECT_NE(at, std::string::npos) << glyphs.text;
        if (at == std::string::npos) continue;
        const std::vector<uint32_t> colours(glyphs.colours.begin() + static_cast<std::ptrdiff_t>(at),
                                            glyphs.colours.begin() + static_cast<std::ptrdiff_t>(at + std::strlen(name)));
        EXPECT_EQ(colours, std::vector<uint32_t>(colours.size(), colours[0]));
    }
}

// A life-sign node's label is the level's own text: its colour codes are
// read, while a character's label beside it shows its backslashes.
TEST_F(PlayerHudTest, LifeSignNodeLabelsKeepTheirColourCodes) {
    Plain();
    AimCamera();
    if (Inventory().GetCurrentItemId() == 255) AddPlain(ITEM_C4_DIFFUSE_BOMB, 4);
    struct Case {
        int32_t detection;
        const char* shown;
        uint32_t colour;  // of the shown text, alpha aside
    };
    for (const Case& c : {Case{LSDData::kCharacterCount, "Site", kTeamColours[1] & 0xffffffu},
                          Case{3, "\\2Site", 0xffffffu}}) {
        SCOPED_TRACE(c.detection);
        LSDData::ResetRecorded();
        LSDDetection* entry = LSDData::EditDetection(c.detection);
        entry->active = 1;
        entry->kind = 0;
        entry->alpha = 1.0f;
        entry->position = Vector3(0.0f, 0.0f, 1000.0f);
        std::snprintf(entry->label, sizeof(entry->label), "%s", "\\2Site");
        engine.ClearDrawLog();
        Frame();
        const gui_draw_lines::DrawnGlyphs glyphs = gui_draw_lines::Glyphs(engine);
        const size_t at = glyphs.text.find(c.shown);
        ASSERT_NE(at, std::string::npos) << glyphs.text;
        if (c.detection >= LSDData::kCharacterCount) {
            EXPECT_EQ(glyphs.text.find("\\2Site"), std::string::npos);
        }
        for (size_t i = at; i < at + std::strlen(c.shown); ++i) {
            EXPECT_EQ(glyphs.colours[i] & 0xffffffu, c.colour) << i;
        }
    }
    LSDData::ResetRecorded();
}

// Escape in layout editing asks; either answer ends editing and the mode
// returns to the flags' one.
TEST_F(PlayerHudTest, EscapeWhileEditingAsksAndEitherAnswerEndsIt) {
    for (int32_t key : {kEnter, kEscape}) {
        SCOPED_TRACE(key);
        Plain();
        HUD_SetSpectatorMode(1);
        Command(62);
        ASSERT_EQ(Hud().GetMode(), HUD_MODE_EDITING);
        EXPECT_EQ(Hud().OnKeyDown(kEscape), 1);
        GuiMessageBox* box = g_pDesktop->GetMessageBox();
        ASSERT_TRUE(box->IsOpen());
        EXPECT_EQ(box->GetButtonCount(), 2);
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(key), 1);
        Frame();
        EXPECT_FALSE(box->IsOpen());
        EXPECT_FALSE(Hud().IsEditing());
        EXPECT_EQ(Hud().GetMode(), HUD_MODE_SPECTATING);
    }
    // Escape outside editing is taken and asks nothing.
    EXPECT_EQ(Hud().OnKeyDown(kEscape), 1);
    EXPECT_FALSE(g_pDesktop->GetMessageBox()->IsOpen());
    EXPECT_EQ(Hud().OnKeyDown('A'), 0);
}

// The chat keys and Escape in play. The engine reports the key's command and
// the key's own window messages (key-down, character) in either order, the
// messages also a frame after the command. In every order one press opens the
// chat line empty, or opens the game menu and leaves it open; the letters
// pressed next type in the line, and a held letter repeats there.
TEST_F(PlayerHudTest, TheKeyThatOpensTheChatLineOrTheGameMenuActsOnceInEitherOrder) {
    struct Key {
        const char* name;
        int32_t command, key, character;
    };
    const Key keys[] = {{"say", 45, 'Y', 'y'}, {"team say", 46, 'U', 'u'}, {"escape", 53, kEscape, kEscape}};
    enum class Order { kMessagesFirst, kMessagesAFrameEarlier, kCommandFirst, kCommandAFrameEarlier };
    constexpr intptr_t kWasDown = intptr_t{1} << 30;
    const auto press = [](int32_t key, int32_t character, intptr_t bits) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), bits | 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), bits | 1);
    };
    const auto release = [](int32_t key) {
        windows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(key), static_cast<intptr_t>(0xc0000001u));
    };
    shell->SetWorldActive(1);  // the frame's last steps run
    ConsolePrompt* prompt = g_pDesktop->GetConsolePrompt();
    EscapeMenu* menu = g_pDesktop->GetEscapeMenu();
    for (const Key& k : keys)
        for (const Order order :
             {Order::kMessagesFirst, Order::kMessagesAFrameEarlier, Order::kCommandFirst, Order::kCommandAFrameEarlier}) {
            SCOPED_TRACE(testing::Message() << k.name << ", order " << static_cast<int>(order));
            Plain();
            for (int frame = 0; frame < 3; ++frame) shell->Update();  // the last keys a while ago
            ASSERT_EQ(shell->IsCommandInputEnabled(), 1);
            if (order == Order::kMessagesFirst || order == Order::kMessagesAFrameEarlier) {
                press(k.key, k.character, 0);
                if (order == Order::kMessagesAFrameEarlier) shell->Update();
                shell->OnCommandOn(k.command);
            } else {
                shell->OnCommandOn(k.command);
                if (order == Order::kCommandAFrameEarlier) shell->Update();
                press(k.key, k.character, 0);
            }
            press(k.key, k.character, kWasDown);  // held past the repeat delay
            shell->OnCommandOff(k.command);
            release(k.key);
            shell->Update();
            if (k.command == 53) {
                EXPECT_TRUE(menu->IsOpen());
                EXPECT_FALSE(prompt->IsVisible());
                if (menu->IsOpen()) menu->Close(1);
                continue;
            }
            EXPECT_FALSE(menu->IsOpen());
            ASSERT_TRUE(prompt->IsVisible());
            EXPECT_EQ(prompt->GetChannel(), k.command == 46 ? 1 : 0);
            EXPECT_STREQ(prompt->GetLine()->m_Text, "");
            press('H', 'h', 0);
            press('H', 'h', kWasDown);
            release('H');
            press('I', 'i', 0);
            release('I');
            EXPECT_STREQ(prompt->GetLine()->m_Text, "hhi");
            press(kEscape, kEscape, 0);
            release(kEscape);
            EXPECT_FALSE(prompt->IsVisible());
        }
}

// The chat key on a mouse button brings no key messages: the first letter
// typed in the same frame or the next goes into the chat line it opened. On a
// key, that key's own press, coming after the command, types nothing.
TEST_F(PlayerHudTest, TheFirstLetterTypedRightAfterTheChatKeyOnTheMouseIsKept) {
    const auto press = [](int32_t key, int32_t character) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
        windows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(key), static_cast<intptr_t>(0xc0000001u));
    };
    shell->SetWorldActive(1);
    ConsolePrompt* prompt = g_pDesktop->GetConsolePrompt();
    engine.SetDeviceBindings(2, {{"Mouse4", {45}}});
    for (const bool onKey : {false, true})
        for (const bool nextFrame : {false, true}) {
            SCOPED_TRACE(testing::Message() << (onKey ? "on Y" : "on the mouse") << (nextFrame ? ", next frame" : ""));
            engine.SetDeviceBindings(1, {{"W", {1}}, {"Y", {onKey ? 45 : 2}}});
            Plain();
            for (int frame = 0; frame < 3; ++frame) shell->Update();
            ASSERT_EQ(shell->IsCommandInputEnabled(), 1);
            shell->OnCommandOn(45);
            if (nextFrame) shell->Update();
            if (onKey) press('Y', 'y');
            press('H', 'h');
            shell->OnCommandOff(45);
            ASSERT_TRUE(prompt->IsVisible());
            EXPECT_STREQ(prompt->GetLine()->m_Text, "h");
            press(kEscape, kEscape);
            EXPECT_FALSE(prompt->IsVisible());
        }
}

// The gun's night-vision flash: green at 190 over the whole screen until its
// delay runs out, then gone.
TEST_F(PlayerHudTest, TheGunsNightVisionFlashReachesTheFlashLayer) {
    Plain();
    SetTime(50.0f);
    HUD_Flash(0x08ff08u, 190, 0, 0.05f, 0.0f);
    struct Case {
        float at;
        bool shown;
    };
    for (const Case& c : {Case{50.0f, true}, Case{50.04f, true}, Case{50.06f, false}}) {
        SCOPED_TRACE(c.at);
        SetTime(c.at);
        Frame();
        int32_t whole = 0;
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimQuad" && call.vertices.size() >= 4 && call.vertices[0].colour == 0xbe08ff08u &&
                call.vertices[2].x - call.vertices[0].x >= 639.0f && call.vertices[2].y - call.vertices[0].y >= 479.0f)
                ++whole;
        EXPECT_EQ(whole, c.shown ? 1 : 0);
    }
}

// Flash grenades one after another: a weak one (from behind) while a full
// one still whitens the screen leaves the white and its fade as they were; a
// stronger one lengthens the white; one after another layer took the screen
// (the respawn's fade from black) is only itself.
TEST_F(PlayerHudTest, ASecondFlashGrenadeDoesNotCutTheFirstShort) {
    FXManager& fx = shell->GetFXManager();
    const HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer();
    auto alphaAt = [&](float at) {
        SetTime(at);
        return flash->GetAlpha();
    };
    SetTime(50.0f);
    fx.FlashScreen(255);  // white until 60, gone at 70
    SetTime(52.0f);
    fx.FlashScreen(5);  // alone: white for 0.2 s, gone by 52.4
    EXPECT_EQ(alphaAt(55.0f), 255.0f);
    EXPECT_NEAR(alphaAt(65.0f), 127.5f, 0.5f);
    // One hidden behind cover (0) in the fade: the fade goes on as it was.
    fx.FlashScreen(0);
    EXPECT_NEAR(alphaAt(65.0f), 127.5f, 0.5f);
    EXPECT_NEAR(alphaAt(67.5f), 63.75f, 0.5f);
    EXPECT_EQ(alphaAt(70.5f), 0.0f);

    // A stronger one holds the white longer, and fades for its own time.
    SetTime(100.0f);
    fx.FlashScreen(51);  // white until 102, gone at 104
    SetTime(101.0f);
    fx.FlashScreen(255);  // white until 111, gone at 121
    EXPECT_EQ(alphaAt(110.0f), 255.0f);
    EXPECT_NEAR(alphaAt(116.0f), 127.5f, 0.5f);

    // Another layer's flash took over: the next weak one is short.
    SetTime(200.0f);
    fx.FlashScreen(255);
    SetTime(201.0f);
    HUD_Flash(0, 255, 0, 0.0f, 1.0f);
    fx.FlashScreen(5);
    EXPECT_EQ(alphaAt(201.1f), 255.0f);
    EXPECT_EQ(alphaAt(201.6f), 0.0f);
    EXPECT_EQ(flash->GetRamp().colour, 0xffffffu);
}

// Goggles and a gas mask worn together: taking one off leaves the frame of
// the one still worn (and the goggles' noise while their vision is on).
TEST_F(PlayerHudTest, TakingOffOneOfTwoWornDevicesKeepsTheOthersFrame) {
    struct Case {
        uint32_t first, second, off;
        int32_t frame;  // the frame left up
        bool noise;
    };
    const Case cases[] = {
        {ITEM_NIGHT_VISION, ITEM_GAS_MASK, ITEM_GAS_MASK, 0, true},
        {ITEM_THERMAL_VISION, ITEM_GAS_MASK, ITEM_GAS_MASK, 1, true},
        {ITEM_GAS_MASK, ITEM_NIGHT_VISION, ITEM_GAS_MASK, 0, true},
        {ITEM_NIGHT_VISION, ITEM_GAS_MASK, ITEM_NIGHT_VISION, 1, false},
        {ITEM_GAS_MASK, ITEM_THERMAL_VISION, ITEM_THERMAL_VISION, 1, false},
    };
    const HudScopeOverlay* frame = g_pPlayerHud->GetScopeLayer();
    const HudVisionOverlay* noise = g_pPlayerHud->GetVisionLayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second) + ", off " + std::to_string(c.off));
        AddPlain(c.first, 6);
        AddPlain(c.second, 7);
        ASSERT_TRUE(Inventory().GetEquipment(6)->ToggleWornItem());
        ASSERT_TRUE(Inventory().GetEquipment(7)->ToggleWornItem());
        ASSERT_TRUE(Inventory().GetEquipment(c.off == c.first ? 6 : 7)->ToggleWornItem());
        EXPECT_TRUE(frame->IsVisible());
        EXPECT_EQ(frame->GetCurrentType(), c.frame);
        EXPECT_EQ(noise->IsOn(), c.noise);
        // The other one off as well: nothing is left up.
        ASSERT_TRUE(Inventory().GetEquipment(c.off == c.first ? 7 : 6)->ToggleWornItem());
        EXPECT_FALSE(frame->IsVisible());
        EXPECT_EQ(frame->GetCurrentType(), -1);
        EXPECT_FALSE(noise->IsOn());
        Inventory().RemoveSlot(6);
        Inventory().RemoveSlot(7);
    }
}

// A round that starts again (or restarts) while a flash grenade's white is
// still up clears it; a respawn's held black is not a grenade's and stays.
TEST_F(PlayerHudTest, AFlashGrenadesWhiteEndsWithTheRound) {
    const HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer();
    for (const bool roundStart : {true, false}) {
        SCOPED_TRACE(roundStart ? "round start" : "round restart");
        SetTime(50.0f);
        shell->GetFXManager().FlashScreen(255);  // white until 60, gone at 70
        SetTime(55.0f);
        server_messages::RoundReset(*shell, roundStart);
        EXPECT_EQ(flash->GetAlpha(), 0.0f);
        EXPECT_FALSE(HUD_WhiteFlashShowing(nullptr));
        HUD_Flash(0, 0, 255, 0.0f, 1.0f);  // to black, held
        SetTime(57.0f);
        server_messages::RoundReset(*shell, roundStart);
        EXPECT_EQ(flash->GetAlpha(), 255.0f);
    }
}

// Firing with night vision on while a flash grenade's white is on the
// screen: the white stays (the green muzzle flash would end the blinding);
// once the white is gone, the shot flashes green again.
TEST_F(PlayerHudTest, FiringWithNightVisionLeavesAFlashGrenadesWhite) {
    Plain();
    AddPlain(ITEM_NIGHT_VISION, 6);
    ASSERT_TRUE(Inventory().GetEquipment(6)->ToggleWornItem());
    AddGun(0, 0, 30, 60);
    GunClient& gun = *Inventory().GetGun(0);
    gun.Activate();
    Advance(5.0f);
    gun.Update();
    const HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer();
    auto fire = [&] {
        Advance(1.0f);
        gun.OnFirePressed();
        gun.Update();
        gun.OnFireReleased();
        gun.Update();
    };
    const float at = core().Time();
    shell->GetFXManager().FlashScreen(255);  // white for 10 s, gone 10 s later
    fire();
    EXPECT_EQ(flash->GetRamp().colour, 0xffffffu);
    EXPECT_EQ(flash->GetAlpha(), 255.0f);
    SetTime(at + 14.0f);
    fire();  // in the fade, at half
    EXPECT_EQ(flash->GetRamp().colour, 0xffffffu);
    EXPECT_NEAR(flash->GetAlpha(), 127.5f, 0.5f);
    SetTime(at + 20.0f);
    fire();
    EXPECT_EQ(flash->GetRamp().colour, 0x08ff08u);
    EXPECT_EQ(flash->GetAlpha(), 190.0f);
}

// An element dragged while editing: the first answer to the question saves
// the new place in the profile's file, the second keeps the old file and the
// element goes back to its place.
TEST_F(PlayerHudTest, ADraggedElementIsSavedOnlyOnTheFirstAnswer) {
    auto layoutFile = [] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator("kestrane/profile"))
            if (entry.path().extension() == ".hud") files.push_back(entry.path());
        return files;
    };
    auto contents = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto at = [](int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    };
    Plain();
    const auto files = layoutFile();
    ASSERT_EQ(files.size(), 1u);
    for (int32_t answer : {kEscape, kEnter}) {
        SCOPED_TRACE(answer);
        const std::string before = contents(files[0]);
        Command(62);
        ASSERT_EQ(Hud().GetMode(), HUD_MODE_EDITING);
        HudElement* health = Hud().GetElement(HUD_HEALTH);
        const Rect from = health->GetRect();
        windows().SendMessageA(os::WM_MOUSEMOVE, 0, at(from.x + 2, from.y + 2));
        windows().SendMessageA(os::WM_LBUTTONDOWN, 1, at(from.x + 2, from.y + 2));
        windows().SendMessageA(os::WM_MOUSEMOVE, 1, at(from.x + 2 - 100, from.y + 2 - 150));
        windows().SendMessageA(os::WM_LBUTTONUP, 0, at(from.x + 2 - 100, from.y + 2 - 150));
        ASSERT_EQ(health->GetRect().x, from.x - 100);
        ASSERT_EQ(health->GetRect().y, from.y - 150);
        windows().SendMessageA(os::WM_KEYDOWN, kEscape, 1);
        windows().SendMessageA(os::WM_CHAR, kEscape, 1);
        ASSERT_TRUE(g_pDesktop->GetMessageBox()->IsOpen());
        EXPECT_FALSE(g_pDesktop->GetEscapeMenu()->IsOpen());
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(answer), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(answer), 1);
        Frame();
        EXPECT_EQ(Hud().GetMode(), HUD_MODE_NORMAL);
        const std::string after = contents(files[0]);
        if (answer == kEscape) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(health->GetRect().x, from.x);
            EXPECT_EQ(health->GetRect().y, from.y);
        } else {
            EXPECT_NE(after, before);
            EXPECT_EQ(health->GetRect().x, from.x - 100);
            EXPECT_EQ(health->GetRect().y, from.y - 150);
            // Read again, the file puts it there.
            Hud().OnResourcesReloaded(0);
            GUI_RefreshPlayerHud();
            Hud().SetRect(Hud().GetRect());
            EXPECT_EQ(health->GetRect().x, from.x - 100);
        }
    }
}

// A non-finite heart period or centre-message time is dropped with a line.
TEST_F(PlayerHudTest, NonFiniteHeartRateAndCentreTimeChangeNothing) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        trace().clear();
        const size_t lines = core().ConsoleLines().size();
        Deliver(MID_HEART_RATE, Bytes().F(bad));
        Deliver(MID_TEXT_MESSAGE, Bytes().B(1).D(2529).V(Vector3(255, 255, 255)).F(bad));
        EXPECT_EQ(CallsOf({"HUD_SetHeartRate", "HUD_ShowCenterMessage", "FXManager::SetLightState"}),
                  std::vector<std::string>{});
        EXPECT_EQ(core().ConsoleLines().size(), lines + 2);
    }
}

// The timed text and the centre message of a world left are not shown over
// the next: on the same server for the rest of their time, and on another,
// whose clock starts from 0, until its clock reached the old end time.
TEST_F(PlayerHudNoPlayerTest, LeavingAWorldEndsItsTimedTextAndCentreMessage) {
    struct Case {
        const char* name;
        void (*show)();
        float next;  // the clock in the next world
    };
    const Case cases[] = {
        {"timed text, same server", [] { HUD_SetTimedText("Camera acquired", 5.0f, 0xff00ff00u); }, 5001.0f},
        {"timed text, another server", [] { HUD_SetTimedText("Camera acquired", 5.0f, 0xff00ff00u); }, 10.0f},
        {"centre message, same server", [] { HUD_ShowCenterMessage("Reach the roof", 5.0f, 0xff00ff00u); }, 5001.0f},
        {"centre message, another server", [] { HUD_ShowCenterMessage("Reach the roof", 5.0f, 0xff00ff00u); },
         10.0f},
    };
    auto greenQuads = [this] {
        size_t count = 0;
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimQuad")
                for (const DrawVertex& v : call.vertices) count += v.colour == 0xff00ff00u ? 1 : 0;
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetTime(5000.0f);
        HUD_SetSpectatorMode(0);
        HUD_SetPlayerStatus(1);
        c.show();
        Frame();
        ASSERT_GT(greenQuads(), 0u);
        shell->OnExitWorld();
        core().SetTime(c.next);
        HUD_SetSpectatorMode(0);
        HUD_SetPlayerStatus(1);
        Frame();
        EXPECT_EQ(greenQuads(), 0u);
    }
}

// The deploy countdown of a world left is not counted on in the next: on
// another server, whose clock starts from 0, the HUD's timer, the banner and
// the equipment page showed the old deploy time as over an hour away until
// that server sent its own.
TEST_F(PlayerHudNoPlayerTest, LeavingAWorldEndsItsDeployCountdown) {
    core().SetTime(5000.0f);
    HUD_SetTtdTimer(20.0f);
    shell->OnExitWorld();
    core().SetTime(10.0f);
    EXPECT_LE(g_HudDeployTime, 10.0f);
    CountdownTimer& hudTimer = static_cast<HudTtdTimer*>(Hud().GetElement(HUD_TTDTIMER))->GetTimer();
    hudTimer.Update();
    EXPECT_EQ(hudTimer.m_Remaining, 0.0f);
    ASSERT_NE(g_pEquipSelect, nullptr);
    g_pEquipSelect->m_pTtdTimer->Update();
    EXPECT_EQ(g_pEquipSelect->m_pTtdTimer->m_Remaining, 0.0f);
    // The next server's own countdown runs as sent.
    HUD_SetTtdTimer(15.0f);
    hudTimer.Update();
    EXPECT_FLOAT_EQ(hudTimer.m_Remaining, 15.0f);
}

// Leaving a world drops its kill lines, whose names are the records the world
// change resets; leaving the server also drops its chat, help and player-name
// lines, whose end times are on its clock (another server's starts from 0).
// A level change on the same server keeps the chat and help lines to their end.
TEST_F(PlayerHudNoPlayerTest, LeavingDropsTheLinesOfTheWorldOrServerLeft) {
    struct Case {
        const char* name;
        bool serverLeft;
    };
    auto* deaths = static_cast<HudDeathQueue*>(Hud().GetElement(HUD_DEATHQUEUE));
    for (const Case& c : {Case{"level change", false}, Case{"server left", true}}) {
        SCOPED_TRACE(c.name);
        ChatLines::Clear();
        while (deaths->GetCount() > 0) deaths->Dequeue();
        core().SetTime(5000.0f);
        shell->GetGameSettings().SetHelpText(1);
        shell->AssignOtherPlayer(1)->SetName("Alice");
        shell->AssignOtherPlayer(2)->SetName("Bob");
        HUD_AddDeathMessage(1, 2, 5);
        HUD_PrintMessage("Round two");
        HUD_ShowHelpText("Watch the flag");
        auto* name = static_cast<HudAutoId*>(Hud().GetElement(HUD_AUTOID));  // Alice under the crosshair
        name->SetText("Alice   100%", 0xffff00);
        name->Show(2.0f, 2.0f);
        ASSERT_EQ(deaths->GetCount(), 1);
        ASSERT_EQ(ChatLines::Count(), 1);
        ASSERT_TRUE(Shows(HUD_HELP, "Watch the flag"));
        ASSERT_TRUE(Shows(HUD_AUTOID, "Alice"));
        if (c.serverLeft) {
            engine.SetConnected(true);
            shell->OnEvent(1, 93);
            core().SetTime(10.0f);
        } else {
            shell->OnExitWorld();
            core().SetTime(5001.0f);
        }
        ChatLines::Update();
        EXPECT_EQ(deaths->GetCount(), 0);
        EXPECT_EQ(ChatLines::Count(), c.serverLeft ? 0 : 1);
        EXPECT_EQ(Shows(HUD_HELP, "Watch the flag"), !c.serverLeft);
        EXPECT_FALSE(c.serverLeft && Shows(HUD_AUTOID, "Alice"));
    }
}

// A level change whose clock starts again from about 0 ends the lines kept
// over it: the chat line, the help line, the name under the crosshair and the
// vote line were timed on the left level's clock. They do not come back when
// the new clock passes the old readings; lines timed on it run as before.
TEST_F(PlayerHudNoPlayerTest, ALevelChangeOnAClockStartedAgainEndsTheKeptLines) {
    ChatLines::Clear();
    core().SetTime(5000.0f);
    shell->GetGameSettings().SetHelpText(1);
    shell->AssignOtherPlayer(1)->SetName("Alice");
    HUD_PrintMessage("Map over");
    HUD_ShowHelpText("Watch the flag");
    HUD_ShowVoteText("Vote passed", 10.0f);
    auto* name = static_cast<HudAutoId*>(Hud().GetElement(HUD_AUTOID));
    name->SetText("Alice   100%", 0xffff00);
    name->Show(2.0f, 2.0f);
    shell->OnExitWorld();
    for (const float now : {1.0f, 5001.0f}) {
        SCOPED_TRACE(now);
        core().SetTime(now);
        ChatLines::Update();
        EXPECT_EQ(ChatLines::Count(), 0);
        EXPECT_FALSE(Shows(HUD_HELP, "Watch the flag"));
        EXPECT_FALSE(Shows(HUD_AUTOID, "Alice"));
        EXPECT_FALSE(Shows(HUD_VOTETEXT, "Vote passed"));
    }
    core().SetTime(2.0f);
    HUD_PrintMessage("Next map");
    HUD_ShowHelpText("Hold the bridge");
    core().SetTime(5.0f);
    ChatLines::Update();
    EXPECT_EQ(ChatLines::Count(), 1);
    EXPECT_TRUE(Shows(HUD_HELP, "Hold the bridge"));
    core().SetTime(13.0f);
    ChatLines::Update();
    EXPECT_EQ(ChatLines::Count(), 0);
    EXPECT_FALSE(Shows(HUD_HELP, "Hold the bridge"));
}

// Every HUD call before the GUI exists: its trace line, nothing else.
class HudCallsWithoutHudTest : public kntest::ClientShellTest {};

TEST_F(HudCallsWithoutHudTest, EveryCallKeepsItsLineAndDoesNothing) {
    ASSERT_EQ(g_pPlayerHud, nullptr);
    struct Case {
        std::function<void()> call;
        const char* line;
    };
    const Case cases[] = {
        {[] { HUD_SetTimedText("a", 1.0f, 0xff00ff00u); }, "HUD_SetTimedText a 1 ff00ff00"},
        {[] { HUD_StartProgressBar(2.0f); }, "HUD_StartProgressBar 2"},
        {[] { HUD_SetSpectatorMode(1); }, "HUD_SetSpectatorMode 1"},
        {[] { HUD_SetDeadMode(1); }, "HUD_SetDeadMode 1"},
        {[] { HUD_SetPlayerStatus(1); }, "HUD_SetPlayerStatus 1"},
        {[] { HUD_ClearServerTimes(); }, "HUD_ClearServerTimes"},
        {[] { HUD_ShowVoteText("v", 3.0f); }, "HUD_ShowVoteText v 3"},
        {[] { HUD_SetMoney(100); }, "HUD_SetMoney 100"},
        {[] { HUD_AddMoney(-50); }, "HUD_AddMoney -50"},
        {[] { HUD_SetRoundTimer(60.0f); }, "HUD_SetRoundTimer 60"},
        {[] { HUD_SetTtdTimer(9.0f); }, "HUD_SetTtdTimer 9"},
        {[] { HUD_SetHealth(80.0f); }, "HUD_SetHealth 80"},
        {[] { HUD_SetAmmoDisplay(1, "5.56", 30); }, "HUD_SetAmmoDisplay 1 5.56 30"},
        {[] { HUD_HideAmmo(); }, "HUD_HideAmmo"},
        {[] { HUD_SetRoundsLoaded(30); }, "HUD_SetRoundsLoaded 30"},
        {[] { HUD_SetSpareAmmo(90); }, "HUD_SetSpareAmmo 90"},
        {[] { HUD_SetFireMode(2); }, "HUD_SetFireMode 2"},
        {[] { HUD_SetAutoIdTarget(3); }, "HUD_SetAutoIdTarget 3"},
        {[] { HUD_SetAutoIdDistance(500.0f); }, "HUD_SetAutoIdDistance 500"},
        {[] { HUD_SetCompassHeading(90.0f); }, "HUD_SetCompassHeading 90"},
        {[] { HUD_SetSectorIcon(2); }, "HUD_SetSectorIcon 2"},
        {[] { HUD_SetObjectiveIcon(-1); }, "HUD_SetObjectiveIcon -1"},
        {[] { HUD_SetHeartRate(0.5f); }, "HUD_SetHeartRate 0.5"},
        {[] { HUD_ShowVoteIcon(1, 20.0f); }, "HUD_ShowVoteIcon 1 20"},
        {[] { HUD_ShowCenterMessage("c", 2.0f, 0xffffffffu); }, "HUD_ShowCenterMessage c 2 ffffffff"},
        {[] { HUD_Flash(0x08ff08u, 190, 0, 0.05f, 0.0f); }, "HUD_Flash 589576 190 0 0.05 0"},
        {[] { HUD_SetVisionOverlay(1, 128); }, "HUD_SetVisionOverlay 1 128"},
        {[] { HUD_SetScopeOverlay(1, 2); }, "HUD_SetScopeOverlay 1 2"},
        {[] { HUD_Fade(1, 2.0f); }, "HUD_Fade 1 2"},
        {[] { HUD_AddChatLine(1, "hi", 0); }, "HUD_AddChatLine*"},
        {[] { HUD_PrintMessage("m"); }, "HUD_PrintMessage*"},
        {[] { HUD_AddRadioLine(1, "r", 1); }, "HUD_AddRadioLine*"},
        {[] { HUD_AddDeathMessage(1, 2, 3); }, "HUD_AddDeathMessage*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        trace().clear();
        c.call();
        ASSERT_EQ(trace().size(), 1u);
        const std::string want = c.line;
        if (want.back() == '*') EXPECT_EQ(trace()[0].rfind(want.substr(0, want.size() - 1), 0), 0u) << trace()[0];
        else EXPECT_EQ(trace()[0], want);
    }
}

}  // namespace gui_playerhud_test
