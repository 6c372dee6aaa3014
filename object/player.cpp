#include "object/player.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/server_options.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/security_camera.h"
#include "object/server_seams.h"
#include "object/team.h"
#include "object/server_utils.h"

namespace {

// Object flags: a living body is solid, hit by rays, touched and falls (the
// bits an incapacitation clears come back); a placed one is none of these.
constexpr uint32_t kAliveFlags0 = OF_GRAVITY | OF_TOUCH_NOTIFY | OF_SOLID | OF_RAY_HIT | 0x80 | OF_SHADOW;
constexpr uint32_t kPlacedClearedFlags0 = OF_GRAVITY | OF_SOLID | OF_RAY_HIT;
constexpr uint32_t kSolidFlag0 = 0x2000;
constexpr uint32_t kSpectatorClearedFlags0 = 0x3000;
// Movement bits that a report without movement cannot keep.
constexpr uint32_t kMoveCommandBits = 0x1 | 0x2 | 0x20 | 0x40 | 0x40000;
constexpr uint8_t kContentPosition = 0x1;
constexpr uint8_t kContentCommands = 0x8;
constexpr float kSurvivalPeriod = 30.0f;
constexpr int32_t kGameTypeLocal = 3;
constexpr uint32_t kMaxAttachmentQuery = 30;

int32_t GameType() { return g_pGameServerShell ? g_pGameServerShell->GetGameType() : kGameTypeMultiplayer; }

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Distance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool SamePosition(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

PropertyDefinition g_PlayerProps[] = {NoProperty()};
ClassDefinition g_ClassDef_Player = MakeClassDefinition<Player>("Player", &g_ClassDef_Actor, 1, g_PlayerProps);

Player::Player() = default;

Player::~Player() = default;

uint32_t Player::GetClientId() const {
    if (m_hClient == nullptr || g_pEngine == nullptr) return m_ClientId;
    return g_pEngine->GetClientId(m_hClient);
}

void Player::CreateControllers() {
    Actor::CreateControllers();
    m_PlayerEyePosition = Vector3();
    m_UpdateInterval = 0.0f;
    m_ReportedPosition = m_ReportedVelocity = m_LastReportedPosition = m_SavedPosition = Vector3();
    m_LastReportTime = 0.0f;
    m_RateWindowStart = 0.0f;
    m_ReportsInWindow = 0;
    m_AllowedReports = kInitialAllowedReports;
    m_ClockMismatch = 0;
    m_CorrectionTime = 0.0f;
    std::memset(m_BadgeHalves, 0, sizeof(m_BadgeHalves));
    m_HalfReceived[0] = m_HalfReceived[1] = 0;
    m_View.Init(m_hObject, this);
}

void Player::ClearLinks() {
    m_BadgeFlag = 0;
    m_VoiceSetting = 0;
    Actor::ClearLinks();
}

// ---------------------------------------------------------------------------
// Frame update

void Player::OnUpdate() {
    if (g_ServerOptions.m_KickAfkTime != 0) CheckIdleTimer();
    if (m_LifeState != m_PreviousLifeState) EnterLifeState(m_LifeState);
    if (m_LifeState == 4) UpdateIncapacitated();
    if (m_LifeState == 5 && m_pAnimController && m_pAnimController->IsAnimDone()) FinishDeathAnimation();

    if (m_hObject) g_pEngine->GetObjectPos(m_hObject, &m_Position);
    // Fallen through a gap and out of the world's box (or at a place that is no
    // number): the world kills him, as it does an AI character, so that what he
    // carries comes home and his side can still be beaten.
    if (m_hObject && m_LifeState == 3 && UTIL_IsOutsideWorldBox(m_Position)) Kill(nullptr, kDamageSourceNone, 0);
    Actor::OnUpdate();

    // Spectating taken up by this frame's commands is entered next frame, and
    // its entry takes the first step: one here would be undone by the entry.
    const bool spectating = m_LifeState == 8 && m_PreviousLifeState == 8;
    if (spectating || (m_Specialty == kSpecialtyIntelOfficer && m_OfficerFlag)) UpdateSpectating();

    m_PlayerEyePosition = m_View.Update() ? m_View.GetCameraPos() : m_Position;
    if (m_hClient) {
        Vector3 view = m_PlayerEyePosition;
        WatchedCameraPosition(&view);
        g_pEngine->SetClientViewPos(m_hClient, view);
    }

    if (m_hClient && m_pCountdown && m_pCountdown->m_Active && m_CountdownToSend) {
        SendTimerToClient(m_pCountdown->GetSecondsLeft());
        m_CountdownToSend = 0;
    }
    if (m_hObject) g_pEngine->SetNextUpdate(m_hObject, 0.001f);
}

void Player::EnterLifeState(int32_t state) {
    switch (state) {
        case 3:
            // The officer's body stays out of play while he watches the cameras:
            // solid and hit by shots, it would stand unseen where he was placed.
            if (m_Specialty != kSpecialtyIntelOfficer) ChangeObjectFlags(m_hObject, 0, kAliveFlags0, 0);
            SetLifeState(3);
            SendDeathNotice();
            if (m_RestockAtSpawn) {
                RestockLoadout();
                m_RestockAtSpawn = 0;
            }
            aiWorldManager::OnActorSpawned(this);
            m_LastReportedPosition = m_Position;
            break;
        case 4:
            SetLifeState(4);
            SendDeathNotice();
            break;
        case 5:
            SetLifeState(5);
            ChangeObjectFlags(m_hObject, 0, 0, kSolidFlag0);
            break;
        case 6:
            m_ArmourType = kArmourNone;
            SetLifeState(6);
            SendDeathNotice();
            RespawnAfterDeath();
            break;
        case 7:
            m_Velocity = Vector3();
            if (m_hObject) g_pEngine->SetObjectVelocity(m_hObject, m_Velocity);
            m_PreviousLifeState = 7;
            SendDeathNotice();
            break;
        case 8:
            ChangeObjectFlags(m_hObject, 0, 0, kSpectatorClearedFlags0);
            // A new look-on starts without cameras: with nobody to follow it turns to them again,
            // from the first of the list.
            m_CameraFlag = 0;
            m_hCurrentCamera = nullptr;
            UpdateSpectator();
            SetLifeState(8);
            SendDeathNotice();
            break;
        case 10:
        case 11: {
            m_Velocity = Vector3();
            if (m_hObject) g_pEngine->SetObjectVelocity(m_hObject, m_Velocity);
            if (m_RestockAtSpawn) {
                RestockLoadout();
                m_RestockAtSpawn = 0;
            }
            const uint32_t flags1 = (m_Specialty >= 0 && m_Specialty <= 6) ? 0xD030u : 0x4020u;
            if (m_hObject) {
                if (state == 11 && g_pEngineCommon) g_pEngineCommon->SetObjectFlags(m_hObject, 1, flags1);
                ChangeObjectFlags(m_hObject, 0, 0, kPlacedClearedFlags0);
                if (state == 10 && g_pEngineCommon) g_pEngineCommon->SetObjectFlags(m_hObject, 1, flags1);
            }
            // Placed, the clients hold the head level: so does the hit-test pose.
            if (m_pNodeControl) m_pNodeControl->LevelLook();
            m_PreviousLifeState = state;
            SendDeathNotice();
            break;
        }
        default:
            break;
    }
}

// A vip stays dead for the round unless it asked for another specialty: also
// one asked while down or dying, which waited for this spawn with no kit stripped.
void Player::RespawnAfterDeath() {
    const bool respawn = m_Specialty != kSpecialtyVip || m_RequestedSpecialty != m_Specialty;
    if (!respawn) return;

    if (m_pTeamObject) {
        // The life just ended is measured before the team spawns the player: a
        // team without spawn managers spawns at once and restarts the clock.
        const float lifeStart = m_SpawnTime;
        const int32_t periods = static_cast<int32_t>(std::trunc((ServerTime() - lifeStart) / kSurvivalPeriod));
        m_pTeamObject->SpawnPlayer(this);
        const int32_t pay = m_pClassRow ? m_pClassRow->m_StoredValue : 0;
        const int32_t survival = pay * periods;
        if (survival != 0 && lifeStart != 0.0f) AddCash(survival);
        if (m_RequestedSpecialty == m_Specialty && !m_RestockFlag) {
            if (lifeStart != 0.0f && m_pClassRow) AddCashSilently(m_pClassRow->m_RoundCash);
        } else {
            PayBackInventory();
            // A team without spawn managers leaves the player alive at once, where a
            // request would only be stored again: it is taken up here instead.
            if (m_LifeState == 3)
                ApplySpecialty(m_RequestedSpecialty);
            else
                RequestSpecialty(m_RequestedSpecialty);
            m_RestockFlag = 0;
            if (g_pGameServerShell) g_pGameServerShell->SendPlayerInfo(nullptr, this, MID_PLAYER_INFO);
        }
        m_RestockAtSpawn = 1;
        return;
    }
    if (TeamMgr::GetTeamCount() != 0) return;

    RequestSpecialty(m_Specialty);
    Vector3 position;
    Rotation rotation;
    UTIL_FindLastStartPoint(&position, &rotation);
    SetSpawnFlag(1);
    SetSpawnPosition(position.x, position.y, position.z);
    SetSpawnRotation(rotation);
    Spawn();
    SetLifeState(3);
    // The bleed-out took every item: the class's kit comes back as a new round's does.
    m_RestockAtSpawn = 1;
}

void Player::UpdateIncapacitated() {
    if (m_pAnimController && m_pAnimController->m_StandUpPlaying) {
        if (!m_pAnimController->ConsumeAnimDone()) return;
        SetLifeState(3);
        if (m_hClient) {
            if (EngineMessage* message = NewServerMessage()) SendServerMessage(message, MID_DEAD_MODE, m_hClient, 0x81);
        }
        SetPosition(m_Position);
        return;
    }
    if (!m_BleedOutTimer.m_Active || !m_BleedOutTimer.HasRunOut()) return;
    m_BleedOutTimer.m_Active = 0;
    ReleaseItemsWhenDown();
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(1);
            SendServerMessage(message, MID_DEAD_MODE, m_hClient, 0x82);
        }
    }
}

