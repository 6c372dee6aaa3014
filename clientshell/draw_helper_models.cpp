// The drawing helper's item models: one posed model per item id, rendered
// through an interface camera into a spot of the screen.
#include <cmath>
#include <new>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/preview_models.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"

namespace {
// Builds one posed model for each item id that has a table row and draws a chosen one at a screen
// point. Init fills the gun and equipment arrays, and PoseOverlayModel gives every model its scale
// and rotation and hands back an offset that is kept per slot. The draw calls look model and
// offset up through GetOverlayModel and pass them to RenderModel. They all tint through one shared
// light, whose colour is borrowed for a single render and then put back.
constexpr float kPi = 3.14159265358979f;
constexpr float kDefaultPoseScale = 0.00125f;
constexpr int32_t kGunSlots = 64;
}  // namespace

// May run again at any time: it starts from empty slots. An id without a table row, or whose
// allocation fails, keeps a null slot, which GetOverlayModel reports as no model.
void DrawHelper::Init() {
    Free();
    GunTable::Bind();
    EquipmentTable::Bind();
    for (int32_t id = 0; id < kGunSlots; ++id) {
        // Gun ids run without gaps, so the first id past the count ends the loop: with 20 guns,
        // slots 20-63 stay null. Equipment rows are tested one by one below, because a missing row
        // may be followed by a present one.
        if (static_cast<uint32_t>(id) >= GunTable::Count()) break;
        PreviewWeapon* gun = new (std::nothrow) PreviewWeapon();
        if (!gun) continue;
        gun->SetItem(static_cast<uint32_t>(id), 0);
        PoseOverlayModel(id, gun->GetModelObject(), &m_Pose[id]);
        m_Guns[id] = gun;
    }
    for (int32_t id = kGunSlots; id < kItemModelSlots; ++id) {
        if (!EquipmentTable::Get(static_cast<uint32_t>(id - kGunSlots))) continue;
        PreviewModel* item = new (std::nothrow) PreviewModel();
        if (!item) continue;
        // The model takes the full item id, while the table and the array count from 0: item 70 is
        // row 6 and m_Equipment[6].
        item->SetItemIdWithData(static_cast<uint32_t>(id), 0);
        PoseOverlayModel(id, item->GetModelObject(), &m_Pose[id]);
        m_Equipment[id - kGunSlots] = item;
    }
}

// Nulling each pointer lets this run twice in a row without a double delete.
void DrawHelper::Free() {
    for (PreviewWeapon*& gun : m_Guns) {
        delete gun;
        gun = nullptr;
    }
    for (PreviewModel*& item : m_Equipment) {
        delete item;
        item = nullptr;
    }
    for (Vector3& pose : m_Pose) pose = Vector3();
}

// Scale and rotation are stored on the model itself. The offset can only be returned, because the
// position is not known until RenderModel places the model.
void DrawHelper::PoseOverlayModel(int32_t itemId, ObjectHandle model, Vector3* offset) {
    float scale = kDefaultPoseScale;
    Rotation rotation;
    Vector3 pose;
    if (itemId >= 0 && itemId < kGunSlots) {
        const GunInfo* row = GunTable::Get(static_cast<uint32_t>(itemId));
        if (row && row->m_Class == 0) scale = 0.0025f;  // pistols
        g_pEngine->RotateYaw(&rotation, kPi / 2);
    } else {
        switch (itemId) {
            case ITEM_FRAG_GRENADE:
            case ITEM_SMOKE_GRENADE:
            case ITEM_GAS_GRENADE:
            case ITEM_FLASH_GRENADE:
                scale = 0.0025f;
                g_pEngine->RotateYaw(&rotation, kPi / 2);
                // Successive turns build on the same rotation, so swapping yaw and pitch would
                // give another pose.
                g_pEngine->RotatePitch(&rotation, kPi / 2);
                break;
            case ITEM_MEDIC_PACK:
                scale = 0.0035f;
                g_pEngine->BuildRotation(&rotation, -kPi / 2, 0.0f, 0.0f);
                g_pEngine->RotateYaw(&rotation, kPi / 2);
                pose = Vector3(0.0f, -0.019f, 0.02f);
                break;
            case ITEM_NIGHT_VISION:
            case ITEM_THERMAL_VISION:
                scale = 0.0045f;
                g_pEngine->RotateYaw(&rotation, kPi);
                break;
            case ITEM_REMOTE_C4:
                scale = 0.0015f;
                g_pEngine->BuildRotation(&rotation, -kPi / 2, 0.0f, 0.0f);
                g_pEngine->RotateYaw(&rotation, kPi / 2);
                break;
            case ITEM_TIMED_C4:
                scale = 0.003f;
                g_pEngine->BuildRotation(&rotation, -kPi / 2, 0.0f, 0.0f);
                break;
            case ITEM_LIFE_SIGNS_DETECTOR:
                scale = 0.003f;
                g_pEngine->BuildRotation(&rotation, -kPi / 2, 0.0f, 0.0f);
                pose = Vector3(0.01f, -0.01f, 0.0f);
                break;
            case ITEM_KNIFE:
                scale = 0.0025f;
                g_pEngine->RotatePitch(&rotation, 0.2618f);  // 15 degrees
                g_pEngine->RotateYaw(&rotation, kPi / 2);
                pose = Vector3(-0.01f, 0.0f, 0.0f);
                break;
            case ITEM_GAS_MASK:
                scale = 0.0025f;
                g_pEngine->RotateYaw(&rotation, kPi);
                pose = Vector3(0.0f, 0.0185f, 0.0f);
                break;
            default:
                g_pEngine->RotateYaw(&rotation, kPi / 2);
                break;
        }
    }
    g_pEngine->SetObjectScaleVector(model, Vector3(scale, scale, scale));
    g_pEngine->SetObjectRotation(model, rotation);
    // Written for every item, as zero where no case sets one; it is in world units, not pixels.
    if (offset) *offset = pose;
}

