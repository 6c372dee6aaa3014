/*
 * Drives a QueryReporter by itself, with fixed answer callbacks and a clock that moves only when a
 * test moves it. Parse hands a query text straight to ParseQuery and returns what the send hook
 * recorded, while the budget and heartbeat tests send real datagrams over loopback and let
 * ProcessQueries or Process read them. Init sets the query id to 1 and each query raises it before
 * it is answered, so the ids expected in a test depend on the order of its queries. The hooks
 * write into globals of this test program, which have to be emptied before a new measurement.
 */
#include "serverlist/query_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/os_ticks.h"
#include "serverlist/challenge.h"
#include "tests/support/fake_master.h"

namespace {

// Answers of fixed texts; the players' answer carries a name given by the test.
std::string g_QueryPlayerName = "Ann";
void QBasic(char* out, int32_t size, void*) { QueryReporter::AppendFormat(out, size, "\\gamename\\kestrane"); }
void QInfo(char* out, int32_t size, void*) { QueryReporter::AppendFormat(out, size, "\\hostname\\Box"); }
void QRules(char* out, int32_t size, void*) { QueryReporter::AppendFormat(out, size, "\\timelimit\\30"); }
void QPlayers(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\player_0\\");
    // The name goes through AppendValue, which turns its backslashes into slashes, so that a name
    // cannot open a key of its own.
    QueryReporter::AppendValue(out, size, g_QueryPlayerName.c_str());
}

std::vector<std::string> g_QuerySent;
void RecordQuerySend(const char* data, int32_t length, const os::SocketAddress&, void*) {
    // Takes exactly the given length, so the record does not depend on a terminator and shows any
    // byte sent too many.
    g_QuerySent.emplace_back(data, static_cast<size_t>(length));
}

class QueryReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is a member of the fixture, so TearDown has to take it out of the global tick
        // source before the fixture is destroyed.
        os::SetTickSource(&m_ticks);
        g_QuerySent.clear();
        g_QueryPlayerName = "Ann";
    }
    void TearDown() override {
        m_reporter.CloseSockets();
        os::SetTickSource(nullptr);
    }
    QueryReporter::Setup MakeSetup(const std::string& master = "", const char* key = "abcdef") {
        // The setup holds only a pointer to the master's text, so the fixture keeps the string
        // alive. The next MakeSetup call overwrites it, also for a setup made earlier.
        m_master = master;
        QueryReporter::Setup setup;
        setup.basePort = 0;
        setup.secretKey = key;
        setup.master = m_master.c_str();
        // The slot order is the order in a full reply: basic, info, rules, players.
        setup.answers[0] = QBasic;
        setup.answers[1] = QInfo;
        setup.answers[2] = QRules;
        setup.answers[3] = QPlayers;
        setup.report = [](const char* line, void* user) { static_cast<QueryReporterTest*>(user)->m_lines.push_back(line); };
        setup.user = this;
        return setup;
    }
    // Goes round the sockets, with an all-zero sender address. The clock need not move between
    // calls: the buffer test below makes 57 of them at one reading and expects a reply to each.
    // The hook stays set afterwards, so a test that wants real sends has to clear it.
    std::vector<std::string> Parse(const std::string& query) {
        g_QuerySent.clear();
        m_reporter.SetSendHook(RecordQuerySend, nullptr);
        m_reporter.ParseQuery(query.c_str(), os::SocketAddress{});
        return g_QuerySent;
    }

    os::FixedTicks m_ticks;
    QueryReporter m_reporter;
    std::string m_master;
    std::vector<std::string> m_lines;
};

TEST(QueryChallenge, CipherAndBase64WithoutPadding) {
    const struct {
        const char* key;
        const char* data;
        const char* encoded;
    } cases[] = {
        {"", "ab", "YWIA"}, {"", "abc", "YWJj"}, {"", "", ""}, {"abcdef", "challenge", "HYIp9P53yoNZ"}, {"Kx7q2Z", "x", "NgAA"}, {"abcdef", "x", "EgAA"},
    };
    for (const auto& c : cases) {
        // The cipher works in place, so each text is first copied into a writable buffer. A lone
        // byte still encodes to four characters: "x" under the key abcdef gives EgAA, with letters
        // A where standard Base64 puts equals signs.
        uint8_t data[32];
        const size_t length = std::strlen(c.data);
        std::memcpy(data, c.data, length);
        SDK_EncipherChallenge(reinterpret_cast<const uint8_t*>(c.key), std::strlen(c.key), data, length);
        char out[64];
        EXPECT_EQ(SDK_Base64Encode(data, length, out), std::strlen(c.encoded));
        EXPECT_STREQ(out, c.encoded) << c.key << " " << c.data;
    }
}

