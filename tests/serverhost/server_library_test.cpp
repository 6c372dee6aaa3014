// The stand-in engine's server library through its two exports.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "serverhost/host_engine.h"
#include "tests/support/temp_dir.h"

namespace {

// The console callback is a plain function without a context argument, so the lines it receives
// land in this global. SetUp empties it, so a test counts only its own lines.
std::vector<std::string> g_libraryLines;
int32_t KeepLibraryLine(const char* text) {
    g_libraryLines.push_back(text);
    return 0;
}

// Each test runs with a fresh temporary folder as its working directory, so relative names such as
// "worlds" or "kestrane/server.cfg" resolve inside it. SetUp obtains a manager from the real
// library and TearDown releases it.
class ServerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        g_libraryLines.clear();
        manager = library.Obtain(&error);
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // the manager for null before it releases it.
        ASSERT_NE(manager, nullptr) << error;
        callbacks.consoleText = KeepLibraryLine;
        ASSERT_EQ(manager->SetHostCallbacks(&callbacks), 0);
    }
    void TearDown() override {
        if (manager) library.Release(manager);
        // Leaves the temporary folder before the fixture's members, `folder` among them, are
        // destroyed.
        std::filesystem::current_path(m_previous);
    }

    kntest::TempDir folder;
    SharedEngineLibrary library{KN_SERVER_LIBRARY_PATH};
    ServerManager* manager = nullptr;
    // Its address goes to SetHostCallbacks. As a fixture member it stays valid until after the
    // Release in TearDown.
    HostCallbacks callbacks;
    std::string error;

private:
    std::filesystem::path m_previous;
};