void Player::FinishDeathAnimation() {
    if (!m_GibFlag) {
        Incapacitate();
        return;
    }
    SetLifeState(6);
    StripInventory();
    RemoveLeftoverAttachments();
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(1);
            SendServerMessage(message, MID_DEAD_MODE, m_hClient, 0x82);
        }
    }
}

// Items take their attachments with them; anything still attached is a fault worth a report.
void Player::RemoveLeftoverAttachments() {
    if (m_hObject == nullptr || g_pEngineCommon == nullptr) return;
    ObjectHandle attached[kMaxAttachmentQuery] = {};
    uint32_t count = 0;
    if (g_pEngineCommon->ObjectQuery(m_hObject, attached, kMaxAttachmentQuery, &count, nullptr) != RESULT_OK || count == 0)
        return;
    g_pEngine->SetErrorLocation("object\\player", __LINE__);
    g_pEngine->ReportError("object", "Objects are still attached to %s\n", m_Name);
    for (uint32_t i = 0; i < count && i < kMaxAttachmentQuery; ++i) {
        AttachmentHandle attachment = nullptr;
        if (g_pEngine->FindAttachment(m_hObject, attached[i], &attachment) == RESULT_OK) g_pEngine->RemoveAttachment(attachment);
    }
}

// The index followed may have passed to a player of another team (the
// team-mate left): that one is not watched, the next team-mate is.
void Player::UpdateSpectating() {
    CharacterBase* followed = ObjectLists::FindPlayerByClientIndex(m_SpectatedIndex);
    if (followed == nullptr || followed->GetTeam() != m_Team ||
        (followed->GetLifeState() != 3 && followed->GetLifeState() != 5)) {
        UpdateSpectator();
        return;
    }
    followed->GetEyePosition(&m_Position);
}