TEST_F(QueryReporterTest, QueriesAreAnsweredEachAnswerOnce) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    const std::string all = "\\gamename\\kestrane\\hostname\\Box\\timelimit\\30\\player_0\\Ann";
    const struct {
        const char* name;
        std::string query;
        std::vector<std::string> packets;  // query ids count up from 2
    } cases[] = {
        {"status", "\\status\\", {all + "\\final\\\\queryid\\2.1"}},
        {"packets", "\\packets\\",
         {"\\gamename\\kestrane\\queryid\\3.1", "\\hostname\\Box\\queryid\\3.2", "\\timelimit\\30\\queryid\\3.3",
          "\\player_0\\Ann\\final\\\\queryid\\3.4"}},
        {"overlapping keywords", "\\basic\\\\status\\\\info\\\\players\\", {all + "\\final\\\\queryid\\4.1"}},
        {"echo", "\\echo\\abc\\", {"\\echo\\abc\\final\\\\queryid\\5.1"}},
        {"empty challenge", "\\secure\\\\", {"\\final\\\\queryid\\6.1"}},
        {"challenge", "\\secure\\challenge\\", {"\\validate\\HYIp9P53yoNZ\\final\\\\queryid\\7.1"}},
        {"challenge of 129", "\\basic\\\\secure\\" + std::string(129, 'c') + "\\", {}},
        {"challenge of 128", "\\secure\\" + std::string(128, 'c') + "\\", {}},
    };
    // The cases run on one reporter, so each takes the next query id, whether it is answered or
    // not; moving a case changes the ids of those after it. The number after the dot counts the
    // packets of one reply.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = Parse(c.query);
        if (std::string(c.name) == "challenge of 128") {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].find("\\validate\\"), 0u);
            continue;
        }
        EXPECT_EQ(sent, c.packets);
    }
}

TEST_F(QueryReporterTest, NamesCannotForgeKeysAndLongRepliesSplitAtKeys) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    g_QueryPlayerName = "a\\final\\";
    auto sent = Parse("\\players\\");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "\\player_0\\a/final/\\final\\\\queryid\\2.1");

    // 120 players of ~30 characters: split into packets at key boundaries, at most five.
    g_QueryPlayerName = std::string(600, 'n');
    QueryReporter::Setup setup = MakeSetup();
    // Written out in full this answer has 4,290 characters: 10 entries of 20, 90 of 21 and 100 of
    // 22.
    setup.answers[3] = [](char* out, int32_t size, void*) {
        for (int i = 0; i < 200; ++i) QueryReporter::AppendFormat(out, size, "\\player_%d\\%s", i, "nnnnnnnnnn");
    };
    // A second Init starts the query ids over, which is why the packets below carry 2 again.
    ASSERT_EQ(m_reporter.Init(setup), QueryReporter::kStarted);
    sent = Parse("\\packets\\\\echo\\" + std::string(200, 'e') + "\\");
    ASSERT_LE(sent.size(), 5u);
    ASSERT_GE(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        const std::string id = "\\queryid\\2." + std::to_string(i + 1);
        ASSERT_GE(sent[i].size(), id.size());
        EXPECT_EQ(sent[i].substr(sent[i].size() - id.size()), id);
        // The size limit holds for the text in front of the query id, the end mark included; the
        // id comes on top of it.
        EXPECT_LE(sent[i].size() - id.size(), static_cast<size_t>(QueryReporter::kMaxReply));
        EXPECT_EQ(sent[i].find("\\final\\") != std::string::npos, i + 1 == sent.size());
        // A packet that began in the middle of a key or value would not start with a backslash.
        EXPECT_EQ(sent[i][0], '\\');
    }
}

