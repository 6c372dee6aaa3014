/*
 * Keeps the one shared record through which the AI characters work together: who holds which role,
 * which objects are the current objectives, who is wounded or calling, and what the level
 * contains. It is driven by events: a level start refills the class lists, a spawn registers a
 * character and may find it a leader, and a death or removal takes it out again. Entries are
 * engine handles, so the single-entry getters check that the object still resolves and answer null
 * otherwise. ReleaseBot is the common way to free a bot, used by deaths, finished buttons and lost
 * escorts alike, so a change there reaches all of them.
 */
#include "object/ai_services.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/engine_binding.h"
#include "common/server_services.h"
#include "common/util.h"
#include "object/bomb_objective.h"
#include "object/control_point.h"
#include "object/call_order_trace.h"
#include "object/object_lists.h"
#include "object/phantom_gunner.h"
#include "object/server_utils.h"
#include "object/volumes.h"
#include "object/world_info.h"
#include "object/buttons.h"
#include "object/destructible.h"
#include "object/doors.h"

namespace {

// Built by the first Self() and deleted by Shutdown. A getter called after that builds a new,
// empty manager.
aiWorldManager* g_pManager = nullptr;

// How far a newly spawned bot may be from a human and still take it as leader; beyond this it
// falls to FormSquads.
constexpr float kHumanLeaderRange = 500.0f;

float ClampSight(float value) {
    // The negated comparison also catches NaN, which fails every comparison and so becomes the
    // minimum; a plain "value < kMinSight" would let it through.
    if (!(value > aiWorldManager::kMinSight)) return aiWorldManager::kMinSight;
    return std::min(value, aiWorldManager::kMaxSight);
}

// Null stands for several cases at once: a null handle, no engine yet, an object that is gone, or
// one of another class. Callers use it both as a cast and as the test that an entry still counts.
template <class T>
T* Resolve(ObjectHandle object) {
    return object && g_pEngine ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

// A character without an engine object gives null, which equals an empty slot. Code that compares
// the result with a role or list entry has to rule null out where a match would matter.
ObjectHandle HandleOf(const CharacterBase* character) {
    return character ? character->GetEngineObject() : nullptr;
}

// A copy: a gunner may go while the list is walked.
void TellGunners(const CharacterBase* character) {
    const ObjectHandle object = HandleOf(character);
    if (!object) return;
    const std::vector<PhantomGunner*> gunners = PhantomGunner::All();
    for (PhantomGunner* gunner : gunners) gunner->DropTarget(object);
}

// Roles, squads and the tracking of the human are set up only when this holds; the two multiplayer
// types go without them.
bool PlanningGameType() {
    const int32_t type = GameServerShell_GetGameType();
    return type != kGameTypeMultiplayer && type != kGameTypeMultiplayerAlt;
}

Vector3 PositionOf(const CharacterBase& character) {
    Vector3 at;
    character.GetPosition(&at);
    return at;
}

// Whether a game object belongs to a list: by its game class where the
// module has one, by class name for the button kinds.
bool InList(int32_t list, BaseClass* game) {
    // Each list is tested on its own, so an object may land in more than one if its class fits
    // both. A list number without a case matches nothing.
    switch (list) {
        case aiWorldManager::LIST_DOOR: return dynamic_cast<BasicDoor*>(game) != nullptr;
        case aiWorldManager::LIST_DESTRUCTIBLE:
            return dynamic_cast<BreakableBase*>(game) != nullptr;
        case aiWorldManager::LIST_CONTROL_POINT: return dynamic_cast<ControlPoint*>(game) != nullptr;
        case aiWorldManager::LIST_CAPTURE: return dynamic_cast<CaptureObject*>(game) != nullptr;
        case aiWorldManager::LIST_BUTTON: return dynamic_cast<BasicButton*>(game) != nullptr;
        case aiWorldManager::LIST_BOMB: return dynamic_cast<Bomb*>(game) != nullptr;
        case aiWorldManager::LIST_SECTOR: return dynamic_cast<Sector*>(game) != nullptr;
        case aiWorldManager::LIST_AI: return dynamic_cast<aiPlayer*>(game) != nullptr;
        default: return false;
    }
}

}  // namespace

CallOrderTraceFn g_pfnCallOrderTrace = nullptr;

aiWorldManager::aiWorldManager() {
    UTIL_SeedRandom();
    // The bot list lives outside the manager, so building one empties it. OnActorSpawned therefore
    // calls Self() before it adds a bot, or the new entry could be wiped.
    ObjectLists::ClearBots();
}

// Returns a reference, so the caller counts down in place. Any index but 0 means the second
// counter, which keeps the access inside the array.
int32_t& aiWorldManager::ChatterCountdown(int32_t which) { return Self().m_ChatterCountdowns[which == 0 ? 0 : 1]; }

aiWorldManager& aiWorldManager::Self() {
    if (g_pManager == nullptr) g_pManager = new aiWorldManager();
    return *g_pManager;
}

void aiWorldManager::Shutdown() {
    // Tests the pointer itself, since Self() would build a manager only to delete it.
    if (g_pManager == nullptr) return;
    if (ObjectLists::NextBot(nullptr, true)) ObjectLists::ClearBots();
    delete g_pManager;
    g_pManager = nullptr;
}

// Clears what a round builds up. The class lists, sight distances and world box stay, as they
// belong to LevelStart, and the human's team stays until the next human spawns.
void aiWorldManager::Reset() {
    CallOrderTrace("aiWorldManager::Reset");
    aiWorldManager& m = Self();
    std::fill(std::begin(m.m_Wounded), std::end(m.m_Wounded), nullptr);
    std::fill(std::begin(m.m_Callers), std::end(m.m_Callers), nullptr);
    std::fill(std::begin(m.m_Roles), std::end(m.m_Roles), nullptr);
    std::fill(std::begin(m.m_Objectives), std::end(m.m_Objectives), nullptr);
    m.m_Hunted = m.m_MedicRequest = m.m_Human = nullptr;
    // With m_ObjectsCollected at 0 the next human to spawn runs CollectAll and places the hostages
    // again.
    m.m_TaskGiven = m.m_TaskInProgress = m.m_BombPlanted = m.m_ObjectsCollected = 0;
    m.m_HumanDeaths = 0;
    m.m_NextUpdateDelay = 1.0f;
    UTIL_SeedRandom();
}

// The last WorldInfo met sets both sight distances (a level without one has
// the defaults, not the last level's); the objective classes' objects are
// listed once in the walk's order.
void aiWorldManager::LevelStart() {
    CallOrderTrace("aiWorldManager::LevelStart");
    aiWorldManager& m = Self();
    // The walk below only appends, so handles from the last level would otherwise stay in front of
    // the new ones.
    for (auto& list : m.m_Lists) list.clear();
    m.m_BotSight = m.m_TransportSight = kDefaultSight;
    if (g_pEngine) {
        WorldObjectWalk walk;
        for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
            if (const auto* info = dynamic_cast<const WorldInfo*>(g_pEngine->HandleToObject(object))) {
                m.m_BotSight = ClampSight(info->m_BotSight);
                m.m_TransportSight = ClampSight(info->m_TransportSight);
            }
            // Null for an engine object that is no BaseClass; the loop condition then skips the
            // lists.
            BaseClass* game = dynamic_cast<BaseClass*>(g_pEngine->HandleToObject(object));
            for (int32_t list = 0; game && list < kClassListCount; ++list)
                if (InList(list, game)) m.m_Lists[list].push_back(object);
        }
        g_pEngine->GetWorldBox(&m.m_WorldMin, &m.m_WorldMax);
    }
    if (aiPathCache* graph = aiPathCache::Get()) graph->BuildGraph();
    m.m_NextUpdateDelay = 1.0f;
}

