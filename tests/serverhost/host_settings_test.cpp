// The host build of the settings store, the four pages' steps and the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "serverhost/settings_pages.h"
#include "tests/serverhost/host_fakes.h"

namespace {

class HostSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        options.ApplyDefaults();
        options.Load();
        port.store.lines.clear();
    }
    // The console lines' first words, in order.
    std::vector<std::string> Commands() const {
        std::vector<std::string> words;
        for (const std::string& line : port.store.lines) {
            std::string word = line.substr(0, line.find(' '));
            if (!word.empty() && word[0] == '+') word.erase(0, 1);
            words.push_back(word);
        }
        return words;
    }
    hosttest::RecordingPort port;
    ServerOptions options{port};
};

TEST_F(HostSettingsTest, SendBandwidthPerPreset) {
    options.SetCustomBandwidth(12345);
    const int expected[] = {4000, 16000, 32000, 1000000, 10000000, 12345};
    for (int preset = 0; preset < kBandwidthPresetCount; ++preset) {
        options.SetServerBandwidth(preset);
        port.store.lines.clear();
        options.SendBandwidth();
        ASSERT_EQ(port.store.lines.size(), 1u);
        EXPECT_EQ(port.store.lines[0], "sendbandwidth " + std::to_string(expected[preset])) << preset;
    }
    options.SetLan(1);
    EXPECT_EQ(options.IsLanOnly(), 1);
    EXPECT_EQ(port.store.lines.back(), "lan 1");
}

TEST_F(HostSettingsTest, EachPageWritesInItsSetterOrder) {
    std::vector<SettingsPage> pages = MakeSettingsPages();
    const std::vector<std::vector<std::string>> orders = {
        {"servername", "adminname", "adminemail", "serverwebsite", "serverpassword", "remoteadminpassword"},
        {"maxplayers", "teamflip", "flipround", "numrounds", "timelimit", "lan"},
        {"mirrordamage", "mirrordamagepercent", "tkpunish", "ffteam", "ffallies", "numtkstokick", "numcivstokick",
         "mirrorcash"},
        {"allowuploads", "logevents", "voting", "playerkickvote", "mapvote", "autoteambalance", "voip",
         "kickafktime", "forceteambalance", "serverbandwidth", "sendbandwidth"},
    };
    ASSERT_EQ(pages.size(), orders.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].Title());
        pages[i].Init(options);
        port.store.lines.clear();
        std::string refusal;
        EXPECT_TRUE(pages[i].Store(options, &refusal));
        EXPECT_EQ(Commands(), orders[i]);
    }
}

TEST_F(HostSettingsTest, PasswordsOfOneToFiveCharactersAreRefused) {
    const std::string kept(31, 'k'), longer(40, 'l');
    const struct {
        std::string server, admin;
        bool stored;
    } cases[] = {{"abcde", "", false},          {"abcdef", "", true}, {"", "", true}, {"", "x", false},
                 {"abcdef", "123456", true},    {kept, kept, true},   {longer, longer, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server + "/" + c.admin);
        SettingsPage page = MakeSettingsPages()[0];
        page.Init(options);
        page.Set(4, c.server);
        page.Set(5, c.admin);
        port.store.lines.clear();
        std::string refusal;
        EXPECT_EQ(page.Store(options, &refusal), c.stored);
        EXPECT_EQ(port.store.lines.empty(), !c.stored);
        if (!c.stored) {
            EXPECT_EQ(refusal, "Password must be at least 6 characters in length.");
        } else {
            EXPECT_EQ(options.GetWholeServerPassword(), c.server);  // what a joining client is checked against
            EXPECT_EQ(options.GetWholeRemoteAdminPassword(), c.admin);
        }
    }
}

// An edit takes 254 characters, and each text field stores every one of
// them: a cut password would never match what the players type.
TEST_F(HostSettingsTest, TextsAsLongAsTheirEditsAreStoredWhole) {
    const std::string text(254, 'p');
    const char* names[] = {"servername",     "adminname",          "adminemail", "serverwebsite",
                           "serverpassword", "remoteadminpassword"};
    SettingsPage page = MakeSettingsPages()[0];
    page.Init(options);
    for (size_t i = 0; i < 6; ++i) ASSERT_TRUE(page.Set(i, text + "beyond the edit"));
    std::string refusal;
    ASSERT_TRUE(page.Store(options, &refusal));
    for (const char* name : names) EXPECT_EQ(port.store.vars[name], text) << name;
    EXPECT_TRUE(options.IsServerPassword(text.c_str()));
    EXPECT_TRUE(options.IsRemoteAdminPassword(text.c_str()));
}

