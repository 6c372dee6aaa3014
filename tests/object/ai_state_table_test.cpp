// The bot state table and its dispatcher: rows, priority order, freezing by
// blinding and gas, and the small operations that raise events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/ai_player.h"
#include "tests/support/ai_world.h"

namespace {

// A bot whose row handlers only note that they ran.
class DispatchBot : public aiPlayer {
public:
    // Each override appends its own state id instead of acting, so a test reads which handler ran,
    // and in what order, from m_Ran.
    void OnStateIdle() override { m_Ran.push_back(AISTATE_IDLE); }
    void OnStateGoto() override { m_Ran.push_back(AISTATE_GOTO); }
    void OnStateFollowLeader() override { m_Ran.push_back(AISTATE_FOLLOW_LEADER); }
    void OnStateNudge() override { m_Ran.push_back(AISTATE_NUDGE); }
    void OnStateAttack() override { m_Ran.push_back(AISTATE_ATTACK); }
    void OnStateHold() override { m_Ran.push_back(AISTATE_HOLD); }
    void OnStateMakeWay() override { m_Ran.push_back(AISTATE_MAKE_WAY); }
    void OnStateAttend() override { m_Ran.push_back(AISTATE_ATTEND); }
    void OnStateRepath() override { m_Ran.push_back(AISTATE_REPATH); }
    void OnStateChase() override { m_Ran.push_back(AISTATE_CHASE); }
    void OnStateOpenDoor() override { m_Ran.push_back(AISTATE_OPEN_DOOR); }
    void OnStateClimb() override { m_Ran.push_back(AISTATE_CLIMB); }
    void OnStateUseObject() override { m_Ran.push_back(AISTATE_USE_OBJECT); }
    void OnStateUseItem() override { m_Ran.push_back(AISTATE_USE_ITEM); }
    void OnStateThrowGrenade() override { m_Ran.push_back(AISTATE_THROW_GRENADE); }
    void OnStateEvadeGrenade() override { m_Ran.push_back(AISTATE_EVADE_GRENADE); }

    // Ids in the order the handlers ran. A bot starts with it empty and nothing here trims it, so
    // a test that steps the same bot through several cases has to clear it before the step it
    // measures.
    std::vector<int32_t> m_Ran;
};

PropertyDefinition g_DispatchNoProps[] = {NoProperty()};
// The C++ type derives from aiPlayer while the definition is given g_ClassDef_BaseVirtual. The
// name string must stay equal to the one MakeDispatchBot looks up, since that is how the engine
// finds this class.
ClassDefinition g_DispatchBotClass =
    MakeClassDefinition<DispatchBot>("KnDispatchBot", &g_ClassDef_BaseVirtual, 0, g_DispatchNoProps);

// Turns a state id into its row index by searching from the top. The two differ because rows stand
// in priority order: id 9, for example, is in row 1. An id without a row gives -1, which is not a
// valid index for EnterStateRow.
int32_t RowOf(int32_t state) {
    for (int32_t row = 0; row < kAiStateRowCount; ++row)
        if (g_AiStateTable[row].m_StateId == state) return row;
    return -1;
}

class AiStateTableTest : public kntest::AiWorldTest {
protected:
    // The base set-up comes first, then the bot class is added to that engine, so MakeDispatchBot
    // can create it by name. The count passed must match the length of the local array.
    void SetUp() override {
        AiWorldTest::SetUp();
        ClassDefinition* classes[] = {&g_DispatchBotClass};
        engine.RegisterClasses(classes, 1);
    }
    // Builds a bot through the engine rather than with new, so it gets a handle and goes through
    // the normal creation messages. Controllers and life state 3 are set by hand afterwards.
    // Returns null when the engine gives no DispatchBot.
    DispatchBot* MakeDispatchBot() {
        ObjectCreateRecord record;
        record.m_UserData = kBotCreateMarker;
        // A dynamic_cast yields null both for a null object and for an object of another type, so
        // the single check below covers both.
        auto* bot = dynamic_cast<DispatchBot*>(engine.CreateObject(engine.GetClass("KnDispatchBot"), &record));
        if (bot) {
            bot->CreateControllers();
            bot->SetLifeState(3);
        }
        return bot;
    }
};

// Pins the table with literal numbers instead of enumerators, so a renumbered state, a changed
// mask or a swapped row shows up here. Position matters as much as content, because an earlier row
// wins when several could take an event.
TEST_F(AiStateTableTest, RowsHoldTheirIdsMasksAndTimesInOrder) {
    struct Row {
        int32_t state;
        uint32_t mask;
        float time;
        bool handler;
    };
    // The bound comes from the real table. More initialisers than rows would not compile, and
    // missing ones would become zero rows that then fail the comparison with the real entries.
    const Row rows[kAiStateRowCount] = {
        {11, 0xFFFFFFFF, 0.0f, true}, {9, 0x1FE6EF, 0.0f, true},   {8, 0x11E7EF, 0.0f, true},
        {6, 0xA60B, 0.28f, true},     {15, 0x0, 1.0f, false},      {12, 0x101D02, 0.0f, true},
        {5, 0x1F271F, 0.0f, true},    {4, 0x1C260D, 0.08f, true},  {3, 0x12078E, 0.0f, true},
        {7, 0x12260F, 0.0f, true},    {2, 0x10E7EF, 0.0f, true},   {1, 0x400, 0.0f, false},
        {16, 0x10260F, 0.28f, true},  {17, 0x26CF, 0.0f, true},    {19, 0x82403, 0.0f, true},
        {20, 0x400, 0.0f, true},      {21, 0x400, 0.0f, true},     {23, 0x2401, 0.0f, true},
    };
    for (int32_t i = 0; i < kAiStateRowCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_AiStateTable[i].m_StateId, rows[i].state);
        EXPECT_EQ(g_AiStateTable[i].m_InterruptMask, rows[i].mask);
        EXPECT_FLOAT_EQ(g_AiStateTable[i].m_RowTime, rows[i].time);
        // Compares just whether a handler exists, not which one it is; ids 15 and 1 are the two
        // rows without one. Which handler runs for a state is left to the dispatch test below.
        EXPECT_EQ(g_AiStateTable[i].m_Handler != nullptr, rows[i].handler);
    }
}

