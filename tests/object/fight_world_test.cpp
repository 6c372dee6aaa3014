// The fight fixture: what it builds, and that segments meet the bodies, the
// wall and the collision box where the layout says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/fight_world.h"

namespace {

// Each test gets a fresh fight world with default options, which include the wall. NodesAlong
// turns one segment query into a list of node names, so that a test can compare a whole path
// through a body at once.
class FightWorldTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        world = std::make_unique<kntest::FightWorld>(engine);
    }
    void TearDown() override {
        // The world is built on the engine, so it has to go before the base class takes the engine
        // down.
        world.reset();
        BoundEngineTest::TearDown();
    }

    // The node names a segment meets on the object, in order.
    std::vector<std::string> NodesAlong(ObjectHandle object, const Vector3& from, const Vector3& to) {
        ModelNodeHit hits[8];
        // At most 8 hits are written and the loop reads just the returned count; a node that the
        // segment both enters and leaves gives two entries.
        const uint32_t count = engine.IntersectModelNodes(object, from, to, 14, hits, 8);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i) {
            char name[32];
            engine.GetModelNodeName(object, hits[i].m_hNode, name, sizeof(name));
            names.push_back(name);
        }
        return names;
    }

    std::unique_ptr<kntest::FightWorld> world;
};

TEST_F(FightWorldTest, BuildsTwoLivingFightersOnTwoTeams) {
    const kntest::Fighter fighters[] = {world->a, world->b};
    // The team number doubles as the array index: fighter a is expected on team 0 and b on team 1.
    for (int team = 0; team < 2; ++team) {
        SCOPED_TRACE(team);
        const kntest::Fighter& f = fighters[team];
        ASSERT_NE(f.actor, nullptr);
        EXPECT_EQ(f.actor->GetLifeState(), 3);
        EXPECT_EQ(f.actor->GetTeam(), team);
        EXPECT_EQ(f.actor->GetTeamObject(), world->TeamObject(team));
        EXPECT_EQ(f.actor->GetClient(), f.client);
        EXPECT_TRUE(engine.IsClientLive(f.client));
        EXPECT_EQ(f.actor->GetHealth(), 100.0f);
        EXPECT_EQ(f.actor->GetSpecialty(), 0);
        uint32_t flags1 = 0;
        engine.Common()->GetObjectFlags(f.object, 1, &flags1);
        EXPECT_TRUE(flags1 & 0x4000) << "a model with hit boxes";
        EXPECT_EQ(engine.GetObjectUserFlags(f.object) & 0x6u, 0x6u) << "character, damageable";
        EXPECT_EQ(engine.GetObjectUserFlags(f.object) & kntest::FightWorld::kFighterUserFlags,
                  kntest::FightWorld::kFighterUserFlags);
    }
    EXPECT_NE(world->a.actor->GetPlayerIndex(), world->b.actor->GetPlayerIndex());
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_EQ(world->box->m_hParent, world->prop->m_hObject);
    EXPECT_EQ(engine.GetObjectUserFlags(world->prop->m_hObject) & 0x1u, 0u) << "the prop starts hidden";
}

TEST_F(FightWorldTest, ShotsFromAlphaMeetBravosNodesFromTheFront) {
    struct Case {
        const char* aim;
        std::vector<std::string> nodes;
    };
    // Each aim expects its node twice, once where the segment enters the box and once where it
    // leaves.
    const std::vector<Case> cases = {
        {"head", {"head", "head"}},
        {"back_3", {"back_3", "back_3"}},
        {"back_1", {"back_1", "back_1"}},
        {"pelvis", {"pelvis", "pelvis"}},
        // Bravo faces Alpha: its right leg is on Alpha's left.
        {"r_upper_leg", {"r_upper_leg", "r_upper_leg"}},
        {"l_lower_leg", {"l_lower_leg", "l_lower_leg"}},
    };
    const Vector3 eye = world->Eye(world->a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aim);
        const Vector3 direction = world->AimAt(world->a, world->b, c.aim);
        ASSERT_GT(direction.Length(), 0.0f);
        // The direction is stretched to 800 units so that the segment runs on behind Bravo; one
        // ending inside him would miss the exit hit.
        EXPECT_EQ(NodesAlong(world->b.object, eye, eye + direction * 800.0f), c.nodes);
    }
    EXPECT_LT(world->NodeCentre(world->b, "r_upper_leg").x, 0.0f);
    // The first hit faces the shooter: an entry.
    ModelNodeHit hit;
    const Vector3 chest = world->AimAt(world->a, world->b, "back_3");
    // With room for a single hit the count is 1 although the same segment meets the node twice,
    // and that one hit is the nearest.
    ASSERT_EQ(engine.IntersectModelNodes(world->b.object, eye, eye + chest * 800.0f, 14, &hit, 1), 1u);
    // A negative dot product means that the surface normal points back against the shot.
    EXPECT_LT(hit.m_Normal.Dot(chest), 0.0f);
    EXPECT_EQ(hit.m_Layout, 1);
}

// Accepts every object and polygon, like a bullet through a soft wall.
bool Everything(ObjectHandle, void*) { return true; }
bool EveryPoly(PolyHandle, void*) { return true; }
// Refuses every polygon, so a segment passes through the wall and can meet what stands behind it.
bool NoPoly(PolyHandle, void*) { return false; }

TEST_F(FightWorldTest, TheWallStandsBetweenAndTheCollisionBoxStandsForTheProp) {
    const Vector3 eye = world->Eye(world->a);
    SegmentQuery query;
    query.m_From = eye;
    query.m_To = world->NodeCentre(world->b, "back_3");
    query.m_FilterFn = &Everything;
    query.m_PolyFilterFn = &EveryPoly;
    SegmentHit info;
    ASSERT_TRUE(engine.IntersectSegment(query, &info));
    EXPECT_EQ(info.m_hPoly, world->Wall());
    EXPECT_NEAR(info.m_Point.z, kntest::FightWorld::kWallZ, 1e-3f);
    EXPECT_EQ(engine.GetSurfaceFlags(info.m_hPoly), kntest::FightWorld::kWallSurface);
    // Only the polygon filter changes: the same segment now ignores the wall and reaches Bravo,
    // which proves that the wall alone stopped it.
    query.m_PolyFilterFn = &NoPoly;
    ASSERT_TRUE(engine.IntersectSegment(query, &info));
    EXPECT_EQ(info.m_hObject, world->b.object);

    query.m_To = kntest::FightWorld::kPropPosition;
    query.m_PolyFilterFn = &EveryPoly;
    ASSERT_TRUE(engine.IntersectSegment(query, &info));
    // The box is a child of the prop, so the object a shot reports is the box, and its parent
    // leads back to the prop.
    EXPECT_EQ(info.m_hObject, world->box->m_hObject) << "only the box meets segments";
    EXPECT_EQ(engine.GetObjectUserFlags(info.m_hObject) & 0x40u, 0x40u);
    // Asked directly, the prop's model still answers while hidden. Doubling the vector ends the
    // segment as far behind the prop as the eye is in front, which gives both an entry and an
    // exit.
    EXPECT_EQ(NodesAlong(world->prop->m_hObject, eye, eye + (query.m_To - eye) * 2.0f),
              (std::vector<std::string>{"prop_body", "prop_body"}));
    world->SetPropVisible(true);
    EXPECT_EQ(engine.GetObjectUserFlags(world->prop->m_hObject) & 0x1u, 0x1u);
}

}  // namespace
