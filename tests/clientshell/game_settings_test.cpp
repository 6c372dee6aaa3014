#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "clientshell/game_settings.h"
#include "clientshell/kn_sound.h"
#include "clientshell/sound_sets.h"
#include "clientshell/vision_mode.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "tests/clientshell/client_fixture.h"

namespace {

class GameSettingsTest : public kntest::ClientShellTest {
protected:
    // A settings object made in the game folder and started on the engine.
    GameSettings& Init() {
        settings = std::make_unique<GameSettings>();
        settings->Init(nullptr, &engine);
        engine.runLines.clear();
        return *settings;
    }
    std::vector<std::string> Ran() const { return engine.runLines; }
    // The value the saved profile gives the variable (its name in any case).
    std::string SavedValue(const std::string& name, const std::string& profile = "Player") {
        std::istringstream lines(folder.Read("kestrane/profile/" + profile + ".cfg"));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t blank = line.find(' ');
            if (blank == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
            {
                std::string value = line.substr(blank + 1);
                std::erase(value, '"');
                return value;
            }
        }
        return "<none>";
    }
    bool Marked(const char* name) {
        uint32_t flags = 0;
        return engine.GetConsoleVarValue(name, &flags) == RESULT_OK && (flags & 0xA) == 0xA;
    }

    std::unique_ptr<GameSettings> settings;
};

TEST_F(GameSettingsTest, NewProfileGetsTheDefaultFilesTheNameAndEveryVariable) {
    const size_t mark = core().ConsoleLines().size();
    GameSettings settings;
    settings.Init(nullptr, &engine);
    const auto lines = LinesSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Couldn't load default.cfg"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Couldn't load defaultcontrols.cfg"), lines.end());
    ASSERT_GE(engine.runLines.size(), 2u);
    EXPECT_EQ(engine.runLines[0], "+profilename Player");
    EXPECT_EQ(engine.runLines[1], "name Player");
    for (int i = 0; i < ProfileVariableTable::kRowCount; ++i) {
        const ProfileVariable& row = ProfileVariableTable::Row(i);
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Marked(row.name));
    }
    // "name" existed after the name line and "PlayerShadows" is the engine's;
    // every other variable was created with a report.
    EXPECT_EQ(core().Errors().size(), 68u);
    EXPECT_EQ(core().Errors()[0].text,
              "GameSettings::Init: Profile variable \"clientvoip\" does not exist. Creating the variable\n");
    EXPECT_EQ(Var("MaxNumWorldDecals"), "300");
    EXPECT_EQ(Var("spdifficulty"), "1");
    EXPECT_STREQ(settings.GetProfilePath(), "kestrane/profile/Player.cfg");
    EXPECT_STREQ(settings.GetPlayerName(), "Player");
    EXPECT_EQ(settings.m_ScreenWidth, 640u);
    EXPECT_EQ(settings.m_Difficulty, 1);
    // The difficulty reaches the server.
    ASSERT_FALSE(engine.ClientMessages().empty());
    EXPECT_EQ(engine.ClientMessages().back().id, MID_SP_DIFFICULTY);
    EXPECT_EQ(engine.ClientMessages().back().bytes, std::vector<uint8_t>{1});
}

TEST_F(GameSettingsTest, ExistingProfileIsRunAfterTheDefaultActions) {
    folder.Write("kestrane/defaultactions.cfg", "screenwidth 320\n");
    folder.Write("kestrane/profile/Ann.cfg", "screenwidth 1024\nname Annie\nspdifficulty 7\n");
    core().SetVar("ProfileName", "Ann");
    Init();
    EXPECT_STREQ(settings->GetProfilePath(), "kestrane/profile/Ann.cfg");
    EXPECT_EQ(settings->m_ScreenWidth, 1024u);
    EXPECT_STREQ(settings->GetPlayerName(), "Annie");
    EXPECT_EQ(settings->m_Difficulty, 2);
    EXPECT_EQ(Var("spdifficulty"), "2");
}

