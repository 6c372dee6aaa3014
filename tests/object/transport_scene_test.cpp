// A transport truck bringing a wave in: seats, the advance run, its gunner,
// the release at the drop point and the retreat.
#include "object/spawn_vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "object/ai_player.h"
#include "object/ai_services.h"
#include "object/gun_server.h"
#include "object/phantom_gunner.h"
#include "object/scenario_mgr.h"
#include "object/server_utils.h"
#include "object/vehicles.h"
#include "object/world_services.h"
#include "tests/object/match_world.h"
#include "tests/support/ai_level.h"

namespace {

using kntest::MatchWorld;

class TransportSceneTest : public MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_VehicleNode, &g_ClassDef_SpawnVehicleFake, &g_ClassDef_Vehicle,
                                      &g_ClassDef_PhantomGunner, &g_ClassDef_SpawnVehicle};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        core().SetModelSocket("/models/vehicles/default.abc", "Gun0", Transform{Vector3(0, 60, 0), Rotation()});
    }

    void StartWith(const kntest::TransportOptions& options, int32_t time = 2, int32_t deploy = 1) {
        kntest::WorldDesc world = kntest::TwoTeamWorld(600, time, deploy);
        for (auto& object : kntest::TransportObjects(options)) world.push_back(object);
        Start(world);
    }
    SpawnVehicle* Truck() {
        return dynamic_cast<SpawnVehicle*>(engine.HandleToObject(UTIL_FindObjectByName("Truck")));
    }
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        const float end = core().Time() + seconds;
        while (!done()) {
            if (core().Time() >= end) return false;
            Frame(kFrame);
        }
        return true;
    }
    Vector3 Pos(ObjectHandle object) {
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        return pos;
    }
    uint32_t Flags(ObjectHandle object) {
        uint32_t flags = 0;
        engine.Common()->GetObjectFlags(object, 0, &flags);
        return flags;
    }
    // Runs until the truck lets a passenger out (it does so while driving in), for 6 s at most.
    bool RunUntilAPassengerIsLetOut(SpawnVehicle* truck) {
        const auto released = [&] {
            for (int32_t i = 0; i < truck->SeatCount(); ++i)
                if (truck->m_Seats[i].m_LetOut) return true;
            return false;
        };
        for (const float end = core().Time() + 6.0f; !released() && core().Time() < end;) Frame(0.01f);
        return released();
    }
    // A second truck of four seats on the first one's manager, "BlueWave", with
    // no deploy time; gives the second truck.
    SpawnVehicle* StartWithTwoTrucks() {
        kntest::TransportOptions options;
        options.manager = "BlueWave";
        kntest::WorldDesc world = kntest::TwoTeamWorld(600, 2, 0);
        for (auto& object : kntest::TransportObjects(options)) world.push_back(object);
        world.push_back({"SpawnVehicle",
                         {{"Name", "Truck2"}, {"AttachToSpawnManager", "BlueWave"}, {"Pos", "0 40 -800"},
                          {"VPathAdvance", "Adv0"}, {"VPathRetreat", "Ret0"}, {"Dims", "60 40 120"}}});
        for (int i = 0; i < 4; ++i)
            world.push_back({"SpawnPoint",
                             {{"Name", "Truck2Seat" + std::to_string(i)}, {"AttachToSpawnManager", "Truck2"},
                              {"Pos", std::to_string(600 + 40 * i) + " 0 -700"}}});
        Start(world);
        return dynamic_cast<SpawnVehicle*>(engine.HandleToObject(UTIL_FindObjectByName("Truck2")));
    }
    Player* Queued(uint32_t id, int32_t team) {
        Player* player = JoinTeam(id, team);
        SendAs(player, MID_SELECT_SPECIALTY);
        return player;
    }
};

TEST_F(TransportSceneTest, ATruckBringsAWaveInAndLeaves) {
    StartWith({});
    SpawnVehicle* truck = Truck();
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->SeatCount(), 4);
    ASSERT_NE(truck->Gunner(), nullptr);
    EXPECT_EQ(Flags(truck->m_hObject) & OF_VISIBLE, 0u) << "hidden at its start";
    EXPECT_EQ(engine.ObjectFlagsExtra(truck->m_hObject), 0) << "set up with no extra flags";
    EXPECT_FLOAT_EQ(truck->GetFirstTime(), 3.0f);

    Player* blue = Queued(1, 0);
    EXPECT_EQ(truck->TakenSeats(), 1);
    const auto listener = SentTo(blue, MID_SOUND);
    ASSERT_EQ(listener.size(), 1u);
    EXPECT_EQ(listener[0].bytes.at(0), 5);
    EXPECT_EQ(standin::MessageDecoder(core(), listener[0].bytes).Byte(), 5);

    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagB() == 1; }, 2.0f)) << "the advance starts";
    EXPECT_NE(Flags(truck->m_hObject) & OF_VISIBLE, 0u);
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagC() == 1; }, 6.0f)) << "arrives";
    EXPECT_NEAR(Pos(truck->m_hObject).x, 600.0f, 1e-3f);
    ASSERT_TRUE(RunUntil([&] { return truck->TakenSeats() == 0; }, 4.0f)) << "lets the passengers out";
    EXPECT_EQ(blue->GetLifeState(), 3);
    EXPECT_NEAR(Pos(blue->m_hObject).x, 600.0f, 1.0f) << "at its seat";
    ASSERT_TRUE(RunUntil([&] { return truck->IsReady(); }, 8.0f)) << "retreats";
    EXPECT_NEAR(Pos(truck->m_hObject).x, 0.0f, 1e-3f);
    EXPECT_EQ(Flags(truck->m_hObject) & OF_VISIBLE, 0u);
}

