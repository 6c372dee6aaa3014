// The life-signs detector's record of every client index: a kind and a value
// per index, given their meaning by the records built on it (the client's
// detector data, the server's per-team records).
#pragma once

#include <cstdint>

class LSDDataBase {
public:
    static constexpr int32_t kEntryCount = 36;

    struct Entry {
        int32_t m_Kind = 0;
        int32_t m_Value = 0;
    };

    LSDDataBase() = default;
    virtual ~LSDDataBase() = default;

    void Clear();
    // Indices come from messages: those outside 0-35 are ignored.
    void SetValue(int32_t index, int32_t value);
    virtual void SetSource(int32_t index, int32_t kind);
    // 0 for an index outside 0-35.
    int32_t GetKind(int32_t index) const;
    int32_t GetValue(int32_t index) const;

    Entry m_Entries[kEntryCount];

protected:
    static bool IsEntry(int32_t index) { return index >= 0 && index < kEntryCount; }
};
