// The server item's own uses: the medic pack on others and on oneself, the
// knife's tries, the defusing kit's hints and wires, the detector's scan
// mode, worn devices, Remote C4 detonation, what an item does when its owner
// dies, and the equipment spawner.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/ai_services.h"
#include "object/server_seams.h"
#include "tests/object/equipment_world.h"
#include "tests/support/test_values.h"

namespace equip_item_tests {

using kntest::kAlive;
using kntest::kMedic;
using kntest::kPi;

ClassDefinition g_EquipTestHostageClass =
    MakeClassDefinition<aiPlayer>("KnEquipHostage", &g_ClassDef_Actor, 1, kntest::g_NoProps);

class EquipItemServerTest : public kntest::EquipmentWorld {
protected:
    void SetUp() override {
        EquipmentWorld::SetUp();
        ClassDefinition* classes[] = {&g_EquipTestHostageClass, &g_ClassDef_EquipItemSpawner};
        engine.RegisterClasses(classes, 2);
        Place(B(), Vector3(5000.0f, 56.0f, 5000.0f));
    }
    // The item ready for its first input now.
    static void Ready(EquipItemServer* item) {
        item->m_State = EQUIP_STATE_READY;
        item->m_StateTimer = 0.0f;
    }
    void At(float time) { core().SetTime(time); }
    // The character stands over the floor looking down at it, where a charge sticks.
    void AimAtTheFloor(Actor* actor) {
        Place(actor, Vector3(0.0f, 25.0f, 0.0f));
        Rotation down;
        engine.Math()->SetupEuler(&down, 70.0f * kPi / 180.0f, 0.0f, 0.0f);
        engine.SetObjectRotation(actor->m_hObject, down);
        actor->UpdateEyePosition();
    }
    std::unique_ptr<EngineMessage> Message(const std::function<void(EngineMessage*)>& write = {}) {
        auto message = core().NewMessage();
        if (write) write(message.get());
        message->ResetRead();
        return message;
    }
    Actor* Character(const char* name, int32_t team, const Vector3& pos, float yaw = 0.0f, bool client = true,
                     ClassDefinition* cls = nullptr) {
        return World().AddFighter(name, team, pos, yaw, client, cls).actor;
    }
};

// A medic heals a team-mate for 25, revives one for 200 more, heals a
// hostage for nothing, and never an enemy or a character that fades away.
TEST_F(EquipItemServerTest, MedicHealsTeamMatesAndHostagesButNeverEnemies) {
    struct Case {
        const char* name;
        int32_t team;
        bool hostage;
        int32_t lifeState;
        int32_t fading;
        float healed;
        int32_t cash;
    };
    const Case cases[] = {
        {"team-mate", 0, false, kAlive, 0, 10.0f, 25},
        {"incapacitated team-mate", 0, false, 4, 0, 10.0f, 225},
        {"hostage", -1, true, kAlive, 0, 10.0f, 0},
        {"enemy", 1, false, kAlive, 0, 0.0f, 0},
        {"fading team-mate", 0, false, kAlive, 2, 0.0f, 0},
    };
    A()->SetSpecialty(kMedic);
    EquipItemServer* pack = Give(A(), ITEM_MEDIC_PACK);
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        z += 2000.0f;
        Place(A(), Vector3(0.0f, 56.0f, z));
        Actor* patient = Character(c.name, c.team, Vector3(0.0f, 56.0f, z + 100.0f), kPi, !c.hostage,
                                   c.hostage ? &g_EquipTestHostageClass : nullptr);
        if (c.hostage) {
            // An AI character spawns itself; here it stands as a spawned one would.
            static_cast<aiPlayer*>(patient)->m_AiKind = AITYPE_HOSTAGE;
            engine.Common()->SetObjectFlags(patient->m_hObject, 0, OF_RAY_HIT | OF_SOLID);
            engine.SetObjectUserFlags(patient->m_hObject, kntest::FightWorld::kFighterUserFlags);
            Place(patient, Vector3(0.0f, 56.0f, z + 100.0f), kPi);
        }
        patient->m_LifeState = c.lifeState;
        patient->m_TransitionMode = c.fading;
        patient->m_Health = 50.0f;
        patient->m_HealLimit = 100.0f;
        const int32_t cash = A()->GetCash();
        core().ClearSentMessages();
        core().ClearErrors();

        Ready(pack);
        pack->OnPrimary();
        ASSERT_EQ(pack->m_State, EQUIP_STATE_HEALING_OTHER);
        pack->Update();
        EXPECT_FLOAT_EQ(patient->GetHealth(), 50.0f + c.healed);
        EXPECT_EQ(A()->GetCash() - cash, c.cash);
        const bool ended = c.healed == 0.0f;
        EXPECT_EQ(core().SentTo(World().a.client, MID_EQUIP_USE_85).size(), ended ? 1u : 0u);
        EXPECT_EQ(pack->m_State == EQUIP_STATE_HEALING_OTHER, !ended);
        EXPECT_TRUE(core().Errors().empty()) << "a fading character is never handed to Heal";
        pack->m_State = EQUIP_STATE_READY;
    }
}

