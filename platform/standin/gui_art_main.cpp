// Makes the stand-in's GUI art as PNG files under a resource folder:
//   kn_gui_art <folder>        (e.g. a scratch folder, then copied to data/kestrane)
// The four bitmap fonts in the marker layout the font decoder reads (glyphs of
// characters 32-255 in bands, each closed by a pixel 0x0000ff00 in the band's
// last row), placeholder pictures for the GUI textures, the subtexture pages
// with attributes/subtextures.txt for both resolution classes, and a few badges.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A 32-bit image kept row by row from the top in one vector, with pixel (x, y) at y * width + x.
// Save hands this vector straight to libpng, so pixels must keep exactly width * height words with
// no padding between rows.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB

    Picture(uint32_t w, uint32_t h, uint32_t fill) : width(w), height(h), pixels(size_t{w} * h, fill) {}
    // Writes outside the picture are dropped, so the drawing helpers need no clipping of their
    // own. The coordinates are unsigned: a position that went below zero has wrapped to a huge
    // number and fails the same test.
    void Set(uint32_t x, uint32_t y, uint32_t colour) {
        if (x < width && y < height) pixels[size_t{y} * width + x] = colour;
    }
    // Overwrites rather than blends, so a colour with alpha 0 clears what was there and the later
    // of two overlapping fills wins. A width or height of 0 draws nothing.
    void Fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t colour) {
        for (uint32_t j = y; j < y + h; ++j) {
            for (uint32_t i = x; i < x + w; ++i) Set(i, j, colour);
        }
    }
};

// Set once at the start of main and then read by Save and SaveText, which take paths relative to
// it.
std::filesystem::path g_Root;

// Writes one picture as a PNG below g_Root, making the folders on the way. A failure ends the
// program with status 1, so callers get no result to check; files written earlier stay on disk.
void Save(const std::string& relative, const Picture& picture) {
    const std::filesystem::path path = g_Root / relative;
    std::filesystem::create_directories(path.parent_path());
    png_image image;
    // libpng's simplified API wants the structure zeroed before the version and the other fields
    // are filled in.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_BGRA;  // the words' bytes on a little-endian machine
    // The first 0 turns off conversion to 8 bits, as the samples already are 8 bits wide. The
    // second is the row stride, where 0 means tightly packed rows, which is how Picture stores
    // them.
    if (!png_image_write_to_file(&image, path.string().c_str(), 0, picture.pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "kn_gui_art: cannot write %s: %s\n", path.string().c_str(), image.message);
        std::exit(1);
    }
}

