// Chat, game, radio and kill lines: the chat queue shows the shared ring of
// chat lines, the kill queue its own six lines.
#pragma once

#include <cstdint>

#include "clientshell/hud_element.h"

class TextLinesPanel;
struct SectorRecord;

// Team colours by team id 0-3.
extern const uint32_t TeamColours[4];

class HudChatQueue : public HudElement {
public:
    explicit HudChatQueue(Widget* parent);
    void GetSize(int32_t out[2]) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    TextLinesPanel* m_pPanel = nullptr;
};

// Killer, cause icon and victim for five seconds each, six at most.
class HudDeathQueue : public HudElement {
public:
    static constexpr int32_t kCapacity = 6;
    static constexpr float kLineSeconds = 5.0f;
    static constexpr float kFadeSeconds = 0.2f;
    // Causes that are no item.
    static constexpr int32_t kCauseSuicide = 128, kCauseAssist = 129, kCauseFall = 130, kCauseOther = 131,
                             kCauseUnknown = 255;

    static constexpr int32_t kKeptNameSize = 32;

    struct KillLine {
        float endTime = 0.0f;
        const char* firstName = nullptr;   // the record's own buffer, not copied
        const char* secondName = nullptr;
        int32_t firstWidth = 0, secondWidth = 0;
        int32_t firstTeam = -1, secondTeam = -1;
        int32_t cause = 0;
        // The names of records given up while the line is shown.
        char keptFirst[kKeptNameSize] = {};
        char keptSecond[kKeptNameSize] = {};
    };

    explicit HudDeathQueue(Widget* parent);
    void OnResourcesReloaded(int32_t reason) override;
    void GetSize(int32_t out[2]) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // A null name leaves its side empty; a full queue drops its oldest line.
    void Add(int32_t firstTeam, const char* firstName, int32_t secondTeam, const char* secondName, int32_t cause);
    // Drops the oldest line.
    void Dequeue();
    // A record's name buffer is about to name another player (or none): the
    // lines naming it keep the name they show.
    void KeepName(const char* name);
    int32_t GetCount() const { return m_Count; }
    int32_t GetLineHeight() const { return m_LineHeight; }
    // The i-th line from the oldest (0 <= i < count).
    const KillLine& GetLine(int32_t i) const { return m_Lines[(m_Head + i) % kCapacity]; }

private:
    void Measure();
    // One line at (x, y); returns nothing drawn for an empty line.
    void DrawLine(const KillLine& line, int32_t x, int32_t y, uint32_t alpha);

    KillLine m_Lines[kCapacity];
    int32_t m_Head = 0, m_Tail = 0, m_Count = 0;
    int32_t m_LineHeight = 0;
};

// The world volume (a named sector) around an object's position, or null.
const SectorRecord* FindLocationVolume(ObjectHandle object);
