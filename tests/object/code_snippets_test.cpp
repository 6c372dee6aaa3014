// The lesson snippets run by real ScriptCodeSnippet objects over real spawners,
// guns, items, destructible models and targets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/ai_player.h"
#include "object/destructible.h"
#include "object/equip_item_server.h"
#include "object/gun_server.h"
#include "object/item_spawner.h"
#include "object/lesson_targets.h"
#include "object/script_code_snippet.h"
#include "object/server_utils.h"
#include "object/spawning.h"
#include "tests/object/equipment_world.h"
#include "tests/support/order_listener.h"

namespace {

// Any object: records each order with its payload.
class Ear : public BaseVirtual {
public:
    // Either bytes or object is filled, depending on the id: a fire order carries an object handle
    // and leaves bytes empty, which is why its row in the case table expects no bytes.
    struct Order {
        uint8_t id;
        std::vector<uint8_t> bytes;
        ObjectHandle object;
    };
    // Reads the payload at once and keeps copies, so a test can look at the order after the
    // message has been delivered.
    void OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) override {
        Order order{id, {}, nullptr};
        if (id == MID_FIRE_WEAPON) {
            order.object = reader->ReadObject();
        } else {
            for (uint32_t i = 0; i < reader->GetSize(); ++i) order.bytes.push_back(reader->ReadByte());
        }
        orders.push_back(order);
    }
    std::vector<Order> orders;
};
// Makes the class known to the engine under the name "KnEar", so that the test can create it by
// name like a real world object.
ClassDefinition g_EarClass = MakeClassDefinition<Ear>("KnEar", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);

// A small lesson world. Snippets refer to their arguments by object name, so the names given in
// SetUp (Start, Guns, Kit, Ear, Model1, Model2, Done) are the vocabulary of the case tables below.
// "Nobody" is deliberately not among them.
class CodeSnippetsTest : public kntest::EquipmentWorld {
protected:
    // Classes are registered before the first object is made from them. The member pointers belong
    // to the current world only: some tests run TearDown and SetUp again within one test, after
    // which each pointer taken earlier is stale.
    void SetUp() override {
        EquipmentWorld::SetUp();
        ClientIndexTable::Clear();
        ClassDefinition* classes[] = {&g_ClassDef_ScriptCodeSnippet, &g_ClassDef_GunSpawner,
                                      &g_ClassDef_EquipItemSpawner, &g_ClassDef_StartPoint,
                                      &g_ClassDef_DestructibleModel, &g_ClassDef_Lesson2BTarget,
                                      &g_ClassDef_aiPlayer,          &g_EarClass,
                                      &kntest::g_OrderListenerClass};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        engine.CreateWorldObject({"StartPoint", {{"Name", "Start"}}});
        guns = Make<GunSpawner>({"GunSpawner", {{"Name", "Guns"}, {"GunId", "G36"}}});
        kit = Make<EquipItemSpawner>({"EquipItemSpawner", {{"Name", "Kit"}, {"EquipmentId", "Knife"}}});
        // The spawners are told to spawn here, so that Gun() and Item() have something to return
        // before a test touches them.
        guns->Respawn();
        kit->Respawn();
        ear = Make<Ear>({"KnEar", {{"Name", "Ear"}}});
        model1 = Make<DestructibleModel>({"DestructibleModel", {{"Name", "Model1"}}});
        model2 = Make<DestructibleModel>({"DestructibleModel", {{"Name", "Model2"}}});
        done = kntest::MakeOrderListener(engine, "Done");
        // Comes last, so that Errors() later shows only what the snippets themselves reported.
        core().ClearErrors();
    }
    void TearDown() override {
        ClientIndexTable::Clear();
        EquipmentWorld::TearDown();
    }
    template <class T>
    T* Make(const standin::WorldObjectDesc& desc) {
        // Gives null when the object made is not a T; callers that use the result unchecked rely
        // on the class name in the description matching T.
        return dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject(desc)));
    }
    // Asks the spawner on each call instead of caching, so the result follows the world that SetUp
    // built last. It is null when the current item is not a gun, so the test must not use it after
    // removing the gun.
    GunServer* Gun() { return dynamic_cast<GunServer*>(guns->CurrentItem()); }
    EquipItemServer* Item() { return dynamic_cast<EquipItemServer*>(kit->CurrentItem()); }

    // A snippet object past its first update.
    ScriptCodeSnippet* Snippet(const char* name, const char* arg1, const char* arg2, int number) {
        // Properties are passed as text, hence the to_string. An empty argument stands for an
        // argument that the lesson left out.
        auto* object = Make<ScriptCodeSnippet>({"ScriptCodeSnippet",
                                                {{"Name", "Step"},
                                                 {"CodeSnippet", name},
                                                 {"ObjectArg1", arg1},
                                                 {"ObjectArg2", arg2},
                                                 {"NumberArg", std::to_string(number)},
                                                 {"TriggerWhenDone", "Done"}}});
        // This first update is where the snippet looks up its arguments and reports bad ones.
        // Whatever a test changes or removes afterwards therefore happens to objects the snippet
        // has already found.
        object->OnUpdate();
        return object;
    }
    // Triggered, then `updates` updates: whether the done target heard of it.
    bool TriggeredDone(ScriptCodeSnippet* object, int updates = 3) {
        // Forgets earlier reports, so the result speaks for this trigger alone, even when the same
        // snippet object is triggered several times.
        done->heard.clear();
        UTIL_TriggerObject(nullptr, object->m_hObject);
        for (int i = 0; i < updates; ++i) object->OnUpdate();
        return !done->heard.empty();
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) texts.push_back(error.text);
        return texts;
    }

    GunSpawner* guns = nullptr;
    EquipItemSpawner* kit = nullptr;
    Ear* ear = nullptr;
    DestructibleModel* model1 = nullptr;
    DestructibleModel* model2 = nullptr;
    kntest::OrderListener* done = nullptr;
};

