/*
 * Carries a reusable projectile or charge from launch to blast, cloud or defusal. Launch,
 * SetLauncher and SetupMotion must run in that order, because Launch clears the marks the other
 * two check. From then on Update watches the fuse and OnTouch the impacts, and both reach Explode
 * for kinds that have a blast. ApplyExplosion then walks the engine's objects while BlastObject
 * settles range, cover and damage. m_Live, m_Moving, m_Exploding and m_FuseEnd decide what may
 * still happen; a zero m_FuseEnd means no fuse runs.
 */
#include "object/grenade_base.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/bomb_objective.h"
#include "object/class_registry.h"
#include "object/equip_item_server.h"
#include "object/game_server_shell.h"
#include "object/inventory_server.h"
#include "object/object_lists.h"
#include "object/seam_trace.h"
#include "object/server_utils.h"
#include "object/destructible.h"
#include "object/script_relays.h"
#include "object/world_services.h"

namespace {

// The row order is the numbering returned by ExplosionTypeOf, and kFlashExplosionType and
// kBombExplosionType are indices into it too. Moving a row means changing all three.
constexpr ExplosionRow kGrenadeExplosionRows[GrenadeBase::kExplosionTypes] = {
    {156, {0.33f, 0.32f, 0.85f}},  // frag
    {24, {0.4f, 0.01f, 0.99f}},    // flash
    {76, {1.0f, 1.0f, 0.0f}},      // planted bomb
    {133, {0.6f, 0.6f, 0.75f}},    // LAW rocket
    {156, {0.24f, 0.31f, 0.85f}},  // launcher shell
    {281, {0.26f, 0.5f, 0.9f}},    // Remote C4
    {76, {0.4f, 0.7f, 0.9f}},      // TimedC4
};
// Null until BindExplosionTable runs. Until then GetExplosionRow finds nothing and ApplyExplosion
// does no damage, though Explode still ends the projectile and sends its effect.
const ExplosionRow* g_pGrenadeExplosionRows = nullptr;
int32_t g_GrenadeExplosionRowCount = 0;

// What the engine's flag words become here. A projectile in the world is a
// model that shots pass; a placed charge can be blasted (damageable, and shown
// so that blasts see it); the planted bomb can be used (its defusing kit).
constexpr uint32_t kGrenadeFlyingMarks = UF_SOLID_MODEL | UF_SHOTS_PASS;
constexpr uint32_t kGrenadePlacedMarks = kGrenadeFlyingMarks | UF_DAMAGEABLE | UF_USABLE;
constexpr uint32_t kGrenadeBombMarks = UF_SHOTS_PASS | UF_USABLE;
// Object flags (flag set 0) by kind once moving: visible, touch-notified, gravity.
constexpr uint32_t kGrenadeThrownFlags = 0x4030001;
constexpr uint32_t kGrenadeBombFlags = 0x30001;
constexpr uint32_t kGrenadeLawFlags = 0x4010201;
constexpr uint32_t kGrenadeChargeFlags = OF_VISIBLE;
constexpr uint32_t kGrenadeBouncedFlags = 0x30001;
constexpr uint32_t kGrenadeCreateFlags2 = 0x49000;

constexpr uint32_t kGrenadeMessageFlags = 1;
constexpr uint32_t kGrenadeObjectiveFlags = 0x80;
constexpr uint8_t kBombExploded = 0;
constexpr uint8_t kBombDefused = 5;
constexpr uint16_t kSmokeCloud = 25;
constexpr uint16_t kGasCloud = 26;
constexpr float kCloudTime = 20.0f;
constexpr float kGasReach = 629.92f;
constexpr float kGasInterval = 0.2f;
// Twice kDefuserReach: a defuser must come within 100 units to start but may drift to 200 before
// ReleaseCarrierIfGone lets him go. The first is measured from his eye, the second from his
// position.
constexpr float kCarrierReach = 200.0f;
constexpr float kDefuserReach = 100.0f;
constexpr float kDefaultDefuseTime = 10.0f;
constexpr float kFlashReach = 2362.2f;
// Length of the backward probe in ImpactFuse. It cancels out of the result, because the fraction
// along the probe shrinks as the probe grows.
constexpr float kLawImpactProbe = 2000.0f;
constexpr float kLawStandOff = 15.0f;
constexpr float kLawArmSpeed = 100.0f;
constexpr float kLawArmDistance = 50.0f;
constexpr float kRadToDeg = 57.2958f;
constexpr float kDegToRad = 1.0f / 57.2958f;
constexpr int32_t kSpecialtyDemoman = 5;
constexpr int32_t kGameTypeTraining = 2;
constexpr uint32_t kSkySurface = 33;
constexpr uint8_t kBlastDamageKind = 2;
constexpr uint8_t kBombDamageKind = 3;
constexpr int32_t kBombExplosionType = 2;
constexpr int32_t kFlashExplosionType = 1;
constexpr uint32_t kCoverFlags = 7;
constexpr int32_t kBlastZone = 1;
constexpr float kArmourFactors[3] = {0.9f, 0.8f, 0.7f};

PropertyDefinition g_GrenadeBaseProps[] = {NoProperty()};

bool IsFiniteVector(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// An empty handle never reaches the engine, and an object that is not an Actor gives null through
// the cast, so callers need a single null test.
Actor* ActorOf(ObjectHandle object) {
    return object ? dynamic_cast<Actor*>(g_pEngine->HandleToObject(object)) : nullptr;
}

ObjectHandle ObjectOf(const Actor* actor) { return actor ? actor->m_hObject : nullptr; }

// Drops the fraction and caps at 255, so 9.9 gives 9 and 300 gives 255. The cap comes before the
// cast because converting an out-of-range float to an integer is undefined; the negated test also
// turns NaN into 0.
uint8_t WholeSecondsByte(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(seconds, 255.0f));
}

// Armour values 0 to 2 index the factors, so 100 damage becomes 90, 80 or 70. A value of 3 or more
// is outside the table and leaves the damage whole.
float ArmouredDamage(const Actor& victim, float damage) {
    const uint32_t armour = victim.GetArmour();
    return armour < 3 ? damage * kArmourFactors[armour] : damage;
}

bool IsPlacedKind(int32_t kind) {
    return kind == GRENADE_BOMB || kind == GRENADE_TIMED_C4 || kind == GRENADE_REMOTE_C4;
}

}  // namespace

