/*
 * Exercises the helpers that act on server objects through the engine: messages between objects,
 * lookup by name, character checks, floor placement, attachment, team lookup and object links. The
 * fixture registers small test classes and creates world objects from them. Recorder objects write
 * the messages they receive to one shared text log, which the tests compare with the lines they
 * expect. The engine pointer must be set and the classes registered before the first object is
 * created.
 */
#include "object/server_utils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/team.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// One log for all recorders, so the order of delivery across several objects can be checked;
// SetUp() empties it.
std::vector<std::string> g_triggerLog;

// Gives the address as a decimal number; a null sender becomes 0, which the expected text "from 0"
// relies on.
std::string Hex(const void* pointer) { return std::to_string(reinterpret_cast<uintptr_t>(pointer)); }

// Logs each standard object message as its operation receives it.
class TriggerRecorder : public BaseVirtual {
public:
    void OnTrigger(ObjectHandle sender) override {
        g_triggerLog.push_back("Trigger " + m_label + " from " + Hex(sender));
        // Runs while the caller may still be working through its matches; the handle is ignored
        // because the search itself is what could disturb them.
        if (m_lookUp) UTIL_FindObjectByName(m_lookUp);
    }
    void OnActivate(ObjectHandle sender) override { g_triggerLog.push_back("Activate from " + Hex(sender)); }
    void OnDeactivate(ObjectHandle sender) override { g_triggerLog.push_back("Deactivate from " + Hex(sender)); }
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override {
        g_triggerLog.push_back("Damage from " + Hex(sender) + ": kind " + std::to_string(kind) + " amount " +
                        std::to_string(amount) + " source " + std::to_string(source) + " extra " +
                        std::to_string(extra));
    }

    // Names the object in the log apart from its engine name, so that several objects called
    // "door" can be told apart.
    std::string m_label;
    const char* m_lookUp = nullptr;  // a name looked up when triggered
};

class UtilsCharacter : public CharacterBase {
public:
    bool IsAiCharacter() const override { return m_ai; }
    bool m_ai = false;
};

// Reads its "Target" link while it is created.
class Linker : public BaseVirtual {
public:
    // Read during creation and stored, because the test can look at the outcome only once the
    // object exists. The string in m_target is then the test's to free.
    void OnPrecreate(ObjectCreateRecord*) override { m_result = UTIL_ReadObjectLink("Target", &m_target); }
    EngineResult m_result = RESULT_OK;
    StringHandle m_target = nullptr;
};

using kntest::g_NoProps;
constinit ClassDefinition g_TriggerRecorderClass =
    MakeClassDefinition<TriggerRecorder>("KnUtilRecorder", &g_ClassDef_BaseVirtual, 0, g_NoProps);
constinit ClassDefinition g_TeamClass = MakeClassDefinition<Team>("Team", &g_ClassDef_BaseVirtual, 0, g_NoProps);
constinit ClassDefinition g_UtilsActorClass =
    MakeClassDefinition<UtilsCharacter>("Actor", &g_ClassDef_BaseVirtual, 0, g_NoProps);
// The same C++ class as "Actor" under another class name, so a bot differs from a human player
// here by its registered class alone.
constinit ClassDefinition g_AiPlayerClass = MakeClassDefinition<UtilsCharacter>("aiPlayer", &g_UtilsActorClass, 0, g_NoProps);
constinit ClassDefinition g_LinkerClass = MakeClassDefinition<Linker>("KnUtilLinker", &g_ClassDef_BaseVirtual, 0, g_NoProps);

class ServerUtilsTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        g_pObjectDLLEngine = &engine;  // objects read their properties through it
        ClassDefinition* classes[] = {&g_TriggerRecorderClass, &g_TeamClass, &g_UtilsActorClass, &g_AiPlayerClass, &g_LinkerClass};
        // The count must match the array above. Registration comes before the first Create()
        // because objects are made by class name.
        engine.RegisterClasses(classes, 5);
        g_triggerLog.clear();
        // This sender has no name, which matters below: a search for an empty name must not find
        // it.
        m_sender = Create<TriggerRecorder>("KnUtilRecorder")->m_hObject;
    }

    void TearDown() override {
        g_pObjectDLLEngine = nullptr;
        BoundEngineTest::TearDown();
    }

    // Builds the object by class name, with "Name" as the first property even when empty. The cast
    // is unchecked, so T must be the class registered under className or a base of it.
    template <class T>
    T* Create(const char* className, const std::string& name = "", standin::PropertyValues more = {}) {
        more.insert(more.begin(), {"Name", name});
        return static_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({className, more})));
    }

    TriggerRecorder* Target(uint32_t userFlags, const std::string& name = "") {
        TriggerRecorder* target = Create<TriggerRecorder>("KnUtilRecorder", name);
        target->m_label = name;
        engine.SetObjectUserFlags(target->m_hObject, userFlags);
        return target;
    }

    ObjectHandle PlainObject(const Vector3& pos, const Vector3& halfSize) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        const ObjectHandle object = core().CreatePlainObject(record);
        engine.Physics()->SetObjectDims(object, halfSize);
        return object;
    }

    ObjectHandle m_sender = nullptr;
};

struct SendCase {
    const char* what;
    uint32_t userFlags;
    std::function<bool(ObjectHandle, ObjectHandle)> send;
    bool result;
    const char* entry;  // null: nothing delivered
};

TEST_F(ServerUtilsTest, StandardMessagesNeedTheirUserFlag) {
    const auto activate = [](ObjectHandle s, ObjectHandle t) { return UTIL_ActivateObject(s, t); };
    const auto deactivate = [](ObjectHandle s, ObjectHandle t) { return UTIL_DeactivateObject(s, t); };
    const auto damage = [](ObjectHandle s, ObjectHandle t) { return UTIL_DamageObject(s, t, 7, 100, kDamageSourceArea, 5); };
    const auto trigger = [](ObjectHandle s, ObjectHandle t) {
        UTIL_TriggerObject(s, t);
        return true;
    };
    // Bit 0x1 admits activation and deactivation, bit 0x2 admits damage. The activate and damage
    // cases with just the other bit set show that the two are not interchangeable.
    const SendCase cases[] = {
        {"activate", 0x1, activate, true, "Activate"},
        {"activate without 0x1", 0x2, activate, false, nullptr},
        {"deactivate", 0x3, deactivate, true, "Deactivate"},
        {"deactivate without 0x1", 0, deactivate, false, nullptr},
        {"damage", 0x2, damage, true, "Damage"},
        {"damage without 0x2", 0x1, damage, false, nullptr},
        {"trigger needs no flag", 0, trigger, true, "Trigger"},
    };
    for (const SendCase& test : cases) {
        TriggerRecorder* target = Target(test.userFlags);
        g_triggerLog.clear();
        EXPECT_EQ(test.send(m_sender, target->m_hObject), test.result) << test.what;
        if (test.entry) {
            ASSERT_EQ(g_triggerLog.size(), 1u) << test.what;
            EXPECT_EQ(g_triggerLog[0].rfind(std::string(test.entry) + " ", 0), 0u) << g_triggerLog[0];
            EXPECT_NE(g_triggerLog[0].find("from " + Hex(m_sender)), std::string::npos) << g_triggerLog[0];
        } else {
            EXPECT_TRUE(g_triggerLog.empty()) << test.what;
        }
    }
}

// The writer sends kind, amount, extra, source; the operation receives amount, source, extra.
TEST_F(ServerUtilsTest, DamageArrivesInOnDamageOrder) {
    TriggerRecorder* target = Target(0x2);
    // Four different values, so any two swapped on the way would change the logged line.
    ASSERT_TRUE(UTIL_DamageObject(m_sender, target->m_hObject, 3, 96, 64, 1234));
    // No sender is needed. 0xfffffff0 must arrive as 4294967280, so the amount keeps all 32 bits
    // and stays unsigned.
    ASSERT_TRUE(UTIL_DamageObject(nullptr, target->m_hObject, 2, 0xfffffff0u, kDamageSourceFalling, 0));
    EXPECT_EQ(g_triggerLog, (std::vector<std::string>{
                         "Damage from " + Hex(m_sender) + ": kind 3 amount 96 source 64 extra 1234",
                         "Damage from 0: kind 2 amount 4294967280 source 130 extra 0",
                     }));
}

