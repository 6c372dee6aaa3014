#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "object/voice_relay.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/object/match_world.h"

namespace {

// A stand-in ".v24" packet: 900 samples in 32 runs; only run `run` holds a
// level. A mix of such packets shows one level per speaker's run.
std::vector<uint8_t> RunPacket(int run, int8_t level = 1) {
    std::vector<uint8_t> packet(VoiceRelay::kPacketBytes, 0);
    packet[0] = 0x24;
    packet[1] = 900 & 0xff;
    packet[2] = 900 >> 8;
    packet[3 + run] = static_cast<uint8_t>(level);
    return packet;
}

class VoiceRelayTest : public kntest::MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        sndsys::Reset();
        sndsys::SetCallLogging(true);
        Settings("voip 1\n");
    }
    void TearDown() override {
        MatchWorld::TearDown();
        sndsys::Reset();
    }

    void Talk(Player* speaker, const std::vector<uint8_t>& packet) {
        VoiceRelay::ReceiveVoice(speaker, 1, packet.data(), static_cast<int32_t>(packet.size()));
    }

    // The level of the first run of each packet relayed to the listener.
    std::vector<int> FirstLevelsRelayedTo(const Player* listener) {
        std::vector<int> levels;
        for (const auto& h : Relayed())
            if (h.to == listener->GetClient()) levels.push_back(h.runs.at(0).second);
        return levels;
    }

    // The relayed packets: listener and the runs that carry a level (with their levels).
    struct Heard {
        ClientHandle to;
        std::vector<std::pair<int, int>> runs;
        std::vector<uint8_t> bytes;
    };
    std::vector<Heard> Relayed() {
        std::vector<Heard> heard;
        for (const auto& sent : Sent(MID_SOUND)) {
            standin::MessageDecoder m(core(), sent);
            if (m.Byte() != VoiceRelay::kVoiceSubType) continue;
            EXPECT_EQ(m.Byte(), 1);
            EXPECT_EQ(m.Byte(), VoiceRelay::kPacketBytes);
            EXPECT_EQ(sent.flags, 0x80u);
            Heard h{sent.client, {}, {}};
            for (int i = 0; i < VoiceRelay::kPacketBytes; ++i) h.bytes.push_back(m.Byte());
            EXPECT_TRUE(m.AtEnd());
            for (int run = 0; run < 32; ++run)
                if (h.bytes[3 + run]) h.runs.emplace_back(run, static_cast<int8_t>(h.bytes[3 + run]));
            heard.push_back(h);
        }
        return heard;
    }
    static int CallCount(const std::string& name) {
        const auto log = sndsys::CallLog();
        return static_cast<int>(std::count(log.begin(), log.end(), name));
    }
};

using Runs = std::vector<std::pair<int, int>>;

TEST_F(VoiceRelayTest, ListenersFollowTeamLifeStateAndTheOfficer) {
    Start(kntest::TwoTeamWorld());
    ASSERT_TRUE(VoiceRelay::IsInitialised());
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* down = JoinTeam(3, 0);
    Player* red = JoinTeam(4, 1);
    Player* officer = JoinTeam(5, 0);
    Player* lone = JoinTeam(6, 1);
    ASSERT_TRUE(a && b && down && red && officer && lone);
    for (Player* p : {a, b, red, officer, lone}) p->m_LifeState = 3;
    down->m_LifeState = 5;
    officer->m_Specialty = 7;
    const struct {
        const char* name;
        Player* speaker;
        std::vector<Player*> hear;
    } cases[] = {
        {"alive", a, {b, officer}},
        {"down: the down and the officer", down, {officer}},
        {"the officer: the whole team", officer, {a, b, down}},
        {"other team", red, {lone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        Talk(c.speaker, RunPacket(3));  // a lone talker is flushed at once
        const auto heard = Relayed();
        ASSERT_EQ(heard.size(), c.hear.size());
        for (size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].to, c.hear[i]->GetClient());
            EXPECT_EQ(heard[i].runs, (Runs{{3, 1}}));
        }
        VoiceRelay::EndTalk(c.speaker);
        EXPECT_EQ(VoiceRelay::SpeakerCount(), 0);
    }
}

