// The drawing helper's item models (which slots have one and how each is
// posed), rendering one through an interface camera, and screen projection.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/preview_models.h"
#include "clientshell/screen_projection.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "platform/standin/standin.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// What the engine sees at the moment of each render.
struct Render {
    ObjectHandle camera = nullptr;
    std::vector<ObjectHandle> objects;
    float light[4] = {};
    uint32_t modelFlags = 0;
    Vector3 modelPos;
};

class RenderWatchingEngine : public standin::ClientEngine {
public:
    EngineResult RenderObjects(ObjectHandle camera, const ObjectHandle* objects, uint32_t count) override {
        Render render;
        render.camera = camera;
        render.objects.assign(objects, objects + count);
        GetObjectColour(g_hOverlayLight, &render.light[0], &render.light[1], &render.light[2], &render.light[3]);
        if (count > 0) {
            Common()->GetObjectFlags(objects[0], 0, &render.modelFlags);
            GetObjectPos(objects[0], &render.modelPos);
        }
        renders.push_back(render);
        return ClientEngine::RenderObjects(camera, objects, count);
    }
    std::vector<Render> renders;
};

class ItemModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BindEngineInterfaces(&engine);
        // The interface cameras at the origin looking along +z, and the light.
        ObjectCreateRecord record;
        g_hCanvasCamera = engine.CreateObject(&record);
        g_hScreenCamera = engine.CreateObject(&record);
        g_hOverlayLight = engine.CreateObject(&record);
        engine.SetObjectColour(g_hOverlayLight, 0.7f, 0.6f, 0.5f, 1.0f);
        DrawHelper::Create();
        helper = DrawHelper::Get();
        ASSERT_NE(helper, nullptr);
        // After the canvas layout, which sets the cameras' rectangles from the screen.
        engine.SetCameraRectFull(g_hCanvasCamera, false, 0, 0, 640, 480);
        engine.SetCameraFOV(g_hCanvasCamera, 0.6981317f, 0.5934120f);
        engine.SetCameraRectFull(g_hScreenCamera, false, 0, 0, 800, 600);
        engine.SetCameraFOV(g_hScreenCamera, 0.6981317f, 0.5934120f);
    }
    void TearDown() override {
        DrawHelper::Destroy();
        g_hCanvasCamera = g_hScreenCamera = g_hOverlayLight = nullptr;
        BindEngineInterfaces(nullptr);
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
    }
    // A gun id whose row is, or is not, of class 0 (pistols).
    static int32_t GunOfClass(bool pistol) {
        for (uint32_t id = 0; id < GunTable::Count(); ++id)
            if ((GunTable::Get(id)->m_Class == 0) == pistol) return static_cast<int32_t>(id);
        return -1;
    }

    RenderWatchingEngine engine;
    DrawHelper* helper = nullptr;
};

TEST_F(ItemModelsTest, EveryGunAndEquipmentRowHasAModelAndNothingElseHas) {
    for (int32_t slot = -1; slot <= kItemModelSlots; ++slot) {
        const bool gun = slot >= 0 && slot < 64 && static_cast<uint32_t>(slot) < GunTable::Count();
        const bool item = slot >= 64 && slot < kItemModelSlots && EquipmentTable::Get(static_cast<uint32_t>(slot - 64));
        Vector3 pose(9.0f, 9.0f, 9.0f);
        const ObjectHandle model = helper->GetOverlayModel(slot, &pose);
        EXPECT_EQ(model != nullptr, gun || item) << slot;
        if (!model) ExpectNear(pose, Vector3(), "no pose");
    }
    // An id past the gun rows makes no model.
    ASSERT_LT(GunTable::Count(), 64u);
    EXPECT_EQ(helper->GetOverlayModel(static_cast<int32_t>(GunTable::Count()), nullptr), nullptr);
    EXPECT_EQ(engine.GetCore().LiveObjectCount(), 3u + kItemModelCount);

    // Each model shows its row's model file; the guns stay hidden until rendered.
    standin::ObjectInfo info;
    ASSERT_TRUE(engine.GetCore().Inspect(helper->GetOverlayModel(0, nullptr), &info));
    EXPECT_EQ(info.model, GunTable::Get(0)->m_Model);
    EXPECT_EQ(info.flags0 & 0x1u, 0u);
    ASSERT_TRUE(engine.GetCore().Inspect(helper->GetOverlayModel(ITEM_FRAG_GRENADE, nullptr), &info));
    EXPECT_EQ(info.model, EquipmentTable::Get(0)->m_Model);

    // Freeing removes them.
    helper->Free();
    EXPECT_EQ(helper->GetOverlayModel(0, nullptr), nullptr);
    engine.GetCore().FlushRemovals();
    EXPECT_EQ(engine.GetCore().LiveObjectCount(), 3u);
}

