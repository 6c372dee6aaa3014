// Fuzzes the client-message dispatcher: a started server with two clients in
// the world, each player alive and armed, takes random messages from either
// client, interleaved with frames. The world has two teams with spawn
// managers and a two-second round, so rounds end between messages. Nothing
// may crash or trip a sanitizer, no cash may go negative, no health may stop
// being a number, every team's member count must match its members, no
// character may be in two teams, every string handle the messages made must
// be freed by the end, and no run of purchase messages may leave a player
// with more cash and bought value than it had before the run.
//
// Input: records. A tag below 0x20 runs a frame of (tag + 1) hundredths of a
// second; only the first kMaxFrames frame records of an input run (about ten
// seconds at the longest step), since a run's cost grows with its frames and
// long stretches of them mostly repeat the same updates. Any other tag sends
// a message: bit 0 picks the client, bits 1-3 pick an object whose reference
// opens the body (0 none; 1 a usable lever, 2 a planted item, 3 and 4 the
// players, 5-7 player A's first items), then the id byte, a 16-bit
// little-endian length and that many body bytes. Id 255 (which the
// dispatcher never handles) is the harness's own: the first body byte names
// an equipment row whose fresh item goes into the player's hand, so that the
// item messages (0, 20, 24, 25, 27, 34, 44) meet every row.
//
// Bot scene: an input whose first record is an empty id-255 record plays in
// a local game with bots (game type 3) on a world with a small waypoint grid
// and room in the teams. There player A sits on the first team and B on the
// second, with bots of both teams (a commando, a medic and a sniper on the
// first; a commando, a heavy gunner and a recon on the second) added as the
// server does, armed with a rifle and a grenade and spawned, and a hostage;
// so radio commands (210, sub-type 7, any command byte) reach the bots of the
// sender's team. The scene stands on a floor under the stand-in's movement,
// its characters wear character models (the teams play two factions), so
// that bots walk the grid and hit each other. After every record the squads'
// invariant (aiWorldManager::CheckSquads) must hold and every bot must stand
// at a finite position. Only the first kBotSceneMaxFrames frame records run
// there (up to two and a half seconds, past a round's end): every frame
// updates every bot, so there the frames cost most of a run. The two kinds of
// input play in worlds of their own: a run of the other kind builds its world
// anew.
//
// Speed: the shell, its tables, the loaded world and the connected clients are
// built once per process, and a first run of no records goes before the
// checkpoint, so that what the engine makes for the characters and keeps (their
// models and spawn animations) is there for every run. In the plain world each
// run brings the clients into the world and arms them, and afterwards takes out
// everything it made. The bot scene's cast (lever, planted item, players, bots,
// hostage and their items) costs more to make than the records cost to play, so
// it is made once, before the checkpoint, from the state a run would start
// making it from (so its handles, draws and output are those such a run sees;
// what the making printed counts in the first record's digest), and kept: after
// a run only what the run made goes, the AI lists are listed again and the
// radio queue put back. In both worlds the engine is rewound to its checkpoint
// (the kept objects' engine values with it, and a kept object removed during
// the run back in its memory), every kept game object, the world's own and the
// cast, gets its bytes back with what it owns (see ObjectImage), and the
// shell's own fields, the AI world manager and the random source are put back,
// so that a run sees what the first run saw (a client kicked during a run is
// connected again). What the making of a cast looks up (string ids, classes,
// property defaults) is indexed once. A run that leaves the world in a state
// that cannot be put back (a kept character, team or spawn manager gone, a
// projectile still in flight, round state the rewind does not reach, an engine
// string of the run left) has the world built anew before the next run; in the
// bot scene that is rare (none in a minute of fuzzing). Mutations keep an
// input's kind (see LLVMFuzzerCustomMutator), so that fuzzing seldom switches
// worlds. The coverage of a run's making and putting back (the same every run)
// is left out of what libFuzzer counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/equipment_table.h"
#include "common/item_ids.h"
#include "common/player_movement.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "fuzz/fuzz_coverage.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_flags.h"
#include "fuzz/fuzz_folder.h"
#include "object/actor.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/client_messages.h"
#include "object/equip_item_server.h"
#include "object/ai_player.h"
#include "object/ai_services.h"
#include "object/game_server_shell.h"
#include "object/grenade_base.h"
#include "object/gun_server.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/path_cache.h"
#include "object/player.h"
#include "object/scenario_mgr.h"
#include "object/server_seams.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "object/spawning.h"
#include "object/team.h"
#include "object/waypoints.h"

