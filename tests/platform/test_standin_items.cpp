// The stand-in's support for items: slabs, volumes, models, textures, physics and rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/standin/standin.h"
#include "tests/support/test_values.h"

namespace {

using standin::Core;

using kntest::ExpectNear;

// Sets only the two ends; the filters and user data keep the query's defaults until a test fills
// them in.
SegmentQuery Query(const Vector3& from, const Vector3& to) {
    SegmentQuery q;
    q.m_From = from;
    q.m_To = to;
    return q;
}

// Filters that record what they were asked and refuse what the test lists.
struct FilterLog {
    std::vector<ObjectHandle> objects;
    std::vector<PolyHandle> polys;
    // The defaults match none of the objects or surfaces used here, so they refuse nothing. The
    // engine pointer is different: PolyFilter reads surfaces through it, so it must be set before
    // a cast.
    ObjectHandle refusedObject = nullptr;
    uint32_t refusedSurface = 0xffffffffu;
    EngineBase* engine = nullptr;
};

// Returning false drops this hit and lets the cast go on to the next one along the segment; user
// must point to a FilterLog.
bool ObjectFilter(ObjectHandle object, void* user) {
    auto* log = static_cast<FilterLog*>(user);
    log->objects.push_back(object);
    return object != log->refusedObject;
}

bool PolyFilter(PolyHandle poly, void* user) {
    auto* log = static_cast<FilterLog*>(user);
    log->polys.push_back(poly);
    return log->engine->GetSurfaceFlags(poly) != log->refusedSurface;
}

class ItemSupportTest : public ::testing::Test {
protected:
    // The dimensions are half sizes and are set after creation: an object at z 150 with 5 spans z
    // 145 to 155.
    ObjectHandle Object(const Vector3& pos, const Vector3& dims, uint32_t flags = 0, const char* model = "") {
        ObjectCreateRecord record;
        record.m_Flags = flags;
        record.m_Pos = pos;
        std::strncpy(record.m_Filename, model, sizeof(record.m_Filename) - 1);
        ObjectHandle h = core.CreatePlainObject(record);
        engine.Physics()->SetObjectDims(h, dims);
        return h;
    }

