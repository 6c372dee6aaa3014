// GUI resources: the language table, the fonts and GUI textures of each
// resolution class, subtextures.txt's lines, the texture pages and badges.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/widgets.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace {

constexpr const char* kSubtexturesPath = "kestrane/attributes/subtextures.txt";

// Runs a test with the working directory inside its own temporary folder, so relative paths such
// as kSubtexturesPath name files the test wrote there.
class GuiResourcesTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        // The old directory has to be remembered before the chdir below, as TearDown goes back to
        // it.
        m_started = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        core().SetDataRoot(".");
        // 800 selects the 640 class, so a test that sets no width of its own has its "640" lines
        // read.
        SetScreenWidth(800);
    }
    void TearDown() override {
        // The resources are dropped while the base fixture is still up; its own TearDown comes
        // last.
        ResetGuiResources();
        g_GuiCanvas = GuiCanvas();
        // With an error_code the path call does not throw on failure. The folder member is
        // destroyed only after TearDown, so the process has left that directory by then.
        std::error_code ignored;
        std::filesystem::current_path(m_started, ignored);
        BoundEngineTest::TearDown();
    }
    // Keeps the true width in screenWidth and derives the canvas from it with 1024 as the lower
    // bound of the large class: 800 and 1023 give 640x480, while 1024 and 1280 give 1024x768.
    static void SetScreenWidth(int32_t width) {
        g_GuiCanvas.screenWidth = width;
        g_GuiCanvas.width = width >= 1024 ? 1024 : 640;
        g_GuiCanvas.height = width >= 1024 ? 768 : 480;
    }
    // Drops the severity and keeps the order of reporting, so a comparison with a list also fails
    // on an extra report or a changed order.
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> texts;
        for (const standin::ReportedError& error : core().Errors()) texts.push_back(error.text);
        return texts;
    }
    // Flattens a record so that it compares with a case's vector in one step. The order of the
    // fields must stay the one noted beside the vectors in SubtextureLines.
    static std::vector<int32_t> Record(int32_t id) {
        const Subtexture& s = GetSubtexture(id);
        return {s.textureWidth, s.textureHeight, s.x, s.y, s.w, s.h};
    }

    kntest::TempDir folder;
    std::filesystem::path m_started;
};

TEST_F(GuiResourcesTest, LanguageIsLookedUpInTheTable) {
    // A null locale only asks for the current one. The answer is copied because a later setlocale
    // call may overwrite the buffer it points to.
    const std::string collate = std::setlocale(LC_COLLATE, nullptr);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    struct Case {
        const char* name;
        const char* language;
        const char* locale;
    };
    // Matching ignores case, yet the answer has the table's own spelling: "JAPANESE" gives
    // "Japanese". An unknown name, an empty one and null all end as English with .850.
    for (const Case& c : {Case{"german", "German", ".850"}, Case{"JAPANESE", "Japanese", ".932"},
                          Case{"chinese (traditional)", "Chinese (Traditional)", ".950"},
                          Case{"Korean", "Korean", ".949"}, Case{"Deutsch", "English", ".850"},
                          Case{"", "English", ".850"}, Case{nullptr, "English", ".850"}}) {
        SCOPED_TRACE(c.name ? c.name : "null");
        // Gives each case the same starting point, so that the English left by "Deutsch" cannot
        // make the empty name's case pass.
        SetLanguage("French");
        SetLanguage(c.name);
        EXPECT_STREQ(GetLanguage(), c.language);
        EXPECT_STREQ(GetLanguageLocale(), c.locale);
        // The code pages are unknown to this C library: the locale stays.
        EXPECT_EQ(std::setlocale(LC_COLLATE, nullptr), collate);
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numeric);
    }
}

