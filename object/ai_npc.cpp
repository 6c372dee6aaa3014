// The level-placed kinds' behaviours: hostages and VIPs that wait, watch,
// follow whoever uses them, back out of no-hostage zones and are rescued in
// extraction sectors; sympathizers and police that guard, walk between
// their checkpoints, chat and shoot at enemies.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/level_props.h"
#include "object/object_lists.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr double kNpcRandomScale = 2.3283064365386963e-10;  // 2^-32
constexpr int32_t kMaxFollowers = 2;
constexpr int32_t kNotFollowingText = 2629;
constexpr int32_t kTooManyFollowersText = 2630;
const Vector3 kTextColour(255.0f, 255.0f, 0.0f);
constexpr float kTextSeconds = 2.0f;
constexpr uint32_t kTextFlags = 1;
constexpr uint32_t kObjectiveFlags = 128;
constexpr float kWatchCos = 0.17364f;
constexpr float kFacingCos = 0.93969f;
constexpr float kLeaveZoneTime = 0.24f;
constexpr float kChatRange = 512.0f;
constexpr int32_t kChatReset = 5327;
constexpr uint8_t kConscriptSpeech = 14;  // MID_SOUND sub-type
constexpr uint32_t kChatFlags = 2;
constexpr int32_t kHostageConversation = 8;
constexpr float kAttackSeconds = 15.0f;
constexpr float kSweepTolerance = 0.1f;
constexpr int32_t kLawItem = 69;
constexpr uint32_t kNoChamberFlag = 0x4000000;

// Objective slots of an AI character.
constexpr int kObjectiveRescue = 0;
constexpr int kObjectiveCapture = 1;
constexpr int kObjectiveHostage = 2;

// Objective message ids.
constexpr uint8_t kObjectiveDone = 0;
constexpr uint8_t kObjectiveHostageGone = 5;

// Game events.
constexpr int32_t kEventHostageTouched = 21;
constexpr int32_t kEventHostageRescued = 24;
constexpr int32_t kEventVipTouched = 25;
constexpr int32_t kEventVipEscaped = 28;

// Speech lines: [hostage, VIP].
struct LinePair {
    uint8_t hostage;
    uint8_t vip;
};
constexpr LinePair kFollowAllied{0, 14}, kFollowOther{1, 15};
constexpr LinePair kLetGoAllied{2, 16}, kLetGoOther{3, 17};
constexpr LinePair kZoneRefused{7, 23}, kLeavesPlay{9, 24};
constexpr uint8_t kLineScared = 10;
constexpr uint8_t kLineOpenFire = 11;
constexpr uint8_t kLineGreetArmed = 12;
constexpr uint8_t kLineGreetAllied = 5;
constexpr uint8_t kLineGreetOther = 6;

int32_t NpcRandom(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(UTIL_Random() * kNpcRandomScale * static_cast<double>(high - low + 1));
}

template <class T>
T* Live(ObjectHandle object) {
    return object ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

Vector3 PositionOf(const CharacterBase& character) {
    Vector3 at;
    character.GetPosition(&at);
    return at;
}

StringHandle TeamNameOf(const CharacterBase& character) {
    const Team* team = TeamMgr::GetTeam(character.GetTeam());
    return team ? team->GetName() : nullptr;
}

// The string table's text with the name in place of its first "%s"; every
// other '%' stays as it is, and the text is never used as a format.
StringHandle TextWithName(int32_t id, const char* name) {
    const StringHandle loaded = g_pEngine->LoadStringId(id);
    if (loaded == nullptr) return nullptr;
    std::string text = g_pEngine->GetHStringText(loaded);
    g_pEngine->FreeHString(loaded);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name ? name : "");
    return g_pEngine->CreateHString(text.c_str());
}

// The centre-screen text for one client: by text or by string id (32 bits), yellow, two seconds.
void SendCentreText(ClientHandle client, StringHandle text, int32_t id) {
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(text ? 0 : 1);
    if (text)
        message->WriteHString(text);
    else
        message->WriteDWord(static_cast<uint32_t>(id));
    message->WriteVector(kTextColour);
    message->WriteFloat(kTextSeconds);
    SendServerMessage(message, MID_TEXT_MESSAGE, client, kTextFlags);
}

