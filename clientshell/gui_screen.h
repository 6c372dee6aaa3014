// A switchable full-screen widget of the GUI root: whether the game takes
// input commands and whether the GUI cursor is on while it is current.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class Screen : public Widget {
public:
    Screen(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
    virtual int32_t GetInputMode() { return 0; }
    virtual int32_t GetCursorMode() { return 1; }
};
