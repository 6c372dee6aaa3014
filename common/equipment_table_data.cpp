// The compiled-in equipment rows (row = item id - 64). Both modules hold
// these exact values; the shown names are string-id names until localised.
#include "common/equipment_table.h"

// Per row: flags, kind, name, shown name, model, skin; uses, price; timer,
// deploy, stow; presentation value, view-model placement, presentation pair,
// last presentation value.
EquipmentInfo g_EquipmentInfoRows[EquipmentTable::kRowCount] = {
    // id 64
    {0x100000, ITEM_KIND_GRENADE, "Frag Grenade", "IDS_FE_EQUIP_1",
     "/models/Grenades/w_frag.abc", "/skins/Grenades/w_frag.dtx",
     2, 275, 3.0f, 0.25f, 0.25f,
     0, {-0.4f, -3.3f, -2.4f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 65
    {0x100000, ITEM_KIND_GRENADE, "Smoke Grenade", "IDS_FE_EQUIP_2",
     "/models/Grenades/w_grenade.abc", "/skins/Grenades/w_smoke.dtx",
     2, 200, 4.0f, 0.25f, 0.25f,
     1, {0.2f, -4.0f, -1.0f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 66
    {0x100000, ITEM_KIND_GRENADE, "Gas Grenade", "IDS_FE_EQUIP_3",
     "/models/Grenades/w_grenade.abc", "/skins/Grenades/w_gas.dtx",
     2, 350, 4.0f, 0.25f, 0.25f,
     2, {0.2f, -4.0f, -1.0f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 67
    {0x100000, ITEM_KIND_GRENADE, "Flash Grenade", "IDS_FE_EQUIP_4",
     "/models/Grenades/w_grenade.abc", "/skins/Grenades/w_flash.dtx",
     2, 250, 2.0f, 0.25f, 0.25f,
     3, {0.0f, -3.2f, -1.3f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 68
    {0x420000, ITEM_KIND_GEAR, "Medic Pack", "IDS_FE_EQUIP_5",
     "/models/Equipment/w_medikit.abc", "/skins/Equipment/w_medikit.dtx",
     1, 0, 0.0f, 1.5f, 1.0f,
     9, {-0.1f, -5.1f, 4.8f, -6.5f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 69
    {0x100000, ITEM_KIND_GEAR, "LAW", "IDS_FE_EQUIP_6",
     "/models/Equipment/w_LAW.abc", "/skins/Equipment/w_LAW.dtx",
     1, 4655, 5.0f, 2.25f, 2.0f,
     5, {-1.8f, -4.0f, 5.3f, -5.5f, -7.0f, 0.0f}, {55, 78}, 0.0035f},
    // id 70
    {0x540000, ITEM_KIND_GEAR, "Night Vision", "IDS_FE_EQUIP_7",
     "/models/Equipment/w_nightvision.abc", "/skins/Equipment/w_nightvision.dtx",
     1, 450, 0.0f, 1.0f, 0.75f,
     9, {-0.2f, -2.7f, -0.9f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 71
    {0x540000, ITEM_KIND_GEAR, "Thermal Vision", "IDS_FE_EQUIP_8",
     "/models/Equipment/w_thermalvision.abc", "/skins/Equipment/w_thermalvision.dtx",
     1, 875, 0.0f, 1.0f, 0.75f,
     9, {-0.2f, -2.7f, -0.9f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 72
    {0x300000, ITEM_KIND_GEAR, "Remote C4", "IDS_FE_EQUIP_9",
     "/models/Equipment/w_remoteC4.abc", "/skins/Equipment/w_remoteC4.dtx",
     3, 625, 0.0f, 1.25f, 1.3f,
     8, {1.6f, -3.7f, -0.4f, -1.5f, -2.5f, 0.0f}, {35, 58}, 0.0035f},
    // id 73
    {0x300000, ITEM_KIND_GEAR, "TimedC4", "IDS_FE_EQUIP_10",
     "/models/Equipment/w_timedC4.abc", "/skins/Equipment/w_timedC4.dtx",
     3, 1025, 5.0f, 1.0f, 0.75f,
     7, {-0.2f, -1.7f, 1.2f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 74
    {0x400000, ITEM_KIND_GEAR, "Life Signs Detector", "IDS_FE_EQUIP_11",
     "/models/Equipment/w_HBSensor.abc", "/skins/Equipment/w_HBSensor.dtx",
     1, 0, 0.0f, 1.0f, 0.75f,
     9, {-2.3f, -2.8f, -0.4f, -9.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 75
    {0x400000, ITEM_KIND_GEAR, "Knife", "IDS_FE_EQUIP_12",
     "/models/Equipment/w_knife.abc", "/skins/Equipment/w_knife.dtx",
     1, 0, 0.0f, 0.25f, 0.25f,
     9, {-1.4f, -2.2f, 1.7f, -3.5f, 0.0f, 4.0f}, {45, 73}, 0.0035f},
    // id 76
    {0x560000, ITEM_KIND_GEAR, "Gas Mask", "IDS_FE_EQUIP_13",
     "/models/Equipment/w_gasmask.abc", "/skins/Equipment/w_gasmask.dtx",
     1, 450, 0.0f, 1.0f, 0.75f,
     9, {-0.2f, -2.7f, -0.9f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0035f},
    // id 77
    {0x80002, ITEM_KIND_OBJECTIVE, "Cross", "",
     "/models/ObjectiveItems/w_ArgentinaItem.abc", "/skins/ObjectiveItems/w_ArgentinaItem.dtx",
     1, 0, 0.0f, 1.0f, 0.75f,
     9, {0.0f, -4.1f, -2.4f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0025f},
    // id 78
    {0x0, ITEM_KIND_OBJECTIVE, "C4 Bomb", "",
     "/models/ObjectiveItems/w_C4.abc", "/skins/ObjectiveItems/w_C4Diffuse.dtx",
     1, 0, 60.0f, 1.0f, 0.75f,
     4, {-0.1f, -4.8f, 2.3f, -12.0f, 0.0f, 0.0f}, {35, 63}, 0.0025f},
    // id 79
    {0x80000, ITEM_KIND_OBJECTIVE, "C4 Diffuse Bomb", "",
     "/models/ObjectiveItems/w_C4Diffuse.abc", "/skins/ObjectiveItems/w_C4Diffuse.dtx",
     1, 0, 0.0f, 5.0f, 1.0f,
     9, {-0.4f, -4.1f, 0.1f, -11.0f, 0.0f, 0.0f}, {35, 63}, 0.0f},
    // id 80
    {0x80000, ITEM_KIND_OBJECTIVE, "Antarctica Object 1", "",
     "/models/ObjectiveItems/w_Ant_Cannister.abc", "/skins/ObjectiveItems/w_Ant_Cannister.dtx",
     1, 0, 0.0f, 1.0f, 0.75f,
     9, {0.0f, -4.1f, -2.4f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0025f},
    // id 81
    {0x80000, ITEM_KIND_OBJECTIVE, "Antarctica Object 2", "",
     "/models/ObjectiveItems/w_GenSequencer.abc", "/skins/ObjectiveItems/w_GenSequencer.dtx",
     1, 0, 0.0f, 1.0f, 0.75f,
     9, {0.0f, -4.1f, -2.4f, 0.0f, 0.0f, 0.0f}, {35, 63}, 0.0025f},
};
