// How bots answer other characters rather than the level's objectives: the
// players' radio commands, squads, company and joiner requests, flankers and
// hunters, medic calls with the wounded list, and gunshots and grenades heard.
// Bots answer by radio themselves, always to their own team.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/engine_binding.h"
#include "common/util.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/grenade_base.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

using WM = aiWorldManager;

constexpr int32_t kRadioMedic = 4;
constexpr int32_t kRadioReportingIn = 12;
constexpr int32_t kRadioAssist = 13;
constexpr int32_t kRadioEnemySpot = 15;
constexpr int32_t kRadioEnemyDown = 16;
// The two answers, 18 and 19, lie above kLastCommand, so OnRadioCommand would reject them if they
// came back as commands.
constexpr int32_t kRadioYes = 18;
constexpr int32_t kRadioNo = 19;
constexpr int32_t kLastCommand = 17;
constexpr int32_t kCommando = 0;
constexpr int32_t kHeavy = 2;
constexpr int32_t kSniper = 3;
constexpr int32_t kMedic = 4;
constexpr float kSquadRange = 500.0f;
// Starting value for the nearest searches. Their tests are strict, so a bot this far away or
// farther is not chosen.
constexpr float kFarAway = 268435456.0f;  // 2^28
// Cosine of 45 degrees, compared with the dot product of two unit vectors in OnRadioCircle.
constexpr float kCircleCone = 0.707107f;
constexpr double kRandomScale = 2.3283064365386963e-10;  // 2^-32

// Gives null for a null handle, before the engine exists, and for an object that is not a T, so a
// caller tests one result instead of three conditions. A handle kept in a role or list may stop
// resolving at any time; test it at each use.
template <class T>
T* Resolve(ObjectHandle object) {
    return object && g_pEngine ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

double RandomUnit() { return UTIL_Random() * kRandomScale; }

// 15 of the 100 values of trunc(100 r) are multiples of 7.
bool Roll() { return static_cast<int32_t>(std::trunc(100.0 * RandomUnit())) % 7 == 0; }

// Life state 3 is the only one that counts here. The medic code also serves states 4 and 5 and
// therefore tests the life state itself.
bool Alive(const CharacterBase* c) { return c && c->GetLifeState() == 3; }

Vector3 PositionOf(const CharacterBase& c) {
    Vector3 at;
    c.GetPosition(&at);
    return at;
}

void Radio(CharacterBase* speaker, int32_t index) { ServerSoundUtil::SendRadioMessage(true, index, speaker); }

// A copy of a list walk that allocates nothing (these run on every shot and
// grenade update); the lists' own caps bound it.
template <class T, int N>
struct Snapshot {
    T items[N] = {};
    int count = 0;
    // Items beyond N are dropped silently, so N has to match the cap of the list being walked.
    void push_back(T item) {
        if (count < N) items[count++] = item;
    }
    T* begin() { return items; }
    T* end() { return items + count; }
    bool empty() const { return count == 0; }
    // On an empty snapshot of pointers this is null, because items starts value-initialised.
    T front() const { return items[0]; }
};
using BotSnapshot = Snapshot<aiPlayer*, ObjectLists::kMaxBots>;

// The bots in list order, taken once so that the walks may nest.
BotSnapshot Bots() {
    BotSnapshot bots;
    // The dynamic_cast yields null for a character that is not an aiPlayer, and such entries are
    // left out, so users of the snapshot need no null test.
    for (CharacterBase* c = ObjectLists::NextBot(nullptr, true); c; c = ObjectLists::NextBot(c, true))
        if (auto* bot = dynamic_cast<aiPlayer*>(c); bot && bot->IsBot()) bots.push_back(bot);
    return bots;
}

// Holds the list's characters unfiltered. The noise handlers and CheckSquads cast each entry to
// the type they need.
Snapshot<CharacterBase*, ObjectLists::kMaxPlayers> Players() {
    Snapshot<CharacterBase*, ObjectLists::kMaxPlayers> players;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) players.push_back(c);
    return players;
}

bool IsTaskBot(const aiPlayer& bot) {
    // The test of m_hObject comes first because an unfilled role reads as null: without it, a bot
    // that has no object yet would match an empty role and pass for a task bot. IsJoiner guards
    // against the same thing.
    return bot.m_hObject && (bot.m_hObject == WM::GetRole(WM::ROLE_TASK_A) || bot.m_hObject == WM::GetRole(WM::ROLE_TASK_B));
}

