// Bots among others: the squad rules of following a leader, holding and its
// crouch, medics healing, the radio commands of a human, company callers,
// medic calls, noise alerts and the squads' consistency check. Radio answers
// are read as the team-mate listener's client receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "common/message_ids.h"
#include "object/ai_services.h"
#include "object/equip_item_server.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/server_sound_util.h"
#include "object/grenade_base.h"
#include "object/team.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_world.h"

namespace {

using WM = aiWorldManager;

// Specialty numbers as Bot() and SetSpecialty() take them. Bot() passes them straight to
// MakeLiveBot, so they must match the game's own numbering.
constexpr int kCommando = 0, kRecon = 1, kHeavy = 2, kSniper = 3, kMedic = 4;
// Bit of m_CommandFlags that the hold test reads after a step of OnStateHold: set while the holder
// crouches, clear while it stands.
constexpr uint32_t kCmdCrouchBit = 0x80;

// One radio call as a listener's client gets it. In these tests kind 18 is a yes, 19 a no, 14 the
// "in position" of a follower that stops, 4 a bot's call for a medic and 12 the reply to command
// 5. The speaker is a player index, not an object handle.
struct SquadRadio {
    int kind;
    int speaker;
    // Lets EXPECT_EQ compare whole vectors of calls, so a missing, extra or reordered answer fails
    // a test as well as a wrong one.
    bool operator==(const SquadRadio& o) const { return kind == o.kind && speaker == o.speaker; }
};

// Shared ground of the squad tests: builds bots and humans that are entered in the object lists,
// and reads back the radio. The sound, path and team helpers are reached through static calls
// rather than through the fixture, so SetUp and TearDown have to reset them around each test.
class AiSquadsTest : public kntest::AiWorldTest {
protected:
    void SetUp() override {
        kntest::AiWorldTest::SetUp();
        ServerSoundUtil::Reset();
        StartShell(1);
    }
    // Runs after tests that never called FreshLevel too, so freeing the path cache has to work
    // when none was created. The base teardown comes last because the lines before it belong to
    // this fixture.
    void TearDown() override {
        ServerSoundUtil::Reset();
        aiPathCache::Free();
        TeamMgr::Clear();
        kntest::AiWorldTest::TearDown();
    }
    // A fresh world with the AI level's graph: bots can be sent along the hall (x 0, z 0..300).
    void FreshLevel() {
        // Starts over in the middle of a test, so pointers and handles from before this call must
        // not be used afterwards. The old world goes first (paths, objects, lists, manager), then
        // the level is built, and only then do the teams, the path cache and the manager start on
        // it. m_nextIndex is not reset, so player indices stay unique across the cases of one
        // test.
        aiPathCache::Free();
        engine.RemoveAllObjects();
        ObjectLists::Free();
        ObjectLists::Reserve();
        WM::Shutdown();
        ServerSoundUtil::Reset();
        // Without this, calls left unread by the previous case would turn up in the next case's
        // Heard().
        core().ClearSentMessages();
        kntest::BuildAiLevel().Build(engine);
        TeamMgr::OnLevelStart();
        aiPathCache::Create("botlevel");
        WM::LevelStart();
    }
    // A bot in the bot list, with its own player index for the radio.
    aiPlayer* Bot(int32_t team, int32_t specialty, const Vector3& at) {
        // The order of Bot() calls is the order of the bot list. Several tests rely on it, for
        // example where the first medic or the first free candidate is the one asked, so moving a
        // Bot() line can change a result.
        aiPlayer* bot = MakeLiveBot(team, specialty, at);
        // Said() and Heard() tell speakers apart by this index alone, so each character needs its
        // own.
        bot->SetPlayerIndex(m_nextIndex++);
        ObjectLists::AddBot(bot);
        return bot;
    }
    // A human-like character of the team with a client: it hears its team's radio.
    Player* Human(int32_t team, const Vector3& at) {
        // Made by class name through the engine, then given by hand what a spawn would set: body,
        // position, eye height, life state, team and index. The eye is 30 above the position, so a
        // human placed at y 6 looks out at y 36, the height at which many tests place their bots.
        ObjectCreateRecord record;
        auto* human = dynamic_cast<Player*>(engine.CreateObject(engine.GetClass("Player"), &record));
        MakeSolid(human->m_hObject, at, Vector3(16.0f, 36.0f, 16.0f));
        human->m_Position = at;
        human->m_EyePosition = at + Vector3(0.0f, 30.0f, 0.0f);
        // Life states used in this file: 3 alive, 4 down, 5 dying, 6 dead, 10 waiting to come
        // back.
        human->m_LifeState = 3;
        human->SetTeam(team);
        human->SetPlayerIndex(m_nextIndex++);
        // The index was already advanced on the line before, so the client number is one above the
        // player index: the human with index 1 gets client 2. Without a client there is nobody to
        // receive the radio, which is why many tests create a human they never use again.
        human->m_hClient = engine.AddClient(static_cast<uint32_t>(m_nextIndex), "listener");
        ObjectLists::AddPlayer(human);
        return human;
    }
    // The radio calls heard so far (queued answers let out), then forgotten.
    std::vector<SquadRadio> Heard() {
        // Answers wait in a queue before they are sent, so the queue is run forward first.
        // Otherwise an answer given just now would be missing here and show up in a later call.
        ServerSoundUtil::UpdateRadioQueue(2.5f);
        std::vector<SquadRadio> calls;
        for (const auto& sent : core().SentWithId(MID_SOUND)) {
            standin::MessageDecoder sound(core(), sent);
            // The first byte tells which sort of sound message follows. Only quick messages carry
            // a kind and a speaker; the rest are skipped before their bytes are misread as such.
            if (sound.Byte() != ServerSoundUtil::kQuickMessage) continue;
            // The decoder moves on with each read, so the kind has to be read before the speaker.
            const int kind = sound.Byte();
            const int speaker = sound.Byte();
            calls.push_back({kind, speaker});
        }
        // Each call returns only what was said since the last one. That is why tests call Heard()
        // and drop the result before the step they check: it throws away the chatter of the setup.
        core().ClearSentMessages();
        return calls;
    }
    // The expected call for a character: the kind goes first in the braces, matching the field
    // order of SquadRadio.
    static SquadRadio Said(const CharacterBase* who, int kind) { return {kind, who->GetPlayerIndex()}; }
    void Follow(aiPlayer* bot, CharacterBase* leader) {
        // Setup shortcut with 1 as the second argument; the tests that check a bot's yes or no
        // call SetLeader themselves with 0.
        bot->SetLeader(leader->GetEngineObject(), 1);
        // Drops the events that taking a leader raised, so that later checks on m_PendingEvents
        // see only what the step under test adds.
        bot->m_PendingEvents = 0;
    }
    int m_nextIndex = 1;
};

// ---------------------------------------------------------------------------
// Following a leader

TEST_F(AiSquadsTest, ALeaderTakesTwoBotFollowersOfItsTeamAndAMedicTakesTheSecondPlace) {
    Player* human = Human(0, Vector3(0.0f, 0.0f, -200.0f));
    aiPlayer* leader = Bot(0, kCommando, Vector3());
    aiPlayer* first = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
    aiPlayer* second = Bot(0, kRecon, Vector3(120.0f, 0.0f, 0.0f));
    Heard();
    // Called directly rather than through Follow(), because the raised follow event and the spoken
    // yes are what is checked here.
    first->SetLeader(leader->m_hObject, 0);
    EXPECT_EQ(first->m_hLeader, leader->m_hObject);
    EXPECT_TRUE(first->m_PendingEvents & AIEVENT_FOLLOW);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(first, 18)}));
    // Fills the second place: the list is now first, second. Its yes is thrown away by the Heard()
    // below.
    second->SetLeader(leader->m_hObject, 0);
    Human(1, Vector3(0.0f, 0.0f, -300.0f));  // the other team hears its own bots
    Heard();

    struct Case {
        const char* name;
        int32_t team, specialty;
        bool joins;
        int answer;
    };
    // The order matters: the three refusals need the list to be full with first and second, and
    // the medic changes it, so the medic comes last.
    const Case cases[] = {
        {"another team's leader", 1, kRecon, false, 19},
        {"a third follower", 0, kRecon, false, 19},
        {"a sniper", 0, kSniper, false, 19},
        {"a medic takes the second place", 0, kMedic, true, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* asker = Bot(c.team, c.specialty, Vector3(0.0f, 0.0f, 80.0f));
        // Starts each asker without events, so that a refused one can be checked for having gained
        // none.
        asker->m_PendingEvents = 0;
        asker->SetLeader(leader->m_hObject, 0);
        EXPECT_EQ(asker->m_hLeader == leader->m_hObject, c.joins);
        // A single expected entry also proves that nobody else speaks, neither the leader nor the
        // follower that loses its place.
        EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(asker, c.answer)}));
        if (!c.joins) {
            EXPECT_EQ(asker->m_PendingEvents, 0u) << "a refused bot keeps its state";
        }
    }
    // The count stays at two although a third bot joined: the medic replaces the later follower,
    // and the one at index 0 keeps its place.
    EXPECT_EQ(leader->m_Followers.Count(), 2);
    EXPECT_EQ(leader->m_Followers.GetAt(0), first->m_hObject);
    EXPECT_EQ(second->m_hLeader, nullptr) << "the medic took its place";
    EXPECT_EQ(WM::CheckSquads(), "");
    (void)human;
}