// A revive pays once: the heals that follow while the team-mate gets up pay
// as heals and leave his get-up animation running.
TEST_F(EquipItemServerTest, AReviveIsPaidOnceWhileTheTeamMateGetsUp) {
    A()->SetSpecialty(kMedic);
    EquipItemServer* pack = Give(A(), ITEM_MEDIC_PACK);
    Place(A(), Vector3(0.0f, 56.0f, 2000.0f));
    Actor* patient = Character("Downed", 0, Vector3(0.0f, 56.0f, 2100.0f), kPi);
    ASSERT_NE(patient->m_pAnimController, nullptr);
    patient->m_Health = 1.0f;
    patient->TakeDamage(50.0f, B(), nullptr, DZ_CHEST, 5);  // killed by an enemy
    patient->Incapacitate();
    ASSERT_EQ(patient->GetLifeState(), 4);
    patient->m_HealLimit = 10.0f;
    const struct {
        float time;
        float health;
        int32_t cash;  // earned in this step
    } steps[] = {{300.0f, 10.0f, 225}, {300.75f, 20.0f, 25}, {301.5f, 30.0f, 25}};
    At(steps[0].time);
    Ready(pack);
    pack->OnPrimary();
    ASSERT_EQ(pack->m_State, EQUIP_STATE_HEALING_OTHER);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        At(step.time);
        const int32_t cash = A()->GetCash();
        pack->Update();
        EXPECT_FLOAT_EQ(patient->GetHealth(), step.health);
        EXPECT_EQ(A()->GetCash() - cash, step.cash);
        EXPECT_EQ(patient->GetHealLimit(), 50.0f);
        if (step.cash != 225) {
            EXPECT_EQ(patient->m_pAnimController->m_StandUpPlaying, 1) << "still getting up";
        }
        patient->m_pAnimController->m_StandUpPlaying = 1;  // the get-up plays (the test world has no such animation)
    }
}

// A medic who goes down mid-heal lets go of it, and his client hears so: got
// up again, he heals nobody (himself or the team-mate before him) and earns
// nothing until he presses the key again.
TEST_F(EquipItemServerTest, AMedicWhoGoesDownEndsHisHealing) {
    const struct {
        const char* name;
        bool self;
        uint8_t ended;  // the message that tells the client
    } cases[] = {{"healing a team-mate", false, MID_EQUIP_USE_85}, {"healing himself", true, MID_EQUIP_USE_86}};
    float z = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        z += 2000.0f;
        A()->SetSpecialty(kMedic);
        A()->m_LifeState = kAlive;
        A()->m_Health = 70.0f;
        A()->m_HealLimit = 100.0f;
        Place(A(), Vector3(0.0f, 56.0f, z));
        Actor* mate = Character(c.name, 0, Vector3(0.0f, 56.0f, z + 100.0f), kPi);
        mate->m_Health = 50.0f;
        mate->m_HealLimit = 100.0f;
        EquipItemServer* pack = Give(A(), ITEM_MEDIC_PACK);
        At(400.0f + z);
        Ready(pack);
        if (c.self) pack->OnSecondary(); else pack->OnPrimary();
        ASSERT_EQ(pack->m_State, c.self ? EQUIP_STATE_IN_USE : EQUIP_STATE_HEALING_OTHER);
        core().ClearSentMessages();

        A()->m_Health = 1.0f;
        A()->TakeDamage(50.0f, B(), nullptr, DZ_CHEST, 5);  // killed by an enemy
        ASSERT_EQ(A()->GetLifeState(), 5);
        EXPECT_EQ(core().SentTo(World().a.client, c.ended).size(), 1u);
        // Got up by a team-mate: alive again with 10 of his limit of 50.
        A()->m_LifeState = kAlive;
        A()->m_Health = 10.0f;
        A()->m_HealLimit = 50.0f;
        const int32_t cash = A()->GetCash();
        At(401.0f + z);
        pack->Update();
        EXPECT_FLOAT_EQ(A()->GetHealth(), 10.0f);
        EXPECT_FLOAT_EQ(mate->GetHealth(), 50.0f);
        EXPECT_EQ(A()->GetCash(), cash);
        A()->GetInventory()->RemoveObject(pack);
    }
}

