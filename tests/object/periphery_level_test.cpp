// The level periphery in the AI level, with every class of the module: a
// counter sets off a sequencer that starts a fan and switches a node.
#include <gtest/gtest.h>

#include "object/level_markers.h"
#include "object/rotator.h"
#include "object/sequencer.h"
#include "object/server_utils.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_world.h"

namespace {

class PeripheryLevelTest : public kntest::AiWorldTest {};

TEST_F(PeripheryLevelTest, ACounterSetsOffTheChainOfTheLevel) {
    kntest::AiLevelOptions options;
    options.periphery = true;
    kntest::BuildAiLevel(options).Build(engine);
    auto* fan = dynamic_cast<Rotator*>(engine.HandleToObject(UTIL_FindObjectByName("Fan")));
    auto* pulse = dynamic_cast<lsdNode*>(engine.HandleToObject(UTIL_FindObjectByName("Pulse")));
    const ObjectHandle tally = UTIL_FindObjectByName("Tally");
    ASSERT_TRUE(fan && pulse && tally);
    for (int i = 0; i < 10; ++i) engine.RunFrame(0.01f);
    UTIL_TriggerObject(nullptr, tally);
    for (int i = 0; i < 100; ++i) engine.RunFrame(0.01f);
    EXPECT_EQ(fan->m_State, RotatorBase::STOPPED) << "one trigger of two";
    UTIL_TriggerObject(nullptr, tally);
    for (int i = 0; i < 60; ++i) engine.RunFrame(0.01f);
    EXPECT_EQ(fan->m_State, RotatorBase::ACCELERATING);
    EXPECT_EQ(pulse->m_Alive, 1);
    for (int i = 0; i < 50; ++i) engine.RunFrame(0.01f);
    EXPECT_EQ(pulse->m_Alive, 0);
}

}  // namespace
