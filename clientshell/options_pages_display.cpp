/*
 * Builds the tabbed display settings: one page for screen mode, one for texture detail and one for
 * texture quality. Each page loads game settings into the option items it owns and writes them
 * back on save; the save is ignored until the page has been loaded. The first two pages also keep
 * a snapshot of the loaded values, which enables their Apply button and tells a save whether the
 * engine has anything to do. Apply saves with the question switched off and then loads again, so
 * the snapshot matches what is now in force; other saves with changes ask the player first. The
 * mode page picks from a tree of renderer, depth and resolution built once from the engine's mode
 * list.
 */
#include "clientshell/options_pages_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/gui.h"
#include "clientshell/options_pages.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"

// The screen mode page made last, or null once that page is deleted. The message box callback is
// static and finds its page through this pointer.
DisplayOptionsScreen* g_pDisplayOptions = nullptr;

namespace {

constexpr const char* kOwner = "menu";
constexpr int32_t kApplyCaption = 1430;
constexpr int32_t kApplyModeText = 1570, kApplyModeCaption = 1450;
constexpr int32_t kBadModeText = 1578, kBadModeCaption = 1577;
constexpr int32_t kRebindText = 1615, kRebindCaption = 1614;
constexpr const char* kRebindLine = "rebindtextures";

// Null while there is no client shell, so callers test the result before using it.
GameSettings* Settings() { return g_pClientShell ? &g_pClientShell->GetGameSettings() : nullptr; }

// The text constructor is used because both Apply buttons share one caption, which is copied in
// afterwards. The caller owns the new item.
OptionItem* ApplyButton(int32_t toolTip, int32_t code) {
    auto* item = new OptionItem("", toolTip, OPTION_BUTTON, 0, code);
    UTIL_CopyText(item->text, sizeof(item->text), StringText(kApplyCaption).Get());
    return item;
}

// Compares the first count items with the snapshot, index by index, so both must be in the same
// order. Setting a value back to what was loaded counts as no change.
bool Differs(const int32_t* snapshot, OptionItem* const* items, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (items[i]->value != snapshot[i]) return true;
    return false;
}

// Engine texts are copied bounded, so that an unterminated one stays inside.
void CopyModeText(char (&out)[RenderModeTree::kTextSize], const char* text) {
    UTIL_CopyText(out, sizeof(out), text, RenderModeTree::kTextSize - 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The mode tree

int32_t RenderModeTree::FindRenderer(const char* name, const char* description) const {
    // Name and description must both match, so two renderers that share a name but differ in
    // description stay separate entries.
    for (int32_t i = 0; i < rendererCount; ++i)
        if (std::strcmp(renderers[i].name, name) == 0 && std::strcmp(renderers[i].description, description) == 0)
            return i;
    return -1;
}

// An unknown renderer yields a null r, which ends the loop at once and gives -1, the same answer
// as a depth that is not listed.
int32_t RenderModeTree::FindDepth(int32_t renderer, uint32_t bits) const {
    const Renderer* r = GetRenderer(renderer);
    for (int32_t i = 0; r && i < r->depthCount; ++i)
        if (r->depths[i].bits == bits) return i;
    return -1;
}

// The indices are local to their parent: resolution 2 under one depth may be another size, or
// nothing at all, under the next.
int32_t RenderModeTree::FindResolution(int32_t renderer, int32_t depth, uint32_t width, uint32_t height) const {
    const Depth* d = GetDepth(renderer, depth);
    for (int32_t i = 0; d && i < d->resolutionCount; ++i)
        if (d->resolutions[i].width == width && d->resolutions[i].height == height) return i;
    return -1;
}

// The other lookups pass through this range check, so a -1 from a failed search may be handed on
// and comes out as null. The pointer leads into the tree itself and must not outlive it.
const RenderModeTree::Renderer* RenderModeTree::GetRenderer(int32_t renderer) const {
    return renderer >= 0 && renderer < rendererCount ? &renderers[renderer] : nullptr;
}

const RenderModeTree::Depth* RenderModeTree::GetDepth(int32_t renderer, int32_t depth) const {
    const Renderer* r = GetRenderer(renderer);
    return r && depth >= 0 && depth < r->depthCount ? &r->depths[depth] : nullptr;
}

const RenderModeTree::Resolution* RenderModeTree::GetResolution(int32_t renderer, int32_t depth,
                                                                int32_t resolution) const {
    const Depth* d = GetDepth(renderer, depth);
    return d && resolution >= 0 && resolution < d->resolutionCount ? &d->resolutions[resolution] : nullptr;
}

// Files one engine mode under its renderer and depth, making either when it is new. For one
// renderer, the modes 640x480x16, 800x600x16, 640x480x32 give depth 0 (16 bits) with two
// resolutions and depth 1 (32 bits) with one. Entries are only appended, so an index stays valid
// and doubles as the choice index in the selectors.
void RenderModeTree::Add(const RenderMode& mode) {
    char name[kTextSize], description[kTextSize];
    CopyModeText(name, mode.m_Renderer);
    CopyModeText(description, mode.m_Description);
    int32_t r = FindRenderer(name, description);
    if (r < 0) {
        // A full table drops the mode without notice; modes of renderers already listed are still
        // taken.
        if (rendererCount >= kMaxRenderers) return;
        r = rendererCount++;
        // The slot starts empty and gets its first depth and resolution later in this same call.
        // That is why index 0 can serve as the fallback under any listed renderer.
        renderers[r] = Renderer{};
        std::memcpy(renderers[r].name, name, sizeof(name));
        std::memcpy(renderers[r].description, description, sizeof(description));
    }
    Renderer& renderer = renderers[r];
    int32_t d = FindDepth(r, mode.m_BitDepth);
    if (d < 0) {
        if (renderer.depthCount >= kMaxDepths) return;
        d = renderer.depthCount++;
        renderer.depths[d] = Depth{};
        renderer.depths[d].bits = mode.m_BitDepth;
    }
    Depth& depth = renderer.depths[d];
    // A size already listed under this depth is skipped, so modes that differ only in something
    // the tree does not keep show up once.
    if (FindResolution(r, d, mode.m_Width, mode.m_Height) >= 0 || depth.resolutionCount >= kMaxResolutions) return;
    depth.resolutions[depth.resolutionCount++] = Resolution{mode.m_Width, mode.m_Height};
}

// ---------------------------------------------------------------------------
// Screen mode

DisplayOptionsScreen::DisplayOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    // Set for OnApplyAnswer. A newer page simply takes the pointer over.
    g_pDisplayOptions = this;
    m_Owned[kRenderer] = new OptionItem(1391, 1387, OPTION_TEXT_CHOICE, 0, 0);
    m_Owned[kResolution] = new OptionItem(1392, 1389, OPTION_TEXT_CHOICE, 0, 0);
    m_Owned[kDepth] = new OptionItem(1435, 1436, OPTION_TEXT_CHOICE, 0, 0);
    m_Owned[kTextures32] = new OptionItem(1393, 2452, OPTION_CHECKBOX, 0, 0);
    m_Owned[kTripleBuffer] = new OptionItem(1623, 1620, OPTION_CHECKBOX, 0, 0);
    m_Owned[kApply] = ApplyButton(1631, kApply);
    // Items are added in index order, because the rest of the page addresses choices, sliders and
    // notices by that same index.
    for (OptionItem* item : m_Owned) AddOption(item);

    RenderMode* list = g_pEngine->GetRenderModes();
    for (const RenderMode* mode = list; mode; mode = mode->m_pNext) m_Tree.Add(*mode);
    // The tree has copied the texts and numbers it needs, so the engine's list can go back right
    // away.
    if (list) g_pEngine->FreeRenderModes(list);

    for (int32_t r = 0; r < m_Tree.rendererCount; ++r) SetChoiceText(kRenderer, r, m_Tree.renderers[r].name);
    if (m_Tree.rendererCount > 0) {
        // Starting lists for the first renderer and depth; LoadSettings replaces them with those
        // of the running mode.
        FillDepths(0, "%d bits");
        FillResolutions(0, 0);
    }
    for (int32_t i : {kRenderer, kResolution, kDepth}) SetChoiceWrap(i, true);
}

DisplayOptionsScreen::~DisplayOptionsScreen() {
    // The test matters when a newer page was made before this one is deleted: its pointer must
    // survive.
    if (g_pDisplayOptions == this) g_pDisplayOptions = nullptr;
    for (OptionItem*& item : m_Owned) {
        delete item;
        item = nullptr;
    }
}

// The format must hold exactly one int conversion, since the bit count is the only argument. An
// unknown renderer leaves the selector empty.
void DisplayOptionsScreen::FillDepths(int32_t renderer, const char* format) {
    ClearChoices(kDepth);
    const RenderModeTree::Renderer* r = m_Tree.GetRenderer(renderer);
    for (int32_t d = 0; r && d < r->depthCount; ++d) {
        char text[32];
        std::snprintf(text, sizeof(text), format, static_cast<int>(r->depths[d].bits));
        SetChoiceText(kDepth, d, text);
    }
}

// Choice i is resolution i of that depth, so the selector's value can be used directly as a tree
// index.
void DisplayOptionsScreen::FillResolutions(int32_t renderer, int32_t depth) {
    ClearChoices(kResolution);
    const RenderModeTree::Depth* d = m_Tree.GetDepth(renderer, depth);
    for (int32_t i = 0; d && i < d->resolutionCount; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "%d x %d", static_cast<int>(d->resolutions[i].width),
                      static_cast<int>(d->resolutions[i].height));
        SetChoiceText(kResolution, i, text);
    }
}

// The item takes the value first, so that the selector's own notice is no change.
void DisplayOptionsScreen::ChooseDepth(int32_t depth) {
    m_Owned[kDepth]->value = depth;
    SelectChoice(kDepth, depth);
}

void DisplayOptionsScreen::ChooseResolution(int32_t resolution) {
    m_Owned[kResolution]->value = resolution;
    SelectChoice(kResolution, resolution);
}

// Turns the three selector indices into a mode. On false the outputs are left untouched, so
// callers set them beforehand.
bool DisplayOptionsScreen::SelectedMode(uint32_t* width, uint32_t* height, uint32_t* bits) const {
    const int32_t r = m_Owned[kRenderer]->value, d = m_Owned[kDepth]->value;
    const RenderModeTree::Depth* depth = m_Tree.GetDepth(r, d);
    const RenderModeTree::Resolution* size = m_Tree.GetResolution(r, d, m_Owned[kResolution]->value);
    if (!depth || !size) return false;
    *width = size->width;
    *height = size->height;
    *bits = depth->bits;
    return true;
}

// Covers the first kCompared items, the same range that LoadSettings copies into the snapshot.
bool DisplayOptionsScreen::HasChanges() const { return Differs(m_Snapshot, m_Owned, kCompared); }

void DisplayOptionsScreen::LoadSettings() {
    m_Loaded = true;
    RenderMode current;
    if (g_pEngine->GetRenderMode(&current) != RESULT_OK) return;
    char name[RenderModeTree::kTextSize], description[RenderModeTree::kTextSize];
    CopyModeText(name, current.m_Renderer);
    CopyModeText(description, current.m_Description);
    // The running mode is searched level by level, each step using the index found before it. A
    // level without a match falls back to its first entry, and the search goes on from there.
    int32_t r = m_Tree.FindRenderer(name, description);
    if (r < 0) r = 0;
    int32_t d = m_Tree.FindDepth(r, current.m_BitDepth);
    if (d < 0) d = 0;
    int32_t s = m_Tree.FindResolution(r, d, current.m_Width, current.m_Height);
    if (s < 0) s = 0;
    m_Owned[kRenderer]->value = r;
    m_Owned[kDepth]->value = d;
    m_Owned[kResolution]->value = s;
    // The lists follow the loaded mode, so that what shows is what applies.
    if (m_Tree.GetRenderer(r)) {
        FillDepths(r, "%d bits");
        FillResolutions(r, d);
    }
    if (const GameSettings* settings = Settings()) {
        // Brought down to 0 or 1, the values a checkbox has, so that another nonzero setting does
        // not look like a change later.
        m_Owned[kTextures32]->value = settings->Get32BitTextures() != 0 ? 1 : 0;
        m_Owned[kTripleBuffer]->value = settings->GetTripleBuffering() ? 1 : 0;
    }
    // Taken from the items and not from the engine, so a running mode that is not in the tree,
    // shown as first entries, does not count as a change by itself.
    for (int32_t i = 0; i < kCompared; ++i) m_Snapshot[i] = m_Owned[i]->value;
    BaseOptionsScreen::LoadSettings();
}

// Asks whether the engine can report its running mode, not whether the selected one is available.
// On failure it logs the selection, tells the player and returns false, and the callers then apply
// nothing.
bool DisplayOptionsScreen::CheckRenderMode() {
    RenderMode current;
    if (g_pEngine->GetRenderMode(&current) == RESULT_OK) return true;
    // The zeros remain in the report when the selection matches no listed mode.
    uint32_t width = 0, height = 0, bits = 0;
    SelectedMode(&width, &height, &bits);
    char text[160];
    std::snprintf(text, sizeof(text), "DisplayOptionsScreen::SaveSettings: Bad render mode (0x%08x: %u x %u, %u bpp)\n",
                  static_cast<unsigned>(m_Owned[kRenderer]->value), width, height, bits);
    g_pEngine->SetErrorLocation("DisplayOptionsScreen", __LINE__);
    g_pEngine->ReportErrorText(kOwner, text);
    GUI_MessageBox(StringText(kBadModeText).Get(), StringText(kBadModeCaption).Get(), kBoxOk, nullptr, nullptr);
    return false;
}

// Writes the selection to the profile, has the client shell apply it, then compares what the
// engine really runs. It reads the items when called, so after a question it uses the values at
// the time of the answer.
void DisplayOptionsScreen::ApplyMode() {
    GameSettings* settings = Settings();
    if (!settings) return;
    uint32_t width = 0, height = 0, bits = 0;
    if (!SelectedMode(&width, &height, &bits)) {
        // Without a listed mode the screen stays as it is.
        RenderMode current;
        if (g_pEngine->GetRenderMode(&current) != RESULT_OK) return;
        width = current.m_Width;
        height = current.m_Height;
        bits = current.m_BitDepth;
    }
    settings->Set32BitTextures(m_Owned[kTextures32]->value);
    settings->SetTripleBuffering(m_Owned[kTripleBuffer]->value);
    settings->SetScreenMode(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(bits));
    // The profile is written before the shell is told, as the size and depth travel through the
    // settings; only the renderer's two texts are passed along directly.
    settings->SaveProfile();
    // The chosen renderer's mode, not the first renderer's of that size.
    RenderMode wanted;
    if (const RenderModeTree::Renderer* chosen = m_Tree.GetRenderer(m_Owned[kRenderer]->value)) {
        // The copy length is that of the engine's field, so kTextSize must not be smaller than
        // either field.
        std::memcpy(wanted.m_Renderer, chosen->name, sizeof(wanted.m_Renderer));
        std::memcpy(wanted.m_Description, chosen->description, sizeof(wanted.m_Description));
        g_pClientShell->OnNewProfileSettings(&wanted);
    } else {
        g_pClientShell->OnNewProfileSettings();
    }
    // A mode the engine refused left the old one running: the profile keeps
    // that one, so that the next start does not ask for the refused mode.
    RenderMode running;
    if (g_pEngine->GetRenderMode(&running) != RESULT_OK) return;
    if (running.m_Width == width && running.m_Height == height && running.m_BitDepth == bits) return;
    // Asked for 1024x768x32 while the engine stayed at 800x600x16, the profile ends up with
    // 800x600x16. Only size and depth are compared, not the renderer.
    settings->SetScreenMode(static_cast<int32_t>(running.m_Width), static_cast<int32_t>(running.m_Height),
                            static_cast<int32_t>(running.m_BitDepth));
    settings->SaveProfile();
}

void DisplayOptionsScreen::OnApplyAnswer(int32_t answer, void*) {
    // Answer 0 is the yes. Going through the global pointer means an answer that arrives after the
    // page is deleted does nothing.
    if (answer == 0 && g_pDisplayOptions) g_pDisplayOptions->ApplyMode();
}

// A page hidden before it was ever shown has nothing of its own to write.
void DisplayOptionsScreen::SaveSettings() {
    if (!m_Loaded) return;
    BaseOptionsScreen::SaveSettings();
    // The mode is switched only while the front end is active, and only for a real change.
    if (!HasChanges() || !GUI_IsFrontEndActive()) return;
    if (!CheckRenderMode()) return;
    // The flag is 0 only while the Apply button's notice is handled: pressing Apply is already the
    // consent. Other saves, such as leaving the page, ask first.
    if (m_AskBeforeApply == 0)
        ApplyMode();
    else
        GUI_MessageBox(StringText(kApplyModeText).Get(), StringText(kApplyModeCaption).Get(), kBoxYesNo,
                       OnApplyAnswer, nullptr);
}

int32_t DisplayOptionsScreen::OnNotify(int32_t code, intptr_t argument) {
    const int32_t value = static_cast<int32_t>(argument);
    // A notice that repeats the current value is passed over here, which also stops the selector
    // notices raised by ChooseDepth and ChooseResolution from starting this work again.
    if (code == kFirstControlId + kRenderer && value != m_Owned[kRenderer]->value && m_Tree.GetRenderer(value)) {
        const RenderModeTree::Depth* oldDepth = m_Tree.GetDepth(m_Owned[kRenderer]->value, m_Owned[kDepth]->value);
        const RenderModeTree::Resolution* oldSize =
            m_Tree.GetResolution(m_Owned[kRenderer]->value, m_Owned[kDepth]->value, m_Owned[kResolution]->value);
        // The size is copied and the old entries are looked up before any item changes, because
        // the same indices mean other entries under the new renderer.
        const RenderModeTree::Resolution size = oldSize ? *oldSize : RenderModeTree::Resolution{};
        // Keeps the player's depth and size where the new renderer has them. From 800x600 at 32
        // bits, a renderer listing only 16 bits gives depth 0, and 800x600 is then looked for
        // among its 16-bit sizes; if that is missing too, its first size is chosen.
        int32_t d = oldDepth ? m_Tree.FindDepth(value, oldDepth->bits) : -1;
        if (d < 0) d = 0;
        m_Owned[kRenderer]->value = value;
        ClearChoices(kResolution);
        FillDepths(value, "%d bit");
        ChooseDepth(d);
        FillResolutions(value, d);
        const int32_t s = m_Tree.FindResolution(value, d, size.width, size.height);
        ChooseResolution(s < 0 ? 0 : s);
    } else if (code == kFirstControlId + kDepth && value != m_Owned[kDepth]->value) {
        const int32_t r = m_Owned[kRenderer]->value;
        // The old size is read while the item still holds the old depth; after the assignment
        // below, the resolution index would point into another list.
        const RenderModeTree::Resolution* oldSize = m_Tree.GetResolution(r, m_Owned[kDepth]->value,
                                                                         m_Owned[kResolution]->value);
        const RenderModeTree::Resolution size = oldSize ? *oldSize : RenderModeTree::Resolution{};
        m_Owned[kDepth]->value = value;
        FillResolutions(r, value);
        const int32_t s = m_Tree.FindResolution(r, value, size.width, size.height);
        ChooseResolution(s < 0 ? 0 : s);
    }
    // The base handler may end with this page deleted, so members are touched afterwards only if
    // the watch still finds it.
    WidgetWatch alive(this);
    BaseOptionsScreen::OnNotify(code, argument);
    if (code == kFirstControlId + kApply && alive.Get() && CheckRenderMode()) {
        m_AskBeforeApply = 0;
        SaveSettings();
        // Applying a mode reaches far beyond this page, so its existence is tested again before
        // the reload.
        if (!alive.Get()) return 1;
        // Reads back the mode that is really running and takes a new snapshot, which turns the
        // Apply button off at the next update.
        LoadSettings();
        m_AskBeforeApply = 1;
    }
    return 1;
}

void DisplayOptionsScreen::Update(const Rect& rect) {
    BaseOptionsScreen::Update(rect);
    EnableItem(kApply, HasChanges());
}

// ---------------------------------------------------------------------------
// Texture detail

namespace {

// One slider's string ids and its top step; the lowest step is 1 for all of them.
struct TextureRow {
    int32_t label, toolTip, max;
};
// Row order is item order. The rows with 7 steps, 0 and 4, each drive a pair of groups and the
// others a single group, so max must agree with the conversions in LoadSettings and SaveSettings.
constexpr TextureRow kTextureRows[TextureOptionsScreen::kSliderCount] = {
    {1431, 1432, 7}, {1497, 1498, 4}, {2667, 2668, 4}, {1633, 1634, 4}, {1602, 1603, 7}, {1594, 1595, 4},
};

// A seven-step slider over a pair of groups: the first of the pair lowers
// first, then the second.
int32_t PairToSlider(int32_t first, int32_t second) { return first > 0 ? 4 - first : 7 - second; }
// Steps 1 to 3 move the first offset with the second held at 3; steps 4 to 7 move the second with
// the first at 0. So 2 gives (2, 3), 4 gives (0, 3) and 6 gives (0, 1), and PairToSlider turns
// each back into the same step. A pair outside this pattern, such as (2, 0), reads as 2 and is
// saved as (2, 3).
void SliderToPair(int32_t v, int32_t* first, int32_t* second) {
    if (v < 4) {
        *first = 4 - v;
        *second = 3;
    } else {
        *first = 0;
        *second = 7 - v;
    }
}

void RunRebind() { g_pEngine->RunConsoleString(kRebindLine); }

}  // namespace

TextureOptionsScreen::TextureOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    for (int32_t i = 0; i < kSliderCount; ++i)
        m_Owned[i] = new OptionItem(kTextureRows[i].label, kTextureRows[i].toolTip, OPTION_SLIDER,
                                    OPTION_FORMAT_INTEGER, 1);
    m_Owned[kApply] = ApplyButton(1616, kApply);
    for (OptionItem* item : m_Owned) AddOption(item);
    for (int32_t i = 0; i < kSliderCount; ++i) SetSliderRange(i, 1, kTextureRows[i].max, 1);
}