TEST_F(EquipItemServerTest, MedicHealsHimselfEveryOneAndAHalfSecondsUpToHisLimit) {
    A()->SetSpecialty(kMedic);
    A()->m_Health = 70.0f;
    A()->m_HealLimit = 100.0f;
    EquipItemServer* pack = Give(A(), ITEM_MEDIC_PACK);
    At(200.0f);
    Ready(pack);
    pack->OnSecondary();
    ASSERT_EQ(pack->m_State, EQUIP_STATE_IN_USE);
    const struct {
        float time;
        float health;
        size_t done;  // messages 86 so far
    } steps[] = {{200.0f, 80.0f, 0}, {201.0f, 80.0f, 0}, {201.5f, 90.0f, 0}, {203.0f, 100.0f, 0}, {203.1f, 100.0f, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        At(step.time);
        pack->Update();
        EXPECT_FLOAT_EQ(A()->GetHealth(), step.health);
        EXPECT_EQ(core().SentTo(World().a.client, MID_EQUIP_USE_86).size(), step.done);
    }
    EXPECT_EQ(pack->m_State, EQUIP_STATE_ACTION) << "the healing ended";
}

// B's chest stands 7-27 units right of A's line at 80 ahead: a slash meets it
// on a later try (4 down and 8 right, or 4 up and 8 right), a stab, trying
// once straight ahead, misses; straight at the chest a stab deals 45 to a
// slash's 25.
TEST_F(EquipItemServerTest, KnifeTriesFollowTheStroke) {
    struct Case {
        int32_t stroke;
        float offset;
        bool hits;
    };
    const Case cases[] = {{1, 17.0f, true}, {0, 17.0f, true}, {2, 17.0f, false}, {2, 0.0f, true}, {1, 0.0f, true}};
    EquipItemServer* knife = Give(A(), ITEM_KNIFE);
    float damage[3] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stroke << " at " << c.offset);
        Place(B(), Vector3(c.offset, 83.0f, 80.0f), kPi);  // the eye's line crosses the chest box
        B()->m_Health = B()->m_HealLimit = 100.0f;
        B()->m_ArmourType = Actor::kArmourNone;
        knife->m_KnifeStroke = c.stroke;
        knife->KnifeAttack(nullptr, nullptr);
        EXPECT_EQ(B()->GetHealth() < 100.0f, c.hits);
        if (c.offset == 0.0f) damage[c.stroke] = 100.0f - B()->GetHealth();
        ASSERT_EQ(B()->GetLifeState(), kAlive);
    }
    ASSERT_GT(damage[1], 0.0f);
    EXPECT_NEAR(damage[2] / damage[1], 45.0f / 25.0f, 1e-3f);
}

TEST_F(EquipItemServerTest, KnifeFromAFarOrBrokenOriginIsReportedAndDropped) {
    struct Case {
        bool stab;
        Vector3 origin;
        int line;
    };
    const Case cases[] = {
        {false, {0, 111, 250}, 617}, {false, {kntest::kNaN, 111, 0}, 617}, {true, {0, 111, -250}, 947}};
    EquipItemServer* knife = Give(A(), ITEM_KNIFE);
    Place(B(), Vector3(0.0f, 56.0f, 80.0f), kPi);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        core().ClearErrors();
        Ready(knife);
        auto message = Message([&](EngineMessage* m) {
            m->WriteVectorC(c.origin);
            m->WriteByte(0);
            m->WriteByte(0);
        });
        if (c.stab) {
            knife->UseSecondary(message.get());
        } else {
            knife->UsePrimary(message.get());
        }
        ASSERT_EQ(core().Errors().size(), 1u);
        EXPECT_EQ(core().Errors()[0].line, c.line);
        EXPECT_NE(core().Errors()[0].text.find("CHEATER?!: Player Alpha is trying to knife"), std::string::npos);
        EXPECT_EQ(B()->GetHealth(), 100.0f);
    }
}

