// Level objects together in a small world, through the readers that landed
// before them: a player's use trace, the bullet path and the crush relay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/buttons.h"
#include "object/class_registry.h"
#include "object/destructible.h"
#include "object/doors.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/player_damage_decals.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fight_world.h"
#include "tests/support/order_listener.h"

namespace {

// Formats a position as the space-separated text used for the "Pos" property; std::to_string gives
// six decimals, so (0, 2, 100) becomes "0.000000 2.000000 100.000000".
std::string At(const Vector3& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}

class LevelSceneTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        g_pObjectDLLEngine = &engine;
        // Place creates objects by class name, so a test that places another class needs its
        // definition in this list too.
        ClassDefinition* classes[] = {&g_ClassDef_DoorLink,     &g_ClassDef_BasicDoor,       &g_ClassDef_SlidingDoor,
                                      &g_ClassDef_RotatingDoor,  &g_ClassDef_BasicButton,     &g_ClassDef_Button,
                                      &g_ClassDef_Destructible,  &g_ClassDef_DestructibleModel, &kntest::g_OrderListenerClass,
                                      &g_ClassDef_Actor};
        engine.RegisterClasses(classes, std::size(classes));
        PlayerDamageDecalTable::Load();
        core().SetTime(10.0f);
        kntest::FightWorld::Options options;
        options.characterClass = &g_ClassDef_Player;
        options.wall = false;
        world = std::make_unique<kntest::FightWorld>(engine, options);
        gun = world->Arm(world->a, "AK 47");
        core().SetTime(20.0f);
        world->Settle();
    }
    void TearDown() override {
        // The world goes first, while the damage table is still loaded and the global engine
        // pointer is still set.
        world.reset();
        PlayerDamageDecalTable::Free();  // Load keeps it for later tests otherwise
        g_pObjectDLLEngine = nullptr;
        BoundEngineTest::TearDown();
    }

    // props is taken by value, so adding "Pos" leaves the caller's list untouched and one list can
    // serve several objects. dims are half extents. Each handle is appended to level, so its index
    // there is the order of placing.
    ObjectHandle Place(const char* cls, const Vector3& pos, const Vector3& dims, standin::PropertyValues props) {
        props.push_back({"Pos", At(pos)});
        const ObjectHandle object = engine.CreateWorldObject({cls, props});
        engine.Physics()->SetObjectDims(object, dims);
        level.push_back(object);
        return object;
    }
    void Run(float seconds) {
        // The small slack absorbs float error in the summed time: Run(0.02f) steps at t = 0 and
        // 0.01, then stops near 0.02 instead of risking a third frame.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) engine.RunFrame(0.01f);
    }
    void UseAt(const Vector3& point) {
        const Vector3 from = world->Eye(world->a);
        Vector3 direction = point - from;
        direction.SetLength(1.0f);
        world->a.actor->UseTrace(from, direction);
    }
    void ShootAt(const Vector3& point) {
        const Vector3 aim = point - world->Eye(world->a);
        // Reset before each shot, so that a second shot starts from the same value as the first.
        gun->m_Recovery = 1.0f;
        // Scales the aim to unit length, so the point must differ from the eye position.
        world->ReportShot(gun, world->a, aim * (1.0f / aim.Length()));
    }
    // Gives null for an object that is not a BasicDoor, so pass only door handles.
    BasicDoor* DoorOf(ObjectHandle object) { return dynamic_cast<BasicDoor*>(engine.HandleToObject(object)); }
    void MoveAlpha(const Vector3& pos) { engine.SetObjectPos(world->a.object, pos); }

    std::unique_ptr<kntest::FightWorld> world;
    GunServer* gun = nullptr;
    std::vector<ObjectHandle> level;
};

// A use trace and 132 open a door; a bullet damages a window and a model,
// not after MID_SET_ACTIVE 1.
TEST_F(LevelSceneTest, UseTracesAndBulletsReachDoorsAndBreakables) {
    const Vector3 doorAt(0, kntest::FightWorld::kHalfHeight, 100);
    BasicDoor* door = DoorOf(Place("SlidingDoor", doorAt, {32, 56, 4}, {{"TM_Use", "1"}, {"Speed", "0"}, {"Rotation", "0 90 0"}}));
    Run(0.02f);
    UseAt(doorAt);
    Run(0.02f);
    EXPECT_EQ(door->m_PositionState, 1);
    // The door spans x -32 to 32 at z 100, so it is taken away before shots go to targets further
    // out at z 150.
    engine.RemoveObject(door->m_hObject);
    core().FlushRemovals();

    // The geometry case runs last because its leftover faces would stand where the model is
    // placed.
    for (const char* cls : {"DestructibleModel", "Destructible"}) {  // the geometry's faces stay behind
        SCOPED_TRACE(cls);
        const Vector3 at(-40, kntest::FightWorld::kHalfHeight, 150);
        const bool geometry = std::string(cls) == "Destructible";
        // World geometry meets a bullet with its faces, a model with its box.
        const ObjectHandle object = Place(cls, at, geometry ? Vector3() : Vector3(12, 12, 12), {{"Health", "1000"}});
        if (geometry) core().SetPolyObject(core().AddBox(at - Vector3(12, 12, 12), at + Vector3(12, 12, 12), 22), object);
        Run(0.02f);
        DestructiblePart* part = FindDestructiblePart(object);
        ShootAt(at);
        // Comparing with the measured health keeps the test free of the gun's exact damage.
        const float afterOne = part->m_CurrentHealth;
        EXPECT_LT(afterOne, 1000.0f);
        EngineMessage* message = NewServerMessage();
        message->WriteByte(1);
        engine.SendToObject(message, MID_SET_ACTIVE, nullptr, object, 0);
        message->Release();
        // No frame runs between the message and this shot, so the message has to take effect at
        // once.
        ShootAt(at);
        EXPECT_EQ(part->m_CurrentHealth, afterOne);
        engine.RemoveObject(object);
        core().FlushRemovals();
    }
}

