// Push-to-talk voice: the microphone captured at 8000 Hz 16-bit mono into a
// ring the library's audio thread fills, coded with the ".v24" speech codec,
// and received chunks decoded into a raw 2-D sample that plays continuously.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/engine/sndsys.h"

class Sample2D;

class VoipChannel {
public:
    static constexpr int32_t kBufferBytes = 3600;
    static constexpr int32_t kBufferCount = 4;
    static constexpr int32_t kPacketBytes = 35;
    static constexpr int32_t kPlaybackBytes = kBufferBytes / 2;
    static constexpr int32_t kDecodeCount = 4;

    VoipChannel() = default;
    ~VoipChannel() { Close(); }
    VoipChannel(const VoipChannel&) = delete;
    VoipChannel& operator=(const VoipChannel&) = delete;

    bool OpenInput(int32_t bufferBytes, int32_t bufferCount, int32_t packetBytes, uint32_t rate, int32_t bits);
    bool OpenCodec();
    void Close();
    void SetTalking(bool on);
    // A received chunk of 1-35 bytes; others are dropped.
    void QueueReceived(const uint8_t* data, int32_t bytes);

    // The audio thread's callback: one captured buffer.
    static void OnInputBuffer(const void* data, int32_t bytes, void* user);
    int32_t ReadCaptured(void* destination, int32_t bytes);
    int32_t ReadReceived(void* destination, int32_t bytes);

    // One step of the pump: encodes up to one packet (its size, 0 for none)
    // and tells whether the capture ring is empty after it.
    int32_t EncodeNext(uint8_t* out, bool* drained);
    // Hands the library one playback buffer when it has a free one.
    void FeedPlayback();

    bool IsOpen() const { return m_Open; }
    bool CaptureEmpty() const;
    Sample2D* VoiceSample() const { return m_pSample; }
    // A decode ring entry and whether it waits to be played.
    const uint8_t* DecodedEntry(int32_t index) const { return m_Decode[index]; }
    bool DecodedFilled(int32_t index) const { return m_DecodeFilled[index]; }

private:
    SndInput m_hInput = nullptr;
    bool m_Talking = false;
    uint32_t m_DecodeRate = 8000;
    SndCodecStream m_hEncoder = nullptr;
    SndCodecStream m_hDecoder = nullptr;
    SndCodecOpenFn m_EncoderOpen = nullptr;
    SndCodecProcessFn m_EncoderProcess = nullptr;
    SndCodecCloseFn m_EncoderClose = nullptr;
    SndCodecOpenFn m_DecoderOpen = nullptr;
    SndCodecProcessFn m_DecoderProcess = nullptr;
    SndCodecCloseFn m_DecoderClose = nullptr;
    SndCodecAttributeFn m_DecoderAttribute = nullptr;
    SndCodecSeekFn m_DecoderSeek = nullptr;
    SndCodecPreferenceFn m_DecoderPreference = nullptr;

    bool m_Open = false;
    // The capture ring: the audio thread moves only the write index, the game
    // thread only the read index and offset.
    uint8_t m_Capture[kBufferCount][kBufferBytes] = {};
    std::atomic<int32_t> m_Write{0};
    std::atomic<int32_t> m_Read{0};
    int32_t m_ReadOffset = 0;
    uint8_t m_Packet[kPacketBytes] = {};
    uint8_t m_Received[kPacketBytes] = {};
    int32_t m_ReceivedOffset = 0;
    Sample2D* m_pSample = nullptr;
    uint8_t m_Playback[2][kPlaybackBytes] = {};
    uint8_t m_Decode[kDecodeCount][kPlaybackBytes] = {};
    bool m_DecodeFilled[kDecodeCount] = {};
    int32_t m_DecodeWrite = 0;
    int32_t m_DecodeRead = 0;
};
