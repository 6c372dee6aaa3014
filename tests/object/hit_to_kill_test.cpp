// One shot from end to end: client A's fire report goes through the client
// message dispatcher to his gun, which checks the muzzle, traces the bullet
// through the wall into B's hit boxes and applies the hit; later shots kill,
// score and pay. Each variant of the table builds its own fight world.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/ai_services.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/player_damage_decals.h"
#include "tests/object/server_log_support.h"
#include "tests/support/fight_world.h"
#include "tests/support/test_values.h"

namespace {

// A player that records the damage messages it is handed.
class DamageNotingPlayer : public Player {
public:
    struct Damage {
        uint8_t kind;
        uint32_t amount;
        uint32_t source;
    };
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override {
        damage.push_back({kind, amount, source});
        Player::OnDamage(sender, kind, amount, source, extra);
    }
    std::vector<Damage> damage;
};

using kntest::g_NoProps;
ClassDefinition g_PlayerClass =
    MakeClassDefinition<DamageNotingPlayer>("KnE2EPlayer", &g_ClassDef_Actor, 1, g_NoProps);
ClassDefinition g_BotClass = MakeClassDefinition<aiPlayer>("KnE2EBot", &g_ClassDef_BaseVirtual, 1, g_NoProps);

using kntest::kNaN;
constexpr float kEyeHeight = 55.0f;
constexpr int32_t kStartCash = 1000;
constexpr uint8_t kAk47 = 21;
constexpr int kMaxShots = 20;

// The world of one variant: its own engine, log and options; A and B armed
// with a gun in hand and 1000 cash.
class Scene {
public:
    explicit Scene(const char* gun) {
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        ClassDefinition* classes[] = {&g_ClassDef_GunServer, &g_BotClass};
        engine.RegisterClasses(classes, 2);
        PlayerDamageDecalTable::Load();
        log = std::make_unique<kntest::ServerLogForTests>();
        saved = Options::Take();
        g_ServerOptions.m_FFTeam = 0.5f;
        g_ServerOptions.m_MirrorDamage = 1;
        g_ServerOptions.m_MirrorDamagePercent = 0.5f;
        g_ServerOptions.m_MirrorCash = 50;
        g_ServerOptions.m_KATime = 30.0f;
        core().SetTime(10.0f);
        kntest::FightWorld::Options options;
        options.characterClass = &g_PlayerClass;
        world = std::make_unique<kntest::FightWorld>(engine, options);
        gunA = Arm(world->a, gun);
        Arm(world->b, "AK 47");
        Rest();
        // A's client switches to single shots, which its fire reports are.
        if (gunA && gunA->m_FireMode != GUN_MODE_SINGLE) {
            auto mode = core().NewMessage();
            mode->WriteByte(GUN_MODE_SINGLE);
            mode->ResetRead();
            ClientMessages::Dispatch(world->a.client, MID_FIRE_MODE_CHANGE, mode.get());
            Rest();
        }
    }
    ~Scene() {
        world.reset();
        saved.Put();
        log.reset();
        PlayerDamageDecalTable::Free();  // Load keeps it for later tests otherwise
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    standin::Core& core() { return engine.GetCore(); }

    GunServer* Arm(const kntest::Fighter& fighter, const char* name) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        EXPECT_NE(gun, nullptr);
        if (gun == nullptr) return nullptr;
        gun->SetItem(static_cast<uint32_t>(GunServer_FindRow(name)), 0);
        fighter.actor->GetInventory()->SelectSlotNow(fighter.actor->GetInventory()->AddItem(gun));
        fighter.actor->m_Cash = kStartCash;
        return gun;
    }

    // Five seconds of frames: the guns are ready and their aim has settled, so
    // that a shot flies where it is aimed. What went out so far is forgotten.
    void Rest() {
        for (int frame = 0; frame < 50; ++frame) engine.RunFrame(0.1f);
        world->Settle();
    }