namespace {

constexpr int kMaxFrames = 32;
constexpr int kBotSceneMaxFrames = 8;

// A usable level object the clients may name.
class Lever : public BaseVirtual {};

PropertyDefinition g_NoProps[] = {NoProperty()};
ClassDefinition g_LeverClass = MakeClassDefinition<Lever>("Lever", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// The classes the clients' messages reach, and the match world's.
ClassDefinition* g_Classes[] = {&g_ClassDef_BaseVirtual,  &g_ClassDef_BaseClass,    &g_ClassDef_Actor,
                                &g_ClassDef_Player,       &g_ClassDef_GunServer,    &g_ClassDef_EquipItemServer,
                                &g_ClassDef_GrenadeBase,  &g_LeverClass,            &g_ClassDef_Team,
                                &g_ClassDef_StartPoint,   &g_ClassDef_SpawnObject,  &g_ClassDef_SpawnPoint,
                                &g_ClassDef_SpawnManager, &g_ClassDef_Scenario,   &g_ClassDef_aiPlayer,
                                &g_ClassDef_aiWayPoint};

constexpr uint8_t kHoldRowCommand = 255;

// Whether the input plays the bot scene: its first record an empty id-255 record.
bool IsBotScene(const uint8_t* data, size_t size) {
    return size >= 4 && data[0] >= 0x20 && data[1] == kHoldRowCommand && data[2] == 0 && data[3] == 0;
}

ObjectEntryPoints* Create(standin::ServerEngine& engine, const char* className, const Vector3& pos = Vector3()) {
    ObjectCreateRecord record;
    record.Reset();
    record.m_Pos = pos;
    ObjectEntryPoints* object = engine.CreateObject(engine.GetClass(className), &record);
    if (object == nullptr) std::abort();
    return object;
}

// Alive, with a rifle in hand and a pistol, a grenade, a LAW, a timed charge
// and a knife; a bot of the scene only with the rifle and the grenade beside
// its own loadout (fewer objects a run).
void Arm(standin::ServerEngine& engine, Actor* player, std::vector<ObjectHandle>* objects, bool few = false) {
    static constexpr uint32_t kGuns[] = {20u, 1u};
    static constexpr uint32_t kEquipment[] = {ITEM_FRAG_GRENADE, ITEM_LAW, ITEM_TIMED_C4, ITEM_KNIFE};
    player->SetLifeState(3);
    InventoryServer* inventory = player->GetInventory();
    for (uint32_t row : std::span(kGuns, few ? 1 : std::size(kGuns))) {
        auto* gun = dynamic_cast<GunServer*>(Create(engine, "GunServer"));
        if (gun == nullptr) std::abort();
        gun->SetItem(row, 0);
        inventory->AddItem(gun);
        objects->push_back(gun->m_hObject);
    }
    for (uint32_t id : std::span(kEquipment, few ? 1 : std::size(kEquipment))) {
        auto* item = dynamic_cast<EquipItemServer*>(Create(engine, "EquipItemServer"));
        if (item == nullptr) std::abort();
        item->SetItemId(id);
        inventory->AddItem(item);
        objects->push_back(item->m_hObject);
    }
    inventory->SelectSlotNow(INV_PRIMARY_WEAPON);
}

// A fresh item of the equipment row in the player's hand; when no slot takes
// it, the grenade, equipment, knife and objective slots are emptied in turn.
void Hold(standin::ServerEngine& engine, Player* player, uint8_t row) {
    auto* item = dynamic_cast<EquipItemServer*>(Create(engine, "EquipItemServer"));
    if (item == nullptr) std::abort();
    item->SetItemId(kItemFirstEquipmentId + row % EquipmentTable::kRowCount);
    InventoryServer* inventory = player->GetInventory();
    uint8_t slot = inventory->AddItem(item);
    for (int32_t s = INV_GRENADE1; slot == INV_NOTHING && s <= INV_OBJECTIVE_ITEM; ++s) {
        if (ItemBase* old = inventory->RemoveItem(s)) engine.RemoveObject(old->m_hObject);
        slot = inventory->AddItem(item);
    }
    if (slot == INV_NOTHING) {
        engine.RemoveObject(item->m_hObject);
        return;
    }
    inventory->SelectSlotNow(slot);
}

void CheckPlayer(Player* player) {
    if (player == nullptr) return;
    if (player->GetCash() < 0) std::abort();
    if (!std::isfinite(player->GetHealth())) std::abort();
    int32_t teams = 0;
    for (int32_t id = 0; id < Team::kTeamSlots; ++id)
        if (Team* team = TeamMgr::GetTeam(id); team && team->IsMember(player)) ++teams;
    if (teams > 1) std::abort();
}

// Purchase messages (55-59) move cash and bought value between each other:
// a run of them never leaves a player worth more than before it. Worn armour
// counts at what changing it pays back; that is its share of the inventory
// value plus the class armour's price, which no purchase changes, for the
// specialties the inventory value counts armour for, and the only measure of
// it for the others (no specialty, vip, intelligence officer).
bool IsPurchase(uint8_t id) { return id >= 55 && id <= 59; }
int64_t Worth(Player* player) {
    int64_t worth = static_cast<int64_t>(player->GetCash()) + player->GetArmourRefund();
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot)
        worth += Actor::GetItemValue(player->GetInventory()->GetItem(slot));
    return worth;
}

// A team's count is the number of characters in its slots.
void CheckTeams() {
    for (int32_t id = 0; id < Team::kTeamSlots; ++id) {
        Team* team = TeamMgr::GetTeam(id);
        if (!team) continue;
        int32_t members = 0;
        for (CharacterBase* member : team->m_Members) members += member ? 1 : 0;
        if (members != team->GetPlayerCount()) std::abort();
    }
}

// Two teams, each with an insertion manager and a reinforcement group, and a
// two-second round. The bot scene's teams have room for its bots, and its
// world a three-by-three grid of waypoints 150 apart for their routes.
std::vector<standin::WorldObjectDesc> FuzzMatchWorld(bool bots) {
    std::vector<standin::WorldObjectDesc> world;
    for (const char* side : {"0", "1"}) {
        const std::string in = std::string("In") + side, wave = std::string("Wave") + side;
        world.push_back({"Team", {{"Name", std::string("Team") + side}, {"TeamID", side}, {"MaxPlayers", bots ? "8" : "1"},
                                  {"InitialSpawn", in}, {"TTD1", wave}}});
        if (bots) world.back().properties.push_back({"Affiliation", side[0] == '0' ? "SAS" : "Delta"});
        world.push_back({"SpawnManager", {{"Name", in}, {"Time", "1"}, {"DeployTime", "1"}}});
        world.push_back({"SpawnManager", {{"Name", wave}, {"Time", "1"}, {"DeployTime", "0"}, {"Active", "1"}}});
        world.push_back({"SpawnPoint", {{"Name", in + "P"}, {"AttachToSpawnManager", in}}});
        world.push_back({"SpawnPoint", {{"Name", wave + "P"}, {"AttachToSpawnManager", wave}}});
    }
    world.push_back({"StartPoint", {{"Name", "Start"}}});
    world.push_back({"Scenario", {{"Name", "Short"}, {"ScenarioTime", "2"}}});
    for (int k = 0; bots && k < 9; ++k) {
        const std::string at = std::to_string(150 * (k % 3 - 1)) + " 10 " + std::to_string(150 * (k / 3));
        world.push_back({"aiWayPoint", {{"Name", "wp" + std::to_string(k)}, {"Pos", at}, {"Radius", "100"}}});
    }
    return world;
}

// Two factions with the lines the server reads.
std::string FactionsText() {
    std::string text = "AFFILIATION_VERSION 1.5\nNUM_KN_AFFILIATIONS 2\n";
    for (const char* name : {"SAS", "Delta"}) {
        text += std::string("KN_Affiliations\n{\n  ID ") + (name[0] == 'S' ? "0" : "1") + "\n  Name \"" + name +
                "\"\n  ModelName \"/Models/Characters/" + name + "\"\n  SkinName \"/Skins/Characters/" + name +
                "\"\n  Flag \"/Interface/Flags/" + name + ".dtx\"\n  GroupPhoto \"/Interface/GroupPhotos/" + name + "\"\n";
        for (const char* cls : {"COMMANDO", "RECON", "HEAVYGUNNER", "SNIPER", "MEDIC", "DEMOMAN", "VIP"})
            text += std::string("  Info ") + cls + " 0 0 212 70 196 70 EC_GREEN 230 60 200 VAM_TYPEA 0;\n";
        text += "}\n";
    }
    return text;
}

// The bot scene's characters, made by each run: bots as the server adds them
// (team, specialty, where they spawn) and a hostage placed as a level does.
struct SceneBot {
    int32_t team;
    int32_t specialty;  // 0 commando, 1 recon, 2 heavy gunner, 3 sniper, 4 medic
    Vector3 at;
};
constexpr SceneBot kSceneBots[] = {
    {0, 0, Vector3(-150.0f, 57.0f, 0.0f)},   {0, 4, Vector3(-100.0f, 57.0f, 60.0f)},
    {0, 3, Vector3(-150.0f, 57.0f, 300.0f)}, {1, 0, Vector3(150.0f, 57.0f, 0.0f)},
    {1, 2, Vector3(100.0f, 57.0f, 60.0f)},   {1, 1, Vector3(150.0f, 57.0f, 300.0f)},
};

void MakeBotScene(standin::ServerEngine& engine, GameServerShell* shell, Player* const players[2],
                  std::vector<ObjectHandle>* bots) {
    for (int32_t team = 0; team < 2; ++team) TeamMgr::JoinTeam(team, players[team]);
    std::vector<ObjectHandle> items;
    for (const SceneBot& scene : kSceneBots) {
        if (!shell->AddBot(scene.team, scene.specialty)) std::abort();
        aiPlayer* bot = nullptr;  // the one not yet in the scene
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c && !bot; c = ObjectLists::NextPlayer(c))
            if (auto* ai = dynamic_cast<aiPlayer*>(c); ai && std::find(bots->begin(), bots->end(), ai->m_hObject) == bots->end())
                bot = ai;
        if (bot == nullptr) std::abort();
        // As a team spawns a character at its start point, at the scene's place.
        Arm(engine, bot, &items, true);  // alive and armed
        bot->SetSpawnPosition(scene.at.x, scene.at.y, scene.at.z);
        bot->Teleport(scene.at, Rotation());
        bot->Spawn();
        bots->push_back(bot->m_hObject);
    }
    const ObjectHandle hostage = engine.CreateWorldObject(
        {"aiPlayer",
         {{"Name", "Hostage"}, {"AIType", "Hostage"}, {"Pos", "0 57 150"}, {"AlliedTeam", "Team0"},
          {"ModelName", "Models/Characters/Hostage.abc"}}});
    auto* ai = hostage ? dynamic_cast<aiPlayer*>(engine.HandleToObject(hostage)) : nullptr;
    if (ai == nullptr) std::abort();
    ai->CreateControllers();
    bots->push_back(hostage);
}