// constinit makes this constant-initialised, so the definition is complete before any dynamic
// initialiser runs, whatever the order of the translation units.
constinit ClassDefinition g_ClassDef_GrenadeBase =
    MakeClassDefinition<GrenadeBase>("GrenadeBase", &g_ClassDef_BaseVirtual, 1, g_GrenadeBaseProps);

// ---------------------------------------------------------------------------
// Links and lookups

void GrenadeLink::Set(const GrenadeBase* grenade) {
    // The handle alone would still resolve after the object is reused for another throw. Storing
    // the launch count beside it ties the link to this one flight.
    m_hObject = grenade ? grenade->m_hObject : nullptr;
    m_Launch = grenade ? grenade->GetLaunchCount() : 0;
}

// Gives null once Launch has run again on the same object, since that raises the count. Reset does
// not raise it, so a link still resolves between Reset and the next Launch.
GrenadeBase* GrenadeLink::Get() const {
    if (m_hObject == nullptr) return nullptr;
    auto* grenade = dynamic_cast<GrenadeBase*>(g_pEngine->HandleToObject(m_hObject));
    return grenade != nullptr && grenade->GetLaunchCount() == m_Launch ? grenade : nullptr;
}

// Repeated calls are harmless: the first one binds the table and later ones return at once.
void GrenadeBase::BindExplosionTable() {
    if (g_pGrenadeExplosionRows != nullptr) return;
    g_pGrenadeExplosionRows = kGrenadeExplosionRows;
    g_GrenadeExplosionRowCount = kExplosionTypes;
}

const ExplosionRow* GrenadeBase::GetExplosionRow(int32_t type) {
    if (g_pGrenadeExplosionRows == nullptr || type < 0 || type >= g_GrenadeExplosionRowCount) return nullptr;
    return &g_pGrenadeExplosionRows[type];
}

// Smoke, gas and GRENADE_NONE have no row and yield kNoExplosion. Explode then returns without
// ending the projectile, having already cleared its fuse.
int32_t GrenadeBase::ExplosionTypeOf(int32_t kind) {
    switch (kind) {
        case GRENADE_FRAG: return 0;
        case GRENADE_FLASH: return 1;
        case GRENADE_BOMB: return 2;
        case GRENADE_LAW: return 3;
        case GRENADE_SHELL: return 4;
        case GRENADE_REMOTE_C4: return 5;
        case GRENADE_TIMED_C4: return 6;
        default: return kNoExplosion;
    }
}

// The handle is resolved on each call and no pointer is kept, so the result must be tested for
// null every time.
Actor* GrenadeBase::GetLauncher() const { return ActorOf(m_hLauncher); }
Actor* GrenadeBase::GetCarrier() const { return ActorOf(m_hCarrier); }

Bomb* GrenadeBase::GetLinkedBomb() const {
    return m_hLinkedObject ? dynamic_cast<Bomb*>(g_pEngine->HandleToObject(m_hLinkedObject)) : nullptr;
}

// A placed charge stays while someone can still set it off; a Remote C4
// whose launcher left the game no longer can.
bool GrenadeBase::IsRecyclable() const {
    // While the blast loop runs, the object is still in use and must not be handed out again.
    // Otherwise a live frag in flight may be recycled, while a live TimedC4 may not.
    if (m_Exploding) return false;
    if (m_Live && m_Kind == GRENADE_REMOTE_C4 && m_LauncherGone) return true;
    return !(m_Live && IsPlacedKind(m_Kind));
}

// ---------------------------------------------------------------------------
// Life of the pooled object

GrenadeBase::GrenadeBase() : BaseVirtual(1) {}

// A planted bomb that goes leaves its objective without one.
GrenadeBase::~GrenadeBase() {
    // The slot is cleared only if it still names this object, so a bomb planted there later is not
    // dropped. Reset makes the same check.
    if (Bomb* bomb = GetLinkedBomb(); bomb && bomb->GetPlantedBomb() == m_hObject) bomb->SetPlantedBomb(nullptr);
}

// Created with no object flags, so it is not visible until SetupMotion sets them by kind. The
// model and skin here are placeholders that Launch replaces.
void GrenadeBase::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    record->m_ObjectType = OBJTYPE_MODEL;
    record->m_Flags = 0;
    record->m_Flags2 = kGrenadeCreateFlags2;
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", "/models/default.abc");
    std::snprintf(record->m_SkinNames[0], sizeof(record->m_SkinNames[0]), "%s", "/skins/default.dtx");
}

// Starting physics for the pooled object. Launch sets the force ceiling and friction again for
// each throw but not the mass, which stays at 10. Deactivation mode 1 holds until Launch switches
// it to 0.
void GrenadeBase::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEnginePhysics->SetForceCeiling(m_hObject, 5.0f);
    g_pEnginePhysics->SetFriction(m_hObject, 7.0f);
    g_pEnginePhysics->SetMass(m_hObject, 10.0f);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

