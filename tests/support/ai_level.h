// A synthetic level for the AI tests and benchmarks: a floor, walls round a
// hall, cover boxes, a catwalk reached by a ladder, two walled cells joined
// by a door, waypoints with a crouch node and ladder nodes, NPC checkpoints,
// a ladder volume, a sector on the catwalk and a WorldInfo. The seed moves
// the cover; the same seed gives the same level. Options add a west room
// behind a real pair of linked sliding doors, a breakable crate on breakable
// nodes, and one objective scenario built from the level's own classes.
//
// Layout (y up, +z north, floor at y 0; nodes stand 10 above what they are on,
// a character of half-height 36 stands with its centre 36 above):
//   hall x -300..300, z -200..1300, walls 200 high;
//   catwalk: a solid block x -100..100, top y 120, z 520..1300;
//   ladder: a climbable volume x -24..24, y 0..200, z 480..520, facing +z
//   (onto the catwalk);
//   route along x 0: "start" (z 0), "duck" (z 150, crouch), "approach" (z 300),
//   "ladder_low" (z 490, floor) and "ladder_high" (z 490, catwalk height; a
//   character put on either stands clear of the catwalk's front),
//   "walk" (700), "walk2" (850, the NPC checkpoint of the sector "Catwalk"
//   round it), "catwalk_end" (1000, the team "Red" NPC checkpoint);
//   cells: two closed rooms east of the hall (x 500..600 and 600..700, z 0..100)
//   sharing a wall, door nodes "cell_a" and "cell_b" in them and "cell_exit"
//   outside (x 800), the team "Blue" NPC checkpoint: a walker in cell a walks
//   into walls whichever way it goes;
//   bot checkpoints behind "start": "red_post" (x -100, z -120), "blue_post"
//   (x 100, z -120) and Red's sniper nest "red_nest" (x 0, z -140, wait 9);
//   cover: boxes 40 wide and 60 high in the hall at |x| 120..260, z 0..450,
//   off the route (z 20..220 when an option is on, clear of the side links).
// Options:
//   door pair: the west wall opens at z 250..350 onto a room x -520..-310,
//   z 200..400, shut by two linked sliding doors ("WestDoorS", "WestDoorN",
//   link "WestDoors", used by a character, 100 a second, closing after 3 s);
//   nodes "west_hall" (x -120), door nodes "west_in" (x -240) and "west_out"
//   (x -370), and "west_room" (x -450, Blue's bot checkpoint), all at z 300;
//   breakable: a DestructibleModel "Crate" 120 high (health 60, bullets and
//   grenades) at x 200, z -60 between breakable nodes "crate_a" (x 100) and
//   "crate_b" (x 300); the destructible scenario makes it a "BotMustDestroy" objective;
//   scenarios (objectives "Objective", team "Red" unless named otherwise):
//   control point: a volume "HallPoint" at the approach (objective "HoldHall");
//   capture: "RedCross" (team Red, item at x -200, z 600) and "BlueCross"
//   (Blue, x 200), each with an object control point locked to its team
//   behind the start and bot checkpoints "red_take" / "blue_take" (x -/+150,
//   z 300) of their capture objectives; buttons: "RedButton" and "BlueButton"
//   (x -/+150, z 150) naming trigger control points locked to Red / Blue;
//   VIP: a VIP at the approach, hostage: a hostage there (both allied with Blue);
//   both make the sector "Catwalk" Blue's and 400 deep (z 800..1200), the VIP its VIP extraction;
//   bomb: "C4" of Red in the west room (without it at x -100, z 200;
//   objectives "Plant", "Explode", Blue's "Defuse") with a "SA_BombTarget" sector
//   "BombSite" round the catwalk's end; assassination: a VIP to kill,
//   allied with Blue, at z 400.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/vehicle_level.h"
#include "tests/support/wav_fixture.h"
#include "tests/support/waypoint_level.h"

