#include "object/scenario_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/message_ids.h"
#include "object/call_order_trace.h"
#include "object/equip_item_server.h"
#include "object/inventory_server.h"
#include "object/seam_trace.h"
#include "tests/object/match_world.h"

namespace {

using kntest::MatchWorld;
using kntest::TeamObject;

std::vector<std::string> g_RoundTrace;
void RecordRoundSeam(const char* call) { g_RoundTrace.push_back(call); }

// A level object that the round reset makes again (class flag 0x10).
class RoundProp : public BaseVirtual {};
PropertyDefinition g_RoundPropProps[] = {NoProperty()};
ClassDefinition g_RoundPropClass =
    MakeClassDefinition<RoundProp>("KnRoundProp", &g_ClassDef_BaseVirtual, 0x10, g_RoundPropProps);

class RoundTest : public MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* extra[] = {&g_RoundPropClass};
        engine.RegisterClasses(extra, 1);
        g_RoundTrace.clear();
    }
    void TearDown() override {
        g_pfnSeamTrace = nullptr;
        g_pfnCallOrderTrace = nullptr;
        MatchWorld::TearDown();
    }
    // A player of a team, spawned and in play.
    Player* Playing(uint32_t id, int32_t team) {
        Player* player = JoinTeam(id, team);
        player->m_LifeState = player->m_PreviousLifeState = 3;
        player->m_FirstRound = 0;
        return player;
    }
    std::vector<int32_t> CashAdds(Player* player) {
        std::vector<int32_t> adds;
        for (const auto& sent : SentTo(player, MID_CASH_ADD)) adds.push_back(standin::MessageDecoder(core(), sent).Long());
        return adds;
    }
    std::vector<std::string> EventLines() {
        std::vector<std::string> lines;
        for (const auto& sent : Sent(MID_GAME_EVENT)) {
            standin::MessageDecoder read(core(), sent);
            const uint8_t code = read.Byte();
            std::string line = std::to_string(code) + " " + read.String();
            if (code == 45) line += " " + std::to_string(read.Word());
            lines.push_back(line);
        }
        return lines;
    }
};

// 600 s with no objectives: at 600 s everybody but the waiting player
// observes, a second later every team loses and is told so, and 15 s after
// that the level resets for the next round.
TEST_F(RoundTest, ARoundWithoutObjectivesRunsOutAndTheLevelResets) {
    Start(kntest::TwoTeamWorld(600, 5, 1));
    ASSERT_NE(g_pServerLog, nullptr);
    Player* blue = Playing(1, 0);
    Player* red = Playing(2, 1);
    Player* waiting = JoinTeam(3, 0);
    EXPECT_FLOAT_EQ(ScenarioMgr::Get().m_Duration, 600.0f);
    Run(599.0f);
    EXPECT_EQ(blue->GetLifeState(), 3);
    Run(1.0f);
    EXPECT_EQ(blue->GetLifeState(), 7);
    EXPECT_EQ(blue->GetPreviousLifeState(), 7);
    EXPECT_EQ(red->GetLifeState(), 7);
    EXPECT_EQ(waiting->GetLifeState(), 1);
    EXPECT_TRUE(ScenarioMgr::IsEndDelay());
    Forget();

    Run(1.0f);
    EXPECT_EQ(Sent(MID_HUD_METERS_RESET).size(), 1u);
    EXPECT_EQ(Sent(MID_ROUND_END).size(), 3u) << "the result, then one form 2 per team";
    EXPECT_EQ(CashAdds(blue), std::vector<int32_t>{3000});
    EXPECT_EQ(CashAdds(red), std::vector<int32_t>{3000});
    EXPECT_TRUE(CashAdds(waiting).empty());
    EXPECT_EQ(m_shell->m_RoundsPlayed, 1);
    EXPECT_EQ(TeamMgr::GetTeam(0)->m_RoundsLost, 1);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_RoundsLost, 1);
    Forget();

    Run(14.8f);
    EXPECT_TRUE(Sent(MID_ROUND_START).empty());
    Run(0.3f);
    EXPECT_EQ(Sent(MID_ROUND_START).size(), 1u);
    EXPECT_EQ(Sent(MID_PLAYER_LIST_ENTRY).size(), 3u);
    EXPECT_EQ(SentToAll(MID_COUNTDOWN_TIME).size(), 2u);
    EXPECT_EQ(blue->GetLifeState(), 10) << "placed for the next round";
    EXPECT_EQ(red->GetLifeState(), 10);
    EXPECT_EQ(waiting->GetLifeState(), 1);
    EXPECT_FALSE(ScenarioMgr::IsRoundOver());
}

