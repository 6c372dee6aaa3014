// The damage-decal animation file both modules read: its name, version, the
// decal kind and body region names, and the parts of a record read alike.
#pragma once

#include <cstdint>

constexpr const char* kDamageDecalFile = "kestrane\\attributes\\PlayerDamageDecals.txt";
constexpr int32_t kMaxDamageDecalAnims = 256;  // the animation index goes out as a byte

// Decal kinds ("Type" in the file).
enum PlayerDecalType : int32_t {
    PDT_ENTER = 0,
    PDT_EXIT = 1,
    PDT_KEVELAR = 2,
    PDT_SHOT = 3,
    PDT_KEV_SHOT = 4,
    PDT_GRAZE = 5,
    PDT_KEV_GRAZE = 6,
    PDT_CUT = 7,
    PDT_KEV_CUT = 8,
    PDT_STAB = 9,
    PDT_KEV_STAB = 10,
    PDT_SHRAPNEL = 11,
    PDT_KEV_SHRAPNEL = 12,
    PDT_EYEBALL = 13,
    PDT_COUNTDOWN = 14,
    PDT_CUSTOMDECAL = 15,
    PDT_UNKNOWN = -1,  // a "Type" name the loader does not know: no decal kind matches it
};

// Body regions ("Flags" in the file).
constexpr uint32_t PDTFLAGS_HEAD = 1;
constexpr uint32_t PDTFLAGS_TORSO = 2;
constexpr uint32_t PDTFLAGS_LOWER_ARMSLEGS = 4;
constexpr uint32_t PDTFLAGS_UPPER_ARMSLEGS = 8;

// The "Type", "Flags", "NumFrames" and "Delay" of a "DamageAnim" record; a
// key the record lacks leaves its value here.
struct DamageDecalHead {
    int32_t m_Type = PDT_UNKNOWN;
    uint32_t m_Regions = 0;
    int32_t m_FrameCount = 0;
    float m_Delay = 0.0f;
};

// Opens the file at `path` and checks its version (a console line and false
// when either fails; a wrong version closes the file), then reads the
// "NUM_DECAL_ANIMS" count as written.
bool DamageDecalFileOpen(const char* path, int32_t* count);
// Reads the "Type", "Flags", "NumFrames" and "Delay" keys of the record the
// parser is in, looking for them only inside the record's own { } section;
// names it does not know add nothing.
DamageDecalHead DamageDecalReadHead();
