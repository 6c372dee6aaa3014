// Projectiles: the explosion table, blasts by distance, armour and cover,
// flash and deafness, touches and impacts, fuses, clouds, the planted bomb's
// carrier, and the pool that never recycles what still lies in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/log.h"
#include "common/server_services.h"
#include "object/ai_player.h"
#include "object/game_server_shell.h"
#include "object/script_relays.h"
#include "object/gun_server.h"
#include "object/destructible.h"
#include "object/world_services.h"
#include "tests/object/equipment_world.h"
#include "tests/support/order_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_values.h"

namespace grenade_tests {

using kntest::kAlive;

ClassDefinition g_GrenadeBreakableClass =
    MakeClassDefinition<DestructibleModel>("KnGrenadeBreakable", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);
ClassDefinition g_GrenadeBoxClass =
    MakeClassDefinition<ModelCollisionBox>("KnGrenadeBox", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);

constexpr float kFarAway = 5000.0f;

class GrenadeTest : public kntest::EquipmentWorld {
protected:
    // B out of every blast unless a test brings him back.
    void SetUp() override {
        EquipmentWorld::SetUp();
        Place(B(), Vector3(kFarAway, 56.0f, kFarAway));
    }
    // A world object a projectile can touch.
    ObjectHandle Touchable() {
        ObjectCreateRecord record;
        const ObjectHandle object = core().CreatePlainObject(record);
        engine.SetObjectUserFlags(object, UF_SOLID_MODEL);
        return object;
    }
    Vector3 PositionOf(ObjectHandle object) {
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        return pos;
    }
    Vector3 VelocityOf(GrenadeBase* grenade) {
        Vector3 velocity;
        engine.Physics()->GetVelocity(grenade->m_hObject, &velocity);
        return velocity;
    }
    std::vector<uint8_t> LastBytesTo(ClientHandle client, uint8_t id) {
        auto sent = core().SentTo(client, id);
        return sent.empty() ? std::vector<uint8_t>() : sent.back().bytes;
    }
    // A team-1 fighter 20 units from team 0's planted bomb, set to defuse it:
    // the bomb has him as its carrier and his objective slot holds the kit.
    Actor* DefuserAtTheBomb(GrenadeBase** bombOut) {
        Actor* defuser = World().AddFighter("Defuser", 1, Vector3(0.0f, 56.0f, 1000.0f), 0.0f).actor;
        if (defuser == nullptr) return nullptr;
        GrenadeBase* bomb = Projectile(GRENADE_BOMB, A(), Vector3(0.0f, 56.0f, 1020.0f), 60.0f);
        bomb->SetTeam(0);
        bomb->OnActivate(defuser->m_hObject);
        *bombOut = bomb;
        return defuser;
    }
};

TEST_F(GrenadeTest, ExplosionTableGivesEachKindItsRadiusDamageAndFlash) {
    struct Case {
        int32_t kind;
        int32_t type;
        float radius, damage, flash;
    };
    const Case cases[] = {
        {GRENADE_FRAG, 0, 924.0f, 96.0f, 669.29f},      {GRENADE_FLASH, 1, 1120.0f, 3.0f, 779.53f},
        {GRENADE_BOMB, 2, 2800.0f, 300.0f, 0.0f},       {GRENADE_LAW, 3, 1680.0f, 180.0f, 590.55f},
        {GRENADE_SHELL, 4, 672.0f, 93.0f, 669.29f},     {GRENADE_REMOTE_C4, 5, 728.0f, 150.0f, 708.66f},
        {GRENADE_TIMED_C4, 6, 1120.0f, 210.0f, 708.66f}, {GRENADE_SMOKE, -1, 0, 0, 0},
        {GRENADE_GAS, -1, 0, 0, 0},                      {GRENADE_NONE, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(GrenadeBase::ExplosionTypeOf(c.kind), c.type);
        if (c.type < 0) continue;
        const ExplosionRow* row = GrenadeBase::GetExplosionRow(c.type);
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->Radius(), c.radius, 0.01f);
        EXPECT_NEAR(row->MaxDamage(), c.damage, 0.01f);
        EXPECT_NEAR(row->FlashRadius(), c.flash, 0.01f);
    }
    EXPECT_EQ(GrenadeBase::GetExplosionRow(7), nullptr);
    EXPECT_EQ(GrenadeBase::GetExplosionRow(-1), nullptr);
}

// (1 - 462 / 924) x 96 = 48, then the armour's share.
TEST_F(GrenadeTest, FragDamageFallsWithDistanceAndArmour) {
    const struct {
        uint32_t armour;
        float damage;
    } cases[] = {{255, 48.0f}, {0, 43.2f}, {1, 38.4f}, {2, 33.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.armour);
        A()->m_Health = A()->m_HealLimit = 100.0f;
        A()->m_ArmourType = c.armour;
        GrenadeBase* frag = Projectile(GRENADE_FRAG, B(), Vector3(0.0f, 56.0f, 462.0f), 3.0f);
        frag->Explode(nullptr);
        EXPECT_NEAR(A()->GetHealth(), 100.0f - c.damage, 0.01f);
        EXPECT_FALSE(frag->IsLive());
    }
}

// The segment to the body is blocked first; the eye and both sides must be
// blocked too before a character counts as covered.
TEST_F(GrenadeTest, ACharacterIsCoveredOnlyWhenAllFourSegmentsAreBlocked) {
    struct Case {
        bool body, eye, right, left;
        bool damaged;
    };
    const Case cases[] = {
        {false, false, false, false, true}, {true, false, false, false, true}, {true, true, false, false, true},
        {true, true, true, false, true},    {false, true, true, true, true},   {true, true, true, true, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.body << c.eye << c.right << c.left);
        x += 2000.0f;
        Place(A(), Vector3(x, 56.0f, 0.0f));
        A()->m_Health = A()->m_HealLimit = 100.0f;
        A()->m_ArmourType = Actor::kArmourNone;
        // Blast at body height 300 ahead: at z 150 the body segment passes y 56,
        // the eye segment y 83.5, the sides x +-8.
        auto block = [&](float dx, float y) {
            core().AddBox(Vector3(x + dx - 2.0f, y - 3.0f, 148.0f), Vector3(x + dx + 2.0f, y + 3.0f, 152.0f));
        };
        if (c.body) block(0.0f, 56.0f);
        if (c.eye) block(0.0f, 83.5f);
        if (c.right) block(8.0f, 56.0f);
        if (c.left) block(-8.0f, 56.0f);
        GrenadeBase* frag = Projectile(GRENADE_FRAG, B(), Vector3(x, 56.0f, 300.0f), 3.0f);
        frag->Explode(nullptr);
        if (c.damaged) {
            EXPECT_NEAR(A()->GetHealth(), 100.0f - (1.0f - 300.0f / 924.0f) * 96.0f, 0.01f);
        } else {
            EXPECT_EQ(A()->GetHealth(), 100.0f);
        }
    }
}

TEST_F(GrenadeTest, FlashAndDeafnessGoByDistanceViewAndNightVision) {
    struct Case {
        int32_t kind;
        float z;  // the blast on A's line of sight, behind him when negative
        bool nightVision;
        int flash;   // -1: no flash message
        int deafen;  // -1: no deafen message
    };
    const Case cases[] = {
        {GRENADE_FLASH, 1000.0f, false, 147, -1},  // (1 - 1000 / 2362.2) x 255, beyond the deafness radius
        {GRENADE_FLASH, -1000.0f, false, 5, -1},   // seen from behind
        {GRENADE_FLASH, 1000.0f, true, 255, -1},   // night vision engaged
        {GRENADE_FRAG, 500.0f, false, -1, 64},     // (1 - 500 / 669.29) x 255
        {GRENADE_BOMB, 500.0f, false, -1, -1},     // no flash radius at all
    };
    EquipItemServer* goggles = Give(A(), ITEM_NIGHT_VISION, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        core().ClearSentMessages();
        A()->m_Health = A()->m_HealLimit = 100.0f;
        goggles->m_State = c.nightVision ? EQUIP_STATE_WORN_ON : EQUIP_STATE_WORN_OFF;
        GrenadeBase* blast = Projectile(c.kind, B(), Vector3(0.0f, 56.0f, c.z), 60.0f);
        blast->ApplyExplosion(GrenadeBase::ExplosionTypeOf(c.kind), nullptr);
        const auto flash = LastBytesTo(World().a.client, MID_FLASH_EFFECT);
        const auto deafen = LastBytesTo(World().a.client, MID_DEAFEN);
        if (c.flash < 0) {
            EXPECT_TRUE(flash.empty());
        } else {
            ASSERT_EQ(flash.size(), 2u);
            EXPECT_EQ(flash[0], c.flash);
            EXPECT_EQ(flash[1], 0);
        }
        if (c.deafen < 0) {
            EXPECT_TRUE(deafen.empty());
        } else {
            ASSERT_EQ(deafen.size(), 1u);
            EXPECT_EQ(deafen[0], c.deafen);
        }
        ObjectLists::ReleaseGrenade(blast);
    }
}

// Rockets arm 50 units out, explode 15 units in front of a wall, vanish into
// the sky; an impact along the wall or without flight explodes in place.
TEST_F(GrenadeTest, RocketImpactsFollowTheWallAndTheSky) {
    Place(A(), Vector3(-kFarAway, 56.0f, -kFarAway));
    const PolyHandle wall = core().AddSlab(Vector3(0.0f, 0.0f, 300.0f), Vector3(0.0f, 0.0f, -1.0f), 4.0f, 0);
    const PolyHandle sky = core().AddSlab(Vector3(0.0f, 0.0f, 900.0f), Vector3(0.0f, 0.0f, -1.0f), 4.0f, 33);
    struct Case {
        const char* name;
        Vector3 at;
        Vector3 velocity;
        Vector3 normal;
        PolyHandle poly;
        bool live;         // still flying afterwards
        bool exploded;     // effect 26 sent
        Vector3 endPoint;  // where it is afterwards
    };
    const Vector3 n(0.0f, 0.0f, -1.0f);
    const Case cases[] = {
        {"30 out, no polygon", {0, 111, 130}, {0, 0, 2000}, {}, NO_POLY, true, false, {0, 111, 130}},
        {"slow, no polygon", {0, 111, 130}, {0, 0, 50}, {}, NO_POLY, false, true, {0, 111, 130}},
        {"wall", {0, 111, 290}, {0, 0, 2000}, n, wall, false, true, {0, 111, 285}},
        {"sky", {0, 111, 890}, {0, 0, 2000}, n, sky, false, false, {0, 111, 890}},
        {"along the wall", {0, 111, 290}, {2000, 0, 0}, n, wall, false, true, {0, 111, 290}},
        {"no flight", {0, 111, 290}, {0, 0, 0}, n, wall, false, true, {0, 111, 290}},
    };
    const ObjectHandle touched = Touchable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearSpecialEffects();
        GrenadeBase* rocket = Projectile(GRENADE_LAW, A(), Vector3(0.0f, 111.0f, 100.0f), 5.0f, Vector3(0, 0, 2000));
        engine.SetObjectPos(rocket->m_hObject, c.at);
        engine.Physics()->SetVelocity(rocket->m_hObject, c.velocity);
        core().SetLastCollision(c.normal, c.poly);
        engine.Touch(rocket->m_hObject, touched, 10.0f);
        EXPECT_EQ(rocket->IsLive(), c.live);
        bool exploded = false;
        for (const auto& effect : engine.EffectsAt()) exploded |= !effect.bytes.empty() && effect.bytes[0] == MID_GRENADE_DETONATE;
        EXPECT_EQ(exploded, c.exploded);
        kntest::ExpectVector(PositionOf(rocket->m_hObject), c.endPoint, 0.01f);
        ObjectLists::ReleaseGrenade(rocket);
    }
}

