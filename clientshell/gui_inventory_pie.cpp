/*
 * Draws a radial chooser and turns the pointer's position into an inventory slot. BuildGeometry
 * computes the vertices, the model positions and the colours whenever the layout changes; after
 * that, hovering only rewrites vertex colours and Draw submits the arrays as they are. kSlotRows
 * ties each slot to its sectors or box, and building, colouring and hit testing all go through it.
 * OnShow takes the focus and clears the hover, mouse moves set it, and OnHide gives the focus back
 * and switches to the hovered slot unless Dismiss was called.
 */
#include "clientshell/gui_inventory_pie.h"

#include <cmath>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/inventory_client.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"

InventoryPie* g_pInventoryPie = nullptr;

namespace {

constexpr const char* kSource = "InvWidget";
constexpr const char* kOwner = "hud";
constexpr float kPi = 3.14159265358979f;
constexpr float kSectorDegrees = 30.0f;

// One row per slot: kind 0 takes sectors of the pie, kind 1 a box.
struct SlotRow {
    // For kind 0, first and count name a run of 30-degree sectors; for kind 1, first is the index
    // of a box.
    int32_t kind, first, count;
};
// Indexed by slot number. The kind 0 rows cover sectors 0-11 exactly once, so every direction
// belongs to one slot. Angles start at the right and grow clockwise, as y runs downwards: slot 0
// has sectors 6 and 7, which is 180 to 240 degrees, from the left towards the top.
constexpr SlotRow kSlotRows[PieGeometry::kSlots] = {
    {0, 6, 2}, {0, 8, 2}, {0, 10, 2},            // primary, secondary, sidearm
    {0, 5, 1}, {0, 4, 1}, {0, 3, 1},             // grenades 1-3
    {0, 2, 1}, {0, 1, 1}, {0, 0, 1},             // equipment 1-3
    {1, 0, 1}, {1, 1, 1},                        // knife, objective item
};

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

DrawVertex Vertex(float x, float y, uint32_t colour) {
    DrawVertex v;
    v.x = x;
    v.y = y;
    v.colour = colour;
    return v;
}

uint32_t Transparent(uint32_t colour) { return colour & 0x00ffffffu; }
// Shifting by 25 drops the lowest alpha bit and so halves alpha, leaving the colour bits alone:
// 0x9b becomes 0x4d.
uint32_t HalfAlpha(uint32_t colour) { return ((colour >> 25) << 24) | (colour & 0x00ffffffu); }

void ReportSlot(int32_t line, int32_t slot) {
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, "InventoryPie::ValidateInvSlot: Invalid slot number (%i), defaulting to INV_NOTHING\n",
                           slot);
}

// Whether the point lies on the inner side of every edge of the quad.
bool InsideQuad(const DrawVertex (&quad)[4], float x, float y) {
    for (int32_t i = 0; i < 4; ++i) {
        const DrawVertex& a = quad[i];
        const DrawVertex& b = quad[(i + 1) % 4];
        // Depends on the corner order top-left, bottom-left, bottom-right, top-right with y
        // downwards, which makes the product negative inside. For a 10 by 10 box at the origin,
        // the first edge gives -50 for the point (5, 5). A point on an edge gives 0 and counts as
        // inside.
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0.0f) return false;
    }
    return true;
}

}  // namespace

InventoryPie::InventoryPie(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags | WIDGET_MOUSEMOVE_AFTER, nullptr) {
    // Gives every vertex and model position a defined value even when no rectangle is passed. The
    // base class gets a null rectangle because its constructor could not reach this class's
    // Layout; SetRect is called once the object is ready.
    BuildGeometry(Rect{});
    if (rect) SetRect(*rect);
}

int32_t InventoryPie::ValidateInvSlot(int32_t slot) {
    if ((slot >= 0 && slot < PieGeometry::kSlots) || slot == INV_NOTHING) return slot;
    ReportSlot(__LINE__, slot);
    return INV_NOTHING;
}

