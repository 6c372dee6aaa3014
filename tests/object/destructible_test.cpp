#include "object/destructible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Records every object message it receives: id, sender and a leading object.
class BreakListener : public BaseVirtual {
public:
    // An object is read from the message for id 0 alone; for other ids the reader is left
    // untouched and payload stays null. Id 0 is the message the objective gets when a break is
    // credited.
    uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override {
        heard.push_back({id, sender, id == 0 ? reader->ReadObject() : nullptr});
        return 1;
    }
    struct Heard {
        uint8_t id;
        ObjectHandle sender;
        ObjectHandle payload;
    };
    // Kept in order of arrival. A listener outlives the part of a single case, so tests that loop
    // over cases clear this before each one.
    std::vector<Heard> heard;
};

// Adds nothing to CharacterBase; it exists so that the tests have a concrete character whose team
// they can set.
class BreakingCharacter : public CharacterBase {};

using kntest::g_NoProps;
ClassDefinition g_BreakListenerClass =
    MakeClassDefinition<BreakListener>("KnBreakListener", &g_ClassDef_BaseVirtual, 0, g_NoProps);
// Registered under the name "Actor", which is the name Character() asks for, so the tests run with
// this bare character.
ClassDefinition g_BreakActorClass =
    MakeClassDefinition<BreakingCharacter>("Actor", &g_ClassDef_BaseVirtual, 0, g_NoProps);

class DestructibleTest : public kntest::BoundEngineTest {
protected:
    // The order matters: the base brings up the engine, the classes are registered with it, and
    // then the global pointer is set, all before a test body creates its first object.
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_Destructible, &g_ClassDef_DestructibleModel, &g_ClassDef_Team,
                                      &g_BreakListenerClass, &g_BreakActorClass};
        engine.RegisterClasses(classes, std::size(classes));
        g_pObjectDLLEngine = &engine;
        core().SetTime(1.0f);
    }
    // The reverse of SetUp: the global pointer outlives the fixture, so it is cleared before the
    // base takes down the engine it points to.
    void TearDown() override {
        g_pObjectDLLEngine = nullptr;
        kntest::BoundEngineTest::TearDown();
    }

    template <class T>
    T* Make(const char* cls, const standin::PropertyValues& properties) {
        const ObjectHandle object = engine.CreateWorldObject({cls, properties});
        // The cast yields null when the object is not a T, so callers can assert on the result. No
        // update has run yet: names such as "Trigger" or "Team" are still unresolved.
        return dynamic_cast<T*>(engine.HandleToObject(object));
    }
    // Created and past its first update (names resolved).
    template <class T>
    T* Ready(const char* cls, standin::PropertyValues properties) {
        T* made = Make<T>(cls, properties);
        // The update is called by hand instead of running an engine frame, so other objects do not
        // update along with the part. A null from Make is passed on to the caller.
        if (made) made->OnUpdate();
        return made;
    }
    // The team is written straight to the member after creation, since the test class is
    // registered without properties.
    ObjectHandle Character(int32_t team) {
        auto* character = Make<BreakingCharacter>("Actor", {});
        character->m_Team = team;
        return character->m_hObject;
    }
    // The name is what a part's "Trigger", "Objective" or "Team" property refers to, so a listener
    // has to exist before the part is made ready.
    BreakListener* Listener(const char* name) { return Make<BreakListener>("KnBreakListener", {{"Name", name}}); }
    uint32_t Flags0(ObjectHandle object) {
        standin::ObjectInfo info;
        core().Inspect(object, &info);
        return info.flags0;
    }
    // A negative value writes no byte at all. That suits messages without a payload, and it also
    // lets a test send MID_SET_ACTIVE too short to be read.
    void Send(ObjectHandle target, ObjectHandle sender, uint8_t id, int value = -1) {
        EngineMessage* message = NewServerMessage();
        if (value >= 0) message->WriteByte(static_cast<uint8_t>(value));
        engine.SendToObject(message, id, sender, target, 0);
        message->Release();
    }
    // Adds up the five kinds of message a break can send. A total of 1 together with one message
    // of the expected id proves that none of the other four went out.
    size_t BreakMessages() {
        size_t n = 0;
        for (uint8_t id : {MID_DESTRUCTIBLE_BREAK, MID_DESTRUCTIBLE_STATE, MID_SPRITE_FX, MID_BREAK_GLASS, MID_REMOVE_DECALS})
            n += core().SentWithId(id).size();
        return n;
    }
};

