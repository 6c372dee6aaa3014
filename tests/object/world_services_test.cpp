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
    // The properties can be read only while the create record is at hand; applying them to the
    // object waits for the initial update, where the hook works through the object's handle.
    void OnPrecreate(ObjectCreateRecord* record) override { filter.ReadProps(record); }
    void OnInitialUpdate(uint32_t) override { filter.Apply(m_hObject); }

    TriggerFilter filter;
};

class TouchingCharacter : public CharacterBase {};

using kntest::g_NoProps;
// The names given here are the ones MakeProbe and MakeCharacter pass to CreateWorldObject, so each
// pair must stay equal.
ClassDefinition g_ServicesProbeClass = MakeClassDefinition<TriggerProbe>("KnTriggerProbe", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_ServicesActorClass = MakeClassDefinition<TouchingCharacter>("Actor", &g_ClassDef_BaseVirtual, 0, g_NoProps);

class TriggerFilterTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the registration below uses its engine; TearDown
        // undoes the steps in reverse, clearing the global pointer before the base fixture is torn
        // down.
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ServicesProbeClass, &g_ServicesActorClass};
        engine.RegisterClasses(classes, 2);
        g_pObjectDLLEngine = &engine;  // world objects read their properties through it
    }
    void TearDown() override {
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }

    // Creates a probe through the engine, so its creation hooks run, and returns the object behind
    // the handle. The result is null if that object is missing or is not a TriggerProbe.
    TriggerProbe* MakeProbe(const standin::PropertyValues& properties) {
        const ObjectHandle object = engine.CreateWorldObject({"KnTriggerProbe", properties});
        return dynamic_cast<TriggerProbe*>(engine.HandleToObject(object));
    }
    // The life state is written straight into the finished object, so a test can pick any state
    // without playing the character into it.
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

// Each row is one creation. With TM_Use at 1 the filter holds that bit and the object ends up with
// OF_RAY_HIT and user flags 1; a touch property gives OF_TOUCH_NOTIFY instead, and both kinds
// together give both flags. A property set to 0 counts the same as one left out.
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
        // A next time of zero means the gate starts open.
        EXPECT_EQ(probe->filter.m_NextTime, 0.0f);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(probe->m_hObject, &info));
        // The other creation flags are masked out, so the row speaks for these two alone.
        EXPECT_EQ(info.flags0 & (OF_RAY_HIT | OF_TOUCH_NOTIFY), c.createFlags);
        EXPECT_EQ(info.userFlags, c.userFlags);
    }
}

// The first use at 10.0 passes and closes the gate until 10.0 + 2.5 = 12.5. At 12.4 it is still
// closed, and at exactly 12.5 it is open, so the end of the delay is inclusive. These two sums are
// exact in a float, which lets the test stand right on the boundary.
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

    // With no properties the mask is empty and the delay zero: use is refused for want of its bit,
    // while CanTrigger looks at the time and not at the mask.
    TriggerProbe* unusable = MakeProbe({});
    EXPECT_FALSE(unusable->filter.CanUse()) << "without TM_Use nothing may use it";
    EXPECT_TRUE(unusable->filter.CanTrigger());
}

struct TouchCase {
    uint32_t mask;
    bool live;       // a character in play
    bool notInPlay;  // a character dead, down, looking on, frozen, or the officer at the cameras
    bool thing;
};

