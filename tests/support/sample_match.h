// The hosted bot match in process, without a test framework: the sample
// world as a local game (type 3) in a temporary folder with the source data's
// attribute files, one bot of each specialty on both teams (the mission file
// names no record for the map), a scripted human at client index 0 on team 0
// and optionally more players, each on a fake client that sends a state report
// every frame; fixed frames and one seed. Used by the soak test and the match
// benchmarks.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/util.h"
#include "object/ai_player.h"
#include "object/ai_services.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "platform/standin/standin.h"
#include "tests/support/ai_server_release.h"
#include "tests/support/temp_dir.h"

namespace kntest {

struct SampleMatchOptions {
    std::string dataFolder;   // the source data: attribute files and the sample world
    uint32_t seed = 0x2A2Au;
    float frame = 0.033f;
    int extraPlayers = 0;     // players on fake clients beside the human, in both teams in turn
    int roundSeconds = 0;     // the scenario's round time when not 0
    bool twinSpawnPoints = false;  // every spawn point gets a twin 60 units further in: 12 a group
    bool noControlPoint = false;   // the courtyard's control point left out: no capture ends the round
};

class SampleMatch {
    SampleMatchOptions m_options;
    TempDir m_dir;  // first: the engine is made inside it and gone before it goes
    std::filesystem::path m_previous;

public:
    static constexpr const char* kWorld = "worlds/sample";

    explicit SampleMatch(const SampleMatchOptions& options) : m_options(options) {
        namespace fs = std::filesystem;
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());  // attribute files are opened from the working folder
        const fs::path source(options.dataFolder);
        fs::create_directories(m_dir.path() / "kestrane/logs");
        fs::create_directories(m_dir.path() / "worlds");
        fs::copy(source / "kestrane/attributes", m_dir.path() / "kestrane/attributes",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(source / "worlds/sample.world", m_dir.path() / "worlds/sample.world");
        m_dir.Write("kestrane/attributes/singleplayer.txt", "VERSION 2\nNUM_SP_MISSIONS 0\n");
        m_dir.Write("kestrane/server.cfg", "kickafktime 0\nqueryport 0\n");

        standin::Core& core = engine.GetCore();
        core.SetDataRoot(m_dir.path().string());
        core.SetWriteRoot(m_dir.path().string());
        core.SetRecording(false);
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &engine, &version);
        engine.RegisterClasses(classes, count);
        const uint32_t seed = options.seed;
        UTIL_SetSeedClock([] { return 0x5EEDu; });
        g_RandomState = RandomState{seed << 16 | 0x1234u, ~seed << 16, 0x6AC6u, 0x90C5u};
        core.Seed(seed);
        aiWorldManager::Shutdown();
        g_ServerOptions.ApplyDefaults();

        std::vector<standin::WorldObjectDesc> world;
        engine.LoadWorldDescription("worlds/sample.world", &world);
        for (standin::WorldObjectDesc& desc : world)
            for (auto& [key, value] : desc.properties)
                if (desc.className == "Scenario" && key == "ScenarioTime" && options.roundSeconds > 0)
                    value = std::to_string(options.roundSeconds);
        if (options.twinSpawnPoints) AddTwinSpawnPoints(&world);
        if (options.noControlPoint)
            std::erase_if(world, [](const standin::WorldObjectDesc& desc) { return desc.className == "ControlPoint"; });
        engine.UseBrushGround(world);  // the characters walk on the courtyard's floor
        m_shell = new GameServerShell();
        engine.SetShell(m_shell);
        standin::StartRecordFields fields;
        fields.worldPath = kWorld;
        fields.gameType = 3;
        engine.LoadWorld(standin::BuildStartRecord(fields), world);
        Run(1.0f);  // the level start adds the bots first

        human = JoinPlayer(1, "Alpha", 0);
        for (int i = 0; i < options.extraPlayers; ++i)
            JoinPlayer(static_cast<uint32_t>(i + 2), "Fake" + std::to_string(i), (i + 1) % 2);
        // The fake clients' report: alive, no position, commands, heading, velocity and pitch.
        m_report = core.NewMessage();
        m_report->WriteByte(3);
        m_report->WriteByte(0x8);
        m_report->WriteDWord(0);
        m_report->WriteByte(0);
        m_report->WriteVector(Vector3());
        m_report->WriteByte(0);
    }
    ~SampleMatch() {
        m_report.reset();
        engine.SetShell(nullptr);
        delete m_shell;
        ReleaseAiServer(engine, m_previous);
    }
    SampleMatch(const SampleMatch&) = delete;
    SampleMatch& operator=(const SampleMatch&) = delete;

