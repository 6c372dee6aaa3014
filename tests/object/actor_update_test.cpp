/*
 * Drives a character through its updates, commands and engine events and checks what comes out as
 * messages, flags and calls. Small subclasses of actors, items, doors and volumes replace single
 * virtual methods with recorders, so a test can see which call was made without its further
 * effects. They are registered in SetUp and created by name, since the character meets the other
 * objects as engine handles. A test sets the clock, life state and command flags, calls one update
 * or event method and reads the records. Server options and object lists are global, so TearDown
 * puts the options back and frees the lists.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/attachment_table.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_base.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/user_flags.h"
#include "common/world_volumes.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/doors.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/world_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Records the item's four inputs in the order they ran.
class UseItem : public ItemBase {
public:
    int32_t GetKind() const override { return ITEM_KIND_GEAR; }
    void OnInput1() override { log.push_back(1); }
    void OnInput2() override { log.push_back(2); }
    void OnInput3() override { log.push_back(3); }
    void OnInput4() override { log.push_back(4); }
    std::vector<int> log;
};

// Records the kill instead of running the damage rules.
class KillRecordingActor : public Actor {
public:
    // The base method is not called, so the life state stays as the test set it.
    void Kill(Actor* killer, int32_t item, int32_t gib) override {
        kills.push_back({killer, item, gib});
    }
    struct KillCall {
        Actor* killer;
        int32_t item;
        int32_t gib;
    };
    std::vector<KillCall> kills;
};

// An item of a chosen kind and state, for the slot-group visibility rules.
class KindItem : public ItemBase {
public:
    int32_t GetKind() const override { return kind; }
    int32_t GetState() const override { return state; }
    int32_t kind = ITEM_KIND_GEAR;
    // In the visibility test 4 is an item that is not worn, and 7 one that is.
    int32_t state = 4;
};

// Counts the activations it receives.
class UsableProbe : public BaseVirtual {
public:
    void OnActivate(ObjectHandle /*sender*/) override { ++activations; }
    int activations = 0;
};

