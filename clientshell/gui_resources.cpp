// The GUI resources: the language, the two fonts, the fixed GUI textures,
// the named subtextures of subtextures.txt and the badge pictures.
#include "clientshell/gui_resources.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/seam_trace.h"
#include "clientshell/widgets.h"
#include "common/engine_binding.h"
#include "platform/engine/engine_interfaces.h"
#include "platform/os/os_files.h"

namespace {

// Loads the textures the GUI draws with and answers lookups by id or index. LoadTextures fills the
// file-level tables in turn: fonts, fixed textures, the subtextures through LoadSubtextures, then
// badges, and tells the widgets last. LoadSubtextures reads its text file with LineReader,
// resolves each name to an id and shares one loaded page among the subtextures cut from it. The
// getters check their index and read the same tables, which UnloadTextures releases. Loading
// overwrites handles without releasing them, so UnloadTextures has to run before another load.
constexpr const char* kSource = "gui_resource";
constexpr const char* kOwner = "client";
constexpr const char* kSubtexturesFile = "kestrane\\attributes\\subtextures.txt";
constexpr int32_t kMaxPages = 16;
// Shared by the parser's buffer and Page::path, so an overlong path is cut the same way in both
// and still matches its own page in FindPage.
constexpr size_t kPagePathSize = 64;    // 63 characters kept
constexpr size_t kBadgePathSize = 127;  // 126 characters kept

struct Language {
    const char* name;
    const char* locale;
};
// Windows code pages: where the C library does not know them the locale
// stays as it is, and the language is still the one selected.
constexpr Language kLanguages[] = {
    {"English", ".850"}, {"French", ".850"},   {"German", ".850"},
    {"Japanese", ".932"}, {"Korean", ".949"}, {"Chinese (Traditional)", ".950"},
};

// Indexed by the GUI texture id, so the order has to follow that enumeration. A path listed twice
// is created twice, giving each id a handle of its own to release.
const char* const kGuiTexturePaths[GUI_TEXTURE_COUNT] = {
    "interface/Menu/scoreboard_namebar.dtx",
    "interface/Menu/1024playerselect_sidetile.dtx",
    "interface/Menu/static02.dtx",
    "interface/Menu/16x16.dtx",
    "interface/Menu/scanline.dtx",
    "interface/Menu/LightArmour.dtx",
    "interface/Menu/MediumArmour.dtx",
    "interface/Menu/HeavyArmour.dtx",
    "interface/Background/grid_8pixels.dtx",
    "interface/Background/laserbar01.dtx",
    "interface/Background/background.dtx",
    "interface/Hud/TroopTruck.dtx",
    "interface/Hud/DeathIcons/Suicide.dtx",
    "interface/Hud/DeathIcons/Suicide.dtx",
    "interface/Hud/DeathIcons/Assist.dtx",
    "interface/ClassIcons/Commando_01.dtx",
    "interface/ClassIcons/Recon_01.dtx",
    "interface/ClassIcons/Heavy_Gunner_01.dtx",
    "interface/ClassIcons/Sniper_01.dtx",
    "interface/ClassIcons/Medic_01.dtx",
    "interface/ClassIcons/Demo_01.dtx",
    "interface/ClassIcons/VIP_01.dtx",
    "interface/ClassIcons/VIP_01.dtx",
    "interface/ClassIcons/misc01.dtx",
    "interface/ClassIcons/Random_01.dtx",
    "interface/Hud/NVGoggle.dtx",
    "interface/Hud/IRGoggle.dtx",
    "interface/Hud/scope01.dtx",
};

// Entry 0 is the body font and 1 the title font, the same order as g_FontTextures and the fonts
// array in LoadTextures.
const char* const kFontPaths640[2] = {"interface/fonts/640body.dtx", "interface/fonts/640title.dtx"};
const char* const kFontPaths1024[2] = {"interface/fonts/1024body.dtx", "interface/fonts/1024title.dtx"};

// A texture file that subtextures are cut from. The page owns the handle; the Subtexture records
// only copy it.
struct Page {
    char path[kPagePathSize] = {};
    TextureHandle texture = nullptr;
};

struct BadgeEntry {
    char path[kBadgePathSize] = {};
    TextureHandle texture = nullptr;
};

int32_t g_Language = 0;
Font g_BodyFont;
Font g_TitleFont;
TextureHandle g_FontTextures[2] = {};
TextureHandle g_GuiTextures[GUI_TEXTURE_COUNT] = {};
// Indexed by subtexture id, in step with kSubtextureNames.
Subtexture g_Subtextures[SUBTEXTURE_COUNT];
Page g_Pages[kMaxPages];
int32_t g_PageCount = 0;
BadgeEntry g_Badges[BadgeList::kCapacity];
int32_t g_BadgeCount = 0;

// The caller passes its own __LINE__, so the location names the failing step and not this helper.
// The format must take exactly one string. Without an engine the message is dropped.
void Report(int line, const char* format, const char* argument) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, format, argument);
}