// Launch does not touch m_hLinkedObject, m_hCarrier, m_Team, m_Dud or m_EffectEnd, so a reused
// object relies on this method to drop the old ones. The objective's slot is released first
// because that needs m_hLinkedObject. m_LaunchCount is kept on purpose of the links: restarting it
// could make an old GrenadeLink match a new flight.
void GrenadeBase::Reset() {
    if (Bomb* bomb = GetLinkedBomb(); bomb && bomb->GetPlantedBomb() == m_hObject) bomb->SetPlantedBomb(nullptr);
    // Hidden, and neither falling nor touched: the clients let its effects go.
    if (m_hObject != nullptr) {
        g_pEngine->SetObjectUserFlags(m_hObject, 0);
        g_pEngineCommon->SetObjectFlags(m_hObject, 0, 0);
        g_pEngine->SetDeactivationMode(m_hObject, 1);
        ClearCarriedEffect();
    }
    m_Live = m_LauncherSet = m_Moving = 0;
    m_hLauncher = nullptr;
    m_LauncherGone = 0;
    m_SpareWords[0] = m_SpareWords[1] = 0;
    m_FuseEnd = m_EffectEnd = 0.0f;
    m_hLinkedObject = nullptr;
    m_Dud = 0;
    m_hCarrier = nullptr;
    m_Team = -1;
    m_NextGasTime = 0.0f;
    m_Kind = GRENADE_NONE;
    m_Fuse = 0.0f;
}

// Clears the handles that name this character. m_LauncherGone records that there was a launcher:
// OnTouch lets such a projectile go on striking, and IsRecyclable gives up a Remote C4 that nobody
// can set off.
void GrenadeBase::ForgetCharacter(const Actor* character) {
    if (character == nullptr) return;
    if (m_hLauncher != nullptr && m_hLauncher == character->m_hObject) {
        m_hLauncher = nullptr;
        m_LauncherGone = 1;
    }
    if (m_hCarrier != nullptr && m_hCarrier == character->m_hObject) m_hCarrier = nullptr;
}

void GrenadeBase::SetLinkedObject(ObjectHandle objective) { m_hLinkedObject = objective; }

// ---------------------------------------------------------------------------
// Launch and flight

void GrenadeBase::Launch(int32_t kind, const char* model, const char* skin, uint32_t itemId, float fuse,
                         uint16_t rolled, uint16_t placedCharge) {
    // Raising the count first makes every GrenadeLink to the previous flight resolve to null.
    ++m_LaunchCount;
    m_Kind = kind;
    m_Fuse = fuse;
    m_ItemId = itemId;
    m_Resync = 0;
    g_pEngine->SetDeactivationMode(m_hObject, 0);

    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_MODEL;
    // A null pointer passed for %s is undefined behaviour, so a missing model or skin name is
    // replaced before formatting.
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", model ? model : "");
    std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", skin ? skin : "");
    g_pEngineCommon->SetObjectFilenames(m_hObject, &record);

    g_pEnginePhysics->SetForceCeiling(m_hObject, kind == GRENADE_SHELL ? 3.0f : 5.0f);
    g_pEnginePhysics->SetFriction(m_hObject, rolled ? 3.0f : 7.0f);
    m_PlacedCharge = placedCharge ? 1 : 0;
    // A placed charge gets the damageable mark, without which ApplyExplosion would pass it over
    // and no blast could chain to it. SetupMotion replaces these marks for the planted bomb.
    g_pEngine->SetObjectUserFlags(m_hObject, placedCharge ? kGrenadePlacedMarks : kGrenadeFlyingMarks);
    if (kind == GRENADE_REMOTE_C4) g_pEngineModel->SetPieceHidden(m_hObject, 1, true);

    // Reopens SetLauncher and SetupMotion, which both refuse a second call within one launch.
    // Update does nothing until SetupMotion sets m_Moving again.
    m_LauncherSet = m_Moving = m_Spare = 0;
    m_FuseEnd = 0.0f;
    m_Live = 1;
    m_hLauncher = nullptr;
    m_LauncherGone = 0;
    m_LessonCounted = 0;
    m_AlertCount = 0;
    m_NextGasTime = 0.0f;
    m_Exploding = 0;
}

// The first call in a launch wins. A null launcher counts as set too: it means launched by nobody,
// which SetupMotion accepts and OnTouch treats by ignoring every touch.
void GrenadeBase::SetLauncher(Actor* launcher) {
    if (m_LauncherSet) return;
    m_LauncherSet = 1;
    m_hLauncher = ObjectOf(launcher);
}

// Does nothing before SetLauncher, or a second time in the same launch.
void GrenadeBase::SetupMotion(const Vector3& position, const Vector3& velocity) {
    if (!m_LauncherSet || m_Moving) return;
    uint32_t flags = 0;
    // The current flags are read first so that a kind not listed below keeps what it has when they
    // are written back.
    g_pEngineCommon->GetObjectFlags(m_hObject, 0, &flags);
    switch (m_Kind) {
        case GRENADE_FRAG:
        case GRENADE_SMOKE:
        case GRENADE_GAS:
        case GRENADE_FLASH:
        case GRENADE_SHELL: flags = kGrenadeThrownFlags; break;
        case GRENADE_BOMB:
            flags = kGrenadeBombFlags;
            g_pEngine->SetObjectUserFlags(m_hObject, kGrenadeBombMarks);
            break;
        case GRENADE_LAW: flags = kGrenadeLawFlags; break;
        case GRENADE_TIMED_C4:
        case GRENADE_REMOTE_C4: flags = kGrenadeChargeFlags; break;
        default: break;
    }
    g_pEngineCommon->SetObjectFlags(m_hObject, 0, flags);

    // ImpactFuse measures the arming distance of rockets and shells from here.
    m_LaunchPosition = position;
    // A velocity that is not finite, or no longer than 1.5, is replaced by Vector3(). For example
    // (0, 1, 0) has length 1 and is dropped, while (0, 2, 0) is kept.
    const Vector3 start = IsFiniteVector(velocity) && velocity.Length() > 1.5f ? velocity : Vector3();
    g_pEnginePhysics->SetVelocity(m_hObject, start);
    g_pEngine->MoveObject(m_hObject, position);
    OrientAlong(start);

    m_Moving = 1;
    m_SpareWords[0] = m_SpareWords[1] = 0;
    m_Exploding = 0;
    SendEffect(MID_PLANTED_ITEM_FX, false, 0, position);
    // A fuse of 0 leaves m_FuseEnd at 0, the value read everywhere as not running. Otherwise a 5
    // second fuse set at time 100 ends at 105.
    m_FuseEnd = m_Fuse != 0.0f ? g_pEngine->GetTime() + m_Fuse : 0.0f;
}

