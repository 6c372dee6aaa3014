// The snapshot scenes drawn through the client's drawing code and the GUI
// art: pixels at known places of the test card, and the pictures kn_snapshot
// wrote, read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/util.h"
#include "platform/standin/png_file.h"
#include "platform/standin/snapshot_scenes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace snapshot_test {

using snapshot::card::Box;

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xffu); }

// Half-transparent white over a colour, per channel.
uint32_t HalfWhiteOver(uint32_t under) {
    uint32_t out = 0xff000000u;
    for (int shift : {0, 8, 16}) {
        const uint32_t c = (under >> shift) & 0xffu;
        out |= ((c * 127 + 255u * 128 + 127) / 255) << shift;
    }
    return out;
}

std::vector<RenderMode> Modes() {
    std::vector<RenderMode> modes;
    for (const auto& [w, h] : {std::pair{640u, 480u}, std::pair{800u, 600u}, std::pair{1024u, 768u}}) {
        RenderMode mode;
        mode.m_Width = w;
        mode.m_Height = h;
        mode.m_BitDepth = 32;
        modes.push_back(mode);
    }
    return modes;
}

// The 640 canvas alone on its screen and centred on an 800 x 600 one: a
// fill's inside, outline and outside, the glass's blended edge, the stems and
// gap of a capital H in its colour, the dialog frame's joins, and the dark corner of a subtexture under
// each mirror flag.
TEST(SnapshotScenes, TestCardPixelsAtKnownPlaces) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* scene = snapshot::FindScene("test_card");
    ASSERT_NE(scene, nullptr);
    for (const RenderMode& mode : {modes[0], modes[1]}) {
        SCOPED_TRACE(mode.m_Width);
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*scene, mode, modes, kntest::SourceData(), &canvas),
                  std::vector<std::string>{});
        ASSERT_EQ(canvas.Width(), mode.m_Width);
        ASSERT_EQ(canvas.Height(), mode.m_Height);
        const int ox = (static_cast<int>(mode.m_Width) - 640) / 2, oy = (static_cast<int>(mode.m_Height) - 480) / 2;
        auto at = [&](int x, int y) { return canvas.Pixel(ox + x, oy + y); };

        const Box fill = snapshot::card::kFill;
        EXPECT_EQ(at(fill.x + 10, fill.y + 10), snapshot::card::kFillColour);
        EXPECT_EQ(at(fill.x + fill.w - 2, fill.y + fill.h - 2), snapshot::card::kFillColour);
        EXPECT_EQ(at(fill.x, fill.y + 10), 0xffffffffu);  // the outline
        EXPECT_EQ(at(fill.x + fill.w - 1, fill.y + fill.h - 1), 0xffffffffu);
        for (const auto& [x, y] : {std::pair{fill.x - 1, fill.y + 10}, std::pair{fill.x + fill.w, fill.y + 10},
                                   std::pair{fill.x + 10, fill.y - 1}, std::pair{fill.x + 10, fill.y + fill.h}}) {
            EXPECT_NE(at(x, y), snapshot::card::kFillColour) << x << ", " << y;
            EXPECT_NE(at(x, y), 0xffffffffu) << x << ", " << y;
        }

        const Box glass = snapshot::card::kGlass;
        const uint32_t under = snapshot::card::kUnderGlassColour;
        EXPECT_EQ(at(glass.x - 1, glass.y + 4), under);
        const uint32_t edge = at(glass.x, glass.y + 4);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(edge, shift), Channel(HalfWhiteOver(under), shift), 2) << "shift " << shift;
        EXPECT_EQ(at(glass.x, glass.y - 1), under);

        // H: stems in columns 0 and 3, the bar in the fourth of its seven rows.
        const int gx = snapshot::card::kGlyphX, gy = snapshot::card::kGlyphY + 1;
        const uint32_t ink = snapshot::card::kGlyphColour;
        for (int row = 0; row < 7; ++row) {
            EXPECT_EQ(at(gx, gy + row), ink) << "row " << row;
            EXPECT_EQ(at(gx + 3, gy + row), ink) << "row " << row;
        }
        EXPECT_EQ(at(gx + 1, gy + 3), ink);
        EXPECT_NE(at(gx + 1, gy + 1), ink);
        EXPECT_NE(at(gx + 4, gy + 1), ink);
        EXPECT_NE(at(gx, gy - 1), ink);

        // The dialog frame's corners and stretched edges join into one bar
        // round the box: the middles of its top and left bars, studs excepted.
        const Box framed = snapshot::card::kFramedBox;
        constexpr uint32_t kBar = 0xff5a7fa8u;
        for (int x = framed.x - 5; x <= framed.x + framed.w - 12; ++x)
            ASSERT_EQ(at(x, framed.y - 16), kBar) << "top bar at " << x;
        for (int y = framed.y - 5; y <= framed.y + framed.h - 11; ++y)
            ASSERT_EQ(at(framed.x - 16, y), kBar) << "left bar at " << y;

        // The 30 x 30 picture's dark 7 x 7 corner: top-left, bottom-left, top-right, bottom-right.
        constexpr uint32_t kDark = 0xff202020u;
        const int corners[4][2] = {{0, 0}, {0, 29}, {29, 0}, {29, 29}};
        for (int flip = 0; flip < 4; ++flip) {
            const int x = snapshot::card::kMirrorX + snapshot::card::kMirrorStep * flip, y = snapshot::card::kMirrorY;
            for (int corner = 0; corner < 4; ++corner) {
                const uint32_t pixel = at(x + corners[corner][0], y + corners[corner][1]);
                if (corner == flip) EXPECT_EQ(pixel, kDark) << "flip " << flip;
                else EXPECT_NE(pixel, kDark) << "flip " << flip << " corner " << corner;
            }
        }
    }
}

// The widget tree after a pointer move through the game window: the focused
// panel framed in the focus colour, the hovered one filled in its highlight,
// the third plain.
TEST(SnapshotScenes, WidgetsShowFocusAndHover) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* scene = snapshot::FindScene("widgets");
    ASSERT_NE(scene, nullptr);
    standin::SoftwareCanvas canvas(0, 0);
    EXPECT_EQ(snapshot::RenderScene(*scene, modes[0], modes, kntest::SourceData(), &canvas),
              std::vector<std::string>{});
    using namespace snapshot::panels;
    constexpr uint32_t kFocusInk = 0xffffd040u, kNeutralInk = 0xff8090a8u;
    constexpr uint32_t kHoverFill = 0xff305070u, kPlainFill = 0xff202830u;
    for (const Box& box : {kPlain, kFocused, kHovered}) {
        const bool focused = box.y == kFocused.y, hovered = box.y == kHovered.y;
        SCOPED_TRACE(box.y);
        EXPECT_EQ(canvas.Pixel(box.x, box.y + box.h / 2), focused ? kFocusInk : kNeutralInk);  // left edge
        EXPECT_EQ(canvas.Pixel(box.x + box.w - 1, box.y + box.h / 2), focused ? kFocusInk : kNeutralInk);
        EXPECT_EQ(canvas.Pixel(box.x + box.w / 2, box.y + box.h - 8), hovered ? kHoverFill : kPlainFill);
    }
}

