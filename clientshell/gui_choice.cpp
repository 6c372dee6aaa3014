// The choice selector and its text and picture lists.
#include "clientshell/gui_choice.h"

#include <cstring>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"

namespace {

constexpr int32_t kSoundAccept = 28;
constexpr int32_t kSoundEnter = 60;
// The child ids share one number space: arrows 0 and 1, lists 3 and 4. ChoiceSelector::OnNotify
// tells its children apart by these numbers alone, so they must stay distinct.
constexpr int32_t kTextListId = 3;
constexpr int32_t kImageListId = 4;
constexpr int32_t kLeftArrowId = 0;
constexpr int32_t kRightArrowId = 1;
constexpr int32_t kImageSize = 36;

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kBorder = 0xff2e2e2eu;

}  // namespace

// ---------------------------------------------------------------------------
// ChoiceList

ChoiceList::ChoiceList(Widget* parent, int32_t commandId)
    : Widget(parent, WIDGET_VISIBLE, nullptr), m_CommandId(commandId) {}

// At the last entry the index either returns to 0 or stays put: with three choices, index 2
// becomes 0 with wrap and remains 2 without. In an empty list it stays 0, and the parent is still
// notified.
void ChoiceList::Next() {
    if (m_Index < m_Count - 1)
        ++m_Index;
    else if (m_Wrap)
        m_Index = 0;
    NotifyParent(m_CommandId, m_Index);
}

void ChoiceList::Previous() {
    // The count test matters only for wrapping: in an empty list m_Count - 1 would be -1, and Draw
    // uses m_Index to index the table unchecked.
    if (m_Index > 0)
        --m_Index;
    else if (m_Wrap && m_Count > 0)
        m_Index = m_Count - 1;
    NotifyParent(m_CommandId, m_Index);
}

void ChoiceList::Select(int32_t index) {
    // An index out of range is dropped silently, without a notice; a repeat of the current index
    // does notify.
    if (index < 0 || index >= m_Count) return;
    m_Index = index;
    NotifyParent(m_CommandId, m_Index);
}

bool ChoiceList::Grow(int32_t index) {
    if (index < 0 || index >= kCapacity) return false;
    // Entries may be set in any order. Setting index 5 first makes the count 6, and entries 0 to 4
    // are then stepped through although still empty. A lower index never shrinks the count.
    if (m_Count < index + 1) m_Count = index + 1;
    return true;
}

// Sends no notice, so the parent does not hear that the index fell back to 0. The wrap setting is
// kept.
void ChoiceList::ResetCount() {
    m_Count = 0;
    m_Index = 0;
}

void ChoiceList::OnLButtonDown(int32_t, int32_t, int32_t) {
    // The step notifies the parent before it returns, and the parent's handler may delete this
    // list. The watch shows whether it is still there.
    WidgetWatch alive(this);
    Next();
    if (alive.Get()) KnSound_PlayUISound(kSoundAccept);
}

void ChoiceList::OnRButtonDown(int32_t, int32_t, int32_t) {
    WidgetWatch alive(this);
    Previous();
    if (alive.Get()) KnSound_PlayUISound(kSoundAccept);
}

// Away from the user steps back, toward the user forward, once per notch.
void ChoiceList::OnMouseWheel(int32_t, int32_t notches, int32_t, int32_t) {
    WidgetWatch alive(this);
    const bool back = notches > 0;
    // Each notch is a full step with its own notice, so -3 calls Next three times, even when the
    // index is stuck at the end. The watch is tested before every step because an earlier notice
    // may have deleted the list.
    for (int32_t step = back ? notches : -notches; step > 0 && alive.Get(); --step) {
        if (back)
            Previous();
        else
            Next();
        // SoundsOnWheel is a virtual call on this object, so the watch has to be tested first.
        if (alive.Get() && SoundsOnWheel()) KnSound_PlayUISound(kSoundAccept);
    }
}

void ChoiceList::OnMouseEnter() { KnSound_PlayUISound(kSoundEnter); }

