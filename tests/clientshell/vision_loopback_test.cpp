// Thermal vision in a whole game: this build's client (B) buys thermal
// goggles; the client module (A) and a scripted player stand in the world.
// B's goggles command puts every character model B keeps (its own slot's
// too) into infra-red skins, marked, with the engine's vision switched on;
// the second press gives every model its own skins back and restores the
// engine.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/vision_mode.h"
#include "common/item_ids.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

class VisionLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        Host();
        JoinModuleClient("Watched", &a);
        if (HasFatalFailure()) return;
    }

    // B's remote characters with a model: the model and its two skins.
    std::map<ObjectHandle, std::pair<std::string, std::string>> RemoteSkins() {
        std::map<ObjectHandle, std::pair<std::string, std::string>> skins;
        for (int i = 0; i < kOtherPlayerCount; ++i) {
            OtherPlayerClient* other = shell->GetOtherPlayer(i);
            if (!other || !other->GetModelObject()) continue;
            ObjectCreateRecord record;
            engine.Common()->GetObjectFilenames(other->GetModelObject(), &record);
            skins[other->GetModelObject()] = {record.m_SkinNames[0], record.m_SkinNames[1]};
        }
        return skins;
    }
    uint32_t Flags1(ObjectHandle model) {
        uint32_t flags = 0;
        engine.Common()->GetObjectFlags(model, 1, &flags);
        return flags;
    }
    void PressGoggles() {
        shell->OnCommandOn(commands::kToggleGoggles);
        Frames(1);
        shell->OnCommandOff(commands::kToggleGoggles);
        Frames(2);
    }

    standin::ClientEngine* a = nullptr;
};

TEST_F(VisionLoopbackTest, ThermalGogglesSwitchEveryModelsSkinsAndBack) {
    // Skins come back by model file, the first remembered: each character here
    // wears a model file of its own.
    ChooseTeam(*a, 1, 2);
    ChooseTeam(engine, 0, 1);
    kntest::ScriptedClient& c = Join("Third");
    ChooseTeam(c.engine, 1, 1);
    SendFrom(engine, MID_BUY_ITEM, [](EngineMessage* m) {
        for (uint8_t byte : {uint8_t{1}, uint8_t{255}, uint8_t{ITEM_THERMAL_VISION}, uint8_t{0}}) m->WriteByte(byte);
    });
    Frames(2);
    for (standin::ClientEngine* client : {a, static_cast<standin::ClientEngine*>(&engine), &c.engine})
        AskToSpawn(*client);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3 && RemoteSkins().size() == 3; }));
    Frames(5);
    const auto normal = RemoteSkins();
    VisionMode& vision = *shell->GetVisionMode();
    ASSERT_FALSE(vision.IsActive());
    const size_t consoleMark = engine.ConsoleRuns().size();

    PressGoggles();
    ASSERT_TRUE(vision.IsActive());
    EXPECT_EQ(vision.GetMode(), 1);
    EXPECT_EQ(vision.GetState(), VisionMode::STATE_ON);
    for (const auto& [model, skins] : RemoteSkins()) {
        EXPECT_EQ(skins.first, "skins/chars/misc/IR_HEAD0.dtx");
        EXPECT_EQ(skins.second.rfind("skins/chars/misc/IR_BODY", 0), 0u) << skins.second;
        EXPECT_NE(Flags1(model) & VisionMode::kInfraRedMark, 0u);
    }
    EXPECT_EQ(engine.VisionLayer(0), 0);
    EXPECT_EQ(engine.VisionLayer(1), 0);
    ASSERT_FALSE(engine.VisionTrackCalls().empty());
    EXPECT_EQ(engine.VisionTrackCalls().back().settings.m_Mode, 1);
    EXPECT_EQ(engine.VisionTrackCalls().back().settings.m_Enabled, 1);
    EXPECT_EQ(engine.VisionTrackCalls().back().settings.m_Wearer, Player().GetEngineObject());

    Frames(20);
    PressGoggles();
    EXPECT_FALSE(vision.IsActive());
    EXPECT_EQ(vision.GetState(), VisionMode::STATE_OFF);
    EXPECT_EQ(RemoteSkins(), normal);
    for (const auto& entry : normal) EXPECT_EQ(Flags1(entry.first) & VisionMode::kInfraRedMark, 0u);
    EXPECT_EQ(engine.VisionLayer(0), 1);
    EXPECT_EQ(engine.VisionLayer(1), 1);
    EXPECT_EQ(engine.VisionTrackCalls().back().settings.m_Enabled, 0);
    const auto runs = engine.ConsoleRuns();
    const std::vector<std::string> shadows(runs.begin() + static_cast<std::ptrdiff_t>(consoleMark), runs.end());
    EXPECT_NE(std::find(shadows.begin(), shadows.end(), "PlayerShadows 0"), shadows.end());
    EXPECT_EQ(shadows.back(), "PlayerShadows 1");
}

}  // namespace
