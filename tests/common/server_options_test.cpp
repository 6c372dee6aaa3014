#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/server_options.h"
#include "tests/support/engine_fixture.h"

namespace {

// Forwards to the module engine and keeps every console line the options ran.
class RecordingPort : public ConsoleVarPort {
public:
    // The text is recorded as ServerOptions hands it over, before the engine parses it, so tests
    // can compare quoting and number format exactly.
    void RunConsoleString(const char* line) override {
        lines.push_back(line);
        ModuleConsoleVarPort().RunConsoleString(line);
    }
    ConsoleVarHandle GetConsoleVar(const char* name) override { return ModuleConsoleVarPort().GetConsoleVar(name); }
    float GetVarFloat(ConsoleVarHandle var) override { return ModuleConsoleVarPort().GetVarFloat(var); }
    const char* GetVarString(ConsoleVarHandle var) override { return ModuleConsoleVarPort().GetVarString(var); }
    void SetConsoleVarFlags(const char* name, uint32_t flags) override {
        ModuleConsoleVarPort().SetConsoleVarFlags(name, flags);
    }
    // Commands inside a config file run behind the module port, so they do not show up in lines;
    // only what the options issue themselves does.
    bool RunConfigFile(const char* fileName) override { return ModuleConsoleVarPort().RunConfigFile(fileName); }
    bool WriteConfigFile(const char* fileName, uint32_t flags) override {
        return ModuleConsoleVarPort().WriteConfigFile(fileName, flags);
    }
    void ConsolePrint(const char* text) override { ModuleConsoleVarPort().ConsolePrint(text); }

    std::vector<std::string> lines;
};

// A console program is a plain function without a user pointer, so its run count has to live at
// namespace scope. SetUp zeroes it, or one test's runs would leak into the next.
int g_QuitRuns = 0;
void QuitProgram(int, char**) { ++g_QuitRuns; }

// Printed compares whole lines, so this text must match the console message character for
// character.
const char* const kOpenServerLine = "The server password has fewer than 6 characters: the server stays open";

class ServerOptionsTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        // The base class supplies the core and the engine, so its set-up comes before the roots
        // and the quit program are put on them.
        BoundEngineTest::SetUp();
        Root(core());
        g_QuitRuns = 0;
        engine.RegisterConsoleProgram("quit", QuitProgram);
    }

    // Reading and writing share one directory, so a file saved by a test is the one its next Load
    // finds. It takes the core as a parameter so that a second engine can be pointed at the same
    // directory.
    void Root(standin::Core& c) {
        c.SetDataRoot(dir.path().string());
        c.SetWriteRoot(dir.path().string());
    }

    // The text goes out as given, with no line ending added, which lets a test choose CRLF, LF or
    // a last line without an ending.
    void WriteConfig(const std::string& text) { dir.Write("kestrane/server.cfg", text); }

    // A missing variable gives a marker text and not an empty string, so a comparison can tell it
    // from a variable that holds nothing.
    std::string Var(const char* name) {
        ConsoleVarHandle var = engine.GetConsoleVar(name);
        return var ? engine.GetVarString(var) : "<missing>";
    }

    // All bits set stands for a variable that does not exist, which keeps it apart from one that
    // exists with flags 0.
    uint32_t Flags(const char* name) {
        uint32_t flags = 0;
        return engine.GetConsoleVarValue(name, &flags) == RESULT_OK ? flags : 0xffffffffu;
    }

    bool Printed(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line == text) return true;
        return false;
    }

    kntest::TempDir dir;
    // Members are built in the order declared, and options takes a reference to port in its
    // initialiser, so port has to stay above it.
    RecordingPort port;
    ServerOptions options{port};
};

// Every mirrored field with its default, as a double.
struct FieldCase {
    const char* name;
    // Returning double lets integer and float fields share one table; a 32-bit integer fits in a
    // double without loss. Real values are compared with EXPECT_FLOAT_EQ, which narrows both sides
    // to float again.
    std::function<double(const ServerOptions&)> field;
    double expected;
};