TEST_F(VoiceRelayTest, MixesPerListenerAndEncodesEachDistinctSetOnce) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* c = JoinTeam(3, 0);
    Player* d = JoinTeam(4, 0);
    Player* alone = JoinTeam(5, 1);
    for (Player* p : {a, b, c, d, alone}) p->m_LifeState = 3;
    Talk(alone, RunPacket(5));  // a lone talker is flushed at once
    Forget();
    EXPECT_TRUE(Relayed().empty()) << "alone on its team: heard by no one";
    Talk(a, RunPacket(0));
    Talk(b, RunPacket(1));
    EXPECT_TRUE(Relayed().empty()) << "the red speaker has not spoken this period";
    const int32_t encodes = VoiceRelay::EncodeCount();
    Talk(alone, RunPacket(5));  // every speaker has a packet: flushed
    auto heard = Relayed();
    ASSERT_EQ(heard.size(), 4u) << "the lone red speaker is heard by no one";
    std::vector<std::pair<ClientHandle, Runs>> got;
    for (const auto& h : heard) got.emplace_back(h.to, h.runs);
    std::sort(got.begin(), got.end());
    std::vector<std::pair<ClientHandle, Runs>> want = {{a->GetClient(), {{1, 1}}},
                                                       {b->GetClient(), {{0, 1}}},
                                                       {c->GetClient(), {{0, 1}, {1, 1}}},
                                                       {d->GetClient(), {{0, 1}, {1, 1}}}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(VoiceRelay::EncodeCount() - encodes, 3) << "c and d hear the same mix: one encode";
}

TEST_F(VoiceRelayTest, OnlyLengthsOneTo35AreTaken) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    JoinTeam(2, 0);
    const uint8_t big[255] = {0x24};
    for (int32_t length : {0, 36, 255, -1}) {
        VoiceRelay::ReceiveVoice(a, 1, big, length);
        EXPECT_EQ(VoiceRelay::SpeakerCount(), 0) << length;
    }
    Forget();
    Talk(a, RunPacket(2));
    EXPECT_EQ(Relayed().size(), 1u) << "35 bytes";
    VoiceRelay::ReceiveVoice(a, 1, big, 1);
    EXPECT_EQ(Relayed().size(), 2u) << "a short packet is taken; it decodes to silence";
}

TEST_F(VoiceRelayTest, AFloodingSpeakerKeepsEightPendingAndTwelveASecond) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* listener = JoinTeam(3, 0);
    Forget();
    Talk(b, RunPacket(31));  // flushed at once; b then waits for its next packet
    for (int i = 1; i <= 20; ++i) Talk(a, RunPacket(0, static_cast<int8_t>(i)));
    // Packet 1 is this period's; 2-12 queued, the oldest three dropped; 13-20
    // over the rate.
    EXPECT_EQ(VoiceRelay::PendingCount(a), VoiceRelay::kMaxPending);
    Forget();
    Run(0.6f);  // b went silent: dropped; a's packets drain one a flush
    const std::vector<int> levels = FirstLevelsRelayedTo(listener);
    EXPECT_EQ(levels, (std::vector<int>{1, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(VoiceRelay::PendingCount(a), 0);
    Run(0.5f);
    Forget();
    Talk(a, RunPacket(0, 21));
    EXPECT_EQ(Relayed().size(), 2u) << "a new second";
}

// The packet count is kept per client index: a newcomer handed the index of a
// player who used up his second talks at once.
TEST_F(VoiceRelayTest, ANewcomerOnALeaversIndexStartsWithAFreshRate) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    Player* listener = JoinTeam(2, 0);
    const int32_t index = a->GetPlayerIndex();
    for (int i = 0; i < VoiceRelay::kPacketsPerSecond + 1; ++i) Talk(a, RunPacket(0));
    engine.RemoveClient(a->GetClient());
    Player* newcomer = JoinTeam(3, 0);
    ASSERT_EQ(newcomer->GetPlayerIndex(), index);
    Forget();
    Talk(newcomer, RunPacket(4));
    const auto heard = Relayed();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].to, listener->GetClient());
}