// The squads hold together and no AI character still in the world leaves the numbers.
void CheckBots(standin::ServerEngine& engine, const std::vector<ObjectHandle>& bots) {
    const std::string squads = aiWorldManager::CheckSquads();
    if (!squads.empty()) {
        std::fprintf(stderr, "squads: %s\n", squads.c_str());
        std::abort();
    }
    for (ObjectHandle handle : bots) {
        const auto* bot = dynamic_cast<const aiPlayer*>(engine.HandleToObject(handle));
        if (bot == nullptr) continue;
        const Vector3& at = bot->m_Position;
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) std::abort();
    }
}

// What the making of a kept cast printed: its first record's output, as if
// the cast were made by the run.
struct Output {
    std::vector<std::string> lines;
    std::vector<std::string> errors;
};

// What a record left behind, for the determinism check; `before` comes first.
void AddOutput(knfuzz::Digest& digest, standin::Core& core, const Output* before = nullptr) {
    for (const standin::SentMessage& sent : core.SentMessages()) {
        digest.Add(sent.id);
        digest.Add(sent.flags);
        digest.Add(sent.bytes.data(), sent.bytes.size());
        digest.Add(sent.recipients.size());
    }
    if (before)
        for (const std::string& line : before->lines) digest.Add(line);
    for (const std::string& line : core.ConsoleLines()) digest.Add(line);
    if (before)
        for (const std::string& error : before->errors) digest.Add(error);
    for (const standin::ReportedError& error : core.Errors()) digest.Add(error.text);
}

// Every object of the world, active or not.
std::vector<ObjectHandle> LiveObjects(standin::ServerEngine& engine) {
    std::vector<ObjectHandle> objects;
    for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o)) objects.push_back(o);
    for (ObjectHandle o = engine.GetNextInactiveObject(nullptr); o; o = engine.GetNextInactiveObject(o))
        objects.push_back(o);
    return objects;
}

