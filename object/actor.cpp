/*
 * Holds a character's server-side state: class, armour, cash, score, items, team links and
 * placement. Most setters store the new value first and then send it to the character's own client
 * if there is one; name, role and most cash changes also go to the server log. SetSpecialty picks
 * the class row, from which armour, speeds, model and start cash are later read, so much of the
 * code does little until that row is set. CreateControllers builds the helper objects and Release
 * deletes them, while ClearLinks and ResetLinks remove the references that other players keep to
 * this character.
 */
#include "object/actor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "common/affiliations.h"
#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "common/world_volumes.h"
#include "common/attachment_table.h"
#include "common/equipment_table.h"
#include "common/equip_item_base.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_base.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/game_server_shell.h"
#include "object/class_registry.h"
#include "object/grenade_base.h"
#include "object/object_lists.h"
#include "object/scenario_mgr.h"
#include "object/server_seams.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

// Game-event codes of the character's own lines.
constexpr int32_t kEventNameChanged = 10;
constexpr int32_t kEventRoleChanged = 9;
constexpr int32_t kEventSetCash = 37;
constexpr int32_t kEventAddCash = 38;
constexpr int32_t kEventSubCash = 39;

constexpr uint32_t kItemKindObjective = 4;

// Cash sums stop at the 32-bit bounds instead of wrapping.
int32_t SaturatingAdd(int32_t a, int64_t b) {
    // The 64-bit b makes the whole sum 64-bit, so it cannot overflow before the clamp: 2147483600
    // + 100 gives 2147483700 and is cut to 2147483647. It also lets a caller pass the negation of
    // INT32_MIN, which has no 32-bit form.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// A type above 2, such as kArmourNone, falls back to the scale of type 0 so that the three-entry
// table is never read past its end. SetArmour uses 1.0 for such a type instead.
float ArmourScale(const PlayerClassInfo* row, uint32_t type) {
    if (row == nullptr) return 1.0f;
    return type <= 2 ? row->m_SpeedScales[type] : row->m_SpeedScales[0];
}

}  // namespace

PropertyDefinition g_ActorProps[] = {NoProperty()};
ClassDefinition g_ClassDef_Actor = MakeClassDefinition<Actor>("Actor", &g_ClassDef_BaseVirtual, 1, g_ActorProps);

Actor::Actor() : CharacterBase(1) {
    m_Kind = 0;
    m_Health = 100.0f;
    m_HealLimit = 100.0f;
    m_HealthCap = 100.0f;
}

// A character never outlives its list entries: later walks of the lists
// would meet freed memory.
Actor::~Actor() {
    ObjectLists::RemovePlayer(this);
    ObjectLists::RemoveBot(this);
    ObjectLists::RemoveNpc(this);
    Release();
    m_Inventory.Clear();
}

// Runs on the creation record, before there is an engine object, so the values set here are the
// ones the object is made with. A null record is ignored.
void Actor::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    record->m_ObjectType = 1;
    record->m_Flags = 0x1080080;
    record->m_Flags2 = 0x8010;
    // A model shots meet from the start; the character mark and the damageable
    // bit come with the spawn. The rest of the user word (the bot marker) is
    // left as the creator gave it.
    record->m_UserData |= UF_SOLID_MODEL;
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", "/models/default.abc");
    std::snprintf(record->m_SkinNames[0], sizeof(record->m_SkinNames[0]), "%s", "/skins/default.dtx");
}

// The previous state is overwritten on every call, also when the state does not change: setting 6
// twice leaves both fields at 6, and the state before death is lost.
void Actor::SetLifeState(int32_t state) {
    m_PreviousLifeState = m_LifeState;
    m_LifeState = state;
    // Dead: the head goes level, so the hit-test pose of a next life that
    // starts alive, unplaced, keeps neither this one's bent back nor its look
    // (a dead bot's frames still run the node control). The clients are not
    // told a bot is dead and still hold its last look: the next life's first
    // pitch is sent whatever it is, level too.
    if (state == 6) {
        if (m_pNodeControl) m_pNodeControl->LevelLook();
        // No finite pitch equals infinity, so a comparison with the last sent value finds a
        // difference whatever the next pitch is.
        m_LastSentPitch = std::numeric_limits<float>::infinity();
    }
}

