#include "object/lesson_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/level_props.h"
#include "object/objective.h"
#include "object/script_relays.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "tests/object/equipment_world.h"
#include "tests/support/order_listener.h"

namespace {

constexpr char kModel[] = "models/props/target.abc";

class LessonTargetsTest : public kntest::EquipmentWorld {
protected:
    void SetUp() override {
        EquipmentWorld::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_Lesson2BTarget,  &g_ClassDef_Lesson3Target,
                                      &g_ClassDef_LessonST2Target, &g_ClassDef_LessonST3Target,
                                      &g_ClassDef_Lesson3TargetNew, &g_ClassDef_PathCorner,
                                      &kntest::g_OrderListenerClass};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        core().SetModelNodes(kModel, {"j_hand", "j_bullseye", "j_head"});
        warn = kntest::MakeOrderListener(engine, "Warn");
        fail = kntest::MakeOrderListener(engine, "Fail");
        kill = kntest::MakeOrderListener(engine, "Kill");
        now = 100.0f;
        core().SetTime(now);
    }
    template <class T>
    T* Make(const char* cls, standin::PropertyValues props) {
        props.push_back({"Filename", kModel});
        props.push_back({"Name", "Target"});
        auto* target = dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, props})));
        target->OnUpdate();  // the first update
        return target;
    }
    // The next update, 0.1 s on.
    template <class T>
    void Tick(T* target, int count = 1) {
        for (int i = 0; i < count; ++i) {
            now += 0.1f;
            core().SetTime(now);
            target->OnUpdate();
        }
    }
    void Order(BaseVirtual* target, uint8_t id, uint8_t value) {
        EngineMessage* message = NewServerMessage();
        message->WriteByte(value);
        engine.SendToObject(message, id, nullptr, target->m_hObject, 0x80);
        message->Release();
    }
    ModelNode Node(ObjectHandle object, const std::string& name) {
        ModelNode node = NO_MODEL_NODE;
        char text[64];
        while (engine.GetNextModelNode(object, node, &node) == RESULT_OK) {
            if (engine.GetModelNodeName(object, node, text, sizeof(text)) == RESULT_OK && name == text) return node;
        }
        return NO_MODEL_NODE;
    }
    void Shoot(BaseVirtual* target, uint32_t amount, const char* node) {
        UTIL_DamageObject(nullptr, target->m_hObject, 0, amount, kDamageSourceNone, Node(target->m_hObject, node));
    }
    void Place(Actor* actor, const Vector3& pos) {
        actor->m_Position = pos;
        engine.SetObjectPos(actor->m_hObject, pos);
    }

    kntest::OrderListener* warn = nullptr;
    kntest::OrderListener* fail = nullptr;
    kntest::OrderListener* kill = nullptr;
    float now = 0.0f;
};

TEST_F(LessonTargetsTest, HitZonesScaleTheDamage) {
    struct Case {
        const char* node;
        uint32_t amount;
        uint32_t taken;
    } cases[] = {{"j_hand", 30, 6}, {"j_bullseye", 30, 300}, {"j_head", 30, 30}, {"j_face", 7, 21},
                 {"J_HAND", 30, 30}, {"", 30, 30},         {nullptr, 30, 30}, {"j_bullseye", 0xFFFFFFFFu, 0xFFFFFFFFu},
                 // The decimal factor, not its nearest float, is truncated.
                 {"j_shoulder", 10, 13}, {"j_shoulder", 30, 39}, {"j_shoulder", 100, 130}, {"j_stomach", 7, 8},
                 {"j_lowerleg", 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node ? c.node : "(none)");
        EXPECT_EQ(LessonTarget::OnHitGroup(c.amount, c.node), c.taken);
    }

    // Through object damage: the node hit is named first; an inactive target takes nothing.
    auto* target = Make<Lesson2BTarget>("Lesson2BTarget", {{"Health", "1000"}});
    Shoot(target, 30, "j_bullseye");
    EXPECT_EQ(target->m_Health, 1000.0f);
    Order(target, MID_SET_ACTIVE, 0);
    for (const char* node : {"j_hand", "j_bullseye", "j_head"}) Shoot(target, 30, node);
    EXPECT_EQ(target->m_Health, 1000.0f - 6 - 300 - 30);
}