// ---------------------------------------------------------------------------
// TextChoiceList

TextChoiceList::TextChoiceList(Widget* parent) : ChoiceList(parent, kTextListId) {}

bool TextChoiceList::SetText(int32_t index, const char* text) {
    if (!Grow(index)) return false;
    // At most 63 characters are copied, and strncpy adds no terminator to a longer text, hence the
    // next line. A null text is stored as an empty one and still counts as a choice.
    std::strncpy(m_Texts[index], text ? text : "", kTextLength - 1);
    m_Texts[index][kTextLength - 1] = '\0';
    return true;
}

const char* TextChoiceList::GetText(int32_t index) const {
    return index >= 0 && index < kCapacity ? m_Texts[index] : "";
}

void TextChoiceList::Clear() {
    // Wiping the texts as well as the count matters because Draw shows entry 0 even when the list
    // is empty.
    std::memset(m_Texts, 0, sizeof(m_Texts));
    ResetCount();
}

void TextChoiceList::Draw(ScreenSurface, const Rect& r) {
    DrawHelper::DrawText(g_pBodyFont, m_Texts[m_Index], r.x, r.y, r.w, r.h, kWhite, TEXT_CENTER | TEXT_VCENTER);
}

// ---------------------------------------------------------------------------
// ImageChoiceList

ImageChoiceList::ImageChoiceList(Widget* parent) : ChoiceList(parent, kImageListId) {}

bool ImageChoiceList::SetImage(int32_t index, TextureHandle texture) {
    // A null texture is accepted and still extends the count; Draw then shows the bare frame.
    if (!Grow(index)) return false;
    m_Images[index] = texture;
    return true;
}

TextureHandle ImageChoiceList::GetImage(int32_t index) const {
    return index >= 0 && index < kCapacity ? m_Images[index] : nullptr;
}

void ImageChoiceList::Clear() {
    for (TextureHandle& image : m_Images) image = nullptr;
    ResetCount();
}

void ImageChoiceList::Draw(ScreenSurface, const Rect& r) {
    DrawHelper::FillRect(r.x, r.y, r.w, r.h, kBorder, kBlack);
    // The inset of 2 on each side keeps the frame visible: a 36 by 36 list leaves 32 by 32 for the
    // picture.
    if (TextureHandle image = m_Images[m_Index])
        DrawHelper::DrawTexture(image, r.x + 2, r.y + 2, r.w - 4, r.h - 4, 0, kWhite);
}

// ---------------------------------------------------------------------------
// ChoiceSelector

ChoiceSelector::ChoiceSelector(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t textMode)
    : Widget(parent, flags, nullptr), m_TextMode(textMode != 0), m_CommandId(commandId) {
    const ButtonStyle* style = &GetCentredButtonStyle();
    m_Left.Set(new PushButton(this, kLeftArrowId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, style, nullptr));
    m_Right.Set(new PushButton(this, kRightArrowId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, style, nullptr));
    ApplyArrowPictures();
    if (m_TextMode)
        m_List.Set(new TextChoiceList(this));
    else
        m_List.Set(new ImageChoiceList(this));
    // The base class gets no rectangle. It is set last, when the arrows and the list that Layout
    // positions already exist.
    if (rect) SetRect(*rect);
}

ChoiceList* ChoiceSelector::List() const { return static_cast<ChoiceList*>(m_List.Get()); }

void ChoiceSelector::ApplyArrowPictures() {
    // One left-pointing picture serves both arrows, mirrored for the right one. It is fetched
    // again after a resource reload.
    const Subtexture* arrow = &GetSubtexture(SUB_ARROW_LEFT);
    if (PushButton* left = GetLeftArrow()) left->SetIcon(arrow, PB_ICON);
    if (PushButton* right = GetRightArrow()) right->SetIcon(arrow, PB_ICON | PB_ICON_MIRROR);
}

void ChoiceSelector::OnResourcesReloaded(int32_t) { ApplyArrowPictures(); }