TEST_F(ServerLibraryTest, ObtainChecksTheVersionAndTheIdentifier) {
    // RTLD_NOLOAD yields a handle only if the library is already loaded, as SetUp's Obtain left
    // it. It still takes a reference, which the dlclose at the end gives back.
    void* handle = dlopen(KN_SERVER_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto obtain = reinterpret_cast<ObtainServerManagerFn>(dlsym(handle, kObtainServerManagerExport));
    ASSERT_NE(obtain, nullptr);
    GameIdentifier identifier;
    std::memcpy(identifier.m_Bytes, kServerManagerIdentifier, sizeof(identifier.m_Bytes));
    ServerManager* other = nullptr;
    // The identifier is still the right one, so a refusal here can only come from the version.
    EXPECT_NE(obtain(3, &identifier, &other), 0);
    EXPECT_EQ(other, nullptr);
    // One flipped bit in byte 15, now with the right version: a comparison that stopped short of
    // that byte would accept it.
    identifier.m_Bytes[15] ^= 1;
    EXPECT_NE(obtain(kServerManagerVersion, &identifier, &other), 0);
    EXPECT_EQ(dlsym(handle, "ObjectDLLSetup"), nullptr);  // only the two exports leave it
    dlclose(handle);
}

TEST_F(ServerLibraryTest, SearchRootsAreTriedInOrderAndMissingOnesAreSkipped) {
    folder.Write("pack/settings.cfg", "probe \"from pack\"\n");
    folder.Write("later/settings.cfg", "probe \"from later\"\n");
    folder.Write("later/only.cfg", "other \"1\"\n");
    const char* roots[] = {"missing", "pack", "later"};
    // Nonzero means success here, unlike SetHostCallbacks, RunConfigFile and StartWorld, where
    // zero does. The absent "missing" folder does not fail the call.
    EXPECT_NE(manager->SetResourceList(roots, 3), 0);
    // Only "later" holds this file, so finding it shows that the search goes on past the roots
    // without it. The next file lies in both, and "pack" must win.
    EXPECT_EQ(manager->RunConfigFile("only.cfg"), 0);
    EXPECT_EQ(manager->RunConfigFile("settings.cfg"), 0);
    ConsoleVarHandle var = nullptr;
    ASSERT_EQ(manager->GetConsoleVar("probe", &var, 0), 0);
    char text[32];
    manager->GetVarString(var, text, sizeof(text));
    EXPECT_STREQ(text, "from pack");
    // Five bytes hold four characters and the terminating zero, so "from pack" is cut to "from"
    // and stays a valid string.
    char small[5];
    manager->GetVarString(var, small, sizeof(small));
    EXPECT_STREQ(small, "from");
}

TEST_F(ServerLibraryTest, TheSettingsFileIsReplacedWhole) {
    folder.Write("kestrane/server.cfg", "old \"1\"\n");
    manager->RunConsoleString("maxplayers 12");
    // The flag value matches the one given to WriteConfigFile below, which selects this variable
    // for the file.
    manager->SetConsoleVarFlags("maxplayers", 4);
    EXPECT_EQ(manager->WriteConfigFile("kestrane/server.cfg", 4), 0);
    // The exact comparison shows both that the "old" line is gone and that no variable without the
    // flag was written.
    EXPECT_EQ(folder.Read("kestrane/server.cfg"), "maxplayers \"12\"\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "kestrane"), {}), 1)
        << "no temporary file left beside";
}

TEST_F(ServerLibraryTest, FileListsAndConsoleLinesThroughTheCallback) {
    folder.Write("worlds/lima.dat", "");
    folder.Write("worlds/notes.txt", "");
    FileEntry* list = manager->GetFileList("worlds");
    std::vector<std::string> names;
    for (FileEntry* entry = list; entry; entry = entry->m_pNext) {
        EXPECT_EQ(entry->m_Kind, FILE_ENTRY_FILE);
        names.push_back(std::string(entry->m_pName) + " " + entry->m_pFullPath);
    }
    // The names were copied into strings in the loop, so they outlive the list's entries.
    manager->FreeFileList(list);
    EXPECT_EQ(names, (std::vector<std::string>{"lima.dat worlds/lima.dat", "notes.txt worlds/notes.txt"}));
    EXPECT_EQ(manager->GetFileList("absent"), nullptr);

    // The resource trees' files come first; a name an earlier one holds hides the later ones.
    folder.Write("kestrane/worlds/usa.dat", "");
    folder.Write("pack/worlds/LIMA.dat", "");
    folder.Write("pack/worlds/quebec.dat", "");
    const char* roots[] = {"kestrane", "pack"};
    ASSERT_NE(manager->SetResourceList(roots, 2), 0);
    list = manager->GetFileList("worlds");
    names.clear();
    for (FileEntry* entry = list; entry; entry = entry->m_pNext) names.push_back(entry->m_pFullPath);
    manager->FreeFileList(list);
    // "LIMA.dat" from "pack" hides the working folder's "lima.dat", so names are matched without
    // regard to case. The paths leave out the root they came from.
    EXPECT_EQ(names, (std::vector<std::string>{"worlds/usa.dat", "worlds/LIMA.dat", "worlds/quebec.dat",
                                               "worlds/notes.txt"}));

    manager->RunConsoleString("client_drop nobody");
    // "soon" is not a time: the line prints a message and schedules nothing, so the RunFrame
    // further down still returns 1.
    manager->RunConsoleString("after soon quit");
    ASSERT_EQ(g_libraryLines.size(), 2u);  // printed inside the calls
    EXPECT_EQ(g_libraryLines[0], "client_drop: no scripted client \"nobody\"");
    // With the callbacks taken away, the same failing command must add no third line.
    manager->SetHostCallbacks(nullptr);
    manager->RunConsoleString("client_drop nobody");
    EXPECT_EQ(g_libraryLines.size(), 2u);
    EXPECT_EQ(manager->RunFrame(0), 1);
    manager->RunConsoleString("quit");
    EXPECT_EQ(manager->RunFrame(0), 0);
    EXPECT_NE(manager->KickClient(99), 0);
}

// The build's install folder, copied: its world files lie where the engine
// finds them and the path cache looks for them, so the first start of a map
// computes and writes its cache and the next start of it loads the file.
TEST_F(ServerLibraryTest, TheSecondStartOfAMapInAnInstallLoadsItsPathCache) {
    std::filesystem::copy(KN_INSTALL_PATH, folder.path(), std::filesystem::copy_options::recursive);
    // A cache an earlier run of the build's install wrote (the main job's) is not this test's.
    std::vector<std::filesystem::path> caches;
    // The caches are gathered first and removed afterwards, so the folder tree does not change
    // under the iterator.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        std::string extension = entry.path().extension().string();
        // The extension is lowered because the engine writes ".AI". The cast to unsigned char
        // matters, as tolower is undefined for negative values.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && extension == ".ai") caches.push_back(entry.path());
    }
    for (const auto& cache : caches) std::filesystem::remove(cache);
    const char* roots[] = {"kestrane", "kestrane.rez", "addons", "kestrane"};
    const std::string loaded = "Paths loaded from file, instead of calculated.\n";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // The second start gets a newly obtained manager, so what it finds of the first one's
        // paths must come from the file.
        if (start > 0) {
            library.Release(manager);
            manager = library.Obtain(&error);
            ASSERT_NE(manager, nullptr) << error;
            ASSERT_EQ(manager->SetHostCallbacks(&callbacks), 0);
        }
        g_libraryLines.clear();
        ASSERT_NE(manager->SetResourceList(roots, 4), 0);
        HostInfo info;
        info.m_MaxPlayers = 8;
        ASSERT_NE(manager->HostGame(&info), 0);
        // The world name goes in twice, at offsets 0 and 64, each in a field of 64 bytes. The rest
        // stays zero.
        char gameData[kHostGameDataSize] = {};
        std::snprintf(gameData, 64, "%s", "worlds/antarctica");
        std::snprintf(gameData + 64, 64, "%s", "worlds/antarctica");
        StartGameRequest request;
        std::snprintf(request.m_WorldName, sizeof(request.m_WorldName), "%s", "worlds/antarctica");
        request.m_pGameData = gameData;
        request.m_GameDataSize = kHostGameDataSize;
        ASSERT_EQ(manager->StartWorld(&request), 0);
        for (int frame = 0; frame < 3; ++frame) manager->RunFrame(0);
        int loads = 0;
        for (const std::string& line : g_libraryLines) {
            loads += line == loaded;
            EXPECT_EQ(line.find("path cache"), std::string::npos) << line;
        }
        // The expected count equals the start's index: 0 loads when the paths are computed, 1 when
        // the cache is read.
        EXPECT_EQ(loads, start);
    }
    std::ifstream cache(folder.path() / "kestrane/worlds/antarctica.AI", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(cache), {}};
    // A missing file reads as empty and stops the test here, before substr(4, 4) could throw on a
    // shorter string.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_NE(bytes.substr(4, 4), std::string(4, '\0')) << "the world file's checksum";
}

