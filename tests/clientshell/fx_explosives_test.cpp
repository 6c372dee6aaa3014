// Explosives, hits and the camera shake on a stepped clock: countdown digits
// on the bomb's skin, bounce sounds, each kind's detonation, scorches, the
// shake's steps and the hit table with its indicators and kicks, checked on
// the recorded sounds, kicks, effects and messages sent.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "tests/clientshell/fx_player_fixture.h"

namespace {

using kntest::g_Kicks;
using kntest::g_MoveLoopResult;
constexpr float kRad = 3.1415927f / 180.0f;

class ExplosivesTest : public kntest::FXPlayerTest {
protected:
    // A shown bomb model with a socket for its glow and a 256 x 128 skin.
    ObjectHandle Item(const Vector3& pos = Vector3(0, 0, 50)) {
        core().SetModelSocket("models/bomb.abc", "glow", Transform());
        ObjectCreateRecord record;
        record.m_Flags = OF_VISIBLE;
        record.m_Pos = pos;
        std::strcpy(record.m_Filename, "models/bomb.abc");
        ObjectHandle object = engine.CreateObject(&record);
        engine.SetModelTextureSize(object, 256, 128);
        return object;
    }
    void Plant(ObjectHandle object, int kind, int value = -1) {
        auto m = Message([&](EngineMessage& w) {
            w.WriteWord(static_cast<uint16_t>(kind));
            if (value >= 0) w.WriteByte(static_cast<uint8_t>(value));
        });
        fx().CreateBombFX(m.get(), object);
    }
    void Detonate(ObjectHandle object, int kind, int cloud = -1) {
        auto m = Message([&](EngineMessage& w) {
            w.WriteObject(object);
            w.WriteWord(static_cast<uint16_t>(kind));
            if (cloud >= 0) w.WriteWord(static_cast<uint16_t>(cloud));
        });
        fx().DetonateGrenade(m.get());
    }
    void Hit(int effect, const Vector3& pos, const Vector3& direction, int own) {
        auto m = Message([&](EngineMessage& w) {
            w.WriteWord(static_cast<uint16_t>(effect));
            w.WriteVectorB(pos);
            UTIL_WriteDirection(direction, &w);
        });
        fx().CreateHitFX(m.get(), own);
    }