TEST_F(GameSettingsTest, BloodFileLowDifficultyAndShortAdminPassword) {
    folder.Write("blood.rez", "");
    core().SetVar("spdifficulty", "-1");
    core().SetVar("radminpassword", "sixsix");
    Init();
    EXPECT_TRUE(settings->IsBloodRezPresent());
    EXPECT_EQ(settings->m_BloodSpray, 0);
    EXPECT_EQ(settings->m_Difficulty, 0);
    EXPECT_EQ(settings->GetRAdminPassword(), nullptr);
    core().SetVar("radminpassword", "sevense");
    EXPECT_STREQ(settings->GetRAdminPassword(), "sevense");

    settings->SetBloodSpray(1);
    EXPECT_EQ(Ran(), (std::vector<std::string>{"bloodspray 0"}));
    EXPECT_EQ(settings->m_BloodSpray, 0);
}

TEST_F(GameSettingsTest, EverySetterRunsItsLine) {
    Init();
    GameSettings& s = *settings;
    struct Case {
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {[&] { s.SetUseEAX(1); }, {"useeax 1"}},
        {[&] { s.SetMusicVolume(10); }, {"musicvolume 10"}},
        {[&] { s.SetSoundVolume(11); }, {"soundvolume 11"}},
        {[&] { s.Set2DVolume(12); }, {"2dvolume 12"}},
        {[&] { s.Set3DVolume(13); }, {"3dvolume 13"}},
        {[&] { s.SetVoiceVolume(14); }, {"voicevolume 14"}},
        {[&] { s.SetAlwaysRun(0); }, {"+alwaysrun 0"}},
        {[&] { s.SetMouseSmoothing(0); }, {"mousesmoothing 0"}},
        {[&] { s.SetMouseLook(0); }, {"mouselook 0"}},
        {[&] { s.SetLookSpring(1); }, {"lookspring 1"}},
        {[&] { s.SetLookStrafe(0); }, {"lookstrafe 0"}},
        {[&] { s.SetWeaponKick(300); }, {"+WeaponKick 44"}},
        {[&] { s.SetClientVoip(1); }, {"clientvoip 1"}},
        {[&] { s.SetMouseSensitivity(2.5f); }, {"MouseSensitivity 2.500000"}},
        {[&] { s.SetZoomScale(0.5f); }, {"zoomscale 0.500000"}},
        {[&] { s.SetUpdateRate(20); }, {"updaterate 20"}},
        {[&] { s.SetInvertMouse(1); }, {"invertmouse 1"}},
        {[&] { s.SetTurnRate(90.0f); }, {"turnrate 90.000000"}},
        {[&] { s.SetLookUpRate(45.0f); }, {"lookuprate 45.000000"}},
        {[&] { s.SetPlayerName("Ann"); }, {"name \"Ann\""}},
        {[&] { s.SetScreenMode(800, 600, 32); }, {"bitdepth 32", "screenwidth 800", "screenheight 600"}},
        {[&] { s.Set32BitTextures(5); }, {"32bittextures 1"}},
        {[&] { s.SetTripleBuffering(1); }, {"BackBufferCount 2"}},
        {[&] { s.SetTripleBuffering(0); }, {"BackBufferCount 1"}},
        {[&] { s.SetGroupOffset(3, 7); }, {"groupoffset3 7"}},
        {[&] { s.SetTrilinear(1); }, {"trilinear 1"}},
        {[&] { s.SetDetailTextures(1); }, {"detailtextures 1"}},
        {[&] { s.SetEnvMapEnable(0); }, {"envmapenable 0"}},
        {[&] { s.SetPlayerShadows(0); }, {"playershadows 0"}},
        {[&] { s.SetXHairAccuScale(2); }, {"xhairaccuscale 2"}},
        {[&] { s.SetXHairDistScale(3); }, {"xhairdistscale 3"}},
        {[&] { s.SetXHairColour(0xC8FF0000u); }, {"xhairred 255;xhairgreen 0;xhairblue 0;xhairalpha 200"}},
        {[&] { s.SetHudAlpha(0x80123456u); }, {"hudalpha 128"}},
        {[&] { s.SetHud(0); }, {"hud 0"}},
        {[&] { s.SetHitPlayerIndicator(0); }, {"hitplayerindicator 0"}},
        {[&] { s.SetEjectShells(0); }, {"ejectshells 0"}},
        {[&] { s.SetBloodSpray(1); }, {"bloodspray 1"}},
        {[&] { s.SetUseModelDecals(0); }, {"UseModelDecals 0"}},
        {[&] { s.SetMaxNumWorldDecals(50); }, {"MaxNumWorldDecals 50"}},
        {[&] { s.SetViewModel(0); }, {"viewmodel 0"}},
        {[&] { s.SetClientLog(1); }, {"clientlog 1"}},
        {[&] { s.SetSPLog(1); }, {"splog 1"}},
        {[&] { s.SetPlayerBadge(4); }, {"playerBadge 4"}},
        {[&] { s.SetBadge(1); }, {"Badge 1"}},
        {[&] { s.SetAllowDownloads(1); }, {"allowdownloads 1"}},
        {[&] { s.SetRAdminPassword("secret"); }, {"radminpassword \"secret\""}},
        {[&] { s.SetPassword("open"); }, {"password \"open\""}},
        {[&] { s.SetHelpText(0); }, {"helptext 0"}},
        {[&] { s.SetSPDifficulty(9); }, {"spdifficulty 2"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        engine.runLines.clear();
        cases[i].call();
        EXPECT_EQ(Ran(), cases[i].lines);
    }
    // The mirrors and the packed getters.
    EXPECT_EQ(s.m_UseEAX, 1);
    EXPECT_EQ(s.GetAlwaysRun(), 0);
    EXPECT_EQ(Var("alwaysrun"), "0");
    EXPECT_EQ(s.m_WeaponKick, 44);
    EXPECT_EQ(Var("WeaponKick"), "44");
    EXPECT_EQ(s.GetClientVoip(), 1);
    EXPECT_FLOAT_EQ(s.GetTurnRate(), 90.0f);
    EXPECT_STREQ(s.GetPlayerName(), "Ann");
    EXPECT_EQ(s.m_ScreenWidth, 800u);
    EXPECT_EQ(s.GetXHairColour(), 0xC8FF0000u);
    EXPECT_EQ(s.GetHudAlpha(), 0x80000000u);
    EXPECT_EQ(s.GetGroupOffset(3), 7);
    EXPECT_FALSE(s.GetTripleBuffering());
    EXPECT_EQ(s.GetMaxNumWorldDecals(), 50);
    EXPECT_FLOAT_EQ(s.GetMouseSensitivity(), 2.5f);
    EXPECT_EQ(s.m_Difficulty, 2);
    EXPECT_EQ(engine.ClientMessages().back().bytes, std::vector<uint8_t>{2});
}

TEST_F(GameSettingsTest, HelpTextIsCreatedWhenMissing) {
    Init();
    core().RemoveVar("helptext");
    EXPECT_EQ(settings->GetHelpText(), 1);
    EXPECT_EQ(Ran(), (std::vector<std::string>{"+helptext 1"}));
    settings->SetHelpText(0);
    EXPECT_EQ(settings->GetHelpText(), 0);
}

// A value with a quote, a semicolon or a line break could end its command and start another.
TEST_F(GameSettingsTest, OutsideTextsCannotRunASecondCommand) {
    core().SetVar("ProfileName", "x\";quit\n");
    Init();
    EXPECT_EQ(Var("profilename"), "xquit");
    EXPECT_STREQ(settings->GetProfilePath(), "kestrane/profile/xquit.cfg");
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { settings->SetPlayerName("Bo\"b;kill\r\n"); }, "name \"Bobkill\""},
        {[&] { settings->SetPassword("a;b\"c"); }, "password \"abc\""},
        {[&] { settings->SetRAdminPassword("r;admin"); }, "radminpassword \"radmin\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        engine.runLines.clear();
        c.first();
        EXPECT_EQ(Ran(), std::vector<std::string>{c.second});
    }
    EXPECT_EQ(Var("name"), "Bobkill");
    EXPECT_EQ(Var("quit"), "<none>");
    // Longer than a console line holds: refused with a line, not cut.
    engine.runLines.clear();
    settings->SetRAdminPassword(std::string(GameSettings::kMaxRAdminPasswordLength + 1, 'k').c_str());
    EXPECT_TRUE(Ran().empty());
    settings->SetRAdminPassword(std::string(GameSettings::kMaxRAdminPasswordLength, 'k').c_str());
    EXPECT_EQ(std::string(settings->GetRAdminPassword()).size(), static_cast<size_t>(GameSettings::kMaxRAdminPasswordLength));
}

// The password a player types is the one the server keeps: blanks inside and
// at the ends survive, and an empty one clears the last.
TEST_F(GameSettingsTest, PasswordsMatchTheServersWhateverTheirBlanks) {
    Init();
    BindEngineInterfaces(&engine);
    ServerOptions server;  // the settings as the server stores them, on the same console
    for (const char* text : {"plain77", "my  pass", " lead6x", "trail6x ", "a b c d"}) {
        SCOPED_TRACE(std::string("[") + text + "]");
        server.SetServerPassword(text);
        server.SetRemoteAdminPassword(text);
        settings->SetPassword(text);
        settings->SetRAdminPassword(text);
        ASSERT_NE(settings->GetPassword(), nullptr);
        EXPECT_STREQ(settings->GetPassword(), text);
        EXPECT_TRUE(server.IsServerPassword(settings->GetPassword()));
        ASSERT_NE(settings->GetRAdminPassword(), nullptr);
        EXPECT_TRUE(server.IsRemoteAdminPassword(settings->GetRAdminPassword()));
    }
    settings->SetPassword("");
    ASSERT_NE(settings->GetPassword(), nullptr);
    EXPECT_STREQ(settings->GetPassword(), "");
}

TEST_F(GameSettingsTest, ProfileNameIsOnePathComponent) {
    // Blanks as the console keeps them: read and written under one name.
    for (const auto& c : {std::make_pair("../../etc/passwd", "kestrane/profile/____etc_passwd.cfg"),
                          std::make_pair("C:\\x", "kestrane/profile/C__x.cfg"),
                          std::make_pair("Ann  Lee", "kestrane/profile/Ann Lee.cfg"),
                          std::make_pair(" Ann", "kestrane/profile/Ann.cfg")}) {
        SCOPED_TRACE(c.first);
        core().SetVar("ProfileName", c.first);
        Init();
        EXPECT_STREQ(settings->GetProfilePath(), c.second);
        EXPECT_EQ(settings->SaveProfile(), RESULT_OK);
        EXPECT_STREQ(settings->GetProfilePath(), c.second);
        EXPECT_TRUE(std::filesystem::exists(folder.path() / c.second));
    }
}

// A profile name with nothing to show (an empty value given on the command
// line) is the default profile, not a nameless file the chooser cannot list.
TEST_F(GameSettingsTest, AProfileNameWithNothingToShowIsTheDefaultOne) {
    for (const char* name : {"", "   ", "\"\""}) {
        SCOPED_TRACE(name);
        core().SetVar("ProfileName", name);
        Init();
        EXPECT_STREQ(settings->GetProfilePath(), "kestrane/profile/Player.cfg");
        EXPECT_EQ(Var("ProfileName"), "Player");
        EXPECT_EQ(settings->SaveProfile(), RESULT_OK);
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "kestrane/profile/Player.cfg"));
    }
}