// A scripted client plays on after a map change: the new level's player may
// take the memory the last one's freed, and it is sent its join again all the
// same. The level change comes after a round's end and its pause, on the host's
// own clock, so this takes some twenty seconds.
TEST_F(ServerLibraryTest, AScriptedClientJoinsEveryLevel) {
    std::filesystem::copy(KN_INSTALL_PATH, folder.path(), std::filesystem::copy_options::recursive);
    const char* roots[] = {"kestrane"};
    ASSERT_NE(manager->SetResourceList(roots, 1), 0);
    HostInfo info;
    info.m_MaxPlayers = 8;
    ASSERT_NE(manager->HostGame(&info), 0);
    for (const char* line : {"map0 \"worlds/antarctica\"", "map1 \"worlds/argentina\"", "nummaps 2"})
        manager->RunConsoleString(line);
    char gameData[kHostGameDataSize] = {};
    std::snprintf(gameData, 64, "%s", "worlds/antarctica");
    gameData[164] = 3;  // a local game: the bots wait for the human's spawn
    StartGameRequest request;
    std::snprintf(request.m_WorldName, sizeof(request.m_WorldName), "%s", "worlds/antarctica");
    request.m_pGameData = gameData;
    request.m_GameDataSize = kHostGameDataSize;
    ASSERT_EQ(manager->StartWorld(&request), 0);
    // He joins after the level start's bots, as in the main job.
    manager->RunConsoleString("after 0.3 client_join Alpha 0 0");
    // Due half a second after Alpha's join, so he is already on the first level when the change is
    // asked for.
    manager->RunConsoleString("after 0.8 r_changemap 1");
    // Counts the lines that contain the text, not its occurrences: a line holding it twice adds
    // one.
    auto count = [](const std::string& text) {
        int n = 0;
        for (const std::string& line : g_libraryLines) n += line.find(text) != std::string::npos;
        return n;
    };
    // The sleep lets real time pass between frames, since the round's end and its pause run on the
    // host's clock.
    auto frames = [this](int count) {
        for (int frame = 0; frame < count; ++frame) {
            manager->RunFrame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    // Gives up after 400 frames, some 40 seconds, so a level change that never comes fails the
    // test instead of hanging it.
    for (int frame = 0; frame < 400 && count("Level change") == 0; ++frame) frames(1);
    ASSERT_EQ(count("Level change"), 1);
    // His spawn starts the new level's round.
    frames(40);
    // Two of each line, one per level: a client not sent its join again after the change would
    // leave the count at 1.
    EXPECT_EQ(count("Join: Alpha"), 2);
    EXPECT_EQ(count("Team: Alpha is on team 0"), 2);
    EXPECT_EQ(count("Wave: Alpha deploys"), 2);
}

}  // namespace
