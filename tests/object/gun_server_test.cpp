#include "object/gun_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

using kntest::g_NoProps;
ClassDefinition g_GunShooterClass = MakeClassDefinition<Actor>("KnGunShooter", &g_ClassDef_BaseVirtual, 1, g_NoProps);

using kntest::kNaN;
using kntest::kInf;
const Vector3 kEye(0.0f, 50.0f, 0.0f);
constexpr uint8_t kShooterIndex = 4;

const char* kFarMuzzle = "CHEATER?!: Player Ann is trying to fire when his body(on the server) is over 10ft away.";

class GunServerTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_GunShooterClass, &g_ClassDef_GunServer, &g_ClassDef_GunSpawner};
        engine.RegisterClasses(classes, 3);
        GunTable::Bind();
        g_pObjectDLLEngine = &engine;
        client = engine.AddClient(3, "Ann");
        core().SetTime(10.0f);
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BoundEngineTest::TearDown();
    }

    Actor* MakeShooter(bool human = true) {
        ObjectCreateRecord record;
        auto* actor = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("KnGunShooter"), &record));
        if (actor == nullptr) return nullptr;
        if (human) actor->SetClient(client);
        actor->SetPlayerIndex(kShooterIndex);
        actor->SetName("Ann");
        actor->m_LifeState = 3;
        actor->m_EyePosition = kEye;
        actor->m_Forward = Vector3(0.0f, 0.0f, 1.0f);
        engine.SetObjectPos(actor->m_hObject, Vector3());
        return actor;
    }

    // A drawn gun of the named row, ready to fire.
    GunServer* MakeGun(const char* name, Actor* owner, uint16_t attachments = 0) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        if (gun == nullptr) return nullptr;
        const int32_t row = GunServer_FindRow(name);
        EXPECT_GE(row, 0) << name;
        gun->SetItem(static_cast<uint32_t>(row), attachments);
        if (owner) gun->SetOwner(owner);
        gun->Activate();
        Advance(5.0f);
        Forget();
        return gun;
    }

    // Ann's AK 47 with `rounds` in its clip and 60 spare, its trigger held:
    // a run begun with the server's first round.
    GunServer* HeldAk(int32_t rounds) {
        GunServer* gun = MakeGun("AK 47", MakeShooter());
        gun->SetAmmo(rounds, 60);
        gun->CheckFullAuto();
        return gun;
    }

    void Advance(float seconds) { core().SetTime(core().Time() + seconds); }
    void Forget() {
        core().ClearSentMessages();
        core().ClearErrors();
        core().ClearConsoleLines();
        engine.ClearSpecialEffects();
    }

    std::unique_ptr<EngineMessage> FireReport(const Vector3& muzzle, const Vector3& direction) {
        auto message = core().NewMessage();
        message->WriteVectorC(muzzle);
        message->WriteVectorB(direction);
        message->ResetRead();
        return message;
    }
    std::unique_ptr<EngineMessage> ByteMessage(uint8_t value) {
        auto message = core().NewMessage();
        message->WriteByte(value);
        message->ResetRead();
        return message;
    }

    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    bool Printed(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The last report's text, location and line ("" when none).
    std::string LastReport(int* line = nullptr) {
        if (core().Errors().empty()) return "";
        const standin::ReportedError& error = core().Errors().back();
        EXPECT_EQ(error.file, "object\\GunServer");
        if (line) *line = error.line;
        return error.text;
    }
    // Player index and item id of a shot relay.
    void ExpectRelay(const standin::SentMessage& sent, uint8_t itemId, uint32_t flags) {
        EXPECT_EQ(sent.client, client);
        EXPECT_EQ(sent.flags, flags);
        standin::MessageDecoder m(core(), sent);
        EXPECT_EQ(m.Byte(), kShooterIndex);
        EXPECT_EQ(m.Byte(), itemId);
        EXPECT_TRUE(m.AtEnd());
    }

    ClientHandle client = nullptr;
};

// --- The client's fire report ------------------------------------------------

TEST_F(GunServerTest, FireReportIsHeldAgainstTheServerBody) {
    struct Case {
        const char* name;
        Vector3 muzzle;
        Vector3 direction;
        bool fires;
    };
    const Case cases[] = {
        {"240.0 units away", Vector3(240.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), true},
        {"240.01 units away", Vector3(240.01f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), false},
        {"NaN muzzle", Vector3(kNaN, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), false},
        {"infinite muzzle", Vector3(0.0f, kInf, 0.0f), Vector3(0.0f, 0.0f, 1.0f), false},
        {"zero direction", Vector3(0.0f, 40.0f, 0.0f), Vector3(), false},
        {"NaN direction", Vector3(0.0f, 40.0f, 0.0f), Vector3(0.0f, kNaN, 1.0f), false},
        {"long direction", Vector3(0.0f, 40.0f, 0.0f), Vector3(0.0f, 0.0f, 7.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("92F", shooter);
        const int32_t before = gun->RoundsAvailable();
        gun->CheckFirePosition(FireReport(c.muzzle, c.direction).get());
        if (c.fires) {
            EXPECT_EQ(gun->RoundsAvailable(), before - 1);
            EXPECT_EQ(gun->m_FireOrigin, c.muzzle);
            EXPECT_NEAR(gun->m_FireDirection.Length(), 1.0f, 1e-6f);
            ASSERT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
            ExpectRelay(Sent(MID_WEAPON_FIRE)[0], 1, 34);
            EXPECT_TRUE(core().Errors().empty());
        } else {
            EXPECT_EQ(gun->RoundsAvailable(), before);
            EXPECT_TRUE(Sent(MID_WEAPON_FIRE).empty());
            int line = 0;
            EXPECT_EQ(LastReport(&line), kFarMuzzle);
            EXPECT_EQ(line, 202);
            EXPECT_EQ(core().Errors().back().owner, kFarMuzzle);
        }
    }
}

TEST_F(GunServerTest, ShortFireReportIsDroppedAndAnEmptyGunTellsItsClientFirst) {
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("92F", shooter);
    auto shortReport = core().NewMessage();
    shortReport->WriteVectorC(Vector3(0.0f, 40.0f, 0.0f));
    shortReport->ResetRead();
    gun->CheckFirePosition(shortReport.get());
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_TRUE(core().Errors().empty());

    gun->SetAmmo(0, 0);
    gun->CheckFirePosition(FireReport(Vector3(0.0f, 40.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)).get());
    ASSERT_EQ(core().SentMessages().size(), 2u);
    EXPECT_EQ(core().SentMessages()[0].id, MID_WEAPON_AMMO);
    EXPECT_EQ(core().SentMessages()[1].id, MID_WEAPON_FIRE_SINGLE);  // the click
    ExpectRelay(core().SentMessages()[1], 1, 33);
}

TEST_F(GunServerTest, TriggerPullWaitsForAHumanAndFiresForTheAi) {
    Actor* human = MakeShooter(true);
    GunServer* gun = MakeGun("92F", human);
    gun->OnFirePressed();
    EXPECT_EQ(gun->RoundsAvailable(), 15);
    const auto ammo = Sent(MID_WEAPON_AMMO);
    ASSERT_EQ(ammo.size(), 1u);
    EXPECT_EQ(core().SentMessages().size(), 1u);
    EXPECT_EQ(ammo[0].client, client);
    EXPECT_EQ(ammo[0].flags, 1u);
    standin::MessageDecoder m(core(), ammo[0]);
    EXPECT_EQ(m.Byte(), 1);   // ItemId
    EXPECT_EQ(m.Byte(), 15);  // rounds available
    EXPECT_EQ(m.Byte(), 45);  // spare
    EXPECT_TRUE(m.AtEnd());

    Actor* ai = MakeShooter(false);
    GunServer* aiGun = MakeGun("92F", ai);
    aiGun->OnFirePressed();
    EXPECT_EQ(aiGun->RoundsAvailable(), 14);
    EXPECT_EQ(aiGun->m_FireOrigin, kEye);
    ASSERT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE)[0].client, nullptr);

    GunServer* loose = MakeGun("92F", nullptr);
    loose->OnFirePressed();
    EXPECT_TRUE(Printed("Error: Gun cannot be fired without an owner."));
    EXPECT_EQ(loose->RoundsAvailable(), 15);
}

