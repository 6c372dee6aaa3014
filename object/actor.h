// The server object of every character in a world: human players and the AI
// characters derive from it. It adds the inventory, money and score, the life
// cycle's timers and the per-character controllers to the shared character base.
#pragma once

#include <cstdint>

#include "common/character_base.h"
#include "common/player_movement.h"
#include "object/game_timer.h"
#include "object/inventory_server.h"
#include "object/player_damage_decals.h"
#include "object/ptr_list.h"

class Team;
class CharacterNodeControl;
struct PlayerClassInfo;
class VolumeQuery;

class Actor : public CharacterBase {
public:
    static constexpr int32_t kSpecialtyNone = 8;
    static constexpr int32_t kSpecialtyVip = 6;
    static constexpr int32_t kSpecialtyIntelOfficer = 7;
    static constexpr int32_t kRandomSpecialty = -2;
    static constexpr uint32_t kArmourNone = 255;

    Actor();
    ~Actor() override;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Shared operations the character answers itself.
    void SetLifeState(int32_t state) override;
    int32_t SetName(const char* text) override;
    ObjectHandle GetEngineObject() const override { return m_hObject; }
    void UpdateEyePosition() override;
    void SetSpecialty(int32_t specialty) override;
    void GetPosition(Vector3* out) const override { *out = m_Position; }
    void GetEyePosition(Vector3* out) const override { *out = m_EyePosition; }
    void GetForward(Vector3* out) const override { *out = m_Forward; }
    void GetViewRotation(Rotation* out) const override { *out = m_ViewRotation; }
    uint32_t GetCommandFlags() const override { return m_CommandFlags; }
    ClientHandle GetClient() const override { return m_hClient; }
    PlayerMovement* GetMotionRecord() const override { return m_pMovement; }
    // The character's own movement record answers the shared gun (reloads end,
    // accuracy terms apply), for players and AI characters alike.
    bool HasMovementRecord() const override { return m_pMovement != nullptr; }
    int32_t GetGroundState() const override { return m_pMovement ? m_pMovement->GetGroundStateValue() : 0; }
    bool IsOnLadder() const override { return m_pMovement && m_pMovement->IsOnLadder(); }
    AnimController* GetAnimController() const override { return m_pAnimController; }
    InventoryServer* GetInventory() const override { return const_cast<InventoryServer*>(&m_Inventory); }
    ItemBase* GetInventoryItem(int slot) const override { return m_Inventory.GetItem(slot); }
    bool IsAiCharacter() const override { return m_AiFlag != 0; }

