#include "object/doors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/rotator.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"

namespace {

// Counts the crush damage it takes.
class CrushedActor : public Actor {
public:
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t) override {
        hits.push_back({sender, kind, amount, source});
    }
    struct Hit {
        ObjectHandle sender;
        uint8_t kind;
        uint32_t amount;
        uint32_t source;
    };
    std::vector<Hit> hits;
};
ClassDefinition g_CrushedActorClass =
    MakeClassDefinition<CrushedActor>("KnCrushedActor", &g_ClassDef_Actor, 0, kntest::g_NoProps);

class DoorTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_DoorLink,  &g_ClassDef_BasicDoor,         &g_ClassDef_SlidingDoor,
                                      &g_ClassDef_RotatingDoor, &kntest::g_OrderListenerClass, &g_ClassDef_BaseVirtual,
                                      &g_ClassDef_Actor,     &g_CrushedActorClass,    &g_ClassDef_Rotator};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        core().SetTime(1.0f);
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    template <class T = BasicDoor>
    T* Door(const char* cls, standin::PropertyValues properties, const Vector3& dims = Vector3(32, 64, 4)) {
        properties.push_back({"TM_Use", "1"});
        auto* door = dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, properties})));
        engine.Physics()->SetObjectDims(door->m_hObject, dims);
        return door;
    }
    CrushedActor* Blocker(const Vector3& pos) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        auto* actor = dynamic_cast<CrushedActor*>(engine.CreateObject(engine.GetClass("KnCrushedActor"), &record));
        actor->m_LifeState = 3;
        engine.SetObjectUserFlags(actor->m_hObject, UF_CHARACTER_MARKS | UF_DAMAGEABLE);
        engine.Common()->SetObjectFlags(actor->m_hObject, 0, OF_SOLID);
        engine.Physics()->SetObjectDims(actor->m_hObject, Vector3(16, 32, 16));
        return actor;
    }
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) engine.RunFrame(0.01f);
    }
    Vector3 Pos(BasicDoor* door) {
        Vector3 pos;
        engine.GetObjectPos(door->m_hObject, &pos);
        return pos;
    }
    float Yaw(BasicDoor* door) {
        Rotation rot;
        engine.GetObjectRotation(door->m_hObject, &rot);
        return RotatingDoor::SwingDegrees(Rotation(), rot);
    }
    void Use(BasicDoor* door) { UTIL_ActivateObject(nullptr, door->m_hObject); }
    // Opens the door whole, then closes it onto a player standing in its way:
    // the rebound counts it closed where it stands. Returns the player.
    CrushedActor* CloseOntoABlocker(BasicDoor* door) {
        Run(0.02f);
        Use(door);
        Run(1.5f);
        EXPECT_EQ(door->m_PositionState, 1);
        CrushedActor* actor = Blocker(Vector3(0, 0, 30));
        Use(door);
        Run(0.8f);
        EXPECT_EQ(door->m_PositionState, 0) << "closed where it stood";
        EXPECT_FALSE(door->IsMoving());
        return actor;
    }
};

// A use while either door of a pair moves does nothing; both move together;
// the first door to join the link ends up last in its list.
TEST_F(DoorTest, ALinkedPairMovesTogether) {
    engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
    auto* left = Door("SlidingDoor", {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "50"}, {"Rotation", "0 -90 0"}});
    auto* right = Door("SlidingDoor", {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "50"}, {"Rotation", "0 90 0"}});
    Run(0.02f);
    ObjectHandle link[1] = {};
    ASSERT_EQ(engine.FindNamedObjects("Pair", link, 1), 1u);
    EXPECT_EQ(dynamic_cast<DoorLink*>(engine.HandleToObject(link[0]))->m_Doors,
              (std::vector<ObjectHandle>{right->m_hObject, left->m_hObject}));
    Use(right);
    EXPECT_TRUE(left->IsMoving() && right->IsMoving());
    Run(0.2f);
    Use(left);
    EXPECT_EQ(right->m_TargetState, 1) << "ignored while moving";
    Run(0.4f);
    EXPECT_NEAR(Pos(left).x, -50.0f, 0.01f);
    EXPECT_NEAR(Pos(right).x, 50.0f, 0.01f);
    EXPECT_EQ(left->m_PositionState, 1);
    Use(left);
    Run(0.6f);
    EXPECT_EQ(Pos(left), Vector3());
    EXPECT_EQ(Pos(right), Vector3());
}

