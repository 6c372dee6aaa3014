// Rotators, speakers, placed effects, life-signs nodes, level messages,
// collision boxes, effect objects and props.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/doors.h"
#include "object/effect_objects.h"
#include "object/level_markers.h"
#include "object/object_dll.h"
#include "object/props.h"
#include "object/rotator.h"
#include "object/script_talk.h"
#include "object/server_utils.h"
#include "object/speakers.h"
#include "object/world_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace {

// A character that keeps the view shakes it is sent.
class ShakenActor : public Actor {
public:
    // Stands in for the Actor's own handling: each call is only recorded, in the order it arrives.
    // A test can therefore tell a shake that was never sent, an empty list, from one sent with a
    // low strength.
    void SendTimedAction(float seconds, uint32_t value) override { shakes.push_back({seconds, value}); }
    struct Shake {
        float seconds;
        uint32_t value;
    };
    std::vector<Shake> shakes;
};
// Character() finds this class by the string "KnShakenActor", so the name here and the one there
// must stay the same. It builds on the Actor definition, which the fixture registers along with
// it.
ClassDefinition g_ShakenActorClass =
    MakeClassDefinition<ShakenActor>("KnShakenActor", &g_ClassDef_Actor, 0, kntest::g_NoProps);

// Gives each test a bound engine with the tested classes registered, an empty data folder and a
// clock at 1. The helpers create objects from level properties, step time in small frames and
// clear the recorded traffic, so a check sees only what the step before it caused.
class PeripheryTest : public kntest::BoundEngineTest {
protected:
    // The base set-up has to run first, since the lines after it already use the engine and the
    // core it provides. TearDown mirrors this and calls the base last.
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        // Objects are made by class name, so a test that makes a new class needs its definition
        // added here. The base classes and the Actor are listed beside the classes built on them.
        ClassDefinition* classes[] = {
            &g_ClassDef_BaseClass,   &g_ClassDef_BaseVirtual,  &g_ClassDef_Actor,         &g_ShakenActorClass,
            &g_ClassDef_Rotator,     &g_ClassDef_Speaker,      &g_ClassDef_SpriteFX,      &g_ClassDef_lsdNode,
            &g_ClassDef_Message,     &g_ClassDef_ModelCollisionBox, &g_ClassDef_DynamicLight, &g_ClassDef_Sprite,
            &g_ClassDef_Decal,       &g_ClassDef_Shaker,       &g_ClassDef_Vortex,        &g_ClassDef_PolyGridWave,
            &g_ClassDef_Prop,        &g_ClassDef_Translucent,  &kntest::g_OrderListenerClass, &g_ClassDef_ScriptTalk};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        // Sound files are named relative to this folder: "speech/half.wav" in a speaker's order is
        // the file that WriteWav puts under the same name.
        core().SetDataRoot(m_dir.path().string());
        // With the clock starting at 1, a time stamped into a message cannot be confused with a
        // field left at 0 or with the -1 of a settled rotator.
        core().SetTime(1.0f);
    }
    void TearDown() override {
        // The objects go while the engine pointer is still set, because removal can run object
        // code that sends messages, as a turning rotator does to stop its loop. Clearing the
        // pointer first would take the engine away from that code.
        engine.RemoveAllObjects();
        // Runs after every test, also after those that never called Init, so it has to cope with a
        // line table that was not loaded.
        ScriptTalkResourceMgr::Free();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    // Creates the object the way a level entry would, from a class name and string properties, so
    // parsing and clamping of the properties are tested too. The cast gives null when the class
    // does not match T, and most callers use the result unchecked. The engine keeps the object;
    // end it with Remove, not with delete.
    template <class T>
    T* Make(const char* cls, const standin::PropertyValues& properties) {
        return dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, properties})));
    }
    // Takes the creation record path because a character needs a place but no level properties.
    // The life state is set after creation, so whatever creation chose is overwritten; the default
    // 3 is the state in which the vortex test expects a character to be pulled.
    ShakenActor* Character(const Vector3& pos, int32_t lifeState = 3) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        auto* actor = dynamic_cast<ShakenActor*>(engine.CreateObject(engine.GetClass("KnShakenActor"), &record));
        actor->m_LifeState = lifeState;
        return actor;
    }
    // Steps in frames of 0.01 s so that updates due at different times each get their turn. The
    // small slack keeps rounding in the sum from adding a frame: Run(0.05f) gives five frames, and
    // Run(0.0f) gives none.
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) engine.RunFrame(0.01f);
    }
    // Drops the records only; objects and their states carry on. Where it stands matters: called
    // before a trigger it leaves that trigger's output to be counted, called after one it hides
    // it.
    void Forget() {
        core().ClearSentMessages();
        engine.ClearSpecialEffects();
    }
    // Reads the first flag word only; the sprite test asks for the second itself. The result
    // starts at 0, so a query that fills in nothing reads as no flags set.
    uint32_t Flags(ObjectHandle object) {
        uint32_t flags = 0;
        engine.Common()->GetObjectFlags(object, 0, &flags);
        return flags;
    }
    // The flush carries the removal out at once, without running a frame. Checks that follow
    // directly, such as the speaker count starting again at 0, depend on that.
    void Remove(ObjectHandle object) {
        engine.RemoveObject(object);
        core().FlushRemovals();
    }
    // Walks the engine's list of inactive objects from its head, which a null handle asks for,
    // until the object turns up or the list ends. An object missing from the list counts as
    // active.
    bool Inactive(ObjectHandle object) {
        for (ObjectHandle h = engine.GetNextInactiveObject(nullptr); h; h = engine.GetNextInactiveObject(h))
            if (h == object) return true;
        return false;
    }
    // A sound file of the length in seconds under the data folder.
    void WriteWav(const std::string& name, uint32_t dataBytes) {
        // The length comes from the data size over the 16000 bytes per second in the format chunk:
        // 8000 bytes make 8000 / 16000 = 0.5 s. The samples are all zero, as the tests use only
        // the length.
        m_dir.Write(name, kntest::WavFile(kntest::WavChunk("fmt ", kntest::WavFormat(8000, 16000)) +
                                          kntest::WavChunk("data", std::string(dataBytes, '\0'))));
    }

    // Destroyed with the fixture, after TearDown has run, so the files are still there while the
    // objects are being removed.
    kntest::TempDir m_dir;
};

// ---------------------------------------------------------------------------
// Rotators

struct LoopSound {
    std::string oneShot;  // "" none
    // 0 says nothing about a loop, 1 starts the loop named at the end of the message and 2 stops
    // the loop with the given key.
    uint8_t action = 0;
    // In these tests 1000 plus the rotator's index, so the rotator numbered 1 has 1001. It stays 0
    // when the message carries no loop action.
    uint32_t key = 0;
    std::string loop;
};
// Reads the message strictly in the order it was written, because the later fields are optional:
// the one-shot name follows only a non-zero byte, the key only a non-zero action and the loop name
// only action 1. The final end check catches a field too many. The checks do not abort, so a
// mismatch is reported and decoding goes on.
LoopSound DecodeLoopSound(standin::Core& core, const standin::SentMessage& sent) {
    standin::MessageDecoder m(core, sent);
    LoopSound out;
    EXPECT_EQ(m.Byte(), 15);
    // These values are not checked, but they must be read to bring the decoder to the one-shot
    // byte.
    m.Float(), m.Float(), m.Float();
    if (m.Byte()) out.oneShot = m.String();
    out.action = m.Byte();
    if (out.action) out.key = m.DWord();
    if (out.action == 1) out.loop = m.String();
    EXPECT_TRUE(m.AtEnd());
    return out;
}

