// World files (".dat"): the object section of a world as both modules read
// it, little-endian and field by field. The stand-in writes them from the
// text descriptions and reads them back for the server's loader.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// Descriptions hold degrees and world files radians; this factor serves reading, the next one
// writing.
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Emits the lowest byte first and drops whatever lies above `count` bytes: 0x1234 with count 2
// gives 34 12. A count above 8 would shift past the 64-bit value.
void PutLE(std::vector<uint8_t>* out, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>* out, float value) {
    uint32_t bits;
    // Copying the bits keeps the exact float without an aliasing cast; 1.0f is 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof(bits));
    PutLE(out, bits, 4);
}

void PutString(std::vector<uint8_t>* out, const std::string& text) {
    // The length prefix has 16 bits, so longer text is cut to 65535 bytes; prefix and bytes then
    // still agree. No terminator is written.
    const size_t length = std::min<size_t>(text.size(), 0xffff);
    PutLE(out, length, 2);
    out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes;
    for (float value : values) PutFloat(&bytes, value);
    return bytes;
}

// Reads what it is asked for or fails for good.
class ByteReader {
public:
    // Keeps a reference, not a copy: the byte vector must outlive the reader and stay unchanged
    // while it is used.
    explicit ByteReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Seek(uint64_t position) {
        // A position equal to the size is accepted, and the next read then fails. After an earlier
        // failure a valid seek still returns false, since nothing sets m_ok back to true.
        if (position > m_bytes.size()) return m_ok = false;
        m_pos = position;
        return m_ok;
    }
    uint64_t LE(size_t count) {
        // m_pos never exceeds the size, so the subtraction cannot wrap, whereas m_pos + count
        // could overflow for a huge count.
        if (!m_ok || m_bytes.size() - m_pos < count) {
            m_ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(m_bytes[m_pos + i]) << (8 * i);
        m_pos += count;
        return value;
    }
    std::string String() {
        const size_t length = static_cast<size_t>(LE(2));
        // A failed length read yields 0, which would pass the size test alone, so m_ok is checked
        // as well.
        if (!m_ok || m_bytes.size() - m_pos < length) {
            m_ok = false;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_pos), length);
        m_pos += length;
        return text;
    }
    std::vector<uint8_t> Raw(size_t count) {
        if (!m_ok || m_bytes.size() - m_pos < count) {
            m_ok = false;
            return {};
        }
        std::vector<uint8_t> raw(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                 m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + count));
        m_pos += count;
        return raw;
    }
    bool ok() const { return m_ok; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Decodes the index-th little-endian float. Bytes beyond the end count as zero, so a value shorter
// than its type needs gives 0.0 for the absent floats instead of reading out of range.
float FloatAt(const std::vector<uint8_t>& raw, size_t index) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4 && index * 4 + i < raw.size(); ++i) bits |= static_cast<uint32_t>(raw[index * 4 + i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string Numbers(const std::vector<float>& values) {
    std::string text;
    char number[48];
    for (float value : values) {
        // Nine significant digits are enough for a float to survive the trip through text and back
        // unchanged.
        std::snprintf(number, sizeof(number), "%.9g", value);
        if (!text.empty()) text += ' ';
        text += number;
    }
    return text;
}

Vector3 ParseThree(const std::string& text) {
    Vector3 v;
    std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}
}  // namespace

WorldFileProperty WorldText(const std::string& name, const std::string& text) {
    // The value holds the bare characters. A length of -1 lets BuildWorldFile work out the length
    // field itself.
    return {name, WORLD_PROP_STRING, std::vector<uint8_t>(text.begin(), text.end()), -1};
}

WorldFileProperty WorldVector(const std::string& name, const Vector3& value, uint8_t type) {
    return {name, type, Floats({value.x, value.y, value.z}), -1};
}

// Expects radians and converts nothing; WorldFileFromDescription has already turned the degrees
// over.
WorldFileProperty WorldRotation(const std::string& name, const Vector3& eulerRadians) {
    return {name, WORLD_PROP_ROTATION, Floats({eulerRadians.x, eulerRadians.y, eulerRadians.z}), -1};
}

WorldFileProperty WorldReal(const std::string& name, float value, uint8_t type) {
    return {name, type, Floats({value}), -1};
}

WorldFileProperty WorldBool(const std::string& name, bool value) {
    return {name, WORLD_PROP_BOOL, {static_cast<uint8_t>(value ? 1 : 0)}, -1};
}

// Header: a word not used and the object section's offset (8); the section:
// the count, then per object a word not used, its class and its properties.
std::vector<uint8_t> BuildWorldFile(const std::vector<WorldFileObject>& objects, std::vector<size_t>* fieldEnds) {
    std::vector<uint8_t> out;
    // Notes the offset just after each field when the caller passes fieldEnds, giving it every
    // field boundary of the file; the first three are 4, 8 and 12.
    auto mark = [&] {
        if (fieldEnds) fieldEnds->push_back(out.size());
    };
    PutLE(&out, 0, 4);
    mark();
    // The section starts right behind the two 4-byte header words, hence 8. ParseWorldFile follows
    // this offset, so it must change with the header.
    PutLE(&out, 8, 4);
    mark();
    PutLE(&out, objects.size(), 4);
    mark();
    for (const WorldFileObject& object : objects) {
        PutLE(&out, 0, 2);
        mark();
        PutString(&out, object.className);
        mark();
        PutLE(&out, object.properties.size(), 4);
        mark();
        for (const WorldFileProperty& property : object.properties) {
            PutString(&out, property.name);
            mark();
            PutLE(&out, property.type, 1);
            mark();
            PutLE(&out, 0, 4);
            mark();
            const bool text = property.type == WORLD_PROP_STRING;
            // A string's length field counts one byte more than its characters, though that byte
            // is not written: "abc" gives 4, then PutString's own length 3 and the three
            // characters.
            const size_t natural = property.value.size() + (text ? 1 : 0);
            // A length of 0 or more replaces the computed one while the value's bytes stay as they
            // are, so a caller can make the two disagree.
            PutLE(&out, property.length >= 0 ? static_cast<uint64_t>(property.length) : natural, 2);
            mark();
            if (text) PutString(&out, std::string(property.value.begin(), property.value.end()));
            else out.insert(out.end(), property.value.begin(), property.value.end());
            mark();
        }
    }
    return out;
}

// "Pos" becomes a vector and "Rotation" a rotation (degrees to radians);
// every other property is stored as its text.
std::vector<WorldFileObject> WorldFileFromDescription(const std::vector<WorldObjectDesc>& objects) {
    std::vector<WorldFileObject> out;
    for (const WorldObjectDesc& desc : objects) {
        WorldFileObject object;
        object.className = desc.className;
        for (const auto& property : desc.properties) {
            // Names are matched exactly, including case; "pos" would be stored as text. Property
            // order is kept.
            if (property.first == "Pos") {
                object.properties.push_back(WorldVector(property.first, ParseThree(property.second)));
            } else if (property.first == "Rotation") {
                const Vector3 degrees = ParseThree(property.second);
                object.properties.push_back(
                    WorldRotation(property.first, degrees * kDegToRad));
            } else {
                object.properties.push_back(WorldText(property.first, property.second));
            }
        }
        out.push_back(std::move(object));
    }
    return out;
}

// Each value back as the text a description would give: strings as they
// are (cut where their length says), numbers, bools 1/0, rotations in degrees.
bool ParseWorldFile(const std::vector<uint8_t>& bytes, std::vector<WorldObjectDesc>* out, std::string* error) {
    out->clear();
    ByteReader reader(bytes);
    // Results are not checked one by one: after a failure each read returns zero or empty and ok()
    // stays false, so the loops end and the test at the bottom catches it.
    reader.LE(4);
    const uint64_t offset = reader.LE(4);
    reader.Seek(offset);
    const uint64_t count = reader.LE(4);
    // The count comes from the file and may be far too large; testing ok() ends the loop at the
    // first read past the end.
    for (uint64_t i = 0; i < count && reader.ok(); ++i) {
        WorldObjectDesc desc;
        reader.LE(2);
        desc.className = reader.String();
        const uint64_t properties = reader.LE(4);
        for (uint64_t p = 0; p < properties && reader.ok(); ++p) {
            const std::string name = reader.String();
            const uint8_t type = static_cast<uint8_t>(reader.LE(1));
            reader.LE(4);
            const size_t length = static_cast<size_t>(reader.LE(2));
            if (type == WORLD_PROP_STRING) {
                std::string text = reader.String();
                // Undoes the extra byte the writer counts: "hello" with length 4 becomes "hel". A
                // length of 0 gives empty text instead of wrapping, and min() keeps resize from
                // padding the string.
                text.resize(std::min(text.size(), length > 0 ? length - 1 : 0));
                desc.properties.emplace_back(name, text);
                continue;
            }
            // The bytes are consumed before the type is looked at, so a property of an unknown
            // type is stepped over and the next one still starts in the right place.
            const std::vector<uint8_t> raw = reader.Raw(length);
            switch (type) {
            case WORLD_PROP_VECTOR:
            case WORLD_PROP_COLOUR:
                desc.properties.emplace_back(name, Numbers({FloatAt(raw, 0), FloatAt(raw, 1), FloatAt(raw, 2)}));
                break;
            case WORLD_PROP_ROTATION:
                desc.properties.emplace_back(name, Numbers({FloatAt(raw, 0) * kRadToDeg, FloatAt(raw, 1) * kRadToDeg,
                                                            FloatAt(raw, 2) * kRadToDeg}));
                break;
            case WORLD_PROP_BOOL:
                // A bool with no bytes reads as "0"; any nonzero first byte reads as "1".
                desc.properties.emplace_back(name, !raw.empty() && raw[0] ? "1" : "0");
                break;
            // All three types are decoded as one 4-byte float.
            case WORLD_PROP_REAL:
            case WORLD_PROP_FLAGS:
            case WORLD_PROP_LONG:
                desc.properties.emplace_back(name, Numbers({FloatAt(raw, 0)}));
                break;
            default:
                break;  // a type no reader knows is left out
            }
        }
        if (reader.ok()) out->push_back(std::move(desc));
    }
    if (!reader.ok()) {
        if (error) *error = "the file ends inside its object section";
        // Objects read before the break are discarded too, so the caller gets a whole world or an
        // empty list.
        out->clear();
        return false;
    }
    return true;
}

}  // namespace standin
