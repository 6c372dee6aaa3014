// The lines of text the HUD shows for a while (chat, radio, notices): a ring
// of ten, each shown for ten seconds and faded over its last second.
#pragma once

#include <cstdint>

struct ChatLine {
    static constexpr int32_t kTextSize = 256;
    char text[kTextSize] = {};
    uint32_t colour = 0;  // ARGB; alpha 0xff until the last second
    float expiry = 0.0f;  // engine time when the line goes
    float added = 0.0f;   // engine time when the line came
    ChatLine* next = nullptr;      // the next newer line
    ChatLine* previous = nullptr;  // the next older line
};

class ChatLines {
public:
    static constexpr int32_t kCapacity = 10;
    static constexpr float kLifetime = 10.0f;

    // Nothing for a null or empty text; a full ring drops its oldest line.
    static void Add(const char* text, uint32_t colour);
    // Drops the lines that are due and fades those in their last second. A
    // line that came at a later reading than now was timed on a clock that has
    // started again since (the next level's or server's) and goes too.
    static void Update();
    // The newest line (older ones through `previous`); null when there is none.
    static ChatLine* GetNewest();
    static int32_t Count() { return s_Count; }
    // Empties the ring (a module loaded again, in tests).
    static void Clear();

private:
    static void DropOldest();
    static inline ChatLine s_Lines[kCapacity];
    static inline int32_t s_Oldest = 0;
    static inline int32_t s_Newest = 0;
    static inline int32_t s_Count = 0;
};
