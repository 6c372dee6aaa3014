#include "object/path_cache.h"

#include <gtest/gtest.h>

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
#include "object/seam_trace.h"
#include "tests/object/match_world.h"
#include "tests/support/waypoint_level.h"

namespace path_cache_test {

namespace fs = std::filesystem;
using kntest::TeamObject;
using kntest::WorldDesc;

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

standin::WorldObjectDesc Named(const std::string& className, const std::string& name) {
    return {className, {{"Name", name}}};
}

// A server whose worlds hold waypoints, hiding places, objectives and
// sectors, run from a temporary working folder. A test either loads a world
// and works on a graph of its own (m_graph), or starts it through the shell.
class PathCacheTest : public kntest::MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_aiWayPoint, &g_ClassDef_aiHostageHide,
                                      &kntest::g_LevelObjectiveClass, &kntest::g_LevelSectorClass};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        g_RandomState = RandomState();
    }
    void TearDown() override {
        m_graph.Clear();
        aiPathCache::Free();
        g_pfnSeamTrace = nullptr;
        MatchWorld::TearDown();
    }

    // The world loaded with teams indexed, before any level start.
    void World(const WorldDesc& objects, const std::string& path = "worlds/paths") {
        Load(objects, kGameTypeMultiplayer, path);
        Forget();
        core().ClearConsoleLines();
    }
    aiPathCache& Compute(const WorldDesc& objects) {
        World(objects);
        EXPECT_TRUE(m_graph.ComputePaths());
        return m_graph;
    }

    ObjectHandle Find(const std::string& name) {
        ObjectHandle found = nullptr;
        engine.FindNamedObjects(name.c_str(), &found, 1);
        return found;
    }
    int CountOfClass(const char* className) {
        int count = 0;
        const ClassHandle cls = engine.GetClass(className);
        for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o)) count += engine.GetObjectClass(o) == cls;
        return count;
    }
    // A plain object with a box that rays hit: a world model (a door) or a model (a character's kind).
    ObjectHandle BoxObject(uint16_t type, const Vector3& pos, const Vector3& dims) {
        ObjectCreateRecord record;
        record.m_ObjectType = type;
        record.m_Flags = OF_RAY_HIT | OF_SOLID;
        record.m_Pos = pos;
        const ObjectHandle object = core().CreatePlainObject(record);
        engine.Physics()->SetObjectDims(object, dims);
        return object;
    }
    int ConsoleCount(const std::string& line) {
        int count = 0;
        for (const std::string& printed : core().ConsoleLines()) count += printed == line;
        return count;
    }
    std::vector<uint8_t> Saved(const aiPathCache& graph, uint32_t checksum) {
        std::FILE* file = std::tmpfile();
        EXPECT_TRUE(graph.SaveFile(file, checksum));
        std::fflush(file);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
        std::rewind(file);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        return bytes;
    }
    bool LoadBytes(aiPathCache* graph, const std::vector<uint8_t>& bytes, uint32_t checksum) {
        std::FILE* file = std::tmpfile();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
        const bool loaded = graph->LoadFile(file, checksum);
        std::fclose(file);
        return loaded;
    }

    aiPathCache m_graph;
};

// ---------------------------------------------------------------------------
// Classes

TEST_F(PathCacheTest, WayPointRecordPropertiesAndEditorList) {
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
    const Row rows[] = {{"Radius", PROP_NUMBER, 100.0f, "", 0x2},        {"IsDoor", PROP_BOOL, 0, "", 0},
                        {"IsBreakable", PROP_BOOL, 0, "", 0},            {"IsJump", PROP_BOOL, 0, "", 0},
                        {"IsCrouch", PROP_BOOL, 0, "", 0},               {"IsLadder", PROP_BOOL, 0, "", 0},
                        {"CheckPointType", PROP_TEXT, 0, "None", 0x20000}, {"WaitTime", PROP_NUMBER, 0, "", 0},
                        {"TeamLink", PROP_TEXT, 0, "", 0x2000},          {"ObjectiveLink", PROP_TEXT, 0, "", 0x2000}};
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
    count = 0;
    EXPECT_EQ(plugin->ListStringChoices("", "CheckPointType", strings, &count, 2, 16), RESULT_OK);
    EXPECT_EQ(count, 2u);  // bounded by the caller's list
    EXPECT_EQ(plugin->ListStringChoices("", "Radius", strings, &count, 6, 16), PLUGIN_NOT_HANDLED);
}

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
        EXPECT_STREQ(wp->ObjectiveLink(), wp->IsAnyCheckpoint() ? "Obj1" : "");
    }
    auto* flags = static_cast<aiWayPoint*>(engine.HandleToObject(Find("flags")));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->NodeFlags(), PATHNODE_DOOR | PATHNODE_BREAKABLE | PATHNODE_COVER | PATHNODE_JUMP |
                                      PATHNODE_CROUCH | PATHNODE_LADDER);
    EXPECT_STREQ(engine.GetHStringText(flags->m_hNextWaypoint), "flags2");
    EXPECT_EQ(flags->m_Radius, 64.0f);
    EXPECT_EQ(flags->m_WaitTime, 2.5f);
    EXPECT_EQ(flags->m_NodeIndex, -1);
}

