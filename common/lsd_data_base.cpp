/*
 * Bounds-checked access to a kind and value pair per index: a write outside 0-35 is dropped, and a
 * read there gives 0, as a cleared entry does.
 */
#include "common/lsd_data_base.h"

void LSDDataBase::Clear() {
    for (Entry& entry : m_Entries) entry = Entry();
}

void LSDDataBase::SetValue(int32_t index, int32_t value) {
    if (IsEntry(index)) m_Entries[index].m_Value = value;
}

void LSDDataBase::SetSource(int32_t index, int32_t kind) {
    if (IsEntry(index)) m_Entries[index].m_Kind = kind;
}

int32_t LSDDataBase::GetKind(int32_t index) const { return IsEntry(index) ? m_Entries[index].m_Kind : 0; }

int32_t LSDDataBase::GetValue(int32_t index) const { return IsEntry(index) ? m_Entries[index].m_Value : 0; }
