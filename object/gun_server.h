// The server object of one gun and the level marker that places guns. While a
// character carries it, the gun is the authority for every shot: it checks the
// client's fire reports against its own view of the shooter, fires with its
// own ammunition and spread, walks each bullet to its end and relays the shot
// to the other clients.
#pragma once

#include <cstdint>

#include "common/gun_base.h"
#include "object/item_spawner.h"
#include "platform/engine/server_module.h"

class Actor;
struct HitPair;

class GunServer : public GunBase {
public:
    // Rounds a burst may differ from the client's count before it is clamped and reported.
    static constexpr int32_t kBurstTolerance = 5;
    // A reported muzzle farther than this from the owner's body is refused.
    static constexpr float kMaxMuzzleDistance = 240.0f;
    // Bullet segments walked per bullet at most.
    static constexpr int32_t kMaxSegmentsPerBullet = 64;

    GunServer();
    ~GunServer() override;

    // BaseVirtual. The engine offers the properties only while the object is
    // created: they are read then and the gun is set at the initial update.
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    // ItemBase slots.
    void Update() override;
    void Reapply() override { GunBase::Reapply(); }
    void OnInput1() override { OnFirePressed(); }
    // AI laser or light toggle: only for an owner without client.
    void OnInput3() override;
    float Activate() override;
    float Deactivate() override;

    // GunBase slots.
    bool SetItem(uint32_t id, uint16_t word) override;
    // The trigger slot fires on the server: code as GunBase::PullTrigger answered it.
    void PullTrigger(int32_t* code) override { Fire(code); }
    void ToggleLaserLight() override;
    // The start-firing slot: full-automatic start (client message 3).
    bool StartFiring() override { return CheckFullAuto(); }

    // One trigger step from the current fire origin and direction. `code` may be null.
    void Fire(int32_t* code = nullptr);
    // Fire pressed: client message 2, AI and full-automatic fire.
    void OnFirePressed();
    // Client message 0: reported muzzle (third vector form), then direction (second form).
    void CheckFirePosition(EngineMessage* reader);
    // Client message 3. Answers the previous trigger flag.
    bool CheckFullAuto();
    // Client message 4 with the client's rounds left; -1 ends the run without a report.
    void CheckBurst(int32_t reported);
    // Client message 35: one byte, the requested fire mode.
    void CheckFireModeChange(EngineMessage* reader);
    // Client message 20 on a gun: one byte, light or laser code 1-4.
    void OnLightRequest(EngineMessage* reader);
    // 1 light on, 2 light off, 3 laser on, 4 laser off; other codes do nothing.
    void SetLightState(int32_t code);
    // Reload step asked for by the owner's commands.
    void Reload();
    void SendAttachments();
    // Walks one bullet to its end (bullet_hits.cpp).
    void ProcessHit(ShotTrace* shot);

    // Every gun row's model and skin go to the engine's cache.
    static void PrecacheModels();
    // Editor choices for "GunId": the gun row names.
    static uint32_t ListGunNames(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength);

    // Rounds ready to fire: the magazine plus a chambered round held apart from it.
    int32_t RoundsAvailable() const;
    // The owner as the Actor it is on the server, or null.
    Actor* GetOwnerActor() const;

    // Fields in their documented order.
    Vector3 m_FireOrigin;
    Vector3 m_FireDirection{0.0f, 0.0f, 1.0f};
    uint8_t m_ShotgunEffectSent = 0;
    int32_t m_BurstRemainder = -1;
    int32_t m_OwnerIndex = -1;

private:
    int32_t m_PlacedRow = -1;  // "GunId" as a row
    // Rounds available when the running full-automatic run began; -1 none.
    int32_t m_RunStartRounds = -1;
    // The client's fire mode, turned after its run's stop while the server
    // still owes rounds of that run, or during the server's burst; -1 none.
    int32_t m_PendingFireMode = -1;
    // When the last such change came in, and the gun's wait at the first.
    float m_PendingSince = 0.0f;
    float m_PendingWait = 0.0f;
    uint16_t m_PlacedAttachments = 0;

    void LaunchShell();
    // Sends `id` with the owner index and item id to every client but the owner's (flags 33 or 34).
    bool RelayShot(uint8_t id, uint32_t flags);
    void SendFireStop();
    // After a round of a run: when the round let go of the trigger (the gun is
    // empty), ends the run for the others. True when it did.
    bool EndRunLetGo();
    void SendAmmo(uint8_t id);
    // Steps the fire mode towards `wanted`, at most three times; true when it is reached.
    bool StepFireModeTo(int32_t wanted);
    // Takes the client's mode even within the gun's wait, which it keeps; ends
    // any run. `since` is when the change came in and `wait` the gun's wait then.
    void TakeFireMode(int32_t wanted, float since, float wait);
    void TakePendingFireMode();
    // Before a shot the client fired after turning its selector: the rounds a
    // run still owes are fired at once and the held-back change is taken.
    void CatchUpBeforeShot();
    // A burst's later rounds are still to be fired (a blocked trigger fires none).
    bool BurstUnderWay() const;
    void UpdateFire();
    // The owner's name for reports ("" without owner).
    const char* OwnerName() const;
};

// The level marker that places a new gun at the start of each round.
class GunSpawner : public ItemSpawner {
public:
    // Reads "GunId" (no property or no match: no row).
    void OnPrecreate(ObjectCreateRecord* record) override;
    // Round start: a due spawner with a row places a new gun.
    void Respawn();

    int32_t m_GunRow = -1;
};

// The sounds and blood of one character hit (bullets and the knife). `region`
// is PlayerDamageDecalTable::ApplyDecal's answer; 0 sends nothing.
void UTIL_SendImpactFX(const HitPair* pair, Actor* victim, uint32_t region, float damage);

// One entry and exit pair of node hits, as indices into the hits.
struct NodeHitPair {
    uint8_t m_Entry = 0;
    uint8_t m_Exit = 0;
};

// Pairs the node hits of one bullet, in order along it: a hit facing along the
// bullet is an exit without entry and is skipped; a missing exit makes the
// entry its own; two boxes whose faces lie within 2.5 units count as one.
// `firstOnly` (a shotgun pellet) keeps the first pair, unmerged. Writes at
// most `count` pairs and returns how many.
uint32_t GunServer_PairNodeHits(const ModelNodeHit* hits, uint32_t count, const Vector3& direction, bool firstOnly,
                                NodeHitPair* out);

// The gun row named `name`, or -1.
int32_t GunServer_FindRow(const char* name);

extern ClassDefinition g_ClassDef_GunServer;
extern ClassDefinition g_ClassDef_GunSpawner;
