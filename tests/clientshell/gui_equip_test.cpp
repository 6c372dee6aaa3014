// The in-game menu's equipment page over the real shell's local player: what each buying
// action writes to the server (ids 55-59, byte by byte), the sounds and the
// cash shown, by specialty and slot.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/kn_sound.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace equip_page_test {

// Guns of the table: offered attachments in brackets (id: bit, price).
constexpr int kAk47 = 21;   // rifle $1975 [13: 0x40 $500]
constexpr int kM4 = 19;     // rifle $2500 [2: 0x4 $225, 15: 0x8 $1750, 14: 0x40 $575]
constexpr int kP14 = 3;     // pistol $450 [0: 0x1 $275, 2: 0x4 $225]
constexpr int k18C = 0;     // pistol $350 [32: 0x8 $450, 33: 0x2 $50]
constexpr int k12S = 14;    // SMG $1100 [1: 0x2, 23: 0x20, 3: 0x8]
constexpr int kG36 = 18;    // rifle with a built-in 0x20 sight [15: 0x8]
constexpr int kFrag = ITEM_FRAG_GRENADE;  // $275

struct Wire {
    uint8_t id;
    uint32_t flags;
    std::vector<uint8_t> bytes;
    bool operator==(const Wire& o) const { return id == o.id && flags == o.flags && bytes == o.bytes; }
};
std::ostream& operator<<(std::ostream& out, const Wire& s) {
    out << "{" << int(s.id) << " flags " << s.flags << ":";
    for (uint8_t b : s.bytes) out << " " << int(b);
    return out << "}";
}

std::vector<int32_t>& Sounds() {
    static std::vector<int32_t> sounds;
    return sounds;
}

class EquipPageTest : public kntest::LocalPlayerTest {
public:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        Sounds().clear();
        KnSound_WatchUISounds([](int32_t id) { Sounds().push_back(id); });
        ASSERT_NE(g_pInGameMenu, nullptr);
        page = g_pInGameMenu->GetEquipSelect();
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        KnSound_WatchUISounds(nullptr);
        LocalPlayerTest::TearDown();
    }
    // The page shown for a specialty, cash and armour; the inventory is read then.
    void Open(int specialty, int cash, int armour) {
        g_pInGameMenu->SetChosenSpecialty(specialty);
        player->m_Cash = cash;
        Deliver(MID_ACTOR_164, Bytes().B(armour).F(1.0f));
        page->Init();
        engine.ClearClientMessages();
        core().ClearErrors();
        Sounds().clear();
    }
    // Connected and in the game, the in-game menu's screen set at the equipment page.
    void ShowPageInGame() {
        engine.SetConnected(true);
        GUI_ShowInGame();
        GUI_SetScreen(kScreenInGameMenu);
        g_pInGameMenu->GotoPage(PAGE_EQUIPMENT);
        ASSERT_TRUE(page->IsVisible());
    }
    // The in-game menu shown at the equipment page.
    void ShowPage() {
        g_pInGameMenu->Show();
        g_pInGameMenu->GotoPage(PAGE_EQUIPMENT);
        ASSERT_TRUE(page->IsVisible());
    }
    // A gun with the row's flags or others.
    void Gun(int id, int slot, int bits, int64_t flags = -1) {
        Deliver(MID_INVENTORY_ADD, Bytes().B(id).B(slot).W(bits).W(10 | (20 << 8))
                                       .D(flags < 0 ? g_GunInfoRows[id].m_Flags : flags).O(nullptr));
    }
    std::vector<Wire> Purchases() const {
        std::vector<Wire> out;
        for (const auto& m : engine.ClientMessages())
            if (m.id >= MID_BUY_ITEM && m.id <= MID_BUY_ARMOUR) out.push_back({m.id, m.flags, m.bytes});
        return out;
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const auto& e : core().Errors()) out.push_back(e.text);
        return out;
    }

    EquipSelectWidget* page = nullptr;
};

// An unbought choice, as a loadout kept between showings holds it.
void Choose(EquipSelectWidget& page, int slot, int item, std::vector<int> attachments = {}, int bits = 0) {
    LoadoutSlot& s = page.Slot(slot);
    s.Clear();
    s.item = item;
    s.attachmentBits = static_cast<uint32_t>(bits);
    for (size_t p = 0; p < attachments.size(); ++p) s.attachments[p] = attachments[p];
    page.RecomputeCost();
}

struct EquipCase {
    const char* name;
    int specialty, cash, armour;
    std::function<void(EquipPageTest&)> stock;  // the inventory before the page opens
    std::function<void(EquipSelectWidget&)> act;
    std::vector<Wire> sent;
    std::vector<int32_t> sounds;
    std::string change;  // the cash change shown; "" none
    std::function<void(EquipPageTest&)> check = {};
    std::vector<std::string> errors = {};
};

using T = EquipPageTest;
using W = EquipSelectWidget;
const auto kNothing = [](T&) {};

