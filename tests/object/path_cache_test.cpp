/*
 * Checks the waypoint graph from the objects of a level to the routes, picks and cache file made
 * from them. A test describes a world, World() loads it, ComputePaths() turns its waypoints into
 * nodes, links, routes and checkpoint records, and BuildGraph() afterwards names the records,
 * collects the hiding places and takes both kinds of object out. That order matters: names are
 * absent before BuildGraph(), and the waypoints are gone after it. File tests save a graph to
 * bytes, change them and read them back, or let Load() choose between the cache and a new
 * computation. Random state, the shell's own graph and the call trace hook are global, so the
 * fixture resets them around each test.
 */
#include "object/path_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/util.h"
#include "object/ai_services.h"
#include "object/call_order_trace.h"
#include "tests/object/match_world.h"
#include "tests/support/path_oracle.h"
#include "tests/support/waypoint_level.h"

namespace path_cache_test {

namespace fs = std::filesystem;
using kntest::TeamObject;
using kntest::WorldDesc;

// Position is text, "x y z", as a level would give it. The extra properties follow Name and Pos,
// and objects become nodes in the order of the world list, so a test can name a node by its place
// among the waypoints.
standin::WorldObjectDesc WayPoint(const std::string& name, const std::string& pos,
                                  const standin::PropertyValues& extra = {}) {
    standin::WorldObjectDesc desc{"aiWayPoint", {{"Name", name}, {"Pos", pos}}};
    desc.properties.insert(desc.properties.end(), extra.begin(), extra.end());
    return desc;
}

standin::WorldObjectDesc Checkpoint(const std::string& name, const std::string& pos, const std::string& type,
                                    const std::string& team, const std::string& objective, float wait = 0.0f) {
    return WayPoint(name, pos,
                    {{"CheckPointType", type}, {"TeamLink", team}, {"ObjectiveLink", objective},
                     {"WaitTime", std::to_string(wait)}});
}

// Leaves out the position, since objectives and sectors matter to these tests only through their
// names and handles.
standin::WorldObjectDesc Named(const std::string& className, const std::string& name) {
    return {className, {{"Name", name}}};
}

// A server whose worlds hold waypoints, hiding places, objectives and
// sectors, run from a temporary working folder. A test either loads a world
// and works on a graph of its own (m_graph), or starts it through the shell.
class PathCacheTest : public kntest::MatchWorld {
protected:
    // The base set-up comes first because the classes are registered with the engine it provides.
    // They must be known before a test loads a world that names them. The random state starts from
    // its default value, so picks and shuffles draw the same numbers in every run of a test.
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_aiWayPoint, &g_ClassDef_aiHostageHide,
                                      &kntest::g_LevelObjectiveClass, &kntest::g_LevelSectorClass};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        g_RandomState = RandomState();
    }
    // m_graph is a member of the fixture and would otherwise be destroyed only after the base
    // TearDown. Both graphs are emptied first, while the world they took names and handles from
    // still stands. The trace hook is cleared here too, in case a failed assertion left a test
    // before its own reset.
    void TearDown() override {
        m_graph.Clear();
        aiPathCache::Free();
        g_pfnCallOrderTrace = nullptr;
        MatchWorld::TearDown();
    }

    // The world loaded with teams indexed, before any level start.
    void World(const WorldDesc& objects, const std::string& path = "worlds/paths") {
        // Loads without running a frame, so the waypoints are still in the world and
        // ComputePaths() can be called by hand. Clearing the console last lets later line counts
        // start at zero.
        Load(objects, kGameTypeMultiplayer, path);
        Forget();
        core().ClearConsoleLines();
    }
    // Uses EXPECT rather than ASSERT because the fatal form needs a function that returns void.
    // After a failure the test goes on with whatever graph there is. The reference is to m_graph,
    // so a second Compute() changes what an earlier result refers to.
    aiPathCache& Compute(const WorldDesc& objects) {
        World(objects);
        EXPECT_TRUE(m_graph.ComputePaths());
        return m_graph;
    }

    // Asks for one match at most, so of several objects with the same name the first one found is
    // returned. The handle stays null when there is none.
    ObjectHandle Find(const std::string& name) {
        ObjectHandle found = nullptr;
        engine.FindNamedObjects(name.c_str(), &found, 1);
        return found;
    }
    // Counts objects of exactly this class, so one of a derived class does not count. Only the
    // list walked by GetNextObject is covered; inactive objects have a walk of their own.
    int CountOfClass(const char* className) {
        int count = 0;
        const ClassHandle cls = engine.GetClass(className);
        for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o)) count += engine.GetObjectClass(o) == cls;
        return count;
    }
    // A plain object with a box that rays hit: a world model (a door) or a model (a character's kind).
    ObjectHandle BoxObject(uint16_t type, const Vector3& pos, const Vector3& dims) {
        // The ray flag lets a segment test meet the object at all. Its type then decides the
        // result: in LinkRules a world model blocks a link and a model does not.
        ObjectCreateRecord record;
        record.m_ObjectType = type;
        record.m_Flags = OF_RAY_HIT | OF_SOLID;
        record.m_Pos = pos;
        const ObjectHandle object = core().CreatePlainObject(record);
        engine.Physics()->SetObjectDims(object, dims);
        return object;
    }
    // Compares whole lines, so the text passed in must carry its newline. A line that merely
    // contains the text is not counted.
    int ConsoleCount(const std::string& line) {
        int count = 0;
        for (const std::string& printed : core().ConsoleLines()) count += printed == line;
        return count;
    }
    // Turns a graph into the bytes its cache file would hold. The checksum is stored as given,
    // which lets a test make a file for any level it likes.
    std::vector<uint8_t> Saved(const aiPathCache& graph, uint32_t checksum) {
        std::FILE* file = std::tmpfile();
        EXPECT_TRUE(graph.SaveFile(file, checksum));
        std::fflush(file);
        // The file started empty, so the position after writing is its length. The rewind below is
        // needed both to read from the start and to switch the stream from writing to reading.
        std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
        std::rewind(file);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        return bytes;
    }
    // The counterpart of Saved(): puts the bytes in a temporary file and reads it from the start.
    // An empty vector is not written, since its data pointer may be null, and the reader then
    // meets a file of no length.
    bool LoadBytes(aiPathCache* graph, const std::vector<uint8_t>& bytes, uint32_t checksum) {
        std::FILE* file = std::tmpfile();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
        const bool loaded = graph->LoadFile(file, checksum);
        std::fclose(file);
        return loaded;
    }

    // A graph owned by the test, separate from the one the shell makes and aiPathCache::Get()
    // returns.
    aiPathCache m_graph;
};

// ---------------------------------------------------------------------------
// Classes