ObjectHandle DrawHelper::GetOverlayModel(int32_t slot, Vector3* offset) const {
    ObjectHandle model = nullptr;
    if (slot >= 0 && slot < kGunSlots) {
        if (m_Guns[slot]) model = m_Guns[slot]->GetModelObject();
    } else if (slot >= kGunSlots && slot < kItemModelSlots) {
        if (m_Equipment[slot - kGunSlots]) model = m_Equipment[slot - kGunSlots]->GetModelObject();
    }
    // A non-null model proves the slot is within 0-127, so m_Pose is never indexed out of range.
    if (offset) *offset = model ? m_Pose[slot] : Vector3();
    return model;
}

// This colour stays on the model, unlike the light's tint in RenderModel.
void DrawHelper::SetOverlayModelColour(int32_t slot, float r, float g, float b, float a) {
    if (ObjectHandle model = GetOverlayModel(slot, nullptr)) g_pEngine->SetObjectColour(model, r, g, b, a);
}

void DrawHelper::DrawModelOnCanvas(int32_t slot, int32_t x, int32_t y, uint32_t colour) {
    Vector3 pose;
    if (ObjectHandle model = GetOverlayModel(slot, &pose)) RenderModel(model, pose, x, y, colour, g_hCanvasCamera);
}

void DrawHelper::DrawModelFullScreen(int32_t slot, int32_t x, int32_t y, uint32_t colour) {
    Vector3 pose;
    if (ObjectHandle model = GetOverlayModel(slot, &pose)) RenderModel(model, pose, x, y, colour, g_hScreenCamera);
}

void DrawHelper::RenderModel(ObjectHandle model, const Vector3& offset, int32_t x, int32_t y, uint32_t colour,
                             ObjectHandle camera) {
    if (!camera || !model) return;
    Vector3 point;
    // Leaves before anything has been changed, so there is nothing to restore.
    if (g_pEngine->ScreenPointToWorld(camera, static_cast<float>(x), static_cast<float>(y), &point) != RESULT_OK)
        return;
    const ObjectHandle light = g_hOverlayLight;
    float saved[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // If the colour can't be read, it couldn't be restored either, so the light is left alone and
    // the model is drawn untinted.
    const bool lit = g_pEngine->GetObjectColour(light, &saved[0], &saved[1], &saved[2], &saved[3]) == RESULT_OK;
    constexpr float kByte = 1.0f / 255.0f;
    // The colour is packed as ARGB: 0x80ff4000 gives red 1.0, green 0.251, blue 0 and alpha 0.502.
    if (lit)
        g_pEngine->SetObjectColour(light, static_cast<float>((colour >> 16) & 0xff) * kByte,
                                   static_cast<float>((colour >> 8) & 0xff) * kByte,
                                   static_cast<float>(colour & 0xff) * kByte,
                                   static_cast<float>((colour >> 24) & 0xff) * kByte);
    g_pEngine->SetObjectPos(model, point + offset);
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(model, 0, &flags);
    // Bit 0 is turned on for this render and left off afterwards; the other bits go back as they
    // were read.
    g_pEngineCommon->SetObjectFlags(model, 0, flags | 0x1u);
    const ObjectHandle objects[2] = {model, light};
    g_pEngine->RenderObjects(camera, objects, 2);
    g_pEngineCommon->SetObjectFlags(model, 0, flags & ~0x1u);
    // The next model drawn shares this light and would otherwise start from this tint.
    if (lit) g_pEngine->SetObjectColour(light, saved[0], saved[1], saved[2], saved[3]);
}