const std::vector<EquipCase> kEquipCases = {
    // Guns, grenades and equipment.
    {"CommandoBuysARifle", 0, 5000, 255, kNothing, [](W& w) { w.BuyItem(kAk47, 0); },
     {{MID_BUY_ITEM, 128, {1, 0, kAk47, 0}}}, {}, "-  $1975",
     [](T& t) {
         EXPECT_EQ(t.page->m_pSelector->m_SlotItems[0], kAk47);
         EXPECT_EQ(t.page->m_pSelector->m_SlotOwned[0], 1);
         EXPECT_EQ(t.page->m_Cost, 0);
     }},
    {"GrenadeIntoTheSecondGrenadeSlot", 2, 5000, 255, kNothing, [](W& w) { w.SelectSlot(4), w.BuyItem(kFrag, 4); },
     {{MID_BUY_ITEM, 128, {1, 4, kFrag, 0}}}, {}, "-  $275"},
    {"ShortCashIsRefused", 0, 1000, 255, kNothing, [](W& w) { w.BuyItem(kAk47, 0); }, {}, {29}, ""},
    {"OwnedSlotIsRefused", 0, 9000, 255, [](T& t) { t.Gun(kAk47, 0, 0); }, [](W& w) { w.BuyItem(kM4, 0); }, {}, {29},
     ""},
    {"RightClickSellsTheOwnedGun", 0, 0, 255, [](T& t) { t.Gun(kAk47, 0, 0); }, [](W& w) { w.OnNotify(1, 0); },
     {{MID_SELL_ITEM, 128, {1, 0, kAk47}}}, {}, "+  $1975",
     [](T& t) { EXPECT_EQ(t.page->Slot(0).item, 255); }},
    {"SaleCountsTheListedAttachments", 0, 0, 255, [](T& t) { t.Gun(kM4, 0, 0x4); }, [](W& w) { w.OnNotify(1, 0); },
     {{MID_SELL_ITEM, 128, {1, 0, kM4}}}, {}, "+  $2725"},
    {"AnUnboughtChoiceIsDroppedBeforeTheBuy", 0, 5000, 255, kNothing,
     [](W& w) { Choose(w, 0, kM4), w.BuyItem(kAk47, 0); }, {{MID_BUY_ITEM, 128, {1, 0, kAk47, 0}}}, {}, "-  $1975"},
    {"ThermalVisionWhileNightVisionIsCarried", 1, 9000, 255, [](T& t) { t.AddPlain(ITEM_NIGHT_VISION, 7); },
     [](W& w) { w.SelectSlot(6), w.BuyItem(ITEM_THERMAL_VISION, 6); }, {}, {29}, ""},
    {"MedicPackCannotBeSold", 4, 0, 255, [](T& t) { t.AddPlain(ITEM_MEDIC_PACK, 6); }, [](W& w) { w.OnNotify(1, 6); },
     {}, {}, "", [](T& t) { EXPECT_EQ(t.page->Slot(6).item, ITEM_MEDIC_PACK); }},
    {"ClosedSecondaryOfRecon", 1, 5000, 255, kNothing, [](W& w) { w.OnNotify(0, 1); }, {}, {}, "",
     [](T& t) {
         EXPECT_EQ(t.page->m_pItemPanel->m_ShownList, 2);  // the primary slot's SMGs still
         EXPECT_EQ(t.page->m_pSelector->m_SelectedSegment, 2);
     }},
    // Attachments.
    {"BuyAttachment", 0, 5000, 255, [](T& t) { t.Gun(kM4, 0, 0); }, [](W& w) { w.BuyAttachment(2); },
     {{MID_BUY_ATTACHMENT, 128, {0, kM4, 14}}}, {}, "-  $575",
     [](T& t) { EXPECT_EQ(t.page->Slot(0).attachmentBits, 0x40u); }},
    {"AttachmentTheGunDoesNotTake", 0, 5000, 255, [](T& t) { t.Gun(kM4, 0, 0, 0x20000); },
     [](W& w) { w.BuyAttachment(2); }, {}, {29}, ""},
    {"AttachmentShortCash", 0, 500, 255, [](T& t) { t.Gun(kM4, 0, 0); }, [](W& w) { w.BuyAttachment(2); }, {}, {29},
     ""},
    {"SellAttachmentFromTheInventory", 0, 0, 255, [](T& t) { t.Gun(kM4, 0, 0x40); }, [](W& w) { w.SellAttachment(2); },
     {{MID_CHANGE_AMMO, 128, {0, kM4, 14}}}, {}, "+  $575",
     [](T& t) { EXPECT_EQ(t.page->Slot(0).attachmentBits, 0u); }},
    {"ToggleBuysThenSells", 0, 5000, 255, [](T& t) { t.Gun(kM4, 0, 0); },
     [](W& w) { w.OnNotify(15, 0), w.OnNotify(15, 0); },
     {{MID_BUY_ATTACHMENT, 128, {0, kM4, 2}}, {MID_CHANGE_AMMO, 128, {0, kM4, 2}}}, {}, "+  $225"},
    {"HoverShowsTheAttachmentThenTheGun", 0, 5000, 255, [](T& t) { t.Gun(kM4, 0, 0); }, [](W& w) { w.OnNotify(20, 1); },
     {}, {}, "",
     [](T& t) {
         EXPECT_EQ(t.page->m_pInfoWindow->m_ShowingAttachment, 1);
         EXPECT_EQ(t.page->m_pInfoWindow->m_ShownId, 14);
         t.page->OnNotify(20, 0);
         EXPECT_EQ(t.page->m_pInfoWindow->m_ShowingAttachment, 0);
         EXPECT_EQ(t.page->m_pInfoWindow->m_ShownId, kM4);
     }},
    {"ToggleOfAnEmptyCell", 0, 5000, 255, [](T& t) { t.Gun(kAk47, 0, 0); }, [](W& w) { w.OnNotify(16, 0); }, {}, {},
     "", {}, {"This is a bad attachment slot (-1)\n"}},
    {"SidearmAttachmentsOnAPistol", 0, 5000, 255, [](T& t) { t.Gun(kP14, 2, 0); },
     [](W& w) { w.SelectSlot(2), w.BuyAttachment(0), w.BuyAttachment(1), w.SellAttachment(0); },
     {{MID_BUY_ATTACHMENT, 128, {2, kP14, 0}}, {MID_BUY_ATTACHMENT, 128, {2, kP14, 2}},
      {MID_CHANGE_AMMO, 128, {2, kP14, 0}}},
     {}, "+  $275"},
    // Armour.
    {"SniperTradesLightForMedium", 3, 800, 0, kNothing, [](W& w) { w.OnNotify(6, 0); }, {{MID_BUY_ARMOUR, 0, {1}}}, {},
     "-  $750", [](T& t) { EXPECT_EQ(t.page->m_ArmourType, 1); }},
    {"SniperMayNotWearHeavy", 3, 9000, 0, kNothing, [](W& w) { w.BuyArmour(2); }, {}, {}, ""},
    {"CommandoShortOfMedium", 0, 1000, 255, kNothing, [](W& w) { w.OnNotify(5, 0); }, {}, {29}, ""},
    {"TheWornTypeAgain", 0, 9000, 1, kNothing, [](W& w) { w.BuyArmour(1); }, {}, {}, ""},
    {"CashAtItsTopTradesMediumForHeavy", 0, INT32_MAX, 1, kNothing, [](W& w) { w.BuyArmour(2); },
     {{MID_BUY_ARMOUR, 0, {2}}}, {}, "-  $1500"},
    {"IntelligenceOfficerIsOfferedNone", 7, 9000, 255, kNothing,
     [](W& w) { w.OnNotify(5, 0), w.OnNotify(6, 0), w.BuyArmour(0), w.BuyArmour(1); }, {}, {}, "",
     [](T& t) { EXPECT_EQ(t.page->m_ArmourChoices[0], -1); }},
    {"NoSpecialtyIsOfferedNone", 8, 9000, 255, kNothing, [](W& w) { w.BuyArmour(1), w.BuyArmour(2); }, {}, {}, "",
     [](T& t) { EXPECT_EQ(t.page->m_ArmourChoices[1], -1); }},
    // The loadout.
    {"LoadoutWithNothingToBuy", 0, 0, 255, [](T& t) { t.Gun(kAk47, 0, 0); },
     [](W& w) { EXPECT_TRUE(w.BuyLoadout()); }, {{MID_BUY_ITEM, 128, {0}}}, {}, ""},
    {"LoadoutBuysTheUnboughtChoices", 0, 9000, 255, [](T& t) { t.Gun(kP14, 2, 0); },
     [](W& w) {
         Choose(w, 0, kM4, {2}, 0x4);
         Choose(w, 3, kFrag);
         w.Slot(2).attachments[0] = 0;  // chosen on the held pistol, not bought
         w.Slot(2).attachmentBits = 0x1;
         w.RecomputeCost();
         EXPECT_EQ(w.m_Cost, 2500 + 225 + 275 + 275);
         EXPECT_TRUE(w.BuyLoadout());
     },
     {{MID_BUY_ATTACHMENT, 128, {2, kP14, 0}}, {MID_BUY_ITEM, 128, {2, 255, kM4, 1, 2, 255, kFrag, 0}}}, {},
     "-  $3275", [](T& t) { EXPECT_EQ(t.page->m_Cost, 0); }},
    {"LoadoutShortOfCash", 0, 1000, 255, kNothing,
     [](W& w) {
         Choose(w, 0, kM4);
         EXPECT_FALSE(w.BuyLoadout());
     }, {}, {29}, ""},
    {"RevertDropsTheUnboughtChoices", 0, 9000, 255, [](T& t) { t.Gun(kP14, 2, 0); },
     [](W& w) {
         Choose(w, 0, kM4);
         w.Slot(2).attachments[1] = 2;
         w.Slot(2).attachmentBits = 0x4;
         w.SelectSlot(3);
         w.Revert();
     },
     {}, {}, "",
     [](T& t) {
         EXPECT_EQ(t.page->Slot(0).item, 255);
         EXPECT_EQ(t.page->Slot(2).item, kP14);
         EXPECT_EQ(t.page->Slot(2).attachmentBits, 0u);
         EXPECT_EQ(t.page->m_Cost, 0);
         EXPECT_EQ(t.page->m_CurrentSlot, 3);
     }},
    {"SyncClearsWhatIsNoLongerCarried", 0, 9000, 255, [](T& t) { t.Gun(kAk47, 0, 0), t.AddCounted(kFrag, 3, 1); },
     [](W& w) {
         Choose(w, 4, kFrag);
         w.Slot(1).item = kM4;  // bought, but the server did not hand it over
         w.Slot(1).owned = 1;
         w.SyncWithInventory();
     },
     {}, {}, "",
     [](T& t) {
         EXPECT_EQ(t.page->Slot(0).item, kAk47);
         EXPECT_EQ(t.page->Slot(1).item, 255);
         EXPECT_EQ(t.page->Slot(3).item, kFrag);
         EXPECT_EQ(t.page->Slot(3).owned, 1);
         EXPECT_EQ(t.page->Slot(4).item, kFrag);  // unbought choices stay
         EXPECT_EQ(t.page->m_pSelector->m_SlotItems[4], 255);
         EXPECT_EQ(t.page->m_Cost, 275);
     }},
};

