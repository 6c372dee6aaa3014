/*
 * Drives a gunner that rides on a vehicle's socket and works the gun created for it in Mount.
 * OnUpdate rereads its place at a fast rate but lets Think run less often, and only once Activate
 * has given a non-zero shown value and the mount is not disabled. Think moves gunner and gun,
 * scans for players at a slower rate still, then either aims and fires at the held target or picks
 * one from the fresh scan. m_Scanned is how a Think tells the later steps that its scan is new.
 * Picking also needs the team object to have been set.
 */
#include "object/phantom_gunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/ai_player.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr float kUpdateSeconds = 0.01f;
constexpr float kThinkSeconds = 0.04f;
constexpr float kScanSeconds = 0.12f;
constexpr float kFirstUpdate = 1.2f;
constexpr uint32_t kSendFlags = 0x80;
constexpr float kConeCos = 0.939693f;  // cos 20 degrees
constexpr int32_t kLifeAlive = 3;
constexpr int32_t kSpecialtyNone = 8;
constexpr uint32_t kGroundGun = 34;
constexpr uint32_t kAirGun = 33;
constexpr uint16_t kGroundGunOptions = 0x8000;
constexpr uint32_t kGunObjectFlags = 0x1000000;
constexpr uint32_t kSightQueryFlags = 7;

PropertyDefinition g_PhantomGunnerProps[] = {NoProperty()};

// Built on first use, so it does not depend on the order in which static objects are made. It
// holds plain pointers: the constructor adds each gunner and the destructor must take it out
// again.
std::vector<PhantomGunner*>& Gunners() {
    static std::vector<PhantomGunner*> gunners;
    return gunners;
}

// The line of sight passes through the vehicle it rides on.
bool SkipVehicle(ObjectHandle object, void* vehicle) { return object != static_cast<ObjectHandle>(vehicle); }

// Two equal points give no direction, so the rotation then stays as it was constructed.
Rotation LookFromTo(const Vector3& from, const Vector3& to) {
    Rotation rot;
    const Vector3 d = to - from;
    if (d.Length() > 0.0f) g_pEngineMath->RotationFromVectors(&rot, d, Vector3(0.0f, 1.0f, 0.0f));
    return rot;
}

}  // namespace

ClassDefinition g_ClassDef_PhantomGunner =
    MakeClassDefinition<PhantomGunner>("PhantomGunner", &g_ClassDef_BaseVirtual, 0x1, g_PhantomGunnerProps);

// Only the low byte of the drawn number is kept, so 256 becomes 0 again and the player index stays
// within 36 to 291. The reserve matches the cap in Scan, so filling the list never reallocates it.
PhantomGunner::PhantomGunner() : CharacterBase(1) {
    m_LifeState = kLifeAlive;
    m_Specialty = kSpecialtyNone;
    m_ClientId = static_cast<uint32_t>(-1);
    SetName("Transport Vehicle");
    const int32_t number = g_pGameServerShell ? g_pGameServerShell->TakePhantomGunnerNumber() : 0;
    m_Number = static_cast<uint8_t>(number);
    m_PlayerIndex = kFirstPlayerIndex + m_Number;
    m_Candidates.reserve(kCandidates);
    Gunners().push_back(this);
}

PhantomGunner::~PhantomGunner() {
    auto& gunners = Gunners();
    gunners.erase(std::remove(gunners.begin(), gunners.end(), this), gunners.end());
    // The gun may have gone before its gunner, so the handle must still resolve before it is
    // removed.
    if (m_hGun && g_pEngine && g_pEngine->HandleToObject(m_hGun)) g_pEngine->RemoveObject(m_hGun);
}

const std::vector<PhantomGunner*>& PhantomGunner::All() { return Gunners(); }

void PhantomGunner::OnPrecreate(ObjectCreateRecord* record) {
    record->m_ObjectType = OBJTYPE_MODEL;
    record->m_Flags = 0;
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", "/models/default.abc");
    std::snprintf(record->m_SkinNames[0], sizeof(record->m_SkinNames[0]), "%s", "/skins/default.dtx");
}

