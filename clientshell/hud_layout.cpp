#include "clientshell/hud_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clientshell/draw_helper.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"
#include "platform/os/os_files.h"

const char* const HudElementNames[HUD_ELEMENT_COUNT] = {
    "hud_health",    "hud_wallet",   "hud_ammo",      "hud_ammobar",    "hud_fireselect", "hud_ttdtimer",
    "hud_roundtimer", "hud_compass", "hud_sectorinfo", "hud_objitem",   "hud_chatqueue",  "hud_deathqueue",
    "hud_autoid",    "hud_help",     "hud_vote",      "hud_votetext"};

namespace {

constexpr const char* kSource = "gui_hudlayout";
constexpr const char* kOwner = "client";
// The longest name a line can give; the rest of a longer one is cut.
constexpr size_t kNameSize = 496;
// What follows the name on a line is read up to this many bytes.
constexpr size_t kRestSize = 256;

struct BuiltinLayout {
    int32_t width, height;
    HudLayout::Position positions[HUD_ELEMENT_COUNT];  // in element id order
};

// The first is also the fallback.
const BuiltinLayout kBuiltinLayouts[] = {
    {640, 480, {
        {0.392188f, 0.956250f}, {0.898438f, 0.900000f}, {0.004688f, 0.875000f}, {0.006250f, 0.368750f},
        {0.843750f, 0.962500f}, {0.387500f, 0.047917f}, {0.440625f, 0.002083f}, {0.814062f, 0.006250f},
        {0.914063f, 0.397917f}, {0.914063f, 0.291667f}, {0.117188f, 0.654167f}, {0.007813f, 0.004167f},
        {0.060938f, 0.845833f}, {0.062500f, 0.816667f}, {0.057813f, 0.520833f}, {0.057813f, 0.627083f},
    }},
    {800, 600, {
        {0.416250f, 0.966667f}, {0.916250f, 0.915000f}, {0.002500f, 0.905000f}, {0.002500f, 0.500000f},
        {0.875000f, 0.970000f}, {0.413750f, 0.038333f}, {0.452500f, 0.005000f}, {0.853750f, 0.006667f},
        {0.935000f, 0.321667f}, {0.935000f, 0.235000f}, {0.220000f, 0.783333f}, {0.003750f, 0.005000f},
        {0.138750f, 0.941667f}, {0.138750f, 0.916667f}, {0.047500f, 0.670000f}, {0.048750f, 0.758333f},
    }},
    {1024, 768, {
        {0.417969f, 0.959635f}, {0.900391f, 0.914063f}, {0.002930f, 0.880208f}, {0.004883f, 0.250000f},
        {0.846680f, 0.972656f}, {0.400391f, 0.042969f}, {0.449219f, 0.003906f}, {0.819336f, 0.003906f},
        {0.916016f, 0.395833f}, {0.916016f, 0.282552f}, {0.170898f, 0.778646f}, {0.004883f, 0.005208f},
        {0.238281f, 0.928385f}, {0.238281f, 0.903646f}, {0.070313f, 0.639323f}, {0.070313f, 0.750000f},
    }},
    {1152, 864, {
        {0.412326f, 0.965278f}, {0.909722f, 0.920139f}, {0.003472f, 0.896991f}, {0.004340f, 0.334491f},
        {0.861979f, 0.974537f}, {0.404514f, 0.045139f}, {0.449653f, 0.008102f}, {0.836806f, 0.003472f},
        {0.922743f, 0.353009f}, {0.921875f, 0.251157f}, {0.181424f, 0.807870f}, {0.004340f, 0.005787f},
        {0.243056f, 0.942130f}, {0.243056f, 0.918981f}, {0.065104f, 0.682870f}, {0.065972f, 0.782407f},
    }},
    {1280, 768, {
        {0.417188f, 0.959635f}, {0.912500f, 0.910156f}, {0.002344f, 0.880208f}, {0.004688f, 0.253906f},
        {0.871094f, 0.973958f}, {0.410937f, 0.044271f}, {0.450000f, 0.003906f}, {0.855469f, 0.003906f},
        {0.930469f, 0.394531f}, {0.931250f, 0.281250f}, {0.192969f, 0.779948f}, {0.004688f, 0.005208f},
        {0.253906f, 0.932292f}, {0.253906f, 0.904948f}, {0.059375f, 0.640625f}, {0.060938f, 0.753906f},
    }},
    {1280, 1024, {
        {0.417188f, 0.969727f}, {0.915625f, 0.893555f}, {0.002344f, 0.909180f}, {0.003125f, 0.434570f},
        {0.874219f, 0.975586f}, {0.409375f, 0.040039f}, {0.450000f, 0.008789f}, {0.855469f, 0.001953f},
        {0.931250f, 0.298828f}, {0.931250f, 0.213867f}, {0.209375f, 0.828125f}, {0.002344f, 0.002930f},
        {0.253125f, 0.949219f}, {0.253906f, 0.923828f}, {0.050000f, 0.722656f}, {0.050625f, 0.808594f},
    }},
    {1600, 900, {
        {0.434375f, 0.965556f}, {0.931875f, 0.927778f}, {0.003750f, 0.900000f}, {0.005000f, 0.358889f},
        {0.898125f, 0.977778f}, {0.423125f, 0.037778f}, {0.456250f, 0.004444f}, {0.878750f, 0.002222f},
        {0.938125f, 0.334444f}, {0.938750f, 0.238889f}, {0.259375f, 0.807778f}, {0.004375f, 0.005556f},
        {0.306250f, 0.941111f}, {0.306250f, 0.916667f}, {0.048125f, 0.690000f}, {0.048750f, 0.784444f},
    }},
    {1600, 1024, {
        {0.426250f, 0.966797f}, {0.931250f, 0.933594f}, {0.003125f, 0.907227f}, {0.003750f, 0.433594f},
        {0.898125f, 0.978516f}, {0.426875f, 0.033203f}, {0.458750f, 0.003906f}, {0.883750f, 0.002930f},
        {0.945625f, 0.295898f}, {0.944375f, 0.211914f}, {0.274375f, 0.829102f}, {0.001875f, 0.001953f},
        {0.305000f, 0.944336f}, {0.305000f, 0.924805f}, {0.050000f, 0.722656f}, {0.050625f, 0.808594f},
    }},
    {1600, 1200, {
        {0.414375f, 0.966667f}, {0.928750f, 0.943333f}, {0.001875f, 0.922500f}, {0.002500f, 0.516667f},
        {0.895625f, 0.981667f}, {0.418750f, 0.037500f}, {0.450000f, 0.007500f}, {0.881250f, 0.005000f},
        {0.940000f, 0.262500f}, {0.940625f, 0.187500f}, {0.246250f, 0.839167f}, {0.001875f, 0.002500f},
        {0.287500f, 0.940000f}, {0.288125f, 0.922500f}, {0.045625f, 0.747500f}, {0.046250f, 0.820000f},
    }},
};

int32_t ScreenWidth() { return g_GuiCanvas.screenWidth; }
int32_t ScreenHeight() { return g_GuiCanvas.screenHeight; }

// [0, 1 - 1/size]: an element never starts on or past the last column or row.
float ClampFraction(float value, int32_t size) {
    const float bound = size != 0 ? 1.0f - 1.0f / static_cast<float>(size) : 1.0f;
    if (value < 0.0f) return 0.0f;
    if (value > bound) return bound;
    return value;
}

// The whole pixels of `fraction` of `size`, truncated toward zero. A fraction
// made from a pixel loses up to about a millionth in the float and in the six
// decimals of the file: a product short of a whole pixel by no more than that
// is the pixel, or every saved layout would move its elements up and left.
int32_t FractionToPixels(int32_t size, float fraction) {
    const double pixels = static_cast<double>(size) * static_cast<double>(fraction);
    const double slack = std::fabs(static_cast<double>(size)) * 1e-6;
    const double whole = std::trunc(pixels < 0.0 ? pixels - slack : pixels + slack);
    return static_cast<int32_t>(std::clamp(whole, double{INT32_MIN}, double{INT32_MAX}));
}

void Report(int line, const char* format, const char* argument) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, format, argument);
}

