// How a bot uses objects for its task: walking up to a button, an item, a
// dropped gun or a hostage and using it (a progress button is held), planting
// the objective item, and walking to a planted bomb to defuse it.
#include <algorithm>
#include <cmath>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/item_base.h"
#include "common/util.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/buttons.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/server_utils.h"

namespace {

constexpr float kUseReach = 150.0f;
constexpr float kUseTolerance = 100.0f;  // as a player's use is allowed
constexpr float kUseRange = 600.0f;
constexpr float kBombReach = 100.0f;
constexpr float kFarAway = 268435456.0f;  // 2^28
constexpr float kButtonHold = 1.0f;
constexpr float kProgressSpare = 5.0f;
constexpr float kDefuseSpare = 0.2f;
constexpr float kSlowTurn = 0.05f;
constexpr int32_t kObjectiveSlot = 10;
constexpr int32_t kObjectiveKind = 4;
constexpr uint32_t kDefuseItem = 79;
constexpr double kRandomScale = 2.3283064365386963e-10;  // 2^-32

BaseClass* GameObject(ObjectHandle object) {
    return object && g_pEngine ? dynamic_cast<BaseClass*>(g_pEngine->HandleToObject(object)) : nullptr;
}

// The hold a progress button asks of this user: the expert's period for its expert specialty.
float HoldTimeFor(const ProgressButton& button, int32_t specialty) {
    return button.m_ExpertSpec != ProgressButton::kNoExpert && button.m_ExpertSpec == specialty ? button.m_ExpertPeriod
                                                                                               : button.m_Period;
}

bool IsDropped(const BaseClass* object) {
    for (BaseClass* dropped = ObjectLists::NextDroppedObject(nullptr); dropped;
         dropped = ObjectLists::NextDroppedObject(dropped))
        if (dropped == object) return true;
    return false;
}

bool CarriesDefuseKit(aiPlayer& bot) {
    const ItemBase* item = bot.m_Inventory.GetItem(kObjectiveSlot);
    return item && item->GetItemId() == kDefuseItem;
}

}  // namespace

int32_t aiPlayer::UseObject(ObjectHandle object) {
    BaseClass* game = GameObject(object);
    if (game == nullptr) return 0;
    m_hUseTarget = object;
    m_HoldsUseTarget = 0;
    if (const auto* item = dynamic_cast<EquipItemServer*>(game); item && item->GetOwner()) return 0;
    if (const auto* ai = dynamic_cast<aiPlayer*>(game); ai && GameObject(ai->m_hLeader)) return 0;
    const float now = ServerTime();
    if (const auto* progress = dynamic_cast<ProgressButton*>(game)) {
        m_ButtonPress = 1;
        m_UseUntil = now + HoldTimeFor(*progress, GetSpecialty()) + kProgressSpare;
    } else if (dynamic_cast<Button*>(game)) {
        m_ButtonPress = 1;
        m_UseUntil = now + kButtonHold;
    }
    g_pEngine->GetObjectPos(object, &m_UsePoint);
    m_UseDirection = FlatDirection(m_Position, m_UsePoint);
    m_UseClosest = kFarAway;
    if (FlatDistance(m_Position, m_UsePoint) > kUseRange) return 0;
    RaiseEvent(AIEVENT_USE_OBJECT);
    return 1;
}