// The whole scene leaves nothing behind: once the players have left, the
// objects and strings are the level's own; once the level is gone, none are.
TEST_F(TransportSceneTest, TheSceneLeavesNoHandlesBehind) {
    const size_t stringsBefore = core().LiveStringCount();
    StartWith({});
    const size_t levelObjects = core().LiveObjectCount();
    const size_t levelStrings = core().LiveStringCount();
    SpawnVehicle* truck = Truck();
    Player* red = Queued(2, 1);
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 5.0f));
    Queued(1, 0);
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagC() == 1; }, 8.0f)) << "arrives";
    ASSERT_TRUE(RunUntil([&] { return truck->IsReady(); }, 12.0f)) << "retreats";
    EXPECT_TRUE(red->GetHealth() < 100.0f || red->GetLifeState() != 3) << "the gunner fired on the way";
    for (ClientHandle client = engine.GetNextClient(nullptr); client; client = engine.GetNextClient(nullptr))
        engine.RemoveClient(client);
    Frame(kFrame);
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), levelObjects);
    EXPECT_EQ(core().LiveStringCount(), levelStrings);

    engine.RemoveAllObjects();
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), 0u);
    EXPECT_EQ(core().LiveStringCount(), stringsBefore);
}

// The gunner (M227 on a truck) takes an enemy within transport sight and in
// line of sight, shoots at it, and lets go of it through the world manager
// when it dies; friends are spared.
TEST_F(TransportSceneTest, TheGunnerFiresAtAnEnemyInSightUntilItDies) {
    StartWith({});
    Player* red = Queued(2, 1);
    Player* friendBlue = nullptr;
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 5.0f));
    friendBlue = Queued(3, 0);
    SpawnVehicle* truck = Truck();
    PhantomGunner* gunner = truck->Gunner();
    ASSERT_NE(gunner, nullptr);
    ASSERT_NE(gunner->Gun(), nullptr);
    EXPECT_EQ(static_cast<int>(gunner->Gun()->GetItemId()), 34) << "a truck carries the M227";
    EXPECT_EQ(gunner->GetPlayerIndex(), 36 + gunner->m_Number);
    const float health = red->GetHealth();

    Forget();
    ASSERT_TRUE(RunUntil([&] { return gunner->m_hTarget == red->m_hObject; }, 3.0f)) << "takes the enemy";
    const auto shown = SentToAll(MID_PHANTOMGUNNER_SHOW);
    ASSERT_GE(shown.size(), 2u);
    standin::MessageDecoder first(core(), shown.front());
    EXPECT_EQ(first.Byte(), gunner->m_Number);
    EXPECT_EQ(first.Byte(), 1) << "shown with the run";
    EXPECT_EQ(first.Object(), nullptr);
    standin::MessageDecoder taken(core(), shown.back());
    taken.Byte();
    taken.Byte();
    EXPECT_EQ(taken.Object(), red->m_hObject);
    Forget();
    ASSERT_TRUE(RunUntil([&] { return red->GetHealth() < health || red->GetLifeState() != 3; }, 3.0f)) << "hits it";

    if (red->GetLifeState() == 3) red->Kill(nullptr, 255, 0);
    RunUntil([&] { return false; }, 0.1f);
    EXPECT_EQ(gunner->m_hTarget, nullptr);
    bool dropped = false;
    for (const auto& sent : SentToAll(MID_PHANTOMGUNNER_SHOW)) {
        standin::MessageDecoder m(core(), sent);
        m.Byte();
        m.Byte();
        dropped = dropped || m.Object() == nullptr;
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(friendBlue->GetHealth(), 100.0f) << "a friend is spared";
}

// An intelligence officer at his cameras is out of play: the gunner does
// not take his body, which can never die, as its target.
TEST_F(TransportSceneTest, TheGunnerLeavesAnOfficerAtHisCamerasAlone) {
    StartWith({});
    Player* red = Queued(2, 1);
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 5.0f));
    red->SetSpecialty(Actor::kSpecialtyIntelOfficer);
    Queued(3, 0);  // a blue wave sets the truck and its gunner off
    PhantomGunner* gunner = Truck()->Gunner();
    ASSERT_NE(gunner, nullptr);
    const float health = red->GetHealth();
    EXPECT_FALSE(RunUntil([&] { return gunner->m_hTarget == red->m_hObject; }, 3.0f));
    EXPECT_EQ(red->GetHealth(), health);
}

// A new burst lasts 3 to 20 ticks whatever the generator draws.
TEST(PhantomGunnerBurst, TicksStayWithinTheirRange) {
    const struct {
        uint32_t draw;
        int32_t ticks;
    } cases[] = {
        {0u, 3}, {0x80000000u, 12}, {0xF0000000u, 19}, {0xFFFFFF00u, 20}, {0xFFFFFFFFu, 20},
    };
    for (const auto& c : cases) EXPECT_EQ(PhantomGunner::BurstTicks(c.draw), c.ticks) << std::hex << c.draw;
}

