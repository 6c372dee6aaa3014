// A staged single-player match on the synthetic AI level, headless: the
// server shell runs the level (game type 1) with the door pair, spawn points
// for both teams (Red in the west room, Blue at the hall's south end), a
// mission record giving each team its bots, and one scripted human at client
// index 0 who joins by messages (joined, team, specialty, spawn request) and
// then stands. Every draw starts from the seed and the seeding clock is fixed,
// so a seed gives the same match. Used by the staged-run test and the frame
// benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/util.h"
#include "object/ai_player.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/grenade_base.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/path_cache.h"
#include "object/player.h"
#include "object/player_damage_decals.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "platform/standin/standin.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_server_release.h"
#include "tests/support/temp_dir.h"

namespace kntest {

struct AiMatchOptions {
    uint32_t seed = 1;
    int botsPerTeam = 4;  // commandos and heavy gunners in turn
    int onlyTeam = -1;    // 0 or 1: the mission's bots on that team alone
    bool defaultBots = false;  // no mission of this map: the level start adds six of each specialty 0-5 a team
    int32_t humanTeam = 0;
    bool westDoors = true;  // false: the west room's doorway stands open
    int32_t gameType = kGameTypeSinglePlayer;  // 3: rounds with bots
    AiScenario scenario = AiScenario::kNone;  // its objectives end the round when done
    std::string defendingTeam;  // "Red" or "Blue": a Defend that team wins with a second of the round left
    int32_t roundTime = 900;
    float frame = 0.033f;
    std::string dataFolder;  // a data folder whose attribute files (affiliations, animations) are copied in
    std::vector<standin::WorldObjectDesc> extraObjects;           // added to the level as they are
    std::vector<std::pair<std::string, std::string>> extraFiles;  // path in the data folder, contents
    std::function<void(standin::Core&)> beforeLoad;               // model sizes and nodes of the extra objects
};

// FNV-1a over each character's position bits, life state, AI state, cash and score.
inline uint64_t CharacterStateHash(const std::vector<Actor*>& characters) {
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&](uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (word >> (8 * i)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    const auto bits = [](float f) {
        uint32_t word = 0;
        std::memcpy(&word, &f, sizeof(word));
        return word;
    };
    for (Actor* actor : characters) {
        Vector3 at;
        g_pEngine->GetObjectPos(actor->m_hObject, &at);
        for (float f : {at.x, at.y, at.z}) mix(bits(f));
        mix(static_cast<uint32_t>(actor->GetLifeState()));
        const auto* bot = dynamic_cast<aiPlayer*>(actor);
        mix(static_cast<uint32_t>(bot ? bot->m_State : -1));
        mix(static_cast<uint32_t>(actor->GetCash()));
        mix(static_cast<uint32_t>(actor->GetFrags()));
    }
    return hash;
}

// The listed characters: the human and the AI characters, in list order.
inline std::vector<Actor*> ListedCharacters() {
    std::vector<Actor*> all;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
        if (auto* actor = dynamic_cast<Actor*>(c)) all.push_back(actor);
    return all;
}

// What a match watch saw; every list names its offenders.
struct MatchRecord {
    std::vector<uint64_t> hashes;             // one a second
    std::vector<float> roundLengths;          // of the rounds that ended
    std::vector<int32_t> winners;             // per ended round: the winning team or -1
    int kills = 0, suicides = 0;              // kill messages: by another, by oneself
    int completions = 0;                      // single-player mission completed messages
    std::vector<std::string> squadFaults;     // the leader/follower check's first complaint
    std::vector<std::string> nonFinite;       // characters at a non-finite place
    std::vector<std::string> outside;         // characters outside the world box for over a second
    std::vector<std::string> stuck;           // bots 10 s without progress outside the excused doings
                                              // (MatchWatch::StandstillExcused)
    std::vector<std::string> idleRounds;      // bots covering 1000 or less in a round they lived through
                                              // (a sniper holding its nest, a bot the human led and a bot
                                              // attacking or attending a squad mate half the time or more
                                              // excepted)

    // Every fault of the lists above, each named by its list; none in a sound match.
    // `coverage` false leaves out the idle rounds (for rounds too short to cover ground in).
    std::vector<std::string> Faults(bool coverage = true) const {
        std::vector<std::string> all;
        const std::pair<const char*, const std::vector<std::string>*> lists[] = {
            {"squads", &squadFaults}, {"non-finite", &nonFinite}, {"outside", &outside},
            {"stuck", &stuck},        {"idle round", coverage ? &idleRounds : nullptr}};
        for (const auto& [kind, list] : lists)
            if (list != nullptr)
                for (const std::string& entry : *list) all.push_back(std::string(kind) + ": " + entry);
        return all;
    }
};

// Runs beside a match, frame by frame: reads the kill and round messages,
// follows every character's place, and once a second checks the squads and
// hashes the state. The characters are named, so a level change (new
// objects) keeps their records.
class MatchWatch {
public:
    static constexpr float kStuckSeconds = 10.0f;
    static constexpr float kProgress = 32.0f;       // a move this long is progress
    static constexpr float kRoundCover = 1000.0f;
    static constexpr float kOutsideSeconds = 1.0f;
    static constexpr float kLongestStep = 64.0f;    // a longer one in a frame is a spawn or a reset
    static constexpr int32_t kSniperSpecialty = 3;

    // What a standing bot is doing, as far as the standstill check cares.
    struct Standing {
        int32_t state = AISTATE_IDLE;
        bool humanLeader = false;       // the scripted human leads it, and he stands
        bool defusing = false;          // in the defusing state: it reached the bomb and works on it
        int32_t lastGoal = -1, plantedBombNode = -1;  // -1: no bomb planted
    };
    // Holding, attending, attacking (an attack moves only to strafe), waiting at the door pair for
    // the doors, defusing (the kit takes its time; a defuser that gave up trying codes still holds
    // the kit on the bomb) and guarding the planted bomb (a bot whose last goal was the bomb's node
    // is given nothing more) are no standstill. Walking to the bomb, and idling anywhere else, are.
    static bool StandstillExcused(const Standing& s) {
        if (s.humanLeader) return true;
        switch (s.state) {
        case AISTATE_HOLD:
        case AISTATE_ATTEND:
        case AISTATE_OPEN_DOOR:
        case AISTATE_ATTACK:
            return true;
        case AISTATE_THROW_GRENADE:
            return s.defusing;
        case AISTATE_IDLE:
            return s.plantedBombNode >= 0 && s.lastGoal == s.plantedBombNode;
        default:
            return false;
        }
    }

    MatchWatch(standin::Core& core, const Vector3& boxMin, const Vector3& boxMax)
        : m_core(core), m_min(boxMin), m_max(boxMax) {
        m_core.SetRecording(true);
        m_core.ClearSentMessages();
        m_second = m_core.Time() + 1.0f;
        m_roundStart = m_core.Time();
    }

    // After each frame.
    void AfterFrame() {
        const float now = m_core.Time();
        ReadMessages(now);
        m_bombNode = PlantedBombNode();
        for (Actor* actor : ListedCharacters()) Follow(actor, now);
        if (now >= m_second - 1e-4f) {
            m_second += 1.0f;
            const std::string fault = aiWorldManager::CheckSquads();
            if (!fault.empty() && record.squadFaults.size() < 4) record.squadFaults.push_back(fault);
            record.hashes.push_back(CharacterStateHash(ListedCharacters()));
        }
    }

    MatchRecord record;

private:
    struct Track {
        Vector3 last, anchor;
        float anchorTime = 0.0f, outsideSince = -1.0f, cover = 0.0f;
        float liveTime = 0.0f, busyTime = 0.0f, seenAt = 0.0f;  // seenAt: the frame before
        bool wasAlive = false, lived = false, died = false, heldNest = false, ledByHuman = false, flagged = false;
    };

    // The node nearest the planted bomb (the live grenade of kind 4), as the planner finds it; -1 with
    // none planted.
    static int32_t PlantedBombNode() {
        constexpr int32_t kPlantedBombKind = 4;
        aiPathCache* graph = aiPathCache::Get();
        if (graph == nullptr) return -1;
        for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g)) {
            if (!g->IsLive() || g->GetKind() != kPlantedBombKind) continue;
            Vector3 at;
            g_pEngine->GetObjectPos(g->m_hObject, &at);
            return graph->FindNearestNode(at.x, at.y, at.z, aiPlayer::kNearestNodeRadius);
        }
        return -1;
    }
    void ReadMessages(float now) {
        for (const standin::SentMessage& sent : m_core.SentMessages()) {
            if (sent.id == MID_KILL) {
                standin::MessageDecoder read(m_core, sent);
                const uint8_t killer = read.Byte(), victim = read.Byte();
                ++(killer == victim ? record.suicides : record.kills);
            } else if (sent.id == MID_ROUND_END && !sent.client) {
                standin::MessageDecoder read(m_core, sent);
                if (read.Byte() != 1) continue;
                record.winners.push_back(read.Long());
                record.roundLengths.push_back(now - m_roundStart);
                EndRound();
            } else if (sent.id == MID_ROUND_START && !sent.client) {
                m_roundStart = now;
            } else if (sent.id == MID_SP_COMPLETED && !sent.client) {
                ++record.completions;
            }
        }
        m_core.ClearSentMessages();
    }
    // A bot that lived through the round without falling covered over 1000
    // in it, unless it is a sniper that held its nest, the human led it or it
    // attacked or attended a squad mate (a medic stays by its patients) half its time.
    void EndRound() {
        for (auto& [name, track] : m_tracks) {
            const bool busy = track.busyTime * 2.0f >= track.liveTime;
            if (track.lived && !track.died && !track.heldNest && !track.ledByHuman && !busy && track.cover <= kRoundCover)
                record.idleRounds.push_back(name + " " + std::to_string(static_cast<int>(track.cover)));
            track.cover = 0.0f;
            track.liveTime = track.busyTime = 0.0f;
            track.lived = track.died = track.heldNest = track.ledByHuman = false;
        }
    }
    void Follow(Actor* actor, float now) {
        Vector3 at;
        g_pEngine->GetObjectPos(actor->m_hObject, &at);
        const std::string name = actor->GetName();
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) {
            record.nonFinite.push_back(name);
            return;
        }
        const bool known = m_tracks.count(name) != 0;
        Track& track = m_tracks[name];
        if (!known) track.last = track.anchor = at, track.anchorTime = track.seenAt = now;
        const int32_t life = actor->GetLifeState();
        const bool alive = life == 3;
        const bool inside = at.x >= m_min.x && at.y >= m_min.y && at.z >= m_min.z && at.x <= m_max.x &&
                            at.y <= m_max.y && at.z <= m_max.z;
        if (inside || !alive) {
            track.outsideSince = -1.0f;
        } else if (track.outsideSince < 0.0f) {
            track.outsideSince = now;
        } else if (now - track.outsideSince > kOutsideSeconds) {
            record.outside.push_back(name);
            track.outsideSince = -1.0f;
        }
        const auto* bot = dynamic_cast<aiPlayer*>(actor);
        if (bot == nullptr || !bot->IsBot()) return;
        // Steps from one live frame to the next count; a spawn's or a new round's move does not.
        const float step = (at - track.last).Length();
        if (alive && track.wasAlive && step < kLongestStep) track.cover += step;
        if (life >= 4 && life <= 6) track.died = true;  // the round's end makes everybody observe (7)
        track.lived = track.lived || alive;
        track.heldNest = track.heldNest || (bot->GetSpecialty() == kSniperSpecialty && bot->m_State == AISTATE_HOLD);
        // The scripted human stays where he spawned: a bot he leads stands by him.
        const auto* leader = dynamic_cast<Actor*>(g_pEngine->HandleToObject(bot->m_hLeader));
        const bool humanLeader = leader && !leader->IsAiCharacter();
        track.ledByHuman = track.ledByHuman || humanLeader;
        track.wasAlive = alive;
        track.last = at;
        const bool busy = bot->m_State == AISTATE_ATTACK || bot->m_State == AISTATE_ATTEND;
        const float frame = now - track.seenAt;
        track.seenAt = now;
        if (alive) {
            track.liveTime += frame;
            if (busy) track.busyTime += frame;
        }
        const Standing standing{.state = bot->m_State, .humanLeader = humanLeader, .defusing = bot->m_Defusing != 0,
                                .lastGoal = bot->m_LastGoal, .plantedBombNode = m_bombNode};
        const bool watched = alive && !StandstillExcused(standing);
        // Time in an excused state does not count, but it does not clear the standstill either: a bot
        // flickering through attending is watched for the rest of its time.
        if (!alive || step >= kLongestStep || (at - track.anchor).Length() > kProgress) {
            track.anchor = at;
            track.anchorTime = now;
            track.flagged = false;
        } else if (!watched) {
            track.anchorTime += frame;
        } else if (now - track.anchorTime > kStuckSeconds && !track.flagged) {
            record.stuck.push_back(name + " state " + std::to_string(bot->m_State));
            track.flagged = true;
        }
    }

    standin::Core& m_core;
    Vector3 m_min, m_max;
    float m_second = 0.0f, m_roundStart = 0.0f;
    int32_t m_bombNode = -1;
    std::map<std::string, Track> m_tracks;
};

