// The tactical map: the blueprint picture placed by the level's Blueprint
// object, the players the life-signs detector finds, tooltips for those under
// the pointer, the team's waypoints, and the clicks that set or clear them.
#include "clientshell/gui_tacmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_resources.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/client_records.h"
#include "clientshell/other_player_client.h"
#include "clientshell/string_text.h"
#include "clientshell/world_entry.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "common/world_volumes.h"

namespace {

constexpr const char* kSource = "clientshell\\gui_intelhud";
constexpr const char* kOwner = "client";

constexpr uint32_t kSendFlags = 131;
constexpr uint32_t kHeld = 0x1;      // the left button went down on the map
constexpr uint32_t kDragging = 0x2;
constexpr int32_t kDragSlack = 3;    // pixels a press may move and still be a click
constexpr int32_t kPickReach = 16;   // pixels around a waypoint a click finds it
// Bounds both the handle list in Picking and the scan in RightUp, which stops once this many
// sectors are found.
constexpr int32_t kMaxSectorPicks = 16;
// The lower bound has to stay above zero, because PanTo and RightUp divide by the zoom.
constexpr float kZoomStep = 0.1f, kMinZoom = 0.1f, kMaxZoom = 3.0f;
constexpr int32_t kSectorPopupCode = 4, kWaypointPopupCode = 5;
constexpr int32_t kSectorTitle = 1441, kWaypointTitle = 1576;

constexpr uint32_t kBlack = 0xff000000u, kWhite = 0xffffffffu, kMagenta = 0xffff00ffu;
constexpr uint32_t kTooltipFill = 0xaa000000u, kLocationColour = 0xffc8c800u;
// Indexed by a detection's kind, 0 to 2; DrawMarkers skips any entry outside that range before it
// reads this table.
constexpr uint32_t kKindColours[3] = {0xff00ff00u, 0xffff0000u, 0xffffff00u};

// Where the picture lies in world units. minX is its left edge and minZ its top edge, so with a
// positive scale minZ is the larger of the two z values. The scales are pixels per world unit at
// zoom 1 and must not be zero.
struct Blueprint {
    TextureHandle texture = nullptr;
    uint32_t width = 16, height = 16;
    float scaleX = 1.0f, scaleY = 1.0f;
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
};
Blueprint g_Blueprint;

// What the map found under the pointer and under the last clicks.
struct Picking {
    // Rewritten by DrawMarkers each frame and read by DrawTooltips right after it.
    bool hovered[LSDData::kCharacterCount] = {};
    // Handles rather than records are kept, since the choice comes back from the pop-up later;
    // TacticalMap_OnSectorChosen asks the engine again for the object's position.
    ObjectHandle sectors[kMaxSectorPicks] = {};
    int32_t sectorCount = 0;
    // World position of the last right click. Its x and z wait here while the sector pop-up is
    // open, and the choice then fills in y.
    Vector3 point;
    // Slot numbers from zero, in pop-up order: item k of the pop-up stands for slot waypoints[k].
    int32_t waypoints[IntelWaypoints::kCount] = {};
    Vector3 waypointPos[IntelWaypoints::kCount];  // where each listed one stood
    int32_t waypointCount = 0;
    // The number (room for any int), a space and the sector's name whole.
    char items[IntelWaypoints::kCount][12 + IntelWaypoints::kSectorNameSize] = {};
};
Picking g_Pick;

// The view the map is shown in: it takes the capture while the button is held.
Widget* OwnerWidget(const ViewState& state) { return state.owner; }

// Pixels from a float, held to a range no screen reaches (waypoints come from the server).
int32_t Pixels(float value) {
    // Converting a float beyond the range of int is undefined, so the value is bounded first. The
    // tests are negated so that a NaN, which fails every comparison, falls into the first return
    // instead of reaching the cast.
    constexpr float kLimit = 1 << 20;
    if (!(value > -kLimit)) return -(1 << 20);
    if (!(value < kLimit)) return 1 << 20;
    return static_cast<int32_t>(value);
}

// World to screen: scale, pan, then zoom around the middle of the rect. With a rect at 0 that is
// 800 wide, scale 2, pan 10 and zoom 1.5, x = 100 gives 400 + (200 + 10) * 1.5 = 715. RightUp
// holds the inverse, so a change here must be made there too.
int32_t PlaceX(const ViewState& state, const Rect& rect, float x) {
    return rect.x + rect.w / 2 + Pixels((x * g_Blueprint.scaleX + state.panX) * state.zoom);
}
// z grows upwards on the map while screen y grows downwards, hence the minus sign on z but not on
// the pan.
int32_t PlaceY(const ViewState& state, const Rect& rect, float z) {
    return rect.y + rect.h / 2 + Pixels((state.panY - z * g_Blueprint.scaleY) * state.zoom);
}

// Edges that merely touch do not count: a rect ending at 10 and one starting at 10 do not overlap.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

int32_t TextWidth(const char* text) { return g_pBodyFont ? g_pBodyFont->GetTextWidth(text) : 0; }
// Gives an empty string instead of null for a missing name, so callers can read the first
// character without a test.
const char* NameOf(StringHandle name) {
    const char* text = name ? g_pEngine->GetHStringText(name) : nullptr;
    return text ? text : "";
}

// Only asks for the waypoint: the local records are not changed here. If no message can be
// started, the request is dropped.
void SendWaypoint(const Vector3& position) {
    if (EngineMessage* message = g_pEngine->StartMessage(MID_SET_WAYPOINT)) {
        message->WriteVector(position);
        g_pEngine->SendMessageFlags(message, kSendFlags);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void DrawBlueprint(const ViewState& state, const Rect& rect) {
    if (!g_Blueprint.texture) return;  // no picture: markers and waypoints only
    // All four edges go through the same placement as markers and waypoints, so the picture stays
    // aligned with them under pan and zoom. minZ supplies the top because it is the picture's
    // upper edge.
    const float left = static_cast<float>(PlaceX(state, rect, g_Blueprint.minX));
    const float top = static_cast<float>(PlaceY(state, rect, g_Blueprint.minZ));
    const float right = static_cast<float>(PlaceX(state, rect, g_Blueprint.maxX));
    const float bottom = static_cast<float>(PlaceY(state, rect, g_Blueprint.maxZ));
    DrawQuad quad;
    EngineDraw::SetQuadCorners(&quad, left, top, left, bottom, right, bottom, right, top);
    EngineDraw::SetQuadUV(&quad, 0.0f, 0.0f, 1.0f, 1.0f);
    EngineDraw::SetQuadColour(&quad, kWhite);
    DrawHelper::BeginTexturedQuads(g_Blueprint.texture);
    g_pEngineDraw->DrawPrimQuad(&quad, 1);
    g_pEngineDraw->BeginPrimitives(nullptr);
}

// The marker of a client: its detector in hand or put away shows, for a team-mate.
int32_t MarkerOf(int32_t client, const LSDDetection& entry) {
    // Only kind 0 entries show a detector. Detector kind 1 gets the 360 marker whatever its value;
    // kind 2 picks 180 for value 1, 90 for value 2 and 360 otherwise.
    if (entry.kind != 0) return SUB_IO_PLAYER;
    const int32_t kind = LSDData::The().GetKind(client);
    if (kind == 1) return SUB_IO_RECON360;
    if (kind != 2) return SUB_IO_PLAYER;
    switch (LSDData::The().GetValue(client)) {
    case 1: return SUB_IO_RECON180;
    case 2: return SUB_IO_RECON90;
    default: return SUB_IO_RECON360;
    }
}

void DrawMarkers(const ViewState& state, const Rect& rect) {
    const int32_t cursorX = GuiCursor::GetX(), cursorY = GuiCursor::GetY();
    for (int32_t i = 0; i < LSDData::kCharacterCount; ++i) {
        // Cleared before the entry is tested, so a player who drops out of detection does not keep
        // an old tooltip.
        g_Pick.hovered[i] = false;
        const LSDDetection& entry = LSDData::GetDetection(i);
        if (!entry.active || entry.kind < 0 || entry.kind > 2) continue;
        // Facing along +z is the unrotated marker: atan2(0, 1) is 0. It stays in use for a client
        // with no record or with player index -1.
        Vector3 forward(0.0f, 0.0f, 1.0f);
        const OtherPlayerClient* record = g_pClientShell ? g_pClientShell->GetOtherPlayer(i) : nullptr;
        if (record && record->GetPlayerIndex() != -1) record->GetForward(&forward);
        const Subtexture& sub = GetSubtexture(MarkerOf(i, entry));
        const int32_t x = PlaceX(state, rect, entry.position.x), y = PlaceY(state, rect, entry.position.z);
        Quad marker;
        // The rect is centred on the player's point, and the angle is measured from +z towards +x:
        // a player facing +x has atan2(1, 0), a quarter turn, passed on negated.
        marker.SetRotated(&sub, Rect{x - sub.w / 2, y - sub.h / 2, sub.w, sub.h}, -std::atan2(forward.x, forward.z));
        Rect bounds;
        // The bounds are those of the turned marker, so both the edge test and the pointer test
        // follow what is drawn.
        marker.GetBounds(&bounds);
        if (Overlaps(bounds, rect)) marker.Draw(kKindColours[entry.kind]);
        // Only a pointer over the map itself finds a marker: one beyond its edge is not seen.
        g_Pick.hovered[i] = Inside(rect, cursorX, cursorY) && Inside(bounds, cursorX, cursorY);
    }
}

// The name of the sector at a point: the first sector volume there with a record.
const char* LocationAt(const Vector3& point) {
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(point, 0.0f, &count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t code = 0;
        // Objects of other types, and sectors without a client record, are passed over. A sector
        // with a record ends the search even if its name is empty.
        if (g_pEngine->GetObjectTypeCode(found[i], &code) != RESULT_OK || code != kVolumeSector) continue;
        if (const auto* sector = static_cast<const SectorRecord*>(UTIL_GetClientObject(found[i]))) {
            const char* name = NameOf(sector->m_Name);
            return *name ? name : "???";
        }
    }
    return "???";
}

void DrawTooltips(const Rect& rect) {
    // Sizes are given for a 1024 by 768 screen and scaled in whole numbers: at a width of 1280 the
    // margin is 6 * 1280 / 1024 = 7, the fraction dropped.
    const int32_t mx = (g_GuiCanvas.width * 6) / 1024, my = (g_GuiCanvas.height * 6) / 768;
    const int32_t f = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    const int32_t x = GuiCursor::GetX() + (g_GuiCanvas.width * 32) / 1024;
    int32_t y = GuiCursor::GetY();
    for (int32_t i = 0; i < LSDData::kCharacterCount; ++i) {
        if (!g_Pick.hovered[i]) continue;
        const LSDDetection& entry = LSDData::GetDetection(i);
        const char* location = LocationAt(entry.position);
        // The player's name is measured and drawn as it stands, backslashes too.
        const char* name = entry.label[0] ? entry.label : "???";
        const int32_t nameWidth = g_pBodyFont ? RawTextWidth(*g_pBodyFont, name) : 0;
        // Two text lines with a margin above and below; the width follows the longer of the name
        // and the location.
        const Rect box{x, y, std::max(nameWidth, TextWidth(location)) + 2 * mx, 2 * (f + my)};
        if (Overlaps(box, rect)) {
            DrawHelper::FillRect(box.x, box.y, box.w, box.h, 0, kTooltipFill);
            DrawHelper::DrawText(g_pBodyFont, name, box.x + mx, box.y + my, box.w - 2 * mx, f, kWhite,
                                 TEXT_VCENTER | TEXT_RAW);
            DrawHelper::DrawText(g_pBodyFont, location, box.x + mx, box.y + my + f, box.w - 2 * mx, f,
                                 kLocationColour, TEXT_VCENTER);
        }
        // Several hovered players get boxes stacked downwards, one margin apart. With a font
        // height of 12 and a margin of 6, each box is 36 high and the next starts 42 lower.
        y += 2 * (f + my) + my;
    }
}

void DrawWaypoints(const ViewState& state, const Rect& rect) {
    const int32_t w = (g_GuiCanvas.width * 18) / 1024, h = (g_GuiCanvas.height * 18) / 768;
    const int32_t gap = (g_GuiCanvas.width * 4) / 1024;
    // Needs one string for each slot: if kCount grew, the added entries would be null pointers.
    static const char* const kNumbers[IntelWaypoints::kCount] = {"1", "2", "3", "4"};
    for (int32_t i = 0; i < IntelWaypoints::kCount; ++i) {
        if (!g_ClientIntelWaypoints.IsInUse(i)) continue;
        const IntelWaypoints::Record& waypoint = g_ClientIntelWaypoints.m_Records[i];
        // The number is centred on the waypoint's point and the sector name stands to its right.
        // Both are drawn if either one touches the map, so a name stays readable while its number
        // is just past the left edge.
        const Rect number{PlaceX(state, rect, waypoint.m_Pos.x) - w / 2, PlaceY(state, rect, waypoint.m_Pos.z) - h / 2,
                          w, h};
        const Rect label{number.x + w + gap, number.y, TextWidth(waypoint.m_SectorName), h};
        if (!Overlaps(number, rect) && !Overlaps(label, rect)) continue;
        DrawHelper::DrawText(g_pBodyFont, kNumbers[i], number.x, number.y, number.w, number.h, kMagenta,
                             TEXT_CENTER | TEXT_VCENTER);
        DrawHelper::DrawText(g_pBodyFont, waypoint.m_SectorName, label.x, label.y, label.w, label.h, kMagenta,
                             TEXT_VCENTER);
    }
}

// ---------------------------------------------------------------------------
// The callbacks of view kind 3

void Enter(ViewState& state) {
    // Each entry starts afresh: no pan, zoom 1 and no press in progress. With the pan at zero, the
    // world origin lies in the middle of the view.
    uint32_t width = 16, height = 16;
    if (g_Blueprint.texture) g_pEngineTexture->GetTextureDims(g_Blueprint.texture, &width, &height);
    state.blueprintW = static_cast<float>(width);
    state.blueprintH = static_cast<float>(height);
    state.panX = state.panY = 0.0f;
    state.zoom = 1.0f;
    state.dragFlags = 0;
    if (const Widget* owner = OwnerWidget(state)) View_SetCameraRect(state, owner->GetRect());
}

void Layout(ViewState& state, const Rect& rect) { View_SetCameraRect(state, rect); }

void Draw(ViewState& state, const Rect& rect) {
    g_pEngineDraw->SetCamera(state.camera);
    g_pEngineDraw->SetTestMode(2);
    // Runs before the markers and tooltips, which read the detections.
    LSDData::Think();
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, kBlack);
    DrawBlueprint(state, rect);
    // Must come before DrawTooltips, which relies on the hovered flags set here. Waypoints are
    // drawn last and so lie over the tooltips.
    DrawMarkers(state, rect);
    DrawTooltips(rect);
    DrawWaypoints(state, rect);
    // The camera and test mode set at the top are put back, so later drawing does not inherit
    // them.
    g_pEngineDraw->SetCamera(nullptr);
    g_pEngineDraw->SetTestMode(0);
}

void PanTo(ViewState& state, int32_t x, int32_t y) {
    // The pan is stored before zoom, so the pointer's movement is divided by it: at zoom 2 a move
    // of 10 pixels adds 5, which placement turns back into 10. The map thus stays under the
    // pointer.
    state.panX += static_cast<float>(x - state.lastX) / state.zoom;
    state.panY += static_cast<float>(y - state.lastY) / state.zoom;
    state.lastX = x;
    state.lastY = y;
}

int32_t LeftDown(ViewState& state, int32_t, int32_t x, int32_t y) {
    if (Widget* owner = OwnerWidget(state)) {
        // The capture and the mouse-move flag are both undone in LeftUp; keep the two methods in
        // step.
        if (WidgetManager* manager = WidgetManager::Get()) manager->SetCapture(owner);
        owner->SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
    }
    // The press point stays fixed for the slack test, while the last point advances with each pan.
    state.pressX = state.lastX = x;
    state.pressY = state.lastY = y;
    // Assigned rather than or-ed in, which also drops a drag left over from an earlier press.
    state.dragFlags = kHeld;
    return 1;
}

int32_t MouseMove(ViewState& state, int32_t, int32_t x, int32_t y) {
    if (!(state.dragFlags & kHeld)) return 0;
    // A move of 3 pixels is still a click, one of 4 starts a drag. Once set, the drag flag stays
    // until the release, even if the pointer returns to the press point. The last point is still
    // the press point when the drag starts, so the first pan takes in the slack too.
    if (!(state.dragFlags & kDragging) &&
        (std::abs(x - state.pressX) > kDragSlack || std::abs(y - state.pressY) > kDragSlack))
        state.dragFlags |= kDragging;
    if (state.dragFlags & kDragging) PanTo(state, x, y);
    return 1;
}

// Every waypoint within reach of a click goes into the clear pop-up.
void PickWaypoints(const ViewState& state, const Rect& rect, int32_t x, int32_t y) {
    g_Pick.waypointCount = 0;
    for (int32_t i = 0; i < IntelWaypoints::kCount; ++i) {
        if (!g_ClientIntelWaypoints.IsInUse(i)) continue;
        const IntelWaypoints::Record& waypoint = g_ClientIntelWaypoints.m_Records[i];
        // The reach is a square measured in screen pixels, so it does not change with the zoom;
        // exactly 16 pixels away still counts.
        if (std::abs(PlaceX(state, rect, waypoint.m_Pos.x) - x) > kPickReach ||
            std::abs(PlaceY(state, rect, waypoint.m_Pos.z) - y) > kPickReach)
            continue;
        // The position is kept beside the slot so that TacticalMap_OnWaypointChosen can tell
        // whether the slot still holds the same waypoint.
        g_Pick.waypointPos[g_Pick.waypointCount] = waypoint.m_Pos;
        g_Pick.waypoints[g_Pick.waypointCount++] = i;
    }
    PopupMenu* popup = IntelHud_GetPopup();
    if (g_Pick.waypointCount == 0 || !popup) return;
    popup->RemoveAllItems();
    popup->SetTitle(StringText(kWaypointTitle).Get());
    popup->SetCommandId(kWaypointPopupCode);
    for (int32_t k = 0; k < g_Pick.waypointCount; ++k) {
        const int32_t i = g_Pick.waypoints[k];
        // Players see slots numbered from 1, as drawn on the map, while the item value is the row
        // k: slot 2 listed first reads " 3" and the name, with value 0.
        std::snprintf(g_Pick.items[k], sizeof(g_Pick.items[k]), "%2i %s", i + 1,
                      g_ClientIntelWaypoints.m_Records[i].m_SectorName);
        popup->AddItem(g_Pick.items[k], static_cast<uint32_t>(k));
    }
    popup->Open(x, y);
}

int32_t LeftUp(ViewState& state, int32_t, int32_t x, int32_t y) {
    Widget* owner = OwnerWidget(state);
    if (owner) {
        WidgetManager* manager = WidgetManager::Get();
        // Released only if this view still holds the capture, so one taken by another widget
        // meanwhile is left alone.
        if (manager && manager->GetCapture() == owner) manager->SetCapture(nullptr);
        owner->SetFlags(0, WIDGET_MOUSEMOVE_AFTER);
    }
    // The press is over whichever branch follows, so the flags are cleared at once and the old
    // ones decide between drag and click.
    const uint32_t flags = std::exchange(state.dragFlags, 0u);
    if (!(flags & kHeld)) return 0;
    if (flags & kDragging) {
        PanTo(state, x, y);
    } else if (!IntelHud_IsObserverMode() && owner && owner->IsVisible()) {
        // A release after the screen went (a spawn, the round's end) opens nothing on it.
        PickWaypoints(state, owner->GetRect(), x, y);
    }
    return 1;
}

// The press does nothing by itself; the waypoint is placed on release, in RightUp.
int32_t RightDown(ViewState&, int32_t, int32_t, int32_t) { return 1; }

int32_t RightUp(ViewState& state, int32_t, int32_t x, int32_t y) {
    // With no free slot the click ends here, before g_Pick is touched or anything is sent.
    const Widget* owner = OwnerWidget(state);
    if (IntelHud_IsObserverMode() || !owner || !owner->IsVisible() || g_ClientIntelWaypoints.FindFree() < 0)
        return 1;
    const Rect& rect = owner->GetRect();
    // Pressed on the map and let go beyond it (over the lists, the bar, another
    // view): no click, and no waypoint where nobody could see or aim.
    if (!Inside(rect, x, y)) return 1;
    Vector3& point = g_Pick.point;
    // The inverse of PlaceX and PlaceY. In the example there, a click at 715 gives (715 - 400) /
    // 1.5 - 10 = 200, and 200 / 2 = 100 again.
    point.x = (static_cast<float>(x - rect.w / 2 - rect.x) / state.zoom - state.panX) / g_Blueprint.scaleX;
    point.z = -(static_cast<float>(y - rect.h / 2 - rect.y) / state.zoom - state.panY) / g_Blueprint.scaleY;
    point.y = 0.0f;

    const SectorRecord* picked[kMaxSectorPicks] = {};
    g_Pick.sectorCount = 0;
    const int32_t total = WorldVolumes::GetSectorCount();
    for (int32_t i = 0; i < total && g_Pick.sectorCount < kMaxSectorPicks; ++i) {
        const SectorRecord* sector = WorldVolumes::GetSector(i);
        // The flat map gives no height, so only x and z are tested, and sectors stacked above each
        // other can all match. A point exactly on a box edge is outside.
        if (!sector || !(point.x > sector->m_BoxMin.x && point.x < sector->m_BoxMax.x &&
                         point.z > sector->m_BoxMin.z && point.z < sector->m_BoxMax.z))
            continue;
        picked[g_Pick.sectorCount] = sector;
        g_Pick.sectors[g_Pick.sectorCount++] = sector->m_Object;
    }
    // Several sectors mean several possible heights, so the player chooses and
    // TacticalMap_OnSectorChosen sends the waypoint.
    if (g_Pick.sectorCount >= 2) {
        if (PopupMenu* popup = IntelHud_GetPopup()) {
            popup->RemoveAllItems();
            popup->SetTitle(StringText(kSectorTitle).Get());
            popup->SetCommandId(kSectorPopupCode);
            for (int32_t k = 0; k < g_Pick.sectorCount; ++k)
                popup->AddItem(NameOf(picked[k]->m_Name), static_cast<uint32_t>(k));
            popup->Open(x, y);
        }
        return 1;
    }
    // A single sector settles the height as the middle of its box: from 0 to 300 gives 150.
    // Outside all sectors y stays 0.
    if (g_Pick.sectorCount == 1) point.y = (picked[0]->m_BoxMin.y + picked[0]->m_BoxMax.y) * 0.5f;
    SendWaypoint(point);
    return 1;
}

int32_t Wheel(ViewState& state, int32_t, int32_t notches) {
    // Each notch changes the zoom by 0.1. The pan is multiplied by the zoom as well, so the point
    // in the middle of the view stays put.
    state.zoom = std::clamp(state.zoom + static_cast<float>(notches) * kZoomStep, kMinZoom, kMaxZoom);
    return 1;
}

// Matched by position. The four button handlers and MouseMove share one signature, so swapping two
// of them would still compile.
constexpr ViewModeCallbacks kCallbacks = {
    &Enter, nullptr, &Layout, &Draw, &LeftDown, &LeftUp, &RightDown, &RightUp, &Wheel, &MouseMove, nullptr, nullptr,
};

void ReportLoadFailure(const char* name) {
    g_pEngine->SetErrorLocation(kSource, __LINE__);
    g_pEngine->ReportError(kOwner, "LoadBlueprint: Couldn't load texture \"%s\"\n", name);
}

}  // namespace

const ViewModeCallbacks& TacticalMapCallbacks() { return kCallbacks; }

void TacticalMap_LoadBlueprint() {
    TacticalMap_ReleaseBlueprint();  // shown twice without a hide: the old picture goes
    // Returns scale and extents to their defaults too, so nothing of the previous level's
    // blueprint carries over.
    g_Blueprint = Blueprint();
    const BlueprintSource& source = g_BlueprintSource;
    if (source.texture[0]) {
        if (g_pEngineTexture->CreateTextureFromFile(&g_Blueprint.texture, source.texture) != RESULT_OK) {
            g_Blueprint.texture = nullptr;
            ReportLoadFailure(source.texture);
        }
    }
    uint32_t width = 16, height = 16;
    if (g_Blueprint.texture && g_pEngineTexture->GetTextureDims(g_Blueprint.texture, &width, &height) != RESULT_OK) {
        width = height = 16;
    }
    g_Blueprint.width = width;
    g_Blueprint.height = height;
    // A zero scale becomes 1, since it divides just below and again in RightUp.
    g_Blueprint.scaleX = source.scaleX != 0.0f ? source.scaleX : 1.0f;
    g_Blueprint.scaleY = source.scaleY != 0.0f ? source.scaleY : 1.0f;
    // x grows to the right of the picture, z to its top.
    g_Blueprint.minX = source.posX - source.originX / g_Blueprint.scaleX;
    g_Blueprint.maxX = g_Blueprint.minX + static_cast<float>(width) / g_Blueprint.scaleX;
    g_Blueprint.minZ = source.posZ + source.originY / g_Blueprint.scaleY;
    g_Blueprint.maxZ = g_Blueprint.minZ - static_cast<float>(height) / g_Blueprint.scaleY;
}

void TacticalMap_ReleaseBlueprint() {
    if (g_Blueprint.texture) g_pEngineTexture->ReleaseTexture(g_Blueprint.texture);
    // Nulling the handle makes a second call harmless and stops DrawBlueprint from using it. Scale
    // and extents stay, so markers can still be placed.
    g_Blueprint.texture = nullptr;
}

// Forgets the texture handle without releasing it, so TacticalMap_ReleaseBlueprint has to come
// first while a picture is loaded. The zeroed counts make a late choice from an open pop-up fall
// out at the range checks.
void TacticalMap_ResetModuleState() {
    g_Blueprint = Blueprint();
    g_Pick = Picking();
}

void TacticalMap_OnSectorChosen(int32_t item) {
    if (item < 0 || item >= g_Pick.sectorCount) return;
    Vector3 at;
    // The level may have gone since the pop-up opened.
    if (g_pEngine->GetObjectPos(g_Pick.sectors[item], &at) != RESULT_OK) return;
    // The height comes from the chosen sector object's position; x and z are still those of the
    // right click that opened the pop-up.
    g_Pick.point.y = at.y;
    SendWaypoint(g_Pick.point);
}

void TacticalMap_OnWaypointChosen(int32_t item) {
    if (item < 0 || item >= g_Pick.waypointCount) return;
    // The pop-up may have outlived the waypoint it listed (a round reset, a
    // move to another team): its number may now hold another one.
    const int32_t index = g_Pick.waypoints[item];
    if (!g_ClientIntelWaypoints.IsInUse(index)) return;
    if (!(g_ClientIntelWaypoints.m_Records[index].m_Pos == g_Pick.waypointPos[item])) return;
    if (EngineMessage* message = g_pEngine->StartMessage(MID_CLEAR_WAYPOINT)) {
        // The message carries the slot from zero, not the number shown: the entry displayed as 3
        // sends 2.
        message->WriteByte(static_cast<uint8_t>(index));
        g_pEngine->SendMessageFlags(message, kSendFlags);
    }
}