// A talk that ends while others talk: every packet it sent still reaches the
// listeners in order, the one of the period and those waiting behind it;
// leaving the world drops them.
TEST_F(VoiceRelayTest, PacketsSentBeforeATalkEndAreStillRelayed) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* listener = JoinTeam(3, 0);
    const struct {
        const char* name;
        int packets;
        bool leaves;
        std::vector<int> heard;
    } cases[] = {{"talk end with two waiting", 3, false, {1, 2, 3}},
                 {"talk end with none waiting", 1, false, {1}},
                 {"left the world", 3, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(1.1f);  // a fresh second for the rate and an empty relay
        ASSERT_EQ(VoiceRelay::SpeakerCount(), 0);
        Talk(b, RunPacket(31));  // flushed at once; b then waits for its next packet
        for (int level = 1; level <= c.packets; ++level) Talk(a, RunPacket(0, static_cast<int8_t>(level)));
        ASSERT_EQ(VoiceRelay::PendingCount(a), c.packets - 1);
        Forget();
        if (c.leaves) {
            engine.RemoveClient(a->GetClient());
        } else {
            VoiceRelay::EndTalk(a);
        }
        Run(0.6f);  // b went silent
        Run(0.6f);
        const std::vector<int> levels = FirstLevelsRelayedTo(listener);
        EXPECT_EQ(levels, c.heard);
        EXPECT_EQ(VoiceRelay::SpeakerCount(), 0);
    }
}

// A packet that comes after the talk's end waits behind the ones sent before
// it, and the talk stays ended: once they are relayed the speaker is gone and
// nobody waits for him.
TEST_F(VoiceRelayTest, APacketAfterATalkEndIsRelayedInOrderAndDoesNotReopenIt) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* listener = JoinTeam(3, 0);
    Talk(b, RunPacket(31));  // flushed at once; b then waits for its next packet
    for (int level = 1; level <= 3; ++level) Talk(a, RunPacket(0, static_cast<int8_t>(level)));
    VoiceRelay::EndTalk(a);
    Talk(a, RunPacket(0, 4));
    Forget();
    Run(0.6f);  // b went silent
    const std::vector<int> levels = FirstLevelsRelayedTo(listener);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(VoiceRelay::SpeakerCount(), 0);
    Forget();
    Talk(b, RunPacket(31));
    EXPECT_FALSE(Relayed().empty()) << "b waits for nobody";
}