// The defuser holds the kit through the defuse time: the first wrong wire is
// revealed in its second half, the other at its end; neither is the right one.
TEST_F(EquipItemServerTest, DefuseHintsNameOnlyWrongWires) {
    for (int32_t code = 0; code < 3; ++code) {
        for (float start : {300.0f, 300.001f}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " from " << start);
            core().ClearSentMessages();
            EquipItemServer* kit = Give(B(), ITEM_C4_DIFFUSE_BOMB);
            At(start);
            kit->SetCountdown(10.0f, 360.0f);
            kit->m_WireCode = code;
            kit->Activate();
            std::vector<std::pair<float, int>> hints;
            for (int step = 0; step <= 150; ++step) {
                const float now = start + 0.1f * static_cast<float>(step);
                At(now);
                kit->Update();
                auto sent = core().SentTo(World().b.client, MID_C4_DECAL);
                if (sent.size() > hints.size()) hints.emplace_back(now, sent.back().bytes[0]);
            }
            const float defuseStart = start + 4.0f;  // deployed after 0.8 x 5 s
            ASSERT_EQ(hints.size(), 2u);
            EXPECT_GE(hints[0].first, defuseStart + 5.0f - 1e-3f);
            EXPECT_GE(hints[1].first, defuseStart + 10.0f - 1e-3f);
            EXPECT_NE(hints[0].second, code);
            EXPECT_NE(hints[1].second, code);
            EXPECT_NE(hints[0].second, hints[1].second);
            B()->GetInventory()->RemoveObject(kit);
        }
    }
}

// Hours into a server's run the first hint still takes either wrong wire by
// the clock's milliseconds; it does not settle on one of them.
TEST_F(EquipItemServerTest, DefuseHintsStayMixedOnALongClock) {
    std::set<int> firstHints;
    for (int k = 0; k < 8; ++k) {
        const float start = 20000.0f + 0.03f * static_cast<float>(k);
        core().ClearSentMessages();
        EquipItemServer* kit = Give(B(), ITEM_C4_DIFFUSE_BOMB);
        At(start);
        kit->SetCountdown(10.0f, 360.0f);
        kit->m_WireCode = 0;
        kit->Activate();
        for (int step = 0; step <= 100; ++step) {
            At(start + 0.1f * static_cast<float>(step));
            kit->Update();
        }
        auto sent = core().SentTo(World().b.client, MID_C4_DECAL);
        ASSERT_FALSE(sent.empty());
        firstHints.insert(sent[0].bytes[0]);
        B()->GetInventory()->RemoveObject(kit);
    }
    EXPECT_EQ(firstHints, (std::set<int>{1, 2}));
}