using Step = std::function<void()>;
const Step kNothing = [] {};

// Each name with its argument kinds: right (the condition made true after
// the first update), wrong class, missing, and removed after the first update.
TEST_F(CodeSnippetsTest, EverySnippetWithRightWrongMissingAndRemovedArguments) {
    // One row is one fresh world. The row's make step runs between the first update and the
    // trigger; done is whether the Done target hears of it within three updates, and order and
    // bytes are what the Ear must receive.
    struct Case {
        const char* snippet;
        const char* arg1;
        const char* arg2;
        int number;
        Step make;  // after the first update, before the trigger
        bool done;
        int order;  // the id the Ear hears, or -1
        std::vector<uint8_t> bytes;
    };
    // These steps call Gun() and Item() when they run, not when they are defined. That is needed
    // because each case rebuilds the world, and a pointer taken here would belong to the world
    // before it.
    const Step owned = [this] { Gun()->SetOwner(A()); };
    const Step itemOwned = [this] { Item()->SetOwner(A()); };
    // Both counts must be zero, because a chambered round alone keeps the gun from counting as
    // empty.
    const Step empty = [this] {
        Gun()->m_Magazine = 0;
        Gun()->m_Chambered = 0;
    };
    const Step reloading = [this] { Gun()->m_Reloading = 1; };
    // Makes the gun owned, out of magazine rounds and reloading before removing it, so that a row
    // expecting false fails if the snippet still goes by the removed gun's last state. The short
    // frame comes after the removal and before the trigger.
    const Step removeGun = [this] {
        Gun()->SetOwner(A());
        Gun()->m_Magazine = 0;
        Gun()->m_Reloading = 1;
        engine.RemoveObject(Gun()->m_hObject);
        engine.RunFrame(0.001f);
    };
    const Step removeItem = [this] {
        Item()->SetOwner(A());
        engine.RemoveObject(Item()->m_hObject);
        engine.RunFrame(0.001f);
    };
    // After this step the fixture's ear pointer must not be followed; the loop below checks the
    // saved handle first.
    const Step removeEar = [this] {
        engine.RemoveObject(ear->m_hObject);
        engine.RunFrame(0.001f);
    };
    const Step bothBroken = [this] {
        model1->m_Broken = 1;
        model2->m_Broken = 1;
    };
    const Step oneBroken = [this] { model1->m_Broken = 1; };
    // Engaged and deployed live in two separate fields. The WAIT_ITEM_ENGAGED row that uses the
    // deployed step shows that setting one does not satisfy a wait for the other.
    const Step engaged = [this] { Item()->m_State = 7; };
    const Step deployed = [this] { Item()->m_Active = 1; };
    // Number arguments reach the order as one byte. For draw and plant the low byte is kept: 300
    // gives 44 (300 - 256) and 258 gives 2. For holster and kill the number becomes a flag: 2 and
    // 5 both give 1, and 0 gives 0.
    const Case cases[] = {
        {"WAIT_PLAYER_HAS_GUN", "Start", "Guns", 1, owned, true, -1, {}},
        {"WAIT_PLAYER_HAS_GUN", "Ear", "Guns", 1, owned, false, -1, {}},
        {"WAIT_PLAYER_HAS_GUN", "Start", "Kit", 1, owned, false, -1, {}},
        {"WAIT_PLAYER_HAS_GUN", "Start", "Guns", 1, removeGun, false, -1, {}},
        {"WAIT_PLAYER_HAS_ITEM", "Start", "Kit", 1, itemOwned, true, -1, {}},
        {"WAIT_PLAYER_HAS_ITEM", "Start", "Nobody", 1, itemOwned, false, -1, {}},
        {"WAIT_PLAYER_HAS_ITEM", "Start", "Kit", 1, removeItem, false, -1, {}},
        {"WAIT_ACTOR_HEALED", "Ear", "", 1, kNothing, false, -1, {}},
        {"WAIT_GUN_ROUNDS", "Guns", "", 0, empty, true, -1, {}},
        {"WAIT_GUN_ROUNDS", "Guns", "", 0, kNothing, false, -1, {}},
        {"WAIT_GUN_ROUNDS", "Kit", "", 0, empty, false, -1, {}},
        {"WAIT_GUN_ROUNDS", "Guns", "", 0, removeGun, false, -1, {}},
        {"WAIT_GUN_RELOADING", "Guns", "", 1, reloading, true, -1, {}},
        {"WAIT_GUN_RELOADING", "Guns", "", 1, removeGun, false, -1, {}},
        {"ITEM_ENABLE", "Guns", "", 0, kNothing, true, -1, {}},
        {"ITEM_ENABLE", "Kit", "", 0, kNothing, true, -1, {}},
        {"ITEM_ENABLE", "Ear", "", 0, kNothing, false, -1, {}},
        {"ITEM_ENABLE", "Guns", "", 0, removeGun, false, -1, {}},
        {"GUN_FIRE_ENABLE", "Guns", "", 0, kNothing, true, -1, {}},
        {"GUN_FIRE_ENABLE", "Kit", "", 0, kNothing, false, -1, {}},
        {"GUN_RELOAD_ENABLE", "Guns", "", 0, removeGun, false, -1, {}},
        {"GUN_TRIGGER_GROUP_ENABLE", "Guns", "", 1, kNothing, true, -1, {}},
        {"WAIT_TARGET_DEAD", "Model1", "Model2", 2, bothBroken, true, -1, {}},
        {"WAIT_TARGET_DEAD", "Model1", "Model2", 2, oneBroken, false, -1, {}},
        {"WAIT_TARGET_DEAD", "Model1", "", 1, oneBroken, true, -1, {}},
        {"WAIT_TARGET_DEAD", "Ear", "", 0, kNothing, false, -1, {}},
        {"WAIT_GUN_FIRE_WITH_TRIGGER_GROUPS_2_AND_3", "Ear", "", 1, kNothing, false, -1, {}},
        {"ACTOR_DRAW_WEAPON", "Ear", "", 300, kNothing, true, MID_DRAW_WEAPON, {44}},
        {"ACTOR_DRAW_WEAPON", "Nobody", "", 1, kNothing, false, -1, {}},
        {"ACTOR_FIRE", "Ear", "Model1", 1, kNothing, true, MID_FIRE_WEAPON, {}},
        {"ACTOR_FIRE", "Ear", "", 1, removeEar, false, -1, {}},
        {"ACTOR_RELOAD", "Ear", "", 1, kNothing, true, MID_RELOAD_WEAPON, {}},
        {"ACTOR_HOLSTER", "Ear", "", 2, kNothing, true, MID_HOLSTER_WEAPON, {1}},
        {"ACTOR_HOLSTER", "Start", "", 0, kNothing, true, -1, {}},
        {"LESSON2B", "Ear", "", 1, kNothing, false, -1, {}},
        {"TARGET_KILL", "Ear", "", 0, kNothing, true, MID_SET_BROKEN, {0}},
        {"TARGET_KILL", "Ear", "", 5, kNothing, true, MID_SET_BROKEN, {1}},
        {"WAIT_FOR_TRIGGER", "", "", 1, kNothing, false, -1, {}},
        {"WAIT_ITEM_ENGAGED", "Kit", "", 1, engaged, true, -1, {}},
        {"WAIT_ITEM_ENGAGED", "Kit", "", 1, deployed, false, -1, {}},
        {"WAIT_ITEM_DEPLOYED", "Kit", "", 1, deployed, true, -1, {}},
        {"WAIT_ITEM_DEPLOYED", "Guns", "", 1, deployed, false, -1, {}},
        {"BOMB_PLANT_SELF", "Ear", "", 258, kNothing, true, MID_PLANT_BOMB, {2}},
        {"BOMB_PLANT_SELF", "Ear", "", 1, removeEar, false, -1, {}},
        {"CONNECT_OBJECT_TO_SOCKET", "Ear", "Model1", 1, kNothing, false, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.snippet) + " " + c.arg1 + " " + c.arg2 + " " + std::to_string(c.number));
        // gtest has already run SetUp once before the body, so each pass tears down first and then
        // builds anew. The world of the last case is left for gtest's own TearDown.
        TearDown();
        SetUp();
        ScriptCodeSnippet* object = Snippet(c.snippet, c.arg1, c.arg2, c.number);
        const ObjectHandle earHandle = ear->m_hObject;  // some cases remove the ear
        c.make();
        EXPECT_EQ(TriggeredDone(object), c.done);
        // TriggeredDone has run three updates already; one more must stay silent, or a finished
        // step would report again on each update.
        done->heard.clear();
        object->OnUpdate();
        EXPECT_TRUE(done->heard.empty()) << "done once per arming";
        if (c.order < 0) {
            // For the rows that remove the ear there is no object left to ask, so its orders are
            // checked only while the handle still resolves.
            if (engine.HandleToObject(earHandle)) {
                EXPECT_TRUE(ear->orders.empty());
            }
            continue;
        }
        // Exactly one order after the trigger and four updates: an action sends its order once and
        // does not repeat it.
        ASSERT_EQ(ear->orders.size(), 1u);
        EXPECT_EQ(ear->orders[0].id, c.order);
        EXPECT_EQ(ear->orders[0].bytes, c.bytes);
        // The fire order must name the second argument, the target, and not the ear that receives
        // it.
        if (c.order == MID_FIRE_WEAPON) {
            EXPECT_EQ(ear->orders[0].object, model1->m_hObject);
        }
    }
}