int32_t Actor::SetName(const char* text) {
    // The old name is copied first because the base class overwrites m_Name; the log line needs
    // both. When the base refuses the text, nothing is logged and 0 is returned.
    char old[kNameLength + 1];
    std::snprintf(old, sizeof(old), "%s", m_Name);
    if (!CharacterBase::SetName(text)) return 0;
    if (g_pServerLog) g_pServerLog->LogPlayerTextEvent(kEventNameChanged, this, old);
    return 1;
}

// Takes one of three ways: "none" only stores the value and tells the client, a bad value changes
// nothing, and a real or random class also replaces the class row, armour, speeds and model.
void Actor::SetSpecialty(int32_t specialty) {
    // This branch leaves m_pClassRow, the armour and the model as they were, so code that reads
    // the row after it still sees the last class.
    if (specialty == kSpecialtyNone) {
        m_Specialty = kSpecialtyNone;
        if (m_hClient) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
                message->WriteDWord(kSpecialtyNone);
                message->WriteFloat(1.0f);
                SendServerMessage(message, MID_SPECIALTY_CHANGED, m_hClient, 0);
            }
        }
        return;
    }
    // A client's 32-bit value would index the class tables: only real classes and "random" pass.
    if (specialty != kRandomSpecialty && (specialty < 0 || specialty > kSpecialtyNone)) return;
    // The random choice is replaced by a real class number here, before anything is stored, so
    // kRandomSpecialty never ends up in m_Specialty. Without an engine the choice is class 0.
    if (specialty == kRandomSpecialty) specialty = g_pEngine ? g_pEngine->GetNextName(0, 5) : 0;
    m_Specialty = specialty;
    m_pClassRow = PlayerClassTable::Get(specialty);
    // m_Specialty already holds the new number at this point and the row is null; the other
    // methods therefore test m_pClassRow and not the number.
    if (m_pClassRow == nullptr) return;

    m_ArmourType = m_pClassRow->m_DefaultArmour;
    m_ArmourBought = 0;  // the class's own armour
    // Needs both the row and m_ArmourType from the lines above, since the speeds are the row's
    // matrix times the scale of that armour.
    ApplyArmourScale();
    if (m_hObject) g_pEngine->SetObjectFriction(m_hObject, m_pClassRow->m_PhysicsValue);
    ApplyClassModel();

    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(m_Specialty));
            // The client gets the row's unscaled matrix, not m_SpeedMatrix. The armour scale
            // reaches it apart from this, in the message that SetArmour sends.
            for (float value : m_pClassRow->m_SpeedMatrix) message->WriteFloat(value);
            SendServerMessage(message, MID_CLASS_SPEEDS, m_hClient, 0x80);
        }
    }
    if (g_pServerLog) g_pServerLog->LogPlayerEvent(kEventRoleChanged, this);
}

void Actor::ApplyArmourScale() {
    if (m_pClassRow == nullptr) return;
    // The scale is applied to the row's own matrix and not to the last result, so repeated calls
    // do not add up: 0.9 applied twice stays 0.9 and does not become 0.81.
    PlayerClassTable::ScaleSpeeds(ArmourScale(m_pClassRow, m_ArmourType), m_pClassRow->m_SpeedMatrix, m_SpeedMatrix);
    if (m_pMovement) m_pMovement->SetSpeedMatrix(m_SpeedMatrix);
}

