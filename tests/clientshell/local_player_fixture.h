// A client shell in a world with its local player (index 0, alive, its own
// remote entry on team 1), messages built with the stand-in's encoding and
// delivered through the shell, and the client's sent messages read back.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "clientshell/player_client.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace kntest {

// A message's fields written with the stand-in's encoding.
class WireBytes {
public:
    explicit WireBytes(standin::Core& core) : m_core(core), m_message(core.NewMessage()) {}
    WireBytes& B(int value) { return m_message->WriteByte(static_cast<uint8_t>(value)), *this; }
    WireBytes& W(int value) { return m_message->WriteWord(static_cast<uint16_t>(value)), *this; }
    WireBytes& D(int64_t value) { return m_message->WriteDWord(static_cast<uint32_t>(value)), *this; }
    WireBytes& F(float value) { return m_message->WriteFloat(value), *this; }
    WireBytes& V(const Vector3& value) { return m_message->WriteVector(value), *this; }
    WireBytes& O(ObjectHandle value) { return m_message->WriteObject(value), *this; }
    WireBytes& S(const char* text) { return m_message->WriteString(text), *this; }
    std::vector<uint8_t> Get() const { return m_core.BytesOf(m_message.get()); }

private:
    standin::Core& m_core;
    std::unique_ptr<EngineMessage> m_message;
};

class LocalPlayerTest : public ClientShellTest {
public:  // table rows reach the fixture
    void SetUp() override {
        ClientShellTest::SetUp();
        Start();
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        EnterWorld("worlds/alpha.dat");
        if (HasFatalFailure()) return;
        SetTime(10.0f);
        engine.ClearClientMessages();
        trace().clear();
    }
    void TearDown() override {
        g_ActiveCommands.ClearAll();
        ClientShellTest::TearDown();
    }

    // The world loaded and entered with the local player in it, the HUD shown.
    void EnterWorld(const char* world) {
        shell->PreLoadWorld(world);
        player = shell->GetPlayerClient();
        ASSERT_NE(player, nullptr);
        // What entering the world does for the player, without the world's module state.
        player->Init(shell, &engine, shell->GetCamera());
        player->OnEnterWorld();
        shell->GetPlayerView().Init(player->GetViewObject(), player);
        own = shell->AssignOtherPlayer(0);
        player->SetOwnEntry(own);
        player->SetPlayerIndex(0);
        own->SetTeam(1);
        own->SetHealth(100.0f);
        player->SetLifeState(3);
        ShowHud();
    }

    WireBytes Bytes() { return WireBytes(core()); }
    void Deliver(uint8_t id, const WireBytes& bytes) { Deliver(id, bytes.Get()); }
    void Deliver(uint8_t id, const std::vector<uint8_t>& bytes) {
        auto reader = core().MakeReader(bytes);
        shell->OnMessage(id, reader.get());
    }
    void SetTime(float seconds) { core().SetTime(seconds); }
    void Advance(float seconds) { core().SetTime(core().Time() + seconds); }
    // The messages the client sent with this id, in order.
    std::vector<standin::ClientSentMessage> Sent(uint8_t id) const {
        std::vector<standin::ClientSentMessage> out;
        for (const auto& message : engine.ClientMessages())
            if (message.id == id) out.push_back(message);
        return out;
    }
    InventoryClient& Inventory() { return player->GetInventoryClient(); }
    // The sample skin, arm and decal files in the test folder, read again by the shell's damage object.
    void LoadSampleSkins() {
        for (const char* name : {"affiliation.txt", "ViewArmTextures.txt", "PlayerDamageDecals.txt"}) {
            std::filesystem::create_directories(folder.path() / "kestrane/attributes");
            std::filesystem::copy_file(std::filesystem::path(SourceData()) / "kestrane/attributes" / name,
                                       folder.path() / "kestrane/attributes" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        shell->m_PlayerDamage.LoadAttributes();
    }
    PlayerView& View() { return shell->GetPlayerView(); }
    // Message 80 for a gun, an item with a count, or an item without one.
    void AddGun(int id, int slot, int magazine, int spare, int attachments = 0) {
        Deliver(MID_INVENTORY_ADD, Bytes().B(id).B(slot).W(attachments).W(magazine | (spare << 8))
                                       .D(g_GunInfoRows[id].m_Flags).O(nullptr));
    }
    void AddCounted(int id, int slot, int count) {
        Deliver(MID_INVENTORY_ADD, Bytes().B(id).B(slot).B(count).O(nullptr));
    }
    void AddPlain(int id, int slot) { Deliver(MID_INVENTORY_ADD, Bytes().B(id).B(slot).O(nullptr)); }
    void AddObjective(int id) { Deliver(MID_INVENTORY_ADD, Bytes().B(id).O(nullptr)); }

    PlayerClient* player = nullptr;
    OtherPlayerClient* own = nullptr;
};

}  // namespace kntest
