#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/gun_server.h"
#include "object/player_damage_decals.h"
#include "object/world_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fight_world.h"
#include "tests/support/test_values.h"

namespace {

// --- Pairing of node hits --------------------------------------------------------

// A hit along +z: `in` faces the bullet (an entry), otherwise it faces along (an exit).
struct Face {
    float z;
    bool in;
};

// Turns the faces into hits for a bullet travelling along +z and returns the pairs as index
// couples into `faces`. A normal of -1 along z opposes the travel and so marks an entry. A `count`
// of 0 means the number of faces. Both arrays hold 12 elements and nothing checks the size, so a
// caller must not pass more than 12 faces.
std::vector<std::pair<int, int>> Pair(const std::vector<Face>& faces, bool firstOnly = false, uint32_t count = 0) {
    ModelNodeHit hits[12];
    for (size_t i = 0; i < faces.size(); ++i) {
        hits[i].m_Point = Vector3(0.0f, 0.0f, faces[i].z);
        hits[i].m_Normal = Vector3(0.0f, 0.0f, faces[i].in ? -1.0f : 1.0f);
        hits[i].m_Order = static_cast<uint32_t>(i);
    }
    NodeHitPair pairs[12];
    const uint32_t made = GunServer_PairNodeHits(hits, count ? count : static_cast<uint32_t>(faces.size()),
                                                 Vector3(0.0f, 0.0f, 1.0f), firstOnly, pairs);
    std::vector<std::pair<int, int>> out;
    for (uint32_t i = 0; i < made; ++i) out.emplace_back(pairs[i].m_Entry, pairs[i].m_Exit);
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

// An entry whose exit is missing pairs with itself, and an exit with no entry before it is
// dropped. Boxes closer than 2.5 merge into one crossing: an exit at 10 and an entry at 12.4 give
// {0, 3}, while an entry at 12.5 gives two pairs. A last entry with no exit does not merge,
// however close it is: 0, 10, 11 gives {0, 1} and {2, 2}. With firstOnly the nearest pair is
// returned unmerged, even when the gap is just 0.5.
TEST(NodeHitPairs, EntriesMeetTheirExits) {
    struct Case {
        const char* name;
        std::vector<Face> faces;
        bool firstOnly;
        Pairs pairs;
    };
    const Case cases[] = {
        {"one entry: its own exit", {{0, true}}, false, {{0, 0}}},
        {"one exit: skipped", {{0, false}}, false, {}},
        {"entry and exit", {{0, true}, {10, false}}, false, {{0, 1}}},
        {"exit first: skipped, the entry stands alone", {{0, false}, {10, true}}, false, {{1, 1}}},
        {"two exits", {{0, false}, {10, false}}, false, {}},
        {"odd count", {{0, true}, {10, false}, {20, true}}, false, {{0, 1}, {2, 2}}},
        {"odd count, touching", {{0, true}, {10, false}, {11, true}}, false, {{0, 1}, {2, 2}}},
        {"two boxes apart", {{0, true}, {10, false}, {20, true}, {30, false}}, false, {{0, 1}, {2, 3}}},
        {"two boxes touching", {{0, true}, {10, false}, {12.4f, true}, {30, false}}, false, {{0, 3}}},
        {"2.5 apart is apart", {{0, true}, {10, false}, {12.5f, true}, {30, false}}, false, {{0, 1}, {2, 3}}},
        {"exit first, then a box", {{0, false}, {10, true}, {20, false}}, false, {{1, 2}}},
        {"pellet: first pair only", {{0, true}, {10, false}, {10.5f, true}, {30, false}}, true, {{0, 1}}},
        {"pellet after an exit", {{0, false}, {10, true}, {20, false}}, true, {{1, 2}}},
        {"four touching boxes",
         {{0, true}, {10, false}, {11, true}, {20, false}, {30, true}, {40, false}, {41, true}, {50, false}},
         false,
         {{0, 3}, {4, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pair(c.faces, c.firstOnly), c.pairs);
    }
}

TEST(NodeHitPairs, NoIndexLeavesTheHits) {
    // A count past the engine's eight is cut; every index stays below it.
    std::vector<Face> faces;
    // Even indexes are entries and odd ones exits, 20 apart, so no boxes merge. The first eight
    // faces make the pairs 0-1, 2-3, 4-5 and 6-7; without the cut there would be six pairs, with
    // indexes up to 11.
    for (int i = 0; i < 12; ++i) faces.push_back({static_cast<float>(i * 20), i % 2 == 0});
    const Pairs pairs = Pair(faces, false, 12);
    ASSERT_EQ(pairs.size(), 4u);
    for (const auto& p : pairs) {
        EXPECT_LT(p.first, 8);
        EXPECT_LT(p.second, 8);
    }
    // Here the 0 falls back to faces.size(), which is 0 as well, so the pairing really runs on no
    // hits.
    EXPECT_TRUE(Pair({}, false, 0).empty());
}

// --- Bullets in the world ----------------------------------------------------------

class RecordingVictim : public Actor {
public:
    struct Hit {
        float amount;
        Actor* attacker;
        Vector3 direction;
        int32_t zone;
        int32_t item;
    };
    // Replaces the actor's damage handling, so a recorded hit does not lower m_Health through this
    // call. The direction is copied because the pointer belongs to the caller; a null one is
    // stored as a default Vector3. onHit runs after the record is stored and while the bullet is
    // still being handled, which lets a test change the world in the middle of a shot.
    void TakeDamage(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item) override {
        hits.push_back({amount, attacker, direction ? *direction : Vector3(), zone, item});
        if (onHit) onHit();
    }
    std::vector<Hit> hits;
    std::function<void()> onHit;
};

// Stands for objects that are no characters: they get their damage through OnDamage, not through
// Actor::TakeDamage. The sender and the last argument are not kept, so tests that need them use
// the fight world's prop.
class DamageRecorder : public BaseVirtual {
public:
    void OnDamage(ObjectHandle, uint8_t kind, uint32_t amount, uint32_t source, uint32_t) override {
        damages.push_back({kind, amount, source});
    }
    struct Damage {
        uint8_t kind;
        uint32_t amount;
        uint32_t source;
    };
    std::vector<Damage> damages;
};

using kntest::g_NoProps;
ClassDefinition g_ShooterClass = MakeClassDefinition<Actor>("KnHitShooter", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_VictimClass =
    MakeClassDefinition<RecordingVictim>("KnHitVictim", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_BoxClass = MakeClassDefinition<ModelCollisionBox>("KnHitBox", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_TargetClass = MakeClassDefinition<DamageRecorder>("KnHitTarget", &g_ClassDef_BaseVirtual, 0, g_NoProps);

constexpr uint32_t kShownUserFlag = UF_USABLE;  // the bit attached models share with their owner
// Goes into flag word 1 of an object, while OF_RAY_HIT goes into word 0. The tests set it on the
// objects whose node boxes are to decide the hit; without it the object's own box is enough.
constexpr uint32_t kHitBoxesFlag = 0x4000;
// The victims are created without a file name and are still hit through the boxes set for this
// path, so SetBody changes the body of every victim made here.
constexpr const char* kBodyModel = "/models/default.abc";
constexpr uint8_t kVictimIndex = 7;

class BulletHitsTest : public kntest::BoundEngineTest {
protected:
    // The classes must be registered before a helper looks one up by name, and the count passed
    // has to match the array. The global surface table is pointed at the fixture's own member, so
    // the old pointer is kept for TearDown.
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ShooterClass, &g_VictimClass, &g_BoxClass, &g_TargetClass,
                                      &g_ClassDef_GunServer};
        engine.RegisterClasses(classes, 5);
        m_previousSurfaces = g_pSurfaceTable;
        g_pSurfaceTable = &surfaces;
        PlayerDamageDecalTable::Load();
        victimClient = engine.AddClient(5, "Bea");
        core().SetTime(10.0f);
        // The default body is one head box from y 40 to 60, centred on the shooter's eye height of
        // 50. Tests that need another node or size call SetBody again before they fire.
        SetBody({{"head", Vector3(-10, 40, -8), Vector3(10, 60, 8)}});
    }
    // Undoes SetUp in reverse. The objects go while the surface table is still in place, and the
    // global pointer is restored before the fixture, and `surfaces` with it, is destroyed;
    // otherwise it would dangle into the next test.
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pSurfaceTable = m_previousSurfaces;
        PlayerDamageDecalTable::Free();  // Load keeps it for later tests otherwise
        BoundEngineTest::TearDown();
    }

    void SetBody(const std::vector<standin::ModelNodeBox>& boxes) { core().SetModelNodeBoxes(kBodyModel, boxes); }

    // An AI shooter at the origin, eye 50 up, facing +z, with a drawn gun.
    GunServer* MakeShooterGun(const char* gunName) {
        ObjectCreateRecord record;
        shooter = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("KnHitShooter"), &record));
        shooter->m_LifeState = 3;
        shooter->m_EyePosition = Vector3(0.0f, 50.0f, 0.0f);
        shooter->m_Forward = Vector3(0.0f, 0.0f, 1.0f);
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        gun->SetItem(static_cast<uint32_t>(GunServer_FindRow(gunName)), 0);
        gun->SetOwner(shooter);
        gun->Activate();
        // The clock moves on after the gun is drawn, so a draw time of less than 5 seconds cannot
        // hold back the test's first shot.
        core().SetTime(core().Time() + 5.0f);
        return gun;
    }

    // A character standing at z, facing the shooter.
    RecordingVictim* MakeVictim(float z, bool human, int32_t specialty = 0) {
        ObjectCreateRecord record;
        auto* victim = dynamic_cast<RecordingVictim*>(engine.CreateObject(engine.GetClass("KnHitVictim"), &record));
        ObjectHandle object = victim->m_hObject;
        engine.SetObjectPos(object, Vector3(0.0f, 0.0f, z));
        g_pEnginePhysics->SetObjectDims(object, Vector3(16.0f, 60.0f, 16.0f));
        uint32_t flags = 0;
        // Both flag words are read first and written back with one bit added, so the flags the
        // object was created with stay set.
        g_pEngineCommon->GetObjectFlags(object, 0, &flags);
        g_pEngineCommon->SetObjectFlags(object, 0, flags | OF_RAY_HIT);
        g_pEngineCommon->GetObjectFlags(object, 1, &flags);
        g_pEngineCommon->SetObjectFlags(object, 1, flags | kHitBoxesFlag);
        engine.SetObjectUserFlags(object, UF_CHARACTER_MARKS | kShownUserFlag);  // as a spawn leaves them
        victim->m_ViewVector = Vector3(0.0f, 0.0f, -1.0f);
        victim->m_Specialty = specialty;
        victim->SetPlayerIndex(kVictimIndex);
        // Having a client is what makes the victim a human player here; without one it is an AI.
        // The client is shared by the whole fixture, so a test should make no more than one human
        // victim.
        if (human) victim->SetClient(victimClient);
        return victim;
    }

    // Drops the messages of earlier shots, so message counts cover this shot alone. The hits kept
    // by victims are not cleared and add up from shot to shot.
    void Fire(GunServer* gun) {
        core().ClearSentMessages();
        gun->OnFirePressed();
    }

    SurfaceTable surfaces;
    SurfaceTable* m_previousSurfaces = nullptr;
    ClientHandle victimClient = nullptr;
    Actor* shooter = nullptr;
};

TEST_F(BulletHitsTest, BodyHitTakesOneDamageCallAndSendsItsEffects) {
    struct Case {
        const char* node;
        int32_t zone;
        uint16_t sound;
        uint8_t exitId;     // 0: no exit effect
        uint16_t exitEffect;
    };
    const Case cases[] = {
        {"head", 0, 333, MID_SPRITE_FX_AT_OBJECT, 334},
        {"back_3", 1, 331, MID_PLAYER_HIT_FX, 0},
        {"r_upper_leg", 12, 329, MID_SPRITE_FX_AT_OBJECT, 330},
        {"r_middle_palm", 11, 329, MID_SPRITE_FX_AT_OBJECT, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        SetBody({{c.node, Vector3(-10, 40, -8), Vector3(10, 60, 8)}});
        GunServer* gun = MakeShooterGun("AK 47");
        RecordingVictim* victim = MakeVictim(200.0f, true);
        Fire(gun);
        ASSERT_EQ(victim->hits.size(), 1u);
        const RecordingVictim::Hit& hit = victim->hits[0];
        EXPECT_GT(hit.amount, 0.0f);
        EXPECT_EQ(hit.attacker, shooter);
        EXPECT_EQ(hit.zone, c.zone);
        EXPECT_EQ(hit.item, static_cast<int32_t>(gun->GetItemId()));
        // m_FireDirection holds the direction of this shot with its spread, which is why the test
        // compares with it and not with the shooter's plain forward vector.
        EXPECT_EQ(hit.direction, gun->m_FireDirection);
        EXPECT_EQ(core().LastModelNodeFlags(), 14u);

        const auto own = core().SentWithId(MID_HIT_FX);
        const auto others = core().SentWithId(MID_HIT_FX_2);
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(own[0].client, victimClient);
        EXPECT_EQ(own[0].flags, 1u);
        EXPECT_EQ(others[0].client, victimClient);
        // 33 is the other message's 1 with the bit 32 added. Both name the victim's client, but
        // with that bit the client is the one left out: the victim sees the first message and
        // everybody else the second. The two carry the same bytes.
        EXPECT_EQ(others[0].flags, 33u);
        EXPECT_EQ(own[0].bytes, others[0].bytes);
        standin::MessageDecoder m(core(), own[0]);
        EXPECT_EQ(m.Word(), c.sound);
        const Vector3 entry = m.VecB();
        // The box reaches 8 to each side of the victim at 200, so the bullet enters at 192 and
        // leaves at 208. Only z is checked, as spread moves x and y.
        EXPECT_NEAR(entry.z, 192.0f, 1e-3f);
        // These reads only move the decoder on, so that AtEnd can show that nothing follows the
        // direction.
        m.Byte(), m.Byte();  // direction
        EXPECT_TRUE(m.AtEnd());

        const auto exits = core().SentWithId(c.exitId);
        ASSERT_EQ(exits.size(), 1u);
        EXPECT_EQ(exits[0].client, nullptr);
        standin::MessageDecoder x(core(), exits[0]);
        if (c.exitId == MID_PLAYER_HIT_FX) {
            // The decoder reads in message order, so the player index, the node and the 20 have to
            // be taken one by one before the position. The sprite message has a single word there
            // instead.
            EXPECT_EQ(x.Byte(), kVictimIndex);
            x.Byte();  // node
            EXPECT_EQ(x.Byte(), 20);
        } else {
            EXPECT_EQ(x.Word(), c.exitEffect);
        }
        EXPECT_NEAR(x.VecB().z, 208.0f, 1e-3f);
        engine.RemoveAllObjects();
    }
}

TEST_F(BulletHitsTest, AiVictimGetsTheOthersEffectOnly) {
    GunServer* gun = MakeShooterGun("AK 47");
    RecordingVictim* victim = MakeVictim(200.0f, false, 8);
    Fire(gun);
    EXPECT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(core().LastModelNodeFlags(), 12u);
    EXPECT_TRUE(core().SentWithId(MID_HIT_FX).empty());
    const auto others = core().SentWithId(MID_HIT_FX_2);
    ASSERT_EQ(others.size(), 1u);
    // With no client to leave out, the message names none and lacks the bit 32, so it goes to
    // everyone.
    EXPECT_EQ(others[0].client, nullptr);
    EXPECT_EQ(others[0].flags, 1u);
}

TEST_F(BulletHitsTest, BulletGoesThroughUnlessItsShooterDied) {
    GunServer* gun = MakeShooterGun("AK 47");
    RecordingVictim* front = MakeVictim(200.0f, false);
    RecordingVictim* behind = MakeVictim(300.0f, false);
    Fire(gun);
    EXPECT_EQ(front->hits.size(), 1u);
    EXPECT_EQ(behind->hits.size(), 1u);

    // Mirror damage that kills the shooter takes his gun: the bullet ends there.
    front->onHit = [gun] { gun->SetOwner(nullptr); };
    // The second shot comes without moving the clock, so the ready time and the recovery are set
    // by hand to let the gun fire at once.
    gun->m_ReadyTime = 0.0f;
    gun->m_Recovery = 1.0f;
    Fire(gun);
    // Totals over both shots: the front victim is hit twice, while the one behind still has only
    // the hit of the first shot, since the owner was gone before the bullet reached him.
    EXPECT_EQ(front->hits.size(), 2u);
    EXPECT_EQ(behind->hits.size(), 1u);
}

TEST_F(BulletHitsTest, ShotgunBlastCountsEveryPelletAndShowsOneEffect) {
    // Wider and taller than the default body, so that all eight pellets land on it in spite of
    // their spread.
    SetBody({{"back_3", Vector3(-14, 30, -8), Vector3(14, 60, 8)}});
    GunServer* gun = MakeShooterGun("M1");
    RecordingVictim* front = MakeVictim(200.0f, true);
    RecordingVictim* behind = MakeVictim(300.0f, false);
    Fire(gun);
    EXPECT_EQ(front->hits.size(), 8u);
    for (const RecordingVictim::Hit& hit : front->hits) EXPECT_GT(hit.amount, 0.0f);
    // The pellets stop in the first body, unlike the rifle bullet above, which goes on to the
    // victim behind.
    EXPECT_TRUE(behind->hits.empty());
    EXPECT_EQ(core().SentWithId(MID_HIT_FX).size(), 1u);
    EXPECT_EQ(core().SentWithId(MID_HIT_FX_2).size(), 1u);
}

TEST_F(BulletHitsTest, CollisionBoxStandsForItsParentOnlyWhileTheParentIsShown) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        GunServer* gun = MakeShooterGun("AK 47");
        RecordingVictim* parent = MakeVictim(200.0f, false);
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(parent->m_hObject, 0, &flags);
        g_pEngineCommon->SetObjectFlags(parent->m_hObject, 0, flags & ~OF_RAY_HIT);  // only the box is in the way
        // Replaces the user flags set by MakeVictim. Only the shown bit differs between the two
        // passes, so it alone decides whether the box passes the hit on.
        engine.SetObjectUserFlags(parent->m_hObject, UF_CHARACTER_MARKS | (shown ? kShownUserFlag : 0));

        ObjectCreateRecord record;
        record.m_Pos = Vector3(0.0f, 50.0f, 120.0f);
        record.m_Flags = OF_RAY_HIT;
        auto* box = dynamic_cast<ModelCollisionBox*>(engine.CreateObject(engine.GetClass("KnHitBox"), &record));
        g_pEnginePhysics->SetObjectDims(box->m_hObject, Vector3(20.0f, 20.0f, 4.0f));
        engine.SetObjectUserFlags(box->m_hObject, UF_COLLISION_BOX | UF_SOLID_MODEL);
        box->m_Solid = 1;
        // The link that makes the bullet look up the parent. The box stands at 120 and the parent
        // at 200, so the damage is the parent's although the ray never meets the parent itself.
        box->m_hParent = parent->m_hObject;

        Fire(gun);
        EXPECT_EQ(parent->hits.size(), shown ? 1u : 0u);
        EXPECT_EQ(core().SentWithId(MID_HIT_FX_2).size(), shown ? 1u : 0u);
        engine.RemoveAllObjects();
    }
}

// The node test runs along the whole line of the bullet, so a model met again
// through a second of its boxes has had every wound counted already.
TEST_F(BulletHitsTest, ModelMetThroughTwoOfItsBoxesIsHitOnce) {
    for (bool character : {true, false}) {
        SCOPED_TRACE(character ? "character" : "model with hit boxes");
        GunServer* gun = MakeShooterGun("AK 47");
        RecordingVictim* victim = MakeVictim(200.0f, false);
        ObjectHandle parent = victim->m_hObject;
        DamageRecorder* model = nullptr;
        if (!character) {
            // The victim made above is not needed in this pass. Clearing its flags takes it out of
            // the bullet's way, and a DamageRecorder at the same place becomes the parent.
            engine.SetObjectUserFlags(parent, 0);
            g_pEngineCommon->SetObjectFlags(parent, 0, 0);
            ObjectCreateRecord record;
            record.m_Pos = Vector3(0.0f, 0.0f, 200.0f);
            model = dynamic_cast<DamageRecorder*>(engine.CreateObject(engine.GetClass("KnHitTarget"), &record));
            parent = model->m_hObject;
            g_pEngineCommon->SetObjectFlags(parent, 1, kHitBoxesFlag);
            engine.SetObjectUserFlags(parent, UF_DAMAGEABLE | UF_SOLID_MODEL | kShownUserFlag);
        }
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(parent, 0, &flags);
        g_pEngineCommon->SetObjectFlags(parent, 0, flags & ~OF_RAY_HIT);  // only the boxes are in the way
        // Both boxes lie on the bullet's line and name the same parent, so the walk comes to that
        // parent twice and has to count it once.
        for (float z : {120.0f, 150.0f}) {
            ObjectCreateRecord record;
            record.m_Pos = Vector3(0.0f, 50.0f, z);
            record.m_Flags = OF_RAY_HIT;
            auto* box = dynamic_cast<ModelCollisionBox*>(engine.CreateObject(engine.GetClass("KnHitBox"), &record));
            g_pEnginePhysics->SetObjectDims(box->m_hObject, Vector3(20.0f, 20.0f, 4.0f));
            engine.SetObjectUserFlags(box->m_hObject, UF_COLLISION_BOX | UF_SOLID_MODEL);
            box->m_Solid = 1;
            box->m_hParent = parent;
        }

        Fire(gun);
        if (character) {
            EXPECT_EQ(victim->hits.size(), 1u);
            EXPECT_EQ(core().SentWithId(MID_HIT_FX_2).size(), 1u);
        } else {
            EXPECT_EQ(model->damages.size(), 1u);
        }
        engine.RemoveAllObjects();
    }
}

TEST_F(BulletHitsTest, ObjectWithoutHitBoxesTakesTheDamageMessage) {
    GunServer* gun = MakeShooterGun("AK 47");
    ObjectCreateRecord record;
    record.m_Pos = Vector3(0.0f, 50.0f, 150.0f);
    record.m_Flags = OF_RAY_HIT;
    auto* target = dynamic_cast<DamageRecorder*>(engine.CreateObject(engine.GetClass("KnHitTarget"), &record));
    g_pEnginePhysics->SetObjectDims(target->m_hObject, Vector3(10.0f, 10.0f, 10.0f));
    engine.SetObjectUserFlags(target->m_hObject, UF_SOLID_MODEL | UF_DAMAGEABLE);
    Fire(gun);
    ASSERT_EQ(target->damages.size(), 1u);
    EXPECT_EQ(target->damages[0].kind, 0);
    EXPECT_GT(target->damages[0].amount, 0u);
    // The door and prop tests expect the same 21, and they fire the same gun.
    EXPECT_EQ(target->damages[0].source, 21u);
}

// Through the character's box but past every hit box: a miss, not object
// damage (which hurt with no attacker and made a death a suicide).
TEST_F(BulletHitsTest, BulletPastEveryHitBoxMissesTheCharacter) {
    // The box ends at y -40 while the bullet flies at about 50. The object's own box reaches 60
    // up, so the bullet still meets the character but none of its nodes.
    SetBody({{"l_foot", Vector3(-10, -60, -8), Vector3(10, -40, 8)}});
    GunServer* gun = MakeShooterGun("AK 47");
    RecordingVictim* victim = MakeVictim(200.0f, true);
    victim->m_LifeState = 3;
    engine.SetObjectUserFlags(victim->m_hObject, UF_CHARACTER_MARKS | kShownUserFlag | UF_DAMAGEABLE);  // a live one
    const float health = victim->m_Health;
    Fire(gun);
    EXPECT_TRUE(victim->hits.empty());
    // RecordingVictim's TakeDamage leaves the health alone, so this check covers damage that
    // arrives by another way than that call.
    EXPECT_EQ(victim->m_Health, health);
}

// A bullet that starts inside the body's only box meets just its exit face.
TEST_F(BulletHitsTest, CharacterWhoseNodeHitsFormNoPairStillTakesTheDamageCall) {
    // With the victim at 200 the box runs from -800 to 208 and the shooter at 0 stands inside it.
    // The only face met is the exit at 208, which pairing drops.
    SetBody({{"back_3", Vector3(-10, 40, -1000), Vector3(10, 60, 8)}});
    GunServer* gun = MakeShooterGun("AK 47");
    RecordingVictim* victim = MakeVictim(200.0f, true);
    Fire(gun);
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(victim->hits[0].amount, 0.0f);
    EXPECT_EQ(victim->hits[0].attacker, shooter);
    EXPECT_EQ(victim->hits[0].zone, -1) << "no pair, no zone";
    EXPECT_TRUE(core().SentWithId(MID_HIT_FX).empty());
}

// A model with hit boxes that is no character: the bullet loses power by the
// surfaces of the node faces it crosses, as it does in walls.
TEST_F(BulletHitsTest, ModelBoxesAreCrossedByTheirOwnSurfaces) {
    constexpr const char* kCrateModel = "models/crate.abc";
    const struct {
        const char* name;
        uint32_t surface;
        bool behindHit;
    } cases[] = {{"generic stops every bullet", 0, false}, {"paper lets it through", 26, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The node box has the same size as the object's dims set below, so a bullet that meets
        // the crate also crosses its node. The surface is set anew in each pass, before the crate
        // is created.
        core().SetModelNodeBoxes(kCrateModel, {{"crate", {-10, -10, -2}, {10, 10, 2}, 0, c.surface}});
        GunServer* gun = MakeShooterGun("AK 47");
        DamageRecorder* targets[2] = {};
        for (int i = 0; i < 2; ++i) {
            ObjectCreateRecord record;
            record.m_Pos = Vector3(0.0f, 50.0f, i == 0 ? 150.0f : 300.0f);
            record.m_Flags = OF_RAY_HIT;
            std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", i == 0 ? kCrateModel : "");
            targets[i] = dynamic_cast<DamageRecorder*>(engine.CreateObject(engine.GetClass("KnHitTarget"), &record));
            g_pEnginePhysics->SetObjectDims(targets[i]->m_hObject, Vector3(10.0f, 10.0f, 2.0f));
            engine.SetObjectUserFlags(targets[i]->m_hObject, UF_SOLID_MODEL | UF_DAMAGEABLE);
        }
        // Only the crate is tested by its node boxes. The second target takes any bullet that
        // reaches it, and so shows whether the crate let the bullet through.
        g_pEngineCommon->SetObjectFlags(targets[0]->m_hObject, 1, kHitBoxesFlag);
        Fire(gun);
        EXPECT_EQ(targets[0]->damages.size(), 1u);
        EXPECT_EQ(targets[1]->damages.size(), c.behindHit ? 1u : 0u);
        engine.RemoveAllObjects();
    }
}

// A bullet through a long row of thin targets is walked a bounded number of segments.
TEST_F(BulletHitsTest, BulletWalkStopsAfterItsSegmentCap) {
    GunServer* gun = MakeShooterGun("AK 47");
    std::vector<DamageRecorder*> targets;
    // Six targets more than the cap, 4 apart and 2 thick, so there is a gap of 2 between
    // neighbours. Each target uses up one segment, which makes the number of damaged targets equal
    // to the cap.
    for (int i = 0; i < GunServer::kMaxSegmentsPerBullet + 6; ++i) {
        ObjectCreateRecord record;
        record.m_Pos = Vector3(0.0f, 50.0f, 100.0f + 4.0f * static_cast<float>(i));
        record.m_Flags = OF_RAY_HIT;
        auto* target = dynamic_cast<DamageRecorder*>(engine.CreateObject(engine.GetClass("KnHitTarget"), &record));
        g_pEnginePhysics->SetObjectDims(target->m_hObject, Vector3(100.0f, 100.0f, 1.0f));  // wide: spread never misses
        engine.SetObjectUserFlags(target->m_hObject, UF_SOLID_MODEL | UF_DAMAGEABLE);
        targets.push_back(target);
    }
    Fire(gun);
    size_t damaged = 0;
    for (const DamageRecorder* target : targets) damaged += target->damages.size();
    EXPECT_EQ(damaged, static_cast<size_t>(GunServer::kMaxSegmentsPerBullet));
    EXPECT_EQ(targets[0]->damages.size(), 1u);
    EXPECT_TRUE(targets.back()->damages.empty());
}

// A door or window: the bullet meets a face of the world model, not a box.
TEST_F(BulletHitsTest, FaceOfADamageableWorldModelTakesTheDamageMessage) {
    GunServer* gun = MakeShooterGun("AK 47");
    ObjectCreateRecord record;
    // The object stands far behind the face and has no OF_RAY_HIT, so the damage can reach it only
    // through the polygon at 150 that is tied to it below.
    record.m_Pos = Vector3(0.0f, 50.0f, 2000.0f);
    auto* door = dynamic_cast<DamageRecorder*>(engine.CreateObject(engine.GetClass("KnHitTarget"), &record));
    engine.SetObjectUserFlags(door->m_hObject, UF_DAMAGEABLE);
    const PolyHandle face = core().AddSlab({0.0f, 0.0f, 150.0f}, {0.0f, 0.0f, -1.0f}, 4.0f, 22);
    core().SetPolyObject(face, door->m_hObject);
    Fire(gun);
    ASSERT_EQ(door->damages.size(), 1u);
    EXPECT_GT(door->damages[0].amount, 0u);
    EXPECT_EQ(door->damages[0].source, 21u);
}

}  // namespace

// --- In the fight world ------------------------------------------------------------

namespace {

class FightWorldShotTest : public kntest::BoundEngineTest {
protected:
    // The gun is armed at 10 and the clock then jumps to 20, so the time of drawing it is over
    // before the first reported shot.
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_GunServer};
        engine.RegisterClasses(classes, 1);
        PlayerDamageDecalTable::Load();
        core().SetTime(10.0f);
        world = std::make_unique<kntest::FightWorld>(engine);
        gun = world->Arm(world->a, "AK 47");
        core().SetTime(20.0f);
        world->Settle();
    }
    void TearDown() override {
        // The world was built on the fixture's engine, so it has to go before the base class takes
        // the engine down.
        world.reset();
        PlayerDamageDecalTable::Free();  // Load keeps it for later tests otherwise
        BoundEngineTest::TearDown();
    }

