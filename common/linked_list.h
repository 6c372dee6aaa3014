// The doubly linked list behind every variable-length collection of the game.
#pragma once

#include <cstdint>

struct LinkedListNode {
    LinkedListNode* m_pNext = nullptr;
    LinkedListNode* m_pPrev = nullptr;
    void* m_pData = nullptr;  // owned by whoever put it there, never by the list
};

class LinkedList {
public:
    LinkedList() = default;
    ~LinkedList();
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    // Frees every node (not its data) and empties the list.
    void RemoveAll();
    // Replaces the contents with n nodes of null data; n <= 0 leaves the list as it is.
    void Allocate(int32_t n);
    // A new node of null data after `node`, or at the head when `node` is null.
    LinkedListNode* InsertAfter(LinkedListNode* node);
    // Unlinks and frees the node.
    void Delete(LinkedListNode* node);
    // Links an unlinked node after `node` (at the head when null); returns the new count.
    int32_t LinkAfter(LinkedListNode* node, LinkedListNode* existing);
    // Unlinks the node without freeing it.
    void Unlink(LinkedListNode* node);
    // The node at a zero-based position; null outside the list.
    LinkedListNode* GetAt(int32_t position) const;

    int32_t m_nCount = 0;
    LinkedListNode* m_pHead = nullptr;
    LinkedListNode* m_pTail = nullptr;
};
