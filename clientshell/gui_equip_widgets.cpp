/*
 * Builds the widgets of the equipment page: a wheel of nine loadout slots, lists of items with
 * prices, and a window describing the item or attachment in view. A slot picked by mouse or digit
 * key goes to the parent as a notification, while a clicked row looks up the page above it and
 * buys straight into the page's current slot. The wheel and the item panel pass the digit keys
 * between them through their keyboard-active flags and the focus, so one digit picks a slot and
 * the next picks a row. Cash, prices and loadout 0 belong to the page; these widgets read them at
 * the time of drawing or clicking. Item tables must be bound before the lists are built, because
 * the rows are filled in the list constructor.
 */
#include "clientshell/gui_equip_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "clientshell/preview_models.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/item_ids.h"

namespace {

constexpr int32_t kHoverSound = 26;
// Tested against an equipment row's flags: a row with this bit becomes a purchasable line, a row
// without it can at most be shown as a display item.
constexpr uint32_t kBuyableRow = 0x100000;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kOutline = 0xff585b4au;
constexpr uint32_t kLightFill = 0xc82670a5u;
constexpr uint32_t kDarkFill = 0xc8054f85u;
constexpr uint32_t kTitleText = 0xff000000u;
// Sizes here are in a 1024 by 768 design space and go through EquipGridX or EquipGridY before use,
// so they must not be added to pixel values directly.
constexpr int32_t kTitleBar = 768 / 48;  // design units
constexpr int32_t kRowHeight = 77 - 1;
constexpr int32_t kStrip = 19;
constexpr int32_t kIndent = 16;
constexpr float kRadToDeg = 57.29577951f;

// Label strings of the info window, in its order.
const int32_t kLabelIds[ItemInfoWindow::kLabels] = {1410, 1409, 1411, 1408, 1407, 1412,
                                                    1413, 1489, 1492, 1466, 1473};
// The order must match kLabelIds. Code also does arithmetic on it: kPrice + i walks the gun's
// first five labels, and kLow plus a grade of 0 to 2 picks the low, middle or high text.
enum Label { kPrice, kClipSize, kClips, kCalibre, kAccuracy, kDamage, kCount, kLow, kMiddle, kHigh, kTitle };

// The sign test comes first because callers cast an accepted id to unsigned for the table lookup.
bool IsGunId(int32_t id) { return id >= 0 && id <= static_cast<int32_t>(kItemLastGunId); }
bool IsEquipmentId(int32_t id) {
    return id >= static_cast<int32_t>(kItemFirstEquipmentId) && id <= static_cast<int32_t>(kItemLastEquipmentId);
}

int32_t FontHeight(const Font* font) { return font ? font->GetHeight() : 0; }

void TitleBar(const Rect& r, const char* text) {
    const int32_t h = EquipGridY(kTitleBar);
    DrawHelper::FillRectIndented(r.x, r.y, r.w, h, EquipGridX(kIndent), kOutline, kWhite);
    if (text) DrawHelper::DrawText(g_pTitleFont, text, r.x, r.y, r.w, h, kTitleText, TEXT_CENTER | TEXT_VCENTER);
}

void Scanlines(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (TextureHandle scanline = GetGuiTexture(GUITEX_SCANLINE)) DrawHelper::DrawTextureAt(scanline, x, y, w, h, 0);
}

// Walks from the widget itself up through its parents to the first equipment page. The result is
// null when there is no page above, so callers test it.
EquipSelectWidget* PageOf(Widget* widget) {
    for (Widget* w = widget; w; w = w->GetParent())
        if (auto* page = dynamic_cast<EquipSelectWidget*>(w)) return page;
    return nullptr;
}

int32_t CurrentSlotItem(EquipSelectWidget* page) {
    // With no slot chosen the page holds 255, which this range test turns into "nothing" before
    // Slot would index past the array.
    if (!page || page->m_CurrentSlot < 0 || page->m_CurrentSlot >= kEquipSlotCount) return ITEM_NOTHING;
    return page->Slot(page->m_CurrentSlot).item;
}

// Click callback of a row; the argument is the button's own pointer, set in SetItem. The target
// slot is read at the click, not when the list was built, so one row serves whichever slot is
// current.
void BuyFromRow(intptr_t button) {
    auto* row = reinterpret_cast<EquipItemButton*>(button);
    if (EquipSelectWidget* page = PageOf(row)) page->BuyItem(row->m_Item, page->m_CurrentSlot);
}

void Report(int32_t line, const char* format, int32_t value) {
    g_pEngine->SetErrorLocation("InGameMenu", line);
    g_pEngine->ReportError("equip", format, value);
}

}  // namespace

// Adds the canvas origin to the scaled position. EquipGridX and EquipGridY scale a length alone,
// so a position built from them needs an origin of its own.
Rect EquipGridRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    const Rect canvas = DrawHelper::GetCanvasRect();
    return Rect{canvas.x + EquipGridX(x), canvas.y + EquipGridY(y), EquipGridX(w), EquipGridY(h)};
}

// The product is taken in 64 bits and the division truncates. On a canvas 1920 wide, 16 design
// units give 1920 * 16 / 1024 = 30 pixels.
int32_t EquipGridX(int32_t v) { return static_cast<int32_t>(int64_t{DrawHelper::GetCanvasRect().w} * v / 1024); }
int32_t EquipGridY(int32_t v) { return static_cast<int32_t>(int64_t{DrawHelper::GetCanvasRect().h} * v / 768); }

