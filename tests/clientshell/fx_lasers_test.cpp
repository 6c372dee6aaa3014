// Laser sights and tactical lights on a stepped clock: the pools switched
// per owner, the frame's keep-alive walk, the dot, the faded beam on the draw
// log and the two lights; and the leg controls of remote characters.
#include <cmath>
#include <string>
#include <vector>

#include "clientshell/other_player_client.h"
#include "clientshell/tack_laser_light.h"
#include "common/item_ids.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

using kntest::FXTest;

// MakeRemote registers the nodes and sockets of these two models, so it has to run before a test
// relies on them.
constexpr const char* kLaserBody = "/models/laser_test_body.abc";
constexpr const char* kLaserGun = "/models/laser_test_gun.abc";
constexpr uint32_t kHardSurface = 0;        // stops the beam
constexpr uint32_t kSeeThroughSurface = 36;  // penetration 0: the beam passes

// Beams run along +z in a lane at x = m_Lane. Walls are placed in the current lane, so a table
// case that has moved on by Fresh cannot meet the walls of the case before it.
class LaserLightTest : public FXTest {
public:  // table rows reach the fixture
    using FXTest::core;
    using FXTest::engine;

    // A remote character alive at `pos` with a gun at its right wrist whose
    // "tac_laser" socket is 20 units ahead of the gun, pointing along +z.
    struct Remote {
        OtherPlayerClient* who = nullptr;
        ObjectHandle body = nullptr;
        ObjectHandle gun = nullptr;
        Vector3 muzzle;
    };
    // The index picks the record in m_OtherPlayers, so two characters alive at once need different
    // ones. Life state 3 keeps an effect running; the tests use 4 and 5 to make the owner lose it.
    Remote MakeRemote(int index, const Vector3& pos = Vector3()) {
        core().SetModelNodes(kLaserBody, {"pelvis", "r_wrist"});
        Transform socket;
        socket.m_Pos = Vector3(0, 0, 20);
        core().SetModelSocket(kLaserGun, "tac_laser", socket);
        core().SetModelSocket(kLaserBody, "eyeball", Transform());
        Remote remote;
        remote.body = MakeModel(kLaserBody, pos);
        remote.gun = MakeModel(kLaserGun, pos);
        // The socket lies 20 ahead of the gun, so distances count from z = 20: a wall at 520 is
        // 500 away from the muzzle.
        remote.muzzle = pos + Vector3(0, 0, 20);
        core().AttachObjectToNode(remote.body, remote.gun, "r_wrist");
        remote.who = &shell->m_OtherPlayers[index];
        remote.who->SetModelObject(remote.body);
        remote.who->SetLifeState(3);
        return remote;
    }
    ObjectHandle MakeModel(const char* file, const Vector3& pos, uint32_t flags0 = OF_VISIBLE) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", file);
        record.m_Flags = flags0;
        record.m_Pos = pos;
        return engine.CreateObject(&record);
    }
    // A wall in the lane whose face meets the beam (along +z) at that z.
    PolyHandle WallAt(float z, uint32_t surface = kHardSurface) {
        // The box is 200 wide and 10 deep, and z is its near face, the one the beam meets.
        return core().AddBox(Vector3(m_Lane - 100, -100, z), Vector3(m_Lane + 100, 100, z + 10), surface);
    }
    // Kind 1 is a laser; the other kind the tests use, 2, is a tactical light.
    std::vector<TackLaserLight*> Active(int32_t kind) {
        std::vector<TackLaserLight*> out;
        for (LinkedListNode* node = (kind == 1 ? fx().m_Lasers : fx().m_Lights).m_pHead; node; node = node->m_pNext)
            out.push_back(static_cast<TackLaserLight*>(node->m_pData));
        return out;
    }
    // Using at() makes a test fail with an exception when no laser is active, where an index would
    // read past the end. The cast holds because the laser pool contains only lasers.
    TackLaser* Laser() { return static_cast<TackLaser*>(Active(1).at(0)); }
    TackLight* Light() { return static_cast<TackLight*>(Active(2).at(0)); }
    std::vector<standin::DrawCall> Lines() {
        std::vector<standin::DrawCall> out;
        for (const auto& call : engine.DrawLog())
            if (call.op == "DrawLine") out.push_back(call);
        return out;
    }
    standin::ObjectInfo Info(ObjectHandle object) {
        standin::ObjectInfo info;
        core().Inspect(object, &info);
        return info;
    }
    // A case of a table gets a lane of its own along x, 2000 units from the
    // last, with every effect off.
    void Fresh() {
        // Only the first case starts the shell; later ones keep it and its walls, which is why the
        // lane has to move. The step of 2000 is far more than the 200 a wall is wide.
        if (!shell) Start();
        fx().SwitchOffLasersAndLights();
        m_Lane += 2000.0f;
    }
    float m_Lane = 0.0f;
    // One frame with the draw log holding only its lines.
    void BeamFrame() {
        // The log is emptied before the update because the beams are drawn during it; clearing
        // afterwards would lose them.
        engine.ClearDrawLog();
        Frame();
    }
};

