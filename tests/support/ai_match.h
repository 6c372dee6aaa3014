// A staged single-player match on the synthetic AI level, headless: the
// server shell runs the level (game type 1) with the door pair, spawn points
// for both teams (Red in the west room, Blue at the hall's south end), a
// mission record giving each team its bots, and one scripted human at client
// index 0 who joins by messages (joined, team, specialty, spawn request) and
// then stands. Every draw starts from the seed and the seeding clock is fixed,
// so a seed gives the same match. Used by the staged-run test and the frame
// benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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
#include "object/object_dll.h"
#include "object/object_lists.h"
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
    int32_t humanTeam = 0;
    float frame = 0.033f;
    std::string dataFolder;  // a data folder whose attribute files (affiliations, animations) are copied in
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
        AiLevel level = BuildAiLevel({.seed = seed, .cover = 4, .doorPair = true});
        core.AddFloor(0.0f);
        level.AddWalls(core);
        for (const auto& [name, dims] : level.volumeDims) core.SetModelDims(name, dims);
        core.SetWorldPhysics(true);
        engine.Physics()->SetGravity(20.0f);
        std::vector<standin::WorldObjectDesc> world;
        // The teams' routes cross: Red goes from the west room through the doors and up the ladder to a
        // post on the catwalk, Blue from the hall's south end through the doors into the west room.
        level.objects.push_back({"aiWayPoint", {{"Name", "catwalk_post"}, {"Pos", "0 130 1150"}, {"Radius", "100"},
                                                {"CheckPointType", "BotCheckPoint"}, {"TeamLink", "Red"}}});
        for (standin::WorldObjectDesc desc : level.objects) {
            if (desc.className == "aiWayPoint" && (desc.properties[0].second == "red_post" ||
                                                   desc.properties[0].second == "blue_post"))
                desc.properties.resize(3);  // name, place and radius: no longer a checkpoint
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
                // Red in the west room, Blue along the hall's south wall; six insertion points, three for waves.
                const Vector3 at = red ? Vector3(-490.0f + 30.0f * static_cast<float>(i % 3), 57.0f,
                                                 240.0f + 50.0f * static_cast<float>(i / 3))
                                       : Vector3(40.0f + 30.0f * static_cast<float>(i), 57.0f, -170.0f);
                const std::string name = std::string(team) + std::to_string(i);
                world.push_back({"SpawnPoint", {{"Name", name}, {"AttachToSpawnManager", i < 6 ? in : wave},
                                                {"Pos", Describe(at)}, {"AnimPose", "STAND"}}});
            }
        }
        world.push_back({"StartPoint", {{"Name", "Start"}, {"Pos", "0 57 -150"}}});
        world.push_back({"Scenario", {{"Name", "Staged"}, {"ScenarioTime", "900"}, {"CashForWin", "3000"},
                                      {"CashForLose", "1500"}}});

        g_ServerOptions.ApplyDefaults();  // the options of an earlier match in this process do not carry over
        m_shell = new GameServerShell();
        engine.SetShell(m_shell);
        standin::StartRecordFields fields;
        fields.worldPath = kWorld;
        fields.gameType = kGameTypeSinglePlayer;
        fields.teamId = options.humanTeam;
        engine.LoadWorld(standin::BuildStartRecord(fields), world);
        Frame();  // the level start: the graph, the manager, the mission's bots

        // The scripted human: client index 0, joined, on his team, spawning.
        const ClientHandle client = engine.AddClient(1, "Human");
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
        engine.SetShell(nullptr);
        delete m_shell;
        ReleaseAiServer(engine, m_previous);
    }
    AiMatch(const AiMatch&) = delete;
    AiMatch& operator=(const AiMatch&) = delete;

    // One server frame.
    void Frame() { engine.RunFrame(m_options.frame); }

    // The listed characters: the human and the bots, in list order.
    std::vector<Actor*> Characters() const {
        std::vector<Actor*> all;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            if (auto* actor = dynamic_cast<Actor*>(c)) all.push_back(actor);
        return all;
    }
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
    // FNV-1a over each character's position bits, life state, state and cash.
    uint64_t StateHash() {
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
        for (Actor* actor : Characters()) {
            const Vector3 at = PositionOf(actor);
            for (float f : {at.x, at.y, at.z}) mix(bits(f));
            mix(static_cast<uint32_t>(actor->GetLifeState()));
            const auto* bot = dynamic_cast<aiPlayer*>(actor);
            mix(static_cast<uint32_t>(bot ? bot->m_State : -1));
            mix(static_cast<uint32_t>(actor->GetCash()));
        }
        return hash;
    }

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
        for (int i = 0; i < 2 * m_options.botsPerTeam; ++i) names += "Name \"Bot" + std::to_string(i) + "\"\n";
        m_dir.Write("kestrane/attributes/botnames.txt", names);
        // Commandos and heavy gunners in turn on each team.
        const int commandos = (m_options.botsPerTeam + 1) / 2, heavies = m_options.botsPerTeam / 2;
        std::string record = "VERSION 2\nNUM_SP_MISSIONS 1\nKN_SPMission\n{\n  ID 0\n  title \"Staged\"\n  teamID " +
                             std::to_string(m_options.humanTeam) + "\n  mapname \"" + kWorld + "\"\n";
        const std::pair<const char*, int> counts[] = {
            {"numcommandos0", commandos}, {"numrecons0", 0},       {"numheavygunners0", heavies},
            {"numsnipers0", 0},           {"nummedics0", 0},       {"numdemomen0", 0},
            {"numcommandos1", commandos}, {"numrecons1", 0},       {"numheavygunners1", heavies},
            {"numsnipers1", 0},           {"nummedics1", 0},       {"numdemomen1", 0},
            {"numvip", 0}};
        for (const auto& [key, n] : counts) record += std::string("  ") + key + " " + std::to_string(n) + "\n";
        m_dir.Write("kestrane/attributes/singleplayer.txt", record + "}\n");
    }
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
};

}  // namespace kntest