int Brightness(uint32_t argb) { return Channel(argb, 0) + Channel(argb, 8) + Channel(argb, 16); }

// Whether any pixel of the box is the colour.
bool AnyPixel(const standin::SoftwareCanvas& canvas, int x, int y, int w, int h, uint32_t argb) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (canvas.Pixel(i, j) == argb) return true;
    return false;
}

// The backdrop at its two moments: the laser bars' green along both inner
// edges, the scan line brighter than the rows below it where the random
// start put it (and 30 pixels a second further later), the caption in the
// top band only in the in-game menu, the text in the bottom band always.
TEST(SnapshotScenes, LetterboxBandsScanLineAndCaptions) {
    const std::vector<RenderMode> modes = Modes();
    // The scene starts the random source afresh for the scan line.
    const RandomState kept = g_RandomState;
    g_RandomState = RandomState();
    const double r = static_cast<double>(UTIL_Random()) / 4294967296.0;
    g_RandomState = kept;
    for (const bool later : {false, true}) {
        const snapshot::SceneEntry* scene = snapshot::FindScene(later ? "letterbox_later" : "letterbox_start");
        ASSERT_NE(scene, nullptr);
        for (const RenderMode& mode : {modes[1], modes[2]}) {
            SCOPED_TRACE(std::string(scene->name) + " " + std::to_string(mode.m_Width));
            standin::SoftwareCanvas canvas(0, 0);
            EXPECT_EQ(snapshot::RenderScene(*scene, mode, modes, kntest::SourceData(), &canvas),
                      std::vector<std::string>{});
            const bool large = mode.m_Width >= 1024;
            const int cw = large ? 1024 : 640, ch = large ? 768 : 480;
            const int cx = (static_cast<int>(mode.m_Width) - cw) / 2, cy = (static_cast<int>(mode.m_Height) - ch) / 2;
            const int band = ch * 77 / 768;
            const int top = cy + band, bottom = cy + ch - band;
            constexpr uint32_t kLaser = 0xff68b85bu;
            for (int x : {10, cx + cw / 2 + 20, static_cast<int>(mode.m_Width) - 10}) {  // off the art's seams
                EXPECT_EQ(canvas.Pixel(x, top - 4), kLaser) << x;
                EXPECT_EQ(canvas.Pixel(x, bottom + 4), kLaser) << x;
            }
            float scanY = static_cast<float>(top + r * (ch - 2 * band + 2));
            if (later) scanY += 30.0f * snapshot::letterbox::kLaterSeconds;
            const int row = static_cast<int>(scanY) + 1;
            const int x = cx + cw / 2;
            EXPECT_GT(Brightness(canvas.Pixel(x, row)), Brightness(canvas.Pixel(x, row + 12)) + 60) << row;
            EXPECT_EQ(AnyPixel(canvas, cx, cy, cw, band - 24, 0xffffffffu), later);
            EXPECT_TRUE(AnyPixel(canvas, cx, bottom + 8, cw, band - 8, 0xffffffffu));
        }
    }
}

// One scene's picture at a screen size.
standin::SoftwareCanvas Picture(const char* name, const RenderMode& mode) {
    const std::vector<RenderMode> modes = Modes();
    standin::SoftwareCanvas canvas(0, 0);
    const snapshot::SceneEntry* scene = snapshot::FindScene(name);
    EXPECT_NE(scene, nullptr) << name;
    if (scene) {
        EXPECT_EQ(snapshot::RenderScene(*scene, mode, modes, kntest::SourceData(), &canvas), std::vector<std::string>{})
            << name;
    }
    return canvas;
}

// Colour over another at an alpha, per channel.
void ExpectBlend(uint32_t pixel, uint32_t over, uint32_t under, int alpha) {
    for (int shift : {0, 8, 16}) {
        const int expected = (Channel(over, shift) * alpha + Channel(under, shift) * (255 - alpha) + 127) / 255;
        EXPECT_NEAR(Channel(pixel, shift), expected, 2) << "shift " << shift;
    }
}

// The dialog centred on the canvas at half its width and a quarter of its
// height: its title bar and client area in their colours, the screen dimmed
// over the buttons behind it, the text field drawn otherwise once focused.
TEST(SnapshotScenes, DialogTitleClientDimAndField) {
    const RenderMode mode = Modes()[1];  // the 640 canvas at (80, 60)
    const standin::SoftwareCanvas plain = Picture("dialog", mode);
    const standin::SoftwareCanvas focused = Picture("dialog_focused", mode);
    const int cx = 80, cy = 60;
    const int x = cx + 160, y = cy + 180, w = 320, h = 120;
    for (const standin::SoftwareCanvas* canvas : {&plain, &focused}) {
        EXPECT_EQ(canvas->Pixel(x + 4, y + 4), 0xff3a7ba8u);          // the title's box
        EXPECT_EQ(canvas->Pixel(x + 4, y + h - 20), 0xff184b73u);     // under the title bar
        ExpectBlend(canvas->Pixel(cx + 16 + 64, cy + 48 + 2), 0xff000000u, 0xff3a7ba8u, 0x70);  // a button behind
    }
    // The field's fill, at its right end where no text reaches.
    const int fieldY = y + 56;
    EXPECT_NE(plain.Pixel(x + w - 20, fieldY), focused.Pixel(x + w - 20, fieldY));
}

// The pop-up opened 20 pixels from the bottom-right corner is kept on the
// screen: its last item reaches the corner, and the item above it, held
// under the pointer, is lit.
TEST(SnapshotScenes, PopupMenuKeptOnTheScreen) {
    const RenderMode mode = Modes()[1];
    const standin::SoftwareCanvas canvas = Picture("popup_menu", mode);
    const int w = static_cast<int>(mode.m_Width), h = static_cast<int>(mode.m_Height);
    EXPECT_EQ(canvas.Pixel(w - 1, h - 1), 0xff2e2e2eu);  // its outline
    const int row = 13;  // the body font's height + 2
    EXPECT_EQ(canvas.Pixel(w - 3, h - 3), 0xff3a7ba8u);
    EXPECT_EQ(canvas.Pixel(w - 3, h - 3 - row), 0xff458fb4u);
    EXPECT_EQ(canvas.Pixel(w - 3, h - 3 - 2 * row), 0xff3a7ba8u);
}

