/*
 * Checks how WAV lengths are worked out on the server and which clients its sound and radio
 * messages reach. A test starts a two-team match, calls ServerSoundUtil, then compares the stored
 * length and reported errors or decodes the recorded MID_SOUND messages. The last WAV length and
 * the radio queue live in ServerSoundUtil between calls, so the fixture resets them around every
 * test. Listener tests place players by eye position and call Forget() after the joins, so that
 * earlier messages do not count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "object/server_sound_util.h"
#include "tests/object/match_world.h"
#include "tests/support/wav_fixture.h"

namespace {

using kntest::WavChunk;
using kntest::WavFile;
using kntest::WavFormat;

class ServerSoundTest : public kntest::MatchWorld {
protected:
    // The module is reset after the match world is up and, at the end, before it goes, so no
    // length or queued speaker passes into the next test.
    void SetUp() override {
        MatchWorld::SetUp();
        ServerSoundUtil::Reset();
    }
    void TearDown() override {
        ServerSoundUtil::Reset();
        MatchWorld::TearDown();
    }

    // The engine string lives just for the call. The result is the reader's own success flag; the
    // length is fetched afterwards with GetLastWavLength().
    bool ReadWav(const std::string& name) {
        StringHandle handle = engine.CreateHString(name.c_str());
        const bool read = ServerSoundUtil::ReadWavLength(handle);
        engine.FreeHString(handle);
        return read;
    }

    // The radio calls sent (sub-type 8): kind, speaker index and the clients reached.
    struct Radio {
        uint8_t kind;
        uint8_t speaker;
        std::vector<ClientHandle> to;
    };
    // A call goes out as one message per client, so neighbouring messages with the same kind and
    // speaker are folded into one entry. Two equal calls in a row would fold as well, and show up
    // as clients listed twice rather than as another entry.
    std::vector<Radio> RadioCalls() {
        std::vector<Radio> calls;
        for (const auto& sent : Sent(MID_SOUND)) {
            standin::MessageDecoder sound(core(), sent);
            // Other sub-types share MID_SOUND. The decoder reads in sequence, so the sub-type must
            // be taken before the kind and the speaker.
            if (sound.Byte() != ServerSoundUtil::kQuickMessage) continue;
            const uint8_t kind = sound.Byte();
            const uint8_t speaker = sound.Byte();
            if (calls.empty() || calls.back().kind != kind || calls.back().speaker != speaker)
                calls.push_back({kind, speaker, {}});
            calls.back().to.push_back(sent.client);
        }
        return calls;
    }
    // Puts a player's eye at x along the first axis.
    static void EyeAt(Player* player, float x) { player->m_PlayerEyePosition = Vector3(x, 0.0f, 0.0f); }
};

TEST_F(ServerSoundTest, WavLengthsFromTheHeader) {
    Start(kntest::TwoTeamWorld());
    // 8000 samples and 16000 bytes a second: 32000 data bytes last 32000 / 16000 = 2.0 s. In the
    // fact case 4000 samples / 8000 and 8000 bytes / 16000 both give 0.5 s.
    const std::string fmt = WavChunk("fmt ", WavFormat(8000, 16000));
    const struct {
        const char* name;
        std::string bytes;
        // A read may succeed and still report: a data rate of 0 gives true, a length of 0.0 and
        // one error.
        bool read;
        float length;  // stored afterwards (the earlier 7.0 when unchanged)
        size_t reports;
    } cases[] = {
        {"plain", WavFile(fmt + WavChunk("data", std::string(32000, 'd'))), true, 2.0f, 0},
        {"fact before data", WavFile(fmt + WavChunk("fact", kntest::Le32Text(4000)) + WavChunk("data", std::string(8000, 'd'))), true, 0.5f, 0},
        {"extended format", WavFile(WavChunk("fmt ", WavFormat(8000, 16000, 6)) + WavChunk("data", std::string(48000, 'd'))), true, 3.0f, 0},
        {"odd chunk before data", WavFile(fmt + WavChunk("LIST", "abc") + WavChunk("data", std::string(16000, 'd'))), true, 1.0f, 1},
        {"no data chunk", WavFile(fmt + WavChunk("LIST", "abcd")), false, 7.0f, 2},
        {"data rate 0", WavFile(WavChunk("fmt ", WavFormat(8000, 0)) + WavChunk("data", std::string(16000, 'd'))), true, 0.0f, 1},
        // A cut file (or one streamed with an unknown size) plays only the bytes it holds.
        {"data cut short", WavFile(fmt + WavChunk("data", std::string(8000, 'd'), 32000)), true, 0.5f, 1},
        {"data of unknown size", WavFile(fmt + WavChunk("data", std::string(16000, 'd'), 0xffffffff)), true, 1.0f, 1},
        {"fact rate 0", WavFile(WavChunk("fmt ", WavFormat(0, 0)) + WavChunk("fact", kntest::Le32Text(9))), false, 7.0f, 2},
        {"chunk past the end", WavFile(fmt + WavChunk("LIST", "", 1000000)), false, 7.0f, 2},
        {"truncated header", WavFile(fmt).substr(0, 30), false, 7.0f, 1},
        {"short format", WavFile(WavChunk("fmt ", "12345678")), false, 7.0f, 1},
        {"not RIFF", "RIFX" + WavFile(fmt).substr(4), false, 7.0f, 1},
        {"empty", "", false, 7.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.Write("sounds/test.wav", c.bytes);
        m_dir.Write("sounds/seven.wav", WavFile(fmt + WavChunk("data", std::string(112000, 'd'))));
        // 112000 / 16000 = 7.0 s is stored first, so a failed read that leaves the length alone
        // shows as 7.0 and not as a value from the previous case.
        ASSERT_TRUE(ReadWav("sounds/seven.wav"));
        core().ClearErrors();
        EXPECT_EQ(ReadWav("sounds/test.wav"), c.read);
        EXPECT_FLOAT_EQ(ServerSoundUtil::GetLastWavLength(), c.length);
        EXPECT_EQ(core().Errors().size(), c.reports);
        for (const auto& error : core().Errors()) {
            EXPECT_NE(error.text.find("sounds/test.wav"), std::string::npos);
            // A file that is no WAV at all is reported at the second severity.
            EXPECT_EQ(error.severity, error.text.find("valid WAV") != std::string::npos ? 2 : 1) << error.text;
        }
    }
}

// The stored length is -1 after a reset and 0 after a missing file, whereas a file that opens but
// yields no length keeps the earlier value, as the test above shows.
TEST_F(ServerSoundTest, MissingFileStoresZeroAndResetGivesMinusOne) {
    Start(kntest::TwoTeamWorld());
    EXPECT_FLOAT_EQ(ServerSoundUtil::GetLastWavLength(), -1.0f);
    EXPECT_FALSE(ReadWav("sounds/none.wav"));
    EXPECT_FLOAT_EQ(ServerSoundUtil::GetLastWavLength(), 0.0f);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "couldn't open file sounds/none.wav\n");
    EXPECT_TRUE(ServerSoundUtil::ResetLastWavLength());
    EXPECT_FLOAT_EQ(ServerSoundUtil::GetLastWavLength(), -1.0f);

    m_dir.Write("sounds/some.bin", "x");
    for (const auto& [name, exists] : {std::pair{"sounds/some.bin", true}, std::pair{"sounds/none.wav", false}}) {
        StringHandle handle = engine.CreateHString(name);
        EXPECT_EQ(ServerSoundUtil::FileExists(handle), exists) << name;
        engine.FreeHString(handle);
    }
}

TEST_F(ServerSoundTest, VoiceSetsAndSpeechReachTheirListeners) {
    Start(kntest::TwoTeamWorld());
    Player* blue = JoinTeam(1, 0);
    Player* red = JoinTeam(2, 1);
    // Joins without choosing a team, so the sound for team 1 must miss this player while team -1
    // reaches all three.
    Player* teamless = Join(3, "Spectator");
    EyeAt(blue, 0.0f);
    // 479 and 481 lie just either side of the 480 unit range around the origin, where the speech
    // is played.
    EyeAt(red, 479.0f);
    EyeAt(teamless, 481.0f);
    Forget();
    const struct {
        const char* name;
        std::function<void()> call;
        uint8_t subType;
        std::vector<Player*> to;
    } cases[] = {
        {"team -1", [] { ServerSoundUtil::PlayTeamSound(4, -1); }, 19, {blue, red, teamless}},
        {"team 1", [] { ServerSoundUtil::PlayTeamSound(4, 1); }, 19, {red}},
        {"one client", [&] { ServerSoundUtil::PlaySoundForClient(4, teamless->GetClient()); }, 19, {teamless}},
        {"speech within 480", [] { ServerSoundUtil::PlayVoiceAtPosition(4, Vector3(), 30); }, 12, {blue, red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        c.call();
        const auto sent = Sent(MID_SOUND);
        // Fatal on a mismatch, because the loop below indexes the expected players by message
        // position; clients are expected in joining order.
        ASSERT_EQ(sent.size(), c.to.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].client, c.to[i]->GetClient());
            EXPECT_EQ(sent[i].flags, 2u);
            standin::MessageDecoder sound(core(), sent[i]);
            EXPECT_EQ(sound.Byte(), c.subType);
            EXPECT_EQ(sound.Byte(), 4);
            if (c.subType == 12) {
                EXPECT_EQ(sound.Long(), 30);
                EXPECT_EQ(sound.Vec().x, 0.0f);
            }
            EXPECT_TRUE(sound.AtEnd());
        }
    }
}

TEST_F(ServerSoundTest, ImmediateRadioCallsGoOnceToTeamOrRange) {
    Start(kntest::TwoTeamWorld());
    Player* blue = JoinTeam(1, 0);
    Player* mate = JoinTeam(2, 0);
    Player* red = JoinTeam(3, 1);
    Player* far = Join(4, "Far");
    EyeAt(blue, 0.0f);
    // Far outside the 3000 unit range, so the team calls must reach this player by team alone and
    // the ranged call must miss him.
    EyeAt(mate, 5000.0f);
    EyeAt(red, 2999.0f);
    EyeAt(far, 3001.0f);
    Forget();
    const uint8_t b = static_cast<uint8_t>(blue->GetPlayerIndex());
    ServerSoundUtil::SendRadioMessage(true, 3, blue);
    ServerSoundUtil::SendRadioMessage(true, 3, blue);  // the same call again: dropped
    ServerSoundUtil::SendRadioMessage(false, 4, blue);
    TeamMgr::GetTeam(0)->m_AlliedTeam = 1;
    ServerSoundUtil::SendRadioMessage(true, 3, blue);  // another call came between: sent
    const auto calls = RadioCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, 3);
    EXPECT_EQ(calls[0].speaker, b);
    // The dropped repeat is proved here: had it gone out, RadioCalls() would have folded it into
    // this entry and listed both clients twice.
    EXPECT_EQ(calls[0].to, (std::vector<ClientHandle>{blue->GetClient(), mate->GetClient()}));
    EXPECT_EQ(calls[1].kind, 4);
    EXPECT_EQ(calls[1].to, (std::vector<ClientHandle>{blue->GetClient(), red->GetClient()})) << "within 3000 units";
    EXPECT_EQ(calls[2].to, (std::vector<ClientHandle>{blue->GetClient(), mate->GetClient(), red->GetClient()}))
        << "the partner team too; the teamless player never matches a partner of -1";
}

TEST_F(ServerSoundTest, DelayedRadioCallsWaitInTheQueue) {
    Start(kntest::TwoTeamWorld());
    Player* players[5];
    for (uint32_t i = 0; i < 5; ++i) players[i] = JoinTeam(i + 1, 0);
    Forget();
    // Queued before any update: kept (the queue is zeroed with the module).
    ServerSoundUtil::SendRadioMessage(true, 12, players[0]);
    ServerSoundUtil::SendRadioMessage(true, 18, players[0]);  // same speaker waiting: dropped
    // Kinds 20 to 23. The four slots first hold 12, 20, 21 and 22; then 23 from players[4] takes
    // the first slot, so the queue empties as 23, 20, 21, 22.
    for (int i = 1; i < 5; ++i) ServerSoundUtil::SendRadioMessage(true, 19 + i, players[i]);  // the fifth overwrites the first
    ServerSoundUtil::UpdateRadioQueue(0.99f);
    EXPECT_TRUE(RadioCalls().empty()) << "at least a second's delay";
    ServerSoundUtil::UpdateRadioQueue(1.01f);
    const auto calls = RadioCalls();
    ASSERT_EQ(calls.size(), 4u);
    std::vector<uint8_t> kinds;
    for (const auto& call : calls) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{23, 20, 21, 22}));
    EXPECT_EQ(calls[0].speaker, players[4]->GetPlayerIndex());
    EXPECT_EQ(calls[0].to.size(), 5u);
}

TEST_F(ServerSoundTest, QueuedCallOfASpeakerWhoLeftIsDropped) {
    Start(kntest::TwoTeamWorld());
    ClientHandle client = nullptr;
    Player* speaker = Join(1, "Gone", &client);
    Send(client, MID_TEAM_CHANGE, Long(0));
    // A team mate who stays and could hear the call, so an empty result means it was dropped and
    // not that nobody was left to receive it.
    JoinTeam(2, 0);
    ServerSoundUtil::SendRadioMessage(true, 12, speaker);
    engine.RemoveClient(client);
    // The frame lets the departure run through before the call comes due; the speaker pointer must
    // not be used from here on.
    engine.RunFrame(kFrame);
    Forget();
    ServerSoundUtil::UpdateRadioQueue(2.5f);
    EXPECT_TRUE(RadioCalls().empty());
}

}  // namespace
