// Where the 16 HUD elements stand: top-left corners as fractions of the
// screen, kept per profile and resolution in a small text file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clientshell/widgets.h"

enum HudElementId : int32_t {
    HUD_HEALTH = 0,
    HUD_WALLET,
    HUD_AMMO,
    HUD_AMMOBAR,
    HUD_FIRESELECT,
    HUD_TTDTIMER,
    HUD_ROUNDTIMER,
    HUD_COMPASS,
    HUD_SECTORINFO,
    HUD_OBJITEM,
    HUD_CHATQUEUE,
    HUD_DEATHQUEUE,
    HUD_AUTOID,
    HUD_HELP,
    HUD_VOTE,
    HUD_VOTETEXT,
    HUD_ELEMENT_COUNT
};

// The file's keys, by id.
extern const char* const HudElementNames[HUD_ELEMENT_COUNT];

class HudLayout {
public:
    struct Position {
        float x = 0.0f, y = 0.0f;
    };

    HudLayout();

    void UseBuiltinLayout();
    int32_t SetElementSize(int32_t id, int32_t w, int32_t h);
    void SetElementPos(int32_t id, float x, float y);
    void PixelToFraction(int32_t x, int32_t y, float* fx, float* fy) const;
    void ComputeRects(const Rect& hudRect);
    const Rect* GetRects() const { return m_Rects; }
    const Position& GetPosition(int32_t id) const { return m_Positions[id]; }
    // The profile's file for the current resolution, made from the built-in
    // layout when missing.
    void Read();
    void Write();
    // "kestrane/profile/<profile>_<width>x<height>.hud", the profile name made
    // one file name.
    static constexpr size_t kFilePathSize = 520;
    static void GetFilePath(char* out, size_t size);

private:
    Position m_Positions[HUD_ELEMENT_COUNT];
    Rect m_Rects[HUD_ELEMENT_COUNT] = {};
    int32_t m_Sizes[HUD_ELEMENT_COUNT][2] = {};
};
