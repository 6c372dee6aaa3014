// The compiled-in gun rows and how well each specialty handles each class of
// gun. Client and server hold identical copies: both run the same gun rules.
#pragma once

#include <cstdint>

// Column of every gun row. Class 7 is not used; 0-6 index the proficiency columns.
enum GunClass : int32_t {
    GUN_CLASS_PISTOL = 0,
    GUN_CLASS_SMG = 1,
    GUN_CLASS_ASSAULT = 2,
    GUN_CLASS_SHOTGUN = 3,
    GUN_CLASS_SNIPER = 4,
    GUN_CLASS_MG = 5,
    GUN_CLASS_LAUNCHER = 6,
    GUN_CLASS_TURRET = 8,
};

// The 16-bit attachment word of a gun. A gun carries at most one scope bit.
constexpr uint32_t kAttachLaser = 0x1;
constexpr uint32_t kAttachTacLight = 0x2;
constexpr uint32_t kAttachSilencer = 0x4;
constexpr uint32_t kAttachMagazineA = 0x8;  // extended clip and round counts
constexpr uint32_t kAttachMagazineB = 0x10;
constexpr uint32_t kAttachScope3x3 = 0x20;
constexpr uint32_t kAttachScope3x5 = 0x40;
constexpr uint32_t kAttachScope3x8 = 0x80;
constexpr uint32_t kAttachScope3x10 = 0x100;
constexpr uint32_t kAttachScope4x12 = 0x200;
constexpr uint32_t kAttachScope4x15 = 0x400;
constexpr uint32_t kAttachScopeMask = 0x7E0;
constexpr uint32_t kAttachReloadBlocked = 0x1000;
constexpr uint32_t kAttachFireModeBlocked = 0x2000;
constexpr uint32_t kAttachTriggerBlocked = 0x4000;
constexpr uint32_t kAttachRefreshOnly = 0x8000;  // re-apply the gun without reloading its model

// Gun flag bits above the accepted attachment bits (the low 16); 0x20000 and
// 0x100000 are the client's own.
constexpr uint32_t kGunFlagAttachMask = 0xFFFF;
constexpr uint32_t kGunFlagHandSkin = 0x10000;       // view model takes the hand skin (client)
constexpr uint32_t kGunFlagBuiltInScope = 0x40000;   // fits its first accepted scope when none is
constexpr uint32_t kGunFlagClientModel20 = 0x80000;  // client model gets object flag 0x20
constexpr uint32_t kGunFlagModeChangeEmpty = 0x200000;
constexpr uint32_t kGunFlagChamberedReload = 0x400000;
constexpr uint32_t kGunFlagSingleRounds = 0x800000;
constexpr uint32_t kGunFlagHandCycled = 0x1000000;
constexpr uint32_t kGunFlagHideHandle = 0x2000000;
constexpr uint32_t kGunFlagOpenMagazine = 0x4000000;  // no round held apart in the chamber

// One gun row, fields in table order.
struct GunInfo {
    static constexpr int kTextSize = 60;

    uint32_t m_Flags;  // low 16 bits: accepted attachment bits
    int32_t m_Class;   // GunClass
    char m_Name[kTextSize];
    char m_Model[kTextSize];
    char m_Skin[kTextSize];
    int32_t m_FireModeSet;  // 0 single, 1 single/burst, 2 single/burst/auto, 3 single/auto, 4 auto
    int32_t m_CartridgeKind;
    char m_Calibre[kTextSize];
    float m_Accuracy;
    float m_SingleInterval;
    float m_AutoInterval;
    float m_ReloadChambered;
    float m_ReloadEmpty;
    float m_DeployTime;
    float m_StowTime;
    float m_ModeChangeDelay;
    float m_Recoil;
    uint16_t m_Price;
    uint8_t m_ClipsStd;
    uint8_t m_ClipsExt;
    uint8_t m_RoundsStd;
    uint8_t m_RoundsExt;
    int16_t m_ModeValue;
    float m_Spare;
    float m_Penetration;
    float m_Damage;
    float m_MovementPenalty;
    float m_Stability;
    uint16_t m_Presentation[4];
    float m_ViewModelPlacement[7];
    int32_t m_ViewModelValue;
    uint8_t m_OfferedAttachments[4];  // attachment ids, 255 none
};

// The module's binding of the gun rows and the proficiency table.
class GunTable {
public:
    static constexpr uint32_t kRowCount = 35;
    static constexpr int kProficiencyRows = 7;     // specialties 0-6
    static constexpr int kProficiencyColumns = 7;  // gun classes 0-6

    // Binds on first use; later calls do nothing. The client build also has
    // the sound layer load the gun sounds.
    static void Bind();
    static bool IsBound();
    // Rows bound: 0 before the first Bind.
    static uint32_t Count();
    // The row of a gun id; null before binding and for ids past the rows.
    static const GunInfo* Get(uint32_t row);
    // The row's price; 0 for an id without a row.
    static uint16_t GetPrice(uint32_t id);
    // 1.0 is full proficiency. Specialties without a row (intelofficer, none,
    // anything outside 0-6), classes without a column (turrets) and an
    // unbound table give 1.0, which leaves the handling unchanged.
    static float GetProficiency(int32_t specialty, int32_t gunClass);
    // The row's flags word; 0 for an id without a row. The client's words
    // start as the rows' and the server's inventory messages replace them.
    static uint32_t GetFlags(uint32_t row);
#if defined(KN_CLIENT_BUILD)
    static void SetFlags(uint32_t row, uint32_t flags);  // ids without a row change nothing
    static void ResetFlags();
#endif
};

extern const GunInfo g_GunInfoRows[GunTable::kRowCount];
extern const float g_GunProficiencyTable[GunTable::kProficiencyRows][GunTable::kProficiencyColumns];
