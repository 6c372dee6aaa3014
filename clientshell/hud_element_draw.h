// Small helpers the HUD elements share: the clock, the resolution and the
// HUD's translucency with an element's own colour.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud_element.h"
#include "common/engine_binding.h"

namespace hud {

inline float Now() { return g_pEngine->GetTime(); }
inline bool High() { return DrawHelper::IsHighRes(); }
// The low- or high-resolution value.
inline int32_t Res(int32_t low, int32_t high) { return High() ? high : low; }
// HudColour's alpha with an element's own RGB.
inline uint32_t Colour(uint32_t rgb) { return HudColour | rgb; }
inline uint8_t Alpha() { return static_cast<uint8_t>(HudColour >> 24); }
// A float truncated into an int within [low, high]; not a number gives low.
inline int32_t TruncClamped(float value, int32_t low, int32_t high) {
    if (!(value >= static_cast<float>(low))) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<int32_t>(value);
}
// A whole number as "%d" writes it, without a formatting call each frame.
inline const char* IntText(char (&out)[16], int32_t value) {
    char* end = std::to_chars(out, out + sizeof(out) - 1, value).ptr;
    *end = '\0';
    return out;
}
inline const Subtexture& Sub(int32_t id) { return GetSubtexture(id); }
inline void DrawSub(int32_t id, int32_t x, int32_t y) { DrawHelper::DrawSubtexture(Sub(id), 0, Colour(0xffffff), x, y); }
inline void DrawSub(TexturedRun* run, int32_t id, int32_t x, int32_t y) {
    run->DrawSubtexture(Sub(id), 0, Colour(0xffffff), x, y);
}

constexpr int32_t kTextCentred = TEXT_CENTER | TEXT_VCENTER;  // 5
constexpr int32_t kTextRight = TEXT_RIGHT | TEXT_VCENTER;     // 6

}  // namespace hud
