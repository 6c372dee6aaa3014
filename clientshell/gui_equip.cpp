// Placeholder bodies: the equipment page's owner replaces them.
#include "clientshell/gui_equip.h"

#include "clientshell/seam_trace.h"

EquipSelectWidget* g_pEquipSelect = nullptr;

EquipSelectWidget::EquipSelectWidget(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    g_pEquipSelect = this;
}
EquipSelectWidget::~EquipSelectWidget() {
    if (g_pEquipSelect == this) g_pEquipSelect = nullptr;
}
void EquipSelectWidget::Init() {}
bool EquipSelectWidget::BuyLoadout() { return true; }
void EquipSelectWidget::SetCash(int32_t) { ClientSeamTrace("EquipSelectWidget::SetCash"); }