TEST_F(GameSettingsTest, SaveProfileWritesTheMarkedVariables) {
    Init();
    settings->SetMaxNumWorldDecals(77);
    core().SetVar("unmarked", "1");
    ASSERT_EQ(settings->SaveProfile(), RESULT_OK);
    const std::string text = folder.Read("kestrane/profile/Player.cfg");
    EXPECT_NE(text.find("MaxNumWorldDecals \"77\""), std::string::npos);
    EXPECT_EQ(text.find("unmarked"), std::string::npos);
}

// A profile that cannot be written loses the player's changes at the next
// start: the failure is returned and said on the console, never passed over.
TEST_F(GameSettingsTest, AProfileThatCannotBeWrittenIsSaidOnTheConsole) {
    const struct {
        const char* what;
        const char* blocker;  // a file or folder standing where the save needs the other
        bool folder;
    } cases[] = {
        {"the profile folder is a file", "kestrane/profile", false},
        {"the profile file is a folder", "kestrane/profile/Player.cfg", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder.path() / "kestrane/profile");
        if (c.folder) std::filesystem::create_directories(folder.path() / c.blocker);
        else folder.Write(c.blocker, "");
        Init();
        const size_t mark = core().ConsoleLines().size();
        EXPECT_NE(settings->SaveProfile(), static_cast<uint32_t>(RESULT_OK));
        const auto lines = LinesSince(mark);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("GameSettings::SaveProfile: Couldn't write \"kestrane/profile/Player.cfg\"") !=
                   std::string::npos;
        }));
    }
    std::filesystem::remove_all(folder.path() / "kestrane/profile");
}