uint32_t InventoryPie::ColourOf(int32_t slot) const {
    if (slot == m_Geometry.hoverSlot) return kHoverColour;
    if (slot == m_Geometry.currentSlot) return kCurrentColour;
    return kPlainColour;
}

// Touches vertex colours only. Sectors carry the full colour at the centre and fade to nothing at
// the rim; boxes are even, at half the alpha. INV_NOTHING is quietly ignored, so callers may pass
// a previous slot without testing it.
void InventoryPie::SetSlotColour(int32_t slot, uint32_t colour) {
    slot = ValidateInvSlot(slot);
    if (slot == INV_NOTHING) return;
    const SlotRow& row = kSlotRows[slot];
    if (row.kind == 0) {
        for (int32_t k = row.first; k < row.first + row.count; ++k) {
            DrawVertex* sector = m_Geometry.sectors[k];
            sector[0].colour = colour;
            sector[1].colour = sector[2].colour = Transparent(colour);
        }
    } else if (row.kind == 1) {
        for (DrawVertex& corner : m_Geometry.boxes[row.first]) corner.colour = HalfAlpha(colour);
    } else {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "InventoryPie::SetSlotColour: Bad slot type (%i) for slot %i\n", row.kind, slot);
    }
}

void InventoryPie::BuildGeometry(const Rect& pie) {
    PieGeometry& g = m_Geometry;
    const float cx = static_cast<float>(pie.x + pie.w / 2), cy = static_cast<float>(pie.y + pie.h / 2);
    const int32_t rxWhole = pie.w / 2, ryWhole = pie.h / 2;
    const float rx = static_cast<float>(rxWhole), ry = static_cast<float>(ryWhole);
    g.centreX = cx;
    g.centreY = cy;
    // Point on the rim after the given number of 30-degree steps. The two radii are separate, so a
    // pie wider than high becomes an ellipse. Step 3 is the bottom, step 9 the top.
    auto rim = [&](int32_t step, uint32_t colour) {
        const float radians = static_cast<float>(step) * kSectorDegrees * kPi / 180.0f;
        return Vertex(cx + rx * std::cos(radians), cy + ry * std::sin(radians), colour);
    };
    for (int32_t k = 0; k < PieGeometry::kSectors; ++k) {
        g.sectors[k][0] = Vertex(cx, cy, 0);
        g.sectors[k][1] = rim(k, 0);
        // Wrapping to step 0 makes the last sector end on exactly the vertex where the first
        // begins, with no rounding gap.
        g.sectors[k][2] = rim((k + 1) % PieGeometry::kSectors, 0);
    }
    g.spokeCount = 0;
    for (const SlotRow& row : kSlotRows) {
        // One spoke per pie slot, along the edge where its first sector begins, so a slot of two
        // sectors has no line through its middle. The second test keeps the count within the
        // array.
        if (row.kind != 0 || g.spokeCount >= PieGeometry::kMaxSpokes) continue;
        g.spokes[g.spokeCount][0] = Vertex(cx, cy, 0x3cffffffu);
        g.spokes[g.spokeCount][1] = rim(row.first, 0x00ffffffu);
        ++g.spokeCount;
    }
    // The two boxes lie side by side across the centre. For a pie of 600 by 400 on a canvas 1024
    // wide, each is 100 by 50 with a gap of 6: they span cx-103 to cx-3 and cx+3 to cx+103, from
    // cy-25 to cy+25.
    const int32_t b = rxWhole / 3, bh = ryWhole / 4, gap = g_GuiCanvas.width * 6 / 1024;
    const float left = cx - static_cast<float>(2 * b + gap) / 2.0f, top = cy - static_cast<float>(ryWhole / 8);
    for (int32_t i = 0; i < PieGeometry::kBoxes; ++i) {
        const float x0 = left + static_cast<float>(i * (b + gap)), x1 = x0 + static_cast<float>(b);
        const float y1 = top + static_cast<float>(bh);
        g.boxes[i][0] = Vertex(x0, top, 0);
        g.boxes[i][1] = Vertex(x0, y1, 0);
        g.boxes[i][2] = Vertex(x1, y1, 0);
        g.boxes[i][3] = Vertex(x1, top, 0);
    }
    for (int32_t slot = 0; slot < PieGeometry::kSlots; ++slot) {
        const SlotRow& row = kSlotRows[slot];
        float sx = 0.0f, sy = 0.0f;
        if (row.kind == 0) {
            // The model goes to the mean of the corners. With two sectors this is the point midway
            // between the centres of the two triangles.
            for (int32_t k = row.first; k < row.first + row.count; ++k)
                for (const DrawVertex& v : g.sectors[k]) {
                    sx += v.x / 3.0f;
                    sy += v.y / 3.0f;
                }
            sx /= static_cast<float>(row.count);
            sy /= static_cast<float>(row.count);
        } else {
            for (const DrawVertex& v : g.boxes[row.first]) {
                sx += v.x / 4.0f;
                sy += v.y / 4.0f;
            }
        }
        g.slotX[slot] = sx;
        g.slotY[slot] = sy;
    }
    // Needed last: the vertices above were written with colour 0, so hover and current colours
    // must be painted again after each rebuild.
    for (int32_t slot = 0; slot < PieGeometry::kSlots; ++slot) SetSlotColour(slot, ColourOf(slot));
}