    Vector3 Muzzle(const kntest::Fighter& shooter) {
        Vector3 body;
        engine.GetObjectPos(shooter.object, &body);
        return body + Vector3(0.0f, kEyeHeight, 0.0f);
    }

    // The client's fire report (muzzle in the third vector form, direction in
    // the second), handed to the dispatcher as the engine hands it over.
    void Report(const kntest::Fighter& shooter, const Vector3& muzzle, const Vector3& direction) {
        auto message = core().NewMessage();
        message->WriteVectorC(muzzle);
        message->WriteVectorB(direction);
        message->ResetRead();
        ClientMessages::Dispatch(shooter.client, MID_WEAPON_FIRE, message.get());
    }

    // A rested shot from the shooter's eye at a point.
    void ShootAt(const kntest::Fighter& shooter, const Vector3& target) {
        Rest();
        const Vector3 muzzle = Muzzle(shooter);
        const Vector3 aim = target - muzzle;
        Report(shooter, muzzle, aim * (1.0f / aim.Length()));
    }
    void Shoot(const kntest::Fighter& shooter, const kntest::Fighter& target, const char* node) {
        ShootAt(shooter, world->NodeCentre(target, node));
    }
    // Rested shots until the target dies; false when it outlives them.
    bool ShootDead(const kntest::Fighter& shooter, const kntest::Fighter& target, const char* node) {
        for (int shot = 0; shot < kMaxShots; ++shot) {
            Shoot(shooter, target, node);
            if (target.actor->GetLifeState() != 3) return true;
        }
        return false;
    }

    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    std::vector<standin::SentMessage> SentTo(const kntest::Fighter& f, uint8_t id) {
        return core().SentTo(f.client, id);
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    standin::ServerEngine engine;
    std::unique_ptr<kntest::ServerLogForTests> log;
    // The options a shot reads, as they were before.
    struct Options {
        float ffTeam, mirrorPercent, kaTime;
        int32_t mirrorDamage, mirrorCash;
        static Options Take() {
            const ServerOptions& o = g_ServerOptions;
            return {o.m_FFTeam, o.m_MirrorDamagePercent, o.m_KATime, o.m_MirrorDamage, o.m_MirrorCash};
        }
        void Put() const {
            ServerOptions& o = g_ServerOptions;
            o.m_FFTeam = ffTeam;
            o.m_MirrorDamagePercent = mirrorPercent;
            o.m_KATime = kaTime;
            o.m_MirrorDamage = mirrorDamage;
            o.m_MirrorCash = mirrorCash;
        }
    };
    Options saved{};
    std::unique_ptr<kntest::FightWorld> world;
    GunServer* gunA = nullptr;
};

DamageNotingPlayer* AsNoting(const kntest::Fighter& f) { return static_cast<DamageNotingPlayer*>(f.actor); }

float Loss(const kntest::Fighter& f, float before) { return before - f.actor->GetHealth(); }

// The float of each 161 a client got, in order.
std::vector<float> HealthReports(Scene& s, const kntest::Fighter& f) {
    std::vector<float> out;
    for (const standin::SentMessage& m : s.SentTo(f, MID_HEALTH)) {
        standin::MessageDecoder d(s.core(), m);
        out.push_back(d.Float());
    }
    return out;
}

int32_t LongOf(Scene& s, const standin::SentMessage& m) {
    standin::MessageDecoder d(s.core(), m);
    return d.Long();
}

uint16_t SoundOf(Scene& s, const standin::SentMessage& m) {
    standin::MessageDecoder d(s.core(), m);
    return d.Word();
}

// The zone byte of the last hit reaction at a character.
int32_t LastReactionZone(Scene& s) {
    const auto& effects = s.engine.EffectsAt();
    if (effects.empty()) return -1;
    standin::MessageDecoder d(s.core(), effects.back().bytes);
    EXPECT_EQ(d.Byte(), MID_HIT_REACTION);
    d.Byte();
    return d.Byte();
}

bool Reached(const standin::SentMessage& m, ClientHandle client) {
    for (ClientHandle c : m.recipients)
        if (c == client) return true;
    return false;
}

// --- The variants ------------------------------------------------------------------

// An enemy hit in the chest through the wall, then shot dead.
void EnemyHitThenKill(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    const int32_t rounds = s.gunA->RoundsAvailable();
    s.Shoot(a, b, "back_3");
    EXPECT_EQ(s.gunA->RoundsAvailable(), rounds - 1);
    const float health = b.actor->GetHealth();
    EXPECT_LT(health, 100.0f);
    EXPECT_GE(health, 1.0f);

    const auto relay = s.Sent(MID_WEAPON_FIRE);
    ASSERT_EQ(relay.size(), 1u);
    EXPECT_EQ(relay[0].flags, 34u);
    EXPECT_TRUE(Reached(relay[0], b.client));
    EXPECT_FALSE(Reached(relay[0], a.client));

    // B's chest box paired entry with exit: two decals and the exit wound.
    const auto decals = s.Sent(MID_PLAYER_DAMAGE_DECAL);
    ASSERT_EQ(decals.size(), 2u);
    for (const standin::SentMessage& m : decals) {
        EXPECT_EQ(m.client, nullptr);
        EXPECT_EQ(m.flags, 1u);
        standin::MessageDecoder d(s.core(), m);
        EXPECT_EQ(d.Byte(), b.actor->GetPlayerIndex());
        d.Byte(), d.Byte(), d.Byte(), d.Byte();  // flags, animation, u, v
        EXPECT_TRUE(d.AtEnd());
    }
    const auto exitWound = s.Sent(MID_PLAYER_HIT_FX);
    ASSERT_EQ(exitWound.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(s.core(), exitWound[0]).Byte(), b.actor->GetPlayerIndex());

    const auto own = s.Sent(MID_HIT_FX);
    const auto others = s.Sent(MID_HIT_FX_2);
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(own[0].recipients, std::vector<ClientHandle>{b.client});
    EXPECT_EQ(others[0].client, b.client);
    EXPECT_EQ(others[0].flags, 33u);
    EXPECT_EQ(others[0].recipients, std::vector<ClientHandle>{a.client});

    EXPECT_EQ(HealthReports(s, b), std::vector<float>{health});
    const auto state = s.Sent(MID_CLIENT_HEALTH_STATE);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].client, nullptr);
    standin::MessageDecoder d(s.core(), state[0]);
    EXPECT_EQ(d.Byte(), b.actor->GetPlayerIndex());
    EXPECT_EQ(d.Word(), static_cast<uint16_t>(health));
    EXPECT_EQ(LastReactionZone(s), DZ_CHEST);