// Each call answers 0.01 more than the last: 1.01, 1.02, 1.03 after a level start. Callers asking
// in the same frame thus get different delays. LevelStart and Reset bring it back to 1.
float aiWorldManager::NextUpdateDelay() {
    aiWorldManager& m = Self();
    m.m_NextUpdateDelay += 0.01f;
    return m.m_NextUpdateDelay;
}

// Written so that a NaN coordinate fails every "inside" test.
bool aiWorldManager::IsOutsideWorld(const Vector3& p) {
    const aiWorldManager& m = Self();
    // Both ends are inclusive: a point exactly on a face of the box is inside.
    const bool inside = p.x >= m.m_WorldMin.x && p.x <= m.m_WorldMax.x && p.y >= m.m_WorldMin.y &&
                        p.y <= m.m_WorldMax.y && p.z >= m.m_WorldMin.z && p.z <= m.m_WorldMax.z;
    return !inside;
}

float aiWorldManager::GetBotSight() { return Self().m_BotSight; }
float aiWorldManager::GetTransportSight() { return Self().m_TransportSight; }
void aiWorldManager::GetWorldBox(Vector3* min, Vector3* max) {
    *min = Self().m_WorldMin;
    *max = Self().m_WorldMax;
}
// The team of the last human to spawn, kept after that human has died.
int32_t aiWorldManager::GetHumanTeam() { return Self().m_HumanTeam; }
int32_t aiWorldManager::GetHumanDeaths() { return Self().m_HumanDeaths; }
bool aiWorldManager::IsBombPlanted() { return Self().m_BombPlanted != 0; }
bool aiWorldManager::IsTaskGiven() { return Self().m_TaskGiven != 0; }
ObjectHandle aiWorldManager::GetHumanPlayer() { return Resolve<CharacterBase>(Self().m_Human) ? Self().m_Human : nullptr; }
// Only the answer is null when the holder no longer resolves; the slot keeps its handle. Code that
// reads m_Roles directly can therefore see a holder that this getter denies.
ObjectHandle aiWorldManager::GetRole(Role role) {
    const ObjectHandle bot = Self().m_Roles[role];
    return Resolve<aiPlayer>(bot) ? bot : nullptr;
}
// Overwrites the slot and nothing more: the former holder keeps its followers and the objectives
// of the role. ReleaseBot is what clears those.
void aiWorldManager::SetRole(Role role, ObjectHandle bot) { Self().m_Roles[role] = bot; }
ObjectHandle aiWorldManager::GetTaskBot(int32_t slot) { return GetRole(slot == 0 ? ROLE_TASK_A : ROLE_TASK_B); }
ObjectHandle aiWorldManager::GetWounded(int32_t index) {
    if (index < 0 || index >= kListSize) return nullptr;
    const ObjectHandle entry = Self().m_Wounded[index];
    return Resolve<CharacterBase>(entry) ? entry : nullptr;
}
// A null character empties the entry; an index out of range is ignored.
void aiWorldManager::SetWounded(int32_t index, CharacterBase* character) {
    if (index >= 0 && index < kListSize) Self().m_Wounded[index] = HandleOf(character);
}
// An objective may be a button or a character, so this checks only that the object exists, not its
// class.
ObjectHandle aiWorldManager::GetObjective(Objective which) {
    const ObjectHandle object = Self().m_Objectives[which];
    return object && g_pEngine && g_pEngine->HandleToObject(object) ? object : nullptr;
}
void aiWorldManager::SetObjective(Objective which, ObjectHandle object) { Self().m_Objectives[which] = object; }
// The handles come as stored, without the check the single getters make, so the caller resolves
// each one, as OnActorSpawned does.
const std::vector<ObjectHandle>& aiWorldManager::GetClassList(ClassList list) { return Self().m_Lists[list]; }