    // One server frame, the clients' state reports first. A client given a
    // new player by a level change joins the match again, as the host's
    // scripted clients do.
    void Frame() {
        for (size_t i = 0; i < m_clients.size(); ++i) {
            Player* now = ClientMessages::GetPlayer(m_clients[i]);
            if (now == nullptr || now->m_hObject == m_joined[i].player) continue;
            m_joined[i].player = now->m_hObject;
            SendJoin(m_clients[i], m_joined[i].name, m_joined[i].team);
            if (i == 0 && human) human = now;
        }
        for (ClientHandle client : m_clients) {
            m_report->ResetRead();
            static_cast<ServerShellBase*>(m_shell)->OnMessage(client, MID_PLAYER_UPDATE, m_report.get());
        }
        engine.RunFrame(m_options.frame);
    }
    void Run(float seconds) {
        const float end = core().Time() + seconds;
        while (core().Time() < end - 1e-4f) Frame();
    }

    // The listed bots, in list order.
    std::vector<aiPlayer*> Bots() const {
        std::vector<aiPlayer*> bots;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            if (auto* bot = dynamic_cast<aiPlayer*>(c); bot && bot->IsBot()) bots.push_back(bot);
        return bots;
    }
    size_t Clients() const { return m_clients.size(); }
    standin::Core& core() { return engine.GetCore(); }

    standin::ServerEngine engine;
    Player* human = nullptr;

private:
    // A player joined as the host's scripted clients join: name, team, specialty, ready.
    Player* JoinPlayer(uint32_t id, const std::string& name, int32_t team) {
        const ClientHandle client = engine.AddClient(id, name);
        if (!client) return nullptr;
        engine.EnterWorld(client);
        Player* player = ClientMessages::GetPlayer(client);
        if (!player) return nullptr;
        m_clients.push_back(client);
        m_joined.push_back({player->m_hObject, name, team});
        SendJoin(client, name, team);
        return player;
    }
    void SendJoin(ClientHandle client, const std::string& name, int32_t team) {
        Send(client, MID_CLIENT_JOINED, [&](EngineMessage* m) {
            StringHandle text = g_pEngine->CreateHString(name.c_str());
            m->WriteHString(text);
            g_pEngine->FreeHString(text);
            m->WriteByte(0);
            m->WriteByte(0);
        });
        Send(client, MID_TEAM_CHANGE, [&](EngineMessage* m) { m->WriteDWord(static_cast<uint32_t>(team)); });
        Send(client, MID_CLIENT_STATE, [](EngineMessage* m) { m->WriteDWord(0); });
        Send(client, MID_SELECT_SPECIALTY, nullptr);
    }
    // The sample world's points stand on its edges (x or z at +-480): each twin
    // stands 60 units nearer the middle.
    static void AddTwinSpawnPoints(std::vector<standin::WorldObjectDesc>* world) {
        std::vector<standin::WorldObjectDesc> twins;
        for (const standin::WorldObjectDesc& desc : *world) {
            if (desc.className != "SpawnPoint") continue;
            standin::WorldObjectDesc twin = desc;
            for (auto& [key, value] : twin.properties) {
                if (key == "Name") value += " twin";
                if (key != "Pos") continue;
                float x = 0.0f, y = 0.0f, z = 0.0f;
                if (std::sscanf(value.c_str(), "%f %f %f", &x, &y, &z) != 3) continue;
                if (std::fabs(z) >= std::fabs(x)) z -= std::copysign(60.0f, z);
                else x -= std::copysign(60.0f, x);
                value = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
            }
            twins.push_back(std::move(twin));
        }
        world->insert(world->end(), twins.begin(), twins.end());
    }
    template <class Write>
    void Send(ClientHandle client, uint8_t id, const Write& write) {
        auto message = core().NewMessage();
        if constexpr (!std::is_null_pointer_v<Write>) write(message.get());
        message->ResetRead();
        static_cast<ServerShellBase*>(m_shell)->OnMessage(client, id, message.get());
    }

    GameServerShell* m_shell = nullptr;
    struct Joined {
        ObjectHandle player;  // the player the client last joined with
        std::string name;
        int32_t team;
    };
    std::vector<ClientHandle> m_clients;  // the players' fake clients, the human's first
    std::vector<Joined> m_joined;         // per client
    std::unique_ptr<EngineMessage> m_report;
};

}  // namespace kntest