std::vector<FieldCase> DefaultFields() {
    return {
        {"timelimit", [](const ServerOptions& o) { return o.m_TimeLimit; }, 30},
        {"numrounds", [](const ServerOptions& o) { return o.m_NumRounds; }, 5},
        {"teamflip", [](const ServerOptions& o) { return o.m_TeamFlip; }, 0},
        {"flipround", [](const ServerOptions& o) { return o.m_FlipRound; }, 1},
        {"maxplayers", [](const ServerOptions& o) { return o.m_MaxPlayers; }, 16},
        {"ffteam", [](const ServerOptions& o) { return o.m_FFTeam; }, 0.5},
        {"ffallies", [](const ServerOptions& o) { return o.m_FFAllies; }, 0.5},
        {"mirrordamage", [](const ServerOptions& o) { return o.m_MirrorDamage; }, 1},
        {"mirrordamagepercent", [](const ServerOptions& o) { return o.m_MirrorDamagePercent; }, 0.5},
        {"tkpunish", [](const ServerOptions& o) { return o.m_TKPunish; }, 1},
        {"numtkstokick", [](const ServerOptions& o) { return o.m_NumTKsToKick; }, 5},
        {"numcivstokick", [](const ServerOptions& o) { return o.m_NumCivsToKick; }, 5},
        {"kickafktime", [](const ServerOptions& o) { return o.m_KickAfkTime; }, 8},
        {"voting", [](const ServerOptions& o) { return o.m_Voting; }, 1},
        {"playerkickvote", [](const ServerOptions& o) { return o.m_PlayerKickVote; }, 0.6f},
        {"mapvote", [](const ServerOptions& o) { return o.m_MapVote; }, 0.6f},
        {"autoteambalance", [](const ServerOptions& o) { return o.m_AutoTeamBalance; }, 1},
        {"logevents", [](const ServerOptions& o) { return o.m_LogEvents; }, 0},
        {"katime", [](const ServerOptions& o) { return o.m_KATime; }, 30},
        {"allowuploads", [](const ServerOptions& o) { return o.m_AllowUploads; }, 1},
        {"dedicated", [](const ServerOptions& o) { return o.m_Dedicated; }, 0},
        {"IncapacitatedTime", [](const ServerOptions& o) { return o.m_IncapacitatedTime; }, 30},
        {"voip", [](const ServerOptions& o) { return o.m_Voip; }, 0},
        {"lan", [](const ServerOptions& o) { return o.m_Lan; }, 0},
        {"serverbandwidth", [](const ServerOptions& o) { return o.m_ServerBandwidth; }, 2},
        {"custombandwidth", [](const ServerOptions& o) { return o.m_CustomBandwidth; }, 32000},
        {"mirrorcash", [](const ServerOptions& o) { return o.m_MirrorCash; }, 50},
        {"forceteambalance", [](const ServerOptions& o) { return o.m_ForceTeamBalance; }, 0},
        {"nummaps", [](const ServerOptions& o) { return o.m_NumMaps; }, 13},
    };
}

TEST_F(ServerOptionsTest, DefaultsRunWithPercentFThenTheRotation) {
    options.ApplyDefaults();

    const std::vector<std::string>& lines = port.lines;
    // The option rows take indices 0 to 34 and the rotation follows, so map0 is at 35 and map12 at
    // 47, the last of 48 lines. A new option row shifts the counts and the fixed indices below.
    ASSERT_EQ(lines.size(), 35u + 13u);  // every row but the rotation pattern, then 13 maps
    EXPECT_EQ(lines[0], "+servername \"Kestrane Server\"");
    EXPECT_EQ(lines[1], "+adminname \" \"");
    EXPECT_EQ(lines[6], "timelimit 30.000000");
    EXPECT_EQ(lines[11], "ffteam 0.500000");
    EXPECT_EQ(lines[32], "custombandwidth 32000.000000");
    EXPECT_EQ(lines[33], "mirrorcash 50.000000");
    EXPECT_EQ(lines[34], "forceteambalance 0.000000");
    // A percent sign left in a line would mean that a format was run without its value, or that
    // the map%d pattern row itself was issued.
    for (const std::string& line : lines) EXPECT_EQ(line.find('%'), std::string::npos) << line;
    for (int i = 0; i < kDefaultMapCount; ++i)
        EXPECT_EQ(lines[35 + i], "map" + std::to_string(i) + " " + DefaultMapList[i]);
    EXPECT_EQ(lines.back(), "map12 worlds/usa");
}

TEST_F(ServerOptionsTest, LoadWithoutFileMirrorsTheDefaults) {
    options.Load();

    for (const FieldCase& c : DefaultFields()) EXPECT_FLOAT_EQ(c.field(options), c.expected) << c.name;
    EXPECT_STREQ(options.GetServerName(), "Kestrane Server");
    // The variable holds a single blank, as the default line for adminname issues it, and the
    // getter turns that into an empty string.
    EXPECT_STREQ(options.GetAdminName(), "");
    EXPECT_STREQ(options.GetServerPassword(), "");
    EXPECT_EQ(options.m_PasswordSet, 0);
    EXPECT_STREQ(options.GetMap(0), "worlds/antarctica");
    EXPECT_STREQ(options.GetMap(12), "worlds/usa");
    // The default rotation ends at map12, so there is no map13 variable to read and the getter
    // returns null.
    EXPECT_EQ(options.GetMap(13), nullptr);
    // Load ends by sending the rate of the chosen preset. Default preset 2 has a rate of 32000 of
    // its own, which happens to equal the default custom rate.
    EXPECT_EQ(port.lines.back(), "sendbandwidth 32000");
}

