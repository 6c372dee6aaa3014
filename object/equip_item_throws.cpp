// Every projectile an equipment item puts into the world starts here: hand
// grenades thrown overhand or rolled, the LAW's rocket with its back blast,
// Remote C4 and TimedC4 charges stuck to a surface, and the planted bomb.
// Client claims (position, direction, charge time) are checked against the
// server's own state; implausible ones are reported and replaced.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/bomb_objective.h"
#include "object/equip_item_server.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/world_services.h"

namespace {

constexpr const char* kThrowSource = "object\\EquipmentItemServer";
// The two strings are the owner's name, then the kind of item that found no projectile. An item
// without an owner reports an empty name.
constexpr const char* kNoProjectileText = "\"%s\" Failed on World::AddGrenade for %s\n";
constexpr const char* kLawOriginText =
    "CHEATER?: Position given for LAW launch origin by %s is way off from servers position of the client. Extreme "
    "Lag could cause this too.";
constexpr const char* kThrowOriginText =
    "CHEATER?: Position given for grenade throw by %s is way off from servers position of the client. Extreme Lag "
    "could cause this too.";
constexpr const char* kDirectionText = "CHEATER?: Direction given for a throw or launch by %s is no direction.";
constexpr const char* kChargeText =
    "CHEATER?: Grenade Charge time recieved by %s is impossibly too large. Extreme Lag can cause this too.";

// These numbers go to SetErrorLocation with the report and need not match the lines here. AI and
// client paths carry separate ones, so a report tells which path raised it.
constexpr int kAiLawLine = 381;
constexpr int kClientLawLine = 534;
constexpr int kLawOriginLine = 552;
constexpr int kAiThrowLine = 730;
constexpr int kClientThrowLine = 789;
constexpr int kThrowChargeLine = 835;
constexpr int kAiRolledLine = 999;
constexpr int kClientRolledLine = 1055;
constexpr int kRolledChargeLine = 1103;
constexpr int kBombLine = 1217;

constexpr const char* kLawModel = "/models/Grenades/w_LAWShell.abc";
constexpr const char* kLawSkin = "/skins/Equipment/w_LAW.dtx";
constexpr uint32_t kPlacedChargeRowFlag = 0x200000;
constexpr float kTraceReach = 100.0f;
// The largest distance between a claimed position and the owner's eye that is still accepted. A
// claim at exactly 240 passes.
constexpr float kClientReach = 240.0f;
constexpr float kChargeTolerance = 1.5f;
constexpr float kMaxThrowSpeed = 1800.0f;
constexpr float kLawSpeed = 2000.0f;
constexpr float kLawLaunchReach = 100.0f;
constexpr float kBackBlastOffset = 50.0f;
// Reach and kBackBlastScale belong together: 472.44 * 0.00211667 is just under 1, so the blast
// fades to nearly nothing at its edge. Changing one alone would leave a step there or turn the
// factor negative.
constexpr float kBackBlastReach = 472.44f;
// A cosine, compared with the dot product of two unit vectors: 0.7 lets in what lies within about
// 45.6 degrees of straight back.
constexpr float kBackBlastCone = 0.7f;
constexpr float kBackBlastScale = 0.00211667f;
constexpr float kBackBlastDamage = 120.0f;
constexpr float kBackBlastPush = 1900.0f * 0.16872857f;
constexpr float kPlaceBackOff = 2.5f;
constexpr float kFloorProbe = 1000.0f;
constexpr uint32_t kThrownFlags = 0x81;
constexpr uint32_t kLawFiredFlags = 34;
constexpr uint32_t kObjectiveMessageFlags = 0x80;
constexpr uint8_t kBombPlanted = 4;
constexpr uint32_t kPointContentSky = 65;
constexpr uint32_t kFlags1HitBoxes = 0x4000;
constexpr uint32_t kPlaceNodeTest = 8;
constexpr uint32_t kPlaceNodeHits = 8;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
constexpr float kRolledLowering = 20.0f;
constexpr float kRolledMaxPitch = 65.0f;
// Indexed by the victim's armour value, 0 to 2. The caller tests the range first, and any higher
// value takes the full damage.
constexpr float kArmourScale[3] = {0.9f, 0.8f, 0.7f};

bool FiniteVector(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The order of the arguments matters: swapping them reverses the result, which would turn a placed
// charge the other way round.
Vector3 CrossOf(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A throw leaves at most 0.3 below level: the direction is lifted and rescaled.
Vector3 ClampThrowDirection(Vector3 direction) {
    // The limit applies before the rescaling: (0, -0.8, 0.6) becomes (0, -0.3, 0.6) with length
    // 0.67, and leaves as (0, -0.45, 0.89). The 0.09 below is the square of the new y, so the two
    // must change together.
    if (direction.y < -0.3f) {
        direction.y = -0.3f;
        const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z + 0.09f);
        if (length != 0.0f) direction = direction * (1.0f / length);
    }
    return direction;
}

// An uncharged throw still leaves at 200. At 2000 per second half a second gives 1200 and the 1800
// cap is reached after 0.8 s; the rolled throw's 2500 reaches it after 0.64 s.
float ThrowSpeed(float charge, float perSecond) { return std::min(charge * perSecond + 200.0f, kMaxThrowSpeed); }

// The back blast's segment passes the launcher and the object it is aimed at.
struct BackBlastPair {
    ObjectHandle owner;
    ObjectHandle target;
};

// UTIL_RayFilterNotSelf takes the one object to leave out as its user pointer, so the target's
// handle is passed there and the launcher is tested separately. The pair sits on the caller's
// stack and is valid only during the query.
bool BackBlastFilter(ObjectHandle object, void* user) {
    const auto* pair = static_cast<const BackBlastPair*>(user);
    return object != pair->owner && UTIL_RayFilterNotSelf(object, pair->target);
}

// The projectile kind of an equipment row.
int32_t ProjectileKindOf(const EquipmentInfo& row) { return row.m_PresentationValue; }

}  // namespace

void EquipItemServer::ReportNoProjectile(int line, const char* what) {
    g_pEngine->SetErrorLocation(kThrowSource, line);
    g_pEngine->ReportError("object", kNoProjectileText, m_pOwner ? m_pOwner->GetName() : "", what);
}

// Implausible client claims: the report text takes the place of the owner tag.
void EquipItemServer::ReportCheat(int line, const char* text) {
    g_pEngine->SetErrorLocation(kThrowSource, line);
    g_pEngine->ReportError(text, "%s", text);
}

// Runs before the item's step in both throw messages, so a rejected message changes neither the
// item's state nor its uses.
bool EquipItemServer::CheckClientDirection(Vector3* direction, int line) {
    const float length = direction->Length();
    // Finite components can still give an infinite length when their squares overflow, so the
    // length is tested as well. Dividing by it would turn the direction into zero.
    if (FiniteVector(*direction) && std::isfinite(length) && length > 0.0f) {
        *direction = *direction * (1.0f / length);
        return true;
    }
    char text[256];
    std::snprintf(text, sizeof(text), kDirectionText, m_pOwner ? m_pOwner->GetName() : "");
    ReportCheat(line, text);
    return false;
}

// A bad position is replaced, not refused: in the throws the use is already spent and the grenade
// taken from the pool when this runs. The format must hold exactly one %s, for the owner's name.
Vector3 EquipItemServer::CheckClientPosition(const Vector3& position, int line, const char* format) {
    Vector3 eye;
    if (m_pOwner) m_pOwner->GetEyePosition(&eye);
    if (FiniteVector(position) && (position - eye).Length() <= kClientReach) return position;
    char text[256];
    std::snprintf(text, sizeof(text), format, m_pOwner ? m_pOwner->GetName() : "");
    ReportCheat(line, text);
    return eye;
}

float EquipItemServer::CheckClientCharge(float clientCharge, int line) {
    const float serverCharge = m_Now - m_ChargeStart;
    if (!(std::fabs(serverCharge - clientCharge) > kChargeTolerance)) return clientCharge;
    char text[256];
    std::snprintf(text, sizeof(text), kChargeText, m_pOwner ? m_pOwner->GetName() : "");
    ReportCheat(line, text);
    return serverCharge;
}

// Takes the projectile and links it to the item but gives it no motion. The caller must follow
// with SetupMotion and then clear the link. The throws have already consumed the use when this
// returns null.
GrenadeBase* EquipItemServer::StartLaunch(int line, uint16_t rolled) {
    const EquipmentInfo* row = GetRow();
    GrenadeBase* grenade = row ? ObjectLists::AllocGrenade() : nullptr;
    if (grenade == nullptr) {
        ReportNoProjectile(line, GetItemId() == ITEM_C4_BOMB ? "ITEM_BOMB" : "ITEM_GRENADE");
        return nullptr;
    }
    grenade->Launch(ProjectileKindOf(*row), row->m_Model, row->m_Skin, GetItemId(), row->m_Timer, rolled, 0);
    m_LinkedGrenade.Set(grenade);
    grenade->SetLauncher(GetOwnerActor());
    return grenade;
}

// Goes only to the owner's own client, so an AI owner gets nothing. Besides the throws, the LAW
// and the placed charges use it too.
void EquipItemServer::SendGrenadeThrown() {
    ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(static_cast<uint8_t>(GetItemId()));
    SendServerMessage(message, MID_GRENADE_THROWN, client, kThrownFlags);
}

void EquipItemServer::SendPlacementFailed() { SendItemByte(MID_PLACEMENT_FAILED); }

// The shooter is the one who launched: his back blast may have killed him
// since (the mirror of a team-mate's share), and the LAW fell from his hand.
void EquipItemServer::SendLawFired(const CharacterBase* shooter) {
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(static_cast<uint8_t>(GetItemId()));
    // 255 stands for no shooter, in which case the client argument below is null as well.
    message->WriteByte(static_cast<uint8_t>(shooter ? shooter->GetPlayerIndex() : 255));
    message->WriteObject(m_hObject);
    SendServerMessage(message, MID_LAW_FIRED, shooter ? shooter->GetClient() : nullptr, kLawFiredFlags);
}

// A player's throw message starts his throwing animation; an AI thrower has
// none, so its throw starts it here: else the others saw the grenade leave a
// hand held still. A grenade let fall at its owner's death is no throw.
void EquipItemServer::ShowAiThrow() {
    Actor* owner = GetOwnerActor();
    if (owner != nullptr && owner->GetClient() == nullptr && !m_ForcedUse) owner->SetPendingAnimFlag();
}

// ---------------------------------------------------------------------------
// Overhand throws

// The server counts a thrown grenade when the release step answers "throw".
void EquipItemServer::Throw() {
    // A human owner's throw arrives through ThrowGrenade instead, so acting here too would throw
    // twice.
    if (!InputsAct()) return;
    const int32_t code = Step(&EquipItemBase::UpdateSecondary);
    m_NextHealTime = 0.0f;
    // The bomb shares this input with the grenades; the step's action code tells them apart. A
    // fuse of 0 makes PlaceBomb use the row's timer.
    if (code == EQUIP_ACTION_BOMB_RELEASE) {
        PlaceBomb(GetOwnerActor(), 0);
        return;
    }
    if (code != EQUIP_ACTION_THROW) return;
    ConsumeUse();
    ShowAiThrow();
    Vector3 point;
    Vector3 direction;
    UTIL_TraceForward(m_pOwner, kTraceReach, &point, &direction);
    if (point == Vector3()) return;  // the sky ahead
    GrenadeBase* grenade = StartLaunch(kAiThrowLine, 0);
    if (grenade == nullptr) return;
    direction = ClampThrowDirection(direction);
    // The charge time is taken from the server's own clock and must be read before m_ChargeStart
    // is cleared on the next line.
    grenade->SetupMotion(point, direction * ThrowSpeed(m_Now - m_ChargeStart, 2000.0f));
    m_ChargeStart = 0.0f;
    // Once thrown, the grenade no longer belongs to the item. A link left here would make a later
    // rolled throw reuse it instead of taking a new one.
    m_LinkedGrenade.Clear();
}

// Client message 24: position, direction and charge are read before the step.
void EquipItemServer::ThrowGrenade(EngineMessage* reader) {
    if (reader == nullptr) return;
    Vector3 position = reader->ReadVectorC();
    Vector3 direction = reader->ReadVector();
    // The charge travels in hundredths of a second: 150 means 1.5 s.
    const float clientCharge = static_cast<float>(reader->ReadWord()) * 0.01f;
    // One overrun test after the last read covers all three values, so none of them is used from a
    // message cut short.
    if (reader->IsOverrun() || !CheckClientDirection(&direction, kThrowDirectionLine)) return;

    // The server's own state machine decides whether a throw happens. A message that arrives when
    // the item is not ready to release has no further effect here.
    if (Step(&EquipItemBase::UpdateSecondary) != EQUIP_ACTION_THROW) return;
    ConsumeUse();
    GrenadeBase* grenade = StartLaunch(kClientThrowLine, 0);
    if (grenade == nullptr) return;
    SendGrenadeThrown();
    position = CheckClientPosition(position, kThrowPositionLine, kThrowOriginText);
    direction = ClampThrowDirection(direction);
    const float charge = CheckClientCharge(clientCharge, kThrowChargeLine);
    grenade->SetupMotion(position, direction * ThrowSpeed(charge, 2000.0f));
    m_ChargeStart = 0.0f;
    m_LinkedGrenade.Clear();
}

// ---------------------------------------------------------------------------
// Rolled throws

// 20 degrees lower than the aim, at most 65 down. Straight up has no yaw: 0.
void EquipItemServer::Rolled(const Vector3& point, const Vector3& direction, float charge) {
    GrenadeBase* grenade = m_LinkedGrenade.Get();
    if (grenade == nullptr) return;
    Vector3 d = direction;
    float pitch = -90.0f;
    float yaw = 0.0f;
    // Pitch is positive downwards, in degrees. A level aim gives 0 and leaves at 20 down; y = -0.5
    // gives 30 and leaves at 50; straight down gives 90, and 110 is cut to 65. Straight up keeps
    // the preset -90 and leaves at -70.
    if (!(d.x == 0.0f && d.y == 1.0f && d.z == 0.0f)) {
        if (d.Length() != 1.0f) d.SetLength(1.0f);
        // Rounding can push a unit vector's y slightly past 1, where asin would return NaN and
        // spoil the whole rotation.
        pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kRadiansPerDegree;
        if (d.x != 0.0f || d.z != 0.0f) {
            // Yaw is measured from +z towards +x and brought into 0 to 360: an aim along -x gives
            // -90, which becomes 270.
            yaw = std::atan2(d.x, d.z) / kRadiansPerDegree;
            if (yaw < 0.0f) yaw += 360.0f;
        }
    }
    pitch = std::min(pitch + kRolledLowering, kRolledMaxPitch);
    Rotation rotation;
    g_pEngineMath->SetupEuler(&rotation, pitch * kRadiansPerDegree, yaw * kRadiansPerDegree, 0.0f);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    grenade->SetupMotion(point, forward * ThrowSpeed(charge, 2500.0f));
    m_ChargeStart = 0.0f;
    m_LinkedGrenade.Clear();
}

void EquipItemServer::ThrowRolled() {
    if (!InputsAct()) return;
    if (Step(&EquipItemBase::UpdateAltFire) != EQUIP_ACTION_THROW) return;
    ConsumeUse();
    ShowAiThrow();
    Vector3 point;
    Vector3 direction;
    UTIL_TraceForward(m_pOwner, kTraceReach, &point, &direction);
    if (point == Vector3()) return;
    // A grenade already linked to the item is used as it is; only without one is a new one
    // launched. Rolled finds it through the link, so StartLaunch must have set it by then.
    if (m_LinkedGrenade.Get() == nullptr && StartLaunch(kAiRolledLine, 1) == nullptr) return;
    Rolled(point, direction, m_Now - m_ChargeStart);
}

// Client message 25.
void EquipItemServer::ThrowFromSlot(EngineMessage* reader) {
    if (reader == nullptr) return;
    Vector3 position = reader->ReadVectorC();
    // This message's direction is read by another call than the one in ThrowGrenade. Each must
    // match how its own message was written, or the charge after it is misread.
    Vector3 direction = reader->ReadVectorB();
    const float clientCharge = static_cast<float>(reader->ReadWord()) * 0.01f;
    if (reader->IsOverrun() || !CheckClientDirection(&direction, kRolledDirectionLine)) return;

    if (Step(&EquipItemBase::UpdateAltFire) != EQUIP_ACTION_THROW) return;
    ConsumeUse();
    if (m_LinkedGrenade.Get() == nullptr && StartLaunch(kClientRolledLine, 1) == nullptr) return;
    SendGrenadeThrown();
    position = CheckClientPosition(position, kRolledPositionLine, kThrowOriginText);
    Rolled(position, direction, CheckClientCharge(clientCharge, kRolledChargeLine));
}

// ---------------------------------------------------------------------------
// The LAW

// The item is in its launch state. A forward trace into the sky gives the
// rocket back to the pool: it would lie in the world unmoved.
void EquipItemServer::LaunchLaw(const Vector3* origin, const Vector3* direction) {
    const bool client = origin != nullptr && direction != nullptr;
    GrenadeBase* rocket = ObjectLists::AllocGrenade();
    // The pool is asked before the state step and ConsumeUse, so a launch that finds no rocket
    // leaves the LAW loaded.
    if (rocket == nullptr) {
        ReportNoProjectile(client ? kClientLawLine : kAiLawLine, "ITEM_LAW");
        return;
    }
    const EquipmentInfo* row = GetRow();
    rocket->Launch(GRENADE_LAW, kLawModel, kLawSkin, GetItemId(), row ? row->m_Timer : 0.0f, 0, 0);
    rocket->SetLauncher(GetOwnerActor());

    Vector3 point;
    Vector3 aim;
    if (client) {
        const Vector3 start = CheckClientPosition(*origin, kLawOriginLine, kLawOriginText);
        aim = *direction;
        // The rocket starts 100 units ahead of the accepted position, without a trace, whereas the
        // AI path takes its point from a forward trace.
        point = start + aim * kLawLaunchReach;
    } else {
        UTIL_TraceForward(m_pOwner, kTraceReach, &point, &aim);
        if (point == Vector3()) {
            ObjectLists::ReleaseGrenade(rocket);
            return;
        }
    }
    // The state machine moves on only here, after the last early return, so an abandoned launch
    // does not advance it.
    UpdatePrimary(nullptr);
    if (client) SendGrenadeThrown();
    rocket->SetupMotion(point, aim * kLawSpeed);
    m_LinkedGrenade.Clear();
    // The use goes with the rocket, not at the item's next step: a LAW put
    // away, dropped or let fall before then would keep it to fire again.
    ConsumeUse();
    const CharacterBase* shooter = m_pOwner;
    ApplyBackBlast(point);
    SendLawFired(shooter);
}

void EquipItemServer::ApplyBackBlast(const Vector3& launchPoint) {
    Actor* owner = GetOwnerActor();
    if (owner == nullptr) return;
    Vector3 forward;
    owner->GetForward(&forward);
    // A client's launch point lies 100 units ahead of the eye, so the blast starts about 50 ahead
    // of it and spreads back past the launcher.
    const Vector3 origin = launchPoint - forward * kBackBlastOffset;
    const Vector3 backward = forward * -1.0f;
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object)) {
        if (object == owner->m_hObject) continue;
        const uint32_t flags = g_pEngine->GetObjectUserFlags(object);
        if (!(flags & UF_DAMAGEABLE)) continue;
        Vector3 position;
        g_pEngine->GetObjectPos(object, &position);
        const Vector3 offset = position - origin;
        const float distance = offset.Length();
        // Written as a negated test so that a NaN distance is skipped as well.
        if (!(distance <= kBackBlastReach)) continue;
        Vector3 toward = offset;
        toward.SetLength(1.0f);
        if (toward.Dot(backward) < kBackBlastCone) continue;
        Actor* victim = nullptr;
        if (flags & UF_CHARACTER) {
            victim = dynamic_cast<Actor*>(g_pEngine->HandleToObject(object));
            if (victim == nullptr || victim->GetLifeState() != 3) continue;
            if (auto* ai = dynamic_cast<aiPlayer*>(victim); ai && ai->m_IsInvincible) continue;
        }
        // The segment to the object counts neither the object itself nor the
        // launcher, whose body stands between the blast and those behind him.
        BackBlastPair pair{owner->m_hObject, object};
        SegmentQuery query;
        query.m_From = origin;
        query.m_To = position;
        query.m_Flags = 3;
        query.m_FilterFn = &BackBlastFilter;
        query.m_PolyFilterFn = &UTIL_PolyFilterOpaque;
        query.m_pUserData = &pair;
        SegmentHit hit;
        if (g_pEngine->IntersectSegment(query, &hit)) continue;

        // Halfway out, at 236 units, the factor is 0.5: 60 damage, or 48 for armour 1, and a push
        // of about 160. The same factor drives both damage and push.
        const float factor = 1.0f - distance * kBackBlastScale;
        const float damage = factor * kBackBlastDamage;
        if (victim != nullptr) {
            const uint32_t armour = victim->GetArmour();
            victim->TakeDamage(armour < 3 ? damage * kArmourScale[armour] : damage, owner, nullptr, 1,
                               static_cast<int32_t>(GetItemId()));
        } else {
            // Converting a negative float to unsigned is undefined, hence the test. The fraction
            // is dropped, so 59.9 counts as 59.
            const uint32_t whole = damage > 0.0f ? static_cast<uint32_t>(damage) : 0;
            UTIL_DamageObject(owner->m_hObject, object, 4, whole, GetItemId(), 0);
        }
        // What falls is thrown: the gravity bit of the object flags.
        uint32_t objectFlags = 0;
        g_pEngineCommon->GetObjectFlags(object, 0, &objectFlags);
        if (objectFlags & OF_GRAVITY) {
            // The velocity is set, not added, so whatever motion the object had is replaced by one
            // straight away from the blast's origin.
            g_pEnginePhysics->SetVelocity(object, toward * (factor * kBackBlastPush));
            if (victim != nullptr) victim->m_Pushed = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Charges and the bomb

// The projectile is taken before anything is told: a pool without one sends nothing.
void EquipItemServer::PlaceCharge() {
    const uint32_t id = GetItemId();
    if (!((id == ITEM_REMOTE_C4 && !m_DetonatorMode) || id == ITEM_TIMED_C4) || m_Uses <= 0) return;
    // One charge per placing step: a charge just placed waits for the item's
    // next step, and a TimedC4 is drawn again before the next; else a burst of
    // client requests would lay every charge at once.
    m_Now = g_pEngine->GetTime();
    if (m_State == EQUIP_STATE_IN_USE || (id == ITEM_TIMED_C4 && m_State == EQUIP_STATE_READY && m_Now < m_StateTimer))
        return;
    Actor* owner = GetOwnerActor();
    const EquipmentInfo* row = GetRow();
    if (owner == nullptr || row == nullptr) return;
    Rotation view;
    Vector3 right, up, forward;
    Vector3 eye;
    owner->GetViewRotation(&view);
    g_pEngineMath->GetRotationVectors(view, &right, &up, &forward);
    owner->GetEyePosition(&eye);

    SegmentQuery query;
    query.m_From = eye;
    query.m_To = eye + forward * kTraceReach;
    query.m_Flags = 3;
    query.m_FilterFn = &UTIL_RayFilterNotSelf;
    query.m_pUserData = owner->m_hObject;
    SegmentHit hit;
    // Fails when nothing lies within 100 units of the eye or the eye itself is in sky. No charge
    // has been taken and no use spent yet.
    if (!g_pEngine->IntersectSegment(query, &hit) || g_pEngineCommon->GetPointContent(eye) == kPointContentSky) {
        SendPlacementFailed();
        return;
    }
    Vector3 point = hit.m_Point;
    Vector3 normal = hit.m_PlaneNormal;
    // A collision box only encloses its parent's model. The ray is therefore traced again against
    // the model's nodes, and the charge takes the node's point and normal; a ray that enters the
    // box but meets no node fails the placement.
    if (hit.m_hObject != nullptr && (g_pEngine->GetObjectUserFlags(hit.m_hObject) & UF_COLLISION_BOX)) {
        const ObjectHandle parent = UTIL_CollisionBoxParent(hit.m_hObject);
        uint32_t flags1 = 0;
        if (parent != nullptr) g_pEngineCommon->GetObjectFlags(parent, 1, &flags1);
        ModelNodeHit nodes[kPlaceNodeHits];
        const uint32_t count = parent != nullptr && (flags1 & kFlags1HitBoxes)
                                   ? g_pEngine->IntersectModelNodes(parent, query.m_From, query.m_To, kPlaceNodeTest,
                                                                    nodes, kPlaceNodeHits)
                                   : 0;
        const ModelNodeHit* first = nullptr;
        // Looks for the hit whose order is 0 instead of relying on the array being sorted. The
        // count is held to the buffer size, so a larger one cannot read past its end.
        for (uint32_t i = 0; i < std::min(count, kPlaceNodeHits); ++i)
            if (nodes[i].m_Order == 0) first = &nodes[i];
        if (first == nullptr) {
            SendPlacementFailed();
            return;
        }
        point = first->m_Point;
        normal = first->m_Normal;
    }
    // Backs off along the view, not along the surface normal: seen straight on, a wall 60 units
    // away holds the charge at 57.5.
    point = point - forward * kPlaceBackOff;

    GrenadeBase* charge = ObjectLists::AllocGrenade();
    if (charge == nullptr) return;
    SendGrenadeThrown();
    // A timed charge whose timer was never set runs the row's 5 seconds.
    const float fuse = id == ITEM_TIMED_C4 ? (m_ItemTimer > 0.0f ? m_ItemTimer : row->m_Timer) : row->m_Timer;
    charge->Launch(ProjectileKindOf(*row), row->m_Model, row->m_Skin, id, fuse, 0,
                   (row->m_Flags & kPlacedChargeRowFlag) ? 1 : 0);
    charge->SetLauncher(owner);
    charge->SetupMotion(point, forward);

    const Vector3 floorUp(0.0f, 1.0f, 0.0f);
    // On a floor the normal equals floorUp and their cross product would be zero, so the view
    // direction takes its place. For a wall with normal (0, 0, 1), u is (-1, 0, 0), level along
    // the wall; the TimedC4's second cross product turns it a quarter round the normal to (0, -1,
    // 0).
    Vector3 u = normal == floorUp ? CrossOf(forward * -1.0f, normal) : CrossOf(normal, floorUp);
    if (id == ITEM_TIMED_C4) u = CrossOf(normal, u);
    Rotation rotation;
    g_pEngineMath->RotationFromVectors(&rotation, u, normal);
    g_pEngine->SetObjectRotation(charge->m_hObject, rotation);

    // The item keeps its link to a placed Remote C4, while a TimedC4 runs on its own fuse and is
    // let go.
    if (id == ITEM_REMOTE_C4) {
        m_LinkedGrenade.Set(charge);
        if (m_hObject != nullptr) g_pEngineModel->SetPieceHidden(m_hObject, 0, true);
    } else {
        m_LinkedGrenade.Clear();
    }
    ConsumeUse();
}

// A bomb planted with neither a planter nor an objective would lie unmoved:
// it goes back to the pool.
void EquipItemServer::PlaceBomb(Actor* planter, int32_t fuseSeconds) {
    const EquipmentInfo* row = GetRow();
    GrenadeBase* bomb = row ? ObjectLists::AllocGrenade() : nullptr;
    if (bomb == nullptr) {
        g_pEngine->SetErrorLocation(kThrowSource, kBombLine);
        g_pEngine->ReportError("object", kNoProjectileText, planter ? planter->GetName() : "", "ITEM_BOMB");
        return;
    }
    const float fuse = fuseSeconds != 0 ? static_cast<float>(fuseSeconds) : row->m_Timer;
    bomb->Launch(ProjectileKindOf(*row), row->m_Model, row->m_Skin, GetItemId(), fuse, 0, 0);
    bomb->SetLauncher(planter);

    // Stays null without an objective handle or when the object behind it is not a Bomb; the bomb
    // can then still be planted where the planter stands.
    Bomb* objective = m_hBombObjective ? dynamic_cast<Bomb*>(g_pEngine->HandleToObject(m_hBombObjective)) : nullptr;
    if (planter != nullptr) {
        Vector3 point;
        planter->GetPosition(&point);
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hObject, &dims);
        SegmentQuery query;
        query.m_From = point;
        query.m_To = point - Vector3(0.0f, kFloorProbe, 0.0f);
        query.m_Flags = 7;
        SegmentHit hit;
        // Lowers the bomb to the floor when the planter is above it, for instance in mid-jump.
        // With the planter at 200, the floor at 100 and a half-height of 5, it rests at 105.1; the
        // extra 0.1 keeps it clear of the surface. With no floor within 1000 units it stays at the
        // planter's position.
        if (g_pEngine->IntersectSegment(query, &hit) && point.y - hit.m_Point.y > dims.y)
            point.y = hit.m_Point.y + dims.y + 0.1f;
        bomb->SetupMotion(point, Vector3());
    } else if (objective != nullptr) {
        bomb->SetupMotion(objective->GetPosition(), Vector3());
    } else {
        ObjectLists::ReleaseGrenade(bomb);
        return;
    }

    if (objective != nullptr) {
        // Bomb and objective are linked in both directions before the message names the planter,
        // so the objective already knows its bomb when it is told. A bomb without an objective
        // gets neither the link nor the dud mark.
        bomb->SetLinkedObject(m_hBombObjective);
        if (m_Dud) bomb->SetDud();
        objective->SetPlantedBomb(bomb->m_hObject);
        if (planter != nullptr) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteObject(planter->m_hObject);
                g_pEngine->SendToObject(message, kBombPlanted, m_hObject, m_hBombObjective, kObjectiveMessageFlags);
                message->Release();
            }
        }
    }
    // The lowest four option bits each name a team: options of 5 call SetTeam for teams 0 and 2.
    for (int32_t team = 0; team < 4; ++team)
        if (m_Options & (1u << team)) bomb->SetTeam(team);
}