// A round fired outside a run or a burst (a client's or a bot's automatic
// round, a gun's last round in burst mode) is relayed on its own; the rounds
// of a run or a burst are announced by its start.
TEST_F(GunServerTest, RoundsOutsideARunAreRelayed) {
    enum How { kTap, kBotRound, kRunRound, kLastRoundInBurstMode, kBurst };
    struct Case {
        const char* name;
        How how;
        bool relayed;
    };
    const Case cases[] = {
        {"a client's round in automatic mode", kTap, true},
        {"a bot's automatic round", kBotRound, true},
        {"a round of a run", kRunRound, false},
        {"the last round in burst mode", kLastRoundInBurstMode, true},
        {"a burst", kBurst, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter(c.how != kBotRound);
        GunServer* gun = MakeGun("MP5/10", shooter);
        ASSERT_EQ(gun->m_FireMode, GUN_MODE_AUTOMATIC);
        int32_t rounds = 29;
        if (c.how == kLastRoundInBurstMode || c.how == kBurst) gun->m_FireMode = GUN_MODE_BURST;
        if (c.how == kLastRoundInBurstMode) {
            gun->SetAmmo(1, 60);
            rounds = 0;
        }
        switch (c.how) {
            case kBotRound: gun->OnFirePressed(); break;
            case kRunRound: gun->CheckFullAuto(); break;
            default: gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get()); break;
        }
        EXPECT_EQ(gun->RoundsAvailable(), rounds);
        const auto relays = Sent(MID_WEAPON_FIRE);
        ASSERT_EQ(relays.size(), c.relayed ? 1u : 0u);
        if (c.relayed) {
            EXPECT_EQ(relays[0].client, c.how == kBotRound ? nullptr : client);
            EXPECT_EQ(relays[0].flags, 34u);
            standin::MessageDecoder m(core(), relays[0]);
            EXPECT_EQ(m.Byte(), kShooterIndex);
            EXPECT_EQ(m.Byte(), 17);
            EXPECT_TRUE(m.AtEnd());
        }
    }
}

// A client's tap in automatic mode sends only its fire report: the others see
// that one round, and no run follows. Held longer, its run starts with the
// second round and ends with the client's stop.
TEST_F(GunServerTest, AClientsTapInAutomaticModeIsRelayedOnceNoRunFollows) {
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("AK 47", shooter);
    ASSERT_EQ(gun->m_FireMode, GUN_MODE_AUTOMATIC);
    gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
    for (int frame = 0; frame < 20; ++frame) {
        Advance(0.05f);
        gun->Update();
    }
    EXPECT_EQ(gun->RoundsAvailable(), 29);
    ASSERT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
    ExpectRelay(Sent(MID_WEAPON_FIRE)[0], 21, 34);
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE_AUTO).empty());
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE_STOP).empty());

    Forget();
    gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
    core().SetTime(gun->m_ReadyTime);
    gun->CheckFullAuto();
    Advance(0.01f);
    gun->CheckBurst(gun->RoundsAvailable());
    EXPECT_EQ(gun->RoundsAvailable(), 27);
    EXPECT_EQ(gun->m_TriggerHeld, 0);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE_AUTO).size(), 1u);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE_STOP).size(), 1u);
}

// --- Bursts and full-automatic runs --------------------------------------------

TEST_F(GunServerTest, BurstEndSettlesTheRoundCount) {
    struct Case {
        const char* name;
        int32_t server;    // rounds available when the client reports
        int32_t reported;
        bool held;
        bool owned;
        int32_t rounds;    // afterwards
        int32_t remainder;
        bool stopSent;
        bool stillHeld;
    };
    const Case cases[] = {
        {"12 reported, 4 counted", 4, 12, true, true, 9, -1, true, false},
        {"agreement", 10, 10, true, true, 10, -1, true, false},
        {"end without report", 10, -1, true, true, 10, -1, true, false},
        {"more than the gun holds claimed", 28, 40, true, true, 31, -1, true, false},
        {"a full clip and the chambered round", 27, 31, true, true, 31, -1, true, false},
        {"3 reported, 8 counted", 8, 3, true, true, 8, 5, false, true},
        {"2 reported, 4 counted", 4, 2, true, true, 4, 2, false, true},
        {"trigger not held", 10, 3, false, true, 10, -1, false, false},
        {"no owner", 10, 3, true, false, 10, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("AK 47", shooter);
        gun->SetAmmo(c.server, 60);
        gun->m_TriggerHeld = c.held ? 1 : 0;
        if (!c.owned) gun->SetOwner(nullptr);
        gun->m_OwnerIndex = kShooterIndex;
        gun->CheckBurst(c.reported);
        EXPECT_EQ(gun->RoundsAvailable(), c.rounds);
        EXPECT_EQ(gun->m_Spare, 60);
        EXPECT_EQ(gun->m_BurstRemainder, c.remainder);
        EXPECT_EQ(gun->m_TriggerHeld != 0, c.stillHeld);
        const auto stops = Sent(MID_WEAPON_FIRE_STOP);
        ASSERT_EQ(stops.size(), c.stopSent ? 1u : 0u);
        if (c.stopSent) {
            EXPECT_EQ(stops[0].client, c.owned ? client : nullptr);
            EXPECT_EQ(stops[0].flags, c.owned ? 34u : 2u);
            standin::MessageDecoder m(core(), stops[0]);
            EXPECT_EQ(m.Byte(), kShooterIndex);
            EXPECT_TRUE(m.AtEnd());
        }
        EXPECT_TRUE(core().Errors().empty());
    }
}

// A client starts a run with a round of its own, so it ends the run with
// fewer rounds than the run began with: a stop that claims more gives back
// only what the server fired beyond that round.
TEST_F(GunServerTest, RunEndGivesBackNoMoreThanTheRunTook) {
    struct Case {
        const char* name;
        int32_t serverRounds;  // the server's rounds in the run
        int32_t reported;
        int32_t rounds;        // afterwards
    };
    const Case cases[] = {
        {"client fired two of the server's four", 4, 18, 18},
        {"claims the rounds the run began with", 1, 20, 19},
        {"claims more than the run began with", 4, 23, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunServer* gun = HeldAk(20);
        for (int32_t round = 1; round < c.serverRounds; ++round) {
            core().SetTime(gun->m_ReadyTime);
            gun->Update();
        }
        ASSERT_EQ(gun->RoundsAvailable(), 20 - c.serverRounds);
        gun->CheckBurst(c.reported);
        EXPECT_EQ(gun->RoundsAvailable(), c.rounds);
        EXPECT_EQ(gun->m_TriggerHeld, 0);
        EXPECT_EQ(gun->m_Spare, 60);
    }

    // Start and stop pairs, each claiming five rounds more, fill no clip.
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("AK 47", shooter);
    gun->SetAmmo(20, 60);
    for (int pair = 0; pair < 10; ++pair) {
        Advance(1.0f);
        gun->CheckFullAuto();
        gun->CheckBurst(gun->RoundsAvailable() + 5);
    }
    EXPECT_EQ(gun->RoundsAvailable(), 10);
    EXPECT_EQ(gun->m_Spare, 60);
}

TEST_F(GunServerTest, ClientAheadByMoreThanFiveIsReportedAndTheServerFiresFiveOnItsClock) {
    GunServer* gun = HeldAk(11);  // the run starts with the server's first round
    ASSERT_EQ(gun->RoundsAvailable(), 10);
    Forget();
    gun->CheckBurst(3);
    int line = 0;
    EXPECT_EQ(LastReport(&line),
              "CHEATER?!: Player Ann fired 7 more rounds in that last burst then the server did with the AK 47 "
              "(extreme Lag can cause this).");
    EXPECT_EQ(line, 984);
    EXPECT_TRUE(core().SentMessages().empty());

    for (int frame = 0; frame < 20; ++frame) {
        core().SetTime(std::max(core().Time(), gun->m_ReadyTime));
        gun->Update();
    }
    EXPECT_EQ(gun->RoundsAvailable(), 5);
    EXPECT_EQ(gun->m_TriggerHeld, 0);
    EXPECT_EQ(gun->m_BurstRemainder, -1);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE_STOP).size(), 1u);
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE).empty());  // run rounds are announced by message 3 only
}

