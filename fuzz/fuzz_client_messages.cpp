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
// and room in the teams. Each run then seats player A on the first team and
// B on the second, adds bots of both teams (a commando, a medic and a sniper
// on the first; a commando, a heavy gunner and a recon on the second) as
// the server does, arms them with a rifle and a grenade and spawns them,
// and places a hostage; so radio commands (210, sub-type 7, any command
// byte) reach the bots of the sender's team. The scene stands on a floor
// under the stand-in's movement, its characters wear character models (the
// teams play two factions), so that bots walk the grid and hit each other.
// After every record the squads' invariant (aiWorldManager::CheckSquads) must
// hold and every bot must stand at a finite position. Only the first
// kBotSceneMaxFrames frame records run there (up to two and a half seconds,
// past a round's end): every frame updates every bot, so there the frames
// cost most of a run. The two kinds of input play in worlds of their own: a
// run of the other kind builds its world anew.
//
// Speed: the shell, its tables, the loaded world and the connected clients are
// built once per process, and a first run of no records goes before the
// checkpoint, so that what the engine makes for the characters and keeps (their
// models and spawn animations) is there for every run. Each run brings the
// clients into the world and arms them, and afterwards takes out everything it
// made; the engine is rewound to its checkpoint and the shell's own fields and
// the random source are put back, so that a run sees what the first run saw (a
// client kicked during a run is connected again). The bot scene's bots and
// hostage are made by each run too and go with the rest: their state reaches
// the AI world manager's squads, the teams, the object lists, the client index
// and their engine objects, and the engine's rewind only checks that the
// world's own objects are unchanged, it does not put their values back, so a
// character kept across runs could not be rewound there. What their making
// looks up (string ids, classes, property defaults) is indexed once. A run that
// leaves the world in a state that cannot be rewound (a world object changed or
// gone, a projectile still in flight) has the world built anew before the next
// run. Mutations keep an input's kind (see LLVMFuzzerCustomMutator), so that
// fuzzing seldom switches worlds. The coverage of a run's making and taking
// out (the same every run) is left out of what libFuzzer counts.
#include <algorithm>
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

#include "common/equipment_table.h"
#include "common/item_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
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