// Delay 0 stays open; Delay 3 starts closing 3 s after coming to rest; Speed 0
// arrives after 0.001 s. The portal is open while the door is not closed.
TEST_F(DoorTest, DelaysSpeedAndThePortal) {
    engine.AddPortal("Hall", 0x1 | 0x4);
    struct Case {
        const char* delay;
        const char* speed;
        float arrive;
        bool closedAfterFour;
    } cases[] = {{"0", "100", 0.55f, false}, {"3", "100", 0.55f, true}, {"0", "0", 0.02f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        auto* door = Door("SlidingDoor", {{"Delay", c.delay}, {"Speed", c.speed}, {"Distance", "50"}, {"PortalName", "Hall"}});
        Run(0.02f);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x4u) << "closed at set-up";
        Use(door);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u);
        Run(c.arrive);
        EXPECT_EQ(door->m_PositionState, 1);
        EXPECT_EQ(Pos(door), Vector3(0, 0, 50));
        Run(2.9f);
        EXPECT_EQ(door->IsMoving(), false) << "not before its delay";
        Run(1.2f);
        EXPECT_EQ(door->m_PositionState == 0, c.closedAfterFour);
        EXPECT_EQ(engine.PortalFlags("Hall"), c.closedAfterFour ? 0x4u : 0x5u);
        engine.RemoveObject(door->m_hObject);
    }
}

// 2 acos |from . to|: the short way round, across the wrap too.
TEST_F(DoorTest, TheRotatingDurationTakesTheShortSwing) {
    struct Case {
        float fromYaw, toYaw, degrees;
    } cases[] = {{0, 90, 90}, {180, 270, 90}, {300, 30, 90}, {30, 300, 90}, {90, 90, 0}, {0, 180, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromYaw << " -> " << c.toYaw);
        Rotation from, to;
        engine.Math()->SetupEuler(&from, 0, c.fromYaw * 0.017453292f, 0);
        engine.Math()->SetupEuler(&to, 0, c.toYaw * 0.017453292f, 0);
        EXPECT_NEAR(RotatingDoor::SwingDegrees(from, to), c.degrees, 0.05f);
    }
    auto* door = Door<RotatingDoor>("RotatingDoor", {{"Speed", "90"}, {"Rotation", "0 300 0"}, {"DistIn", "90"}});
    Run(0.02f);
    Use(door);
    EXPECT_NEAR(door->m_MoveEnd - door->m_MoveStart, 1.0f, 1e-3f);
    Run(1.1f);
    EXPECT_EQ(door->m_PositionState, 1);
    EXPECT_NEAR(RotatingDoor::SwingDegrees(door->m_ClosedRot, door->m_OpenRot), 90.0f, 0.05f);
}