// A joining client is told the vehicle states and where the gun sits; a
// gunner without a gun tells nothing.
TEST_F(TransportSceneTest, AJoiningClientGetsTheGunOnlyWhileThereIsOne) {
    StartWith({});
    engine.ClearSpecialEffects();
    Player* blue = Queued(1, 0);
    PhantomGunner* gunner = Truck()->Gunner();
    ASSERT_NE(gunner, nullptr);
    // The vehicle states go out again when a client enters.
    const auto& effects = engine.SpecialEffects();
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back().object, Truck()->m_hObject);
    EXPECT_EQ(effects.back().bytes.at(0), MID_VEHICLE_STATE);
    EXPECT_EQ(effects.back().bytes.at(2), Truck()->m_Key);
    Forget();
    gunner->SendGunState(blue->GetClient());
    auto attach = SentTo(blue, MID_PHANTOMGUNNER_ATTACH);
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].flags, 0x80u);
    standin::MessageDecoder m(core(), attach[0]);
    EXPECT_EQ(m.Byte(), gunner->m_Number);
    EXPECT_EQ(m.Object(), gunner->m_hGun);
    EXPECT_EQ(m.Object(), Truck()->m_hObject);
    EXPECT_EQ(m.DWord(), gunner->m_Socket);
    EXPECT_TRUE(m.AtEnd());

    engine.RemoveObject(gunner->m_hGun);
    Frame(kFrame);
    Forget();
    gunner->SendGunState(blue->GetClient());
    EXPECT_TRUE(SentTo(blue, MID_PHANTOMGUNNER_ATTACH).empty());
}

// A client joining while the gun is out and tracking someone is told so
// with the attachment: the gun is drawn shown and turned on that target,
// not hidden until the gunner next picks a target.
TEST_F(TransportSceneTest, AJoiningClientSeesTheGunAsItIs) {
    StartWith({});
    Player* red = Queued(2, 1);
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 5.0f));
    Queued(3, 0);  // a wave for the truck to bring
    PhantomGunner* gunner = Truck()->Gunner();
    ASSERT_NE(gunner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return gunner->m_hTarget == red->m_hObject; }, 3.0f));
    Player* late = Join(4, "Late");
    Forget();
    gunner->SendGunState(late->GetClient());
    ASSERT_EQ(SentTo(late, MID_PHANTOMGUNNER_ATTACH).size(), 1u);
    const auto shown = SentTo(late, MID_PHANTOMGUNNER_SHOW);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].flags, 0x80u);
    standin::MessageDecoder m(core(), shown[0]);
    EXPECT_EQ(m.Byte(), gunner->m_Number);
    EXPECT_EQ(m.Byte(), 1);
    EXPECT_EQ(m.Object(), red->m_hObject);
    EXPECT_TRUE(m.AtEnd());
    EXPECT_TRUE(SentToAll(MID_PHANTOMGUNNER_SHOW).empty()) << "the others are not told again";
}

// A gunner above the sky brush neither scans nor shoots.
TEST_F(TransportSceneTest, AGunnerInTheSkyHoldsFire) {
    StartWith({});
    core().SetPointContent(Vector3(-1000, 50, -1000), Vector3(2000, 1000, 0), PhantomGunner::kSkyContent);
    Player* red = Queued(2, 1);
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 5.0f));
    Queued(3, 0);
    PhantomGunner* gunner = Truck()->Gunner();
    ASSERT_TRUE(RunUntil([&] { return Truck()->GetFlagC() == 1; }, 8.0f));
    EXPECT_EQ(gunner->m_hTarget, nullptr);
    EXPECT_EQ(red->GetHealth(), 100.0f);
}

// The gun has one belt and no spare, so a belt shot empty stays empty: a new
// round opens with it full again, and the gunner fires on the next wave.
TEST_F(TransportSceneTest, ANewRoundRefillsTheGunnersBelt) {
    StartWith({});
    Player* red = Queued(2, 1);
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 5.0f));
    Queued(1, 0);
    PhantomGunner* gunner = Truck()->Gunner();
    ASSERT_NE(gunner, nullptr);
    GunServer* gun = gunner->Gun();
    ASSERT_NE(gun, nullptr);
    const int32_t belt = gun->RoundsAvailable();
    ASSERT_GT(belt, 0);
    ASSERT_TRUE(RunUntil([&] { return gunner->m_hTarget == red->m_hObject; }, 3.0f));
    gun->SetAmmo(0, 0);  // the belt shot away
    const float health = red->GetHealth();
    Run(1.0f);
    EXPECT_EQ(gun->RoundsAvailable(), 0) << "no reload fills it";
    EXPECT_EQ(red->GetHealth(), health);

    ScenarioMgr::EndRound();
    EXPECT_EQ(gun->RoundsAvailable(), belt);
    EXPECT_EQ(static_cast<int>(gun->GetItemId()), 34);
    EXPECT_EQ(gun->m_AttachmentWord, 0x8000) << "set up as mounted";
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3 && gunner->m_hTarget == red->m_hObject; }, 8.0f));
    const float before = red->GetHealth();
    EXPECT_TRUE(RunUntil([&] { return red->GetHealth() < before || red->GetLifeState() != 3; }, 3.0f))
        << "fires again";
}

