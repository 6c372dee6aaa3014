/*
 * Checks how a standin::ServerEngine saves console variables to config files and runs them back,
 * along with the os helpers for listing files and reading the clock. The fixture gives each test a
 * fresh folder with the data root inside it, and an engine whose variables start afresh. The usual
 * path sets variables by console string, flags them, writes those matching a flag, removes them
 * and runs the file. Removing them first matters, since otherwise the old values would hide a
 * failed read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/os/os_clock.h"
#include "platform/os/os_files.h"
#include "platform/standin/standin.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    ScratchFolder() {
        // A writable array is needed because mkdtemp replaces the XXXXXX in place.
        char pattern[] = "/tmp/kn_config_XXXXXX";
        root = mkdtemp(pattern);
        core.SetDataRoot((root / "data").string());
        fs::create_directories(root / "data");
    }
    ~ScratchFolder() override {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void Write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file can be read straight after.
        std::ofstream(path, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The marker text keeps a variable that does not exist apart from one that is set but empty.
    std::string Value(const char* name) {
        ConsoleVarHandle var = engine.GetConsoleVar(name);
        return var ? engine.GetVarString(var) : "<missing>";
    }

    fs::path root;
    // Must stay declared before core, which is a reference taken from it; members are initialised
    // in this order.
    standin::ServerEngine engine;
    standin::Core& core = engine.GetCore();
};

// Console programs are plain function pointers that cannot capture, so the count lives here and
// the test resets it.
int g_programRuns = 0;
void CountRun(int, char**) { ++g_programRuns; }

TEST_F(ScratchFolder, SavedVariablesRoundTripWithoutRunningInjectedCommands) {
    g_programRuns = 0;
    engine.RegisterConsoleProgram("quit", CountRun);
    engine.RunConsoleString("+servername \"Kestrane Server\"; +adminname \" \"; timelimit 30.000000; lan 1");
    // Set directly, because the console would split this text at the semicolon and newline. It
    // holds the characters that could end a quoted value or begin a new command in the saved file.
    core.SetVar("motd", "say \"hi\"; quit\nquit");
    EXPECT_EQ(Value("servername"), "Kestrane Server");
    EXPECT_EQ(engine.SetConsoleVarFlags("map0", 5), RESULT_NOT_FOUND);  // kept until the variable exists
    engine.RunConsoleString("map0 worlds/usa");
    for (const char* name : {"servername", "adminname", "timelimit", "motd"})
        EXPECT_EQ(engine.SetConsoleVarFlags(name, 5), RESULT_OK);
    uint32_t flags = 0;
    EXPECT_EQ(engine.GetConsoleVarValue("MAP0", &flags), RESULT_OK);
    EXPECT_EQ(flags, 5u);
    EXPECT_EQ(engine.GetConsoleVarValue("nothing", &flags), RESULT_NOT_FOUND);

    // The second argument selects by flag bit: the variables carry 5, which is 4 + 1, so asking
    // for 4 includes them.
    ASSERT_EQ(engine.WriteConfigFile("Kestrane\\server.cfg", 4), RESULT_OK);
    const std::string file = Read(root / "data/Kestrane/server.cfg");
    // Lines are in name order. Inside values a double quote becomes a single one and a newline a
    // space, so each variable stays on one line within its quotes.
    EXPECT_EQ(file, "adminname \" \"\nmap0 \"worlds/usa\"\nmotd \"say 'hi'; quit quit\"\n"
                    "servername \"Kestrane Server\"\ntimelimit \"30.000000\"\n");  // lan carries no flag

    for (const char* name : {"servername", "adminname", "timelimit", "motd", "map0"}) core.RemoveVar(name);
    // The file was written under Kestrane\server.cfg, so finding it under this spelling shows that
    // the lookup ignores case.
    ASSERT_EQ(engine.RunConfigFile("kestrane/SERVER.cfg"), RESULT_OK);
    EXPECT_EQ(Value("servername"), "Kestrane Server");
    EXPECT_EQ(Value("adminname"), " ");
    EXPECT_EQ(Value("timelimit"), "30.000000");
    EXPECT_EQ(Value("map0"), "worlds/usa");
    EXPECT_EQ(Value("motd"), "say 'hi'; quit quit");
    EXPECT_EQ(g_programRuns, 0);
    EXPECT_EQ(engine.RunConfigFile("kestrane/missing.cfg"), RESULT_ERROR);
    EXPECT_EQ(engine.WriteConfigFile("../escape.cfg", 4), RESULT_ERROR);
}

TEST_F(ScratchFolder, TheWriteRootIsWrittenAndReadBeforeTheDataRoot) {
    Write(root / "data/kestrane/server.cfg", "from data\n");
    Write(root / "data/kestrane/default.cfg", "defaults 1\n");
    core.SetWriteRoot((root / "out").string());
    fs::create_directories(root / "out");
    engine.RunConsoleString("+saved yes");
    engine.SetConsoleVarFlags("saved", 1);
    ASSERT_EQ(engine.WriteConfigFile("kestrane/server.cfg", 1), RESULT_OK);
    EXPECT_EQ(Read(root / "out/kestrane/server.cfg"), "saved \"yes\"\n");
    EXPECT_EQ(Read(root / "data/kestrane/server.cfg"), "from data\n");

    core.RemoveVar("saved");
    EXPECT_EQ(engine.RunConfigFile("kestrane/server.cfg"), RESULT_OK);
    EXPECT_EQ(Value("saved"), "yes");
    // Running the data root's copy would have made a variable named from, so its absence shows
    // that only the write root's copy was run.
    EXPECT_EQ(Value("from"), "<missing>");
    EXPECT_EQ(engine.RunConfigFile("kestrane/default.cfg"), RESULT_OK);  // only in the data root
    EXPECT_EQ(Value("defaults"), "1");
}

// The saved settings replace only the file named: a file or link already
// beside it under a temporary-looking name is neither written through nor
// moved into its place, a settings file kept private stays private, and a
// profile that is a link keeps pointing at its file.
TEST_F(ScratchFolder, SavingSettingsReplacesOnlyTheFileNamed) {
    const fs::path folder = root / "data/kestrane";
    Write(folder / "server.cfg", "old \"1\"\n");
    Write(folder / "other.txt", "other");
    // The target is relative to the link's own folder, so writing through this link would change
    // other.txt.
    fs::create_symlink("other.txt", folder / "server.cfg.tmp");
    const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(folder / "server.cfg", own);
    engine.RunConsoleString("+adminpassword secret");
    engine.SetConsoleVarFlags("adminpassword", 4);

    ASSERT_EQ(engine.WriteConfigFile("kestrane/server.cfg", 4), RESULT_OK);
    EXPECT_FALSE(fs::is_symlink(folder / "server.cfg"));
    // The old line is gone: the file is rebuilt from the flagged variables, not merged with what
    // it held.
    EXPECT_EQ(Read(folder / "server.cfg"), "adminpassword \"secret\"\n");
    EXPECT_EQ(Read(folder / "other.txt"), "other");
    EXPECT_EQ(fs::status(folder / "server.cfg").permissions() & fs::perms::all, own);

    Write(root / "data/elsewhere/player.cfg", "old \"1\"\n");
    fs::create_directories(folder / "profile");
    // The target resolves from the profile folder, two levels up to data and then into elsewhere.
    fs::create_symlink("../../elsewhere/player.cfg", folder / "profile/player.cfg");
    ASSERT_EQ(engine.WriteConfigFile("kestrane/profile/player.cfg", 4), RESULT_OK);
    EXPECT_TRUE(fs::is_symlink(folder / "profile/player.cfg"));
    EXPECT_EQ(Read(root / "data/elsewhere/player.cfg"), "adminpassword \"secret\"\n");
    // The four entries are server.cfg, other.txt, server.cfg.tmp and the profile folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4) << "no file left beside";
}

TEST_F(ScratchFolder, ListsFilesByPattern) {
    for (const char* name : {"20021231-0001.log", "20021231-0007.LOG", "20021230-0002.log", "20021231-0003.txt",
                             "x20021231-0004.log"})
        Write(root / "logs" / name, "");
    fs::create_directories(root / "logs/20021231-0009.log");  // a folder, not a file

    std::vector<std::string> names;
    // The extension matches without regard to case. The folder, the .txt file and the name with a
    // leading x are left out, the last because the pattern must fit the whole name.
    ASSERT_TRUE(os::ListFiles((root.string() + "/logs/20021231-*.log").c_str(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"20021231-0001.log", "20021231-0007.LOG"}));
    ASSERT_TRUE(os::ListFiles((root.string() + "\\logs\\2002123?-000?.*").c_str(), &names));
    // Three log files and the .txt one fit. The count is 4 and not 6 because the earlier results
    // are replaced, not added to.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_FALSE(os::ListFiles((root.string() + "/nowhere/*.log").c_str(), &names));
    EXPECT_TRUE(names.empty());
}

TEST(OsClock, AFixedClockReplacesTheSystemClockUntilRestored) {
    os::FixedClock fixed;
    fixed.time = {2002, 12, 31, 23, 59, 58};
    // SetClock returns the clock it replaces; it is kept to be put back, since the fixed one is
    // local to this test.
    os::Clock* previous = os::SetClock(&fixed);
    os::CalendarTime now;
    ASSERT_TRUE(os::GetLocalTime(&now));
    EXPECT_EQ(now.year, 2002);
    EXPECT_EQ(now.second, 58);
    fixed.valid = false;
    EXPECT_FALSE(os::GetLocalTime(&now));
    os::SetClock(previous);
    ASSERT_TRUE(os::GetLocalTime(&now));
    // The fixed clock says 2002, so a later year shows that the system clock is answering again.
    EXPECT_GE(now.year, 2024);
}

}  // namespace
