#include "object/ptr_list.h"

#include <new>

void PtrList::Clear() {
    Node* node = m_pFirst;
    while (node) {
        Node* next = node->m_pNext;
        delete node;
        node = next;
    }
    m_pFirst = nullptr;
    m_Unused[0] = m_Unused[1] = 0;
}

// A value that cannot get a node (out of memory) is not listed.
void PtrList::Insert(void* value) {
    Node* last = nullptr;
    for (Node* node = m_pFirst; node; node = node->m_pNext) {
        if (node->m_pValue == value) return;
        last = node;
    }
    Node* added = new (std::nothrow) Node;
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
            delete node;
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
