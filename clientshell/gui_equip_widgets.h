// The equipment page's children: the dial of the nine loadout slots, the
// panel of item lists and the item description window. Positions are on the
// 1024 x 768 design grid of the canvas.
#pragma once

#include <cstdint>
#include <memory>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_static.h"
#include "clientshell/widgets.h"
#include "common/attachment_table.h"

class EquipSelectWidget;
class EquipItemPanel;
class PreviewModel;
class PreviewWeapon;

constexpr int32_t kEquipSlotCount = 9;

// A design-grid rect scaled to the canvas.
Rect EquipGridRect(int32_t x, int32_t y, int32_t w, int32_t h);
int32_t EquipGridX(int32_t v);  // a width or x offset, without the origin
int32_t EquipGridY(int32_t v);

// The dial of the nine loadout slots. Segment 0 is the sidearm slot, 1 the
// secondary, 2 the primary (the upper half); segments 3-8 are slots 3-8, the
// lower half from left to right. A left click on an open segment makes it
// keyboard-active; from then on it and the item panel hand the keyboard to
// each other.
class EquipSelector : public Widget {
public:
    static constexpr int32_t kRimPoints = 5;
    static constexpr int32_t kModelCount = 9;  // engine objects: one preview model per slot
    static constexpr uint8_t kNoSegment = 255;
    static const float kSegmentStart[kEquipSlotCount];

    EquipSelector(Widget* parent, uint32_t flags, const Rect* rect);
    ~EquipSelector() override;

    // Slots outside 0-8 are reported and ignored.
    void SetWeaponSlot(int32_t slot, int32_t item, uint32_t bits, int32_t owned);
    void Reset();
    // Keyboard activity; WIDGET_ENABLED follows it.
    void SetActive(int32_t on);
    // Same bit order as the segments.
    void SetClosedSlots(int32_t mask) { m_ClosedSlots = mask; }
    // The slot's segment becomes the selected one.
    void HighlightSlot(int32_t slot);
    void SetItemPanel(EquipItemPanel* panel) { m_pPanel = panel; }

    // The segment under a point; plays the hover sound when it differs from
    // the hovered one and is open.
    int32_t SegmentAt(int32_t x, int32_t y);
    bool IsSegmentClosed(int32_t segment) const {
        return segment >= 0 && segment < 32 && ((m_ClosedSlots >> segment) & 1) != 0;
    }
    // The mapping is its own inverse.
    static int32_t SegmentOfSlot(int32_t slot) { return slot >= 0 && slot <= 2 ? 2 - slot : slot; }
    static int32_t SlotOfSegment(int32_t segment) { return SegmentOfSlot(segment); }

    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseLeave() override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t keys, int32_t x, int32_t y) override;
    int32_t OnKeyDown(int32_t key) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t m_SlotItems[kEquipSlotCount];
    int32_t m_SlotOwned[kEquipSlotCount];
    uint32_t m_SlotBits[kEquipSlotCount];
    uint8_t m_HoverSegment = 2;
    uint8_t m_SelectedSegment = 2;
    int32_t m_ClosedSlots = 0;
    int32_t m_KeyboardActive = 0;
    IntPoint m_Centre;
    IntPoint m_Rim[kEquipSlotCount][kRimPoints];  // from the segment's start angle onwards
    IntPoint m_ModelPos[kEquipSlotCount];         // by slot

private:
    void Clicked(int32_t x, int32_t y, int32_t code);
    ObjectHandle ModelOf(int32_t slot) const;

    std::unique_ptr<PreviewWeapon> m_WeaponModels[3];
    std::unique_ptr<PreviewModel> m_ItemModels[6];
    Vector3 m_Pose[kEquipSlotCount] = {};
    EquipItemPanel* m_pPanel = nullptr;
};

// One buyable row of a list; its list draws it.
class EquipItemButton : public ImageButton {
public:
    EquipItemButton(Widget* parent, uint32_t flags, const Rect* rect);

