// How a bot equips itself: selling back and buying a loadout for its
// specialty at each spawn, and keeping a usable weapon in hand.
//
// Only an item whose whole price the budget covered carries the bought mark;
// a forced buy beyond it (the sniper's cheapest rifle, a pistol when nothing
// else was bought, a grenade) does not, so the sell-back pays nothing for it.
#include <algorithm>
#include <cmath>

#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "common/anim_controller.h"
#include "object/ai_services.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/server_utils.h"

namespace {

constexpr int32_t kUseGun = 0;
constexpr int32_t kUseThrown = 2;
constexpr int32_t kKnifeSlot = 9;
constexpr int32_t kLastChoiceSlot = 10;
constexpr ItemId kFragGrenade = 64;
constexpr ItemId kMedicPack = 68;
constexpr ItemId kDetector = 74;
constexpr float kPickUpReach = 300.0f;
constexpr double kRandomScale = 2.3283064365386963e-10;  // 2^-32

int32_t RandomFrom(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(std::trunc(static_cast<double>(high - low + 1) * UTIL_Random() * kRandomScale));
}

// What the item pays back: what a player's sale of it pays (nothing when it
// was not bought, or is a grenade already thrown).
int32_t SellValue(const ItemBase& item) { return Actor::GetItemValue(&item); }

int32_t UsesOf(const ItemBase* item) {
    const auto* equip = dynamic_cast<const EquipItemBase*>(item);
    return equip ? equip->m_Uses : 0;
}

// A round left in the chamber counts, as it does for the gun in hand.
bool HasAmmo(const ItemBase* item) {
    const auto* gun = dynamic_cast<const GunBase*>(item);
    if (gun == nullptr) return false;
    const auto* serverGun = dynamic_cast<const GunServer*>(item);
    const int32_t loaded = serverGun ? serverGun->RoundsAvailable() : gun->m_Magazine;
    return loaded > 0 || gun->m_Spare > 0;
}

void HideItemObject(const ItemBase* item) {
    if (item == nullptr || item->m_hObject == nullptr) return;
    g_pEngine->SetObjectUserFlags(item->m_hObject, g_pEngine->GetObjectUserFlags(item->m_hObject) & ~UF_USABLE);
    g_pEngine->SetDeactivationMode(item->m_hObject, 1);
}

// One specialty's guns: slot 0 and slot 1 id ranges (low -1: none).
struct GunRow {
    int32_t primaryLow, primaryHigh;
    int32_t secondaryLow, secondaryHigh;
};
constexpr GunRow kGunRows[] = {
    {18, 23, 13, 17},  // commando: assault rifle, submachine gun
    {13, 17, -1, -1},  // recon: submachine gun
    {28, 31, 8, 11},   // heavy weapons: machine gun, shotgun
    {24, 27, -1, -1},  // sniper: sniper rifle
    {18, 23, -1, -1},  // medic: assault rifle
    {-1, -1, 8, 11},   // demolitions: shotgun
};

// A purchase under way: the budget and the items bought into empty slots.
class Purchase {
public:
    explicit Purchase(aiPlayer& bot, int64_t budget) : m_Bot(bot), m_Budget(budget) {}

    bool Affordable(int32_t id) const { return aiPlayer::GetItemPrice(id) < m_Budget; }
    // Buys the item into the slot (any fitting slot for -1); only a buy the
    // budget covered in full is marked, as a player's purchase is.
    bool Buy(int32_t slot, int32_t id) {
        if ((slot >= 0 && m_Bot.m_Inventory.GetItem(slot)) || !m_Bot.m_Inventory.CanAddItem(static_cast<ItemId>(id)))
            return false;
        const char* className = id <= 63 ? "GunServer" : "EquipItemServer";
        ObjectCreateRecord record;
        auto* item = dynamic_cast<ItemBase*>(g_pEngine->CreateObject(g_pEngine->GetClass(className), &record));
        if (item == nullptr) return false;
        item->SetItemId(static_cast<uint32_t>(id));
        const bool added = slot >= 0 ? m_Bot.m_Inventory.AddItemToSlot(item, slot)
                                     : m_Bot.m_Inventory.AddItem(item) != InventoryServer::kNoSlot;
        if (!added) {
            if (item->m_hObject) g_pEngine->RemoveObject(item->m_hObject);
            return false;
        }
        const int32_t price = aiPlayer::GetItemPrice(id);
        item->SetBought(price <= m_Budget);
        m_Budget -= price;
        m_Last = item;
        return true;
    }
    // A random id of the range into the slot when it is affordable.
    bool BuyIfAffordable(int32_t slot, int32_t low, int32_t high) {
        if (low < 0) return false;
        const int32_t id = RandomFrom(low, high);
        return Affordable(id) && Buy(slot, id);
    }
    int64_t Budget() const { return m_Budget; }
    ItemBase* Last() const { return m_Last; }

private:
    aiPlayer& m_Bot;
    int64_t m_Budget;
    ItemBase* m_Last = nullptr;
};

}  // namespace

