// A bot's helpers for the medic pack, the life signs detector and the frag
// grenade, through a staged match's frames: the change they start (the held
// gun's stow, then the item's deploy) brings the item to hand, and the pack or
// detector is put away again for a gun.
#include <gtest/gtest.h>

#include <memory>

#include "common/anim_controller.h"
#include "common/gun_base.h"
#include "common/message_ids.h"
#include "tests/support/ai_match.h"
#include "tests/support/test_paths.h"

namespace ai_item_select_test {

class AiItemSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        kntest::AiMatchOptions options;
        options.seed = 5;
        options.botsPerTeam = 1;  // one commando, who buys a frag grenade
        options.onlyTeam = 1;
        options.dataFolder = kntest::SourceData();
        match = std::make_unique<kntest::AiMatch>(options);
        // Alive, with its first gun in hand and no change under way.
        for (int frame = 0; frame < 300 && bot == nullptr; ++frame) {
            match->Frame();
            for (aiPlayer* b : match->Bots())
                if (b->GetLifeState() == 3 && b->m_Inventory.GetCurrentSlot() <= 2 &&
                    !b->m_WeaponSwitchPending)
                    bot = b;
        }
    }
    // The item of the id in hand within five seconds of frames, asked for
    // again before each one as the bots' handlers do.
    bool ComesToHand(uint32_t id, int32_t (aiPlayer::*select)()) {
        for (int frame = 0; frame < 150; ++frame) {
            (bot->*select)();
            match->Frame();
            ItemBase* held = nullptr;
            bot->m_Inventory.GetCurrentItem(&held);
            if (held && held->GetItemId() == id) return true;
        }
        return false;
    }
    ItemBase* Give(uint32_t id, int32_t slot) {
        ObjectCreateRecord record;
        auto* item = dynamic_cast<ItemBase*>(
            match->engine.CreateObject(match->engine.GetClass("EquipItemServer"), &record));
        if (item == nullptr) return nullptr;
        item->SetItemId(id);
        return bot->m_Inventory.AddItemToSlot(item, slot) ? item : nullptr;
    }

    std::unique_ptr<kntest::AiMatch> match;
    aiPlayer* bot = nullptr;
};

TEST_F(AiItemSelectTest, TheMedicPackDetectorAndGrenadeComeToHandFromAGunInHand) {
    ASSERT_NE(bot, nullptr) << "a bot alive with a gun in hand";
    ASSERT_TRUE(bot->HasFragGrenade());
    ASSERT_TRUE(Give(68, 6) && Give(74, 7));
    struct Case {
        const char* name;
        uint32_t id;
        int32_t (aiPlayer::*select)();
    };
    const Case cases[] = {
        {"medic pack", 68, &aiPlayer::SelectMedicPack},
        {"detector", 74, &aiPlayer::SelectDetector},
        {"grenade", 64, &aiPlayer::SelectGrenade},
    };
    const int32_t gunSlot = bot->m_Inventory.GetCurrentSlot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bot->m_Inventory.SelectSlotNow(gunSlot);
        bot->m_WeaponSwitchPending = 0;
        ASSERT_EQ(bot->GetLifeState(), 3);
        AnimController& anims = *bot->GetAnimController();
        EXPECT_EQ((bot->*c.select)(), 1);
        EXPECT_EQ(anims.m_StowSlot, gunSlot);
        // The probe's mark is taken back: the previous item's stow may still be playing, and the
        // change just started must play its own from the start.
        const int32_t restart = anims.m_StowRestart;
        anims.m_StowRestart = 0;
        EXPECT_EQ((bot->*c.select)(), 1);
        EXPECT_EQ(anims.m_StowRestart, 0) << "a change under way is not started again";
        anims.m_StowRestart = restart;
        EXPECT_TRUE(ComesToHand(c.id, c.select));
    }
}

