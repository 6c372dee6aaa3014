#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/standin/standin.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/module_symbols.h"
#include "tests/support/test_paths.h"

namespace {

using kntest::DefinedDynamicSymbols;

class ModuleLoadTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test calls through entry
    // pointers of a module that did not open.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_loader.Open(kntest::ObjectModulePath(), &error)) << error;
    }

    // As a fixture member it outlives the locals of a test body, which hold record and function
    // pointers obtained from the module.
    standin::ModuleLoader m_loader;
};

TEST_F(ModuleLoadTest, ExportsExactlyTheFourEntryPoints) {
    // The sets must be equal, so an additional exported symbol fails the test just as a missing
    // one does.
    const std::set<std::string> expected = {"SetInstanceHandle", "GetServerShellVersion",
                                            "GetServerShellFunctions", "ObjectDLLSetup"};
    EXPECT_EQ(DefinedDynamicSymbols(kntest::ObjectModulePath()), expected);
    EXPECT_NE(m_loader.setInstanceHandle, nullptr);
    EXPECT_NE(m_loader.getServerShellFunctions, nullptr);
    EXPECT_EQ(m_loader.getServerShellVersion(), 2);
}

// One row of the expected class list. The parent is given by name because the test has no
// addresses of the module's records to compare with.
struct ExpectedRecord {
    const char* name;
    const char* parent;  // null: none
    uint32_t flags;
    int props;
};