// The keys of subtextures.txt, in id order.
const char* const kSubtextureNames[SUBTEXTURE_COUNT] = {
    "raster",
    "objective_item",
    "arrow_left",
    "arrow_up",
    "heartbeat1",
    "heartbeat2",
    "heartbeat3",
    "heartbeat4",
    "heartbeat5",
    "heartbeat6",
    "heartbeat7",
    "heartbeat8",
    "heartbeat9",
    "heartbeat10",
    "flatline1",
    "flatline2",
    "flatline3",
    "flatline4",
    "flatline5",
    "flatline6",
    "flatline7",
    "flatline8",
    "flatline9",
    "flatline10",
    "srv_passlock",
    "srv_linux",
    "srv_windows",
    "kntitle_a",
    "kntitle_b",
    "navbar_left",
    "navbar_right",
    "smbn_normal",
    "smbn_msover",
    "smbn_active",
    "lgbn_normal",
    "lgbn_msover",
    "lgbn_active",
    "bn_checkmark",
    "bn_cap_neutral",
    "bn_cap_depressed",
    "bn_cap_disabled",
    "bn_cap_checked",
    "bn_cap_rollover",
    "bn_bar_neutral",
    "bn_bar_depressed",
    "bn_bar_disabled",
    "bn_bar_checked",
    "bn_bar_rollover",
    "sbh_cap_neutral",
    "sbh_cap_depressed",
    "sbh_cap_disabled",
    "sbh_cap_checked",
    "sbh_cap_rollover",
    "sbh_bar_neutral",
    "sbh_bar_depressed",
    "sbh_bar_disabled",
    "sbh_bar_checked",
    "sbh_bar_rollover",
    "sbv_cap_neutral",
    "sbv_cap_depressed",
    "sbv_cap_disabled",
    "sbv_cap_checked",
    "sbv_cap_rollover",
    "sbv_bar_neutral",
    "sbv_bar_depressed",
    "sbv_bar_disabled",
    "sbv_bar_checked",
    "sbv_bar_rollover",
    "small_bg",
    "frame_top",
    "frame_bottom",
    "frame_left",
    "frame_right",
    "frame_topleft",
    "frame_topright",
    "frame_btmleft",
    "frame_btmright",
    "quitbn_msover",
    "quitbn_active",
    "gobn_msover",
    "gobn_active",
    "browse_sidebar",
    "arrowbn_normal",
    "arrowbn_active",
    "arrowbn_msover",
    "orvex_logo",
    "specsel_top",
    "specsel_bottom",
    "specsel_dogear",
    "specsel_mancount",
    "specsel_intel",
    "tab_back_cap",
    "tab_back",
    "tab_front_cap",
    "tab_front",
    "mapchange",
    "kickplayer",
    "radar90",
    "radar180",
    "radar360",
    "radar_battery",
    "radar_deckhigh",
    "radar_deckon",
    "radar_decklow",
    "targ_ally",
    "targ_enemy",
    "targ_civilian",
    "compass_bg",
    "compass_marks1",
    "compass_marks2",
    "health",
    "wallet",
    "ammo_bg",
    "ammo_small",
    "ammo_large",
    "ammo_apsmall",
    "ammo_apmed",
    "ammo_aplarge",
    "ammo_shot",
    "ammo_caseless",
    "ammo_barrelfrag",
    "ammo_frag",
    "ammo_flash",
    "ammo_gas",
    "ammo_smoke",
    "ammo_timedc4",
    "ammo_remotec4",
    "roundtimer",
    "ttdtimer",
    "fire_single",
    "fire_burst",
    "fire_auto",
    "sector_extract",
    "sector_capture",
    "sector_target",
    "obj_cross",
    "obj_bomb",
    "obj_canister",
    "obj_genetics",
    "obj_generic",
    "io_bnc_neutral",
    "io_bnc_depressed",
    "io_bnc_disabled",
    "io_bnc_checked",
    "io_bnc_rollover",
    "io_bns_neutral",
    "io_bns_depressed",
    "io_bns_disabled",
    "io_bns_checked",
    "io_bns_rollover",
    "io_ft_neutral",
    "io_fb_neutral",
    "io_fht_neutral",
    "io_fhb_neutral",
    "io_fv_neutral",
    "io_ft_depressed",
    "io_fb_depressed",
    "io_fht_depressed",
    "io_fhb_depressed",
    "io_fv_depressed",
    "io_tacmap",
    "io_noview",
    "io_titlecap",
    "io_titlebar",
    "io_player",
    "io_recon90",
    "io_recon180",
    "io_recon360",
    "cam_live",
    "cam_encrypted",
    "cam_disabled",
    "fcorner_neutral",
    "fhbar_neutral",
    "fvbar_neutral",
    "fcorner_focus",
    "fhbar_focus",
    "fvbar_focus",
    "sp_commando",
    "sp_recon",
    "sp_heavygunner",
    "sp_sniper",
    "sp_medic",
    "sp_demoman",
    "sp_vip",
    "sp_intel",
};