// Builds the file names from the team's folders and the class name, then swaps them on the live
// object. With the name "scout" the model is "<folder>/scout.ABC" and the skins are "scout0.DTX"
// and "scout1.DTX" in the skin folder. The class row must be set before the call, as the team
// branch reads its name unchecked.
void Actor::ApplyClassModel() {
    ObjectCreateRecord record;
    const Affiliation* affiliation = m_pTeamObject ? m_pTeamObject->GetAffiliation() : nullptr;
    if (affiliation != nullptr) {
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s/%s%s", affiliation->modelFolder,
                      m_pClassRow->m_Name, ".ABC");
        for (int i = 0; i < 2; ++i)
            std::snprintf(record.m_SkinNames[i], sizeof(record.m_SkinNames[i]), "%s/%s%d%s", affiliation->skinFolder,
                          m_pClassRow->m_Name, i, ".DTX");
    } else {
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "models/base_model.abc");
        std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", "skins/base0.dtx");
        std::snprintf(record.m_SkinNames[1], sizeof(record.m_SkinNames[1]), "%s", "skins/base1.dtx");
        if (g_pEngine) g_pEngine->ConsolePrint("Couldn't determine the team");
    }
    if (m_hObject == nullptr) return;
    // The record is filled with the object's present position and rotation, so it describes the
    // character where it stands and not at the record's default placement.
    g_pEngine->GetObjectPos(m_hObject, &record.m_Pos);
    g_pEngine->GetObjectRotation(m_hObject, &record.m_Rotation);
    if (g_pEngineCommon) g_pEngineCommon->SetObjectFilenames(m_hObject, &record);
    // The new model has other nodes: bind afresh. The head bias is the view
    // the clients were last sent, which they keep through the change.
    if (m_pNodeControl) {
        // The bias is read before ResetState and written back after the new model is bound; in any
        // other order the reset could not be undone.
        const float bias = m_pNodeControl->GetNodeBias();
        m_pNodeControl->ResetState();
        m_pNodeControl->BindModel(this);
        m_pNodeControl->SetNodeBias(bias);
    }
}

bool Actor::CanWearArmour(uint32_t type) const {
    // Types beyond these would index the coverage and price tables.
    if (type > 2 && type != kArmourNone) return false;
    // Classes 0, 2 and 5 may wear types 1 and 2, classes 1, 3 and 4 types 0 and 1. Any other
    // specialty may wear all three types or none at all.
    switch (m_Specialty) {
        case 0: case 2: case 5:
            return type != kArmourNone && type != 0;
        case 1: case 3: case 4:
            return type != kArmourNone && type != 2;
        default:
            return true;
    }
}

// Returns 0 and changes nothing when the class may not wear the type. On success it clears
// m_ArmourBought, so a caller that sells armour has to set that mark after this call; set before,
// it would be lost.
int32_t Actor::SetArmour(uint32_t type) {
    if (!CanWearArmour(type)) return 0;
    m_ArmourType = type;
    m_ArmourBought = 0;
    const float scale = (m_pClassRow != nullptr && type <= 2) ? m_pClassRow->m_SpeedScales[type] : 1.0f;
    if (m_pClassRow) {
        PlayerClassTable::ScaleSpeeds(scale, m_pClassRow->m_SpeedMatrix, m_SpeedMatrix);
        if (m_pMovement) m_pMovement->SetSpeedMatrix(m_SpeedMatrix);
    }
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(type));
            // The client is sent the scale itself, next to the type, and can apply it to the class
            // speeds it got from SetSpecialty.
            message->WriteFloat(scale);
            SendServerMessage(message, MID_ACTOR_164, m_hClient, 0x80);
        }
    }
    return 1;
}

void Actor::SetClient(ClientHandle client) {
    m_hClient = client;
    m_ClientId = client && g_pEngine ? g_pEngine->GetClientId(client) : 0;
}

// Makes only the helpers that are still null, so a second call keeps the existing ones, but it
// resets team, life state and round fields each time. A team given before this call is lost.
void Actor::CreateControllers() {
    m_SpawnRotation = Rotation();  // identity
    m_pCountdown = nullptr;
    // The nothrow form gives null when memory runs out, which is why the helpers are tested before
    // use here and in the other methods.
    if (m_pMovement == nullptr) m_pMovement = new (std::nothrow) PlayerMovement();
    if (m_pAnimController == nullptr) m_pAnimController = new (std::nothrow) AnimController();
    if (m_pVolumeQuery == nullptr) m_pVolumeQuery = new (std::nothrow) VolumeQuery();
    if (m_pNodeControl == nullptr) m_pNodeControl = new (std::nothrow) CharacterNodeControl();
    if (m_pMovement && m_hObject) m_pMovement->Init(m_hObject);
    if (m_pMovement && m_pClassRow) m_pMovement->SetSpeedMatrix(m_SpeedMatrix);
    if (m_hObject && g_pEngineCommon) {
        uint32_t flags = 0;
        // The present flags are read first so that the write adds bit 0x2 and keeps the others.
        g_pEngineCommon->GetObjectFlags(m_hObject, 0, &flags);
        g_pEngineCommon->SetObjectFlags(m_hObject, 0, flags | 0x2);
    }
    m_Team = -1;
    m_pTeamObject = nullptr;
    m_LifeState = 0;
    m_SpawnFlag = 0;
    m_RoundFlag = 0;
    m_FirstRound = 1;
}

