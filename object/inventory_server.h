// The 11 item slots of a server character: which slot an item goes into, the
// item models on the owner's sockets and hand, the held item and the messages
// that keep the owner's client (and, for objective items, every client) told.
#pragma once

#include <cstdint>

#include "common/item_ids.h"
#include "platform/engine/engine_types.h"

class CharacterBase;
class ItemBase;

class InventoryServer {
public:
    // The character that embeds the inventory; it stays the owner for its whole life.
    explicit InventoryServer(CharacterBase* owner = nullptr);
    virtual ~InventoryServer() = default;

    void SetOwner(CharacterBase* owner) { m_pOwner = owner; }
    CharacterBase* GetOwner() const { return m_pOwner; }

    // Takes every item off the model and destroys it (the character's destructor).
    void Clear();
    // Places the item where the slot rules put it; the slot, or 255 when no slot takes it.
    virtual uint8_t AddItem(ItemBase* item);
    // Places the item into a named empty slot (the buy menus).
    bool AddItemToSlot(ItemBase* item, int32_t slot);
    // Takes the item out of a slot and gives it back; null when empty or not a slot.
    virtual ItemBase* RemoveItem(int32_t slot);
    // Switches the held item, moving models between hand and body; the owner's life state.
    int32_t SelectSlot(int32_t slot);
    // Switches the held item without touching the models; the owner's life state.
    int32_t SelectSlotNow(int32_t slot);
    // Starts a switch that the stow animation finishes.
    bool QueueSlotChange(int32_t slot);
    bool AttachToBodySocket(int32_t slot);
    void DetachFromHand(int32_t slot);
    bool TakeFromBodySocket(int32_t slot);
    bool Accepts(const ItemBase* item) const;
    // Whether an item of this id would fit, before any object exists.
    bool CanAddItem(ItemId id) const;
    // Lays the item of a slot into the world; silent sends no inventory messages.
    void DropItem(int32_t slot, bool silent);
    // Takes a given item out of whatever slot holds it.
    virtual void RemoveObject(ItemBase* item);
    // Switches a worn vision device or gas mask on or off.
    void ToggleWornItem(int32_t slot);
    void ResetForRound();
    // Tells one client (a joiner) of the objective item this character carries, if any.
    void SendObjectiveStateTo(ClientHandle client) const;
    // Tells the owner's client once more of the item a slot still holds.
    void ResendSlot(int32_t slot);
    // Per-frame upkeep: the held item's update, then one used-up item leaves.
    void RemoveInvalidItem();
    // The item of the current slot and that slot; 255 and no item when none is
    // held (an item no longer present is taken out and its object removed).
    virtual uint8_t GetCurrentItem(ItemBase** out);

    // The item of a slot 0-10, or null.
    ItemBase* GetItem(int32_t slot) const;
    int32_t GetItemCount() const { return m_ItemCount; }
    int32_t GetCurrentSlot() const { return m_CurrentSlot; }
    int32_t GetNextSlot() const { return m_NextSlot; }
    // Forgets a queued change that has already been made or overtaken.
    void ForgetQueuedSlot() { m_NextSlot = kNoSlot; }
    float GetDropTime() const { return m_DropTime; }
    AttachmentHandle GetHandAttachment() const { return m_hHandAttachment; }
    // The socket attachment of slot 0, 1, 2 or 10; null otherwise.
    AttachmentHandle GetBodyAttachment(int32_t slot) const;
    AttachmentHandle GetEyeAttachment() const { return m_hEyeAttachment; }

    static constexpr int32_t kSlotCount = kInventorySlotCount;
    static constexpr int32_t kNoSlot = INV_NOTHING;

private:
    // Which of the four body attachments a slot uses: 0-3, or -1.
    static int32_t BodyIndex(int32_t slot);
    // Slot arguments come from client bytes: only 0-10 name a slot.
    static bool IsSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }

    // The slot rules for an item of this kind, gun class and flags.
    bool AcceptsKind(int32_t kind, int32_t gunClass, uint32_t flags, ItemId id, bool checkObjectiveSlot) const;
    uint8_t ChooseSlot(const ItemBase* item) const;
    // Stores, counts, sets the owner, places the model and sends 80.
    void Place(ItemBase* item, int32_t slot);
    // Empties a slot: models off, owner cleared, count lowered; no messages.
    void Vacate(int32_t slot);
    void SendAdd(ItemBase* item, int32_t slot);
    void SendRemove(int32_t slot);
    void SendObjectiveState(uint8_t action, const ItemBase* item, ClientHandle client = nullptr) const;
    void ShareVisibility(ObjectHandle object);
    void ApplyGasMaskModel(ItemBase* item);
    bool OwnerGuardSet() const;
    // The slot whose item the hand attachment holds; the current slot when none does.
    int32_t HandSlot() const;
    // What both selections do first; null when the selection ends there.
    ItemBase* BeginSelect(int32_t slot, ItemBase** held);
    int32_t OwnerLifeState() const;
    int32_t OwnerSpecialty() const;
    ObjectHandle OwnerObject() const;

    CharacterBase* m_pOwner = nullptr;
    ItemBase* m_Items[kInventorySlotCount] = {};
    int32_t m_ItemCount = 0;
    int32_t m_CurrentSlot = kNoSlot;
    int32_t m_NextSlot = kNoSlot;
    AttachmentHandle m_hHandAttachment = nullptr;
    AttachmentHandle m_hBodyAttachments[4] = {};  // slots 0, 1, 2, 10
    AttachmentHandle m_hEyeAttachment = nullptr;
    float m_DropTime = 0.0f;
    uint8_t m_Flag = 0;
};
