// The local player's inventory: eleven slots with one permanent item each
// (three guns, eight equipment items), the held slot and the timing of
// switching, stowing and dropping. The server decides what is owned; the
// client decides what is held and reports selections and drops.
#pragma once

#include <cstdint>

#include "clientshell/equipment_item_client.h"
#include "clientshell/gun_client.h"
#include "clientshell/seam_trace.h"
#include "common/item_base.h"

class CharacterBase;
class EngineMessage;

class InventoryClient {
public:
    static constexpr int32_t kSlotCount = 11;
    static constexpr int32_t kGunSlots = 3;
    static constexpr int32_t kObjectiveSlot = 10;
    static constexpr int32_t kNoSlot = 255;

    InventoryClient();
    ~InventoryClient();
    InventoryClient(const InventoryClient&) = delete;
    InventoryClient& operator=(const InventoryClient&) = delete;

    void SetOwner(CharacterBase* owner) { m_pOwner = owner; }
    // Message 80; reads up to the item's object reference.
    void AddFromMessage(EngineMessage* message);
    // Slots above 10 change nothing.
    void RemoveSlot(int32_t slot);
    void SwitchToSlot(int32_t slot);
    // Switches the worn device of a slot 6-8 on or off whatever the life
    // state or a running switch, and reports the slot as a selection does.
    void ToggleWornSlot(int32_t slot);
    // A use the server confirmed after the item with this id left the hand
    // (put away, or being put away, before the confirmation came): its count
    // follows the server's, and a grenade, LAW or Timed C4 with none left
    // goes, as the server's has. True when a slot was emptied.
    bool TakeUseOutOfHand(uint8_t id);
    void SelectNext() { Cycle(1); }
    void SelectPrevious() { Cycle(-1); }
    bool BeginDrop();
    void Update();
    void ResetAll();
    int32_t HolsterAll();

    int32_t GetCurrentSlot() const { return m_CurrentSlot; }
    int32_t GetPendingSlot() const { return m_PendingSlot; }
    float GetSwitchTime() const { return m_SwitchTime; }
    float GetNextPickupSoundTime() const { return m_NextPickupSoundTime; }
    // Present items in the eleven slots.
    int32_t GetItemCount() const;
    // The item object of a slot 0-10 (present or not); null outside.
    ItemBase* GetItem(int32_t slot) const;
    // The slot's item when it is present; null otherwise.
    ItemBase* GetPresentItem(int32_t slot) const;
    GunClient* GetGun(int32_t slot) const { return slot >= 0 && slot < kGunSlots ? m_Guns[slot] : nullptr; }
    EquipmentItemClient* GetEquipment(int32_t slot) const {
        return slot >= kGunSlots && slot < kSlotCount ? m_Equipment[slot - kGunSlots] : nullptr;
    }
    // The held item, present; null when nothing is held.
    ItemBase* GetHeldItem() const { return GetPresentItem(m_CurrentSlot); }
    // The held item until its put-away begins (a switch or drop under way, or
    // a stow that a holster cut short); null after.
    ItemBase* GetInHandItem() const {
        ItemBase* held = GetHeldItem();
        return held && held->IsActive() && m_SwitchTime == 0.0f ? held : nullptr;
    }
    // The held item's id; 255 when nothing is held.
    uint8_t GetCurrentItemId() const {
        const ItemBase* item = GetHeldItem();
        return item ? static_cast<uint8_t>(item->GetItemId()) : 255;
    }

private:
    int32_t LifeState() const;
    void Cycle(int32_t step);
    // Whether the automatic selection may take the slot (guns need rounds).
    bool IsUsableSlot(int32_t slot) const;
    // Worn devices in slots 6-8 toggle instead of being held.
    bool IsWornSlot(int32_t slot) const;
    void ActivateSlot(int32_t slot);
    // A drop called off: the objective item it would have taken shows again.
    void CallOffDrop();
    void SendSlot(uint8_t id, int32_t slot, bool messageObject);

    GunClient* m_Guns[kGunSlots] = {};
    EquipmentItemClient* m_Equipment[kSlotCount - kGunSlots] = {};
    CharacterBase* m_pOwner = nullptr;
    int32_t m_CurrentSlot = kNoSlot;
    int32_t m_PendingSlot = kNoSlot;
    float m_SwitchTime = 0.0f;
    uint8_t m_DropPending = 0;
    int32_t m_DropSlot = kNoSlot;
    uint8_t m_ReportSelection = 1;
    float m_NextPickupSoundTime = 0.0f;
};