TEST_F(GrenadeTest, ThrownGrenadesBounceOrDropOnTouch) {
    struct Case {
        float force;
        Vector3 velocity;
        Vector3 after;
    };
    const Case cases[] = {
        {50.0f, {100, -300, 0}, {100, -261, 0}},  // hard: the normal's share shrinks by 0.13
        {5.0f, {300, -10, 0}, {0, -1, 0}},        // rolling sideways: straight down at 1
        {5.0f, {0, -300, 10}, {0, -300, 10}},     // already falling
        {-1.0f, {300, -10, 0}, {300, -10, 0}},    // a negative force is ignored
    };
    const ObjectHandle touched = Touchable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        GrenadeBase* frag = Projectile(GRENADE_FRAG, A(), Vector3(0, 10, 100), 3.0f, c.velocity);
        engine.Physics()->SetVelocity(frag->m_hObject, c.velocity);
        core().SetLastCollision(Vector3(0.0f, 1.0f, 0.0f), NO_POLY);
        engine.Touch(frag->m_hObject, touched, c.force);
        Vector3 velocity;
        engine.Physics()->GetVelocity(frag->m_hObject, &velocity);
        kntest::ExpectVector(velocity, c.after, 0.01f);
        ObjectLists::ReleaseGrenade(frag);
    }
}

