// The menu backdrop: bands, scrolling picture, digit columns and scan line.
#include "clientshell/gui_letterbox.h"

#include <cmath>

#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_resources.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace {

// Draws an animated backdrop for the menus from the GUI canvas, the screen size and the engine's
// clock. Update moves the digit columns in fixed time steps, while the picture and the scan line
// advance by frame time as they are drawn. Draw paints the middle area first, then the bands over
// its edges, then the texts. These parts take their edges from GetBandHeight and g_GuiCanvas, so
// they meet on the same rows and must keep using the same numbers.
constexpr int32_t kIdsCaption = 1780;

const char* const kDigitTable[LetterboxOverlay::kDigitStrings] = {
    "8165402871", "7294721917", "1001784991", "2810947629", "1992784921", "1180081351",
    "0188209017", "9991727882", "1002791992", "6632920013", "1750261822", "0402238817",
    "7192664921", "1862101627", "1086618829", "1337981662"};

constexpr int32_t kDigitBoxW = 200, kDigitBoxH = 40;
constexpr int32_t kDigitStep = 12;
constexpr int32_t kDigitRows = 64;
// One less than kDigitStep: offsets 0 to 11 cover one row's height, so the wrap to 0 lands exactly
// one row on. Change the two together.
constexpr int32_t kDigitOffsetMax = 11;
// The background picture's width in screen pixels is 1 / k.
constexpr float kBackgroundPerPixelLarge = 0.000929368f;
// Here one picture is 672 pixels wide, as 1 / 0.0014880953 = 672; the large value gives about
// 1076.
constexpr float kBackgroundPerPixelSmall = 0.0014880953f;
constexpr float kBackgroundSpeed = 0.05f;  // picture widths per second
constexpr float kScanSpeed = 30.0f;        // pixels per second
constexpr uint32_t kScanColour = 0xff404040u;
constexpr uint32_t kGradientEdge = 0x602b7ab0u, kGradientMiddle = 0x803498c3u;
constexpr uint32_t kBandShade = 0xc4303030u;
constexpr uint32_t kGlow = 0x003498c3u, kGlowAlpha = 0x80000000u;
constexpr int32_t kGlowHeight = 16, kLaserHeight = 8;
constexpr uint32_t kWhite = 0xffffffffu;

// Keeps the colour but sets its alpha to 0, so a gradient to it fades out without shifting in hue.
uint32_t Clear(uint32_t colour) { return colour & 0x00ffffffu; }

bool InGameMenuShown() { return GUI_GetScreen() == kScreenInGameMenu; }

}  // namespace

LetterboxOverlay::LetterboxOverlay(Widget* parent, uint32_t flags) : Widget(parent, flags, nullptr) {
    // Without this the first Update would count the whole engine time so far as elapsed.
    m_LastTime = g_pEngine->GetTime();
    m_Caption = g_pEngine->LoadStringId(kIdsCaption);
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t band = GetBandHeight();
    const double r = static_cast<double>(UTIL_Random()) / 4294967296.0;
    // Starts the line at a random height in the middle area. With top 0 and height 768 the band is
    // 77 and the span 616, so it starts from 77 up to just under 693.
    m_ScanY = static_cast<float>(canvas.top + band + r * (canvas.height - 2 * band + 2));
}

LetterboxOverlay::~LetterboxOverlay() {
    if (m_Caption) g_pEngine->FreeHString(m_Caption);
    if (m_CustomText) g_pEngine->FreeHString(m_CustomText);
}

void LetterboxOverlay::SetText(const char* text) {
    // The old string goes before the new text is read, so text must not point into the string
    // being replaced.
    if (m_CustomText) g_pEngine->FreeHString(m_CustomText);
    m_CustomText = text ? g_pEngine->CreateHString(text) : nullptr;
}

const char* LetterboxOverlay::GetDigitString(int32_t index) {
    // The second modulo brings negative indices into range, which the right column passes: -63 %
    // 16 is -15, plus 16 is 1.
    return kDigitTable[((index % kDigitStrings) + kDigitStrings) % kDigitStrings];
}

// Multiplies before dividing to keep the precision: a height of 768 gives 77, and 480 gives 48.
int32_t LetterboxOverlay::GetBandHeight() { return g_GuiCanvas.height * 77 / 768; }

void LetterboxOverlay::Update(const Rect&) {
    const float now = g_pEngine->GetTime();
    m_TickAccumulator += now - m_LastTime;
    m_LastTime = now;
    // A long pause (or a clock that went back) starts afresh.
    if (m_TickAccumulator > kMaxBacklog || m_TickAccumulator < 0.0f) m_TickAccumulator = 0.0f;
    const int32_t ticks = static_cast<int32_t>(m_TickAccumulator / kTick);
    if (ticks <= 0) return;
    // Takes off whole ticks and keeps the rest for the next call: 0.12 s gives 2 ticks and leaves
    // about 0.02 s, so the speed does not depend on the frame rate.
    m_TickAccumulator -= static_cast<float>(ticks) * kTick;
    m_DigitOffset += ticks;
    if (m_DigitOffset > kDigitOffsetMax) {
        m_DigitOffset = 0;
        // Stepping the phase as the offset wraps hands each string of the right column to the row
        // above, so the column seems to climb without a break. Below 0 it goes round to 15.
        if (--m_RightPhase < 0) m_RightPhase = kDigitStrings - 1;
    }
}