bool IsJoiner(const aiPlayer& bot) { return bot.m_hObject && bot.m_hObject == WM::GetRole(WM::ROLE_JOINER); }

// True as soon as one follower resolves to a character that is not a bot. Handles that no longer
// resolve are passed over. RequestCompany and SendJoiner use this so that a bot with such a
// follower is not sent away from it.
bool HasNonBotFollower(const aiPlayer& bot) {
    for (int32_t i = 0; i < bot.m_Followers.Count(); ++i)
        if (const auto* f = Resolve<CharacterBase>(static_cast<ObjectHandle>(bot.m_Followers.GetAt(i))); f && !f->IsBot())
            return true;
    return false;
}

// A leader handle that no longer resolves counts as no leader, so a bot whose leader has gone can
// be picked again without anyone clearing m_hLeader.
bool HasLeader(const aiPlayer& bot) { return Resolve<CharacterBase>(bot.m_hLeader) != nullptr; }

// Sends the bot to the node nearest the character, hold 0, identity facing.
bool SendTo(aiPlayer& bot, const CharacterBase& target) {
    aiPathCache* graph = aiPathCache::Get();
    // Without a path graph nobody can be sent. Callers take false as "not on the way" and must not
    // record a role or answer yes for that bot.
    if (graph == nullptr) return false;
    const Vector3 at = PositionOf(target);
    return bot.Goto(graph->FindNearestNode(at.x, at.y, at.z, aiPlayer::kNearestNodeRadius), 0.0f, Rotation()) != 0;
}

// The nearest bot that passes the test; the first found wins ties.
template <class Test>
aiPlayer* NearestBot(const Vector3& at, Test test) {
    // Stays null when no bot passes the test, which callers must handle. The test runs before the
    // distance is measured, so a rejected bot can't shadow a farther one that qualifies.
    aiPlayer* best = nullptr;
    float bestDistance = kFarAway;
    for (aiPlayer* bot : Bots()) {
        if (!test(*bot)) continue;
        const float d = (bot->m_Position - at).Length();
        if (d < bestDistance) {
            best = bot;
            bestDistance = d;
        }
    }
    return best;
}

// Enters a character in a list of 12: once, in the first empty entry, or not at all.
void Enter(ObjectHandle (&list)[WM::kListSize], ObjectHandle entry) {
    // The search for a duplicate covers the whole list before a slot is chosen. Stopping at the
    // first empty slot could enter a character twice when its entry lies behind a hole, as in
    // {null, A} with A called again.
    if (entry == nullptr || std::find(std::begin(list), std::end(list), entry) != std::end(list)) return;
    for (ObjectHandle& slot : list)
        if (slot == nullptr || Resolve<CharacterBase>(slot) == nullptr) {
            slot = entry;
            return;
        }
}

void TakeOut(ObjectHandle (&list)[WM::kListSize], ObjectHandle entry) {
    if (entry == nullptr) return;
    // Leaves a hole and moves nothing, so a loop by index over the same list, as in ServeCallers,
    // neither skips nor repeats an entry. Enter fills the hole later.
    if (auto it = std::find(std::begin(list), std::end(list), entry); it != std::end(list)) *it = nullptr;
}

// Whether no entry of the list is a character of the team: the other sides'
// wounded wait for their own medics.
bool NoneOfTeam(const ObjectHandle (&list)[WM::kListSize], int32_t team) {
    return std::none_of(std::begin(list), std::end(list), [team](ObjectHandle h) {
        const auto* c = Resolve<CharacterBase>(h);
        return c && c->GetTeam() == team;
    });
}

}  // namespace

// An idle bot is free only while alive and without a goal node. One that holds or travels is free
// even with a goal, so it can be redirected on its way. In each of these states a pending event
// makes it busy.
bool aiWorldManager::IsFreeBot(const aiPlayer& bot) {
    if (bot.m_State == AISTATE_IDLE) return Alive(&bot) && bot.m_GoalNode < 0 && bot.m_PendingEvents == 0;
    return (bot.m_State == AISTATE_HOLD || bot.m_State == AISTATE_GOTO) && bot.m_PendingEvents == 0;
}

