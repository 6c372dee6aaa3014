// The world manager's planning: the collectors of the level's objective
// objects, the general planners that spread free bots over checkpoints, the
// task planners that send one bot to the objective, and the next task a bot
// takes when it has finished one. The collectors walk the class lists the
// level start made, in creation order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/server_services.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "object/ai_services.h"
#include "object/bomb_objective.h"
#include "object/control_point.h"
#include "object/grenade_base.h"
#include "object/objective.h"
#include "object/object_lists.h"
#include "object/call_order_trace.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "object/volumes.h"
#include "object/buttons.h"
#include "object/destructible.h"
#include "object/equip_item_server.h"

namespace {

constexpr int32_t kObjectiveRescue = 0;
constexpr int32_t kObjectiveHostage = 2;
constexpr int32_t kObjectiveAssassinate = 3;
constexpr ItemId kBombItem = 78;
constexpr ItemId kDefuseItem = 79;
constexpr int32_t kPlantedBombKind = 4;
constexpr double kRandomScale = 2.3283064365386963e-10;  // 2^-32
constexpr float kJoinRange = 500.0f;
constexpr uint32_t kDamageBullet = 0x1;   // "DM_Bullet"
constexpr uint32_t kDamageGrenade = 0x4;  // "DM_Grenade"

using WM = aiWorldManager;

bool PlanningGameType() {
    const int32_t type = GameServerShell_GetGameType();
    return type != kGameTypeMultiplayer && type != kGameTypeMultiplayerAlt;
}

double RandomUnit() { return UTIL_Random() * kRandomScale; }

template <class T>
T* Resolve(ObjectHandle object) {
    return object && g_pEngine ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

// A random one of the list's objects that pass the test (trunc(n x r)).
// Two passes over the list (count, then take the picked one), so that the
// planner's frame allocates nothing; the tests only read.
template <class Test>
ObjectHandle RandomOf(WM::ClassList list, Test test) {
    auto passes = [&](ObjectHandle object) { return g_pEngine->HandleToObject(object) && test(object); };
    size_t found = 0;
    for (ObjectHandle object : WM::GetClassList(list)) found += passes(object);
    if (found == 0) return nullptr;
    const auto pick = std::min(static_cast<size_t>(std::trunc(static_cast<double>(found) * RandomUnit())), found - 1);
    size_t seen = 0;
    for (ObjectHandle object : WM::GetClassList(list))
        if (passes(object) && seen++ == pick) return object;
    return nullptr;
}

template <class Test>
ObjectHandle FirstOf(WM::ClassList list, Test test) {
    for (ObjectHandle object : WM::GetClassList(list))
        if (g_pEngine->HandleToObject(object) && test(object)) return object;
    return nullptr;
}

bool IsAlive(const CharacterBase* c) { return c && c->GetLifeState() == 3; }

// The idle, hold and goto tests: a bot that may take a new goal.
bool IsFree(const aiPlayer& bot) { return WM::IsFreeBot(bot); }

bool IsIdle(const aiPlayer& bot) {
    return bot.m_State == AISTATE_IDLE && IsAlive(&bot) && bot.m_GoalNode < 0 && bot.m_PendingEvents == 0;
}

bool IsSuitable(const aiPlayer& bot) {
    return IsFree(bot) && bot.GetSpecialty() != 3 && bot.GetSpecialty() != 4 && bot.m_hLeader == nullptr;
}

template <class Fn>
void ForEachBot(Fn fn) {
    for (CharacterBase* c = ObjectLists::NextBot(nullptr, true); c; c = ObjectLists::NextBot(c, true))
        if (auto* bot = dynamic_cast<aiPlayer*>(c); bot && bot->IsBot()) fn(*bot);
}

// The human's own team leaves its tasks to him until he has died once; an
// intelligence officer watches from his cameras and does no task, so his
// team waits for nothing. Planning starts with a human's spawn, so none now
// means he died or left the game: nobody is left to wait for.
bool HumanStoodAside() {
    const auto* human = Resolve<CharacterBase>(WM::GetHumanPlayer());
    return WM::GetHumanDeaths() > 0 || human == nullptr || human->GetSpecialty() == Actor::kSpecialtyIntelOfficer;
}

bool HumanGate(int32_t team) { return team != WM::GetHumanTeam() || HumanStoodAside(); }

// The nearest bot that passes the test; the first found wins ties.
template <class Test>
aiPlayer* NearestBot(const Vector3& at, Test test) {
    aiPlayer* best = nullptr;
    float bestDistance = 0.0f;
    ForEachBot([&](aiPlayer& bot) {
        if (!test(bot)) return;
        const float d = (bot.m_Position - at).Length();
        if (best == nullptr || d < bestDistance) {
            best = &bot;
            bestDistance = d;
        }
    });
    return best;
}

// The nearest suitable bot whose team passes the test, other than the bot
// doing the other slot's task: a second task would turn it away from the
// first, and the first would then release it from both.
template <class TeamTest>
aiPlayer* NearestSuitable(const Vector3& at, TeamTest teamOk, ObjectHandle otherTaskBot = nullptr) {
    return NearestBot(at, [&](const aiPlayer& bot) {
        return IsSuitable(bot) && (otherTaskBot == nullptr || bot.m_hObject != otherTaskBot) && teamOk(bot);
    });
}

// Goes to the node nearest the place; a failure releases the bot.
bool GoTo(aiPlayer& bot, const Vector3& at, float hold = 0.0f, const Rotation& facing = Rotation()) {
    aiPathCache* graph = aiPathCache::Get();
    const int32_t node = graph ? graph->FindNearestNode(at.x, at.y, at.z, aiPlayer::kNearestNodeRadius) : -1;
    if (bot.Goto(node, hold, facing)) {
        bot.m_Hurry = 1;
        return true;
    }
    WM::ReleaseBot(&bot);
    return false;
}

// The planted bomb whose fuse runs (a live grenade of kind 4), if any. A
// defused bomb stays live with its fuse stopped: it is nothing to defuse or
// to retreat from.
bool IsTicking(const GrenadeBase& g) { return g.IsLive() && g.GetKind() == kPlantedBombKind && g.GetFuseEnd() != 0.0f; }

ObjectHandle PlantedBomb() {
    for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
        if (IsTicking(*g)) return g->m_hObject;
    if (const auto* bomb = Resolve<Bomb>(WM::GetObjective(WM::OBJ_BOMB)))
        if (const auto* planted = Resolve<GrenadeBase>(bomb->GetPlantedBomb()); planted && IsTicking(*planted))
            return planted->m_hObject;
    return nullptr;
}

bool LivePlayerCarries(ItemId id) {
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        const auto* actor = dynamic_cast<Actor*>(c);
        if (actor == nullptr || !IsAlive(c)) continue;
        for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s)
            if (const ItemBase* item = actor->m_Inventory.GetItem(s); item && item->GetItemId() == id) return true;
    }
    return false;
}