TEST_F(AiSquadsTest, TheSameLeaderAgainStopsTheFollowerWithInPosition) {
    Human(0, Vector3(0.0f, 0.0f, -200.0f));
    aiPlayer* leader = Bot(0, kCommando, Vector3());
    aiPlayer* follower = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
    Follow(follower, leader);
    Heard();
    // Asking for the leader it already has works as a switch: the link is dropped, not renewed,
    // and the answer is 14 instead of 18.
    follower->SetLeader(leader->m_hObject, 0);
    EXPECT_EQ(follower->m_hLeader, nullptr);
    // The link is kept in three places: the follower's handle, its m_Following flag and the
    // leader's list. All three have to be cleared together.
    EXPECT_EQ(follower->m_Following, 0);
    EXPECT_EQ(leader->m_Followers.Count(), 0);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(follower, 14)}));
}

// A follower taken out leaves the squad on both sides: the leader's list and its own link.
TEST_F(AiSquadsTest, AFollowerKilledLetsGoOfItsLeader) {
    Human(0, Vector3(0.0f, 0.0f, -200.0f));
    aiPlayer* leader = Bot(0, kCommando, Vector3());
    aiPlayer* follower = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
    Follow(follower, leader);
    follower->Kill(nullptr, 255, 0);
    // The leader's side is checked first: a dead bot left in the list would still fill one of the
    // places for followers.
    EXPECT_EQ(leader->m_Followers.Count(), 0);
    EXPECT_EQ(follower->m_hLeader, nullptr);
    EXPECT_EQ(follower->m_Following, 0);
    EXPECT_EQ(WM::CheckSquads(), "");
}

// A squad split by a team change (auto-balance, a team flip, a human's
// choice) breaks up at the follower's next step, whichever of the two moved:
// following on, the bot would walk after an enemy and hold with him.
TEST_F(AiSquadsTest, AFollowerOrLeaderThatChangesTeamEndsTheSquad) {
    Human(0, Vector3(0.0f, 0.0f, -200.0f));
    // Each pass makes its own pair, and the pair of the first pass stays in the world. CheckSquads
    // in the second pass therefore covers both.
    for (const bool leaderMoves : {false, true}) {
        SCOPED_TRACE(leaderMoves ? "the leader moves" : "the follower moves");
        aiPlayer* leader = Bot(0, kCommando, Vector3());
        aiPlayer* follower = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
        Follow(follower, leader);
        (leaderMoves ? leader : follower)->SetTeam(1);
        // The team change alone is not what is checked. The squad has to be dissolved once this
        // one step has run, in both directions.
        follower->OnStateFollowLeader();
        EXPECT_EQ(follower->m_hLeader, nullptr);
        EXPECT_EQ(follower->m_Following, 0);
        EXPECT_EQ(leader->m_Followers.Count(), 0);
        EXPECT_EQ(WM::CheckSquads(), "");
    }
}

TEST_F(AiSquadsTest, ABotThatLeadsOthersHandsThemOnWhenItFollowsSomeone) {
    Human(0, Vector3(0.0f, 0.0f, -200.0f));
    aiPlayer* boss = Bot(0, kCommando, Vector3(0.0f, 0.0f, 300.0f));
    aiPlayer* leader = Bot(0, kHeavy, Vector3());
    aiPlayer* a = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
    aiPlayer* b = Bot(0, kRecon, Vector3(120.0f, 0.0f, 0.0f));
    Follow(a, leader);
    Follow(b, leader);
    // The leader has a and b when it starts to follow. It gives up its list: a, the first in it,
    // becomes free and leads, and b takes a as its leader. The result is two squads, boss with
    // leader and a with b, and no chain of three.
    Follow(leader, boss);
    EXPECT_EQ(leader->m_hLeader, boss->m_hObject);
    EXPECT_EQ(a->m_hLeader, nullptr);
    EXPECT_EQ(b->m_hLeader, a->m_hObject);
    EXPECT_EQ(WM::CheckSquads(), "");
    // A leader that follows one of its own followers is handed over and stays put.
    Follow(b, boss);
    // At this point b and the former leader both follow boss. If boss simply took b as its leader,
    // the two would follow each other in a circle, so boss has to end up with no leader at all.
    Follow(boss, b);
    EXPECT_EQ(boss->m_hLeader, nullptr);
    EXPECT_EQ(WM::CheckSquads(), "");
}

// A hostage led ahead of the bots in the list is no squad leader: the first
// bot behind it stops following, the others take that bot, and nobody
// answers NO, whether the leader follows someone new or dies.
TEST_F(AiSquadsTest, AHostageAheadInTheListIsPassedOverWhenTheSquadIsHandedOn) {
    Human(0, Vector3(0.0f, 0.0f, -200.0f));
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "the leader dies" : "the leader follows someone");
        aiPlayer* boss = Bot(0, kCommando, Vector3(0.0f, 0.0f, 300.0f));
        aiPlayer* leader = Bot(0, kCommando, Vector3());
        // Comes from PlaceAlive, not Bot(), so this helper does not enter it in the bot list. It
        // is led before a joins, which puts it at index 0.
        aiPlayer* hostage = PlaceAlive("Hostage", Vector3(0.0f, 0.0f, -60.0f));
        ASSERT_NE(hostage, nullptr);
        hostage->SetLeader(leader->m_hObject, 1);
        aiPlayer* a = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
        Follow(a, leader);
        // The case means nothing unless the hostage really stands ahead of the bot, so the order
        // is asserted before the leader leaves.
        ASSERT_EQ(leader->m_Followers.Count(), 2);
        ASSERT_EQ(leader->m_Followers.GetAt(0), hostage->m_hObject);
        Heard();
        if (dies)
            leader->Kill(nullptr, 255, 0);
        else
            Follow(leader, boss);
        EXPECT_EQ(a->m_hLeader, nullptr) << "the first bot follower follows nobody";
        // Checked from the old leader's side as well: a may not remain in the list of a leader it
        // no longer follows.
        EXPECT_EQ(leader->m_Followers.IndexOf(a->m_hObject), -1);
        // Other calls are allowed here, and so is silence; only a 19 fails.
        for (const SquadRadio& call : Heard()) EXPECT_NE(call.kind, 19) << "nobody says NO";
        EXPECT_EQ(WM::CheckSquads(), "");
    }
}

// ---------------------------------------------------------------------------
// Holding and medics

TEST_F(AiSquadsTest, AHolderCrouchesOnlyWithNothingAheadAndFollowersWatchApart) {
    aiPlayer* holder = Bot(0, kCommando, Vector3());
    // The look ahead depends on the forward vector, which is set by hand because the bot has not
    // thought yet. With nothing along +z the first step crouches.
    holder->m_Forward = Vector3(0.0f, 0.0f, 1.0f);
    holder->HoldAtGoal(Rotation(), 10.0f);
    holder->OnStateHold();
    EXPECT_TRUE(holder->m_CommandFlags & kCmdCrouchBit);
    // Stands 100 ahead of the holder, inside the 150 that keep it on its feet.
    Actor* wall = MakeCharacter(Vector3(0.0f, 30.0f, 100.0f));
    // Clears the first step's commands, so that the next check sees only what the second step
    // decides.
    holder->ClearActions();
    holder->OnStateHold();
    EXPECT_FALSE(holder->m_CommandFlags & kCmdCrouchBit) << "something within 150 ahead";
    (void)wall;

    // Two followers of a holding leader look to opposite sides.
    aiPlayer* leader = Bot(0, kCommando, Vector3(0.0f, 0.0f, -500.0f));
    // This group stands 500 away from the holder and its obstacle, so the two halves of the test
    // do not disturb each other.
    aiPlayer* first = Bot(0, kRecon, Vector3(-500.0f, 0.0f, -500.0f));
    aiPlayer* second = Bot(0, kRecon, Vector3(500.0f, 0.0f, -500.0f));
    Follow(first, leader);
    Follow(second, leader);
    // The leader arrives with a wait of 10, which makes it hold, and its arrival passes a hold
    // event to each follower. They are not told to hold directly.
    leader->m_GoalWait = 10.0f;
    leader->ArriveAtGoal();
    Rotation views[2];
    aiPlayer* pair[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(pair[i]->m_PendingEvents & AIEVENT_HOLD);
        // The view is read only after many steps, so a view that turns a little in each step has
        // had time to come to rest.
        for (int step = 0; step < 200; ++step) pair[i]->OnStateHold();
        views[i] = pair[i]->m_ViewRotation;
    }
    Vector3 r0, u0, f0, r1, u1, f1;
    engine.Math()->GetRotationVectors(views[0], &r0, &u0, &f0);
    engine.Math()->GetRotationVectors(views[1], &r1, &u1, &f1);
    // Dot product of the two level directions: 1 when they look the same way, 0 at right angles,
    // -1 when exactly opposite. Below -0.9 they are more than about 154 degrees apart. Height is
    // left out, so looking up or down does not count as looking apart.
    EXPECT_LT(f0.x * f1.x + f0.z * f1.z, -0.9f) << "the first and second look apart";
}