// The body of a watcher at a camera stays where it was: his view is the camera's.
bool Player::WatchedCameraPosition(Vector3* out) const {
    const bool officer = m_Specialty == kSpecialtyIntelOfficer && !m_OfficerFlag && (m_LifeState == 3 || m_LifeState == 7);
    const bool spectator = m_LifeState == 8 && m_CameraFlag && m_SpectatedIndex == 255;
    if ((!officer && !spectator) || m_hCurrentCamera == nullptr) return false;
    auto* camera = dynamic_cast<SecurityCamera*>(g_pEngine->HandleToObject(m_hCurrentCamera));
    if (camera == nullptr || camera->GetTeam() != m_Team) return false;  // taken over: not his to watch
    camera->GetPosition(out);
    return true;
}

// ---------------------------------------------------------------------------
// Operations

void Player::RequestSpecialty(int32_t specialty) {
    // A client's 32-bit value: only classes and "random" are requests.
    if (specialty != kRandomSpecialty && (specialty < 0 || specialty > kSpecialtyNone)) return;
    if (SpecialtyRequestWaits()) {
        m_RequestedSpecialty = specialty;
        return;
    }
    ApplySpecialty(specialty);
}

// A downed player waits as a dying one does: a medic may get him up to fight on
// with the kit his body carries, which a new specialty would replace at once.
bool Player::SpecialtyRequestWaits() const {
    return GameType() != kGameTypeScripted &&
           (m_LifeState == 3 || m_LifeState == 4 || m_LifeState == 5 || m_LifeState == 6);
}