// A new round finds the truck wherever its last run left it: mid-advance,
// parked at the drop point or mid-retreat. It goes back to its start, hidden,
// with its gun hidden, and its next waves start and end there.
TEST_F(TransportSceneTest, ANewRoundPutsTheTruckBackAtItsStart) {
    const struct {
        const char* name;
        std::function<bool(SpawnVehicle*)> away;
    } cases[] = {
        {"mid-advance", [](SpawnVehicle* t) { return t->GetFlagB() == 1 && t->m_Direction == 0; }},
        {"parked at the drop point", [](SpawnVehicle* t) { return t->GetFlagC() == 1; }},
        {"mid-retreat", [](SpawnVehicle* t) { return t->GetFlagB() == 1 && t->m_Direction == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartWith({});
        SpawnVehicle* truck = Truck();
        Queued(1, 0);
        ASSERT_TRUE(RunUntil([&] { return c.away(truck) && Pos(truck->m_hObject).x > 100.0f; }, 12.0f));
        ScenarioMgr::EndRound();
        EXPECT_EQ(truck->GetFlagB(), 0) << "the run ends";
        EXPECT_NEAR(Pos(truck->m_hObject).x, 0.0f, 1e-3f);
        EXPECT_EQ(Flags(truck->m_hObject) & OF_VISIBLE, 0u);
        ASSERT_NE(truck->Gunner(), nullptr);
        EXPECT_EQ(truck->Gunner()->m_Shown, 0);

        ASSERT_TRUE(RunUntil([&] { return truck->GetFlagB() == 1; }, 4.0f)) << "the next wave's advance";
        Run(0.1f);
        EXPECT_LT(Pos(truck->m_hObject).x, 100.0f) << "from the start";
        ASSERT_TRUE(RunUntil([&] { return truck->GetFlagC() == 1; }, 8.0f));
        EXPECT_NEAR(Pos(truck->m_hObject).x, 600.0f, 1e-3f);
        ASSERT_TRUE(RunUntil([&] { return truck->IsReady() && truck->GetFlagB() == 0; }, 12.0f));
        EXPECT_NEAR(Pos(truck->m_hObject).x, 0.0f, 1e-3f) << "home is still the start";
    }
}

// A passenger who leaves the game frees the seat; the truck is empty again.
TEST_F(TransportSceneTest, ALeavingPassengerFreesTheSeat) {
    StartWith({}, 30, 15);
    Player* blue = Queued(1, 0);
    Player* other = Queued(2, 0);
    SpawnVehicle* truck = Truck();
    ASSERT_EQ(truck->TakenSeats(), 2);
    engine.RemoveClient(blue->GetClient());
    Frame(kFrame);
    EXPECT_EQ(truck->TakenSeats(), 1);
    EXPECT_TRUE(truck->IsOccupied());
    engine.RemoveClient(other->GetClient());
    Frame(kFrame);
    EXPECT_EQ(truck->TakenSeats(), 0);
    EXPECT_FALSE(truck->IsOccupied());
}

// Seats stop at 12; no "Gun0" socket means no gunner; "HasBushMaster" false
// mounts a gun that never thinks; a helicopter carries the M230; without a
// retreat path the truck never starts.
TEST_F(TransportSceneTest, TruckVariants) {
    kntest::TransportOptions many;
    many.seats = 14;
    kntest::TransportOptions noSocket;
    noSocket.mesh = "/models/vehicles/van.abc";
    kntest::TransportOptions unarmed;
    unarmed.hasGun = false;
    kntest::TransportOptions helicopter;
    helicopter.type = "HELICOPTER";
    kntest::TransportOptions noRetreat;
    noRetreat.retreat = false;
    const struct {
        const char* name;
        kntest::TransportOptions options;
        int seats;
        int gunItem;  // -1: no gunner
        bool disabled;
        bool starts;
    } cases[] = {
        {"14 seat points", many, 12, 34, false, true},
        {"no Gun0", noSocket, 4, -1, false, true},
        {"HasBushMaster false", unarmed, 4, 34, true, true},
        {"helicopter", helicopter, 4, 33, false, true},
        {"no retreat path", noRetreat, 4, 34, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartWith(c.options);
        SpawnVehicle* truck = Truck();
        ASSERT_NE(truck, nullptr);
        EXPECT_EQ(truck->SeatCount(), c.seats);
        PhantomGunner* gunner = truck->Gunner();
        EXPECT_EQ(gunner != nullptr, c.gunItem >= 0);
        if (gunner) {
            ASSERT_NE(gunner->Gun(), nullptr);
            EXPECT_EQ(static_cast<int>(gunner->Gun()->GetItemId()), c.gunItem);
            EXPECT_EQ(gunner->m_Disabled != 0, c.disabled);
        }
        Queued(1, 0);
        RunUntil([&] { return truck->GetFlagB() == 1; }, 1.0f);
        EXPECT_EQ(truck->GetFlagB() == 1, c.starts);
        if (gunner && c.disabled) {
            const float last = gunner->m_LastThink;
            Run(0.5f);
            EXPECT_EQ(gunner->m_LastThink, last) << "never thinks";
        }
    }
}

// A vehicle's seats are the points that name it in full, however long the
// name, and so is its proxy.
TEST_F(TransportSceneTest, SeatsAndProxyAreFoundUnderALongVehicleName) {
    const std::string names[] = {std::string(32, 'T'), "TransportTruckForTheNorthGateBlueTeam01"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        kntest::WorldDesc world = kntest::TwoTeamWorld(600, 2, 1);
        for (auto object : kntest::TransportObjects({})) {
            for (auto& [key, value] : object.properties) {
                const bool naming = key == "Name" || key == "AttachToSpawnManager" || key == "AttachToSpawnVehicle";
                if (naming && value == "Truck") value = name;
            }
            world.push_back(object);
        }
        Start(world);
        auto* truck = dynamic_cast<SpawnVehicle*>(engine.HandleToObject(UTIL_FindObjectByName(name.c_str())));
        ASSERT_NE(truck, nullptr);
        EXPECT_EQ(truck->SeatCount(), 4);
        ASSERT_NE(truck->m_pFake, nullptr);
        EXPECT_EQ(truck->m_pFake->m_hObject, UTIL_FindObjectByName("TruckProxy"));
    }
}

// With "ReverseOnRetreat" the truck backs out: it faces the way it came.
TEST_F(TransportSceneTest, ATruckBacksOutAlongItsRetreat) {
    kntest::TransportOptions options;
    options.reverseOnRetreat = true;
    StartWith(options);
    SpawnVehicle* truck = Truck();
    Queued(1, 0);
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagC() == 1; }, 8.0f));
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagB() == 1; }, 8.0f)) << "the retreat starts";
    Run(0.5f);
    Rotation rot;
    engine.GetObjectRotation(truck->m_hObject, &rot);
    Vector3 right, up, forward;
    engine.ComputeLookVectors(rot, &right, &up, &forward);
    EXPECT_GT(forward.x, 0.9f) << "facing east while it drives west";
    EXPECT_LT(Pos(truck->m_hObject).x, 600.0f);
}

