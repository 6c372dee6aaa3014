// Throws, launches and placements: the direction clamp, charge and speed,
// rolled throws, the client's claims checked against the server's view, the
// LAW and its back blast, placed charges and the planted bomb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "common/item_ids.h"
#include "common/message_ids.h"
#include "object/game_server_shell.h"
#include "common/user_flags.h"
#include "tests/object/equipment_world.h"
#include "tests/support/test_values.h"

namespace equip_throw_tests {

using kntest::kNaN;
using kntest::kPi;

constexpr float kThrowStart = 200.0f;

class ThrowLaunchTest : public kntest::EquipmentWorld {
protected:
    void SetUp() override {
        EquipmentWorld::SetUp();
        Place(B(), Vector3(5000.0f, 56.0f, 5000.0f));
    }
    std::unique_ptr<EngineMessage> Message(const std::function<void(EngineMessage*)>& write = {}) {
        auto message = core().NewMessage();
        if (write) write(message.get());
        message->ResetRead();
        return message;
    }
    // The LAW raised by a first press, then fired a second later from the
    // shooter's eye straight ahead.
    void FireLaw(EquipItemServer* law, Actor* shooter) {
        law->m_StateTimer = 0.0f;
        law->UsePrimary(Message().get());
        core().SetTime(core().Time() + 1.0f);
        law->UsePrimary(Message([&](EngineMessage* m) {
            m->WriteVectorC(Eye(shooter));
            m->WriteVectorB(Vector3(0, 0, 1));
        }).get());
    }
    // A's grenade, primed at kThrowStart and held `held` seconds.
    EquipItemServer* PrimedGrenade(float held) {
        EquipItemServer* grenade = Give(A(), ITEM_FRAG_GRENADE);
        grenade->m_State = EQUIP_STATE_READY;
        grenade->m_StateTimer = 0.0f;
        core().SetTime(kThrowStart);
        grenade->UsePrimary(Message().get());
        EXPECT_EQ(grenade->m_State, EQUIP_STATE_PRIMED);
        core().SetTime(kThrowStart + held);
        core().ClearErrors();
        core().ClearSentMessages();
        return grenade;
    }
    std::function<void(EngineMessage*)> Throw(const Vector3& position, const Vector3& direction, uint16_t hundredths,
                                              bool rolled) {
        return [=](EngineMessage* m) {
            m->WriteVectorC(position);
            if (rolled) {
                m->WriteVectorB(direction);
            } else {
                m->WriteVector(direction);
            }
            m->WriteWord(hundredths);
        };
    }
    Vector3 Eye(Actor* actor) {
        Vector3 eye;
        actor->GetEyePosition(&eye);
        return eye;
    }
    // The projectile in flight that was launched last, or null.
    GrenadeBase* Launched() {
        GrenadeBase* last = nullptr;
        for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
            if (g->IsLive() && g->IsMoving()) last = g;
        return last;
    }
    Vector3 VelocityOf(GrenadeBase* grenade) {
        Vector3 velocity;
        engine.Physics()->GetVelocity(grenade->m_hObject, &velocity);
        return velocity;
    }
};

// Overhand: at most 0.3 below level, (charge x 2000 + 200) up to 1800; a
// client's charge more than 1.5 s off the server's is reported and replaced.
TEST_F(ThrowLaunchTest, OverhandThrowsClampTheDirectionAndChargeTheSpeed) {
    struct Case {
        Vector3 direction;
        float held;
        uint16_t hundredths;
        Vector3 velocity;
        bool reported;
    };
    const Case cases[] = {
        {{0.6f, -0.8f, 0.0f}, 0.5f, 50, Vector3(0.894427f, -0.447214f, 0.0f) * 1200.0f, false},
        {{0.0f, -1.0f, 0.0f}, 0.5f, 50, Vector3(0.0f, -1.0f, 0.0f) * 1200.0f, false},
        {{0.0f, 0.0f, 3.0f}, 0.5f, 50, Vector3(0.0f, 0.0f, 1200.0f), false},  // brought to unit length
        {{0.0f, 0.0f, 1.0f}, 2.0f, 0, Vector3(0.0f, 0.0f, 1800.0f), true},     // 2 x 2000 + 200, capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        EquipItemServer* grenade = PrimedGrenade(c.held);
        grenade->ThrowGrenade(Message(Throw(Eye(A()), c.direction, c.hundredths, false)).get());
        GrenadeBase* thrown = Launched();
        ASSERT_NE(thrown, nullptr);
        kntest::ExpectVector(VelocityOf(thrown), c.velocity, 0.5f);
        EXPECT_EQ(Reported("Grenade Charge time recieved by Alpha"), c.reported);
        EXPECT_EQ(core().SentTo(World().a.client, MID_GRENADE_THROWN).size(), 1u);
        EXPECT_EQ(grenade->m_Uses, 1) << "one of two thrown";
        EXPECT_EQ(grenade->GetLinkedGrenade(), nullptr);
        A()->GetInventory()->RemoveObject(grenade);
        ObjectLists::ReleaseAllGrenades();
    }
}

// Rolled: 20 degrees lower than the aim, at most 65 down, (charge x 2500 + 200).
TEST_F(ThrowLaunchTest, RolledThrowsGoLowerThanTheAim) {
    struct Case {
        float aimDown;  // degrees
        float leaves;
    };
    for (const Case& c : {Case{50.0f, 65.0f}, Case{0.0f, 20.0f}}) {
        SCOPED_TRACE(c.aimDown);
        EquipItemServer* grenade = PrimedGrenade(0.5f);
        const float down = c.aimDown * kPi / 180.0f;
        grenade->ThrowFromSlot(
            Message(Throw(Eye(A()), Vector3(0.0f, -std::sin(down), std::cos(down)), 50, true)).get());
        GrenadeBase* thrown = Launched();
        ASSERT_NE(thrown, nullptr);
        const Vector3 velocity = VelocityOf(thrown);
        EXPECT_NEAR(velocity.Length(), 1450.0f, 0.5f);
        EXPECT_NEAR(std::asin(-velocity.y / velocity.Length()) * 180.0f / kPi, c.leaves, 0.01f);
        A()->GetInventory()->RemoveObject(grenade);
        ObjectLists::ReleaseAllGrenades();
    }
}

// An AI thrower has no throw message to start its throwing animation: the
// throw that leaves its hand starts it, as the message does for a player.
TEST_F(ThrowLaunchTest, AnAiThrowPlaysTheThrowingAnimation) {
    struct Case {
        const char* name;
        bool rolled;
    };
    for (const Case& c : {Case{"overhand", false}, Case{"rolled", true}}) {
        SCOPED_TRACE(c.name);
        Actor* ai = World().AddFighter(c.rolled ? "Roller" : "Thrower", 0,
                                       Vector3(c.rolled ? 3000.0f : -3000.0f, 56.0f, 0.0f), 0.0f, false).actor;
        EquipItemServer* grenade = Give(ai, ITEM_FRAG_GRENADE);
        grenade->m_State = EQUIP_STATE_READY;
        grenade->m_StateTimer = 0.0f;
        core().SetTime(kThrowStart);
        c.rolled ? grenade->OnInput3() : grenade->OnInput1();  // held
        ai->UpdateAnimation();
        EXPECT_EQ(ai->m_CommandFlags & 0x4000000u, 0u) << "no throw while it is held";
        core().SetTime(kThrowStart + 0.5f);
        c.rolled ? grenade->OnInput4() : grenade->OnInput2();  // let go
        ASSERT_NE(Launched(), nullptr);
        ai->UpdateAnimation();
        EXPECT_EQ(ai->m_CommandFlags & 0x4000000u, 0x4000000u) << "the throwing animation starts";
        ObjectLists::ReleaseAllGrenades();
    }
}

// A claimed position more than 240 units from the eye, or no number, is
// reported and replaced by the eye; so is a LAW's launch origin.
TEST_F(ThrowLaunchTest, FarOrBrokenLaunchPositionsStartFromTheEye) {
    struct Case {
        uint32_t item;
        Vector3 offset;  // from the eye
        bool reported;
    };
    const Case cases[] = {
        {ITEM_FRAG_GRENADE, {0, 0, 230}, false},
        {ITEM_FRAG_GRENADE, {0, 0, 250}, true},
        {ITEM_FRAG_GRENADE, {kNaN, 0, 0}, true},
        {ITEM_LAW, {0, 250, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " " << c.offset.y << " " << c.offset.z);
        const Vector3 eye = Eye(A());
        const Vector3 claimed = eye + c.offset;
        Vector3 start;
        if (c.item == ITEM_LAW) {
            EquipItemServer* law = Give(A(), ITEM_LAW);
            law->m_State = EQUIP_STATE_PRIMED;
            law->m_StateTimer = 0.0f;
            core().ClearErrors();
            law->UsePrimary(Message([&](EngineMessage* m) {
                m->WriteVectorC(claimed);
                m->WriteVectorB(Vector3(0, 0, 1));
            }).get());
            ASSERT_NE(Launched(), nullptr);
            start = Vector3(0, 0, -100) + Launched()->m_LaunchPosition;  // launched 100 along the aim
            EXPECT_EQ(core().Errors().empty() ? 0 : core().Errors()[0].line, c.reported ? 552 : 0);
            A()->GetInventory()->RemoveObject(law);
        } else {
            EquipItemServer* grenade = PrimedGrenade(0.5f);
            grenade->ThrowGrenade(Message(Throw(claimed, Vector3(0, 0, 1), 50, false)).get());
            ASSERT_NE(Launched(), nullptr);
            start = Launched()->m_LaunchPosition;
            EXPECT_EQ(Reported("Position given for grenade throw by Alpha"), c.reported);
            A()->GetInventory()->RemoveObject(grenade);
        }
        kntest::ExpectVector(start, c.reported ? eye : claimed);
        ObjectLists::ReleaseAllGrenades();
    }
}

// A direction of zero length (or one too short to scale to a unit) or
// without numbers is reported and the message dropped before the item's
// step: nothing is spent or launched.
TEST_F(ThrowLaunchTest, ZeroAndBrokenDirectionsAreDroppedSpendingNothing) {
    for (const Vector3& direction :
         {Vector3(), Vector3(kNaN, 0, 1), Vector3(0, kntest::kInf, 0), Vector3(1e-40f, 0, 0)}) {
        for (uint8_t id : {MID_GRENADE_THROW, MID_GRENADE_THROW_FROM_SLOT, MID_WEAPON_FIRE}) {
            SCOPED_TRACE(int(id));
            EquipItemServer* item = nullptr;
            if (id == MID_WEAPON_FIRE) {
                item = Give(A(), ITEM_LAW);
                item->m_State = EQUIP_STATE_PRIMED;
                item->m_StateTimer = 0.0f;
                item->UsePrimary(Message([&](EngineMessage* m) {
                    m->WriteVectorC(Eye(A()));
                    m->WriteVectorB(direction);
                }).get());
            } else {
                item = PrimedGrenade(0.5f);
                auto message = Message(Throw(Eye(A()), direction, 50, id == MID_GRENADE_THROW_FROM_SLOT));
                if (id == MID_GRENADE_THROW) {
                    item->ThrowGrenade(message.get());
                } else {
                    item->ThrowFromSlot(message.get());
                }
            }
            EXPECT_TRUE(Reported("is no direction"));
            EXPECT_EQ(Launched(), nullptr);
            EXPECT_EQ(item->m_Uses, id == MID_WEAPON_FIRE ? 1 : 2);
            EXPECT_EQ(item->m_State, EQUIP_STATE_PRIMED);
            A()->GetInventory()->RemoveObject(item);
            core().ClearErrors();
        }
    }
}

// A player's LAW: the raise comes without aim, the next press launches it.
TEST_F(ThrowLaunchTest, APlayersLawIsRaisedByAnEmptyMessageAndLaunchedByTheNext) {
    EquipItemServer* law = Give(A(), ITEM_LAW);
    law->m_StateTimer = 0.0f;
    ASSERT_EQ(law->m_State, EQUIP_STATE_READY);
    law->UsePrimary(Message().get());
    EXPECT_EQ(law->m_State, EQUIP_STATE_PRIMED);
    EXPECT_EQ(Launched(), nullptr);
    core().SetTime(core().Time() + 1.0f);
    law->UsePrimary(Message().get());  // raised: an aimless press is dropped
    EXPECT_EQ(law->m_State, EQUIP_STATE_PRIMED);
    law->UsePrimary(Message([&](EngineMessage* m) {
        m->WriteVectorC(Eye(A()));
        m->WriteVectorB(Vector3(0, 0, 1));
    }).get());
    EXPECT_NE(Launched(), nullptr);
    EXPECT_EQ(core().SentWithId(MID_LAW_FIRED).size(), 1u);
    ObjectLists::ReleaseAllGrenades();
}

// The last grenade thrown or the LAW's only rocket fired leaves an empty
// item in the hand for a moment. A death or a drop then leaves nothing to
// pick up: the item goes from the slot and the world.
TEST_F(ThrowLaunchTest, AnItemWithEveryUseSpentIsNotLeftLyingWhenItsOwnerDropsIt) {
    for (const bool law : {false, true}) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(std::string(law ? "LAW" : "last grenade") + (killed ? ", owner killed" : ", dropped"));
            Place(A(), Vector3(0.0f, 56.0f, 0.0f));
            A()->SetLifeState(kntest::kAlive);
            EquipItemServer* item = nullptr;
            if (law) {
                item = Give(A(), ITEM_LAW);
                FireLaw(item, A());
            } else {
                item = PrimedGrenade(0.5f);
                item->m_Uses = 1;
                item->ThrowGrenade(Message(Throw(Eye(A()), Vector3(0, 0, 1), 50, false)).get());
            }
            ASSERT_NE(Launched(), nullptr);
            A()->GetInventory()->RemoveInvalidItem();  // the frame's upkeep: the item is still there
            ASSERT_EQ(item->m_Uses, 0);
            const uint8_t slot = A()->GetInventory()->GetCurrentSlot();
            ASSERT_EQ(A()->GetInventory()->GetItem(slot), item);
            if (killed) {
                A()->Kill(B(), ITEM_FRAG_GRENADE, 0);
            } else {
                A()->DropItemInSlot(slot);
            }
            EXPECT_EQ(A()->GetInventory()->GetItem(slot), nullptr);
            EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), nullptr) << "nothing lies in the world to be taken";
            standin::ObjectInfo info;
            EXPECT_TRUE(core().Inspect(item->m_hObject, &info) && info.removing);
            ObjectLists::ReleaseAllGrenades();
            ObjectLists::ClearDroppedObjects();
        }
    }
}