    ASSERT_TRUE(s.ShootDead(a, b, "back_3"));
    EXPECT_EQ(b.actor->GetLifeState(), 5);
    const auto death = s.Sent(MID_DEATH);
    ASSERT_EQ(death.size(), 1u);
    EXPECT_EQ(death[0].client, nullptr);
    EXPECT_EQ(death[0].flags, 0x80u);
    standin::MessageDecoder dd(s.core(), death[0]);
    EXPECT_EQ(dd.Byte(), b.actor->GetPlayerIndex());
    EXPECT_EQ(dd.Long(), 5);

    const auto kill = s.Sent(MID_KILL);
    ASSERT_EQ(kill.size(), 1u);
    EXPECT_EQ(kill[0].client, nullptr);
    EXPECT_EQ(kill[0].flags, 1u);
    standin::MessageDecoder k(s.core(), kill[0]);
    EXPECT_EQ(k.Byte(), a.actor->GetPlayerIndex());
    EXPECT_EQ(k.Byte(), b.actor->GetPlayerIndex());
    EXPECT_EQ(k.Byte(), kAk47);
    EXPECT_TRUE(k.AtEnd());

    const auto pay = s.SentTo(a, MID_CASH_ADD);
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].flags, 0x81u);
    EXPECT_EQ(LongOf(s, pay[0]), 300);
    EXPECT_EQ(a.actor->GetCash(), kStartCash + 300);
    EXPECT_EQ(a.actor->GetFrags(), 1);
    EXPECT_EQ(b.actor->GetDeaths(), 1);
    EXPECT_TRUE(s.Logged("\"Alpha<CT>\" killed \"Bravo<TERRORIST>\" with \"AK 47\" (21)"));
}

