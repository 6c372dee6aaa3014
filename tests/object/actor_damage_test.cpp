/*
 * Exercises combat on server-side characters and checks the results: health, cash, kill credit,
 * dropped items, incapacitation, healing and idle kicks. Tests build characters through Make, act
 * on them with calls such as TakeDamage, Kill, OnDamage or Heal, then read back fields, recorded
 * messages, effects and log lines. The expected numbers rest on the options and the clock value of
 * 100 that SetUp fixes, and TearDown puts the changed options back. Make wipes the recorders each
 * time it succeeds, so characters must exist before the action whose output is inspected.
 * DamageShellTest adds a GameServerShell for the rules that depend on team records or the game
 * type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/equip_item_base.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/equipment_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/server_options.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/seam_trace.h"
#include "object/server_seams.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "tests/object/server_log_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Shared by the characters Make builds and by the socket registrations, so a socket set on this
// path applies to all of them.
constexpr const char* kModel = "/models/kn_damage_body.abc";
using kntest::kAlive;
// User flag bit that lets object damage reach a character. Make sets it, going down clears it, and
// a revived character must have it again before UTIL_DamageObject returns true.
constexpr uint32_t kDamageable = 0x2;
using enum kntest::Specialty;

class TestGun : public GunBase {};
class TestEquip : public EquipItemBase {};
// A plain object with no character or item behaviour, used as a foreign attachment on a body that
// is blown apart.
class Prop : public BaseVirtual {};

using kntest::g_NoProps;
// The names are specific to these tests because Make, MakeAi, MakeGun and MakeEquip look the
// classes up by string. A changed name must be changed in those lookups too.
ClassDefinition g_ActorClass = MakeClassDefinition<Actor>("KnDmgActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_AiClass = MakeClassDefinition<aiPlayer>("KnDmgAi", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_GunClass = MakeClassDefinition<TestGun>("KnDmgGun", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_EquipClass = MakeClassDefinition<TestEquip>("KnDmgEquip", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_PropClass = MakeClassDefinition<Prop>("KnDmgProp", &g_ClassDef_BaseVirtual, 0, g_NoProps);

std::vector<std::string> g_Trace;
void RecordCall(const char* call) { g_Trace.push_back(call); }

// Characters on team ids 0 and 1 (no Team objects), each with its own client,
// alive at full health with 1000 cash, listed as players.
class DamageTest : public kntest::BoundEngineTest {
protected:
    // The base fixture comes first because the later steps talk to the engine it binds. Classes
    // are registered before any test can create an object by class name.
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ActorClass, &g_AiClass, &g_GunClass, &g_EquipClass, &g_PropClass,
                                      &g_ClassDef_GunServer};
        // The count must match the array above: a smaller number would leave the last classes,
        // GunServer first, unregistered.
        engine.RegisterClasses(classes, 6);
        PlayerClassTable::Bind();
        GunTable::Bind();
        EquipmentTable::Bind();
        ObjectLists::Reserve();
        // The sockets get a default transform. The right_hand socket is not among them, so the
        // test that measures where an item falls registers it with its own height.
        for (const char* socket : {"primary_gun", "secondary_gun", "sidearm", "objective_item", "eyeball"})
            core().SetModelSocket(kModel, socket, Transform());
        serverLog = std::make_unique<kntest::ServerLogForTests>();
        // Must run before the assignments below, or the test values would be saved as the
        // originals and leak into later tests.
        saved = Options::Take();
        // These values are the base of the expected numbers. A 40 point hit on a team-mate becomes
        // 40 * 0.5 = 20, of which 20 * 0.5 = 10 is mirrored back, and the attacker is charged 50
        // cash.
        g_ServerOptions.m_FFTeam = 0.5f;
        g_ServerOptions.m_FFAllies = 0.5f;
        g_ServerOptions.m_MirrorDamage = 1;
        g_ServerOptions.m_MirrorDamagePercent = 0.5f;
        g_ServerOptions.m_MirrorCash = 50;
        // Seconds an attacker's record counts towards an assist. With the clock at 100, a record
        // made now runs out at 130.
        g_ServerOptions.m_KATime = 30.0f;
        g_ServerOptions.m_IncapacitatedTime = 30;
        g_Trace.clear();
        g_pfnSeamTrace = RecordCall;
        // Tests give absolute times, such as 100.8 for the pain sound limit, so they depend on
        // this start value.
        core().SetTime(100.0f);
    }
    // Undoes SetUp while the engine is still bound. The lists hold pointers to objects, so they
    // are emptied before the objects themselves are removed, and the base fixture goes down last.
    void TearDown() override {
        g_pfnSeamTrace = nullptr;
        saved.Put();
        serverLog.reset();
        ObjectLists::ClearDroppedObjects();
        ObjectLists::Reserve();
        engine.RemoveAllObjects();
        BoundEngineTest::TearDown();
    }

    template <class T = Actor>
    T* Make(int32_t team, int32_t specialty = kCommando, bool withClient = true, const char* cls = "KnDmgActor") {
        // Builds a character in two steps: the engine creates the object by class name, then the
        // fields the damage rules read are set directly. Returns null when the created object is
        // not a T, so cls and T have to agree.
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", kModel);
        auto* actor = dynamic_cast<T*>(engine.CreateObject(engine.GetClass(cls), &record));
        if (actor == nullptr) return nullptr;
        ObjectCreateRecord model;
        std::snprintf(model.m_Filename, sizeof(model.m_Filename), "%s", kModel);
        g_pEngineCommon->SetObjectFilenames(actor->m_hObject, &model);
        // Player index, name and client id come from the same counter: the first character is
        // index 1, name P1, client id 101. Tests that expect P1 or index bytes 1 and 2 rely on the
        // order in which characters are made.
        const int32_t index = nextIndex++;
        // Without a client the character has no connection of its own, which is how MakeAi builds
        // AI characters and how the fall test gets a bot-like actor.
        if (withClient) {
            char name[16];
            std::snprintf(name, sizeof(name), "P%d", index);
            actor->SetClient(engine.AddClient(static_cast<uint32_t>(100 + index), name));
        }
        char name[16];
        std::snprintf(name, sizeof(name), "P%d", index);
        actor->SetName(name);
        actor->SetPlayerIndex(index);
        actor->m_Team = team;
        actor->m_Specialty = specialty;
        actor->m_LifeState = kAlive;
        actor->m_Cash = 1000;
        // Adds the bit to the flags already present rather than replacing them.
        engine.SetObjectUserFlags(actor->m_hObject, engine.GetObjectUserFlags(actor->m_hObject) | kDamageable);
        // Rules that search the players, such as sniper pay, recon support and the VIP call, find
        // the character through this list. Tests that need a clean search call
        // ObjectLists::Reserve first.
        ObjectLists::AddPlayer(actor);
        // Drops whatever creation itself sent, so a test starts counting from zero. It also drops
        // the output of earlier actions: calling Make between an action and its checks would erase
        // the evidence.
        Forget();
        return actor;
    }
    // Goes through Make with no client, then sets the kind, which decides how damage is shared and
    // how a kill is scored.
    aiPlayer* MakeAi(int32_t kind, int32_t team) {
        aiPlayer* ai = Make<aiPlayer>(team, kCommando, false, "KnDmgAi");
        ai->m_AiKind = kind;
        ai->m_AlliedTeam = team;  // sides with its own team
        return ai;
    }
    // Position is held twice, in the actor and in the engine object, and both are set so that
    // distance rules and engine queries agree.
    void Place(Actor* actor, const Vector3& pos) {
        actor->m_Position = pos;
        engine.SetObjectPos(actor->m_hObject, pos);
    }
    TestGun* MakeGun(uint32_t id) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<TestGun*>(engine.CreateObject(engine.GetClass("KnDmgGun"), &record));
        // Ids are rows of the gun table; the two tens are the ammunition given, so the gun is not
        // empty when it enters an inventory.
        gun->SetItemWithAmmo(id, 0, 10, 10);
        return gun;
    }
    TestEquip* MakeEquip(uint32_t id) {
        ObjectCreateRecord record;
        auto* item = dynamic_cast<TestEquip*>(engine.CreateObject(engine.GetClass("KnDmgEquip"), &record));
        item->SetItem(id, kEquipUsesFromRow, 0);
        return item;
    }
    // Empties the recorders for messages, console lines, errors, debug lines, effects and the call
    // trace together. Health, cash and attacker records stay as they are, so a test can prepare a
    // victim, call this, and check only what follows.
    void Forget() {
        core().ClearSentMessages();
        core().ClearConsoleLines();
        core().ClearErrors();
        core().ClearDebugLines();
        engine.ClearSpecialEffects();
        g_Trace.clear();
    }
    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    // Matches on the client handle, so broadcasts, which carry a null client, are left out for an
    // actor that has a client.
    std::vector<standin::SentMessage> SentTo(uint8_t id, const Actor* actor) {
        std::vector<standin::SentMessage> out;
        for (const standin::SentMessage& m : Sent(id))
            if (m.client == actor->m_hClient) out.push_back(m);
        return out;
    }
    // Reads the first value only. It suits the cash messages, whose payload starts with the amount
    // as a long.
    int32_t LongOf(const standin::SentMessage& m) {
        standin::MessageDecoder d(core(), m);
        return d.Long();
    }
    // Searches for a part of a line, so callers can leave out names and prefixes that vary between
    // cases.
    bool Logged(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool Traced(const std::string& call) {
        for (const std::string& c : g_Trace)
            if (c == call) return true;
        return false;
    }
    // Hit direction passed to TakeDamage. Its z of 1 is what the hit reaction test expects to read
    // back from the effect.
    const Vector3 kFront{0.0f, 0.0f, 1.0f};

    std::unique_ptr<kntest::ServerLogForTests> serverLog;
    // The options these tests change.
    struct Options {
        // Take fills this struct by position, so the order of these fields must stay in step with
        // the list it returns. An option that a test changes but that is absent here is not
        // restored by TearDown.
        float ffTeam, ffAllies, mirrorPercent, kaTime;
        int32_t mirrorDamage, mirrorCash, incapacitated;
        static Options Take() {
            const ServerOptions& o = g_ServerOptions;
            return {o.m_FFTeam, o.m_FFAllies, o.m_MirrorDamagePercent, o.m_KATime, o.m_MirrorDamage, o.m_MirrorCash,
                    o.m_IncapacitatedTime};
        }
        // Writes back the same fields Take read; calling it on a default Options would set those
        // server options to zero.
        void Put() const {
            ServerOptions& o = g_ServerOptions;
            o.m_FFTeam = ffTeam;
            o.m_FFAllies = ffAllies;
            o.m_MirrorDamagePercent = mirrorPercent;
            o.m_KATime = kaTime;
            o.m_MirrorDamage = mirrorDamage;
            o.m_MirrorCash = mirrorCash;
            o.m_IncapacitatedTime = incapacitated;
        }
    };
    Options saved{};
    // The fixture is built anew for each test, so numbering restarts at 1 there, but it keeps
    // counting across the cases of one test.
    int32_t nextIndex = 1;
};

// --- Damage ------------------------------------------------------------------

TEST_F(DamageTest, FriendlyFireScalesChargesAndMirrors) {
    // Each row changes the attacker's side, the item or the mirror options, and states both
    // characters' health and the attacker's cash after one 40 point hit.
    struct Case {
        const char* name;
        int32_t attackerTeam;
        int32_t item;
        int32_t mirrorDamage;
        int32_t mirrorCash;
        int32_t attackerCash;
        float victimHealth;
        float attackerHealth;
        int32_t cashAfter;
        int32_t charged;  // the amount message 99 names, 0 none
    };
    // An enemy's hit lands in full: 100 - 40 = 60. From a team-mate it is halved to 20, leaving
    // 80, and half of that returns, leaving the attacker 90. Items 78 and 79 keep the halving but
    // neither mirror nor charge. A mirror cash of 0 or below charges nothing, while switching
    // mirror damage off leaves the charge in place.
    const Case cases[] = {
        {"enemy", 1, 64, 1, 50, 1000, 60.0f, 100.0f, 1000, 0},
        {"team-mate grenade, poor thrower", 0, 64, 1, 50, 30, 80.0f, 90.0f, 0, 50},
        {"team-mate, mirror off", 0, 5, 0, 50, 1000, 80.0f, 100.0f, 950, 50},
        {"team-mate, mirrorcash 0", 0, 5, 1, 0, 1000, 80.0f, 90.0f, 1000, 0},
        {"team-mate, mirrorcash -50", 0, 5, 1, -50, 1000, 80.0f, 90.0f, 1000, 0},
        {"team-mate C4 bomb", 0, 78, 1, 50, 1000, 80.0f, 100.0f, 1000, 0},
        {"team-mate C4 diffuse bomb", 0, 79, 1, 50, 1000, 80.0f, 100.0f, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ServerOptions.m_MirrorDamage = c.mirrorDamage;
        g_ServerOptions.m_MirrorCash = c.mirrorCash;
        Actor* victim = Make(0);
        Actor* attacker = Make(c.attackerTeam);
        attacker->m_Cash = c.attackerCash;
        Forget();
        victim->TakeDamage(40.0f, attacker, &kFront, 1, c.item);
        EXPECT_FLOAT_EQ(victim->GetHealth(), c.victimHealth);
        EXPECT_FLOAT_EQ(attacker->GetHealth(), c.attackerHealth);
        EXPECT_EQ(attacker->GetCash(), c.cashAfter);
        const auto charges = Sent(MID_CASH_SUBTRACT);
        // An assertion rather than an expectation, because the lines below index the first charge.
        ASSERT_EQ(charges.size(), c.charged ? 1u : 0u);
        if (c.charged) {
            EXPECT_EQ(charges[0].client, attacker->m_hClient);
            EXPECT_EQ(LongOf(charges[0]), c.charged);  // 50 even when less was taken
        }
        // The poor thrower owns 30 and owes 50. His cash stops at 0, the message still names 50,
        // and the log states the 30 really taken.
        if (c.attackerCash == 30) {
            EXPECT_TRUE(Logged("sub cash $30"));
        }
    }
}

TEST_F(DamageTest, AnAttackerThatIsNoPlayerCharacterIsExemptAndCannotHurtPlayerOnlyShowsTheHit) {
    Actor* victim = Make(0);
    Actor* gunner = Make(0);
    gunner->m_Kind = 3;  // a mounted gun
    // The gunner is on the victim's own team, so without the exemption the hit would be halved to
    // 20 and cost him 50. It lands in full instead, 100 - 40 = 60, at no charge.
    victim->TakeDamage(40.0f, gunner, &kFront, 1, 5);
    EXPECT_FLOAT_EQ(victim->GetHealth(), 60.0f);
    EXPECT_EQ(gunner->GetCash(), 1000);
    EXPECT_TRUE(Sent(MID_CASH_SUBTRACT).empty());

    Actor* harmless = Make(1);
    harmless->m_CannotHurtPlayer = 1;
    Forget();
    victim->TakeDamage(40.0f, harmless, &kFront, 1, 5);
    // Health stays at the 60 left by the first hit, and no health message goes out, yet one effect
    // is recorded: the hit is shown without being applied.
    EXPECT_FLOAT_EQ(victim->GetHealth(), 60.0f);
    EXPECT_EQ(engine.EffectsAt().size(), 1u);
    EXPECT_TRUE(Sent(MID_CLIENT_HEALTH_STATE).empty());
}

TEST_F(DamageTest, OnlyTheLivingTakeDamageAndOnlyTheDeadStillShowHits) {
    struct Case {
        int32_t state;
        size_t effects;
    };
    // Of these states only 6 still shows the hit. None of them loses health or causes a message,
    // so the check for an empty message list covers cash and health traffic alike.
    for (const Case& c : {Case{4, 0}, Case{5, 0}, Case{6, 1}, Case{7, 0}}) {
        SCOPED_TRACE(c.state);
        Actor* victim = Make(0);
        Actor* attacker = Make(1);
        victim->m_LifeState = c.state;
        victim->TakeDamage(40.0f, attacker, &kFront, 1, 5);
        EXPECT_FLOAT_EQ(victim->GetHealth(), 100.0f);
        EXPECT_EQ(engine.EffectsAt().size(), c.effects);
        EXPECT_TRUE(core().SentMessages().empty());
    }
}

// The client knows zones 0-21 only.
TEST_F(DamageTest, TheHitReactionGoesOutForZones0To21WithADirection) {
    struct Case {
        int32_t zone;
        bool direction;
        bool sent;
    };
    // The pairs 21 and 22, and 0 and -1, sit on both sides of the limits. The last case has a
    // valid zone but no direction, and that alone stops the effect.
    for (const Case& c : {Case{0, true, true}, Case{21, true, true}, Case{22, true, false}, Case{-1, true, false},
                          Case{3, false, false}}) {
        SCOPED_TRACE(c.zone);
        Actor* victim = Make(0);
        Place(victim, Vector3(5.0f, 6.0f, 7.0f));
        victim->SendHitZoneEffect(c.direction ? &kFront : nullptr, c.zone);
        ASSERT_EQ(engine.EffectsAt().size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        // The payload is read in the order it is written: message id, player index, zone,
        // direction. AtEnd then proves that nothing follows, so an added field would fail here.
        const standin::EffectAtRecord& effect = engine.EffectsAt()[0];
        EXPECT_EQ(effect.flags, 1u);
        EXPECT_FLOAT_EQ(effect.pos.x, 5.0f);
        standin::MessageDecoder d(core(), effect.bytes);
        EXPECT_EQ(d.Byte(), MID_HIT_REACTION);
        EXPECT_EQ(d.Byte(), victim->GetPlayerIndex());
        EXPECT_EQ(d.Byte(), c.zone);
        EXPECT_FLOAT_EQ(d.Vec().z, 1.0f);
        EXPECT_TRUE(d.AtEnd());
    }
}

TEST_F(DamageTest, HealthMustStayAtLeastOneAndAKillingHitRemembersItsZone) {
    struct Case {
        float amount;
        int32_t state;
        size_t effects;
    };
    // A hit of 99 leaves exactly 1 and the victim lives. One of 99.5 would leave 0.5, below 1, so
    // he enters state 5 and GetHealth reads 0. A killing hit shows no hit reaction, hence the
    // effect count of 0.
    for (const Case& c : {Case{99.0f, kAlive, 1}, Case{99.5f, 5, 0}, Case{150.0f, 5, 0}}) {
        SCOPED_TRACE(c.amount);
        Actor* victim = Make(0);
        Actor* attacker = Make(1);
        victim->TakeDamage(c.amount, attacker, &kFront, 7, 5);
        EXPECT_EQ(victim->GetLifeState(), c.state);
        EXPECT_EQ(engine.EffectsAt().size(), c.effects);
        if (c.state == 5) {
            EXPECT_EQ(victim->m_LastHitZone, 7);
            EXPECT_FLOAT_EQ(victim->GetHealth(), 0.0f);
        }
        ASSERT_FALSE(Sent(MID_CLIENT_HEALTH_STATE).empty());  // the health goes out after the death
        EXPECT_EQ(SentTo(MID_HEALTH, victim).size(), 1u);
    }
}

TEST_F(DamageTest, ANonFiniteAmountDoesNoDamage) {
    Actor* victim = Make(0);
    Actor* attacker = Make(1);
    // NaN fails every ordered comparison and infinity would drive the health to minus infinity, so
    // both have to be stopped before the subtraction.
    victim->TakeDamage(std::nanf(""), attacker, &kFront, 1, 5);
    victim->TakeDamage(INFINITY, attacker, &kFront, 1, 5);
    EXPECT_FLOAT_EQ(victim->GetHealth(), 100.0f);
    EXPECT_EQ(victim->GetLifeState(), kAlive);
}

// An own-team attacker meets both the team rule and the allied rule of AI
// victims; a team-mate bot, whose allied team is its own, costs one charge a
// hit, as a team-mate player does.
TEST_F(DamageTest, AiVictimsTakeTheAlliedShareByKindAndChargeTheirAllies) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t attackerTeam;
        float health;
        int32_t cash;
    };
    // The two shares multiply. A team-mate's 40 on a hostage or policeman becomes 40 * 0.5 * 0.5 =
    // 10 and costs two charges of 50, leaving 900. An enemy's hit is halved on hostages and
    // civilians but not on police or bots. A bot hit by its own team is halved once and costs one
    // charge, leaving 950.
    const Case cases[] = {
        {"hostage, enemy", AITYPE_HOSTAGE, 1, 80.0f, 1000}, {"hostage, own team", AITYPE_HOSTAGE, 0, 90.0f, 900},
        {"civilian, enemy", AITYPE_CIVILIAN, 1, 80.0f, 1000}, {"police, enemy", AITYPE_POLICE, 1, 60.0f, 1000},
        {"police, own team", AITYPE_POLICE, 0, 90.0f, 900},   {"bot, enemy", AITYPE_BOT, 1, 60.0f, 1000},
        {"bot, own team", AITYPE_BOT, 0, 80.0f, 950},
    };
    // Keeps the mirrored share from touching the attacker, so the table has to account only for
    // the victim's health and the cash.
    g_ServerOptions.m_MirrorDamage = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = MakeAi(c.kind, 0);
        Actor* attacker = Make(c.attackerTeam);
        ai->TakeDamage(40.0f, attacker, &kFront, 1, 5);
        EXPECT_FLOAT_EQ(ai->GetHealth(), c.health);
        EXPECT_EQ(attacker->GetCash(), c.cash);
    }
}

// A hostage's killer pays the level's penalty by side; a negative penalty
// (a mistyped level value) charges nothing rather than paying the killer.
TEST_F(DamageTest, AHostagesKillerPaysThePenaltyOfHisSide) {
    struct Case {
        const char* name;
        int32_t killerTeam;
        int32_t allied, enemy;
        int32_t cash;
    };
    // The killer starts with 1000, so the penalties leave 1000 - 900 = 100 on the hostage's own
    // side and 1000 - 750 = 250 on the other. The two penalties differ so that a mix-up of sides
    // shows.
    const Case cases[] = {
        {"own side", 0, 900, 750, 100},
        {"other side", 1, 900, 750, 250},
        {"own side, no penalty", 0, 0, 750, 1000},
        {"own side, negative penalty", 0, -500, 750, 1000},
        {"other side, negative penalty", 1, 900, -2000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* hostage = MakeAi(AITYPE_HOSTAGE, 0);
        hostage->m_CashPenaltyAllied = c.allied;
        hostage->m_CashPenaltyEnemy = c.enemy;
        Actor* killer = Make(c.killerTeam);
        hostage->Kill(killer, 5, 0);
        EXPECT_EQ(killer->GetCash(), c.cash);
        // Checks the messages as well as the cash, since a negative amount could reach the client
        // even when the balance is right.
        for (const standin::SentMessage& m : SentTo(MID_CASH_SUBTRACT, killer)) EXPECT_GE(LongOf(m), 0);
    }
}

// --- Recent attackers ------------------------------------------------------

TEST_F(DamageTest, AFourthAttackerTakesTheRecordClosestToRunningOut) {
    Actor* victim = Make(0);
    Actor* a[4] = {Make(1), Make(1), Make(1), Make(1)};
    // With a window of 30 seconds these records run out at 130, 125 and 128. The oldest is in the
    // middle slot, so replacing the first or the last one would be caught.
    const float times[3] = {100.0f, 95.0f, 98.0f};  // record 1 runs out first
    for (int i = 0; i < 3; ++i) {
        core().SetTime(times[i]);
        victim->TakeDamage(1.0f, a[i], &kFront, 1, 5);
    }
    core().SetTime(101.0f);
    victim->TakeDamage(1.0f, a[3], &kFront, 1, 5);
    // The victim keeps three records. Only slot 1 changes hands; the others stay in place, so the
    // order of the slots is not the order of the hits.
    EXPECT_EQ(victim->m_RecentAttackers[0].m_pAttacker, a[0]);
    EXPECT_EQ(victim->m_RecentAttackers[1].m_pAttacker, a[3]);
    EXPECT_EQ(victim->m_RecentAttackers[2].m_pAttacker, a[2]);
    EXPECT_FLOAT_EQ(victim->m_RecentAttackers[1].m_Timer.m_StartTime, 101.0f);

    // The same attacker restarts its own record.
    core().SetTime(102.0f);
    victim->TakeDamage(1.0f, a[0], &kFront, 1, 5);
    // The record of a[0] now lasts until 132. No second record is made for him, which would have
    // pushed out a[2].
    EXPECT_FLOAT_EQ(victim->m_RecentAttackers[0].m_Timer.m_StartTime, 102.0f);
    EXPECT_EQ(victim->m_RecentAttackers[2].m_pAttacker, a[2]);

    // Expired records are freed by the frame update.
    core().SetTime(129.0f);
    victim->ExpireAttackers();
    EXPECT_EQ(victim->m_RecentAttackers[2].m_pAttacker, nullptr);
    EXPECT_EQ(victim->m_RecentAttackers[0].m_pAttacker, a[0]);
}

TEST_F(DamageTest, TeamMatesAndHitsOnHostagesAreNotRecorded) {
    Actor* victim = Make(0);
    victim->TakeDamage(1.0f, Make(0), &kFront, 1, 5);
    aiPlayer* hostage = MakeAi(AITYPE_HOSTAGE, 0);
    hostage->TakeDamage(1.0f, Make(1), &kFront, 1, 5);
    aiPlayer* bot = MakeAi(AITYPE_BOT, 0);
    Actor* enemy = Make(1);
    bot->TakeDamage(1.0f, enemy, &kFront, 1, 5);
    // A freed or unused record has a null attacker, so slot 0 tells whether the first hit was
    // recorded. The bot is the counterexample: an AI victim can hold records, a hostage does not.
    EXPECT_EQ(victim->m_RecentAttackers[0].m_pAttacker, nullptr);
    EXPECT_EQ(hostage->m_RecentAttackers[0].m_pAttacker, nullptr);
    EXPECT_EQ(bot->m_RecentAttackers[0].m_pAttacker, enemy);
}

// --- Kills and scoring -------------------------------------------------------

TEST_F(DamageTest, AnEnemyKillScoresAndTellsEveryClient) {
    Actor* victim = Make(0);
    Actor* killer = Make(1);
    // Calls Kill directly, without a preceding hit, so scoring is tested apart from damage. The
    // victim was made first and has index 1, the killer index 2.
    victim->Kill(killer, 5, 0);
    EXPECT_EQ(victim->GetLifeState(), 5);
    EXPECT_EQ(victim->GetDeaths(), 1);
    EXPECT_EQ(killer->GetFrags(), 1);
    EXPECT_TRUE(Logged("killed \"P1<"));

    const auto death = Sent(MID_DEATH);
    ASSERT_EQ(death.size(), 1u);
    // A null client marks a message for everyone. The death message carries the victim's index and
    // the item.
    EXPECT_EQ(death[0].client, nullptr);
    EXPECT_EQ(death[0].flags, 0x80u);
    standin::MessageDecoder d(core(), death[0]);
    EXPECT_EQ(d.Byte(), 1);
    EXPECT_EQ(d.Long(), 5);

    const auto kill = Sent(MID_KILL);
    ASSERT_EQ(kill.size(), 1u);
    EXPECT_EQ(kill[0].client, nullptr);
    EXPECT_EQ(kill[0].flags, 1u);
    standin::MessageDecoder k(core(), kill[0]);
    // The order is killer, victim, item. A swap would credit the wrong player on each client's
    // screen.
    EXPECT_EQ(k.Byte(), 2);
    EXPECT_EQ(k.Byte(), 1);
    EXPECT_EQ(k.Byte(), 5);
    EXPECT_TRUE(k.AtEnd());
    const auto money = SentTo(MID_CASH_ADD, killer);
    ASSERT_EQ(money.size(), 1u);
    EXPECT_EQ(LongOf(money[0]), 300);
}

TEST_F(DamageTest, KillMoneyFollowsTheKillersClass) {
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t item;
        int32_t money;
    };
    // The amounts depend on the class, and for the demoman on the item too: 64 and 96 pay 300,
    // while 5 and 97 pay 200, so 96 is the last item at the higher rate. A sniper with no
    // team-mate near the victim gets the low rate.
    const Case cases[] = {
        {"commando", kCommando, 5, 300}, {"recon", kRecon, 5, 200},        {"heavy", kHeavy, 5, 300},
        {"sniper alone", kSniper, 5, 200}, {"medic", kMedic, 5, 200},      {"demoman gun", kDemoman, 5, 200},
        {"demoman frag", kDemoman, 64, 300}, {"demoman at 96", kDemoman, 96, 300},
        {"demoman at 97", kDemoman, 97, 200}, {"vip", kVip, 5, 0},          {"intelofficer", kIntel, 5, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* victim = Make(0);
        Actor* killer = Make(1, c.specialty);
        victim->Kill(killer, c.item, 0);
        EXPECT_EQ(killer->GetCash(), 1000 + c.money);
        EXPECT_EQ(killer->GetFrags(), 1);
        // An intelligence officer is not expected to score, so the kill is reported as an error,
        // but the frag and 250 cash are still given.
        EXPECT_EQ(core().Errors().size(), c.specialty == kIntel ? 1u : 0u);
        if (c.specialty == kIntel) {
            EXPECT_EQ(core().Errors()[0].text,
                      std::string(killer->GetName()) + " is an Intel Officer, they cannot have killed!");
        }
        ObjectLists::Reserve();  // a fresh player list per case
    }
}

TEST_F(DamageTest, ASniperEarnsMoreWithATeamMateNearTheVictimMostWithTheVip) {
    struct Mate {
        int32_t specialty;
        float distance;
        int32_t state;
    };
    struct Case {
        const char* name;
        std::vector<Mate> mates;
        int32_t money;
    };
    // Near means up to 720 units, inclusive: 720 pays 300 and 721 pays 200. A mate counts only
    // when alive. The last two rows require the search to go on past the first mate, because a VIP
    // later in the list raises the pay to 400, but only when he is near too.
    const Case cases[] = {
        {"mate at 720", {{kMedic, 720.0f, kAlive}}, 300},
        {"mate at 721", {{kMedic, 721.0f, kAlive}}, 200},
        {"dead mate", {{kMedic, 100.0f, 6}}, 200},
        {"vip near", {{kVip, 100.0f, kAlive}}, 400},
        {"mate then far vip", {{kMedic, 100.0f, kAlive}, {kVip, 800.0f, kAlive}}, 300},
        {"mate then near vip", {{kMedic, 100.0f, kAlive}, {kVip, 700.0f, kAlive}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, mates from an earlier case would still be listed beside the new victim and
        // raise the pay.
        ObjectLists::Reserve();
        Actor* victim = Make(0);
        Actor* sniper = Make(1, kSniper);
        // Keeps the sniper far from the victim, so the pay cannot come from his own position.
        Place(sniper, Vector3(5000.0f, 0.0f, 0.0f));
        for (const Mate& m : c.mates) {
            Actor* mate = Make(1, m.specialty);
            mate->m_LifeState = m.state;
            Place(mate, Vector3(m.distance, 0.0f, 0.0f));
        }
        victim->Kill(sniper, 5, 0);
        EXPECT_EQ(sniper->GetCash(), 1000 + c.money);
    }
}

TEST_F(DamageTest, ATeamKillCostsTheKillerAndLeavesTheVictimsDeaths) {
    Actor* victim = Make(0);
    Actor* killer = Make(0);
    // Less than the team kill costs: the 700 is cut to the 300 he owns, his cash stops at 0, and
    // the message still names 700 while the log gives 300.
    killer->m_Cash = 300;
    victim->Kill(killer, 5, 0);
    EXPECT_EQ(victim->GetDeaths(), 0);
    EXPECT_EQ(killer->GetFrags(), -1);
    EXPECT_EQ(killer->m_TeamKills, 1);
    EXPECT_EQ(killer->GetCash(), 0);
    const auto charge = SentTo(MID_CASH_SUBTRACT, killer);
    ASSERT_EQ(charge.size(), 1u);
    EXPECT_EQ(LongOf(charge[0]), 700);
    EXPECT_TRUE(Logged("sub cash $300"));
    EXPECT_TRUE(Logged("teamkilled"));

    Actor* bombed = Make(0);
    Actor* bomber = Make(0);
    // Item 78 on a team-mate costs the bomber nothing: no lost frag, no team kill, no cash.
    bombed->Kill(bomber, 78, 0);
    EXPECT_EQ(bomber->GetFrags(), 0);
    EXPECT_EQ(bomber->m_TeamKills, 0);
    EXPECT_EQ(bomber->GetCash(), 1000);
    EXPECT_EQ(bombed->m_GibFlag, 1);  // the bomb always gibs
}

TEST_F(DamageTest, SuicidesCountADeathExceptForTheBombs) {
    struct Case {
        int32_t item;
        int32_t deaths;
        bool spawnTimeKept;
        bool logged;
        bool debugLine;
    };
    // The item decides what a self-kill costs. 255 and 130 reset the spawn time and count a death;
    // 131 counts the death but keeps the spawn time; 78 does neither and is not logged as a
    // suicide. Only 255 leaves no debug line.
    for (const Case& c : {Case{255, 1, false, true, false}, Case{130, 1, false, true, true},
                          Case{131, 1, true, true, true}, Case{78, 0, true, false, true}}) {
        SCOPED_TRACE(c.item);
        Actor* actor = Make(0);
        // Any value other than 0 works here; it makes a reset to 0 visible.
        actor->m_SpawnTime = 50.0f;
        actor->Kill(actor, c.item, 0);
        EXPECT_EQ(actor->GetLifeState(), 5);
        EXPECT_EQ(actor->GetDeaths(), c.deaths);
        EXPECT_EQ(actor->m_SpawnTime, c.spawnTimeKept ? 50.0f : 0.0f);
        EXPECT_EQ(Logged("committed suicide"), c.logged);
        EXPECT_EQ(actor->GetCash(), 1000);
        ASSERT_EQ(core().DebugLines().size(), c.debugLine ? 1u : 0u);
        if (c.debugLine) {
            char line[96];
            std::snprintf(line, sizeof(line), "Start Actor::Kill %s %s %d %d %d\n", actor->GetName(), actor->GetName(),
                          actor->GetPlayerIndex(), actor->GetPlayerIndex(), c.item);
            EXPECT_EQ(core().DebugLines()[0], line);
        }
        standin::MessageDecoder k(core(), Sent(MID_KILL).at(0));
        // In a suicide the killer's place in the message holds the victim's own index.
        EXPECT_EQ(k.Byte(), actor->GetPlayerIndex());
    }
}

TEST_F(DamageTest, AssistsPayTheKillersTeamMatesAndFreeTheirRecords) {
    Actor* victim = Make(0);
    Actor* killer = Make(1);
    Actor* helper = Make(1);
    Actor* other = Make(2);
    // The hits fill records 0, 1 and 2 in this order, which the checks at the end rely on. Three
    // hits of 10 leave the victim at 70, alive until Kill.
    victim->TakeDamage(10.0f, helper, &kFront, 1, 5);
    victim->TakeDamage(10.0f, other, &kFront, 1, 5);
    victim->TakeDamage(10.0f, killer, &kFront, 1, 5);
    Forget();
    victim->Kill(killer, 5, 0);

    // The helper shares the killer's team and gets 1000 + 250. The other attacker, on team 2, gets
    // nothing, and his record stays.
    EXPECT_EQ(helper->GetCash(), 1250);
    EXPECT_EQ(helper->m_Assists, 1);
    EXPECT_EQ(other->GetCash(), 1000);
    EXPECT_TRUE(Logged("assisted"));
    const auto note = SentTo(MID_KILL, helper);
    // Only the helper's client gets this note, a kill message with 129 in the item's place and the
    // helper's own index added at the end.
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0].flags, 1u);
    standin::MessageDecoder d(core(), note[0]);
    EXPECT_EQ(d.Byte(), killer->GetPlayerIndex());
    EXPECT_EQ(d.Byte(), victim->GetPlayerIndex());
    EXPECT_EQ(d.Byte(), 129);
    EXPECT_EQ(d.Byte(), helper->GetPlayerIndex());
    EXPECT_EQ(victim->m_RecentAttackers[0].m_pAttacker, nullptr);
    EXPECT_EQ(victim->m_RecentAttackers[1].m_pAttacker, other);
    EXPECT_EQ(victim->m_RecentAttackers[2].m_pAttacker, nullptr) << "the kill spent the killer's own";
}

// The killer's damage made his kill: a victim revived within the window and
// killed by his team-mate pays him no assist for it.
TEST_F(DamageTest, ARevivedVictimsNextKillPaysTheFirstKillerNoAssist) {
    Actor* victim = Make(0);
    Actor* killer = Make(1);
    Actor* mate = Make(1);
    victim->TakeDamage(150.0f, killer, &kFront, 1, 5);
    ASSERT_EQ(victim->GetLifeState(), 5);
    // Takes the victim from dying through incapacitation and healing back to a living state, the
    // route a revived player follows, without advancing the clock. A leftover record of the first
    // killer would therefore still be inside the 30 second window.
    victim->Incapacitate();
    victim->Heal(10.0f);
    victim->SetLifeState(3);  // the get-up animation has ended
    const int32_t cash = killer->GetCash();
    Forget();
    victim->TakeDamage(150.0f, mate, &kFront, 1, 5);
    ASSERT_EQ(victim->GetLifeState(), 5);
    EXPECT_EQ(mate->GetFrags(), 1);
    EXPECT_EQ(killer->m_Assists, 0);
    EXPECT_EQ(killer->GetCash(), cash);
    EXPECT_FALSE(Logged("assisted"));
}

TEST_F(DamageTest, AiVictimsScoreByKind) {
    struct Case {
        int32_t kind;
        int32_t civilianKills;
        int32_t frags;
    };
    // Hostage, VIP, civilian and scripted kinds count as civilian kills, a bot counts as a frag,
    // and sympathizer and police count as neither. The kill message goes out once for each of
    // them.
    for (const Case& c : {Case{AITYPE_HOSTAGE, 1, 0}, Case{AITYPE_VIP, 1, 0}, Case{AITYPE_CIVILIAN, 1, 0},
                          Case{AITYPE_SCRIPTED, 1, 0}, Case{AITYPE_SYMPATHIZER, 0, 0}, Case{AITYPE_POLICE, 0, 0},
                          Case{AITYPE_BOT, 0, 1}}) {
        SCOPED_TRACE(c.kind);
        aiPlayer* ai = MakeAi(c.kind, 0);
        Actor* killer = Make(1);
        ai->Kill(killer, 5, 0);
        EXPECT_EQ(killer->m_CivilianKills, c.civilianKills);
        EXPECT_EQ(killer->GetFrags(), c.frags);
        EXPECT_EQ(Sent(MID_KILL).size(), 1u);
    }
}

TEST_F(DamageTest, KillingTheVipCallsItsTeamAndAnIntelOfficerNeverDies) {
    Actor* vip = Make(0, kVip);
    Actor* killer = Make(1);
    Forget();
    vip->Kill(killer, 5, 0);
    // Voice set 2 to every player with a client, whatever its team.
    std::vector<ClientHandle> heard;
    // Checks each sound and collects its receiver, so that one comparison below catches a client
    // left out, served twice or out of player list order.
    for (const standin::SentMessage& sent : Sent(MID_SOUND)) {
        standin::MessageDecoder sound(core(), sent);
        EXPECT_EQ(sound.Byte(), 19);
        EXPECT_EQ(sound.Byte(), 2);
        EXPECT_EQ(sent.flags, 2u);
        heard.push_back(sent.client);
    }
    EXPECT_EQ(heard, (std::vector<ClientHandle>{vip->m_hClient, killer->m_hClient}));

    Actor* officer = Make(0, kIntel);
    // Make runs before Kill is entered and wipes the VIP's messages, so an empty kill list here
    // speaks for the officer alone.
    officer->Kill(Make(1), 5, 0);
    EXPECT_EQ(officer->GetLifeState(), kAlive);
    EXPECT_TRUE(Sent(MID_KILL).empty());
}

TEST_F(DamageTest, TheBodyDropsTheHeldItemAndTheObjective) {
    Actor* victim = Make(0);
    TestGun* gun = MakeGun(5);
    // The gun must be the selected item to fall from the hand. The bomb goes to slot 10, the
    // objective slot, and has to leave the body although it is not held.
    const uint8_t slot = victim->m_Inventory.AddItem(gun);
    ASSERT_NE(slot, InventoryServer::kNoSlot);
    victim->m_Inventory.SelectSlotNow(slot);
    TestEquip* bomb = MakeEquip(78);
    ASSERT_EQ(victim->m_Inventory.AddItem(bomb), 10);
    victim->Kill(Make(1), 5, 0);
    EXPECT_EQ(victim->m_Inventory.GetItem(slot), nullptr);
    EXPECT_EQ(victim->m_Inventory.GetItem(10), nullptr);
    // The dropped list returns the gun first, while the bomb is only checked for having lost its
    // owner: objective items stay off that list.
    EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), gun);
    EXPECT_EQ(bomb->GetOwner(), nullptr);
    EXPECT_EQ(victim->m_GibFlag, 0);
}

// Killed during automatic fire: the gun falls from the hand with its run, and
// every other client hears the run end. Unended, it would go on firing for
// them as soon as the shooter stood again.
TEST_F(DamageTest, AGunKilledInFullAutomaticFireEndsItsRun) {
    Actor* victim = Make(0);
    ObjectCreateRecord record;
    auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
    ASSERT_NE(gun, nullptr);
    gun->SetItem(17, 0);  // a submachine gun that fires full automatic
    const uint8_t slot = victim->m_Inventory.AddItem(gun);
    ASSERT_NE(slot, InventoryServer::kNoSlot);
    victim->m_Inventory.SelectSlotNow(slot);
    // Moves the clock on before firing starts, then one Update puts the gun inside a run. The
    // assertion below makes sure the run is live, or its end would prove nothing.
    core().SetTime(110.0f);
    gun->CheckFullAuto();
    gun->Update();  // a frame of the run
    ASSERT_EQ(gun->m_TriggerHeld, 1);
    Forget();

    victim->Kill(Make(1), 17, 0);
    // The run must end inside Kill, exactly once: a second stop message would fail the count
    // below.
    EXPECT_EQ(gun->m_TriggerHeld, 0);
    const auto stops = Sent(MID_WEAPON_FIRE_STOP);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].client, victim->m_hClient);
    EXPECT_EQ(stops[0].flags, 34u);
    standin::MessageDecoder stop(core(), stops[0]);
    EXPECT_EQ(stop.Byte(), victim->GetPlayerIndex());
}

// A gun that falls from a dead hand with its light or laser on puts it out:
// the others kept seeing it lit, and a client meeting the gun later was shown
// it switched on by the gun's last effect.
TEST_F(DamageTest, AGunKilledWithItsLightOnPutsItOut) {
    struct Case {
        const char* name;
        uint32_t row;
        uint16_t attachment;
        uint8_t offId;
    };
    const Case cases[] = {
        {"tactical light", 17, kAttachTacLight, MID_GUN_LIGHT_STATE_2},
        {"laser", 3, kAttachLaser, MID_GUN_LIGHT_STATE_4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* victim = Make(0);
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        ASSERT_NE(gun, nullptr);
        gun->SetItem(c.row, c.attachment);
        const uint8_t slot = victim->m_Inventory.AddItem(gun);
        ASSERT_NE(slot, InventoryServer::kNoSlot);
        victim->m_Inventory.SelectSlotNow(slot);
        // Counts from the current time instead of setting an absolute one, so each case moves
        // forward from the last.
        core().SetTime(core().Time() + 5.0f);
        gun->ToggleLaserLight();
        ASSERT_EQ(gun->m_LightOn, 1);
        // Made after the light is switched on so that Make wipes the switch-on message and effect.
        // What the checks find then comes from Kill.
        Actor* killer = Make(1);

        victim->Kill(killer, 17, 0);
        EXPECT_EQ(gun->m_LightOn, 0);
        const auto off = Sent(c.offId);
        ASSERT_EQ(off.size(), 1u);
        EXPECT_EQ(off[0].client, victim->m_hClient);
        EXPECT_EQ(off[0].flags, 161u);
        const uint8_t index = static_cast<uint8_t>(victim->GetPlayerIndex());
        const std::vector<uint8_t> offEffect{c.offId, index};
        // Effects are scanned in order and the last one on this gun is kept, because that one is
        // what a client meeting the gun later is shown. It must hold just the off id and the
        // carrier's index.
        std::vector<uint8_t> lastEffect;
        for (const auto& effect : engine.SpecialEffects())
            if (effect.object == gun->m_hObject) lastEffect = effect.bytes;
        EXPECT_EQ(lastEffect, offEffect);
    }
}

// What the body held falls below its hand, shown and free to take, as a
// thrown-away item does; only a gun or piece of gear goes on the dropped list.
TEST_F(DamageTest, TheItemInHandLiesOnTheFloorWhereTheBodyFell) {
    // Puts the hand 40 above the actor's position. For a body at height 50 that is 90, and the
    // item ends 80 lower, at 10.
    core().SetModelSocket(kModel, "right_hand", Transform{Vector3(0.0f, 40.0f, 0.0f), Rotation()});
    struct Case {
        const char* name;
        bool gun;
        uint32_t id;
        bool listed;
    };
    const Case cases[] = {{"gun", true, 5, true}, {"bomb", false, 78, false}, {"cross", false, 77, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is compared by its first entry, so a gun left from an earlier case would hide
        // the result.
        ObjectLists::ClearDroppedObjects();
        Actor* victim = Make(1);
        Place(victim, Vector3(100.0f, 50.0f, 200.0f));
        // The cast gives both branches of the conditional a common type, since guns and equipment
        // share only the item base.
        ItemBase* item = c.gun ? static_cast<ItemBase*>(MakeGun(c.id)) : MakeEquip(c.id);
        const uint8_t slot = victim->m_Inventory.AddItem(item);
        ASSERT_NE(slot, InventoryServer::kNoSlot);
        victim->m_Inventory.SelectSlotNow(slot);
        victim->Kill(Make(0), 5, 0);

        EXPECT_EQ(victim->m_Inventory.GetItem(slot), nullptr);
        EXPECT_EQ(item->GetOwner(), nullptr);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(item->m_hObject, &info));
        EXPECT_NE(info.flags0 & 0x1u, 0u);     // shown
        EXPECT_NE(info.userFlags & 0x1u, 0u);  // usable: a character can take it
        EXPECT_FLOAT_EQ(info.pos.x, 100.0f);
        EXPECT_FLOAT_EQ(info.pos.y, 10.0f);  // 80 below the hand: no floor under it here
        EXPECT_FLOAT_EQ(info.pos.z, 200.0f);
        EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr) == item, c.listed);
    }
}

// Every client stops showing an objective item on a carrier who is killed
// with it, in his hand or on his back.
TEST_F(DamageTest, EveryClientHearsThatTheKilledCarriersObjectiveItemIsGone) {
    struct Case {
        const char* name;
        uint32_t id;
        bool inHand;
    };
    const Case cases[] = {{"cross in hand", 77, true}, {"bomb in hand", 78, true}, {"bomb on the back", 78, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* victim = Make(1);
        TestGun* gun = MakeGun(5);
        const uint8_t gunSlot = victim->m_Inventory.AddItem(gun);
        ASSERT_NE(gunSlot, InventoryServer::kNoSlot);
        TestEquip* objective = MakeEquip(c.id);
        ASSERT_EQ(victim->m_Inventory.AddItem(objective), 10);
        victim->m_Inventory.SelectSlotNow(c.inHand ? 10 : gunSlot);
        // Confirms that the objective item really is in the hand or on the back, as the case says,
        // before the carrier dies.
        ASSERT_EQ(victim->m_Inventory.GetCurrentSlot(), c.inHand ? 10 : gunSlot);
        Forget();
        victim->Kill(Make(0), 5, 0);
        EXPECT_EQ(victim->m_Inventory.GetItem(10), nullptr);
        EXPECT_EQ(objective->GetOwner(), nullptr);
        const auto state = Sent(MID_OBJECTIVE_ITEM_STATE);
        // One broadcast whichever way the item was carried. Dropping from the hand and clearing
        // slot 10 must not both announce it, which would give two messages.
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0].client, nullptr);
        standin::MessageDecoder m(core(), state[0]);
        EXPECT_EQ(m.Byte(), 2);
        EXPECT_EQ(m.Byte(), victim->GetPlayerIndex());
        EXPECT_EQ(m.Byte(), c.id);
        EXPECT_TRUE(m.AtEnd());
    }
}

TEST_F(DamageTest, AGibTakesEveryItemAndDetachesWhatIsLeft) {
    Actor* victim = Make(0);
    TestGun* gun = MakeGun(5);
    ASSERT_NE(victim->m_Inventory.AddItem(gun), InventoryServer::kNoSlot);
    ObjectCreateRecord record;
    auto* prop = dynamic_cast<Prop*>(engine.CreateObject(engine.GetClass("KnDmgProp"), &record));
    // Hangs a foreign object on the body that the inventory knows nothing about, so emptying the
    // inventory cannot remove it.
    ASSERT_EQ(engine.CreateAttachment(victim->m_hObject, prop->m_hObject, nullptr, Vector3(), Rotation(), nullptr),
              RESULT_OK);
    Forget();
    victim->m_Health = -60.0f;  // below -50: blown apart
    victim->Kill(Make(1), 5, 0);
    EXPECT_EQ(victim->m_GibFlag, 1);
    EXPECT_EQ(victim->m_Inventory.GetItemCount(), 0);
    // The leftover attachment is reported once and then removed. This error is the expected sign
    // of that path, not a failure of the test.
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "Objects are still attached to " + std::string(victim->GetName()) + "\n");
    EXPECT_EQ(core().Errors()[0].file, "object\\Actor");
    uint32_t left = 0;
    g_pEngineCommon->ObjectQuery(victim->m_hObject, nullptr, 0, nullptr, &left);
    EXPECT_EQ(left, 0u);
}

// --- World damage ---------------------------------------------------------------

TEST_F(DamageTest, WorldDamageHurtsWithAPainSoundAtMostEveryEightTenths) {
    struct Case {
        const char* name;
        bool client;
        uint32_t amount;
        uint32_t source;
        bool forClient;
        uint32_t sound;
    };
    // For falls, source 130, the sound changes at 20: 19 gives 55 and 20 gives 56. Source 255 uses
    // other sounds, 0 for the small blast and 3 for the big one. A character without a client gets
    // sound 0 for its fall, sent to everyone.
    const Case cases[] = {
        {"small fall", true, 19, 130, true, 55},  {"hard fall", true, 20, 130, true, 56},
        {"bot fall", false, 19, 130, false, 0},   {"small blast", true, 19, 255, false, 0},
        {"big blast", true, 30, 255, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = Make(0, kCommando, c.client);
        Forget();
        actor->OnDamage(nullptr, 0, c.amount, c.source, 0);
        EXPECT_FLOAT_EQ(actor->GetHealth(), 100.0f - static_cast<float>(c.amount));
        const auto sounds = Sent(MID_SOUND);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].client, c.forClient ? actor->m_hClient : nullptr);
        EXPECT_EQ(sounds[0].flags, c.forClient ? 0xa1u : 0x81u);
        standin::MessageDecoder sound(core(), sounds[0]);
        EXPECT_EQ(sound.Byte(), 2);
        EXPECT_EQ(sound.DWord(), c.sound);
        EXPECT_EQ(sound.Vec().x, actor->m_Position.x);
        // The first sound played at 100. A hit at the same moment and one at 100.79 still hurt but
        // stay silent; at 100.8 the gap is 0.8 and a second sound goes out. The source does not
        // change this.
        actor->OnDamage(nullptr, 0, 1, c.source, 0);
        core().SetTime(100.79f);
        actor->OnDamage(nullptr, 0, 1, c.source, 0);
        EXPECT_EQ(Sent(MID_SOUND).size(), 1u);
        core().SetTime(100.8f);
        actor->OnDamage(nullptr, 0, 1, c.source, 0);
        EXPECT_EQ(Sent(MID_SOUND).size(), 2u);
        // The next case measures its gap from 100 again.
        core().SetTime(100.0f);
    }
}

TEST_F(DamageTest, DeadlyWorldDamageIsASuicideAndAHugeAmountIsBounded) {
    Actor* actor = Make(0);
    actor->m_SpawnTime = 50.0f;
    // The largest unsigned value would lose precision or overflow in signed arithmetic, so the
    // damage is held to 1000000 and the health sent is 100 - 1000000 = -999900.
    actor->OnDamage(nullptr, 0, 0xFFFFFFFFu, 130, 0);  // a negative float truncated by its producer
    EXPECT_EQ(actor->GetLifeState(), 5);
    EXPECT_EQ(actor->GetDeaths(), 1);
    EXPECT_EQ(actor->m_SpawnTime, 0.0f);
    // The pain sound is for survivors; a deadly fall goes out as a death and a kill message.
    EXPECT_TRUE(Sent(MID_SOUND).empty());
    standin::MessageDecoder health(core(), SentTo(MID_HEALTH, actor).at(0));
    EXPECT_FLOAT_EQ(health.Float(), 100.0f - 1000000.0f);
    standin::MessageDecoder kill(core(), Sent(MID_KILL).at(0));
    // Skips killer and victim to reach the item, which holds the damage source.
    kill.Byte();
    kill.Byte();
    EXPECT_EQ(kill.Byte(), 130);
}

TEST_F(DamageTest, MirrorDamageReturnsThroughTheDamageMessage) {
    Actor* victim = Make(0);
    Actor* thrower = Make(0);
    // Both die from one hit: 500 is more than the victim's 100 health and the mirrored 250 more
    // than the thrower's. He is charged with the team kill and also gains a death of his own.
    victim->TakeDamage(1000.0f, thrower, &kFront, 1, 64);  // 500 scaled, 250 mirrored
    EXPECT_EQ(victim->GetLifeState(), 5);
    EXPECT_EQ(thrower->GetLifeState(), 5);
    EXPECT_EQ(thrower->GetDeaths(), 1);  // the mirror kills as a suicide (source 255)
    EXPECT_EQ(thrower->m_TeamKills, 1);
}

// --- Health, incapacitation and healing ----------------------------------------

TEST_F(DamageTest, TheHealthGoesToTheOwnClientAndEveryClient) {
    struct Case {
        float health;
        float limit;
        uint16_t word;
        bool atLimit;
    };
    // The broadcast word drops the fraction towards zero, so 75.9 is sent as 75 and -30.5 as -30,
    // which is 65506 in 16 bits. The own client gets the exact float. The extra message goes out
    // only when the health has reached the heal limit.
    for (const Case& c : {Case{75.9f, 100.0f, 75, false}, Case{80.0f, 80.0f, 80, true},
                          Case{-30.5f, 100.0f, static_cast<uint16_t>(-30), false}}) {
        SCOPED_TRACE(c.health);
        Actor* actor = Make(0);
        actor->m_Health = c.health;
        actor->m_HealLimit = c.limit;
        actor->SendHealth();
        const auto own = Sent(MID_HEALTH);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].client, actor->m_hClient);
        EXPECT_EQ(own[0].flags, 1u);
        standin::MessageDecoder h(core(), own[0]);
        EXPECT_FLOAT_EQ(h.Float(), c.health);
        const auto all = Sent(MID_CLIENT_HEALTH_STATE);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].client, nullptr);
        standin::MessageDecoder s(core(), all[0]);
        EXPECT_EQ(s.Byte(), actor->GetPlayerIndex());
        EXPECT_EQ(s.Word(), c.word);
        EXPECT_EQ(Sent(MID_ACTOR_189).size(), c.atLimit ? 1u : 0u);
    }
}

TEST_F(DamageTest, IncapacitationLaysTheBodyDownToBleedOut) {
    Actor* actor = Make(0);
    uint32_t flags0 = 0;
    // Turns every flag bit on first, so the comparison below shows exactly which bits going down
    // clears: 0x20000, 0x2000, 0x80 and 0x2.
    g_pEngineCommon->SetObjectFlags(actor->m_hObject, 0, 0xFFFFFFFFu);
    engine.SetObjectUserFlags(actor->m_hObject, 0x2);
    actor->m_CommandFlags = 0x8000;
    engine.SetObjectVelocity(actor->m_hObject, Vector3(1.0f, 2.0f, 3.0f));
    core().SetTime(40.0f);
    actor->Incapacitate();
    EXPECT_EQ(actor->GetLifeState(), 4);
    EXPECT_EQ(actor->m_BleedOutTimer.m_Active, 1);
    // The timer starts at the current clock value, 40, and runs for the 30 seconds of the
    // incapacitation option. The same 30 is sent to the player's own client.
    EXPECT_FLOAT_EQ(actor->m_BleedOutTimer.m_StartTime, 40.0f);
    EXPECT_FLOAT_EQ(actor->m_BleedOutTimer.m_Duration, 30.0f);
    EXPECT_EQ(actor->m_CommandFlags, 0u);
    g_pEngineCommon->GetObjectFlags(actor->m_hObject, 0, &flags0);
    EXPECT_EQ(flags0, ~0x22082u);
    // The damageable bit 0x2 is gone and 0x80 has taken its place, so object damage no longer
    // reaches the body.
    EXPECT_EQ(engine.GetObjectUserFlags(actor->m_hObject), 0x80u);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(actor->m_hObject, &info));
    EXPECT_FLOAT_EQ(info.velocity.x, 0.0f);
    const auto heart = Sent(MID_HEART_RATE);
    ASSERT_EQ(heart.size(), 1u);
    EXPECT_EQ(heart[0].client, actor->m_hClient);
    EXPECT_EQ(heart[0].flags, 0u);
    standin::MessageDecoder d(core(), heart[0]);
    EXPECT_FLOAT_EQ(d.Float(), 30.0f);
}

TEST_F(DamageTest, HealingRestoresUpToTheLimitAndRevivesTheIncapacitated) {
    struct Case {
        const char* name;
        int32_t state;
        int32_t transition;
        float health;
        float limit;
        float cap;
        float amount;
        float restored;
        float healthAfter;
        bool sent;
    };
    // The limit bounds what is restored and the cap bounds the resulting health. With limit 70, a
    // heal of 50 from 40 restores 30. With limit 100 and cap 60 it returns the full 50, yet the
    // health stops at 60. No health message is sent when nothing was restored.
    const Case cases[] = {
        {"partial", kAlive, 0, 40.0f, 100.0f, 100.0f, 25.0f, 25.0f, 65.0f, true},
        {"up to the limit", kAlive, 0, 40.0f, 70.0f, 100.0f, 50.0f, 30.0f, 70.0f, true},
        {"the cap holds", kAlive, 0, 40.0f, 100.0f, 60.0f, 50.0f, 50.0f, 60.0f, true},
        {"at the limit", kAlive, 0, 100.0f, 100.0f, 100.0f, 10.0f, 0.0f, 100.0f, false},
        {"above the limit", kAlive, 0, 90.0f, 80.0f, 100.0f, 10.0f, 0.0f, 90.0f, false},
        {"observing", 7, 0, 40.0f, 100.0f, 100.0f, 10.0f, 10.0f, 50.0f, true},
        {"dying", 5, 0, 40.0f, 100.0f, 100.0f, 10.0f, 0.0f, 40.0f, false},
        {"fading", kAlive, 2, 40.0f, 100.0f, 100.0f, 10.0f, 0.0f, 40.0f, false},
        {"revived", 4, 0, 0.0f, 20.0f, 100.0f, 30.0f, 30.0f, 30.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = Make(0);
        actor->m_LifeState = c.state;
        actor->m_TransitionMode = c.transition;
        actor->m_Health = c.health;
        actor->m_HealLimit = c.limit;
        actor->m_HealthCap = c.cap;
        // Puts the mark of an incapacitated body on every case, so the revival case can show that
        // healing removes it.
        engine.SetObjectUserFlags(actor->m_hObject, 0x80);
        EXPECT_FLOAT_EQ(actor->Heal(c.amount), c.restored);
        EXPECT_FLOAT_EQ(actor->GetHealth(), c.healthAfter);
        EXPECT_EQ(Sent(MID_HEALTH).size(), c.sent ? 1u : 0u);
        EXPECT_EQ(core().Errors().size(), c.transition ? 1u : 0u);
        if (c.transition) {
            EXPECT_EQ(core().Errors()[0].text, "you shouldn't have been able to heal this fading dude");
        }
        // Only 20 could be restored under the old limit, but the full 30 is, so the limit has to
        // rise before the amount is bounded. It stands at 50 afterwards.
        if (c.state == 4) {
            EXPECT_FLOAT_EQ(actor->GetHealLimit(), 50.0f);
            EXPECT_EQ(engine.GetObjectUserFlags(actor->m_hObject) & 0x80u, 0u);
            uint32_t flags0 = 0;
            g_pEngineCommon->GetObjectFlags(actor->m_hObject, 0, &flags0);
            EXPECT_EQ(flags0 & 0x82u, 0x82u);
        }
    }
}

// Going down cleared the damageable mark; a revived character is hurt by
// what reaches it through the object damage call (blasts, falls) again.
TEST_F(DamageTest, ARevivedCharacterTakesObjectDamageAgain) {
    Actor* victim = Make(0);
    Actor* enemy = Make(1);
    victim->TakeDamage(150.0f, enemy, &kFront, 1, 10);
    ASSERT_EQ(victim->GetLifeState(), 5);
    victim->Incapacitate();
    ASSERT_EQ(victim->GetLifeState(), 4);
    // The call returns false because Incapacitate cleared the damageable bit. This is the
    // precondition that gives the check after the revival its meaning.
    EXPECT_FALSE(UTIL_DamageObject(nullptr, victim->m_hObject, 1, 5, 130, 0)) << "down";
    victim->Heal(10.0f);
    victim->SetLifeState(3);  // the get-up animation has ended
    const float before = victim->GetHealth();
    EXPECT_TRUE(UTIL_DamageObject(nullptr, victim->m_hObject, 1, 5, 130, 0));
    EXPECT_FLOAT_EQ(victim->GetHealth(), before - 5.0f);
}

TEST_F(DamageTest, TheEndOfTheBleedOutEmptiesTheBodyAndForgetsIt) {
    Actor* down = Make(0);
    Actor* enemy = Make(1);
    // Puts the character that will go down into an enemy's attacker record, so the test can see
    // that pointer removed.
    enemy->TakeDamage(1.0f, down, &kFront, 1, 5);
    ASSERT_EQ(enemy->m_RecentAttackers[0].m_pAttacker, down);
    ASSERT_NE(down->m_Inventory.AddItem(MakeGun(5)), InventoryServer::kNoSlot);

    // The call has an effect only in state 4; on a living character it must leave the gun where it
    // is.
    down->ReleaseItemsWhenDown();  // alive: nothing
    EXPECT_EQ(down->m_Inventory.GetItemCount(), 1);

    down->m_LifeState = 4;
    down->ReleaseItemsWhenDown();
    EXPECT_EQ(down->m_Inventory.GetItemCount(), 0);
    // Mode 2 is the fading state in which Heal refuses to work, so a body past its bleed-out
    // cannot be revived.
    EXPECT_EQ(down->m_TransitionMode, 2);
    EXPECT_EQ(enemy->m_RecentAttackers[0].m_pAttacker, nullptr);
}

// --- Pay that needs the server's team records ------------------------------

// A shell for the life-signs records and the game type, run from a temporary folder.
class DamageShellTest : public DamageTest {
protected:
    void SetUp() override {
        // The working folder belongs to the whole process, so it is remembered here and put back
        // at the very end of TearDown, before the temporary folder is removed with the fixture.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        dir.Write("kestrane/logs/.keep", "");
        DamageTest::SetUp();
        core().SetDataRoot(dir.path().string());
        core().SetWriteRoot(dir.path().string());
        // Constructing the shell installs its own server log. It is set aside and the test log put
        // back, so log lines keep reaching the recorder that Logged searches.
        Log* testLog = g_pServerLog;
        shell = new GameServerShell();
        shellLog = g_pServerLog;
        g_pServerLog = testLog;
        // The shell loaded its own options: the ones the pay rules read are set again.
        g_ServerOptions.m_KATime = 30.0f;
        g_ServerOptions.m_MirrorDamage = 0;
    }
    void TearDown() override {
        // The shell must see its own log when it is destroyed, and the base TearDown then releases
        // the test log. Without the swap the shell would tear down with the wrong one in place.
        g_pServerLog = shellLog;
        delete shell;
        DamageTest::TearDown();
        std::filesystem::current_path(previous);
    }
    void SetGameType(int32_t type) {
        // Writes the type into the raw start record one byte at a time, lowest first: 0x0102 is
        // stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            shell->m_StartRecord[GameServerShell::kGameTypeOffset + i] = static_cast<uint8_t>(type >> (8 * i));
    }

    kntest::TempDir dir;
    std::filesystem::path previous;
    GameServerShell* shell = nullptr;
    Log* shellLog = nullptr;
};

TEST_F(DamageShellTest, ReconsNearTheKillerOrReachingTheVictimEarnSupportMoney) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t mode;
        float toKiller;  // the recon stands on the x axis, the killer at 0, the victim at 3000 on z
        int32_t money;
    };
    // Support pays 50 up to 960 units from the killer, inclusive, and detecting the victim pays
    // 100, so both give 150. At 961 on the x axis the victim is about 3150 away, which kind 2
    // reaches. Mode 1 earns nothing even at 100 units.
    const Case cases[] = {
        {"near the killer, victim out of range", 1, 2, 960.0f, 50},
        {"beyond 960", 1, 2, 961.0f, 0},
        {"detector not deployed", 1, 1, 100.0f, 0},
        {"long-range detector reaches the victim", 2, 2, 961.0f, 100},
        {"both", 2, 2, 900.0f, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectLists::Reserve();
        Actor* victim = Make(0);
        Place(victim, Vector3(0.0f, 0.0f, 3000.0f));
        Actor* killer = Make(1);
        Actor* recon = Make(1, kRecon);
        Place(recon, Vector3(c.toKiller, 0.0f, 0.0f));
        // Entries are kept per team and player index. The record used is that of team 1, the side
        // of killer and recon.
        shell->m_TeamLSD[1].m_Entries[recon->GetPlayerIndex()] = {c.kind, c.mode};
        victim->Kill(killer, 5, 0);
        EXPECT_EQ(recon->GetCash(), 1000 + c.money);
        EXPECT_EQ(Logged("recon-supported"), c.money == 50 || c.money == 150);
        EXPECT_EQ(Logged("recon-ided"), c.money >= 100);
        // Player indexes keep rising from case to case, so an old entry would stay behind under an
        // index that is no longer listed.
        shell->m_TeamLSD[1].Clear();
    }
}

TEST_F(DamageShellTest, ANegativeIdleTimeFromTheSettingsKicksNobody) {
    SetGameType(0);
    // The kick time is not among the fields that Options saves, so the test has to restore it
    // itself. This local hides the fixture member of the same name.
    const int32_t saved = g_ServerOptions.m_KickAfkTime;
    // INT32_MIN is the hardest value: turned from minutes to seconds in 32 bits it would overflow.
    // A limit of 0 or below has to switch the kick off before it is used as a time.
    for (int32_t minutes : {8, 0, -1, INT32_MIN}) {
        SCOPED_TRACE(minutes);
        g_ServerOptions.m_KickAfkTime = minutes;
        Actor* player = Make(0);
        player->ResetIdleTimer();
        const size_t before = engine.Kicks().size();
        player->CheckIdleTimer();  // no time has passed
        EXPECT_EQ(engine.Kicks().size(), before);
    }
    g_ServerOptions.m_KickAfkTime = saved;
}

// The idle limit changed while a player idles is the one he is held to:
// raised, he is not dropped at the old limit; lowered, he is at the new one;
// set while the kick was off, he is held to the time he has idled since his
// last action; turned off, he stays.
TEST_F(DamageShellTest, AnIdleLimitChangedWhileAPlayerIdlesIsTheOneThatCounts) {
    SetGameType(0);
    const int32_t saved = g_ServerOptions.m_KickAfkTime;
    // Limits are in minutes and idle times in seconds. After 90 seconds a limit of 1, which is 60
    // seconds, kicks, while 2, 8 and 30 do not. A limit of 0 after the change turns the kick off.
    const struct {
        int32_t before, after;
        float idle;  // seconds since his last action
        bool kicked;
    } cases[] = {{1, 30, 90.0f, false}, {30, 1, 90.0f, true}, {8, 8, 90.0f, false}, {1, 1, 90.0f, true},
                 {0, 1, 90.0f, true},   {0, 2, 90.0f, false}, {1, 0, 90.0f, false}, {-1, 1, 90.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
        core().SetTime(100.0f);
        g_ServerOptions.m_KickAfkTime = c.before;
        Actor* player = Make(0);
        player->ResetIdleTimer();
        // Changed after the timer was reset, so a limit fixed at the moment of the reset would
        // give the wrong answer in the rows where the values differ.
        g_ServerOptions.m_KickAfkTime = c.after;
        core().SetTime(100.0f + c.idle);
        // Kicks add up over the cases, so each case compares with the count just before its own
        // check.
        const size_t before = engine.Kicks().size();
        player->CheckIdleTimer();
        EXPECT_EQ(engine.Kicks().size() > before, c.kicked);
    }
    g_ServerOptions.m_KickAfkTime = saved;
}

TEST_F(DamageShellTest, AHumanDeathInAScriptedGameChecksTheScenario) {
    SetGameType(kGameTypeScripted);
    Actor* human = Make(0);
    core().ClearSentMessages();
    // A null killer with item 255 leaves no one to pay or score, which keeps the test on the
    // scenario check alone.
    human->Kill(nullptr, 255, 0);
    EXPECT_EQ(core().SentWithId(MID_ROUND_END).size(), 1u) << "the result is decided (no teams: form 1 only)";

    core().ClearSentMessages();
    aiPlayer* bot = MakeAi(AITYPE_BOT, 1);
    // The same death of a bot must not end the round, so the check depends on who died and not
    // just on the game type.
    bot->Kill(nullptr, 255, 0);
    EXPECT_TRUE(core().SentWithId(MID_ROUND_END).empty());
}

}  // namespace
