/*
 * Holds the client's fixed list of bindable actions and finds a row by command id or by position.
 * The two numbers differ: "Jump" is command 8 at index 7, while command 7 is "Run" at index 10.
 * Rows are grouped by category, 0 to 3 in ascending order, so a new row belongs inside its group
 * and shifts the index of those after it, which the trailing comments count. The array size comes
 * from kRowCount, so a surplus row fails to compile. Other builds compile none of this.
 */
#include "common/input_action_table.h"

#if defined(KN_CLIENT_BUILD)

namespace {

// Display string, command id, action name, help string, category.
constexpr InputActionRow kRows[InputActionTable::kRowCount] = {
    {1243, 0, "Forward", 1250, 0},  // 0 IDS_CONTROL_FORWARD
    {1237, 1, "Backward", 1244, 0},  // 1 IDS_CONTROL_BACKWARD
    {1318, 2, "Left", 1255, 0},  // 2 IDS_CONTROL_LEFT
    {1333, 3, "Right", 1268, 0},  // 3 IDS_CONTROL_RIGHT
    {1351, 4, "StrafeLeft", 1286, 0},  // 4 IDS_CONTROL_STRAFELEFT
    {1352, 5, "StrafeRight", 1287, 0},  // 5 IDS_CONTROL_STRAFERIGHT
    {1350, 6, "Strafe", 1285, 0},  // 6 IDS_CONTROL_STRAFE
    {1315, 8, "Jump", 1252, 0},  // 7 IDS_CONTROL_JUMP
    {1240, 13, "Crouch", 1247, 0},  // 8 IDS_CONTROL_CROUCH
    {2538, 22, "CrouchToggle", 2539, 0},  // 9 IDS_FE_CROUCHTOG
    {1334, 7, "Run", 1269, 0},  // 10 IDS_CONTROL_RUN
    {2536, 23, "RunToggle", 2537, 0},  // 11 IDS_FE_RUNTOG
    {1320, 9, "LookUp", 1257, 0},  // 12 IDS_CONTROL_LOOKUP
    {1319, 10, "LookDown", 1256, 0},  // 13 IDS_CONTROL_LOOKDOWN
    {1239, 41, "CenterView", 1246, 0},  // 14 IDS_CONTROL_CENTER_VIEW
    {1322, 40, "MouseLook", 1258, 0},  // 15 IDS_CONTROL_MOUSE_LOOK
    {1326, 19, "PrimaryFunc", 1261, 1},  // 16 IDS_CONTROL_PRIMARY_FUNC
    {1337, 20, "SecondaryFunc", 1272, 1},  // 17 IDS_CONTROL_SECONDARY_FUNC
    {2550, 58, "ToggleTacLas", 2551, 1},  // 18 IDS_FE_TACANDLASER
    {2544, 60, "PlusZoom", 2545, 1},  // 19 IDS_FE_ZOOMIN
    {2546, 61, "MinusZoom", 2547, 1},  // 20 IDS_FE_ZOOMOUT
    {1332, 21, "Reload", 1267, 1},  // 21 IDS_CONTROL_RELOAD
    {1242, 51, "FireMode", 1249, 1},  // 22 IDS_CONTROL_FIREMODES
    {1241, 44, "DropItem", 1248, 1},  // 23 IDS_CONTROL_DROP_ITEM
    {1356, 14, "Use", 1290, 1},  // 24 IDS_CONTROL_USE
    {2548, 59, "ToggleGoggles", 2549, 1},  // 25 IDS_FE_VISIONMODE
    {1313, 47, "Inventory", 1251, 1},  // 26 IDS_CONTROL_INV
    {1324, 48, "NextInv", 1259, 1},  // 27 IDS_CONTROL_NEXT_INV
    {1325, 49, "PrevInv", 1260, 1},  // 28 IDS_CONTROL_PREV_INV
    {1338, 39, "SelectSpecialty", 1273, 1},  // 29 IDS_CONTROL_SELECT_SPEC
    {1339, 38, "SelectTeam", 1274, 1},  // 30 IDS_CONTROL_SELECT_TEAM
    {2552, 25, "Select1", 2553, 2},  // 31 IDS_CONTROL_WEAPON1
    {2554, 26, "Select2", 2555, 2},  // 32 IDS_CONTROL_WEAPON2
    {2556, 27, "Select3", 2557, 2},  // 33 IDS_CONTROL_SIDEARM
    {2540, 28, "Select4", 2541, 2},  // 34 IDS_FE_KNIFE
    {2558, 29, "Select5", 2559, 2},  // 35 IDS_CONTROL_GRENADE1
    {2560, 30, "Select6", 2561, 2},  // 36 IDS_CONTROL_GRENADE2
    {2562, 31, "Select7", 2563, 2},  // 37 IDS_CONTROL_GRENADE3
    {2564, 32, "Select8", 2565, 2},  // 38 IDS_CONTROL_EQUIP1
    {2566, 33, "Select9", 2567, 2},  // 39 IDS_CONTROL_EQUIP2
    {2568, 34, "Select10", 2569, 2},  // 40 IDS_CONTROL_EQUIP3
    {2542, 35, "Select11", 2543, 2},  // 41 IDS_FE_OBJITEM
    {1329, 50, "Radio1", 1264, 3},  // 42 IDS_CONTROL_RADIO
    {1327, 52, "PushTalkGlobal", 1262, 3},  // 43 IDS_CONTROL_PUSHTALKGLOBAL
    {1335, 45, "Say", 1270, 3},  // 44 IDS_CONTROL_SAY
    {1354, 46, "TeamSay", 1289, 3},  // 45 IDS_CONTROL_TEAMSAY
    {1353, 36, "Suicide", 1288, 3},  // 46 IDS_CONTROL_SUICIDE
    {1336, 37, "ScoreBoard", 1271, 3},  // 47 IDS_CONTROL_SCOREBOARD
    {2572, 54, "Vote", 2573, 3},  // 48 IDS_FE_VOTE
    {2515, 62, "HudLayout", 2516, 3},  // 49 IDS_FE_HUDLAYOUTMODE
    {1355, 999, "", 1355, 3},  // 50 IDS_CONTROL_UNASSIGNED
};

}  // namespace

// Scans from the top, because the command ids are neither sorted nor without gaps: 24, for one,
// has no row and gives null. Ids are unique today; if one were repeated, the row nearer the top
// would win and the other could be reached only through GetRow.
const InputActionRow* InputActionTable::Find(int32_t commandId, int32_t* index) {
    for (int32_t i = 0; i < kRowCount; ++i) {
        if (kRows[i].m_CommandId != commandId) continue;
        // The index may be null when the caller needs only the row. It is written only on a match,
        // so after a null result it still holds whatever the caller put there.
        if (index) *index = i;
        return &kRows[i];
    }
    return nullptr;
}

// Takes a position as written by Find, not a command id. A negative or too large index gives null,
// so a caller can walk the rows from 0 until null. The pointer refers to constant static data and
// is never to be freed.
const InputActionRow* InputActionTable::GetRow(int32_t index) {
    return index >= 0 && index < kRowCount ? &kRows[index] : nullptr;
}

#endif