void LetterboxOverlay::Draw(ScreenSurface, const Rect&) {
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t band = GetBandHeight();
    const int32_t screenW = canvas.screenWidth, screenH = canvas.screenHeight;
    const int32_t top = canvas.top + band, bottom = canvas.top + canvas.height - band;
    const bool specialtyPage = InGameMenuShown() && g_pInGameMenu && g_pInGameMenu->m_Page == PAGE_SPECIALTY_SELECT;
    // The picture and the scan line advance inside DrawMiddle, so both stand still while the
    // specialty page is up; the digit state still moves in Update.
    if (specialtyPage)
        DrawSideTile(screenW, top, bottom);
    else
        DrawMiddle(screenW, top, bottom, g_pEngine->GetFrameTime());
    // Must follow the middle area: the first digit row starts 22 pixels above its top edge and has
    // to lie under the band.
    DrawBands(screenW, screenH);
    DrawCaptions();
}

void LetterboxOverlay::DrawMiddle(int32_t screenW, int32_t top, int32_t bottom, float frameTime) {
    // The picture scrolls sideways; it repeats, so only the fraction matters.
    m_BackgroundU += kBackgroundSpeed * frameTime;
    // Keeps the offset from 0 up to 1, where a float stays fine enough for small steps however
    // long the menu is open.
    m_BackgroundU -= std::floor(m_BackgroundU);
    const float perPixel = g_GuiCanvas.width > 640 ? kBackgroundPerPixelLarge : kBackgroundPerPixelSmall;
    DrawHelper::BeginTexturedQuads(GetGuiTexture(GUITEX_BACKGROUND));
    DrawQuad picture;
    EngineDraw::SetQuadRect(&picture, -0.5f, static_cast<float>(top) - 0.5f, static_cast<float>(screenW),
                            static_cast<float>(bottom - top));
    // The right edge may pass 1, which needs a repeating texture: on a 1024 pixel screen with the
    // large scale, 0.5 runs to about 1.45.
    EngineDraw::SetQuadUV(&picture, m_BackgroundU, 0.0f, m_BackgroundU + static_cast<float>(screenW) * perPixel, 1.0f);
    EngineDraw::SetQuadColourDefault(&picture);
    g_pEngineDraw->DrawPrimQuad(&picture, 1);
    g_pEngineDraw->BeginPrimitives(nullptr);

    DrawDigits();

    // Two shaded halves, brightest where they meet.
    const int32_t middle = top + (bottom - top) / 2;
    // Both halves use the same colour at the joint, so no seam shows. Each height is y1 - y0, so
    // with an odd total the lower half takes the spare row.
    const struct {
        int32_t y0, y1;
        uint32_t upper, lower;
    } halves[2] = {{top, middle, kGradientEdge, kGradientMiddle}, {middle, bottom, kGradientMiddle, kGradientEdge}};
    DrawHelper::BeginShadedQuads();
    for (const auto& half : halves) {
        // One member quad serves both halves, so its rectangle, colours and gradient are all set
        // again before each draw.
        EngineDraw::SetQuadRect(&m_GradientQuad, -0.5f, static_cast<float>(half.y0) - 0.5f,
                                static_cast<float>(screenW), static_cast<float>(half.y1 - half.y0));
        EngineDraw::SetQuadCornerColours(&m_GradientQuad, half.upper, half.lower, half.lower, half.upper);
        // The top byte is the alpha: 0x60 (96) at the outer edges and 0x80 (128) at the joint.
        const uint8_t upper = static_cast<uint8_t>(half.upper >> 24), lower = static_cast<uint8_t>(half.lower >> 24);
        EngineDraw::SetQuadGradient(&m_GradientQuad, upper, lower, lower, upper);
        g_pEngineDraw->DrawPrimQuads(&m_GradientQuad, 1);
    }

    DrawScanLine(screenW, top, bottom, frameTime);
}

void LetterboxOverlay::DrawDigits() {
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t band = GetBandHeight();
    const int32_t cw = canvas.width, ch = canvas.height;
    for (int32_t i = 0; i < kDigitRows; ++i) {
        const int32_t t = m_DigitOffset + band - 22 + kDigitStep * i;
        // t grows with i, so the first row too low ends the loop. With height 768, band 77 and
        // offset 0, rows start at 55 and stop before 667, which makes 51 rows.
        if (t >= ch - band - 24) break;
        DrawHelper::DrawText(g_pBodyFont, GetDigitString(i), canvas.left, canvas.top + t, kDigitBoxW, kDigitBoxH,
                             kDigitColour, TEXT_VCENTER);
    }
    const int32_t rightX = canvas.left + 2 * cw / 3;
    for (int32_t j = 0; j < kDigitRows; ++j) {
        // Counts rows upward from the bottom and subtracts the offset, so this column climbs while
        // the left one sinks.
        const int32_t t = ch - m_DigitOffset - band - 18 - kDigitStep * j;
        if (t <= band - 18) break;
        DrawHelper::DrawText(g_pBodyFont, GetDigitString(kDigitStrings - 1 - m_RightPhase - j), rightX,
                             canvas.top + t, kDigitBoxW, kDigitBoxH, kDigitColour, TEXT_VCENTER);
    }
}