TEST_F(CodeSnippetsTest, AChamberedRoundCountsUntilItIsFired) {
    ScriptCodeSnippet* object = Snippet("WAIT_GUN_ROUNDS", "Guns", "", 0);
    Gun()->m_Magazine = 0;
    Gun()->m_Chambered = 1;
    EXPECT_FALSE(TriggeredDone(object));
    Gun()->m_Chambered = 0;
    // No new trigger is given: the wait from the first one is still running and ends at the first
    // update that finds both counts at zero.
    object->OnUpdate();
    EXPECT_EQ(done->heard.size(), 1u);
}

// Semi-automatic shots alone never do; one of each, in either order, does.
TEST_F(CodeSnippetsTest, BothFireModesMustFire) {
    // Each entry of modes is the fire mode of one shot. The last row shows that mode 2 together
    // with mode 0 is not enough; it takes modes 0 and 1.
    struct Case {
        std::vector<int32_t> modes;
        bool done;
    } cases[] = {{{0, 0, 0}, false}, {{0, 1}, true}, {{1, 0}, true}, {{2, 2, 0}, false}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ScriptCodeSnippet* object = Snippet("WAIT_GUN_FIRE_WITH_TRIGGER_GROUPS_2_AND_3", "Guns", "", 1);
        Gun()->m_Magazine = 30;
        // One update after the trigger lets the wait see the full magazine of 30 before shots
        // begin.
        EXPECT_FALSE(TriggeredDone(object, 1));
        for (int32_t mode : c.modes) {
            Gun()->m_FireMode = mode;
            // A shot is played by lowering the magazine by one between two updates: 30, 29, 28 for
            // a row of two shots.
            --Gun()->m_Magazine;
            object->OnUpdate();
        }
        EXPECT_EQ(done->heard.size(), c.done ? 1u : 0u);
    }
}