    standin::ServerEngine engine;
    Core& core = engine.GetCore();
};

// Two slabs ahead along +z: A (surface 7) from z 100 to 110, B (surface 9) from 200 to 230.
TEST_F(ItemSupportTest, SlabFacesAreHitInOrderThroughBothFilters) {
    // A slab is given by a point on its entry face, its facing, its thickness and its surface. It
    // takes two handles in a row, entry face then exit face, so A is a and a + 1 and B begins at a
    // + 2. The handle after B's exit face belongs to no slab and gives surface 0.
    const PolyHandle a = core.AddSlab({0, 0, 100}, {0, 0, -1}, 10.0f, 7);
    const PolyHandle b = core.AddSlab({0, 0, 200}, {0, 0, -2}, 30.0f, 9);  // the facing is normalised
    EXPECT_EQ(b, a + 2);
    EXPECT_EQ(engine.GetSurfaceFlags(a + 1), 7u);
    EXPECT_EQ(engine.Common()->GetSurfaceFlags(b + 1), 9u);
    EXPECT_EQ(engine.Common()->GetSurfaceFlags(b + 2), 0u);
    ObjectHandle between = Object({0, 0, 150}, {5, 5, 5}, OF_RAY_HIT);

    FilterLog log;
    log.engine = &engine;
    SegmentQuery q = Query({0, 0, 0}, {0, 0, 1000});
    q.m_FilterFn = ObjectFilter;
    q.m_PolyFilterFn = PolyFilter;
    q.m_pUserData = &log;
    SegmentHit info;

    struct Case {
        const char* name;
        Vector3 from, to;
        bool refuseA, refuseObject;
        bool hit;
        PolyHandle poly;  // NO_POLY: the object
        Vector3 point, normal;
        uint32_t surface;
    };
    // Faces count only when met from the front. A start on A's entry face at z 100 hits neither
    // face of A, so B answers at 200; a cast back from 200 meets A's exit face, which faces +z, at
    // 110. From z 210 inside B, the exit face at 230 faces away and nothing is hit. The object's
    // near side is at 150 - 5 = 145.
    const Case cases[] = {
        {"entry face of A", {0, 0, 0}, {0, 0, 1000}, false, false, true, a, {0, 0, 100}, {0, 0, -1}, 7},
        {"A refused: the object", {0, 0, 0}, {0, 0, 1000}, true, false, true, NO_POLY, {0, 0, 145}, {0, 0, -1}, 0},
        {"A and object refused: B", {0, 0, 0}, {0, 0, 1000}, true, true, true, b, {0, 0, 200}, {0, 0, -1}, 9},
        {"from the entry point A's faces pass", {0, 0, 100}, {0, 0, 1000}, false, true, true, b, {0, 0, 200},
         {0, 0, -1}, 9},
        {"cast back from B finds A's exit face", {0, 0, 200}, {0, 0, 100}, false, true, true, a + 1, {0, 0, 110},
         {0, 0, 1}, 7},
        {"inside B the exit face is not hit", {0, 0, 210}, {0, 0, 1000}, false, false, false, NO_POLY, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q.m_From = c.from;
        q.m_To = c.to;
        log.refusedSurface = c.refuseA ? 7u : 0xffffffffu;
        log.refusedObject = c.refuseObject ? between : nullptr;
        // Cleared for each case, so fields left by an earlier hit cannot satisfy the checks.
        info = SegmentHit();
        ASSERT_EQ(engine.IntersectSegment(q, &info), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(info.m_hPoly, c.poly);
        // A hit here names a face or the object, not both: on a slab the object is null, on the
        // object the poly is NO_POLY.
        EXPECT_EQ(info.m_hObject, c.poly == NO_POLY ? between : nullptr);
        EXPECT_EQ(info.m_SurfaceFlags, c.surface);
        ExpectNear(info.m_Point, c.point);
        ExpectNear(info.m_PlaneNormal, c.normal);
    }

    // Each refused hit was offered to its filter once, nearest first.
    log = FilterLog();
    // The assignment above wiped the engine pointer, which PolyFilter needs. q still points at
    // this same log.
    log.engine = &engine;
    log.refusedSurface = 7;
    log.refusedObject = between;
    q.m_From = {0, 0, 0};
    q.m_To = {0, 0, 1000};
    ASSERT_TRUE(engine.IntersectSegment(q, &info));
    // A's exit face, a + 1, is not in the list: it faces away from the cast and is not offered.
    // The cast ends at b, the first hit accepted.
    EXPECT_EQ(log.polys, (std::vector<PolyHandle>{a, b}));
    EXPECT_EQ(log.objects, std::vector<ObjectHandle>{between});

    q.m_To = {0, 0, std::nanf("")};
    EXPECT_FALSE(engine.IntersectSegment(q, &info));
}

TEST_F(ItemSupportTest, VolumeQueriesAnswerObjectsAndContainerCodes) {
    ObjectHandle sector = core.CreateVolume(2, {0, 0, 0}, {100, 50, 100});
    ObjectHandle fog = core.CreateVolume(3, {50, 0, 50}, {150, 50, 150});
    ObjectHandle crate = Object({300, 0, 0}, {10, 10, 10});
    ObjectHandle found[8] = {};
    // Copies the answer out of found at once, because the next query writes over the same array.
    auto list = [&](uint32_t count) { return std::vector<ObjectHandle>(found, found + count); };
    auto at = [&](const Vector3& p) { return list(engine.FindObjectsAtPoint(p, found, 8)); };
    auto sphere = [&](const Vector3& p, float r) { return list(engine.FindObjectsInSphere(p, r, found, 8)); };
    auto box = [&](const Vector3& mn, const Vector3& mx, uint32_t capacity = 8) {
        return list(engine.FindObjectsInBox(mn, mx, found, capacity));
    };

    struct Case {
        const char* name;
        std::vector<ObjectHandle> found, expected;
    };
    // The queries run while this table is being filled. Faces are inclusive: x 150 is still in the
    // fog, and a box whose lowest y is 50 touches the sector. The crate reaches z 10, so from z
    // 120 it is 110 away: radius 120 reaches it and 109 does not. With room for two, the sector
    // and the fog are given and the crate is left out.
    const Case cases[] = {
        {"point in the sector", at({10, 10, 10}), {sector}},
        {"point in both", at({60, 10, 60}), {sector, fog}},
        {"point on a face", at({150, 10, 60}), {fog}},
        {"sphere reaching the crate", sphere({300, 10, 120}, 120.0f), {crate}},
        {"sphere short of it", sphere({300, 10, 120}, 109.0f), {}},
        {"box over the fog and the crate", box({140, 0, 0}, {295, 5, 60}), {fog, crate}},
        {"box touching a face", box({-10, 50, -10}, {0, 60, 0}), {sector}},
        {"box clear of all", box({160, 0, 160}, {170, 10, 170}), {}},
        {"capacity", box({-1000, -1000, -1000}, {1000, 1000, 1000}, 2), {sector, fog}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.name;

    // No volume here has code 99, so a right answer must have been written by the call. For the
    // crate, which is no volume, the code is set to 0 along with RESULT_NOT_FOUND; a removed
    // volume gives RESULT_ERROR instead.
    uint16_t code = 99;
    EXPECT_EQ(engine.GetObjectTypeCode(sector, &code), RESULT_OK);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(engine.GetObjectTypeCode(fog, &code), RESULT_OK);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(engine.GetObjectTypeCode(crate, &code), RESULT_NOT_FOUND);
    EXPECT_EQ(code, 0u);
    engine.RemoveObject(fog);
    core.FlushRemovals();
    EXPECT_EQ(engine.GetObjectTypeCode(fog, &code), RESULT_ERROR);
    EXPECT_EQ(engine.FindObjectsAtPoint({60, 10, 60}, found, 8), 1u);
}

TEST_F(ItemSupportTest, SocketsGiveLocalAndWorldTransforms) {
    Transform hand;
    hand.m_Pos = {0, 10, 5};
    engine.Math()->SetupEuler(&hand.m_Rot, 0.0f, 3.14159265f / 2, 0.0f);
    // Registered with capitals and a backslash, then found through an object whose model is
    // "models/player.abc": the match ignores case and the direction of slashes. Socket names
    // ignore case too.
    core.SetModelSocket("Models\\Player.abc", "right_hand", hand);
    core.SetModelSocket("", "eyeball", Transform{{0, 60, 0}, Rotation()});

    ObjectHandle player = Object({100, 0, 0}, {16, 50, 16}, 0, "models/player.abc");
    Rotation yaw90;
    engine.Math()->SetupEuler(&yaw90, 0.0f, 3.14159265f / 2, 0.0f);
    engine.SetObjectRotation(player, yaw90);

    ModelSocket socket = NO_MODEL_SOCKET;
    ASSERT_EQ(engine.Model()->FindSocket(player, "RIGHT_HAND", &socket), RESULT_OK);
    Transform t;
    // The last argument chooses between the socket's own transform and the one in the world. The
    // player's quarter turn takes the offset (0, 10, 5) to (5, 10, 0), and adding the position
    // (100, 0, 0) gives (105, 10, 0).
    ASSERT_EQ(engine.Model()->GetSocketTransform(player, socket, &t, false), RESULT_OK);
    EXPECT_EQ(t.m_Pos, hand.m_Pos);
    ASSERT_EQ(engine.Model()->GetSocketTransform(player, socket, &t, true), RESULT_OK);
    ExpectNear(t.m_Pos, {105, 10, 0});  // yaw 90 turns +z into +x
    Vector3 forward;
    engine.Math()->GetRotationVectors(t.m_Rot, nullptr, nullptr, &forward);
    ExpectNear(forward, {0, 0, -1});  // two quarter turns

    // Model "" lends its sockets; other names are missing.
    ASSERT_EQ(engine.Model()->FindSocket(player, "eyeball", &socket), RESULT_OK);
    ASSERT_EQ(engine.Model()->GetSocketTransform(player, socket, &t, true), RESULT_OK);
    // This offset lies on the axis of the turn, so only the player's position is added.
    ExpectNear(t.m_Pos, {100, 60, 0});
    ObjectHandle crate = Object({0, 0, 0}, {1, 1, 1}, 0, "models/crate.abc");
    EXPECT_EQ(engine.Model()->FindSocket(crate, "right_hand", &socket), RESULT_NOT_FOUND);
    // socket held the eyeball's value before the failed search, so the search must have reset it.
    EXPECT_EQ(socket, NO_MODEL_SOCKET);
    EXPECT_EQ(engine.Model()->GetSocketTransform(crate, 12345, &t, true), RESULT_NOT_FOUND);
}

TEST_F(ItemSupportTest, PiecesRecordHiddenFlagsUntilTheModelChanges) {
    core.SetModelPieces("models/w_mp5.abc", {"laser", "clip1", "clip2"});
    ObjectHandle gun = Object({0, 0, 0}, {1, 1, 1}, 0, "models/w_mp5.abc");
    ModelPiece piece = NO_MODEL_PIECE;
    ASSERT_EQ(engine.Model()->FindPiece(gun, "Clip2", &piece), RESULT_OK);
    EXPECT_EQ(piece, 2u);
    EXPECT_EQ(engine.Model()->FindPiece(gun, "scope0", &piece), RESULT_NOT_FOUND);  // a fixed list
    // The pieces are 0 to 2, so 3 is one past the end. Below, a piece is hidden by index and asked
    // for by name; both must reach the same flag.
    EXPECT_EQ(engine.Model()->SetPieceHidden(gun, 3, true), RESULT_NOT_FOUND);
    EXPECT_EQ(engine.Model()->SetPieceHidden(gun, 2, true), RESULT_OK);
    bool hidden = false;
    ASSERT_EQ(engine.Model()->GetPieceHidden(gun, 2, &hidden), RESULT_OK);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(core.PieceHidden(gun, "clip2"));
    EXPECT_FALSE(core.PieceHidden(gun, "clip1"));

    // Any other model names its pieces as they are asked for.
    ObjectCreateRecord record;
    std::strcpy(record.m_Filename, "models/v_medkit.abc");
    std::strcpy(record.m_SkinNames[0], "skins/medkit.dtx");
    std::strcpy(record.m_SkinNames[1], "skins/hands.dtx");
    ASSERT_EQ(engine.Common()->SetObjectFilenames(gun, &record), RESULT_OK);
    EXPECT_FALSE(core.PieceHidden(gun, "clip2"));  // a new model shows every piece
    // Hides index 1 before any piece of this model has a name. Names then take indices in the
    // order they are asked for, "first" 0 and "second" 1, so "second" turns out to be hidden
    // already. kMaxModelPieces itself is refused as an index.
    EXPECT_EQ(engine.Model()->SetPieceHidden(gun, 1, true), RESULT_OK);
    ASSERT_EQ(engine.Model()->FindPiece(gun, "first", &piece), RESULT_OK);
    EXPECT_EQ(piece, 0u);
    ASSERT_EQ(engine.Model()->FindPiece(gun, "second", &piece), RESULT_OK);
    EXPECT_EQ(piece, 1u);
    EXPECT_TRUE(core.PieceHidden(gun, "second"));
    EXPECT_EQ(engine.Model()->SetPieceHidden(gun, Core::kMaxModelPieces, true), RESULT_NOT_FOUND);

    ObjectCreateRecord back;
    ASSERT_EQ(engine.Common()->GetObjectFilenames(gun, &back), RESULT_OK);
    EXPECT_STREQ(back.m_Filename, "models/v_medkit.abc");
    EXPECT_STREQ(back.m_SkinNames[1], "skins/hands.dtx");
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(gun, &info));
    // The list has an entry for each skin slot, although only two were filled.
    EXPECT_EQ(info.skins.size(), static_cast<size_t>(ObjectCreateRecord::kSkinCount));
    EXPECT_EQ(info.skins[0], "skins/medkit.dtx");
}

TEST_F(ItemSupportTest, PhysicsAndAttachmentsAreRecorded) {
    ObjectHandle item = Object({0, 0, 0}, {1, 1, 1});
    ObjectHandle owner = Object({0, 0, 0}, {16, 50, 16});
    EnginePhysics* physics = engine.Physics();
    EXPECT_EQ(physics->TeleportObject(item, {1, 2, 3}), RESULT_OK);
    EXPECT_EQ(physics->SetVelocity(item, {0, -5, 0}), RESULT_OK);
    // The values differ from one setting to the next, so one stored in another's field would show.
    EXPECT_EQ(physics->SetFriction(item, 5.0f), RESULT_OK);
    EXPECT_EQ(physics->SetMass(item, 1000.0f), RESULT_OK);
    EXPECT_EQ(physics->SetForceCeiling(item, 200.0f), RESULT_OK);
    Vector3 velocity;
    ASSERT_EQ(physics->GetVelocity(item, &velocity), RESULT_OK);
    EXPECT_EQ(velocity, Vector3(0, -5, 0));
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(item, &info));
    EXPECT_EQ(info.pos, Vector3(1, 2, 3));
    EXPECT_EQ(info.friction, 5.0f);
    EXPECT_EQ(info.mass, 1000.0f);
    EXPECT_EQ(info.forceCeiling, 200.0f);
    EXPECT_EQ(engine.SetObjectFriction(owner, 2000.0f), RESULT_OK);
    ASSERT_TRUE(core.Inspect(owner, &info));
    EXPECT_EQ(info.friction, 2000.0f);

    AttachmentHandle attachment = nullptr;
    // The first try fails for want of a socket with this name and leaves the handle null; after
    // SetModelSocket adds one, the same call succeeds.
    EXPECT_EQ(engine.CreateAttachment(owner, item, "right_hand", {}, {}, &attachment), RESULT_NOT_FOUND);
    EXPECT_EQ(attachment, nullptr);
    core.SetModelSocket("", "right_hand", Transform());
    ASSERT_EQ(engine.CreateAttachment(owner, item, "right_hand", {}, {}, &attachment), RESULT_OK);
    EXPECT_EQ(engine.RemoveAttachment(attachment), RESULT_OK);
    // A removed attachment stays in the list, marked as removed, and cannot be removed twice.
    EXPECT_TRUE(engine.Attachments()[0].removed);
    EXPECT_EQ(engine.RemoveAttachment(attachment), RESULT_ERROR);
    EXPECT_EQ(engine.RemoveAttachment(nullptr), RESULT_ERROR);

    engine.RemoveObject(item);
    core.FlushRemovals();
    EXPECT_EQ(physics->TeleportObject(item, {}), RESULT_ERROR);
    EXPECT_EQ(physics->GetVelocity(item, &velocity), RESULT_ERROR);
    EXPECT_EQ(physics->SetMass(item, 1.0f), RESULT_ERROR);
}

TEST(ClientSupport, TexturesFailOnDemandAndAreCounted) {
    standin::ClientEngine engine;
    EngineTexture* textures = engine.Texture();
    ASSERT_NE(textures, nullptr);
    engine.SetTextureFails("Interface\\Icons\\Scope.dtx", true);

    // scope and empty start with a non-null value that is no real handle, so the null checks below
    // show that a failed creation clears its output.
    TextureHandle laser = nullptr, scope = reinterpret_cast<TextureHandle>(1), empty = reinterpret_cast<TextureHandle>(1);
    EXPECT_EQ(textures->CreateTextureFromFile(&laser, "interface/icons/laser.dtx"), RESULT_OK);
    // The failure was set under a name with capitals and backslashes; this spelling still matches
    // it.
    EXPECT_EQ(textures->CreateTextureFromFile(&scope, "interface/icons/scope.DTX"), RESULT_ERROR);
    EXPECT_EQ(textures->CreateTextureFromFile(&empty, ""), RESULT_ERROR);
    EXPECT_EQ(scope, nullptr);
    EXPECT_EQ(empty, nullptr);
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(engine.TextureName(laser), "interface/icons/laser.dtx");
    EXPECT_EQ(engine.LiveTextureCount(), 1u);

    EXPECT_EQ(textures->ReleaseTexture(laser), RESULT_OK);
    // A second release is reported as an error and leaves the count of live textures at 0.
    EXPECT_EQ(textures->ReleaseTexture(laser), RESULT_ERROR);
    EXPECT_EQ(textures->ReleaseTexture(nullptr), RESULT_ERROR);
    EXPECT_EQ(engine.LiveTextureCount(), 0u);

    engine.SetTextureFails("interface/icons/scope.dtx", false);
    EXPECT_EQ(textures->CreateTextureFromFile(&scope, "interface/icons/scope.dtx"), RESULT_OK);
    EXPECT_NE(scope, laser);  // handles are not reused
}

TEST(ClientSupport, CreatedObjectsKeepTheRecordAndTheClientFlagWord) {
    standin::ClientEngine engine;
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_MODEL;
    record.m_Flags = 0xC0;
    record.m_Flags2 = 0x20;
    std::strcpy(record.m_Filename, "/models/default.abc");
    std::strcpy(record.m_SkinNames[0], "/skins/default.dtx");
    ObjectHandle model = engine.CreateObject(&record);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(engine.CreateObject(nullptr), nullptr);
    uint32_t flags = 0;
    // Index 1 reads the record's second flag word, 0x20, and not the 0xC0 of the first.
    engine.Common()->GetObjectFlags(model, 1, &flags);
    EXPECT_EQ(flags, 0x20u);
    // Reads the word, adds a bit and writes it back, so bits already set would be kept. The result
    // is exactly 0x4, so none of the record's flags had found their way into this word.
    EXPECT_EQ(engine.SetObjectClientFlagWord(model, engine.GetObjectClientFlagWord(model) | 0x4), RESULT_OK);
    standin::ObjectInfo info;
    ASSERT_TRUE(engine.GetCore().Inspect(model, &info));
    EXPECT_EQ(info.clientFlags, 0x4u);
    EXPECT_EQ(info.model, "/models/default.abc");
    EXPECT_EQ(info.skins[0], "/skins/default.dtx");
}

TEST(MessageForms, SecondAndThirdVectorFormsRoundTrip) {
    standin::ServerEngine engine;
    auto message = engine.GetCore().NewMessage();
    engine.WriteVectorC(message.get(), {1.5f, -2, 3});
    engine.WriteVectorB(message.get(), {0, 0.6f, 0.8f});
    EXPECT_EQ(engine.ReadVectorC(message.get()), Vector3(1.5f, -2, 3));
    EXPECT_EQ(engine.ReadVectorB(message.get()), Vector3(0, 0.6f, 0.8f));
    EXPECT_FALSE(message->IsOverrun());
    // Both vectors have been read by now, so this read finds no bytes left: it gives the default
    // vector and marks the overrun.
    EXPECT_EQ(engine.ReadVectorB(message.get()), Vector3());
    EXPECT_TRUE(message->IsOverrun());
}

TEST(EngineMath, MatrixAndRotationFromVectorsFollowTheConvention) {
    standin::ClientEngine engine;
    EngineMath* math = engine.Math();
    Rotation r;
    math->SetupEuler(&r, 0.4f, -1.1f, 0.2f);
    Vector3 right, up, forward;
    math->GetRotationVectors(r, &right, &up, &forward);
    Matrix4 m;
    math->AlignRotation(&m, r);
    const Vector3 axes[3] = {right, up, forward};
    // The axes are the matrix's columns: column 0 is right, 1 is up and 2 is forward. Three
    // unequal angles keep a transposed matrix, with the axes in its rows, from passing.
    for (int c = 0; c < 3; ++c) ExpectNear({m.m[0][c], m.m[1][c], m.m[2][c]}, axes[c], 1e-5f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);

    Rotation back;
    // The length of forward does not matter: three times the axis gives back the same rotation.
    math->RotationFromVectors(&back, forward * 3.0f, up);
    Vector3 right2, up2, forward2;
    math->GetRotationVectors(back, &right2, &up2, &forward2);
    ExpectNear(forward2, forward, 1e-5f);
    ExpectNear(up2, up, 1e-5f);
    ExpectNear(right2, right, 1e-5f);

    // Up along forward: as a pure pitch would give. A zero forward: identity.
    struct Case {
        Vector3 forward, right, up;
    };
    // Up is passed as (0, 1, 0) in each case. With forward straight up or down it cannot fix a
    // right axis, so right is expected at +x, and up at -z when looking up and +z when looking
    // down. A forward of length 0 leaves the axes unturned.
    const Case cases[] = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -2, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        math->RotationFromVectors(&back, c.forward, {0, 1, 0});
        math->GetRotationVectors(back, &right2, &up2, nullptr);
        ExpectNear(right2, c.right, 1e-5f);
        ExpectNear(up2, c.up, 1e-5f);
    }
}

}  // namespace
