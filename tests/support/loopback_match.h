// A game of the server module, loaded from its file, with clients joined
// through the loopback: a multiplayer world started by the first client,
// the others joining it, each player introduced by name and team as its
// client would. The shells are the test's: scripted ones record what they
// are sent. Run it in a copy of the sample game folder (the working folder).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "platform/engine/server_module.h"
#include "platform/standin/standin.h"
#include "tests/support/test_paths.h"

namespace kntest {

// Records every game message it is given, with its bytes.
class RecordingClientShell : public ClientShellBase {
public:
    struct Received {
        uint8_t id;
        std::vector<uint8_t> bytes;
    };
    explicit RecordingClientShell(standin::ClientEngine& engine) : m_engine(engine) {}
    void OnMessage(uint8_t id, EngineMessage* reader) override {
        received.push_back({id, m_engine.GetCore().BytesOf(reader)});
    }
    std::vector<std::vector<uint8_t>> With(uint8_t id) const {
        std::vector<std::vector<uint8_t>> out;
        for (const Received& message : received)
            if (message.id == id) out.push_back(message.bytes);
        return out;
    }
    std::vector<Received> received;

private:
    standin::ClientEngine& m_engine;
};

class LoopbackMatch {
public:
    // The server module with the working folder as its data and write root.
    bool Load(std::string* error) {
        game.Server().GetCore().SetDataRoot(".");
        game.Server().GetCore().SetWriteRoot(".");
        return game.LoadServer(ObjectModulePath(), error);
    }
    void Attach(standin::ClientEngine& client, ClientShellBase* shell) {
        game.Link().Attach(client, shell);
        m_clients.push_back(&client);
    }
    // Starts the world as a multiplayer game (game type 4) and runs a frame.
    EngineResult Host(standin::ClientEngine& client, const char* world = "sample") {
        StartGameRequest host;
        host.m_Type = START_GAME_WORLD;
        std::snprintf(host.m_WorldName, sizeof(host.m_WorldName), "%s", world);
        uint8_t record[180] = {};
        std::snprintf(reinterpret_cast<char*>(record), 64, "%s", world);
        record[164] = 4;
        host.m_pGameData = record;
        host.m_GameDataSize = sizeof(record);
        const EngineResult result = client.StartGame(&host);
        game.Link().RunFrame(0.1f);
        return result;
    }
    EngineResult Join(standin::ClientEngine& client) {
        StartGameRequest join;
        join.m_Type = START_GAME_JOIN;
        std::snprintf(join.m_Address, sizeof(join.m_Address), "%s", standin::Loopback::kAddress);
        const EngineResult result = client.StartGame(&join);
        game.Link().RunFrame(0.1f);
        return result;
    }
    // The client's answer to the joined message (its name) and its team choice.
    static void Introduce(standin::ClientEngine& client, const char* name, int32_t team) {
        EngineMessage* info = client.StartMessage(MID_CLIENT_JOINED);
        const StringHandle text = client.CreateHString(name);
        info->WriteHString(text);
        info->WriteByte(0);
        client.FreeHString(text);
        client.SendMessage(info);
        EngineMessage* choice = client.StartMessage(MID_TEAM_CHANGE);
        choice->WriteDWord(static_cast<uint32_t>(team));
        client.SendMessage(choice);
    }
    void Frames(int count, float seconds = 0.1f) {
        for (int i = 0; i < count; ++i) game.Link().RunFrame(seconds);
    }
    // A client's player takes the item of a slot in hand: the select message,
    // then the stow key the change waits for, handed to its server object.
    void HoldSlot(standin::ClientEngine& client, uint8_t slot) {
        EngineMessage* select = client.StartMessage(MID_SELECT_SLOT);
        select->WriteByte(slot);
        client.SendMessage(select);
        Frames(1);
        char key[] = "KEY_STOW_GUN";
        game.Server().HandleToObject(client.GetClientObject())->OnEngineMessage(NOTIFY_MODEL_KEY, key, 0.0f);
    }
    // Every attached client leaves and is detached; then the game ends.
    void End() {
        for (standin::ClientEngine* client : m_clients) {
            if (client->IsConnected()) client->Disconnect(0);
            game.Link().Detach(*client);
        }
        m_clients.clear();
        game.End();
    }
    bool ServerLeftNothing() {
        return game.Server().GetCore().LiveObjectCount() == 0 && game.Server().GetCore().LiveStringCount() == 0;
    }

    standin::LoopbackGame game;

private:
    std::vector<standin::ClientEngine*> m_clients;
};

}  // namespace kntest
