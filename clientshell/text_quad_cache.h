// The glyph quads of texts drawn lately, kept while the font, the box, the
// colour, the flags and the characters stay the same, so that a text drawn
// again each frame is not laid out again. The storage is made once; when it
// is full, or a font's glyphs are decoded again, it starts over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/engine/engine_interfaces.h"

class Font;

class TextQuadCache {
public:
    static constexpr size_t kMaxText = 119;     // longer texts are laid out each time
    static constexpr uint32_t kQuads = 4096;    // quads kept at most
    static constexpr uint32_t kSlots = 512;     // a power of two
    static constexpr uint32_t kMaxEntries = 256;

    struct Key {
        const Font* font = nullptr;
        const char* text = nullptr;
        size_t length = 0;
        int32_t x = 0, y = 0, w = 0, h = 0;
        uint32_t colour = 0;
        int32_t flags = 0;
    };

    TextQuadCache();
    ~TextQuadCache();
    TextQuadCache(const TextQuadCache&) = delete;
    TextQuadCache& operator=(const TextQuadCache&) = delete;

    // Only the thread that made the cache uses it.
    bool IsOwnThread() const { return std::this_thread::get_id() == m_Owner; }

    // The quads kept for the text, or null.
    const DrawQuad* Find(const Key& key, uint32_t* count);
    // Room for up to `most` quads of the text (null when it cannot be kept);
    // Keep then records the text with the first `count` of them.
    DrawQuad* Reserve(const Key& key, uint32_t most);
    const DrawQuad* Keep(const Key& key, uint32_t count);
    void Clear();

private:
    struct Entry;
    Entry* Slot(const Key& key, uint64_t hash, bool* found);
    static uint64_t Hash(const Key& key);
    void CheckFonts();

    std::thread::id m_Owner;
    std::unique_ptr<uint32_t[]> m_Tags;  // by slot: 0 free, else high bits of the entry's hash
    std::unique_ptr<Entry[]> m_Entries;
    std::unique_ptr<DrawQuad[]> m_Quads;
    uint32_t m_EntryCount = 0;
    uint32_t m_QuadCount = 0;
    uint32_t m_FontVersion = 0;
};
