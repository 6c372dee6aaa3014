/*
 * Tests how a client build keeps the scenario and the teams that a level describes. A test hands a
 * property list to ReadDescribedObject, whose callback runs AddScenario or AddTeam, and then looks
 * at the stored fields and at the errors and console lines left behind. The string and texture
 * handles belong to the scenario and the team manager, which free them in Clear, DeleteTeams or
 * ClearTeams. The fixture compares the number of live strings and textures around each test, so a
 * forgotten handle fails whichever test caused it.
 */
#include "common/client_scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/engine_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/described_object.h"

#if defined(KN_CLIENT_BUILD)

namespace {

class ClientScenarioTest : public kntest::BoundEngineTest {
protected:
    // The working folder becomes a temporary one, so relative file names are looked up there and
    // affiliation.txt has to be copied in. The copy comes after the change of folder, which means
    // the source data path must be absolute.
    void SetUp() override {
        BoundEngineTest::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directories(m_dir.path() / "kestrane/attributes");
        std::filesystem::copy_file(std::filesystem::path(kntest::SourceData()) / "kestrane/attributes/affiliation.txt",
                                   m_dir.path() / "kestrane/attributes/affiliation.txt");
        core().SetStringResource(3000, "Localised Blue");
        core().SetStringResource(3001, "Quebec");
        core().SetStringResource(3002, "Lima");
        // Taken last, so strings that the set-up itself keeps alive are part of the baseline and
        // do not count as leaks.
        m_strings = core().LiveStringCount();
    }
    // The order matters. Scenario and teams give up their handles first, then the counts are
    // compared, and only then does the base class take the engine down. The old working folder is
    // restored before the temporary one is removed, since some platforms refuse to delete the
    // current folder.
    void TearDown() override {
        m_scenario.Clear();
        m_teams.DeleteTeams();
        EXPECT_EQ(core().LiveStringCount(), m_strings) << "every string freed";
        EXPECT_EQ(engine.LiveTextureCount(), 0u) << "every texture released";
        std::filesystem::current_path(m_previous);
        BoundEngineTest::TearDown();
    }
    // Answers the number of teams after the read, as AddTeam reported it inside the callback. A
    // skipped team is recognised by a number that has not grown.
    int32_t AddTeam(const standin::PropertyValues& properties) {
        int32_t count = 0;
        kntest::ReadDescribedObject(core(), {"Team", properties}, [&] { count = m_teams.AddTeam(); });
        return count;
    }
    // Reading also clears, so a call sees only the errors since the previous one. Tests call it
    // without using the result to drop errors they do not care about.
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) texts.push_back(error.text);
        core().ClearErrors();
        return texts;
    }

    kntest::TempDir m_dir;
    std::filesystem::path m_previous;
    size_t m_strings = 0;
    ClientScenario m_scenario;
    ClientTeamManager m_teams;
};

TEST_F(ClientScenarioTest, ScenarioReadsItsPropertiesAndClearsToTheDefaults) {
    EXPECT_EQ(m_scenario.m_Year, 2001);
    EXPECT_EQ(m_scenario.m_Day, 1);
    EXPECT_EQ(m_scenario.m_Hour, 12);
    EXPECT_EQ(m_scenario.m_Minutes, 0);
    // A value such as "@3000" names a string resource, so the stored text is "Localised Blue",
    // while "1999" and "45" are read as numbers. Properties that are absent keep what the object
    // held: the day stays 1 and the month handle stays null.
    kntest::ReadDescribedObject(core(),
                                {"Scenario",
                                 {{"DescriptionPara1", "@3000"}, {"Location", "@3001"}, {"Year", "1999"},
                                  {"Minutes", "45"}, {"SatImage", "sat/quebec.dtx"}, {"Longitude", "-71.2"}}},
                                [&] { m_scenario.AddScenario(); });
    m_scenario.SetLoaded();
    EXPECT_EQ(m_scenario.m_Loaded, 1);
    EXPECT_STREQ(engine.GetHStringText(m_scenario.m_hDescriptionPara1), "Localised Blue");
    EXPECT_STREQ(engine.GetHStringText(m_scenario.m_hLocation), "Quebec");
    EXPECT_EQ(m_scenario.m_hMonth, nullptr);
    EXPECT_EQ(m_scenario.m_Year, 1999);
    EXPECT_EQ(m_scenario.m_Day, 1) << "absent: unchanged";
    EXPECT_EQ(m_scenario.m_Minutes, 45);
    EXPECT_FLOAT_EQ(m_scenario.m_Longitude, -71.2f);
    EXPECT_NE(m_scenario.m_hSatImage, nullptr);

    // Reads a second object into the same scenario. The first read had loaded an image, so the
    // null handle afterwards shows that a failed load does not keep the old picture. The failure
    // does not stop the read either, as the location still changes to "Lima".
    engine.SetTextureFails("sat/none.dtx", true);
    kntest::ReadDescribedObject(core(), {"Scenario", {{"SatImage", "sat/none.dtx"}, {"Location", "@3002"}}},
                                [&] { m_scenario.AddScenario(); });
    EXPECT_EQ(m_scenario.m_hSatImage, nullptr);
    EXPECT_STREQ(engine.GetHStringText(m_scenario.m_hLocation), "Lima") << "replaced, the old one freed";
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "ClientScenario::AddScenario: Couldn't load satellite image texture \"sat/none.dtx\"\n"});

    m_scenario.Clear();
    EXPECT_EQ(m_scenario.m_Loaded, 0);
    EXPECT_EQ(m_scenario.m_hLocation, nullptr);
    EXPECT_EQ(m_scenario.m_Year, 2001) << "a level without a Scenario object shows the defaults";
    // Back at the baseline, which covers the strings of the first read, replaced by the second, as
    // well as those freed by Clear.
    EXPECT_EQ(core().LiveStringCount(), m_strings);
}