// -- Switching per owner and the keep-alive walk --------------------------

TEST_F(LaserLightTest, SwitchingOnTwiceAndOffOnceLeavesTheOlderOn) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    fx().SetLightState(1, true, a.who, a.gun);
    // Taken while it is the only laser, so that the one left at the end can be told from the
    // second.
    TackLaserLight* older = Laser();
    fx().SetLightState(1, true, a.who, a.gun);
    ASSERT_EQ(Active(1).size(), 2u);
    // Switching off needs no gun: the owner is enough to find the effect, and a single call ends a
    // single effect.
    fx().SetLightState(1, false, a.who, nullptr);
    ASSERT_EQ(Active(1).size(), 1u);
    EXPECT_EQ(Active(1)[0], older);
    EXPECT_EQ(older->m_pOwner, a.who);
}

TEST_F(LaserLightTest, OwnersLeavingTheViewLoseTheirEffectsOnTheNextFrame) {
    struct Case {
        const char* name;
        int32_t kind;
        // The lambdas capture nothing and so convert to this plain function pointer; the test
        // object is passed in for the case that needs the engine.
        void (*leave)(LaserLightTest&, Remote&);
    };
    const Case cases[] = {
        {"laser, dies", 1, [](LaserLightTest&, Remote& r) { r.who->SetLifeState(5); }},
        {"light, dies", 2, [](LaserLightTest&, Remote& r) { r.who->SetLifeState(5); }},
        {"laser, gun no longer in hand", 1,
         [](LaserLightTest& t, Remote& r) {
             t.engine.RemoveObject(r.gun);
             t.core().FlushRemovals();
         }},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0)), b = MakeRemote(2, Vector3(m_Lane + 100, 0, 0));
        fx().SetLightState(c.kind, true, a.who, a.gun);
        fx().SetLightState(c.kind, true, b.who, b.gun);
        Frame();
        // A frame with both owners alive and armed must leave both effects, so the loss below
        // comes from leaving and not from the walk itself.
        ASSERT_EQ(Active(c.kind).size(), 2u) << "both owners hold their guns";
        c.leave(*this, a);
        c.leave(*this, b);
        Frame();
        // Two neighbours in the list go in one walk. The next node has to be fetched before the
        // current one is moved to the free list, or the walk would carry on in the wrong list and
        // miss the second owner.
        EXPECT_TRUE(Active(c.kind).empty()) << "both go in the same frame";
        EXPECT_EQ((c.kind == 1 ? fx().m_FreeLasers : fx().m_FreeLights).m_nCount,
                  c.kind == 1 ? FXManager::kLasers : FXManager::kTacLights);
    }
}

TEST_F(LaserLightTest, TheOnlyLaserGoingOutOfSightEndsTheWalk) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    fx().SetLightState(1, true, a.who, a.gun);
    // The handle is read now because Laser() throws once the list is empty. The dot object
    // outlives the switch-off and is only hidden.
    const ObjectHandle dot = Laser()->m_hDot;
    a.who->SetLifeState(4);
    Frame();
    EXPECT_TRUE(Active(1).empty());
    EXPECT_EQ(Info(dot).flags0 & 1, 0u) << "its dot hidden";
}