// A weak destructible part breaks under a flying grenade, which flies on
// through from where it was; any other part is bounced off.
TEST_F(GrenadeTest, FlyingGrenadesBreakWeakDestructibles) {
    ClassDefinition* classes[] = {&g_GrenadeBreakableClass};
    engine.RegisterClasses(classes, 1);
    struct Case {
        int32_t ownerKind;
        float limit;
        bool breaks;
    };
    for (const Case& c : {Case{3, 50.0f, true}, Case{3, 150.0f, false}, Case{2, 50.0f, false}}) {
        SCOPED_TRACE(testing::Message() << c.ownerKind << " " << c.limit);
        auto* glass = Create<DestructibleModel>("KnGrenadeBreakable", Vector3(0, 10, 2200));
        engine.SetObjectUserFlags(glass->m_hObject, UF_DESTRUCTIBLE | UF_DAMAGEABLE);
        glass->m_Health = 10.0f;
        glass->m_Kind = c.ownerKind;
        glass->m_Enabled = 1;
        glass->m_DamageMask = 1;
        glass->m_CurrentHealth = c.limit;
        GrenadeBase* frag = Projectile(GRENADE_FRAG, A(), Vector3(0, 10, 2190), 3.0f, Vector3(0, 0, 500));
        core().SetLastCollision(Vector3(0.0f, 0.0f, -1.0f), NO_POLY);
        engine.Touch(frag->m_hObject, glass->m_hObject, 20.0f);
        EXPECT_EQ(glass->IsBroken(), c.breaks);
        engine.Physics()->SetVelocity(frag->m_hObject, Vector3());  // the engine's touch stopped it
        ObjectLists::UpdateGrenades();
        EXPECT_EQ(VelocityOf(frag) == Vector3(0, 0, 500), c.breaks) << "resynchronised on the next update";
        ObjectLists::ReleaseGrenade(frag);
    }
}

// Blasts reach every damageable object in sight: a crate made to break under
// grenades (damage type 2) or the bomb (type 3) takes the blast's damage;
// a hidden one is not there to be hit.
TEST_F(GrenadeTest, BlastsDamageDestructiblesMadeToBreakUnderThem) {
    ClassDefinition* classes[] = {&g_GrenadeBreakableClass};
    engine.RegisterClasses(classes, 1);
    struct Case {
        const char* name;
        int32_t kind;
        float distance;
        uint32_t mask;  // damage types the crate breaks under
        bool shown;
        float damage;
    };
    const Case cases[] = {
        {"frag", GRENADE_FRAG, 462.0f, 1u << 2, true, 48.0f},        // (1 - 462 / 924) x 96
        {"bomb", GRENADE_BOMB, 1400.0f, 1u << 3, true, 150.0f},      // (1 - 1400 / 2800) x 300
        {"rocket", GRENADE_LAW, 840.0f, 1u << 2, true, 90.0f},       // (1 - 840 / 1680) x 180
        {"hidden crate", GRENADE_FRAG, 462.0f, 1u << 2, false, 0.0f},
    };
    float x = -3000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x -= 3000.0f;
        auto* crate = Create<DestructibleModel>("KnGrenadeBreakable", Vector3(x, 10.0f, 0.0f));
        engine.SetObjectUserFlags(crate->m_hObject, UF_DESTRUCTIBLE | UF_DAMAGEABLE);
        engine.Common()->SetObjectFlags(crate->m_hObject, 0, c.shown ? OF_VISIBLE : 0);
        crate->m_Health = crate->m_CurrentHealth = 1000.0f;
        crate->m_Enabled = 1;
        crate->m_DamageMask = c.mask;
        GrenadeBase* blast = Projectile(c.kind, A(), Vector3(x, 10.0f, c.distance), 60.0f);
        blast->Explode(nullptr);
        EXPECT_NEAR(crate->m_CurrentHealth, 1000.0f - c.damage, 1.0f);
        ObjectLists::ReleaseAllGrenades();
    }
}

