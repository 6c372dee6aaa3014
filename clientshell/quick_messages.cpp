#include "clientshell/quick_messages.h"

#include "clientshell/seam_trace.h"

void QuickMessageMenu::LoadStrings() { ClientSeamTrace("QuickMessageMenu::LoadStrings"); }
void QuickMessageMenu::Open() {}
bool QuickMessageMenu::IsQuickMenu(const ChoiceMenu*) { return false; }

void* QuickMessage_Send(uint8_t message, int32_t argument, int32_t sender) {
    ClientSeamTracef("QuickMessage_Send %u %d %d", message, argument, sender);
    return nullptr;
}