void SendToObjective(ObjectHandle self, ObjectHandle objective, uint8_t id, ObjectHandle carried, bool withObject) {
    if (Live<BaseClass>(objective) == nullptr) return;
    SendObjectOrder(self, objective, id, kObjectiveFlags, [&](EngineMessage* m) {
        if (withObject) m->WriteObject(carried);
    });
}

// The special-area sector a character stands in.
const SectorRecord* SectorOf(const Actor& actor) {
    return actor.m_pVolumeQuery ? actor.m_pVolumeQuery->m_pSpecialArea : nullptr;
}

// Whether a rescue through the sector counts for the leader: a sector without a team takes anybody.
bool SectorTakesLeader(const SectorRecord& sector, const Actor& leader) {
    return g_pEngine->GetHStringText(sector.m_TeamName)[0] == '\0' ||
           g_pEngine->CompareHStrings(sector.m_TeamName, TeamNameOf(leader));
}

// A greeting is drawn once per newly watched player: one in `every` draws of 0..99.
bool DrawGreeting(int32_t every) { return NpcRandom(0, 99) % every == 0; }

// One chatter tick: when the countdown has run out and the speaker may talk,
// the first other live character of the kind within range listens. A
// conversation of -1 is drawn (0..7) when the line is sent.
void ChatterTick(int32_t* countdown, aiPlayer& speaker, bool mayTalk, int32_t listenerKind, int32_t conversation) {
    if (*countdown > 1 || !mayTalk) {
        --*countdown;
        return;
    }
    *countdown = kChatReset;
    for (CharacterBase* c = ObjectLists::NextNpc(nullptr, true); c; c = ObjectLists::NextNpc(c, true)) {
        auto* other = dynamic_cast<aiPlayer*>(c);
        if (other == nullptr || other == &speaker || other->m_AiKind != listenerKind || other->GetLifeState() != 3)
            continue;
        if ((PositionOf(*other) - speaker.m_Position).Length() > kChatRange) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(kConscriptSpeech);
            message->WriteByte(static_cast<uint8_t>(speaker.m_PlayerIndex));
            message->WriteByte(static_cast<uint8_t>(other->m_PlayerIndex));
            message->WriteByte(static_cast<uint8_t>(conversation >= 0 ? conversation : NpcRandom(0, 7)));
            SendServerMessage(message, MID_SOUND, nullptr, kChatFlags);
        }
        return;
    }
}

// Keeps facing the watched player while it is seen; else the first live
// player in sight (of the allied side only, when asked) becomes the watched
// one and, one time in `greetEvery` (0: never), is greeted.
void WatchPlayers(aiPlayer& self, bool alliedOnly, int32_t greetEvery, uint8_t alliedLine, uint8_t otherLine) {
    if (self.m_hWatched) {
        if (self.CanSeeTarget(self.m_hWatched, kWatchCos)) {
            Vector3 at;
            g_pEngine->GetObjectPos(self.m_hWatched, &at);
            const Vector3 toward = FlatDirection(self.m_Position, at);
            self.ApplyControls(&toward, 0.25f);
            return;
        }
        self.m_hWatched = nullptr;
    }
    for (int32_t i = 0; i < self.m_NearbyCount; ++i) {
        const ObjectHandle object = self.m_Nearby[i];
        const CharacterBase* c = Live<CharacterBase>(object);
        if (c == nullptr || c->GetLifeState() != 3 || !UTIL_IsExactClass(object, "Player")) continue;
        const bool allied = c->GetTeam() == self.m_AlliedTeam;
        if ((alliedOnly && !allied) || !self.CanSeeTarget(object, kWatchCos)) continue;
        self.m_hWatched = object;
        if (greetEvery > 0 && DrawGreeting(greetEvery)) self.SpeakLine(allied ? alliedLine : otherLine);
        return;
    }
    self.ApplyControls(nullptr, 1.0f);
}

// Whether the attack target is still one to shoot at: there, and alive when
// it is a character (a body that is down or dead is nobody to fight).
bool StillATarget(ObjectHandle target) {
    if (Live<BaseClass>(target) == nullptr) return false;
    const CharacterBase* character = Live<CharacterBase>(target);
    return character == nullptr || character->GetLifeState() == 3;
}