// A crate inside its own solid collision box is reached through the box,
// whether or not it can be used, with the distance to where the blast meets
// the box; a box of another model, or one switched off, still shelters it.
TEST_F(GrenadeTest, BlastsReachAModelThroughItsOwnCollisionBox) {
    ClassDefinition* classes[] = {&g_GrenadeBreakableClass, &g_GrenadeBoxClass};
    engine.RegisterClasses(classes, 2);
    enum Owner { kOwn, kOther };
    struct Case {
        const char* name;
        bool usable;
        Owner owner;
        bool solid;
        float damage;
    };
    const Case cases[] = {
        {"own box, usable crate", true, kOwn, true, 50.08f},     // (1 - 442 / 924) x 96
        {"own box, crate not usable", false, kOwn, true, 50.08f},
        {"another model's box", false, kOther, true, 0.0f},
        {"own box switched off", false, kOwn, false, 0.0f},
    };
    float x = -3000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x -= 3000.0f;
        auto* crate = Create<DestructibleModel>("KnGrenadeBreakable", Vector3(x, 10.0f, 0.0f));
        engine.SetObjectUserFlags(crate->m_hObject, UF_DESTRUCTIBLE | UF_DAMAGEABLE | (c.usable ? UF_USABLE : 0));
        engine.Common()->SetObjectFlags(crate->m_hObject, 0, OF_VISIBLE);
        crate->m_Health = crate->m_CurrentHealth = 1000.0f;
        crate->m_Enabled = 1;
        crate->m_DamageMask = 1u << 2;
        auto* other = Create<DestructibleModel>("KnGrenadeBreakable", Vector3(x + 500.0f, 10.0f, 0.0f));
        engine.SetObjectUserFlags(other->m_hObject, UF_DESTRUCTIBLE | UF_USABLE);

        auto* box = Create<ModelCollisionBox>("KnGrenadeBox", Vector3(x, 10.0f, 0.0f));
        ASSERT_NE(box, nullptr);
        engine.Common()->SetObjectFlags(box->m_hObject, 0, OF_RAY_HIT);
        g_pEnginePhysics->SetObjectDims(box->m_hObject, Vector3(20.0f, 20.0f, 20.0f));
        engine.SetObjectUserFlags(box->m_hObject, UF_COLLISION_BOX | UF_SOLID_MODEL);
        box->m_Solid = c.solid ? 1 : 0;
        box->m_hParent = c.owner == kOwn ? crate->m_hObject : other->m_hObject;

        GrenadeBase* blast = Projectile(GRENADE_FRAG, A(), Vector3(x, 10.0f, 462.0f), 60.0f);
        blast->Explode(nullptr);
        EXPECT_NEAR(crate->m_CurrentHealth, 1000.0f - c.damage, 1.0f);
        ObjectLists::ReleaseAllGrenades();
    }
}

// Placed charges go off under blasts of more than 60; other projectiles never.
TEST_F(GrenadeTest, PlacedChargesExplodeWhenBlasted) {
    struct Case {
        int32_t kind;
        uint16_t placed;
        uint8_t damageKind;
        uint32_t amount;
        bool explodes;
    };
    const Case cases[] = {
        {GRENADE_TIMED_C4, 1, 2, 61, true},  {GRENADE_TIMED_C4, 1, 3, 61, true}, {GRENADE_TIMED_C4, 1, 2, 60, false},
        {GRENADE_TIMED_C4, 1, 0, 500, false}, {GRENADE_FRAG, 0, 2, 61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " kind " << int(c.damageKind) << " " << c.amount);
        GrenadeBase* charge = Projectile(c.kind, A(), Vector3(0, 5, 3000), 5.0f, Vector3(), c.placed);
        charge->OnDamage(nullptr, c.damageKind, c.amount, 0, 0);
        EXPECT_EQ(charge->IsLive(), !c.explodes);
        ObjectLists::ReleaseGrenade(charge);
    }
}

// A row of charges each only in reach of the next goes off end to end within
// the first blast, however long the row players have laid.
TEST_F(GrenadeTest, RowOfPlacedChargesGoesOffEndToEnd) {
    std::vector<GrenadeBase*> row;
    for (int i = 0; i < 40; ++i)
        row.push_back(Projectile(GRENADE_TIMED_C4, A(), Vector3(700.0f * i, 5, 9000), 60.0f, Vector3(), 1));
    row.front()->Explode(nullptr);
    for (size_t i = 0; i < row.size(); ++i) EXPECT_FALSE(row[i]->IsLive()) << "charge " << i;
    ObjectLists::ReleaseAllGrenades();
}

TEST_F(GrenadeTest, FusesExplodeOrLeaveCloudsThatGasTheUnmasked) {
    GrenadeBase* frag = Projectile(GRENADE_FRAG, B(), Vector3(3000, 5, 3000), 3.0f);
    GrenadeBase* gas = Projectile(GRENADE_GAS, B(), Vector3(0, 56, 300), 4.0f);
    UpdateGrenadesAt(102.9f);
    EXPECT_TRUE(frag->IsLive());
    UpdateGrenadesAt(103.0f);
    EXPECT_EQ(frag->GetKind(), GRENADE_NONE) << "exploded and taken back by the pool";
    EXPECT_FALSE(A()->IsGassed());

    engine.ClearSpecialEffects();
    UpdateGrenadesAt(104.0f);
    ASSERT_FALSE(engine.EffectsAt().empty());
    standin::MessageDecoder cloud(core(), engine.EffectsAt().back().bytes);
    EXPECT_EQ(cloud.Byte(), MID_GRENADE_DETONATE);
    EXPECT_EQ(cloud.Object(), gas->m_hObject);
    EXPECT_EQ(cloud.Word(), GRENADE_GAS);
    EXPECT_EQ(cloud.Word(), 26);
    UpdateGrenadesAt(104.1f);
    EXPECT_TRUE(A()->IsGassed()) << "300 units from the cloud, no mask";
    UpdateGrenadesAt(123.9f);
    EXPECT_TRUE(gas->IsLive());
    UpdateGrenadesAt(124.0f);
    EXPECT_EQ(gas->GetKind(), GRENADE_NONE) << "the cloud is over after 20 s";
}