// Damage counts when its type has a mask bit (types 0-4 only), the attacker
// may hurt the owning team, and the part has health; it breaks at zero.
// The model's shadow and colour rows both carry the editor flag 0x1.
TEST(DestructibleModelClass, ShadowAndColourAreShownInTheEditor) {
    for (const char* name : {"Shadow", "ObjectColor"}) {
        SCOPED_TRACE(name);
        const ClassDefinition& model = g_ClassDef_DestructibleModel;
        const PropertyDefinition* begin = model.m_Props;
        const PropertyDefinition* end = begin + model.m_nProps;
        const PropertyDefinition* row = std::find_if(begin, end, [&](const PropertyDefinition& p) {
            return std::strcmp(p.m_PropName, name) == 0;
        });
        // A missing row makes find_if return end, which must not be dereferenced, so the test
        // stops here before reading the flags.
        ASSERT_NE(row, end);
        EXPECT_EQ(row->m_PropFlags, 0x1u);
    }
}

TEST_F(DestructibleTest, DamageCountsByTypeMaskTeamAndHealth) {
    // The part's "Team" property finds this object by name, and its TeamID 1 is what the
    // attacker's own team is compared with: Character(1) matches, Character(0) does not.
    Make<Team>("Team", {{"Name", "Blue"}, {"TeamID", "1"}});
    const ObjectHandle blue = Character(1);
    const ObjectHandle red = Character(0);
    BreakListener* thing = Listener("Thing");
    struct Case {
        standin::PropertyValues props;
        ObjectHandle attacker;
        std::vector<int> breakingTypes;  // of 0-255, the types whose 10 damage breaks it
    };
    // The blow is always 10, so Health 10 drops to 0 and breaks while 11 keeps 1 and holds. Zero
    // or negative health cannot be broken by damage. Clearing two masks takes types 1 and 4 off
    // the list, and clearing "DM_Bullet" takes off type 0. With "Team" set to Blue the red
    // attacker does nothing, but a null attacker still counts.
    const Case cases[] = {
        {{{"Health", "10"}}, red, {0, 1, 2, 3, 4}},
        {{{"Health", "10"}, {"DM_Crush", "0"}, {"DM_LAWBackwash", "0"}}, red, {0, 2, 3}},
        {{{"Health", "10"}, {"DM_Bullet", "0"}}, nullptr, {1, 2, 3, 4}},
        {{{"Health", "0"}}, red, {}},
        {{{"Health", "-5"}}, red, {}},
        {{{"Health", "11"}}, red, {}},
        {{{"Health", "10"}, {"Team", "Blue"}}, red, {}},
        {{{"Health", "10"}, {"Team", "Blue"}}, blue, {0, 1, 2, 3, 4}},
        {{{"Health", "10"}, {"Team", "Blue"}}, nullptr, {0, 1, 2, 3, 4}},
        {{{"Health", "10"}, {"Team", "Thing"}}, red, {0, 1, 2, 3, 4}},  // not a team: everyone counts
    };
    (void)thing;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        for (const char* cls : {"Destructible", "DestructibleModel"}) {
            SCOPED_TRACE(cls);
            std::vector<int> broke;
            for (int type = 0; type < 256; ++type) {
                // A fresh part for each type, so that health lost to one blow cannot help the next
                // one break it.
                auto* part = Ready<BreakableBase>(cls, cases[i].props);
                ASSERT_NE(part, nullptr);
                if (part->TakeDamage(part->m_hObject, cases[i].attacker, type, 10)) broke.push_back(type);
                // The last entry equals this type just when the blow above was reported as
                // breaking, so the return value and the part's state must agree for all 256 types.
                EXPECT_EQ(part->IsBroken(), !broke.empty() && broke.back() == type);
                engine.RemoveObject(part->m_hObject);
            }
            core().FlushRemovals();
            EXPECT_EQ(broke, cases[i].breakingTypes);
        }
    }
}

