#include "object/movers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/destructible.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "object/world_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"

namespace {

// A Moveable that updates every 0.1 s, as the moving targets do.
class StepMoveable : public Moveable {
public:
    void OnInitialUpdate(uint32_t bits) override {
        Moveable::OnInitialUpdate(bits);
        g_pEngine->SetNextUpdate(m_hObject, 0.1f);
    }
    void OnUpdate() override {
        Moveable::OnUpdate();
        g_pEngine->SetNextUpdate(m_hObject, 0.1f);
    }
};
ClassDefinition g_StepMoveableClass =
    MakeClassDefinition<StepMoveable>("KnStepMoveable", &g_ClassDef_Moveable, 0, kntest::g_NoProps);

class MoversTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_PathCorner, &g_ClassDef_Mover, &g_ClassDef_Moveable,
                                      &g_ClassDef_BaseVirtual, &kntest::g_OrderListenerClass, &g_StepMoveableClass,
                                      &g_ClassDef_Destructible, &g_ClassDef_ModelCollisionBox};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        core().SetWorldPhysics(true);
    }
    // The live attachment of the object of this name, the last made; null if none.
    const standin::AttachmentRecord* AttachmentOf(const char* childName) {
        ObjectHandle found[1] = {};
        EXPECT_EQ(engine.FindNamedObjects(childName, found, 1), 1u);
        const standin::AttachmentRecord* last = nullptr;
        for (const standin::AttachmentRecord& record : engine.Attachments())
            if (record.child == found[0] && !record.removed) last = &record;
        return last;
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    ObjectHandle Corner(const char* name, const char* next, const char* x, const char* speed = "100") {
        return engine.CreateWorldObject(
            {"PathCorner", {{"Name", name}, {"Target", next}, {"Pos", std::string(x) + " 0 0"}, {"Speed", speed}}});
    }
    void Run(float seconds, float step = 0.1f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += step) engine.RunFrame(step);
    }
    float X(ObjectHandle object) {
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        return pos.x;
    }
    void Order(ObjectHandle target, ObjectHandle corner) {
        SendObjectOrder(nullptr, target, MID_SCRIPT_MOVE, 0, [&](EngineMessage* m) {
            m->WriteWord(65535);
            m->WriteObject(corner);
        });
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) texts.push_back(error.text);
        core().ClearErrors();
        return texts;
    }
};

// A, B, C, A is built as A, B, C; placed on A, each use or touch goes one leg
// on; a use while travelling does nothing.
TEST_F(MoversTest, AMoverGoesOneLegPerUseOrTouch) {
    Corner("A", "B", "0");
    Corner("B", "C", "100");
    Corner("C", "A", "300");
    engine.CreateWorldObject({"PathCorner", {{"Name", "B"}, {"Pos", "900 0 0"}}});  // a second B is not taken
    auto* mover = dynamic_cast<Mover*>(engine.HandleToObject(
        engine.CreateWorldObject({"Mover", {{"Name", "Lift"}, {"Target", "A"}, {"Speed", "100"}, {"Pos", "50 0 0"}}})));
    Run(0.1f);
    ASSERT_EQ(mover->m_Path.size(), 3u);
    EXPECT_FLOAT_EQ(X(mover->m_hObject), 0.0f);
    EXPECT_EQ(mover->m_State, Mover::kAtRest);

    struct Leg {
        bool touch;
        float seconds, x;
    } legs[] = {{false, 1.05f, 100.0f}, {true, 2.05f, 300.0f}, {false, 3.05f, 0.0f}, {true, 1.05f, 100.0f}};
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.x);
        if (leg.touch)
            mover->OnTouch(nullptr, 0);
        else
            SendObjectOrder(nullptr, mover->m_hObject, MID_ACTIVATE, 0);
        Run(0.5f, 0.05f);
        const uint32_t index = mover->m_Index;
        mover->OnActivate(nullptr);  // travelling: ignored
        EXPECT_EQ(mover->m_Index, index);
        Run(leg.seconds - 0.5f, 0.05f);
        EXPECT_NEAR(X(mover->m_hObject), leg.x, 5.0f);
        EXPECT_EQ(mover->m_State, Mover::kAtRest);
    }
}