// Each pointer is set to null after its delete, so a second call deletes nothing twice and
// CreateControllers can build the helpers again. The destructor relies on this when Release has
// already run.
void Actor::Release() {
    m_RoundFlag = 0;
    m_FirstRound = 1;
    m_Followers.Clear();
    // The countdown timer is only forgotten, not deleted: this class does not own it.
    m_pCountdown = nullptr;
    m_LifeState = 0;
    m_Team = -1;
    m_pTeamObject = nullptr;
    delete m_pMovement;
    m_pMovement = nullptr;
    if (m_pAnimController) m_pAnimController->Term();
    delete m_pAnimController;
    m_pAnimController = nullptr;
    delete m_pVolumeQuery;
    m_pVolumeQuery = nullptr;
    delete m_pNodeControl;
    m_pNodeControl = nullptr;
    m_DamageDecals.Release();
}

// Breaks the ties to the other players but keeps the team, the player index and the items in their
// slots. ResetLinks goes further and gives those up too.
void Actor::ClearLinks() {
    m_RoundFlag = 0;
    for (CharacterBase* other = ObjectLists::NextPlayer(nullptr); other; other = ObjectLists::NextPlayer(other)) {
        if (auto* actor = dynamic_cast<Actor*>(other); actor && actor != this) {
            // Follower lists are cleared by object handle, so m_hObject must still hold this
            // character's handle when the walk runs.
            actor->m_Followers.Remove(m_hObject);
            actor->ForgetAttacker(this);
            actor->ForgetCharacter(this);
        }
    }
    m_Followers.Clear();
    // The items stay in their slots; their models leave the character and the world.
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
        ItemBase* item = m_Inventory.GetItem(slot);
        if (item == nullptr || g_pEngine == nullptr) continue;
        // The item in the current slot hangs in the hand and the others hang at body sockets, so
        // each kind needs its own way off the character.
        if (slot == m_Inventory.GetCurrentSlot())
            m_Inventory.DetachFromHand(slot);
        else
            m_Inventory.TakeFromBodySocket(slot);
        if (AttachmentHandle rest = item->GetHandAttachment()) {  // a worn device's eye attachment
            g_pEngine->RemoveAttachment(rest);
            item->SetHandAttachment(nullptr);
        }
        // Only the engine object goes; the ItemBase stays in its slot and remains owned by the
        // inventory.
        if (item->m_hObject) g_pEngine->RemoveObject(item->m_hObject);
    }
}

void Actor::ResetRoundState() {
    m_pCountdown = nullptr;
    m_CountdownToSend = 0;
    m_Falling = 0;
    m_Landed = 0;
    m_GibFlag = 0;
    m_PainSoundTime = 0.0f;
    m_Inventory.ResetForRound();
}

void Actor::ResetLinks() {
    if (m_pNodeControl) m_pNodeControl->ResetState();
    for (CharacterBase* other = ObjectLists::NextPlayer(nullptr); other; other = ObjectLists::NextPlayer(other)) {
        if (auto* actor = dynamic_cast<Actor*>(other); actor && actor != this) {
            actor->m_Followers.Remove(m_hObject);
            actor->ForgetAttacker(this);
            actor->ForgetCharacter(this);
        }
    }
    m_Followers.Clear();
    // Items go while the character still has its team, index and engine object, which are given up
    // in the steps below.
    RemoveAllItems();
    // Grenades already thrown live on without their thrower, so they have to drop their pointer to
    // him here.
    for (GrenadeBase* grenade = ObjectLists::NextGrenade(nullptr); grenade; grenade = ObjectLists::NextGrenade(grenade))
        grenade->ForgetCharacter(this);
    if (m_pTeamObject) {
        m_pTeamObject->RemovePlayer(this);
        m_pTeamObject = nullptr;
        m_Team = -1;
    }
    SetPlayerIndex(-1);
    // The object is removed last because the walks above look it up by its handle in the other
    // players' follower lists.
    if (m_hObject && g_pEngine) g_pEngine->RemoveObject(m_hObject);
}