void PrintTo(const EquipCase& c, std::ostream* out) { *out << c.name; }

class EquipCaseTest : public EquipPageTest, public ::testing::WithParamInterface<EquipCase> {};

TEST_P(EquipCaseTest, WritesAndShows) {
    const EquipCase& c = GetParam();
    c.stock(*this);
    Open(c.specialty, c.cash, c.armour);
    const std::string cashShown = page->m_CashText;
    EXPECT_EQ(cashShown, " $" + std::to_string(c.cash));
    c.act(*page);
    EXPECT_EQ(Purchases(), c.sent);
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_EQ(std::string(page->m_CashText), cashShown);  // the server's report changes it
    EXPECT_EQ(std::string(page->m_CashChangeText), c.change);
    if (!c.change.empty()) {
        EXPECT_FLOAT_EQ(page->m_CashChangeEnd, 14.0f);
    }
    EXPECT_EQ(Errors(), c.errors);
    if (c.check) c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Buying, EquipCaseTest, ::testing::ValuesIn(kEquipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Per specialty: closed slots, the slot chosen on opening and its list, the armour offered.
TEST_F(EquipPageTest, SpecialtySetUp) {
    struct Row {
        int specialty, closed, slot, list, armour0, armour1;
    };
    const Row rows[] = {
        {0, 0x20, 0, 1, 1, 2}, {1, 0x22, 0, 2, 0, 1},   {2, 0, 0, 3, 1, 2},     {3, 0x32, 0, 5, 0, 1},
        {4, 0x32, 0, 1, 0, 1}, {5, 0, 0, 8, 1, 2},      {6, 0x1ff, 255, -1, 1, -1}, {7, 0x1ff, 255, -1, -1, -1},
        {8, 0, 0, -1, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.specialty);
        Open(r.specialty, 100, 255);
        EXPECT_EQ(page->m_ClosedSlots, r.closed);
        EXPECT_EQ(page->m_pSelector->m_ClosedSlots, r.closed);
        EXPECT_EQ(page->m_CurrentSlot, r.slot);
        EXPECT_EQ(page->m_pItemPanel->m_ShownList, r.list);
        EXPECT_EQ(page->m_ArmourChoices[0], r.armour0);
        EXPECT_EQ(page->m_ArmourChoices[1], r.armour1);
        EXPECT_EQ(page->m_pSelector->m_KeyboardActive, 0);
        EXPECT_EQ(page->m_pSelector->GetFlags() & WIDGET_ENABLED, 0u);
    }
}

// Showing the page sets it up for the menu's specialty; every show and hide
// hands the loadouts to the favourites store, but not an intelligence
// officer's.
TEST_F(EquipPageTest, ShowingThePage) {
    Gun(kAk47, 0, 0x40);
    g_pInGameMenu->SetChosenSpecialty(1);
    page->Show();
    EXPECT_EQ(page->m_Specialty, 1);
    EXPECT_EQ(page->Slot(0).item, kAk47);
    Choose(*page, 3, kFrag);
    page->Hide();
    const LoadoutFavourite& fav = page->m_Favourites.Of(1)->favs[0];
    ASSERT_EQ(fav.count, 2);
    EXPECT_EQ(std::vector<int>(fav.entries[0], fav.entries[0] + 3), (std::vector<int>{0, kAk47, 0x40}));
    EXPECT_EQ(std::vector<int>(fav.entries[1], fav.entries[1] + 3), (std::vector<int>{3, kFrag, 0}));

    g_pInGameMenu->SetChosenSpecialty(7);
    page->Show();
    page->Hide();
    for (int s = 0; s < WeaponFavourites::kSpecialties; ++s)
        EXPECT_EQ(page->m_Favourites.Of(s)->favs[0].count, s == 1 ? 2 : 0) << s;
}

// The inventory's attachment bits become the listed attachments: the offered
// id of each bit, at most four, a built-in sight left out.
TEST_F(EquipPageTest, AttachmentsFromTheInventory) {
    // Five bits: laser, light, silencer, magazine, 0x20 sight (the row mounts three).
    Gun(k12S, 0, 0x2A);
    Inventory().GetGun(0)->m_AttachmentWord = 0x2F;
    Gun(k18C, 1, 0x8);
    Gun(kG36, 2, 0x28);
    Open(2, 0, 255);
    const LoadoutSlot& five = page->Slot(0);
    EXPECT_EQ(five.attachmentBits, 0x2Fu);
    EXPECT_EQ(std::vector<int>(five.attachments, five.attachments + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<int>(five.attachmentOwned, five.attachmentOwned + 4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(page->Slot(1).attachments[0], 32);
    EXPECT_EQ(page->Slot(2).attachments[0], 15);
    EXPECT_EQ(page->Slot(2).attachments[1], -1);
    EXPECT_EQ(page->m_pSelector->m_SlotBits[2], 0x28u);
    EXPECT_EQ(page->m_Cost, 0);
    // The pistol's magazine sells back under the id the gun offers.
    page->SelectSlot(1);
    page->OnNotify(4, 0);
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_CHANGE_AMMO, 128, {1, k18C, 32}}}));
}

// An attachment bought where one read from the inventory is listed takes a
// free position: both stay listed, sell back and count in the gun's value.
TEST_F(EquipPageTest, ABoughtAttachmentKeepsTheHeldOnesListed) {
    Gun(kM4, 0, 0x40);  // the scope, listed first
    Open(0, 5000, 255);
    ASSERT_EQ(page->Slot(0).attachments[0], 14);
    page->BuyAttachment(0);  // the silencer, offered first
    EXPECT_EQ(page->Slot(0).attachmentBits, 0x44u);
    EXPECT_EQ(std::vector<int>(page->Slot(0).attachments, page->Slot(0).attachments + 4),
              (std::vector<int>{14, 2, -1, -1}));
    engine.ClearClientMessages();
    page->OnNotify(17, 0);  // the scope's cell
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_CHANGE_AMMO, 128, {0, kM4, 14}}}));
    page->OnNotify(17, 0);  // bought back, at its offered position now free
    EXPECT_EQ(std::vector<int>(page->Slot(0).attachments, page->Slot(0).attachments + 4),
              (std::vector<int>{-1, 2, 14, -1}));
    page->OnNotify(1, 0);  // the gun sold: 2500 + 225 + 575
    EXPECT_EQ(std::string(page->m_CashChangeText), "+  $3300");
}

