// Engine messages: little-endian fields of fixed width over a byte vector.
// Strings are a 16-bit length and the bytes without a terminator; objects
// are the 64 bits of their handle, resolved again when read. Each of the
// three vector forms is a kind byte and three floats, so that a reader using
// another form than its writer overruns.
#include <algorithm>
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
// Packs values into a message's byte vector and takes them out again in the same order. Numbers go
// through WriteLE and ReadLE, and reads are checked by Take, whose overrun flag stays set until
// Reset. Apart from the kind byte of vectors no field carries its type, so a reader must ask for
// the same fields in the same order as the writer. Core::Impl keeps a bounded pool of used
// messages, while a MessageDecoder owns a message of its own over given bytes and forwards each
// call to it.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
}  // namespace

// Lowest byte first, whatever the byte order of the machine: 0x1234 with count 2 appends 0x34,
// then 0x12. The count may be at most 8, as a shift by 64 bits is undefined.
void Message::WriteLE(uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An overrun read moves to the end, so every later read overruns too.
bool Message::Take(size_t count) {
    // The read position never passes the size, so the subtraction cannot wrap. Written as
    // m_readPos + count, the test could overflow. A count of 0 succeeds even at the end.
    if (m_bytes.size() - m_readPos < count) {
        m_overrun = true;
        m_readPos = m_bytes.size();
        return false;
    }
    return true;
}

// All or nothing: if fewer than count bytes remain, the result is 0 and none of them are used. A 0
// can also be a real value, so only the overrun flag tells the two apart.
uint64_t Message::ReadLE(size_t count) {
    if (!Take(count)) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(m_bytes[m_readPos + i]) << (8 * i);
    m_readPos += count;
    return value;
}

void Message::WriteByte(uint8_t value) { WriteLE(value, 1); }
void Message::WriteWord(uint16_t value) { WriteLE(value, 2); }
void Message::WriteDWord(uint32_t value) { WriteLE(value, 4); }
void Message::WriteFloat(float value) { WriteLE(FloatBits(value), 4); }

void Message::WriteVectorOf(uint8_t kind, const Vector3& value) {
    WriteLE(kind, 1);
    WriteFloat(value.x);
    WriteFloat(value.y);
    WriteFloat(value.z);
}

// The stand-in keeps every vector form lossless.
void Message::WriteVector(const Vector3& value) { WriteVectorOf(kVectorKind, value); }
void Message::WriteVectorB(const Vector3& value) { WriteVectorOf(kVectorKindB, value); }
void Message::WriteVectorC(const Vector3& value) { WriteVectorOf(kVectorKindC, value); }

// Sixteen bytes without a kind byte, so unlike a vector, a rotation read as something else is not
// noticed here.
void Message::WriteRotation(const Rotation& value) {
    WriteFloat(value.x);
    WriteFloat(value.y);
    WriteFloat(value.z);
    WriteFloat(value.w);
}

void Message::WriteString(const char* text) {
    // Null is written like an empty string, as two zero bytes. Longer text is cut to the limit,
    // which has to fit in 16 bits, or the cast below would store a length that differs from the
    // bytes that follow.
    const size_t length = text ? std::min<size_t>(std::strlen(text), EngineBase::kMaxMessageString) : 0;
    WriteWord(static_cast<uint16_t>(length));
    m_bytes.insert(m_bytes.end(), text, text + length);
}

void Message::WriteHString(StringHandle value) { WriteString(m_core->StringText(value)); }

void Message::WriteObject(ObjectHandle value) {
    // Eight bytes even where pointers are narrower, so the field has one width on every platform.
    WriteLE(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)), 8);
}

uint8_t Message::ReadByte() { return static_cast<uint8_t>(ReadLE(1)); }
uint16_t Message::ReadWord() { return static_cast<uint16_t>(ReadLE(2)); }
uint32_t Message::ReadDWord() { return static_cast<uint32_t>(ReadLE(4)); }
float Message::ReadFloat() { return BitsFloat(static_cast<uint32_t>(ReadLE(4))); }

// A vector of another form is a read past the end: nothing further is read.
Vector3 Message::ReadVectorOf(uint8_t kind) {
    // After an overrun ReadLE gives 0, which says nothing about the kind, so the flag is checked
    // as well.
    if (static_cast<uint8_t>(ReadLE(1)) != kind && !m_overrun) {
        m_overrun = true;
        m_readPos = m_bytes.size();
    }
    Vector3 v;
    // Separate statements fix the order x, y, z; as arguments of one constructor call the reads
    // could run in any order.
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    // A vector cut off halfway is dropped whole rather than returned with some of its components.
    return m_overrun ? Vector3() : v;
}

