#include "object/trigger_volumes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/destructible.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/order_listener.h"

namespace {

// A character that keeps the damage it takes.
class HurtActor : public Actor {
public:
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override {
        hits.push_back({sender, kind, amount, source, extra});
    }
    struct Hit {
        ObjectHandle sender;
        uint8_t kind;
        uint32_t amount, source, extra;
    };
    std::vector<Hit> hits;
};
ClassDefinition g_HurtActorClass = MakeClassDefinition<HurtActor>("KnHurtActor", &g_ClassDef_Actor, 0, kntest::g_NoProps);

class TriggerVolumeTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_Trigger,           &g_ClassDef_Damage, &g_ClassDef_BaseVirtual,
                                      &kntest::g_OrderListenerClass, &g_ClassDef_Actor,  &g_HurtActorClass,
                                      &g_ClassDef_Team,    &g_ClassDef_Destructible};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        core().SetTime(1.0f);
        target = kntest::MakeOrderListener(engine, "Door");
    }
    void TearDown() override {
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }
    template <class T>
    T* Make(const char* cls, standin::PropertyValues properties) {
        return dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, std::move(properties)})));
    }
    HurtActor* Walker(const Vector3& pos, const Vector3& velocity = Vector3(), int32_t team = -1) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        auto* actor = dynamic_cast<HurtActor*>(engine.CreateObject(engine.GetClass("KnHurtActor"), &record));
        actor->m_LifeState = 3;
        actor->SetTeam(team);
        engine.SetObjectUserFlags(actor->m_hObject, UF_CHARACTER_MARKS | UF_DAMAGEABLE);
        engine.Common()->SetObjectFlags(actor->m_hObject, 0, OF_SOLID);
        engine.Physics()->SetObjectDims(actor->m_hObject, Vector3(16, 32, 16));
        engine.Physics()->SetVelocity(actor->m_hObject, velocity);
        return actor;
    }
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) engine.RunFrame(0.1f);
    }
    Damage* Volume(standin::PropertyValues properties) {
        properties.push_back({"Dims", "64 64 64"});
        return Make<Damage>("Damage", std::move(properties));
    }

    kntest::OrderListener* target = nullptr;
};

// A toucher at or above the threshold passes; a slower one leaves the
// retrigger gate open for the next. A threshold below 0 asks for no speed.
TEST_F(TriggerVolumeTest, TouchersBelowTheSpeedThresholdAreIgnored) {
    struct Case {
        const char* thresh;
        float speed;
        bool fires;
    } cases[] = {{"0", 0.0f, true},    {"100", 50.0f, false}, {"100", 100.0f, true},
                 {"100", 150.0f, true}, {"-100", 0.0f, true},  {"-100", 50.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.thresh) + " at " + std::to_string(c.speed));
        target->heard.clear();
        auto* trigger = Make<Trigger>("Trigger", {{"Target", "Door"}, {"SpeedThresh", c.thresh}});
        HurtActor* walker = Walker(Vector3(), Vector3(c.speed, 0, 0));
        trigger->OnTouch(walker->m_hObject, 0);
        ASSERT_EQ(target->heard.size(), c.fires ? 1u : 0u);
        if (c.fires) {
            EXPECT_EQ(target->heard[0].sender, walker->m_hObject);
        }
        // A fast one right after: refused by the gate only when the first fired.
        HurtActor* runner = Walker(Vector3(), Vector3(500, 0, 0));
        trigger->OnTouch(runner->m_hObject, 0);
        EXPECT_EQ(target->heard.size(), 1u);
    }
}

// Fires once at t + 2 with itself as sender; touches in between are ignored,
// and switching it on does not cancel the pending firing. Off ignores touches.
TEST_F(TriggerVolumeTest, ADelayedTriggerFiresOnceWithItselfAsSender) {
    auto* trigger = Make<Trigger>("Trigger", {{"Target", "Door"}, {"TrigDelay", "2"}, {"RetrigDelay", "0"}});
    HurtActor* walker = Walker(Vector3());
    trigger->OnTouch(walker->m_hObject, 0);
    Run(1.0f);
    trigger->OnTouch(walker->m_hObject, 0);
    UTIL_TriggerObject(nullptr, trigger->m_hObject);
    SendObjectOrder(nullptr, trigger->m_hObject, MID_SET_ACTIVE, 0, [](EngineMessage* m) { m->WriteByte(0); });
    EXPECT_TRUE(target->heard.empty());
    Run(1.05f);
    ASSERT_EQ(target->heard.size(), 1u);
    EXPECT_EQ(target->heard[0].sender, trigger->m_hObject);
    Run(3.0f);
    EXPECT_EQ(target->heard.size(), 1u);

    for (uint8_t value : {uint8_t{1}, uint8_t{7}})
        SendObjectOrder(nullptr, trigger->m_hObject, MID_SET_ACTIVE, 0, [&](EngineMessage* m) { m->WriteByte(value); });
    trigger->OnTouch(walker->m_hObject, 0);
    UTIL_TriggerObject(nullptr, trigger->m_hObject);
    SendObjectOrder(nullptr, trigger->m_hObject, MID_SET_ACTIVE, 0);  // overrun: dropped
    Run(3.0f);
    EXPECT_EQ(target->heard.size(), 1u) << "switched off by 1; 7 and an empty message change nothing";
}

