#include "object/object_lists.h"

#include <cstdio>
#include <new>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/log.h"
#include "object/base_class.h"
#include "object/grenade_base.h"
#include "object/security_camera.h"

Log* g_pServerLog = nullptr;

struct ObjectListsAccess {
    static LinkedListNode** PlayerCursor() { return &ObjectLists::s_pPlayerCursor; }
};

namespace {

uint32_t g_GrenadeListChanges = 0;  // counts every move between the pool and the flying list

// A list fed from a free list (or pool) whose nodes come from one array made
// once. Neither LinkedList may free them, so both are detached before they go.
struct NodeList {
    NodeList() = default;
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    ~NodeList() {
        Detach(active);
        Detach(spare);
        delete[] nodes;
    }

    static void Detach(LinkedList& list) {
        list.m_pHead = nullptr;
        list.m_pTail = nullptr;
        list.m_nCount = 0;
    }

    // Makes the nodes the first time; false when they could not be made.
    bool Make(int32_t count) {
        if (nodes) return true;
        nodes = new (std::nothrow) LinkedListNode[count];
        if (!nodes) return false;
        capacity = count;
        return true;
    }

    // Every node back to the free list with no data; the objects held are not touched.
    void Reset() {
        Detach(active);
        Detach(spare);
        *cursor = nullptr;
        for (int32_t i = 0; i < capacity; ++i) {
            nodes[i] = LinkedListNode();
            spare.LinkAfter(spare.m_pTail, &nodes[i]);
        }
    }

    void Append(void* data) {
        LinkedListNode* node = spare.m_pTail;
        spare.Unlink(node);
        node->m_pData = data;
        active.LinkAfter(active.m_pTail, node);
    }

    // Takes a node out of the active list; a cursor on it is dropped.
    void Unlink(LinkedListNode* node) {
        if (*cursor == node) *cursor = nullptr;
        active.Unlink(node);
    }

    void ToSpare(LinkedListNode* node, void* data) {
        Unlink(node);
        node->m_pData = data;
        spare.LinkAfter(spare.m_pTail, node);
    }

    LinkedList active;
    LinkedList spare;
    LinkedListNode* ownCursor = nullptr;
    LinkedListNode** cursor = &ownCursor;  // node of the object returned last
    LinkedListNode* nodes = nullptr;
    int32_t capacity = 0;
};

struct Lists {
    NodeList players, bots, npcs, dropped, decals, grenades;
    LinkedList cameras;  // nodes made per world, one per camera
    LinkedListNode* cameraCursor = nullptr;
    void* decalBlocks = nullptr;  // kDecalBlockCount blocks, made once