TEST_F(LaserLightTest, FullPoolsIgnoreASwitchOnUntilOneGoesOff) {
    Start();
    // Remembers how many console lines exist, so that the last check looks only at lines this test
    // caused.
    const size_t mark = core().ConsoleLines().size();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    for (auto [kind, capacity] : {std::pair<int32_t, int32_t>{1, FXManager::kLasers}, {2, FXManager::kTacLights}}) {
        SCOPED_TRACE(kind);
        // One request more than the pool holds; the last must be ignored and must not take over a
        // running effect's place.
        for (int32_t i = 0; i < capacity + 1; ++i) fx().SetLightState(kind, true, a.who, a.gun);
        EXPECT_EQ(static_cast<int32_t>(Active(kind).size()), capacity);
        fx().SetLightState(kind, false, a.who, nullptr);
        // The slot just freed is taken again, which brings the count back to the full capacity.
        fx().SetLightState(kind, true, a.who, a.gun);
        EXPECT_EQ(static_cast<int32_t>(Active(kind).size()), capacity);
    }
    EXPECT_TRUE(LinesSince(mark).empty()) << ::testing::PrintToString(LinesSince(mark));
}

TEST_F(LaserLightTest, FogDistancesReachALaserAtSwitchOnAndBeforeEachUpdate) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0)), b = MakeRemote(2, Vector3(m_Lane + 100, 0, 0));
    fx().SetLightState(1, true, a.who, a.gun);
    // These are the distances in force before any range is set, handed over when the laser is
    // switched on.
    EXPECT_EQ(Laser()->m_FogNear, 1.0f);
    EXPECT_EQ(Laser()->m_FogFar, 5000.0f);
    fx().SetLightState(1, true, b.who, b.gun);
    // Both lasers are already on, so the new range can only reach them through the frame's update.
    fx().SetLaserFogRange(200.0f, 900.0f);
    Frame();
    for (TackLaserLight* effect : Active(1)) {
        EXPECT_EQ(static_cast<TackLaser*>(effect)->m_FogNear, 200.0f);
        EXPECT_EQ(static_cast<TackLaser*>(effect)->m_FogFar, 900.0f);
    }
}

TEST_F(LaserLightTest, RemovingAModelFreesOneLaserAndOneLightOfIt) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    fx().SetLightState(1, true, a.who, a.gun);
    fx().SetLightState(1, true, a.who, a.gun);
    fx().SetLightState(2, true, a.who, a.gun);
    fx().SetLightState(2, true, a.who, a.gun);
    // Two lasers and two lights hang on this gun; a call frees one of each kind, not all of them.
    fx().RemoveLaserLightOfObject(a.gun);
    EXPECT_EQ(Active(1).size(), 1u);
    EXPECT_EQ(Active(2).size(), 1u);
}

TEST_F(LaserLightTest, TheLocalPlayerWithoutASelectedItemGetsNoEffect) {
    Start();
    // A null owner stands for the local player, whose gun would come from the selected item.
    // Nothing is selected here, so the request ends with the console line and takes no laser.
    fx().SetLightState(1, true, nullptr, nullptr);
    EXPECT_TRUE(Active(1).empty());
    const auto& lines = core().ConsoleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ERROR: NO Selected item! (FXManager::SetLightState)");
}

// A model without the beam's socket keeps no owner: the effect goes back to
// its pool on the next frame, quietly.
TEST_F(LaserLightTest, AModelWithoutTheSocketGivesTheEffectBack) {
    Start();
    const size_t mark = core().ConsoleLines().size();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    const ObjectHandle bare = MakeModel("/models/laser_test_bare.abc", Vector3());
    for (int32_t kind : {1, 2}) {
        fx().SetLightState(kind, true, a.who, bare);
        // The effect has already left the free pool but has no owner; the frame's walk is what
        // returns it.
        EXPECT_EQ(Active(kind)[0]->m_pOwner, nullptr);
    }
    Frame();
    EXPECT_TRUE(Active(1).empty());
    EXPECT_TRUE(Active(2).empty());
    EXPECT_TRUE(LinesSince(mark).empty()) << ::testing::PrintToString(LinesSince(mark));
}

// -- The laser's dot and beam ----------------------------------------------