// The rocket leaves the LAW with its one use: put away, dropped or let fall
// at a death in the same frame, the LAW has nothing left to fire again.
TEST_F(ThrowLaunchTest, ALawHasNoRocketLeftTheMomentItFires) {
    enum class Next { kSwitch, kDrop, kKilled };
    const std::pair<const char*, Next> cases[] = {
        {"put away", Next::kSwitch}, {"dropped", Next::kDrop}, {"owner killed", Next::kKilled}};
    for (const auto& [name, next] : cases) {
        SCOPED_TRACE(name);
        Actor* shooter = World().AddFighter(name, 0, Vector3(0.0f, 56.0f, 0.0f), 0.0f).actor;
        ASSERT_NE(shooter, nullptr);
        Give(shooter, ITEM_KNIFE, false);
        EquipItemServer* law = Give(shooter, ITEM_LAW);
        FireLaw(law, shooter);
        ASSERT_NE(Launched(), nullptr);
        EXPECT_EQ(law->m_Uses, 0) << "the rocket is on its way";
        switch (next) {
            case Next::kSwitch: shooter->GetInventory()->QueueSlotChange(INV_KNIFE); break;
            case Next::kDrop: shooter->DropItemInSlot(shooter->GetInventory()->GetCurrentSlot()); break;
            case Next::kKilled: shooter->Kill(B(), ITEM_FRAG_GRENADE, 0); break;
        }
        core().SetTime(core().Time() + 0.1f);
        shooter->GetInventory()->RemoveInvalidItem();
        EXPECT_EQ(law->m_Uses, 0);
        EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), nullptr) << "no loaded LAW lies in the world";
        ObjectLists::ReleaseAllGrenades();
        ObjectLists::ClearDroppedObjects();
    }
}