// The cloud gasses every living character of the player list inside it, bots
// and other AI characters too: they react by pausing and leaving their leader.
// An intelligence officer whose cameras (or team-mate's eyes) are inside it
// breathes none of it: his body is out of play.
TEST_F(GrenadeTest, GasCloudsGasBotsAndOtherAiCharactersToo) {
    struct Case {
        const char* name;
        int32_t aiKind;  // AITYPE_NONE: a human player
        Vector3 position;
        bool gassed;
        bool officer = false;
    };
    const Case cases[] = {
        {"human inside", AITYPE_NONE, Vector3(0, 56, 100), true},
        {"bot inside", AITYPE_BOT, Vector3(100, 56, 300), true},
        {"hostage inside", AITYPE_HOSTAGE, Vector3(-100, 56, 300), true},
        {"bot outside", AITYPE_BOT, Vector3(0, 56, 1000), false},
        {"officer watching from inside", AITYPE_NONE, Vector3(50, 56, 250), false, true},
    };
    ClassDefinition* aiClass[] = {&g_ClassDef_aiPlayer};
    engine.RegisterClasses(aiClass, 1);
    std::vector<Actor*> actors;
    for (const Case& c : cases) {
        ClassDefinition* cls = c.aiKind == AITYPE_NONE ? nullptr : &g_ClassDef_aiPlayer;
        Actor* actor = World().AddFighter(c.name, 1, c.position, 0.0f, c.aiKind == AITYPE_NONE, cls).actor;
        ASSERT_NE(actor, nullptr) << c.name;
        if (auto* ai = dynamic_cast<aiPlayer*>(actor)) ai->m_AiKind = c.aiKind;
        if (c.officer) actor->SetSpecialty(Actor::kSpecialtyIntelOfficer);
        Place(actor, c.position);
        actors.push_back(actor);
    }
    Projectile(GRENADE_GAS, B(), Vector3(0, 56, 300), 4.0f);
    UpdateGrenadesAt(104.0f);
    UpdateGrenadesAt(104.1f);
    for (size_t i = 0; i < actors.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(actors[i]->IsGassed(), cases[i].gassed);
        if (auto* ai = dynamic_cast<aiPlayer*>(actors[i])) {
            EXPECT_EQ(ai->m_GasUntil > 104.0f, cases[i].gassed) << "the AI pauses in the gas";
        }
    }
}

// However a projectile is spent, the pool hides it: no model, no gravity, no
// touches. The clients end a projectile's trail, loop and cloud sound only
// once it is hidden.
TEST_F(GrenadeTest, ASpentProjectileIsHiddenWhenThePoolTakesItBack) {
    struct Case {
        const char* name;
        int32_t kind;
        float fuse;
        std::vector<float> steps;  // engine times of the projectile steps
        bool roundReset;
    };
    const Case cases[] = {
        {"frag exploded", GRENADE_FRAG, 3.0f, {103.0f}, false},
        {"smoke cloud over", GRENADE_SMOKE, 4.0f, {104.0f, 124.0f}, false},
        {"rocket into the sky", GRENADE_LAW, 5.0f, {100.5f}, false},
        {"round reset in flight", GRENADE_FRAG, 3.0f, {100.5f}, true},
        {"round reset on a placed charge", GRENADE_REMOTE_C4, 0.0f, {100.5f}, true},
    };
    const PolyHandle sky = core().AddSlab(Vector3(0.0f, 0.0f, 900.0f), Vector3(0.0f, 0.0f, -1.0f), 4.0f, 33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetTime(100.0f);
        GrenadeBase* grenade = Projectile(c.kind, A(), Vector3(3000, 200, 3000), c.fuse, Vector3(0, 0, 300),
                                          c.kind == GRENADE_REMOTE_C4 ? 1 : 0);
        const ObjectHandle object = grenade->m_hObject;
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(object, &info));
        ASSERT_NE(info.flags0 & OF_VISIBLE, 0u);
        if (c.kind == GRENADE_LAW) {
            core().SetLastCollision(Vector3(0.0f, 0.0f, -1.0f), sky);
            engine.Touch(object, Touchable(), 10.0f);
        }
        for (float time : c.steps) UpdateGrenadesAt(time);
        if (c.roundReset) ObjectLists::ReleaseAllGrenades();
        ASSERT_EQ(grenade->GetKind(), GRENADE_NONE) << "back in the pool";
        ASSERT_TRUE(core().Inspect(object, &info));
        EXPECT_EQ(info.flags0 & (OF_VISIBLE | OF_GRAVITY | OF_TOUCH_NOTIFY), 0u);
        ObjectLists::ReleaseAllGrenades();
    }
}

// A projectile carries the effect a client joining now must play: a thrown
// grenade its flight, a lingering cloud its cloud, a ticking bomb its glow and
// digits; a spent projectile back in the pool and a defused bomb carry none.
TEST_F(GrenadeTest, AProjectileCarriesOnlyTheEffectStillToBeSeen) {
    struct Case {
        const char* name;
        int32_t kind;
        float fuse;
        float until;       // engine time of the last projectile step
        bool defuse;       // the bomb is defused after the steps
        int carried;       // the id the object carries; -1 none
    };
    const Case cases[] = {
        {"frag in flight", GRENADE_FRAG, 3.0f, 101.0f, false, MID_PLANTED_ITEM_FX},
        {"frag exploded", GRENADE_FRAG, 3.0f, 103.0f, false, -1},
        {"smoke cloud lingering", GRENADE_SMOKE, 4.0f, 110.0f, false, MID_GRENADE_DETONATE},
        {"smoke cloud over", GRENADE_SMOKE, 4.0f, 124.0f, false, -1},
        {"bomb ticking", GRENADE_BOMB, 60.0f, 101.0f, false, MID_PLANTED_ITEM_FX},
        {"bomb defused", GRENADE_BOMB, 60.0f, 101.0f, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearSpecialEffects();
        core().SetTime(100.0f);
        GrenadeBase* grenade = Projectile(c.kind, A(), Vector3(3000, 200, 3000), c.fuse);
        const ObjectHandle object = grenade->m_hObject;
        for (float time = 100.5f; time <= c.until; time += 0.5f) UpdateGrenadesAt(time);
        if (c.defuse) grenade->DetonateBomb();
        const std::vector<uint8_t>* carried = nullptr;
        for (const auto& effect : engine.SpecialEffects())
            if (effect.object == object) carried = &effect.bytes;
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->empty() ? -1 : (*carried)[0], c.carried);
        ObjectLists::ReleaseAllGrenades();
    }
}

