#include "clientshell/inventory_client.h"

#include "clientshell/game_client_shell.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/vision_mode.h"
#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/util.h"

namespace {

constexpr uint32_t kEquipFlagSelectOnAdd = 0x80000;  // objective items deploy as they arrive
constexpr int32_t kPickupSound = 23;

enum class AddedKind { Gun, Grenade, Counted, Objective, Other };

AddedKind KindOfId(uint8_t id) {
    if (id <= 63) return AddedKind::Gun;
    if (id <= 67) return AddedKind::Grenade;
    if (id <= 76) return AddedKind::Counted;
    if (id <= 96) return AddedKind::Objective;
    return AddedKind::Other;
}

// Equipment ids without a row have no flags.
uint32_t EquipmentFlags(uint8_t id) {
    const EquipmentInfo* row = EquipmentTable::GetById(id);
    return row ? row->m_Flags : 0;
}

int32_t ObjectiveIcon(uint8_t id) {
    if (id == ITEM_CROSS) return 3;
    if (id == ITEM_C4_BOMB || id == ITEM_C4_DIFFUSE_BOMB) return 4;
    return 7;
}

float Now() { return g_pEngine->GetTime(); }

// Rounds a gun can fire now: the magazine, plus a chambered round unless the
// row feeds from an open magazine.
int32_t RoundsReady(const GunBase& gun) {
    const bool open = (gun.GetTableFlags() & kGunFlagOpenMagazine) != 0;
    return gun.m_Magazine + (gun.m_Chambered && !open ? 1 : 0);
}

}  // namespace

InventoryClient::InventoryClient() {
    for (GunClient*& gun : m_Guns) gun = new GunClient(true);
    for (EquipmentItemClient*& item : m_Equipment) item = new EquipmentItemClient(true);
}

InventoryClient::~InventoryClient() {
    for (GunClient* gun : m_Guns) delete gun;
    for (EquipmentItemClient* item : m_Equipment) delete item;
}

ItemBase* InventoryClient::GetItem(int32_t slot) const {
    if (slot >= 0 && slot < kGunSlots) return m_Guns[slot];
    if (slot >= kGunSlots && slot < kSlotCount) return m_Equipment[slot - kGunSlots];
    return nullptr;
}

ItemBase* InventoryClient::GetPresentItem(int32_t slot) const {
    ItemBase* item = GetItem(slot);
    return item && item->IsPresent() ? item : nullptr;
}

int32_t InventoryClient::GetItemCount() const {
    int32_t count = 0;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (GetPresentItem(slot)) ++count;
    return count;
}

int32_t InventoryClient::LifeState() const { return m_pOwner ? m_pOwner->GetLifeState() : 0; }

bool InventoryClient::IsWornSlot(int32_t slot) const {
    const ItemBase* item = GetPresentItem(slot);
    return slot >= 6 && slot <= 8 && item && (item->GetTableFlags() & kEquipFlagWorn);
}

bool InventoryClient::IsUsableSlot(int32_t slot) const {
    if (slot < kGunSlots) {
        const GunClient* gun = m_Guns[slot];
        return gun->IsPresent() && RoundsReady(*gun) != 0;
    }
    return GetPresentItem(slot) != nullptr;
}

void InventoryClient::SendSlot(uint8_t id, int32_t slot, bool messageObject) {
    if (!messageObject) {
        if (EngineMessage* message = g_pEngine->StartMessage(id)) {
            message->WriteByte(static_cast<uint8_t>(slot));
            g_pEngine->SendMessage(message);
        }
        return;
    }
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    message->WriteByte(static_cast<uint8_t>(slot));
    g_pEngine->SendMessageObject(message, id, 2);
    message->Release();
}