// A team-mate takes the ffteam share; the shooter pays mirrorcash and takes
// mirror damage through the damage message.
void TeamMate(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    b.actor->SetTeam(0);
    b.actor->SetTeamObject(s.world->TeamObject(0));

    g_ServerOptions.m_FFTeam = 1.0f;
    float before = b.actor->GetHealth();
    s.Shoot(a, b, "back_3");
    const float full = Loss(b, before);
    ASSERT_GT(full, 0.0f);

    g_ServerOptions.m_FFTeam = 0.5f;
    before = b.actor->GetHealth();
    const float shooterBefore = a.actor->GetHealth();
    AsNoting(a)->damage.clear();
    s.Shoot(a, b, "back_3");
    const float half = Loss(b, before);
    EXPECT_NEAR(half, full * 0.5f, 1e-3f);

    const auto charge = s.SentTo(a, MID_CASH_SUBTRACT);
    ASSERT_EQ(charge.size(), 1u);
    EXPECT_EQ(LongOf(s, charge[0]), 50);
    EXPECT_EQ(a.actor->GetCash(), kStartCash - 100);  // both shots

    ASSERT_EQ(AsNoting(a)->damage.size(), 1u);
    const DamageNotingPlayer::Damage& mirror = AsNoting(a)->damage[0];
    EXPECT_EQ(mirror.kind, 1);
    EXPECT_EQ(mirror.source, 255u);
    EXPECT_EQ(mirror.amount, static_cast<uint32_t>(half * 0.5f));
    EXPECT_FLOAT_EQ(Loss(a, shooterBefore), static_cast<float>(mirror.amount));
    const auto shooterHealth = HealthReports(s, a);
    ASSERT_FALSE(shooterHealth.empty());
    EXPECT_EQ(shooterHealth.back(), a.actor->GetHealth());
    EXPECT_TRUE(s.Sent(MID_KILL).empty());
}

// C hurts B first; A's kill pays C the assist.
void Assist(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    const kntest::Fighter c = s.world->AddFighter("Charlie", 0, {40.0f, kntest::FightWorld::kHalfHeight, 0.0f}, 0.0f);
    s.Arm(c, "AK 47");
    s.Shoot(c, b, "back_1");
    ASSERT_LT(b.actor->GetHealth(), 100.0f);
    ASSERT_EQ(b.actor->GetLifeState(), 3);

    ASSERT_TRUE(s.ShootDead(a, b, "back_3"));
    const auto assist = s.SentTo(c, MID_KILL);
    ASSERT_EQ(assist.size(), 2u);  // its own and the one to every client
    const auto& own = assist[0].client == c.client ? assist[0] : assist[1];
    EXPECT_EQ(own.recipients, std::vector<ClientHandle>{c.client});
    EXPECT_EQ(own.flags, 1u);
    standin::MessageDecoder d(s.core(), own);
    EXPECT_EQ(d.Byte(), a.actor->GetPlayerIndex());
    EXPECT_EQ(d.Byte(), b.actor->GetPlayerIndex());
    EXPECT_EQ(d.Byte(), 129);
    EXPECT_EQ(d.Byte(), c.actor->GetPlayerIndex());
    EXPECT_TRUE(d.AtEnd());

    const auto pay = s.SentTo(c, MID_CASH_ADD);
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(LongOf(s, pay[0]), 250);
    EXPECT_EQ(c.actor->GetCash(), kStartCash + 250);
    EXPECT_EQ(a.actor->GetCash(), kStartCash + 300);
    EXPECT_TRUE(s.Logged("\"Charlie<CT>\" assisted \"Alpha<CT>\" on killing \"Bravo<TERRORIST>\""));
}

