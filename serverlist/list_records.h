// The master server's list reply: 6-byte records (IPv4 address and port, both
// in network byte order) until the end mark "\final\". Reads cut it anywhere,
// so the parser takes the bytes kept from the last read and the new ones.
#pragma once

#include <cstdint>

// At most 6 bytes carried to the next read: a cut record, or six bytes that
// may be the start of the end mark.
struct ListTail {
    uint8_t bytes[6] = {};
    int32_t length = 0;
};

using ListRecordFn = void (*)(uint32_t address, uint16_t port, void* user);

// Calls `record` for each whole record in the tail followed by `bytes`, in
// order, and keeps what is left in the tail. True at the end mark (the bytes
// after it are ignored and the tail emptied).
bool ParseListRecords(ListTail& tail, const uint8_t* bytes, int32_t length, ListRecordFn record, void* user);

// The case-blind text hash: h = tolower(c) - h * 1664117991. Texts that share
// its value are easy to make, so the list's own tables do not rely on it.
uint32_t SDK_HashStringNoCase(const char* text, uint32_t buckets);

// What the list's interned texts hold on the heap (for checks of its cap).
struct SdkServerList;
int64_t SdkServerList_TextBytes(const SdkServerList* list);
// The hash the list's text table files a text under: exactly, or without
// regard to case (for checks that each list keys its own).
uint64_t SdkServerList_TextHash(const SdkServerList* list, const char* text, bool exact);
