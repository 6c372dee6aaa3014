// A started server with six players in the world, made once per process, for
// the fuzz targets of the voice relay and the host texts. Each run calls
// Reset, which puts the players' team, life state, specialty and name back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "fuzz/fuzz_folder.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/voice_relay.h"
#include "platform/standin/sndsys/sndsys_control.h"

namespace knfuzz {

class Talkers {
public:
    static constexpr int kPlayers = 6;

    explicit Talkers(const TempFolder& folder) {
        sndsys::Reset();
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        static ClassDefinition* classes[] = {&g_ClassDef_BaseVirtual, &g_ClassDef_BaseClass, &g_ClassDef_Actor,
                                             &g_ClassDef_Player};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        std::filesystem::create_directories(folder.folder / "kestrane/logs");
        folder.Write("kestrane/server.cfg", "voip 1\nqueryport 0\n");
        engine.GetCore().SetDataRoot(folder.folder.string());
        engine.GetCore().SetWriteRoot(folder.folder.string());
        folder.InFolder([this] {
            shell = new GameServerShell();
            engine.SetShell(shell);
            standin::StartRecordFields fields;
            fields.worldPath = "worlds/fuzz";
            fields.gameType = 4;  // no query socket needed beyond port 0, no library start
            engine.LoadWorld(standin::BuildStartRecord(fields), {});
            for (int i = 0; i < kPlayers; ++i) {
                clients[i] = engine.AddClient(static_cast<uint32_t>(i + 1), "Talker");
                engine.EnterWorld(clients[i]);
                players[i] = ClientMessages::GetPlayer(clients[i]);
                if (!players[i]) std::abort();
            }
        });
        engine.Checkpoint();
    }

    // Also rewinds the engine's records (sent messages, host texts), so a run
    // leaves nothing behind that the next one would see.
    void Reset() {
        if (!engine.Rewind()) std::abort();
        for (int i = 0; i < kPlayers; ++i) {
            players[i]->m_Team = i % 2;
            players[i]->m_LifeState = 3;
            players[i]->m_Specialty = 0;
            players[i]->SetName("Talker");
        }
        engine.GetCore().SetTime(0.0f);
    }

    standin::ServerEngine engine;
    GameServerShell* shell = nullptr;
    ClientHandle clients[kPlayers] = {};
    Player* players[kPlayers] = {};
};

}  // namespace knfuzz