// The leg weighs less than the head: its own zone, sound and a smaller loss.
void HeadAgainstLeg(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    float before = b.actor->GetHealth();
    s.Shoot(a, b, "r_upper_leg");
    const float leg = Loss(b, before);
    ASSERT_GT(leg, 0.0f);
    EXPECT_EQ(LastReactionZone(s), DZ_RIGHT_UPPER_LEG);
    ASSERT_EQ(s.Sent(MID_HIT_FX).size(), 1u);
    EXPECT_EQ(SoundOf(s, s.Sent(MID_HIT_FX)[0]), 329);

    // The face weighs far more than the leg: this shot kills.
    before = b.actor->GetHealth();
    s.Shoot(a, b, "head");
    EXPECT_GT(Loss(b, before), leg);
    EXPECT_EQ(b.actor->GetLifeState(), 5);
    EXPECT_EQ(b.actor->m_LastHitZone, DZ_FACE);
    ASSERT_EQ(s.Sent(MID_HIT_FX).size(), 1u);
    EXPECT_EQ(SoundOf(s, s.Sent(MID_HIT_FX)[0]), 333);
}

// The chest under no armour, the commando's medium and heavy armour: more
// coverage, a smaller loss from the same shot.
void ArmourCoverage(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    EXPECT_EQ(b.actor->GetArmour(), 1u);
    float previous = 100.0f;
    for (uint32_t armour : {Actor::kArmourNone, 1u, 2u}) {
        SCOPED_TRACE(armour);
        b.actor->m_ArmourType = armour;
        b.actor->m_Health = 100.0f;
        s.Shoot(a, b, "back_3");
        const float loss = Loss(b, 100.0f);
        EXPECT_GT(loss, 0.0f);
        EXPECT_LT(loss, previous);
        previous = loss;
    }
}

// Every pellet hurts (one TakeDamage and health report each); the blast
// shows one effect and leaves one round spent.
void ShotgunBlast(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    const int32_t rounds = s.gunA->RoundsAvailable();
    s.Shoot(a, b, "back_3");
    EXPECT_EQ(s.gunA->RoundsAvailable(), rounds - 1);
    const std::vector<float> health = HealthReports(s, b);
    ASSERT_EQ(health.size(), 8u);
    for (size_t i = 1; i < health.size(); ++i) EXPECT_LT(health[i], health[i - 1]) << i;
    EXPECT_EQ(health.back(), b.actor->GetHealth());
    EXPECT_EQ(s.Sent(MID_HIT_FX).size(), 1u);
    EXPECT_EQ(s.Sent(MID_HIT_FX_2).size(), 1u);
    EXPECT_EQ(s.Sent(MID_PLAYER_DAMAGE_DECAL).size(), 1u);  // a pellet stays in the body
}

// A bot has no client: the others' effect goes to everybody and only the
// health state is sent.
void AiVictim(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    const Vector3 beside(60.0f, kntest::FightWorld::kHalfHeight, 400.0f);
    kntest::Fighter bot = s.world->AddFighter("Delta", 1, beside, 3.14159265f, false, &g_BotClass);
    ASSERT_NE(bot.actor, nullptr);
    static_cast<aiPlayer*>(bot.actor)->m_AiKind = AITYPE_BOT;
    bot.actor->Actor::Spawn();  // a bot's own spawn is its AI's
    bot.actor->SetLifeState(3);
    s.Shoot(a, bot, "back_3");
    EXPECT_LT(bot.actor->GetHealth(), 100.0f);
    EXPECT_TRUE(s.Sent(MID_HIT_FX).empty());
    const auto others = s.Sent(MID_HIT_FX_2);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].client, nullptr);
    EXPECT_EQ(others[0].flags, 1u);
    EXPECT_EQ(others[0].recipients.size(), 2u);
    EXPECT_TRUE(s.Sent(MID_HEALTH).empty());
    ASSERT_EQ(s.Sent(MID_CLIENT_HEALTH_STATE).size(), 1u);
    EXPECT_EQ(b.actor->GetHealth(), 100.0f);
}

