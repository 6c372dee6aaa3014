/*
 * Carries voice both ways between the sound library, the speech codec and the game. Captured
 * buffers enter a ring on the audio thread through OnInputBuffer; EncodeNext runs the encoder,
 * which pulls them out again through ReadCaptured. In the other direction QueueReceived stores one
 * chunk, has the decoder pull it through ReadReceived, and puts the result in a second ring that
 * FeedPlayback empties into the sample. OpenInput comes before OpenCodec, since it sets the rate
 * the decoder is asked for, and chunks are dropped until it has succeeded.
 */
#include "clientshell/voip_channel.h"

#include <algorithm>
#include <cstring>

#include "clientshell/sound_manager.h"

namespace {

// The codec pulls its input: it calls this from inside its process function, with the channel
// given as user pointer when the stream was opened. The last argument is not used.
int32_t FetchCaptured(void* user, void* out, int32_t bytes, int32_t) {
    return static_cast<VoipChannel*>(user)->ReadCaptured(out, bytes);
}

int32_t FetchReceived(void* user, void* out, int32_t bytes, int32_t) {
    return static_cast<VoipChannel*>(user)->ReadReceived(out, bytes);
}

}  // namespace

bool VoipChannel::OpenInput(int32_t bufferBytes, int32_t bufferCount, int32_t packetBytes, uint32_t rate,
                            int32_t bits) {
    // A second open while the input is held succeeds at once, leaving the rings and the sample as
    // they are.
    if (m_hInput) return true;
    // The ring and packet sizes are fixed by the codec; other values are not built.
    if (bufferBytes != kBufferBytes || bufferCount != kBufferCount || packetBytes != kPacketBytes) return false;
    // The indices are reset before AIL_open_input is given the callback, because from then on the
    // audio thread may move the write index.
    m_Write.store(0);
    m_Read.store(0);
    m_ReadOffset = 0;
    m_DecodeRate = rate;
    m_pSample = g_pSoundManager->AllocSample2D();
    if (!m_pSample) return false;
    m_pSample->m_Reserved = true;
    m_pSample->InitRaw(rate, bits);
    std::memset(m_Decode, 0, sizeof(m_Decode));
    std::fill(std::begin(m_DecodeFilled), std::end(m_DecodeFilled), false);
    m_DecodeWrite = m_DecodeRead = 0;
    m_ReceivedOffset = 0;
    SndInputInfo info;
    info.device = -1;
    info.channels = 1;
    info.bits = bits;
    info.rate = rate;
    info.callback = &VoipChannel::OnInputBuffer;
    info.user = this;
    info.bufferSize = static_cast<uint32_t>(bufferBytes);
    m_hInput = AIL_open_input(&info);
    // Without an input the sample is handed back here; the next OpenInput would otherwise
    // overwrite the pointer and lose it.
    if (!m_hInput) {
        m_pSample->m_Reserved = false;
        m_pSample->m_Free = true;
        m_pSample = nullptr;
        return false;
    }
    m_Open = true;
    return true;
}

bool VoipChannel::OpenCodec() {
    const SndProvider encoder = RIB_find_files_provider("ASI codec", "Output file types", ".v24", "Input file types", ".RAW");
    const SndProvider decoder = RIB_find_files_provider("ASI codec", "Input file types", ".v24", "Output file types", ".RAW");
    if (!encoder || !decoder) return false;
    SndInterfaceEntry encoding[] = {{"ASI_stream_open", nullptr}, {"ASI_stream_process", nullptr},
                                    {"ASI_stream_close", nullptr}};
    SndInterfaceEntry decoding[] = {{"ASI_stream_open", nullptr},      {"ASI_stream_process", nullptr},
                                    {"ASI_stream_close", nullptr},     {"ASI_stream_attribute", nullptr},
                                    {"ASI_stream_seek", nullptr},      {"ASI_stream_set_preference", nullptr}};
    if (RIB_request_interface(encoder, "ASI stream", 3, encoding) != 0 ||
        RIB_request_interface(decoder, "ASI stream", 6, decoding) != 0)
        return false;
    // The functions are taken by position, so these indices must follow the order of the names in
    // the two tables above.
    m_EncoderOpen = reinterpret_cast<SndCodecOpenFn>(encoding[0].function);
    m_EncoderProcess = reinterpret_cast<SndCodecProcessFn>(encoding[1].function);
    m_EncoderClose = reinterpret_cast<SndCodecCloseFn>(encoding[2].function);
    m_DecoderOpen = reinterpret_cast<SndCodecOpenFn>(decoding[0].function);
    m_DecoderProcess = reinterpret_cast<SndCodecProcessFn>(decoding[1].function);
    m_DecoderClose = reinterpret_cast<SndCodecCloseFn>(decoding[2].function);
    m_DecoderAttribute = reinterpret_cast<SndCodecAttributeFn>(decoding[3].function);
    m_DecoderSeek = reinterpret_cast<SndCodecSeekFn>(decoding[4].function);
    m_DecoderPreference = reinterpret_cast<SndCodecPreferenceFn>(decoding[5].function);
    // Both streams keep a raw pointer to this channel, so it must stay at its address until Close.
    m_hEncoder = m_EncoderOpen(this, &FetchCaptured, 0);
    m_hDecoder = m_DecoderOpen(this, &FetchReceived, 0);
    // If just one stream opened, its handle stays in the member and Close releases it.
    if (!m_hEncoder || !m_hDecoder) return false;
    m_DecoderPreference(m_hDecoder, "Requested sample rate", &m_DecodeRate);
    return true;
}

