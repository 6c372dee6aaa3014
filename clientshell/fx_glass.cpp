// Glass breaking: shots crack a pane into shard objects that stay in place;
// a break message throws them away from the breaker, each shard a flying
// model effect on a table row written at run time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clientshell/fx_manager.h"
#include "clientshell/fx_internal.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"
#include "common/sprite_fx_table.h"
#include "common/util.h"

namespace {

using namespace fx_shared;

constexpr uint32_t kShardRowFlags = 0x100021;  // a model that collides and bounces once
constexpr uint32_t kShardRowState = kSFXStateWrapsObject | 0x2;
constexpr float kShardLife = 4.0f;
constexpr float kShardFadeStart = 3.0f;

// How a throw's rows differ: the first throw, and the second for the shards
// of earlier cracks of the same pane.
struct ShardThrow {
    float startDelay;
    float gravity;
    float sideSpin;  // radians per second, shared out by the yaw
};
// The spins are whole degrees turned into radians: 350 per second here, 320 for the second throw
// and 80 for kUpSpin.
constexpr ShardThrow kFirstThrow = {0.0f, 1.2f, 6.1086526f};
constexpr ShardThrow kSecondThrow = {0.25f, 1.7f, 5.585054f};
constexpr float kUpSpin = 1.3962635f;
constexpr float kSecondThrowSpeed = 5.0f;

// Gives 0 when the engine can't read the flags, so a plain bit test then counts as not set. Pass
// known where a readable object without flags must be told from an unreadable one.
uint32_t ObjectFlags(ObjectHandle object, uint32_t flagSet, bool* known = nullptr) {
    uint32_t flags = 0;
    const bool found = g_pEngineCommon->GetObjectFlags(object, flagSet, &flags) == RESULT_OK;
    if (known) *known = found;
    return flags;
}

}  // namespace

// One pane can own several groups, one per crack. GetShardGroup appends at the tail, so the walk
// from the head meets the oldest crack first and the walk from the tail the newest.
ShardGroup* FXManager::FindShardGroup(ObjectHandle glass, bool newestFirst) {
    for (LinkedListNode* node = newestFirst ? m_ShardGroups.m_pTail : m_ShardGroups.m_pHead; node;
         node = newestFirst ? node->m_pPrev : node->m_pNext)
        if (DataOf<ShardGroup>(node)->m_hGlass == glass) return DataOf<ShardGroup>(node);
    return nullptr;
}

ShardGroup* FXManager::GetShardGroup() {
    LinkedListNode* node = m_FreeShardGroups.m_pHead;
    if (!node) {
        if (!m_ShardGroups.m_pHead) {
            KN_FX_REPORT("Ran out of all ActiveDynamicShards!?(FXManager::GetShardGroup)");
            return nullptr;
        }
        // With no free node left, the oldest group in use is given up and its node taken again
        // from the free list. A group pointer kept across this call may therefore name a recycled
        // group.
        ReleaseShardGroup(DataOf<ShardGroup>(m_ShardGroups.m_pHead), true);
        node = m_FreeShardGroups.m_pHead;
        if (!node) {
            KN_FX_REPORT("Ran out of all ActiveDynamicShards nodes!?(FXManager::GetShardGroup)");
            return nullptr;
        }
    }
    m_FreeShardGroups.Unlink(node);
    m_ShardGroups.LinkAfter(m_ShardGroups.m_pTail, node);
    ShardGroup* group = DataOf<ShardGroup>(node);
    // m_Shards still holds the handles of the previous use; m_Count is what says how many slots
    // are valid.
    group->m_hGlass = nullptr;
    group->m_Count = 0;
    return group;
}