// ---------------------------------------------------------------------------
// EquipSelector

const float EquipSelector::kSegmentStart[kEquipSlotCount] = {300, 240, 180, 150, 120, 90, 60, 30, 0};

EquipSelector::EquipSelector(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    // The preview objects must exist before Reset, which calls into all of them.
    for (auto& model : m_WeaponModels) model = std::make_unique<PreviewWeapon>();
    for (auto& model : m_ItemModels) model = std::make_unique<PreviewModel>();
    Reset();
}

EquipSelector::~EquipSelector() = default;

// Slots 0-2 use the weapon previews and slots 3-8 the item previews, offset by three: slot 5 is
// item model 2. An out-of-range slot gives null.
ObjectHandle EquipSelector::ModelOf(int32_t slot) const {
    if (slot >= 0 && slot < 3) return m_WeaponModels[slot]->GetModelObject();
    if (slot >= 3 && slot < kEquipSlotCount) return m_ItemModels[slot - 3]->GetModelObject();
    return nullptr;
}

void EquipSelector::SetWeaponSlot(int32_t slot, int32_t item, uint32_t bits, int32_t owned) {
    if (slot < 0 || slot >= kEquipSlotCount) {
        Report(__LINE__, "EquipSelector::SetWeaponSlot: Bad slot value (%i)\n", slot);
        return;
    }
    m_SlotItems[slot] = item;
    m_SlotBits[slot] = bits;
    m_SlotOwned[slot] = owned;
    const uint32_t id = static_cast<uint32_t>(item);
    // Only the weapon previews receive the attachment bits, cut to their low 16; m_SlotBits keeps
    // the full value.
    if (slot < 3) m_WeaponModels[slot]->SetItem(id, static_cast<uint16_t>(bits));
    else m_ItemModels[slot - 3]->SetItemIdWithData(id, 0);
    // The pose is worked out last because it is given the model object of the item just set.
    DrawHelper::PoseOverlayModel(item, ModelOf(slot), &m_Pose[slot]);
}

void EquipSelector::Reset() {
    for (int32_t slot = 0; slot < kEquipSlotCount; ++slot) {
        m_SlotItems[slot] = ITEM_NOTHING;
        m_SlotBits[slot] = 0;
        m_SlotOwned[slot] = 0;
    }
    for (auto& model : m_WeaponModels) model->SetItem(ITEM_NOTHING, 0);
    for (auto& model : m_ItemModels) model->SetItemIdWithData(ITEM_NOTHING, 0);
}

// Keeps the keyboard flag and the widget's enabled flag in step. It does not touch the panel or
// the focus; whoever hands the keys over must switch both sides.
void EquipSelector::SetActive(int32_t on) {
    m_KeyboardActive = on ? 1 : 0;
    if (on) SetFlags(WIDGET_ENABLED, 0);
    else SetFlags(0, WIDGET_ENABLED);
}

void EquipSelector::HighlightSlot(int32_t slot) {
    if (slot >= 0 && slot < kEquipSlotCount) m_SelectedSegment = static_cast<uint8_t>(SegmentOfSlot(slot));
}

// Finds the segment by direction alone, so distance from the centre does not matter. The angle c
// runs clockwise on screen: 0 is right, 90 down, 180 left, 270 up. A pointer 100 right of and 100
// above the centre has dx 100 and dy -100, so a is -45, c is 270 + 45 = 315, and the segment is 0,
// which starts at 300.
int32_t EquipSelector::SegmentAt(int32_t x, int32_t y) {
    const Rect& r = GetRect();
    const int64_t dx = int64_t{x} - (r.x + r.w / 2);
    const int64_t dy = int64_t{y} - (r.y + r.h / 2);
    // A level pointer (and the centre itself) would divide by zero.
    int32_t a;
    if (dy == 0) a = dx < 0 ? -90 : 90;
    else a = static_cast<int32_t>(std::atan(static_cast<double>(dx) / static_cast<double>(dy)) * kRadToDeg);
    const int32_t c = dy < 0 ? 270 - a : 90 - a;
    int32_t segment = 0;
    // The starts are in descending order, so the first one not above c is the match: 200 passes
    // 300 and 240 and stops at 180, segment 2. The last start is 0, so the search ends with a
    // match. Reordering the table would break this.
    for (int32_t i = 0; i < kEquipSlotCount; ++i) {
        if (static_cast<float>(c) >= kSegmentStart[i]) {
            segment = i;
            break;
        }
    }
    // A side effect of the lookup: the sound plays when the result differs from the stored hover
    // segment. OnMouseMove stores the result afterwards, so moving within one segment stays
    // silent.
    if (segment != m_HoverSegment && !IsSegmentClosed(segment)) KnSound_PlayUISound(kHoverSound);
    return segment;
}

void EquipSelector::OnMouseMove(int32_t, int32_t x, int32_t y) { m_HoverSegment = static_cast<uint8_t>(SegmentAt(x, y)); }

void EquipSelector::OnMouseLeave() { m_HoverSegment = kNoSegment; }