// The rounds owed to the client's count are fired as owed however long the
// server's frames: a late frame catches up a run's missed rounds, but not
// beyond the rounds the client said it fired.
TEST_F(GunServerTest, OwedRoundsAreNoMoreOnLongFrames) {
    const struct {
        const char* name;
        int32_t owed;
        float firstFrame;  // seconds to the first frame after the stop
        float frame;       // seconds between the later frames
    } cases[] = {
        {"frames of two and a half intervals", 5, 0.25f, 0.25f},
        {"a hitch of a second, then a frame an interval", 5, 1.0f, 0.1f},
        {"two owed after a hitch", 2, 1.0f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GunServer* gun = HeldAk(25);
        const int32_t counted = gun->RoundsAvailable();
        gun->CheckBurst(counted - c.owed);
        ASSERT_EQ(gun->m_BurstRemainder, c.owed);
        Advance(c.firstFrame);
        gun->Update();
        for (int frame = 0; frame < 20; ++frame) {
            Advance(c.frame);
            gun->Update();
        }
        EXPECT_EQ(gun->RoundsAvailable(), counted - c.owed);
        EXPECT_EQ(gun->m_TriggerHeld, 0);
        EXPECT_EQ(gun->m_BurstRemainder, -1);
        EXPECT_EQ(Sent(MID_WEAPON_FIRE_STOP).size(), 1u);
        Forget();
    }
}

TEST_F(GunServerTest, FullAutomaticStartChecksTheGun) {
    // A gun without modes is reported and fires nothing.
    Actor* shooter = MakeShooter();
    GunServer* pistol = MakeGun("92F", shooter);
    pistol->CheckFullAuto();
    int line = 0;
    EXPECT_EQ(LastReport(&line),
              "CHEATER?!: Player Ann is trying to fire in full auto with a gun(92F) that cannot fire in full auto "
              "(Hacked exe, or his client is not holding the same gun his server representation is).");
    EXPECT_EQ(line, 879);
    EXPECT_EQ(pistol->RoundsAvailable(), 15);
    EXPECT_TRUE(core().SentMessages().empty());

    // A selectable gun in single mode switches first, then fires from the eye.
    GunServer* rifle = MakeGun("MP5/10", shooter);
    rifle->m_FireMode = GUN_MODE_SINGLE;
    rifle->CheckFullAuto();
    EXPECT_EQ(rifle->m_FireMode, GUN_MODE_AUTOMATIC);
    EXPECT_EQ(rifle->m_TriggerHeld, 1);
    EXPECT_EQ(rifle->RoundsAvailable(), 29);
    EXPECT_EQ(rifle->m_FireOrigin, kEye);
    ASSERT_EQ(Sent(MID_WEAPON_FIRE_AUTO).size(), 1u);
    ExpectRelay(Sent(MID_WEAPON_FIRE_AUTO)[0], 17, 34);
    EXPECT_TRUE(core().Errors().empty());

    // A second start while the trigger is held only clicks for the others.
    Forget();
    rifle->CheckFullAuto();
    EXPECT_EQ(rifle->RoundsAvailable(), 29);
    ASSERT_EQ(Sent(MID_WEAPON_FIRE_SINGLE).size(), 1u);
    ExpectRelay(Sent(MID_WEAPON_FIRE_SINGLE)[0], 17, 33);
}

// The round that empties the gun lets go of the trigger: the run ends for the
// others there, or they would go on firing it until their own count ran out.
TEST_F(GunServerTest, ARunThatEmptiesTheGunEndsForTheOthers) {
    struct Case {
        const char* name;
        int32_t rounds;
    };
    const Case cases[] = {
        {"emptied by the run", 3},
        {"emptied by the start's round", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("AK 47", shooter);
        gun->SetAmmo(c.rounds, 60);
        gun->Update();  // caches the owner's index
        gun->CheckFullAuto();
        for (int frame = 0; frame < 10; ++frame) {
            core().SetTime(std::max(core().Time() + 0.03f, gun->m_ReadyTime));
            gun->Update();
        }
        EXPECT_EQ(gun->RoundsAvailable(), 0);
        EXPECT_EQ(gun->m_TriggerHeld, 0);
        gun->CheckBurst(0);  // the client's own stop
        EXPECT_EQ(Sent(MID_WEAPON_FIRE_AUTO).size(), 1u);
        EXPECT_TRUE(Sent(MID_WEAPON_FIRE).empty());
        const auto stops = Sent(MID_WEAPON_FIRE_STOP);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].client, client);
        EXPECT_EQ(stops[0].flags, 34u);
        standin::MessageDecoder m(core(), stops[0]);
        EXPECT_EQ(m.Byte(), kShooterIndex);
        EXPECT_TRUE(m.AtEnd());
    }
}

