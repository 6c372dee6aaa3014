// The HUD layout: the built-in table chosen by screen size, clamping, pixel
// rectangles, and the profile's layout file written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/hud_layout.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace hud_layout_test {

// Gives the tests a profile named "Ann" and message lists that start empty. The files looked for
// below are called Ann_640x480.hud because both the profile name and the screen size go into the
// name.
class HudLayoutTest : public kntest::WidgetLibTest {
protected:
    // The base SetUp has to come first, since core() is used right after it. Lines and errors left
    // from it are then cleared, so a test can compare the whole list and not search in it.
    void SetUp() override {
        WidgetLibTest::SetUp();
        core().SetVar("profilename", "Ann");
        core().ClearConsoleLines();
        core().ClearErrors();
    }
    // Hands over the errors and empties the list in one go, so a second call sees just what was
    // reported since the first. A call whose result is dropped therefore serves as a reset.
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& error : core().Errors()) out.push_back(error.text);
        core().ClearErrors();
        return out;
    }
    // A file that cannot be opened gives an empty string, not a failure, so callers have to check
    // the content.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // a following Read. Opening it this way also empties a file left by an earlier case.
        std::ofstream(path) << text;
    }
};

// The console line and the health position together tell which table was taken. 1280 x 720 and
// 1024 x 600 have room for 800 x 600 in both directions, yet they expect "none found" and the 640
// x 480 positions, so fitting both ways is not enough to get a table.
TEST_F(HudLayoutTest, TheBuiltinLayoutIsTheLargestThatFitsTheScreen) {
    struct Case {
        int32_t width, height;
        const char* line;
        float healthX, healthY;  // hud_health of the table chosen
    };
    // The fractions are whole pixels of the table's own size: 0.392188 x 640 is 251 and 0.956250 x
    // 480 is 459, while 0.416250 x 800 is 333 and 0.966667 x 600 is 580.
    const Case cases[] = {
        {640, 480, "Layout:  640 x  480", 0.392188f, 0.956250f},
        {800, 600, "Layout:  800 x  600", 0.416250f, 0.966667f},
        {1280, 720, "Layout: none found", 0.392188f, 0.956250f},
        {1024, 600, "Layout: none found", 0.392188f, 0.956250f},
        {1280, 1024, "Layout: 1280 x 1024", 0.417188f, 0.969727f},
        {1360, 1024, "Layout: 1280 x 1024", 0.417188f, 0.969727f},
        {1920, 1200, "Layout: 1600 x 1200", 0.414375f, 0.966667f},
        {320, 200, "Layout: none found", 0.392188f, 0.956250f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetScreen(c.width, c.height);
        core().ClearConsoleLines();
        // The constructor picks the table and writes the console line, so the screen must be set
        // and the console cleared before it runs.
        HudLayout layout;
        EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{c.line});
        EXPECT_FLOAT_EQ(layout.GetPosition(HUD_HEALTH).x, c.healthX);
        EXPECT_FLOAT_EQ(layout.GetPosition(HUD_HEALTH).y, c.healthY);
    }
}