// The pairs of one packet as a server list reads them: tokens after the
// first backslash, taken two by two.
std::vector<std::string> PacketKeys(const std::string& packet) {
    std::vector<std::string> tokens, keys;
    size_t at = 1;
    // An empty value must give an empty token, or keys and values change places from there on.
    // \final\\queryid\2.1 gives final, an empty token, queryid and 2.1, so the keys are final and
    // queryid. Letting at reach the size does the same for a packet that ends in a backslash.
    while (at <= packet.size()) {
        const size_t next = packet.find('\\', at);
        tokens.push_back(packet.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    for (size_t i = 0; i < tokens.size(); i += 2) keys.push_back(tokens[i]);
    return keys;
}

// A full server's player answer fills the answer buffer and is cut wherever
// its last entry happens to end: the reply still ends on the end mark as a
// key, and no cut key (such as "ping_2" of "ping_25") reaches the list.
TEST_F(QueryReporterTest, AnAnswerCutByItsBufferKeepsKeysAndEndMark) {
    // Static, so that the answer callback can read it without a capture; it gets nothing from the
    // test through its arguments.
    static int s_NameLength = 1;
    QueryReporter::Setup setup = MakeSetup();
    setup.answers[3] = [](char* out, int32_t size, void*) {
        const std::string name(static_cast<size_t>(s_NameLength), 'n');
        // The entry of a two-digit player has 36 characters plus the name, so 37 to 55 over the
        // lengths tried. Each longer name shifts the entries against the end of the buffer, and
        // the cut falls in a different place.
        for (int i = 0; i < 36; ++i)
            QueryReporter::AppendFormat(out, size, "\\player_%d\\%s\\frags_%d\\%d\\ping_%d\\%d", i, name.c_str(), i,
                                        -99, i, 999);
    };
    ASSERT_EQ(m_reporter.Init(setup), QueryReporter::kStarted);
    for (s_NameLength = 1; s_NameLength <= 19; ++s_NameLength) {
        for (const char* query : {"\\status\\", "\\players\\", "\\packets\\"}) {
            SCOPED_TRACE(std::string(query) + " names of " + std::to_string(s_NameLength));
            const auto sent = Parse(query);
            ASSERT_FALSE(sent.empty());
            // Kept over all packets of one reply, so an entry that continues in the next packet is
            // still compared with its own player.
            int player = -1;
            for (size_t p = 0; p < sent.size(); ++p) {
                const auto keys = PacketKeys(sent[p]);
                ASSERT_FALSE(keys.empty());
                // A key left without its value would pair up with the next token, and queryid
                // would then be read as a value.
                EXPECT_EQ(keys.back(), "queryid") << sent[p];
                EXPECT_EQ(std::count(keys.begin(), keys.end(), "final"), p + 1 == sent.size() ? 1 : 0) << sent[p];
                for (const std::string& key : keys) {
                    const size_t under = key.rfind('_');
                    if (under == std::string::npos) continue;
                    const std::string stem = key.substr(0, under);
                    ASSERT_TRUE(stem == "player" || stem == "frags" || stem == "ping") << key;
                    const int index = std::stoi(key.substr(under + 1));
                    // Players come in order and an entry's keys name its player:
                    // a cut key would name a lower one.
                    if (stem == "player") {
                        EXPECT_GT(index, player) << key;
                        player = index;
                    } else {
                        EXPECT_EQ(index, player) << key;
                    }
                }
            }
        }
    }
}

// A query sent under another server's address has its reply land there, and
// every reply ends in its query id: read as a query, it must not be answered,
// or the two servers answer each other for good.
TEST_F(QueryReporterTest, AnotherServersReplyIsNotAnswered) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    for (const char* reply : {"\\final\\\\queryid\\3.1", "\\echo\\x\\final\\\\queryid\\3.1",
                              "\\hostname\\status\\numplayers\\0\\final\\\\queryid\\3.1",
                              "\\player_0\\Ann\\queryid\\3.1"}) {
        EXPECT_TRUE(Parse(reply).empty()) << reply;
    }
    EXPECT_EQ(Parse("\\basic\\").size(), 1u) << "queries are still answered";

    // Two servers on loopback, and one forged echo query: the first server's
    // reply reaches the second, which must leave it there.
    auto other = std::make_unique<QueryReporter>();
    ASSERT_EQ(other->Init(MakeSetup()), QueryReporter::kStarted);
    // Starting again puts the query id back to 1, so the forged query alone brings it to 2 at the
    // end.
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    // Without the hook the replies leave through the real socket and can reach the other reporter.
    m_reporter.SetSendHook(nullptr, nullptr);
    m_ticks.now = 1000;
    // The sender's address given here is the other reporter's own, so the reply goes to its port.
    m_reporter.ParseQuery("\\echo\\x\\", os::SocketAddress{os::kLoopbackAddress, other->GetPort()});
    for (int second = 0; second < 30; ++second) {
        m_ticks.now += 1000;  // each side's budget refilled
        other->ProcessQueries();
        m_reporter.ProcessQueries();
    }
    EXPECT_EQ(other->GetQueryId(), 1) << "the reply was answered";
    EXPECT_EQ(m_reporter.GetQueryId(), 2) << "the forged query only";
    other->CloseSockets();
}

// A long run of queries reaches the largest id: the count goes on from 1,
// never into negative ids. A query left unanswered (its challenge too long)
// counts as well.
TEST_F(QueryReporterTest, TheQueryIdWrapsToOne) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    // One below the largest id: the first query takes 2147483647, the refused one wraps to 1 and
    // the last one gets 2.
    m_reporter.SetQueryId(2147483646);
    EXPECT_EQ(Parse("\\echo\\a\\"), std::vector<std::string>{"\\echo\\a\\final\\\\queryid\\2147483647.1"});
    EXPECT_TRUE(Parse("\\secure\\" + std::string(QueryReporter::kMaxChallenge + 1, 'c') + "\\").empty());
    EXPECT_EQ(m_reporter.GetQueryId(), 1);
    EXPECT_EQ(Parse("\\echo\\b\\"), std::vector<std::string>{"\\echo\\b\\final\\\\queryid\\2.1"});
}

