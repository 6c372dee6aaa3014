/*
 * Checks when, in what order and for whom a Sequencer and a Counter trigger their targets. Targets
 * are FiredLog objects that append to the global g_Fired, which the tests read back after stepping
 * the engine in small frames. The sequencer needs those frames because it works from timed
 * updates, while the counter answers within the trigger call itself.
 */
#include "object/sequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"

namespace {

// Logs each trigger it takes: its own name, the time and the sender.
struct Fired {
    std::string name;
    float time;
    ObjectHandle sender;
};
// Shared by every log object and test, so SetUp empties it; entries stand in the order of firing.
std::vector<Fired> g_Fired;

class FiredLog : public BaseVirtual {
public:
    void OnTrigger(ObjectHandle sender) override {
        char name[64] = {};
        g_pEngine->GetObjectNameBuf(m_hObject, name, sizeof(name));
        g_Fired.push_back({name, g_pEngine->GetTime(), sender});
    }
};
PropertyDefinition g_LogProps[] = {NoProperty()};
ClassDefinition g_FiredLogClass = MakeClassDefinition<FiredLog>("KnFiredLog", &g_ClassDef_BaseVirtual, 0, g_LogProps);

class SequencerTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_Sequencer, &g_ClassDef_Counter, &g_FiredLogClass};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        g_Fired.clear();
        // A, B and C serve as targets. Player is the same kind of object but is used just as a
        // sender handle, so it adds no entries.
        for (const char* name : {"A", "B", "C", "Player"}) engine.CreateWorldObject({"KnFiredLog", {{"Name", name}}});
        player = UTIL_FindObjectByName("Player");
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    template <class T>
    T* Make(const char* cls, const standin::PropertyValues& properties) {
        return dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, properties})));
    }
    // Steps of 0.01 are summed in floating point; the 1e-4 margin keeps a sum that lands just
    // under `seconds` from adding a frame. Run(0.5f) is thus 50 frames.
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) engine.RunFrame(0.01f);
    }

    ObjectHandle player = nullptr;
};

// Equal times fire together in numbering order, the run passes on who set it
// off, a trigger during the run is ignored and one after it starts again.
TEST_F(SequencerTest, FiresByTimeWithTheSenderThatSetItOff) {
    // Sorted by time, B and C at 1 come before A at 2, and B precedes C since its number is lower.
    auto* sequencer = Make<Sequencer>("Sequencer", {{"Target1", "A"}, {"Time1", "2"}, {"Target2", "B"}, {"Time2", "1"},
                                                   {"Target3", "C"}, {"Time3", "1"}, {"Time4", "0.5"}});
    const float start = engine.GetTime();
    UTIL_TriggerObject(player, sequencer->m_hObject);
    Run(0.5f);
    // This falls at 0.5, mid-run, with a null sender. Had it restarted the run or replaced the
    // sender, the due times or the player checks below would fail.
    UTIL_TriggerObject(nullptr, sequencer->m_hObject);
    Run(2.0f);
    ASSERT_EQ(g_Fired.size(), 3u) << "Time4 without Target4 is no entry";
    const char* order[] = {"B", "C", "A"};
    const float due[] = {1.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_Fired[i].name, order[i]);
        // An entry fires on the first frame at or after its time, so it may be late by one 0.01
        // frame plus rounding.
        EXPECT_NEAR(g_Fired[i].time - start, due[i], 0.011f);
        EXPECT_EQ(g_Fired[i].sender, player);
    }
    EXPECT_FALSE(sequencer->IsRunning());
    // Exact equality is meant: both entries must fire in the same frame, not in neighbouring ones.
    EXPECT_EQ(g_Fired[0].time, g_Fired[1].time);
    UTIL_TriggerObject(nullptr, sequencer->m_hObject);
    Run(2.1f);
    EXPECT_EQ(g_Fired.size(), 6u) << "a finished sequence starts again";
}