// What a record left behind, for the determinism check.
void AddOutput(knfuzz::Digest& digest, standin::Core& core) {
    for (const standin::SentMessage& sent : core.SentMessages()) {
        digest.Add(sent.id);
        digest.Add(sent.flags);
        digest.Add(sent.bytes.data(), sent.bytes.size());
        digest.Add(sent.recipients.size());
    }
    for (const std::string& line : core.ConsoleLines()) digest.Add(line);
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

// The round and team state the world's own objects and the round rules keep
// between runs. The rewind does not reach it: a run that changed it leaves a
// world that is built anew.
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

// What the world's own objects and the round rules keep between runs and the
// rewind does not reach: spawn waves restart their timers and hold their
// characters, rounds start and end. Put back after a run; the round rules
// start as at level start.
class KeptState {
    static auto Words(SpawnManager& spawn) {
        return std::tie(spawn.m_Active, spawn.m_Armed, spawn.m_Waiting, spawn.m_WaveTimer, spawn.m_DeployTimer,
                        spawn.m_CountdownTimer);
    }
    static auto Words(SpawnObject& object) {
        return std::tie(object.m_FlagA, object.m_FlagB, object.m_Ready, object.m_FlagC, object.m_InUse,
                        object.m_Occupied, object.m_pHeld);
    }
    static auto Words(Team& team) {
        return std::tie(team.m_Won, team.m_RoundsWon, team.m_RoundsLost, team.m_ConsecutiveLosses,
                        team.m_ConsecutiveWins, team.m_InitialPhase, team.m_CurrentGroup, team.m_RequestedGroup);
    }

public:
    explicit KeptState(standin::ServerEngine& engine) {
        const ClassHandle spawnClass = engine.GetClass("SpawnManager");
        const ClassHandle objectClass = engine.GetClass("SpawnObject");
        for (ObjectHandle o : LiveObjects(engine)) {  // inactive ones too
            auto* spawn = UTIL_IsKindOf(o, spawnClass) ? dynamic_cast<SpawnManager*>(engine.HandleToObject(o)) : nullptr;
            if (spawn != nullptr) {
                m_Spawns.emplace_back(spawn, Words(*spawn));
                m_Waiting.emplace_back(std::begin(spawn->m_WaitingPlayers), std::end(spawn->m_WaitingPlayers));
            }
            auto* object = UTIL_IsKindOf(o, objectClass) ? dynamic_cast<SpawnObject*>(engine.HandleToObject(o)) : nullptr;
            if (object != nullptr) m_Objects.emplace_back(object, Words(*object));
        }
        for (int32_t i = 0; i < Team::kTeamSlots; ++i)
            if (Team* team = TeamMgr::GetTeam(i)) m_Teams.emplace_back(team, Words(*team));
    }
    void Put() const {
        for (size_t i = 0; i < m_Spawns.size(); ++i) {
            Words(*m_Spawns[i].first) = m_Spawns[i].second;
            std::copy(m_Waiting[i].begin(), m_Waiting[i].end(), m_Spawns[i].first->m_WaitingPlayers);
        }
        for (const auto& [object, words] : m_Objects) Words(*object) = words;
        for (const auto& [team, words] : m_Teams) Words(*team) = words;
        ScenarioMgr::Clear();
        ScenarioMgr::Init();
    }

private:
    std::vector<std::pair<SpawnManager*, std::tuple<int32_t, int32_t, int32_t, GameTimer, GameTimer, GameTimer>>>
        m_Spawns;
    std::vector<std::pair<Team*, std::tuple<int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t, int32_t>>>
        m_Teams;
    std::vector<std::vector<CharacterBase*>> m_Waiting;  // each manager's waiting characters
    std::vector<std::pair<SpawnObject*, std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, CharacterBase*>>>
        m_Objects;
};

// Bit for bit, so that a NaN equals itself.
bool SameState(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The module's state at process start: a world built anew starts from it.
const RandomState g_StartRandom = g_RandomState;

class World;
void Run(World& world, const uint8_t* data, size_t size, knfuzz::Digest& digest);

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
        kept = LiveObjects(engine);
        std::sort(kept.begin(), kept.end());
        // A first run of no records before the checkpoint: what the engine
        // makes for a run's characters and keeps (their models, the
        // animations asked at spawn) is made once, not by every run.
        static constexpr uint8_t kBotSceneOnly[] = {0x20, kHoldRowCommand, 0, 0};
        const size_t strings = engine.GetCore().LiveStringCount();
        folder.InFolder([&] {
            knfuzz::Digest unused;
            Run(*this, kBotSceneOnly, withBots ? sizeof(kBotSceneOnly) : 0, unused);
            TakeOut();
        });
        if (engine.GetCore().LiveStringCount() != strings || !Emptied()) std::abort();
        ServerSoundUtil::Reset();
        shellCopy = new (shellBytes) GameServerShell(*shell);
        random = g_RandomState;
        manager = std::make_unique<aiWorldManager>(aiWorldManager::Snapshot());
        stringCount = strings;
        engine.GetCore().ClearSentMessages();
        engine.GetCore().ClearConsoleLines();
        engine.GetCore().ClearErrors();
        engine.GetCore().SetRecording(false);
        engine.Checkpoint();
        roundState = RoundState(engine);
        saved = std::make_unique<KeptState>(engine);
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
        TakeOut();
        if (engine.GetCore().LiveStringCount() != stringCount) std::abort();  // a leaked handle
        if (!Emptied()) return false;
        if (!engine.Rewind()) return false;
        saved->Put();
        if (!SameState(RoundState(engine), roundState)) return false;
        *shell = *shellCopy;
        for (IntelWaypoints& waypoints : g_TeamIntelWaypoints) waypoints.Clear();  // empty since the world loaded
        aiWorldManager::RestoreSnapshot(*manager);
        ServerSoundUtil::Reset();  // the bots' queued radio answers
        g_RandomState = random;
        return true;
    }

    const bool bots;
    standin::ServerEngine engine;
    GameServerShell* shell = nullptr;
    std::unique_ptr<aiWorldManager> manager;  // its state once the world was built
    ClientHandle clients[2] = {};

private:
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
            if (!std::binary_search(kept.begin(), kept.end(), o)) engine.RemoveObject(o);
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
    size_t stringCount = 0;
    std::vector<ObjectHandle> kept;  // the world's own objects, sorted
    std::vector<float> roundState;
    std::unique_ptr<KeptState> saved;
};

// One run: the run's own objects (the lever, a planted item, the players and
// their items), then the records; what it observed goes into the digest.
void Run(World& world, const uint8_t* data, size_t size, knfuzz::Digest& digest) {
    standin::ServerEngine& engine = world.engine;
    standin::Core& core = engine.GetCore();
    std::vector<ObjectHandle> objects;
    auto* lever = Create(engine, "Lever", Vector3(0.0f, 55.0f, 80.0f));
    engine.SetObjectUserFlags(lever->m_hObject, UF_USABLE);
    objects.push_back(lever->m_hObject);
    objects.push_back(Create(engine, "GrenadeBase")->m_hObject);
    const ClientHandle* clients = world.clients;
    Player* players[2] = {};
    for (int i = 0; i < 2; ++i) {
        engine.EnterWorld(clients[i]);
        players[i] = ClientMessages::GetPlayer(clients[i]);
        if (players[i] == nullptr) std::abort();
        objects.push_back(players[i]->m_hObject);
    }
    for (Player* player : players) Arm(engine, player, &objects);
    std::vector<ObjectHandle> bots;
    if (world.bots) MakeBotScene(engine, world.shell, players, &bots);
    knfuzz::DropCoverage();

    // Sends are recorded only for the determinism check: recording costs time.
    const bool observe = knfuzz::Digest::Enabled();
    core.SetRecording(observe);
    size_t at = 0;
    int frames = 0;
    const int maxFrames = world.bots ? kBotSceneMaxFrames : kMaxFrames;
    bool inPurchases = false;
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
            AddOutput(digest, core);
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
        }
        core.ClearSentMessages();
        core.ClearConsoleLines();
        core.ClearErrors();
    }
    core.SetRecording(false);
    digest.Add(core.LiveObjectCount());
    digest.Add(core.Time());
    digest.Add(g_RandomState.x);  // the draws made, from where they started
    digest.Add(g_RandomState.c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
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
    folder.InFolder([&] {
        Run(*world, data, size, digest);
        const knfuzz::CoverageKept records;
        if (!world->Restore()) world.reset();  // built anew by the next run
    });
    digest.Report(data, size);
    return 0;
}