bool aiWorldManager::IsWounded(CharacterBase* character) {
    const ObjectHandle handle = HandleOf(character);
    // Unused entries are null, so a null handle would be found in any list with a free place.
    if (handle == nullptr) return false;
    const aiWorldManager& m = Self();
    return std::find(std::begin(m.m_Wounded), std::end(m.m_Wounded), handle) != std::end(m.m_Wounded);
}

// ---------------------------------------------------------------------------
// Characters arriving and leaving

void aiWorldManager::OnActorSpawned(CharacterBase* character) {
    if (character == nullptr) return;
    aiWorldManager& m = Self();
    // AI characters that are not bots, such as hostages, are listed in every game type, hence
    // before the game type test.
    if (character->IsAiCharacter() && !character->IsBot()) {
        ObjectLists::AddNpc(character);
        return;
    }
    if (!PlanningGameType()) return;
    if (auto* bot = dynamic_cast<aiPlayer*>(character); bot && bot->IsBot()) {
        ObjectLists::AddBot(bot);
        const ObjectHandle self = HandleOf(bot);
        // A bot already holding a task slot keeps to its task: it gets no leader and joins no
        // squad here.
        if (bot->GetSpecialty() == 3 || self == m.m_Roles[ROLE_TASK_A] || self == m.m_Roles[ROLE_TASK_B]) return;
        m.FindHumanLeader(bot, kHumanLeaderRange, true);
        // Still having no leader means the search found no suitable human.
        if (bot->m_hLeader == nullptr) FormSquads(bot);
        return;
    }
    if (character->IsAiCharacter()) return;
    m.m_Human = HandleOf(character);
    m.m_HumanTeam = character->GetTeam();
    // Done once per round and only when a human arrives, because which hostages are moved depends
    // on that human's team.
    if (!m.m_ObjectsCollected) {
        m.CollectAll();
        m.m_ObjectsCollected = 1;
        aiPathCache* graph = aiPathCache::Get();
        for (ObjectHandle object : m.m_Lists[LIST_AI]) {
            auto* hostage = Resolve<aiPlayer>(object);
            if (hostage == nullptr || hostage->m_AiKind != AITYPE_HOSTAGE || graph == nullptr) continue;
            if (hostage->GetTeam() != m.m_HumanTeam && hostage->GetAlliedTeam() != m.m_HumanTeam) continue;
            const HideSpot* spot = graph->NextHideSpot();
            // The hide spots have run out: the remaining hostages stay where the level put them.
            if (spot == nullptr) break;
            g_pEngine->SetObjectPos(object, spot->m_Pos);
            g_pEngine->SetObjectRotation(object, spot->m_Rotation);
            // The character holds its own copy of its position, which would still name the old
            // place after the engine object moved.
            hostage->m_Position = spot->m_Pos;
        }
    }
    const auto* human = dynamic_cast<Actor*>(character);
    if (human && human->m_Followers.Count() == 0 && IsInPlay(character)) RequestCompany(character);
}

