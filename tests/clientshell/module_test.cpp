// The client module as the engine sees it: the module file loaded through its
// exports, beside the server module and beside a second copy of itself, and a
// loopback game of both modules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_equip_widgets.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/preview_models.h"
#include "common/message_ids.h"
#include "platform/standin/standin.h"
#include "tests/support/module_symbols.h"
#include "tests/support/test_paths.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs each test in a fresh copy of the sample game folder: the modules write
// their profile, settings and error log there.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::filesystem::copy(kntest::SourceData(), folder.path(), std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        started = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }
    void TearDown() override { std::filesystem::current_path(started); }

    kntest::TempDir folder;
    std::filesystem::path started;
};

TEST_F(ModuleTest, ExportsExactlyTheThreeEntryPoints) {
    EXPECT_EQ(kntest::DefinedDynamicSymbols(kntest::ClientModulePath()),
              (std::set<std::string>{"SetInstanceHandle", "GetClientShellVersion", "GetClientShellFunctions"}));
    standin::ModuleLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Open(kntest::ClientModulePath(), &error, standin::ModuleLoader::Kind::Client)) << error;
    EXPECT_EQ(loader.getClientShellVersion(), 2);
    int instance = 0;
    EXPECT_EQ(loader.setClientInstanceHandle(&instance), &instance);
    CreateClientShellFn create = nullptr;
    DeleteClientShellFn destroy = nullptr;
    EXPECT_EQ(loader.getClientShellFunctions(&create, &destroy), &create);
    ASSERT_TRUE(create && destroy);
    destroy(nullptr);

    folder.Write("error.log", "old lines");
    standin::ClientEngine engine;
    engine.GetCore().SetDataRoot(".");
    engine.GetCore().SetWriteRoot(".");
    ClientShellBase* shell = create(&engine);
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(engine.InstalledErrorHandler(), nullptr);
    EXPECT_NE(engine.InstalledAssertHandler(), nullptr);
    EXPECT_EQ(folder.Read("error.log"), "");
    RenderMode mode;
    GameIdentifier identifier;
    EXPECT_EQ(shell->OnEngineInitialized(&mode, &identifier), RESULT_OK);
    EXPECT_EQ(engine.InitNetworkingCount(), 1);  // the module calls the engine it was given
    shell->OnEngineTerm();
    destroy(shell);
    engine.GetCore().FlushRemovals();
    EXPECT_EQ(engine.GetCore().LiveObjectCount(), 0u);
}

// Shells made one after another by the same loaded module: each draws the
// loading caption of its own engine and gives it back when it is deleted, so
// the next shell never reads a string the last engine handed out.
TEST_F(ModuleTest, EachShellOfTheModuleDrawsAndFreesItsOwnLoadingCaption) {
    standin::ModuleLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Open(kntest::ClientModulePath(), &error, standin::ModuleLoader::Kind::Client)) << error;
    CreateClientShellFn create = nullptr;
    DeleteClientShellFn destroy = nullptr;
    loader.getClientShellFunctions(&create, &destroy);
    ASSERT_TRUE(create && destroy);
    for (const char* caption : {"Loading", "Chargement"}) {
        standin::ClientEngine engine;
        engine.GetCore().SetDataRoot(".");
        engine.GetCore().SetWriteRoot(".");
        engine.GetCore().SetStringResource(2672, caption);
        engine.GetCore().SetVar("runworld", "sample");
        engine.GetCore().SetVar("DynamicLoadScreen", "0");
        ClientShellBase* shell = create(&engine);
        ASSERT_NE(shell, nullptr);
        RenderMode mode;
        GameIdentifier identifier;
        ASSERT_EQ(shell->OnEngineInitialized(&mode, &identifier), RESULT_OK);
        const auto& asked = engine.GetCore().AskedStringIds();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 2672), 1) << caption;
        shell->OnEngineTerm();
        destroy(shell);
        engine.GetCore().FlushRemovals();
        EXPECT_EQ(engine.GetCore().LiveStringCount(), 0u) << caption;
    }
}