TEST_F(GuiResourcesTest, ScreenWidthPicksFontsAndLines) {
    folder.Write(kSubtexturesPath,
                 "640 raster \"interface/Gui/a.dtx\" 1 2 3 4\n"
                 "1024 raster \"interface/Gui/b.dtx\" 5 6 7 8\n");
    struct Case {
        int32_t width;
        const char* body;
        const char* title;
        const char* page;
        int32_t x;
    };
    // The two widths lie on either side of the class boundary: 1023 must take the 640 line with x
    // 1, and 1024 the other line with x 5.
    for (const Case& c : {Case{1023, "interface/fonts/640body.dtx", "interface/fonts/640title.dtx", "interface/Gui/a.dtx", 1},
                          Case{1024, "interface/fonts/1024body.dtx", "interface/fonts/1024title.dtx",
                               "interface/Gui/b.dtx", 5}}) {
        SCOPED_TRACE(c.width);
        SetScreenWidth(c.width);
        LoadTextures();
        EXPECT_EQ(engine.TextureName(GetFontTexture(0)), c.body);
        EXPECT_EQ(engine.TextureName(GetFontTexture(1)), c.title);
        // The font objects must hold the very handles the font table gives out, not second handles
        // on the same files.
        EXPECT_EQ(g_pBodyFont->m_Texture, GetFontTexture(0));
        EXPECT_EQ(g_pTitleFont->m_Texture, GetFontTexture(1));
        EXPECT_EQ(engine.TextureName(GetSubtexture(SUB_RASTER).texture), c.page);
        EXPECT_EQ(GetSubtexture(SUB_RASTER).x, c.x);
        // The file names two pages, but the line of the other class must not load its page, so one
        // is counted.
        EXPECT_EQ(GetSubtexturePageCount(), 1);
        UnloadTextures();
    }
}