void PhantomGunner::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->GetWorldBox(&m_WorldMin, &m_WorldMax);
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdate);
}

void PhantomGunner::GetForward(Vector3* out) const {
    Vector3 right, up;
    g_pEngineMath->GetRotationVectors(m_AimRot, &right, &up, out);
}

// Resolved anew at every call, so a gun removed elsewhere shows up as null here instead of as a
// dangling pointer.
GunServer* PhantomGunner::Gun() const {
    return m_hGun ? dynamic_cast<GunServer*>(g_pEngine->HandleToObject(m_hGun)) : nullptr;
}

// When this fails the vehicle stays set but m_hGun is null, and that is what keeps SendShow and
// SendGunState silent. A gunner mounted with enabled false still follows its position in OnUpdate
// but never thinks.
void PhantomGunner::Mount(ObjectHandle vehicle, uint32_t socket, bool groundKind, bool enabled) {
    m_hVehicle = vehicle;
    m_Socket = socket;
    ObjectCreateRecord record;
    auto* gun = dynamic_cast<GunServer*>(g_pEngine->CreateObject(g_pEngine->GetClass("GunServer"), &record));
    if (!gun) return;
    m_hGun = gun->m_hObject;
    // A gun without its table row is no use to anyone.
    if (!gun->SetItem(groundKind ? kGroundGun : kAirGun, groundKind ? kGroundGunOptions : 0)) {
        g_pEngine->RemoveObject(m_hGun);
        m_hGun = nullptr;
        return;
    }
    record.Reset();
    const char* model = groundKind ? "/models/weapons/machineguns/w_M227.abc" : "/models/weapons/machineguns/w_M230.abc";
    const char* skin = groundKind ? "/skins/weapons/machineguns/w_M227.dtx" : "/skins/weapons/machineguns/w_M230.dtx";
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", model);
    std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", skin);
    g_pEngineCommon->SetObjectFilenames(m_hGun, &record);
    g_pEngineCommon->SetObjectFlags(m_hGun, 0, kGunObjectFlags);
    gun->SetOwner(this);
    gun->StopFiring();
    m_Disabled = enabled ? 0 : 1;
}

// Set up again with the word it was mounted with; the model stays.
void PhantomGunner::Rearm() {
    GunServer* gun = Gun();
    if (!gun) return;
    const uint16_t word = gun->m_AttachmentWord;
    gun->SetItem(gun->GetItemId(), static_cast<uint16_t>(word | kAttachRefreshOnly));
    // The word is put back because SetItem was given it with the refresh bit added; the next Rearm
    // must start from the word of the mount.
    gun->m_AttachmentWord = word;
}

// Sends nothing: a caller that wants the clients to know calls SendShow afterwards. The aim is
// left where it was.
void PhantomGunner::ClearTarget() {
    m_hTarget = nullptr;
    m_BurstLeft = 0;
    m_Counted = 0;
}

// Starting m_LastThink at the present time puts the first Think at least 0.04 s off, and a next
// scan time of 0 makes that Think scan at once.
void PhantomGunner::Activate(uint8_t shown) {
    m_Shown = shown;
    m_LastThink = g_pEngine->GetTime();
    m_NextScan = 0.0f;
    m_Scanned = 0;
    m_Candidates.clear();
    ClearTarget();
    SendShow();
}

// The burst and the aim are reset whichever object is named; only a match with the target forgets
// it and sends a message. The null test keeps a call without an object from matching an empty
// target.
void PhantomGunner::DropTarget(ObjectHandle object) {
    m_BurstLeft = 0;
    m_Counted = 0;
    m_AimRot = m_Rot;
    if (object && object == m_hTarget) {
        m_hTarget = nullptr;
        SendShow();
    }
}