// A damaged turn or look-up rate in the profile would make the view angles
// not-a-number for good once a turn or look key is pressed; a negative one
// would spring the view away from level.
TEST_F(GameSettingsTest, TurnAndLookUpRatesThatAreNoNumberOrNegativeReadAsTheDefault) {
    const struct {
        const char* text;
        float expected;
    } cases[] = {{"nan", 100.0f}, {"inf", 100.0f}, {"-inf", 100.0f}, {"1e39", 100.0f},
                 {"-90", 100.0f}, {"45.5", 45.5f},  {"0", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        core().SetVar("turnrate", c.text);
        core().SetVar("lookuprate", c.text);
        const size_t mark = core().ConsoleLines().size();
        Init();
        EXPECT_FLOAT_EQ(settings->GetTurnRate(), c.expected);
        EXPECT_FLOAT_EQ(settings->GetLookUpRate(), c.expected);
        // The profile is written back with the value the game uses.
        EXPECT_FLOAT_EQ(std::stof(Var("turnrate")), c.expected);
        EXPECT_FLOAT_EQ(std::stof(Var("lookuprate")), c.expected);
        const auto lines = LinesSince(mark);
        const bool reported = std::any_of(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.find("turnrate") != std::string::npos; });
        EXPECT_EQ(reported, c.expected == 100.0f);
    }
}

