/*
 * Checks the effect side of standin::ClientEngine: sprites, lights, particle systems, decals,
 * breaking models, polygon queries and node transforms. Most tests make an object through
 * MakeEffectObject, change it by handle, then read the result back with Inspect or InspectEffect.
 * Some behaviour is set up in advance on the engine or core, such as failing files, frame counts
 * and node positions, and is keyed by file name rather than by object. Removal takes effect at
 * FlushRemovals, so the tests flush before they expect an object or its records to be gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/standin/standin.h"

namespace {

using standin::ClientEngine;

// Returns null when the file has been marked as failing. The copy stops one short of the field's
// size, so a long name leaves the last byte alone.
ObjectHandle MakeEffectObject(ClientEngine& engine, uint16_t type, const char* file = "") {
    ObjectCreateRecord record;
    record.m_ObjectType = type;
    std::strncpy(record.m_Filename, file, sizeof(record.m_Filename) - 1);
    return engine.CreateObject(&record);
}

TEST(StandinEffectsTest, ObjectsOfEachKindAndFilesThatFail) {
    ClientEngine engine;
    // Marked with a backslash and capitals but asked for below in lower case with a slash, so
    // names are matched without regard to either.
    engine.SetFileFails("Sprites\\Broken.SPR", true);
    const uint16_t types[] = {uint16_t{OBJTYPE_MODEL}, OBJTYPE_SPRITE, OBJTYPE_LIGHT, OBJTYPE_PARTICLE_SYSTEM, OBJTYPE_LINE_SYSTEM};
    for (uint16_t type : types) {
        SCOPED_TRACE(type);
        const ObjectHandle object = MakeEffectObject(engine, type, "sprites/fine.spr");
        standin::ObjectInfo info;
        ASSERT_TRUE(engine.GetCore().Inspect(object, &info));
        EXPECT_EQ(info.type, type);
        // Only a sprite has a sprite control; the other kinds must answer null.
        EXPECT_EQ(engine.GetSpriteControl(object) != nullptr, type == OBJTYPE_SPRITE);
        EXPECT_EQ(MakeEffectObject(engine, type, "sprites/broken.spr"), nullptr);
        // A failing file is also refused when it is a skin name, or a particle texture, on an
        // object that already exists.
        ObjectCreateRecord files;
        std::strcpy(files.m_SkinNames[0], "sprites/broken.spr");
        EXPECT_EQ(engine.Common()->SetObjectFilenames(object, &files), RESULT_NOT_FOUND);
        EXPECT_EQ(engine.SetupParticleSystem(object, "sprites/broken.spr", 0.0f, 0, 1.0f), RESULT_NOT_FOUND);
    }
    // The mark can be lifted, after which the same name creates an object.
    engine.SetFileFails("sprites/broken.spr", false);
    EXPECT_NE(MakeEffectObject(engine, OBJTYPE_SPRITE, "sprites/broken.spr"), nullptr);
}

TEST(StandinEffectsTest, ParticlesAreAddedListedAgedAndRemoved) {
    ClientEngine engine;
    const ObjectHandle system = MakeEffectObject(engine, OBJTYPE_PARTICLE_SYSTEM);
    ASSERT_EQ(engine.SetupParticleSystem(system, "smoke.spr", -5.0f, PS_BOUNCE, 3.0f), RESULT_OK);
    // Starts at x = 1 with velocity 10 and a life of 1.0. No size is passed, so it takes the 3.0
    // given to SetupParticleSystem.
    EngineParticle* first = engine.AddParticle(system, Vector3(1, 0, 0), Vector3(10, 0, 0), Vector3(1, 2, 3), 1.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Size, 3.0f);
    ASSERT_EQ(engine.AddParticles(system, 100, Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), 2.0f,
                                  2.0f),
              RESULT_OK);
    standin::EffectObjectInfo info;
    ASSERT_TRUE(engine.InspectEffect(system, &info));
    EXPECT_EQ(info.particles.size(), 101u);
    EXPECT_EQ(info.particleTexture, "smoke.spr");
    EXPECT_EQ(info.particleFlags, PS_BOUNCE);

    // Half a second moves the particle to 1 + 10 x 0.5 = 6 and leaves 0.5 of its life.
    engine.StepParticles(0.5f);
    EXPECT_FLOAT_EQ(first->m_Pos.x, 6.0f);
    EXPECT_FLOAT_EQ(first->m_Lifetime, 0.5f);
    engine.StepParticles(0.5f);  // the first particle's life is over
    ASSERT_TRUE(engine.InspectEffect(system, &info));
    // The 100 others began with a life of 2.0, so after one second in all they remain.
    EXPECT_EQ(info.particles.size(), 100u);

    EXPECT_EQ(engine.RemoveParticle(system, engine.GetParticles(system)), RESULT_OK);
    // The particle behind this pointer has expired, so it is no longer found in the system's list.
    // The pointer must not be read any more, only passed for comparison.
    EXPECT_EQ(engine.RemoveParticle(system, first), RESULT_NOT_FOUND);
    EXPECT_EQ(engine.ClearParticles(system), RESULT_OK);
    EXPECT_EQ(engine.GetParticles(system), nullptr);
    engine.RemoveObject(system);
    engine.GetCore().FlushRemovals();
    // Once the system is flushed away its old handle takes no particles and gives null.
    EXPECT_EQ(engine.AddParticle(system, Vector3(), Vector3(), Vector3(), 1.0f), nullptr);
}

TEST(StandinEffectsTest, SpritesLightsScaleColourAndCommits) {
    ClientEngine engine;
    // Frame counts belong to the file, so this is set before the sprite is made; the name matches
    // despite its capitals.
    engine.SetSpriteFrames("SPRITES/DECAL.SPR", 6);
    const ObjectHandle sprite = MakeEffectObject(engine, OBJTYPE_SPRITE, "sprites/decal.spr");
    SpriteControl* control = engine.GetSpriteControl(sprite);
    ASSERT_NE(control, nullptr);
    uint32_t frames = 0;
    control->GetNumFrames(&frames);
    EXPECT_EQ(frames, 6u);
    control->SetCurFrame(4);
    control->SetFlags(5);
    control->SetAnimLength(250);
    engine.SetSpritePoly(sprite, 7);
    engine.SetObjectScaleVector(sprite, Vector3(2, 3, 4));
    engine.SetObjectColourBytes(sprite, 255, 0, 51, 128);
    engine.CommitObject(sprite);
    standin::EffectObjectInfo info;
    ASSERT_TRUE(engine.InspectEffect(sprite, &info));
    EXPECT_EQ(info.spriteFrame, 4u);
    EXPECT_EQ(info.spriteFlags, 5u);
    EXPECT_EQ(info.spriteAnimLength, 250u);
    EXPECT_EQ(info.spritePoly, 7);
    EXPECT_EQ(info.scale, Vector3(2, 3, 4));
    // Only the explicit CommitObject counts; the setters before it add nothing.
    EXPECT_EQ(info.commits, 1);
    uint8_t rgba[4] = {};
    engine.GetObjectColourBytes(sprite, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[2], 51);
    EXPECT_EQ(rgba[3], 128);

    const ObjectHandle light = MakeEffectObject(engine, OBJTYPE_LIGHT);
    engine.SetLightRadius(light, 40.0f);
    engine.SetLightColour(light, 1.0f, 0.5f, 0.0f);
    standin::ObjectInfo lightInfo;
    engine.GetCore().Inspect(light, &lightInfo);
    EXPECT_EQ(lightInfo.lightRadius, 40.0f);
    EXPECT_EQ(lightInfo.lightColour, Vector3(1.0f, 0.5f, 0.0f));
}

TEST(StandinEffectsTest, PolygonNormalsAndLight) {
    ClientEngine engine;
    standin::Core& core = engine.GetCore();
    core.SetGroundPlane(true, 0.0f, 3);
    // The handle returned is one face and the next number is the opposite face. The normal given
    // has length 2 but is reported at unit length, as (0, 0, -1) and (0, 0, 1).
    const PolyHandle slab = core.AddSlab(Vector3(0, 0, 50), Vector3(0, 0, -2), 4.0f, 33);
    const PolyHandle box = core.AddBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    engine.SetLightLevel(Vector3(10, 20, 30));
    struct Case {
        PolyHandle poly;
        EngineResult result;
        Vector3 normal;
    };
    // The box is a real polygon handle without a normal, while 99 is no polygon at all. Both give
    // RESULT_NOT_FOUND here, but GetPolyLight below tells them apart.
    for (const Case& c : {Case{slab, RESULT_OK, Vector3(0, 0, -1)}, Case{slab + 1, RESULT_OK, Vector3(0, 0, 1)},
                          Case{standin::Core::kGroundPlanePoly, RESULT_OK, Vector3(0, 1, 0)},
                          Case{box, RESULT_NOT_FOUND, Vector3()}, Case{99, RESULT_NOT_FOUND, Vector3()}}) {
        SCOPED_TRACE(c.poly);
        Vector3 normal;
        EXPECT_EQ(engine.GetPolyNormal(c.poly, &normal), c.result);
        if (c.result == RESULT_OK) {
            EXPECT_EQ(normal, c.normal);
        }
    }
    Vector3 light;
    EXPECT_EQ(engine.GetPolyLight(box, Vector3(), &light), RESULT_OK);
    EXPECT_EQ(light, Vector3(10, 20, 30));
    EXPECT_EQ(engine.GetPolyLight(99, Vector3(), &light), RESULT_NOT_FOUND);
    // A null object is reported as RESULT_ERROR, unlike the unknown polygon's RESULT_NOT_FOUND.
    EXPECT_EQ(engine.GetObjectLighting(nullptr, &light), RESULT_ERROR);
}

TEST(StandinEffectsTest, ModelDecalsUpToTheCapacityAndTextureSize) {
    ClientEngine engine;
    const ObjectHandle model = MakeEffectObject(engine, OBJTYPE_MODEL, "models/bomb.abc");
    // With room for two, the third add returns kNoModelDecal and leaves the first two in place.
    engine.SetModelDecalCapacity(model, 2);
    ModelDecalRecord record;
    record.m_hModel = model;
    record.m_pTexture = "digits.dtx";
    record.m_Target[2] = 0.5f;
    const uint32_t first = engine.AddModelDecal(record);
    const uint32_t second = engine.AddModelDecal(record);
    EXPECT_NE(first, second);
    EXPECT_EQ(engine.AddModelDecal(record), kNoModelDecal);
    EXPECT_EQ(engine.RemoveModelDecal(model, first), RESULT_OK);
    // A decal's number is spent once removed, so removing it again finds nothing.
    EXPECT_EQ(engine.RemoveModelDecal(model, first), RESULT_NOT_FOUND);
    standin::EffectObjectInfo info;
    ASSERT_TRUE(engine.InspectEffect(model, &info));
    // Of the two decals added one is left. The assert guards the index 0 reads that follow.
    ASSERT_EQ(info.modelDecals.size(), 1u);
    EXPECT_EQ(info.modelDecals[0].texture, "digits.dtx");
    EXPECT_EQ(info.modelDecals[0].target[2], 0.5f);

    uint32_t width = 0, height = 0;
    EXPECT_EQ(engine.GetModelTextureSize(model, 0, &width, &height), RESULT_OK);
    EXPECT_EQ(width, 256u);
    // A size of zero stands for a texture that cannot be measured, so the query fails instead of
    // returning zeros.
    engine.SetModelTextureSize(model, 0, 0);
    EXPECT_EQ(engine.GetModelTextureSize(model, 0, &width, &height), RESULT_NOT_FOUND);
}

// Records kept by handle go with the object, so that a long run of objects
// made and removed keeps nothing of the removed ones.
TEST(StandinEffectsTest, RecordsOfARemovedObjectGoWithIt) {
    ClientEngine engine;
    const ObjectHandle model = MakeEffectObject(engine, OBJTYPE_MODEL, "models/bomb.abc");
    const ObjectHandle camera = MakeEffectObject(engine, uint16_t{OBJTYPE_MODEL});
    const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_EQ(engine.SetObjectLighting(model, Vector3(1, 2, 3)), RESULT_OK);
    ASSERT_EQ(engine.Model()->SetViewModelParams(model, 1.0f, 2.0f), RESULT_OK);
    ASSERT_EQ(engine.SetModelDecalRect(model, 0, rect), RESULT_OK);
    engine.SetCameraRect(camera, 0, 0, 64, 48);
    standin::CameraInfo info;
    float kept[4];
    // Each record must be seen to exist first; otherwise the false answers after removal would
    // prove nothing.
    ASSERT_TRUE(engine.Camera(camera, &info) && engine.ObjectLighting(model, nullptr) &&
                engine.GetCore().ViewModelParams(model, nullptr, nullptr) && engine.ModelDecalRect(model, 0, kept));
    engine.RemoveObject(model);
    engine.RemoveObject(camera);
    // Removal is only queued until this call, which drops the objects together with the records
    // kept under their handles.
    engine.GetCore().FlushRemovals();
    EXPECT_FALSE(engine.Camera(camera, &info));
    EXPECT_FALSE(engine.ObjectLighting(model, nullptr));
    EXPECT_FALSE(engine.GetCore().ViewModelParams(model, nullptr, nullptr));
    EXPECT_FALSE(engine.ModelDecalRect(model, 0, kept));
}

TEST(StandinEffectsTest, BreakingAWorldModelMakesShardsOrFails) {
    ClientEngine engine;
    const ObjectHandle pane = MakeEffectObject(engine, OBJTYPE_MODEL);
    // The pane is already counted here, so the later differences are shards alone.
    const size_t before = engine.GetCore().LiveObjectCount();
    ObjectHandle shards[8] = {};
    ASSERT_EQ(engine.BreakWorldModel(pane, Vector3(0, 50, 0), Vector3(0, 0, 1), shards, 6), RESULT_OK);
    EXPECT_EQ(engine.GetCore().LiveObjectCount(), before + 6);
    Vector3 dims;
    // Index 5 is the last of the six shards asked for; the array has room for eight, and the
    // remaining two slots are not used.
    engine.Physics()->GetObjectDims(shards[5], &dims);
    EXPECT_EQ(dims, Vector3(2, 3, 1));
    uint8_t rgba[4] = {};
    engine.GetObjectColourBytes(shards[5], rgba);
    EXPECT_EQ(rgba[3], 204);
    engine.RemoveClientObject(shards[0]);
    engine.GetCore().FlushRemovals();
    // Six shards less the one removed leaves five.
    EXPECT_EQ(engine.GetCore().LiveObjectCount(), before + 5);

    // A forced result is returned as it is and no shards are made, so the object count stays put,
    // though the call itself is still counted as the second.
    engine.SetBreakWorldModelResult(17);
    EXPECT_EQ(engine.BreakWorldModel(pane, Vector3(), Vector3(), shards, 4), 17u);
    EXPECT_EQ(engine.BreakWorldModelCalls(), 2);
    EXPECT_EQ(engine.GetCore().LiveObjectCount(), before + 5);
}

TEST(StandinEffectsTest, NodeTransformsAndTurnsAboutAnAxis) {
    ClientEngine engine;
    Transform local;
    local.m_Pos = Vector3(0, 10, 0);
    // The node is stored under the model's file name, so the object created from that file below
    // has it.
    engine.GetCore().SetModelNodeTransform("models/gun.abc", "muzzle", local);
    ObjectCreateRecord record;
    std::strcpy(record.m_Filename, "models/gun.abc");
    record.m_Pos = Vector3(5, 0, 0);
    const ObjectHandle gun = engine.CreateObject(&record);
    ModelNode node = NO_MODEL_NODE;
    ASSERT_EQ(engine.Model()->FindNode(gun, "MUZZLE", &node), RESULT_OK);
    Transform world;
    ASSERT_EQ(engine.Model()->GetNodeTransform(gun, node, &world, true), RESULT_OK);
    // The object's position (5, 0, 0) plus the node's offset (0, 10, 0) gives (5, 10, 0).
    EXPECT_EQ(world.m_Pos, Vector3(5, 10, 0));
    EXPECT_EQ(engine.Model()->GetNodeTransform(gun, node + 1, &world, true), RESULT_NOT_FOUND);

    Rotation rotation;
    // The axis has length 2, yet this is an exact quarter turn that brings forward onto +x, so the
    // axis length does not scale the angle.
    engine.Math()->RotateAroundAxis(&rotation, Vector3(0, 2, 0), 3.1415927f / 2.0f);
    Vector3 forward;
    engine.Math()->GetRotationVectors(rotation, nullptr, nullptr, &forward);
    EXPECT_NEAR(forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
    const Rotation before = rotation;
    // A zero axis gives no direction to turn about, so the rotation must be left exactly as it
    // was.
    engine.Math()->RotateAroundAxis(&rotation, Vector3(), 1.0f);
    EXPECT_EQ(rotation, before);
}

}  // namespace
