// The AI fixture with what the hostage, VIP, armed-character and script-order
// tests add: a log echoed on the console (game events), object-message
// listeners, humans on fake clients and readers of what the clients were sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/message_ids.h"
#include "object/player.h"
#include "tests/support/ai_world.h"
#include "tests/support/order_listener.h"

namespace kntest {

class AiNpcWorldTest : public AiWorldTest {
protected:
    void SetUp() override {
        AiWorldTest::SetUp();
        ClassDefinition* extra[] = {&g_OrderListenerClass};
        engine.RegisterClasses(extra, 1);
        m_dir.Write("logs/.keep", "");
        m_log = std::make_unique<Log>((m_dir.path() / "logs").string().c_str());
        m_log->Open();
        g_pServerLog = m_log.get();
    }
    void TearDown() override {
        if (g_pServerLog == m_log.get()) g_pServerLog = nullptr;
        m_log.reset();
        AiWorldTest::TearDown();
    }

    // A live human on its own client, standing solid at the position.
    Player* MakeHuman(int32_t team, const Vector3& at) {
        ObjectCreateRecord record;
        auto* player = dynamic_cast<Player*>(engine.CreateObject(engine.GetClass("Player"), &record));
        if (player == nullptr) return nullptr;
        const ClientHandle client = engine.AddClient(m_nextClient++, "Human");
        player->SetClient(client);
        engine.SetClientUserData(client, player);
        MakeSolid(player->m_hObject, at, Vector3(16.0f, 36.0f, 16.0f));
        player->m_Position = at;
        player->m_EyePosition = at + Vector3(0.0f, 30.0f, 0.0f);
        player->SetTeam(team);
        player->m_LifeState = 3;
        ObjectLists::AddPlayer(player);
        return player;
    }
    // A placed character of the kind on the allied team, in the NPC list as its spawn puts it.
    aiPlayer* PlaceNpc(const char* kind, const Vector3& at, int32_t allied, standin::PropertyValues props = {}) {
        aiPlayer* ai = PlaceAlive(kind, at, std::move(props));
        if (ai == nullptr) return nullptr;
        ai->m_AlliedTeam = allied;
        ObjectLists::AddNpc(ai);
        ai->m_Position = at;
        ai->m_EyePosition = at + Vector3(0.0f, 30.0f, 0.0f);
        return ai;
    }
    OrderListener* Listener(const char* name) { return MakeOrderListener(engine, name); }

    // The messages of an id sent so far, to one client (null: to all).
    std::vector<standin::SentMessage> Sent(uint8_t id, ClientHandle client = nullptr) {
        std::vector<standin::SentMessage> out;
        for (const standin::SentMessage& m : core().SentMessages())
            if (m.id == id && (client == nullptr || m.client == client)) out.push_back(m);
        return out;
    }
    int CountPrinted(const std::string& text) {
        int count = 0;
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }

    std::unique_ptr<Log> m_log;
    int m_nextClient = 20;
};

}  // namespace kntest
