/*
 * Drives two relay objects and checks what they send on, by reading the messages recorded in the
 * `heard` lists of named listeners. The fixture registers the classes, then makes the Target and
 * Goal listeners that the relays name in their properties. A test makes a relay, in most cases
 * runs its two updates by hand, triggers it and compares what arrived. The tests step no frames
 * themselves, so the order of the direct OnUpdate calls and triggers decides the outcome.
 */
#include "object/script_relays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"

namespace {

class ScriptRelayTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        // Registration has to come before the two Listener calls below, since they create objects
        // of one of these classes.
        ClassDefinition* classes[] = {&g_ClassDef_Script, &g_ClassDef_WaitForThreeLAWTriggersHack,
                                      &kntest::g_OrderListenerClass, &kntest::g_TraineeClass};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        // The table is static and outlives a test, so it is emptied on both sides; a leftover
        // entry at index 0 could be taken for the trainee.
        ClientIndexTable::Clear();
        target = Listener("Target");
        goal = Listener("Goal");
    }
    void TearDown() override {
        // Objects go while g_pObjectDLLEngine is still set, so code that runs on their removal can
        // still reach the engine.
        engine.RemoveAllObjects();
        ClientIndexTable::Clear();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }

    kntest::OrderListener* Listener(const char* name) { return kntest::MakeOrderListener(engine, name); }
    ObjectHandle Trainee() { return kntest::MakeTrainee(engine); }
    // Made and past both its updates.
    template <class T>
    T* Ready(const char* cls, const standin::PropertyValues& properties) {
        auto* made = dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, properties})));
        // Direct calls take no engine time. A script with FireImmediately fires itself during the
        // second one, so its order is already in `heard` when this returns.
        made->OnUpdate();
        made->OnUpdate();
        return made;
    }
    // The default of -1 writes nothing, which gives a message with no byte to read; 0 to 255 go
    // out as one byte. The sender is null, and the message made here is released here after
    // sending.
    void Send(ObjectHandle to, uint8_t id, int byte = -1) {
        EngineMessage* message = NewServerMessage();
        if (byte >= 0) message->WriteByte(static_cast<uint8_t>(byte));
        engine.SendToObject(message, id, nullptr, to, 0);
        message->Release();
    }

    kntest::OrderListener* target = nullptr;
    kntest::OrderListener* goal = nullptr;
};