// A LAW put away as its rocket leaves, or a Timed C4 as its last charge is
// placed, goes as it would have gone in hand: kept, the empty item would take
// an equipment slot, and the round's reset would load it again.
TEST_F(ThrowLaunchTest, AnItemPutAwayAsItsLastUseLeavesGoesFromTheSlot) {
    for (const uint32_t id : {ITEM_LAW, ITEM_TIMED_C4}) {
        SCOPED_TRACE(id);
        Place(A(), Vector3(0.0f, id == ITEM_LAW ? 56.0f : 25.0f, 0.0f));
        Give(A(), ITEM_KNIFE, false);
        InventoryServer* inventory = A()->GetInventory();
        EquipItemServer* item = Give(A(), id);
        item->m_StateTimer = 0.0f;
        if (id == ITEM_LAW) {
            FireLaw(item, A());
        } else {
            Rotation down;
            engine.Math()->SetupEuler(&down, 70.0f * kPi / 180.0f, 0.0f, 0.0f);
            engine.SetObjectRotation(A()->m_hObject, down);
            A()->UpdateEyePosition();
            item->m_Uses = 1;
            item->m_State = EQUIP_STATE_ACTION;  // placing
            item->PlaceCharge();
        }
        ASSERT_EQ(item->m_Uses, 0) << "launched or placed";
        const uint8_t slot = inventory->GetCurrentSlot();
        inventory->QueueSlotChange(INV_KNIFE);
        for (int step = 0; step < 30; ++step) {
            core().SetTime(core().Time() + 0.1f);
            inventory->RemoveInvalidItem();
        }
        inventory->SelectSlot(INV_KNIFE);
        inventory->RemoveInvalidItem();
        EXPECT_EQ(inventory->GetItem(slot), nullptr);
        inventory->RemoveItem(INV_KNIFE);
        ObjectLists::ReleaseAllGrenades();
    }
}