// A run ends when its shooter leaves play (frozen at the round's end, or
// looking on from there): the server fires no more of it, also not the rounds
// owed to the client's count, and the others hear it stop.
TEST_F(GunServerTest, ARunEndsWhenItsShooterIsOutOfPlay) {
    struct Case {
        const char* name;
        int32_t lifeState;
        bool owed;
    };
    const Case cases[] = {
        {"frozen", 7, false},
        {"frozen with rounds owed", 7, true},
        {"looking on", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("AK 47", shooter);
        gun->SetAmmo(30, 60);
        gun->Update();
        gun->CheckFullAuto();
        for (int frame = 0; frame < 3; ++frame) {
            core().SetTime(std::max(core().Time() + 0.03f, gun->m_ReadyTime));
            gun->Update();
        }
        ASSERT_EQ(gun->m_TriggerHeld, 1);
        if (c.owed) {
            gun->CheckBurst(gun->RoundsAvailable() - 4);  // the client fired four more
            ASSERT_EQ(gun->m_TriggerHeld, 1);
        }
        Forget();
        const int32_t rounds = gun->RoundsAvailable();
        shooter->m_LifeState = c.lifeState;
        for (int frame = 0; frame < 10; ++frame) {
            core().SetTime(std::max(core().Time() + 0.03f, gun->m_ReadyTime));
            gun->Update();
        }
        EXPECT_EQ(gun->RoundsAvailable(), rounds);
        EXPECT_EQ(gun->m_TriggerHeld, 0);
        EXPECT_EQ(Sent(MID_WEAPON_FIRE_STOP).size(), 1u);
    }
}

// A run's stop names the shooter its start named, also when he fires before
// the gun's first update in his hands: the gun's cached index is then still
// its former holder's, or none for a new gun.
TEST_F(GunServerTest, ARunsStopNamesTheShooterHoldingTheGunNow) {
    constexpr uint8_t kFormerIndex = 7;
    const struct {
        const char* name;
        bool carriedBefore;
    } cases[] = {{"a new gun", false}, {"a gun another player carried", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* former = MakeShooter();
        former->SetPlayerIndex(kFormerIndex);
        GunServer* gun = MakeGun("AK 47", c.carriedBefore ? former : nullptr);
        if (c.carriedBefore) {
            gun->Update();
            gun->SetOwner(nullptr);
        }
        gun->SetOwner(MakeShooter());
        gun->CheckFullAuto();
        gun->CheckBurst(gun->RoundsAvailable());
        const auto starts = Sent(MID_WEAPON_FIRE_AUTO);
        ASSERT_EQ(starts.size(), 1u);
        ExpectRelay(starts[0], 21, 34);
        const auto stops = Sent(MID_WEAPON_FIRE_STOP);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].client, client);
        standin::MessageDecoder m(core(), stops[0]);
        EXPECT_EQ(m.Byte(), kShooterIndex);
        EXPECT_TRUE(m.AtEnd());
        Forget();
    }
}

// A run starts at once from a ready gun, but a gun still deploying or
// cycling keeps its wait: the run's first round comes when the gun is ready.
TEST_F(GunServerTest, FullAutomaticStartKeepsTheGunsPace) {
    enum Before { kReady, kJustDrawn, kRoundJustFired };
    struct Case {
        const char* name;
        Before before;
    };
    const Case cases[] = {
        {"ready", kReady},
        {"just drawn", kJustDrawn},
        {"a round just fired", kRoundJustFired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("AK 47", shooter);
        if (c.before == kJustDrawn) gun->Activate();
        if (c.before == kRoundJustFired) gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
        const int32_t before = gun->RoundsAvailable();
        const float readyTime = gun->m_ReadyTime;
        Forget();
        gun->CheckFullAuto();
        EXPECT_EQ(gun->m_TriggerHeld, 1);
        EXPECT_EQ(Sent(MID_WEAPON_FIRE_AUTO).size(), 1u);
        if (c.before == kReady) {
            EXPECT_EQ(gun->RoundsAvailable(), before - 1);
            continue;
        }
        EXPECT_EQ(gun->RoundsAvailable(), before);
        core().SetTime(readyTime);
        gun->Update();
        EXPECT_EQ(gun->RoundsAvailable(), before - 1);
    }

    // Start and stop pairs a millisecond apart fire no faster than the gun.
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("AK 47", shooter);
    for (int pair = 0; pair < 10; ++pair) {
        Advance(0.001f);
        gun->CheckFullAuto();
        gun->CheckBurst(gun->RoundsAvailable());
    }
    EXPECT_EQ(gun->RoundsAvailable(), 29);  // the first pair's round only
}

// A run started while reloading would fire from the old magazine and put the
// reload's end at the next automatic round: the reload would be over at once.
TEST_F(GunServerTest, FullAutomaticStartWaitsForTheReload) {
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("AK 47", shooter);
    gun->SetAmmo(11, 60);
    gun->Reload();
    ASSERT_EQ(gun->m_Reloading, 1);
    const float reloadEnd = gun->m_ReadyTime;
    Forget();
    gun->CheckFullAuto();
    EXPECT_EQ(gun->RoundsAvailable(), 11);
    EXPECT_EQ(gun->m_TriggerHeld, 0);
    EXPECT_FLOAT_EQ(gun->m_ReadyTime, reloadEnd);
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE_AUTO).empty());
}

// A start clears the wait before the next round: sent for a gun being put
// away, it would fire a whole run through the stow.
TEST_F(GunServerTest, FullAutomaticStartFromAGunBeingPutAwayFiresNothing) {
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("AK 47", shooter);
    gun->Deactivate();  // a switch to another slot under way
    Forget();
    gun->CheckFullAuto();
    for (int frame = 0; frame < 5; ++frame) {
        Advance(0.1f);
        gun->Update();
    }
    EXPECT_EQ(gun->RoundsAvailable(), 30);
    EXPECT_EQ(gun->m_TriggerHeld, 0);
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE_AUTO).empty());
}

// Past its stow time a gun being put away still waits for the switch to
// complete: a report or a pull that comes meanwhile is not fired from it.
TEST_F(GunServerTest, TriggerOnAGunBeingPutAwayFiresNothing) {
    struct Case {
        const char* name;
        int32_t mode;
        bool report;  // else the client's trigger pull
    };
    const Case cases[] = {
        {"fire report", GUN_MODE_SINGLE, true},
        {"fire report in automatic mode", GUN_MODE_AUTOMATIC, true},
        {"trigger pull in burst mode", GUN_MODE_BURST, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("MP5/10", shooter);
        gun->m_FireMode = c.mode;
        gun->Deactivate();
        Advance(2.0f);  // its stow time has run out
        Forget();
        if (c.report) {
            gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
        } else {
            gun->OnFirePressed();
        }
        Advance(1.0f);
        gun->Update();
        EXPECT_EQ(gun->RoundsAvailable(), 30);
        EXPECT_TRUE(core().SentMessages().empty());
    }
}

TEST_F(GunServerTest, FireModeChanges) {
    Actor* shooter = MakeShooter();
    GunServer* automatic = MakeGun("M240G", shooter);
    automatic->CheckFireModeChange(ByteMessage(0).get());
    int line = 0;
    EXPECT_EQ(LastReport(&line),
              "CHEATER?!: Player Ann is trying to change fire modes on gun(M240G) that has none (Hacked exe, or his "
              "client is not holding the same gun his server representation is).");
    EXPECT_EQ(line, 1024);
    EXPECT_EQ(automatic->m_FireMode, GUN_MODE_AUTOMATIC);

    GunServer* rifle = MakeGun("MP5/10", shooter);
    const float ready = rifle->m_ReadyTime;
    rifle->CheckFireModeChange(ByteMessage(GUN_MODE_AUTOMATIC).get());  // the mode it has
    EXPECT_EQ(rifle->m_ReadyTime, ready);

    rifle->m_TriggerHeld = 1;
    rifle->CheckFireModeChange(ByteMessage(GUN_MODE_BURST).get());  // automatic -> single -> burst
    EXPECT_EQ(rifle->m_FireMode, GUN_MODE_BURST);
    EXPECT_EQ(rifle->m_TriggerHeld, 0);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE_STOP).size(), 1u);

    auto empty = core().NewMessage();
    rifle->CheckFireModeChange(empty.get());  // overrun: dropped
    EXPECT_EQ(rifle->m_FireMode, GUN_MODE_BURST);
}