    // The character's own operations.
    virtual void CreateControllers();
    virtual void Release();
    virtual void ClearLinks();
    virtual void ResetRoundState();
    virtual void SetPreviousLifeState(int32_t state) { m_PreviousLifeState = state; }
    virtual int32_t GetPreviousLifeState() const { return m_PreviousLifeState; }
    virtual void ResetLinks();
    virtual void SendModelObject();
    virtual void SetTeamObject(Team* team) { m_pTeamObject = team; }
    virtual Team* GetTeamObject() const { return m_pTeamObject; }
    virtual int32_t GetAiWordA() const { return m_AiWordA; }
    virtual void SetAiWordA(int32_t value) { m_AiWordA = value; }
    virtual void SetUseSpawnRotation(int32_t value) { m_UseSpawnRotation = value; }
    virtual int32_t GetAiWordC() const { return m_AiWordC; }
    virtual void SetAiWordC(int32_t value) { m_AiWordC = value; }
    virtual void GetViewAngles(float* pitch, float* yaw) const;
    virtual void AddFrag();
    virtual void RemoveFrag();
    virtual void AddAssist() { ++m_Assists; }
    virtual void AddTeamKill() { ++m_TeamKills; }
    virtual void AddCivilianKill() { ++m_CivilianKills; }
    virtual void ClearSpecialty() { m_Specialty = kSpecialtyNone; }
    virtual uint32_t GetArmour() const { return m_ArmourType; }
    // 1 when taken; 0 when the class refuses it or the type is none of 0, 1, 2, 255.
    virtual int32_t SetArmour(uint32_t type);
    // Whether the class may wear the armour type (the rule of SetArmour).
    bool CanWearArmour(uint32_t type) const;
    // Stores the client and its engine id.
    virtual void SetClient(ClientHandle client);
    virtual void Spawn();
    virtual void StripInventory();
    virtual void GiveRoundCash(int32_t amount);
    // The item is an item id or a damage source code (130 a fall, 255 none).
    virtual void Kill(Actor* killer, int32_t item, int32_t gib);
    virtual void ForgetCharacter(CharacterBase* /*character*/) {}
    // Taken out of its leader's list: a follower lets go of the leader too.
    virtual void LeaveLeader() {}
    virtual void SendTimedAction(float seconds, uint32_t value);
    virtual void GetViewVector(Vector3* out) const { *out = m_ViewVector; }
    virtual void EmptySlot91() {}
    virtual void UpdateAnimation();
    virtual void ProcessCommands();
    virtual void EmptySlot94(int32_t /*value*/) {}
    virtual void SetTagWord(int32_t value);
    virtual int32_t GetTagWord() const { return m_TagWord; }
    // A hit by an item id (255 none); blasts pass no direction.
    virtual void TakeDamage(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item);
    virtual void OnScoreChanged() {}
    virtual int32_t GetAlliedTeam() const { return GetTeam(); }
    virtual int32_t IsTargetable() const { return 1; }
    virtual void ShareVisibility(ObjectHandle object);
    virtual void ReleaseItemsWhenDown();
    // The server moved the character and told its client where it now is.
    virtual void OnPositionSent(const Vector3& /*position*/) {}

    // Money: every change logs a cash event and tells the own client.
    void SetCash(int32_t value);
    void AddCash(int32_t amount);
    void AddCashSilently(int32_t amount);
    void SubtractCash(int32_t amount);
    int32_t GetCash() const { return m_Cash; }
    int32_t GetCashCredit() const { return m_CashCredit; }
    // What the character's bought items, attachments and armour upgrade are worth.
    int32_t GetInventoryValue() const;
    // What one item pays back: its price when bought (a part-used grenade,
    // LAW or charge the share of its uses left), and the prices of its bought
    // attachment bits as its gun row offers them.
    static int32_t GetItemValue(const ItemBase* item);
    // What the armour worn pays back when it is changed: its price when
    // bought, else at most the price of the class's own armour.
    int32_t GetArmourRefund() const;
    // Pays the inventory value back as round cash and clears the bought marks,
    // so that the same purchase is never paid twice; returns the amount.
    int32_t PayBackInventory();
    // The inventory value with the bought marks cleared, for a caller that pays it later.
    int32_t TakeInventoryValue();
    // Clears every bought mark without paying.
    void ClearBoughtMarks();
    // The armour upgrade the character paid for (cleared by any armour change).
    void MarkArmourBought() { m_ArmourBought = 1; }
    bool IsArmourBought() const { return m_ArmourBought != 0; }

    void SetSpawnFlag(int32_t value);
    int32_t GetSpawnFlag() const { return m_SpawnFlag; }
    void SetSpawnPosition(float x, float y, float z) { m_SpawnPosition = Vector3(x, y, z); }
    void SetSpawnRotation(const Rotation& rotation);
    void SetPosition(const Vector3& position);
    void Teleport(const Vector3& position, const Rotation& rotation);
    void ResetScore();
    int32_t GetFrags() const { return m_Frags; }
    int32_t GetDeaths() const { return m_Deaths; }
    float GetPing() const;
    void SetCountdown(GameTimer* timer);
    // A wait of fixed length: no timer is bound; the client is told the seconds.
    void SetCountdownSeconds(float seconds);
    // A placed character is ready to be released once its fade-in has finished.
    bool IsReadyToSpawn() const { return m_TransitionMode == 0; }
    void SendTimerToClient(float seconds);
    virtual void ResetIdleTimer();
    void SetPendingAnimFlag() { m_PendingAnimFlag = 1; }
    const PlayerClassInfo* GetClassRow() const { return m_pClassRow; }
    const float* GetSpeedMatrix() const { return m_SpeedMatrix; }