TEST_F(ServerOptionsTest, LoadReadsTheFileOverTheDefaults) {
    // The file mixes quoted and bare values, CRLF endings, a name in another letter case and a
    // last line without an ending, and all of them must be taken.
    WriteConfig(
        "timelimit \"45\"\r\n"
        "ffteam 0.25\r\n"
        "servername \"My Server\"\r\n"
        "adminemail \"admin@example.org\"\r\n"
        "NumMaps \"2\"\r\n"
        "map0 \"worlds/lima\"\r\n"
        "teamflip 1");
    options.Load();

    EXPECT_EQ(options.m_TimeLimit, 45);
    EXPECT_FLOAT_EQ(options.m_FFTeam, 0.25f);
    EXPECT_EQ(options.m_TeamFlip, 1);
    EXPECT_EQ(options.m_NumRounds, 5);  // not in the file
    EXPECT_STREQ(options.GetServerName(), "My Server");
    EXPECT_STREQ(options.GetAdminEmail(), "admin@example.org");
    EXPECT_EQ(options.m_NumMaps, 2);
    EXPECT_STREQ(options.GetMap(0), "worlds/lima");
}

TEST_F(ServerOptionsTest, OutOfRangeNumbersSaturate) {
    // The conversion to a 32-bit integer comes first and the option's own range second. 1e20 stops
    // at INT32_MAX and nan becomes 0, while 1e9 fits in an integer and is only then cut to 256,
    // which is why the message can quote 1000000000.
    WriteConfig("timelimit 1e20\nnumcivstokick -1e20\nnumrounds nan\nnummaps 1e9\n");
    options.Load();

    EXPECT_EQ(options.m_TimeLimit, INT32_MAX);
    EXPECT_EQ(options.m_NumCivsToKick, INT32_MIN);
    EXPECT_EQ(options.m_NumRounds, 0);
    EXPECT_EQ(options.m_NumMaps, kMaxMaps);
    EXPECT_TRUE(Printed("nummaps 1000000000 is out of range (0-256); using 256"));

    // The lower end of the same range: -3 is raised to 0, an empty rotation.
    WriteConfig("nummaps -3\n");
    options.Load();
    EXPECT_EQ(options.m_NumMaps, 0);
}

// Whole numbers past a float's 24 bits read back as written, as the settings
// pages write them and as a saved file keeps them.
TEST_F(ServerOptionsTest, WholeNumbersReadBackExactly) {
    // 16777217 is 2 to the power 24 plus 1, the first whole number a float cannot hold; read
    // through a float it would come back as 16777216. The text form with six decimals must give
    // the same integer. A fraction is cut towards zero, so 2.5 reads as 2, and an exponent still
    // works, so 1e3 reads as 1000.
    WriteConfig("custombandwidth 123456789\nmirrorcash \"16777217.000000\"\nnumtkstokick -16777217\n"
                "timelimit 99999999999\nkickafktime 2.5\nflipround 1e3\n");
    options.Load();
    EXPECT_EQ(options.m_CustomBandwidth, 123456789);
    EXPECT_EQ(options.m_MirrorCash, 16777217);
    EXPECT_EQ(options.m_NumTKsToKick, -16777217);
    EXPECT_EQ(options.m_TimeLimit, INT32_MAX);
    EXPECT_EQ(options.m_KickAfkTime, 2);
    EXPECT_EQ(options.m_FlipRound, 1000);
}

// A real option that is not a finite number would reach every damage, vote
// and timer sum; it reads as its default instead, with a console line.
TEST_F(ServerOptionsTest, RealsThatAreNotFiniteReadAsTheirDefaults) {
    // The mapvote value is finite and acts as the control: it has to come through unchanged while
    // its neighbours fall back to their defaults.
    WriteConfig("ffteam nan\nffallies inf\nmirrordamagepercent -inf\nkatime nan\nmapvote 0.25\n");
    options.Load();

    EXPECT_FLOAT_EQ(options.m_FFTeam, 0.5f);
    EXPECT_FLOAT_EQ(options.m_FFAllies, 0.5f);
    EXPECT_FLOAT_EQ(options.m_MirrorDamagePercent, 0.5f);
    EXPECT_FLOAT_EQ(options.m_KATime, 30.0f);
    EXPECT_FLOAT_EQ(options.m_MapVote, 0.25f);
    EXPECT_TRUE(Printed("ffteam is not a number; using 0.500000"));
    EXPECT_TRUE(Printed("katime is not a number; using 30.000000"));
}

// Every real option is a share or a time: a negative one would turn team
// damage and its mirror into healing or pass any vote. It reads as its
// default, with a console line.
TEST_F(ServerOptionsTest, NegativeRealsReadAsTheirDefaults) {
    // The zero for mapvote marks the boundary. Only values below 0 are replaced, so a share of 0
    // is a valid setting and must not turn into the default 0.6.
    WriteConfig("ffteam -0.5\nffallies -1\nmirrordamagepercent -0.25\nplayerkickvote -1\nkatime -5\nmapvote 0\n");
    options.Load();

    EXPECT_FLOAT_EQ(options.m_FFTeam, 0.5f);
    EXPECT_FLOAT_EQ(options.m_FFAllies, 0.5f);
    EXPECT_FLOAT_EQ(options.m_MirrorDamagePercent, 0.5f);
    EXPECT_FLOAT_EQ(options.m_PlayerKickVote, 0.6f);
    EXPECT_FLOAT_EQ(options.m_KATime, 30.0f);
    EXPECT_FLOAT_EQ(options.m_MapVote, 0.0f) << "0 stays";
    EXPECT_TRUE(Printed("ffteam is below 0; using 0.500000"));
    EXPECT_TRUE(Printed("katime is below 0; using 30.000000"));
}