// The item window's attachment buttons stay latched only while the gun has
// the attachment: a refused purchase leaves the next press buying again.
TEST_F(EquipPageTest, AttachmentButtonsFollowTheLoadout) {
    Gun(kM4, 0, 0);
    Open(0, 100, 255);
    ItemInfoWindow& info = *page->m_pInfoWindow;
    ASSERT_EQ(info.m_ShownId, kM4);
    info.OnNotify(2, 0);  // the scope, $575: refused
    EXPECT_EQ(Sounds(), std::vector<int32_t>{29});
    EXPECT_FALSE(info.m_Latched[2]);
    Deliver(MID_CASH_TOTAL, Bytes().D(5000));
    info.OnNotify(2, 0);
    EXPECT_TRUE(info.m_Latched[2]);
    info.OnNotify(2, 0);
    EXPECT_FALSE(info.m_Latched[2]);
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_BUY_ATTACHMENT, 128, {0, kM4, 14}},
                                              {MID_CHANGE_AMMO, 128, {0, kM4, 14}}}));
}

// An attachment bought or sold through the page's own cells: the item
// window's next press acts on the gun as it is then, not as its button was
// left (before, that press sold nothing, or bought nothing).
TEST_F(EquipPageTest, AttachmentButtonsAfterTheCellsBuyAndSell) {
    Gun(kM4, 0, 0);
    Open(0, 5000, 255);
    ItemInfoWindow& info = *page->m_pInfoWindow;
    ASSERT_EQ(info.m_ShownId, kM4);
    page->OnNotify(15, 0);  // the silencer's cell buys it
    info.OnNotify(0, 0);    // the window's button takes it off
    EXPECT_EQ(page->Slot(0).attachmentBits, 0u);
    EXPECT_FALSE(info.m_Latched[0]);
    info.OnNotify(0, 0);    // and puts it back
    page->OnNotify(15, 0);  // the cell sells it
    info.OnNotify(0, 0);    // the window's button buys it again
    EXPECT_EQ(page->Slot(0).attachmentBits, 0x4u);
    EXPECT_TRUE(info.m_Latched[0]);
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_BUY_ATTACHMENT, 128, {0, kM4, 2}},
                                              {MID_CHANGE_AMMO, 128, {0, kM4, 2}},
                                              {MID_BUY_ATTACHMENT, 128, {0, kM4, 2}},
                                              {MID_CHANGE_AMMO, 128, {0, kM4, 2}},
                                              {MID_BUY_ATTACHMENT, 128, {0, kM4, 2}}}));
}

// The shell's cash messages reach the page's cash text.
TEST_F(EquipPageTest, CashMessagesReachThePage) {
    Open(0, 0, 255);
    Deliver(MID_CASH_TOTAL, Bytes().D(4200));
    EXPECT_STREQ(page->m_CashText, " $4200");
    Deliver(MID_CASH_SUBTRACT, Bytes().D(5000));
    EXPECT_STREQ(page->m_CashText, " $0");
    Choose(*page, 0, kAk47);
    Deliver(MID_CASH_ADD, Bytes().D(2000));
    EXPECT_STREQ(page->m_CashText, " $2000");
    EXPECT_EQ(page->m_Cost, 1975);
}