ObjectHandle ControlPointObjective(ObjectHandle point) {
    const auto* cp = Resolve<ControlPoint>(point);
    return cp ? cp->m_hObjectiveObject : nullptr;
}

// ---------------------------------------------------------------------------
// The general planner: each idle bot without a leader gets a checkpoint (a
// sniper a nest) of its key; the pass stops at task bot A where it should.

using KeyFn = bool (*)(const aiPlayer& bot, ObjectHandle* key);

// A checkpoint of the key (a sniper's nest first, with the nest's wait), gone to when it is a new one.
void TakeCheckpoint(aiPathCache* graph, aiPlayer& bot, ObjectHandle objective) {
    float wait = 2.0f + 6.0f * static_cast<float>(RandomUnit());
    Rotation facing;
    int32_t node = -1;
    if (bot.GetSpecialty() == 3) {
        node = graph->PickSniperNest(bot.GetTeam(), objective, &wait, &facing);
        if (node < 0) wait = 0.0f;
    }
    if (node < 0) {
        float ignored = 0.0f;
        node = graph->PickBotCheckpoint(bot.GetTeam(), objective, &ignored, &facing);
    }
    if (node >= 0 && node != bot.m_LastGoal && bot.Goto(node, wait, facing)) bot.m_Hurry = 1;
}

void SpreadFreeBots(KeyFn key, bool stopAtTaskBot) {
    aiPathCache* graph = aiPathCache::Get();
    if (graph == nullptr) return;
    const ObjectHandle taskA = WM::GetTaskBot(0);
    bool stopped = false;
    ForEachBot([&](aiPlayer& bot) {
        if (stopped || !IsIdle(bot) || bot.m_hLeader) return;
        if (stopAtTaskBot && bot.m_hObject == taskA) {
            stopped = true;
            return;
        }
        ObjectHandle objective = nullptr;
        if (key(bot, &objective)) TakeCheckpoint(graph, bot, objective);
    });
}

bool KeyNone(const aiPlayer&, ObjectHandle* key) {
    *key = nullptr;
    return true;
}

bool KeyCapture(const aiPlayer& bot, ObjectHandle* key) {
    const auto* a = Resolve<CaptureObject>(WM::GetObjective(WM::OBJ_CAPTURE_A));
    const auto* b = Resolve<CaptureObject>(WM::GetObjective(WM::OBJ_CAPTURE_B));
    const auto capture = [](const CaptureObject* c) { return c->m_hLinks[CaptureObject::LINK_CAPTURE_OBJECTIVE]; };
    const auto defend = [](const CaptureObject* c) { return c->m_hLinks[CaptureObject::LINK_DEFEND_OBJECTIVE]; };
    if (a && b) {
        if (bot.GetTeam() == b->m_TeamId) *key = capture(b);
        else if (bot.GetTeam() == a->m_TeamId) *key = capture(a);
        else return false;
        return true;
    }
    const CaptureObject* only = a ? a : b;
    if (only == nullptr) return false;
    *key = bot.GetTeam() == only->m_TeamId ? capture(only) : defend(only);
    return true;
}

bool KeyButton(const aiPlayer& bot, ObjectHandle* key) {
    const auto* a = Resolve<ControlPoint>(WM::GetObjective(WM::OBJ_BUTTON_A_POINT));
    const auto* b = Resolve<ControlPoint>(WM::GetObjective(WM::OBJ_BUTTON_B_POINT));
    if (a && b) {
        if (bot.GetTeam() == b->GetOwnerTeamId()) *key = b->m_hObjectiveObject;
        else if (bot.GetTeam() == a->GetOwnerTeamId()) *key = a->m_hObjectiveObject;
        else *key = nullptr;
        return true;
    }
    const ControlPoint* only = a ? a : b;
    *key = only ? only->m_hObjectiveObject : nullptr;
    return true;
}

bool KeyControlPoint(const aiPlayer&, ObjectHandle* key) {
    *key = ControlPointObjective(WM::GetObjective(WM::OBJ_CONTROL_POINT));
    return true;
}

bool KeyDestructible(const aiPlayer&, ObjectHandle* key) {
    const auto* model = Resolve<DestructibleModel>(WM::GetObjective(WM::OBJ_DESTRUCTIBLE));
    *key = model ? model->m_hObjective : nullptr;
    return true;
}

bool KeyVip(const aiPlayer&, ObjectHandle* key) {
    const auto* vip = Resolve<aiPlayer>(WM::GetObjective(WM::OBJ_VIP));
    *key = vip ? vip->m_hObjectives[kObjectiveRescue] : nullptr;
    return true;
}

