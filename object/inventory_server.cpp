/*
 * Keeps the items a character carries on the server, one per slot, and moves their models between
 * body socket, hand, eye and out of sight. Adding runs the carry rules, picks or checks a slot,
 * places the model and then tells the owner's client; removal undoes this and clears the item's
 * owner. The slot array, item count, current slot and attachment handles must change together. One
 * kind of switch changes the current slot but leaves the models alone, so the hand may hold
 * another slot's item until a later full switch puts it right.
 */
#include "object/inventory_server.h"

#include <cstdio>

#include "common/affiliations.h"
#include "common/anim_controller.h"
#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_base.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_services.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "object/world_anim_table.h"
#include "object/server_utils.h"

namespace {

enum : int32_t {
    kSpecialtyCommando = 0,
    kSpecialtyRecon = 1,
    kSpecialtyHeavyWeapons = 2,
    kSpecialtySniper = 3,
    kSpecialtyMedic = 4,
    kSpecialtyDemoman = 5,
    kSpecialtyVip = 6,
};

enum : int32_t {
    kGunClassPistol = 0,
    kGunClassSubmachineGun = 1,
    kGunClassAssaultRifle = 2,
    kGunClassShotgun = 3,
    kGunClassSniperRifle = 4,
    kGunClassMachineGun = 5,
};

constexpr uint32_t kEquipFlagHandAtOnce = 0x80000;  // taken into the hand as soon as it is carried
constexpr uint32_t kTeamMaskBits = 0xF;
constexpr uint32_t kSendToOwner = 128;
constexpr uint32_t kSendToAll = 1;
constexpr uint8_t kObjectiveAdded = 1;
constexpr uint8_t kObjectiveRemoved = 2;
constexpr int32_t kLogPickedUpBomb = 30;
constexpr int32_t kLogPickedUpRescueItem = 34;
constexpr int32_t kObjectiveStowedItem = 4;
constexpr float kDropPause = 1.0f;
constexpr int32_t kMaxAttachmentSweep = 64;  // bounds the owner-item attachment sweep of a drop

constexpr const char* kBodySockets[4] = {"primary_gun", "secondary_gun", "sidearm", "objective_item"};
constexpr const char* kHandNode = "r_wrist";
constexpr const char* kEyeSocket = "eyeball";
constexpr const char* kKnifeHandlePiece = "prophandle_zTex1";
constexpr const char* kSecondGasMaskModel = "/models/Equipment/w_gasmask2.abc";

// Limits which worn devices get an eye attachment in ToggleWornItem; another id changes its state
// there and no more.
bool IsWornDeviceId(ItemId id) { return id == ITEM_NIGHT_VISION || id == ITEM_THERMAL_VISION || id == ITEM_GAS_MASK; }

bool CanCarrySecondLongGun(int32_t specialty) {
    return specialty == kSpecialtyCommando || specialty == kSpecialtyHeavyWeapons || specialty == kSpecialtyDemoman;
}

// The gun class of an id before any object exists; -1 for ids that are no gun.
int32_t GunClassOfId(uint32_t id) {
    if (id <= 7) return kGunClassPistol;
    if (id <= 11) return kGunClassShotgun;
    // Id 12 sits between the shotguns 8 to 11 and the submachine guns 13 to 17, so it needs its
    // own test before the next range. The tests run upwards and the first match wins.
    if (id == 12) return kGunClassAssaultRifle;
    if (id <= 17) return kGunClassSubmachineGun;
    if (id <= 23) return kGunClassAssaultRifle;
    if (id <= 27) return kGunClassSniperRifle;
    if (id <= 31) return kGunClassMachineGun;
    if (id <= kItemLastGunId) return kGunClassAssaultRifle;
    return -1;
}

// The item's kind as the slot rules read it: 0 gun, 2 grenade, 3 equipment, 4 objective item.
int32_t KindOf(const ItemBase* item) { return item ? item->GetKind() : ITEM_KIND_NONE; }

// Gives -1 for null, for an item that is no gun and for a gun without a table row; AcceptsKind
// then refuses it as a gun.
int32_t GunClassOf(const ItemBase* item) {
    const auto* gun = dynamic_cast<const GunBase*>(item);
    const GunInfo* row = gun ? gun->GetRow() : nullptr;
    return row ? row->m_Class : -1;
}

// Undone by ShowModel, which must reverse both the flag and the deactivation mode.
void HideModel(ObjectHandle object) {
    if (object == nullptr) return;
    ChangeUserFlags(object, 0, UF_USABLE);  // the shown bit
    g_pEngine->SetDeactivationMode(object, 1);
}

void ShowModel(ObjectHandle object) {
    if (object == nullptr) return;
    ChangeUserFlags(object, UF_USABLE, 0);
    g_pEngine->SetDeactivationMode(object, 0);
}

// A model without the named piece is left as it is.
void SetOwnerPieceHidden(ObjectHandle owner, const char* name, bool hidden) {
    ModelPiece piece = 0;
    if (owner == nullptr || g_pEngineModel->FindPiece(owner, name, &piece) != RESULT_OK) return;
    g_pEngineModel->SetPieceHidden(owner, piece, hidden);
}

}  // namespace