// The gun's rounds: the magazine and a chambered round its row counts.
int32_t RoundCount(const GunBase& gun) {
    const GunInfo* row = gun.GetRow();
    const bool chamberCounts = gun.m_Chambered && !(row && (row->m_Flags & kNoChamberFlag));
    return gun.m_Magazine + (chamberCounts ? 1 : 0);
}

}  // namespace

void aiPlayer::SpeakLine(uint8_t line) {
    if (!m_NoSpeaking) ServerSoundUtil::PlayVoiceAtPosition(line, m_Position, m_PlayerIndex);
}

// ---------------------------------------------------------------------------
// Leaders

// Hostages and VIPs: let go of the old leader (telling a human one), then
// take the new one within his follower limit, paying the first allied touch.
void aiPlayer::SetLeaderNpc(ObjectHandle leader, int32_t silent) {
    if (m_State == AISTATE_LEAVE_ZONE) return;
    // Scared, it says so and refuses to be led. Letting go still works (a
    // leader that dies or leaves while it cowers would else keep it for
    // good), and it goes on cowering.
    const bool paused = m_State == AISTATE_PAUSE;
    if (paused) {
        SpeakLine(kLineScared);
        if (leader != nullptr || (m_hLeader == nullptr && !m_Following)) return;
    }
    const bool hostage = m_AiKind == AITYPE_HOSTAGE;
    const bool again = leader && leader == m_hLeader && m_Following;
    // A full leader refuses before the one followed now is let go: the
    // character stays with it, counted in its list, and it is told nothing.
    Actor* next = leader && !again ? Live<Actor>(leader) : nullptr;
    const bool taking = next && next != this && m_State != AISTATE_GOTO_SECTOR && !m_Rescued;
    if (taking && next->m_Followers.Count() > kMaxFollowers) {
        if (!next->IsAiCharacter()) SendCentreText(next->GetClient(), nullptr, kTooManyFollowersText);
        return;
    }
    Actor* current = Live<Actor>(m_hLeader);
    if (current) {
        current->m_Followers.Remove(m_hObject);
        if (!silent && current->GetClient() && m_LifeState == 3 && !m_Rescued && !m_Removed) {
            const StringHandle text = TextWithName(kNotFollowingText, GetName());
            if (text) {
                SendCentreText(current->GetClient(), text, 0);
                g_pEngine->FreeHString(text);
            }
        }
        // The others forget their toucher; bots also go back to following.
        for (int32_t i = 0; i < current->m_Followers.Count(); ++i) {
            auto* other = Live<aiPlayer>(static_cast<ObjectHandle>(current->m_Followers.GetAt(i)));
            if (other && other->IsBot())
                other->ClearTouch();
            else if (other)
                other->m_hTouchedBy = nullptr;
        }
    }
    if (leader == nullptr || again) {
        if (again) {
            const LinePair& line = current && current->GetTeam() == m_AlliedTeam ? kLetGoAllied : kLetGoOther;
            SpeakLine(hostage ? line.hostage : line.vip);
        }
        m_Following = 0;
        m_State = paused ? AISTATE_PAUSE : AISTATE_IDLE;
        m_hLeader = nullptr;
        return;
    }
    if (!taking) return;
    const bool aiLeader = next->IsAiCharacter();
    if (!aiLeader || next->IsBot()) {
        const bool allied = next->GetTeam() == m_AlliedTeam;
        if (allied && !m_TouchPaid && m_CashForTouching != 0) {
            m_TouchPaid = 1;
            if (g_pServerLog) g_pServerLog->LogPlayerEvent(hostage ? kEventHostageTouched : kEventVipTouched, next);
            next->AddCash(m_CashForTouching);
        }
        const LinePair& line = allied ? kFollowAllied : kFollowOther;
        SpeakLine(hostage ? line.hostage : line.vip);
    }
    next->m_Followers.Insert(m_hObject);
    aiWorldManager::OnLeaderTaken(leader);
    m_State = AISTATE_FOLLOW_LEADER;
    m_hLeader = leader;
    m_Following = 1;
    m_SeenAhead = 0;
    m_hWatched = nullptr;
    m_FirstPointPending = 1;
    if (!aiLeader) aiWorldManager::OnFollowerLeft(this);
}