bool aiWorldManager::IsInPlay(const CharacterBase* c) {
    return Alive(c) && c->GetSpecialty() != Actor::kSpecialtyIntelOfficer;
}

ObjectHandle aiWorldManager::GetMedicRequest() {
    // The stored handle may be stale. It is filtered on reading and stays in the field until
    // MedicNextPatient clears it or a new request overwrites it.
    const ObjectHandle request = Self().m_MedicRequest;
    return Resolve<CharacterBase>(request) ? request : nullptr;
}

// Null stands for an index outside the list, an empty slot or a character that has gone. The list
// has holes, so a null does not mark its end.
ObjectHandle aiWorldManager::GetCaller(int32_t index) {
    if (index < 0 || index >= kListSize) return nullptr;
    const ObjectHandle caller = Self().m_Callers[index];
    return Resolve<CharacterBase>(caller) ? caller : nullptr;
}

// ---------------------------------------------------------------------------
// Radio commands

void aiWorldManager::OnRadioCommand(Player* player, int32_t command) {
    if (player == nullptr || command < 0 || command > kLastCommand) return;
    const int32_t life = player->GetLifeState();
    // Life state 4 may send just one command, the call for a medic. Other commands need state 3.
    if (life != 3 && !(life == 4 && command == kRadioMedic)) return;
    const int32_t team = player->GetTeam();
    BotSnapshot teamBots;
    // Collects the sender's living team-mates among the bots, which commands 1, 2, 3 and 5 act on.
    // The remaining commands make their own choice of bots.
    for (aiPlayer* bot : Bots())
        if (Alive(bot) && bot->GetTeam() == team) teamBots.push_back(bot);
    switch (command) {
        case 0:
            // FormSquads regroups the bots of each team, not only the sender's. The nearest
            // team-mate then answers, whether or not any squad has changed.
            FormSquads(nullptr);
            AnswerNearest(player);
            break;
        case 1:
            for (aiPlayer* bot : teamBots)
                if (bot->GetSpecialty() != kSniper && !IsTaskBot(*bot)) bot->SetRetreat(1, nullptr);
            AnswerNearest(player);
            break;
        case 2:
        case 3:
            for (aiPlayer* bot : teamBots) {
                // Command 2 ends a retreat and sets the hurry flag. Command 3 clears the flag and
                // leaves the retreat setting as it is. One bot answers for the whole team.
                if (command == 2) bot->SetRetreat(0, nullptr);
                bot->m_Hurry = command == 2 ? 1 : 0;
            }
            if (!teamBots.empty()) Radio(teamBots.front(), kRadioYes);
            break;
        case kRadioMedic: FindMedic(player); break;
        case 5:
            for (aiPlayer* bot : teamBots) Radio(bot, kRadioReportingIn);
            break;
        case 6:
        case 7:
        case 13:
        // Mode 2 suppresses the request's own radio line, which would otherwise follow the command
        // just given.
        case 15: RequestCompany(player, 2); break;
        case 9: OnRadioCircle(player); break;
        case 10: OnRadioHold(player); break;
        default: AnswerNearest(player); break;  // 8, 11, 12, 14, 16, 17
    }
}

void aiWorldManager::AnswerNearest(CharacterBase* sender) {
    if (sender == nullptr) return;
    const int32_t team = sender->GetTeam();
    // The test for the sender matters when a bot sends: at distance zero it would otherwise answer
    // itself. If no team-mate is alive, nobody answers.
    if (aiPlayer* bot = NearestBot(PositionOf(*sender), [&](const aiPlayer& b) {
            return &b != sender && Alive(&b) && b.GetTeam() == team;
        }))
        Radio(bot, kRadioYes);
}

