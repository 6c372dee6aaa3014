/*
 * Binds the fixed attachment rows to a table and localises their names. AttachmentInfo::Init
 * points the table at the shared g_AttachmentInfoRows array, so bound tables work on the same rows
 * rather than on copies; the client build also puts the icon handles there. Find searches a bound
 * table, ReleaseIcons hands the icons back before it unbinds, and Init can then bind the table
 * again.
 */
#include "common/attachment_table.h"

#include <cstring>

#include "common/engine_binding.h"
#include "common/util.h"

namespace {

// Set until the names have been localised; they stay localised for the
// module's lifetime even when a table is unbound and bound again.
bool s_bNamesPending = true;

// The name field is both lookup key and output, so a second run would look up the translated text.
// A failed lookup keeps the key.
void LocaliseName(AttachmentInfo& row) {
    StringHandle text = UTIL_LoadString(row.m_Name);
    if (text == nullptr) return;
    std::strncpy(row.m_Name, g_pEngine->GetHStringText(text), AttachmentInfo::kMaxNameLength);
    // strncpy writes no terminator when the text fills all 59 characters; index 59 still lies
    // inside the 62-byte field.
    row.m_Name[AttachmentInfo::kMaxNameLength] = '\0';
    g_pEngine->FreeHString(text);
}

#if defined(KN_CLIENT_BUILD)
void LoadIcon(AttachmentInfo& row) {
    row.m_hIcon = nullptr;
    if (g_pEngineTexture == nullptr) return;
    TextureHandle icon = nullptr;
    if (g_pEngineTexture->CreateTextureFromFile(&icon, row.m_IconPath) == RESULT_OK && icon != nullptr) {
        row.m_hIcon = icon;
    } else if (row.m_IconPath[0] != '\0') {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("core", "AttachmentInfo::Init: Couldn't load attachment icon texture \"%s\"\n",
                               row.m_IconPath);
    }
}
#endif

}  // namespace

void AttachmentInfo::Init(AttachmentTable* table) {
    if (table == nullptr || table->m_pRows != nullptr) return;
    table->m_pRows = g_AttachmentInfoRows;
    table->m_Count = AttachmentTable::kRowCount;

    for (uint32_t i = 0; i < table->m_Count; ++i) {
        AttachmentInfo& row = table->m_pRows[i];
        if (s_bNamesPending) LocaliseName(row);
#if defined(KN_CLIENT_BUILD)
        LoadIcon(row);
#endif
    }
    s_bNamesPending = false;
}

bool AttachmentInfo::NamesPending() { return s_bNamesPending; }

const AttachmentInfo* AttachmentTable::Find(int32_t id) const {
    if (m_pRows == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_Count; ++i) {
        if (static_cast<int32_t>(m_pRows[i].m_Id) == id) return &m_pRows[i];
    }
    return nullptr;
}

#if defined(KN_CLIENT_BUILD)
void AttachmentTable::ReleaseIcons() {
    if (m_pRows != nullptr) {
        for (uint32_t i = 0; i < m_Count; ++i) {
            AttachmentInfo& row = m_pRows[i];
            if (row.m_hIcon == nullptr) continue;
            if (g_pEngineTexture != nullptr) g_pEngineTexture->ReleaseTexture(row.m_hIcon);
            // Cleared even without a texture interface, so the shared row keeps no old handle.
            row.m_hIcon = nullptr;
        }
    }
    Reset();
}
#endif

void AttachmentTable::Reset() {
    m_pRows = nullptr;
#if defined(KN_CLIENT_BUILD)
    m_Count = 0;
#endif
}