// A player queued at the drop point less than a second before the deploy
// phase ends is still fading in when the truck leaves: he keeps his one seat
// for the next trip and takes no second one.
TEST_F(TransportSceneTest, APassengerLeftAboardKeepsOneSeat) {
    kntest::TransportOptions options;
    options.manager = "BlueWave";
    StartWith(options);
    SpawnVehicle* truck = Truck();
    Player* first = Queued(1, 0);
    ASSERT_TRUE(RunUntil([&] { return first->GetLifeState() == 3; }, 6.0f)) << "the insertion wave";
    Queued(2, 0);
    ASSERT_EQ(truck->TakenSeats(), 1) << "the next one rides in";
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagC() == 1; }, 6.0f)) << "arrives";
    Player* late = Queued(3, 0);
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagB() == 1; }, 4.0f)) << "the retreat starts";
    ASSERT_NE(late->GetLifeState(), 3) << "not released yet";
    for (int32_t i = 0; i < truck->SeatCount(); ++i) {
        if (!truck->m_Seats[i].m_Taken) continue;
        EXPECT_EQ(truck->m_Seats[i].m_hOccupant, late->m_hObject) << i;
    }
    EXPECT_EQ(truck->TakenSeats(), 1);
    ASSERT_TRUE(RunUntil([&] { return late->GetLifeState() == 3; }, 20.0f)) << "the next trip lets him out";
    EXPECT_EQ(truck->TakenSeats(), 0);
}

// A passenger the insertion truck lets out at the end of its deploy phase,
// still fading in, is in play: the insertion's next wave, for a later arrival,
// does not count down on his screen.
TEST_F(TransportSceneTest, APassengerOutInPlayIsNotToldTheNextWave) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(600, 2, 1);
    world[0] = kntest::TeamObject(0, "Blue", 12, "BlueIn");  // no group: the insertion goes on
    for (auto& object : kntest::TransportObjects({})) world.push_back(object);
    Start(world);
    SpawnManager* insertion = TeamMgr::GetTeam(0)->GetInitialSpawn();
    ASSERT_NE(insertion, nullptr);
    Player* first = Queued(1, 0);
    ASSERT_EQ(Truck()->TakenSeats(), 1);
    ASSERT_TRUE(RunUntil([&] { return insertion->m_DeployTimer.m_Active != 0; }, 8.0f));
    while (insertion->m_DeployTimer.m_Active) {
        first->SetFading(1);  // still fading in: let out only by the phase end
        Frame(kFrame);
    }
    Run(1.5f);
    ASSERT_EQ(first->GetLifeState(), 3);
    ASSERT_EQ(Truck()->TakenSeats(), 0);
    Forget();
    Player* late = Queued(2, 0);
    Run(2.0f);
    EXPECT_FALSE(SentTo(late, MID_SPAWN_WAIT_TIME).empty());
    EXPECT_TRUE(SentTo(first, MID_SPAWN_WAIT_TIME).empty()) << "told the wave he is not in";
}

// With no deploy time the wave ends as soon as the advance time has run, a
// step before the truck has reached the drop point: it still turns back once
// there, and the next wave rides it.
TEST_F(TransportSceneTest, AWaveEndingBeforeTheTruckArrivesStillSendsItBack) {
    StartWith({}, 2, 0);
    SpawnVehicle* truck = Truck();
    Queued(1, 0);
    const auto fine = [&](const std::function<bool()>& done, float seconds) {
        for (const float end = core().Time() + seconds; !done(); Frame(0.01f))
            if (core().Time() >= end) return false;
        return true;
    };
    ASSERT_TRUE(fine([&] { return Pos(truck->m_hObject).x > 599.9f; }, 6.0f)) << "reaches the drop point";
    EXPECT_TRUE(fine([&] { return truck->IsReady() && truck->GetFlagB() == 0; }, 8.0f)) << "comes home";
    Player* next = Queued(2, 0);
    EXPECT_TRUE(fine([&] { return next->GetLifeState() == 3; }, 10.0f)) << "the next wave";
}