TEST_F(RoundTest, TheRoundEndCarriesTheResultAndEachTeamsStatistics) {
    Start({TeamObject(0, "A"), TeamObject(2, "C"), kntest::ScenarioObject(600, 4000, 3000)});
    Player* a = Playing(1, 0);
    Player* c = Playing(2, 2);
    Player* loner = Join(3, "Loner");
    loner->m_LifeState = 3;
    loner->m_FirstRound = 0;
    a->m_Frags = 3;
    a->m_Deaths = 1;
    a->m_TeamKills = 2;
    a->m_Assists = 4;
    loner->m_Frags = 9;
    TeamMgr::GetTeam(2)->m_Won = 1;
    TeamMgr::GetTeam(2)->m_RoundsWon = 4;
    Forget();
    ScenarioMgr::CheckForWin();
    const auto ends = Sent(MID_ROUND_END);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].flags, 0x80u);
    EXPECT_EQ(ends[0].bytes, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 1, 2, 5, 0}));
    EXPECT_EQ(ends[1].bytes, (std::vector<uint8_t>{2, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(ends[2].bytes, (std::vector<uint8_t>{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CashAdds(c), std::vector<int32_t>{4000});
    EXPECT_EQ(CashAdds(a), std::vector<int32_t>{3000});
    EXPECT_EQ(CashAdds(loner), std::vector<int32_t>{3000}) << "paid, but no team's statistics";
    EXPECT_EQ(ScenarioMgr::GetTeamStats(0).m_Kills, 3);
    EXPECT_EQ(ScenarioMgr::GetTeamStats(-1).m_Kills, 0);
}

// A losing streak adds 250 per loss from the third on, up to 750; a win resets it.
TEST_F(RoundTest, LosingStreaksEarnABonusAndAllyTeamsShareTheWin) {
    struct Case {
        int32_t lossesBefore;
        int32_t pay;
    };
    const Case cases[] = {{0, 3000}, {1, 3000}, {2, 3250}, {3, 3500}, {4, 3750}, {7, 3750}};
    Start({TeamObject(0, "Winners"), TeamObject(1, "Losers"), TeamObject(2, "Allies")});
    Player* winner = Playing(1, 0);
    Player* loser = Playing(2, 1);
    Player* ally = Playing(3, 2);
    TeamMgr::GetTeam(2)->m_AlliedTeam = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lossesBefore);
        TeamMgr::GetTeam(0)->m_Won = 1;
        TeamMgr::GetTeam(1)->m_ConsecutiveLosses = c.lossesBefore;
        Forget();
        ScenarioMgr::CheckForWin();
        EXPECT_EQ(CashAdds(loser), std::vector<int32_t>{c.pay});
        EXPECT_EQ(CashAdds(winner), std::vector<int32_t>{4000});
        EXPECT_EQ(CashAdds(ally), std::vector<int32_t>{4000});
        EXPECT_EQ(EventLines(), (std::vector<std::string>{"43 Team 0", "45 Team 0 4000", "44 Team 1",
                                                          "45 Team 1 " + std::to_string(c.pay), "43 Team 2",
                                                          "45 Team 2 4000"}));
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_ConsecutiveLosses, c.lossesBefore + 1);
    }
    TeamMgr::GetTeam(0)->m_Won = 0;
    TeamMgr::GetTeam(1)->m_Won = 1;
    ScenarioMgr::CheckForWin();
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_ConsecutiveLosses, 0);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_ConsecutiveWins, 1);
}

// A level's losing pay at the top of the whole numbers stays there with a
// streak bonus on top: the loser is paid the most there is, not a debt.
TEST_F(RoundTest, ALosingPayAtTheTopKeepsItsBonusFromWrappingRound) {
    Start({TeamObject(0, "Winners"), TeamObject(1, "Losers"), kntest::ScenarioObject(600, 4000, INT32_MAX)});
    Playing(1, 0);
    Player* loser = Playing(2, 1);
    const int32_t before = loser->GetCash();
    TeamMgr::GetTeam(0)->m_Won = 1;
    TeamMgr::GetTeam(1)->m_ConsecutiveLosses = 2;
    ScenarioMgr::CheckForWin();
    EXPECT_EQ(loser->GetCash(), INT32_MAX);
    EXPECT_GE(loser->GetCash(), before);
}

// The team cash line goes to the clients in 16 bits: a level's pay past them
// is sent as the nearest amount they hold, not wrapped round (70000 read back
// as 4464, a negative pay as a large one). The server's own line keeps it.
TEST_F(RoundTest, TeamCashPastItsWordIsHeldAtItsEnds) {
    const struct {
        int32_t pay;
        uint16_t sent;
    } cases[] = {{3000, 3000}, {65535, 65535}, {70000, 65535}, {INT32_MAX, 65535}, {-500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pay);
        Start({TeamObject(0, "A"), kntest::ScenarioObject(600, 4000, c.pay)});
        Forget();
        ScenarioMgr::CheckForWin();
        EXPECT_EQ(EventLines(), (std::vector<std::string>{"44 Team 0", "45 Team 0 " + std::to_string(c.sent)}));
    }
}