// A run's stop and the client's selector turn arrive together, while the
// server's wait after its last round still runs: the server takes the mode
// the client now has, and still waits as long as it would have.
TEST_F(GunServerTest, AFireModeChangeWithinTheWaitIsTakenAndKeepsTheWait) {
    for (const int32_t wanted : {GUN_MODE_SINGLE, GUN_MODE_BURST}) {
        SCOPED_TRACE(wanted);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("MP5/10", shooter);
        ASSERT_EQ(gun->m_FireMode, GUN_MODE_AUTOMATIC);
        gun->CheckFullAuto();
        ASSERT_EQ(gun->m_TriggerHeld, 1);
        gun->CheckBurst(gun->RoundsAvailable());  // the client fired as many
        const float wait = gun->m_ReadyTime;
        ASSERT_LT(core().Time(), wait);
        gun->CheckFireModeChange(ByteMessage(static_cast<uint8_t>(wanted)).get());
        EXPECT_EQ(gun->m_FireMode, wanted);
        EXPECT_GE(gun->m_ReadyTime, wait);
    }
}

// The client's stop, ahead of the server by two rounds, comes with its selector
// turn: the server fires the two rounds it owes in the run's mode, then takes
// the client's last mode. Stowing the gun takes it at once.
TEST_F(GunServerTest, AFireModeChangeAfterARunsStopWaitsForTheOwedRounds) {
    struct Case {
        const char* name;
        const char* gun;
        std::vector<int32_t> turns;
        int32_t mode;
        bool stowed;
    };
    const Case cases[] = {
        {"to single", "AK 47", {GUN_MODE_SINGLE}, GUN_MODE_SINGLE, false},
        {"to burst", "MP5/10", {GUN_MODE_BURST}, GUN_MODE_BURST, false},
        {"to single and back", "AK 47", {GUN_MODE_SINGLE, GUN_MODE_AUTOMATIC}, GUN_MODE_AUTOMATIC, false},
        {"to single, then put away", "AK 47", {GUN_MODE_SINGLE}, GUN_MODE_SINGLE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunServer* gun = MakeGun(c.gun, MakeShooter());
        gun->SetAmmo(20, 60);
        gun->CheckFullAuto();
        ASSERT_EQ(gun->m_TriggerHeld, 1);
        const int32_t counted = gun->RoundsAvailable() - 2;
        gun->CheckBurst(counted);
        for (const int32_t mode : c.turns) gun->CheckFireModeChange(ByteMessage(static_cast<uint8_t>(mode)).get());
        if (c.stowed) {
            gun->Deactivate();
            EXPECT_EQ(gun->m_FireMode, c.mode);
            EXPECT_EQ(gun->m_TriggerHeld, 0);
            continue;
        }
        for (int frame = 0; frame < 10; ++frame) {
            Advance(0.1f);
            gun->Update();
        }
        EXPECT_EQ(gun->RoundsAvailable(), counted);
        EXPECT_EQ(gun->m_FireMode, c.mode);
        EXPECT_EQ(gun->m_TriggerHeld, 0);
        EXPECT_TRUE(Sent(MID_WEAPON_FIRE).empty());
        EXPECT_TRUE(Sent(MID_WEAPON_BURST_START).empty());
        Forget();
    }
}

// The change held back for two owed rounds is taken a round or two later than
// it came in; the client's next shot keeps the client's clock: once the
// selector's delay has passed since the change, it is fired, and until then the
// gun still waits.
TEST_F(GunServerTest, AHeldBackFireModeChangeWaitsFromWhenItCameIn) {
    const GunInfo* row = GunTable::Get(static_cast<uint32_t>(GunServer_FindRow("MP5/10")));
    ASSERT_NE(row, nullptr);
    const float delay = row->m_ModeChangeDelay;
    GunServer* gun = MakeGun("MP5/10", MakeShooter());
    gun->SetAmmo(20, 60);
    gun->CheckFullAuto();
    const int32_t counted = gun->RoundsAvailable() - 2;
    gun->CheckBurst(counted);
    const float cameIn = core().Time();
    gun->CheckFireModeChange(ByteMessage(GUN_MODE_SINGLE).get());
    for (int frame = 1; frame <= 4; ++frame) {  // server frames of 50 ms
        core().SetTime(cameIn + 0.05f * static_cast<float>(frame));
        gun->Update();
    }
    ASSERT_EQ(gun->RoundsAvailable(), counted);
    ASSERT_EQ(gun->m_FireMode, GUN_MODE_SINGLE);
    EXPECT_GT(gun->m_ReadyTime, cameIn + 0.5f * delay);
    core().SetTime(cameIn + delay);
    gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
    EXPECT_EQ(gun->RoundsAvailable(), counted - 1);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
}

// The client's burst is over, its selector turned, while the server, behind by
// its frames, still fires its burst: the rest of the burst is fired, then the
// client's mode is taken.
TEST_F(GunServerTest, AFireModeChangeDuringTheServersBurstWaitsForItsRounds) {
    for (const int32_t wanted : {GUN_MODE_SINGLE, GUN_MODE_AUTOMATIC}) {
        SCOPED_TRACE(wanted);
        GunServer* gun = MakeGun("MP5/10", MakeShooter());
        gun->m_FireMode = GUN_MODE_BURST;
        gun->SetAmmo(20, 60);
        gun->OnFirePressed();  // the burst's first round, from the eye
        ASSERT_NE(gun->m_BurstCounter, 0);
        Advance(0.03f);
        gun->CheckFireModeChange(ByteMessage(static_cast<uint8_t>(wanted)).get());
        for (int frame = 0; frame < 10; ++frame) {
            Advance(0.05f);
            gun->Update();
        }
        EXPECT_EQ(gun->RoundsAvailable(), 17);
        EXPECT_EQ(gun->m_FireMode, wanted);
        EXPECT_EQ(gun->m_BurstCounter, 0);
    }
}

// The client fired a run's owed rounds before its stop and turned the selector
// after them; its next shot comes once the selector's delay has passed. The
// server fires owed rounds one an interval, so four or five of them outlast
// that delay: the shot finds them fired at once, the change taken, and is fired.
TEST_F(GunServerTest, AShotAfterAHeldBackChangeIsFiredWhateverTheRunStillOwes) {
    const GunInfo* row = GunTable::Get(static_cast<uint32_t>(GunServer_FindRow("MP5/10")));
    ASSERT_NE(row, nullptr);
    const float delay = row->m_ModeChangeDelay;
    for (int32_t owed : {2, 3, 5}) {
        SCOPED_TRACE(owed);
        core().ClearSentMessages();
        GunServer* gun = MakeGun("MP5/10", MakeShooter());
        gun->SetAmmo(20, 60);
        gun->CheckFullAuto();
        const int32_t counted = gun->RoundsAvailable() - owed;
        gun->CheckBurst(counted);
        const float cameIn = core().Time();
        gun->CheckFireModeChange(ByteMessage(GUN_MODE_SINGLE).get());
        for (int frame = 1; 0.05f * static_cast<float>(frame) < delay; ++frame) {  // server frames of 50 ms
            core().SetTime(cameIn + 0.05f * static_cast<float>(frame));
            gun->Update();
        }
        core().SetTime(cameIn + delay);
        gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
        EXPECT_EQ(gun->RoundsAvailable(), counted - 1);
        EXPECT_EQ(gun->m_FireMode, GUN_MODE_SINGLE);
        EXPECT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
        EXPECT_EQ(Sent(MID_WEAPON_FIRE_STOP).size(), 1u) << "the run ended for the others";
        // Nothing is left to fire on the next frames.
        core().SetTime(cameIn + delay + 0.05f);
        gun->Update();
        EXPECT_EQ(gun->RoundsAvailable(), counted - 1);
        core().SetTime(cameIn + 10.0f);  // the next case's gun starts ready
    }
}

// Owed rounds are fired at once only for a shot the held-back change lets
// fire: sent sooner (with the change itself) or while the gun still waits (being
// drawn), the shot would have them all out in one frame, ahead of the gun's
// pace. They then go on the gun's clock, and the change after them.
TEST_F(GunServerTest, OwedRoundsAreNotFiredAtOnceForAShotTheChangeCannotLetFire) {
    const struct {
        const char* name;
        float drawn;     // seconds since the gun was drawn when the run starts
        float shotAt;    // seconds after the change
        int32_t firedBy;  // rounds of the run fired by then
    } cases[] = {
        {"a shot with the change", 5.0f, 0.0f, 1},
        {"a shot before the selector's delay", 5.0f, 0.05f, 1},
        {"a gun still being drawn", 0.1f, 0.2f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("MP5/10", shooter);
        gun->SetAmmo(20, 60);
        gun->Activate();
        Advance(c.drawn);
        const int32_t before = gun->RoundsAvailable();
        gun->CheckFullAuto();
        const int32_t counted = before - 5;
        gun->CheckBurst(counted);
        const float cameIn = core().Time();
        gun->CheckFireModeChange(ByteMessage(GUN_MODE_SINGLE).get());
        core().SetTime(cameIn + c.shotAt);
        gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
        EXPECT_EQ(gun->RoundsAvailable(), before - c.firedBy);
        for (int frame = 0; frame < 60; ++frame) {
            Advance(0.05f);
            gun->Update();
        }
        EXPECT_EQ(gun->RoundsAvailable(), counted) << "the owed rounds are fired on the gun's clock";
        EXPECT_EQ(gun->m_FireMode, GUN_MODE_SINGLE);
        Advance(10.0f);
        Forget();
    }
}

// A late server frame before the shot: the owed rounds are fired at once as
// owed, not also the rounds the run's clock missed meanwhile.
TEST_F(GunServerTest, AShotAfterALongFrameCatchesUpOnlyTheOwedRounds) {
    GunServer* gun = MakeGun("MP5/10", MakeShooter());
    gun->SetAmmo(20, 60);
    gun->CheckFullAuto();
    const int32_t counted = gun->RoundsAvailable() - 3;
    gun->CheckBurst(counted);
    gun->CheckFireModeChange(ByteMessage(GUN_MODE_SINGLE).get());
    Advance(0.5f);  // no frame meanwhile
    gun->CheckFirePosition(FireReport(kEye, Vector3(0.0f, 0.0f, 1.0f)).get());
    EXPECT_EQ(gun->RoundsAvailable(), counted - 1);
    EXPECT_EQ(gun->m_FireMode, GUN_MODE_SINGLE);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
}

// A mode the gun cannot step to (none of its modes, or no mode at all) changes
// nothing: the steps taken on the way left it in another mode than the client's.
TEST_F(GunServerTest, AnUnreachableFireModeLeavesTheModeAsItWas) {
    struct Case {
        const char* name;
        const char* gun;
        int32_t wanted;
        bool fullAuto;  // asked through the full-automatic start
    };
    const Case cases[] = {
        {"burst on a single/auto gun", "P90", GUN_MODE_BURST, false},
        {"mode 7", "MP5/10", 7, false},
        {"mode 255", "P90", 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun(c.gun, shooter);
        gun->m_FireMode = GUN_MODE_SINGLE;
        Advance(2.0f);
        const float ready = gun->m_ReadyTime;
        gun->CheckFireModeChange(ByteMessage(static_cast<uint8_t>(c.wanted)).get());
        EXPECT_EQ(gun->m_FireMode, GUN_MODE_SINGLE);
        EXPECT_EQ(gun->m_ReadyTime, ready);
    }
}

// A burst cut short must not stay marked as running: the gun would block every
// later trigger pull, or fire the rest of the burst by itself once drawn again.
// A shooter frozen at the round's end, or looking on, fires none of the rest.
TEST_F(GunServerTest, BurstCutShortLeavesNothingRunning) {
    enum Cut { kModeChange, kOwnerDied, kReload, kFrozen, kLookingOn };
    struct Case {
        const char* name;
        Cut cut;
    };
    const Case cases[] = {
        {"fire mode changed", kModeChange},
        {"owner died", kOwnerDied},
        {"reload started", kReload},
        {"shooter frozen at the round's end", kFrozen},
        {"shooter looking on", kLookingOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("MP5/10", shooter);
        gun->m_FireMode = GUN_MODE_BURST;
        gun->SetAmmo(20, 60);
        gun->OnFirePressed();  // first round of a burst, from the eye
        ASSERT_EQ(gun->RoundsAvailable(), 19);
        ASSERT_NE(gun->m_BurstCounter, 0);
        Advance(0.2f);
        int32_t expected = 19;  // nothing fires by itself
        switch (c.cut) {
            case kModeChange:
                gun->CycleFireMode();  // the owner's fire-mode command: burst -> automatic
                ASSERT_EQ(gun->m_FireMode, GUN_MODE_AUTOMATIC);
                Advance(1.0f);
                gun->CheckFullAuto();  // the new mode fires its first round
                EXPECT_EQ(gun->RoundsAvailable(), 18);
                continue;
            case kOwnerDied: {
                // Taken from the dead hand as it was, then carried and drawn by another.
                gun->SetOwner(nullptr);
                Actor* finder = MakeShooter(false);
                gun->SetOwner(finder);
                gun->Activate();
                break;
            }
            case kReload:
                shooter->CreateControllers();  // a player's movement record ends the reload
                shooter->m_LifeState = 3;
                gun->Reload();
                ASSERT_EQ(gun->m_Reloading, 1);
                Advance(5.0f);
                gun->Update();
                ASSERT_EQ(gun->m_Reloading, 0);
                expected = 31;  // a full clip and the chambered round
                break;
            case kFrozen:
            case kLookingOn:
                shooter->m_LifeState = c.cut == kFrozen ? 7 : 8;
                for (int frame = 0; frame < 4; ++frame) {
                    Advance(0.1f);
                    gun->Update();
                }
                break;
        }
        Advance(5.0f);
        gun->Update();
        EXPECT_EQ(gun->RoundsAvailable(), expected);
    }
}

// --- Grenade launcher ----------------------------------------------------------

TEST_F(GunServerTest, LauncherShellStartsShortOfAWallAndNeverInTheSky) {
    const std::string noShell = "\"Ann\" Failed on World::AddGrenade for ITEM_GRENADELAUNCHER\n";
    core().AddWallAhead(60.0f);
    Actor* ai = MakeShooter(false);
    GunServer* launcher = MakeGun("69A1", ai);
    launcher->OnFirePressed();
    EXPECT_NEAR(launcher->m_FireOrigin.z, 55.0f, 1e-3f);
    EXPECT_EQ(launcher->RoundsAvailable(), 0);  // no pooled shell: the round is still spent
    int line = 0;
    EXPECT_EQ(LastReport(&line), noShell);
    EXPECT_EQ(line, 482);
}

TEST_F(GunServerTest, LauncherFiredIntoTheSkyLaunchesNothing) {
    core().SetPointContent(Vector3(-10.0f, 40.0f, 90.0f), Vector3(10.0f, 60.0f, 110.0f), 65);
    Actor* ai = MakeShooter(false);
    GunServer* launcher = MakeGun("69A1", ai);
    launcher->OnFirePressed();
    EXPECT_NEAR(launcher->m_FireOrigin.z, 100.0f, 1e-3f);
    EXPECT_EQ(launcher->RoundsAvailable(), 0);
    EXPECT_TRUE(core().Errors().empty());
}

// --- Laser and light -----------------------------------------------------------

TEST_F(GunServerTest, LightStatesGoToTheOthersWithAnEffectOnTheGun) {
    struct Case {
        int32_t code;
        uint8_t id;  // 0: nothing
        uint32_t flags;
        bool object;
    };
    const Case cases[] = {
        {1, MID_GUN_LIGHT_STATE_1, 33, true}, {2, MID_GUN_LIGHT_STATE_2, 161, false},
        {3, MID_GUN_LIGHT_STATE_3, 33, true}, {4, MID_GUN_LIGHT_STATE_4, 161, false},
        {0, 0, 0, false},                     {5, 0, 0, false},
    };
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("P14", shooter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Forget();
        gun->SetLightState(c.code);
        if (c.id == 0) {
            EXPECT_TRUE(core().SentMessages().empty());
            EXPECT_TRUE(engine.SpecialEffects().empty());
            continue;
        }
        ASSERT_EQ(core().SentMessages().size(), 1u);
        const standin::SentMessage& sent = core().SentMessages()[0];
        EXPECT_EQ(sent.id, c.id);
        EXPECT_EQ(sent.client, client);
        EXPECT_EQ(sent.flags, c.flags);
        standin::MessageDecoder m(core(), sent);
        EXPECT_EQ(m.Byte(), kShooterIndex);
        if (c.object) {
            EXPECT_EQ(m.Object(), gun->m_hObject);
        }
        EXPECT_TRUE(m.AtEnd());
        ASSERT_EQ(engine.SpecialEffects().size(), 1u);
        EXPECT_EQ(engine.SpecialEffects()[0].object, gun->m_hObject);
        EXPECT_EQ(engine.SpecialEffects()[0].bytes, (std::vector<uint8_t>{c.id, kShooterIndex}));
    }
}

TEST_F(GunServerTest, LightRequestsThatWouldChangeNothingAreIgnored) {
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("P14", shooter, kAttachLaser);
    gun->OnLightRequest(ByteMessage(GUN_LASER_OFF).get());  // already off
    EXPECT_TRUE(core().SentMessages().empty());
    gun->OnLightRequest(ByteMessage(GUN_LASER_ON).get());
    EXPECT_EQ(gun->m_LightOn, 1);
    EXPECT_EQ(Sent(MID_GUN_LIGHT_STATE_3).size(), 1u);
    Advance(1.0f);
    Forget();
    gun->OnLightRequest(ByteMessage(GUN_LIGHT_ON).get());  // something is on already
    EXPECT_TRUE(core().SentMessages().empty());
    gun->OnLightRequest(ByteMessage(GUN_LASER_OFF).get());
    EXPECT_EQ(gun->m_LightOn, 0);
    EXPECT_EQ(Sent(MID_GUN_LIGHT_STATE_4).size(), 1u);
}

// A gun being put away is out of the hand even past its stow time, until the
// switch completes: its light or laser is not switched on, by a request or by
// the light key, or it would burn on out of the hand for everyone else.
TEST_F(GunServerTest, GunBeingPutAwaySwitchesNothingOn) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "light key" : "light request");
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("P14", shooter, kAttachLaser);
        gun->Deactivate();
        Advance(2.0f);  // its stow time has run out
        Forget();
        if (byKey) {
            gun->ToggleLaserLight();
        } else {
            gun->OnLightRequest(ByteMessage(GUN_LASER_ON).get());
        }
        EXPECT_EQ(gun->m_LightOn, 0);
        EXPECT_TRUE(core().SentMessages().empty());
        EXPECT_TRUE(engine.SpecialEffects().empty());
    }
    // Put away lit, the gun still puts its laser out.
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("P14", shooter, kAttachLaser);
    gun->OnLightRequest(ByteMessage(GUN_LASER_ON).get());
    ASSERT_EQ(gun->m_LightOn, 1);
    Forget();
    gun->Deactivate();
    EXPECT_EQ(gun->m_LightOn, 0);
    EXPECT_EQ(Sent(MID_GUN_LIGHT_STATE_4).size(), 1u);
}

// The client leaves its zoom by itself (running, jumping) and says so with a
// zoom-out request: the server's zoom ends too, it is not stepped on.
TEST_F(GunServerTest, ZoomOutRequestEndsTheZoom) {
    struct Case {
        const char* name;
        int32_t zoomBefore;
        uint8_t request;
        int32_t zoomAfter;
    };
    const Case cases[] = {
        {"in from none", 0, GUN_ZOOM_IN, 3},
        {"in to the second level", 3, GUN_ZOOM_IN, 8},
        {"out from the first level", 3, GUN_ZOOM_OUT, 0},
        {"out from the second level", 8, GUN_ZOOM_OUT, 0},
        {"out while not zoomed", 0, GUN_ZOOM_OUT, 0},
    };
    Actor* shooter = MakeShooter();
    GunServer* rifle = MakeGun("PSG1", shooter);  // comes with its 3/8 scope
    ASSERT_EQ(rifle->m_ZoomLevel1, 3);
    ASSERT_EQ(rifle->m_ZoomLevel2, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rifle->m_Zoom = c.zoomBefore;
        Advance(1.0f);
        rifle->OnLightRequest(ByteMessage(c.request).get());
        EXPECT_EQ(rifle->m_Zoom, c.zoomAfter);
    }
}

// --- Reload, attachments, world placement --------------------------------------

TEST_F(GunServerTest, ReloadAnswersTheOwnerEvenWhenNothingStarts) {
    Actor* shooter = MakeShooter();
    GunServer* gun = MakeGun("AK 47", shooter);
    gun->SetAmmo(10, 0);
    gun->Reload();  // no spare rounds: no reload
    EXPECT_EQ(gun->m_Reloading, 0);
    ASSERT_EQ(Sent(MID_WEAPON_RELOADED).size(), 1u);

    gun->SetAmmo(10, 60);
    gun->m_BurstRemainder = 3;
    Forget();
    gun->Reload();
    EXPECT_EQ(gun->m_Reloading, 1);
    EXPECT_EQ(gun->m_BurstRemainder, -1);
    const auto sent = Sent(MID_WEAPON_RELOADED);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].client, client);
    EXPECT_EQ(sent[0].flags, 1u);
    standin::MessageDecoder m(core(), sent[0]);
    EXPECT_EQ(m.Byte(), 21);
    EXPECT_EQ(m.Byte(), 10);
    EXPECT_EQ(m.Byte(), 60);
}