// Empties the slots: objective items other than the defusing kit are dropped to the floor, and the
// rest leave the world.
void Actor::RemoveAllItems() {
    for (int32_t slot = 0; slot < 11; ++slot) {
        ItemBase* item = m_Inventory.RemoveItem(slot);
        if (item == nullptr) continue;
        // The defusing kit belongs to its defuser alone: it goes with him, never to the floor.
        if (static_cast<uint32_t>(item->GetKind()) == kItemKindObjective && item->GetItemId() != ITEM_C4_DIFFUSE_BOMB) {
            // The owner is set only for the length of the drop and then cleared, so that the item
            // on the floor does not point to a character who may be gone.
            item->SetOwner(this);
            item->DropToFloor();
            item->SetOwner(nullptr);
        } else if (g_pEngine) {
            item->RemoveFromWorld();
        }
    }
}

void Actor::SendModelObject() {
    if (!g_pEngine) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteObject(m_hObject);
        SendServerMessage(message, MID_MODEL_OBJECT, nullptr, 0x80);
    }
    if (m_hObject) {
        // The player index goes out a second time in a message tied to the object itself. Its id
        // is written as the first byte because this kind of message takes no id when it is sent.
        if (EngineMessage* effect = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
            effect->WriteByte(MID_MODEL_OBJECT);
            effect->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
            g_pEngine->EndMessage(effect);
        }
    }
}

void Actor::GetViewAngles(float* pitch, float* yaw) const {
    if (pitch) *pitch = m_Pitch;
    if (yaw) *yaw = m_Yaw;
}

void Actor::AddFrag() {
    ++m_Frags;
    OnScoreChanged();
}

void Actor::RemoveFrag() {
    // The count has no lower bound: a player at 0 goes to -1.
    --m_Frags;
    OnScoreChanged();
}

void Actor::StripInventory() {
    RemoveAllItems();
    // The dead and the intel officer lose their items too, but get no restock mark.
    if (IsAlive() && m_Specialty != kSpecialtyIntelOfficer) {
        m_RestockFlag = 1;
        m_CommandFlags = 0;
    }
}

// In the first round the amount is ignored and the class's start cash replaces what the player
// has: with 500 in hand, a start cash of 2000 and an amount of 300 he gets 2000, not 2300. The
// flag is not cleared here, so a second call in that round sets the same sum again.
void Actor::GiveRoundCash(int32_t amount) {
    if (m_FirstRound == 1 && m_pClassRow != nullptr) {
        SetCash(m_pClassRow->m_StartCash);
        return;
    }
    AddCash(amount);
}

void Actor::SetCash(int32_t value) {
    m_Cash = value;
    if (g_pServerLog) g_pServerLog->LogCashEvent(kEventSetCash, this, value);
    // The client is shown cash plus credit while m_Cash and the log hold cash alone: cash 1000
    // with credit 200 is sent as 1200.
    SendCashMessage(MID_CASH_TOTAL, SaturatingAdd(m_Cash, m_CashCredit));
}

void Actor::AddCash(int32_t amount) {
    if (m_Specialty == kSpecialtyVip) return;
    // The sum really added is logged and sent, which differs from the amount asked when a limit
    // cuts it.
    const int32_t added = AddToCash(amount);
    if (g_pServerLog) g_pServerLog->LogCashEvent(kEventAddCash, this, added);
    SendCashMessage(MID_CASH_ADD, added);
}

// Silent towards the log only: the client still gets the message. Unlike AddCash it does not leave
// out the VIP.
void Actor::AddCashSilently(int32_t amount) { SendCashMessage(MID_CASH_ADD, AddToCash(amount)); }

// The log names what was taken; the client is told what was asked.
void Actor::SubtractCash(int32_t amount) {
    const int32_t old = m_Cash;
    // With 300 in hand and 500 asked, the cash ends at 0, the log gets 300 and the client is told
    // 500. The cast to 64 bits comes before the minus sign, since negating INT32_MIN in 32 bits
    // would overflow.
    m_Cash = std::max(SaturatingAdd(m_Cash, -static_cast<int64_t>(amount)), 0);
    if (g_pServerLog) g_pServerLog->LogCashEvent(kEventSubCash, this, old < amount ? old : amount);
    SendCashMessage(MID_CASH_SUBTRACT, amount);
}