    // The two digits painted on the object: value, centre texel of the tens, size.
    struct Digits {
        int value = -1;
        float tensX = 0, tensY = 0, unitsX = 0, size = 0;
    };
    Digits DigitsOn(ObjectHandle object) {
        const auto decals = EffectOf(object).modelDecals;
        Digits out;
        if (decals.size() != 2) return out;
        auto digit = [](const auto& decal) { return static_cast<int>(std::lround(decal.source[0] * 256.0f / 20.0f)); };
        out.value = digit(decals[0]) * 10 + digit(decals[1]);
        out.tensX = (decals[0].target[0] + decals[0].target[2]) * 128.0f;
        out.tensY = (decals[0].target[1] + decals[0].target[3]) * 64.0f;
        out.unitsX = (decals[1].target[0] + decals[1].target[2]) * 128.0f;
        out.size = (decals[0].target[2] - decals[0].target[0]) * 256.0f / 16.0f;
        return out;
    }
    std::vector<std::string> Sounds() { return CallsOf({"KnSound_"}); }
    int32_t Records() { return fx().m_ObjectFX.m_nCount; }
    // Effects of that row still riding on the object (attached and emitting).
    int32_t AttachedTo(int32_t sfx, ObjectHandle object) {
        int32_t count = 0;
        for (LinkedListNode* node = fx().m_Active.m_pHead; node; node = node->m_pNext) {
            const auto* instance = static_cast<SpriteFXInstance*>(node->m_pData);
            count += instance->m_Sfx == sfx && instance->m_hObject == object && (instance->m_Flags & kFXAttached) &&
                             !(instance->m_Flags & kFXEmissionStopped)
                         ? 1
                         : 0;
        }
        return count;
    }

};

// A planted timed charge shows 30, asks the server for its time, counts down
// once a second to 0 and stays there; the server's 25 (44) repaints it. A
// bomb's digits move a texel and grow after the first step; it outlives being
// hidden until 42 drops it, while a hidden charge's record goes at once.
TEST_F(ExplosivesTest, CountdownDigitsFollowTheClockAndTheServer) {
    const ObjectHandle charge = Item();
    Plant(charge, 7, 30);
    Digits d = DigitsOn(charge);
    EXPECT_EQ(d.value, 30);
    EXPECT_FLOAT_EQ(d.tensX, 30.0f);
    EXPECT_FLOAT_EQ(d.tensY, 49.0f);
    EXPECT_FLOAT_EQ(d.unitsX, 38.0f);
    EXPECT_NEAR(d.size, 0.5025f, 1e-4f);
    ASSERT_FALSE(engine.ClientMessages().empty());
    const standin::ClientSentMessage& ask = engine.ClientMessages().back();
    EXPECT_EQ(ask.id, MID_ITEM_TIME_LEFT);
    EXPECT_EQ(ask.flags, 1u);
    EXPECT_TRUE(ask.object);
    EXPECT_GT(ActiveOf(196), 0) << "the glow";

    Frames(4);  // 0.2 s
    EXPECT_EQ(DigitsOn(charge).value, 29);
    Frames(20);
    EXPECT_EQ(DigitsOn(charge).value, 28);
    Frames(20 * 40);
    EXPECT_EQ(DigitsOn(charge).value, 0);
    auto reply = Message([&](EngineMessage& w) {
        w.WriteObject(charge);
        w.WriteByte(25);
    });
    fx().AddLCDCountdown(reply.get());
    d = DigitsOn(charge);
    EXPECT_EQ(d.value, 25);
    EXPECT_FLOAT_EQ(d.tensX, 30.0f);

    const ObjectHandle bomb = Item(Vector3(0, 0, 60));
    Plant(bomb, 4, 10);
    d = DigitsOn(bomb);
    EXPECT_EQ(d.value, 10);
    EXPECT_FLOAT_EQ(d.tensX, 117.0f);
    EXPECT_FLOAT_EQ(d.tensY, 6.0f);
    EXPECT_FLOAT_EQ(d.unitsX, 124.0f);
    EXPECT_NEAR(d.size, 0.25f, 1e-4f);
    Frames(5);
    d = DigitsOn(bomb);
    EXPECT_EQ(d.value, 9);
    EXPECT_FLOAT_EQ(d.tensX, 118.0f);
    EXPECT_FLOAT_EQ(d.tensY, 7.0f);
    EXPECT_FLOAT_EQ(d.unitsX, 124.0f);
    EXPECT_NEAR(d.size, 0.3f, 1e-4f);

    EXPECT_EQ(Records(), 2);
    engine.Common()->SetObjectFlags(charge, 0, 0);
    engine.Common()->SetObjectFlags(bomb, 0, 0);
    Frame();
    EXPECT_EQ(Records(), 1) << "the hidden bomb stays";
    EXPECT_TRUE(EffectOf(charge).modelDecals.empty());
    EXPECT_EQ(DigitsOn(bomb).value, 9);
    auto unnamed = Message([](EngineMessage&) {});  // a server that names no bomb: the first one's
    fx().RemoveBombFX(unnamed.get());
    EXPECT_EQ(Records(), 0);
    EXPECT_TRUE(EffectOf(bomb).modelDecals.empty());

    // 44 about an object without a record reads no further and paints nothing.
    fx().AddLCDCountdown(reply.get());
    EXPECT_TRUE(EffectOf(charge).modelDecals.empty());
}

// With two bombs planted, the removal takes the record of the bomb it names
// and leaves the other's glow and digits; one that names no bomb (from a
// server that sends none) takes the first bomb's, and one naming an object
// without a record takes nothing.
TEST_F(ExplosivesTest, BombEffectRemovalTakesTheBombItNames) {
    enum Named { kFirst, kSecond, kNone, kOther };
    struct Case {
        const char* name;
        Named named;
        bool firstStays;
        bool secondStays;
    };
    const Case cases[] = {
        {"the first bomb named", kFirst, false, true},
        {"the second bomb named", kSecond, true, false},
        {"no bomb named", kNone, false, true},
        {"an object without a record named", kOther, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle first = Item(Vector3(0, 0, 60));
        const ObjectHandle second = Item(Vector3(500, 0, 60));
        const ObjectHandle other = Item(Vector3(900, 0, 60));
        Plant(first, 4, 30);
        Plant(second, 4, 30);
        ASSERT_EQ(Records(), 2);
        auto removal = Message([&](EngineMessage& w) {
            if (c.named == kFirst) w.WriteObject(first);
            if (c.named == kSecond) w.WriteObject(second);
            if (c.named == kOther) w.WriteObject(other);
        });
        fx().RemoveBombFX(removal.get());
        EXPECT_EQ(DigitsOn(first).value == 30, c.firstStays);
        EXPECT_EQ(DigitsOn(second).value == 30, c.secondStays);
        EXPECT_EQ(Records(), (c.firstStays ? 1 : 0) + (c.secondStays ? 1 : 0));
        for (const ObjectHandle gone : {first, second, other}) {
            engine.Common()->SetObjectFlags(gone, 0, 0);
            auto named = Message([&](EngineMessage& w) { w.WriteObject(gone); });
            fx().RemoveBombFX(named.get());
        }
        ASSERT_EQ(Records(), 0);
    }
}

// The digits keep to the fuse, one step for each second since the first
// step: frames that end a little past each step do not pile their lateness
// up, and a frame of several seconds takes all its steps at once.
TEST_F(ExplosivesTest, CountdownDigitsKeepToTheFuseOverLateAndLongFrames) {
    struct Case {
        const char* name;
        float frame;  // the length of every frame after the plant
        int frames;
        int shown;
    };
    const Case cases[] = {
        {"frames of 0.3 s for 9.9 s", 0.3f, 33, 50},  // steps at 0.2, 1.2, ... 9.2
        {"frames of 0.09 s for 9.81 s", 0.09f, 109, 50},
        {"one frame of 5.5 s", 5.5f, 1, 54},  // steps at 0.2 ... 5.2
        {"one frame past the fuse", 90.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle charge = Item();
        Plant(charge, 7, 60);
        Frames(c.frames, c.frame);
        EXPECT_EQ(DigitsOn(charge).value, c.shown);
        fx().ClearAll();
    }
}

// A planted item's glow sits on the item, moving with it, and goes when the
// item is hidden (picked up, or spent by its blast).
TEST_F(ExplosivesTest, AGlowStaysOnItsItemAndGoesWhenItHides) {
    const struct {
        int kind;
        int glow;
    } cases[] = {{4, 53}, {7, 196}, {8, 196}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ObjectHandle item = Item();
        Plant(item, c.kind, 30);
        ASSERT_EQ(ActiveOf(c.glow), 1);
        const ObjectHandle glow = Newest()->m_hEngineObject;
        engine.SetObjectPos(item, Vector3(40, 0, 50), 1);
        Frame();
        Vector3 at;
        engine.GetObjectPos(glow, &at);
        EXPECT_NEAR(at.x, 40.0f, 0.1f);
        engine.Common()->SetObjectFlags(item, 0, 0);
        Frame();
        EXPECT_EQ(ActiveOf(c.glow), 0);
        fx().ClearAll();
    }
}

// Cut messages and unknown objects change nothing; other kinds show nothing
// but keep a record; a full pool hands out its oldest record.
TEST_F(ExplosivesTest, PlantingEdgeCases) {
    const ObjectHandle item = Item();
    auto cut = Message([](EngineMessage& w) { w.WriteWord(7); });
    fx().CreateBombFX(cut.get(), item);
    EXPECT_EQ(Records(), 0);
    Plant(nullptr, 7, 30);
    EXPECT_EQ(Records(), 0);
    const size_t sent = engine.ClientMessages().size();
    Plant(item, 1);
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(ActiveCount(), 0);
    EXPECT_EQ(engine.ClientMessages().size(), sent);
    // A glow that cannot be made is told on the console; the record stays.
    const ObjectHandle plain = MakeObject(OF_VISIBLE);
    core().ClearConsoleLines();
    Plant(plain, 8);
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"ERROR, BOMB FX FAILED"});
    EXPECT_EQ(Records(), 2);
    for (int i = 0; i < FXManager::kObjectFXRecords; ++i) Plant(MakeObject(OF_VISIBLE), 0);
    EXPECT_EQ(Records(), FXManager::kObjectFXRecords);
}

// A repeated plant message keeps the item's one record and glow; its countdown is taken.
TEST_F(ExplosivesTest, AnItemPlantedTwiceKeepsOneRecord) {
    const ObjectHandle charge = Item();
    Plant(charge, 7, 30);
    const size_t asked = engine.ClientMessages().size();
    Plant(charge, 7, 20);
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(ActiveOf(196), 1) << "one glow";
    EXPECT_EQ(DigitsOn(charge).value, 20);
    EXPECT_EQ(engine.ClientMessages().size(), asked);
    engine.Common()->SetObjectFlags(charge, 0, 0);
    Frame();
    EXPECT_EQ(Records(), 0);
    EXPECT_EQ(ActiveOf(196), 0);
}

// The server's projectiles are pooled: with the pool spent, the oldest one in
// flight is launched again within the frame, so the client never sees it
// hidden. A launch of another kind, or one after its cloud went off, starts
// the object's effects afresh: the old cloud, loop and trail do not ride
// along on the new flight. The same launch told twice keeps its one record.
TEST_F(ExplosivesTest, AProjectileLaunchedAgainUnseenDropsItsLastFlightsEffects) {
    struct Case {
        int firstKind, cloud;  // the earlier flight: a cloud that went off (cloud >= 0), else in flight
        int kind;              // the new launch
        int trail;             // the new launch's own effect (-1 none)
        bool keeps;            // the same flight told again
    };
    const Case cases[] = {
        {1, 88, 5, 139, false},  // a smoke cloud, launched again as a rocket
        {2, 89, 0, -1, false},   // a gas cloud, as a grenade
        {1, 88, 1, -1, false},   // a smoke cloud, as a smoke grenade
        {5, -1, 6, 360, false},  // a rocket in flight, as a rifle grenade
        {5, -1, 5, 139, true},   // the rocket's launch told twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstKind << " -> " << c.kind);
        fx().ClearAll();
        const ObjectHandle projectile = Item(Vector3(0, 0, 100));
        g_pEnginePhysics->SetVelocity(projectile, Vector3(0, 0, 2000));
        Plant(projectile, c.firstKind);
        if (c.cloud >= 0) Detonate(projectile, c.firstKind, c.cloud);
        const int32_t old = c.cloud >= 0 ? c.cloud : (c.firstKind == 5 ? 139 : -1);
        ASSERT_EQ(ActiveOf(old), 1);
        trace().clear();
        Plant(projectile, c.kind);
        EXPECT_EQ(Records(), 1);
        EXPECT_EQ(Count("KnSound_DestroyLoop"), c.keeps ? 0 : 1) << "the cloud's or the rocket's loop";
        EXPECT_EQ(Count("KnSound_CreateLoopAt 35"), c.kind == 5 && !c.keeps ? 1 : 0);
        if (c.keeps) {
            EXPECT_EQ(ActiveOf(old), 1) << "one trail";
            continue;
        }
        if (c.trail >= 0) {
            EXPECT_EQ(ActiveOf(c.trail), 1);
        }
        if (old != c.trail) {
            EXPECT_EQ(AttachedTo(old, projectile), 0) << "the old flight's effect goes";
        }
    }
}

// A frag in flight launched again as a frag, thrown the other way: the
// record stays, and the new flight's first frame makes no bounce sound; a
// real bounce of the new flight still does.
TEST_F(ExplosivesTest, AProjectileLaunchedAgainAsTheSameKindDoesNotBounceAtItsNewStart) {
    const ObjectHandle grenade = Item();
    g_pEnginePhysics->SetVelocity(grenade, Vector3(100, 0, 0));
    Plant(grenade, 0);
    Frames(3);
    g_pEnginePhysics->SetVelocity(grenade, Vector3(-100, 0, 0));
    Plant(grenade, 0);
    trace().clear();
    Frames(3);
    EXPECT_EQ(Records(), 1);
    EXPECT_TRUE(Sounds().empty()) << "the turn from the last flight";
    g_pEnginePhysics->SetVelocity(grenade, Vector3(0, 0, 100));
    Frame();
    EXPECT_EQ(Sounds(), std::vector<std::string>{"KnSound_PlayGameSound 31"});
}

// A rolling grenade that turns by more than about 32 degrees bounces
// audibly, at most every 0.25 s; a straight roll is silent. A rocket's loop
// follows it until the sound layer reports it gone.
TEST_F(ExplosivesTest, BouncesAndLoopsFollowTheObject) {
    const ObjectHandle grenade = Item();
    g_pEnginePhysics->SetVelocity(grenade, Vector3(100, 0, 0));
    Plant(grenade, 0);
    Frames(10);
    EXPECT_TRUE(Sounds().empty()) << "rolling straight";
    std::vector<float> bounces;
    for (int i = 0; i < 40; ++i) {
        g_pEnginePhysics->SetVelocity(grenade, Vector3(i % 2 ? 100.0f : 0.0f, 0, i % 2 ? 0.0f : 100.0f));
        trace().clear();
        Frame();
        if (!Sounds().empty()) {
            EXPECT_EQ(Sounds(), std::vector<std::string>{"KnSound_PlayGameSound 31"});
            bounces.push_back(core().Time());
        }
    }
    ASSERT_GE(bounces.size(), 6u);
    EXPECT_LE(bounces.size(), 8u);
    for (size_t i = 1; i < bounces.size(); ++i) EXPECT_GE(bounces[i] - bounces[i - 1], 0.25f - 1e-3f);
    // A turn of 30 degrees is no bounce.
    g_pEnginePhysics->SetVelocity(grenade, Vector3(0, 0, 100));
    Frames(6);
    trace().clear();
    g_pEnginePhysics->SetVelocity(grenade, Vector3(50, 0, 86.6f));
    Frames(6);
    EXPECT_TRUE(Sounds().empty());

    const ObjectHandle rocket = Item(Vector3(0, 0, 80));
    g_pEnginePhysics->SetVelocity(rocket, Vector3(0, 0, 2000));
    trace().clear();
    Plant(rocket, 5);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"KnSound_CreateLoopAt 35"});
    EXPECT_GT(ActiveOf(139), 0);
    Frames(2);
    EXPECT_EQ(Count("KnSound_MoveLoop"), 2);
    g_MoveLoopResult = 0;
    Frames(2);
    EXPECT_EQ(Count("KnSound_MoveLoop"), 3) << "a loop reported gone is forgotten";
    engine.Common()->SetObjectFlags(rocket, 0, 0);
    Frame();
    EXPECT_EQ(Count("KnSound_DestroyLoop"), 0);
}

