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

    int32_t m_Kind = 4;
    int32_t m_LifeState = 0;
    int32_t m_Team = -1;
};
