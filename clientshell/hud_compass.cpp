// The compass element: its strip with the waypoint labels, the recon's radar
// and the radar's battery, stacked.
#include <algorithm>
#include <cmath>

#include "clientshell/client_records.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/hud_element_draw.h"
#include "clientshell/hud_elements.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/player_client.h"
#include "clientshell/world_entry.h"
#include "common/util.h"

using hud::Colour;
using hud::Now;
using hud::Res;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBlinkSeconds = 0.25f;
constexpr float kBlinkDistance = 128.0f;
// Vertical gap past which a contact gets the high or low picture; a rise of exactly 112 either way
// still shows as level.
constexpr float kDeckHeight = 112.0f;

// The scan modes: picture, team filter bits (0x7 characters, 0x8 waypoints) and range.
struct RadarMode {
    int32_t sub;
    uint32_t flags;
    float range;
};
// Indexed by the mode HudRadar::Draw picks. Flags of 9 are 0x1 plus 0x8, so the first row shows
// detections and waypoints, while 7 shows detections without waypoints. Draw tests the low three
// bits together, so any one of them turns the detections on.
constexpr RadarMode kRadarModes[3] = {
    {SUB_RADAR360, 9, 2400.0f},
    {SUB_RADAR90, 7, 2400.0f},
    {SUB_RADAR180, 7, 6000.0f},
};

void SubSize(int32_t id, int32_t out[2]) {
    out[0] = hud::Sub(id).w;
    out[1] = hud::Sub(id).h;
}

// A bit of text the size of one digit cell.
const char* WaypointLabel(int32_t index) {
    static const char* const kLabels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Indexes count from zero, so 0 reads "1" and 8 reads "9". Anything else becomes a star, which
    // keeps each label to one character and lets the strip reserve a single cell for it.
    return index >= 0 && index < 9 ? kLabels[index] : "*";
}

}  // namespace

// ---------------------------------------------------------------------------
// The compass

HudCompass::HudCompass(Widget* parent) : HudElement(parent) {
    m_pStrip = new HudCompassPart(this);
    m_pRadar = new HudRadar(this);
    m_pBattery = new HudRadarBattery(this);
    m_pStrip->Show();
    m_pRadar->Show();
    m_pBattery->Show();
}

Widget* HudCompass::GetRadar() const { return m_pRadar; }
Widget* HudCompass::GetBattery() const { return m_pBattery; }

// The two headings differ on purpose: the strip's is already relative to the world's north, while
// the radar takes the raw one and applies g_fWorldNorthAngle itself when it places its letters.
// Giving both the same value would count north twice or not at all.
void HudCompass::SetHeading(float stripDegrees, float radarDegrees) {
    m_pStrip->SetTarget(stripDegrees);
    m_pRadar->SetHeading(radarDegrees);
}

void HudCompass::Reset() {
    m_pStrip->Reset();
    m_pRadar->Reset();
    m_pBattery->Reset();
}

// Width is that of the widest child and height is the sum, matching the stack Layout builds. A
// child added to one list must be added to the other, or it falls outside the measured size.
void HudCompass::GetSize(int32_t out[2]) {
    out[0] = -999;
    out[1] = 0;
    for (HudElement* child : {static_cast<HudElement*>(m_pStrip), static_cast<HudElement*>(m_pRadar),
                              static_cast<HudElement*>(m_pBattery)}) {
        int32_t size[2];
        child->GetSize(size);
        out[0] = std::max(out[0], size[0]);
        out[1] += size[1];
    }
}

void HudCompass::Layout(const Rect& r) {
    int32_t y = r.y;
    for (HudElement* child : {static_cast<HudElement*>(m_pStrip), static_cast<HudElement*>(m_pRadar),
                              static_cast<HudElement*>(m_pBattery)}) {
        int32_t size[2];
        child->GetSize(size);
        // Centres the child: in a rect 182 wide, a child 100 wide starts 91 - 50 = 41 pixels in.
        child->SetRect({r.x + r.w / 2 - size[0] / 2, y, size[0], size[1]});
        y += size[1];
    }
}

// Draws nothing of its own outside layout editing; the pictures come from the Draw methods of the
// three children.
void HudCompass::Draw(ScreenSurface, const Rect& r) { DrawPanelBackground(r); }

// ---------------------------------------------------------------------------
// The strip