// The kit stays while its carrier stands by the bomb alive; it goes when he
// walks 201 units off, dies, or leaves the game. Until the frame ends it is
// still in the world, closed to pick-up.
TEST_F(GrenadeTest, BombCarrierLosesTheKitWhenHeGoes) {
    struct Case {
        const char* name;
        float distance;
        int32_t lifeState;
        bool leaves;
        bool keeps;
    };
    const Case cases[] = {
        {"near", 199.0f, kAlive, false, true},
        {"201 units off", 201.0f, kAlive, false, false},
        {"dead", 0.0f, 5, false, false},
        {"left the game", 0.0f, kAlive, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrenadeBase* bomb = nullptr;
        Actor* defuser = DefuserAtTheBomb(&bomb);
        ASSERT_NE(defuser, nullptr);
        ASSERT_EQ(bomb->GetCarrier(), defuser);
        ItemBase* kit = defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM);
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->GetItemId(), ITEM_C4_DIFFUSE_BOMB);
        EXPECT_EQ(core().SentTo(defuser->GetClient(), MID_BOMB_PICKUP).size(), 1u);

        Place(defuser, Vector3(0.0f, 56.0f, 1020.0f + c.distance));
        defuser->m_LifeState = c.lifeState;
        if (c.leaves) defuser->ResetLinks();
        ObjectLists::UpdateGrenades();
        EXPECT_EQ(bomb->m_hCarrier != nullptr, c.keeps);
        if (!c.leaves) {
            EXPECT_EQ(defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM) != nullptr, c.keeps);
            EXPECT_EQ(core().SentTo(defuser->GetClient(), MID_BOMB_FX).size(), c.keeps ? 0u : 1u);
        }
        if (!c.keeps) {
            EXPECT_FALSE(kit->IsPickupAllowed());
        }
        ObjectLists::ReleaseGrenade(bomb);
    }
}

// A defuser killed at the bomb, or leaving the game there, leaves no defusing
// kit lying in the world: a kit picked up there would cut the wires of a bomb
// nobody is working on.
TEST_F(GrenadeTest, AKilledDefuserLeavesNoKitInTheWorld) {
    struct Case {
        const char* name;
        float damage;  // 0: the kill comes straight from Kill
        int32_t gib;
        bool leaves;  // no kill: he leaves the game at the bomb
    };
    const Case cases[] = {{"shot dead", 150.0f, 0, false},
                          {"killed", 0.0f, 0, false},
                          {"blown apart", 0.0f, 1, false},
                          {"left the game", 0.0f, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrenadeBase* bomb = nullptr;
        Actor* defuser = DefuserAtTheBomb(&bomb);
        ASSERT_NE(defuser, nullptr);
        ItemBase* kit = defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM);
        ASSERT_NE(kit, nullptr);
        ASSERT_EQ(defuser->GetInventory()->GetCurrentSlot(), INV_OBJECTIVE_ITEM);
        const ObjectHandle kitObject = kit->m_hObject;

        if (c.leaves) {
            defuser->ResetLinks();
        } else {
            if (c.damage > 0.0f)
                defuser->TakeDamage(c.damage, A(), nullptr, 1, 5);
            else
                defuser->Kill(A(), 5, c.gib);
            ASSERT_NE(defuser->GetLifeState(), kAlive);
        }
        ObjectLists::UpdateGrenades();
        EXPECT_EQ(bomb->m_hCarrier, nullptr);
        standin::ObjectInfo info;
        EXPECT_TRUE(!core().Inspect(kitObject, &info) || info.removing);
        EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), nullptr);
        ObjectLists::ReleaseGrenade(bomb);
    }
}

// Putting the kit away, dropping it or dying with it lets go of the bomb
// once: the client is told once, and shows the bomb's glow once.
TEST_F(GrenadeTest, ADefuserLettingGoOfTheKitIsToldOnce) {
    enum class Way { kSwitch, kDrop, kKilled };
    const std::pair<const char*, Way> cases[] = {
        {"switched to the knife", Way::kSwitch}, {"dropped", Way::kDrop}, {"killed", Way::kKilled}};
    for (const auto& [name, way] : cases) {
        SCOPED_TRACE(name);
        GrenadeBase* bomb = nullptr;
        Actor* defuser = DefuserAtTheBomb(&bomb);
        ASSERT_NE(defuser, nullptr);
        Give(defuser, ITEM_KNIFE, false);
        ASSERT_EQ(defuser->GetInventory()->GetCurrentSlot(), INV_OBJECTIVE_ITEM);
        core().ClearSentMessages();
        switch (way) {
            case Way::kSwitch: defuser->GetInventory()->SelectSlot(INV_KNIFE); break;
            case Way::kDrop: defuser->DropItemInSlot(INV_OBJECTIVE_ITEM); break;
            case Way::kKilled: defuser->Kill(A(), 5, 0); break;
        }
        EXPECT_EQ(defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), nullptr);
        EXPECT_EQ(bomb->m_hCarrier, nullptr);
        EXPECT_EQ(core().SentTo(defuser->GetClient(), MID_BOMB_FX).size(), 1u);
        ObjectLists::ReleaseGrenade(bomb);
    }
}

// A defuser who lives through the bomb going off (a dud hurts nobody) keeps no
// kit for it: his objective slot is free again and his client is told.
TEST_F(GrenadeTest, ADefuserWhoOutlivesTheBombGivesUpItsKit) {
    GrenadeBase* bomb = nullptr;
    Actor* defuser = DefuserAtTheBomb(&bomb);
    ASSERT_NE(defuser, nullptr);
    bomb->SetDud();
    ItemBase* kit = defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM);
    ASSERT_NE(kit, nullptr);
    const ObjectHandle kitObject = kit->m_hObject;
    core().ClearSentMessages();

    UpdateGrenadesAt(bomb->GetFuseEnd());
    UpdateGrenadesAt(core().Time() + 0.1f);  // the pool takes the spent bomb back
    ASSERT_FALSE(bomb->IsLive()) << "gone off";
    EXPECT_EQ(defuser->GetLifeState(), kAlive);
    EXPECT_EQ(defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), nullptr);
    standin::ObjectInfo info;
    EXPECT_TRUE(!core().Inspect(kitObject, &info) || info.removing);
    EXPECT_EQ(core().SentTo(defuser->GetClient(), MID_INVENTORY_REMOVE).size(), 1u);
}