// Each module instance binds its own engine: neither server and client nor two clients share state.
TEST_F(ModuleTest, ModuleStateIsNotShared) {
    standin::LoopbackGame game;
    game.Server().GetCore().SetDataRoot(".");
    game.Server().GetCore().SetWriteRoot(".");
    std::string error;
    ASSERT_TRUE(game.LoadServer(kntest::ObjectModulePath(), &error)) << error;
    standin::ClientEngine* first = game.AddClient(kntest::ClientModulePath(), &error);
    ASSERT_NE(first, nullptr) << error;
    standin::ClientEngine* second = game.AddClient(kntest::ClientModulePath(), &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_NE(game.ClientModule(*first)->Handle(), game.ClientModule(*second)->Handle());

    RenderMode mode;
    GameIdentifier identifier;
    ASSERT_EQ(game.ShellOf(*first)->OnEngineInitialized(&mode, &identifier), RESULT_OK);
    ASSERT_EQ(game.ShellOf(*second)->OnEngineInitialized(&mode, &identifier), RESULT_OK);
    EXPECT_EQ(first->InitNetworkingCount(), 1);
    EXPECT_EQ(second->InitNetworkingCount(), 1);
    EXPECT_EQ(first->GetCore().LiveObjectCount(), 4u + kItemModelCount + FXManager::kPoolObjectCount + FXManager::kLaserLightObjects +
                  PhantomGunnerClients::kCount + IntelViewPanel::kViewCount + EquipSelector::kModelCount);
    EXPECT_EQ(second->GetCore().LiveObjectCount(), 4u + kItemModelCount + FXManager::kPoolObjectCount + FXManager::kLaserLightObjects +
                  PhantomGunnerClients::kCount + IntelViewPanel::kViewCount + EquipSelector::kModelCount);

    // The server shell still calls its own engine.
    const auto world = game.Server().LoadWorldDescription("worlds/sample.world");
    EXPECT_GT(game.Server().LoadWorld({}, world), 0);
    EXPECT_GT(game.Server().GetCore().LiveObjectCount(), 0u);
    EXPECT_EQ(first->GetCore().LiveObjectCount(), 4u + kItemModelCount + FXManager::kPoolObjectCount + FXManager::kLaserLightObjects +
                  PhantomGunnerClients::kCount + IntelViewPanel::kViewCount + EquipSelector::kModelCount);

    // One client's frames run after the other's shell is gone.
    game.ShellOf(*second)->OnEngineTerm();
    first->ClearDrawLog();
    game.Link().RunFrame(0.1f);
    const auto log = first->DrawLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const standin::DrawCall& call) { return call.op == "PresentFrame"; }));
    game.End();
}

std::vector<uint8_t> Subsequence(const std::vector<uint8_t>& ids, const std::vector<uint8_t>& wanted) {
    std::vector<uint8_t> out;
    for (uint8_t id : ids)
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end() &&
            std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    return out;
}

bool Drew(const standin::ClientEngine& engine) {
    const auto log = engine.DrawLog();
    return std::any_of(log.begin(), log.end(), [](const standin::DrawCall& call) { return call.op == "PresentFrame"; });
}