// ---------------------------------------------------------------------------
// subtextures.txt, one line at a time: every field is bounded and a line ends
// at its newline, however long it is.

class LineReader {
public:
    // Borrows the file, which LoadSubtextures opens and closes. The reader holds one character of
    // lookahead, so nothing else should read from the file meanwhile.
    explicit LineReader(std::FILE* file) : m_File(file) {}

    // Past blank lines to the next line's first field; false at the end.
    bool NextLine() {
        for (;;) {
            const int c = Peek();
            if (c == EOF) return false;
            if (!std::isspace(c)) return true;
            Take();
        }
    }
    // The fields of the line in the order of the file; how many were read.
    int32_t ReadFields(int32_t* resolution, char* name, size_t nameSize, bool* nameFits, char* path, int32_t* rect) {
        // The count tells the caller how far a line got: 0 means not even the resolution could be
        // read, 7 that all of it was. Outputs past the failing field must not be used.
        if (!ReadInt(resolution)) return 0;
        if (!ReadWord(name, nameSize, nameFits)) return 1;
        SkipBlanks();
        // The path must be quoted, which lets it contain blanks. The name before it ends only at a
        // blank, so a quote written directly against the name would become part of the name.
        if (Peek() != '"') return 2;
        Take();
        size_t length = 0;
        for (int c = Peek(); c != '"'; c = Peek()) {
            // A quote that is never closed stops at the newline, which is left for EndLine, so the
            // next line is not drawn into the path.
            if (c == EOF || c == '\n') return length ? 3 : 2;
            // Characters past the buffer are still counted and consumed, so parsing resumes after
            // the closing quote even when the path is cut to 63 characters.
            if (length + 1 < kPagePathSize) path[length] = static_cast<char>(c);
            ++length;
            Take();
        }
        path[length < kPagePathSize ? length : kPagePathSize - 1] = '\0';
        // An empty pair of quotes counts as a missing path, so only the first two fields are
        // reported.
        if (!length) return 2;
        Take();
        for (int32_t i = 0; i < 4; ++i) {
            // A bad second rectangle number returns 4: resolution, name, path and one number were
            // read.
            if (!ReadInt(&rect[i])) return 3 + i;
        }
        return 7;
    }
    // The rest of the line and its newline.
    void EndLine() {
        // ReadFields never consumes the newline, so this ends on the current line's own newline
        // and cannot swallow the following line.
        for (int c = Peek(); c != EOF; c = Peek()) {
            Take();
            if (c == '\n') return;
        }
    }
    bool Failed() const { return std::ferror(m_File) != 0; }

private:
    int Peek() {
        // The character is fetched once and kept until Take. EOF is kept in the same way, so
        // repeated peeks at the end do not read again.
        if (!m_HasChar) {
            m_Char = std::fgetc(m_File);
            m_HasChar = true;
        }
        return m_Char;
    }
    void Take() { m_HasChar = false; }
    void SkipBlanks() {
        // Stops at the newline, so a short line comes up with too few fields instead of borrowing
        // them from the next line.
        for (int c = Peek(); c != EOF && c != '\n' && std::isspace(c); c = Peek()) Take();
    }
    // A run of non-blank characters; `fits` false when it was cut to the buffer.
    bool ReadWord(char* out, size_t size, bool* fits) {
        SkipBlanks();
        size_t length = 0;
        for (int c = Peek(); c != EOF && !std::isspace(c); c = Peek()) {
            // One place is kept for the terminator. A 40-character word in a 32-byte buffer stores
            // 31 characters, and length still reaches 40, which makes fits false.
            if (length + 1 < size) out[length] = static_cast<char>(c);
            ++length;
            Take();
        }
        out[length < size ? length : size - 1] = '\0';
        if (fits) *fits = length < size;
        return length > 0;
    }
    // A whole word read as an integer in the C library's base rules
    // (0x for hexadecimal, a leading 0 for octal); out of range saturates.
    bool ReadInt(int32_t* out) {
        char text[32];
        bool fits = false;
        // A word that was cut is refused, as its first 31 characters could read as a different
        // number.
        if (!ReadWord(text, sizeof(text), &fits) || !fits) return false;
        char* end = nullptr;
        // Base 0 makes "0x10" 16 and "010" 8, so a coordinate padded with a leading zero changes
        // its value.
        const long long value = std::strtoll(text, &end, 0);
        // The whole word has to be used up: "12px" is refused, not read as 12.
        if (end == text || *end) return false;
        *out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
        return true;
    }

