// One music stream, played from its file by the sound library.
#pragma once

#include <cstdint>

#include "platform/engine/sndsys.h"

class SoundStream {
public:
    // Closes an open stream, opens the path at volume 100; no stream on failure.
    void Open(const char* path);
    // Endless when looping; the library's result, 0 without a stream or with "nosound".
    int32_t Start(bool loop);
    void Pause();
    void Close();
    bool IsPlaying() const;
    void SetVolume(int32_t volume);
    bool IsOpen() const { return m_hStream != nullptr; }

private:
    SndStream m_hStream = nullptr;
};