void InventoryClient::AddFromMessage(EngineMessage* m) {
    if (!m) return;
    const uint8_t id = m->ReadByte();
    if (m->IsOverrun() || id >= 128) return;
    const AddedKind kind = KindOfId(id);
    const int32_t slot = kind == AddedKind::Objective ? kObjectiveSlot : m->ReadByte();
    uint16_t attachments = 0, ammunition = 0;
    uint32_t gunFlags = 0, count = 0;
    if (kind == AddedKind::Gun) {
        attachments = m->ReadWord();
        ammunition = m->ReadWord();
        gunFlags = m->ReadDWord();
    } else if (kind == AddedKind::Grenade) {
        count = m->ReadByte();
    } else if (kind == AddedKind::Counted) {
        count = (EquipmentFlags(id) & kEquipFlagNoDrop) ? 0xFFFF : m->ReadByte();
    }
    const ObjectHandle worldModel = m->ReadObject();
    // A slot that does not hold this kind of item names none; an id without
    // a table row names no item and must not empty the slot.
    const bool gunSlot = slot >= 0 && slot < kGunSlots;
    const bool known = kind == AddedKind::Gun ? GunTable::Get(id) != nullptr : EquipmentTable::GetById(id) != nullptr;
    if (m->IsOverrun() || slot >= kSlotCount || (kind == AddedKind::Gun) != gunSlot || !known) return;

    if (kind == AddedKind::Objective) HUD_SetObjectiveIcon(ObjectiveIcon(id));
    if (worldModel) UTIL_ClearObjectFlag0(worldModel);
    ItemBase* item = GetItem(slot);
    item->SetOwner(m_pOwner);
    if (kind == AddedKind::Gun) {
        GunTable::SetFlags(id, gunFlags);
        m_Guns[slot]->SetItemWithAmmo(id, attachments, ammunition & 0xFF, ammunition >> 8);
    } else if (kind == AddedKind::Grenade || kind == AddedKind::Counted) {
        m_Equipment[slot - kGunSlots]->SetItemIdWithData(id, count);
    } else {
        item->SetItemId(id);
    }
    if (kind != AddedKind::Gun && (EquipmentFlags(id) & kEquipFlagSelectOnAdd)) {
        const int32_t state = LifeState();
        if (m_SwitchTime != 0.0f && slot != m_CurrentSlot && (state == 3 || state == 10 || state == 11)) {
            // The server takes it into the hand over any switch or drop under
            // way: the stow running here ends in it instead.
            m_PendingSlot = slot;
        } else {
            m_ReportSelection = 0;
            SwitchToSlot(slot);
            m_ReportSelection = 1;
        }
    }
    Update();
    const float now = Now();
    if (now > m_NextPickupSoundTime) {
        KnSound_PlayGameSound(kPickupSound, nullptr);
        m_NextPickupSoundTime = now + 1.0f;
    }
}

void InventoryClient::RemoveSlot(int32_t slot) {
    ItemBase* item = GetItem(slot);
    if (!item) return;
    const bool held = slot == m_CurrentSlot;
    if (held) item->Deactivate();
    const int32_t category = slot < kGunSlots ? 0 : m_Equipment[slot - kGunSlots]->GetEquipType();
    item->Hide();
    if (held) {
        // A running stow ends: the pending slot deploys; a drop's stow has
        // none, and its slot is gone already, so nothing is held. Nor is it
        // when the pending slot was emptied meanwhile.
        if (m_SwitchTime != 0.0f) item->HideViewModel();
        m_CurrentSlot = m_SwitchTime != 0.0f && GetPresentItem(m_PendingSlot) ? m_PendingSlot : kNoSlot;
        if (m_CurrentSlot != kNoSlot) ActivateSlot(m_CurrentSlot);
        m_SwitchTime = 0.0f;
        m_PendingSlot = kNoSlot;
        m_DropPending = 0;
        m_DropSlot = kNoSlot;
    }
    if (category == ITEM_KIND_OBJECTIVE) HUD_SetObjectiveIcon(-1);
}

