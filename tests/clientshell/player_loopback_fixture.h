// A loopback game of the server module with this build's client shell as one
// of its clients (so the test reads the client's records), optional scripted
// clients that drive the server as other players would, and a tap that shows
// each server message to the test before and after the client reads it.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "clientshell/gun_client.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/message_ids.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace kntest {

// Hands every engine call the loopback makes on to the shell; each server
// message also goes to the two hooks, with its bytes as sent.
class MessageTap : public ClientShellBase {
public:
    using Hook = std::function<void(uint8_t id, const std::vector<uint8_t>& bytes)>;
    MessageTap(ClientShellBase* inner, standin::Core& core) : m_inner(inner), m_core(core) {}

    void OnMessage(uint8_t id, EngineMessage* reader) override {
        const std::vector<uint8_t> bytes = m_core.BytesOf(reader);
        if (before) before(id, bytes);
        m_inner->OnMessage(id, reader);
        if (after) after(id, bytes);
    }
    void PreLoadWorld(const char* name) override { m_inner->PreLoadWorld(name); }
    void OnEnterWorld() override { m_inner->OnEnterWorld(); }
    void OnExitWorld() override { m_inner->OnExitWorld(); }
    void OnSpecialEffectMessage(ObjectHandle object, EngineMessage* reader) override {
        const std::vector<uint8_t> bytes = m_core.BytesOf(reader);
        if (effectBefore) effectBefore(object, bytes);
        m_inner->OnSpecialEffectMessage(object, reader);
        if (effectAfter) effectAfter(object, bytes);
    }
    void OnObjectRemove(ObjectHandle object) override { m_inner->OnObjectRemove(object); }
    void Update() override { m_inner->Update(); }
    void OnEvent(uint32_t type, uint32_t value) override { m_inner->OnEvent(type, value); }

    Hook before, after;
    // Special effects, with their object (null for an instant effect).
    using EffectHook = std::function<void(ObjectHandle object, const std::vector<uint8_t>& bytes)>;
    EffectHook effectBefore, effectAfter;

private:
    ClientShellBase* m_inner;
    standin::Core& m_core;
};

// A client that is only an engine: the test writes its messages, and what the
// server sends it is kept.
struct ScriptedClient {
    class Shell : public ClientShellBase {
    public:
        explicit Shell(standin::Core& core) : m_core(core) {}
        void OnMessage(uint8_t id, EngineMessage* reader) override { received.emplace_back(id, m_core.BytesOf(reader)); }
        void OnSpecialEffectMessage(ObjectHandle object, EngineMessage* reader) override {
            effects.emplace_back(object, m_core.BytesOf(reader));
        }
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> received;
        std::vector<std::pair<ObjectHandle, std::vector<uint8_t>>> effects;  // null object: an instant effect

    private:
        standin::Core& m_core;
    };
    standin::ClientEngine engine;
    Shell shell{engine.GetCore()};
};

// Two teams (the sample world's) and two usable objects near the blue team's
// first insertion point.
inline std::string WireWorldText() {
    std::ifstream in(std::string(SourceData()) + "/worlds/sample.world");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text += R"(
object AmmoBox
  Name "Blue Ammo"
  Pos -480 0 -400
  TM_Use 1
end

object ProgressButton
  Name "Blue Panel"
  Pos -400 0 -480
  Period 4
end
)";
    return text;
}

class PlayerLoopbackTest : public ClientShellTest {
public:  // table rows reach the fixture
    // A standing character's half-extents; the stand-in gives models none.
    static constexpr float kHalfHeight = 48.0f;
    static constexpr float kHalfWidth = 16.0f;

    void SetUp() override {
        ClientShellTest::SetUp();
        std::error_code ec;
        std::filesystem::copy(SourceData(), ".",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                              ec);
        ASSERT_FALSE(ec) << ec.message();
        folder.Write("worlds/wire.world", WireWorldText());
        standin::Core& server = game.Server().GetCore();
        server.SetDataRoot(".");
        server.SetWriteRoot(".");
        // The ground under the spawn points' centres, where a standing character's feet are.
        for (standin::Core* c : {&server, &core()}) c->SetGroundPlane(true, -kHalfHeight);
        std::string error;
        ASSERT_TRUE(game.LoadServer(ObjectModulePath(), &error)) << error;
        CreateShell();
        tap = std::make_unique<MessageTap>(shell, core());
        game.Link().Attach(engine, tap.get());
        attached.push_back(&engine);
    }
    void TearDown() override {
        for (standin::ClientEngine* client : attached) {
            if (client->IsConnected()) client->Disconnect(0);
            game.Link().Detach(*client);
        }
        attached.clear();
        game.End();
        g_ActiveCommands.ClearAll();
        ClientShellTest::TearDown();
    }