// The cash line mirrors the player of the world left: the next game's page,
// shown before its server reports any cash, shows neither that cash nor that
// game's last purchase, whose time is on the old server's clock.
TEST_F(EquipPageTest, TheCashLineIsNotKeptForTheNextGame) {
    SetTime(5000.0f);
    Open(0, 4200, 255);
    page->BuyItem(kAk47, 0);
    ASSERT_STREQ(page->m_CashChangeText, "-  $1975");
    engine.SetConnected(true);
    shell->OnEvent(1, 0);
    SetTime(10.0f);
    page->Init();
    trace().clear();
    page->Draw(nullptr, page->GetRect());
    // The amount is drawn as " $n", a change as "-  $n" or "+  $n".
    std::vector<std::string> cashLines;
    for (const std::string& call : trace())
        if (call.rfind("DrawHelper::DrawText", 0) == 0 && call.find("  $") != std::string::npos) cashLines.push_back(call);
    ASSERT_EQ(cashLines.size(), 1u);
    EXPECT_EQ(cashLines[0].rfind("DrawHelper::DrawText 1  $0 ", 0), 0u) << cashLines[0];
}

// The server changes the inventory while the page is shown (a round restart
// strips and restocks, a death takes everything): what is gone stops being
// owned, so leaving the page buys it again, and what arrived shows as owned.
// A purchase of the page stays as the page made it while the gun is carried.
TEST_F(EquipPageTest, TheShownPageFollowsTheInventory) {
    Gun(kAk47, 0, 0);
    AddCounted(kFrag, 3, 1);
    Open(0, 9000, 255);
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    ASSERT_EQ(page->m_CurrentSlot, 0);
    ASSERT_EQ(page->Slot(0).owned, 1);

    for (const int slot : {0, 3}) Deliver(MID_INVENTORY_REMOVE, Bytes().B(slot));
    for (const int slot : {0, 3}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(page->Slot(slot).item, 255);
        EXPECT_EQ(page->Slot(slot).owned, 0);
        EXPECT_EQ(page->m_pSelector->m_SlotItems[slot], 255);
    }
    EXPECT_EQ(page->m_pInfoWindow->m_Kind, 0);

    Gun(kM4, 0, 0x4);  // restocked with its light
    EXPECT_EQ(page->Slot(0).item, kM4);
    EXPECT_EQ(page->Slot(0).owned, 1);
    EXPECT_EQ(page->Slot(0).attachments[0], 2);
    EXPECT_EQ(page->m_pSelector->m_SlotItems[0], kM4);
    EXPECT_EQ(page->m_pInfoWindow->m_ShownId, kM4);
    page->BuyAttachment(2);  // the scope, bought here; the server answers with the gun's bits
    AddCounted(kFrag, 3, 1);
    EXPECT_EQ(page->Slot(0).attachmentBits, 0x44u);
    EXPECT_EQ(page->Slot(3).item, kFrag);
    EXPECT_EQ(page->Slot(3).owned, 1);
    EXPECT_EQ(page->m_Cost, 0);

    // Hidden, the page is read again when it shows.
    page->Hide();
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(3));
    EXPECT_EQ(page->Slot(3).owned, 1);
}

// Armour the server gives while the page is shown (the class's own, restocked
// at a round restart) is the worn armour the page prices the others against.
TEST_F(EquipPageTest, TheShownPageFollowsTheWornArmour) {
    Open(0, 1600, 255);
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    engine.ClearClientMessages();
    Deliver(MID_ACTOR_164, Bytes().B(1).F(1.0f));
    EXPECT_EQ(page->m_ArmourType, 1);
    page->BuyArmour(2);  // 1600 + 1500 back covers 3000
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_BUY_ARMOUR, 0, {2}}}));
    EXPECT_STREQ(page->m_CashChangeText, "-  $1500");
    EXPECT_TRUE(Sounds().empty());
}

// The escape menu's resume over the page keeps the choices not yet bought;
// the menu shown again from the game reads the inventory afresh.
TEST_F(EquipPageTest, ResumingFromTheEscapeMenuKeepsTheChoices) {
    Gun(kAk47, 0, 0);
    Open(0, 9000, 255);
    ShowPageInGame();
    Choose(*page, 0, kM4);
    for (const int32_t character : {27, int32_t{'1'}}) {  // opened, then resume
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(character), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
    }
    ASSERT_FALSE(g_pDesktop->GetEscapeMenu()->IsOpen());
    EXPECT_EQ(page->Slot(0).item, kM4);
    GUI_SetScreen(kScreenHud);
    GUI_SetScreen(kScreenInGameMenu);
    EXPECT_EQ(page->Slot(0).item, kAk47);
}

// The page leaves the player's view with its menu (the game goes on, the
// page stays the menu's current one): what was bought on it reaches the
// favourites store then, and the menu shown again copies the loadout read
// afresh; before, the store kept the loadout as it was when the page
// opened, and the file written at shutdown lost the purchases.
TEST_F(EquipPageTest, TheMenuLeftOrShownAgainUpdatesTheFavourites) {
    Gun(kAk47, 0, 0);
    Open(1, 9000, 255);
    ShowPageInGame();
    page->SelectSlot(3);
    page->BuyItem(kFrag, 3);
    GUI_SetScreen(kScreenHud);
    ASSERT_TRUE(page->GetFlags() & WIDGET_VISIBLE);
    const auto entries = [this](int specialty) {
        std::vector<std::vector<int>> out;
        const LoadoutFavourite& fav = page->m_Favourites.Of(specialty)->favs[0];
        for (int e = 0; e < fav.count; ++e) out.emplace_back(fav.entries[e], fav.entries[e] + 3);
        return out;
    };
    EXPECT_EQ(entries(1), (std::vector<std::vector<int>>{{0, kAk47, 0}, {3, kFrag, 0}}));
    // Back as a heavy gunner with the rifle alone: his loadout is stored, the recon one stays.
    Inventory().RemoveSlot(3);
    g_pInGameMenu->SetChosenSpecialty(2);
    GUI_SetScreen(kScreenInGameMenu);
    EXPECT_EQ(page->m_Specialty, 2);
    EXPECT_EQ(entries(2), (std::vector<std::vector<int>>{{0, kAk47, 0}}));
    EXPECT_EQ(entries(1), (std::vector<std::vector<int>>{{0, kAk47, 0}, {3, kFrag, 0}}));
}