// PopupTime 0 swings in one update; the state walk up, down on MID_SET_ACTIVE
// 1, and the deaths by damage and by MID_SET_BROKEN.
TEST_F(LessonTargetsTest, PopupTargetRisesFallsAndDies) {
    auto* target = Make<Lesson2BTarget>("Lesson3Target", {{"PopupTime", "0"},
                                                          {"ActiveTimeMin", "50"},
                                                          {"ActiveTimeMax", "50"},
                                                          {"ActiveRotation", "90 0 0"},
                                                          {"DeadRotation", "0 0 90"}});
    EXPECT_EQ(target->m_PopupTime, 0.001f);
    Tick(target, 3);
    EXPECT_EQ(target->m_State, 0) << "waits for its order";
    Order(target, MID_SET_ACTIVE, 0);
    Tick(target);
    EXPECT_EQ(target->m_State, 1);
    Tick(target);
    EXPECT_EQ(target->m_State, 2) << "up after one update";
    EXPECT_EQ(target->m_ActiveTime, 50.0f);
    Order(target, MID_SET_ACTIVE, 1);
    Tick(target);
    EXPECT_EQ(target->m_State, 3);
    Tick(target);
    EXPECT_EQ(target->m_State, 0) << "down and kept down";
    Tick(target, 5);
    EXPECT_EQ(target->m_State, 0);

    // Up, then killed without damage: it falls from its active rotation to its dead one.
    Order(target, MID_SET_ACTIVE, 0);
    Tick(target, 2);
    ASSERT_EQ(target->m_State, 2);
    Order(target, MID_SET_BROKEN, 1);
    Tick(target);
    EXPECT_EQ(target->m_State, 5);
    Tick(target);
    EXPECT_EQ(target->m_State, 6);
    Rotation rotation;
    engine.GetObjectRotation(target->m_hObject, &rotation);
    EXPECT_EQ(rotation, target->m_DeadRotation);
    EXPECT_FALSE(target->m_DeadRotation == Rotation());
    EXPECT_TRUE(LessonTargetHealth(target->m_hObject, nullptr));
    Order(target, MID_SET_BROKEN, 0);
    Tick(target);
    EXPECT_EQ(target->m_State, 0);
    EXPECT_EQ(target->m_Health, target->m_MaxHealth);

    // Down and active when killed: rises first, then falls at state 2.
    Order(target, MID_SET_BROKEN, 1);
    Tick(target);
    EXPECT_EQ(target->m_State, 1);
    Tick(target, 2);
    EXPECT_EQ(target->m_State, 5);
}

// A negative swing or fall time from the level takes one update, as 0 does;
// it must not leave the target turning for ever with the lesson waiting on it.
TEST_F(LessonTargetsTest, NegativeTimesSwingInOneUpdate) {
    auto* popup = Make<Lesson2BTarget>("Lesson2BTarget", {{"PopupTime", "-1"}, {"ActiveRotation", "90 0 0"}});
    Order(popup, MID_SET_ACTIVE, 0);
    Tick(popup, 2);
    EXPECT_EQ(popup->m_State, 2) << "up";
    Rotation rotation;
    engine.GetObjectRotation(popup->m_hObject, &rotation);
    EXPECT_EQ(rotation, popup->m_ActiveRotation);

    auto* moving = Make<LessonST3Target>("LessonST3Target", {{"DieTime", "-0.5"}});
    Order(moving, MID_SET_ACTIVE, 0);
    Order(moving, MID_SET_BROKEN, 1);
    Tick(moving, 4);
    EXPECT_EQ(moving->m_State, 3) << "dead";
    float health = 1.0f;
    EXPECT_TRUE(LessonTargetHealth(moving->m_hObject, &health));
    EXPECT_LE(health, 0.0f);

    Place(A(), Vector3(0.0f, 0.0f, 5000.0f));
    Place(B(), Vector3(0.0f, 0.0f, 5000.0f));
    auto* approach = Make<LessonST2Target>("LessonST2Target", {{"DieTime", "-2"}, {"TriggerOnKill", "Kill"}});
    Order(approach, MID_SET_BROKEN, 1);
    Tick(approach, 3);
    EXPECT_EQ(approach->m_State, 3);
    EXPECT_EQ(kill->heard.size(), 1u) << "the lesson hears of the kill";

    auto* spare = Make<Lesson3TargetNew>("Lesson3TargetNew", {{"ActivateTime", "-1"}, {"ActivateRadius", "1"}});
    UTIL_TriggerObject(nullptr, spare->m_hObject);
    Tick(spare, 3);
    EXPECT_EQ(spare->m_State, 3) << "up";
}