void FXManager::ShatterGlassPane(ObjectHandle glass, const Vector3& pos, const Vector3& direction) {
    if (!glass || !m_pTable) return;
    if (!(ObjectFlags(glass, 0) & OF_SOLID) || !(ObjectFlags(glass, 1) & kGlassFlag1)) return;
    // Asked before GetShardGroup, because the new group will carry this pane's handle too and the
    // recycling there could drop the pane's older group.
    const bool cracked = FindShardGroup(glass, false) != nullptr;
    ShardGroup* group = GetShardGroup();
    if (!group) return;
    group->m_hGlass = glass;
    // A first crack makes 6 to 8 shards, a later one 4 to 6: a random value of 7 leaves 1, which
    // gives 7 shards, or 5 on a cracked pane.
    const int32_t count = static_cast<int32_t>(UTIL_Random() % 3) + 6 - (cracked ? 2 : 0);
    const EngineResult result =
        g_pEngine->BreakWorldModel(glass, pos, direction, group->m_Shards, static_cast<uint32_t>(count));
    if (result != RESULT_OK) {
        // The group already carries the pane's handle; left in the list, it would make the next
        // shot count the pane as cracked.
        ReleaseShardGroup(group, false);
        g_pEngine->ConsolePrint("Error, BreakWorldModel failed, error %d.(FXManager::ShatterGlassPane)",
                                static_cast<int>(result));
        return;
    }
    group->m_Count = count;
}

// Uses the newest crack's shards if there are any and breaks the object on the spot otherwise.
// That group gets the strong throw, older cracks the weak one. Objects that are not glass take the
// same path, but without a search for cracks.
void FXManager::BreakGlass(ObjectHandle glass, ObjectHandle breaker) {
    bool live = false;
    const uint32_t flags1 = ObjectFlags(glass, 1, &live);
    if (!glass || !live || !m_pTable) return;
    const bool isGlass = (flags1 & kGlassFlag1) != 0;
    ShardGroup* cracked = isGlass ? FindShardGroup(glass, true) : nullptr;

    Vector3 pos;
    g_pEngine->GetObjectPos(glass, &pos);
    Vector3 direction(0.0f, 1.0f, 0.0f);
    Vector3 from;
    const bool struck = breaker && g_pEngine->GetObjectPos(breaker, &from) == RESULT_OK;
    if (struck) {
        Vector3 away = pos - from;
        const float length = away.Length();
        // A breaker at the very position of the object gives length 0; the test avoids the
        // division and keeps the upward default.
        if (length > 0.0f && std::isfinite(length)) direction = away * (1.0f / length);
    }

    ShardGroup* group = cracked;
    if (!group) {
        group = GetShardGroup();
        if (!group) return;
        group->m_hGlass = glass;
        const int32_t count = static_cast<int32_t>(UTIL_Random() % 3) + 4;
        const EngineResult result =
            g_pEngine->BreakWorldModel(glass, pos, direction, group->m_Shards, static_cast<uint32_t>(count));
        if (result != RESULT_OK) {
            ReleaseShardGroup(group, false);
            g_pEngine->ConsolePrint("Error, BreakWorldModel failed, error %d.(FXManager::BreakGlass)",
                                    static_cast<int>(result));
            return;
        }
        group->m_Count = count;
    }

    // A group gives its shards to their effects; one left with shards that
    // got none stays, so that they go with the pane.
    ThrowShards(group, direction, false, struck, cracked != nullptr);
    if (group->m_Count == 0) ReleaseShardGroup(group, false);
    if (cracked) {
        // Releasing a group relinks its node, so the next one is read first. The newest group may
        // still be in the list with shards it kept, and is skipped so that it isn't thrown twice.
        for (LinkedListNode* node = m_ShardGroups.m_pHead; node;) {
            LinkedListNode* next = node->m_pNext;
            ShardGroup* older = DataOf<ShardGroup>(node);
            if (older != group && older->m_hGlass == glass) {
                ThrowShards(older, direction, true, struck, true);
                if (older->m_Count == 0) ReleaseShardGroup(older, false);
            }
            node = next;
        }
    }

    // Random01 stays below 1, so glass plays 42 or 43: 0.7 gives 1.4, cut to 1, hence 43.
    const int32_t sound = isGlass ? 42 + static_cast<int32_t>(Random01() * 2.0f) : 64;
    g_FXSound.playGameSound(sound, &pos);
}

// The result indexes m_pTable, where the dynamic rows follow the defined ones; subtract
// kSpriteFXDefinedRows to get back to m_DynamicRowUsed. The row is marked as taken here, so a
// caller that doesn't use it must clear the mark.
int32_t FXManager::TakeDynamicRow() {
    for (int32_t i = 0; i < kDynamicRows; ++i) {
        if (m_DynamicRowUsed[i]) continue;
        m_DynamicRowUsed[i] = 1;
        return kSpriteFXDefinedRows + i;
    }
    return -1;
}