    // Frame update pieces; `Player` and the AI characters call them from their updates.
    void OnUpdate() override;
    void UpdateHealth();
    void UpdateFalling();
    // AI only: the head-pitch bias to the node controller and every client.
    void SendNodeBias();
    void OnGasExposure();
    // Ends the gas once its end time has passed (message to every client).
    void EndGasWhenRunOut();
    // Kicks a client past the team-kill or civilian-kill limit, once.
    void CheckKickLimits();
    void ApplyKickLimits();
    void SetFading(int32_t mode);
    // 1 when the transition has finished.
    int32_t UpdateFade();
    void SetVisible(int32_t on);
    void DropItemInSlot(int32_t slot);
    void UpdateSpectator();
    void NextSecurityCamera(bool retake = false);
    void EnterCameraView();
    // The character takes part in a round (a spawn, or the officer at his
    // cameras): the first round's start cash no longer replaces its cash.
    void EnterRound();
    // Activates what lies within 150 units along the direction.
    void UseTrace(const Vector3& start, const Vector3& direction);
    // The AI fall damage of a drop: the draws give the sign (high half +) and the 0-10 % spread.
    static uint32_t FallDamage(float drop, uint32_t signDraw, uint32_t percentDraw);

    // Damage, healing and death: their bodies come with the damage rules.
    virtual void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;
    void SendHealth();
    // The clients' 16-bit health word, which they read as signed (a killing
    // blow leaves it below 0): truncated and held to -32768..32767.
    static uint16_t HealthWord(float health);
    void Incapacitate();
    // The health actually restored; revives an incapacitated character.
    float Heal(float amount);
    // Revived and getting up: still down (life state 4) until the get-up has played.
    bool IsGettingUp() const;
    bool CanBeHealed() const { return m_Health < m_HealthCap && m_Health < m_HealLimit; }
    void SendDeathNotice();
    // The hit reaction for the clients near the character: zones 0-21 only.
    void SendHitZoneEffect(const Vector3* direction, int32_t zone);
    // Forgets the character in every player: followers, recent attackers, their targets.
    void RemoveFromAllPlayers();
    // Recent attackers: the records that earn assists.
    void ForgetAttacker(Actor* attacker);
    // Frees the records whose time has run out (frame update) or all of them (spawn).
    void ExpireAttackers();
    void ClearAttackers();
    virtual void CreateLoadout();
    void RestockLoadout();
    // A loadout record: per slot a gun row (slots 0-2) or an equipment row (3-9); -1 none.
    using LoadoutRows = int16_t[InventoryServer::kSlotCount];
    // Every item is deleted and the record's items are created.
    void CreateLoadoutFrom(const LoadoutRows& rows);
    // Runs the idle timer out: the client is dropped with reason 93.
    void CheckIdleTimer();
    void StowWeapon() override;

    // The engine model every character starts with; the class model replaces it.
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // Engine notifications: touching volumes and zones, being crushed, animation keys.
    void OnTouch(ObjectHandle object, uint32_t forceBits) override;
    void OnCrush(ObjectHandle object) override;
    // The key argument is the key's name, a NUL-terminated string.
    void OnModelKey(void* keyArgs) override;