// A try that timed out leaves nothing for the next: neither the mode it saw
// fired nor the shots fired while the step was not running.
TEST_F(CodeSnippetsTest, ARetriedFireWaitStartsAfresh) {
    kntest::OrderListener* late = kntest::MakeOrderListener(engine, "Late");
    // Built by hand because Snippet() sets no timeout, and this test needs the step to give up and
    // be tried again.
    auto* object = Make<ScriptCodeSnippet>({"ScriptCodeSnippet",
                                            {{"Name", "Step"},
                                             {"CodeSnippet", "WAIT_GUN_FIRE_WITH_TRIGGER_GROUPS_2_AND_3"},
                                             {"ObjectArg1", "Guns"},
                                             {"TriggerWhenDone", "Done"},
                                             {"Timeout", "0.35"},
                                             {"TriggerOnTimeout", "Late"}}});
    object->OnUpdate();
    Gun()->m_Magazine = 30;
    Gun()->m_FireMode = GUN_MODE_SINGLE;
    EXPECT_FALSE(TriggeredDone(object, 1));
    // The mode is set before the round is taken away, so the update that follows sees the lower
    // count together with the mode that fired it.
    const auto fire = [&](int32_t mode) {
        Gun()->m_FireMode = mode;
        --Gun()->m_Magazine;
        object->OnUpdate();
    };
    fire(GUN_MODE_SINGLE);
    // Together with the update after the trigger and the one inside fire, this makes six updates,
    // enough to pass the timeout of 0.35.
    for (int i = 0; i < 4; ++i) object->OnUpdate();
    ASSERT_EQ(late->heard.size(), 1u) << "the first try timed out";

    Gun()->m_FireMode = GUN_MODE_BURST;
    // The magazine goes from 29 to 26 while no try is running. The next try must take 26 as its
    // starting point.
    Gun()->m_Magazine -= 3;  // fired between the tries
    EXPECT_FALSE(TriggeredDone(object, 1));
    // If the single shot of the first try were still remembered, this burst would complete the
    // pair and Done would hear of it too early.
    fire(GUN_MODE_BURST);
    EXPECT_TRUE(done->heard.empty()) << "only a burst in this try";
    fire(GUN_MODE_SINGLE);
    EXPECT_EQ(done->heard.size(), 1u);
}