TEST_F(PeripheryTest, RotatorRampsWithItsSoundsAndTellsTheClients) {
    // A top speed of 100 at 50 per second makes each full ramp last 2 s. The waits in the steps
    // further down are chosen against that length.
    const standin::PropertyValues sounds = {{"StartSound", "up.wav"}, {"OnSound", "hum.wav"}, {"StopSound", "down.wav"},
                                            {"TopSpeed", "100"},      {"Acceleration", "50"}, {"Deceleration", "50"}};
    auto* fan = Make<Rotator>("Rotator", sounds);
    standin::PropertyValues on = sounds;
    on.push_back({"On", "1"});
    auto* radar = Make<Rotator>("Rotator", on);
    // Numbers follow the order of creation, and the sound keys checked below are built from them.
    EXPECT_EQ(fan->m_Index, 0);
    EXPECT_EQ(radar->m_Index, 1);
    EXPECT_NE(engine.GetObjectUserFlags(fan->m_hObject) & 0x200, 0u);
    // Both carry the initial form from their creation on (an object made in a
    // round restart reaches the clients before its first update).
    EXPECT_EQ(engine.SpecialEffects().size(), 2u);
    Run(0.01f);

    // Set up: "On" at full speed with its loop and no start sound; the initial
    // form has -1 for time and speed and is attached once.
    EXPECT_EQ(radar->m_State, RotatorBase::FULL_SPEED);
    EXPECT_EQ(radar->m_Speed, 100.0f);
    // One message for two rotators: the one that starts switched off has no loop to announce.
    auto sent = core().SentWithId(MID_SOUND);
    ASSERT_EQ(sent.size(), 1u);
    LoopSound sound = DecodeLoopSound(core(), sent[0]);
    EXPECT_EQ(sound.oneShot, "");
    EXPECT_EQ(sound.action, 1);
    EXPECT_EQ(sound.key, 1001u);
    EXPECT_EQ(sound.loop, "hum.wav");
    ASSERT_EQ(engine.SpecialEffects().size(), 2u);
    for (const auto& effect : engine.SpecialEffects()) {
        // The form holds the message id, the index, the object, then the time and speed at which
        // the ramp began. The two effects are told apart by their object, so the order in which
        // they were attached does not matter.
        standin::MessageDecoder m(core(), effect.bytes);
        const bool isRadar = effect.object == radar->m_hObject;
        EXPECT_EQ(m.Byte(), isRadar ? MID_ROTATOR_START : MID_ROTATOR_STOP);
        EXPECT_EQ(m.Byte(), isRadar ? 1 : 0);
        EXPECT_EQ(m.Object(), effect.object);
        EXPECT_EQ(m.Float(), -1.0f);
        EXPECT_EQ(m.Float(), -1.0f);
        EXPECT_TRUE(m.AtEnd());
    }

    // Start, slow down half-way up, start again from the speed reached.
    struct Step {
        float wait;  // seconds before the trigger
        uint8_t id;
        float speed;  // at the ramp start
        const char* oneShot;
        uint8_t action;
    } steps[] = {{0.0f, MID_ROTATOR_START, 0.0f, "up.wav", 1},
                 {1.0f, MID_ROTATOR_STOP, 50.0f, "down.wav", 2},
                 {0.5f, MID_ROTATOR_START, 25.0f, "up.wav", 1}};
    // The speeds follow from the waits: 1.0 s of speeding up at 50 per second reaches 50, and 0.5
    // s of slowing down from there leaves 25. The steps share one rotator, so they cannot be
    // reordered or run alone.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.wait);
        Run(step.wait);
        // Cleared after the wait and before the trigger, so that exactly one message of each kind
        // can be asked for below.
        Forget();
        UTIL_TriggerObject(nullptr, fan->m_hObject);
        const auto told = core().SentWithId(step.id);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].flags, 0x80u);
        standin::MessageDecoder m(core(), told[0]);
        EXPECT_EQ(m.Byte(), step.id);
        EXPECT_EQ(m.Byte(), 0);
        EXPECT_EQ(m.Object(), fan->m_hObject);
        EXPECT_NEAR(m.Float(), engine.GetTime(), 1e-4f);
        // Speed changes by 50 x 0.1 = 5 from one update to the next, so the speed reported may lag
        // by that much. A tighter tolerance would depend on where the trigger falls between
        // updates.
        EXPECT_NEAR(m.Float(), step.speed, 5.0f) << "as of the last 0.1 s update";
        ASSERT_EQ(engine.SpecialEffects().size(), 1u);
        // A client that joins later gets the attached form in place of the message, so both have
        // to hold the same bytes.
        EXPECT_EQ(engine.SpecialEffects()[0].bytes, told[0].bytes);
        sent = core().SentWithId(MID_SOUND);
        ASSERT_EQ(sent.size(), 1u);
        sound = DecodeLoopSound(core(), sent[0]);
        EXPECT_EQ(sound.oneShot, step.oneShot);
        EXPECT_EQ(sound.action, step.action);
        // Start and stop carry the same key, 1000 plus index 0; a stop under another key would
        // leave this loop running.
        EXPECT_EQ(sound.key, 1000u);
    }
}