TEST_F(LaserLightTest, TheDotGrowsWithDistanceFromTheMuzzle) {
    struct Case {
        float distance, scale;
    };
    // The expected scales fit the square of the distance over 250, held between 0.35 and 1. A
    // distance of 200 gives 0.8 x 0.8 = 0.64; 100 would give 0.16 and is raised to 0.35; from 250
    // on the scale stays at 1.
    const Case cases[] = {{100, 0.35f}, {200, 0.64f}, {250, 1.0f}, {1000, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Fresh();
        Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
        // The distance counts from the muzzle, so its 20 units are added to get the wall's z.
        WallAt(20 + c.distance);
        fx().SetLightState(1, true, a.who, a.gun);
        Frame();
        const ObjectHandle dot = Laser()->m_hDot;
        EXPECT_NEAR(EffectOf(dot).scale.x, c.scale, 1e-4f);
        EXPECT_NEAR(Info(dot).pos.z, 20 + c.distance, 1e-3f);
        EXPECT_EQ(Info(dot).flags0 & 1, 1u) << "shown";
        EXPECT_NEAR(Alpha(dot), 0.8f, 1e-4f);
        fx().SetLightState(1, false, a.who, nullptr);
        EXPECT_EQ(Info(dot).flags0 & 1, 0u) << "hidden when off";
    }
}

// Third-person beams: three segments from the muzzle to the hit point, the
// first 30 units fading in, the last fading out; the colour word carries the
// fade in its red byte.
TEST_F(LaserLightTest, BeamsAlongTheirLengthWithTheFogsFade) {
    struct Case {
        const char* name;
        float wall;  // z of the wall; 0 for none
        bool sky;
        float fogNear, fogFar;
        std::vector<float> ends;  // z of each segment's end
        uint32_t colour;
        float dotAlpha;
    };
    // 0.41182 x 255 is just over 105, so the red byte is 105 when the range is given as 0 to 0.
    const uint32_t kNoFog = static_cast<uint32_t>(static_cast<int32_t>(0.41182f * 255.0f)) << 16;
    // With the wall at 520 the beam is 500 long. The first 30 units end at 50, the middle takes
    // 0.6 of the remaining 470 and ends at 332, and the last reaches the wall. A fog range 4250
    // wide, half of 8500, gives red 127; the full 8500 leaves no beam but keeps the dot. A wall 15
    // units away gets only the first segment, which still ends at 50.
    const Case cases[] = {
        {"wall at 520", 520, false, 0, 0, {50, 332, 520}, kNoFog, 0.8f},
        {"half the fade range", 520, false, 100, 4350, {50, 332, 520}, 127u << 16, 0.8f},
        {"fog of 8500: no beam", 520, false, 0, 8500, {}, 0, 0.8f},
        {"shorter than 30", 35, false, 0, 0, {50}, kNoFog, 0.8f},
        {"sky: a hit, no dot", 520, true, 0, 0, {50, 332, 520}, kNoFog, 0.0f},
        {"nothing within 4500", 0, false, 0, 0, {50, 20 + 30 + 0.6f * 4970, 20 + 5000}, kNoFog, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
        // A sky surface still ends the beam at its distance; only the dot is suppressed.
        if (c.wall > 0) core().SetPolySky(WallAt(c.wall), c.sky);
        fx().SetLaserFogRange(c.fogNear, c.fogFar);
        fx().SetLightState(1, true, a.who, a.gun);
        BeamFrame();
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), c.ends.size());
        Vector3 from = a.muzzle;
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].vertices.size(), 2u);
            EXPECT_NEAR(lines[i].vertices[0].z, from.z, 1e-2f) << i;
            EXPECT_NEAR(lines[i].vertices[1].z, c.ends[i], 0.05f) << i;
            // The next segment has to start exactly where this one ended, so the beam has no gaps.
            from = Vector3(lines[i].vertices[1].x, lines[i].vertices[1].y, lines[i].vertices[1].z);
            // Only the muzzle end of the first segment and the far end of the third are black. In
            // a beam of one segment there is no third, so it ends at full colour.
            const uint32_t start = i == 0 ? 0u : c.colour;
            const uint32_t end = i == 2 ? 0u : c.colour;
            EXPECT_EQ(lines[i].vertices[0].colour, start) << i;
            EXPECT_EQ(lines[i].vertices[1].colour, end) << i;
            EXPECT_EQ(engine.TextureName(lines[i].texture), "sprites\\DecalDTX\\LaserFX.dtx");
        }
        // A missing dot shows as alpha 0, so the alpha is compared here and not the visible flag.
        EXPECT_NEAR(Alpha(Laser()->m_hDot), c.dotAlpha, 1e-4f);
    }
}