InventoryServer::InventoryServer(CharacterBase* owner) : m_pOwner(owner) {}

// Callers pass m_CurrentSlot without checking it and test the pointer instead, so an index that is
// no slot has to give null.
ItemBase* InventoryServer::GetItem(int32_t slot) const { return IsSlot(slot) ? m_Items[slot] : nullptr; }

AttachmentHandle InventoryServer::GetBodyAttachment(int32_t slot) const {
    const int32_t index = BodyIndex(slot);
    return index >= 0 ? m_hBodyAttachments[index] : nullptr;
}

// The result indexes both kBodySockets and m_hBodyAttachments, so the order here and in the socket
// names must agree. -1 marks a slot whose model is hidden while carried instead of hung on the
// body.
int32_t InventoryServer::BodyIndex(int32_t slot) {
    switch (slot) {
        case INV_PRIMARY_WEAPON: return 0;
        case INV_SECONDARY_WEAPON: return 1;
        case INV_SIDEARM: return 2;
        case INV_OBJECTIVE_ITEM: return 3;
        default: return -1;
    }
}

// The owner's kind word is 0 for every Actor; any other owner gets no models placed.
bool InventoryServer::OwnerGuardSet() const { return m_pOwner == nullptr || m_pOwner->GetKind() != 0; }

// The 0 given without an owner is in none of the state lists below, so no slot can then be
// selected or queued.
int32_t InventoryServer::OwnerLifeState() const { return m_pOwner ? m_pOwner->GetLifeState() : 0; }

// The 8 given without an owner matches no specialty constant. The rules then allow one long gun
// and up to three grenades.
int32_t InventoryServer::OwnerSpecialty() const { return m_pOwner ? m_pOwner->GetSpecialty() : 8; }

ObjectHandle InventoryServer::OwnerObject() const { return m_pOwner ? m_pOwner->GetEngineObject() : nullptr; }

// Does nothing when the owner is missing or is not an Actor.
void InventoryServer::ShareVisibility(ObjectHandle object) {
    if (auto* actor = dynamic_cast<Actor*>(m_pOwner)) actor->ShareVisibility(object);
}

// Empties the slots and removes the items' engine objects without deactivating the items or
// sending any message. The engine pointer may be null here; then just the bookkeeping is done.
void InventoryServer::Clear() {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        ItemBase* item = m_Items[slot];
        if (item == nullptr) continue;
        if (g_pEngine != nullptr) {
            if (slot == m_CurrentSlot) {
                DetachFromHand(slot);
                m_CurrentSlot = kNoSlot;
            } else {
                TakeFromBodySocket(slot);
            }
        }
        // DetachFromHand clears the handle of an item only if it is the one in the hand, so the
        // handle is cleared here whichever branch ran.
        item->SetHandAttachment(nullptr);
        // Emptied before the object goes, so its destructor finds nothing to take back.
        m_Items[slot] = nullptr;
        --m_ItemCount;
        item->SetOwner(nullptr);
        if (g_pEngine != nullptr && item->m_hObject != nullptr) g_pEngine->RemoveObject(item->m_hObject);
    }
    m_CurrentSlot = kNoSlot;
}

// The carry rules, free of any item object, so that Accepts can ask about a real item and
// CanAddItem about a bare id. It judges whether there is room; ChooseSlot decides where.
bool InventoryServer::AcceptsKind(int32_t kind, int32_t gunClass, uint32_t flags, ItemId id,
                                  bool checkObjectiveSlot) const {
    const int32_t specialty = OwnerSpecialty();
    switch (kind) {
        case ITEM_KIND_GUN:
            if (gunClass < 0) return false;
            // Both cases end at the sidearm slot: a VIP is refused any other gun class, and a
            // pistol never takes up a long gun slot through this rule.
            if (specialty == kSpecialtyVip || gunClass == kGunClassPistol) {
                return gunClass == kGunClassPistol && m_Items[INV_SIDEARM] == nullptr;
            }
            if (m_Items[INV_PRIMARY_WEAPON] == nullptr) return true;
            // Reached with the primary slot taken, so a second long gun depends on the specialty.
            return m_Items[INV_SECONDARY_WEAPON] == nullptr && CanCarrySecondLongGun(specialty);
        case ITEM_KIND_GRENADE: {
            int32_t empty = 0;
            for (int32_t slot = INV_GRENADE1; slot <= INV_GRENADE3; ++slot) empty += m_Items[slot] == nullptr ? 1 : 0;
            if (empty == 0 || specialty == kSpecialtyVip) return false;
            // The number of empty slots sets the limit: sniper and medic carry one grenade,
            // commando and recon two, the others three. A commando holding one has two empty slots
            // and may take another; holding two leaves one empty and is refused.
            if (specialty == kSpecialtySniper || specialty == kSpecialtyMedic) return empty == 3;
            if (specialty == kSpecialtyCommando || specialty == kSpecialtyRecon) return empty >= 2;
            return true;
        }
        case ITEM_KIND_GEAR: {
            // Tested before the VIP refusal, so a VIP can still carry a knife.
            if (id == ITEM_KNIFE) return m_Items[INV_KNIFE] == nullptr;
            if (specialty == kSpecialtyVip) return false;
            bool free = false;
            // The loop goes on after finding a free slot, because a worn device in a later slot
            // must still refuse a second one.
            for (int32_t slot = INV_EQUIPMENT1; slot <= INV_EQUIPMENT3; ++slot) {
                const ItemBase* held = m_Items[slot];
                if (held == nullptr) {
                    free = true;
                } else if ((flags & kEquipFlagWorn) && (held->GetTableFlags() & kEquipFlagWorn)) {
                    return false;  // one worn device at a time
                }
            }
            return free;
        }
        case ITEM_KIND_OBJECTIVE: {
            if (checkObjectiveSlot && m_Items[INV_OBJECTIVE_ITEM] != nullptr) return false;
            // The low four flag bits name the teams allowed to carry the item, one bit per team
            // id; no bit set means anyone. A mask of 2 admits team 1, since 1 << 1 is 2. Without
            // an owner the team is -1 and a masked item is refused.
            const uint32_t mask = flags & kTeamMaskBits;
            if (mask == 0) return true;
            const int32_t team = m_pOwner ? m_pOwner->GetTeam() : -1;
            return team >= 0 && team <= 3 && (mask & (1u << team)) != 0;
        }
        default: return false;
    }
}