struct Approach {
    const char* name;
    Vector3 pos;
    int warnings;  // TriggerOnWarn heard
    bool failed;
    int updates;
};

// The trainee (fighter A) near a target without a team object, so that every
// living character counts: warned each update for 3 s, then failed; inside
// the fail radius at once.
TEST_F(LessonTargetsTest, ApproachTargetWarnsThenFails) {
    const Approach cases[] = {
        {"warn radius", Vector3(0.0f, 0.0f, 150.0f), 31, true, 40},
        {"fail radius", Vector3(0.0f, 0.0f, 50.0f), 0, true, 1},
        {"outside", Vector3(0.0f, 0.0f, 300.0f), 0, false, 40},
    };
    for (const Approach& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Place(B(), Vector3(5000.0f, 0.0f, 0.0f));
        Place(A(), c.pos);
        auto* target = Make<LessonST2Target>("LessonST2Target", {{"3SecRadius", "200"},
                                                                  {"FailRadius", "100"},
                                                                  {"TriggerOnWarn", "Warn"},
                                                                  {"TriggerOnFail", "Fail"}});
        Tick(target, c.updates);
        EXPECT_EQ(static_cast<int>(warn->heard.size()), c.warnings);
        EXPECT_EQ(fail->heard.size(), c.failed ? 1u : 0u);
        EXPECT_EQ(target->m_State, c.failed ? 0 : 1);
    }
}

// A warned trainee whose try ends, by stepping into the fail radius or by
// shooting the target down, is warned afresh on the next try instead of
// failing at once on the old warning's clock.
TEST_F(LessonTargetsTest, ApproachTargetRetriedWarnsAfresh) {
    for (const bool shot : {false, true}) {
        SCOPED_TRACE(shot ? "shot down while warned" : "failed while warned");
        TearDown();
        SetUp();
        Place(B(), Vector3(5000.0f, 0.0f, 0.0f));
        Place(A(), Vector3(0.0f, 0.0f, 150.0f));
        auto* target = Make<LessonST2Target>("LessonST2Target", {{"3SecRadius", "200"},
                                                                  {"FailRadius", "100"},
                                                                  {"TriggerOnWarn", "Warn"},
                                                                  {"TriggerOnFail", "Fail"},
                                                                  {"DieTime", "0.15"}});
        Tick(target, 5);
        if (shot) {
            Shoot(target, 500, "j_bullseye");
            Tick(target, 4);
            ASSERT_EQ(target->m_State, 3);
            Order(target, MID_SET_BROKEN, 0);
        } else {
            Place(A(), Vector3(0.0f, 0.0f, 50.0f));
            Tick(target);
            ASSERT_EQ(target->m_State, 0);
            Place(A(), Vector3(0.0f, 0.0f, 150.0f));
        }
        const size_t fails = fail->heard.size();
        now += 10.0f;
        Order(target, MID_SET_ACTIVE, 0);
        warn->heard.clear();
        Tick(target, 3);
        EXPECT_EQ(target->m_State, 1);
        EXPECT_EQ(fail->heard.size(), fails);
        EXPECT_FALSE(warn->heard.empty());
    }
}