// Commandos and heavyweapons gather the others near them; then the rest pair up.
void aiWorldManager::FormSquads(aiPlayer* /*bot*/) {
    BotSnapshot bots = Bots();
    const auto eligible = [](const aiPlayer& b) { return Alive(&b) && !IsTaskBot(b) && !IsJoiner(b); };
    const auto near = [](const aiPlayer& a, const aiPlayer& b) { return (a.m_Position - b.m_Position).Length() < kSquadRange; };
    for (aiPlayer* p : bots) {
        const int32_t s = p->GetSpecialty();
        if (!eligible(*p) || (s != kCommando && s != kHeavy) || p->m_Followers.Count() > 1) continue;
        for (aiPlayer* q : bots) {
            const int32_t qs = q->GetSpecialty();
            // Only a human leader protects a bot from being regrouped here; one that follows
            // another bot may change squads. Medics may be taken as followers.
            if (q == p || !eligible(*q) || q->GetTeam() != p->GetTeam() || qs == kCommando || qs == kHeavy ||
                qs == kSniper || UTIL_IsHumanPlayer(q->m_hLeader) || !near(*p, *q))
                continue;
            // The old link is cut before the new one is made. CheckSquads expects m_hLeader and
            // the leader's m_Followers to agree, so change leaders through SetLeader and not by
            // writing the field.
            q->SetLeader(nullptr, 0);
            q->SetLeader(p->m_hObject, 0);
            if (p->m_Followers.Count() > 1) break;
        }
    }
    // Evaluated afresh for each pair, so links made a moment ago count. With A, B and C close
    // together, A takes B and C and stops at two; B and C now have a leader and are skipped when
    // their own turns come.
    const auto unattached = [](const aiPlayer& b) { return b.m_Followers.Count() == 0 && !HasLeader(b); };
    for (aiPlayer* q : bots) {
        const int32_t s = q->GetSpecialty();
        // A medic doesn't lead in this pass, but the inner loop may still take one as a follower.
        if (!eligible(*q) || s == kSniper || s == kMedic || !unattached(*q)) continue;
        for (aiPlayer* r : bots) {
            if (r == q || !unattached(*r) || r->GetTeam() != q->GetTeam() || !eligible(*r) ||
                r->GetSpecialty() == kSniper || !near(*q, *r))
                continue;
            r->SetLeader(nullptr, 0);
            r->SetLeader(q->m_hObject, 0);
            if (q->m_Followers.Count() > 1) break;
        }
    }
}

// The sender's followers hold where they stand for one drawn time of 16.0-23.8 s.
void aiWorldManager::OnRadioHold(CharacterBase* sender) {
    if (sender == nullptr) return;
    // With r in [0, 1), k runs from -20 to 19. For r = 0.5, trunc(20) - 20 = 0 gives 20 s; for r =
    // 0.9, trunc(36) - 20 = 16 gives 23.2 s. Drawing once before the loop makes the whole group's
    // holds equally long.
    const int32_t k = static_cast<int32_t>(std::trunc(40.0 * RandomUnit())) - 20;
    const float time = 20.0f + 0.2f * static_cast<float>(k);
    const ObjectHandle self = sender->GetEngineObject();
    for (aiPlayer* bot : Bots()) {
        // The null test on self is needed because a sender without an object would otherwise match
        // every team-mate whose m_hLeader is null.
        if (!Alive(bot) || bot->GetTeam() != sender->GetTeam() || self == nullptr || bot->m_hLeader != self) continue;
        // The bot leaves the squad before it holds, so a later hold command from the same sender
        // no longer reaches it unless it has joined again.
        bot->SetLeader(nullptr, 0);
        Rotation facing;
        g_pEngine->GetObjectRotation(bot->m_hObject, &facing);
        bot->HoldAtGoal(facing, time);
        Radio(bot, kRadioYes);
    }
}

// A flanker goes for the nearest enemy bot within 45 degrees of the sender's
// view that nothing hides.
void aiWorldManager::OnRadioCircle(CharacterBase* sender) {
    if (sender == nullptr) return;
    Vector3 eye, right, up, forward;
    sender->GetEyePosition(&eye);
    Rotation rotation;
    g_pEngine->GetObjectRotation(sender->GetEngineObject(), &rotation);
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    aiPlayer* best = nullptr;
    float bestDistance = kFarAway;
    for (aiPlayer* bot : Bots()) {
        if (!Alive(bot) || bot->GetTeam() == sender->GetTeam()) continue;
        Vector3 d = bot->m_Position - eye;
        const float distance = d.Length();
        // Written as a negated less-than so that a NaN distance is rejected as well. The cheap
        // distance and angle tests come before the segment query.
        if (!(distance < bestDistance)) continue;
        // At distance zero the vector stays zero instead of being divided by zero. Its cosine is
        // then 0, below the cone limit, so such a bot is not picked.
        if (distance > 0.0f) d = Divided(d, distance);
        const float cosine = d.x * forward.x + d.y * forward.y + d.z * forward.z;
        // Rounding can push the product of two unit vectors slightly above 1, hence the small
        // tolerance for a bot dead ahead.
        if (cosine < kCircleCone || cosine > 1.0f + 1e-5f) continue;
        if (!SegmentClearBetween(eye, bot->m_Position, sender->GetEngineObject(), bot->m_hObject)) continue;
        // Recorded only after the view test, so a hidden bot close by doesn't shut out a visible
        // one farther off.
        best = bot;
        bestDistance = distance;
    }
    if (best) SendFlanker(best, nullptr);
}

