// What the server asks of the AI: the AI characters (object/ai_player.h) and
// the one module-wide world manager. Of the manager, the level start's sight
// distances, world box and graph and the update stagger are built; its
// planning, registration of characters and reactions are still to come.
#pragma once

#include <cstdint>

#include "object/actor.h"
#include "object/ai_player.h"
#include "object/path_cache.h"

class CharacterBase;
class Player;

class aiWorldManager {
public:
    static constexpr float kDefaultSight = 4096.0f;
    static constexpr float kMinSight = 250.0f;
    static constexpr float kMaxSight = 8192.0f;
    static constexpr float kUnboundedWorld = 3.0e38f;

    static void Update();
    static void Reset();
    // Sight distances from the level's WorldInfo, the world box, the graph's
    // level start, and the update stagger back to 1.0.
    static void LevelStart();
    static void OnRadioCommand(Player* player, int32_t command);
    static void OnGunshot(CharacterBase* shooter);
    static void OnGrenade(ObjectHandle projectile);
    static void ReleaseEscort();
    static void OnActorSpawned(CharacterBase* character);
    static void OnActorRemoved(CharacterBase* character);
    static void OnActorKilled(CharacterBase* character);
    static void FindMedic(CharacterBase* character);
    static bool IsWounded(CharacterBase* character);
    static void OnBotAttacked(aiPlayer* bot, Actor* attacker);
    static void OnAttackTargetGone(aiPlayer* bot, ObjectHandle object);
    // A button came to rest (out, or in for good).
    static void OnButtonDone(ObjectHandle button);

    // Each call adds 0.01 s: new AI characters start their updates apart.
    static float NextUpdateDelay();
    // Whether a coordinate lies below the world box's minimum or above its
    // maximum; a coordinate that is not a number counts as outside.
    static bool IsOutsideWorld(const Vector3& position);
    static float GetBotSight() { return s_BotSight; }
    static float GetTransportSight() { return s_TransportSight; }
    static void GetWorldBox(Vector3* min, Vector3* max) {
        *min = s_WorldMin;
        *max = s_WorldMax;
    }

private:
    static inline float s_BotSight = kDefaultSight;
    static inline float s_TransportSight = kDefaultSight;
    static inline float s_NextUpdateDelay = 1.0f;
    // Until a level start reads the world's box nothing lies outside it.
    static inline Vector3 s_WorldMin{-kUnboundedWorld, -kUnboundedWorld, -kUnboundedWorld};
    static inline Vector3 s_WorldMax{kUnboundedWorld, kUnboundedWorld, kUnboundedWorld};
};