// Without a grenade the held gun stays, its stow and deploy played, and the
// answer is still yes.
TEST_F(AiItemSelectTest, WithoutAGrenadeTheHeldSlotIsGivenToTheAnimations) {
    ASSERT_NE(bot, nullptr);
    for (int32_t slot = 3; slot <= 5; ++slot)
        if (ItemBase* grenade = bot->m_Inventory.RemoveItem(slot)) match->engine.RemoveObject(grenade->m_hObject);
    ASSERT_FALSE(bot->HasFragGrenade());
    const int32_t gunSlot = bot->m_Inventory.GetCurrentSlot();
    AnimController& anims = *bot->GetAnimController();
    anims.m_DeploySlot = anims.m_StowSlot = AnimController::kNoSlot;
    EXPECT_EQ(bot->SelectGrenade(), 1);
    EXPECT_EQ(anims.m_DeploySlot, gunSlot);
    EXPECT_EQ(anims.m_StowSlot, gunSlot);
    EXPECT_EQ(bot->m_WeaponSwitchPending, 0) << "no change started";
    for (int frame = 0; frame < 30; ++frame) match->Frame();
    EXPECT_EQ(bot->m_Inventory.GetCurrentSlot(), gunSlot);
}

// A bot that last changed guns by a direct select (its loadout at a spawn, or
// in life state 10) still has the older queued change recorded: the stow played
// for a grenade it lacks keeps the gun in hand instead of bringing that back.
TEST_F(AiItemSelectTest, WithoutAGrenadeTheStowKeepsAGunSelectedDirectly) {
    ASSERT_NE(bot, nullptr);
    for (int32_t slot = 3; slot <= 5; ++slot)
        if (ItemBase* grenade = bot->m_Inventory.RemoveItem(slot)) match->engine.RemoveObject(grenade->m_hObject);
    const int32_t gunSlot = bot->m_Inventory.GetCurrentSlot();
    int32_t otherSlot = InventoryServer::kNoSlot;
    for (int32_t slot = 0; slot <= 2; ++slot)
        if (slot != gunSlot && bot->m_Inventory.GetItem(slot)) otherSlot = slot;
    ASSERT_NE(otherSlot, InventoryServer::kNoSlot) << "a second gun";
    struct Case {
        const char* name;
        void (*selectBack)(aiPlayer& bot, int32_t slot);
    };
    const Case cases[] = {
        {"loadout select", [](aiPlayer& b, int32_t slot) { b.m_Inventory.SelectSlot(slot); }},
        {"life state 10",
         [](aiPlayer& b, int32_t) {
             b.CharacterBase::SetLifeState(10);
             b.SelectFirstUsableWeapon();
             b.CharacterBase::SetLifeState(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A queued change to the other gun, finished by its stow.
        bot->m_Inventory.SelectSlotNow(gunSlot);
        bot->m_WeaponSwitchPending = 0;
        ASSERT_TRUE(bot->m_Inventory.QueueSlotChange(otherSlot));
        bot->StowWeapon();
        ASSERT_EQ(bot->m_Inventory.GetCurrentSlot(), otherSlot);
        c.selectBack(*bot, gunSlot);
        ASSERT_EQ(bot->m_Inventory.GetCurrentSlot(), gunSlot);
        ASSERT_EQ(bot->GetLifeState(), 3);
        EXPECT_EQ(bot->SelectGrenade(), 1);
        bot->OnModelKey(const_cast<char*>("KEY_STOW_GUN"));
        for (int frame = 0; frame < 30; ++frame) match->Frame();
        EXPECT_EQ(bot->m_Inventory.GetCurrentSlot(), gunSlot);
    }
}

// The detector or the medic pack in hand is put away for the first usable
// gun once: a handler asking again every frame leaves the change to its stow
// instead of starting it over, and the gun comes to hand.
TEST_F(AiItemSelectTest, TheDetectorOrMedicPackIsPutAwayOnceForTheGun) {
    ASSERT_NE(bot, nullptr);
    const int32_t gunSlot = bot->m_Inventory.GetCurrentSlot();
    ASSERT_TRUE(Give(68, 6) && Give(74, 7));
    for (const int32_t slot : {6, 7}) {
        SCOPED_TRACE(slot);
        bot->m_Inventory.SelectSlotNow(slot);
        bot->m_WeaponSwitchPending = 0;
        AnimController& anims = *bot->GetAnimController();
        bot->SelectBestWeapon();
        ASSERT_EQ(bot->m_Inventory.GetNextSlot(), gunSlot);
        EXPECT_EQ(anims.m_StowSlot, slot);
        anims.m_StowRestart = 0;
        bot->SelectBestWeapon();
        EXPECT_EQ(anims.m_StowRestart, 0) << "the put-away under way is not started again";
        anims.m_StowRestart = 1;
        bool inHand = false;
        for (int frame = 0; frame < 150 && !inHand; ++frame) {
            bot->SelectBestWeapon();
            match->Frame();
            inHand = bot->m_Inventory.GetCurrentSlot() == gunSlot;
        }
        EXPECT_TRUE(inHand);
    }
}

// A recon fighting with the detector in hand (the attack asks for a weapon
// every frame) puts it away once and fires: its team-mate hears of the
// put-away when it starts and when the gun takes its place, not every frame.
TEST_F(AiItemSelectTest, AReconFightingWithTheDetectorPutsItAwayOnceAndFires) {
    ASSERT_NE(bot, nullptr);
    const int32_t gunSlot = bot->m_Inventory.GetCurrentSlot();
    auto* gun = dynamic_cast<GunBase*>(bot->m_Inventory.GetItem(gunSlot));
    ASSERT_TRUE(gun && Give(74, 7));
    standin::Core& core = match->engine.GetCore();
    // The human stands with the bot's team; an enemy waits ahead of the bot.
    match->human->SetTeam(bot->GetTeam());
    const Vector3 enemyAt = match->PositionOf(bot) + Vector3(0.0f, 0.0f, 200.0f);
    ObjectCreateRecord record;
    auto* enemy = dynamic_cast<Actor*>(match->engine.CreateObject(match->engine.GetClass("Actor"), &record));
    ASSERT_NE(enemy, nullptr);
    match->engine.SetObjectPos(enemy->m_hObject, enemyAt);
    match->engine.Physics()->SetObjectDims(enemy->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
    match->engine.Common()->SetObjectFlags(enemy->m_hObject, 0, OF_VISIBLE | OF_RAY_HIT | OF_SOLID);
    enemy->m_Position = enemy->m_EyePosition = enemyAt;
    enemy->m_LifeState = 3;
    enemy->SetTeam(1 - bot->GetTeam());
    ObjectLists::AddPlayer(enemy);
    bot->SetDifficulty(2);
    bot->m_Specialty = 1;
    bot->Engage(enemy->m_hObject, 0);
    for (int frame = 0; frame < 10; ++frame) match->Frame();
    ASSERT_EQ(bot->m_State, AISTATE_ATTACK);

    bot->m_Inventory.SelectSlotNow(7);
    bot->m_WeaponSwitchPending = 0;
    gun->m_Magazine = 20;
    core.SetRecording(true);
    core.ClearSentMessages();
    int putAways = 0;
    bool fired = false;
    for (int frame = 0; frame < 90 && !fired; ++frame) {
        bot->Engage(enemy->m_hObject, 0);  // the enemy stays in sight
        match->Frame();
        putAways += static_cast<int>(core.SentTo(match->human->GetClient(), MID_DEPLOYLSD).size());
        core.ClearSentMessages();
        fired = bot->m_Inventory.GetCurrentSlot() == gunSlot && gun->m_Magazine < 20;
    }
    EXPECT_LE(putAways, 2) << "the team-mate hears of one put-away";
    EXPECT_TRUE(fired);
}

}  // namespace ai_item_select_test
