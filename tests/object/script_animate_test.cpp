/*
 * Drives ScriptAnimate objects against a DestructibleModel crate in a fake engine and checks which
 * animation plays and who is told when it ends. Each orderer finds its target by name; a trigger
 * makes it order an animation on the crate's first tracker, and the end of that animation comes
 * back through the orderer to its "TriggerWhenDone" object. Tests look at both ends of that path:
 * the tracker's state through Main(), and the triggers heard by the listener named "Done". Time
 * passes only through Run(), so every wait is measured against the 500 ms given to "open" and
 * "spin".
 */
#include "object/script_animate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/destructible.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"

namespace {

constexpr char kCrateModel[] = "kn_anim_crate.abc";

class ScriptAnimateTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_ScriptAnimate, &g_ClassDef_DestructibleModel,
                                      &kntest::g_OrderListenerClass};
        engine.RegisterClasses(classes, std::size(classes));
        // Object code reaches the engine through this global, so it is set before the first object
        // is created.
        g_pObjectDLLEngine = &engine;
        // The position in this list is the index the tests compare with: "base" is 0, "open" 1 and
        // "spin" 2.
        core().SetModelAnims(kCrateModel, {"base", "open", "spin"});
        core().SetModelAnimLength(kCrateModel, 1, 500);
        core().SetModelAnimLength(kCrateModel, 2, 500);
        crate = Make("DestructibleModel", {{"Name", "Crate"}, {"Filename", kCrateModel}, {"ScriptAnimate", "1"}});
        done = kntest::MakeOrderListener(engine, "Done");
    }
    void TearDown() override {
        // Objects go first, while the global engine pointer is still set, so code that runs on
        // their removal can still use it.
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    ObjectHandle Make(const char* cls, const standin::PropertyValues& properties) {
        return engine.CreateWorldObject({cls, properties});
    }
    // Every orderer made here reports to "Done"; a test that needs another done target, or none,
    // calls Make itself.
    ObjectHandle Orderer(const char* name, const char* animation, bool loop = false, const char* target = "Crate") {
        return Make("ScriptAnimate", {{"Name", name},
                                      {"Target", target},
                                      {"Animation", animation},
                                      {"Loop", loop ? "1" : "0"},
                                      {"TriggerWhenDone", "Done"}});
    }
    // Runs whole 0.05 s frames until the time is covered, so the span can overshoot by up to a
    // frame. The waits below therefore keep well clear of the 0.5 s animation end.
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f) engine.RunFrame(0.05f);
    }
    // Takes a fresh snapshot on each call, so call it again after a trigger. The crate must
    // already have a tracker, since index 0 is read unchecked.
    standin::TrackerInfo Main() {
        standin::TrackerInfo info;
        core().InspectTracker(core().Trackers(crate)[0], &info);
        return info;
    }

    ObjectHandle crate = nullptr;
    kntest::OrderListener* done = nullptr;
};

TEST_F(ScriptAnimateTest, AFinishedAnimationTriggersTheDoneTargetOnce) {
    const ObjectHandle orderer = Orderer("Open", "open");
    Run(0.2f);
    UTIL_TriggerObject(nullptr, orderer);
    EXPECT_EQ(Main().anim, 1);
    EXPECT_FALSE(Main().looping);
    EXPECT_TRUE(engine.TrackerPlaying(core().Trackers(crate)[0]));
    // 0.3 s is short of the 0.5 s length, so nothing may be heard yet; the next wait brings the
    // total to 0.8 s, past the end. The last second would expose a repeated report.
    Run(0.3f);
    EXPECT_TRUE(done->heard.empty());
    Run(0.5f);
    ASSERT_EQ(done->heard.size(), 1u);
    EXPECT_EQ(done->heard[0].id, MID_TRIGGER);
    EXPECT_EQ(done->heard[0].sender, orderer);
    Run(1.0f);
    EXPECT_EQ(done->heard.size(), 1u);
}

// A trigger before the orderer's first update (an object updated earlier in
// the same frame) still gives the order, and its end is still reported.
TEST_F(ScriptAnimateTest, AnOrderTriggeredBeforeTheFirstUpdateGoesOut) {
    const ObjectHandle orderer = Orderer("Open", "open");
    UTIL_TriggerObject(nullptr, orderer);
    EXPECT_EQ(Main().anim, 1);
    EXPECT_TRUE(engine.TrackerPlaying(core().Trackers(crate)[0]));
    Run(1.0f);
    ASSERT_EQ(done->heard.size(), 1u);
    EXPECT_EQ(done->heard[0].sender, orderer);
}

