#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serverlist/query_reporter.h"
#include "tests/object/match_world.h"
#include "tests/support/fake_master.h"

namespace {

class QueryHooksTest : public kntest::MatchWorld {};

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(QueryHooksTest, StatusOverLoopbackWithAForgedName) {
    Settings("hostname \"Box\\\\final\\\\\"\nmaxplayers 16\n");
    Start(kntest::TwoTeamWorld(), kGameTypeMultiplayer, "worlds\\dir/match");
    engine.SetHostPort(28123);  // as a host start naming that port
    ASSERT_NE(m_shell->m_pQueryHooks, nullptr);
    ASSERT_TRUE(m_shell->m_pQueryHooks->m_Started);
    Player* ann = JoinTeam(1, 0);
    Player* forger = JoinTeam(2, 1);
    ann->SetName("Ann");
    forger->SetName("a\\final\\");
    forger->m_Frags = 5;
    forger->m_Deaths = 7;

    kntest::LoopbackPeer browser;
    browser.SendTo("\\status\\", g_QueryReporter.GetPort());
    engine.RunFrame(kFrame);
    const auto replies = browser.Drain();
    ASSERT_EQ(replies.size(), 1u);
    const std::string& reply = replies[0];
    EXPECT_EQ(reply.find("\\gamename\\kestrane\\gamever\\2.0\\location\\0\\hostname\\"), 0u);
    EXPECT_NE(reply.find("\\hostport\\28123\\mapname\\"), std::string::npos) << "the hosted port, not the query port's";
    EXPECT_NE(reply.find("\\mapname\\match\\gametype\\kestrane\\numplayers\\2\\maxplayers\\16\\gamemode\\openplaying"
                         "\\password\\0\\timeleft\\"),
              std::string::npos);
    EXPECT_NE(reply.find("\\fraglimit\\1\\teamplay\\1\\admin\\"), std::string::npos);
    EXPECT_NE(reply.find("\\player_" + std::to_string(forger->GetPlayerIndex()) + "\\a/final/\\frags_" +
                         std::to_string(forger->GetPlayerIndex()) + "\\-2\\ping_"),
              std::string::npos);
    EXPECT_EQ(CountOf(reply, "\\final\\"), 1u) << reply;
    EXPECT_EQ(reply.rfind("\\final\\\\queryid\\"), reply.find("\\final\\"));
}

TEST_F(QueryHooksTest, StartAndShutdownBeatTheMaster) {
    kntest::FakeMaster master;
    Settings("masterserver \"" + master.Text() + "\"\n");
    Start(kntest::TwoTeamWorld());
    const auto beats = master.Drain();
    ASSERT_FALSE(beats.empty());
    EXPECT_NE(beats[0].find("\\statechanged\\1"), std::string::npos) << "the world load's heartbeat";
    engine.SetShell(nullptr);
    delete m_shell;
    m_shell = nullptr;
    const auto last = master.Drain();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NE(last[0].find("\\statechanged\\1"), std::string::npos) << "the shutdown's heartbeat";
    EXPECT_EQ(g_QueryReporter.GetPort(), 0);
}

// A LAN server answers queries but tells the master nothing: no heartbeat at
// world load, none later and none at shutdown.
TEST_F(QueryHooksTest, LanServerSendsTheMasterNoHeartbeat) {
    kntest::FakeMaster master;
    Settings("lan 1\nmasterserver \"" + master.Text() + "\"\n");
    Start(kntest::TwoTeamWorld());
    ASSERT_NE(m_shell->m_pQueryHooks, nullptr);
    ASSERT_TRUE(m_shell->m_pQueryHooks->m_Started);
    engine.RunFrame(kFrame);
    EXPECT_TRUE(master.Drain().empty());

    kntest::LoopbackPeer browser;
    browser.SendTo("\\basic\\", g_QueryReporter.GetPort());
    engine.RunFrame(kFrame);
    EXPECT_EQ(browser.Drain().size(), 1u);

    engine.SetShell(nullptr);
    delete m_shell;
    m_shell = nullptr;
    EXPECT_TRUE(master.Drain().empty());
    EXPECT_EQ(g_QueryReporter.GetPort(), 0);
}

}  // namespace
