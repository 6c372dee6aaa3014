#include <gtest/gtest.h>

#include <cmath>

#include "platform/standin/standin.h"
#include "tests/support/test_values.h"

namespace {

using standin::Core;

class SegmentTest : public ::testing::Test {
protected:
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
    Core& core = engine.GetCore();
};

TEST_F(SegmentTest, GroundPlaneIsHitGoingDown) {
    core.SetGroundPlane(true, -10.0f, 0x5);
    SegmentHit info;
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
    const ObjectHandle noRayHit = Target({0, 5, 10}, {1, 1, 1}, 0);
    const ObjectHandle noDims = Target({0, 5, 12}, {0, 0, 0});
    (void)noRayHit;
    (void)noDims;

    SegmentHit info;
    ASSERT_TRUE(engine.IntersectSegment(Query({0, 5, 0}, {0, 5, 100}), &info));
    EXPECT_EQ(info.m_hObject, nearObject);
    EXPECT_EQ(info.m_hPoly, NO_POLY);
    EXPECT_EQ(info.m_Point, Vector3(0, 5, 19));
    EXPECT_EQ(info.m_PlaneNormal, Vector3(0, 0, -1));

    // The object filter lets the object through; the wall is next.
    struct Seen {
        int objects = 0;
        int polys = 0;
    } seen;
    SegmentQuery q = Query({0, 5, 0}, {0, 5, 100});
    q.m_pUserData = &seen;
    q.m_FilterFn = [](ObjectHandle, void* user) {
        ++static_cast<Seen*>(user)->objects;
        return false;
    };
    ASSERT_TRUE(engine.IntersectSegment(q, &info));
    EXPECT_EQ(info.m_hObject, nullptr);
    EXPECT_EQ(info.m_hPoly, wall);
    EXPECT_EQ(info.m_SurfaceFlags, 0x9u);
    EXPECT_EQ(engine.GetSurfaceFlags(wall), 0x9u);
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
    core.SetPointContent({5, 5, 5}, {6, 6, 6}, 7);
    EXPECT_EQ(engine.Common()->GetPointContent({1, 1, 1}), 3u);
    EXPECT_EQ(engine.Common()->GetPointContent({5.5f, 5.5f, 5.5f}), 7u);
    EXPECT_EQ(engine.Common()->GetPointContent({11, 1, 1}), 0u);
}

using kntest::ExpectNear;
constexpr float kGeometryTolerance = 1e-5f;

TEST(EngineMath, EulerFollowsTheConvention) {
    standin::ClientEngine engine;
    const float pi = 3.14159265358979f;
    struct Case {
        float pitch, yaw;
    };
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
    engine.Math()->GetRotationVectors(Rotation(), nullptr, &up, nullptr);
    ExpectNear(up, {0, 1, 0}, kGeometryTolerance);
}

TEST(EngineRandom, SeedRepeatsTheSequence) {
    standin::ServerEngine engine;
    engine.GetCore().Seed(42);
    const uint32_t a = engine.GetCore().NextRandom();
    engine.GetCore().Seed(42);
    EXPECT_EQ(engine.GetCore().NextRandom(), a);
}

}  // namespace
