// The HUD elements other than the chat and kill queues: health, money,
// ammunition, fire selector, timers, compass and radar, icons, auto-id, help
// and the vote icon and text.
#pragma once

#include <cstdint>

#include "clientshell/clock_mark.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/hud_element.h"
#include "platform/engine/engine_interfaces.h"

struct Subtexture;

class HudHealth : public HudElement {
public:
    explicit HudHealth(Widget* parent) : HudElement(parent) {}
    void SetHealth(float health);
    // On: the flatline shows and the shown health goes back to 100.
    void SetFlatline(int32_t on);
    // The heartbeat bar empties over the period (at least 0.0001 s).
    void SetHeartRate(float period);

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t IsFlatlined() const { return m_Flatline; }
    float GetHealth() const { return m_Health; }

private:
    int32_t m_Flatline = 0;
    float m_Health = 100.0f;
    float m_HealLimit = 100.0f;
    float m_Period = 0.0001f;       // at least 0.0001 s: the bar's scale
    float m_BeatSeconds = 0.0f;     // as given: the time the bar takes to empty
    ClockMark m_BeatStart;          // unset: the bar is empty
    Rect m_NumberBox;
    int32_t m_BarX = 0, m_BarY = 0, m_BarFull = 0, m_BarHeight = 0;
    int32_t m_HealthWidth = 0, m_LimitWidth = 0;
};

class HudWallet : public HudElement {
public:
    explicit HudWallet(Widget* parent) : HudElement(parent) {}
    void SetMoney(int32_t amount);
    // Held a second, then rolled in; never takes the amount below 0.
    void AddMoney(int64_t delta);

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t GetAmount() const { return m_Amount; }
    int32_t GetPending() const { return m_Pending; }

private:
    Rect m_AmountBox, m_ChangeBox, m_DollarBox, m_SignBox;
    int32_t m_Amount = 0;
    int32_t m_Pending = 0;
    ClockMark m_LastChange;  // the pending change is held a second from it
};

class HudAmmoCount : public HudElement {
public:
    static constexpr int32_t kNoAmmo = 14;
    explicit HudAmmoCount(Widget* parent) : HudElement(parent) {}
    // type 0-13; the name is copied (null: none).
    void SetAmmo(int32_t type, const char* name);
    void SetLoaded(int32_t rounds) { m_Loaded = rounds; }
    void SetSpare(int32_t rounds) { m_Spare = rounds; }

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    int32_t m_Loaded = -1;
    int32_t m_Spare = -1;
    int32_t m_Type = kNoAmmo;
    char m_Name[64] = {};
    Rect m_CountsBox, m_NameBox;
    int32_t m_IconX = 0, m_IconY = 0, m_IconW = 0, m_IconH = 0;
};

class HudAmmo : public HudElement {
public:
    static constexpr int32_t kBulletTypes = 8;
    static constexpr int32_t kNoBullets = 8;
    explicit HudAmmo(Widget* parent);
    ~HudAmmo() override;

    // The weapon's ammunition: type 0-6 takes that type's bullet picture,
    // anything else shows no bullets; shown rounds back to 0.
    void SetAmmo(int32_t ammoType, int32_t magazine);
    // Kept within 0 .. magazine + 1.
    void SetRounds(int32_t rounds);

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnResourcesReloaded(int32_t reason) override;

    int32_t GetBulletType() const { return m_BulletType; }
    int32_t GetMagazine() const { return m_Magazine; }
    int32_t GetShown() const { return m_Shown; }
    int32_t GetRoundsPerPicture() const { return m_PerPicture; }
    TextureHandle GetBulletTexture(int32_t type) const {
        return type >= 0 && type < kBulletTypes ? m_Textures[type] : nullptr;
    }

private:
    void SyncBulletTextures();
    void ReleaseBulletTextures();
    void Rebuild();

    TextureHandle m_Textures[kBulletTypes] = {};
    DrawQuad m_LoadedQuad, m_EmptyQuad;
    int32_t m_Magazine = 0;
    int32_t m_Shown = 0;
    int32_t m_BulletType = kNoBullets;
    int32_t m_PerPicture = 1;
    int32_t m_BulletWidth = 64, m_BulletHeight = 4;
};

class HudFireSelect : public HudElement {
public:
    explicit HudFireSelect(Widget* parent) : HudElement(parent) { FetchSubs(); }
    // 0 single, 1 burst, 2 automatic; others show nothing.
    void SetMode(int32_t mode) { m_Mode = mode; }

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnResourcesReloaded(int32_t reason) override;

private:
    void FetchSubs();
    const Subtexture* m_Subs[3] = {};
    int32_t m_Mode = 0;
};

// The deploy and round countdowns.
class HudTimerElement : public HudElement {
public:
    HudTimerElement(Widget* parent, int32_t sub) : HudElement(parent), m_Sub(sub) {}
    void Start(float seconds) { m_Timer.Start(seconds); }
    CountdownTimer& GetTimer() { return m_Timer; }

    void Reset() override { m_Timer = CountdownTimer(); }
    void GetSize(int32_t out[2]) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

protected:
    CountdownTimer m_Timer;
    Rect m_TextBox;

private:
    int32_t m_Sub;
};