// Angles of the flight direction. A vertical or zero velocity has no yaw:
// yaw 0, and pitch 90 for straight up or none (as for straight down).
void GrenadeBase::OrientAlong(const Vector3& velocity) {
    // These defaults stand for a zero velocity and for straight up. For (10, 10, 0) the unit
    // direction is about (0.707, 0.707, 0), which gives pitch -45 and yaw 90.
    float pitch = 90.0f;
    float yaw = 0.0f;
    const float length = velocity.Length();
    if (length > 0.0f) {
        const Vector3 d = velocity * (1.0f / length);
        if (!(d.x == 0.0f && d.y == 1.0f && d.z == 0.0f)) {
            // Rounding can push a unit component just past 1, where asin returns NaN, hence the
            // clamp.
            pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kRadToDeg;
            if (d.x != 0.0f || d.z != 0.0f) {
                yaw = std::atan2(d.x, d.z) * kRadToDeg;
                // Brings the yaw into 0 to 360: flight along -x gives -90 from atan2, which
                // becomes 270.
                if (yaw < 0.0f) yaw += 360.0f;
            }
        }
    }
    Rotation rotation;
    // These kinds take a fixed pitch of -90 and follow the flight in yaw alone.
    if (m_Kind == GRENADE_SMOKE || m_Kind == GRENADE_GAS || m_Kind == GRENADE_FLASH) {
        g_pEngineMath->SetupEuler(&rotation, -90.0f * kDegToRad, yaw * kDegToRad, 0.0f);
    } else if (m_Kind == GRENADE_BOMB) {
        Vector3 forward;
        if (Actor* launcher = GetLauncher()) launcher->GetForward(&forward);
        const Vector3 up(0.0f, 1.0f, 0.0f);
        // The two cross products with up strip the vertical part from the launcher's forward
        // vector, so the bomb stands upright however he looks. Forward (0, 0.6, 0.8) gives s =
        // (0.8, 0, 0) and w = (0, 0, 0.8).
        const Vector3 a = forward * -1.0f;
        const Vector3 s(a.y * up.z - a.z * up.y, a.z * up.x - a.x * up.z, a.x * up.y - a.y * up.x);
        const Vector3 w(s.y * up.z - s.z * up.y, s.z * up.x - s.x * up.z, s.x * up.y - s.y * up.x);
        g_pEngineMath->RotationFromVectors(&rotation, w, up);
    } else {
        g_pEngineMath->SetupEuler(&rotation, pitch * kDegToRad, yaw * kDegToRad, 0.0f);
    }
    g_pEngine->SetObjectRotation(m_hObject, rotation);
}

// Byte id; the projectile; 16-bit kind; then the planted fuse byte (24, kinds
// 4 and 7) or the cloud code (26): at `position` and with the projectile.
void GrenadeBase::SendEffect(uint8_t id, bool withCode, uint16_t code, const Vector3& position) {
    const bool fuseByte = id == MID_PLANTED_ITEM_FX && (m_Kind == GRENADE_BOMB || m_Kind == GRENADE_TIMED_C4);
    // One writer serves both sends, so their layouts cannot drift apart. The fuse byte and the
    // code are left out entirely when they do not apply, so a reader must know from the id and
    // kind whether to expect them.
    auto write = [&](EngineMessage* message) {
        message->WriteByte(id);
        message->WriteObject(m_hObject);
        message->WriteWord(static_cast<uint16_t>(m_Kind));
        if (fuseByte) message->WriteByte(WholeSecondsByte(m_Fuse));
        if (withCode) message->WriteWord(code);
    };
    if (EngineMessage* message = NewServerMessage()) {
        write(message);
        g_pEngine->SendSpecialEffectAt(message, position, kGrenadeMessageFlags);
        message->Release();
    }
    // This copy belongs to the object and stays with it until it is replaced or ClearCarriedEffect
    // empties it.
    if (EngineMessage* message = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
        write(message);
        g_pEngine->EndMessage(message);
    }
}

void GrenadeBase::Update() {
    if (!m_Moving) return;
    aiWorldManager::OnGrenade(m_hObject);
    // The touch that broke a part stored where the projectile was and how fast it flew. Restoring
    // both here lets it carry on through the broken part.
    if (m_Resync) {
        g_pEngine->MoveObject(m_hObject, m_ResyncPosition);
        g_pEnginePhysics->SetVelocity(m_hObject, m_ResyncVelocity);
        m_Resync = 0;
    }
    if (m_Kind == GRENADE_BOMB && m_hCarrier != nullptr) ReleaseCarrierIfGone();

    const float now = g_pEngine->GetTime();
    if (m_FuseEnd != 0.0f && now >= m_FuseEnd) {
        // Cleared before anything else so that the fuse fires once. The cloud kinds set
        // m_EffectEnd again below.
        m_FuseEnd = m_EffectEnd = 0.0f;
        uint16_t code = 0;
        switch (m_Kind) {
            case GRENADE_SMOKE:
                m_EffectEnd = now + kCloudTime;
                code = kSmokeCloud;
                break;
            case GRENADE_GAS:
                m_EffectEnd = now + kCloudTime;
                // Zero lets the first gas pulse come at the next update instead of waiting for an
                // interval.
                m_NextGasTime = 0.0f;
                code = kGasCloud;
                break;
            // For these a finished fuse sends the detonate effect without a cloud code and does no
            // damage. m_Live stays set.
            case GRENADE_REMOTE_C4:
            case GRENADE_NONE: break;
            default: Explode(nullptr); return;
        }
        Vector3 position;
        g_pEngine->GetObjectPos(m_hObject, &position);
        SendEffect(MID_GRENADE_DETONATE, code != 0, code, position);
        return;
    }
    if (m_EffectEnd == 0.0f) return;
    // A cloud that starts at time 103 ends at 123; clearing m_Live then marks the projectile as
    // spent.
    if (now >= m_EffectEnd) {
        m_Live = 0;
        m_EffectEnd = 0.0f;
        return;
    }
    // The next pulse is counted from now, so after a long frame there is one pulse and no burst of
    // missed ones. At 0.2 seconds apart, a 20 second cloud gives at most about 100.
    if (m_Kind == GRENADE_GAS && now > m_NextGasTime) {
        GasNearbyPlayers();
        m_NextGasTime = now + kGasInterval;
    }
}