// Something in the way: without rebound the door pauses 0.2 s and goes on
// for the same target; with rebound it counts as arrived where it stands and,
// with a delay, moves back at once.
TEST_F(DoorTest, CrushPausesOrRebounds) {
    struct Case {
        const char* cls;
        bool rebound;
        const char* damage;
        const char* delay;
        int32_t finalState;
    } cases[] = {{"SlidingDoor", false, "7", "0", 1}, {"SlidingDoor", true, "0", "0", 1},
                 {"SlidingDoor", true, "0", "2", 0},  {"RotatingDoor", false, "0", "0", 1},
                 {"RotatingDoor", true, "7", "0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << " rebound " << c.rebound);
        auto* door = Door(c.cls, {{"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"}, {"Delay", c.delay},
                                  {"Rebound", c.rebound ? "1" : "0"}, {"Damage", c.damage}},
                          Vector3(40, 64, 4));
        Run(0.02f);
        CrushedActor* actor = Blocker(Vector3(0, 0, 30));
        Use(door);
        Run(0.15f);
        ASSERT_FALSE(actor->hits.empty() && c.damage[0] == '7') << "crush damage dealt";
        if (c.damage[0] == '7') {
            EXPECT_EQ(actor->hits[0].sender, door->m_hObject);
            EXPECT_EQ(actor->hits[0].kind, 1);
            EXPECT_EQ(actor->hits[0].amount, 7u);
            // A crush is no weapon's: a death by it must not read as a kill with item 0.
            EXPECT_EQ(actor->hits[0].source, kDamageSourceNone);
        } else {
            EXPECT_TRUE(actor->hits.empty()) << "Damage 0 sends nothing";
        }
        if (c.rebound) {
            EXPECT_EQ(door->m_TargetState, c.finalState) << "arrived open where it stood; with a delay, on its way back";
            EXPECT_TRUE(c.finalState == 0 || door->m_PositionState == 1);
        } else {
            EXPECT_EQ(door->m_PositionState, 0);
            EXPECT_TRUE(door->IsMoving()) << "still on its way";
        }
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
        Run(1.5f);
        EXPECT_EQ(door->m_PositionState, c.finalState);
        engine.RemoveObject(door->m_hObject);
        core().FlushRemovals();
    }
}

// A rebound while closing counts the door closed where it stands, yet it
// stands open there: its portal stays open until the door truly shuts.
TEST_F(DoorTest, AReboundWhileClosingLeavesThePortalOpen) {
    engine.AddPortal("Hall", 0x4);
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        SCOPED_TRACE(cls);
        auto* door = Door(cls, {{"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"}, {"Rebound", "1"},
                                {"PortalName", "Hall"}},
                          Vector3(40, 64, 4));
        CrushedActor* actor = CloseOntoABlocker(door);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u) << "standing open, its way is open";
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
        Use(door);
        Run(1.5f);
        ASSERT_EQ(door->m_PositionState, 1);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u);
        Use(door);
        Run(1.5f);
        ASSERT_EQ(door->m_PositionState, 0);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x4u) << "shut, the way is closed";
        engine.RemoveObject(door->m_hObject);
        core().FlushRemovals();
    }
}

// A linked pair in one doorway: the partner shutting beside a door a rebound
// left standing open leaves their portal open, until both truly shut.
TEST_F(DoorTest, APartnerShuttingBesideADoorLeftOpenKeepsTheirPortalOpen) {
    engine.AddPortal("Hall", 0x4);
    engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
    standin::PropertyValues props = {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "100"},
                                     {"Rebound", "1"}, {"PortalName", "Hall"}};
    auto* blocked = Door("SlidingDoor", props, Vector3(40, 64, 4));
    props.push_back({"Pos", "500 0 0"});
    auto* partner = Door("SlidingDoor", props);
    CrushedActor* actor = CloseOntoABlocker(blocked);
    Run(0.7f);
    ASSERT_EQ(partner->m_PositionState, 0);
    ASSERT_FALSE(partner->IsMoving());
    ASSERT_GT(Pos(blocked).z, 10.0f) << "left standing open";
    EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u);
    engine.RemoveObject(actor->m_hObject);
    core().FlushRemovals();
    Use(blocked);
    Run(1.5f);
    Use(blocked);
    Run(1.5f);
    ASSERT_EQ(Pos(blocked), Vector3(0, 0, 0));
    EXPECT_EQ(engine.PortalFlags("Hall"), 0x4u) << "both shut, the way is closed";
}

// A pair in one doorway whose doors travel apart (a wide and a narrow leaf):
// the first to shut leaves their portal open while the other is still on its
// way; the last to shut closes it.
TEST_F(DoorTest, TheFirstOfAPairToShutLeavesTheirPortalOpen) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        SCOPED_TRACE(cls);
        engine.AddPortal("Hall", 0x4);
        engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
        auto* narrow = Door(cls, {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "50"}, {"DistIn", "45"},
                                  {"PortalName", "Hall"}});
        auto* wide = Door(cls, {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"},
                                {"Pos", "500 0 0"}, {"PortalName", "Hall"}});
        Run(0.02f);
        Use(narrow);
        Run(1.5f);
        ASSERT_EQ(wide->m_PositionState, 1);
        Use(narrow);
        Run(0.7f);
        ASSERT_EQ(narrow->m_PositionState, 0);
        ASSERT_TRUE(wide->IsMoving());
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u) << "the wide leaf still stands open";
        Run(0.5f);
        ASSERT_FALSE(wide->IsMoving());
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x4u) << "both shut, the way is closed";
        engine.RemoveAllObjects();
    }
}