TEST_F(LaserLightTest, TheBeamsColourUnderEachVision) {
    struct Case {
        const char* name;
        bool active;
        int32_t mode;
        float fade;
        bool drawn;
        uint32_t colour;
    };
    // Mode 0 appears twice: it means night vision only while a vision is active. Without one, a
    // fade of 0.5 gives 0.5 x 255 = 127 in the red byte. Thermal and gas differ in the result:
    // thermal draws nothing, gas draws a beam whose colour is 0.
    const Case cases[] = {
        {"none", false, 0, 0.5f, true, 127u << 16},
        {"night: full green whatever the fog", true, 0, 0.1f, true, 0x0000FF00u},
        {"thermal: no beam", true, 1, 1.0f, false, 0},
        {"gas: black", true, 2, 1.0f, true, 0},
    };
    for (const Case& c : cases) {
        // Starts from a value no case expects, so a drawn beam whose colour was never written
        // fails, even where black is expected.
        uint32_t colour = 0xdeadbeef;
        EXPECT_EQ(LaserBeamColour(c.active, c.mode, c.fade, &colour), c.drawn) << c.name;
        if (c.drawn) {
            EXPECT_EQ(colour, c.colour) << c.name;
        }
    }
}

TEST_F(LaserLightTest, AFirstPersonLaserTracesFromTheCameraAndDrawsNoBeam) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    const ObjectHandle camera = shell->GetCamera();
    ASSERT_NE(camera, nullptr);
    // The camera is 300 to the side of the gun, so the dot's x shows which of the two lines was
    // traced.
    engine.SetObjectPos(camera, Vector3(300, 0, 0));
    engine.SetObjectRotation(camera, Rotation());
    core().AddSlab(Vector3(300, 0, 400), Vector3(0, 0, -1), 10.0f, kHardSurface);
    // The laser is driven by hand and stays in the free list. Frame would not update it, so
    // Attach, Update and Detach are called directly here.
    TackLaser* laser = static_cast<TackLaser*>(fx().m_FreeLasers.m_pHead->m_pData);
    Transform barrel;
    barrel.m_Pos = Vector3(0, 0, 20);
    // The socket must exist before Attach, because a laser that finds no socket keeps no owner.
    core().SetModelSocket(kLaserGun, "barrel_tip", barrel);
    laser->Attach(1, a.who, a.gun);
    ASSERT_EQ(laser->m_pOwner, a.who);
    engine.ClearDrawLog();
    laser->Update(0.05f);
    EXPECT_TRUE(Lines().empty());
    EXPECT_NEAR(Info(laser->m_hDot).pos.x, 300.0f, 1e-3f) << "on the camera's line";
    EXPECT_NEAR(Info(laser->m_hDot).pos.z, 400.0f, 1e-3f);
    // The record still lies in the free pool, so it must not be left attached to this owner.
    laser->Detach();
}