// A map played for hundreds of rounds: the byte counts of the result stop
// at 255 instead of starting again from 0, while the server keeps counting.
TEST_F(RoundTest, RoundCountsPastAByteStayAtTheTopOfTheResult) {
    Start({TeamObject(0, "A"), TeamObject(1, "B")});
    struct Case {
        int32_t wonBefore;
        int32_t lostBefore;
        uint8_t wonSent;
        uint8_t lostSent;
    };
    const Case cases[] = {{253, 10, 254, 11}, {254, 254, 255, 255}, {255, 300, 255, 255}, {70000, 0, 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wonBefore);
        TeamMgr::GetTeam(0)->m_Won = 1;
        TeamMgr::GetTeam(0)->m_RoundsWon = c.wonBefore;
        TeamMgr::GetTeam(1)->m_RoundsLost = c.lostBefore;
        Forget();
        ScenarioMgr::CheckForWin();
        const auto ends = Sent(MID_ROUND_END);
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends[0].bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, c.wonSent, 0, 1, 0, c.lostSent}));
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_RoundsWon, c.wonBefore + 1);
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_RoundsLost, c.lostBefore + 1);
    }
}

TEST_F(RoundTest, ASecondWinningTeamIsReportedAndTheLastOneWins) {
    Start({TeamObject(0, "A"), TeamObject(1, "B")});
    TeamMgr::GetTeam(0)->m_Won = 1;
    TeamMgr::GetTeam(1)->m_Won = 1;
    ScenarioMgr::CheckForWin();
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 1);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "A team has all ready won!\n");
    EXPECT_EQ(core().Errors()[0].file, "object/ScenarioMgr");
    EXPECT_EQ(core().Errors()[0].line, 796);
}

