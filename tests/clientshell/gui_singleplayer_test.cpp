// The single-player folder on a started client shell: the two list files,
// mission progress, pages and unlocking, reset, the starts with their
// game-start bytes, and the question asked first while connected.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_singleplayer.h"
#include "clientshell/gui_static.h"
#include "common/message_ids.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace gui_singleplayer_test {

// Base of the string ids that SetUp registers as "M0" to "M19", so "@9003" in a list file must
// read back as "M3". A title index of 20 or more has no string behind it.
constexpr int32_t kTitleIds = 9000;

// A mission file of `records` records that names `count`; titles "@9000"...,
// teams alternating, worlds "worlds/m<i>".
std::string MissionFile(int32_t count, int32_t records, int32_t version = 2) {
    // The header's count and the records written are separate arguments, so a file can promise
    // more missions than it holds. With count 2000000000 and records 2, the header names two
    // thousand million and the text ends after mission 1.
    std::ostringstream out;
    out << "// missions\nVERSION " << version << "\nNUM_SP_MISSIONS " << count << "\n";
    for (int32_t i = 0; i < records; ++i)
        out << "KN_SPMission {\n  ID " << i << "\n  title \"@" << kTitleIds + i << "\"\n  affiliation \"@1074\"\n"
            << "  teamID " << i % 2 << "\n  mapname \"worlds/m" << i << "\"\n  numcommandos0 1\n}\n";
    return out.str();
}

// Builds one lesson record. The sidearm attachments (-1, 4, -1) and the equipment (3, -1, 8) are
// fixed, so every lesson made here has one sidearm attachment and two pieces of equipment unless a
// test edits the text. Several tests find and replace keys by their exact spacing, one leading
// space and one before the value, so a change of layout here breaks those edits.
std::string LessonText(const char* title, int32_t team, int32_t specialty, int32_t primary,
                               const int32_t (&primaryAttachments)[3], int32_t sidearm, const char* map) {
    std::ostringstream out;
    out << "Tutorial {\n title \"" << title << "\"\n teamID " << team << "\n specialty " << specialty
        << "\n primary_weapon " << primary;
    for (int32_t i = 0; i < 3; ++i) out << "\n primary_weapon_attachment" << i + 1 << " " << primaryAttachments[i];
    out << "\n sidearm " << sidearm << "\n sidearm_attachment1 -1\n sidearm_attachment2 4\n sidearm_attachment3 -1"
        << "\n equipment1 3\n equipment2 -1\n equipment3 8\n mapname \"" << map << "\"\n}\n";
    return out.str();
}

class SinglePlayerTest : public kntest::ClientShellTest {
protected:
    // The purchases the client sends when the game answers its class choice.
    std::vector<std::vector<uint8_t>> BoughtOnTheClassAnswer() {
        // Messages sent earlier, while starting for example, are dropped first, so the result
        // holds only what this one answer caused. The answer is a one-byte message holding 1.
        // Messages other than purchases are filtered out, and the purchases keep the order they
        // were sent in.
        engine.ClearClientMessages();
        auto reader = core().MakeReader({1});
        shell->OnMessage(MID_CLIENT_STATE, reader.get());
        std::vector<std::vector<uint8_t>> bought;
        for (const auto& sent : engine.ClientMessages())
            if (sent.id == MID_BUY_ITEM) bought.push_back(sent.bytes);
        return bought;
    }
    // The strings are registered before any folder is built, because titles are looked up while
    // the list files are read. The directories must exist too: an ofstream creates no directory,
    // and WriteFile would then write nothing and report nothing.
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        for (int32_t i = 0; i < 20; ++i) core().SetStringResource(kTitleIds + i, "M" + std::to_string(i));
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::create_directories("kestrane/profile");
        Start();
        engine.SetShell(shell);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
    }
    void TearDown() override {
        // The folder was made on the desktop, so it goes before the base class takes its own
        // set-up down. It may still be null here, since some tests only load the lists and never
        // call Build, and deleting null does nothing.
        delete folder_;
        folder_ = nullptr;
        ClientShellTest::TearDown();
    }

    static void WriteFile(const char* name, const std::string& text) {
        // Binary mode keeps line ends as given, which the test with "\r\n" after a section name
        // needs. An existing file is replaced, and the temporary stream is closed at the end of
        // the statement, so the text is complete before anything reads it.
        std::ofstream(std::string("kestrane/attributes/") + name, std::ios::binary) << text;
    }
    // The folder made afresh over the files as they are, progress as given.
    void Build(const char* completed = "-1") {
        // Call this after writing the list files, as the folder reads them and the progress
        // variable when it is made. The old folder is deleted first, so the page and training
        // pointers from an earlier Build are dead from here until they are taken again below.
        delete folder_;
        core().SetVar("sp_completed", completed);
        const Rect rect{0, 0, 640, 480};
        folder_ = new SinglePlayerFolder(g_pDesktop, WIDGET_VISIBLE | WIDGET_ENABLED, &rect);
        page = g_pSinglePlayerPage;
        training = g_pTrainingPage;
    }
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& e : core().Errors()) out.push_back(e.text);
        return out;
    }
    // Column `column` of the page's 13 rows.
    std::vector<std::string> Column(int32_t column) const {
        std::vector<std::string> out;
        // Rows are counted within the shown page, not within the whole list. A row that is missing
        // and a cell without text both come back as "-", which is how the status of a locked row
        // appears in the expectations.
        for (int32_t r = 0; r < SinglePlayerPage::kRowsPerPage; ++r) {
            const ListCell* cells = page->GetList()->GetRow(r);
            const char* text = cells ? static_cast<const char*>(cells[column].value) : nullptr;
            out.emplace_back(text ? text : "-");
        }
        return out;
    }
    std::vector<uint32_t> StatusColours() const {
        std::vector<uint32_t> out;
        // Cell 3 of a row is its status. The row is used without the null check that Column makes,
        // so this needs a page whose thirteen rows all exist.
        for (int32_t r = 0; r < SinglePlayerPage::kRowsPerPage; ++r) out.push_back(page->GetList()->GetRow(r)[3].colour);
        return out;
    }
    void ClickRow(int32_t row) {
        // Sends the page the notice its list gives for a clicked row, without going through the
        // mouse. The row is relative to the shown page, and values outside it, such as -1 and 13,
        // can be sent on purpose. The notice lives on the stack, so its address is good only
        // during the call.
        const WidgetNotice notice{LIST_ROW_CLICKED, row};
        page->OnNotify(SinglePlayerPage::kList, reinterpret_cast<intptr_t>(&notice));
    }
    static bool Enabled(Widget* w) { return (w->GetFlags() & WIDGET_ENABLED) != 0; }
    static bool Visible(Widget* w) { return (w->GetFlags() & WIDGET_VISIBLE) != 0; }
    static GuiMessageBox& Box() { return *g_pDesktop->GetMessageBox(); }
    std::vector<std::string> RunLinesWith(const char* prefix) const {
        std::vector<std::string> out;
        // rfind with start 0 can match only at the very beginning, so a line that merely contains
        // the prefix further on is not taken.
        for (const std::string& line : engine.runLines)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    // The selected mission started from the page, not connected.
    void StartSelected() {
        // Without a connection the page starts at once instead of asking. A mission that starts
        // takes the front end away, so the main menu is put back afterwards, as when the player
        // returns to it during the game.
        engine.SetConnected(false);
        engine.SetStartGameResult(RESULT_OK);
        page->OnNotify(SinglePlayerPage::kStart, 0);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
    }
    void Win() {
        auto reader = core().MakeReader({});
        shell->OnMessage(MID_SP_COMPLETED, reader.get());
        // The message leaves a transition pending. It is cleared so that a second win in the same
        // test, or a later frame, does not meet the one left by the first.
        shell->m_PendingTransition = 0;
    }

    // The only owning pointer of the three. The page and the training page belong to the folder
    // and are valid only until the next Build or TearDown.
    SinglePlayerFolder* folder_ = nullptr;
    SinglePlayerPage* page = nullptr;
    TrainingPage* training = nullptr;
};