    std::FILE* m_File;
    int m_Char = EOF;
    bool m_HasChar = false;
};

int32_t FindSubtexture(const char* name) {
    for (int32_t id = 0; id < SUBTEXTURE_COUNT; ++id) {
        // The match is exact, including case, and the position in the table is the id.
        if (std::strcmp(kSubtextureNames[id], name) == 0) return id;
    }
    return -1;
}

// The page of a path, loaded when new; -1 when all pages are taken.
int32_t FindPage(const char* path) {
    for (int32_t i = 0; i < g_PageCount; ++i) {
        // Paths are compared as text, so the same file spelled with different case takes a second
        // page.
        if (std::strcmp(g_Pages[i].path, path) == 0) return i;
    }
    if (g_PageCount >= kMaxPages) return -1;
    Page& page = g_Pages[g_PageCount];
    std::snprintf(page.path, sizeof(page.path), "%s", path);
    page.texture = nullptr;
    if (g_pEngineTexture) g_pEngineTexture->CreateTextureFromFile(&page.texture, page.path);
    if (!page.texture) Report(__LINE__, "LoadSubtextures: Couldn't load texture \"%s\"\n", page.path);
    // The page is kept even when its texture failed to load, so later lines with that path find it
    // and neither retry nor report again. The old count is returned as the index: with 3 pages
    // taken, the new one is 3 and the count becomes 4.
    return g_PageCount++;
}

}  // namespace

