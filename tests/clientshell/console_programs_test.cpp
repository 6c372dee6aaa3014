// The client's console programs through the engine's console, the prompt's
// remote lines, and the player-info window.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "clientshell/console_programs.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/other_player_client.h"
#include "common/message_ids.h"
#include "tests/clientshell/hud_fixture.h"

namespace {

class ConsoleProgramsTest : public kntest::HudTest {
protected:
    void SetUp() override {
        kntest::HudTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the lines below would go on with a shell that may not be there.
        if (HasFatalFailure()) return;
        engine.SetConnected(true);
        // The window's refresh times are counted from this clock: 50.2 is too early for the second
        // refresh, 50.25 is due.
        core().SetTime(50.0f);
        engine.ClearClientMessages();
        engine.runLines.clear();
        core().ClearConsoleLines();
        trace().clear();
    }
    void TearDown() override {
        engine.SetConnected(false);
        kntest::HudTest::TearDown();
    }
    // The text of the player-info window's row.
    std::string Row(int32_t i) {
        const ListCell* cell = g_pPlayerInfoWindow->GetList()->GetRow(i);
        return cell && cell->value ? std::string(static_cast<const char*>(cell->value)) : "<none>";
    }
    // A remote player at the index, named, with a model.
    OtherPlayerClient* Seat(int32_t index, const char* name) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(index);
        other->SetName(name);
        other->SetClientId(static_cast<uint32_t>(index));
        // The window lists a player only with a model: seat 5 in the window test has a name but no
        // model, and its row stays empty.
        other->SetModelObject(core().CreatePlainObject(ObjectCreateRecord()));
        return other;
    }
    // The client's messages: id, then each string field.
    std::vector<std::vector<std::string>> Sent() {
        std::vector<std::vector<std::string>> out;
        for (const auto& m : engine.ClientMessages()) {
            // EXPECT and not ASSERT, here and below: a failed ASSERT returns without a value,
            // which does not compile in a function that returns a vector.
            EXPECT_TRUE(m.object);
            standin::MessageDecoder decoder(core(), m.bytes);
            // Id and flags are joined into one text, in the form Command builds, so that a single
            // comparison of vectors covers them together with the fields. The rest of the message
            // is read as strings up to its end, so a field of another kind would come out wrong or
            // overrun.
            std::vector<std::string> entry{std::to_string(m.id) + "/" + std::to_string(m.flags)};
            while (!decoder.AtEnd() && !decoder.Overrun()) entry.push_back(decoder.String());
            EXPECT_FALSE(decoder.Overrun());
            out.push_back(entry);
        }
        return out;
    }
    // Sets the variable directly, without r_password, so no login message is sent and the length
    // is not checked.
    void Password(const char* value) { core().SetVar("radminpassword", value); }
    // The login is expected with flags 0x80 and any other id with 2, so the texts end in "/128"
    // and "/2".
    static std::string Command(uint8_t id) { return std::to_string(id) + "/" + std::to_string(id == MID_ADMIN_LOGIN ? 0x80 : 2); }
};