int32_t InventoryPie::HitTest(int32_t x, int32_t y) const {
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    // Boxes are tested first because they lie on top of the sectors, which would otherwise claim
    // the same points.
    for (int32_t slot = 0; slot < PieGeometry::kSlots; ++slot)
        if (kSlotRows[slot].kind == 1 && InsideQuad(m_Geometry.boxes[kSlotRows[slot].first], px, py)) return slot;
    // The centre has no direction: the pointer put there as the pie opens
    // names nothing until it moves.
    if (px == m_Geometry.centreX && py == m_Geometry.centreY) return INV_NOTHING;
    // atan2 gives -180 to 180, and negative angles are moved up by a full turn. A pointer 10 left
    // and 10 above the centre gives -135, then 225, then 7.5, so sector 7 and slot 0.
    float degrees = std::atan2(py - m_Geometry.centreY, px - m_Geometry.centreX) * 180.0f / kPi;
    if (degrees < 0.0f) degrees += 360.0f;
    int32_t sector = static_cast<int32_t>(degrees / kSectorDegrees);
    if (sector < 0 || sector >= PieGeometry::kSectors) sector = 0;  // a hair below 0 rounds up to 360
    for (int32_t slot = 0; slot < PieGeometry::kSlots; ++slot) {
        const SlotRow& row = kSlotRows[slot];
        if (row.kind == 0 && sector >= row.first && sector < row.first + row.count) return slot;
    }
    return INV_NOTHING;
}

void InventoryPie::Dismiss() {
    if (!(GetFlags() & WIDGET_VISIBLE)) return;
    // Set before hiding, because OnHide reads it to decide whether to switch.
    m_Dismissed = 1;
    Hide();
}

void InventoryPie::Layout(const Rect& rect) {
    // The pie takes two thirds of the screen and is centred in the widget, whatever the widget's
    // own size: 1280 by 720 on a screen of 1920 by 1080.
    const int32_t w = g_GuiCanvas.screenWidth * 2 / 3, h = g_GuiCanvas.screenHeight * 2 / 3;
    BuildGeometry(Rect{rect.x + (rect.w - w) / 2, rect.y + (rect.h - h) / 2, w, h});
}

