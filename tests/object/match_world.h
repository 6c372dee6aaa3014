// A server running a world with teams, spawn managers and points, a start
// point and a scenario. Clients join through the shell's callbacks; time runs
// in frames of the stand-in engine. World descriptions are built in code with
// the small helpers below.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/equipment_table.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/actor.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/scenario_mgr.h"
#include "object/spawning.h"
#include "tests/support/test_paths.h"
#include "object/team.h"
#include "tests/support/engine_fixture.h"

namespace kntest {

using WorldDesc = std::vector<standin::WorldObjectDesc>;

// Display names of teams 0-3 ("Team 0" ...), string resources from this id on.
constexpr int32_t kTeamNameResource = 20000;

// A team: its id, name, size limit, initial spawn manager, spawn groups (TTD1-TTD5) and affiliation.
inline standin::WorldObjectDesc TeamObject(int32_t id, const std::string& name, int32_t maxPlayers = 12,
                                           const std::string& initialSpawn = "",
                                           const std::vector<std::string>& groups = {},
                                           const std::string& affiliation = "SAS") {
    standin::WorldObjectDesc d{"Team",
                               {{"Name", name},
                                {"TeamID", std::to_string(id)},
                                {"MaxPlayers", std::to_string(maxPlayers)},
                                {"Affiliation", affiliation},
                                {"AffiliationName", "@" + std::to_string(kTeamNameResource + id)}}};
    if (!initialSpawn.empty()) d.properties.emplace_back("InitialSpawn", initialSpawn);
    for (size_t i = 0; i < groups.size(); ++i) d.properties.emplace_back("TTD" + std::to_string(i + 1), groups[i]);
    return d;
}

inline standin::WorldObjectDesc ManagerObject(const std::string& name, int32_t time, int32_t deployTime,
                                              bool active = false) {
    return {"SpawnManager",
            {{"Name", name}, {"Time", std::to_string(time)}, {"DeployTime", std::to_string(deployTime)},
             {"Active", active ? "1" : "0"}}};
}

inline standin::WorldObjectDesc PointObject(const std::string& name, const std::string& manager, const std::string& pos,
                                            const std::string& pose = "STAND") {
    return {"SpawnPoint", {{"Name", name}, {"AttachToSpawnManager", manager}, {"Pos", pos}, {"AnimPose", pose}}};
}

inline standin::WorldObjectDesc StartPointObject(const std::string& name, const std::string& pos) {
    return {"StartPoint", {{"Name", name}, {"Pos", pos}}};
}

inline standin::WorldObjectDesc ScenarioObject(int32_t time, int32_t win = 4000, int32_t lose = 3000) {
    return {"Scenario",
            {{"Name", "Test Scenario"},
             {"ScenarioTime", std::to_string(time)},
             {"CashForWin", std::to_string(win)},
             {"CashForLose", std::to_string(lose)}}};
}

// Two teams: an insertion manager each (Time, DeployTime) with three points,
// one reinforcement group each with two points, a start point, and a
// scenario of `roundTime` seconds.
inline WorldDesc TwoTeamWorld(int32_t roundTime = 600, int32_t time = 30, int32_t deployTime = 15) {
    return {TeamObject(0, "Blue", 12, "BlueIn", {"BlueWave"}),
            TeamObject(1, "Red", 12, "RedIn", {"RedWave"}, "Spetsnaz"),
            ManagerObject("BlueIn", time, deployTime),
            ManagerObject("BlueWave", time, deployTime, true),
            ManagerObject("RedIn", time, deployTime),
            ManagerObject("RedWave", time, deployTime, true),
            PointObject("B1", "BlueIn", "-100 0 0"),
            PointObject("B2", "BlueIn", "-100 0 50", "SIT"),
            PointObject("BW1", "BlueWave", "-200 0 0"),
            PointObject("BW2", "BlueWave", "-200 0 50"),
            PointObject("R1", "RedIn", "100 0 0"),
            PointObject("R2", "RedIn", "100 0 50"),
            PointObject("RW1", "RedWave", "200 0 0"),
            PointObject("RW2", "RedWave", "200 0 50"),
            StartPointObject("Start", "0 0 -300"),
            ScenarioObject(roundTime),
            PointObject("B3", "BlueIn", "-100 0 100"),
            PointObject("R3", "RedIn", "100 0 100")};
}

class MatchWorld : public ::testing::Test {
protected:
    using Writer = std::function<void(EngineMessage*)>;

    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        m_dir.Write("kestrane/logs/.keep", "");
        std::filesystem::create_directories(m_dir.path() / "kestrane/attributes");
        std::filesystem::copy_file(std::filesystem::path(kntest::SourceData()) / "kestrane/attributes/affiliation.txt",
                                   m_dir.path() / "kestrane/attributes/affiliation.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        core().SetDataRoot(m_dir.path().string());
        core().SetWriteRoot(m_dir.path().string());
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        ClassDefinition* classes[] = {&g_ClassDef_BaseClass,  &g_ClassDef_BaseVirtual, &g_ClassDef_Actor,
                                      &g_ClassDef_Player,     &g_ClassDef_GunServer,   &g_ClassDef_Team,
                                      &g_ClassDef_StartPoint, &g_ClassDef_SpawnObject, &g_ClassDef_SpawnPoint,
                                      &g_ClassDef_SpawnManager, &g_ClassDef_Scenario};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        WatchCommands();
        Commands().clear();
        Settings("");
        for (int32_t id = 0; id < 4; ++id) core().SetStringResource(kTeamNameResource + id, "Team " + std::to_string(id));
    }

