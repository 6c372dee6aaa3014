// The HUD screen against the real server module: a spectator given leave to
// deploy deploys with the primary function, and a player who is down ends
// his dead mode with the secondary one; the server reads both and the player
// comes into play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/chat_lines.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/quick_messages.h"
#include "common/message_ids.h"
#include "platform/engine/server_module.h"
#include "platform/os/os_strings.h"
#include "platform/standin/png_file.h"
#include "platform/standin/software_canvas.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace gui_playerhud_loopback_test {

// Hands every call on to the server shell, keeping the clients' messages as read.
class ServerTap : public ServerShellBase {
public:
    ServerTap(ServerShellBase* inner, standin::Core& core) : m_inner(inner), m_core(core) {}
    uint32_t OnHostMessage(const char* text) override { return m_inner->OnHostMessage(text); }
    void OnClientAdded(ClientHandle client) override { m_inner->OnClientAdded(client); }
    void OnClientRemoved(ClientHandle client) override { m_inner->OnClientRemoved(client); }
    ObjectHandle OnClientEnteredWorld(ClientHandle client) override { return m_inner->OnClientEnteredWorld(client); }
    void OnClientLeftWorld(ClientHandle client) override { m_inner->OnClientLeftWorld(client); }
    void OnWorldLoading(void* unused) override { m_inner->OnWorldLoading(unused); }
    void OnWorldStarted() override { m_inner->OnWorldStarted(); }
    void OnMessage(ClientHandle client, uint8_t id, EngineMessage* reader) override {
        received.emplace_back(id, m_core.BytesOf(reader));
        m_inner->OnMessage(client, id, reader);
    }
    void OnObjectMessage(ObjectHandle sender, uint32_t id, EngineMessage* reader) override {
        m_inner->OnObjectMessage(sender, id, reader);
    }
    void OnCommand(uint32_t a, uint32_t b) override { m_inner->OnCommand(a, b); }
    void OnCommand2(uint32_t a, uint32_t b) override { m_inner->OnCommand2(a, b); }
    void Update(float frameTime) override { m_inner->Update(frameTime); }
    void OnSlot13() override { m_inner->OnSlot13(); }
    void PrecacheFiles() override { m_inner->PrecacheFiles(); }
    void SeedRandom(uint32_t seed) override { m_inner->SeedRandom(seed); }
    uint32_t OnSlot16(uint32_t a, uint32_t b) override { return m_inner->OnSlot16(a, b); }
    uint32_t OnSlot17(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        return m_inner->OnSlot17(a, b, c, d);
    }
    // The server's reads of one id, by their bytes.
    std::vector<std::vector<uint8_t>> Of(uint8_t id) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& [got, bytes] : received)
            if (got == id) out.push_back(bytes);
        return out;
    }

    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> received;

private:
    ServerShellBase* m_inner;
    standin::Core& m_core;
};

class HudLoopbackTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        // A player who goes down stays down until he gives up.
        folder.Write("kestrane/server.cfg", "IncapacitatedTime 600\n");
        // The client's strings: the quick messages' texts.
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable((std::filesystem::path(kntest::SourceData()) / "strings.txt").string(), &strings,
                            &problems);
        for (const auto& [id, text] : strings) core().SetStringResource(id, text);
        tapServer = std::make_unique<ServerTap>(game.ServerShell(), game.Server().GetCore());
        game.Link().SetServerShell(tapServer.get());
    }
    void TearDown() override {
        if (tapServer) game.Link().SetServerShell(game.ServerShell());
        PlayerLoopbackTest::TearDown();
    }
    // The server's status bytes to this client.
    std::vector<uint8_t> StatusBytes() {
        std::vector<uint8_t> out;
        for (const auto& m : SentTo(engine, MID_PLAYER_STATUS))
            if (m.bytes.size() == 1) out.push_back(m.bytes[0]);
        return out;
    }

    // The client's next frame as a picture, written as <name>.png into the
    // folder KN_PICTURE_OUT names (the test's own folder without it).
    standin::SoftwareCanvas Picture(const char* name) {
        engine.ClearDrawLog();
        Frames(1);
        standin::SoftwareCanvas canvas(0, 0);
        standin::ReplayLastFrame(engine, &canvas);
        const char* out = std::getenv("KN_PICTURE_OUT");
        const std::filesystem::path folder = out ? std::filesystem::path(out) : std::filesystem::current_path();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::string error;
        EXPECT_TRUE(standin::WritePng((folder / (std::string(name) + ".png")).string(), canvas.Width(),
                                      canvas.Height(), canvas.Rgba(), &error))
            << error;
        return canvas;
    }
    // The middle of the frame's first crosshair arm, and its colour.
    std::pair<std::pair<int, int>, uint32_t> CrosshairArm() const {
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimLinesGradient" && call.vertices.size() == 2) {
                const auto& a = call.vertices[0];
                const auto& b = call.vertices[1];
                return {{static_cast<int>((a.x + b.x) / 2.0f), static_cast<int>((a.y + b.y) / 2.0f)}, a.colour};
            }
        return {{-1, -1}, 0};
    }

    std::unique_ptr<ServerTap> tapServer;
};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xffu); }
bool Reddish(uint32_t p) { return Channel(p, 16) > Channel(p, 8) + 60 && Channel(p, 16) > Channel(p, 0) + 60; }
bool Greenish(uint32_t p) { return Channel(p, 8) > Channel(p, 16) + 60 && Channel(p, 8) > Channel(p, 0) + 60; }

TEST_F(HudLoopbackTest, DeployWithLeaveAndGiveUpWhenDown) {
    Host();
    ChooseTeam(engine, 0, 1);
    AskToSpawn(engine);
    ASSERT_NE(g_pPlayerHud, nullptr);
    PlayerHud& hud = *g_pPlayerHud;
    ASSERT_TRUE(hud.IsSpectator());
    ASSERT_EQ(hud.GetMode(), HUD_MODE_SPECTATING);

    // Leave to deploy comes with the wave: the primary function deploys.
    ASSERT_TRUE(FramesUntil([&] {
        const auto status = StatusBytes();
        return !status.empty() && status.back() == 1;
    }));
    engine.ClearClientMessages();
    shell->OnCommandOn(commands::kPrimary);
    shell->OnCommandOff(commands::kPrimary);
    const auto deploys = Sent(MID_PLAYER_STATUS);
    ASSERT_EQ(deploys.size(), 1u);
    EXPECT_EQ(deploys[0].flags, 128u);
    EXPECT_EQ(deploys[0].bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(hud.GetMode(), HUD_MODE_NORMAL);
    Frames(2);
    EXPECT_EQ(tapServer->Of(MID_PLAYER_STATUS), std::vector<std::vector<uint8_t>>{{1}});
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(10);

    // A fall takes the player down (the stand-in's death animation ends when told).
    SendFrom(engine, MID_FALL_START, [](EngineMessage* m) { m->WriteFloat(600.0f); });
    SendFrom(engine, MID_FALL_LAND, [](EngineMessage* m) {
        m->WriteFloat(0.0f);
        m->WriteFloat(1.0f);
    });
    standin::Core& server = game.Server().GetCore();
    ASSERT_TRUE(FramesUntil(
        [&] {
            const auto trackers = server.Trackers(ServerObjectOf(engine));
            if (!trackers.empty()) server.SetAnimDone(trackers[0], true);
            return Player().GetLifeState() == 4;
        },
        200));
    Frames(5);
    ASSERT_TRUE(hud.IsDead());
    ASSERT_EQ(hud.GetMode(), HUD_MODE_DEAD);
    auto bledOut = [&] {
        for (const auto& m : SentTo(engine, MID_DEAD_MODE))
            if (m.bytes == std::vector<uint8_t>{1}) return true;
        return false;
    };
    ASSERT_FALSE(bledOut());

    // The secondary function gives up: 95 reaches the server, which ends the bleeding at once.
    engine.ClearClientMessages();
    shell->OnCommandOn(commands::kSecondary);
    shell->OnCommandOff(commands::kSecondary);
    const auto giveUps = Sent(MID_DEAD_MODE);
    ASSERT_EQ(giveUps.size(), 1u);
    EXPECT_EQ(giveUps[0].flags, 130u);
    EXPECT_EQ(giveUps[0].bytes, std::vector<uint8_t>{1});
    EXPECT_FALSE(hud.IsDead());
    EXPECT_TRUE(FramesUntil(bledOut, 30));
    EXPECT_EQ(tapServer->Of(MID_DEAD_MODE).size(), 1u);
    // Back into play with a later wave.
    EXPECT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }, 3000));
}