// An imbalance is announced at one end of round and corrected at the next,
// with the sizes of that moment; 5 and 4 cancel a pending balance.
TEST_F(RoundTest, AutoBalanceAnnouncesFirstAndMovesAtTheNextEndOfRound) {
    struct Case {
        const char* name;
        int32_t second;  // the id of the second team
        int32_t first, other;
        bool pending;
        int32_t afterFirst, afterOther;
        std::vector<std::string> said;
    };
    const std::string announce = "say Teams will be auto balanced at the next end of round";
    const std::string done = "say Teams have been auto balanced";
    const Case cases[] = {
        {"7 and 3, first end of round", 1, 7, 3, false, 7, 3, {announce}},
        {"7 and 3, pending", 1, 7, 3, true, 5, 5, {done, announce}},
        {"5 and 4 cancel", 1, 5, 4, true, 5, 4, {}},
        {"teams 0 and 2", 2, 2, 6, true, 4, 4, {done, announce}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({TeamObject(0, "A"), TeamObject(c.second, "B")});
        uint32_t id = 1;
        for (int32_t i = 0; i < c.first; ++i) Playing(id++, 0);
        for (int32_t i = 0; i < c.other; ++i) Playing(id++, c.second);
        ScenarioMgr::SetAutoBalancePending(c.pending);
        Forget();
        ScenarioMgr::EndRound();
        EXPECT_EQ(TeamMgr::GetTeam(0)->GetPlayerCount(), c.afterFirst);
        EXPECT_EQ(TeamMgr::GetTeam(c.second)->GetPlayerCount(), c.afterOther);
        EXPECT_EQ(Commands(), c.said);
        EXPECT_EQ(ScenarioMgr::IsAutoBalancePending(), c.said.size() == 2 || (!c.pending && !c.said.empty()));
        EXPECT_EQ(Sent(MID_PLAYER_TEAM).size(), static_cast<size_t>(std::abs(c.first - c.afterFirst)));
    }
}

TEST_F(RoundTest, TeamsSwitchEveryFliproundEndsOfRound) {
    struct Case {
        int32_t flipround;
        int32_t second;
        std::vector<bool> switches;
    };
    const Case cases[] = {{1, 1, {true, true, true}}, {2, 1, {false, true, false, true}}, {1, 2, {true, true}}};
    const std::string announce = "say Teams will switch at the next end of round";
    for (const Case& c : cases) {
        SCOPED_TRACE("flipround " + std::to_string(c.flipround) + ", teams 0 and " + std::to_string(c.second));
        Settings("teamflip 1\nflipround " + std::to_string(c.flipround) + "\nautoteambalance 0\n");
        Start({TeamObject(0, "A"), TeamObject(c.second, "B")});
        Player* player = Playing(1, 0);
        Playing(2, c.second);
        int32_t team = 0;
        for (size_t round = 0; round < c.switches.size(); ++round) {
            SCOPED_TRACE(round);
            Forget();
            ScenarioMgr::EndRound();
            if (c.switches[round]) team = team == 0 ? c.second : 0;
            EXPECT_EQ(player->GetTeam(), team);
            EXPECT_EQ(Said("Teams have been switched"), c.switches[round]);
            const bool nextSwitches = round + 1 < c.switches.size() ? c.switches[round + 1] : c.flipround == 1 || !c.switches[round];
            EXPECT_EQ(Said("Teams will switch at the next end of round"), nextSwitches);
        }
        EXPECT_EQ(TeamMgr::GetTeam(0)->GetPlayerCount(), 1);
    }
}

// The host's player list shows the moved player on his new side.
TEST_F(RoundTest, PlayersMovedAtTheEndOfRoundAreListedToTheHostOnTheirNewTeam) {
    for (bool balance : {true, false}) {
        SCOPED_TRACE(balance ? "balance" : "switch");
        Settings(balance ? "autoteambalance 1\nteamflip 0\n" : "autoteambalance 0\nteamflip 1\nflipround 1\n");
        Start(kntest::TwoTeamWorld());
        m_shell->m_HostRequest = 1;
        Playing(1, 0);
        if (balance) Playing(2, 0);
        Player* moved = Playing(3, 0);
        ScenarioMgr::SetAutoBalancePending(balance);
        m_shell->SendHostPlayerList();
        ScenarioMgr::EndRound();
        ASSERT_EQ(moved->GetTeam(), 1);
        m_shell->SendHostPlayerList();
        const std::string list = engine.ServerAppTexts().back();
        EXPECT_NE(list.find("\n3\nPlayer\n" + std::to_string(kntest::kTeamNameResource + 1) + "\n"), std::string::npos)
            << list;
    }
}

// The VIP and the officer hold posts of their own side: one moved to the other
// side by a switch or the balance takes up commando there (an officer at the
// cameras waits to spawn), as does one who asked for a post while playing, and
// the side he joins keeps its one post holder.
TEST_F(RoundTest, PostHoldersMovedToTheOtherSideTakeUpCommando) {
    struct Case {
        const char* name;
        bool balance;  // moved by the balance, else by the switch
        int32_t post;
        bool asked;  // a playing commando asked for the post
        int32_t life;
        int32_t lifeAfter;
    };
    constexpr int32_t officer = Actor::kSpecialtyIntelOfficer;
    constexpr int32_t vip = Actor::kSpecialtyVip;
    const Case cases[] = {
        {"switch, officer at the cameras", false, officer, false, 3, 1},
        {"switch, officer observing", false, officer, false, 7, 10},
        {"switch, VIP observing", false, vip, false, 7, 10},
        {"switch, VIP waiting", false, vip, false, 1, 1},
        {"switch, officer asked for", false, officer, true, 3, 10},
        {"balance, officer at the cameras", true, officer, false, 3, 1},
        {"balance, VIP asked for", true, vip, true, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.balance ? "autoteambalance 1\nteamflip 0\n" : "autoteambalance 0\nteamflip 1\nflipround 1\n");
        Start(kntest::TwoTeamWorld());
        if (c.balance) {
            Playing(1, 0);
            Playing(2, 0);
            Playing(3, 1);
            ScenarioMgr::SetAutoBalancePending(true);
        } else {
            JoinTeam(3, 1, c.post);  // the other side's own post holder
        }
        Player* holder = JoinTeam(4, 0, c.asked ? 0 : c.post);  // the last listed of team 0 moves
        if (c.post == officer && !c.asked) SendAs(holder, MID_SELECT_SPECIALTY);
        holder->m_LifeState = holder->m_PreviousLifeState = c.life;
        holder->m_FirstRound = 0;
        if (c.asked) {
            MarkVipTeam(0);
            SendAs(holder, MID_CLIENT_STATE, Long(c.post));
        }

        ScenarioMgr::EndRound();
        SendAs(holder, MID_PLAYER_UPDATE, Byte(0));  // takes up a waiting request
        ASSERT_EQ(holder->GetTeam(), 1);
        EXPECT_EQ(holder->GetSpecialty(), 0);
        EXPECT_EQ(holder->GetLifeState(), c.lifeAfter);
        // An officer taken from his cameras is told he waits now, as is everybody.
        int32_t toldWaiting = 0;
        for (const auto& sent : Sent(MID_DEATH)) {
            standin::MessageDecoder read(core(), sent);
            if (!sent.client && read.Byte() == holder->GetPlayerIndex() && read.Long() == 1) ++toldWaiting;
        }
        EXPECT_EQ(toldWaiting, c.life == 3 && c.lifeAfter == 1 ? 1 : 0);
        for (int32_t team : {0, 1}) {
            EXPECT_NE(TeamMgr::GetTeam(team)->GetIntelOfficer(), holder);
            EXPECT_NE(TeamMgr::GetTeam(team)->GetVIPPlayer(), holder);
        }
        // Team 1 gets one post holder of its own.
        Player* mate = JoinTeam(5, 1, c.post);
        Team* red = TeamMgr::GetTeam(1);
        EXPECT_EQ(c.post == officer ? red->GetIntelOfficer() : red->GetVIPPlayer(), mate);
        int32_t holders = 0;
        for (CharacterBase* p = ObjectLists::NextPlayer(nullptr); p; p = ObjectLists::NextPlayer(p))
            holders += p->GetTeam() == 1 && p->GetSpecialty() == c.post;
        EXPECT_EQ(holders, 1);
    }
}

// A won mission repeats its message on every frame; a lost one restarts the round.
// A player the switch or the balance moves keeps his detector's scan mode on
// his screen: his new side's record takes it (not a mode he set there in an
// earlier round), and his old side's record forgets him.
TEST_F(RoundTest, APlayerMovedToTheOtherSideTakesHisScanModeAlong) {
    for (bool balance : {false, true}) {
        SCOPED_TRACE(balance ? "balance" : "switch");
        Settings(balance ? "autoteambalance 1\nteamflip 0\n" : "autoteambalance 0\nteamflip 1\nflipround 1\n");
        Start(kntest::TwoTeamWorld());
        if (balance) {
            Playing(1, 0);
            Playing(2, 0);
            Playing(3, 1);
            ScenarioMgr::SetAutoBalancePending(true);
        }
        Player* recon = Playing(4, 0);  // the last listed of team 0 moves
        const int32_t index = recon->GetPlayerIndex();
        m_shell->m_TeamLSD[0].SetValue(index, 2);
        m_shell->m_TeamLSD[0].SetSource(index, 1);
        m_shell->m_TeamLSD[1].SetValue(index, 1);  // left from an earlier round on that side
        ScenarioMgr::EndRound();
        ASSERT_EQ(recon->GetTeam(), 1);
        EXPECT_EQ(m_shell->m_TeamLSD[1].GetScanMode(index), 2);
        EXPECT_EQ(m_shell->m_TeamLSD[0].GetScanMode(index), 0);
        EXPECT_EQ(m_shell->m_TeamLSD[0].GetKind(index), 0);
    }
}

// What a client makes of the detector messages it got, as the game client
// keeps them: a move puts the mover's detector away, the client's own move
// puts every detector away; 178 sets a mode, 179 and 180 a kind.
struct DetectorView {
    int32_t kind[36] = {};
    int32_t mode[36] = {};
};
DetectorView ViewOf(standin::Core& core, ClientHandle client, int32_t own) {
    DetectorView view;
    auto putAway = [&](int32_t i) {
        if (view.kind[i] == 2) view.kind[i] = 1;
    };
    for (const standin::SentMessage& sent : core.SentMessages()) {
        if (std::find(sent.recipients.begin(), sent.recipients.end(), client) == sent.recipients.end()) continue;
        if (sent.bytes.empty() || sent.bytes[0] >= 36) continue;
        const int32_t i = sent.bytes[0];
        switch (sent.id) {
            case MID_PLAYER_TEAM:
                putAway(i);
                if (i == own)
                    for (int32_t j = 0; j < 36; ++j) putAway(j);
                break;
            case MID_LSDSCANMODE: view.mode[i] = sent.bytes.size() > 1 ? sent.bytes[1] : 0; break;
            case MID_DEPLOYLSD: view.kind[i] = 1; break;
            case MID_DEPLOYLSD_ALT: view.kind[i] = 2; break;
            default: break;
        }
    }
    return view;
}

// A recon the switch or the balance moves with his detector in hand keeps it
// in hand: his new team-mates' clients are told so and of his mode, and his
// client is told of theirs, as after a team change he asked for.
TEST_F(RoundTest, AMovedReconsDetectorInHandIsToldToHisNewTeam) {
    ClassDefinition* equipment[] = {&g_ClassDef_EquipItemServer};
    engine.RegisterClasses(equipment, 1);
    for (bool balance : {false, true}) {
        SCOPED_TRACE(balance ? "balance" : "switch");
        Settings(balance ? "autoteambalance 1\nteamflip 0\n" : "autoteambalance 0\nteamflip 1\nflipround 1\n");
        Start(kntest::TwoTeamWorld());
        if (balance) {
            Playing(1, 0);
            Playing(2, 0);
            ScenarioMgr::SetAutoBalancePending(true);
        }
        // The mate is on the side the recon goes to when the round ends.
        Player* mate = JoinTeam(3, balance ? 1 : 0, 1);
        Player* recon = JoinTeam(4, 0, 1);  // the last listed of team 0 moves
        for (auto [player, mode] : {std::pair{mate, 1}, std::pair{recon, 2}}) {
            player->m_LifeState = player->m_PreviousLifeState = 3;
            player->m_FirstRound = 0;
            ObjectCreateRecord record;
            auto* detector = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
            ASSERT_NE(detector, nullptr);
            detector->SetItemId(74);
            InventoryServer* inventory = player->GetInventory();
            int32_t slot = inventory->AddItem(detector);
            for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s)
                if (inventory->GetItem(s) && inventory->GetItem(s)->GetItemId() == 74) slot = s;
            ASSERT_NE(slot, InventoryServer::kNoSlot);
            inventory->SelectSlotNow(slot);
            const uint8_t scanMode = static_cast<uint8_t>(mode);
            SendAs(player, MID_LSDSCANMODE, [&](EngineMessage* m) {
                m->WriteByte(0);
                m->WriteByte(scanMode);
            });
        }
        const int32_t r = recon->GetPlayerIndex(), t = mate->GetPlayerIndex();
        ScenarioMgr::EndRound();
        ASSERT_EQ(recon->GetTeam(), 1);
        ASSERT_EQ(mate->GetTeam(), 1);
        ItemBase* held = nullptr;
        recon->GetInventory()->GetCurrentItem(&held);
        ASSERT_TRUE(held && held->GetItemId() == 74) << "he still holds it";
        EXPECT_EQ(m_shell->m_TeamLSD[1].GetKind(r), 2);
        const DetectorView mates = ViewOf(core(), mate->GetClient(), t);
        EXPECT_EQ(mates.kind[r], 2);
        EXPECT_EQ(mates.mode[r], 2);
        const DetectorView recons = ViewOf(core(), recon->GetClient(), r);
        EXPECT_EQ(recons.kind[t], 2);
        EXPECT_EQ(recons.mode[t], 1);
    }
}