// A rotator triggered before its own first update (another object's first
// update in the same frame, as a control point given to a team at the start)
// keeps that trigger: the form attached for newcomers is the ramp it is on,
// not the level's initial state, and the running sound agrees with it.
TEST_F(PeripheryTest, ARotatorTriggeredBeforeItsFirstUpdateKeepsTheTrigger) {
    struct Case {
        const char* on;
        RotatorBase::State state;  // after the trigger and the first update
        uint8_t attached;
        float startSpeed;
    } cases[] = {{"0", RotatorBase::ACCELERATING, MID_ROTATOR_START, 0.0f},
                 {"1", RotatorBase::DECELERATING, MID_ROTATOR_STOP, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        Forget();
        // Ramps at 10 per second take 10 s to cover the top speed of 100, so the ramp is still
        // under way after the short run below.
        auto* fan = Make<Rotator>("Rotator", {{"On", c.on}, {"OnSound", "hum.wav"}, {"TopSpeed", "100"},
                                              {"Acceleration", "10"}, {"Deceleration", "10"}});
        // No frame has run since the rotator was made, so its first update is still to come.
        // Running one before this line would make the test miss its case.
        UTIL_TriggerObject(nullptr, fan->m_hObject);
        // Time moves only with frames, so this is the moment the trigger itself saw.
        const float triggered = engine.GetTime();
        Run(0.05f);
        EXPECT_EQ(fan->m_State, c.state);
        const standin::SpecialEffectRecord* attached = nullptr;
        // Creation attaches one form and the trigger another, so the search keeps the last one
        // recorded for this rotator.
        for (const auto& effect : engine.SpecialEffects())
            if (effect.object == fan->m_hObject) attached = &effect;
        ASSERT_NE(attached, nullptr);
        standin::MessageDecoder m(core(), attached->bytes);
        EXPECT_EQ(m.Byte(), c.attached);
        m.Byte();
        m.Object();
        EXPECT_NEAR(m.Float(), triggered, 1e-4f) << "the trigger's ramp, not the initial -1";
        // With "On" set the ramp down must begin at 100, although the first update, which would
        // settle the rotator at full speed, had not run when the trigger came.
        EXPECT_NEAR(m.Float(), c.startSpeed, 1e-3f);
        // The last loop word the clients heard: running while it speeds up, stopped while it slows.
        const auto sent = core().SentWithId(MID_SOUND);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(DecodeLoopSound(core(), sent.back()).action, c.state == RotatorBase::ACCELERATING ? 1 : 2);
        engine.RemoveObject(fan->m_hObject);
        core().FlushRemovals();
    }
}

// A ramp that has run out leaves the settled form attached (-1 for time and
// speed, as the level's initial state): a client joining later starts its copy
// from the time it arrives, and with the trigger's form it would spin a
// rotator stopped long ago down again, or ramp a running one up again.
TEST_F(PeripheryTest, ARotatorsRampOnceOverLeavesTheSettledFormForNewcomers) {
    auto* fan = Make<Rotator>("Rotator", {{"TopSpeed", "100"}, {"Acceleration", "50"}, {"Deceleration", "50"}});
    Run(0.01f);
    // Gives the id, time and speed of the last form attached to the rotator since the records were
    // cleared, or an empty list when there was none. The index and object are read past.
    auto attached = [&]() -> std::vector<float> {
        const standin::SpecialEffectRecord* last = nullptr;
        for (const auto& effect : engine.SpecialEffects())
            if (effect.object == fan->m_hObject) last = &effect;
        if (last == nullptr) return {};
        standin::MessageDecoder m(core(), last->bytes);
        const float id = m.Byte();
        m.Byte();
        m.Object();
        const float time = m.Float();
        const float speed = m.Float();
        return {id, time, speed};
    };
    struct Step {
        float wait;  // after the trigger, before looking
        RotatorBase::State state;
        uint8_t id;
        bool settled;
    } steps[] = {{1.0f, RotatorBase::ACCELERATING, MID_ROTATOR_START, false},
                 {1.5f, RotatorBase::FULL_SPEED, MID_ROTATOR_START, true},
                 {1.0f, RotatorBase::DECELERATING, MID_ROTATOR_STOP, false},
                 {1.5f, RotatorBase::STOPPED, MID_ROTATOR_STOP, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        // Even steps trigger and look half-way through the 2 s ramp; odd steps only wait on, to
        // 1.0 + 1.5 = 2.5 s after the trigger, when the ramp is over.
        if (i % 2 == 0) UTIL_TriggerObject(nullptr, fan->m_hObject);
        // Here the records are cleared after the trigger, so that its own form is gone and only
        // what the end of the ramp attaches can be found.
        Forget();
        Run(step.wait);
        EXPECT_EQ(fan->m_State, step.state);
        const std::vector<float> form = attached();
        if (!step.settled) {
            EXPECT_TRUE(form.empty()) << "nothing new while the ramp runs";
            continue;
        }
        ASSERT_EQ(form.size(), 3u);
        EXPECT_EQ(form[0], step.id);
        EXPECT_EQ(form[1], -1.0f);
        EXPECT_EQ(form[2], -1.0f);
        EXPECT_TRUE(core().SentWithId(step.id).empty()) << "the clients in the world are not told again";
    }
}

// A round reset makes the level's rotators and nodes again, numbered from 0 in
// world order as the client numbers them.
TEST_F(PeripheryTest, RoundResetNumbersRotatorsAndNodesInWorldOrder) {
    // Rotators and nodes are mixed on purpose of the numbering: R1 stands third but must be 1, and
    // N2 stands last but must be 2. One count shared by both classes would fail here.
    std::vector<standin::WorldObjectDesc> level = {
        {"Rotator", {{"Name", "R0"}}}, {"lsdNode", {{"Name", "N0"}}}, {"Rotator", {{"Name", "R1"}}},
        {"lsdNode", {{"Name", "N1"}}}, {"lsdNode", {{"Name", "N2"}}},
    };
    engine.LoadWorld({}, level);
    // The first pass checks the numbers from loading the level, the second those after a round
    // reset.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(dynamic_cast<Rotator*>(engine.HandleToObject(UTIL_FindObjectByName(("R" + std::to_string(i)).c_str())))
                          ->m_Index,
                      i);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dynamic_cast<lsdNode*>(engine.HandleToObject(UTIL_FindObjectByName(("N" + std::to_string(i)).c_str())))
                          ->m_Index,
                      i);
        engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
        // The old objects have to be gone before the next pass looks the names up, since their
        // replacements carry the same names.
        core().FlushRemovals();
    }
}

// A rotator made again by a round reset while its running sound loops stops
// that loop first: the new one stands still and nothing else would end it.
TEST_F(PeripheryTest, RoundResetStopsTheRunningSoundOfATurningRotator) {
    struct Case {
        const char* on;
        int triggers;  // before the reset
        bool stopped;  // a loop stop is sent by the reset
    } cases[] = {{"0", 0, false}, {"0", 1, true}, {"0", 2, false}, {"1", 0, true}, {"1", 1, false}};
    // The loop is running when "On" plus the number of triggers is odd: 0 + 1 and 1 + 0 leave it
    // on, while 0 + 0, 0 + 2 and 1 + 1 leave it off. Only a running loop needs a stop.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on) + std::to_string(c.triggers));
        engine.LoadWorld({}, {{"Rotator", {{"Name", "Fan"}, {"On", c.on}, {"OnSound", "hum.wav"}, {"StopSound", "down.wav"}}}});
        Run(0.1f);
        for (int i = 0; i < c.triggers; ++i) UTIL_TriggerObject(nullptr, UTIL_FindObjectByName("Fan"));
        Run(0.1f);
        // Discards the sounds of the first update and the triggers, so that a stop counted below
        // can only come from the reset.
        Forget();
        engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
        core().FlushRemovals();
        const auto sent = core().SentWithId(MID_SOUND);
        ASSERT_EQ(sent.size(), c.stopped ? 1u : 0u);
        if (!c.stopped) continue;
        const LoopSound sound = DecodeLoopSound(core(), sent[0]);
        // "StopSound" is set to down.wav, yet the reset must not play it: the loop is cut, not run
        // down.
        EXPECT_EQ(sound.oneShot, "");
        EXPECT_EQ(sound.action, 2);
        EXPECT_EQ(sound.key, 1000u);
    }
}