// An object whose model is tested: the dot goes onto the model's node box,
// facing back along the beam, or past the object when the beam only crosses its box.
TEST_F(LaserLightTest, TheDotFindsTheModelInsideAnObjectsBox) {
    struct Case {
        const char* name;
        Vector3 boxMin, boxMax;  // the node box in model space
        float dotZ;
        float facingZ;
    };
    // The target stands at z = 200 and its outer box reaches 16 units each way, so the beam enters
    // it in both cases. The first node box lies across the beam and starts at 200 - 6 = 194. The
    // second spans x from 10 to 14 beside the beam, which goes on to the wall at 600.
    const Case cases[] = {
        {"on the model", Vector3(-4, -4, -6), Vector3(4, 4, 6), 194.0f, -1.0f},
        {"past the model", Vector3(10, 10, -6), Vector3(14, 14, 6), 600.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
        WallAt(600);
        const char* file = "/models/laser_test_target.abc";
        core().SetModelNodeBoxes(file, {{"chest", c.boxMin, c.boxMax, 0, 0}});
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", file);
        record.m_Flags = OF_SOLID | OF_RAY_HIT | OF_VISIBLE;
        record.m_Flags2 = 0x4000;
        record.m_Pos = Vector3(m_Lane, 0, 200);
        const ObjectHandle target = engine.CreateObject(&record);
        engine.Physics()->SetObjectDims(target, Vector3(16, 16, 16));
        fx().SetLightState(1, true, a.who, a.gun);
        Frame();
        const ObjectHandle dot = Laser()->m_hDot;
        EXPECT_NEAR(Info(dot).pos.z, c.dotZ, 1e-2f);
        EXPECT_EQ(engine.LastObjectSegmentKind(), 1u);
        Vector3 right, up, forward;
        // The dot's forward vector must point along -z, back toward the muzzle, on the model and
        // on the wall alike.
        engine.Math()->GetRotationVectors(Info(dot).rot, &right, &up, &forward);
        EXPECT_NEAR(forward.z, c.facingZ, 1e-3f);
    }
}

// The filter: solid, opaque objects stop the beam; a see-through one does
// not stop a light's projector, and a surface bullets pass lets it through.
TEST_F(LaserLightTest, TheLightsProjectorWidensAndDimsWithDistance) {
    struct Case {
        const char* name;
        float wall;
        float glass;  // z of a see-through object in front; 0 for none
        float spotZ, projectorZ, radius, brightness;
    };
    // The radius fits 12 + 0.138 x distance up to 150, the brightness 1 - 0.00075 x distance down
    // to 0.25. At 500 that is 81 and 0.625; at 1200 both are at their limits. The glass has its
    // front at 216 - 16 = 200, 180 from the muzzle, which gives 36.84 and 0.865: the projector
    // lands on the wall at 520 but takes its size and brightness from the nearer hit.
    const Case cases[] = {
        {"500", 520, 0, 520, 520, 81, 0.625f},
        {"1000", 1020, 0, 1020, 1020, 150, 0.25f},
        {"1200", 1220, 0, 1220, 1220, 150, 0.25f},
        {"through glass", 520, 216, 200, 520, 36.84f, 0.865f},
        {"nothing within 1300", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
        if (c.wall > 0) WallAt(c.wall);
        // A surface bullets pass through lies before everything: the beam passes it.
        WallAt(100, kSeeThroughSurface);
        if (c.glass > 0) {
            ObjectCreateRecord record;
            record.m_ObjectType = OBJTYPE_MODEL;
            record.m_Flags = OF_SOLID | OF_RAY_HIT | OF_VISIBLE;
            record.m_UserData = 0x4;
            record.m_Pos = Vector3(m_Lane, 0, c.glass);
            const ObjectHandle glass = engine.CreateObject(&record);
            engine.Physics()->SetObjectDims(glass, Vector3(50, 50, 16));
        }
        fx().SetLightState(2, true, a.who, a.gun);
        Frame();
        TackLight* light = Light();
        const standin::ObjectInfo spot = Info(light->m_hSpot), projector = Info(light->m_hProjector);
        EXPECT_EQ(spot.flags0 & 1, 1u) << "shown";
        // With nothing in reach both lights are turned black; the spot light itself keeps its
        // visible flag, as checked above.
        if (c.wall == 0) {
            EXPECT_EQ(spot.lightColour, Vector3());
            EXPECT_EQ(projector.lightColour, Vector3());
            continue;
        }
        EXPECT_NEAR(spot.pos.z, c.spotZ, 1e-2f);
        EXPECT_EQ(spot.lightRadius, 200.0f);
        EXPECT_NEAR(spot.lightColour.x, c.brightness, 1e-3f);
        EXPECT_NEAR(projector.pos.z, c.projectorZ, 1e-2f);
        EXPECT_NEAR(projector.lightRadius, c.radius, 0.05f);
        EXPECT_NEAR(projector.lightColour.y, c.brightness, 1e-3f);
        standin::ClientEngine::AttachedLightInfo attached;
        // The projector is a light with a texture attached, aimed along the beam.
        ASSERT_TRUE(engine.AttachedLight(light->m_hProjector, &attached));
        EXPECT_TRUE(attached.attached);
        EXPECT_NEAR(attached.direction.z, 1.0f, 1e-4f);
        EXPECT_EQ(engine.TextureName(attached.texture), "sprites/SpriteDTX/w_flashlight0.dtx");
    }
}

TEST_F(LaserLightTest, AThirdPersonLightCarriesItsConeUntilSwitchedOff) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    WallAt(520);
    fx().SetLightState(2, true, a.who, a.gun);
    TackLight* light = Light();
    // Row 170 is the cone. It exists as soon as the light is switched on, before any frame has
    // run.
    EXPECT_EQ(ActiveOf(170), 1);
    fx().SetLightState(2, false, a.who, nullptr);
    EXPECT_EQ(ActiveOf(170), 0);
    EXPECT_EQ(light->m_hCone, nullptr);
    standin::ClientEngine::AttachedLightInfo attached;
    ASSERT_TRUE(engine.AttachedLight(light->m_hProjector, &attached));
    // The projector's texture has to come off as well; hiding the spot light alone would leave it
    // attached.
    EXPECT_FALSE(attached.attached);
    EXPECT_EQ(Info(light->m_hSpot).flags0 & 1, 0u);
}

// The cone is carried at the gun's socket as its owner moves, and goes when
// the gun is put away.
TEST_F(LaserLightTest, TheConeGoesWithTheGun) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    WallAt(520);
    fx().SetLightState(2, true, a.who, a.gun);
    const ObjectHandle cone = static_cast<SpriteFXInstance*>(Light()->m_hCone->m_pData)->m_hEngineObject;
    // The first move is along x only, the second changes all three axes, so a cone that follows
    // just one of them fails.
    for (const Vector3& to : {Vector3(m_Lane + 300, 0, 0), Vector3(m_Lane + 300, 50, -40)}) {
        // The test moves body and gun itself, to the same place, and the frame then has to bring
        // the cone along.
        engine.SetObjectPos(a.body, to, 1);
        engine.SetObjectPos(a.gun, to, 1);
        Frame();
        Vector3 at;
        engine.GetObjectPos(cone, &at);
        EXPECT_NEAR(at.x, to.x, 0.1f);
        EXPECT_NEAR(at.y, to.y, 0.1f);
        EXPECT_NEAR(at.z, to.z + 20.0f, 0.1f);
    }
    // Clearing the gun's flags takes away its visible bit, which is how a gun put away looks to
    // the light.
    engine.Common()->SetObjectFlags(a.gun, 0, 0);
    Frame();
    EXPECT_EQ(ActiveOf(170), 0);
}