TEST_F(TriggerVolumeTest, AnUndelayedTriggerPassesItsSenderOn) {
    auto* trigger = Make<Trigger>("Trigger", {{"Target", "Door"}});
    kntest::OrderListener* sender = kntest::MakeOrderListener(engine, "Button");
    UTIL_TriggerObject(sender->m_hObject, trigger->m_hObject);
    UTIL_TriggerObject(sender->m_hObject, trigger->m_hObject);  // inside the 1 s retrigger delay
    ASSERT_EQ(target->heard.size(), 1u);
    EXPECT_EQ(target->heard[0].sender, sender->m_hObject);
    Make<Trigger>("Trigger", {{"Name", "Empty"}})->OnTrigger(nullptr);
    EXPECT_EQ(target->heard.size(), 1u);
}

TEST_F(TriggerVolumeTest, DamageTypesMatchTheirNamesExactly) {
    struct Case {
        const char* type;
        uint8_t index;
    } cases[] = {{"Bullet", 0}, {"Crush", 1}, {"Grenade", 2}, {"grenade", 0}, {"C4Bomb", 3}, {"LAWBackwash", 4}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Damage* volume = Volume({{"Type", c.type}, {"Damage", "12.9"}});
        HurtActor* victim = Walker(Vector3());
        volume->OnTouch(victim->m_hObject, 0);
        ASSERT_EQ(victim->hits.size(), 1u);
        EXPECT_EQ(victim->hits[0].kind, c.index);
        EXPECT_EQ(victim->hits[0].amount, 12u);
        EXPECT_EQ(victim->hits[0].source, kDamageSourceNone);
        EXPECT_EQ(victim->hits[0].extra, 0u);
        EXPECT_EQ(victim->hits[0].sender, volume->m_hObject);
    }
}

// Hurt on entry, then every 2 s while inside; once gone it is forgotten at its
// next due check, and a removed victim is forgotten too.
TEST_F(TriggerVolumeTest, ADelayedVolumeHurtsThoseInsideEveryInterval) {
    Damage* volume = Volume({{"Delay", "2"}});
    Run(0.1f);
    HurtActor* victim = Walker(Vector3(10, 0, 0));
    HurtActor* gone = Walker(Vector3(0, 10, 0));
    volume->OnTouch(victim->m_hObject, 0);
    volume->OnTouch(victim->m_hObject, 0);
    volume->OnTouch(gone->m_hObject, 0);
    EXPECT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(volume->m_InsideCount, 2);
    engine.RemoveObject(gone->m_hObject);
    Run(4.05f);
    EXPECT_EQ(victim->hits.size(), 3u) << "at entry, +2 s, +4 s";
    EXPECT_EQ(volume->m_InsideCount, 1);
    engine.Physics()->TeleportObject(victim->m_hObject, Vector3(1000, 0, 0));
    Run(2.0f);
    EXPECT_EQ(victim->hits.size(), 3u);
    EXPECT_EQ(volume->m_InsideCount, 0);
    EXPECT_EQ(engine.GetNextUpdate(volume->m_hObject), 0.0f);
}

// "Delay" 0 remembers nobody and hurts at most once per 0.5 s; "Damage" 0
// never hurts or schedules; two volumes share the victim's next time.
TEST_F(TriggerVolumeTest, TheNextDamageTimeBelongsToTheVictim) {
    Damage* quick = Volume({{"Delay", "0"}, {"Damage", "5"}});
    Damage* slow = Volume({{"Delay", "1"}});
    Damage* harmless = Volume({{"Damage", "0"}});
    Run(0.1f);
    HurtActor* victim = Walker(Vector3());
    for (int i = 0; i < 6; ++i) {
        quick->OnTouch(victim->m_hObject, 0);
        slow->OnTouch(victim->m_hObject, 0);
        harmless->OnTouch(victim->m_hObject, 0);
        engine.RunFrame(0.1f);
    }
    ASSERT_EQ(victim->hits.size(), 2u) << "at 0 s and 0.5 s, whichever volume";
    EXPECT_EQ(quick->m_InsideCount, 0);
    EXPECT_EQ(harmless->m_InsideCount, 0);
    EXPECT_EQ(engine.GetNextUpdate(harmless->m_hObject), 0.0f);
}

// A victim touching a delayed volume while its next-damage time (set by
// another volume) is still ahead is remembered, hurt by this volume once that
// time comes, and forgotten after it leaves.
TEST_F(TriggerVolumeTest, AVictimNotYetDueIsHurtWhenItsTimeComes) {
    Damage* first = Volume({{"Delay", "2"}});
    Damage* second = Volume({{"Delay", "2"}});
    Run(0.1f);
    HurtActor* victim = Walker(Vector3());
    first->OnTouch(victim->m_hObject, 0);
    second->OnTouch(victim->m_hObject, 0);
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(second->m_InsideCount, 1);
    engine.RemoveObject(first->m_hObject);
    Run(2.05f);
    ASSERT_EQ(victim->hits.size(), 2u);
    EXPECT_EQ(victim->hits[1].sender, second->m_hObject);
    engine.Physics()->TeleportObject(victim->m_hObject, Vector3(1000, 0, 0));
    Run(2.1f);
    EXPECT_EQ(second->m_InsideCount, 0);
    EXPECT_EQ(engine.GetNextUpdate(second->m_hObject), 0.0f);
}