// ---------------------------------------------------------------------------
// Links and routes

// Each case stands apart from the others along z, so their geometry never meets.
TEST_F(PathCacheTest, LinkRules) {
    enum Blocker { kNone, kWall, kBoxAroundB, kBoxFaceAtB, kCharacter, kDoorModel };
    struct Case {
        const char* name;
        Vector3 b;
        float radiusA, radiusB;
        standin::PropertyValues extraA, extraB;
        Blocker blocker;
        uint16_t cost;
    };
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
        std::snprintf(posB, sizeof(posB), "%.9g %.9g %.9g", c.b.x, c.b.y, c.b.z + z);
        World({WayPoint("A", "0 0 " + std::to_string(z), a), WayPoint("B", posB, b)});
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
        EXPECT_EQ(m_graph.Links().At(0, 1), c.cost);
        EXPECT_EQ(m_graph.Links().At(1, 0), c.cost);
        EXPECT_EQ(m_graph.NextHop(1, 0), c.cost == kNoPath ? -1 : 1);
    }
}

TEST_F(PathCacheTest, NextHopWalksTowardsTheGoalAndAnswersMinusOneOutside) {
    // 0 - 1 - 2 in a row; 3 far away.
    Compute({WayPoint("n0", "0 0 0"), WayPoint("n1", "150 0 0"), WayPoint("n2", "300 0 0"), WayPoint("far", "5000 0 0")});
    struct Case {
        int32_t goal, current, next;
    };
    const Case cases[] = {{2, 0, 1}, {2, 1, 2}, {0, 2, 1}, {2, 2, 2}, {3, 3, 3}, {3, 0, -1}, {0, 3, -1},
                          {-1, 0, -1}, {0, 4, -1}, {4, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(m_graph.NextHop(c.goal, c.current), c.next) << c.goal << " " << c.current;
    ASSERT_NE(m_graph.GetNode(3), nullptr);
    EXPECT_EQ(m_graph.GetNode(3)->m_X, 5000.0f);
    EXPECT_EQ(m_graph.GetNode(4), nullptr);
    EXPECT_EQ(m_graph.GetNode(-1), nullptr);
}

TEST_F(PathCacheTest, NoWaypointsGiveAnEmptyGraph) {
    Compute({});
    EXPECT_EQ(m_graph.NodeCount(), 0);
    EXPECT_EQ(m_graph.FindNearestNode(0, 0, 0, 1024), -1);
    EXPECT_EQ(m_graph.NextHop(0, 0), -1);
    EXPECT_EQ(m_graph.GetNode(0), nullptr);
    float wait = 5.0f;
    EXPECT_EQ(m_graph.PickBotCheckpoint(0, nullptr, &wait, nullptr), -1);
    EXPECT_EQ(wait, 0.0f);
    EXPECT_EQ(m_graph.NextHideSpot(), nullptr);
}

// ---------------------------------------------------------------------------
// Nearest node

TEST_F(PathCacheTest, NearestNodeRules) {
    struct Case {
        const char* name;
        WorldDesc world;
        Vector3 query;
        float radius;
        int32_t expected;
        bool wall;  // a wall between the query point and the node at x = 100
        bool character;  // a character right beside the query point
    };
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
        WorldDesc world = c.world;
        for (auto& desc : world)
            for (auto& [name, value] : desc.properties)
                if (name == "Pos") {
                    Vector3 p;
                    std::sscanf(value.c_str(), "%f %f %f", &p.x, &p.y, &p.z);
                    value = std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z + z);
                }
        Compute(world);
        const Vector3 at(0, 0, z);
        if (c.wall) core().AddBox(at + Vector3(40, -50, -50), at + Vector3(50, 50, 50));
        if (c.character) BoxObject(OBJTYPE_MODEL, at + Vector3(20, 0, 0), {16, 56, 16});
        EXPECT_EQ(m_graph.FindNearestNode(c.query.x, c.query.y, c.query.z + z, c.radius), c.expected);
    }
}