// A cone whose slot went to another effect (the full sprite pool took it, or
// a round clear freed it) is not the light's any more: switching the light
// off leaves that effect alone.
TEST_F(LaserLightTest, SwitchingOffALightSparesTheEffectThatTookItsConesSlot) {
    constexpr int32_t kOtherRow = 440;
    const struct {
        const char* name;
        bool roundClear;
    } cases[] = {{"taken over by the full pool", false}, {"freed by a round clear", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
        WallAt(520);
        fx().SetLightState(2, true, a.who, a.gun);
        ASSERT_EQ(ActiveOf(170), 1);
        // Here the slot is already free when the requests begin; in the other case the cone is
        // still active and the full pool has to take it.
        if (c.roundClear) fx().ClearRoundFX();
        TestRow(kOtherRow, 0, kSFXStateMoving);
        // As many requests as the pool has places: they fill it completely, so one of them must
        // sit in the cone's old slot.
        for (int i = 0; i < FXManager::kSprites; ++i) fx().CreateSpriteFX(Request(kOtherRow, Vector3(0, 0, float(i))));
        ASSERT_EQ(ActiveOf(170), 0);
        ASSERT_EQ(ActiveOf(kOtherRow), FXManager::kSprites);
        fx().SetLightState(2, false, a.who, nullptr);
        // The light's handle may still name that slot. Freeing it without checking whose effect it
        // holds would leave one effect too few.
        EXPECT_EQ(ActiveOf(kOtherRow), FXManager::kSprites);
        // Fresh only switches lasers and lights off, so the sprite pool is emptied here for the
        // next case.
        fx().ClearAll();
    }
}

// The effects cleared with the world take every laser and light with them;
// left on, the dot and the spot light stayed shown where they were until a
// frame of the next world, and the effects held the owner of the world left.
TEST_F(LaserLightTest, ClearingAllEffectsSwitchesLasersAndLightsOff) {
    Start();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    WallAt(520);
    fx().SetLightState(2, true, a.who, a.gun);
    fx().SetLightState(1, true, a.who, a.gun);
    Frame();
    // Both records are fetched while active; they belong to the manager's pools and can still be
    // read after the clearing.
    TackLight* light = Light();
    TackLaser* laser = Laser();
    fx().ClearAll();
    EXPECT_TRUE(Active(1).empty());
    EXPECT_TRUE(Active(2).empty());
    EXPECT_EQ(light->m_pOwner, nullptr);
    EXPECT_EQ(laser->m_pOwner, nullptr);
    EXPECT_EQ(Info(light->m_hSpot).flags0 & 1, 0u);
    EXPECT_EQ(Info(laser->m_hDot).flags0 & 1, 0u);
}

// The projector texture that cannot be loaded is reported once and never
// asked for again; the light shines without it.
TEST_F(LaserLightTest, AMissingProjectorTextureIsReportedOnce) {
    Start();
    engine.SetTextureFails("sprites/SpriteDTX/w_flashlight0.dtx", true);
    // Drops errors reported while starting, so that the count below covers the texture alone.
    core().ClearErrors();
    Remote a = MakeRemote(1, Vector3(m_Lane, 0, 0));
    WallAt(520);
    // Three rounds of on, frame and off would report three times if the failed load were tried
    // again at each switch-on.
    for (int i = 0; i < 3; ++i) {
        fx().SetLightState(2, true, a.who, a.gun);
        Frame();
        fx().SetLightState(2, false, a.who, nullptr);
    }
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "Can't load/find sprites/SpriteDTX/w_flashlight0.dtx");
    fx().SetLightState(2, true, a.who, a.gun);
    Frame();
    // The same radius as with the texture: 12 + 0.138 x 500 = 81.
    EXPECT_NEAR(Info(Light()->m_hProjector).lightRadius, 81.0f, 0.05f);
}