// The prop behind its collision box takes the bullet only while shown.
void HiddenCollisionBoxParent(Scene& s) {
    const kntest::Fighter& a = s.world->a;
    s.ShootAt(a, kntest::FightWorld::kPropPosition);
    EXPECT_TRUE(s.world->prop->damage.empty());
    EXPECT_TRUE(s.Sent(MID_PLAYER_DAMAGE_DECAL).empty());
    EXPECT_TRUE(s.Sent(MID_HIT_FX_2).empty());

    s.world->SetPropVisible(true);
    s.ShootAt(a, kntest::FightWorld::kPropPosition);
    ASSERT_EQ(s.world->prop->damage.size(), 1u);
    EXPECT_EQ(s.world->prop->damage[0].sender, a.object);
    EXPECT_EQ(s.world->prop->damage[0].source, kAk47);
    EXPECT_GT(s.world->prop->damage[0].amount, 0u);
}

// A muzzle the server cannot believe is reported; nothing is fired or spent.
void Refused(Scene& s, const Vector3& offset) {
    const kntest::Fighter& a = s.world->a;
    const kntest::Fighter& b = s.world->b;
    const int32_t rounds = s.gunA->RoundsAvailable();
    Vector3 body;
    s.engine.GetObjectPos(a.object, &body);
    const Vector3 muzzle = body + offset;
    const Vector3 aim = s.world->NodeCentre(b, "back_3") - s.Muzzle(a);
    s.Report(a, muzzle, aim * (1.0f / aim.Length()));
    EXPECT_EQ(s.gunA->RoundsAvailable(), rounds);
    EXPECT_TRUE(s.core().SentMessages().empty());
    EXPECT_EQ(b.actor->GetHealth(), 100.0f);
    ASSERT_EQ(s.core().Errors().size(), 1u);
    EXPECT_EQ(s.core().Errors()[0].text,
              "CHEATER?!: Player Alpha is trying to fire when his body(on the server) is over 10ft away.");
}
void FarMuzzle(Scene& s) { Refused(s, Vector3(0.0f, 0.0f, 240.01f)); }
void NaNMuzzle(Scene& s) { Refused(s, Vector3(kNaN, kEyeHeight, 0.0f)); }

struct Variant {
    const char* name;
    const char* gun;  // A's gun
    void (*run)(Scene&);
};

TEST(HitToKill, FireReportToDeathAndItsVariants) {
    const Variant variants[] = {
        {"enemy: hit, then killed", "AK 47", &EnemyHitThenKill},
        {"team-mate", "AK 47", &TeamMate},
        {"assist", "AK 47", &Assist},
        {"head against leg", "AK 47", &HeadAgainstLeg},
        {"armour coverage", "AK 47", &ArmourCoverage},
        {"shotgun blast", "M1", &ShotgunBlast},
        {"AI victim", "AK 47", &AiVictim},
        {"hidden collision-box parent", "AK 47", &HiddenCollisionBoxParent},
        {"far muzzle", "AK 47", &FarMuzzle},
        {"NaN muzzle", "AK 47", &NaNMuzzle},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        Scene scene(variant.gun);
        ASSERT_NE(scene.gunA, nullptr);
        ASSERT_EQ(ClientMessages::GetPlayer(scene.world->a.client), scene.world->a.actor);
        variant.run(scene);
    }
}

}  // namespace

