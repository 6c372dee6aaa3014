// The root of every inventory item. The same class is built twice: on the
// client it stands alone and owns a client-side model object; on the server it
// is a world object on top of BaseVirtual that the engine creates and updates.
#pragma once

#include <cstdint>

#include "common/item_ids.h"
#include "platform/engine/engine_types.h"

#if defined(KN_SERVER_BUILD)
#include "object/base_virtual.h"
#endif

class CharacterBase;
class ItemSpawner;  // server: the GunSpawner or EquipItemSpawner that placed the item

#if defined(KN_SERVER_BUILD)
class ItemBase : public BaseVirtual {
public:
    // Creates nothing; the gun and equipment bases pass object type 1.
    explicit ItemBase(uint8_t objectType = 1);
    ~ItemBase() override;
#else
class ItemBase {
public:
    explicit ItemBase(bool createModel = false);
    virtual ~ItemBase();
#endif
    ItemBase(const ItemBase&) = delete;
    ItemBase& operator=(const ItemBase&) = delete;

    // Slot 0. Server: lays the item on the floor under its owner's hand.
    // Client: hides the item's view model (the inventory calls it when a
    // switch or removal ends).
#if defined(KN_SERVER_BUILD)
    virtual void DropToFloor();
#else
    virtual void HideViewModel() {}
#endif
    virtual void SetOwner(CharacterBase* owner);
    virtual int32_t GetKind() const { return m_Kind; }
    virtual void SetItemId(uint32_t id);
    virtual void Update() {}
    virtual void Reapply() {}
    virtual void Hide();
    virtual void OnInput1() {}
    virtual void OnInput2() {}
    virtual void OnInput3() {}
    virtual void OnInput4() {}
    // The four inputs by what they mean to the player.
    void PrimaryHeld() { OnInput1(); }
    void PrimaryReleased() { OnInput2(); }
    void SecondaryHeld() { OnInput3(); }
    void SecondaryReleased() { OnInput4(); }
    // Deploy time in seconds.
    virtual float Activate();
    // Stow time in seconds.
    virtual float Deactivate();
    virtual void StopUse() {}
    virtual uint32_t GetTableFlags() const { return 0; }
    virtual bool IsPresent() const { return m_Present != 0; }
    virtual void SetPickupAllowed(bool allowed) { m_PickupAllowed = allowed ? 1 : 0; }
    virtual uint16_t GetPrice(uint32_t /*id*/) const { return 0; }

    // The equipment state machine's state (7 worn device on); 4 (put away)
    // for items without one.
    virtual int32_t GetState() const { return 4; }

    void SetEnabled(bool allowed) { SetPickupAllowed(allowed); }

    // The kind field as set from the id (0 gun, 1 equipment, 5 none), not a row's kind.
    int32_t GetItemKind() const { return m_Kind; }
    uint32_t GetTableIndex() const { return m_TableIndex; }
    // Table index plus 64 for equipment; 255 without a gun or equipment row index.
    ItemId GetItemId() const { return ItemIdOfRow(m_Kind, m_TableIndex); }
    CharacterBase* GetOwner() const { return m_pOwner; }
#if defined(KN_SERVER_BUILD)
    AttachmentHandle GetHandAttachment() const { return m_hModel; }
    // Set by the server inventory when the owner takes the item in hand.
    void SetHandAttachment(AttachmentHandle attachment) { m_hModel = attachment; }
#else
    ObjectHandle GetModelObject() const { return m_hModel; }
#endif
    ItemSpawner* GetSpawner() const { return m_pSpawner; }
    void SetSpawner(ItemSpawner* spawner) { m_pSpawner = spawner; }
    bool IsDroppable() const { return m_Droppable != 0; }
    bool IsActive() const { return m_Active != 0; }
    bool IsPickupAllowed() const { return m_PickupAllowed != 0; }

#if defined(KN_CLIENT_BUILD)
    // Creates the hidden default model object, or gives the existing one the
    // default files.
    void CreateModel();
#endif

#if defined(KN_SERVER_BUILD)
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void InitPhysics();
    void OnEngineNotify10() override;
    // Lets the item go for good. The engine takes its object away at the end
    // of the frame; until then nobody may take the item, or it would leave the
    // taker's inventory again as it goes.
    void RemoveFromWorld();
    // A character uses the world item: it goes into the character's inventory.
    void OnActivate(ObjectHandle activator) override;
    // Filter of the floor ray: skips non-solid visible objects and 0x800 objects.
    static bool RayFilter(ObjectHandle object, void* user);
#endif

    // Fields in their documented order. The client's model object is its own
    // client-side model; the server's is the owner's hand attachment.
#if defined(KN_SERVER_BUILD)
    AttachmentHandle m_hModel = nullptr;
#else
    ObjectHandle m_hModel = nullptr;
#endif
    ItemSpawner* m_pSpawner = nullptr;
    uint32_t m_TableIndex = kItemNoRow;
    uint8_t m_Present = 0;
    CharacterBase* m_pOwner = nullptr;
    int32_t m_Kind = ITEM_KIND_NONE;
    uint8_t m_Droppable = 0;
    uint8_t m_Active = 0;
    uint8_t m_PickupAllowed = 1;

#if defined(KN_SERVER_BUILD)
    // Purchase marks: what the owner paid for (the item, and a gun's attachment
    // bits). The item's value is paid back only for them; they go when the
    // item changes hands.
    bool IsBought() const { return m_Bought != 0; }
    void SetBought(bool bought) { m_Bought = bought ? 1 : 0; }
    uint32_t GetBoughtAttachments() const { return m_BoughtAttachments; }
    void MarkAttachmentBought(uint32_t bits) { m_BoughtAttachments |= bits; }
    void UnmarkAttachmentBought(uint32_t bits) { m_BoughtAttachments &= ~bits; }
    void ClearBoughtMarks() {
        m_Bought = 0;
        m_BoughtAttachments = 0;
    }

    uint8_t m_Bought = 0;
    uint32_t m_BoughtAttachments = 0;
#endif

protected:
#if defined(KN_SERVER_BUILD)
    ObjectHandle m_hOwnerObject = nullptr;  // the owner's engine object, for the destructor's liveness check
#endif
    // Empties the item (index 255): not present, no owner; the server keeps the spawner link.
    void ClearItem();
    // The item's own engine object: the world object (server) or the model (client).
    ObjectHandle ItemObject() const;
};
