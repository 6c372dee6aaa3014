/*
 * Links the class definitions of one table into the list headed by ClassList, and supplies two
 * helpers shared by the class records and the editor plug-ins. The linking is done by the
 * constructor of a file-level object, so it happens during static initialization and nothing has
 * to call it. The table holds only addresses, so it is ready before that constructor runs. The
 * destroy helper is the counterpart of ConstructInPlace: MakeClassDefinition puts both into each
 * record it builds.
 */
#include "object/class_registry.h"

#include <cstdio>
#include <iterator>

#include "object/actor.h"
#include "object/ai_player.h"
#include "object/ammo_box.h"
#include "object/base_class.h"
#include "object/base_virtual.h"
#include "object/bomb_objective.h"
#include "object/buttons.h"
#include "object/control_point.h"
#include "object/damage_radius.h"
#include "object/destructible.h"
#include "object/doors.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/gun_server.h"
#include "object/movers.h"
#include "object/lesson_targets.h"
#include "object/objective.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/scenario_mgr.h"
#include "object/script_animate.h"
#include "object/script_code_snippet.h"
#include "object/script_orders.h"
#include "object/script_relays.h"
#include "object/script_talk.h"
#include "object/security_camera.h"
#include "object/spawn_vehicle.h"
#include "object/spawning.h"
#include "object/team.h"
#include "object/vehicles.h"
#include "object/trigger_volumes.h"
#include "object/vip_objective.h"
#include "object/volumes.h"
#include "object/waypoints.h"
#include "object/world_info.h"
#include "object/world_classes.h"
#include "object/world_services.h"
// Level periphery.
#include "object/effect_objects.h"
#include "object/level_markers.h"
#include "object/props.h"
#include "object/rotator.h"
#include "object/sequencer.h"
#include "object/speakers.h"


// Calls the destructor directly instead of using delete, because ConstructInPlace built the object
// in memory it was handed. Using delete here would release that memory a second time when the
// engine frees it. A null object is ignored.
void DestroyGameObject(ObjectEntryPoints* object) {
    if (object) object->~ObjectEntryPoints();
}

// The count is both the next free slot and the running total, so calls made one after another fill
// the list in order. With a count of 2 and room for 3, a call writes strings[2] and leaves 3; the
// next call changes nothing.
void AppendEditorChoice(const char* name, char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    // The null test on count has to come before the comparison that reads it. A zero maxLength is
    // turned away because snprintf would then write nothing, not even the terminator, while the
    // entry would still be counted.
    if (strings == nullptr || count == nullptr || maxLength == 0 || *count >= maxStrings) return;
    // A slot without a buffer ends the call with the count unchanged, so later calls stop at this
    // same slot until it has one.
    if (strings[*count] == nullptr) return;
    // The fixed format keeps a percent sign in a name as plain text. A maxLength of 8 stores
    // BasicDoor as BasicDo and the terminator. A null name becomes an empty entry that still
    // counts.
    std::snprintf(strings[*count], maxLength, "%s", name ? name : "");
    ++*count;
}

