// The object flags and the user flags as the game's own objects write them
// and every reader reads them: characters as their spawn and their fall leave
// them, an item in the world and in a hand, a usable and damageable lever.
// No test writes either word here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/gun_server.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/player_damage_decals.h"
#include "object/server_utils.h"
#include "object/world_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fight_world.h"

namespace {

// A lever a player may use ("TM_Use") whose creation record marks it damageable.
class FlagLever : public BaseVirtual {
public:
    FlagLever() : BaseVirtual(OBJTYPE_MODEL) {}
    void OnPrecreate(ObjectCreateRecord* record) override {
        m_Filter.ReadProps(record);
        record->m_UserData |= UF_DAMAGEABLE;
    }
    void OnInitialUpdate(uint32_t) override { m_Filter.Apply(m_hObject); }
    void OnActivate(ObjectHandle) override { ++activations; }
    void OnDamage(ObjectHandle, uint8_t, uint32_t, uint32_t, uint32_t) override { ++damages; }

    TriggerFilter m_Filter;
    int activations = 0;
    int damages = 0;
};

PropertyDefinition g_LeverProps[] = {NoProperty()};
ClassDefinition g_LeverClass = MakeClassDefinition<FlagLever>("KnFlagLever", &g_ClassDef_BaseVirtual, 0, g_LeverProps);

kntest::FightWorld::Options PlayersWithoutWall() {
    kntest::FightWorld::Options options;
    options.characterClass = &g_ClassDef_Player;
    options.wall = false;
    return options;
}

class FlagWordsTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        g_pObjectDLLEngine = &engine;
        ClassDefinition* classes[] = {&g_LeverClass};
        engine.RegisterClasses(classes, 1);
        PlayerDamageDecalTable::Load();
        core().SetTime(10.0f);
        world = std::make_unique<kntest::FightWorld>(engine, PlayersWithoutWall());
        gun = world->Arm(world->a, "AK 47");
        core().SetTime(20.0f);
        world->Settle();
    }
    void TearDown() override {
        world.reset();
        PlayerDamageDecalTable::Free();  // Load keeps it for later tests otherwise
        g_pObjectDLLEngine = nullptr;
        BoundEngineTest::TearDown();
    }

    GunServer* MakeGun(const Vector3& pos = Vector3()) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        auto* made = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        made->SetItem(static_cast<uint32_t>(GunServer_FindRow("AK 47")), 0);
        return made;
    }

    // A visible, solid lever: its properties and the visibility message set it up.
    FlagLever* MakeLever(const Vector3& pos) {
        const ObjectHandle object = engine.CreateWorldObject(
            {"KnFlagLever", {{"Pos", std::to_string(pos.x) + " " + std::to_string(pos.y) + " " + std::to_string(pos.z)},
                             {"Visible", "1"},
                             {"TM_Use", "1"}}});
        auto* lever = static_cast<FlagLever*>(engine.HandleToObject(object));
        engine.Physics()->SetObjectDims(object, {12.0f, 12.0f, 12.0f});
        EngineMessage* message = nullptr;
        engine.Common()->CreateMessage(&message);
        message->WriteByte(1);  // visible
        message->WriteByte(1);  // solid
        engine.SendToObject(message, MID_VISIBILITY, nullptr, object, 0);
        message->Release();
        return lever;
    }

    // Alpha's client reports a shot from his eye at the point.
    void ShootAt(const Vector3& point) {
        const Vector3 aim = point - world->Eye(world->a);
        gun->m_Recovery = 1.0f;
        world->ReportShot(gun, world->a, aim * (1.0f / aim.Length()));
    }

    Vector3 Centre(ObjectHandle object) {
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        return pos;
    }

    std::unique_ptr<kntest::FightWorld> world;
    GunServer* gun = nullptr;
};

