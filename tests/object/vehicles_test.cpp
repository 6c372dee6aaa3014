#include "object/vehicles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/level_props.h"
#include "object/world_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// A player that notes how it was killed.
class RunOverPlayer : public Player {
public:
    void Kill(Actor* killer, int32_t item, int32_t) override {
        if (m_LifeState != 3) return;
        kills.push_back({killer, item});
        m_LifeState = 5;
    }
    struct Death {
        Actor* killer;
        int32_t item;
    };
    std::vector<Death> kills;
};
ClassDefinition g_RunOverPlayerClass =
    MakeClassDefinition<RunOverPlayer>("KnRunOverPlayer", &g_ClassDef_Player, 0, kntest::g_NoProps);

class VehicleTest : public kntest::BoundEngineTest {
protected:
    // A living player of our recording kind, of a player's size, standing at `pos`.
    RunOverPlayer* PlayerAt(const Vector3& pos) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        auto* player = dynamic_cast<RunOverPlayer*>(engine.CreateObject(engine.GetClass("KnRunOverPlayer"), &record));
        if (player == nullptr) return nullptr;
        player->m_LifeState = 3;
        engine.Physics()->SetObjectDims(player->m_hObject, Vector3(16, 32, 16));
        return player;
    }
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_BaseClass,        &g_ClassDef_BaseVirtual, &g_ClassDef_Actor,
                                      &g_ClassDef_Player,           &g_RunOverPlayerClass,   &g_ClassDef_VehicleNode,
                                      &g_ClassDef_SpawnVehicleFake, &g_ClassDef_Vehicle};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        g_pObjectDLLEngine = &engine;
        core().SetTime(1.0f);
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }

    static std::string Text(const Vector3& v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }
    VehicleNode* Node(const std::string& name, const std::string& next, const Vector3& pos, float time = 1.0f) {
        const ObjectHandle object = engine.CreateWorldObject(
            {"VehicleNode", {{"Name", name}, {"NextNode", next}, {"Pos", Text(pos)}, {"Time", std::to_string(time)}}});
        return dynamic_cast<VehicleNode*>(engine.HandleToObject(object));
    }
    // A straight chain "N0" .. along x, 100 units and `time` apart.
    void Chain(int count, float time = 1.0f) {
        for (int i = 0; i < count; ++i)
            Node("N" + std::to_string(i), i + 1 < count ? "N" + std::to_string(i + 1) : "", Vector3(100.0f * i, 0, 0),
                 time);
    }
    Vehicle* MakeVehicle(standin::PropertyValues properties) {
        properties.push_back({"IsAModel", "1"});
        properties.push_back({"Dims", "40 40 40"});
        const ObjectHandle object = engine.CreateWorldObject({"Vehicle", properties});
        return dynamic_cast<Vehicle*>(engine.HandleToObject(object));
    }
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) engine.RunFrame(0.01f);
    }
    Vector3 Pos(ObjectHandle object) {
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        return pos;
    }
    uint32_t Flags(ObjectHandle object) {
        uint32_t flags = 0;
        engine.Common()->GetObjectFlags(object, 0, &flags);
        return flags;
    }
};

