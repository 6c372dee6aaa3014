/*
 * Checks how teams are set up from a level, how characters join and leave them, and which choices
 * the editor is offered. Tests on live teams describe a world with TeamObject(), bring it up with
 * Load() or Start(), and then look the teams up by id through TeamMgr, which works only after the
 * load has filled the slots. Members are bare Actors with no client behind them. Membership is
 * recorded on both sides, in the team's count and in the character's team number and object, so
 * checks often look at both.
 */
#include "object/team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/affiliations.h"
#include "object/object_lists.h"
#include "tests/object/match_world.h"

namespace {

using kntest::MatchWorld;
using kntest::TeamObject;
using kntest::WorldDesc;

class TeamTest : public MatchWorld {
protected:
    // A character that can hold a team slot.
    Actor* Character() {
        ObjectCreateRecord record;
        return dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("Actor"), &record));
    }
    // Uses a fresh character for each place, as one already on the team would be refused. A failed
    // assertion here ends Fill() but not the calling test, which goes on with a team smaller than
    // it asked for.
    void Fill(int32_t teamId, int32_t members) {
        for (int32_t i = 0; i < members; ++i) ASSERT_TRUE(TeamMgr::JoinTeam(teamId, Character()));
    }
};

TEST_F(TeamTest, JoiningPicksTheSmallestTeamAndRefusesFullOrMissingOnes) {
    struct Case {
        const char* name;
        int32_t max0, max1;
        int32_t members0, members1;
        // -1 asks for the automatic choice; another value names the team wanted.
        int32_t key;
        int32_t joined;  // the team joined, -1 refused
    };
    // With 3 and 2 members the joiner goes to team 1, making it 3 and 3. A team asked for by id
    // gets no substitute: team 0 is full at 2 of 2, and the joiner is refused although team 1 has
    // room.
    const Case cases[] = {
        {"3 and 2: the smaller", 12, 12, 3, 2, -1, 1},
        {"2 and 2: the lower index", 12, 12, 2, 2, -1, 0},
        {"all full", 1, 1, 1, 1, -1, -1},
        {"a full team by id", 2, 12, 2, 0, 0, -1},
        {"id 7 names no team", 12, 12, 0, 0, 7, -1},
        {"MaxPlayers 0 allocates no slot", 0, 12, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({TeamObject(0, "A", c.max0), TeamObject(1, "B", c.max1)});
        Fill(0, c.members0);
        Fill(1, c.members1);
        Actor* joiner = Character();
        EXPECT_EQ(TeamMgr::JoinTeam(c.key, joiner), c.joined != -1);
        EXPECT_EQ(joiner->GetTeam(), c.joined);
        // After a refusal this looks up id -1, so the joiner's team object must match what
        // GetTeam() gives for an id without a team.
        EXPECT_EQ(joiner->GetTeamObject(), TeamMgr::GetTeam(c.joined));
        EXPECT_EQ(TeamMgr::GetTeam(0)->GetPlayerCount(), c.members0 + (c.joined == 0 ? 1 : 0));
        EXPECT_EQ(TeamMgr::GetTeam(1)->GetPlayerCount(), c.members1 + (c.joined == 1 ? 1 : 0));
    }
}

TEST_F(TeamTest, MaxPlayersAbove24IsCutToTheMemberSlots) {
    Start({TeamObject(0, "Big", 500)});
    Fill(0, Team::kMaxMembers);
    EXPECT_FALSE(TeamMgr::JoinTeam(0, Character()));
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetPlayerCount(), Team::kMaxMembers);
    // The limit of 500 is kept as read from the level; the member slots are what stops the next
    // join.
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetMaxPlayers(), 500);
}

// A size limit below 1 makes a team nobody can join: the level start says so.
TEST_F(TeamTest, ASizeLimitBelowOneIsSaid) {
    for (const int32_t max : {0, -3, 1, 500}) {
        SCOPED_TRACE(max);
        Forget();
        Load({TeamObject(0, "Blue", max)});
        const std::string line = "Team \"Blue\": MaxPlayers " + std::to_string(max) + " is below 1; nobody can join it";
        const auto& lines = core().ConsoleLines();
        // Counts the lines, so a warning printed twice fails too. The limits 0 and -3 must give
        // one, while 1, the lowest that can be joined, gives none.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), max < 1 ? 1 : 0);
    }
}