// With two bombs planted (a level with two targets) the kit works on the bomb
// it was taken at: its wire defuses or sets off that one, putting it away
// lets go of that one, and the other bomb ticks on. Before, the kit always
// went to the bomb planted first, far off or already defused.
TEST_F(GrenadeTest, AKitWorksOnTheBombItWasTakenAt) {
    enum class Way { kRightWire, kWrongWire, kPutAway };
    const std::pair<const char*, Way> cases[] = {
        {"right wire", Way::kRightWire}, {"wrong wire", Way::kWrongWire}, {"put away", Way::kPutAway}};
    for (const auto& [name, way] : cases) {
        SCOPED_TRACE(name);
        GrenadeBase* other = Projectile(GRENADE_BOMB, A(), Vector3(3000.0f, 56.0f, -3000.0f), 60.0f);
        other->SetTeam(0);
        GrenadeBase* bomb = nullptr;
        Actor* defuser = DefuserAtTheBomb(&bomb);
        ASSERT_NE(defuser, nullptr);
        ASSERT_EQ(bomb->GetCarrier(), defuser);
        auto* kit = dynamic_cast<EquipItemServer*>(defuser->GetInventory()->GetItem(INV_OBJECTIVE_ITEM));
        ASSERT_NE(kit, nullptr);
        Give(defuser, ITEM_KNIFE, false);
        core().ClearSentMessages();
        if (way == Way::kPutAway) {
            defuser->GetInventory()->SelectSlot(INV_KNIFE);
            EXPECT_EQ(bomb->m_hCarrier, nullptr);
            const auto told = core().SentTo(defuser->GetClient(), MID_BOMB_FX);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].bytes.back(), 1) << "his bomb still ticks";
        } else {
            const int32_t code = 1;
            kit->m_WireCode = code;
            kit->m_State = EQUIP_STATE_ACTION;
            kit->m_StateTimer = 0.0f;
            const uint8_t wire = static_cast<uint8_t>(way == Way::kRightWire ? code : code + 1);
            auto cut = core().NewMessage();
            cut->WriteByte(wire);
            cut->ResetRead();
            kit->UsePrimary(cut.get());
            EXPECT_EQ(bomb->GetFuseEnd(), 0.0f) << "its fuse stopped";
            EXPECT_EQ(bomb->IsLive(), way == Way::kRightWire);
        }
        EXPECT_TRUE(other->IsLive());
        EXPECT_NE(other->GetFuseEnd(), 0.0f) << "the other bomb ticks on";
        ObjectLists::ReleaseAllGrenades();
        defuser->GetInventory()->RemoveObject(kit);
    }
}

// A thrower who leaves is forgotten by his projectiles: they still bounce,
// strike and explode, for nobody.
TEST_F(GrenadeTest, ARemovedThrowerIsForgotten) {
    Place(B(), Vector3(0.0f, 56.0f, 400.0f));
    GrenadeBase* frag = Projectile(GRENADE_FRAG, A(), Vector3(0.0f, 56.0f, 500.0f), 3.0f, Vector3(100, -300, 0));
    const PolyHandle wall = core().AddSlab(Vector3(0.0f, 0.0f, 3300.0f), Vector3(0.0f, 0.0f, -1.0f), 4.0f, 0);
    GrenadeBase* rocket = Projectile(GRENADE_LAW, A(), Vector3(0.0f, 111.0f, 3000.0f), 5.0f, Vector3(0, 0, 2000));
    A()->ResetLinks();
    EXPECT_EQ(frag->GetLauncher(), nullptr);
    EXPECT_EQ(rocket->GetLauncher(), nullptr);

    core().SetLastCollision(Vector3(0.0f, 1.0f, 0.0f), NO_POLY);
    engine.Touch(frag->m_hObject, Touchable(), 50.0f);
    kntest::ExpectVector(VelocityOf(frag), Vector3(100, -261, 0), 0.01f);  // a hard bounce
    engine.SetObjectPos(rocket->m_hObject, Vector3(0.0f, 111.0f, 3290.0f));
    core().SetLastCollision(Vector3(0.0f, 0.0f, -1.0f), wall);
    engine.Touch(rocket->m_hObject, Touchable(), 10.0f);
    EXPECT_FALSE(rocket->IsLive()) << "the rocket goes off on the wall";
    kntest::ExpectVector(PositionOf(rocket->m_hObject), Vector3(0.0f, 111.0f, 3285.0f), 0.01f);

    UpdateGrenadesAt(103.0f);
    EXPECT_LT(B()->GetHealth(), 100.0f);
}

// The pool of 50 recycles the oldest projectile in flight, never one that
// lies placed in the world.
TEST_F(GrenadeTest, PlantedBombAndPlacedChargesSurviveAFullPool) {
    GrenadeBase* bomb = Projectile(GRENADE_BOMB, A(), Vector3(0, 5, 2000), 60.0f);
    GrenadeBase* remote = Projectile(GRENADE_REMOTE_C4, A(), Vector3(10, 5, 2000), 0.0f, Vector3(), 1);
    for (int i = 0; i < 2 * ObjectLists::kGrenadeCount; ++i) {
        GrenadeBase* frag = Projectile(GRENADE_FRAG, A(), Vector3(20, 5, 2000), 3.0f);
        ASSERT_NE(frag, nullptr);
        ASSERT_NE(frag, bomb);
        ASSERT_NE(frag, remote);
    }
    EXPECT_EQ(bomb->GetKind(), GRENADE_BOMB);
    EXPECT_EQ(remote->GetKind(), GRENADE_REMOTE_C4);

    ObjectLists::ReleaseAllGrenades();
    for (int i = 0; i < ObjectLists::kGrenadeCount; ++i)
        ASSERT_NE(Projectile(GRENADE_TIMED_C4, A(), Vector3(30, 5, 2000), 5.0f, Vector3(), 1), nullptr);
    EXPECT_EQ(ObjectLists::AllocGrenade(), nullptr) << "only placed charges in flight: none to give";
}