TEST(VehiclePathTest, EvaluateGivesTheUniformCubicBSplinePoint) {
    const Vector3 p0(0, 0, 0), p1(6, 0, 0), p2(12, 6, 0), p3(18, 0, 6);
    const struct {
        float t;
        Vector3 want;  // worked out by hand from the four weights
    } cases[] = {{0.0f, {6, 1, 0}}, {0.5f, {9, 2.875f, 0.125f}}, {1.0f, {12, 4, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const Vector3 got = VehiclePath::Evaluate(p0, p1, p2, p3, c.t);
        EXPECT_NEAR(got.x, c.want.x, 1e-4f);
        EXPECT_NEAR(got.y, c.want.y, 1e-4f);
        EXPECT_NEAR(got.z, c.want.z, 1e-4f);
    }
}

// Four nodes 1 s apart: four samples of the first span (0.75 s each), then the
// last node with its own time; three nodes give one sample and the last node.
TEST_F(VehicleTest, SamplingFollowsTheControlNodes) {
    const struct {
        int nodes;
        std::vector<float> times;
        std::vector<float> xs;
    } cases[] = {
        {4, {0.75f, 0.75f, 0.75f, 0.75f, 1.0f}, {100.0f / 6, 32.03125f, 52.083333f, 75.260417f, 300}},
        {3, {0.75f, 3.0f}, {100.0f / 6, 200}},
        {2, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodes);
        Chain(c.nodes);
        Vehicle* vehicle = MakeVehicle({{"VPath", "N0"}, {"UsePathTimes", "1"}});
        Run(1.01f);
        ASSERT_EQ(vehicle->m_PathBuilt, 1);
        const std::vector<VehicleNode*> samples = vehicle->SampledNodes();
        ASSERT_EQ(samples.size(), c.times.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_FLOAT_EQ(samples[i]->m_Time, c.times[i]) << i;
            EXPECT_NEAR(samples[i]->m_Pos.x, c.xs[i], 1e-3f) << i;
        }
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

// A chain that comes back to its start, and nodes sharing a name, link once
// each; the vehicle's path ends where the chain repeats.
TEST_F(VehicleTest, LoopingAndSharedNameChainsLinkOnce) {
    VehicleNode* a = Node("A", "B", Vector3(0, 0, 0));
    VehicleNode* b = Node("B", "C", Vector3(100, 0, 0));
    VehicleNode* c = Node("C", "A", Vector3(200, 0, 0));
    VehicleNode* x1 = Node("X", "Y", Vector3(0, 0, 100));
    VehicleNode* x2 = Node("X", "Y", Vector3(0, 0, 200));
    VehicleNode* y = Node("Y", "", Vector3(0, 0, 300));
    VehicleNode* s = Node("S", "X", Vector3(0, 0, 0));
    Vehicle* vehicle = MakeVehicle({{"VPath", "A"}, {"Speed", "10"}});
    Run(1.01f);
    EXPECT_EQ(a->m_pNext, b);
    EXPECT_EQ(b->m_pNext, c);
    EXPECT_EQ(c->m_pNext, a);
    EXPECT_EQ(vehicle->SampledNodes().size(), 2u) << "three control nodes";

    s->LinkNext();
    EXPECT_EQ(s->m_pNext, x2) << "the last of the name";
    EXPECT_EQ(x1->m_pPrev, s);
    EXPECT_EQ(x1->m_pNext, y);
    EXPECT_EQ(x2->m_pNext, y);
    EXPECT_EQ(y->m_pNext, nullptr);
}

// "VPath" finds its first node by the whole name, however long; a name that
// only shares the first 32 characters finds nothing. A "NextNode" links the
// node of that whole name, however long, or, as ever, a node whose name cut
// to 32 characters is that name.
TEST_F(VehicleTest, LongNodeNamesLink) {
    const std::string prefix(32, 'R');
    const struct {
        const char* name;
        std::vector<std::string> names;  // node i's name; node i names node i + 1
        std::vector<std::string> next;
    } cases[] = {
        {"names past 32 characters",
         {prefix + "Start", prefix + "Bend", prefix + "Hill", prefix + "End"},
         {prefix + "Bend", prefix + "Hill", prefix + "End", ""}},
        {"a 32-character link to a longer name",
         {"N0", prefix + "Long", "N2", "N3"},
         {prefix, "N2", "N3", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VehicleNode*> nodes;
        for (size_t i = 0; i < c.names.size(); ++i)
            nodes.push_back(Node(c.names[i], c.next[i], Vector3(100.0f * static_cast<float>(i), 0, 0)));
        Vehicle* vehicle = MakeVehicle({{"VPath", c.names[0]}, {"UsePathTimes", "1"}});
        Run(1.01f);
        ASSERT_EQ(vehicle->m_PathBuilt, 1);
        for (size_t i = 0; i + 1 < nodes.size(); ++i) EXPECT_EQ(nodes[i]->m_pNext, nodes[i + 1]) << i;
        EXPECT_EQ(vehicle->SampledNodes().size(), 5u);
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

TEST_F(VehicleTest, ThePathStartsAtTheNodeOfTheWholeName) {
    const std::string longName = "NorthRoadConvoyPathStartNodeForTheBlueTeam";  // 42 characters
    const struct {
        std::string path;
        size_t samples;
    } cases[] = {
        {longName, 5u},
        {longName.substr(0, 32), 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Node(longName, "N1", Vector3(0, 0, 0));
        for (int i = 1; i < 4; ++i)
            Node("N" + std::to_string(i), i < 3 ? "N" + std::to_string(i + 1) : "", Vector3(100.0f * i, 0, 0));
        Vehicle* vehicle = MakeVehicle({{"VPath", c.path}, {"UsePathTimes", "1"}});
        Run(1.01f);
        ASSERT_EQ(vehicle->m_PathBuilt, 1);
        EXPECT_EQ(vehicle->SampledNodes().size(), c.samples);
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

TEST_F(VehicleTest, HelicopterPitchFollowsTheSlope) {
    const struct {
        const char* leg;
        Vector3 direction;
        float pitch;
    } cases[] = {
        {"level", Vector3(1, 0, 0), 0.17453f},
        {"climbing 0.3 rad", Vector3(std::cos(0.3f), std::sin(0.3f), 0), 0.17453f * (1.0f - 0.6f / 3.14159265f)},
        {"descending 0.1 rad", Vector3(std::cos(0.1f), -std::sin(0.1f), 0), -0.17453f * (1.0f - 0.2f / 3.14159265f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leg);
        float pitch = 0.0f, heading = 0.0f;
        HelicopterAngles(c.direction, &pitch, &heading);
        EXPECT_NEAR(pitch, c.pitch, 1e-3f);
        EXPECT_NEAR(heading, 1.5708f, 1e-3f) << "heading along +x";
    }
    EXPECT_NEAR(0.17453f * (1.0f - 0.6f / 3.14159265f), 0.1412f, 1e-4f);
    EXPECT_NEAR(HorizontalTurn(Vector3(0, 0, 1), Vector3(1, 0, 0)), 1.5708f, 1e-3f);
    EXPECT_NEAR(HorizontalTurn(Vector3(1, 0, 0), Vector3(0, 0, 1)), -1.5708f, 1e-3f);
    EXPECT_EQ(HorizontalTurn(Vector3(0, 1, 0), Vector3(1, 0, 0)), 0.0f) << "vertical: no turn";
}

// Each step turns a vehicle part of the way from where it faces to its
// target: a plane 10 % toward its node's stored rotation, a ground vehicle 8 %
// toward its leg. Both start facing +z and aim along +x, 90 degrees away.
TEST_F(VehicleTest, PlanesAndGroundVehiclesEaseIntoTheirAttitude) {
    const struct {
        const char* type;
        float factor;
    } cases[] = {{"PLANE", 0.1f}, {"GROUND", 0.08f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        for (int i = 0; i < 4; ++i)
            engine.CreateWorldObject({"VehicleNode",
                                      {{"Name", "N" + std::to_string(i)}, {"NextNode", i < 3 ? "N" + std::to_string(i + 1) : ""},
                                       {"Pos", Text(Vector3(100.0f * i, 0, 0))}, {"Rotation", "0 90 0"}}});
        Vehicle* vehicle = MakeVehicle({{"VPath", "N0"}, {"UsePathTimes", "1"}, {"InitialDelay", "0"},
                                        {"VehicleType", c.type}, {"Pos", "-100 0 0"}});
        for (int frame = 0; frame < 300 && !vehicle->m_Moving; ++frame) engine.RunFrame(0.01f);
        ASSERT_EQ(vehicle->m_Moving, 1);
        vehicle->m_CurRot = vehicle->m_StartRot;  // the frame that started the run may have stepped
        for (int step = 1; step <= 5; ++step) {
            vehicle->Step();
            Vector3 right, up, forward;
            engine.ComputeLookVectors(vehicle->m_CurRot, &right, &up, &forward);
            const float turned = std::atan2(forward.x, forward.z) * 180.0f / 3.14159265f;
            EXPECT_NEAR(turned, 90.0f * (1.0f - std::pow(1.0f - c.factor, static_cast<float>(step))), 1e-2f) << step;
        }
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

// Each vehicle's first update clears its extra flags. Eight vehicles with
// sounds fill the table; a ninth gets no key and sends no state. The state carries the key and, with two sounds, the half-dimensions.
TEST_F(VehicleTest, TheRegistryHoldsEightAndBroadcastsTheirStates) {
    std::vector<Vehicle*> vehicles;
    for (int i = 0; i < 9; ++i)
        vehicles.push_back(MakeVehicle({{"Sound", "snd/engine" + std::to_string(i) + ".wav"},
                                        {"UseTwoSounds", i == 1 ? "1" : "0"}}));
    vehicles.push_back(MakeVehicle({}));
    Run(0.02f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(vehicles[i]->m_Key, i);
    for (Vehicle* vehicle : vehicles) EXPECT_EQ(engine.ObjectFlagsExtra(vehicle->m_hObject), 0) << "set up with no extra flags";
    EXPECT_EQ(vehicles[8]->m_Key, -1) << "no room";
    EXPECT_EQ(vehicles[9]->m_Key, -1) << "no sound";
    EXPECT_EQ(VehicleRegistry::GetCount(), 8);
    EXPECT_STREQ(VehicleRegistry::GetEntry(3)->m_Sound, "snd/engine3.wav");
    EXPECT_EQ(VehicleRegistry::GetEntry(8), nullptr);

    engine.ClearSpecialEffects();
    VehicleRegistry::BroadcastStates(nullptr);
    const auto& states = engine.SpecialEffects();
    ASSERT_EQ(states.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i].object, vehicles[i]->m_hObject);
        standin::MessageDecoder m(core(), states[i].bytes);
        EXPECT_EQ(m.Byte(), MID_VEHICLE_STATE);
        EXPECT_EQ(m.Byte(), 4);
        EXPECT_EQ(m.Byte(), i);
        const Vector3 offsets = m.Vec();
        EXPECT_EQ(offsets.x, i == 1 ? 40.0f : 0.0f);
        EXPECT_TRUE(m.AtEnd());
    }

    core().ClearSentMessages();
    VehicleSendSound(2, true);
    VehicleSendSound(-1, true);
    const auto sounds = core().SentWithId(MID_SOUND);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].bytes, (std::vector<uint8_t>{18, 2, 1}));
    EXPECT_EQ(sounds[0].flags, 1u);
}

// No speed without node times, or a path of no length, gives no run: the
// vehicle stays and says so once.
TEST_F(VehicleTest, NoSpeedOrNoLengthGivesNoRun) {
    const struct {
        const char* name;
        standin::PropertyValues properties;
        float spacing;
    } cases[] = {
        {"speed 0", {{"VPath", "N0"}}, 100.0f},
        {"no length", {{"VPath", "N0"}, {"Speed", "50"}}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i)
            Node("N" + std::to_string(i), i < 3 ? "N" + std::to_string(i + 1) : "", Vector3(c.spacing * i, 0, 0));
        Vehicle* vehicle = MakeVehicle(c.properties);
        core().ClearConsoleLines();
        Run(5.0f);
        EXPECT_EQ(vehicle->m_Moving, 0);
        EXPECT_EQ(Pos(vehicle->m_hObject).x, 0.0f);
        int said = 0;
        for (const std::string& line : core().ConsoleLines()) said += line.find("it stays") != std::string::npos;
        EXPECT_EQ(said, 1);
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

// "InitialDelay" 0 starts the run 1 s after the path is built; the run makes
// the vehicle touch-notified, a player in its way dies without a killer, and
// with "PauseAfterMove" the vehicle parks at the end with its proxy solid there.
TEST_F(VehicleTest, ARunKillsWhatStandsInTheWayAndParks) {
    core().SetWorldPhysics(true);  // the touch pass
    Chain(4, 0.5f);
    const ObjectHandle proxy = engine.CreateWorldObject({"SpawnVehicleFake", {{"Name", "Proxy"}, {"AttachToSpawnVehicle", "Truck"}}});
    Vehicle* vehicle = MakeVehicle({{"Name", "Truck"}, {"VPath", "N0"}, {"UsePathTimes", "1"}, {"InitialDelay", "0"},
                                    {"PauseAfterMove", "1"}, {"IntervalDelay", "100"}});
    RunOverPlayer* player = PlayerAt(Vector3(150, 0, 0));
    ASSERT_NE(player, nullptr);

    Run(1.01f);
    ASSERT_EQ(vehicle->m_PathBuilt, 1);
    EXPECT_EQ(Flags(proxy) & OF_SOLID, 0u) << "the proxy is off while the vehicle is away";
    Run(0.95f);
    EXPECT_EQ(vehicle->m_Moving, 0) << "not before a second has passed";
    Run(0.1f);
    EXPECT_EQ(vehicle->m_Moving, 1);
    EXPECT_NE(Flags(vehicle->m_hObject) & OF_TOUCH_NOTIFY, 0u);
    Run(3.0f);
    ASSERT_EQ(player->kills.size(), 1u);
    EXPECT_EQ(player->kills[0].killer, nullptr);
    EXPECT_EQ(player->kills[0].item, 255);
    EXPECT_EQ(vehicle->m_Moving, 0);
    EXPECT_EQ(Flags(vehicle->m_hObject) & OF_TOUCH_NOTIFY, 0u);
    EXPECT_NEAR(Pos(vehicle->m_hObject).x, 300.0f, 1e-3f) << "parked at the end";
    EXPECT_NEAR(Pos(proxy).x, 300.0f, 1e-3f);
    EXPECT_NE(Flags(proxy) & OF_SOLID, 0u);

    vehicle->m_NextStartTime = 0.0f;
    Run(0.05f);
    EXPECT_EQ(vehicle->m_Moving, 1);
    EXPECT_LT(Pos(vehicle->m_hObject).x, 100.0f) << "the next run starts from the start again";
}

// A hidden vehicle waits silent and unseen for its trigger; "MID_SET_ACTIVE" 2
// puts a run back at the start (other values do nothing) and "MID_VISIBILITY"
// switches its sound.
TEST_F(VehicleTest, TriggersAndMessagesSteerARun) {
    Chain(4, 0.5f);
    Vehicle* vehicle = MakeVehicle({{"VPath", "N0"}, {"UsePathTimes", "1"}, {"Sound", "snd/heli.wav"},
                                    {"WaitForTrigger", "1"}, {"HideUntilTriggered", "1"}});
    EXPECT_EQ(Flags(vehicle->m_hObject) & OF_VISIBLE, 0u);
    core().ClearSentMessages();
    Run(5.0f);
    EXPECT_EQ(vehicle->m_Moving, 0) << "no trigger yet";
    auto sounds = core().SentWithId(MID_SOUND);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].bytes, (std::vector<uint8_t>{18, 0, 0})) << "silent from the path's building on";

    core().ClearSentMessages();
    SendObjectOrder(nullptr, vehicle->m_hObject, MID_TRIGGER, 0);
    Run(0.05f);
    EXPECT_EQ(vehicle->m_Moving, 1);
    EXPECT_NE(Flags(vehicle->m_hObject) & OF_VISIBLE, 0u);
    sounds = core().SentWithId(MID_SOUND);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back().bytes, (std::vector<uint8_t>{18, 0, 1}));
    Run(0.5f);

    const struct {
        uint8_t id;
        uint8_t value;
        bool moving;                  // after the message
        std::vector<uint8_t> sound;  // the sound message it sends last, if any
    } cases[] = {
        {MID_SET_ACTIVE, 1, true, {}},
        {MID_VISIBILITY, 0, true, {18, 0, 0}},
        {MID_VISIBILITY, 1, true, {18, 0, 1}},
        {MID_SET_ACTIVE, 2, false, {18, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << " " << int(c.value));
        core().ClearSentMessages();
        SendObjectOrder(nullptr, vehicle->m_hObject, c.id, 0, [&](EngineMessage* m) {
            m->WriteByte(c.value);
            m->WriteByte(0);
        });
        EXPECT_EQ(vehicle->m_Moving != 0, c.moving);
        sounds = core().SentWithId(MID_SOUND);
        if (c.sound.empty()) {
            EXPECT_TRUE(sounds.empty());
        } else {
            ASSERT_FALSE(sounds.empty());
            EXPECT_EQ(sounds.back().bytes, c.sound);
        }
    }
    EXPECT_EQ(Pos(vehicle->m_hObject).x, 0.0f) << "back at the start";
    EXPECT_EQ(Flags(vehicle->m_hObject) & OF_VISIBLE, 0u);
}

// A world-model vehicle hidden until triggered is passable only while it
// waits: on its run it is solid, and back at the start it is passable again.
// A model vehicle is never made solid by its flags.
TEST_F(VehicleTest, AHiddenWorldModelIsSolidOnlyWhileItRuns) {
    const struct {
        const char* isModel;
        bool solidOnRun;
    } cases[] = {{"0", true}, {"1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isModel);
        Chain(4, 0.5f);
        const ObjectHandle vehicle = engine.CreateWorldObject(
            {"Vehicle", {{"Name", "Chopper"}, {"IsAModel", c.isModel}, {"VPath", "N0"}, {"UsePathTimes", "1"},
                         {"WaitForTrigger", "1"}, {"HideUntilTriggered", "1"}, {"Dims", "40 40 40"}}});
        auto* object = dynamic_cast<Vehicle*>(engine.HandleToObject(vehicle));
        ASSERT_NE(object, nullptr);
        Run(2.0f);
        EXPECT_EQ(Flags(vehicle) & (OF_VISIBLE | OF_SOLID), 0u) << "waiting";
        SendObjectOrder(nullptr, vehicle, MID_TRIGGER, 0);
        Run(0.05f);
        ASSERT_EQ(object->m_Moving, 1);
        EXPECT_NE(Flags(vehicle) & OF_VISIBLE, 0u);
        EXPECT_EQ((Flags(vehicle) & OF_SOLID) != 0, c.solidOnRun) << "running";
        Run(5.0f);
        EXPECT_EQ(object->m_Moving, 0);
        EXPECT_EQ(Flags(vehicle) & (OF_VISIBLE | OF_SOLID), 0u) << "back at the start";
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

// A parked vehicle sent back to its start by "MID_SET_ACTIVE" 2 takes its
// solid proxy along: nothing stands where it parked.
TEST_F(VehicleTest, AParkedVehicleSentHomeLeavesNoProxyBehind) {
    Chain(4, 0.5f);
    const ObjectHandle proxy = engine.CreateWorldObject({"SpawnVehicleFake", {{"Name", "Proxy"}, {"AttachToSpawnVehicle", "Truck"}}});
    Vehicle* vehicle = MakeVehicle({{"Name", "Truck"}, {"VPath", "N0"}, {"UsePathTimes", "1"}, {"InitialDelay", "0"},
                                    {"PauseAfterMove", "1"}, {"IntervalDelay", "100"}});
    Run(6.0f);
    ASSERT_EQ(vehicle->m_Moving, 0);
    ASSERT_NEAR(Pos(vehicle->m_hObject).x, 300.0f, 1e-3f);
    ASSERT_NE(Flags(proxy) & OF_SOLID, 0u);
    SendObjectOrder(nullptr, vehicle->m_hObject, MID_SET_ACTIVE, 0, [](EngineMessage* m) { m->WriteByte(2); });
    EXPECT_EQ(Pos(vehicle->m_hObject).x, 0.0f);
    EXPECT_EQ(Flags(proxy) & OF_SOLID, 0u);
}

}  // namespace

namespace {

// A run sent back to its start by "MID_SET_ACTIVE" 2 ends there: the vehicle
// waits harmless, and one who walks up to it lives.
TEST_F(VehicleTest, ARunSentBackToTheStartHarmsNobodyThere) {
    core().SetWorldPhysics(true);  // the touch pass
    Chain(4, 0.5f);
    Vehicle* vehicle = MakeVehicle({{"VPath", "N0"}, {"UsePathTimes", "1"}, {"WaitForTrigger", "1"}});
    Run(2.0f);
    SendObjectOrder(nullptr, vehicle->m_hObject, MID_TRIGGER, 0);
    Run(0.5f);
    ASSERT_EQ(vehicle->m_Moving, 1);
    SendObjectOrder(nullptr, vehicle->m_hObject, MID_SET_ACTIVE, 0, [](EngineMessage* m) { m->WriteByte(2); });
    ASSERT_EQ(vehicle->m_Moving, 0);
    EXPECT_EQ(Flags(vehicle->m_hObject) & OF_TOUCH_NOTIFY, 0u);
    RunOverPlayer* player = PlayerAt(Vector3(10, 0, 0));
    ASSERT_NE(player, nullptr);
    Run(1.0f);
    EXPECT_EQ(vehicle->m_Moving, 0) << "waits for its trigger";
    EXPECT_TRUE(player->kills.empty());
}

// Before its first run a vehicle waits as harmlessly as after one: a world
// model, like a model, kills nobody who walks up to it while it waits for its
// trigger, and its run still kills.
TEST_F(VehicleTest, AVehicleWaitingForItsFirstRunHarmsNobody) {
    core().SetWorldPhysics(true);  // the touch pass
    for (const char* isModel : {"0", "1"}) {
        SCOPED_TRACE(isModel);
        Chain(4, 0.5f);
        const ObjectHandle object = engine.CreateWorldObject(
            {"Vehicle", {{"Name", "Truck"}, {"IsAModel", isModel}, {"VPath", "N0"}, {"UsePathTimes", "1"},
                         {"WaitForTrigger", "1"}, {"Dims", "40 40 40"}}});
        auto* vehicle = dynamic_cast<Vehicle*>(engine.HandleToObject(object));
        ASSERT_NE(vehicle, nullptr);
        Run(2.0f);
        EXPECT_EQ(Flags(object) & OF_TOUCH_NOTIFY, 0u);
        RunOverPlayer* waiting = PlayerAt(Vector3(10, 0, 0));
        ASSERT_NE(waiting, nullptr);
        Run(1.0f);
        EXPECT_EQ(vehicle->m_Moving, 0);
        EXPECT_TRUE(waiting->kills.empty()) << "walked up to it while it waited";
        engine.RemoveObject(waiting->m_hObject);
        Run(0.01f);
        RunOverPlayer* inTheWay = PlayerAt(Vector3(200, 0, 0));
        ASSERT_NE(inTheWay, nullptr);
        SendObjectOrder(nullptr, object, MID_TRIGGER, 0);
        Run(3.0f);
        EXPECT_EQ(inTheWay->kills.size(), 1u) << "the run kills";
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}
}  // namespace

namespace {

// Nodes standing on one spot make the vehicle pause there with the attitude
// it had, ground vehicle or helicopter.
TEST_F(VehicleTest, APauseOnThePathKeepsTheAttitude) {
    for (const char* type : {"GROUND", "HELICOPTER"}) {
        SCOPED_TRACE(type);
        const float xs[] = {0, 100, 200, 300, 300, 300, 300, 300, 400, 500, 600};
        for (int i = 0; i < 11; ++i)
            Node("P" + std::to_string(i), i < 10 ? "P" + std::to_string(i + 1) : "", Vector3(xs[i], 0, 0), 0.5f);
        Vehicle* vehicle = MakeVehicle({{"VPath", "P0"}, {"UsePathTimes", "1"}, {"InitialDelay", "0"},
                                        {"VehicleType", type}, {"IntervalDelay", "100"}, {"PauseAfterMove", "1"}});
        Run(2.1f);
        ASSERT_EQ(vehicle->m_Moving, 1);
        Run(2.0f);  // eased into its heading east
        float least = 1.0f;
        while (vehicle->m_Moving && Pos(vehicle->m_hObject).x < 450.0f) {
            Run(0.05f);
            Rotation rot;
            engine.GetObjectRotation(vehicle->m_hObject, &rot);
            Vector3 right, up, forward;
            engine.ComputeLookVectors(rot, &right, &up, &forward);
            least = std::min(least, forward.x);
        }
        EXPECT_GT(least, 0.9f);
        engine.RemoveAllObjects();
        VehicleRegistry::Clear();
    }
}

}  // namespace