// The carrier leaves the kit behind when he dies or walks away. Only the kit
// itself leaves his objective slot.
void GrenadeBase::ReleaseCarrierIfGone() {
    // Life state 3 is the living one. A carrier who is alive and within reach is kept; if the
    // handle no longer resolves to an Actor there is no inventory to search, and only the handle
    // is dropped.
    Actor* carrier = GetCarrier();
    if (carrier != nullptr && carrier->GetLifeState() == 3) {
        Vector3 bombPosition;
        Vector3 carrierPosition;
        g_pEngine->GetObjectPos(m_hObject, &bombPosition);
        carrier->GetPosition(&carrierPosition);
        if ((carrierPosition - bombPosition).Length() <= kCarrierReach) return;
    }
    if (carrier != nullptr) {
        TakeKit(carrier);
        if (m_FuseEnd != 0.0f) SendBombFx(carrier);
    }
    m_hCarrier = nullptr;
}

// The item id is checked because the objective slot may hold something else. The kit leaves the
// inventory before it leaves the world, so the slot does not go on holding a removed item.
void GrenadeBase::TakeKit(Actor* carrier) {
    InventoryServer* inventory = carrier ? carrier->GetInventory() : nullptr;
    ItemBase* kit = inventory ? inventory->GetItem(INV_OBJECTIVE_ITEM) : nullptr;
    if (kit == nullptr || kit->GetItemId() != ITEM_C4_DIFFUSE_BOMB) return;
    inventory->RemoveObject(kit);
    kit->RemoveFromWorld();
}

// The bomb and whether its fuse runs.
void GrenadeBase::SendBombFx(Actor* carrier) {
    // A carrier without a client, such as a bot, gets no message.
    ClientHandle client = carrier ? carrier->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteObject(m_hObject);
    message->WriteByte(m_FuseEnd != 0.0f ? 1 : 0);
    SendServerMessage(message, MID_BOMB_FX, client, kGrenadeMessageFlags);
}

// Opening the object's own effect message and closing it with nothing written leaves an empty one
// in place of the last.
void GrenadeBase::ClearCarriedEffect() {
    if (EngineMessage* message = g_pEngine->StartSpecialEffectMessage(m_hObject)) g_pEngine->EndMessage(message);
}

// Every living character of the player list, bots and other AI characters
// too: they react to the gas through their own exposure step. An intelligence
// officer is not: his place is that of the camera or team-mate he watches
// through, and his body is out of play.
void GrenadeBase::GasNearbyPlayers() {
    Vector3 cloud;
    g_pEngine->GetObjectPos(m_hObject, &cloud);
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (actor == nullptr || actor->GetLifeState() != 3) continue;
        if (actor->GetSpecialty() == Actor::kSpecialtyIntelOfficer) continue;
        Vector3 position;
        actor->GetPosition(&position);
        // Plain distance in three dimensions, without a segment test, so walls do not hold the gas
        // back. A character exactly at the reach is outside it.
        if ((position - cloud).Length() >= kGasReach || UTIL_IsGasMaskActive(actor)) continue;
        actor->OnGasExposure();
    }
}

void GrenadeBase::OnTouch(ObjectHandle object, uint32_t forceBits) {
    CollisionInfo collision;
    g_pEngine->GetLastCollision(&collision);
    // The force arrives as the bit pattern of a float in an integer, so a numeric cast would give
    // a wrong value. The test below also turns away NaN, because it is negated.
    const float force = std::bit_cast<float>(forceBits);
    if (object == nullptr || !(force >= 0.0f)) return;
    // One launched by nobody reacts to no touch; one whose launcher has gone
    // from the world flies on as it was: it bounces and strikes, for nobody.
    Actor* launcher = GetLauncher();
    const bool launchedByNobody = m_hLauncher == nullptr && !m_LauncherGone;
    // With a launcher present, the touch of his own body is ignored, so a projectile does not
    // strike him as it leaves his hand.
    if (launcher == nullptr ? launchedByNobody : object == launcher->m_hObject) return;
    const ObjectHandle launcherObject = launcher ? launcher->m_hObject : nullptr;
    const uint32_t touchedFlags = g_pEngine->GetObjectUserFlags(object);
    // A touch without force counts only against a solid model.
    if (force == 0.0f && !(touchedFlags & UF_SOLID_MODEL)) return;

    Vector3 velocity;
    g_pEnginePhysics->GetVelocity(m_hObject, &velocity);

    // A breakable part that is not solid gives way. The break is credited to the launcher, and the
    // velocity is kept for Update to restore, so this touch neither bounces the projectile nor
    // sets off a rocket.
    if ((touchedFlags & UF_DESTRUCTIBLE) && !(touchedFlags & UF_SOLID_MODEL)) {
        DestructiblePart* part = FindDestructiblePart(object);
        if (part != nullptr && !part->IsBroken() && part->m_Health > 0.0f && part->BreaksUnderProjectile()) {
            part->Break(object, launcherObject);
            g_pEngine->GetObjectPos(m_hObject, &m_ResyncPosition);
            m_ResyncVelocity = velocity;
            m_Resync = 1;
            return;
        }
    }

    if (m_Kind == GRENADE_LAW || m_Kind == GRENADE_SHELL) {
        ImpactFuse(velocity, collision);
        return;
    }
    const Vector3& n = collision.m_Normal;
    if (force > 10.0f) {
        // Takes 13 percent off the velocity along the surface normal and leaves the sideways part
        // alone. With velocity (0, -100, 0) and normal (0, 1, 0), k is -13 and the result is (0,
        // -87, 0).
        const float k = velocity.Dot(n) * 0.13f;
        g_pEnginePhysics->SetVelocity(m_hObject, velocity - n * k);
        g_pEngineCommon->SetObjectFlags(m_hObject, 0, kGrenadeBouncedFlags);
        return;
    }
    // A soft touch: a projectile already falling almost straight down is left to fall. Any other
    // loses its sideways motion, so one rolling at (20, 0, 0) is set to (0, -1, 0).
    Vector3 direction = velocity;
    direction.SetLength(1.0f);
    if (-direction.y > 0.95f) return;
    g_pEnginePhysics->SetVelocity(m_hObject, Vector3(0.0f, -1.0f, 0.0f));
}