TEST_F(HudLayoutTest, RectanglesComeFromTheFractionsAndPixelsGoBack) {
    HudLayout layout;
    // The size is given in pixels and comes back unchanged in the rectangle. Only the position is
    // scaled by the screen.
    layout.SetElementSize(HUD_HEALTH, 80, 20);
    layout.ComputeRects({0, 0, 640, 480});
    const Rect health = layout.GetRects()[HUD_HEALTH];
    EXPECT_EQ(health.x, 251);  // 640 x 0.392188
    EXPECT_EQ(health.y, 459);
    EXPECT_EQ(health.w, 80);
    EXPECT_EQ(health.h, 20);
    EXPECT_EQ(layout.GetRects()[HUD_WALLET].w, 64);  // not sized yet
    // The origin of the HUD rectangle is added after scaling: 251 + 10 = 261.
    layout.ComputeRects({10, 20, 640, 480});
    EXPECT_EQ(layout.GetRects()[HUD_HEALTH].x, 261);

    // Starting at -1 shows that both outputs are really written.
    float fx = -1.0f, fy = -1.0f;
    // The division is by the screen size, 320 / 640 and 120 / 480. The origin of 10, 20 passed to
    // ComputeRects just before plays no part.
    layout.PixelToFraction(320, 120, &fx, &fy);
    EXPECT_FLOAT_EQ(fx, 0.5f);
    EXPECT_FLOAT_EQ(fy, 0.25f);
    // A screen without size must give 0 and not a division by zero. The outputs still hold 0.5 and
    // 0.25 here, so the zeros prove that they were overwritten.
    SetScreen(0, 0);
    layout.PixelToFraction(320, 120, &fx, &fy);
    EXPECT_EQ(fx, 0.0f);
    EXPECT_EQ(fy, 0.0f);
}