// A breakable riding a mover is made again by a round reset, the mover is
// not: the breakable takes its place beside the mover where the mover now
// stands, as it was laid out beside it, not the spot it was laid out on.
TEST_F(MoversTest, ABreakableOnAMoverKeepsItsPlaceOnItAfterARoundReset) {
    engine.LoadWorld({}, {{"PathCorner", {{"Name", "A"}, {"Target", "B"}, {"Pos", "0 0 0"}}},
                          {"PathCorner", {{"Name", "B"}, {"Target", "A"}, {"Pos", "300 0 0"}}},
                          {"Mover", {{"Name", "Lift"}, {"Target", "A"}, {"Speed", "100"}}},
                          {"Destructible", {{"Name", "Pane"}, {"Parent", "Lift"}, {"Pos", "10 20 0"}}}});
    ObjectHandle lift[1] = {};
    ASSERT_EQ(engine.FindNamedObjects("Lift", lift, 1), 1u);
    Run(0.1f);
    const standin::AttachmentRecord* placed = AttachmentOf("Pane");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->parent, lift[0]);
    EXPECT_EQ(placed->offset, Vector3(10, 20, 0));
    SendObjectOrder(nullptr, lift[0], MID_ACTIVATE, 0);
    Run(3.5f, 0.05f);
    ASSERT_NEAR(X(lift[0]), 300.0f, 5.0f);
    const float liftX = X(lift[0]);

    engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
    core().FlushRemovals();
    const standin::AttachmentRecord* remade = AttachmentOf("Pane");
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(remade->parent, lift[0]);
    EXPECT_EQ(remade->offset, Vector3(10, 20, 0));
    Vector3 pane;
    engine.GetObjectPos(remade->child, &pane);
    EXPECT_EQ(pane, Vector3(liftX + 10.0f, 20, 0));
}

// A collision box follows its mover from the box's first update, when the
// mover stands on its first corner: it keeps the place beside it that it had
// then (laid out on that corner or off it). A round reset makes the box again
// where the level laid it out but leaves the mover where its last use took
// it: the box takes that same place beside the mover again.
TEST_F(MoversTest, ACollisionBoxOnAMoverKeepsItsPlaceOnItAfterARoundReset) {
    for (const char* laidOut : {"0 0 0", "-100 0 0"}) {
        SCOPED_TRACE(laidOut);
        engine.LoadWorld({}, {{"PathCorner", {{"Name", "A"}, {"Target", "B"}, {"Pos", "0 0 0"}}},
                              {"PathCorner", {{"Name", "B"}, {"Target", "A"}, {"Pos", "300 0 0"}}},
                              {"Mover", {{"Name", "Lift"}, {"Target", "A"}, {"Speed", "100"}, {"Pos", laidOut}}},
                              {"ModelCollisionBox", {{"Name", "Rail"}, {"Parent", "Lift"}, {"Pos", "10 20 0"}}}});
        ObjectHandle lift[1] = {};
        ASSERT_EQ(engine.FindNamedObjects("Lift", lift, 1), 1u);
        Run(0.1f);
        const standin::AttachmentRecord* placed = AttachmentOf("Rail");
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->parent, lift[0]);
        EXPECT_EQ(placed->offset, Vector3(10, 20, 0));
        SendObjectOrder(nullptr, lift[0], MID_ACTIVATE, 0);
        Run(3.5f, 0.05f);
        ASSERT_NEAR(X(lift[0]), 300.0f, 5.0f);
        const float liftX = X(lift[0]);

        engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
        core().FlushRemovals();
        Run(0.1f);
        const standin::AttachmentRecord* remade = AttachmentOf("Rail");
        ASSERT_NE(remade, nullptr);
        EXPECT_EQ(remade->parent, lift[0]);
        EXPECT_EQ(remade->offset, Vector3(10, 20, 0));
        Vector3 rail;
        engine.GetObjectPos(remade->child, &rail);
        EXPECT_NEAR(rail.x, liftX + 10.0f, 1e-3f);
        EXPECT_EQ(rail.y, 20.0f);
    }
}