    void SetItem(int32_t item, int32_t row);
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface, const Rect&) override {}

    int32_t m_Item = 255;
    int32_t m_Row = 0;
    int32_t m_Highlight = 0;
    char m_PriceText[16] = {};
    char m_RowText[8] = {};
    char m_NameText[64] = {};
};

// Up to ten rows sorted by price; the equipment list of most specialties
// also shows up to ten items that are not for sale.
class EquipItemList : public Widget {
public:
    static constexpr int32_t kRows = 10;
    static constexpr int32_t kDrawnRows = 8;
    static constexpr int32_t kLists = 11;

    // Builds list `number` (0-10) from the tables; -1 builds an empty list.
    EquipItemList(Widget* parent, uint32_t flags, const Rect* rect, int32_t number);

    // Item 255, a row outside 0-9 and ids that are neither guns nor equipment are ignored.
    void AddItem(int32_t item, int32_t row, const Rect* rect);
    // 1 when the row holds a button (clicked).
    int32_t ClickRow(int32_t row);
    void HighlightRows();
    void UnhighlightRows();
    // The highest row in use plus one.
    int32_t UsedRows() const;
    EquipItemButton* Row(int32_t row) const { return row >= 0 && row < kRows ? m_Rows[row] : nullptr; }

    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t m_Number;
    int32_t m_DisplayItems[kRows];  // not for sale; 255 none
    int32_t m_DisplayCount = 0;

private:
    EquipItemButton* m_Rows[kRows] = {};
};

// The item lists; the one of the current slot is shown.
class EquipItemPanel : public Widget {
public:
    EquipItemPanel(Widget* parent, uint32_t flags, const Rect* rect);

    // -1 (or any number without a list): none.
    void ShowList(int32_t list);
    void SetActive(int32_t on);
    void SetSelector(EquipSelector* selector) { m_pSelector = selector; }
    EquipItemList* List(int32_t list) const {
        return list >= 0 && list < EquipItemList::kLists ? m_Lists[list] : nullptr;
    }
    EquipItemList* Shown() const { return List(m_ShownList); }

    int32_t OnKeyDown(int32_t key) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t m_ShownList = -1;
    int32_t m_KeyboardActive = 0;

private:
    EquipItemList* m_Lists[EquipItemList::kLists] = {};
    EquipSelector* m_pSelector = nullptr;
};

// The description of an item or attachment, with the buttons for a gun's
// attachments.
class ItemInfoWindow : public GradientPanel {
public:
    static constexpr int32_t kAttachments = 4;
    static constexpr int32_t kLabels = 11;
    static constexpr int32_t kValues = 6;

    struct AttachmentEntry {
        int32_t id = -1;
        uint32_t bit = 0;
        int32_t price = 0;
        TextureHandle icon = nullptr;
    };

    ItemInfoWindow(Widget* parent, uint32_t flags, const Rect* rect);
    ~ItemInfoWindow() override;

    // Shows an item; 255 and ids without a row show nothing.
    void GetIcon(int32_t id);
    void ShowAttachment(int32_t id);
    // 0 low, 1 middle, 2 high.
    static int32_t AccuracyGrade(float value);
    static int32_t DamageGrade(int32_t gunClass, float value);

    void OnResourcesReloaded(int32_t reason) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t m_ShowingAttachment = 0;
    int32_t m_ShownId = 255;
    AttachmentEntry m_Entries[kAttachments];
    TextButton* m_pButtons[kAttachments] = {};
    bool m_Latched[kAttachments] = {};
    char m_Name[64] = {};
    // A gun's price, clip size, clip count, calibre and two grades; an
    // equipment item's or attachment's price line and count line.
    char m_Values[kValues][64] = {};
    int32_t m_Kind = 0;  // 0 nothing, 1 gun, 2 equipment, 3 attachment

private:
    const char* Label(int32_t index) const;
    // Whether a loadout slot holds the shown gun with its attachment at that position.
    bool OnLoadout(int32_t index);

    AttachmentTable m_Attachments;
    StringHandle m_Labels[kLabels] = {};
};
