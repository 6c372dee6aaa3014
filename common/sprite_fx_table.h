// The compiled-in special effects, indexed by effect number. Rows 0-446 hold
// the game's effects; rows 447-646 stay zero and are written at run time by
// the effect manager for effects it makes itself (flying glass shards).
//
// The table is written in designer units (metres, degrees per second); the
// effect manager converts it once per process before it reads any row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int32_t kSpriteFXDefinedRows = 447;  // rows 0-446 name an effect
constexpr int32_t kSpriteFXTableRows = 647;    // with the run-time rows 447-646

// Row flags that the conversion reads. The other bits are options of the
// client's effect manager.
constexpr uint32_t kSFXChildrenAtPlace = 0x2;
constexpr uint32_t kSFXChildrenAttached = 0x4;
constexpr uint32_t kSFXLeavesDecal = 0x8;
constexpr uint32_t kSFXModel = 0x20;
constexpr uint32_t kSFXUnlit = 0x100;
constexpr uint32_t kSFXLight = 0x1000;
constexpr uint32_t kSFXSoundSize = 0x10000;  // second size is a sound value, not metres
constexpr uint32_t kSFXNotPushedOut = 0x20000;
constexpr uint32_t kSFXAxisAligned = 0x40000;
// Any of these makes a plain row a row of moving pieces.
constexpr uint32_t kSFXMovingFlags = 0x8000 | kSFXNotPushedOut | kSFXAxisAligned | 0x4 | 0x10;

// Derived state bits, written by the conversion.
constexpr uint32_t kSFXStateOffset = 0x1;
constexpr uint32_t kSFXStateRepeating = 0x22;
constexpr uint32_t kSFXStateTinted = 0x4;
constexpr uint32_t kSFXStateMoving = 0x8;
constexpr uint32_t kSFXStateWrapsObject = 0x10;  // run-time rows only

constexpr float kMetresToWorldUnits = 78.74f;

// One effect row: 224 bytes with the field offsets below, the layout the
// effect code indexes by.
struct SpriteFXInfo {
    int32_t id;               //   0 equal to the row index
    uint32_t flags;           //   4
    uint32_t state;           //   8 derived by the conversion
    char file[60];            //  12 sprite or model; empty for lights
    char file2[60];           //  72 model skin, decal sprite or sound
    float emissionTime;       // 132 seconds
    float startDelay;         // 136 seconds
    float param1;             // 140
    float param2;             // 144
    float gravity;            // 148 units/s^2; a factor once converted for pieces
    float speed;              // 152 units/s, times the instance's scale
    float scale;              // 156 metres (models: a plain factor)
    float size2;              // 160 metres, or the sound value with kSFXSoundSize
    uint8_t colour[4];        // 164 r, g, b, a
    float emitInterval;       // 168 seconds
    float particleLife;       // 172 seconds
    int16_t children[4];      // 176 effect numbers, -1 none
    int16_t count;            // 184 instances made together; 0 never made
    uint8_t pad[2];           // 186
    float offset[3];          // 188 x, y, z
    float spreadA;            // 200 degrees
    float spreadB;            // 204 degrees
    float spinMin;            // 208 degrees/s in the table, radians/s converted
    float spinMax;            // 212
    float spin3;              // 216 cleared by the conversion
    float totalLife;          // 220 derived by the conversion
};

static_assert(std::is_standard_layout_v<SpriteFXInfo> && std::is_trivially_copyable_v<SpriteFXInfo>);
static_assert(offsetof(SpriteFXInfo, flags) == 4);
static_assert(offsetof(SpriteFXInfo, state) == 8);
static_assert(offsetof(SpriteFXInfo, file) == 12);
static_assert(offsetof(SpriteFXInfo, file2) == 72);
static_assert(offsetof(SpriteFXInfo, emissionTime) == 132);
static_assert(offsetof(SpriteFXInfo, scale) == 156);
static_assert(offsetof(SpriteFXInfo, colour) == 164);
static_assert(offsetof(SpriteFXInfo, emitInterval) == 168);
static_assert(offsetof(SpriteFXInfo, children) == 176);
static_assert(offsetof(SpriteFXInfo, count) == 184);
static_assert(offsetof(SpriteFXInfo, offset) == 188);
static_assert(offsetof(SpriteFXInfo, spreadA) == 200);
static_assert(offsetof(SpriteFXInfo, spinMin) == 208);
static_assert(offsetof(SpriteFXInfo, spin3) == 216);
static_assert(offsetof(SpriteFXInfo, totalLife) == 220);
static_assert(sizeof(SpriteFXInfo) == 224);

// The module's table; rows 447-646 are the effect manager's to write.
extern SpriteFXInfo SpriteFXTable[kSpriteFXTableRows];

// True for an effect number that indexes the table (0-646): the check for
// numbers that arrive in messages.
constexpr bool IsSpriteFXIdInTable(int32_t id) { return id >= 0 && id < kSpriteFXTableRows; }
// True for an effect number that names a compiled-in effect (0-446).
constexpr bool IsSpriteFXDefined(int32_t id) { return id >= 0 && id < kSpriteFXDefinedRows; }

// The row of an effect number, or null outside 0-646.
SpriteFXInfo* GetSpriteFXRow(int32_t id);

// Converts one row from designer units to the units the effect code uses.
void ConvertSpriteFXRow(SpriteFXInfo& row);

// Converts rows 0-446 of the table, once per process; true on the call that did.
bool ConvertSpriteFXTable();

// Tests: the compiled rows back, the run-time rows zero, and the next
// conversion runs again.
void ResetSpriteFXTableForTests();