// A loop never ends; a later order replaces the waiting orderer; a removed
// orderer is told nothing.
TEST_F(ScriptAnimateTest, OnlyTheLatestLiveOrdererOfAnEndingAnimationHears) {
    const ObjectHandle looping = Orderer("Loop", "spin", true);
    const ObjectHandle first = Orderer("First", "open");
    // Has no done target and asks to stay out of the main tracker, so it shows both that the
    // replaced orderer stays silent and that "InMainTracker" 0 makes no difference here.
    const ObjectHandle second = Make("ScriptAnimate", {{"Target", "Crate"}, {"Animation", "spin"}, {"InMainTracker", "0"}});
    Run(0.2f);
    UTIL_TriggerObject(nullptr, looping);
    EXPECT_TRUE(Main().looping);
    Run(2.0f);
    EXPECT_TRUE(done->heard.empty()) << "a loop never reports done";

    UTIL_TriggerObject(nullptr, first);
    // Only 0.2 s of the 0.5 s "open" has played, so the first orderer is still waiting when the
    // second order replaces it.
    Run(0.2f);
    UTIL_TriggerObject(nullptr, second);
    EXPECT_EQ(Main().anim, 2) << "the main tracker, whatever the order says";
    Run(1.0f);
    EXPECT_TRUE(done->heard.empty()) << "the first orderer was replaced; the second has no done target";

    UTIL_TriggerObject(nullptr, first);
    // Removed in mid-animation; the following second runs past the end, when a report to the dead
    // orderer would be due.
    engine.RemoveObject(first);
    Run(1.0f);
    EXPECT_TRUE(done->heard.empty());
}

// A chain of animations on one model, each ordered by the end of the one
// before, tells every orderer in its turn.
TEST_F(ScriptAnimateTest, AnAnimationOrderedByTheEndOfTheLastIsAnsweredToo) {
    const ObjectHandle open = Make(
        "ScriptAnimate", {{"Name", "Open"}, {"Target", "Crate"}, {"Animation", "open"}, {"TriggerWhenDone", "Spin"}});
    const ObjectHandle spin = Orderer("Spin", "spin");
    Run(0.2f);
    UTIL_TriggerObject(nullptr, open);
    // "open" ends after about 0.5 s and "spin" then starts, so at 0.7 s "spin" has played for only
    // about 0.2 s. The second 0.7 s carries it past its own end.
    Run(0.7f);
    EXPECT_EQ(Main().anim, 2) << "the end of the first started the second";
    EXPECT_TRUE(done->heard.empty());
    Run(0.7f);
    ASSERT_EQ(done->heard.size(), 1u);
    EXPECT_EQ(done->heard[0].sender, spin);
}

// An animation the model lacks plays "base"; with no "base" either nothing plays.
TEST_F(ScriptAnimateTest, AMissingAnimationFallsBackToBase) {
    // Puts the tracker on index 1 first, so that reading 0 later proves the fallback and not a
    // value left from the start.
    UTIL_TriggerObject(nullptr, Orderer("Open", "open"));
    Run(0.2f);
    const ObjectHandle missing = Orderer("Missing", "wave");
    Run(0.2f);
    UTIL_TriggerObject(nullptr, missing);
    EXPECT_EQ(Main().anim, 0);

    core().SetModelAnims("kn_baseless.abc", {"idle"});
    Make("DestructibleModel", {{"Name", "Plain"}, {"Filename", "kn_baseless.abc"}, {"ScriptAnimate", "1"}});
    const ObjectHandle plain = Orderer("ForPlain", "wave", false, "Plain");
    Run(0.2f);
    UTIL_TriggerObject(nullptr, plain);
    Run(1.0f);
    EXPECT_TRUE(done->heard.empty());
}

TEST_F(ScriptAnimateTest, UnresolvedTargetsAreReportedOnce) {
    // No "Target" is given, so the first lookup fails on an empty name and "AimAt" fails on its
    // own. Half a second is many updates, yet two lines are expected, so the lookups are not
    // repeated.
    Make("ScriptAnimate", {{"Name", "Lost"}, {"AimAt", "Nowhere"}});
    Run(0.5f);
    std::vector<std::string> texts;
    for (const auto& error : core().Errors()) texts.push_back(error.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "ScriptAnimate::OnUpdate: The object Lost couldn't find the target named .\n",
                         "ScriptAnimate::OnUpdate: The object Lost couldn't find the target named Nowhere.\n"}));
}

}  // namespace
