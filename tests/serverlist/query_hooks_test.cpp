/*
 * Starts a whole match world and checks what its server tells the outside: the replies a browser
 * gets and the heartbeats a master gets. The settings text goes in before Start, which brings up
 * the query hooks; a loopback browser then sends its query to the port g_QueryReporter holds, and
 * one engine frame answers it. g_QueryReporter outlives each world, so the tests that end a world
 * themselves detach the shell from the engine, delete it and clear the pointer, in that order.
 */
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
    // Five frags less seven deaths make the -2 that the reply must show as this player's frags.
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

// A map path longer than the start record's 63 characters: the browsers get
// its own file name, not the cut one's (which, cut in its folder, names the
// folder).
TEST_F(QueryHooksTest, ALongMapPathGivesItsWholeFileName) {
    // Seven characters of "worlds/" and 60 of folder name make 67, so a cut at 63 falls inside the
    // folder; the second path, 77 long, is cut inside its file name.
    const std::string folder = "worlds/" + std::string(60, 'f');
    for (const std::string& map : {folder + "/dock", "worlds/" + std::string(70, 'l')}) {
        SCOPED_TRACE(map);
        m_dir.Write("worlds/match.world", "object Team\n  Name Solo\n  TeamID 0\nend\n");
        m_dir.Write(map + ".world", "object Team\n  Name Solo\n  TeamID 0\nend\n");
        Settings("nummaps 2\nmap0 worlds/match\nmap1 " + map + "\n");
        Start(kntest::TwoTeamWorld());
        m_shell->m_NextMapIndex = 1;
        m_shell->StartNextLevel();
        engine.RunFrame(kFrame);
        ASSERT_EQ(std::string(m_shell->GetMapName()), map.substr(0, 63));

        kntest::LoopbackPeer browser;
        browser.SendTo("\\info\\", g_QueryReporter.GetPort());
        engine.RunFrame(kFrame);
        const auto replies = browser.Drain();
        ASSERT_EQ(replies.size(), 1u);
        const std::string file = map.substr(map.rfind('/') + 1);
        EXPECT_NE(replies[0].find("\\mapname\\" + file + "\\gametype\\"), std::string::npos) << replies[0];
        // The next path starts a new world on the same fixture, so this one is taken down first.
        engine.SetShell(nullptr);
        delete m_shell;
        m_shell = nullptr;
    }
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
    // The Drain above took the start's heartbeats, so the one packet left is the shutdown's own.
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
    // The reporter runs on a LAN server too, so the master's silence below cannot come from hooks
    // that never started.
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