// ---------------------------------------------------------------------------
// Company, joiners, flankers and hunters

void aiWorldManager::SendFlanker(CharacterBase* enemy, aiPlayer* except) {
    // One flanker at a time for the whole level: while the role is filled, further calls do
    // nothing.
    if (enemy == nullptr || GetRole(ROLE_FLANKER)) return;
    for (aiPlayer* bot : Bots()) {
        const int32_t s = bot->GetSpecialty();
        if (bot == except || bot->GetTeam() == enemy->GetTeam() || s == kSniper || s == kMedic || HasLeader(*bot) ||
            IsTaskBot(*bot) || !IsFreeBot(*bot))
            continue;
        // Bots are tried in list order, not by distance. If one can't be sent, the next is tried,
        // and the role is written only for a bot that is under way.
        if (!SendTo(*bot, *enemy)) continue;
        bot->m_Hurry = 1;
        Self().m_Roles[ROLE_FLANKER] = bot->m_hObject;
        Radio(bot, kRadioYes);
        return;
    }
}

// A human and an AI caller take separate paths. A human gets a joiner, or a yes from the joiner
// already out. An AI caller gets its side's single cover bot, or a place among the callers if that
// bot is taken. Mode selects the radio line: 0 reports an enemy, 2 is silent, other values ask for
// assistance.
void aiWorldManager::RequestCompany(CharacterBase* caller, int32_t mode) {
    if (caller == nullptr) return;
    aiWorldManager& m = Self();
    const ObjectHandle self = caller->GetEngineObject();
    if (!caller->IsAiCharacter()) {
        // An officer at his cameras has no body in play to join.
        if (!IsInPlay(caller)) return;
        const auto* human = dynamic_cast<Actor*>(caller);
        aiPlayer* joiner = Resolve<aiPlayer>(GetRole(ROLE_JOINER));
        if (human && human->m_Followers.Count() < 2 && joiner == nullptr) {
            // The first try leaves out commandos and heavies. Only if it sends nobody does the
            // second admit them, even when one of them stood nearer.
            if (!SendJoiner(caller, true)) SendJoiner(caller, false);
        } else if (joiner) {
            Radio(joiner, kRadioYes);
        }
        return;
    }
    if (Roll() && mode != 2) Radio(caller, mode == 0 ? kRadioEnemySpot : kRadioAssist);
    // A bot that is covering someone does not ask for cover itself.
    if (self == GetRole(ROLE_COVER_0) || self == GetRole(ROLE_COVER_OTHER)) return;
    // Team 0 has its own cover slot and the other teams share the second. ServeCallers splits the
    // waiting callers the same way.
    const Role slot = caller->GetTeam() == 0 ? ROLE_COVER_0 : ROLE_COVER_OTHER;
    // Cover is a team-mate: a bot of another side would run to the caller to fight it.
    for (aiPlayer* bot : Bots()) {
        const int32_t s = bot->GetSpecialty();
        if (bot == caller || bot->GetTeam() != caller->GetTeam() || bot->m_hObject == m.m_Leaving || HasLeader(*bot) ||
            s == kSniper || s == kMedic || IsTaskBot(*bot) || HasNonBotFollower(*bot) || !IsFreeBot(*bot))
            continue;
        // Checked only once a suitable free bot has turned up, so a call made when none is free
        // adds nobody to the waiting list.
        if (auto* cover = Resolve<aiPlayer>(GetRole(slot))) {
            Enter(m.m_Callers, self);
            if (Roll()) Radio(cover, kRadioYes);
            return;
        }
        if (!SendTo(*bot, *caller)) continue;
        bot->m_Hurry = 1;
        m.m_Roles[slot] = bot->m_hObject;
        if (Roll()) Radio(bot, kRadioYes);
        return;
    }
}