// Each kind's detonation: its effect, sound and shake; smoke and gas keep
// their record with a loop, the rest free it; an unknown kind does nothing.
TEST_F(ExplosivesTest, EachKindDetonatesWithItsEffectSoundAndShake) {
    struct Case {
        int kind, cloud;
        int effect;
        const char* sound;
        bool shake;
        int records;  // kept after the blast
    };
    const Case cases[] = {
        {0, -1, 156, "KnSound_PlayGameSound 30", true, 0},  {1, 88, 88, "KnSound_PlayGameSound 37", false, 1},
        {2, 89, 89, "KnSound_PlayGameSound 37", false, 1},  {3, -1, 24, "KnSound_PlayGameSound 32", true, 0},
        {4, -1, 76, "KnSound_PlayGameSound 33", true, 0},   {5, -1, 133, "KnSound_PlayGameSound 34", true, 0},
        {6, -1, 156, "KnSound_PlayGameSound 30", true, 0},  {7, -1, 76, "KnSound_PlayGameSound 51", true, 0},
        {8, -1, 281, "KnSound_PlayGameSound 53", true, 0},  {9, -1, -1, nullptr, false, 0},
        {200, -1, -1, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fx().ClearAll();
        fx().m_ShakeTime = 0.0f;
        const ObjectHandle item = Item(Vector3(0, 0, 100));
        trace().clear();
        Detonate(item, c.kind, c.cloud);
        std::vector<std::string> sounds;
        if (c.sound) sounds.push_back(c.sound);
        if (c.cloud >= 0) sounds.push_back("KnSound_CreateLoopAt 36");
        EXPECT_EQ(CallsOf({"KnSound_PlayGameSound", "KnSound_CreateLoopAt"}), sounds);
        EXPECT_EQ(ActiveCount() > 0, c.effect >= 0);
        if (c.effect >= 0) {
            ASSERT_GT(ActiveOf(c.effect), 0);
            EXPECT_EQ(Newest()->m_hObject, item);
            EXPECT_EQ((Newest()->m_Flags & kFXAttached) != 0, c.cloud >= 0);
        }
        EXPECT_EQ(fx().m_ShakeTime > 0.0f, c.shake);
        EXPECT_EQ(Records(), c.records);
    }
    // The plain charge's sound follows the clock's milliseconds: odd ones give 52.
    core().SetTime(20.0015f);
    trace().clear();
    Detonate(Item(), 8);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"KnSound_PlayGameSound 52"});
    // A cut message and a message about no object do nothing.
    trace().clear();
    const int32_t active = ActiveCount();
    auto cut = Message([&](EngineMessage& w) {
        w.WriteObject(Item());
        w.WriteWord(1);
    });
    fx().DetonateGrenade(cut.get());
    Detonate(nullptr, 0);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(ActiveCount(), active);
}