// Humans and bots share 24 client indices: a maximum beyond them (from the
// file, or a console line read back) is held to 2-24 with a console line.
TEST_F(ServerOptionsTest, MaxPlayersOutsideTwoToTwentyFourIsHeldToThatRange) {
    // The message quotes the number after its conversion to an integer, so 1e20 is reported as
    // 2147483647 before it is held to 24. A null text stands for a count that is already in range
    // and must pass without a line.
    struct Case {
        const char* line;
        int32_t kept;
        const char* said;
    } cases[] = {
        {"maxplayers 40\n", 24, "maxplayers 40 is out of range (2-24); using 24"},
        {"maxplayers 1e20\n", 24, "maxplayers 2147483647 is out of range (2-24); using 24"},
        {"maxplayers 0\n", 2, "maxplayers 0 is out of range (2-24); using 2"},
        {"maxplayers -5\n", 2, "maxplayers -5 is out of range (2-24); using 2"},
        {"maxplayers 24\n", 24, nullptr},
        {"maxplayers 2\n", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Console lines stay from case to case, so without this a message from the case before
        // would count for this one.
        core().ClearConsoleLines();
        WriteConfig(c.line);
        options.Load();
        EXPECT_EQ(options.m_MaxPlayers, c.kept);
        if (c.said) {
            EXPECT_TRUE(Printed(c.said));
        }
        // Every console line that starts with the option's name must be the expected one. When no
        // message is expected the comparison is with an empty string, which such a line cannot
        // equal, so a stray message fails the case.
        for (const std::string& line : core().ConsoleLines()) {
            if (line.rfind("maxplayers", 0) == 0) {
                EXPECT_EQ(line, c.said ? c.said : "");
            }
        }
    }

    // A console line of another module, read back.
    core().ClearConsoleLines();
    // The line goes straight to the engine, past the options object, so m_MaxPlayers is out of
    // date until ReadMirrors copies the variables again. The limit has to hold on that path as
    // well as on Load.
    engine.RunConsoleString("maxplayers 30");
    options.ReadMirrors();
    EXPECT_EQ(options.m_MaxPlayers, 24);
    EXPECT_TRUE(Printed("maxplayers 30 is out of range (2-24); using 24"));

    // The variable holds the count kept: read back again, nothing more is said.
    core().ClearConsoleLines();
    // The first read wrote 24 back to the variable, so this one finds a value in range. If only
    // the field were corrected, the same message would come with each read.
    options.ReadMirrors();
    EXPECT_EQ(options.m_MaxPlayers, 24);
    EXPECT_FALSE(Printed("maxplayers 30 is out of range (2-24); using 24"));
}

// The save writes what carries flags 5, so the load must mark options that
// exist (the defaults made them all) and not only missing ones.
TEST_F(ServerOptionsTest, LoadMarksEveryOptionAndTheRotationWithFlags5) {
    // map13 and map14 lie beyond the 13 default maps, so they exist only because of the file.
    // Raising nummaps to 15 is what brings them into the range that Load marks.
    WriteConfig("nummaps 15\nmap13 worlds/extra\nmap14 worlds/extra2\n");
    options.Load();

    for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
        const ServerOption& row = ServerOptionTable::Row(i);
        ASSERT_NE(row.name, nullptr) << i;
        // This row is the name pattern for the rotation, not a variable; the numbered maps are
        // checked in the loop below.
        if (std::strcmp(row.name, ServerOptionTable::kMapRowName) == 0) continue;
        EXPECT_EQ(Flags(row.name), kSavedVarFlags) << row.name;
    }
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Flags(("map" + std::to_string(i)).c_str()), kSavedVarFlags) << i;
    EXPECT_EQ(Flags("map%d"), 0xffffffffu);  // the pattern never becomes a variable
    // The variable exists with flags 0, unlike the pattern above, which does not exist at all.
    // Being unmarked keeps the send rate out of the saved file.
    EXPECT_EQ(Flags("sendbandwidth"), 0u);  // not an option: the engine's own
}

// One to five characters leave m_PasswordSet at 0 and print the warning. An empty password also
// leaves it at 0 but prints nothing, since no password was asked for.
struct PasswordCase {
    const char* password;
    int32_t passwordSet;
    bool openLine;
};

const PasswordCase kPasswordCases[] = {
    {"abcde", 0, true},
    {"abcdef", 1, false},
    {"", 0, false},
    {"x", 0, true},
};

