/*
 * Checks the records that describe object classes to the engine, and the functions that set up the
 * object library and its server shell. A small probe class with its own record stands beside the
 * two base classes, and the first tests call the construct, destruct and plugin functions straight
 * through the records, on stack memory and without an engine. The later tests build a local
 * engine, let setup or the shell bind it to the global pointers, and unbind it before it goes out
 * of scope. That order matters, because the globals outlive each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/engine_binding.h"
#include "object/ai_services.h"
#include "object/base_class.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "platform/standin/standin.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"

namespace {

int g_destroyed = 0;

struct CountedMember {
    ~CountedMember() { ++g_destroyed; }
};

// Destroying one probe adds 2 to the counter, one from its own destructor and one from the
// member's. A destruct function that skipped part of the chain would give less.
class DestroyProbe : public BaseVirtual {
public:
    ~DestroyProbe() override { ++g_destroyed; }
    CountedMember m_member;
};

// The record points at the second element, so the dummy sits at index -1 and is left out of the
// count: three entries here give m_nProps 2, with "Name" at 0 and "Radius" at 1.
PropertyDefinition g_ProbeProps[] = {
    NoProperty(),
    PropertyDefinition().Init("Name", PROP_TEXT, 0, 0, 0, 0, "probe", 0),
    PropertyDefinition().Init("Radius", PROP_NUMBER, 0, 0, 0, 250.0f, "", 0x2),
};

// constinit has the compiler reject a record that would need code to run at startup, so it is
// complete before any dynamic initialisation.
constinit ClassDefinition g_ProbeClass = MakeClassDefinition<DestroyProbe>(
    "DestroyProbe", &g_ClassDef_BaseVirtual, 0x10, g_ProbeProps, MakeEditorPlugin<EditorPlugin>);

void ExpectDummy(const PropertyDefinition& dummy) {
    EXPECT_STREQ(dummy.m_PropName, "\"__NOPROP__!!\"");
    // The quotation marks belong to the name itself: 12 characters between them and the two marks
    // make 14.
    EXPECT_EQ(std::strlen(dummy.m_PropName), 14u);
    EXPECT_EQ(dummy.m_PropType, 0u);
    EXPECT_EQ(dummy.m_DefaultVector[0], 0.0f);
    EXPECT_EQ(dummy.m_DefaultVector[1], 0.0f);
    EXPECT_EQ(dummy.m_DefaultVector[2], 0.0f);
    EXPECT_EQ(dummy.m_DefaultNumber, 0.0f);
    EXPECT_STREQ(dummy.m_DefaultString, "");
    EXPECT_EQ(dummy.m_PropFlags, 0u);
}

TEST(ClassRegistryTest, PropertyArraysStartWithTheDummy) {
    for (const ClassDefinition* record : {&g_ClassDef_BaseClass, &g_ClassDef_BaseVirtual}) {
        SCOPED_TRACE(record->m_ClassName);
        EXPECT_EQ(record->m_nProps, 0);
        ExpectDummy(record->m_Props[-1]);
    }
    EXPECT_EQ(g_ProbeClass.m_nProps, 2);
    EXPECT_EQ(g_ProbeClass.m_Props, &g_ProbeProps[1]);
    ExpectDummy(g_ProbeClass.m_Props[-1]);
    EXPECT_STREQ(g_ProbeClass.m_Props[1].m_PropName, "Radius");
    EXPECT_EQ(g_ProbeClass.m_ClassObjectSize, sizeof(DestroyProbe));
}

TEST(ClassRegistryTest, DestroyRunsTheDestructorChainWithoutFreeing) {
    // The buffer lies on the stack, so a destruct function that also freed its memory would hand
    // the heap an address it does not own.
    alignas(16) unsigned char memory[sizeof(DestroyProbe)];
    g_ProbeClass.m_ConstructFn(memory);
    // The counter is shared by the whole file, so it is cleared right before the call that is
    // measured.
    g_destroyed = 0;
    g_ProbeClass.m_DestructFn(reinterpret_cast<DestroyProbe*>(memory));
    EXPECT_EQ(g_destroyed, 2);  // the class and its member; the stack memory was not freed
}

TEST(ClassRegistryTest, ConstructInPlaceClearsTheBaseFields) {
    for (const ClassDefinition* record : {&g_ClassDef_BaseClass, &g_ClassDef_BaseVirtual}) {
        SCOPED_TRACE(record->m_ClassName);
        alignas(16) unsigned char memory[sizeof(BaseVirtual)];
        // Filled with a nonzero pattern, so the null and zero fields below must have been written
        // by the constructor and cannot be leftovers.
        std::memset(memory, 0xab, sizeof(memory));
        record->m_ConstructFn(memory);
        auto* object = reinterpret_cast<BaseClass*>(memory);
        EXPECT_EQ(object->m_pFirstPart, nullptr);
        EXPECT_EQ(object->m_hObject, nullptr);
        EXPECT_EQ(object->m_ObjectType, 0);
        record->m_DestructFn(object);
        record->m_ConstructFn(nullptr);  // nothing to construct
    }
}

TEST(ClassRegistryTest, PluginAnswersNotHandledAndLeavesTheListAlone) {
    EditorPlugin* plugin = g_ProbeClass.m_PluginFactoryFn();
    ASSERT_NE(plugin, nullptr);
    // A known text and a zero count show that a plugin which does not handle the property writes
    // nothing to either.
    char first[16] = "untouched";
    char* strings[1] = {first};
    uint32_t count = 0;
    EXPECT_EQ(plugin->ListStringChoices(nullptr, "Difficulty", strings, &count, 1, 16), PLUGIN_NOT_HANDLED);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(first, "untouched");
    EXPECT_EQ(plugin->PreHook(0, 0), 83u);
    EXPECT_EQ(plugin->PostHook(0, 0, 0, 0, 0), 83u);
    // The factory creates a new plugin whose ownership passes to the caller.
    delete plugin;
    // A class may have no plugin factory at all, so the pointer has to be checked before it is
    // called.
    EXPECT_EQ(g_ClassDef_BaseClass.m_PluginFactoryFn, nullptr);
}

void* FailingAlloc(size_t) { return nullptr; }

TEST(ClassRegistryTest, SetupReportsNoClassesWhenTheArrayCannotBeAllocated) {
    standin::ServerEngine engine;
    const ClassArrayAllocFn saved = g_pfnClassArrayAlloc;
    g_pfnClassArrayAlloc = FailingAlloc;
    // Starts at values that setup must overwrite: even when it fails it reports 0 classes and
    // version 1.
    int count = -1, version = 0;
    EXPECT_EQ(ObjectDLLSetup(&count, &engine, &version), nullptr);
    g_pfnClassArrayAlloc = saved;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(version, 1);
    // The engine is bound although setup failed, so the pointer to this local engine has to be
    // cleared by hand.
    EXPECT_EQ(g_pObjectDLLEngine, &engine);
    g_pObjectDLLEngine = nullptr;
}

TEST(ClassRegistryTest, ShellBindsTheEngineAndNullDestroyIsHarmless) {
    standin::ServerEngine engine;
    kntest::TempDir dir;  // the shell saves its settings on the way out
    engine.GetCore().SetDataRoot(dir.path().string());
    engine.GetCore().SetWriteRoot(dir.path().string());
    ServerShellBase* shell = CreateServerShell(&engine);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(g_pEngine, &engine);
    EXPECT_EQ(g_pEngineCommon, engine.Common());
    EXPECT_EQ(g_pGameServerShell, shell);
    DestroyServerShell(shell);
    // Runs after the real shell is gone, so the null call has to cope without any shell to fall
    // back on.
    DestroyServerShell(nullptr);
    EXPECT_EQ(g_pGameServerShell, nullptr);
    BindEngineInterfaces(nullptr);
}

// A null shell to destroy leaves the running server's bots and planner alone.
TEST(ClassRegistryTest, DestroyingNoShellKeepsTheBots) {
    standin::ServerEngine engine;
    kntest::TempDir dir;
    engine.GetCore().SetDataRoot(dir.path().string());
    engine.GetCore().SetWriteRoot(dir.path().string());
    ServerShellBase* shell = CreateServerShell(&engine);
    ASSERT_NE(shell, nullptr);
    ObjectLists::Reserve();
    aiWorldManager::GetBotSight();  // the planner exists
    kntest::TestCharacter bot;
    ASSERT_TRUE(ObjectLists::AddBot(&bot));

    DestroyServerShell(nullptr);
    // Asking for the bot after null yields the first in the list, so this shows that the null call
    // did not empty it. Destroying the real shell below does, while the bot on the stack is still
    // alive.
    EXPECT_EQ(ObjectLists::NextBot(nullptr, true), &bot);

    DestroyServerShell(shell);
    EXPECT_EQ(ObjectLists::NextBot(nullptr, true), nullptr);
    BindEngineInterfaces(nullptr);
}

}  // namespace