// A kit with no wire code drawn (put away and drawn again) has no right wire:
// the "no wire" value a client may send is no cut of it.
TEST_F(EquipItemServerTest, CuttingTheRightWireDefusesAnyOtherSetsTheBombOff) {
    struct Case {
        int code;
        int wire;
        bool defused;
    };
    const int none = EquipItemServer::kNoWire;
    for (const Case& c : {Case{1, 1, true}, Case{1, 0, false}, Case{1, 7, false}, Case{none, none, false},
                          Case{none, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", wire " << c.wire);
        core().ClearSentMessages();
        GrenadeBase* bomb = Projectile(GRENADE_BOMB, A(), Vector3(0.0f, 5.0f, 3000.0f), 60.0f);
        EquipItemServer* kit = Give(B(), ITEM_C4_DIFFUSE_BOMB);
        kit->m_WireCode = c.code;
        kit->m_State = EQUIP_STATE_ACTION;
        kit->m_StateTimer = 0.0f;
        kit->UsePrimary(Message([&](EngineMessage* m) { m->WriteByte(static_cast<uint8_t>(c.wire)); }).get());
        EXPECT_EQ(bomb->IsLive(), c.defused);
        EXPECT_EQ(bomb->GetFuseEnd() == 0.0f, true) << "the fuse stopped either way";
        EXPECT_EQ(core().SentWithId(MID_BOMB_FX_REMOVE).size(), c.defused ? 1u : 0u);
        EXPECT_EQ(kit->IsPresent(), c.defused) << "a wrong cut loses the kit";
        EXPECT_EQ(kit->m_State, EQUIP_STATE_DISARM_ENDING);
        B()->GetInventory()->RemoveObject(kit);
        ObjectLists::ReleaseAllGrenades();
    }

    // No planted bomb: the cut does nothing.
    EquipItemServer* kit = Give(B(), ITEM_C4_DIFFUSE_BOMB);
    kit->m_State = EQUIP_STATE_ACTION;
    kit->m_StateTimer = 0.0f;
    kit->UsePrimary(Message([](EngineMessage* m) { m->WriteByte(2); }).get());
    EXPECT_TRUE(kit->IsPresent());
    EXPECT_EQ(kit->m_State, EQUIP_STATE_IN_USE);
}

// A scan mode steps 0 -> 1 -> 2 -> 0 forward and 0 -> 2 -> 1 -> 0 back; an
// index outside the record or no record changes nothing.
TEST(ScanModeCycle, StepsForwardAndBackward) {
    TeamLSDData record;
    const struct {
        int32_t index;
        int32_t backwards;
        int32_t mode;
    } steps[] = {{5, 0, 1}, {5, 0, 2}, {5, 0, 0}, {5, 1, 2}, {5, 1, 1}, {5, 1, 0}, {36, 0, 0}, {-1, 1, 0}};
    for (const auto& step : steps) {
        UTIL_CycleState(&record, step.index, step.backwards);
        EXPECT_EQ(record.m_Entries[5].m_Value, step.mode);
    }
    UTIL_CycleState(nullptr, 5, 0);
    record.m_Entries[7].m_Value = 9;  // a stray value restarts the cycle
    UTIL_CycleState(&record, 7, 0);
    EXPECT_EQ(record.m_Entries[7].m_Value, 1);
}

TEST_F(EquipItemServerTest, WornDevicesSwitchAndHideSwitchesThemOff) {
    EquipItemServer* goggles = Give(A(), ITEM_NIGHT_VISION, false);
    EXPECT_EQ(goggles->m_State, EQUIP_STATE_WORN_OFF);
    EXPECT_TRUE(goggles->UpdateVisionItem());
    EXPECT_EQ(goggles->m_State, EQUIP_STATE_WORN_ON);
    goggles->Hide();
    EXPECT_EQ(goggles->GetItemId(), ITEM_NOTHING);
}

// A device worn into a new round is switched off there as the wearer would
// switch it: it leaves the eye and is hidden, and wearing it again puts one
// copy on the eye, which switching it off takes away.
TEST_F(EquipItemServerTest, ARoundResetTakesAWornDeviceOffTheEye) {
    standin::ObjectInfo body;
    ASSERT_TRUE(core().Inspect(A()->m_hObject, &body));
    core().SetModelSocket(body.model, "eyeball", Transform());
    EquipItemServer* goggles = Give(A(), ITEM_NIGHT_VISION, false);
    InventoryServer* inventory = A()->GetInventory();
    const uint8_t slot = 6;
    ASSERT_EQ(inventory->GetItem(slot), goggles);
    auto onEye = [&] {
        int live = 0;
        for (const standin::AttachmentRecord& a : engine.Attachments())
            if (!a.removed && a.child == goggles->m_hObject) ++live;
        return live;
    };
    inventory->ToggleWornItem(slot);
    ASSERT_EQ(goggles->m_State, EQUIP_STATE_WORN_ON);
    ASSERT_EQ(onEye(), 1);

    inventory->ResetForRound();
    EXPECT_EQ(goggles->m_State, EQUIP_STATE_WORN_OFF);
    EXPECT_EQ(onEye(), 0);
    EXPECT_EQ(inventory->GetEyeAttachment(), nullptr);
    EXPECT_EQ(goggles->GetHandAttachment(), nullptr);

    inventory->ToggleWornItem(slot);
    EXPECT_EQ(onEye(), 1);
    inventory->ToggleWornItem(slot);
    EXPECT_EQ(onEye(), 0);
}

// Items carried out of sight (grenades, equipment, the knife) stay out of
// sight through a round reset; the item in hand stays shown.
TEST_F(EquipItemServerTest, ARoundResetKeepsStowedItemsHidden) {
    const uint32_t stowed[] = {ITEM_FRAG_GRENADE, ITEM_NIGHT_VISION, ITEM_MEDIC_PACK, ITEM_KNIFE};
    std::vector<EquipItemServer*> items;
    for (uint32_t id : stowed) items.push_back(Give(A(), id, false));
    EquipItemServer* held = Give(A(), ITEM_SMOKE_GRENADE, true);
    InventoryServer* inventory = A()->GetInventory();
    inventory->ToggleWornItem(6);  // worn and shown, then reset

    inventory->ResetForRound();
    for (EquipItemServer* item : items) {
        EXPECT_EQ(engine.GetObjectUserFlags(item->m_hObject) & UF_USABLE, 0u) << "item " << item->GetItemId();
    }
    EXPECT_NE(engine.GetObjectUserFlags(held->m_hObject) & UF_USABLE, 0u);
    EXPECT_TRUE(held->IsActive());
}

// Placed on the floor, a Remote C4 charge lies along the negated view crossed
// with the up vector; the item then hides its charge piece, and a second use
// sets the charge off.
TEST_F(EquipItemServerTest, RemoteChargeIsPlacedOnTheFloorAndDetonated) {
    AimAtTheFloor(A());
    EquipItemServer* remote = Give(A(), ITEM_REMOTE_C4);
    Ready(remote);
    remote->PlaceCharge();
    GrenadeBase* charge = remote->GetLinkedGrenade();
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->GetKind(), GRENADE_REMOTE_C4);
    EXPECT_EQ(remote->m_Uses, 2);
    EXPECT_EQ(core().SentTo(World().a.client, MID_GRENADE_THROWN).size(), 1u);
    Rotation rotation;
    engine.GetObjectRotation(charge->m_hObject, &rotation);
    Vector3 right, up, forward;
    engine.Math()->GetRotationVectors(rotation, &right, &up, &forward);
    kntest::ExpectVector(forward, Vector3(1.0f, 0.0f, 0.0f));
    kntest::ExpectVector(up, Vector3(0.0f, 1.0f, 0.0f));
    bool hidden = false;
    engine.Model()->GetPieceHidden(remote->m_hObject, 0, &hidden);
    EXPECT_TRUE(hidden);

    At(105.0f);
    remote->Update();  // the placement is done: the item becomes the detonator
    ASSERT_TRUE(remote->m_DetonatorMode);
    At(106.0f);
    remote->UsePrimary(Message([](EngineMessage* m) { m->WriteByte(EQUIP_ACTION_THROW); }).get());
    EXPECT_FALSE(charge->IsLive());
}