// Unlike SendFlanker, this does not ask for a free bot, so a busy one may be called away. The test
// skips a bot that already follows this human, or that has a non-bot follower of its own.
bool aiWorldManager::SendJoiner(CharacterBase* human, bool specialistOnly) {
    if (human == nullptr) return false;
    const ObjectHandle self = human->GetEngineObject();
    aiPlayer* bot = NearestBot(PositionOf(*human), [&](const aiPlayer& b) {
        const int32_t s = b.GetSpecialty();
        if (specialistOnly && (s == kCommando || s == kHeavy)) return false;
        return Alive(&b) && b.GetTeam() == human->GetTeam() && &b != human && b.m_hLeader != self && !IsTaskBot(b) &&
               !HasNonBotFollower(b) && s != kSniper && s != kMedic;
    });
    // The route comes first: if it fails, the bot keeps its leader, its pace and its role.
    if (bot == nullptr || !SendTo(*bot, *human)) return false;
    Self().m_Roles[ROLE_JOINER] = bot->m_hObject;
    bot->SetLeader(nullptr, 0);
    bot->m_Hurry = 1;
    Radio(bot, kRadioYes);
    return true;
}

// A cover bot is done: its side's waiting callers call again, each once.
void aiWorldManager::ServeCallers(int32_t side) {
    for (int32_t i = 0; i < kListSize; ++i) {
        const ObjectHandle entry = m_Callers[i];
        auto* caller = Resolve<CharacterBase>(entry);
        if (caller == nullptr || (caller->GetTeam() == 0) != (side == 0)) continue;
        // The entry is still listed during the call, so if RequestCompany tries to queue the
        // caller again, Enter finds the duplicate and does nothing. Taking it out first would let
        // it return to a slot and outlast its one repeated call.
        RequestCompany(caller, 2);
        TakeOut(m_Callers, entry);
    }
}

void aiWorldManager::SendHunter(ObjectHandle hunted) {
    aiWorldManager& m = Self();
    // Stored before anything is checked, so m_Hunted changes even when no bot can be sent, and a
    // null handle clears it. The hunter role is left as it was in those cases.
    m.m_Hunted = hunted;
    const auto* target = Resolve<CharacterBase>(hunted);
    if (target == nullptr) return;
    aiPlayer* bot = NearestBot(PositionOf(*target), [&](const aiPlayer& b) {
        const int32_t s = b.GetSpecialty();
        return Alive(&b) && b.m_hObject != m.m_Leaving && s != kSniper && s != kMedic &&
               b.GetTeam() != target->GetTeam() && &b != target && !HasLeader(b) && !IsTaskBot(b);
    });
    if (bot == nullptr || !SendTo(*bot, *target)) return;
    m.m_Roles[ROLE_HUNTER] = bot->m_hObject;
    bot->m_Hurry = 1;
}

void aiWorldManager::OnAttackTargetGone(aiPlayer* bot, ObjectHandle /*object*/) {
    if (bot && Roll()) Radio(bot, kRadioEnemyDown);
}

// ---------------------------------------------------------------------------
// Medics