// The middle tab of three selected: drawn unlike the two others, which
// match; the tabs share the strip's width.
TEST(SnapshotScenes, TabsShowTheSelectedTab) {
    const standin::SoftwareCanvas canvas = Picture("tabs", Modes()[0]);
    const snapshot::card::Box folder = snapshot::tabs::kFolder;
    auto tab = [&](int i) { return canvas.Pixel(folder.x + folder.w * (2 * i + 1) / 6, folder.y + 2); };
    EXPECT_EQ(tab(0), tab(2));
    EXPECT_NE(tab(1), tab(0));
}

// Each push-button skin in its own colours; the disabled text button draws
// nothing over the backdrop; the hover text button is lighter than the normal.
TEST(SnapshotScenes, ButtonsInEachState) {
    const standin::SoftwareCanvas canvas = Picture("buttons", Modes()[0]);
    std::vector<uint32_t> bars;
    for (int i = 0; i < 5; ++i) bars.push_back(canvas.Pixel(8 + 124 * i + 58, snapshot::buttons::kPushY + 2));
    for (size_t i = 0; i < bars.size(); ++i)
        for (size_t j = i + 1; j < bars.size(); ++j) EXPECT_NE(bars[i], bars[j]) << i << " " << j;
    const int y = snapshot::buttons::kTextY + 3;
    EXPECT_EQ(canvas.Pixel(8 + 156 * 2 + 4, y), canvas.Pixel(8 + 156 * 2 - 4, y));  // disabled: the backdrop
    EXPECT_EQ(canvas.Pixel(8 + 4, y), 0xff3a7ba8u);
    EXPECT_EQ(canvas.Pixel(8 + 156 * 3 + 4, y), 0xff53a2d9u);
}

// The list's focus frame round it, and the selected row lit against its neighbours.
TEST(SnapshotScenes, ListFrameAndSelectedRow) {
    const standin::SoftwareCanvas canvas = Picture("list", Modes()[0]);
    const snapshot::card::Box box = snapshot::list::kBox;
    EXPECT_EQ(canvas.Pixel(box.x, box.y + box.h / 2), 0xffffd040u);
    EXPECT_EQ(canvas.Pixel(box.x + box.w - 1, box.y + box.h / 2), 0xffffd040u);
    // Rows of 11 pixels (the 640 body font) from 20 below the top; the
    // selected one is the third in view. Sampled right of the names.
    const int row = 11, first = box.y + 20, x = box.x + box.w * 45 / 100;
    const int selected = first + (snapshot::list::kSelectedRow - snapshot::list::kFirstRow) * row + row / 2;
    EXPECT_EQ(canvas.Pixel(x, selected), 0xff458fb4u);
    EXPECT_EQ(canvas.Pixel(x, selected - row), 0xff33729eu);
    EXPECT_EQ(canvas.Pixel(x, selected + row), 0xff33729eu);
}

// The prompt shows its label at the left and the end of its overflowing line at the right.
TEST(SnapshotScenes, ConsolePromptLabelAndLineEnd) {
    const standin::SoftwareCanvas canvas = Picture("console_prompt", Modes()[0]);
    const snapshot::card::Box box = snapshot::prompt::kBox;
    EXPECT_TRUE(AnyPixel(canvas, box.x, box.y, 24, box.h, 0xffffffffu));
    EXPECT_TRUE(AnyPixel(canvas, box.x + box.w - 60, box.y, 60, box.h, 0xffffffffu));
}

// The front end: the splash's first logo centred at its size on black; the
// title screen's column darkens the picture under it, least at its outer
// edges and most in its middle.
TEST(SnapshotScenes, SplashLogoAndTheTitleColumnsDarkening) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* splash = snapshot::FindScene("splash");
    const snapshot::SceneEntry* title = snapshot::FindScene("title_screen");
    ASSERT_NE(splash, nullptr);
    ASSERT_NE(title, nullptr);
    for (const RenderMode& mode : {modes[0], modes[1], modes[2]}) {
        SCOPED_TRACE(mode.m_Width);
        const int sw = static_cast<int>(mode.m_Width), sh = static_cast<int>(mode.m_Height);
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*splash, mode, modes, kntest::SourceData(), &canvas),
                  std::vector<std::string>{});
        const int lw = static_cast<int>(snapshot::frontend::kLogoWidth);
        EXPECT_EQ(canvas.Pixel(sw / 2, sh / 2), snapshot::frontend::kLogoColour);
        EXPECT_EQ(canvas.Pixel(sw / 2 - lw / 2, sh / 2), snapshot::frontend::kLogoColour);
        EXPECT_EQ(canvas.Pixel(sw / 2 - lw / 2 - 2, sh / 2), 0xff000000u);

        standin::SoftwareCanvas titleCanvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*title, mode, modes, kntest::SourceData(), &titleCanvas),
                  std::vector<std::string>{});
        const Box column = snapshot::frontend::LastDrawn().column;
        ASSERT_GT(column.w, 8);
        const int y = column.y + 2;
        const uint32_t outside = titleCanvas.Pixel(column.x - 3, y);
        const uint32_t edge = titleCanvas.Pixel(column.x + 1, y);
        const uint32_t middle = titleCanvas.Pixel(column.x + column.w / 2 - 1, y);
        const uint32_t rightEdge = titleCanvas.Pixel(column.x + column.w - 2, y);
        EXPECT_EQ(outside, snapshot::frontend::kTitleColour);
        // Grey 0x80 under alpha 0xb4 at the edges and 0xe0 in the middle.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(Channel(edge, shift), 0x80 * (255 - 0xb4) / 255, 3);
            EXPECT_NEAR(Channel(rightEdge, shift), 0x80 * (255 - 0xb4) / 255, 3);
            EXPECT_NEAR(Channel(middle, shift), 0x80 * (255 - 0xe0) / 255, 3);
        }
    }
}