// Pending bits count when the current row's mask lets at least one of them through. If none
// passes, the state stays, its own handler runs and the bits are kept. If one passes, the first
// suitable row in table order is entered, its handler runs in the same step and the pending bits
// are cleared, including those the mask had held back.
TEST_F(AiStateTableTest, PendingEventsPickTheRowByMaskAndPriority) {
    struct Case {
        const char* name;
        int32_t from;
        uint32_t pending;
        int32_t entered;  // the state after the step
        int32_t ran;      // the handler that ran (-1: none)
        uint32_t left;    // pending bits after the step
    };
    // Traced for the attack state: GOTO alone is not let through, so attack runs again and GOTO
    // stays pending. With DONE added the machine goes to idle and both bits are gone, so the goto
    // is lost rather than delayed.
    const Case cases[] = {
        {"nothing pending: the current handler", AISTATE_GOTO, 0x0, AISTATE_GOTO, AISTATE_GOTO, 0x0},
        {"goto in the attack stays pending", AISTATE_ATTACK, AIEVENT_GOTO, AISTATE_ATTACK, AISTATE_ATTACK,
         AIEVENT_GOTO},
        {"a masked bit drops the unmasked one", AISTATE_ATTACK, AIEVENT_GOTO | AIEVENT_DONE, AISTATE_IDLE,
         AISTATE_IDLE, 0x0},
        {"grenade before engage", AISTATE_GOTO, AIEVENT_GRENADE_NEAR | AIEVENT_ENGAGE, AISTATE_EVADE_GRENADE,
         AISTATE_EVADE_GRENADE, 0x0},
        {"bit 0x8 engages like ENGAGE", AISTATE_IDLE, 0x8, AISTATE_ATTACK, AISTATE_ATTACK, 0x0},
        {"follow before chase", AISTATE_IDLE, AIEVENT_FOLLOW | AIEVENT_CHASE, AISTATE_FOLLOW_LEADER,
         AISTATE_FOLLOW_LEADER, 0x0},
        {"hold before a push", AISTATE_GOTO, AIEVENT_HOLD | AIEVENT_PUSHED, AISTATE_HOLD, AISTATE_HOLD, 0x0},
        {"pushed", AISTATE_IDLE, AIEVENT_PUSHED, AISTATE_MAKE_WAY, AISTATE_MAKE_WAY, 0x0},
        {"touched attends", AISTATE_GOTO, AIEVENT_TOUCHED, AISTATE_ATTEND, AISTATE_ATTEND, 0x0},
        {"climb before blocked", AISTATE_GOTO, AIEVENT_CLIMB | AIEVENT_BLOCKED, AISTATE_CLIMB, AISTATE_CLIMB, 0x0},
        {"blocked nudges", AISTATE_GOTO, AIEVENT_BLOCKED, AISTATE_NUDGE, AISTATE_NUDGE, 0x0},
        {"a door", AISTATE_GOTO, AIEVENT_DOOR, AISTATE_OPEN_DOOR, AISTATE_OPEN_DOOR, 0x0},
        {"goto from idle", AISTATE_IDLE, AIEVENT_GOTO, AISTATE_GOTO, AISTATE_GOTO, 0x0},
        {"stuck repaths", AISTATE_GOTO, AIEVENT_STUCK, AISTATE_REPATH, AISTATE_REPATH, 0x0},
        {"target gone idles", AISTATE_CHASE, AIEVENT_TARGET_GONE, AISTATE_IDLE, AISTATE_IDLE, 0x0},
        {"use object", AISTATE_IDLE, AIEVENT_USE_OBJECT | AIEVENT_USE_ITEM, AISTATE_USE_OBJECT,
         AISTATE_USE_OBJECT, 0x0},
        {"use item", AISTATE_IDLE, AIEVENT_USE_ITEM | AIEVENT_THROW_GRENADE, AISTATE_USE_ITEM, AISTATE_USE_ITEM,
         0x0},
        {"defusing", AISTATE_USE_OBJECT, AIEVENT_THROW_GRENADE, AISTATE_THROW_GRENADE, AISTATE_THROW_GRENADE, 0x0},
        {"only done ends the item use", AISTATE_USE_ITEM, AIEVENT_GRENADE_NEAR, AISTATE_USE_ITEM, AISTATE_USE_ITEM,
         AIEVENT_GRENADE_NEAR},
        {"only done ends the defuse", AISTATE_THROW_GRENADE, AIEVENT_GRENADE_NEAR | AIEVENT_DONE, AISTATE_IDLE,
         AISTATE_IDLE, 0x0},
        {"never-raised bits stay", AISTATE_IDLE, 0x4 | 0x1000, AISTATE_IDLE, AISTATE_IDLE, 0x4 | 0x1000},
        {"attack keeps 0x1000 pending", AISTATE_ATTACK, 0x1000, AISTATE_ATTACK, AISTATE_ATTACK, 0x1000},
        {"the reserved row runs nothing", AISTATE_RESERVED15, AIEVENT_DONE, AISTATE_RESERVED15, -1, AIEVENT_DONE},
        {"the other reserved row ends on done", AISTATE_RESERVED1, AIEVENT_DONE, AISTATE_IDLE, AISTATE_IDLE, 0x0},
    };
    DispatchBot* bot = MakeDispatchBot();
    ASSERT_NE(bot, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EnterStateRow takes a row index, not a state id, hence the lookup. It also puts the
        // shared bot back to a known state whatever the previous case left behind.
        bot->EnterStateRow(RowOf(c.from));
        // Assigned rather than raised, so bits left by the previous case are overwritten instead
        // of being added to. This also allows bits such as 0x4 and 0x1000, which the table calls
        // never raised.
        bot->m_PendingEvents = c.pending;
        bot->m_Ran.clear();
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_State, c.entered);
        // The state id and the current row are read separately, and a transition has to move both
        // together.
        EXPECT_EQ(bot->GetStateRow()->m_StateId, c.entered);
        // The braces build a vector with one element of value c.ran, not a vector of c.ran
        // elements. Comparing the whole vector also proves that the old state's handler did not
        // run before the new one.
        EXPECT_EQ(bot->m_Ran, c.ran < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.ran});
        EXPECT_EQ(bot->m_PendingEvents, c.left);
    }
}

