// The animated backdrop of the main and in-game menus: dark bands at the top
// and bottom with glowing edges, a scrolling picture between them, two
// columns of drifting ten-digit numbers, a sweeping scan line and a caption
// in each band. It takes no input.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class LetterboxOverlay : public Widget {
public:
    static constexpr int32_t kDigitStrings = 16;
    static constexpr float kTick = 0.05f;             // seconds per step of the digit columns
    static constexpr float kMaxBacklog = 10.0f;       // a longer gap starts the ticks afresh
    static constexpr uint32_t kDigitColour = 0xff5b839fu;

    // No rect of its own: it covers the screen around the GUI canvas.
    LetterboxOverlay(Widget* parent, uint32_t flags);
    ~LetterboxOverlay() override;

    void Update(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // The text of the bottom band; null removes it.
    void SetText(const char* text);

    // The fixed table of digit strings (index 0-15).
    static const char* GetDigitString(int32_t index);
    // The height of each band on the current canvas.
    static int32_t GetBandHeight();

    float GetScanY() const { return m_ScanY; }
    float GetBackgroundU() const { return m_BackgroundU; }
    int32_t GetDigitOffset() const { return m_DigitOffset; }
    int32_t GetRightPhase() const { return m_RightPhase; }

private:
    void DrawMiddle(int32_t screenW, int32_t top, int32_t bottom, float frameTime);
    void DrawDigits();
    void DrawScanLine(int32_t screenW, int32_t top, int32_t bottom, float frameTime);
    void DrawSideTile(int32_t screenW, int32_t top, int32_t bottom);
    void DrawBands(int32_t screenW, int32_t screenH);
    void DrawCaptions();

    float m_LastTime = 0.0f;
    float m_TickAccumulator = 0.0f;
    float m_ScanY = 0.0f;
    StringHandle m_Caption = nullptr;
    StringHandle m_CustomText = nullptr;
    DrawQuad m_GradientQuad{};
    float m_BackgroundU = 0.0f;
    int32_t m_DigitOffset = 0;  // 0-11
    int32_t m_RightPhase = 0;   // 0-15
};