// Reads kind, class, flags and id from the item itself and insists on an empty objective slot.
bool InventoryServer::Accepts(const ItemBase* item) const {
    if (item == nullptr) return false;
    return AcceptsKind(KindOf(item), GunClassOf(item), item->GetTableFlags(), item->GetItemId(), true);
}

// Answers for an id before its item exists, with the kind worked out from the id's range. A
// carried objective item does not count against a new one here, though Accepts will still refuse
// the new one while that slot is filled.
bool InventoryServer::CanAddItem(ItemId id) const {
    if (id <= kItemLastGunId) {
        GunTable::Bind();
        // Ids past the gun rows name no gun at all.
        if (GunTable::Get(id) == nullptr) return false;
        // The gun rules do not look at the flags, so 0 will do.
        return AcceptsKind(ITEM_KIND_GUN, GunClassOfId(id), 0, id, false);
    }
    EquipmentTable::Bind();
    const EquipmentInfo* row = EquipmentTable::GetById(id);
    if (row == nullptr) return false;
    // Guns have already returned, so the remaining ids rise through grenades and gear, and
    // whatever lies above the gas mask is an objective item.
    int32_t kind = ITEM_KIND_OBJECTIVE;
    if (id <= ITEM_FLASH_GRENADE) {
        kind = ITEM_KIND_GRENADE;
    } else if (id <= ITEM_GAS_MASK) {
        kind = ITEM_KIND_GEAR;
    }
    return AcceptsKind(kind, -1, row->m_Flags, id, false);
}

// Looks at room and preferred order and relies on Accepts for the specialty limits. Gives kNoSlot
// when the slots for this kind are full.
uint8_t InventoryServer::ChooseSlot(const ItemBase* item) const {
    auto firstEmpty = [this](int32_t first, int32_t last) -> uint8_t {
        for (int32_t slot = first; slot <= last; ++slot) {
            if (m_Items[slot] == nullptr) return static_cast<uint8_t>(slot);
        }
        return kNoSlot;
    };
    switch (KindOf(item)) {
        case ITEM_KIND_GUN: {
            const int32_t gunClass = GunClassOf(item);
            if (gunClass == kGunClassPistol) return firstEmpty(INV_SIDEARM, INV_SIDEARM);
            // A specialty with two long guns puts submachine guns and shotguns in the secondary
            // slot first, leaving the primary for a rifle. A commando who takes a submachine gun
            // and then an assault rifle ends with the rifle as primary, whichever came first.
            const bool secondFirst = (gunClass == kGunClassSubmachineGun || gunClass == kGunClassShotgun) &&
                                     CanCarrySecondLongGun(OwnerSpecialty());
            if (secondFirst) {
                if (m_Items[INV_SECONDARY_WEAPON] == nullptr) return INV_SECONDARY_WEAPON;
                return firstEmpty(INV_PRIMARY_WEAPON, INV_PRIMARY_WEAPON);
            }
            // For a specialty limited to one long gun, Accepts has already required an empty
            // primary slot, so the secondary is not reached.
            return firstEmpty(INV_PRIMARY_WEAPON, INV_SECONDARY_WEAPON);
        }
        case ITEM_KIND_GRENADE: return firstEmpty(INV_GRENADE1, INV_GRENADE3);
        case ITEM_KIND_GEAR:
            if (item->GetItemId() == ITEM_KNIFE) return firstEmpty(INV_KNIFE, INV_KNIFE);
            return firstEmpty(INV_EQUIPMENT1, INV_EQUIPMENT3);
        case ITEM_KIND_OBJECTIVE: return firstEmpty(INV_OBJECTIVE_ITEM, INV_OBJECTIVE_ITEM);
        default: return kNoSlot;
    }
}