TEST_F(AiStateTableTest, MakingWayAndAttendingSetTheReleaseCheckForOneStep) {
    DispatchBot* bot = MakeDispatchBot();
    const struct {
        uint32_t event;
        int check;
    } cases[] = {{AIEVENT_PUSHED, 1}, {AIEVENT_ATTEND, 1}, {AIEVENT_GOTO, 0}};
    for (const auto& c : cases) {
        // Row 0 has the mask 0xFFFFFFFF, so its mask holds back none of the three events.
        bot->EnterStateRow(0);
        bot->m_ReleaseButtonCheck = 0;
        bot->RaiseEvent(c.event);
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_ReleaseButtonCheck, c.check) << c.event;
        // No event is raised before this second step; the flag must go back to 0 merely because a
        // step has passed.
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_ReleaseButtonCheck, 0) << "consumed at the next step";
    }
}

TEST_F(AiStateTableTest, BlindingAndGasFreezeTheMachineAndDropTheLeader) {
    struct Case {
        const char* name;
        // A plain function pointer is enough here because the lambdas capture nothing.
        void (*freeze)(aiPlayer*);
        float seconds;
    };
    const Case cases[] = {
        {"flash 0.5", [](aiPlayer* bot) { bot->Blind(0.5f); }, 10.0f},
        {"gas", [](aiPlayer* bot) { bot->Gas(); }, 7.5f},
        {"a first gas exposure", [](aiPlayer* bot) { bot->OnGasExposure(); }, 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the clock at the end of its freeze, so the time is put back
        // before the new bot is made and frozen.
        core().SetTime(100.0f);
        DispatchBot* bot = MakeDispatchBot();
        Actor* leader = MakeCharacter(Vector3(0.0f, 0.0f, 100.0f));
        bot->SetLeader(leader->m_hObject, 0);
        ASSERT_EQ(bot->m_hLeader, leader->m_hObject);
        bot->EnterStateRow(RowOf(AISTATE_GOTO));
        c.freeze(bot);
        EXPECT_EQ(bot->m_hLeader, nullptr);
        // Raised during the freeze. A machine that ran would go to idle on it, so it shows both
        // that the step is skipped and that the event survives until the freeze ends.
        bot->RaiseEvent(AIEVENT_DONE);
        // The two checks stand 0.01 s either side of the end. For gas that is 107.49, still
        // frozen, and 107.51, running again; for the 0.5 flash it is 109.99 and 110.01.
        core().SetTime(100.0f + c.seconds - 0.01f);
        bot->RunStateMachine();
        EXPECT_TRUE(bot->m_Ran.empty());
        EXPECT_EQ(bot->m_State, AISTATE_GOTO);
        EXPECT_EQ(bot->m_PendingEvents, AIEVENT_DONE) << "events wait out the freeze";
        EXPECT_EQ(bot->m_CommandFlags & 0x1, 0u) << "no path node ahead: no walking";
        core().SetTime(100.0f + c.seconds + 0.01f);
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_State, AISTATE_IDLE);
        EXPECT_EQ(bot->m_Ran, std::vector<int32_t>{AISTATE_IDLE});
    }
}