TEST_F(ConsoleProgramsTest, RemoteAdministrationPrograms) {
    using Messages = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        bool connected;
        const char* password;  // null: no variable
        const char* line;
        Messages sent;
        std::vector<std::string> hud;
        const char* storedPassword;  // null: unchanged
    };
    // A remote command carries the password first, then one string in which the first word stays
    // bare and each argument is quoted: kick a b becomes kick "a" "b". The refusals differ:
    // without a connection or without arguments nothing is said, while a password that is missing
    // or too short puts a line on the HUD.
    const Case cases[] = {
        {"command with arguments quoted", true, "secret77", "rcommand kick a b",
         Messages{{Command(MID_ADMIN_COMMAND), "secret77", "kick \"a\" \"b\""}}, {}, nullptr},
        {"one word", true, "secret77", "rcommand r_Quit", Messages{{Command(MID_ADMIN_COMMAND), "secret77", "r_Quit"}}, {},
         nullptr},
        {"without a connection", false, "secret77", "rcommand kick a", {}, {}, nullptr},
        {"without arguments", true, "secret77", "rcommand", {}, {}, nullptr},
        {"a password of six counts as none", true, "six666", "rcommand kick a", {},
         {"HUD_PrintMessage Incorrect password"}, nullptr},
        {"no password variable", true, nullptr, "rcommand kick a", {}, {"HUD_PrintMessage Incorrect password"}, nullptr},
        {"login", true, nullptr, "r_password letmein1", Messages{{Command(MID_ADMIN_LOGIN), "letmein1"}}, {}, "letmein1"},
        {"login without a connection", false, nullptr, "r_password letmein1", {}, {}, nullptr},
        {"login without a password", true, nullptr, "r_password", {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.SetConnected(c.connected);
        engine.ClearClientMessages();
        // Set again for each case, because the variable outlives the case before: the login case
        // leaves letmein1 in it.
        Password(c.password ? c.password : "");
        trace().clear();
        engine.RunConsoleString(c.line);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(CallsOf({"HUD_PrintMessage"}), c.hud);
        // The value left must be storedPassword where the case names one, otherwise the one it
        // began with: the login ends with letmein1, while the refused six666 stays as it was.
        EXPECT_EQ(Var("radminpassword"), c.storedPassword ? c.storedPassword : c.password ? c.password : "");
    }
}

// The password given for one server is not kept once the player leaves it:
// it is not sent to the next server with its commands.
TEST_F(ConsoleProgramsTest, LeavingAServerForgetsItsAdministratorPassword) {
    engine.RunConsoleString("r_password letmein1");
    ASSERT_EQ(Var("radminpassword"), "letmein1");
    // Event 1 stands for leaving the server; the password must be gone as soon as it returns, not
    // at the next connection.
    shell->OnEvent(1, 0);
    EXPECT_EQ(Var("radminpassword"), "");
    engine.SetConnected(true);
    // The login sent at the start is still on record; without clearing it the check for no
    // messages below would fail.
    engine.ClearClientMessages();
    trace().clear();
    engine.RunConsoleString("rcommand kick a");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(CallsOf({"HUD_PrintMessage"}), std::vector<std::string>{"HUD_PrintMessage Incorrect password"});
}

// A password the console variable cannot hold as given (a ';' inside quotes,
// or longer than its console line takes) is refused before the login goes:
// logged in with one text and keeping another, every remote command after
// would carry a password the server refuses.
TEST_F(ConsoleProgramsTest, LoginOnlyWithAPasswordThatIsKeptAsGiven) {
    // The two lengths lie on either side of the limit: kMaxRAdminPasswordLength characters are
    // accepted, one more is refused.
    const std::string longest(GameSettings::kMaxRAdminPasswordLength, 'p');
    const std::string tooLong(GameSettings::kMaxRAdminPasswordLength + 1, 'p');
    struct Case {
        std::string password;
        bool kept;
    };
    const Case cases[] = {{"ab;cdefg1", false}, {tooLong, false}, {longest, true}, {"with blank 1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.substr(0, 20));
        // A known earlier password shows that a refusal leaves the variable alone instead of
        // emptying it.
        Password("before77");
        engine.ClearClientMessages();
        core().ClearConsoleLines();
        // The program takes a writable char*, so the constant case is copied first. Calling it
        // directly also hands over "with blank 1" as one argument, with no console parsing in
        // between.
        std::string argument = c.password;
        char* argv[] = {argument.data(), nullptr};
        Console_RPassword(1, argv);
        EXPECT_EQ(Var("radminpassword"), c.kept ? c.password : "before77");
        using Messages = std::vector<std::vector<std::string>>;
        const Messages login = c.kept ? Messages{{Command(MID_ADMIN_LOGIN), c.password}} : Messages{};
        EXPECT_EQ(Sent(), login);
        // A refusal is told in exactly one console line; an accepted password prints nothing.
        EXPECT_EQ(core().ConsoleLines().size(), c.kept ? 0u : 1u);
    }
    // Typed at the console, the ';' can only come quoted.
    Password("before77");
    engine.ClearClientMessages();
    engine.RunConsoleString("r_password \"ab;cdefg1\"");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Var("radminpassword"), "before77");
}

TEST_F(ConsoleProgramsTest, LongCommandsSentWholeUpToWhatAMessageCarries) {
    Password("secret77");
    struct Case {
        size_t length;
        bool sent;
    };
    // 65535 characters is the longest command that goes out, and 65536 is refused whole, not sent
    // cut short.
    for (const Case& c : {Case{2000, true}, Case{65535, true}, Case{65536, false}, Case{200000, false}}) {
        SCOPED_TRACE(c.length);
        engine.ClearClientMessages();
        core().ClearConsoleLines();
        std::string word(c.length, 'k');
        char* argv[] = {word.data(), nullptr};
        Console_RCommand(1, argv);
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            // Field 0 is the id with the flags, 1 the password and 2 the command. The ASSERT on
            // the count above keeps this index valid.
            EXPECT_EQ(sent[0][2], word);
        }
        const auto& lines = core().ConsoleLines();
        EXPECT_EQ(lines.size(), c.sent ? 0u : 1u);
        if (!c.sent && !lines.empty()) {
            EXPECT_NE(lines[0].find("longer than a message carries"), std::string::npos);
        }
    }
    // Quoting counts towards the length.
    engine.ClearClientMessages();
    // Unquoted, the two words would just fit: 65530 + 1 blank + 4 = 65535. The quotes round the
    // second word make it 65537, so the check has to measure the finished string and not the
    // words.
    std::string first(65530, 'a'), second(4, 'b');
    char* argv[] = {first.data(), second.data(), nullptr};
    Console_RCommand(2, argv);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ConsoleProgramsTest, SettingsProgramsClampBeforeConverting) {
    struct Case {
        const char* line;
        int32_t weaponKick;
        int32_t alwaysRun;
    };
    // WeaponKick reads an integer, clamps it to 32 bits and keeps the low byte: 300 gives 300 -
    // 256 = 44, and the largest value 0x7fffffff gives 255. AlwaysRun keeps all 32 bits and reads
    // the text as a floating number, so 1e300 is clamped to the maximum there, while WeaponKick
    // stops at the e and gets 1.
    const Case cases[] = {
        {"300", 44, 300},
        {"255", 255, 255},
        {"-1", 255, -1},
        {"1.9", 1, 1},
        {"-2.5", 254, -2},
        {"99999999999999999999", 255, std::numeric_limits<int32_t>::max()},
        {"-99999999999999999999", 0, std::numeric_limits<int32_t>::min()},
        {"1e300", 1, std::numeric_limits<int32_t>::max()},
        {"nan", 0, 0},
        {"abc", 0, 0},
    };
    GameSettings& settings = shell->GetGameSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        engine.RunConsoleString((std::string("WeaponKick ") + c.line).c_str());
        engine.RunConsoleString((std::string("AlwaysRun ") + c.line).c_str());
        EXPECT_EQ(settings.m_WeaponKick, c.weaponKick);
        EXPECT_EQ(settings.GetAlwaysRun(), c.alwaysRun);
    }
    // Without an argument nothing changes.
    engine.RunConsoleString("WeaponKick");
    engine.RunConsoleString("AlwaysRun");
    EXPECT_EQ(settings.m_WeaponKick, 0);
    EXPECT_EQ(settings.GetAlwaysRun(), 0);
}