TextureOptionsScreen::~TextureOptionsScreen() {
    for (OptionItem*& item : m_Owned) {
        delete item;
        item = nullptr;
    }
}

bool TextureOptionsScreen::HasChanges() const { return Differs(m_Snapshot, m_Owned, kSliderCount); }

void TextureOptionsScreen::LoadSettings() {
    if (const GameSettings* settings = Settings()) {
        int32_t g[kGroupCount];
        // A hand-edited offset may be any int; far past the sliders it reads as their end.
        for (int32_t i = 0; i < kGroupCount; ++i) g[i] = std::clamp(settings->GetGroupOffset(i), -1000, 1000);
        // Offsets run against the sliders: for a single group, offset 0 is step 4 and offset 3 is
        // step 1. An offset of 9 gives -5, which the clamp below raises to 1.
        m_Owned[0]->value = PairToSlider(g[1], g[2]);
        m_Owned[1]->value = 4 - g[3];
        m_Owned[2]->value = 4 - g[4];
        m_Owned[3]->value = 4 - g[5];
        m_Owned[4]->value = PairToSlider(g[6], g[7]);
        m_Owned[5]->value = 4 - g[8];
        // The rows hold what their sliders can show, so that an untouched page
        // is no change and writes back the detail it shows.
        for (int32_t i = 0; i < kSliderCount; ++i)
            m_Owned[i]->value = std::clamp(m_Owned[i]->value, 1, kTextureRows[i].max);
    }
    for (int32_t i = 0; i < kSliderCount; ++i) m_Snapshot[i] = m_Owned[i]->value;
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

void TextureOptionsScreen::OnRebindAnswer(int32_t answer, void*) {
    // Needs nothing from the page, so the answer may come after the page is gone.
    if (answer == 0) RunRebind();
}

void TextureOptionsScreen::SaveSettings() {
    GameSettings* settings = Settings();
    if (!settings || !m_Loaded) return;
    // Groups without a slider, group 0 among them, stay at zero here and are written that way by
    // each save.
    int32_t g[kGroupCount] = {};
    SliderToPair(m_Owned[0]->value, &g[1], &g[2]);
    g[3] = 4 - m_Owned[1]->value;
    g[4] = 4 - m_Owned[2]->value;
    g[5] = 4 - m_Owned[3]->value;
    SliderToPair(m_Owned[4]->value, &g[6], &g[7]);
    g[8] = 4 - m_Owned[5]->value;
    for (int32_t i = 0; i < kGroupCount; ++i) settings->SetGroupOffset(i, g[i]);
    settings->SaveProfile();
    // The offsets are saved in any case; the snapshot only decides whether the textures need
    // rebinding.
    if (!HasChanges()) return;
    if (m_AskBeforeApply == 0)
        RunRebind();
    else
        GUI_MessageBox(StringText(kRebindText).Get(), StringText(kRebindCaption).Get(), kBoxYesNo, OnRebindAnswer,
                       nullptr);
}

int32_t TextureOptionsScreen::OnNotify(int32_t code, intptr_t argument) {
    WidgetWatch alive(this);
    BaseOptionsScreen::OnNotify(code, argument);
    if (code == kFirstControlId + kApply && alive.Get()) {
        // With the flag at 0 SaveSettings rebinds at once without asking, and LoadSettings then
        // takes the new snapshot.
        m_AskBeforeApply = 0;
        SaveSettings();
        LoadSettings();
        m_AskBeforeApply = 1;
    }
    return 1;
}

void TextureOptionsScreen::Update(const Rect& rect) {
    BaseOptionsScreen::Update(rect);
    EnableItem(kApply, HasChanges());
}

// ---------------------------------------------------------------------------
// Texture quality

namespace {
using QualityGetter = int32_t (GameSettings::*)() const;
using QualitySetter = void (GameSettings::*)(int32_t);
// Binds a checkbox to its setting through member pointers, so loading and saving are plain loops
// over the table.
struct QualityRow {
    int32_t label, toolTip;
    QualityGetter get;
    QualitySetter set;
};
// A row's index is also its item's index. Keep kItemCount equal to the number of rows: a shorter
// table would be filled up with null member pointers, which the loops would then call.
constexpr QualityRow kQualityRows[QualityOptionsScreen::kItemCount] = {
    {1621, 1622, &GameSettings::GetTrilinear, &GameSettings::SetTrilinear},
    {1447, 1448, &GameSettings::GetDetailTextures, &GameSettings::SetDetailTextures},
    {1455, 1456, &GameSettings::GetEnvMapEnable, &GameSettings::SetEnvMapEnable},
};
}  // namespace

QualityOptionsScreen::QualityOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    for (int32_t i = 0; i < kItemCount; ++i) {
        m_Owned[i] = new OptionItem(kQualityRows[i].label, kQualityRows[i].toolTip, OPTION_CHECKBOX, 0, 0);
        AddOption(m_Owned[i]);
    }
}