TEST_F(SinglePlayerTest, TheListFilesAreReadWithinTheirBoundsAndFaultsReportedOnce) {
    // With "/worlds/" in front, the path in the file is 98 characters. The mission keeps 61 of
    // them, starting "WORLDS\", so the leading slash is gone, the case is raised, the slash is
    // turned and the tail is cut.
    const std::string longPath(90, 'a');
    struct Case {
        const char* name;
        bool write;
        std::string file;
        int32_t count;
        std::vector<std::string> errors;
    };
    // Each faulty header gives exactly one report, and the count is what remains usable: 0 for a
    // missing file, a wrong version or a negative number, and 256 for anything above that.
    // Reaching the end of the file before the promised count is not reported by itself, nor is a
    // missing key.
    const Case cases[] = {
        {"missing", false, "", 0,
         {"SinglePlayerMenu::LoadSPMissions: Couldn't open \"kestrane\\attributes\\singleplayer.txt\" for reading\n"}},
        {"wrong version", true, MissionFile(2, 2, 3), 0,
         {"SinglePlayerMenu::LoadSPMissions: \"kestrane\\attributes\\singleplayer.txt\" is the wrong version "
          "(expected 2)\n"}},
        {"below zero", true, MissionFile(-4, 2), 0,
         {"SinglePlayerMenu::LoadSPMissions: \"kestrane\\attributes\\singleplayer.txt\" names -4 entries; 0 are "
          "read\n"}},
        {"above 256, the file ending first", true, MissionFile(2000000000, 2), 256,
         {"SinglePlayerMenu::LoadSPMissions: \"kestrane\\attributes\\singleplayer.txt\" names 2000000000 entries; "
          "256 are read\n"}},
        {"a long path; a key missing", true,
         "VERSION 2\nNUM_SP_MISSIONS 2\nKN_SPMission { ID 300 title \"@9000\" affiliation \"@1074\" teamID 1 "
         "mapname \"/worlds/" + longPath + "\" }\nKN_SPMission { ID 1 title \"@9001\" teamID 0 mapname \"worlds/x\" }",
         2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file may be left from another case, and the case without a file depends on there
        // being none.
        std::filesystem::remove("kestrane/attributes/singleplayer.txt");
        if (c.write) WriteFile("singleplayer.txt", c.file);
        core().ClearErrors();
        engine.SetErrorLocation("elsewhere.cpp", 1);  // an earlier report's place
        SinglePlayerMenu menu;
        menu.LoadSPMissions();
        EXPECT_EQ(menu.count, c.count);
        for (const auto& error : core().Errors())  // each report names its own place
            EXPECT_NE(error.file.find("gui_singleplayer.cpp"), std::string::npos) << error.file;
        EXPECT_EQ(ErrorTexts(), c.errors);
        if (c.count == 256) {
            // Mission 1 is the last record present in this file. Entries 2 to 255 are still
            // reachable because the count is 256, and they must hold defaults: an empty map and a
            // null title.
            EXPECT_STREQ(menu.GetMission(1)->mapName, "WORLDS\\M1");
            EXPECT_STREQ(menu.GetMission(255)->mapName, "");  // keys that never came
            EXPECT_EQ(menu.GetMission(255)->title, nullptr);
        }
        if (c.count == 2) {
            const SPMission& m = *menu.GetMission(0);
            EXPECT_EQ(std::strlen(m.mapName), 61u);
            EXPECT_EQ(std::string(m.mapName, 7), "WORLDS\\");
            // The id is kept in a byte, so 300 is stored as 44.
            EXPECT_EQ(m.id, 300 % 256);
            EXPECT_EQ(m.teamId, 1);
            EXPECT_STREQ(engine.GetHStringText(m.title), "M0");
            const SPMission& second = *menu.GetMission(1);  // no affiliation: the rest still read
            EXPECT_STREQ(engine.GetHStringText(second.title), "M1");
            EXPECT_EQ(second.affiliation, nullptr);
            EXPECT_STREQ(second.mapName, "WORLDS\\X");
        }
    }
}

// A record missing a key keeps its default for it and the records after it
// are their own: searched for beyond the record, the key took the next
// record's value and passed that record's keys, so a mission started the
// next one's world and the list lost a record. Keys may come in any order.
TEST_F(SinglePlayerTest, EachRecordIsReadFromItsOwnKeys) {
    // The first record lacks its affiliation. The second has no braces and its keys in another
    // order, so only the next section name marks its end. The third must still be found whole
    // after both.
    const std::string missions =
        "VERSION 2\nNUM_SP_MISSIONS 3\n"
        "KN_SPMission { ID 0 title \"@9000\" teamID 1 mapname \"worlds/m0\" }\n"
        "KN_SPMission mapname \"worlds/m1\" teamID 0 ID 1 title \"@9001\" affiliation \"@1074\"\n"
        "KN_SPMission { ID 2 title \"@9002\" affiliation \"@1074\" teamID 1 mapname \"worlds/m2\" }\n";
    WriteFile("singleplayer.txt", missions);
    SinglePlayerMenu menu;
    menu.LoadSPMissions();
    ASSERT_EQ(menu.count, 3);
    const char* maps[3] = {"WORLDS\\M0", "WORLDS\\M1", "WORLDS\\M2"};
    const uint8_t teams[3] = {1, 0, 1};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SPMission& m = *menu.GetMission(i);
        EXPECT_STREQ(m.mapName, maps[i]);
        EXPECT_EQ(m.teamId, teams[i]);
        EXPECT_EQ(m.id, i);
        EXPECT_STREQ(engine.GetHStringText(m.title), ("M" + std::to_string(i)).c_str());
        // Only record 0 has no affiliation. If the search ran on past its end, it would pick up
        // record 1's and this would be false for every record.
        EXPECT_EQ(m.affiliation == nullptr, i == 0);
    }

    // A value missing at a record's closing brace is not the next record's.
    for (const char* last : {"mapname", "teamID", "title"}) {
        SCOPED_TRACE(last);
        // The key under test stands last, directly before the closing brace. Record 0 never gets a
        // map or a title with a value in any of the three cases, and its team is 0 from the
        // earlier key, so the same expectations serve all of them. Record 1 carries team 1 and a
        // map, so a value taken from it would show.
        WriteFile("singleplayer.txt", "VERSION 2\nNUM_SP_MISSIONS 2\nKN_SPMission { ID 0 teamID 0 " + std::string(last) +
                                          " }\nKN_SPMission { ID 1 title \"@9001\" teamID 1 mapname \"worlds/m1\" }\n");
        SinglePlayerMenu again;
        again.LoadSPMissions();
        ASSERT_EQ(again.count, 2);
        EXPECT_STREQ(again.GetMission(0)->mapName, "");
        EXPECT_EQ(again.GetMission(0)->teamId, 0);
        EXPECT_EQ(again.GetMission(0)->title, nullptr);
        const SPMission& next = *again.GetMission(1);
        EXPECT_EQ(next.id, 1);
        EXPECT_EQ(next.teamId, 1);
        EXPECT_STREQ(next.mapName, "WORLDS\\M1");
        EXPECT_STREQ(engine.GetHStringText(next.title), "M1");
    }

    std::string first = LessonText("@9003", 1, 5, 9, {-1, 6, 7}, 1, "worlds/t0");
    // Removes the whole equipment3 line from the first lesson, its line end included. The second
    // lesson still has "equipment3 8", so a search running past the first record would give 8
    // where the default -1 is expected.
    first.erase(first.find(" equipment3"), std::string(" equipment3 8\n").size());
    WriteFile("training.txt", "VERSION 1\nNUM_TRAINING 2\n" + first +
                                  LessonText("@9004", 0, 3, 12, {5, -1, -1}, 4, "worlds/t1"));
    Tutorials lessons;
    ASSERT_EQ(lessons.LoadTutorials(), 2);
    // GetTutorial is called without an object, so it reads the lessons from shared state. Keep the
    // list that loaded them alive while these references are in use.
    const Tutorial& t0 = *Tutorials::GetTutorial(0);
    const Tutorial& t1 = *Tutorials::GetTutorial(1);
    EXPECT_EQ(std::vector<int32_t>(t0.equipment, t0.equipment + 3), (std::vector<int32_t>{3, -1, -1}));
    EXPECT_STREQ(t0.mapName, "WORLDS\\T0");
    EXPECT_EQ(t1.specialty, 3);
    EXPECT_EQ(t1.primaryWeapon, 12);
    // Attachments {5, -1, -1} count as one, since -1 stands for no attachment.
    EXPECT_EQ(t1.primaryAttachmentCount, 1);
    EXPECT_STREQ(t1.mapName, "WORLDS\\T1");
    EXPECT_STREQ(engine.GetHStringText(t1.title), "M4");
}