// The index goes out as a byte and keys the running loop among the rotators'
// 256 keys: a rotator numbered past them still turns and plays its one-shot
// sounds, but neither moves another rotator on the clients nor takes over its
// loop (or a door's, whose keys follow).
TEST_F(PeripheryTest, ARotatorNumberedPastAByteTellsTheClientsNothing) {
    const standin::PropertyValues sounds = {{"StartSound", "up.wav"}, {"OnSound", "hum.wav"}, {"StopSound", "down.wav"}};
    std::vector<Rotator*> fans;
    // Indices run from 0 to 256, and 256 is the first that does not fit: cut to a byte it would
    // read as 0, the number of the first rotator.
    for (int i = 0; i < 257; ++i) fans.push_back(Make<Rotator>("Rotator", sounds));
    ASSERT_EQ(fans.back()->m_Index, 256);
    // One fewer than the rotators made, since the last attaches no form even at its creation.
    ASSERT_EQ(engine.SpecialEffects().size(), 256u);
    Run(0.01f);
    struct Case {
        Rotator* fan;
        bool told;
        const char* oneShot;
    } cases[] = {{fans[255], true, "up.wav"}, {fans[256], false, "up.wav"}, {fans[256], false, "down.wav"}};
    // The first case is the control at the last index that fits. The last rotator is then
    // triggered twice, starting and stopping, to show that both directions stay silent apart from
    // their one-shot sounds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oneShot);
        Forget();
        UTIL_TriggerObject(nullptr, c.fan->m_hObject);
        const auto told = core().SentWithId(MID_ROTATOR_START);
        const auto stopped = core().SentWithId(MID_ROTATOR_STOP);
        // Both ids are added up because the second trigger of the last rotator would send a stop,
        // not a start.
        ASSERT_EQ(told.size() + stopped.size(), c.told ? 1u : 0u);
        EXPECT_EQ(engine.SpecialEffects().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(told[0].bytes[1], 255);
        }
        const auto sent = core().SentWithId(MID_SOUND);
        ASSERT_EQ(sent.size(), 1u);
        const LoopSound sound = DecodeLoopSound(core(), sent[0]);
        EXPECT_EQ(sound.oneShot, c.oneShot);
        EXPECT_EQ(sound.action, c.told ? 1 : 0);
        // 1000 + 255 is the last key of the rotators. The last rotator's message ends after action
        // 0, so no key is read and the default 0 remains.
        EXPECT_EQ(sound.key, c.told ? 1255u : 0u);
    }
    Forget();
    Remove(fans[256]->m_hObject);
    EXPECT_TRUE(core().SentWithId(MID_SOUND).empty()) << "no loop of its own to stop";
}

// ---------------------------------------------------------------------------
// Speakers and placed effects

TEST_F(PeripheryTest, SpeakerTriggersSwitchOrPlayOnce) {
    struct Case {
        const char* looping;
        const char* on;
        std::vector<uint8_t> actions;
    } cases[] = {{"1", "1", {1, 2, 1}}, {"1", "0", {2, 1, 2}}, {"0", "1", {3, 3, 3}}};
    // A looping speaker alternates between actions 1 and 2, beginning with 1 if it is on by
    // default and with 2 if it is off. One that does not loop sends 3 at each trigger. Creation
    // must send nothing, as the records are cleared before the speaker is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.looping) + c.on);
        Forget();
        auto* speaker = Make<Speaker>("Speaker", {{"Looping", c.looping}, {"OnByDefault", c.on}});
        std::vector<uint8_t> actions;
        for (int i = 0; i < 3; ++i) UTIL_TriggerObject(nullptr, speaker->m_hObject);
        for (const auto& sent : core().SentWithId(MID_SOUND)) {
            standin::MessageDecoder m(core(), sent);
            EXPECT_EQ(m.Byte(), 13);
            EXPECT_EQ(m.Byte(), speaker->m_Index);
            actions.push_back(m.Byte());
            EXPECT_TRUE(m.AtEnd());
            EXPECT_EQ(sent.flags, 2u);
        }
        EXPECT_EQ(actions, c.actions);
        if (c.looping[0] == '0') {
            // Playing once is not a switch: three triggers, an odd number, would have turned a
            // looping speaker off.
            EXPECT_EQ(speaker->m_On, 1);
        }
        Remove(speaker->m_hObject);
    }
}

TEST_F(PeripheryTest, SpeakerValuesAreClampedAndTheCountResetsWithAnySpeaker) {
    struct Case {
        const char* volume;
        // Only the lower end is clamped among these values: 150 is kept as written, and a negative
        // volume becomes 0.
        int32_t held;
    } cases[] = {{"150", 150}, {"0", 0}, {"-20", 0}};
    for (const Case& c : cases) EXPECT_EQ(Make<Speaker>("Speaker", {{"Volume", c.volume}})->m_Volume, c.held);
    auto* last = Make<Speaker>("Speaker", {{"Attenuation", "-5"}});
    // The three speakers made in the loop above are still in the world and took 0 to 2.
    EXPECT_EQ(last->m_Index, 3);
    EXPECT_EQ(last->m_Attenuation, 0.0f);
    Remove(last->m_hObject);
    EXPECT_EQ(Make<Speaker>("Speaker", {})->m_Index, 0) << "a destroyed speaker resets the count";
}

// A speaker's index goes out as one byte: a speaker numbered past 255 sends
// nothing rather than another speaker's number.
TEST_F(PeripheryTest, ASpeakerIndexPastAByteSendsNothing) {
    WriteWav("speech/half.wav", 8000);
    const ClientHandle late = engine.AddClient(5, "Late");
    StringHandle file = engine.CreateHString("speech/half.wav");
    // 255 is the last index that fits. Cut to a byte, 256 would go out as 0 and 300 as 44, both
    // numbers of other speakers.
    for (int32_t index : {255, 256, 300}) {
        SCOPED_TRACE(index);
        Forget();
        auto* speaker = Make<Speaker>("Speaker", {{"OnByDefault", "0"}});
        // Set by hand, which spares making hundreds of speakers; the index must therefore be
        // tested when sending and not only at creation.
        speaker->m_Index = index;
        UTIL_TriggerObject(nullptr, speaker->m_hObject);
        speaker->SendStateTo(late);
        speaker->Speak(nullptr, file);
        const auto sent = core().SentWithId(MID_SOUND);
        // One message each from the trigger, the state sent to the late client and the spoken
        // line. All three ways of sending have to respect the limit.
        ASSERT_EQ(sent.size(), index <= 255 ? 3u : 0u);
        for (const auto& message : sent) {
            standin::MessageDecoder m(core(), message);
            EXPECT_EQ(m.Byte(), 13);
            EXPECT_EQ(m.Byte(), index);
        }
        EXPECT_EQ(speaker->m_Speaking, 1) << "the line still runs";
        Remove(speaker->m_hObject);
    }
    // The same handle serves every pass of the loop, so it can be freed only here.
    engine.FreeHString(file);
}