bool InventoryClient::TakeUseOutOfHand(uint8_t id) {
    for (int32_t slot = kGunSlots; slot < kSlotCount; ++slot) {
        EquipmentItemClient* item = m_Equipment[slot - kGunSlots];
        const bool inHand = slot == m_CurrentSlot && GetInHandItem();
        if (inHand || !item->IsPresent() || item->GetItemId() != id) continue;
        if (!item->TakeUsePutAway()) return false;
        // The last grenade, the LAW's rocket or the last timed charge: the
        // server's item went as it was put away.
        if (id == ITEM_REMOTE_C4 || !item->IsSpentCounted()) return false;
        RemoveSlot(slot);
        return true;
    }
    return false;
}

// However it comes into the hand (a switch, the choice made when nothing is
// held, the end of a removal or a drop), under thermal vision the item's arms
// wear the infra-red skin.
void InventoryClient::ActivateSlot(int32_t slot) {
    ItemBase* item = GetItem(slot);
    if (!item) return;
    item->Activate();
    VisionMode* vision = g_pClientShell ? g_pClientShell->GetVisionMode() : nullptr;
    if (vision && vision->IsActive() && vision->GetMode() == 1) vision->ApplyToModel(item->GetModelObject(), 1);
}

void InventoryClient::SwitchToSlot(int32_t slot) {
    if (slot == kNoSlot || slot < 0 || slot >= kSlotCount) return;
    const int32_t state = LifeState();
    if (state != 3 && state != 10 && state != 11) return;
    if (slot == m_CurrentSlot) return;
    if (!GetPresentItem(slot) || m_SwitchTime != 0.0f) return;
    if (IsWornSlot(slot)) {
        m_Equipment[slot - kGunSlots]->ToggleWornItem();
    } else if (!GetHeldItem()) {
        ActivateSlot(slot);
        m_CurrentSlot = slot;
    } else {
        const float stow = GetItem(m_CurrentSlot)->Deactivate();
        m_PendingSlot = slot;
        m_SwitchTime = Now() + stow;
    }
    if (m_ReportSelection) SendSlot(MID_SELECT_SLOT, slot, false);
}

void InventoryClient::ToggleWornSlot(int32_t slot) {
    if (!IsWornSlot(slot)) return;
    m_Equipment[slot - kGunSlots]->ToggleWornItem();
    if (m_ReportSelection) SendSlot(MID_SELECT_SLOT, slot, false);
}

// One pass over slots 0-9 from the held one; slot 10 and worn devices are
// never chosen.
void InventoryClient::Cycle(int32_t step) {
    if (GetItemCount() <= 0 || m_CurrentSlot == kNoSlot) return;
    constexpr int32_t kCycled = 10;
    int32_t slot = m_CurrentSlot < kCycled ? m_CurrentSlot : (step > 0 ? kCycled - 1 : 0);
    for (int32_t i = 0; i < kCycled; ++i) {
        slot = (slot + step + kCycled) % kCycled;
        if (slot == m_CurrentSlot) return;
        if (GetPresentItem(slot) && !IsWornSlot(slot)) {
            SwitchToSlot(slot);
            return;
        }
    }
}

bool InventoryClient::BeginDrop() {
    ItemBase* item = GetHeldItem();
    if (!item || !item->IsDroppable() || m_SwitchTime != 0.0f) return false;
    m_DropPending = 1;
    m_DropSlot = m_CurrentSlot;
    m_SwitchTime = Now() + item->Deactivate();
    if (m_DropSlot == kObjectiveSlot) HUD_SetObjectiveIcon(-1);
    return true;
}

