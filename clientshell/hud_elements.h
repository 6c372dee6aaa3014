// The HUD elements other than the chat and kill queues: health, money,
// ammunition, fire selector, timers, compass and radar, icons, auto-id, help
// and the vote icon and text.
#pragma once

#include <cstdint>

#include "clientshell/hud_element.h"

class HudHealth : public HudElement {
public:
    explicit HudHealth(Widget* parent) : HudElement(parent) {}
    void SetHealth(float health);
    void SetFlatline(int32_t on);
};

class HudWallet : public HudElement {
public:
    explicit HudWallet(Widget* parent) : HudElement(parent) {}
};

class HudAmmoCount : public HudElement {
public:
    explicit HudAmmoCount(Widget* parent) : HudElement(parent) {}
};

class HudAmmo : public HudElement {
public:
    explicit HudAmmo(Widget* parent);
    ~HudAmmo() override;
};

class HudFireSelect : public HudElement {
public:
    explicit HudFireSelect(Widget* parent) : HudElement(parent) {}
};

class HudTtdTimer : public HudElement {
public:
    explicit HudTtdTimer(Widget* parent) : HudElement(parent) {}
};

class HudRoundTimer : public HudElement {
public:
    explicit HudRoundTimer(Widget* parent) : HudElement(parent) {}
};

class HudCompass : public HudElement {
public:
    explicit HudCompass(Widget* parent);
    // The recon's radar and its battery, shown only for that specialty.
    Widget* GetRadar() const;
    Widget* GetBattery() const;
};

class HudIcon : public HudElement {
public:
    explicit HudIcon(Widget* parent) : HudElement(parent) {}
};

class HudAutoId : public HudElement {
public:
    explicit HudAutoId(Widget* parent) : HudElement(parent) {}
};

class HudHelp : public HudElement {
public:
    explicit HudHelp(Widget* parent) : HudElement(parent) {}
};

class HudVote : public HudElement {
public:
    explicit HudVote(Widget* parent) : HudElement(parent) {}
};

class HudVoteText : public HudElement {
public:
    explicit HudVoteText(Widget* parent) : HudElement(parent) {}
};