void Player::ApplySpecialty(int32_t specialty) {
    const int32_t gameType = GameType();
    // The team's VIP taking up another specialty (or one who asked for the post
    // and then for something else) leaves the post to a team-mate.
    if (specialty != kSpecialtyVip && m_pTeamObject && m_pTeamObject->GetVIPPlayer() == this)
        m_pTeamObject->SetVIPPlayer(nullptr);
    SetSpecialty(specialty);
    // A random request is settled by the draw; keeping -2 would repeat the pay-back at every report.
    m_RequestedSpecialty = specialty == kRandomSpecialty ? m_Specialty : specialty;
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
            message->WriteDWord(static_cast<uint32_t>(m_Specialty));
            message->WriteFloat(m_pClassRow ? m_pClassRow->m_SpeedScales[0] : 1.0f);
            SendServerMessage(message, MID_SPECIALTY_CHANGED, m_hClient, 0);
        }
    }
    m_View.Init(m_hObject, this);
    if (gameType != kGameTypeScripted) CreateLoadout();
    if (g_pGameServerShell && m_Team >= 0 && m_Team < 4)
        g_pGameServerShell->m_TeamLSD[m_Team].SetSource(m_PlayerIndex, m_Specialty == 1 ? 1 : 0);
}

void Player::Spawn() {
    if (m_Specialty == kSpecialtyIntelOfficer) {
        m_Health = 100.0f;
        EnterRound();
        EnterCameraView();
        return;
    }
    Actor::Spawn();
    if (m_UseSpawnRotation)
        Teleport(m_SpawnPosition, m_SpawnRotation);
    else
        SetPosition(m_SpawnPosition);
    if (m_hClient == nullptr) return;
    if (EngineMessage* message = NewServerMessage()) SendServerMessage(message, MID_HEALTH_RESET, m_hClient, 1);
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteFloat(ScenarioMgr::GetSecondsLeftToShow());
        SendServerMessage(message, MID_COUNTDOWN_TIME, m_hClient, 0x80);
    }
}

void Player::OnTouch(ObjectHandle object, uint32_t forceBits) {
    Actor::OnTouch(object, forceBits);
    if (object == nullptr || g_pEngine == nullptr || g_pEngineCommon == nullptr) return;
    uint32_t type = 0;
    if (g_pEngineCommon->GetObjectType(object, &type) != RESULT_OK || type != 1) return;
    if (!(std::bit_cast<float>(forceBits) > 0.0f) || !UTIL_IsExactClass(object, "aiPlayer")) return;
    auto* ai = dynamic_cast<aiPlayer*>(g_pEngine->HandleToObject(object));
    if (ai == nullptr || !ai->IsAlive()) return;
    if (ai->m_AiKind == AITYPE_BOT)
        ai->MakeWay(m_hObject);
    else
        ai->MakeWayNonBot(m_hObject);
}

