// Key-binding cells (built later): the registry the options pages fill.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class KeyBindWidget : public Widget {
public:
    KeyBindWidget(Widget* parent, uint32_t flags, const Rect* rect, int32_t, int32_t) : Widget(parent, flags, rect) {}
    void SetAction(int32_t commandId) { m_CommandId = commandId; }
    void ClearBinding() {}
    int32_t GetCommandId() const { return m_CommandId; }

private:
    int32_t m_CommandId = 0;
};

class KeyBindRegistry {
public:
    static constexpr int32_t kCapacity = 100;
    static bool Add(KeyBindWidget*) { return false; }
    static int32_t Count() { return 0; }
    static KeyBindWidget* Get(int32_t) { return nullptr; }
};