// The result is what was really added: the client adds it to its own count.
// A negative amount (a level's negative pay) takes at most what there is, as
// a subtraction does: the client and the HUD never count below 0.
int32_t Actor::AddToCash(int32_t amount) {
    const int32_t old = m_Cash;
    m_Cash = SaturatingAdd(m_Cash, amount);
    // With 300 in hand and -500 added, the sum of -200 is raised to 0 and the result is -300. Cash
    // that was already negative, say -50, stays at -50 and the result is 0, so a negative amount
    // never raises it.
    if (amount < 0) m_Cash = std::max(m_Cash, std::min(old, 0));
    return m_Cash - old;
}

void Actor::SendCashMessage(uint8_t id, int32_t value) {
    if (!m_hClient) return;
    if (EngineMessage* message = NewServerMessage()) {
        // A negative sum, as AddToCash can return, travels as its unsigned bit pattern and has to
        // be read back as a signed number.
        message->WriteDWord(static_cast<uint32_t>(value));
        SendServerMessage(message, id, m_hClient, 0x81);
    }
}

namespace {

// The price of an attachment bit on a gun: the one row the gun's own row
// offers for that bit (several rows share a bit).
int32_t OfferedAttachmentPrice(const GunInfo* gun, uint32_t bit) {
    if (gun == nullptr) return 0;
    for (uint8_t id : gun->m_OfferedAttachments) {
        // 255 marks an unused place in the gun's list of offers.
        if (id == 255) continue;
        for (const AttachmentInfo& row : g_AttachmentInfoRows)
            if (row.m_Id == id && row.m_Bit == bit) return row.m_Price;
    }
    return 0;
}

}  // namespace

int32_t Actor::GetItemValue(const ItemBase* item) {
    if (item == nullptr) return 0;
    if (auto* gun = dynamic_cast<const GunBase*>(item)) {
        // Gun and attachments are priced apart: a gun that was not bought counts 0, yet
        // attachments bought for it still count.
        int32_t value = item->IsBought() ? GunTable::GetPrice(item->GetItemId()) : 0;
        // An attachment counts only when it is both on the gun now and marked as bought.
        const uint32_t bought = gun->m_AttachmentWord & item->GetBoughtAttachments();
        // The loop ends when the single bit is shifted out of the 32-bit word and leaves 0, after
        // all 32 bits have been tried.
        for (uint32_t bit = 1; bit != 0; bit <<= 1)
            if (bought & bit) value += OfferedAttachmentPrice(GunTable::Get(item->GetItemId()), bit);
        return value;
    }
    if (!item->IsBought()) return 0;
    const auto* equipment = dynamic_cast<const EquipItemBase*>(item);
    if (equipment && equipment->IsSpentCounted()) return 0;
    const int32_t category = item->GetKind();
    if (category < 1 || category > 3) return 0;
    const EquipmentInfo* row = EquipmentTable::GetById(item->GetItemId());
    if (row == nullptr || (row->m_Flags & 0x100000) == 0) return 0;
    // Part used (a grenade of the pair thrown, a charge placed), it is worth
    // the uses it has left: the whole price would pay for the ones gone.
    const int32_t full = row->m_Uses;
    // The price is multiplied before the division so that the fraction is not lost: price 300 with
    // 1 of 2 uses left gives 300 * 1 / 2 = 150. The test for full > 0 also keeps the division from
    // a zero divisor.
    if (equipment && equipment->IsUseCounted() && full > 0 && equipment->m_Uses < full)
        return row->m_Price * std::max(equipment->m_Uses, 0) / full;
    return row->m_Price;
}

int32_t Actor::GetArmourRefund() const {
    const int32_t price = GameServerShell::GetArmourPrice(static_cast<int32_t>(m_ArmourType));
    // Armour that was bought is worth its price. Armour that was not is worth no more than the
    // class's own: wearing a type priced 800 in a class whose own costs 500 gives 500.
    if (m_ArmourBought) return price;
    if (m_pClassRow == nullptr) return 0;
    return std::min(price, GameServerShell::GetArmourPrice(static_cast<int32_t>(m_pClassRow->m_DefaultArmour)));
}

