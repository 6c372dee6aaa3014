// The scenes kn_snapshot draws through the client's own drawing code on a
// fresh stand-in engine, and the replay of one scene's frame into a canvas
// (the tests check pixels of the same frames).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/standin/software_canvas.h"
#include "platform/standin/standin.h"

namespace snapshot {

// What a scene draws with: the engine, bound as the module's engine, at one
// screen size. The frame around it (clear, begin, end, present) is the
// caller's. The picture is made from the draw log after the frame, so what a
// scene sets up (textures, the GUI resources) is taken down only then.
struct SceneContext {
    standin::ClientEngine& engine;
    uint32_t width, height;
    std::vector<TextureHandle> textures;             // released after the picture
    std::vector<std::function<void()>> afterPicture;  // run after the picture, last first
};

struct SceneSize {
    uint32_t width, height;
};
// The screen sizes a scene is drawn at unless it names its own.
inline constexpr SceneSize kDefaultSizes[] = {{640, 480}, {800, 600}, {1024, 768}};

struct SceneEntry {
    const char* name;
    void (*draw)(SceneContext&);
    std::span<const SceneSize> sizes = {};  // empty: the default sizes
};

// Every scene, each drawn at each of its screen sizes.
std::span<const SceneEntry> Scenes();
// The render modes a scene is drawn at, which are also the modes its engine lists.
std::vector<RenderMode> ModesOf(const SceneEntry& scene);
const SceneEntry* FindScene(const std::string& name);

// Draws one frame of the scene on a new stand-in engine at the mode's size
// (textures read from the game folder `data`) and replays it into the canvas.
// Gives the errors the client reported meanwhile (a missing texture or file).
std::vector<std::string> RenderScene(const SceneEntry& scene, const RenderMode& mode,
                                     const std::vector<RenderMode>& modes, const std::string& data,
                                     standin::SoftwareCanvas* canvas);

// Places on the test card, in pixels of the 640 x 480 canvas from its
// top-left (the 1024 canvas scales them by 1.6).
namespace card {
struct Box {
    int32_t x, y, w, h;
};
constexpr Box kFramedBox = {273, 54, 190, 50};  // the dialog frame without its background
constexpr Box kFill = {320, 128, 64, 48};  // outlined in white
constexpr uint32_t kFillColour = 0xff3060c0u;
constexpr Box kUnderGlass = {392, 128, 64, 48};  // solid, half covered by the glass
constexpr uint32_t kUnderGlassColour = 0xffc04020u;
constexpr Box kGlass = {424, 140, 64, 24};  // white at half alpha
constexpr uint32_t kGlassColour = 0x80ffffffu;
// A capital H of the body font in one colour.
constexpr int32_t kGlyphX = 420, kGlyphY = 184;
constexpr uint32_t kGlyphColour = 0xff40e0a0u;
// The class picture's subtexture drawn with mirror flags 0 to 3, left to right.
constexpr int32_t kMirrorX = 216, kMirrorY = 278, kMirrorStep = 40;
}  // namespace card

// The widget scene's three inner panels (640 canvas pixels): the focus on the
// second, the pointer over the third.
namespace panels {
constexpr card::Box kPlain = {64, 100, 300, 56};
constexpr card::Box kFocused = {64, 170, 300, 56};
constexpr card::Box kHovered = {64, 240, 300, 56};
}  // namespace panels

// The widget library's scenes, in pixels from the canvas's top-left.
namespace buttons {
constexpr int32_t kPushY = 40;   // push buttons centred, left-aligned below, check boxes below them
constexpr int32_t kTextY = 150;  // text buttons, radio buttons below, picture buttons below them
constexpr int32_t kMenuY = 290;  // menu button styles 0-5, under the pointer 56 lower
}  // namespace buttons
namespace list {
constexpr card::Box kBox = {16, 40, 400, 300};
constexpr int32_t kFirstRow = 40;
constexpr int32_t kSelectedRow = 42;
}  // namespace list
namespace tabs {
constexpr card::Box kFolder = {16, 48, 420, 200};
}  // namespace tabs
namespace popup {
constexpr int32_t kFromCorner = 20;  // opened this far from the bottom-right corner
}  // namespace popup
namespace prompt {
constexpr card::Box kBox = {16, 420, 300, 24};
}  // namespace prompt

// The backdrop's second moment: this many seconds of ticks and frame time later.
namespace letterbox {
constexpr float kLaterSeconds = 0.4f;
}  // namespace letterbox

// The box and the tool-tip: their fill, and the point the tip is asked for
// (5 pixels from the screen's right edge, this far down).
namespace tooltip {
constexpr uint32_t kFillColour = 0xff184b73u;
constexpr uint32_t kOutlineColour = 0xff2e2e2eu;
constexpr int32_t kPointY = 200;
}  // namespace tooltip

// The server browser over the whole screen: four rows (the second of another
// version, grey; pings 40, 550 and 10000; an unanswered favourite), the first
// selected; then the details dialog over it. The scenes note where they drew,
// in screen pixels.
namespace browser {
constexpr int32_t kRows = 4;
constexpr int32_t kGreyRow = 1;
constexpr int32_t kPings[kRows] = {40, 550, 10000, 9999};
struct Drawn {
    card::Box pingCells[kRows];
    card::Box hostCells[kRows];
    card::Box dialog;
    card::Box firstValue;  // the details dialog's first value
};
const Drawn& LastDrawn();
}  // namespace browser

// The missions page over the whole screen from the sample mission file with
// the first mission finished: a finished row, the next one and a locked one.
// The scene notes the status cells it drew, in screen pixels.
namespace missions {
constexpr int32_t kRows = 3;
struct Drawn {
    card::Box statusCells[kRows];
    card::Box titleCells[kRows];
};
const Drawn& LastDrawn();
}  // namespace missions

// The loading picture's band and logo.
namespace loading {
constexpr uint32_t kBandColour = 0xff2040a0u;
constexpr uint32_t kLogoColour = 0xffe08020u;
constexpr uint32_t kLogoWidth = 64, kLogoHeight = 48;
}  // namespace loading

// The controls cells (640 canvas pixels): one row each, the cell of row 1
// waiting for a key, row 0 bound to a key, row 2 to the wheel, row 3 unbound.
namespace keys {
constexpr card::Box kCell = {300, 100, 160, 24};  // row 0
constexpr int32_t kRowStep = 34;
constexpr int32_t kRows = 4;
constexpr int32_t kWaitingRow = 1;
}  // namespace keys
// The option page with the pointer over its slider row, in screen pixels.
namespace options {
constexpr uint32_t kHoverFill = 0xff255e89u;
struct Drawn {
    card::Box hoverRow;  // the list's width, the hovered row's height
    card::Box otherRow;  // a row not hovered (its control's height)
    card::Box headingControls;  // right of the first heading's text, where a row's control would be: bare
};
const Drawn& LastDrawn();
}  // namespace options
// The display option pages: the first row hovered.
namespace display {
struct Drawn {
    card::Box hoverRow;  // the list's width, the hovered row's height
};
const Drawn& LastDrawn();
}  // namespace display
// The settings pages inside the options folder: the page's list and, on the
// HUD page, the preview square (black, outlined 0xff2e2e2e); the menu bar's
// three radios (Back, Game modes, Options), the tabs of the options folder
// and of the inner folder with the index of the shown page's tab, and on the
// movement page the cell bound to the wheel.
namespace settings {
constexpr uint32_t kPreviewFill = 0xff000000u, kPreviewOutline = 0xff2e2e2eu;
struct Strip {
    card::Box tabs[8];
    int32_t count = 0, shown = -1;
};
struct Drawn {
    card::Box list;
    card::Box preview;  // zero off the HUD page
    card::Box menuRadios[3];
    Strip outer, inner;  // inner: no tabs on the sound page
    card::Box wheelCell;  // zero off the movement page
};
const Drawn& LastDrawn();
}  // namespace settings
// The front end: the splash's first logo (centred at its size), the title
// screen over tiles of one grey with the column it darkens.
namespace frontend {
constexpr uint32_t kLogoColour = 0xffd08030u;
constexpr uint32_t kLogoWidth = 160, kLogoHeight = 96;
constexpr uint32_t kTitleColour = 0xff808080u;
struct Drawn {
    card::Box column;
};
const Drawn& LastDrawn();
}  // namespace frontend

// The in-game menu's briefing, the escape menu in each state and the
// inventory pie with a hovered slot, as drawn in screen pixels.
namespace ingame {
struct Drawn {
    card::Box escapeClient;  // the escape menu's client area
    card::Box hoverRow;      // its hovered row (zero when none)
    int32_t pieX = 0, pieY = 0, pieRx = 0, pieRy = 0;  // the pie's centre and radii
    int32_t hoverSlot = 255;
    card::Box pictures[2];   // the team briefing's two picture areas
};
const Drawn& LastDrawn();
}  // namespace ingame

}  // namespace snapshot
