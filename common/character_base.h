// Minimal character seam: only what the shared helpers ask of a character.
// The full character class replaces it. On the server a character is a game
// object; on the client it stands alone.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

#if defined(KN_SERVER_BUILD)
#include "object/base_virtual.h"
#endif

class ItemBase;
class GunBase;
class InventoryServer;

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

    // 0 an `Actor`, 2 the local player's character on the client.
    int32_t GetKind() const { return m_Kind; }

    virtual int32_t GetLifeState() const { return m_LifeState; }
    virtual int32_t GetTeam() const { return m_Team; }
    virtual HOBJECT GetEngineObject() const { return nullptr; }
    virtual void GetEyePosition(Vector3* /*out*/) const {}
    virtual void GetViewRotation(Rotation* /*out*/) const {}
    // The item in an inventory slot 0-10, or null.
    virtual ItemBase* GetInventoryItem(int /*slot*/) const { return nullptr; }
    // AI characters (hostages, VIPs, bots...) and, among them, bots.
    virtual bool IsAiCharacter() const { return false; }
    virtual bool IsBot() const { return false; }
    // Client index 0-35, -1 without one.
    virtual int32_t GetPlayerIndex() const { return m_PlayerIndex; }
    virtual const char* GetName() const { return m_Name; }
    // 0-7 a class, 8 none.
    virtual int32_t GetSpecialty() const { return m_Specialty; }
#if defined(KN_SERVER_BUILD)
    // The owning client (`Actor::GetClient`); none here and for AI characters.
    virtual HCLIENT GetClient() const { return nullptr; }
#endif
    virtual void SetLifeState(int32_t state) { m_LifeState = state; }
    virtual void SetPlayerIndex(int32_t index) { m_PlayerIndex = index; }
    virtual void SetSpecialty(int32_t specialty) { m_Specialty = specialty; }
    // The engine id of the character's client.
    virtual uint32_t GetClientId() const { return m_ClientId; }
    virtual float GetHealth() const { return m_Health; }
    virtual float GetHealthCap() const { return m_HealthCap; }

    // The most health that healing can restore.
    virtual float GetHealLimit() const { return m_HealLimit; }
    // What the items ask of their owner.
    virtual void GetVelocity(Vector3* out) const { *out = m_Velocity; }
    // The command word of this frame (0x10 jump, 0x200 run, 0x1/0x2/0x20/0x40 movement ...).
    virtual uint32_t GetCommandFlags() const { return m_CommandFlags; }
    virtual bool IsGassed() const { return m_Gassed; }
    // The gun of the current slot, or null when the current item is no gun.
    virtual GunBase* GetCurrentGun() const { return m_pCurrentGun; }
    // The movement record: ground state and ladder.
    virtual int32_t GetGroundState() const { return m_GroundState; }
    virtual bool IsOnLadder() const { return m_OnLadder; }
    // Whether the character has a movement record at all (on the client only the local player).
    virtual bool HasMovementRecord() const { return m_HasMovementRecord; }
#if defined(KN_SERVER_BUILD)
    // The push flag: set while a blast or a vehicle pushes the character.
    virtual bool IsPushed() const { return m_Pushed; }
#endif
    // View angles in radians (positive pitch looks down), position and forward vector kept by the character.
    virtual float GetPitch() const { return m_Pitch; }
    virtual float GetYaw() const { return m_Yaw; }
    virtual void SetPitch(float pitch) { m_Pitch = pitch; }
    virtual void SetYaw(float yaw) { m_Yaw = yaw; }
    virtual void GetPosition(Vector3* out) const { *out = m_Position; }
    virtual void GetForward(Vector3* out) const { *out = m_Forward; }
    // The `Actor` jump state shared with the movement and animation: 0 none, 2 landing, 3 airborne.
    virtual int32_t GetJumpState() const { return m_JumpState; }
    virtual void SetJumpState(int32_t state) { m_JumpState = state; }
    // Hooks the animation controller calls when a stance or motion change cuts
    // a stow or deploy short (`Actor::StowWeapon` finishes the slot change).
    virtual void StowWeapon() {}
    virtual void DeployWeapon() {}
#if defined(KN_SERVER_BUILD)
    // The character's inventory; none for characters that carry nothing.
    virtual InventoryServer* GetInventory() const { return nullptr; }
#endif

    float m_HealLimit = 0.0f;
    Vector3 m_Velocity;
    uint32_t m_CommandFlags = 0;
    bool m_Gassed = false;
    GunBase* m_pCurrentGun = nullptr;
    int32_t m_GroundState = 0;
    bool m_OnLadder = false;
    bool m_HasMovementRecord = false;
    bool m_Pushed = false;
    float m_Pitch = 0.0f;
    float m_Yaw = 0.0f;
    Vector3 m_Position;
    Vector3 m_Forward{0.0f, 0.0f, 1.0f};
    int32_t m_JumpState = 0;

    int32_t m_Kind = 4;
    int32_t m_LifeState = 0;
    int32_t m_Team = -1;
    int32_t m_Specialty = 8;
    int32_t m_PlayerIndex = -1;
    char m_Name[31] = "Player";
    uint32_t m_ClientId = 0;
    float m_Health = 0.0f;
    float m_HealthCap = 0.0f;
};
