// The text quad cache: open addressing on a hash of the font, box, colour,
// flags and characters; every field and character is compared on a match.
#include "clientshell/text_quad_cache.h"

#include <cstring>
#include <new>

#include "clientshell/gui_font.h"

// What a match compares and the first characters share the entry's first cache line.
struct alignas(64) TextQuadCache::Entry {
    const Font* font = nullptr;
    TextureHandle texture = nullptr;
    float textureWidth = 0.0f, textureHeight = 0.0f;
    int32_t fontHeight = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;
    int32_t flags = 0;
    uint16_t first = 0, count = 0;
    uint8_t length = 0;
    char text[kMaxText];
};

static_assert(TextQuadCache::kMaxText < 256, "the length is kept in a byte");
static_assert(TextQuadCache::kQuads <= 65535, "quads are counted in 16 bits");
static_assert((TextQuadCache::kSlots & (TextQuadCache::kSlots - 1)) == 0, "slots are found by a mask");
static_assert(TextQuadCache::kMaxEntries * 2 <= TextQuadCache::kSlots, "probes always reach a free slot");

TextQuadCache::TextQuadCache()
    : m_Owner(std::this_thread::get_id()),
      m_Tags(new (std::nothrow) uint32_t[kSlots]()),
      m_Entries(new (std::nothrow) Entry[kSlots]),
      m_Quads(new (std::nothrow) DrawQuad[kQuads]),
      m_FontVersion(FontGlyphVersion()) {}

TextQuadCache::~TextQuadCache() = default;

namespace {

uint64_t Load8(const char* at) {
    uint64_t value = 0;
    std::memcpy(&value, at, 8);
    return value;
}

// A slot's tag: high bits of the hash, never 0 (0 is a free slot).
uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1u; }

}  // namespace

// The parts are mixed side by side and then together: a lookup is on every text drawn.
uint64_t TextQuadCache::Hash(const Key& key) {
    // The first eight characters and the last eight (overlapping on shorter texts).
    uint64_t head = 0, tail = 0;
    if (key.length >= 8) {
        head = Load8(key.text);
        tail = Load8(key.text + key.length - 8);
    } else {
        for (size_t i = 0; i < key.length; ++i) head |= uint64_t{static_cast<uint8_t>(key.text[i])} << (8 * i);
    }
    const uint64_t place = (uint64_t{static_cast<uint32_t>(key.x)} << 32) | static_cast<uint32_t>(key.y);
    const uint64_t box = (uint64_t{static_cast<uint32_t>(key.w)} << 32) | static_cast<uint32_t>(key.h);
    const uint64_t look = (uint64_t{key.colour} << 32) | static_cast<uint32_t>(key.flags);
    const uint64_t font = reinterpret_cast<uintptr_t>(key.font) ^ (uint64_t{key.length} << 48);
    uint64_t hash = (place * 0x9e3779b97f4a7c15ull) ^ (box * 0xc2b2ae3d27d4eb4full) ^
                    (look * 0x165667b19e3779f9ull) ^ (head * 0x27d4eb2f165667c5ull) ^
                    (tail * 0x94d049bb133111ebull) ^ (font * 0xbf58476d1ce4e5b9ull);
    hash ^= hash >> 31;
    hash *= 0xd6e8feb86659fd93ull;
    return hash ^ (hash >> 32);
}

// The entry of the key, or the free slot it would take.
TextQuadCache::Entry* TextQuadCache::Slot(const Key& key, uint64_t hash, bool* found) {
    const Font& font = *key.font;
    const uint32_t tag = TagOf(hash);
    for (uint32_t i = static_cast<uint32_t>(hash) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
        if (m_Tags[i] == 0) {
            *found = false;
            return &m_Entries[i];
        }
        if (m_Tags[i] != tag) continue;
        Entry& entry = m_Entries[i];
        if (entry.font == key.font && entry.x == key.x && entry.y == key.y && entry.w == key.w && entry.h == key.h &&
            entry.colour == key.colour && entry.flags == key.flags && entry.length == key.length &&
            entry.texture == font.m_Texture && entry.textureWidth == font.m_TextureWidth &&
            entry.textureHeight == font.m_TextureHeight && entry.fontHeight == font.m_Height &&
            std::memcmp(entry.text, key.text, key.length) == 0) {
            *found = true;
            return &entry;
        }
    }
}

// Decoding a font again may change its glyphs in place: nothing kept holds then.
void TextQuadCache::CheckFonts() {
    const uint32_t version = FontGlyphVersion();
    if (version == m_FontVersion) return;
    Clear();
    m_FontVersion = version;
}

const DrawQuad* TextQuadCache::Find(const Key& key, uint32_t* count) {
    if (!m_Tags || !m_Entries || !m_Quads || !key.font || key.length > kMaxText) return nullptr;
    CheckFonts();
    bool found = false;
    const Entry* entry = Slot(key, Hash(key), &found);
    if (!found) return nullptr;
    *count = entry->count;
    return &m_Quads[entry->first];
}

DrawQuad* TextQuadCache::Reserve(const Key& key, uint32_t most) {
    if (!m_Tags || !m_Entries || !m_Quads || !key.font || key.length > kMaxText || most > kQuads) return nullptr;
    if (m_EntryCount >= kMaxEntries || kQuads - m_QuadCount < most) Clear();
    return &m_Quads[m_QuadCount];
}

const DrawQuad* TextQuadCache::Keep(const Key& key, uint32_t count) {
    if (!m_Tags || !m_Entries || !m_Quads || !key.font || key.length > kMaxText || count > kQuads - m_QuadCount)
        return nullptr;
    const uint64_t hash = Hash(key);
    bool found = false;
    Entry* entry = Slot(key, hash, &found);
    if (!found) ++m_EntryCount;
    const Font& font = *key.font;
    m_Tags[entry - m_Entries.get()] = TagOf(hash);
    entry->font = key.font;
    entry->texture = font.m_Texture;
    entry->textureWidth = font.m_TextureWidth;
    entry->textureHeight = font.m_TextureHeight;
    entry->fontHeight = font.m_Height;
    entry->x = key.x;
    entry->y = key.y;
    entry->w = key.w;
    entry->h = key.h;
    entry->colour = key.colour;
    entry->flags = key.flags;
    entry->length = static_cast<uint8_t>(key.length);
    std::memcpy(entry->text, key.text, key.length);
    entry->first = static_cast<uint16_t>(m_QuadCount);
    entry->count = static_cast<uint16_t>(count);
    m_QuadCount += count;
    return &m_Quads[entry->first];
}

void TextQuadCache::Clear() {
    if (m_Tags) std::memset(m_Tags.get(), 0, kSlots * sizeof(uint32_t));
    m_EntryCount = 0;
    m_QuadCount = 0;
}
