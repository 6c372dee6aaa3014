// A small list of object pointers that characters keep for their own
// bookkeeping (followers, recent attackers). Values are unique; nodes are made
// one at a time as values arrive.
#pragma once

#include <cstdint>

class PtrList {
public:
    PtrList() = default;
    ~PtrList() { Clear(); }
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    // Frees every node.
    void Clear();
    // Appends the value unless it is already listed.
    void Insert(void* value);
    // Drops every node holding the value.
    void Remove(void* value);
    // The value before the first node holding `value`; null when that is the
    // first node or the value is absent.
    void* GetPrevious(const void* value) const;
    int32_t IndexOf(const void* value) const;  // -1 when absent
    int32_t Count() const;
    void* GetAt(int32_t position) const;  // null outside the list

private:
    struct Node {
        Node* m_pNext = nullptr;
        Node* m_pPrev = nullptr;
        void* m_pValue = nullptr;
    };

    Node* m_pFirst = nullptr;
    uint32_t m_Unused[2] = {};  // stay 0
};