TEST_F(ItemModelsTest, ModelsArePosedByItem) {
    struct Case {
        int32_t slot;
        float scale;
        Vector3 forward, up, offset;  // forward and up of the model's rotation
    };
    const int32_t pistol = GunOfClass(true);
    const int32_t rifle = GunOfClass(false);
    ASSERT_GE(pistol, 0);
    ASSERT_GE(rifle, 0);
    const Vector3 x(1, 0, 0), y(0, 1, 0);
    const float c15 = std::cos(0.2618f), s15 = std::sin(0.2618f);
    const std::vector<Case> cases = {
        // A quarter-turn yaw puts the model's forward along +x.
        {pistol, 0.0025f, x, y, {}},
        {rifle, 0.00125f, x, y, {}},
        // Frag grenade: yawed, then pitched down a quarter turn.
        {ITEM_FRAG_GRENADE, 0.0025f, Vector3(0, -1, 0), x, {}},
        {ITEM_MEDIC_PACK, 0.0035f, x, Vector3(0, 0, -1), Vector3(0.0f, -0.019f, 0.02f)},
        {ITEM_LAW, 0.00125f, x, y, {}},
        {ITEM_NIGHT_VISION, 0.0045f, Vector3(0, 0, -1), y, {}},
        {ITEM_TIMED_C4, 0.003f, y, Vector3(0, 0, -1), {}},
        {ITEM_KNIFE, 0.0025f, x, Vector3(0, c15, s15), Vector3(-0.01f, 0.0f, 0.0f)},
        {ITEM_GAS_MASK, 0.0025f, Vector3(0, 0, -1), y, Vector3(0.0f, 0.0185f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Vector3 offset;
        const ObjectHandle model = helper->GetOverlayModel(c.slot, &offset);
        ASSERT_NE(model, nullptr);
        standin::EffectObjectInfo info;
        ASSERT_TRUE(engine.InspectEffect(model, &info));
        ExpectNear(info.scale, Vector3(c.scale, c.scale, c.scale), "scale");
        Rotation rotation;
        engine.GetObjectRotation(model, &rotation);
        Vector3 right, up, forward;
        engine.ComputeLookVectors(rotation, &right, &up, &forward);
        ExpectNear(forward, c.forward, "forward");
        ExpectNear(up, c.up, "up");
        ExpectNear(offset, c.offset, "offset");
    }
}

TEST_F(ItemModelsTest, RenderingLightsTheModelInTheColourAndRestoresTheLight) {
    helper->DrawModelOnCanvas(ITEM_MEDIC_PACK, 320, 240, 0x80ff0000u);
    ASSERT_EQ(engine.renders.size(), 1u);
    const Render& render = engine.renders[0];
    const ObjectHandle model = helper->GetOverlayModel(ITEM_MEDIC_PACK, nullptr);
    EXPECT_EQ(render.camera, g_hCanvasCamera);
    EXPECT_EQ(render.objects, (std::vector<ObjectHandle>{model, g_hOverlayLight}));
    EXPECT_FLOAT_EQ(render.light[0], 1.0f);
    EXPECT_FLOAT_EQ(render.light[1], 0.0f);
    EXPECT_FLOAT_EQ(render.light[2], 0.0f);
    EXPECT_FLOAT_EQ(render.light[3], 128.0f / 255.0f);
    EXPECT_EQ(render.modelFlags & 0x1u, 0x1u);
    // The centre of the canvas lies straight ahead; the pose offset is added.
    ExpectNear(render.modelPos, Vector3(0.0f, -0.019f, 1.02f), "model place");

    float light[4] = {};
    engine.GetObjectColour(g_hOverlayLight, &light[0], &light[1], &light[2], &light[3]);
    EXPECT_FLOAT_EQ(light[0], 0.7f);
    EXPECT_FLOAT_EQ(light[1], 0.6f);
    EXPECT_FLOAT_EQ(light[2], 0.5f);
    EXPECT_FLOAT_EQ(light[3], 1.0f);
    uint32_t flags = 0;
    engine.Common()->GetObjectFlags(model, 0, &flags);
    EXPECT_EQ(flags & 0x1u, 0u);

    // The stand-in logs the render with the model's place on the screen.
    std::vector<standin::DrawCall> calls;
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op == "RenderObjects") calls.push_back(call);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].object, g_hCanvasCamera);
    EXPECT_EQ(calls[0].values, (std::vector<int64_t>{2, 320, 255, 1, 0, 0, 0}));  // the light sits on the camera

    // The full-screen form uses the other camera.
    helper->DrawModelFullScreen(0, 400, 300, 0xffffffffu);
    ASSERT_EQ(engine.renders.size(), 2u);
    EXPECT_EQ(engine.renders[1].camera, g_hScreenCamera);
    ExpectNear(engine.renders[1].modelPos, Vector3(0.0f, 0.0f, 1.0f), "full-screen place");
}

