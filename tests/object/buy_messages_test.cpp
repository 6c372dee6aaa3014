// Purchases and sales (55-59): slots by specialty, the cash check and its
// order, the bought marks that alone are paid back, and the client bytes the
// handlers pass over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/attachment_table.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/purchase_messages.h"
#include "object/equip_item_server.h"
#include "object/gun_server.h"
#include "tests/object/client_message_world.h"

namespace buy_messages_test {

using kntest::ClientMessageWorld;

PropertyDefinition g_BuyEquipmentProps[] = {NoProperty()};
ClassDefinition g_BuyEquipmentClass =
    MakeClassDefinition<EquipItemServer>("EquipItemServer", &g_ClassDef_BaseVirtual, 0, g_BuyEquipmentProps);

constexpr uint8_t kAnySlot = 255;
constexpr uint8_t kG36 = 18;       // offers id 15 (bit 0x8, 1750); id 3 shares the bit (450)
constexpr uint8_t kAk47 = 21;      // 1975, offers id 13
constexpr uint8_t kM4 = 19;        // 2500
constexpr uint8_t kSniper = 24;    // class 4
constexpr uint8_t kPistol = 1;     // 300
constexpr uint8_t kShotgun = 9;    // 900
constexpr uint8_t kSmg = 13;       // 750
constexpr uint8_t kMg = 28;        // 3625
constexpr uint8_t kLauncher = 32;  // 3575
constexpr uint8_t kFrag = 64;      // 275
constexpr uint8_t kSmoke = 65;     // 200
constexpr uint8_t kMedicPack = 68; // not for sale
constexpr uint8_t kLaw = 69;       // 4655

class BuyTest : public ClientMessageWorld {
protected:
    BuyTest() { m_extraClasses = {&g_ClassDef_GunServer, &g_BuyEquipmentClass}; }

    // A new world with player A of the specialty and the cash, allowed to buy.
    void Ready(int32_t specialty, int32_t cash, int32_t gameType = kGameTypeMultiplayer) {
        Start(gameType);
        playerA->SetSpecialty(specialty);
        playerA->SetSpawnFlag(1);
        playerA->SetCash(cash);
        Forget();
    }

    // A gun the player was given (not bought), in the slot.
    GunServer* Give(uint8_t row, int32_t slot, uint16_t word = 0) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        gun->SetItem(row, word);
        EXPECT_TRUE(playerA->GetInventory()->AddItemToSlot(gun, slot));
        return gun;
    }

    ItemBase* Slot(int32_t slot) { return playerA->GetInventory()->GetItem(slot); }
    int ItemId(int32_t slot) { return Slot(slot) ? Slot(slot)->GetItemId() : -1; }
    std::vector<std::vector<uint8_t>> Replies(uint8_t id) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& sent : core().SentTo(clientA, id)) out.push_back(sent.bytes);
        return out;
    }
    void Buy(std::vector<uint8_t> bytes) { Send(clientA, MID_BUY_ITEM, Bytes(std::move(bytes))); }
};

TEST_F(BuyTest, GunsGoToTheSlotOfTheBuyersSpecialty) {
    struct Case {
        int32_t specialty;
        uint8_t gun;
        int slot;  // -1: refused
    };
    const Case cases[] = {
        {0, kAk47, 0},    {0, kSmg, 1},      {0, kShotgun, 1}, {0, kSniper, -1}, {0, kPistol, 2}, {1, kSmg, 0},
        {1, kAk47, -1},   {2, kMg, 0},       {2, kShotgun, 1}, {3, kSniper, 0},  {4, kAk47, 0},   {5, kLauncher, 0},
        {5, kShotgun, 1}, {6, kPistol, 2},   {6, kAk47, -1},   {7, kSmg, -1},    {8, kPistol, 2}, {0, 33, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.specialty) + " buys " + std::to_string(c.gun));
        Ready(c.specialty, 10000);
        const size_t objects = core().LiveObjectCount();
        Buy({1, kAnySlot, c.gun, 0});
        engine.RunFrame(0.01f);
        if (c.slot < 0) {
            EXPECT_EQ(playerA->GetCash(), 10000);
            EXPECT_EQ(core().LiveObjectCount(), objects) << "the gun object is removed again";
            EXPECT_EQ(playerA->GetInventory()->GetItemCount(), 0);
        } else {
            EXPECT_EQ(ItemId(c.slot), c.gun);
            EXPECT_EQ(playerA->GetCash(), 10000 - GunTable::GetPrice(c.gun));
            EXPECT_TRUE(Slot(c.slot)->IsBought());
        }
        EXPECT_TRUE(Replies(MID_BUY_ITEM).empty());
    }
}