// A hostage that takes the leader joins the end of its list: the two bots
// holding before it still watch opposite sides.
TEST_F(AiSquadsTest, TwoHoldingFollowersLookApartWithAHostageBehindThem) {
    aiPlayer* leader = Bot(0, kCommando, Vector3(0.0f, 0.0f, -500.0f));
    aiPlayer* first = Bot(0, kRecon, Vector3(-500.0f, 0.0f, -500.0f));
    aiPlayer* second = Bot(0, kRecon, Vector3(500.0f, 0.0f, -500.0f));
    Follow(first, leader);
    Follow(second, leader);
    aiPlayer* hostage = PlaceAlive("Hostage", Vector3(0.0f, 0.0f, -560.0f));
    ASSERT_NE(hostage, nullptr);
    // Joins after both bots, so their places at index 0 and 1 do not move; the side a bot watches
    // must not come out differently because the list is longer.
    hostage->SetLeader(leader->m_hObject, 1);
    // A hostage can come on top of two bot followers, so code that reads this list must not assume
    // at most two entries.
    ASSERT_EQ(leader->m_Followers.Count(), 3);
    leader->m_GoalWait = 10.0f;
    leader->ArriveAtGoal();
    Vector3 forwards[2];
    aiPlayer* pair[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        for (int step = 0; step < 200; ++step) pair[i]->OnStateHold();
        Vector3 right, up;
        engine.Math()->GetRotationVectors(pair[i]->m_ViewRotation, &right, &up, &forwards[i]);
    }
    EXPECT_LT(forwards[0].x * forwards[1].x + forwards[0].z * forwards[1].z, -0.9f);
}

// A fight that breaks into a hold and outlasts it: back in the hub the hold
// still ends, once, and its end gives the bot its next task (here: the
// flanker slot it held is emptied); a task bot would otherwise keep its task
// slot with nothing left to do.
TEST_F(AiSquadsTest, AHoldThatAFightOutlastedStillEndsOnceWithTheNextTask) {
    aiPlayer* bot = Bot(0, kCommando, Vector3());
    Actor* enemy = MakeCharacter(Vector3(0.0f, 30.0f, 400.0f));
    enemy->SetTeam(1);
    core().SetTime(100.0f);
    // The role serves as the signal: nothing else in this test empties the flanker slot, so an
    // empty slot shows that the end of the hold was handled.
    WM::SetRole(WM::ROLE_FLANKER, bot->m_hObject);
    // At time 100 with a wait of 2, the hold is due to end at 102, while the bot is already in the
    // fight that starts below.
    bot->HoldAtGoal(Rotation(), 2.0f);
    bot->RunStateMachine();
    ASSERT_EQ(bot->m_State, AISTATE_HOLD);
    bot->Engage(enemy->m_hObject, 0);
    bot->RunStateMachine();
    ASSERT_EQ(bot->m_State, AISTATE_ATTACK);
    float now = 104.0f;  // the attack's 3 s end after the hold's 2 s
    // Time moves on before each step, so the first frame runs at 104.033, past both the end of the
    // hold at 102 and that of the attack at 103.
    const auto frame = [&] {
        core().SetTime(now += 0.033f);
        bot->RunStateMachine();
    };
    // Stops as soon as the slot is empty. Going through the hub may take more than one frame, so
    // up to four are allowed.
    for (int step = 0; step < 4 && WM::GetRole(WM::ROLE_FLANKER); ++step) frame();
    EXPECT_EQ(WM::GetRole(WM::ROLE_FLANKER), nullptr) << "the hold's end came";
    // Four more frames give a second end of the hold the chance to show itself, as another state
    // or a pending event.
    for (int step = 0; step < 4; ++step) frame();
    EXPECT_EQ(bot->m_State, AISTATE_IDLE) << "and only once";
    EXPECT_EQ(bot->m_PendingEvents, 0u);
}

// A bot with no leader does not wait on whoever touched it, nor does it take
// him up again while he stays against it: pressed every frame by a human or
// a walled-in bot who never moves (neither can make way for the other), it
// attends once and then walks its route. Once the contact has broken off,
// the next touch counts again.
TEST_F(AiSquadsTest, ABotThatLetGoOfAToucherWalksOnWhileItStaysAgainstIt) {
    // OnTouch takes the force as a 32-bit integer holding the bits of a float, so 1.0f is passed
    // as 0x3F800000 and not converted to the integer 1.
    const uint32_t force = std::bit_cast<uint32_t>(1.0f);
    for (const bool human : {true, false}) {
        SCOPED_TRACE(human ? "a human" : "a bot");
        FreshLevel();
        aiPlayer* bot = Bot(0, kCommando, Vector3(0.0f, 36.0f, 0.0f));
        engine.SetObjectRotation(bot->m_hObject, Rotation());  // facing +z
        ObjectHandle toucher = nullptr;
        if (human) {
            // The human presses from behind, 40 back from a bot that faces +z and wants to walk
            // that way.
            toucher = Human(0, Vector3(0.0f, 36.0f, -40.0f))->m_hObject;
        } else {
            // Walls on both sides of the bot ahead: it cannot step out of the toucher's line.
            core().AddBox(Vector3(40.0f, 0.0f, 50.0f), Vector3(50.0f, 200.0f, 150.0f));
            core().AddBox(Vector3(-30.0f, 0.0f, 50.0f), Vector3(-20.0f, 200.0f, 150.0f));
            // The other bot stands ahead in a gap that runs from x -20 to x 40. At x 10 it is in
            // the middle, with 30 to either wall.
            toucher = Bot(0, kCommando, Vector3(10.0f, 36.0f, 100.0f))->m_hObject;
        }
        // The touch raises a different event for each kind of toucher, though the course expected
        // afterwards is the same.
        const uint32_t event = human ? AIEVENT_TOUCHED : AIEVENT_ATTEND;
        // The node nearest the far end of the hall, so that the route leads past the toucher and
        // is still under way after the 30 frames.
        const int32_t goal = aiPathCache::Get()->FindNearestNode(0.0f, 10.0f, 300.0f, aiPlayer::kNearestNodeRadius);
        ASSERT_TRUE(bot->Goto(goal, 0.0f, Rotation()));
        float now = ServerTime();
        std::vector<int32_t> states;
        for (int frame = 0; frame < 30; ++frame) {
            core().SetTime(now += 0.033f);
            bot->OnTouch(toucher, force);
            if (frame == 0) {
                // Checked before the state machine runs, which would use the event up. Only the
                // first touch has to raise it.
                ASSERT_TRUE(bot->m_PendingEvents & event);
            }
            bot->ClearActions();
            bot->RunStateMachine();
            states.push_back(bot->m_State);
        }
        // The bot is touched in all 30 frames, about one second, but may spend just one of them
        // attending. More would mean that a lasting touch starts it again.
        EXPECT_EQ(std::count(states.begin(), states.end(), AISTATE_ATTEND), 1);
        EXPECT_EQ(states.back(), AISTATE_GOTO);
        // The stop in between must not cost the bot its route: it walks on to the node it was sent
        // to.
        EXPECT_EQ(bot->m_GoalNode, goal);
        // A full second without a touch ends the contact. The 0.033 between the frames above does
        // not, so those touches count as one.
        core().SetTime(now += 1.0f);
        bot->OnTouch(toucher, force);
        EXPECT_EQ(bot->m_hTouchedBy, toucher);
        EXPECT_TRUE(bot->m_PendingEvents & event);
    }
}