// Lines spoken through a speaker end with MID_SPEECH_DONE to who asked: after
// the file's length, at once when another line cuts in, at the first update
// for a length of 0 or an unreadable file; a cut order is dropped.
TEST_F(PeripheryTest, SpeakerSpeaksScriptLinesAndAnswersWhenDone) {
    WriteWav("speech/half.wav", 8000);  // 0.5 s
    m_dir.Write("speech/bad.wav", "RIFF");
    auto* speaker = Make<Speaker>("Speaker", {});
    kntest::OrderListener* first = kntest::MakeOrderListener(engine, "First");
    kntest::OrderListener* second = kntest::MakeOrderListener(engine, "Second");
    // Sends the order as a script object would: file name, an object and a byte. Without "whole"
    // the message ends after the name, which is the cut order. The sender matters, as it is the
    // one that gets MID_SPEECH_DONE.
    auto talk = [&](kntest::OrderListener* from, const char* file, bool whole = true) {
        EngineMessage* message = NewServerMessage();
        message->WriteHString(engine.CreateHString(file));
        if (whole) {
            message->WriteObject(nullptr);
            message->WriteByte(100);
        }
        engine.SendToObject(message, MID_SCRIPT_TALK, from->m_hObject, speaker->m_hObject, 0);
        message->Release();
    };
    talk(first, "speech/half.wav", false);
    EXPECT_EQ(speaker->m_Speaking, 0) << "a cut order";
    talk(first, "speech/half.wav");
    const auto said = core().SentWithId(MID_SOUND);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].flags, 0x80u);
    standin::MessageDecoder m(core(), said[0]);
    EXPECT_EQ(m.Byte(), 13);
    EXPECT_EQ(m.Byte(), speaker->m_Index);
    EXPECT_EQ(m.Byte(), Speaker::kPlayFile);
    EXPECT_EQ(m.String(), "speech/half.wav");
    // The length is counted in updates of 0.1 s, so 0.5 s makes 5.
    EXPECT_EQ(speaker->m_TicksLeft, 5);
    Run(0.45f);
    EXPECT_TRUE(first->heard.empty());
    // Brings the total to 0.65 s. The margin past 0.5 s is needed because the line ends at an
    // update and not exactly at its length.
    Run(0.2f);
    ASSERT_EQ(first->Ids(), std::vector<uint8_t>{MID_SPEECH_DONE});
    EXPECT_EQ(first->heard[0].sender, speaker->m_hObject);

    talk(first, "speech/half.wav");
    talk(second, "speech/half.wav");
    // One answer is from the first line and one from the cut. No frame has run since the second
    // order, so the cut line is answered while that order is being handled.
    EXPECT_EQ(first->heard.size(), 2u) << "the second line ends the first";
    EXPECT_TRUE(second->heard.empty());
    Run(0.7f);
    EXPECT_EQ(second->heard.size(), 1u);

    // The first file holds nothing but four letters and the second was never written. Both give a
    // length of 0, and the requester still has to be answered, or a script waiting on the line
    // would hang.
    for (const char* file : {"speech/bad.wav", "speech/none.wav"}) {
        SCOPED_TRACE(file);
        second->heard.clear();
        talk(second, file);
        EXPECT_EQ(speaker->m_LineLength, 0.0f);
        Run(0.15f);
        EXPECT_EQ(second->heard.size(), 1u) << "ends at the first update";
    }
    talk(second, "speech/half.wav");
    // Removed in mid-line: the speaker has to notice that the requester is gone and still finish
    // the line.
    Remove(second->m_hObject);
    Run(0.7f);
    EXPECT_EQ(speaker->m_Speaking, 0) << "a removed requester is told nothing";
}

// A scripted line said through a speaker: the speaker plays the file, and
// when the file's length has passed the ScriptTalk hears the end of speech
// and triggers its next object.
TEST_F(PeripheryTest, ScriptTalkThroughASpeakerTriggersItsNextWhenTheLineEnds) {
    WriteWav("SPEECH/HALF.WAV", 8000);  // 0.5 s; the line table upper-cases its paths
    m_dir.Write("kestrane/attributes/ScriptTalk.txt",
                "SCRIPTTALK_VERSION 1.0\nScriptTalk Hello Number 1 Filename \"speech/half.wav\"\n");
    // Init is given the full path, unlike the sound files, which are named relative to the data
    // root.
    ScriptTalkResourceMgr::Init((m_dir.path() / "kestrane/attributes/ScriptTalk.txt").string().c_str());
    auto* speaker = Make<Speaker>("Speaker", {{"Name", "Tannoy"}, {"Looping", "0"}});
    kntest::OrderListener* next = kntest::MakeOrderListener(engine, "Next");
    auto* talk = Make<ScriptTalk>(
        "ScriptTalk", {{"Name", "Say"}, {"WhoSpeaks", "Tannoy"}, {"WhatToSay", "Hello"}, {"TriggerWhenDone", "Next"}});
    ASSERT_NE(talk, nullptr);
    // The ScriptTalk looks its speaker up by name during its updates, so it needs this time before
    // it is triggered.
    Run(0.15f);
    ASSERT_EQ(talk->m_hSpeaker, speaker->m_hObject);
    Forget();

    UTIL_TriggerObject(nullptr, talk->m_hObject);
    const auto said = core().SentWithId(MID_SOUND);
    ASSERT_EQ(said.size(), 1u);
    standin::MessageDecoder m(core(), said[0]);
    EXPECT_EQ(m.Byte(), 13);
    EXPECT_EQ(m.Byte(), speaker->m_Index);
    EXPECT_EQ(m.Byte(), Speaker::kPlayFile);
    // The path goes out as the line table holds it, in upper case and with a backslash. The length
    // of 0.5 s checked next shows that this spelling still leads to the file written above.
    EXPECT_EQ(m.String(), "SPEECH\\HALF.WAV");
    EXPECT_NEAR(speaker->m_LineLength, 0.5f, 1e-6f);
    EXPECT_EQ(speaker->m_hRequester, talk->m_hObject);
    Run(0.45f);
    EXPECT_TRUE(next->heard.empty()) << "still speaking";
    Run(0.2f);
    ASSERT_EQ(next->Ids(), std::vector<uint8_t>{MID_TRIGGER});
    // The trigger comes from the ScriptTalk. The speaker reports only to its requester and knows
    // nothing of the next object.
    EXPECT_EQ(next->heard[0].sender, talk->m_hObject);
    EXPECT_EQ(speaker->m_Speaking, 0);
}

// A line that cuts in ends the one playing; when that line's ScriptTalk at
// once starts the next line on the same speaker, the cutting line ends that
// one too, so the chain behind it still goes on.
TEST_F(PeripheryTest, ALineStartedFromTheEndOfACutLineIsEndedInItsTurn) {
    WriteWav("SPEECH/HALF.WAV", 8000);
    m_dir.Write("kestrane/attributes/ScriptTalk.txt",
                "SCRIPTTALK_VERSION 1.0\nScriptTalk Hello Number 1 Filename \"speech/half.wav\"\n");
    ScriptTalkResourceMgr::Init((m_dir.path() / "kestrane/attributes/ScriptTalk.txt").string().c_str());
    auto* speaker = Make<Speaker>("Speaker", {{"Name", "Tannoy"}, {"Looping", "0"}});
    kntest::OrderListener* next = kntest::MakeOrderListener(engine, "Next");
    // The chain is First, then Second, then Next, all through one speaker; "Cut" stands outside it
    // and triggers nothing when done.
    auto* first = Make<ScriptTalk>(
        "ScriptTalk", {{"Name", "First"}, {"WhoSpeaks", "Tannoy"}, {"WhatToSay", "Hello"}, {"TriggerWhenDone", "Second"}});
    Make<ScriptTalk>("ScriptTalk",
                     {{"Name", "Second"}, {"WhoSpeaks", "Tannoy"}, {"WhatToSay", "Hello"}, {"TriggerWhenDone", "Next"}});
    auto* cut = Make<ScriptTalk>("ScriptTalk", {{"Name", "Cut"}, {"WhoSpeaks", "Tannoy"}, {"WhatToSay", "Hello"}});
    Run(0.15f);
    UTIL_TriggerObject(nullptr, first->m_hObject);
    Run(0.1f);
    // All of this happens inside one trigger: the new line ends First's, First triggers Second,
    // Second starts its line on the same speaker, that line is ended too, and Second triggers
    // Next. Only then does the line of "Cut" take the speaker. Ending just one line would leave
    // Next without its trigger.
    UTIL_TriggerObject(nullptr, cut->m_hObject);
    EXPECT_EQ(next->Ids(), std::vector<uint8_t>{MID_TRIGGER});
    EXPECT_EQ(speaker->m_hRequester, cut->m_hObject);
    EXPECT_EQ(speaker->m_Speaking, 1);
}