bool IsBlank(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One line of the file: its first word into `name` and what follows it, from
// its first non-blank, into `rest` (runs of blanks kept as one), each cut to
// its buffer, however long the line (`restCut` tells whether the rest was).
// False at the end of the file or on a read error.
bool ReadLine(std::FILE* file, char* name, size_t nameSize, char* rest, size_t restSize, bool* restCut) {
    size_t nameLength = 0, restLength = 0;
    *restCut = false;
    int c = std::fgetc(file);
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && IsBlank(c)) c = std::fgetc(file);
    for (; c != EOF && c != '\n' && !IsBlank(c); c = std::fgetc(file))
        if (nameLength + 1 < nameSize) name[nameLength++] = static_cast<char>(c);
    while (c != EOF && c != '\n' && IsBlank(c)) c = std::fgetc(file);
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        // A run of blanks reads as one: however wide the gap, the numbers stay within reach.
        if (IsBlank(c) && restLength > 0 && IsBlank(rest[restLength - 1])) continue;
        if (restLength + 1 < restSize)
            rest[restLength++] = static_cast<char>(c);
        else
            *restCut = true;
    }
    name[nameLength] = '\0';
    rest[restLength] = '\0';
    return !std::ferror(file);
}

// A number at `*at` as the C library reads one, `*at` moved past it; false
// when none starts there.
bool ReadNumber(const char** at, float* value) {
    while (**at && IsBlank(**at)) ++*at;
    char* end = nullptr;
    *value = std::strtof(*at, &end);
    if (end == *at) return false;
    *at = end;
    return true;
}

int32_t FindElement(const char* name) {
    for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id)
        if (std::strcmp(HudElementNames[id], name) == 0) return id;
    return -1;
}

}  // namespace

HudLayout::HudLayout() {
    for (auto& size : m_Sizes) size[0] = size[1] = 64;
    UseBuiltinLayout();
}

