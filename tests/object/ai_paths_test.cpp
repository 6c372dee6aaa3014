// Character paths that only AI characters take, driven by their own frame:
// the head-pitch bias, fall damage and firing through a gun.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/gun_server.h"
#include "tests/support/ai_world.h"

namespace {

class AiPathsTest : public kntest::AiWorldTest {
protected:
    // The bias byte of every MID_NODE_BIAS sent, in order.
    std::vector<int8_t> Biases() {
        std::vector<int8_t> biases;
        for (const auto& sent : core().SentWithId(MID_NODE_BIAS)) {
            auto read = core().MakeReader(sent.bytes);
            read->ReadByte();
            biases.push_back(static_cast<int8_t>(read->ReadByte()));
        }
        return biases;
    }
};

TEST_F(AiPathsTest, ABotLookingDownBiasesItsHeadAtMostEveryThirdOfASecond) {
    aiPlayer* bot = MakeBot();
    ASSERT_NE(bot, nullptr);
    bot->CreateControllers();
    bot->SetLifeState(3);
    bot->EnterStateRow(15);  // using an item: the view looks down
    core().ClearSentMessages();
    for (int frame = 0; frame < 200 && Biases().empty(); ++frame) engine.RunFrame(0.01f);  // updates start staggered
    std::vector<int8_t> biases = Biases();
    ASSERT_EQ(biases.size(), 1u);
    EXPECT_NE(biases[0], 0);
    bot->EnterStateRow(0);  // idle: a level view again
    for (int frame = 0; frame < 20; ++frame) engine.RunFrame(0.01f);
    EXPECT_EQ(Biases().size(), 1u) << "not within 0.3 s of the last";
    for (int frame = 0; frame < 15; ++frame) engine.RunFrame(0.01f);
    biases = Biases();
    ASSERT_EQ(biases.size(), 2u);
    EXPECT_EQ(biases[1], 0);
}

TEST_F(AiPathsTest, AnAiCharacterFallingThreeHundredFiftyUnitsTakesTenOrSo) {
    core().AddFloor(0.0f);
    core().SetWorldPhysics(true);
    engine.Physics()->SetGravity(20.0f);
    aiPlayer* ai = PlaceAlive("Hostage", Vector3(0.0f, 386.0f, 0.0f));
    ASSERT_NE(ai, nullptr);
    engine.Physics()->SetObjectDims(ai->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
    engine.SetObjectPos(ai->m_hObject, Vector3(0.0f, 386.0f, 0.0f));
    for (int frame = 0; frame < 400 && ai->GetHealth() == 100.0f; ++frame) engine.RunFrame(0.01f);
    Vector3 at;
    engine.GetObjectPos(ai->m_hObject, &at);
    EXPECT_NEAR(at.y, 36.0f, 1.0f) << "landed";
    EXPECT_NEAR(ai->GetHealth(), 90.0f, 1.01f);
    EXPECT_EQ(ai->GetLifeState(), 3);
}

// The officer's eye stands 55 above its centre; the character ahead is tall
// enough for a level shot to meet it, and damageable.
TEST_F(AiPathsTest, APoliceOfficerArmedAtSpawnHitsACharacterAlongItsView) {
    aiPlayer* police = PlaceAlive("Police", Vector3(0.0f, 36.0f, 0.0f), {{"Gun", "None"}, {"Difficulty", "Hard"}});
    ASSERT_NE(police, nullptr);
    auto* gun = dynamic_cast<GunServer*>(police->m_Inventory.GetItem(police->m_Inventory.GetCurrentSlot()));
    ASSERT_NE(gun, nullptr) << "armed at spawn";
    EXPECT_GT(gun->m_MaxRange, 0.0f) << "the gun has its whole row";
    Actor* ahead = MakeCharacter(Vector3(0.0f, 56.0f, 200.0f));
    ASSERT_NE(ahead, nullptr);
    engine.Physics()->SetObjectDims(ahead->m_hObject, Vector3(16.0f, 56.0f, 16.0f));
    engine.SetObjectUserFlags(ahead->m_hObject, UF_DAMAGEABLE | UF_CHARACTER_MARKS);
    for (int frame = 0; frame < 150; ++frame) engine.RunFrame(0.01f);  // the first update, then the gun comes up
    const int32_t rounds = gun->RoundsAvailable();
    police->ClearActions();
    police->SetAction(ACTION_FIRE);
    police->ApplyControls(nullptr, 1.0f);
    EXPECT_EQ(police->m_CommandFlags & 0x8000u, 0x8000u);
    EXPECT_EQ(gun->RoundsAvailable(), rounds - 1);
    EXPECT_LT(ahead->GetHealth(), 100.0f) << "hit";
}

}  // namespace