TEST_F(BuyTest, AListPassesOverBadEntriesStopsAtTheFirstUnaffordableAndIsCutAfterEleven) {
    Ready(0, 1000);
    Buy({7, kAnySlot, 40, 0,   // a gun id without a row
         11, kFrag, 0,         // slot 11
         kAnySlot, 200, 0,     // an equipment id without a row
         kAnySlot, 255, 0,     // nothing
         kAnySlot, kFrag, 0,   // 275
         kAnySlot, 23, 0,      // 6500: refused, the list ends
         kAnySlot, kSmoke, 0});
    EXPECT_EQ(playerA->GetCash(), 725);
    EXPECT_EQ(ItemId(3), kFrag);
    EXPECT_EQ(ItemId(4), -1) << "nothing after the refusal";
    EXPECT_EQ(Replies(MID_BUY_ITEM), (std::vector<std::vector<uint8_t>>{{0}}));

    Ready(0, 100000);
    std::vector<uint8_t> twelve = {12};
    for (int i = 0; i < 12; ++i) twelve.insert(twelve.end(), {kAnySlot, kPistol, 0});
    Buy(twelve);
    EXPECT_EQ(core().SentTo(clientA, MID_CASH_SUBTRACT).size(), 11u);
    EXPECT_EQ(playerA->GetCash(), 100000 - 300) << "each pistol replaces the last, which pays back its price";
    const int32_t before = playerA->GetCash();
    Buy({1, kAnySlot, kG36, 5, 15, 15, 15, 15, 15});  // five attachments: the whole message is dropped
    EXPECT_EQ(playerA->GetCash(), before);
    EXPECT_EQ(ItemId(0), -1);
}

TEST_F(BuyTest, OnlyTheGunsOfferedAttachmentsArePricedAndFitted) {
    Ready(0, 10000);
    Buy({1, kAnySlot, kG36, 4, 15, 3, 200, 15});  // 15 twice is charged twice; 3 is not offered, 200 unknown
    auto* gun = dynamic_cast<GunServer*>(Slot(0));
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->m_AttachmentWord & ~kAttachScopeMask, kAttachMagazineA) << "its own scope aside";
    EXPECT_EQ(playerA->GetCash(), 10000 - 4250 - 2 * 1750);
    EXPECT_EQ(playerA->GetInventoryValue(), 4250 + 1750) << "the bit is worth its offered id once";
}

// The gun is set up before the inventory gives it an owner; it still handles
// by the buyer's proficiency, as the owner's client computes it.
TEST_F(BuyTest, ABoughtOrGivenGunHandlesByItsOwnersProficiency) {
    Ready(0, 10000);  // commando: shotguns 0.7, sniper rifles 0.15
    Buy({1, kAnySlot, kShotgun, 0});
    auto* bought = dynamic_cast<GunServer*>(Slot(1));
    ASSERT_NE(bought, nullptr);
    const GunInfo* row = GunTable::Get(kShotgun);
    const float h = 1.0f + 0.9f * (1.0f - 0.7f);
    EXPECT_FLOAT_EQ(bought->m_ChamberedReloadTime, h * row->m_ReloadChambered);
    EXPECT_FLOAT_EQ(bought->m_EmptyReloadTime, h * row->m_ReloadEmpty);
    EXPECT_FLOAT_EQ(bought->m_MovementPenalty, h * row->m_MovementPenalty);
    EXPECT_FLOAT_EQ(bought->m_RecoveryRate, (2.0f - bought->m_Stability) * (2.0f - bought->m_MovementPenalty) * 0.8f);

    // Let go, the gun handles as an ownerless one again.
    playerA->GetInventory()->RemoveItem(1);
    EXPECT_FLOAT_EQ(bought->m_ChamberedReloadTime, row->m_ReloadChambered);

    GunServer* given = Give(kShotgun, 1, kAttachLaser);  // not accepted: still counts 0.03
    EXPECT_FLOAT_EQ(given->m_MovementPenalty, h * row->m_MovementPenalty + 0.03f);
    EXPECT_FLOAT_EQ(given->m_ChamberedReloadTime, h * row->m_ReloadChambered);
}