HudCompassPart::HudCompassPart(Widget* parent) : HudElement(parent) {}

void HudCompassPart::Reset() {
    m_Current = m_Target = 0.0f;
    m_BlinkOn = 0;
    m_LastBlink.Clear();
}

void HudCompassPart::GetSize(int32_t out[2]) { SubSize(SUB_COMPASS_BG, out); }

void HudCompassPart::Layout(const Rect& r) {
    const bool high = hud::High();
    // The labels begin where the strip ends: 4 + 22 = 26 in high resolution, 2 + 14 = 16 in low.
    // Change the two boxes together.
    m_StripBox = {r.x + 3, r.y + (high ? 4 : 2), high ? 176 : 109, high ? 22 : 14};
    m_LabelBox = {r.x + 3, r.y + (high ? 26 : 16), m_StripBox.w, high ? 16 : 10};
}

void HudCompassPart::Draw(ScreenSurface, const Rect& r) {
    // The strip eases the short way round: the current value is taken within
    // half a turn of the target first (the marks repeat every turn).
    const float apart = std::remainder(m_Target - m_Current, 360.0f);
    // With the current value at 350 and the target at 10, the remainder is 20, so the current
    // value becomes -10 and moves 20 degrees forward instead of 340 back. A heading that is not
    // finite gives no usable remainder and skips this shift.
    if (std::isfinite(apart)) m_Current = m_Target - apart;
    float rate = m_Target - m_Current;
    // The step fraction is seven times the frame time, held to 1 so that a long frame (about 0.143
    // s or more) cannot ask for more than the whole way.
    UTIL_HermiteStep(m_Current, rate, m_Target, 0.0f, std::min(1.0f, 7.0f * g_pEngine->GetFrameTime()));
    hud::DrawSub(SUB_COMPASS_BG, r.x, r.y);
    DrawMarks();
    DrawWaypointLabels();
}

void HudCompassPart::DrawMarks() {
    const Subtexture* pieces[2] = {&hud::Sub(SUB_COMPASS_MARKS1), &hud::Sub(SUB_COMPASS_MARKS2)};
    const int32_t m = pieces[0]->w;
    if (m <= 0) return;
    const float twoM = 2.0f * static_cast<float>(m);
    // The two pieces side by side make a tape 2m wide for a full turn, and this is the tape column
    // at the strip's left edge. The heading is shifted by an eighth of a turn, then half the strip
    // is taken off to centre it. With m and the strip both 176 and a heading of 90: 88 + 44 - 88 =
    // 44.
    const float offset = twoM * m_Current / 360.0f + twoM * 0.125f - static_cast<float>(m_StripBox.w) / 2.0f;
    int32_t o = hud::TruncClamped(std::fmod(offset, twoM), -2 * m, 2 * m);
    // fmod keeps the sign, so a negative offset needs a second wrap. At heading 0 the same sizes
    // give -44, which becomes 308: piece 1 from column 132.
    o = ((o % (2 * m)) + 2 * m) % (2 * m);
    int32_t which = (o / m) & 1;
    int32_t start = o % m;
    const uint32_t colour = Colour(0xffffff);
    // The first piece starts part way in; the ones after it start at column 0 and alternate until
    // the strip is full.
    for (int32_t x = m_StripBox.x, left = m_StripBox.w; left > 0;) {
        const Subtexture& piece = *pieces[which];
        const int32_t w = std::min(piece.w - start, left);
        if (w <= 0) break;  // a piece without width would never fill the strip
        DrawHelper::DrawSubtextureRegion(piece, 0, colour, start, 0, x, m_StripBox.y, w, piece.h);
        x += w;
        left -= w;
        start = 0;
        which ^= 1;
    }
}

