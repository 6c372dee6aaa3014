#include "clientshell/gui_equip_widgets.h"

#include "common/engine_binding.h"

EquipSelector::EquipSelector(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    Reset();
}

void EquipSelector::SetWeaponSlot(int32_t slot, int32_t item, uint32_t bits, int32_t owned) {
    if (slot < 0 || slot >= kEquipSlotCount) {
        g_pEngine->SetErrorLocation("InGameMenu", __LINE__);
        g_pEngine->ReportError("equip", "EquipSelector::SetWeaponSlot: Bad slot value (%i)\n", slot);
        return;
    }
    m_SlotItems[slot] = item;
    m_SlotBits[slot] = bits;
    m_SlotOwned[slot] = owned;
}

void EquipSelector::Reset() {
    for (int32_t slot = 0; slot < kEquipSlotCount; ++slot) {
        m_SlotItems[slot] = 255;
        m_SlotBits[slot] = 0;
        m_SlotOwned[slot] = 0;
    }
}

void EquipSelector::SetActive(int32_t on) {
    m_KeyboardActive = on ? 1 : 0;
    if (on) SetFlags(WIDGET_ENABLED, 0);
    else SetFlags(0, WIDGET_ENABLED);
}

void EquipSelector::HighlightSlot(int32_t slot) {
    if (slot >= 0 && slot < kEquipSlotCount) m_SelectedSegment = static_cast<uint8_t>(SegmentOfSlot(slot));
}

EquipItemPanel::EquipItemPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

void EquipItemPanel::SetActive(int32_t on) {
    m_KeyboardActive = on ? 1 : 0;
    if (on) SetFlags(WIDGET_ENABLED, 0);
    else SetFlags(0, WIDGET_ENABLED);
}

ItemInfoWindow::ItemInfoWindow(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

void ItemInfoWindow::GetIcon(int32_t id) {
    m_ShowingAttachment = 0;
    m_ShownId = id;
}

void ItemInfoWindow::ShowAttachment(int32_t id) {
    m_ShowingAttachment = 1;
    m_ShownId = id;
}
