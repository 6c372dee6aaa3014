// The inventory pie over the HUD: which slot lies under the pointer, how the
// slots are coloured, and the switch made (or not) when the pie closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/inventory_client.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

constexpr int kRifle = 0, kPistol = 2;

class InventoryPieTest : public kntest::LocalPlayerTest {
protected:
    static InventoryPie& Pie() { return *g_pInventoryPie; }
    static const PieGeometry& Geometry() { return Pie().GetGeometry(); }
    // The point at an angle (clockwise from the right) and a distance from the centre.
    static std::pair<int32_t, int32_t> At(float degrees, float distance) {
        const float radians = degrees * 3.14159265f / 180.0f;
        return {static_cast<int32_t>(std::lround(Geometry().centreX + distance * std::cos(radians))),
                static_cast<int32_t>(std::lround(Geometry().centreY + distance * std::sin(radians)))};
    }
    static std::pair<int32_t, int32_t> BoxCentre(int32_t box) {
        const DrawVertex* v = Geometry().boxes[box];
        return {static_cast<int32_t>((v[0].x + v[2].x) / 2.0f), static_cast<int32_t>((v[0].y + v[2].y) / 2.0f)};
    }
    void Give() {
        AddGun(kRifle, 0, 30, 60);
        AddGun(kPistol, 2, 7, 14);
        AddPlain(ITEM_KNIFE, 9);
    }
    // The slot being switched to, or held when the switch was at once.
    int32_t Chosen() {
        const int32_t pending = Inventory().GetPendingSlot();
        return pending != InventoryClient::kNoSlot ? pending : Inventory().GetCurrentSlot();
    }
};

// Straight out from the centre at any distance a sector names its slot; the
// two boxes across the centre take the knife and the objective item.
TEST_F(InventoryPieTest, HitTestNamesTheSlotBySectorOrBox) {
    struct Case {
        const char* name;
        float degrees;
        int32_t slot;
    };
    const Case sectors[] = {
        {"right, just below level", 15, 8}, {"lower right", 45, 7},  {"down right", 75, 6},
        {"down left", 105, 5},              {"lower left", 135, 4},  {"left, just below", 165, 3},
        {"left, just above", 195, 0},       {"upper left", 225, 0},  {"up left", 255, 1},
        {"up right", 285, 1},               {"upper right", 315, 2}, {"right, just above", 345, 2},
    };
    for (const Case& c : sectors)
        for (const float distance : {Geometry().centreY / 2.0f, 5000.0f}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << distance);
            const auto [x, y] = At(c.degrees, distance);
            EXPECT_EQ(Pie().HitTest(x, y), c.slot);
        }
    const auto [kx, ky] = BoxCentre(0);
    const auto [ox, oy] = BoxCentre(1);
    EXPECT_EQ(Pie().HitTest(kx, ky), 9);
    EXPECT_EQ(Pie().HitTest(ox, oy), 10);
    EXPECT_GT(ox, kx);
}

TEST_F(InventoryPieTest, SlotsAreColouredByHoverThenCurrent) {
    Give();
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    Pie().Show();
    EXPECT_TRUE(GuiCursor::IsActive());
    const os::WinPoint cursor = windows().CursorPos();  // the window's client area is the screen here
    EXPECT_EQ(cursor.x, static_cast<int32_t>(Geometry().centreX));
    EXPECT_EQ(cursor.y, static_cast<int32_t>(Geometry().centreY));
    EXPECT_EQ(WidgetManager::Get()->GetFocus(), &Pie());
    const auto [x, y] = At(285, 50);
    Pie().OnMouseMove(0, x, y);
    EXPECT_EQ(Geometry().currentSlot, 0);
    EXPECT_EQ(Geometry().hoverSlot, 1);
    struct Case {
        int32_t sector;
        uint32_t centre;
    };
    // Primary (sectors 6, 7) current, secondary (8, 9) hovered, the rest plain.
    for (const Case& c : {Case{6, 0x9b38b7ec}, Case{7, 0x9b38b7ec}, Case{8, 0x5a00c800}, Case{9, 0x5a00c800},
                          Case{0, 0x5a38b7ec}, Case{11, 0x5a38b7ec}}) {
        SCOPED_TRACE(c.sector);
        EXPECT_EQ(Geometry().sectors[c.sector][0].colour, c.centre);
        EXPECT_EQ(Geometry().sectors[c.sector][1].colour, c.centre & 0x00ffffffu);
        EXPECT_EQ(Geometry().sectors[c.sector][2].colour, c.centre & 0x00ffffffu);
    }
    // A box takes half the alpha; hovering it takes the hover from the sector.
    EXPECT_EQ(Geometry().boxes[0][0].colour, 0x2d38b7ecu);
    const auto [kx, ky] = BoxCentre(0);
    Pie().OnMouseMove(0, kx, ky);
    EXPECT_EQ(Geometry().boxes[0][3].colour, 0x2d00c800u);
    EXPECT_EQ(Geometry().sectors[8][0].colour, 0x5a38b7ecu);
    // Twelve sectors, nine spokes and two boxes.
    engine.ClearDrawLog();
    Pie().Draw(nullptr, Pie().GetRect());
    std::vector<std::pair<std::string, size_t>> prims;
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op.rfind("DrawPrim", 0) == 0) prims.emplace_back(call.op, call.vertices.size());
    EXPECT_EQ(prims, (std::vector<std::pair<std::string, size_t>>{
                         {"DrawPrimTriangles", 36}, {"DrawPrimLinesGradient", 18}, {"DrawPrimRects", 8}}));
}

