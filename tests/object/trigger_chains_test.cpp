// Level files wire relays into chains: loops and wide fan-outs must end
// within the message that set them off, and ordinary chains still run at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/script_relays.h"
#include "object/sequencer.h"
#include "object/server_utils.h"
#include "object/trigger_volumes.h"
#include "tests/support/engine_fixture.h"

namespace {

// Counts the triggers it takes.
int g_Heard = 0;
class Ear : public BaseVirtual {
public:
    void OnTrigger(ObjectHandle) override { ++g_Heard; }
};
PropertyDefinition g_EarProps[] = {NoProperty()};
ClassDefinition g_EarClass = MakeClassDefinition<Ear>("KnChainEar", &g_ClassDef_BaseVirtual, 0, g_EarProps);

class TriggerChainTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_BaseVirtual, &g_ClassDef_Sequencer, &g_ClassDef_Counter,
                                      &g_ClassDef_Trigger,     &g_ClassDef_Script,    &g_EarClass};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        core().SetTime(1.0f);
        g_Heard = 0;
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }

public:
    ObjectHandle Make(const char* cls, const standin::PropertyValues& properties) {
        return engine.CreateWorldObject({cls, properties});
    }

protected:
    // Scripts find their targets on their first update.
    void Settle() {
        for (int i = 0; i < 30; ++i) engine.RunFrame(0.01f);
    }
    std::vector<std::string> CutLines() {
        std::vector<std::string> cut;
        for (const std::string& line : core().ConsoleLines())
            if (line.find("dropped") != std::string::npos || line.find("refused") != std::string::npos)
                cut.push_back(line);
        return cut;
    }
};

// Each wiring loops back into itself with no delay. A trigger to its first
// object ends within the call with one console line naming the object where
// the chain was cut, the messages handled stay bounded, and the next trigger
// is a chain of its own that is cut again.
TEST_F(TriggerChainTest, LoopsEndWithinTheMessageThatSetThemOff) {
    struct Wiring {
        const char* what;
        void (*build)(TriggerChainTest*);
    } wirings[] = {
        {"counter with limit 1 firing itself",
         [](TriggerChainTest* t) { t->Make("Counter", {{"Name", "Loop"}, {"Limit", "1"}, {"Target", "Loop"}}); }},
        {"trigger volume without delays firing itself",
         [](TriggerChainTest* t) { t->Make("Trigger", {{"Name", "Loop"}, {"RetrigDelay", "0"}, {"Target", "Loop"}}); }},
        {"two scripts triggering each other",
         [](TriggerChainTest* t) {
             t->Make("Script", {{"Name", "Loop"}, {"Message", "Trigger"}, {"Target", "Back"}});
             t->Make("Script", {{"Name", "Back"}, {"Message", "Trigger"}, {"Target", "Loop"}});
         }},
        {"three counters of one name firing that name",
         [](TriggerChainTest* t) {
             for (int i = 0; i < 3; ++i) t->Make("Counter", {{"Name", "Loop"}, {"Limit", "1"}, {"Target", "Loop"}});
         }},
        {"sixty-four trigger volumes of one name firing that name",
         [](TriggerChainTest* t) {
             for (int i = 0; i < 64; ++i)
                 t->Make("Trigger", {{"Name", "Loop"}, {"RetrigDelay", "-1"}, {"Target", "Loop"}});
         }},
        {"counter firing a crowd that holds itself",
         [](TriggerChainTest* t) {
             t->Make("Counter", {{"Name", "Loop"}, {"Limit", "1"}, {"Target", "Crowd"}});
             for (int i = 0; i < 20; ++i) t->Make("KnChainEar", {{"Name", "Crowd"}});
             t->Make("Counter", {{"Name", "Crowd"}, {"Limit", "1"}, {"Target", "Loop"}});
         }},
    };
    for (const Wiring& w : wirings) {
        SCOPED_TRACE(w.what);
        engine.RemoveAllObjects();
        w.build(this);
        Make("KnChainEar", {{"Name", "Loop"}});
        Settle();
        for (int round = 1; round <= 2; ++round) {
            core().ClearConsoleLines();
            g_Heard = 0;
            UTIL_TriggerObject(nullptr, UTIL_FindObjectByName("Loop"));
            const std::vector<std::string> cut = CutLines();
            ASSERT_EQ(cut.size(), 1u) << "round " << round;
            EXPECT_NE(cut[0].find("\"Loop\""), std::string::npos) << cut[0];
            EXPECT_LE(g_Heard, BaseVirtual::kMaxChainMessages);
        }
    }
}

// Chains a level means to build still run in full at once: a row of relays as
// deep as the bound allows, and one trigger fanned out to a crowd whose members
// each fan out again.
TEST_F(TriggerChainTest, OrdinaryChainsRunInFullAtOnce) {
    const int relays = BaseVirtual::kMaxNestedMessages - 1;
    for (int i = 0; i < relays; ++i) {
        const std::string name = "Step" + std::to_string(i);
        const std::string next = i + 1 < relays ? "Step" + std::to_string(i + 1) : "End";
        Make(i % 2 ? "Counter" : "Trigger",
             {{"Name", name}, {"Limit", "1"}, {"RetrigDelay", "0"}, {"Target", next}});
    }
    Make("KnChainEar", {{"Name", "End"}});
    Make("Trigger", {{"Name", "Wide"}, {"Target", "Crowd"}});
    for (int i = 0; i < 64; ++i) Make("Counter", {{"Name", "Crowd"}, {"Limit", "1"}, {"Target", "Ears"}});
    for (int i = 0; i < 50; ++i) Make("KnChainEar", {{"Name", "Ears"}});
    Settle();
    core().ClearConsoleLines();

    UTIL_TriggerNamedObjects(nullptr, "Step0");
    EXPECT_EQ(g_Heard, 1);
    g_Heard = 0;
    UTIL_TriggerNamedObjects(nullptr, "Wide");
    EXPECT_EQ(g_Heard, 64 * 50);
    EXPECT_TRUE(CutLines().empty());
}

// Two sequencers that fire each other pass the trigger on at their updates,
// not within the message: the pair ticks once a frame for as long as it runs.
TEST_F(TriggerChainTest, SequencersFiringEachOtherTickOnceAFrame) {
    Make("Sequencer", {{"Name", "Tick"}, {"Target1", "Tock"}, {"Target2", "Ear"}});
    Make("Sequencer", {{"Name", "Tock"}, {"Target1", "Tick"}});
    Make("KnChainEar", {{"Name", "Ear"}});
    Settle();
    core().ClearConsoleLines();
    UTIL_TriggerNamedObjects(nullptr, "Tick");
    EXPECT_EQ(g_Heard, 0);
    for (int frame = 0; frame < 100; ++frame) engine.RunFrame(0.01f);
    EXPECT_EQ(g_Heard, 50);
    EXPECT_TRUE(CutLines().empty());
}

}  // namespace