void PhantomGunner::SendShow(ClientHandle client) {
    if (!m_hVehicle || !Gun()) return;
    EngineMessage* message = NewServerMessage();
    if (!message) return;
    message->WriteByte(m_Number);
    message->WriteByte(m_Shown);
    // A target whose handle no longer resolves goes out as null, though m_hTarget itself is not
    // changed here.
    message->WriteObject(m_hTarget && g_pEngine->HandleToObject(m_hTarget) ? m_hTarget : nullptr);
    SendServerMessage(message, MID_PHANTOMGUNNER_SHOW, client, kSendFlags);
}

void PhantomGunner::SendGunState(ClientHandle client) {
    if (!client || !m_hVehicle || !Gun()) return;
    EngineMessage* message = NewServerMessage();
    if (!message) return;
    message->WriteByte(m_Number);
    message->WriteObject(m_hGun);
    message->WriteObject(m_hVehicle);
    message->WriteDWord(m_Socket);
    SendServerMessage(message, MID_PHANTOMGUNNER_ATTACH, client, kSendFlags);
    SendShow(client);
}

void PhantomGunner::OnUpdate() {
    // Asked for before any early return, so that a hidden or disabled gunner keeps updating and
    // can start thinking later.
    g_pEngine->SetNextUpdate(m_hObject, kUpdateSeconds);
    m_Pos = UTIL_ObjectPos(m_hObject);
    g_pEngine->GetObjectRotation(m_hObject, &m_Rot);
    g_pEngineMath->GetRotationVectors(m_Rot, &m_Right, &m_Up, &m_Forward);
    const float now = g_pEngine->GetTime();
    if (!m_Shown || m_Disabled || now - m_LastThink < kThinkSeconds) return;
    Think();
    m_LastThink = now;
}

// Keeps at most 32 living players, in list order and not by distance. The range is measured from
// m_Pos.
void PhantomGunner::Scan() {
    m_Candidates.clear();
    const float sight = aiWorldManager::GetTransportSight();
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        if (c->GetLifeState() != kLifeAlive || m_Candidates.size() >= kCandidates) continue;
        Vector3 pos;
        c->GetPosition(&pos);
        auto* base = dynamic_cast<BaseClass*>(c);
        if ((pos - m_Pos).Length() < sight && base && base->m_hObject) m_Candidates.push_back(base->m_hObject);
    }
    m_Scanned = 1;
    m_NextScan = g_pEngine->GetTime() + kScanSeconds;
}

void PhantomGunner::Think() {
    m_Scanned = 0;
    if (g_pEngine->GetTime() >= m_NextScan) Scan();
    GunServer* gun = Gun();
    if (gun) {
        g_pEngine->SetObjectPos(m_hGun, m_Pos);
        g_pEngine->SetObjectRotation(m_hGun, m_AimRot);
        g_pEngine->SetObjectRotation(m_hObject, m_AimRot);
    }
    // If the socket cannot be read, m_Pos keeps the object's own position from OnUpdate.
    if (m_hVehicle) {
        Transform socket;
        if (g_pEngineModel->GetSocketTransform(m_hVehicle, m_Socket, &socket, true) == RESULT_OK) {
            m_Pos = socket.m_Pos;
            g_pEngine->SetObjectPos(m_hObject, m_Pos);
        }
    }
    // At a place with this content the Think ends here: nothing is aimed, reloaded or picked, and
    // a held target is kept.
    if (g_pEngineCommon->GetPointContent(m_Pos) == kSkyContent) return;
    if (m_hTarget && !g_pEngine->HandleToObject(m_hTarget)) ClearTarget();  // gone between scans
    if (m_hTarget) {
        if (!gun) return;
        gun->Update();
        if (gun->RoundsAvailable() > 0) {
            AimAndFire(gun);
        } else {
            static_cast<GunBase*>(gun)->Reload(nullptr);
            gun->StopFiring();
        }
        return;
    }
    if (m_Scanned && m_pTeam) PickTarget();
}