// An element placed on a pixel stays on it: in memory, and when its layout is
// saved and read back, however often (a saved layout moves nothing untouched).
TEST_F(HudLayoutTest, PlacedElementsKeepTheirPixelsThroughSaveAndRead) {
    // Write does not create the folder, and without it the saves below would be reported as
    // errors.
    std::filesystem::create_directories("kestrane/profile");
    const std::pair<int32_t, int32_t> screens[] = {{480, 640}, {800, 600}, {1024, 768}, {1920, 1080}};
    for (const auto& screen : screens) {
        const int32_t width = screen.first, height = screen.second;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        SetScreen(width, height);
        const Rect hud{0, 0, width, height};
        HudLayout layout;
        int32_t mismatches = 0;
        // Elements are placed in blocks, one pixel column apart, so that between them they visit
        // each column of the screen. The row is the column modulo the height: on 800 x 600, column
        // 700 goes to row 100.
        for (int32_t first = 0; first < width; first += HUD_ELEMENT_COUNT) {
            for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id) {
                float fx = 0.0f, fy = 0.0f;
                layout.PixelToFraction(first + id, (first + id) % height, &fx, &fy);
                layout.SetElementPos(id, fx, fy);
            }
            // Round 0 checks the positions held in memory, rounds 1 and 2 those that went through
            // one and two saves. What the last round saves is not compared.
            for (int32_t round = 0; round < 3; ++round) {
                layout.ComputeRects(hud);
                // If the width is no multiple of the element count, the last block runs past the
                // right edge. Those elements have no pixel of their own and are left out.
                for (int32_t id = 0; id < HUD_ELEMENT_COUNT && first + id < width; ++id) {
                    const Rect& at = layout.GetRects()[id];
                    // Mismatches are counted so that a fault shows as one number for a screen and
                    // not as thousands of failures.
                    if (at.x != first + id || at.y != (first + id) % height) ++mismatches;
                }
                // What the layout editor does on saving: each element from its rectangle.
                for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id) {
                    float fx = 0.0f, fy = 0.0f;
                    // Going through the file costs digits. Pixel 1 of 480 is 0.0020833, saved with
                    // six decimals as 0.002083, and 0.002083 x 480 is 0.99984; cutting that off
                    // would move the element to pixel 0.
                    layout.PixelToFraction(layout.GetRects()[id].x, layout.GetRects()[id].y, &fx, &fy);
                    layout.SetElementPos(id, fx, fy);
                }
                layout.Write();
                layout.Read();
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_TRUE(ErrorTexts().empty());
}

// A profile without a file gets one at once, holding the built-in positions.
TEST_F(HudLayoutTest, ANewProfileGetsItsFileInTheFixedFormat) {
    std::filesystem::create_directories("kestrane/profile");
    HudLayout layout;
    // Read finds no file, so it writes one before reading. The test never calls Write itself.
    layout.Read();
    const std::string text = ReadFile("kestrane/profile/Ann_640x480.hud");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // An assertion, because lines[15] below would reach past the end of a shorter list.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "hud_health                 0.392188       0.956250");
    // Six decimals do not always hit the pixel from above: 0.627083 x 480 is 300.99984, meant as
    // pixel 301.
    EXPECT_EQ(lines[15], "hud_votetext               0.057813       0.627083");
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(HudLayoutTest, FileLinesPlaceElementsAndBadLinesAreReportedAndSkipped) {
    // Far longer than a name the reader keeps. The expected error shows 495 of its characters, and
    // the line after it must still be read.
    const std::string longName(2000, 'h');
    struct Case {
        const char* name;
        int32_t width, height;
        std::string file;
        std::vector<std::string> errors;
        // The element looked at after reading. For a refused line it is the one named there, which
        // must still have its built-in position.
        HudElementId id;
        float x, y;
    };
    const std::string improperWallet = "HudLayout::Read: Improper logical coordinates given for \"hud_wallet\"\n";
    // The upper clamp is the last pixel, not 1.0: for a width of 800 it is 1 - 1/800 = 0.99875,
    // column 799. A line with one number must not take the next line's name as its second, or
    // hud_ammo would be lost. "nan" and "inf" need refusing by value, since C number parsing
    // accepts them.
    const Case cases[] = {
        {"clamped", 800, 600, "hud_health 1.5 -0.2\n", {}, HUD_HEALTH, 1.0f - 1.0f / 800.0f, 0.0f},
        {"one number keeps the next line's name", 640, 480, "hud_wallet 0.5\nhud_ammo 0.25 0.75\n", {improperWallet},
         HUD_AMMO, 0.25f, 0.75f},
        {"one number leaves the element", 640, 480, "hud_wallet 0.5\n", {improperWallet}, HUD_WALLET, 0.898438f, 0.9f},
        {"not a number", 640, 480, "hud_wallet x y\n", {improperWallet}, HUD_WALLET, 0.898438f, 0.9f},
        {"nan", 640, 480, "hud_wallet nan 0.5\n", {improperWallet}, HUD_WALLET, 0.898438f, 0.9f},
        {"inf", 640, 480, "hud_wallet 0.5 inf\n", {improperWallet}, HUD_WALLET, 0.898438f, 0.9f},
        {"unknown name", 640, 480, "hud_Health 0.1 0.1\n",
         {"GetNamedElement: unrecognized hud element \"hud_Health\"\n"}, HUD_HEALTH, 0.392188f, 0.95625f},
        {"2000-character name", 640, 480, longName + " 0.1 0.2\nhud_health 0.5 0.5\n",
         {"GetNamedElement: unrecognized hud element \"" + std::string(495, 'h') + "\"\n"}, HUD_HEALTH, 0.5f, 0.5f},
        {"last line wins, blanks and spaces", 640, 480, "\n  hud_health\t0.1   0.2  \r\n\nhud_health 0.3 0.4",
         {}, HUD_HEALTH, 0.3f, 0.4f},
        {"a long run of blanks before the numbers", 640, 480, "hud_health" + std::string(300, ' ') + "0.25 0.7512\n",
         {}, HUD_HEALTH, 0.25f, 0.7512f},
        {"a long run of blanks between the numbers", 640, 480,
         "hud_health 0.25" + std::string(300, ' ') + "\t" + std::string(300, ' ') + "0.7512\n", {}, HUD_HEALTH, 0.25f,
         0.7512f},
        // 7.0 written long: read short it would be 0.7.
        {"a number longer than the line's room", 640, 480, "hud_wallet 0.25 0.7" + std::string(300, '0') + "e1\n",
         {improperWallet}, HUD_WALLET, 0.898438f, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetScreen(c.width, c.height);
        char path[HudLayout::kFilePathSize];
        // The path depends on the current screen and profile, so it is fetched after SetScreen.
        // Cases of one size share a file and overwrite it.
        HudLayout::GetFilePath(path, sizeof(path));
        WriteFile(path, c.file);
        HudLayout layout;
        // Drops whatever was reported up to here, so that the comparison below covers Read alone.
        ErrorTexts();
        layout.Read();
        EXPECT_EQ(ErrorTexts(), c.errors);
        EXPECT_FLOAT_EQ(layout.GetPosition(c.id).x, c.x);
        EXPECT_FLOAT_EQ(layout.GetPosition(c.id).y, c.y);
    }
}

// Without the profile folder: one report each, the built-in layout stays.
TEST_F(HudLayoutTest, AMissingFolderLeavesTheBuiltinLayout) {
    HudLayout layout;
    // Moved away from the built-in place first, so that finding 0.392188 again shows that Read put
    // the table back.
    layout.SetElementPos(HUD_HEALTH, 0.5f, 0.5f);
    layout.Read();
    // The order of the errors shows the steps: Read first tries to write the missing file, then to
    // open it.
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{
                                "HudLayout::Write: Couldn't open \"kestrane/profile/Ann_640x480.hud\"\n",
                                "HudLayout::Read: Couldn't open \"kestrane/profile/Ann_640x480.hud\"\n"}));
    EXPECT_FLOAT_EQ(layout.GetPosition(HUD_HEALTH).x, 0.392188f);
    EXPECT_FALSE(std::filesystem::exists("kestrane/profile"));
}

// A layout that cannot be written, for want of the folder or of room, is
// said on the console once, naming the file.
TEST_F(HudLayoutTest, ALayoutThatCannotBeWrittenIsSaid) {
    const std::string path = "kestrane/profile/Ann_640x480.hud";
    for (bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "no room" : "no folder");
        std::filesystem::remove_all("kestrane/profile");
        if (folderThere) {
            std::filesystem::create_directories("kestrane/profile");
            // Opening /dev/full succeeds and only writing fails, for want of room. Buffered output
            // may show this no earlier than the flush or close, so a check of the open alone would
            // miss it.
            std::filesystem::create_symlink("/dev/full", path);
        }
        HudLayout layout;
        // Cleared after construction, because the constructor writes its own "Layout:" line.
        core().ClearConsoleLines();
        layout.Write();
        const std::vector<std::string> lines = core().ConsoleLines();
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    }
    // Takes away the link to /dev/full, so nothing later writes through it.
    std::filesystem::remove_all("kestrane/profile");
}