// Rockets and shells go off on impact: 15 units in front of a wall, not at
// all into the sky, and only once 50 units out when they meet no polygon.
void GrenadeBase::ImpactFuse(const Vector3& velocity, const CollisionInfo& collision) {
    const GameServerShell* shell = g_pGameServerShell;
    // A lesson counts rockets: one that touches again (a second object in the
    // same frame, or a strike after grazing something unarmed) counts once.
    if (shell != nullptr && shell->GetGameType() == kGameTypeTraining && !m_LessonCounted) {
        m_LessonCounted = 1;
        if (ObjectHandle hack = WaitForThreeLAWTriggersHack::Find()) UTIL_TriggerObject(nullptr, hack);
    }
    Vector3 p;
    g_pEngine->GetObjectPos(m_hObject, &p);
    if (collision.m_hPoly != NO_POLY) {
        // The sky ends the flight silently: with m_Live and m_Moving cleared there is no blast and
        // no effect, and Update does nothing more.
        if (g_pEngineCommon->GetSurfaceFlags(collision.m_hPoly) == kSkySurface) {
            m_Live = m_Moving = 0;
            m_FuseEnd = 0.0f;
            return;
        }
        // The flight line back from the rocket meets the polygon's plane; a
        // flight along the plane, or no flight, explodes where the rocket is.
        Vector3 point = p;
        Vector3 q;
        const float speed = velocity.Length();
        const Vector3& n = collision.m_Normal;
        if (speed > 0.0f && g_pEngine->GetPolyPoint(collision.m_hPoly, &q) == RESULT_OK) {
            // w points back along the flight. A rocket flying along +x that is found at x = 105,
            // past a wall at x = 100 with normal (-1, 0, 0), gives across = 2000 and t = 5 / 2000.
            // That leads back to x = 100, and the stand-off puts the blast at x = 85.
            const Vector3 w = velocity * (-1.0f / speed);
            const Vector3 e = p + w * kLawImpactProbe;
            const float across = (e - p).Dot(n);
            const float t = across != 0.0f ? -(p.Dot(n) - q.Dot(n)) / across : NAN;
            const Vector3 hit = p + (e - p) * t + w * kLawStandOff;
            if (std::isfinite(t) && IsFiniteVector(hit)) point = hit;
        }
        // The projectile itself is moved as well, because Explode sends its effect from the
        // object's position and not from the point passed in.
        g_pEngine->MoveObject(m_hObject, point);
        Explode(&point);
        return;
    }
    // Returning changes nothing in the flight, so a later touch is tested afresh. One moving at
    // 100 or slower goes off at any distance.
    if (velocity.Length() > kLawArmSpeed && (p - m_LaunchPosition).Length() < kLawArmDistance) return;
    Explode(&p);
}

// ---------------------------------------------------------------------------
// Explosions

// An exploding projectile is not set off again by the chain its own blast starts.
void GrenadeBase::Explode(const Vector3* position) {
    // m_Live stops a second explosion afterwards, and m_Exploding stops one during the blast,
    // while m_Live is still set.
    if (!m_Live || m_Exploding) return;
    m_FuseEnd = 0.0f;
    const int32_t type = ExplosionTypeOf(m_Kind);
    if (type == kNoExplosion) return;
    if (m_Kind == GRENADE_BOMB && m_hLinkedObject != nullptr) {
        if (EngineMessage* message = NewServerMessage()) {
            g_pEngine->SendToObject(message, kBombExploded, m_hObject, m_hLinkedObject, kGrenadeObjectiveFlags);
            message->Release();
        }
    }
    // A dud skips the damage alone: the objective is still told, the kit is taken, and the effect
    // goes out.
    if (!m_Dud) ApplyExplosion(type, position);
    // A defuser who lived through it (a dud, or under cover) keeps no kit for a spent bomb.
    if (m_Kind == GRENADE_BOMB && m_hCarrier != nullptr) {
        TakeKit(GetCarrier());
        m_hCarrier = nullptr;
    }
    m_Live = 0;
    Vector3 here;
    g_pEngine->GetObjectPos(m_hObject, &here);
    SendEffect(MID_GRENADE_DETONATE, false, 0, here);
}

// Without a position the blast is centred on the projectile. m_Exploding is raised just around the
// loop, where damage can lead back into OnDamage, and it also keeps the object from being recycled
// meanwhile.
void GrenadeBase::ApplyExplosion(int32_t type, const Vector3* position) {
    const ExplosionRow* row = GetExplosionRow(type);
    if (row == nullptr) return;
    m_Exploding = 1;
    Vector3 centre;
    if (position != nullptr) {
        centre = *position;
    } else {
        g_pEngine->GetObjectPos(m_hObject, &centre);
    }
    // Every damageable object that is shown: characters, placed charges, and
    // the crates, windows and doors made to break under blasts.
    for (ObjectHandle object = g_pEngine->GetNextObject(nullptr); object; object = g_pEngine->GetNextObject(object)) {
        if (!(g_pEngine->GetObjectUserFlags(object) & UF_DAMAGEABLE)) continue;
        uint32_t objectFlags = 0;
        g_pEngineCommon->GetObjectFlags(object, 0, &objectFlags);
        if (!(objectFlags & OF_VISIBLE)) continue;
        BlastObject(object, *row, type, centre);
    }
    m_Exploding = 0;
}