TEST_F(ClientScenarioTest, TeamsWithAffiliationsFlagsAndNames) {
    engine.SetTextureFails("diagrams/bad.dtx", true);
    // "sas" is found in the copied affiliation file and brings a flag with it. No error is
    // expected, although Diagram2 is empty, because an empty name is not treated as a failed load.
    EXPECT_EQ(AddTeam({{"Name", "Blue"}, {"TeamID", "0"}, {"Affiliation", "sas"}, {"AffiliationName", "@3000"},
                       {"VIPTeam", "1"}, {"MaxPlayers", "8"}, {"Diagram1", "diagrams/ok.dtx"}, {"Diagram2", ""}}),
              1);
    EXPECT_TRUE(Errors().empty());
    // Neither problem rejects the team, so the count still rises to 2. The errors come in the
    // order of loading, diagram before flag, and the flag error names no texture because "Nobody"
    // supplies none.
    EXPECT_EQ(AddTeam({{"Name", "Red"}, {"TeamID", "1"}, {"Affiliation", "Nobody"}, {"Diagram1", "diagrams/bad.dtx"}}), 2);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"ClientTeamManager::AddTeam: Couldn't load diagram texture \"diagrams/bad.dtx\"\n",
                                                  "ClientTeamManager::AddTeam: Couldn't load flag texture \n"}));
    EXPECT_EQ(AddTeam({{"Name", "Blue again"}, {"TeamID", "0"}}), 2) << "a taken TeamID is skipped, as the server does";
    Errors();

    // Starts at -1 so that the expected 0 can only come from FindTeam.
    int32_t position = -1;
    ClientTeam* blue = m_teams.FindTeam(0, &position);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(position, 0) << "a TeamID present twice finds the first team read";
    EXPECT_STREQ(engine.GetHStringText(blue->GetDisplayName()), "Localised Blue");
    EXPECT_EQ(blue->m_VIPTeam, 1);
    EXPECT_EQ(blue->m_MaxPlayers, 8);
    EXPECT_NE(blue->m_pAffiliation, nullptr);
    EXPECT_NE(blue->m_hFlag, nullptr);
    EXPECT_NE(blue->m_hDiagram1, nullptr);
    EXPECT_EQ(blue->m_hDiagram2, nullptr) << "an empty name loads nothing";
    ClientTeam* red = m_teams.FindTeam(1);
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(engine.GetHStringText(red->GetDisplayName()), "Red") << "no AffiliationName: the Name";
    AddTeam({{"Name", "Green"}, {"TeamID", "2"}, {"AffiliationName", ""}});
    Errors();
    ASSERT_NE(m_teams.FindTeam(2), nullptr);
    EXPECT_STREQ(engine.GetHStringText(m_teams.FindTeam(2)->GetDisplayName()), "Green") << "an empty AffiliationName: the Name";
    EXPECT_EQ(red->m_hFlag, nullptr);
    EXPECT_EQ(red->m_AlliedTeam, -1);
    EXPECT_EQ(red->m_MaxPlayers, 12) << "no MaxPlayers: the places the server gives it";
    EXPECT_EQ(m_teams.FindTeam(3), nullptr);

    // The search uses the Name property, not the text on display: "Blue" finds team 0 even though
    // that team shows "Localised Blue". Case counts too, so "blue" answers -1.
    for (const auto& [name, id] : {std::pair{"Red", 1}, std::pair{"Blue", 0}, std::pair{"blue", -1}}) {
        StringHandle handle = engine.CreateHString(name);
        EXPECT_EQ(m_teams.FindTeamByName(handle), id) << name;
        // The handle belongs to this loop and would otherwise be counted as a leak in TearDown.
        engine.FreeHString(handle);
    }
}

