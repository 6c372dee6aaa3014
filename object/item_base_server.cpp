// The server half of ItemBase: the item as a world object that characters
// pick up and drop.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/inventory_server.h"
#include "object/item_spawner.h"
#include "object/object_lists.h"
#include "object/world_info.h"
#include "object/world_services.h"

namespace {

constexpr uint32_t kDropFlags = OF_VISIBLE | 0x8;  // object flags a free world item shows with
constexpr float kDropRayLength = 2000.0f;
constexpr float kDropNoHitDepth = 80.0f;
constexpr float kDropHitLift = 2.5f;
constexpr float kPi = 3.14159265358979f;

}  // namespace

ItemBase::ItemBase(uint8_t objectType) : BaseVirtual(objectType) {}

ItemBase* ItemSpawner::CurrentItem() const {
    if (m_hCurrentItem == nullptr || g_pEngine == nullptr) return nullptr;
    return dynamic_cast<ItemBase*>(g_pEngine->HandleToObject(m_hCurrentItem));
}

ItemBase::~ItemBase() {
    if (m_hModel != nullptr) g_pEngine->RemoveAttachment(m_hModel);
    // The owner may be gone already (a world torn down in any order): reach it
    // through its engine handle, never through the stored pointer alone.
    ObjectEntryPoints* owner = m_hOwnerObject ? g_pEngine->HandleToObject(m_hOwnerObject) : nullptr;
    if (auto* actor = dynamic_cast<Actor*>(owner); actor != nullptr && actor == m_pOwner) {
        if (InventoryServer* inventory = actor->GetInventory()) inventory->RemoveObject(this);
    }
    m_hOwnerObject = nullptr;
    // An item lying in the world may go without being picked up (the engine
    // takes it away): the dropped list must not keep it.
    ObjectLists::RemoveDroppedObject(this);
    m_hModel = nullptr;
    m_pSpawner = nullptr;
    m_TableIndex = kItemNoRow;
    m_Present = 0;
    m_pOwner = nullptr;
    m_Kind = ITEM_KIND_NONE;
    m_Droppable = 0;
    m_Active = 0;
    m_PickupAllowed = 1;
}

// An item that leaves its buyer is no longer the new owner's purchase.
void ItemBase::SetOwner(CharacterBase* owner) {
    if (owner != m_pOwner) ClearBoughtMarks();
    m_pOwner = owner;
    m_hOwnerObject = owner ? owner->GetEngineObject() : nullptr;
    if (owner == nullptr || m_hObject == nullptr) return;
    // The owner's hand attachment shows the item; the world object must not.
    ChangeObjectFlags(m_hObject, 0, 0, kDropFlags);
}

void ItemBase::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    record->m_ObjectType = 1;
    record->m_Flags = 0;
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", "/models/default.abc");
    std::snprintf(record->m_SkinNames[0], sizeof(record->m_SkinNames[0]), "%.127s", "/skins/default.dtx");
    if (record->m_Pos.x == 0.0f && record->m_Pos.y == 0.0f && record->m_Pos.z == 0.0f) {
        record->m_Pos = Blueprint::GetDefaultItemPosition();
    }
}

void ItemBase::OnInitialUpdate(uint32_t /*precreateBits*/) { InitPhysics(); }