// A launcher killed by his own back blast (the mirror of a team-mate's
// share) still fired the rocket: the others hear of it from him, and his own
// client, which showed its launch already, is not told again.
TEST_F(ThrowLaunchTest, ALawShooterKilledByHisBackBlastIsStillTheOneWhoFired) {
    const int32_t mirror = g_ServerOptions.m_MirrorDamage;
    const float percent = g_ServerOptions.m_MirrorDamagePercent, team = g_ServerOptions.m_FFTeam;
    g_ServerOptions.m_MirrorDamage = 1;
    g_ServerOptions.m_MirrorDamagePercent = 0.5f;
    g_ServerOptions.m_FFTeam = 0.5f;
    Actor* mate = World().AddFighter("Mate", A()->GetTeam(), Vector3(0.0f, 56.0f, -150.0f), 0.0f).actor;
    ASSERT_NE(mate, nullptr);
    EquipItemServer* law = Give(A(), ITEM_LAW);
    law->m_StateTimer = 0.0f;
    law->UsePrimary(Message().get());
    core().SetTime(core().Time() + 1.0f);
    A()->m_Health = 2.0f;
    core().ClearSentMessages();
    law->UsePrimary(Message([&](EngineMessage* m) {
        m->WriteVectorC(Eye(A()));
        m->WriteVectorB(Vector3(0, 0, 1));
    }).get());
    EXPECT_LT(mate->GetHealth(), 100.0f);
    EXPECT_EQ(A()->GetLifeState(), 5) << "the mirror of the team-mate's share killed him";
    const auto fired = core().SentWithId(MID_LAW_FIRED);
    ASSERT_EQ(fired.size(), 1u);
    ASSERT_GE(fired[0].bytes.size(), 2u);
    EXPECT_EQ(fired[0].bytes[1], static_cast<uint8_t>(A()->GetPlayerIndex()));
    EXPECT_EQ(std::count(fired[0].recipients.begin(), fired[0].recipients.end(), World().a.client), 0);
    ObjectLists::ReleaseAllGrenades();
    g_ServerOptions.m_MirrorDamage = mirror;
    g_ServerOptions.m_MirrorDamagePercent = percent;
    g_ServerOptions.m_FFTeam = team;
}