// Gives the slot used, or kNoSlot with nothing changed when the item is refused.
uint8_t InventoryServer::AddItem(ItemBase* item) {
    if (!Accepts(item)) return kNoSlot;
    const uint8_t slot = ChooseSlot(item);
    if (slot == kNoSlot) return kNoSlot;
    Place(item, slot);

    if (KindOf(item) == ITEM_KIND_OBJECTIVE) {
        // The announcement to the clients and the log entry belong to this path, not to Place, so
        // AddItemToSlot causes neither.
        SendObjectiveState(kObjectiveAdded, item);
        const ItemId id = item->GetItemId();
        if (g_pServerLog != nullptr) {
            if (id == ITEM_CROSS || id == ITEM_ANTARCTICA_OBJECT1 || id == ITEM_ANTARCTICA_OBJECT2) {
                g_pServerLog->LogPlayerEvent(kLogPickedUpRescueItem, m_pOwner);
            } else if (id == ITEM_C4_BOMB) {
                g_pServerLog->LogPlayerEvent(kLogPickedUpBomb, m_pOwner);
            }
        }
    }
    return slot;
}

// The caller names the slot here. It must be empty and suit the item's kind, and the item must
// pass the same carry rules as in AddItem; on false nothing has changed.
bool InventoryServer::AddItemToSlot(ItemBase* item, int32_t slot) {
    if (!IsSlot(slot) || m_Items[slot] != nullptr || !Accepts(item)) return false;
    switch (KindOf(item)) {
        case ITEM_KIND_GUN:
            // Guns live in the three gun slots only; a buyer's slot byte may name any.
            if (slot > INV_SIDEARM) return false;
            if (slot == INV_SIDEARM && GunClassOf(item) != kGunClassPistol) return false;
            break;
        case ITEM_KIND_GRENADE:
            if (slot < INV_GRENADE1 || slot > INV_GRENADE3) return false;
            break;
        case ITEM_KIND_GEAR:
            if (item->GetItemId() == ITEM_KNIFE) {
                if (slot != INV_KNIFE) return false;
            } else if (slot < INV_EQUIPMENT1 || slot > INV_EQUIPMENT3) {
                return false;
            }
            break;
        case ITEM_KIND_OBJECTIVE:
            if (slot != INV_OBJECTIVE_ITEM) return false;
            break;
        default: return false;
    }
    Place(item, slot);
    return true;
}

// Expects an accepted item and an empty slot. The slot and owner are filled in first because
// SelectSlot and AttachToBodySocket look the item up by its slot.
void InventoryServer::Place(ItemBase* item, int32_t slot) {
    m_Items[slot] = item;
    ++m_ItemCount;
    item->SetOwner(m_pOwner);

    const int32_t kind = KindOf(item);
    // Guns and grenades go to their carried place even if this bit is set in their flags.
    const bool handAtOnce = (kind == ITEM_KIND_GEAR || kind == ITEM_KIND_OBJECTIVE) &&
                            (item->GetTableFlags() & kEquipFlagHandAtOnce) != 0;
    if (handAtOnce) {
        // A switch queued before is stale now: at the stow key it would drop this item again.
        m_NextSlot = kNoSlot;
        SelectSlot(slot);
        if (kind == ITEM_KIND_OBJECTIVE && m_pOwner != nullptr) {
            if (AnimController* anim = m_pOwner->GetAnimController()) {
                anim->SetItemAnims(item->GetItemId(), kObjectiveStowedItem);
            }
        }
    } else {
        AttachToBodySocket(slot);
    }
    if (item->GetItemId() == ITEM_GAS_MASK) ApplyGasMaskModel(item);
    SendAdd(item, slot);
}

// The affiliation's per-class byte picks the second gas-mask model. The team is
// the owner's team object, the one TeamMgr holds under the owner's team id.
void InventoryServer::ApplyGasMaskModel(ItemBase* item) {
    auto* actor = dynamic_cast<Actor*>(m_pOwner);
    Team* team = actor ? actor->GetTeamObject() : nullptr;
    const Affiliation* affiliation = team ? team->GetAffiliation() : nullptr;
    const int32_t specialty = OwnerSpecialty();
    // The specialty indexes classValues, so it has to be within range before the next test reads
    // the array.
    if (affiliation == nullptr || specialty < 0 || specialty >= kAffiliationClassCount) return;
    if (affiliation->classValues[specialty] != 1 || item->m_hObject == nullptr) return;
    ObjectCreateRecord record;
    // The names are read first so that just the model file is replaced and the rest of the record
    // goes back as it was.
    if (g_pEngineCommon->GetObjectFilenames(item->m_hObject, &record) != RESULT_OK) return;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", kSecondGasMaskModel);
    g_pEngineCommon->SetObjectFilenames(item->m_hObject, &record);
}

