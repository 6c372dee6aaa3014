#include "serverlist/query_reporter.h"

#include <gtest/gtest.h>

#include <cstring>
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
    QueryReporter::AppendValue(out, size, g_QueryPlayerName.c_str());
}

std::vector<std::string> g_QuerySent;
void RecordQuerySend(const char* data, int32_t length, const os::SocketAddress&, void*) {
    g_QuerySent.emplace_back(data, static_cast<size_t>(length));
}

class QueryReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::SetTickSource(&m_ticks);
        g_QuerySent.clear();
        g_QueryPlayerName = "Ann";
    }
    void TearDown() override {
        m_reporter.CloseSockets();
        os::SetTickSource(nullptr);
    }
    QueryReporter::Setup MakeSetup(const std::string& master = "", const char* key = "abcdef") {
        m_master = master;
        QueryReporter::Setup setup;
        setup.basePort = 0;
        setup.secretKey = key;
        setup.master = m_master.c_str();
        setup.answers[0] = QBasic;
        setup.answers[1] = QInfo;
        setup.answers[2] = QRules;
        setup.answers[3] = QPlayers;
        setup.report = [](const char* line, void* user) { static_cast<QueryReporterTest*>(user)->m_lines.push_back(line); };
        setup.user = this;
        return setup;
    }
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
    setup.answers[3] = [](char* out, int32_t size, void*) {
        for (int i = 0; i < 200; ++i) QueryReporter::AppendFormat(out, size, "\\player_%d\\%s", i, "nnnnnnnnnn");
    };
    ASSERT_EQ(m_reporter.Init(setup), QueryReporter::kStarted);
    sent = Parse("\\packets\\\\echo\\" + std::string(200, 'e') + "\\");
    ASSERT_LE(sent.size(), 5u);
    ASSERT_GE(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        const std::string id = "\\queryid\\2." + std::to_string(i + 1);
        ASSERT_GE(sent[i].size(), id.size());
        EXPECT_EQ(sent[i].substr(sent[i].size() - id.size()), id);
        EXPECT_LE(sent[i].size() - id.size(), static_cast<size_t>(QueryReporter::kMaxReply));
        EXPECT_EQ(sent[i].find("\\final\\") != std::string::npos, i + 1 == sent.size());
        EXPECT_EQ(sent[i][0], '\\');
    }
}

TEST_F(QueryReporterTest, LoopbackQueriesAreReadThirtyTwoAFrameWithinBudgets) {
    ASSERT_EQ(m_reporter.Init(MakeSetup()), QueryReporter::kStarted);
    ASSERT_NE(m_reporter.GetPort(), 0);
    kntest::LoopbackPeer flood(1), other(2);
    m_ticks.now = 5000;
    for (int i = 0; i < 100; ++i) flood.SendTo("\\basic\\", m_reporter.GetPort());
    m_reporter.ProcessQueries();
    EXPECT_EQ(flood.Drain().size(), 10u) << "a burst of 10 per source";
    EXPECT_EQ(m_lines.size(), 1u) << "one console line for the dropped ones";
    other.SendTo("\\echo\\x\\", m_reporter.GetPort());
    m_reporter.ProcessQueries();  // 32 more of the flood, all over budget
    EXPECT_TRUE(other.Drain().empty()) << "no more than 32 datagrams a frame";
    m_reporter.ProcessQueries();  // the last 36: the flood's 4 dropped, the other source answered
    m_reporter.ProcessQueries();
    EXPECT_EQ(other.Drain(), std::vector<std::string>{"\\echo\\x\\final\\\\queryid\\12.1"});
    EXPECT_EQ(m_lines.size(), 1u) << "at most one line a second";
    m_ticks.now += 1000;  // one more query's worth for the flood
    for (int i = 0; i < 3; ++i) flood.SendTo("\\basic\\", m_reporter.GetPort());
    m_reporter.ProcessQueries();
    EXPECT_EQ(flood.Drain().size(), 1u);
    EXPECT_EQ(m_lines.size(), 2u);
}

TEST_F(QueryReporterTest, HeartbeatsAcrossTheTickWrap) {
    kntest::FakeMaster master;
    m_ticks.now = 0xffffffffu - 100000u;
    ASSERT_EQ(m_reporter.Init(MakeSetup(master.Text())), QueryReporter::kStarted);
    const std::string beat = "\\heartbeat\\" + std::to_string(m_reporter.GetPort()) + "\\gamename\\kestrane";
    m_reporter.SendStateChanged();  // the world load
    EXPECT_EQ(master.Drain(), std::vector<std::string>{beat + "\\statechanged\\1"});
    const uint32_t start = m_ticks.now;
    int quick = 0;
    for (int step = 0; step < 12; ++step) {
        m_ticks.now += 30001;  // crosses 2^32 at the fourth
        m_reporter.Process();
        for (const auto& got : master.Drain()) {
            EXPECT_EQ(got, beat + "\\statechanged\\1");
            ++quick;
        }
    }
    EXPECT_EQ(quick, 10) << "ten quick heartbeats, 30 s apart";
    m_ticks.now = start + 10 * 30001 + 300000;
    m_reporter.Process();
    EXPECT_TRUE(master.Drain().empty()) << "300 s after the tenth is not yet more than 300 s";
    m_ticks.now += 1;
    m_reporter.Process();
    EXPECT_EQ(master.Drain(), std::vector<std::string>{beat});

    // A query stops the quick heartbeats of a later world load.
    m_reporter.SendStateChanged();
    master.Drain();
    master.SendSecure("x", m_reporter.GetPort());
    m_reporter.Process();
    EXPECT_EQ(master.Drain(), std::vector<std::string>{"\\validate\\EgAA\\final\\\\queryid\\2.1"}) << "keyed";
    EXPECT_EQ(m_reporter.GetStateChangeCounter(), 0);
}

TEST_F(QueryReporterTest, EmptyKeyAndHost) {
    kntest::FakeMaster master;
    ASSERT_EQ(m_reporter.Init(MakeSetup("", "")), QueryReporter::kStarted);
    EXPECT_FALSE(m_reporter.HasMaster());
    m_reporter.SendStateChanged();
    m_reporter.Process();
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
    if (!any.Bind(os::SocketAddress{0, holder.Address().port})) {
        // The loopback peer holds the port only on 127.0.0.1; hold it on any too.
    }
    ASSERT_EQ(m_reporter.Init(setup), QueryReporter::kStarted);
    EXPECT_EQ(m_reporter.GetPort(), holder.Address().port + 1);
}

}  // namespace