// Shared by both buttons, with code 0 for left and 1 for right; the parent gets that code and the
// slot, not the segment. A closed segment is ignored before any state changes. A left click also
// takes the digit keys back from the panel.
void EquipSelector::Clicked(int32_t x, int32_t y, int32_t code) {
    const int32_t segment = SegmentAt(x, y);
    if (IsSegmentClosed(segment)) return;
    m_SelectedSegment = static_cast<uint8_t>(segment);
    if (code == 0) {
        if (m_pPanel) m_pPanel->SetActive(0);
        SetActive(1);
    }
    NotifyParent(code, SlotOfSegment(segment));
}

void EquipSelector::OnLButtonDown(int32_t, int32_t x, int32_t y) { Clicked(x, y, 0); }
void EquipSelector::OnRButtonDown(int32_t, int32_t x, int32_t y) { Clicked(x, y, 1); }

int32_t EquipSelector::OnKeyDown(int32_t key) {
    // The focus may stay here after the menu is gone.
    if (!m_KeyboardActive || !IsVisible() || key < '1' || key > '9') return 0;
    const int32_t slot = key - '1';
    const int32_t segment = SegmentOfSlot(slot);
    // Returning 0 leaves the key unhandled, and the selection and keyboard state stay as they
    // were.
    if (IsSegmentClosed(segment)) return 0;
    // A held digit's repeats pick nothing: after the panel's buy they would
    // pick a slot and then buy in it.
    if (WidgetManager::IsKeyRepeat()) return 1;
    NotifyParent(0, slot);
    // Set after the notification, so the pressed slot ends up highlighted even if the parent's
    // handler changed the highlight meanwhile.
    m_SelectedSegment = static_cast<uint8_t>(segment);
    SetActive(0);
    if (m_pPanel) {
        m_pPanel->SetActive(1);
        // The panel takes the next keys ahead of the page.
        if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(m_pPanel);
    }
    return 1;
}

// Caches the rim points and model positions in screen coordinates, so Draw uses whatever the last
// layout produced.
void EquipSelector::Layout(const Rect& r) {
    m_Centre = IntPoint{r.x + r.w / 2, r.y + r.h / 2};
    const float rx = static_cast<float>(r.w) / 2.0f, ry = static_cast<float>(r.h) / 2.0f;
    for (int32_t i = 0; i < kEquipSlotCount; ++i) {
        const float start = kSegmentStart[i];
        // Each segment ends where the previous one in the table starts, and segment 0 closes the
        // circle at 360. Segment 1 therefore runs from 240 to 300.
        const float end = i == 0 ? 360.0f : kSegmentStart[i - 1];
        for (int32_t p = 0; p < kRimPoints; ++p) {
            IntPoint point;
            // Dividing by kRimPoints - 1 puts the last point exactly on the segment's end, so
            // neighbouring fans meet without a gap.
            EllipsePoint(&point, start + (end - start) * static_cast<float>(p) / (kRimPoints - 1), rx, ry);
            m_Rim[i][p] = IntPoint{m_Centre.x + point.x, m_Centre.y + point.y};
        }
    }
    const int32_t x = r.x, y = r.y, w = r.w, h = r.h;
    // Indexed by slot, whereas the rim is indexed by segment. Slot 0 sits at the upper left, which
    // by angle is segment 2, so the two orders must not be mixed.
    const IntPoint models[kEquipSlotCount] = {
        {x + w / 5, y + 7 * h / 20},       {x + w / 2, y + h / 5},            {x + 7 * w / 10, y + 7 * h / 20},
        {x + w / 5, y + 12 * h / 20},      {x + 12 * w / 40, y + 31 * h / 40}, {x + 17 * w / 40, y + 34 * h / 40},
        {x + 23 * w / 40, y + 34 * h / 40}, {x + 28 * w / 40, y + 31 * h / 40}, {x + w - w / 5, y + 12 * h / 20},
    };
    std::copy(std::begin(models), std::end(models), m_ModelPos);
}

void EquipSelector::Draw(ScreenSurface, const Rect&) {
    DrawHelper::BeginShadedQuads();
    for (int32_t i = 0; i < kEquipSlotCount; ++i) {
        const bool closed = IsSegmentClosed(i);
        // The first match wins: closed, then selected, then hovered, then the rest. A selected
        // segment under the pointer thus keeps 240, and its centre colour becomes 0xf0ffffff.
        const uint32_t alpha = closed ? 0 : i == m_SelectedSegment ? 240 : i == m_HoverSegment ? 175 : 128;
        DrawVertex fan[1 + kRimPoints];
        fan[0].x = static_cast<float>(m_Centre.x);
        fan[0].y = static_cast<float>(m_Centre.y);
        fan[0].colour = alpha << 24 | 0xffffffu;
        for (int32_t p = 0; p < kRimPoints; ++p) {
            fan[1 + p].x = static_cast<float>(m_Rim[i][p].x);
            fan[1 + p].y = static_cast<float>(m_Rim[i][p].y);
            // The rim has zero alpha, so each segment fades from its centre outwards.
            fan[1 + p].colour = 0x00ffffffu;
        }
        g_pEngineDraw->DrawPrimFan(fan, 1 + kRimPoints);
    }
    // One line at each segment's start is enough for all the borders, since each end is another
    // segment's start and 360 coincides with 0.
    for (int32_t i = 0; i < kEquipSlotCount; ++i) {
        DrawHelper::MoveTo(m_Centre.x, m_Centre.y);
        DrawHelper::LineToGradient(m_Rim[i][0].x, m_Rim[i][0].y, kWhite, 0x00ffffffu);
    }
    // Without the canvas camera the wheel is still drawn and the models alone are left out.
    if (!g_hCanvasCamera) return;
    for (int32_t slot = 0; slot < kEquipSlotCount; ++slot) {
        // Empty item slots are skipped, while the three weapon slots go to RenderModel whatever
        // they hold.
        if (slot >= 3 && m_SlotItems[slot] == ITEM_NOTHING) continue;
        DrawHelper::RenderModel(ModelOf(slot), m_Pose[slot], m_ModelPos[slot].x, m_ModelPos[slot].y, kWhite,
                                g_hCanvasCamera);
    }
}