// An owner without a client gets no message. The layout depends on the item's kind: id, slot, the
// gun's words or a uses byte, then the object. The reading side must branch in the same way.
void InventoryServer::SendAdd(ItemBase* item, int32_t slot) {
    ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    const int32_t kind = KindOf(item);
    // The client reads an objective item's plain id and no slot byte, on either add path.
    message->WriteByte(item->GetItemId());
    if (kind != ITEM_KIND_OBJECTIVE) message->WriteByte(static_cast<uint8_t>(slot));
    if (kind == ITEM_KIND_GUN) {
        const auto* gun = dynamic_cast<const GunBase*>(item);
        const uint32_t flags = item->GetTableFlags();
        uint32_t magazine = 0;
        uint32_t spare = 0;
        uint16_t attachments = 0;
        if (gun != nullptr) {
            magazine = static_cast<uint32_t>(gun->m_Magazine);
            // A chambered round is held apart from the magazine and counted in, so 30 rounds and
            // one chambered are sent as 31. Guns with the open magazine flag send the bare
            // magazine count.
            if (gun->m_Chambered && !(flags & kGunFlagOpenMagazine)) ++magazine;
            spare = static_cast<uint32_t>(gun->m_Spare);
            attachments = gun->m_AttachmentWord;
        }
        message->WriteWord(attachments);
        // Packs both counts into one word, magazine in the low byte and spare in the high: 31 and
        // 3 give 31 + 256 * 3 = 799. Each must stay within 255 to be read back unchanged.
        message->WriteWord(static_cast<uint16_t>(magazine + 256u * spare));
        message->WriteDWord(flags);
    } else if (kind == ITEM_KIND_GRENADE || (kind == ITEM_KIND_GEAR && item->IsDroppable())) {
        const auto* equipment = dynamic_cast<const EquipItemBase*>(item);
        message->WriteByte(static_cast<uint8_t>(equipment ? equipment->m_Uses : 0));
    }
    message->WriteObject(item->m_hObject);
    g_pEngine->SendToClient(message, MID_INVENTORY_ADD, client, kSendToOwner);
    message->Release();
}

// Sends the add message again with the item's present counts; an empty or invalid slot sends
// nothing.
void InventoryServer::ResendSlot(int32_t slot) {
    if (ItemBase* item = GetItem(slot)) SendAdd(item, slot);
}

void InventoryServer::SendRemove(int32_t slot) {
    ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(static_cast<uint8_t>(slot));
    g_pEngine->SendToClient(message, MID_INVENTORY_REMOVE, client, kSendToOwner);
    message->Release();
}

// The defusing kit (79) changes hands silently. Every client hears it, or
// the one named.
void InventoryServer::SendObjectiveState(uint8_t action, const ItemBase* item, ClientHandle client) const {
    if (item->GetItemId() == ITEM_C4_DIFFUSE_BOMB) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(action);
    // Without an owner the -1 goes out as the byte 255.
    message->WriteByte(static_cast<uint8_t>(m_pOwner ? m_pOwner->GetPlayerIndex() : -1));
    message->WriteByte(item->GetItemId());
    g_pEngine->SendToClient(message, MID_OBJECTIVE_ITEM_STATE, client, kSendToAll);
    message->Release();
}

// The null test matters: passed on, a null client would mean every client instead of one.
void InventoryServer::SendObjectiveStateTo(ClientHandle client) const {
    if (client == nullptr) return;
    if (const ItemBase* item = GetItem(INV_OBJECTIVE_ITEM)) SendObjectiveState(1, item, client);
}

// Puts an item where it is carried when not in the hand. The four slots with a body index get a
// socket attachment, the others are hidden. False means an empty slot, an owner whose models are
// left alone, or a refusal by the engine.
bool InventoryServer::AttachToBodySocket(int32_t slot) {
    ItemBase* item = GetItem(slot);
    if (item == nullptr || OwnerGuardSet()) return false;
    ObjectHandle object = item->m_hObject;
    const int32_t index = BodyIndex(slot);
    if (index >= 0) {
        // Still on its socket (a switch that left the models alone): no second copy.
        if (m_hBodyAttachments[index] != nullptr) return true;
        AttachmentHandle attachment = nullptr;
        const EngineResult result = g_pEngine->CreateAttachment(OwnerObject(), object, kBodySockets[index], Vector3(),
                                                            Rotation(), &attachment);
        if (result != RESULT_OK) return false;
        m_hBodyAttachments[index] = attachment;
        // The item has a single attachment field, which holds its socket, hand or eye handle,
        // whichever carries the model now. HandSlot compares it with the hand's handle.
        item->SetHandAttachment(attachment);
        ShareVisibility(object);
        return true;
    }
    HideModel(object);
    // The knife itself is hidden, and a handle piece on the owner's model stands in for it.
    if (slot == INV_KNIFE) SetOwnerPieceHidden(OwnerObject(), kKnifeHandlePiece, false);
    return true;
}

// Reverses AttachToBodySocket, and must run before the model goes to the hand or the slot is
// emptied, since the item is looked up by slot. For a body slot, false means nothing hung on its
// socket.
bool InventoryServer::TakeFromBodySocket(int32_t slot) {
    ItemBase* item = GetItem(slot);
    const int32_t index = BodyIndex(slot);
    if (index >= 0) {
        if (m_hBodyAttachments[index] == nullptr) return false;
        g_pEngine->RemoveAttachment(m_hBodyAttachments[index]);
        m_hBodyAttachments[index] = nullptr;
        if (item != nullptr) item->SetHandAttachment(nullptr);
        return true;
    }
    if (item == nullptr) return false;
    ShowModel(item->m_hObject);
    if (slot == INV_KNIFE) {
        // The knife leaves its sheath place, so the handle piece on the body must go or it would
        // show twice.
        SetOwnerPieceHidden(OwnerObject(), kKnifeHandlePiece, true);
    } else {
        ShareVisibility(item->m_hObject);
    }
    return true;
}

