// The equipment page's children: the dial of the nine loadout slots, the
// panel of item lists and the item description window. They keep what the
// page tells them; their drawing, input and lists come with the page widgets.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

constexpr int32_t kEquipSlotCount = 9;

// The dial of the nine loadout slots.
class EquipSelector : public Widget {
public:
    EquipSelector(Widget* parent, uint32_t flags, const Rect* rect);

    // Slots outside 0-8 are reported and ignored.
    void SetWeaponSlot(int32_t slot, int32_t item, uint32_t bits, int32_t owned);
    void Reset();
    // Keyboard activity; WIDGET_ENABLED follows it.
    void SetActive(int32_t on);
    void SetClosedSlots(int32_t mask) { m_ClosedSlots = mask; }
    // The slot's segment becomes the selected one.
    void HighlightSlot(int32_t slot);

    static int32_t SegmentOfSlot(int32_t slot) { return slot >= 0 && slot <= 2 ? 2 - slot : slot; }

    int32_t m_SlotItems[kEquipSlotCount];
    int32_t m_SlotOwned[kEquipSlotCount];
    uint32_t m_SlotBits[kEquipSlotCount];
    uint8_t m_SelectedSegment = 2;
    int32_t m_ClosedSlots = 0;
    int32_t m_KeyboardActive = 0;
};

// The item lists; the one of the current slot is shown.
class EquipItemPanel : public Widget {
public:
    EquipItemPanel(Widget* parent, uint32_t flags, const Rect* rect);

    // -1: no list.
    void ShowList(int32_t list) { m_ShownList = list; }
    void SetActive(int32_t on);

    int32_t m_ShownList = -1;
    int32_t m_KeyboardActive = 0;
};

// The description of an item or attachment.
class ItemInfoWindow : public Widget {
public:
    ItemInfoWindow(Widget* parent, uint32_t flags, const Rect* rect);

    // Shows an item; 255 shows nothing.
    void GetIcon(int32_t id);
    void ShowAttachment(int32_t id);

    int32_t m_ShowingAttachment = 0;
    int32_t m_ShownId = 255;
};
