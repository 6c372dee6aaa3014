// The client's weapon and equipment actions: each goes to the player's held
// item when that item is of the class whose handler the message names. The
// item classes check the claims themselves; every refusal here is silent.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/client_messages.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/gun_server.h"
#include "object/inventory_server.h"
#include "object/player.h"
#include "object/server_utils.h"

namespace {

constexpr int32_t kLifeAlive = 3;
constexpr uint32_t kInventoryRemoveFlags = 0x81;
constexpr uint32_t kTimeLeftFlags = 2;
constexpr float kMinChargeTimer = 1.0f;
constexpr float kMaxChargeTimer = 60.0f;

// The client's use trace reaches 150 units from the eye; the server's view of
// the player may lag by a step or two, so a target is refused only beyond the
// reach plus this allowance.
constexpr float kUseReach = 150.0f;
constexpr float kUseReachTolerance = 100.0f;
constexpr float kEyeHeight = 55.0f;
constexpr float kCrouchedEyeHeight = 30.0f;
constexpr uint32_t kCmdCrouch = 0x80;

bool IsSlot(uint8_t slot) { return slot < kInventorySlotCount; }

// Alive with a body in the world: the intelligence officer counts as alive
// while he watches the cameras, but his body is out of play.
bool InPlay(const Player* player) {
    return player->GetLifeState() == kLifeAlive && player->GetSpecialty() != Actor::kSpecialtyIntelOfficer;
}

// The sender's player for an item message; null drops the message.
Player* Sender(ClientHandle client, bool mustBeAlive) {
    Player* player = ClientMessages::GetPlayer(client);
    if (player == nullptr || player->GetInventory() == nullptr) return nullptr;
    if (mustBeAlive && !InPlay(player)) return nullptr;
    return player;
}

// The sender of a message naming one of its slots; null (the message is
// dropped) without a player, or when the slot byte is missing or names no slot.
// A valid message counts as activity.
Player* SlotSender(ClientHandle client, EngineMessage* reader, uint8_t* slot, bool mustBeAlive = false) {
    Player* player = Sender(client, mustBeAlive);
    if (player == nullptr) return nullptr;
    *slot = reader->ReadByte();
    if (reader->IsOverrun() || !IsSlot(*slot)) return nullptr;
    player->ResetIdleTimer();
    return player;
}

// The held item; an item that is no longer present is taken out (its object
// removed) and the message is lost with it.
ItemBase* HeldItem(Player* player) {
    ItemBase* item = nullptr;
    player->GetInventory()->GetCurrentItem(&item);
    return item;
}

// The held item of a sender for the item messages, after the idle restart
// where the message counts as activity.
ItemBase* HeldItemOf(ClientHandle client, bool mustBeAlive, bool countsAsActivity, Player** sender = nullptr) {
    Player* player = Sender(client, mustBeAlive);
    if (player == nullptr) return nullptr;
    if (countsAsActivity) player->ResetIdleTimer();
    if (sender != nullptr) *sender = player;
    return HeldItem(player);
}

GunServer* AsGun(ItemBase* item) { return dynamic_cast<GunServer*>(item); }

EquipItemServer* AsEquipment(ItemBase* item, int32_t kind) {
    auto* equipment = dynamic_cast<EquipItemServer*>(item);
    return equipment != nullptr && equipment->GetKind() == kind ? equipment : nullptr;
}

void OnWeaponFire(ClientHandle client, EngineMessage* reader) {
    ItemBase* item = HeldItemOf(client, true, true);
    if (GunServer* gun = AsGun(item)) {
        gun->CheckFirePosition(reader);
    } else if (auto* equipment = dynamic_cast<EquipItemServer*>(item)) {
        equipment->UsePrimary(reader);
    }
}

void OnWeaponFireSingle(ClientHandle client, EngineMessage* /*reader*/) {
    if (GunServer* gun = AsGun(HeldItemOf(client, true, true))) gun->OnFirePressed();
}

void OnWeaponFireAuto(ClientHandle client, EngineMessage* /*reader*/) {
    if (GunServer* gun = AsGun(HeldItemOf(client, true, true))) gun->CheckFullAuto();
}

// A burst may end after its shooter went down: no life-state condition.
void OnWeaponFireStop(ClientHandle client, EngineMessage* reader) {
    const uint8_t rounds = reader->ReadByte();
    if (reader->IsOverrun()) return;
    if (GunServer* gun = AsGun(HeldItemOf(client, false, true))) gun->CheckBurst(rounds);
}

// The gun's light may change in any state; a knife stabs only for the living.
void OnKnifeAttack(ClientHandle client, EngineMessage* reader) {
    Player* player = nullptr;
    ItemBase* item = HeldItemOf(client, false, true, &player);
    if (EquipItemServer* equipment = AsEquipment(item, ITEM_KIND_GEAR)) {
        if (InPlay(player)) equipment->UseSecondary(reader);
    } else if (GunServer* gun = AsGun(item)) {
        gun->OnLightRequest(reader);
    }
}

void OnGrenadeThrow(ClientHandle client, EngineMessage* reader) {
    Player* player = nullptr;
    if (EquipItemServer* grenade = AsEquipment(HeldItemOf(client, false, true, &player), ITEM_KIND_GRENADE)) {
        grenade->ThrowGrenade(reader);
        player->SetPendingAnimFlag();
    }
}

void OnGrenadeThrowFromSlot(ClientHandle client, EngineMessage* reader) {
    Player* player = nullptr;
    if (EquipItemServer* grenade = AsEquipment(HeldItemOf(client, false, true, &player), ITEM_KIND_GRENADE)) {
        grenade->ThrowFromSlot(reader);
        player->SetPendingAnimFlag();
    }
}

void SendSlotEmpty(Player* player, uint8_t slot) {
    ClientHandle client = player->GetClient();
    EngineMessage* message = client ? NewServerMessage() : nullptr;
    if (message == nullptr) return;
    message->WriteByte(slot);
    SendServerMessage(message, MID_INVENTORY_REMOVE, client, kInventoryRemoveFlags);
}

// The launch goes to the held item's primary use even when the named slot is
// empty; naming another filled slot only switches to it. Like a shot, it is
// for the living only.
void OnLawFire(ClientHandle client, EngineMessage* reader) {
    uint8_t slot = 0;
    Player* player = SlotSender(client, reader, &slot, true);
    if (player == nullptr) return;
    InventoryServer* inventory = player->GetInventory();
    ItemBase* held = HeldItem(player);
    if (slot != inventory->GetCurrentSlot()) {
        if (inventory->GetItem(slot) != nullptr) {
            inventory->SelectSlotNow(slot);
            return;
        }
        SendSlotEmpty(player, slot);
    }
    if (auto* equipment = dynamic_cast<EquipItemServer*>(held)) equipment->UsePrimary(reader);
}

// Only the timed charge reads a timer; both charges are then placed, by the living only.
void OnSetItemTimer(ClientHandle client, EngineMessage* reader) {
    EquipItemServer* charge = AsEquipment(HeldItemOf(client, true, false), ITEM_KIND_GEAR);
    if (charge == nullptr) return;
    if (charge->GetItemId() == ITEM_TIMED_C4) {
        const uint8_t seconds = reader->ReadByte();
        if (reader->IsOverrun()) return;
        charge->m_ItemTimer = std::clamp(static_cast<float>(seconds), kMinChargeTimer, kMaxChargeTimer);
    }
    charge->PlaceCharge();
}

void OnFireModeChange(ClientHandle client, EngineMessage* reader) {
    if (GunServer* gun = AsGun(HeldItemOf(client, false, true))) gun->CheckFireModeChange(reader);
}

// One shell of a single-round reload, reconciled with the client's count. The
// client writes it when its trigger cuts the reload, and then loads the round
// that is due and stops: the server takes the client's count (one round at
// once when the client is ahead, one back when behind) and its reload is cut
// the same way, so that both end on the same count. The client cuts a reload
// once: a reload already cut takes no further count, which would load a round
// at once for each.
void OnReloadRound(ClientHandle client, EngineMessage* reader) {
    GunServer* gun = AsGun(HeldItemOf(client, false, false));
    if (gun == nullptr || !gun->m_Reloading || gun->m_ReloadInterrupted) return;
    const GunInfo* row = gun->GetRow();
    if (row == nullptr || (row->m_Flags & kGunFlagSingleRounds) == 0) return;
    const int32_t count = reader->ReadByte();
    if (reader->IsOverrun()) return;
    gun->m_ReloadInterrupted = 1;
    if (count == gun->m_Magazine) return;
    gun->m_ReadyTime = 0.0f;
    if (count > gun->m_Magazine) {
        gun->ReloadOneRound();
        gun->m_ReadyTime = 0.0f;
    } else if (gun->m_Magazine > 0) {
        --gun->m_Magazine;
        ++gun->m_Spare;
    }
}

// The planted item's fuse end time; 0 while no fuse runs.
float PlantedItemEndTime(const GrenadeBase& planted) { return planted.GetFuseEnd(); }

// Answered only for a planted item: any other object's state stays private.
void OnItemTimeLeft(ClientHandle client, EngineMessage* reader) {
    ObjectHandle object = reader->ReadObject();
    if (reader->IsOverrun() || object == nullptr) return;
    Player* player = ClientMessages::GetPlayer(client);
    if (player == nullptr) return;
    auto* planted = dynamic_cast<GrenadeBase*>(g_pEngine->HandleToObject(object));
    if (planted == nullptr) return;

    const float remaining = PlantedItemEndTime(*planted) - g_pEngine->GetTime();
    // Truncated whole seconds; a byte holds at most 255.
    const uint8_t seconds = remaining > 0.0f ? static_cast<uint8_t>(std::min(remaining, 255.0f)) : 0;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteObject(object);
    message->WriteByte(seconds);
    SendServerMessage(message, MID_ITEM_TIME_LEFT, client, kTimeLeftFlags);
}

void OnSelectSlot(ClientHandle client, EngineMessage* reader) {
    uint8_t slot = 0;
    Player* player = SlotSender(client, reader, &slot);
    if (player == nullptr) return;
    InventoryServer* inventory = player->GetInventory();

    ItemBase* wanted = inventory->GetItem(slot);
    if (slot >= INV_EQUIPMENT1 && slot <= INV_EQUIPMENT3 && wanted != nullptr &&
        (wanted->GetTableFlags() & kEquipFlagWorn)) {
        inventory->SelectSlot(slot);
        return;
    }
    ItemBase* held = nullptr;
    const uint8_t heldSlot = inventory->GetCurrentItem(&held);
    const int32_t state = player->GetLifeState();
    if (state == 7 || state == 10 || state == 11) {
        inventory->QueueSlotChange(slot);
    } else if (inventory->QueueSlotChange(slot)) {
        if (AnimController* anims = player->GetAnimController()) anims->SetItemAnims(slot, heldSlot);
    } else {
        inventory->SelectSlot(slot);
    }
}

// A body keeps what it carried until it is gone: only the living drop. The
// client has let go of the item when it asks, so whatever the slot still
// holds after the ask (the player fell meanwhile, or the item may not be
// dropped) is given back to it.
void OnInventoryFlag(ClientHandle client, EngineMessage* reader) {
    Player* player = Sender(client, false);
    if (player == nullptr) return;
    const uint8_t slot = reader->ReadByte();
    if (reader->IsOverrun() || !IsSlot(slot)) return;
    if (InPlay(player)) {
        player->ResetIdleTimer();
        player->DropItemInSlot(slot);
    }
    player->GetInventory()->ResendSlot(slot);
}

// Distance from a point to the nearest point of an object's box.
float DistanceToObject(const Vector3& from, ObjectHandle object) {
    Vector3 centre;
    Vector3 dims;
    g_pEngine->GetObjectPos(object, &centre);
    if (g_pEngine->GetObjectDims(object, &dims) != RESULT_OK) dims = Vector3();
    const float dx = std::max(std::fabs(from.x - centre.x) - std::fabs(dims.x), 0.0f);
    const float dy = std::max(std::fabs(from.y - centre.y) - std::fabs(dims.y), 0.0f);
    const float dz = std::max(std::fabs(from.z - centre.z) - std::fabs(dims.z), 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The client may name any object of the world: only one within its use reach
// is activated.
bool WithinUseReach(Player* player, ObjectHandle target) {
    ObjectHandle self = player->m_hObject;
    if (self == nullptr) return false;
    Vector3 eye;
    g_pEngine->GetObjectPos(self, &eye);
    eye.y += (player->GetCommandFlags() & kCmdCrouch) ? kCrouchedEyeHeight : kEyeHeight;
    const float distance = DistanceToObject(eye, target);
    return std::isfinite(distance) && distance <= kUseReach + kUseReachTolerance;
}

// Only a player in play within reach starts a use: not the officer at the
// cameras, whose body is out of play, nor a player frozen at the round's end,
// whose press would work the level's logic after play; letting go is for
// anyone and from anywhere, as the client lets go of the object in use when
// its player falls, and a player may have moved away while holding it (an
// object takes a let-go only from the one using it).
template <bool (*Send)(ObjectHandle, ObjectHandle), bool kStartsAUse>
void OnUseObject(ClientHandle client, EngineMessage* reader) {
    ObjectHandle target = reader->ReadObject();
    if (reader->IsOverrun() || target == nullptr) return;
    Player* player = ClientMessages::GetPlayer(client);
    if (player == nullptr) return;
    if (kStartsAUse && (!InPlay(player) || !WithinUseReach(player, target))) return;
    Send(player->m_hObject, target);
}

void OnAiOrder(ClientHandle client, EngineMessage* reader) {
    const uint8_t index = reader->ReadByte();
    if (reader->IsOverrun()) return;
    Player* player = ClientMessages::GetPlayer(client);
    // Only a player in play bumps into anybody: a body that is down, dead,
    // placed, frozen or at the cameras pushes nobody aside.
    if (player == nullptr || !InPlay(player)) return;
    auto* ai = dynamic_cast<aiPlayer*>(ClientIndexTable::GetPlayer(index));
    // A dead or downed character's body stays where it fell.
    if (ai == nullptr || !ai->IsAiCharacter() || !ai->IsAlive()) return;
    // The client asks when it bumps into the character: one beyond the
    // player's reach stays where it is.
    if (ai->m_hObject == nullptr || !WithinUseReach(player, ai->m_hObject)) return;
    if (ai->IsBot()) {
        ai->MakeWay(player->m_hObject);
    } else {
        ai->MakeWayNonBot(player->m_hObject);
    }
}

constexpr ClientMessageRow kRows[] = {
    {MID_WEAPON_FIRE, &OnWeaponFire},
    {MID_WEAPON_FIRE_SINGLE, &OnWeaponFireSingle},
    {MID_WEAPON_FIRE_AUTO, &OnWeaponFireAuto},
    {MID_WEAPON_FIRE_STOP, &OnWeaponFireStop},
    {MID_KNIFE_ATTACK, &OnKnifeAttack},
    {MID_GRENADE_THROW, &OnGrenadeThrow},
    {MID_GRENADE_THROW_FROM_SLOT, &OnGrenadeThrowFromSlot},
    {MID_LAW_FIRE, &OnLawFire},
    {MID_SET_ITEM_TIMER, &OnSetItemTimer},
    {MID_FIRE_MODE_CHANGE, &OnFireModeChange},
    {MID_RELOAD_ROUND, &OnReloadRound},
    {MID_ITEM_TIME_LEFT, &OnItemTimeLeft},
    {MID_SELECT_SLOT, &OnSelectSlot},
    {MID_INVENTORY_FLAG, &OnInventoryFlag},
    {MID_ACTIVATE, &OnUseObject<&UTIL_ActivateObject, true>},
    {MID_DEACTIVATE, &OnUseObject<&UTIL_DeactivateObject, false>},
    {MID_AI_ORDER, &OnAiOrder},
};

}  // namespace

ClientMessageFamily ItemUseMessages() { return {kRows, std::size(kRows)}; }