// The game shut down with the page in view: the file written then holds what
// was bought on it.
TEST_F(EquipPageTest, ShutdownWithThePageInViewWritesItsPurchases) {
    std::filesystem::create_directories("kestrane");
    Gun(kAk47, 0, 0);
    Open(1, 9000, 255);
    ShowPageInGame();
    page->SelectSlot(3);
    page->BuyItem(kFrag, 3);
    DeleteShell();
    std::ifstream in("kestrane/weaponfavs.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string recon = "Spec = RECON\n{\nActiveFav 0\n\n\tFav 2\n\t{\n\t\tItem = ( 0 21 0 );\n"
                              "\t\tItem = ( 3 64 0 );\n\t}\n";
    EXPECT_NE(text.str().find(recon), std::string::npos) << text.str();
}

// ---------------------------------------------------------------------------
// The page's widgets

// The dial's segments around its centre, with the centre itself and level
// points on both sides; the hover sound only on entering an open segment.
TEST_F(EquipPageTest, DialSegmentsAroundTheCentre) {
    Open(1, 0, 255);  // recon: segments 1 and 5 closed
    EquipSelector& dial = *page->m_pSelector;
    dial.SetRect(Rect{100, 100, 400, 300});
    const int cx = 300, cy = 250;
    struct Point {
        int dx, dy, segment;
        bool sound;
    };
    const Point ring[] = {
        {0, 0, 8, true},      {100, 0, 8, false},  {100, -1, 0, true},  {100, -100, 0, false},
        {50, -100, 1, false}, {0, -100, 1, false}, {-100, -100, 2, true}, {-100, -1, 2, false},
        {-100, 0, 2, false},  {-100, 50, 3, true}, {-100, 100, 4, true}, {0, 100, 5, false},
        {40, 100, 6, true},   {100, 100, 7, true}, {100, 20, 8, true},
    };
    for (const Point& p : ring) {
        SCOPED_TRACE(testing::Message() << p.dx << "," << p.dy);
        Sounds().clear();
        dial.OnMouseMove(0, cx + p.dx, cy + p.dy);
        EXPECT_EQ(dial.m_HoverSegment, p.segment);
        EXPECT_EQ(Sounds(), p.sound ? std::vector<int32_t>{26} : std::vector<int32_t>{});
    }
    dial.OnMouseLeave();
    EXPECT_EQ(dial.m_HoverSegment, 255);
}

// Clicks on the dial: a left click selects and takes the keyboard, a right
// click sells; closed segments take nothing.
TEST_F(EquipPageTest, DialClicks) {
    Gun(kP14, 2, 0);
    Open(1, 0, 255);
    EquipSelector& dial = *page->m_pSelector;
    dial.SetRect(Rect{100, 100, 400, 300});
    dial.OnRButtonDown(0, 300, 150);  // the closed secondary slot
    EXPECT_EQ(page->m_CurrentSlot, 0);
    EXPECT_EQ(dial.m_KeyboardActive, 0);
    dial.OnLButtonDown(0, 300, 150);
    EXPECT_EQ(dial.m_KeyboardActive, 0);
    EXPECT_TRUE(Purchases().empty());

    dial.OnLButtonDown(0, 200, 300);  // lower left: the first grenade slot
    EXPECT_EQ(page->m_CurrentSlot, 3);
    EXPECT_EQ(dial.m_SelectedSegment, 3);
    EXPECT_EQ(dial.m_KeyboardActive, 1);
    EXPECT_NE(dial.GetFlags() & WIDGET_ENABLED, 0u);
    EXPECT_EQ(page->m_pItemPanel->m_ShownList, 6);

    dial.OnRButtonDown(0, 400, 240);  // upper right: the sidearm, sold
    EXPECT_EQ(page->m_CurrentSlot, 2);
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_SELL_ITEM, 128, {1, 2, kP14}}}));
}

// Number keys: the dial picks a slot and hands the keyboard to the panel,
// whose digit buys that row and hands it back.
TEST_F(EquipPageTest, NumberKeysPassTheKeyboardBackAndForth) {
    Open(1, 5000, 255);
    EquipSelector& dial = *page->m_pSelector;
    EquipItemPanel& panel = *page->m_pItemPanel;
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    EXPECT_EQ(dial.OnKeyDown('3'), 0) << "not active before a click";
    dial.SetActive(1);
    EXPECT_EQ(dial.OnKeyDown('2'), 0) << "recon's secondary slot is closed";
    page->SelectSlot(3);
    EXPECT_EQ(dial.OnKeyDown('1'), 1);
    EXPECT_EQ(page->m_CurrentSlot, 0);
    EXPECT_EQ(dial.m_SelectedSegment, 2);
    EXPECT_EQ(dial.m_KeyboardActive, 0);
    EXPECT_EQ(dial.GetFlags() & WIDGET_ENABLED, 0u);
    EXPECT_EQ(panel.m_KeyboardActive, 1);
    EXPECT_EQ(panel.Shown()->Row(0)->m_Highlight, 1);
    EXPECT_EQ(panel.OnKeyDown('A'), 0);
    EXPECT_EQ(panel.OnKeyDown('1'), 1);  // the second cheapest SMG
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_BUY_ITEM, 128, {1, 0, 12, 0}}}));
    EXPECT_EQ(panel.m_KeyboardActive, 0);
    EXPECT_EQ(panel.Shown()->Row(0)->m_Highlight, 0);
    EXPECT_EQ(dial.m_KeyboardActive, 1);
    EXPECT_EQ(panel.OnKeyDown('1'), 0) << "the panel is no longer active";
}