// A burst of placement requests lays one charge: the next waits for the
// item's step (a Remote C4 becomes the detonator, a TimedC4 is drawn again).
TEST_F(EquipItemServerTest, APlacementBurstLaysOneChargeAtATime) {
    struct Case {
        uint32_t item;
        int32_t kind;
        int32_t chargesAfterRedraw;  // once the item is ready again
    };
    const Case cases[] = {{ITEM_REMOTE_C4, GRENADE_REMOTE_C4, 1}, {ITEM_TIMED_C4, GRENADE_TIMED_C4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        At(100.0f);
        AimAtTheFloor(A());
        EquipItemServer* charge = Give(A(), c.item);
        Ready(charge);
        auto placed = [&] {
            int32_t count = 0;
            for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
                count += g->IsLive() && g->GetKind() == c.kind && g->GetLauncher() == A();
            return count;
        };
        for (int i = 0; i < 3; ++i) charge->PlaceCharge();
        EXPECT_EQ(placed(), 1);
        EXPECT_EQ(charge->m_Uses, 2);
        At(100.1f);
        charge->Update();
        charge->PlaceCharge();  // the next frame, while it is drawn again
        EXPECT_EQ(placed(), 1);
        At(102.0f);
        charge->Update();
        charge->PlaceCharge();
        EXPECT_EQ(placed(), c.chargesAfterRedraw) << "a Remote C4 is the detonator now";
        A()->GetInventory()->RemoveObject(charge);
    }
}

// The last charge placed and the Remote C4 put away before its step to the
// detonator came: it becomes the detonator as it goes, is still carried after
// the switch, and sets the charge off when taken up again.
TEST_F(EquipItemServerTest, ARemoteChargePutAwayAsItIsPlacedStillSetsItOff) {
    AimAtTheFloor(A());
    InventoryServer* inventory = A()->GetInventory();
    EquipItemServer* remote = Give(A(), ITEM_REMOTE_C4);
    const uint8_t slot = static_cast<uint8_t>(inventory->GetCurrentSlot());
    Give(A(), ITEM_KNIFE, false);
    remote->m_Uses = 1;
    Ready(remote);
    remote->m_State = EQUIP_STATE_ACTION;  // placing
    remote->PlaceCharge();
    GrenadeBase* charge = remote->GetLinkedGrenade();
    ASSERT_NE(charge, nullptr);
    ASSERT_EQ(remote->m_Uses, 0);
    inventory->QueueSlotChange(INV_KNIFE);
    for (int step = 1; step < 30; ++step) {
        At(100.0f + 0.1f * static_cast<float>(step));
        inventory->RemoveInvalidItem();
    }
    inventory->SelectSlot(INV_KNIFE);
    inventory->RemoveInvalidItem();
    ASSERT_EQ(inventory->GetItem(slot), remote) << "still carried";
    EXPECT_TRUE(remote->m_DetonatorMode);
    inventory->SelectSlot(slot);
    At(104.0f);
    remote->Update();
    remote->UsePrimary(Message([](EngineMessage* m) { m->WriteByte(EQUIP_ACTION_THROW); }).get());
    EXPECT_FALSE(charge->IsLive());
}

// Dying with an armed Remote C4 sets its charges off; dying while priming a
// grenade lets it go along the view.
TEST_F(EquipItemServerTest, AnItemActsForItsDeadOwner) {
    GrenadeBase* charge = Projectile(GRENADE_REMOTE_C4, A(), Vector3(0.0f, 5.0f, 3000.0f), 0.0f, Vector3(), 1);
    EquipItemServer* remote = Give(A(), ITEM_REMOTE_C4);
    remote->m_DetonatorMode = 1;
    A()->Kill(B(), ITEM_FRAG_GRENADE, 0);
    EXPECT_FALSE(charge->IsLive());

    Actor* thrower = Character("Thrower", 0, Vector3(3000.0f, 56.0f, 0.0f));
    EquipItemServer* frag = Give(thrower, ITEM_FRAG_GRENADE);
    Ready(frag);
    frag->UsePrimary(Message().get());
    ASSERT_EQ(frag->m_State, EQUIP_STATE_PRIMED);
    thrower->Kill(B(), ITEM_FRAG_GRENADE, 0);
    GrenadeBase* thrown = nullptr;
    for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
        if (g->IsLive() && g->GetKind() == GRENADE_FRAG) thrown = g;
    ASSERT_NE(thrown, nullptr);
    EXPECT_TRUE(thrown->IsMoving());
    EXPECT_EQ(thrown->GetLauncher(), thrower);
    EXPECT_EQ(frag->m_Uses, 1) << "the throw took one of two";
}

TEST_F(EquipItemServerTest, SpawnerPlacesItsItemOncePerRound) {
    const ObjectHandle handle = engine.CreateWorldObject(
        {"EquipItemSpawner", {{"Name", "Knife Rack"}, {"Pos", "10 0 20"}, {"EquipmentId", "Knife"}}});
    auto* spawner = dynamic_cast<EquipItemSpawner*>(engine.HandleToObject(handle));
    ASSERT_NE(spawner, nullptr);
    spawner->Respawn();
    auto* item = dynamic_cast<EquipItemServer*>(spawner->CurrentItem());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemId(), ITEM_KNIFE);
    EXPECT_EQ(item->GetSpawner(), spawner);
    Vector3 pos;
    engine.GetObjectPos(item->m_hObject, &pos);
    EXPECT_EQ(pos, Vector3(10.0f, 0.0f, 20.0f));
    spawner->Respawn();
    EXPECT_EQ(spawner->CurrentItem(), item) << "not due again until taken";
}

}  // namespace equip_item_tests