// ---------------------------------------------------------------------------
// Hostage and VIP steps

void aiPlayer::ThinkHostage() {
    if (m_Following) UpdateTrail(&m_TrailTarget);
    switch (m_State) {
        case AISTATE_ATTEND: AttendToucher(); break;
        case AISTATE_MAKE_WAY: StepMakeWay(); break;
        case AISTATE_HOLD: LeavePlay(); break;
        case AISTATE_NUDGE:
            if (m_AiKind != AITYPE_HOSTAGE) break;
            if (ServerTime() < m_NudgeUntil) {
                SetAction(ACTION_BACK);
                ApplyControls(nullptr, 1.0f);
            } else {
                m_State = AISTATE_IDLE;
            }
            break;
        case AISTATE_FOLLOW_LEADER: FollowTrail(m_TrailTarget); break;
        // A walk a script ordered: answered at its end (or when given up
        // stuck), and back to idle.
        case AISTATE_GOTO: WalkScriptRoute(true); break;
        case AISTATE_GOTO_SECTOR: WalkRoute(); break;
        case AISTATE_IDLE: IdleHostage(m_AiKind == AITYPE_HOSTAGE); break;
        case AISTATE_LEAVE_ZONE: StepLeaveZone(); break;
        case AISTATE_PAUSE:
            if (ServerTime() >= m_PauseUntil) m_State = AISTATE_IDLE;
            ApplyControls(nullptr, 1.0f);
            break;
        case AISTATE_EVADE_GRENADE: FleeGrenade(); break;
        default: ApplyControls(nullptr, 1.0f); break;
    }
}

void aiPlayer::ThinkVIP() { ThinkHostage(); }

// A leader waiting in his team's extraction sector is walked up to;
// otherwise the character stays while the toucher stays where it stood (a
// leader walking off so ends the wait and the follow goes on).
void aiPlayer::AttendToucher() {
    if (const Actor* leader = Live<Actor>(m_hLeader)) {
        if (leader->GetCommandFlags() & 0x80) SetAction(ACTION_CROUCH);
        const SectorRecord* sector = SectorOf(*leader);
        const bool extraction = sector && (sector->m_Flags & (kSectorExtraction | kSectorVIPExtraction)) &&
                                (sector->m_Active || leader->IsBot()) &&
                                g_pEngine->CompareHStrings(sector->m_TeamName, TeamNameOf(*leader));
        if (extraction) {
            const Vector3 toward = FlatDirection(m_Position, PositionOf(*leader));
            SetAction(ACTION_FORWARD);
            ApplyControls(&toward, 1.0f);
            return;
        }
    }
    const CharacterBase* toucher = Live<CharacterBase>(m_hTouchedBy);
    bool stays = false;
    if (toucher) {
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hTouchedBy, &dims);
        stays = FlatDistance(PositionOf(*toucher), m_AttendPoint) <= std::max(dims.x, dims.z);
    }
    if (!stays) {
        m_hTouchedBy = nullptr;
        m_AttendPoint = Vector3();
        m_State = AISTATE_IDLE;
    }
    ApplyControls(nullptr, 1.0f);
}

// A goal left by a cut walk is taken up again: the way out once rescued,
// else the walk a script ordered (walked as a way out, its end would take
// the character out of play). One led by somebody follows him first; the
// ordered walk waits until he lets go. Either goes on from where the
// character stands; with no way on from there it is given up (an ordered
// one answered).
void aiPlayer::IdleHostage(bool chatter) {
    if (m_GoalNode != -1 && (m_Rescued || !m_Following)) {
        if (ResumeRoute()) {
            m_State = m_Rescued ? AISTATE_GOTO_SECTOR : AISTATE_GOTO;
            return;
        }
        m_GoalNode = -1;
        EndOrderedWalk();
        if (m_State != AISTATE_IDLE || m_GoalNode != -1) return;  // the answer gave it another order
    }
    // Rescued with no way left to its sector (the walk given up, or its end
    // cut short): nobody can lead it again, so it leaves play here.
    if (m_Rescued) {
        LeavePlay();
        return;
    }
    if (ServerTime() < m_PauseUntil) {
        m_State = AISTATE_PAUSE;
        return;
    }
    if (m_Following) {
        m_State = AISTATE_FOLLOW_LEADER;
        return;
    }
    if (!m_PerceptionTick) return;
    const bool mayTalk = m_LifeState == 3 && !m_NoSpeaking;
    if (chatter) ChatterTick(&aiWorldManager::ChatterCountdown(0), *this, mayTalk, AITYPE_HOSTAGE, kHostageConversation);
    WatchPlayers(*this, false, chatter ? 25 : 0, kLineGreetAllied, kLineGreetOther);
}