// A reload lets go of a running trigger, whether it starts or not (the
// server still owing rounds the client fired): the run ends for the others
// there, as the client's stop that follows finds no run to end.
TEST_F(GunServerTest, AReloadThatCutsARunEndsItForTheOthers) {
    const struct {
        const char* name;
        int32_t spare;
        bool reloads;
    } cases[] = {{"the reload starts", 60, true}, {"no spare rounds, no reload", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* shooter = MakeShooter();
        GunServer* gun = MakeGun("AK 47", shooter);
        gun->SetAmmo(20, c.spare);
        gun->CheckFullAuto();
        gun->CheckBurst(17);  // the client is ahead: the server owes two rounds
        ASSERT_EQ(gun->m_BurstRemainder, 2);
        core().SetTime(gun->m_ReadyTime);
        gun->Reload();
        EXPECT_EQ(gun->m_Reloading != 0, c.reloads);
        EXPECT_EQ(gun->m_TriggerHeld, 0);
        EXPECT_EQ(gun->m_BurstRemainder, -1);
        gun->CheckBurst(17);  // the client's stop as it reloads
        const auto stops = Sent(MID_WEAPON_FIRE_STOP);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].client, client);
        EXPECT_EQ(stops[0].flags, 34u);
        standin::MessageDecoder m(core(), stops[0]);
        EXPECT_EQ(m.Byte(), kShooterIndex);
        EXPECT_TRUE(m.AtEnd());
        Forget();
    }
}