// Deals with one object: range first, then flash and deafness for characters, then cover, and
// damage last. Flash and deafness are sent before the cover test, so a character shielded from
// damage can still be deafened.
void GrenadeBase::BlastObject(ObjectHandle object, const ExplosionRow& row, int32_t type, const Vector3& centre) {
    Vector3 position;
    g_pEngine->GetObjectPos(object, &position);
    const float radius = row.Radius();
    const Vector3 offset = position - centre;
    const float distance2 = offset.Dot(offset);
    // Squared lengths are compared so that the root is taken just for objects in range.
    if (!(distance2 <= radius * radius)) return;
    float d = std::sqrt(distance2);

    const bool isCharacter = (g_pEngine->GetObjectUserFlags(object) & UF_CHARACTER) != 0;
    Actor* victim = nullptr;
    if (isCharacter) {
        victim = ActorOf(object);
        if (victim == nullptr || victim->GetLifeState() != 3) return;
        if (auto* ai = dynamic_cast<aiPlayer*>(victim); ai && ai->m_IsInvincible) return;
    }

    SegmentQuery query;
    query.m_From = centre;
    query.m_Flags = kCoverFlags;
    query.m_FilterFn = &GrenadeBase::BlastObjectFilter;
    query.m_PolyFilterFn = &UTIL_PolyFilterOpaque;
    SegmentHit hit;

    if (victim != nullptr) {
        const float flashRadius = row.FlashRadius();
        // Falls off linearly to 0 at the flash radius: at half of it, (1 - 0.5) * 255 gives 127.
        const uint8_t deafness = d < flashRadius ? static_cast<uint8_t>((1.0f - d / flashRadius) * 255.0f) : 0;
        uint8_t flash = 0;
        Vector3 eye;
        victim->GetEyePosition(&eye);
        if (type == kFlashExplosionType && d < kFlashReach) {
            Vector3 toCentre = centre - position;
            toCentre.SetLength(1.0f);
            Vector3 view;
            victim->GetViewVector(&view);
            // The cosine between the victim's view and the direction to the blast. Above 0.6
            // counts as looking straight at it; below 0.1, to the side or behind, leaves a token
            // flash of 5.
            float m = toCentre.Dot(view);
            if (m > 0.6f) m = 1.0f;
            query.m_To = eye;
            if (!g_pEngine->IntersectSegment(query, &hit)) {
                if (m < 0.1f) {
                    flash = 5;
                } else if (UTIL_IsNightVisionActive(victim)) {
                    flash = 255;
                } else {
                    // At half of kFlashReach a victim facing the blast gets 127, and one with m =
                    // 0.5 gets 63. Night vision above ignores the distance and gives the full 255.
                    flash = static_cast<uint8_t>(std::clamp((1.0f - d / kFlashReach) * m * 255.0f, 0.0f, 255.0f));
                }
            }
            if (ClientHandle client = victim->GetClient()) {
                if (EngineMessage* message = NewServerMessage()) {
                    message->WriteByte(flash);
                    message->WriteByte(deafness);
                    SendServerMessage(message, MID_FLASH_EFFECT, client, kGrenadeMessageFlags);
                }
            } else if (auto* ai = dynamic_cast<aiPlayer*>(victim); ai && ai->IsBot()) {
                // Bots have no client to show the flash, so they take its strength as 0 to 1.
                ai->Blind(static_cast<float>(flash) / 255.0f);
            }
        }
        // For explosion types other than the flash, flash is still 0 here, so the deafness travels
        // in its own message.
        if (ClientHandle client = victim->GetClient(); client && deafness > 0 && flash == 0) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteByte(deafness);
                SendServerMessage(message, MID_DEAFEN, client, kGrenadeMessageFlags);
            }
        }
    }

    // Cover: whatever else the segment to the object meets shields it; a
    // character only when the segments to its eye and both its sides are blocked too.
    query.m_To = position;
    if (g_pEngine->IntersectSegment(query, &hit) && hit.m_hObject != object) {
        // Meeting the victim's own collision box is not cover. The distance is shortened to the
        // point on the box, which raises the damage a little.
        if (UTIL_IsOwnCollisionBox(hit.m_hObject, object)) {
            d = (hit.m_Point - centre).Length();
        } else if (victim == nullptr) {
            return;
        } else {
            Vector3 eye;
            victim->GetEyePosition(&eye);
            Vector3 dims;
            g_pEngine->GetObjectDims(object, &dims);
            const float w = std::min(dims.x, dims.z);
            Vector3 u = centre - position;
            u.SetLength(1.0f);
            // Horizontal and at right angles to the direction of the blast: u = (0, 0, 1) gives h
            // = (1, 0, 0). The smaller of the two horizontal dims sets how far to each side the
            // targets lie.
            const Vector3 h(u.z, 0.0f, -u.x);
            const Vector3 targets[] = {eye, position + h * w, position - h * w};
            bool covered = true;
            for (const Vector3& target : targets) {
                query.m_To = target;
                // One clear segment is enough, and the damage is then the full amount for the
                // distance; there is no partial cover.
                if (!g_pEngine->IntersectSegment(query, &hit)) {
                    covered = false;
                    break;
                }
            }
            if (covered) return;
        }
    }

    // Linear from the maximum at the centre to 0 at the radius, so an object halfway out takes
    // half.
    const float damage = (1.0f - d / radius) * row.MaxDamage();
    Actor* launcher = GetLauncher();
    if (victim != nullptr) {
        victim->TakeDamage(ArmouredDamage(*victim, damage), launcher, nullptr, kBlastZone,
                           static_cast<int32_t>(m_ItemId));
    } else {
        const uint8_t kind = type == kBombExplosionType ? kBombDamageKind : kBlastDamageKind;
        // The cap keeps the cast within the integer's range, and the fraction is dropped: 60.9 is
        // passed on as 60.
        const uint32_t whole = damage > 0.0f ? static_cast<uint32_t>(std::min(damage, 1000000.0f)) : 0;
        UTIL_DamageObject(ObjectOf(launcher), object, kind, whole, m_ItemId, 0);
    }
}