namespace kntest {

// The level's AI characters wear a character model: the stand-in gives it a standing body.
inline constexpr const char* kAiCharacterModel = "models/characters/civilian.abc";

enum class AiScenario { kNone, kControlPoint, kDestructible, kCapture, kButtons, kVip, kHostage, kBomb, kAssassination };

struct AiLevelOptions {
    uint32_t seed = 1;
    int cover = 4;
    bool doorPair = false;
    bool doorsInPair = true;  // false: the door pair's gap stands open, no doors in it
    bool breakable = false;
    AiScenario scenario = AiScenario::kNone;
    // Level periphery behind the start (x -250..-150, z -150): a fan "Fan", a
    // life-signs node "Pulse", a speaker "Tannoy", a message "Notice", a counter
    // "Tally" firing the sequencer "Chain", which switches the fan and the node.
    bool periphery = false;
};

struct AiLevel : WaypointLevel {
    static constexpr float kCatwalkTop = 120.0f;
    static constexpr float kCatwalkFront = 520.0f;
    static constexpr float kCatwalkEnd = 1000.0f;
    inline static const Vector3 kOfficerStart{0.0f, 37.0f, -100.0f};
    inline static const Vector3 kCellStart{550.0f, 37.0f, 50.0f};
    inline static const Vector3 kWestRoom{-450.0f, 37.0f, 300.0f};
    inline static const Vector3 kCrate{200.0f, 60.0f, -60.0f};

    // Half-extents of volumes, doors, buttons and models by object name (their model is their name).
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

    // The hall's walls (the west one open onto the west room with the door pair) and the catwalk.
    if (options.doorPair) {
        box({-310, 0, -210}, {-300, 200, 250});
        box({-310, 0, 350}, {-300, 200, 1310});
        box({-530, 0, 190}, {-310, 200, 200});
        box({-530, 0, 400}, {-310, 200, 410});
        box({-530, 0, 190}, {-520, 200, 410});
    } else {
        box({-310, 0, -210}, {-300, 200, 1310});
    }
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
    const bool extras = options.doorPair || options.breakable || options.scenario != AiScenario::kNone;
    for (int c = 0; c < options.cover; ++c) {
        const float side = (random.Next() & 1) ? 1.0f : -1.0f;
        const float x = side * random.Between(140.0f, 240.0f);
        const float z = random.Between(20.0f, extras ? 220.0f : 430.0f);
        box({x - 20.0f, 0.0f, z - 20.0f}, {x + 20.0f, 60.0f, z + 20.0f});
    }

