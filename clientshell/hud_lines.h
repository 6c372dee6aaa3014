// Chat, game, radio and kill lines: the chat queue shows the shared ring of
// chat lines, the kill queue its own six lines.
#pragma once

#include <cstdint>

#include "clientshell/hud_element.h"

// Team colours by team id 0-3.
extern const uint32_t TeamColours[4];

class HudChatQueue : public HudElement {
public:
    explicit HudChatQueue(Widget* parent);
};

class HudDeathQueue : public HudElement {
public:
    explicit HudDeathQueue(Widget* parent);
};