// A speed of 0 never arrives: the mover stays at rest and schedules nothing;
// a first corner that is no corner leaves it where it stands.
TEST_F(MoversTest, AMoverThatCannotTravelStays) {
    Corner("A", "B", "0");
    Corner("B", "A", "100");
    engine.CreateWorldObject({"KnOrderListener", {{"Name", "NotACorner"}}});
    auto* still = dynamic_cast<Mover*>(
        engine.HandleToObject(engine.CreateWorldObject({"Mover", {{"Target", "A"}, {"Speed", "0"}}})));
    auto* lost = dynamic_cast<Mover*>(engine.HandleToObject(
        engine.CreateWorldObject({"Mover", {{"Target", "NotACorner"}, {"Pos", "7 0 0"}}})));
    Run(0.1f);
    for (Mover* mover : {still, lost}) SendObjectOrder(nullptr, mover->m_hObject, MID_ACTIVATE, 0);
    EXPECT_EQ(still->m_State, Mover::kAtRest);
    EXPECT_EQ(engine.GetNextUpdate(still->m_hObject), 0.0f);
    EXPECT_TRUE(lost->m_Path.empty());
    Run(1.0f);
    EXPECT_FLOAT_EQ(X(still->m_hObject), 0.0f);
    EXPECT_FLOAT_EQ(X(lost->m_hObject), 7.0f);
}

StepMoveable* MakeMoveable(standin::ServerEngine& engine) {
    return dynamic_cast<StepMoveable*>(
        engine.HandleToObject(engine.CreateWorldObject({"KnStepMoveable", {{"Name", "Target"}}})));
}

// A chain naming its first corner circles it with the "twice" report; one
// corner is reached and kept; a corner of speed 0 is jumped to.
TEST_F(MoversTest, AMoveableTravelsAndCirclesItsChain) {
    const ObjectHandle a = Corner("A", "B", "100");
    Corner("B", "C", "200");
    Corner("C", "A", "300", "0");
    StepMoveable* target = MakeMoveable(engine);
    Run(0.1f);
    Order(target->m_hObject, a);
    ASSERT_EQ(target->m_Path.size(), 3u);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Moveable::OnUpdate: The object Target tried to add PathCorner A to path twice.\nOnly one is supported.\n"});
    EXPECT_EQ(target->m_MoveState, Moveable::kTravelling);
    std::vector<uint32_t> reached;
    for (int i = 0; i < 60; ++i) {
        const uint32_t before = target->m_hCurrent ? target->m_Index : 99;
        engine.RunFrame(0.1f);
        if (target->m_Index != before) reached.push_back(before);
    }
    // A at 1 s, B 1 s later, C (speed 0) at once on the next update, then A again.
    ASSERT_GE(reached.size(), 4u);
    EXPECT_EQ(reached[0], 0u);
    EXPECT_EQ(reached[1], 1u);
    EXPECT_EQ(reached[2], 2u);
    EXPECT_EQ(reached[3], 0u);

    SendObjectOrder(nullptr, target->m_hObject, MID_STOP_MOVE, 0);
    const float stoppedAt = X(target->m_hObject);
    Run(1.0f);
    EXPECT_FLOAT_EQ(X(target->m_hObject), stoppedAt);
    EXPECT_EQ(target->m_MoveState, Moveable::kStopped);

    const ObjectHandle lone = Corner("Lone", "", "-100");
    Order(target->m_hObject, lone);
    Run(5.0f);
    EXPECT_FLOAT_EQ(X(target->m_hObject), -100.0f);
    EXPECT_EQ(target->m_MoveState, Moveable::kStopped);
    EXPECT_TRUE(Errors().empty()) << "an empty next name is no lookup";
}