// The nearest-node search as the level's rules state it: the nearest
// candidate, and when it is out of sight a second pass over every candidate
// with a sight test each.
int32_t LiteralNearest(const aiPathCache& graph, const Vector3& at, float radius, int* tests) {
    auto candidate = [&](int32_t i, float* d) {
        const PathNode& n = *graph.GetNode(i);
        if ((n.m_Flags & PATHNODE_LADDER) || std::fabs(n.m_Y - at.y) > 132.0f) return false;
        *d = (Vector3(n.m_X, n.m_Y, n.m_Z) - at).Length();
        return *d < radius;
    };
    auto pos = [&](int32_t i) { return Vector3(graph.GetNode(i)->m_X, graph.GetNode(i)->m_Y, graph.GetNode(i)->m_Z); };
    int32_t best = -1;
    float bestD = 0.0f, d = 0.0f;
    for (int32_t i = 0; i < graph.NodeCount(); ++i)
        if (candidate(i, &d) && (best < 0 || d < bestD)) best = i, bestD = d;
    if (best < 0) return -1;
    ++*tests;
    if (aiPathCache::SegmentClear(at, pos(best))) return best;
    best = -1;
    for (int32_t i = 0; i < graph.NodeCount(); ++i) {
        if (!candidate(i, &d)) continue;
        ++*tests;
        if (aiPathCache::SegmentClear(at, pos(i)) && (best < 0 || d < bestD)) best = i, bestD = d;
    }
    return best;
}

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
        const float shift = 20000.0f * static_cast<float>(seed);
        for (auto& desc : world)
            for (auto& [name, value] : desc.properties)
                if (name == "Pos") {
                    Vector3 p;
                    std::sscanf(value.c_str(), "%f %f %f", &p.x, &p.y, &p.z);
                    value = std::to_string(p.x + shift) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
                }
        kntest::WaypointLevel shifted;
        for (const auto& wall : level.walls) shifted.walls.push_back({wall.min + Vector3(shift, 0, 0), wall.max + Vector3(shift, 0, 0)});
        Compute(world);
        shifted.AddWalls(core());
        // Points anywhere, and points beside walls, whose nearest node is often behind one.
        kntest::LevelRandom random(seed);
        for (int q = 0; q < 400; ++q) {
            Vector3 at(shift + random.Between(-100, 1600), random.Between(-150, 150), random.Between(-100, 1600));
            if (q % 2) {
                const auto& wall = shifted.walls[random.Below(static_cast<int>(shifted.walls.size()))];
                at = (wall.min + wall.max) * 0.5f + Vector3(random.Between(-60, 60), random.Between(-100, 50),
                                                             random.Between(-60, 60));
            }
            int literal = 0;
            const int32_t expected = LiteralNearest(m_graph, at, 1024.0f, &literal);
            const int before = core().SegmentTests();
            EXPECT_EQ(m_graph.FindNearestNode(at.x, at.y, at.z, 1024.0f), expected) << seed << " " << q;
            if (literal > 1) {
                ++fallbacks;
                literalTests += literal;
                tests += core().SegmentTests() - before;
            }
        }
    }
    EXPECT_GT(fallbacks, 40);
    EXPECT_LT(tests * 4, literalTests);  // the ordered search stops at the first node in sight
}

// ---------------------------------------------------------------------------
// Checkpoint records

