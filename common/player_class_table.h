// The compiled-in player classes, one per specialty: movement-speed matrix,
// start money and default equipment. The movement code reads the speeds, the
// server character the rest.
#pragma once

#include <cstdint>

// One class row, fields in table order.
struct PlayerClassInfo {
    static constexpr int kNameSize = 32;
    static constexpr int kSlotCount = 11;

    int32_t m_Id;  // specialty
    char m_Name[kNameSize];
    float m_PhysicsValue;    // the server's friction for the character's object
    float m_SpeedScales[3];  // light, medium, heavy armour
    // 6 rows (keys: none, forward, back, strafe, strafe+forward, strafe+back)
    // by 5 columns (walk, run, crouched walk, crouched run, jump), row-major
    // once the module's start-up transposition has run.
    float m_SpeedMatrix[30];
    int32_t m_StartCash;
    int32_t m_RoundCash;
    int32_t m_StoredValue;
    int16_t m_DefaultLoadout[kSlotCount];  // table row per inventory slot, -1 empty
    uint16_t m_Spare;
    uint32_t m_DefaultArmour;  // 0 light, 1 medium, 2 heavy, 255 none
    int16_t m_SecondLoadout[kSlotCount];
    uint16_t m_SecondSpare;
};

// The module's binding of the class rows (no count is kept: specialties 0-8).
class PlayerClassTable {
public:
    static constexpr int32_t kClassCount = 9;
    static constexpr int kSpeedRows = 6;
    static constexpr int kSpeedColumns = 5;
    static constexpr int kSpeedValues = kSpeedRows * kSpeedColumns;
    static constexpr int kJumpColumn = 4;

    // Binds on first use; later calls do nothing.
    static void Bind();
    // The class row; null before binding and for a specialty outside 0-8.
    static const PlayerClassInfo* Get(int32_t specialty);
    // Copies a received row-major matrix into the class row; a specialty
    // outside 0-8, a null matrix or an unbound table change nothing.
    static void SetSpeedMatrix(int32_t specialty, const float* matrix);
    // Multiplies the four movement columns of each row by `factor` and copies the jump column.
    static void ScaleSpeeds(float factor, const float* source, float* destination);
    // Turns every class's stance-by-stance block into the row-major matrix.
    // Runs once per module: a second run would undo the first, so it does nothing.
    static void TransposeSpeeds();
};

extern PlayerClassInfo g_PlayerClassRows[PlayerClassTable::kClassCount];
