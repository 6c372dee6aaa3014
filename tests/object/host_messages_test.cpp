/*
 * Checks the text exchange between the game server and the application that hosts it. A request
 * fed in through the engine switches reporting on, after which joins, leaves and the player list
 * come back as texts whose first line is a single type byte. The fixture reads the engine's
 * growing list of texts through a cursor, so a check sees just what arrived since the last take.
 * Tests that need reports call Ask first and drain the traffic of their own setup before the step
 * they measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/host_messages.h"
#include "tests/object/match_world.h"

namespace {

using HostTexts = std::vector<std::string>;

class HostProtocolTest : public kntest::MatchWorld {
protected:
    // Copies the texts from m_seen onward and then moves m_seen to the end, so a second call with
    // nothing sent in between returns an empty list.
    HostTexts TakeHostTexts() {
        HostTexts texts(engine.ServerAppTexts().begin() + static_cast<std::ptrdiff_t>(m_seen),
                        engine.ServerAppTexts().end());
        m_seen = engine.ServerAppTexts().size();
        return texts;
    }
    // Throws away the reply to the request together with older unread texts, so the next take
    // starts from nothing.
    void Ask(const char* text = "\x01\n") {
        engine.HostMessage(text);
        TakeHostTexts();
    }
    size_t m_seen = 0;
};

// Line('\x02', "5\n") gives four bytes: the type byte 2, a line feed, the digit 5 and a line feed.
std::string Line(char type, const std::string& rest = "") { return std::string(1, type) + "\n" + rest; }

TEST_F(HostProtocolTest, RequestIsTheByteOneAfterWhiteSpace) {
    const struct {
        const char* text;
        int32_t asked;
    } cases[] = {{"\x01\n", 1}, {"  \t\n\x01", 1}, {"1\n", 0}, {"\x02\n", 0}, {"", 0}, {nullptr, 0}, {" x\x01", 0}};
    for (const auto& c : cases) {
        // A fresh start for each row keeps a request accepted by an earlier row from showing up in
        // the next one.
        Start(kntest::TwoTeamWorld());
        EXPECT_EQ(engine.HostMessage(c.text), 0u);
        EXPECT_EQ(m_shell->m_HostRequest, c.asked) << (c.text ? c.text : "null");
    }
}

TEST_F(HostProtocolTest, JoinsAndLeavesAreToldOnlyOnceAsked) {
    Start(kntest::TwoTeamWorld());
    ClientHandle early = engine.AddClient(3, "Early");
    engine.RemoveClient(early);
    engine.RunFrame(kFrame);
    EXPECT_TRUE(TakeHostTexts().empty()) << "nothing before the host asks";

    Ask();
    ClientHandle client = engine.AddClient(5, "Ann");
    EXPECT_EQ(TakeHostTexts(), HostTexts{Line('\x01', "5\n")});
    engine.RemoveClient(client);
    EXPECT_EQ(TakeHostTexts(), HostTexts{Line('\x02', "5\n")});
}

TEST_F(HostProtocolTest, QuitNoticeGoesOutWithoutARequest) {
    Start(kntest::TwoTeamWorld());
    m_shell->SendHostQuitNotice();
    EXPECT_EQ(TakeHostTexts(), HostTexts{Line('\x07')});
}

TEST_F(HostProtocolTest, PlayerListNamesTeamsAndSpecialties) {
    Start(kntest::TwoTeamWorld());
    Ask();
    // Setting the flag by hand makes the next frame send the list even though no player has
    // changed.
    m_shell->m_HostPlayerListDirty = 1;
    engine.RunFrame(kFrame);
    EXPECT_EQ(TakeHostTexts(), HostTexts{Line('\x03', "-1\n")}) << "an empty server: the type line and -1";
    engine.RunFrame(kFrame);
    EXPECT_TRUE(TakeHostTexts().empty()) << "sent once until it changes";

    Player* blue = JoinTeam(4, 0, 3);
    Player* teamless = Join(6, "Nobody");
    Player* none = JoinTeam(9, 1, 8);
    ASSERT_TRUE(blue && teamless && none);
    teamless->m_Specialty = 2;
    blue->SetName("P4");
    teamless->SetName("Nobody");
    Team* red = TeamMgr::GetTeam(1);
    ASSERT_NE(red, nullptr);
    red->m_NameId = 2222;
    // A name with a line feed is cleaned where it enters: it adds no entry.
    none->SetName("Mal\nlory");
    // The three joins were reported as well, and those texts must not mix with the list.
    TakeHostTexts();
    m_shell->m_HostPlayerListDirty = 1;
    engine.RunFrame(kFrame);
    // A player takes four lines: id, name, team name id and specialty name id. A player without a
    // team gets 1073. Specialty 8 gives -1, so the first -1 belongs to player 9 and the second
    // ends the list.
    EXPECT_EQ(TakeHostTexts(), HostTexts{Line('\x03', "4\nP4\n" + std::to_string(TeamMgr::GetTeam(0)->m_NameId) +
                                                          "\n2362\n6\nNobody\n1073\n2361\n9\nMal lory\n2222\n-1\n-1\n")});
}

TEST_F(HostProtocolTest, LongListStopsAtTheLastWholeEntry) {
    Start(kntest::TwoTeamWorld());
    Ask();
    // Entries of up to 59 bytes: ten-digit ids, 30-character names, long team name ids.
    for (int32_t team = 0; team < 2; ++team) TeamMgr::GetTeam(team)->m_NameId = -2000000000;
    for (uint32_t i = 0; i < 24; ++i) {
        Player* player = JoinTeam(4000000000u + i, static_cast<int32_t>(i % 2));
        ASSERT_NE(player, nullptr) << i;
        player->SetName(std::string(40, static_cast<char>('a' + i)).c_str());
    }
    TakeHostTexts();
    m_shell->m_HostPlayerListDirty = 1;
    engine.RunFrame(kFrame);
    const HostTexts texts = TakeHostTexts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string& list = texts[0];
    EXPECT_LT(list.size() + 1, 1401u) << "within 1400 bytes with the terminator";
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list.substr(list.size() - 4), "\n-1\n");
    // Type line, whole entries of four lines each, then "-1".
    size_t lines = 0;
    for (char c : list) lines += c == '\n';
    EXPECT_EQ((lines - 2) % 4, 0u);
    // At 59 bytes an entry, 23 entries take 1357 bytes and the type and end lines add 5, which
    // makes 1362. A 24th entry would pass 1400.
    EXPECT_EQ((lines - 2) / 4, 23u) << "as many whole entries as fit";
    // Index 22 is the 23rd player, whose name of forty letters w is cut to thirty.
    EXPECT_NE(list.find(std::string(30, 'a' + 22) + "\n"), std::string::npos);
}

}  // namespace
