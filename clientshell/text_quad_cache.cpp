// The text quad cache: open addressing on a hash of the font, box, colour,
// flags and characters; every field and character is compared on a match.
#include "clientshell/text_quad_cache.h"

#include <cstring>
#include <new>

#include "clientshell/gui_font.h"

struct TextQuadCache::Entry {
    bool used = false;
    uint64_t hash = 0;
    const Font* font = nullptr;
    TextureHandle texture = nullptr;
    float textureWidth = 0.0f, textureHeight = 0.0f;
    int32_t fontHeight = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;
    int32_t flags = 0;
    uint32_t first = 0, count = 0;
    uint8_t length = 0;
    char text[kMaxText];
};

static_assert(TextQuadCache::kMaxText < 256, "the length is kept in a byte");
static_assert((TextQuadCache::kSlots & (TextQuadCache::kSlots - 1)) == 0, "slots are found by a mask");
static_assert(TextQuadCache::kMaxEntries * 2 <= TextQuadCache::kSlots, "probes always reach a free slot");

TextQuadCache::TextQuadCache()
    : m_Owner(std::this_thread::get_id()),
      m_Entries(new (std::nothrow) Entry[kSlots]),
      m_Quads(new (std::nothrow) DrawQuad[kQuads]),
      m_FontVersion(FontGlyphVersion()) {}

TextQuadCache::~TextQuadCache() = default;

namespace {

uint64_t Mix(uint64_t hash, uint64_t value) {
    hash ^= value;
    hash *= 0x9e3779b97f4a7c15ull;
    return hash ^ (hash >> 29);
}

}  // namespace

uint64_t TextQuadCache::Hash(const Key& key) {
    // The first eight characters and the last eight after them.
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, key.text, key.length < 8 ? key.length : 8);
    if (key.length > 8) {
        const size_t rest = key.length - 8 < 8 ? key.length - 8 : 8;
        std::memcpy(&tail, key.text + key.length - rest, rest);
    }
    uint64_t hash = Mix(reinterpret_cast<uintptr_t>(key.font), key.length);
    hash = Mix(hash, (uint64_t{static_cast<uint32_t>(key.x)} << 32) | static_cast<uint32_t>(key.y));
    hash = Mix(hash, (uint64_t{static_cast<uint32_t>(key.w)} << 32) | static_cast<uint32_t>(key.h));
    hash = Mix(hash, (uint64_t{key.colour} << 32) | static_cast<uint32_t>(key.flags));
    hash = Mix(hash, head);
    return Mix(hash, tail);
}

// The entry of the key, or the free slot it would take.
TextQuadCache::Entry* TextQuadCache::Slot(const Key& key, uint64_t hash, bool* found) {
    const Font& font = *key.font;
    for (uint32_t i = static_cast<uint32_t>(hash) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
        Entry& entry = m_Entries[i];
        if (!entry.used) {
            *found = false;
            return &entry;
        }
        if (entry.hash == hash && entry.font == key.font && entry.x == key.x && entry.y == key.y &&
            entry.w == key.w && entry.h == key.h && entry.colour == key.colour && entry.flags == key.flags &&
            entry.length == key.length && entry.texture == font.m_Texture &&
            entry.textureWidth == font.m_TextureWidth && entry.textureHeight == font.m_TextureHeight &&
            entry.fontHeight == font.m_Height && std::memcmp(entry.text, key.text, key.length) == 0) {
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
    if (!m_Entries || !m_Quads || !key.font || key.length > kMaxText) return nullptr;
    CheckFonts();
    bool found = false;
    const Entry* entry = Slot(key, Hash(key), &found);
    if (!found) return nullptr;
    *count = entry->count;
    return &m_Quads[entry->first];
}

DrawQuad* TextQuadCache::Reserve(const Key& key, uint32_t most) {
    if (!m_Entries || !m_Quads || !key.font || key.length > kMaxText || most > kQuads) return nullptr;
    if (m_EntryCount >= kMaxEntries || kQuads - m_QuadCount < most) Clear();
    return &m_Quads[m_QuadCount];
}

const DrawQuad* TextQuadCache::Keep(const Key& key, uint32_t count) {
    if (!m_Entries || !m_Quads || !key.font || key.length > kMaxText || count > kQuads - m_QuadCount)
        return nullptr;
    const uint64_t hash = Hash(key);
    bool found = false;
    Entry* entry = Slot(key, hash, &found);
    if (!found) ++m_EntryCount;
    const Font& font = *key.font;
    entry->used = true;
    entry->hash = hash;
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
    entry->first = m_QuadCount;
    entry->count = count;
    m_QuadCount += count;
    return &m_Quads[entry->first];
}

void TextQuadCache::Clear() {
    if (m_Entries)
        for (uint32_t i = 0; i < kSlots; ++i) m_Entries[i].used = false;
    m_EntryCount = 0;
    m_QuadCount = 0;
}