TEST_F(TeamTest, ACharacterHoldsOneSlotAndTheAutomaticChoiceNeverKeepsItsTeam) {
    Start({TeamObject(0, "A"), TeamObject(1, "B")});
    Actor* character = Character();
    ASSERT_TRUE(TeamMgr::JoinTeam(0, character));
    EXPECT_FALSE(TeamMgr::JoinTeam(0, character));
    EXPECT_EQ(TeamMgr::GetTeam(0)->GetPlayerCount(), 1);
    // Team 0 has 1 member and team 1 now has 3, so going by size alone the automatic choice would
    // pick team 0 again.
    Fill(1, 3);
    ASSERT_TRUE(TeamMgr::JoinTeam(-1, character)) << "team 0 is smaller but already the character's";
    EXPECT_EQ(character->GetTeam(), 1);
}

TEST_F(TeamTest, TheLevelStartIndexesTeamsByIdAndSkipsBadOnes) {
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        std::vector<int32_t> used;  // ids that hold a slot
        const char* line;           // printed, or null
    };
    // In the first case the fifth team also repeats id 0, yet the line expected is the one about
    // too many teams.
    const Case cases[] = {
        {"five teams: the first four", {0, 1, 2, 3, 0}, {0, 1, 2, 3}, "Too many teams"},
        {"TeamID 9", {0, 9}, {0}, "TeamID 9 is outside 0-3"},
        {"a duplicate id", {1, 1}, {1}, "TeamID 1 is taken"},
        {"ids with a gap", {0, 2}, {0, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldDesc world;
        for (size_t i = 0; i < c.ids.size(); ++i) world.push_back(TeamObject(c.ids[i], "T" + std::to_string(i)));
        Forget();
        Load(world);
        // Counts the slots in use, not the highest id: ids 0 and 2 give 2, and the loop below
        // finds slot 1 empty between them.
        EXPECT_EQ(TeamMgr::GetTeamCount(), static_cast<int32_t>(c.used.size()));
        for (int32_t id = 0; id < Team::kTeamSlots; ++id) {
            const bool used = std::find(c.used.begin(), c.used.end(), id) != c.used.end();
            EXPECT_EQ(TeamMgr::GetTeam(id) != nullptr, used) << id;
            if (used) {
                EXPECT_EQ(TeamMgr::GetTeam(id)->GetTeamID(), id);
            }
        }
        const auto& lines = core().ConsoleLines();
        // The null test has to come first, because find() must not be given a null pointer.
        const bool printed = c.line && std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                                 return l.find(c.line) != std::string::npos;
                             });
        EXPECT_EQ(printed, c.line != nullptr);
    }
}

// A team object the engine destroys (a level change unloads the world's teams
// before its characters) leaves neither its slot nor its members pointing at it.
TEST_F(TeamTest, ADestroyedTeamIsForgottenByItsSlotAndItsMembers) {
    Load({TeamObject(0, "Blue"), TeamObject(1, "Red")});
    Team* blue = TeamMgr::GetTeam(0);
    Team* red = TeamMgr::GetTeam(1);
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    // The player lists have to be reserved before AddPlayer(), and the end of the test empties and
    // frees them again because they are shared.
    ObjectLists::Reserve();
    Actor* member = Character();
    ASSERT_TRUE(TeamMgr::JoinTeam(0, member));
    ASSERT_TRUE(ObjectLists::AddPlayer(member));
    ASSERT_EQ(member->GetTeamObject(), blue);
    engine.RemoveObject(blue->m_hObject);
    // The removal is carried out by this flush, so the checks come after it and the pointer blue
    // must not be followed any more.
    core().FlushRemovals();
    EXPECT_EQ(TeamMgr::GetTeam(0), nullptr);
    EXPECT_EQ(TeamMgr::GetTeam(1), red);
    EXPECT_EQ(member->GetTeamObject(), nullptr) << "its member leaves no freed team on his way out";
    ObjectLists::RemovePlayer(member);
    ObjectLists::Free();
}

TEST_F(TeamTest, AnUnknownAffiliationIsReportedAndLeavesTheTeamWorking) {
    // The last argument replaces the affiliation, which is SAS when left out, with a name that has
    // no entry.
    Start({TeamObject(0, "Known"), TeamObject(1, "Lost", 12, "", {}, "Nobody")});
    ASSERT_NE(TeamMgr::GetTeam(0)->GetAffiliation(), nullptr);
    EXPECT_STREQ(TeamMgr::GetTeam(0)->GetAffiliation()->name, "SAS");
    EXPECT_EQ(TeamMgr::GetTeam(1)->GetAffiliation(), nullptr);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_AffiliationId, -1);
    EXPECT_TRUE(TeamMgr::JoinTeam(1, Character()));
}

