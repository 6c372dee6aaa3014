// What a bullet does to whatever it meets: ordinary objects take the
// object-damage message, characters are tested node by node and take the
// summed damage of their entry and exit pairs in one TakeDamage call.
#include <algorithm>
#include <cmath>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/gun_server.h"
#include "object/player_damage_decals.h"
#include "object/server_utils.h"
#include "object/world_services.h"

namespace {

constexpr uint32_t kFlags1HitBoxes = 0x4000;

// Distance tested on each side of the point of impact, so the node test runs along 800 units of
// the bullet's line.
constexpr float kNodeReach = 400.0f;
constexpr uint32_t kMaxNodeHits = 8;
constexpr uint32_t kNodeTestPlayer = 14;
constexpr uint32_t kNodeTestOtherCharacter = 12;
constexpr uint32_t kNodeTestObject = 8;
constexpr float kTouchingBoxes = 2.5f;
constexpr float kStopPower = 0.1f;
constexpr float kSamePoint = 0.01f;
constexpr int32_t kLastPlayerSpecialty = 6;

constexpr uint32_t kSendToOwner = 1;
constexpr uint32_t kSendOthers = 33;
constexpr uint8_t kPlayerHitFxKind = 20;
constexpr uint16_t kExitEffectTorso = 332;

// Damage as the whole number the damage message carries.
uint32_t WholeDamage(float damage) {
    // Written as a negated comparison so that NaN gives 0 as well. The fraction is cut off, 37.8
    // becoming 37 and 0.9 becoming 0, and the cap keeps the conversion within the range of the
    // integer.
    if (!(damage > 0.0f)) return 0;
    return static_cast<uint32_t>(std::min(damage, 1000000.0f));
}

ObjectHandle OwnerObject(const CharacterBase* owner) { return owner ? owner->GetEngineObject() : nullptr; }

struct ImpactIds {
    uint16_t sound;
    uint16_t exitEffect;
};

// The head ignores goOn; elsewhere it decides the first id. A torso hit that goes on over a long
// path gives 331, one that stops there gives 393, and both give exit effect 332. Any region other
// than head and torso uses the last two lines.
ImpactIds ImpactFor(uint32_t region, bool goOn, bool shortPath) {
    if (region == PDTFLAGS_HEAD) return {static_cast<uint16_t>(shortPath ? 337 : 333), 334};
    if (region == PDTFLAGS_TORSO) {
        if (goOn) return {static_cast<uint16_t>(shortPath ? 337 : 331), kExitEffectTorso};
        return {static_cast<uint16_t>(shortPath ? 394 : 393), kExitEffectTorso};
    }
    if (goOn) return {static_cast<uint16_t>(shortPath ? 337 : 329), 330};
    return {static_cast<uint16_t>(shortPath ? 394 : 388), 330};
}

void SendHitFx(uint8_t id, uint16_t sound, const Vector3& point, const Vector3& direction, ClientHandle client,
               uint32_t flags) {
    EngineMessage* message = nullptr;
    // If no message can be made, the effect is dropped and the damage is not affected. Otherwise
    // this function holds the message and must release it after sending.
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || message == nullptr) return;
    message->WriteWord(sound);
    message->WriteVectorB(point);
    UTIL_WriteDirection(direction, message);
    g_pEngine->SendToClient(message, id, client, flags);
    message->Release();
}

}  // namespace

void UTIL_SendImpactFX(const HitPair* pair, Actor* victim, uint32_t region, float /*damage*/) {
    if (pair == nullptr || victim == nullptr || pair->m_pEntry == nullptr || region == 0) return;
    const ImpactIds ids = ImpactFor(region, pair->m_GoOn != 0, pair->m_ShortPath != 0);
    const ModelNodeHit& entry = *pair->m_pEntry;
    // The shot's direction is reversed so that the entry effect points back along the bullet's
    // path. Without a shot the surface normal of the entry stands in.
    const Vector3 direction = pair->m_pShot ? pair->m_pShot->m_Dir * -1.0f : entry.m_Normal;

    if (ClientHandle client = victim->GetClient()) {
        SendHitFx(MID_HIT_FX, ids.sound, entry.m_Point, direction, client, kSendToOwner);
        SendHitFx(MID_HIT_FX_2, ids.sound, entry.m_Point, direction, client, kSendOthers);
    } else {
        SendHitFx(MID_HIT_FX_2, ids.sound, entry.m_Point, direction, nullptr, kSendToOwner);
    }

    const ModelNodeHit* exit = pair->m_pExit;
    // The exit effect needs a second point: a lone hit is paired with itself, so its exit is its
    // entry and nothing is sent here.
    if (!pair->m_ExitWound || exit == nullptr || exit == pair->m_pEntry || pair->m_ShortPath) return;
    const Vector3 exitDirection = pair->m_pShot ? pair->m_pShot->m_Dir : exit->m_Normal;
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || message == nullptr) return;
    uint8_t id = MID_SPRITE_FX_AT_OBJECT;
    // The torso effect uses a different message, which names the player and node by byte before
    // the point. The fields must match the id chosen here, since both branches share the point and
    // direction written afterwards.
    if (ids.exitEffect == kExitEffectTorso) {
        id = MID_PLAYER_HIT_FX;
        message->WriteByte(static_cast<uint8_t>(victim->GetPlayerIndex()));
        message->WriteByte(static_cast<uint8_t>(exit->m_hNode));
        message->WriteByte(kPlayerHitFxKind);
    } else {
        message->WriteWord(ids.exitEffect);
    }
    message->WriteVectorB(exit->m_Point);
    UTIL_WriteDirection(exitDirection, message);
    g_pEngine->SendToClient(message, id, nullptr, kSendToOwner);
    message->Release();
}

