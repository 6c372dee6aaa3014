/*
 * Hands out character indices from one static array of bare pointers: Assign claims a slot by
 * linear scan, GetPlayer maps it back, and Release empties it for reuse.
 */
#include "object/client_index_table.h"

#include "common/character_base.h"
#include "common/engine_binding.h"

ClientIndexTable::Entry ClientIndexTable::s_Entries[kClientIndexCount];

void ClientIndexTable::Clear() {
    for (Entry& entry : s_Entries) entry = Entry();
}

uint8_t ClientIndexTable::Assign(CharacterBase* character, bool ai) {
    // With ai set the scan covers 24 to 35, so a full range never spills into the other.
    const int32_t first = ai ? kTeamClientIndexCount : 0;
    const int32_t end = ai ? kClientIndexCount : kTeamClientIndexCount;
    for (int32_t i = first; i < end; ++i) {
        if (s_Entries[i].m_Used) continue;
        s_Entries[i].m_Used = 1;
        s_Entries[i].m_pCharacter = character;
        return static_cast<uint8_t>(i);
    }
    if (g_pEngine) {
        g_pEngine->SetErrorLocation("object/GameServerShell", __LINE__);
        g_pEngine->ReportError("object", "\"%s\" couldn't assign client index\n",
                               character ? character->GetName() : "");
    }
    // 255 fails the range checks in Release and GetPlayer, so a failed assignment touches no entry
    // there.
    return kNoClientIndex;
}

void ClientIndexTable::Release(int32_t index, CharacterBase* character) {
    if (index < 0 || index >= kClientIndexCount) return;
    // A late release by a former holder must not evict the character now using this index.
    if (s_Entries[index].m_pCharacter != character) return;
    s_Entries[index] = Entry();
}

CharacterBase* ClientIndexTable::GetPlayer(int32_t index) {
    if (index < 0 || index >= kClientIndexCount || !s_Entries[index].m_Used) return nullptr;
    return s_Entries[index].m_pCharacter;
}