TEST_F(ServerOptionsTest, PasswordsShorterThanSixLeaveTheServerOpenWithALine) {
    for (const PasswordCase& c : kPasswordCases) {
        core().ClearConsoleLines();
        // The setter and Load are two separate ways to the same decision, so each password goes
        // through both and must give the same flag and the same message.
        options.SetServerPassword(c.password);
        EXPECT_EQ(options.m_PasswordSet, c.passwordSet) << "set " << c.password;
        EXPECT_EQ(Printed(kOpenServerLine), c.openLine) << "set " << c.password;
        // A password that is too short is still stored and read back. Only m_PasswordSet says
        // whether the server counts as closed, so code must not judge by the text.
        EXPECT_STREQ(options.GetServerPassword(), c.password);

        WriteConfig(std::string("serverpassword \"") + c.password + "\"\n");
        core().ClearConsoleLines();
        // The setter has just stored the expected value. Putting in -1, which neither outcome
        // uses, proves that Load sets the field itself.
        options.m_PasswordSet = -1;
        options.Load();
        EXPECT_EQ(options.m_PasswordSet, c.passwordSet) << "load " << c.password;
        EXPECT_EQ(Printed(kOpenServerLine), c.openLine) << "load " << c.password;
    }
}

// The preset is the one expected after correction, both in the field and in the variable. The
// warning is only part of a line, so it is searched for and not compared whole.
struct BandwidthCase {
    const char* file;
    const char* sendLine;
    int32_t preset;
    const char* warning;  // a console line said, or null
};

// A custom rate of 0 or below would give the engine no rate to send at: the
// CUSTOM preset's own rate goes instead, and the stored value is said.
TEST_F(ServerOptionsTest, BandwidthPresetsCustomAndOutOfRange) {
    // Preset 5 is the one that reads custombandwidth. With 9 the fallback is preset 2, so the rate
    // is 32000 and the custom 64000 is ignored; for the same reason a custom rate of -500 under
    // preset 2 draws no warning.
    const BandwidthCase cases[] = {
        {"serverbandwidth 5\ncustombandwidth 64000\n", "sendbandwidth 64000", 5, nullptr},
        {"serverbandwidth 9\ncustombandwidth 64000\n", "sendbandwidth 32000", 2, "is not a preset (0-5); using 2"},
        {"serverbandwidth -1\n", "sendbandwidth 32000", 2, "is not a preset (0-5); using 2"},
        {"serverbandwidth 0\n", "sendbandwidth 4000", 0, nullptr},
        {"serverbandwidth 4\n", "sendbandwidth 10000000", 4, nullptr},
        {"serverbandwidth 5\ncustombandwidth 0\n", "sendbandwidth 32000", 5, "custombandwidth 0 is not above 0; sending 32000"},
        {"serverbandwidth 5\ncustombandwidth -500\n", "sendbandwidth 32000", 5,
         "custombandwidth -500 is not above 0; sending 32000"},
        {"serverbandwidth 2\ncustombandwidth -500\n", "sendbandwidth 32000", 2, nullptr},
    };
    for (const BandwidthCase& c : cases) {
        WriteConfig(c.file);
        core().ClearConsoleLines();
        port.lines.clear();
        options.Load();
        // Load runs the send rate last, after the preset and the custom rate have been read and
        // corrected.
        EXPECT_EQ(port.lines.back(), c.sendLine) << c.file;
        EXPECT_EQ(options.m_ServerBandwidth, c.preset) << c.file;
        int said = 0;
        for (const std::string& line : core().ConsoleLines())
            if (c.warning && line.find(c.warning) != std::string::npos) ++said;
        // The count must be exactly one, so a warning printed twice during one Load fails as well
        // as a missing one.
        EXPECT_EQ(said, c.warning ? 1 : 0) << c.file;
        EXPECT_EQ(Var("serverbandwidth"), std::to_string(c.preset)) << c.file;
    }

    // The preset used is what the next world start reads and the save keeps:
    // a bad index is said at the load that finds it, not at every one after.
    WriteConfig("serverbandwidth 9\n");
    options.Load();
    // Load has already put 2 in place of 9 in the variable, and Save writes variables, so the file
    // now holds a valid preset and the next Load has nothing to report.
    ASSERT_TRUE(options.Save());
    core().ClearConsoleLines();
    options.Load();
    EXPECT_FALSE(Printed("serverbandwidth 9 is not a preset (0-5); using 2"));
    EXPECT_NE(dir.Read("kestrane/server.cfg").find("serverbandwidth \"2\""), std::string::npos);
}

