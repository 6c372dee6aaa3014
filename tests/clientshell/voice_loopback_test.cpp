// Voice between two team-mates in a loopback game of the server module: one
// client's sound layer captures and sends, the server's voice relay passes
// the speech on, the other side hears it; a talk end stops it. The second
// client is scripted: it records what it is sent and talks back.
#include <gtest/gtest.h>

#include <memory>

#include "clientshell/game_client_shell.h"
#include "clientshell/voip_channel.h"
#include "common/message_ids.h"
#include "tests/clientshell/sound_fixture.h"
#include "tests/support/loopback_match.h"

namespace {

constexpr uint8_t kVoiceChunk = 9;
constexpr uint8_t kVoiceRelayed = 10;
constexpr uint8_t kTalkEnd = 11;

// Records the voice packets it is sent; the sound layer's side also sets the
// server's voice flag from the joined message and plays what it receives.
class VoiceScriptShell : public ClientShellBase {
public:
    void OnMessage(uint8_t id, EngineMessage* reader) override {
        if (id == MID_CLIENT_JOINED && shell) {
            reader->ReadByte();  // index
            reader->ReadByte();  // uploads
            shell->m_ServerVoice = reader->ReadByte();
            return;
        }
        if (id != MID_SOUND || reader->ReadByte() != kVoiceRelayed) return;
        const uint8_t channel = reader->ReadByte();
        const uint8_t length = reader->ReadByte();
        std::vector<uint8_t> packet(length);
        for (uint8_t& byte : packet) byte = reader->ReadByte();
        if (reader->IsOverrun()) return;
        packets.push_back(packet);
        if (shell) KnSound_ReceiveVoice(channel, packet.data(), static_cast<int32_t>(packet.size()));
    }
    GameClientShell* shell = nullptr;  // the sound layer's client only
    std::vector<std::vector<uint8_t>> packets;
};

class VoiceLoopbackTest : public kntest::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        if (HasFatalFailure()) return;
        folder.Write("kestrane/server.cfg", folder.Read("kestrane/server.cfg") + "voip 1\n");
        m_shell = std::make_unique<GameClientShell>();
        sndsys::SetClock(1000);
        KnSound_Update();
        KnSound_OnEnterWorld();
        ASSERT_NE(VoiceSounds::Channel(), nullptr);

        std::string error;
        ASSERT_TRUE(match.Load(&error)) << error;
        talkerShell.shell = m_shell.get();
        match.Attach(engine, &talkerShell);
        match.Attach(listener, &listenerShell);
        ASSERT_EQ(match.Host(engine), RESULT_OK);
        ASSERT_EQ(match.Join(listener), RESULT_OK);
        for (standin::ClientEngine* client : {&engine, &listener}) {
            ASSERT_NE(game.Link().ClientOf(*client), nullptr);
            kntest::LoopbackMatch::Introduce(*client, client == &engine ? "Talker" : "Listener", 0);
        }
        for (int i = 0; i < 3; ++i) game.Link().RunFrame(0.1f);
        ASSERT_EQ(m_shell->m_ServerVoice, 1);
        engine.ClearClientMessages();
    }
    void TearDown() override {
        EndGame();
        KnSound_ClearWorld();
        m_shell.reset();
        SoundTest::TearDown();
    }
    void EndGame() { match.End(); }
    // One step of both sides: the sound layer's update, then a game frame.
    void Step() {
        Tick(66);
        game.Link().RunFrame(0.066f);
    }
    // The voice chunks the sound layer sent, as the 35 or fewer bytes of each.
    std::vector<std::vector<uint8_t>> SentChunks() const {
        std::vector<std::vector<uint8_t>> out;
        for (const standin::ClientSentMessage& message : engine.ClientMessages())
            if (message.id == MID_SOUND && message.bytes.size() > 3 && message.bytes[0] == kVoiceChunk)
                out.emplace_back(message.bytes.begin() + 3, message.bytes.end());
        return out;
    }
    void SendFromListener(const std::vector<uint8_t>& bytes) {
        EngineMessage* message = listener.StartMessage(MID_SOUND);
        for (uint8_t byte : bytes) message->WriteByte(byte);
        listener.SendMessage(message);
    }

    kntest::LoopbackMatch match;
    standin::LoopbackGame& game = match.game;
    standin::ClientEngine listener;
    VoiceScriptShell talkerShell, listenerShell;
    std::unique_ptr<GameClientShell> m_shell;
};

TEST_F(VoiceLoopbackTest, TeamMatesHearEachOtherThroughTheRelayUntilTheTalkEnds) {
    // The sound layer's capture reaches the scripted team-mate unchanged.
    KnSound_SetTalking(true, 0);
    const std::vector<uint8_t> captured(3600, 40);
    ASSERT_TRUE(sndsys::PushCapture(captured.data(), static_cast<int32_t>(captured.size())));
    for (int i = 0; i < 4; ++i) Step();
    KnSound_SetTalking(false, 0);
    for (int i = 0; i < 10; ++i) Step();
    const auto sent = SentChunks();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(listenerShell.packets, sent);
    EXPECT_TRUE(talkerShell.packets.empty()) << "a speaker does not hear itself";
    EXPECT_EQ(engine.ClientMessages().back().bytes, std::vector<uint8_t>{kTalkEnd});

    // The team-mate talks back: the sound layer decodes and plays it.
    std::vector<uint8_t> chunk{kVoiceChunk, 1, 35, 0x24, 0x84, 0x03};
    chunk.resize(3 + 35, 0x30);
    SendFromListener(chunk);
    game.Link().RunFrame(0.6f);
    ASSERT_EQ(talkerShell.packets.size(), 1u);
    EXPECT_EQ(talkerShell.packets[0], std::vector<uint8_t>(chunk.begin() + 3, chunk.end()));
    VoipChannel& channel = *VoiceSounds::Channel();
    ASSERT_TRUE(channel.DecodedFilled(0));
    const uint8_t* decoded = channel.DecodedEntry(0);
    EXPECT_EQ(static_cast<int16_t>(decoded[0] | (decoded[1] << 8)), 0x3000);

    // Its talk end stops it: nothing more is relayed and the playback drains to silence.
    SendFromListener({kTalkEnd});
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(talkerShell.packets.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(channel.DecodedFilled(i));
    Sample2D* voice = channel.VoiceSample();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(ViewOf(voice->m_hSample).status, SND_STATUS_PLAYING);

    // The relay's speakers and messages leave nothing behind on the server.
    EndGame();
    EXPECT_EQ(game.Server().GetCore().LiveObjectCount(), 0u);
    EXPECT_EQ(game.Server().GetCore().LiveStringCount(), 0u);
    EXPECT_EQ(listener.GetCore().LiveStringCount(), 0u);
}

}  // namespace