// Matching is by exact case: "trigger" and the unknown "Jump" both end up as MID_SET_ACTIVE with
// byte 0, the same order as "Activate".
TEST_F(ScriptRelayTest, TheMessageNamesTheOrder) {
    struct Case {
        const char* message;
        uint8_t id;
        uint8_t byte;
    } cases[] = {{"Activate", MID_SET_ACTIVE, 0}, {"Deactivate", MID_SET_ACTIVE, 1}, {"Reset", MID_SET_ACTIVE, 2},
                 {"Trigger", MID_TRIGGER, 0},     {"trigger", MID_SET_ACTIVE, 0},    {"Jump", MID_SET_ACTIVE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // All cases share one target, so without this the size check of 1 would fail from the
        // second case on.
        target->heard.clear();
        auto* script = Ready<Script>("Script", {{"Target", "Target"}, {"Message", c.message}});
        UTIL_TriggerObject(nullptr, script->m_hObject);
        ASSERT_EQ(target->heard.size(), 1u);
        EXPECT_EQ(target->heard[0].id, c.id);
        EXPECT_EQ(target->heard[0].byte, c.byte);
        EXPECT_EQ(target->heard[0].sender, script->m_hObject);
    }
}

// A deactivated script orders and credits nothing, FireImmediately included;
// byte 0 wakes it, 2 (a reset) changes nothing.
TEST_F(ScriptRelayTest, TheActiveSwitchGatesOrdersAndCredit) {
    auto* script = dynamic_cast<Script*>(engine.HandleToObject(engine.CreateWorldObject(
        {"Script", {{"Target", "Target"}, {"Objective", "Goal"}, {"Active", "0"}, {"FireImmediately", "1"}}})));
    script->OnUpdate();
    script->OnUpdate();
    // Both updates are spent and none is scheduled, so the FireImmediately shot is not merely
    // postponed.
    EXPECT_EQ(engine.GetNextUpdate(script->m_hObject), 0.0f);
    UTIL_TriggerObject(nullptr, script->m_hObject);
    EXPECT_TRUE(target->heard.empty());
    EXPECT_TRUE(goal->heard.empty());
    Send(script->m_hObject, MID_SET_ACTIVE, 2);
    // A switch message without its byte must not wake the script either; the trigger after it
    // still reaches nobody.
    Send(script->m_hObject, MID_SET_ACTIVE);
    UTIL_TriggerObject(nullptr, script->m_hObject);
    EXPECT_TRUE(target->heard.empty());
    Send(script->m_hObject, MID_SET_ACTIVE, 0);
    UTIL_TriggerObject(nullptr, script->m_hObject);
    // One entry each shows that the blocked triggers were dropped and not saved up for the moment
    // of waking. With no Message property the order is MID_SET_ACTIVE.
    EXPECT_EQ(target->Ids(), std::vector<uint8_t>{MID_SET_ACTIVE});
    EXPECT_EQ(goal->Ids(), std::vector<uint8_t>{0});

    target->heard.clear();
    Ready<Script>("Script", {{"Target", "Target"}, {"Message", "Trigger"}, {"FireImmediately", "1"}});
    EXPECT_EQ(target->Ids(), std::vector<uint8_t>{MID_TRIGGER}) << "it fired itself on its second update";
}

// A trigger that comes before the script's first update (an object updated
// earlier in the same frame) still orders the target and credits the objective.
TEST_F(ScriptRelayTest, ATriggerBeforeTheFirstUpdateIsPassedOn) {
    // Ready is avoided here because it would run both updates before the trigger could arrive.
    auto* script = dynamic_cast<Script*>(engine.HandleToObject(
        engine.CreateWorldObject({"Script", {{"Target", "Target"}, {"Objective", "Goal"}, {"Message", "Trigger"}}})));
    ASSERT_NE(script, nullptr);
    UTIL_TriggerObject(nullptr, script->m_hObject);
    EXPECT_EQ(target->Ids(), std::vector<uint8_t>{MID_TRIGGER});
    EXPECT_EQ(goal->Ids(), std::vector<uint8_t>{0});
    // Its updates keep their times: the self-trigger still waits for the second.
    script->OnUpdate();
    // The first update sets the second one 0.1 ahead, just as it would have without the early
    // trigger.
    EXPECT_EQ(engine.GetNextUpdate(script->m_hObject), 0.1f);
}

// The credit names the trainee at client index 0; without one it carries none.
TEST_F(ScriptRelayTest, CreditsTheObjectiveForTheTrainee) {
    // No Target is given, so this also shows that the credit does not depend on having one.
    auto* script = Ready<Script>("Script", {{"Objective", "Goal"}});
    UTIL_TriggerObject(nullptr, script->m_hObject);
    const ObjectHandle trainee = Trainee();
    // The same script is triggered again with no update in between, so the trainee must be looked
    // up at each trigger and not kept from creation.
    UTIL_TriggerObject(nullptr, script->m_hObject);
    ASSERT_EQ(goal->heard.size(), 2u);
    EXPECT_EQ(goal->heard[0].object, nullptr);
    EXPECT_EQ(goal->heard[0].sender, nullptr);
    EXPECT_EQ(goal->heard[1].object, trainee);
    EXPECT_EQ(goal->heard[1].sender, trainee);
}

// The third trigger alone passes on, from the trainee; the latest hack made is
// the one found, and removing an older one does not unregister it.
TEST_F(ScriptRelayTest, TheHackPassesOnTheThirdTriggerOfTheLatest) {
    const ObjectHandle trainee = Trainee();
    auto* older = Ready<WaitForThreeLAWTriggersHack>("WaitForThreeLAWTriggersHack", {{"Target", "Goal"}});
    auto* newer = Ready<WaitForThreeLAWTriggersHack>("WaitForThreeLAWTriggersHack", {{"Target", "Target"}});
    EXPECT_EQ(WaitForThreeLAWTriggersHack::Find(), newer->m_hObject);
    engine.RemoveObject(older->m_hObject);
    // Removal is queued until the flush, so Find is checked after it, when the older hack is
    // really gone.
    core().FlushRemovals();
    EXPECT_EQ(WaitForThreeLAWTriggersHack::Find(), newer->m_hObject);
    // The triggers carry no sender, yet the one message passed on names the trainee, so the sender
    // is filled in by the hack.
    for (int i = 0; i < 5; ++i) UTIL_TriggerObject(nullptr, WaitForThreeLAWTriggersHack::Find());
    ASSERT_EQ(target->heard.size(), 1u);
    EXPECT_EQ(target->heard[0].sender, trainee);
    engine.RemoveObject(newer->m_hObject);
    core().FlushRemovals();
    EXPECT_EQ(WaitForThreeLAWTriggersHack::Find(), nullptr);
}

}  // namespace