// ---------------------------------------------------------------------------
// EquipItemButton

EquipItemButton::EquipItemButton(Widget* parent, uint32_t flags, const Rect* rect) : ImageButton(parent, flags, rect) {}

// Can be called again on an existing button to change what it sells: the callback, the texts and
// the stored id are all replaced together. An id without a table row leaves the name empty.
void EquipItemButton::SetItem(int32_t item, int32_t row) {
    m_Item = item;
    m_Row = row;
    SetCallback(BuyFromRow, reinterpret_cast<intptr_t>(this));
    std::snprintf(m_PriceText, sizeof m_PriceText, "$%d", EquipSelectWidget::ItemPrice(item));
    std::snprintf(m_RowText, sizeof m_RowText, "%d", row);
    const char* name = "";
    if (IsGunId(item)) {
        if (const GunInfo* gun = GunTable::Get(static_cast<uint32_t>(item))) name = gun->m_Name;
    } else if (const EquipmentInfo* equipment = EquipmentTable::GetById(static_cast<uint32_t>(item))) {
        name = equipment->m_ShownName;
    }
    std::snprintf(m_NameText, sizeof m_NameText, "%s", name);
}

// Previews the row's item in the info window while the pointer is over it. OnMouseLeave goes back
// to the current slot's item, and a row holding nothing shows that item too.
void EquipItemButton::OnMouseEnter() {
    ImageButton::OnMouseEnter();
    if (EquipSelectWidget* page = PageOf(this); page && page->m_pInfoWindow)
        page->m_pInfoWindow->GetIcon(m_Item != ITEM_NOTHING ? m_Item : CurrentSlotItem(page));
}

void EquipItemButton::OnMouseLeave() {
    ImageButton::OnMouseLeave();
    if (EquipSelectWidget* page = PageOf(this); page && page->m_pInfoWindow)
        page->m_pInfoWindow->GetIcon(CurrentSlotItem(page));
}

// ---------------------------------------------------------------------------
// EquipItemList

namespace {

struct Candidate {
    int32_t id;
    int32_t price;
};

// The ids of a list, cheapest first (equal prices keep table order).
std::vector<Candidate> ListCandidates(int32_t number, std::vector<int32_t>* display) {
    // Filled in table order and sorted at the end. The display ids go to the caller's vector
    // instead and are not sorted.
    std::vector<Candidate> out;
    const auto gun = [&](int32_t gunClass) {
        for (uint32_t id = 0; id < GunTable::Count(); ++id)
            if (const GunInfo* row = GunTable::Get(id); row && row->m_Class == gunClass)
                out.push_back({static_cast<int32_t>(id), row->m_Price});
    };
    // Equipment rows of a kind but the rows named: buyable ones as rows, the
    // others shown apart (unless only buyable ones are wanted).
    const auto equipment = [&](int32_t kind, std::initializer_list<uint32_t> except, bool onlyBuyable) {
        // The exceptions are table row numbers, not item ids. Row 5, for example, is compared as 5
        // but enters the list as kItemFirstEquipmentId + 5.
        for (uint32_t row = 0; row < EquipmentTable::Count(); ++row) {
            const EquipmentInfo* info = EquipmentTable::Get(row);
            if (!info || info->m_Kind != kind || std::find(except.begin(), except.end(), row) != except.end())
                continue;
            const int32_t id = static_cast<int32_t>(row + kItemFirstEquipmentId);
            if (info->m_Flags & kBuyableRow) out.push_back({id, info->m_Price});
            else if (!onlyBuyable && display) display->push_back(id);
        }
    };
    static const int32_t kGunClasses[6] = {GUN_CLASS_PISTOL, GUN_CLASS_ASSAULT, GUN_CLASS_SMG,
                                           GUN_CLASS_MG,     GUN_CLASS_SHOTGUN, GUN_CLASS_SNIPER};
    // Lists 0-5 take one gun class each, by position in kGunClasses, so that array's order decides
    // what each number means. Other unknown numbers leave the list empty.
    if (number >= 0 && number <= 5) gun(kGunClasses[number]);
    else if (number == 6) {
        // Grenades are matched by kind alone, without looking at the buyable flag.
        for (uint32_t row = 0; row < EquipmentTable::Count(); ++row)
            if (const EquipmentInfo* info = EquipmentTable::Get(row); info && info->m_Kind == ITEM_KIND_GRENADE)
                out.push_back({static_cast<int32_t>(row + kItemFirstEquipmentId), info->m_Price});
    } else if (number == 7) equipment(ITEM_KIND_GEAR, {5, 8, 9}, false);
    else if (number == 8) {
        if (const GunInfo* row = GunTable::Get(32)) out.push_back({32, row->m_Price});
    } else if (number == 9) equipment(ITEM_KIND_GEAR, {5}, true);
    else if (number == 10) equipment(ITEM_KIND_GEAR, {8, 9}, true);
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.price < b.price; });
    return out;
}

}  // namespace