int32_t Actor::GetInventoryValue() const {
    int32_t value = 0;
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) value += GetItemValue(m_Inventory.GetItem(slot));
    // Bought armour counts only as the step up from the cheaper type the class may wear. For
    // classes 0, 2 and 5 that is type 2 less type 1, for 1, 3 and 4 type 1 less type 0: prices of
    // 1000 and 650 add 350. A bought cheaper type adds nothing.
    if (!m_ArmourBought) return value;
    if ((m_Specialty == 0 || m_Specialty == 2 || m_Specialty == 5) && m_ArmourType == 2)
        value += GameServerShell::GetArmourPrice(2) - GameServerShell::GetArmourPrice(1);
    else if ((m_Specialty == 1 || m_Specialty == 3 || m_Specialty == 4) && m_ArmourType == 1)
        value += GameServerShell::GetArmourPrice(1) - GameServerShell::GetArmourPrice(0);
    return value;
}

void Actor::ClearBoughtMarks() {
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot)
        if (ItemBase* item = m_Inventory.GetItem(slot)) item->ClearBoughtMarks();
    m_ArmourBought = 0;
}

int32_t Actor::TakeInventoryValue() {
    // The value must be read before the marks are cleared, as it is worked out from them. Clearing
    // them keeps the same goods from being paid for twice.
    const int32_t value = GetInventoryValue();
    ClearBoughtMarks();
    return value;
}

int32_t Actor::PayBackInventory() {
    const int32_t value = TakeInventoryValue();
    // In a first round GiveRoundCash sets the start cash and drops this value, though the marks
    // are already cleared and the value is still returned.
    GiveRoundCash(value);
    return value;
}

void Actor::SetSpawnFlag(int32_t value) {
    // The client is told only of a change, and the VIP's client not at all; the field is stored in
    // every case.
    if (m_hClient && value != m_SpawnFlag && m_Specialty != kSpecialtyVip) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(value));
            SendServerMessage(message, MID_SPAWN_FLAG, m_hClient, 0x80);
        }
    }
    m_SpawnFlag = value;
}

// The rotation's forward vector is clamped to acos's domain: a rotation a
// little off unit length must not turn pitch and yaw into NaN.
void Actor::SetSpawnRotation(const Rotation& rotation) {
    m_SpawnRotation = rotation;
    // Without the math interface the rotation is still stored, but pitch and yaw keep their old
    // values.
    if (g_pEngineMath) UTIL_RotationToPitchYaw(rotation, &m_Pitch, &m_Yaw);
}

// Moves the character and stops it, leaving its view alone; Teleport also turns it. OnPositionSent
// runs for a character without a client too.
void Actor::SetPosition(const Vector3& position) {
    m_Position = position;
    m_Velocity = Vector3();
    if (m_hObject) {
        g_pEngine->SetObjectPos(m_hObject, position);
        if (g_pEnginePhysics) g_pEnginePhysics->SetVelocity(m_hObject, m_Velocity);
    }
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteVector(position);
            SendServerMessage(message, MID_SET_POSITION, m_hClient, 1);
        }
    }
    OnPositionSent(position);
}

void Actor::Teleport(const Vector3& position, const Rotation& rotation) {
    // Comes first because it works out m_Pitch and m_Yaw, which the view message below sends.
    SetSpawnRotation(rotation);
    m_Position = position;
    m_Velocity = Vector3();
    if (m_hObject) {
        if (g_pEnginePhysics) g_pEnginePhysics->SetVelocity(m_hObject, m_Velocity);
        g_pEngine->SetObjectPos(m_hObject, position);
        g_pEngine->SetObjectRotation(m_hObject, rotation);
    }
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteVector(position);
            SendServerMessage(message, MID_SET_POSITION, m_hClient, 0);
        }
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteVector(Vector3(m_Pitch, m_Yaw, 0.0f));
            SendServerMessage(message, MID_SET_VIEW, m_hClient, 0);
        }
    }
    OnPositionSent(position);
}