TEST_F(ModuleTest, LoopbackGameOfBothModules) {
    standin::LoopbackGame game;
    standin::Core& server = game.Server().GetCore();
    server.SetDataRoot(".");
    server.SetWriteRoot(".");
    std::string error;
    ASSERT_TRUE(game.LoadServer(kntest::ObjectModulePath(), &error)) << error;
    standin::ClientEngine* client = game.AddClient(kntest::ClientModulePath(), &error);
    ASSERT_NE(client, nullptr) << error;
    client->GetCore().SetWriteRoot(".");
    client->GetCore().SetVar("runworld", "sample");
    ClientShellBase* shell = game.ShellOf(*client);
    RenderMode mode;
    GameIdentifier identifier;
    ASSERT_EQ(shell->OnEngineInitialized(&mode, &identifier), RESULT_OK);
    ASSERT_EQ(client->StartRequests().size(), 1u);

    // The first frame loads the world from the client's start record and joins it.
    client->ClearDrawLog();
    game.Link().RunFrame(1.0f / 30.0f);
    ASSERT_TRUE(game.Link().WorldLoaded());
    const ClientHandle handle = game.Link().ClientOf(*client);
    ASSERT_NE(handle, nullptr);
    char record[180] = {};
    ASSERT_EQ(game.Server().GetWorldName(record, sizeof(record)), RESULT_OK);
    EXPECT_TRUE(std::equal(record, record + 180, client->StartRequests()[0].gameData.begin()));
    EXPECT_STREQ(record, "sample");
    EXPECT_EQ(record[164], 4);

    // The server's player is the client's object and has a client index.
    auto* player = static_cast<ObjectEntryPoints*>(game.Server().GetClientUserData(handle));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(game.Server().ObjectToHandle(player), client->GetClientObject());
    const auto joined = server.SentTo(handle, MID_CLIENT_JOINED);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_LT(joined[0].bytes[0], 24);

    // The local player answers the server's joined message with its name;
    // the server's entry for the local player then makes the world active.
    for (int i = 0; i < 5; ++i) game.Link().RunFrame(1.0f / 30.0f);
    const auto& replies = client->ClientMessages();
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(),
                            [](const standin::ClientSentMessage& m) { return m.id == MID_CLIENT_JOINED; }),
              1);
    for (int i = 0; i < 100; ++i) game.Link().RunFrame(1.0f / 30.0f);
    EXPECT_TRUE(Drew(*client));
    // Slot 5 got every message the server sent this client, in the server's order.
    std::vector<uint8_t> sent;
    for (const standin::SentMessage& message : server.SentMessages())
        if (std::find(message.recipients.begin(), message.recipients.end(), handle) != message.recipients.end())
            sent.push_back(message.id);
    EXPECT_EQ(game.Link().DeliveredIds(*client), sent);
    const std::vector<uint8_t> order = Subsequence(
        sent, {MID_MOTD, MID_MAP_LIST, MID_CLIENT_JOINED, MID_PLAYER_CONNECTED, MID_PING_LIST});
    EXPECT_EQ(order,
              (std::vector<uint8_t>{MID_MOTD, MID_MAP_LIST, MID_CLIENT_JOINED, MID_PLAYER_CONNECTED, MID_PING_LIST}));

    // Leaving and ending leave no object and no string on either side.
    client->Disconnect(0);
    EXPECT_FALSE(game.Server().IsClientLive(handle));
    game.End();
    EXPECT_EQ(server.LiveObjectCount(), 0u);
    EXPECT_EQ(server.LiveStringCount(), 0u);
    EXPECT_EQ(client->GetCore().LiveObjectCount(), 0u);
    EXPECT_EQ(client->GetCore().LiveStringCount(), 0u);
}

// A join to a server that has a password: the client answers the server's
// request from its "password" setting. The right one lets it in: the local
// player answers the joined message, and the server's entry for it makes the
// world active. A wrong one is kicked with code 94: the client leaves the world
// with that code's box.
struct PasswordJoinCase {
    const char* name;
    const char* password;
    bool admitted;
};

class ModulePasswordJoinTest : public ModuleTest, public ::testing::WithParamInterface<PasswordJoinCase> {};