// One datagram from a loopback address of its own (127.a.b.c for the number).
void SendFrom(uint32_t host, const std::string& query, uint16_t port) {
    // The socket closes when the function returns, so thousands of sender addresses need only one
    // open socket at a time. The replies to them are therefore counted in the send hook and not
    // read back.
    kntest::LoopbackPeer peer(host);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(peer.Bound()) << peer.Text();
    peer.SendTo(query, port);
}

struct SentPacket {
    uint32_t tick;
    uint32_t to;
};
std::vector<SentPacket> g_Packets;
void RecordPacket(const char*, int32_t, const os::SocketAddress& to, void*) {
    // The time comes from the injected clock, so a rate is measured in the test's milliseconds
    // however long the run really takes.
    g_Packets.push_back({os::GetTickCount(), to.address});
}

// The most packets sent within any 1000 ms.
size_t MostInASecond(const std::vector<SentPacket>& packets) {
    size_t most = 0;
    // Slides a window over the packets, which must be in time order. Ticks 0, 500 and 1000 give 2,
    // because 0 and 1000 are a full second apart and the first drops out. The inner loop stops at
    // the latest when first reaches last, where the difference is 0.
    for (size_t first = 0, last = 0; last < packets.size(); ++last) {
        while (packets[last].tick - packets[first].tick >= 1000) ++first;
        most = std::max(most, last - first + 1);
    }
    return most;
}