// The counterpart of Save for raw bytes, with the same exit on failure. MakeBadge also sends
// binary data through it, so the length comes from text.size() and zero bytes inside the string
// are written too.
void SaveText(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = g_Root / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps newlines and filler bytes unchanged on platforms that translate text
    // files, so the size on disk equals text.size().
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::fprintf(stderr, "kn_gui_art: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
    std::fclose(file);
}

// 32-bit FNV-1a: xor the byte in, then multiply, with unsigned overflow wrapping as intended. The
// same name gives the same value on each run and platform, which std::hash does not promise, so
// the generated art stays reproducible.
uint32_t Hash(const std::string& text) {
    uint32_t hash = 2166136261u;
    // The loop variable is unsigned char so that bytes above 127 are not sign-extended into the
    // upper bits of the hash.
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// A muted opaque colour of a name.
uint32_t ColourOf(const std::string& name) {
    // Seven bits from each of the three low bytes of the hash, plus 64, put every channel in
    // 64-191. That leaves room for Lighter to produce a visibly brighter edge.
    const uint32_t h = Hash(name);
    const uint32_t r = 64 + (h & 0x7f), g = 64 + ((h >> 8) & 0x7f), b = 64 + ((h >> 16) & 0x7f);
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// Moves each colour channel halfway to 255 and keeps alpha. For example 0xff5a7fa8 becomes
// 0xffacbfd3: 90 goes to 172, 127 to 191 and 168 to 211.
uint32_t Lighter(uint32_t colour) {
    uint32_t out = colour & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xff;
        out |= ((c + 255) / 2) << shift;
    }
    return out;
}

// A flat panel with a light edge and a dark top-left corner (shows mirroring).
void Panel(Picture& picture, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t colour) {
    picture.Fill(x, y, w, h, colour);
    const uint32_t edge = Lighter(colour);
    for (uint32_t i = 0; i < w; ++i) {
        picture.Set(x + i, y, edge);
        picture.Set(x + i, y + h - 1, edge);
    }
    for (uint32_t j = 0; j < h; ++j) {
        picture.Set(x, y + j, edge);
        picture.Set(x + w - 1, y + j, edge);
    }
    // A quarter of the shorter side, but at least one pixel so that tiny panels keep their mark. A
    // 128 x 16 panel gets a 4 x 4 corner; a 5 x 5 one gets a single pixel.
    const uint32_t corner = std::max(1u, std::min(w, h) / 4);
    picture.Fill(x, y, corner, corner, 0xff202020u);
}

// ---------------------------------------------------------------------------
// Fonts

// Rows of a glyph, '#' ink, top row first, separated by '/': rows 0-6 the
// capital height, 7-8 the descenders. Hand-drawn for this game.
struct GlyphArt {
    char c;
    const char* rows;
};
const GlyphArt kGlyphs[] = {
    {'!', "#/#/#/#/#//#"},
    {'"', "#.#/#.#"},
    {'#', ".#.#./#####/.#.#./.#.#./#####/.#.#."},
    {'$', "..#../.####/#.#../.###./..#.#/####./..#.."},
    {'%', "##..#/##.#./...#./..#../.#.../.#.##/#..##"},
    {'&', ".#../#.#./#.#./.#../#.#.#/#..#./.##.#"},
    {'\'', "#/#"},
    {'(', ".#/#./#./#./#./#./.#"},
    {')', "#./.#/.#/.#/.#/.#/#."},
    {'*', "/#.#/.#./#.#"},
    {'+', "//.#./###/.#."},
    {',', "/////.#/.#/#."},
    {'-', "///###"},
    {'.', "//////#"},
    {'/', "...#/...#/..#./.#../.#../#.../#..."},
    {'0', ".##./#..#/#.##/##.#/#..#/#..#/.##."},
    {'1', ".#./##./.#./.#./.#./.#./###"},
    {'2', ".##./#..#/...#/..#./.#../#.../####"},
    {'3', "###./...#/...#/.##./...#/...#/###."},
    {'4', "#..#/#..#/#..#/####/...#/...#/...#"},
    {'5', "####/#.../#.../###./...#/...#/###."},
    {'6', ".##./#.../#.../###./#..#/#..#/.##."},
    {'7', "####/...#/..#./..#./.#../.#../.#.."},
    {'8', ".##./#..#/#..#/.##./#..#/#..#/.##."},
    {'9', ".##./#..#/#..#/.###/...#/...#/.##."},
    {':', "//#///#"},
    {';', "//.#///.#/.#/#."},
    {'<', "...#/..#./.#../#.../.#../..#./...#"},
    {'=', "//####//####"},
    {'>', "#.../.#../..#./...#/..#./.#../#..."},
    {'?', ".##./#..#/...#/..#./.#..//.#.."},
    {'@', ".###./#...#/#.###/#.#.#/#.###/#..../.####"},
    {'A', ".##./#..#/#..#/####/#..#/#..#/#..#"},
    {'B', "###./#..#/#..#/###./#..#/#..#/###."},
    {'C', ".###/#.../#.../#.../#.../#.../.###"},
    {'D', "###./#..#/#..#/#..#/#..#/#..#/###."},
    {'E', "####/#.../#.../###./#.../#.../####"},
    {'F', "####/#.../#.../###./#.../#.../#..."},
    {'G', ".###/#.../#.../#.##/#..#/#..#/.###"},
    {'H', "#..#/#..#/#..#/####/#..#/#..#/#..#"},
    {'I', "###/.#./.#./.#./.#./.#./###"},
    {'J', "..##/...#/...#/...#/...#/#..#/.##."},
    {'K', "#..#/#.#./##../#.../##../#.#./#..#"},
    {'L', "#.../#.../#.../#.../#.../#.../####"},
    {'M', "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#"},
    {'N', "#..#/##.#/##.#/#.##/#.##/#..#/#..#"},
    {'O', ".##./#..#/#..#/#..#/#..#/#..#/.##."},
    {'P', "###./#..#/#..#/###./#.../#.../#..."},
    {'Q', ".##./#..#/#..#/#..#/#..#/#.#./.#.#"},
    {'R', "###./#..#/#..#/###./#.#./#..#/#..#"},
    {'S', ".###/#.../#.../.##./...#/...#/###."},
    {'T', "#####/..#../..#../..#../..#../..#../..#.."},
    {'U', "#..#/#..#/#..#/#..#/#..#/#..#/.##."},
    {'V', "#...#/#...#/#...#/.#.#./.#.#./..#../..#.."},
    {'W', "#...#/#...#/#...#/#.#.#/#.#.#/##.##/#...#"},
    {'X', "#...#/#...#/.#.#./..#../.#.#./#...#/#...#"},
    {'Y', "#...#/#...#/.#.#./..#../..#../..#../..#.."},
    {'Z', "####/...#/..#./.#../#.../#.../####"},
    {'[', "##/#./#./#./#./#./##"},
    {'\\', "#.../#.../.#../.#../..#./..#./...#"},
    {']', "##/.#/.#/.#/.#/.#/##"},
    {'^', ".#./#.#"},
    {'_', "///////####"},
    {'`', "#./.#"},
    {'a', "//.##./...#/.###/#..#/.###"},
    {'b', "#.../#.../###./#..#/#..#/#..#/###."},
    {'c', "//.###/#.../#.../#.../.###"},
    {'d', "...#/...#/.###/#..#/#..#/#..#/.###"},
    {'e', "//.##./#..#/####/#.../.###"},
    {'f', "..#/.#./###/.#./.#./.#./.#."},
    {'g', "//.###/#..#/#..#/#..#/.###/...#/.##."},
    {'h', "#.../#.../###./#..#/#..#/#..#/#..#"},
    {'i', ".#.//##./.#./.#./.#./###"},
    {'j', "..#//.##/..#/..#/..#/..#/..#/##."},
    {'k', "#.../#.../#..#/#.#./##../#.#./#..#"},
    {'l', "##./.#./.#./.#./.#./.#./###"},
    {'m', "//####./#.#.#/#.#.#/#.#.#/#.#.#"},
    {'n', "//###./#..#/#..#/#..#/#..#"},
    {'o', "//.##./#..#/#..#/#..#/.##."},
    {'p', "//###./#..#/#..#/#..#/###./#.../#..."},
    {'q', "//.###/#..#/#..#/#..#/.###/...#/...#"},
    {'r', "//#.##/##../#.../#.../#..."},
    {'s', "//.###/#.../.##./...#/###."},
    {'t', ".#../.#../###./.#../.#../.#../..##"},
    {'u', "//#..#/#..#/#..#/#..#/.###"},
    {'v', "//#...#/#...#/.#.#./.#.#./..#.."},
    {'w', "//#...#/#...#/#.#.#/#.#.#/.#.#."},
    {'x', "//#..#/#..#/.##./#..#/#..#"},
    {'y', "//#..#/#..#/#..#/#..#/.###/...#/.##."},
    {'z', "//####/..#./.#../#.../####"},
    {'{', "..#/.#./.#./#../.#./.#./..#"},
    {'|', "#/#/#/#/#/#/#/#/#"},
    {'}', "#../.#./.#./..#/.#./.#./#.."},
    {'~', "//.#.#/#.#."},
};
// Two columns without ink: the width comes from the row length, so dots are what give a space its
// advance. An empty string would leave just the one-column gap.
constexpr const char* kSpace = "..";
constexpr const char* kBox = "//###/#.#/#.#/#.#/###";  // characters without art of their own
// The most rows a glyph can use; MakeFont ignores further ones. It also sets the band height, so
// raising it moves the markers in all four fonts.
constexpr uint32_t kGlyphRows = 9;
// Alpha is 0 here as in kClear, so the two differ in their colour bits alone. The colour of
// transparent pixels must therefore survive every step up to the file, which rules out
// premultiplied alpha.
constexpr uint32_t kMarker = 0x0000ff00u;
constexpr uint32_t kInk = 0xffffffffu;
constexpr uint32_t kClear = 0x00ffffffu;  // white with alpha 0: no dark fringe when filtered
// The same width for each scale; a larger font grows in height instead.
constexpr uint32_t kFontWidth = 256;

// Splits the art at each '/', starting with one empty row. Leading or doubled slashes thus give
// blank rows: "//###" becomes two empty rows and then "###".
std::vector<std::string> Rows(const char* art) {
    std::vector<std::string> rows(1);
    for (const char* p = art; *p; ++p) {
        if (*p == '/') rows.emplace_back();
        else rows.back() += *p;
    }
    return rows;
}

// Linear search of the table, with the space handled first. Codes without an entry, among them
// everything from 127 up, get the box, so the result is never null and MakeFont can place a glyph
// for each code.
const char* ArtOf(int c) {
    if (c == ' ') return kSpace;
    for (const GlyphArt& glyph : kGlyphs) {
        // Plain char may be signed, so it is converted before being compared with a code in the
        // range 32-255.
        if (static_cast<unsigned char>(glyph.c) == c) return glyph.rows;
    }
    return kBox;
}

// Bands of one padding row, nine glyph rows and the marker row, at `scale`.
void MakeFont(const std::string& relative, uint32_t scale) {
    // Gives 11 pixels at scale 1, 21 at scale 2 and 31 at scale 3. The marker row is one pixel
    // high whatever the scale.
    const uint32_t band = scale * (1 + kGlyphRows) + 1;
    struct Placed {
        std::vector<std::string> rows;
        uint32_t x, y, cell;
    };
    std::vector<Placed> placed;
    uint32_t x = 0, y = 0;
    // Codes must be placed in ascending order without gaps, because leaving one out would shift
    // the identity of the glyphs after it.
    for (int c = 32; c <= 255; ++c) {
        std::vector<std::string> rows = Rows(ArtOf(c));
        size_t columns = 0;
        for (const std::string& row : rows) columns = std::max(columns, row.size());
        // One extra column separates neighbours and leaves an ink-free place for the marker. An
        // 'A' is four columns wide, so at scale 2 its cell is (4 + 1) * 2 = 10 pixels.
        const uint32_t cell = scale * static_cast<uint32_t>(columns + 1);
        // A cell is not split across bands. One that ends exactly at column 256 still fits; the
        // next one starts a new band.
        if (x + cell > kFontWidth) {
            x = 0;
            y += band;
        }
        placed.push_back({std::move(rows), x, y, cell});
        x += cell;
    }
    // Rounds the height up to a power of two that holds the last band completely, including its
    // marker row.
    uint32_t height = 1;
    while (height < y + band) height *= 2;
    Picture picture(kFontWidth, height, kClear);
    for (const Placed& glyph : placed) {
        for (uint32_t row = 0; row < glyph.rows.size() && row < kGlyphRows; ++row) {
            for (uint32_t column = 0; column < glyph.rows[row].size(); ++column) {
                if (glyph.rows[row][column] != '#') continue;
                // The + 1 skips the padding row at the top of the band. The lowest ink row then
                // ends at band - 2, just above the marker row.
                picture.Fill(glyph.x + column * scale, glyph.y + (row + 1) * scale, scale, scale, kInk);
            }
        }
        // The marker sits in the last column of the cell, so its x position tells where the glyph
        // ends and the next begins. Ink cannot cover it, since both its column and its row are
        // kept clear.
        picture.Set(glyph.x + glyph.cell - 1, glyph.y + band - 1, kMarker);
    }
    Save(relative, picture);
}

// ---------------------------------------------------------------------------
// GUI textures

struct GuiArt {
    const char* path;
    uint32_t width, height;
};
const GuiArt kGuiArt[] = {
    {"interface/Menu/scoreboard_namebar.png", 128, 16},
    {"interface/Menu/1024playerselect_sidetile.png", 32, 64},
    {"interface/Menu/static02.png", 64, 64},
    {"interface/Menu/16x16.png", 16, 16},
    {"interface/Menu/scanline.png", 4, 4},
    {"interface/Menu/LightArmour.png", 32, 32},
    {"interface/Menu/MediumArmour.png", 32, 32},
    {"interface/Menu/HeavyArmour.png", 32, 32},
    {"interface/Background/grid_8pixels.png", 8, 8},
    {"interface/Background/laserbar01.png", 64, 8},
    {"interface/Background/background.png", 64, 64},
    {"interface/Hud/TroopTruck.png", 64, 32},
    {"interface/Hud/DeathIcons/Suicide.png", 16, 16},
    {"interface/Hud/DeathIcons/Assist.png", 16, 16},
    {"interface/ClassIcons/Commando_01.png", 32, 32},
    {"interface/ClassIcons/Recon_01.png", 32, 32},
    {"interface/ClassIcons/Heavy_Gunner_01.png", 32, 32},
    {"interface/ClassIcons/Sniper_01.png", 32, 32},
    {"interface/ClassIcons/Medic_01.png", 32, 32},
    {"interface/ClassIcons/Demo_01.png", 32, 32},
    {"interface/ClassIcons/VIP_01.png", 32, 32},
    {"interface/ClassIcons/misc01.png", 32, 32},
    {"interface/ClassIcons/Random_01.png", 32, 32},
    {"interface/Hud/NVGoggle.png", 128, 128},
    {"interface/Hud/IRGoggle.png", 128, 128},
    {"interface/Hud/scope01.png", 128, 128},
};

// Chooses the drawing by path first and by size second. A new 128 x 128 entry in kGuiArt would
// therefore become a round view unless an earlier test catches its name.
void MakeGuiTexture(const GuiArt& art) {
    const std::string path = art.path;
    Picture picture(art.width, art.height, 0);
    if (path.find("grid_8pixels") != std::string::npos) {
        picture.Fill(0, 0, 8, 8, 0x00000000u);
        // Lines on the top and left sides only, so that repeated tiles form an even grid with
        // lines one pixel wide.
        picture.Fill(0, 0, 8, 1, 0x80a0c0a0u);
        picture.Fill(0, 0, 1, 8, 0x80a0c0a0u);
    } else if (path.find("scanline") != std::string::npos) {
        picture.Fill(0, 0, 4, 4, 0x00000000u);
        // Rows 0 and 2 are darkened and rows 1 and 3 stay clear, so the pattern continues evenly
        // when the tile repeats.
        picture.Fill(0, 0, 4, 1, 0x60000000u);
        picture.Fill(0, 2, 4, 1, 0x60000000u);
    } else if (art.width == 128 && art.height == 128) {
        // A goggle or scope view: clear inside a circle, dark outside.
        const uint32_t tint = path.find("IRGoggle") != std::string::npos   ? 0x40ff2020u
                              : path.find("NVGoggle") != std::string::npos ? 0x4020ff20u
                                                                            : 0x00000000u;
        for (uint32_t j = 0; j < 128; ++j) {
            for (uint32_t i = 0; i < 128; ++i) {
                const int dx = static_cast<int>(i) - 64, dy = static_cast<int>(j) - 64;
                const int d2 = dx * dx + dy * dy;
                // Compares squared distances, which avoids a square root. At i = 124, j = 64 the
                // distance squared is 3600, so the pixel belongs to the grey rim; at i = 0, j = 64
                // it is 4096 and the pixel is black.
                picture.Set(i, j, d2 < 60 * 60 ? tint : d2 < 62 * 62 ? 0xff404040u : 0xff000000u);
            }
        }
        if (path.find("scope") != std::string::npos) {
            // The cross lines are two pixels thick, at 63 and 64, because the centre of an
            // even-sized picture lies between pixels. They run from 4 to 123 and so meet the rim.
            picture.Fill(4, 63, 120, 2, 0xff000000u);
            picture.Fill(63, 4, 2, 120, 0xff000000u);
        }
    } else {
        Panel(picture, 0, 0, art.width, art.height, ColourOf(path));
    }
    Save(path, picture);
}

// ---------------------------------------------------------------------------
// Subtextures

const char* const kSubtextureNames[] = {
    "raster", "objective_item", "arrow_left", "arrow_up", "heartbeat1", "heartbeat2", "heartbeat3", "heartbeat4",
    "heartbeat5", "heartbeat6", "heartbeat7", "heartbeat8", "heartbeat9", "heartbeat10", "flatline1", "flatline2",
    "flatline3", "flatline4", "flatline5", "flatline6", "flatline7", "flatline8", "flatline9", "flatline10",
    "srv_passlock", "srv_linux", "srv_windows", "kntitle_a", "kntitle_b", "navbar_left", "navbar_right", "smbn_normal",
    "smbn_msover", "smbn_active", "lgbn_normal", "lgbn_msover", "lgbn_active", "bn_checkmark", "bn_cap_neutral",
    "bn_cap_depressed", "bn_cap_disabled", "bn_cap_checked", "bn_cap_rollover", "bn_bar_neutral", "bn_bar_depressed",
    "bn_bar_disabled", "bn_bar_checked", "bn_bar_rollover", "sbh_cap_neutral", "sbh_cap_depressed", "sbh_cap_disabled",
    "sbh_cap_checked", "sbh_cap_rollover", "sbh_bar_neutral", "sbh_bar_depressed", "sbh_bar_disabled",
    "sbh_bar_checked", "sbh_bar_rollover", "sbv_cap_neutral", "sbv_cap_depressed", "sbv_cap_disabled",
    "sbv_cap_checked", "sbv_cap_rollover", "sbv_bar_neutral", "sbv_bar_depressed", "sbv_bar_disabled",
    "sbv_bar_checked", "sbv_bar_rollover", "small_bg", "frame_top", "frame_bottom", "frame_left", "frame_right",
    "frame_topleft", "frame_topright", "frame_btmleft", "frame_btmright", "quitbn_msover", "quitbn_active",
    "gobn_msover", "gobn_active", "browse_sidebar", "arrowbn_normal", "arrowbn_active", "arrowbn_msover",
    "orvex_logo", "specsel_top", "specsel_bottom", "specsel_dogear", "specsel_mancount", "specsel_intel",
    "tab_back_cap", "tab_back", "tab_front_cap", "tab_front", "mapchange", "kickplayer", "radar90", "radar180",
    "radar360", "radar_battery", "radar_deckhigh", "radar_deckon", "radar_decklow", "targ_ally", "targ_enemy",
    "targ_civilian", "compass_bg", "compass_marks1", "compass_marks2", "health", "wallet", "ammo_bg", "ammo_small",
    "ammo_large", "ammo_apsmall", "ammo_apmed", "ammo_aplarge", "ammo_shot", "ammo_caseless", "ammo_barrelfrag",
    "ammo_frag", "ammo_flash", "ammo_gas", "ammo_smoke", "ammo_timedc4", "ammo_remotec4", "roundtimer", "ttdtimer",
    "fire_single", "fire_burst", "fire_auto", "sector_extract", "sector_capture", "sector_target", "obj_cross",
    "obj_bomb", "obj_canister", "obj_genetics", "obj_generic", "io_bnc_neutral", "io_bnc_depressed",
    "io_bnc_disabled", "io_bnc_checked", "io_bnc_rollover", "io_bns_neutral", "io_bns_depressed", "io_bns_disabled",
    "io_bns_checked", "io_bns_rollover", "io_ft_neutral", "io_fb_neutral", "io_fht_neutral", "io_fhb_neutral",
    "io_fv_neutral", "io_ft_depressed", "io_fb_depressed", "io_fht_depressed", "io_fhb_depressed", "io_fv_depressed",
    "io_tacmap", "io_noview", "io_titlecap", "io_titlebar", "io_player", "io_recon90", "io_recon180", "io_recon360",
    "cam_live", "cam_encrypted", "cam_disabled", "fcorner_neutral", "fhbar_neutral", "fvbar_neutral",
    "fcorner_focus", "fhbar_focus", "fvbar_focus", "sp_commando", "sp_recon", "sp_heavygunner", "sp_sniper",
    "sp_medic", "sp_demoman", "sp_vip", "sp_intel",
};
// Guards the count that the loop in MakeSubtextures also spells out, so a name added or lost stops
// the build.
static_assert(sizeof(kSubtextureNames) / sizeof(kSubtextureNames[0]) == 185);

// rfind with position 0 can match only at the start, so the rest of the text is not searched.
bool Starts(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The size of a subtexture in the 1024 class.
void SizeOf(const std::string& n, uint32_t* w, uint32_t* h) {
    struct Rule {
        const char* prefix;
        uint32_t w, h;
    };
    // The first matching prefix wins, so longer prefixes must stand before the shorter ones they
    // begin with. "frame_topleft" has to come before "frame_top", and that before "frame_";
    // otherwise the corner would get 16 x 12 instead of 126 x 51.
    static const Rule kRules[] = {
        {"raster", 8, 8},           {"objective_item", 32, 32}, {"arrow_", 16, 16},       {"heartbeat", 64, 16},
        {"flatline", 64, 16},       {"srv_", 16, 16},           {"kntitle_", 256, 64},    {"navbar_", 32, 32},
        {"smbn_", 96, 24},          {"lgbn_", 160, 32},         {"bn_checkmark", 16, 16}, {"bn_cap_", 8, 24},
        {"bn_bar_", 16, 24},        {"sbh_cap_", 8, 16},        {"sbh_bar_", 16, 16},     {"sbv_cap_", 16, 8},
        {"sbv_bar_", 16, 16},       {"small_bg", 64, 64},       {"frame_topleft", 126, 51},
        {"frame_topright", 126, 51}, {"frame_btm", 126, 51},    {"frame_top", 16, 12},    {"frame_bottom", 16, 12},
        {"frame_", 12, 16},       {"quitbn_", 64, 24},
        {"gobn_", 64, 24},          {"browse_sidebar", 32, 128}, {"arrowbn_", 16, 16},    {"orvex_logo", 128, 64},
        {"specsel_top", 128, 16},   {"specsel_bottom", 128, 16}, {"specsel_dogear", 16, 16},
        {"specsel_mancount", 32, 16}, {"specsel_intel", 32, 32}, {"tab_back_cap", 8, 24}, {"tab_front_cap", 8, 24},
        {"tab_", 32, 24},           {"mapchange", 32, 32},      {"kickplayer", 32, 32},   {"radar_battery", 32, 16},
        {"radar_deck", 32, 32},     {"radar", 128, 128},        {"targ_", 16, 16},        {"compass_bg", 256, 32},
        {"compass_marks", 256, 16}, {"health", 32, 32},         {"wallet", 32, 32},       {"ammo_bg", 64, 32},
        {"ammo_", 16, 32},          {"roundtimer", 64, 24},     {"ttdtimer", 64, 24},     {"fire_", 24, 16},
        {"sector_", 24, 24},        {"obj_", 24, 24},           {"io_bnc_", 8, 24},       {"io_bns_", 16, 24},
        {"io_tacmap", 128, 128},    {"io_noview", 64, 64},      {"io_titlecap", 8, 16},   {"io_titlebar", 32, 16},
        {"io_recon", 64, 64},       {"io_", 16, 16},            {"cam_", 64, 16},         {"fcorner_", 8, 8},
        {"fhbar_", 16, 8},          {"fvbar_", 8, 16},          {"sp_", 48, 48},
    };
    for (const Rule& rule : kRules) {
        if (Starts(n, rule.prefix)) {
            *w = rule.w;
            *h = rule.h;
            // Stopping here keeps the later, more general rules from replacing the size, and keeps
            // the 32 x 32 fallback for names that match no rule.
            return;
        }
    }
    *w = *h = 32;
}

// The dialog frame: 12-pixel bars, horizontal ones lit on top and vertical
// ones on the left. Its pieces keep one size in both classes: the drawing
// places them at fixed offsets around a box (corners 126 x 51, the bars 6
// and 12 pixels in from their outer edges).
void FrameBar(Picture& page, uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool horizontal) {
    constexpr uint32_t kBar = 0xff5a7fa8u;
    page.Fill(x, y, w, h, kBar);
    if (horizontal) {
        page.Fill(x, y, w, 1, Lighter(kBar));
        page.Fill(x, y + h - 1, w, 1, 0xff2a3a50u);
    } else {
        page.Fill(x, y, 1, h, Lighter(kBar));
        page.Fill(x + w - 1, y, 1, h, 0xff2a3a50u);
    }
}

// Sizes are fixed here and must agree with the rules in SizeOf, which reserve the space on the
// page. Names other than the four edges are treated as corners, with top left as the default.
void FramePiece(Picture& page, uint32_t x, uint32_t y, const std::string& name) {
    constexpr uint32_t kStud = 0xffc8d5dfu;
    const bool right = name == "frame_topright" || name == "frame_btmright";
    const bool bottom = name == "frame_btmleft" || name == "frame_btmright";
    if (name == "frame_top" || name == "frame_bottom") {
        FrameBar(page, x, y, 16, 12, true);
    } else if (name == "frame_left" || name == "frame_right") {
        FrameBar(page, x, y, 12, 16, false);
    } else {
        // The top left corner of the square where the two bars cross, relative to the piece. In a
        // right-hand corner the square covers columns 86-97, which leaves 28 clear columns on its
        // outer side.
        const uint32_t barX = right ? 86 : 12, barY = bottom ? 15 : 6;
        // The horizontal bar runs from the crossing to the inner side of the piece, where an edge
        // piece continues it: columns 12-125 in a left corner and 0-97 in a right one.
        FrameBar(page, x + (right ? 0 : 12), y + barY, 114 - (right ? 16 : 0), 12, true);
        // The vertical bar also ends at the inner side: rows 6-50 in a top corner and rows 0-26 in
        // a bottom one.
        FrameBar(page, x + barX, y + (bottom ? 0 : 6), 12, bottom ? 27 : 45, false);
        // The stud reaches 4 pixels beyond the 12-pixel crossing on each side. It has to follow
        // the bars so that it hides their overlapping highlights, and the dark centre has to
        // follow the stud.
        page.Fill(x + barX - 4, y + barY - 4, 20, 20, kStud);
        page.Fill(x + barX, y + barY, 12, 12, 0xff2a3a50u);
    }
}

// Frame style 1: a bottom-left corner, a bottom edge and a left edge, which
// the drawing mirrors into the other three sides; the focus set in yellow.
void FocusFramePiece(Picture& page, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::string& name) {
    const bool focus = name.find("_focus") != std::string::npos;
    const uint32_t ink = focus ? 0xffffd040u : 0xff8090a8u, shade = focus ? 0xff806820u : 0xff404858u;
    const bool corner = Starts(name, "fcorner_"), bottom = corner || Starts(name, "fhbar_");
    const bool left = corner || Starts(name, "fvbar_");
    // Gives 3 pixels for the 8-pixel pieces of the 1024 class and 2 for the 5-pixel ones of the
    // 640 class. The three pieces of a set share the same shorter side, so their lines join
    // without a step.
    const uint32_t t = (std::min(w, h) + 1) / 3;  // the line's thickness
    if (bottom) {
        page.Fill(x, y + h - t, w, t, ink);
        // The shade lies on the inner side of the line. In a corner it starts after the left line,
        // so it does not cross that ink.
        page.Fill(x + (left ? t : 0), y + h - t - 1, w - (left ? t : 0), 1, shade);
    }
    if (left) {
        page.Fill(x, y, t, h, ink);
        // In a corner the shade stops above the bottom line and its shade row. For an 8 x 8 corner
        // it fills rows 0-3 of column 3, and the bottom shade takes over at row 4.
        page.Fill(x + t, y, 1, h - (bottom ? t + 1 : 0), shade);
    }
}

// Ids 97-139 run from radar90 to obj_generic and ids 160-170 from io_tacmap to cam_disabled. Both
// ranges are inclusive and depend on the order of kSubtextureNames.
bool OnHudPage(int id) { return (id >= 97 && id <= 139) || (id >= 160 && id <= 170); }

// Shelves of rectangles on 512 x 512 pages, a new page when one is full.
void MakeSubtextures(std::string* text, int resolution) {
    // The gap leaves one transparent pixel between neighbours, so that filtering at an edge does
    // not pick up the next picture. The page must stay at least as large as the largest entry in
    // SizeOf.
    constexpr uint32_t kPage = 512, kGap = 1;
    for (int group = 0; group < 2; ++group) {
        const char* kind = group == 0 ? "menu" : "hud";
        std::vector<Picture> pages;
        uint32_t x = 0, y = 0, shelf = 0;
        for (int id = 0; id < 185; ++id) {
            if (OnHudPage(id) != (group == 1)) continue;
            const std::string name = kSubtextureNames[id];
            uint32_t w = 0, h = 0;
            SizeOf(name, &w, &h);
            const bool dialogFrame = Starts(name, "frame_");
            if (resolution == 640 && !dialogFrame) {
                // Scales by 640/1024, which is 5/8, and the + 4 rounds to the nearest pixel. A 24
                // x 16 picture becomes 15 x 10. The floor of 2 keeps a very small size from
                // vanishing.
                w = std::max(2u, (w * 5 + 4) / 8);
                h = std::max(2u, (h * 5 + 4) / 8);
            }
            if (pages.empty()) pages.emplace_back(kPage, kPage, 0);
            // This test must come before the one for the page height, because starting a new shelf
            // moves y down and may push the rectangle off the page.
            if (x + w > kPage) {
                x = 0;
                // The shelf is as tall as its tallest rectangle so far, so the next one starts
                // clear of everything above it.
                y += shelf + kGap;
                shelf = 0;
            }
            if (y + h > kPage) {
                pages.emplace_back(kPage, kPage, 0);
                // The shelf height is reset along with the position; otherwise the first shelf of
                // the new page would inherit a height from the old one.
                x = y = shelf = 0;
            }
            if (dialogFrame) FramePiece(pages.back(), x, y, name);
            else if (Starts(name, "fcorner_") || Starts(name, "fhbar_") || Starts(name, "fvbar_"))
                FocusFramePiece(pages.back(), x, y, w, h, name);
            else Panel(pages.back(), x, y, w, h, ColourOf(name));
            char line[256];
            // One record: resolution, name, quoted page path, then x, y, width and height in
            // pixels. The page number is the index of the page just drawn on, and the path's stem
            // must match the name given to Save below.
            std::snprintf(line, sizeof(line), "%d %s \"interface/Gui/%s%d_%zu.dtx\" %u %u %u %u\n", resolution,
                          name.c_str(), kind, resolution, pages.size() - 1, x, y, w, h);
            *text += line;
            x += w + kGap;
            shelf = std::max(shelf, h);
        }
        // Pages are written after the whole group is packed, since the last one keeps receiving
        // rectangles until then.
        for (size_t i = 0; i < pages.size(); ++i)
            Save("interface/Gui/" + std::string(kind) + std::to_string(resolution) + "_" + std::to_string(i) + ".png",
                 pages[i]);
    }
}

// ---------------------------------------------------------------------------
// Badges: the picture the stand-in shows and the file a player uploads
// (1524 bytes of our own filler).

void MakeBadge(const std::string& name, int pattern) {
    Picture picture(32, 32, 0x00000000u);
    const uint32_t colour = ColourOf(name);
    for (uint32_t j = 0; j < 32; ++j) {
        for (uint32_t i = 0; i < 32; ++i) {
            const int dx = static_cast<int>(i) - 16, dy = static_cast<int>(j) - 16;
            bool ink = false;
            // Distances are taken from (16, 16), and the limit of 14 leaves a clear margin around
            // the diamond.
            if (pattern == 0) ink = std::abs(dx) + std::abs(dy) < 14;          // a diamond
            else if (pattern == 1) ink = (j / 6) % 2 == 0 && j > 3 && j < 28;  // bars
            else ink = dx * dx + dy * dy < 14 * 14 && dx * dx + dy * dy > 8 * 8;  // a ring
            if (ink) picture.Set(i, j, colour);
        }
    }
    Save("Badges/" + name + ".png", picture);
    std::string bytes = "Kestrane placeholder badge " + name + "\n";
    // Fills up to exactly 1524 bytes, counting the heading line, with values that depend on
    // position and pattern. For kestrane_ring the heading takes 41 bytes, so the first filler byte
    // is (41 * 37 + 2) & 0xff = 239.
    for (size_t i = bytes.size(); i < 1524; ++i) bytes += static_cast<char>((i * 37 + pattern) & 0xff);
    SaveText("Badges/" + name + ".dtx", bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // Status 2 means a wrong command line, while a file that cannot be written ends with 1, so a
    // calling script can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kn_gui_art <resource folder>\n");
        return 2;
    }
    // Must come before the first Make call, since these save their files below this folder.
    g_Root = argv[1];
    MakeFont("interface/fonts/640body.png", 1);
    MakeFont("interface/fonts/640title.png", 2);
    MakeFont("interface/fonts/1024body.png", 2);
    MakeFont("interface/fonts/1024title.png", 3);
    for (const GuiArt& art : kGuiArt) MakeGuiTexture(art);
    // Collects the records of both resolution classes and is written once after the two calls,
    // because SaveText replaces the file instead of appending to it.
    std::string text;
    MakeSubtextures(&text, 640);
    MakeSubtextures(&text, 1024);
    SaveText("attributes/subtextures.txt", text);
    MakeBadge("kestrane_diamond", 0);
    MakeBadge("kestrane_bars", 1);
    MakeBadge("kestrane_ring", 2);
    return 0;
}