    // The test's client hosts the world and joins it.
    void Host(const char* world = "wire") {
        core().SetVar("runworld", world);
        ASSERT_EQ(Start(), RESULT_OK);
        shell->GetGameSettings().SetAllowDownloads(1);
        Frames(1);
        ASSERT_NE(game.Link().ClientOf(engine), nullptr);
        ASSERT_NE(shell->GetPlayerClient(), nullptr);
        engine.Physics()->SetObjectDims(Player().GetEngineObject(), Vector3(kHalfWidth, kHalfHeight, kHalfWidth));
    }
    // A scripted client starts the world as a multiplayer host; the test's
    // client may join it later.
    void HostScripted(const char* worldName = "wire") {
        auto host = std::make_unique<ScriptedClient>();
        game.Link().Attach(host->engine, &host->shell);
        attached.push_back(&host->engine);
        StartGameRequest world;
        world.m_Type = START_GAME_WORLD;
        std::snprintf(world.m_WorldName, sizeof(world.m_WorldName), "%s", worldName);
        uint8_t record[180] = {};
        std::snprintf(reinterpret_cast<char*>(record), 64, "%s", worldName);
        record[164] = 4;  // multiplayer
        world.m_pGameData = record;
        world.m_GameDataSize = sizeof(record);
        ASSERT_EQ(host->engine.StartGame(&world), RESULT_OK);
        Frames(1);
        SendFrom(host->engine, MID_CLIENT_JOINED, [&](EngineMessage* m) {
            const StringHandle text = host->engine.CreateHString("Hosting");
            m->WriteHString(text);
            m->WriteByte(0);
            host->engine.FreeHString(text);
        });
        scripted.push_back(std::move(host));
    }
    // A second client module joins the world under a profile name (standing on
    // the ground plane unless the world gives its own ground).
    void JoinModuleClient(const char* profile, standin::ClientEngine** joined, bool groundPlane = true) {
        std::string error;
        standin::ClientEngine* client = game.AddClient(ClientModulePath(), &error);
        ASSERT_NE(client, nullptr) << error;
        client->GetCore().SetWriteRoot(".");
        if (groundPlane) client->GetCore().SetGroundPlane(true, -kHalfHeight);
        client->GetCore().SetVar("connect", standin::Loopback::kAddress);
        client->GetCore().SetVar("ProfileName", profile);
        RenderMode mode;
        GameIdentifier id;
        ASSERT_EQ(game.ShellOf(*client)->OnEngineInitialized(&mode, &id), RESULT_OK);
        Frames(10);
        ASSERT_NE(HandleOf(*client), nullptr);
        *joined = client;
    }
    // A scripted client joins the world with a name; its joined message names
    // it. With a badge, both halves (bytes 1, 2, 3 ... of each) go first.
    ScriptedClient& Join(const char* name, bool badge = false) {
        auto client = std::make_unique<ScriptedClient>();
        game.Link().Attach(client->engine, &client->shell);
        attached.push_back(&client->engine);
        StartGameRequest join;
        join.m_Type = START_GAME_JOIN;
        std::snprintf(join.m_Address, sizeof(join.m_Address), "%s", standin::Loopback::kAddress);
        EXPECT_EQ(client->engine.StartGame(&join), RESULT_OK);
        Frames(1);
        for (uint8_t half = 0; badge && half < 2; ++half)
            SendFrom(client->engine, MID_PLAYER_TEXTURE, [&](EngineMessage* m) {
                m->WriteByte(half);
                m->WriteByte(1);
                for (int i = 0; i < OtherPlayerClient::kBadgeHalf; ++i) m->WriteByte(static_cast<uint8_t>(i + half));
            });
        SendFrom(client->engine, MID_CLIENT_JOINED, [&](EngineMessage* m) {
            const StringHandle text = client->engine.CreateHString(name);
            m->WriteHString(text);
            m->WriteByte(0);
            client->engine.FreeHString(text);
        });
        scripted.push_back(std::move(client));
        return *scripted.back();
    }
    void SendFrom(standin::ClientEngine& from, uint8_t id, const std::function<void(EngineMessage*)>& write = {}) {
        EngineMessage* message = from.StartMessage(id);
        if (write) write(message);
        from.SendMessage(message);
    }
    // A client takes a team and a class (it may buy then), and asks to spawn:
    // the server places it at its team's insertion point once the insertion's
    // time has run.
    void ChooseTeam(standin::ClientEngine& from, uint32_t team, uint32_t specialty) {
        SendFrom(from, MID_TEAM_CHANGE, [&](EngineMessage* m) { m->WriteDWord(team); });
        Frames(2);
        SendFrom(from, MID_CLIENT_STATE, [&](EngineMessage* m) { m->WriteDWord(specialty); });
        Frames(2);
    }
    void AskToSpawn(standin::ClientEngine& from) {
        SendFrom(from, MID_SELECT_SPECIALTY);
        // The menu leaves for the HUD with the request; game commands come on a frame later.
        if (&from == &engine) {
            GUI_SetScreen(kScreenHud);
            GUI_ShowInGame();
        }
        Frames(2);
    }
    void Frames(int count, float step = 1.0f / 30.0f) {
        for (int i = 0; i < count; ++i) game.Link().RunFrame(step);
    }
    // Frames until the condition holds, at most `limit` of them.
    bool FramesUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i) Frames(1);
        return done();
    }
    PlayerClient& Player() { return *shell->GetPlayerClient(); }
    // This client takes the gun of that item in hand, on both sides.
    void HoldGun(uint8_t item, GunClient** gun) {
        InventoryClient& inventory = Player().GetInventoryClient();
        int slot = -1;
        for (int s = 0; s < 3; ++s)
            if (inventory.GetGun(s)->IsPresent() && inventory.GetGun(s)->GetItemId() == item) slot = s;
        ASSERT_NE(slot, -1);
        shell->OnCommandOn(commands::kSelect1 + slot);
        shell->OnCommandOff(commands::kSelect1 + slot);
        ASSERT_TRUE(FramesUntil([&] { return inventory.GetCurrentItemId() == item; }, 150));
        Frames(5);  // the select reaches the server first
        // The server's player gets the stow key its change waits for.
        HandStowKey(engine);
        Frames(90);
        *gun = dynamic_cast<GunClient*>(inventory.GetItem(inventory.GetCurrentSlot()));
        ASSERT_NE(*gun, nullptr);
    }
    // The trigger held for some frames, then the gun's cycle.
    void Pull(int frames = 1) {
        shell->OnCommandOn(commands::kPrimary);
        Frames(frames);
        shell->OnCommandOff(commands::kPrimary);
        Frames(30);
    }
    void HandStowKey(standin::ClientEngine& client) {
        char stowKey[] = "KEY_STOW_GUN";
        static_cast<ObjectEntryPoints*>(game.Server().GetClientUserData(HandleOf(client)))
            ->OnEngineMessage(NOTIFY_MODEL_KEY, stowKey, 0.0f);
    }
    ClientHandle HandleOf(standin::ClientEngine& client) { return game.Link().ClientOf(client); }
    ObjectHandle ServerObjectOf(standin::ClientEngine& client) {
        return game.Server().ObjectToHandle(
            static_cast<ObjectEntryPoints*>(game.Server().GetClientUserData(HandleOf(client))));
    }
    Vector3 ServerPosition(ObjectHandle object) {
        Vector3 pos;
        game.Server().GetObjectPos(object, &pos);
        return pos;
    }
    // The messages the test's client sent with this id, in order.
    std::vector<standin::ClientSentMessage> Sent(uint8_t id) const {
        std::vector<standin::ClientSentMessage> out;
        for (const auto& message : engine.ClientMessages())
            if (message.id == id) out.push_back(message);
        return out;
    }
    // The server's messages to a client with this id, in order.
    std::vector<standin::SentMessage> SentTo(standin::ClientEngine& client, uint8_t id) {
        return game.Server().GetCore().SentTo(HandleOf(client), id);
    }

    standin::LoopbackGame game;
    std::unique_ptr<MessageTap> tap;
    std::vector<std::unique_ptr<ScriptedClient>> scripted;
    std::vector<standin::ClientEngine*> attached;
};

}  // namespace kntest