struct Reading {
    bool useFilter;
    bool characterRay;  // UTIL_RayFilterSkipCharacters lets the ray meet it
    bool itemRay;       // UTIL_RayFilterSkipItems lets the ray meet it
    bool activates;
    bool damages;
};

void ExpectReadings(ObjectHandle object, const Reading& want, ObjectHandle user) {
    EXPECT_EQ(UTIL_UseFilter(object, nullptr), want.useFilter);
    EXPECT_EQ(UTIL_RayFilterSkipCharacters(object, nullptr), want.characterRay);
    EXPECT_EQ(UTIL_RayFilterSkipItems(object, nullptr), want.itemRay);
    EXPECT_EQ(UTIL_ActivateObject(user, object), want.activates);
    EXPECT_EQ(UTIL_DamageObject(nullptr, object, 0, 0, kDamageSourceNone, 0), want.damages);
}

// A player entering life state 3 is a usable, damageable character that shots
// hit; down it is still a character, but neither usable, damageable nor hit;
// spawned again it is hit once more.
TEST_F(FlagWordsTest, CharactersAsTheirLifeLeavesThem) {
    Player* bravo = static_cast<Player*>(world->b.actor);
    bravo->SetPreviousLifeState(10);
    bravo->OnUpdate();
    ASSERT_EQ(bravo->GetLifeState(), 3);
    world->Settle();

    struct Case {
        const char* name;
        std::function<void(Actor*)> bring;
        Reading reading;
        bool shotHits;
    };
    const Case cases[] = {
        {"alive", [](Actor*) {}, {true, false, false, true, true}, true},
        {"incapacitated", [](Actor* a) { a->Incapacitate(); }, {false, false, false, true, false}, false},
        // Spawned again after dying down: hit like any live player, not passed by shots for good.
        {"spawned again", [](Actor* a) {
             a->Actor::Spawn();
             a->SetLifeState(3);
             a->OnUpdate();
         }, {true, false, false, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.bring(bravo);
        ExpectReadings(world->b.object, c.reading, world->a.object);
        const size_t effectsBefore = core().SentWithId(MID_HIT_FX_2).size();
        const float healthBefore = bravo->GetHealth();
        ShootAt(world->NodeCentre(world->b, "back_3"));
        EXPECT_EQ(core().SentWithId(MID_HIT_FX_2).size() > effectsBefore, c.shotHits);
        EXPECT_EQ(bravo->GetHealth() < healthBefore, c.shotHits);
    }
}

// A gun lying in the world is visible and usable; taken into a hand it is
// neither usable through the filter nor takeable by somebody else.
TEST_F(FlagWordsTest, AnItemInTheWorldAndInAHand) {
    GunServer* loose = MakeGun(Vector3(50.0f, 20.0f, 50.0f));
    ExpectReadings(loose->m_hObject, {true, true, true, true, false}, world->a.object);
    ASSERT_EQ(loose->GetOwner(), world->a.actor) << "activation picked it up";

    EXPECT_FALSE(UTIL_UseFilter(loose->m_hObject, nullptr));
    UTIL_ActivateObject(world->b.object, loose->m_hObject);
    EXPECT_EQ(loose->GetOwner(), world->a.actor) << "nobody takes it out of Alpha's inventory";
    EXPECT_EQ(world->b.actor->GetInventory()->GetItem(INV_PRIMARY_WEAPON), nullptr);
}

TEST_F(FlagWordsTest, AUsableDamageableLeverTakesUseDamageAndShots) {
    const Vector3 at(-40.0f, kntest::FightWorld::kHalfHeight, 150.0f);
    FlagLever* lever = MakeLever(at);
    ExpectReadings(lever->m_hObject, {true, true, false, true, true}, world->a.object);
    EXPECT_EQ(lever->activations, 1);
    EXPECT_EQ(lever->damages, 1);

    ShootAt(Centre(lever->m_hObject));
    EXPECT_EQ(lever->damages, 2);
}

}  // namespace
