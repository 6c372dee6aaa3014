// The timed text elements: help, the player under the crosshair and the vote text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/hud.h"
#include "clientshell/hud_element_draw.h"
#include "clientshell/hud_elements.h"
#include "clientshell/player_client.h"
#include "common/client_scenario.h"

using hud::Now;

// With the end time at zero, DrawText draws no text until Show or Refresh sets the times.
void HudTimedText::Reset() {
    m_Colour = 0xffffff;
    m_Start = m_End = 0.0f;
    m_Fade = 0.0f;
    m_Text[0] = '\0';
}

// Null text becomes an empty string and overlong text is cut to the buffer. The colour's top byte
// is masked off because DrawText puts the alpha there.
void HudTimedText::SetText(const char* text, uint32_t colour) {
    std::snprintf(m_Text, sizeof(m_Text), "%s", text ? text : "");
    m_Colour = colour & 0xffffffu;
}

// The fade comes on top of the full-strength time: Show(3, 1) at time 10 stays solid until 13 and
// is gone at 14.
void HudTimedText::Show(float seconds, float fade) {
    m_Start = Now();
    m_End = m_Start + seconds + fade;
    m_Fade = fade;
}

void HudTimedText::GetSize(int32_t out[2]) {
    out[0] = 600;
    out[1] = g_pTitleFont ? g_pTitleFont->GetHeight() : 0;
}

void HudTimedText::DrawText(const Rect& r, const char* text) {
    DrawPanelBackground(r);
    const float now = Now();
    // Shown at a later reading than now: on a clock that has started again
    // since (the next level's), whose end time means nothing. It is over.
    if (now < m_Start) m_End = 0.0f;
    if (!(now < m_End)) return;
    uint32_t alpha = hud::Alpha();
    // In the fade the alpha shrinks with the time left: with 0.5 s left of a 2 s fade, an alpha of
    // 200 becomes 50.
    if (!(m_End - m_Fade > now))
        alpha = m_Fade > 0.0f ? static_cast<uint32_t>(hud::TruncClamped((m_End - now) / m_Fade * static_cast<float>(alpha), 0, 255)) : 0;
    DrawHelper::DrawText(g_pTitleFont, text, r.x, r.y, r.w, r.h, (alpha << 24) | m_Colour, m_TextFlags);
}

void HudTimedText::Draw(ScreenSurface, const Rect& r) { DrawText(r, m_Text); }

// ---------------------------------------------------------------------------
// The player under the crosshair

void HudAutoId::Reset() {
    HudTimedText::Reset();
    m_Target = 0;
    m_Distance = 0.0f;
}

// The fade is as long as the whole display time, so the text starts fading at once and each
// further call brings it back to full strength. If either player is missing, the earlier text just
// runs out.
void HudAutoId::Refresh(int32_t index) {
    PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    OtherPlayerClient* target = g_pClientShell ? g_pClientShell->GetOtherPlayer(index) : nullptr;
    if (!player || !target) return;
    m_Target = index;
    const int32_t mine = player->GetTeam();
    const ClientTeam* team = g_ClientTeamManager.FindTeam(mine);
    const int32_t ally = team ? team->m_AlliedTeam : -1;
    const float health = target->GetHealth();
    const float cap = target->GetHealthCap();
    int32_t percent = cap > 0.0f ? hud::TruncClamped(health / cap * 100.0f, 0, 999) : 0;
    // Truncation would show 0% for a sliver of health: 0.4 of 100 gives 0, raised here to 1, so 0%
    // means exactly no health.
    if (health != 0.0f) percent = std::max(percent, 1);
    const int32_t other = target->GetTeam();
    char text[256];
    // Health is shown for the own team, its ally and players without a team (yellow); an enemy
    // shows only the name, in red.
    if (other < 0 || other == mine || other == ally) {
        std::snprintf(text, sizeof(text), "%s   %d%%", target->GetName(), percent);
        SetText(text, other < 0 ? 0xffff00 : 0x00ff00);
    } else {
        SetText(target->GetName(), 0xff0000);
    }
    m_Start = Now();
    m_End = m_Start + 2.0f;
    m_Fade = 2.0f;
}

// ---------------------------------------------------------------------------
// The vote text

namespace {

// Appends one character, keeping room for the terminator.
void Put(char c, char* out, size_t size, size_t* at) {
    if (*at + 1 < size) out[(*at)++] = c;
}

void PutNumber(int32_t value, char* out, size_t size, size_t* at) {
    char digits[12];
    int32_t n = 0;
    // Widened to 64 bits so that the lowest int32 value can be negated without overflow.
    int64_t v = value;
    if (v < 0) {
        Put('-', out, size, at);
        v = -v;
    }
    // Digits come out lowest first, so 47 is stored as 7, 4 and written backwards; the do loop
    // lets 0 still give one digit.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) Put(digits[--n], out, size, at);
}

}  // namespace

void FillVoteCounts(const char* text, int32_t yes, int32_t no, char* out, size_t size) {
    if (!out || size == 0) return;
    if (!text) text = "";
    // The counts are the last two "%d": a player's or a map's name stands before
    // them in the vote strings, and a "%d" in it is kept as it is.
    int32_t total = 0;
    for (const char* c = text; *c; ++c)
        if (c[0] == '%' && c[1] == 'd') {
            ++total;
            ++c;
        }
    // With three markers skip is 1: the first stays as text, the second takes yes and the third
    // no. A lone marker takes yes.
    const int32_t skip = total > 2 ? total - 2 : 0;
    size_t at = 0;
    int32_t seen = 0, filled = 0;
    for (const char* c = text; *c; ++c) {
        // A skipped marker falls through to Put, which copies its '%' now and its 'd' on the next
        // turn.
        if (c[0] == '%' && c[1] == 'd' && seen++ >= skip) {
            PutNumber(filled++ == 0 ? yes : no, out, size, &at);
            ++c;
            continue;
        }
        Put(*c, out, size, &at);
    }
    out[at] = '\0';
}

void HudVoteText::Reset() {
    HudTimedText::Reset();
    m_Template[0] = '\0';
}

void HudVoteText::SetTemplate(const char* text) {
    std::snprintf(m_Template, kHudVoteTextLength + 1, "%s", text ? text : "");
}

// The template keeps its markers, so the counts are filled in afresh at each draw and follow the
// votes while the text is up. This overwrites m_Text, so text given through SetText doesn't show
// here; its colour does.
void HudVoteText::Draw(ScreenSurface, const Rect& r) {
    const int32_t yes = g_pClientShell ? g_pClientShell->m_VoteYes : 0;
    const int32_t no = g_pClientShell ? g_pClientShell->m_VoteNo : 0;
    FillVoteCounts(m_Template, yes, no, m_Text, sizeof(m_Text));
    DrawText(r, m_Text);
}
