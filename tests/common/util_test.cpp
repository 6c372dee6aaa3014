#include "common/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "common/surface_table.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"
#include "tests/support/test_values.h"

namespace {

using kntest::kPi;

#if defined(KN_SERVER_BUILD)
constexpr int32_t kWearerKind = 0;  // an Actor
#else
constexpr int32_t kWearerKind = 2;  // the local player's character
#endif

class UtilTest : public kntest::BoundEngineTest {
protected:
    // Type, first flag word and position go in through the creation record; user flags and dims
    // can be set only once there is a handle. The dims are half sizes: dims of 5 at z 50 cover z
    // 45 to 55.
    ObjectHandle MakeObject(uint32_t type, uint32_t flags0 = 0, uint32_t userFlags = 0, Vector3 pos = {},
                       Vector3 dims = {}) {
        ObjectCreateRecord record;
        record.m_ObjectType = static_cast<uint16_t>(type);
        record.m_Flags = flags0;
        record.m_Pos = pos;
        ObjectHandle object = core().CreatePlainObject(record);
        engine.SetObjectUserFlags(object, userFlags);
        g_pEnginePhysics->SetObjectDims(object, dims);
        return object;
    }

    // Reads flag word 0; the local starts at 0, so a query that writes nothing reads as no flags.
    uint32_t Flags0(ObjectHandle object) {
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(object, 0, &flags);
        return flags;
    }