// Read from the bottom, the table gives the registration order: BaseVirtual, then BaseClass, then
// WorldSection. BaseVirtual thus registers ahead of its own parent, so parent links cannot rely on
// parents being registered first.
TEST_F(ModuleLoadTest, SetupListsRecordsLastRegisteredFirst) {
    standin::ServerEngine engine;
    // Both start at values the checks below reject, so a setup call that leaves either one
    // unwritten is noticed.
    int count = -1, version = 0;
    ClassDefinition** classes = m_loader.objectDLLSetup(&count, &engine, &version);
    EXPECT_EQ(version, 1);

    // Rows are matched by position: a class missing from the middle would shift all rows after it.
    // Flags are compared as whole values, so BasicButton's 0x11 needs both 0x10 and 0x1 and no
    // other bit.
    const ExpectedRecord expected[] = {
        // Level periphery.
        {"ModelCollisionBox", "BaseVirtual", 0x10, 3},
        {"Message", "BaseVirtual", 0x10, 4},
        {"lsdNode", "BaseVirtual", 0x10, 3},
        {"SpriteFX", "BaseClass", 0x0, 2},
        {"Speaker", "BaseVirtual", 0x0, 8},
        {"Rotator", "BaseVirtual", 0x10, 8},
        {"PolyGridWave", "BaseVirtual", 0x0, 8},
        {"Vortex", "BaseVirtual", 0x0, 6},
        {"Shaker", "BaseVirtual", 0x0, 4},
        {"Decal", "BaseVirtual", 0x0, 4},
        {"Sprite", "BaseVirtual", 0x0, 11},
        {"DynamicLight", "BaseVirtual", 0x10, 3},
        {"Translucent", "BaseVirtual", 0x0, 2},
        {"Prop", "BaseClass", 0x0, 24},
        {"Counter", "BaseVirtual", 0x0, 2},
        {"Sequencer", "BaseVirtual", 0x10, 20},
        {"SpawnVehicle", "BaseVirtual", 0x0, 18},
        {"PhantomGunner", "BaseVirtual", 0x1, 0},
        {"Vehicle", "BaseVirtual", 0x0, 19},
        {"SpawnVehicleFake", "BaseVirtual", 0x0, 2},
        {"VehicleNode", "BaseVirtual", 0x0, 3},
        {"Lesson3TargetNew", "BaseVirtual", 0x10, 23},
        {"LessonST3Target", "BaseVirtual", 0x10, 8},
        {"LessonST2Target", "BaseVirtual", 0x10, 15},
        {"Lesson3Target", "BaseVirtual", 0x10, 12},
        {"Lesson2BTarget", "BaseVirtual", 0x10, 12},
        {"ScriptTalk", "BaseClass", 0x10, 9},
        {"ScriptShow", "BaseVirtual", 0x10, 3},
        {"ScriptPose", "BaseVirtual", 0x10, 3},
        {"ScriptMove", "BaseVirtual", 0x10, 7},
        {"Moveable", "BaseVirtual", 0x1, 0},
        {"Mover", "BaseClass", 0x0, 2},
        {"PathCorner", "BaseClass", 0x0, 3},
        {"Damage", "BaseVirtual", 0x0, 4},
        {"Trigger", "BaseVirtual", 0x0, 8},
        {"DamageRadius", "BaseVirtual", 0x0, 6},
        {"AmmoBox", "BaseVirtual", 0x0, 10},
        {"NoHostageZone", "BaseVirtual", 0x0, 1},
        {"SecurityCamera", "BaseVirtual", 0x0, 2},
        {"RotatingDoor", "BasicDoor", 0x10, 28},
        {"SlidingDoor", "BasicDoor", 0x10, 28},
        {"BasicDoor", "BaseVirtual", 0x1, 0},
        {"DoorLink", "BaseVirtual", 0x10, 0},
        {"ProgressButton", "BasicButton", 0x10, 19},
        {"Button", "BasicButton", 0x10, 12},
        {"BasicButton", "BaseVirtual", 0x11, 0},
        {"ScriptAnimate", "BaseVirtual", 0x10, 7},
        {"ScriptCodeSnippet", "BaseClass", 0x10, 7},
        {"WaitForThreeLAWTriggersHack", "BaseVirtual", 0x10, 1},
        {"Script", "BaseVirtual", 0x10, 5},
        {"DestructibleModel", "BaseVirtual", 0x10, 39},
        {"Destructible", "BaseVirtual", 0x10, 21},
        {"aiPlayer", "BaseVirtual", 0x0, 41},
        {"Blueprint", "BaseClass", 0x0, 5},
        {"WorldInfo", "BaseVirtual", 0x0, 18},
        {"SoundEnv", "BaseClass", 0x2, 7},
        {"Precip", "BaseClass", 0x2, 5},
        {"NoObjectiveItem", "BaseVirtual", 0x0, 0},
        {"Fog", "BaseVirtual", 0x0, 6},
        {"Sector", "BaseVirtual", 0x0, 7},
        {"NoPlayerZone", "BaseVirtual", 0x0, 1},
        {"Climbable", "BaseVirtual", 0x0, 1},
        {"Bomb", "BaseVirtual", 0x10, 13},
        {"VeryImportantPerson", "BaseVirtual", 0x10, 12},
        {"CaptureObject", "BaseVirtual", 0x10, 29},
        {"ControlPoint", "BaseVirtual", 0x10, 17},
        {"Defend", "BaseVirtual", 0x10, 6},
        {"Objective", "BaseVirtual", 0x10, 19},
        {"GrenadeBase", "BaseVirtual", 0x1, 0},
        {"EquipItemSpawner", "BaseClass", 0x0, 2},
        {"EquipItemServer", "BaseClass", 0x0, 2},
        {"aiHostageHide", "BaseVirtual", 0x10, 1},
        {"aiWayPoint", "BaseVirtual", 0x10, 10},
        {"Scenario", "BaseVirtual", 0x0, 17},
        {"SpawnManager", "BaseVirtual", 0x0, 8},
        {"SpawnPoint", "SpawnObject", 0x0, 4},
        {"SpawnObject", "StartPoint", 0x11, 4},
        {"StartPoint", "BaseClass", 0x0, 1},
        {"Team", "BaseVirtual", 0x0, 21},
        {"GunSpawner", "BaseClass", 0x0, 2},
        {"GunServer", "BaseClass", 0x0, 3},
        {"Player", "Actor", 0x1, 0},
        {"Actor", "BaseVirtual", 0x1, 0},
        {"Zone", "BaseClass", 0x2, 0},
        {"GenericObject", "BaseClass", 0x1, 9},
        {"RaySelecter", "BaseClass", 0x2, 0},
        {"SkyPointer", "BaseClass", 0x8, 7},
        {"DemoSkyWorldModel", "BaseClass", 0x8, 6},
        {"Detail", "BaseClass", 0x0, 3},
        {"Brush", "BaseClass", 0x9, 25},
        {"StaticSunLight", "BaseClass", 0x8, 3},
        {"DirLight", "BaseClass", 0x2, 9},
        {"ObjectLight", "BaseClass", 0x3, 3},
        {"Light", "BaseClass", 0x2, 7},
        {"FastApproxArea", "BaseClass", 0x2, 0},
        {"OutsideDef", "BaseClass", 0x2, 0},
        {"InsideDef", "BaseClass", 0x2, 0},
        {"Sound", "BaseClass", 0x9, 6},
        {"Container", "BaseClass", 0x9, 2},
        {"Terrain", "BaseClass", 0x0, 0},
        {"WorldSection", "BaseClass", 0x2, 2},
        {"BaseClass", nullptr, 0x1, 0},
        {"BaseVirtual", "BaseClass", 0x1, 0},
    };
    // Must stop the test on a mismatch: the loop runs to count and indexes the table with it, so a
    // larger count would read past the table's end.
    ASSERT_EQ(count, static_cast<int>(std::size(expected)));
    ASSERT_NE(classes, nullptr);
    for (int i = 0; i < count; ++i) {
        const ClassDefinition* record = classes[i];
        const ExpectedRecord& want = expected[i];
        // Adds the wanted class name to each failure in this pass, which the bare flag and count
        // comparisons would not show.
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(record->m_ClassName, want.name);
        if (want.parent) {
            // Fatal because the next line reads through the parent pointer.
            ASSERT_NE(record->m_ParentClass, nullptr);
            EXPECT_STREQ(record->m_ParentClass->m_ClassName, want.parent);
        } else {
            // Reached for BaseClass alone, the single root of the table.
            EXPECT_EQ(record->m_ParentClass, nullptr);
        }
        EXPECT_EQ(record->m_ClassFlags, want.flags);
        EXPECT_NE(record->m_ConstructFn, nullptr);
        EXPECT_EQ(record->m_DestructFn, classes[0]->m_DestructFn);  // one shared destroy function
        EXPECT_EQ(record->m_nProps, want.props);
        // The property pointer stands one past a marker entry, so index -1 is valid even for
        // records with 0 properties. The quotation marks are part of the marker's name.
        EXPECT_STREQ(record->m_Props[-1].m_PropName, "\"__NOPROP__!!\"");
        EXPECT_GT(record->m_ClassObjectSize, 0u);
        EXPECT_EQ(record->m_Reserved[0], 0u);
        EXPECT_EQ(record->m_Reserved[1], 0u);
    }
}

// Takes the shell through its whole life with no world loaded and no client connected.
TEST_F(ModuleLoadTest, ShellIsCreatedAndDestroyed) {
    standin::ServerEngine engine;
    kntest::TempDir dir;  // the shell saves its settings on the way out
    // Both roots are set before the shell exists, and the shell is destroyed while the directory
    // object is still in scope, so the settings it saves land in the temporary directory.
    engine.GetCore().SetDataRoot(dir.path().string());
    engine.GetCore().SetWriteRoot(dir.path().string());
    m_loader.setInstanceHandle(&engine);

    // Null at first, so the assertions catch a call that fills in only one of the pair.
    CreateServerShellFn create = nullptr;
    DestroyServerShellFn destroy = nullptr;
    m_loader.getServerShellFunctions(&create, &destroy);
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);

    ServerShellBase* shell = create(&engine);
    ASSERT_NE(shell, nullptr);
    // A null client must yield a null object, even on a shell that has just been created.
    EXPECT_EQ(shell->OnClientEnteredWorld(nullptr), nullptr);
    destroy(shell);
    // Destroying null must be accepted and do nothing harmful, as with delete.
    destroy(nullptr);
}

}  // namespace
