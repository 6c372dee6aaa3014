/*
 * Tests ScriptCodeSnippet, an object that runs a named CodeSnippet and triggers one target when
 * the snippet is done or another when its time runs out. Most tests replace the real snippet with
 * a HandSnippet, whose end they choose through a flag, and call OnUpdate directly so that each
 * call is one counted step. A trigger arms the snippet and starts the timeout; the outcome is read
 * from the listeners "Done" and "Late" and from the object's own fields. The remaining tests cover
 * name lookup, the choice of snippet by name and the list offered to the editor.
 */
#include "object/script_code_snippet.h"

#include <gtest/gtest.h>

#include <memory>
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

// A snippet a test finishes by hand.
class HandSnippet : public CodeSnippet {
public:
    // Keeps the resolved arguments for the tests to read and counts its calls, so that a second
    // first update would show.
    void OnRealFirstUpdate(ObjectHandle, ObjectHandle a1, ObjectHandle a2, int32_t n) override {
        arg1 = a1;
        arg2 = a2;
        number = n;
        ++firstUpdates;
    }
    // Being done is reported once per arming: it disarms itself as it returns true, so the next
    // update reads false even with the flag still set. A new trigger while the flag is set makes
    // it done again.
    bool IsDone() override {
        if (!m_Armed || !m_Active || !finished) return false;
        m_Armed = 0;
        return true;
    }
    ObjectHandle arg1 = nullptr, arg2 = nullptr;
    int32_t number = 0;
    int firstUpdates = 0;
    // Stays set until the test clears it.
    bool finished = false;
};

class SnippetObjectTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_ScriptCodeSnippet, &kntest::g_OrderListenerClass,
                                      &kntest::g_TraineeClass};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        // The table is static and outlives a test, so it is cleared on both sides to keep entries
        // from leaking between tests.
        ClientIndexTable::Clear();
        done = Listener("Done");
        late = Listener("Late");
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        ClientIndexTable::Clear();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    kntest::OrderListener* Listener(const char* name) { return kntest::MakeOrderListener(engine, name); }
    // Gives null if the created object is not a ScriptCodeSnippet.
    ScriptCodeSnippet* Make(standin::PropertyValues properties) {
        return dynamic_cast<ScriptCodeSnippet*>(
            engine.HandleToObject(engine.CreateWorldObject({"ScriptCodeSnippet", properties})));
    }
    // A snippet object run by a hand snippet, past its first update.
    ScriptCodeSnippet* WithHand(standin::PropertyValues properties, HandSnippet** hand) {
        // A known name keeps creation free of an error report; the snippet it selects is replaced
        // before it ever updates.
        properties.push_back({"CodeSnippet", "WAIT_FOR_TRIGGER"});
        ScriptCodeSnippet* object = Make(properties);
        auto owned = std::make_unique<HandSnippet>();
        *hand = owned.get();
        // The object takes ownership, so the pointer handed to the test is borrowed and must not
        // be deleted or used once the object drops the snippet.
        object->m_pSnippet = std::move(owned);
        // This first update resolves the names, so listeners and other named objects must exist
        // before WithHand is called.
        object->OnUpdate();
        return object;
    }
    // Updates until the listener hears something; the count of updates.
    int UpdatesUntilHeard(ScriptCodeSnippet* object, kntest::OrderListener* listener, int limit = 100) {
        // Clear the listener beforehand: an old entry makes this return 1 whatever the update did.
        // The count starts at 1 and -1 means the limit passed in silence.
        for (int n = 1; n <= limit; ++n) {
            object->OnUpdate();
            if (!listener->heard.empty()) return n;
        }
        return -1;
    }

    kntest::OrderListener* done = nullptr;
    kntest::OrderListener* late = nullptr;
};

// 2.0 s in 0.1 s float steps: the time left first reads below zero on the 20th update.
TEST_F(SnippetObjectTest, TheTimeoutCountsUpdatesAndATriggerRestartsIt) {
    HandSnippet* hand = nullptr;
    ScriptCodeSnippet* object = WithHand({{"TriggerOnTimeout", "Late"}, {"Timeout", "2.0"}}, &hand);
    UTIL_TriggerObject(nullptr, object->m_hObject);
    EXPECT_EQ(hand->m_Armed, 1);
    EXPECT_EQ(UpdatesUntilHeard(object, late), 20);
    EXPECT_EQ(hand->m_Armed, 0) << "the timeout disarmed it";
    // No done target is set, so this serves to run 40 more updates, twice the timeout, in which a
    // second time-out would show.
    EXPECT_EQ(UpdatesUntilHeard(object, done, 40), -1);
    EXPECT_EQ(late->heard.size(), 1u) << "once";

    late->heard.clear();
    UTIL_TriggerObject(nullptr, object->m_hObject);
    // 15 updates use up 1.5 s of the 2.0 s. Without a restart the time-out would come after about
    // 5 more updates, not 20.
    for (int i = 0; i < 15; ++i) object->OnUpdate();
    UTIL_TriggerObject(nullptr, object->m_hObject);
    EXPECT_EQ(UpdatesUntilHeard(object, late), 20) << "the second trigger started it again";
}