    void TearDown() override {
        if (m_shell) {
            engine.SetShell(nullptr);
            delete m_shell;
            m_shell = nullptr;
        }
        engine.RemoveAllObjects();
        EquipmentTable::RestoreCompiledFlags(ITEM_C4_DIFFUSE_BOMB);  // a Bomb rewrites it; no level load follows
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
        std::filesystem::current_path(m_previous);
    }

    // Settings the shell loads at construction and at every world start; idle
    // players are never kicked here, and the query port is the system's choice.
    void Settings(const std::string& lines) {
        m_Settings = "kickafktime 0\nqueryport 0\n" + lines;
        m_dir.Write("kestrane/server.cfg", m_Settings);
    }

    // A new shell (replacing any earlier one) with the world loaded and started.
    void Load(const WorldDesc& world, int32_t gameType = kGameTypeMultiplayer, const std::string& path = "worlds/match") {
        for (ClientHandle client = engine.GetNextClient(nullptr); client; client = engine.GetNextClient(nullptr))
            engine.RemoveClient(client);
        if (m_shell) {
            engine.SetShell(nullptr);
            delete m_shell;  // saves its settings: the test's are written again
            m_dir.Write("kestrane/server.cfg", m_Settings);
        }
        m_shell = new GameServerShell();
        engine.SetShell(m_shell);
        standin::StartRecordFields fields;
        fields.worldPath = path;
        fields.gameType = static_cast<uint32_t>(gameType);
        engine.LoadWorld(standin::BuildStartRecord(fields), world);
    }
    // The same, then the first frame, which runs the level start.
    void Start(const WorldDesc& world, int32_t gameType = kGameTypeMultiplayer, const std::string& path = "worlds/match") {
        Load(world, gameType, path);
        Frame(kFrame);
        Forget();
    }

    // "say" and "r_changemap" are recorded instead of run. Each level start
    // registers the server's own commands, so they are taken back after every frame.
    void WatchCommands() {
        engine.RegisterConsoleProgram("say", &RecordSay);
        engine.RegisterConsoleProgram("r_changemap", &RecordChangeMap);
    }
    void Frame(float seconds) {
        engine.RunFrame(seconds);
        WatchCommands();
    }

    // A client in the world with its player.
    Player* Join(uint32_t id, const std::string& name, ClientHandle* client = nullptr) {
        const ClientHandle handle = engine.AddClient(id, name);
        engine.EnterWorld(handle);
        if (client) *client = handle;
        return ClientMessages::GetPlayer(handle);
    }

    // A player on a team with a specialty, waiting to spawn (life state 1).
    // A VIP's team is marked as a VIP team, as a level's VIP objective does.
    Player* JoinTeam(uint32_t id, int32_t team, int32_t specialty = 0) {
        ClientHandle client = nullptr;
        Player* player = Join(id, "P" + std::to_string(id), &client);
        if (!player) return nullptr;
        Send(client, MID_TEAM_CHANGE, Long(team));
        if (specialty == Actor::kSpecialtyVip) MarkVipTeam(team);
        Send(client, MID_CLIENT_STATE, Long(specialty));
        return player;
    }

    static void MarkVipTeam(int32_t team) {
        if (Team* record = TeamMgr::GetTeam(team)) record->m_VIPTeam = 1;
    }

    std::unique_ptr<EngineMessage> Send(ClientHandle client, uint8_t id, const Writer& write = {}) {
        auto message = core().NewMessage();
        if (write) write(message.get());
        message->ResetRead();
        static_cast<ServerShellBase*>(m_shell)->OnMessage(client, id, message.get());
        return message;
    }
    static Writer Long(int32_t value) {
        return [value](EngineMessage* m) { m->WriteDWord(static_cast<uint32_t>(value)); };
    }
    static Writer Byte(uint8_t value) {
        return [value](EngineMessage* m) { m->WriteByte(value); };
    }
    void SendAs(Player* player, uint8_t id, const Writer& write = {}) { Send(player->GetClient(), id, write); }

    // Runs frames until the clock has advanced by `seconds`.
    void Run(float seconds) {
        const float end = core().Time() + seconds;
        while (core().Time() < end - 1e-4f) Frame(std::min(kFrame, end - core().Time()));
    }

    void Forget() {
        Commands().clear();
        core().ClearSentMessages();
        core().ClearConsoleLines();
        core().ClearErrors();
    }

    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    // The messages of the id that went to every client.
    std::vector<standin::SentMessage> SentToAll(uint8_t id) {
        std::vector<standin::SentMessage> all;
        for (const auto& sent : Sent(id))
            if (!sent.client) all.push_back(sent);
        return all;
    }
    std::vector<standin::SentMessage> SentTo(Player* player, uint8_t id) {
        return core().SentTo(player->GetClient(), id);
    }
    // The console commands "say" and "r_changemap" as run, words joined by a blank.
    static std::vector<std::string>& Commands() {
        static std::vector<std::string> commands;
        return commands;
    }
    static void RecordSay(int argc, char** argv) { Record("say", argc, argv); }
    static void RecordChangeMap(int argc, char** argv) { Record("r_changemap", argc, argv); }
    static void Record(const char* name, int argc, char** argv) {
        std::string line = name;
        for (int i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
        Commands().push_back(line);
    }
    bool Said(const std::string& text) {
        return std::find(Commands().begin(), Commands().end(), "say " + text) != Commands().end();
    }

    standin::Core& core() { return engine.GetCore(); }

    static constexpr float kFrame = 0.1f;

    TempDir m_dir;
    std::string m_Settings;
    std::filesystem::path m_previous;
    standin::ServerEngine engine;
    GameServerShell* m_shell = nullptr;
};

}  // namespace kntest
