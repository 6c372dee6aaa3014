/*
 * Keeps head, tail and count in step while nodes are linked in and out. InsertAfter and Delete add
 * allocation and freeing to LinkAfter and Unlink, which do the pointer work; the destructor and
 * Allocate rely on RemoveAll to free the old nodes.
 */
#include "common/linked_list.h"

LinkedList::~LinkedList() { RemoveAll(); }

void LinkedList::RemoveAll() {
    LinkedListNode* node = m_pHead;
    while (node != nullptr) {
        // Read before the delete, since the node's links go with it.
        LinkedListNode* next = node->m_pNext;
        delete node;
        node = next;
    }
    m_nCount = 0;
    m_pHead = nullptr;
    m_pTail = nullptr;
}

void LinkedList::Allocate(int32_t n) {
    if (n <= 0) return;
    RemoveAll();
    // The first pass has a null tail and links at the head; later ones append to the tail just
    // set.
    for (int32_t i = 0; i < n; ++i) InsertAfter(m_pTail);
}

LinkedListNode* LinkedList::InsertAfter(LinkedListNode* node) {
    LinkedListNode* created = new LinkedListNode;
    LinkAfter(node, created);
    return created;
}

void LinkedList::Delete(LinkedListNode* node) {
    if (node == nullptr || m_nCount == 0) return;
    Unlink(node);
    delete node;
}

int32_t LinkedList::LinkAfter(LinkedListNode* node, LinkedListNode* existing) {
    if (existing == nullptr) return m_nCount;
    if (node == nullptr) {
        existing->m_pPrev = nullptr;
        existing->m_pNext = m_pHead;
        if (m_pHead != nullptr) m_pHead->m_pPrev = existing;
        m_pHead = existing;
        if (m_pTail == nullptr) m_pTail = existing;
    } else {
        existing->m_pPrev = node;
        existing->m_pNext = node->m_pNext;
        if (node->m_pNext != nullptr) node->m_pNext->m_pPrev = existing;
        node->m_pNext = existing;
        if (m_pTail == node) m_pTail = existing;
    }
    return ++m_nCount;
}

// The node must belong to this list: a missing neighbour is taken to mean it is the head or tail,
// and that end is moved.
void LinkedList::Unlink(LinkedListNode* node) {
    if (node == nullptr || m_nCount == 0) return;
    if (node->m_pPrev != nullptr) node->m_pPrev->m_pNext = node->m_pNext;
    else m_pHead = node->m_pNext;
    if (node->m_pNext != nullptr) node->m_pNext->m_pPrev = node->m_pPrev;
    else m_pTail = node->m_pPrev;
    node->m_pNext = nullptr;
    node->m_pPrev = nullptr;
    --m_nCount;
}

LinkedListNode* LinkedList::GetAt(int32_t position) const {
    if (position < 0 || position >= m_nCount) return nullptr;
    LinkedListNode* node = m_pHead;
    for (int32_t i = 0; i < position && node != nullptr; ++i) node = node->m_pNext;
    return node;
}
