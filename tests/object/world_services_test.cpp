#include "object/world_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/character_base.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// A level object carrying a trigger filter, as the objects that embed one do.
class TriggerProbe : public BaseVirtual {
public:
    void OnPrecreate(ObjectCreateRecord* record) override { filter.ReadProps(record); }
    void OnInitialUpdate(uint32_t) override { filter.Apply(m_hObject); }

    TriggerFilter filter;
};

class TouchingCharacter : public CharacterBase {};

using kntest::g_NoProps;
ClassDefinition g_ServicesProbeClass = MakeClassDefinition<TriggerProbe>("KnTriggerProbe", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_ServicesActorClass = MakeClassDefinition<TouchingCharacter>("Actor", &g_ClassDef_BaseVirtual, 0, g_NoProps);

class TriggerFilterTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ServicesProbeClass, &g_ServicesActorClass};
        engine.RegisterClasses(classes, 2);
        g_pObjectDLLEngine = &engine;  // world objects read their properties through it
    }
    void TearDown() override {
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }

    TriggerProbe* MakeProbe(const standin::PropertyValues& properties) {
        const ObjectHandle object = engine.CreateWorldObject({"KnTriggerProbe", properties});
        return dynamic_cast<TriggerProbe*>(engine.HandleToObject(object));
    }
    ObjectHandle MakeCharacter(int32_t lifeState) {
        const ObjectHandle object = engine.CreateWorldObject({"Actor", {}});
        dynamic_cast<CharacterBase*>(engine.HandleToObject(object))->m_LifeState = lifeState;
        return object;
    }
};

struct PropsCase {
    standin::PropertyValues properties;
    uint32_t mask;
    float delay;
    uint32_t createFlags;  // of ray hit and touch notify
    uint32_t userFlags;
};

TEST_F(TriggerFilterTest, ReadsItsPropertiesIntoMaskDelayAndCreateFlags) {
    const PropsCase cases[] = {
        {{}, 0, 0.0f, 0, 0},
        {{{"TM_Use", "1"}}, TriggerFilter::TM_Use, 0.0f, OF_RAY_HIT, 1},
        {{{"TM_Use", "0"}, {"RetrigDelay", "2.5"}}, 0, 2.5f, 0, 0},
        {{{"TM_PlayerTouch", "1"}, {"TM_NActorTouch", "1"}}, TriggerFilter::TM_PlayerTouch | TriggerFilter::TM_NActorTouch,
         0.0f, OF_TOUCH_NOTIFY, 0},
        {{{"TM_Use", "1"}, {"TM_ActorTouch", "1"}}, TriggerFilter::TM_Use | TriggerFilter::TM_ActorTouch, 0.0f,
         OF_RAY_HIT | OF_TOUCH_NOTIFY, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const PropsCase& c = cases[i];
        TriggerProbe* probe = MakeProbe(c.properties);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->filter.m_Mask, c.mask);
        EXPECT_EQ(probe->filter.m_RetrigDelay, c.delay);
        EXPECT_EQ(probe->filter.m_NextTime, 0.0f);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(probe->m_hObject, &info));
        EXPECT_EQ(info.flags0 & (OF_RAY_HIT | OF_TOUCH_NOTIFY), c.createFlags);
        EXPECT_EQ(info.userFlags, c.userFlags);
    }
}

TEST_F(TriggerFilterTest, TheTimeGateHoldsForTheRetriggerDelay) {
    TriggerProbe* probe = MakeProbe({{"TM_Use", "1"}, {"RetrigDelay", "2.5"}});
    ASSERT_NE(probe, nullptr);
    core().SetTime(10.0f);
    EXPECT_TRUE(probe->filter.CanUse());
    EXPECT_FALSE(probe->filter.CanUse());
    core().SetTime(12.4f);
    EXPECT_FALSE(probe->filter.CanTrigger());
    core().SetTime(12.5f);
    EXPECT_TRUE(probe->filter.CanTrigger());

    TriggerProbe* unusable = MakeProbe({});
    EXPECT_FALSE(unusable->filter.CanUse()) << "without TM_Use nothing may use it";
    EXPECT_TRUE(unusable->filter.CanTrigger());
}

struct TouchCase {
    uint32_t mask;
    bool liveCharacter;
    bool deadCharacter;
    bool thing;
};

TEST_F(TriggerFilterTest, TouchBitsNameWhoMayTouch) {
    const ObjectHandle live = MakeCharacter(3);
    const ObjectHandle observing = MakeCharacter(7);
    const ObjectHandle dead = MakeCharacter(6);
    TriggerProbe* thing = MakeProbe({});
    TriggerProbe* probe = MakeProbe({});
    ASSERT_NE(probe, nullptr);
    const TouchCase cases[] = {
        {0, false, false, false},
        {TriggerFilter::TM_ActorTouch, true, false, false},
        {TriggerFilter::TM_NActorTouch, false, false, true},
        {TriggerFilter::TM_PlayerTouch, true, false, false},
        {TriggerFilter::TM_ActorTouch | TriggerFilter::TM_NActorTouch, true, true, true},
        {TriggerFilter::TM_Use, false, false, false},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.mask);
        probe->filter.m_Mask = c.mask;
        EXPECT_EQ(probe->filter.CanTouch(live), c.liveCharacter);
        EXPECT_EQ(probe->filter.CanTouch(observing), c.liveCharacter);
        EXPECT_EQ(probe->filter.CanTouch(dead), c.deadCharacter);
        EXPECT_EQ(probe->filter.CanTouch(thing->m_hObject), c.thing);
    }
}

}  // namespace