// -- Leg controls --------------------------------------------------------

TEST_F(LaserLightTest, ABoundModelTakesLegControlAndTheThirtyThirdWaits) {
    Start();
    // Forgets controls registered during the start, so the indices below begin with the first
    // body.
    engine.ClearNodeControls();
    std::vector<ObjectHandle> bodies;
    for (int i = 0; i < 33; ++i) {
        bodies.push_back(MakeModel(kLaserBody, Vector3(static_cast<float>(i) * 50, 0, 0)));
        shell->m_OtherPlayers[i].SetModelObject(bodies.back());
    }
    const auto& controls = engine.NodeControls();
    // Each model gets two controls, one for each lower leg, and the pool has 32 entries: 32 x 2 =
    // 64.
    ASSERT_EQ(controls.size(), 64u) << "the 33rd got none";
    EXPECT_EQ(controls[0].model, bodies[0]);
    EXPECT_EQ(controls[0].node, "l_lower_leg");
    EXPECT_EQ(controls[0].index, 0);
    EXPECT_FLOAT_EQ(controls[0].factor, 0.9f);
    EXPECT_EQ(controls[1].node, "r_lower_leg");
    EXPECT_EQ(controls[1].index, 1);
    EXPECT_FLOAT_EQ(controls[1].factor, 1.0f);
    EXPECT_EQ(fx().m_pLegControl->m_Free.m_nCount, 0);

    // Record 32 never received an entry, so letting go of its model returns none; only record 5
    // frees one.
    shell->m_OtherPlayers[32].SetModelObject(nullptr);
    shell->m_OtherPlayers[5].SetModelObject(nullptr);  // returns its entry
    EXPECT_EQ(fx().m_pLegControl->m_Free.m_nCount, 1);
    // The waiting record gets its entry when it is bound again, not by itself when one becomes
    // free. Its two controls make 64 + 2 = 66, seen through the reference taken above.
    shell->m_OtherPlayers[32].SetModelObject(bodies[32]);
    EXPECT_EQ(controls.size(), 66u);
    EXPECT_EQ(controls.back().model, bodies[32]);
    EXPECT_FALSE(fx().AddLegControl(nullptr));
}

// A record that is reset loses its model without giving its entry back, and a
// record rebinding its model keeps its entry: neither uses up the pool.
TEST_F(LaserLightTest, ResetAndRebindingRecordsDoNotUseUpLegControls) {
    Start();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 32; ++i) {
            OtherPlayerClient& other = shell->m_OtherPlayers[i];
            other.SetModelObject(MakeModel(kLaserBody, Vector3()));
            // The second binding replaces the model at once and must reuse the record's entry;
            // taking a new one would empty the pool halfway through the first round.
            other.SetModelObject(MakeModel(kLaserBody, Vector3()));
        }
        EXPECT_EQ(fx().m_pLegControl->m_Used.m_nCount, 32);
        // After the reset the entries still count as used although their records have no model, so
        // the next round has to get by with the same 32.
        for (OtherPlayerClient& other : shell->m_OtherPlayers) other.Reset();
    }
    engine.ClearNodeControls();
    // Record 35 has never been bound and the free list is empty, so it can only get its two
    // controls by taking over an entry left behind by a reset record.
    shell->m_OtherPlayers[35].SetModelObject(MakeModel(kLaserBody, Vector3()));
    EXPECT_EQ(engine.NodeControls().size(), 2u);
}

}  // namespace

