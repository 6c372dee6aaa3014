/*
 * Keeps an ordered, doubly linked list of distinct pointers whose nodes come from one static array
 * shared by all lists. Insert gets its node from TakeNode, while Remove and Clear pass theirs to
 * GiveBack, which tells by address whether a node returns to the free chain or to the heap.
 * Lookups walk from the first node, so their cost grows with the length. Nothing here locks the
 * shared store.
 */
#include "object/ptr_list.h"

#include <functional>
#include <new>

// The shared store: nodes past s_FreshNodes were never handed out; given-back
// ones are chained through m_pNext from s_pFreeNodes.
PtrList::Node PtrList::s_StoreNodes[PtrList::kStoreNodes];
PtrList::Node* PtrList::s_pFreeNodes = nullptr;
int32_t PtrList::s_FreshNodes = 0;

PtrList::Node* PtrList::TakeNode() {
    // Given-back nodes are used before fresh ones, and the heap comes last; null is returned just
    // when that allocation fails.
    Node* node = s_pFreeNodes;
    if (node) s_pFreeNodes = node->m_pNext;
    else if (s_FreshNodes < kStoreNodes) node = &s_StoreNodes[s_FreshNodes++];
    else return new (std::nothrow) Node;
    *node = Node();
    return node;
}

void PtrList::GiveBack(Node* node) {
    // std::less orders any two pointers, which the built-in < does not promise for a heap node and
    // an array.
    const std::less<const Node*> before;
    if (before(node, s_StoreNodes) || !before(node, s_StoreNodes + kStoreNodes)) {
        delete node;
        return;
    }
    node->m_pNext = s_pFreeNodes;
    s_pFreeNodes = node;
}

void PtrList::Clear() {
    Node* node = m_pFirst;
    while (node) {
        // Read first, because GiveBack overwrites m_pNext or deletes the node.
        Node* next = node->m_pNext;
        GiveBack(node);
        node = next;
    }
    m_pFirst = nullptr;
    m_Unused[0] = m_Unused[1] = 0;
}

// A value that cannot get a node (store used up and out of memory) is not listed.
void PtrList::Insert(void* value) {
    // Ends as the tail: the duplicate check walks the whole list anyway, so no tail pointer is
    // kept.
    Node* last = nullptr;
    for (Node* node = m_pFirst; node; node = node->m_pNext) {
        if (node->m_pValue == value) return;
        last = node;
    }
    Node* added = TakeNode();
    if (!added) return;
    added->m_pValue = value;
    added->m_pPrev = last;
    if (last) last->m_pNext = added;
    else m_pFirst = added;
}

void PtrList::Remove(void* value) {
    Node* node = m_pFirst;
    while (node) {
        Node* next = node->m_pNext;
        if (node->m_pValue == value) {
            if (node->m_pPrev) node->m_pPrev->m_pNext = next;
            else m_pFirst = next;
            if (next) next->m_pPrev = node->m_pPrev;
            GiveBack(node);
        }
        node = next;
    }
}

void* PtrList::GetPrevious(const void* value) const {
    for (Node* node = m_pFirst; node; node = node->m_pNext)
        if (node->m_pValue == value) return node->m_pPrev ? node->m_pPrev->m_pValue : nullptr;
    return nullptr;
}

int32_t PtrList::IndexOf(const void* value) const {
    int32_t position = 0;
    for (Node* node = m_pFirst; node; node = node->m_pNext, ++position)
        if (node->m_pValue == value) return position;
    return -1;
}

int32_t PtrList::Count() const {
    int32_t count = 0;
    for (Node* node = m_pFirst; node; node = node->m_pNext) ++count;
    return count;
}

void* PtrList::GetAt(int32_t position) const {
    if (position < 0) return nullptr;
    Node* node = m_pFirst;
    for (int32_t i = 0; node && i < position; ++i) node = node->m_pNext;
    return node ? node->m_pValue : nullptr;
}