// The passengers step out only where the truck stops: the run takes a little
// longer than its node times, so the deploy phase (or, with no deploy time,
// the end of the wave) comes while it is still driving in.
TEST_F(TransportSceneTest, PassengersStepOutOnlyAtTheDropPoint) {
    const struct {
        const char* name;
        const char* manager;
        int32_t deploy;
    } cases[] = {
        {"deploy phase", "BlueIn", 1},
        {"no deploy time, insertion", "BlueIn", 0},
        {"no deploy time, spawn group", "BlueWave", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::TransportOptions options;
        options.manager = c.manager;
        StartWith(options, 2, c.deploy);
        SpawnVehicle* truck = Truck();
        Player* blue = nullptr;
        if (std::string(c.manager) == "BlueWave") {
            Player* first = Queued(3, 0);
            ASSERT_TRUE(RunUntil([&] { return first->GetLifeState() == 3; }, 6.0f)) << "the insertion wave";
        }
        blue = Queued(1, 0);
        ASSERT_EQ(truck->TakenSeats(), 1);
        const auto out = [&] { return blue->GetLifeState() == 3; };
        for (const float end = core().Time() + 10.0f; !out() && core().Time() < end;) Frame(0.01f);
        ASSERT_TRUE(out()) << "let out";
        EXPECT_FALSE(truck->GetFlagB() == 1 && truck->m_Direction == 0) << "not still driving in";
        EXPECT_NEAR(Pos(truck->m_hObject).x, 600.0f, 1e-3f);
        EXPECT_EQ(truck->TakenSeats(), 0);
        EXPECT_FALSE(truck->IsOccupied());
        EXPECT_EQ(blue->m_pCountdown, nullptr);
        EXPECT_TRUE(RunUntil([&] { return truck->IsReady() && truck->GetFlagB() == 0; }, 8.0f)) << "comes home";
        EXPECT_EQ(blue->GetLifeState(), 3) << "still out, and only once";
    }
}

// A round that ends while the truck drives its released passengers in: they
// do not step out into the result pause; the next round spawns them.
TEST_F(TransportSceneTest, TheRoundsEndKeepsReleasedPassengersOutOfPlay) {
    StartWith({}, 2, 0);
    SpawnVehicle* truck = Truck();
    Player* blue = Queued(1, 0);
    ASSERT_TRUE(RunUntilAPassengerIsLetOut(truck)) << "released while driving in";
    ScenarioMgr::Get().m_Duration = 0.0f;  // time is up
    for (const float end = core().Time() + 1.0f; Pos(truck->m_hObject).x < 599.9f && core().Time() < end;)
        Frame(0.01f);
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    EXPECT_NEAR(Pos(truck->m_hObject).x, 600.0f, 1e-3f) << "arrived";
    EXPECT_EQ(blue->GetLifeState(), 7) << "not let out into the pause";
    EXPECT_EQ(truck->TakenSeats(), 0);
}

// A passenger released while the truck drives in who changes side on the way
// does not step out with it at the drop point, and his seat is free.
TEST_F(TransportSceneTest, APassengerWhoChangesSideOnTheWayStaysBehind) {
    StartWith({}, 2, 0);
    SpawnVehicle* truck = Truck();
    Player* blue = Queued(1, 0);
    ASSERT_TRUE(RunUntilAPassengerIsLetOut(truck)) << "released while driving in";
    SendAs(blue, MID_TEAM_CHANGE, Long(1));
    EXPECT_EQ(truck->TakenSeats(), 0);
    for (const float end = core().Time() + 4.0f; Pos(truck->m_hObject).x < 599.9f && core().Time() < end;)
        Frame(0.01f);
    ASSERT_NEAR(Pos(truck->m_hObject).x, 600.0f, 1e-3f) << "arrived";
    Frame(kFrame);
    EXPECT_NE(blue->GetLifeState(), 3) << "not let out";
    EXPECT_EQ(truck->TakenSeats(), 0);
}

// Home again, hidden, the truck harms nobody: after its retreat and after a
// new round called it back mid-run, one who walks into its place lives.
TEST_F(TransportSceneTest, TheTruckAtHomeRunsNobodyOver) {
    const struct {
        const char* name;
        bool roundReset;
    } cases[] = {{"after the retreat", false}, {"called back by a new round", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartWith({});
        core().SetWorldPhysics(true);  // the touch pass
        SpawnVehicle* truck = Truck();
        Player* blue = Queued(1, 0);
        if (c.roundReset) {
            ASSERT_TRUE(RunUntil([&] { return truck->GetFlagB() == 1 && Pos(truck->m_hObject).x > 100.0f; }, 6.0f));
            ScenarioMgr::EndRound();
        } else {
            ASSERT_TRUE(RunUntil([&] { return blue->GetLifeState() == 3; }, 8.0f));
            ASSERT_TRUE(RunUntil([&] { return truck->IsReady() && truck->GetFlagB() == 0; }, 10.0f));
        }
        ASSERT_NEAR(Pos(truck->m_hObject).x, 0.0f, 1e-3f);
        EXPECT_EQ(Flags(truck->m_hObject) & OF_TOUCH_NOTIFY, 0u);
        // The next wave may take the truck out again (its gunner shoots at
        // red then): red stands where it parks once it is home again.
        Player* red = Queued(2, 1);
        ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 8.0f));
        ASSERT_TRUE(RunUntil([&] { return truck->IsReady() && truck->GetFlagB() == 0; }, 20.0f));
        ASSERT_NEAR(Pos(truck->m_hObject).x, 0.0f, 1e-3f);
        EXPECT_EQ(Flags(truck->m_hObject) & OF_TOUCH_NOTIFY, 0u);
        red->Teleport(Vector3(0, 40, -400), Rotation());
        Run(0.5f);
        EXPECT_EQ(red->GetLifeState(), 3) << "not run over by the parked truck";
    }
}