Vector3 Message::ReadVector() { return ReadVectorOf(kVectorKind); }
Vector3 Message::ReadVectorB() { return ReadVectorOf(kVectorKindB); }
Vector3 Message::ReadVectorC() { return ReadVectorOf(kVectorKindC); }

Rotation Message::ReadRotation() {
    Rotation r;
    r.x = ReadFloat();
    r.y = ReadFloat();
    r.z = ReadFloat();
    r.w = ReadFloat();
    return m_overrun ? Rotation() : r;
}

std::string Message::ReadText() {
    const uint16_t length = ReadWord();
    // The length is checked against the remaining bytes before any are copied, so a length that is
    // too large sets the overrun flag and gives an empty string.
    if (m_overrun || !Take(length)) return std::string();
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_readPos), length);
    m_readPos += length;
    return text;
}

StringHandle Message::ReadHString() {
    const std::string text = ReadText();
    // Null marks a failed read; an empty string that was read properly still goes through
    // NewString.
    if (m_overrun) return nullptr;
    return m_core->NewString(text);
}

uint32_t Message::ReadString(char* out, uint32_t capacity) {
    // Read before the buffer is checked, so the field is consumed even when out is null and the
    // next read starts in the right place.
    const std::string text = ReadText();
    if (!out || capacity == 0) return 0;
    // One byte is kept for the terminator: "hello" with capacity 4 gives "hel" and returns 3. The
    // rest of the text is lost, not left for the next read.
    const size_t length = m_overrun ? 0 : std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

ObjectHandle Message::ReadObject() {
    const uint64_t bits = ReadLE(8);
    if (m_overrun) return nullptr;
    // The slot only shows that the handle still resolves. If it does not, the result is null
    // without an overrun, and reading can go on with the next field.
    ObjectSlot* slot = m_core->ResolveBits(bits);
    return slot ? reinterpret_cast<ObjectHandle>(static_cast<uintptr_t>(bits)) : nullptr;
}

// Returns the message to an unused state but keeps its core; clearing the vector keeps its
// capacity for the next use.
void Message::Reset() {
    m_bytes.clear();
    m_readPos = 0;
    m_overrun = false;
    m_started = false;
    m_client = nullptr;
    m_id = 0;
    m_specialEffect = false;
    m_effectObject = nullptr;
}

// The message may be deleted in this call, so the caller must not touch it afterwards.
void Message::Release() { m_core->Recycle(this); }

// Pooled messages were reset when they came back, so they are handed out as they are.
Message* Core::Impl::TakeMessage() {
    if (messagePool.empty()) return new Message(this);
    Message* message = messagePool.back();
    messagePool.pop_back();
    return message;
}

// Beyond the pool's limit messages are deleted instead of kept. Recycle a message once per use, as
// a second time would put the same pointer into the pool twice.
void Core::Impl::Recycle(Message* message) {
    if (!message) return;
    if (messagePool.size() >= kMessagePoolSize) {
        delete message;
        return;
    }
    message->Reset();
    messagePool.push_back(message);
}

// ---------------------------------------------------------------------------
// MessageDecoder

MessageDecoder::MessageDecoder(Core& core, const std::vector<uint8_t>& bytes)
    : m_message(std::make_unique<Message>(&core.impl(), bytes)) {}
MessageDecoder::~MessageDecoder() = default;

uint8_t MessageDecoder::Byte() { return m_message->ReadByte(); }
uint16_t MessageDecoder::Word() { return m_message->ReadWord(); }
uint32_t MessageDecoder::DWord() { return m_message->ReadDWord(); }
float MessageDecoder::Float() { return m_message->ReadFloat(); }
Vector3 MessageDecoder::Vec() { return m_message->ReadVector(); }
Vector3 MessageDecoder::VecB() { return m_message->ReadVectorB(); }
Vector3 MessageDecoder::VecC() { return m_message->ReadVectorC(); }
Rotation MessageDecoder::Rot() { return m_message->ReadRotation(); }
std::string MessageDecoder::String() { return m_message->ReadText(); }
ObjectHandle MessageDecoder::Object() { return m_message->ReadObject(); }
// Failed reads return zeros or empty values, so check this after decoding, before relying on the
// results.
bool MessageDecoder::Overrun() const { return m_message->IsOverrun(); }
bool MessageDecoder::AtEnd() const { return m_message->AtEnd(); }

}  // namespace standin