// The client keeps the teams the server keeps: a TeamID outside 0-3 (or none),
// one already taken and any beyond four are skipped with a console line, so
// the team columns and counts agree with the server's.
TEST_F(ClientScenarioTest, TeamsTheServerSkipsAreSkippedToo) {
    core().ClearConsoleLines();
    EXPECT_EQ(AddTeam({{"Name", "NoId"}}), 0);
    EXPECT_EQ(AddTeam({{"Name", "Far"}, {"TeamID", "5"}}), 0);
    EXPECT_EQ(AddTeam({{"Name", "Low"}, {"TeamID", "-2"}}), 0);
    // 4294967296 is 2 to the power of 32. Its low 32 bits are 0, a valid id, so the range has to
    // be checked before the number is narrowed.
    EXPECT_EQ(AddTeam({{"Name", "Wrapped"}, {"TeamID", "4294967296"}}), 0) << "not team 0 cut to 32 bits";
    EXPECT_EQ(m_teams.FindTeam(-1), nullptr) << "no team is found for the no-team id";
    // The ids come out of order on purpose of the position check below: team 2 is read first and
    // so sits at position 0. Positions follow the order of reading, not the ids.
    for (const char* id : {"2", "0", "3", "1"}) EXPECT_GT(AddTeam({{"Name", "Team"}, {"TeamID", id}}), 0) << id;
    EXPECT_EQ(AddTeam({{"Name", "Again"}, {"TeamID", "2"}}), 4);
    EXPECT_EQ(m_teams.m_TeamCount, 4);
    int32_t position = -1;
    ASSERT_NE(m_teams.FindTeam(2, &position), nullptr);
    EXPECT_EQ(position, 0);
    // Four refused ids and the repeated team 2 make five lines, one for each skipped team.
    EXPECT_EQ(core().ConsoleLines().size(), 5u);
    for (const std::string& line : core().ConsoleLines()) EXPECT_NE(line.find("skipped"), std::string::npos) << line;
}

// VIPTeam is a bool: a world may give it as a number or as a word.
TEST_F(ClientScenarioTest, VipTeamIsReadAsABool) {
    const std::pair<const char*, int32_t> cases[] = {{"1", 1}, {"0", 0}, {"true", 1}, {"TRUE", 1}, {"false", 0}};
    for (const auto& [text, vip] : cases) {
        AddTeam({{"Name", "Blue"}, {"TeamID", "0"}, {"VIPTeam", text}});
        Errors();
        ClientTeam* team = m_teams.FindTeam(0);
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->m_VIPTeam, vip) << text;
        // TeamID 0 must be free again for the next pass; a leftover team would make the new one a
        // duplicate, and FindTeam would return the old values.
        m_teams.DeleteTeams();
    }
}

// The server seats at most 24 members in a team: a team asking for more is
// full at 24 there, so the client's places stop at 24 too.
TEST_F(ClientScenarioTest, TeamPlacesStopWhereTheServersDo) {
    // Limited at both ends: 30 and 1000 come down to 24, -3 comes up to 0, and the limits 24 and 0
    // themselves pass unchanged.
    const std::pair<const char*, int32_t> cases[] = {{"8", 8}, {"24", 24}, {"30", 24}, {"1000", 24}, {"0", 0}, {"-3", 0}};
    for (const auto& [text, places] : cases) {
        AddTeam({{"Name", "Blue"}, {"TeamID", "0"}, {"MaxPlayers", text}});
        Errors();
        ClientTeam* team = m_teams.FindTeam(0);
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->m_MaxPlayers, places) << text;
        m_teams.DeleteTeams();
    }
}

// Clearing must empty the list as well as the count. Reading TeamID 3 again afterwards is the real
// proof: an entry left in the list would make that id a taken one, and the new team would be
// skipped instead of becoming the first.
TEST_F(ClientScenarioTest, ClearTeamsFreesWhatAnEarlierWorldLeft) {
    AddTeam({{"Name", "Old"}, {"TeamID", "3"}, {"Affiliation", "SAS"}});
    AddTeam({{"Name", "Older"}, {"TeamID", "2"}});
    Errors();
    m_teams.ClearTeams();
    EXPECT_EQ(m_teams.m_TeamCount, 0);
    EXPECT_EQ(m_teams.FindTeam(3), nullptr) << "no team of the previous world is found";
    EXPECT_EQ(m_teams.m_Teams.m_nCount, 0);
    EXPECT_EQ(core().LiveStringCount(), m_strings);
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
    EXPECT_EQ(AddTeam({{"Name", "New"}, {"TeamID", "3"}}), 1);
    Errors();
}

// The interface pointer refers to the ClientTeamNames part of the global manager. The cast comes
// before the comparison because a base class part may lie at a different address than the whole
// object.
TEST(ClientTeamNamesSeam, TheModulesManagerAnswers) {
    EXPECT_EQ(g_pClientTeamNames, static_cast<ClientTeamNames*>(&g_ClientTeamManager));
}

}  // namespace

#endif