TEST_F(GuiResourcesTest, SubtextureLines) {
    const std::string page = "\"interface/Gui/p.dtx\"";
    // Longer than the 63 characters a path keeps. The last case names the cut form directly for
    // its second record and expects no report from either line.
    const std::string longPath(80, 'q');
    struct Case {
        const char* name;
        int32_t screen;
        std::string text;
        std::vector<int32_t> raster, arrowLeft;  // texture width, height, x, y, w, h
        std::vector<std::string> errors;
    };
    // The record of a subtexture that no accepted line has filled.
    const std::vector<int32_t> none = {0, 0, 0, 0, 0, 0};
    // The message names the file with backslashes although the test writes it with forward
    // slashes.
    const std::string malformed = "LoadSubtextures: Malformed line in \"kestrane\\attributes\\subtextures.txt\"\n";
    // A malformed line of the current class ends the reading, so arrow_left stays zero after it,
    // while one of the other class is skipped. An unknown name is reported and reading goes on.
    // Numbers follow C's prefixes: 0x10 is 16 and 010 is octal, thus 8. A size of 0 becomes 1. The
    // overlong name is cut to 63 characters, the 6 of "raster" and 57 of the x's.
    const std::vector<Case> cases = {
        {"plain", 800, "640 raster " + page + " 1 2 3 4\n640 arrow_left " + page + " 5 6 7 8\n",
         {32, 16, 1, 2, 3, 4}, {32, 16, 5, 6, 7, 8}, {}},
        {"blank lines, blanks, no last newline", 800,
         "\n  \n\t640   raster\t" + page + "  1 2 3 4  \r\n\n640 arrow_left " + page + " 5 6 7 8",
         {32, 16, 1, 2, 3, 4}, {32, 16, 5, 6, 7, 8}, {}},
        {"incomplete line of the other class", 800,
         "1024 raster " + page + " 1 2\n640 arrow_left " + page + " 5 6 7 8\n", none, {32, 16, 5, 6, 7, 8}, {}},
        {"incomplete line of this class", 1280,
         "1024 raster " + page + " 1 2\n1024 arrow_left " + page + " 5 6 7 8\n", none, none, {malformed}},
        {"malformed line ends the reading", 800,
         "640 raster " + page + " 1 2 3 4\n640 arrow_up\n640 arrow_left " + page + " 5 6 7 8\n",
         {32, 16, 1, 2, 3, 4}, none, {malformed}},
        {"a line without fields", 800, "# notes\n640 raster " + page + " 1 2 3 4\n", none, none, {malformed}},
        {"a missing quote", 800, "640 raster interface/Gui/p.dtx 1 2 3 4\n", none, none, {malformed}},
        {"an empty path", 800, "640 raster \"\" 1 2 3 4\n", none, none, {malformed}},
        {"a path across the line's end", 800, "640 raster \"interface/Gui\n/p.dtx\" 1 2 3 4\n", none, none,
         {malformed}},
        {"a word for a number", 800, "640 raster " + page + " 1 2 three 4\n", none, none, {malformed}},
        {"zero size", 800, "640 raster " + page + " 1 2 0 0\n", {32, 16, 1, 2, 1, 1}, none, {}},
        {"bases of the C library", 800, "640 raster " + page + " 0x10 010 -3 +4\n", {32, 16, 16, 8, -3, 4}, none, {}},
        {"a later line wins", 800, "640 raster " + page + " 1 2 3 4\n640 raster " + page + " 9 9 9 9\n",
         {32, 16, 9, 9, 9, 9}, none, {}},
        {"names are case-sensitive", 800, "640 Raster " + page + " 1 2 3 4\n640 arrow_left " + page + " 5 6 7 8\n",
         none, {32, 16, 5, 6, 7, 8}, {"LoadSubtextures: Unrecognized subtexture name: Raster\n"}},
        {"a name beyond its buffer", 800, "640 raster" + std::string(300, 'x') + " " + page + " 1 2 3 4\n", none,
         none, {"LoadSubtextures: Unrecognized subtexture name: raster" + std::string(57, 'x') + "\n"}},
        {"a page that does not load", 800, "640 raster \"interface/Gui/bad.dtx\" 1 2 3 4\n", {1, 1, 1, 2, 3, 4}, none,
         {"LoadSubtextures: Couldn't load texture \"interface/Gui/bad.dtx\"\n"}},
        {"a long path keeps 63 characters", 800,
         "640 raster \"" + longPath + "\" 1 2 3 4\n640 arrow_left \"" + longPath.substr(0, 63) + "\" 5 6 7 8\n",
         {64, 64, 1, 2, 3, 4}, {64, 64, 5, 6, 7, 8}, {}},
    };
    // Width and height differ, so a swap of the two would show in the records. The long path gets
    // no such entry and is expected at 64x64.
    engine.SetTextureInfo("interface/Gui/p.dtx", 32, 16, TEXTURE_FORMAT_8888);
    engine.SetTextureFails("interface/Gui/bad.dtx", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(kSubtexturesPath, c.text);
        SetScreenWidth(c.screen);
        core().ClearErrors();
        LoadSubtextures();
        EXPECT_EQ(Record(SUB_RASTER), c.raster);
        EXPECT_EQ(Record(SUB_ARROW_LEFT), c.arrowLeft);
        EXPECT_EQ(ErrorTexts(), c.errors);
        // A page that fails to load still leaves a record with its rectangle, a null texture and a
        // page size of 1x1. A width of 1 therefore marks the one case where null is expected;
        // unfilled records are left out.
        if (c.raster != none) {
            EXPECT_EQ(GetSubtexture(SUB_RASTER).texture == nullptr, c.raster[0] == 1);
        }
        UnloadTextures();
    }
    // Holds after every case, including those whose reading broke off after a page was already
    // loaded.
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
}