    level.objects.push_back({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
    level.objects.push_back({"Team", {{"Name", "Blue"}, {"TeamID", "1"}}});
    level.objects.push_back({"WorldInfo", {{"Name", "World"}, {"Pos", "0 0 0"}, {"BotSight", "4000"}}});
    level.objects.push_back({"Climbable", {{"Name", "Ladder"}, {"Pos", "0 100 500"}, {"Rotation", "0 0 0"}}});
    level.volumeDims.push_back({"Ladder", Vector3(24.0f, 100.0f, 20.0f)});
    // The hostage and the VIP are Blue's to lead out: a follower walks up to its leader only in his
    // own team's extraction sector, which then reaches back along the catwalk to "walk2", so that a
    // leader holding at the edge of "catwalk_end"'s radius has room behind him for his file.
    const bool extraction = options.scenario == AiScenario::kHostage || options.scenario == AiScenario::kVip;
    standin::PropertyValues catwalk = {{"Name", "Catwalk"}, {"Pos", "0 170 1000"}, {"SA_Extraction", "1"}};
    if (extraction) catwalk.push_back({"Team", "Blue"});
    if (options.scenario == AiScenario::kVip) catwalk.push_back({"SA_VIPExtraction", "1"});
    level.objects.push_back({"Sector", catwalk});
    level.volumeDims.push_back({"Catwalk", Vector3(100.0f, 50.0f, extraction ? 200.0f : 100.0f)});
    // Red leads the VIP out at the hall's south end.
    if (options.scenario == AiScenario::kVip) {
        level.objects.push_back(
            {"Sector", {{"Name", "RedExit"}, {"Pos", "0 37 -150"}, {"SA_VIPExtraction", "1"}, {"Team", "Red"}}});
        level.volumeDims.push_back({"RedExit", Vector3(100.0f, 50.0f, 40.0f)});
    }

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
        {"ladder_low", {0, 10, 490}, 130, {{"IsLadder", "1"}}},
        {"ladder_high", {0, high, 490}, 130, {{"IsLadder", "1"}}},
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
    std::vector<Node> all(std::begin(nodes), std::end(nodes));
    const auto add = [&](const char* cls, standin::PropertyValues props) { level.objects.push_back({cls, std::move(props)}); };
    const auto objective = [&](const char* name, const char* team) { add("Objective", {{"Name", name}, {"Team", team}}); };

    if (options.doorPair) {
        // Two doors filling the gap in the west wall; each slides 50 away from the other.
        const Vector3 doorDims(5.0f, 100.0f, 25.0f);
        if (options.doorsInPair) add("DoorLink", {{"Name", "WestDoors"}});
        const std::pair<const char*, const char*> doors[] = {{"WestDoorS", "0 180 0"}, {"WestDoorN", "0 0 0"}};
        for (size_t i = 0; i < (options.doorsInPair ? 2u : 0u); ++i) {
            const float z = i == 0 ? 275.0f : 325.0f;
            add("SlidingDoor", {{"Name", doors[i].first}, {"Pos", vec({-305.0f, 100.0f, z})}, {"Rotation", doors[i].second},
                                {"TM_Use", "1"}, {"Speed", "100"}, {"Distance", "50"}, {"Delay", "3"},
                                {"DoorLink", "WestDoors"}});
            level.volumeDims.push_back({doors[i].first, doorDims});
        }
        all.push_back({"west_hall", {-120, 10, 300}, 100, {}});
        const standin::PropertyValues door = options.doorsInPair ? standin::PropertyValues{{"IsDoor", "1"}}
                                                                  : standin::PropertyValues{};
        all.push_back({"west_in", {-240, 10, 300}, 70, door});
        all.push_back({"west_out", {-370, 10, 300}, 70, door});
        all.push_back({"west_room", {-450, 10, 300}, 100, {{"CheckPointType", "BotCheckPoint"}, {"TeamLink", "Blue"}}});
    }
    const bool mustDestroy = options.scenario == AiScenario::kDestructible;
    if (options.breakable || mustDestroy) {
        standin::PropertyValues crate = {{"Name", "Crate"}, {"Filename", "Crate"}, {"Pos", vec(AiLevel::kCrate)}, {"Health", "60"},
                                         {"DamageMask", "5"}};  // bullets and grenades
        if (mustDestroy) {
            objective("BreakCrate", "Red");
            crate.push_back({"BotMustDestroy", "1"});
            crate.push_back({"Objective", "BreakCrate"});
        }
        add("DestructibleModel", crate);
        level.volumeDims.push_back({"Crate", Vector3(20.0f, 60.0f, 20.0f)});
        all.push_back({"crate_a", {100, 10, -60}, 110, {{"IsBreakable", "1"}}});
        all.push_back({"crate_b", {300, 10, -60}, 110, {{"IsBreakable", "1"}}});
    }
    switch (options.scenario) {
    case AiScenario::kControlPoint:
        objective("HoldHall", "Red");
        add("ControlPoint", {{"Name", "HallPoint"}, {"Pos", "0 50 300"}, {"Objective", "HoldHall"}});
        level.volumeDims.push_back({"HallPoint", Vector3(100.0f, 50.0f, 100.0f)});
        break;
    case AiScenario::kCapture:
        for (const char* team : {"Red", "Blue"}) {
            const bool red = team[0] == 'R';
            const std::string take = std::string("Take") + team, keep = std::string("Keep") + team;
            objective(take.c_str(), team);
            objective(keep.c_str(), red ? "Blue" : "Red");
            add("ControlPoint", {{"Name", std::string(team) + "Base"}, {"Type", "OBJECT"}, {"LockedTeam", team},
                                 {"Pos", red ? "-100 50 -120" : "100 50 -120"}});
            add("CaptureObject", {{"Name", std::string(team) + "Cross"}, {"Team", team}, {"Random", "0"},
                                  {"MoveObjectToFloor", "0"}, {"Pos", red ? "-200 10 600" : "200 10 600"},
                                  {"CaptureObjective", take}, {"DefendObjective", keep}});
            all.push_back({red ? "red_take" : "blue_take", {red ? -150.0f : 150.0f, 10, 300}, 100,
                           {{"CheckPointType", "BotCheckPoint"}, {"TeamLink", team}, {"ObjectiveLink", take}}});
        }
        break;
    case AiScenario::kButtons:
        for (const char* team : {"Red", "Blue"}) {
            const bool red = team[0] == 'R';
            const std::string goal = std::string(team) + "SwitchGoal", point = std::string(team) + "Switch";
            const std::string button = std::string(team) + "Button";
            objective(goal.c_str(), team);
            add("ControlPoint", {{"Name", point}, {"Type", "TRIGGER"}, {"LockedTeam", team}, {"Objective", goal},
                                 {"Pos", red ? "-150 50 100" : "150 50 100"}});
            add("Button", {{"Name", button}, {"Target", point}, {"Pos", red ? "-150 50 150" : "150 50 150"}});
            level.volumeDims.push_back({button, Vector3(5.0f, 10.0f, 5.0f)});
        }
        break;
    case AiScenario::kVip:
        objective("SaveVip", "Blue");
        add("aiPlayer", {{"Name", "Vip"}, {"AIType", "VIP"}, {"Pos", "0 57 300"}, {"AlliedTeam", "Blue"},
                         {"ObjectiveRescue", "SaveVip"},
                         {"ModelName", kAiCharacterModel}});
        break;
    case AiScenario::kHostage:
        objective("FreeHostage", "Blue");
        add("aiPlayer", {{"Name", "Captive"}, {"AIType", "Hostage"}, {"Pos", "0 57 300"}, {"AlliedTeam", "Blue"},
                         {"ObjectiveRescue", "FreeHostage"}, {"ObjectiveHostage", "FreeHostage"},
                         {"ModelName", kAiCharacterModel}});
        break;
    case AiScenario::kBomb:
        objective("Plant", "Red");
        objective("Explode", "Red");
        objective("Defuse", "Blue");
        add("Bomb", {{"Name", "C4"}, {"Team", "Red"}, {"Pos", options.doorPair ? "-420 10 300" : "-100 10 200"}, {"PlantObjective", "Plant"},
                     {"ExplodeObjective", "Explode"}, {"DefuseObjective", "Defuse"}});
        add("Sector", {{"Name", "BombSite"}, {"Pos", vec({0, 170, AiLevel::kCatwalkEnd})}, {"SA_BombTarget", "1"}});
        level.volumeDims.push_back({"BombSite", Vector3(100.0f, 50.0f, 100.0f)});
        break;
    case AiScenario::kAssassination:
        objective("KillTarget", "Red");
        add("aiPlayer", {{"Name", "Target"}, {"AIType", "VIP"}, {"Pos", "0 57 400"}, {"AlliedTeam", "Blue"},
                         {"ObjectiveAssassinate", "KillTarget"}, {"ModelName", kAiCharacterModel}});
        break;
    case AiScenario::kNone:
    case AiScenario::kDestructible:
        break;
    }
    if (options.periphery) {
        add("Rotator", {{"Name", "Fan"}, {"Pos", "-250 150 -150"}, {"OnSound", "snd/fan.wav"}});
        add("lsdNode", {{"Name", "Pulse"}, {"Pos", "-200 10 -150"}});
        add("Speaker", {{"Name", "Tannoy"}, {"Pos", "-150 150 -150"}, {"Looping", "0"}});
        add("Message", {{"Name", "Notice"}, {"Text", "Hold the hall"}, {"OneTime", "1"}});
        add("Counter", {{"Name", "Tally"}, {"Limit", "2"}, {"Target", "Chain"}});
        add("Sequencer", {{"Name", "Chain"}, {"Target1", "Fan"}, {"Time1", "0.5"}, {"Target2", "Pulse"}, {"Time2", "1"}});
    }
    for (const Node& node : all) {
        standin::PropertyValues props = {{"Name", node.name}, {"Pos", vec(node.at)}, {"Radius", text(node.radius)}};
        props.insert(props.end(), node.extra.begin(), node.extra.end());
        level.objects.push_back({"aiWayPoint", props});
    }
    return level;
}

// ---------------------------------------------------------------------------
// A lesson on the AI level, for the staged match in game type 2: the trainee
// (Red) starts in the west room, where a "Trigger" volume "Entry" over the
// spawn points starts a chain of code snippets: he takes the G36 of the
// spawner "Guns" (x -430, z 270), fires it empty and reloads it. A pop-up
// target "Popup" (x -450, z 380) with "j_*" nodes stands in the room and a
// target "Dummy" by the west wall credits the objective "Lesson" when it
// falls; the objective wins the round. After the
// reload the AI instructor "Instructor" (in the hall, x -200, z 100) walks to
// the NPC checkpoint "lesson_post" (x -100, z 150), says the line "WellDone" of "ScriptTalk.txt" (a WAV
// of 1.5 s) and lies down.

inline constexpr const char* kLessonTargetModel = "models/props/lesson_target.abc";

struct LessonLevel {
    std::vector<standin::WorldObjectDesc> objects;
    std::vector<std::pair<std::string, Vector3>> dims;  // half-extents by model name
    std::vector<std::string> snippets;                  // in the order they are to complete
    std::vector<std::pair<std::string, std::string>> files;  // path in the data folder, contents
    static constexpr float kLineSeconds = 1.5f;

    // Sizes and the targets' nodes, before the level loads.
    void Prepare(standin::Core& core) const {
        for (const auto& [name, half] : dims) core.SetModelDims(name, half);
        core.SetModelNodes(kLessonTargetModel, {"j_hand", "j_bullseye", "j_head"});
    }
};

inline LessonLevel BuildLessonLevel() {
    LessonLevel lesson;
    const auto add = [&](const char* cls, standin::PropertyValues props) { lesson.objects.push_back({cls, std::move(props)}); };
    add("Objective", {{"Name", "Lesson"}, {"Team", "Red"}, {"Tasks", "1"}, {"TasksToComplete", "1"}, {"WinningObjective", "1"}});
    add("GunSpawner", {{"Name", "Guns"}, {"GunId", "G36"}, {"Pos", "-430 10 270"}});
    add("Trigger", {{"Name", "Entry"}, {"Pos", "-420 50 300"}, {"Target", "Begin"}, {"SpeedThresh", "0"},
                    {"RetrigDelay", "600"}});
    lesson.dims.push_back({"Entry", Vector3(100.0f, 50.0f, 100.0f)});
    struct Step {
        const char* name;
        const char* snippet;
        const char* arg1;
        const char* arg2;
        const char* number;
        const char* next;
    };
    const Step steps[] = {
        {"Begin", "WAIT_PLAYER_HAS_GUN", "Start", "Guns", "1", "Empty"},
        {"Empty", "WAIT_GUN_ROUNDS", "Guns", "", "0", "Reloading"},
        {"Reloading", "WAIT_GUN_RELOADING", "Guns", "", "1", "Walk"},
    };
    for (const Step& step : steps) {
        add("ScriptCodeSnippet", {{"Name", step.name}, {"CodeSnippet", step.snippet}, {"ObjectArg1", step.arg1},
                                  {"ObjectArg2", step.arg2}, {"NumberArg", step.number}, {"TriggerWhenDone", step.next}});
        lesson.snippets.push_back(step.name);
    }
    add("Lesson2BTarget", {{"Name", "Popup"}, {"Filename", kLessonTargetModel}, {"Pos", "-340 40 380"}, {"Health", "1000"},
                           {"PopupTime", "0.2"}, {"ActiveTimeMin", "60"}, {"ActiveTimeMax", "60"},
                           {"PopupDelayMin", "0"}, {"PopupDelayMax", "0"}, {"ActiveRotation", "90 0 0"}});
    add("LessonST2Target", {{"Name", "Dummy"}, {"Filename", kLessonTargetModel}, {"Pos", "-500 40 385"}, {"Health", "30"},
                            {"Objective", "Lesson"}, {"Team", "Blue"}, {"DieTime", "0.2"}});
    lesson.dims.push_back({kLessonTargetModel, Vector3(10.0f, 30.0f, 10.0f)});

    add("aiPlayer", {{"Name", "Instructor"}, {"AIType", "Scripted"}, {"Pos", "-200 57 100"}, {"AlliedTeam", "Red"},
                     {"ModelName", kAiCharacterModel}});
    add("aiWayPoint", {{"Name", "lesson_post"}, {"Pos", "-100 10 150"}, {"Radius", "100"}, {"CheckPointType", "NPCCheckPoint"}});
    add("ScriptMove", {{"Name", "Walk"}, {"Target", "Instructor"}, {"MoveTo", "lesson_post"}, {"TriggerWhenDone", "Say"},
                       {"Timeout", "30"}});
    add("ScriptTalk", {{"Name", "Say"}, {"WhoSpeaks", "Instructor"}, {"WhatToSay", "WellDone"}, {"TriggerWhenDone", "Pose"}});
    add("ScriptPose", {{"Name", "Pose"}, {"Target", "Instructor"}, {"AnimPose", "LYING"}});
    lesson.files.push_back({"kestrane/attributes/ScriptTalk.txt",
                            "SCRIPTTALK_VERSION 1.0\nScriptTalk WellDone Number 1 Filename \"speech/welldone.wav\"\n"});
    // 16-bit mono at 22050 a second: 44100 bytes a second.
    const auto bytes = static_cast<size_t>(LessonLevel::kLineSeconds * 44100.0f);
    lesson.files.push_back({"SPEECH/WELLDONE.WAV",
                            WavFile(WavChunk("fmt ", WavFormat(22050, 44100)) + WavChunk("data", std::string(bytes, '\0')))});
    return lesson;
}

}  // namespace kntest