void LetterboxOverlay::DrawScanLine(int32_t screenW, int32_t top, int32_t bottom, float frameTime) {
    const Subtexture& raster = GetSubtexture(SUB_RASTER);
    m_ScanY += kScanSpeed * frameTime;
    // Waits until the whole strip has left the area below before it starts again at the top.
    if (m_ScanY - static_cast<float>(bottom) > static_cast<float>(raster.h)) m_ScanY = static_cast<float>(top);
    // Only the rows inside the middle area.
    const int32_t y = static_cast<int32_t>(m_ScanY);
    const int32_t from = y < top ? top : y;
    // Cuts the strip at the lower edge. With bottom 691, a strip 16 rows high at y 685 draws 6
    // rows; once y reaches 691 nothing is left and the function returns.
    const int32_t to = y + raster.h > bottom ? bottom : y + raster.h;
    if (to <= from) return;
    DrawHelper::DrawSubtextureStretched(raster, SUBTEXTURE_ADDITIVE, kScanColour, 0, from - y, raster.w, to - from, 0,
                                        from, screenW, to - from);
}

void LetterboxOverlay::DrawSideTile(int32_t screenW, int32_t top, int32_t bottom) {
    // Not on a screen exactly as wide as either canvas.
    if (screenW == 1024 || screenW == 640) return;
    TextureHandle tile = GetGuiTexture(GUITEX_PLAYERSELECT_SIDETILE);
    uint32_t tileW = 0, tileH = 0;
    g_pEngineTexture->GetTextureDims(tile, &tileW, &tileH);
    const int32_t height = static_cast<int32_t>(tileH);
    // The tile keeps its own height around the centre of the middle area and is stretched in width
    // alone.
    const int32_t middle = top + (bottom - top) / 2;
    DrawHelper::DrawTexture(tile, 0, middle - height / 2, screenW, height, 0, kWhite);
}

void LetterboxOverlay::DrawBands(int32_t screenW, int32_t screenH) {
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t band = GetBandHeight();
    const int32_t height = canvas.top + band;
    // The band fills the space outside the canvas too. With screen height 1024, canvas top 128 and
    // canvas height 768, it is 205 high and the lower one starts at 819, which is also
    // innerBottom.
    const int32_t bottomY = screenH - height;
    TextureHandle grid = GetGuiTexture(GUITEX_GRID);
    const uint32_t shade = kBandShade, clear = Clear(kBandShade);
    DrawHelper::DrawTextureTiled(grid, 0, 0, screenW, height, shade, clear, clear, shade, 0);
    DrawHelper::DrawTextureTiled(grid, 0, bottomY, screenW, height, clear, shade, shade, clear, 0);

    const int32_t innerTop = canvas.top + band, innerBottom = canvas.top + canvas.height - band;
    const uint32_t glow = kGlow | kGlowAlpha;
    // Both glows lie 7 pixels outside the middle area and mirror each other. The 8 pixel laser
    // bars, drawn later, overlap them by one row.
    DrawHelper::FillRectGradient(0, innerTop - 23, screenW, kGlowHeight, glow, kGlow, kGlow, glow);
    DrawHelper::FillRectGradient(0, innerBottom + 7, screenW, kGlowHeight, kGlow, glow, glow, kGlow);

    TextureHandle laser = GetGuiTexture(GUITEX_LASERBAR);
    DrawHelper::DrawTextureAt(laser, 0, innerTop - kLaserHeight, screenW, kLaserHeight, 0);
    DrawHelper::DrawTextureAt(laser, 0, innerBottom, screenW, kLaserHeight, 0);
}

void LetterboxOverlay::DrawCaptions() {
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t band = GetBandHeight();
    constexpr int32_t kCentred = TEXT_CENTER | TEXT_VCENTER;
    if (InGameMenuShown())
        DrawHelper::DrawText(g_pTitleFont, g_pEngine->GetHStringText(m_Caption), canvas.left, canvas.top,
                             canvas.width, band, kWhite, kCentred);
    // Unlike the caption above, this text does not depend on the in-game menu being shown.
    if (m_CustomText)
        DrawHelper::DrawText(g_pTitleFont, g_pEngine->GetHStringText(m_CustomText), canvas.left,
                             canvas.top + canvas.height - band, canvas.width, band, kWhite, kCentred);
}