// The player's side wins the mission also through the team it is allied to,
// as it wins the round's cash and line there.
TEST_F(RoundTest, ASinglePlayerWinIsAnnouncedEveryFrame) {
    const struct {
        const char* name;
        int32_t winner;
        bool allied;  // the player's team 0 is allied to team 1
        bool won;
    } cases[] = {{"won", 0, false, true}, {"lost", 1, false, false}, {"won by the ally", 1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kntest::TwoTeamWorld(5), kGameTypeSinglePlayer);
        Player* player = JoinTeam(1, 0);
        SendAs(player, MID_SELECT_SPECIALTY);
        player->m_LifeState = 3;
        TeamMgr::GetTeam(c.winner)->m_Won = 1;
        if (c.allied) TeamMgr::GetTeam(0)->m_AlliedTeam = 1;
        Run(5.0f + 1.0f + 15.0f + 0.2f);
        Forget();
        Run(0.3f);
        EXPECT_EQ(Sent(MID_SP_COMPLETED).size(), c.won ? 3u : 0u);
        EXPECT_EQ(ScenarioMgr::IsRoundOver(), c.won);
    }
}

// In the games whose round starts with a player (a pick in a local game, a
// client entering a scripted one), a start in the second after play ended
// leaves the decided round alone: the result still comes and the level resets,
// instead of a fresh round timer leaving everybody observing until it runs out.
TEST_F(RoundTest, AStartDuringTheEndDelayKeepsTheDecidedRound) {
    constexpr int32_t kLocalGame = 3;
    for (int32_t gameType : {kLocalGame, kGameTypeScripted}) {
        SCOPED_TRACE(gameType);
        Start(kntest::TwoTeamWorld(10, 2, 1), gameType);
        Player* first = gameType == kGameTypeScripted ? Join(1, "P1") : JoinTeam(1, 0);
        if (gameType != kGameTypeScripted) SendAs(first, MID_SELECT_SPECIALTY);
        Player* second = JoinTeam(2, 1);
        SendAs(second, MID_SELECT_SPECIALTY);
        Run(10.05f);
        ASSERT_TRUE(ScenarioMgr::IsEndDelay());
        if (gameType == kGameTypeScripted) {
            Join(3, "P3");
        } else {
            SendAs(first, MID_TEAM_CHANGE, Long(1));
            SendAs(first, MID_SELECT_SPECIALTY);
        }
        Forget();
        Run(1.0f);
        EXPECT_EQ(SentToAll(MID_ROUND_END).size(), 3u);
        Run(15.1f);
        EXPECT_EQ(SentToAll(MID_ROUND_START).size(), 1u);
        EXPECT_EQ(second->GetLifeState(), 10) << "placed for the next round";
    }
}