// 472 units behind (40 degrees off the line): 120 x (1 - 472 x 0.00211667).
TEST_F(ThrowLaunchTest, BackBlastFadesToNothingAtItsReach) {
    EquipItemServer* law = Give(A(), ITEM_LAW);
    const Vector3 launch(0.0f, 111.0f, 100.0f);
    const Vector3 origin = launch - Vector3(0.0f, 0.0f, 50.0f);
    const float angle = 40.0f * kPi / 180.0f;
    Place(B(), origin + Vector3(std::sin(angle), 0.0f, -std::cos(angle)) * 472.0f);
    B()->m_ArmourType = Actor::kArmourNone;
    law->ApplyBackBlast(launch);
    EXPECT_NEAR(100.0f - B()->GetHealth(), 120.0f * (1.0f - 472.0f * 0.00211667f), 1e-3f);

    // Straight ahead of the launcher nothing happens.
    Place(B(), launch + Vector3(0.0f, 0.0f, 100.0f));
    B()->m_Health = 100.0f;
    law->ApplyBackBlast(launch);
    EXPECT_EQ(B()->GetHealth(), 100.0f);
}

// A rocket launched from the eye: the launcher's own body lies on the line to
// whoever stands straight behind him and shelters nobody; a crate there does.
TEST_F(ThrowLaunchTest, BackBlastReachesThoseStraightBehindTheLauncher) {
    EquipItemServer* law = Give(A(), ITEM_LAW);
    Vector3 forward;
    A()->GetForward(&forward);
    const Vector3 launch = Eye(A()) + forward * 100.0f;
    const Vector3 behind(0.0f, 56.0f, -200.0f);
    const float distance = (behind - (launch - forward * 50.0f)).Length();
    ObjectCreateRecord record;
    record.m_Pos = Vector3(5000.0f, 56.0f, 5000.0f);
    const ObjectHandle crate = core().CreatePlainObject(record);
    engine.Physics()->SetObjectDims(crate, Vector3(40.0f, 56.0f, 10.0f));
    engine.Common()->SetObjectFlags(crate, 0, OF_VISIBLE | OF_RAY_HIT);
    struct Case {
        const char* name;
        bool crateBetween;
        float damage;
    };
    for (const Case& c : {Case{"in the open", false, 120.0f * (1.0f - distance * 0.00211667f)},
                          Case{"behind a crate", true, 0.0f}}) {
        SCOPED_TRACE(c.name);
        engine.SetObjectPos(crate, c.crateBetween ? Vector3(0.0f, 56.0f, -100.0f) : Vector3(5000.0f, 56.0f, 5000.0f));
        Place(B(), behind);
        B()->m_ArmourType = Actor::kArmourNone;
        B()->m_Health = 100.0f;
        law->ApplyBackBlast(launch);
        EXPECT_NEAR(100.0f - B()->GetHealth(), c.damage, 1e-3f);
    }
}