TEST_F(GuiResourcesTest, MissingFileLeavesEveryRecordZero) {
    folder.Write(kSubtexturesPath, "640 raster \"interface/Gui/p.dtx\" 1 2 3 4\n");
    LoadSubtextures();
    // Proves that the record was filled, so the zero read further down can come only from the
    // second load.
    ASSERT_EQ(GetSubtexture(SUB_RASTER).w, 3);
    std::filesystem::remove(folder.path() / kSubtexturesPath);
    // No unload comes between the two loads: a load has to clear the old records even when it then
    // fails to open the file.
    LoadSubtextures();
    EXPECT_EQ(GetSubtexture(SUB_RASTER).w, 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{
                                "LoadSubtextures: Couldn't open \"kestrane\\attributes\\subtextures.txt\" for reading\n"});
}

// Game data is named as on the game's own file system, where case does not count.
TEST_F(GuiResourcesTest, TheFileIsFoundWhateverTheCaseOfItsName) {
    // The case differs from kSubtexturesPath in each part of the path, so a plain open would miss
    // it on a case-sensitive file system.
    folder.Write("Kestrane/Attributes/SubTextures.txt", "640 raster \"interface/Gui/p.dtx\" 1 2 3 4\n");
    LoadSubtextures();
    EXPECT_EQ(GetSubtexture(SUB_RASTER).w, 3);
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(GuiResourcesTest, SeventeenthPageIsRefused) {
    // Ids 0-16, each on a page of its own; the last names the seventeenth page.
    const char* const names[17] = {"raster",     "objective_item", "arrow_left", "arrow_up",   "heartbeat1",
                                   "heartbeat2", "heartbeat3",     "heartbeat4", "heartbeat5", "heartbeat6",
                                   "heartbeat7", "heartbeat8",     "heartbeat9", "heartbeat10", "flatline1",
                                   "flatline2",  "flatline3"};
    std::string text;
    // Each line names a new page, so ids 0 to 15 fill the table and id 16, flatline3, asks for one
    // too many.
    for (int32_t id = 0; id < 17; ++id)
        text += "640 " + std::string(names[id]) + " \"page" + std::to_string(id) + ".dtx\" 1 1 1 1\n";
    // Comes after the refused line and names a page already loaded. It must still be accepted: the
    // limit counts distinct pages, and reaching it does not end the reading.
    text += "640 flatline4 \"page3.dtx\" 2 2 2 2\n";
    folder.Write(kSubtexturesPath, text);
    LoadSubtextures();
    EXPECT_EQ(GetSubtexturePageCount(), 16);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"LoadSubtextures: Max texture pages reached (16)\n"});
    EXPECT_EQ(engine.TextureName(GetSubtexture(SUB_FLATLINE2).texture), "page15.dtx");
    // The refused line leaves its record at zero rather than pointing at some other page.
    EXPECT_EQ(GetSubtexture(SUB_FLATLINE3).w, 0);
    EXPECT_EQ(engine.TextureName(GetSubtexture(SUB_FLATLINE4).texture), "page3.dtx");
    // Seventeen records are filled, ids 0 to 15 and flatline4, but page3.dtx is shared by two of
    // them and is loaded once.
    EXPECT_EQ(engine.LiveTextureCount(), 16u);
    UnloadTextures();
    EXPECT_EQ(GetSubtexturePageCount(), 0);
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
}

