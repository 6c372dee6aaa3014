// The item objects whose models the GUI shows as pictures of equipment and
// guns: the drawing helper's item models and the equipment menu's previews.
#pragma once

#include <cstdint>

#include "common/equip_item_base.h"
#include "common/gun_base.h"

constexpr float kPreviewModelScale = 0.0025f;
// The drawing helper's item models: one per gun row and equipment row.
constexpr uint32_t kItemModelCount = GunTable::kRowCount + EquipmentTable::kRowCount;

// An equipment item with its own model object, no item to start with.
class PreviewModel : public EquipItemBase {
public:
    PreviewModel();
    // The whole item with the row's uses; the data is not used.
    void SetItemIdWithData(uint32_t id, uint32_t data) override;
};

// A gun with its own model object, hidden until rendered; no gun to start with.
class PreviewWeapon : public GunBase {
public:
    PreviewWeapon();
};
