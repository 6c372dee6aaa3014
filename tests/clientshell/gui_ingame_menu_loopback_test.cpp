// The in-game menu against the real server module: a player who has joined
// walks the menu with the keys, picks a team and a specialty, buys and sells
// on the equipment page and leaves for the HUD, and the server's answers are
// what move the menu on. On the HUD the inventory pie switches an item and
// the escape menu disconnects, back to the front end.
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_class_select.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_escape_menu.h"
#include "clientshell/gui_inventory_pie.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_team_select.h"
#include "clientshell/inventory_client.h"
#include "common/client_scenario.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace gui_ingame_menu_loopback_test {

constexpr int kPistol = 3;  // $450, the third cheapest pistol
constexpr int32_t kInventoryCommand = 47, kEscapeMenuCommand = 53;

class MenuLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void Key(int32_t key) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
        windows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(key), static_cast<intptr_t>(0xc0000001u));
    }
    // A key pressed for a character, as the escape menu reads it.
    void Char(int32_t character) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(character), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
        windows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(character), static_cast<intptr_t>(0xc0000001u));
    }
    int32_t Page() const { return g_pInGameMenu ? g_pInGameMenu->m_Page : -1; }
    // The pointer moved onto a slot of the pie.
    void Point(const PieGeometry& pie, int32_t slot) {
        const int32_t x = static_cast<int32_t>(pie.slotX[slot]), y = static_cast<int32_t>(pie.slotY[slot]);
        windows().SendMessageA(os::WM_MOUSEMOVE, 0,
                               static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x)));
    }
    // The model of the item the server puts in the player's hand.
    std::string HeldOnServer() {
        std::string model;
        for (const standin::AttachmentRecord& a : game.Server().Attachments())
            if (!a.removed && a.parent == ServerObjectOf(engine) && a.socket == "r_wrist") {
                standin::ObjectInfo info;
                if (game.Server().GetCore().Inspect(a.child, &info)) model = info.model;
            }
        return model;
    }
    // A press and release of a mouse button at a point.
    void Click(int32_t x, int32_t y, bool right = false) {
        const intptr_t at = static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x));
        windows().SendMessageA(os::WM_MOUSEMOVE, 0, at);
        windows().SendMessageA(right ? os::WM_RBUTTONDOWN : os::WM_LBUTTONDOWN, right ? 2 : 1, at);
        windows().SendMessageA(right ? os::WM_RBUTTONUP : os::WM_LBUTTONUP, 0, at);
    }
};