void aiPlayer::StepLeaveZone() {
    const float now = ServerTime();
    if (now < m_LeaveZoneUntil) {
        if (now >= m_LeaveZoneStep) SetAction(ACTION_FORWARD);
        ApplyControls(&m_ExitDirection, 1.0f);
        return;
    }
    ChangeObjectFlags(m_hObject, 0, OF_SOLID, 0);
    m_LeaveZoneStep = now;
    m_State = AISTATE_IDLE;
    ApplyControls(nullptr, 1.0f);
}

// Out through the nearest side of the zone's box the character projects
// onto, else straight away from its centre (none when standing on it).
void aiPlayer::OnEnterNoHostageZone(ObjectHandle zone) {
    const float now = ServerTime();
    if (m_State == AISTATE_LEAVE_ZONE) {
        m_LeaveZoneUntil = now + kLeaveZoneTime;
        return;
    }
    if (zone == nullptr || g_pEngine->HandleToObject(zone) == nullptr) return;
    Vector3 centre, dims;
    g_pEngine->GetObjectPos(zone, &centre);
    g_pEngine->GetObjectDims(zone, &dims);
    const Vector3 lo = centre - dims, hi = centre + dims;
    struct Side {
        Vector3 a, b, normal;
    };
    const Side sides[] = {
        {Vector3(lo.x, 0.0f, lo.z), Vector3(hi.x, 0.0f, lo.z), Vector3(0.0f, 0.0f, -1.0f)},
        {Vector3(lo.x, 0.0f, hi.z), Vector3(hi.x, 0.0f, hi.z), Vector3(0.0f, 0.0f, 1.0f)},
        {Vector3(lo.x, 0.0f, lo.z), Vector3(lo.x, 0.0f, hi.z), Vector3(-1.0f, 0.0f, 0.0f)},
        {Vector3(hi.x, 0.0f, lo.z), Vector3(hi.x, 0.0f, hi.z), Vector3(1.0f, 0.0f, 0.0f)},
    };
    bool found = false;
    float best = 0.0f;
    for (const Side& side : sides) {
        const float t = FlatProjection(m_Position, side.a, side.b);
        if (t < 0.0f || t > 1.0f) continue;
        const float distance = FlatDistance(m_Position, side.a + (side.b - side.a) * t);
        if (found && !(distance < best)) continue;
        found = true;
        best = distance;
        m_ExitDirection = side.normal;
    }
    if (!found) m_ExitDirection = FlatDirection(centre, m_Position);
    m_LeaveZoneUntil = now + kLeaveZoneTime;
    m_LeaveZoneStep = now;
    ChangeObjectFlags(m_hObject, 0, 0, OF_SOLID);
    m_State = AISTATE_LEAVE_ZONE;
    SpeakLine(m_AiKind == AITYPE_VIP ? kZoneRefused.vip : kZoneRefused.hostage);
}

// Only hostages and VIPs refuse: a bot that follows the same player walks on.
// One killed on the way still names its old leader; it lets go of him unheard.
void aiPlayer::RefuseNoHostageZone() {
    if (m_AiKind != AITYPE_HOSTAGE && m_AiKind != AITYPE_VIP) return;
    SetLeader(nullptr, 0);
    if (m_LifeState == 3) SpeakLine(m_AiKind == AITYPE_VIP ? kZoneRefused.vip : kZoneRefused.hostage);
}

// ---------------------------------------------------------------------------
// Rescue and leaving play