// Sorting comes before the cut at kRows, so when there are too many candidates the dearest ones
// are left out. The rows are created without a rectangle and get their place in Layout.
EquipItemList::EquipItemList(Widget* parent, uint32_t flags, const Rect* rect, int32_t number)
    : Widget(parent, flags, rect), m_Number(number) {
    std::fill(std::begin(m_DisplayItems), std::end(m_DisplayItems), ITEM_NOTHING);
    std::vector<int32_t> display;
    const std::vector<Candidate> rows = ListCandidates(number, &display);
    for (size_t i = 0; i < rows.size() && i < kRows; ++i) AddItem(rows[i].id, static_cast<int32_t>(i), nullptr);
    for (size_t i = 0; i < display.size() && i < kRows; ++i) m_DisplayItems[m_DisplayCount++] = display[i];
}

// Ignores an empty item, a bad row or an id outside both ranges. An occupied row keeps its button
// and has its item replaced, and it moves only if a rectangle is given.
void EquipItemList::AddItem(int32_t item, int32_t row, const Rect* rect) {
    if (item == ITEM_NOTHING || row < 0 || row >= kRows || !(IsGunId(item) || IsEquipmentId(item))) return;
    if (!m_Rows[row]) m_Rows[row] = new EquipItemButton(this, WIDGET_VISIBLE | WIDGET_ENABLED, rect);
    else if (rect) m_Rows[row]->SetRect(*rect);
    m_Rows[row]->SetItem(item, row);
}

// Lets a digit key take the same path as a mouse click on the row. The result is 0 when the row
// has no button.
int32_t EquipItemList::ClickRow(int32_t row) {
    EquipItemButton* button = Row(row);
    if (!button) return 0;
    button->Click();
    return 1;
}

void EquipItemList::HighlightRows() {
    for (EquipItemButton* row : m_Rows)
        if (row) row->m_Highlight = 1;
}

void EquipItemList::UnhighlightRows() {
    for (EquipItemButton* row : m_Rows)
        if (row) row->m_Highlight = 0;
}

// Gives the highest filled row plus one, not the number of buttons: with rows 0 and 2 filled it
// returns 3. Callers use it as a loop bound and must expect gaps.
int32_t EquipItemList::UsedRows() const {
    for (int32_t row = kRows; row > 0; --row)
        if (m_Rows[row - 1]) return row;
    return 0;
}

// Rows start below the panel's title bar. List 7 divides the remaining height by its used rows,
// tested above zero first: 400 pixels over 5 rows give 80 each, and a remainder stays empty at the
// bottom.
void EquipItemList::Layout(const Rect& r) {
    const int32_t title = EquipGridY(kTitleBar);
    int32_t height = EquipGridY(kRowHeight);
    // The equipment list with items not for sale shares its height among the rows.
    if (m_Number == 7 && UsedRows() > 0) height = (r.h - title) / UsedRows();
    for (int32_t row = 0; row < kRows; ++row)
        if (m_Rows[row]) m_Rows[row]->SetRect(Rect{r.x, r.y + title + row * height, r.w, height});
}

void EquipItemList::Draw(ScreenSurface, const Rect&) {
    const EquipSelectWidget* page = PageOf(this);
    // Without a page the cash counts as 0, so anything with a price above 0 is drawn dimmed.
    const int32_t cash = page ? page->m_Cash : 0;
    DrawHelper* helper = DrawHelper::Get();
    const int32_t strip = EquipGridY(kStrip);
    for (int32_t row = 0; row < kDrawnRows; ++row) {
        const EquipItemButton* button = m_Rows[row];
        if (!button) continue;
        const Rect& b = button->GetRect();
        if (helper) {
            // An item priced above the cash is drawn at 0.6 alpha; one costing exactly the cash
            // stays bright. This is display only and does not stop the click.
            const float alpha = EquipSelectWidget::ItemPrice(button->m_Item) > cash ? 0.6f : 0.99f;
            helper->SetOverlayModelColour(button->m_Item, 1.0f, 1.0f, 1.0f, alpha);
            helper->DrawModelOnCanvas(button->m_Item, b.x + b.w / 3, b.y + b.h / 2, kWhite);
            // The colour is set per item id in the helper, and the info window draws by id as
            // well, so the dimming is undone right after the row is drawn.
            helper->SetOverlayModelColour(button->m_Item, 1.0f, 1.0f, 1.0f, 0.99f);
        }
        DrawHelper::DrawText(g_pBodyFont, button->m_NameText, b.x + 2, b.y + 1, b.w - 2, FontHeight(g_pBodyFont),
                             kWhite, 0);
        char price[24];
        std::snprintf(price, sizeof price, "$ %d", EquipSelectWidget::ItemPrice(button->m_Item));
        DrawHelper::DrawText(g_pBodyFont, price, b.x, b.y + b.h - strip, b.w, strip, kWhite,
                             TEXT_CENTER | TEXT_VCENTER);
    }
}

// ---------------------------------------------------------------------------
// EquipItemPanel