TEST_F(PathCacheTest, WayPointRecordPropertiesAndEditorList) {
    // The class record is what level data is matched against, so names, types, defaults and flags
    // are compared one by one. A change to any of them changes how waypoints without that property
    // behave.
    const ClassDefinition& wp = g_ClassDef_aiWayPoint;
    EXPECT_STREQ(wp.m_ClassName, "aiWayPoint");
    EXPECT_EQ(wp.m_ParentClass, &g_ClassDef_BaseVirtual);
    EXPECT_EQ(wp.m_ClassFlags, 0x10u);
    struct Row {
        const char* name;
        uint16_t type;
        float number;
        const char* text;
        uint32_t flags;
    };
    // Order counts here, as row i is compared with property i. Only Radius has a default number
    // other than 0: a waypoint that gives none reaches 100 units.
    const Row rows[] = {{"Radius", PROP_NUMBER, 100.0f, "", 0x2},        {"IsDoor", PROP_BOOL, 0, "", 0},
                        {"IsBreakable", PROP_BOOL, 0, "", 0},            {"IsJump", PROP_BOOL, 0, "", 0},
                        {"IsCrouch", PROP_BOOL, 0, "", 0},               {"IsLadder", PROP_BOOL, 0, "", 0},
                        {"CheckPointType", PROP_TEXT, 0, "None", 0x20000}, {"WaitTime", PROP_NUMBER, 0, "", 0},
                        {"TeamLink", PROP_TEXT, 0, "", 0x2000},          {"ObjectiveLink", PROP_TEXT, 0, "", 0x2000}};
    // Stops the test on a different count, because the loop indexes both tables with the same i
    // and would run past the end of the shorter one.
    ASSERT_EQ(wp.m_nProps, static_cast<int32_t>(std::size(rows)));
    for (int32_t i = 0; i < wp.m_nProps; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(wp.m_Props[i].m_PropName, rows[i].name);
        EXPECT_EQ(wp.m_Props[i].m_PropType, rows[i].type);
        EXPECT_EQ(wp.m_Props[i].m_DefaultNumber, rows[i].number);
        EXPECT_STREQ(wp.m_Props[i].m_DefaultString, rows[i].text);
        EXPECT_EQ(wp.m_Props[i].m_PropFlags, rows[i].flags);
    }
    const ClassDefinition& hide = g_ClassDef_aiHostageHide;
    EXPECT_STREQ(hide.m_ClassName, "aiHostageHide");
    EXPECT_EQ(hide.m_ClassFlags, 0x10u);
    ASSERT_EQ(hide.m_nProps, 1);
    EXPECT_STREQ(hide.m_Props[0].m_PropName, "Dims");
    EXPECT_EQ(hide.m_Props[0].m_PropFlags, 0x1004005u);
    EXPECT_EQ(hide.m_Props[0].m_DefaultVector[1], 72.0f);
    EXPECT_EQ(hide.m_PluginFactoryFn, nullptr);

    // The factory hands over a new object, which the unique_ptr deletes at the end of the test.
    std::unique_ptr<EditorPlugin> plugin(wp.m_PluginFactoryFn());
    char buffers[6][16] = {};
    char* strings[6];
    for (int i = 0; i < 6; ++i) strings[i] = buffers[i];
    uint32_t count = 0;
    EXPECT_EQ(plugin->ListStringChoices("", "CheckPointType", strings, &count, 6, 16), RESULT_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(buffers[0], "None");
    EXPECT_STREQ(buffers[1], "BotCheckPoint");
    EXPECT_STREQ(buffers[2], "NPCCheckPoint");
    EXPECT_STREQ(buffers[3], "SpiperNest");
    // The count is set back to 0 so the 2 expected next can only come from the second call. With
    // room for two strings, the four choices end after "NPCCheckPoint".
    count = 0;
    EXPECT_EQ(plugin->ListStringChoices("", "CheckPointType", strings, &count, 2, 16), RESULT_OK);
    EXPECT_EQ(count, 2u);  // bounded by the caller's list
    EXPECT_EQ(plugin->ListStringChoices("", "Radius", strings, &count, 6, 16), PLUGIN_NOT_HANDLED);
}

// Reads the members straight after loading. No graph is computed, so what is seen comes from the
// properties alone.
TEST_F(PathCacheTest, WayPointReadsItsKindFlagsAndLinks) {
    struct Case {
        const char* type;
        int32_t bot, npc, sniper;
    };
    // Exact and case-sensitive, with the spelling the editor offers.
    const Case cases[] = {{"BotCheckPoint", 1, 0, 0}, {"NPCCheckPoint", 0, 1, 0}, {"SpiperNest", 0, 0, 1},
                          {"SniperNest", 0, 0, 0},    {"botcheckpoint", 0, 0, 0}, {"None", 0, 0, 0}};
    WorldDesc world;
    for (const Case& c : cases)
        world.push_back(WayPoint(std::string("wp_") + c.type, "0 0 0",
                                 {{"CheckPointType", c.type}, {"TeamLink", "Red"}, {"ObjectiveLink", "Obj1"}}));
    // IsCover and NextWaypoint are not among the ten properties of the class record, yet both are
    // read when a level gives them. This waypoint has no checkpoint type, so it also shows that
    // radius and wait time are read for a plain waypoint.
    world.push_back(WayPoint("flags", "0 0 0",
                             {{"IsDoor", "1"}, {"IsBreakable", "1"}, {"IsCover", "1"}, {"IsJump", "1"},
                              {"IsCrouch", "1"}, {"IsLadder", "1"}, {"NextWaypoint", "flags2"}, {"Radius", "64"},
                              {"WaitTime", "2.5"}}));
    World(world);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* wp = static_cast<aiWayPoint*>(engine.HandleToObject(Find(std::string("wp_") + c.type)));
        ASSERT_NE(wp, nullptr);
        EXPECT_EQ(wp->m_IsBotCheckpoint, c.bot);
        EXPECT_EQ(wp->m_IsNpcCheckpoint, c.npc);
        EXPECT_EQ(wp->m_IsSniperNest, c.sniper);
        // The links are read only for checkpoints.
        EXPECT_STREQ(wp->TeamLink(), wp->IsAnyCheckpoint() ? "Red" : "");
        // For "BotCheckPoint" this expects "Obj1". For "SniperNest", which matches no kind, it
        // expects an empty text although the level names an objective.
        EXPECT_STREQ(wp->ObjectiveLink(), wp->IsAnyCheckpoint() ? "Obj1" : "");
    }
    auto* flags = static_cast<aiWayPoint*>(engine.HandleToObject(Find("flags")));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->NodeFlags(), PATHNODE_DOOR | PATHNODE_BREAKABLE | PATHNODE_COVER | PATHNODE_JUMP |
                                      PATHNODE_CROUCH | PATHNODE_LADDER);
    EXPECT_STREQ(engine.GetHStringText(flags->m_hNextWaypoint), "flags2");
    EXPECT_EQ(flags->m_Radius, 64.0f);
    EXPECT_EQ(flags->m_WaitTime, 2.5f);
    // -1 means no node yet. The world is only loaded here, and ComputePaths() has not run.
    EXPECT_EQ(flags->m_NodeIndex, -1);
}

// A radius or wait time written as no number keeps its default, so the graph
// computed from it is one its own cache file gives back: a nan was saved and
// refused at every start, and a guard held a post of nan wait for good.
TEST_F(PathCacheTest, AWaypointRadiusOrWaitThatIsNoNumberKeepsItsDefault) {
    // The last value is finite as a double but beyond the largest float, about 3.4e38, so it would
    // become infinite when narrowed. All four must be turned away, not just the three spelled as
    // special values.
    const char* const values[] = {"nan", "inf", "-inf", "1e39"};
    WorldDesc world;
    for (const char* v : values)
        world.push_back(WayPoint(std::string("wp_") + v, "0 0 0",
                                 {{"CheckPointType", "NPCCheckPoint"}, {"Radius", v}, {"WaitTime", v}}));
    aiPathCache& graph = Compute(world);
    for (const char* v : values) {
        SCOPED_TRACE(v);
        auto* wp = static_cast<aiWayPoint*>(engine.HandleToObject(Find(std::string("wp_") + v)));
        ASSERT_NE(wp, nullptr);
        EXPECT_EQ(wp->m_Radius, 100.0f);
        EXPECT_EQ(wp->m_WaitTime, 0.0f);
    }
    // The round trip shows the defaults reached the graph itself.
    // CorruptFilesAreRejectedWholeAndRebuilt has the reader refuse a file with a nan or infinite
    // float, so a value that slipped through would fail here.
    aiPathCache loaded;
    EXPECT_TRUE(LoadBytes(&loaded, Saved(graph, 1), 1));
    EXPECT_EQ(loaded.NodeCount(), 4);
}

// A negative radius keeps the default too: taken as it stands it cut its node
// off the graph (no rise fits under it), and a bot nearest to it could never
// reach it, not even once the stuck recovery put it there.
TEST_F(PathCacheTest, ANegativeWaypointRadiusKeepsItsDefault) {
    // With the default of 100 on both sides the reach is 200, and the 150 units between the two
    // nodes fit within it. With -50 the sum would be 50 and no link could form.
    aiPathCache& graph =
        Compute({WayPoint("near", "0 0 0", {}), WayPoint("typo", "150 0 0", {{"Radius", "-50"}})});
    auto* wp = static_cast<aiWayPoint*>(engine.HandleToObject(Find("typo")));
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(wp->m_Radius, 100.0f);
    ASSERT_EQ(graph.NodeCount(), 2);
    EXPECT_EQ(graph.NextHop(1, 0), 1) << "linked to its neighbour";
}

// ---------------------------------------------------------------------------
// Links and routes

// Each case stands apart from the others along z, so their geometry never meets.
TEST_F(PathCacheTest, LinkRules) {
    // What is placed between A at x = 0 and B. kWall, kBoxAroundB and kBoxFaceAtB are boxes of the
    // level itself, while the last two are objects that differ in their type.
    enum Blocker { kNone, kWall, kBoxAroundB, kBoxFaceAtB, kCharacter, kDoorModel };
    struct Case {
        const char* name;
        Vector3 b;
        float radiusA, radiusB;
        standin::PropertyValues extraA, extraB;
        Blocker blocker;
        uint16_t cost;
    };
    // A link needs a distance below the sum of the radii, so 200 against 100 + 100 fails. The rise
    // must fit under each radius: 60 fails against 50 even though the sum of 200 exceeds the
    // distance. The cost is the distance with its fraction dropped, so 100 across and 60 up gives
    // 116.6, stored as 116. The last case is within its reach of 80000, and its 70000 must not
    // wrap to 4464 in 16 bits.
    const Case cases[] = {
        {"radii summing exactly to the distance", {200, 0, 0}, 100, 100, {}, {}, kNone, kNoPath},
        {"a cost of 100.9 is stored as 100", {100.9f, 0, 0}, 100, 100, {}, {}, kNone, 100},
        {"a rise within both radii", {100, 60, 0}, 100, 100, {}, {}, kNone, 116},
        {"a rise above one radius", {100, 60, 0}, 50, 150, {}, {}, kNone, kNoPath},
        {"a wall between", {150, 0, 0}, 100, 100, {}, {}, kWall, kNoPath},
        {"two doors through a wall", {150, 0, 0}, 100, 100, {{"IsDoor", "1"}}, {{"IsDoor", "1"}}, kWall, 150},
        {"two breakables through a wall", {150, 0, 0}, 100, 100, {{"IsBreakable", "1"}}, {{"IsBreakable", "1"}}, kWall,
         150},
        {"a door and a breakable", {150, 0, 0}, 100, 100, {{"IsDoor", "1"}}, {{"IsBreakable", "1"}}, kWall, kNoPath},
        {"blocked one way, tried again the other", {150, 0, 0}, 100, 100, {}, {}, kBoxAroundB, 150},
        {"a hit at the far node's distance", {150, 0, 0}, 100, 100, {}, {}, kBoxFaceAtB, 150},
        {"a character between", {150, 0, 0}, 100, 100, {}, {}, kCharacter, 150},
        {"a world model between", {150, 0, 0}, 100, 100, {}, {}, kDoorModel, kNoPath},
        {"a cost beyond 16 bits is held to 65534", {70000, 0, 0}, 40000, 40000, {}, {}, kNone, 65534},
    };
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        z += 10000.0f;
        const Vector3 at(0, 0, z);
        standin::PropertyValues a = c.extraA, b = c.extraB;
        a.push_back({"Radius", std::to_string(c.radiusA)});
        b.push_back({"Radius", std::to_string(c.radiusB)});
        char posB[64];
        // Nine significant digits bring a float back exactly from its text. This matters for
        // 100.9f, where the test depends on the fraction, and for positions far out along z.
        std::snprintf(posB, sizeof(posB), "%.9g %.9g %.9g", c.b.x, c.b.y, c.b.z + z);
        // A comes first and so becomes node 0, with B as node 1. The checks on the link matrix
        // below rely on this.
        World({WayPoint("A", "0 0 " + std::to_string(z), a), WayPoint("B", posB, b)});
        // Blockers go in after the world is loaded and before ComputePaths(), which tests the
        // lines between nodes. The wall covers x from 70 to 80, between the nodes. The box around
        // B spans 140 to 160: the line from A meets it at 140, but the line from B starts inside
        // it and gets through. The last box begins at 150, exactly where B stands, and a hit at
        // that distance does not block.
        switch (c.blocker) {
            case kWall: core().AddBox(at + Vector3(70, -50, -50), at + Vector3(80, 50, 50)); break;
            case kBoxAroundB: core().AddBox(at + Vector3(140, -10, -10), at + Vector3(160, 10, 10)); break;
            case kBoxFaceAtB: core().AddBox(at + Vector3(150, -10, -10), at + Vector3(170, 10, 10)); break;
            case kCharacter: BoxObject(OBJTYPE_MODEL, at + Vector3(75, 0, 0), {16, 56, 16}); break;
            case kDoorModel: BoxObject(OBJTYPE_WORLD_MODEL, at + Vector3(75, 0, 0), {4, 60, 40}); break;
            case kNone: break;
        }
        ASSERT_TRUE(m_graph.ComputePaths());
        ASSERT_EQ(m_graph.NodeCount(), 2);
        // Both directions are read because a link holds the same cost both ways, even when the
        // line of sight was clear from one end only.
        EXPECT_EQ(m_graph.Links().At(0, 1), c.cost);
        EXPECT_EQ(m_graph.Links().At(1, 0), c.cost);
        EXPECT_EQ(m_graph.NextHop(1, 0), c.cost == kNoPath ? -1 : 1);
    }
}