Font* g_pBodyFont = &g_BodyFont;
Font* g_pTitleFont = &g_TitleFont;

// ---------------------------------------------------------------------------
// Language

void SetLanguage(const char* language) {
    if (!language) language = "English";
    // English is set first and stays selected when no name matches. The comparison ignores case.
    g_Language = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kLanguages) / sizeof(kLanguages[0])); ++i) {
        if (strcasecmp(language, kLanguages[i].name) == 0) {
            g_Language = i;
            break;
        }
    }
    const char* locale = kLanguages[g_Language].locale;
    // The numeric category is left alone, so the decimal point used by printf and strtod does not
    // change with the language.
    std::setlocale(LC_COLLATE, locale);
    std::setlocale(LC_CTYPE, locale);
    std::setlocale(LC_MONETARY, locale);
    std::setlocale(LC_TIME, locale);
}

const char* GetLanguage() { return kLanguages[g_Language].name; }
const char* GetLanguageLocale() { return kLanguages[g_Language].locale; }

// ---------------------------------------------------------------------------
// Loading

void LoadTextures() {
    ClientSeamTrace("LoadTextures");
    // LoadSubtextures asks the same question to pick its lines, so fonts and subtextures come from
    // the same resolution set.
    const char* const* fontPaths = DrawHelper::IsHighRes() ? kFontPaths1024 : kFontPaths640;
    Font* fonts[2] = {&g_BodyFont, &g_TitleFont};
    for (int32_t i = 0; i < 2; ++i) {
        (i == 0 ? g_pBodyFont : g_pTitleFont) = fonts[i];
        g_FontTextures[i] = nullptr;
        if (g_pEngineTexture) g_pEngineTexture->CreateTextureFromFile(&g_FontTextures[i], fontPaths[i]);
        // Only a missing font is reported as fatal; the fixed textures, pages and badges report an
        // ordinary error and leave a null handle.
        if (!g_FontTextures[i] && g_pEngine) {
            g_pEngine->SetErrorLocation(kSource, __LINE__);
            g_pEngine->ReportFatal(kOwner, "Couldn't load font texture \"%s\"\n", fontPaths[i]);
        }
        // The glyphs are decoded from the texture, so this has to follow its creation.
        DecodeGlyphs(fonts[i], g_FontTextures[i]);
    }

    for (int32_t id = 0; id < GUI_TEXTURE_COUNT; ++id) {
        g_GuiTextures[id] = nullptr;
        if (g_pEngineTexture) g_pEngineTexture->CreateTextureFromFile(&g_GuiTextures[id], kGuiTexturePaths[id]);
        if (!g_GuiTextures[id]) Report(__LINE__, "LoadTextures: Couldn't load \"%s\"\n", kGuiTexturePaths[id]);
    }

    LoadSubtextures();

    // Every slot is cleared, not just the counted ones, because BadgeList::Set can raise the count
    // over slots this load does not fill.
    for (BadgeEntry& badge : g_Badges) badge.texture = nullptr;
    g_BadgeCount = 0;
    FileEntry* list = g_pEngine ? g_pEngine->GetFileList("Badges") : nullptr;
    for (FileEntry* entry = list; entry && g_BadgeCount < BadgeList::kCapacity; entry = entry->m_pNext) {
        if (entry->m_Kind != FILE_ENTRY_FILE || !entry->m_pName || !entry->m_pFullPath) continue;
        // The last dot decides: "star.v2.dtx" is taken, while a name without a dot is passed over.
        const char* dot = std::strrchr(entry->m_pName, '.');
        if (!dot || strcasecmp(dot, ".dtx") != 0) continue;
        // The slot is used up before the load is tried, so a badge that fails keeps its index and
        // path and has a null texture.
        BadgeEntry& badge = g_Badges[g_BadgeCount++];
        if (g_pEngineTexture) g_pEngineTexture->CreateTextureFromFile(&badge.texture, entry->m_pFullPath);
        if (!badge.texture) Report(__LINE__, "Couldn't load Badge texture \"%s\"\n", entry->m_pFullPath);
        // The stored path may be cut to 126 characters; the texture was already loaded from the
        // full one.
        std::snprintf(badge.path, sizeof(badge.path), "%s", entry->m_pFullPath);
    }
    if (list) g_pEngine->FreeFileList(list);

    // Comes last, so widgets that react to the reload find the fonts, textures, subtextures and
    // badges in place.
    if (WidgetManager* root = WidgetManager::Get()) root->BroadcastResourcesReloaded(0);
}