// Takes away whatever the hand holds, even if it belongs to a slot other than the one named. The
// slot's contents stay.
void InventoryServer::DetachFromHand(int32_t slot) {
    if (OwnerGuardSet() || m_hHandAttachment == nullptr) return;
    g_pEngine->RemoveAttachment(m_hHandAttachment);
    ItemBase* item = GetItem(slot);
    // After a switch without models the named slot's item may still hang on its body socket;
    // clearing its handle then would lose track of that attachment.
    if (item != nullptr && item->GetHandAttachment() == m_hHandAttachment) item->SetHandAttachment(nullptr);
    m_hHandAttachment = nullptr;
}

// Finds the slot whose model is really in the hand. With the primary gun in the hand,
// SelectSlotNow to the sidearm makes the sidearm current, but its handle is still the socket's, so
// the search finds the primary slot. With no match the current slot is the answer.
int32_t InventoryServer::HandSlot() const {
    const ItemBase* held = GetItem(m_CurrentSlot);
    if (m_hHandAttachment == nullptr || (held != nullptr && held->GetHandAttachment() == m_hHandAttachment)) {
        return m_CurrentSlot;
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (m_Items[slot] != nullptr && m_Items[slot]->GetHandAttachment() == m_hHandAttachment) return slot;
    }
    return m_CurrentSlot;
}

// A worn device toggles instead of being selected, and an item that must
// leave the hand at once is dropped; `held` is what stays in the hand.
ItemBase* InventoryServer::BeginSelect(int32_t slot, ItemBase** held) {
    // Shared start of both select functions. Null tells them to stop: the slot is empty, already
    // current, or held a worn device that has just been toggled.
    ItemBase* item = GetItem(slot);
    if (item == nullptr || slot == m_CurrentSlot) return nullptr;
    if (slot >= INV_EQUIPMENT1 && slot <= INV_EQUIPMENT3 && (item->GetTableFlags() & kEquipFlagWorn)) {
        ToggleWornItem(slot);
        return nullptr;
    }
    *held = GetItem(m_CurrentSlot);
    // For a gun the table flags are read as gun flags, so this equipment bit is not tested on one.
    if (*held != nullptr && KindOf(*held) != ITEM_KIND_GUN && ((*held)->GetTableFlags() & kEquipFlagHandAtOnce)) {
        // DropItem leaves an item that is not droppable where it is, so the held item is read
        // again: null after a drop, the same item otherwise.
        DropItem(m_CurrentSlot, false);
        *held = GetItem(m_CurrentSlot);
    }
    return item;
}

// The full switch, models included. It answers the owner's life state whether or not anything was
// switched, so the result alone does not show success. Its accepted states differ from those of
// SelectSlotNow: 5 here, 7 there.
int32_t InventoryServer::SelectSlot(int32_t slot) {
    const int32_t state = OwnerLifeState();
    if (state != 3 && state != 5 && state != 10 && state != 11) return state;
    ItemBase* held = nullptr;
    ItemBase* item = BeginSelect(slot, &held);
    if (item == nullptr) return state;
    if (held != nullptr) {
        held->Deactivate();
        // After a switch that left the models alone the hand holds another
        // slot's item: that one goes back to its socket as well.
        const int32_t handSlot = HandSlot();
        // The hand's slot is worked out before this call, because detaching clears the handle
        // HandSlot searches by.
        if (m_hHandAttachment != nullptr) DetachFromHand(handSlot);
        AttachToBodySocket(m_CurrentSlot);
        // The slot being selected is left out, as its model goes into the hand again below. This
        // happens when SelectSlotNow went from primary to sidearm and the primary is now selected
        // once more.
        if (handSlot != m_CurrentSlot && handSlot != slot) AttachToBodySocket(handSlot);
    }

    m_CurrentSlot = slot;
    // Frees the model from its socket, or shows it again if it was hidden, before it is attached
    // to the hand.
    TakeFromBodySocket(slot);
    const WorldAnimEntry* placement = WorldAnimTable::Get(item->GetItemId());
    // An item without a placement entry is held with the default position and rotation.
    const WorldAnimEntry fallback;
    if (placement == nullptr) placement = &fallback;
    AttachmentHandle attachment = nullptr;
    if (g_pEngine->CreateAttachment(OwnerObject(), item->m_hObject, kHandNode, placement->m_Pos, placement->m_Rot,
                                    &attachment) == RESULT_OK) {
        m_hHandAttachment = attachment;
        item->SetHandAttachment(attachment);
        ShareVisibility(item->m_hObject);
    }
    // Runs even if the engine refused the attachment: the slot is current either way.
    item->Activate();
    return state;
}

