// The server object of one equipment item: the shared state machine of
// EquipItemBase as a world object, turning its action codes into server
// effects: healing, knife attacks, the life-signs detector's team scan, the
// bomb-defusing kit's wires and hints, worn devices, and the throws,
// launches and placements of grenades, rockets, charges and the bomb.
#pragma once

#include <cstdint>

#include "common/equip_item_base.h"
#include "object/grenade_base.h"
#include "object/item_spawner.h"
#include "platform/engine/engine_message.h"

class Actor;

// Report lines of the client checks that have no line of their own.
constexpr int kLawDirectionLine = 551;
constexpr int kThrowDirectionLine = 788;
constexpr int kThrowPositionLine = 790;
constexpr int kRolledDirectionLine = 1054;
constexpr int kRolledPositionLine = 1056;

class EquipItemServer : public EquipItemBase {
public:
    static constexpr int32_t kNoWire = 3;  // a wire code or hint not drawn or revealed

    EquipItemServer();
    ~EquipItemServer() override = default;

    // World object.
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    // ItemBase and EquipItemBase slots.
    void SetOwner(CharacterBase* owner) override;
    void Update() override;
    void Reapply() override;
    void Hide() override;
    void OnInput1() override { OnPrimary(); }
    void OnInput2() override { Throw(); }
    void OnInput3() override { OnSecondary(); }
    void OnInput4() override { ThrowRolled(); }
    float Activate() override;
    float Deactivate() override;
    void SetCountdown(float length, float start) override;
    void SetItem(uint32_t id, uint32_t usesWanted, uint32_t options) override;
    void SetItemIdWithData(uint32_t id, uint32_t usesWanted) override;
    // Switches a worn device; true when its state changed.
    bool UpdateVisionItem() override;

    // Own slots.
    // Places a Remote C4 not yet placed, or a TimedC4.
    virtual void PlaceCharge();
    virtual void SetBombObjective(ObjectHandle bomb) { m_hBombObjective = bomb; }
    virtual void SetDud() { m_Dud = 1; }

    // The inputs of AI owners and of an owner who must act in death.
    void OnPrimary();
    void OnSecondary();
    // Client messages 0 and 27, and 20.
    virtual void UsePrimary(EngineMessage* reader);
    virtual void UseSecondary(EngineMessage* reader);
    // One knife attack; null origin or direction: the owner's eye and forward.
    void KnifeAttack(const Vector3* origin, const Vector3* direction);
    // An AI defuse attempt; true when it acted.
    bool TryDefuse(int32_t wire);

    // Throws, launches and placements.
    void Throw();
    virtual void ThrowGrenade(EngineMessage* reader);
    void ThrowRolled();
    virtual void ThrowFromSlot(EngineMessage* reader);
    void PlaceBomb(Actor* planter, int32_t fuseSeconds);
    void ApplyBackBlast(const Vector3& launchPoint);

    // The owner's death: armed charges go off, a primed grenade is released,
    // a raised LAW or unprimed grenade is lowered.
    void OnOwnerDeath();

    // Whether the input methods act: a human owner's uses come as client messages.
    bool InputsAct() const;
    GrenadeBase* GetLinkedGrenade() const { return m_LinkedGrenade.Get(); }
    Actor* GetOwnerActor() const;
    // The first planted bomb of the world, or null.
    static GrenadeBase* FindPlantedBomb();
    // A defusing kit: the planted bomb it was taken at, which it works on.
    void SetKitBomb(const GrenadeBase* bomb) { m_KitBomb.Set(bomb); }
    // The bomb this kit works on: the one it was taken at while that still
    // lies planted (null once it is gone); a kit given otherwise, the first planted bomb.
    GrenadeBase* KitBomb() const;
    // The item behind an engine object while it exists; null once it is gone.
    static EquipItemServer* FromHandle(ObjectHandle object);
    // Where that item is; the zero vector without one.
    static Vector3 PositionOf(ObjectHandle object);
    // Lists the equipment row names for "EquipmentId".
    static uint32_t ListEquipmentNames(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength);
    // The row of an equipment name, compared exactly; -1 when none.
    static int32_t FindRow(const char* name);

    // Fields after those of EquipItemBase.
    GrenadeLink m_LinkedGrenade;
    float m_NextHealTime = 0.0f;
    ObjectHandle m_hBombObjective = nullptr;
    uint8_t m_Dud = 0;
    int32_t m_WireCode = kNoWire;
    int32_t m_FirstHint = kNoWire;
    int32_t m_SecondHint = kNoWire;
    // Server state of the shared machine's inputs.
    uint8_t m_ForcedUse = 0;    // set while the item acts for its dead owner
    float m_ChargeStart = 0.0f;  // item clock when priming began; 0 after a throw
    float m_ItemTimer = 0.0f;   // a timed charge's seconds, 1-60
    int32_t m_PlacedRow = -1;   // "EquipmentId" as read at creation
    GrenadeLink m_KitBomb;      // a defusing kit's bomb

private:
    void CommonReset();
    void HealOther();
    void HealSelf();
    void RevealHints();
    void SendItemByte(uint8_t id);
    void SendHint(int32_t wire);
    // One input's step of the shared machine; priming starts the charge time.
    int32_t Step(void (EquipItemBase::*step)(int32_t*));
    void DetonatePlacedCharges();
    void CutWire(int32_t wire);
    // False (after the report) for an origin far from the owner or not finite.
    bool CheckAttackOrigin(const Vector3& origin, int line);
    // Throws and launches (equip_item_throws.cpp).
    // A client's direction brought to unit length; false (after the report)
    // for a zero or non-finite one, which is dropped before anything is spent.
    bool CheckClientDirection(Vector3* direction, int line);
    // A client's launch position, or the owner's eye when it is far from it or not finite.
    Vector3 CheckClientPosition(const Vector3& position, int line, const char* format);
    // The common launch step: a pooled projectile launched with the row; null after the report.
    GrenadeBase* StartLaunch(int line, uint16_t rolled);
    // Null origin and direction: the AI launch from the owner's view.
    void LaunchLaw(const Vector3* origin, const Vector3* direction);
    void Rolled(const Vector3& point, const Vector3& direction, float charge);
    // The client's charge time, or the server's when they differ by more than 1.5 s.
    float CheckClientCharge(float clientCharge, int line);
    void ReportNoProjectile(int line, const char* what);
    void ReportCheat(int line, const char* text);
    void SendLawFired(const CharacterBase* shooter);
    void SendGrenadeThrown();
    void ShowAiThrow();
    void SendPlacementFailed();
};

// The level marker that places a new equipment item at the start of each round.
class EquipItemSpawner : public ItemSpawner {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void Respawn();

    int32_t m_ItemId = -1;  // -1: none
};

extern ClassDefinition g_ClassDef_EquipItemServer;
extern ClassDefinition g_ClassDef_EquipItemSpawner;