TEST_F(ServerUtilsTest, WithoutAMessageActivationFailsAndNothingArrives) {
    // Both flags are set, so the failures below come from the missing message and not from the
    // flag check.
    TriggerRecorder* target = Target(0x3);
    core().SetCreateMessageFails(true);
    EXPECT_FALSE(UTIL_ActivateObject(m_sender, target->m_hObject));
    EXPECT_FALSE(UTIL_DeactivateObject(m_sender, target->m_hObject));
    // Damage gives true even though nothing is delivered: its result here reflects the flag, not
    // the arrival of the message.
    EXPECT_TRUE(UTIL_DamageObject(m_sender, target->m_hObject, 1, 1, 1, 1));
    UTIL_TriggerObject(m_sender, target->m_hObject);
    UTIL_TriggerNamedObjects(m_sender, "");
    core().SetCreateMessageFails(false);
    EXPECT_TRUE(g_triggerLog.empty());
}

TEST_F(ServerUtilsTest, NamedObjectsAreTriggeredLastFoundFirst) {
    Target(0, "door")->m_label = "first";
    Target(0, "gate");
    Target(0, "door")->m_label = "second";
    Target(0, "door")->m_label = "third";
    g_triggerLog.clear();
    UTIL_TriggerNamedObjects(m_sender, "door");
    const std::string from = " from " + Hex(m_sender);
    EXPECT_EQ(g_triggerLog, (std::vector<std::string>{"Trigger third" + from, "Trigger second" + from, "Trigger first" + from}));

    g_triggerLog.clear();
    // The unnamed sender would match an empty name, so the empty log shows that an empty or null
    // name selects nothing.
    UTIL_TriggerNamedObjects(m_sender, "");
    UTIL_TriggerNamedObjects(m_sender, nullptr);
    UTIL_TriggerNamedObjects(m_sender, "nobody");
    EXPECT_TRUE(g_triggerLog.empty());
}

// A triggered object that looks a name up itself (a door firing on) does not
// take the trigger from the objects not yet reached.
TEST_F(ServerUtilsTest, ATriggeredObjectsOwnLookupLeavesTheRestTriggered) {
    Target(0, "door")->m_label = "first";
    TriggerRecorder* second = Target(0, "door");
    second->m_label = "second";
    // "second" is reached before "first", so its own search happens while "first" still waits for
    // its trigger. The gate is looked up but not triggered, and so must not appear in the log.
    second->m_lookUp = "gate";
    Target(0, "gate")->m_label = "gate";
    g_triggerLog.clear();
    UTIL_TriggerNamedObjects(nullptr, "door");
    EXPECT_EQ(g_triggerLog, (std::vector<std::string>{"Trigger second from 0", "Trigger first from 0"}));
}

TEST_F(ServerUtilsTest, FindObjectByNameGivesTheFirst) {
    TriggerRecorder* first = Target(0, "lamp");
    Target(0, "lamp");
    // Of two lamps the one created first is returned, while UTIL_TriggerNamedObjects() starts with
    // the last.
    EXPECT_EQ(UTIL_FindObjectByName("lamp"), first->m_hObject);
    EXPECT_EQ(UTIL_FindObjectByName("nobody"), nullptr);
    EXPECT_EQ(UTIL_FindObjectByName(""), nullptr);
    EXPECT_EQ(UTIL_FindObjectByName(nullptr), nullptr);
}

struct CharacterCase {
    const char* what;
    const char* className;  // null: a plain engine object
    bool aiFlag;
    bool character;
    bool human;
};