// A value missing before its record's next key keeps the default, and the
// next key keeps its value: before, the read took the next key's value or a
// digit of its name, and that key was lost.
TEST_F(SinglePlayerTest, AValueMissingBeforeTheNextKeyIsNotReadFromIt) {
    // In the first record the word after teamID is the next key, whose value contains a 2. A team
    // of 2 would mean a digit was taken from there, and an empty map that the key was swallowed.
    // In the second record the title is followed by affiliation, whose "@9001" must stay with
    // affiliation and not become the title.
    WriteFile("singleplayer.txt", "VERSION 2\nNUM_SP_MISSIONS 2\n"
                                  "KN_SPMission { ID 0 teamID mapname \"worlds/m2\" title \"@9000\" }\n"
                                  "KN_SPMission { ID 1 title affiliation \"@9001\" teamID 1 mapname \"worlds/m1\" }\n");
    SinglePlayerMenu menu;
    menu.LoadSPMissions();
    ASSERT_EQ(menu.count, 2);
    const SPMission& m0 = *menu.GetMission(0);
    EXPECT_EQ(m0.teamId, 0);
    EXPECT_STREQ(m0.mapName, "WORLDS\\M2");
    EXPECT_STREQ(engine.GetHStringText(m0.title), "M0");
    const SPMission& m1 = *menu.GetMission(1);
    EXPECT_EQ(m1.title, nullptr);
    EXPECT_STREQ(engine.GetHStringText(m1.affiliation), "M1");
    EXPECT_EQ(m1.teamId, 1);

    std::string lesson = LessonText("@9003", 1, 5, 9, {6, -1, -1}, 1, "worlds/t0");
    // Drops only the value 9 and leaves the key. The next word is then primary_weapon_attachment1,
    // whose name ends in a digit, so a careless number read would give gun 1. Expected are 255,
    // the default for no gun, and attachment 6 still read from its own key.
    lesson.replace(lesson.find(" primary_weapon 9"), std::string(" primary_weapon 9").size(), " primary_weapon");
    WriteFile("training.txt", "VERSION 1\nNUM_TRAINING 1\n" + lesson);
    Tutorials lessons;
    ASSERT_EQ(lessons.LoadTutorials(), 1);
    const Tutorial& t = *Tutorials::GetTutorial(0);
    EXPECT_EQ(t.primaryWeapon, 255);
    EXPECT_EQ(t.primaryAttachments[0], 6);
}

// A record's section name may be followed by any blank or by its brace, as
// the server takes it; a longer word that begins with it names no record.
TEST_F(SinglePlayerTest, ARecordsSectionNameEndsAtAnyBlankOrItsBrace) {
    for (const char* after : {"\n{", "\t{", "{", "\r\n{\n"}) {
        SCOPED_TRACE(testing::PrintToString(after));
        // The file opens with a record under a longer section name. If that name were accepted by
        // its first letters, mission 0 would have id 7 and the world "WORLDS\X", and the last real
        // record would fall outside the count of 2.
        std::string missions = "VERSION 2\nNUM_SP_MISSIONS 2\nKN_SPMissions { ID 7 title \"@9007\" mapname \"worlds/x\" }\n";
        for (int32_t i = 0; i < 2; ++i)
            missions += std::string("KN_SPMission") + after + " ID " + std::to_string(i) + " title \"@900" +
                        std::to_string(i) + "\" teamID 1 mapname \"worlds/m" + std::to_string(i) + "\" }\n";
        WriteFile("singleplayer.txt", missions);
        SinglePlayerMenu menu;
        menu.LoadSPMissions();
        ASSERT_EQ(menu.count, 2);
        for (int32_t i = 0; i < 2; ++i) {
            const SPMission& m = *menu.GetMission(i);
            EXPECT_EQ(m.id, i);
            EXPECT_EQ(m.teamId, 1);
            EXPECT_STREQ(m.mapName, ("WORLDS\\M" + std::to_string(i)).c_str());
            EXPECT_STREQ(engine.GetHStringText(m.title), ("M" + std::to_string(i)).c_str());
        }

        std::string lesson = LessonText("@9003", 1, 5, 9, {6, -1, -1}, 1, "worlds/t0");
        // Replaces the opening "Tutorial {" with the same name followed by the blank or brace
        // under test. The brace must be part of the replacement, as the original one is removed
        // with it.
        lesson.replace(0, std::string("Tutorial {").size(), std::string("Tutorial") + after);
        WriteFile("training.txt", "VERSION 1\nNUM_TRAINING 1\n" + lesson);
        Tutorials lessons;
        ASSERT_EQ(lessons.LoadTutorials(), 1);
        const Tutorial& t = *Tutorials::GetTutorial(0);
        EXPECT_EQ(t.specialty, 5);
        EXPECT_EQ(t.primaryWeapon, 9);
        EXPECT_STREQ(t.mapName, "WORLDS\\T0");
    }
}