// A later talk of the same speaker that ends while the first one's packets
// are still being relayed takes nothing of them along, with or without
// packets of its own.
TEST_F(VoiceRelayTest, ANextTalkEndingLeavesTheEarlierTalksPacketsInPlace) {
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    Player* b = JoinTeam(2, 0);
    Player* listener = JoinTeam(3, 0);
    const struct {
        const char* name;
        bool nextTalkSpeaks;
        std::vector<int> heard;
    } cases[] = {{"next talk with a packet", true, {1, 2, 3, 4}}, {"next talk without one", false, {1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(1.1f);  // a fresh second for the rate and an empty relay
        ASSERT_EQ(VoiceRelay::SpeakerCount(), 0);
        Forget();
        Talk(b, RunPacket(31));  // flushed at once; b then waits for its next packet
        for (int level = 1; level <= 3; ++level) Talk(a, RunPacket(0, static_cast<int8_t>(level)));
        VoiceRelay::EndTalk(a);  // 1 is this period's; 2 and 3 wait
        if (c.nextTalkSpeaks) Talk(a, RunPacket(0, 4));
        Talk(b, RunPacket(31));  // a flush: 1 is relayed, 2 taken for the next period
        VoiceRelay::EndTalk(a);
        Run(0.6f);
        Run(0.6f);
        Run(0.6f);
        std::vector<int> levels;
        for (const auto& h : Relayed())
            if (h.to == listener->GetClient())
                for (const auto& run : h.runs)
                    if (run.first == 0) levels.push_back(run.second);
        EXPECT_EQ(levels, c.heard);
        EXPECT_EQ(VoiceRelay::SpeakerCount(), 0);
    }
}

TEST_F(VoiceRelayTest, SpeakersOutsideThePlayerListOrLeavingAreDropped) {
    Start(kntest::TwoTeamWorld());
    std::vector<Player*> players;
    for (uint32_t i = 0; i < 24; ++i) players.push_back(JoinTeam(i + 1, static_cast<int32_t>(i % 2)));
    ASSERT_EQ(std::count(players.begin(), players.end(), nullptr), 0);
    Forget();
    Player stranger;  // not in the player list: no letter, no listeners
    stranger.m_Team = 0;
    stranger.SetPlayerIndex(30);
    Talk(&stranger, RunPacket(1));
    EXPECT_TRUE(Relayed().empty());
    VoiceRelay::EndTalk(&stranger);

    ClientHandle client = players[0]->GetClient();
    Talk(players[0], RunPacket(1));
    Talk(players[2], RunPacket(2));
    Talk(players[2], RunPacket(2));  // waits for players[0]'s next packet
    EXPECT_EQ(VoiceRelay::PendingCount(players[2]), 1);
    engine.RemoveClient(client);
    EXPECT_EQ(VoiceRelay::PendingCount(players[2]), 0) << "the leaver's going lets the rest catch up";
    EXPECT_EQ(VoiceRelay::SpeakerCount(), 1);
}

TEST_F(VoiceRelayTest, VoipOffDropsEverything) {
    Settings("voip 0\n");
    Start(kntest::TwoTeamWorld());
    Player* a = JoinTeam(1, 0);
    JoinTeam(2, 0);
    Forget();
    Talk(a, RunPacket(1));
    EXPECT_TRUE(Relayed().empty());
    EXPECT_EQ(VoiceRelay::SpeakerCount(), 0);
}

// A joiner is told voice is on only when the relay runs: without the codec the
// server drops every packet, and a client told otherwise would talk to no one.
TEST_F(VoiceRelayTest, JoinersAreToldVoiceIsOnOnlyWhenItIsRelayed) {
    const struct {
        const char* name;
        const char* voip;
        bool codecMissing;
        uint8_t told;
    } cases[] = {{"relayed", "voip 1\n", false, 1}, {"no codec", "voip 1\n", true, 0}, {"voip off", "voip 0\n", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sndsys::Reset();
        sndsys::SetCodecLookupFails(c.codecMissing);
        Settings(c.voip);
        Start(kntest::TwoTeamWorld());
        ASSERT_NE(Join(1, "Ann"), nullptr);
        const auto joined = Sent(MID_CLIENT_JOINED);
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_EQ(joined[0].bytes.back(), c.told) << "index, allowuploads, voip";
    }
}

TEST_F(VoiceRelayTest, TheLibraryIsStartedAndShutOnceByTheRelayThatStartedIt) {
    const struct {
        int32_t gameType;
        bool lookupFails;
        int startups;
        bool initialised;
    } cases[] = {{0, false, 1, true}, {4, false, 0, true}, {0, true, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameType);
        sndsys::Reset();
        sndsys::SetCallLogging(true);
        sndsys::SetCodecLookupFails(c.lookupFails);
        core().ClearConsoleLines();
        Load(kntest::TwoTeamWorld(), c.gameType);
        EXPECT_EQ(VoiceRelay::IsInitialised(), c.initialised);
        EXPECT_EQ(CallCount("AIL_startup"), c.startups);
        size_t lines = 0;
        for (const auto& line : core().ConsoleLines()) lines += line.find("VoiceRelay::Init") != std::string::npos;
        EXPECT_EQ(lines, c.lookupFails ? 1u : 0u);
        Load(kntest::TwoTeamWorld(), c.gameType);  // the shell is replaced: shut down, started again
        Start(kntest::TwoTeamWorld(), c.gameType);
        engine.SetShell(nullptr);
        delete m_shell;
        m_shell = nullptr;
        EXPECT_EQ(CallCount("AIL_shutdown"), CallCount("AIL_startup"));
        EXPECT_FALSE(VoiceRelay::IsInitialised());
    }
}

}  // namespace
