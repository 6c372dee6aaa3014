/*
 * Plays one music file at a time through a sound library stream; while none is open, the other
 * calls do nothing or return 0 or false. g_pSoundManager must exist before Open is called.
 */
#include "clientshell/sound_stream.h"

#include "clientshell/sound_manager.h"

void SoundStream::Open(const char* path) {
    if (m_hStream) Close();
    if (!g_pSoundManager->m_hDriver || !path) return;
    m_hStream = AIL_open_stream(g_pSoundManager->m_hDriver, path, 0);
    if (m_hStream) AIL_set_stream_volume(m_hStream, 100);
}

// With "nosound" nothing is ever started, the music neither.
int32_t SoundStream::Start(bool loop) {
    if (!m_hStream || g_pSoundManager->m_Muted.load()) return 0;
    // The library takes a count of 0 as endless and 1 as a single pass.
    AIL_set_stream_loop_count(m_hStream, loop ? 0 : 1);
    return AIL_start_stream(m_hStream);
}

void SoundStream::Pause() {
    if (m_hStream) AIL_pause_stream(m_hStream, 1);
}

void SoundStream::Close() {
    if (!m_hStream) return;
    AIL_pause_stream(m_hStream, 1);
    AIL_close_stream(m_hStream);
    // Cleared so that a second Close does nothing.
    m_hStream = nullptr;
}

bool SoundStream::IsPlaying() const { return m_hStream && AIL_stream_status(m_hStream) == SND_STATUS_PLAYING; }

void SoundStream::SetVolume(int32_t volume) {
    if (m_hStream) AIL_set_stream_volume(m_hStream, volume);
}