// A digit held past the keyboard's repeat delay: its press picks the slot (or
// buys the row) and hands the keyboard over; the repeats buy nothing in the
// list it opened and pick no slot after a buy. They bought, again and again.
TEST_F(EquipPageTest, AHeldDigitPicksOrBuysOnce) {
    Open(1, 5000, 255);
    EquipSelector& dial = *page->m_pSelector;
    EquipItemPanel& panel = *page->m_pItemPanel;
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    dial.SetActive(1);
    WidgetManager::Get()->SetFocus(&dial);
    const auto key = [](bool repeat) {
        return os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, '1', repeat ? (intptr_t{1} << 30) | 1 : 1);
    };
    const std::vector<Wire> bought = {{MID_BUY_ITEM, 128, {1, 0, 12, 0}}};
    key(false);
    ASSERT_EQ(panel.m_KeyboardActive, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(key(true), 1) << "taken";
    EXPECT_TRUE(Purchases().empty());
    EXPECT_EQ(panel.m_KeyboardActive, 1);
    key(false);
    EXPECT_EQ(Purchases(), bought);
    ASSERT_EQ(dial.m_KeyboardActive, 1);
    page->SelectSlot(3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(key(true), 1) << "taken";
    EXPECT_EQ(page->m_CurrentSlot, 3);
    EXPECT_EQ(dial.m_KeyboardActive, 1);
    EXPECT_EQ(Purchases(), bought);
}

// Each list's rows by ascending price; the equipment list of most
// specialties shows the items that are not for sale apart.
TEST_F(EquipPageTest, ListsByPrice) {
    struct Row {
        int list;
        std::vector<int> rows, shown;
    };
    const Row rows[] = {
        {0, {1, 0, 3, 2, 7, 4, 5, 6}, {}},   {1, {21, 19, 22, 20, 18, 23}, {}},
        {2, {13, 12, 14, 15, 17, 16}, {}},    {3, {28, 29, 30, 31}, {}},
        {4, {9, 8, 10, 11}, {}},              {5, {24, 25, 26, 27}, {}},
        {6, {65, 67, 64, 66}, {}},            {7, {70, 76, 71}, {68, 74, 75}},
        {8, {32}, {}},                        {9, {70, 76, 72, 71, 73}, {}},
        {10, {70, 76, 71, 69}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.list);
        const EquipItemList& list = *page->m_pItemPanel->List(r.list);
        std::vector<int> ids, shown(list.m_DisplayItems, list.m_DisplayItems + list.m_DisplayCount);
        for (int row = 0; row < list.UsedRows(); ++row) ids.push_back(list.Row(row)->m_Item);
        EXPECT_EQ(ids, r.rows);
        EXPECT_EQ(shown, r.shown);
    }
}

// A list of ten rows draws eight but clicks all ten; bad rows are not added.
TEST_F(EquipPageTest, TenRowsDrawEightClickTen) {
    Open(2, 50000, 255);
    const Rect rect{0, 0, 200, 900};
    auto* list = new EquipItemList(page, WIDGET_VISIBLE, &rect, -1);
    for (int row = 0; row < 10; ++row) list->AddItem(row, row, nullptr);
    for (auto [item, row] : {std::pair{255, 0}, {1, 10}, {1, -1}, {128, 3}}) list->AddItem(item, row, nullptr);
    EXPECT_EQ(list->Row(3)->m_Item, 3);
    list->SetRect(rect);
    trace().clear();
    list->Draw(nullptr, rect);
    const auto price = [](const std::string& t) {
        return t.rfind("DrawHelper::DrawText", 0) == 0 && t.find("$ ") != std::string::npos;
    };
    EXPECT_EQ(std::count_if(trace().begin(), trace().end(), price), 8);
    page->SelectSlot(2);
    EXPECT_EQ(list->ClickRow(9), 1);
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_BUY_ITEM, 128, {1, 2, 9, 0}}}));
    delete list;
}

