// A small list of object pointers that characters keep for their own
// bookkeeping (followers, recent attackers). Values are unique; nodes come
// one at a time as values arrive, from a store shared by every list (joining
// and leaving squads during play allocates nothing), and from the heap only
// once the store is used up.
#pragma once

#include <cstdint>

class PtrList {
public:
    PtrList() = default;
    ~PtrList() { Clear(); }
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    // Gives back every node.
    void Clear();
    // Nodes the shared store holds: enough for every character to be listed
    // several times over.
    static constexpr int32_t kStoreNodes = 256;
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

    static Node* TakeNode();
    static void GiveBack(Node* node);
    static Node s_StoreNodes[kStoreNodes];
    static Node* s_pFreeNodes;
    static int32_t s_FreshNodes;

    Node* m_pFirst = nullptr;
    uint32_t m_Unused[2] = {};  // stay 0
};