bool KeyHostage(const aiPlayer&, ObjectHandle* key) {
    const auto* hostage = Resolve<aiPlayer>(WM::GetObjective(WM::OBJ_HOSTAGE));
    *key = hostage ? hostage->m_hObjectives[kObjectiveHostage] : nullptr;
    return true;
}

bool KeyBomb(const aiPlayer&, ObjectHandle* key) {
    const auto* bomb = Resolve<Bomb>(WM::GetObjective(WM::OBJ_BOMB));
    *key = bomb ? bomb->m_hDefuseObjective : nullptr;
    return true;
}

bool KeyAssassination(const aiPlayer&, ObjectHandle* key) {
    const auto* target = Resolve<aiPlayer>(WM::GetObjective(WM::OBJ_ASSASSINATION));
    *key = target ? target->m_hObjectives[kObjectiveAssassinate] : nullptr;
    return true;
}

// Once the bomb is planted, about half the free fighters head for it and the
// others retreat at it; snipers and medics keep to their checkpoints. The pass
// stops at task bot A like the others.
void SpreadForBomb() {
    const ObjectHandle planted = PlantedBomb();
    if (planted == nullptr) {
        SpreadFreeBots(KeyBomb, true);
        return;
    }
    aiPathCache* graph = aiPathCache::Get();
    if (graph == nullptr) return;
    const Vector3 at = UTIL_ObjectPos(planted);
    const int32_t node = graph->FindNearestNode(at.x, at.y, at.z, aiPlayer::kNearestNodeRadius);
    const ObjectHandle taskA = WM::GetTaskBot(0);
    bool stopped = false;
    ForEachBot([&](aiPlayer& bot) {
        if (stopped || !IsIdle(bot) || bot.m_hLeader) return;
        if (bot.m_hObject == taskA) {
            stopped = true;
            return;
        }
        if (bot.GetSpecialty() == 3 || bot.GetSpecialty() == 4) {
            ObjectHandle key = nullptr;
            KeyBomb(bot, &key);
            TakeCheckpoint(graph, bot, key);
            return;
        }
        if (node == bot.m_LastGoal) return;
        const float wait = 2.0f + 6.0f * static_cast<float>(RandomUnit());
        if (static_cast<int32_t>(std::trunc(2.0 * RandomUnit())) != 0)
            bot.SetRetreat(1, &at);
        else if (bot.Goto(node, wait, Rotation()))
            bot.m_Hurry = 1;
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Collectors

void aiWorldManager::CollectAll() {
    ObjectHandle* o = m_Objectives;
    o[OBJ_CONTROL_POINT] = RandomOf(LIST_CONTROL_POINT, [](ObjectHandle h) {
        const auto* cp = Resolve<ControlPoint>(h);
        return cp->IsActive() && cp->GetType() == ControlPoint::TYPE_VOLUME;
    });
    o[OBJ_DESTRUCTIBLE] = RandomOf(LIST_DESTRUCTIBLE, [](ObjectHandle h) {
        const auto* m = Resolve<DestructibleModel>(h);
        return m && (m->m_DamageMask & (kDamageBullet | kDamageGrenade)) &&
               !m->IsBroken() && m->m_BotMustDestroy && m->m_hObjective;
    });
    // Capture objects: A, then B, each with the object control point locked to its team.
    o[OBJ_CAPTURE_A] = o[OBJ_CAPTURE_A_POINT] = o[OBJ_CAPTURE_B] = o[OBJ_CAPTURE_B_POINT] = nullptr;
    for (ObjectHandle h : GetClassList(LIST_CAPTURE)) {
        const auto* capture = Resolve<CaptureObject>(h);
        if (capture == nullptr || !capture->m_Active) continue;
        const ObjectHandle point = FirstOf(LIST_CONTROL_POINT, [&](ObjectHandle p) {
            const auto* cp = Resolve<ControlPoint>(p);
            return cp->GetType() == ControlPoint::TYPE_OBJECT && cp->GetLockedTeamId() == capture->m_TeamId;
        });
        const int32_t slot = o[OBJ_CAPTURE_A] ? OBJ_CAPTURE_B : OBJ_CAPTURE_A;
        if (point == nullptr) break;
        o[slot] = h;
        o[slot + 1] = point;
        if (slot == OBJ_CAPTURE_B) break;
    }
    CollectButtons();
    // One brought out still walks off alive: its branch would end again at once.
    o[OBJ_VIP] = FirstOf(LIST_AI, [](ObjectHandle h) {
        const auto* ai = Resolve<aiPlayer>(h);
        return ai->m_AiKind == AITYPE_VIP && IsAlive(ai) && !ai->m_Rescued && ai->m_hObjectives[kObjectiveRescue];
    });
    o[OBJ_HOSTAGE] = FirstOf(LIST_AI, [](ObjectHandle h) {
        const auto* ai = Resolve<aiPlayer>(h);
        return ai->m_AiKind == AITYPE_HOSTAGE && IsAlive(ai) && !ai->m_Rescued && ai->m_hLeader == nullptr &&
               ai->m_hObjectives[kObjectiveRescue];
    });
    o[OBJ_BOMB] = FirstOf(LIST_BOMB, [](ObjectHandle) { return true; });
    o[OBJ_BOMB_SECTOR] = RandomOf(LIST_SECTOR, [](ObjectHandle h) {
        const auto* sector = Resolve<Sector>(h);
        return sector->m_pRecord && (sector->m_pRecord->m_Flags & kSectorBombTarget);
    });
    o[OBJ_ASSASSINATION] = FirstOf(LIST_AI, [](ObjectHandle h) {
        const auto* ai = Resolve<aiPlayer>(h);
        return IsAlive(ai) && !ai->m_Rescued && ai->m_hObjectives[kObjectiveAssassinate];
    });
}

// Buttons and the trigger control points they name: pair A for the human's
// side, pair B for the others, else random fallbacks.
void aiWorldManager::CollectButtons() {
    struct Pair {
        ObjectHandle button, point;
    };
    std::vector<Pair> pairs;
    for (ObjectHandle button : GetClassList(LIST_BUTTON)) {
        const auto* pressed = Resolve<BasicButton>(button);
        if (pressed == nullptr || pressed->m_TargetName[0] == '\0') continue;
        const char* target = pressed->m_TargetName;
        for (ObjectHandle point : GetClassList(LIST_CONTROL_POINT)) {
            const auto* cp = Resolve<ControlPoint>(point);
            const char* name = cp && cp->m_hName ? g_pEngine->GetHStringText(cp->m_hName) : nullptr;
            if (cp && cp->IsActive() && cp->GetType() == ControlPoint::TYPE_TRIGGER && name &&
                std::strcmp(name, target) == 0)
                pairs.push_back({button, point});
        }
    }
    const int32_t human = m_HumanTeam;
    const auto holder = [](const Pair& p) { return Resolve<ControlPoint>(p.point)->GetOwnerTeamId(); };
    const auto locked = [](const Pair& p) { return Resolve<ControlPoint>(p.point)->GetLockedTeamId(); };
    const auto pick = [&](auto test, bool random) -> const Pair* {
        std::vector<const Pair*> found;
        for (const Pair& p : pairs)
            if (test(p)) found.push_back(&p);
        if (found.empty()) return nullptr;
        if (!random) return found.front();
        const auto i = static_cast<size_t>(std::trunc(static_cast<double>(found.size()) * RandomUnit()));
        return found[std::min(i, found.size() - 1)];
    };
    const Pair* a = pick([&](const Pair& p) { return (holder(p) == human || holder(p) == -1) && locked(p) == human; }, false);
    const Pair* b = pick(
        [&](const Pair& p) { return holder(p) != human && locked(p) != human && locked(p) != -1; }, false);
    if (a == nullptr)
        a = pick([&](const Pair& p) { return (holder(p) != human && holder(p) != -1) || locked(p) == human; }, true);
    if (b == nullptr)
        b = pick([&](const Pair& p) { return holder(p) == human || (locked(p) != human && locked(p) != -1); }, true);
    m_Objectives[OBJ_BUTTON_A] = a ? a->button : nullptr;
    m_Objectives[OBJ_BUTTON_A_POINT] = a ? a->point : nullptr;
    m_Objectives[OBJ_BUTTON_B] = b ? b->button : nullptr;
    m_Objectives[OBJ_BUTTON_B_POINT] = b ? b->point : nullptr;
}

namespace {
ObjectHandle NearestSectorFor(const aiPlayer& bot, uint32_t flag);
bool WayOutFrom(const aiPlayer& bot, const Vector3& from, uint32_t flag);
}  // namespace

void aiWorldManager::ClearScenario() {
    m_Roles[ROLE_TASK_A] = m_Roles[ROLE_TASK_B] = nullptr;
    m_TaskGiven = m_TaskInProgress = 0;
    std::fill(std::begin(m_Objectives), std::end(m_Objectives), nullptr);
}

// ---------------------------------------------------------------------------
// The frame's branch

void aiWorldManager::Update() {
    CallOrderTrace("aiWorldManager::Update");
    aiWorldManager& m = Self();
    if (!PlanningGameType() || !m.m_ObjectsCollected) return;
    m.RunBranch();
}

void aiWorldManager::RunBranch() {
    const auto has = [](Objective which) { return GetObjective(which) != nullptr; };
    const auto taskA = [] { return Resolve<aiPlayer>(GetTaskBot(0)); };
    // A branch whose objective is over: its task bots are let go first (what
    // they used is dropped), as their next step would have done; that step
    // finds no task any more once the scenario is cleared.
    const auto endBranch = [this] {
        ReleaseBot(Resolve<aiPlayer>(m_Roles[ROLE_TASK_A]));
        ReleaseBot(Resolve<aiPlayer>(m_Roles[ROLE_TASK_B]));
        ClearScenario();
    };
    if (has(OBJ_CONTROL_POINT)) {
        SpreadFreeBots(KeyControlPoint, true);
        const auto* cp = Resolve<ControlPoint>(m_Objectives[OBJ_CONTROL_POINT]);
        if (!m_TaskGiven) {
            const int32_t team = ObjectiveTeam(ControlPointObjective(m_Objectives[OBJ_CONTROL_POINT]));
            if (HumanGate(team)) {
                if (aiPlayer* bot = NearestSuitable(UTIL_ObjectPos(m_Objectives[OBJ_CONTROL_POINT]),
                                                    [&](const aiPlayer& b) { return b.GetTeam() == team; })) {
                    m_Roles[ROLE_TASK_A] = bot->m_hObject;
                    m_TaskGiven = 1;
                    GoTo(*bot, UTIL_ObjectPos(m_Objectives[OBJ_CONTROL_POINT]));
                }
            }
        } else if (m_TaskInProgress) {
            if (taskA() == nullptr) ClearScenario();
            if (cp && !cp->IsActive()) {
                ReleaseBot(taskA());
                ClearScenario();
            } else {
                ReleaseBot(taskA());
            }
        }
        return;
    }
    if (has(OBJ_DESTRUCTIBLE)) {
        const auto* model = Resolve<DestructibleModel>(m_Objectives[OBJ_DESTRUCTIBLE]);
        if (model->IsBroken()) {
            ClearScenario();
            return;
        }
        SpreadFreeBots(KeyDestructible, true);
        if (!m_TaskGiven && model->m_hObjective) {
            const int32_t team = ObjectiveTeam(model->m_hObjective);
            if (aiPlayer* bot = NearestSuitable(UTIL_ObjectPos(m_Objectives[OBJ_DESTRUCTIBLE]), [&](const aiPlayer& b) {
                    return b.GetTeam() == team && b.HasFragGrenade();
                })) {
                m_Roles[ROLE_TASK_A] = bot->m_hObject;
                m_TaskGiven = 1;
                GoTo(*bot, UTIL_ObjectPos(m_Objectives[OBJ_DESTRUCTIBLE]));
            }
        } else if (m_TaskInProgress && taskA()) {
            AssignNextTask(taskA());
        }
        return;
    }
    if ((has(OBJ_CAPTURE_A) && has(OBJ_CAPTURE_A_POINT)) || (has(OBJ_CAPTURE_B) && has(OBJ_CAPTURE_B_POINT))) {
        // Every chosen object captured (no longer active): nothing is left to
        // take, and the next objective is collected.
        const auto active = [this](Objective which) {
            const auto* capture = Resolve<CaptureObject>(m_Objectives[which]);
            return capture && capture->m_Active;
        };
        if (!active(OBJ_CAPTURE_A) && !active(OBJ_CAPTURE_B)) {
            endBranch();
            return;
        }
        SpreadFreeBots(KeyCapture, true);
        if (m_TaskGiven) return;
        for (int32_t slot = 0; slot < 2; ++slot) {
            const Role role = slot == 0 ? ROLE_TASK_A : ROLE_TASK_B;
            const auto* capture = Resolve<CaptureObject>(m_Objectives[slot == 0 ? OBJ_CAPTURE_A : OBJ_CAPTURE_B]);
            // A captured object (no longer active) has no item left to fetch.
            if (capture == nullptr || !capture->m_Active || GetRole(role) || !HumanGate(capture->m_TeamId)) continue;
            const Vector3 at = capture->GetItemPosition();
            if (aiPlayer* bot = NearestSuitable(
                    at, [&](const aiPlayer& b) { return b.GetTeam() == capture->m_TeamId; },
                    GetRole(slot == 0 ? ROLE_TASK_B : ROLE_TASK_A))) {
                m_Roles[role] = bot->m_hObject;
                GoTo(*bot, at);
            }
        }
        const bool bothRun = GetRole(ROLE_TASK_A) && GetRole(ROLE_TASK_B);
        const bool oneAlone = (GetRole(ROLE_TASK_A) && !has(OBJ_CAPTURE_B)) || (GetRole(ROLE_TASK_B) && !has(OBJ_CAPTURE_A));
        if (bothRun || oneAlone) m_TaskGiven = 1;
        return;
    }
    if ((has(OBJ_BUTTON_A) && has(OBJ_BUTTON_A_POINT)) || (has(OBJ_BUTTON_B) && has(OBJ_BUTTON_B_POINT))) {
        SpreadFreeBots(KeyButton, true);
        for (int32_t slot = 0; slot < 2; ++slot) {
            const Role role = slot == 0 ? ROLE_TASK_A : ROLE_TASK_B;
            const ObjectHandle button = m_Objectives[slot == 0 ? OBJ_BUTTON_A : OBJ_BUTTON_B];
            const auto* cp = Resolve<ControlPoint>(m_Objectives[slot == 0 ? OBJ_BUTTON_A_POINT : OBJ_BUTTON_B_POINT]);
            if (cp == nullptr || g_pEngine->HandleToObject(button) == nullptr || GetRole(role)) continue;
            const Vector3 at = UTIL_ObjectPos(button);
            if (aiPlayer* bot = NearestSuitable(
                    at,
                    [&](const aiPlayer& b) {
                        return (cp->GetOwnerTeamId() != -1 && cp->GetOwnerTeamId() != b.GetTeam()) ||
                               cp->GetLockedTeamId() == b.GetTeam();
                    },
                    GetRole(slot == 0 ? ROLE_TASK_B : ROLE_TASK_A))) {
                m_Roles[role] = bot->m_hObject;
                GoTo(*bot, at);
            }
        }
        CollectButtons();
        return;
    }
    if (has(OBJ_VIP)) {
        const auto* vip = Resolve<aiPlayer>(m_Objectives[OBJ_VIP]);
        // A VIP out of play (killed, brought out) is nobody's task any more:
        // task bots on their way would keep their slots, and the branch would
        // hold every free bot at its checkpoints for the rest of the round.
        if (!IsAlive(vip) || vip->m_Rescued) {
            endBranch();
            return;
        }
        SpreadFreeBots(KeyVip, true);
        for (int32_t team = 0; team < 2; ++team) {
            const Role role = team == 0 ? ROLE_TASK_A : ROLE_TASK_B;
            if (GetRole(role) || !HumanGate(team)) continue;
            const auto* leader = Resolve<CharacterBase>(vip->m_hLeader);
            if (leader && leader->GetTeam() == team) continue;
            // A side with no way out for the VIP would take it only to let it
            // go at its next step, and be sent for it again, taking it from the
            // side that leads it out each time.
            if (aiPlayer* bot = NearestSuitable(vip->m_Position, [&](const aiPlayer& b) {
                    return b.GetTeam() == team && WayOutFrom(b, vip->m_Position, kSectorVIPExtraction);
                })) {
                m_Roles[role] = bot->m_hObject;
                GoTo(*bot, vip->m_Position);
            }
        }
        return;
    }
    if (has(OBJ_HOSTAGE)) {
        SpreadFreeBots(KeyHostage, true);
        if (m_TaskGiven) return;
        const auto* hostage = Resolve<aiPlayer>(m_Objectives[OBJ_HOSTAGE]);
        // One led already, killed or brought out is no longer the one to
        // fetch (as the collector would not choose it): the next is chosen.
        if (hostage->m_hLeader || !IsAlive(hostage) || hostage->m_Rescued) {
            m_Objectives[OBJ_HOSTAGE] = nullptr;
            return;
        }
        if (!HumanGate(hostage->GetTeam())) return;
        if (aiPlayer* bot = NearestSuitable(hostage->m_Position, [&](const aiPlayer& b) {
                if (b.GetTeam() != hostage->GetAlliedTeam() || b.m_hUseTarget) return false;
                // A side with no way out would take the hostage only to give it
                // up at once, and be sent for it again every few frames.
                if (!WayOutFrom(b, hostage->m_Position, kSectorExtraction)) return false;
                for (int32_t i = 0; i < b.m_Followers.Count(); ++i)
                    if (const auto* f = Resolve<CharacterBase>(static_cast<ObjectHandle>(b.m_Followers.GetAt(i)));
                        f && !f->IsBot())
                        return false;
                return true;
            })) {
            m_Roles[ROLE_TASK_A] = bot->m_hObject;
            m_TaskGiven = 1;
            GoTo(*bot, hostage->m_Position);
        }
        return;
    }
    if (has(OBJ_BOMB) && has(OBJ_BOMB_SECTOR)) {
        SpreadForBomb();
        if (m_TaskGiven) return;
        const auto* bomb = Resolve<Bomb>(m_Objectives[OBJ_BOMB]);
        const ObjectHandle planted = PlantedBomb();
        const bool humanDied = HumanStoodAside();
        aiPlayer* bot = nullptr;
        Vector3 at;
        if (planted == nullptr) {
            // The item is gone once the bomb was planted from it: nothing to fetch.
            if ((m_HumanTeam != bomb->m_TeamId || humanDied) && !LivePlayerCarries(kBombItem) &&
                Resolve<EquipItemServer>(bomb->m_hItem)) {
                at = UTIL_ObjectPos(bomb->m_hItem);
                bot = NearestSuitable(at, [&](const aiPlayer& b) { return b.GetTeam() == bomb->m_TeamId; });
            }
        } else if ((m_HumanTeam == bomb->m_TeamId || humanDied) && !LivePlayerCarries(kDefuseItem)) {
            at = UTIL_ObjectPos(planted);
            bot = NearestSuitable(at, [&](const aiPlayer& b) { return b.GetTeam() != bomb->m_TeamId; });
        }
        if (bot) {
            m_Roles[ROLE_TASK_A] = bot->m_hObject;
            m_TaskGiven = 1;
            GoTo(*bot, at);
        }
        return;
    }
    if (has(OBJ_ASSASSINATION)) {
        const auto* target = Resolve<aiPlayer>(m_Objectives[OBJ_ASSASSINATION]);
        // A target out of play (killed, brought out) ends the task: a task bot
        // sent to it would keep its slot for good.
        if (!IsAlive(target) || target->m_Rescued) {
            ClearScenario();
            return;
        }
        SpreadFreeBots(KeyAssassination, true);
        if (m_TaskGiven || !HumanGate(target->GetTeam())) return;
        if (aiPlayer* bot = NearestSuitable(target->m_Position, [&](const aiPlayer& b) {
                return b.GetTeam() != target->GetAlliedTeam();
            })) {
            m_Roles[ROLE_TASK_A] = bot->m_hObject;
            m_TaskGiven = 1;
            GoTo(*bot, target->m_Position);
        }
        return;
    }
    SpreadFreeBots(KeyNone, false);
    CollectAll();
}

// The team an objective belongs to: its own "Team" (the one that may complete it); -1 when none.
int32_t aiWorldManager::ObjectiveTeam(ObjectHandle objective) {
    const auto* owner = Resolve<::Objective>(objective);
    return owner && owner->m_pTeam ? owner->m_pTeam->GetTeamID() : -1;
}

// ---------------------------------------------------------------------------
// Next tasks

void aiWorldManager::AssignNextTask(aiPlayer* bot) {
    if (bot == nullptr) return;
    aiWorldManager& m = Self();
    const ObjectHandle self = bot->m_hObject;
    if (self == m.m_Roles[ROLE_JOINER]) {
        m.FindHumanLeader(bot, kJoinRange, false);
        m.m_Roles[ROLE_JOINER] = nullptr;
    }
    for (int32_t side = 0; side < 2; ++side) {
        ObjectHandle& cover = m.m_Roles[side == 0 ? ROLE_COVER_0 : ROLE_COVER_OTHER];
        if (cover != self) continue;
        cover = nullptr;
        m.ServeCallers(side);
    }
    if (bot->GetSpecialty() == 4 && bot->m_State != AISTATE_FOLLOW_LEADER && bot->m_State != AISTATE_ATTEND)
        MedicNextPatient(bot, nullptr);
    if (m.m_Roles[ROLE_FLANKER] == self) m.m_Roles[ROLE_FLANKER] = nullptr;
    if (m.m_Roles[ROLE_HUNTER] == self) {
        m.m_Roles[ROLE_HUNTER] = nullptr;
        m.m_Hunted = nullptr;
    }
    if (const auto* cp = Resolve<ControlPoint>(m.m_Objectives[OBJ_CONTROL_POINT])) {
        if (GetRole(ROLE_TASK_A) == nullptr) {
            m.ClearScenario();
            return;
        }
        if (self == m.m_Roles[ROLE_TASK_A]) {
            ReleaseBot(bot);
            if (!cp->IsActive()) m.ClearScenario();
        }
        return;
    }
    if (auto* model = Resolve<DestructibleModel>(m.m_Objectives[OBJ_DESTRUCTIBLE])) {
        if (self != m.m_Roles[ROLE_TASK_A]) return;
        const ObjectHandle target = m.m_Objectives[OBJ_DESTRUCTIBLE];
        if (!model->IsBroken()) {
            // The followers are copied first: one that cannot see the target
            // leaves the squad as it engages, and the list shrinks under the walk.
            const auto engage = [&](aiPlayer& b) {
                b.Engage(target, 0);
                ObjectHandle followers[ObjectLists::kMaxPlayers] = {};
                const int32_t count = std::min(b.m_Followers.Count(), ObjectLists::kMaxPlayers);
                for (int32_t i = 0; i < count; ++i) followers[i] = static_cast<ObjectHandle>(b.m_Followers.GetAt(i));
                for (int32_t i = 0; i < count; ++i)
                    if (auto* f = Resolve<aiPlayer>(followers[i]);
                        f && f->IsBot() && (!(model->m_DamageMask & kDamageGrenade) ||
                                            (model->m_DamageMask & kDamageBullet) || f->SelectGrenade()))
                        f->Engage(target, 0);
            };
            if (model->m_DamageMask & kDamageBullet)
                engage(*bot);
            else if ((model->m_DamageMask & kDamageGrenade) && bot->SelectGrenade())
                engage(*bot);
        }
        ReleaseBot(bot);
        m.ClearScenario();
        return;
    }
    const bool capture = GetObjective(OBJ_CAPTURE_A) || GetObjective(OBJ_CAPTURE_B);
    const bool buttons = GetObjective(OBJ_BUTTON_A) || GetObjective(OBJ_BUTTON_B);
    const bool taskA = self == m.m_Roles[ROLE_TASK_A], taskB = self == m.m_Roles[ROLE_TASK_B];
    if (capture || buttons || GetObjective(OBJ_VIP) || GetObjective(OBJ_HOSTAGE) || GetObjective(OBJ_BOMB)) {
        if (!taskA && !taskB) return;
        if (capture) {
            m.NextCaptureStep(*bot, taskA ? OBJ_CAPTURE_A : OBJ_CAPTURE_B);
        } else if (buttons) {
            if (bot->m_HoldsUseTarget || !bot->UseObject(m.m_Objectives[taskA ? OBJ_BUTTON_A : OBJ_BUTTON_B]))
                ReleaseBot(bot);
        } else if (GetObjective(OBJ_VIP)) {
            m.NextVipStep(*bot);
        } else if (GetObjective(OBJ_HOSTAGE)) {
            if (taskA) m.NextHostageStep(*bot);
        } else if (taskA) {
            m.NextBombStep(*bot);
        }
        return;
    }
    if (const auto* target = Resolve<aiPlayer>(m.m_Objectives[OBJ_ASSASSINATION])) {
        if (self != m.m_Roles[ROLE_TASK_A] || !IsAlive(target) || target->m_Rescued) return;
        bot->Engage(target->m_hObject, 1);
        m.ClearScenario();
    }
}

// ---------------------------------------------------------------------------
// The steps of a task bot that uses objects

namespace {

// The squad goes with the bot: its first bot follower to the same goal, the
// others behind that one (a hostage or VIP led ahead of them leads nobody).
void HandOverSquad(aiPlayer& bot, int32_t node, float hold, const Rotation& facing) {
    if (aiPlayer* first = WM::HandOverFollowers(&bot)) first->Goto(node, hold, facing);
}

int32_t NodeNear(const Vector3& at) {
    aiPathCache* graph = aiPathCache::Get();
    return graph ? graph->FindNearestNode(at.x, at.y, at.z, aiPlayer::kNearestNodeRadius) : -1;
}

// The nearest active or inactive sector of the flag that names no team or the bot's team.
ObjectHandle NearestSectorFor(const aiPlayer& bot, uint32_t flag) {
    ObjectHandle best = nullptr;
    float bestDistance = 0.0f;
    for (ObjectHandle object : WM::GetClassList(WM::LIST_SECTOR)) {
        auto* sector = Resolve<Sector>(object);
        if (sector == nullptr || sector->m_pRecord == nullptr || !(sector->m_pRecord->m_Flags & flag)) continue;
        const char* team = sector->m_pRecord->m_TeamName ? g_pEngine->GetHStringText(sector->m_pRecord->m_TeamName) : "";
        // Asked at every step: a link to another kind of object is told once.
        if (team && team[0] != '\0' && FindTeam(team, &sector->m_TeamNameSaid) != bot.GetTeam()) continue;
        const float d = (UTIL_ObjectPos(object) - bot.m_Position).Length();
        if (best == nullptr || d < bestDistance) {
            best = object;
            bestDistance = d;
        }
    }
    return best;
}

// The bot's nearest sector of the flag (an extraction) has a node that the
// path graph reaches from `from`.
bool WayOutFrom(const aiPlayer& bot, const Vector3& from, uint32_t flag) {
    const ObjectHandle sector = NearestSectorFor(bot, flag);
    aiPathCache* graph = aiPathCache::Get();
    const int32_t goal = sector ? NodeNear(UTIL_ObjectPos(sector)) : -1;
    const int32_t start = goal >= 0 ? NodeNear(from) : -1;
    return graph && start >= 0 && graph->NextHop(goal, start) != -1;
}

constexpr float kSectorHold = 20.0f;
constexpr float kHostageGather = 300.0f;

}  // namespace

// A capture object gone or captured (no longer active) ends the task.
void aiWorldManager::NextCaptureStep(aiPlayer& bot, Objective slot) {
    const auto* capture = Resolve<CaptureObject>(m_Objectives[slot]);
    if (capture == nullptr || !capture->m_Active) {
        ReleaseBot(&bot);
        return;
    }
    if (bot.m_HoldsUseTarget) {
        const int32_t node = NodeNear(UTIL_ObjectPos(m_Objectives[slot + 1]));
        if (!bot.Goto(node, 0.0f, Rotation())) {
            ReleaseBot(&bot);
            return;
        }
        bot.m_Hurry = 1;
        HandOverSquad(bot, node, 0.0f, Rotation());
        return;
    }
    if (!bot.UseObject(capture->m_hItem)) ReleaseBot(&bot);
}

void aiWorldManager::NextVipStep(aiPlayer& bot) {
    auto* vip = Resolve<aiPlayer>(m_Objectives[OBJ_VIP]);
    // A VIP killed (it still names the bot as its leader) or brought out ends the task.
    if (vip == nullptr || !IsAlive(vip) || vip->m_Rescued) {
        ReleaseBot(&bot);
        return;
    }
    if (vip->m_hLeader == bot.m_hObject) {  // it follows the bot: on to extraction
        const ObjectHandle sector = NearestSectorFor(bot, kSectorVIPExtraction);
        Rotation facing;
        if (sector) g_pEngine->GetObjectRotation(sector, &facing);
        const int32_t node = sector ? NodeNear(UTIL_ObjectPos(sector)) : -1;
        if (!bot.Goto(node, kSectorHold, facing)) {
            ReleaseBot(&bot);
            return;
        }
        bot.m_Hurry = 1;
        HandOverSquad(bot, node, kSectorHold, facing);
        return;
    }
    if (!bot.UseObject(vip->m_hObject)) ReleaseBot(&bot);
}

// The bot leads the hostage (and those standing by it) to the nearest
// extraction sector of its side, and a free bot of another side goes there too.
void aiWorldManager::NextHostageStep(aiPlayer& bot) {
    auto* hostage = Resolve<aiPlayer>(m_Objectives[OBJ_HOSTAGE]);
    const bool leads = hostage && hostage->m_hLeader == bot.m_hObject;
    // With no way out for its side the bot would hold the hostage, and the
    // task, for the rest of the round: both are let go.
    const bool outOfPlay = hostage == nullptr || !IsAlive(hostage) || hostage->m_Rescued;
    const ObjectHandle sector = outOfPlay ? nullptr : NearestSectorFor(bot, kSectorExtraction);
    if (outOfPlay || sector == nullptr || (!leads && !bot.UseObject(hostage->m_hObject))) {
        ReleaseBot(&bot);
        if (hostage == nullptr) ClearScenario();
        return;
    }
    // One that follows the bot already is left alone: taking it again lets it go.
    for (int32_t i = 0; i < bot.m_NearbyCount && i < aiPlayer::kMaxNearby; ++i) {
        auto* other = Resolve<aiPlayer>(bot.m_Nearby[i]);
        if (other && other != hostage && other->m_AiKind == AITYPE_HOSTAGE && IsAlive(other) && !other->m_Rescued &&
            other->m_hLeader != bot.m_hObject && (other->m_Position - bot.m_Position).Length() <= kHostageGather)
            other->SetLeader(bot.m_hObject, 0);
    }
    Rotation facing;
    g_pEngine->GetObjectRotation(sector, &facing);
    const int32_t node = NodeNear(UTIL_ObjectPos(sector));
    // No way there for the hostage it leads: kept, the hostage and the task
    // would stand with the bot for the rest of the round. (A use still under
    // way is looked at again once the hostage follows.)
    const bool going = bot.Goto(node, kSectorHold, facing) != 0;
    if (!going && leads) {
        ReleaseBot(&bot);
        return;
    }
    if (going) bot.m_Hurry = 1;
    HandOverSquad(bot, node, kSectorHold, facing);
    // Any free bot of another side, snipers and medics too.
    if (aiPlayer* escort = NearestBot(hostage->m_Position, [&](const aiPlayer& b) {
            return &b != &bot && IsFree(b) && b.m_hLeader == nullptr && b.GetTeam() != bot.GetTeam();
        }))
        if (escort->Goto(node, kSectorHold, facing)) escort->m_Hurry = 1;
    // The task is open again (for the next hostage) once this one follows; a
    // use still under way would otherwise send a second bot to the same hostage.
    if (leads) m_TaskGiven = 0;
}

void aiWorldManager::NextBombStep(aiPlayer& bot) {
    if (PlantedBomb()) {
        if (m_TaskInProgress) {
            bot.StartDefuse();
            return;
        }
        if (!bot.UseObject(PlantedBomb())) {
            ReleaseBot(&bot);
            return;
        }
        HandOverFollowers(&bot);
        m_TaskInProgress = 1;
        return;
    }
    // Planted once and now defused or gone off: the item was used up, there
    // is nothing left to plant or defuse.
    if (m_BombPlanted) {
        ReleaseBot(&bot);
        return;
    }
    if (m_TaskInProgress) {
        bot.UseObjectiveItem();
        return;
    }
    const auto* bomb = Resolve<Bomb>(m_Objectives[OBJ_BOMB]);
    if (bot.m_HoldsUseTarget) {
        const int32_t node = NodeNear(UTIL_ObjectPos(m_Objectives[OBJ_BOMB_SECTOR]));
        if (!bot.Goto(node, 0.0f, Rotation())) {
            ReleaseBot(&bot);
            ClearScenario();
            return;
        }
        bot.m_Hurry = 1;
        HandOverSquad(bot, node, kSectorHold, Rotation());
        m_TaskInProgress = 1;
        return;
    }
    if (bomb == nullptr || !bot.UseObject(bomb->m_hItem)) ReleaseBot(&bot);
}
