// A seeded level for the AI's waypoint graph, for the server tests,
// benchmarks and fuzzers: waypoints on a square grid, wall boxes across some
// grid links, door and breakable pairs across walls of their own, ladder
// nodes, two teams with bot checkpoints, NPC checkpoints, sniper nests,
// objectives, a sector and hostage hiding places. The same seed gives the
// same level.
//
// Layout (y up): waypoint k stands at ((k % side) x spacing, 0, (k / side) x
// spacing), side = ceil(sqrt(count)), named "wp<k>". With the default radius
// of 100 a spacing of 150 links each node to its four neighbours; 120 adds
// the diagonals. A wall is a box across the middle of one grid link, 10 units
// thick, 80 wide and 200 high (y -50 to 150).
//
// The objects go into the world through the engine (Create) or as a world
// description file (WorldText); the walls are the stand-in's geometry boxes
// (AddWalls), which a world description does not carry. The classes "Team",
// "Objective" and "Sector" must be known to the engine for those objects to
// exist: LevelObjective and LevelSector serve until the game has records for
// the last two.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/objective.h"
#include "platform/standin/standin.h"

namespace kntest {

// An objective with no task of its own: the round rules see one that is never won.
class LevelObjective : public Objective {};

// A sector volume: it takes itself out of the active objects at once, as
// volumes that only answer queries do.
class LevelSector : public BaseVirtual {
public:
    void OnInitialUpdate(uint32_t /*bits*/) override { g_pEngine->SetDeactivationMode(m_hObject, 1); }
};

inline PropertyDefinition g_LevelNoProps[] = {NoProperty()};
inline ClassDefinition g_LevelObjectiveClass =
    MakeClassDefinition<LevelObjective>("Objective", &g_ClassDef_BaseVirtual, 0, g_LevelNoProps);
inline ClassDefinition g_LevelSectorClass =
    MakeClassDefinition<LevelSector>("Sector", &g_ClassDef_BaseVirtual, 0, g_LevelNoProps);

struct WaypointLevelOptions {
    uint32_t seed = 1;
    int waypoints = 64;
    float spacing = 150.0f;
    float radius = 100.0f;
    int walls = 6;
    int doorPairs = 1;
    int breakablePairs = 1;
    int ladders = 2;
    int botCheckpoints = 6;
    int npcCheckpoints = 3;
    int sniperNests = 2;
    int hideSpots = 4;
    bool teams = true;
};

struct WaypointLevel {
    struct Box {
        Vector3 min, max;
    };
    std::vector<standin::WorldObjectDesc> objects;
    std::vector<Box> walls;

    // The stand-in's boxes for the walls.
    void AddWalls(standin::Core& core) const {
        for (const Box& wall : walls) core.AddBox(wall.min, wall.max);
    }
    // Every object, through the engine, in description order; returns how many were made.
    int Create(standin::ServerEngine& engine) const {
        int made = 0;
        for (const standin::WorldObjectDesc& desc : objects) made += engine.CreateWorldObject(desc) != nullptr;
        return made;
    }
    // The objects as a world description file.
    std::string WorldText() const {
        std::string text = "# A generated waypoint level.\n";
        for (const standin::WorldObjectDesc& desc : objects) {
            text += "object " + desc.className + "\n";
            for (const auto& [name, value] : desc.properties) text += "  " + name + " \"" + value + "\"\n";
            text += "end\n";
        }
        return text;
    }
};

// The level's own random numbers: one xorshift step per draw, so a seed
// gives the same level with every compiler and library.
class LevelRandom {
public:
    explicit LevelRandom(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {
        if (m_state == 0) m_state = 1;
    }
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int Below(int count) { return count <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(count)); }
    float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next() >> 8) / 16777216.0f; }

private:
    uint32_t m_state;
};