// Times of 0 or below fire at the soonest update; a sequencer with no target
// counts as running for good and fires nothing.
TEST_F(SequencerTest, NoTimeFiresAtOnceAndNoTargetsRunsForGood) {
    // Target5 has no time and counts as 0. The unused numbers 2 to 4 do not end the list.
    auto* soon = Make<Sequencer>("Sequencer", {{"Target1", "A"}, {"Time1", "-3"}, {"Target5", "B"}});
    UTIL_TriggerObject(player, soon->m_hObject);
    EXPECT_NEAR(engine.GetNextUpdate(soon->m_hObject), 0.001f, 1e-5f);
    Run(0.01f);
    ASSERT_EQ(g_Fired.size(), 2u);
    EXPECT_EQ(g_Fired[0].name, "A");
    EXPECT_EQ(g_Fired[1].name, "B");

    auto* empty = Make<Sequencer>("Sequencer", {{"Time1", "1"}});
    UTIL_TriggerObject(player, empty->m_hObject);
    Run(1.0f);
    EXPECT_TRUE(empty->IsRunning());
    // No update is scheduled, so nothing will come along to end the run, and IsRunning stays true.
    EXPECT_EQ(engine.GetNextUpdate(empty->m_hObject), 0.0f);
    EXPECT_EQ(g_Fired.size(), 2u);
}

// A removed sender is passed on as none.
TEST_F(SequencerTest, ARemovedSenderIsPassedOnAsNone) {
    auto* sequencer = Make<Sequencer>("Sequencer", {{"Target1", "A"}, {"Time1", "0.5"}});
    UTIL_TriggerObject(player, sequencer->m_hObject);
    engine.RemoveObject(player);
    // The flush completes the removal before the entry falls due at 0.5, so the stored sender must
    // be cleared while the sequence waits.
    core().FlushRemovals();
    Run(0.6f);
    ASSERT_EQ(g_Fired.size(), 1u);
    EXPECT_EQ(g_Fired[0].sender, nullptr);
}

// The limit text becomes a whole number: 2.9 is cut to 2, -4 is raised to 0 and 1e12 is held at
// 2147483647, the largest int32_t. A limit of 0 fires nothing and prints a warning.
TEST_F(SequencerTest, CounterFiresEveryLimitFromItself) {
    struct Case {
        const char* limit;
        int32_t held;
        std::vector<int> firings;  // trigger numbers, from 1, that fire
    } cases[] = {
        {"3", 3, {3, 6, 9}},
        {"2.9", 2, {2, 4, 6, 8}},
        {"0", 0, {}},
        {"-4", 0, {}},
        {"1e12", 2147483647, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        g_Fired.clear();
        // The warning is looked for in the first console line, so lines from earlier cases must
        // go.
        core().ClearConsoleLines();
        auto* counter = Make<Counter>("Counter", {{"Name", "Tally"}, {"Limit", c.limit}, {"Target", "A"}});
        EXPECT_EQ(counter->m_Limit, c.held);
        std::vector<int> fired;
        for (int i = 1; i <= 9; ++i) {
            UTIL_TriggerObject(player, counter->m_hObject);
            // Growth of g_Fired across one call marks trigger i as a firing one; with limit 3 that
            // gives 3, 6 and 9.
            if (g_Fired.size() > fired.size()) fired.push_back(i);
        }
        EXPECT_EQ(fired, c.firings);
        // Unlike the sequencer, the counter puts itself forward as sender, although player
        // triggered it.
        for (const Fired& f : g_Fired) EXPECT_EQ(f.sender, counter->m_hObject);
        const bool warned = !core().ConsoleLines().empty() &&
                            core().ConsoleLines()[0].find("Counter \"Tally\" has a limit of 0") != std::string::npos;
        EXPECT_EQ(warned, c.held == 0);
        // Each case makes a counter named Tally, so the old one is fully removed before the next.
        engine.RemoveObject(counter->m_hObject);
        core().FlushRemovals();
    }
}

}  // namespace