// Neighbours 150 apart are linked with the default radii, while 0 and 2 are 300 apart and beyond
// the reach of 200. A route between them has to pass through 1.
TEST_F(PathCacheTest, NextHopWalksTowardsTheGoalAndAnswersMinusOneOutside) {
    // 0 - 1 - 2 in a row; 3 far away.
    Compute({WayPoint("n0", "0 0 0"), WayPoint("n1", "150 0 0"), WayPoint("n2", "300 0 0"), WayPoint("far", "5000 0 0")});
    struct Case {
        int32_t goal, current, next;
    };
    // Each row is goal, current node and answer. {2, 0, 1} goes by way of the middle node, {2, 2,
    // 2} stays at the goal it has reached, and {3, 0, -1} has no route. The last three use indexes
    // outside 0 to 3, which also answer -1.
    const Case cases[] = {{2, 0, 1}, {2, 1, 2}, {0, 2, 1}, {2, 2, 2}, {3, 3, 3}, {3, 0, -1}, {0, 3, -1},
                          {-1, 0, -1}, {0, 4, -1}, {4, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(m_graph.NextHop(c.goal, c.current), c.next) << c.goal << " " << c.current;
    ASSERT_NE(m_graph.GetNode(3), nullptr);
    EXPECT_EQ(m_graph.GetNode(3)->m_X, 5000.0f);
    EXPECT_EQ(m_graph.GetNode(4), nullptr);
    EXPECT_EQ(m_graph.GetNode(-1), nullptr);
}

// Two waypoints on one spot (or less than a unit apart) are linked, and a
// route through them reaches its goal: joined at no cost, each was the other's
// way on, and a bot walked between them for good.
TEST_F(PathCacheTest, RoutesThroughWaypointsOnOneSpotReachTheirGoal) {
    // Distances of 0 and 0.5 both lose their fraction and would give a cost of 0. The second case
    // makes sure the rule looks at the stored cost, not just at equal positions.
    const struct {
        const char* name;
        const char* second;
    } cases[] = {{"one spot", "150 0 0"}, {"half a unit apart", "150.5 0 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 - (1, 2) - 3 in a row.
        Compute({WayPoint("n0", "0 0 0"), WayPoint("n1", "150 0 0"), WayPoint("n2", c.second),
                 WayPoint("n3", "300 0 0")});
        ASSERT_NE(m_graph.Links().At(1, 2), kNoPath);
        // The goals are the two ends of the row, so every route from the far end has to get past
        // the close pair in one direction or the other.
        for (int32_t goal : {0, 3})
            for (int32_t from = 0; from < 4; ++from) {
                // Four nodes need three hops at most, so a limit of eight leaves room for any
                // proper route. A route that circles runs into the limit, and one that breaks off
                // gives -1; both leave `at` different from the goal.
                int32_t at = from, hops = 0;
                while (at != goal && at >= 0 && hops < 8) at = m_graph.NextHop(goal, at), ++hops;
                EXPECT_EQ(at, goal) << "from " << from << " to " << goal;
            }
    }
}

// A level without waypoints is no failure: ComputePaths() still returns true. Each query then has
// to answer with its own sign for nothing found, without reading an empty table.
TEST_F(PathCacheTest, NoWaypointsGiveAnEmptyGraph) {
    Compute({});
    EXPECT_EQ(m_graph.NodeCount(), 0);
    EXPECT_EQ(m_graph.FindNearestNode(0, 0, 0, 1024), -1);
    EXPECT_EQ(m_graph.NextHop(0, 0), -1);
    EXPECT_EQ(m_graph.GetNode(0), nullptr);
    // Starts at a value no pick would give here, so the 0 expected below shows that a failed pick
    // writes the wait time. The rotation pointer may be null.
    float wait = 5.0f;
    EXPECT_EQ(m_graph.PickBotCheckpoint(0, nullptr, &wait, nullptr), -1);
    EXPECT_EQ(wait, 0.0f);
    EXPECT_EQ(m_graph.NextHideSpot(), nullptr);
}

// ---------------------------------------------------------------------------
// Nearest node

TEST_F(PathCacheTest, NearestNodeRules) {
    // The expected number is the node's place in the world list, or -1 for none. Each case stands
    // for one rule of the search.
    struct Case {
        const char* name;
        WorldDesc world;
        Vector3 query;
        float radius;
        int32_t expected;
        bool wall;  // a wall between the query point and the node at x = 100
        bool character;  // a character right beside the query point
    };
    // Height is limited separately from distance: 133 units away vertically is out, 132 is in. The
    // radius is exclusive, so a node at 100 is not found within 100. In the case with a blocked
    // nearest node, the wall hides the nodes at 100 and 400, and the one at -300 on the other side
    // is left, giving 2.
    const Case cases[] = {
        {"the nearest", {WayPoint("a", "300 0 0"), WayPoint("b", "100 0 0")}, {0, 0, 0}, 1024, 1, false, false},
        {"never a ladder", {WayPoint("a", "300 0 0"), WayPoint("b", "100 0 0", {{"IsLadder", "1"}})}, {0, 0, 0}, 1024, 0,
         false, false},
        {"nothing 133 units above", {WayPoint("a", "300 0 0"), WayPoint("b", "0 133 0")}, {0, 0, 0}, 1024, 0, false,
         false},
        {"132 units below is near enough", {WayPoint("a", "300 0 0"), WayPoint("b", "0 -132 0")}, {0, 0, 0}, 1024, 1,
         false, false},
        {"the radius itself is too far", {WayPoint("a", "100 0 0")}, {0, 0, 0}, 100, -1, false, false},
        {"the first of equals", {WayPoint("a", "0 0 100"), WayPoint("b", "100 0 0")}, {0, 0, 0}, 1024, 0, false, false},
        {"a blocked nearest gives the nearest in sight",
         {WayPoint("a", "400 0 0"), WayPoint("b", "100 0 0"), WayPoint("c", "-300 0 0")}, {0, 0, 0}, 1024, 2, true,
         false},
        {"nothing in sight", {WayPoint("b", "100 0 0")}, {0, 0, 0}, 1024, -1, true, false},
        {"a character beside the point blocks nothing", {WayPoint("a", "400 0 0"), WayPoint("b", "100 0 0")}, {0, 0, 0},
         1024, 1, false, true},
    };
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        z += 10000.0f;
        // Works on a copy, since the table of cases is const and the positions are about to be
        // rewritten.
        WorldDesc world = c.world;
        for (auto& desc : world)
            for (auto& [name, value] : desc.properties)
                if (name == "Pos") {
                    // Moves the node along z by the case's offset. The position has to be taken
                    // from its text and written back, and the query below adds the same offset.
                    Vector3 p;
                    std::sscanf(value.c_str(), "%f %f %f", &p.x, &p.y, &p.z);
                    value = std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z + z);
                }
        Compute(world);
        const Vector3 at(0, 0, z);
        // Added after Compute(), so the wall plays no part in the links. It is met by the sight
        // test FindNearestNode() makes when it is called.
        if (c.wall) core().AddBox(at + Vector3(40, -50, -50), at + Vector3(50, 50, 50));
        if (c.character) BoxObject(OBJTYPE_MODEL, at + Vector3(20, 0, 0), {16, 56, 16});
        EXPECT_EQ(m_graph.FindNearestNode(c.query.x, c.query.y, c.query.z + z, c.radius), c.expected);
    }
}

// Compares the search with a plain one that serves as the reference, over 8 levels of 400 points
// each. Besides the same answer it requires fewer segment tests, counted only where the first
// candidate was hidden.
TEST_F(PathCacheTest, NearestNodeAnswersAsTheLiteralSearchOnRandomLevels) {
    int fallbacks = 0, literalTests = 0, tests = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        kntest::WaypointLevelOptions options;
        options.seed = seed;
        options.waypoints = 100;
        options.walls = 60;
        options.ladders = 6;
        const kntest::WaypointLevel level = kntest::GenerateWaypointLevel(options);
        // Each seed's level lies apart from the others'.
        WorldDesc world = level.objects;
        // One shift per seed: level 1 starts at x = 20000, level 2 at 40000. The query points
        // reach only about 1700 units across, so a query never comes near another level.
        const float shift = 20000.0f * static_cast<float>(seed);
        for (auto& desc : world)
            for (auto& [name, value] : desc.properties)
                if (name == "Pos") {
                    Vector3 p;
                    std::sscanf(value.c_str(), "%f %f %f", &p.x, &p.y, &p.z);
                    value = std::to_string(p.x + shift) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
                }
        // Holds just the walls, moved as far as the waypoints were. The query points beside walls
        // are taken from this copy, so they lie in the moved level too.
        kntest::WaypointLevel shifted;
        for (const auto& wall : level.walls) shifted.walls.push_back({wall.min + Vector3(shift, 0, 0), wall.max + Vector3(shift, 0, 0)});
        // The walls follow after the graph is made, so its links ignore them. Only the nearest
        // node is asked for here, and its sight tests run once the walls are in place.
        Compute(world);
        shifted.AddWalls(core());
        // Points anywhere, and points beside walls, whose nearest node is often behind one.
        kntest::LevelRandom random(seed);
        for (int q = 0; q < 400; ++q) {
            Vector3 at(shift + random.Between(-100, 1600), random.Between(-150, 150), random.Between(-100, 1600));
            // Every second query starts from the middle of a random wall, up to 60 units off to
            // each side. There the nearest node is more often hidden and the search has to try
            // another.
            if (q % 2) {
                const auto& wall = shifted.walls[random.Below(static_cast<int>(shifted.walls.size()))];
                at = (wall.min + wall.max) * 0.5f + Vector3(random.Between(-60, 60), random.Between(-100, 50),
                                                             random.Between(-60, 60));
            }
            int literal = 0;
            const int32_t expected = kntest::LiteralNearestNode(m_graph, at, 1024.0f, &literal);
            // Read after the reference search, so the difference taken below holds only the tests
            // made by FindNearestNode().
            const int before = core().SegmentTests();
            EXPECT_EQ(m_graph.FindNearestNode(at.x, at.y, at.z, 1024.0f), expected) << seed << " " << q;
            // More than one test in the reference means its first candidate was out of sight.
            // Queries settled at once are left out, as they would say nothing about the cost of
            // going on.
            if (literal > 1) {
                ++fallbacks;
                literalTests += literal;
                tests += core().SegmentTests() - before;
            }
        }
    }
    // At least 41 such queries are required, so the ratio on the next line cannot pass on a
    // handful of lucky points or on none.
    EXPECT_GT(fallbacks, 40);
    EXPECT_LT(tests * 4, literalTests);  // the ordered search stops at the first node in sight
}

