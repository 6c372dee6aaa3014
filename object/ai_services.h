// What the server asks of the AI players. Of the AI only the waypoint graph
// (object/path_cache.h) is built: the world manager knows no characters and
// no AI character class is registered, so nothing here ever acts on one.
#pragma once

#include <cstdint>

#include "object/actor.h"
#include "object/path_cache.h"

class CharacterBase;
class Player;

// The creation-record user value that marks a bot.
constexpr uint32_t kBotCreateMarker = 666;

// AI kinds (the 32-bit kind field of an AI character).
enum AiType : int32_t {
    AITYPE_NONE = 0,
    AITYPE_BOT = 1,
    AITYPE_HOSTAGE = 2,
    AITYPE_VIP = 3,
    AITYPE_CIVILIAN = 4,
    AITYPE_SYMPATHIZER = 5,
    AITYPE_POLICE = 6,
    AITYPE_SCRIPTED = 7,
};

class aiWorldManager {
public:
    static void Update();
    static void Reset();
    static void LevelStart();
    static void OnRadioCommand(Player* player, int32_t command);
    static void OnGunshot(CharacterBase* shooter);
    static void OnGrenade(ObjectHandle projectile);
    static void ReleaseEscort();
    static void OnActorSpawned(CharacterBase* character);
    static void OnActorRemoved(CharacterBase* character);
    static void OnActorKilled(CharacterBase* character);
    static void FindMedic(CharacterBase* character);
};

// The AI character. Its kind, leader and two properties are fields the
// character code reads; its operations are overrides the AI builds.
class aiPlayer : public Actor {
public:
    static void LoadBotNames();

    bool IsAiCharacter() const override { return true; }
    bool IsBot() const override { return m_AiKind == AITYPE_BOT; }

    void Spawn() override {}
    void ResetRoundState() override {}
    virtual void NotifyRoundEnd() {}
    virtual void SetDifficulty(uint8_t /*level*/) {}
    virtual void MakeWay(ObjectHandle /*pusher*/) {}
    virtual void MakeWayNonBot(ObjectHandle /*pusher*/) {}
    virtual void SetLeader(ObjectHandle leader, int32_t /*unused*/) { m_hLeader = leader; }
    virtual void Gas() {}
    virtual void OnEnterNoHostageZone(ObjectHandle /*zone*/) {}
    virtual void RefuseNoHostageZone() {}
    virtual void Blind(float /*intensity*/) {}
    void ForgetCharacter(CharacterBase* /*character*/) override {}

    int32_t m_AiKind = AITYPE_NONE;
    ObjectHandle m_hLeader = nullptr;      // the player it follows
    int32_t m_CannotHurtPlayer = 0;   // "CannotHurtPlayer"
    int32_t m_IsInvincible = 0;       // "IsInvincible"
};