EquipItemPanel::EquipItemPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    // Both tables must be bound before the loop below, because each list reads them in its
    // constructor and is not filled again here.
    GunTable::Bind();
    EquipmentTable::Bind();
    for (int32_t list = 0; list < EquipItemList::kLists; ++list)
        m_Lists[list] = new EquipItemList(this, 0, nullptr, list);
}

// An unknown number, such as the -1 of a slot with no list, hides all the lists and leaves none
// shown.
void EquipItemPanel::ShowList(int32_t list) {
    m_ShownList = List(list) ? list : -1;
    for (int32_t i = 0; i < EquipItemList::kLists; ++i) {
        if (i == m_ShownList) m_Lists[i]->Show();
        else m_Lists[i]->Hide();
    }
}

void EquipItemPanel::SetActive(int32_t on) {
    m_KeyboardActive = on ? 1 : 0;
    if (on) SetFlags(WIDGET_ENABLED, 0);
    else SetFlags(0, WIDGET_ENABLED);
    // Hidden lists are marked too, so a list shown later already matches the keyboard state.
    for (EquipItemList* list : m_Lists) {
        if (on) list->HighlightRows();
        else list->UnhighlightRows();
    }
}

// Second half of the two-digit sequence: "3" on the wheel picks slot 2, then "0" here clicks row
// 0, and the keys go back to the wheel. Rows count from 0 while slots count from 1.
int32_t EquipItemPanel::OnKeyDown(int32_t key) {
    EquipItemList* list = Shown();
    if (!m_KeyboardActive || !list || !IsVisible() || key < '0' || key > '9') return 0;
    // The repeats of the digit that picked the slot buy nothing.
    if (WidgetManager::IsKeyRepeat()) return 1;
    // The result is not used: a digit for an empty row buys nothing but still ends the panel's
    // turn.
    list->ClickRow(key - '0');
    // If the wheel is active as well, the panel keeps the keys and the wheel gives them up, so one
    // of the two is left listening.
    if (m_pSelector && m_pSelector->m_KeyboardActive) {
        m_pSelector->SetActive(0);
        SetActive(1);
    } else if (m_KeyboardActive) {
        SetActive(0);
        if (m_pSelector) {
            m_pSelector->SetActive(1);
            if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(m_pSelector);
        }
    }
    return 1;
}

void EquipItemPanel::Layout(const Rect& r) {
    // The lists overlap fully, which works because ShowList leaves at most one visible.
    for (EquipItemList* list : m_Lists) list->SetRect(r);
}

void EquipItemPanel::Draw(ScreenSurface, const Rect& r) {
    const EquipSelectWidget* page = PageOf(this);
    TitleBar(r, page ? page->m_SlotCaption : "");
    const EquipItemList* list = Shown();
    if (!list) return;
    const int32_t strip = EquipGridY(kStrip);
    // Paints the backgrounds to match the list's rows. A filled row uses its button's rectangle,
    // which covers the taller rows of list 7; a gap falls back to the standard height.
    for (int32_t row = 0; row < list->UsedRows(); ++row) {
        const EquipItemButton* button = list->Row(row);
        const Rect b = button ? button->GetRect()
                              : Rect{r.x, r.y + EquipGridY(kTitleBar) + row * EquipGridY(kRowHeight), r.w,
                                     EquipGridY(kRowHeight)};
        Scanlines(b.x, b.y, b.w, b.h);
        DrawHelper::FillRectSolid(b.x, b.y, b.w, b.h, kLightFill);
        DrawHelper::FillRectSolid(b.x, b.y + b.h - strip, b.w, strip, kDarkFill);
        DrawHelper::MoveTo(b.x, b.y + b.h - 1);
        DrawHelper::LineTo(b.x + b.w, b.y + b.h - 1, kOutline);
    }
}

// ---------------------------------------------------------------------------
// ItemInfoWindow

ItemInfoWindow::ItemInfoWindow(Widget* parent, uint32_t flags, const Rect* rect) : GradientPanel(parent, flags, rect) {
    for (int32_t i = 0; i < kAttachments; ++i) {
        // The index i given to each button is the attachment position, the same number OnNotify
        // uses as its code. The buttons start hidden, and GetIcon shows those the gun offers.
        m_pButtons[i] = new TextButton(this, WIDGET_ENABLED, nullptr, i, "", -1);
        m_pButtons[i]->SetDrawEnabled(false);
    }
    AttachmentInfo::Init(&m_Attachments);
    for (int32_t i = 0; i < kLabels; ++i) m_Labels[i] = g_pEngine->LoadStringId(kLabelIds[i]);
}

// Gives back the label strings loaded in the constructor, then the icons held by the attachment
// table.
ItemInfoWindow::~ItemInfoWindow() {
    for (StringHandle& label : m_Labels) {
        if (label) g_pEngine->FreeHString(label);
        label = nullptr;
    }
    m_Attachments.ReleaseIcons();
}

// Returns an empty string for a bad index, a failed load or a missing text, so the result can go
// straight into a "%s" format.
const char* ItemInfoWindow::Label(int32_t index) const {
    const char* text = index >= 0 && index < kLabels && m_Labels[index] ? g_pEngine->GetHStringText(m_Labels[index])
                                                                         : nullptr;
    return text ? text : "";
}

int32_t ItemInfoWindow::AccuracyGrade(float value) { return value >= 0.9f ? 2 : value >= 0.7f ? 1 : 0; }