void LoadSubtextures() {
    // Ids that the file does not mention, or all of them when it cannot be opened, keep an empty
    // record.
    for (Subtexture& record : g_Subtextures) record = Subtexture();
    g_PageCount = 0;
    std::FILE* file = os::OpenFileNoCase(kSubtexturesFile, "r");
    if (!file) {
        Report(__LINE__, "LoadSubtextures: Couldn't open \"%s\" for reading\n", kSubtexturesFile);
        return;
    }
    const int32_t resolution = DrawHelper::IsHighRes() ? 1024 : 640;
    LineReader reader(file);
    while (!reader.Failed() && reader.NextLine()) {
        int32_t lineClass = 0;
        char name[64];
        bool nameFits = true;
        char path[kPagePathSize];
        int32_t rect[4] = {};
        const int32_t fields = reader.ReadFields(&lineClass, name, sizeof(name), &nameFits, path, rect);
        // Moves to the next line whatever ReadFields managed to read, so each path below can
        // simply continue.
        reader.EndLine();
        // Lines for the other resolution are dropped before the field count is checked, so a
        // mistake later in such a line does not matter. With no readable resolution the line falls
        // through to the malformed case.
        if (fields >= 1 && lineClass != resolution) continue;
        if (fields < 7) {
            Report(__LINE__, "LoadSubtextures: Malformed line in \"%s\"\n", kSubtexturesFile);
            // A malformed line ends the load, leaving out the lines after it; the records already
            // filled remain. An unknown name or a lack of pages costs just its own line.
            break;
        }
        // A name cut to 63 characters is refused without a lookup. Names are settled before
        // FindPage, so an unknown one does not use up a page.
        const int32_t id = nameFits ? FindSubtexture(name) : -1;
        if (id < 0) {
            Report(__LINE__, "LoadSubtextures: Unrecognized subtexture name: %s\n", name);
            continue;
        }
        const int32_t page = FindPage(path);
        if (page < 0) {
            if (g_pEngine) {
                g_pEngine->SetErrorLocation(kSource, __LINE__);
                g_pEngine->ReportError(kOwner, "LoadSubtextures: Max texture pages reached (%i)\n", kMaxPages);
            }
            continue;
        }
        // A name that appears twice for this resolution keeps the values of its later line.
        Subtexture& record = g_Subtextures[id];
        // A copy of the page's handle. UnloadTextures releases it through the page, once, however
        // many records share it.
        record.texture = g_Pages[page].texture;
        uint32_t width = 1, height = 1;
        if (!record.texture || !g_pEngineTexture ||
            g_pEngineTexture->GetTextureDims(record.texture, &width, &height) != RESULT_OK) {
            // Without a texture, or when the query fails, the size is 1 by 1, so it cannot be left
            // at zero or half written.
            width = height = 1;
        }
        record.textureWidth = static_cast<int32_t>(width);
        record.textureHeight = static_cast<int32_t>(height);
        record.x = rect[0];
        record.y = rect[1];
        // A zero width or height is stored as 1.
        record.w = rect[2] ? rect[2] : 1;
        record.h = rect[3] ? rect[3] : 1;
    }
    std::fclose(file);
}