TEST_F(GuiResourcesTest, BadgesAreTheFirst128DtxFiles) {
    for (int32_t i = 0; i < 200; ++i) {
        char name[32];
        // Three padded digits make the order by name the same as the order by number, which the
        // index checks below rely on.
        std::snprintf(name, sizeof(name), "kestrane/Badges/b%03d.dtx", i);
        folder.Write(name, "x");
    }
    // The entries starting with "a" sort before the b files, so one wrongly accepted would shift
    // the indexes. Only a1.DTX counts: the extension is matched without regard to case, but it
    // must end the name and have its dot.
    folder.Write("kestrane/Badges/a.png", "x");
    folder.Write("kestrane/Badges/a.dtx.txt", "x");
    folder.Write("kestrane/Badges/a1.DTX", "x");
    folder.Write("kestrane/Badges/a2dtx", "x");
    folder.Write("kestrane/Badges/a0.dtx/inner.txt", "x");  // a folder
    // The name given to the engine starts at Badges, with a backslash and without the kestrane
    // folder.
    engine.SetTextureFails("Badges\\a1.DTX", true);
    LoadTextures();
    ASSERT_EQ(BadgeList::Count(), 128);
    EXPECT_STREQ(BadgeList::Get(0), "Badges\\a1.DTX");
    // A badge that fails to load keeps its place in the list with a null texture, so names and
    // textures stay under the same index.
    EXPECT_EQ(BadgeList::GetTexture(0), nullptr);
    EXPECT_STREQ(BadgeList::Get(1), "Badges\\b000.dtx");
    // a1.DTX takes index 0, so b000 has index 1 and the last of the 128 places goes to b126.
    EXPECT_STREQ(BadgeList::Get(127), "Badges\\b126.dtx");
    EXPECT_EQ(engine.TextureName(BadgeList::GetTexture(127)), "Badges\\b126.dtx");
    EXPECT_EQ(BadgeList::Get(128), nullptr);
    EXPECT_EQ(BadgeList::Get(-1), nullptr);
    const std::vector<std::string> errors = ErrorTexts();
    // Searched for rather than compared as a whole list, because LoadTextures also reports the
    // subtextures.txt that this folder lacks.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Couldn't load Badge texture \"Badges\\a1.DTX\"\n"), errors.end());
    EXPECT_EQ(engine.LiveFileLists(), 0);

    // A reload takes the folder as it is now.
    UnloadTextures();
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
    std::filesystem::remove_all(folder.path() / "kestrane/Badges");
    folder.Write("kestrane/Badges/" + std::string(140, 'n') + ".dtx", "x");
    LoadTextures();
    ASSERT_EQ(BadgeList::Count(), 1);
    // The entry is cut to 126 characters: 7 for the folder and its backslash, then 119 of the n's.
    // The extension is lost with the rest.
    EXPECT_EQ(std::string(BadgeList::Get(0)), ("Badges\\" + std::string(140, 'n')).substr(0, 126));
}

TEST_F(GuiResourcesTest, GuiTexturesAndFontsLoadOrReport) {
    engine.SetTextureFails("interface/Hud/scope01.dtx", true);
    engine.SetTextureFails("interface/fonts/640title.dtx", true);
    LoadTextures();
    EXPECT_EQ(engine.TextureName(GetGuiTexture(GUITEX_SCOREBOARD_NAMEBAR)), "interface/Menu/scoreboard_namebar.dtx");
    EXPECT_EQ(engine.TextureName(GetGuiTexture(GUITEX_CLASS_RANDOM)), "interface/ClassIcons/Random_01.dtx");
    // One file, two handles.
    EXPECT_EQ(engine.TextureName(GetGuiTexture(GUITEX_DEATH_SUICIDE)), "interface/Hud/DeathIcons/Suicide.dtx");
    EXPECT_EQ(engine.TextureName(GetGuiTexture(GUITEX_DEATH_SUICIDE2)), "interface/Hud/DeathIcons/Suicide.dtx");
    EXPECT_NE(GetGuiTexture(GUITEX_DEATH_SUICIDE), GetGuiTexture(GUITEX_DEATH_SUICIDE2));
    EXPECT_EQ(GetGuiTexture(GUITEX_SCOPE), nullptr);
    // The count is one past the last valid id and must give null instead of reading beyond the
    // table.
    EXPECT_EQ(GetGuiTexture(GUI_TEXTURE_COUNT), nullptr);
    EXPECT_EQ(GetFontTexture(1), nullptr);
    // A font whose texture failed still exists as an object, with a height of 0.
    EXPECT_EQ(g_pTitleFont->GetHeight(), 0);
    std::vector<std::pair<std::string, int>> reports;
    for (const standin::ReportedError& error : core().Errors()) reports.emplace_back(error.text, error.severity);
    // The order of the reports fixes the order of loading: fonts, then GUI textures, then
    // subtextures. A missing font has severity 2, the others 1.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Couldn't load font texture \"interface/fonts/640title.dtx\"\n", 2},
        {"DecodeGlyphs: no pixel data\n", 1},
        {"LoadTextures: Couldn't load \"interface/Hud/scope01.dtx\"\n", 1},
        {"LoadSubtextures: Couldn't open \"kestrane\\attributes\\subtextures.txt\" for reading\n", 1},
    };
    EXPECT_EQ(reports, expected);
    UnloadTextures();
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
    EXPECT_EQ(GetFontTexture(0), nullptr);
}