// The first live human (any team, or the bot's) within range without
// followers, for a bot that spawned or joins.
void aiWorldManager::FindHumanLeader(aiPlayer* bot, float range, bool sameTeam) {
    // Takes the first match in list order, not the nearest. With sameTeam the human must share the
    // bot's team and have no followers; without it neither is asked, so a human who already leads
    // others will do.
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        if (c->IsAiCharacter() || !IsInPlay(c)) continue;
        if (sameTeam && c->GetTeam() != bot->GetTeam()) continue;
        const auto* actor = dynamic_cast<Actor*>(c);
        if (sameTeam && actor && actor->m_Followers.Count() != 0) continue;
        // A human at exactly the range still counts.
        if ((PositionOf(*c) - bot->m_Position).Length() > range) continue;
        bot->SetLeader(HandleOf(c), 0);
        return;
    }
}

// What a death and a removal share: roles, squads, callers, requests.
void aiWorldManager::ForgetCharacter(CharacterBase* character, bool removed) {
    const ObjectHandle self = HandleOf(character);
    auto* bot = dynamic_cast<aiPlayer*>(character);
    if (bot && bot->IsBot()) {
        // Read before ReleaseBot, which empties both cover slots; afterwards nothing would tell
        // that this bot had held one.
        const bool cover0 = self == m_Roles[ROLE_COVER_0], coverOther = self == m_Roles[ROLE_COVER_OTHER];
        // The old value is put back below, so a call nested in another leaves the outer one's mark
        // in place.
        const ObjectHandle leaving = std::exchange(m_Leaving, self);
        ReleaseBot(bot);
        HandOverFollowers(bot);
        if (cover0 || coverOther) {
            ServeCallers(cover0 ? 0 : 1);
        } else {
            // The bot may itself have been waiting for cover; its call goes with it.
            std::replace(std::begin(m_Callers), std::end(m_Callers), self, ObjectHandle{nullptr});
        }
        m_Leaving = leaving;
        // ReleaseBot has emptied this slot and the next, so these matter only if a call made since
        // has put the leaving bot back.
        if (m_Roles[ROLE_FLANKER] == self) m_Roles[ROLE_FLANKER] = nullptr;
        if (m_Roles[ROLE_HUNTER] == self) m_Roles[ROLE_HUNTER] = nullptr;
    }
    // Its hostages and VIPs let go too: once one follows it is no longer the
    // chosen one, so the release above leaves it, and it would stay with the
    // body for good, never fetched again.
    for (CharacterBase* c = ObjectLists::NextNpc(nullptr, true); c && self; c = ObjectLists::NextNpc(c, true)) {
        auto* npc = dynamic_cast<aiPlayer*>(c);
        if (npc && npc != character && npc->m_hLeader == self) npc->SetLeader(nullptr, 0);
    }
    if (m_MedicRequest == self) m_MedicRequest = nullptr;
    // Without the test of self, a character with no handle would match an empty m_Human and count
    // as a human death. Emptying m_Human makes a death followed by the removal count once; a
    // removal without a death counts too.
    if (m_Human == self && self) {
        m_Human = nullptr;
        ++m_HumanDeaths;
    }
    if (m_Hunted == self) m_Hunted = nullptr;
    // A dead character stays in the bot or NPC list and may still be listed as wounded; only its
    // removal goes on from here.
    if (!removed) return;
    if (bot && bot->IsBot()) {
        ObjectLists::RemoveBot(bot);
        // ReleaseBot has already cleared the wounded of this bot's team that still resolve; this
        // pass also drops the entries that no longer do. A bot of another specialty takes out just
        // its own entry.
        if (bot->GetSpecialty() == 4) {
            for (ObjectHandle& entry : m_Wounded) {
                const CharacterBase* wounded = Resolve<CharacterBase>(entry);
                if (wounded == nullptr || wounded->GetTeam() == bot->GetTeam()) entry = nullptr;
            }
        } else {
            std::replace(std::begin(m_Wounded), std::end(m_Wounded), self, ObjectHandle{nullptr});
        }
    } else if (character->IsAiCharacter()) {
        ObjectLists::RemoveNpc(character);
    }
}