TEST_F(ItemModelsTest, NoCameraOrNoModelRendersNothing) {
    helper->DrawModelOnCanvas(40, 320, 240, 0xffffffffu);   // past the gun rows
    helper->DrawModelOnCanvas(-1, 320, 240, 0xffffffffu);
    helper->DrawModelOnCanvas(128, 320, 240, 0xffffffffu);
    helper->SetOverlayModelColour(200, 1, 0, 0, 1);
    g_hCanvasCamera = nullptr;
    helper->DrawModelOnCanvas(ITEM_FRAG_GRENADE, 320, 240, 0x80ff0000u);
    EXPECT_TRUE(engine.renders.empty());
    float red = 0.0f;
    engine.GetObjectColour(g_hOverlayLight, &red, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(red, 0.7f);

    helper->SetOverlayModelColour(ITEM_FRAG_GRENADE, 0.25f, 0.5f, 0.75f, 1.0f);
    float green = 0.0f;
    engine.GetObjectColour(helper->GetOverlayModel(ITEM_FRAG_GRENADE, nullptr), nullptr, &green, nullptr, nullptr);
    EXPECT_FLOAT_EQ(green, 0.5f);
}

TEST_F(ItemModelsTest, APointAheadProjectsToTheCentreAndOneBehindIsRefused) {
    // A turned camera away from the origin, with a rectangle not at the screen's corner.
    const ObjectHandle camera = g_hScreenCamera;
    engine.SetObjectPos(camera, Vector3(10.0f, 20.0f, 30.0f));
    Rotation rotation;
    engine.Math()->SetupEuler(&rotation, 0.2f, 0.7f, 0.0f);
    engine.SetObjectRotation(camera, rotation);
    engine.SetCameraRectFull(camera, false, 100, 50, 740, 530);
    ScreenProjection projection;
    ASSERT_TRUE(UTIL_PrepareProjection(camera, &projection));
    Vector3 right, up, forward;
    engine.ComputeLookVectors(rotation, &right, &up, &forward);
    const Vector3 eye(10.0f, 20.0f, 30.0f);

    for (float depth : {0.5f, 100.0f, 5000.0f}) {
        Vector3 screen;
        ASSERT_TRUE(UTIL_ProjectToScreen(eye + forward * depth, projection, &screen)) << depth;
        EXPECT_NEAR(screen.x, 420.0f, 1e-2f) << depth;
        EXPECT_NEAR(screen.y, 290.0f, 1e-2f) << depth;
        EXPECT_NEAR(screen.z, depth, depth * 1e-5f);
    }
    // Right and up of the camera land right of and above the centre.
    Vector3 screen;
    ASSERT_TRUE(UTIL_ProjectToScreen(eye + forward * 10.0f + right + up, projection, &screen));
    EXPECT_GT(screen.x, 420.0f);
    EXPECT_LT(screen.y, 290.0f);
    // The engine's point under a pixel projects back to that pixel.
    for (const auto& pixel : {std::pair{100.0f, 50.0f}, std::pair{600.0f, 400.0f}}) {
        Vector3 world;
        ASSERT_EQ(engine.ScreenPointToWorld(camera, pixel.first, pixel.second, &world), RESULT_OK);
        ASSERT_TRUE(UTIL_ProjectToScreen(world, projection, &screen));
        EXPECT_NEAR(screen.x, pixel.first, 1e-2f);
        EXPECT_NEAR(screen.y, pixel.second, 1e-2f);
    }

    // At or behind the camera there is no place on the screen.
    for (const Vector3& point : {eye, eye - forward * 10.0f, eye - forward * 0.001f + right * 50.0f}) {
        Vector3 out(1.0f, 1.0f, 1.0f);
        EXPECT_FALSE(UTIL_ProjectToScreen(point, projection, &out));
        EXPECT_LE(out.z, 0.0f);
        EXPECT_EQ(out.x, 0.0f);
    }
    // A camera without a rectangle gives no projection.
    ObjectCreateRecord record;
    EXPECT_FALSE(UTIL_PrepareProjection(engine.CreateObject(&record), &projection));
}

TEST_F(ItemModelsTest, ADegenerateFieldOfViewGivesNoProjection) {
    const ObjectHandle camera = g_hScreenCamera;
    ScreenProjection projection;
    Vector3 screen;
    // A very narrow or very wide field still keeps right on the right.
    for (float fov : {0.001f, 3.1f}) {
        engine.SetCameraFOV(camera, fov, fov);
        ASSERT_TRUE(UTIL_PrepareProjection(camera, &projection)) << fov;
        ASSERT_TRUE(UTIL_ProjectToScreen(Vector3(0.0001f, 0.0001f, 10.0f), projection, &screen)) << fov;
        EXPECT_GT(screen.x, 400.0f) << fov;
        EXPECT_LT(screen.y, 300.0f) << fov;
    }
    // None, too narrow to measure, a half turn or more, or not a number: the
    // scale would mirror or flatten the picture.
    const ScreenProjection kept = projection;
    for (float fov : {0.0f, 1e-9f, kPi, 4.0f, std::nanf("")}) {
        for (bool horizontal : {true, false}) {
            engine.SetCameraFOV(camera, horizontal ? fov : 0.6981317f, horizontal ? 0.5934120f : fov);
            EXPECT_FALSE(UTIL_PrepareProjection(camera, &projection)) << fov << " " << horizontal;
            EXPECT_EQ(projection.xScale, kept.xScale);
            EXPECT_EQ(projection.yScale, kept.yScale);
        }
    }
}

}  // namespace