// The loopback game's HUD in pictures: waiting to deploy, then in play with a
// rifle bought, its health, money and rounds the server's.
TEST_F(HudLoopbackTest, PicturesWaitingAndInPlay) {
    Host("sample");
    ChooseTeam(engine, 0, 1);
    constexpr uint8_t kRifle = 0;
    SendFrom(engine, MID_BUY_ITEM, [](EngineMessage* m) {
        for (uint8_t byte : {uint8_t{1}, uint8_t{255}, kRifle, uint8_t{0}}) m->WriteByte(byte);
    });
    Frames(2);
    AskToSpawn(engine);
    ASSERT_NE(g_pPlayerHud, nullptr);
    Frames(5);
    ASSERT_EQ(g_pPlayerHud->GetMode(), HUD_MODE_SPECTATING);
    Picture("hud_loopback_waiting");
    ASSERT_TRUE(FramesUntil([&] {
        const auto status = StatusBytes();
        return !status.empty() && status.back() == 1;
    }));
    shell->OnCommandOn(commands::kPrimary);
    shell->OnCommandOff(commands::kPrimary);
    ASSERT_EQ(Sent(MID_PLAYER_STATUS).size(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    GunClient* rifle = nullptr;
    HoldGun(kRifle, &rifle);
    ASSERT_EQ(g_pPlayerHud->GetMode(), HUD_MODE_NORMAL);
    const standin::SoftwareCanvas canvas = Picture("hud_loopback_playing");
    const auto [at, colour] = CrosshairArm();
    ASSERT_GE(at.first, 0) << "the crosshair is drawn";
    EXPECT_TRUE(Reddish(colour | 0xff000000u));
    EXPECT_TRUE(Reddish(canvas.Pixel(at.first, at.second))) << std::hex << canvas.Pixel(at.first, at.second);
    // The server's full health as a green bar in the bottom band.
    const int w = static_cast<int>(canvas.Width()), h = static_cast<int>(canvas.Height());
    int green = 0;
    for (int y = h - h / 12; y < h; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x) green += Greenish(canvas.Pixel(x, y)) ? 1 : 0;
    EXPECT_GT(green, 100);
}

// A team-mate's quick messages, one of the first category and one of the
// fourth, reach this client's HUD through the server as radio lines.
TEST_F(HudLoopbackTest, ATeamMatesQuickMessagesReachTheHud) {
    Host();
    kntest::ScriptedClient& mate = Join("Mate");
    ChooseTeam(engine, 0, 1);
    ChooseTeam(mate.engine, 0, 1);
    for (uint8_t message : {uint8_t{8}, uint8_t{20}}) {
        SCOPED_TRACE(static_cast<int>(message));
        ChatLines::Clear();
        SendFrom(mate.engine, MID_SOUND, [&](EngineMessage* m) {
            m->WriteByte(7);
            m->WriteByte(message);
        });
        Frames(2);
        ASSERT_EQ(ChatLines::Count(), 1);
        const std::string line = ChatLines::GetNewest()->text;
        EXPECT_NE(line.find("Mate"), std::string::npos) << line;
        const std::string text = QuickMessageMenu::GetMessageText(message);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(line.find(text), std::string::npos) << line;
    }
}

}  // namespace gui_playerhud_loopback_test