class AiMatch {
public:
    explicit AiMatch(const AiMatchOptions& options) : m_options(options) {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());  // attribute files are opened from the working folder
        standin::Core& core = engine.GetCore();
        core.SetDataRoot(m_dir.path().string());
        core.SetWriteRoot(m_dir.path().string());
        core.SetRecording(false);
        m_stringsBefore = core.LiveStringCount();
        WriteFiles();
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &engine, &version);
        engine.RegisterClasses(classes, count);
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        GunTable::Bind();
        EquipmentTable::Bind();
        PlayerDamageDecalTable::Load();  // the damage a bullet does by hit box
        ClientIndexTable::Clear();
        ObjectLists::Free();  // fresh lists, cursors included
        ObjectLists::Reserve();
        TeamMgr::Clear();
        ServerSoundUtil::Reset();
        // Every draw from the seed: the module's generator, the engine's, and the manager's seeding clock.
        const uint32_t seed = options.seed;
        g_RandomState = RandomState{seed << 16 | 0x1234u, ~seed << 16, 0x6AC6u, 0x90C5u};
        core.Seed(seed);
        UTIL_SetSeedClock([] { return 0x5EEDu; });
        aiWorldManager::Shutdown();
        core.SetTime(10.0f);

        // The level's geometry, then its objects with the match's teams, spawns and scenario.
        AiLevel level = BuildAiLevel({.seed = seed, .cover = 4, .doorPair = true, .doorsInPair = options.westDoors,
                                       .scenario = options.scenario});
        core.AddFloor(0.0f);
        level.AddWalls(core);
        for (const auto& [name, dims] : level.volumeDims) core.SetModelDims(name, dims);
        if (options.beforeLoad) options.beforeLoad(core);
        core.SetWorldPhysics(true);
        engine.Physics()->SetGravity(20.0f);
        std::vector<standin::WorldObjectDesc> world;
        // The teams' routes cross: Red goes from the west room through the doors and up the ladder to a
        // post on the catwalk or along the hall's sides to its north end, Blue from the hall's south end
        // through the doors into the west room or up the hall. Three posts a team: a bot never takes the
        // post it reached last for its next goal.
        const std::pair<const char*, const char*> posts[] = {
            {"catwalk_post", "0 130 1150"}, {"red_north", "-200 10 1200"}, {"red_east", "200 10 800"},
            {"blue_north", "200 10 1200"},  {"blue_west", "-200 10 800"}};
        for (const auto& [name, at] : posts)
            level.objects.push_back({"aiWayPoint", {{"Name", name}, {"Pos", at}, {"Radius", "100"},
                                                    {"CheckPointType", "BotCheckPoint"},
                                                    {"TeamLink", name[0] == 'b' ? "Blue" : "Red"}}});
        // The hall's sides, from the approach past the catwalk to the north end: nodes link only where
        // their radii overlap, so without these the side posts would be islands nobody can walk to.
        // Their radii stay below the catwalk's height, so none links to a node up there.
        const std::tuple<const char*, const char*, const char*> sides[] = {
            {"east_low", "170 10 400", "110"}, {"east_mid", "200 10 600", "110"}, {"east_high", "200 10 1000", "110"},
            {"west_low", "-170 10 400", "110"}, {"west_mid", "-200 10 600", "110"}, {"west_high", "-200 10 1000", "110"}};
        for (const auto& [name, at, radius] : sides)
            level.objects.push_back({"aiWayPoint", {{"Name", name}, {"Pos", at}, {"Radius", radius}}});
        for (standin::WorldObjectDesc desc : level.objects) {
            if (desc.className == "aiWayPoint" && (desc.properties[0].second == "red_post" ||
                                                   desc.properties[0].second == "blue_post"))
                desc.properties.resize(3);  // name, place and radius: no longer a checkpoint
            // Every objective wins the round but the bomb's plant: its detonation or defusal does.
            if (desc.className == "Objective")
                desc.properties.insert(desc.properties.end(),
                                       {{"Tasks", "1"}, {"TasksToComplete", "1"},
                                        {"WinningObjective", desc.properties[0].second == "Plant" ? "0" : "1"}});
            if (desc.className == "Team") {
                const bool red = desc.properties[0].second == "Red";
                desc.properties.push_back({"MaxPlayers", "12"});
                desc.properties.push_back({"Affiliation", red ? "SAS" : "Spetsnaz"});
                desc.properties.push_back({"InitialSpawn", red ? "RedIn" : "BlueIn"});
                desc.properties.push_back({"TTD1", red ? "RedWave" : "BlueWave"});
            }
            world.push_back(desc);
        }
        for (const char* team : {"Red", "Blue"}) {
            const bool red = team[0] == 'R';
            const std::string in = std::string(team) + "In", wave = std::string(team) + "Wave";
            world.push_back({"SpawnManager", {{"Name", in}, {"Time", "1"}, {"DeployTime", "1"}, {"Active", "0"}}});
            world.push_back({"SpawnManager", {{"Name", wave}, {"Time", "5"}, {"DeployTime", "2"}, {"Active", "1"}}});
            for (int i = 0; i < 9; ++i) {
                // Red in the west room, Blue at the hall's south end; six insertion points, three for waves,
                // far enough apart that the characters standing on them do not touch.
                const float column = static_cast<float>(i % 3), row = static_cast<float>(i / 3);
                const Vector3 at = red ? Vector3(-480.0f + 50.0f * column, 57.0f, 240.0f + 60.0f * row)
                                       : Vector3(60.0f + 60.0f * column, 57.0f, -150.0f + 60.0f * row);
                const std::string name = std::string(team) + std::to_string(i);
                world.push_back({"SpawnPoint", {{"Name", name}, {"AttachToSpawnManager", i < 6 ? in : wave},
                                                {"Pos", Describe(at)}, {"AnimPose", "STAND"}}});
            }
        }
        world.push_back({"StartPoint", {{"Name", "Start"}, {"Pos", "0 57 -150"}}});
        world.insert(world.end(), options.extraObjects.begin(), options.extraObjects.end());
        world.push_back({"Scenario", {{"Name", "Staged"}, {"ScenarioTime", std::to_string(options.roundTime)},
                                      {"CashForWin", "3000"}, {"CashForLose", "1500"}}});
        if (!options.defendingTeam.empty()) {
            world.push_back({"Objective", {{"Name", "Hold"}, {"Team", options.defendingTeam}, {"Tasks", "1"},
                                           {"TasksToComplete", "1"}, {"WinningObjective", "1"}}});
            world.push_back({"Defend", {{"Name", "Watch"}, {"Objective", "Hold"}}});
        }

        g_ServerOptions.ApplyDefaults();  // the options of an earlier match in this process do not carry over
        m_shell = new GameServerShell();
        engine.SetShell(m_shell);
        standin::StartRecordFields fields;
        fields.worldPath = kWorld;
        fields.gameType = static_cast<uint32_t>(options.gameType);
        fields.teamId = options.humanTeam;
        engine.LoadWorld(standin::BuildStartRecord(fields), world);
        Frame();  // the level start: the graph, the manager, the mission's bots

        // The scripted human: client index 0, joined, on his team, spawning.
        const ClientHandle client = engine.AddClient(1, "Human");
        m_client = client;
        engine.EnterWorld(client);
        human = ClientMessages::GetPlayer(client);
        Send(client, MID_CLIENT_JOINED, [](EngineMessage* m) {
            StringHandle name = g_pEngine->CreateHString("Human");
            m->WriteHString(name);
            g_pEngine->FreeHString(name);
            m->WriteByte(0);
            m->WriteByte(0);
        });
        Send(client, MID_TEAM_CHANGE, [&](EngineMessage* m) { m->WriteDWord(static_cast<uint32_t>(options.humanTeam)); });
        Send(client, MID_CLIENT_STATE, [](EngineMessage* m) { m->WriteDWord(0); });
        Send(client, MID_SELECT_SPECIALTY, {});
    }
    ~AiMatch() {
        End();
        ReleaseAiServer(engine, m_previous);
    }
    AiMatch(const AiMatch&) = delete;
    AiMatch& operator=(const AiMatch&) = delete;

    // The shell goes and the world's objects with it. Returns the objects and
    // string handles still live beyond those the engine held before the match.
    std::pair<size_t, size_t> End() {
        engine.SetShell(nullptr);
        delete m_shell;
        m_shell = nullptr;
        engine.RemoveAllObjects();
        engine.GetCore().FlushRemovals();
        return {engine.GetCore().LiveObjectCount(), engine.GetCore().LiveStringCount() - m_stringsBefore};
    }

    // One server frame.
    void Frame() { engine.RunFrame(m_options.frame); }

    std::vector<Actor*> Characters() const { return ListedCharacters(); }
    std::vector<aiPlayer*> Bots() const {
        std::vector<aiPlayer*> bots;
        for (Actor* actor : Characters())
            if (auto* bot = dynamic_cast<aiPlayer*>(actor); bot && bot->IsBot()) bots.push_back(bot);
        return bots;
    }
    Vector3 PositionOf(const Actor* actor) {
        Vector3 at;
        engine.GetObjectPos(actor->m_hObject, &at);
        return at;
    }
    uint64_t StateHash() { return CharacterStateHash(Characters()); }

    static constexpr const char* kWorld = "worlds/staged";
    standin::ServerEngine engine;
    Player* human = nullptr;