// Changes the current slot and activates the item but leaves every attachment as it was, so the
// old model stays in the hand. HandSlot and the next SelectSlot rely on the handles to sort this
// out.
int32_t InventoryServer::SelectSlotNow(int32_t slot) {
    const int32_t state = OwnerLifeState();
    if (state != 3 && state != 7 && state != 10 && state != 11) return state;
    ItemBase* held = nullptr;
    ItemBase* item = BeginSelect(slot, &held);
    if (item == nullptr) return state;
    if (held != nullptr) held->Deactivate();
    m_CurrentSlot = slot;
    item->Activate();
    return state;
}

// Puts the held item away and notes the wanted slot; the current slot does not change yet. True is
// also the answer for a worn device, which is toggled at once and queues nothing.
bool InventoryServer::QueueSlotChange(int32_t slot) {
    const int32_t state = OwnerLifeState();
    if (state != 3 && state != 7 && state != 10 && state != 11) return false;
    ItemBase* item = GetItem(slot);
    if (item == nullptr || slot == m_CurrentSlot) return false;
    if (slot >= INV_EQUIPMENT1 && slot <= INV_EQUIPMENT3 && (item->GetTableFlags() & kEquipFlagWorn)) {
        ToggleWornItem(slot);
        return true;
    }
    if (ItemBase* held = GetItem(m_CurrentSlot)) held->Deactivate();
    m_NextSlot = slot;
    return true;
}

// Takes the item out of its slot and tells the owner's client. The item and its object live on
// without an owner, and the caller decides what becomes of them. An empty slot gives null.
ItemBase* InventoryServer::RemoveItem(int32_t slot) {
    ItemBase* item = GetItem(slot);
    if (item == nullptr) return nullptr;
    // A device must come off the eye while it is still in its slot, because ToggleWornItem looks
    // it up there.
    if ((item->GetTableFlags() & kEquipFlagWorn) && item->GetState() == EQUIP_STATE_WORN_ON) ToggleWornItem(slot);
    if (slot == m_CurrentSlot) item->Deactivate();
    if (slot == m_CurrentSlot) {
        m_CurrentSlot = kNoSlot;
        DetachFromHand(slot);
    } else {
        TakeFromBodySocket(slot);
    }
    // An objective item is announced to all clients as well, apart from the kind
    // SendObjectiveState keeps silent about.
    if (KindOf(item) == ITEM_KIND_OBJECTIVE) SendObjectiveState(kObjectiveRemoved, item);
    m_Items[slot] = nullptr;
    --m_ItemCount;
    item->SetOwner(nullptr);
    if (m_CurrentSlot == slot) m_CurrentSlot = kNoSlot;
    SendRemove(slot);
    return item;
}

// The quiet counterpart of RemoveItem, with no message to anyone. The slot must hold an item,
// since the pointer is used unchecked, and a worn device has to be switched off beforehand.
void InventoryServer::Vacate(int32_t slot) {
    ItemBase* item = m_Items[slot];
    if (slot == m_CurrentSlot) {
        item->Deactivate();
        m_CurrentSlot = kNoSlot;
        DetachFromHand(slot);
    } else {
        TakeFromBodySocket(slot);
    }
    m_Items[slot] = nullptr;
    --m_ItemCount;
    item->SetOwner(nullptr);
}

// Puts the item on the floor and empties its slot. With `silent` set the owner's client gets no
// remove message. Items that are not droppable stay where they are.
void InventoryServer::DropItem(int32_t slot, bool silent) {
    ItemBase* item = GetItem(slot);
    if (item == nullptr || !item->IsDroppable()) return;
    item->Deactivate();
    item->DropToFloor();
    if (KindOf(item) == ITEM_KIND_OBJECTIVE) SendObjectiveState(kObjectiveRemoved, item);

    // The slot is compared before each step, so an item that left it during the calls above is not
    // taken out twice.
    if (m_Items[slot] == item) TakeFromBodySocket(slot);
    if (m_Items[slot] == item) {
        if (silent) {
            // Vacate does not switch a worn device off, so it is done here; RemoveItem sees to it
            // on the other branch.
            if ((item->GetTableFlags() & kEquipFlagWorn) && item->GetState() == EQUIP_STATE_WORN_ON) {
                ToggleWornItem(slot);
            }
            Vacate(slot);
        } else {
            RemoveItem(slot);
        }
    }

    ObjectHandle owner = OwnerObject();
    ObjectHandle object = item->m_hObject;
    AttachmentHandle attachment = nullptr;
    // Clears any attachment still tying the object to the owner, one per pass, until none is
    // found. Otherwise a dropped item could keep following the body.
    for (int32_t i = 0; i < kMaxAttachmentSweep && owner != nullptr && object != nullptr; ++i) {
        if (g_pEngine->FindAttachment(owner, object, &attachment) != RESULT_OK) break;
        if (g_pEngine->RemoveAttachment(attachment) != RESULT_OK) break;
    }

    // An objective item stays in the world as the death drop leaves it: on the
    // dropped list the fifteenth later drop would take it out for good.
    if (item->GetItemId() == ITEM_C4_DIFFUSE_BOMB || !item->IsPresent()) {
        // Taken out of the world instead of being left lying.
        item->RemoveFromWorld();
    } else if (KindOf(item) != ITEM_KIND_OBJECTIVE) {
        ObjectLists::AddDroppedObject(item);
    }
    // Holds the moment the pause ends, not the moment of the drop: a drop at 100.0 stores 101.0.
    m_DropTime = g_pEngine->GetTime() + kDropPause;
}