// Can be called repeatedly, or after a partial open, because each handle is tested and then
// cleared. The destructor relies on it: the input and codec streams hold a pointer to this channel
// and must be closed before it goes away.
void VoipChannel::Close() {
    if (m_hInput) {
        AIL_set_input_state(m_hInput, 0);
        AIL_close_input(m_hInput);
        m_hInput = nullptr;
    }
    if (m_hEncoder && m_EncoderClose) m_EncoderClose(m_hEncoder);
    if (m_hDecoder && m_DecoderClose) m_DecoderClose(m_hDecoder);
    m_hEncoder = m_hDecoder = nullptr;
    if (m_pSample) {
        m_pSample->Stop();
        m_pSample->m_Reserved = false;
        m_pSample->m_Free = true;
        m_pSample = nullptr;
    }
    m_Open = false;
}

// Switches capture only; received voice is decoded and played whether or not the player talks.
void VoipChannel::SetTalking(bool on) {
    if (m_hInput) AIL_set_input_state(m_hInput, on ? 1 : 0);
    m_Talking = on;
}

// Audio thread: a buffer that would meet the read index is dropped.
void VoipChannel::OnInputBuffer(const void* data, int32_t bytes, void* user) {
    auto* channel = static_cast<VoipChannel*>(user);
    if (!channel || !data || bytes <= 0) return;
    const int32_t write = channel->m_Write.load(std::memory_order_relaxed);
    // One slot stays empty so that equal indices can only mean an empty ring: with 4 slots at most
    // 3 wait. With write at 3 and read at 0, next is 0, which meets the read index, so the buffer
    // is dropped.
    const int32_t next = (write + 1) % kBufferCount;
    if (next == channel->m_Read.load(std::memory_order_acquire)) return;
    // A buffer longer than the ring's is cut to it.
    const int32_t take = std::min(bytes, kBufferBytes);
    uint8_t* slot = channel->m_Capture[write];
    // ReadCaptured hands out all 3600 bytes of a slot, so a short buffer is padded with silence
    // instead of leaving old audio at its end.
    if (take < kBufferBytes) std::memset(slot, 0, kBufferBytes);
    std::memcpy(slot, data, static_cast<size_t>(take));
    // Stored after the copy, with release order, so that a reader who sees the new index also sees
    // the whole buffer.
    channel->m_Write.store(next, std::memory_order_release);
}

bool VoipChannel::CaptureEmpty() const {
    return m_Read.load(std::memory_order_relaxed) == m_Write.load(std::memory_order_acquire);
}

int32_t VoipChannel::ReadCaptured(void* destination, int32_t bytes) {
    const int32_t read = m_Read.load(std::memory_order_relaxed);
    if (read == m_Write.load(std::memory_order_acquire) || !destination || bytes <= 0) return 0;
    // A read does not cross into the next slot: at offset 3500 a request for 320 bytes gets 100,
    // and the next call goes on in the following slot.
    const int32_t take = std::min(bytes, kBufferBytes - m_ReadOffset);
    std::memcpy(destination, m_Capture[read] + m_ReadOffset, static_cast<size_t>(take));
    m_ReadOffset += take;
    if (m_ReadOffset >= kBufferBytes) {
        m_ReadOffset = 0;
        // The slot goes back to the audio thread only after its last byte is copied; before that
        // OnInputBuffer could overwrite it.
        m_Read.store((read + 1) % kBufferCount, std::memory_order_release);
    }
    return take;
}