private:
    void WriteFiles() {
        m_dir.Write("kestrane/logs/.keep", "");
        m_dir.Write("kestrane/server.cfg", "kickafktime 0\nqueryport 0\n");
        const std::filesystem::path attributes = m_dir.path() / "kestrane/attributes";
        std::filesystem::create_directories(attributes);
        if (!m_options.dataFolder.empty())
            for (const auto& file :
                 std::filesystem::directory_iterator(std::filesystem::path(m_options.dataFolder) / "kestrane/attributes"))
                std::filesystem::copy_file(file.path(), attributes / file.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        std::string names;
        for (int i = 0; i < std::max(2 * m_options.botsPerTeam, 12); ++i) names += "Name \"Bot" + std::to_string(i) + "\"\n";
        m_dir.Write("kestrane/attributes/botnames.txt", names);
        // Commandos and heavy gunners in turn on each team.
        const int commandos = (m_options.botsPerTeam + 1) / 2, heavies = m_options.botsPerTeam / 2;
        const auto on = [&](int team, int n) { return m_options.onlyTeam < 0 || m_options.onlyTeam == team ? n : 0; };
        std::string record = "VERSION 2\nNUM_SP_MISSIONS 1\nKN_SPMission\n{\n  ID 0\n  title \"Staged\"\n  teamID " +
                             std::to_string(m_options.humanTeam) + "\n  mapname \"" + kWorld + "\"\n";
        const std::pair<const char*, int> counts[] = {
            {"numcommandos0", on(0, commandos)}, {"numrecons0", 0},  {"numheavygunners0", on(0, heavies)},
            {"numsnipers0", 0},           {"nummedics0", 0},       {"numdemomen0", 0},
            {"numcommandos1", on(1, commandos)}, {"numrecons1", 0},  {"numheavygunners1", on(1, heavies)},
            {"numsnipers1", 0},           {"nummedics1", 0},       {"numdemomen1", 0},
            {"numvip", 0}};
        for (const auto& [key, n] : counts) record += std::string("  ") + key + " " + std::to_string(n) + "\n";
        for (const auto& [path, contents] : m_options.extraFiles) m_dir.Write(path, contents);
        m_dir.Write("kestrane/attributes/singleplayer.txt",
                    m_options.defaultBots ? std::string("VERSION 2\nNUM_SP_MISSIONS 0\n") : record + "}\n");
    }
public:
    // A message from the scripted human's client.
    void SendFromHuman(uint8_t id, const std::function<void(EngineMessage*)>& write) { Send(m_client, id, write); }

private:
    void Send(ClientHandle client, uint8_t id, const std::function<void(EngineMessage*)>& write) {
        auto message = engine.GetCore().NewMessage();
        if (write) write(message.get());
        message->ResetRead();
        static_cast<ServerShellBase*>(m_shell)->OnMessage(client, id, message.get());
    }
    static std::string Describe(const Vector3& v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }

    AiMatchOptions m_options;
    TempDir m_dir;
    std::filesystem::path m_previous;
    GameServerShell* m_shell = nullptr;
    size_t m_stringsBefore = 0;
    ClientHandle m_client = nullptr;
};

}  // namespace kntest