// More of the cast for the determinism check: each object's engine values and
// each character's state and what it holds.
void AddCast(knfuzz::Digest& digest, standin::ServerEngine& engine, const std::vector<ObjectHandle>& objects,
             const std::vector<ObjectHandle>& bots) {
    auto addHandle = [&digest](ObjectHandle handle) { digest.Add(reinterpret_cast<uintptr_t>(handle)); };
    for (const std::vector<ObjectHandle>* list : {&objects, &bots})
        for (ObjectHandle handle : *list) {
            standin::ObjectInfo info;
            if (!engine.GetCore().Inspect(handle, &info)) {
                digest.Add(-1);
                continue;
            }
            for (float f : {info.pos.x, info.pos.y, info.pos.z, info.rot.x, info.rot.y, info.rot.z, info.rot.w,
                            info.velocity.x, info.velocity.y, info.velocity.z})
                digest.Add(f);
            for (uint32_t word : {info.flags0, info.flags1, info.userFlags, info.renderFlags, uint32_t{info.active}})
                digest.Add(word);
            digest.Add(info.model);
            ObjectEntryPoints* object = engine.HandleToObject(handle);
            if (const auto* item = dynamic_cast<const ItemBase*>(object)) {
                digest.Add(item->GetItemId());
                digest.Add(item->GetOwner() != nullptr);
            }
            const auto* actor = dynamic_cast<const Actor*>(object);
            if (actor == nullptr) continue;
            for (float f : {actor->m_Health, actor->m_HealLimit, actor->m_Pitch, actor->m_Yaw, actor->m_Accuracy})
                digest.Add(f);
            for (int32_t value : {actor->m_LifeState, actor->m_Team, actor->m_Specialty, actor->m_PlayerIndex,
                                  actor->m_Cash, actor->m_Frags, actor->m_Deaths, actor->m_Assists,
                                  actor->m_TeamKills, actor->m_Followers.Count(), actor->m_DamageDecals.Count()})
                digest.Add(value);
            const InventoryServer* inventory = actor->GetInventory();
            digest.Add(inventory->GetCurrentSlot());
            for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
                const ItemBase* item = inventory->GetItem(slot);
                digest.Add(item ? static_cast<int64_t>(item->GetItemId()) : -1);
            }
            const auto* ai = dynamic_cast<const aiPlayer*>(actor);
            if (ai == nullptr) continue;
            for (int32_t value : {ai->m_State, ai->m_CurrentNode, ai->m_NextNode, ai->m_GoalNode, ai->m_TrailCount,
                                  ai->m_NearbyCount, ai->m_Speaking, ai->m_Retreating, ai->m_Following})
                digest.Add(value);
            for (float f : {ai->m_StateTime, ai->m_Courage, ai->m_NextReaction, ai->m_AimRotation.y})
                digest.Add(f);
            digest.Add(ai->m_Desired);
            digest.Add(ai->m_PendingEvents);
            for (ObjectHandle linked : {ai->m_hLeader, ai->m_hAttackTarget, ai->m_hChaseTarget, ai->m_hFollowed})
                addHandle(linked);
        }
}

// Every live object's engine values at a run's end, for the determinism check.
void AddWorld(knfuzz::Digest& digest, standin::ServerEngine& engine) {
    for (ObjectHandle o : LiveObjects(engine)) {
        standin::ObjectInfo info;
        if (!engine.GetCore().Inspect(o, &info)) continue;
        digest.Add(reinterpret_cast<uintptr_t>(o));
        for (float f : {info.pos.x, info.pos.y, info.pos.z, info.velocity.x, info.velocity.y, info.velocity.z})
            digest.Add(f);
        for (uint32_t word : {info.flags0, info.flags1, info.userFlags}) digest.Add(word);
        digest.Add(info.model);
    }
}

// The round and team state the world's own objects and the round rules keep
// between runs. After a run the objects get their bytes back and the round
// rules start as at level start: a world whose state then differs from the
// checkpoint's is built anew.
std::vector<float> RoundState(standin::ServerEngine& engine) {
    std::vector<float> state;
    auto addTimer = [&state](const GameTimer& timer) {
        state.insert(state.end(), {timer.m_StartTime, timer.m_Duration, static_cast<float>(timer.m_Active)});
    };
    for (int32_t i = 0; i < Team::kTeamSlots; ++i) {
        const ScenarioMgr::TeamStats& stats = ScenarioMgr::GetTeamStats(i);
        for (int32_t value : {stats.m_Kills, stats.m_Deaths, stats.m_TeamKills, stats.m_Assists})
            state.push_back(static_cast<float>(value));
        const Team* team = TeamMgr::GetTeam(i);
        if (team == nullptr) continue;
        for (int32_t value : {team->m_Won, team->m_RoundsWon, team->m_RoundsLost, team->m_ConsecutiveLosses,
                              int32_t{team->m_ConsecutiveWins}, team->m_MemberCount, team->m_InitialPhase,
                              team->m_CurrentGroup, team->m_RequestedGroup, team->m_VIPTeam,
                              int32_t{team->m_pIntelOfficer != nullptr}, int32_t{team->m_pVIPPlayer != nullptr}})
            state.push_back(static_cast<float>(value));
    }
    for (int32_t value : {int32_t{ScenarioMgr::IsRoundRunning()}, int32_t{ScenarioMgr::IsEndDelay()},
                          int32_t{ScenarioMgr::IsRoundOver()}, ScenarioMgr::GetWinningTeam(),
                          ScenarioMgr::GetRoundsSinceSwitch(), int32_t{ScenarioMgr::IsAutoBalancePending()},
                          ScenarioMgr::GetObjectiveCount()})
        state.push_back(static_cast<float>(value));
    addTimer(ScenarioMgr::Get());
    const ClassHandle spawnClass = engine.GetClass("SpawnManager");
    for (ObjectHandle o : LiveObjects(engine)) {  // inactive managers too
        if (!UTIL_IsKindOf(o, spawnClass)) continue;
        const auto* spawn = dynamic_cast<const SpawnManager*>(engine.HandleToObject(o));
        if (spawn == nullptr) continue;
        for (int32_t value : {spawn->m_Active, spawn->m_Armed, spawn->m_Waiting, spawn->m_Time, spawn->m_DeployTime})
            state.push_back(static_cast<float>(value));
        for (const GameTimer* timer : {&spawn->m_WaveTimer, &spawn->m_DeployTimer, &spawn->m_CountdownTimer})
            addTimer(*timer);
    }
    return state;
}