namespace {

// Registration order of the module's classes. Each row is linked at the front
// of ClassList, so ObjectDLLSetup's array lists them last row first.
ClassDefinition* const kClassTable[] = {
    &g_ClassDef_BaseVirtual,
    &g_ClassDef_BaseClass,
    // Engine-level world classes, one source unit.
    &g_ClassDef_WorldSection,
    &g_ClassDef_Terrain,
    &g_ClassDef_Container,
    &g_ClassDef_Sound,
    &g_ClassDef_InsideDef,
    &g_ClassDef_OutsideDef,
    &g_ClassDef_FastApproxArea,
    &g_ClassDef_Light,
    &g_ClassDef_ObjectLight,
    &g_ClassDef_DirLight,
    &g_ClassDef_StaticSunLight,
    &g_ClassDef_Brush,
    &g_ClassDef_Detail,
    &g_ClassDef_DemoSkyWorldModel,
    &g_ClassDef_SkyPointer,
    &g_ClassDef_RaySelecter,
    &g_ClassDef_GenericObject,
    &g_ClassDef_Zone,
    // Characters.
    &g_ClassDef_Actor,
    &g_ClassDef_Player,
    // Guns.
    &g_ClassDef_GunServer,
    &g_ClassDef_GunSpawner,
    // Teams, spawning and rounds.
    &g_ClassDef_Team,
    &g_ClassDef_StartPoint,
    &g_ClassDef_SpawnObject,
    &g_ClassDef_SpawnPoint,
    &g_ClassDef_SpawnManager,
    &g_ClassDef_Scenario,
    // The AI's waypoint graph.
    &g_ClassDef_aiWayPoint,
    &g_ClassDef_aiHostageHide,
    // Equipment, projectiles and objectives.
    &g_ClassDef_EquipItemServer,
    &g_ClassDef_EquipItemSpawner,
    &g_ClassDef_GrenadeBase,
    &g_ClassDef_Objective,
    &g_ClassDef_Defend,
    &g_ClassDef_ControlPoint,
    &g_ClassDef_CaptureObject,
    &g_ClassDef_VeryImportantPerson,
    &g_ClassDef_Bomb,
    // Registered volumes and world information.
    &g_ClassDef_Climbable,
    &g_ClassDef_NoPlayerZone,
    &g_ClassDef_Sector,
    &g_ClassDef_Fog,
    &g_ClassDef_NoObjectiveItem,
    &g_ClassDef_Precip,
    &g_ClassDef_SoundEnv,
    &g_ClassDef_WorldInfo,
    &g_ClassDef_Blueprint,
    // AI characters.
    &g_ClassDef_aiPlayer,
    // Breakables, doors, buttons and training scripts.
    &g_ClassDef_Destructible,
    &g_ClassDef_DestructibleModel,
    &g_ClassDef_Script,
    &g_ClassDef_WaitForThreeLAWTriggersHack,
    &g_ClassDef_ScriptCodeSnippet,
    &g_ClassDef_ScriptAnimate,
    &g_ClassDef_BasicButton,
    &g_ClassDef_Button,
    &g_ClassDef_ProgressButton,
    &g_ClassDef_DoorLink,
    &g_ClassDef_BasicDoor,
    &g_ClassDef_SlidingDoor,
    &g_ClassDef_RotatingDoor,
    // Level objects: cameras, zones, ammunition and blasts.
    &g_ClassDef_SecurityCamera,
    &g_ClassDef_NoHostageZone,
    &g_ClassDef_AmmoBox,
    &g_ClassDef_DamageRadius,
    // Trigger and damage volumes, path corners, movers and script orders.
    &g_ClassDef_Trigger,
    &g_ClassDef_Damage,
    &g_ClassDef_PathCorner,
    &g_ClassDef_Mover,
    &g_ClassDef_Moveable,
    &g_ClassDef_ScriptMove,
    &g_ClassDef_ScriptPose,
    &g_ClassDef_ScriptShow,
    &g_ClassDef_ScriptTalk,
    // Lesson targets.
    &g_ClassDef_Lesson2BTarget,
    &g_ClassDef_Lesson3Target,
    &g_ClassDef_LessonST2Target,
    &g_ClassDef_LessonST3Target,
    &g_ClassDef_Lesson3TargetNew,
    // Vehicles, their paths and gunners.
    &g_ClassDef_VehicleNode,
    &g_ClassDef_SpawnVehicleFake,
    &g_ClassDef_Vehicle,
    &g_ClassDef_PhantomGunner,
    &g_ClassDef_SpawnVehicle,
    // Level periphery: logic, props, effects, rotators, speakers and markers.
    &g_ClassDef_Sequencer,
    &g_ClassDef_Counter,
    &g_ClassDef_Prop,
    &g_ClassDef_Translucent,
    &g_ClassDef_DynamicLight,
    &g_ClassDef_Sprite,
    &g_ClassDef_Decal,
    &g_ClassDef_Shaker,
    &g_ClassDef_Vortex,
    &g_ClassDef_PolyGridWave,
    &g_ClassDef_Rotator,
    &g_ClassDef_Speaker,
    &g_ClassDef_SpriteFX,
    &g_ClassDef_lsdNode,
    &g_ClassDef_Message,
    &g_ClassDef_ModelCollisionBox,
};

// One node for each table row, sized from the table so that a new row needs no other change here.
// The list keeps pointers into this array, so it needs static storage.
ClassListNode g_ClassNodes[std::size(kClassTable)];

// Pushes each row at the front: rows A, B, C come out as C, B, A, followed by whatever ClassList
// held before. There is no check for duplicates, so a definition entered twice in the table would
// be listed twice.
struct ClassRegistration {
    ClassRegistration() {
        for (size_t i = 0; i < std::size(kClassTable); ++i) {
            g_ClassNodes[i].m_pClass = kClassTable[i];
            // The old head must be saved before ClassList moves. In the opposite order the node
            // would point to itself, and a walk of the list would never end.
            g_ClassNodes[i].m_pNext = ClassList;
            ClassList = &g_ClassNodes[i];
        }
    }
} g_ClassRegistration;

}  // namespace