// ---------------------------------------------------------------------------
// Checkpoint records

TEST_F(PathCacheTest, CheckpointRecordsPerTeamAndObjective) {
    // Waypoints become nodes 0 to 6 in this order; teams, objectives and sectors take no number.
    // Obj1 is deliberately the name of both an objective and a sector, to show which of them a
    // checkpoint gets.
    Compute({TeamObject(0, "Red"), TeamObject(2, "Blue"), Named("Objective", "Obj1"), Named("Sector", "SectorA"),
             Named("Sector", "Obj1"),
             Checkpoint("allTeams", "0 0 0", "BotCheckPoint", "", "Obj1", 3.0f),
             Checkpoint("blueOnly", "150 0 0", "BotCheckPoint", "Blue", ""),
             Checkpoint("noSuchTeam", "300 0 0", "BotCheckPoint", "Green", "Missing"),
             Checkpoint("npcSector", "450 0 0", "NPCCheckPoint", "", "SectorA"),
             Checkpoint("npcObjective", "600 0 0", "NPCCheckPoint", "Red", "Obj1"),
             Checkpoint("nest", "750 0 0", "SpiperNest", "Red", "SectorA"), WayPoint("plain", "900 0 0")});
    const ObjectHandle obj1 = Find("Obj1");  // the objective, made before the sector of that name
    ObjectHandle sector = nullptr;
    // Sectors are found on the list of inactive objects, which the ordinary walk does not cover.
    // Here the right one is picked out by its name.
    for (ObjectHandle o = engine.GetNextInactiveObject(nullptr); o; o = engine.GetNextInactiveObject(o)) {
        char name[16];
        engine.GetObjectNameBuf(o, name, sizeof(name));
        if (std::strcmp(name, "SectorA") == 0) sector = o;
    }
    ASSERT_NE(sector, nullptr);
    // The parts of a record that depend on the links of its waypoint. Several records may share
    // one node, one for each team.
    struct Expected {
        int32_t node, team;
        ObjectHandle objective;
        float wait;
    };
    // An ASSERT inside the lambda leaves only the lambda, so a wrong count for one kind still lets
    // the other kinds be checked. The count is tested first because the loop indexes the records
    // by the expected list.
    auto check = [&](int32_t kind, const std::vector<Expected>& expected) {
        SCOPED_TRACE(kind);
        const auto& records = m_graph.Records(kind);
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(records[i].m_Node, expected[i].node) << i;
            EXPECT_EQ(records[i].m_Team, expected[i].team) << i;
            EXPECT_EQ(records[i].m_hObjective, expected[i].objective) << i;
            EXPECT_EQ(records[i].m_WaitTime, expected[i].wait) << i;
            EXPECT_EQ(records[i].m_hName, nullptr) << "names come with the level start";
        }
    };
    // Node 0 names no team and gets a record for team 0 and one for team 2. Node 1 names Blue and
    // gets team 2 only. Node 2 names a team that does not exist and gets a single record for team
    // 0; its missing objective becomes null.
    check(CHECKPOINT_BOT, {{0, 0, obj1, 3.0f}, {0, 2, obj1, 3.0f}, {1, 2, nullptr, 0}, {2, 0, nullptr, 0}});
    check(CHECKPOINT_NPC, {{3, 0, sector, 0}, {3, 2, sector, 0}, {4, 0, obj1, 0}});
    check(CHECKPOINT_SNIPER_NEST, {{5, 0, nullptr, 0}});  // only NPC checkpoints look for sectors
    EXPECT_EQ(m_graph.NodeCount(), 7);
    const CheckpointRecord& first = m_graph.Records(CHECKPOINT_BOT)[0];
    EXPECT_EQ(first.m_Pos, Vector3(0, 0, 0));
    EXPECT_EQ(first.m_Radius, 100.0f);
}

// Without team objects the records carry team -2, even for the checkpoint that names "Red". There
// is still one record for each checkpoint, so a level without teams keeps its checkpoints.
TEST_F(PathCacheTest, ACheckpointInALevelWithoutTeamsHasOneRecord) {
    Compute({Checkpoint("a", "0 0 0", "BotCheckPoint", "", ""), Checkpoint("b", "150 0 0", "NPCCheckPoint", "Red", "")});
    ASSERT_EQ(m_graph.Records(CHECKPOINT_BOT).size(), 1u);
    EXPECT_EQ(m_graph.Records(CHECKPOINT_BOT)[0].m_Team, -2);
    ASSERT_EQ(m_graph.Records(CHECKPOINT_NPC).size(), 1u);
    EXPECT_EQ(m_graph.Records(CHECKPOINT_NPC)[0].m_Team, -2);
}