// True means the object may stop a cover segment. Collision boxes are tested first so that they
// count even when they carry other marks. Solid models are let through, and the rest block when at
// least 0.9 opaque; alpha starts at 1 so that an unwritten value counts as opaque.
bool GrenadeBase::BlastObjectFilter(ObjectHandle object, void* /*user*/) {
    const uint32_t flags = g_pEngine->GetObjectUserFlags(object);
    if (flags & UF_COLLISION_BOX) return true;
    if (flags & UF_SOLID_MODEL) return false;
    float alpha = 1.0f;
    g_pEngine->GetObjectColour(object, nullptr, nullptr, nullptr, &alpha);
    return alpha >= 0.9f;
}

void GrenadeBase::OnDamage(ObjectHandle /*sender*/, uint8_t kind, uint32_t amount, uint32_t /*source*/,
                           uint32_t /*extra*/) {
    if (!m_PlacedCharge || m_Exploding) return;
    // Blast and bomb damage alone set off a placed charge, and only above 60: exactly 60 does
    // nothing.
    if ((kind == kBlastDamageKind || kind == kBombDamageKind) && amount > 60) Explode(nullptr);
}

// ---------------------------------------------------------------------------
// The planted bomb

void GrenadeBase::OnActivate(ObjectHandle activator) {
    // A bomb whose fuse is not running cannot be defused, and one defuser at a time holds it.
    // Members of the bomb's own team are turned away below.
    if (m_Kind != GRENADE_BOMB || m_FuseEnd == 0.0f || m_hCarrier != nullptr || activator == nullptr) return;
    Actor* defuser = ActorOf(activator);
    if (defuser == nullptr || defuser->GetTeam() == m_Team) return;
    Vector3 eye;
    Vector3 bombPosition;
    defuser->GetEyePosition(&eye);
    g_pEngine->GetObjectPos(m_hObject, &bombPosition);
    if (!((eye - bombPosition).Length() <= kDefuserReach)) return;

    // The bomb is claimed before the kit exists, so each failure below must give the claim back or
    // nobody else could start defusing.
    m_hCarrier = activator;
    float defuseTime = kDefaultDefuseTime;
    if (Bomb* bomb = GetLinkedBomb()) {
        defuseTime = defuser->GetSpecialty() == kSpecialtyDemoman ? bomb->GetDemomanDefuseTime() : bomb->GetDefuseTime();
    }
    InventoryServer* inventory = defuser->GetInventory();
    if (inventory == nullptr || !inventory->CanAddItem(ITEM_C4_DIFFUSE_BOMB)) {
        m_hCarrier = nullptr;
        return;
    }
    ObjectCreateRecord record;
    g_pEngine->GetObjectPos(m_hObject, &record.m_Pos);
    auto* kit = dynamic_cast<EquipItemServer*>(g_pEngine->CreateObject(g_pEngine->GetClass("EquipItemServer"), &record));
    if (kit == nullptr) {
        m_hCarrier = nullptr;
        return;
    }
    kit->SetItemId(ITEM_C4_DIFFUSE_BOMB);
    kit->SetKitBomb(this);
    if (inventory->AddItem(kit) == INV_NOTHING) {
        // A kit the inventory refused would otherwise be left lying in the world at the bomb's
        // position.
        g_pEngine->RemoveObject(kit->m_hObject);
        m_hCarrier = nullptr;
        return;
    }
    // Set once the inventory has taken the kit. The first value is a duration, the second a point
    // on the engine clock.
    kit->SetCountdown(defuseTime, m_FuseEnd);

    if (ClientHandle client = defuser->GetClient()) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(WholeSecondsByte(defuseTime));
            // One second less than what remains: 30.5 seconds left is sent as 29, and less than a
            // second as 0.
            message->WriteByte(WholeSecondsByte(m_FuseEnd - g_pEngine->GetTime() - 1.0f));
            message->WriteObject(m_hObject);
            SendServerMessage(message, MID_BOMB_PICKUP, client, kGrenadeMessageFlags);
        }
    }
}

// Ends the bomb as defused: the objective receives kBombDefused and no blast follows. The
// carrier's handle is written to that message before it is cleared. m_Live stays set, so
// IsRecyclable keeps the bomb in place, while the zero fuse stops both the countdown in Update and
// further use through OnActivate.
void GrenadeBase::DetonateBomb() {
    if (m_Kind != GRENADE_BOMB || !m_Live) return;
    if (m_hLinkedObject != nullptr) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteObject(m_hCarrier);
            g_pEngine->SendToObject(message, kBombDefused, m_hObject, m_hLinkedObject, kGrenadeObjectiveFlags);
            message->Release();
        }
    }
    // Named, so that with two bombs planted the clients let this one's effect go.
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteObject(m_hObject);
        SendServerMessage(message, MID_BOMB_FX_REMOVE, nullptr, 1);
    }
    // A client joining later sees the defused bomb without its glow and digits, as the others do.
    ClearCarriedEffect();
    m_FuseEnd = 0.0f;
    m_hCarrier = nullptr;
}

// Lets the defuser go but leaves his kit alone, unlike ReleaseCarrierIfGone. The message must go
// first, since it is addressed through m_hCarrier; the fuse runs on and another defuser may start.
void GrenadeBase::ReleaseCarrier() {
    if (m_Kind != GRENADE_BOMB || m_hCarrier == nullptr || m_FuseEnd == 0.0f) return;
    SendBombFx(GetCarrier());
    m_hCarrier = nullptr;
}