// The back blast throws what falls (gravity) away from the launcher at
// 1900 x 0.16872857 x (1 - d / 472.44): here d is 236.22, half its reach.
// A character so thrown skips its own movement until it lands.
TEST_F(ThrowLaunchTest, BackBlastThrowsWhatFallsAwayFromTheLauncher) {
    EquipItemServer* law = Give(A(), ITEM_LAW);
    const Vector3 launch(0.0f, 300.0f, 100.0f);  // over A's head
    const Vector3 behind = launch - Vector3(0.0f, 0.0f, 50.0f + 236.22f);
    const float speed = 1900.0f * 0.16872857f * 0.5f;
    ObjectCreateRecord record;
    record.m_Pos = behind;
    const ObjectHandle crate = core().CreatePlainObject(record);
    engine.SetObjectUserFlags(crate, UF_DAMAGEABLE);
    struct Case {
        const char* name;
        bool character;
        bool gravity;
    };
    for (const Case& c : {Case{"character", true, true}, Case{"crate", false, true}, Case{"fixed crate", false, false}}) {
        SCOPED_TRACE(c.name);
        const ObjectHandle target = c.character ? B()->m_hObject : crate;
        Place(B(), c.character ? behind : Vector3(5000.0f, 56.0f, 5000.0f));
        B()->m_Pushed = false;
        uint32_t flags = 0;
        engine.Common()->GetObjectFlags(target, 0, &flags);
        engine.Common()->SetObjectFlags(target, 0, c.gravity ? flags | OF_GRAVITY : flags & ~OF_GRAVITY);
        engine.Physics()->SetVelocity(target, Vector3());
        law->ApplyBackBlast(launch);
        Vector3 velocity;
        engine.Physics()->GetVelocity(target, &velocity);
        kntest::ExpectVector(velocity, c.gravity ? Vector3(0.0f, 0.0f, -speed) : Vector3(), 0.5f);
        EXPECT_EQ(B()->m_Pushed, c.character);
    }
}