// Two doors of one doorway that are not linked, each used on its own: the
// one shut while the other stands open, or is still on its way, leaves their
// portal open; the last to shut closes it.
TEST_F(DoorTest, UnlinkedDoorsOfOneDoorwayShareTheirPortal) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        SCOPED_TRACE(cls);
        engine.AddPortal("Hall", 0x4);
        auto* first = Door(cls, {{"Speed", "100"}, {"Distance", "50"}, {"DistIn", "45"}, {"PortalName", "Hall"}});
        auto* second = Door(cls, {{"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"}, {"Pos", "500 0 0"},
                                  {"PortalName", "Hall"}});
        Run(0.02f);
        Use(first);
        Use(second);
        Run(1.5f);
        ASSERT_EQ(first->m_PositionState, 1);
        ASSERT_EQ(second->m_PositionState, 1);
        Use(first);
        Run(1.5f);
        ASSERT_EQ(first->m_PositionState, 0);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u) << "the other door stands open";
        Use(first);
        Run(1.5f);
        Use(second);
        Run(0.2f);
        Use(first);
        Run(0.6f);
        ASSERT_EQ(first->m_PositionState, 0);
        ASSERT_TRUE(second->IsMoving());
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u) << "the other door is still on its way";
        Run(0.5f);
        ASSERT_EQ(second->m_PositionState, 0);
        EXPECT_EQ(engine.PortalFlags("Hall"), 0x4u) << "both shut, the way is closed";
        engine.RemoveAllObjects();
    }
}

// A rebound sets a restart pending for a partner at rest as well; one that
// stays shut (no delay to take it back) is no door standing open: when the
// rebounded door, back open, shuts by its delay, their portal closes.
TEST_F(DoorTest, APartnerShutDuringAReboundLetsThePortalClose) {
    engine.AddPortal("Hall", 0x4);
    engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
    auto* blocked = Door("SlidingDoor", {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "100"}, {"Delay", "3"},
                                         {"Rebound", "1"}, {"PortalName", "Hall"}},
                         Vector3(40, 64, 4));
    auto* quick = Door("SlidingDoor", {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "10"},
                                       {"Pos", "500 0 0"}, {"PortalName", "Hall"}});
    Run(0.02f);
    Use(blocked);
    Run(1.5f);
    ASSERT_EQ(blocked->m_PositionState, 1);
    CrushedActor* actor = Blocker(Vector3(0, 0, 50));
    Use(blocked);
    Run(0.5f);
    ASSERT_EQ(quick->m_PositionState, 0);
    ASSERT_EQ(blocked->m_TargetState, 1) << "crushed and on its way back open";
    engine.RemoveObject(actor->m_hObject);
    core().FlushRemovals();
    Run(1.0f);
    ASSERT_EQ(blocked->m_PositionState, 1);
    EXPECT_EQ(engine.PortalFlags("Hall"), 0x5u);
    Run(4.5f);
    ASSERT_EQ(blocked->m_PositionState, 0);
    ASSERT_FALSE(blocked->IsMoving());
    ASSERT_EQ(quick->m_PositionState, 0);
    EXPECT_EQ(engine.PortalFlags("Hall"), 0x4u) << "both shut, the way is closed";
}

// A rebound leaves a short restart pending; a use that moves the door before
// it comes starts the move once: the fire-on-open targets hear of one opening once.
TEST_F(DoorTest, AMoveAfterAReboundStartsOnce) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        SCOPED_TRACE(cls);
        kntest::OrderListener* bell = kntest::MakeOrderListener(engine, "Bell");
        auto* door = Door(cls, {{"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"}, {"Rebound", "1"},
                                {"FireOnOpen", "Bell"}},
                          Vector3(40, 64, 4));
        CrushedActor* actor = CloseOntoABlocker(door);
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
        Use(door);
        Run(1.5f);
        EXPECT_EQ(door->m_PositionState, 1);
        EXPECT_EQ(bell->Ids(), (std::vector<uint8_t>{MID_TRIGGER, MID_TRIGGER})) << "two openings, one trigger each";
        engine.RemoveObject(door->m_hObject);
        engine.RemoveObject(bell->m_hObject);
        core().FlushRemovals();
    }
}