TEST_F(ServerUtilsTest, CharacterAndHumanPlayerTests) {
    // Human means a character that is neither AI by its own flag nor of the "aiPlayer" class.
    const CharacterCase cases[] = {
        {"player", "Actor", false, true, true},
        {"AI character", "Actor", true, true, false},
        {"bot", "aiPlayer", false, true, false},
        {"other object", "KnUtilRecorder", false, false, false},
        {"plain object", nullptr, false, false, false},
    };
    for (const CharacterCase& test : cases) {
        ObjectHandle object = nullptr;
        if (test.className) {
            BaseVirtual* created = Create<BaseVirtual>(test.className);
            if (auto* character = dynamic_cast<UtilsCharacter*>(created)) character->m_ai = test.aiFlag;
            object = created->m_hObject;
        } else {
            object = PlainObject({}, {});
        }
        EXPECT_EQ(UTIL_IsCharacter(object), test.character) << test.what;
        EXPECT_EQ(UTIL_IsHumanPlayer(object), test.human) << test.what;
    }
    EXPECT_FALSE(UTIL_IsCharacter(nullptr));
    EXPECT_FALSE(UTIL_IsHumanPlayer(nullptr));
}

struct FloorCase {
    const char* what;
    bool ground;
    float y;
    float expected;
};

TEST_F(ServerUtilsTest, MoveToFloorLowersOnlyAFloatingObject) {
    // The half height is 10, so an object rests on ground 0 at y 10. From 50 it comes down to
    // 10.1, a gap of 0.1; at 10 or 4 it is left alone. From 1020 the ground lies 1010 below its
    // underside, too far to be found.
    const FloorCase cases[] = {
        {"floating", true, 50.0f, 10.1f},
        {"resting", true, 10.0f, 10.0f},
        {"sunk in", true, 4.0f, 4.0f},
        {"nothing below", false, 50.0f, 50.0f},
        {"ground too far", true, 1020.0f, 1020.0f},
    };
    for (const FloorCase& test : cases) {
        core().SetGroundPlane(test.ground, 0.0f);
        const ObjectHandle object = PlainObject({5.0f, test.y, -3.0f}, {2.0f, 10.0f, 2.0f});
        UTIL_MoveToFloor(object);
        Vector3 pos;
        engine.GetObjectPos(object, &pos);
        EXPECT_FLOAT_EQ(pos.y, test.expected) << test.what;
        EXPECT_EQ(pos.x, 5.0f);
        EXPECT_EQ(pos.z, -3.0f);
    }
    UTIL_MoveToFloor(nullptr);
}

TEST_F(ServerUtilsTest, FloorHeightIgnoresDeepDrops) {
    core().SetGroundPlane(true, -40.0f);
    // The two vectors are opposite corners: the box covers 0 to 10 in x and z and its top is at
    // 20. Probes at x -20 pass beside it and meet the ground at -40; the one at (5, 90, 5) finds
    // the top, 70 below.
    core().AddBox({0.0f, -300.0f, 0.0f}, {10.0f, 20.0f, 10.0f});
    // Drops of 90 and 100 down to -40 are accepted; from 70 the drop would be 110, so the probe's
    // own height comes back.
    const FloorCase cases[] = {
        {"ground below", true, 50.0f, -40.0f},
        {"exactly 100 above", true, 60.0f, -40.0f},
        {"pit deeper than 100", true, 70.0f, 70.0f},
    };
    for (const FloorCase& test : cases) EXPECT_FLOAT_EQ(UTIL_GetFloorHeight(-20.0f, test.y, 0.0f), test.expected) << test.what;
    EXPECT_FLOAT_EQ(UTIL_GetFloorHeight(5.0f, 90.0f, 5.0f), 20.0f);  // on the box
    core().SetGroundPlane(false);
    EXPECT_FLOAT_EQ(UTIL_GetFloorHeight(-20.0f, 50.0f, 0.0f), 50.0f);
}