void Player::ApplyFallDamage(float height, float speed) {
    if (!(speed > 0.0f)) return;
    const float drop = m_FallStartHeight - height;
    if (!(drop > 250.0f)) return;
    const uint32_t signDraw = UTIL_Random();
    const uint32_t damage = FallDamage(drop, signDraw, UTIL_Random());
    UTIL_DamageObject(nullptr, m_hObject, 0, damage, kDamageSourceFalling, 0);
}

void Player::SendCustomTexture(Player* joiningPlayer) {
    if (joiningPlayer == nullptr || joiningPlayer->m_hClient == nullptr) return;
    for (uint8_t half = 0; half < 2; ++half) {
        EngineMessage* message = NewServerMessage();
        if (message == nullptr) return;
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteByte(half);
        for (uint8_t byte : m_BadgeHalves[half]) message->WriteByte(byte);
        SendServerMessage(message, MID_PLAYER_TEXTURE, joiningPlayer->m_hClient, 0x80);
    }
}

void Player::SendPositionCorrection(const Vector3& position) {
    OnPositionSent(position);
    if (m_hClient == nullptr) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteVector(position);
        SendServerMessage(message, MID_POSITION_CORRECTION, m_hClient, 1);
    }
}

// Until the client reports a position of its own it stands where the server
// put it: a report without one is measured from there, not from a position
// the client has since left (or from none at all after a spawn).
void Player::OnPositionSent(const Vector3& position) {
    m_ReportedPosition = position;
    m_LastReportedPosition = position;
}

void Player::PayBackAndRequest() {
    if (m_RequestedSpecialty == m_Specialty && !m_RestockFlag) return;
    PayBackInventory();
    RequestSpecialty(m_RequestedSpecialty);
    m_RestockFlag = 0;
}

// ---------------------------------------------------------------------------
// Client-message readers

bool Player::ReadPlayerInfo(EngineMessage* reader, bool* read) {
    if (read) *read = false;
    if (reader == nullptr) return false;
    const StringHandle name = reader->ReadHString();
    const uint8_t badge = reader->ReadByte();
    const bool overrun = reader->IsOverrun();
    char text[kNameLength + 1] = {};
    if (name) std::snprintf(text, sizeof(text), "%s", g_pEngine->GetHStringText(name));
    if (name) g_pEngine->FreeHString(name);
    if (overrun) return false;
    if (read) *read = true;
    // The client writes no voice byte: without one the setting stays.
    const uint8_t voice = reader->ReadByte();
    const bool hasVoice = !reader->IsOverrun();

    const bool changed = std::strcmp(text, m_Name) != 0 && SetName(text) != 0;
    m_BadgeFlag = badge;
    if (hasVoice) m_VoiceSetting = voice;
    if (g_pGameServerShell) g_pGameServerShell->m_HostPlayerListDirty = 1;
    return changed;
}

void Player::ReadFallStart(EngineMessage* reader) {
    if (reader == nullptr) return;
    const float height = reader->ReadFloat();
    if (reader->IsOverrun() || !std::isfinite(height)) return;
    SetFallStart(height);
}

void Player::ReadFallLand(EngineMessage* reader) {
    if (reader == nullptr) return;
    const float height = reader->ReadFloat();
    const float speed = reader->ReadFloat();
    if (reader->IsOverrun() || !std::isfinite(height) || !std::isfinite(speed)) return;
    ApplyFallDamage(height, speed);
}

// Read whole before anything is stored: a short message leaves the badge as it was.
void Player::ReceiveCustomTexture(EngineMessage* reader) {
    if (reader == nullptr) return;
    const uint8_t half = reader->ReadByte();
    const uint8_t badge = reader->ReadByte();
    uint8_t bytes[kBadgeHalfSize];
    for (uint8_t& byte : bytes) byte = reader->ReadByte();
    if (reader->IsOverrun()) return;
    const int32_t index = half == 0 ? 0 : 1;
    m_BadgeFlag = badge;
    std::memcpy(m_BadgeHalves[index], bytes, sizeof(bytes));
    m_HalfReceived[index] = 1;
}