void HudCompassPart::DrawWaypointLabels() {
    const PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    if (!player) return;
    const float now = Now();
    // One flag serves all the labels, so waypoints that are near blink in step.
    if (m_LastBlink.Since(now) > kBlinkSeconds) {
        m_BlinkOn = !m_BlinkOn;
        m_LastBlink.Set(now);
    }
    Vector3 me;
    player->GetPosition(&me);
    const int32_t cell = g_pBodyFont ? g_pBodyFont->GetCharWidth('0') : 0;
    const int32_t stripW = m_StripBox.w;
    int32_t leftUsed = 0, rightUsed = 0;
    for (int32_t i = 0; i < IntelWaypoints::kCount; ++i) {
        if (!g_ClientIntelWaypoints.IsInUse(i)) continue;
        const Vector3& at = g_ClientIntelWaypoints.m_Records[i].m_Pos;
        const float dx = at.x - me.x, dz = at.z - me.z;
        // Distance is taken on the ground plane and compared squared, so height plays no part.
        const bool near = dx * dx + dz * dz <= kBlinkDistance * kBlinkDistance;
        const uint32_t colour = Colour(near && m_BlinkOn ? 0xff0000 : 0xffffff);
        // Measured from the world's north, as the strip's value is.
        const float bearing = (std::atan2(dx, dz) - g_fWorldNorthAngle) * 180.0f / kPi;
        // The strip's width stands for 180 degrees, with the current heading in the middle. On a
        // 176-pixel strip, a waypoint 45 degrees clockwise lands at 88 + 44 = 132.
        const float along = static_cast<float>(stripW) / 2.0f + (bearing - m_Current) * static_cast<float>(stripW) / 180.0f;
        int32_t rel = stripW > 0 ? hud::TruncClamped(std::fmod(along, static_cast<float>(stripW)), -stripW, stripW) : 0;
        if (rel < 0) rel += stripW;
        int32_t x = m_StripBox.x + rel - cell / 2;
        // Labels that would cross an end are packed inwards in record order, one cell each. With
        // 8-pixel cells the left end fills at 0, then 8. The right end counts first because x is
        // the cell's left edge, giving width - 8, then width - 16.
        if (x < m_StripBox.x + leftUsed * cell) {
            x = m_StripBox.x + leftUsed * cell;
            ++leftUsed;
        } else if (x + cell > m_StripBox.x + stripW - rightUsed * cell) {
            ++rightUsed;
            x = m_StripBox.x + stripW - rightUsed * cell;
        }
        DrawHelper::DrawText(g_pBodyFont, WaypointLabel(i), x, m_LabelBox.y, cell, m_LabelBox.h, colour,
                             hud::kTextCentred);
    }
}

// ---------------------------------------------------------------------------
// The radar

HudRadar::HudRadar(Widget* parent) : HudElement(parent) {}

// Takes one mode's picture as the size for all three, so changing mode does not disturb the
// layout.
void HudRadar::GetSize(int32_t out[2]) { SubSize(SUB_RADAR90, out); }

void HudRadar::Layout(const Rect& r) {
    const bool high = hud::High();
    m_CentreX = r.x + (high ? 86 : 53);
    m_CentreY = r.y + (high ? 80 : 50);
    m_Radius = high ? 57.0f : 36.0f;
}

// Turns a world offset into a screen point and returns whether it lay within range. A point too
// far away is pulled to the rim along its own bearing, and Draw ignores the result so such
// contacts stay visible there. With a radius of 57 and a range of 2400, a contact 1200 away sits
// 28.5 pixels out before truncation. A range that is not positive gives the centre and false.
bool HudRadar::ToRadar(float range, float dx, float dz, float angle, int32_t* x, int32_t* y) const {
    *x = m_CentreX;
    *y = m_CentreY;
    if (!(range > 0.0f)) return false;
    float r1 = dx * std::cos(angle) - dz * std::sin(angle);
    float r2 = dx * std::sin(angle) + dz * std::cos(angle);
    const float length = std::sqrt(r1 * r1 + r2 * r2);
    bool inside = true;
    // A contact exactly at the origin stays at the centre; scaling it would divide by zero.
    if (length != 0.0f) {
        float scaled = length * m_Radius / range;
        if (!(scaled <= m_Radius)) {
            scaled = m_Radius;
            inside = false;
        }
        r1 *= scaled / length;
        r2 *= scaled / length;
    }
    const int32_t limit = 1 << 20;
    *x = m_CentreX + hud::TruncClamped(r2, -limit, limit);
    *y = m_CentreY + hud::TruncClamped(r1, -limit, limit);
    return inside;
}