// Counts the releases of handles the engine no longer has.
class ReleaseCounter : public EngineTexture {
public:
    // The wrapped interface is borrowed, not owned, and has to outlive the counter.
    explicit ReleaseCounter(EngineTexture* inner) : m_inner(inner) {}
    EngineResult CreateTextureFromFile(TextureHandle* out, const char* name) override {
        return m_inner->CreateTextureFromFile(out, name);
    }
    // The release is passed on first, and any answer but RESULT_OK counts as stale. The result
    // goes back unchanged, so the caller behaves as it would without the counter.
    EngineResult ReleaseTexture(TextureHandle texture) override {
        const EngineResult result = m_inner->ReleaseTexture(texture);
        if (result != RESULT_OK) ++stale;
        return result;
    }
    EngineResult GetTextureDims(TextureHandle texture, uint32_t* w, uint32_t* h) override {
        return m_inner->GetTextureDims(texture, w, h);
    }
    EngineResult GetTextureFormat(TextureHandle texture, uint32_t* format) override {
        return m_inner->GetTextureFormat(texture, format);
    }
    EngineResult LockTexture(TextureHandle texture, uint32_t mode, void** pixels, uint32_t* pitch) override {
        return m_inner->LockTexture(texture, mode, pixels, pitch);
    }
    EngineResult UnlockTexture(TextureHandle texture, uint32_t mode) override {
        return m_inner->UnlockTexture(texture, mode);
    }
    int stale = 0;

private:
    EngineTexture* m_inner;
};

// An unload that follows an unload (a client shell gone before it loaded
// anything) releases nothing twice, and no released handle is handed out.
TEST_F(GuiResourcesTest, AnUnloadReleasesEachTextureOnce) {
    folder.Write(kSubtexturesPath, "640 raster \"interface/Gui/p.dtx\" 1 2 3 4\n");
    folder.Write("kestrane/Badges/b.dtx", "x");
    EngineTexture* engineTexture = g_pEngineTexture;
    ReleaseCounter counter(engineTexture);
    // From here the loads and releases that use the global pointer pass through the counter.
    g_pEngineTexture = &counter;
    LoadTextures();
    // Without something loaded, a count of zero stale releases would prove nothing.
    ASSERT_NE(GetGuiTexture(GUITEX_SCANLINE), nullptr);
    ASSERT_NE(BadgeList::GetTexture(0), nullptr);
    UnloadTextures();
    // The second call finds no new load before it, so any handle the first one released but did
    // not clear would be released again and counted.
    UnloadTextures();
    // Put back before the checks, since the counter is a local and TearDown resets the resources
    // after it is gone.
    g_pEngineTexture = engineTexture;
    EXPECT_EQ(counter.stale, 0);
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
    for (int32_t id = 0; id < GUI_TEXTURE_COUNT; ++id) EXPECT_EQ(GetGuiTexture(id), nullptr) << id;
    EXPECT_EQ(BadgeList::GetTexture(0), nullptr);
    EXPECT_STREQ(BadgeList::Get(0), "Badges\\b.dtx") << "the list itself stays until the next load";
}

