#include <cmath>
#include <limits>

#include "tests/clientshell/fx_fixture.h"

namespace {

using kntest::FXTest;

class FXSpriteTest : public FXTest {};

constexpr int32_t kSpriteRow = 440;
constexpr int32_t kChildRow = 441;
constexpr int32_t kFillerRow = 442;
constexpr uint32_t kSpriteRepeats = 0x22;

TEST(FXDirectionAngles, PitchAndYawOfDirections) {
    struct Case {
        Vector3 direction;
        float pitch, yaw;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {Vector3(0, 1, 0), 90.0f, 0.0f},      {Vector3(0, -1, 0), 90.0f, 0.0f},
        {Vector3(0, 0, 1), 0.0f, 0.0f},       {Vector3(1, 0, 0), 0.0f, 90.0f},
        {Vector3(1, 0, -0.0f), 0.0f, 90.0f},  {Vector3(-1, 0, 0), 0.0f, 270.0f},
        {Vector3(0, 0, -1), 0.0f, 180.0f},    {Vector3(-1, 0, -1), 0.0f, 225.0f},
        {Vector3(0, 3, 3), -45.0f, 0.0f},     {Vector3(0, 7, 0), 90.0f, 0.0f},
        {Vector3(), 90.0f, 0.0f},             {Vector3(nan, 0, 1), 90.0f, 0.0f},
        {Vector3(-1e-30f, 0, 1), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << " " << c.direction.y << " " << c.direction.z);
        float pitch = -1.0f, yaw = -1.0f;
        FX_GetDirectionAngles(c.direction, &pitch, &yaw);
        EXPECT_NEAR(pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f);
        EXPECT_GE(yaw, 0.0f);
        EXPECT_LT(yaw, 360.0f);
    }
}

// A non-repeating row asked again while its ended instance waits for release.
TEST_F(FXSpriteTest, AnEndedInstanceRunsAgainUnderItsHandle) {
    Start();
    SpriteFXInfo& row = TestRow(kSpriteRow, 0, kSFXStateMoving);
    row.emissionTime = row.totalLife = 0.1f;
    const SpriteFXHandle first = fx().CreateSpriteFX(Request(kSpriteRow));
    ASSERT_NE(first, nullptr);
    Frame(0.15f);
    ASSERT_EQ(Of(first)->m_Running, 0);
    EXPECT_FALSE(Flags0(Of(first)->m_hEngineObject) & OF_VISIBLE);
    EXPECT_EQ(fx().CreateSpriteFX(Request(kSpriteRow, Vector3(5, 0, 0))), first);
    EXPECT_EQ(Of(first)->m_Running, 1);
    EXPECT_EQ(Of(first)->m_Pos, Vector3(5, 0, 0));
    EXPECT_EQ(ActiveCount(), 1);
    Frames(20);
    EXPECT_EQ(ActiveCount(), 0) << "released 0.75 s after its end";
}

// An ended instance asked for again is placed by the new request: on a
// hidden object nothing is made (not even at the old place), and a hidden
// old object does not stop a request on a visible one.
TEST_F(FXSpriteTest, AnEndedInstanceRunsAgainOnlyWhereTheNewRequestIsPlaced) {
    struct Case {
        const char* name;
        uint32_t flags, state;
        bool oldShown, newShown;
    };
    const Case cases[] = {
        {"sprite on a hidden model", 0, kSFXStateMoving, true, false},
        {"light on a hidden model", kSFXLight, 0, true, false},
        {"particles after their model hid", 0, 0, false, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFXInfo& row = TestRow(kSpriteRow, c.flags, c.state);
        row.emissionTime = row.totalLife = 0.1f;
        const ObjectHandle oldModel = MakeObject(OF_VISIBLE, Vector3(1, 0, 0));
        const ObjectHandle newModel = MakeObject(OF_VISIBLE, Vector3(9, 0, 0));
        SpriteFXRequest q = Request(kSpriteRow, Vector3(), Vector3(), kFXPrimary | kFXAttached);
        q.m_hObject = oldModel;
        const SpriteFXHandle first = fx().CreateSpriteFX(q);
        ASSERT_NE(first, nullptr);
        const ObjectHandle shown = Of(first)->m_hEngineObject;
        Frame(0.15f);
        ASSERT_EQ(Of(first)->m_Running, 0);
        if (!c.oldShown) engine.Common()->SetObjectFlags(oldModel, 0, 0);
        if (!c.newShown) engine.Common()->SetObjectFlags(newModel, 0, 0);
        q.m_hObject = newModel;
        const SpriteFXHandle again = fx().CreateSpriteFX(q);
        if (c.newShown) {
            EXPECT_EQ(again, first);
            Vector3 at;
            engine.GetObjectPos(shown, &at);
            EXPECT_NEAR(at.x, 9.0f, 0.1f);
        } else {
            EXPECT_EQ(again, nullptr);
            EXPECT_EQ(ActiveOf(kSpriteRow), 0);
            EXPECT_FALSE(Flags0(shown) & OF_VISIBLE);
        }
        fx().ClearAll();
    }
}

// An ended child asked for on its own runs again as an effect of its own:
// the handle returned names it alone, and neither handle removes the other.
TEST_F(FXSpriteTest, AnEndedChildAskedForAgainLeavesItsParentsGroup) {
    Start();
    SpriteFXInfo& parent = TestRow(kSpriteRow, kSFXChildrenAtPlace, kSFXStateMoving);
    parent.emissionTime = parent.totalLife = 5.0f;
    parent.children[0] = kChildRow;
    SpriteFXInfo& child = TestRow(kChildRow, 0, kSFXStateMoving);
    child.emissionTime = child.totalLife = 0.1f;
    struct Case {
        const char* name;
        bool removeParent;
    };
    const Case cases[] = {{"the parent's handle", true}, {"the new handle", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFXHandle group = fx().CreateSpriteFX(Request(kSpriteRow));
        ASSERT_EQ(ActiveCount(), 2);
        Frame(0.15f);
        ASSERT_EQ(ActiveOf(kChildRow), 1);
        const SpriteFXHandle again = fx().CreateSpriteFX(Request(kChildRow, Vector3(5, 0, 0)));
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, group);
        fx().RemoveSpriteFXByNode(c.removeParent ? group : again);
        EXPECT_EQ(ActiveOf(kSpriteRow), c.removeParent ? 0 : 1);
        EXPECT_EQ(ActiveOf(kChildRow), c.removeParent ? 1 : 0);
        fx().ClearAll();
    }
}

// A child that outlives its parent is no longer in any group: the parent's
// node, released and taken by a new effect, does not bring the old child into
// the new effect's group, and removing the new group leaves the child alone.
TEST_F(FXSpriteTest, AChildOutlivingItsParentIsNotInTheGroupThatTakesTheParentsNode) {
    Start();
    SpriteFXInfo& parent = TestRow(kSpriteRow, kSFXChildrenAtPlace, kSFXStateMoving);
    parent.emissionTime = parent.totalLife = 0.1f;
    parent.children[0] = kChildRow;
    TestRow(kChildRow);  // particles, never ending
    TestRow(kFillerRow, 0, kSFXStateMoving);  // never ending
    const SpriteFXHandle group = fx().CreateSpriteFX(Request(kSpriteRow));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(ActiveOf(kChildRow), 1);
    // Every other sprite in use: the parent's node is the only one left when it goes.
    while (fx().m_Pool[FX_SPRITE].m_pHead) ASSERT_NE(fx().CreateSpriteFX(Request(kFillerRow)), nullptr);
    Frames(20);
    ASSERT_EQ(ActiveOf(kSpriteRow), 0);
    ASSERT_EQ(ActiveOf(kChildRow), 1);
    const SpriteFXHandle taker = fx().CreateSpriteFX(Request(kFillerRow));
    ASSERT_EQ(taker, group) << "the new effect has the parent's old node";
    fx().RemoveSpriteFXByNode(taker);
    EXPECT_EQ(ActiveOf(kChildRow), 1);
    EXPECT_EQ(ActiveOf(kFillerRow), FXManager::kSprites - 1);
}

TEST_F(FXSpriteTest, ARepeatingRowWithoutEmissionTimeNeverEnds) {
    Start();
    SpriteFXInfo& row = TestRow(kSpriteRow, 0, kSpriteRepeats);
    row.emitInterval = 0.5f;
    row.particleLife = 0.2f;
    const SpriteFXHandle handle = fx().CreateSpriteFX(Request(kSpriteRow));
    Frames(2000);
    ASSERT_EQ(ActiveCount(), 1);
    EXPECT_EQ(Of(handle)->m_Running, 1);
    fx().RemoveSpriteFXByNode(handle);
    EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(FXSpriteTest, ACountOfThreeMakesThreeInstancesUnderOneHandle) {
    Start();
    SpriteFXInfo& row = TestRow(kSpriteRow, 0, kSFXStateMoving);
    row.emissionTime = row.totalLife = 5.0f;
    row.count = 3;
    const SpriteFXHandle handle = fx().CreateSpriteFX(Request(kSpriteRow));
    ASSERT_EQ(ActiveCount(), 3);
    for (LinkedListNode* node = fx().m_Active.m_pHead; node; node = node->m_pNext)
        EXPECT_EQ(static_cast<SpriteFXInstance*>(node->m_pData)->m_pHandle, handle);
    fx().RemoveSpriteFXByNode(handle);
    EXPECT_EQ(ActiveCount(), 0);
}

// Without a polygon or a normal the decal goes on the first solid polygon up
// to 100 units below.
TEST_F(FXSpriteTest, ADecalRowFindsTheFloorBelowItOrNothing) {
    struct Case {
        float floor;
        bool decal;
    };
    Start();
    for (const Case& c : {Case{-60.0f, false}, Case{0.0f, true}}) {  // slab faces are endless planes
        SCOPED_TRACE(c.floor);
        const PolyHandle floor = core().AddSlab(Vector3(0, c.floor, 0), Vector3(0, 1, 0), 4.0f, 3);
        SpriteFXInfo& row = TestRow(kSpriteRow, kSFXLeavesDecal, kSFXStateMoving);
        row.emissionTime = row.totalLife = 1.0f;
        const SpriteFXHandle handle = fx().CreateSpriteFX(Request(kSpriteRow, Vector3(0, 50, 0)));
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(fx().m_WorldDecals.m_nCount, c.decal ? 1 : 0);
        if (c.decal) {
            const WorldDecal* decal = static_cast<WorldDecal*>(fx().m_WorldDecals.m_pHead->m_pData);
            EXPECT_EQ(decal->m_Key, floor);
            EXPECT_EQ(Of(handle)->m_Poly, floor);
            Vector3 at;
            engine.GetObjectPos(decal->m_hSprite, &at);
            EXPECT_NEAR(at.y, 0.0f, 1e-3f);
            EXPECT_EQ(EffectOf(decal->m_hSprite).spritePoly, floor);
        }
        fx().ClearAll();
    }
}

// A shell bounces three times with one shell sound and rests; on sky it goes.
TEST_F(FXSpriteTest, AShellBouncesThreeTimesOrVanishesOnSky) {
    struct Case {
        uint32_t surface;
        float floor;  // slab faces are endless planes: the later floor lies above
        bool vanishes;
    };
    Start();
    for (const Case& c : {Case{33, 0.0f, true}, Case{3, 100.0f, false}}) {
        SCOPED_TRACE(c.surface);
        core().AddSlab(Vector3(0, c.floor, 0), Vector3(0, 1, 0), 4.0f, c.surface);
        SpriteFXInfo& row = TestRow(kSpriteRow, 0x8001, kSFXStateMoving);
        row.emissionTime = row.totalLife = 5.0f;
        row.gravity = 1.0f;
        row.speed = 300.0f;
        const SpriteFXHandle handle =
            fx().CreateSpriteFX(Request(kSpriteRow, Vector3(0, c.floor + 20.0f, 0), Vector3(0, -1, 0)));
        ASSERT_NE(handle, nullptr);
        trace().clear();
        Frames(60);
        if (c.vanishes) {
            EXPECT_EQ(ActiveCount(), 0);
        } else {
            const FXMotion* motion = Of(handle)->m_pMotion;
            EXPECT_TRUE(motion->m_Flags & kMotionAtRest);
            EXPECT_EQ(motion->m_BouncesLeft, 0);
            EXPECT_EQ(Count("KnSound_PlayShellSound 3"), 1);
            EXPECT_GE(motion->m_Pos.y, c.floor);
        }
        EXPECT_EQ(Count("KnSound_PlayShellSound 33"), 0);
        fx().ClearAll();
    }
}

TEST_F(FXSpriteTest, ARowAlphaBelowOpaqueIsGivenToEveryParticle) {
    struct Case {
        uint8_t alpha;
        float expected;
    };
    Start();
    for (const Case& c : {Case{255, 1.0f}, Case{128, 128.0f / 255.0f}}) {
        SpriteFXInfo& row = TestRow(kSpriteRow);
        row.emissionTime = row.particleLife = row.totalLife = 1.0f;
        row.count = 5;
        row.colour[3] = c.alpha;
        const SpriteFXHandle handle = fx().CreateSpriteFX(Request(kSpriteRow));
        const auto particles = EffectOf(Of(handle)->m_hEngineObject).particles;
        ASSERT_EQ(particles.size(), 5u);
        for (const EngineParticle& particle : particles) EXPECT_FLOAT_EQ(particle.m_Alpha, c.expected) << int(c.alpha);
        fx().ClearAll();
    }
}

// A muzzle flash (a sprite row, and the silenced gun's particle row) on a
// hidden view model is not made.
TEST_F(FXSpriteTest, AMuzzleFlashOnAHiddenViewModelYieldsNull) {
    Start();
    const ObjectHandle viewModel = MakeObject(0);
    for (int32_t sfx : {10, 1}) {
        SpriteFXRequest q = Request(sfx, Vector3(), Vector3(), kFXViewSpace | kFXPrimary | kFXAttached);
        q.m_hObject = viewModel;
        EXPECT_EQ(fx().CreateSpriteFX(q), nullptr) << sfx;
    }
    EXPECT_EQ(ActiveCount(), 0);
    engine.Common()->SetObjectFlags(viewModel, 0, OF_VISIBLE);
    SpriteFXRequest q = Request(10, Vector3(), Vector3(), kFXViewSpace | kFXPrimary | kFXAttached);
    q.m_hObject = viewModel;
    EXPECT_NE(fx().CreateSpriteFX(q), nullptr);
    EXPECT_EQ(ActiveOf(29), 1) << "with its light";
}

TEST_F(FXSpriteTest, RepeatedEmissionAddsABurstPerInterval) {
    Start();
    const SpriteFXHandle smoke = fx().CreateSpriteFX(Request(1));
    ASSERT_NE(smoke, nullptr);
    const ObjectHandle system = Of(smoke)->m_hEngineObject;
    EXPECT_EQ(EffectOf(system).particles.size(), 2u);
    Frame(0.011f);
    EXPECT_EQ(EffectOf(system).particles.size(), 4u);
    Frame(0.011f);
    EXPECT_EQ(EffectOf(system).particles.size(), 6u);
    Frame(0.011f);
    EXPECT_EQ(EffectOf(system).particles.size(), 6u) << "the emission time is over";
}

// A clock at 0 (a world just begun) is a start time like any other: the
// effect started there is not started again by the next frame.
TEST_F(FXSpriteTest, AnEffectStartedAtTimeZeroStartsOnce) {
    Start();
    core().SetTime(0.0f);
    const SpriteFXHandle smoke = fx().CreateSpriteFX(Request(1));
    ASSERT_NE(smoke, nullptr);
    const ObjectHandle system = Of(smoke)->m_hEngineObject;
    EXPECT_EQ(EffectOf(system).particles.size(), 2u);
    Frame(0.001f);
    EXPECT_EQ(EffectOf(system).particles.size(), 2u) << "no second start";
    Frame(0.011f);
    EXPECT_EQ(EffectOf(system).particles.size(), 4u) << "the next burst at its interval";
}

TEST_F(FXSpriteTest, FadeAndGrowthFollowTheClock) {
    Start();
    SpriteFXInfo& fading = TestRow(kSpriteRow, 0, kSFXStateMoving);
    fading.emissionTime = fading.particleLife = fading.totalLife = 1.0f;
    fading.param1 = 0.5f;
    fading.param2 = 4.0f;
    fading.colour[3] = 200;
    SpriteFXInfo& light = TestRow(kChildRow, kSFXLight);
    light.emissionTime = light.totalLife = 1.0f;
    light.param1 = 0.5f;
    const ObjectHandle sprite = Of(fx().CreateSpriteFX(Request(kSpriteRow)))->m_hEngineObject;
    const ObjectHandle lamp = Of(fx().CreateSpriteFX(Request(kChildRow)))->m_hEngineObject;
    Frame(0.25f);
    EXPECT_FLOAT_EQ(EffectOf(sprite).scale.x, 2.0f + 0.25f * 4.0f);
    Frame(0.5f);
    EXPECT_NEAR(Alpha(sprite), 0.5f * 200.0f / 255.0f, 1e-4f);
    standin::ObjectInfo info;
    core().Inspect(lamp, &info);
    EXPECT_NEAR(info.lightRadius, 0.5f * 2.0f, 1e-4f);

    // A particle fade whose span is not above 0 leaves the particles as they are.
    SpriteFXInfo& particles = TestRow(kFillerRow);
    particles.emissionTime = particles.particleLife = particles.totalLife = 0.5f;
    particles.param1 = 0.6f;
    particles.count = 3;
    const ObjectHandle system = Of(fx().CreateSpriteFX(Request(kFillerRow)))->m_hEngineObject;
    engine.StepParticles(0.4f);
    Frame(0.4f);
    for (const EngineParticle& particle : EffectOf(system).particles) EXPECT_EQ(particle.m_Alpha, 1.0f);
}

TEST_F(FXSpriteTest, AFollowingEffectTracksItsObjectUntilItHides) {
    Start();
    SpriteFXInfo& row = TestRow(kSpriteRow, 0x200000 | kSFXNotPushedOut, kSFXStateMoving);
    row.emissionTime = row.totalLife = 10.0f;
    const ObjectHandle owner = MakeObject(OF_VISIBLE, Vector3(1, 2, 3));
    SpriteFXRequest q = Request(kSpriteRow, Vector3(), Vector3(), kFXPrimary | kFXAttached);
    q.m_hObject = owner;
    const ObjectHandle sprite = Of(fx().CreateSpriteFX(q))->m_hEngineObject;
    EXPECT_TRUE(engine.GetObjectClientFlagWord(owner) & 1u);
    engine.SetObjectPos(owner, Vector3(40, 0, 0));
    Frame();
    Vector3 at;
    engine.GetObjectPos(sprite, &at);
    EXPECT_EQ(at, Vector3(40, 0, 0));
    engine.Common()->SetObjectFlags(owner, 0, 0);
    Frame();
    EXPECT_EQ(ActiveCount(), 0);
}

// A step whose child request takes the next instance of the walk: the walk
// goes on from the one after it and steps the child it appended.
TEST_F(FXSpriteTest, AChildRequestMayTakeTheWalksNextInstance) {
    Start();
    SpriteFXInfo& parent = TestRow(kSpriteRow, kSFXChildrenAtPlace, kSFXStateMoving);
    parent.emissionTime = parent.totalLife = 5.0f;
    parent.startDelay = 0.1f;
    parent.children[0] = kChildRow;
    SpriteFXInfo& child = TestRow(kChildRow, 0, kSFXStateMoving);
    child.emissionTime = child.totalLife = 5.0f;
    SpriteFXInfo& filler = TestRow(kFillerRow, 0x8000000, kSFXStateMoving);
    filler.emissionTime = filler.totalLife = 5.0f;
    const SpriteFXHandle first = fx().CreateSpriteFX(Request(kSpriteRow));
    const SpriteFXHandle next = fx().CreateSpriteFX(Request(kChildRow));
    while (fx().m_Pool[FX_SPRITE].m_pHead) ASSERT_NE(fx().CreateSpriteFX(Request(kFillerRow)), nullptr);
    ASSERT_EQ(Of(first)->m_LastEmitTime, 0.0f);

    Frame(0.2f);
    ASSERT_EQ(ActiveCount(), FXManager::kSprites);
    const SpriteFXInstance* taken = Of(next);
    EXPECT_EQ(taken->m_pHandle, first) << "the next instance now is the first one's child";
    EXPECT_EQ(fx().m_Active.m_pTail, next);
    EXPECT_NE(taken->m_LastEmitTime, 0.0f);
    fx().RemoveSpriteFXByNode(first);
    EXPECT_EQ(ActiveCount(), FXManager::kSprites - 2);
}

// An ended sprite laid on one wall and asked for again on another lies on the
// new wall, or on none when the new request names no polygon.
TEST_F(FXSpriteTest, AnEndedSpriteAskedForAgainLiesOnTheNewPolygon) {
    Start();
    core().AddBox(Vector3(500, 500, 500), Vector3(510, 510, 510), 0);  // polygon 0 lays nothing
    const PolyHandle wall = core().AddBox(Vector3(-10, -10, 0), Vector3(10, 10, 5), 0);
    const PolyHandle other = core().AddBox(Vector3(40, -10, 0), Vector3(60, 10, 5), 0);
    SpriteFXInfo& row = TestRow(kSpriteRow, kSFXNotPushedOut, kSFXStateMoving);
    row.emissionTime = row.totalLife = 0.1f;
    SpriteFXRequest request = Request(kSpriteRow, Vector3(0, 0, -0.5f), Vector3(0, 0, -1));
    request.m_Poly = wall;
    const SpriteFXHandle laid = fx().CreateSpriteFX(request);
    ASSERT_NE(laid, nullptr);
    const ObjectHandle sprite = Of(laid)->m_hEngineObject;
    ASSERT_EQ(EffectOf(sprite).spritePoly, wall);
    for (const PolyHandle next : {other, NO_POLY}) {
        SCOPED_TRACE(next);
        Frame(0.15f);
        ASSERT_EQ(Of(laid)->m_Running, 0);
        request.m_Pos = Vector3(50, 0, -0.5f);
        request.m_Poly = next;
        ASSERT_EQ(fx().CreateSpriteFX(request), laid) << "the ended instance runs again";
        EXPECT_EQ(EffectOf(sprite).spritePoly, next);
    }
}

// With its pool full, an attached effect whose object is hidden (or whose
// socket is missing) is not made, and no live effect is given up for it.
TEST_F(FXSpriteTest, AnEffectThatCannotBePlacedTakesNothingFromAFullPool) {
    struct Case {
        const char* name;
        uint32_t state;
        int32_t capacity;
        bool hidden;
        int32_t node;
    };
    const Case cases[] = {
        {"particles on a hidden model", kSpriteRepeats, FXManager::kParticleSystems, true, -1},
        {"a sprite on a hidden model", kSFXStateMoving | kSpriteRepeats, FXManager::kSprites, true, -1},
        {"a sprite at a missing socket", kSFXStateMoving | kSpriteRepeats, FXManager::kSprites, false, 7},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRow(kFillerRow, 0, c.state).emitInterval = 100.0f;
        TestRow(kSpriteRow, 0, c.state).emitInterval = 100.0f;
        const SpriteFXHandle oldest = fx().CreateSpriteFX(Request(kFillerRow));
        ASSERT_NE(oldest, nullptr);
        for (int32_t i = 1; i < c.capacity; ++i) ASSERT_NE(fx().CreateSpriteFX(Request(kFillerRow)), nullptr);
        SpriteFXRequest q = Request(kSpriteRow, Vector3(), Vector3(), kFXPrimary | kFXAttached);
        q.m_hObject = MakeObject(c.hidden ? 0 : OF_VISIBLE);
        q.m_Node = c.node;
        EXPECT_EQ(fx().CreateSpriteFX(q), nullptr);
        EXPECT_EQ(ActiveOf(kFillerRow), c.capacity) << "every live effect stays";
        EXPECT_EQ(Of(oldest)->m_Sfx, kFillerRow);
        fx().ClearAll();
    }
}

// A still sprite laid on a wall's polygon lets go of it when its instance is
// released, however that comes: the next effect on the pooled sprite (a
// muzzle flash, smoke in the next world) is not drawn on that wall.
TEST_F(FXSpriteTest, ASpriteLaidOnAPolygonLetsGoOfItWhenReleased) {
    const struct {
        const char* name;
        void (*release)(FXManager&, SpriteFXHandle);
    } cases[] = {
        {"removed by its handle", [](FXManager& fx, SpriteFXHandle h) { fx.RemoveSpriteFXByNode(h); }},
        {"a round clear", [](FXManager& fx, SpriteFXHandle) { fx.ClearRoundFX(); }},
        {"the world left", [](FXManager& fx, SpriteFXHandle) { fx.ClearAll(); }},
    };
    Start();
    core().AddBox(Vector3(500, 500, 500), Vector3(510, 510, 510), 0);  // polygon 0 lays nothing
    const PolyHandle wall = core().AddBox(Vector3(-10, -10, 0), Vector3(10, 10, 5), 0);
    TestRow(kSpriteRow, kSFXNotPushedOut, kSFXStateMoving);
    TestRow(kFillerRow, 0, kSFXStateMoving);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFXRequest request = Request(kSpriteRow, Vector3(0, 0, -0.5f), Vector3(0, 0, -1));
        request.m_Poly = wall;
        const SpriteFXHandle laid = fx().CreateSpriteFX(request);
        ASSERT_NE(laid, nullptr);
        const ObjectHandle sprite = Of(laid)->m_hEngineObject;
        ASSERT_EQ(EffectOf(sprite).spritePoly, wall);
        c.release(fx(), laid);
        ASSERT_EQ(ActiveCount(), 0);
        for (int i = 0; i < FXManager::kSprites; ++i) fx().CreateSpriteFX(Request(kFillerRow));
        ASSERT_EQ(Newest()->m_hEngineObject, sprite) << "the last of the pool";
        EXPECT_EQ(EffectOf(sprite).spritePoly, NO_POLY);
        fx().ClearAll();
    }
}

}  // namespace