void Actor::ResetScore() {
    m_Frags = m_Deaths = m_Assists = m_TeamKills = m_CivilianKills = 0;
    m_RoundFlag = 0;
    m_FirstRound = 1;
    // m_FirstRound was set to 1 just above, so for a character with a class this sets the start
    // cash and does not add 0.
    GiveRoundCash(0);
    if (m_pClassRow == nullptr) return;
    m_ArmourType = m_pClassRow->m_DefaultArmour;
    ApplyArmourScale();
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(m_Specialty));
            for (float value : m_pClassRow->m_SpeedMatrix) message->WriteFloat(value);
            SendServerMessage(message, MID_CLASS_SPEEDS, m_hClient, 0x80);
        }
    }
    // Sent after the class speeds, so the client has the unscaled matrix before the scale for it
    // arrives. The call also clears the bought mark.
    SetArmour(m_ArmourType);
}

float Actor::GetPing() const {
    float seconds = 0.0f;
    if (m_hClient && g_pEngine) g_pEngine->GetClientPing(m_hClient, &seconds);
    return seconds;
}

void Actor::SetCountdown(GameTimer* timer) {
    m_pCountdown = timer;
    // A countdown that cannot be told now goes out from the player's update once it runs.
    const bool tellNow = m_hClient != nullptr && timer != nullptr && timer->m_Active;
    // A running timer with a client is sent at once and leaves 0. A timer that is not running, or
    // a character without a client, leaves 1 for later. A null timer leaves 0, as there is nothing
    // to send.
    m_CountdownToSend = timer != nullptr && !tellNow ? 1 : 0;
    if (m_hClient == nullptr) return;
    if (tellNow) SendTimerToClient(timer->GetSecondsLeft());
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteFloat(ScenarioMgr::GetSecondsLeftToShow());
        SendServerMessage(message, MID_COUNTDOWN_TIME, m_hClient, 0x80);
    }
}

void Actor::SetCountdownSeconds(float seconds) {
    // The seconds stand alone with no timer behind them, so an earlier timer and its pending send
    // are dropped; otherwise it could later replace the time sent here.
    m_pCountdown = nullptr;
    m_CountdownToSend = 0;
    if (m_hClient == nullptr) return;
    SendTimerToClient(seconds);
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteFloat(ScenarioMgr::GetSecondsLeftToShow());
        SendServerMessage(message, MID_COUNTDOWN_TIME, m_hClient, 0x80);
    }
}

void Actor::SendTimerToClient(float seconds) {
    if (m_hClient == nullptr) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteFloat(seconds);
        SendServerMessage(message, MID_SPAWN_WAIT_TIME, m_hClient, 0x80);
    }
}

// The duration word holds at most 65535 ms; a longer action is cut, not wrapped.
void Actor::SendTimedAction(float seconds, uint32_t value) {
    if (m_hClient == nullptr) return;
    float ms = seconds * 1000.0f;
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 as negative
    // times do. Converting NaN or a value out of range to a 16-bit integer would be undefined.
    if (!(ms > 0.0f)) ms = 0.0f;
    if (ms > 65535.0f) ms = 65535.0f;
    const uint16_t duration = static_cast<uint16_t>(ms);
    const uint16_t word = static_cast<uint16_t>(value);
    // Tested after the narrowing, so an action under 1 ms or a value whose low 16 bits are 0, such
    // as 0x10000, sends nothing. 1.5 seconds goes out as 1500 and 70 seconds as 65535.
    if (duration == 0 || word == 0) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteWord(duration);
        message->WriteWord(word);
        SendServerMessage(message, MID_TIMED_ACTION, m_hClient, 1);
    }
}

void Actor::SetTagWord(int32_t value) {
    m_TagWord = value;
    m_NextCameraSwitch = 0.0f;
}

void Actor::ShareVisibility(ObjectHandle object) {
    if (!m_hObject || !object || !g_pEngine) return;
    // Only the UF_USABLE bit is taken from the character, and the same bit is given as the mask,
    // so a cleared bit is passed on as well as a set one.
    const uint32_t bit = g_pEngine->GetObjectUserFlags(m_hObject) & UF_USABLE;
    ChangeUserFlags(object, bit, UF_USABLE);
}