// Every gunner is told too: a dead or removed character is no target.
void aiWorldManager::OnActorKilled(CharacterBase* character) {
    if (!character) return;
    Self().ForgetCharacter(character, false);
    TellGunners(character);
}

// A character that was killed first comes through ForgetCharacter a second time here, so every
// step there has to bear being repeated.
void aiWorldManager::OnActorRemoved(CharacterBase* character) {
    if (!character) return;
    Self().ForgetCharacter(character, true);
    TellGunners(character);
}

// ---------------------------------------------------------------------------
// Roles

void aiWorldManager::ReleaseBot(aiPlayer* bot) {
    // Lets callers pass the result of Resolve straight in: an empty or stale slot releases nobody.
    if (bot == nullptr) return;
    aiWorldManager& m = Self();
    const ObjectHandle self = HandleOf(bot);
    if (bot->m_hUseTarget) bot->DropUseTarget();
    if (auto* vip = Resolve<aiPlayer>(m.m_Objectives[OBJ_VIP]); vip && vip->m_hLeader == self && self)
        vip->SetLeader(nullptr, 0);
    // Every hostage or other NPC led by this bot is let go, not just the chosen one, but only
    // while the chosen hostage still resolves.
    if (Resolve<aiPlayer>(m.m_Objectives[OBJ_HOSTAGE])) {
        for (CharacterBase* c = ObjectLists::NextNpc(nullptr, true); c; c = ObjectLists::NextNpc(c, true)) {
            auto* npc = dynamic_cast<aiPlayer*>(c);
            if (npc && npc->m_hLeader == self) npc->SetLeader(nullptr, 0);
        }
    }
    // Remembered now because the slots are emptied below, and the last line has to know whether
    // this release freed one of them.
    const bool taskBot = self && (self == m.m_Roles[ROLE_TASK_A] || self == m.m_Roles[ROLE_TASK_B]);
    if (self == m.m_Roles[ROLE_TASK_A]) {
        m.m_Objectives[OBJ_HOSTAGE] = nullptr;
        // The button and its point are dropped as a pair, and only when both are set; a lone one
        // stays.
        if (m.m_Objectives[OBJ_BUTTON_A] && m.m_Objectives[OBJ_BUTTON_A_POINT])
            m.m_Objectives[OBJ_BUTTON_A] = m.m_Objectives[OBJ_BUTTON_A_POINT] = nullptr;
        m.m_Roles[ROLE_TASK_A] = nullptr;
        m.m_TaskInProgress = 0;
    }
    if (self == m.m_Roles[ROLE_TASK_B]) {
        if (m.m_Objectives[OBJ_BUTTON_B] && m.m_Objectives[OBJ_BUTTON_B_POINT])
            m.m_Objectives[OBJ_BUTTON_B] = m.m_Objectives[OBJ_BUTTON_B_POINT] = nullptr;
        m.m_Roles[ROLE_TASK_B] = nullptr;
    }
    if (self == m.m_Roles[ROLE_JOINER]) m.m_Roles[ROLE_JOINER] = nullptr;
    if (bot->GetSpecialty() == 4) {
        for (ObjectHandle& entry : m.m_Wounded) {
            const CharacterBase* wounded = Resolve<CharacterBase>(entry);
            if (wounded && wounded->GetTeam() == bot->GetTeam()) entry = nullptr;
        }
    }
    // The slot is emptied before ServeCallers runs, so the callers on that side are served with it
    // open. Side 0 is the first cover role, side 1 the other.
    for (int32_t side = 0; side < 2; ++side) {
        ObjectHandle& cover = m.m_Roles[side == 0 ? ROLE_COVER_0 : ROLE_COVER_OTHER];
        if (cover != self) continue;
        cover = nullptr;
        m.ServeCallers(side);
    }
    if (self == m.m_Roles[ROLE_FLANKER]) m.m_Roles[ROLE_FLANKER] = nullptr;
    // The hunter's slot is emptied first; if the hunted character still exists, the hunt is handed
    // on at once.
    if (self == m.m_Roles[ROLE_HUNTER]) {
        m.m_Roles[ROLE_HUNTER] = nullptr;
        if (Resolve<CharacterBase>(m.m_Hunted)) SendHunter(m.m_Hunted);
    }
    // Only a release that empties a task slot reopens the task: a task running
    // in one slot would otherwise go to a second bot at every other release.
    if (taskBot && (!m.m_Roles[ROLE_TASK_A] || !m.m_Roles[ROLE_TASK_B])) m.m_TaskGiven = 0;
}