// A failure whose chain at once activates the target again (a retry wired
// straight back through a Script) leaves it active for the next try.
TEST_F(LessonTargetsTest, ApproachTargetFailureChainedBackToActivateStaysActive) {
    for (const bool failRadius : {true, false}) {
        SCOPED_TRACE(failRadius ? "inside the fail radius" : "warned for 3 s");
        TearDown();
        SetUp();
        ClassDefinition* script[] = {&g_ClassDef_Script};
        engine.RegisterClasses(script, 1);
        Place(A(), Vector3(0.0f, 0.0f, 5000.0f));
        Place(B(), Vector3(5000.0f, 0.0f, 0.0f));
        auto* retry = dynamic_cast<Script*>(engine.HandleToObject(
            engine.CreateWorldObject({"Script", {{"Name", "Retry"}, {"Target", "Target"}, {"Message", "Activate"}}})));
        ASSERT_NE(retry, nullptr);
        auto* target = Make<LessonST2Target>("LessonST2Target", {{"3SecRadius", "200"},
                                                                  {"FailRadius", "100"},
                                                                  {"TriggerOnFail", "Retry"}});
        retry->OnUpdate();  // its first update finds the target
        Place(A(), Vector3(0.0f, 0.0f, failRadius ? 50.0f : 150.0f));
        for (int i = 0; i < 40 && target->m_State == 1; ++i) Tick(target);
        ASSERT_EQ(target->m_State, 0) << "failed";
        EXPECT_EQ(target->m_Active, 1);
        Place(A(), Vector3(0.0f, 0.0f, 5000.0f));
        Tick(target);
        EXPECT_EQ(target->m_State, 1) << "watching again";
    }
}

// Shot in state 1: it falls, credits a real objective and triggers its kill
// target; the missing team and objective names are each reported once.
TEST_F(LessonTargetsTest, ApproachTargetShotCreditsTheObjective) {
    engine.CreateWorldObject({"Objective", {{"Name", "Goal"}, {"Tasks", "1"}, {"TasksToComplete", "2"}}});
    ObjectHandle goalHandle = nullptr;
    engine.FindNamedObjects("Goal", &goalHandle, 1);
    auto* goal = dynamic_cast<Objective*>(engine.HandleToObject(goalHandle));
    ASSERT_NE(goal, nullptr);
    core().ClearErrors();
    auto* target = Make<LessonST2Target>("LessonST2Target", {{"Objective", "Goal"},
                                                              {"Team", "Nobody"},
                                                              {"TriggerOnKill", "Kill"},
                                                              {"DieTime", "0.15"},
                                                              {"Health", "50"}});
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text,
              "LessonST2Target::OnUpdate: The object Target couldn't find the target named Nobody.\n");
    Place(A(), Vector3(0.0f, 0.0f, 5000.0f));
    Place(B(), Vector3(0.0f, 0.0f, 5000.0f));
    Shoot(target, 30, "j_hand");
    EXPECT_EQ(target->m_Health, 44.0f);
    Shoot(target, 300, "j_head");
    Tick(target);
    EXPECT_EQ(target->m_State, 2);
    Shoot(target, 300, "j_head");
    Tick(target, 3);
    EXPECT_EQ(target->m_State, 3);
    EXPECT_EQ(goal->GetDone(), 1u) << "the empty report counts";
    EXPECT_EQ(kill->heard.size(), 1u);
    Tick(target, 5);
    EXPECT_EQ(goal->GetDone(), 1u) << "once";
    EXPECT_EQ(core().Errors().size(), 1u);
    Order(target, MID_SET_BROKEN, 0);
    Tick(target);
    EXPECT_EQ(target->m_State, 0);
}