// Closing switches to the slot under the pointer unless the pie was dismissed.
TEST_F(InventoryPieTest, ClosingSwitchesToTheHoveredSlotUnlessDismissed) {
    struct Case {
        const char* name;
        float degrees;
        bool dismiss;
        int32_t chosen;
    };
    const Case cases[] = {
        {"upper left: primary", 225, false, 0},
        {"upper right: sidearm", 315, false, 2},
        {"escape menu opened over it", 315, true, 0},
    };
    Give();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory().ResetAll();
        Give();
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        Pie().Show();
        const auto [x, y] = At(c.degrees, 80);
        Pie().OnMouseMove(0, x, y);
        if (c.dismiss) {
            g_pPlayerHud->OnCommandOn(53);
            EXPECT_TRUE(g_pDesktop->GetEscapeMenu()->IsOpen());
            g_pDesktop->GetEscapeMenu()->Close(1);
        } else {
            Pie().Hide();
        }
        EXPECT_FALSE(Pie().GetFlags() & WIDGET_VISIBLE);
        EXPECT_EQ(Chosen(), c.chosen);
    }
    // A slot held in the pie's centre: the knife box switches to the knife.
    Inventory().ResetAll();
    Give();
    Pie().Show();
    const auto [kx, ky] = BoxCentre(0);
    Pie().OnMouseMove(0, kx, ky);
    Pie().Hide();
    EXPECT_EQ(Chosen(), 9);
    // Opened again and released at once, the pointer at the centre: the
    // knife chosen last time is not chosen again.
    Inventory().ResetAll();
    Give();
    Pie().Show();
    EXPECT_EQ(Geometry().hoverSlot, INV_NOTHING);
    Pie().Hide();
    EXPECT_EQ(Chosen(), 0);
}

