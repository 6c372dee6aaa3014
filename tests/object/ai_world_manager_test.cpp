// The AI world manager's bookkeeping: the one instance and its reset, the
// update stagger, who registers on a spawn, what a death and a removal clear,
// releasing a bot from each role, buttons done, and handles that read as
// empty once their object is gone.
#include <gtest/gtest.h>

#include "common/util.h"
#include "object/ai_services.h"
#include "object/object_lists.h"
#include "tests/support/ai_world.h"

namespace {

using WM = aiWorldManager;

// Adds list lookups and a human player to the common AI world. Most tests call the WM notices
// themselves instead of waiting for the engine, so each notice can be checked on its own.
class AiWorldManagerTest : public kntest::AiWorldTest {
protected:
    // Walks the list from its start, a null cursor, handing each bot back to get the next until
    // null. The wanted pointer is compared by address and never dereferenced.
    static bool BotListed(const CharacterBase* c) {
        for (CharacterBase* b = ObjectLists::NextBot(nullptr, true); b; b = ObjectLists::NextBot(b, true))
            if (b == c) return true;
        return false;
    }
    // The same walk over the separate list that holds hostages and VIPs; a bot registered by a
    // spawn is looked for in the other one.
    static bool NpcListed(const CharacterBase* c) {
        for (CharacterBase* b = ObjectLists::NextNpc(nullptr, true); b; b = ObjectLists::NextNpc(b, true))
            if (b == c) return true;
        return false;
    }
    // A human player: a plain character of the team.
    Actor* MakeHuman(int32_t team, const Vector3& at) {
        Actor* human = MakeCharacter(at);
        if (human) human->SetTeam(team);
        return human;
    }
};

TEST_F(AiWorldManagerTest, ResetRestartsTheStaggerAndReseedsFromTheClock) {
    // Uses up a step of the stagger first; otherwise the 1.01 after the reset could simply be the
    // value of a fresh manager.
    WM::NextUpdateDelay();
    WM::Reset();
    // Each call answers 0.01 s more than the one before, which spreads the updates of bots that
    // ask one after another.
    EXPECT_FLOAT_EQ(WM::NextUpdateDelay(), 1.01f);
    EXPECT_FLOAT_EQ(WM::NextUpdateDelay(), 1.02f);
    EXPECT_FLOAT_EQ(WM::NextUpdateDelay(), 1.03f);

    // The same clock gives the same draws after each reset.
    WM::Reset();
    // The clock does not move between the two resets, so both seed the generator alike and the
    // first draw repeats.
    const uint32_t first = UTIL_Random();
    WM::Reset();
    EXPECT_EQ(UTIL_Random(), first);
}

TEST_F(AiWorldManagerTest, ANewManagerEmptiesTheBotListAndStartsAtTheDefaults) {
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
    // Listed directly, without a spawn notice, so this test does not depend on the game type rules
    // for registering.
    ObjectLists::AddBot(bot);
    WM::Shutdown();
    // Read straight after Shutdown, before another manager call. The getters below still answer
    // afterwards, with the defaults of a new manager.
    EXPECT_FALSE(BotListed(bot));
    EXPECT_FLOAT_EQ(WM::GetBotSight(), WM::kDefaultSight);
    EXPECT_FLOAT_EQ(WM::GetTransportSight(), WM::kDefaultSight);
    EXPECT_FLOAT_EQ(WM::NextUpdateDelay(), 1.01f);
}

// A bot is listed outside game types 0 and 4, while a hostage is listed in each type tried. To
// follow the human, the bot must also be on his team, be nearer than 500, not have specialty 3,
// and find him without a follower. Each failing case breaks a single one of these conditions.
TEST_F(AiWorldManagerTest, SpawnsRegisterByGameTypeAndBotsJoinANearFreeHumanTeamMate) {
    struct Case {
        const char* name;
        int32_t gameType;
        int32_t specialty;
        float distance;      // from the human
        int32_t humanTeam;   // the bot is on team 0
        bool humanHasFollower;
        bool listed;
        bool follows;
    };
    const Case cases[] = {
        {"multiplayer", 0, 0, 100.0f, 0, false, false, false},
        {"multiplayer alt", 4, 0, 100.0f, 0, false, false, false},
        {"single player near", 1, 0, 100.0f, 0, false, true, true},
        {"just inside 500", 1, 0, 499.0f, 0, false, true, true},
        {"beyond 500", 1, 0, 501.0f, 0, false, true, false},
        {"sniper", 1, 3, 100.0f, 0, false, true, false},
        {"other team", 1, 0, 100.0f, 1, false, true, false},
        {"human already led", 1, 0, 100.0f, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartShell(c.gameType);
        Actor* human = MakeHuman(c.humanTeam, Vector3());
        // The value 0x1 is not a real handle. It just makes the follower list non-empty, which is
        // what the "already led" case needs, and must never be resolved to an object.
        if (c.humanHasFollower) human->m_Followers.Insert(reinterpret_cast<void*>(0x1));
        aiPlayer* bot = MakeLiveBot(0, c.specialty, Vector3(c.distance, 0.0f, 0.0f));
        aiPlayer* hostage = PlaceAlive("Hostage", Vector3(0.0f, 0.0f, 900.0f));
        WM::OnActorSpawned(bot);
        WM::OnActorSpawned(hostage);
        EXPECT_EQ(BotListed(bot), c.listed);
        EXPECT_TRUE(NpcListed(hostage));
        // Compares two truths instead of two handles, so one line covers both the bots that must
        // follow and those that must not.
        EXPECT_EQ(bot->m_hLeader == human->m_hObject, c.follows);
        // Takes the fake entry out before the objects are destroyed, so no clean-up meets a handle
        // that belongs to nothing.
        human->m_Followers.Clear();
        engine.RemoveAllObjects();
        ObjectLists::Reserve();
    }
}

TEST_F(AiWorldManagerTest, DeathsAndRemovalsClearTheHumanRolesAndLists) {
    StartShell(1);
    Actor* human = MakeHuman(0, Vector3());
    WM::OnActorSpawned(human);
    EXPECT_EQ(WM::GetHumanPlayer(), human->m_hObject);
    EXPECT_EQ(WM::GetHumanTeam(), 0);
    // The death empties the human role and counts once. He has to be announced again below before
    // the removal can count, because after this call he is no longer the human player.
    WM::OnActorKilled(human);
    EXPECT_EQ(WM::GetHumanPlayer(), nullptr);
    EXPECT_EQ(WM::GetHumanDeaths(), 1);
    WM::OnActorSpawned(human);
    WM::OnActorRemoved(human);  // a spawn's own removal notice while he is the human
    EXPECT_EQ(WM::GetHumanDeaths(), 2);

    // On the other team and 2000 away, so the spawn rule for joining a human does not play a part.
    aiPlayer* bot = MakeLiveBot(1, 0, Vector3(2000.0f, 0.0f, 0.0f));
    WM::OnActorSpawned(bot);
    WM::SetRole(WM::ROLE_FLANKER, bot->m_hObject);
    WM::SetWounded(3, bot);
    // Death and removal clear different things: the role goes at once, while the bot list and the
    // wounded slot keep the bot until it is removed.
    WM::OnActorKilled(bot);
    EXPECT_EQ(WM::GetRole(WM::ROLE_FLANKER), nullptr);
    EXPECT_TRUE(BotListed(bot)) << "a death keeps the bot listed";
    EXPECT_TRUE(WM::IsWounded(bot));
    WM::OnActorRemoved(bot);
    EXPECT_FALSE(BotListed(bot));
    EXPECT_FALSE(WM::IsWounded(bot));
}

// Neither OnActorKilled nor OnActorRemoved is called here. Destroying the objects has to take them
// off the lists by itself, and the manager's stored handles have to resolve to nothing.
TEST_F(AiWorldManagerTest, ABotDestroyedWithoutNoticeLeavesTheListsAndItsRolesReadEmpty) {
    StartShell(1);
    aiPlayer* bot = MakeLiveBot(1, 0, Vector3());
    aiPlayer* hostage = PlaceAlive("Hostage", Vector3(0.0f, 0.0f, 900.0f));
    WM::OnActorSpawned(bot);
    WM::OnActorSpawned(hostage);
    WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
    WM::SetObjective(WM::OBJ_HOSTAGE, hostage->m_hObject);
    engine.RemoveObject(bot->m_hObject);
    engine.RemoveObject(hostage->m_hObject);
    // RemoveObject is followed by this flush so that the removals are carried out before the lists
    // and roles are read.
    core().FlushRemovals();
    EXPECT_EQ(ObjectLists::NextBot(nullptr, true), nullptr);
    EXPECT_EQ(ObjectLists::NextNpc(nullptr, true), nullptr);
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    EXPECT_EQ(WM::GetObjective(WM::OBJ_HOSTAGE), nullptr);
}

TEST_F(AiWorldManagerTest, ReleasingABotFreesItFromEachRole) {
    struct Case {
        const char* name;
        WM::Role role;
        bool clearsButtonsA;
        bool clearsButtonsB;
    };
    const Case cases[] = {
        {"task bot A", WM::ROLE_TASK_A, true, false}, {"task bot B", WM::ROLE_TASK_B, false, true},
        {"joiner", WM::ROLE_JOINER, false, false},    {"cover team 0", WM::ROLE_COVER_0, false, false},
        {"cover other", WM::ROLE_COVER_OTHER, false, false}, {"flanker", WM::ROLE_FLANKER, false, false},
        {"hunter", WM::ROLE_HUNTER, false, false},
    };
    StartShell(1);
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
    aiPlayer* other = MakeLiveBot(0, 0, Vector3(100.0f, 0.0f, 0.0f));
    aiPlayer* vip = PlaceAlive("VIP", Vector3(0.0f, 0.0f, 200.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills each role with the other bot before one is given to the bot under test. A release
        // that cleared too much would then show as a null where the other bot's handle should be.
        // Filling again on each pass also restores what the previous release emptied.
        for (int32_t r = 0; r < WM::kRoleCount; ++r) WM::SetRole(static_cast<WM::Role>(r), other->m_hObject);
        WM::SetRole(c.role, bot->m_hObject);
        // Relies on the button objectives being consecutive enumerators from A to the point of B.
        // The VIP merely serves as an existing object to store in them.
        for (int32_t o = WM::OBJ_BUTTON_A; o <= WM::OBJ_BUTTON_B_POINT; ++o)
            WM::SetObjective(static_cast<WM::Objective>(o), vip->m_hObject);
        WM::SetObjective(WM::OBJ_VIP, vip->m_hObject);
        vip->SetLeader(bot->m_hObject, 0);
        ASSERT_EQ(vip->m_hLeader, bot->m_hObject);
        WM::ReleaseBot(bot);
        EXPECT_EQ(vip->m_hLeader, nullptr) << "the VIP stops following";
        for (int32_t r = 0; r < WM::kRoleCount; ++r)
            EXPECT_EQ(WM::GetRole(static_cast<WM::Role>(r)), r == c.role ? nullptr : other->m_hObject) << r;
        // Button objectives go with the task role: releasing task bot A clears A's and leaves B's,
        // and the other way round. The remaining five roles touch neither.
        EXPECT_EQ(WM::GetObjective(WM::OBJ_BUTTON_A) == nullptr, c.clearsButtonsA);
        EXPECT_EQ(WM::GetObjective(WM::OBJ_BUTTON_B) == nullptr, c.clearsButtonsB);
        EXPECT_EQ(WM::IsTaskGiven(), false);
    }
}

// What counts is the team of the wounded, not the slot. Slots 0 and 5 hold team 0 and are emptied
// with that team's medic; slot 7 holds an enemy and stays, so the list is not simply wiped.
TEST_F(AiWorldManagerTest, ReleasingAMedicEmptiesItsTeamsWoundedList) {
    StartShell(1);
    aiPlayer* medic = MakeLiveBot(0, 4, Vector3());
    aiPlayer* mate = MakeLiveBot(0, 0, Vector3(100.0f, 0.0f, 0.0f));
    aiPlayer* mate2 = MakeLiveBot(0, 0, Vector3(200.0f, 0.0f, 0.0f));
    aiPlayer* enemy = MakeLiveBot(1, 0, Vector3(300.0f, 0.0f, 0.0f));
    WM::SetWounded(0, mate);
    WM::SetWounded(5, mate2);  // attended by another medic: emptied all the same
    WM::SetWounded(7, enemy);
    WM::ReleaseBot(medic);
    EXPECT_FALSE(WM::IsWounded(mate));
    EXPECT_FALSE(WM::IsWounded(mate2));
    EXPECT_TRUE(WM::IsWounded(enemy));
}

TEST_F(AiWorldManagerTest, AButtonDoneReleasesItsTaskBotOutsideTheMultiplayerTypes) {
    struct Case {
        int32_t gameType;
        int32_t button;  // 0 A, 1 B, 2 one button that both pairs name
        bool releasedA, releasedB;
    };
    // In the third case both pairs name the same button, so one notice has to release both task
    // bots; stopping at the first match would leave B. Types 0 and 4 keep their bots whichever
    // button is done.
    const Case cases[] = {{1, 0, true, false}, {1, 1, false, true}, {1, 2, true, true},
                          {0, 0, false, false}, {4, 1, false, false}};
    for (const Case& c : cases) {
        // Puts both numbers of a case into one: 41 means game type 4 with button B.
        SCOPED_TRACE(c.gameType * 10 + c.button);
        StartShell(c.gameType);
        aiPlayer* a = MakeLiveBot(0, 0, Vector3());
        aiPlayer* b = MakeLiveBot(1, 0, Vector3(100.0f, 0.0f, 0.0f));
        // Civilians take the place of the buttons, since the manager is given nothing but their
        // handles here.
        aiPlayer* buttonA = PlaceAlive("Civilian", Vector3(0.0f, 0.0f, 300.0f));
        aiPlayer* buttonB = PlaceAlive("Civilian", Vector3(0.0f, 0.0f, 600.0f));
        WM::SetRole(WM::ROLE_TASK_A, a->m_hObject);
        WM::SetRole(WM::ROLE_TASK_B, b->m_hObject);
        WM::SetObjective(WM::OBJ_BUTTON_A, buttonA->m_hObject);
        WM::SetObjective(WM::OBJ_BUTTON_B, c.button == 2 ? buttonA->m_hObject : buttonB->m_hObject);
        WM::OnButtonDone(c.button == 1 ? buttonB->m_hObject : buttonA->m_hObject);
        EXPECT_EQ(WM::GetTaskBot(0) == nullptr, c.releasedA);
        EXPECT_EQ(WM::GetTaskBot(1) == nullptr, c.releasedB);
        WM::Reset();
        StopShell();
        engine.RemoveAllObjects();
        ObjectLists::Reserve();
    }
}

TEST_F(AiWorldManagerTest, ADeadLeaderHandsItsSquadToItsFirstFollower) {
    StartShell(1);
    aiPlayer* leader = MakeLiveBot(0, 0, Vector3());
    aiPlayer* first = MakeLiveBot(0, 0, Vector3(50.0f, 0.0f, 0.0f));
    aiPlayer* second = MakeLiveBot(0, 0, Vector3(100.0f, 0.0f, 0.0f));
    first->SetLeader(leader->m_hObject, 0);
    second->SetLeader(leader->m_hObject, 0);
    // Both must really follow before the death, and in this order: the follower added first is the
    // one promoted.
    ASSERT_EQ(leader->m_Followers.Count(), 2);
    WM::OnActorKilled(leader);
    // The promoted bot must end up with no leader of its own, or it would still point at the dead
    // one while the second bot follows it.
    EXPECT_EQ(first->m_hLeader, nullptr);
    EXPECT_EQ(second->m_hLeader, first->m_hObject);
    EXPECT_EQ(first->m_Followers.IndexOf(second->m_hObject), 0);
}

// Once the hostage follows, it is no longer the one to fetch (the selection
// is empty): a leader that dies or leaves still lets it go, so that it can be
// fetched again, and a dead body is not led to the sector.
TEST_F(AiWorldManagerTest, AHostageOrVipLetsGoOfALeaderThatDiesOrLeaves) {
    // Runs the four combinations of killed or removed with bot or human leader, since each pair
    // takes its own path through the manager.
    for (const bool removed : {false, true})
        for (const bool humanLeader : {false, true}) {
            SCOPED_TRACE(testing::Message() << (humanLeader ? "human" : "bot") << (removed ? " removed" : " killed"));
            StartShell(3);
            Actor* leader = humanLeader ? MakeHuman(1, Vector3()) : MakeLiveBot(1, 0, Vector3());
            ASSERT_NE(leader, nullptr);
            // The plain character is given by hand the same life state 3 that the hostage and VIP
            // get below.
            if (humanLeader) leader->m_LifeState = 3;
            aiPlayer* hostage = PlaceAlive("Hostage", Vector3(60.0f, 0.0f, 0.0f), {{"AlliedTeam", "Blue"}});
            aiPlayer* vip = PlaceAlive("VIP", Vector3(0.0f, 0.0f, 60.0f), {{"AlliedTeam", "Blue"}});
            ASSERT_NE(hostage, nullptr);
            ASSERT_NE(vip, nullptr);
            for (aiPlayer* npc : {hostage, vip}) {
                npc->m_LifeState = 3;
                ObjectLists::AddNpc(npc);
                npc->SetLeader(leader->m_hObject, 0);
                ASSERT_EQ(npc->m_hLeader, leader->m_hObject);
            }
            // The hostage was taken while stepping aside and has gone back to its scare.
            hostage->m_State = AISTATE_PAUSE;
            // With no hostage objective set, the manager cannot find the follower through its
            // selection and has to reach it another way.
            ASSERT_EQ(WM::GetObjective(WM::OBJ_HOSTAGE), nullptr);
            if (removed)
                WM::OnActorRemoved(leader);
            else
                WM::OnActorKilled(leader);
            // The link is stored on both sides, so the leader's follower list and each follower's
            // handle and count have to be cleared together.
            EXPECT_EQ(leader->m_Followers.Count(), 0);
            for (aiPlayer* npc : {hostage, vip}) {
                EXPECT_EQ(npc->m_hLeader, nullptr) << npc->GetName();
                EXPECT_EQ(npc->m_Following, 0) << npc->GetName();
            }
            WM::Reset();
            StopShell();
            engine.RemoveAllObjects();
            ObjectLists::Reserve();
        }
}

}  // namespace

namespace {

// The bot holds the five helper roles at once, and asking for its next task must empty them. The
// human is never announced with OnActorSpawned and stands 400 away, inside the 500 used for
// joining at a spawn.
TEST_F(AiWorldManagerTest, TheNextTaskFreesTheHelperRolesAndTheJoinerFollowsAHuman) {
    StartShell(1);
    Actor* human = MakeHuman(0, Vector3(0.0f, 0.0f, 400.0f));
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
    for (WM::Role role : {WM::ROLE_JOINER, WM::ROLE_COVER_0, WM::ROLE_COVER_OTHER, WM::ROLE_FLANKER, WM::ROLE_HUNTER})
        WM::SetRole(role, bot->m_hObject);
    WM::AssignNextTask(bot);
    // Starts at ROLE_JOINER because the two task roles come before it in the enumeration, and
    // those are not checked here.
    for (int32_t r = WM::ROLE_JOINER; r < WM::kRoleCount; ++r)
        EXPECT_EQ(WM::GetRole(static_cast<WM::Role>(r)), nullptr) << r;
    EXPECT_EQ(bot->m_hLeader, human->m_hObject);
}

}  // namespace