// A shoot-or-spare target of team 0 that rises in one update and stays up 1 s.
class ShootOrSpareTest : public LessonTargetsTest {
protected:
    void SetUp() override {
        LessonTargetsTest::SetUp();
        engine.CreateWorldObject({"Objective", {{"Name", "Goal"}, {"Tasks", "1"}, {"TasksToComplete", "9"}}});
        ObjectHandle goalHandle = nullptr;
        engine.FindNamedObjects("Goal", &goalHandle, 1);
        goal = dynamic_cast<Objective*>(engine.HandleToObject(goalHandle));
        dieCorner = engine.CreateWorldObject({"PathCorner", {{"Name", "DieCorner"}, {"Pos", "0 0 900"}}});
        awayCorner = engine.CreateWorldObject({"PathCorner", {{"Name", "AwayCorner"}, {"Pos", "900 0 0"}}});
        Place(A(), Vector3(0.0f, 0.0f, 5000.0f));
        Place(B(), Vector3(0.0f, 0.0f, -5000.0f));
        target = Make<Lesson3TargetNew>("Lesson3TargetNew", {{"Objective", "Goal"},
                                                             {"TriggerOnKill", "Kill"},
                                                             {"TriggerOnFail", "Fail"},
                                                             {"DiePath", "DieCorner"},
                                                             {"DeactivatePath", "AwayCorner"},
                                                             {"ActivateTime", "0"},
                                                             {"ActiveTime", "1"},
                                                             {"ActivateRadius", "100"},
                                                             {"FailRadius", "30"}});
        target->m_hTeam = World().TeamObject(0)->m_hObject;
    }
    void Trigger(ObjectHandle sender) { UTIL_TriggerObject(sender, target->m_hObject); }
    // Credits, fails and the path taken since the last look.
    struct Verdicts {
        uint32_t credits;
        size_t fails;
        ObjectHandle path;
        bool operator==(const Verdicts& o) const { return credits == o.credits && fails == o.fails && path == o.path; }
    };
    Verdicts Seen() { return {goal->GetDone(), fail->heard.size(), target->m_hCurrent}; }
    // B sets it off and shoots it dead (one credit); the level restores it.
    void ShootDeadAndRestore() {
        Trigger(B()->m_hObject);
        Tick(target, 2);
        Shoot(target, 500, "j_bullseye");
        Tick(target, 4);
        ASSERT_EQ(target->m_State, 6);
        ASSERT_EQ(goal->GetDone(), 1u);
        Order(target, MID_SET_BROKEN, 0);
    }

    Objective* goal = nullptr;
    Lesson3TargetNew* target = nullptr;
    ObjectHandle dieCorner = nullptr;
    ObjectHandle awayCorner = nullptr;
};