void HudRadar::Draw(ScreenSurface, const Rect& r) {
    const LSDPair& pair = LSDData::GetLocalPair();
    // A pair of another kind, or a value outside the table, falls back to the first mode.
    const int32_t mode = pair.kind == 2 && pair.value >= 0 && pair.value <= 2 ? pair.value : 0;
    const RadarMode& row = kRadarModes[mode];
    const Vector3& origin = LSDData::GetPosition();
    DrawHelper::DrawSubtexture(hud::Sub(row.sub), 0, 0xffffffffu, r.x, r.y);

    const int32_t f = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    static const char* const kLetters[4] = {"E", "S", "W", "N"};
    for (int32_t k = 0; k < 4; ++k) {
        // Screen y grows downwards, so quarter turns run E right, S down, W left, N up while north
        // and heading are 0. A heading of 90 brings E to the top.
        const float theta = g_fWorldNorthAngle - m_Heading * kPi / 180.0f + static_cast<float>(k) * kPi / 2.0f;
        const float reach = static_cast<float>(f) / 2.0f + m_Radius;
        const int32_t cx = m_CentreX + hud::TruncClamped(std::cos(theta) * reach, -4096, 4096);
        const int32_t cy = m_CentreY + hud::TruncClamped(std::sin(theta) * reach, -4096, 4096);
        DrawHelper::DrawText(g_pBodyFont, kLetters[k], cx - f / 2, cy - f / 2, f, f, 0xffffffffu, hud::kTextCentred);
    }
    if (!(row.range > 0.0f)) return;

    // The quarter turn puts ahead at the top: at heading 0, ToRadar gets r1 = -dz and r2 = dx, so
    // +z points up and +x right.
    const float angle = kPi / 2.0f + m_Heading * kPi / 180.0f;
    if (row.flags & 0x7) {
        static const uint32_t kKindColours[3] = {0xff00ff00u, 0xffff0000u, 0xffffff00u};
        for (int32_t i = 0; i < LSDData::kDetectionCount; ++i) {
            const LSDDetection& entry = LSDData::GetDetection(i);
            // The kind indexes a table of three colours, so others must be skipped before the
            // lookup.
            if (!entry.active || entry.kind < 0 || entry.kind > 2) continue;
            int32_t x, y;
            ToRadar(row.range, entry.position.x - origin.x, entry.position.z - origin.z, angle, &x, &y);
            const float rise = entry.position.y - origin.y;
            const Subtexture& sub =
                hud::Sub(rise > kDeckHeight ? SUB_RADAR_DECKHIGH : rise < -kDeckHeight ? SUB_RADAR_DECKLOW : SUB_RADAR_DECKON);
            DrawHelper::DrawSubtexture(sub, 0, kKindColours[entry.kind], x - sub.w / 2, y - sub.h / 2);
        }
    }
    if (row.flags & 0x8) {
        for (int32_t i = 0; i < IntelWaypoints::kCount; ++i) {
            if (!g_ClientIntelWaypoints.IsInUse(i)) continue;
            const Vector3& at = g_ClientIntelWaypoints.m_Records[i].m_Pos;
            int32_t x, y;
            ToRadar(row.range, at.x - origin.x, at.z - origin.z, angle, &x, &y);
            DrawHelper::DrawText(g_pBodyFont, WaypointLabel(i), x - 8, y - 8, 16, 16, 0xffff00ffu, hud::kTextCentred);
        }
    }
}

// ---------------------------------------------------------------------------
// The radar's battery

HudRadarBattery::HudRadarBattery(Widget* parent) : HudElement(parent) {}

void HudRadarBattery::GetSize(int32_t out[2]) { SubSize(SUB_RADAR_BATTERY, out); }

void HudRadarBattery::Layout(const Rect& r) {
    const bool high = hud::High();
    m_BarX = r.x + (high ? 7 : 4);
    m_BarY = r.y + (high ? 3 : 2);
    m_BarFull = high ? 164 : 104;
    m_BarHeight = high ? 3 : 2;
}

void HudRadarBattery::Draw(ScreenSurface, const Rect& r) {
    hud::DrawSub(SUB_RADAR_BATTERY, r.x, r.y);
    const float charge = std::clamp(LSDData::GetCharge(), 0.0f, 100.0f);
    // In high resolution a charge of 50 fills 82 of the 164 pixels; a sliver under one pixel draws
    // nothing.
    const int32_t w = hud::TruncClamped(static_cast<float>(m_BarFull) * charge * 0.01f, 0, m_BarFull);
    if (w > 0)
        DrawHelper::FillRectGradient(m_BarX, m_BarY, w, m_BarHeight, Colour(0x008000), Colour(0x008000),
                                     Colour(0x00ff00), Colour(0x00ff00));
}
