// A row of the intelligence screen's viewpoint lists: a team-mate, a security
// camera, the tactical map or no view. A View shows one at a time and marks
// it highlighted while it does, so that the list draws it in green.
#pragma once

#include <cstdint>
#include <string>

struct Subtexture;

constexpr uint32_t kViewModeUsed = 0x1;
constexpr uint32_t kViewModeHighlighted = 0x2;

constexpr int32_t kViewKindNone = 0;
constexpr int32_t kViewKindClient = 1;
constexpr int32_t kViewKindCamera = 2;
constexpr int32_t kViewKindTacticalMap = 3;

struct ViewMode {
    uint32_t flags = 0;
    int32_t kind = kViewKindNone;
    std::string text;
    const Subtexture* icon = nullptr;
    const Subtexture* icon2 = nullptr;
    int32_t id = -1;  // client row or camera id
};