TEST_F(AiSquadsTest, AMedicHealsATeamMateWithinReachAndItselfWhileIdleOrHolding) {
    // Gives the bot an item numbered 68, the pack that the healing steps below work with. It goes
    // through the engine and the inventory like any other item.
    auto pack = [&](aiPlayer* bot) {
        ObjectCreateRecord record;
        auto* item = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
        item->SetItem(68, 0xFFFF, 0);
        bot->m_Inventory.AddItem(item);
    };
    aiPlayer* patient = Bot(0, kRecon, Vector3(0.0f, 0.0f, 100.0f));
    aiPlayer* medic = Bot(0, kMedic, Vector3());
    pack(medic);
    patient->m_Health = 40.0f;
    // The patient serves as the leader: MedicAttend and OnStateAttend find the one to heal through
    // that link.
    Follow(medic, patient);
    medic->OnStateAttend();
    EXPECT_TRUE(medic->HasAction(ACTION_FIRE)) << "within 150: the pack heals";
    medic->ClearActions();
    // Now 400 away and so beyond the reach of 150: the medic must walk forward, and must not fire
    // at the same time.
    patient->m_Position = Vector3(0.0f, 0.0f, 400.0f);
    medic->MedicAttend();
    EXPECT_TRUE(medic->HasAction(ACTION_FORWARD));
    EXPECT_FALSE(medic->HasAction(ACTION_FIRE));

    // Without a leader there is nobody else to look after, so the remaining steps show the medic
    // healing itself.
    medic->SetLeader(nullptr, 1);
    medic->m_Health = 30.0f;
    for (int state : {AISTATE_IDLE, AISTATE_HOLD}) {
        medic->ClearActions();
        medic->m_State = state;
        medic->m_GoalWait = 30.0f;
        medic->m_HoldStart = ServerTime();
        if (state == AISTATE_IDLE) {
            // For the idle pass the start lies far in the past: -100 plus the wait of 30 is long
            // over. For the hold pass it is now, so that the hold is still running when the step
            // is made.
            medic->m_HoldStart = -100.0f;
            medic->OnStateIdle();
        } else {
            medic->OnStateHold();
        }
        EXPECT_TRUE(medic->HasAction(ACTION_BIT_10000)) << state;
    }
}

// A medic healed back to full while idle or holding puts the pack away: with
// the pack in hand it takes up no fight, so it would stand unarmed there.
TEST_F(AiSquadsTest, AMedicHealedToFullPutsThePackAwayWhileIdleOrHolding) {
    Bot(1, kCommando, Vector3(0.0f, 0.0f, 300.0f));  // an enemy in front
    for (int state : {AISTATE_IDLE, AISTATE_HOLD}) {
        SCOPED_TRACE(state);
        aiPlayer* medic = Bot(0, kMedic, Vector3());
        ObjectCreateRecord record;
        auto* rifle = dynamic_cast<ItemBase*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        auto* pack = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
        ASSERT_TRUE(rifle && pack);
        rifle->SetItemId(20);
        pack->SetItem(68, 0xFFFF, 0);
        // The rifle must land in slot 0, because the last check recognises it by that number.
        ASSERT_EQ(medic->m_Inventory.AddItem(rifle), 0);
        const uint8_t packSlot = medic->m_Inventory.AddItem(pack);
        // The pack is in hand from the start, so putting it away has to be the bot's own doing.
        medic->m_Inventory.SelectSlot(packSlot);
        medic->m_Health = 30.0f;
        medic->m_State = state;
        medic->m_GoalWait = 30.0f;
        medic->m_HoldStart = state == AISTATE_IDLE ? -100.0f : ServerTime();
        const auto step = [&] {
            medic->ClearActions();
            if (state == AISTATE_IDLE)
                medic->OnStateIdle();
            else
                medic->OnStateHold();
        };
        // First step while wounded: the medic heals itself and must keep the pack in hand despite
        // the enemy in front of it.
        step();
        EXPECT_TRUE(medic->HasAction(ACTION_BIT_10000)) << "wounded, it heals itself";
        EXPECT_EQ(medic->m_Inventory.GetCurrentSlot(), packSlot);
        // Uses the bot's own cap and not a fixed number, since full health is whatever
        // GetHealthCap says for it.
        medic->m_Health = medic->GetHealthCap();
        step();
        EXPECT_FALSE(medic->HasAction(ACTION_BIT_10000));
        // Changing slots may still be under way after one step, so slot 0 counts either as the
        // current slot or as the next one.
        EXPECT_TRUE(medic->m_Inventory.GetCurrentSlot() == 0 || medic->m_Inventory.GetNextSlot() == 0)
            << "healed, the rifle comes to hand";
    }
}

// ---------------------------------------------------------------------------
// Radio commands

TEST_F(AiSquadsTest, RegroupFormsSquadsOfAtMostTwoWithoutSnipersOrTheHumansFollowers) {
    Player* human = Human(0, Vector3(0.0f, 0.0f, -100.0f));
    aiPlayer* c1 = Bot(0, kCommando, Vector3());
    aiPlayer* c2 = Bot(0, kCommando, Vector3(100.0f, 0.0f, 0.0f));
    aiPlayer* recons[3];
    // Three recons for two commandos: with at most two each, they can only split as two and one.
    for (int i = 0; i < 3; ++i) recons[i] = Bot(0, kRecon, Vector3(50.0f * i, 0.0f, 50.0f));
    aiPlayer* sniper = Bot(0, kSniper, Vector3(0.0f, 0.0f, 80.0f));
    aiPlayer* humans = Bot(0, kRecon, Vector3(0.0f, 0.0f, -60.0f));
    Follow(humans, human);
    Heard();
    // Command 0 is the regroup. The bot that follows the human is on the same team and nearby, but
    // already has a leader and must keep it.
    WM::OnRadioCommand(human, 0);
    EXPECT_LE(c1->m_Followers.Count(), 2);
    EXPECT_LE(c2->m_Followers.Count(), 2);
    // Exactly three, which means that all the recons are placed and that the sniper, the human's
    // follower and the commandos themselves are not counted in.
    EXPECT_EQ(c1->m_Followers.Count() + c2->m_Followers.Count(), 3);
    EXPECT_EQ(sniper->m_hLeader, nullptr);
    EXPECT_EQ(humans->m_hLeader, human->m_hObject);
    for (aiPlayer* r : recons) EXPECT_NE(r->m_hLeader, nullptr);
    EXPECT_EQ(WM::CheckSquads(), "");
}

TEST_F(AiSquadsTest, TeamWideCommandsReachTheirBots) {
    Player* human = Human(0, Vector3(0.0f, 0.0f, -100.0f));
    aiPlayer* fighter = Bot(0, kCommando, Vector3());
    aiPlayer* sniper = Bot(0, kSniper, Vector3(200.0f, 0.0f, 0.0f));
    aiPlayer* task = Bot(0, kRecon, Vector3(400.0f, 0.0f, 0.0f));
    aiPlayer* enemy = Bot(1, kRecon, Vector3(600.0f, 0.0f, 0.0f));
    // A bot with a task role must stay out of the retreat of command 1 but still obey the pace
    // commands.
    WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);
    Heard();
    // Retreat: the fighter is 100 from the sender, the sniper about 224 and the task bot about
    // 412. The sniper and the task bot are passed over, so the fighter is the one that answers.
    WM::OnRadioCommand(human, 1);
    EXPECT_EQ(fighter->m_Retreating, 1);
    EXPECT_EQ(sniper->m_Retreating, 0);
    EXPECT_EQ(task->m_Retreating, 0);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(fighter, 18)})) << "the nearest answers";

    // Hurry reaches the whole team, snipers and task bots too, and calls off a retreat that is
    // still on.
    WM::OnRadioCommand(human, 2);
    for (aiPlayer* bot : {fighter, sniper, task}) {
        EXPECT_EQ(bot->m_Hurry, 1);
        EXPECT_EQ(bot->m_Retreating, 0);
    }
    EXPECT_EQ(enemy->m_Hurry, 0);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(fighter, 18)})) << "the first in list order";
    // Command 3 takes the hurry of command 2 back.
    WM::OnRadioCommand(human, 3);
    EXPECT_EQ(sniper->m_Hurry, 0);
    Heard();
    WM::OnRadioCommand(human, 5);
    std::vector<int> speakers;
    // A call of another kind is written as -1, which no player index equals, so it fails the
    // comparison instead of passing unnoticed.
    for (const SquadRadio& r : Heard()) speakers.push_back(r.kind == 12 ? r.speaker : -1);
    // The order of the replies is not fixed here. The expected list is already sorted, because
    // indices rise in the order of creation: fighter, then sniper, then task.
    std::sort(speakers.begin(), speakers.end());
    EXPECT_EQ(speakers, (std::vector<int>{fighter->GetPlayerIndex(), sniper->GetPlayerIndex(), task->GetPlayerIndex()}));

    // None of these is a command for bots, and a negative index has to be harmless as well. One
    // check after the dead sender's command covers them all.
    for (int index : {18, 23, 200, -1}) WM::OnRadioCommand(human, index);
    human->m_LifeState = 5;
    WM::OnRadioCommand(human, 8);
    EXPECT_TRUE(Heard().empty()) << "answers, higher indices and a dead sender change nothing";
}

