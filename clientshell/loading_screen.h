// The loading picture the client shows while the engine loads a world. The
// engine calls no update meanwhile, so the picture is drawn once when loading
// starts and, when allowed, again every 100 ms by a worker thread until the
// shell stops it. The worker draws only while the engine's thread is busy
// loading; the shell stops it before it uses the engine again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/engine/engine_types.h"
#include "platform/os/os_threads.h"

class LoadingScreen {
public:
    enum State : int32_t { IDLE = 0, TEXTURES_LOADED = 1, SHOWN = 2, THREAD_RUNNING = 3 };
    static constexpr int kTextSize = 128;  // 127 characters and the terminator
    static constexpr uint32_t kRedrawMilliseconds = 100;
    static constexpr const char* kLogoTexture = "/interface/loading/loading_logo.dtx";
    static constexpr const char* kBackgroundTexture = "/interface/loading/loading_bg.dtx";

    LoadingScreen() = default;
    // Stops a running worker and waits for it; textures still loaded but never
    // shown are released.
    ~LoadingScreen();
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;

    // 1 when shown (and, when asked and allowed, the worker started); 0 when
    // the screen was not idle or the worker could not be started (then it
    // stays shown without one).
    int32_t Start(int32_t threaded);
    // 1 when drawn; 0 unless shown.
    int32_t Draw();
    // 1 when a running worker was stopped (it has ended on return).
    int32_t StopThread();
    // 1 when the screen was shown and is now idle.
    int32_t Stop();
    // Copied with each backslash doubled, at most 127 characters; safe while the worker draws.
    void SetText(const char* text);

    int32_t GetState() const { return m_State.load(); }
    int32_t GetFramesDrawn() const { return m_FramesDrawn.load(); }
    float GetFrameTime() const { return m_FrameTime; }  // worker stopped only
    void GetText(char* out, size_t capacity) const;

    static uint32_t ThreadProc(void* screen);

private:
    void ReleaseTextures();

    os::Thread m_Thread;
    os::Event m_StopEvent, m_StartedEvent;
    std::atomic<int32_t> m_State{IDLE};
    std::atomic<int32_t> m_FramesDrawn{0};
    // Written by whichever thread draws; only one does at a time.
    float m_LastDrawTime = 0.0f;
    float m_FrameTime = 0.0f;
    mutable std::mutex m_TextLock;  // the shell changes the text while the worker draws it
    char m_Text[kTextSize] = {};
    TextureHandle m_hLogo = nullptr;
    TextureHandle m_hBackground = nullptr;
};
