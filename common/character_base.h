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
