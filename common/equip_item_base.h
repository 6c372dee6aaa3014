// The shared state machine of every equipment row: it decides when an input
// starts, continues or ends an action and answers with action codes; the
// client item plays and reports them, the server item throws, plants and heals.
#pragma once

#include <cstdint>

#include "common/equipment_table.h"
#include "common/item_base.h"

// Action codes of the update methods.
enum EquipActionCode : int32_t {
    EQUIP_ACTION_NONE = 0,
    EQUIP_ACTION_PRIME = 1,  // pin pulled, LAW raised
    EQUIP_ACTION_THROW = 2,
    EQUIP_ACTION_START = 3,
    EQUIP_ACTION_END = 4,  // end or cancel
    EQUIP_ACTION_BOMB_RELEASE = 5,
};

enum EquipState : int32_t {
    EQUIP_STATE_READY = 0,
    EQUIP_STATE_PRIMED = 1,  // primed or raised
    EQUIP_STATE_IN_USE = 2,  // thrown, fired, detonating, healing oneself
    EQUIP_STATE_ACTION = 3,  // planting, placing, disarming, finishing a heal
    EQUIP_STATE_PUT_AWAY = 4,
    EQUIP_STATE_HEALING_OTHER = 5,
    EQUIP_STATE_PLANTED = 6,
    EQUIP_STATE_WORN_ON = 7,
    EQUIP_STATE_WORN_OFF = 8,
    EQUIP_STATE_SETTING_TIMER = 9,
    EQUIP_STATE_DISARM_ENDING = 10,
    EQUIP_STATE_STOPPED = 11,
};

constexpr uint32_t kEquipOptionRefreshOnly = 0x10;  // re-apply without loading the model
constexpr uint32_t kEquipUsesFromRow = 0xFFFF;

class EquipItemBase : public ItemBase {
public:
#if defined(KN_SERVER_BUILD)
    EquipItemBase();
#else
    explicit EquipItemBase(bool createModel = false);
#endif

    // ItemBase slots.
#if defined(KN_SERVER_BUILD)
    // Remote C4 in detonator mode gives up the detonator first.
    void DropToFloor() override;
#endif
    int32_t GetKind() const override { return GetEquipType(); }
    void SetItemId(uint32_t id) override { SetItem(id, kEquipUsesFromRow, 0); }
    void Update() override;
    void Reapply() override;
    void Hide() override { Clear(); }
    float Activate() override;
    float Deactivate() override;
    void StopUse() override;
    uint32_t GetTableFlags() const override;
    uint16_t GetPrice(uint32_t id) const override;
    int32_t GetState() const override { return m_State; }

    // EquipItemBase's own slots.
    virtual void SetCountdown(float length, float start);
    // Uses: the wanted count when the row carries that many, the row's for
    // 0xFFFF, else 0. Ids without an equipment row clear the item.
    virtual void SetItem(uint32_t id, uint32_t usesWanted, uint32_t options);
    virtual void SetItemIdWithData(uint32_t id, uint32_t usesWanted) { SetItem(id, usesWanted, 0); }
    // The subclasses end a worn device's use here.
    virtual bool UpdateVisionItem() { return false; }
    virtual void CancelPlacement();

    int32_t GetEquipType() const { return m_RowKind; }
    void Clear() { SetItem(ITEM_NOTHING, 0, 0); }

    // Inputs: each writes its action code to `code` when it is not null.
    void UpdatePrimary(int32_t* code);    // input 1 pressed
    void UpdateSecondary(int32_t* code);  // input 1 released
    void UpdateThrow(int32_t* code);      // input 3 pressed
    void UpdateAltFire(int32_t* code);    // input 3 released
    // Switches a worn device on or off.
    void ToggleWorn(int32_t* code);
    // Takes one use for a throw, launch or placement; false for items that
    // consume nothing this way. Uses never go below 0.
    bool ConsumeUse();
    // A grenade, LAW or Remote or Timed C4 with no use left: the last one
    // thrown, launched or placed. Such an item lies nowhere and is worth nothing.
    bool IsSpentCounted() const;
    // A grenade, LAW or Remote or Timed C4: an item whose uses are spent one by one.
    bool IsUseCounted() const;

    // The row of the item; null while unset.
    const EquipmentInfo* GetRow() const;

    // Fields in their documented order.
    uint8_t m_DetonatorMode = 0;
    float m_Countdown = 0.0f;
    float m_CountdownTick = 0.0f;
    float m_CountdownLength = 0.0f;
    float m_CountdownEnd = 0.0f;
    uint32_t m_Options = 0;
    uint8_t m_ReleasePending = 0;
    float m_PrimeTime = 0.0f;
    float m_Now = 0.0f;
    int32_t m_Uses = 0;
    int32_t m_State = EQUIP_STATE_PUT_AWAY;
    float m_StateTimer = 0.0f;
    uint8_t m_Input1Released = 0;
    uint8_t m_Input3Released = 0;
    uint8_t m_Spent = 0;
    int32_t m_RowKind = ITEM_KIND_EQUIPMENT;
    uint8_t m_ActionFlag = 0;
    uint8_t m_Placing = 0;
    int32_t m_KnifeStroke = 3;

private:
    uint32_t ItemIdNow() const { return GetItemId(); }
    bool TimerPassed() const { return m_Now >= m_StateTimer; }
    void ApplyRowToModel(const EquipmentInfo& row);
    void PrimeGrenade(int32_t* code);
    void ReleaseGrenade(int32_t* code);
    void PrimaryMedicPack(int32_t* code);
    void PrimaryLaw(int32_t* code);
    bool InBombZone() const;
    // The object whose place is the bomb's: its carrier on the server, else the item's own.
    ObjectHandle BombPlaceObject() const;
    void UpdateBomb();
    void UpdateDiffuseBomb();
    void UpdateRemoteC4();
    void UpdateTimedC4();
#if defined(KN_SERVER_BUILD)
    // A planted bomb leaves its carrier: the objective slot empties and the object goes.
    void HandOverPlantedBomb();
#endif
};