// The HUD taken away while the pie is held (a round reset shows the in-game
// menu, a dropped connection the front end) closes the pie without a switch;
// the release then lands on another screen, and the HUD comes back without it.
TEST_F(InventoryPieTest, TheHudTakenAwayClosesThePieWithoutSwitching) {
    struct Case {
        const char* name;
        void (*away)();
    };
    const Case cases[] = {
        {"in-game menu", [] { GUI_SetScreen(kScreenInGameMenu); }},
        {"intel screen", [] { GUI_SetScreen(kScreenIntel); }},
        {"front end", [] { GUI_ShowFrontEnd(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory().ResetAll();
        Give();
        ShowHud();
        ASSERT_EQ(g_pPlayerHud->OnCommandOn(47), 1);
        ASSERT_TRUE(Pie().IsVisible());
        const auto [x, y] = At(315, 80);
        Pie().OnMouseMove(0, x, y);
        c.away();
        shell->OnCommandOff(47);
        EXPECT_FALSE(Pie().GetFlags() & WIDGET_VISIBLE);
        EXPECT_EQ(Chosen(), 0);
        ShowHud();
        EXPECT_FALSE(Pie().IsVisible());
        EXPECT_NE(WidgetManager::Get()->GetFocus(), &Pie());
        EXPECT_FALSE(GuiCursor::IsActive());
    }
}

// Game commands turned off while the pie is held (a message box, the layout
// editing) mean the release never reaches the pie: it closes then without a
// switch instead of staying up until the next press, and what took the focus
// keeps it.
TEST_F(InventoryPieTest, GameCommandsTurnedOffCloseThePieWithoutSwitching) {
    struct Case {
        const char* name;
        void (*over)();
        Widget* (*focus)();
        void (*end)();
    };
    const Case cases[] = {
        {"message box", [] { GUI_MessageBox("text", "caption", 0, nullptr, nullptr); },
         []() -> Widget* { return g_pDesktop->GetMessageBox(); }, [] { g_pDesktop->GetMessageBox()->Close(0); }},
        {"layout editing", [] { g_pPlayerHud->OnCommandOn(62); }, []() -> Widget* { return g_pPlayerHud; },
         [] { PlayerHud::OnLayoutEditConfirm(1, g_pPlayerHud); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory().ResetAll();
        Give();
        ShowHud();
        ASSERT_EQ(g_pPlayerHud->OnCommandOn(47), 1);
        const auto [x, y] = At(315, 80);
        Pie().OnMouseMove(0, x, y);
        c.over();
        ASSERT_FALSE(shell->IsCommandInputEnabled());
        shell->OnCommandOff(47);
        EXPECT_FALSE(Pie().IsVisible());
        EXPECT_EQ(Chosen(), 0);
        EXPECT_EQ(WidgetManager::Get()->GetFocus(), c.focus());
        c.end();
    }
}

// The inventory key on a mouse button: the pie's own cursor masks the mouse's
// commands, and the button's release still closes the pie on the slot under
// the pointer; before, the masked release left the pie up with the cursor,
// and the masked button could not open or close it again.
TEST_F(InventoryPieTest, ThePieOnAMouseButtonClosesWhenTheButtonIsReleased) {
    engine.SetDeviceBindings(2, {{"Mouse3", {47}}, {"Mouse1", {commands::kPrimary}}});
    Give();
    ShowHud();
    ASSERT_FALSE(GuiCursor::IsActive());
    shell->OnCommandOn(47);
    ASSERT_TRUE(Pie().IsVisible());
    ASSERT_TRUE(GuiCursor::IsActive());
    const auto [x, y] = At(315, 80);
    Pie().OnMouseMove(0, x, y);
    shell->OnCommandOff(47);
    EXPECT_FALSE(Pie().IsVisible());
    EXPECT_EQ(Chosen(), 2);
    EXPECT_FALSE(GuiCursor::IsActive());
    EXPECT_FALSE(g_MaskedCommands.Test(47));
    EXPECT_FALSE(g_MaskedCommands.Test(commands::kPrimary));
}

// The pointer put at the centre as the pie opens comes back as a move there
// (the system reports the warp): a point without a direction names no slot,
// so a tap of the key switches nothing; before, it named the sector at angle
// 0, and the tap switched to the third equipment slot.
TEST_F(InventoryPieTest, ThePointerAtTheCentreNamesNoSlot) {
    Give();
    AddPlain(ITEM_MEDIC_PACK, 8);
    ShowHud();
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    const auto centre = [] {
        const int32_t x = static_cast<int32_t>(Geometry().centreX), y = static_cast<int32_t>(Geometry().centreY);
        return static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x));
    };
    EXPECT_EQ(Pie().HitTest(static_cast<int32_t>(Geometry().centreX), static_cast<int32_t>(Geometry().centreY)),
              INV_NOTHING);
    shell->OnCommandOn(47);
    ASSERT_TRUE(Pie().IsVisible());
    windows().SendMessageA(os::WM_MOUSEMOVE, 0, centre());
    EXPECT_EQ(Geometry().hoverSlot, INV_NOTHING);
    EXPECT_EQ(Geometry().sectors[0][0].colour, InventoryPie::kPlainColour);
    shell->OnCommandOff(47);
    EXPECT_FALSE(Pie().IsVisible());
    EXPECT_EQ(Chosen(), 0);
    // Moved out and back to the centre: the choice goes again.
    shell->OnCommandOn(47);
    const auto [x, y] = At(315, 80);
    Pie().OnMouseMove(0, x, y);
    ASSERT_EQ(Geometry().hoverSlot, 2);
    windows().SendMessageA(os::WM_MOUSEMOVE, 0, centre());
    shell->OnCommandOff(47);
    EXPECT_EQ(Chosen(), 0);
}

TEST_F(InventoryPieTest, WithoutALocalPlayerThePieHasNoCurrentSlotAndSwitchesNothing) {
    Give();
    PlayerClient* const saved = player;
    shell->m_pPlayerClient = nullptr;
    Pie().Show();
    EXPECT_EQ(Geometry().currentSlot, INV_NOTHING);
    const auto [x, y] = At(315, 80);
    Pie().OnMouseMove(0, x, y);
    Pie().Draw(nullptr, Pie().GetRect());
    Pie().Hide();
    shell->m_pPlayerClient = saved;
    EXPECT_EQ(Chosen(), 0);
}

TEST_F(InventoryPieTest, InvalidSlotsAreReportedAsNothing) {
    core().ClearErrors();
    for (const int32_t slot : {11, -1, 254}) EXPECT_EQ(InventoryPie::ValidateInvSlot(slot), INV_NOTHING);
    EXPECT_EQ(InventoryPie::ValidateInvSlot(255), INV_NOTHING);
    EXPECT_EQ(InventoryPie::ValidateInvSlot(10), 10);
    ASSERT_EQ(core().Errors().size(), 3u);
    EXPECT_EQ(core().Errors()[0].text,
              "InventoryPie::ValidateInvSlot: Invalid slot number (11), defaulting to INV_NOTHING\n");
}

}  // namespace
