// The base of the 16 layout-placed HUD elements: hidden and mouse-transparent
// until the HUD shows them, draggable while the layout is edited.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

// The HUD's translucency: the HudAlpha setting in the top byte; elements OR
// their own RGB into it.
extern uint32_t HudColour;
// Whether the HUD draws its crosshair (the specialty menu hides it too).
extern int32_t CrosshairVisible;

class HudElement : public Widget {
public:
    explicit HudElement(Widget* parent);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;

    // Back to the empty state.
    virtual void Reset() {}
    // The element's pixel size (fixed by resolution): out[0] width, out[1] height.
    virtual void GetSize(int32_t out[2]);

    void SetEditable(bool on);
    bool IsEditable() const { return (m_Editable & 1) != 0; }

protected:
    // While editable, a translucent panel so the element can be seen and grabbed.
    void DrawPanelBackground(const Rect& rect);
    // To the pointer less the drag offset, kept inside the parent's rect (the
    // screen without a parent).
    void MoveClamped(int32_t x, int32_t y);

    int32_t m_DragX = 0, m_DragY = 0;
    uint32_t m_Editable = 0;
};