// Groups hits, taken in order along the bullet's line, into entry and exit pairs and returns their
// number. The caller's array must hold one pair for every two hits, rounded up.
uint32_t GunServer_PairNodeHits(const ModelNodeHit* hits, uint32_t count, const Vector3& direction, bool firstOnly,
                                NodeHitPair* out) {
    if (hits == nullptr || out == nullptr) return 0;
    count = std::min(count, kMaxNodeHits);
    uint32_t pairs = 0;
    // Entry E, exit X and next-but-one N walk the hits together.
    uint32_t e = 0, x = 1, n = 3;
    while (e < count && pairs < count) {
        // A normal pointing along the bullet belongs to a face it is leaving, which can't be an
        // entry. All three indexes step together, so x stays e + 1 and n stays e + 3.
        if (hits[e].m_Normal.Dot(direction) > 0.0f) {
            ++e, ++x, ++n;
            continue;
        }
        NodeHitPair& pair = out[pairs++];
        pair.m_Entry = static_cast<uint8_t>(e);
        // An entry that is the last hit has no partner and becomes its own exit.
        pair.m_Exit = static_cast<uint8_t>(x < count ? x : e);
        if (firstOnly) break;
        // When the next box begins less than 2.5 units after this one ends, the two count as one
        // wound. Hits at depths 0, 10, 12 and 20 give the single pair 0 and 3; with 13 in place of
        // 12 they give 0 and 1, then 2 and 3. Just one neighbour is joined, so a third touching
        // box starts its own pair.
        if (x < count && n < count && (hits[e + 2].m_Point - hits[x].m_Point).Length() < kTouchingBoxes) {
            pair.m_Exit = static_cast<uint8_t>(n);
            e += 2, x += 2, n += 2;
        }
        e += 2, x += 2, n += 2;
    }
    return pairs;
}