TEST_F(BuyTest, AReplacedGunPaysBackOnlyWhatWasPaidAndTheCheckUsesTheCashBeforeIt) {
    Ready(0, 3000);
    Give(kAk47, 0);
    Buy({1, kAnySlot, kM4, 0});
    EXPECT_EQ(playerA->GetCash(), 500) << "the given rifle pays nothing back";
    Buy({1, kAnySlot, kAk47, 0});
    EXPECT_EQ(ItemId(0), kM4) << "500 cash does not cover 1975 before the refund";
    EXPECT_EQ(Replies(MID_BUY_ITEM), (std::vector<std::vector<uint8_t>>{{0}}));
    playerA->SetCash(1975);
    Buy({1, kAnySlot, kAk47, 0});
    EXPECT_EQ(ItemId(0), kAk47);
    EXPECT_EQ(playerA->GetCash(), 2500) << "the bought rifle's 2500 comes back first";
    // Near the top of the cash the price goes first: none of the pay-back is lost.
    playerA->SetCash(INT32_MAX - 1000);
    Buy({1, kAnySlot, kM4, 0});
    EXPECT_EQ(ItemId(0), kM4);
    EXPECT_TRUE(Slot(0)->IsBought());
    EXPECT_EQ(playerA->GetCash(), INT32_MAX - 1000 - (2500 - 1975));
}

TEST_F(BuyTest, GameTypeTwoAndFreeItemsSkipTheCheckButOnlyAWholePriceIsPaidBack) {
    Ready(0, 300, kGameTypeScripted);
    Buy({3, kAnySlot, kFrag, 0, 6, kMedicPack, 0, kAnySlot, kLaw, 0});
    EXPECT_EQ(ItemId(6), kMedicPack) << "not for sale elsewhere";
    EXPECT_EQ(ItemId(7), kLaw) << "no cash check";
    EXPECT_EQ(playerA->GetCash(), 0);
    EXPECT_FALSE(Slot(7)->IsBought()) << "the LAW took the last 25 of its 4655";
    EXPECT_EQ(playerA->GetInventoryValue(), 275) << "the frag alone";

    Ready(0, 0);
    m_shell->m_StartRecord[GameServerShell::kFreeItemOffset] = kLaw;
    Buy({2, kAnySlot, kLaw, 0, kAnySlot, kFrag, 0});
    EXPECT_EQ(ItemId(6), kLaw) << "a free item passes the check at 0 cash";
    EXPECT_EQ(ItemId(3), -1) << "the frag does not";
    Send(clientA, MID_SELL_ITEM, Bytes({1, 6, kLaw}));
    EXPECT_EQ(ItemId(6), -1);
    EXPECT_EQ(playerA->GetCash(), 0) << "nothing back for what was never paid";
}

