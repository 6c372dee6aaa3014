// The HUD's radial item chooser: while the inventory command is held, a pie
// of the eleven inventory slots with the model of each held item; the slot
// under the pointer lights up and is switched to when the pie closes.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"
#include "common/item_ids.h"
#include "platform/engine/engine_interfaces.h"

struct PieGeometry {
    static constexpr int32_t kSectors = 12;
    static constexpr int32_t kBoxes = 2;
    static constexpr int32_t kSlots = 11;
    static constexpr int32_t kMaxSpokes = 9;

    float slotX[kSlots] = {}, slotY[kSlots] = {};  // where each slot's model is drawn
    int32_t hoverSlot = INV_NOTHING;
    int32_t currentSlot = INV_NOTHING;
    int32_t spokeCount = 0;
    DrawVertex spokes[kMaxSpokes][2];
    DrawVertex sectors[kSectors][3];  // the centre first
    DrawVertex boxes[kBoxes][4];      // top-left, bottom-left, bottom-right, top-right
    float centreX = 0.0f, centreY = 0.0f;
};

class InventoryPie : public Widget {
public:
    static constexpr uint32_t kHoverColour = 0x5a00c800u;
    static constexpr uint32_t kCurrentColour = 0x9b38b7ecu;
    static constexpr uint32_t kPlainColour = 0x5a38b7ecu;

    InventoryPie(Widget* parent, uint32_t flags, const Rect* rect);

    // A slot outside 0-10 other than INV_NOTHING is reported and becomes INV_NOTHING.
    static int32_t ValidateInvSlot(int32_t slot);
    void SetSlotColour(int32_t slot, uint32_t colour);
    // The slot at a point: a box, else the sector by angle at any distance;
    // the centre itself names none.
    int32_t HitTest(int32_t x, int32_t y) const;
    // Closes without switching.
    void Dismiss();

    void Layout(const Rect& rect) override;
    void OnShow() override;
    void OnHide() override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    const PieGeometry& GetGeometry() const { return m_Geometry; }
    bool IsDismissed() const { return m_Dismissed != 0; }

private:
    // The slot's colour by hover and current, hovered first.
    uint32_t ColourOf(int32_t slot) const;
    void BuildGeometry(const Rect& pie);
    void SetHover(int32_t slot);

    PieGeometry m_Geometry;
    int32_t m_Dismissed = 0;
    WidgetWatch m_SavedFocus;
};
// The HUD's inventory pie; null until the HUD makes it.
extern InventoryPie* g_pInventoryPie;