// Quotes, ';' and line breaks never reach the store, so the length check counts
// the characters it keeps: "\"\"" clears a password, and a quoted short one is
// refused instead of leaving the server open.
TEST_F(HostSettingsTest, APasswordIsCheckedAsTheStoreKeepsIt) {
    const struct {
        const char* typed;
        bool stored;
        const char* kept;
    } cases[] = {{"\"abcd\"", false, ""}, {"ab;cd", false, ""}, {"\"\"", true, ""}, {"\"abcdef\"", true, "abcdef"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        options.SetServerPassword("oldsecret");
        SettingsPage page = MakeSettingsPages()[0];
        page.Init(options);
        page.Set(4, c.typed);
        page.Set(5, c.typed);
        std::string refusal;
        EXPECT_EQ(page.Store(options, &refusal), c.stored);
        EXPECT_EQ(std::string(options.GetWholeServerPassword()), c.stored ? c.kept : "oldsecret");
    }
}

// The getters keep 31 to 63 characters; the page shows and saves every longer
// text whole (its edits take 254).
TEST_F(HostSettingsTest, ASavedPageKeepsLongTextsWhole) {
    const std::string password = "a passphrase well beyond thirty-one characters";
    const std::string longText(200, 'w');
    const struct {
        const char* name;
        size_t field;
        std::string text;
    } cases[] = {{"serverpassword", 4, password},
                 {"remoteadminpassword", 5, password},
                 {"servername", 0, "A server name that runs on well past the sixty-three characters kept"},
                 {"adminname", 1, "An admin name past thirty-one characters"},
                 {"adminemail", 2, "an.address.of.more.than.forty-seven@characters.example.org"},
                 {"serverwebsite", 3, "http://www.example.org/" + longText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.store.vars[c.name] = c.text;
        SettingsPage page = MakeSettingsPages()[0];
        page.Init(options);
        EXPECT_EQ(page.Field(c.field).value, c.text.substr(0, 254));
        std::string refusal;
        EXPECT_TRUE(page.Store(options, &refusal));
        EXPECT_EQ(port.store.vars[c.name], c.text.substr(0, 254));
    }
}

// Both passwords are read as masked fields: shown as stars, and typed
// without being shown. The other fields of the page are read plainly.
TEST_F(HostSettingsTest, ThePasswordsAreReadMasked) {
    options.SetServerPassword("secret99");
    options.SetRemoteAdminPassword("admin777");
    hosttest::RecordingView view;
    view.input = {"", "", "", "", "", "", "cancel"};
    EXPECT_EQ(WalkSettings(view, options, nullptr), WalkResult::kCancel);
    EXPECT_EQ(view.maskedPrompts,
              (std::vector<std::string>{"Server Password [********]: ", "Remote Admin Password [********]: "}));
    for (const std::string& prompt : view.prompts) {
        EXPECT_EQ(prompt.find("secret99"), std::string::npos) << prompt;
        EXPECT_EQ(prompt.find("admin777"), std::string::npos) << prompt;
    }
}

TEST_F(HostSettingsTest, FieldValuesAsTheControlsTakeThem) {
    std::vector<SettingsPage> pages = MakeSettingsPages();
    SettingsPage& rules = pages[1];
    rules.Init(options);
    EXPECT_TRUE(rules.Set(2, "1"));
    EXPECT_EQ(rules.Field(2).value, "2");  // the slider's range is 2-24
    EXPECT_TRUE(rules.Set(2, "99"));
    EXPECT_EQ(rules.Field(2).value, "24");
    EXPECT_TRUE(rules.Set(0, "abc"));
    EXPECT_EQ(rules.Int(0), 0);  // an edit that is no number reads as 0
    EXPECT_FALSE(rules.Set(3, "maybe"));

    SettingsPage& advanced = pages[3];
    advanced.Init(options);
    EXPECT_FALSE(advanced.Enabled(5));
    EXPECT_TRUE(advanced.Set(4, "dsl"));
    EXPECT_EQ(advanced.Field(5).value, "32000");
    EXPECT_TRUE(advanced.Set(4, "CUSTOM"));
    EXPECT_TRUE(advanced.Enabled(5));
    EXPECT_TRUE(advanced.Set(5, "77000"));
    port.store.lines.clear();
    std::string refusal;
    advanced.Store(options, &refusal);
    EXPECT_EQ(port.store.lines.back(), "sendbandwidth 77000");
    EXPECT_TRUE(advanced.Set(4, "DSL"));
    advanced.Store(options, &refusal);
    EXPECT_EQ(port.store.lines.back(), "sendbandwidth 32000");
    EXPECT_TRUE(advanced.Set(4, "CUSTOM"));  // back to the custom rate the store now holds
    EXPECT_EQ(advanced.Field(5).value, "77000");
    advanced.Store(options, &refusal);
    EXPECT_EQ(port.store.lines.back(), "sendbandwidth 77000");

    SettingsPage& team = pages[2];
    team.Init(options);
    team.Set(2, "0");
    EXPECT_FALSE(team.Enabled(3));  // the mirror slider follows mirror damage
    team.Set(5, "0");
    EXPECT_FALSE(team.Enabled(6));
    EXPECT_FALSE(team.Enabled(7));
}

// Blanks around a typed number are no part of it: "64000 " in the custom rate
// is 64000, not a rate of 0.
TEST_F(HostSettingsTest, NumbersReadTheSameWithBlanksAroundThem) {
    const struct {
        const char* typed;
        int number;
    } cases[] = {{"45 ", 45}, {" 45", 45}, {"\t-3\t", -3}, {"4 5", 0}, {"abc", 0}, {" ", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SettingsPage rules = MakeSettingsPages()[1];
        rules.Init(options);
        ASSERT_TRUE(rules.Set(0, c.typed));
        EXPECT_EQ(rules.Int(0), c.number);
        EXPECT_EQ(rules.Set(2, c.typed), c.number != 0);  // the players slider takes numbers only
    }
}

// The custom rate's edit holds 9 characters: a longer rate is refused, not
// cut to another number (1234567890 is not 123456789, 000000064000 not 0).
TEST_F(HostSettingsTest, ACustomRateLongerThanItsEditIsRefused) {
    const struct {
        const char* typed;
        bool taken;
        int rate;
    } cases[] = {{"123456789", true, 123456789}, {" 64000 ", true, 64000},   {"1234567890", false, 77000},
                 {"000000064000", false, 77000}, {"64000     x", false, 77000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SettingsPage advanced = MakeSettingsPages()[3];
        advanced.Init(options);
        ASSERT_TRUE(advanced.Set(4, "CUSTOM"));
        ASSERT_TRUE(advanced.Set(5, "77000"));
        EXPECT_EQ(advanced.Set(5, c.typed), c.taken);
        EXPECT_EQ(advanced.Int(5), c.rate);
    }
}

// A slider position written by a page reads back the same when the page is next shown.
TEST_F(HostSettingsTest, SliderPositionsSurviveLeavingAndShowingAPage) {
    const struct {
        size_t page, field;
        int low, high;
    } sliders[] = {{2, 0, 0, 100}, {2, 1, 0, 100}, {2, 3, 1, 200}, {3, 9, 0, 100}, {3, 10, 0, 100}};
    for (const auto& s : sliders) {
        for (int position = s.low; position <= s.high; ++position) {
            SCOPED_TRACE(std::to_string(s.page) + "/" + std::to_string(s.field) + " at " + std::to_string(position));
            SettingsPage page = MakeSettingsPages()[s.page];
            page.Init(options);
            ASSERT_TRUE(page.Set(s.field, std::to_string(position)));
            std::string refusal;
            page.Store(options, &refusal);
            SettingsPage again = MakeSettingsPages()[s.page];
            again.Init(options);
            ASSERT_EQ(again.Field(s.field).value, std::to_string(position));
        }
    }
}

// A fraction from the settings file shows as a position its slider can hold.
TEST_F(HostSettingsTest, SliderPositionsFromTheStoreStayInTheirRange) {
    const struct {
        float ServerOptions::*value;
        float stored;
        size_t page, field;
        const char* shown;
    } cases[] = {
        {&ServerOptions::m_FFTeam, std::nanf(""), 2, 0, "0"},
        {&ServerOptions::m_FFAllies, 5.0f, 2, 1, "100"},
        {&ServerOptions::m_MirrorDamagePercent, 1e30f, 2, 3, "200"},
        {&ServerOptions::m_MirrorDamagePercent, 0.0f, 2, 3, "1"},
        {&ServerOptions::m_MapVote, -1e30f, 3, 10, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        options.*c.value = c.stored;
        SettingsPage page = MakeSettingsPages()[c.page];
        page.Init(options);
        EXPECT_EQ(page.Field(c.field).value, c.shown);
    }
}

// The game's option commands (r_timelimit and the others) change the variables
// while the server runs; walking the pages shows those values and writes them
// back unchanged.
TEST_F(HostSettingsTest, TheWalkShowsAndKeepsValuesTheServerChangedSinceTheLoad) {
    const struct {
        const char* name;
        const char* value;
        const char* shown;  // the first field of the page that shows it
    } cases[] = {{"timelimit", "25", "Time Limit (minutes) [25]: "},
                 {"ffteam", "0.8", "Friendly Fire Team (%) [80]: "},
                 {"autoteambalance", "0", "Auto Team Balance [0]: "}};
    for (const auto& c : cases) port.store.vars[c.name] = c.value;
    hosttest::RecordingView view;
    view.input = {"next", "next", "next", "ok"};
    EXPECT_EQ(WalkSettings(view, options, nullptr), WalkResult::kOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(view.prompts.begin(), view.prompts.end(), c.shown), view.prompts.end());
        EXPECT_EQ(std::strtof(port.store.vars[c.name].c_str(), nullptr), std::strtof(c.value, nullptr));
    }
}

// A value the game's commands change while an earlier page is shown is what the
// later page shows and writes back when it is left, not the walk's first reading.
TEST_F(HostSettingsTest, APageShowsTheValuesOfWhenItIsFirstShown) {
    hosttest::RecordingView view;
    view.waitBeforeEachLine = true;
    view.SetWaitWork([this, changed = false]() mutable {
        if (!changed) {  // r_timelimit 25 and r_voting 0 while the Server page waits
            port.store.vars["timelimit"] = "25";
            port.store.vars["voting"] = "0";
        }
        changed = true;
        return true;
    });
    view.input = {"next", "next", "next", "ok"};
    EXPECT_EQ(WalkSettings(view, options, nullptr), WalkResult::kOk);
    EXPECT_NE(std::find(view.prompts.begin(), view.prompts.end(), "Time Limit (minutes) [25]: "), view.prompts.end());
    EXPECT_EQ(port.store.vars["timelimit"], "25");
    EXPECT_EQ(port.store.vars["voting"], "0");
}

// Each page reads the values again when first shown; a bad one is said once a
// walk all the same, and the page that shows it writes its default back.
TEST_F(HostSettingsTest, ABadValueIsSaidOnceAWalk) {
    port.store.vars["ffteam"] = "nan";
    port.printed.clear();
    hosttest::RecordingView view;
    view.input = {"next", "next", "next", "ok"};
    EXPECT_EQ(WalkSettings(view, options, nullptr), WalkResult::kOk);
    EXPECT_EQ(std::count_if(port.printed.begin(), port.printed.end(),
                            [](const std::string& line) { return line.rfind("ffteam is not a number", 0) == 0; }),
              1);
    EXPECT_TRUE(std::isfinite(std::strtof(port.store.vars["ffteam"].c_str(), nullptr)));
}

TEST_F(HostSettingsTest, TheWalkWritesAtOnceOrOnLeavingAPageAndCancelsAtTheEnd) {
    hosttest::RecordingView view;
    // Server page kept; Rules: time limit typed (written at once), then "next".
    view.input = {"next", "45", "next"};
    EXPECT_EQ(WalkSettings(view, options, nullptr), WalkResult::kCancel);
    std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 12u);
    EXPECT_EQ(commands[0], "servername");  // leaving the Server page
    EXPECT_EQ(commands[6], "maxplayers");  // the Rules step, at once after the time limit
    EXPECT_EQ(options.m_TimeLimit, 45);
    EXPECT_EQ(options.m_NumMaps, kDefaultMapCount);

    hosttest::RecordingView refused;
    refused.input = {"", "", "", "", "abc", "ok", "cancel"};  // a 3-character password keeps the page
    EXPECT_EQ(WalkSettings(refused, options, nullptr), WalkResult::kCancel);
    EXPECT_NE(std::find(refused.notes.begin(), refused.notes.end(),
                        "Error: Password must be at least 6 characters in length."),
              refused.notes.end());

    hosttest::RecordingView accepted;
    accepted.input = {"ok"};
    EXPECT_EQ(WalkSettings(accepted, options, nullptr), WalkResult::kOk);
}

}  // namespace