TEST_F(BuyTest, SingleAttachmentsNeedTheSlotGunsOwnIdAndAnOfferedId) {
    struct Case {
        const char* name;
        uint8_t slot, gun, attachment;
        int32_t cash;
        std::vector<std::vector<uint8_t>> replies;
        bool cheater;
        uint16_t word;
        int32_t cashAfter;
    };
    const Case cases[] = {
        {"empty slot", 1, kG36, 15, 5000, {{0}}, false, 0, 5000},
        {"no gun id", 0, 255, 15, 5000, {}, false, 0, 5000},
        {"another gun's id", 0, kAk47, 13, 5000, {}, false, 0, 5000},
        {"slot 11", 11, kG36, 15, 5000, {}, false, 0, 5000},
        {"unknown attachment", 0, kG36, 200, 5000, {{0}}, false, 0, 5000},
        {"shares the bit, not offered", 0, kG36, 3, 5000, {{0}}, true, 0, 5000},
        {"cannot afford", 0, kG36, 15, 1000, {{0}}, false, 0, 1000},
        {"bought", 0, kG36, 15, 5000, {}, false, kAttachMagazineA, 3250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(0, c.cash);
        GunServer* gun = Give(kG36, 0);
        Send(clientA, MID_BUY_ATTACHMENT, Bytes({c.slot, c.gun, c.attachment}));
        EXPECT_EQ(Replies(MID_BUY_ATTACHMENT), c.replies);
        EXPECT_EQ(core().Errors().size(), c.cheater ? 1u : 0u);
        if (c.cheater) {
            EXPECT_EQ(core().Errors()[0].text,
                      "CHEATER!! Player has requested an attachment that is not available to his gun.");
        }
        EXPECT_EQ(gun->m_AttachmentWord & kAttachMagazineA, c.word);
        EXPECT_EQ(playerA->GetCash(), c.cashAfter);
        EXPECT_EQ(core().SentTo(clientA, MID_GUN_ATTACHMENTS).size(), c.word ? 1u : 0u);
    }
    Send(clientA, MID_BUY_ATTACHMENT, Bytes({0, kG36, 15}));
    EXPECT_EQ(playerA->GetCash(), 1500) << "a second one is charged again";
    EXPECT_EQ(dynamic_cast<GunServer*>(Slot(0))->m_AttachmentWord & kAttachMagazineA, kAttachMagazineA);
}

TEST_F(BuyTest, AnAttachmentComesOffForItsOfferedPriceOnlyWhenItWasBought) {
    struct Case {
        const char* name;
        uint16_t given;
        uint8_t gun, attachment;
        bool bought;
        uint16_t word;
        int32_t cashAfter;
    };
    const Case cases[] = {
        {"bought", kAttachMagazineA, kG36, 15, true, 0, 1750},
        {"given with the gun", kAttachMagazineA, kG36, 15, false, 0, 0},
        {"shares the bit, not offered", kAttachMagazineA, kG36, 3, true, kAttachMagazineA, 0},
        {"another gun's id", kAttachMagazineA, kAk47, 15, true, kAttachMagazineA, 0},
        {"not carried", 0, kG36, 15, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(0, 0);
        GunServer* gun = Give(kG36, 0, c.given);
        if (c.bought) gun->MarkAttachmentBought(kAttachMagazineA);
        Send(clientA, MID_CHANGE_AMMO, Bytes({0, c.gun, c.attachment}));
        EXPECT_EQ(gun->m_AttachmentWord & kAttachMagazineA, c.word);
        EXPECT_EQ(playerA->GetCash(), c.cashAfter);
        EXPECT_EQ(gun->GetBoughtAttachments() != 0, c.bought && c.word != 0);
    }
}

// An attachment bought or sold for the gun in hand re-sets it, and its owner's
// client draws it again with the laser or light off: the server puts it out
// too and tells the others. Left on, the others went on seeing it lit, and the
// next key press switched it off here while it came on in the owner's view.
TEST_F(BuyTest, AnAttachmentChangedOnTheGunInHandPutsOutItsLaserOrLight) {
    struct Case {
        const char* name;
        uint8_t gun, slot, lit, offId;
        bool sell;  // the lit attachment comes off; else another one is bought
    };
    const Case cases[] = {
        {"laser sold", 3, INV_SIDEARM, 0, MID_GUN_LIGHT_STATE_4, true},
        {"light sold", kShotgun, INV_PRIMARY_WEAPON, 1, MID_GUN_LIGHT_STATE_2, true},
        {"another bought beside the laser", 3, INV_SIDEARM, 0, MID_GUN_LIGHT_STATE_4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(0, 10000);
        const GunInfo* row = GunTable::Get(c.gun);
        ASSERT_NE(row, nullptr);
        const uint16_t litBit = static_cast<uint16_t>(g_AttachmentInfoRows[c.lit].m_Bit);
        uint8_t other = 255;
        for (uint8_t id : row->m_OfferedAttachments) {
            for (const AttachmentInfo& info : g_AttachmentInfoRows)
                if (id != 255 && info.m_Id == id && info.m_Bit != 0 && !(info.m_Bit & litBit)) other = id;
        }
        if (!c.sell) {
            ASSERT_NE(other, 255) << "the gun offers a second attachment";
        }
        GunServer* gun = Give(c.gun, c.slot, litBit);
        playerA->GetInventory()->SelectSlotNow(c.slot);
        gun->Activate();  // drawn: only a gun in hand is switched on
        core().SetTime(core().Time() + 5.0f);
        gun->ToggleLaserLight();
        ASSERT_EQ(gun->m_LightOn, 1);
        Forget();

        if (c.sell) {
            Send(clientA, MID_CHANGE_AMMO, Bytes({c.slot, c.gun, c.lit}));
        } else {
            Send(clientA, MID_BUY_ATTACHMENT, Bytes({c.slot, c.gun, other}));
        }
        ASSERT_EQ(core().SentTo(clientA, MID_GUN_ATTACHMENTS).size(), 1u);
        EXPECT_EQ(gun->m_LightOn, 0);
        const auto off = core().SentWithId(c.offId);
        EXPECT_EQ(off.size(), 1u);
        for (const auto& sent : off) {
            EXPECT_EQ(sent.client, clientA);
            EXPECT_EQ(sent.flags, 161u);
        }
    }
}

TEST_F(BuyTest, SalesPayBackMarkedItemsAndEndAtAnEmptySlotOrAnotherId) {
    Ready(0, 10000);
    Give(kPistol, 2);  // given, not bought
    Buy({3, kAnySlot, kG36, 1, 15, kAnySlot, kFrag, 0, kAnySlot, kSmoke, 0});
    ASSERT_EQ(playerA->GetCash(), 10000 - 6000 - 275 - 200);
    Send(clientA, MID_SELL_ITEM, Bytes({3, 2, kPistol, 0, kG36, 3, kPurchaseEquipmentGun}));
    EXPECT_EQ(ItemId(2), -1);
    EXPECT_EQ(ItemId(0), -1);
    EXPECT_EQ(ItemId(3), -1) << "255 names equipment";
    EXPECT_EQ(playerA->GetCash(), 10000 - 200) << "the given pistol paid nothing; gun, drum and frag paid back";

    Send(clientA, MID_SELL_ITEM, Bytes({2, 4, kFrag, 4, kSmoke}));
    EXPECT_EQ(ItemId(4), kSmoke) << "another id ends the message";
    Give(kAk47, 0);
    Send(clientA, MID_SELL_ITEM, Bytes({3, 1, kSmg, 4, kSmoke}));
    EXPECT_EQ(ItemId(4), kSmoke) << "an empty slot ends it";
    Send(clientA, MID_SELL_ITEM, Bytes({2, 0, kPurchaseEquipmentGun, 4, kSmoke}));
    EXPECT_EQ(ItemId(0), kAk47) << "255 does not name a gun";
    EXPECT_EQ(ItemId(4), kSmoke);
    Send(clientA, MID_SELL_ITEM, Bytes({2, 12, kSmoke, 4, kSmoke}));
    EXPECT_EQ(ItemId(4), -1) << "slot 12 is passed over";
    EXPECT_EQ(playerA->GetCash(), 10000);
}

// A bought item with every use spent (the last grenade thrown, the LAW's
// rocket fired, the last Remote C4 placed) pays nothing back: sold or
// counted into a kit's value, it would buy the next one for free.
TEST_F(BuyTest, AnItemWithEveryUseSpentIsWorthNothing) {
    struct Case {
        uint8_t id;
        int32_t price;
    };
    const Case cases[] = {{kFrag, 275}, {kLaw, 4655}, {ITEM_REMOTE_C4, 625}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.id));
        Ready(5, 10000);
        Buy({1, kAnySlot, c.id, 0});
        ASSERT_EQ(playerA->GetCash(), 10000 - c.price);
        int32_t slot = -1;
        for (int32_t s = 3; s <= 8; ++s)
            if (ItemId(s) == c.id) slot = s;
        ASSERT_GE(slot, 0);
        EXPECT_EQ(playerA->GetInventoryValue(), c.price) << "unused: its price";
        auto* item = dynamic_cast<EquipItemServer*>(Slot(slot));
        ASSERT_NE(item, nullptr);
        item->m_Uses = 0;
        EXPECT_EQ(playerA->GetInventoryValue(), 0);
        Send(clientA, MID_SELL_ITEM, Bytes({1, static_cast<uint8_t>(slot), kPurchaseEquipmentGun}));
        EXPECT_EQ(ItemId(slot), -1) << "sold all the same";
        EXPECT_EQ(playerA->GetCash(), 10000 - c.price);
    }
}

// A part-used item (a grenade of the pair thrown, a charge placed) pays back
// only the share of its uses left: at the whole price, a player could throw
// one grenade, sell the item and buy the pair again, for ever, for nothing.
TEST_F(BuyTest, APartUsedItemIsWorthTheUsesItHasLeft) {
    struct Case {
        uint8_t id;
        int32_t usesLeft;
        int32_t value;
    };
    const Case cases[] = {
        {kFrag, 2, 275}, {kFrag, 1, 137}, {ITEM_REMOTE_C4, 2, 416}, {ITEM_TIMED_C4, 1, 341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << " with " << c.usesLeft << " left");
        Ready(5, 10000);
        Buy({1, kAnySlot, c.id, 0});
        int32_t slot = -1;
        for (int32_t s = 3; s <= 8; ++s)
            if (ItemId(s) == c.id) slot = s;
        ASSERT_GE(slot, 0);
        auto* item = dynamic_cast<EquipItemServer*>(Slot(slot));
        ASSERT_NE(item, nullptr);
        const int32_t paid = 10000 - playerA->GetCash();
        item->m_Uses = c.usesLeft;
        EXPECT_EQ(playerA->GetInventoryValue(), c.value);
        Send(clientA, MID_SELL_ITEM, Bytes({1, static_cast<uint8_t>(slot), kPurchaseEquipmentGun}));
        EXPECT_EQ(ItemId(slot), -1);
        EXPECT_EQ(playerA->GetCash(), 10000 - paid + c.value);
    }
}

TEST_F(BuyTest, ArmourIsPaidWithTheWornArmoursRefundAndRefusedWhenThatFallsShort) {
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t cash;
        uint8_t type;
        uint32_t armourAfter;
        int32_t cashAfter;
    };
    const Case cases[] = {
        {"commando asks for light", 0, 2000, 0, 1, 2000},
        {"medic light to medium", 4, 2000, 1, 1, 1250},
        {"sniper with 800 cash", 3, 800, 1, 1, 50},
        {"commando heavy at 0 cash", 0, 0, 2, 1, 0},
        {"commando heavy at 1499", 0, 1499, 2, 1, 1499},
        {"commando heavy at 1500", 0, 1500, 2, 2, 0},
        {"commando heavy with cash at its top", 0, INT32_MAX, 2, 2, INT32_MAX - 1500},
        {"no change", 0, 2000, 255, 1, 2000},
        {"the armour worn", 0, 2000, 1, 1, 2000},
        {"an unknown type", 0, 2000, 3, 1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(c.specialty, c.cash);
        playerA->SetSpawnFlag(0);  // armour needs no buying time
        Send(clientA, MID_BUY_ARMOUR, Bytes({c.type}));
        EXPECT_EQ(playerA->GetArmour(), c.armourAfter);
        EXPECT_EQ(playerA->GetCash(), c.cashAfter);
    }
    Ready(0, 1500);
    Send(clientA, MID_BUY_ARMOUR, Bytes({2}));
    EXPECT_EQ(playerA->GetInventoryValue(), 1500);
    Send(clientA, MID_BUY_ARMOUR, Bytes({1}));
    EXPECT_EQ(playerA->GetCash(), 1500) << "heavy back to medium returns the difference";
    playerA->SetArmour(2);  // worn but never paid for
    Send(clientA, MID_BUY_ARMOUR, Bytes({1}));
    EXPECT_EQ(playerA->GetCash(), 1500) << "unbought heavy counts as the class's medium";
    ClientHandle waiting = engine.AddClient(3, "Charlie");
    Forget();
    Send(waiting, MID_BUY_ARMOUR, Bytes({2}));
    EXPECT_TRUE(Quiet());
}

// Armour the character was given (its class's, never paid for) counts towards
// the new armour but never comes out as cash. A VIP's cash takes no additions,
// so his worn armour is set against the new price instead of paid back.
TEST_F(BuyTest, GivenArmourPaysTowardsTheNewArmourButNeverOutAsCash) {
    struct Case {
        const char* name;
        int32_t specialty;
        bool cleared;  // the specialty cleared, as a team change leaves a dying player
        uint8_t type;
        uint32_t armourAfter;
        int32_t cashAfter;
    };
    const Case cases[] = {
        {"vip heavy to medium", 6, false, 1, 1, 2500},
        {"vip heavy to light", 6, false, 0, 0, 2500},
        {"commando's medium to light, specialty cleared", 0, true, 0, 0, 2500},
        {"commando's medium to heavy, specialty cleared", 0, true, 2, 2, 1000},
        {"medic light to medium", 4, false, 1, 1, 1750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(c.specialty, 2500);
        if (c.cleared) playerA->ClearSpecialty();
        Send(clientA, MID_BUY_ARMOUR, Bytes({c.type}));
        EXPECT_EQ(playerA->GetArmour(), c.armourAfter);
        EXPECT_EQ(playerA->GetCash(), c.cashAfter);
    }
    Ready(6, 2500);
    Send(clientA, MID_BUY_ARMOUR, Bytes({1}));
    Send(clientA, MID_BUY_ARMOUR, Bytes({2}));
    EXPECT_EQ(playerA->GetArmour(), 2u);
    EXPECT_EQ(playerA->GetCash(), 1000) << "the vip pays the difference back up to heavy";
}

TEST_F(BuyTest, NothingIsBoughtOrSoldOutsideTheBuyingTime) {
    Ready(0, 10000);
    GunServer* gun = Give(kG36, 0, kAttachMagazineA);
    gun->SetBought(true);
    playerA->SetSpawnFlag(0);
    Forget();
    Buy({1, kAnySlot, kFrag, 0});
    Send(clientA, MID_BUY_ATTACHMENT, Bytes({0, kG36, 15}));
    Send(clientA, MID_SELL_ITEM, Bytes({1, 0, kG36}));
    Send(clientA, MID_CHANGE_AMMO, Bytes({0, kG36, 15}));
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(ItemId(0), kG36);
    EXPECT_EQ(playerA->m_IdleResets, 0);
}

TEST_F(BuyTest, ObjectiveItemsAreNotForSale) {
    Ready(0, 10000);
    ObjectCreateRecord record;
    auto* bomb = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
    bomb->SetItem(ITEM_C4_BOMB, 1, 0);
    ASSERT_TRUE(playerA->GetInventory()->AddItemToSlot(bomb, 10));
    Buy({1, kAnySlot, kFrag, 0});
    Send(clientA, MID_SELL_ITEM, Bytes({2, 10, kPurchaseEquipmentGun, 3, kFrag}));
    EXPECT_EQ(Slot(10), bomb) << "the mission's item stays with its carrier";
    EXPECT_EQ(ItemId(3), kFrag) << "the message ends there";
    EXPECT_EQ(playerA->GetCash(), 10000 - 275);
}

// A sold or replaced item lies in the world, marked for removal, until the
// frame ends; a player beside the seller naming it meanwhile takes nothing
// (it would leave his inventory again as the engine removes it).
TEST_F(BuyTest, ASoldOrReplacedItemIsNotForTheTakingBeforeItGoes) {
    Ready(0, 10000);
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    engine.SetObjectPos(playerB->m_hObject, Vector3(0, 0, 50));
    playerB->SetLifeState(3);
    const auto takenBy = [&](ItemBase* item) {
        Send(clientB, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(item->m_hObject); });
        bool taken = false;
        for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot)
            taken = taken || playerB->GetInventory()->GetItem(slot) == item;
        core().FlushRemovals();
        return taken;
    };
    GunServer* sold = Give(kAk47, 0);
    Send(clientA, MID_SELL_ITEM, Bytes({1, 0, kAk47}));
    ASSERT_EQ(ItemId(0), -1);
    EXPECT_FALSE(takenBy(sold));
    GunServer* replaced = Give(kAk47, 0);
    Buy({1, kAnySlot, kM4, 0});
    ASSERT_EQ(ItemId(0), kM4);
    EXPECT_FALSE(takenBy(replaced));
}

}  // namespace buy_messages_test