QualityOptionsScreen::~QualityOptionsScreen() {
    for (OptionItem*& item : m_Owned) {
        delete item;
        item = nullptr;
    }
}

void QualityOptionsScreen::LoadSettings() {
    if (const GameSettings* settings = Settings())
        for (int32_t i = 0; i < kItemCount; ++i) m_Owned[i]->value = (settings->*kQualityRows[i].get)();
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

void QualityOptionsScreen::SaveSettings() {
    // Before the first load the items do not hold the player's settings, and saving them would
    // overwrite those.
    if (!m_Loaded) return;
    // This page keeps no snapshot: its values are written on every save, with no question and no
    // Apply button.
    if (GameSettings* settings = Settings())
        for (int32_t i = 0; i < kItemCount; ++i) (settings->*kQualityRows[i].set)(m_Owned[i]->value);
    BaseOptionsScreen::SaveSettings();
}

// ---------------------------------------------------------------------------
// The folder

DisplayFolder::DisplayFolder(Widget* parent) : TabFolder(parent, -1, WIDGET_ENABLED, TABS_PUSH_BUTTONS, 16, nullptr) {
    SetBackgroundColour(0);
    // The order here must match kCaptions, as one index picks the page, its caption and its tab
    // number.
    Widget* pages[kPageCount] = {new DisplayOptionsScreen(this), new TextureOptionsScreen(this),
                                 new QualityOptionsScreen(this)};
    for (int32_t i = 0; i < kPageCount; ++i) AddPage(pages[i], StringText(kCaptions[i]).Get(), i);
}

Widget* CreateDisplayFolder(Widget* parent) { return new DisplayFolder(parent); }