TEST_F(ShootOrSpareTest, TheVerdictFollowsTheActivatorsTeam) {
    struct Case {
        const char* name;
        int activator;  // 0 fighter A (team 0), 1 fighter B (team 1), -1 a listener
        bool shot;
        bool success;
    } cases[] = {
        {"hostile shot", 1, true, true},     {"hostile spared", 1, false, false},
        {"friendly shot", 0, true, false},   {"friendly spared", 0, false, true},
        {"no character spared", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Trigger(c.activator < 0 ? warn->m_hObject : c.activator == 0 ? A()->m_hObject : B()->m_hObject);
        Tick(target, 2);
        ASSERT_EQ(target->m_State, 3);
        EXPECT_TRUE(Seen() == (Verdicts{0, 0, nullptr}));
        if (c.shot) Shoot(target, 500, "j_bullseye");
        Tick(target, c.shot ? 1 : 11);
        EXPECT_TRUE(Seen() == (c.success ? Verdicts{1, 0, dieCorner} : Verdicts{0, 1, awayCorner}));
        EXPECT_EQ(kill->heard.size(), c.success ? 1u : 0u);
        EXPECT_EQ(target->m_State, c.shot ? 5 : 4);
    }
}

// Time-out and death in one update: the timeout's verdict, then the death's.
TEST_F(ShootOrSpareTest, TimeoutAndDeathTogetherGiveTwoVerdicts) {
    Trigger(B()->m_hObject);
    Tick(target, 2);
    Shoot(target, 500, "j_bullseye");
    now += 1.5f;  // past the active time
    core().SetTime(now);
    target->OnUpdate();
    EXPECT_EQ(fail->heard.size(), 1u);
    EXPECT_EQ(goal->GetDone(), 1u);
    EXPECT_EQ(target->m_State, 5);
}

// Someone inside the fail radius ends it at once with the timeout's verdict;
// lowered, it ignores triggers and the radius for good.
TEST_F(ShootOrSpareTest, TheFailRadiusEndsItAndALoweredTargetStaysDown) {
    Trigger(B()->m_hObject);
    Tick(target, 2);
    Place(A(), Vector3(0.0f, 0.0f, 20.0f));
    Tick(target);
    EXPECT_EQ(fail->heard.size(), 1u) << "a hostile activator spared";
    Tick(target, 4);
    EXPECT_EQ(target->m_State, 1);
    Trigger(B()->m_hObject);
    Place(A(), Vector3(0.0f, 0.0f, 50.0f));
    Tick(target, 20);
    EXPECT_EQ(target->m_State, 1);
    EXPECT_EQ(fail->heard.size(), 1u);
    EXPECT_EQ(goal->GetDone(), 0u);
}

// Shot dead and restored, it waits for a new activation: it does not rise
// again at once on the old one and time out with nobody there.
TEST_F(ShootOrSpareTest, ARestoredTargetWaitsForANewActivation) {
    ASSERT_NO_FATAL_FAILURE(ShootDeadAndRestore());
    Tick(target, 20);
    EXPECT_EQ(target->m_State, 0);
    EXPECT_EQ(fail->heard.size(), 0u);

    Trigger(B()->m_hObject);
    Tick(target, 2);
    ASSERT_EQ(target->m_State, 3);
    Shoot(target, 500, "j_bullseye");
    Tick(target);
    EXPECT_EQ(goal->GetDone(), 2u) << "the second try counts";
    EXPECT_EQ(fail->heard.size(), 0u);
}

// A new try is judged by whoever starts it: set off again by a trigger from
// no character, it has no activator and a spared target is a success, not a
// failure charged to the last try's hostile shooter.
TEST_F(ShootOrSpareTest, ARestoredTargetForgetsTheLastTriesActivator) {
    ASSERT_NO_FATAL_FAILURE(ShootDeadAndRestore());
    Tick(target);
    ASSERT_EQ(target->m_State, 0);

    Trigger(warn->m_hObject);
    Tick(target, 2);
    ASSERT_EQ(target->m_State, 3);
    Tick(target, 11);
    EXPECT_EQ(target->m_State, 4);
    EXPECT_EQ(goal->GetDone(), 2u) << "spared with no activator is a success";
    EXPECT_EQ(fail->heard.size(), 0u);
}

// Within the activation radius the first living character activates it.
TEST_F(ShootOrSpareTest, ComingNearActivates) {
    Place(B(), Vector3(0.0f, 0.0f, 80.0f));
    Tick(target);
    EXPECT_EQ(target->m_State, 2);
    EXPECT_EQ(target->m_hActivator, B()->m_hObject);
}

// A move order gives the moving target its path; dying stops it.
TEST_F(LessonTargetsTest, MovingTargetStopsWhenItDies) {
    engine.CreateWorldObject({"PathCorner", {{"Name", "C1"}, {"Target", "C2"}, {"Pos", "500 0 0"}}});
    engine.CreateWorldObject({"PathCorner", {{"Name", "C2"}, {"Pos", "500 0 500"}}});
    auto* target = Make<LessonST3Target>("LessonST3Target", {{"Health", "10"}});
    ObjectHandle first = nullptr;
    engine.FindNamedObjects("C1", &first, 1);
    SendObjectOrder(nullptr, target->m_hObject, MID_SCRIPT_MOVE, 0x80, [&](EngineMessage* message) {
        message->WriteWord(0xFFFF);
        message->WriteObject(first);
    });
    EXPECT_EQ(target->m_Path.size(), 2u);
    EXPECT_EQ(target->m_MoveState, Moveable::kTravelling);
    Shoot(target, 30, "j_head");
    EXPECT_EQ(target->m_Health, 10.0f) << "inactive";
    Order(target, MID_SET_ACTIVE, 0);
    Tick(target);
    Shoot(target, 30, "j_head");
    Tick(target);
    EXPECT_EQ(target->m_State, 2);
    EXPECT_EQ(target->m_MoveState, Moveable::kStopped);
    float health = 1.0f;
    EXPECT_TRUE(LessonTargetHealth(target->m_hObject, &health));
    EXPECT_LE(health, 0.0f);
}

}  // namespace
