// A player's flows in a whole game, this build's client against the server
// module: what the client shows (rounds, health, specialty, inventory) is
// checked against what the server sent it after each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gun_client.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace flows_loopback_test {

class FlowsLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    // The wire world with a round long enough for a flow.
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        std::string text = kntest::WireWorldText();
        const size_t at = text.find("ScenarioTime 20");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 15, "ScenarioTime 900");
        folder.Write("worlds/long.world", text);
    }
    // Deploys once the server gives leave, and waits to be in play.
    void Deploy() {
        ASSERT_TRUE(FramesUntil([&] {
            for (const auto& status : SentTo(engine, MID_PLAYER_STATUS))
                if (status.bytes == std::vector<uint8_t>{1}) return true;
            return false;
        }));
        shell->OnCommandOn(commands::kPrimary);
        shell->OnCommandOff(commands::kPrimary);
        ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }, 3000));
        Frames(10);
    }
    // A command held for a couple of frames.
    void Press(int32_t command) {
        shell->OnCommandOn(command);
        Frames(2);
        shell->OnCommandOff(command);
    }
    float ServerHealth() {
        const auto health = SentTo(engine, MID_HEALTH);
        return health.empty() ? -1.0f : standin::MessageDecoder(game.Server().GetCore(), health.back()).Float();
    }
    // The item ids of the client's filled slots, slot by slot (255 empty).
    std::vector<uint32_t> Slots() {
        std::vector<uint32_t> out;
        for (int slot = 0; slot < InventoryClient::kSlotCount; ++slot) {
            const ItemBase* item = Player().GetInventoryClient().GetPresentItem(slot);
            out.push_back(item ? item->GetItemId() : ITEM_NOTHING);
        }
        return out;
    }
};

// A pistol fired until empty: each shot takes a round on the client and the
// server never corrects the count; a dry pull clicks. The reload the server
// answers fills the clip on both sides from the spare rounds, and the new
// clip empties again without a correction.
TEST_F(FlowsLoopbackTest, FireUntilEmptyReloadAndFireAgain) {
    Host("long");
    ChooseTeam(engine, 0, 1);
    constexpr uint8_t kPistol = 0;
    SendFrom(engine, MID_BUY_ITEM, [](EngineMessage* m) {
        for (uint8_t byte : {uint8_t{1}, uint8_t{255}, kPistol, uint8_t{0}}) m->WriteByte(byte);
    });
    Frames(2);
    AskToSpawn(engine);
    Deploy();
    if (HasFatalFailure()) return;
    GunClient* gun = nullptr;
    HoldGun(kPistol, &gun);
    if (HasFatalFailure()) return;
    const int clip = gun->RoundsLeft();
    const int spare = gun->m_Spare;
    ASSERT_GT(clip, 1);
    ASSERT_GT(spare, clip);

    for (int shot = 1; shot <= clip; ++shot) {
        Pull();
        ASSERT_EQ(gun->RoundsLeft(), clip - shot) << shot;
    }
    engine.ClearClientMessages();
    Pull();
    EXPECT_EQ(Sent(MID_WEAPON_FIRE).size(), 0u);
    EXPECT_EQ(Sent(MID_WEAPON_DRY_FIRE).size(), 1u) << "an empty gun clicks";
    EXPECT_TRUE(SentTo(engine, MID_WEAPON_AMMO).empty()) << "the server counted the same rounds";

    Press(commands::kReload);
    ASSERT_TRUE(FramesUntil([&] { return !SentTo(engine, MID_WEAPON_RELOADED).empty(); }, 10));
    const auto reloaded = SentTo(engine, MID_WEAPON_RELOADED);
    ASSERT_FALSE(reloaded.empty());
    EXPECT_EQ(reloaded[0].bytes, (std::vector<uint8_t>{kPistol, 0, static_cast<uint8_t>(spare)}));
    Frames(150);
    EXPECT_EQ(gun->RoundsLeft(), clip);
    EXPECT_EQ(gun->m_Spare, spare - clip);
    for (int shot = 1; shot <= clip; ++shot) Pull();
    EXPECT_EQ(gun->RoundsLeft(), 0);
    EXPECT_TRUE(SentTo(engine, MID_WEAPON_AMMO).empty()) << "the server reloaded the same rounds";
}