TEST_F(PeripheryTest, SpriteFXSendsItsEffectAtItsPlace) {
    auto* fx = Make<SpriteFX>("SpriteFX", {{"SpriteFXID", "7"}, {"Pos", "10 20 30"}});
    UTIL_TriggerObject(nullptr, fx->m_hObject);
    const auto sent = core().SentWithId(MID_SPRITE_FX_AT_OBJECT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 1u);
    standin::MessageDecoder m(core(), sent[0]);
    EXPECT_EQ(m.Word(), 7);
    // The position is compared within 0.1 and not exactly. The two bytes after it are only read
    // past, so that the end check can hold.
    const Vector3 at = m.VecB();
    EXPECT_NEAR(at.x, 10.0f, 0.1f);
    EXPECT_NEAR(at.z, 30.0f, 0.1f);
    m.Byte(), m.Byte();
    EXPECT_TRUE(m.AtEnd());

    // An id that does not fit the 16 bits it goes out in would name another row.
    for (const char* id : {"65543", "-1", "-65529"}) {
        // Cut to 16 bits, 65543 and -65529 would both arrive as 7, the valid id used above, and -1
        // as 65535.
        SCOPED_TRACE(id);
        Forget();
        auto* wide = Make<SpriteFX>("SpriteFX", {{"SpriteFXID", id}});
        UTIL_TriggerObject(nullptr, wide->m_hObject);
        EXPECT_TRUE(core().SentWithId(MID_SPRITE_FX_AT_OBJECT).empty());
    }
}

// ---------------------------------------------------------------------------
// Life-signs nodes, messages and collision boxes

TEST_F(PeripheryTest, LifeSignNodesBindTheirIndexAndSwitchOnTrigger) {
    auto* a = Make<lsdNode>("lsdNode", {});
    auto* b = Make<lsdNode>("lsdNode", {{"Alive", "0"}});
    EXPECT_NE(Flags(a->m_hObject) & OF_VISIBLE, 0u);
    ASSERT_EQ(engine.SpecialEffects().size(), 2u);
    // The bytes are the message id, the node's index and whether it is alive.
    EXPECT_EQ(engine.SpecialEffects()[0].bytes, (std::vector<uint8_t>{MID_LSD_NODE_BIND, 0, 1}));
    EXPECT_EQ(engine.SpecialEffects()[1].bytes, (std::vector<uint8_t>{MID_LSD_NODE_BIND, 1, 0}));
    Forget();
    UTIL_TriggerObject(nullptr, b->m_hObject);
    ASSERT_EQ(engine.SpecialEffects().size(), 1u);
    ASSERT_EQ(engine.EffectsAt().size(), 1u);
    EXPECT_EQ(engine.EffectsAt()[0].flags, 0x80u);
    // A switch reaches the clients in the world and is also attached for those who join later,
    // with the same bytes for both.
    EXPECT_EQ(engine.EffectsAt()[0].bytes, engine.SpecialEffects()[0].bytes);
    standin::MessageDecoder m(core(), engine.EffectsAt()[0].bytes);
    EXPECT_EQ(m.Byte(), MID_LSD_NODE_BIND);
    EXPECT_EQ(m.Byte(), 1);
    EXPECT_EQ(m.Byte(), 1) << "alive now";
    EXPECT_EQ(m.Object(), b->m_hObject);
    Remove(a->m_hObject);
    // One node is left once the first is gone, and the new node takes that count as its number.
    // This differs from the speakers, whose numbering goes back to 0.
    EXPECT_EQ(Make<lsdNode>("lsdNode", {})->m_Index, 1) << "the count's index, still held by b";
}

// The index goes out as a byte: a node numbered past it binds nothing,
// rather than taking over the node of the wrapped number.
TEST_F(PeripheryTest, ALifeSignNodeNumberedPastAByteBindsNothing) {
    std::vector<lsdNode*> nodes;
    // Makes indices 0 to 256; cut to a byte, the last would read as 0 and act on the first node.
    for (int i = 0; i < 257; ++i) nodes.push_back(Make<lsdNode>("lsdNode", {}));
    ASSERT_EQ(nodes.back()->m_Index, 256);
    ASSERT_EQ(engine.SpecialEffects().size(), 256u);
    EXPECT_EQ(engine.SpecialEffects().back().bytes, (std::vector<uint8_t>{MID_LSD_NODE_BIND, 255, 1}));
    Forget();
    UTIL_TriggerObject(nullptr, nodes.back()->m_hObject);
    EXPECT_EQ(nodes.back()->m_Alive, 0) << "it still switches";
    EXPECT_TRUE(engine.SpecialEffects().empty());
    EXPECT_TRUE(engine.EffectsAt().empty());
    // The control: the node at the last index that fits still sends its change.
    UTIL_TriggerObject(nullptr, nodes[255]->m_hObject);
    ASSERT_EQ(engine.EffectsAt().size(), 1u);
    EXPECT_EQ(engine.EffectsAt()[0].bytes[1], 255);
}

TEST_F(PeripheryTest, MessagesShowTextOrStringIdOnceOrEveryTime) {
    core().SetStringResource(1181, "Camera");
    struct Case {
        const char* text;
        const char* oneTime;
        int sends;
        bool byId;
    } cases[] = {{"Plain words", "0", 3, false}, {"Plain words", "1", 1, false}, {"@1181", "0", 3, true}};
    // Each message is triggered three times, so a one-time message shows 1 send and the others 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + c.oneTime);
        Forget();
        auto* message = Make<Message>("Message", {{"Text", c.text}, {"OneTime", c.oneTime}, {"Colour", "255 0 10"}, {"Time", "4"}});
        for (int i = 0; i < 3; ++i) UTIL_TriggerObject(nullptr, message->m_hObject);
        const auto sent = core().SentWithId(MID_TEXT_MESSAGE);
        ASSERT_EQ(static_cast<int>(sent.size()), c.sends);
        standin::MessageDecoder m(core(), sent[0]);
        // This byte says how to read what follows: 1 for a string id as a number, 0 for the text
        // itself. "@1181" in the level becomes the id 1181, without the sign.
        EXPECT_EQ(m.Byte(), c.byId ? 1 : 0);
        if (c.byId)
            EXPECT_EQ(m.DWord(), 1181u);
        else
            EXPECT_EQ(m.String(), c.text);
        const Vector3 colour = m.Vec();
        // A message keeps its colour on the 0 to 255 scale of the level, unlike a light, which
        // holds 0 to 1.
        EXPECT_EQ(colour.x, 255.0f);
        EXPECT_EQ(colour.z, 10.0f);
        EXPECT_EQ(m.Float(), 4.0f);
        EXPECT_TRUE(m.AtEnd());
    }
}