TEST_F(PathCacheTest, CheckpointRecordsPerTeamAndObjective) {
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
    for (ObjectHandle o = engine.GetNextInactiveObject(nullptr); o; o = engine.GetNextInactiveObject(o)) {
        char name[16];
        engine.GetObjectNameBuf(o, name, sizeof(name));
        if (std::strcmp(name, "SectorA") == 0) sector = o;
    }
    ASSERT_NE(sector, nullptr);
    struct Expected {
        int32_t node, team;
        ObjectHandle objective;
        float wait;
    };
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
    check(CHECKPOINT_BOT, {{0, 0, obj1, 3.0f}, {0, 2, obj1, 3.0f}, {1, 2, nullptr, 0}, {2, 0, nullptr, 0}});
    check(CHECKPOINT_NPC, {{3, 0, sector, 0}, {3, 2, sector, 0}, {4, 0, obj1, 0}});
    check(CHECKPOINT_SNIPER_NEST, {{5, 0, nullptr, 0}});  // only NPC checkpoints look for sectors
    EXPECT_EQ(m_graph.NodeCount(), 7);
    const CheckpointRecord& first = m_graph.Records(CHECKPOINT_BOT)[0];
    EXPECT_EQ(first.m_Pos, Vector3(0, 0, 0));
    EXPECT_EQ(first.m_Radius, 100.0f);
}

TEST_F(PathCacheTest, ACheckpointInALevelWithoutTeamsHasOneRecord) {
    Compute({Checkpoint("a", "0 0 0", "BotCheckPoint", "", ""), Checkpoint("b", "150 0 0", "NPCCheckPoint", "Red", "")});
    ASSERT_EQ(m_graph.Records(CHECKPOINT_BOT).size(), 1u);
    EXPECT_EQ(m_graph.Records(CHECKPOINT_BOT)[0].m_Team, -2);
    ASSERT_EQ(m_graph.Records(CHECKPOINT_NPC).size(), 1u);
    EXPECT_EQ(m_graph.Records(CHECKPOINT_NPC)[0].m_Team, -2);
}

// Weights as the rule makes them, though picks no longer use them.
TEST_F(PathCacheTest, SelectionWeightsFollowTheGroupRule) {
    struct Case {
        const char* name;
        std::vector<const char*> objectives;  // of one team's records, in order
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"no objective first: the rest get nothing", {"", "X", "X", "Y"}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"an objective first", {"X", "", "X"}, {1.0f / 3.0f, 1.0f, 1.0f / 3.0f}},
        {"two objectives", {"X", "Y", "X"}, {0.5f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        g_RandomState = RandomState();
        std::map<int32_t, int> seen;
        constexpr int kDraws = 600;
        for (int i = 0; i < kDraws; ++i) {
            float wait = -1.0f;
            Rotation rotation{9, 9, 9, 9};
            const int32_t node = c.pick(&wait, &rotation);
            ++seen[node];
            ASSERT_TRUE(c.nodes.count(node)) << node;
            EXPECT_EQ(wait, c.nodes.at(node));
            const Rotation untouched{9, 9, 9, 9};
            EXPECT_EQ(rotation, node >= 0 ? Rotation() : untouched);
        }
        ASSERT_EQ(seen.size(), c.nodes.size());
        for (const auto& [node, count] : seen)
            EXPECT_NEAR(count, kDraws / static_cast<int>(c.nodes.size()), kDraws / 8) << node;
    }
}

TEST_F(PathCacheTest, ObjectAndNameLookupsFindTheFirstNpcCheckpoint) {
    Compute({Named("Sector", "S"), WayPoint("plain", "0 0 0"), Checkpoint("first", "150 0 0", "NPCCheckPoint", "", "S", 4.0f),
             Checkpoint("second", "300 0 0", "NPCCheckPoint", "", "S", 5.0f),
             Checkpoint("bot", "450 0 0", "BotCheckPoint", "", "")});
    ObjectHandle sector = engine.GetNextInactiveObject(nullptr);
    float wait = 0.0f;
    EXPECT_EQ(m_graph.FindNpcCheckpointOfObject(sector, &wait, nullptr), 1);
    EXPECT_EQ(wait, 4.0f);
    EXPECT_EQ(m_graph.FindNpcCheckpointOfObject(Find("plain"), &wait, nullptr), -1);
    EXPECT_EQ(wait, 0.0f);

    const StringHandle second = engine.CreateHString("second");
    const StringHandle bot = engine.CreateHString("bot");
    EXPECT_EQ(m_graph.FindNodeOfObject(second), -1) << "names come with the level start";
    m_graph.BuildGraph();
    EXPECT_EQ(m_graph.FindNodeOfObject(second), 2);
    EXPECT_EQ(m_graph.FindNodeOfObject(bot), -1) << "NPC checkpoints only";
    engine.FreeHString(second);
    engine.FreeHString(bot);
}

}  // namespace path_cache_test
