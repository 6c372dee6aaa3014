/*
 * Keeps a module-wide pointer to the compiled-in class rows and does bounds-checked reads and
 * speed-matrix writes through it. Until Bind has run, Get returns null and SetSpeedMatrix drops
 * its data. TransposeSpeeds works on the rows directly and has to run before SetSpeedMatrix, or it
 * would scramble a matrix that is already row-major.
 */
#include "common/player_class_table.h"

#include <cstring>

namespace {

PlayerClassInfo* s_pClassRows = nullptr;
bool s_bSpeedsTransposed = false;

}  // namespace

void PlayerClassTable::Bind() {
    if (s_pClassRows == nullptr) s_pClassRows = g_PlayerClassRows;
}

const PlayerClassInfo* PlayerClassTable::Get(int32_t specialty) {
    if (s_pClassRows == nullptr || specialty < 0 || specialty >= kClassCount) return nullptr;
    return &s_pClassRows[specialty];
}

void PlayerClassTable::SetSpeedMatrix(int32_t specialty, const float* matrix) {
    if (s_pClassRows == nullptr || matrix == nullptr || specialty < 0 || specialty >= kClassCount) return;
    std::memcpy(s_pClassRows[specialty].m_SpeedMatrix, matrix, sizeof(float) * kSpeedValues);
}

void PlayerClassTable::ScaleSpeeds(float factor, const float* source, float* destination) {
    for (int row = 0; row < kSpeedRows; ++row) {
        const float* from = source + row * kSpeedColumns;
        float* to = destination + row * kSpeedColumns;
        // Each value is read before its slot is written, so source and destination may be the same
        // array.
        for (int column = 0; column < kJumpColumn; ++column) to[column] = from[column] * factor;
        to[kJumpColumn] = from[kJumpColumn];
    }
}

void PlayerClassTable::TransposeSpeeds() {
    if (s_bSpeedsTransposed) return;
    s_bSpeedsTransposed = true;
    for (PlayerClassInfo& info : g_PlayerClassRows) {
        float stored[kSpeedValues];
        std::memcpy(stored, info.m_SpeedMatrix, sizeof(stored));
        for (int row = 0; row < kSpeedRows; ++row) {
            for (int column = 0; column < kSpeedColumns; ++column) {
                // For row 4, column 1, the value at 1 * 6 + 4 = 10 moves to 4 * 5 + 1 = 21; the
                // copy keeps values that an in-place write would overwrite.
                info.m_SpeedMatrix[row * kSpeedColumns + column] = stored[column * kSpeedRows + row];
            }
        }
    }
}