// A door held up on its way open starts again after each pause, but it is
// one opening: the fire-on-open targets hear of it once; the next opening
// is heard again.
TEST_F(DoorTest, ABlockedOpeningFiresOnOpenOnce) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        SCOPED_TRACE(cls);
        kntest::OrderListener* bell = kntest::MakeOrderListener(engine, "Bell");
        auto* door = Door(cls, {{"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"}, {"FireOnOpen", "Bell"}},
                          Vector3(40, 64, 4));
        Run(0.02f);
        CrushedActor* actor = Blocker(Vector3(0, 0, 30));
        Use(door);
        Run(1.0f);
        ASSERT_EQ(door->m_PositionState, 0) << "held up, trying again";
        EXPECT_EQ(bell->Ids(), (std::vector<uint8_t>{MID_TRIGGER}));
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
        Run(1.5f);
        ASSERT_EQ(door->m_PositionState, 1);
        EXPECT_EQ(bell->Ids(), (std::vector<uint8_t>{MID_TRIGGER}));
        Use(door);
        Run(1.5f);
        ASSERT_EQ(door->m_PositionState, 0);
        Use(door);
        Run(1.5f);
        ASSERT_EQ(door->m_PositionState, 1);
        EXPECT_EQ(bell->Ids(), (std::vector<uint8_t>{MID_TRIGGER, MID_TRIGGER})) << "a second opening";
        engine.RemoveObject(door->m_hObject);
        engine.RemoveObject(bell->m_hObject);
        core().FlushRemovals();
    }
}

// The clients key the rotators' running loops 1000 + rotator index: a door's
// count steps over those keys, so a door that moves never takes over or stops
// the hum of a fan that runs all round, however many doors came before.
TEST_F(DoorTest, ADoorsLoopKeyIsNeverARotatorsKey) {
    const int32_t saved = BasicDoor::s_DoorCount;
    auto* fan = dynamic_cast<Rotator*>(
        engine.HandleToObject(engine.CreateWorldObject({"Rotator", {{"On", "1"}, {"OnSound", "hum.wav"}}})));
    const uint32_t fanKey = 1000u + fan->m_Index;
    const struct {
        int32_t count;
        int32_t index;
    } cases[] = {{0, 0}, {999, 999}, {1000, 1256}, {1000 + fan->m_Index, 1256}, {1255, 1256}, {1256, 1256}, {1300, 1300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        BasicDoor::s_DoorCount = c.count;
        auto* door = Door("SlidingDoor", {{"OpenTravelSound", "roll.wav"}, {"Speed", "100"}, {"Distance", "10"}});
        EXPECT_EQ(door->m_DoorIndex, c.index);
        EXPECT_EQ(BasicDoor::s_DoorCount, c.index + 1);
        Run(0.02f);
        core().ClearSentMessages();
        Use(door);
        Run(0.2f);
        const auto sent = core().SentWithId(MID_SOUND);
        ASSERT_EQ(sent.size(), 2u) << "the door's loop start and stop";
        for (const auto& message : sent) {
            standin::MessageDecoder read(core(), message);
            read.Byte();
            read.Float();
            read.Float();
            read.Float();
            if (read.Byte() == 1) read.String();
            read.Byte();
            EXPECT_NE(static_cast<uint32_t>(read.Long()), fanKey);
        }
        engine.RemoveObject(door->m_hObject);
        core().FlushRemovals();
    }
    BasicDoor::s_DoorCount = saved;
}

// The loop-sound message: one-shot, loop action, door index and loop name.
TEST_F(DoorTest, TravelSoundsNameTheDoorsLoop) {
    auto* door = Door("SlidingDoor", {{"OpenStartSound", "creak.wav"}, {"OpenTravelSound", "roll.wav"}, {"Speed", "0"}});
    Run(0.02f);
    core().ClearSentMessages();
    Use(door);
    Run(0.02f);
    const auto sent = core().SentWithId(MID_SOUND);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].flags, 2u);
    standin::MessageDecoder start(core(), sent[0]);
    EXPECT_EQ(start.Byte(), 15);
    start.Float();
    start.Float();
    start.Float();
    EXPECT_EQ(start.Byte(), 1);
    EXPECT_EQ(start.String(), "creak.wav");
    EXPECT_EQ(start.Byte(), 1);
    EXPECT_EQ(start.Long(), door->m_DoorIndex);
    EXPECT_EQ(start.String(), "roll.wav");
    EXPECT_TRUE(start.AtEnd());
    standin::MessageDecoder stop(core(), sent[1]);
    stop.Byte();
    stop.Float();
    stop.Float();
    stop.Float();
    EXPECT_EQ(stop.Byte(), 0) << "no close stop sound";
    EXPECT_EQ(stop.Byte(), 2);
    EXPECT_EQ(stop.Long(), door->m_DoorIndex);
    EXPECT_TRUE(stop.AtEnd());
}

}  // namespace