// An AI's LAW launches 2000 units a second from its view; one aimed into the
// sky gives the rocket back to the pool at once.
TEST_F(ThrowLaunchTest, AiLawLaunchesOrGivesTheRocketBack) {
    for (bool sky : {false, true}) {
        SCOPED_TRACE(sky);
        Actor* ai = World().AddFighter(sky ? "SkyGunner" : "Gunner", 0, Vector3(sky ? 3000.0f : -3000.0f, 56.0f, 0.0f),
                                       0.0f, false).actor;
        if (sky) {
            core().SetPointContent(Vector3(2990, 100, 90), Vector3(3010, 120, 110), 65);
        }
        EquipItemServer* law = Give(ai, ITEM_LAW);
        law->m_State = EQUIP_STATE_READY;
        law->m_StateTimer = 0.0f;
        law->OnPrimary();  // raised
        core().SetTime(core().Time() + 1.0f);
        core().ClearSentMessages();
        law->OnPrimary();  // launched
        GrenadeBase* rocket = Launched();
        if (sky) {
            EXPECT_EQ(rocket, nullptr);
            for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
                EXPECT_FALSE(g->IsLive()) << "nothing left lying unmoved";
        } else {
            ASSERT_NE(rocket, nullptr);
            EXPECT_EQ(rocket->GetKind(), GRENADE_LAW);
            EXPECT_NEAR(VelocityOf(rocket).Length(), 2000.0f, 0.5f);
            EXPECT_EQ(core().SentWithId(MID_LAW_FIRED).size(), 1u);
            ObjectLists::ReleaseAllGrenades();
        }
    }
}

// Without a surface ahead the client is told; with no projectile to give,
// nothing at all is sent and the charge stays in hand.
TEST_F(ThrowLaunchTest, FailedPlacementsSpendNothing) {
    EquipItemServer* charge = Give(A(), ITEM_TIMED_C4);
    charge->m_StateTimer = 0.0f;  // drawn
    charge->PlaceCharge();
    EXPECT_EQ(core().SentTo(World().a.client, MID_PLACEMENT_FAILED).size(), 1u);
    EXPECT_EQ(charge->m_Uses, 3);

    core().AddWallAhead(90.0f);
    for (int i = 0; i < ObjectLists::kGrenadeCount; ++i)
        ASSERT_NE(Projectile(GRENADE_REMOTE_C4, B(), Vector3(3000, 5, 3000), 0.0f, Vector3(), 1), nullptr);
    core().ClearSentMessages();
    charge->PlaceCharge();
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_EQ(charge->m_Uses, 3);

    ObjectLists::ReleaseAllGrenades();
    charge->m_ItemTimer = 12.0f;
    charge->PlaceCharge();
    GrenadeBase* placed = Launched();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetKind(), GRENADE_TIMED_C4);
    EXPECT_FLOAT_EQ(placed->GetFuseEnd(), core().Time() + 12.0f);
    EXPECT_EQ(charge->m_Uses, 2);
    EXPECT_EQ(charge->GetLinkedGrenade(), nullptr);
}

// Fuse 0 takes the row's 60 s; a bomb with neither planter nor objective is
// never left lying unmoved.
TEST_F(ThrowLaunchTest, PlantingTheBomb) {
    EquipItemServer* bombItem = Give(A(), ITEM_C4_BOMB);
    bombItem->m_Options = 0x2;  // team 1's
    bombItem->PlaceBomb(A(), 0);
    GrenadeBase* bomb = Launched();
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->GetKind(), GRENADE_BOMB);
    EXPECT_FLOAT_EQ(bomb->GetFuseEnd(), core().Time() + 60.0f);
    EXPECT_EQ(bomb->GetTeam(), 1);
    Vector3 pos;
    engine.GetObjectPos(bomb->m_hObject, &pos);
    EXPECT_LT(pos.y, 56.0f) << "lowered towards the ground";
    ObjectLists::ReleaseAllGrenades();

    bombItem->PlaceBomb(nullptr, 10);
    for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
        EXPECT_FALSE(g->IsLive());
}

}  // namespace equip_throw_tests