TEST_F(PeripheryTest, CollisionBoxFollowsItsParentAndSwitchesSolid) {
    auto* lost = Make<ModelCollisionBox>("ModelCollisionBox", {{"Parent", "Nobody"}});
    Run(0.5f);
    EXPECT_EQ(lost->m_hParent, nullptr);
    // Still pending, and therefore still active: an inactive box would get no more updates in
    // which to look for its parent.
    EXPECT_EQ(lost->m_AttachPending, 1);
    EXPECT_FALSE(Inactive(lost->m_hObject)) << "never deactivated by its update";

    kntest::OrderListener* truck = kntest::MakeOrderListener(engine, "Truck");
    auto* box = Make<ModelCollisionBox>("ModelCollisionBox", {{"Parent", "Truck"}});
    Run(0.01f);
    EXPECT_EQ(box->m_hParent, truck->m_hObject);
    // Once attached the box has nothing left to do in its updates. The triggers below still reach
    // it while it is inactive.
    EXPECT_TRUE(Inactive(box->m_hObject));
    AttachmentHandle attachment = nullptr;
    EXPECT_EQ(engine.FindAttachment(truck->m_hObject, box->m_hObject, &attachment), RESULT_OK);
    EXPECT_EQ(Flags(box->m_hObject) & 0x3000u, 0x3000u);
    // Known bits are set by hand to see what switching does to them: switching off clears them
    // all, and switching on gives 0x50, not the 0x57 from before.
    engine.SetObjectUserFlags(box->m_hObject, 0x57);
    Forget();
    UTIL_TriggerObject(nullptr, box->m_hObject);
    EXPECT_EQ(box->m_Solid, 0);
    EXPECT_EQ(Flags(box->m_hObject) & 0x3000u, 0u);
    EXPECT_EQ(engine.GetObjectUserFlags(box->m_hObject), 0u);
    // Switching off sends nothing; only becoming solid again sends the removal of decals, and that
    // names the parent, not the box.
    EXPECT_TRUE(core().SentMessages().empty());
    UTIL_TriggerObject(nullptr, box->m_hObject);
    EXPECT_EQ(box->m_Solid, 1);
    EXPECT_EQ(engine.GetObjectUserFlags(box->m_hObject), 0x50u);
    const auto sent = core().SentWithId(MID_REMOVE_DECALS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Object(), truck->m_hObject);
}

// A box whose parent is not there at its first update keeps looking, and
// follows the parent once an object of that name appears.
TEST_F(PeripheryTest, CollisionBoxAttachesToAParentMadeAfterItsFirstUpdate) {
    auto* box = Make<ModelCollisionBox>("ModelCollisionBox", {{"Parent", "LateTruck"}});
    Run(0.5f);
    ASSERT_EQ(box->m_hParent, nullptr);
    kntest::OrderListener* truck = kntest::MakeOrderListener(engine, "LateTruck");
    // The search repeats often enough to succeed within 0.05 s of the parent appearing.
    Run(0.05f);
    EXPECT_EQ(box->m_hParent, truck->m_hObject);
    EXPECT_EQ(box->m_AttachPending, 0);
    AttachmentHandle attachment = nullptr;
    EXPECT_EQ(engine.FindAttachment(truck->m_hObject, box->m_hObject, &attachment), RESULT_OK);
    EXPECT_TRUE(Inactive(box->m_hObject));
}

// ---------------------------------------------------------------------------
// Effect objects

TEST_F(PeripheryTest, LightsAndSpritesToggleTheirVisibility) {
    auto* light = Make<DynamicLight>("DynamicLight", {{"LightColor", "255 0 51"}, {"Intensity", "300"}});
    // The level writes colours from 0 to 255 and the light holds them from 0 to 1: 51 / 255 = 0.2.
    EXPECT_NEAR(light->m_Colour.z, 0.2f, 1e-5f);
    EXPECT_NE(Flags(light->m_hObject) & OF_VISIBLE, 0u);
    UTIL_TriggerObject(nullptr, light->m_hObject);
    EXPECT_EQ(Flags(light->m_hObject) & OF_VISIBLE, 0u);
    UTIL_TriggerObject(nullptr, light->m_hObject);
    EXPECT_NE(Flags(light->m_hObject) & OF_VISIBLE, 0u) << "twice in a frame: as it was";

    auto* sprite = Make<Sprite>("Sprite", {{"Visible", "0"}, {"Orient", "1"}, {"Additive", "1"}});
    // The visible bit is part of the mask so that its absence is checked along with the bits that
    // must be set.
    EXPECT_EQ(Flags(sprite->m_hObject) & (OF_VISIBLE | 0xC | 0x200), 0xCu | 0x200u);
    // The second flag word, which Flags() does not read.
    uint32_t second = 0;
    engine.Common()->GetObjectFlags(sprite->m_hObject, 1, &second);
    EXPECT_EQ(second, 0x4u);
    UTIL_TriggerObject(nullptr, sprite->m_hObject);
    EXPECT_NE(Flags(sprite->m_hObject) & OF_VISIBLE, 0u);
    UTIL_TriggerObject(nullptr, sprite->m_hObject);
    EXPECT_EQ(Flags(sprite->m_hObject) & OF_VISIBLE, 0u);
}

// A colour written in the level as nan or inf keeps the default: it would
// reach the engine as an object's or a light's colour, and the clients as a
// message's.
TEST_F(PeripheryTest, ColoursWrittenAsNotANumberKeepTheirDefaults) {
    // The bad value moves through all three components. One is enough to reject the whole colour:
    // the zeros beside it are valid, yet they must not replace the default either.
    for (const char* colour : {"nan 0 0", "0 inf 0", "0 0 -inf"}) {
        SCOPED_TRACE(colour);
        auto* light = Make<DynamicLight>("DynamicLight", {{"LightColor", colour}});
        auto* sprite = Make<Sprite>("Sprite", {{"Color", colour}});
        auto* message = Make<Message>("Message", {{"Text", "Hi"}, {"Colour", colour}});
        for (const Vector3& kept : {light->m_Colour, sprite->m_Colour}) {
            EXPECT_EQ(kept.x, 1.0f);
            EXPECT_EQ(kept.y, 1.0f);
            EXPECT_EQ(kept.z, 1.0f);
        }
        EXPECT_EQ(message->m_Colour.x, 255.0f);
        EXPECT_EQ(message->m_Colour.y, 255.0f);
        EXPECT_EQ(message->m_Colour.z, 255.0f);
    }
}

// Strength falls from the magnitude at the centre to 0 at the radius; a
// shake needs at least 1.
TEST_F(PeripheryTest, ShakersShakeCharactersByDistance) {
    struct Case {
        const char* radius;
        const char* magnitude;
        float distance;
        int shakes;
        uint32_t strength;
    } cases[] = {{"100", "16", 50.0f, 1, 8},   {"100", "16", 100.0f, 0, 0}, {"100", "0.9", 0.0f, 0, 0},
                 {"0", "16", 0.0f, 1, 16},     {"-5", "16", 0.5f, 1, 8}};
    // Strength is magnitude x (1 - distance / radius): 16 x (1 - 50 / 100) = 8, and 0 at the
    // radius itself. A radius of -5 acts as 1, giving 16 x (1 - 0.5) = 8 at a distance of 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.radius) + " " + c.magnitude);
        auto* shaker = Make<Shaker>("Shaker", {{"Radius", c.radius}, {"Magnitude", c.magnitude}, {"Duration", "2"}});
        ShakenActor* actor = Character(Vector3(c.distance, 0.0f, 0.0f));
        UTIL_TriggerObject(nullptr, shaker->m_hObject);
        ASSERT_EQ(static_cast<int>(actor->shakes.size()), c.shakes);
        if (c.shakes) {
            EXPECT_EQ(actor->shakes[0].value, c.strength);
            EXPECT_EQ(actor->shakes[0].seconds, 2.0f);
        }
        // Both go before the next case, or its shaker would also reach this character.
        Remove(actor->m_hObject);
        Remove(shaker->m_hObject);
    }
}

