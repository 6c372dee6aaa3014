#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/standin/standin.h"
#include "tests/support/test_values.h"

namespace {

using standin::Core;

class SegmentTest : public ::testing::Test {
protected:
    // Creates an object, then sets its extent through physics in a separate step. The dims are
    // half sizes: position 20 with 1 covers 19 to 21.
    ObjectHandle Target(const Vector3& pos, const Vector3& dims, uint32_t flags = OF_RAY_HIT) {
        ObjectCreateRecord record;
        record.m_Flags = flags;
        record.m_Pos = pos;
        ObjectHandle h = core.CreatePlainObject(record);
        engine.Physics()->SetObjectDims(h, dims);
        return h;
    }

    SegmentQuery Query(const Vector3& from, const Vector3& to) {
        SegmentQuery q;
        q.m_From = from;
        q.m_To = to;
        return q;
    }

    standin::ServerEngine engine;
    // Refers into the engine above, so the engine has to be declared first: members are built in
    // the order of declaration.
    Core& core = engine.GetCore();
};

TEST_F(SegmentTest, GroundPlaneIsHitGoingDown) {
    core.SetGroundPlane(true, -10.0f, 0x5);
    SegmentHit info;
    // The segment falls 40 units from 10, and the plane at -10 lies halfway. A ground hit has no
    // object and reports the plane's own poly handle.
    ASSERT_TRUE(engine.IntersectSegment(Query({1, 10, 2}, {1, -30, 2}), &info));
    EXPECT_EQ(info.m_Point, Vector3(1, -10, 2));
    EXPECT_EQ(info.m_PlaneNormal, Vector3(0, 1, 0));
    EXPECT_EQ(info.m_hObject, nullptr);
    EXPECT_EQ(info.m_hPoly, Core::kGroundPlanePoly);
    EXPECT_EQ(info.m_SurfaceFlags, 0x5u);
    EXPECT_EQ(engine.GetSurfaceFlags(Core::kGroundPlanePoly), 0x5u);
    EXPECT_FALSE(engine.IntersectSegment(Query({1, 10, 2}, {1, 0, 2}), &info));      // stops short
    EXPECT_FALSE(engine.IntersectSegment(Query({1, -30, 2}, {1, 10, 2}), &info));    // from below
    core.SetGroundPlane(false);
    EXPECT_FALSE(engine.IntersectSegment(Query({1, 10, 2}, {1, -30, 2}), &info));
}

TEST_F(SegmentTest, NearestHitWinsAndFiltersPassThrough) {
    core.SetGroundPlane(true, 0.0f);
    const PolyHandle wall = core.AddBox({-1, 0, 40}, {1, 10, 42}, 0x9);
    const ObjectHandle nearObject = Target({0, 5, 20}, {1, 1, 1});
    // Both extra objects stand in front of the near one on the segment's path: one lacks the
    // ray-hit flag, the other has no size. Neither may stop the segment.
    const ObjectHandle noRayHit = Target({0, 5, 10}, {1, 1, 1}, 0);
    const ObjectHandle noDims = Target({0, 5, 12}, {0, 0, 0});
    (void)noRayHit;
    (void)noDims;

    SegmentHit info;
    ASSERT_TRUE(engine.IntersectSegment(Query({0, 5, 0}, {0, 5, 100}), &info));
    EXPECT_EQ(info.m_hObject, nearObject);
    EXPECT_EQ(info.m_hPoly, NO_POLY);
    // The near face is at 20 - 1 = 19, and its normal points back towards the start. The ground at
    // height 0 is not met, as the segment stays at height 5.
    EXPECT_EQ(info.m_Point, Vector3(0, 5, 19));
    EXPECT_EQ(info.m_PlaneNormal, Vector3(0, 0, -1));

    // The object filter lets the object through; the wall is next.
    struct Seen {
        int objects = 0;
        int polys = 0;
    } seen;
    SegmentQuery q = Query({0, 5, 0}, {0, 5, 100});
    q.m_pUserData = &seen;
    // Returning false lets the segment go on past the object. The lambda captures nothing, so its
    // count travels through the user data pointer.
    q.m_FilterFn = [](ObjectHandle, void* user) {
        ++static_cast<Seen*>(user)->objects;
        return false;
    };
    ASSERT_TRUE(engine.IntersectSegment(q, &info));
    EXPECT_EQ(info.m_hObject, nullptr);
    EXPECT_EQ(info.m_hPoly, wall);
    EXPECT_EQ(info.m_SurfaceFlags, 0x9u);
    EXPECT_EQ(engine.GetSurfaceFlags(wall), 0x9u);
    // One call only: objects that cannot be hit are not offered to the filter, and the wall is no
    // object.
    EXPECT_EQ(seen.objects, 1);

    // A poly filter that refuses everything leaves a downward ray with nothing.
    q = Query({0, 5, 30}, {0, -5, 35});
    q.m_pUserData = &seen;
    q.m_PolyFilterFn = [](PolyHandle, void* user) {
        ++static_cast<Seen*>(user)->polys;
        return false;
    };
    EXPECT_FALSE(engine.IntersectSegment(q, &info));
    EXPECT_EQ(seen.polys, 1);

    // A segment that starts inside a box does not hit that box.
    ASSERT_TRUE(engine.IntersectSegment(Query({0, 5, 20}, {0, 5, 100}), &info));
    EXPECT_EQ(info.m_hPoly, wall);
    // A removed object stops being hit once flushed.
    engine.RemoveObject(nearObject);
    core.FlushRemovals();
    ASSERT_TRUE(engine.IntersectSegment(Query({0, 5, 0}, {0, 5, 100}), &info));
    EXPECT_EQ(info.m_hPoly, wall);
    EXPECT_EQ(engine.GetSurfaceFlags(12345), 0u);
}

TEST_F(SegmentTest, PointContentComesFromTheLastBoxHoldingThePoint) {
    core.SetPointContent({0, 0, 0}, {10, 10, 10}, 3);
    // Lies wholly inside the first box, so 5.5 is in both and the later box's 7 wins, while 1 is
    // in the first alone.
    core.SetPointContent({5, 5, 5}, {6, 6, 6}, 7);
    EXPECT_EQ(engine.Common()->GetPointContent({1, 1, 1}), 3u);
    EXPECT_EQ(engine.Common()->GetPointContent({5.5f, 5.5f, 5.5f}), 7u);
    EXPECT_EQ(engine.Common()->GetPointContent({11, 1, 1}), 0u);
}

// The slab test of one segment against one box, as the reference: the entry
// parameter for a start outside the box, or -1.
float GridRefEntry(const Vector3& from, const Vector3& to, const Vector3& mn, const Vector3& mx) {
    const float o[3] = {from.x, from.y, from.z}, d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
    // Faces count as inside, so a start exactly on the box is no hit either.
    if (o[0] >= lo[0] && o[0] <= hi[0] && o[1] >= lo[1] && o[1] <= hi[1] && o[2] >= lo[2] && o[2] <= hi[2])
        return -1.0f;
    // The range of the segment still inside all slabs so far; starting at 0 to 1 limits hits to
    // the segment itself.
    float enter = 0.0f, leave = 1.0f;
    for (int i = 0; i < 3; ++i) {
        // With no movement along this axis the division below would be by zero. The start is
        // either outside the slab for good, or the axis sets no limit.
        if (d[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return -1.0f;
            continue;
        }
        // The smaller crossing is the entry whichever way the segment runs. From 0 to 100 against
        // 19 to 21, the range becomes 0.19 to 0.21.
        const float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave ? enter : -1.0f;
}

// Hundreds of boxes and object boxes, some objects moved between rounds of
// queries: every segment meets what a test of every box finds. Containers
// never stop a segment, whatever their flags.
TEST_F(SegmentTest, ManyBoxesAnswerAsATestOfEveryBox) {
    // A fixed seed keeps a failure repeatable from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-2000.0f, 2000.0f), size(5.0f, 150.0f), height(-100.0f, 300.0f);
    struct RefBox {
        Vector3 min, max;
        PolyHandle poly;
        ObjectHandle object;
    };
    std::vector<RefBox> boxes;
    for (int i = 0; i < 500; ++i) {
        const Vector3 mn(place(random), height(random), place(random));
        const Vector3 mx = mn + Vector3(size(random), size(random), size(random));
        boxes.push_back({mn, mx, core.AddBox(mn, mx), nullptr});
    }
    std::vector<ObjectHandle> objects;
    for (int i = 0; i < 60; ++i) objects.push_back(Target({place(random), height(random), place(random)}, {20, 40, 20}));
    // Containers are left out of the reference list, so a segment stopped by one shows up as a
    // mismatch.
    for (int i = 0; i < 10; ++i) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_CONTAINER;
        record.m_Flags = OF_RAY_HIT;
        record.m_Pos = Vector3(place(random), 50.0f, place(random));
        engine.Physics()->SetObjectDims(core.CreatePlainObject(record), {300, 300, 300});
    }

    const int before = core.SegmentTests();
    int hits = 0, objectHits = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<RefBox> all = boxes;
        // Positions are read back each round because the objects move between rounds. The 20, 40,
        // 20 must match the dims given to Target above.
        for (ObjectHandle object : objects) {
            Vector3 pos;
            engine.GetObjectPos(object, &pos);
            all.push_back({pos - Vector3(20, 40, 20), pos + Vector3(20, 40, 20), NO_POLY, object});
        }
        for (int i = 0; i < 400; ++i) {
            const Vector3 from(place(random), height(random), place(random));
            const Vector3 to = from + Vector3(place(random), 0.5f * height(random), place(random)) * 0.5f;
            // Entries lie between 0 and 1, so 2 is beyond any real hit.
            float best = 2.0f;
            const RefBox* expected = nullptr;
            for (const RefBox& box : all) {
                const float t = GridRefEntry(from, to, box.min, box.max);
                if (t >= 0.0f && t < best) best = t, expected = &box;
            }
            SegmentHit info;
            const bool hit = engine.IntersectSegment(Query(from, to), &info);
            // Must stop the test on a mismatch, since the code after it uses expected whenever the
            // engine reports a hit.
            ASSERT_EQ(hit, expected != nullptr) << round << " " << i;
            if (!hit) continue;
            ++hits;
            objectHits += expected->object != nullptr;
            EXPECT_EQ(info.m_hPoly, expected->poly);
            EXPECT_EQ(info.m_hObject, expected->object);
        }
        // Moves the objects after they were queried, so the next round fails if the engine still
        // finds them at their old places.
        for (ObjectHandle object : objects) engine.SetObjectPos(object, {place(random), height(random), place(random)});
    }
    // Three rounds of 400 queries: each one counts once, however many boxes it looks at.
    EXPECT_EQ(core.SegmentTests() - before, 1200);
    // Guards against a layout so sparse that the comparison would mostly agree on finding nothing.
    EXPECT_GT(hits, 300);
    EXPECT_GT(objectHits, 20);
}

using kntest::ExpectNear;
constexpr float kGeometryTolerance = 1e-5f;

TEST(EngineMath, EulerFollowsTheConvention) {
    standin::ClientEngine engine;
    const float pi = 3.14159265358979f;
    struct Case {
        float pitch, yaw;
    };
    // At zero angles forward is +z and right is +x. A yaw of pi / 2 turns forward to +x, and a
    // positive pitch looks down: pi / 4 gives a forward y of about -0.707.
    const Case cases[] = {{0, 0}, {0, pi / 2}, {pi / 4, 0}, {-pi / 6, pi}, {0.3f, -1.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw);
        Rotation r;
        engine.Math()->SetupEuler(&r, c.pitch, c.yaw, 0.0f);
        Vector3 right, up, forward;
        engine.Math()->GetRotationVectors(r, &right, &up, &forward);
        ExpectNear(forward, {std::sin(c.yaw) * std::cos(c.pitch), -std::sin(c.pitch),
                             std::cos(c.yaw) * std::cos(c.pitch)},
                   kGeometryTolerance);
        ExpectNear(right, {std::cos(c.yaw), 0.0f, -std::sin(c.yaw)}, kGeometryTolerance);  // pitch keeps right level
        EXPECT_GT(up.y, 0.0f);
        EXPECT_NEAR(right.Dot(forward), 0.0f, 1e-5);
        EXPECT_NEAR(up.Dot(forward), 0.0f, 1e-5);
    }
    Vector3 up;
    // Outputs that are not wanted may be null, and a default rotation leaves up along +y.
    engine.Math()->GetRotationVectors(Rotation(), nullptr, &up, nullptr);
    ExpectNear(up, {0, 1, 0}, kGeometryTolerance);
}

TEST(EngineRandom, SeedRepeatsTheSequence) {
    standin::ServerEngine engine;
    // Seeding again with the same value restarts the sequence, so the first number has to come
    // back.
    engine.GetCore().Seed(42);
    const uint32_t a = engine.GetCore().NextRandom();
    engine.GetCore().Seed(42);
    EXPECT_EQ(engine.GetCore().NextRandom(), a);
}

}  // namespace