// One touch bit alone asks for a character (or human player) in play: a body
// lying in a volume, a player looking on or the officer's unseen body must not
// fire it or open a door; several bits let anything through.
TEST_F(TriggerFilterTest, TouchBitsNameWhoMayTouch) {
    const ObjectHandle live = MakeCharacter(3);
    std::vector<ObjectHandle> outOfPlay;
    for (int32_t state : {4, 5, 6, 7, 8, 10}) outOfPlay.push_back(MakeCharacter(state));
    // The officer keeps life state 3 like the live character, so the specialty alone must put it
    // out of play.
    const ObjectHandle officer = MakeCharacter(3);
    dynamic_cast<CharacterBase*>(engine.HandleToObject(officer))->m_Specialty = 7;
    outOfPlay.push_back(officer);
    // A second probe serves as the toucher that is not a character.
    TriggerProbe* thing = MakeProbe({});
    TriggerProbe* probe = MakeProbe({});
    ASSERT_NE(probe, nullptr);
    using F = TriggerFilter;
    // TM_NActorTouch alone turns away characters even when they are out of play, yet any two touch
    // bits admit everyone, so the actor and player bits together also pass the thing. TM_Use alone
    // is no touch bit and admits nobody.
    const TouchCase cases[] = {
        {0, false, false, false},
        {F::TM_ActorTouch, true, false, false},
        {F::TM_NActorTouch, false, false, true},
        {F::TM_PlayerTouch, true, false, false},
        {F::TM_ActorTouch | F::TM_NActorTouch, true, true, true},
        {F::TM_ActorTouch | F::TM_PlayerTouch, true, true, true},
        {F::TM_NActorTouch | F::TM_PlayerTouch, true, true, true},
        {F::TM_Use, false, false, false},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.mask);
        // One probe can serve all rows because it has no retrigger delay; with one, the first
        // passing touch would close the gate and the touchers after it would be refused whatever
        // the mask.
        probe->filter.SetMask(c.mask);
        EXPECT_EQ(probe->filter.CanTouch(live), c.live);
        for (ObjectHandle other : outOfPlay) EXPECT_EQ(probe->filter.CanTouch(other), c.notInPlay);
        EXPECT_EQ(probe->filter.CanTouch(thing->m_hObject), c.thing);
    }
}

// The one gate: a refused kind leaves it, a passing touch closes it for use
// and trigger alike; a zero or negative delay never closes it.
TEST_F(TriggerFilterTest, ARefusedToucherLeavesTheGateThatUseAndTouchShare) {
    const ObjectHandle character = MakeCharacter(3);
    TriggerProbe* thing = MakeProbe({});
    struct Case {
        const char* delay;
        bool secondPasses;
    } cases[] = {{"1.5", false}, {"0", true}, {"-2", true}, {"nan", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        // A fresh probe for each delay starts with an open gate, so no row inherits the closing of
        // the one before.
        TriggerProbe* probe = MakeProbe({{"TM_Use", "1"}, {"TM_ActorTouch", "1"}, {"RetrigDelay", c.delay}});
        core().SetTime(5.0f);
        EXPECT_FALSE(probe->filter.CanTouch(thing->m_hObject));
        EXPECT_TRUE(probe->filter.CanTouch(character)) << "the refused crate did not start the delay";
        // The clock stays at 5.0. With a delay of 1.5 the character's touch closed the gate until
        // 6.5, so use and trigger both fail; with the other delays both pass at the same instant.
        EXPECT_EQ(probe->filter.CanUse(), c.secondPasses);
        EXPECT_EQ(probe->filter.CanTrigger(), c.secondPasses);
    }
    TriggerProbe* nan = MakeProbe({{"RetrigDelay", "nan"}});
    EXPECT_EQ(nan->filter.m_RetrigDelay, 0.0f) << "a delay that is not a number reads as absent";
}

TEST_F(TriggerFilterTest, SetMaskReplacesTheWholeMask) {
    TriggerProbe* probe = MakeProbe({{"TM_ActorTouch", "1"}, {"TM_NActorTouch", "1"}, {"RetrigDelay", "3"}});
    probe->filter.SetMask(TriggerFilter::TM_Use);
    EXPECT_EQ(probe->filter.m_Mask, TriggerFilter::TM_Use);
    EXPECT_EQ(probe->filter.m_RetrigDelay, 3.0f);
    // The new mask has lost its touch bits, so this touch is refused and leaves the gate open. Had
    // it passed, the delay of 3 would make the use below fail.
    EXPECT_FALSE(probe->filter.CanTouch(MakeCharacter(3)));
    EXPECT_TRUE(probe->filter.CanUse());
}

}  // namespace