uint16_t aiPlayer::GetItemPrice(int32_t item) {
    if (item >= 0 && item <= 63) return GunTable::GetPrice(static_cast<uint32_t>(item));
    if (item >= 64 && item <= 127) return EquipmentTable::GetPrice(static_cast<uint32_t>(item));
    return 0;
}

void aiPlayer::BuyLoadout() {
    if (g_pEngine->GetClass("GunServer") == nullptr || g_pEngine->GetClass("EquipItemServer") == nullptr) return;
    for (int32_t slot = 0; slot <= 5; ++slot) {
        ItemBase* item = m_Inventory.GetItem(slot);
        if (item == nullptr) continue;
        const int32_t value = SellValue(*item);
        m_Inventory.RemoveItem(slot);
        AddCash(value);
        item->RemoveFromWorld();
    }
    GiveRoundCash(0);
    Purchase purchase(*this, static_cast<int64_t>(GetCash()) + GetCashCredit());
    const int32_t specialty = GetSpecialty();
    if (specialty >= 0 && specialty < static_cast<int32_t>(std::size(kGunRows))) {
        const GunRow& row = kGunRows[specialty];
        bool primary = purchase.BuyIfAffordable(0, row.primaryLow, row.primaryHigh);
        if (specialty == 3 && m_Inventory.GetItem(0) == nullptr) {
            int32_t cheapest = row.primaryLow;
            for (int32_t id = row.primaryLow; id <= row.primaryHigh; ++id)
                if (GetItemPrice(id) < GetItemPrice(cheapest)) cheapest = id;
            primary = purchase.Buy(0, cheapest);
        }
        const bool secondary = purchase.BuyIfAffordable(1, row.secondaryLow, row.secondaryHigh);
        const int32_t pistol = RandomFrom(0, 7);
        if (purchase.Affordable(pistol) || (!primary && !secondary)) purchase.Buy(2, pistol);
    }
    const bool affordable = purchase.Affordable(kFragGrenade);
    if ((affordable || specialty == 0 || specialty == 2) && purchase.Buy(-1, kFragGrenade))
        HideItemObject(purchase.Last());
    for (int32_t slot = 6; slot <= 9; ++slot) HideItemObject(m_Inventory.GetItem(slot));
    SetCash(static_cast<int32_t>(std::clamp<int64_t>(purchase.Budget(), 0, INT32_MAX)));
}

void aiPlayer::ChooseHeldItem() { SelectFirstUsableWeapon(); }

namespace {

// The first slot holding a thrown item with a count or a gun with ammunition; the knife without one.
int32_t FirstUsableSlot(const InventoryServer& inventory) {
    for (int32_t slot = 0; slot <= kLastChoiceSlot; ++slot) {
        const ItemBase* item = inventory.GetItem(slot);
        if (item == nullptr) continue;
        if ((item->GetKind() == kUseThrown && UsesOf(item) > 0) || (item->GetKind() == kUseGun && HasAmmo(item)))
            return slot;
    }
    return kKnifeSlot;
}

}  // namespace

// Starts the change to the slot: it is queued with the stow animation of the
// held slot and the deploy of the new one, and the stow's key makes it
// current; a refused queue selects the slot at once. With nothing in hand (the
// held item was used up or dropped while its change was queued) no stow plays
// and no key comes: the change is made at once.
static void StartChange(aiPlayer& bot, int32_t slot) {
    ItemBase* inHand = nullptr;
    bot.m_Inventory.GetCurrentItem(&inHand);
    if (inHand == nullptr && bot.GetLifeState() == 3) {
        bot.m_WeaponSwitchPending = 0;
        if (bot.m_Inventory.QueueSlotChange(slot)) bot.StowWeapon();
        else bot.m_Inventory.SelectSlot(slot);
        return;
    }
    const int32_t held = bot.m_Inventory.GetCurrentSlot();
    bot.m_WeaponSwitchPending = 1;
    if (!bot.m_Inventory.QueueSlotChange(slot)) {
        bot.m_Inventory.SelectSlot(slot);
        bot.m_WeaponSwitchPending = 0;
    } else if (AnimController* anims = bot.GetAnimController()) {
        anims->SetItemAnims(slot, held);
    }
}

// A change that has already happened (no slot queued any more) frees the
// flag, so a lost key cannot keep the bot from ever switching again.
static void SwitchTo(aiPlayer& bot, int32_t slot) {
    ItemBase* inHand = nullptr;
    bot.m_Inventory.GetCurrentItem(&inHand);
    if (inHand == nullptr && bot.GetLifeState() == 3) {
        StartChange(bot, slot);
        return;
    }
    if (bot.m_WeaponSwitchPending && bot.m_Inventory.GetNextSlot() == InventoryServer::kNoSlot)
        bot.m_WeaponSwitchPending = 0;
    if (bot.m_WeaponSwitchPending) return;
    const int32_t life = bot.GetLifeState();
    if (life == 7 || life == 10 || life == 11) {
        bot.m_Inventory.SelectSlot(slot);
        return;
    }
    if (slot == bot.m_Inventory.GetCurrentSlot()) return;
    StartChange(bot, slot);
}