// Strikes an item out by its pointer, without deactivating it or putting it on the floor. An item
// that is not carried changes nothing.
void InventoryServer::RemoveObject(ItemBase* item) {
    if (item == nullptr) return;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (m_Items[slot] != item) continue;
        if (slot == m_CurrentSlot) {
            m_CurrentSlot = kNoSlot;
            // Removed directly, since DetachFromHand would do nothing for an owner whose models
            // are left alone. The handle is cleared below even when there is no engine.
            if (m_hHandAttachment != nullptr && g_pEngine != nullptr) g_pEngine->RemoveAttachment(m_hHandAttachment);
            m_hHandAttachment = nullptr;
        } else if (g_pEngine != nullptr) {
            TakeFromBodySocket(slot);
        }
        item->SetHandAttachment(nullptr);
        item->SetOwner(nullptr);
        m_Items[slot] = nullptr;
        --m_ItemCount;
        SendRemove(slot);
    }
}

// ToggleWorn changes the device's state first, and the new state then decides whether the model
// goes onto the eye or out of sight. The device must still be in its slot, and a slot without
// equipment is ignored.
void InventoryServer::ToggleWornItem(int32_t slot) {
    auto* equipment = dynamic_cast<EquipItemBase*>(GetItem(slot));
    if (equipment == nullptr) return;
    int32_t code = EQUIP_ACTION_NONE;
    equipment->ToggleWorn(&code);
    // No action means the state did not change, so the attachment must not either.
    if (code == EQUIP_ACTION_NONE || !IsWornDeviceId(equipment->GetItemId())) return;
    ObjectHandle object = equipment->m_hObject;
    if (equipment->GetState() == EQUIP_STATE_WORN_ON) {
        AttachmentHandle attachment = nullptr;
        if (g_pEngine->CreateAttachment(OwnerObject(), object, kEyeSocket, Vector3(), Rotation(), &attachment) ==
            RESULT_OK) {
            m_hEyeAttachment = attachment;
            equipment->SetHandAttachment(attachment);
            ShareVisibility(object);
        }
        return;
    }
    // One eye handle is enough because AcceptsKind refuses a second worn device.
    if (m_hEyeAttachment != nullptr) g_pEngine->RemoveAttachment(m_hEyeAttachment);
    m_hEyeAttachment = nullptr;
    equipment->SetHandAttachment(nullptr);
    HideModel(object);
}

// Makes the carried items ready for a new round: the objective item goes, the rest stay in their
// slots and are set anew, and the held one is activated again.
void InventoryServer::ResetForRound() {
    // RemoveItem comes first so that the clients hear of the loss and the model is detached before
    // its object is removed.
    if (ItemBase* objective = RemoveItem(INV_OBJECTIVE_ITEM)) {
        if (objective->m_hObject != nullptr) g_pEngine->RemoveObject(objective->m_hObject);
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        ItemBase* item = m_Items[slot];
        if (item == nullptr) continue;
        // A worn device goes off the eye here: the item's own reset only changes its state.
        if ((item->GetTableFlags() & kEquipFlagWorn) && item->GetState() == EQUIP_STATE_WORN_ON) ToggleWornItem(slot);
        item->Reapply();
        // Re-setting the item shows its model; one carried out of sight is hidden again.
        if (slot >= INV_GRENADE1 && slot <= INV_KNIFE && slot != m_CurrentSlot) AttachToBodySocket(slot);
    }
    if (ItemBase* held = GetItem(m_CurrentSlot)) held->Activate();
    // A switch queued in the last round must not carry over into this one.
    m_NextSlot = kNoSlot;
}

// Updates the held item first, so one that stops being present in that step is caught by the sweep
// below. A call takes out one such item at most; further ones wait for the next call. The owner's
// client gets no remove message for it.
void InventoryServer::RemoveInvalidItem() {
    if (ItemBase* held = GetItem(m_CurrentSlot)) held->Update();
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        ItemBase* item = m_Items[slot];
        if (item == nullptr || item->IsPresent()) continue;
        Vacate(slot);
        item->RemoveFromWorld();
        return;
    }
}

// More than a plain read: a held item that is no longer present is removed, with the message to
// the client, and taken out of the world. `out` may be null; otherwise it is set to null first, so
// the early returns leave no stale pointer.
uint8_t InventoryServer::GetCurrentItem(ItemBase** out) {
    if (out != nullptr) *out = nullptr;
    const int32_t slot = m_CurrentSlot;
    ItemBase* item = GetItem(slot);
    if (item == nullptr) return kNoSlot;
    if (!item->IsPresent()) {
        RemoveItem(slot);
        item->RemoveFromWorld();
        return kNoSlot;
    }
    if (out != nullptr) *out = item;
    return static_cast<uint8_t>(slot);
}

// Accepts a null inventory and answers null for it, and it shares the clean-up of GetCurrentItem.
ItemBase* InventoryServer_GetCurrentItem(InventoryServer* inventory) {
    ItemBase* item = nullptr;
    if (inventory != nullptr) inventory->GetCurrentItem(&item);
    return item;
}