void aiPlayer::CheckHostageRescued() {
    Actor* leader = Live<Actor>(m_hLeader);
    if (m_Rescued || !m_Following || leader == nullptr) return;
    const SectorRecord* sector = SectorOf(*this);
    if (sector == nullptr || !sector->m_Active || !(sector->m_Flags & kSectorExtraction)) return;
    if (!SectorTakesLeader(*sector, *leader)) return;
    if (g_pServerLog) g_pServerLog->LogPlayerEvent(kEventHostageRescued, leader);
    leader->AddCash(m_CashForRescuing);
    m_hRescuer = m_hLeader;
    m_RescuerTeam = leader->GetTeam();
    ServerSoundUtil::PlayTeamSound(5, -1);
    m_Rescued = 1;
    aiWorldManager::OnFollowerLeft(this);
    SetLeader(nullptr, 1);
    GotoNearestSector();
}

// A bot's VIP may leave through a sector that is not switched on.
void aiPlayer::CheckVIPEscaped() {
    Actor* leader = Live<Actor>(m_hLeader);
    if (m_Rescued || !m_Following || leader == nullptr) return;
    const SectorRecord* sector = SectorOf(*this);
    if (sector == nullptr || !(sector->m_Flags & (kSectorExtraction | kSectorVIPExtraction))) return;
    if (!sector->m_Active && !leader->IsBot()) return;
    if (!SectorTakesLeader(*sector, *leader)) return;
    if (g_pServerLog) g_pServerLog->LogPlayerEvent(kEventVipEscaped, leader);
    leader->AddCash(m_CashForRescuing);
    m_hRescuer = m_hLeader;
    m_RescuerTeam = leader->GetTeam();
    m_Rescued = 1;
    aiWorldManager::OnFollowerLeft(this);
    SetLeader(nullptr, 1);
    GotoNearestSector();
}

void aiPlayer::LeavePlay() {
    SpeakLine(m_AiKind == AITYPE_VIP ? kLeavesPlay.vip : kLeavesPlay.hostage);
    SetLifeState(0);
    m_Removed = 1;
    ChangeObjectFlags(m_hObject, 0, 0, OF_VISIBLE | OF_RAY_HIT | OF_SOLID);
    // The clients are told too: to them it would stay alive where it
    // vanished, a life sign on every detector until the round's end.
    SendDeathNotice();
    // The side the rescuer was on when he brought it out is credited. He is
    // named only while he is still on it: the objective takes the side of
    // whoever it names, so one who left the game or changed sides since is
    // named as nobody.
    if (m_hRescuer) {
        const Actor* rescuer = Live<Actor>(m_hRescuer);
        const bool named = rescuer && rescuer->GetTeam() == m_RescuerTeam;
        const int slot = m_RescuerTeam == m_AlliedTeam ? kObjectiveRescue : kObjectiveCapture;
        SendToObjective(m_hObject, m_hObjectives[slot], kObjectiveDone, named ? m_hRescuer : nullptr, true);
    }
    SendToObjective(m_hObject, m_hObjectives[kObjectiveHostage], kObjectiveHostageGone, nullptr, false);
    m_hRescuer = nullptr;
    aiWorldManager::OnActorRemoved(this);
    aiWorldManager::OnEscortedLost(this);
    // Gone from play as at a death: a bot that fought it (it may be a target
    // to assassinate) would else keep it, or chase where it vanished.
    RemoveFromAllPlayers();
}

// The end of play has every character observe before the result is drawn, so
// a hostage killed during the round no longer shows it by its life state: its
// removal from play does (its loss was reported when it died).
void aiPlayer::NotifyRoundEnd() {
    if (m_AiKind != AITYPE_HOSTAGE || m_LifeState == 5 || m_LifeState == 6 || m_Rescued || m_Removed) return;
    SendToObjective(m_hObject, m_hObjectives[kObjectiveHostage], kObjectiveDone, nullptr, true);
}

// ---------------------------------------------------------------------------
// Armed characters

