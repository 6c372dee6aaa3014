#include "object/buttons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/security_camera.h"
#include "object/call_order_trace.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"

namespace {

class PressingCharacter : public CharacterBase {
public:
    ClientHandle GetClient() const override { return client; }
    ClientHandle client = nullptr;
};
ClassDefinition g_PressingActorClass =
    MakeClassDefinition<PressingCharacter>("Actor", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);
ClassDefinition g_ButtonCameraClass =
    MakeClassDefinition<SecurityCamera>("SecurityCamera", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);

std::vector<std::string> g_ButtonTrace;
void RecordButtonCall(const char* call) { g_ButtonTrace.push_back(call); }

class ButtonTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_BasicButton, &g_ClassDef_Button, &g_ClassDef_ProgressButton,
                                      &kntest::g_OrderListenerClass, &g_PressingActorClass, &g_ButtonCameraClass};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        g_ButtonTrace.clear();
        g_pfnCallOrderTrace = RecordButtonCall;
        core().SetTime(10.0f);
        target = kntest::MakeOrderListener(engine, "Target");
    }
    void TearDown() override {
        g_pfnCallOrderTrace = nullptr;
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    template <class T = BasicButton>
    T* Make(const char* cls, standin::PropertyValues properties) {
        properties.push_back({"Target", "Target"});
        properties.push_back({"Pos", "0 0 0"});
        return dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, properties})));
    }
    PressingCharacter* Character(int32_t specialty, bool withClient = true, int32_t team = 0) {
        auto* character = dynamic_cast<PressingCharacter*>(engine.HandleToObject(engine.CreateWorldObject({"Actor", {}})));
        character->m_Specialty = specialty;
        character->m_Team = team;
        character->m_LifeState = 3;
        if (withClient) character->client = engine.AddClient(++clients, "P");
        return character;
    }
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) engine.RunFrame(0.01f);
    }
    Vector3 Pos(BasicButton* button) {
        Vector3 pos;
        engine.GetObjectPos(button->m_hObject, &pos);
        return pos;
    }
    std::vector<std::pair<float, float>> Progress(PressingCharacter* who) {
        std::vector<std::pair<float, float>> values;
        for (const auto& sent : core().SentTo(who->client, MID_PROGRESS)) {
            standin::MessageDecoder read(core(), sent);
            const float first = read.Float();
            values.push_back({first, read.Float()});
        }
        return values;
    }

    kntest::OrderListener* target = nullptr;
    uint32_t clients = 0;
};

// Delay 0 toggles: in (target triggered), then out (at rest: the AI hears).
TEST_F(ButtonTest, DelayZeroTogglesAndTellsTheAiWhenAtRest) {
    BasicButton* button = Make("Button", {{"Delay", "0"}, {"Distance", "10"}, {"Speed", "100"}, {"Rotation", "0 0 0"}});
    PressingCharacter* user = Character(0);
    UTIL_ActivateObject(user->m_hObject, button->m_hObject);
    Run(0.05f);
    EXPECT_TRUE(target->heard.empty()) << "still travelling";
    Run(0.06f);
    ASSERT_EQ(target->heard.size(), 1u);
    EXPECT_EQ(target->heard[0].sender, user->m_hObject);
    EXPECT_EQ(Pos(button), Vector3(0, 0, 10));
    EXPECT_EQ(g_ButtonTrace, std::vector<std::string>{"aiWorldManager::OnButtonDone"});
    UTIL_ActivateObject(user->m_hObject, button->m_hObject);
    Run(0.2f);
    EXPECT_EQ(Pos(button), Vector3(0, 0, 0));
    EXPECT_EQ(target->heard.size(), 1u);
    EXPECT_EQ(g_ButtonTrace.size(), 2u);
}