// Bit for bit, so that a NaN equals itself.
bool SameState(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Bot worlds built anew because a run left one that could not be put back,
// and the runs there (KN_FUZZ_REBUILDS names a file they go to at exit).
int64_t g_Rebuilds = 0, g_BotRuns = 0;

// The module's state at process start: a world built anew starts from it.
const RandomState g_StartRandom = g_RandomState;

// What the records play with: the lever, a planted item, the players and
// their items, and in the bot scene its bots and hostage.
struct Cast {
    std::vector<ObjectHandle> objects;  // the ones a message may name
    Player* players[2] = {};
    std::vector<ObjectHandle> bots;
};

// A kept game object's bytes, put back after each run: every field a run can
// change, whatever the class, without a list of them. What a character owns
// outside its bytes is handled here: its controllers and their animation
// trackers are kept by value too, its followers and wound decals are emptied
// and listed again, the points of its trail store copied back into it (a
// store made since goes). Lists that hold what the level made (a team's
// nodes, a manager's spawn objects) are only read during a run: they must be
// as they were, or the object cannot be put back. An object removed during
// the run is back in its memory after the engine's rewind and gets its bytes
// back like the others, unless it owned more than its bytes (a character, a
// team, a spawn manager): its destructor freed that. This rests on the game's
// objects keeping their state in fixed fields: a member that owns heap memory
// (a vector, a string) needs handling here like the ones above, or its bytes
// put back point at memory the run freed, which AddressSanitizer reports.
class ObjectImage {
    static const ClassDefinition* ClassOf(standin::ServerEngine& engine, ObjectHandle handle) {
        return reinterpret_cast<const ClassDefinition*>(engine.GetObjectClass(handle));
    }

public:
    ObjectImage(standin::ServerEngine& engine, ObjectHandle handle)
        : m_Handle(handle),
          m_Object(engine.HandleToObject(handle)),
          m_Actor(dynamic_cast<Actor*>(m_Object)),
          m_Ai(dynamic_cast<aiPlayer*>(m_Object)),
          m_Start(static_cast<unsigned char*>(dynamic_cast<void*>(m_Object))),
          m_Bytes(m_Start, m_Start + ClassOf(engine, handle)->m_ClassObjectSize) {
        if (m_Actor) {
            m_Owned = Owned(*m_Actor);
            if (m_Actor->m_DamageDecals.Count() != 0) std::abort();  // none before a run
            for (int32_t i = 0; i < m_Actor->m_Followers.Count(); ++i)
                m_Followers.push_back(m_Actor->m_Followers.GetAt(i));
            AddPart(m_Actor->m_pMovement);
            AddPart(m_Actor->m_pAnimController);
            AddPart(m_Actor->m_pVolumeQuery);
            AddPart(m_Actor->m_pNodeControl);
            if (m_Actor->m_pAnimController) {
                AddPart(m_Actor->m_pAnimController->GetMainTracker());
                AddPart(m_Actor->m_pAnimController->GetUpperTracker());
            }
        }
        if (m_Ai && m_Ai->m_TrailStore) {
            m_TrailAt = m_Ai->m_TrailStore.get();
            m_Trail.assign(m_TrailAt, m_TrailAt + aiPlayer::kMaxTrailPoints);
        }
        if (auto* team = dynamic_cast<Team*>(m_Object)) m_Fixed = Bytes(team->m_Nodes);
        if (auto* spawn = dynamic_cast<SpawnManager*>(m_Object)) m_Fixed = Bytes(spawn->m_SpawnObjects);
    }

    // Whether Put can follow the engine's rewind: what the object owns is
    // still where it was.
    bool CanPut(standin::ServerEngine& engine) const {
        const bool owns = m_Actor || !m_Fixed.empty();
        if (owns && engine.HandleToObject(m_Handle) != m_Object) return false;
        if (m_Actor && Owned(*m_Actor) != m_Owned) return false;
        if (m_Ai && !m_Trail.empty() && m_Ai->m_TrailStore.get() != m_TrailAt) return false;
        return std::equal(m_Fixed.begin(), m_Fixed.end(), m_Start + m_FixedAt);
    }

    void Put() {
        if (m_Ai && m_Trail.empty()) m_Ai->m_TrailStore.reset();
        if (m_Actor) {
            m_Actor->m_Followers.Clear();
            m_Actor->m_DamageDecals.Release();
        }
        std::memcpy(m_Start, m_Bytes.data(), m_Bytes.size());
        if (m_Actor) {
            new (&m_Actor->m_Followers) PtrList();
            new (&m_Actor->m_DamageDecals) DamageDecalList();
            for (void* follower : m_Followers) m_Actor->m_Followers.Insert(follower);
        }
        if (m_Ai && !m_Trail.empty()) std::copy(m_Trail.begin(), m_Trail.end(), m_Ai->m_TrailStore.get());
        for (Part& part : m_Parts) std::memcpy(part.at, part.bytes.data(), part.bytes.size());
    }

private:
    // A character's controllers and trackers, made once and kept by value.
    static std::array<const void*, 6> Owned(const Actor& actor) {
        const AnimController* anim = actor.m_pAnimController;
        return {actor.m_pMovement, anim, actor.m_pVolumeQuery, actor.m_pNodeControl,
                anim ? anim->GetMainTracker() : nullptr, anim ? anim->GetUpperTracker() : nullptr};
    }

    // What the object points to and owns for its whole life, kept by value.
    struct Part {
        unsigned char* at;
        std::vector<unsigned char> bytes;
    };
    template <class T>
    void AddPart(T* part) {
        if (part == nullptr) return;
        auto* at = reinterpret_cast<unsigned char*>(part);
        m_Parts.push_back({at, {at, at + sizeof(T)}});
    }

    template <class T>
    std::vector<unsigned char> Bytes(const T& member) {
        const auto* at = reinterpret_cast<const unsigned char*>(&member);
        m_FixedAt = static_cast<size_t>(at - m_Start);
        return {at, at + sizeof(T)};
    }

    ObjectHandle m_Handle;
    ObjectEntryPoints* m_Object;
    Actor* m_Actor;   // a character's followers, decals and controllers
    aiPlayer* m_Ai;   // an AI character's trail
    unsigned char* m_Start;  // the most derived object's
    std::vector<unsigned char> m_Bytes;
    std::vector<void*> m_Followers;
    std::array<const void*, 6> m_Owned = {};  // Owned() at the checkpoint
    std::vector<TrailPoint> m_Trail;
    const TrailPoint* m_TrailAt = nullptr;
    std::vector<Part> m_Parts;
    std::vector<unsigned char> m_Fixed;  // a level-made list's bytes
    size_t m_FixedAt = 0;
};

class World;
Cast MakeCast(World& world);
void Run(World& world, const Cast* kept, const uint8_t* data, size_t size, knfuzz::Digest& digest);

// The started server every run begins from. The shell's fields are kept as a
// copy whose destructor never runs (it would release the module's tables).
class World {
public:
    World(const knfuzz::TempFolder& folder, bool withBots) : bots(withBots) {
        // A fresh AI world manager, made before the draws start from their
        // first state; its reseeds read a fixed clock, so they repeat.
        UTIL_SetSeedClock([] { return 1u; });
        aiWorldManager::Shutdown();
        aiWorldManager::GetBotSight();
        g_RandomState = g_StartRandom;
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        engine.RegisterClasses(g_Classes, static_cast<int>(std::size(g_Classes)));
        std::filesystem::create_directories(folder.folder / "kestrane/logs");
        // The bot scene's level adds no bots of its own (each run adds its
        // scene's) and its teams play two factions, whose character models
        // the stand-in gives a body and hit boxes. Written for both worlds,
        // so that the module's faction table is the same whichever comes first.
        folder.Write("kestrane/attributes/singleplayer.txt",
                     "NUM_SP_MISSIONS 1\nKN_SPMission\n{\n  teamID 0\n  mapname \"worlds/fuzz\"\n}\n");
        folder.Write("kestrane/attributes/affiliation.txt", FactionsText());
        engine.GetCore().SetDataRoot(folder.folder.string());
        engine.GetCore().SetWriteRoot(folder.folder.string());
        if (withBots) {  // the bots walk: a floor and the stand-in's movement
            engine.GetCore().AddFloor(0.0f);
            engine.GetCore().SetWorldPhysics(true);
        }
        folder.InFolder([this, withBots] {
            shell = new GameServerShell();
            engine.SetShell(shell);
            standin::StartRecordFields fields;
            fields.worldPath = "worlds/fuzz";
            fields.gameType = withBots ? 3 : 0;  // the bot scene: a local game with bots
            engine.LoadWorld(standin::BuildStartRecord(fields), FuzzMatchWorld(withBots));
            clients[0] = engine.AddClient(1, "Alpha");
            clients[1] = engine.AddClient(2, "Bravo");
            // The level start (the graph read, its waypoints taken out) before the checkpoint.
            if (withBots) engine.RunFrame(0.01f);
        });
        if (clients[0] == nullptr || clients[1] == nullptr) std::abort();
        worldObjects = LiveObjects(engine);
        std::sort(worldObjects.begin(), worldObjects.end());
        // A first run of no records before the checkpoint: what the engine
        // makes for a run's characters and keeps (their models, the
        // animations asked at spawn) is made once, not by every run.
        static constexpr uint8_t kBotSceneOnly[] = {0x20, kHoldRowCommand, 0, 0};
        worldStrings = engine.GetCore().StringMark();
        folder.InFolder([&] {
            knfuzz::Digest unused;
            Run(*this, nullptr, kBotSceneOnly, withBots ? sizeof(kBotSceneOnly) : 0, unused);
            TakeOut();
        });
        CheckStrings();
        if (!Emptied()) std::abort();
        ServerSoundUtil::Reset();
        standin::Core& core = engine.GetCore();
        core.ClearSentMessages();
        core.ClearConsoleLines();
        core.ClearErrors();
        core.SetRecording(false);
        // The bot scene's cast is made here, from the state every run of the
        // other world starts from, and kept: each run starts with it as made.
        if (withBots) {
            folder.InFolder([&] { cast = MakeCast(*this); });
            castOutput.lines = core.ConsoleLines();
            for (const standin::ReportedError& error : core.Errors()) castOutput.errors.push_back(error.text);
            core.ClearConsoleLines();
            core.ClearErrors();
        }
        shellCopy = new (shellBytes) GameServerShell(*shell);
        random = g_RandomState;
        manager = std::make_unique<aiWorldManager>(aiWorldManager::Snapshot());
        sound = ServerSoundUtil::Snapshot();
        castStrings = core.StringMark();
        engine.Checkpoint();
        roundState = RoundState(engine);
        keptObjects = LiveObjects(engine);
        std::sort(keptObjects.begin(), keptObjects.end());
        for (ObjectHandle o : keptObjects)
            if (engine.HandleToObject(o) != nullptr) images.emplace_back(engine, o);
        if (withBots) {
            lists = CharacterLists();
            for (CharacterBase* c = ObjectLists::NextBot(nullptr, true); c; c = ObjectLists::NextBot(c, true))
                listedBots.push_back(c);
            for (CharacterBase* c = ObjectLists::NextNpc(nullptr, true); c; c = ObjectLists::NextNpc(c, true))
                listedNpcs.push_back(c);
        }
    }
    ~World() {
        for (ClientHandle client : clients)
            if (engine.IsClientLive(client)) engine.RemoveClient(client);
        engine.SetShell(nullptr);
        delete shell;
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Takes out what the run made and puts the world back; false when it
    // cannot be put back and must be built anew.
    bool Restore() {
        if (bots) return RestoreCast();
        TakeOut();
        CheckStrings();
        if (!Emptied() || !CanPut() || !engine.Rewind()) return false;
        for (ObjectImage& image : images) image.Put();
        return PutBack();
    }

    const bool bots;
    standin::ServerEngine engine;
    GameServerShell* shell = nullptr;
    std::unique_ptr<aiWorldManager> manager;  // its state once the world was built
    ClientHandle clients[2] = {};
    Cast cast;           // the bot scene's, kept
    Output castOutput;   // what its making printed

private:
    // The module's state and the shell's fields back as at the checkpoint.
    bool PutBack() {
        ScenarioMgr::Clear();  // the round rules start as at level start
        ScenarioMgr::Init();
        if (!SameState(RoundState(engine), roundState)) return false;
        *shell = *shellCopy;
        for (IntelWaypoints& waypoints : g_TeamIntelWaypoints) waypoints.Clear();  // empty since the world loaded
        aiWorldManager::RestoreSnapshot(*manager);
        ServerSoundUtil::RestoreSnapshot(sound);  // the bots' queued radio calls
        g_RandomState = random;
        return true;
    }

    // The bot world: what the run made goes, the engine is rewound and the
    // kept objects' bytes are put back. A world that cannot be (a kept
    // character gone, a grenade in flight, a character that left its list or
    // index, an engine string of the run left) is taken out as the other
    // world's and built anew.
    bool RestoreCast() {
        ObjectLists::ClearDroppedObjects();
        for (ObjectHandle o : LiveObjects(engine))
            if (!std::binary_search(keptObjects.begin(), keptObjects.end(), o)) engine.RemoveObject(o);
        engine.GetCore().FlushRemovals();
        const bool intact = CanPut();
        if (intact) Relist();
        if (!intact || engine.GetCore().LiveStringsSince(castStrings) != 0 || CharacterLists() != lists ||
            ObjectLists::NextGrenade(nullptr) != nullptr || !engine.Rewind()) {
            TakeOut();
            CheckStrings();
            return false;
        }
        for (ObjectImage& image : images) image.Put();
        if (PutBack()) return true;
        TakeOut();
        CheckStrings();
        return false;
    }

    // Once everything the run and the cast made is out, every engine string
    // made since the world was loaded must have been freed.
    void CheckStrings() const {
        if (engine.GetCore().LiveStringsSince(worldStrings) != 0) std::abort();  // a leaked handle
    }

    bool CanPut() {
        return std::all_of(images.begin(), images.end(), [this](const ObjectImage& i) { return i.CanPut(engine); });
    }

    // The bots and the other AI characters listed again as at the checkpoint:
    // a character that dies leaves its list and one that spawns joins its end.
    void Relist() {
        ObjectLists::ClearBots();
        std::vector<CharacterBase*> npcs;
        for (CharacterBase* c = ObjectLists::NextNpc(nullptr, true); c; c = ObjectLists::NextNpc(c, true))
            npcs.push_back(c);
        for (CharacterBase* c : npcs) ObjectLists::RemoveNpc(c);
        for (CharacterBase* c : listedBots) ObjectLists::AddBot(c);
        for (CharacterBase* c : listedNpcs) ObjectLists::AddNpc(c);
    }

    // Who the lists, the client index table and the bot names hold, in order.
    static std::vector<const void*> CharacterLists() {
        std::vector<const void*> held;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) held.push_back(c);
        held.push_back(nullptr);
        for (CharacterBase* c = ObjectLists::NextBot(nullptr, true); c; c = ObjectLists::NextBot(c, true))
            held.push_back(c);
        held.push_back(nullptr);
        for (CharacterBase* c = ObjectLists::NextNpc(nullptr, true); c; c = ObjectLists::NextNpc(c, true))
            held.push_back(c);
        held.push_back(nullptr);
        for (int32_t i = 0; i < kClientIndexCount; ++i) held.push_back(ClientIndexTable::GetPlayer(i));
        for (int32_t i = 0; i < aiPlayer::kBotNameCount; ++i)
            held.push_back(reinterpret_cast<const void*>(uintptr_t{aiPlayer::IsBotNameUsed(i)}));
        return held;
    }

    // Takes out what a run made: the clients leave, the run's objects go.
    void TakeOut() {
        for (ClientHandle client : clients) engine.LeaveWorld(client);
        // The scene's characters leave as a player does: their index given
        // back, out of the lists, their team and every link.
        std::vector<Actor*> characters;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            if (auto* ai = dynamic_cast<aiPlayer*>(c)) characters.push_back(ai);
        for (Actor* character : characters) {
            ObjectLists::RemovePlayer(character);
            ClientIndexTable::Release(character->GetPlayerIndex(), character);
            character->ResetLinks();
        }
        ObjectLists::ClearDroppedObjects();
        for (ObjectHandle o : LiveObjects(engine))
            if (!std::binary_search(worldObjects.begin(), worldObjects.end(), o)) engine.RemoveObject(o);
        engine.GetCore().FlushRemovals();
        // The plain world's level start runs in its first run's first frame
        // and makes the path graph: each run makes it anew, as the first did
        // (and notes anew a cache file it cannot write).
        if (!bots) {
            aiPathCache::Free();
            aiPathCache::ForgetWriteFailure();
        }
    }
    // No grenade and no character left in the lists.
    static bool Emptied() {
        return ObjectLists::NextGrenade(nullptr) == nullptr && ObjectLists::NextPlayer(nullptr) == nullptr;
    }

    alignas(GameServerShell) unsigned char shellBytes[sizeof(GameServerShell)];
    const GameServerShell* shellCopy = nullptr;
    RandomState random;
    ServerSoundUtil::State sound;
    uint64_t worldStrings = 0;  // string marks: once the world was loaded
    uint64_t castStrings = 0;   // and at the checkpoint (with the bot scene's cast)
    std::vector<ObjectHandle> worldObjects;  // the world's own objects, sorted
    std::vector<ObjectHandle> keptObjects;   // and the bot scene's kept cast, sorted
    std::vector<ObjectImage> images;         // of every game object of those
    std::vector<const void*> lists;          // CharacterLists() at the checkpoint
    std::vector<CharacterBase*> listedBots, listedNpcs;  // the AI lists then
    std::vector<float> roundState;
};

Cast MakeCast(World& world) {
    standin::ServerEngine& engine = world.engine;
    Cast cast;
    std::vector<ObjectHandle>& objects = cast.objects;
    auto* lever = Create(engine, "Lever", Vector3(0.0f, 55.0f, 80.0f));
    engine.SetObjectUserFlags(lever->m_hObject, UF_USABLE);
    objects.push_back(lever->m_hObject);
    objects.push_back(Create(engine, "GrenadeBase")->m_hObject);
    Player** players = cast.players;
    for (int i = 0; i < 2; ++i) {
        engine.EnterWorld(world.clients[i]);
        players[i] = ClientMessages::GetPlayer(world.clients[i]);
        if (players[i] == nullptr) std::abort();
        objects.push_back(players[i]->m_hObject);
    }
    for (Player* player : cast.players) Arm(engine, player, &objects);
    if (world.bots) MakeBotScene(engine, world.shell, players, &cast.bots);
    return cast;
}

// One run: the cast (the bot world's is made once and kept, see World), then
// the records; what it observed goes into the digest.
void Run(World& world, const Cast* kept, const uint8_t* data, size_t size, knfuzz::Digest& digest) {
    standin::ServerEngine& engine = world.engine;
    standin::Core& core = engine.GetCore();
    Cast made;
    if (kept == nullptr) made = MakeCast(world);
    knfuzz::DropCoverage();
    const Cast& cast = kept ? *kept : made;
    const std::vector<ObjectHandle>& objects = cast.objects;
    const std::vector<ObjectHandle>& bots = cast.bots;
    Player* const* players = cast.players;
    const ClientHandle* clients = world.clients;

    // Sends are recorded only for the determinism check: recording costs time.
    const bool observe = knfuzz::Digest::Enabled();
    core.SetRecording(observe);
    size_t at = 0;
    int frames = 0;
    const int maxFrames = world.bots ? kBotSceneMaxFrames : kMaxFrames;
    bool inPurchases = false;
    bool atFirst = true;
    int64_t worthBefore[2] = {};
    while (at < size) {
        const uint8_t tag = data[at++];
        const bool purchase = tag >= 0x20 && at < size && IsPurchase(data[at]);
        if (purchase && !inPurchases)
            for (int i = 0; i < 2; ++i) worthBefore[i] = engine.IsClientLive(clients[i]) ? Worth(players[i]) : 0;
        inPurchases = purchase;
        if (tag < 0x20) {
            if (frames++ < maxFrames) engine.RunFrame(static_cast<float>(tag + 1) * 0.01f);
        } else {
            if (at + 3 > size) break;
            const int who = tag & 1;
            const size_t pick = (tag >> 1) & 7;
            const uint8_t id = data[at];
            const size_t announced = data[at + 1] | (size_t{data[at + 2]} << 8);
            at += 3;
            const size_t length = std::min(announced, size - at);
            if (id == kHoldRowCommand) {
                if (length > 0 && engine.IsClientLive(clients[who])) Hold(engine, players[who], data[at]);
            } else if (engine.IsClientLive(clients[who])) {
                std::unique_ptr<EngineMessage> message = core.NewMessage();
                if (pick != 0) message->WriteObject(objects[(pick - 1) % objects.size()]);
                for (size_t i = 0; i < length; ++i) message->WriteByte(data[at + i]);
                message->ResetRead();
                static_cast<ServerShellBase*>(world.shell)->OnMessage(clients[who], id, message.get());
            }
            at += length;
        }
        for (int i = 0; i < 2; ++i) CheckPlayer(engine.IsClientLive(clients[i]) ? players[i] : nullptr);
        for (int i = 0; i < 2 && inPurchases; ++i)
            if (engine.IsClientLive(clients[i]) && Worth(players[i]) > worthBefore[i]) std::abort();
        CheckTeams();
        if (world.bots) CheckBots(engine, bots);
        if (observe) {
            AddOutput(digest, core, kept && atFirst ? &world.castOutput : nullptr);
            atFirst = false;
            for (int i = 0; i < 2; ++i) {
                if (!engine.IsClientLive(clients[i])) continue;
                digest.Add(players[i]->GetHealth());
                digest.Add(players[i]->GetCash());
                digest.Add(players[i]->GetLifeState());
            }
            for (ObjectHandle handle : bots)
                if (const auto* bot = dynamic_cast<const aiPlayer*>(engine.HandleToObject(handle))) {
                    for (float f : {bot->m_Position.x, bot->m_Position.y, bot->m_Position.z}) digest.Add(f);
                    digest.Add(bot->GetLifeState());
                    digest.Add(bot->m_State);
                    digest.Add(bot->m_Followers.Count());
                }
            AddCast(digest, engine, objects, bots);
        }
        core.ClearSentMessages();
        core.ClearConsoleLines();
        core.ClearErrors();
    }
    core.SetRecording(false);
    if (observe) AddWorld(digest, engine);
    digest.Add(core.LiveObjectCount());
    digest.Add(core.Time());
    digest.Add(g_RandomState.x);  // the draws made, from where they started
    digest.Add(g_RandomState.c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (std::getenv("KN_FUZZ_REBUILDS") != nullptr)
        std::atexit([] {
            if (std::FILE* file = std::fopen(std::getenv("KN_FUZZ_REBUILDS"), "a")) {
                std::fprintf(file, "bot runs %lld, worlds built anew %lld\n", static_cast<long long>(g_BotRuns),
                             static_cast<long long>(g_Rebuilds));
                std::fclose(file);
            }
        });
    // libFuzzer turns its length control off for a custom mutator unless asked for it.
    knfuzz::AddFlags(argc, argv, {knfuzz::kRareFeatureFlag, "-len_control=100"});
    return 0;
}

// Mutations keep an input's kind: a bot scene's first record stays as it is
// and a plain input that turns into a bot scene is mutated again. Switching
// kinds builds the other world anew, which costs more than a run, and an input
// that only changed kind repeats what the other kind's inputs already reach.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    constexpr size_t kPrefix = 4;
    if (IsBotScene(data, size) && maxSize > kPrefix) {
        if (size == kPrefix) {  // nothing after the first record: one byte to grow from
            data[kPrefix] = static_cast<uint8_t>(seed);
            return kPrefix + 1;
        }
        return kPrefix + LLVMFuzzerMutate(data + kPrefix, size - kPrefix, maxSize - kPrefix);
    }
    static std::vector<uint8_t> original;
    original.assign(data, data + size);
    for (int tries = 0; tries < 4; ++tries) {
        const size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
        if (!IsBotScene(data, mutated)) return mutated;
        std::copy(original.begin(), original.end(), data);
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::TempFolder folder;
    static std::unique_ptr<World> world;
    const bool bots = IsBotScene(data, size);
    if (world && world->bots != bots) world.reset();
    if (!world) world = std::make_unique<World>(folder, bots);
    knfuzz::Digest digest;
    g_BotRuns += bots ? 1 : 0;
    folder.InFolder([&] {
        Run(*world, bots ? &world->cast : nullptr, data, size, digest);
        const knfuzz::CoverageKept records;
        if (!world->Restore()) {  // built anew by the next run
            g_Rebuilds += bots ? 1 : 0;
            world.reset();
        }
    });
    digest.Report(data, size);
    return 0;
}