TEST_F(AiSquadsTest, HoldStopsOnlyTheSendersFollowersForOneDrawnTime) {
    Player* human = Human(0, Vector3(0.0f, 0.0f, -100.0f));
    aiPlayer* a = Bot(0, kRecon, Vector3());
    aiPlayer* b = Bot(0, kRecon, Vector3(100.0f, 0.0f, 0.0f));
    aiPlayer* other = Bot(0, kRecon, Vector3(200.0f, 0.0f, 0.0f));
    Follow(a, human);
    Follow(b, human);
    Rotation before;
    // Kept from before the command: the follower has to hold facing the way it already stood.
    engine.GetObjectRotation(a->m_hObject, &before);
    Heard();
    WM::OnRadioCommand(human, 10);
    EXPECT_EQ(a->m_hLeader, nullptr);
    EXPECT_EQ(b->m_hLeader, nullptr);
    EXPECT_FALSE(other->m_PendingEvents & AIEVENT_HOLD);
    EXPECT_TRUE(a->m_PendingEvents & AIEVENT_HOLD);
    // The wait is drawn once per command and shared, so both followers move on together. The range
    // is 16 to 23.8, with a little room for rounding at the top.
    EXPECT_FLOAT_EQ(a->m_GoalWait, b->m_GoalWait);
    EXPECT_GE(a->m_GoalWait, 16.0f);
    EXPECT_LE(a->m_GoalWait, 23.8f + 1e-4f);
    EXPECT_EQ(a->m_FacingRotation.w, before.w);
    // Each follower answers for itself, in the order in which they joined; the bot that does not
    // follow the sender stays silent.
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(a, 18), Said(b, 18)}));
}

