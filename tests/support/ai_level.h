// A synthetic level for the AI tests and benchmarks: a floor, walls round a
// hall, cover boxes, a catwalk reached by a ladder, two walled cells joined
// by a door, waypoints with a crouch node and ladder nodes, NPC checkpoints,
// a ladder volume, a sector on the catwalk and a WorldInfo. The seed moves
// the cover; the same seed gives the same level.
//
// Layout (y up, +z north, floor at y 0; nodes stand 10 above what they are on,
// a character of half-height 36 stands with its centre 36 above):
//   hall x -300..300, z -200..1300, walls 200 high;
//   catwalk: a solid block x -100..100, top y 120, z 520..1300;
//   ladder: a climbable volume x -24..24, y 0..200, z 480..520, facing +z
//   (onto the catwalk);
//   route along x 0: "start" (z 0), "duck" (z 150, crouch), "approach" (z 300),
//   "ladder_low" (z 505, floor) and "ladder_high" (z 505, catwalk height),
//   "walk" (700), "walk2" (850, the NPC checkpoint of the sector "Catwalk"
//   round it), "catwalk_end" (1000, the team "Red" NPC checkpoint);
//   cells: two closed rooms east of the hall (x 500..600 and 600..700, z 0..100)
//   sharing a wall, door nodes "cell_a" and "cell_b" in them and "cell_exit"
//   outside (x 800), the team "Blue" NPC checkpoint: a walker in cell a walks
//   into walls whichever way it goes;
//   bot checkpoints behind "start": "red_post" (x -100, z -120), "blue_post"
//   (x 100, z -120) and Red's sniper nest "red_nest" (x 0, z -140, wait 9);
//   cover: boxes 40 wide and 60 high in the hall at |x| 120..260, z 0..450,
//   off the route.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/waypoint_level.h"

namespace kntest {

struct AiLevelOptions {
    uint32_t seed = 1;
    int cover = 4;
};

struct AiLevel : WaypointLevel {
    static constexpr float kCatwalkTop = 120.0f;
    static constexpr float kCatwalkFront = 520.0f;
    static constexpr float kCatwalkEnd = 1000.0f;
    inline static const Vector3 kOfficerStart{0.0f, 37.0f, -100.0f};
    inline static const Vector3 kCellStart{550.0f, 37.0f, 50.0f};

    // Volumes' half-extents by object name (a volume's model is its name).
    std::vector<std::pair<std::string, Vector3>> volumeDims;

    // Floor, boxes, volume sizes, then every object (teams first) and the team start.
    void Build(standin::ServerEngine& engine) const {
        standin::Core& core = engine.GetCore();
        core.AddFloor(0.0f);
        AddWalls(core);
        for (const auto& [name, dims] : volumeDims) core.SetModelDims(name, dims);
        Create(engine);
    }
};

inline AiLevel BuildAiLevel(const AiLevelOptions& options = {}) {
    AiLevel level;
    LevelRandom random(options.seed);
    auto text = [](float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.9g", v);
        return std::string(buffer);
    };
    auto vec = [&](const Vector3& v) { return text(v.x) + " " + text(v.y) + " " + text(v.z); };
    auto box = [&](Vector3 min, Vector3 max) { level.walls.push_back({min, max}); };

    // The hall's walls and the catwalk.
    box({-310, 0, -210}, {-300, 200, 1310});
    box({300, 0, -210}, {310, 200, 1310});
    box({-310, 0, -210}, {310, 200, -200});
    box({-310, 0, 1300}, {310, 200, 1310});
    box({-100, 0, AiLevel::kCatwalkFront}, {100, AiLevel::kCatwalkTop, 1300});
    // The cells: outer walls, then the shared one.
    box({490, 0, -10}, {710, 200, 0});
    box({490, 0, 100}, {710, 200, 110});
    box({490, 0, -10}, {500, 200, 110});
    box({700, 0, -10}, {710, 200, 110});
    box({595, 0, -10}, {605, 200, 110});
    for (int c = 0; c < options.cover; ++c) {
        const float side = (random.Next() & 1) ? 1.0f : -1.0f;
        const float x = side * random.Between(140.0f, 240.0f);
        const float z = random.Between(20.0f, 430.0f);
        box({x - 20.0f, 0.0f, z - 20.0f}, {x + 20.0f, 60.0f, z + 20.0f});
    }

    level.objects.push_back({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
    level.objects.push_back({"Team", {{"Name", "Blue"}, {"TeamID", "1"}}});
    level.objects.push_back({"WorldInfo", {{"Name", "World"}, {"Pos", "0 0 0"}, {"BotSight", "4000"}}});
    level.objects.push_back({"Climbable", {{"Name", "Ladder"}, {"Pos", "0 100 500"}, {"Rotation", "0 0 0"}}});
    level.volumeDims.push_back({"Ladder", Vector3(24.0f, 100.0f, 20.0f)});
    level.objects.push_back({"Sector", {{"Name", "Catwalk"}, {"Pos", "0 170 1000"}, {"SA_Extraction", "1"}}});
    level.volumeDims.push_back({"Catwalk", Vector3(100.0f, 50.0f, 100.0f)});

    struct Node {
        const char* name;
        Vector3 at;
        float radius;
        standin::PropertyValues extra;
    };
    const float high = AiLevel::kCatwalkTop + 10.0f;
    const Node nodes[] = {
        {"start", {0, 10, 0}, 100, {}},
        {"duck", {0, 10, 150}, 100, {{"IsCrouch", "1"}}},
        {"approach", {0, 10, 300}, 100, {}},
        {"ladder_low", {0, 10, 505}, 130, {{"IsLadder", "1"}}},
        {"ladder_high", {0, high, 505}, 130, {{"IsLadder", "1"}}},
        {"walk", {0, high, 700}, 100, {}},
        {"walk2", {0, high, 850}, 100, {{"CheckPointType", "NPCCheckPoint"}, {"ObjectiveLink", "Catwalk"}}},
        {"catwalk_end",
         {0, high, AiLevel::kCatwalkEnd},
         100,
         {{"CheckPointType", "NPCCheckPoint"}, {"TeamLink", "Red"}, {"WaitTime", "5"}}},
        // Bot checkpoints of both teams and Red's sniper nest, behind the start.
        {"red_post", {-100, 10, -120}, 80, {{"CheckPointType", "BotCheckPoint"}, {"TeamLink", "Red"}}},
        {"blue_post", {100, 10, -120}, 80, {{"CheckPointType", "BotCheckPoint"}, {"TeamLink", "Blue"}}},
        {"red_nest",
         {0, 10, -140},
         60,
         {{"CheckPointType", "SpiperNest"}, {"TeamLink", "Red"}, {"WaitTime", "9"}}},
        {"cell_a", {550, 10, 50}, 60, {{"IsDoor", "1"}}},
        {"cell_b", {650, 10, 50}, 60, {{"IsDoor", "1"}}},
        {"cell_exit",
         {800, 10, 50},
         100,
         {{"IsDoor", "1"}, {"CheckPointType", "NPCCheckPoint"}, {"TeamLink", "Blue"}, {"WaitTime", "5"}}},
    };
    for (const Node& node : nodes) {
        standin::PropertyValues props = {{"Name", node.name}, {"Pos", vec(node.at)}, {"Radius", text(node.radius)}};
        props.insert(props.end(), node.extra.begin(), node.extra.end());
        level.objects.push_back({"aiWayPoint", props});
    }
    return level;
}

}  // namespace kntest