// The game's own data: both fonts decode, every GUI texture has its picture,
// and subtextures.txt names all 185 in both classes inside pages that load.
TEST_F(GuiResourcesTest, TheGameDataLoadsWithoutAReport) {
    const std::filesystem::path data = kntest::SourceData();
    core().SetDataRoot(data.string());
    // copy_file does not create missing parent folders, so they are made first.
    std::filesystem::create_directories(folder.path() / "kestrane/attributes");
    std::filesystem::copy_file(data / kSubtexturesPath, folder.path() / kSubtexturesPath);
    struct Case {
        int32_t width;
        int32_t bodyHeight, titleHeight;
    };
    for (const Case& c : {Case{640, 11, 21}, Case{1024, 21, 31}}) {
        SCOPED_TRACE(c.width);
        SetScreenWidth(c.width);
        core().ClearErrors();
        LoadTextures();
        EXPECT_TRUE(ErrorTexts().empty()) << testing::PrintToString(ErrorTexts());
        EXPECT_EQ(g_pBodyFont->GetHeight(), c.bodyHeight);
        EXPECT_EQ(g_pTitleFont->GetHeight(), c.titleHeight);
        // Integer division rounds down: a height of 11 gives 55 / 10 = 5, and 21 gives 105 / 10 =
        // 10.
        EXPECT_EQ(g_pBodyFont->GetCharWidth('A'), 5 * c.bodyHeight / 10);
        EXPECT_GE(BadgeList::Count(), 1);
        for (int32_t id = 0; id < GUI_TEXTURE_COUNT; ++id) {
            std::string path = engine.TextureName(GetGuiTexture(id));
            // The last four characters, the extension, are swapped so that the picture is looked
            // for beside the texture's name in the source data.
            path.replace(path.size() - 4, 4, ".png");
            EXPECT_TRUE(std::filesystem::exists(data / "kestrane" / path)) << path;
        }
        for (int32_t id = 0; id < SUBTEXTURE_COUNT; ++id) {
            const Subtexture& s = GetSubtexture(id);
            // The right and bottom edges may touch the page's edge: on a page 32 wide, x 30 with w
            // 2 still fits.
            EXPECT_TRUE(s.texture && s.w > 0 && s.h > 0 && s.x >= 0 && s.y >= 0 && s.x + s.w <= s.textureWidth &&
                        s.y + s.h <= s.textureHeight)
                << id;
        }
        UnloadTextures();
    }
}

// Widgets hear of a reload after the textures are in, children before parents,
// each seeing the fonts already decoded.
class ReloadProbe : public Widget {
public:
    ReloadProbe(const char* name, Widget* parent, std::vector<std::string>* log)
        : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr), m_name(name), m_log(log) {}
    void OnResourcesReloaded(int32_t reason) override {
        // An entry reads like "a1 0 decoded". The last word is added only if the body font has a
        // height by then, so a call made before decoding would show.
        m_log->push_back(m_name + " " + std::to_string(reason) + (g_pBodyFont->GetHeight() > 0 ? " decoded" : ""));
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

TEST_F(GuiResourcesTest, AReloadTellsEveryWidgetChildrenFirst) {
    // Real data is needed here, as a body font without pixels would not decode.
    core().SetDataRoot(kntest::SourceData());
    // Declared outside the block because the probes hold a pointer to it.
    std::vector<std::string> log;
    {
        WidgetManager manager;
        auto* a = new ReloadProbe("a", &manager, &log);
        // Made after its parent "a" yet expected before it in the log, so order of creation alone
        // cannot produce the result.
        new ReloadProbe("a1", a, &log);
        new ReloadProbe("b", &manager, &log);
        // The unload and load together must tell each widget once; a call from both would double
        // the entries.
        UnloadTextures();
        LoadTextures();
    }
    // Runs after the block has ended and the manager is destroyed.
    WidgetManager::ResetModuleState();
    EXPECT_EQ(log, (std::vector<std::string>{"a1 0 decoded", "a 0 decoded", "b 0 decoded"}));
}

}  // namespace