// A Remote C4 goes off only at its launcher's hand: once he has left the
// game nobody can set it off, and a full pool takes it back like a
// projectile in flight; the charges of a player still in the game stay.
TEST_F(GrenadeTest, RemoteChargesOfAPlayerWhoLeftGiveWayToAFullPool) {
    GrenadeBase* kept = Projectile(GRENADE_REMOTE_C4, B(), Vector3(0, 5, 2000), 0.0f, Vector3(), 1);
    std::vector<GrenadeBase*> orphans;
    for (int i = 1; i < ObjectLists::kGrenadeCount; ++i)
        orphans.push_back(Projectile(GRENADE_REMOTE_C4, A(), Vector3(10, 5, 2000), 0.0f, Vector3(), 1));
    ASSERT_EQ(ObjectLists::AllocGrenade(), nullptr) << "placed charges of players in the game";
    A()->ResetLinks();
    std::set<GrenadeBase*> left(orphans.begin(), orphans.end());
    for (size_t i = 0; i < orphans.size(); ++i) {
        GrenadeBase* timed = Projectile(GRENADE_TIMED_C4, B(), Vector3(20, 5, 2000), 5.0f, Vector3(), 1);
        ASSERT_NE(timed, nullptr) << i;
        EXPECT_EQ(left.erase(timed), 1u) << "one of the charges nobody can set off";
    }
    EXPECT_EQ(ObjectLists::AllocGrenade(), nullptr);
    EXPECT_EQ(kept->GetKind(), GRENADE_REMOTE_C4);
    EXPECT_TRUE(kept->IsLive());
}

TEST_F(GrenadeTest, LauncherShellFliesFromTheGun) {
    const kntest::Fighter gunnerFighter = World().AddFighter("Gunner", 0, Vector3(0.0f, 56.0f, 2000.0f), 0.0f, false);
    Actor* gunner = gunnerFighter.actor;
    GunServer* launcher = World().Arm(gunnerFighter, "69A1");
    ASSERT_NE(launcher, nullptr);
    core().SetTime(110.0f);  // deployed
    launcher->OnFirePressed();
    GrenadeBase* shell = ObjectLists::NextGrenade(nullptr);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetKind(), GRENADE_SHELL);
    EXPECT_TRUE(shell->IsMoving());
    EXPECT_EQ(shell->GetLauncher(), gunner);
    EXPECT_FLOAT_EQ(shell->GetFuseEnd(), 113.0f);
    Vector3 velocity;
    engine.Physics()->GetVelocity(shell->m_hObject, &velocity);
    EXPECT_NEAR(velocity.Length(), 5000.0f, 0.5f);
}

// Straight up, straight down and at rest have no yaw; none leaves a NaN rotation.
TEST_F(GrenadeTest, VerticalAndRestingProjectilesHaveAFiniteOrientation) {
    for (const Vector3& velocity : {Vector3(0, 300, 0), Vector3(0, -300, 0), Vector3(), Vector3(0, 0, -300)}) {
        GrenadeBase* frag = Projectile(GRENADE_FRAG, A(), Vector3(0, 5, 2000), 3.0f, velocity);
        Rotation rotation;
        engine.GetObjectRotation(frag->m_hObject, &rotation);
        EXPECT_TRUE(std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                    std::isfinite(rotation.w));
        ObjectLists::ReleaseGrenade(frag);
    }
}

// A shell of the lesson game type for the life of the object; the fixture's
// log stays the one written to, the shell's own goes with the shell.
class LessonShell {
public:
    LessonShell() {
        m_TestLog = g_pServerLog;
        m_Shell = std::make_unique<GameServerShell>();
        m_ShellLog = g_pServerLog;
        g_pServerLog = m_TestLog;
        for (int i = 0; i < 4; ++i)
            m_Shell->m_StartRecord[GameServerShell::kGameTypeOffset + i] =
                static_cast<uint8_t>(kGameTypeScripted >> (8 * i));
    }
    ~LessonShell() {
        g_pServerLog = m_ShellLog;
        m_Shell.reset();
        g_pServerLog = m_TestLog;
    }
    LessonShell(const LessonShell&) = delete;
    LessonShell& operator=(const LessonShell&) = delete;

private:
    Log* m_TestLog = nullptr;
    Log* m_ShellLog = nullptr;
    std::unique_ptr<GameServerShell> m_Shell;
};

// In a lesson every rocket counts once towards the three the lesson waits
// for: one that goes on touching after its blast, or that grazes something
// before it is armed and then strikes, is still one rocket.
TEST_F(GrenadeTest, ALessonCountsEachRocketOnceHoweverOftenItTouches) {
    kntest::TempDir dir;
    core().SetDataRoot(dir.path().string());
    core().SetWriteRoot(dir.path().string());
    LessonShell shell;
    ClassDefinition* classes[] = {&g_ClassDef_WaitForThreeLAWTriggersHack, &kntest::g_OrderListenerClass};
    engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
    kntest::OrderListener* goal = kntest::MakeOrderListener(engine, "Goal");
    auto* hack = dynamic_cast<WaitForThreeLAWTriggersHack*>(
        engine.HandleToObject(engine.CreateWorldObject({"WaitForThreeLAWTriggersHack", {{"Target", "Goal"}}})));
    ASSERT_NE(hack, nullptr);
    hack->OnUpdate();
    Place(A(), Vector3(-kFarAway, 56.0f, -kFarAway));
    const ObjectHandle first = Touchable();
    const ObjectHandle second = Touchable();
    const Vector3 launch(0.0f, 111.0f, 100.0f);
    for (int rocket = 1; rocket <= 3; ++rocket) {
        SCOPED_TRACE(rocket);
        GrenadeBase* law = Projectile(rocket == 3 ? GRENADE_SHELL : GRENADE_LAW, A(), launch, 5.0f, Vector3(0, 0, 2000));
        core().SetLastCollision(Vector3(), NO_POLY);
        if (rocket == 2) {
            engine.Touch(law->m_hObject, first, 10.0f);  // at the launch point: not armed, flies on
            ASSERT_TRUE(law->IsLive());
        }
        engine.SetObjectPos(law->m_hObject, launch + Vector3(0, 0, 400));
        engine.Touch(law->m_hObject, first, 10.0f);
        engine.Touch(law->m_hObject, second, 10.0f);  // the same frame, after the blast
        EXPECT_FALSE(law->IsLive());
        EXPECT_EQ(hack->m_Count, rocket);
        EXPECT_EQ(goal->heard.size(), rocket == 3 ? 1u : 0u);
        UpdateGrenadesAt(100.5f + static_cast<float>(rocket));
    }
}

}  // namespace grenade_tests
