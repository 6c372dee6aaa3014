#include "common/sprite_fx_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kWorldUnitsToModelScale = 0.012700026f;
constexpr float kPieceGravityFactor = 0.002f;

// How long an instance lives: emissions at every whole interval strictly
// inside the emission time, then one particle lifetime; an interval beyond
// the emission time emits once, for one lifetime.
float TotalLife(const SpriteFXInfo& row) {
    if (row.particleLife == 0.0f) return row.emissionTime;
    if (row.emitInterval > row.emissionTime) return row.particleLife;
    if (row.emitInterval > 0.0f) {
        const float quotient = row.emissionTime / row.emitInterval;
        float whole = std::floor(quotient);
        if (whole == quotient) whole -= 1.0f;
        return whole * row.emitInterval + row.particleLife;
    }
    return std::max(row.emissionTime, row.particleLife);
}

bool g_tableConverted = false;
// The compiled rows, kept by the first conversion for the tests' reset.
SpriteFXInfo g_compiledRows[kSpriteFXDefinedRows];
bool g_compiledRowsKept = false;

}  // namespace

SpriteFXInfo* GetSpriteFXRow(int32_t id) { return IsSpriteFXIdInTable(id) ? &SpriteFXTable[id] : nullptr; }

void ConvertSpriteFXRow(SpriteFXInfo& row) {
    const bool model = (row.flags & kSFXModel) != 0;
    const bool light = (row.flags & kSFXLight) != 0;

    row.scale *= kMetresToWorldUnits;
    if (!(row.flags & kSFXSoundSize)) row.size2 *= kMetresToWorldUnits;

    // A child outside the compiled-in effects would index past them (or,
    // negative, before the table); it is dropped like the numbers above 446.
    for (int16_t& child : row.children) {
        if (!IsSpriteFXDefined(child)) child = -1;
    }

    // Sprites are told apart before the axis rule below; it never changes
    // whether a row is one.
    bool moving = false;
    if (!model && !light) {
        const bool noTiming = row.emissionTime == 0.0f && row.particleLife == 0.0f;
        const bool single = row.count == 1 && row.emitInterval == 0.0f;
        moving = (row.flags & kSFXMovingFlags) || noTiming || single;
    }

    if (model || moving) {
        row.spinMin = row.spinMin * kPi / 180.0f;
        row.spinMax = row.spinMax * kPi / 180.0f;
    } else {
        row.spinMin = 0.0f;
        row.spinMax = 0.0f;
    }
    row.spin3 = 0.0f;
    row.state = 0;

    if (row.flags & kSFXAxisAligned) {
        if (row.flags & (kSFXNotPushedOut | kSFXModel | kSFXLight)) {
            row.flags &= ~kSFXAxisAligned;
        } else {
            row.flags |= kSFXNotPushedOut;
        }
    }

    if (moving) row.state |= kSFXStateMoving;
    if (model) row.scale *= kWorldUnitsToModelScale;
    if (row.emitInterval != 0.0f) row.state |= kSFXStateRepeating;
    if (row.offset[0] != 0.0f || row.offset[1] != 0.0f || row.offset[2] != 0.0f) row.state |= kSFXStateOffset;
    if (row.colour[0] != 255 || row.colour[1] != 255 || row.colour[2] != 255 || row.colour[3] != 255) {
        row.state |= kSFXStateTinted;
    }

    if (model || (row.state & kSFXStateMoving)) row.gravity = -row.gravity * kPieceGravityFactor;

    row.totalLife = TotalLife(row);
}

bool ConvertSpriteFXTable() {
    if (g_tableConverted) return false;
    g_tableConverted = true;
    if (!g_compiledRowsKept) {
        std::copy(SpriteFXTable, SpriteFXTable + kSpriteFXDefinedRows, g_compiledRows);
        g_compiledRowsKept = true;
    }
    for (int32_t i = 0; i < kSpriteFXDefinedRows; ++i) ConvertSpriteFXRow(SpriteFXTable[i]);
    return true;
}

void ResetSpriteFXTableForTests() {
    if (g_compiledRowsKept) std::copy(g_compiledRows, g_compiledRows + kSpriteFXDefinedRows, SpriteFXTable);
    std::fill(SpriteFXTable + kSpriteFXDefinedRows, SpriteFXTable + kSpriteFXTableRows, SpriteFXInfo{});
    g_tableConverted = false;
}