// A door made again by a round reset while its travel sound loops stops that
// loop first: the new door stands closed under a new key, and nothing else
// would end the old one on the clients.
TEST_F(DoorTest, ARoundResetStopsTheTravelLoopOfAMovingDoor) {
    struct Case {
        const char* cls;
        const char* openLoop;   // "" none
        const char* closeLoop;  // "" none
        int uses;               // 1.5 s apart
        float after;            // run after the last use
        bool stopped;           // a loop stop is sent by the reset
    } cases[] = {{"SlidingDoor", "roll.wav", "", 0, 0.0f, false},  {"SlidingDoor", "roll.wav", "", 1, 0.3f, true},
                 {"SlidingDoor", "roll.wav", "", 1, 1.5f, false},  {"RotatingDoor", "", "shut.wav", 2, 0.3f, true},
                 {"RotatingDoor", "roll.wav", "", 2, 0.3f, false}, {"RotatingDoor", "roll.wav", "", 1, 0.3f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << " " << c.uses << " uses, " << c.after << " s");
        engine.LoadWorld({}, {{c.cls,
                               {{"Name", "Gate"}, {"TM_Use", "1"}, {"Speed", "100"}, {"Distance", "100"}, {"DistIn", "90"},
                                {"OpenTravelSound", c.openLoop}, {"CloseTravelSound", c.closeLoop}}}});
        Run(0.02f);
        ObjectHandle found[1] = {};
        ASSERT_EQ(engine.FindNamedObjects("Gate", found, 1), 1u);
        auto* door = dynamic_cast<BasicDoor*>(engine.HandleToObject(found[0]));
        const int32_t key = door->m_DoorIndex;
        for (int i = 0; i < c.uses; ++i) {
            if (i > 0) Run(1.5f);
            Use(door);
        }
        Run(c.after);
        core().ClearSentMessages();
        engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
        core().FlushRemovals();
        const auto sent = core().SentWithId(MID_SOUND);
        ASSERT_EQ(sent.size(), c.stopped ? 1u : 0u);
        if (!c.stopped) continue;
        standin::MessageDecoder stop(core(), sent[0]);
        EXPECT_EQ(stop.Byte(), 15);
        stop.Float();
        stop.Float();
        stop.Float();
        EXPECT_EQ(stop.Byte(), 0) << "no one-shot";
        EXPECT_EQ(stop.Byte(), 2);
        EXPECT_EQ(stop.Long(), key);
        EXPECT_TRUE(stop.AtEnd());
    }
}

// A door set off before its own first update (another object's first update
// triggers it in the same frame, as a control point given to a team at the
// start does) still arrives, and is used again afterwards.
TEST_F(DoorTest, ADoorTriggeredBeforeItsFirstUpdateArrives) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        SCOPED_TRACE(cls);
        auto* door = Door(cls, {{"Speed", "100"}, {"Distance", "50"}, {"DistIn", "90"}});
        UTIL_TriggerObject(nullptr, door->m_hObject);
        ASSERT_TRUE(door->IsMoving());
        Run(1.5f);
        EXPECT_FALSE(door->IsMoving());
        EXPECT_EQ(door->m_PositionState, 1);
        if (std::string(cls) == "SlidingDoor") {
            EXPECT_EQ(Pos(door), Vector3(0, 0, 50));
        } else {
            EXPECT_NEAR(Yaw(door), 90.0f, 0.05f);
        }
        Use(door);
        Run(1.5f);
        EXPECT_EQ(door->m_PositionState, 0) << "closed again";
        EXPECT_FALSE(door->IsMoving());
        engine.RemoveObject(door->m_hObject);
        core().FlushRemovals();
    }
}