    InventoryServer m_Inventory{this};
    PtrList m_Followers;
    GameTimer m_SpawnFlagTimer;
    int32_t m_PendingAnimFlag = 0;
    GameTimer* m_pCountdown = nullptr;
    int32_t m_CountdownToSend = 0;
    int32_t m_Cash = 0;
    int32_t m_CashCredit = 0;
    int32_t m_AiWordA = 0;
    int32_t m_UseSpawnRotation = 0;
    int32_t m_AiWordC = 0;
    int32_t m_PreviousLifeState = 0;
    int32_t m_SpawnFlag = 0;
    uint32_t m_ArmourType = kArmourNone;
    int32_t m_ArmourBought = 0;
    ClientHandle m_hClient = nullptr;
    PlayerMovement* m_pMovement = nullptr;
    AnimController* m_pAnimController = nullptr;
    VolumeQuery* m_pVolumeQuery = nullptr;
    CharacterNodeControl* m_pNodeControl = nullptr;
    DamageDecalList m_DamageDecals;
    float m_NodeBiasSendTime = 0.0f;
    float m_LastSentPitch = 0.0f;
    Vector3 m_SpawnPosition;
    Rotation m_SpawnRotation;
    int32_t m_Frags = 0;
    int32_t m_Deaths = 0;
    int32_t m_Assists = 0;
    int32_t m_TeamKills = 0;
    int32_t m_CivilianKills = 0;
    const PlayerClassInfo* m_pClassRow = nullptr;
    float m_SpeedMatrix[30] = {};
    Team* m_pTeamObject = nullptr;
    uint8_t m_SpectatedIndex = 255;
    int32_t m_AiFlag = 0;
    Vector3 m_EyePosition;
    int32_t m_LastHitZone = -1;
    int32_t m_RoundFlag = 0;
    int32_t m_FirstRound = 1;
    int32_t m_TransitionMode = 0;
    float m_TransitionValue = 0.1f;
    float m_TransitionValue2 = 0.1f;
    int32_t m_GibFlag = 0;
    int32_t m_RestockFlag = 0;
    int32_t m_Falling = 0;
    int32_t m_Landed = 0;
    int32_t m_InEscapeZone = 0;  // the vip's escape was told for his stay in the zone
    Vector3 m_ViewVector;
    Rotation m_ViewRotation;
    uint8_t m_LastDroppedSlot = 255;
    float m_PainSoundTime = 0.0f;
    int32_t m_TagWord = 0;
    float m_NextCameraSwitch = 0.0f;
    ObjectHandle m_hCurrentCamera = nullptr;  // the camera watched through
    int32_t m_FireLatch = 0;
    int32_t m_SecondaryLatch = 0;
    int32_t m_CameraFlag = 0;
    int32_t m_OfficerFlag = 0;
    float m_NextSpectatorStep = 0.0f;
    float m_GasEndTime = 0.0f;
    float m_TransitionStart = 0.0f;
    Vector3 m_FallStart;
    float m_FallStartTime = 0.0f;
    int32_t m_KickSent = 0;
    GameTimer m_IdleTimer;
    float m_SpawnTime = 0.0f;

    struct RecentAttacker {
        Actor* m_pAttacker = nullptr;  // null: free
        GameTimer m_Timer;             // its active flag is the record's
    };
    static constexpr int32_t kRecentAttackerCount = 3;
    RecentAttacker m_RecentAttackers[kRecentAttackerCount];
    GameTimer m_BleedOutTimer;

private:
    // Builds the armour-scaled speed matrix from the class row.
    void ApplyArmourScale();
    void ApplyClassModel();
    // Creates the record's item for every empty slot.
    void FillEmptySlots(const LoadoutRows& rows);
    // Removes every item: objective items go through their drop sequence.
    void RemoveAllItems();
    // Adds to the cash without wrapping; returns what was really added.
    int32_t AddToCash(int32_t amount);
    // One cash word (total, added or subtracted) to the own client.
    void SendCashMessage(uint8_t id, int32_t value);
    // Damage and death pieces.
    void NoteAttacker(Actor* attacker);
    void ChargeFriendlyFire(Actor* attacker, int32_t item);
    void DropItemsAtDeath();
    void RemoveAttachmentsLeft();
    // Returns true for an enemy kill.
    bool ScoreKill(Actor* killer, int32_t item);
    void PayKill(Actor* killer, int32_t item);
    void PayReconSupport(Actor* killer);
    void PayAssists(Actor* killer);
};

extern ClassDefinition g_ClassDef_Actor;

// The held item's own handling of its owner's death (armed charges go off,
// primed grenades are released); nothing for an item that is no equipment.
void EquipItemServer_OnOwnerDeath(ItemBase* item);