TEST_F(ServerOptionsTest, SaveThenLoadKeepsTheSettings) {
    // Load creates the variables and marks them as saved. The setters then change values on top,
    // and Save writes the marked variables to the file.
    options.Load();
    options.SetServerName("Round Trip");
    options.SetAdminName("");
    options.SetServerWebsite("www.example.org");
    options.SetServerPassword("secret1");
    options.SetFFTeam(0.75f);
    options.SetMaxPlayers(24);
    options.SetIncapacitatedTime(12);
    options.SetMap(13, "worlds/extra");
    options.SetNumMaps(14);
    options.Save();

    const std::string saved = dir.Read("kestrane/server.cfg");
    EXPECT_NE(saved.find("servername \"Round Trip\"\n"), std::string::npos) << saved;
    // An empty admin name is stored as one blank, and the file keeps that blank; the reloaded
    // getter below must still give an empty string.
    EXPECT_NE(saved.find("adminname \" \"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("map13 \"worlds/extra\"\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("sendbandwidth"), std::string::npos) << saved;

    // A second engine starts without the variables of the first, so the values below can only come
    // from the saved file or the defaults. It shares the temporary directory, and it must be bound
    // before the new options object loads through it.
    kntest::StandinEngine fresh;
    Root(fresh.GetCore());
    BindEngineInterfaces(&fresh);
    ServerOptions reloaded;
    reloaded.Load();
    EXPECT_STREQ(reloaded.GetServerName(), "Round Trip");
    EXPECT_STREQ(reloaded.GetAdminName(), "");
    EXPECT_STREQ(reloaded.GetServerWebsite(), "www.example.org");
    EXPECT_EQ(reloaded.m_PasswordSet, 1);
    EXPECT_FLOAT_EQ(reloaded.m_FFTeam, 0.75f);
    EXPECT_EQ(reloaded.m_MaxPlayers, 24);
    EXPECT_EQ(reloaded.m_IncapacitatedTime, 12);
    EXPECT_EQ(reloaded.m_NumMaps, 14);
    EXPECT_STREQ(reloaded.GetMap(13), "worlds/extra");
    // The rotation entries the test left alone must come back too, here the default map5 beside
    // the added map13.
    EXPECT_STREQ(reloaded.GetMap(5), "worlds/mexico");
    // The local engine is destroyed at the end of this test, so the fixture's engine has to be
    // bound again before that. A check above that returned early, as ASSERT does, would skip this
    // line and leave the binding on a dead object.
    BindEngineInterfaces(&engine);
}

TEST_F(ServerOptionsTest, SaveKeepsTheQuerySettingsButNeverTheKey) {
    // All three settings are read from the same file, but only the port and the master server may
    // come back out. The key is looked for by name and by value, so that writing it under another
    // name would also show.
    WriteConfig("queryport \"20123\"\nmasterserver \"master.example.org:27900\"\nquerykey \"hidden\"\n");
    options.Load();
    options.Save();
    const std::string saved = dir.Read("kestrane/server.cfg");
    EXPECT_NE(saved.find("queryport \"20123\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("masterserver \"master.example.org:27900\"\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("querykey"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("hidden"), std::string::npos) << saved;
}

TEST_F(ServerOptionsTest, RotationEntriesAndCount) {
    // No Load has run here, so the flags on map13 come from SetMap itself. Without them a map
    // added at run time would be lost at the next save.
    options.SetMap(13, "worlds/custom");
    options.SetNumMaps(14);

    EXPECT_EQ(port.lines, (std::vector<std::string>{"map13 worlds/custom", "nummaps 14"}));
    EXPECT_STREQ(options.GetMap(13), "worlds/custom");
    EXPECT_EQ(Flags("map13"), kSavedVarFlags);
    EXPECT_EQ(options.m_NumMaps, 14);
    // Index 200 is inside the 256 possible entries but has no variable, and -1 is no index at all;
    // both give null, which callers have to check for.
    EXPECT_EQ(options.GetMap(200), nullptr);
    EXPECT_EQ(options.GetMap(-1), nullptr);
}

// The line is the exact text handed to the console and the value is what the variable holds
// afterwards. Checking both shows that the cleaned text also survives the engine's own parsing.
struct InjectionCase {
    std::function<void(ServerOptions&)> set;
    const char* var;
    const char* line;
    const char* value;
};

TEST_F(ServerOptionsTest, TextValuesNeverRunASecondCommand) {
    // Quotes, semicolons and line breaks are removed and the rest is kept, blanks included. For
    // the server name, a"; quit becomes a quit, which stays one argument inside the quotes that
    // the setter adds. The map line has no quotes, yet its value still includes the blank.
    const InjectionCase cases[] = {
        {[](ServerOptions& o) { o.SetServerName("a\"; quit"); }, "servername", "+servername \"a quit\"", "a quit"},
        {[](ServerOptions& o) { o.SetAdminName("a\nquit"); }, "adminname", "+adminname \"aquit\"", "aquit"},
        {[](ServerOptions& o) { o.SetAdminEmail("a\r\nquit;quit"); }, "adminemail", "+adminemail \"aquitquit\"",
         "aquitquit"},
        {[](ServerOptions& o) { o.SetServerWebsite("\";quit;\""); }, "serverwebsite", "+serverwebsite \"quit\"",
         "quit"},
        {[](ServerOptions& o) { o.SetServerPassword("pw\"; quit"); }, "serverpassword",
         "+serverpassword \"pw quit\"", "pw quit"},
        {[](ServerOptions& o) { o.SetMap(0, "worlds/a\"; quit\nquit"); }, "map0", "map0 worlds/a quitquit",
         "worlds/a quitquit"},
    };
    for (const InjectionCase& c : cases) {
        port.lines.clear();
        c.set(options);
        EXPECT_EQ(port.lines, std::vector<std::string>{c.line}) << c.var;
        EXPECT_EQ(Var(c.var), c.value) << c.var;
    }
    EXPECT_EQ(g_QuitRuns, 0);

    // Without this control a count of 0 would prove nothing, since a quit program that was not
    // registered would give the same result.
    engine.RunConsoleString("quit");  // the probe itself works
    EXPECT_EQ(g_QuitRuns, 1);
}

TEST_F(ServerOptionsTest, EmptyTextsIssueABlankButAnEmptyServerNameNothing) {
    options.SetServerName("Kept");
    port.lines.clear();
    options.SetServerName("");
    // The emptiness test has to come after the cleaning. Tested before it, this text would pass as
    // non-empty and then blank out the name.
    options.SetServerName("\";");  // empty once cleaned
    EXPECT_TRUE(port.lines.empty());
    EXPECT_STREQ(options.GetServerName(), "Kept");

    options.SetAdminName("");
    // A null pointer is treated like an empty text. Both issue a quoted blank, so the variable
    // holds one space and the getter reads it back as empty.
    options.SetAdminEmail(nullptr);
    EXPECT_EQ(port.lines, (std::vector<std::string>{"+adminname \" \"", "+adminemail \" \""}));
    EXPECT_EQ(Var("adminname"), " ");
    EXPECT_STREQ(options.GetAdminName(), "");
    EXPECT_STREQ(options.GetAdminEmail(), "");
}

struct GetterCase {
    const char* var;
    std::function<const char*(ServerOptions&)> get;
    size_t capacity;
    bool blankIsEmpty;
};

// Relies on no Load having run, since the first check in each pass needs the variable to be
// missing and expects an empty string rather than null.
TEST_F(ServerOptionsTest, GettersKeepOneLessThanTheirBufferAndReadABlankAsEmpty) {
    const GetterCase cases[] = {
        {"servername", [](ServerOptions& o) { return o.GetServerName(); }, 64, false},
        {"adminname", [](ServerOptions& o) { return o.GetAdminName(); }, 32, true},
        {"adminemail", [](ServerOptions& o) { return o.GetAdminEmail(); }, 48, true},
        {"serverwebsite", [](ServerOptions& o) { return o.GetServerWebsite(); }, 48, true},
        {"serverpassword", [](ServerOptions& o) { return o.GetServerPassword(); }, 32, true},
        {"remoteadminpassword", [](ServerOptions& o) { return o.GetRemoteAdminPassword(); }, 32, true},
    };
    for (const GetterCase& c : cases) {
        EXPECT_STREQ(c.get(options), "") << c.var << " missing";
        // Setting the variable in the core goes round the setters and their cleaning, so only the
        // getter's own limit is tested. A capacity of 64 leaves room for 63 characters and the
        // terminator, so the last of the 64 is dropped.
        core().SetVar(c.var, std::string(c.capacity, 'x'));
        EXPECT_EQ(std::string(c.get(options)), std::string(c.capacity - 1, 'x')) << c.var;
        core().SetVar(c.var, " ");
        // For the server name a blank is an ordinary value. For the other texts it is the stored
        // form of empty and must not reach a caller as a space.
        EXPECT_STREQ(c.get(options), c.blankIsEmpty ? "" : " ") << c.var;
    }
}

struct SetterCase {
    std::function<void(ServerOptions&)> set;
    const char* line;
    std::function<double(const ServerOptions&)> field;  // null: not mirrored
    double value;
};

// Setters print integers without decimals and reals with six, unlike the default lines, where
// integers also carry six: mirrorcash 25 here, mirrorcash 50.000000 there. The last group depends
// on the build, because KN_SERVER_BUILD selects a different set of setters, so both builds have to
// run to cover the whole table.
std::vector<SetterCase> SetterCases() {
    using O = ServerOptions;
    std::vector<SetterCase> cases = {
        {[](O& o) { o.SetFFTeam(0.25f); }, "ffteam 0.250000", [](const O& o) { return o.m_FFTeam; }, 0.25},
        {[](O& o) { o.SetFFAllies(0.75f); }, "ffallies 0.750000", [](const O& o) { return o.m_FFAllies; }, 0.75},
        {[](O& o) { o.SetMirrorDamage(0); }, "mirrordamage 0", [](const O& o) { return o.m_MirrorDamage; }, 0},
        {[](O& o) { o.SetTKPunish(0); }, "tkpunish 0", [](const O& o) { return o.m_TKPunish; }, 0},
        {[](O& o) { o.SetNumTKsToKick(3); }, "numtkstokick 3", [](const O& o) { return o.m_NumTKsToKick; }, 3},
        {[](O& o) { o.SetNumCivsToKick(4); }, "numcivstokick 4", [](const O& o) { return o.m_NumCivsToKick; }, 4},
        {[](O& o) { o.SetMaxPlayers(20); }, "maxplayers 20", [](const O& o) { return o.m_MaxPlayers; }, 20},
        {[](O& o) { o.SetNumRounds(7); }, "numrounds 7", [](const O& o) { return o.m_NumRounds; }, 7},
        {[](O& o) { o.SetTeamFlip(1); }, "teamflip 1", [](const O& o) { return o.m_TeamFlip; }, 1},
        {[](O& o) { o.SetFlipRound(2); }, "flipround 2", [](const O& o) { return o.m_FlipRound; }, 2},
        {[](O& o) { o.SetMirrorDamagePercent(0.125f); }, "mirrordamagepercent 0.125000",
         [](const O& o) { return o.m_MirrorDamagePercent; }, 0.125},
        {[](O& o) { o.SetAllowUploads(0); }, "allowuploads 0", [](const O& o) { return o.m_AllowUploads; }, 0},
        {[](O& o) { o.SetLogEvents(1); }, "logevents 1", [](const O& o) { return o.m_LogEvents; }, 1},
        {[](O& o) { o.SetVoting(0); }, "voting 0", [](const O& o) { return o.m_Voting; }, 0},
        {[](O& o) { o.SetPlayerKickVote(0.5f); }, "playerkickvote 0.500000",
         [](const O& o) { return o.m_PlayerKickVote; }, 0.5},
        {[](O& o) { o.SetMapVote(0.75f); }, "mapvote 0.750000", [](const O& o) { return o.m_MapVote; }, 0.75},
        {[](O& o) { o.SetAutoTeamBalance(0); }, "autoteambalance 0",
         [](const O& o) { return o.m_AutoTeamBalance; }, 0},
        {[](O& o) { o.SetIncapacitatedTime(45); }, "IncapacitatedTime 45",
         [](const O& o) { return o.m_IncapacitatedTime; }, 45},
        {[](O& o) { o.SetServerWebsite("a b"); }, "+serverwebsite \"a b\"", nullptr, 0},
#if defined(KN_SERVER_BUILD)
        {[](O& o) { o.SetTimeLimit(25); }, "timelimit 25", [](const O& o) { return o.m_TimeLimit; }, 25},
        {[](O& o) { o.SetScoreLimit(100); }, "scorelimit 100", [](const O& o) { return o.m_ScoreLimit; }, 100},
        {[](O& o) { o.SetDedicated(1); }, "dedicated 1", [](const O& o) { return o.m_Dedicated; }, 1},
        {[](O& o) { o.SetKickAfkTime(3); }, "kickafktime 3", [](const O& o) { return o.m_KickAfkTime; }, 3},
        {[](O& o) { o.SetVoip(1); }, "voip 1", [](const O& o) { return o.m_Voip; }, 1},
        {[](O& o) { o.SetMirrorCash(25); }, "mirrorcash 25", [](const O& o) { return o.m_MirrorCash; }, 25},
        {[](O& o) { o.SetForceTeamBalance(1); }, "forceteambalance 1",
         [](const O& o) { return o.m_ForceTeamBalance; }, 1},
#else
        {[](O& o) { o.SetRemoteAdminPassword(""); }, "+remoteadminpassword \" \"", nullptr, 0},
        {[](O& o) { o.SetRemoteAdminPassword("rcon"); }, "+remoteadminpassword \"rcon\"", nullptr, 0},
#endif
    };
    return cases;
}

TEST_F(ServerOptionsTest, SettersKeepTheValueAndRunTheirLine) {
    for (const SetterCase& c : SetterCases()) {
        port.lines.clear();
        c.set(options);
        // Comparing the whole list means that a setter runs its one line and nothing more, so an
        // extra console line fails the case too.
        EXPECT_EQ(port.lines, std::vector<std::string>{c.line});
        // Text options have no mirrored field and are read from the variable by their getter, so
        // for them only the line is checked.
        if (c.field) {
            EXPECT_FLOAT_EQ(c.field(options), c.value) << c.line;
        }
    }
}

#if defined(KN_SERVER_BUILD)
// The flag is 0 with the default lan 0 and becomes 1 once a file with lan 1 has been loaded.
// Writing the file alone is not enough; the second Load brings the value in.
TEST_F(ServerOptionsTest, NoHeartbeatFlagFollowsLan) {
    options.Load();
    EXPECT_EQ(options.GetNoHeartbeatFlag(), 0);
    WriteConfig("lan 1\n");
    options.Load();
    EXPECT_EQ(options.GetNoHeartbeatFlag(), 1);
}
#endif

}  // namespace
