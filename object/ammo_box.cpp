#include "object/ammo_box.h"

#include <cstdio>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/server_utils.h"

namespace {

constexpr uint8_t kWorldModelType = 2;
constexpr uint32_t kBoxObjectFlags = 0x2101;
constexpr uint32_t kRefillFlags = 0x80;
constexpr uint32_t kMaxTargets = 32;
constexpr float kFirstUpdateDelay = 0.001f;

PropertyDefinition g_AmmoBoxProps[] = {
    NoProperty(),
    LongProperty("TriggerMask", 0, 0x60),
    BoolProperty("TM_Use", false, 0x40),
    BoolProperty("TM_ActorTouch", false, 0x40),
    BoolProperty("TM_NActorTouch", false, 0x40),
    BoolProperty("TM_PlayerTouch", false, 0x40),
    LongProperty("Weapon", 0, 0xA0),
    BoolProperty("Primary", true, 0x80),
    BoolProperty("Secondary", true, 0x80),
    BoolProperty("Sidearm", true, 0x80),
    TextProperty("Trigger", 0x2000),
};

// One more clip while the spare rounds stay below a new gun's reserve.
bool AddClip(GunBase* gun) {
    const GunInfo* row = GunTable::Get(gun->GetItemId());
    if (!row) return false;
    const bool extended = (gun->m_AttachmentWord & kAttachMagazineA) != 0;
    const int32_t clips = extended ? row->m_ClipsExt : row->m_ClipsStd;
    const int32_t rounds = extended ? row->m_RoundsExt : row->m_RoundsStd;
    const int32_t spare = gun->m_Spare + rounds;
    if (spare >= (clips - 1) * rounds) return false;
    gun->m_Spare = spare;
    return true;
}

}  // namespace

ClassDefinition g_ClassDef_AmmoBox = MakeClassDefinition<AmmoBox>("AmmoBox", &g_ClassDef_BaseVirtual, 0, g_AmmoBoxProps);

AmmoBox::AmmoBox() : BaseVirtual(kWorldModelType) {}

// "Secondary" counts only when "Primary" was found too, "Sidearm" only when both were.
void AmmoBox::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    bool primary = true, secondary = true, sidearm = true;
    const bool hasPrimary = g_pEngine->GetPropBool("Primary", &primary) == RESULT_OK;
    if (hasPrimary) m_Primary = primary ? 1 : 0;
    const bool hasSecondary = hasPrimary && g_pEngine->GetPropBool("Secondary", &secondary) == RESULT_OK;
    if (hasSecondary) m_Secondary = secondary ? 1 : 0;
    if (hasSecondary && g_pEngine->GetPropBool("Sidearm", &sidearm) == RESULT_OK) m_Sidearm = sidearm ? 1 : 0;
    if (g_pEngine->GetPropString("Trigger", m_TriggerName, sizeof(m_TriggerName)) != RESULT_OK) m_TriggerName[0] = '\0';
    if (!record) return;
    record->m_Flags |= kBoxObjectFlags;
    std::snprintf(m_Name, sizeof(m_Name), "%s", record->m_Name);
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
}

void AmmoBox::OnInitialUpdate(uint32_t /*precreateBits*/) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
}

void AmmoBox::OnUpdate() {
    ResolveTarget();
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void AmmoBox::ResolveTarget() {
    if (!m_Resolve) return;
    m_Resolve = 0;
    ObjectHandle found[kMaxTargets] = {};
    // No name, no target: an empty name would match every unnamed object of the level.
    const uint32_t count = m_TriggerName[0] ? g_pEngine->FindNamedObjects(m_TriggerName, found, kMaxTargets) : 0;
    if (count > 0) {
        m_hTarget = found[0];
        if (count > 1) {
            g_pEngine->SetErrorLocation("object\\AmmoBox", 100);
            g_pEngine->ReportError("object",
                                   "AmmoBox::OnUpdate: The object %s found multiple targets named %s.\nOnly one is "
                                   "supported.\n",
                                   m_Name, m_TriggerName);
        }
    } else if (m_TriggerName[0] != '\0') {
        g_pEngine->SetErrorLocation("object\\AmmoBox", 96);
        g_pEngine->ReportError("object", "AmmoBox::OnUpdate: The object %s couldn't find the target named %s.\n", m_Name,
                               m_TriggerName);
    }
}

// The engine's touch reaches the box's own touch handler.
void AmmoBox::OnTouch(ObjectHandle other, uint32_t /*forceBits*/) { OnTouchedBy(other); }

void AmmoBox::OnTrigger(ObjectHandle sender) {
    if (m_Filter.CanTrigger()) Refill(sender);
}

void AmmoBox::OnActivate(ObjectHandle user) {
    if (m_Filter.CanUse()) Refill(user);
}

void AmmoBox::OnTouchedBy(ObjectHandle toucher) {
    if (m_Filter.CanTouch(toucher)) Refill(toucher);
}

// The message names the box's slots, refilled or not; a bot has no client to tell.
void AmmoBox::Refill(ObjectHandle object) {
    if (!object || !UTIL_IsCharacter(object)) return;
    auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object));
    if (!character) return;
    const uint8_t flags[3] = {m_Primary, m_Secondary, m_Sidearm};
    bool refilled = false;
    for (int32_t slot = INV_PRIMARY_WEAPON; slot <= INV_SIDEARM; ++slot) {
        if (!flags[slot]) continue;
        auto* gun = dynamic_cast<GunBase*>(character->GetInventoryItem(slot));
        if (gun && AddClip(gun)) refilled = true;
    }
    if (ClientHandle client = character->GetClient()) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>((m_Primary ? 0x4 : 0) | (m_Secondary ? 0x2 : 0) | (m_Sidearm ? 0x1 : 0)));
            SendServerMessage(message, MID_AMMOBOX_REFILL, client, kRefillFlags);
        }
    }
    if (!refilled) return;
    // A refill before the first update (an object updated earlier in the same
    // frame) looks the target up first: its trigger is not lost.
    ResolveTarget();
    // A round reset makes its round objects again while the box stays: a
    // target gone with the old round is looked up once more by its name.
    if (m_hTarget && !g_pEngine->HandleToObject(m_hTarget)) {
        ObjectHandle found[kMaxTargets] = {};
        m_hTarget = g_pEngine->FindNamedObjects(m_TriggerName, found, kMaxTargets) > 0 ? found[0] : nullptr;
    }
    UTIL_TriggerObject(m_hObject, m_hTarget);
}