TEST_F(ConsoleProgramsTest, PromptLinesRunLocallyOrGoToTheServer) {
    Password("secret77");
    using Messages = std::vector<std::vector<std::string>>;
    struct Case {
        const char* line;
        std::vector<std::string> runs;
        Messages sent;
        bool windowOpen;
    };
    // The backslash is dropped, and the line then runs here or gets "rcommand " in front and a
    // line end behind. A line with r_password in it stays here even when that is only an argument,
    // as in the second case; the match heeds capitals, so R_Password goes to the server.
    const Case cases[] = {
        {"\\r_password letmein1", {"r_password letmein1"}, Messages{{Command(MID_ADMIN_LOGIN), "letmein1"}}, false},
        {"\\say r_password", {"say r_password"}, {}, false},
        {"\\playerinfo", {"playerinfo"}, {}, true},
        {"\\kick Bob", {"rcommand kick Bob\n"}, Messages{{Command(MID_ADMIN_COMMAND), "secret77", "kick \"Bob\""}}, false},
        {"\\R_Password x", {"rcommand R_Password x\n"}, Messages{{Command(MID_ADMIN_COMMAND), "secret77", "R_Password \"x\""}},
         false},
        {"\\", {"rcommand \n"}, {}, false},
        // A quote left open ends with the line, as in a line run here: the
        // server would get the line end as part of the last word.
        {"\\say \"hello", {"rcommand say \"hello\"\n"},
         Messages{{Command(MID_ADMIN_COMMAND), "secret77", "say \"hello\""}}, false},
        {"\\r_serverpassword \"open sesame", {"rcommand r_serverpassword \"open sesame\"\n"},
         Messages{{Command(MID_ADMIN_COMMAND), "secret77", "r_serverpassword \"open sesame\""}}, false},
        {"\\say \"a\" \"b\"", {"rcommand say \"a\" \"b\"\n"},
         Messages{{Command(MID_ADMIN_COMMAND), "secret77", "say \"a\" \"b\""}}, false},
        // Each command of the line goes to the server; none is left to run here.
        {"\\say hi; r_servername Kestrel", {"rcommand say hi; rcommand  r_servername Kestrel\n"},
         Messages{{Command(MID_ADMIN_COMMAND), "secret77", "say \"hi\""},
                  {Command(MID_ADMIN_COMMAND), "secret77", "r_servername \"Kestrel\""}},
         false},
        {"\\say \"a;b\";", {"rcommand say \"a;b\"; rcommand \n"},
         Messages{{Command(MID_ADMIN_COMMAND), "secret77", "say \"a;b\""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        engine.runLines.clear();
        engine.ClearClientMessages();
        shell->SendConsoleLine(c.line);
        // Fatal, because the comparison below takes the first element of this list.
        ASSERT_FALSE(engine.runLines.empty());
        // The first run is the shell's; the programs may run more.
        EXPECT_EQ(std::vector<std::string>(engine.runLines.begin(), engine.runLines.begin() + 1), c.runs);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(g_pPlayerInfoWindow->IsVisible(), c.windowOpen);
        if (g_pPlayerInfoWindow->IsVisible()) g_pPlayerInfoWindow->Close(1);
        // The r_password case has just changed the variable to letmein1, and the later cases
        // expect secret77 in their messages.
        core().SetVar("radminpassword", "secret77");
    }
    EXPECT_EQ(Var("r_servername"), "<none>") << "set here instead of on the server";
}

TEST_F(ConsoleProgramsTest, PlayerInfoWindowListsPlayersFourTimesASecond) {
    ASSERT_NE(g_pPlayerInfoWindow, nullptr);
    PlayerInfoWindow& window = *g_pPlayerInfoWindow;
    OtherPlayerClient* three = Seat(3, "Three");
    shell->AssignOtherPlayer(5)->SetName("NoModel");
    SetScreen(1024, 768);

    shell->m_CommandInputEnabled = 1;
    engine.RunConsoleString("playerinfo");
    ASSERT_TRUE(window.IsVisible());
    EXPECT_EQ(shell->m_CommandInputEnabled, 0);
    EXPECT_TRUE(GuiCursor::IsActive());
    const Rect& r = window.GetRect();
    // Half the screen each way and centred: 512 x 384 on 1024 x 768 leaves 256 at the left and 192
    // at the top.
    EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.w, r.h}), (std::vector<int32_t>{256, 192, 512, 384}));
    ListBox& list = *window.GetList();
    EXPECT_EQ(list.GetRowCount(), 24);
    // The index takes two columns, then come a blank and the name set right in 32 columns: for the
    // five letters of Three that is 1 + 27 blanks.
    EXPECT_EQ(Row(3), " 3" + std::string(1 + 32 - 5, ' ') + "Three");
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(Row(0), "");
    // Layout: the button at the bottom left, at least 128 wide, the list above it.
    Rect client;
    window.GetClientRect(&client);
    const Rect& button = window.GetButton()->GetRect();
    EXPECT_EQ(button.x, client.x + 12);
    EXPECT_GE(button.w, 128);
    EXPECT_EQ(button.y + button.h, client.y + client.h - 12);
    EXPECT_EQ(list.GetRect().y + list.GetRect().h, button.y - 12);

    Frame();  // refreshed now; the next one 0.25 s later
    three->SetName("Renamed");
    core().SetTime(50.2f);
    Frame();
    EXPECT_NE(Row(3).find("Three"), std::string::npos);
    // 50.25 is exact as a float, so this frame falls right on the due time and not a rounding
    // error before it.
    core().SetTime(50.25f);
    Frame();
    EXPECT_NE(Row(3).find("Renamed"), std::string::npos);

    window.OnNotify(PlayerInfoWindow::kButtonId, 0);
    EXPECT_FALSE(window.IsVisible());
    EXPECT_FALSE(GuiCursor::IsActive());
}