// The yes/no box centred on the canvas with its fill inside and the dimmed
// screen around it; the tool-tip asked for near the right edge ending on it:
// its fill inside, its outline on the last column and on its bottom row just
// above the point, nothing left of it.
TEST(SnapshotScenes, YesNoBoxAndToolTipAtTheRightEdge) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* box = snapshot::FindScene("yes_no_box");
    const snapshot::SceneEntry* tip = snapshot::FindScene("tool_tip");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(tip, nullptr);
    for (const RenderMode& mode : {modes[1], modes[2]}) {
        SCOPED_TRACE(mode.m_Width);
        const int sw = static_cast<int>(mode.m_Width), sh = static_cast<int>(mode.m_Height);
        const int cw = sw >= 1024 ? 1024 : 640, ch = sw >= 1024 ? 768 : 480;
        const int cx = (sw - cw) / 2, cy = (sh - ch) / 2;

        standin::SoftwareCanvas boxCanvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*box, mode, modes, kntest::SourceData(), &boxCanvas),
                  std::vector<std::string>{});
        const int bx = cx + cw / 4, by = cy + ch / 3, bw = cw / 2, bh = ch / 3;
        EXPECT_EQ(boxCanvas.Pixel(bx + bw / 8, by + bh / 2), snapshot::tooltip::kFillColour);
        EXPECT_EQ(boxCanvas.Pixel(bx + bw - bw / 8, by + bh / 2), snapshot::tooltip::kFillColour);
        EXPECT_EQ(boxCanvas.Pixel(bx - 40, by + bh / 2), 0xff000000u);
        EXPECT_EQ(boxCanvas.Pixel(bx + bw / 8, by + bh + 40), 0xff000000u);

        standin::SoftwareCanvas tipCanvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*tip, mode, modes, kntest::SourceData(), &tipCanvas),
                  std::vector<std::string>{});
        const int left = sw - cw * 400 / 1024, bottom = snapshot::tooltip::kPointY - 1;
        EXPECT_EQ(tipCanvas.Pixel(left + 2, bottom - 1), snapshot::tooltip::kFillColour);
        EXPECT_EQ(tipCanvas.Pixel(sw - 2, bottom - 1), snapshot::tooltip::kFillColour);
        EXPECT_EQ(tipCanvas.Pixel(sw - 1, bottom - 3), snapshot::tooltip::kOutlineColour);
        EXPECT_EQ(tipCanvas.Pixel(left + 2, bottom), snapshot::tooltip::kOutlineColour);
        EXPECT_EQ(tipCanvas.Pixel(left - 1, bottom - 3), 0xff000000u);
        EXPECT_EQ(tipCanvas.Pixel(left + 2, bottom + 1), 0xff000000u);
    }
}

// A scene's picture written as PNG reads back at the screen's size with the
// canvas's pixels.
TEST(SnapshotScenes, PicturesReadBackAtTheirSize) {
    const std::vector<RenderMode> modes = Modes();
    kntest::TempDir dir;
    for (const snapshot::SceneEntry& scene : snapshot::Scenes()) {
        const RenderMode& mode = modes[2];
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(scene, mode, modes, kntest::SourceData(), &canvas),
                  std::vector<std::string>{})
            << scene.name;
        const std::string path = (dir.path() / (std::string(scene.name) + ".png")).string();
        std::string error;
        ASSERT_TRUE(standin::WritePng(path, canvas.Width(), canvas.Height(), canvas.Rgba(), &error)) << error;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(standin::ReadPng(path, &width, &height, &rgba, &error)) << error;
        EXPECT_EQ(width, 1024u) << scene.name;
        EXPECT_EQ(height, 768u) << scene.name;
        ASSERT_EQ(rgba.size(), size_t{width} * height * 4);
        const uint32_t middle = canvas.Pixel(512, 384);
        const uint8_t* p = &rgba[(size_t{384} * width + 512) * 4];
        EXPECT_EQ(p[0], Channel(middle, 16)) << scene.name;
        EXPECT_EQ(p[1], Channel(middle, 8)) << scene.name;
        EXPECT_EQ(p[2], Channel(middle, 0)) << scene.name;
    }
}

// The pictures kn_snapshot wrote, when CTest hands their folder over after
// running it: every scene at every size, read back at that size.
TEST(SnapshotPictures, EveryFileReadsBackAtItsSize) {
    const char* folder = std::getenv("KN_SNAPSHOT_DIR");
    if (!folder) GTEST_SKIP() << "run by CTest after kn_snapshot";
    for (const snapshot::SceneEntry& scene : snapshot::Scenes()) {
        for (const RenderMode& mode : snapshot::ModesOf(scene)) {
            const std::string name = std::string(scene.name) + "_" + std::to_string(mode.m_Width) + "x" +
                                     std::to_string(mode.m_Height) + ".png";
            uint32_t width = 0, height = 0;
            std::vector<uint8_t> rgba;
            std::string error;
            ASSERT_TRUE(standin::ReadPng((std::filesystem::path(folder) / name).string(), &width, &height, &rgba,
                                         &error))
                << error;
            EXPECT_EQ(width, mode.m_Width) << name;
            EXPECT_EQ(height, mode.m_Height) << name;
        }
    }
}

// The controls cells: the waiting one filled in its own opaque colour, the
// others in the half-transparent idle colour over the backdrop.
TEST(SnapshotScenes, KeyCellsShowTheWait) {
    const RenderMode mode = Modes()[1];  // the 640 canvas at (80, 60)
    const standin::SoftwareCanvas canvas = Picture("key_cells", mode);
    const snapshot::card::Box box = snapshot::keys::kCell;
    auto corner = [&](int32_t row) {
        return canvas.Pixel(80 + box.x + 3, 60 + box.y + snapshot::keys::kRowStep * row + 3);
    };
    EXPECT_EQ(corner(snapshot::keys::kWaitingRow), 0xff3a7ba8u);
    // The idle fill at half alpha over the backdrop's gradient: greener than the wait.
    for (int32_t row : {0, 2, 3}) {
        const uint32_t idle = corner(row);
        EXPECT_NE(idle, 0xff3a7ba8u) << row;
        EXPECT_GT(Channel(idle, 8), Channel(0xff3a7ba8u, 8) - 0x20) << row;
        EXPECT_LT(Channel(idle, 0), Channel(0xff3a7ba8u, 0) - 0x20) << std::hex << idle;
    }
    EXPECT_EQ(canvas.Pixel(80 + box.x, 60 + box.y), 0xff2e2e2eu);  // the border
}

}  // namespace snapshot_test

namespace snapshot_test {

// Which channel leads, by a clear margin.
bool Greenish(uint32_t p) { return Channel(p, 8) > Channel(p, 16) + 40 && Channel(p, 8) > Channel(p, 0) + 40; }
bool Reddish(uint32_t p) { return Channel(p, 16) > Channel(p, 8) + 40 && Channel(p, 16) > Channel(p, 0) + 40; }

int CountPixels(const standin::SoftwareCanvas& canvas, int x, int y, int w, int h, bool (*test)(uint32_t)) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) n += test(canvas.Pixel(i, j)) ? 1 : 0;
    return n;
}

// The team page on the 640 canvas centred on 800 x 600: two columns 148 wide
// from y 138, left edges 171 and 481 (page margins 10, column centres a
// quarter and three quarters across the area). Above the titles the picked
// team's column is tinted green, the full team's red.
TEST(SnapshotScenes, TeamPageColumnsInTheirStateColours) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* scene = snapshot::FindScene("team_page");
    ASSERT_NE(scene, nullptr);
    standin::SoftwareCanvas canvas(0, 0);
    EXPECT_EQ(snapshot::RenderScene(*scene, modes[1], modes, kntest::SourceData(), &canvas),
              std::vector<std::string>{});
    constexpr int kTop = 141, kRows = 4, kWidth = 128;
    constexpr int kPicked = 181, kFull = 491;
    const int all = kRows * kWidth;
    EXPECT_GT(CountPixels(canvas, kPicked, kTop, kWidth, kRows, Greenish), all / 2);
    EXPECT_EQ(CountPixels(canvas, kPicked, kTop, kWidth, kRows, Reddish), 0);
    EXPECT_GT(CountPixels(canvas, kFull, kTop, kWidth, kRows, Reddish), all / 2);
    EXPECT_EQ(CountPixels(canvas, kFull, kTop, kWidth, kRows, Greenish), 0);
}