TEST_F(ServerUtilsTest, AttachToNamedParentKeepsTheCurrentOffset) {
    TriggerRecorder* parent = Target(0, "turret");
    TriggerRecorder* child = Target(0, "gun");
    // The offset is child minus parent: (15, 2, 0) - (10, 0, 1) = (5, 2, -1).
    engine.SetObjectPos(parent->m_hObject, {10.0f, 0.0f, 1.0f});
    engine.SetObjectPos(child->m_hObject, {15.0f, 2.0f, 0.0f});

    EXPECT_EQ(UTIL_AttachToNamedParent(child->m_hObject, "turret"), parent->m_hObject);
    EXPECT_EQ(UTIL_AttachToNamedParent(child->m_hObject, "nobody"), nullptr);
    EXPECT_EQ(UTIL_AttachToNamedParent(child->m_hObject, ""), nullptr);
    // The first argument is the object attached and the second its parent, so the roles are
    // swapped here and the offset is negated.
    UTIL_AttachToParent(parent->m_hObject, child->m_hObject);

    const std::vector<standin::AttachmentRecord>& attached = engine.Attachments();
    // The two failed lookups in between must add no record.
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0].parent, parent->m_hObject);
    EXPECT_EQ(attached[0].child, child->m_hObject);
    EXPECT_EQ(attached[0].socket, "");
    EXPECT_EQ(attached[0].offset, Vector3(5.0f, 2.0f, -1.0f));
    EXPECT_EQ(attached[0].rotation, Rotation());
    EXPECT_EQ(attached[1].parent, child->m_hObject);
    EXPECT_EQ(attached[1].offset, Vector3(-5.0f, -2.0f, 1.0f));
}

TEST_F(ServerUtilsTest, FindTeamReadsTheTeamObject) {
    Create<Team>("Team", "alpha")->m_TeamID = 2;
    // The name is found but belongs to a recorder, so it is the type check that refuses it, with a
    // console line.
    Target(0, "crate");
    EXPECT_EQ(FindTeam("alpha"), 2);
    EXPECT_EQ(FindTeam("nobody"), -1);
    core().ClearConsoleLines();
    EXPECT_EQ(FindTeam("crate"), -1);
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"FindTeam: \"crate\" is not a Team object"});
}

// A link left empty names no team, though unnamed objects (here the sender
// and an unnamed team) exist.
TEST_F(ServerUtilsTest, FindTeamOfNoNameIsNoTeam) {
    Create<Team>("Team")->m_TeamID = 3;
    core().ClearConsoleLines();
    EXPECT_EQ(FindTeam(""), -1);
    EXPECT_EQ(FindTeam(nullptr), -1);
    // Had the empty name matched the unnamed sender, a line saying it is not a Team would appear;
    // the result of -1 alone would not rule that out.
    EXPECT_TRUE(core().ConsoleLines().empty());
}

TEST_F(ServerUtilsTest, ReadObjectLinkGivesTheTextOrEmpty) {
    // Longer than the 255 characters a link keeps, so the text must come back cut to its first
    // 255.
    const std::string longName(300, 'n');
    struct LinkCase {
        standin::PropertyValues props;
        bool found;
        std::string text;
    };
    const LinkCase cases[] = {
        {{{"Target", "door"}}, true, "door"},
        {{}, false, ""},
        {{{"Target", longName}}, true, longName.substr(0, 255)},
    };
    for (const LinkCase& test : cases) {
        auto* linker = Create<Linker>("KnUtilLinker", "", test.props);
        ASSERT_NE(linker, nullptr);
        EXPECT_EQ(linker->m_result == RESULT_OK, test.found);
        // A string is handed back even when the property is absent, holding empty text, so there
        // is one to free in both cases.
        ASSERT_NE(linker->m_target, nullptr);
        EXPECT_EQ(engine.GetHStringText(linker->m_target), test.text);
        engine.FreeHString(linker->m_target);
    }
}

}  // namespace