void aiWorldManager::ReleaseEscort() {
    aiWorldManager& m = Self();
    // Set before the release, so anything the release sets off already sees the bomb as planted.
    m.m_BombPlanted = 1;
    ReleaseBot(Resolve<aiPlayer>(m.m_Roles[ROLE_TASK_A]));
}

// The bots that followed `bot` follow the first of them; that one follows
// nobody. A hostage or VIP led ahead of them in the list leads no squad.
aiPlayer* aiWorldManager::HandOverFollowers(aiPlayer* bot) {
    if (bot == nullptr) return nullptr;
    // Copied out before any leader changes, since SetLeader alters the follower list being read.
    aiPlayer* followers[ObjectLists::kMaxPlayers] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < bot->m_Followers.Count() && count < ObjectLists::kMaxPlayers; ++i)
        if (auto* f = Resolve<aiPlayer>(static_cast<ObjectHandle>(bot->m_Followers.GetAt(i))); f && f->IsBot())
            followers[count++] = f;
    const ObjectHandle first = count > 0 ? followers[0]->m_hObject : nullptr;
    // With followers B, C and D, B gets no leader, and C and D get B. With a single follower it
    // simply becomes free.
    for (int32_t i = 0; i < count; ++i) followers[i]->SetLeader(followers[i]->m_hObject == first ? nullptr : first, 0);
    return count > 0 ? followers[0] : nullptr;
}