// A truck that no team's spawn manager takes up waits hidden at its start
// for good: its creation flags ask for touches, but it kills nobody there.
TEST_F(TransportSceneTest, ATruckNoManagerTakesUpRunsNobodyOver) {
    kntest::TransportOptions options;
    options.manager = "Nobody";
    StartWith(options);
    core().SetWorldPhysics(true);  // the touch pass
    SpawnVehicle* truck = Truck();
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(Flags(truck->m_hObject) & OF_TOUCH_NOTIFY, 0u);
    Player* red = Queued(2, 1);
    ASSERT_TRUE(RunUntil([&] { return red->GetLifeState() == 3; }, 8.0f));
    red->Teleport(Vector3(0, 40, -400), Rotation());
    Run(0.5f);
    EXPECT_EQ(red->GetLifeState(), 3) << "not run over by the truck at its start";
}

// A node placed where the one before it stands makes the truck pause there:
// it keeps facing the way it drove instead of turning to some fixed heading.
TEST_F(TransportSceneTest, ATruckPausingOnItsPathKeepsItsHeading) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(600, 2, 1);
    for (auto& object : kntest::TransportObjects({})) {
        if (object.className == "VehicleNode") continue;
        world.push_back(object);
    }
    for (auto& node : kntest::VehiclePathObjects("Adv", {"200 40 -400", "400 40 -400", "400 40 -400", "600 40 -400"}))
        world.push_back(node);
    for (auto& node : kntest::VehiclePathObjects("Ret", {"400 40 -400", "200 40 -400", "0 40 -400"}))
        world.push_back(node);
    Start(world);
    SpawnVehicle* truck = Truck();
    Queued(1, 0);
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagB() == 1; }, 2.0f));
    float least = 1.0f;
    for (const float end = core().Time() + 3.5f; core().Time() < end && truck->m_Direction == 0 && truck->GetFlagB();) {
        Frame(0.05f);
        Rotation rot;
        engine.GetObjectRotation(truck->m_hObject, &rot);
        Vector3 right, up, forward;
        engine.ComputeLookVectors(rot, &right, &up, &forward);
        least = std::min(least, forward.x);
    }
    EXPECT_GT(least, 0.9f) << "faced east all the way in";
}

// A node time below 0 in the level counts as 0, with a console line: summed
// as it is, it would make the advance and retreat times negative, the wave
// would end at once and the waiting players be told a negative wait.
TEST_F(TransportSceneTest, ANegativeNodeTimeCountsAsNone) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(600, 2, 1);
    world[0] = kntest::TeamObject(0, "Blue", 12, "BlueIn");  // every wave rides the truck
    for (auto& object : kntest::TransportObjects({})) {
        if (object.className == "VehicleNode") {
            const std::string& name = object.properties.at(0).second;
            if (name == "Adv0") object.properties.at(3).second = "-5";
            if (name.rfind("Ret", 0) == 0) object.properties.at(3).second = "-1";
        }
        world.push_back(object);
    }
    Load(world);
    Frame(kFrame);
    SpawnVehicle* truck = Truck();
    ASSERT_NE(truck, nullptr);
    EXPECT_FLOAT_EQ(truck->GetFirstTime(), 2.0f);
    EXPECT_FLOAT_EQ(truck->GetSecondTime(), 0.0f);
    int told = 0;
    for (const std::string& line : core().ConsoleLines())
        told += line.find("Adv0") != std::string::npos || line.find("Ret") != std::string::npos;
    EXPECT_EQ(told, 4) << "one line for each such node";
    Forget();

    // Players queue one after another through the waves: none is told a wait below 0.
    std::vector<Player*> queued;
    for (uint32_t id = 1; id <= 8; ++id) {
        queued.push_back(Queued(id, 0));
        Run(1.0f);
    }
    size_t waits = 0;
    for (Player* player : queued) {
        for (const auto& wait : SentTo(player, MID_SPAWN_WAIT_TIME)) {
            ++waits;
            EXPECT_GE(standin::MessageDecoder(core(), wait).Float(), 0.0f);
        }
    }
    EXPECT_GT(waits, 0u);
}


// More players than seats with no deploy time: the wave ends while the truck
// still drives in with every seat taken, so the one left over finds none; he
// takes a seat freed at the drop point and rides the next trip, with nobody
// else queuing to start it.
TEST_F(TransportSceneTest, PlayersBeyondTheSeatsRideTheNextTrip) {
    kntest::TransportOptions options;
    options.manager = "BlueWave";
    StartWith(options, 2, 0);
    SpawnVehicle* truck = Truck();
    Player* first = Queued(9, 0);
    ASSERT_TRUE(RunUntil([&] { return first->GetLifeState() == 3; }, 6.0f)) << "the insertion wave";
    std::vector<Player*> blue;
    for (uint32_t id = 1; id <= 5; ++id) blue.push_back(Queued(id, 0));
    EXPECT_EQ(truck->TakenSeats(), 4);
    const auto allIn = [&] {
        for (Player* p : blue)
            if (p->GetLifeState() != 3) return false;
        return true;
    };
    for (const float end = core().Time() + 20.0f; !allIn() && core().Time() < end;) Frame(0.01f);
    for (Player* p : blue) {
        EXPECT_EQ(p->GetLifeState(), 3) << p->GetPlayerIndex();
        EXPECT_GE(Pos(p->m_hObject).x, 599.0f) << "out at the drop point";
    }
    EXPECT_EQ(truck->TakenSeats(), 0);
}