// The gun in its owner's hand: the change and the client's message; lying
// in the world: the change alone.
TEST_F(CodeSnippetsTest, GunSwitchesReachTheOwnersClient) {
    // Bit is what the switch sets in the gun's attachment word when the number is 0; setting is
    // the code that tells the client which switch changed.
    struct Case {
        const char* snippet;
        int number;
        uint16_t bit;
        uint8_t setting;
    } cases[] = {{"GUN_FIRE_ENABLE", 0, 0x4000, 1}, {"GUN_RELOAD_ENABLE", 0, 0x1000, 2},
                 {"GUN_TRIGGER_GROUP_ENABLE", 0, 0x2000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        TearDown();
        SetUp();
        ScriptCodeSnippet* object = Snippet(c.snippet, "Guns", "", c.number);
        // Drops what building the world sent, so that an empty list really means the switch told
        // nobody.
        core().ClearSentMessages();
        EXPECT_TRUE(TriggeredDone(object));
        EXPECT_TRUE(Gun()->m_AttachmentWord & c.bit);
        EXPECT_TRUE(core().SentMessages().empty()) << "a gun in the world tells nobody";

        // The setting makes the client ids differ between cases: 41, 42 and 43.
        const ClientHandle client = engine.AddClient(40 + c.setting, "Trainee");  // ids stay taken across cases
        A()->SetClient(client);
        const uint8_t slot = A()->GetInventory()->AddItem(Gun());
        // The gun must land in one of the slots up to the sidearm, as the slot is the last byte of
        // the message expected below.
        ASSERT_LE(slot, INV_SIDEARM);
        // Clears the bit set by the first trigger, so that the bit in the message can come only
        // from the second one.
        Gun()->m_AttachmentWord = 0;
        core().ClearSentMessages();
        EXPECT_TRUE(TriggeredDone(object));
        ASSERT_EQ(core().SentMessages().size(), 1u);
        const standin::SentMessage& sent = core().SentMessages()[0];
        EXPECT_EQ(sent.id, MID_GUN_ENABLE_FLAGS);
        EXPECT_EQ(sent.client, client);
        EXPECT_EQ(sent.flags, 0x81u);
        // The bit goes out low byte first: for GUN_FIRE_ENABLE, 0x4000 becomes 0x00, 0x40. Two
        // zero bytes follow, then the item id, the setting 1, a zero and the slot, eight bytes in
        // all.
        const std::vector<uint8_t> expected = {static_cast<uint8_t>(c.bit & 0xFF), static_cast<uint8_t>(c.bit >> 8),
                                               0, 0, static_cast<uint8_t>(Gun()->GetItemId()), c.setting, 0, slot};
        EXPECT_EQ(sent.bytes, expected);
    }
}

TEST_F(CodeSnippetsTest, ASecondTriggerFinishesTheWait) {
    ScriptCodeSnippet* object = Snippet("WAIT_FOR_TRIGGER", "", "", 1);
    // The first trigger only starts the wait, and three updates do not end it. The second trigger
    // ends it, and the third one counts as a first again.
    EXPECT_FALSE(TriggeredDone(object));
    EXPECT_TRUE(TriggeredDone(object, 1));
    EXPECT_FALSE(TriggeredDone(object)) << "the next start waits again";
}

TEST_F(CodeSnippetsTest, ReportsOfSecondArgumentsAndOfMissingSocketObjects) {
    // Making the snippets is enough, since Snippet() runs the first update, where arguments are
    // checked. A wait for rounds takes one object, so "Ear" is reported; ACTOR_FIRE takes two, so
    // the same second argument passes without a report.
    Snippet("WAIT_GUN_ROUNDS", "Guns", "Ear", 1);
    Snippet("ACTOR_FIRE", "Ear", "Ear", 1);
    Snippet("CONNECT_OBJECT_TO_SOCKET", "", "", 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "WaitGunRoundsSnippet::OnRealFirstUpdate: Object has an Argument2.  Ignoring.\n",
                            "ConnectObjectToSocketSnippet::OnRealFirstUpdate: No object.\n",
                            "ConnectObjectToSocketSnippet::OnRealFirstUpdate: No socket object.\n"}));
}