void aiWorldManager::FindMedic(CharacterBase* character) {
    if (character == nullptr) return;
    // Down he still calls; an officer at his cameras has no body in play to heal.
    if (!IsInPlay(character) && character->GetLifeState() != 4) return;
    if (character->IsBot() && character->GetSpecialty() == kSniper) return;
    const int32_t team = character->GetTeam();
    BotSnapshot medics;
    for (aiPlayer* bot : Bots())
        if (bot->GetTeam() == team && bot->GetSpecialty() == kMedic) medics.push_back(bot);
    if (medics.empty()) return;
    aiWorldManager& m = Self();
    const ObjectHandle self = character->GetEngineObject();
    const bool ai = character->IsAiCharacter();
    if (ai) {
        // Tested before the radio call, so a character already counted as wounded does not repeat
        // its cry.
        if (character->GetSpecialty() == kMedic || IsWounded(character)) return;
        Radio(character, kRadioMedic);
    }
    for (aiPlayer* medic : medics) {
        if (medic == character) continue;
        if (!Alive(medic)) {
            Radio(medic, kRadioNo);
            return;
        }
        if (!ai) {
            const auto* human = dynamic_cast<Actor*>(character);
            if (human == nullptr || !human->CanBeHealed()) {
                Radio(medic, kRadioNo);
                return;
            }
            ReleaseBot(medic);
            if (!SendTo(*medic, *character)) {
                Radio(medic, kRadioNo);
                continue;
            }
            medic->SetLeader(nullptr, 0);
            medic->m_Hurry = 1;
            m.m_MedicRequest = self;
            Radio(medic, kRadioYes);
            return;
        }
        ReleaseBot(medic);
        // Example: if the list holds one wounded of team 0 and a bot of team 1 calls, team 1 has
        // no entry, so its medic leaves at once and the caller takes a free slot.
        if (NoneOfTeam(m.m_Wounded, team)) {
            if (!SendTo(*medic, *character)) {
                Radio(medic, kRadioNo);
                continue;
            }
            medic->SetLeader(nullptr, 0);
            medic->m_Hurry = 1;
            Enter(m.m_Wounded, self);
            Radio(medic, kRadioYes);
            return;
        }
        if (IsWounded(character)) continue;
        // Enter says nothing when the list is full, so space is checked first; otherwise the medic
        // would answer yes to a caller who was never listed.
        const bool room = std::any_of(std::begin(m.m_Wounded), std::end(m.m_Wounded),
                                      [](ObjectHandle h) { return Resolve<CharacterBase>(h) == nullptr; });
        if (!room) continue;
        Enter(m.m_Wounded, self);
        Radio(medic, kRadioYes);
        return;
    }
}

ObjectHandle aiWorldManager::FindNearestMember(aiPlayer* medic) {
    if (medic == nullptr) return nullptr;
    ObjectHandle best = nullptr;
    float bestDistance = kFarAway;
    for (ObjectHandle entry : Self().m_Wounded) {
        const auto* wounded = Resolve<CharacterBase>(entry);
        if (wounded == nullptr || wounded->GetTeam() != medic->GetTeam()) continue;
        // Alive, down or going down: one blown apart (dead at once) waits for its next life.
        const int32_t life = wounded->GetLifeState();
        if (life != 3 && life != 4 && life != 5) continue;
        const float d = (PositionOf(*wounded) - medic->m_Position).Length();
        if (d < bestDistance) {
            // Returns the handle exactly as listed, so that MedicNextPatient can pass it to
            // TakeOut.
            best = entry;
            bestDistance = d;
        }
    }
    return best;
}