// Hurt by a fall, a medic heals himself with his pack: the client's health
// and the HUD's follow the server's until full, where the server ends the
// healing and the pack lets go.
TEST_F(FlowsLoopbackTest, AMedicHurtByAFallHealsHimself) {
    Host("long");
    ChooseTeam(engine, 0, 4);
    AskToSpawn(engine);
    Deploy();
    if (HasFatalFailure()) return;
    SendFrom(engine, MID_FALL_START, [](EngineMessage* m) { m->WriteFloat(330.0f); });
    SendFrom(engine, MID_FALL_LAND, [](EngineMessage* m) {
        m->WriteFloat(0.0f);
        m->WriteFloat(1.0f);
    });
    Frames(5);
    const float hurt = ServerHealth();
    ASSERT_GT(hurt, 0.0f);
    ASSERT_LT(hurt, 100.0f);
    EXPECT_EQ(Player().GetHealth(), hurt);
    EXPECT_EQ(GuiManager::s_LastHealth, hurt);

    int slot = -1;
    for (int s = 0; s < InventoryClient::kSlotCount; ++s)
        if (Slots()[s] == ITEM_MEDIC_PACK) slot = s;
    ASSERT_NE(slot, -1) << "the medic's pack";
    Player().GetInventoryClient().SwitchToSlot(slot);
    Frames(5);
    HandStowKey(engine);
    Frames(60);
    ASSERT_EQ(Player().GetInventoryClient().GetCurrentItemId(), ITEM_MEDIC_PACK);
    shell->OnCommandOn(commands::kSecondary);
    ASSERT_TRUE(FramesUntil([&] { return !SentTo(engine, MID_EQUIP_USE_86).empty(); }, 300));
    shell->OnCommandOff(commands::kSecondary);
    Frames(5);
    EXPECT_EQ(ServerHealth(), 100.0f);
    EXPECT_EQ(Player().GetHealth(), 100.0f);
    EXPECT_EQ(GuiManager::s_LastHealth, 100.0f);
    EXPECT_EQ(SentTo(engine, MID_EQUIP_USE_86).back().bytes, std::vector<uint8_t>{ITEM_MEDIC_PACK});
}

// A new specialty chosen while dead: the server takes it at once (the
// player is out of play), and the client's record, its own roster row and
// its inventory follow the server's answer and new loadout; the respawn
// keeps them.
TEST_F(FlowsLoopbackTest, ASpecialtyChosenWhileDeadHoldsAfterTheRespawn) {
    Host("long");
    ChooseTeam(engine, 0, 1);
    AskToSpawn(engine);
    Deploy();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Player().GetSpecialty(), 1);
    Press(commands::kSuicide);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() != 3; }, 60));
    Frames(10);

    const size_t answers = SentTo(engine, MID_SPECIALTY_CHANGED).size();
    const size_t adds = SentTo(engine, MID_INVENTORY_ADD).size();
    SendFrom(engine, MID_CLIENT_STATE, [](EngineMessage* m) { m->WriteDWord(3); });
    Frames(5);
    const auto changed = SentTo(engine, MID_SPECIALTY_CHANGED);
    ASSERT_GT(changed.size(), answers);
    EXPECT_EQ(changed.back().bytes[1], 3);
    EXPECT_EQ(Player().GetSpecialty(), 3);
    ASSERT_NE(Player().GetOwnEntry(), nullptr);
    EXPECT_EQ(Player().GetOwnEntry()->GetSpecialty(), 3);
    // Every item the server gave with the new loadout is in the slot it named.
    const auto added = SentTo(engine, MID_INVENTORY_ADD);
    ASSERT_GT(added.size(), adds);
    for (size_t i = adds; i < added.size(); ++i) {
        const uint8_t slot = added[i].bytes[1];
        ASSERT_LT(slot, InventoryClient::kSlotCount);
        EXPECT_EQ(Slots()[slot], added[i].bytes[0]) << "slot " << int(slot);
    }
    const std::vector<uint32_t> loadout = Slots();

    AskToSpawn(engine);
    Deploy();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Player().GetSpecialty(), 3);
    EXPECT_EQ(Player().GetOwnEntry()->GetSpecialty(), 3);
    EXPECT_EQ(Slots(), loadout);
    EXPECT_EQ(Player().GetHealth(), ServerHealth());
}

}  // namespace flows_loopback_test