TEST_F(SinglePlayerTest, TrainingLessonsKeepTheirLoadoutAndAttachmentCounts) {
    // This name is 87 characters long and is kept as 59, two fewer than the 61 a mission keeps, so
    // the two limits differ.
    const std::string longMap = "worlds/" + std::string(80, 'b');
    struct Case {
        const char* name;
        std::string file;
        int32_t count;
        size_t errors;
    };
    // Lessons expect version 1 in their header, where missions expect version 2. As with missions,
    // a count above 256 is reported once and read as 256.
    const Case cases[] = {
        {"two lessons", "VERSION 1\nNUM_TRAINING 2\n" + LessonText("@9003", 1, 5, 9, {-1, 6, 7}, 1, "worlds/t0") +
                            LessonText("@9004", 0, 2, 255, {-1, -1, -1}, 2, longMap.c_str()),
         2, 0},
        {"wrong version", "VERSION 2\nNUM_TRAINING 2\n", 0, 1},
        {"too many", "VERSION 1\nNUM_TRAINING 257\n", 256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("training.txt", c.file);
        core().ClearErrors();
        Tutorials list;
        EXPECT_EQ(list.LoadTutorials(), c.count);
        EXPECT_EQ(core().Errors().size(), c.errors);
        // The other two cases hold a header without lessons, so there are no contents to check.
        if (c.count != 2) continue;
        const Tutorial& t = *Tutorials::GetTutorial(0);
        EXPECT_STREQ(engine.GetHStringText(t.title), "M3");
        EXPECT_EQ(t.teamId, 1);
        EXPECT_EQ(t.specialty, 5);
        EXPECT_EQ(t.primaryWeapon, 9);
        // The count covers the attachments that are not -1, here 6 and 7 out of {-1, 6, 7}. The
        // values are not moved together: the sidearm's only attachment is still at index 1 below.
        EXPECT_EQ(t.primaryAttachmentCount, 2);
        EXPECT_EQ(t.sidearm, 1);
        EXPECT_EQ(t.sidearmAttachmentCount, 1);
        EXPECT_EQ(t.sidearmAttachments[1], 4);
        EXPECT_EQ(std::vector<int32_t>(t.equipment, t.equipment + 3), (std::vector<int32_t>{3, -1, 8}));
        EXPECT_STREQ(t.mapName, "WORLDS\\T0");
        EXPECT_EQ(std::strlen(Tutorials::GetTutorial(1)->mapName), 59u);
        // Indexes at the count and below zero give null, not a neighbouring entry.
        EXPECT_EQ(Tutorials::GetTutorial(2), nullptr);
        EXPECT_EQ(Tutorials::GetTutorial(-1), nullptr);
    }
}

// Progress, unlocking and pages over "sp_completed" and the mission count.
TEST_F(SinglePlayerTest, ProgressUnlocksTheFinishedAndTheNextMissionOnPagesOfThirteen) {
    // What a row shows as its title while its mission is locked or does not exist.
    const std::string q = "???";
    struct Case {
        const char* name;
        int32_t count;
        const char* completed;
        bool toLastPage;
        int32_t wantCompleted, pageCount, page;
        std::vector<std::string> titles, status;  // the first three rows
        bool start, reset, previous, next;
    };
    // The completed value is the index of the last finished mission, -1 for none, and is held
    // between -1 and count - 1: 99 of 3 missions becomes 2. The mission after it is unlocked as
    // well, so "11" unlocks 13 rows, exactly one page, although the list has 14 missions; "13"
    // unlocks all 14 and gives a second page. With no missions there is still one page, with Start
    // disabled.
    const Case cases[] = {
        {"none finished", 3, "-1", false, -1, 1, 0, {"M0", q, q}, {"Not completed", "-", "-"}, true, false, false, false},
        {"one finished", 3, "0", false, 0, 1, 0, {"M0", "M1", q}, {"Completed", "Not completed", "-"}, true, true,
         false, false},
        {"beyond the count", 3, "99", false, 2, 1, 0, {"M0", "M1", "M2"}, {"Completed", "Completed", "Completed"},
         true, true, false, false},
        {"below -1, a fraction", 3, "-7.5", false, -1, 1, 0, {"M0", q, q}, {"Not completed", "-", "-"}, true, false,
         false, false},
        {"fourteen finished: page one", 14, "13", false, 13, 2, 0, {"M0", "M1", "M2"},
         {"Completed", "Completed", "Completed"}, true, true, false, true},
        {"fourteen finished: page two", 14, "13", true, 13, 2, 1, {"M13", q, q}, {"Completed", "-", "-"}, true, true,
         true, false},
        {"thirteen shown: one page", 14, "11", false, 11, 1, 0, {"M0", "M1", "M2"},
         {"Completed", "Completed", "Completed"}, true, true, false, false},
        {"no missions", 0, "5", false, -1, 1, 0, {q, q, q}, {"-", "-", "-"}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("singleplayer.txt", MissionFile(c.count, c.count));
        Build(c.completed);
        // One step would reach page two. The further ones show that the page number stops at the
        // last page.
        if (c.toLastPage)
            for (int i = 0; i < 3; ++i) page->OnNotify(SinglePlayerPage::kNext, 0);  // stops at the last page
        EXPECT_EQ(page->GetMenu().completed, c.wantCompleted);
        EXPECT_EQ(page->GetPageCount(), c.pageCount);
        EXPECT_EQ(page->GetPage(), c.page);
        EXPECT_EQ(page->GetFirstRow(), c.page * 13);
        EXPECT_EQ(std::string(page->GetPageLabel()->GetText()), "Campaign " + std::to_string(c.page + 1));
        const std::vector<std::string> titles = Column(2), status = Column(3), numbers = Column(1);
        EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 3), c.titles);
        EXPECT_EQ(std::vector<std::string>(status.begin(), status.begin() + 3), c.status);
        // The numbers run from 1 to 13 on every page, so the first row of page two is number 1
        // again and not 14.
        EXPECT_EQ(numbers.front(), "1");
        EXPECT_EQ(numbers.back(), "13");
        EXPECT_EQ(Column(0).back(), "Mission");
        EXPECT_EQ(Enabled(page->GetButton(SinglePlayerPage::kStart)), c.start);
        EXPECT_EQ(Enabled(page->GetButton(SinglePlayerPage::kReset)), c.reset);
        EXPECT_EQ(Visible(page->GetButton(SinglePlayerPage::kPrevious)), c.previous);
        EXPECT_EQ(Visible(page->GetButton(SinglePlayerPage::kNext)), c.next);
    }
    // The status colours: finished green, next red.
    WriteFile("singleplayer.txt", MissionFile(3, 3));
    // With mission 0 finished, rows 0 to 2 are one finished, one next and one locked, which covers
    // all three colours. A locked row has colour 0.
    Build("0");
    const std::vector<uint32_t> colours = StatusColours();
    EXPECT_EQ(std::vector<uint32_t>(colours.begin(), colours.begin() + 3),
              (std::vector<uint32_t>{0xff00ff00u, 0xffff0000u, 0u}));
}