TEST_F(TeamTest, TeamsBindTheirPropertiesAndPrecacheTheClassSkins) {
    standin::WorldObjectDesc desc = TeamObject(2, "Blue", 7);
    desc.properties.emplace_back("StartingCash", "2500");
    Load({desc});
    Team* team = TeamMgr::GetTeam(2);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->GetMaxPlayers(), 7);
    EXPECT_EQ(team->GetStartingCash(), 2500);
    // The displayed name follows the team id: id 2 gives the resource base plus 2, which reads
    // "Team 2". The object's own name, "Blue", stays separate.
    EXPECT_EQ(team->m_NameId, kntest::kTeamNameResource + 2);
    EXPECT_STREQ(team->GetDisplayNameText(), "Team 2");
    EXPECT_STREQ(engine.GetHStringText(team->GetName()), "Blue");
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(team->m_hObject, &info));
    EXPECT_EQ(info.deactivationMode, 1u);
    int skins = 0;
    for (const standin::CachedFile& file : engine.CachedFiles())
        if (file.kind == 2 && file.name.find("SAS/") != std::string::npos) ++skins;
    EXPECT_EQ(skins, 12) << "six classes, two skins each";
    // Compares the last 12 characters, the length of "DEMOMAN1.DTX", so the folder does not
    // matter. This also fixes the order: that skin must be the last file cached.
    EXPECT_EQ(engine.CachedFiles().back().name.substr(engine.CachedFiles().back().name.size() - 12), "DEMOMAN1.DTX");
}

TEST_F(TeamTest, RemovingAMemberClearsItsSlotItsPostsAndItsWaitingPlace) {
    Start(kntest::TwoTeamWorld());
    Actor* member = Character();
    // The spawn manager keeps its waiting players by player index, so this must be set before
    // SpawnPlayer() and is the 4 looked up below.
    member->SetPlayerIndex(4);
    ASSERT_TRUE(TeamMgr::JoinTeam(0, member));
    Team* team = TeamMgr::GetTeam(0);
    team->SpawnPlayer(member);
    ASSERT_EQ(team->GetInitialSpawn()->GetWaiting(4), member);
    team->SetVIPPlayer(member);
    team->SetIntelOfficer(member);
    EXPECT_TRUE(team->RemovePlayer(member));
    // The member is already gone, so a second removal reports false and changes nothing.
    EXPECT_FALSE(team->RemovePlayer(member));
    EXPECT_EQ(team->GetPlayerCount(), 0);
    EXPECT_EQ(team->GetVIPPlayer(), nullptr);
    EXPECT_EQ(team->GetIntelOfficer(), nullptr);
    EXPECT_EQ(team->GetInitialSpawn()->GetWaiting(4), nullptr);
    EXPECT_FALSE(team->GetInitialSpawn()->GetSpawnObject(0)->m_InUse);
}

TEST_F(TeamTest, TheEditorListsAffiliationsAndStringIdsUpToItsCapacity) {
    m_dir.Write("res/attributes/Affiliation.txt", "AFFILIATION_VERSION 1.5\nNUM_KN_AFFILIATIONS 1\nKN_Affiliations\n{\n"
                                                   "ID 4\nName \"Frogmen\"\n}\n");
    // Room for three strings of 40 characters, the same limits that are passed to each call.
    char buffers[3][40] = {};
    char* strings[3] = {buffers[0], buffers[1], buffers[2]};
    uint32_t count = 0;
    EXPECT_EQ(Team::ListStringChoices("res", "Affiliation", strings, &count, 3, 40), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(strings[0], "Frogmen");
    count = 0;
    EXPECT_EQ(Team::ListStringChoices("res", "caption1", strings, &count, 3, 40), 0u);
    // There are more string ids than places, so the list stops at the third.
    EXPECT_EQ(count, 3u);
    count = 0;
    // A property without a list of choices is handed back as not handled, and the count stays at
    // 0.
    EXPECT_EQ(Team::ListStringChoices("res", "TeamID", strings, &count, 3, 40), PLUGIN_NOT_HANDLED);
    EXPECT_EQ(count, 0u);
}

}  // namespace