TEST_F(GunServerTest, AttachmentsCarryTheSlotRoleOnlyForTheThreeGunSlots) {
    Actor* shooter = MakeShooter();
    GunServer* carried = MakeGun("AK 47", nullptr);
    ASSERT_TRUE(shooter->m_Inventory.AddItemToSlot(carried, INV_SECONDARY_WEAPON));
    GunServer* held = MakeGun("AK 47", shooter);  // owned, in no gun slot
    carried->SendAttachments();
    held->SendAttachments();
    const auto sent = Sent(MID_GUN_ATTACHMENTS);
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].client, client);
        EXPECT_EQ(sent[i].flags, 129u);
        standin::MessageDecoder m(core(), sent[i]);
        EXPECT_EQ(m.DWord(), 0u);
        EXPECT_EQ(m.Byte(), 21);
        if (i == 0) {
            EXPECT_EQ(m.Byte(), 1);
        }
        EXPECT_TRUE(m.AtEnd());
    }
}

TEST_F(GunServerTest, LevelGunsAndSpawnersReadTheirRow) {
    ObjectHandle placed = engine.CreateWorldObject({"GunServer", {{"GunId", "G36"}, {"Attachments", "8"}}});
    auto* gun = dynamic_cast<GunServer*>(engine.HandleToObject(placed));
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->GetItemId(), 18);
    EXPECT_TRUE(gun->m_AttachmentWord & kAttachMagazineA);
    EXPECT_EQ(gun->m_Magazine, 100);
    ObjectHandle unknown = engine.CreateWorldObject({"GunServer", {{"GunId", "Blunderbuss"}}});
    EXPECT_EQ(dynamic_cast<GunServer*>(engine.HandleToObject(unknown))->GetItemId(), ITEM_NOTHING);

    ObjectHandle marker = engine.CreateWorldObject({"GunSpawner", {{"GunId", "M1"}}});
    auto* spawner = dynamic_cast<GunSpawner*>(engine.HandleToObject(marker));
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->m_GunRow, 8);
    engine.SetObjectPos(marker, Vector3(5.0f, 6.0f, 7.0f));
    spawner->Respawn();
    auto* made = dynamic_cast<GunServer*>(spawner->CurrentItem());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetItemId(), 8);
    EXPECT_EQ(made->GetSpawner(), spawner);
    Vector3 pos;
    engine.GetObjectPos(made->m_hObject, &pos);
    EXPECT_EQ(pos, Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(spawner->m_Due, 0);
    const size_t objects = core().LiveObjectCount();
    spawner->Respawn();  // not due
    EXPECT_EQ(core().LiveObjectCount(), objects);
    spawner->MarkDue();
    spawner->Respawn();
    EXPECT_EQ(core().LiveObjectCount(), objects + 1);
    // Removed untaken: the link reads as gone, never as the freed gun.
    engine.RemoveObject(spawner->m_hCurrentItem);
    engine.RunFrame(0.001f);
    EXPECT_EQ(spawner->CurrentItem(), nullptr);

    ObjectHandle bare = engine.CreateWorldObject({"GunSpawner", {}});
    auto* idle = dynamic_cast<GunSpawner*>(engine.HandleToObject(bare));
    idle->Respawn();
    EXPECT_EQ(idle->CurrentItem(), nullptr);
}

TEST_F(GunServerTest, EditorOffersTheGunNamesForGunIdOnly) {
    std::unique_ptr<EditorPlugin> plugin(g_ClassDef_GunServer.m_PluginFactoryFn());
    ASSERT_NE(plugin, nullptr);
    std::vector<std::vector<char>> buffers(40, std::vector<char>(64));
    std::vector<char*> strings;
    for (auto& buffer : buffers) strings.push_back(buffer.data());
    uint32_t count = 0;
    EXPECT_EQ(plugin->ListStringChoices("", "GunId", strings.data(), &count, 40, 64), RESULT_OK);
    ASSERT_EQ(count, GunTable::kRowCount);
    EXPECT_STREQ(strings[0], "18C");
    EXPECT_STREQ(strings[34], "M227 Truck Turret");
    count = 0;
    EXPECT_EQ(plugin->ListStringChoices("", "Attachments", strings.data(), &count, 40, 64), PLUGIN_NOT_HANDLED);
    EXPECT_EQ(count, 0u);
}

}  // namespace