void ItemBase::InitPhysics() {
    if (m_hObject == nullptr) return;
    g_pEnginePhysics->SetForceCeiling(m_hObject, 200.0f);
    g_pEnginePhysics->SetFriction(m_hObject, 5.0f);
    g_pEnginePhysics->SetMass(m_hObject, 1000.0f);
    g_pEngine->SetNextUpdate(m_hObject, 1.0f);
    g_pEngineCommon->SetObjectFlags(m_hObject, 0, kDropFlags);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

void ItemBase::OnEngineNotify10() { RemoveFromWorld(); }

void ItemBase::RemoveFromWorld() {
    if (m_hObject == nullptr) return;
    SetPickupAllowed(false);
    g_pEngine->RemoveObject(m_hObject);
}

// An item in an inventory shares its owner's usable bit, so activation can
// reach it; it is not for the taking (it would sit in two inventories).
void ItemBase::OnActivate(ObjectHandle activator) {
    if (activator == nullptr || !m_PickupAllowed || m_pOwner != nullptr) return;
    char className[64] = {};
    ClassHandle cls = g_pEngine->GetObjectClass(activator);
    if (cls == nullptr || g_pEngine->GetClassName(cls, className, sizeof(className)) != RESULT_OK) return;
    if (std::strcmp(className, "aiPlayer") != 0 && std::strcmp(className, "Player") != 0) return;

    auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(activator));
    // A client may name an item beside a body that is down, dead or only placed: only the living take it.
    if (character == nullptr || character->GetLifeState() != 3) return;
    InventoryServer* inventory = character->GetInventory();
    if (inventory == nullptr || inventory->AddItem(this) == INV_NOTHING) return;

    if (m_pSpawner != nullptr) {
        m_pSpawner->MarkDue();
        m_pSpawner = nullptr;
    } else {
        ObjectLists::RemoveDroppedObject(this);
    }
}

// The floor under a dropped item is no character, solid model or destructible.
bool ItemBase::RayFilter(ObjectHandle object, void* /*user*/) {
    const uint32_t flags = g_pEngine->GetObjectUserFlags(object);
    if ((flags & UF_SOLID_MODEL) && !(flags & UF_COLLISION_BOX)) return false;
    return (flags & UF_DESTRUCTIBLE) == 0;
}

void ItemBase::DropToFloor() {
    if (!m_Droppable || m_pOwner == nullptr || m_hObject == nullptr) return;
    ObjectHandle ownerObject = m_pOwner->GetEngineObject();
    ModelSocket socket = 0;
    if (ownerObject == nullptr || g_pEngineModel->FindSocket(ownerObject, "right_hand", &socket) != RESULT_OK) return;
    Transform hand;
    if (g_pEngineModel->GetSocketTransform(ownerObject, socket, &hand, true) != RESULT_OK) return;

    SegmentQuery query;
    query.m_From = hand.m_Pos;
    query.m_To = hand.m_Pos - Vector3(0.0f, kDropRayLength, 0.0f);
    query.m_Flags = 7;
    query.m_FilterFn = &ItemBase::RayFilter;
    SegmentHit hit;
    Vector3 place = hand.m_Pos - Vector3(0.0f, kDropNoHitDepth, 0.0f);
    bool move = true;
    if (g_pEngine->IntersectSegment(query, &hit)) {
        if (hit.m_hPoly == NO_POLY) {
            // Over an object the item stays where it is, still shown and free to take.
            g_pEngine->ConsolePrint("No VALID POLY FOUND!");
            move = false;
        } else {
            place = hit.m_Point + Vector3(0.0f, kDropHitLift, 0.0f);
        }
    }
    if (move) g_pEnginePhysics->TeleportObject(m_hObject, place);

    Rotation rotation = hand.m_Rot;
    const int32_t kind = GetItemKind();
    if (kind == ITEM_KIND_GUN || kind == ITEM_KIND_EQUIPMENT) {
        const float yaw = static_cast<float>(UTIL_Random() % 360) * kPi / 180.0f;
        const float roll = kind == ITEM_KIND_GUN ? kPi / 2.0f : 0.0f;
        g_pEngineMath->SetupEuler(&rotation, 0.0f, yaw, roll);
    }
    g_pEngine->SetObjectRotation(m_hObject, rotation);

    g_pEnginePhysics->SetObjectDims(m_hObject, Vector3(16.0f, 16.0f, 16.0f));
    ChangeObjectFlags(m_hObject, 0, kDropFlags, 0);
    ChangeUserFlags(m_hObject, UF_USABLE, 0);
}
