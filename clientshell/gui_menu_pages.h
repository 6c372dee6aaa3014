// The in-game menu's message-of-the-day, briefing and title pages. Their
// contents come with the briefing pages later; for now they are empty
// widgets that take the calls the menu makes on them.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class MotdPanel : public Widget {
public:
    MotdPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
};

class ScenarioBriefPage : public Widget {
public:
    ScenarioBriefPage(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
    // The scenario's texts and picture read again.
    void Refresh();
};

class TeamBriefWidget : public Widget {
public:
    TeamBriefWidget(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
    void UpdateBriefing(int32_t team);
};

class TitlePage : public Widget {
public:
    TitlePage(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
};