// A door set off before its first update that meets something in the way
// and rebounds goes back after it as any rebounding door does; the first
// update the rebound brings does not swallow the way back.
TEST_F(DoorTest, ADoorTriggeredBeforeItsFirstUpdateStillReboundsBack) {
    auto* door = Door("SlidingDoor", {{"Speed", "100"}, {"Distance", "100"}, {"Delay", "2"}, {"Rebound", "1"}},
                      Vector3(40, 64, 4));
    CrushedActor* actor = Blocker(Vector3(0, 0, 50));
    UTIL_TriggerObject(nullptr, door->m_hObject);
    Run(0.5f);
    ASSERT_EQ(door->m_PositionState, 1) << "counted as open where the crush stopped it";
    engine.RemoveObject(actor->m_hObject);
    core().FlushRemovals();
    Run(1.0f);
    EXPECT_EQ(door->m_PositionState, 0) << "and went back closed";
    EXPECT_EQ(Pos(door), Vector3());
    EXPECT_FALSE(door->IsMoving());
}

// Two doors that open each other through their FireOnOpen, linked or not: the
// trigger that comes back to a door while it starts finds it moving, so each
// door starts once, with one start sound, and both come to rest open.
TEST_F(DoorTest, DoorsThatOpenEachOtherStartOnce) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::string(cls) + (linked ? " linked" : " unlinked"));
            if (linked) engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
            const char* link = linked ? "Pair" : "";
            auto* a = Door(cls, {{"Name", "A"}, {"FireOnOpen", "B"}, {"DoorLink", link}, {"OpenStartSound", "creak.wav"},
                                 {"Speed", "100"}, {"Distance", "50"}});
            auto* b = Door(cls, {{"Name", "B"}, {"FireOnOpen", "A"}, {"DoorLink", link}, {"OpenStartSound", "creak.wav"},
                                 {"Speed", "100"}, {"Distance", "50"}});
            Run(0.02f);
            core().ClearSentMessages();
            Use(a);
            EXPECT_EQ(core().SentWithId(MID_SOUND).size(), 2u) << "one start sound for each door";
            EXPECT_TRUE(a->IsMoving() && b->IsMoving());
            Run(1.5f);
            EXPECT_EQ(a->m_PositionState, 1);
            EXPECT_EQ(b->m_PositionState, 1);
            EXPECT_EQ(core().SentWithId(MID_SOUND).size(), 4u) << "and one stop sound";
            engine.RemoveAllObjects();
        }
    }
}

// A pair whose doors travel unlike distances: one already at rest when its
// partner is held up by something in the way is not set moving again by that
// crush. It keeps its own delay, and the pair stays in step for the next use.
TEST_F(DoorTest, ACrushLeavesAPartnerAtRestAlone) {
    engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
    auto* blocked =
        Door("SlidingDoor", {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "100"}, {"Delay", "3"}}, Vector3(40, 64, 4));
    auto* quick =
        Door("SlidingDoor", {{"DoorLink", "Pair"}, {"Pos", "500 0 0"}, {"Speed", "100"}, {"Distance", "10"}, {"Delay", "3"}});
    Run(0.02f);
    CrushedActor* actor = Blocker(Vector3(0, 0, 30));
    Use(blocked);
    Run(0.5f);
    ASSERT_EQ(blocked->m_PositionState, 0);
    ASSERT_TRUE(blocked->IsMoving()) << "held up and trying again";
    EXPECT_EQ(quick->m_PositionState, 1);
    EXPECT_FALSE(quick->IsMoving()) << "at rest open, waiting out its delay";
    EXPECT_EQ(Pos(quick), Vector3(500, 0, 10));
    engine.RemoveObject(actor->m_hObject);
    core().FlushRemovals();
    Run(2.0f);
    EXPECT_EQ(quick->m_PositionState, 1) << "not closed before its delay";
    EXPECT_FALSE(quick->IsMoving());
    Run(6.0f);
    EXPECT_EQ(blocked->m_PositionState, 0);
    EXPECT_EQ(quick->m_PositionState, 0);
    Use(quick);
    Run(1.5f);
    EXPECT_EQ(blocked->m_PositionState, 1) << "the pair opens together";
    EXPECT_EQ(quick->m_PositionState, 1);
}