// In a scripted game a human's death gives team 1 the round at once: the round
// is paid then and never again, neither for a second human's death nor when
// its time later runs out; the level still resets once after it.
TEST_F(RoundTest, AScriptedRoundLostByADeathIsPaidOnce) {
    for (bool secondDeath : {false, true}) {
        SCOPED_TRACE(secondDeath ? "a second human dies" : "the time runs out");
        Start(kntest::TwoTeamWorld(10), kGameTypeScripted);
        Player* human = Join(1, "P1");
        Player* other = Join(2, "P2");
        Player* red = Playing(3, 1);
        human->m_LifeState = other->m_LifeState = 3;
        human->Kill(nullptr, 255, 0);
        EXPECT_EQ(SentToAll(MID_ROUND_END).size(), 3u);
        EXPECT_EQ(CashAdds(red), std::vector<int32_t>{4000});
        Forget();

        if (secondDeath) other->Kill(nullptr, 255, 0);
        Run(10.0f + 1.0f + 0.2f);
        EXPECT_TRUE(SentToAll(MID_ROUND_END).empty());
        EXPECT_TRUE(CashAdds(red).empty());
        EXPECT_TRUE(EventLines().empty());
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_RoundsWon, 1);
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_ConsecutiveWins, 1);
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_RoundsLost, 1);
        EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 1);
        EXPECT_EQ(m_shell->m_RoundsPlayed, 1);
        Run(15.0f);
        EXPECT_EQ(SentToAll(MID_ROUND_START).size(), 1u);
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_Won, 0);
    }
}

