/*
 * Ties an item's id to its kind and table row and resets its state when it has no row. SetItemId
 * leads an id without a row to ClearItem, and Hide goes there too after dropping the row itself.
 * ItemObject hides the difference between the builds, so SetItemId and ClearItem need not know
 * whether they change a client model or a server world object.
 */
#include "common/item_base.h"

#include <cstdio>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "common/util.h"

#if defined(KN_CLIENT_BUILD)

ItemBase::ItemBase(bool createModel) {
    if (createModel) CreateModel();
}

ItemBase::~ItemBase() {
    if (m_hModel != nullptr) {
        g_pEngine->RemoveObject(m_hModel);
        m_hModel = nullptr;
    }
}

void ItemBase::SetOwner(CharacterBase* owner) { m_pOwner = owner; }

void ItemBase::CreateModel() {
    ObjectCreateRecord record;
    record.m_ObjectType = 1;  // model
    record.m_Flags = 0xC0;
    record.m_Flags2 = 0x20;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/default.abc");
    std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", "/skins/default.dtx");
    // An existing model keeps its object and only gets the default files, so a repeat call does
    // not leave a second object behind.
    if (m_hModel == nullptr) {
        m_hModel = g_pEngine->CreateObject(&record);
    } else {
        g_pEngineCommon->SetObjectFilenames(m_hModel, &record);
    }
    if (m_hModel == nullptr) return;
    g_pEngine->SetObjectClientFlagWord(m_hModel, g_pEngine->GetObjectClientFlagWord(m_hModel) | 0x4);
    g_pEngine->SetObjectUserFlags(m_hModel, UF_SOLID_MODEL);
}

ObjectHandle ItemBase::ItemObject() const { return m_hModel; }

#else

ObjectHandle ItemBase::ItemObject() const { return m_hObject; }

#endif

void ItemBase::SetItemId(uint32_t id) {
    m_Kind = ItemKindOfId(id);
    m_TableIndex = ItemRowOfId(id);
    // Id 200, for instance, has kind 5 and row 255 and empties the item; id 70 has kind 1 and row
    // 6.
    if (m_TableIndex == kItemNoRow) {
        ClearItem();
        return;
    }
#if defined(KN_SERVER_BUILD)
    ObjectHandle object = ItemObject();
    if (object == nullptr) return;
    g_pEngine->SetDeactivationMode(object, 0);
    const uint32_t userFlags = g_pEngine->GetObjectUserFlags(object);
    if ((userFlags & UF_USABLE) == 0) g_pEngine->SetObjectUserFlags(object, userFlags | UF_USABLE);
#endif
}

void ItemBase::Hide() {
    // ClearItem leaves the row alone, so it is set here; GetItemId then gives 255 whatever kind is
    // still stored.
    m_TableIndex = kItemNoRow;
    ClearItem();
}

void ItemBase::ClearItem() {
    m_Present = 0;
    m_Droppable = 0;
    m_pOwner = nullptr;
#if defined(KN_SERVER_BUILD)
    m_hOwnerObject = nullptr;
#endif
    ObjectHandle object = ItemObject();
#if defined(KN_CLIENT_BUILD)
    m_pSpawner = nullptr;
    ChangeObjectFlags(object, 0, 0, OF_VISIBLE);
#else
    // A spawner's item keeps its link so that taking it later marks the spawner due.
    if (object != nullptr) {
        ChangeUserFlags(object, 0, UF_USABLE);
        g_pEngine->SetDeactivationMode(object, 1);
    }
#endif
}

float ItemBase::Activate() {
    m_Active = 1;
    return 0.0f;
}

float ItemBase::Deactivate() {
    m_Active = 0;
    return 0.0f;
}