TEST_F(DestructibleTest, CreationFlagsFollowHealthForceAndSolidity) {
    struct Case {
        const char* cls;
        standin::PropertyValues props;
        uint32_t flags0;  // of visible, ray hit, solid and touch notify
        uint32_t userFlags;
    };
    const uint32_t shown = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;
    // Health sets the damageable mark and BreakForce the touch notify. "Solid" 0 takes away ray
    // hits as well, and on a model also UF_SOLID_MODEL. Health "nan" and BreakForce "inf" leave
    // the same flags as if neither were given.
    const Case cases[] = {
        {"Destructible", {}, shown, UF_DESTRUCTIBLE},
        {"Destructible", {{"Health", "5"}, {"BreakForce", "2"}}, shown | OF_TOUCH_NOTIFY, UF_DESTRUCTIBLE | UF_DAMAGEABLE},
        {"Destructible", {{"Solid", "0"}, {"Visible", "0"}}, 0, UF_DESTRUCTIBLE},
        {"DestructibleModel", {{"Health", "5"}}, shown, UF_DESTRUCTIBLE | UF_DAMAGEABLE | UF_SOLID_MODEL},
        {"DestructibleModel", {{"Solid", "0"}}, OF_VISIBLE, UF_DESTRUCTIBLE},
        {"DestructibleModel", {{"Health", "nan"}, {"BreakForce", "inf"}}, shown, UF_DESTRUCTIBLE | UF_SOLID_MODEL},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Make, not Ready: the flags have to be right from creation, before the first update.
        auto* part = Make<BreakableBase>(cases[i].cls, cases[i].props);
        ASSERT_NE(part, nullptr);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(part->m_hObject, &info));
        // Just the four flags named above are compared here, so other engine bits may be set; the
        // user flags below must match whole.
        EXPECT_EQ(info.flags0 & (shown | OF_TOUCH_NOTIFY), cases[i].flags0);
        EXPECT_EQ(info.userFlags, cases[i].userFlags);
    }
}

