// A started server with two clients in the world, each with a player, and a
// way to hand the shell a client message as the engine does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "object/actor.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "tests/support/engine_fixture.h"

namespace kntest {

// The "Player" class of these tests: counts the idle restarts.
class CountingPlayer : public Player {
public:
    void ResetIdleTimer() override {
        ++m_IdleResets;
        Player::ResetIdleTimer();
    }
    int m_IdleResets = 0;
};

inline PropertyDefinition g_ClientMessageNoProps[] = {NoProperty()};
inline ClassDefinition g_CountingPlayerClass =
    MakeClassDefinition<CountingPlayer>("Player", &g_ClassDef_Actor, 1, g_ClientMessageNoProps);

class ClientMessageWorld : public ::testing::Test {
protected:
    using Writer = std::function<void(EngineMessage*)>;

    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        m_dir.Write("kestrane/logs/.keep", "");
        core().SetDataRoot(m_dir.path().string());
        core().SetWriteRoot(m_dir.path().string());
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        std::vector<ClassDefinition*> classes = {&g_ClassDef_BaseVirtual, &g_ClassDef_Actor, &g_CountingPlayerClass};
        classes.insert(classes.end(), m_extraClasses.begin(), m_extraClasses.end());
        engine.RegisterClasses(classes.data(), static_cast<int>(classes.size()));
    }

    void TearDown() override {
        if (m_shell) {
            engine.SetShell(nullptr);
            delete m_shell;
            m_shell = nullptr;
        }
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
        std::filesystem::current_path(m_previous);
    }

    // A world of the game type with clients A and B in it; an earlier world
    // goes with its shell and clients first.
    void Start(int32_t gameType = kGameTypeMultiplayer) {
        if (m_shell) {
            for (ClientHandle client : {clientA, clientB})
                if (engine.IsClientLive(client)) engine.RemoveClient(client);
            engine.SetShell(nullptr);
            delete m_shell;
            engine.RemoveAllObjects();
        }
        m_shell = new GameServerShell();
        engine.SetShell(m_shell);
        standin::StartRecordFields fields;
        fields.worldPath = "worlds/test";
        fields.gameType = static_cast<uint32_t>(gameType);
        engine.LoadWorld(standin::BuildStartRecord(fields), {});
        clientA = engine.AddClient(1, "Alpha");
        clientB = engine.AddClient(2, "Bravo");
        engine.EnterWorld(clientA);
        engine.EnterWorld(clientB);
        playerA = dynamic_cast<CountingPlayer*>(ClientMessages::GetPlayer(clientA));
        playerB = dynamic_cast<CountingPlayer*>(ClientMessages::GetPlayer(clientB));
        ASSERT_NE(playerA, nullptr);
        ASSERT_NE(playerB, nullptr);
        Forget();
    }

    void Forget() {
        core().ClearSentMessages();
        core().ClearConsoleLines();
        core().ClearErrors();
        if (playerA) playerA->m_IdleResets = 0;
        if (playerB) playerB->m_IdleResets = 0;
    }

    // Hands the shell a message from the client through the engine's callback;
    // the message is returned so that tests can see what was left unread.
    std::unique_ptr<EngineMessage> Send(ClientHandle client, uint8_t id, const Writer& write = {}) {
        auto message = core().NewMessage();
        if (write) write(message.get());
        message->ResetRead();
        static_cast<ServerShellBase*>(m_shell)->OnMessage(client, id, message.get());
        return message;
    }

    static Writer Bytes(std::vector<uint8_t> bytes) {
        return [bytes](EngineMessage* m) {
            for (uint8_t b : bytes) m->WriteByte(b);
        };
    }
    // A string as the client writes one.
    Writer Text(std::string text) {
        return [this, text](EngineMessage* m) {
            const StringHandle handle = engine.CreateHString(text.c_str());
            m->WriteHString(handle);
            engine.FreeHString(handle);
        };
    }

    // Nothing went out, nothing was printed or reported, nobody was kicked.
    bool Quiet() {
        return core().SentMessages().empty() && core().ConsoleLines().empty() && core().Errors().empty() &&
               engine.Kicks().empty();
    }

    standin::Core& core() { return engine.GetCore(); }

    // Classes a test registers besides the players; set before SetUp runs.
    std::vector<ClassDefinition*> m_extraClasses;

    TempDir m_dir;
    std::filesystem::path m_previous;
    standin::ServerEngine engine;
    GameServerShell* m_shell = nullptr;
    ClientHandle clientA = nullptr;
    ClientHandle clientB = nullptr;
    CountingPlayer* playerA = nullptr;
    CountingPlayer* playerB = nullptr;
};

}  // namespace kntest