void ChoiceSelector::Layout(const Rect& r) {
    // Either arrow gives the size for both. If both have been deleted, the height of the neutral
    // cap picture stands in, so the list keeps its place.
    PushButton* arrow = GetLeftArrow() ? GetLeftArrow() : GetRightArrow();
    const int32_t a = arrow ? arrow->GetPreferredHeight() : GetSubtexture(GetCentredButtonStyle().capId[0]).h;
    const int32_t top = r.y + r.h / 2 - a / 2;
    if (PushButton* left = GetLeftArrow()) left->SetRect(Rect{r.x, top, a, a});
    if (PushButton* right = GetRightArrow()) right->SetRect(Rect{r.x + r.w - a, top, a, a});
    if (TextChoiceList* texts = Texts()) {
        // The 4 leaves a gap of 2 beside each arrow: with a width of 200 and arrows of 24, the
        // text is 148 wide and starts at 26.
        const int32_t width = r.w - 2 * a - 4;
        texts->SetRect(Rect{r.x + (r.w - width) / 2, r.y, width, r.h});
    } else if (ImageChoiceList* images = Images()) {
        images->SetRect(Rect{r.x + (r.w - kImageSize) / 2, r.y + (r.h - kImageSize) / 2, kImageSize, kImageSize});
    }
}

// An arrow click steps the list, which notifies this selector under its own list id; that nested
// call passes the index on to the parent under m_CommandId. A click on the list itself joins at
// the second stage.
int32_t ChoiceSelector::OnNotify(int32_t code, intptr_t argument) {
    switch (code) {
        case kLeftArrowId:
        case kRightArrowId: {
            ChoiceList* list = List();
            if (!list) break;
            // The step runs through the parent's handler, which may delete the whole selector, so
            // m_TextMode may be read afterwards only if the watch still holds.
            WidgetWatch alive(this);
            if (code == kLeftArrowId)
                list->Previous();
            else
                list->Next();
            if (alive.Get() && !m_TextMode) KnSound_PlayUISound(kSoundAccept);
            break;
        }
        case kTextListId:
        case kImageListId:
            NotifyParent(m_CommandId, argument);
            break;
        default:
            break;
    }
    return 1;
}

bool ChoiceSelector::SetChoiceText(int32_t index, const char* text) {
    TextChoiceList* texts = Texts();
    return texts && texts->SetText(index, text);
}

bool ChoiceSelector::SetChoiceImage(int32_t index, TextureHandle texture) {
    ImageChoiceList* images = Images();
    return images && images->SetImage(index, texture);
}

void ChoiceSelector::ClearChoices() {
    // Texts and Images depend on the mode, so at most one of these two calls finds a list.
    if (TextChoiceList* texts = Texts()) texts->Clear();
    if (ImageChoiceList* images = Images()) images->Clear();
}

void ChoiceSelector::SetSelection(int32_t index) {
    // Select notifies through OnNotify, so the parent hears of a selection made by code just as it
    // does of a click.
    if (ChoiceList* list = List()) list->Select(index);
}

int32_t ChoiceSelector::GetSelection() const {
    const ChoiceList* list = List();
    if (!list) return 0;
    const int32_t index = list->GetIndex();
    // A result of 0 can therefore mean the first choice, a slot without a picture or a deleted
    // list.
    if (const ImageChoiceList* images = Images(); images && !images->GetImage(index)) return 0;
    return index;
}

void ChoiceSelector::SetWrap(bool wrap) {
    if (ChoiceList* list = List()) list->SetWrap(wrap);
}

int32_t ChoiceSelector::GetPreferredHeight(bool textMode) {
    int32_t height = GetSubtexture(GetCentredButtonStyle().capId[0]).h;
    // A missing body font counts as height 0. In picture mode an arrow of 24 gives 36, while one
    // of 40 gives 40.
    const int32_t least = textMode ? (g_pBodyFont ? g_pBodyFont->GetHeight() : 0) : kImageSize;
    return height < least ? least : height;
}