// The same damage grades differently by class: 0.29 is middle for classes 0 and 1 but low for
// class 2. Class 3 has a middle limit of -1, so no damage from 0 upwards is graded low there. An
// unknown class gets the high grade.
int32_t ItemInfoWindow::DamageGrade(int32_t gunClass, float value) {
    struct Thresholds {
        float high, middle;
    };
    static const Thresholds kByClass[6] = {{0.38f, 0.28f}, {0.3f, 0.27f}, {0.38f, 0.35f},
                                           {0.17f, -1.0f}, {0.9f, 0.71f}, {0.4f, 0.36f}};
    if (gunClass < 0 || gunClass > 5) return 2;
    const Thresholds& t = kByClass[gunClass];
    return value >= t.high ? 2 : value >= t.middle ? 1 : 0;
}

// Fills the window for an item id. Everything is cleared first, so an id without a table row
// leaves an empty window instead of the previous item's data. m_Kind tells the other methods what
// is shown: 0 nothing, 1 a gun, 2 equipment, 3 an attachment.
void ItemInfoWindow::GetIcon(int32_t id) {
    m_ShowingAttachment = 0;
    m_ShownId = id;
    m_Kind = 0;
    m_Name[0] = '\0';
    for (auto& value : m_Values) value[0] = '\0';
    for (AttachmentEntry& entry : m_Entries) entry = AttachmentEntry();
    for (int32_t i = 0; i < kAttachments; ++i) {
        m_pButtons[i]->Hide();
        m_pButtons[i]->SetLatched(false);
        m_Latched[i] = false;
    }
    if (IsEquipmentId(id)) {
        const EquipmentInfo* row = EquipmentTable::GetById(static_cast<uint32_t>(id));
        if (!row) return;
        m_Kind = 2;
        std::snprintf(m_Name, sizeof m_Name, "%s", row->m_ShownName);
        std::snprintf(m_Values[0], sizeof m_Values[0], "%s: $%d", Label(kPrice), row->m_Price);
        if (row->m_Uses >= 2) std::snprintf(m_Values[1], sizeof m_Values[1], "%s: %d", Label(kCount), row->m_Uses);
        return;
    }
    const GunInfo* gun = IsGunId(id) ? GunTable::Get(static_cast<uint32_t>(id)) : nullptr;
    if (!gun) return;
    m_Kind = 1;
    std::snprintf(m_Name, sizeof m_Name, "%s", gun->m_Name);
    std::snprintf(m_Values[0], sizeof m_Values[0], "$%d", gun->m_Price);
    std::snprintf(m_Values[1], sizeof m_Values[1], "%d", gun->m_RoundsStd);
    std::snprintf(m_Values[2], sizeof m_Values[2], "%d", gun->m_ClipsStd);
    std::snprintf(m_Values[3], sizeof m_Values[3], "%s", gun->m_Calibre);
    std::snprintf(m_Values[4], sizeof m_Values[4], "%s", Label(kLow + AccuracyGrade(gun->m_Accuracy)));
    std::snprintf(m_Values[5], sizeof m_Values[5], "%s", Label(kLow + DamageGrade(gun->m_Class, gun->m_Damage)));
    for (int32_t i = 0; i < kAttachments; ++i) {
        const uint8_t attachment = gun->m_OfferedAttachments[i];
        // 255 marks a position the gun does not use. Skipping it keeps the entry's default, so the
        // index still equals the gun's attachment position.
        if (attachment == 255) continue;
        const AttachmentInfo* row = m_Attachments.Find(attachment);
        if (!row) {
            g_pEngine->SetErrorLocation("InGameMenu", __LINE__);
            g_pEngine->ReportError("equip", "ItemInfoWindow::GetIcon: null attachment\n");
            continue;
        }
        AttachmentEntry& entry = m_Entries[i];
        entry.id = row->m_Id;
        entry.bit = row->m_Bit;
        entry.price = row->m_Price;
        entry.icon = row->m_hIcon;
        // OnLoadout reads m_Kind, m_ShownId and this entry's id and bit, so it can be asked only
        // after they are set.
        const bool held = OnLoadout(i);
        m_pButtons[i]->Show();
        m_pButtons[i]->SetLatched(held);
        m_Latched[i] = held;
    }
}

void ItemInfoWindow::ShowAttachment(int32_t id) {
    // From here m_ShownId holds an attachment id, which could equal some item's id. This flag is
    // what tells the two apart on a reload.
    m_ShowingAttachment = 1;
    m_ShownId = id;
    m_Kind = 0;
    m_Name[0] = '\0';
    for (auto& value : m_Values) value[0] = '\0';
    const AttachmentInfo* row = m_Attachments.Find(id);
    if (!row) return;
    m_Kind = 3;
    std::snprintf(m_Name, sizeof m_Name, "%s", row->m_Name);
    std::snprintf(m_Values[0], sizeof m_Values[0], "%s: $%d", Label(kPrice), row->m_Price);
}

// An attachment's id is no item id: it is shown again as the attachment.
void ItemInfoWindow::OnResourcesReloaded(int32_t) {
    if (m_ShowingAttachment) ShowAttachment(m_ShownId);
    else GetIcon(m_ShownId);
}