// A level without teams has no spawn waves: its players come back at the last
// start point when the level resets, as when they first chose,
// instead of observing for the rest of the level; one still waiting to choose waits on.
TEST_F(RoundTest, ALevelWithoutTeamsBringsItsPlayersBackAfterEachRound) {
    Start({kntest::StartPointObject("First", "-5 0 0"), kntest::StartPointObject("Last", "5 0 0"),
           kntest::ScenarioObject(10)});
    ClientHandle client = nullptr;
    Player* player = Join(1, "P1", &client);
    Player* waiting = Join(2, "P2");
    Send(client, MID_CLIENT_STATE, Long(0));
    ASSERT_EQ(player->GetLifeState(), 3);
    player->Teleport(Vector3(50.0f, 0.0f, 0.0f), Rotation());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Run(10.05f);
        ASSERT_EQ(player->GetLifeState(), 7);
        Forget();
        Run(16.1f);
        ASSERT_EQ(SentToAll(MID_ROUND_START).size(), 1u);
        EXPECT_EQ(player->GetLifeState(), 3);
        Vector3 position;
        g_pEngine->GetObjectPos(player->m_hObject, &position);
        EXPECT_EQ(position.x, 5.0f) << "at the last start point";
        EXPECT_EQ(waiting->GetLifeState(), 1);
    }
}

TEST_F(RoundTest, EndRoundResetsInOrderAndMakesOnlyTheRoundObjectsAgain) {
    kntest::WorldDesc world = kntest::TwoTeamWorld();
    world.push_back({"KnRoundProp", {{"Name", "Crate"}}});
    Start(world);
    Player* player = Playing(1, 0);
    ObjectHandle crate[1] = {};
    ASSERT_EQ(engine.FindNamedObjects("Crate", crate, 1), 1u);
    const ObjectHandle team = TeamMgr::GetTeam(0)->m_hObject;
    g_TeamIntelWaypoints[0].SetWaypoint(1, Vector3(1.0f, 2.0f, 3.0f));
    g_pfnSeamTrace = RecordRoundSeam;
    g_pfnCallOrderTrace = RecordRoundSeam;
    Forget();
    ScenarioMgr::EndRound();
    g_pfnSeamTrace = nullptr;
    g_pfnCallOrderTrace = nullptr;
    EXPECT_EQ(g_RoundTrace, (std::vector<std::string>{"aiWorldManager::Reset", "aiWorldManager::LevelStart",
                                                      "VehicleRegistry::BroadcastStates"}));
    EXPECT_FALSE(g_TeamIntelWaypoints[0].IsInUse(1)) << "the teams' waypoints are cleared";
    ASSERT_EQ(engine.WorldListRequests().size(), 1u);
    EXPECT_EQ(engine.WorldListRequests()[0].name, "worlds/match");
    EXPECT_EQ(engine.WorldListRequests()[0].mode, 10u);
    ObjectHandle crateNow[1] = {};
    ASSERT_EQ(engine.FindNamedObjects("Crate", crateNow, 1), 1u);
    EXPECT_NE(crateNow[0], crate[0]) << "made again";
    EXPECT_EQ(TeamMgr::GetTeam(0)->m_hObject, team) << "kept";
    std::vector<uint8_t> order;
    for (const auto& sent : core().SentMessages())
        if (!sent.client && (sent.id == MID_PLAYER_LIST_ENTRY || sent.id == MID_COUNTDOWN_TIME || sent.id == MID_ROUND_START))
            order.push_back(sent.id);
    EXPECT_EQ(order, (std::vector<uint8_t>{MID_PLAYER_LIST_ENTRY, MID_COUNTDOWN_TIME, MID_ROUND_START,
                                           MID_COUNTDOWN_TIME}));
    standin::MessageDecoder entry(core(), Sent(MID_PLAYER_LIST_ENTRY)[0]);
    entry.Byte();
    entry.DWord();
    EXPECT_EQ(entry.String(), "Player");
    for (int i = 0; i < 4; ++i) entry.DWord();
    entry.Float();
    entry.Float();
    EXPECT_TRUE(entry.AtEnd()) << "no life-state byte";
    EXPECT_FALSE(entry.Overrun());
    EXPECT_EQ(player->GetLifeState(), 10);
}

