// GUI resources: the language, the two fonts, the fixed GUI textures, the
// named subtextures cut from shared pages and the players' badge pictures.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class Font;

// A rectangle of texels on a texture page.
struct Subtexture {
    TextureHandle texture = nullptr;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// The keys of subtextures.txt, in id order.
enum SubtextureId : int32_t {
    SUB_RASTER = 0,
    SUB_OBJECTIVE_ITEM = 1,
    SUB_ARROW_LEFT = 2,
    SUB_ARROW_UP = 3,
    SUB_HEARTBEAT1 = 4,
    SUB_HEARTBEAT2 = 5,
    SUB_HEARTBEAT3 = 6,
    SUB_HEARTBEAT4 = 7,
    SUB_HEARTBEAT5 = 8,
    SUB_HEARTBEAT6 = 9,
    SUB_HEARTBEAT7 = 10,
    SUB_HEARTBEAT8 = 11,
    SUB_HEARTBEAT9 = 12,
    SUB_HEARTBEAT10 = 13,
    SUB_FLATLINE1 = 14,
    SUB_FLATLINE2 = 15,
    SUB_FLATLINE3 = 16,
    SUB_FLATLINE4 = 17,
    SUB_FLATLINE5 = 18,
    SUB_FLATLINE6 = 19,
    SUB_FLATLINE7 = 20,
    SUB_FLATLINE8 = 21,
    SUB_FLATLINE9 = 22,
    SUB_FLATLINE10 = 23,
    SUB_SRV_PASSLOCK = 24,
    SUB_SRV_LINUX = 25,
    SUB_SRV_WINDOWS = 26,
    SUB_KNTITLE_A = 27,
    SUB_KNTITLE_B = 28,
    SUB_NAVBAR_LEFT = 29,
    SUB_NAVBAR_RIGHT = 30,
    SUB_SMBN_NORMAL = 31,
    SUB_SMBN_MSOVER = 32,
    SUB_SMBN_ACTIVE = 33,
    SUB_LGBN_NORMAL = 34,
    SUB_LGBN_MSOVER = 35,
    SUB_LGBN_ACTIVE = 36,
    SUB_BN_CHECKMARK = 37,
    SUB_BN_CAP_NEUTRAL = 38,
    SUB_BN_CAP_DEPRESSED = 39,
    SUB_BN_CAP_DISABLED = 40,
    SUB_BN_CAP_CHECKED = 41,
    SUB_BN_CAP_ROLLOVER = 42,
    SUB_BN_BAR_NEUTRAL = 43,
    SUB_BN_BAR_DEPRESSED = 44,
    SUB_BN_BAR_DISABLED = 45,
    SUB_BN_BAR_CHECKED = 46,
    SUB_BN_BAR_ROLLOVER = 47,
    SUB_SBH_CAP_NEUTRAL = 48,
    SUB_SBH_CAP_DEPRESSED = 49,
    SUB_SBH_CAP_DISABLED = 50,
    SUB_SBH_CAP_CHECKED = 51,
    SUB_SBH_CAP_ROLLOVER = 52,
    SUB_SBH_BAR_NEUTRAL = 53,
    SUB_SBH_BAR_DEPRESSED = 54,
    SUB_SBH_BAR_DISABLED = 55,
    SUB_SBH_BAR_CHECKED = 56,
    SUB_SBH_BAR_ROLLOVER = 57,
    SUB_SBV_CAP_NEUTRAL = 58,
    SUB_SBV_CAP_DEPRESSED = 59,
    SUB_SBV_CAP_DISABLED = 60,
    SUB_SBV_CAP_CHECKED = 61,
    SUB_SBV_CAP_ROLLOVER = 62,
    SUB_SBV_BAR_NEUTRAL = 63,
    SUB_SBV_BAR_DEPRESSED = 64,
    SUB_SBV_BAR_DISABLED = 65,
    SUB_SBV_BAR_CHECKED = 66,
    SUB_SBV_BAR_ROLLOVER = 67,
    SUB_SMALL_BG = 68,
    SUB_FRAME_TOP = 69,
    SUB_FRAME_BOTTOM = 70,
    SUB_FRAME_LEFT = 71,
    SUB_FRAME_RIGHT = 72,
    SUB_FRAME_TOPLEFT = 73,
    SUB_FRAME_TOPRIGHT = 74,
    SUB_FRAME_BTMLEFT = 75,
    SUB_FRAME_BTMRIGHT = 76,
    SUB_QUITBN_MSOVER = 77,
    SUB_QUITBN_ACTIVE = 78,
    SUB_GOBN_MSOVER = 79,
    SUB_GOBN_ACTIVE = 80,
    SUB_BROWSE_SIDEBAR = 81,
    SUB_ARROWBN_NORMAL = 82,
    SUB_ARROWBN_ACTIVE = 83,
    SUB_ARROWBN_MSOVER = 84,
    SUB_ORVEX_LOGO = 85,
    SUB_SPECSEL_TOP = 86,
    SUB_SPECSEL_BOTTOM = 87,
    SUB_SPECSEL_DOGEAR = 88,
    SUB_SPECSEL_MANCOUNT = 89,
    SUB_SPECSEL_INTEL = 90,
    SUB_TAB_BACK_CAP = 91,
    SUB_TAB_BACK = 92,
    SUB_TAB_FRONT_CAP = 93,
    SUB_TAB_FRONT = 94,
    SUB_MAPCHANGE = 95,
    SUB_KICKPLAYER = 96,
    SUB_RADAR90 = 97,
    SUB_RADAR180 = 98,
    SUB_RADAR360 = 99,
    SUB_RADAR_BATTERY = 100,
    SUB_RADAR_DECKHIGH = 101,
    SUB_RADAR_DECKON = 102,
    SUB_RADAR_DECKLOW = 103,
    SUB_TARG_ALLY = 104,
    SUB_TARG_ENEMY = 105,
    SUB_TARG_CIVILIAN = 106,
    SUB_COMPASS_BG = 107,
    SUB_COMPASS_MARKS1 = 108,
    SUB_COMPASS_MARKS2 = 109,
    SUB_HEALTH = 110,
    SUB_WALLET = 111,
    SUB_AMMO_BG = 112,
    SUB_AMMO_SMALL = 113,
    SUB_AMMO_LARGE = 114,
    SUB_AMMO_APSMALL = 115,
    SUB_AMMO_APMED = 116,
    SUB_AMMO_APLARGE = 117,
    SUB_AMMO_SHOT = 118,
    SUB_AMMO_CASELESS = 119,
    SUB_AMMO_BARRELFRAG = 120,
    SUB_AMMO_FRAG = 121,
    SUB_AMMO_FLASH = 122,
    SUB_AMMO_GAS = 123,
    SUB_AMMO_SMOKE = 124,
    SUB_AMMO_TIMEDC4 = 125,
    SUB_AMMO_REMOTEC4 = 126,
    SUB_ROUNDTIMER = 127,
    SUB_TTDTIMER = 128,
    SUB_FIRE_SINGLE = 129,
    SUB_FIRE_BURST = 130,
    SUB_FIRE_AUTO = 131,
    SUB_SECTOR_EXTRACT = 132,
    SUB_SECTOR_CAPTURE = 133,
    SUB_SECTOR_TARGET = 134,
    SUB_OBJ_CROSS = 135,
    SUB_OBJ_BOMB = 136,
    SUB_OBJ_CANISTER = 137,
    SUB_OBJ_GENETICS = 138,
    SUB_OBJ_GENERIC = 139,
    SUB_IO_BNC_NEUTRAL = 140,
    SUB_IO_BNC_DEPRESSED = 141,
    SUB_IO_BNC_DISABLED = 142,
    SUB_IO_BNC_CHECKED = 143,
    SUB_IO_BNC_ROLLOVER = 144,
    SUB_IO_BNS_NEUTRAL = 145,
    SUB_IO_BNS_DEPRESSED = 146,
    SUB_IO_BNS_DISABLED = 147,
    SUB_IO_BNS_CHECKED = 148,
    SUB_IO_BNS_ROLLOVER = 149,
    SUB_IO_FT_NEUTRAL = 150,
    SUB_IO_FB_NEUTRAL = 151,
    SUB_IO_FHT_NEUTRAL = 152,
    SUB_IO_FHB_NEUTRAL = 153,
    SUB_IO_FV_NEUTRAL = 154,
    SUB_IO_FT_DEPRESSED = 155,
    SUB_IO_FB_DEPRESSED = 156,
    SUB_IO_FHT_DEPRESSED = 157,
    SUB_IO_FHB_DEPRESSED = 158,
    SUB_IO_FV_DEPRESSED = 159,
    SUB_IO_TACMAP = 160,
    SUB_IO_NOVIEW = 161,
    SUB_IO_TITLECAP = 162,
    SUB_IO_TITLEBAR = 163,
    SUB_IO_PLAYER = 164,
    SUB_IO_RECON90 = 165,
    SUB_IO_RECON180 = 166,
    SUB_IO_RECON360 = 167,
    SUB_CAM_LIVE = 168,
    SUB_CAM_ENCRYPTED = 169,
    SUB_CAM_DISABLED = 170,
    SUB_FCORNER_NEUTRAL = 171,
    SUB_FHBAR_NEUTRAL = 172,
    SUB_FVBAR_NEUTRAL = 173,
    SUB_FCORNER_FOCUS = 174,
    SUB_FHBAR_FOCUS = 175,
    SUB_FVBAR_FOCUS = 176,
    SUB_SP_COMMANDO = 177,
    SUB_SP_RECON = 178,
    SUB_SP_HEAVYGUNNER = 179,
    SUB_SP_SNIPER = 180,
    SUB_SP_MEDIC = 181,
    SUB_SP_DEMOMAN = 182,
    SUB_SP_VIP = 183,
    SUB_SP_INTEL = 184,
    SUBTEXTURE_COUNT = 185,
};

enum GuiTextureId : int32_t {
    GUITEX_SCOREBOARD_NAMEBAR = 0,
    GUITEX_PLAYERSELECT_SIDETILE = 1,
    GUITEX_STATIC = 2,
    GUITEX_16X16 = 3,
    GUITEX_SCANLINE = 4,
    GUITEX_LIGHT_ARMOUR = 5,
    GUITEX_MEDIUM_ARMOUR = 6,
    GUITEX_HEAVY_ARMOUR = 7,
    GUITEX_GRID = 8,
    GUITEX_LASERBAR = 9,
    GUITEX_BACKGROUND = 10,
    GUITEX_TROOP_TRUCK = 11,
    GUITEX_DEATH_SUICIDE = 12,
    GUITEX_DEATH_SUICIDE2 = 13,
    GUITEX_DEATH_ASSIST = 14,
    GUITEX_CLASS_FIRST = 15,  // 15-23 the class pictures in specialty order
    GUITEX_CLASS_RANDOM = 24,
    GUITEX_NV_GOGGLE = 25,
    GUITEX_IR_GOGGLE = 26,
    GUITEX_SCOPE = 27,
    GUI_TEXTURE_COUNT = 28,
};

// The body and the title font that all GUI drawing uses.
extern Font* g_pBodyFont;
extern Font* g_pTitleFont;

// Selects a language of the table by name (case ignored; English when none
// matches) and sets the C library's locale from it.
void SetLanguage(const char* language);
const char* GetLanguage();        // the selected record's name
const char* GetLanguageLocale();  // and its locale string
void LoadTextures();
void LoadSubtextures();
void UnloadTextures();
// Forgets every handle without releasing it (the module's state reset).
void ResetGuiResources();

// A subtexture record (all zero when out of range or never loaded).
const Subtexture& GetSubtexture(int32_t id);
// A GUI texture handle; null when out of range or not loaded.
TextureHandle GetGuiTexture(int32_t id);
// The texture pages subtextures.txt named, and the body (0) and title (1) font textures.
int32_t GetSubtexturePageCount();
TextureHandle GetFontTexture(int32_t which);

// The badge pictures LoadTextures found in "Badges": paths under "kestrane\" (126 characters at most).
class BadgeList {
public:
    static constexpr int32_t kCapacity = 128;
    static int32_t Count();
    static const char* Get(int32_t index);  // null outside the list
    static TextureHandle GetTexture(int32_t index);  // null outside the list or not loaded
    static void Set(int32_t index, const char* path);  // fills the list (LoadTextures, tests)
    static void Clear();
};