// Takes the first candidate that passes, not the nearest. The sight query comes last so that it
// runs only for enemies in play. Firing starts with a later Think, and the zeroed count lets a
// burst begin the first time the target is in the cone.
void PhantomGunner::PickTarget() {
    const int32_t team = m_pTeam->GetTeamID();
    const int32_t allied = m_pTeam->GetAlliedTeam();
    for (ObjectHandle candidate : m_Candidates) {
        auto* object = g_pEngine->HandleToObject(candidate);
        auto* character = dynamic_cast<CharacterBase*>(object);
        if (!aiWorldManager::IsInPlay(character)) continue;
        auto* bot = dynamic_cast<aiPlayer*>(object);
        if (!dynamic_cast<Player*>(object) && !(bot && bot->IsTargetable())) continue;
        if (character->GetTeam() == team || character->GetTeam() == allied) continue;
        if (!InSight(candidate)) continue;
        m_BurstLeft = 0;
        m_Counted = 0;
        m_AimRot = m_Rot;
        m_hTarget = candidate;
        SendShow();
        return;
    }
}

// The target itself must be the first thing hit; a segment that hits nothing counts as not seen.
bool PhantomGunner::InSight(ObjectHandle target) const {
    SegmentQuery query;
    query.m_From = m_Pos;
    query.m_To = UTIL_ObjectPos(target);
    query.m_Flags = kSightQueryFlags;
    query.m_FilterFn = &SkipVehicle;
    query.m_pUserData = m_hVehicle;
    SegmentHit hit;
    return g_pEngine->IntersectSegment(query, &hit) && hit.m_hObject == target;
}

void PhantomGunner::FireRound(GunServer* gun) {
    gun->OnFirePressed();
}

int32_t PhantomGunner::BurstTicks(uint32_t draw) {
    // In double: a float rounds the highest draws up to 1.0.
    const double r = static_cast<double>(draw) / 4294967296.0;
    // A draw of 0 gives 3, 2147483648 gives 3 + 9 = 12, and the highest draw gives 3 + 17 = 20.
    return 3 + static_cast<int32_t>(std::floor(r * 18.0));
}

void PhantomGunner::AimAndFire(GunServer* gun) {
    auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(m_hTarget));
    Vector3 aim;
    if (character) {
        if (!aiWorldManager::IsInPlay(character)) {
            ClearTarget();
            SendShow();
            return;
        }
        character->GetEyePosition(&aim);
    } else {
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hTarget, &dims);
        // Anything but a character has no eyes to aim at, so the aim goes half its y dimension
        // above its position.
        aim = UTIL_ObjectPos(m_hTarget) + Vector3(0.0f, dims.y * 0.5f, 0.0f);
    }
    m_AimRot = LookFromTo(m_Pos, aim);
    g_pEngine->SetObjectRotation(m_hObject, m_AimRot);

    if (m_BurstLeft > 0) {
        FireRound(gun);
        --m_BurstLeft;
    } else {
        // The aim points at the eyes but this direction runs to the object's position, so a close
        // target can fall outside the cone. With the position level with the gunner and the eyes
        // 50 higher, the angle is about 27 degrees at distance 100, which holds fire, and about 14
        // at 200, which allows it. At distance zero the dot product is 0 and no burst starts.
        Vector3 d = UTIL_ObjectPos(m_hTarget) - m_Pos;
        const float length = d.Length();
        if (length > 0.0f) d = d * (1.0f / length);
        Vector3 forward;
        GetForward(&forward);
        const float dot = d.Dot(forward);
        if (dot >= kConeCos && dot <= 1.01f) {
            // The count moves only in Thinks inside the cone and outside a burst. At 0 the trigger
            // is pressed and the count becomes 1; the burst then presses it 3 to 20 times more,
            // the count runs through 1 to 15 without a shot, and the wrap to 0 starts the next
            // burst.
            if (m_Counted % kTicksBetweenBursts == 0) {
                FireRound(gun);
                m_BurstLeft = BurstTicks(UTIL_Random());
            }
            m_Counted = (m_Counted + 1) % kTicksBetweenBursts;
        }
    }
    // Tested only in a Think that scanned, so a burst can go on briefly after the target is
    // hidden. What is left of the burst is not cleared here; PickTarget zeroes it for the next
    // target.
    if (m_Scanned && !InSight(m_hTarget)) {
        m_hTarget = nullptr;
        SendShow();
    }
}