inline WaypointLevel GenerateWaypointLevel(const WaypointLevelOptions& options) {
    WaypointLevel level;
    LevelRandom random(options.seed);
    const int count = options.waypoints;
    const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))));
    auto position = [&](int k) {
        return Vector3(static_cast<float>(k % side) * options.spacing, 0.0f,
                       static_cast<float>(k / side) * options.spacing);
    };
    auto text = [](float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.9g", v);
        return std::string(buffer);
    };
    auto vec = [&](const Vector3& v) { return text(v.x) + " " + text(v.y) + " " + text(v.z); };

    // What each waypoint carries.
    struct Mark {
        bool door = false, breakable = false, ladder = false;
        std::string checkpoint = "None", teamLink, objectiveLink;
        float wait = 0.0f;
    };
    std::vector<Mark> marks(static_cast<size_t>(count));

    // A wall across the link from k to its right or upper neighbour; false at the grid's edge.
    auto wallAcross = [&](int k, bool right) {
        const int other = right ? k + 1 : k + side;
        if (other >= count || (right && (k % side) == side - 1)) return -1;
        const Vector3 a = position(k), b = position(other);
        const Vector3 mid = (a + b) * 0.5f;
        const Vector3 half = right ? Vector3(5.0f, 100.0f, 40.0f) : Vector3(40.0f, 100.0f, 5.0f);
        level.walls.push_back({mid - half + Vector3(0.0f, 50.0f, 0.0f), mid + half + Vector3(0.0f, 50.0f, 0.0f)});
        return other;
    };
    for (int w = 0; w < options.walls && count > 1; ++w) wallAcross(random.Below(count), random.Next() & 1);
    auto pairAcrossWall = [&](bool door) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const int k = random.Below(count);
            const int other = wallAcross(k, random.Next() & 1);
            if (other < 0) continue;
            for (int node : {k, other}) (door ? marks[node].door : marks[node].breakable) = true;
            return;
        }
    };
    for (int p = 0; p < options.doorPairs; ++p) pairAcrossWall(true);
    for (int p = 0; p < options.breakablePairs; ++p) pairAcrossWall(false);
    for (int l = 0; l < options.ladders && count > 0; ++l) marks[random.Below(count)].ladder = true;

    const char* const teamNames[] = {"Red", "Blue"};
    auto pickPlain = [&]() -> Mark* {
        for (int attempt = 0; attempt < 32; ++attempt) {
            Mark& mark = marks[random.Below(count)];
            if (mark.checkpoint == "None" && !mark.ladder) return &mark;
        }
        return nullptr;
    };
    for (int c = 0; c < options.botCheckpoints && count > 0; ++c) {
        if (Mark* mark = pickPlain()) {
            mark->checkpoint = "BotCheckPoint";
            const int team = random.Below(3);
            mark->teamLink = team < 2 && options.teams ? teamNames[team] : "";
            const int objective = random.Below(3);
            mark->objectiveLink = objective == 0 ? "" : (objective == 1 ? "Obj1" : "Obj2");
            mark->wait = static_cast<float>(random.Below(10));
        }
    }
    for (int c = 0; c < options.npcCheckpoints && count > 0; ++c) {
        if (Mark* mark = pickPlain()) {
            mark->checkpoint = "NPCCheckPoint";
            mark->objectiveLink = random.Below(2) ? "SectorA" : "";
            mark->wait = static_cast<float>(random.Below(10));
        }
    }
    for (int c = 0; c < options.sniperNests && count > 0; ++c) {
        if (Mark* mark = pickPlain()) {
            mark->checkpoint = "SpiperNest";
            mark->teamLink = options.teams ? teamNames[random.Below(2)] : "";
        }
    }

    if (options.teams) {
        for (int t = 0; t < 2; ++t)
            level.objects.push_back({"Team", {{"Name", teamNames[t]}, {"TeamID", std::to_string(t)}}});
    }
    level.objects.push_back({"Objective", {{"Name", "Obj1"}}});
    level.objects.push_back({"Objective", {{"Name", "Obj2"}}});
    level.objects.push_back({"Sector", {{"Name", "SectorA"}}});
    for (int k = 0; k < count; ++k) {
        const Mark& mark = marks[static_cast<size_t>(k)];
        standin::PropertyValues props = {
            {"Name", "wp" + std::to_string(k)},
            {"Pos", vec(position(k))},
            {"Rotation", "0 " + text(static_cast<float>(random.Below(360))) + " 0"},
            {"Radius", text(options.radius)},
        };
        if (mark.door) props.push_back({"IsDoor", "1"});
        if (mark.breakable) props.push_back({"IsBreakable", "1"});
        if (mark.ladder) props.push_back({"IsLadder", "1"});
        if (mark.checkpoint != "None") {
            props.push_back({"CheckPointType", mark.checkpoint});
            props.push_back({"TeamLink", mark.teamLink});
            props.push_back({"ObjectiveLink", mark.objectiveLink});
            props.push_back({"WaitTime", text(mark.wait)});
        }
        level.objects.push_back({"aiWayPoint", props});
    }
    const float extent = static_cast<float>(side) * options.spacing;
    for (int h = 0; h < options.hideSpots; ++h) {
        const Vector3 at(random.Between(0.0f, extent), 0.0f, random.Between(0.0f, extent));
        level.objects.push_back({"aiHostageHide",
                                 {{"Name", "hide" + std::to_string(h)},
                                  {"Pos", vec(at)},
                                  {"Rotation", "0 " + text(static_cast<float>(random.Below(360))) + " 0"}}});
    }
    return level;
}

}  // namespace kntest