// No object moves nothing; equal names take the first with its report; a
// non-corner cuts the chain; a message without its object is dropped.
TEST_F(MoversTest, AMoveableReportsAndCutsBadChains) {
    const ObjectHandle a = Corner("A", "Twin", "100");
    Corner("Twin", "Box", "200");
    Corner("Twin", "", "900");
    engine.CreateWorldObject({"KnOrderListener", {{"Name", "Box"}}});
    StepMoveable* target = MakeMoveable(engine);
    Run(0.1f);
    Order(target->m_hObject, nullptr);
    EXPECT_TRUE(target->m_Path.empty());
    EXPECT_EQ(target->m_MoveState, Moveable::kStopped);

    SendObjectOrder(nullptr, target->m_hObject, MID_SCRIPT_MOVE, 0, [](EngineMessage* m) { m->WriteWord(3); });
    EXPECT_EQ(target->m_MoveState, Moveable::kStopped);

    Order(target->m_hObject, a);
    ASSERT_EQ(target->m_Path.size(), 2u);
    EXPECT_FLOAT_EQ(X(target->m_Path[1]), 200.0f);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "Moveable::OnUpdate: The object Target found multiple pathcorners named Twin.\nOnly one is supported.\n",
                            "Moveable::OnUpdate: The object Target has non PathCorner Box.\n"}));
}

// Each re-aim turns one step of 0.1 s toward the corner's final rotation; a
// leg shorter than that turns all the way, never past it.
TEST_F(MoversTest, AMoveableTurnsTowardTheCornersRotation) {
    struct Case {
        const char* x;
        bool reached;
    } cases[] = {{"5", true}, {"1000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const ObjectHandle corner = engine.CreateWorldObject(
            {"PathCorner", {{"Target", ""}, {"Pos", std::string(c.x) + " 0 0"}, {"FinalRotation", "0 90 0"}}});
        StepMoveable* target = MakeMoveable(engine);
        engine.SetObjectRotation(target->m_hObject, Rotation());
        Order(target->m_hObject, corner);
        Rotation turned, wanted = PathCornerOf(corner)->GetFinalRotation();
        engine.GetObjectRotation(target->m_hObject, &turned);
        const float dot =
            std::fabs(turned.x * wanted.x + turned.y * wanted.y + turned.z * wanted.z + turned.w * wanted.w);
        if (c.reached)
            EXPECT_NEAR(dot, 1.0f, 1e-5f);
        else
            EXPECT_LT(dot, 0.9f);
        engine.RemoveAllObjects();
    }
}

// A corner where the object already stands counts as reached: ordered along
// a chain that starts at its spot, or with two corners on one spot, it goes
// on to the next corner instead of stopping there for good.
TEST_F(MoversTest, AMoveableGoesOnPastACornerWhereItStands) {
    struct Case {
        const char* name;
        const char* firstX;   // A; the object starts at 0
        const char* secondX;  // B
    } cases[] = {{"first corner at its spot", "0", "100"}, {"two corners on one spot", "100", "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle a = Corner("A", "B", c.firstX);
        Corner("B", "C", c.secondX);
        Corner("C", "", "300");
        StepMoveable* target = MakeMoveable(engine);
        Run(0.1f);
        Order(target->m_hObject, a);
        ASSERT_EQ(target->m_Path.size(), 3u);
        float farthest = 0.0f;  // after C it heads back to A
        for (int step = 0; step < 31; ++step) {  // 3.1 s: C is 3 s away at 100 a second
            engine.RunFrame(0.1f);
            farthest = std::max(farthest, X(target->m_hObject));
        }
        EXPECT_NEAR(farthest, 300.0f, 1.0f);
        engine.RemoveAllObjects();
    }
}

}  // namespace