// Two trucks on one manager: the waiting players ride the first; the second
// drives its runs empty. A player seated in the first for its next trip is
// not seated again in the second when that one reaches the drop point.
TEST_F(TransportSceneTest, APassengerOfOneTruckIsNotSeatedInAnotherOfItsManager) {
    SpawnVehicle* second = StartWithTwoTrucks();
    ASSERT_NE(second, nullptr);
    SpawnVehicle* truck = Truck();
    ASSERT_EQ(second->SeatCount(), 4);
    Player* first = Queued(9, 0);
    ASSERT_TRUE(RunUntil([&] { return first->GetLifeState() == 3; }, 6.0f)) << "the insertion wave";
    Player* rider = Queued(1, 0);
    ASSERT_EQ(truck->TakenSeats(), 1);
    ASSERT_TRUE(RunUntil([&] { return second->GetFlagB() == 1; }, 6.0f)) << "the wave's end starts the second";
    Player* next = Queued(2, 0);
    ASSERT_EQ(truck->TakenSeats(), 1);
    ASSERT_EQ(truck->m_Seats[0].m_hOccupant, next->m_hObject) << "the next one has a seat for the next trip";
    ASSERT_TRUE(RunUntil([&] { return second->GetFlagC() == 1; }, 6.0f)) << "the second arrives";
    EXPECT_EQ(rider->GetLifeState(), 3);
    EXPECT_EQ(second->TakenSeats(), 0) << "nobody rides the second";
    EXPECT_NEAR(Pos(next->m_hObject).z, -300.0f, 1.0f) << "still at his seat in the first";
}

// The wave's end gives a place to each waiting player it finds placed nowhere:
// one still seated in the second truck counts as placed, or the first truck,
// with seats free, would seat him a second time.
TEST_F(TransportSceneTest, APassengerOfEitherTruckCountsAsPlaced) {
    SpawnVehicle* second = StartWithTwoTrucks();
    ASSERT_NE(second, nullptr);
    SpawnVehicle* truck = Truck();
    Player* first = Queued(9, 0);
    ASSERT_TRUE(RunUntil([&] { return first->GetLifeState() == 3; }, 6.0f)) << "the insertion wave";
    // A waiting player riding the second truck, the first one empty.
    Player* rider = Queued(1, 0);
    ASSERT_TRUE(truck->Carries(rider));
    truck->ForgetCharacter(rider);
    Vector3 position;
    Rotation rotation;
    int32_t pose = 0;
    second->Place(rider, &position, &rotation, &pose);
    ASSERT_TRUE(second->Carries(rider));
    ASSERT_FALSE(truck->Carries(rider));
    // Still fading when the wave ends, so it lets him wait aboard.
    rider->m_TransitionMode = 2;
    rider->m_TransitionValue = 30.0f;
    bool twice = false;
    for (const float end = core().Time() + 10.0f; core().Time() < end;) {
        Frame(0.01f);
        twice = twice || (truck->Carries(rider) && second->Carries(rider));
    }
    EXPECT_FALSE(twice) << "seated in both trucks";
    EXPECT_EQ(truck->TakenSeats(), 0);
}

// The gun's rounds are heard where the gun is: hostages beside the parked
// truck take fright, one far off by the level's origin does not.
TEST_F(TransportSceneTest, TheGunnersShotsAreHeardWhereTheGunIs) {
    StartWith({});
    Queued(1, 0);
    SpawnVehicle* truck = Truck();
    PhantomGunner* gunner = truck->Gunner();
    ASSERT_NE(gunner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return truck->GetFlagC() == 1; }, 8.0f)) << "parked at the drop point";
    Run(0.1f);
    ClassDefinition* hostageClass[] = {&g_ClassDef_aiPlayer};
    engine.RegisterClasses(hostageClass, 1);
    const struct {
        const char* name;
        Vector3 at;
        bool hears;
    } cases[] = {
        {"beside the truck", Vector3(700.0f, 0.0f, -500.0f), true},
        {"by the level's origin", Vector3(0.0f, 0.0f, 300.0f), false},
    };
    std::vector<aiPlayer*> hostages;
    for (const auto& c : cases) {
        const ObjectHandle handle = engine.CreateWorldObject(
            {"aiPlayer", {{"AIType", "Hostage"}, {"Pos", std::to_string(c.at.x) + " " + std::to_string(c.at.y) + " " +
                                                             std::to_string(c.at.z)}}});
        auto* hostage = dynamic_cast<aiPlayer*>(engine.HandleToObject(handle));
        ASSERT_NE(hostage, nullptr);
        ObjectLists::AddPlayer(hostage);
        hostage->m_LifeState = 3;
        hostage->m_Position = c.at;
        hostage->m_Courage = 50.0f;
        hostages.push_back(hostage);
    }
    GunServer* gun = gunner->Gun();
    ASSERT_NE(gun, nullptr);
    ASSERT_GT(gun->RoundsAvailable(), 0);
    const int32_t before = gun->RoundsAvailable();
    for (int press = 0; press < 10 && gun->RoundsAvailable() == before; ++press) {
        gun->Update();  // chambers a round
        gun->OnFirePressed();
        Frame(0.01f);
    }
    ASSERT_LT(gun->RoundsAvailable(), before) << "the gun fired";
    for (size_t i = 0; i < hostages.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].hears)
            EXPECT_LT(hostages[i]->m_Courage, 50.0f);
        else
            EXPECT_FLOAT_EQ(hostages[i]->m_Courage, 50.0f);
    }
}

}  // namespace