// Called when a medic has finished with a patient, or with null when there is none. Returns 0
// while there is still someone for the medic to see to and 1 when there is not.
int32_t aiWorldManager::MedicNextPatient(aiPlayer* medic, CharacterBase* finished) {
    if (medic == nullptr) return 1;
    aiWorldManager& m = Self();
    const ObjectHandle done = finished ? finished->GetEngineObject() : nullptr;
    if (done && done == m.m_MedicRequest)
        m.m_MedicRequest = nullptr;
    else
        TakeOut(m.m_Wounded, done);
    if (const ObjectHandle next = FindNearestMember(medic)) {
        if (SendTo(*medic, *Resolve<CharacterBase>(next))) {
            medic->SetLeader(nullptr, 0);
            medic->m_Hurry = 1;
        } else {
            // A patient who can't be reached is struck off; otherwise the next search could return
            // the same one again and again. The result is still 0, as others may be waiting.
            TakeOut(m.m_Wounded, next);
        }
        return 0;
    }
    // A request open for another side is no patient for this medic.
    const auto* request = Resolve<CharacterBase>(GetMedicRequest());
    // A human's open request on the medic's own side keeps it on duty, but no route is set here.
    if (request && request->GetTeam() == medic->GetTeam()) return 0;
    if (finished && finished->GetSpecialty() == kSniper) medic->SetLeader(nullptr, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Noise

void aiWorldManager::OnGunshot(CharacterBase* shooter) {
    if (shooter == nullptr) return;
    const Vector3 at = PositionOf(*shooter);
    for (CharacterBase* c : Players()) {
        auto* ai = dynamic_cast<aiPlayer*>(c);
        if (ai == nullptr || !Alive(ai)) continue;
        const float distance = (PositionOf(*ai) - at).Length();
        // Whoever fired is not left out: a living AI shooter hears its own shot at distance 0. The
        // distance is passed on, and the reaction is left to the listener.
        if (distance < aiPlayer::kHearingRange) ai->OnGunshotHeard(distance);
    }
}

// The first call and every tenth after it, counted for each grenade: counted
// over all of them, the same few took every tenth turn whenever their number
// shared a factor with ten (a planted bomb and one frag: the frag never alerted).
void aiWorldManager::OnGrenade(ObjectHandle projectile) {
    auto* grenade = projectile ? dynamic_cast<GrenadeBase*>(g_pEngine->HandleToObject(projectile)) : nullptr;
    // The count is read before it is raised, so values 0, 10 and 20 alert, on the 1st, 11th and
    // 21st call. Skipped calls must raise it too, or it would stick at 1.
    if (grenade == nullptr || grenade->m_AlertCount++ % 10 != 0) return;
    Vector3 at;
    g_pEngine->GetObjectPos(projectile, &at);
    for (CharacterBase* c : Players()) {
        auto* ai = dynamic_cast<aiPlayer*>(c);
        if (ai && Alive(ai) && (PositionOf(*ai) - at).Length() < aiPlayer::kHearingRange) ai->OnGrenadeNear(projectile);
    }
}

// ---------------------------------------------------------------------------
// Segments and squad consistency

namespace {

struct SegmentEnds {
    ObjectHandle a, b;
};

// Returns false for the two end objects, which would otherwise block a line that starts or
// finishes inside their own bodies.
bool SkipEnds(ObjectHandle object, void* user) {
    const auto* ends = static_cast<const SegmentEnds*>(user);
    return object != ends->a && object != ends->b;
}

}  // namespace

bool SegmentClearBetween(const Vector3& from, const Vector3& to, ObjectHandle a, ObjectHandle b) {
    SegmentEnds ends{a, b};
    SegmentQuery query;
    query.m_From = from;
    query.m_To = to;
    query.m_FilterFn = &SkipEnds;
    // The query holds only a pointer to ends, a local, so it must not be used after this function
    // returns.
    query.m_pUserData = &ends;
    SegmentHit hit;
    return !g_pEngine->IntersectSegment(query, &hit);
}

// Returns the first broken rule as text, or an empty string if all hold. The first loop checks
// each leader's list against its followers, the second each bot against its leader, because either
// side of a link can be wrong alone.
std::string aiWorldManager::CheckSquads() {
    for (CharacterBase* c : Players()) {
        const auto* leader = dynamic_cast<Actor*>(c);
        if (leader == nullptr) continue;
        int32_t bots = 0;
        for (int32_t i = 0; i < leader->m_Followers.Count(); ++i) {
            const auto* follower = Resolve<aiPlayer>(static_cast<ObjectHandle>(leader->m_Followers.GetAt(i)));
            if (follower == nullptr) continue;
            if (follower->m_hLeader != leader->m_hObject) return "a listed follower names another leader";
            // Only bots count towards the limit of two, so an AI follower that is not a bot does
            // not break the rule.
            if (follower->IsBot()) ++bots;
        }
        if (bots > 2) return "a leader with more than two bot followers";
    }
    for (aiPlayer* bot : Bots()) {
        const auto* leader = Resolve<Actor>(bot->m_hLeader);
        if (leader == nullptr) continue;
        if (leader->m_Followers.IndexOf(bot->m_hObject) < 0) return "a bot's leader does not list it";
        const aiPlayer* step = bot;
        // The hop limit is needed for chains that run into a cycle without being part of it. With
        // A following B, and B and C following each other, a walk from A never meets A again; it
        // ends at the limit, and the walk from B reports the cycle.
        for (int32_t hops = 0; step && step->m_hLeader && hops <= ObjectLists::kMaxPlayers; ++hops) {
            step = Resolve<aiPlayer>(step->m_hLeader);
            if (step == bot) return "a cycle of leaders";
        }
    }
    return {};
}