void aiPlayer::SelectBestWeapon() {
    ItemBase* item = nullptr;
    m_Inventory.GetCurrentItem(&item);  // an unusable item is taken out on the way
    bool change = item == nullptr;
    if (item) {
        const ItemId id = item->GetItemId();
        if (item->GetKind() == kUseThrown) {
            change = UsesOf(item) == 0;
        } else if (id == kMedicPack || id == kDetector) {
            // The pack or detector goes even while another change waits; its
            // own put-away, once under way, is left to its stow: started again
            // every frame, the stow would never end.
            if (m_Inventory.GetNextSlot() != FirstUsableSlot(m_Inventory)) m_WeaponSwitchPending = 0;
            change = true;
        } else if (auto* gun = dynamic_cast<GunServer*>(item); gun && item->GetKind() == kUseGun) {
            const int32_t loaded = gun->RoundsAvailable();  // a round left in the chamber still fires
            if (loaded <= 0 && gun->m_Spare <= 0)
                change = true;
            else if (loaded <= 0 && !gun->m_Reloading)
                SetAction(ACTION_RELOAD);
        }
    }
    if (change) SwitchTo(*this, FirstUsableSlot(m_Inventory));
}

void aiPlayer::SelectFirstUsableWeapon() { SwitchTo(*this, FirstUsableSlot(m_Inventory)); }

namespace {

// Takes the item of the id in hand (a grenade needs a count); true when it is
// current or the change is under way.
bool TakeInHand(aiPlayer& bot, ItemId wanted) {
    const bool counted = wanted == kFragGrenade;
    ItemBase* item = nullptr;
    bot.m_Inventory.GetCurrentItem(&item);
    if (item && item->GetItemId() == wanted && (!counted || UsesOf(item) > 0)) return true;
    for (int32_t slot = 0; slot <= kLastChoiceSlot; ++slot) {
        const ItemBase* held = bot.m_Inventory.GetItem(slot);
        if (held == nullptr || held->GetItemId() != wanted || (counted && UsesOf(held) == 0)) continue;
        // The handlers ask every frame: a change already on its way is left to its stow.
        if (!bot.m_WeaponSwitchPending || bot.m_Inventory.GetNextSlot() != slot) StartChange(bot, slot);
        return true;
    }
    return false;
}

}  // namespace

// The grenade version answers yes even without a grenade,
// and then has the held slot's stow and deploy played. With no change under
// way, the slot recorded by an earlier one is stale (a direct select since
// does not touch it): that stow's key must not bring it back.
int32_t aiPlayer::SelectGrenade() {
    if (!TakeInHand(*this, kFragGrenade)) {
        const int32_t held = m_Inventory.GetCurrentSlot();
        if (!m_WeaponSwitchPending) m_Inventory.ForgetQueuedSlot();
        if (AnimController* anims = GetAnimController()) anims->SetItemAnims(held, held);
    }
    return 1;
}
int32_t aiPlayer::SelectDetector() { return TakeInHand(*this, kDetector) ? 1 : 0; }
int32_t aiPlayer::SelectMedicPack() { return TakeInHand(*this, kMedicPack) ? 1 : 0; }

bool aiPlayer::HasFragGrenade() const {
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
        const ItemBase* item = m_Inventory.GetItem(slot);
        if (item && item->GetItemId() == kFragGrenade && UsesOf(item) > 0) return true;
    }
    return false;
}

bool aiPlayer::HasAutomaticGun() {
    ItemBase* item = nullptr;
    m_Inventory.GetCurrentItem(&item);
    const auto* gun = dynamic_cast<GunBase*>(item);
    return gun && item->GetKind() == kUseGun && gun->m_FireMode == GUN_MODE_AUTOMATIC;
}

bool aiPlayer::PickUpNearbyGun() {
    BaseClass* nearest = nullptr;
    float nearestDistance = kPickUpReach;
    for (BaseClass* object = ObjectLists::NextDroppedObject(nullptr); object;
         object = ObjectLists::NextDroppedObject(object)) {
        const auto* gun = dynamic_cast<GunBase*>(object);
        if (gun == nullptr || gun->GetKind() != kUseGun || gun->GetItemId() == ITEM_NOTHING || !object->m_hObject)
            continue;
        Vector3 at;
        g_pEngine->GetObjectPos(object->m_hObject, &at);
        const float distance = (at - m_Position).Length();
        if (distance < nearestDistance) {
            nearest = object;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr) return false;
    UTIL_ActivateObject(m_hObject, nearest->m_hObject);
    m_WeaponSwitchPending = 0;
    SelectFirstUsableWeapon();
    return true;
}