// On another server, whose clock starts again from 0, the window opened there
// lists that server's players and refreshes four times a second as before.
TEST_F(ConsoleProgramsTest, PlayerInfoWindowRefreshesOnTheNextServer) {
    ASSERT_NE(g_pPlayerInfoWindow, nullptr);
    PlayerInfoWindow& window = *g_pPlayerInfoWindow;
    OtherPlayerClient* three = Seat(3, "OldServer");
    // The refresh here makes the next one due at 5000.25. Kept for the next server, whose clock
    // starts low, that time would hold the list back for more than an hour.
    core().SetTime(5000.0f);
    engine.RunConsoleString("playerinfo");
    Frame();
    ASSERT_NE(Row(3).find("OldServer"), std::string::npos);
    shell->OnEvent(1, 0);
    ASSERT_FALSE(window.IsVisible());

    engine.SetConnected(true);
    core().SetTime(10.0f);
    three = Seat(3, "NewServer");
    engine.RunConsoleString("playerinfo");
    Frame();
    EXPECT_NE(Row(3).find("NewServer"), std::string::npos);
    three->SetName("Renamed");
    core().SetTime(10.25f);
    Frame();
    EXPECT_NE(Row(3).find("Renamed"), std::string::npos);
    window.Close(1);
}

// Left open over a level change, the window lists the next level's players
// from its first frame, whether the clock goes on or starts again.
TEST_F(ConsoleProgramsTest, PlayerInfoWindowRefreshesAfterALevelChange) {
    ASSERT_NE(g_pPlayerInfoWindow, nullptr);
    PlayerInfoWindow& window = *g_pPlayerInfoWindow;
    // 5000.1 comes less than a quarter second after the last refresh and 1.0 lies before it, so
    // neither frame would refresh unless leaving the level dropped the due time.
    for (const float nextClock : {5000.1f, 1.0f}) {
        SCOPED_TRACE(nextClock);
        Seat(3, "Left");
        core().SetTime(5000.0f);
        engine.RunConsoleString("playerinfo");
        Frame();
        ASSERT_NE(Row(3).find("Left"), std::string::npos);
        shell->OnExitWorld();
        // Unlike leaving the server, a level change does not close the window.
        ASSERT_TRUE(window.IsVisible());
        core().SetTime(nextClock);
        Seat(4, "Next");
        Frame();
        EXPECT_EQ(Row(3), "");
        EXPECT_NE(Row(4).find("Next"), std::string::npos);
        window.Close(1);
        // Seat 4 is emptied for the second clock value: the player is released and the model, by
        // which the window lists a seat, is taken away.
        shell->ReleaseOtherPlayer(4);
        shell->GetOtherPlayer(4)->SetModelObject(nullptr);
    }
}

// "playerinfo" run again while the window is open leaves it as it is: the
// focus it took is given back when it closes.
TEST_F(ConsoleProgramsTest, PlayerInfoRunTwiceGivesTheFocusBack) {
    WidgetManager& manager = *WidgetManager::Get();
    Widget* focus = manager.GetFocus();
    Widget* defaultFocus = manager.GetDefaultFocus();
    // If a second run stored the focus again, it would store the window itself, and closing would
    // hand the focus back to the closed window.
    for (int runs : {1, 2, 3}) {
        SCOPED_TRACE(runs);
        for (int i = 0; i < runs; ++i) engine.RunConsoleString("playerinfo");
        ASSERT_TRUE(g_pPlayerInfoWindow->IsVisible());
        EXPECT_EQ(manager.GetFocus(), g_pPlayerInfoWindow);
        g_pPlayerInfoWindow->Close(1);
        EXPECT_EQ(manager.GetFocus(), focus);
        EXPECT_EQ(manager.GetDefaultFocus(), defaultFocus);
    }
}

}  // namespace