// The walk ends at trace state 8, after kMaxSegmentsPerBullet segments at
// most; the hit just handled is never handled again from the same point, and
// a model whose nodes this bullet has tested is not tested again.
void GunServer::ProcessHit(ShotTrace* shot) {
    if (shot == nullptr) return;
    const GunInfo* row = GetRow();
    const bool shotgun = row != nullptr && row->m_Class == GUN_CLASS_SHOTGUN;
    ObjectHandle lastObject = nullptr;
    Vector3 lastPoint;
    // The node test covers the bullet's whole line through a model: reached
    // again (through another of its collision boxes) it would count every wound twice.
    ObjectHandle nodeTested[kMaxSegmentsPerBullet];
    int32_t nodeTestedCount = 0;

    // Every continue below still counts as a segment. Each segment adds at most one entry to
    // nodeTested, so this limit also keeps that array from overflowing.
    for (int32_t segment = 0; shot->m_State != SHOT_FINISHED; ++segment) {
        if (segment == kMaxSegmentsPerBullet) {
            shot->m_State = SHOT_FINISHED;
            break;
        }
        ProcessShotResult(shot);
        ObjectHandle object = shot->m_hObject;
        shot->m_hObject = nullptr;  // each hit is handled once
        if (object == nullptr || shot->m_State == SHOT_FINISHED) continue;
        if (object == lastObject && (shot->m_Pos - lastPoint).Length() < kSamePoint) continue;
        lastObject = object;
        lastPoint = shot->m_Pos;

        uint32_t userFlags = g_pEngine->GetObjectUserFlags(object);
        // A collision box stands for the object it belongs to, so flags and damage come from the
        // parent. lastObject keeps the box itself, so a second box of the same parent passes the
        // same-point test and is caught by nodeTested instead.
        if (userFlags & UF_COLLISION_BOX) {
            object = UTIL_CollisionBoxParent(object);
            if (object == nullptr) continue;
            userFlags = g_pEngine->GetObjectUserFlags(object);
        }
        const bool damageable = (userFlags & UF_DAMAGEABLE) != 0;
        // Read anew for each segment, because damage dealt in an earlier one can leave the gun
        // without an owner.
        ObjectHandle shooter = OwnerObject(m_pOwner);
        const uint32_t source = GetItemId();

        uint32_t flags1 = 0;
        g_pEngineCommon->GetObjectFlags(object, 1, &flags1);
        // Node testing needs both the character-hit state and the hit-box flag on the object;
        // anything else takes plain damage.
        const bool objectHit = !(shot->m_State == SHOT_HIT_CHARACTER && (flags1 & kFlags1HitBoxes));
        auto damageObject = [&](float amount, uint32_t extra) {
            if (damageable) UTIL_DamageObject(shooter, object, 0, WholeDamage(amount), source, extra);
        };
        if (objectHit) {
            if (shot->m_State == SHOT_HIT_CHARACTER || shot->m_State == SHOT_IN_SURFACE) damageObject(shot->m_Damage, 0);
            continue;
        }

        if (std::find(nodeTested, nodeTested + nodeTestedCount, object) != nodeTested + nodeTestedCount) continue;
        nodeTested[nodeTestedCount++] = object;

        Actor* victim = nullptr;
        uint32_t testFlags = kNodeTestObject;
        if (userFlags & UF_CHARACTER) {
            victim = dynamic_cast<Actor*>(g_pEngine->HandleToObject(object));
            if (victim != nullptr) {
                const int32_t specialty = victim->GetSpecialty();
                // Specialties 0 to 6 get the wider test mask, others the narrower one. A character
                // that is no Actor keeps the object mask and later takes object damage.
                testFlags = specialty >= 0 && specialty <= kLastPlayerSpecialty ? kNodeTestPlayer
                                                                                : kNodeTestOtherCharacter;
            }
        }
        ModelNodeHit hits[kMaxNodeHits];
        // Starting well before the point of impact also finds nodes that lie in front of it, for
        // instance when a collision box was struck further in.
        const Vector3 from = shot->m_Pos - shot->m_Dir * kNodeReach;
        const Vector3 to = shot->m_Pos + shot->m_Dir * kNodeReach;
        // The result is limited to the array's size, so the code below never reads past hits.
        const uint32_t count =
            std::min(kMaxNodeHits, g_pEngine->IntersectModelNodes(object, from, to, testFlags, hits, kMaxNodeHits));
        if (count == 0) {
            // A character is hit through its boxes only: a bullet past all of them misses it (as
            // object damage it hurt with no attacker, and a death by it counted as a suicide).
            if (!(userFlags & UF_CHARACTER)) damageObject(shot->m_Damage, 0);
            continue;
        }

        NodeHitPair pairs[kMaxNodeHits];
        const uint32_t pairCount = GunServer_PairNodeHits(hits, count, shot->m_Dir, shotgun, pairs);
        float total = 0.0f;
        // Below zero, so that even a first pair with no damage sets the zone. Without pairs the
        // zone stays -1.
        float largest = -1.0f;
        int32_t zone = -1;
        bool stopped = shotgun && pairCount > 0;  // a pellet stays in the first body it meets
        for (uint32_t p = 0; p < pairCount; ++p) {
            const ModelNodeHit& entry = hits[pairs[p].m_Entry];
            const ModelNodeHit& exit = hits[pairs[p].m_Exit];
            if (victim == nullptr) {
                // Damage is added before the surface is worked out, so each pair counts with what
                // the bullet had on arrival. The energy is read after that call, and a bullet left
                // with less than 0.1 ends here.
                total += shot->m_Damage;
                GetSurfaceFactor(shot, (exit.m_Point - entry.m_Point).Length(), entry.m_Surface, exit.m_Surface);
                if (shot->m_Energy < kStopPower) {
                    stopped = true;
                    break;
                }
                continue;
            }
            HitPair pair;
            pair.m_pVictim = victim;
            pair.m_pEntry = &entry;
            pair.m_pExit = &exit;
            pair.m_pShot = shot;
            pair.m_pItem = this;
            float damage = 0.0f;
            // PickDecal comes first: the damage, and the pair that the decal and the effect then
            // use, come from it.
            PlayerDamageDecalTable::PickDecal(&pair, &damage, nullptr);
            // Only the first shotgun pellet to wound an Actor draws a decal and sends an effect
            // while the flag is set, but the damage of every pellet still counts.
            if (!shotgun || !m_ShotgunEffectSent) {
                const uint32_t region = PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet);
                UTIL_SendImpactFX(&pair, victim, region, damage);
                if (shotgun) m_ShotgunEffectSent = 1;
            }
            // The zone reported is that of the worst wound, while the damage is the sum: pairs of
            // 20, 45 and 10 give 75 with the second pair's zone. On a tie the earlier pair keeps
            // it.
            if (damage > largest) {
                largest = damage;
                zone = pair.m_EntryZone;
            }
            total += damage;
            // A bullet that stays in the body can't cause the wounds behind this one, so the
            // remaining pairs are left out of the sum.
            if (!pair.m_GoOn) {
                stopped = true;
                break;
            }
        }
        // A character takes the sum even when its node hits formed no pair.
        if (victim != nullptr) {
            victim->TakeDamage(total, GetOwnerActor(), &m_FireDirection, zone, static_cast<int32_t>(GetItemId()));
            if (m_pOwner == nullptr) stopped = true;  // the shooter died of his own shot
        } else {
            // The extra value is the node of the first hit along the line, even if pairing skipped
            // that hit.
            damageObject(total, hits[0].m_hNode);
        }
        if (stopped) shot->m_State = SHOT_FINISHED;
    }
}