TEST_P(ModulePasswordJoinTest, TheClientAnswersTheServersPassword) {
    const PasswordJoinCase& c = GetParam();
    standin::LoopbackGame game;
    standin::Core& server = game.Server().GetCore();
    server.SetDataRoot(".");
    server.SetWriteRoot(".");
    folder.Write("kestrane/server.cfg", folder.Read("kestrane/server.cfg") + "serverpassword \"secret1\"\n");
    std::string error;
    ASSERT_TRUE(game.LoadServer(kntest::ObjectModulePath(), &error)) << error;
    standin::ClientEngine* client = game.AddClient(kntest::ClientModulePath(), &error);
    ASSERT_NE(client, nullptr) << error;
    client->GetCore().SetWriteRoot(".");
    client->GetCore().SetVar("runworld", "sample");
    client->GetCore().SetVar("password", c.password);
    auto* shell = static_cast<GameClientShell*>(game.ShellOf(*client));
    RenderMode mode;
    GameIdentifier identifier;
    ASSERT_EQ(shell->OnEngineInitialized(&mode, &identifier), RESULT_OK);

    game.Link().RunFrame(1.0f / 30.0f);
    const ClientHandle handle = game.Link().ClientOf(*client);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(server.SentTo(handle, MID_SERVER_PASSWORD).size(), 1u);
    for (int i = 0; i < 3; ++i) game.Link().RunFrame(1.0f / 30.0f);

    if (!c.admitted) {
        EXPECT_EQ(game.Link().ClientOf(*client), nullptr);
        EXPECT_EQ(client->GetDisconnectCode(), 94u);
        const auto& asked = client->GetCore().AskedStringIds();
        EXPECT_NE(std::find(asked.begin(), asked.end(), 1834), asked.end()) << "the box for code 94";
        EXPECT_EQ(shell->IsWorldActive(), 0);
        game.End();
        EXPECT_EQ(client->GetCore().LiveStringCount(), 0u);
        return;
    }
    ASSERT_EQ(game.Link().ClientOf(*client), handle);
    for (int i = 0; i < 3; ++i) game.Link().RunFrame(1.0f / 30.0f);
    EXPECT_FALSE(server.SentTo(handle, MID_PLAYER_CONNECTED).empty());
    EXPECT_EQ(shell->IsWorldActive(), 1) << "its own entry made the world active";
    game.End();
    EXPECT_EQ(client->GetCore().LiveStringCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModulePasswordJoinTest,
                         ::testing::Values(PasswordJoinCase{"RightPassword", "secret1", true},
                                           PasswordJoinCase{"WrongPassword", "guess12", false}),
                         [](const ::testing::TestParamInfo<PasswordJoinCase>& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, ASecondClientModuleJoinsTheFirstOnesWorld) {
    standin::LoopbackGame game;
    game.Server().GetCore().SetDataRoot(".");
    game.Server().GetCore().SetWriteRoot(".");
    std::string error;
    ASSERT_TRUE(game.LoadServer(kntest::ObjectModulePath(), &error)) << error;
    standin::ClientEngine* host = game.AddClient(kntest::ClientModulePath(), &error);
    standin::ClientEngine* guest = game.AddClient(kntest::ClientModulePath(), &error);
    ASSERT_TRUE(host && guest) << error;
    host->GetCore().SetVar("runworld", "sample");
    guest->GetCore().SetVar("connect", standin::Loopback::kAddress);
    guest->GetCore().SetVar("ProfileName", "Guest");
    RenderMode mode;
    GameIdentifier identifier;
    ASSERT_EQ(game.ShellOf(*host)->OnEngineInitialized(&mode, &identifier), RESULT_OK);
    game.Link().RunFrame(0.1f);
    ASSERT_EQ(game.ShellOf(*guest)->OnEngineInitialized(&mode, &identifier), RESULT_OK);
    game.Link().RunFrame(0.1f);
    const ClientHandle guestHandle = game.Link().ClientOf(*guest);
    ASSERT_NE(guestHandle, nullptr);
    char name[32] = {};
    game.Server().GetClientName(guestHandle, name, sizeof(name));
    EXPECT_STREQ(name, "Guest");
    EXPECT_EQ(game.Server().ClientCount(), 2u);
    EXPECT_NE(guest->GetClientObject(), host->GetClientObject());
    game.End();
    EXPECT_EQ(game.Server().GetCore().LiveObjectCount(), 0u);
}

}  // namespace
