// Texts for the program hosting the server: joins, leaves, the player list
// and the quit notice. Each is a type byte and a line feed, then one value a
// line, ended by a zero byte.
#pragma once

#include <cstdint>

class HostText {
public:
    static constexpr uint32_t kListCapacity = 1400;
    static constexpr uint32_t kShortCapacity = 32;

    enum Type : uint8_t { kClientAdded = 1, kClientRemoved = 2, kPlayerList = 3, kQuit = 7 };

    // A text of at most `capacity` bytes with its terminator (up to kListCapacity).
    HostText(Type type, uint32_t capacity);

    // Appends one line; false (and nothing appended) when it would not leave
    // room for `reserve` more bytes and the terminator.
    bool AppendLine(const char* text, uint32_t reserve = 0);
    bool AppendNumber(int64_t value, uint32_t reserve = 0);
    uint32_t Length() const { return m_Length; }
    void Truncate(uint32_t length);
    const char* Text() const { return m_Text; }

private:
    char m_Text[kListCapacity] = {};
    uint32_t m_Capacity = 0;
    uint32_t m_Length = 0;
};

// The host's request for news: the first character that is not white space is the byte 1.
bool IsHostNewsRequest(const char* text);
