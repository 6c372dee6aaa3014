// A whole match in the stand-in world: four clients join two teams, choose
// specialties, spawn in waves, play timed rounds out, are paid, balanced and
// reset, and after "numrounds" rounds the level changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/object/match_world.h"

namespace {

using kntest::MatchWorld;

// A world description as the stand-in reads it from a file.
std::string DescriptionText(const kntest::WorldDesc& world) {
    std::string text;
    for (const auto& object : world) {
        text += "object " + object.className + "\n";
        for (const auto& [name, value] : object.properties) text += "  " + name + " \"" + value + "\"\n";
        text += "end\n";
    }
    return text;
}

class MatchTest : public MatchWorld {
protected:
    int Alive(const std::vector<Player*>& players) {
        int alive = 0;
        for (Player* p : players) alive += p->GetLifeState() == 3 ? 1 : 0;
        return alive;
    }
    std::vector<int32_t> Teams(const std::vector<Player*>& players) {
        std::vector<int32_t> teams;
        for (Player* p : players) teams.push_back(p->GetTeam());
        return teams;
    }
};

TEST_F(MatchTest, FourClientsPlayTheMapsRoundsAndMoveOnToTheNextMap) {
    const kntest::WorldDesc world = kntest::TwoTeamWorld(10, 2, 1);
    m_dir.Write("worlds/match.world", DescriptionText(world));
    m_dir.Write("worlds/second.world", DescriptionText(world));
    Settings("nummaps 2\nmap0 worlds/match\nmap1 worlds/second\nnumrounds 3\nautoteambalance 1\n");
    Start(world);

    // Joining: three ask for the blue team, one for red; each picks a specialty and asks to spawn.
    std::vector<ClientHandle> clients(4);
    std::vector<Player*> players;
    const int32_t wanted[] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        Player* player = Join(i + 1, "Client" + std::to_string(i), &clients[i]);
        Send(clients[i], MID_CLIENT_JOINED, [i](EngineMessage* m) {
            StringHandle name = g_pEngine->CreateHString(("Client" + std::to_string(i)).c_str());
            m->WriteHString(name);
            g_pEngine->FreeHString(name);
            m->WriteByte(0);
        });
        Send(clients[i], MID_TEAM_CHANGE, Long(wanted[i]));
        Send(clients[i], MID_CLIENT_STATE, Long(static_cast<int32_t>(i)));
        Send(clients[i], MID_SELECT_SPECIALTY);
        players.push_back(player);
    }
    EXPECT_EQ(Sent(MID_PLAYER_CONNECTED).size(), 4u);
    EXPECT_EQ(Teams(players), (std::vector<int32_t>{0, 0, 0, 1}));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(players[i]->GetSpecialty(), static_cast<int32_t>(i));
        EXPECT_EQ(players[i]->GetLifeState(), 10) << "placed at the insertion points";
    }

    // The insertion wave: 2 s of waiting, then the deploy phase lets them in.
    Run(3.5f);
    EXPECT_EQ(Alive(players), 4);
    EXPECT_EQ(Sent(MID_PLAYER_STATUS).size(), 4u * 3) << "status 0 when joining, 1 to deploy, 0 when released";

    // Three rounds of 10 s: each ends, pays every player and resets the level.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        Forget();
        Run(10.0f - (round == 1 ? 3.5f : 0.0f) + 1.05f);
        ASSERT_EQ(SentToAll(MID_ROUND_END).size(), 3u) << "the result and two teams' statistics";
        for (Player* p : players) {
            ASSERT_EQ(SentTo(p, MID_CASH_ADD).size(), 1u);
            EXPECT_EQ(standin::MessageDecoder(core(), SentTo(p, MID_CASH_ADD)[0]).Long(), 3000);
            EXPECT_EQ(p->GetLifeState(), 7);
        }
        EXPECT_EQ(m_shell->m_RoundsPlayed, round);
        if (round == 3) break;
        Forget();
        Run(15.0f);
        EXPECT_EQ(SentToAll(MID_ROUND_START).size(), 1u);
        // 3 against 1: announced at the first reset, done (and, by the sizes
        // counted before the move, announced again) at the second.
        EXPECT_TRUE(Said("Teams will be auto balanced at the next end of round"));
        EXPECT_EQ(Said("Teams have been auto balanced"), round == 2);
        EXPECT_EQ(TeamMgr::GetTeam(0)->GetPlayerCount(), round == 1 ? 3 : 2);
        Run(3.0f);
        EXPECT_EQ(Alive(players), 4) << "the next round's insertion wave";
    }
    EXPECT_EQ(m_shell->m_MapSwitchAnnounced, 1) << "three rounds played";
    EXPECT_EQ(m_shell->m_NextMapIndex, 1);

    // The result pause ends with the level change.
    Team* oldBlue = TeamMgr::GetTeam(0);
    const ObjectHandle oldBlueObject = oldBlue->m_hObject;
    Forget();
    Run(15.0f);
    EXPECT_EQ(SentToAll(MID_WORLD_RESET).size(), 1u);
    EXPECT_STREQ(m_shell->GetMapName(), "worlds/second");
    EXPECT_EQ(m_shell->m_CurrentMapIndex, 1);
    EXPECT_EQ(m_shell->m_RoundsPlayed, 0);
    EXPECT_EQ(m_shell->m_MapSwitchAnnounced, 0) << "a new level start ran";
    EXPECT_EQ(m_shell->m_LevelStartPending, 0);
    EXPECT_EQ(TeamMgr::GetTeamCount(), 2);
    EXPECT_EQ(engine.HandleToObject(oldBlueObject), nullptr) << "the lists are rebuilt from the new world";
    EXPECT_TRUE(ScenarioMgr::IsRoundRunning());
    EXPECT_GT(ScenarioMgr::Get().GetSecondsLeft(), 0.0f);
    for (ClientHandle client : clients) {
        Player* player = ClientMessages::GetPlayer(client);
        ASSERT_NE(player, nullptr) << "every client entered the new world";
        EXPECT_EQ(player->GetLifeState(), 1);
        EXPECT_EQ(player->GetTeam(), -1);
    }
}

}  // namespace