// A flash or gas taken just before the round ends is over with that round:
// the bot starts the next one awake, not stumbling about at its spawn.
TEST_F(AiStateTableTest, ARoundResetEndsBlindingAndGas) {
    const struct {
        const char* name;
        void (*freeze)(aiPlayer*);
    } cases[] = {
        {"flash", [](aiPlayer* bot) { bot->Blind(1.0f); }},
        {"gas", [](aiPlayer* bot) { bot->Gas(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetTime(100.0f);
        DispatchBot* bot = MakeDispatchBot();
        c.freeze(bot);
        // One second after the freeze began, well within the 7.5 s that gas lasts in the test
        // above, so the clock alone cannot explain why the handler runs again.
        core().SetTime(101.0f);
        bot->ResetRoundState();
        bot->ResetAI();
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_Ran, std::vector<int32_t>{AISTATE_IDLE});
    }
}

// A bot a medic gets back on its feet starts afresh from the idle row, the
// state its id reports: left in the row it went down in, it ran that row's
// handler with the targets cleared (at a door it had forgotten it stood for
// good) and the new route it was given stayed pending.
TEST_F(AiStateTableTest, ARevivedBotStartsFromTheIdleRow) {
    const int32_t downIn[] = {AISTATE_OPEN_DOOR, AISTATE_ATTACK, AISTATE_CLIMB, AISTATE_USE_ITEM,
                              AISTATE_THROW_GRENADE};
    for (int32_t state : downIn) {
        SCOPED_TRACE(state);
        DispatchBot* bot = MakeDispatchBot();
        bot->UpdateAI();  // the life state it was made with is seen
        bot->EnterStateRow(RowOf(state));
        // An update follows each change of life state, so the bot gets to see 4 before 3 returns.
        // Set back to back, the two calls would leave the value the last update had already seen.
        bot->SetLifeState(4);
        bot->UpdateAI();
        bot->SetLifeState(3);
        bot->UpdateAI();
        EXPECT_EQ(bot->m_State, AISTATE_IDLE);
        EXPECT_EQ(bot->GetStateRow()->m_StateId, AISTATE_IDLE);
        bot->RaiseEvent(AIEVENT_GOTO);
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_State, AISTATE_GOTO);
        // m_Ran is not cleared in this test, so the single entry also shows that none of the three
        // updates ran a handler, neither that of the row it went down in nor the idle one.
        EXPECT_EQ(bot->m_Ran, std::vector<int32_t>{AISTATE_GOTO});
    }
}

TEST_F(AiStateTableTest, RemovedObjectsClearTargetsInTurn) {
    DispatchBot* bot = MakeDispatchBot();
    Actor* other = MakeCharacter(Vector3(0.0f, 0.0f, 100.0f));
    // The handle is copied while the object exists, because the pointer must not be used once the
    // removal below has been flushed.
    const ObjectHandle object = other->m_hObject;
    bot->m_hTouchedBy = object;
    bot->m_hChaseTarget = object;
    bot->m_hAttackTarget = object;
    // A value other than -1, so the reset to -1 can be told apart from a node that was never set.
    bot->m_ChaseNode = 4;
    bot->OnObjectRemoved(object);
    EXPECT_EQ(bot->m_hTouchedBy, nullptr);
    EXPECT_EQ(bot->m_hChaseTarget, nullptr);
    EXPECT_EQ(bot->m_hAttackTarget, nullptr);
    EXPECT_EQ(bot->m_ChaseNode, -1);
    // The re-plan after the chase target went finds no target: done.
    EXPECT_EQ(bot->m_PendingEvents, AIEVENT_TARGET_GONE | AIEVENT_DONE);
    // A removed leader reads as none through its handle.
    bot->SetLeader(object, 0);
    engine.RemoveObject(object);
    core().FlushRemovals();
    EXPECT_EQ(engine.HandleToObject(bot->m_hLeader), nullptr);
}

// CanReact has a memory: an allowed call starts the 0.8 s wait that the next call is measured
// against. The calls and clock changes therefore form one sequence and cannot be reordered.
TEST_F(AiStateTableTest, ReactionsWaitWhileTheWalkingMarkIsOld) {
    DispatchBot* bot = MakeDispatchBot();
    core().SetTime(50.0f);
    bot->m_ReactionMark = 40.0f;
    EXPECT_TRUE(bot->CanReact());
    // Half a second after the allowed call at 50.0, and the mark of 40.0 is 10.5 s old, so both
    // conditions for refusing hold. Moving the mark to 49.0 makes it 1.5 s old and lifts the
    // refusal at the same time of day.
    core().SetTime(50.5f);
    EXPECT_FALSE(bot->CanReact()) << "within 0.8 s, and the mark more than 2.4 s old";
    bot->m_ReactionMark = 49.0f;
    EXPECT_TRUE(bot->CanReact()) << "a recent mark";
    // 0.9 s after the last allowed call at 50.5. The mark goes back to its old value, so just the
    // elapsed wait can explain the yes.
    core().SetTime(51.4f);
    bot->m_ReactionMark = 40.0f;
    EXPECT_TRUE(bot->CanReact()) << "0.8 s passed";
}

}  // namespace