TEST_F(SinglePlayerTest, OnlyUnlockedRowsTakeTheSelectionAndResetGoesBackToTheStart) {
    WriteFile("singleplayer.txt", MissionFile(14, 14));
    // Finished up to index 12 unlocks index 13 too, which puts a single mission on page two.
    Build("12");  // all fourteen unlocked
    struct Click {
        int32_t page, row, selected;
    };
    // The steps build on each other. Row 0 of page two is mission 13; row 1 would be mission 14,
    // which does not exist, so 13 stays. On page one row 4 is taken. Row 13 there would add up to
    // mission 13, which is unlocked, but it lies beyond the page's rows and is ignored, as is -1.
    for (const Click& c : {Click{1, 0, 13}, Click{1, 1, 13}, Click{0, 4, 4}, Click{0, 13, 4}, Click{0, -1, 4}}) {
        SCOPED_TRACE(c.row);
        page->OnNotify(c.page ? SinglePlayerPage::kNext : SinglePlayerPage::kPrevious, 0);
        ClickRow(c.row);
        EXPECT_EQ(page->GetMenu().selected, c.selected);
        const ListCell* row = page->GetList()->GetRow(c.selected - page->GetFirstRow());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0].flags & LIST_ROW_SELECTED, LIST_ROW_SELECTED);
    }
    page->OnNotify(SinglePlayerPage::kNext, 0);
    ClickRow(0);
    ASSERT_EQ(page->GetPage(), 1);

    // Reset: the second button keeps the progress; the first forgets it.
    for (int32_t answer : {1, 0}) {
        // The refusal is tried first, because accepting destroys the progress and the selection
        // that the refusal must leave alone.
        SCOPED_TRACE(answer);
        page->OnNotify(SinglePlayerPage::kReset, 0);
        ASSERT_TRUE(Box().IsOpen());
        Box().OnNotify(answer, 0);
        const bool reset = answer == 0;
        EXPECT_EQ(Var("sp_completed"), reset ? "-1" : "12");
        EXPECT_EQ(page->GetMenu().selected, reset ? 0 : 13);
        EXPECT_EQ(page->GetPage(), reset ? 0 : 1);
        EXPECT_EQ(Column(2)[0], reset ? "M0" : "M13");
        EXPECT_EQ(Enabled(page->GetButton(SinglePlayerPage::kReset)), !reset);
    }
    // The variable alone would not outlast the session, so the profile file on disk is read back
    // to show that the reset was saved.
    const std::string profile = "kestrane/profile/" + Var("profilename") + ".cfg";
    std::ifstream saved(profile);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("sp_completed \"-1\""), std::string::npos) << profile << "\n" << text.str();
}

// Message 184 records the mission the menu started, only when it is new progress.
TEST_F(SinglePlayerTest, WinningTheSelectedMissionRecordsItOnce) {
    WriteFile("singleplayer.txt", MissionFile(5, 5));
    struct Case {
        const char* completed;
        int32_t select;
        std::vector<std::string> lines;
        const char* after;
        std::string nextTitle;  // row 3
    };
    // A win is recorded only for the mission directly after the last finished one. With 1
    // finished, winning 2 stores 2 and opens row 3; winning 1 again stores nothing and row 3 stays
    // locked. With 3 finished, winning 0 must not lower the progress.
    for (const Case& c : {Case{"1", 2, {"sp_completed 2"}, "2", "M3"}, Case{"1", 1, {}, "1", "???"},
                          Case{"3", 0, {}, "3", "M3"}}) {
        SCOPED_TRACE(c.select);
        Build(c.completed);
        ClickRow(c.select);
        StartSelected();
        shell->GetGameStartInfo().SetWord(GameStartInfo::kTeamOffset, 7);  // the team, not a mission
        // Starting may run console lines of its own, so they are cleared and only what the win
        // causes is compared.
        engine.runLines.clear();
        auto reader = core().MakeReader({});
        shell->OnMessage(MID_SP_COMPLETED, reader.get());
        EXPECT_EQ(RunLinesWith("sp_completed"), c.lines);
        EXPECT_EQ(Var("sp_completed"), c.after);
        // The folder is not rebuilt after the win, so the shown list must have refreshed itself
        // for the new title to appear.
        EXPECT_EQ(Column(2)[3], c.nextTitle);
        // The transition is asked for on every win, including those that record no progress.
        EXPECT_EQ(shell->m_PendingTransition, 1);
        shell->m_PendingTransition = 0;
    }
}