TEST_F(CodeSnippetsTest, TheSocketSnippetAttachesToTheNumberedSocket) {
    // The socket's name is "Socket" followed by the number argument, so 3 asks for "Socket3",
    // which has to exist on the model beforehand.
    core().SetModelSocket("", "Socket3", Transform{});
    ScriptCodeSnippet* object = Snippet("CONNECT_OBJECT_TO_SOCKET", "Ear", "Model1", 3);
    // Attaching does not report done, so the test looks at the engine's attachment records
    // instead.
    EXPECT_FALSE(TriggeredDone(object));
    ASSERT_FALSE(engine.Attachments().empty());
    EXPECT_EQ(engine.Attachments().back().socket, "Socket3");
    // Triggered again (a lesson step tried anew): still one attachment.
    for (int i = 0; i < 3; ++i) TriggeredDone(object);
    // The engine's list also keeps records of removed attachments, so its size would not tell how
    // many are in place. Only records that are not removed are counted.
    size_t held = 0;
    for (const standin::AttachmentRecord& record : engine.Attachments())
        held += !record.removed && record.socket == "Socket3";
    EXPECT_EQ(held, 1u);
}

TEST_F(CodeSnippetsTest, AHealedInstructorEndsTheWait) {
    auto* actor = Make<aiPlayer>({"aiPlayer", {{"Name", "Instructor"}}});
    ASSERT_NE(actor, nullptr);
    ScriptCodeSnippet* object = Snippet("WAIT_ACTOR_HEALED", "Instructor", "", 1);
    // Health starts below the heal limit (40 of 60), so the wait holds. It ends when health
    // reaches the limit: exactly 60 is enough.
    actor->m_Health = 40.0f;
    actor->m_HealLimit = 60.0f;
    EXPECT_FALSE(TriggeredDone(object));
    actor->m_Health = 60.0f;
    object->OnUpdate();
    EXPECT_EQ(done->heard.size(), 1u);
}