void UnloadTextures() {
    ClientSeamTrace("UnloadTextures");
    EngineTexture* engine = g_pEngineTexture;
    // Without the texture interface nothing can be released, so the handles are kept and not
    // forgotten.
    if (!engine) return;
    // Released handles are forgotten: a second unload releases nothing twice.
    for (BadgeEntry& badge : g_Badges) {
        if (badge.texture) engine->ReleaseTexture(badge.texture);
        // The path and the badge count stay, so BadgeList::Get still answers while GetTexture
        // returns null.
        badge.texture = nullptr;
    }
    // Pages in use are always packed from index 0, so the count covers every handle there is to
    // release.
    for (int32_t i = 0; i < g_PageCount; ++i) {
        if (g_Pages[i].texture) engine->ReleaseTexture(g_Pages[i].texture);
        g_Pages[i] = Page();
    }
    g_PageCount = 0;
    for (TextureHandle& texture : g_GuiTextures) {
        if (texture) engine->ReleaseTexture(texture);
        texture = nullptr;
    }
    for (TextureHandle& texture : g_FontTextures) {
        if (texture) engine->ReleaseTexture(texture);
        texture = nullptr;
    }
}

// Puts the tables back to their starting state without releasing a texture. Handles still owned
// are simply dropped, so UnloadTextures belongs before this call.
void ResetGuiResources() {
    g_Language = 0;
    for (Font* font : {&g_BodyFont, &g_TitleFont}) {
        font->m_Texture = nullptr;
        font->m_TextureWidth = font->m_TextureHeight = 0.0f;
        font->m_Height = 0;
        for (Glyph& glyph : font->m_Glyphs) glyph = Glyph();
    }
    g_pBodyFont = &g_BodyFont;
    g_pTitleFont = &g_TitleFont;
    for (TextureHandle& texture : g_FontTextures) texture = nullptr;
    for (TextureHandle& texture : g_GuiTextures) texture = nullptr;
    for (Subtexture& record : g_Subtextures) record = Subtexture();
    for (Page& page : g_Pages) page = Page();
    g_PageCount = 0;
    BadgeList::Clear();
}

const Subtexture& GetSubtexture(int32_t id) {
    // An unknown id gets this shared empty record, so callers always receive a valid reference.
    // For a known id the reference is to the live table, and its contents change with the next
    // load.
    static const Subtexture kNone;
    return id >= 0 && id < SUBTEXTURE_COUNT ? g_Subtextures[id] : kNone;
}

TextureHandle GetGuiTexture(int32_t id) { return id >= 0 && id < GUI_TEXTURE_COUNT ? g_GuiTextures[id] : nullptr; }

int32_t GetSubtexturePageCount() { return g_PageCount; }
// 0 is the body font's texture and 1 the title font's.
TextureHandle GetFontTexture(int32_t which) { return which == 0 || which == 1 ? g_FontTextures[which] : nullptr; }

// ---------------------------------------------------------------------------
// Badges

int32_t BadgeList::Count() { return g_BadgeCount; }

const char* BadgeList::Get(int32_t index) { return index >= 0 && index < g_BadgeCount ? g_Badges[index].path : nullptr; }

TextureHandle BadgeList::GetTexture(int32_t index) {
    return index >= 0 && index < g_BadgeCount ? g_Badges[index].texture : nullptr;
}

void BadgeList::Set(int32_t index, const char* path) {
    if (index < 0 || index >= kCapacity) return;
    // Only the path changes; the slot's texture stays as it was, and null text stores an empty
    // path.
    std::snprintf(g_Badges[index].path, sizeof(g_Badges[index].path), "%s", path ? path : "");
    // Setting past the end stretches the list: with 2 badges, Set(5, path) makes the count 6, and
    // slots 2 to 4 show whatever they already held.
    if (index >= g_BadgeCount) g_BadgeCount = index + 1;
}

void BadgeList::Clear() {
    // Drops the texture handles without releasing them, so a caller that still owns loaded badges
    // has to unload first.
    for (BadgeEntry& badge : g_Badges) badge = BadgeEntry();
    g_BadgeCount = 0;
}