// Each shard of the group flies on a row of its own; with no row left the
// remaining shards stay where they are. The group keeps just the shards that
// no effect took.
void FXManager::ThrowShards(ShardGroup* group, const Vector3& direction, bool second, bool struck, bool hadShards) {
    float pitch = 0.0f, yaw = 0.0f;
    FX_GetDirectionAngles(direction, &pitch, &yaw);
    int32_t quarter = static_cast<int32_t>(yaw / 90.0f);
    // A yaw of 360 would give quarter 4. Held at 3 it yields f = 1 and so w = 0, v = 1, the same
    // as a yaw of 0.
    if (quarter > 3) quarter = 3;
    if (quarter < 0) quarter = 0;
    const float f = (yaw - 90.0f * static_cast<float>(quarter)) / 90.0f;
    // Odd quarters run backwards, so the shares change without a jump at the quarter borders, and
    // w + v stays 1. A yaw of 120 is quarter 1 with f = 0.33, so w = 0.67 and v = 0.33.
    const float w = (quarter % 2 == 0) ? f : 1.0f - f;
    const float v = (quarter % 2 == 0) ? 1.0f - f : f;
    const ShardThrow& kind = second ? kSecondThrow : kFirstThrow;
    float speed = kSecondThrowSpeed;
    // At a pitch of 40 the factor is 0.8: 176 for shards cracked earlier, 120 for fresh ones.
    // Without a breaker's position the shards get a speed of 1 and little more than drop.
    if (!second) speed = struck ? (1.0f - pitch * 0.005f) * (hadShards ? 220.0f : 150.0f) : 1.0f;

    // Kept shards are packed to the front of the same array; kept never passes i, so no unread
    // handle is overwritten.
    int32_t kept = 0;
    for (int32_t i = 0; i < group->m_Count; ++i) {
        ObjectHandle shard = group->m_Shards[i];
        const int32_t sfx = TakeDynamicRow();
        if (sfx < 0) {
            group->m_Shards[kept++] = shard;
            continue;
        }
        SpriteFXInfo& row = m_pTable[sfx];
        // The row may hold the values of an earlier shard, and the fields not set below have to be
        // zero.
        std::memset(&row, 0, sizeof(row));
        Vector3 dims;
        if (g_pEnginePhysics->GetObjectDims(shard, &dims) == RESULT_OK) {
            // The shard gets a cube as wide as its thinnest side: 40 x 30 x 2 becomes 2 x 2 x 2.
            const float side = std::min(dims.x, std::min(dims.y, dims.z));
            g_pEnginePhysics->SetObjectDims(shard, Vector3(side, side, side));
        }
        row.flags = kShardRowFlags;
        row.state = kShardRowState;
        row.emissionTime = row.totalLife = kShardLife;
        row.startDelay = kind.startDelay;
        row.count = 1;
        row.param1 = kShardFadeStart;
        row.gravity = kind.gravity;
        row.speed = speed;
        row.scale = 1.0f;
        row.spinMin = v * kind.sideSpin;
        row.spinMax = kUpSpin;
        row.spin3 = w * kind.sideSpin;
        uint8_t colour[4] = {};
        g_pEngine->GetObjectColourBytes(shard, colour);
        row.colour[3] = colour[3];

        SpriteFXRequest request;
        request.m_Sfx = sfx;
        request.m_Normal = direction;
        g_pEngine->GetObjectPos(shard, &request.m_Pos);
        request.m_hObject = shard;
        // A row whose effect could not be made is free again; its shard, if
        // still there, stays with the group.
        if (!CreateInstance(request)) {
            m_DynamicRowUsed[sfx - kSpriteFXDefinedRows] = 0;
            bool live = false;
            // The flags themselves don't matter here; the call just tests whether the shard object
            // still exists.
            ObjectFlags(shard, 0, &live);
            if (live) group->m_Shards[kept++] = shard;
        }
    }
    // Clears the slots behind the kept shards, whose handles now belong to effects or are gone.
    // With 6 shards and 2 kept, slots 2 to 5 are emptied.
    for (int32_t i = kept; i < group->m_Count; ++i) group->m_Shards[i] = nullptr;
    group->m_Count = kept;
}
