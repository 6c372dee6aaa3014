// Everything that flies, lies or ticks after an item let it go: hand
// grenades, the LAW rocket, the launcher shell, placed charges and the
// planted bomb. The objects are pooled by the object lists; a launch takes
// one, gives it a kind, model and fuse, and sets it moving; once spent, the
// pool takes it back.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class Actor;
class Bomb;

enum GrenadeKind : int32_t {
    GRENADE_FRAG = 0,
    GRENADE_SMOKE = 1,
    GRENADE_GAS = 2,
    GRENADE_FLASH = 3,
    GRENADE_BOMB = 4,  // the planted C4 bomb
    GRENADE_LAW = 5,
    GRENADE_SHELL = 6,  // the grenade launcher's shell
    GRENADE_TIMED_C4 = 7,
    GRENADE_REMOTE_C4 = 8,
    GRENADE_NONE = 9,  // pooled and idle
};

// One explosion type: an effect number the server does not read, then the
// radius, damage and flash-radius factors.
struct ExplosionRow {
    int32_t m_Effect;
    float m_Factors[3];

    float Radius() const { return m_Factors[0] * 2800.0f; }
    float MaxDamage() const { return m_Factors[1] * 300.0f; }
    float FlashRadius() const { return m_Factors[2] * 787.4f; }
};

class GrenadeBase : public BaseVirtual {
public:
    static constexpr int32_t kExplosionTypes = 7;
    static constexpr int32_t kNoExplosion = -1;

    GrenadeBase();
    ~GrenadeBase() override;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // The force comes as the bits of a float.
    void OnTouch(ObjectHandle object, uint32_t forceBits) override;
    // A character takes the planted bomb's defusing kit.
    void OnActivate(ObjectHandle activator) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;
    // The Bomb objective of a planted bomb.
    virtual void SetLinkedObject(ObjectHandle objective);
    virtual void SetDud() { m_Dud = 1; }
    virtual void SetTeam(int32_t team) { m_Team = team; }

    void Launch(int32_t kind, const char* model, const char* skin, uint32_t itemId, float fuse, uint16_t rolled,
                uint16_t placedCharge);
    // Records the launcher once per launch.
    void SetLauncher(Actor* launcher);
    void SetupMotion(const Vector3& position, const Vector3& velocity);
    // Per frame while moving, from the object lists.
    void Update();
    void Explode(const Vector3* position);
    void ApplyExplosion(int32_t type, const Vector3* position);
    // The planted bomb is defused: its fuse stops, it stays in the world.
    void DetonateBomb();
    // The carrier put the defusing kit away.
    void ReleaseCarrier();
    // Back to idle; called by the pool.
    void Reset();
    // A character leaves the game: it is no longer the launcher or the carrier.
    void ForgetCharacter(const Actor* character);

    static bool BlastObjectFilter(ObjectHandle object, void* user);
    // Points the explosions at the table; types at or past the bound count do nothing.
    static void BindExplosionTable();
    static const ExplosionRow* GetExplosionRow(int32_t type);
    // The explosion type of a projectile kind; kNoExplosion for kinds without one.
    static int32_t ExplosionTypeOf(int32_t kind);

    bool IsLive() const { return m_Live != 0; }
    bool IsMoving() const { return m_Moving != 0; }
    bool IsExploding() const { return m_Exploding != 0; }
    int32_t GetKind() const { return m_Kind; }
    float GetFuseEnd() const { return m_FuseEnd; }
    int32_t GetTeam() const { return m_Team; }
    uint32_t GetItemId() const { return m_ItemId; }
    // Increases with every launch: a holder of an older launch no longer holds it.
    uint32_t GetLaunchCount() const { return m_LaunchCount; }
    // The launcher and the carrier while they are in the world; null otherwise.
    Actor* GetLauncher() const;
    Actor* GetCarrier() const;
    Bomb* GetLinkedBomb() const;
    // A projectile the object lists may recycle: not a placed charge or
    // planted bomb that still lies in the world, and not in its own blast.
    bool IsRecyclable() const;

    // Fields in their documented order.
    uint8_t m_LauncherSet = 0;
    uint8_t m_Moving = 0;
    uint8_t m_Live = 0;  // the pool takes back a projectile whose flag is 0 after its update
    uint8_t m_Spare = 0;
    uint8_t m_PlacedCharge = 0;
    uint8_t m_Exploding = 0;
    ObjectHandle m_hLauncher = nullptr;
    uint32_t m_SpareWords[2] = {};
    float m_FuseEnd = 0.0f;    // 0: no fuse running
    float m_EffectEnd = 0.0f;  // end of a smoke or gas cloud; 0: none
    float m_Fuse = 0.0f;
    int32_t m_Kind = GRENADE_NONE;
    Vector3 m_LaunchPosition;
    Vector3 m_ResyncPosition;
    Vector3 m_ResyncVelocity;
    uint8_t m_Resync = 0;
    uint32_t m_ItemId = 0;
    ObjectHandle m_hCarrier = nullptr;       // holds the bomb's defusing kit
    ObjectHandle m_hLinkedObject = nullptr;  // the Bomb objective of a planted bomb
    uint8_t m_Dud = 0;
    int32_t m_Team = -1;
    float m_NextGasTime = 0.0f;
    uint32_t m_LaunchCount = 0;
    uint8_t m_LauncherGone = 0;  // the launcher left the game during this launch
    uint8_t m_LessonCounted = 0;  // this launch has been counted by a lesson waiting for rockets
    uint32_t m_AlertCount = 0;     // updates of this launch that have called the AI's grenade alert

private:
    void SendEffect(uint8_t id, bool withCode, uint16_t code, const Vector3& position);
    // Leaves the object carrying no effect, so that a client joining later plays none.
    void ClearCarriedEffect();
    void OrientAlong(const Vector3& velocity);
    void ImpactFuse(const Vector3& velocity, const CollisionInfo& collision);
    void ReleaseCarrierIfGone();
    // The defusing kit leaves the carrier's objective slot and the world.
    static void TakeKit(Actor* carrier);
    void GasNearbyPlayers();
    // The blast on one object; false when it is out of reach or covered.
    void BlastObject(ObjectHandle object, const ExplosionRow& row, int32_t type, const Vector3& centre);
    void SendBombFx(Actor* carrier);
};

// Holds one launch of a pooled projectile: resolves to null once the
// projectile has gone or been launched again for someone else.
struct GrenadeLink {
    ObjectHandle m_hObject = nullptr;
    uint32_t m_Launch = 0;

    void Set(const GrenadeBase* grenade);
    void Clear() { *this = GrenadeLink(); }
    GrenadeBase* Get() const;
};

extern ClassDefinition g_ClassDef_GrenadeBase;