// A player presses a button that opens a linked pair of doors, stands in the
// doorway while they close (without rebound they pause and go on, with
// rebound they turn back), walks on; a crate in the way breaks and credits
// its objective; the level leaves nothing behind.
TEST_F(LevelSceneTest, AButtonADoorPairAndABreakableInOneLevel) {
    for (bool rebound : {false, true}) {
        SCOPED_TRACE(rebound);
        // Counted on each pass with the player's world already built, so the final comparison
        // covers only what this pass adds.
        const size_t objectsBefore = core().LiveObjectCount();
        const size_t stringsBefore = core().LiveStringCount();
        const float h = kntest::FightWorld::kHalfHeight;
        // The first pass leaves the player at z 240, beyond the doors, so each pass starts by
        // moving back.
        MoveAlpha({0, h, 0});
        Place("DoorLink", {}, {}, {{"Name", "Pair"}});
        // At 200 units a second, 64 units take 0.32 s, which fits in the 0.5 s run after the
        // button press; the 1 s delay then ends during the following 1.2 s run.
        const standin::PropertyValues door = {{"Name", "Gate"},          {"DoorLink", "Pair"}, {"Speed", "200"},
                                              {"Distance", "64"},        {"Delay", "1"},       {"Rebound", rebound ? "1" : "0"},
                                              {"OpenTravelSound", "a.wav"}, {"CloseStopSound", "b.wav"}};
        standin::PropertyValues left = door, right = door;
        left.push_back({"Rotation", "0 -90 0"});
        right.push_back({"Rotation", "0 90 0"});
        // Centres at -32 and 32 with half widths of 32 make the doors meet at x 0, where the
        // player later stands. The braced list is evaluated left to right, so the left door always
        // enters level first.
        BasicDoor* doors[2] = {DoorOf(Place("SlidingDoor", {-32, h, 150}, {32, 56, 4}, left)),
                               DoorOf(Place("SlidingDoor", {32, h, 150}, {32, 56, 4}, right))};
        const Vector3 buttonAt(-60, h, 60);
        // Both doors are named "Gate", so a single target reaches the pair.
        Place("Button", buttonAt, {4, 4, 4}, {{"Target", "Gate"}, {"Delay", "0"}, {"Distance", "2"}});
        Place("KnOrderListener", {}, {}, {{"Name", "Goal"}});
        const ObjectHandle crate =
            Place("DestructibleModel", {0, h, 300}, {16, 16, 16}, {{"Health", "20"}, {"Objective", "Goal"}});
        // Index 4 follows the order of placing: link 0, left door 1, right door 2, button 3,
        // listener 4, crate 5. Another Place call before the listener shifts it.
        auto* goal = dynamic_cast<kntest::OrderListener*>(engine.HandleToObject(level[4]));
        Run(0.05f);

        UseAt(buttonAt);
        Run(0.5f);
        for (BasicDoor* d : doors) EXPECT_EQ(d->m_PositionState, 1);

        MoveAlpha({0, h, 150});  // in the doorway as the doors start closing
        Run(1.2f);
        for (BasicDoor* d : doors) {
            if (rebound) {
                EXPECT_EQ(d->m_TargetState, 1) << "turned back";
            } else {
                // The position state still reads open while the target is already closed: the
                // doors wait for the player without giving up the close.
                EXPECT_EQ(d->m_PositionState, 1);
                EXPECT_EQ(d->m_TargetState, 0) << "pausing and going on";
            }
        }
        // Clear of the doors at z 150 and short of the crate, which starts at z 284. Three seconds
        // also cover the rebound pass, where the doors may have to wait out another 1 s delay
        // before closing.
        MoveAlpha({0, h, 240});
        Run(3.0f);
        for (BasicDoor* d : doors) EXPECT_EQ(d->m_PositionState, 0) << "closed behind";

        // 25 damage exceeds the crate's health of 20, so one hit breaks it. The first argument is
        // the player, whom the listener must then report.
        UTIL_DamageObject(world->a.object, crate, 0, 25, 0, 0);
        EXPECT_TRUE(FindDestructiblePart(crate)->IsBroken());
        // ASSERT stops the test here on a wrong count, since the next line reads element 0.
        ASSERT_EQ(goal->heard.size(), 1u);
        EXPECT_EQ(goal->heard[0].object, world->a.object);

        for (ObjectHandle object : level) engine.RemoveObject(object);
        // Emptied so that the second pass fills level from index 0 again and level[4] is once more
        // the listener.
        level.clear();
        // Removals have to be flushed before the counts are compared.
        core().FlushRemovals();
        EXPECT_EQ(core().LiveObjectCount(), objectsBefore);
        EXPECT_EQ(core().LiveStringCount(), stringsBefore);
    }
}

}  // namespace