// The touch force breaks the part when its square root reaches "BreakForce".
TEST_F(DestructibleTest, TouchForceBreaksAtTheBreakForce) {
    // The root of 9.0 is 3 and breaks; the root of 8.9 is about 2.98 and does not. BreakForce 0
    // turns breaking by touch off however great the force, and a part without health ignores it
    // too. A force of -16 must not break the part, though the root of its size, 4, would be
    // enough.
    struct Case {
        const char* health;
        const char* breakForce;
        float force;
        bool breaks;
    } cases[] = {{"10", "3", 9.0f, true}, {"10", "3", 8.9f, false}, {"10", "0", 1e9f, false},
                 {"0", "3", 100.0f, false}, {"10", "3", -16.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        auto* part = Ready<BreakableBase>("Destructible", {{"Health", c.health}, {"BreakForce", c.breakForce}});
        engine.Touch(part->m_hObject, Character(0), c.force);
        EXPECT_EQ(part->IsBroken(), c.breaks);
    }
    auto* off = Ready<BreakableBase>("Destructible", {{"Health", "10"}, {"BreakForce", "3"}});
    // The value 1 switches the part off and 0 switches it on again, the reverse of what the
    // message's name suggests.
    Send(off->m_hObject, nullptr, MID_SET_ACTIVE, 1);
    // The root of 100 is 10, well past the break force of 3, so being switched off is all that
    // holds the part together.
    engine.Touch(off->m_hObject, nullptr, 100.0f);
    EXPECT_FALSE(off->IsBroken()) << "a disabled part ignores force";
}

// One message to every client: which, and its bytes, by kind, effect,
// direction and breaker; a second break sends nothing and credits nothing.
TEST_F(DestructibleTest, TheBreakMessageFollowsKindEffectAndDirection) {
    const ObjectHandle breaker = Character(0);
    struct Case {
        standin::PropertyValues props;
        bool withBreaker;
        uint8_t id;
    };
    // "DynamicBreak" wins over a sprite effect. Direction names are matched by case, and "Force
    // Dir" also needs a breaker; failing either, the plain break message goes out. Without a
    // usable effect the decal removal is sent whatever the direction. 65543 is 65536 + 7, so
    // cutting it to 16 bits would wrongly play effect 7.
    const Case cases[] = {
        {{{"SpriteFX", "7"}}, true, MID_DESTRUCTIBLE_BREAK},
        {{{"SpriteFX", "7"}, {"SFX_BreakDir", "Destructable Dir"}}, true, MID_DESTRUCTIBLE_STATE},
        {{{"SpriteFX", "7"}, {"SFX_BreakDir", "Force Dir"}}, true, MID_SPRITE_FX},
        {{{"SpriteFX", "7"}, {"SFX_BreakDir", "Force Dir"}}, false, MID_DESTRUCTIBLE_BREAK},
        {{{"SpriteFX", "7"}, {"SFX_BreakDir", "force dir"}}, true, MID_DESTRUCTIBLE_BREAK},
        {{{"SpriteFX", "-1"}, {"SFX_BreakDir", "Force Dir"}}, true, MID_REMOVE_DECALS},
        // An effect that does not fit the 16 bits it goes out in is none.
        {{{"SpriteFX", "65543"}}, true, MID_REMOVE_DECALS},
        {{{"SpriteFX", "65543"}, {"SFX_BreakDir", "Force Dir"}}, true, MID_REMOVE_DECALS},
        {{{"DynamicBreak", "1"}}, true, MID_BREAK_GLASS},
        {{{"DynamicBreak", "1"}, {"IsGlass", "1"}, {"SpriteFX", "7"}}, false, MID_BREAK_GLASS},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        core().ClearSentMessages();
        auto* part = Ready<BreakableBase>("Destructible", cases[i].props);
        const ObjectHandle by = cases[i].withBreaker ? breaker : nullptr;
        part->Break(part->m_hObject, by);
        // The repeat must find the part already broken and return without sending; otherwise the
        // count below would be 2.
        part->Break(part->m_hObject, by);
        ASSERT_EQ(BreakMessages(), 1u);
        const auto sent = core().SentWithId(cases[i].id);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].client, nullptr);
        EXPECT_EQ(sent[0].flags, 1u);
        standin::MessageDecoder read(core(), sent[0]);
        if (cases[i].id == MID_BREAK_GLASS) {
            EXPECT_EQ(read.Object(), part->m_hObject);
            // The breaker is written even when there is none, so the reader gets a null object
            // instead of a shorter message.
            EXPECT_EQ(read.Object(), by);
        } else if (cases[i].id == MID_REMOVE_DECALS) {
            EXPECT_EQ(read.Object(), part->m_hObject);
        } else {
            EXPECT_EQ(read.Word(), 7u);
            EXPECT_EQ(read.Object(), part->m_hObject);
            if (cases[i].id == MID_SPRITE_FX) {
                EXPECT_EQ(read.Object(), breaker);
            }
        }
        // Nothing may follow the fields read above, so an extra field fails the test just as a
        // missing one would.
        EXPECT_TRUE(read.AtEnd());
        // A broken part stays in the world as an object, but hidden, not solid and missed by rays.
        EXPECT_EQ(Flags0(part->m_hObject) & (OF_VISIBLE | OF_RAY_HIT | OF_SOLID), 0u);
    }
}