namespace {

struct ViewReport {
    uint8_t state = 0;
    float pitch = 0.0f;
    float yaw = 0.0f;
    uint32_t commands = 0;
};

// Reads the view report; false when it is to be dropped. A different life
// state ends the reading (the rest is ignored) and is answered by `sameState`.
// Looking through another's eyes the report is the state and the command word.
bool ReadView(EngineMessage* reader, int32_t lifeState, ViewReport* out, bool* sameState) {
    out->state = reader->ReadByte();
    *sameState = out->state == lifeState;
    if (!*sameState) return !reader->IsOverrun();
    if (lifeState == 8) {
        out->commands = reader->ReadDWord();
        return !reader->IsOverrun();
    }
    out->pitch = reader->ReadFloat();
    out->yaw = reader->ReadFloat();
    out->commands = reader->ReadDWord();
    return !reader->IsOverrun() && std::isfinite(out->pitch) && std::isfinite(out->yaw);
}

}  // namespace

void Player::OnClientUpdate(EngineMessage* reader) {
    if (reader == nullptr) return;
    const int32_t state = m_LifeState;
    const bool viewReport = (state == 3 && m_Specialty == kSpecialtyIntelOfficer) || state == 7 || state == 8 ||
                            state == 10 || state == 11;
    if (state == 3 && !viewReport) {
        ReadAliveReport(reader);
        return;
    }

    ViewReport view;
    bool sameState = false;
    if (viewReport && !ReadView(reader, state, &view, &sameState)) return;

    const float now = ServerTime();
    if (m_LastReportTime == 0.0f) m_LastReportTime = now;
    m_UpdateInterval = now - m_LastReportTime;
    m_LastReportTime = now;
    if (!viewReport) return;

    if (state == 7 || state == 10 || state == 11) PayBackAndRequest();
    if (!sameState) return;
    m_CommandFlags = view.commands;
    if (state == 8) return;
    m_Pitch = view.pitch;
    m_Yaw = view.yaw;
    if ((state == 10 || state == 11) && m_TurnWithView && m_hObject && g_pEngineMath) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, 0.0f, m_Yaw, 0.0f);
        g_pEngine->SetObjectRotation(m_hObject, rotation);
    }
}