// A colour value outside 0-255 in the profile shows as the nearest one: its
// low byte could make the HUD invisible (256 is alpha 0) or dim a full red.
TEST_F(GameSettingsTest, ColourValuesOutsideAByteReadAsTheNearestByte) {
    const struct {
        const char* text;
        uint32_t byte;
    } cases[] = {{"256", 255}, {"300", 255}, {"-1", 0}, {"128", 128}};
    Init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const char* name : {"HudAlpha", "XHairRed", "XHairGreen", "XHairBlue", "XHairAlpha"})
            core().SetVar(name, c.text);
        EXPECT_EQ(settings->GetHudAlpha(), c.byte << 24);
        EXPECT_EQ(settings->GetXHairColour(), c.byte * 0x01010101u);
    }
}

// A volume outside 0-100 in the profile (hand-edited, another version) plays
// at the nearest one and is written back so; the sound layer takes no other.
TEST_F(GameSettingsTest, VolumesOutsideTheRangeReadAsTheNearestOne) {
    const char* names[] = {"musicvolume", "soundvolume", "2dvolume", "3dvolume", "voicevolume"};
    const struct {
        const char* text;
        int32_t percent;
        int32_t level;
    } cases[] = {{"-5", 0, 0}, {"150", 100, 127}, {"50", 50, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The level the previous profile left.
        for (int32_t channel = 0; channel < 5; ++channel) KnSound_SetVolume(channel, 20);
        for (const char* name : names) core().SetVar(name, c.text);
        Init();
        for (int32_t channel = 0; channel < 5; ++channel) {
            SCOPED_TRACE(names[channel]);
            EXPECT_EQ(KnSound_GetLevel(channel), c.level);
            EXPECT_EQ(std::stoi(Var(names[channel])), c.percent);
        }
        EXPECT_EQ(settings->GetMusicVolume(), c.percent);
    }
}

// The profile's client voice decides whether the talk key reaches team-mates,
// from the start and after a change of profile, not only once the option is
// changed on the settings page.
TEST_F(GameSettingsTest, ProfileClientVoiceDecidesWhetherVoiceIsSent) {
    CreateShell().m_ServerVoice = 1;  // the server relays voice
    const uint8_t chunk[4] = {1, 2, 3, 4};
    for (const auto& c : {std::make_pair("0", false), std::make_pair("1", true), std::make_pair("0", false)}) {
        SCOPED_TRACE(c.first);
        core().SetVar("clientvoip", c.first);
        Init();
        engine.ClearClientMessages();
        VoiceSounds::SendVoicePacket(chunk, 4, false);
        bool sent = false;
        for (const auto& m : engine.ClientMessages()) sent = sent || m.id == MID_SOUND;
        EXPECT_EQ(sent, c.second);
        EXPECT_EQ(settings->m_ClientVoice, c.second ? 1 : 0);
    }
    KnSound_SetVoiceChatEnabled(true);
}


// Night vision turns the player's shadows off only while it is on: a profile
// saved meanwhile (a mission won, the options closed) keeps them on.
TEST_F(GameSettingsTest, ASaveDuringNightVisionKeepsThePlayersShadows) {
    ASSERT_EQ(Start(), RESULT_OK);
    VisionMode* vision = shell->GetVisionMode();
    ASSERT_NE(vision, nullptr);
    vision->Set(0, true);
    vision->Update(0.02f);
    ASSERT_EQ(Var("playershadows"), "0");
    ASSERT_EQ(shell->GetGameSettings().SaveProfile(), RESULT_OK);
    EXPECT_EQ(SavedValue("playershadows"), "1");
    EXPECT_EQ(Var("playershadows"), "0") << "still off while the vision is on";

    vision->Set(0, false);
    vision->Update(0.02f);
    EXPECT_EQ(Var("playershadows"), "1");
    // A player who had them off keeps them off.
    shell->GetGameSettings().SetPlayerShadows(0);
    vision->Set(0, true);
    vision->Update(0.02f);
    ASSERT_EQ(shell->GetGameSettings().SaveProfile(), RESULT_OK);
    EXPECT_EQ(SavedValue("playershadows"), "0");
}

// Another profile chosen while the vision is on: its own shadows are the ones
// saved and put back at the switch-off, and they stay off until then. One
// without the setting keeps the player's, as it does with the vision off.
TEST_F(GameSettingsTest, AProfileChosenDuringNightVisionKeepsItsOwnShadows) {
    const struct {
        const char* before;
        const char* chosen;  // empty: the profile has no such line
        const char* kept;
    } cases[] = {{"1", "0", "0"}, {"0", "1", "1"}, {"1", "1", "1"}, {"1", "", "1"}, {"0", "", "0"}};
    ASSERT_EQ(Start(), RESULT_OK);
    VisionMode* vision = shell->GetVisionMode();
    ASSERT_NE(vision, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.chosen);
        engine.RunConsoleString("ProfileName \"Player\"");
        shell->ChangeProfile();
        shell->GetGameSettings().SetPlayerShadows(c.before[0] - '0');
        folder.Write("kestrane/profile/Second.cfg", *c.chosen ? std::string("playershadows ") + c.chosen + "\n" : "");
        vision->Set(0, true);
        vision->Update(0.02f);
        engine.RunConsoleString("ProfileName \"Second\"");
        shell->ChangeProfile();
        EXPECT_EQ(Var("playershadows"), "0") << "still off while the vision is on";
        ASSERT_EQ(shell->GetGameSettings().SaveProfile(), RESULT_OK);
        EXPECT_EQ(SavedValue("playershadows", "Second"), c.kept);
        vision->Set(0, false);
        vision->Update(0.02f);
        EXPECT_EQ(Var("playershadows"), c.kept);
    }
}

}  // namespace