// The trigger target hears of every break with a breaker; the objective only
// of a character's. A Destructible set off by a trigger has no breaker, a
// DestructibleModel takes the sender. A use never breaks either.
TEST_F(DestructibleTest, TargetAndObjectiveHearOfTheBreakerByKind) {
    BreakListener* target = Listener("Target");
    BreakListener* objective = Listener("Goal");
    const ObjectHandle character = Character(0);
    // A sender that is not a character: its trigger breaks a model and reaches the target, but
    // earns no objective credit.
    BreakListener* crate = Listener("Crate");
    struct Case {
        const char* cls;
        uint8_t how;  // MID_TRIGGER, MID_SET_BROKEN, MID_DAMAGE or MID_ACTIVATE
        ObjectHandle sender;
        bool triggered;
        bool credited;
    };
    const Case cases[] = {
        {"Destructible", MID_TRIGGER, character, false, false},
        {"DestructibleModel", MID_TRIGGER, character, true, true},
        {"DestructibleModel", MID_TRIGGER, crate->m_hObject, true, false},
        {"Destructible", MID_SET_BROKEN, character, true, true},
        {"Destructible", MID_DAMAGE, character, true, true},
        {"Destructible", MID_ACTIVATE, character, false, false},
        {"DestructibleModel", MID_ACTIVATE, character, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        target->heard.clear();
        objective->heard.clear();
        auto* part = Ready<BreakableBase>(c.cls, {{"Health", "5"}, {"Trigger", "Target"}, {"Objective", "Goal"}});
        // The part is marked usable, so that a use leaving it whole cannot be put down to a
        // missing mark. The bit is added to the flags creation set, not written over them.
        engine.SetObjectUserFlags(part->m_hObject, engine.GetObjectUserFlags(part->m_hObject) | UF_USABLE);
        if (c.how == MID_DAMAGE) {
            // Damage takes the engine's usual route to the object instead of calling TakeDamage,
            // and 50 is far above the health of 5.
            UTIL_DamageObject(c.sender, part->m_hObject, 0, 50, 0, 0);
        } else {
            // MID_SET_BROKEN carries a byte, 1 to break; the trigger and the use go out empty.
            Send(part->m_hObject, c.sender, c.how, c.how == MID_SET_BROKEN ? 1 : -1);
        }
        EXPECT_EQ(part->IsBroken(), c.how != MID_ACTIVATE);
        ASSERT_EQ(target->heard.size(), c.triggered ? 1u : 0u);
        if (c.triggered) {
            EXPECT_EQ(target->heard[0].id, MID_TRIGGER);
            EXPECT_EQ(target->heard[0].sender, c.sender);
        }
        ASSERT_EQ(objective->heard.size(), c.credited ? 1u : 0u);
        if (c.credited) {
            // The credit names the character twice, as the sender and as the object inside the
            // message.
            EXPECT_EQ(objective->heard[0].id, 0u);
            EXPECT_EQ(objective->heard[0].sender, character);
            EXPECT_EQ(objective->heard[0].payload, character);
        }
    }
}

TEST_F(DestructibleTest, SwitchesAndRestoresByMessage) {
    auto* part = Ready<BreakableBase>("DestructibleModel", {{"Health", "5"}});
    // The steps from here on build on one another: the part stays switched off until the value 0
    // near the end, so their order cannot be changed freely.
    Send(part->m_hObject, nullptr, MID_SET_ACTIVE, 1);
    EXPECT_EQ(engine.GetObjectUserFlags(part->m_hObject) & UF_DAMAGEABLE, 0u);
    // This blow would break a part with 5 health; the same call at the end, once the part is
    // switched on again, returns 1.
    EXPECT_EQ(part->TakeDamage(part->m_hObject, nullptr, 0, 50), 0);
    Send(part->m_hObject, nullptr, MID_SET_ACTIVE, 2);
    EXPECT_EQ(part->m_Enabled, 0) << "other values change nothing";
    Send(part->m_hObject, nullptr, MID_SET_ACTIVE);
    EXPECT_EQ(part->m_Enabled, 0) << "an overrun message is dropped";
    Send(part->m_hObject, nullptr, MID_TRIGGER);
    EXPECT_TRUE(part->IsBroken()) << "a disabled part still breaks by trigger";
    // Value 0 undoes the break and refills the health, but leaves the part both hidden and
    // switched off.
    Send(part->m_hObject, nullptr, MID_SET_BROKEN, 0);
    EXPECT_FALSE(part->IsBroken());
    EXPECT_EQ(part->m_CurrentHealth, 5.0f);
    EXPECT_EQ(Flags0(part->m_hObject) & OF_VISIBLE, 0u) << "restoring does not show it again";
    Send(part->m_hObject, nullptr, MID_SET_ACTIVE, 0);
    EXPECT_NE(engine.GetObjectUserFlags(part->m_hObject) & UF_DAMAGEABLE, 0u);
    EXPECT_EQ(part->TakeDamage(part->m_hObject, nullptr, 0, 50), 1);
}

// The round reset makes the breakables again from the level, intact.
TEST_F(DestructibleTest, TheRoundResetRestoresThem) {
    std::vector<standin::WorldObjectDesc> level = {
        {"Destructible", {{"Name", "Window"}, {"Health", "5"}}},
        {"DestructibleModel", {{"Name", "Crate"}, {"Health", "5"}}},
    };
    engine.LoadWorld({}, level);
    for (const char* name : {"Window", "Crate"}) {
        ObjectHandle found[1] = {};
        ASSERT_EQ(engine.FindNamedObjects(name, found, 1), 1u);
        UTIL_DamageObject(nullptr, found[0], 0, 50, 0, 0);
        ASSERT_TRUE(FindDestructiblePart(found[0])->IsBroken());
    }
    engine.RunWorldList("level", standin::ServerEngine::kWorldListRound);
    // The old parts have to be gone before the search by name, or they would be found beside the
    // new ones.
    core().FlushRemovals();
    for (const char* name : {"Window", "Crate"}) {
        SCOPED_TRACE(name);
        // Room for two handles, so that an old part left beside its replacement would show up as a
        // count of 2.
        ObjectHandle found[2] = {};
        ASSERT_EQ(engine.FindNamedObjects(name, found, 2), 1u);
        // Looked up afresh: the handles taken before the reset belong to the objects it replaced.
        DestructiblePart* part = FindDestructiblePart(found[0]);
        ASSERT_NE(part, nullptr);
        EXPECT_FALSE(part->IsBroken());
        EXPECT_NE(Flags0(found[0]) & OF_VISIBLE, 0u);
    }
}

TEST_F(DestructibleTest, TheModelTakesItsScaledDimensionsAndLooks) {
    auto* model = Make<DestructibleModel>(
        "DestructibleModel", {{"Scale", "2 1 0.5"}, {"Alpha", "3"}, {"Additive", "1"}, {"Gravity", "1"}, {"BotMustDestroy", "1"}});
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(engine.ObjectScale(model->m_hObject), Vector3(2.0f, 1.0f, 0.5f));
    float r, g, b, a;
    engine.GetObjectColour(model->m_hObject, &r, &g, &b, &a);
    EXPECT_EQ(a, 1.0f) << "alpha held to 1";
    standin::ObjectInfo info;
    core().Inspect(model->m_hObject, &info);
    // All three bits must be set; other flags are masked out and may have any value.
    EXPECT_EQ(info.flags0 & (0x80 | OF_GRAVITY | 0x1000000), 0x80u | OF_GRAVITY | 0x1000000);
    EXPECT_EQ(info.flags1 & 0x4, 0x4u);
    EXPECT_EQ(model->m_BotMustDestroy, 1);
    // Not among the properties given above, so this 1 does not come from the level.
    EXPECT_EQ(model->m_MoveToFloor, 1);
}

}  // namespace
