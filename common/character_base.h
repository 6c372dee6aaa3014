// The character base shared word for word by the server's characters and the
// client's: the same fields and the same virtual operations in the same order.
// On the server it sits on the game-object adapter, so its operations follow
// the adapter's; on the client it stands alone.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

#if defined(KN_SERVER_BUILD)
#include "object/base_virtual.h"
#endif

class ItemBase;
class GunBase;
class InventoryServer;
class PlayerMovement;
class AnimController;

// 0 not in the game, 1 a human waiting for the first spawn, 2 a bot waiting,
// 3 alive, 4 incapacitated, 5 dying, 6 dead, 7 observing while counted alive,
// 8 spectating, 10 and 11 placed at a spawn point (9 unused).
using LifeState = int32_t;

#if defined(KN_SERVER_BUILD)
class CharacterBase : public BaseVirtual {
public:
    explicit CharacterBase(uint8_t objectType = 1) : BaseVirtual(objectType) {}
#else
class CharacterBase {
public:
    CharacterBase() = default;
    virtual ~CharacterBase() = default;
#endif
    static constexpr int kNameLength = 30;

    // 0 an `Actor`, 2 the local player's character on the client.
    int32_t GetKind() const { return m_Kind; }

    // The shared operations, in their shared order.
    virtual int32_t GetLifeState() const { return m_LifeState; }
    virtual void SetLifeState(int32_t state) { m_LifeState = state; }
    // Client index 0-35, -1 without one.
    virtual int32_t GetPlayerIndex() const { return m_PlayerIndex; }
    virtual void SetPlayerIndex(int32_t index) { m_PlayerIndex = index; }
    // The engine id of the character's client.
    virtual uint32_t GetClientId() const { return m_ClientId; }
    virtual void SetClientId(uint32_t id) { m_ClientId = id; }
    virtual int32_t GetTeam() const { return m_Team; }
    virtual void SetTeam(int32_t team) { m_Team = team; }
    virtual const char* GetName() const { return m_Name; }
    // Names reach log lines, host texts and query replies: at most 30
    // characters, control characters become blanks. 1 when the name changed;
    // a null text changes nothing.
    virtual int32_t SetName(const char* text);
    // The name a text becomes as SetName keeps it; a null text gives "".
    static void KeptName(const char* text, char (&out)[kNameLength + 1]);
    // View angles in radians (positive pitch looks down).
    virtual float GetPitch() const { return m_Pitch; }
    virtual float GetYaw() const { return m_Yaw; }
    virtual void SetPitch(float pitch) { m_Pitch = pitch; }
    virtual void SetYaw(float yaw) { m_Yaw = yaw; }
    virtual bool IsAlive() const { return m_LifeState == 3 || m_LifeState == 7; }
    virtual ObjectHandle GetEngineObject() const { return nullptr; }
    // 0-7 a class, 8 none.
    virtual int32_t GetSpecialty() const { return m_Specialty; }
    virtual void SetSpecialty(int32_t specialty) { m_Specialty = specialty; }
    virtual void GetPosition(Vector3* out) const { *out = m_Position; }
    virtual void GetEyePosition(Vector3* /*out*/) const {}
    virtual void GetForward(Vector3* out) const { *out = m_Forward; }
    virtual void GetViewRotation(Rotation* /*out*/) const {}
    virtual void UpdateEyePosition() {}
    // The command word of this frame (0x10 jump, 0x200 run, 0x1/0x2/0x20/0x40 movement ...).
    virtual uint32_t GetCommandFlags() const { return m_CommandFlags; }
    // The owning client; none here and for AI characters.
    virtual ClientHandle GetClient() const { return nullptr; }
    // Hooks the animation controller calls when a stance or motion change cuts
    // a stow or deploy short (`Actor::StowWeapon` finishes the slot change).
    virtual void StowWeapon() {}
    virtual void DeployWeapon() {}
    virtual float GetHealth() const { return m_Health; }
    // The most health that healing can restore.
    virtual float GetHealLimit() const { return m_HealLimit; }
    virtual void ResetHealLimit() { m_HealLimit = m_Health; }
    virtual float GetHealthCap() const { return m_HealthCap; }
    virtual void SetHealthCap(float cap) { m_HealthCap = cap; }
    virtual float GetAccuracy() const { return m_Accuracy; }
    virtual bool IsGassed() const { return m_Gassed != 0; }
    virtual PlayerMovement* GetMotionRecord() const { return nullptr; }
    PlayerMovement* GetMovement() const { return GetMotionRecord(); }
    virtual AnimController* GetAnimController() const { return nullptr; }

    // What the shared helpers ask of a character beyond the shared operations.
    // The item in an inventory slot 0-10, or null.
    virtual ItemBase* GetInventoryItem(int /*slot*/) const { return nullptr; }
    // AI characters (hostages, VIPs, bots...) and, among them, bots.
    virtual bool IsAiCharacter() const { return false; }
    virtual bool IsBot() const { return false; }
    virtual void GetVelocity(Vector3* out) const { *out = m_Velocity; }
    // The gun of the current slot, or null when the current item is no gun.
    virtual GunBase* GetCurrentGun() const { return m_pCurrentGun; }
    // The movement record: ground state and ladder.
    virtual int32_t GetGroundState() const { return m_GroundState; }
    virtual bool IsOnLadder() const { return m_OnLadder; }
    // Whether the character has a movement record at all (on the client only the local player).
    virtual bool HasMovementRecord() const { return m_HasMovementRecord; }
    // The jump state shared with the movement and animation: 0 none, 2 landing, 3 airborne.
    virtual int32_t GetJumpState() const { return m_JumpState; }
    virtual void SetJumpState(int32_t state) { m_JumpState = state; }
#if defined(KN_SERVER_BUILD)
    // The push flag: set while a blast or a vehicle pushes the character.
    virtual bool IsPushed() const { return m_Pushed; }
    // The character's inventory; none for characters that carry nothing.
    virtual InventoryServer* GetInventory() const { return nullptr; }
#endif

    // Shared fields, in their shared order.
    int32_t m_Kind = 4;
    int32_t m_LifeState = 0;
    int32_t m_Specialty = 8;
    uint32_t m_ClientId = 0xFFFFFFFFu;
    int32_t m_PlayerIndex = -1;
    int32_t m_Team = -1;
    float m_Pitch = 0.0f;
    float m_Yaw = 0.0f;
    char m_Name[kNameLength + 1] = "Player";
    float m_Health = 0.0f;
    float m_HealLimit = 0.0f;
    float m_Accuracy = 1.0f;
    int32_t m_Gassed = 0;
    int32_t m_CannotHurtPlayer = 0;
    float m_HealthCap = 100.0f;

    // What the helpers' seams keep until the owning classes answer them.
    Vector3 m_Velocity;
    uint32_t m_CommandFlags = 0;
    GunBase* m_pCurrentGun = nullptr;
    int32_t m_GroundState = 0;
    bool m_OnLadder = false;
    bool m_HasMovementRecord = false;
    bool m_Pushed = false;
    Vector3 m_Position;
    Vector3 m_Forward{0.0f, 0.0f, 1.0f};
    int32_t m_JumpState = 0;
};
