// The files the client writes for the player (favourite servers, loadout
// favourites, the HUD layout): a write that fails part way, on a full disk,
// leaves the file as it was and is said; one that succeeds replaces it whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clientshell/hud_layout.h"
#include "clientshell/server_store.h"
#include "clientshell/weapon_favourites.h"
#include "tests/clientshell/widget_lib_fixture.h"
#include "tests/support/file_size_cap.h"

namespace saved_files_test {

// Runs three file writers twice over an existing file, first under a file size cap that stops them
// part way, then without it. After both runs it compares the file's bytes, the names in its folder
// and the console lines. The fixture sets the profile name and makes the folders the paths need.
class SavedFilesTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        core().SetVar("profilename", "Ann");
        std::filesystem::create_directories("kestrane/profile");
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> FolderNames(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

struct WriterCase {
    const char* path;
    std::function<void()> write;
};

TEST_F(SavedFilesTest, AWriteThatFailsPartWayKeepsTheOldFile) {
    const std::vector<FavouriteEntry> servers(40, FavouriteEntry{"127.0.0.5", 27888});
    const WriterCase cases[] = {
        {"kestrane/favorite_servers.txt", [&] { SaveFavouritesFile("kestrane/favorite_servers.txt", servers); }},
        {"kestrane/weaponfavs.txt", [] { WeaponFavourites().Write("kestrane/weaponfavs.txt"); }},
        {"kestrane/profile/Ann_640x480.hud", [] { HudLayout().Write(); }},
    };
    const std::string old = "the file as it was before\n";
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string folder = std::filesystem::path(c.path).parent_path().string();
        // The temporary stream closes at the end of the statement, so the old text is on disk
        // before the folder is listed.
        std::ofstream(c.path, std::ios::binary) << old;
        const std::vector<std::string> names = FolderNames(folder);
        core().ClearConsoleLines();
        {
            // The old text is 26 bytes, so the cap is 34: a writer gets some bytes out before it
            // fails. The block ends the cap before the second write.
            kntest::FileSizeCap full(old.size() + 8);
            c.write();
        }
        EXPECT_EQ(ReadFile(c.path), old);
        EXPECT_EQ(FolderNames(folder), names);  // nothing left beside it
        bool said = false;
        for (const std::string& line : core().ConsoleLines()) said = said || line.find(c.path) != std::string::npos;
        EXPECT_TRUE(said) << ::testing::PrintToString(core().ConsoleLines());

        core().ClearConsoleLines();
        c.write();
        // More than 34 bytes proves that the whole file could not have fitted under the cap, so
        // the first write did fail part way.
        EXPECT_GT(ReadFile(c.path).size(), old.size() + 8);
        EXPECT_EQ(FolderNames(folder), names);
        // The empty check comes first because front() needs at least one line.
        EXPECT_TRUE(core().ConsoleLines().empty() ||
                    core().ConsoleLines().front().find(c.path) == std::string::npos);
    }
}

}  // namespace saved_files_test