// The specialty page of a mission: the officer's button (at 429, 9 of the
// page, 160 x 43, the page at 80, 108) greyed.
TEST(SnapshotScenes, SpecialtyPageGreysTheOfficer) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* scene = snapshot::FindScene("specialty_page");
    ASSERT_NE(scene, nullptr);
    standin::SoftwareCanvas canvas(0, 0);
    EXPECT_EQ(snapshot::RenderScene(*scene, modes[1], modes, kntest::SourceData(), &canvas),
              std::vector<std::string>{});
    for (const auto& [x, y] : {std::pair{515, 122}, std::pair{589, 138}, std::pair{663, 155}}) {
        const uint32_t p = canvas.Pixel(x, y);
        EXPECT_NEAR(Channel(p, 16), Channel(p, 8), 6) << x << ", " << y;
        EXPECT_NEAR(Channel(p, 8), Channel(p, 0), 6) << x << ", " << y;
        EXPECT_GT(Channel(p, 8), 60) << x << ", " << y;
        EXPECT_LT(Channel(p, 8), 150) << x << ", " << y;
    }
}

// The equipment page at both sizes: near the dial's centre the selected
// primary segment is bright, the closed third grenade segment shows what lies
// under the dial; the cash panel's empty title bar is white.
TEST(SnapshotScenes, EquipmentPageDial) {
    const snapshot::SceneEntry* scene = snapshot::FindScene("equipment_page");
    ASSERT_NE(scene, nullptr);
    for (const RenderMode& mode : snapshot::ModesOf(*scene)) {
        SCOPED_TRACE(mode.m_Width);
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*scene, mode, snapshot::ModesOf(*scene), kntest::SourceData(), &canvas),
                  std::vector<std::string>{});
        const auto at = [&](int x, int y) {
            return canvas.Pixel(static_cast<int>(x * mode.m_Width / 1024), static_cast<int>(y * mode.m_Height / 768));
        };
        const uint32_t selected = at(505 - 24, 398 - 12), closed = at(505 - 5, 398 + 24);
        EXPECT_GT(Channel(selected, 8), 180u);
        EXPECT_GT(Channel(selected, 8), Channel(closed, 8) + 60);
        const uint32_t title = at(748 + 100, 452 + 8);
        EXPECT_GT(Channel(title, 0), 200u);
        EXPECT_GT(Channel(title, 16), 200u);
    }
}

// The browser at two sizes: the first row's ping bar (ping 40) full, white
// at its left, yellow at its right, inside its dark frame; the 550 bar
// filled to 45 percent; the 10000 bar empty; the row of another version drawn
// grey. Then the details dialog's values in green.
TEST(SnapshotScenes, ServerBrowserPingBarsGreyRowAndDetails) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* scene = snapshot::FindScene("server_browser");
    ASSERT_NE(scene, nullptr);
    for (const RenderMode& mode : {modes[0], modes[2]}) {
        SCOPED_TRACE(mode.m_Width);
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*scene, mode, modes, kntest::SourceData(), &canvas),
                  std::vector<std::string>{});
        const snapshot::browser::Drawn& drawn = snapshot::browser::LastDrawn();
        const int text = static_cast<int>(mode.m_Width) * 42 / 1024;
        auto bar = [&](int row) {
            const Box cell = drawn.pingCells[row];
            return Box{cell.x + 2, cell.y + 2, cell.w - text - 4, cell.h - 4};
        };
        const Box full = bar(0), half = bar(1), empty = bar(2);
        const int mid = full.y + full.h / 2;
        EXPECT_EQ(canvas.Pixel(full.x, full.y), 0xff2e2e2eu);
        // White fades to yellow: blue goes, red and green stay.
        const uint32_t left = canvas.Pixel(full.x + 1, mid), right = canvas.Pixel(full.x + full.w - 2, mid);
        for (int shift : {0, 8, 16}) EXPECT_GE(Channel(left, shift), 0xd8) << "shift " << shift;
        EXPECT_GE(Channel(right, 16), 0xf0);
        EXPECT_GE(Channel(right, 8), 0xe8);
        EXPECT_LE(Channel(right, 0), 0x30);
        const int halfMid = half.y + half.h / 2;
        EXPECT_GE(Channel(canvas.Pixel(half.x + half.w * 30 / 100, halfMid), 16), 0xe8);
        EXPECT_EQ(canvas.Pixel(half.x + half.w * 70 / 100, halfMid), 0xff33729eu);  // the list's back
        EXPECT_EQ(canvas.Pixel(empty.x + empty.w / 2, empty.y + empty.h / 2), 0xff33729eu);
        auto grey = [](uint32_t p) { return p == 0xffa0a0a0u; };
        const Box greyHost = drawn.hostCells[snapshot::browser::kGreyRow], host = drawn.hostCells[0];
        EXPECT_GT(CountPixels(canvas, greyHost.x, greyHost.y, greyHost.w, greyHost.h, grey), 5);
        EXPECT_EQ(CountPixels(canvas, host.x, host.y, host.w, host.h, grey), 0);
    }
    const snapshot::SceneEntry* details = snapshot::FindScene("server_details");
    ASSERT_NE(details, nullptr);
    standin::SoftwareCanvas canvas(0, 0);
    EXPECT_EQ(snapshot::RenderScene(*details, modes[2], modes, kntest::SourceData(), &canvas),
              std::vector<std::string>{});
    const Box value = snapshot::browser::LastDrawn().firstValue;
    auto green = [](uint32_t p) { return p == 0xff00ff00u; };
    EXPECT_GT(CountPixels(canvas, value.x, value.y, value.w, value.h, green), 5);
    const Box dialog = snapshot::browser::LastDrawn().dialog;
    EXPECT_EQ(dialog.x + dialog.w / 2, 1024 * 5 / 8);
    EXPECT_EQ(dialog.y + dialog.h / 2, 768 * 5 / 8);
}

}  // namespace snapshot_test

namespace snapshot_test {

bool Bluish(uint32_t p) { return Channel(p, 0) > Channel(p, 8) + 40 && Channel(p, 0) > Channel(p, 16) + 40; }

// Draws a scene at each of its sizes, without an error line, and hands each
// picture with its width and height to `check`.
void EachSize(const char* name, const std::function<void(const standin::SoftwareCanvas&, int w, int h)>& check) {
    const snapshot::SceneEntry* scene = snapshot::FindScene(name);
    ASSERT_NE(scene, nullptr) << name;
    for (const RenderMode& mode : snapshot::ModesOf(*scene)) {
        SCOPED_TRACE(mode.m_Width);
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*scene, mode, snapshot::ModesOf(*scene), kntest::SourceData(), &canvas),
                  std::vector<std::string>{});
        check(canvas, static_cast<int>(mode.m_Width), static_cast<int>(mode.m_Height));
    }
}

