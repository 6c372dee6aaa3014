/*
 * Shows a loading picture, drawn once or redrawn by a worker thread while the caller goes on
 * loading. Start moves m_State from IDLE through TEXTURES_LOADED to SHOWN and draws the first
 * frame itself; ThreadProc then sets THREAD_RUNNING. Stop ends the worker before it frees the
 * textures, because Draw uses them.
 */
#include "clientshell/loading_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clientshell/draw_helper.h"
#include "common/engine_binding.h"

namespace {

// "DynamicLoadScreen" decides, by its whole part, when it exists.
bool WorkerAllowed() {
    ConsoleVarHandle var = g_pEngine->GetConsoleVar("DynamicLoadScreen");
    if (!var) return true;
    // Values such as 0.9 and -0.5 have a whole part of 0 and refuse the worker; 1.5 allows it, as
    // does a missing variable.
    return !(std::fabs(g_pEngine->GetVarFloat(var)) < 1.0f);
}

}  // namespace

// Shown when it goes (the game closed while a world loaded): its textures go back too.
LoadingScreen::~LoadingScreen() {
    // Leaves the state at SHOWN, so the test below goes on to free the textures.
    if (m_State == THREAD_RUNNING) StopThread();
    if (m_State == TEXTURES_LOADED || m_State == SHOWN) {
        m_State = IDLE;
        ReleaseTextures();
    }
}

int32_t LoadingScreen::Start(int32_t threaded) {
    const bool worker = threaded && WorkerAllowed();
    if (m_State == IDLE) {
        m_FramesDrawn = 0;
        m_LastDrawTime = g_pEngine->GetTime();
        m_FrameTime = 0.0f;
        // A texture that does not load leaves the picture without it.
        m_hLogo = m_hBackground = nullptr;
        if (g_pEngineTexture->CreateTextureFromFile(&m_hLogo, kLogoTexture) != RESULT_OK) m_hLogo = nullptr;
        if (g_pEngineTexture->CreateTextureFromFile(&m_hBackground, kBackgroundTexture) != RESULT_OK)
            m_hBackground = nullptr;
        m_State = TEXTURES_LOADED;
    }
    // A screen already shown or running is not started twice.
    if (m_State != TEXTURES_LOADED) return 0;
    // Draw begins a scene of its own, so the current one is ended first.
    g_pEngine->EndScene();
    m_State = SHOWN;
    Draw();
    if (!worker) return 1;
    m_StopEvent.Reset();
    m_StartedEvent.Reset();
    // When the thread does not start, the state stays SHOWN, and Stop still has to be called to
    // free the textures.
    if (!m_Thread.Start(&LoadingScreen::ThreadProc, this)) return 0;
    // Waits until the worker has set THREAD_RUNNING; an earlier Stop would see SHOWN and free the
    // textures without joining it.
    m_StartedEvent.Wait();
    return 1;
}

uint32_t LoadingScreen::ThreadProc(void* argument) {
    LoadingScreen* screen = static_cast<LoadingScreen*>(argument);
    screen->m_State = THREAD_RUNNING;
    screen->m_StartedEvent.Set();
    // The wait between frames ends early when the stop comes.
    while (!screen->m_StopEvent.IsSet()) {
        screen->Draw();
        if (screen->m_StopEvent.Wait(kRedrawMilliseconds)) break;
    }
    return 0;
}

int32_t LoadingScreen::Draw() {
    const int32_t state = m_State;
    if (state != SHOWN && state != THREAD_RUNNING) return 0;
    char text[kTextSize];
    // Copies the text, so the lock is not held while drawing.
    GetText(text, sizeof(text));
    g_pEngine->ClearBuffers(nullptr, 3, nullptr);
    g_pEngine->BeginFrame3D();
    g_pEngine->GetScreenSurface();
    g_pEngine->BeginScene();
    DrawHelper::DrawTwoStrings(text, m_hLogo, m_hBackground);
    g_pEngine->EndScene();
    g_pEngine->EndFrame3D(1);
    g_pEngine->PresentFrame(0);
    ++m_FramesDrawn;
    const float now = g_pEngine->GetTime();
    m_FrameTime = now - m_LastDrawTime;
    m_LastDrawTime = now;
    return 1;
}

int32_t LoadingScreen::StopThread() {
    if (m_State != THREAD_RUNNING) return 0;
    m_StopEvent.Set();
    m_Thread.Join();
    // Set after the join, when the worker can no longer draw.
    m_State = SHOWN;
    return 1;
}

int32_t LoadingScreen::Stop() {
    if (m_State == THREAD_RUNNING) StopThread();
    if (m_State != SHOWN) return 0;
    m_State = IDLE;
    ReleaseTextures();
    return 1;
}

void LoadingScreen::SetText(const char* text) {
    char copy[kTextSize];
    size_t length = 0;
    for (const char* c = text ? text : ""; *c && length < kTextSize - 1; ++c) {
        copy[length++] = *c;
        // A backslash is doubled if there is room; as the last character that fits, it stays
        // single.
        if (*c == '\\' && length < kTextSize - 1) copy[length++] = '\\';
    }
    copy[length] = '\0';
    std::lock_guard<std::mutex> lock(m_TextLock);
    std::memcpy(m_Text, copy, length + 1);
}

void LoadingScreen::GetText(char* out, size_t capacity) const {
    if (!out || capacity == 0) return;
    std::lock_guard<std::mutex> lock(m_TextLock);
    const size_t length = std::min(std::strlen(m_Text), capacity - 1);
    std::memcpy(out, m_Text, length);
    out[length] = '\0';
}

void LoadingScreen::ReleaseTextures() {
    for (TextureHandle* texture : {&m_hLogo, &m_hBackground}) {
        // The handle is cleared even when the texture interface is already gone.
        if (*texture && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(*texture);
        *texture = nullptr;
    }
}