// Weights as the rule makes them, though picks no longer use them.
TEST_F(PathCacheTest, SelectionWeightsFollowTheGroupRule) {
    // The objective names are those of one team's records in order, with "" for none. The worlds
    // here have no team objects, so each checkpoint yields one record and both lists match by
    // index.
    struct Case {
        const char* name;
        std::vector<const char*> objectives;  // of one team's records, in order
        std::vector<float> weights;
    };
    // In the second case each record for X gets a third, with two records for X and one open
    // record present. In the third the other record is for Y instead, and each X gets a half.
    // Order matters as well: an open record in first place takes 1 and leaves 0 to those after it.
    const Case cases[] = {
        {"no objective first: the rest get nothing", {"", "X", "X", "Y"}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"an objective first", {"X", "", "X"}, {1.0f / 3.0f, 1.0f, 1.0f / 3.0f}},
        {"two objectives", {"X", "Y", "X"}, {0.5f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objectives exist in every case. A name that matched nothing would turn its record
        // into an open one and change the weights.
        WorldDesc world = {Named("Objective", "X"), Named("Objective", "Y")};
        for (size_t i = 0; i < c.objectives.size(); ++i)
            world.push_back(Checkpoint("c" + std::to_string(i), std::to_string(150 * i) + " 0 0", "BotCheckPoint", "",
                                       c.objectives[i]));
        Compute(world);
        const auto& records = m_graph.Records(CHECKPOINT_BOT);
        ASSERT_EQ(records.size(), c.weights.size());
        for (size_t i = 0; i < records.size(); ++i) EXPECT_FLOAT_EQ(records[i].m_Weight, c.weights[i]) << i;
    }
}

// ---------------------------------------------------------------------------
// Picks

TEST_F(PathCacheTest, PicksDrawEveryEligibleRecordAlike) {
    // The nodes are numbered 0 to 7 from "open" to "nestX". Different wait times on the first
    // three let a test tell from the wait alone that it belongs to the node returned.
    Compute({TeamObject(0, "Red"), TeamObject(1, "Blue"), Named("Objective", "X"), Named("Objective", "Y"),
             Named("Sector", "S"),
             Checkpoint("open", "0 0 0", "BotCheckPoint", "Red", "", 1.0f),
             Checkpoint("forX", "150 0 0", "BotCheckPoint", "Red", "X", 2.0f),
             Checkpoint("forY", "300 0 0", "BotCheckPoint", "Red", "Y", 3.0f),
             Checkpoint("blue", "450 0 0", "BotCheckPoint", "Blue", "X"),
             Checkpoint("npcFree", "600 0 0", "NPCCheckPoint", "Red", ""),
             Checkpoint("npcSector", "750 0 0", "NPCCheckPoint", "Red", "S"),
             Checkpoint("nestFree", "900 0 0", "SpiperNest", "Blue", ""),
             Checkpoint("nestX", "1050 0 0", "SpiperNest", "Blue", "X")});
    const ObjectHandle x = Find("X");
    struct Case {
        const char* name;
        std::function<int32_t(float*, Rotation*)> pick;
        std::map<int32_t, float> nodes;  // the eligible nodes and their wait times
    };
    // A record is eligible when its team matches and it is either open or linked to the objective
    // asked for. Asking with null leaves only open records, so node 0 remains. The NPC pick takes
    // no objective and skips the record linked to a sector. Team 3 has no records and gets -1.
    const Case cases[] = {
        {"a team's open record and the one for its objective",
         [&](float* w, Rotation* r) { return m_graph.PickBotCheckpoint(0, x, w, r); }, {{0, 1.0f}, {1, 2.0f}}},
        {"another objective", [&](float* w, Rotation* r) { return m_graph.PickBotCheckpoint(0, nullptr, w, r); },
         {{0, 1.0f}}},
        {"NPC checkpoints without an objective", [&](float* w, Rotation* r) { return m_graph.PickNpcCheckpoint(0, w, r); },
         {{4, 0.0f}}},
        {"sniper nests", [&](float* w, Rotation* r) { return m_graph.PickSniperNest(1, x, w, r); }, {{6, 0.0f}, {7, 0.0f}}},
        {"a team with none", [&](float* w, Rotation* r) { return m_graph.PickBotCheckpoint(3, x, w, r); }, {{-1, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the same random state, so its counts do not depend on how many
        // numbers the cases before it used.
        g_RandomState = RandomState();
        std::map<int32_t, int> seen;
        constexpr int kDraws = 600;
        for (int i = 0; i < kDraws; ++i) {
            float wait = -1.0f;
            // Filled with a value no waypoint here has, which shows whether the pick wrote to it.
            // A successful pick stores the node's rotation, here the default one; a failed pick
            // leaves the 9s alone but still sets the wait to 0.
            Rotation rotation{9, 9, 9, 9};
            const int32_t node = c.pick(&wait, &rotation);
            ++seen[node];
            ASSERT_TRUE(c.nodes.count(node)) << node;
            EXPECT_EQ(wait, c.nodes.at(node));
            const Rotation untouched{9, 9, 9, 9};
            EXPECT_EQ(rotation, node >= 0 ? Rotation() : untouched);
        }
        // Every eligible node must have come up at least once. With two nodes, 600 draws should
        // give about 300 each, and the margin of 600 / 8 = 75 is some six standard deviations
        // wide. With a single node the count is exactly 600.
        ASSERT_EQ(seen.size(), c.nodes.size());
        for (const auto& [node, count] : seen)
            EXPECT_NEAR(count, kDraws / static_cast<int>(c.nodes.size()), kDraws / 8) << node;
    }
}

// Two NPC checkpoints share the sector, and the lookup must settle on the earlier one, node 1 with
// a wait of 4. Lookups by name depend on BuildGraph(), while lookups by object work on a graph
// just computed.
TEST_F(PathCacheTest, ObjectAndNameLookupsFindTheFirstNpcCheckpoint) {
    Compute({Named("Sector", "S"), WayPoint("plain", "0 0 0"), Checkpoint("first", "150 0 0", "NPCCheckPoint", "", "S", 4.0f),
             Checkpoint("second", "300 0 0", "NPCCheckPoint", "", "S", 5.0f),
             Checkpoint("bot", "450 0 0", "BotCheckPoint", "", "")});
    // The level's only sector is the first object on the inactive list.
    ObjectHandle sector = engine.GetNextInactiveObject(nullptr);
    float wait = 0.0f;
    EXPECT_EQ(m_graph.FindNpcCheckpointOfObject(sector, &wait, nullptr), 1);
    EXPECT_EQ(wait, 4.0f);
    // An object no checkpoint is linked to gives -1 and sets the wait back to 0, so the 4 of the
    // earlier call does not linger.
    EXPECT_EQ(m_graph.FindNpcCheckpointOfObject(Find("plain"), &wait, nullptr), -1);
    EXPECT_EQ(wait, 0.0f);

    const StringHandle second = engine.CreateHString("second");
    const StringHandle bot = engine.CreateHString("bot");
    EXPECT_EQ(m_graph.FindNodeOfObject(second), -1) << "names come with the level start";
    m_graph.BuildGraph();
    EXPECT_EQ(m_graph.FindNodeOfObject(second), 2);
    EXPECT_EQ(m_graph.FindNodeOfObject(bot), -1) << "NPC checkpoints only";
    // The test made these two strings itself and has to release them; the graph frees only its
    // own.
    engine.FreeHString(second);
    engine.FreeHString(bot);
}

// ---------------------------------------------------------------------------
// Level start

std::vector<Vector3> HandOutHideSpots(aiPathCache& graph) {
    // Collects the positions until the graph has none left. This uses the spots up: another call
    // returns an empty list until BuildGraph() has collected hiding places again.
    std::vector<Vector3> order;
    while (const HideSpot* spot = graph.NextHideSpot()) order.push_back(spot->m_Pos);
    return order;
}

// Four waypoints as nodes 0 to 3, with one checkpoint of each kind, and no teams, so each kind has
// exactly one record. The six hiding places share a name and differ only in x, from 0 to 500, so
// tests tell them apart by position.
WorldDesc LevelStartWorld() {
    WorldDesc world = {Named("Objective", "Obj1"), Named("Sector", "SectorA"),
                       Checkpoint("cpA", "0 0 0", "BotCheckPoint", "", "Obj1"), WayPoint("plain", "150 0 0"),
                       Checkpoint("cpB", "300 0 0", "NPCCheckPoint", "", "SectorA"),
                       Checkpoint("nest", "450 0 0", "SpiperNest", "", "Obj1")};
    for (int h = 0; h < 6; ++h)
        world.push_back({"aiHostageHide", {{"Name", "hide"}, {"Pos", std::to_string(100 * h) + " 0 900"}}});
    return world;
}

TEST_F(PathCacheTest, LevelStartResolvesRecordsAndTakesWaypointsAndHidingPlacesOut) {
    Compute(LevelStartWorld());
    m_graph.BuildGraph();
    // Carries out the removals BuildGraph() asked for, so that the counts below see the world
    // without those objects.
    core().FlushRemovals();
    EXPECT_EQ(CountOfClass("aiWayPoint"), 0);
    EXPECT_EQ(CountOfClass("aiHostageHide"), 0);
    const ObjectHandle obj1 = Find("Obj1");
    const CheckpointRecord& bot = m_graph.Records(CHECKPOINT_BOT)[0];
    EXPECT_STREQ(engine.GetHStringText(bot.m_hName), "cpA");
    EXPECT_EQ(bot.m_hObjective, obj1);
    const CheckpointRecord& npc = m_graph.Records(CHECKPOINT_NPC)[0];
    EXPECT_STREQ(engine.GetHStringText(npc.m_hName), "cpB");
    EXPECT_EQ(npc.m_hObjective, engine.GetNextInactiveObject(nullptr));
    // Sniper nest records get their objective at a level start but no name, unlike the two other
    // kinds.
    EXPECT_EQ(m_graph.Records(CHECKPOINT_SNIPER_NEST)[0].m_hName, nullptr);
    EXPECT_EQ(m_graph.Records(CHECKPOINT_SNIPER_NEST)[0].m_hObjective, obj1);

    // Six hiding places in a shuffled order, then none until the next level.
    ASSERT_EQ(m_graph.HideSpotCount(), 6);
    const std::vector<Vector3> order = HandOutHideSpots(m_graph);
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(m_graph.NextHideSpot(), nullptr);
    // The order is left open, but each position must turn up exactly once: none lost and none
    // handed out twice.
    for (int h = 0; h < 6; ++h)
        EXPECT_EQ(std::count(order.begin(), order.end(), Vector3(100.0f * h, 0, 900)), 1) << h;

    // A second level start in the same level finds nothing left to take.
    const size_t strings = core().LiveStringCount();
    // With the waypoints gone there is nothing to name the records from. They keep their names, no
    // string is made or lost, and the list of hiding places is emptied rather than kept from the
    // first time.
    m_graph.BuildGraph();
    EXPECT_EQ(m_graph.HideSpotCount(), 0);
    EXPECT_EQ(m_graph.NextHideSpot(), nullptr);
    EXPECT_EQ(core().LiveStringCount(), strings);
    EXPECT_STREQ(engine.GetHStringText(m_graph.Records(CHECKPOINT_BOT)[0].m_hName), "cpA");
}

TEST_F(PathCacheTest, HideSpotShuffleRepeatsWithTheSeed) {
    std::vector<std::vector<Vector3>> orders;
    // The same seed twice and then another one. The world is loaded afresh each time because
    // BuildGraph() takes the hiding places out of it.
    for (const uint32_t seed : {5u, 5u, 6u}) {
        Compute(LevelStartWorld());
        // Seeded after Compute(), so nothing drawn while loading can shift the numbers the shuffle
        // gets.
        g_RandomState = RandomState();
        g_RandomState.x = seed;
        m_graph.BuildGraph();
        orders.push_back(HandOutHideSpots(m_graph));
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_NE(orders[0], orders[2]);
}

// Should the waypoints come back within a level, each level start names
// their records anew and lets the names of the last one go.
TEST_F(PathCacheTest, WaypointsMadeAgainKeepTheStringCount) {
    const WorldDesc world = LevelStartWorld();
    Compute(world);
    m_graph.BuildGraph();
    core().FlushRemovals();
    // The base count is taken with one set of names alive. If a later start made new names without
    // freeing the old ones, the count would rise with each pass.
    const size_t strings = core().LiveStringCount();
    for (int again = 0; again < 3; ++again) {
        // Puts back the four waypoints only. The graph keeps its records, and BuildGraph() matches
        // the new objects to them.
        for (const auto& desc : world)
            if (desc.className == "aiWayPoint") engine.CreateWorldObject(desc);
        ASSERT_EQ(CountOfClass("aiWayPoint"), 4);
        m_graph.BuildGraph();
        core().FlushRemovals();
        EXPECT_EQ(core().LiveStringCount(), strings) << again;
        EXPECT_STREQ(engine.GetHStringText(m_graph.Records(CHECKPOINT_NPC)[0].m_hName), "cpB");
    }
}

// A round restart makes the level's objectives again (new objects), while the
// waypoints went at the first level start: the records follow the objectives
// by their link names, so the checkpoints of an objective are still chosen.
ClassDefinition g_RoundObjectiveClass = MakeClassDefinition<kntest::LevelObjective>(
    "RoundObjective", &kntest::g_LevelObjectiveClass, 0x10, kntest::g_LevelNoProps);

// Runs through the shell, since a round restart is the shell's doing. The waypoints are nodes 0 to
// 4 in the order listed, which gives the answers 0, 3 and 1 expected from the picks and the
// lookup.
TEST_F(PathCacheTest, CheckpointsFollowTheirObjectivesMadeAgainAtARoundRestart) {
    ClassDefinition* classes[] = {&g_RoundObjectiveClass};
    engine.RegisterClasses(classes, 1);
    Start({TeamObject(0, "Red"), Named("RoundObjective", "Obj1"), Named("Sector", "SectorA"),
           Checkpoint("linked", "0 0 0", "BotCheckPoint", "Red", "Obj1"),
           Checkpoint("npcLinked", "150 0 0", "NPCCheckPoint", "Red", "Obj1"),
           Checkpoint("npcSector", "300 0 0", "NPCCheckPoint", "Red", "SectorA"),
           Checkpoint("nest", "450 0 0", "SpiperNest", "Red", "Obj1"), WayPoint("plain", "600 0 0")},
          kGameTypeMultiplayer, "worlds/rounds");
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    ObjectHandle sector = nullptr;
    // Picks the sector by its class. It is looked up once, before the rounds, because a restart
    // leaves it in place and its handle has to stay valid in the records.
    for (ObjectHandle o = engine.GetNextInactiveObject(nullptr); o; o = engine.GetNextInactiveObject(o))
        if (engine.GetObjectClass(o) == engine.GetClass("Sector")) sector = o;
    ASSERT_NE(sector, nullptr);
    ObjectHandle before = nullptr;
    // Round 0 is the level start itself, followed by two restarts. The second restart shows that
    // the link survives more than one replacement of the objective.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) m_shell->RestartRound();
        const ObjectHandle objective = Find("Obj1");
        ASSERT_NE(objective, nullptr);
        if (round > 0) {
            // A check on the test itself: if the objective kept its handle, a record that never
            // followed it would pass as well.
            ASSERT_NE(objective, before) << "the objective is made again";
        }
        before = objective;
        EXPECT_EQ(CountOfClass("aiWayPoint"), 0);
        EXPECT_EQ(graph->Records(CHECKPOINT_BOT)[0].m_hObjective, objective);
        EXPECT_EQ(graph->Records(CHECKPOINT_NPC)[0].m_hObjective, objective);
        EXPECT_EQ(graph->Records(CHECKPOINT_NPC)[1].m_hObjective, sector);
        EXPECT_EQ(graph->Records(CHECKPOINT_SNIPER_NEST)[0].m_hObjective, objective);
        // Taken from the record, so the picks do not depend on which number the shell gave to team
        // Red.
        const int32_t team = graph->Records(CHECKPOINT_BOT)[0].m_Team;
        float wait = -1.0f;
        // The objective's new handle must open the linked records to picks. With a handle left
        // from the round before, these calls would find nothing and return -1.
        EXPECT_EQ(graph->PickBotCheckpoint(team, objective, &wait, nullptr), 0);
        EXPECT_EQ(graph->PickSniperNest(team, objective, &wait, nullptr), 3);
        EXPECT_EQ(graph->FindNpcCheckpointOfObject(objective, &wait, nullptr), 1);
        EXPECT_STREQ(engine.GetHStringText(graph->Records(CHECKPOINT_NPC)[0].m_hName), "npcLinked");
    }
}

// A file read for a world that has since grown more checkpoints: the walk
// stops at the records the file has.
TEST_F(PathCacheTest, LevelStartStaysWithinTheRecordsItHas) {
    // The saved graph has one bot record and no NPC records, fewer than the three checkpoints of
    // the world loaded next.
    Compute({Checkpoint("one", "0 0 0", "BotCheckPoint", "", "")});
    const std::vector<uint8_t> bytes = Saved(m_graph, 77);
    World({Checkpoint("first", "0 0 0", "BotCheckPoint", "", ""), Checkpoint("second", "150 0 0", "BotCheckPoint", "", ""),
           Checkpoint("third", "300 0 0", "NPCCheckPoint", "", "")});
    ASSERT_TRUE(LoadBytes(&m_graph, bytes, 77));
    m_graph.BuildGraph();
    ASSERT_EQ(m_graph.Records(CHECKPOINT_BOT).size(), 1u);
    // Records are matched to checkpoints by order within their kind, so the single bot record
    // takes the name "first", not "one" from the world it was saved in. "second" and "third" find
    // no record left and are passed over.
    EXPECT_STREQ(engine.GetHStringText(m_graph.Records(CHECKPOINT_BOT)[0].m_hName), "first");
    EXPECT_TRUE(m_graph.Records(CHECKPOINT_NPC).empty());
}

// ---------------------------------------------------------------------------
// The file

kntest::WaypointLevel FileLevel(uint32_t seed = 3) {
    // The same seed gives the same level each time, which lets tests call this again for the
    // level's text instead of keeping it.
    kntest::WaypointLevelOptions options;
    options.seed = seed;
    options.waypoints = 30;
    return kntest::GenerateWaypointLevel(options);
}

TEST_F(PathCacheTest, SaveThenLoadGivesTheSameBytes) {
    const kntest::WaypointLevel level = FileLevel();
    World(level.objects);
    // The walls must stand before ComputePaths(), since they decide which nodes get a link.
    level.AddWalls(core());
    ASSERT_TRUE(m_graph.ComputePaths());
    m_graph.BuildGraph();  // handles as they stand at a level start
    const std::vector<uint8_t> saved = Saved(m_graph, 0x1234);
    // A header of 28 bytes, 20 for each node, 56 for each bot or NPC record and 52 for each sniper
    // nest. The last term covers two tables of 30 by 30 entries, links and routes, at 2 bytes
    // each: 3600 bytes.
    ASSERT_EQ(saved.size(), 28 + 20 * 30 + 56 * (m_graph.Records(0).size() + m_graph.Records(1).size()) +
                                52 * m_graph.Records(2).size() + 4 * 30 * 30);
    // The file opens with its version as a little-endian float: these bytes form 0x410C51EC, which
    // is 8.77f.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{0xEC, 0x51, 0x0C, 0x41}));

    aiPathCache loaded;
    ASSERT_TRUE(LoadBytes(&loaded, saved, 0x1234));
    // Saving what was loaded and comparing the bytes covers each stored field at once, including
    // those no accessor shows. The loop below checks that the routes also answer alike.
    EXPECT_EQ(Saved(loaded, 0x1234), saved);
    EXPECT_EQ(loaded.NodeCount(), 30);
    for (int32_t a = 0; a < 30; ++a)
        for (int32_t b = 0; b < 30; ++b) EXPECT_EQ(loaded.NextHop(a, b), m_graph.NextHop(a, b));
    EXPECT_EQ(loaded.Records(CHECKPOINT_BOT)[0].m_hName, nullptr) << "stored handles are never used as handles";

    // Route records are carried whole.
    std::vector<uint8_t> withRoute = saved;
    // Offset 24 is the low byte of the route record count, so this declares one record. The file
    // is refused unless the bytes for it are really there.
    withRoute[24] = 1;
    std::vector<uint8_t> route(RouteRecord::kSize);
    // Neighbouring bytes differ, so a field that is swapped, shifted or dropped shows up when the
    // file is saved again.
    for (size_t i = 0; i < route.size(); ++i) route[i] = static_cast<uint8_t>(i * 7);
    // Route records stand between the checkpoint records and the two tables, so they are inserted
    // 3600 bytes before the end. This also loads into a graph that already holds one, whose
    // contents must be replaced.
    const size_t at = saved.size() - 4 * 30 * 30;
    withRoute.insert(withRoute.begin() + static_cast<std::ptrdiff_t>(at), route.begin(), route.end());
    ASSERT_TRUE(LoadBytes(&loaded, withRoute, 0x1234));
    ASSERT_EQ(loaded.RouteRecords().size(), 1u);
    EXPECT_EQ(Saved(loaded, 0x1234), withRoute);
}

// Reads a word with the low byte first, whatever the machine's own order. Each byte is widened
// before the shift, so the top one cannot run into a sign bit. The caller makes sure that four
// bytes are there.
uint32_t GetWordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
}

// Overwrites four bytes with the low one first, to match GetWordAt(). The vector is not extended,
// so all four must already exist.
void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The level's file sits beside its cache: kestrane/worlds/<name>.dat answers ".DAT".
class PathCacheFileTest : public PathCacheTest {
protected:
    // The folder is made even without the level file, so the cache can still be written beside it.
    // No walls are added here, and the level file serves these tests only as the source of the
    // checksum.
    void Level(bool withDat) {
        const kntest::WaypointLevel level = FileLevel();
        World(level.objects, "worlds/depot");
        fs::create_directories(m_dir.path() / "kestrane/worlds");
        if (withDat) m_dir.Write("kestrane/worlds/depot.dat", level.WorldText());
    }
    std::vector<uint8_t> CacheFile() {
        const std::string text = m_dir.Read("kestrane/worlds/depot.AI");
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // Expects exactly one such line since the console was last cleared. A test that loads more
    // than once has to clear it in between, or two successes would read as none.
    bool LoadedLine() { return ConsoleCount("Paths loaded from file, instead of calculated.\n") == 1; }
    // The same sum Load() stores in the cache, taken over the whole level file. It lets a test
    // build by hand the exact bytes Load() is expected to write.
    uint32_t DatChecksum() {
        const std::string text = m_dir.Read("kestrane/worlds/depot.dat");
        return PathCacheChecksum(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
};

// Each corrupt file is refused by the reader and, as the level's cache, is
// computed and written again.
TEST_F(PathCacheFileTest, CorruptFilesAreRejectedWholeAndRebuilt) {
    Level(true);
    ASSERT_TRUE(m_graph.ComputePaths());
    const uint32_t sum = DatChecksum();
    const int32_t n = m_graph.NodeCount();
    const size_t a = m_graph.Records(0).size(), b = m_graph.Records(1).size(), c = m_graph.Records(2).size();
    // Several cases alter the first checkpoint record or lower the bot count by one, so at least
    // one bot record has to exist.
    ASSERT_GT(a, 0u);
    const std::vector<uint8_t> good = Saved(m_graph, sum);
    // Offsets of the sections in file order: nodes after the header of 28 bytes, then the records
    // of the three kinds, then the links. With 30 nodes the records start at 28 + 600 = 628. The
    // level has no route records, so nothing lies between records and links.
    const size_t nodes = 28, records = nodes + 20 * n, links = records + 56 * (a + b) + 52 * c;
    const size_t routes = links + 2 * n * n;
    auto u16 = [](std::vector<uint8_t>* bytes, size_t at, uint16_t v) {
        (*bytes)[at] = static_cast<uint8_t>(v);
        (*bytes)[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // Each case starts from a sound file and breaks one thing in it. The function changes the
    // bytes in place.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>*)> corrupt;
        bool readWith = false;  // only the reader's checksum is wrong: the file itself is sound
        uint32_t checksum = 0;
    };
    // Table entry [r][c] lies at 2 * (r * n + c), so 2 * (n + 1) is [1][1] on the diagonal, and 2
    // * 2 is [0][2]. Lengths are tried one byte off on either side, as the reader must use the
    // file up exactly. The version case takes the next float above 8.77f, so a comparison with
    // some tolerance would let it through.
    const Case cases[] = {
        {"empty", [](auto* f) { f->clear(); }},
        {"cut in the version", [](auto* f) { f->resize(3); }},
        {"cut in the counts", [](auto* f) { f->resize(27); }},
        {"cut in the nodes", [&](auto* f) { f->resize(nodes + 30); }},
        {"cut in the routes", [&](auto* f) { f->resize(routes + 11); }},
        {"one byte short", [](auto* f) { f->pop_back(); }},
        {"one byte more", [](auto* f) { f->push_back(0); }},
        {"N = 2147483647", [](auto* f) { PutWord(f, 8, 2147483647u); }},
        {"N = 8193", [](auto* f) { PutWord(f, 8, 8193u); }},
        {"a negative node count", [](auto* f) { PutWord(f, 8, 0xFFFFFFFFu); }},
        {"a negative route count", [](auto* f) { PutWord(f, 24, static_cast<uint32_t>(-5)); }},
        {"a count the length disagrees with", [](auto* f) { PutWord(f, 12, 1000u); }},
        {"a record moved to the sniper nests", [&](auto* f) {
             // The total number of records stays the same, but a nest takes 52 bytes and a bot
             // record 56. The counts then describe a file 4 bytes shorter than the real one, which
             // gives the change away.
             PutWord(f, 12, static_cast<uint32_t>(a - 1));
             PutWord(f, 20, static_cast<uint32_t>(c + 1));
         }},
        {"a route entry of N", [&](auto* f) { u16(f, routes + 2, static_cast<uint16_t>(n)); }},
        {"a route [a][a] other than a", [&](auto* f) { u16(f, routes + 2 * (n + 1), 0); }},
        {"routes to a goal that run in a circle", [&](auto* f) {
             // In the row for goal 0, node 1 now leads to 2 and node 2 back to 1. Each entry is a
             // valid node by itself; only following the route shows that it never arrives.
             u16(f, routes + 2 * 1, 2);
             u16(f, routes + 2 * 2, 1);
         }},
        {"a route that breaks off", [&](auto* f) {
             // Node 1 claims a way to goal 0 through node 2, but node 2 has none. Either both have
             // a route or the row is wrong.
             u16(f, routes + 2 * 1, 2);
             u16(f, routes + 2 * 2, kNoPath);
         }},
        {"a link [a][a] other than 0", [&](auto* f) { u16(f, links + 2 * (n + 1), 5); }},
        {"a link one way only", [&](auto* f) { u16(f, links + 2 * 2, 77); }},
        {"a link of cost 0", [&](auto* f) {
             // Both directions, [0][1] and [1][0], are set to 0. The table stays symmetric, so the
             // cost itself is what has to be refused.
             u16(f, links + 2 * 1, 0);
             u16(f, links + 2 * n, 0);
         }},
        {"a NaN node", [&](auto* f) { PutWord(f, nodes + 20 * 2 + 4, 0x7FC00000u); }},
        // No walker would ever count as at such a node, as with a level's negative radius.
        {"a negative node radius", [&](auto* f) { PutWord(f, nodes + 20 * 2 + 12, std::bit_cast<uint32_t>(-50.0f)); }},
        {"an infinite record float", [&](auto* f) { PutWord(f, records + 32, 0x7F800000u); }},
        {"a record's node of N", [&](auto* f) { PutWord(f, records + 40, static_cast<uint32_t>(n)); }},
        {"a record's node of -1", [&](auto* f) { PutWord(f, records + 40, 0xFFFFFFFFu); }},
        {"version 8.770001", [](auto* f) { PutWord(f, 0, std::bit_cast<uint32_t>(std::nextafter(8.77f, 9.0f))); }},
        {"another level's checksum", [](auto*) {}, true, 0x1235},
        {"no level file (checksum 0)", [](auto*) {}, true, 0},
        {"a stored checksum of 0", [](auto* f) { PutWord(f, 4, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.corrupt(&bytes);
        aiPathCache graph;
        EXPECT_FALSE(LoadBytes(&graph, bytes, c.readWith ? c.checksum : sum));
        // A failed read must leave an empty graph, not the part read before the error. Queries on
        // it answer as in a level without waypoints.
        EXPECT_EQ(graph.NodeCount(), 0);
        EXPECT_EQ(graph.NextHop(0, 0), -1);
        for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind) EXPECT_TRUE(graph.Records(kind).empty());
        // These files are sound for their own level and fail only because of the checksum the
        // reader was given. Load() would take its checksum from the level file and accept them, so
        // there is no rebuild to test.
        if (c.readWith) continue;
        m_dir.Write("kestrane/worlds/depot.AI", std::string(bytes.begin(), bytes.end()));
        core().ClearConsoleLines();
        aiPathCache rebuilt;
        // The waypoints are still in the world, as nothing here calls BuildGraph(), so each case
        // can compute the graph again from them. The result must match the original file byte for
        // byte, which also requires the computation to be repeatable.
        rebuilt.Load("worlds/depot");
        EXPECT_FALSE(LoadedLine());
        EXPECT_EQ(rebuilt.NodeCount(), 30);
        EXPECT_EQ(CacheFile(), good);
    }
    aiPathCache graph;
    EXPECT_TRUE(LoadBytes(&graph, good, sum)) << "the file the cases start from is sound";
}

// Three loads in a row: the first computes and writes the cache, the second reads it, and the
// third finds the level changed and computes again.
TEST_F(PathCacheFileTest, ComputedThenLoadedWhileTheLevelStaysTheSame) {
    Level(true);
    m_graph.Load("worlds/depot");
    EXPECT_FALSE(LoadedLine());
    const std::vector<uint8_t> written = CacheFile();
    ASSERT_FALSE(written.empty());
    // The written file must carry the checksum of the level file next to it. The temporary strings
    // live until the end of the whole expression, so the pointer taken from one stays valid
    // through the call.
    EXPECT_EQ(Saved(m_graph, PathCacheChecksum(reinterpret_cast<const uint8_t*>(m_dir.Read("kestrane/worlds/depot.dat").data()),
                                               m_dir.Read("kestrane/worlds/depot.dat").size())),
              written);

    aiPathCache again;
    again.Load("worlds/depot");
    EXPECT_TRUE(LoadedLine());
    EXPECT_EQ(again.NodeCount(), 30);

    // A changed level no longer matches its cache.
    core().ClearConsoleLines();
    // The added line leaves the waypoints in the world as they were and changes only the file's
    // bytes. The new cache therefore differs from the old one at least in its stored checksum.
    m_dir.Write("kestrane/worlds/depot.dat", "# changed\n" + FileLevel().WorldText());
    aiPathCache changed;
    changed.Load("worlds/depot");
    EXPECT_FALSE(LoadedLine());
    EXPECT_NE(CacheFile(), written);
}

// The first start writes a cache with checksum 0, and the second finds that file but must not use
// it. Zero stands for no level file, so it can never show that the cache belongs to this level.
TEST_F(PathCacheFileTest, ALevelWithoutItsFileIsComputedAtEveryStart) {
    Level(false);
    for (int start = 0; start < 2; ++start) {
        aiPathCache graph;
        graph.Load("worlds/depot");
        EXPECT_FALSE(LoadedLine()) << start;
        EXPECT_EQ(graph.NodeCount(), 30);
        const std::vector<uint8_t> written = CacheFile();
        // The size is checked first, because reading the checksum at offset 4 needs eight bytes.
        ASSERT_GE(written.size(), 8u);
        EXPECT_EQ(GetWordAt(written, 4), 0u) << "the checksum of no file";
    }
}

TEST_F(PathCacheFileTest, ARejectedCacheIsComputedAndWrittenAgain) {
    Level(true);
    // The right version followed by text that ends inside the header, 11 bytes in all. The hex
    // escape stops at 41 because g is no hex digit. The name differs in case from the one Load()
    // writes, to show that the search for an old cache ignores case.
    m_dir.Write("kestrane/worlds/Depot.ai", std::string("\xEC\x51\x0C\x41garbage", 11));
    m_graph.Load("worlds/depot");
    EXPECT_FALSE(LoadedLine());
    EXPECT_EQ(m_graph.NodeCount(), 30);
    // Where file names ignore case, both paths exist but lead to the same file, which is allowed.
    // Two separate files would leave it open which of them the next start reads.
    EXPECT_FALSE(fs::exists(m_dir.path() / "kestrane/worlds/depot.AI") &&
                 fs::exists(m_dir.path() / "kestrane/worlds/Depot.ai") &&
                 !fs::equivalent(m_dir.path() / "kestrane/worlds/depot.AI", m_dir.path() / "kestrane/worlds/Depot.ai"))
        << "the old file is replaced, not joined by a second one";
    aiPathCache again;
    again.Load("worlds/depot");
    EXPECT_TRUE(LoadedLine());
}

// A cache that cannot be written (no folder for it; a full disk) leaves the
// graph in memory, named on the console at the first start of a session only.
TEST_F(PathCacheFileTest, ACacheThatCannotBeWrittenIsReportedOnceASession) {
    struct Case {
        const char* world;
        const char* line;
    };
    const Case cases[] = {
        {"nowhere/depot",
         "The path cache \"kestrane/nowhere/depot.AI\" could not be written: the paths are computed at every level "
         "start\n"},
        {"worlds/full",
         "The path cache \"kestrane/worlds/full.AI\" could not be written: the paths are computed at every level "
         "start\n"},
    };
    // Made for the second case only. The folder "nowhere" is left out on purpose, and the last
    // check of the test makes sure that writing a cache does not create it.
    fs::create_directories(m_dir.path() / "kestrane/worlds");
    std::error_code error;
    // Opening /dev/full works but each write to it fails as if the disk were full, so the error
    // appears only while writing. The error code keeps a system without links from throwing, and
    // the loop then skips this case.
    fs::create_symlink("/dev/full", m_dir.path() / "kestrane/worlds/full.AI", error);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        if (std::string(c.world) == "worlds/full" && (error || !fs::exists("/dev/full"))) continue;
        const kntest::WaypointLevel level = FileLevel();
        for (int session = 0; session < 2; ++session) {
            World(level.objects, c.world);  // a new shell: a new session
            for (int start = 0; start < 2; ++start) {
                aiPathCache graph;
                graph.Load(c.world);
                EXPECT_EQ(graph.NodeCount(), 30);
            }
            // Both starts fail to write, yet the line appears once. World() clears the console, so
            // the second session counts from zero and has to report again.
            EXPECT_EQ(ConsoleCount(c.line), 1) << session;
        }
    }
    EXPECT_FALSE(fs::exists(m_dir.path() / "kestrane/nowhere"));
}

// A world whose cache name is longer than a short name buffer: the cache goes
// beside the level under its own name and is loaded at the next start; no
// file under a cut name appears.
TEST_F(PathCacheFileTest, ALongWorldNameKeepsItsCacheUnderItsOwnName) {
    // With ".dat" the name has 244 characters, under the 255 that file systems commonly allow, so
    // the files can really be created.
    const std::string base(240, 'a');
    const std::string world = "worlds/" + base;
    const kntest::WaypointLevel level = FileLevel();
    World(level.objects, world);
    fs::create_directories(m_dir.path() / "kestrane/worlds");
    m_dir.Write("kestrane/worlds/" + base + ".dat", level.WorldText());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        core().ClearConsoleLines();
        aiPathCache graph;
        graph.Load(world.c_str());
        EXPECT_EQ(graph.NodeCount(), 30);
        // The first start computes and writes; the second must find that file again. This would
        // fail if the name were cut when writing but not when reading.
        EXPECT_EQ(LoadedLine(), start == 1);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_dir.path() / "kestrane/worlds"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Exactly the level and its cache, in sorted order, with the capital A before the small d. A
    // file under a shortened name would appear as a third entry.
    EXPECT_EQ(files, (std::vector<std::string>{base + ".AI", base + ".dat"}));
}

// The loop includes its upper bound and so makes 8193 waypoints, one more than allowed. World() is
// used instead of Compute(), which would count the expected failure of ComputePaths() as an error.
TEST_F(PathCacheTest, MoreThan8192WaypointsBuildNoGraph) {
    WorldDesc world;
    for (int k = 0; k <= kMaxPathNodes; ++k) world.push_back(WayPoint("w", std::to_string(k) + " 0 0"));
    World(world);
    EXPECT_FALSE(m_graph.ComputePaths());
    EXPECT_EQ(ConsoleCount("aiPathCache::ComputePaths: 8193 waypoints, more than 8192: no paths\n"), 1);
    // The graph is left empty instead of holding the first 8192 nodes, so queries answer that
    // nothing was found.
    EXPECT_EQ(m_graph.NodeCount(), 0);
    EXPECT_EQ(m_graph.FindNearestNode(0, 0, 0, 1024), -1);
    EXPECT_EQ(m_graph.NextHop(0, 0), -1);
}

// ---------------------------------------------------------------------------
// Through the shell

std::vector<std::string> g_PathTrace;
// The hook is a plain function pointer and cannot carry state, so the calls are kept in a global
// list. rfind with position 0 accepts only names that begin with the prefix; calls of other
// classes are dropped.
void RecordPathCall(const char* call) {
    const std::string text = call;
    if (text.rfind("aiPathCache::", 0) == 0 || text == "aiWorldManager::LevelStart") g_PathTrace.push_back(text);
}

TEST_F(PathCacheFileTest, TwoLevelStartsOfOneWorldComputeThenLoad) {
    kntest::WaypointLevelOptions options;
    options.waypoints = 49;
    const kntest::WaypointLevel level = kntest::GenerateWaypointLevel(options);
    // The world file both modules read, made from the level's description.
    m_dir.Write("kestrane/worlds/gen.world", level.WorldText());
    // The text is parsed, built into a binary world file and read back, so the level goes through
    // the same path as a real one. The object count below shows that none was lost on the way.
    const std::vector<uint8_t> file =
        standin::BuildWorldFile(standin::WorldFileFromDescription(engine.LoadWorldDescription("kestrane/worlds/gen.world")));
    m_dir.Write("kestrane/worlds/gen.dat", std::string(file.begin(), file.end()));
    const WorldDesc world = engine.LoadWorldDescription("kestrane/worlds/gen.dat");
    ASSERT_EQ(world.size(), level.objects.size());
    level.AddWalls(core());

    // Keeps objectives and checkpoints by name, because handles from one load mean nothing in the
    // next.
    struct Seen {
        int32_t node, team;
        std::string objective, name;
    };
    std::vector<std::vector<Seen>> starts;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Load(world, kGameTypeMultiplayer, "worlds/gen");
        core().ClearConsoleLines();
        // The level starts within this frame: the graph is loaded or computed, the records are
        // named and the waypoints removed. The line about the file is expected 0 times at the
        // first start and once at the second.
        engine.RunFrame(kFrame);
        EXPECT_EQ(ConsoleCount("Paths loaded from file, instead of calculated.\n"), start);
        EXPECT_EQ(CountOfClass("aiWayPoint"), 0);
        EXPECT_EQ(CountOfClass("aiHostageHide"), 0);
        aiPathCache* graph = aiPathCache::Get();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->NodeCount(), 49);
        EXPECT_EQ(graph->HideSpotCount(), options.hideSpots);
        std::vector<Seen> seen;
        for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind)
            for (const CheckpointRecord& r : graph->Records(kind)) {
                char objective[32] = {};
                if (r.m_hObjective) engine.GetObjectNameBuf(r.m_hObjective, objective, sizeof(objective));
                seen.push_back({r.m_Node, r.m_Team, objective, engine.GetHStringText(r.m_hName)});
                // The record's name is its own waypoint's.
                if (kind != CHECKPOINT_SNIPER_NEST) {
                    // The file stores no usable names, so after a load they come from matching
                    // waypoints to records in order. A slip by one would give a record its
                    // neighbour's name, which this catches.
                    EXPECT_EQ(seen.back().name, "wp" + std::to_string(r.m_Node));
                }
            }
        starts.push_back(seen);
    }
    ASSERT_EQ(starts[0].size(), starts[1].size());
    ASSERT_FALSE(starts[0].empty());
    // The second start read its graph from the file, so equal entries mean that the cache leads to
    // the same records as the computation.
    for (size_t i = 0; i < starts[0].size(); ++i) {
        EXPECT_EQ(starts[1][i].node, starts[0][i].node) << i;
        EXPECT_EQ(starts[1][i].team, starts[0][i].team) << i;
        EXPECT_EQ(starts[1][i].objective, starts[0][i].objective) << i;
        EXPECT_EQ(starts[1][i].name, starts[0][i].name) << i;
    }

    // Freeing the graph frees the names it made, each once.
    std::vector<StringHandle> names;
    // Collects each name handle once. A checkpoint that serves several teams has several records,
    // and these may share one handle, which must not be freed twice.
    for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind)
        for (const CheckpointRecord& r : aiPathCache::Get()->Records(kind))
            if (r.m_hName && std::find(names.begin(), names.end(), r.m_hName) == names.end()) names.push_back(r.m_hName);
    ASSERT_FALSE(names.empty());
    const size_t withGraph = core().LiveStringCount();
    aiPathCache::Free();
    // The drop in live strings must equal the number of different names: a smaller one would mean
    // a leak, a larger one that something else was freed.
    EXPECT_EQ(core().LiveStringCount(), withGraph - names.size());
}

// Runs the same level under game types 0 to 4. The graph is created and the waypoints removed in
// each, before the world manager's own start; only types 0 and 4 register the nodes afterwards.
TEST_F(PathCacheTest, LevelStartRemovesWaypointsInEveryTypeAndRegistersThemInMultiplayer) {
    for (int32_t type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        Load(LevelStartWorld(), type, "worlds/types");
        g_PathTrace.clear();
        // Set after Load(), so the list holds only calls made during the frame that starts the
        // level, and cleared right after it.
        g_pfnCallOrderTrace = RecordPathCall;
        engine.RunFrame(kFrame);
        g_pfnCallOrderTrace = nullptr;
        std::vector<std::string> expected = {"aiPathCache::Create", "aiWorldManager::LevelStart"};
        if (type == 0 || type == 4) expected.push_back("aiPathCache::RegisterNodes");
        EXPECT_EQ(g_PathTrace, expected);
        EXPECT_EQ(CountOfClass("aiWayPoint"), 0);
        ASSERT_NE(aiPathCache::Get(), nullptr);
        EXPECT_EQ(aiPathCache::Get()->NodeCount(), 4);
    }
}

// A map opened by a name longer than the map name's 63 characters keeps its
// cache under its whole name: cut, it would be another map's file.
TEST_F(PathCacheTest, ALongMapsCacheFileTakesItsWholeName) {
    // 77 characters in all, well past the limit of 63. A cut name would keep "worlds/" and 56 of
    // the 70 letters, which is the file the last check looks for.
    const std::string longMap = "worlds/" + std::string(70, 'p');
    fs::create_directories(m_dir.path() / "kestrane/worlds");
    Load(LevelStartWorld(), kGameTypeMultiplayer, longMap);
    standin::StartRecordFields fields;
    fields.worldPath = longMap;
    m_shell->SetPendingMapName(longMap.c_str());  // as the rotation opens it
    // Loads the world again after the pending name is set, so this start takes its name the way a
    // map change does. There is no level file here, and the cache is written all the same.
    engine.LoadWorld(standin::BuildStartRecord(fields), LevelStartWorld());
    engine.RunFrame(kFrame);
    ASSERT_NE(aiPathCache::Get(), nullptr);
    EXPECT_TRUE(fs::exists(m_dir.path() / "kestrane" / (longMap + ".AI")));
    EXPECT_FALSE(fs::exists(m_dir.path() / "kestrane" / (longMap.substr(0, 63) + ".AI")));
}

}  // namespace path_cache_test