// The HUD in play at both its sizes: the green crosshair's arm with the gap
// at the centre, the health bar's green in the bottom band, and the kill
// lines' names in their teams' red and blue at the top left.
TEST(SnapshotScenes, HudInPlayCrosshairHealthAndKillColours) {
    EachSize("hud_playing", [](const standin::SoftwareCanvas& canvas, int w, int h) {
        const int cx = w / 2, cy = h / 2, gap = w / 320;
        EXPECT_EQ(canvas.Pixel(cx, cy - gap - 2), 0xff00ff00u);
        EXPECT_EQ(canvas.Pixel(cx - gap - 2, cy), 0xff00ff00u);
        EXPECT_NE(canvas.Pixel(cx, cy), 0xff00ff00u);
        EXPECT_GT(CountPixels(canvas, w / 4, h - h / 12, w / 2, h / 12, Greenish), 100);
        EXPECT_GT(CountPixels(canvas, 0, 0, w / 6, h / 2, Reddish), 10);
        EXPECT_GT(CountPixels(canvas, 0, 0, w / 6, h / 2, Bluish), 10);
    });
}

}  // namespace snapshot_test

namespace snapshot_test {

// Effects over the HUD at both its sizes. Gas: half way into a darkening the
// crosshair's green is halved. Hits: the wedge of a hit from ahead is red 30 %
// of the screen height above the centre, fading to black toward the centre
// and past its tip; from the right its wedge lies right of the centre. A
// flash: the screen white behind the HUD's own pieces.
TEST(SnapshotScenes, GasWedgesAndFlashOverTheHud) {
    struct Case {
        const char* scene;
        std::function<void(const standin::SoftwareCanvas&, int w, int h)> check;
    };
    const Case cases[] = {
        {"hud_gas",
         [](const standin::SoftwareCanvas& canvas, int w, int h) {
             const int gap = w / 320;
             const uint32_t arm = canvas.Pixel(w / 2, h / 2 - gap - 2);
             EXPECT_EQ(Channel(arm, 16), 0);
             EXPECT_NEAR(Channel(arm, 8), 128, 2);
         }},
        {"hud_wedges",
         [](const standin::SoftwareCanvas& canvas, int w, int h) {
             const uint32_t inner = canvas.Pixel(w / 2, h * 21 / 100);
             EXPECT_GT(Channel(inner, 16), 100);
             EXPECT_EQ(Channel(inner, 8), 0);
             EXPECT_EQ(Channel(inner, 0), 0);
             EXPECT_LT(Channel(canvas.Pixel(w / 2, h * 40 / 100), 16), Channel(inner, 16));
             EXPECT_EQ(canvas.Pixel(w / 2, h * 17 / 100), 0xff000000u) << "past the tip";
             EXPECT_GT(CountPixels(canvas, w * 3 / 4, h * 4 / 10, w / 4, h / 5, Reddish), 50);
             EXPECT_EQ(CountPixels(canvas, w / 2 + 8, h * 7 / 10, w / 2 - 8, h * 3 / 10 - 40, Reddish), 0);
         }},
        {"hud_flash",
         [](const standin::SoftwareCanvas& canvas, int w, int h) {
             EXPECT_EQ(canvas.Pixel(w / 2, h / 3), 0xffffffffu);
             EXPECT_EQ(canvas.Pixel(w - 2, h / 2), 0xffffffffu);
             EXPECT_GT(CountPixels(canvas, 0, 0, w, h, [](uint32_t p) { return p == 0xffffffffu; }), w * h / 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        EachSize(c.scene, c.check);
    }
}

// Night vision worn, switched on through its item: the goggles' black mask
// between the lenses, the green view inside them, and the noise's lighter
// streaks over part of a lens.
TEST(SnapshotScenes, NightVisionShowsTheGogglesAndTheirNoise) {
    EachSize("night_vision", [](const standin::SoftwareCanvas& canvas, int w, int h) {
        const uint32_t gap = canvas.Pixel(w / 2, h / 4);
        for (int shift : {0, 8, 16}) EXPECT_LT(Channel(gap, shift), 0x20) << std::hex << gap;
        const int y = h * 3 / 4;
        int plain = 0, streak = 0;
        const int base = Channel(canvas.Pixel(w * 7 / 8 - 4, y), 8);
        for (int x = w / 2 + w / 40; x < w * 7 / 8; ++x) {
            const uint32_t p = canvas.Pixel(x, y);
            EXPECT_TRUE(Greenish(p)) << x << " " << std::hex << p;
            (Channel(p, 8) > base + 8 ? streak : plain) += 1;
        }
        EXPECT_GT(plain, w / 8);
        EXPECT_GT(streak, 3);
    });
}

// The loading picture: black around the band, the band across the middle,
// the logo in the centre, the bar's opaque leading side below on the right of
// its start.
TEST(SnapshotScenes, LoadingScreenShowsBandLogoAndBar) {
    EachSize("loading_screen", [](const standin::SoftwareCanvas& canvas, int w, int h) {
        EXPECT_EQ(canvas.Pixel(4, 4) & 0xffffffu, 0u) << std::hex << canvas.Pixel(4, 4);
        EXPECT_EQ(canvas.Pixel(8, h / 2) & 0xffffffu, snapshot::loading::kBandColour & 0xffffffu);
        EXPECT_EQ(canvas.Pixel(w / 2, h / 2) & 0xffffffu, snapshot::loading::kLogoColour & 0xffffffu);
        // The bar moved one step (8 pixels) right of its left stop; its right side is opaque.
        const uint32_t lead = canvas.Pixel(w / 2 - 152 + 8 + 42, h / 2 + 227);
        EXPECT_GT(Channel(lead, 0), 0x60) << std::hex << lead;
        EXPECT_GT(Channel(lead, 8), 0x50) << std::hex << lead;
        EXPECT_EQ(canvas.Pixel(w / 2 - 152 + 8 - 4, h / 2 + 227) & 0xffffffu, 0u) << "left of the bar";
    });
}

// The option page: the hovered row filled across the list, a row beside it not.
TEST(SnapshotScenes, OptionPageFillsTheHoveredRow) {
    const std::vector<RenderMode> modes = Modes();
    const snapshot::SceneEntry* scene = snapshot::FindScene("option_page");
    ASSERT_NE(scene, nullptr);
    for (const RenderMode& mode : {modes[0], modes[2]}) {
        SCOPED_TRACE(mode.m_Width);
        standin::SoftwareCanvas canvas(0, 0);
        EXPECT_EQ(snapshot::RenderScene(*scene, mode, modes, kntest::SourceData(), &canvas),
                  std::vector<std::string>{});
        const Box hover = snapshot::options::LastDrawn().hoverRow;
        const Box other = snapshot::options::LastDrawn().otherRow;
        ASSERT_GT(hover.h, 0);
        // Four pixels in from the list's left, to eight short of its right.
        EXPECT_EQ(canvas.Pixel(hover.x + 4, hover.y + 1), snapshot::options::kHoverFill);
        EXPECT_EQ(canvas.Pixel(hover.x + hover.w - 5, hover.y + hover.h - 1), snapshot::options::kHoverFill);
        EXPECT_NE(canvas.Pixel(hover.x + 3, hover.y + 1), snapshot::options::kHoverFill);
        EXPECT_NE(canvas.Pixel(hover.x + hover.w - 4, hover.y + 1), snapshot::options::kHoverFill);
        EXPECT_NE(canvas.Pixel(other.x + 4, other.y + other.h / 2), snapshot::options::kHoverFill);
        // The page stands alone on its tab: nothing of another page shows
        // beside its first heading, where a row's control would be.
        const Box bare = snapshot::options::LastDrawn().headingControls;
        ASSERT_GT(bare.w, 0);
        const uint32_t ground = canvas.Pixel(bare.x, bare.y);
        int others = 0;
        for (int y = bare.y; y < bare.y + bare.h; ++y)
            for (int x = bare.x; x < bare.x + bare.w; ++x) others += canvas.Pixel(x, y) != ground ? 1 : 0;
        EXPECT_EQ(others, 0);
    }
}

// The settings pages on the options folder: every page's rows draw white
// labels in its list; the HUD page's preview square is black inside its
// outline and shows the green crosshair at its centre.
TEST(SnapshotScenes, SettingsPagesDrawTheirRowsAndTheHudPreview) {
    auto white = [](uint32_t p) { return p == 0xffffffffu; };
    for (const char* name : {"settings_player", "settings_hud", "settings_game", "settings_keys_movement",
                             "settings_keys_actions", "settings_keys_items", "settings_keys_general", "settings_mouse",
                             "settings_sound"}) {
        SCOPED_TRACE(name);
        EachSize(name, [&](const standin::SoftwareCanvas& canvas, int, int) {
            const Box list = snapshot::settings::LastDrawn().list;
            ASSERT_GT(list.w, 0);
            EXPECT_GT(CountPixels(canvas, list.x, list.y, list.w / 2, list.h, white), 20);
            const Box box = snapshot::settings::LastDrawn().preview;
            if (std::string(name) != "settings_hud") return;
            ASSERT_GT(box.w, 0);
            EXPECT_EQ(canvas.Pixel(box.x, box.y), snapshot::settings::kPreviewOutline);
            EXPECT_EQ(canvas.Pixel(box.x + 2, box.y + 2), snapshot::settings::kPreviewFill);
            EXPECT_EQ(canvas.Pixel(box.x + box.w / 2, box.y + box.h / 2 - box.w / 8), 0xff00ff00u);
        });
    }
}

// Every settings page is reached as clicks reach it: the menu bar's Options
// radio checked (Back and Game modes alike), and in each strip the tab of the
// shown page drawn apart from the others, which all look alike.
TEST(SnapshotScenes, SettingsPagesShowTheSelectedTabsAndRadio) {
    for (const char* name : {"settings_player", "settings_hud", "settings_game", "settings_keys_movement",
                             "settings_keys_actions", "settings_keys_items", "settings_keys_general", "settings_mouse",
                             "settings_sound"}) {
        SCOPED_TRACE(name);
        EachSize(name, [&](const standin::SoftwareCanvas& canvas, int, int) {
            const snapshot::settings::Drawn& drawn = snapshot::settings::LastDrawn();
            auto radio = [&](int i) {
                const Box& b = drawn.menuRadios[i];
                return canvas.Pixel(b.x + 4, b.y + b.h - 3);
            };
            ASSERT_GT(drawn.menuRadios[2].w, 0);
            EXPECT_EQ(radio(0), radio(1));
            EXPECT_NE(radio(2), radio(1));
            for (const snapshot::settings::Strip* strip : {&drawn.outer, &drawn.inner}) {
                SCOPED_TRACE(strip == &drawn.outer ? "outer" : "inner");
                if (strip == &drawn.inner && std::string(name) == "settings_sound") continue;
                ASSERT_GE(strip->count, 2);
                ASSERT_GE(strip->shown, 0);
                auto top = [&](int i) {
                    const Box& b = strip->tabs[i];
                    return canvas.Pixel(b.x + b.w / 2, b.y + 1);
                };
                const int other = strip->shown == 0 ? 1 : 0;
                for (int i = 0; i < strip->count; ++i) {
                    if (i == strip->shown) continue;
                    EXPECT_NE(top(i), top(strip->shown)) << i;
                    EXPECT_EQ(top(i), top(other)) << i;
                }
            }
        });
    }
}

// The movement page's cell bound to the wheel says so at every size, each
// picture with its own engine's text.
TEST(SnapshotScenes, AWheelBindingShowsItsTextAtEverySize) {
    auto white = [](uint32_t p) { return p == 0xffffffffu; };
    EachSize("settings_keys_movement", [&](const standin::SoftwareCanvas& canvas, int, int) {
        const Box cell = snapshot::settings::LastDrawn().wheelCell;
        ASSERT_GT(cell.w, 0);
        EXPECT_GT(CountPixels(canvas, cell.x, cell.y, cell.w, cell.h, white), 10);
    });
}

}  // namespace snapshot_test

namespace snapshot_test {

bool CameraBox(uint32_t p) { return p == 0xff283848u; }
bool OpaqueWhite(uint32_t p) { return p == 0xffffffffu; }

// The intelligence screen's four views: the map above with a red enemy and a
// green team-mate, and in the strip the eye and our camera rendered (the
// canvas's camera boxes) and the enemy's camera all static.
TEST(SnapshotScenes, IntelScreenFourViews) {
    EachSize("intel_screen", [](const standin::SoftwareCanvas& canvas, int w, int h) {
        const int panelW = w - w * 272 / 1024, third = panelW / 3, strip = h / 5;
        EXPECT_GT(CountPixels(canvas, 0, h / 8, panelW, h / 2, Reddish), 10);
        EXPECT_GT(CountPixels(canvas, 0, h / 8, panelW, h / 2, Greenish), 10);
        for (int i = 0; i < 2; ++i)
            EXPECT_GT(CountPixels(canvas, i * third, h - strip, third, strip, CameraBox), third * strip / 2) << i;
        EXPECT_EQ(CountPixels(canvas, 2 * third, h - strip, third, strip, CameraBox), 0);
        EXPECT_GT(CountPixels(canvas, 2 * third, h - strip, third, strip, OpaqueWhite), third * strip / 2);
    });
}

// The tactical map at both sizes: the blueprint's grid placed around the map's
// centre, team-mates green and enemies red, the tooltip's white name right of
// the pointer, and the magenta waypoints.
TEST(SnapshotScenes, TacticalMapBlueprintMarkersTooltipAndWaypoints) {
    auto Magenta = [](uint32_t p) { return (p & 0xffffffu) == 0xff00ffu; };
    auto White = [](uint32_t p) { return (p & 0xffffffu) == 0xffffffu; };
    EachSize("tactical_map", [&](const standin::SoftwareCanvas& canvas, int w, int h) {
        const int rx = w / 8, ry = h / 8, rw = w * 3 / 4, rh = h * 3 / 4;
        const float zoom = static_cast<float>(rh) / 264.0f;
        const int cx = rx + rw / 2, cy = ry + rh / 2;
        const int edge = cx + static_cast<int>(-128.0f * zoom);
        EXPECT_EQ(canvas.Pixel(edge + 1, cy + 8), 0xff6f9fcfu) << "the plan's left edge";
        EXPECT_EQ(canvas.Pixel(rx + 2, cy), 0xff000000u) << "black beside the plan";
        EXPECT_GT(CountPixels(canvas, rx, ry, rw, rh, Greenish), 20);
        EXPECT_GT(CountPixels(canvas, rx, ry, rw, rh, Reddish), 20);
        EXPECT_GT(CountPixels(canvas, rx, ry, rw, rh, +Magenta), 60);
        const int pointerX = cx + static_cast<int>(-60.0f * zoom), pointerY = cy + static_cast<int>(-45.0f * zoom);
        EXPECT_GT(CountPixels(canvas, pointerX + w * 32 / 1024, pointerY, w * 64 / 1024, h * 24 / 768, +White), 10);
    });
}

// The missions page at each size: the finished mission's status in green,
// the next one's in red, none for the locked row, whose title is "???".
TEST(SnapshotScenes, MissionsPageShowsFinishedNextAndLockedRows) {
    EachSize("missions_page", [](const standin::SoftwareCanvas& canvas, int, int) {
        const snapshot::missions::Drawn& drawn = snapshot::missions::LastDrawn();
        auto count = [&](const Box& b, uint32_t colour) {
            int n = 0;
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x) n += canvas.Pixel(x, y) == colour ? 1 : 0;
            return n;
        };
        EXPECT_GT(count(drawn.statusCells[0], 0xff00ff00u), 5);
        EXPECT_EQ(count(drawn.statusCells[0], 0xffff0000u), 0);
        EXPECT_GT(count(drawn.statusCells[1], 0xffff0000u), 5);
        EXPECT_EQ(count(drawn.statusCells[2], 0xff00ff00u) + count(drawn.statusCells[2], 0xffff0000u), 0);
        EXPECT_GT(count(drawn.titleCells[2], 0xffffffffu), 5);
    });
}

}  // namespace snapshot_test

namespace snapshot_test {

// The escape menu in each state at 1024 x 768: its client fill below the
// rows, and green only in the hovered row of the in-game menu.
TEST(SnapshotScenes, EscapeMenuStatesAndTheHoveredRow) {
    const RenderMode mode = Modes()[2];
    struct Case {
        const char* scene;
        bool hovered;
    };
    for (const Case& c : {Case{"escape_menu_front_end", false}, Case{"escape_menu_connected_front_end", false},
                          Case{"escape_menu_in_game", true}, Case{"escape_menu_in_game_offline", false}}) {
        SCOPED_TRACE(c.scene);
        const standin::SoftwareCanvas canvas = Picture(c.scene, mode);
        const snapshot::card::Box client = snapshot::ingame::LastDrawn().escapeClient;
        EXPECT_EQ(canvas.Pixel(client.x + 24, client.y + client.h / 2), 0xff184b73u);
        const int green = CountPixels(canvas, client.x, client.y, client.w, client.h, Greenish);
        const snapshot::card::Box row = snapshot::ingame::LastDrawn().hoverRow;
        if (c.hovered) {
            EXPECT_GT(green, 20);
            EXPECT_EQ(CountPixels(canvas, row.x, row.y, row.w, row.h, Greenish), green);
        } else {
            EXPECT_EQ(green, 0);
        }
    }
}

// The pie with the pointer above its centre: the secondary weapon's sectors
// above lit green, the equipment below in the plain blue.
TEST(SnapshotScenes, InventoryPieLightsTheHoveredSlot) {
    for (const RenderMode& mode : {Modes()[0], Modes()[2]}) {
        SCOPED_TRACE(mode.m_Width);
        const standin::SoftwareCanvas canvas = Picture("inventory_pie", mode);
        const snapshot::ingame::Drawn& drawn = snapshot::ingame::LastDrawn();
        EXPECT_EQ(drawn.hoverSlot, 1);
        const uint32_t above = canvas.Pixel(drawn.pieX + 8, drawn.pieY - drawn.pieRy / 6);
        const uint32_t below = canvas.Pixel(drawn.pieX + 8, drawn.pieY + drawn.pieRy / 6);
        EXPECT_GT(Channel(above, 8), Channel(above, 16) + 20) << std::hex << above;
        EXPECT_GT(Channel(above, 8), Channel(above, 0) + 20) << std::hex << above;
        EXPECT_GT(Channel(below, 0), Channel(below, 8)) << std::hex << below;
        EXPECT_GT(Channel(below, 0), Channel(below, 16) + 20) << std::hex << below;
    }
}

}  // namespace snapshot_test

namespace snapshot_test {

// Each display page shown in the options with its first row hovered.
TEST(SnapshotScenes, DisplayPagesShowTheirFirstRowHovered) {
    const std::vector<RenderMode> modes = Modes();
    for (const char* name : {"display_mode_page", "texture_detail_page", "texture_quality_page"}) {
        const snapshot::SceneEntry* scene = snapshot::FindScene(name);
        ASSERT_NE(scene, nullptr) << name;
        for (const RenderMode& mode : {modes[0], modes[2]}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(mode.m_Width));
            standin::SoftwareCanvas canvas(0, 0);
            EXPECT_EQ(snapshot::RenderScene(*scene, mode, modes, kntest::SourceData(), &canvas),
                      std::vector<std::string>{});
            const Box hover = snapshot::display::LastDrawn().hoverRow;
            ASSERT_GT(hover.h, 0);
            EXPECT_EQ(canvas.Pixel(hover.x + 4, hover.y + 1), snapshot::options::kHoverFill);
            EXPECT_EQ(canvas.Pixel(hover.x + hover.w - 5, hover.y + hover.h - 1), snapshot::options::kHoverFill);
            EXPECT_NE(canvas.Pixel(hover.x + 4, hover.y + hover.h + 2), snapshot::options::kHoverFill);
        }
    }
}

}  // namespace snapshot_test