    // Alpha's client reports a shot from his eye along `direction`.
    void Report(const Vector3& direction) { world->ReportShot(gun, world->a, direction); }

    std::unique_ptr<kntest::FightWorld> world;
    GunServer* gun = nullptr;
};

TEST_F(FightWorldShotTest, ShotThroughTheWallHurtsBravo) {
    Report(world->AimAt(world->a, world->b, "back_3"));
    EXPECT_LT(world->b.actor->GetHealth(), 100.0f);
    const auto own = core().SentTo(world->b.client, MID_HIT_FX);
    ASSERT_EQ(own.size(), 1u);
    // The shooter gets the effect meant for the others and the victim gets only his own, so no
    // client shows the same hit twice.
    EXPECT_EQ(core().SentTo(world->a.client, MID_HIT_FX_2).size(), 1u);
    EXPECT_TRUE(core().SentTo(world->b.client, MID_HIT_FX_2).empty());
}

TEST_F(FightWorldShotTest, PropIsReachedThroughItsCollisionBoxOnlyWhenShown) {
    const Vector3 aim = kntest::FightWorld::kPropPosition - world->Eye(world->a);
    // Scales the aim to length 1. The prop must not be at the eye, where the length would be 0.
    const Vector3 direction = aim * (1.0f / aim.Length());
    Report(direction);
    EXPECT_TRUE(world->prop->damage.empty());
    // The same direction is reported before and after, so the prop's visibility is the only thing
    // the test changes between the two shots. The single damage record below therefore comes from
    // the second.
    world->SetPropVisible(true);
    Report(direction);
    ASSERT_EQ(world->prop->damage.size(), 1u);
    const kntest::FightProp::Damage& damage = world->prop->damage[0];
    EXPECT_EQ(damage.sender, world->a.object);
    EXPECT_EQ(damage.kind, 0);
    EXPECT_GT(damage.amount, 0u);
    EXPECT_EQ(damage.source, 21u);
    EXPECT_EQ(damage.extra, 0u);  // the first node hit's node
}

}  // namespace