using kntest::g_NoProps;
// The strings in these definitions are what the tests pass to GetClass. A new definition also has
// to be listed in SetUp before objects of it can be created.
ClassDefinition g_UpdateProbeClass = MakeClassDefinition<UsableProbe>("KnUsableProbe", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_KindItemClass = MakeClassDefinition<KindItem>("KnKindItem", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_UpdateActorClass =
    MakeClassDefinition<KillRecordingActor>("KnUpdateActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);
// Adds nothing to GunBase; it gives the price tests a gun they can create by name.
class ValueGun : public GunBase {};
ClassDefinition g_ValueGunClass = MakeClassDefinition<ValueGun>("KnValueGun", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_UseItemClass = MakeClassDefinition<UseItem>("KnUseItem", &g_ClassDef_BaseVirtual, 0, g_NoProps);
// A volume of the level: its record is whatever the test gives it.
class VolumeObject : public BaseVirtual {
public:
    VolumeObject() : BaseVirtual(OBJTYPE_CONTAINER) {}
    void* GetVolumeRecord() override { return record; }
    // Not owned: it points at a record local to the test, or stays null when the test gives none.
    void* record = nullptr;
};
// Records how the AI character was told about the zone.
class ZoneAi : public aiPlayer {
public:
    // Neither override calls the base method, so these tests see just that the AI was told, not
    // how it would react.
    void OnEnterNoHostageZone(ObjectHandle zone) override { enteredZone = zone; }
    void RefuseNoHostageZone() override { ++refused; }
    int refused = 0;
    ObjectHandle enteredZone = nullptr;
};
ClassDefinition g_ZoneAiClass = MakeClassDefinition<ZoneAi>("KnZoneAi", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_ZoneClass =
    MakeClassDefinition<NoHostageZone>("KnNoHostageZone", &g_ClassDef_BaseVirtual, 0, g_NoProps);
// Counts the stow and deploy calls the animation keys make.
class KeyActor : public Actor {
public:
    void StowWeapon() override { ++stows; }
    void DeployWeapon() override { ++deploys; }
    int stows = 0;
    int deploys = 0;
};
// Records the damage it is sent instead of applying it.
class FallRecordingActor : public Actor {
public:
    void OnDamage(ObjectHandle /*sender*/, uint8_t /*kind*/, uint32_t amount, uint32_t /*source*/,
                  uint32_t /*extra*/) override {
        damage.push_back(amount);
    }
    // Keeps one entry per hit, so a fall that hurt twice would show as two.
    std::vector<uint32_t> damage;
};
ClassDefinition g_FallActorClass =
    MakeClassDefinition<FallRecordingActor>("KnFallActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_KeyActorClass = MakeClassDefinition<KeyActor>("KnKeyActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);
// Records who it crushed.
class CrushDoor : public BasicDoor {
public:
    void OnCrush(ObjectHandle other) override { crushed.push_back(other); }
    std::vector<ObjectHandle> crushed;
};
// Registered under the name BasicDoor itself, because the crush test depends on being a kind of
// that class. KnSlidingKind has it as parent; KnOtherDoor hangs directly under BaseVirtual,
// although all three create the same C++ type.
ClassDefinition g_DoorClass = MakeClassDefinition<CrushDoor>("BasicDoor", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_SlidingKindClass = MakeClassDefinition<CrushDoor>("KnSlidingKind", &g_DoorClass, 0, g_NoProps);
ClassDefinition g_OtherDoorClass = MakeClassDefinition<CrushDoor>("KnOtherDoor", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_VolumeClass =
    MakeClassDefinition<VolumeObject>("KnTouchVolume", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// These are bits of m_CommandFlags and must match the ones ProcessCommands tests.
constexpr uint32_t kPrimary = 0x8000;
constexpr uint32_t kSecondary = 0x10000;
constexpr uint32_t kSuicide = 0x20000;

class ActorUpdateTest : public kntest::BoundEngineTest {
protected:
    // The tables have to be bound before a test asks for class rows or gun prices, and the object
    // lists reserved before a character is added to them.
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_UpdateActorClass, &g_UseItemClass, &g_ValueGunClass,
                                      &g_VolumeClass, &g_ZoneAiClass, &g_ZoneClass,
                                      &g_KeyActorClass, &g_DoorClass, &g_SlidingKindClass, &g_OtherDoorClass, &g_KindItemClass,
                                      &g_UpdateProbeClass, &g_FallActorClass};
        engine.RegisterClasses(classes, std::size(classes));
        PlayerClassTable::Bind();
        EquipmentTable::Bind();
        GunTable::Bind();
        ObjectLists::Reserve();
        // The option is global, so its value is kept for TearDown. The two kick limits are simply
        // set back to 0 there.
        savedOptions = g_ServerOptions.m_TKPunish;
    }
    void TearDown() override {
        g_ServerOptions.m_TKPunish = savedOptions;
        g_ServerOptions.m_NumTKsToKick = 0;
        g_ServerOptions.m_NumCivsToKick = 0;
        // Objects go before the lists are freed, so that a character still listed does not outlive
        // its list.
        engine.RemoveAllObjects();
        ObjectLists::Free();
        BoundEngineTest::TearDown();
    }

    // Gives a bare character: a test adds the client, index, living state and controllers it
    // needs. Messages sent during creation are not cleared here.
    KillRecordingActor* Make() {
        ObjectCreateRecord record;
        auto* actor =
            dynamic_cast<KillRecordingActor*>(engine.CreateObject(engine.GetClass("KnUpdateActor"), &record));
        return actor;
    }
    // A living character holding a knife that records its inputs.
    KillRecordingActor* MakeHolding(UseItem** out) {
        KillRecordingActor* actor = Make();
        actor->SetLifeState(3);
        ObjectCreateRecord record;
        auto* item = dynamic_cast<UseItem*>(engine.CreateObject(engine.GetClass("KnUseItem"), &record));
        // The item gets its identity first, then its slot, then the selection. The check on
        // GetCurrentItem confirms that it really is in hand, as the inputs would otherwise not
        // reach it.
        item->SetItemId(ITEM_KNIFE);
        item->m_Present = 1;
        EXPECT_TRUE(actor->m_Inventory.AddItemToSlot(item, INV_KNIFE));
        actor->m_Inventory.SelectSlotNow(INV_KNIFE);
        ItemBase* held = nullptr;
        actor->m_Inventory.GetCurrentItem(&held);
        EXPECT_EQ(held, item);
        *out = item;
        return actor;
    }
    // Covers everything since the last ClearSentMessages, including what the setup of the
    // character sent.
    std::vector<standin::SentMessage> Sent(uint8_t id) {
        std::vector<standin::SentMessage> out;
        for (const standin::SentMessage& m : core().SentMessages())
            if (m.id == id) out.push_back(m);
        return out;
    }

    int32_t savedOptions = 0;
};

TEST_F(ActorUpdateTest, UseBitsRunOneStepPerFrameAndSuicideComesLast) {
    struct Case {
        const char* name;
        std::vector<uint32_t> frames;
        std::vector<int> inputs;
        size_t kills;
    };
    // Inputs 1 and 2 are press and release of the primary, 3 and 4 those of the secondary. In the
    // first case frame one presses the primary, frame two releases it although the secondary is
    // already down, frame three presses the secondary and frame four releases it. A held primary
    // repeats its press, then releases once; the last empty frame adds nothing.
    const Case cases[] = {
        {"primary and secondary together: primary only, the secondary waits", {kPrimary | kSecondary, kSecondary, kSecondary, 0},
         {1, 2, 3, 4}, 0},
        {"suicide with a use bit: the use, then the kill", {kPrimary | kSuicide}, {1}, 1},
        {"held primary presses each frame, releases once", {kPrimary, kPrimary, 0, 0}, {1, 1, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseItem* item = nullptr;
        KillRecordingActor* actor = MakeHolding(&item);
        ASSERT_NE(item, nullptr);
        for (uint32_t flags : c.frames) {
            // The word is the full state of one frame: a button stays down by appearing again in
            // the next entry.
            actor->m_CommandFlags = flags;
            actor->ProcessCommands();
        }
        EXPECT_EQ(item->log, c.inputs);
        ASSERT_EQ(actor->kills.size(), c.kills);
        if (c.kills) {
            // A suicide names the character itself as the killer.
            EXPECT_EQ(actor->kills[0].killer, actor);
            EXPECT_EQ(actor->kills[0].item, 255);
            EXPECT_EQ(actor->kills[0].gib, 1);
            // Were the flags kept, the suicide bit would still be set at the next call.
            EXPECT_EQ(actor->m_CommandFlags, 0u);
        }
    }
}

TEST_F(ActorUpdateTest, SpectatingToggleOnlyBetweenObservingAndSpectating) {
    struct Case {
        int32_t state;
        int32_t specialty;
        int32_t expected;
    };
    // The bit swaps 7 and 8. With specialty 7 the character stays in 7, and states 3 and 6 do not
    // react.
    const Case cases[] = {{7, 0, 8}, {8, 0, 7}, {7, 7, 7}, {3, 0, 3}, {6, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.specialty));
        Actor* actor = Make();
        actor->m_LifeState = c.state;
        actor->m_Specialty = c.specialty;
        actor->m_CommandFlags = 0x200000;
        actor->ProcessCommands();
        EXPECT_EQ(actor->GetLifeState(), c.expected);
    }
}

TEST_F(ActorUpdateTest, AiFallDamageByDropClamped) {
    // The sign word splits in the middle of its range: these two neighbours sit on either side of
    // the border, the upper one adding the spread and the lower one taking it off.
    const uint32_t plus = 0x80000000u;
    const uint32_t minus = 0x7FFFFFFFu;
    const uint32_t tenPercent = 0xFFFFFFFFu;  // trunc(x / 2^32 * 11) = 10
    struct Case {
        const char* name;
        float drop;
        uint32_t sign;
        uint32_t percent;
        uint32_t damage;
    };
    // A drop of 350 gives 10, which a spread of 10 % turns into 11 or 9. A rise or a NaN must give
    // 0. Large drops must stop at 4294967295 before the conversion, because turning an
    // out-of-range float into an integer is undefined in C++. Infinity less 10 % is still
    // infinity, so it ends there too.
    const Case cases[] = {
        {"350 units, no spread", 350.0f, plus, 0, 10},
        {"350 units, +10 %", 350.0f, plus, tenPercent, 11},
        {"350 units, -10 %", 350.0f, minus, tenPercent, 9},
        {"250 units", 250.0f, plus, tenPercent, 0},
        {"a rise", -400.0f, plus, 0, 0},
        {"no number", std::numeric_limits<float>::quiet_NaN(), plus, 0, 0},
        {"beyond the unsigned range", 1e20f, plus, tenPercent, 4294967295u},
        {"an endless drop, no spread", std::numeric_limits<float>::infinity(), plus, 0, 4294967295u},
        {"an endless drop, -10 %", std::numeric_limits<float>::infinity(), minus, tenPercent, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spread words are parameters, so the same input gives the same damage and exact
        // values can be compared.
        EXPECT_EQ(Actor::FallDamage(c.drop, c.sign, c.percent), c.damage);
    }
}

TEST_F(ActorUpdateTest, KickLimitsKickOnce) {
    struct Case {
        const char* name;
        int32_t tkPunish;
        int32_t tksToKick;
        int32_t civsToKick;
        int32_t teamKills;
        int32_t civilianKills;
        uint32_t reason;  // 0: no kick
    };
    // Reaching the limit is enough: 2 of 2 team kills give reason 96, 3 of 3 civilians give 97. A
    // limit of 0 still needs one kill, as 0 kills against a limit of 0 must not kick.
    const Case cases[] = {
        {"team kills at the limit", 1, 2, 5, 2, 0, 96},
        {"limit 0 kicks at the first team kill", 1, 0, 5, 1, 0, 96},
        {"limit 0 with no team kill", 1, 0, 0, 0, 0, 0},
        {"civilian kills at the limit", 1, 5, 3, 0, 3, 97},
        {"below the limits", 1, 3, 3, 2, 2, 0},
        {"punishment off", 0, 1, 1, 4, 4, 0},
    };
    // Counts up so that the client of each case has an id of its own.
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ServerOptions.m_TKPunish = c.tkPunish;
        g_ServerOptions.m_NumTKsToKick = c.tksToKick;
        g_ServerOptions.m_NumCivsToKick = c.civsToKick;
        Actor* actor = Make();
        const ClientHandle client = engine.AddClient(id++, "Ann");
        actor->SetClient(client);
        actor->m_TeamKills = c.teamKills;
        actor->m_CivilianKills = c.civilianKills;
        // The list of kicks carries over from case to case, so the test looks at its growth.
        const size_t before = engine.Kicks().size();
        // The counts stay at the limit for all three frames, yet one kick at most may come out.
        for (int frame = 0; frame < 3; ++frame) actor->ApplyKickLimits();
        ASSERT_EQ(engine.Kicks().size() - before, c.reason ? 1u : 0u);
        if (c.reason) {
            EXPECT_EQ(engine.Kicks().back().reason, c.reason);
        }
    }
}

TEST_F(ActorUpdateTest, EyeHeightFollowsCrouch) {
    Actor* actor = Make();
    actor->m_Position = Vector3(1.0f, 10.0f, 2.0f);
    // The eye lies 55 above the position, or 30 with bit 0x80 set: 10 + 55 = 65 and 10 + 30 = 40.
    for (uint32_t flags : {0u, 0x80u}) {
        actor->m_CommandFlags = flags;
        actor->UpdateEyePosition();
        Vector3 eye;
        actor->GetEyePosition(&eye);
        EXPECT_EQ(eye.y, flags ? 40.0f : 65.0f);
        EXPECT_EQ(eye.x, 1.0f);
    }
}

// The view rotation is the object's: what traces along it and the forward vector agree.
TEST_F(ActorUpdateTest, ViewRotationFollowsTheObject) {
    Actor* actor = Make();
    Rotation turned;
    // A quarter turn of yaw points the forward vector along +x, hence the expected x of 1 and z of
    // 0.
    g_pEngineMath->SetupEuler(&turned, 0.0f, 1.5707964f, 0.0f);
    // The turn goes through the engine and not through the actor, so the view is right only if it
    // is read back from the object.
    engine.SetObjectRotation(actor->m_hObject, turned);
    actor->UpdateEyePosition();
    Rotation view;
    actor->GetViewRotation(&view);
    Vector3 right, up, viewForward, forward;
    g_pEngineMath->GetRotationVectors(view, &right, &up, &viewForward);
    actor->GetForward(&forward);
    EXPECT_NEAR(viewForward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(viewForward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(forward.x, viewForward.x, 1e-6f);
    EXPECT_NEAR(forward.z, viewForward.z, 1e-6f);
}

TEST_F(ActorUpdateTest, GasStartsOnceAndEndsHalfASecondAfterTheLastExposure) {
    Actor* actor = Make();
    actor->SetLifeState(3);
    actor->SetPlayerIndex(5);
    core().SetTime(10.0f);
    actor->OnGasExposure();
    // A second exposure while gassed must not start the effect again on the clients.
    actor->OnGasExposure();
    ASSERT_EQ(Sent(MID_GAS_EFFECT_START).size(), 1u);
    EXPECT_EQ(Sent(MID_GAS_EFFECT_START)[0].client, nullptr);
    EXPECT_TRUE(actor->IsGassed());
    core().SetTime(10.4f);
    // The end is noticed here, not by a timer: at 10.4 half a second has not yet passed since
    // 10.0, at 10.6 it has. Without a call to UpdateHealth the character would stay gassed.
    actor->UpdateHealth();
    EXPECT_TRUE(Sent(MID_GAS_EFFECT_END).empty());
    core().SetTime(10.6f);
    actor->UpdateHealth();
    const auto end = Sent(MID_GAS_EFFECT_END);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), end[0]).Byte(), 5);
    EXPECT_FALSE(actor->IsGassed());
}

// A gassed character that leaves life straight for observing at the round's
// end, for waiting (an officer sent back) or for death still has its gas run
// out on every client half a second after the last exposure.
TEST_F(ActorUpdateTest, GasRunsOutInTheStateTheCharacterWentOnTo) {
    // None of these states is 3, the one in which the gas was taken, so the check for its end must
    // not depend on that state.
    for (int32_t state : {7, 1, 6, 8}) {
        SCOPED_TRACE(state);
        Actor* actor = Make();
        actor->SetLifeState(3);
        actor->SetPlayerIndex(4);
        core().SetTime(20.0f);
        actor->OnGasExposure();
        actor->SetLifeState(state);
        // Drops the start message and whatever the state change sent.
        core().ClearSentMessages();
        core().SetTime(20.4f);
        actor->UpdateHealth();
        EXPECT_TRUE(Sent(MID_GAS_EFFECT_END).empty());
        core().SetTime(20.6f);
        actor->UpdateHealth();
        const auto end = Sent(MID_GAS_EFFECT_END);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(standin::MessageDecoder(core(), end[0]).Byte(), 4);
        EXPECT_FALSE(actor->IsGassed());
        actor->UpdateHealth();
        EXPECT_EQ(Sent(MID_GAS_EFFECT_END).size(), 1u) << "told once";
    }
}

TEST_F(ActorUpdateTest, SpectatorWithNobodyToFollowSendsCamerasOnce) {
    Actor* actor = Make();
    actor->SetClient(engine.AddClient(3, "Ann"));
    actor->SetTeam(1);
    actor->SetLifeState(8);
    ASSERT_TRUE(ObjectLists::AddPlayer(actor));
    Actor* enemy = Make();
    // The other character lives but is on another team, so there is nobody to follow. The message
    // with 255 goes out at the first update and is not repeated at 2 and 3 seconds.
    enemy->SetTeam(0);
    enemy->SetLifeState(3);
    ASSERT_TRUE(ObjectLists::AddPlayer(enemy));
    for (float t : {1.0f, 2.0f, 3.0f}) {
        core().SetTime(t);
        actor->UpdateSpectator();
    }
    const auto sent = Sent(MID_SPECTATOR_STATE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Byte(), 255);
    Vector3 pos;
    int count = 0;
    engine.ClientViewPos(actor->GetClient(), &pos, &count);
    // A count of 0 shows that no view position was ever set for this client.
    EXPECT_EQ(count, 0);
    // Both leave the list by hand, before TearDown destroys the objects it refers to.
    ObjectLists::RemovePlayer(actor);
    ObjectLists::RemovePlayer(enemy);
}

TEST_F(ActorUpdateTest, SpectatorFollowsTheNextLivingTeamMate) {
    Actor* actor = Make();
    actor->SetClient(engine.AddClient(3, "Ann"));
    actor->SetTeam(1);
    actor->SetLifeState(8);
    Actor* mate = Make();
    mate->SetTeam(1);
    mate->SetLifeState(3);
    mate->SetPlayerIndex(6);
    mate->m_Position = Vector3(0.0f, 0.0f, 50.0f);
    // The spectator takes over the mate's stored eye position, so it must be worked out first. The
    // mate stands at height 0 and the eye is 55 above, which gives the 55 checked below.
    mate->UpdateEyePosition();
    ObjectLists::AddPlayer(actor);
    ObjectLists::AddPlayer(mate);
    core().SetTime(1.0f);
    actor->UpdateSpectator();
    const auto sent = Sent(MID_SPECTATOR_STATE);
    ASSERT_EQ(sent.size(), 1u);
    // The byte is the player index of the character being followed.
    EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Byte(), 6);
    Vector3 pos;
    ASSERT_TRUE(engine.ClientViewPos(actor->GetClient(), &pos));
    EXPECT_EQ(pos.y, 55.0f);
    ObjectLists::RemovePlayer(actor);
    ObjectLists::RemovePlayer(mate);
}

TEST_F(ActorUpdateTest, SpawnSetsFlagWordsHealthAndTellsEveryone) {
    struct Case {
        int32_t specialty;
        bool gassed;
        uint32_t flags1;
    };
    // Specialties 0 and 6 get one flag word, 7 and 8 the other. The gas column alternates, so each
    // word is seen with and without gas.
    const Case cases[] = {{0, false, 0xD030}, {6, true, 0xD030}, {7, false, 0x4020}, {8, true, 0x4020}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specialty);
        Actor* actor = Make();
        actor->CreateControllers();
        actor->m_Specialty = c.specialty;
        actor->m_Gassed = c.gassed ? 1 : 0;
        actor->SetPlayerIndex(2);
        // Low health, a pressed button and m_Pushed are leftovers of an earlier life that Spawn
        // has to wipe.
        actor->m_Health = 20.0f;
        actor->m_CommandFlags = 0x8000;
        actor->m_Pushed = true;
        actor->SetSpawnPosition(5.0f, 100.0f, 7.0f);
        core().ClearSentMessages();
        actor->Spawn();
        EXPECT_EQ(actor->GetHealth(), 100.0f);
        EXPECT_EQ(actor->GetHealLimit(), 100.0f);
        EXPECT_EQ(actor->m_CommandFlags, 0u);
        EXPECT_FALSE(actor->m_Pushed);
        // With this flag at 0 the next GiveRoundCash adds to the cash instead of setting the start
        // cash.
        EXPECT_EQ(actor->m_FirstRound, 0);
        EXPECT_EQ(actor->m_RoundFlag, 1);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(actor->m_hObject, &info));
        EXPECT_EQ(info.flags0, 0x18B3C83u);
        EXPECT_EQ(info.flags1, c.flags1);
        EXPECT_EQ(info.userFlags & 0x16u, 0x16u);
        EXPECT_EQ(info.userFlags & 0x1u, 0x1u);
        EXPECT_EQ(info.pos.x, 5.0f);
        EXPECT_EQ(info.pos.z, 7.0f);
        EXPECT_EQ(Sent(MID_MODEL_OBJECT).size(), 1u);
        // Spawning cuts the gas short with this message, not with MID_GAS_EFFECT_END, which
        // UpdateHealth sends when the time runs out.
        EXPECT_EQ(Sent(MID_GAS_EFFECT_STOP).size(), c.gassed ? 1u : 0u);
        EXPECT_FALSE(actor->IsGassed());
    }
}

TEST_F(ActorUpdateTest, SpawnDropsTheCharacterToTheFloor) {
    core().AddFloor(0.0f);
    Actor* actor = Make();
    actor->CreateControllers();
    actor->m_Specialty = 0;
    actor->SetSpawnPosition(5.0f, 300.0f, 7.0f);
    actor->Spawn();
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(actor->m_hObject, &info));
    Vector3 dims;
    g_pEngine->GetObjectDims(actor->m_hObject, &dims);
    // Dims are half-extents, so a body on a floor at 0 has its centre at dims.y; a gap of 0.1 is
    // kept on top.
    EXPECT_NEAR(info.pos.y, dims.y + 0.1f, 1e-3f);
}

// Slots 0-2 and 10 follow the character, 3-5 and 9 stay hidden, 6-8 follow
// only when worn vision gear or a worn gas mask; the item in hand follows last.
TEST_F(ActorUpdateTest, SetVisibleSharesOrHidesEachSlotGroup) {
    struct Slotted {
        int32_t slot;
        int32_t kind;
        ItemId id;
        int32_t state;
        bool shares;
    };
    // Night vision and thermal vision differ here in their state: 7 shares the owner's visibility,
    // 4 keeps the item hidden. The knife must stay the last row, as the end of the test reaches it
    // through made.back().
    const Slotted items[] = {
        {INV_GRENADE1, ITEM_KIND_GRENADE, ITEM_GAS_GRENADE, 4, false},
        {INV_EQUIPMENT1, ITEM_KIND_GEAR, ITEM_NIGHT_VISION, 7, true},
        {INV_EQUIPMENT2, ITEM_KIND_GEAR, ITEM_THERMAL_VISION, 4, false},
        {INV_EQUIPMENT3, ITEM_KIND_GEAR, ITEM_GAS_MASK, 7, true},
        {INV_KNIFE, ITEM_KIND_GEAR, ITEM_KNIFE, 4, false},
    };
    Actor* actor = Make();
    actor->m_Specialty = 0;
    std::vector<KindItem*> made;
    for (const Slotted& s : items) {
        ObjectCreateRecord record;
        auto* item = dynamic_cast<KindItem*>(engine.CreateObject(engine.GetClass("KnKindItem"), &record));
        item->kind = s.kind;
        item->state = s.state;
        item->SetItemId(s.id);
        item->m_Present = 1;
        ASSERT_TRUE(actor->m_Inventory.AddItemToSlot(item, s.slot)) << s.slot;
        made.push_back(item);
    }
    for (int on = 1; on >= 0; --on) {
        SCOPED_TRACE(on);
        // Sets the visible bit on all items first. Otherwise an item that SetVisible never touched
        // would pass as hidden.
        for (KindItem* item : made) g_pEngine->SetObjectUserFlags(item->m_hObject, 0x1);
        actor->SetVisible(on);
        EXPECT_EQ(g_pEngine->GetObjectUserFlags(actor->m_hObject) & 0x1u, static_cast<uint32_t>(on));
        for (size_t i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(items[i].slot);
            standin::ObjectInfo info;
            ASSERT_TRUE(core().Inspect(made[i]->m_hObject, &info));
            // Items that do not share must come out hidden for both values, even when their owner
            // is shown.
            const uint32_t want = items[i].shares ? static_cast<uint32_t>(on) : 0u;
            EXPECT_EQ(info.userFlags & 0x1u, want);
            if (!items[i].shares) {
                EXPECT_EQ(info.deactivationMode, 1u);
            }
        }
    }
    // The knife in hand shows with its owner although its slot is hidden.
    actor->SetLifeState(3);
    actor->m_Inventory.SelectSlotNow(INV_KNIFE);
    actor->SetVisible(1);
    EXPECT_EQ(g_pEngine->GetObjectUserFlags(made.back()->m_hObject) & 0x1u, 0x1u);
}

TEST_F(ActorUpdateTest, UseTraceActivatesWhatLiesWithinReach) {
    struct Case {
        float distance;  // to the near face of the target
        bool activated;
    };
    // The hit at 149 and the miss at 160 put the reach between those two distances.
    const Case cases[] = {{100.0f, true}, {149.0f, true}, {160.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Actor* actor = Make();
        ObjectCreateRecord record;
        // The target is 5 deep on either side of its centre, so a near face at 100 needs a centre
        // at 105.
        record.m_Pos = Vector3(c.distance + 5.0f, 50.0f, 0.0f);
        auto* target = dynamic_cast<UsableProbe*>(engine.CreateObject(engine.GetClass("KnUsableProbe"), &record));
        engine.Physics()->SetObjectDims(target->m_hObject, Vector3(5.0f, 50.0f, 50.0f));
        // Without OF_RAY_HIT the trace would pass through the target at whatever distance.
        g_pEngineCommon->SetObjectFlags(target->m_hObject, 0, OF_RAY_HIT | 0x1);
        g_pEngine->SetObjectUserFlags(target->m_hObject, 0x1);
        actor->UseTrace(Vector3(0.0f, 50.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(target->activations, c.activated ? 1 : 0);
        // A target left over from a near case would be hit by the ray of the far one.
        engine.RemoveAllObjects();
    }
}

// Only what was bought counts: the gun, each bought attachment by the one row
// the gun offers for its bit (gun 17: 0x20 is row 8 at 450, 0x4 row 19 at 300;
// six other rows share 0x20), and a bought armour upgrade above the class default.
TEST_F(ActorUpdateTest, InventoryValueCountsOnlyWhatWasBought) {
    const uint32_t gunId = 17;
    // The gun's price is read from the table, so a new price does not break the test. Attachment
    // and armour prices are written out and must follow their tables.
    const int32_t gunPrice = GunTable::GetPrice(gunId);
    ASSERT_GT(gunPrice, 0);
    struct Case {
        const char* name;
        bool gunBought;
        uint16_t fitted, bought;
        int32_t specialty;
        uint32_t armour;
        bool armourBought;
        int32_t value;
    };
    // Scope and silencer make 450 + 300 = 750 on top of the gun. With 0x24 fitted but 0x20 bought,
    // just the 450 counts. Bit 0x1 has no row offered by this gun and adds nothing. For a sniper
    // armour type 0 is the default, so it is worth 0 even when marked as bought.
    const Case cases[] = {
        {"a free gun", false, 0x20, 0, 0, 1, false, 0},
        {"a bought gun", true, 0, 0, 0, 1, false, gunPrice},
        {"a bought scope on a free gun", false, 0x20, 0x20, 0, 1, false, 450},
        {"scope and silencer", true, 0x24, 0x24, 0, 1, false, gunPrice + 750},
        {"a fitted but free silencer", true, 0x24, 0x20, 0, 1, false, gunPrice + 450},
        {"a bit the gun does not offer", true, 0x1, 0x1, 0, 1, false, gunPrice},
        {"heavy armour bought by a commando", false, 0, 0, 0, 2, true, 1500},
        {"heavy armour not bought", false, 0, 0, 0, 2, false, 0},
        {"medium armour bought by a sniper", false, 0, 0, 3, 1, true, 750},
        {"light armour is the sniper's default", false, 0, 0, 3, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = Make();
        actor->SetLifeState(3);
        actor->m_Specialty = c.specialty;
        actor->m_ArmourType = c.armour;
        actor->m_ArmourBought = c.armourBought ? 1 : 0;
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<ValueGun*>(engine.CreateObject(engine.GetClass("KnValueGun"), &record));
        ASSERT_NE(gun, nullptr);
        gun->SetItemWithAmmo(gunId, 0, 0, 0);
        ASSERT_NE(actor->m_Inventory.AddItem(gun), InventoryServer::kNoSlot);
        gun->m_AttachmentWord = c.fitted;
        // Bought marks do not survive a change of hands, so they are set once the gun is in the
        // inventory.
        gun->SetBought(c.gunBought);
        gun->MarkAttachmentBought(c.bought);
        EXPECT_EQ(actor->GetInventoryValue(), c.value);
        // Paying back returns the same sum and clears the marks behind it; a second call would
        // otherwise pay again.
        EXPECT_EQ(actor->PayBackInventory(), c.value);
        EXPECT_EQ(actor->GetInventoryValue(), 0) << "paid once";
    }
}

TEST_F(ActorUpdateTest, BoughtMarksGoWhenTheItemChangesHands) {
    Actor* buyer = Make();
    Actor* other = Make();
    ObjectCreateRecord record;
    auto* gun = dynamic_cast<ValueGun*>(engine.CreateObject(engine.GetClass("KnValueGun"), &record));
    ASSERT_NE(gun, nullptr);
    gun->SetItemWithAmmo(17, 0, 0, 0);
    ASSERT_NE(buyer->m_Inventory.AddItem(gun), InventoryServer::kNoSlot);
    gun->SetBought(true);
    gun->m_AttachmentWord = 0x20;
    gun->MarkAttachmentBought(0x20);
    // AddItem picks the slot itself, so the gun has to be searched for before it can be removed.
    for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s)
        if (buyer->m_Inventory.GetItem(s) == gun) buyer->m_Inventory.RemoveItem(s);
    ASSERT_NE(other->m_Inventory.AddItem(gun), InventoryServer::kNoSlot);
    // Had the marks stayed, the new holder would be paid for what the buyer had bought.
    EXPECT_FALSE(gun->IsBought());
    EXPECT_EQ(gun->GetBoughtAttachments(), 0u);
    EXPECT_EQ(other->GetInventoryValue(), 0);
}

TEST_F(ActorUpdateTest, TransitionsFinishAndEndABleedOut) {
    Actor* actor = Make();
    core().SetTime(10.0f);
    // Mode 1 follows the clock: half a second after the start the value is 0.5, and at 1.2 seconds
    // it is finished. The mode then returns to 0 and the value is left at 0.1, not at 1.
    actor->SetFading(1);
    core().SetTime(10.5f);
    EXPECT_EQ(actor->UpdateFade(), 0);
    EXPECT_FLOAT_EQ(actor->m_TransitionValue, 0.5f);
    core().SetTime(11.2f);
    EXPECT_EQ(actor->UpdateFade(), 1);
    EXPECT_EQ(actor->m_TransitionMode, 0);
    EXPECT_FLOAT_EQ(actor->m_TransitionValue, 0.1f);

    actor->SetLifeState(4);
    core().SetFrameTime(0.05f);
    // Mode 2 runs down by the frame time and keeps the value it finds. 0.08 outlasts one frame of
    // 0.05 and is used up in the second, which moves a character in state 4 on to 6.
    actor->m_TransitionValue = 0.08f;
    actor->SetFading(2);
    EXPECT_EQ(actor->UpdateFade(), 0);
    EXPECT_EQ(actor->GetLifeState(), 4);
    EXPECT_EQ(actor->UpdateFade(), 1);
    EXPECT_EQ(actor->GetLifeState(), 6);
}

TEST_F(ActorUpdateTest, DownedCharactersGetTheDeadFlagEachUpdate) {
    for (int32_t state : {3, 4, 5, 6}) {
        SCOPED_TRACE(state);
        Actor* actor = Make();
        actor->m_LifeState = state;
        actor->OnUpdate();
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(actor->m_hObject, &info));
        // Expected in 4, 5 and 6, and absent in 3.
        EXPECT_EQ((info.flags0 & 0x20000u) != 0, state != 3);
    }
}

}  // namespace

TEST_F(ActorUpdateTest, AiHeadPitchGoesOutAsClampedBiasAtMostEveryThirdOfASecond) {
    struct Case {
        float time;
        float pitch;
        std::vector<uint8_t> bytes;  // empty: nothing sent
    };
    // The first byte is the player index, the second the bias as a signed byte: 0x9C is 156 - 256
    // = -100. At 1.1 the wait since 1.0 is too short, at 1.4 it is over. At 1.8 the time would
    // allow a message, but the pitch moved by just 0.01.
    const Case cases[] = {
        {1.0f, 0.1f, {5, 7}},
        {1.1f, -2.0f, {}},                // before the next send time
        {1.4f, -2.0f, {5, 0x9C}},         // clamped to -100
        {1.8f, -1.99f, {}},               // within 0.05 of the last sent pitch
    };
    // One character serves all cases, because the last sent pitch and the next send time carry
    // over. The order of the rows therefore matters.
    KillRecordingActor* actor = Make();
    actor->m_AiFlag = 1;
    actor->SetPlayerIndex(5);
    actor->CreateControllers();
    for (const Case& c : cases) {
        core().ClearSentMessages();
        core().SetTime(c.time);
        actor->SetPitch(c.pitch);
        actor->UpdateEyePosition();
        const auto sent = Sent(MID_NODE_BIAS);
        if (c.bytes.empty()) {
            EXPECT_TRUE(sent.empty()) << c.time;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.time;
            EXPECT_EQ(sent[0].bytes, c.bytes) << c.time;
            EXPECT_EQ(sent[0].client, nullptr);
        }
    }
    // A character with a client sends no bias.
    KillRecordingActor* human = Make();
    core().ClearSentMessages();
    core().SetTime(5.0f);
    human->SetPitch(0.7f);
    human->UpdateEyePosition();
    EXPECT_TRUE(Sent(MID_NODE_BIAS).empty());
}

TEST_F(ActorUpdateTest, TouchingLadderAndSectorVolumesFillsTheQuery) {
    SectorRecord plain, special;
    // This flag alone decides whether a sector lands in m_pSector or in m_pSpecialArea.
    special.m_Flags = kSectorBombTarget;
    struct Case {
        const char* name;
        uint16_t code;
        Vector3 center;
        SectorRecord* record;
        bool climbable;
        SectorRecord* sector;
        SectorRecord* specialArea;
    };
    // The character stands at the origin with half-extents (16, 40, 16).
    const Case cases[] = {
        {"ladder overlapping", kVolumeClimbable, Vector3(20.0f, 0.0f, 0.0f), nullptr, true, nullptr, nullptr},
        {"ladder beside", kVolumeClimbable, Vector3(40.0f, 0.0f, 0.0f), nullptr, false, nullptr, nullptr},
        {"plain sector", kVolumeSector, Vector3(0.0f, 0.0f, 0.0f), &plain, false, &plain, nullptr},
        {"special sector", kVolumeSector, Vector3(0.0f, 0.0f, 0.0f), &special, false, nullptr, &special},
        {"sector edge on the point", kVolumeSector, Vector3(50.0f, 0.0f, 0.0f), &plain, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        KillRecordingActor* actor = Make();
        actor->CreateControllers();
        g_pEnginePhysics->SetObjectDims(actor->m_hObject, Vector3(16.0f, 40.0f, 16.0f));
        actor->SetPosition(Vector3());
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        create.m_ContainerCode = c.code;
        create.m_Pos = c.center;
        auto* volume = static_cast<VolumeObject*>(engine.CreateObject(engine.GetClass("KnTouchVolume"), &create));
        volume->record = c.record;
        // A ladder is 5 wide to each side: at x = 20 its near face is at 15, inside the
        // character's 16, while at x = 40 it is at 35, clear of the body. Sectors are ten times
        // larger and are tested against the position, not the body: at x = 50 the edge falls
        // exactly on the origin, which does not count as inside.
        g_pEnginePhysics->SetObjectDims(volume->m_hObject, Vector3(5.0f, 50.0f, 5.0f) * (c.record ? 10.0f : 1.0f));
        actor->m_Pushed = true;
        // The second argument is a float carried in an integer, so its bits are passed and not its
        // value.
        actor->OnTouch(volume->m_hObject, std::bit_cast<uint32_t>(1.0f));
        const VolumeQuery& query = *actor->m_pVolumeQuery;
        EXPECT_FALSE(actor->m_Pushed) << c.name;
        // The mask is set by the touch alone, even for the ladder beside the body, whose handle is
        // not taken.
        EXPECT_EQ(query.m_Mask, VolumeKindBit(c.code)) << c.name;
        EXPECT_EQ(query.m_hClimbable == volume->m_hObject, c.climbable) << c.name;
        EXPECT_EQ(query.m_pSector, c.sector) << c.name;
        EXPECT_EQ(query.m_pSpecialArea, c.specialArea) << c.name;
    }
}

// A jump taken on a ladder never falls: the ladder counts as landed, so the
// jump lands there at once. Off the ladder a jump stays in the air until the
// body has left the floor and come down again.
TEST_F(ActorUpdateTest, AJumpOnALadderLandsThere) {
    core().AddFloor(0.0f);
    for (bool ladder : {true, false}) {
        SCOPED_TRACE(ladder ? "on a ladder" : "on the floor");
        KillRecordingActor* actor = Make();
        actor->CreateControllers();
        actor->SetSpecialty(0);
        g_pEnginePhysics->SetObjectDims(actor->m_hObject, Vector3(16.0f, 40.0f, 16.0f));
        actor->SetSpawnPosition(0.0f, 100.0f, 0.0f);
        actor->Spawn();
        actor->SetLifeState(3);
        // Half the height, 40, plus the gap of 0.1 puts the body on the floor.
        actor->SetPosition(Vector3(0.0f, 40.1f, 0.0f));
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        // Both rounds use a volume of the same size and place, so its kind is what makes the
        // difference.
        create.m_ContainerCode = ladder ? kVolumeClimbable : kVolumeSector;
        create.m_Pos = Vector3(20.0f, 40.0f, 0.0f);
        auto* volume = static_cast<VolumeObject*>(engine.CreateObject(engine.GetClass("KnTouchVolume"), &create));
        g_pEnginePhysics->SetObjectDims(volume->m_hObject, Vector3(5.0f, 50.0f, 5.0f));
        // The touch has to come before the updates, which read the ladder from the volume query it
        // fills.
        actor->OnTouch(volume->m_hObject, std::bit_cast<uint32_t>(1.0f));
        actor->OnUpdate();  // the movement finds its footing
        actor->OnUpdate();
        ASSERT_EQ(actor->IsOnLadder(), ladder);
        ASSERT_NE(actor->GetGroundState(), 0);

        actor->SetJumpState(3);  // the client reported a jump
        actor->OnUpdate();
        EXPECT_EQ(actor->GetAnimController()->m_BaseMovement, BM_JUMP);
        // One second passes with no new position set by the test. On the floor the body is
        // therefore never seen to leave the ground, and the jump state stays at 3.
        for (int frame = 0; frame < 10; ++frame) {
            core().SetTime(core().Time() + 0.1f);
            actor->OnUpdate();
        }
        if (ladder) {
            EXPECT_NE(actor->GetJumpState(), 3) << "landed";
            EXPECT_NE(actor->GetAnimController()->m_BaseMovement, BM_JUMP);
            EXPECT_FALSE(actor->GetMotionRecord()->IsJumpUsed()) << "the next jump is free";
        } else {
            EXPECT_EQ(actor->GetJumpState(), 3) << "no fall seen yet";
        }
        // The ladder of the first round would otherwise still stand there in the second.
        engine.RemoveAllObjects();
    }
}

// A fall ends with the life it was taken in: an AI character that goes down
// in the air and is revived on the ground takes no damage for that fall,
// which its body already ended; one that lands alive does.
TEST_F(ActorUpdateTest, AnAiFallEndsWhenTheCharacterGoesDown) {
    core().AddFloor(0.0f);
    for (bool goesDown : {false, true}) {
        SCOPED_TRACE(goesDown ? "down in the air, revived on the ground" : "lands alive");
        ObjectCreateRecord record;
        auto* actor = dynamic_cast<FallRecordingActor*>(engine.CreateObject(engine.GetClass("KnFallActor"), &record));
        ASSERT_NE(actor, nullptr);
        actor->m_AiFlag = 1;
        actor->CreateControllers();
        actor->SetSpecialty(0);
        g_pEnginePhysics->SetObjectDims(actor->m_hObject, Vector3(16.0f, 40.0f, 16.0f));
        // Adds the flag to those already set, as writing it alone would clear the others.
        engine.SetObjectUserFlags(actor->m_hObject, engine.GetObjectUserFlags(actor->m_hObject) | UF_DAMAGEABLE);
        actor->SetLifeState(3);
        // A centre at 640 less the half-height of 40 leaves the feet 600 above the floor, far
        // beyond the 250 for which FallDamage still gives 0.
        actor->SetPosition(Vector3(0.0f, 640.0f, 0.0f));
        core().SetTime(1.0f);
        actor->OnUpdate();  // in the air: the fall starts 600 units above the floor
        actor->OnUpdate();
        ASSERT_EQ(actor->GetGroundState(), 0);

        if (goesDown) {
            actor->SetLifeState(5);
            // An update in state 5 lets the character notice that it went down; the change to 4
            // comes after it.
            actor->OnUpdate();
            actor->SetLifeState(4);
        }
        actor->SetPosition(Vector3(0.0f, 40.1f, 0.0f));  // the body has come down
        // In the living round the damage falls due in these frames. In the other the body reaches
        // the ground while down, and the fall must be forgotten.
        for (int frame = 0; frame < 3; ++frame) {
            core().SetTime(core().Time() + 0.1f);
            actor->OnUpdate();
        }
        if (goesDown) actor->SetLifeState(3);  // revived where it lies
        // The extra frames would show a fall that was kept through the revival, or a landing that
        // was counted twice.
        for (int frame = 0; frame < 3; ++frame) {
            core().SetTime(core().Time() + 0.1f);
            actor->OnUpdate();
        }
        ASSERT_NE(actor->GetGroundState(), 0);
        EXPECT_EQ(actor->damage.size(), goesDown ? 0u : 1u);
        engine.RemoveAllObjects();
    }
}

TEST_F(ActorUpdateTest, InitialUpdateSetsFlagSetOneByClassAndSchedulesTheUpdate) {
    struct Case {
        int32_t specialty;
        uint32_t flags;
    };
    const Case cases[] = {{0, 0x9030u}, {5, 0x9030u}, {Actor::kSpecialtyVip, 0x20u}, {Actor::kSpecialtyNone, 0x20u}};
    for (const Case& c : cases) {
        KillRecordingActor* actor = Make();
        actor->m_Specialty = c.specialty;
        actor->OnInitialUpdate(0);
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(actor->m_hObject, 1, &flags);
        EXPECT_EQ(flags, c.flags) << c.specialty;
        // A delay this short is due by the next frame, so the regular updates start at once.
        EXPECT_NEAR(g_pEngine->GetNextUpdate(actor->m_hObject), 0.001f, 1e-6f) << c.specialty;
    }
}

TEST_F(ActorUpdateTest, NoHostageZoneTurnsLedHostagesBack) {
    ObjectCreateRecord record;
    auto* zone = dynamic_cast<NoHostageZone*>(engine.CreateObject(engine.GetClass("KnNoHostageZone"), &record));
    KillRecordingActor* leader = Make();
    // Captures the leader by reference, so the leader must be created before a hostage is made.
    auto makeAi = [&](int32_t kind) {
        ObjectCreateRecord create;
        auto* ai = dynamic_cast<ZoneAi*>(engine.CreateObject(engine.GetClass("KnZoneAi"), &create));
        ai->m_AiKind = kind;
        ai->m_hLeader = leader->m_hObject;
        ai->SetLifeState(3);
        ObjectLists::AddPlayer(ai);  // a placed AI character may have joined at its first update
        return ai;
    };
    ZoneAi* hostage = makeAi(AITYPE_HOSTAGE);
    ZoneAi* other = makeAi(AITYPE_HOSTAGE);
    ASSERT_TRUE(ObjectLists::AddPlayer(leader));

    leader->OnTouch(zone->m_hObject, 0);  // not alive: ignored
    EXPECT_EQ(hostage->refused + other->refused, 0);
    leader->SetLifeState(3);
    // A living leader's touch reaches both hostages that follow it, once each, although neither
    // touched the zone.
    leader->OnTouch(zone->m_hObject, 0);
    EXPECT_EQ(hostage->refused, 1);
    EXPECT_EQ(other->refused, 1);

    // When a hostage itself enters, the whole group is let go: the other one loses its leader too.
    // The zone is reported to the one that entered.
    hostage->OnTouch(zone->m_hObject, 0);
    EXPECT_EQ(other->m_hLeader, nullptr);
    EXPECT_EQ(hostage->m_hLeader, nullptr);
    EXPECT_EQ(hostage->enteredZone, zone->m_hObject);
}

TEST_F(ActorUpdateTest, ModelKeysStowAndDeployAndIgnoreTheRest) {
    ObjectCreateRecord record;
    auto* actor = dynamic_cast<KeyActor*>(engine.CreateObject(engine.GetClass("KnKeyActor"), &record));
    // Arrays rather than literals, because OnModelKey takes a char pointer that is not const.
    // KEY_STOW is the start of a real key, so a comparison of just the first letters would wrongly
    // count it; a null key must be put up with.
    char stow[] = "KEY_STOW_GUN", deploy[] = "KEY_DEPLOY_GUN", drop[] = "KEY_DROP_GUN", other[] = "KEY_STOW";
    for (char* key : {stow, deploy, deploy, drop, other, static_cast<char*>(nullptr)}) actor->OnModelKey(key);
    EXPECT_EQ(actor->stows, 1);
    EXPECT_EQ(actor->deploys, 2);
}

TEST_F(ActorUpdateTest, OnlyAKindOfBasicDoorHearsOfALivingCharacterItCrushes) {
    ObjectCreateRecord record;
    // Both doors are the same C++ type, so the difference in outcome rests on the engine class and
    // its parent.
    auto* door = dynamic_cast<CrushDoor*>(engine.CreateObject(engine.GetClass("KnSlidingKind"), &record));
    auto* otherDoor = dynamic_cast<CrushDoor*>(engine.CreateObject(engine.GetClass("KnOtherDoor"), &record));
    KillRecordingActor* actor = Make();
    actor->OnCrush(door->m_hObject);  // not alive
    actor->SetLifeState(3);
    actor->OnCrush(otherDoor->m_hObject);
    actor->OnCrush(door->m_hObject);
    EXPECT_TRUE(otherDoor->crushed.empty());
    // One entry: the call made before the character was alive left nothing behind.
    EXPECT_EQ(door->crushed, std::vector<ObjectHandle>{actor->m_hObject});
}