// Back in the menu during a mission the player may pick another row, or reset
// the progress, and resume: the win still belongs to the mission started, and
// counts only while that mission is the next one. A win with no mission
// started here (another server's message) records nothing, nor does one in a
// later game of another kind (a lesson, a server joined) after the mission
// was left unfinished.
TEST_F(SinglePlayerTest, AWinCountsForTheMissionStartedNotTheRowSelectedSince) {
    WriteFile("singleplayer.txt", MissionFile(5, 5));
    struct Case {
        const char* name;
        int32_t start;  // -1: none started
        int32_t selectAfter;
        bool resetAfter;
        std::vector<std::string> lines;
        const char* after;
        int32_t laterMode = -1;  // the game the win arrives in, when not the mission
    };
    // All cases begin with mission 1 finished, so 2 is the next one. After a reset the next
    // mission is 0, so winning 2 no longer fits and the progress stays at -1. In the last three
    // cases only the game mode changes after the mission's start, and that is enough to stop the
    // win from counting.
    const Case cases[] = {
        {"the next mission won, an old one selected", 2, 0, false, {"sp_completed 2"}, "2"},
        {"an old mission won, the next one selected", 1, 2, false, {}, "1"},
        {"nothing started, the next one selected", -1, 2, false, {}, "1"},
        {"the next mission won after a reset", 2, 0, true, {}, "-1"},
        {"the next mission left, a server joined", 2, 2, false, {}, "1", kGameModeJoin},
        {"the next mission left, a lesson won", 2, 2, false, {}, "1", kGameModeTutorial},
        {"the next mission left, a local game", 2, 2, false, {}, "1", kGameModeLocal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build("1");
        if (c.start >= 0) {
            ClickRow(c.start);
            StartSelected();
        }
        // Stands for a later game of another kind: the mode is overwritten while the mission
        // started before was never won.
        if (c.laterMode >= 0) shell->GetGameStartInfo().SetGameMode(c.laterMode);
        ClickRow(c.selectAfter);
        if (c.resetAfter) {
            page->OnNotify(SinglePlayerPage::kReset, 0);
            Box().OnNotify(0, 0);
        }
        // Cleared after the reset, which changes the same variable, so that only lines caused by
        // the wins are counted.
        engine.runLines.clear();
        Win();
        // A repeated message must add no second line and must not move the progress on to mission
        // 3.
        Win();
        EXPECT_EQ(RunLinesWith("sp_completed"), c.lines);
        EXPECT_EQ(Var("sp_completed"), c.after);
    }
}

TEST_F(SinglePlayerTest, StartsFillTheGameStartBytesAndAskTheEngineForTheWorld) {
    WriteFile("singleplayer.txt", MissionFile(3, 3));
    // The two lessons differ in every field checked below, so bytes taken from the first instead
    // of the clicked second one would show.
    WriteFile("training.txt", "VERSION 1\nNUM_TRAINING 2\n" +
                                  LessonText("@9003", 2, 5, 9, {-1, 6, 7}, 1, "worlds/t0") +
                                  LessonText("@9004", 1, 3, 12, {-1, -1, -1}, 4, "worlds/t1"));
    struct Case {
        const char* name;
        bool lesson;
        EngineResult result;
        const char* world;
        uint32_t mode, team, specialty;
        uint8_t items[2];
    };
    // Mode 1 is a mission and 2 a lesson. A mission chooses no class or weapons, so its specialty
    // is all ones and both item bytes are 255. The refused rows expect the same bytes as the
    // accepted ones, because the data is filled in before the engine is asked.
    const Case cases[] = {
        {"mission", false, RESULT_OK, "WORLDS\\M1", 1, 1, 0xffffffffu, {255, 255}},
        {"lesson", true, RESULT_OK, "WORLDS\\T1", 2, 1, 3, {12, 4}},
        {"refused mission", false, RESULT_ERROR, "WORLDS\\M1", 1, 1, 0xffffffffu, {255, 255}},
        {"refused lesson", true, RESULT_ERROR, "WORLDS\\T1", 2, 1, 3, {12, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build("0");
        // A mission that started in the case before has left the front end, so each case puts the
        // main menu back before it begins.
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        engine.SetConnected(false);
        engine.SetStartGameResult(c.result);
        const size_t starts = engine.StartRequests().size();
        if (c.lesson) {
            const WidgetNotice notice{LIST_ROW_CLICKED, 1};
            training->OnNotify(TrainingPage::kList, reinterpret_cast<intptr_t>(&notice));
            training->OnNotify(TrainingPage::kStart, 0);
        } else {
            ClickRow(1);
            page->OnNotify(SinglePlayerPage::kStart, 0);
        }
        ASSERT_EQ(engine.StartRequests().size(), starts + 1);
        const auto& start = engine.StartRequests().back();
        EXPECT_EQ(start.request.m_Type, START_GAME_WORLD);
        EXPECT_STREQ(start.request.m_WorldName, c.world);
        ASSERT_EQ(start.gameData.size(), 180u);
        const uint8_t* b = start.gameData.data();
        // Copies four bytes out instead of casting the pointer, so neither alignment nor aliasing
        // matters. The value is read in the machine's own byte order.
        auto word = [b](size_t at) {
            uint32_t v = 0;
            std::memcpy(&v, b + at, 4);
            return v;
        };
        EXPECT_STREQ(reinterpret_cast<const char*>(b), c.world);
        EXPECT_STREQ(reinterpret_cast<const char*>(b + 64), c.world);
        EXPECT_EQ(word(128), 0u);
        EXPECT_EQ(word(164), c.mode);
        EXPECT_EQ(word(168), c.team);
        EXPECT_EQ(word(172), c.specialty);
        EXPECT_EQ(b[176], c.items[0]);
        EXPECT_EQ(b[177], c.items[1]);
        const bool ok = c.result == RESULT_OK;
        EXPECT_EQ(Box().IsOpen(), !ok);  // the engine's reason
        // Only an accepted mission leaves the front end at once. An accepted lesson keeps it
        // active and shows the loading screen instead, and a refused start of either kind stays in
        // the menu with the message box open.
        EXPECT_EQ(GUI_IsFrontEndActive(), ok && !c.lesson ? 0 : 1);
        if (ok && !c.lesson) {
            EXPECT_EQ(GUI_GetScreen(), kScreenInGameMenu);
        }
        if (c.lesson) {
            EXPECT_EQ(shell->GetLoadingScreen().GetState(), ok ? 2 : 0);
        }
        // The second argument names the flags to clear, so this hides the box without pressing a
        // button. Left open, it would spoil the next case's check.
        Box().SetFlags(0, WIDGET_VISIBLE | WIDGET_ENABLED);
        shell->GetLoadingScreen().Stop();
    }
}

// Back in the menu during a lesson the player may pick another row and
// resume: the game's answer to the class choice buys the started lesson's
// loadout, not the attachments and equipment of the row picked since.
TEST_F(SinglePlayerTest, TheLessonsLoadoutIsTheStartedOnesNotTheRowPickedSince) {
    WriteFile("training.txt", "VERSION 1\nNUM_TRAINING 2\n" +
                                  LessonText("@9003", 1, 5, 9, {-1, 6, 7}, 1, "worlds/t0") +
                                  LessonText("@9004", 0, 3, 12, {5, -1, -1}, 4, "worlds/t1"));
    Build("-1");
    engine.SetConnected(false);
    engine.SetStartGameResult(RESULT_OK);
    // No row has been clicked since Build, so this starts the first lesson.
    training->OnNotify(TrainingPage::kStart, 0);
    shell->GetLoadingScreen().Stop();
    const WidgetNotice notice{LIST_ROW_CLICKED, 1};
    training->OnNotify(TrainingPage::kList, reinterpret_cast<intptr_t>(&notice));
    // The first byte is the number of items. Each item is 255, the item number, its attachment
    // count and then the attachments: gun 9 with 6 and 7, then sidearm 1 with 4. Equipment is sent
    // separately, with 64 added to its row: 3 becomes 67 and 8 becomes 72. The empty equipment
    // slot sends nothing.
    const std::vector<std::vector<uint8_t>> expected = {
        {2, 255, 9, 2, 6, 7, 255, 1, 1, 4}, {1, 255, 67, 0}, {1, 255, 72, 0}};
    EXPECT_EQ(BoughtOnTheClassAnswer(), expected);
}

// A loadout value the purchase's byte cannot carry is reported and bought as
// none: read as it was, an equipment row of 200 bought gun 8, a gun of 265 gun 9.
TEST_F(SinglePlayerTest, ALessonsLoadoutValueOutsideItsByteIsBoughtAsNone) {
    struct Case {
        const char* key;
        const char* value;
        std::vector<std::vector<uint8_t>> bought;
    };
    // The purchase of an intact pair of guns: two items, gun 9 without attachments and sidearm 1
    // with attachment 4. The equipment cases expect it unchanged.
    const std::vector<uint8_t> guns = {2, 255, 9, 0, 255, 1, 1, 4};
    // Each case spoils one value and expects just that item to vanish. Without a gun the item
    // count falls from 2 to 1; without the sidearm's attachment its attachment count falls to 0.
    // An attachment of 260 cut to a byte would be 4, the usual value, so only the missing
    // attachment shows that it was refused.
    const Case cases[] = {
        {"equipment1", "200", {guns, {1, 255, 72, 0}}},
        {"equipment3", "-70", {guns, {1, 255, 67, 0}}},
        {"primary_weapon", "265", {{1, 255, 1, 1, 4}, {1, 255, 67, 0}, {1, 255, 72, 0}}},
        {"sidearm", "-2", {{1, 255, 9, 0}, {1, 255, 67, 0}, {1, 255, 72, 0}}},
        {"sidearm_attachment2", "260", {{2, 255, 9, 0, 255, 1, 0}, {1, 255, 67, 0}, {1, 255, 72, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string lesson = LessonText("@9003", 1, 0, 9, {-1, -1, -1}, 1, "worlds/t0");
        // The line end before the key and the blank after it make the match exact.
        // "primary_weapon" alone would also be found inside "primary_weapon_attachment1".
        const std::string key = std::string("\n ") + c.key + " ";
        const size_t at = lesson.find(key);
        ASSERT_NE(at, std::string::npos);
        // Replaces everything from behind the key to the end of its line. The match itself begins
        // with a line end, so the search for the next one starts one character later.
        lesson.replace(at + key.size(), lesson.find('\n', at + 1) - at - key.size(), c.value);
        WriteFile("training.txt", "VERSION 1\nNUM_TRAINING 1\n" + lesson);
        core().ClearErrors();
        Build("-1");
        size_t reports = 0;
        // Each text that names the key adds one, so a value reported twice fails as much as one
        // not reported.
        for (const std::string& text : ErrorTexts()) reports += text.find(c.key) != std::string::npos;
        EXPECT_EQ(reports, 1u);
        engine.SetConnected(false);
        engine.SetStartGameResult(RESULT_OK);
        training->OnNotify(TrainingPage::kStart, 0);
        shell->GetLoadingScreen().Stop();
        EXPECT_EQ(BoughtOnTheClassAnswer(), c.bought);
    }
}

// While connected both starts ask first: the second button keeps the
// connection; the first leaves it and the next frame starts.
TEST_F(SinglePlayerTest, AStartWhileConnectedAsksFirst) {
    WriteFile("singleplayer.txt", MissionFile(3, 3));
    WriteFile("training.txt",
              "VERSION 1\nNUM_TRAINING 1\n" + LessonText("@9003", 0, 1, 9, {-1, -1, -1}, 1, "worlds/t0"));
    for (bool lesson : {false, true}) {
        SCOPED_TRACE(lesson);
        Build("-1");
        // Captures by reference and reads the page pointers when called, so it uses the pages made
        // by the latest Build.
        auto start = [&] {
            if (lesson)
                training->OnNotify(TrainingPage::kStart, 0);
            else
                page->OnNotify(SinglePlayerPage::kStart, 0);
        };
        engine.SetConnected(true);
        engine.SetStartGameResult(RESULT_OK);
        const size_t starts = engine.StartRequests().size(), disconnects = engine.Disconnects().size();
        start();
        ASSERT_TRUE(Box().IsOpen());
        Box().OnNotify(1, 0);
        EXPECT_TRUE(engine.IsConnected());
        EXPECT_EQ(engine.Disconnects().size(), disconnects);
        EXPECT_EQ(engine.StartRequests().size(), starts);

        start();
        Box().OnNotify(0, 0);
        EXPECT_FALSE(engine.IsConnected());
        EXPECT_EQ(engine.Disconnects().size(), disconnects + 1);
        // Accepting only disconnects and leaves a request flag. The start itself waits for the
        // next Update, so no request has reached the engine yet.
        EXPECT_EQ(lesson ? shell->m_TutorialRequested : shell->m_MissionRequested, 1);
        EXPECT_EQ(engine.StartRequests().size(), starts);
        shell->Update();
        ASSERT_EQ(engine.StartRequests().size(), starts + 1);
        EXPECT_STREQ(engine.StartRequests().back().request.m_WorldName, lesson ? "WORLDS\\T0" : "WORLDS\\M0");
        shell->GetLoadingScreen().Stop();

        // The connection lost while the box is up, told without a reason (so
        // no box of its own), and a frame gone by: Yes still starts, at the next
        // frame, and no request is left for a later disconnection.
        engine.SetConnected(true);
        start();
        ASSERT_TRUE(Box().IsOpen());
        engine.SetConnected(false);
        shell->OnEvent(1, 0xffffffffu);
        shell->Update();
        ASSERT_TRUE(Box().IsOpen());
        Box().OnNotify(0, 0);
        shell->Update();
        // One start came from the first accepted question and one from this one. A second request
        // from either of them would make the total higher.
        EXPECT_EQ(engine.StartRequests().size(), starts + 2);
        // A flag still set here would start the game again after some later, unrelated
        // disconnection.
        EXPECT_EQ(lesson ? shell->m_TutorialRequested : shell->m_MissionRequested, 0);
        shell->GetLoadingScreen().Stop();
    }
}

// With nothing to start (a list file missing or naming no entries), Start
// while connected neither asks nor leaves the server.
TEST_F(SinglePlayerTest, AStartWithNothingToStartKeepsTheConnection) {
    WriteFile("singleplayer.txt", MissionFile(0, 0));
    std::filesystem::remove("kestrane/attributes/training.txt");
    Build("-1");
    // Both lists have to be empty for the test to mean anything: the missions through a count of
    // 0, the lessons through a missing file.
    ASSERT_EQ(training->GetTutorials().count, 0);
    for (bool lesson : {false, true}) {
        SCOPED_TRACE(lesson);
        engine.SetConnected(true);
        const size_t starts = engine.StartRequests().size(), disconnects = engine.Disconnects().size();
        if (lesson)
            training->OnNotify(TrainingPage::kStart, 0);
        else
            page->OnNotify(SinglePlayerPage::kStart, 0);
        EXPECT_FALSE(Box().IsOpen());
        if (Box().IsOpen()) Box().OnNotify(0, 0);  // yes, as a player would answer
        shell->Update();
        EXPECT_TRUE(engine.IsConnected());
        EXPECT_EQ(engine.Disconnects().size(), disconnects);
        EXPECT_EQ(engine.StartRequests().size(), starts);
    }
}

TEST_F(SinglePlayerTest, TheDifficultyShowsTheProfilesAndSetsIt) {
    WriteFile("singleplayer.txt", MissionFile(1, 1));
    shell->GetGameSettings().SetSPDifficulty(2);
    // Setting the difficulty above may run a line itself. Clearing between that and Build leaves
    // only what showing the selector would cause.
    engine.runLines.clear();
    Build();
    ChoiceSelector* difficulty = page->GetDifficulty();
    EXPECT_EQ(difficulty->GetSelection(), 2);
    EXPECT_TRUE(RunLinesWith("spdifficulty").empty());  // showing it sets nothing
    difficulty->SetSelection(0);
    EXPECT_EQ(RunLinesWith("spdifficulty"), std::vector<std::string>{"spdifficulty 0"});
    EXPECT_EQ(shell->GetGameSettings().m_Difficulty, 0);
}

// Another profile chosen on the title screen brings its own difficulty: the
// page shows it when shown again, without setting anything.
TEST_F(SinglePlayerTest, ThePageShowsTheDifficultyOfTheProfileChosenSince) {
    WriteFile("singleplayer.txt", MissionFile(1, 1));
    shell->GetGameSettings().SetSPDifficulty(2);
    Build();
    // Hides the page so that the profile changes while it is out of sight; showing it again below
    // is the step under test.
    page->SetFlags(0, WIDGET_VISIBLE);
    std::ofstream("kestrane/profile/Other.cfg") << "spdifficulty 0\n";
    core().SetVar("ProfileName", "Other");
    shell->ChangeProfile();
    // Makes sure that the new profile was really read, so that a failure further down lies with
    // the page and not with the profile.
    ASSERT_EQ(shell->GetGameSettings().m_Difficulty, 0);
    // Changing the profile may run lines and send messages of its own, so both records are emptied
    // just before the page is shown.
    engine.runLines.clear();
    engine.ClearClientMessages();
    page->SetFlags(WIDGET_VISIBLE, 0);
    EXPECT_EQ(page->GetDifficulty()->GetSelection(), 0);
    EXPECT_TRUE(RunLinesWith("spdifficulty").empty());
    EXPECT_TRUE(engine.ClientMessages().empty());
}

// The page's parts on its rect: the buttons at the bottom, the selector and
// label in the top strip, the list between, its columns filling its width.
// The training page is shown by its tab without an enabled bit of its own:
// its list, clicked on, still takes the navigation keys.
TEST_F(SinglePlayerTest, TheTrainingListClickedOnScrollsByKeys) {
    // Enough lessons to overflow the list, as a list that fits its rows would have nowhere to
    // scroll. Their contents don't matter here.
    std::string file = "VERSION 1\nNUM_TRAINING 60\n";
    for (int32_t i = 0; i < 60; ++i) file += LessonText("@9003", 0, 2, 9, {-1, -1, -1}, 1, "worlds/t0");
    WriteFile("training.txt", file);
    Build();
    folder_->SelectPage(SinglePlayerFolder::kTrainingPage);
    ASSERT_TRUE(training->IsVisible());
    ListBox* list = training->GetList();
    ASSERT_EQ(list->GetFirstVisibleRow(), 0);
    // Focus goes to the list's body, the part a click lands on. The key is then sent as a window
    // message, so it takes the whole route through the desktop and would be lost if a parent on
    // the way refused keys.
    g_pDesktop->SetFocus(list->GetBody());
    windows().SendMessageA(os::WM_KEYDOWN, 40, 1);  // Down
    EXPECT_EQ(list->GetFirstVisibleRow(), 1);
}

TEST_F(SinglePlayerTest, ThePageLaysItsPartsOutOnTheCanvas) {
    WriteFile("singleplayer.txt", MissionFile(14, 14));
    // Fourteen finished missions give two pages, which the page buttons need.
    Build("13");
    page->OnNotify(SinglePlayerPage::kNext, 0);  // the previous button shown
    // Differs from the rectangle the folder was built with, so parts that were not moved by
    // SetRect are caught. The rectangles below must be read after it.
    const Rect area{20, 40, 600, 400};
    page->SetRect(area);
    // The gap between parts scales with the canvas and is rounded down: 8 on a canvas 1024 wide, 5
    // on one 640 wide.
    const int32_t f = g_GuiCanvas.width * 8 / 1024;
    const Rect start = page->GetButton(SinglePlayerPage::kStart)->GetRect();
    const Rect reset = page->GetButton(SinglePlayerPage::kReset)->GetRect();
    const Rect previous = page->GetButton(SinglePlayerPage::kPrevious)->GetRect();
    const Rect next = page->GetButton(SinglePlayerPage::kNext)->GetRect();
    const Rect selector = page->GetDifficulty()->GetRect();
    const Rect label = page->GetPageLabel()->GetRect();
    const Rect list = page->GetList()->GetRect();
    EXPECT_EQ(reset.y + reset.h, area.y + area.h);
    // Centred to the pixel, with the width halved as an integer just as the area's is: here the
    // middle is 20 + 300 = 320.
    EXPECT_EQ(reset.x + reset.w / 2, area.x + area.w / 2);
    EXPECT_EQ(start.w, reset.w);
    EXPECT_EQ(start.x, reset.x);
    EXPECT_EQ(start.y + start.h + f, reset.y);
    EXPECT_EQ(previous.x, area.x);
    EXPECT_EQ(next.x + next.w, area.x + area.w);
    EXPECT_EQ(previous.y, start.y);
    EXPECT_EQ(previous.w, next.w);
    EXPECT_EQ(selector.w, g_GuiCanvas.width * 134 / 1024);
    EXPECT_EQ(selector.x + selector.w, area.x + area.w);
    EXPECT_EQ(label.x, area.x);
    EXPECT_EQ(label.x + label.w + 3 * f, selector.x);
    EXPECT_EQ(label.h, selector.h);
    EXPECT_EQ(list.y, area.y + selector.h + f);
    // The list takes the height left over, one gap below the selector and one above the Start
    // button, so a change to either of them resizes it.
    EXPECT_EQ(list.y + list.h, start.y - f);
    ListBox* l = page->GetList();
    int32_t columns = 0;
    for (int32_t c = 0; c < SinglePlayerPage::kColumns; ++c) columns += l->GetColumnWidth(c);
    // The widths must add up exactly. Shares rounded down one by one could leave a few pixels of
    // the header uncovered.
    EXPECT_EQ(columns, l->GetHeaderWidth());
    EXPECT_GT(l->GetColumnWidth(2), l->GetColumnWidth(3));
}

}  // namespace gui_singleplayer_test