void HudLayout::UseBuiltinLayout() {
    const int32_t width = ScreenWidth(), height = ScreenHeight();
    int32_t bestWidth = -1;
    for (const BuiltinLayout& layout : kBuiltinLayouts)
        if (layout.width <= width && layout.width > bestWidth) bestWidth = layout.width;
    const BuiltinLayout* chosen = nullptr;
    for (const BuiltinLayout& layout : kBuiltinLayouts) {
        if (layout.width != bestWidth || layout.height > height) continue;
        if (!chosen || layout.height > chosen->height) chosen = &layout;
    }
    if (chosen) {
        if (g_pEngine) g_pEngine->ConsolePrint("Layout: %4i x %4i", chosen->width, chosen->height);
    } else {
        if (g_pEngine) g_pEngine->ConsolePrint("Layout: none found");
        chosen = &kBuiltinLayouts[0];
    }
    for (Position& position : m_Positions) position = Position();
    for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id)
        SetElementPos(id, chosen->positions[id].x, chosen->positions[id].y);
}

int32_t HudLayout::SetElementSize(int32_t id, int32_t w, int32_t h) {
    if (id >= 0 && id < HUD_ELEMENT_COUNT) {
        m_Sizes[id][0] = w;
        m_Sizes[id][1] = h;
    }
    return id;
}

void HudLayout::SetElementPos(int32_t id, float x, float y) {
    if (id < 0 || id >= HUD_ELEMENT_COUNT) return;
    m_Positions[id] = {ClampFraction(x, ScreenWidth()), ClampFraction(y, ScreenHeight())};
}

void HudLayout::PixelToFraction(int32_t x, int32_t y, float* fx, float* fy) const {
    const int32_t width = ScreenWidth(), height = ScreenHeight();
    *fx = width != 0 ? static_cast<float>(x) / static_cast<float>(width) : 0.0f;
    *fy = height != 0 ? static_cast<float>(y) / static_cast<float>(height) : 0.0f;
}

void HudLayout::ComputeRects(const Rect& hudRect) {
    for (int32_t i = 0; i < HUD_ELEMENT_COUNT; ++i) {
        const int32_t x = FractionToPixels(hudRect.w, m_Positions[i].x);
        const int32_t y = FractionToPixels(hudRect.h, m_Positions[i].y);
        m_Rects[i] = {hudRect.x + x, hudRect.y + y, m_Sizes[i][0], m_Sizes[i][1]};
    }
}

void HudLayout::GetFilePath(char* out, size_t size) {
    if (size == 0) return;
    const char* profile = "";
    if (g_pEngine) {
        if (ConsoleVarHandle var = g_pEngine->GetConsoleVar("profilename")) {
            const char* text = g_pEngine->GetVarString(var);
            if (text) profile = text;
        }
    }
    // One name within the profile folder, short enough that the path keeps its ending.
    char component[kFilePathSize - 17 - 26];
    UTIL_MakePathComponent(profile, component, sizeof(component));
    std::snprintf(out, size, "kestrane/profile/%s_%ux%u.hud", component, static_cast<uint32_t>(ScreenWidth()),
                  static_cast<uint32_t>(ScreenHeight()));
}

void HudLayout::Write() {
    char path[kFilePathSize];
    GetFilePath(path, sizeof(path));
    // A write that fails part way leaves the old layout.
    os::WholeFileWrite out(path, "w");
    std::FILE* file = out.File();
    if (!file) Report(__LINE__, "HudLayout::Write: Couldn't open \"%s\"\n", path);
    if (file)
        for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id)
            std::fprintf(file, "%-20s %14.6f %14.6f\n", HudElementNames[id], m_Positions[id].x, m_Positions[id].y);
    const bool written = out.Finish();
    if (!written && g_pEngine) g_pEngine->ConsolePrint("The HUD layout could not be written to \"%s\"", path);
}

void HudLayout::Read() {
    char path[kFilePathSize];
    GetFilePath(path, sizeof(path));
    std::FILE* file = os::OpenFileNoCase(path, "r");
    if (!file) {
        UseBuiltinLayout();
        Write();
        file = os::OpenFileNoCase(path, "r");
        if (!file) {
            Report(__LINE__, "HudLayout::Read: Couldn't open \"%s\"\n", path);
            return;
        }
    }
    char name[kNameSize];
    char rest[kRestSize];
    bool restCut = false;
    while (ReadLine(file, name, sizeof(name), rest, sizeof(rest), &restCut)) {
        if (!name[0]) continue;
        const char* at = rest;
        float x = 0.0f, y = 0.0f;
        // A number that runs to where the line was cut is not read short.
        if (!ReadNumber(&at, &x) || !ReadNumber(&at, &y) || (restCut && !*at)) {
            Report(__LINE__, "HudLayout::Read: Improper logical coordinates given for \"%s\"\n", name);
            continue;
        }
        const int32_t id = FindElement(name);
        if (id < 0) {
            Report(__LINE__, "GetNamedElement: unrecognized hud element \"%s\"\n", name);
            continue;
        }
        // "nan" and "inf" read as numbers but place nothing.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            Report(__LINE__, "HudLayout::Read: Improper logical coordinates given for \"%s\"\n", name);
            continue;
        }
        SetElementPos(id, x, y);
    }
    std::fclose(file);
}