void aiPlayer::ThinkArmedNPC() {
    const float now = ServerTime();
    if (now < m_AttackUntil) {
        m_Hurry = 1;
    } else if (m_Hurry) {
        m_AttackUntil = now;
        m_Hurry = 0;
    }
    if (m_StayCrouched) SetAction(ACTION_CROUCH);
    if (m_State != AISTATE_ATTACK && m_State != AISTATE_SHOOT_AT) AcquireTarget();
    switch (m_State) {
        case AISTATE_ATTEND: AttendToucher(); break;
        case AISTATE_HOLD: HoldArmed(); break;
        case AISTATE_GOTO: WalkRoute(); break;
        case AISTATE_IDLE: IdleArmed(); break;
        case AISTATE_ATTACK: AttackArmed(); break;
        case AISTATE_SHOOT_AT: ShootAtArmed(); break;
        default: ApplyControls(nullptr, 1.0f); break;
    }
}

void aiPlayer::AcquireTarget() {
    const auto forgetShootObject = [this] {
        if (m_hShootObjectName) g_pEngine->FreeHString(m_hShootObjectName);
        m_hShootObjectName = nullptr;
    };
    if (m_NoGun) {
        forgetShootObject();
        return;
    }
    if (!m_PerceptionTick) return;
    const char* shootName = g_pEngine->GetHStringText(m_hShootObjectName);
    if (shootName[0] != '\0') {
        ObjectHandle found = nullptr;
        if (g_pEngine->FindNamedObjects(shootName, &found, 1) && found)
            StartAttack(found);
        else
            forgetShootObject();
        return;
    }
    for (int32_t i = 0; i < m_NearbyCount; ++i) {
        const ObjectHandle object = m_Nearby[i];
        const Actor* c = Live<Actor>(object);
        if (c == nullptr || c->GetLifeState() != 3 || !c->IsTargetable()) continue;
        if (c->GetTeam() == GetTeam() || c->GetTeam() == m_AlliedTeam) continue;
        if (!CanSeeTarget(object, -1.0f)) continue;
        SpeakLine(kLineOpenFire);
        StartAttack(object);
        m_AttackUntil = ServerTime() + kAttackSeconds * (1.0f + static_cast<float>(NpcRandom(-20, 19)) / 100.0f);
        return;
    }
}

void aiPlayer::StartAttack(ObjectHandle target) {
    m_State = AISTATE_ATTACK;
    m_ShotCounter = 0;
    m_BurstCount = 0;
    m_ReactionEnd = ServerTime() + m_ReactionFactor * (1.0f + static_cast<float>(NpcRandom(-20, 19)) / 100.0f);
    m_hAttackTarget = target;
}

void aiPlayer::IdleArmed() {
    if (g_pEngine->GetHStringText(m_hShootObjectName)[0] != '\0') return;
    if (m_GoalNode != -1 || PickNpcRoute()) {
        m_State = AISTATE_GOTO;
        return;
    }
    if (!m_PerceptionTick) return;
    const bool mayTalk = m_AiKind == AITYPE_POLICE && m_LifeState == 3 && !m_NoSpeaking;
    ChatterTick(&aiWorldManager::ChatterCountdown(1), *this, mayTalk, AITYPE_POLICE, -1);
    WatchPlayers(*this, true, 8, kLineGreetArmed, kLineGreetArmed);
}

// Crouched at the post, the view sweeps between the post's front-right and
// front-left until the post's time is up.
void aiPlayer::HoldArmed() {
    if (ServerTime() - m_HoldStart >= m_GoalWait) {
        m_State = AISTATE_IDLE;
        ApplyControls(nullptr, 1.0f);
        return;
    }
    SetAction(ACTION_CROUCH);
    Vector3 right, forward;
    g_pEngineMath->GetRotationVectors(m_FacingRotation, &right, nullptr, &forward);
    Vector3 sweep = right * static_cast<float>(m_SweepSide) + forward;
    sweep.y = 0.0f;
    if (sweep.Length() > 0.0f) {
        sweep.SetLength(1.0f);
        Vector3 view;
        g_pEngineMath->GetRotationVectors(m_ViewRotation, nullptr, nullptr, &view);
        view.y = 0.0f;
        if (view.Length() > 0.0f) {
            view.SetLength(1.0f);
            if (std::acos(std::clamp(view.Dot(sweep), -1.0f, 1.0f)) < kSweepTolerance) m_SweepSide = -m_SweepSide;
        }
    }
    ApplyControls(&sweep, 0.05f);
}

