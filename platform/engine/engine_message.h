// A message under construction or being read, and a file opened through the engine.
#pragma once

#include <cstdint>

#include "engine_types.h"

// Fields are read in the order written. A read past the end gives zero or
// empty and marks the message overrun; handlers read every field first and
// drop an overrun message before they act.
class EngineMessage {
public:
    virtual ~EngineMessage() = default;

    virtual void WriteByte(uint8_t value) = 0;
    virtual void WriteWord(uint16_t value) = 0;
    virtual void WriteDWord(uint32_t value) = 0;
    virtual void WriteFloat(float value) = 0;
    virtual void WriteVector(const Vector3& value) = 0;
    virtual void WriteRotation(const Rotation& value) = 0;
    virtual void WriteHString(StringHandle value) = 0;   // the text; the caller keeps the handle
    virtual void WriteString(const char* text) = 0;
    virtual void WriteObject(ObjectHandle value) = 0;
    // The engine's second (B: directions) and third (C: positions) vector forms.
    virtual void WriteVectorB(const Vector3& value) = 0;
    virtual void WriteVectorC(const Vector3& value) = 0;

    virtual uint8_t ReadByte() = 0;
    virtual uint16_t ReadWord() = 0;
    virtual uint32_t ReadDWord() = 0;
    virtual float ReadFloat() = 0;
    virtual Vector3 ReadVector() = 0;
    virtual Rotation ReadRotation() = 0;
    virtual StringHandle ReadHString() = 0;              // a new handle the caller frees; null when overrun
    virtual uint32_t ReadString(char* out, uint32_t capacity) = 0;  // cut to capacity, always ended
    virtual ObjectHandle ReadObject() = 0;               // null for a stale or missing object
    virtual Vector3 ReadVectorB() = 0;
    virtual Vector3 ReadVectorC() = 0;

    virtual void ResetRead() = 0;
    virtual bool IsOverrun() const = 0;
    virtual uint32_t GetSize() const = 0;          // bytes written

    virtual void Release() = 0;  // frees a message made with EngineCommon::CreateMessage
};

class EngineStream {
public:
    virtual ~EngineStream() = default;
    virtual EngineResult Read(void* out, uint32_t size) = 0;  // RESULT_ERROR when fewer bytes remain
    virtual EngineResult GetLen(uint32_t* length) = 0;
    virtual EngineResult GetPos(uint32_t* position) = 0;
    virtual EngineResult SeekTo(uint32_t position) = 0;
    // A string as the engine stores it in files: a 16-bit length, then the
    // bytes. Keeps at most capacity - 1 of them (always ended) and skips the
    // rest; RESULT_ERROR when the stream ends first.
    virtual EngineResult ReadString(char* out, uint32_t capacity) = 0;
    virtual void Release() = 0;
};