class HudTtdTimer : public HudTimerElement {
public:
    explicit HudTtdTimer(Widget* parent);
    void Layout(const Rect& rect) override;
};

class HudRoundTimer : public HudTimerElement {
public:
    explicit HudRoundTimer(Widget* parent);
    void Layout(const Rect& rect) override;
};

// The compass strip with the intel waypoints' labels.
class HudCompassPart : public HudElement {
public:
    explicit HudCompassPart(Widget* parent);
    void SetTarget(float degrees) { m_Target = degrees; }
    float GetValue() const { return m_Current; }

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    void DrawMarks();
    void DrawWaypointLabels();

    float m_Current = 0.0f, m_Target = 0.0f;
    int32_t m_BlinkOn = 0;
    ClockMark m_LastBlink;
    Rect m_StripBox, m_LabelBox;
};

// The recon's radar: the detector's scan round the player.
class HudRadar : public HudElement {
public:
    explicit HudRadar(Widget* parent);
    void SetHeading(float degrees) { m_Heading = degrees; }

    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // A world offset (dx, dz) from the detector onto the radar: false when it
    // lies on the rim (out of range) or the range is not positive.
    bool ToRadar(float range, float dx, float dz, float angle, int32_t* x, int32_t* y) const;

private:
    int32_t m_CentreX = 0, m_CentreY = 0;
    float m_Radius = 0.0f;
    float m_Heading = 0.0f;
};

class HudRadarBattery : public HudElement {
public:
    explicit HudRadarBattery(Widget* parent);

    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    int32_t m_BarX = 0, m_BarY = 0, m_BarFull = 0, m_BarHeight = 0;
};

class HudCompass : public HudElement {
public:
    explicit HudCompass(Widget* parent);
    // The recon's radar and its battery, shown only for that specialty.
    Widget* GetRadar() const;
    Widget* GetBattery() const;
    HudCompassPart* GetStrip() const { return m_pStrip; }
    // The strip's value (heading less the world's north) and the radar's heading.
    void SetHeading(float stripDegrees, float radarDegrees);

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    HudCompassPart* m_pStrip = nullptr;
    HudRadar* m_pRadar = nullptr;
    HudRadarBattery* m_pBattery = nullptr;
};

class HudIcon : public HudElement {
public:
    explicit HudIcon(Widget* parent) : HudElement(parent) {}
    // 0-7 the sector and objective pictures; anything else none.
    void SetIcon(int32_t index);

    void Reset() override { m_pSub = nullptr; }
    void GetSize(int32_t out[2]) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    const Subtexture* m_pSub = nullptr;
};

// A line of text in the title font, shown until its end time and faded out
// over its last `fade` seconds.
class HudTimedText : public HudElement {
public:
    explicit HudTimedText(Widget* parent) : HudElement(parent) {}
    // The text (255 characters at most) in colour 0x00RRGGBB.
    void SetText(const char* text, uint32_t colour);
    void Show(float seconds, float fade);
    const char* GetText() const { return m_Text; }

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

protected:
    void DrawText(const Rect& rect, const char* text);

    char m_Text[256] = {};
    float m_Start = 0.0f;  // the reading it was shown at
    float m_End = 0.0f;
    float m_Fade = 0.0f;
    uint32_t m_Colour = 0xffffff;
    int32_t m_TextFlags = TEXT_CENTER;
};

class HudHelp : public HudTimedText {
public:
    explicit HudHelp(Widget* parent) : HudTimedText(parent) {}
};

class HudAutoId : public HudTimedText {
public:
    // The name is the player's own text: drawn as it stands, backslashes too.
    explicit HudAutoId(Widget* parent) : HudTimedText(parent) { m_TextFlags = TEXT_CENTER | TEXT_RAW; }
    // The player of that client index under the crosshair: name (and health
    // for allies and players without a team), shown two seconds.
    void Refresh(int32_t index);
    void SetDistance(float distance) { m_Distance = distance; }
    void Reset() override;

private:
    int32_t m_Target = 0;
    float m_Distance = 0.0f;
};

class HudVote : public HudElement {
public:
    explicit HudVote(Widget* parent) : HudElement(parent) {}
    // kind 0 map change, 1 kick player; any other kind resets.
    void Show(int32_t kind, float seconds);

    void Reset() override;
    void GetSize(int32_t out[2]) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    const Subtexture* m_pSub = nullptr;
    float m_Duration = 0.0f;
    float m_End = 0.0f;
};

class HudVoteText : public HudTimedText {
public:
    explicit HudVoteText(Widget* parent) : HudTimedText(parent) {}
    // The template's first two "%d" take the yes and no counts each frame.
    void SetTemplate(const char* text);
    void Reset() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    char m_Template[256] = {};
};

// The template with its last two "%d" replaced by the counts, left to right
// (a name before them may hold "%d" of its own); every other character, '%'
// included, is copied as it stands. Truncated to size - 1 characters.
void FillVoteCounts(const char* text, int32_t yes, int32_t no, char* out, size_t size);