bool Player::ReadAliveReport(EngineMessage* reader) {
    if (g_pEngineMath == nullptr) return false;
    // Every field first: the report is dropped before anything changes.
    const uint8_t state = reader->ReadByte();
    uint8_t content = 0;
    Vector3 position;
    uint32_t commands = 0;
    int8_t heading = 0;
    Vector3 velocity;
    int8_t pitchByte = 0;
    const bool sameState = state == 3;
    if (sameState) {
        content = reader->ReadByte();
        if (content & kContentPosition) position = reader->ReadVector();
        if (content & kContentCommands) commands = reader->ReadDWord();
        heading = static_cast<int8_t>(reader->ReadByte());
        velocity = reader->ReadVector();
        pitchByte = static_cast<int8_t>(reader->ReadByte());
    }
    if (reader->IsOverrun() || !IsFinite(position) || !IsFinite(velocity)) return false;

    const float now = ServerTime();
    if (m_LastReportTime == 0.0f) m_LastReportTime = now;
    m_UpdateInterval = now - m_LastReportTime;
    m_LastReportTime = now;

    const int32_t gameType = GameType();
    const bool localGame = gameType == kGameTypeSinglePlayer || gameType == kGameTypeLocal;
    if (!localGame) {
        // The first window opens at the first report: its 12 reports hold for
        // the client's first second whenever it joined, not only at server start.
        if (m_RateWindowStart == 0.0f) {
            m_RateWindowStart = now;
            if (m_hObject) g_pEngine->GetObjectPos(m_hObject, &m_SavedPosition);
        }
        const float t = now - m_RateWindowStart;
        ++m_ReportsInWindow;
        if (m_ClockMismatch) {
            if (t > kClockCorrectionStep) {
                SendPositionCorrection(m_SavedPosition);
                if (m_hObject && g_pEnginePhysics) g_pEnginePhysics->TeleportObject(m_hObject, m_SavedPosition, 1);
                m_UpdateInterval = 0.0f;
                m_CommandFlags = 0;
                m_CorrectionTime += t;
                m_RateWindowStart = now;
            }
            if (m_CorrectionTime > kClockCorrectionLength) {
                m_ReportsInWindow = 0;
                m_CorrectionTime = 0.0f;
                m_ClockMismatch = 0;
            }
        } else if (t > 1.0f) {
            m_AllowedReports = static_cast<int32_t>(std::trunc(t * 8.0f + 0.5f)) + 4;
            if (m_hObject) g_pEngine->GetObjectPos(m_hObject, &m_SavedPosition);
            m_ReportsInWindow = 0;
            m_RateWindowStart = now;
        }
        if (m_ReportsInWindow > m_AllowedReports) return false;
    }
    if (!sameState) return false;

    // Movement and commands.
    const Vector3 previous = m_LastReportedPosition;
    float moved = 0.0f;
    if (content & kContentPosition) {
        m_ReportedPosition = position;
        moved = Distance(position, m_LastReportedPosition);
        m_LastReportedPosition = position;
        ResetIdleTimer();
    }
    if (content & kContentCommands) {
        if (commands != m_CommandFlags) ResetIdleTimer();
        m_CommandFlags = commands;
    }
    if (moved < 1.0f) m_CommandFlags &= ~kMoveCommandBits;

    // View.
    Rotation rotation;
    UTIL_SetHeadingFromByte(heading, &rotation);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    m_Yaw = std::acos(std::clamp(forward.z, -1.0f, 1.0f));
    if (forward.x < 0.0f) m_Yaw = -m_Yaw;
    m_ReportedVelocity = Vector3(std::clamp(velocity.x, -kMaxReportedSpeed, kMaxReportedSpeed),
                                 std::clamp(velocity.y, -kMaxReportedSpeed, kMaxReportedSpeed),
                                 std::clamp(velocity.z, -kMaxReportedSpeed, kMaxReportedSpeed));
    const float pitch = static_cast<float>(pitchByte) * 0.01f * 1.4f;
    // The spawn and the placed reports store a pitch but bend no head: the
    // first report of a life also sends a pitch the head does not wear yet.
    const bool pitchChanged = pitch != m_Pitch;
    const bool headBehind = m_pNodeControl && m_pNodeControl->GetNodeBias() != static_cast<float>(pitchByte);
    if (pitchChanged || headBehind) {
        if (pitchChanged) ResetIdleTimer();
        m_Pitch = pitch;
        if (m_pNodeControl) m_pNodeControl->SetNodeBias(static_cast<float>(pitchByte));
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
            message->WriteByte(static_cast<uint8_t>(pitchByte));
            SendServerMessage(message, MID_NODE_BIAS, m_hClient, 0x21);
        }
    }
    if (m_hObject == nullptr) return true;
    g_pEngine->SetObjectRotationTo(m_hObject, rotation);
    Vector3 server;
    g_pEngine->GetObjectPos(m_hObject, &server);

    // Position against the server's own.
    if (localGame) {
        if (Distance(m_ReportedPosition, server) > kJumpDistance) {
            SendPositionCorrection(server);
            m_UpdateInterval = 0.0f;
        } else if (g_pEnginePhysics) {
            g_pEnginePhysics->TeleportObject(m_hObject, m_ReportedPosition, 1);
        }
        return true;
    }
    if (SamePosition(m_ReportedPosition, server)) return true;
    // Measured also with no time since the last report (the first one, or two
    // in one frame): the next report replays the body to this position.
    if (Distance(m_ReportedPosition, server) > kJumpDistance) {
        SendPositionCorrection(server);
        if (g_pEnginePhysics) g_pEnginePhysics->TeleportObject(m_hObject, server, 1);
        m_UpdateInterval = 0.0f;
        return true;
    }
    if (m_UpdateInterval == 0.0f) return true;
    // The server replays the client one report behind.
    if (Distance(server, previous) > 1.0f && g_pEnginePhysics) g_pEnginePhysics->TeleportObject(m_hObject, previous, 0);
    m_Velocity = m_ReportedVelocity;
    g_pEngine->SetObjectVelocity(m_hObject, m_Velocity);
    Vector3 now2;
    g_pEngine->GetObjectPos(m_hObject, &now2);
    if (Distance(now2, previous) > kReplayDistance && g_pEnginePhysics)
        g_pEnginePhysics->TeleportObject(m_hObject, previous, 1);
    return true;
}