// A lesson's round starts as its player enters, which in a game the client
// starts itself comes before the level's first frame: the round is the
// level's length all the same, and stays so through the level start.
TEST_F(RoundTest, ALessonEnteredBeforeTheLevelStartRunsTheLevelsRoundLength) {
    Load(kntest::TwoTeamWorld(90), kGameTypeScripted);
    ASSERT_NE(Join(1, "P1"), nullptr);
    ASSERT_TRUE(ScenarioMgr::Get().m_Active);
    EXPECT_EQ(ScenarioMgr::Get().m_Duration, 90.0f);
    Frame(kFrame);  // the level start
    EXPECT_EQ(ScenarioMgr::Get().m_Duration, 90.0f);
    EXPECT_NEAR(ScenarioMgr::Get().GetSecondsLeft(), 90.0f, 0.1f);
}

TEST_F(RoundTest, TheLevelsScenarioSetsTheRoundAndTheEditorGetsItsLists) {
    struct Case {
        const char* name;
        kntest::WorldDesc world;
        float time;
        int32_t win, lose;
        bool said;  // a console line names the time refused
    };
    // A round of no time would end as it starts, and the next one 16 s later,
    // paying the losing cash each time: such a time keeps the default.
    const Case cases[] = {
        {"none: defaults", {}, 600.0f, 4000, 3000, false},
        {"one", {kntest::ScenarioObject(90, 100, 50)}, 90.0f, 100, 50, false},
        {"the last of two", {kntest::ScenarioObject(90, 100, 50), kntest::ScenarioObject(45, 7, 8)}, 45.0f, 7, 8, false},
        {"a time of 0", {kntest::ScenarioObject(0, 100, 50)}, 600.0f, 100, 50, true},
        {"a time below 0", {kntest::ScenarioObject(-30, 100, 50)}, 600.0f, 100, 50, true},
        {"one second", {kntest::ScenarioObject(1, 100, 50)}, 1.0f, 100, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        Load(c.world);
        const auto& lines = core().ConsoleLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("ScenarioTime") != std::string::npos; }),
                  c.said ? 1 : 0);
        Frame(kFrame);
        EXPECT_EQ(ScenarioMgr::GetScenarioTime(), c.time);
        EXPECT_EQ(ScenarioMgr::GetCashForWin(), c.win);
        EXPECT_EQ(ScenarioMgr::GetCashForLose(), c.lose);
        EXPECT_EQ(ScenarioMgr::Get().m_Duration, c.time) << "the round started with it";
    }
    struct List {
        const char* property;
        uint32_t capacity;
        uint32_t count;
        const char* first;
        const char* last;
    };
    const List lists[] = {{"Minutes", 100, 60, "00", "59"}, {"month", 5, 5, "January", "May"},
                          {"Month", 12, 12, "January", "December"}, {"Day", 40, 31, "1", "31"},
                          {"Hour", 40, 25, "0", "24"}, {"Year", 3, 3, "2001", "2003"}};
    for (const List& l : lists) {
        SCOPED_TRACE(l.property);
        std::vector<std::vector<char>> buffers(l.capacity, std::vector<char>(32));
        std::vector<char*> strings;
        for (auto& b : buffers) strings.push_back(b.data());
        uint32_t count = 99;
        EXPECT_EQ(Scenario::ListStringChoices(l.property, strings.data(), &count, l.capacity, 32), 0u);
        ASSERT_EQ(count, l.count);
        EXPECT_STREQ(strings[0], l.first);
        EXPECT_STREQ(strings[count - 1], l.last);
    }
    char buffer[32];
    char* one[1] = {buffer};
    uint32_t count = 0;
    EXPECT_EQ(Scenario::ListStringChoices("DescriptionPara2", one, &count, 1, 32), 0u);
    EXPECT_EQ(std::string(buffer).rfind("IDS_BRIEF", 0), 0u);
    EXPECT_EQ(Scenario::ListStringChoices("Location", one, &count, 1, 32), PLUGIN_NOT_HANDLED);
}

}  // namespace