// Delay 1: a use while in does nothing; it comes out a second after arriving.
// Speed 0 jumps after 0.001 s; a negative distance travels backwards in
// |distance| / speed. On its way in and out a button keeps between its stops.
TEST_F(ButtonTest, DelaySpeedAndDistanceTimeTheTravel) {
    struct Case {
        const char* speed;
        const char* distance;
        float arrivesBy;
        Vector3 in;
    } cases[] = {{"100", "10", 0.11f, Vector3(0, 0, 10)},
                 {"-100", "10", 0.11f, Vector3(0, 0, 10)},
                 {"0", "10", 0.01f, Vector3(0, 0, 10)},
                 {"100", "-20", 0.21f, Vector3(0, 0, -20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        target->heard.clear();
        BasicButton* button = Make("Button", {{"Speed", c.speed}, {"Distance", c.distance}});
        // A frame's step (1 unit at 100 a second) may pass a stop before the arrival snaps onto it.
        const float low = std::min(0.0f, c.in.z) - 1.01f, high = std::max(0.0f, c.in.z) + 1.01f;
        float lowest = 0.0f, highest = 0.0f;
        const auto run = [&](float seconds) {
            for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) {
                engine.RunFrame(0.01f);
                lowest = std::min(lowest, Pos(button).z);
                highest = std::max(highest, Pos(button).z);
            }
        };
        UTIL_TriggerObject(nullptr, button->m_hObject);
        run(c.arrivesBy);
        ASSERT_EQ(target->heard.size(), 1u);
        EXPECT_EQ(target->heard[0].sender, button->m_hObject) << "no sender: the button itself";
        EXPECT_EQ(Pos(button), c.in);
        UTIL_TriggerObject(nullptr, button->m_hObject);
        run(0.5f);
        EXPECT_EQ(Pos(button), c.in) << "in, waiting its delay";
        run(1.0f);
        EXPECT_EQ(Pos(button), Vector3(0, 0, 0));
        EXPECT_EQ(target->heard.size(), 1u);
        EXPECT_GE(lowest, low) << "never past its stops";
        EXPECT_LE(highest, high) << "never past its stops";
    }
}

// The hold by specialty and expert period; letting go triggers nothing.
TEST_F(ButtonTest, TheProgressHoldFollowsSpecialtyAndExpertPeriod) {
    struct Case {
        standin::PropertyValues props;
        int32_t specialty;
        float hold;  // 0: refused
    } cases[] = {
        {{}, 0, 4.0f},
        {{{"ExpertSpec", "SNIPER"}}, 3, 1.0f},
        {{{"ExpertSpec", "SNIPER"}, {"Period", "2"}}, 2, 2.0f},
        {{{"ExpertSpec", "sniper"}}, 3, 4.0f},
        {{{"ExpertSpec", "NO_SPECIALTY"}}, 3, 4.0f},
        {{{"SM_Medic", "0"}}, 4, 0.0f},
        {{}, 8, 0.0f},
        {{}, -1, 0.0f},
        {{{"TM_Use", "0"}, {"TM_ActorTouch", "1"}}, 0, 4.0f},  // its mask is TM_Use whatever the file says
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        target->heard.clear();
        auto* button = Make<ProgressButton>("ProgressButton", cases[i].props);
        EXPECT_EQ(button->m_Filter.m_Mask, TriggerFilter::TM_Use);
        PressingCharacter* user = Character(cases[i].specialty);
        const float start = core().Time();
        UTIL_ActivateObject(user->m_hObject, button->m_hObject);
        if (cases[i].hold == 0.0f) {
            EXPECT_TRUE(Progress(user).empty());
            EXPECT_EQ(button->m_State, 0u);
            continue;
        }
        ASSERT_EQ(Progress(user).size(), 1u);
        EXPECT_EQ(Progress(user)[0], std::make_pair(0.0f, cases[i].hold));
        Run(cases[i].hold - 0.02f);
        EXPECT_TRUE(target->heard.empty());
        Run(0.2f);
        ASSERT_EQ(target->heard.size(), 1u);
        EXPECT_EQ(target->heard[0].sender, user->m_hObject);
        ASSERT_EQ(Progress(user).size(), 2u);
        EXPECT_GE(Progress(user)[1].first, start + cases[i].hold);
        EXPECT_EQ(Progress(user)[1].second, 0.0f);
    }
}

// Letting go, dying or leaving during the hold abandons it: (-1, -1) to a
// client that is still there, nothing triggered. Frozen at the round's end he
// is out of play too: his hold would press the button after the round.
TEST_F(ButtonTest, AHoldEndsWhenTheUserLetsGoDiesOrLeaves) {
    for (int how = 0; how < 4; ++how) {
        SCOPED_TRACE(how);
        target->heard.clear();
        auto* button = Make<ProgressButton>("ProgressButton", {});
        PressingCharacter* user = Character(0);
        PressingCharacter* other = Character(0);
        UTIL_ActivateObject(user->m_hObject, button->m_hObject);
        Run(1.0f);
        UTIL_DeactivateObject(other->m_hObject, button->m_hObject);  // not the user: ignored
        if (how == 0) UTIL_DeactivateObject(user->m_hObject, button->m_hObject);
        if (how == 1) user->m_LifeState = 6;
        if (how == 3) user->m_LifeState = 7;
        const ClientHandle client = user->client;
        if (how == 2) engine.RemoveObject(user->m_hObject);
        Run(5.0f);
        EXPECT_TRUE(target->heard.empty());
        EXPECT_EQ(button->m_hUser, nullptr);
        const auto sent = core().SentTo(client, MID_PROGRESS);
        ASSERT_EQ(sent.size(), how == 2 ? 1u : 2u);
        if (how != 2) {
            standin::MessageDecoder read(core(), sent[1]);
            EXPECT_EQ(read.Float(), -1.0f);
            EXPECT_EQ(read.Float(), -1.0f);
        }
    }
}

// A second user takes the hold over; the first is told his hold ended, as
// his bar would otherwise fill and stay, and his letting go changes nothing.
TEST_F(ButtonTest, ASecondUserTakesTheHoldAndTheFirstIsToldItEnded) {
    auto* button = Make<ProgressButton>("ProgressButton", {});
    PressingCharacter* first = Character(0);
    PressingCharacter* second = Character(0);
    UTIL_ActivateObject(first->m_hObject, button->m_hObject);
    Run(1.0f);
    UTIL_ActivateObject(second->m_hObject, button->m_hObject);
    UTIL_ActivateObject(second->m_hObject, button->m_hObject);  // again: still his own hold
    UTIL_DeactivateObject(first->m_hObject, button->m_hObject);
    EXPECT_EQ(Progress(first), (std::vector<std::pair<float, float>>{{0.0f, 4.0f}, {-1.0f, -1.0f}}));
    EXPECT_EQ(Progress(second), (std::vector<std::pair<float, float>>{{0.0f, 4.0f}, {0.0f, 4.0f}}));
    Run(4.2f);
    ASSERT_EQ(target->heard.size(), 1u);
    EXPECT_EQ(target->heard[0].sender, second->m_hObject);
    EXPECT_EQ(Progress(first).size(), 2u);
}

// A trigger during a hold is the hold's press: the user is told it is
// complete, the button moves in on the trigger's behalf, triggers its target,
// comes back out and can be pressed again; letting go afterwards changes nothing.
TEST_F(ButtonTest, ATriggerDuringAHoldPressesTheButton) {
    for (bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        target->heard.clear();
        auto* button = Make<ProgressButton>("ProgressButton", {{"Period", "1"}});
        PressingCharacter* user = Character(0);
        PressingCharacter* sender = Character(0, false);
        UTIL_ActivateObject(user->m_hObject, button->m_hObject);
        Run(0.2f);
        const float at = core().Time();
        UTIL_TriggerObject(sender->m_hObject, button->m_hObject);
        ASSERT_EQ(Progress(user).size(), 2u);
        EXPECT_EQ(Progress(user)[1], std::make_pair(at, 0.0f));
        if (letGo) UTIL_DeactivateObject(user->m_hObject, button->m_hObject);
        Run(0.11f);
        ASSERT_EQ(target->heard.size(), 1u);
        EXPECT_EQ(target->heard[0].sender, sender->m_hObject);
        EXPECT_EQ(Pos(button), Vector3(0, 0, 8));
        Run(1.2f);
        EXPECT_EQ(Pos(button), Vector3(0, 0, 0));
        EXPECT_EQ(button->m_State, 0u);
        EXPECT_EQ(Progress(user).size(), 2u);
        core().SetTime(core().Time() + 1.0f);
        UTIL_TriggerObject(nullptr, button->m_hObject);
        Run(0.11f);
        EXPECT_EQ(target->heard.size(), 2u) << "pressed again";
    }
}

// With Delay 0 a progress button stays in; every completed hold presses it
// in again and triggers its target, the holder as the sender: it starts from
// its out stop, never travelling past the in stop into the wall.
TEST_F(ButtonTest, AProgressButtonWithoutDelayPressesInAtEveryHold) {
    auto* button = Make<ProgressButton>("ProgressButton", {{"Period", "1"}, {"Delay", "0"}, {"Distance", "10"}});
    PressingCharacter* first = Character(0);
    PressingCharacter* second = Character(0);
    UTIL_ActivateObject(first->m_hObject, button->m_hObject);
    Run(1.2f);
    ASSERT_EQ(target->heard.size(), 1u);
    ASSERT_EQ(Pos(button), Vector3(0, 0, 10));
    UTIL_ActivateObject(second->m_hObject, button->m_hObject);
    Run(1.05f);
    ASSERT_TRUE(button->m_State & BasicButton::kMoving);
    EXPECT_GE(Pos(button).z, 0.0f);
    EXPECT_LT(Pos(button).z, 10.0f) << "on its way in from the out stop, not into the wall";
    Run(0.2f);
    EXPECT_EQ(Pos(button), Vector3(0, 0, 10));
    EXPECT_EQ(button->m_State, 0u);
    ASSERT_EQ(target->heard.size(), 2u);
    EXPECT_EQ(target->heard[1].sender, second->m_hObject);
}

// A camera of the user's team as the target: game sound 25 at the user, no hold.
TEST_F(ButtonTest, AnOwnTeamCameraOnlyPlaysASound) {
    auto* camera = dynamic_cast<SecurityCamera*>(
        engine.HandleToObject(engine.CreateWorldObject({"SecurityCamera", {{"Name", "Cam"}}})));
    camera->m_CurrentTeam = 1;
    auto* button = Make<ProgressButton>("ProgressButton", {{"Target", "Cam"}});
    std::snprintf(button->m_TargetName, sizeof(button->m_TargetName), "Cam");
    PressingCharacter* mate = Character(0, true, 1);
    PressingCharacter* foe = Character(0, true, 0);
    UTIL_ActivateObject(mate->m_hObject, button->m_hObject);
    EXPECT_EQ(core().SentWithId(MID_SOUND).size(), 1u);
    EXPECT_TRUE(Progress(mate).empty());
    core().SetTime(core().Time() + 1.0f);
    UTIL_ActivateObject(foe->m_hObject, button->m_hObject);
    EXPECT_EQ(Progress(foe).size(), 1u) << "another team's camera: the hold starts";
}

// A progress button made again by a round reset during a hold ends the hold
// on the user's screen: nothing else would take the bar away.
TEST_F(ButtonTest, ARoundResetDuringAHoldTakesTheBarAway) {
    struct Case {
        bool use;
        bool letGo;      // before the reset
        float held;      // seconds of hold before the reset
        bool abandoned;  // the reset sends (-1, -1)
    } cases[] = {{false, false, 1.0f, false}, {true, false, 1.0f, true}, {true, true, 1.0f, false},
                 {true, false, 5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.use << c.letGo << " " << c.held);
        engine.LoadWorld({}, {{"ProgressButton", {{"Name", "Panel"}, {"Pos", "0 0 0"}}}});
        Run(0.02f);
        ObjectHandle found[1] = {};
        ASSERT_EQ(engine.FindNamedObjects("Panel", found, 1), 1u);
        PressingCharacter* user = Character(0);
        if (c.use) UTIL_ActivateObject(user->m_hObject, found[0]);
        Run(c.held);
        if (c.letGo) UTIL_DeactivateObject(user->m_hObject, found[0]);
        core().ClearSentMessages();
        engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
        core().FlushRemovals();
        std::vector<std::pair<float, float>> expected;
        if (c.abandoned) expected.push_back({-1.0f, -1.0f});
        EXPECT_EQ(Progress(user), expected);
    }
}

}  // namespace
// A toggle button that its own target chain presses again as it arrives in
// (here the target name is also its own) goes back out and comes to rest
// there; before, the arrival's end stopped that move and the button slid on
// for good, taking no press again.
TEST_F(ButtonTest, AToggleButtonPressedBackByItsTargetComesToRestOut) {
    auto* button = Make("Button", {{"Name", "Target"}, {"Delay", "0"}, {"Distance", "8"}, {"Speed", "100"}});
    UTIL_ActivateObject(nullptr, button->m_hObject);
    Run(0.5f);
    EXPECT_EQ(button->m_State & BasicButton::kMoving, 0u);
    EXPECT_EQ(button->m_PositionIndex, 0);
    EXPECT_EQ(Pos(button), Vector3());
    EXPECT_EQ(target->heard.size(), 1u);
}