// A rebounding door counts as arrived where the crush stopped it and goes
// back at once; a partner already at rest there goes back with it, so the
// next use, opening or closing, moves the pair the same way.
TEST_F(DoorTest, AReboundTakesAPartnerAtRestBackWithIt) {
    for (bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "opening" : "closing");
        engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
        const standin::PropertyValues props = {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Delay", "3"}, {"Rebound", "1"}};
        standin::PropertyValues far = props, near = props;
        far.push_back({"Distance", "100"});
        near.push_back({"Distance", "10"});
        near.push_back({"Pos", "500 0 0"});
        auto* blocked = Door("SlidingDoor", far, Vector3(40, 64, 4));
        auto* quick = Door("SlidingDoor", near);
        Run(0.02f);
        if (!opening) {
            Use(blocked);
            Run(1.5f);
            ASSERT_EQ(blocked->m_PositionState, 1);
            ASSERT_EQ(quick->m_PositionState, 1);
            Use(blocked);
        }
        CrushedActor* actor = Blocker(Vector3(0, 0, 50));  // halfway either way
        if (opening) Use(blocked);
        Run(0.5f);
        const int32_t back = opening ? 0 : 1;
        ASSERT_EQ(blocked->m_TargetState, back) << "crushed and on its way back";
        engine.RemoveObject(actor->m_hObject);
        core().FlushRemovals();
        Run(1.5f);
        ASSERT_EQ(blocked->m_PositionState, back);
        EXPECT_EQ(quick->m_PositionState, back) << "went back with its partner";
        EXPECT_EQ(blocked->IsMoving(), quick->IsMoving());
        if (!opening) Run(3.5f);  // back open, both close after their delay
        Use(quick);
        Run(1.5f);
        EXPECT_EQ(blocked->m_PositionState, 1) << "the pair opens together";
        EXPECT_EQ(quick->m_PositionState, 1);
        engine.RemoveAllObjects();
    }
}

// A linked door set off before its pair has joined the link (a trigger in
// the first frame, before either door's first update or between them) sets
// off the pair: the two stay in step for every use after.
TEST_F(DoorTest, ALinkedDoorTriggeredBeforeThePairJoinedMovesThePair) {
    for (const char* cls : {"SlidingDoor", "RotatingDoor"}) {
        for (bool firstJoined : {false, true}) {
            SCOPED_TRACE(std::string(cls) + (firstJoined ? " one joined" : " none joined"));
            engine.CreateWorldObject({"DoorLink", {{"Name", "Pair"}}});
            const standin::PropertyValues props = {{"DoorLink", "Pair"}, {"Speed", "100"}, {"Distance", "50"},
                                                   {"DistIn", "90"}, {"Delay", "2"}};
            auto* first = Door(cls, props);
            if (firstJoined) Run(0.02f);
            standin::PropertyValues apart = props;
            apart.push_back({"Pos", "500 0 0"});
            auto* second = Door(cls, apart);
            UTIL_TriggerObject(nullptr, first->m_hObject);
            EXPECT_TRUE(first->IsMoving());
            Run(1.5f);
            EXPECT_EQ(first->m_PositionState, 1);
            EXPECT_EQ(second->m_PositionState, 1) << "the pair opened together";
            Run(3.0f);
            EXPECT_EQ(first->m_PositionState, 0);
            EXPECT_EQ(second->m_PositionState, 0) << "and closed together after the delay";
            Use(second);
            Run(1.5f);
            EXPECT_EQ(first->m_PositionState, 1);
            EXPECT_EQ(second->m_PositionState, 1);
            ObjectHandle link[1] = {};
            ASSERT_EQ(engine.FindNamedObjects("Pair", link, 1), 1u);
            EXPECT_EQ(dynamic_cast<DoorLink*>(engine.HandleToObject(link[0]))->m_Doors.size(), 2u) << "each joined once";
            engine.RemoveAllObjects();
        }
    }
}