    kntest::CharacterFactory characters{engine};
};

TEST_F(UtilTest, RayFiltersByObjectKindAndUserFlags) {
    ObjectHandle self = MakeObject(OBJTYPE_MODEL);
    ObjectHandle other = MakeObject(OBJTYPE_MODEL);
    ObjectHandle volume = MakeObject(OBJTYPE_CONTAINER);
    ObjectHandle gone = MakeObject(OBJTYPE_MODEL);
    engine.RemoveObject(gone);
    // The removal has to be carried out before the filter runs; after it, "gone" is a handle with
    // no object behind it.
    core().FlushRemovals();

    EXPECT_FALSE(UTIL_RayFilterNotSelf(self, self));
    EXPECT_TRUE(UTIL_RayFilterNotSelf(other, self));
    EXPECT_FALSE(UTIL_RayFilterNotSelf(volume, self));
    EXPECT_TRUE(UTIL_RayFilterNotSelf(gone, self));  // the type query fails: accepted

    // User flag 0x10 makes the item filter reject and 0x4 the character filter. Each filter also
    // gets the other object, to show that it tests its own bit only.
    ObjectHandle item = MakeObject(OBJTYPE_MODEL, 0, 0x10);
    ObjectHandle character = MakeObject(OBJTYPE_MODEL, 0, 0x4);
    EXPECT_FALSE(UTIL_RayFilterSkipItems(item, nullptr));
    EXPECT_TRUE(UTIL_RayFilterSkipItems(character, nullptr));
    EXPECT_FALSE(UTIL_RayFilterSkipCharacters(character, nullptr));
    EXPECT_TRUE(UTIL_RayFilterSkipCharacters(item, nullptr));
}

// A polygon's surface is a surface id, as the gun trace and the movement code
// read it; the filters look its row up and test the row's flags.
TEST_F(UtilTest, PolygonFiltersBySurfaceFlags) {
    SurfaceTable surfaces;
    // The table pointer is global, so the old value is kept and put back at the end, before the
    // local table is destroyed.
    SurfaceTable* const published = g_pSurfaceTable;
    g_pSurfaceTable = &surfaces;
    const PolyHandle plain = core().AddBox({0, 0, 0}, {1, 1, 1}, 0);  // "Generic"
    // Sky and glass are opposites: sky fails the solid test and passes the opaque one, glass the
    // other way round. Mixing up the two flag bits would therefore show.
    const PolyHandle sky = core().AddBox({0, 0, 0}, {1, 1, 1}, 33);
    const PolyHandle glass = core().AddBox({0, 0, 0}, {1, 1, 1}, 24);
    EXPECT_FALSE(UTIL_PolyFilterSolid(NO_POLY, nullptr));
    EXPECT_FALSE(UTIL_PolyFilterOpaque(NO_POLY, nullptr));
    EXPECT_TRUE(UTIL_PolyFilterSolid(plain, nullptr));
    EXPECT_TRUE(UTIL_PolyFilterOpaque(plain, nullptr));
    EXPECT_FALSE(UTIL_PolyFilterSolid(sky, nullptr));
    EXPECT_TRUE(UTIL_PolyFilterOpaque(sky, nullptr));
    EXPECT_TRUE(UTIL_PolyFilterSolid(glass, nullptr));
    EXPECT_FALSE(UTIL_PolyFilterOpaque(glass, nullptr));

    int notSolid = 0, notOpaque = 0;
    // Goes through the whole table, where bit 0x1 means not solid and 0x4 means not opaque. These
    // checks take their expectation from the table itself, so the two totals below are what
    // notices a changed flag in the data.
    for (uint32_t id = 0; id < SurfaceTable::kRowCount; ++id) {
        const SurfaceInfo* row = surfaces.Get(static_cast<int32_t>(id));
        ASSERT_NE(row, nullptr);
        const PolyHandle poly = core().AddBox({0, 0, 0}, {1, 1, 1}, id);
        EXPECT_EQ(UTIL_PolyFilterSolid(poly, nullptr), (row->m_Flags & 0x1) == 0) << row->m_Name;
        EXPECT_EQ(UTIL_PolyFilterOpaque(poly, nullptr), (row->m_Flags & 0x4) == 0) << row->m_Name;
        notSolid += UTIL_PolyFilterSolid(poly, nullptr) ? 0 : 1;
        notOpaque += UTIL_PolyFilterOpaque(poly, nullptr) ? 0 : 1;
    }
    EXPECT_EQ(notSolid, 5) << "sky, transparent, no effect, invisible to non-bots, usable";
    EXPECT_EQ(notOpaque, 4) << "metal grate, glass, transparent, water bottle";

    // A surface id without a row has no flags, like the generic surface.
    const PolyHandle unknown = core().AddBox({0, 0, 0}, {1, 1, 1}, SurfaceTable::kRowCount);
    EXPECT_TRUE(UTIL_PolyFilterSolid(unknown, nullptr));
    EXPECT_TRUE(UTIL_PolyFilterOpaque(unknown, nullptr));
    // With no table published there are no flags to look up, so the sky polygon rejected above is
    // now accepted.
    g_pSurfaceTable = nullptr;
    EXPECT_TRUE(UTIL_PolyFilterSolid(sky, nullptr));
    g_pSurfaceTable = published;
}

TEST_F(UtilTest, CastRayIgnoresTheGivenObject) {
    const Vector3 dims(5, 5, 5);
    ObjectHandle self = MakeObject(OBJTYPE_MODEL, OF_RAY_HIT, 0, {0, 0, 0}, dims);
    ObjectHandle target = MakeObject(OBJTYPE_MODEL, OF_RAY_HIT, 0, {0, 0, 50}, dims);
    SegmentHit info;
    // From z -20 the ray meets self at z -5, well before the target at z 45, so getting the target
    // proves that self was skipped and not just farther away.
    ASSERT_TRUE(UTIL_CastRay({0, 0, -20}, {0, 0, 1}, 100.0f, 0, self, &info));
    EXPECT_EQ(info.m_hObject, target);
    EXPECT_TRUE(UTIL_CastRay({0, 0, -20}, {0, 0, 1}, 100.0f, 0, self, nullptr));  // the record is optional
    // Starts beyond both objects and points away from them, so there is nothing to hit.
    EXPECT_FALSE(UTIL_CastRay({0, 0, 100}, {0, 0, 1}, 100.0f, 0, self, &info));
}

// A life state of 0 or more makes the test build a character and ignore the type; -1 makes it
// build a plain object of that type.
struct UseCase {
    const char* name;
    uint32_t type;
    uint32_t flags0;
    uint32_t userFlags;
    int32_t lifeState;  // -1: not a character
    bool accepted;
};

TEST_F(UtilTest, UseFilterAcceptsUsableObjectsAndLivingCharacters) {
    // A plain model needs both the visible flag 0x1 and the user flag 0x1. A world model passes on
    // 0x2000 alone, which does nothing for a plain model. For characters with both flags the life
    // state decides: 3 and 7 pass, while 4, 5 and 6 fail.
    const UseCase cases[] = {
        {"usable and visible", OBJTYPE_MODEL, 0x1, 0x1, -1, true},
        {"usable but hidden", OBJTYPE_MODEL, 0x0, 0x1, -1, false},
        {"visible, not usable", OBJTYPE_MODEL, 0x1, 0x0, -1, false},
        {"activatable world model", OBJTYPE_WORLD_MODEL, 0x2000, 0x0, -1, true},
        {"solid plain object", OBJTYPE_MODEL, 0x2000, 0x0, -1, false},
        {"living character", OBJTYPE_MODEL, 0x1, 0x5, 3, true},
        {"observing character", OBJTYPE_MODEL, 0x1, 0x5, 7, true},
        {"incapacitated character", OBJTYPE_MODEL, 0x1, 0x5, 4, false},
        {"dying character", OBJTYPE_MODEL, 0x1, 0x5, 5, false},
        {"dead character", OBJTYPE_MODEL, 0x1, 0x5, 6, false},
    };
    for (const UseCase& c : cases) {
        ObjectHandle object;
        if (c.lifeState >= 0) {
            kntest::TestCharacter* character = characters.Make(c.flags0, c.userFlags);
            ASSERT_NE(character, nullptr);
            character->m_LifeState = c.lifeState;
            object = character->object;
        } else {
            object = MakeObject(c.type, c.flags0, c.userFlags);
        }
        EXPECT_EQ(UTIL_UseFilter(object, nullptr), c.accepted) << c.name;
    }
    EXPECT_FALSE(UTIL_UseFilter(nullptr, nullptr));
}

#if defined(KN_SERVER_BUILD)
TEST_F(UtilTest, MedicUseFilterKeepsToTheTeamExceptForNonBotAi) {
    kntest::TestCharacter* medic = characters.Make(0x1, 0x5);
    medic->m_Team = 1;
    // Every patient has the same flags as a usable character, so only team, ai, bot and life state
    // make the difference. Another team is accepted only for an ai that is not a bot, and the
    // right team does not help an incapacitated patient.
    const struct {
        const char* name;
        int32_t team;
        bool ai, bot;
        int32_t lifeState;
        bool accepted;
    } cases[] = {
        {"team-mate", 1, false, false, 3, true},
        {"enemy", 2, false, false, 3, false},
        {"enemy bot", 2, true, true, 3, false},
        {"hostage of another team", 2, true, false, 3, true},
        {"incapacitated team-mate", 1, false, false, 4, false},
    };
    for (const auto& c : cases) {
        kntest::TestCharacter* patient = characters.Make(0x1, 0x5);
        patient->m_Team = c.team;
        patient->ai = c.ai;
        patient->bot = c.bot;
        patient->m_LifeState = c.lifeState;
        EXPECT_EQ(UTIL_MedicUseFilter(patient->object, medic), c.accepted) << c.name;
    }
}
#endif

TEST_F(UtilTest, FindObjectsAtPointNeverHoldsMoreThan32) {
    // Forty objects cover the point, eight more than fit. The entry after the last one must be
    // null, so the list needs room for 33 pointers.
    for (int i = 0; i < 40; ++i) MakeObject(OBJTYPE_MODEL, 0, 0, {0, 0, 0}, {10, 10, 10});
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint({0, 0, 0}, 0.0f, &count);
    EXPECT_EQ(count, 32u);
    EXPECT_EQ(found[32], nullptr);
    for (uint32_t i = 0; i < count; ++i) EXPECT_NE(found[i], nullptr);
}

// An engine that claims more objects than the list it was handed can hold.
class OvercountingEngine : public kntest::StandinEngine {
public:
    // Adds 100 to the true count without writing more handles, so the count is past the capacity
    // even with an empty world.
    uint32_t FindObjectsAtPoint(const Vector3& point, ObjectHandle* out, uint32_t capacity) override {
        return kntest::StandinEngine::FindObjectsAtPoint(point, out, capacity) + 100;
    }
};

// Uses its own engine instead of the fixture's, so it has to bind and unbind that engine itself.
// The null must land right after the last usable entry, not at the index the engine claimed.
TEST(FindObjectsAtPoint, ACountBeyondTheListIsCut) {
    OvercountingEngine engine;
    BindEngineInterfaces(&engine);
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint({0, 0, 0}, 0.0f, &count);
    EXPECT_EQ(count, kMaxFoundObjects);
    EXPECT_EQ(found[kMaxFoundObjects], nullptr);
    BindEngineInterfaces(nullptr);
}

TEST_F(UtilTest, FindObjectsAtPointOrInASphere) {
    ObjectHandle far = MakeObject(OBJTYPE_MODEL, 0, 0, {50, 0, 0}, {1, 1, 1});
    // Starts at 99 to show that the count is written even when nothing is found.
    uint32_t count = 99;
    ObjectHandle* found = UTIL_FindObjectsAtPoint({0, 0, 0}, 0.0f, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(found[0], nullptr);
    // Radius 0 searches the point alone; radius 60 reaches the object, whose box covers x 49 to
    // 51.
    found = UTIL_FindObjectsAtPoint({0, 0, 0}, 60.0f, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(found[0], far);
    EXPECT_EQ(found[1], nullptr);
    // The same pointer comes back, so searches share one list. A caller must finish with a result
    // before searching again.
    EXPECT_EQ(UTIL_FindObjectsAtPoint({0, 0, 0}, 60.0f), found);  // the count is optional
}

TEST_F(UtilTest, ObjectExtentsAndFlags) {
    ObjectHandle object = MakeObject(OBJTYPE_MODEL, 0x1 | 0x2000, 0, {1, 2, 3}, {4, 5, 6});
    Vector3 min, max;
    UTIL_GetObjectExtents(object, &min, &max);
    // Extents are position minus and plus dims: 1 - 4 = -3 and 1 + 4 = 5 on x, 3 - 6 = -3 and 3 +
    // 6 = 9 on z.
    EXPECT_EQ(min, Vector3(-3, -3, -3));
    EXPECT_EQ(max, Vector3(5, 7, 9));

    UTIL_ClearObjectFlag0(object);
    // Only bit 0x1 is taken away; 0x2000 has to survive, as other flags share the word.
    EXPECT_EQ(Flags0(object), 0x2000u);
#if defined(KN_SERVER_BUILD)
    UTIL_SetObjectFlag0(object);
    EXPECT_EQ(Flags0(object), 0x2001u);
#else
    // Starts again from 0x1 alone. Highlighting adds 0x200 to word 0, giving 0x201, and 0x10000000
    // to word 1; removing it takes both bits away and must leave 0x1 in place.
    g_pEngineCommon->SetObjectFlags(object, 0, 0x1);
    UTIL_HighlightObject(object);
    uint32_t flags1 = 0;
    g_pEngineCommon->GetObjectFlags(object, 1, &flags1);
    EXPECT_EQ(flags1, 0x10000000u);
    EXPECT_EQ(Flags0(object), 0x201u);
    UTIL_UnhighlightObject(object);
    g_pEngineCommon->GetObjectFlags(object, 1, &flags1);
    EXPECT_EQ(flags1, 0u);
    EXPECT_EQ(Flags0(object), 0x1u);
#endif
}

#if defined(KN_CLIENT_BUILD)
TEST_F(UtilTest, ClientObjectIsTheAttachedRecord) {
    ObjectHandle object = MakeObject(OBJTYPE_MODEL);
    int record = 0;
    EXPECT_EQ(UTIL_GetClientObject(object), nullptr);
    engine.SetObjectRecord(object, &record);
    EXPECT_EQ(UTIL_GetClientObject(object), &record);
}

TEST_F(UtilTest, CameraRectFromIntegerCorners) {
    ObjectHandle camera = MakeObject(OBJTYPE_MODEL);
    // The engine takes left, top, right and bottom, while the helper returns a size: 650 - 10 =
    // 640 wide and 500 - 20 = 480 high.
    engine.SetCameraRect(camera, 10, 20, 650, 500);
    CameraRect rect;
    UTIL_GetCameraRect(camera, &rect);
    EXPECT_EQ(rect.x, 10.0f);
    EXPECT_EQ(rect.y, 20.0f);
    EXPECT_EQ(rect.width, 640.0f);
    EXPECT_EQ(rect.height, 480.0f);
}
#else
// In the server build the record comes from this virtual function of the game object, not from a
// pointer attached to the engine object.
class UtilVolumeObject : public BaseVirtual {
public:
    void* GetVolumeRecord() override { return &record; }
    int record = 0;
};

TEST_F(UtilTest, ServerClientObjectIsTheVolumeRecord) {
    // The class definition is built from the property array, so the array comes first; both are
    // static and outlive the registration call.
    static PropertyDefinition props[] = {NoProperty()};
    static ClassDefinition cls = MakeClassDefinition<UtilVolumeObject>("KnTestVolume", &g_ClassDef_BaseVirtual, 0, props);
    ClassDefinition* classes[] = {&cls};
    engine.RegisterClasses(classes, 1);
    ObjectCreateRecord record;
    ObjectEntryPoints* game = engine.CreateObject(engine.GetClass("KnTestVolume"), &record);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(UTIL_GetClientObject(engine.ObjectToHandle(game)), &static_cast<UtilVolumeObject*>(game)->record);
    EXPECT_EQ(UTIL_GetClientObject(MakeObject(OBJTYPE_MODEL)), nullptr);  // no game object behind it
    EXPECT_EQ(UTIL_GetClientObject(characters.Make(0, 0)->object), nullptr);  // a game object without a record
}
#endif

TEST_F(UtilTest, HermiteStep) {
    // x and v are the starting value and slope, a and b the ones to reach at t = 1. From 0 to 1
    // with flat ends, x = 3t² - 2t³ and v = 6t - 6t². At t = 0.5 that gives 0.75 - 0.25 = 0.5 and
    // 3 - 1.5 = 1.5; at t = 2 it gives 12 - 16 = -4 and 12 - 24 = -12.
    const struct {
        float x, v, a, b, t;
        float wantX, wantV;
    } cases[] = {
        {2.0f, 3.0f, 10.0f, -1.0f, 0.0f, 2.0f, 3.0f},   // t = 0 changes nothing
        {2.0f, 3.0f, 10.0f, -1.0f, 1.0f, 10.0f, -1.0f},  // t = 1 reaches the targets
        {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.5f},
        {0.0f, 0.0f, 1.0f, 0.0f, 2.0f, -4.0f, -12.0f},  // t is not clamped
    };
    for (const auto& c : cases) {
        // The helper changes x and v in place, so it works on copies of the constant case.
        float x = c.x, v = c.v;
        UTIL_HermiteStep(x, v, c.a, c.b, c.t);
        EXPECT_NEAR(x, c.wantX, 1e-5f) << "t=" << c.t;
        EXPECT_NEAR(v, c.wantV, 1e-5f) << "t=" << c.t;
    }
}

TEST_F(UtilTest, HeadingByte) {
#if defined(KN_CLIENT_BUILD)
    // The byte is yaw * 127 / pi with the fraction dropped toward zero: a quarter turn is 63.5 and
    // becomes 63, and 3.0 is 121.3 and becomes 121. Rounding to nearest would fail here.
    const struct {
        float yaw;
        int8_t heading;
    } cases[] = {{0.0f, 0}, {kPi / 2, 63}, {-kPi / 2, -63}, {3.0f, 121}, {-3.0f, -121}};
    for (const auto& c : cases) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, 0.0f, c.yaw, 0.0f);
        EXPECT_EQ(UTIL_GetHeadingByte(rotation), c.heading) << c.yaw;
    }
#else
    // The reverse direction: 63 gives 63 * pi / 127, about 1.558 radians, a little short of a
    // quarter turn. The lost fraction does not come back.
    for (int8_t heading : {int8_t{0}, int8_t{63}, int8_t{-63}, int8_t{127}, int8_t{-127}}) {
        Rotation rotation;
        UTIL_SetHeadingFromByte(heading, &rotation);
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
        const float yaw = heading * kPi / 127.0f;
        EXPECT_NEAR(forward.x, std::sin(yaw), 1e-4f) << int(heading);
        EXPECT_NEAR(forward.y, 0.0f, 1e-4f) << int(heading);
        EXPECT_NEAR(forward.z, std::cos(yaw), 1e-4f) << int(heading);
    }
#endif
}

class TraceForwardTest : public UtilTest {
protected:
    void SetUp() override {
        UtilTest::SetUp();
        shooter.eye = Vector3(0, 0, 0);  // identity view: looking along +z
        // The wall's near face is at z 100, so a trace that stops five units short ends at z 95.
        core().AddBox({-50, -50, 100}, {50, 50, 120});
    }
    kntest::TestCharacter shooter;
};

TEST_F(TraceForwardTest, StopsFiveUnitsShortOfAWall) {
    Vector3 point, direction;
    EXPECT_TRUE(UTIL_TraceForward(&shooter, 200.0f, &point, &direction));
    EXPECT_NEAR(point.z, 95.0f, 1e-3f);
    EXPECT_NEAR(point.x, 0.0f, 1e-5f);
    EXPECT_EQ(direction, Vector3(0, 0, 1));
}

TEST_F(TraceForwardTest, PassesThroughCharactersButNotOtherObjects) {
    // User flag 0x4 makes this object a character to the trace, which goes on to the wall. The
    // second object has the same box without the flag; its near face at z 40 gives 40 - 5 = 35.
    MakeObject(OBJTYPE_MODEL, OF_RAY_HIT, 0x4, {0, 0, 50}, {10, 10, 10});
    Vector3 point;
    EXPECT_TRUE(UTIL_TraceForward(&shooter, 200.0f, &point, nullptr));
    EXPECT_NEAR(point.z, 95.0f, 1e-3f);
    MakeObject(OBJTYPE_MODEL, OF_RAY_HIT, 0, {0, 0, 50}, {10, 10, 10});
    EXPECT_TRUE(UTIL_TraceForward(&shooter, 200.0f, &point, nullptr));
    EXPECT_NEAR(point.z, 35.0f, 1e-3f);
}

TEST_F(TraceForwardTest, WithoutAHitGivesTheFarEnd) {
    Vector3 point, direction;
    // The trace ends at z 50, before the wall. The result is false, yet both outputs are filled
    // in, so false alone does not mean that the point is unusable.
    EXPECT_FALSE(UTIL_TraceForward(&shooter, 50.0f, &point, &direction));
    EXPECT_NEAR(point.z, 50.0f, 1e-4f);
    EXPECT_EQ(direction, Vector3(0, 0, 1));
}

TEST_F(TraceForwardTest, SkyOrNoCharacterGiveTheOrigin) {
    // This box spans z 90 to 100 and so holds z 95, where the trace would otherwise end.
    core().SetPointContent({-10, -10, 90}, {10, 10, 100}, 65);
    // The sevens tell a written output from an untouched one: the point is set to zero, while the
    // direction keeps its value.
    Vector3 point(7, 7, 7), direction(7, 7, 7);
    EXPECT_FALSE(UTIL_TraceForward(&shooter, 200.0f, &point, &direction));
    EXPECT_EQ(point, Vector3(0, 0, 0));
    EXPECT_EQ(direction, Vector3(7, 7, 7));  // not handed out

    point = Vector3(7, 7, 7);
    EXPECT_FALSE(UTIL_TraceForward(nullptr, 200.0f, &point, nullptr));
    EXPECT_EQ(point, Vector3(0, 0, 0));
}

TEST_F(UtilTest, WriteDirectionBytes) {
    // Pitch is in whole degrees, with negatives wrapped into the byte: -90 is stored as 166. Yaw
    // maps a full turn to 255 and drops the fraction, so a quarter turn is 63.75, stored as 63,
    // and three quarters is 191.25, stored as 191. For (0, -0.8, 0.6) the pitch is asin(0.8),
    // about 53.1 degrees, stored as 53.
    const struct {
        Vector3 direction;
        uint8_t pitch, yaw;
    } cases[] = {
        {{0, 0, 1}, 0, 0},
        {{1, 0, 0}, 0, 63},
        {{0, 0, -1}, 0, 127},
        {{-1, 0, 0}, 0, 191},
        {{0, 0, 5}, 0, 0},                         // scaled to unit length first
        {{0, 1, 0}, static_cast<uint8_t>(-90), 0},  // the exact up vector: looking up is negative
        {{0, -1, 0}, 90, 0},
        {{0, 2, 0}, static_cast<uint8_t>(-90), 0},  // up, scaled first
        {{0, -0.8f, 0.6f}, 53, 0},                  // looking down is positive
        {{0, 0, 0}, 0, 0},  // no direction at all
        {{1e20f, 0, 0}, 0, 63},   // too long to square in a float
        {{0, 0, -1e-25f}, 0, 127},  // too short to square in a float
        {{NAN, 0, 1}, 0, 0},
    };
    for (const auto& c : cases) {
        auto message = core().NewMessage();
        UTIL_WriteDirection(c.direction, message.get());
        ASSERT_EQ(message->GetSize(), 2u);
        // Goes back to the first byte; pitch is written before yaw and has to be read in that
        // order.
        message->ResetRead();
        EXPECT_EQ(message->ReadByte(), c.pitch) << c.direction.x << "," << c.direction.y << "," << c.direction.z;
        EXPECT_EQ(message->ReadByte(), c.yaw) << c.direction.x << "," << c.direction.y << "," << c.direction.z;
    }
}

TEST_F(UtilTest, ReadDirectionRebuildsTheUnitVector) {
    const Vector3 directions[] = {{1, 0, 0}, {0, 0, -1}, {0.6f, -0.8f, 0}, {0, 0.70710678f, 0.70710678f},
                                 {0, 1, 0}, {0, -1, 0}};
    for (const Vector3& d : directions) {
        auto message = core().NewMessage();
        UTIL_WriteDirection(d, message.get());
        message->ResetRead();
        Vector3 read;
        UTIL_ReadDirection(message.get(), &read);
        EXPECT_NEAR(read.Length(), 1.0f, 1e-4f);
        // Dropped fractions cost up to 1 degree of pitch and about 1.4 degrees of yaw. A dot
        // product of 0.999 allows about 2.6 degrees, enough for both together.
        EXPECT_GT(read.Dot(d), 0.999f) << d.x << "," << d.y << "," << d.z;
    }
}

TEST_F(UtilTest, WornEquipmentInUse) {
    // An item counts as in use only on the right kind of wearer, in an equipment slot, with item
    // kind 1 and state 7; the row then tells night vision (6) from the gas mask (12). Each failing
    // case breaks one of these conditions. The builds differ on an item that is not present: the
    // server still counts it, the client does not.
    const struct {
        const char* name;
        int32_t wearerKind;
        int slot;
        uint32_t row;
        int32_t kind;
        int32_t state;
        bool present;
        bool nightVision, gasMask;
    } cases[] = {
        {"night vision on", kWearerKind, 7, 6, 1, 7, true, true, false},
        {"gas mask on", kWearerKind, 8, 12, 1, 7, true, false, true},
        {"night vision switched off", kWearerKind, 6, 6, 1, 8, true, false, false},
        {"night vision outside the equipment slots", kWearerKind, 5, 6, 1, 7, true, false, false},
        {"row kind instead of equipment", kWearerKind, 6, 6, 3, 7, true, false, false},
        {"another kind of character", 4, 6, 6, 1, 7, true, false, false},
#if defined(KN_CLIENT_BUILD)
        {"not present", kWearerKind, 6, 6, 1, 7, false, false, false},
#else
        {"not present", kWearerKind, 6, 6, 1, 7, false, true, false},
#endif
    };
    for (const auto& c : cases) {
        // A new character for each case, so no pointer to an earlier case's item is left in a
        // slot.
        kntest::TestCharacter character;
        kntest::TestItem item(c.row, c.kind, c.state, c.present);
        character.m_Kind = c.wearerKind;
        character.items[c.slot] = &item;
        EXPECT_EQ(UTIL_IsNightVisionActive(&character), c.nightVision) << c.name;
#if defined(KN_SERVER_BUILD)
        EXPECT_EQ(UTIL_IsGasMaskActive(&character), c.gasMask) << c.name;
#endif
    }
    EXPECT_FALSE(UTIL_IsNightVisionActive(nullptr));
}

}  // namespace
