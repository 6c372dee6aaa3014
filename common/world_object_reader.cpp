#include "common/world_object_reader.h"

#if defined(KN_CLIENT_BUILD)

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/engine_binding.h"
#include "common/text_clean.h"

namespace {

// One property of the current object: its type, and where its name (ended)
// and its value sit in the shared byte store. A string's value is its kept
// text, ended; other types keep the raw bytes read, at most 12.
struct PropertyNode {
    uint8_t type = 0;
    uint32_t name = 0;
    uint32_t value = 0;
    uint32_t size = 0;
};

// The current object's properties in reading order (the last read wins a
// name). Each keeps only the bytes it read, so what is held grows with the
// file; both buffers keep their size between objects and worlds.
std::vector<PropertyNode> g_Properties;
std::vector<char> g_Bytes;
size_t g_PropertyCount = 0;
bool g_InCallback = false;

uint32_t Store(const void* data, size_t size) {
    const uint32_t at = static_cast<uint32_t>(g_Bytes.size());
    const char* bytes = static_cast<const char*>(data);
    g_Bytes.insert(g_Bytes.end(), bytes, bytes + size);
    return at;
}

// The raw size of a property's value; 0 for strings and unknown types.
uint32_t RawSize(uint8_t type) {
    switch (type) {
    case 1:
    case 2:
    case 7: return 12;
    case 3:
    case 4:
    case 6: return 4;
    case 5: return 1;
    default: return 0;
    }
}

float FloatAt(const uint8_t* bytes, int index) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[index * 4 + i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

class StreamReader {
public:
    explicit StreamReader(EngineStream* stream) : m_stream(stream) {}
    bool Read(void* out, uint32_t size) { return m_ok && (m_ok = m_stream->Read(out, size) == RESULT_OK); }
    uint32_t LE(uint32_t size) {
        uint8_t bytes[4] = {};
        if (!Read(bytes, size)) return 0;
        uint32_t value = 0;
        for (uint32_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        return value;
    }
    bool String(char* out, uint32_t capacity) {
        return m_ok && (m_ok = m_stream->ReadString(out, capacity) == RESULT_OK);
    }
    bool Skip(uint32_t count) {
        uint32_t position = 0;
        if (!m_ok || m_stream->GetPos(&position) != RESULT_OK) return m_ok = false;
        uint32_t length = 0;
        if (m_stream->GetLen(&length) != RESULT_OK || length - position < count) return m_ok = false;
        return m_ok = m_stream->SeekTo(position + count) == RESULT_OK;
    }
    bool Seek(uint32_t position) { return m_ok && (m_ok = m_stream->SeekTo(position) == RESULT_OK); }
    bool ok() const { return m_ok; }

private:
    EngineStream* m_stream;
    bool m_ok = true;
};

// One property into a node: the length bounds the value by its buffer, the
// extra bytes are skipped, and a string of length 0 keeps an empty text.
bool ReadProperty(StreamReader& in, PropertyNode* node) {
    char name[256];
    in.String(name, sizeof(name));
    node->type = static_cast<uint8_t>(in.LE(1));
    in.LE(4);
    const uint32_t length = in.LE(2);
    if (!in.ok()) return false;
    char kept[WorldObjectReader::kNameLength + 1];
    UTIL_CopyText(kept, sizeof(kept), name);
    node->name = Store(kept, std::strlen(kept) + 1);
    if (node->type == 0) {
        char text[WorldObjectReader::kStringLength + 1];
        if (!in.String(text, sizeof(text))) return false;
        char value[WorldObjectReader::kStringLength + 1];
        UTIL_CopyText(value, sizeof(value), text, length > 0 ? length - 1 : 0);
        node->size = static_cast<uint32_t>(std::strlen(value) + 1);
        node->value = Store(value, node->size);
        return true;
    }
    const uint32_t raw = RawSize(node->type);
    const uint32_t taken = length < raw ? length : raw;
    uint8_t value[12] = {};
    if (taken && !in.Read(value, taken)) return false;
    node->size = taken;
    node->value = Store(value, taken);
    return length == taken || in.Skip(length - taken);
}

// The decimal number a text starts with (after blanks), 0 when it has none:
// words such as "inf", "nan" or "Infantry" and hex digits after "0x" are no
// number here.
float DecimalNumber(const char* text) {
    const char* c = text;
    while (std::isspace(static_cast<unsigned char>(*c))) ++c;
    const char* start = c;
    if (*c == '+' || *c == '-') ++c;
    const char* digits = c;
    while (std::isdigit(static_cast<unsigned char>(*c))) ++c;
    if (*c == '.') {
        ++c;
        while (std::isdigit(static_cast<unsigned char>(*c))) ++c;
    }
    if (c - digits == 0 || (c - digits == 1 && *digits == '.')) return 0.0f;
    if (*c == 'e' || *c == 'E') {
        const char* exponent = c + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (std::isdigit(static_cast<unsigned char>(*exponent))) {
            c = exponent;
            while (std::isdigit(static_cast<unsigned char>(*c))) ++c;
        }
    }
    return std::strtof(std::string(start, c).c_str(), nullptr);
}

EngineResult PropertyGetter(void*, const char* name, PropertyValue* out) {
    return WorldObjectReader::GetProperty(name, out);
}

void ReportStreamError(EngineStream* stream, const char* worldName) {
    g_pEngine->ConsolePrint("Stream error reading \"%s\"", worldName);
    stream->Release();
    g_PropertyCount = 0;
}

}  // namespace

void WorldObjectReader::ReadWorld(const char* worldName, Callback callback) {
    if (!worldName || !callback) return;
    g_PropertyCount = 0;
    char fileName[256];
    std::snprintf(fileName, sizeof(fileName), "%s.dat", worldName);
    EngineStream* stream = nullptr;
    if (g_pEngine->OpenFile(fileName, &stream) != RESULT_OK || !stream) {
        g_pEngine->ConsolePrint("Couldn't open \"%s\" for input", worldName);
        return;
    }
    StreamReader in(stream);
    in.LE(4);
    const uint32_t offset = in.LE(4);
    in.Seek(offset);
    const uint32_t count = in.LE(4);
    if (!in.ok()) return ReportStreamError(stream, worldName);

    // The counts come from the file: reading stops where the file does.
    for (uint32_t object = 0; object < count; ++object) {
        char className[256];
        in.LE(2);
        in.String(className, sizeof(className));
        const uint32_t properties = in.LE(4);
        if (!in.ok()) return ReportStreamError(stream, worldName);
        g_PropertyCount = 0;
        g_Bytes.clear();
        for (uint32_t i = 0; i < properties; ++i) {
            if (g_PropertyCount == g_Properties.size()) g_Properties.emplace_back();
            if (!ReadProperty(in, &g_Properties[g_PropertyCount])) return ReportStreamError(stream, worldName);
            ++g_PropertyCount;
        }
        ObjectCreateRecord record;
        UTIL_CopyText(record.m_Text, sizeof(record.m_Text), className);
        g_InCallback = true;
        ObjectCreateRecord::FillFromProperties(&record, PropertyGetter, nullptr);
        callback(&record);
        g_InCallback = false;
        g_PropertyCount = 0;
    }
    stream->Release();
}

void WorldObjectReader::SetNumber(PropertyValue* value, float number) {
    std::snprintf(value->text, sizeof(value->text), "%f", number);
    value->number = number;
    value->longValue = UTIL_ClampToInt(number);
    value->boolValue = value->longValue != 0;
}

EngineResult WorldObjectReader::GetProperty(const char* name, PropertyValue* value) {
    if (!name || !value || !g_InCallback) return RESULT_NOT_FOUND;
    const PropertyNode* node = nullptr;
    for (size_t i = g_PropertyCount; i > 0 && !node; --i)
        if (std::strcmp(&g_Bytes[g_Properties[i - 1].name], name) == 0) node = &g_Properties[i - 1];
    if (!node) return RESULT_NOT_FOUND;

    *value = PropertyValue();
    if (node->type >= kTypeCount) return RESULT_NOT_FOUND;
    // Raw values shorter than their type read as zeros beyond what was stored.
    uint8_t raw[12] = {};
    if (node->type != 0 && node->size > 0)
        std::memcpy(raw, &g_Bytes[node->value], node->size < sizeof(raw) ? node->size : sizeof(raw));
    switch (node->type) {
    case 0: {
        const char* text = &g_Bytes[node->value];
        std::sscanf(text, "%f %f %f", &value->vec.x, &value->vec.y, &value->vec.z);
        if (strcasecmp(text, "true") == 0) {
            SetNumber(value, 1.0f);
        } else if (strcasecmp(text, "false") == 0) {
            SetNumber(value, 0.0f);
        } else {
            SetNumber(value, DecimalNumber(text));
        }
        UTIL_CopyText(value->text, sizeof(value->text), text);
        break;
    }
    case 1:
    case 2:
        value->vec.Set(FloatAt(raw, 0), FloatAt(raw, 1), FloatAt(raw, 2));
        std::snprintf(value->text, sizeof(value->text), "%f %f %f", value->vec.x, value->vec.y, value->vec.z);
        break;
    case 5: SetNumber(value, static_cast<float>(raw[0])); break;
    case 7:
        value->vec.Set(FloatAt(raw, 0), FloatAt(raw, 1), FloatAt(raw, 2));
        g_pEngineMath->SetupEuler(&value->rot, value->vec.x, value->vec.y, value->vec.z);
        break;
    default: SetNumber(value, FloatAt(raw, 0)); break;
    }
    return RESULT_OK;
}

#endif
