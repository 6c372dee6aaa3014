/*
 * Builds preview item objects that start with no item and are shrunk by the same small factor on
 * all three axes, skipping the scaling when there is no model object.
 */
#include "clientshell/preview_models.h"

#include "common/engine_binding.h"

namespace {
void ScaleModel(ObjectHandle model) {
    if (model) g_pEngine->SetObjectScaleVector(model, Vector3(kPreviewModelScale, kPreviewModelScale, kPreviewModelScale));
}
}  // namespace

PreviewModel::PreviewModel() : EquipItemBase(true) {
    EquipItemBase::SetItem(ITEM_NOTHING, 0, 0);
    ScaleModel(GetModelObject());
}

void PreviewModel::SetItemIdWithData(uint32_t id, uint32_t) { EquipItemBase::SetItem(id, kEquipUsesFromRow, 0); }

PreviewWeapon::PreviewWeapon() : GunBase(true) {
    GunBase::SetItem(ITEM_NOTHING, 0);
    const ObjectHandle model = GetModelObject();
    ScaleModel(model);
    uint32_t flags = 0;
    // Only the lowest flag bit is cleared; the flags are read first so that the others keep their
    // values.
    if (model && g_pEngineCommon->GetObjectFlags(model, 0, &flags) == RESULT_OK)
        g_pEngineCommon->SetObjectFlags(model, 0, flags & ~0x1u);
}
