// The server's module-wide lists of live game objects (characters, bots, other
// AI characters, dropped items, security cameras) and its two pools (decal
// blocks, projectiles). Nodes are made once by the first Reserve, so adding and
// taking never allocate while a world runs; each walked list keeps a cursor so
// that stepping through it with Next* costs the same at every step.
//
// Engine thread only; one walk of a list at a time (a nested walk of the same
// list restarts from a search).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/linked_list.h"

class BaseClass;
class CharacterBase;
class GrenadeBase;
class Log;
class SecurityCamera;

// The server's log: the shell makes it and deletes it; null without one.
extern Log* g_pServerLog;

class ObjectLists {
public:
    static constexpr int32_t kMaxPlayers = 36;
    static constexpr int32_t kMaxBots = 24;
    static constexpr int32_t kMaxNpcs = 24;
    static constexpr int32_t kMaxDroppedObjects = 15;
    static constexpr int32_t kDecalBlockCount = 300;
    static constexpr size_t kDecalBlockSize = 16;
    static constexpr int32_t kGrenadeCount = 50;

    // World loading: makes the nodes and decal blocks the first time, and
    // every time empties each list back into its free list or pool.
    static void Reserve();
    // World started: lists the world's "SecurityCamera" objects and fills the
    // projectile pool with "GrenadeBase" objects (none when that class is unknown).
    static void OnWorldStarted();
    // Lists the world's "SecurityCamera" objects again; a round reset clears
    // the list and its cameras stay in the world for the next round.
    static void ListSecurityCameras();
    // Shutdown and level change: closes the server log, forgets the cameras,
    // resets every projectile and empties the pool. Decal blocks stay made
    // until unload; characters give theirs back with FreeDecalBlock.
    static void Free();

    // Every character. Adds fail for null, a character already listed or a full list.
    static bool AddPlayer(CharacterBase* character);
    static bool RemovePlayer(CharacterBase* character);  // false when not listed
    // The character after `character`; the first for null; null after the last
    // or for a character not listed. The cursor step is inline: every player
    // loop of the game takes it once per character.
    static CharacterBase* NextPlayer(CharacterBase* character) {
        if (character && s_pPlayerCursor && s_pPlayerCursor->m_pData == character) {
            s_pPlayerCursor = s_pPlayerCursor->m_pNext;
            return s_pPlayerCursor ? static_cast<CharacterBase*>(s_pPlayerCursor->m_pData) : nullptr;
        }
        return NextPlayerFromHead(character);
    }
    static CharacterBase* FindPlayerByClientIndex(uint8_t index);

    // Bots and the other AI characters. Adding one already listed succeeds
    // without a second node; `forceSearch` skips the cursor.
    static bool AddBot(CharacterBase* character);
    static bool RemoveBot(CharacterBase* character);
    static CharacterBase* NextBot(CharacterBase* character, bool forceSearch = false);
    static void ClearBots();
    static bool AddNpc(CharacterBase* character);
    static bool RemoveNpc(CharacterBase* character);
    static CharacterBase* NextNpc(CharacterBase* character, bool forceSearch = false);

    // Items lying in the world, oldest first. With all 15 in use, the oldest
    // one's engine object is removed from the world to make room.
    static bool AddDroppedObject(BaseClass* object);
    static bool RemoveDroppedObject(BaseClass* object);
    static BaseClass* NextDroppedObject(BaseClass* object);
    // Removes every dropped object's engine object and empties the list.
    static void ClearDroppedObjects();

    static SecurityCamera* NextSecurityCamera(SecurityCamera* camera);
    // Forgets every camera; the nodes stay.
    static void ClearSecurityCameras();

    // A node whose data is a kDecalBlockSize-byte block, or null when the pool
    // is empty. The node stays the pool's: give it back, never delete it.
    static LinkedListNode* AllocDecalBlock();
    static void FreeDecalBlock(LinkedListNode* node);

    // A pooled projectile, or, with none pooled, the oldest one in flight
    // restarted; null when there is neither.
    static GrenadeBase* AllocGrenade();
    static bool ReleaseGrenade(GrenadeBase* grenade);  // false when not in flight
    static GrenadeBase* NextGrenade(GrenadeBase* grenade);
    static void ReleaseAllGrenades();
    // Per frame: updates every projectile in flight; spent ones go back to the pool.
    static void UpdateGrenades();

private:
    friend struct ObjectListsAccess;

    static CharacterBase* NextPlayerFromHead(CharacterBase* character);

    static inline LinkedListNode* s_pPlayerCursor = nullptr;  // node of the player returned last
};