void aiPlayer::OnStateUseObject() {
    BaseClass* game = GameObject(m_hUseTarget);
    if (game == nullptr) {  // gone on the way
        ApplyControls(nullptr, 1.0f);
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    const float distance = FlatDistance(m_Position, m_UsePoint);
    m_UseClosest = std::min(m_UseClosest, distance);
    if (distance >= kUseReach) {
        SetAction(ACTION_FORWARD);
        Vector3 direction = m_UseDirection;
        ApplyControls(UnitVector(&direction) ? &direction : nullptr, 1.0f);
        return;
    }
    Vector3 heading = m_UsePoint - m_EyePosition;
    const bool hasHeading = UnitVector(&heading);
    if (hasHeading) g_pEngineMath->RotationFromVectors(&m_AimRotation, heading, Vector3(0.0f, 1.0f, 0.0f));
    const ObjectHandle target = m_hUseTarget;
    if (auto* gun = dynamic_cast<GunServer*>(game)) {
        Vector3 at;
        g_pEngine->GetObjectPos(target, &at);
        if (IsDropped(gun) && (at - m_Position).Length() <= kUseReach) {
            UTIL_ActivateObject(m_hObject, target);
            m_WeaponSwitchPending = 0;
            // The first usable weapon, as after any pick-up: the best-weapon
            // choice would keep a knife or sidearm in hand.
            SelectFirstUsableWeapon();
        }
        m_hUseTarget = nullptr;
    } else if (dynamic_cast<BasicButton*>(game)) {
        if (m_ButtonPress) {
            UTIL_ActivateObject(m_hObject, target);
            m_ButtonPress = 0;
        }
        if (ServerTime() < m_UseUntil) {
            ApplyControls(hasHeading ? &heading : nullptr, 1.0f);
            return;
        }
        UTIL_DeactivateObject(m_hObject, target);
        aiWorldManager::AssignNextTask(this);
    } else {
        // Items and hostages are used (picked up, led); anything else only counts as held.
        auto* item = dynamic_cast<EquipItemServer*>(game);
        const bool used = item || dynamic_cast<aiPlayer*>(game);
        if (used) {
            // One carried or led off on the way is not where the bot came for
            // it: nothing is taken from afar, and the bot is let go.
            Vector3 at;
            g_pEngine->GetObjectPos(target, &at);
            if (!((at - m_EyePosition).Length() <= kUseReach + kUseTolerance)) {
                aiWorldManager::ReleaseBot(this);
                ApplyControls(nullptr, 1.0f);
                RaiseEvent(AIEVENT_DONE);
                return;
            }
        }
        // A hostage or VIP that took a leader on the way (a player used it
        // first) stays with him, as one already led is never gone for; one
        // that already follows this bot is not used again, which would let it go.
        const auto* character = dynamic_cast<aiPlayer*>(game);
        const BaseClass* leader = character ? GameObject(character->m_hLeader) : nullptr;
        m_HoldsUseTarget = leader == nullptr || leader == this;
        if (used && leader == nullptr) UTIL_ActivateObject(m_hObject, target);
        // An item somebody else took up on the way is not held: the next step
        // would take the bot on as its carrier.
        if (item && item->GetOwner() != this) m_HoldsUseTarget = 0;
        aiWorldManager::AssignNextTask(this);
    }
    ApplyControls(nullptr, 1.0f);
    RaiseEvent(AIEVENT_DONE);
}

// The use target is cleared before the walk stops, so that stopping (which
// drops the use target when hostages follow) does not come back here.
void aiPlayer::DropUseTarget() {
    BaseClass* game = GameObject(m_hUseTarget);
    const ObjectHandle target = m_hUseTarget;
    if (m_LifeState == 3 && dynamic_cast<EquipItemServer*>(game)) {
        m_Inventory.SelectSlot(kObjectiveSlot);
        DropItemInSlot(kObjectiveSlot);
        SetAction(ACTION_BIT_400000);
    }
    if (dynamic_cast<BasicButton*>(game)) UTIL_DeactivateObject(m_hObject, target);
    m_HoldsUseTarget = 0;
    m_hUseTarget = nullptr;
    StopAll();
    RaiseEvent(AIEVENT_DONE);
    if (m_LifeState == 3) SelectBestWeapon();
    ApplyControls(nullptr, 1.0f);
}

// The controller is given the item itself: queuing a stow and deploy here
// would, at the stow's end, put the first slot back in hand.
void aiPlayer::UseObjectiveItem() {
    m_Inventory.SelectSlot(kObjectiveSlot);
    ItemBase* item = nullptr;
    m_Inventory.GetCurrentItem(&item);  // an unusable item is taken out on the way
    if (item && m_pAnimController) m_pAnimController->SetItem(item->GetItemId(), item->GetKind());
    RaiseEvent(AIEVENT_USE_ITEM);
}

// Only a release ends this state: when the release had no object to drop,
// the end is raised here.
void aiPlayer::OnStateUseItem() {
    ItemBase* item = nullptr;
    const uint8_t slot = m_Inventory.GetCurrentItem(&item);
    if (item == nullptr || slot != kObjectiveSlot) {
        aiWorldManager::ReleaseBot(this);
        RaiseEvent(AIEVENT_DONE);
        ApplyControls(nullptr, 1.0f);
        return;
    }
    SetAction(ACTION_CROUCH);
    if (!aiWorldManager::IsBombPlanted()) SetAction(ACTION_FIRE);
    ApplyControls(nullptr, 1.0f);
}

void aiPlayer::StartDefuse() {
    if (dynamic_cast<GrenadeBase*>(GameObject(m_hUseTarget))) {
        m_hDefusedBomb = m_hUseTarget;
        m_Defusing = 0;
        m_DefuseGaveUp = 0;
        m_UseClosest = kFarAway;
        RaiseEvent(AIEVENT_THROW_GRENADE);
        return;
    }
    aiWorldManager::ReleaseBot(this);
    m_hDefusedBomb = nullptr;
    RaiseEvent(AIEVENT_DONE);
}

// Walks to the planted bomb, takes the kit to it and, once the kit's use time
// has passed, tries a wire only when the bomb would go off first; otherwise
// it gives up and only holds fire.
void aiPlayer::OnStateThrowGrenade() {
    auto* bomb = dynamic_cast<GrenadeBase*>(GameObject(m_hDefusedBomb));
    // A projectile's object outlives it (the pool keeps it): a bomb defused
    // (its fuse stopped), gone off or taken back is no bomb to defuse.
    if (bomb && (!bomb->IsLive() || bomb->GetKind() != GRENADE_BOMB || bomb->GetFuseEnd() == 0.0f)) bomb = nullptr;
    if (bomb == nullptr) {
        // Defused or gone off: the task ends with it. The release drops the
        // bomb held as the object to use and frees the task for the planners.
        m_hDefusedBomb = nullptr;
        aiWorldManager::ReleaseBot(this);
        ApplyControls(nullptr, 1.0f);
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    Vector3 at;
    g_pEngine->GetObjectPos(m_hDefusedBomb, &at);
    Vector3 heading = FlatDirection(m_Position, at);
    const bool hasHeading = UnitVector(&heading);
    const float now = ServerTime();
    if (m_DefuseGaveUp) {
        SetAction(ACTION_FIRE);
    } else if (m_Defusing && bomb->m_hCarrier == nullptr && bomb->m_FuseEnd != 0.0f && !CarriesDefuseKit(*this)) {
        // Nobody holds the running bomb's kit: the use was turned away (a
        // team-mate had it) or the kit went; the bot uses the bomb again
        // rather than crouch by it until it goes off.
        m_Defusing = 0;
    } else if (m_Defusing) {
        ItemBase* item = nullptr;
        m_Inventory.GetCurrentItem(&item);
        auto* kit = dynamic_cast<EquipItemServer*>(item);
        const EquipmentInfo* row = EquipmentTable::GetById(kDefuseItem);
        const float useTime = row ? row->m_Timer : 0.0f;
        if (kit && item->GetKind() == kObjectiveKind && now > m_DefuseStart + useTime + kDefuseSpare) {
            const float bombLeft = bomb->m_FuseEnd - now;
            const float kitLeft = kit->m_CountdownEnd - kit->m_Now;
            if (bombLeft < kitLeft) {
                SetAction(ACTION_FIRE);
                kit->TryDefuse(static_cast<int32_t>(std::trunc(4.0 * UTIL_Random() * kRandomScale)));
            } else {
                m_DefuseGaveUp = 1;
            }
        }
    } else {
        const float distance = (at - m_EyePosition).Length();
        if (distance > kBombReach) {
            m_UseClosest = std::min(m_UseClosest, distance);
            SetAction(ACTION_FORWARD);
        } else {
            UTIL_ActivateObject(m_hObject, m_hDefusedBomb);
            m_Defusing = 1;
            m_DefuseStart = now;
        }
    }
    SetAction(ACTION_CROUCH);
    ApplyControls(hasHeading ? &heading : nullptr, kSlowTurn);
}
