// The server-only steps of EquipItemBase that reach the inventory and the AI.
#include <algorithm>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "object/ai_services.h"
#include "object/inventory_server.h"

// A counted item with no use left (the last grenade thrown, the LAW's
// rocket fired, the last charge placed) is used up: nothing lies in the world.
void EquipItemBase::DropToFloor() {
    if (ItemIdNow() == ITEM_REMOTE_C4 && m_DetonatorMode && m_Uses > 0) {
        m_DetonatorMode = 0;
        if (m_hObject != nullptr) {
            g_pEngineModel->SetPieceHidden(m_hObject, 0, false);
            g_pEngineModel->SetPieceHidden(m_hObject, 1, true);
        }
    } else if (IsSpentCounted()) {
        m_Present = 0;
    }
    ItemBase::DropToFloor();
}

void EquipItemBase::HandOverPlantedBomb() {
    m_State = EQUIP_STATE_READY;
    m_Uses = std::max(0, m_Uses - 1);
    if (m_Uses == 0) m_Present = 0;
    if (InventoryServer* inventory = m_pOwner->GetInventory()) inventory->RemoveItem(INV_OBJECTIVE_ITEM);
    if (m_hObject != nullptr) g_pEngine->RemoveObject(m_hObject);
    aiWorldManager::ReleaseEscort();
}