// Done on the update the time runs out: the done target alone; an inactive
// snippet is never done and its timeout triggers nothing.
TEST_F(SnippetObjectTest, DoneBeatsTheTimeoutAndAnInactiveSnippetDoesNothing) {
    const ObjectHandle trainee = kntest::MakeTrainee(engine);
    HandSnippet* hand = nullptr;
    ScriptCodeSnippet* object =
        WithHand({{"TriggerWhenDone", "Done"}, {"TriggerOnTimeout", "Late"}, {"Timeout", "0.15"}}, &hand);
    UTIL_TriggerObject(nullptr, object->m_hObject);
    // Leaves 0.05 s of the 0.15 s. The next 0.1 s update would run the time out, and the snippet
    // finishes on that same update.
    object->OnUpdate();
    hand->finished = true;
    object->OnUpdate();
    ASSERT_EQ(done->heard.size(), 1u);
    // The done trigger carries the trainee as its sender, not the snippet object.
    EXPECT_EQ(done->heard[0].sender, trainee);
    EXPECT_TRUE(late->heard.empty());

    done->heard.clear();
    EngineMessage* message = NewServerMessage();
    message->WriteByte(1);
    // Sent before the trigger, with the finished flag still true. The ten updates after it cover
    // 1.0 s against a timeout of 0.15 s, so both the done and the time-out path had their chance
    // to fire.
    engine.SendToObject(message, MID_SET_ACTIVE, nullptr, object->m_hObject, 0);
    message->Release();
    UTIL_TriggerObject(nullptr, object->m_hObject);
    for (int i = 0; i < 10; ++i) object->OnUpdate();
    EXPECT_TRUE(done->heard.empty());
    EXPECT_TRUE(late->heard.empty());
}

// A trigger that comes back at once through the object's own done or timeout
// target re-arms it and starts its whole timeout again.
TEST_F(SnippetObjectTest, ATriggerFromItsOwnTargetRestartsTheTimeout) {
    struct Case {
        const char* name;  // the object's own, named by the link below
        const char* link;
        bool finish;  // done, else timed out
    } cases[] = {
        {"Again", "TriggerWhenDone", true},
        {"Retry", "TriggerOnTimeout", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        late->heard.clear();
        standin::PropertyValues props = {{"Name", c.name}, {c.link, c.name}, {"Timeout", "1"}};
        // Timing needs a time-out target, and in this case the link property is taken by the done
        // target, so "Late" supplies one.
        if (c.finish) props.push_back({"TriggerOnTimeout", "Late"});
        HandSnippet* hand = nullptr;
        ScriptCodeSnippet* object = WithHand(props, &hand);
        UTIL_TriggerObject(nullptr, object->m_hObject);
        hand->finished = c.finish;
        // Being done takes one update. The 1 s timeout takes about ten 0.1 s updates, so 12 pass
        // it without reaching a second time-out.
        for (int i = 0; i < (c.finish ? 1 : 12); ++i) object->OnUpdate();
        // Must be cleared before the next update: the object has re-armed itself and would
        // otherwise be done again at once.
        hand->finished = false;
        EXPECT_EQ(hand->m_Armed, 1);
        EXPECT_EQ(object->m_Timing, 1);
        if (c.finish) {
            // The count after the self-trigger is compared with the count after an outside
            // trigger. If the update that sent the done trigger also took its step off the new
            // timeout, the first count would be shorter.
            const int retriggered = UpdatesUntilHeard(object, late);
            EXPECT_NE(retriggered, -1);
            late->heard.clear();
            UTIL_TriggerObject(nullptr, object->m_hObject);
            EXPECT_EQ(retriggered, UpdatesUntilHeard(object, late)) << "the whole timeout, as after any trigger";
        }
    }
}

TEST_F(SnippetObjectTest, NamesResolveOnceWithReports) {
    // Two objects share the name, so the lookup must choose one and report the rest, whereas
    // "Nobody" gives a null argument and a report of its own.
    Listener("Twin");
    Listener("Twin");
    HandSnippet* hand = nullptr;
    ScriptCodeSnippet* object = WithHand({{"Name", "Step"}, {"ObjectArg1", "Twin"}, {"ObjectArg2", "Nobody"},
                                          {"NumberArg", "4"}, {"TriggerWhenDone", "Done"}, {"Timeout", "1"}},
                                         &hand);
    EXPECT_NE(hand->arg1, nullptr) << "the first of several";
    EXPECT_EQ(hand->arg2, nullptr);
    EXPECT_EQ(hand->number, 4);
    EXPECT_EQ(object->m_hDoneTarget, done->m_hObject);
    // A second update must neither repeat the reports nor run the snippet's first update again.
    object->OnUpdate();
    EXPECT_EQ(hand->firstUpdates, 1);
    std::vector<std::string> texts;
    for (const auto& error : core().Errors()) texts.push_back(error.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "ScriptCodeSnippet::OnUpdate: The object Step found multiple targets named Twin.\nOnly one is "
                         "supported.\n",
                         "ScriptCodeSnippet::OnUpdate: The object Step couldn't find the target named Nobody.\n",
                         "ScriptCodeSnippet::OnUpdate: The object Step has a timeout, but no timeout target\n"}));
    UTIL_TriggerObject(nullptr, object->m_hObject);
    EXPECT_EQ(object->m_Timing, 0) << "no timing without a timeout target";
    EXPECT_EQ(core().LiveStringCount(), 0u) << "every name freed";
}