    Lists() { players.cursor = ObjectListsAccess::PlayerCursor(); }
    Lists(const Lists&) = delete;
    Lists& operator=(const Lists&) = delete;
    ~Lists() { ::operator delete(decalBlocks); }
};

Lists g_Lists;

LinkedListNode* Find(const LinkedList& list, const void* data) {
    for (LinkedListNode* node = list.m_pHead; node; node = node->m_pNext)
        if (node->m_pData == data) return node;
    return nullptr;
}

// The cursor step when the caller passes back what it got last; otherwise a
// search from the head.
void* Next(const LinkedList& list, LinkedListNode*& cursor, const void* data, bool forceSearch) {
    if (!list.m_pHead) return nullptr;
    if (!data) {
        cursor = list.m_pHead;
        return cursor->m_pData;
    }
    if (!forceSearch && cursor && cursor->m_pData == data) {
        cursor = cursor->m_pNext;
        return cursor ? cursor->m_pData : nullptr;
    }
    const LinkedListNode* found = Find(list, data);
    cursor = found ? found->m_pNext : nullptr;
    return cursor ? cursor->m_pData : nullptr;
}

// Adding a character already listed: refused for players, a success for bots and NPCs.
bool AddCharacter(NodeList& list, CharacterBase* character, bool listedIsAdded) {
    if (!character) return false;
    if (Find(list.active, character)) return listedIsAdded;
    if (!list.spare.m_pTail) return false;
    list.Append(character);
    return true;
}

bool RemoveData(NodeList& list, const void* data) {
    if (!data) return false;
    LinkedListNode* node = Find(list.active, data);
    if (!node) return false;
    list.ToSpare(node, nullptr);
    return true;
}

void ReportOutOfMemory(const char* what) {
    if (g_pEngine) g_pEngine->ConsolePrint("ObjectLists::Reserve: out of memory for the %s", what);
}

void MakeAndReset(NodeList& list, int32_t count, const char* what) {
    if (!list.Make(count)) ReportOutOfMemory(what);
    list.Reset();
}

// An item goes its own way, which also keeps anybody from taking it before
// the engine removes it at the end of the frame.
void RemoveFromWorld(BaseClass* object) {
    if (!object) return;
    if (auto* item = dynamic_cast<ItemBase*>(object)) {
        item->RemoveFromWorld();
        return;
    }
    g_pEngine->RemoveObject(object->m_hObject);
}

void AddCamerasFrom(ObjectHandle (EngineServer::*next)(ObjectHandle), ClassHandle cameraClass) {
    for (ObjectHandle object = (g_pEngine->*next)(nullptr); object; object = (g_pEngine->*next)(object)) {
        if (!g_pEngine->IsKindOf(g_pEngine->GetObjectClass(object), cameraClass)) continue;
        auto* node = new (std::nothrow) LinkedListNode;
        if (!node) return;
        node->m_pData = static_cast<SecurityCamera*>(g_pEngine->HandleToObject(object));
        g_Lists.cameras.LinkAfter(g_Lists.cameras.m_pTail, node);
    }
}

}  // namespace

void ObjectLists::Reserve() {
    Lists& l = g_Lists;
    MakeAndReset(l.players, kMaxPlayers, "players");
    MakeAndReset(l.bots, kMaxBots, "bots");
    MakeAndReset(l.npcs, kMaxNpcs, "NPCs");
    MakeAndReset(l.dropped, kMaxDroppedObjects, "dropped objects");
    MakeAndReset(l.grenades, kGrenadeCount, "grenades");

    if (!l.decalBlocks) l.decalBlocks = ::operator new(kDecalBlockCount * kDecalBlockSize, std::nothrow);
    if (l.decalBlocks) {
        MakeAndReset(l.decals, kDecalBlockCount, "decal blocks");
        auto* block = static_cast<unsigned char*>(l.decalBlocks);
        for (int32_t i = 0; i < l.decals.capacity; ++i) l.decals.nodes[i].m_pData = block + i * kDecalBlockSize;
    } else {
        ReportOutOfMemory("decal blocks");
    }

    l.cameras.RemoveAll();
    l.cameraCursor = nullptr;
}

void ObjectLists::ListSecurityCameras() {
    Lists& l = g_Lists;
    l.cameras.RemoveAll();
    l.cameraCursor = nullptr;
    if (ClassHandle cameraClass = g_pEngine->GetClass("SecurityCamera")) {
        AddCamerasFrom(&EngineServer::GetNextObject, cameraClass);
        AddCamerasFrom(&EngineServer::GetNextInactiveObject, cameraClass);
    }
}

// The pool is filled from its tail, the end that AllocGrenade takes from, so
// a pool only partly filled still hands out its grenades first.
void ObjectLists::OnWorldStarted() {
    Lists& l = g_Lists;
    ListSecurityCameras();

    ClassHandle grenadeClass = g_pEngine->GetClass("GrenadeBase");
    if (!grenadeClass) return;
    for (LinkedListNode* node = l.grenades.spare.m_pTail; node && !node->m_pData; node = node->m_pPrev) {
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/default.abc");
        std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", "/skins/default.dtx");
        ObjectEntryPoints* object = g_pEngine->CreateObject(grenadeClass, &record);
        if (!object) break;
        node->m_pData = static_cast<GrenadeBase*>(object);
    }
}