void InventoryPie::OnShow() {
    m_Dismissed = 0;
    WidgetManager* manager = WidgetManager::Get();
    // Must be read before the pie takes the focus, or it would save itself. It is held through a
    // watch, so a widget destroyed in the meantime is not given the focus back.
    m_SavedFocus.Set(manager ? manager->GetFocus() : nullptr);
    WidgetWatch alive(this);
    if (manager) manager->SetFocus(this);
    // Changing the focus can run other widgets' code, which may destroy this pie; no member may be
    // touched after that.
    if (!alive.Get()) return;
    GuiCursor::SetActive(true);
    GuiCursor::SetPosition(static_cast<int32_t>(m_Geometry.centreX), static_cast<int32_t>(m_Geometry.centreY));
    // The pointer starts at the centre: nothing is chosen until it moves (the
    // last opening's choice would be taken again by a release at once).
    SetHover(INV_NOTHING);
    const int32_t previous = m_Geometry.currentSlot;
    PlayerClient* player = LocalPlayer();
    m_Geometry.currentSlot =
        player ? ValidateInvSlot(player->GetInventoryClient().GetCurrentSlot()) : INV_NOTHING;
    // Both slots are repainted after currentSlot has changed, since ColourOf compares against it.
    // The old slot thus loses its mark and the new one gains it.
    SetSlotColour(previous, ColourOf(previous));
    SetSlotColour(m_Geometry.currentSlot, ColourOf(m_Geometry.currentSlot));
}

// The focus goes back before the switch. The watch guards the members against the pie being
// destroyed by the calls in between, and with no hovered slot the held item stays.
void InventoryPie::OnHide() {
    WidgetWatch alive(this);
    GUI_SyncCursor();
    // One that took the focus from the pie meanwhile (the HUD's layout
    // editing) keeps it.
    WidgetManager* manager = WidgetManager::Get();
    if (manager && manager->GetFocus() == this) manager->SetFocus(m_SavedFocus.Get());
    if (!alive.Get()) return;
    m_SavedFocus.Set(nullptr);
    if (m_Dismissed || m_Geometry.hoverSlot == INV_NOTHING) return;
    if (PlayerClient* player = LocalPlayer()) player->GetInventoryClient().SwitchToSlot(m_Geometry.hoverSlot);
}

// The field changes before the repainting, or the old slot would still be coloured as hovered. If
// the old slot is the current one, it falls back to the current colour.
void InventoryPie::SetHover(int32_t slot) {
    const int32_t previous = m_Geometry.hoverSlot;
    m_Geometry.hoverSlot = ValidateInvSlot(slot);
    SetSlotColour(previous, ColourOf(previous));
    SetSlotColour(m_Geometry.hoverSlot, ColourOf(m_Geometry.hoverSlot));
}

void InventoryPie::OnMouseMove(int32_t, int32_t x, int32_t y) { SetHover(HitTest(x, y)); }

// This event brings no position, so the cursor is asked. It covers a pointer that comes in and
// then rests.
void InventoryPie::OnMouseEnter() { SetHover(HitTest(GuiCursor::GetX(), GuiCursor::GetY())); }

void InventoryPie::Draw(ScreenSurface, const Rect&) {
    DrawHelper::BeginShadedQuads();
    // The arrays are passed as one run of vertices, so sectors, spokes and boxes must stay plain
    // contiguous arrays. The models follow later and so appear over them.
    g_pEngineDraw->DrawPrimTriangles(&m_Geometry.sectors[0][0], PieGeometry::kSectors);
    g_pEngineDraw->DrawPrimLinesGradient(&m_Geometry.spokes[0][0], static_cast<uint32_t>(m_Geometry.spokeCount));
    g_pEngineDraw->DrawPrimRects(&m_Geometry.boxes[0][0], PieGeometry::kBoxes);
    PlayerClient* player = LocalPlayer();
    DrawHelper* helper = DrawHelper::Get();
    if (!player || !helper) return;
    const InventoryClient& inventory = player->GetInventoryClient();
    for (int32_t slot = 0; slot < PieGeometry::kSlots; ++slot) {
        const ItemBase* item = inventory.GetPresentItem(slot);
        if (!item) continue;
        const int32_t id = item->GetItemId();
        // Item ids without a place in the model table are skipped; the slot itself is still drawn
        // and can be chosen.
        if (id < 0 || id >= kItemModelSlots) continue;
        helper->DrawModelOnCanvas(id, static_cast<int32_t>(m_Geometry.slotX[slot]),
                                  static_cast<int32_t>(m_Geometry.slotY[slot]), 0xffffffffu);
    }
}
