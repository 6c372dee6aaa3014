#include "object/gun_server.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/grenade_base.h"
#include "object/object_lists.h"
#include "object/server_utils.h"

namespace {

constexpr const char* kSource = "object\\GunServer";
constexpr const char* kNoOwner = "Error: Gun cannot be fired without an owner.";

constexpr uint32_t kSendToOwner = 1;
constexpr uint32_t kSendToAll = 2;
constexpr uint32_t kSendOthers = 33;      // every client but the named one
constexpr uint32_t kSendOthersShot = 34;  // every client but the named one, shot relays
constexpr uint32_t kSendOwnerReliable = 129;
constexpr uint32_t kSendOthersLightOff = 161;

constexpr uint32_t kCacheModel = 0;
constexpr uint32_t kCacheSkin = 2;

constexpr uint32_t kContentSky = 65;
constexpr float kLauncherProbe = 100.0f;
constexpr float kLauncherStandOff = 5.0f;
constexpr const char* kShellModel = "/models/Grenades/w_69A1Shell.abc";
constexpr const char* kShellSkin = "/skins/Weapons/grenadelauncher/w_69A1.dtx";
constexpr float kShellFuse = 3.0f;
constexpr float kShellSpeed = 5000.0f;

// The table has no pellet column: every shotgun blast carries this many pellets.
constexpr int32_t kShotgunPellets = 8;

constexpr int32_t kMaxModeSteps = 3;
constexpr int32_t kLifeAlive = 3;

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint8_t IndexByte(int32_t index) { return static_cast<uint8_t>(index); }

// Implausible client claims: the report text takes the place of the owner tag.
void ReportCheat(int line, const char* format, ...) KN_PRINTF(2, 3);
void ReportCheat(int line, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(text, "%s", text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Class records

namespace {

PropertyDefinition Text(const char* name, uint32_t flags) {
    return PropertyDefinition().Init(name, PROP_TEXT, 0, 0, 0, 0, "", flags);
}

PropertyDefinition g_GunServerProps[] = {
    NoProperty(),
    Text("GunId", 0x20000),
    PropertyDefinition().Init("Attachments", PROP_INTEGER, 0, 0, 0, 0, "", 0),
    Text("PlaceHolder", 0x4000),
};

PropertyDefinition g_GunSpawnerProps[] = {
    NoProperty(),
    Text("GunId", 0x20000),
    Text("PlaceHolder", 0x4000),
};

class GunNamePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        if (propName == nullptr || std::strcmp(propName, "GunId") != 0) return PLUGIN_NOT_HANDLED;
        return GunServer::ListGunNames(strings, count, maxStrings, maxLength);
    }
};

}  // namespace

ClassDefinition g_ClassDef_GunServer = MakeClassDefinition<GunServer>("GunServer", &g_ClassDef_BaseClass, 0,
                                                                      g_GunServerProps,
                                                                      &MakeEditorPlugin<GunNamePlugin>);
ClassDefinition g_ClassDef_GunSpawner = MakeClassDefinition<GunSpawner>("GunSpawner", &g_ClassDef_BaseClass, 0,
                                                                        g_GunSpawnerProps,
                                                                        &MakeEditorPlugin<GunNamePlugin>);

uint32_t GunServer::ListGunNames(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    if (strings == nullptr || count == nullptr || maxLength == 0) return RESULT_OK;
    GunTable::Bind();
    for (uint32_t row = 0; row < GunTable::Count() && *count < maxStrings; ++row) {
        if (strings[*count] == nullptr) break;
        std::snprintf(strings[*count], maxLength, "%s", GunTable::Get(row)->m_Name);
        ++*count;
    }
    return RESULT_OK;
}

int32_t GunServer_FindRow(const char* name) {
    if (name == nullptr) return -1;
    GunTable::Bind();
    for (uint32_t row = 0; row < GunTable::Count(); ++row) {
        if (std::strcmp(GunTable::Get(row)->m_Name, name) == 0) return static_cast<int32_t>(row);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Life of the gun object

GunServer::GunServer() = default;

GunServer::~GunServer() = default;

void GunServer::OnPrecreate(ObjectCreateRecord* record) {
    ItemBase::OnPrecreate(record);
    char name[PropertyValue::kTextSize] = {};
    m_PlacedRow = -1;
    if (g_pEngine->GetPropString("GunId", name, sizeof(name)) != RESULT_OK) return;
    m_PlacedRow = GunServer_FindRow(name);
    int32_t attachments = 0;
    if (g_pEngine->GetPropLong("Attachments", &attachments) != RESULT_OK) attachments = 0;
    m_PlacedAttachments = static_cast<uint16_t>(attachments);
}

void GunServer::OnInitialUpdate(uint32_t /*precreateBits*/) {
    if (m_PlacedRow >= 0) SetItem(static_cast<uint32_t>(m_PlacedRow), m_PlacedAttachments);
    InitPhysics();
}

bool GunServer::SetItem(uint32_t id, uint16_t word) {
    const bool set = GunBase::SetItem(id, word);
    m_TriggerHeld = 0;
    m_BurstRemainder = -1;
    return set;
}

float GunServer::Activate() {
    m_TriggerHeld = 0;
    m_BurstRemainder = -1;
    m_PendingFireMode = -1;
    return GunBase::Activate(nullptr);
}

float GunServer::Deactivate() {
    const float stow = GunBase::Deactivate();
    const float stowed = m_ReadyTime;
    CheckBurst(-1);
    TakePendingFireMode();
    m_ReadyTime = std::max(m_ReadyTime, stowed);  // a change taken here keeps the stow's wait
    return stow;
}

int32_t GunServer::RoundsAvailable() const {
    const GunInfo* row = GetRow();
    const bool apart = m_Chambered && row != nullptr && !(row->m_Flags & kGunFlagOpenMagazine);
    return m_Magazine + (apart ? 1 : 0);
}

Actor* GunServer::GetOwnerActor() const { return dynamic_cast<Actor*>(m_pOwner); }

const char* GunServer::OwnerName() const { return m_pOwner ? m_pOwner->GetName() : ""; }

// ---------------------------------------------------------------------------
// Messages

bool GunServer::RelayShot(uint8_t id, uint32_t flags) {
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return false;
    message->WriteByte(IndexByte(m_pOwner ? m_pOwner->GetPlayerIndex() : m_OwnerIndex));
    message->WriteByte(static_cast<uint8_t>(GetItemId()));
    SendServerMessage(message, id, m_pOwner ? m_pOwner->GetClient() : nullptr, flags);
    return true;
}

// The stop names the shooter whose run it ends, as the run's start did: the
// index cached at the last update may still be a former holder's (a gun taken
// up, or new, and fired before its first update in the new hands).
void GunServer::SendFireStop() {
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(IndexByte(m_pOwner ? m_pOwner->GetPlayerIndex() : m_OwnerIndex));
    if (m_pOwner) {
        SendServerMessage(message, MID_WEAPON_FIRE_STOP, m_pOwner->GetClient(), kSendOthersShot);
    } else {
        SendServerMessage(message, MID_WEAPON_FIRE_STOP, nullptr, kSendToAll);
    }
}

void GunServer::SendAmmo(uint8_t id) {
    ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(static_cast<uint8_t>(GetItemId()));
    message->WriteByte(static_cast<uint8_t>(RoundsAvailable()));
    message->WriteByte(static_cast<uint8_t>(m_Spare & 0xFF));
    SendServerMessage(message, id, client, kSendToOwner);
}

void GunServer::SendAttachments() {
    if (m_pOwner == nullptr) return;
    ClientHandle client = m_pOwner->GetClient();
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteDWord(m_AttachmentWord);
    message->WriteByte(static_cast<uint8_t>(GetItemId()));
    for (int slot = INV_PRIMARY_WEAPON; slot <= INV_SIDEARM; ++slot) {
        if (m_pOwner->GetInventoryItem(slot) == this) {
            message->WriteByte(static_cast<uint8_t>(slot));
            break;
        }
    }
    SendServerMessage(message, MID_GUN_ATTACHMENTS, client, kSendOwnerReliable);
}

// ---------------------------------------------------------------------------
// Firing

void GunServer::OnFirePressed() {
    if (m_pOwner == nullptr) {
        g_pEngine->ConsolePrint("%s", kNoOwner);
        return;
    }
    // A client's pull on a gun being put away is the new item's, as its reports are.
    if (m_pOwner->GetClient() != nullptr && !IsActive()) return;
    // A human's first shot waits for the client's report with its own muzzle.
    if (RoundsAvailable() > 0 && m_pOwner->GetClient() != nullptr && !m_TriggerHeld &&
        m_FireMode != GUN_MODE_BURST) {
        SendAmmo(MID_WEAPON_AMMO);
        return;
    }
    m_pOwner->GetEyePosition(&m_FireOrigin);
    m_pOwner->GetForward(&m_FireDirection);
    Fire();
}

void GunServer::CheckFirePosition(EngineMessage* reader) {
    if (reader == nullptr) return;
    const Vector3 muzzle = reader->ReadVectorC();
    Vector3 direction = reader->ReadVectorB();
    if (reader->IsOverrun()) return;
    if (m_pOwner == nullptr) {
        g_pEngine->ConsolePrint("%s", kNoOwner);
        return;
    }
    // A gun being put away fires nothing, also once its stow time has run out
    // before the switch completes: the report is then the new item's.
    if (!IsActive()) return;

    Vector3 body;
    g_pEngine->GetObjectPos(m_pOwner->GetEngineObject(), &body);
    // A NaN muzzle would pass a plain "> 240" test, and a broken direction
    // cannot be aimed: both are refused like a far muzzle, before any round is spent.
    const float distance = (muzzle - body).Length();
    const float length = direction.Length();
    const bool aimed = IsFinite(direction) && length > 0.0f && std::isfinite(length);
    if (!IsFinite(muzzle) || !(distance <= kMaxMuzzleDistance) || !aimed) {
        ReportCheat(202, "CHEATER?!: Player %s is trying to fire when his body(on the server) is over 10ft away.",
                    OwnerName());
        return;
    }
    CatchUpBeforeShot();
    m_FireOrigin = muzzle;
    m_FireDirection = direction * (1.0f / length);
    if (RoundsAvailable() < 1) SendAmmo(MID_WEAPON_AMMO);
    Fire();
}

void GunServer::Fire(int32_t* code) {
    int32_t result = GUN_NOTHING;
    // Taken before the pull: a run's round that empties the gun lets go of the trigger.
    const bool inRun = m_TriggerHeld != 0;
    const bool burstBegins = m_BurstCounter == 0;
    GunBase::PullTrigger(&result);
    if (code) *code = result;
    if (result == GUN_DRY_FIRE) {
        RelayShot(MID_WEAPON_FIRE_SINGLE, kSendOthers);
        return;
    }
    if (result != GUN_FIRED) return;
    if (m_pOwner == nullptr) {
        g_pEngine->ConsolePrint("%s", kNoOwner);
        return;
    }

    if (m_FireMode == GUN_MODE_BURST && m_BurstCounter == 2) {
        if (!RelayShot(MID_WEAPON_BURST_START, kSendOthersShot))
            g_pEngine->ConsolePrint("ERROR!!: CreateMessage Failed! In GunClient::PullTrigger. FullAuto");
    } else if ((m_FireMode != GUN_MODE_BURST || (burstBegins && m_BurstCounter == 0)) && !inRun) {
        // A round outside a run goes out on its own, as does a burst that the
        // gun's last round makes a burst of one. A client's first round in
        // automatic mode is its fire report: a tap sends nothing more, and a
        // run, when the trigger stays down, starts with the second round.
        if (!RelayShot(MID_WEAPON_FIRE, kSendOthersShot))
            g_pEngine->ConsolePrint("ERROR!!: CreateMessage Failed! In GunClient::PullTrigger. SingleShot");
    }

    aiWorldManager::OnGunshot(m_pOwner);

    const GunInfo* row = GetRow();
    if (row == nullptr) return;
    if (row->m_Class == GUN_CLASS_LAUNCHER) {
        LaunchShell();
        return;
    }

    const float accuracy = m_pOwner->GetAccuracy();
    auto traceBullet = [&](const Vector3& direction) {
        ShotTrace shot;
        shot.m_Pos = m_FireOrigin;
        shot.m_Dir = direction;
        shot.m_Spread = accuracy;
        shot.m_Flags = kShotPerturb;
        ProcessHit(&shot);
    };
    if (row->m_Class == GUN_CLASS_SHOTGUN) {
        ComputeShotDirection(&m_FireDirection, accuracy, false, true);
        m_ShotgunEffectSent = 0;
        // A shooter killed by his own blast (mirror damage) ends it.
        for (int32_t pellet = 0; pellet < kShotgunPellets && m_pOwner != nullptr; ++pellet) traceBullet(m_FireDirection);
        UpdateSpread();
    } else {
        traceBullet(m_FireDirection);
    }
}

void GunServer::LaunchShell() {
    SegmentQuery query;
    query.m_From = m_FireOrigin;
    query.m_To = m_FireOrigin + m_FireDirection * kLauncherProbe;
    query.m_Flags = 3;
    query.m_FilterFn = &UTIL_RayFilterSkipCharacters;
    SegmentHit hit;
    Vector3 launch = query.m_To;
    if (g_pEngine->IntersectSegment(query, &hit)) {
        const float reach = (hit.m_Point - m_FireOrigin).Length() - kLauncherStandOff;
        launch = m_FireOrigin + m_FireDirection * reach;
    }
    m_FireOrigin = launch;
    if (g_pEngineCommon->GetPointContent(launch) == kContentSky) return;

    GrenadeBase* shell = ObjectLists::AllocGrenade();
    if (shell == nullptr) {
        g_pEngine->SetErrorLocation(kSource, 482);
        g_pEngine->ReportError("object", "\"%s\" Failed on World::AddGrenade for ITEM_GRENADELAUNCHER\n", OwnerName());
        return;
    }
    shell->Launch(GRENADE_SHELL, kShellModel, kShellSkin, GetItemId(), kShellFuse, 0, 0);
    shell->SetLauncher(GetOwnerActor());
    Vector3 direction = m_FireDirection;
    ComputeShotDirection(&direction, m_pOwner->GetAccuracy(), false, false);
    shell->SetupMotion(launch, direction * kShellSpeed);
    UpdateSpread();
}

// ---------------------------------------------------------------------------
// Runs of fire

// A mode the gun's set never steps to is refused before any step: the steps
// would leave the gun in some other mode than the client's.
bool GunServer::StepFireModeTo(int32_t wanted) {
    const GunInfo* row = GetRow();
    if (row == nullptr) return false;
    int32_t mode = m_FireMode;
    for (int32_t step = 0; step < kMaxModeSteps && mode != wanted; ++step)
        mode = NextFireMode(row->m_FireModeSet, mode, row->m_Class == GUN_CLASS_PISTOL, row->m_ModeValue).mode;
    if (mode != wanted) return false;
    for (int32_t step = 0; step < kMaxModeSteps && m_FireMode != wanted; ++step) {
        if (step > 0) m_ReadyTime = 0.0f;
        if (CycleFireMode() == -1) return false;
    }
    return m_FireMode == wanted;
}

bool GunServer::CheckFullAuto() {
    const bool previous = m_TriggerHeld != 0;
    const GunInfo* row = GetRow();
    // No client starts a run while reloading or putting the gun away: starting
    // one clears the wait, so it would end the reload at once or fire through the stow.
    if (row == nullptr || m_Reloading || !IsActive()) return previous;
    // The start clears the wait, so that a run from a ready gun starts at once
    // and catches up no round. A gun not ready yet (just drawn, a round just
    // fired) keeps its wait: start and stop pairs would fire at the pace of
    // the messages. No mode step is taken while the gun waits.
    const float readyTime = m_ReadyTime;
    const bool waiting = g_pEngine->GetTime() < readyTime;
    if (m_FireMode != GUN_MODE_AUTOMATIC) {
        if (row->m_FireModeSet == 0) {
            ReportCheat(879,
                        "CHEATER?!: Player %s is trying to fire in full auto with a gun(%s) that cannot fire in full "
                        "auto (Hacked exe, or his client is not holding the same gun his server representation is).",
                        OwnerName(), row->m_Name);
            return previous;
        }
        if (!StepFireModeTo(GUN_MODE_AUTOMATIC)) return previous;
    }
    if (!m_TriggerHeld && RoundsAvailable() > 0) {
        m_RunStartRounds = RoundsAvailable();
        GunBase::StartFiring();
        const bool running = m_TriggerHeld != 0;  // only a client's run holds the trigger
        if (waiting) m_ReadyTime = readyTime;
        m_BurstRemainder = -1;
        OnFirePressed();
        EngineMessage* message = NewServerMessage();
        if (message != nullptr) {
            message->WriteByte(IndexByte(m_pOwner ? m_pOwner->GetPlayerIndex() : m_OwnerIndex));
            message->WriteByte(static_cast<uint8_t>(GetItemId()));
            if (m_pOwner) {
                SendServerMessage(message, MID_WEAPON_FIRE_AUTO, m_pOwner->GetClient(), kSendOthersShot);
            } else {
                SendServerMessage(message, MID_WEAPON_FIRE_AUTO, nullptr, kSendToAll);
            }
        }
        if (running) EndRunLetGo();
    } else {
        RelayShot(MID_WEAPON_FIRE_SINGLE, kSendOthers);
    }
    return previous;
}

bool GunServer::EndRunLetGo() {
    if (m_TriggerHeld) return false;
    // The round that emptied the gun let go of the trigger: the run ends for
    // the others too, or they would fire on until their own count ran out.
    m_BurstRemainder = -1;
    SendFireStop();
    return true;
}

void GunServer::CheckBurst(int32_t reported) {
    if (!m_TriggerHeld) return;
    if (m_pOwner == nullptr) {
        SendFireStop();
        return;
    }
    const int32_t available = RoundsAvailable();
    if (reported < 0 || reported == available) {
        StopFiring();
        SendFireStop();
        return;
    }
    if (reported > available) {
        // The client fired fewer rounds: believe it by at most 5, and never
        // beyond what the gun holds (a clip, and a round chambered apart).
        // Its run fired at least the round it started with, so it ends with
        // fewer rounds than the run began with: start and stop pairs claiming
        // more would fill the clip again and again.
        StopFiring();
        const GunInfo* row = GetRow();
        const bool chamberApart = row != nullptr && !(row->m_Flags & kGunFlagOpenMagazine);
        int32_t most = GetClipSize() + (chamberApart ? 1 : 0);
        if (m_RunStartRounds >= 0) most = std::min(most, m_RunStartRounds - 1);
        int32_t magazine = std::min(reported, available + kBurstTolerance);
        magazine = std::max(available, std::min(magazine, most));
        SetAmmo(magazine, m_Spare);
        SendFireStop();
        return;
    }
    m_BurstRemainder = available - reported;
    if (m_BurstRemainder > kBurstTolerance) {
        const GunInfo* row = GetRow();
        ReportCheat(984,
                    "CHEATER?!: Player %s fired %d more rounds in that last burst then the server did with the %s "
                    "(extreme Lag can cause this).",
                    OwnerName(), m_BurstRemainder, row ? row->m_Name : "");
        m_BurstRemainder = kBurstTolerance;
    }
}

void GunServer::CheckFireModeChange(EngineMessage* reader) {
    if (reader == nullptr) return;
    const int32_t wanted = reader->ReadByte();
    if (reader->IsOverrun()) return;
    const GunInfo* row = GetRow();
    if (row == nullptr) return;
    if (row->m_FireModeSet == 0 || row->m_FireModeSet == 4) {
        ReportCheat(1024,
                    "CHEATER?!: Player %s is trying to change fire modes on gun(%s) that has none (Hacked exe, or his "
                    "client is not holding the same gun his server representation is).",
                    OwnerName(), row->m_Name);
        return;
    }
    if (wanted == m_FireMode) {
        m_PendingFireMode = -1;  // turned back before the run's owed rounds were fired
        return;
    }
    // The client stops its run, and its burst is over, before it turns the
    // selector: the rounds of that run the server still owes, or the rest of
    // the burst it is still firing, are fired first, in their mode.
    if ((m_TriggerHeld && m_BurstRemainder != -1) || BurstUnderWay()) {
        if (m_PendingFireMode == -1) m_PendingWait = m_ReadyTime;
        m_PendingFireMode = wanted;
        m_PendingSince = g_pEngine->GetTime();
        return;
    }
    TakeFireMode(wanted, g_pEngine->GetTime(), m_ReadyTime);
}

void GunServer::TakeFireMode(int32_t wanted, float since, float wait) {
    // The client turned its selector once its own wait was over; the server's
    // wait, behind by the messages and its frames (a run's stop and the change
    // come together), may still run. Refused for it, the server would keep
    // another mode than the client's until the next change: the change is
    // taken, and the gun still waits as long as it would have.
    const float now = g_pEngine->GetTime();
    const float current = m_ReadyTime;
    const bool waiting = now < current;
    if (waiting) m_ReadyTime = 0.0f;
    if (!StepFireModeTo(wanted)) {
        if (waiting) m_ReadyTime = std::max(m_ReadyTime, current);
        return;
    }
    // A change held back for the run's owed rounds waits as it would have
    // when it came in: the client fired those rounds, and waited for them,
    // before it turned the selector, and its next shot keeps its own clock.
    if (m_ReadyTime > now) m_ReadyTime -= now - since;
    m_ReadyTime = std::max(m_ReadyTime, wait);
    CheckBurst(-1);
}

bool GunServer::BurstUnderWay() const {
    return m_FireMode == GUN_MODE_BURST && m_BurstCounter != 0 && !(m_AttachmentWord & kAttachTriggerBlocked);
}

void GunServer::TakePendingFireMode() {
    if (m_PendingFireMode == -1 || m_TriggerHeld || BurstUnderWay()) return;
    const int32_t wanted = m_PendingFireMode;
    m_PendingFireMode = -1;
    // A clock that went back since the change came in leaves only the present wait.
    const float now = g_pEngine->GetTime();
    if (m_PendingSince > now) {
        TakeFireMode(wanted, now, m_ReadyTime);
    } else {
        TakeFireMode(wanted, m_PendingSince, m_PendingWait);
    }
}

// The client fired the owed rounds before its run's stop and turned the
// selector after them; its shot comes once the selector's delay has passed.
// The server, firing those rounds one an interval, may still be at them then
// (four or five rounds outlast the delay): the shot would find the gun waiting
// in the run's mode and be refused.
// Only a shot the change lets fire (its delay over, and the wait the gun had
// when it came in) has them fired at once: any earlier one would fire a run's
// rounds in one frame, through the gun's waits, and still be refused.
void GunServer::CatchUpBeforeShot() {
    if (m_PendingFireMode == -1) return;
    const GunInfo* row = GetRow();
    const float now = g_pEngine->GetTime();
    if (row == nullptr || m_PendingSince > now || now < m_PendingWait ||
        now < m_PendingSince + ModeChangeWait(*row))
        return;
    for (int32_t round = 0; round <= kBurstTolerance && m_TriggerHeld && m_BurstRemainder != -1; ++round) {
        if (RoundsAvailable() < 1 || m_Reloading) {
            CheckBurst(-1);
            break;
        }
        // Due now, not late: a late round would also fire the ones the run's
        // clock missed, beyond what is owed.
        m_ReadyTime = now;
        OnFirePressed();
        if (EndRunLetGo()) break;
        if (--m_BurstRemainder <= 0) {
            m_BurstRemainder = -1;
            CheckBurst(-1);
        }
    }
    TakePendingFireMode();
}

void GunServer::Update() {
    UpdateFire();
    TakePendingFireMode();
}

void GunServer::UpdateFire() {
    m_OwnerIndex = m_pOwner ? m_pOwner->GetPlayerIndex() : -1;
    // An owner out of play (frozen at the round's end, looking on) fires no
    // more: the rest of a burst is dropped before the base update fires it,
    // and the run his trigger held ends, owed rounds and all.
    const bool inPlay = m_pOwner == nullptr || m_pOwner->GetLifeState() == kLifeAlive;
    if (!inPlay) m_BurstCounter = 0;
    GunBase::Update();
    if (!m_TriggerHeld) return;
    if (RoundsAvailable() < 1 || m_Reloading || !inPlay) {
        CheckBurst(-1);
        return;
    }
    const float now = g_pEngine->GetTime();
    if (now < m_ReadyTime) return;
    // Rounds owed to the client's count go one a frame: a late frame would
    // also catch up the rounds it missed, firing more than the count owes.
    const GunInfo* row = GetRow();
    if (m_BurstRemainder != -1 && row != nullptr && now - m_ReadyTime >= row->m_AutoInterval) m_ReadyTime = now;
    OnFirePressed();
    if (EndRunLetGo()) return;
    if (m_BurstRemainder != -1 && --m_BurstRemainder <= 0) {
        m_BurstRemainder = -1;
        CheckBurst(-1);
    }
}

void GunServer::Reload() {
    // The reload lets go of the trigger, started or not: a run it cuts ends
    // for the others too, and the client's own stop then finds no run.
    const bool running = m_TriggerHeld != 0;
    uint8_t started = 0;
    GunBase::Reload(&started);
    if (started) m_BurstRemainder = -1;
    if (running) EndRunLetGo();
    SendAmmo(MID_WEAPON_RELOADED);
}

// ---------------------------------------------------------------------------
// Laser and light

void GunServer::OnInput3() {
    if (m_pOwner != nullptr && m_pOwner->GetClient() != nullptr) return;
    int32_t code = GUN_TOGGLE_NOTHING;
    ToggleTacLas(&code);
    SetLightState(code);
}

void GunServer::ToggleLaserLight() {
    // Out of the hand (put away, even past its stow time) a gun only goes dark.
    if (!IsActive() && !m_LightOn) return;
    int32_t code = GUN_TOGGLE_NOTHING;
    GunBase::ToggleLaserLight(&code);
    SetLightState(code);
}

void GunServer::OnLightRequest(EngineMessage* reader) {
    if (reader == nullptr) return;
    const uint8_t request = reader->ReadByte();
    if (reader->IsOverrun()) return;
    if (m_pOwner == nullptr || m_pOwner->GetClient() == nullptr) return;
    // The client also leaves its zoom by itself (running, jumping) and says so:
    // the zoom ends here too, where a toggle would step it in again.
    if (request == GUN_ZOOM_OUT) {
        m_Zoom = 0;
        return;
    }
    const bool switchOn = request == GUN_LIGHT_ON || request == GUN_LASER_ON;
    const bool switchOff = request == GUN_LIGHT_OFF || request == GUN_LASER_OFF;
    if ((m_LightOn && switchOn) || (!m_LightOn && switchOff)) return;
    // A gun being put away is out of the hand: its beam would burn on unseen by its owner.
    if (!IsActive() && !m_LightOn) return;
    int32_t code = GUN_TOGGLE_NOTHING;
    ToggleTacLas(&code);
    if (code != GUN_TOGGLE_NOTHING) SetLightState(code);
}

void GunServer::SetLightState(int32_t code) {
    if (code < GUN_LIGHT_ON || code > GUN_LASER_OFF) return;
    const uint8_t id = static_cast<uint8_t>(MID_GUN_LIGHT_STATE_1 - 1 + code);
    const bool on = code == GUN_LIGHT_ON || code == GUN_LASER_ON;
    const uint8_t index = IndexByte(m_pOwner ? m_pOwner->GetPlayerIndex() : m_OwnerIndex);
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(index);
        if (on) message->WriteObject(m_hObject);
        SendServerMessage(message, id, m_pOwner ? m_pOwner->GetClient() : nullptr, on ? kSendOthers : kSendOthersLightOff);
    }
    if (m_hObject == nullptr) return;
    if (EngineMessage* effect = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
        effect->WriteByte(id);
        effect->WriteByte(index);
        g_pEngine->EndMessage(effect);
    }
}

// ---------------------------------------------------------------------------
// Precache and spawner

void GunServer::PrecacheModels() {
    GunTable::Bind();
    for (uint32_t row = 0; row < GunTable::Count(); ++row) {
        const GunInfo* info = GunTable::Get(row);
        g_pEngine->CacheFile(kCacheModel, info->m_Model);
        g_pEngine->CacheFile(kCacheSkin, info->m_Skin);
    }
}

void GunSpawner::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    record->m_ObjectType = 0;
    record->m_Flags = 0;
    record->m_Flags2 = 0x100;
    char name[PropertyValue::kTextSize] = {};
    m_GunRow = -1;
    if (g_pEngine->GetPropString("GunId", name, sizeof(name)) == RESULT_OK) m_GunRow = GunServer_FindRow(name);
}

void GunSpawner::Respawn() {
    if (!m_Due || m_GunRow < 0 || m_hObject == nullptr) return;
    ObjectCreateRecord record;
    g_pEngine->GetObjectPos(m_hObject, &record.m_Pos);
    g_pEngine->GetObjectRotation(m_hObject, &record.m_Rotation);
    ClassHandle cls = g_pEngine->GetClass("GunServer");
    if (cls == nullptr) return;
    auto* gun = dynamic_cast<GunServer*>(g_pEngine->CreateObject(cls, &record));
    if (gun == nullptr) return;
    gun->SetItemId(static_cast<uint32_t>(m_GunRow));
    gun->SetSpawner(this);
    m_hCurrentItem = gun->m_hObject;
    if (gun->m_hObject != nullptr) g_pEngine->SetObjectPos(gun->m_hObject, record.m_Pos);
    m_Due = 0;
}