TEST_F(QueryReporterTest, OneFloodingAddressSpendsOnlyItsOwnBudget) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    const uint16_t port = m_reporter.GetPort();
    kntest::LoopbackPeer flood(1);
    std::vector<std::unique_ptr<kntest::LoopbackPeer>> honest;
    for (uint32_t host = 2; host < 36; ++host) honest.push_back(std::make_unique<kntest::LoopbackPeer>(host));
    // 70 frames of 33 ms: 66 flood datagrams a frame (2,000 a second) and one
    // honest query every other frame from another address.
    m_ticks.now = 5000;
    size_t floodAnswered = 0;
    for (int frame = 0; frame < 70; ++frame) {
        for (int i = 0; i < 66; ++i) flood.SendTo("\\basic\\", port);
        // The odd frames from 1 to 69 are 35, one more than the 34 honest peers, so the size check
        // keeps the last one from reading past the vector.
        if (frame % 2 == 1 && frame / 2 < static_cast<int>(honest.size())) honest[frame / 2]->SendTo("\\echo\\x\\", port);
        m_reporter.ProcessQueries();
        floodAnswered += flood.Drain().size();
        m_ticks.now += 33;
    }
    size_t honestAnswered = 0;
    for (auto& peer : honest) honestAnswered += peer->Drain().size();
    EXPECT_EQ(honestAnswered, honest.size()) << "at least 80 % are needed; none is lost";
    // The last read is at 69 times 33, or 2,277 ms after the first, so two whole seconds have
    // added two replies to the burst of ten.
    EXPECT_EQ(floodAnswered, 12u) << "a burst of 10 and one a second for 2.3 s";
    // The first frame already drops queries and reports it; the other two lines fall in the two
    // seconds that follow.
    EXPECT_EQ(m_lines.size(), 3u) << "one console line a second for the dropped ones";
}

TEST_F(QueryReporterTest, RotatingAddressesGetNoMoreThanTheOverallBudget) {
    const struct {
        const char* query;
        size_t packetsPerReply;
    } cases[] = {{"\\status\\", 1}, {"\\packets\\", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
        m_reporter.SetSendHook(RecordPacket, nullptr);
        // The clock is set back for the second query, and packets kept from the first would break
        // the time order MostInASecond needs.
        g_Packets.clear();
        // 1,000 addresses in turn, 1,000 queries a second, for five seconds.
        m_ticks.now = 20000;
        uint32_t next = 0;
        for (int frame = 0; frame < 150; ++frame) {
            // 33 queries in each frame of 33 ms over 1,000 addresses is about one a second from
            // each, so the overall budget has to do the limiting and not the budget of a single
            // address.
            for (int i = 0; i < 33; ++i, ++next) SendFrom(1 + next % 1000, c.query, m_reporter.GetPort());
            m_reporter.ProcessQueries();
            m_ticks.now += 33;
        }
        EXPECT_LE(MostInASecond(g_Packets), static_cast<size_t>(QueryReporter::kRepliesPerSecond));
        // Counts only four of the nearly five seconds, and allows for each to end with less left
        // than the largest reply needs.
        EXPECT_GE(g_Packets.size(), 4 * (QueryReporter::kRepliesPerSecond - QueryReporter::kMaxPacketsPerQuery))
            << "the budget is spent, not starved";
        // A remainder would mean that the budget ran out in the middle of a reply.
        EXPECT_EQ(g_Packets.size() % c.packetsPerReply, 0u) << "replies go whole";
    }
}

TEST_F(QueryReporterTest, AnAddressKeepsItsBudgetWhileThousandsOfOthersQuery) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    m_reporter.SetSendHook(RecordPacket, nullptr);
    const uint16_t port = m_reporter.GetPort();
    const uint32_t spent = kntest::LoopbackPeer::LoopbackHost(1);
    m_ticks.now = 1000;
    // Uses up the whole burst of this address at one clock reading, before the others come.
    for (int i = 0; i < QueryReporter::kSourceBurst; ++i) SendFrom(1, "\\echo\\a\\", port);
    m_reporter.ProcessQueries();
    // More addresses than the table holds, a batch a frame; replies are
    // budgeted, the addresses' slots are what is tested.
    for (uint32_t host = 2; host < 2 + 5000; ++host) {
        SendFrom(host, "\\echo\\b\\", port);
        // Fifty batches of 2 ms add 100 ms. With the 2,000 ms below, the first address has waited
        // 2,100 ms, which earns two replies at one a second.
        if (host % 100 == 0) {
            m_reporter.ProcessQueries();
            m_ticks.now += 2;
        }
    }
    m_reporter.ProcessQueries();
    m_ticks.now += 2000;  // the overall budget back; two queries' worth for the spent address
    for (int i = 0; i < 5; ++i) SendFrom(1, "\\echo\\a\\", port);
    // Emptied after the waiting queries were handled, so that only the replies to the last five
    // are counted. An address that had been forgotten would get all five from a new burst.
    g_Packets.clear();
    m_reporter.ProcessQueries();
    size_t toSpent = 0;
    for (const SentPacket& packet : g_Packets) toSpent += packet.to == spent;
    EXPECT_EQ(toSpent, 2u) << "no fresh burst after 5,000 others";
}