// An unknown name is a fatal report and the object idles; "LESSON2B" is
// accepted and idle; a known name without its argument never acts.
TEST_F(SnippetObjectTest, TheSnippetNameChoosesTheSnippet) {
    // The cases show that names are matched with their case, that a missing name is reported like
    // an unknown one, and that "LESSON2B" passes without a snippet being made.
    struct Case {
        standin::PropertyValues props;
        bool reported;
        bool snippet;
    } cases[] = {
        {{{"CodeSnippet", "NO_SUCH"}}, true, false},
        {{{"CodeSnippet", "wait_for_trigger"}}, true, false},
        {{}, true, false},
        {{{"CodeSnippet", "LESSON2B"}}, false, false},
        {{{"CodeSnippet", "TARGET_KILL"}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.props.empty() ? "" : c.props[0].second);
        // Errors and heard triggers pile up across the loop, so each case starts from none.
        core().ClearErrors();
        done->heard.clear();
        standin::PropertyValues props = c.props;
        props.push_back({"TriggerWhenDone", "Done"});
        ScriptCodeSnippet* object = Make(props);
        ASSERT_EQ(core().Errors().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(core().Errors()[0].severity, 2);
            // The report prints the failed lookup's index, -1, and not the name that was asked
            // for.
            EXPECT_EQ(core().Errors()[0].text, "ScriptCodeSnippet::OnPrecreate: couldn't find snippet -1\n");
        }
        EXPECT_EQ(object->m_pSnippet != nullptr, c.snippet);
        // Both messages also go to objects whose m_pSnippet is null, which must take them and then
        // update without one.
        UTIL_TriggerObject(nullptr, object->m_hObject);
        EngineMessage* message = NewServerMessage();
        engine.SendToObject(message, MID_SET_ACTIVE, nullptr, object->m_hObject, 0);
        message->Release();
        for (int i = 0; i < 5; ++i) object->OnUpdate();
        EXPECT_TRUE(done->heard.empty());
    }
}

TEST_F(SnippetObjectTest, TheEditorListIsBoundedByTheCallersList) {
    EditorPlugin* plugin = g_ClassDef_ScriptCodeSnippet.m_PluginFactoryFn();
    ASSERT_NE(plugin, nullptr);
    // Three slots of eight bytes: "WAIT_AC" is seven characters and its terminator, which fills a
    // slot exactly.
    char storage[3][8] = {};
    char* strings[3] = {storage[0], storage[1], storage[2]};
    uint32_t count = 0;
    // The property is asked for in lower case and still matches. Counting stops at the three slots
    // given, though more choices may exist.
    EXPECT_EQ(plugin->ListStringChoices(nullptr, "codesnippet", strings, &count, 3, 8), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(storage[2], "WAIT_AC");
    count = 0;
    // A property without a list returns the same 0, so the caller has to look at the count to tell
    // the two apart.
    EXPECT_EQ(plugin->ListStringChoices(nullptr, "Timeout", strings, &count, 3, 8), 0u);
    EXPECT_EQ(count, 0u);
    // The factory hands over a new plugin, which the caller must delete.
    delete plugin;
}

}  // namespace