TEST_F(AiSquadsTest, CircleSendsAFlankerOnlyForAnEnemyInViewAndInTheOpen) {
    struct Case {
        const char* name;
        Vector3 enemy;
        bool wall;
        bool sent;
    };
    // The second enemy lies 300 from the human at 50 degrees off his forward: 0.766 and 0.643 are
    // the sine and cosine, which gives x 229.8 and z 92.9. He is in the open, so only the angle
    // rules him out.
    const Case cases[] = {
        {"ahead", Vector3(0.0f, 36.0f, 300.0f), false, true},
        {"50 degrees off", Vector3(300.0f * 0.766f, 36.0f, -100.0f + 300.0f * 0.643f), false, false},
        {"behind a wall", Vector3(0.0f, 36.0f, 300.0f), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshLevel();
        Player* human = Human(0, Vector3(0.0f, 6.0f, -100.0f));
        engine.SetObjectRotation(human->m_hObject, Rotation());
        // Stands on the line from the human to the enemy ahead, and the first case still expects
        // it to be sent: a team-mate there does not hide the enemy.
        aiPlayer* friendly = Bot(0, kCommando, Vector3(0.0f, 36.0f, -60.0f));
        Bot(1, kRecon, c.enemy);
        // A body halfway down the hall takes the place of a wall, at the height of both the
        // human's eye and the enemy.
        if (c.wall) MakeCharacter(Vector3(0.0f, 36.0f, 150.0f));
        WM::OnRadioCommand(human, 9);
        EXPECT_EQ(WM::GetRole(WM::ROLE_FLANKER), c.sent ? friendly->m_hObject : nullptr);
        if (c.sent) {
            EXPECT_EQ(friendly->m_Hurry, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Company, joiners and medic calls

TEST_F(AiSquadsTest, ABusyCoverBotListsTheCallerWhoIsCalledAgainOnceWhenItIsDone) {
    Human(0, Vector3(0.0f, 0.0f, -300.0f));
    aiPlayer* cover = Bot(0, kCommando, Vector3(300.0f, 0.0f, 0.0f));
    aiPlayer* caller = Bot(0, kCommando, Vector3());
    Bot(0, kRecon, Vector3(100.0f, 0.0f, 0.0f));  // a free candidate
    // The role is set by hand: the bot counts as busy without having been sent anywhere, so the
    // request has to wait.
    WM::SetRole(WM::ROLE_COVER_0, cover->m_hObject);
    WM::RequestCompany(caller, 2);
    EXPECT_EQ(WM::GetCaller(0), caller->m_hObject);
    // A second request by the same caller must not take another place on the list.
    WM::RequestCompany(caller, 2);
    EXPECT_EQ(WM::GetCaller(1), nullptr) << "listed once";
    // Releasing does two things in order: it empties the slot, then calls for the waiting caller
    // again and strikes him off.
    WM::ReleaseBot(cover);
    EXPECT_EQ(WM::GetRole(WM::ROLE_COVER_0), nullptr);
    EXPECT_EQ(WM::GetCaller(0), nullptr) << "called again and taken out, whether or not a bot came";
}

// The waiting caller is served when the cover bot dies or its body goes,
// but never by that bot itself.
TEST_F(AiSquadsTest, ACoverBotThatDiesOrIsRemovedDownIsNotSentAgain) {
    for (const bool removedDown : {false, true}) {
        SCOPED_TRACE(removedDown ? "removed while down" : "killed");
        FreshLevel();
        Human(0, Vector3(0.0f, 6.0f, -150.0f));
        aiPlayer* cover = Bot(0, kHeavy, Vector3(-40.0f, 36.0f, 300.0f));
        aiPlayer* spare = Bot(0, kRecon, Vector3(40.0f, 36.0f, 300.0f));
        aiPlayer* caller = Bot(0, kCommando, Vector3(0.0f, 36.0f, 0.0f));
        aiPlayer* second = Bot(0, kCommando, Vector3(0.0f, 36.0f, 100.0f));
        WM::RequestCompany(caller, 2);
        // The cover bot stands first in the list, which is why it gets the slot ahead of the spare
        // one.
        ASSERT_EQ(WM::GetRole(WM::ROLE_COVER_0), cover->m_hObject);
        cover->m_PendingEvents = 0;
        cover->m_State = AISTATE_GOTO;  // walking to the caller: still free for the searches
        spare->m_PendingEvents = AIEVENT_GOTO;  // busy for now
        WM::RequestCompany(second, 2);
        ASSERT_EQ(WM::GetCaller(0), second->m_hObject);
        // Free again just before the cover bot drops out, so there is one proper candidate. The
        // cover bot itself would still look free if its life state were not considered.
        spare->m_PendingEvents = 0;
        // Two ways out of play that have to lead to the same search: a body that goes away while
        // down, and a kill.
        if (removedDown) {
            cover->m_LifeState = 4;
            cover->ReleaseItemsWhenDown();
        } else {
            cover->Kill(nullptr, -1, 0);
        }
        // The slot is filled again within the call above and the list is empty, with no further
        // request by the waiting caller.
        EXPECT_EQ(WM::GetRole(WM::ROLE_COVER_0), spare->m_hObject);
        EXPECT_EQ(spare->m_Hurry, 1);
        EXPECT_EQ(WM::GetCaller(0), nullptr);
    }
}

TEST_F(AiSquadsTest, AHumanWithTwoFollowersGetsOnlyTheJoinersYes) {
    Player* human = Human(0, Vector3(0.0f, 0.0f, -100.0f));
    aiPlayer* a = Bot(0, kRecon, Vector3());
    aiPlayer* b = Bot(0, kRecon, Vector3(60.0f, 0.0f, 0.0f));
    aiPlayer* joiner = Bot(0, kRecon, Vector3(600.0f, 0.0f, 0.0f));
    Follow(a, human);
    Follow(b, human);
    Heard();
    // His two places are taken and no joiner is under way, so the request ends without a word.
    WM::RequestCompany(human, 2);
    EXPECT_TRUE(Heard().empty()) << "no joiner out";
    // Setting the role is enough here; the joiner is 600 away and need not move to give its yes.
    WM::SetRole(WM::ROLE_JOINER, joiner->m_hObject);
    WM::RequestCompany(human, 2);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(joiner, 18)}));
}

TEST_F(AiSquadsTest, MedicCallsByCallerAndFirstMedic) {
    struct Case {
        const char* name;
        int callerSpecialty;  // -1: the human
        int callerLife;
        bool firstMedicDead;
        std::vector<int> heard;  // kinds, in order
    };
    // A bot's own call (4) comes first and then the medic's answer. For the human only the answer
    // is expected, since his command arrives from his client and is not called out again here.
    const Case cases[] = {
        {"a sniper bot never calls", kSniper, 3, false, {}},
        {"a medic never calls", kMedic, 3, false, {}},
        {"a wounded recon calls, the medic answers", kRecon, 3, false, {4, 18}},
        {"an incapacitated human's call reaches a medic", -1, 4, false, {18}},
        {"a dead first medic says no, no other is tried", kRecon, 3, true, {4, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshLevel();
        Player* listener = Human(0, Vector3(0.0f, 6.0f, 0.0f));
        // Listed first but farther away than the second medic, 300 against 250, so the cases show
        // that list order and not distance decides who is asked.
        aiPlayer* first = Bot(0, kMedic, Vector3(0.0f, 36.0f, 300.0f));
        aiPlayer* second = Bot(0, kMedic, Vector3(0.0f, 36.0f, 250.0f));
        if (c.firstMedicDead) first->m_LifeState = 6;
        CharacterBase* caller = nullptr;
        if (c.callerSpecialty < 0) {
            // Here the listener himself is the caller, and he has to be heard while he is down.
            listener->m_LifeState = c.callerLife;
            listener->m_Health = 10.0f;
            caller = listener;
        } else {
            aiPlayer* bot = Bot(0, c.callerSpecialty, Vector3(0.0f, 36.0f, 0.0f));
            bot->m_Health = 30.0f;
            caller = bot;
        }
        Heard();
        if (c.callerSpecialty < 0)
            WM::OnRadioCommand(listener, 4);
        else
            WM::FindMedic(caller);
        std::vector<int> kinds;
        for (const SquadRadio& r : Heard()) kinds.push_back(r.kind);
        EXPECT_EQ(kinds, c.heard);
        const bool answered = !c.heard.empty() && c.heard.back() == 18;
        // The two sorts of caller are remembered differently: a human as the open medic request, a
        // bot as an entry among the wounded. Neither may remain after a no.
        if (c.callerSpecialty < 0) {
            EXPECT_EQ(WM::GetMedicRequest(), answered ? listener->m_hObject : nullptr);
        }
        if (c.callerSpecialty >= 0) {
            EXPECT_EQ(WM::IsWounded(caller), answered);
        }
        EXPECT_EQ(second->m_Hurry, 0) << "the second medic is never asked";
    }
}

// The other side's wounded waiting for their own medic hold nobody back: the
// medic that answers yes goes.
TEST_F(AiSquadsTest, AMedicIsSentWhileOnlyTheOtherSidesWoundedWait) {
    FreshLevel();
    Human(0, Vector3(0.0f, 6.0f, -150.0f));
    Bot(1, kMedic, Vector3(40.0f, 36.0f, 300.0f));
    aiPlayer* enemy = Bot(1, kRecon, Vector3(40.0f, 36.0f, 250.0f));
    aiPlayer* medic = Bot(0, kMedic, Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* caller = Bot(0, kRecon, Vector3(0.0f, 36.0f, 0.0f));
    enemy->m_Health = caller->m_Health = 30.0f;
    // Puts the enemy in the first place of the wounded list, ahead of the caller that FindMedic
    // adds next.
    WM::SetWounded(0, enemy);
    Heard();
    WM::FindMedic(caller);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(caller, 4), Said(medic, 18)}));
    EXPECT_TRUE(WM::IsWounded(caller));
    EXPECT_TRUE(WM::IsWounded(enemy)) << "still waiting for its own medic";
    EXPECT_TRUE(medic->m_PendingEvents & AIEVENT_GOTO) << "the medic that said yes is on its way";
    EXPECT_EQ(medic->m_Hurry, 1);
}

TEST_F(AiSquadsTest, AHumanWhoSpawnsAloneGetsAJoinerThatTakesHimAsLeaderInSight) {
    FreshLevel();
    Player* human = Human(0, Vector3(0.0f, 6.0f, 0.0f));
    // The distances run against the outcome: the sniper is about 117 away, the commando about 257
    // and the recon 300. The farthest is chosen, so specialty comes before nearness.
    aiPlayer* commando = Bot(0, kCommando, Vector3(60.0f, 36.0f, 250.0f));
    aiPlayer* recon = Bot(0, kRecon, Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* sniper = Bot(0, kSniper, Vector3(-60.0f, 36.0f, 100.0f));
    WM::OnActorSpawned(human);
    EXPECT_EQ(WM::GetRole(WM::ROLE_JOINER), recon->m_hObject) << "specialists first, snipers never";
    EXPECT_EQ(recon->m_Hurry, 1);
    EXPECT_TRUE(recon->m_PendingEvents & AIEVENT_GOTO);
    EXPECT_EQ(Heard(), (std::vector<SquadRadio>{Said(recon, 18)}));
    // Skips the walk: JoinHuman is called directly from where the bot stands, with a clear view
    // down the hall.
    recon->m_PendingEvents = 0;
    recon->JoinHuman();
    EXPECT_EQ(recon->m_hLeader, human->m_hObject);
    // The role ends when the bot becomes a follower, which leaves it free for another joiner.
    EXPECT_EQ(WM::GetRole(WM::ROLE_JOINER), nullptr);
    EXPECT_EQ(commando->m_hLeader, nullptr);
    EXPECT_EQ(sniper->m_hLeader, nullptr);
}

TEST_F(AiSquadsTest, AHunterGoesForWhoeverTheHostageFollows) {
    FreshLevel();
    Player* human = Human(0, Vector3(0.0f, 6.0f, 0.0f));
    Bot(1, kSniper, Vector3(0.0f, 36.0f, 100.0f));
    Bot(1, kMedic, Vector3(0.0f, 36.0f, 150.0f));
    Bot(0, kRecon, Vector3(0.0f, 36.0f, 200.0f));
    // The farthest of the four, yet the only fit one: the sniper and the medic of its side are
    // passed over, and the recon before it belongs to the human's own team.
    aiPlayer* hunter = Bot(1, kRecon, Vector3(0.0f, 36.0f, 300.0f));
    WM::OnLeaderTaken(human->m_hObject);
    EXPECT_EQ(WM::GetRole(WM::ROLE_HUNTER), hunter->m_hObject);
    EXPECT_EQ(hunter->m_Hurry, 1);
    // Released while the hunted one remains: sent again.
    WM::ReleaseBot(hunter);
    EXPECT_EQ(WM::GetRole(WM::ROLE_HUNTER), hunter->m_hObject);
}

TEST_F(AiSquadsTest, AKilledHunterIsReplacedByTheNextNearestBot) {
    FreshLevel();
    Player* human = Human(0, Vector3(0.0f, 6.0f, 0.0f));
    aiPlayer* hunter = Bot(1, kRecon, Vector3(0.0f, 36.0f, 100.0f));
    aiPlayer* other = Bot(1, kRecon, Vector3(0.0f, 36.0f, 300.0f));
    WM::OnLeaderTaken(human->m_hObject);
    // At 100 this bot is nearer than the other at 300. The kill below must bring in the second
    // without a new call to OnLeaderTaken.
    ASSERT_EQ(WM::GetRole(WM::ROLE_HUNTER), hunter->m_hObject);
    hunter->Kill(nullptr, -1, 0);
    EXPECT_EQ(WM::GetRole(WM::ROLE_HUNTER), other->m_hObject);
    EXPECT_EQ(other->m_Hurry, 1);
}

// A hunter or cover bot that takes a leader gives its role up: the new
// hunter or cover is another bot, never the one now following (it would
// hold the role while it walks after its leader, and nobody else be sent).
TEST_F(AiSquadsTest, ARoleBotThatTakesALeaderIsNotSentBackIntoItsRole) {
    for (const bool hunter : {true, false}) {
        SCOPED_TRACE(hunter ? "the hunter" : "the cover bot");
        FreshLevel();
        Player* human = Human(0, Vector3(0.0f, 6.0f, 0.0f));
        const int32_t team = hunter ? 1 : 0;
        // Only the cover half needs a caller; the hunter half starts from the human whom a hostage
        // follows.
        aiPlayer* caller = hunter ? nullptr : Bot(0, kCommando, Vector3(0.0f, 36.0f, -100.0f));
        aiPlayer* busy = Bot(team, kRecon, Vector3(0.0f, 36.0f, 100.0f));
        aiPlayer* spare = Bot(team, kRecon, Vector3(0.0f, 36.0f, 300.0f));
        aiPlayer* leader = Bot(team, kCommando, Vector3(40.0f, 36.0f, 120.0f));
        const WM::Role role = hunter ? WM::ROLE_HUNTER : WM::ROLE_COVER_0;
        if (hunter) {
            WM::OnLeaderTaken(human->m_hObject);
        } else {
            WM::RequestCompany(caller, 2);
            ASSERT_EQ(WM::GetRole(role), busy->m_hObject);
            aiPlayer* second = Bot(0, kCommando, Vector3(0.0f, 36.0f, -200.0f));
            // The second caller is left waiting on purpose, so that giving up the slot starts a
            // new search at once, as the hunted human does in the other half.
            spare->m_PendingEvents = AIEVENT_GOTO;  // busy for now: the second caller waits
            WM::RequestCompany(second, 2);
            ASSERT_EQ(WM::GetCaller(0), second->m_hObject);
            spare->m_PendingEvents = 0;
        }
        ASSERT_EQ(WM::GetRole(role), busy->m_hObject);
        busy->m_PendingEvents = 0;
        busy->m_State = AISTATE_GOTO;  // on its way: free for the searches
        busy->SetLeader(leader->m_hObject, 0);
        EXPECT_EQ(busy->m_hLeader, leader->m_hObject);
        // Which bot takes over is left open, since the spare one and the leader may both be fit.
        // What counts is that the slot is filled and not by the follower.
        EXPECT_NE(WM::GetRole(role), nullptr) << "another bot takes the role";
        EXPECT_NE(WM::GetRole(role), busy->m_hObject);
        // A negative goal node means no destination. A route left over would pull the bot away
        // from its new leader.
        EXPECT_LT(busy->m_GoalNode, 0) << "the follower is sent nowhere";
        EXPECT_EQ(WM::CheckSquads(), "");
    }
}

TEST_F(AiSquadsTest, AFreeCoverSlotTakesTheFirstCandidateThatCanBeSent) {
    FreshLevel();
    Human(0, Vector3(0.0f, 6.0f, -150.0f));
    aiPlayer* caller = Bot(0, kCommando, Vector3(0.0f, 36.0f, 0.0f));
    // Listed ahead of the fit bot, as is the led one, so both have to be passed over rather than
    // merely come later.
    aiPlayer* sniper = Bot(0, kSniper, Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* led = Bot(0, kRecon, Vector3(40.0f, 36.0f, 300.0f));
    aiPlayer* free = Bot(0, kHeavy, Vector3(-40.0f, 36.0f, 300.0f));
    Follow(led, sniper);  // a bot with a leader is no candidate
    WM::RequestCompany(caller, 2);
    EXPECT_EQ(WM::GetRole(WM::ROLE_COVER_0), free->m_hObject);
    EXPECT_EQ(free->m_Hurry, 1);
    EXPECT_EQ(sniper->m_Hurry, 0);
    EXPECT_EQ(WM::GetCaller(0), nullptr);
}

// Company comes from the caller's own side: a free enemy bot first in the list is passed over.
TEST_F(AiSquadsTest, ACallerGetsCoverFromItsOwnTeamOnly) {
    for (const int callerTeam : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "caller on team " << callerTeam);
        FreshLevel();
        Human(0, Vector3(0.0f, 6.0f, -150.0f));
        aiPlayer* caller = Bot(callerTeam, kCommando, Vector3(0.0f, 36.0f, 0.0f));
        // Made before the mate, so it comes first in the list, and placed at the same distance on
        // the other side of the hall. Only the team can decide between the two.
        aiPlayer* enemy = Bot(1 - callerTeam, kRecon, Vector3(40.0f, 36.0f, 300.0f));
        aiPlayer* mate = Bot(callerTeam, kHeavy, Vector3(-40.0f, 36.0f, 300.0f));
        // Each side has a cover slot of its own; the test has to look in the one that belongs to
        // the caller.
        const WM::Role slot = callerTeam == 0 ? WM::ROLE_COVER_0 : WM::ROLE_COVER_OTHER;
        WM::RequestCompany(caller, 2);
        EXPECT_EQ(WM::GetRole(slot), mate->m_hObject);
        EXPECT_EQ(enemy->m_Hurry, 0);
        EXPECT_FALSE(enemy->m_PendingEvents & AIEVENT_GOTO);
    }
}

TEST_F(AiSquadsTest, AMedicWorksThroughTheWoundedNearestFirst) {
    FreshLevel();
    aiPlayer* medic = Bot(0, kMedic, Vector3(0.0f, 36.0f, 0.0f));
    aiPlayer* nearOne = Bot(0, kRecon, Vector3(0.0f, 36.0f, 150.0f));
    aiPlayer* farOne = Bot(0, kRecon, Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* enemy = Bot(1, kRecon, Vector3(0.0f, 36.0f, 20.0f));
    // The places are filled out of order: the far one first, then an enemy only 20 away, then the
    // right one. Neither list order nor plain distance gives the expected answer.
    WM::SetWounded(0, farOne);
    WM::SetWounded(1, enemy);
    WM::SetWounded(2, nearOne);
    EXPECT_EQ(WM::FindNearestMember(medic), nearOne->m_hObject) << "its own team only";
    // A return of 0 means that the medic still has something to do and is on it; 1 means that it
    // is done. Passing a patient takes that one off the list first.
    EXPECT_EQ(WM::MedicNextPatient(medic, nullptr), 0);
    EXPECT_EQ(medic->m_Hurry, 1);
    EXPECT_EQ(WM::MedicNextPatient(medic, nearOne), 0);
    EXPECT_FALSE(WM::IsWounded(nearOne));
    EXPECT_EQ(WM::FindNearestMember(medic), farOne->m_hObject);
    EXPECT_EQ(WM::MedicNextPatient(medic, farOne), 1) << "none left and no request open";
}

// A human's open medic request keeps his own side's medics at hand, not the
// other side's: a medic done with its patient there heals itself or arms.
TEST_F(AiSquadsTest, AnOpenMedicRequestHoldsOnlyItsOwnSidesMedics) {
    FreshLevel();
    Player* human = Human(0, Vector3(0.0f, 6.0f, -150.0f));
    human->m_Health = 10.0f;
    Bot(0, kMedic, Vector3(0.0f, 36.0f, 300.0f));
    aiPlayer* mate = Bot(0, kMedic, Vector3(0.0f, 36.0f, 250.0f));
    aiPlayer* enemyMedic = Bot(1, kMedic, Vector3(40.0f, 36.0f, 300.0f));
    aiPlayer* enemyPatient = Bot(1, kRecon, Vector3(40.0f, 36.0f, 250.0f));
    // Opens the request. It stays open to the end of the test, as the last check confirms.
    WM::OnRadioCommand(human, 4);
    ASSERT_EQ(WM::GetMedicRequest(), human->m_hObject);
    EXPECT_EQ(WM::MedicNextPatient(enemyMedic, enemyPatient), 1) << "nobody left for it";
    // No wounded bot is listed for this side, so the 0 can only come from the open request.
    EXPECT_EQ(WM::MedicNextPatient(mate, nullptr), 0) << "its side's request is open";
    EXPECT_EQ(WM::GetMedicRequest(), human->m_hObject);
}

// A wounded bot that died outright (blown apart: it never goes down) is no
// patient until it is back: the medic takes the nearest one it can help
// (one dying goes down in a moment).
TEST_F(AiSquadsTest, AMedicPassesOverAWoundedBotThatDiedOutright) {
    struct Case {
        const char* name;
        int32_t life;
        bool patient;
    };
    // Nearness speaks for this bot in each row, 150 against 300, so a different answer comes from
    // the life state alone.
    const Case cases[] = {{"alive", 3, true}, {"down", 4, true}, {"dying", 5, true}, {"dead", 6, false},
                          {"waiting to come back", 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshLevel();
        aiPlayer* medic = Bot(0, kMedic, Vector3(0.0f, 36.0f, 0.0f));
        aiPlayer* nearOne = Bot(0, kRecon, Vector3(0.0f, 36.0f, 150.0f));
        aiPlayer* farOne = Bot(0, kRecon, Vector3(0.0f, 36.0f, 300.0f));
        WM::SetWounded(0, farOne);
        WM::SetWounded(1, nearOne);
        nearOne->m_LifeState = c.life;
        EXPECT_EQ(WM::FindNearestMember(medic), c.patient ? nearOne->m_hObject : farOne->m_hObject);
    }
}

// ---------------------------------------------------------------------------
// Noise

TEST_F(AiSquadsTest, GrenadeAlertsGoOutOnTheFirstAndEveryTenthUpdate) {
    aiPlayer* hostage = PlaceAlive("Hostage", Vector3(100.0f, 0.0f, 0.0f));
    ASSERT_NE(hostage, nullptr);
    ObjectLists::AddPlayer(hostage);
    hostage->m_LifeState = 3;
    ObjectCreateRecord record;
    auto* grenade = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
    ASSERT_NE(grenade, nullptr);
    grenade->m_Kind = 0;
    engine.SetObjectPos(grenade->m_hObject, Vector3());
    std::vector<int> alerted;
    for (int update = 1; update <= 25; ++update) {
        // The state is put back before each update. Otherwise one alert would leave the hostage
        // evading and count again in each update that follows.
        hostage->m_State = AISTATE_IDLE;
        hostage->m_Evading = 0;
        WM::OnGrenade(grenade->m_hObject);
        if (hostage->m_State == AISTATE_EVADE_GRENADE) alerted.push_back(update);
    }
    // Ten updates lie between two alerts; the next would be the 31st, past the 25 made here.
    EXPECT_EQ(alerted, (std::vector<int>{1, 11, 21}));
}

// A grenade's alerts keep their beat whatever else is in the world: a planted
// bomb or placed charge updated before it in every frame took the tenth turn
// each time, so that the frag thrown after it never alerted anyone.
TEST_F(AiSquadsTest, EachGrenadeAlertsOnItsOwnBeatBesideOthersInTheWorld) {
    aiPlayer* hostage = PlaceAlive("Hostage", Vector3(100.0f, 0.0f, 0.0f));
    ASSERT_NE(hostage, nullptr);
    ObjectLists::AddPlayer(hostage);
    hostage->m_LifeState = 3;
    auto make = [&](int32_t kind) {
        ObjectCreateRecord record;
        auto* grenade = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
        if (grenade != nullptr) {
            grenade->m_Kind = kind;
            engine.SetObjectPos(grenade->m_hObject, Vector3());
        }
        return grenade;
    };
    // Frames of one, two and five projectiles, the frag updated last.
    for (int others : {0, 1, 4}) {
        SCOPED_TRACE(others);
        std::vector<GrenadeBase*> lying;
        for (int i = 0; i < others; ++i) lying.push_back(make(GRENADE_BOMB));
        // A new frag in each round, so its count starts anew and the same beat is expected,
        // although the projectiles of earlier rounds still exist.
        GrenadeBase* frag = make(GRENADE_FRAG);
        ASSERT_NE(frag, nullptr);
        std::vector<int> alerted;
        for (int frame = 1; frame <= 25; ++frame) {
            // The others go first, and the hostage is reset only after them, so an alert from a
            // bomb is not taken for one from the frag.
            for (GrenadeBase* g : lying) WM::OnGrenade(g->m_hObject);
            hostage->m_State = AISTATE_IDLE;
            hostage->m_Evading = 0;
            WM::OnGrenade(frag->m_hObject);
            if (hostage->m_State == AISTATE_EVADE_GRENADE) alerted.push_back(frame);
        }
        EXPECT_EQ(alerted, (std::vector<int>{1, 11, 21}));
    }
}

TEST_F(AiSquadsTest, AGunshotScaresHostagesWithinHearingOnly) {
    aiPlayer* nearHostage = PlaceAlive("Hostage", Vector3(100.0f, 0.0f, 0.0f));
    aiPlayer* farHostage = PlaceAlive("Hostage", Vector3(900.0f, 0.0f, 0.0f));
    for (aiPlayer* h : {nearHostage, farHostage}) {
        // The noise tests enter their hostages in the player list themselves, as PlaceAlive is not
        // relied on to do so.
        ObjectLists::AddPlayer(h);
        h->m_LifeState = 3;
        h->m_Courage = 50.0f;
    }
    Actor* shooter = MakeCharacter(Vector3());
    WM::OnGunshot(shooter);
    // The near hostage, 100 from the shot, has to lose more than 6 of its courage; the far one, at
    // 900, loses nothing at all.
    EXPECT_LT(nearHostage->m_Courage, 50.0f - 6.0f);
    EXPECT_FLOAT_EQ(farHostage->m_Courage, 50.0f);
}

}  // namespace

namespace {

// An intelligence officer is at his cameras, out of play: bots neither fight
// his body nor take it as a leader, none is sent to join him, and no medic
// or retreat walks to it.
TEST_F(AiSquadsTest, AnOfficerAtTheCamerasIsNobodyToFightFollowJoinOrReach) {
    struct Case {
        const char* name;
        int32_t specialty;
        bool inPlay;
    };
    // The commando row is the counter-check: the same steps must succeed for him, which shows that
    // the officer's row fails because of the specialty and not because of the setup.
    const Case cases[] = {{"a commando", kCommando, true}, {"the officer", Actor::kSpecialtyIntelOfficer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshLevel();
        Player* enemy = Human(1, Vector3(0.0f, 37.0f, 250.0f));
        enemy->SetSpecialty(c.specialty);
        aiPlayer* bot = Bot(0, kCommando, Vector3(0.0f, 37.0f, 50.0f));
        bot->m_Forward = Vector3(0.0f, 0.0f, 1.0f);
        // Makes the next look due at once, so that a single Think() is enough to find the enemy
        // 200 ahead.
        bot->m_NextPerception = 0.0f;
        bot->Think();
        EXPECT_EQ(bot->m_hAttackTarget == enemy->m_hObject, c.inPlay) << "fought";

        Player* mate = Human(0, Vector3(-100.0f, 37.0f, 0.0f));
        mate->SetSpecialty(c.specialty);
        aiPlayer* near = Bot(0, kRecon, Vector3(-100.0f, 37.0f, 100.0f));
        // A bot that comes back beside a human of its team takes him as leader. The link is
        // dropped again below, so the human has no follower when the joiner is looked for.
        WM::OnActorSpawned(near);
        EXPECT_EQ(near->m_hLeader == mate->m_hObject, c.inPlay) << "followed";
        near->SetLeader(nullptr, 0);

        Bot(0, kRecon, Vector3(100.0f, 37.0f, 300.0f));  // one free to be sent
        WM::OnActorSpawned(mate);
        EXPECT_EQ(WM::GetRole(WM::ROLE_JOINER) != nullptr, c.inPlay) << "joined";
        // The second way to a joiner: neither the officer's spawn nor his call may fill the role.
        WM::OnRadioCommand(mate, 7);  // "follow me"
        EXPECT_EQ(WM::GetRole(WM::ROLE_JOINER) != nullptr, c.inPlay) << "joined on his call";

        mate->m_Health = 50.0f;
        aiPlayer* medic = Bot(0, kMedic, Vector3(-100.0f, 37.0f, -100.0f));
        medic->m_PerceptionTick = 1;
        // Both the return value and the link are needed: the medic has to report a patient and
        // have taken this one.
        EXPECT_EQ(medic->MedicFindPatient() == 1 && medic->m_hLeader == mate->m_hObject, c.inPlay) << "healed";
        medic->SetLeader(nullptr, 0);
        // The call does not depend on the search above, so the medic lets go of its patient first
        // and both ways are tested apart.
        WM::FindMedic(mate);  // his call for a medic
        EXPECT_EQ(WM::GetMedicRequest() == mate->m_hObject, c.inPlay) << "a medic sent";

        aiPlayer* runner = Bot(0, kCommando, Vector3(100.0f, 37.0f, 600.0f));
        runner->SetRetreat(1, nullptr);
        // The retreat has to be given up when nobody fit to run to is found. In the officer's row
        // other bots of the team are about, and it still ends.
        runner->UpdateRetreat();
        EXPECT_EQ(runner->m_Retreating != 0, c.inPlay) << "ran back to him";

        aiPlayer* hostage = PlaceAlive("Hostage", Vector3(-100.0f, 37.0f, 40.0f));
        // Starts out idle, so that attending can only come from the touch.
        hostage->m_State = AISTATE_IDLE;
        hostage->OnTouch(mate->m_hObject, 1);
        EXPECT_EQ(hostage->m_State == AISTATE_ATTEND, c.inPlay) << "waits on his touch";
    }
}

// A human who is down (not at any cameras) is still the medic's patient,
// found on its look-out and on its arrival, as his own call for one is heard.
TEST_F(AiSquadsTest, ADownedHumanIsStillTheMedicsPatient) {
    FreshLevel();
    Player* mate = Human(0, Vector3(-100.0f, 37.0f, 0.0f));
    mate->SetSpecialty(kCommando);
    // Spawned while alive and then put down, so the medic meets a player who was in play and not
    // one who never entered.
    WM::OnActorSpawned(mate);
    mate->m_Health = 20.0f;
    mate->m_LifeState = 4;
    aiPlayer* medic = Bot(0, kMedic, Vector3(-100.0f, 37.0f, -100.0f));
    medic->m_PerceptionTick = 1;
    EXPECT_EQ(medic->MedicFindPatient(), 1);
    EXPECT_EQ(medic->m_hLeader, mate->m_hObject) << "found";
    // Lets go of him in between; otherwise the last check would pass on the link that the look-out
    // had made.
    medic->SetLeader(nullptr, 0);
    medic->MedicOnArrival();
    EXPECT_EQ(medic->m_hLeader, mate->m_hObject) << "taken on arrival";
}

}  // namespace