namespace {

// What the held item allows: none (go idle), fire on, the step ends (a gun
// re-armed), or a gun empty with spare rounds.
enum class Arms { kNone, kFire, kEnd, kEmpty };

// The held item for attack and shoot-at; a gun out of all rounds is re-armed.
Arms CheckArms(aiPlayer& self, GunBase** gunOut) {
    *gunOut = nullptr;
    ItemBase* item = self.m_Inventory.GetItem(self.m_Inventory.GetCurrentSlot());
    if (item == nullptr) return Arms::kNone;
    auto* gun = dynamic_cast<GunBase*>(item);
    if (gun == nullptr) return item->GetItemId() == kLawItem ? Arms::kFire : Arms::kNone;
    *gunOut = gun;
    if (RoundCount(*gun) > 0) return Arms::kFire;
    if (gun->m_Spare > 0) return Arms::kEmpty;
    gun->Reapply();
    gun->Activate(nullptr);
    return Arms::kEnd;
}

}  // namespace

void aiPlayer::AttackArmed() {
    const ObjectHandle target = m_hAttackTarget;
    if (!StillATarget(target)) {
        m_hAttackTarget = nullptr;
        m_State = AISTATE_IDLE;
        ApplyControls(nullptr, 1.0f);
        return;
    }
    Vector3 aim, dims;
    g_pEngine->GetObjectPos(target, &aim);
    g_pEngine->GetObjectDims(target, &dims);
    aim.y += dims.y * 0.5f;
    const Vector3 toAim = aim - m_EyePosition;
    if (toAim.Length() > 0.0f) {
        Rotation look;
        g_pEngineMath->RotationFromVectors(&look, toAim, Vector3(0.0f, 1.0f, 0.0f));
        g_pEngine->BlendRotations(&m_AimRotation, m_AimRotation, look, 0.5f);
    }
    if (m_BurstCount > 0) {
        --m_BurstCount;
        if (m_BurstFire) FireWhenReady();
    } else if (AimAtTarget(target, kFacingCos)) {
        const int32_t step = m_ShotCounter++;
        if (m_FireEveryN <= 1 || step % m_FireEveryN == 0) {
            const auto* gun = dynamic_cast<const GunBase*>(m_Inventory.GetItem(m_Inventory.GetCurrentSlot()));
            if (gun && gun->m_FireMode == GUN_MODE_AUTOMATIC) m_BurstCount = 3 + NpcRandom(0, 17);
            // The burst-fire flag holds the trigger through a burst only: a
            // character without it (armed with a LAW) still fires on its step.
            FireWhenReady();
        }
    }
    ObjectHandle hit = nullptr;
    if (FirstHitAlong(m_EyePosition, aim, m_hObject, &hit) && hit != target) {
        m_hAttackTarget = nullptr;
        m_State = AISTATE_IDLE;
    }
    GunBase* gun = nullptr;
    switch (CheckArms(*this, &gun)) {
        case Arms::kNone:
            m_State = AISTATE_IDLE;
            ApplyControls(nullptr, 1.0f);
            return;
        case Arms::kEnd: return;
        case Arms::kEmpty: m_State = AISTATE_SHOOT_AT; return;
        case Arms::kFire: break;
    }
    const Vector3 toward = FlatDirection(m_Position, aim);
    ApplyControls(&toward, 0.5f);
}

void aiPlayer::ShootAtArmed() {
    GunBase* gun = nullptr;
    const Arms arms = CheckArms(*this, &gun);
    if (arms == Arms::kNone || !StillATarget(m_hAttackTarget)) {
        // Nothing to shoot with, or nobody left to shoot at: idle.
        m_hAttackTarget = nullptr;
        m_State = AISTATE_IDLE;
        ApplyControls(nullptr, 1.0f);
        return;
    }
    if (gun && arms == Arms::kFire) {
        StartAttack(m_hAttackTarget);
    } else if (gun && arms == Arms::kEmpty && !gun->m_Reloading) {
        SetAction(ACTION_RELOAD);
    }
    ApplyControls(nullptr, 1.0f);
}