void ObjectLists::Free() {
    Lists& l = g_Lists;
    if (g_pServerLog) g_pServerLog->Close();
    ClearSecurityCameras();
    ReleaseAllGrenades();
    for (LinkedListNode* node = l.grenades.spare.m_pHead; node; node = node->m_pNext) node->m_pData = nullptr;
}

bool ObjectLists::AddPlayer(CharacterBase* character) { return AddCharacter(g_Lists.players, character, false); }

bool ObjectLists::RemovePlayer(CharacterBase* character) { return RemoveData(g_Lists.players, character); }

CharacterBase* ObjectLists::NextPlayerFromHead(CharacterBase* character) {
    NodeList& list = g_Lists.players;
    return static_cast<CharacterBase*>(Next(list.active, *list.cursor, character, false));
}

CharacterBase* ObjectLists::FindPlayerByClientIndex(uint8_t index) {
    for (LinkedListNode* node = g_Lists.players.active.m_pHead; node; node = node->m_pNext) {
        auto* character = static_cast<CharacterBase*>(node->m_pData);
        if (character->GetPlayerIndex() == index) return character;
    }
    return nullptr;
}

bool ObjectLists::AddBot(CharacterBase* character) { return AddCharacter(g_Lists.bots, character, true); }

bool ObjectLists::RemoveBot(CharacterBase* character) { return RemoveData(g_Lists.bots, character); }

CharacterBase* ObjectLists::NextBot(CharacterBase* character, bool forceSearch) {
    NodeList& list = g_Lists.bots;
    return static_cast<CharacterBase*>(Next(list.active, *list.cursor, character, forceSearch));
}

void ObjectLists::ClearBots() {
    NodeList& list = g_Lists.bots;
    while (LinkedListNode* node = list.active.m_pHead) list.ToSpare(node, nullptr);
}

bool ObjectLists::AddNpc(CharacterBase* character) { return AddCharacter(g_Lists.npcs, character, true); }

bool ObjectLists::RemoveNpc(CharacterBase* character) { return RemoveData(g_Lists.npcs, character); }

CharacterBase* ObjectLists::NextNpc(CharacterBase* character, bool forceSearch) {
    NodeList& list = g_Lists.npcs;
    return static_cast<CharacterBase*>(Next(list.active, *list.cursor, character, forceSearch));
}

// With every node in use the oldest item leaves the world and its node,
// holding the new item, moves to the end.
bool ObjectLists::AddDroppedObject(BaseClass* object) {
    NodeList& list = g_Lists.dropped;
    if (!object) return false;
    if (list.spare.m_pTail) {
        list.Append(object);
        return true;
    }
    LinkedListNode* oldest = list.active.m_pHead;
    if (!oldest) return false;
    // The node leaves the list before its item goes, whose removal looks for it there.
    BaseClass* evicted = static_cast<BaseClass*>(oldest->m_pData);
    list.Unlink(oldest);
    oldest->m_pData = object;
    list.active.LinkAfter(list.active.m_pTail, oldest);
    RemoveFromWorld(evicted);
    return true;
}

bool ObjectLists::RemoveDroppedObject(BaseClass* object) { return RemoveData(g_Lists.dropped, object); }

BaseClass* ObjectLists::NextDroppedObject(BaseClass* object) {
    NodeList& list = g_Lists.dropped;
    return static_cast<BaseClass*>(Next(list.active, *list.cursor, object, false));
}

void ObjectLists::ClearDroppedObjects() {
    NodeList& list = g_Lists.dropped;
    while (LinkedListNode* node = list.active.m_pHead) {
        auto* object = static_cast<BaseClass*>(node->m_pData);
        list.ToSpare(node, nullptr);
        RemoveFromWorld(object);
    }
}

SecurityCamera* ObjectLists::NextSecurityCamera(SecurityCamera* camera) {
    return static_cast<SecurityCamera*>(Next(g_Lists.cameras, g_Lists.cameraCursor, camera, false));
}