// A trigger before the object's first update (an object updated earlier in
// the frame it is made in, a volume firing as the round restarts): an action
// still acts, a wait still starts its timeout, and the links are looked up
// once.
TEST_F(CodeSnippetsTest, ATriggerBeforeTheFirstUpdateIsNotLost) {
    kntest::OrderListener* late = kntest::MakeOrderListener(engine, "Late");
    auto* kill = Make<ScriptCodeSnippet>({"ScriptCodeSnippet",
                                          {{"Name", "Kill"},
                                           {"CodeSnippet", "TARGET_KILL"},
                                           {"ObjectArg1", "Ear"},
                                           {"TriggerWhenDone", "Done"}}});
    // The gun is never set reloading in this test, so the timeout is the only thing that can end
    // this wait.
    auto* wait = Make<ScriptCodeSnippet>({"ScriptCodeSnippet",
                                          {{"Name", "Wait"},
                                           {"CodeSnippet", "WAIT_GUN_RELOADING"},
                                           {"ObjectArg1", "Guns"},
                                           {"Timeout", "0.25"},
                                           {"TriggerOnTimeout", "Late"}}});
    // Both snippets are triggered with no update behind them. They are made directly and not
    // through Snippet(), which would have run one.
    UTIL_TriggerObject(nullptr, kill->m_hObject);
    UTIL_TriggerObject(nullptr, wait->m_hObject);
    EXPECT_EQ(ear->orders.size(), 1u) << "the order went out at the trigger";
    kill->OnUpdate();
    EXPECT_EQ(done->heard.size(), 1u);
    // These are the wait's first three updates; the timeout of 0.25 passes within them only if the
    // early trigger already started the wait.
    for (int i = 0; i < 3; ++i) wait->OnUpdate();
    EXPECT_EQ(late->heard.size(), 1u) << "the timeout ran from the early trigger";
    EXPECT_EQ(Errors(), std::vector<std::string>{}) << "each name looked up once";
    UTIL_TriggerObject(nullptr, kill->m_hObject);
    EXPECT_EQ(ear->orders.size(), 2u) << "the first update kept the links";
}

}  // namespace