int32_t VoipChannel::ReadReceived(void* destination, int32_t bytes) {
    // Once all 35 bytes are handed out, a single 0 tells the decoder that the chunk is over. The
    // offset rewinds with it, so a further call would deliver the same chunk again.
    if (m_ReceivedOffset >= kPacketBytes) {
        m_ReceivedOffset = 0;
        return 0;
    }
    if (!destination || bytes <= 0) return 0;
    const int32_t take = std::min(bytes, kPacketBytes - m_ReceivedOffset);
    std::memcpy(destination, m_Received + m_ReceivedOffset, static_cast<size_t>(take));
    m_ReceivedOffset += take;
    return take;
}

int32_t VoipChannel::EncodeNext(uint8_t* out, bool* drained) {
    *drained = CaptureEmpty();
    if (!m_hEncoder || *drained) return 0;
    // This call reaches ReadCaptured through FetchCaptured and so moves the ring on, which is why
    // drained is taken again after it. The buffer at out needs room for kPacketBytes.
    const int32_t n = m_EncoderProcess(m_hEncoder, m_Packet, kPacketBytes);
    *drained = CaptureEmpty();
    if (n <= 0) return 0;
    const int32_t size = std::min(n, kPacketBytes);
    std::memcpy(out, m_Packet, static_cast<size_t>(size));
    return size;
}

// The decode ring has no atomics, unlike the capture ring, so this and QueueReceived must run on
// the same thread.
void VoipChannel::FeedPlayback() {
    if (!m_pSample || !m_pSample->m_hSample) return;
    const int32_t index = AIL_sample_buffer_ready(m_pSample->m_hSample);
    // Only 0 and 1 name a playback buffer; with another answer there is nothing to fill.
    if (index < 0 || index > 1) return;
    if (m_DecodeFilled[m_DecodeRead]) {
        // Copying the audio out frees the ring entry for the next chunk at once, while the library
        // works from the playback buffer.
        std::memcpy(m_Playback[index], m_Decode[m_DecodeRead], kPlaybackBytes);
        m_DecodeFilled[m_DecodeRead] = false;
        m_DecodeRead = (m_DecodeRead + 1) % kDecodeCount;
    } else {
        // With nothing decoded, silence is loaded, which keeps the sample supplied between chunks.
        std::memset(m_Playback[index], 0, kPlaybackBytes);
    }
    m_pSample->LoadBuffer(index, m_Playback[index], kPlaybackBytes);
}

void VoipChannel::QueueReceived(const uint8_t* data, int32_t bytes) {
    if (!m_Open || !data || bytes <= 0 || bytes > kPacketBytes) return;
    if (m_pSample && !m_pSample->IsPlaying()) m_pSample->Start();
    // The rest of a short chunk is zeroed: no earlier chunk is decoded again.
    std::memset(m_Received, 0, sizeof(m_Received));
    std::memcpy(m_Received, data, static_cast<size_t>(bytes));
    m_ReceivedOffset = 0;
    // A full ring gives up its oldest entry: the read index moves on past it,
    // so what is left still plays in order and the newest last.
    if (m_DecodeFilled[m_DecodeWrite] && m_DecodeWrite == m_DecodeRead)
        m_DecodeRead = (m_DecodeRead + 1) % kDecodeCount;
    uint8_t* entry = m_Decode[m_DecodeWrite];
    std::memset(entry, 0, kPlaybackBytes);
    int32_t filled = 0;
    // The decoder may deliver the 1800 bytes in pieces. If it stops early, or there is no decoder,
    // the rest of the entry stays silent and is queued all the same.
    while (m_hDecoder && filled < kPlaybackBytes) {
        const int32_t got = m_DecoderProcess(m_hDecoder, entry + filled, kPlaybackBytes - filled);
        if (got <= 0) break;
        filled += got;
    }
    m_ReceivedOffset = 0;
    m_DecodeFilled[m_DecodeWrite] = true;
    m_DecodeWrite = (m_DecodeWrite + 1) % kDecodeCount;
}