void ObjectLists::ClearSecurityCameras() {
    for (LinkedListNode* node = g_Lists.cameras.m_pHead; node; node = node->m_pNext) node->m_pData = nullptr;
    g_Lists.cameraCursor = nullptr;
}

LinkedListNode* ObjectLists::AllocDecalBlock() {
    LinkedList& pool = g_Lists.decals.spare;
    LinkedListNode* node = pool.m_pTail;
    if (node) pool.Unlink(node);
    return node;
}

void ObjectLists::FreeDecalBlock(LinkedListNode* node) {
    if (!node) return;
    LinkedList& pool = g_Lists.decals.spare;
    pool.LinkAfter(pool.m_pTail, node);
}

// Pool nodes without a grenade (the class was unknown, or Free ran) count as
// no grenade pooled; they always sit at the pool's head. With the pool empty
// the oldest projectile in flight is restarted, but never a placed charge or
// planted bomb lying in the world (its item or objective still holds it) nor
// one in its own blast: with only those in flight there is none to give.
GrenadeBase* ObjectLists::AllocGrenade() {
    NodeList& list = g_Lists.grenades;
    LinkedListNode* node = list.spare.m_pTail;
    if (node && node->m_pData) {
        list.spare.Unlink(node);
        list.active.LinkAfter(list.active.m_pTail, node);
        ++g_GrenadeListChanges;
        return static_cast<GrenadeBase*>(node->m_pData);
    }
    for (node = list.active.m_pHead; node; node = node->m_pNext)
        if (static_cast<GrenadeBase*>(node->m_pData)->IsRecyclable()) break;
    if (!node) return nullptr;
    list.Unlink(node);
    list.active.LinkAfter(list.active.m_pTail, node);
    ++g_GrenadeListChanges;
    auto* grenade = static_cast<GrenadeBase*>(node->m_pData);
    grenade->Reset();
    return grenade;
}

bool ObjectLists::ReleaseGrenade(GrenadeBase* grenade) {
    NodeList& list = g_Lists.grenades;
    if (!grenade) return false;
    LinkedListNode* node = Find(list.active, grenade);
    if (!node) return false;
    list.Unlink(node);
    grenade->Reset();
    list.spare.LinkAfter(list.spare.m_pTail, node);
    ++g_GrenadeListChanges;
    return true;
}

GrenadeBase* ObjectLists::NextGrenade(GrenadeBase* grenade) {
    NodeList& list = g_Lists.grenades;
    return static_cast<GrenadeBase*>(Next(list.active, *list.cursor, grenade, false));
}

void ObjectLists::ReleaseAllGrenades() {
    NodeList& list = g_Lists.grenades;
    while (LinkedListNode* node = list.active.m_pHead) {
        static_cast<GrenadeBase*>(node->m_pData)->Reset();
        list.ToSpare(node, node->m_pData);
    }
    ++g_GrenadeListChanges;
}

// The next node is taken first: a spent grenade's node leaves the list. An
// update may launch or give back projectiles (a blast kills a thrower who
// lets go of his grenade); when the list changed and the next node left it,
// the walk ends for this frame.
void ObjectLists::UpdateGrenades() {
    NodeList& list = g_Lists.grenades;
    LinkedListNode* next = nullptr;
    for (LinkedListNode* node = list.active.m_pHead; node; node = next) {
        next = node->m_pNext;
        const uint32_t changes = g_GrenadeListChanges;
        auto* grenade = static_cast<GrenadeBase*>(node->m_pData);
        grenade->Update();
        if (changes != g_GrenadeListChanges) {
            const bool stillListed = Find(list.active, grenade) == node;
            if (next && Find(list.active, next->m_pData) != next) next = nullptr;
            if (!stillListed) continue;
        }
        if (grenade->m_Live == 0) {
            grenade->Reset();
            list.ToSpare(node, grenade);
        }
    }
}