TEST_F(QueryReporterTest, HeartbeatsAcrossTheTickWrap) {
    kntest::FakeMaster master;
    m_ticks.now = 0xffffffffu - 100000u;
    ASSERT_EQ(m_reporter.Init(MakeSetup(master.Text())), QueryReporter::kStarted);
    const std::string beat = "\\heartbeat\\" + std::to_string(m_reporter.GetPort()) + "\\gamename\\kestrane";
    // This heartbeat goes out at once and is not one of the ten quick ones counted below.
    m_reporter.SendStateChanged();  // the world load
    EXPECT_EQ(master.Drain(), std::vector<std::string>{beat + "\\statechanged\\1"});
    const uint32_t start = m_ticks.now;
    int quick = 0;
    // Two steps more than there are quick heartbeats, so the loop also shows that they stop after
    // the tenth.
    for (int step = 0; step < 12; ++step) {
        m_ticks.now += 30001;  // crosses 2^32 at the fourth
        m_reporter.Process();
        for (const auto& got : master.Drain()) {
            EXPECT_EQ(got, beat + "\\statechanged\\1");
            ++quick;
        }
    }
    EXPECT_EQ(quick, 10) << "ten quick heartbeats, 30 s apart";
    // The tenth quick heartbeat went out at start + 10 * 30001, and the ordinary interval is
    // measured from there. The loop left the clock at start + 12 * 30001, so this still moves it
    // forward.
    m_ticks.now = start + 10 * 30001 + 300000;
    m_reporter.Process();
    EXPECT_TRUE(master.Drain().empty()) << "300 s after the tenth is not yet more than 300 s";
    m_ticks.now += 1;
    m_reporter.Process();
    EXPECT_EQ(master.Drain(), std::vector<std::string>{beat});

    // A query stops the quick heartbeats of a later world load.
    m_reporter.SendStateChanged();
    // Takes away the heartbeat just sent, so that the next Drain holds only the reply to the
    // challenge.
    master.Drain();
    master.SendSecure("x", m_reporter.GetPort());
    m_reporter.Process();
    // The same key and text as in the cipher table above, hence EgAA. The id is 2 because
    // heartbeats do not count as queries.
    EXPECT_EQ(master.Drain(), std::vector<std::string>{"\\validate\\EgAA\\final\\\\queryid\\2.1"}) << "keyed";
    EXPECT_EQ(m_reporter.GetStateChangeCounter(), 0);
}

TEST_F(QueryReporterTest, EmptyKeyAndHost) {
    kntest::FakeMaster master;
    ASSERT_EQ(m_reporter.Init(MakeSetup("", "")), QueryReporter::kStarted);
    EXPECT_FALSE(m_reporter.HasMaster());
    m_reporter.SendStateChanged();
    m_reporter.Process();
    // The setup never named this master; here it is just a peer that asks. The single packet it
    // gets is the answer to this query, so the state change before it sent nothing.
    master.SendSecure("x", m_reporter.GetPort());
    m_reporter.Process();
    EXPECT_EQ(master.Drain(), std::vector<std::string>{"\\final\\\\queryid\\2.1"}) << "no validate, no heartbeat";
}

TEST_F(QueryReporterTest, PortsAreTriedFromTheBase) {
    kntest::LoopbackPeer holder;
    QueryReporter::Setup setup = MakeSetup();
    setup.localAddress = "127.0.0.1";  // read as any
    setup.basePort = holder.Address().port;
    os::UdpSocket any;
    any.Open();
    // Either outcome will do: whether this bind succeeds or is refused because of the peer, the
    // base port is taken when Init tries it, and the reporter has to move on to the next one.
    if (!any.Bind(os::SocketAddress{0, holder.Address().port})) {
        // The loopback peer holds the port only on 127.0.0.1; hold it on any too.
    }
    ASSERT_EQ(m_reporter.Init(setup), QueryReporter::kStarted);
    EXPECT_EQ(m_reporter.GetPort(), holder.Address().port + 1);
}

}  // namespace