// A continuous vortex with "StartOff" waits for its first trigger and the
// second stops it; each pull takes strength x offset off the velocity.
TEST_F(PeripheryTest, VortexPullsCharactersWhileOn) {
    auto* vortex = Make<Vortex>("Vortex", {{"Radius", "100"}, {"Magnitude", "2"}, {"Continuous", "1"}, {"StartOff", "1"}});
    ShakenActor* actor = Character(Vector3(50.0f, 0.0f, 0.0f));
    const ClientHandle client = engine.AddClient(3, "Pulled");
    actor->m_hClient = client;
    // Reads the velocity and sets it back to 0, so each reading covers only the pulls since the
    // one before. Without the reset the last check would still see the earlier pull.
    auto speed = [&] {
        Vector3 v;
        engine.Physics()->GetVelocity(actor->m_hObject, &v);
        engine.Physics()->SetVelocity(actor->m_hObject, Vector3());
        return v.x;
    };
    Run(0.3f);
    EXPECT_EQ(speed(), 0.0f);
    UTIL_TriggerObject(nullptr, vortex->m_hObject);
    // Long enough for exactly one pull, as the single message below confirms. Strength falls with
    // distance as for a shaker: 2 x (1 - 50 / 100) = 1.
    Run(0.15f);
    EXPECT_NEAR(speed(), -50.0f, 0.01f) << "strength 1 times an offset of 50";
    const auto told = core().SentTo(client, MID_PLAYER_MOTION);
    ASSERT_EQ(told.size(), 1u);
    standin::MessageDecoder m(core(), told[0]);
    // The first vector matches where the character stands and the second the velocity after the
    // pull, so the client gets both together.
    EXPECT_NEAR(m.Vec().x, 50.0f, 0.01f);
    EXPECT_NEAR(m.Vec().x, -50.0f, 0.01f);
    EXPECT_TRUE(m.AtEnd());
    UTIL_TriggerObject(nullptr, vortex->m_hObject);
    Run(0.3f);
    EXPECT_EQ(speed(), 0.0f);
}

// Only a character in play is pulled: a dying or dead body, one frozen at the
// round's end, a watcher and an intelligence officer (alive, but looking
// through cameras) stay put, and their clients' views are not moved.
TEST_F(PeripheryTest, AVortexPullsOnlyCharactersInPlay) {
    const struct Case {
        int32_t lifeState;
        int32_t specialty;
        bool pulled;
    } cases[] = {{3, 0, true},  {4, 0, false}, {5, 0, false}, {6, 0, false},
                 {7, 0, false}, {8, 0, false}, {3, Actor::kSpecialtyIntelOfficer, false}};
    // Without "StartOff" a continuous vortex pulls from the start, so no trigger is needed here.
    auto* vortex = Make<Vortex>("Vortex", {{"Radius", "100"}, {"Magnitude", "2"}, {"Continuous", "1"}});
    const ClientHandle client = engine.AddClient(3, "Pulled");
    // Each case makes a fresh character at the same spot, so only the life state and specialty can
    // change the outcome. The last case has the same life state as the first and differs in
    // specialty alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "life state " << c.lifeState << ", specialty " << c.specialty);
        ShakenActor* actor = Character(Vector3(50.0f, 0.0f, 0.0f), c.lifeState);
        actor->m_Specialty = c.specialty;
        actor->m_hClient = client;
        Forget();
        Run(0.15f);
        Vector3 velocity;
        engine.Physics()->GetVelocity(actor->m_hObject, &velocity);
        EXPECT_EQ(velocity.x < 0.0f, c.pulled);
        EXPECT_EQ(core().SentTo(client, MID_PLAYER_MOTION).size(), c.pulled ? 1u : 0u);
        Remove(actor->m_hObject);
    }
    Remove(vortex->m_hObject);
}

TEST_F(PeripheryTest, DecalsStickToTheSurfaceAhead) {
    // The wall stands only on the positive x side with its near face at x = 100. One decal is
    // turned towards it and the other away from it.
    const PolyHandle wall = core().AddBox(Vector3(100, -50, -50), Vector3(120, 50, 50));
    auto* decal = Make<Decal>("Decal", {{"Pos", "0 0 0"}, {"Rotation", "0 90 0"}});
    auto* lost = Make<Decal>("Decal", {{"Pos", "0 0 0"}, {"Rotation", "0 -90 0"}});
    Vector3 pos;
    engine.GetObjectPos(lost->m_hObject, &pos);
    EXPECT_EQ(pos.x, 0.0f) << "nothing within reach: it stays";
    engine.GetObjectPos(decal->m_hObject, &pos);
    ASSERT_EQ(engine.DecalBinds().size(), 1u);
    EXPECT_EQ(engine.DecalBinds()[0].object, decal->m_hObject);
    EXPECT_NEAR(std::fabs(pos.x), 100.0f, 0.5f);
    EXPECT_EQ(engine.DecalBinds()[0].poly, wall);
    // Two decals looked for a surface and one found it, so a single query shows that the miss
    // asked for nothing.
    EXPECT_EQ(engine.PolyInfoQueries(), 1) << "only a hit is queried";
}

// ---------------------------------------------------------------------------
// Props and translucent geometry

TEST_F(PeripheryTest, PropsAndTranslucentGeometryTakeTheirRenderOptions) {
    auto* prop = Make<Prop>("Prop", {{"Visible", "1"}, {"Solid", "1"}, {"Gravity", "1"}, {"Light", "0"}, {"FaceSort", "1"}});
    EXPECT_EQ(engine.GetObjectUserFlags(prop->m_hObject), 0x10u) << "solid props carry 0x10 alone";
    // The ray-hit flag must be set as well, although no property in the list asks for it by name.
    EXPECT_EQ(Flags(prop->m_hObject) & (OF_VISIBLE | OF_SOLID | OF_GRAVITY | OF_RAY_HIT | 0x200),
              OF_VISIBLE | OF_SOLID | OF_GRAVITY | OF_RAY_HIT | 0x200u);
    EXPECT_EQ(prop->m_MoveToFloor, 1);

    struct Case {
        const char* alpha;
        float held;
    } cases[] = {{"1.5", 1.0f}, {"-0.2", 0.0f}, {"0.25", 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        auto* glass = Make<Translucent>("Translucent", {{"Alpha", c.alpha}});
        // Starts outside the valid range, so a query that wrote nothing could not pass for the
        // clamped 0 of the second case.
        float a = -1.0f;
        engine.GetObjectColour(glass->m_hObject, nullptr, nullptr, nullptr, &a);
        EXPECT_EQ(a, c.held);
    }
}

}  // namespace