// The profile name is one file name within the profile folder.
TEST_F(HudLayoutTest, AProfileNameCannotLeaveTheProfileFolder) {
    struct Case {
        const char* profile;
        const char* path;
    };
    // Separators and the colon become underscores, and "../x" comes out as "__x", one character
    // shorter. An empty name is allowed and leaves just the underscore before the resolution.
    const Case cases[] = {
        {"../x", "kestrane/profile/__x_640x480.hud"},
        {"a/b\\c:d", "kestrane/profile/a_b_c_d_640x480.hud"},
        {"", "kestrane/profile/_640x480.hud"},
    };
    std::filesystem::create_directories("kestrane/profile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        core().SetVar("profilename", c.profile);
        char path[HudLayout::kFilePathSize];
        HudLayout::GetFilePath(path, sizeof(path));
        EXPECT_STREQ(path, c.path);
        HudLayout().Write();
        EXPECT_TRUE(std::filesystem::exists(c.path));
    }
    // This is where "kestrane/profile/../x_640x480.hud" would have ended up.
    EXPECT_FALSE(std::filesystem::exists("kestrane/x_640x480.hud"));
    // A very long name still ends in the resolution and ".hud".
    core().SetVar("profilename", std::string(1000, 'p'));
    char path[HudLayout::kFilePathSize];
    // The cut has to fall within the name. Cutting the finished path would lose the resolution,
    // and layouts of different screens would share a file.
    HudLayout::GetFilePath(path, sizeof(path));
    EXPECT_LT(std::strlen(path), sizeof(path));
    EXPECT_TRUE(std::string(path).ends_with("_640x480.hud"));
}

}  // namespace hud_layout_test