// The two grades: accuracy by one rule, stopping power by the gun's class.
TEST(ItemInfoGrades, ByClassThresholds) {
    EXPECT_EQ(ItemInfoWindow::AccuracyGrade(0.9f), 2);
    EXPECT_EQ(ItemInfoWindow::AccuracyGrade(0.7f), 1);
    EXPECT_EQ(ItemInfoWindow::AccuracyGrade(0.69f), 0);
    struct Case {
        int gunClass;
        float value;
        int grade;
    };
    const Case cases[] = {
        {0, 0.38f, 2}, {0, 0.37f, 1}, {0, 0.28f, 1}, {0, 0.27f, 0}, {1, 0.3f, 2},  {1, 0.27f, 1}, {1, 0.26f, 0},
        {2, 0.38f, 2}, {2, 0.35f, 1}, {2, 0.34f, 0}, {3, 0.17f, 2}, {3, 0.0f, 1},  {4, 0.9f, 2},  {4, 0.71f, 1},
        {4, 0.7f, 0},  {5, 0.4f, 2},  {5, 0.36f, 1}, {5, 0.35f, 0}, {6, 0.0f, 2},  {8, 0.0f, 2},  {-1, 0.0f, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemInfoWindow::DamageGrade(c.gunClass, c.value), c.grade) << c.gunClass << " " << c.value;
}

// What the info window shows of guns, equipment, attachments and nothing,
// with its attachment buttons; a latched button buys, released sells.
TEST_F(EquipPageTest, InfoWindowShowsItems) {
    Gun(kM4, 0, 0x40);
    Open(0, 5000, 255);
    kntest::LoadProjectStrings(core());
    ItemInfoWindow& info = *new ItemInfoWindow(page, WIDGET_VISIBLE, nullptr);  // labels from the table
    const std::string frag = g_EquipmentInfoRows[0].m_ShownName, nightVision = g_EquipmentInfoRows[6].m_ShownName;
    struct Case {
        int id;
        std::string name;
        std::vector<std::string> values;
        std::vector<int> entries;  // attachment ids by position
        std::vector<bool> shown, latched;
    };
    const Case cases[] = {
        {kM4, "Olympic Arms M4", {"$2500", "30", "4", "5.56x45 mm", "High", "Low"}, {2, 15, 14, -1},
         {true, true, true, false}, {false, false, true, false}},
        {23, "G11", {"$6500", "45", "4", g_GunInfoRows[23].m_Calibre, "High", "High"}, {-1, -1, -1, -1},
         {false, false, false, false}, {false, false, false, false}},
        {kFrag, frag, {"Price: $275", "Count: 2", "", "", "", ""}, {-1, -1, -1, -1},
         {false, false, false, false}, {false, false, false, false}},
        {ITEM_NIGHT_VISION, nightVision, {"Price: $450", "", "", "", "", ""}, {-1, -1, -1, -1},
         {false, false, false, false}, {false, false, false, false}},
        {255, "", {"", "", "", "", "", ""}, {-1, -1, -1, -1}, {false, false, false, false},
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        info.GetIcon(c.id);
        EXPECT_EQ(info.m_ShownId, c.id);
        EXPECT_EQ(info.m_ShowingAttachment, 0);
        EXPECT_EQ(std::string(info.m_Name), c.name);
        for (int v = 0; v < ItemInfoWindow::kValues; ++v) EXPECT_EQ(std::string(info.m_Values[v]), c.values[v]) << v;
        for (int a = 0; a < 4; ++a) {
            EXPECT_EQ(info.m_Entries[a].id, c.entries[a]) << a;
            EXPECT_EQ((info.m_pButtons[a]->GetFlags() & WIDGET_VISIBLE) != 0, c.shown[a]) << a;
            EXPECT_EQ(info.m_Latched[a], c.latched[a]) << a;
        }
    }
    info.ShowAttachment(14);
    EXPECT_EQ(info.m_ShowingAttachment, 1);
    EXPECT_EQ(std::string(info.m_Values[0]), "Price: $575");

    info.GetIcon(kM4);
    info.OnNotify(1, 0);
    info.OnNotify(2, 0);
    EXPECT_EQ(Purchases(), (std::vector<Wire>{{MID_BUY_ATTACHMENT, 128, {0, kM4, 15}},
                                              {MID_CHANGE_AMMO, 128, {0, kM4, 14}}}));
    EXPECT_TRUE(Errors().empty());
}

// Reloading the resources shows again what was shown: an attachment stays
// the attachment (its id is not taken for the gun with that id).
TEST_F(EquipPageTest, ReloadShowsTheSameItemOrAttachment) {
    Gun(kM4, 0, 0);
    Open(0, 5000, 255);
    ItemInfoWindow& info = *page->m_pInfoWindow;
    page->OnNotify(20, 1);  // over the scope's cell: attachment 14 (also a gun id)
    info.OnResourcesReloaded(0);
    EXPECT_EQ(info.m_ShowingAttachment, 1);
    EXPECT_EQ(info.m_ShownId, 14);
    EXPECT_EQ(info.m_Kind, 3);
    page->OnNotify(20, 0);
    info.OnResourcesReloaded(0);
    EXPECT_EQ(info.m_ShowingAttachment, 0);
    EXPECT_EQ(info.m_ShownId, kM4);
    EXPECT_EQ(info.m_Kind, 1);
}

// The attachments panel's cells: bought on the gun, chosen, or neither.
TEST_F(EquipPageTest, AttachmentCellsByState) {
    Gun(kM4, 0, 0x40);
    Open(0, 5000, 255);
    page->SelectSlot(0);
    page->BuyAttachment(1);  // bought now
    page->Slot(0).attachments[2] = 2;  // chosen, not bought
    EXPECT_EQ(page->AttachmentCellColour(0), 0xc8054f85u);
    EXPECT_EQ(page->AttachmentCellColour(1), 0xffb19f4du);
    EXPECT_EQ(page->AttachmentCellColour(2), 0xffb19f4du);
    page->SelectSlot(1);  // nothing there
    EXPECT_EQ(page->AttachmentCellColour(0), 0xc82670a5u);
}

// The dial's fans: selected, hovered, plain and closed segments.
TEST_F(EquipPageTest, DialFans) {
    Open(1, 0, 255);
    EquipSelector& dial = *page->m_pSelector;
    dial.SetRect(Rect{100, 100, 400, 300});
    dial.m_HoverSegment = 4;
    engine.ClearDrawLog();
    dial.Draw(nullptr, dial.GetRect());
    std::vector<uint32_t> centres;
    for (const auto& call : engine.DrawLog()) {
        if (call.op != "DrawPrimFan") continue;
        ASSERT_EQ(call.vertices.size(), 6u);
        centres.push_back(call.vertices[0].colour >> 24);
        for (size_t v = 1; v < 6; ++v) EXPECT_EQ(call.vertices[v].colour >> 24, 0u);
    }
    EXPECT_EQ(centres, (std::vector<uint32_t>{128, 0, 240, 128, 175, 0, 128, 128, 128}));
    EXPECT_EQ(dial.m_Rim[8][0].x, 500);  // segment 8 starts level right on the rim
    EXPECT_NEAR(dial.m_Rim[1][2].y, 100, 1);  // segment 1 is centred straight above
}

// The page on the design grid at 1024 x 768 and on a smaller canvas.
TEST_F(EquipPageTest, LayoutOnTheDesignGrid) {
    const GuiCanvas saved = g_GuiCanvas;
    struct Case {
        GuiCanvas canvas;
        Rect panel, dial, info, armour0;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768, 1024, 768}, {75, 80, 209, 591}, {278, 185, 454, 427}, {748, 80, 209, 358}, {564, 96, 84, 53}},
        {{192, 144, 640, 480, 1024, 768}, {238, 194, 130, 369}, {365, 259, 283, 266}, {659, 194, 130, 223},
         {544, 204, 52, 33}},
    };
    for (const Case& c : cases) {
        g_GuiCanvas = c.canvas;
        page->SetRect(Rect{0, 0, c.canvas.screenWidth, c.canvas.screenHeight});
        const auto same = [](const Rect& a, const Rect& b) {
            return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
        };
        const Rect& d = page->m_pSelector->GetRect();
        EXPECT_TRUE(same(page->m_pItemPanel->GetRect(), c.panel)) << c.canvas.width;
        EXPECT_TRUE(same(d, c.dial)) << c.canvas.width << ": " << d.x << " " << d.y << " " << d.w << " " << d.h;
        EXPECT_TRUE(same(page->m_pInfoWindow->GetRect(), c.info)) << c.canvas.width;
        EXPECT_TRUE(same(page->m_pArmourButtons[0]->GetRect(), c.armour0)) << c.canvas.width;
        EXPECT_TRUE(same(page->m_pItemPanel->List(0)->Row(0)->GetRect(),
                         Rect{c.panel.x, c.panel.y + c.canvas.height * 16 / 768, c.panel.w, c.canvas.height * 76 / 768}));
    }
    g_GuiCanvas = saved;
}

}  // namespace equip_page_test

namespace equip_page_loopback_test {

constexpr int kP14 = 3;  // $450, offers attachment 0 (laser 0x1, $275)

class EquipLoopbackTest : public kntest::PlayerLoopbackTest {};

// The server module reads what the page writes; its cash and inventory
// answers come back to the page.
TEST_F(EquipLoopbackTest, BuysAndSellsThroughTheServer) {
    Host();
    ChooseTeam(engine, 0, 0);
    ASSERT_NE(g_pInGameMenu, nullptr);
    EquipSelectWidget& page = *g_pInGameMenu->GetEquipSelect();
    g_pInGameMenu->SetChosenSpecialty(0);
    page.Init();
    const int32_t start = Player().m_Cash;
    ASSERT_GE(start, 450 + 275);
    const auto cashShown = [&](int32_t cash) { return " $" + std::to_string(cash); };

    page.SelectSlot(2);
    page.BuyItem(kP14, 2);
    Frames(3);
    EXPECT_EQ(Player().m_Cash, start - 450);
    EXPECT_EQ(page.m_CashText, cashShown(start - 450));
    page.Init();
    page.SelectSlot(2);
    EXPECT_EQ(page.Slot(2).item, kP14);
    EXPECT_EQ(page.Slot(2).owned, 1);

    page.BuyAttachment(0);
    Frames(3);
    EXPECT_EQ(page.m_CashText, cashShown(start - 450 - 275));
    EXPECT_EQ(Player().GetInventoryClient().GetGun(2)->m_AttachmentWord & 0x1, 0x1);

    page.OnNotify(1, 2);  // the pistol sold back with its laser
    Frames(3);
    EXPECT_EQ(page.m_CashText, cashShown(start));
    EXPECT_FALSE(Player().GetInventoryClient().GetGun(2)->IsPresent());
    EXPECT_TRUE(page.BuyLoadout());
}

}  // namespace equip_page_loopback_test
