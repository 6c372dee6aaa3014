// The level start's bots: the mission file's matching records, or the
// default twelve, in the game types with bots of their own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "object/ai_player.h"
#include "object/console_commands.h"
#include "tests/object/match_world.h"
#include "tests/support/test_paths.h"

namespace single_player_missions_test {

using kntest::TeamObject;

// Bots by (team, specialty).
using BotCount = std::map<std::pair<int32_t, int32_t>, int>;

class MissionTest : public kntest::MatchWorld {
protected:
    void SetUp() override {
        MatchWorld::SetUp();
        ClassDefinition* classes[] = {&g_ClassDef_aiPlayer};
        engine.RegisterClasses(classes, 1);
    }

    BotCount StartMission(const std::string& file, int32_t gameType = kGameTypeSinglePlayer,
                          const char* world = "worlds/sp_one") {
        if (!file.empty()) m_dir.Write("kestrane/attributes/singleplayer.txt", file);
        Start({TeamObject(0, "Blue"), TeamObject(1, "Red"), TeamObject(3, "Escort")}, gameType, world);
        BotCount bots;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            if (c->IsBot()) ++bots[{c->GetTeam(), c->GetSpecialty()}];
        return bots;
    }
};

// One record of the file: its team and map and all thirteen count keys, 0
// unless given.
std::string MissionRecord(int32_t team, const std::string& map, const std::map<std::string, int32_t>& counts) {
    std::string text = "KN_SPMission\n{\n  ID 0\n  title \"Test\"\n  teamID " + std::to_string(team) +
                       "\n  mapname \"" + map + "\"\n";
    for (const char* key : {"numcommandos0", "numrecons0", "numheavygunners0", "numsnipers0", "nummedics0",
                            "numdemomen0", "numcommandos1", "numrecons1", "numheavygunners1", "numsnipers1",
                            "nummedics1", "numdemomen1", "numvip"}) {
        const auto it = counts.find(key);
        text += std::string("  ") + key + " " + std::to_string(it == counts.end() ? 0 : it->second) + "\n";
    }
    return text + "}\n";
}

TEST_F(MissionTest, EveryRecordOfTheMapAndTeamAddsItsBotsWhateverTheCase) {
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 4\n" +
                             MissionRecord(0, "WORLDS/SP_One", {{"numcommandos0", 2}, {"numrecons1", 1}, {"numvip", 1}}) +
                             MissionRecord(1, "worlds/sp_one", {{"numsnipers0", 5}}) +
                             MissionRecord(0, "worlds/other", {{"nummedics0", 5}}) +
                             MissionRecord(0, "worlds/sp_one", {{"numsnipers0", 1}, {"numdemomen1", -3}});
    const BotCount bots = StartMission(file);
    EXPECT_EQ(bots, (BotCount{{{0, 0}, 2}, {{1, 1}, 1}, {{3, 6}, 1}, {{0, 3}, 1}}));
}

// A count whose value is missing at the record's closing brace stays 0: it
// is not the next record's first number.
TEST_F(MissionTest, ACountMissingItsValueAtTheRecordsEndIsNotTheNextRecordsNumber) {
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 2\n"
                             "KN_SPMission\n{\n  ID 5\n  teamID 0\n  mapname \"worlds/sp_one\"\n  numcommandos0 1\n"
                             "  numvip\n}\n"
                             "KN_SPMission\n{\n  ID 2\n  teamID 1\n  mapname \"worlds/other\"\n  nummedics0 5\n}\n";
    EXPECT_EQ(StartMission(file), (BotCount{{{0, 0}, 1}}));
}

// The client's missions page names the world as the attribute reader gives
// paths: capitals, backslashes, one leading separator dropped.
TEST_F(MissionTest, TheClientsPathFormOfTheWorldFindsItsRecord) {
    for (const char* written : {"worlds/sp_one", "/worlds/sp_one", "\\Worlds\\sp_one"}) {
        SCOPED_TRACE(written);
        const std::string file = "VERSION 2\nNUM_SP_MISSIONS 2\n" +
                                 MissionRecord(0, written, {{"numcommandos0", 2}}) +
                                 MissionRecord(0, "worlds/sp_one2", {{"nummedics0", 5}});
        EXPECT_EQ(StartMission(file, kGameTypeSinglePlayer, "WORLDS\\SP_ONE"), (BotCount{{{0, 0}, 2}}));
        TearDown();
        SetUp();
    }
}

// A world named longer than the start record's 63 characters: a record
// naming it, with or without a leading separator, finds it by what the start
// record keeps; when the server knows the whole name (here the rotation's first
// map), a record for another world alike in those 63 characters does not.
TEST_F(MissionTest, ALongWorldFindsItsRecordWithOrWithoutALeadingSeparator) {
    const std::string world = "worlds/" + std::string(70, 'm');
    const std::string other = world.substr(0, world.size() - 1) + "x";
    const std::string records = MissionRecord(0, "/" + world, {{"numcommandos0", 2}}) +
                                MissionRecord(0, world, {{"numrecons0", 1}});
    EXPECT_EQ(StartMission("VERSION 2\nNUM_SP_MISSIONS 2\n" + records, 3, world.c_str()),
              (BotCount{{{0, 0}, 2}, {{0, 1}, 1}}));
    TearDown();
    SetUp();
    Settings("nummaps 1\nmap0 " + world + "\n");
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 3\n" + records + MissionRecord(0, other, {{"nummedics0", 5}});
    EXPECT_EQ(StartMission(file, 3, world.c_str()), (BotCount{{{0, 0}, 2}, {{0, 1}, 1}}));
}

// A world of just 63 characters: known whole (here the rotation's first map),
// a record for a longer world beginning with its name is another world's;
// known only by the start record, the name may be that longer world's cut.
TEST_F(MissionTest, AWorldOfJust63CharactersKnownWholeTakesOnlyItsOwnRecord) {
    const std::string world = "worlds/" + std::string(56, 'k');
    ASSERT_EQ(world.size(), 63u);
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 2\n" + MissionRecord(0, world, {{"numcommandos0", 2}}) +
                             MissionRecord(0, world + "_night", {{"nummedics0", 5}});
    struct Case {
        std::string settings;
        BotCount bots;
    };
    const Case cases[] = {{"nummaps 1\nmap0 " + world + "\n", {{{0, 0}, 2}}},
                          {"nummaps 0\n", {{{0, 0}, 2}, {{0, 4}, 5}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(c.settings);
        EXPECT_EQ(StartMission(file, 3, world.c_str()), c.bots);
        TearDown();
        SetUp();
    }
}

TEST_F(MissionTest, WithoutAMatchOrAFileTheLevelGetsTheTwelveDefaultBots) {
    BotCount twelve;
    for (int32_t team : {0, 1})
        for (int32_t specialty = 0; specialty < 6; ++specialty) twelve[{team, specialty}] = 1;
    EXPECT_EQ(StartMission("VERSION 2\nNUM_SP_MISSIONS 1\n" + MissionRecord(1, "worlds/sp_one", {{"numcommandos0", 1}})),
              twelve);
    std::filesystem::remove(m_dir.path() / "kestrane/attributes/singleplayer.txt");
    EXPECT_EQ(StartMission(""), twelve);
    EXPECT_EQ(SinglePlayerMissions::Load(), 0);
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"ERROR: singleplayer.txt was not found!"});
    EXPECT_EQ(StartMission("VERSION 2\nNUM_SP_MISSIONS 0\n" + MissionRecord(0, "worlds/sp_one", {{"numcommandos0", 1}})),
              twelve)
        << "no missions";
    EXPECT_EQ(StartMission("", 3), twelve) << "game type 3 too";
}

TEST_F(MissionTest, HugeCountsEndAtTheFirstBotThatCannotJoinAndAtTheEndOfTheFile) {
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 2000000000\n" +
                             MissionRecord(0, "worlds/sp_one", {{"numcommandos0", 1000}, {"numrecons1", 1000}});
    const BotCount bots = StartMission(file);
    EXPECT_EQ(bots, (BotCount{{{0, 0}, 12}, {{1, 1}, 12}})) << "each team holds twelve; its count stops there";
}

// The sample file's records for team 0 give the player's side one bot fewer:
// with him both sides are even (the main job plays the antarctica record).
TEST_F(MissionTest, TheSampleFileGivesItsWorldsEvenSides) {
    struct Case {
        const char* map;
        int32_t team0, team1;
    };
    for (const Case& c : {Case{"worlds/sample", 3, 4}, Case{"worlds/antarctica", 5, 6}}) {
        SCOPED_TRACE(c.map);
        std::filesystem::copy_file(std::filesystem::path(kntest::SourceData()) / "kestrane/attributes/singleplayer.txt",
                                   m_dir.path() / "kestrane/attributes/singleplayer.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        Start({TeamObject(0, "Blue"), TeamObject(1, "Red")}, kGameTypeSinglePlayer, c.map);
        int32_t bots[2] = {};
        for (CharacterBase* ch = ObjectLists::NextPlayer(nullptr); ch; ch = ObjectLists::NextPlayer(ch))
            if (ch->IsBot() && ch->GetTeam() >= 0 && ch->GetTeam() < 2) ++bots[ch->GetTeam()];
        EXPECT_EQ(bots[0], c.team0);
        EXPECT_EQ(bots[1], c.team1);
        TearDown();
        SetUp();
    }
}

// A value missing before the record's next key keeps its default, and that
// key keeps its own value: before, the read went on to the first digit of the
// next key's name, which lost the key with its value.
TEST_F(MissionTest, AValueMissingBeforeTheNextKeyIsNotReadFromIt) {
    struct Case {
        const char* name;
        std::string record;
        BotCount bots;
    };
    const Case cases[] = {
        {"a count", "KN_SPMission\n{\n  teamID 0\n  mapname \"worlds/sp_one\"\n  numcommandos1\n  numrecons1 1\n}\n",
         {{{1, 1}, 1}}},
        {"the team", "KN_SPMission\n{\n  teamID\n  mapname \"worlds/sp_one\"\n  numcommandos0 2\n}\n",
         {{{0, 0}, 2}}},
        {"the title, a comment before the team's value",
         "KN_SPMission\n{\n  title\n  teamID /* blue */ 0\n  mapname \"worlds/sp_one\"\n  numsnipers1 1\n}\n",
         {{{1, 3}, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartMission("VERSION 2\nNUM_SP_MISSIONS 1\n" + c.record), c.bots);
        TearDown();
        SetUp();
    }
}

// A record's counts are its own: a count it lacks adds nothing, and its keys
// may come in any order. Before, a missing or earlier key was searched for in
// the records after it, which took their count and passed their team and map,
// so the next record was never read.
TEST_F(MissionTest, ARecordsCountsAreReadWithinTheRecord) {
    const std::string next = MissionRecord(0, "worlds/sp_one", {{"numcommandos0", 2}, {"numvip", 1}});
    struct Case {
        const char* name;
        std::string first;
        BotCount bots;
    };
    const Case cases[] = {
        {"a count missing",
         "KN_SPMission\n{\n  teamID 0\n  mapname \"worlds/sp_one\"\n  numrecons1 1\n}\n",
         {{{1, 1}, 1}, {{0, 0}, 2}, {{3, 6}, 1}}},
        {"the last count first",
         "KN_SPMission\n{\n  teamID 0\n  mapname \"worlds/sp_one\"\n  numvip 0\n  numrecons1 1\n  numcommandos0 0\n"
         "  numrecons0 0\n  numheavygunners0 0\n  numsnipers0 0\n  nummedics0 0\n  numdemomen0 0\n  numcommandos1 0\n"
         "  numheavygunners1 0\n  numsnipers1 0\n  nummedics1 0\n  numdemomen1 0\n}\n",
         {{{1, 1}, 1}, {{0, 0}, 2}, {{3, 6}, 1}}},
        {"no braces, a count missing",
         "KN_SPMission\n  teamID 0\n  mapname \"worlds/sp_one\"\n  numrecons1 1\n",
         {{{1, 1}, 1}, {{0, 0}, 2}, {{3, 6}, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartMission("VERSION 2\nNUM_SP_MISSIONS 2\n" + c.first + next), c.bots);
        TearDown();
        SetUp();
    }
}

// A record's team and map are its own too, in any order, as the client's
// mission menu reads them; the texts it shows hold no keys. Before, the team
// and map were searched for one after the other: a map before the team, or a
// record without one, paired a record's team with the next record's map and
// counts.
TEST_F(MissionTest, ARecordsTeamAndMapAreReadWithinTheRecordInAnyOrder) {
    BotCount twelve;
    for (int32_t team : {0, 1})
        for (int32_t specialty = 0; specialty < 6; ++specialty) twelve[{team, specialty}] = 1;
    const std::string other = MissionRecord(0, "worlds/other", {{"nummedics0", 5}});
    struct Case {
        const char* name;
        std::string records;
        BotCount bots;
    };
    const Case cases[] = {
        {"the map before the team",
         "KN_SPMission\n{\n  mapname \"worlds/sp_one\"\n  teamID 0\n  numcommandos0 2\n}\n" + other,
         {{{0, 0}, 2}}},
        {"the map before the team, without braces or section names",
         "mapname \"worlds/other\"\n teamID 0\n nummedics0 5\n"
         "mapname \"worlds/sp_one\"\n teamID 0\n numcommandos0 2\n",
         {{{0, 0}, 2}}},
        {"keys of the record in the texts the menu shows",
         "KN_SPMission\n{\n  title \"Hold teamID 1 at mapname\"\n  affiliation \"numsnipers0 4\"\n  teamID 0\n"
         "  mapname \"worlds/sp_one\"\n  numcommandos0 2\n}\n" + other,
         {{{0, 0}, 2}}},
        {"a record without its map takes none of the next one's",
         "KN_SPMission\n{\n  teamID 0\n  numrecons0 1\n}\n" +
             MissionRecord(1, "worlds/sp_one", {{"numcommandos0", 2}}),
         twelve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartMission("VERSION 2\nNUM_SP_MISSIONS 2\n" + c.records), c.bots);
        TearDown();
        SetUp();
    }
}

TEST_F(MissionTest, OtherGameTypesReadNoFileAndAddNoBots) {
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 1\n" + MissionRecord(0, "worlds/sp_one", {{"numcommandos0", 2}});
    for (int32_t gameType : {kGameTypeMultiplayer, kGameTypeScripted, kGameTypeMultiplayerAlt}) {
        SCOPED_TRACE(gameType);
        EXPECT_TRUE(StartMission(file, gameType).empty());
    }
}

// The player's client sends its difficulty as it enters the world, which
// in a game it starts itself comes before the level start adds the bots:
// they play at that difficulty, as bots already there are set to it.
TEST_F(MissionTest, BotsAddedAfterTheDifficultyPlayAtIt) {
    const std::string file = "VERSION 2\nNUM_SP_MISSIONS 1\n" + MissionRecord(0, "worlds/sp_one", {{"numcommandos1", 2}});
    m_dir.Write("kestrane/attributes/singleplayer.txt", file);
    for (int32_t gameType : {kGameTypeSinglePlayer, 3}) {  // a mission, a local game
        for (uint8_t level : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "game type " << gameType << " difficulty " << int{level});
            Load({TeamObject(0, "Blue"), TeamObject(1, "Red")}, gameType, "worlds/sp_one");
            ClientHandle client = nullptr;
            ASSERT_NE(Join(1, "Human", &client), nullptr);
            Send(client, MID_SP_DIFFICULTY, Byte(level));
            Frame(kFrame);  // the level start
            int bots = 0;
            for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
                if (auto* bot = dynamic_cast<aiPlayer*>(c); bot && bot->IsBot()) {
                    ++bots;
                    EXPECT_EQ(bot->m_Difficulty, int32_t{level});
                }
            EXPECT_GT(bots, 0);
            TearDown();
            SetUp();
        }
    }
}

}  // namespace single_player_missions_test