TEST_F(MenuLoopbackTest, JoinPickBuySpawnThenSwitchAndDisconnect) {
    kntest::LoadProjectStrings(core());
    Host();
    ASSERT_NE(g_pInGameMenu, nullptr);
    ASSERT_EQ(GUI_GetScreen(), kScreenInGameMenu);
    ASSERT_TRUE(g_pInGameMenu->IsVisible());
    g_pInGameMenu->GotoPage(PAGE_MOTD);
    engine.ClearClientMessages();

    Key(13);
    Key(13);
    ASSERT_EQ(Page(), PAGE_TEAM_SELECT);
    const int32_t team = g_pInGameMenu->GetTeamSelect()->GetSelectedTeam();
    ASSERT_NE(team, -1) << "an open team picked on showing the page";
    Key(13);
    Key(13);  // the answer is outstanding: nothing more is sent
    EXPECT_EQ(Page(), PAGE_TEAM_SELECT);
    ASSERT_TRUE(FramesUntil([&] { return Page() == PAGE_TEAM_BRIEFING; }, 30)) << "the server's answer moves on";
    ASSERT_EQ(Sent(MID_TEAM_CHANGE).size(), 1u);
    EXPECT_EQ(core().MakeReader(Sent(MID_TEAM_CHANGE)[0].bytes)->ReadDWord(), static_cast<uint32_t>(team));
    EXPECT_EQ(Player().GetTeam(), team);

    Key(13);
    ASSERT_EQ(Page(), PAGE_SPECIALTY_SELECT);
    Key('3');  // the commando
    EXPECT_EQ(g_pInGameMenu->GetChosenSpecialty(), 0);
    Key(13);
    ASSERT_TRUE(FramesUntil([&] { return Page() == PAGE_EQUIPMENT; }, 30));
    ASSERT_EQ(Sent(MID_CLIENT_STATE).size(), 1u);
    EXPECT_EQ(core().MakeReader(Sent(MID_CLIENT_STATE)[0].bytes)->ReadDWord(), 0u);
    EXPECT_EQ(Player().GetSpecialty(), 0);
    Frames(3);
    EXPECT_EQ(Sent(MID_CLIENT_STATE).size(), 1u) << "the answer asks nothing again";

    // The equipment page by mouse and keys: a click on the dial's sidearm
    // segment, key '3' for the sidearm slot, key '2' for the third cheapest
    // pistol; a right click sells it; a click on the cheapest row buys that.
    EquipSelectWidget& shop = *g_pInGameMenu->GetEquipSelect();
    const int32_t cash = Player().m_Cash;
    ASSERT_GE(cash, 450);
    const Rect dial = shop.m_pSelector->GetRect();
    const int32_t cx = dial.x + dial.w / 2, cy = dial.y + dial.h / 2;
    Click(cx + dial.w / 4, cy - dial.h / 20);
    EXPECT_EQ(shop.m_CurrentSlot, 2);
    EXPECT_EQ(shop.m_pSelector->m_KeyboardActive, 1);
    Key('3');
    EXPECT_EQ(shop.m_pItemPanel->m_KeyboardActive, 1);
    Key('2');
    Frames(3);
    EXPECT_EQ(Player().m_Cash, cash - 450);
    EXPECT_EQ(shop.Slot(2).item, kPistol);
    EXPECT_EQ(shop.m_pSelector->m_KeyboardActive, 1) << "the keyboard back on the dial";
    Click(cx + dial.w / 4, cy - dial.h / 20, true);
    Frames(3);
    EXPECT_EQ(Player().m_Cash, cash) << "the sale paid back";
    const Rect row = shop.m_pItemPanel->Shown()->Row(0)->GetRect();
    Click(row.x + row.w / 2, row.y + row.h / 2);
    Frames(3);
    EXPECT_EQ(Player().m_Cash, cash - 300);
    EXPECT_EQ(Player().GetInventoryClient().GetPresentItem(2)->GetItemId(), 1);

    Key(13);
    EXPECT_EQ(GUI_GetScreen(), kScreenHud);
    Key('3');  // the dial kept the focus, but the menu is gone
    EXPECT_EQ(shop.m_CurrentSlot, 2);
    ASSERT_EQ(Sent(MID_SELECT_SPECIALTY).size(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    EXPECT_EQ(Sent(MID_SELECT_SPECIALTY).size(), 1u);
    EXPECT_EQ(Sent(MID_TEAM_CHANGE).size(), 1u);

    // The inventory pie while its command is held: the pointer on the knife's
    // box, and the release switches to the knife on both sides.
    InventoryClient& inventory = Player().GetInventoryClient();
    ASSERT_EQ(inventory.GetCurrentItemId(), 1);
    ASSERT_EQ(HeldOnServer(), "/models/weapons/pistols/w_Beretta92F.abc");
    const size_t selects = Sent(MID_SELECT_SLOT).size();
    shell->OnCommandOn(kInventoryCommand);
    ASSERT_TRUE(g_pInventoryPie->IsVisible());
    Point(g_pInventoryPie->GetGeometry(), 9);
    EXPECT_EQ(g_pInventoryPie->GetGeometry().hoverSlot, 9);
    shell->OnCommandOff(kInventoryCommand);
    EXPECT_FALSE(g_pInventoryPie->IsVisible());
    ASSERT_EQ(Sent(MID_SELECT_SLOT).size(), selects + 1);
    EXPECT_EQ(Sent(MID_SELECT_SLOT).back().bytes, std::vector<uint8_t>{9});
    Frames(5);
    HandStowKey(engine);  // the stand-in plays no animation keys
    ASSERT_TRUE(FramesUntil([&] { return inventory.GetCurrentItemId() == ITEM_KNIFE; }, 90));
    EXPECT_EQ(HeldOnServer(), "/models/Equipment/w_knife.abc");

    // Open again with the pointer on the sidearm; the escape menu's command
    // closes the pie without a switch (the Escape key's own messages come
    // after it), and its third row disconnects.
    shell->OnCommandOn(kInventoryCommand);
    Point(g_pInventoryPie->GetGeometry(), 2);
    EXPECT_EQ(g_pInventoryPie->GetGeometry().hoverSlot, 2);
    shell->OnCommandOn(kEscapeMenuCommand);
    Char(27);
    EXPECT_FALSE(g_pInventoryPie->IsVisible());
    EscapeMenu& menu = *g_pDesktop->GetEscapeMenu();
    ASSERT_TRUE(menu.IsOpen());
    ASSERT_STREQ(menu.GetOptionText(2), "Disconnect");
    shell->OnCommandOff(kInventoryCommand);
    shell->OnCommandOff(kEscapeMenuCommand);
    EXPECT_EQ(Sent(MID_SELECT_SLOT).size(), selects + 1) << "a dismissed pie switches nothing";
    const ClientHandle me = HandleOf(engine);
    Char('3');
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_TRUE(GUI_IsFrontEndActive());
    EXPECT_FALSE(engine.IsConnected());
    EXPECT_FALSE(game.Server().IsClientLive(me));
    Frames(3);
    EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
    EXPECT_EQ(shell->GetPlayerClient(), nullptr);
    EXPECT_FALSE(shell->IsCommandInputEnabled()) << "the front end takes the keys again";
    EXPECT_TRUE(GuiCursor::IsActive());
}


// A player in play (here: let out of the insertion truck while the equipment
// page was up) who walks back to the specialty page asks for another
// specialty: the server keeps it for his next life and answers nothing. The
// menu does not wait for that answer: a second choice is asked for too, and
// the team page still asks for a team.
TEST_F(MenuLoopbackTest, ALivingPlayersSpecialtyRequestsAreNotHeldForAnAnswer) {
    kntest::LoadProjectStrings(core());
    Host();
    ChooseTeam(engine, 0, 0);
    AskToSpawn(engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    g_pInGameMenu->GotoPage(PAGE_SPECIALTY_SELECT);
    GUI_SetScreen(kScreenInGameMenu);
    Frames(2);
    engine.ClearClientMessages();

    Key('4');  // the recon
    Key(13);
    Frames(3);
    ASSERT_EQ(Sent(MID_CLIENT_STATE).size(), 1u);
    EXPECT_EQ(core().MakeReader(Sent(MID_CLIENT_STATE)[0].bytes)->ReadDWord(), 1u);
    EXPECT_EQ(Page(), PAGE_EQUIPMENT) << "the specialty accepted in this world lets the page pass";
    EXPECT_EQ(Player().GetSpecialty(), 0) << "taken up at the next life";

    Key(8);
    ASSERT_EQ(Page(), PAGE_SPECIALTY_SELECT);
    Key('6');  // the sniper after all
    Key(13);
    Frames(3);
    ASSERT_EQ(Sent(MID_CLIENT_STATE).size(), 2u) << "the second choice is asked for";
    EXPECT_EQ(core().MakeReader(Sent(MID_CLIENT_STATE)[1].bytes)->ReadDWord(), 3u);
    EXPECT_EQ(Page(), PAGE_EQUIPMENT);

    Key(8);
    Key(8);
    Key(8);
    ASSERT_EQ(Page(), PAGE_TEAM_SELECT);
    g_pInGameMenu->GetTeamSelect()->CanJoinTeam(1);
    Key(13);
    EXPECT_EQ(Sent(MID_TEAM_CHANGE).size(), 1u) << "the team page asks for the team";
    ASSERT_TRUE(FramesUntil([&] { return Page() == PAGE_TEAM_BRIEFING; }, 30));
    EXPECT_EQ(Player().GetTeam(), 1);
}

}  // namespace gui_ingame_menu_loopback_test