// Ten remembered victims fill the volume; an eleventh is not hurt.
TEST_F(TriggerVolumeTest, ADelayedVolumeRemembersTenVictims) {
    Damage* volume = Volume({});
    Run(0.1f);
    std::vector<HurtActor*> victims;
    for (int i = 0; i < 11; ++i) victims.push_back(Walker(Vector3()));
    for (HurtActor* v : victims) volume->OnTouch(v->m_hObject, 0);
    EXPECT_EQ(victims[9]->hits.size(), 1u);
    EXPECT_TRUE(victims[10]->hits.empty());
}

// The team's characters are spared; a name of another kind of object is
// reported once per volume and spares nobody.
TEST_F(TriggerVolumeTest, TheNamedTeamIsSpared) {
    Make<Team>("Team", {{"Name", "Blue"}, {"TeamID", "1"}});
    Damage* volume = Volume({{"Team", "Blue"}});
    Damage* wrong = Volume({{"Team", "Door"}});
    Run(0.1f);
    HurtActor* friendly = Walker(Vector3(), Vector3(), 1);
    HurtActor* other = Walker(Vector3(), Vector3(), 0);
    for (Damage* d : {volume, wrong}) {
        d->OnTouch(friendly->m_hObject, 0);
        d->OnTouch(other->m_hObject, 0);
        friendly->m_NextDamageTime = other->m_NextDamageTime = 0.0f;
    }
    EXPECT_EQ(friendly->hits.size(), 1u) << "hurt by the wrongly named volume only";
    EXPECT_EQ(other->hits.size(), 2u);
    Run(1.0f);
    int lines = 0;
    for (const std::string& line : core().ConsoleLines()) lines += line.find("\"Door\" is not a Team") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

// Each accepted trigger switches the volume's touch notices off and on;
// switched off, it hurts nobody it remembered inside, and switched on again
// it hurts who touches it from then on.
TEST_F(TriggerVolumeTest, TriggeringADamageVolumeTogglesItsTouches) {
    Damage* volume = Volume({{"Delay", "1"}});
    Run(0.1f);
    HurtActor* victim = Walker(Vector3());
    volume->OnTouch(victim->m_hObject, 0);
    ASSERT_EQ(victim->hits.size(), 1u);
    uint32_t flags = 0;
    engine.Common()->GetObjectFlags(volume->m_hObject, 0, &flags);
    EXPECT_TRUE(flags & OF_TOUCH_NOTIFY);
    const struct {
        bool on;
        size_t hits;  // after 2.5 s inside
    } steps[] = {{false, 1u}, {true, 4u}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.on);
        UTIL_TriggerObject(nullptr, volume->m_hObject);
        engine.Common()->GetObjectFlags(volume->m_hObject, 0, &flags);
        EXPECT_EQ((flags & OF_TOUCH_NOTIFY) != 0, step.on);
        if (step.on) volume->OnTouch(victim->m_hObject, 0);
        Run(2.5f);
        EXPECT_EQ(victim->hits.size(), step.hits);
    }
}

// A crate that breaks under the volume's own update and, through its
// "Trigger", switches the volume off: those remembered inside are forgotten
// as with any switch-off, not kept on by the update that was running.
TEST_F(TriggerVolumeTest, AVolumeSwitchedOffByWhatItHurtsStopsHurting) {
    Damage* volume = Volume({{"Name", "Fire"}, {"Delay", "1"}});
    auto* crate = Make<Destructible>("Destructible", {{"Health", "15"}, {"Trigger", "Fire"}, {"Dims", "8 8 8"}});
    Run(0.1f);
    HurtActor* victim = Walker(Vector3(10, 0, 0));
    volume->OnTouch(victim->m_hObject, 0);
    volume->OnTouch(crate->m_hObject, 0);
    ASSERT_EQ(victim->hits.size(), 1u);
    ASSERT_EQ(volume->m_InsideCount, 2);
    Run(1.05f);
    ASSERT_TRUE(crate->m_Broken) << "the second hit breaks it";
    uint32_t flags = 0;
    engine.Common()->GetObjectFlags(volume->m_hObject, 0, &flags);
    EXPECT_FALSE(flags & OF_TOUCH_NOTIFY);
    const size_t hits = victim->hits.size();
    Run(3.0f);
    EXPECT_EQ(victim->hits.size(), hits);
    EXPECT_EQ(volume->m_InsideCount, 0);
    EXPECT_EQ(engine.GetNextUpdate(volume->m_hObject), 0.0f);
}

}  // namespace