void aiWorldManager::OnButtonDone(ObjectHandle button) {
    CallOrderTrace("aiWorldManager::OnButtonDone");
    // A null button would equal an empty objective slot and release a task bot that has finished
    // nothing.
    if (button == nullptr || !PlanningGameType()) return;
    aiWorldManager& m = Self();
    // Both pairs may name the same button (the collector's fallback for pair A
    // can pick pair B's): its work is done for both task bots.
    const bool pairB = button == m.m_Objectives[OBJ_BUTTON_B];
    if (button == m.m_Objectives[OBJ_BUTTON_A]) ReleaseBot(Resolve<aiPlayer>(m.m_Roles[ROLE_TASK_A]));
    if (pairB) ReleaseBot(Resolve<aiPlayer>(m.m_Roles[ROLE_TASK_B]));
}

void aiWorldManager::OnFollowerLeft(aiPlayer* character) {
    if (character == nullptr) return;
    aiWorldManager& m = Self();
    if (auto* leader = Resolve<aiPlayer>(character->m_hLeader)) {
        // Done first, so that the counts below no longer include the character that left.
        character->SetLeader(nullptr, 0);
        if (leader->m_Followers.Count() == 0) leader->DropUseTarget();
        // A task bot whose last escorted character left it (brought out) has
        // done its task: it is free again.
        const ObjectHandle self = leader->m_hObject;
        const bool taskBot = self && (self == m.m_Roles[ROLE_TASK_A] || self == m.m_Roles[ROLE_TASK_B]);
        bool escorts = false;
        for (int32_t i = 0; i < leader->m_Followers.Count() && !escorts; ++i) {
            const auto* f = Resolve<CharacterBase>(static_cast<ObjectHandle>(leader->m_Followers.GetAt(i)));
            // Bots in the squad are not escorted: a task bot left with two bots and no hostage is
            // released, one with a hostage still following is not.
            escorts = f && !f->IsBot();
        }
        if (taskBot && !escorts) ReleaseBot(leader);
    } else if (character->m_hLeader && character->m_hObject == m.m_Objectives[OBJ_HOSTAGE]) {
        // The leader is no AI character, or is gone, and the one leaving is the chosen hostage:
        // task bot A has nobody left to fetch.
        ReleaseBot(Resolve<aiPlayer>(m.m_Roles[ROLE_TASK_A]));
    }
}

void aiWorldManager::OnEscortedLost(aiPlayer* character) {
    if (character == nullptr) return;
    auto* taskA = Resolve<aiPlayer>(Self().m_Roles[ROLE_TASK_A]);
    if (taskA == nullptr || character->m_hLeader != taskA->m_hObject) return;
    character->SetLeader(nullptr, 0);
    // Unlike OnFollowerLeft this counts every follower, so a squad bot still following keeps the
    // task bot in its role.
    if (taskA->m_Followers.Count() == 0) ReleaseBot(taskA);
}

void aiWorldManager::OnLeaderTaken(ObjectHandle leader) {
    // Just one hunter at a time: while the slot is taken, a further call changes nothing.
    if (Self().m_Roles[ROLE_HUNTER] == nullptr) SendHunter(leader);
}

void aiWorldManager::StopChase(aiPlayer* bot) {
    if (bot == nullptr) return;
    bot->m_hChaseTarget = nullptr;
    // Cleared together with the target, so no node of the old chase is left behind; -1 stands for
    // no node.
    bot->m_ChaseNode = -1;
}