void InventoryClient::Update() {
    if (m_CurrentSlot == kNoSlot) {
        const int32_t state = LifeState();
        if (state != 3 && state != 7 && state != 10 && state != 11) return;
        static constexpr int32_t kOrder[] = {0, 1, 2, 9, 3, 4, 5};
        for (int32_t slot : kOrder) {
            if (IsUsableSlot(slot)) {
                SwitchToSlot(slot);
                break;
            }
        }
        if (m_CurrentSlot == kNoSlot) return;
        m_SwitchTime = 0.0f;
        m_DropPending = 0;
        m_DropSlot = kNoSlot;
        m_PendingSlot = kNoSlot;
    }
    ItemBase* item = GetItem(m_CurrentSlot);
    if (item->IsPresent()) item->Update();
    if (!item->IsPresent()) {
        item->HideViewModel();
        RemoveSlot(m_CurrentSlot);
        return;
    }
    if (m_SwitchTime == 0.0f || !(Now() > m_SwitchTime)) return;
    m_SwitchTime = 0.0f;
    item->HideViewModel();
    VisionMode* vision = g_pClientShell ? g_pClientShell->GetVisionMode() : nullptr;
    if (vision) vision->ApplyToModel(item->GetModelObject(), 0);
    if (m_DropPending && LifeState() != 3) {
        // Down or dead by now: the server takes no drop from a player out of
        // play, so the item stays, taken up again (or the item the server
        // put in the hand meanwhile deploys).
        CallOffDrop();
        if (GetPresentItem(m_PendingSlot)) m_CurrentSlot = m_PendingSlot;
        m_PendingSlot = kNoSlot;
        ActivateSlot(m_CurrentSlot);
    } else if (m_DropPending) {
        const int32_t next = m_PendingSlot;
        SendSlot(MID_DROP_ITEM, m_DropSlot, true);
        RemoveSlot(m_DropSlot);
        m_DropPending = 0;
        m_DropSlot = kNoSlot;
        // An item the server took into the hand during the drop deploys now.
        if (m_CurrentSlot == kNoSlot && GetPresentItem(next)) {
            m_CurrentSlot = next;
            ActivateSlot(next);
        }
    } else if (m_PendingSlot != kNoSlot && !GetPresentItem(m_PendingSlot)) {
        // Emptied during the stow: nothing is held; the next update chooses.
        m_CurrentSlot = kNoSlot;
        m_PendingSlot = kNoSlot;
    } else if (m_PendingSlot != kNoSlot) {
        m_CurrentSlot = m_PendingSlot;
        ActivateSlot(m_CurrentSlot);
        m_PendingSlot = kNoSlot;
    }
}

void InventoryClient::ResetAll() {
    ClientSeamTrace("InventoryClient::ResetAll");
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (ItemBase* item = GetPresentItem(slot)) item->Reapply();
    if (ItemBase* held = GetHeldItem()) held->Activate();
    m_PendingSlot = kNoSlot;
    m_SwitchTime = 0.0f;
    CallOffDrop();
}

int32_t InventoryClient::HolsterAll() {
    ClientSeamTrace("InventoryClient::HolsterAll");
    if (m_CurrentSlot >= 0 && m_CurrentSlot < kGunSlots && m_Guns[m_CurrentSlot]->IsPresent())
        m_Guns[m_CurrentSlot]->StopUse();
    for (int32_t slot = kGunSlots; slot <= 9; ++slot)
        if (ItemBase* item = GetPresentItem(slot)) item->StopUse();
    m_SwitchTime = 0.0f;
    m_PendingSlot = kNoSlot;
    CallOffDrop();
    return kNoSlot;
}

// The icon went as the drop began; the item is still carried. A player down
// or dead shows no objective icon: going down cleared it, and it stays so.
void InventoryClient::CallOffDrop() {
    const int32_t state = LifeState();
    const bool outOfPlay = state == 4 || state == 5 || state == 6;
    if (m_DropPending && m_DropSlot == kObjectiveSlot && !outOfPlay) {
        if (const ItemBase* item = GetPresentItem(kObjectiveSlot))
            HUD_SetObjectiveIcon(ObjectiveIcon(static_cast<uint8_t>(item->GetItemId())));
    }
    m_DropPending = 0;
    m_DropSlot = kNoSlot;
}