// True when a slot of loadout 0 holds the shown gun with this attachment's bit set. The bit means
// chosen, which need not mean bought.
bool ItemInfoWindow::OnLoadout(int32_t index) {
    const EquipSelectWidget* page = PageOf(this);
    if (!page || m_Kind != 1 || index < 0 || index >= kAttachments || m_Entries[index].id == -1) return false;
    for (const LoadoutSlot& slot : page->m_Loadouts[0])
        if (slot.item == m_ShownId && (slot.attachmentBits & m_Entries[index].bit)) return true;
    return false;
}

// Turns a press into code 3 (put on) or 4 (take off) for the parent. If the attachment is absent,
// the latch goes on and 3 is sent; if the page refuses, OnLoadout still says no and the latch
// drops back.
int32_t ItemInfoWindow::OnNotify(int32_t code, intptr_t) {
    if (code < 0 || code >= kAttachments) return 0;
    // The page's attachment cells buy and sell too: a press acts on the gun as it is now.
    m_Latched[code] = !OnLoadout(code);
    m_pButtons[code]->SetLatched(m_Latched[code]);
    // Handling the notification may destroy this window, so the watch is checked before any member
    // is touched again.
    WidgetWatch alive(this);
    NotifyParent(m_Latched[code] ? 3 : 4, code);
    // A refused purchase or sale leaves the gun as it was: the latch follows it.
    if (alive.Get() && m_Latched[code] != OnLoadout(code)) {
        m_Latched[code] = !m_Latched[code];
        m_pButtons[code]->SetLatched(m_Latched[code]);
    }
    return 1;
}

void ItemInfoWindow::Layout(const Rect& r) {
    // The buttons fill the right half, and an odd pixel goes to them: a width of 101 gives 50 on
    // the left and 51 for the buttons.
    const int32_t half = r.w / 2;
    for (int32_t i = 0; i < kAttachments; ++i)
        m_pButtons[i]->SetRect(Rect{r.x + half, r.y + r.h * i / kAttachments, r.w - half, r.h / kAttachments});
}

void ItemInfoWindow::Draw(ScreenSurface, const Rect& r) {
    TitleBar(r, Label(kTitle));
    const int32_t boxY = r.y + EquipGridY(kTitleBar), boxH = EquipGridY(122);
    Scanlines(r.x, boxY, r.w, boxH);
    DrawHelper::FillRectSolid(r.x, boxY, r.w, boxH, kLightFill);
    DrawHelper::DrawText(g_pTitleFont, m_Name, r.x, boxY, r.w, boxH / 2, kWhite, TEXT_CENTER | TEXT_VCENTER);
    if (m_Kind == 3) {
        if (const AttachmentInfo* row = m_Attachments.Find(m_ShownId); row && row->m_hIcon) {
            uint32_t w = 0, h = 0;
            g_pEngineTexture->GetTextureDims(row->m_hIcon, &w, &h);
            // The icon keeps its own pixel size and is centred in the box, unlike the scaled
            // layout around it.
            DrawHelper::DrawTextureAt(row->m_hIcon, r.x + (r.w - static_cast<int32_t>(w)) / 2,
                                      boxY + (boxH - static_cast<int32_t>(h)) / 2, static_cast<int32_t>(w),
                                      static_cast<int32_t>(h), 0);
        }
    } else if (m_Kind != 0 && DrawHelper::Get()) {
        DrawHelper::Get()->DrawModelOnCanvas(m_ShownId, r.x + r.w / 2, boxY + boxH / 2, kWhite);
    }
    // Eleven rows below the box: a label, then its value.
    const char* rows[11] = {};
    if (m_Kind == 1) {
        // Labels go on even rows and values on odd ones: i = 1 puts the clip size label on row 2
        // and its value on row 3. Five pairs fill ten rows, leaving row 10 for the damage label,
        // whose value is drawn below the rows.
        for (int32_t i = 0; i < 5; ++i) {
            rows[2 * i] = Label(kPrice + i);
            rows[2 * i + 1] = m_Values[i];
        }
        rows[10] = Label(kDamage);
    } else if (m_Kind == 2 || m_Kind == 3) {
        rows[0] = Label(kPrice);
        rows[1] = m_Values[0];
        // The second value is filled only for equipment with two or more uses; otherwise these
        // rows stay blank.
        if (m_Values[1][0]) {
            rows[2] = Label(kCount);
            rows[3] = m_Values[1];
        }
    }
    const int32_t rowH = EquipGridY(18);
    const int32_t top = boxY + boxH;
    for (int32_t i = 0; i < 11; ++i) {
        const int32_t y = top + i * rowH;
        DrawHelper::FillRectSolid(r.x, y, r.w, rowH, i % 2 == 0 ? kLightFill : kDarkFill);
        if (rows[i]) DrawHelper::DrawText(g_pBodyFont, rows[i], r.x, y, r.w, rowH, kWhite, TEXT_CENTER | TEXT_VCENTER);
    }
    const int32_t restY = top + 11 * rowH;
    // The title, box and eleven rows take 16 + 122 + 198 = 336 design units. A window no taller
    // than that has no space left, and the gun's damage grade is then not drawn.
    if (restY < r.y + r.h) {
        DrawHelper::FillRectSolid(r.x, restY, r.w, r.y + r.h - restY, kLightFill);
        if (m_Kind == 1)
            DrawHelper::DrawText(g_pBodyFont, m_Values[5], r.x, restY, r.w, r.y + r.h - restY, kWhite,
                                 TEXT_CENTER | TEXT_VCENTER);
    }
}