// The planted item's record goes with its blast: digits and loop too.
TEST_F(ExplosivesTest, ABlastEndsTheItemsDigitsAndLoop) {
    const ObjectHandle charge = Item();
    Plant(charge, 7, 30);
    ASSERT_EQ(DigitsOn(charge).value, 30);
    Detonate(charge, 7);
    EXPECT_TRUE(EffectOf(charge).modelDecals.empty());
    EXPECT_EQ(Records(), 0);
    const ObjectHandle rocket = Item();
    Plant(rocket, 5);
    trace().clear();
    Detonate(rocket, 5);
    EXPECT_EQ(Count("KnSound_DestroyLoop"), 1);
    EXPECT_EQ(Records(), 0);
}

// Scorches: a rocket slower than 50 units per second searches for none; a
// fast one leaves its effect on the first surface within 100 units ahead;
// a charge's lies below it along its own up axis.
TEST_F(ExplosivesTest, ScorchesLieWhereTheBlastMeetsASurface) {
    const PolyHandle wall = core().AddSlab(Vector3(0, 0, 150), Vector3(0, 0, -1), 4.0f, 0);
    const PolyHandle floor = core().AddSlab(Vector3(0, -30, 0), Vector3(0, 1, 0), 4.0f, 0);
    struct Case {
        const char* name;
        int kind;
        Vector3 pos, velocity;
        int effect;
        PolyHandle poly;
        Vector3 at;
    };
    const Case cases[] = {
        {"rocket at 40 u/s", 5, {0, 0, 100}, {0, 0, 40}, 133, NO_POLY, {0, 0, 100}},
        {"rocket at 2000 u/s", 5, {0, 0, 100}, {0, 0, 2000}, 133, wall, {0, 0, 150}},
        {"rocket far from the wall", 5, {0, 0, 20}, {0, 0, 2000}, 133, NO_POLY, {0, 0, 20}},
        {"bouncing grenade", 6, {0, 0, 100}, {0, 0, 300}, 156, wall, {0, 0, 150}},
        {"timed charge", 7, {0, 0, 0}, {}, 76, floor, {0, -30, 0}},
        {"charge", 8, {0, 0, 0}, {}, 281, floor, {0, -30, 0}},
        {"frag: no scorch", 0, {0, 0, 100}, {0, 0, 2000}, 156, NO_POLY, {0, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx().ClearAll();
        const ObjectHandle item = Item(c.pos);
        g_pEnginePhysics->SetVelocity(item, c.velocity);
        Detonate(item, c.kind);
        ASSERT_GT(ActiveOf(c.effect), 0);
        const SpriteFXInstance* blast = Of(fx().m_Active.m_pHead);
        EXPECT_EQ(blast->m_Sfx, c.effect);
        if (c.poly != NO_POLY) {
            EXPECT_EQ(blast->m_Poly, c.poly);
        }
        EXPECT_NEAR(blast->m_Pos.x, c.at.x, 1e-3f);
        EXPECT_NEAR(blast->m_Pos.y, c.at.y, 1e-3f);
        EXPECT_NEAR(blast->m_Pos.z, c.at.z, 1e-3f);
    }
}

// Flash 255 holds white for 10 s and fades as long; 0 ends at once. Deafness
// of 255 lasts a second at full strength; 0 asks nothing of the sound layer.
TEST_F(ExplosivesTest, FlashAndDeafnessScaleWithTheirByte) {
    fx().FlashScreen(0);
    fx().FlashScreen(255);
    fx().Deafen(255);
    fx().Deafen(0);  // a blast out of deafening reach: the running deafness stays
    fx().Deafen(51);
    EXPECT_EQ(CallsOf({"HUD_Flash", "KnSound_StartDeafness"}),
              (std::vector<std::string>{"HUD_Flash 16777215 255 0 0 0", "HUD_Flash 16777215 255 0 10 10",
                                        "KnSound_StartDeafness 1000 1.000000", "KnSound_StartDeafness 200 0.200000"}));
}

// The shake: nothing for a radius of 0 or less, a place that is not a point
// or a camera outside the radius; inside it, 0.1 s kicks of alternating sign,
// the yaw swing halving and the roll swing shrinking by 0.85 each step, until
// the shake's 0.4-1.5 s are used up. A new shake replaces the running one.
TEST_F(ExplosivesTest, CameraShakeStepsAndItsRefusals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Vector3 pos;
        float radius;
    };
    const Case refused[] = {
        {"radius 0 at the camera", {0, 0, 0}, 0.0f}, {"negative radius", {0, 0, 0}, -300.0f},
        {"NaN radius", {0, 0, 0}, nan},               {"NaN place", {nan, 0, 0}, 300.0f},
        {"infinite place", {0, inf, 0}, 300.0f},      {"outside the radius", {0, 0, 300}, 300.0f},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        fx().ShakeCamera(c.pos, c.radius, 9.0f);
        Frames(3);
        EXPECT_EQ(fx().m_ShakeTime, 0.0f);
        EXPECT_TRUE(g_Kicks.empty());
    }

    // Half the radius away: e = 0.25, g = 0.75.
    fx().ShakeCamera(Vector3(0, 0, 150), 300.0f, 2.0f);
    EXPECT_GE(fx().m_ShakeTime, 0.65f);
    EXPECT_LE(fx().m_ShakeTime, 0.75f);
    const float roll = fx().m_ShakeRoll, yaw = fx().m_ShakeYaw;
    const float swing = roll / (-1.5f * 0.75f);
    EXPECT_GE(swing, 4.0f * kRad);
    EXPECT_LE(swing, 5.0f * kRad);
    EXPECT_NEAR(yaw, swing * 0.75f * 2.0f, 1e-6f);
    Frames(30);
    ASSERT_GE(g_Kicks.size(), 7u);
    EXPECT_LE(g_Kicks.size(), 8u);
    for (size_t i = 0; i < g_Kicks.size(); ++i) {
        SCOPED_TRACE(i);
        const float sign = i % 2 ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(g_Kicks[i].duration, 0.1f);
        EXPECT_EQ(g_Kicks[i].pitch, 0.0f);
        EXPECT_NEAR(g_Kicks[i].yaw, sign * yaw * std::pow(0.5f, static_cast<float>(i)), 1e-6f);
        EXPECT_NEAR(g_Kicks[i].roll, sign * roll * std::pow(0.85f, static_cast<float>(i)), 1e-6f);
    }
    // At most one step a frame, however long the frame.
    g_Kicks.clear();
    fx().ShakeCamera(Vector3(0, 0, 0), 300.0f, 2.0f);
    Frame(0.5f);
    EXPECT_EQ(g_Kicks.size(), 1u);
}

// A blast just before the world is left shakes nothing afterwards: not the
// front end's view, nor the next world's once it is entered.
TEST_F(ExplosivesTest, LeavingTheWorldEndsARunningShake) {
    fx().ShakeCamera(Vector3(0, 0, 0), 300.0f, 2.0f);
    Frames(3);
    ASSERT_FALSE(g_Kicks.empty());
    fx().ClearAll();
    g_Kicks.clear();
    Frames(30);
    EXPECT_TRUE(g_Kicks.empty());
}

// The hit table: sound (with its random neighbour), the effect or its puff
// with blood spray off, and for the local player an indicator of the row's
// strength; an id outside the table shows its effect and a faint indicator
// (strength 0), with no sound and no kick.
TEST_F(ExplosivesTest, EachHitIdPlaysItsSoundEffectAndIndicator) {
    struct Case {
        int id;
        int sound;
        bool spread;
        int bloodless;
        float alpha;  // the indicator's starting alpha: strength x 0.96 + 32
    };
    const Case cases[] = {
        {329, 15, true, 388, 45 * 0.96f + 32}, {331, 17, true, 393, 65 * 0.96f + 32},
        {333, 9, true, 393, 100 * 0.96f + 32}, {337, 19, false, 394, 10 * 0.96f + 32},
        {388, 11, true, 388, 20 * 0.96f + 32}, {393, 13, true, 393, 30 * 0.96f + 32},
        {394, 20, false, 394, 10 * 0.96f + 32},
    };
    for (const Case& c : cases) {
        for (int blood : {1, 0}) {
            SCOPED_TRACE(std::to_string(c.id) + (blood ? " blood" : " no blood"));
            fx().ClearAll();
            fx().ClearDamageIndicators();
            shell->GetGameSettings().m_BloodSpray = blood;
            trace().clear();
            Hit(c.id, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
            const auto sounds = CallsOf({"KnSound_PlayGameSound"});
            ASSERT_EQ(sounds.size(), 1u);
            const int played = std::stoi(sounds[0].substr(sounds[0].rfind(' ') + 1));
            EXPECT_TRUE(played == c.sound || (c.spread && played == c.sound + 1)) << played;
            EXPECT_GT(ActiveOf(blood ? c.id : c.bloodless), 0);
            ASSERT_EQ(fx().m_Indicators.m_nCount, 1);
            EXPECT_NEAR(static_cast<DamageIndicator*>(fx().m_Indicators.m_pHead->m_pData)->m_Alpha, c.alpha, 1e-3f);
        }
    }
    fx().ClearDamageIndicators();
    fx().m_NextHitKickTime = 0.0f;
    g_Kicks.clear();
    trace().clear();
    fx().ClearAll();
    Hit(330, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    Hit(70, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    EXPECT_TRUE(CallsOf({"KnSound_"}).empty());
    EXPECT_GT(ActiveOf(330), 0);
    ASSERT_EQ(fx().m_Indicators.m_nCount, 2);
    EXPECT_NEAR(static_cast<DamageIndicator*>(fx().m_Indicators.m_pHead->m_pData)->m_Alpha, 32.0f, 1e-3f);
    EXPECT_TRUE(g_Kicks.empty());
    fx().ClearDamageIndicators();
    // Another player's hit: the effect and sound, no indicator and no kick.
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 0);
    EXPECT_EQ(CallsOf({"KnSound_"}).size(), 1u);
    EXPECT_EQ(fx().m_Indicators.m_nCount, 0);
    EXPECT_TRUE(g_Kicks.empty());
}

// The kick by where the hit came from (H, the hit's yaw from the view's):
// straight on pitches up by O, from behind down by O, from the right rolls by
// -O, between the two quarters share it. The indicator points at -H.
TEST_F(ExplosivesTest, ALocalHitKicksTheViewAwayFromItsDirection) {
    struct Case {
        float h;
        float pitch, roll;  // in units of O
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f}, {45.0f, 0.5f, -0.5f}, {90.0f, 0.0f, -1.0f}, {135.0f, -0.5f, -0.5f},
        {180.0f, -1.0f, 0.0f}, {225.0f, -0.5f, 0.5f}, {270.0f, 0.0f, 1.0f}, {315.0f, 0.5f, 0.5f},
    };
    const float o = 20.0f;  // effect 331
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        fx().ClearDamageIndicators();
        fx().m_NextHitKickTime = 0.0f;
        g_Kicks.clear();
        const Vector3 direction(std::sin(c.h * kRad), 0.0f, std::cos(c.h * kRad));
        Hit(331, Vector3(0, 10, 20), direction, 1);
        ASSERT_EQ(g_Kicks.size(), 1u);
        EXPECT_FLOAT_EQ(g_Kicks[0].duration, 0.35f);
        EXPECT_NEAR(g_Kicks[0].pitch, c.pitch * o * kRad, 0.02f * o * kRad);
        EXPECT_EQ(g_Kicks[0].yaw, 0.0f);
        EXPECT_NEAR(g_Kicks[0].roll, c.roll * o * kRad, 0.02f * o * kRad);
        ASSERT_EQ(fx().m_Indicators.m_nCount, 1);
        const auto* indicator = static_cast<DamageIndicator*>(fx().m_Indicators.m_pHead->m_pData);
        EXPECT_NEAR(indicator->m_Sin, std::sin((90.0f - c.h) * kRad), 0.02f);
        EXPECT_NEAR(indicator->m_Cos, std::cos((90.0f - c.h) * kRad), 0.02f);
    }
}

// Two hits 0.3 s apart: one kick, two indicators; a sixth indicator waits for
// a free one; no kick while not alive, and none with the indicators off.
TEST_F(ExplosivesTest, KicksWaitHalfASecondAndIndicatorsAreFive) {
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    Frames(6);  // 0.3 s
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    EXPECT_EQ(g_Kicks.size(), 1u);
    EXPECT_EQ(fx().m_Indicators.m_nCount, 2);
    Frames(5);
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    EXPECT_EQ(g_Kicks.size(), 2u) << "half a second after the first";
    for (int i = 0; i < 4; ++i) Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    EXPECT_EQ(fx().m_Indicators.m_nCount, kDamageIndicators);
    EXPECT_EQ(fx().m_FreeIndicators.m_nCount, 0);

    fx().ClearDamageIndicators();
    g_Kicks.clear();
    Frames(20);
    player->SetLifeState(4);
    shell->GetGameSettings().m_HitPlayerIndicator = 0;
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    EXPECT_TRUE(g_Kicks.empty());
    EXPECT_EQ(fx().m_Indicators.m_nCount, 0);
}

// The next world's clock may start far below the last one's (a new server
// counts from 0): the half-second wait between kicks is not carried over.
TEST_F(ExplosivesTest, TheNextWorldsFirstHitKicksTheView) {
    core().SetTime(500.0f);
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    ASSERT_EQ(g_Kicks.size(), 1u);
    fx().ClearAll();
    core().SetTime(2.0f);
    g_Kicks.clear();
    Hit(331, Vector3(0, 10, 20), Vector3(0, 0, 1), 1);
    EXPECT_EQ(g_Kicks.size(), 1u);
}

}  // namespace
