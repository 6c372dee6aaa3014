#include "platform/standin/snapshot_scenes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <map>
#include <memory>
#include <tuple>

#include "clientshell/chat_lines.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_dialog.h"
#include "clientshell/gui_about.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_class_select.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/status_board.h"
#include "clientshell/world_entry.h"
#include "clientshell/client_records.h"
#include "clientshell/gui_hostgame.h"
#include "clientshell/gui_options.h"
#include "clientshell/gui_options_controls.h"
#include "clientshell/gui_options_game.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/hud_element.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/loading_screen.h"
#include "clientshell/quick_messages.h"
#include "clientshell/other_player_client.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/player_client.h"
#include "common/client_scenario.h"
#include "clientshell/gui_letterbox.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_static.h"
#include "clientshell/gui_tabs.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/client_records.h"
#include "clientshell/world_entry.h"
#include "common/world_volumes.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_singleplayer.h"
#include "clientshell/server_browser.h"
#include "clientshell/status_board.h"
#include "clientshell/gui_roster.h"
#include "common/client_services.h"
#include "clientshell/tiled_bitmap.h"
#include "clientshell/widgets.h"
#include "clientshell/vision_mode.h"
#include "clientshell/console_programs.h"
#include "clientshell/vote_menu.h"
#include "clientshell/options_pages_display.h"
#include "common/engine_binding.h"
#include "common/server_options.h"
#include "common/util.h"
#include "platform/os/os_strings.h"
#include "platform/os/os_windows.h"

ServerOptions& ClientServerOptions();

namespace snapshot {
namespace {

// A texture made for a scene: the pixels given in the 8888 layout.
TextureHandle MakeTexture(SceneContext& scene, const char* name, uint32_t width, uint32_t height,
                          const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> bytes(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(argb[i] >> (8 * b));
    scene.engine.SetTextureInfo(name, width, height, TEXTURE_FORMAT_8888, bytes);
    TextureHandle texture = nullptr;
    g_pEngineTexture->CreateTextureFromFile(&texture, name);
    if (texture) scene.textures.push_back(texture);
    return texture;
}

DrawQuad FlatQuad(float x, float y, float w, float h, uint32_t colour) {
    DrawQuad quad;
    EngineDraw::SetQuadRect(&quad, x, y, w, h);
    EngineDraw::SetQuadColour(&quad, colour);
    return quad;
}

// Every primitive of the draw interface straight through the stand-in: a
// gradient backdrop, flat and blended fills, a wrapping textured quad under
// each colour operation, triangles, lines and a camera view's box.
void DrawPrimitives(SceneContext& scene) {
    EngineDraw& draw = *g_pEngineDraw;
    const float w = static_cast<float>(scene.width), h = static_cast<float>(scene.height);
    draw.SetBlendMode(2);
    draw.SetColourOp(3);
    draw.SetTransformMode(3);
    draw.BeginPrimitives(nullptr);

    DrawQuad backdrop = FlatQuad(-0.5f, -0.5f, w, h, 0);
    EngineDraw::SetQuadCornerColours(&backdrop, 0x203040, 0x102030, 0x304050, 0x405060);
    EngineDraw::SetQuadGradient(&backdrop, 255, 255, 255, 255);
    draw.DrawPrimQuads(&backdrop, 1);

    // A camera view in the top right quarter.
    ObjectCreateRecord record;
    record.m_ObjectType = 5;
    if (ObjectHandle camera = scene.engine.CreateObject(&record)) {
        scene.engine.SetCameraRectFull(camera, false, static_cast<int>(w / 2), 16, static_cast<int>(w) - 16,
                                       static_cast<int>(h / 3));
        scene.engine.DrawCameraView(camera);
        scene.engine.RemoveObject(camera);
    }

    // Flat fills with outlines, one half-transparent over the others.
    const DrawVertex none;
    const uint32_t fills[] = {0xffc03030u, 0xff30c030u, 0xff3030c0u};
    for (int i = 0; i < 3; ++i) {
        const float x = 16.5f + 70.0f * static_cast<float>(i), y = 16.5f;
        DrawVertex rect[4] = {none, none, none, none};
        const float corners[4][2] = {{x - 1, y - 1}, {x - 1, y + 59}, {x + 59, y + 59}, {x + 59, y - 1}};
        for (int c = 0; c < 4; ++c) rect[c].x = corners[c][0], rect[c].y = corners[c][1], rect[c].colour = fills[i];
        draw.DrawPrimRects(rect, 1);
        DrawVertex lines[8];
        const float loop[5][2] = {{x, y}, {x, y + 59}, {x + 59, y + 59}, {x + 59, y}, {x, y}};
        for (int l = 0; l < 4; ++l) {
            lines[l * 2].x = loop[l][0], lines[l * 2].y = loop[l][1];
            lines[l * 2 + 1].x = loop[l + 1][0], lines[l * 2 + 1].y = loop[l + 1][1];
            lines[l * 2].colour = lines[l * 2 + 1].colour = 0xffffffffu;
        }
        draw.DrawPrimLines(lines, 4);
    }
    DrawQuad glass = FlatQuad(49.5f, 49.5f, 120.0f, 40.0f, 0x80f0f0f0u);
    draw.DrawPrimQuads(&glass, 1);

    // A checker texture of 8 x 8 texels repeated over boxes of 3 x 2 of its
    // size, under colour operations 0, 1 and 3.
    std::vector<uint32_t> checker(64);
    for (uint32_t i = 0; i < 64; ++i) checker[i] = ((i / 16 + i % 8 / 2) % 2) ? 0xffe0e0e0u : 0xff604020u;
    if (TextureHandle texture = MakeTexture(scene, "snapshot/checker.dtx", 8, 8, checker)) {
        const uint32_t ops[] = {0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            draw.SetColourOp(ops[i]);
            draw.BeginPrimitives(texture);
            DrawQuad quad = FlatQuad(15.5f + 80.0f * static_cast<float>(i), 119.5f, 48.0f, 32.0f, 0xff4060a0u);
            EngineDraw::SetQuadUV(&quad, 0.0f, 0.0f, 6.0f, 4.0f);
            draw.DrawPrimQuad(&quad, 1);
            draw.BeginPrimitives(nullptr);
        }
        draw.SetColourOp(3);
    }

    // Triangles with a colour at each corner, and a gradient line under them.
    DrawVertex tri[3];
    const float points[3][2] = {{40, h - 40}, {140, h - 40}, {90, h - 140}};
    const uint32_t colours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    for (int i = 0; i < 3; ++i) tri[i].x = points[i][0], tri[i].y = points[i][1], tri[i].colour = colours[i];
    draw.DrawPrimTriangles(tri, 1);
    DrawVertex line[2];
    line[0].x = 20.5f, line[0].y = h - 20.5f, line[0].colour = 0xffffff00u;
    line[1].x = w - 20.5f, line[1].y = h - 20.5f, line[1].colour = 0xff00ffffu;
    draw.DrawPrimLinesGradient(line, 1);
}

// ---------------------------------------------------------------------------
// The client's GUI on the scene's engine

// The drawing helper with the canvas laid out for the screen, the interface
// cameras and the overlay light as the shell makes them, and the GUI
// resources from the game folder; all taken down after the picture.
void StartGui(SceneContext& scene) {
    DrawHelper::Create();
    const GuiCanvas& canvas = g_GuiCanvas;
    ObjectCreateRecord camera;
    camera.m_ObjectType = 5;
    camera.m_Flags = 1;
    g_hCanvasCamera = scene.engine.CreateObject(&camera);
    g_hScreenCamera = scene.engine.CreateObject(&camera);
    scene.engine.SetCameraRectFull(g_hCanvasCamera, false, canvas.left, canvas.top, canvas.left + canvas.width,
                                   canvas.top + canvas.height);
    scene.engine.SetCameraRectFull(g_hScreenCamera, false, 0, 0, canvas.screenWidth, canvas.screenHeight);
    for (ObjectHandle view : {g_hCanvasCamera, g_hScreenCamera})
        scene.engine.SetCameraFOV(view, 0.6981317f, 0.5934120f);
    ObjectCreateRecord light;
    light.m_ObjectType = 4;
    light.m_Flags = 0x81;
    g_hOverlayLight = scene.engine.CreateObject(&light);
    scene.engine.SetLightRadius(g_hOverlayLight, 140.0f);
    scene.engine.SetLightColour(g_hOverlayLight, 0.7f, 0.7f, 0.7f);
    LoadTextures();
    scene.afterPicture.push_back([&engine = scene.engine] {
        UnloadTextures();
        DrawHelper::Destroy();
        for (ObjectHandle object : {g_hCanvasCamera, g_hScreenCamera, g_hOverlayLight})
            if (object) engine.RemoveObject(object);
        g_hCanvasCamera = g_hScreenCamera = g_hOverlayLight = nullptr;
        ResetGuiResources();
        g_GuiCanvas = GuiCanvas();
    });
}

// Test-card places are in pixels of the 640 canvas: the 1024 canvas scales them.
struct CardSpace {
    int32_t left, top, scale16;  // scale in sixteenths
    int32_t S(int32_t v) const { return v * scale16 / 16; }
    int32_t X(int32_t v) const { return left + S(v); }
    int32_t Y(int32_t v) const { return top + S(v); }
    Rect R(int32_t x, int32_t y, int32_t w, int32_t h) const { return Rect{X(x), Y(y), S(w), S(h)}; }
};

CardSpace CurrentCardSpace() {
    const Rect canvas = DrawHelper::GetCanvasRect();
    return CardSpace{canvas.x, canvas.y, canvas.w * 16 / 640};
}

void Label(const CardSpace& c, const char* text, int32_t x, int32_t y, int32_t w, uint32_t colour = 0xffd0d0d0u,
           int32_t flags = 0) {
    DrawHelper::DrawText(g_pBodyFont, text, c.X(x), c.Y(y), c.S(w), c.S(16), colour, flags);
}

// Frames: the dialog box with its background, and without (frame style 2);
// its pieces reach beyond the box by fixed pixels. Styles 0 and 1 (both
// variants) in a narrow column.
void CardFrames(const CardSpace& c) {
    DrawHelper::DrawFramedBox(c.X(33), c.Y(54), c.S(190), c.S(50), true);
    Label(c, "Framed box, back", 41, 72, 174, 0xffffffffu, TEXT_SHADOW | TEXT_CENTER);
    const card::Box framed = card::kFramedBox;
    FrameStyle(2).Draw(c.R(framed.x, framed.y, framed.w, framed.h));
    Label(c, "Style 2: no back", 281, 72, 174, 0xffffffffu, TEXT_SHADOW | TEXT_CENTER);
    Label(c, "Styles", 488, 24, 144);
    const struct {
        int32_t x, style, variant;
        const char* text;
    } styles[] = {{488, 0, 0, "0"}, {538, 1, 0, "1"}, {588, 1, 1, "1/1"}};
    for (const auto& s : styles) {
        FrameStyle(s.style, s.variant).Draw(c.R(s.x, 42, 44, 72));
        Label(c, s.text, s.x + 2, 70, 40, 0xffffffffu, TEXT_CENTER);
    }
}

// Fills, bevels, a gradient, half-transparent glass over a solid fill, lines.
void CardShapes(const CardSpace& c) {
    DrawHelper::DrawBevel(c.X(8), c.Y(128), c.S(96), c.S(48), c.S(10), 0xffffffffu, 0xff406080u);
    DrawHelper::FillRectIndented(c.X(112), c.Y(128), c.S(96), c.S(48), c.S(8), 0xffffffffu, 0xff608040u);
    DrawHelper::FillRectGradient(c.X(216), c.Y(128), c.S(96), c.S(48), 0xffff0000u, 0xff00ff00u, 0xff0000ffu,
                                 0xffffff00u);
    using card::kFill, card::kGlass, card::kUnderGlass;
    DrawHelper::FillRect(c.X(kFill.x), c.Y(kFill.y), c.S(kFill.w), c.S(kFill.h), 0xffffffffu, card::kFillColour);
    DrawHelper::FillRectSolid(c.X(kUnderGlass.x), c.Y(kUnderGlass.y), c.S(kUnderGlass.w), c.S(kUnderGlass.h),
                              card::kUnderGlassColour);
    DrawHelper::FillRectSolid(c.X(kGlass.x), c.Y(kGlass.y), c.S(kGlass.w), c.S(kGlass.h), card::kGlassColour);
    DrawHelper::MoveTo(c.X(496), c.Y(128));
    DrawHelper::LineTo(c.X(560), c.Y(175), 0xffffff00u);
    DrawHelper::LineTo(c.X(632), c.Y(128), 0xff00ffffu);
    DrawHelper::MoveTo(c.X(496), c.Y(175));
    DrawHelper::LineToGradient(c.X(632), c.Y(152), 0xffff0000u, 0xff0000ffu);
}

// Text: escapes, each alignment in an outlined box, cuts at the box's edges.
void CardTexts(const CardSpace& c) {
    Label(c, "Escapes: \\1red\\0 and back, one \\\\ backslash", 8, 184, 400, 0xffffffffu);
    DrawHelper::DrawText(g_pBodyFont, "H", c.X(card::kGlyphX), c.Y(card::kGlyphY), c.S(20), c.S(16),
                         card::kGlyphColour, 0);
    const struct {
        int32_t x, y, h;
        int32_t flags;
        const char* text;
    } boxes[] = {
        {8, 204, 22, 0, "Left"},
        {166, 204, 22, TEXT_CENTER, "Centred"},
        {324, 204, 22, TEXT_RIGHT, "Right: too wide, cut at the left end"},
        {482, 204, 22, 0, "Clipped at the right end of the box"},
        {8, 232, 32, TEXT_VCENTER, "Vertically centred"},
        {166, 232, 32, TEXT_SHADOW | TEXT_CENTER, "Shadowed"},
        {324, 232, 32, TEXT_RAW, "Raw: \\1not red\\0 \\\\"},
        {482, 232, 32, TEXT_CENTER | TEXT_VCENTER, "Both centred"},
    };
    for (const auto& box : boxes) {
        DrawHelper::FillRect(c.X(box.x), c.Y(box.y), c.S(150), c.S(box.h), 0xff808080u, 0xff202028u);
        DrawHelper::DrawText(g_pBodyFont, box.text, c.X(box.x + 2), c.Y(box.y + 2), c.S(146), c.S(box.h - 4),
                             0xffffffffu, box.flags);
    }
}

// A paragraph wrapped to its box.
void CardWrapped(const CardSpace& c) {
    const Rect box = c.R(8, 272, 200, 96);
    DrawHelper::FillRect(box.x, box.y, box.w, box.h, 0xff808080u, 0xff182030u);
    WrappedText text;
    text.SetText(g_pBodyFont, box.w - 8,
                 "Wrapped text breaks its lines between words to fit the box it is drawn in; a line that does "
                 "not fit below the box is left out.");
    DrawHelper::DrawTextLines(text, box.x + 4, box.y + 4, box.w - 8, box.h - 8, 0xffe0e0a0u, 0);
}

// A subtexture with mirror flags 0 to 3: its dark corner moves round.
void CardMirrors(const CardSpace& c) {
    const Subtexture& sub = GetSubtexture(SUB_SP_COMMANDO);
    char number[2] = {0, 0};
    for (int32_t flip = 0; flip < 4; ++flip) {
        const int32_t x = card::kMirrorX + card::kMirrorStep * flip;
        DrawHelper::DrawSubtexture(sub, flip, 0xffffffffu, c.X(x), c.Y(card::kMirrorY));
        number[0] = static_cast<char>('0' + flip);
        Label(c, number, x + 10, card::kMirrorY + 34, 20);
    }
    Label(c, "Mirror flags", card::kMirrorX, 356, 160);
}

// Two 256 x 256 tiles of a picture, made here, seen through a window over
// their seam.
void CardTiles(SceneContext& scene, const CardSpace& c) {
    for (int tile = 0; tile < 2; ++tile) {
        std::vector<uint32_t> texels(256 * 256);
        for (uint32_t i = 0; i < texels.size(); ++i) {
            const uint32_t x = i % 256, y = i / 256;
            const bool line = x % 32 == 0 || y % 32 == 0;
            texels[i] = line ? 0xffe0e0e0u : tile == 0 ? 0xff204080u + ((y / 4) << 8) : 0xff804020u + ((x / 4) << 16);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "snapshot/tile%02d.dtx", tile + 1);
        MakeTexture(scene, name, 256, 256, texels);
    }
    auto* picture = new TiledBitmap();
    scene.afterPicture.push_back([picture] { delete picture; });
    picture->Load(400, 200, "snapshot/tile");
    const Rect clip = c.R(384, 272, 120, 96);
    // The seam between the tiles 60 pixels into the window.
    picture->Place(Rect{clip.x + c.S(60) - 256 + picture->GetMarginX(), clip.y - c.S(40) + picture->GetMarginY(),
                        400, 200},
                   clip);
    picture->SetColour(0xffffffffu);
    picture->Draw();
    Label(c, "Tiled picture", 384, 372, 120);
}

// An item model on the canvas camera. The stand-in shows a render as a
// labelled box over the camera's whole rectangle, so the camera is narrowed to
// the item's box for this picture.
void CardItemModel(SceneContext& scene, const CardSpace& c) {
    const Rect box = c.R(512, 272, 120, 96);
    scene.engine.SetCameraRectFull(g_hCanvasCamera, false, box.x, box.y, box.x + box.w, box.y + box.h);
    if (DrawHelper* helper = DrawHelper::Get()) helper->DrawModelOnCanvas(0, box.x + box.w / 2, box.y + box.h / 2,
                                                                          0xffffffffu);
    Label(c, "Item model", 512, 372, 120);
}

// The drawing helper's test card over the canvas.
void DrawTestCard(SceneContext& scene) {
    StartGui(scene);
    DrawHelper::BeginDraw2D();
    const CardSpace c = CurrentCardSpace();
    const Rect canvas = DrawHelper::GetCanvasRect();
    DrawHelper::FillRectGradient(canvas.x, canvas.y, canvas.w, canvas.h, 0xff101828u, 0xff080810u, 0xff101018u,
                                 0xff182838u);
    char title[64];
    std::snprintf(title, sizeof(title), "Test card %u x %u", scene.width, scene.height);
    DrawHelper::DrawText(g_pTitleFont, title, c.X(8), c.Y(6), c.S(624), c.S(24), 0xffffffffu, TEXT_SHADOW);
    CardFrames(c);
    CardShapes(c);
    CardTexts(c);
    CardWrapped(c);
    CardMirrors(c);
    CardTiles(scene, c);
    CardItemModel(scene, c);
}

// ---------------------------------------------------------------------------
// Widgets

// A panel with a label that marks the keyboard focus (the frame's focus
// variant) and the pointer's hover (a highlight and a second line).
class CardPanel : public Widget {
public:
    CardPanel(Widget* parent, const Rect& rect, const char* label)
        : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect), m_Label(label) {}

    void Draw(ScreenSurface, const Rect& r) override {
        const WidgetManager* manager = WidgetManager::Get();
        const bool focus = manager && manager->GetFocus() == this;
        const bool hover = manager && manager->GetHovered() == this;
        DrawHelper::FillRectSolid(r.x, r.y, r.w, r.h, hover ? 0xff305070u : 0xff202830u);
        FrameStyle(1, focus ? 1 : 0).Draw(r);
        const int32_t line = g_pBodyFont ? g_pBodyFont->GetHeight() + 2 : 12;
        DrawHelper::DrawText(g_pBodyFont, m_Label, r.x + 8, r.y + 6, r.w - 16, line, 0xffffffffu, TEXT_SHADOW);
        const char* state = focus && hover ? "focus, hover" : focus ? "focus" : hover ? "hover" : nullptr;
        if (state)
            DrawHelper::DrawText(g_pBodyFont, state, r.x + 8, r.y + 6 + line, r.w - 16, line,
                                 focus ? 0xffffe060u : 0xff80e0ffu, 0);
    }

private:
    const char* m_Label;
};

// A window panel with three panels inside and one beside it; the focus on
// one, the pointer moved onto another through the game window.
void DrawWidgets(SceneContext& scene) {
    StartGui(scene);
    GuiCursor::Reset();
    GuiCursor::SetActive(true);
    auto* manager = new WidgetManager();
    scene.afterPicture.push_back([manager] {
        delete manager;
        WidgetManager::ResetModuleState();
        GuiCursor::Reset();
    });
    const CardSpace c = CurrentCardSpace();
    auto* window = new CardPanel(manager, c.R(40, 40, 360, 300), "Window");
    auto panel = [&c](Widget* parent, const card::Box& box, const char* label) {
        return new CardPanel(parent, c.R(box.x, box.y, box.w, box.h), label);
    };
    panel(window, panels::kPlain, "Name");
    Widget* team = panel(window, panels::kFocused, "Team");
    Widget* ready = panel(window, panels::kHovered, "Ready");
    new CardPanel(manager, c.R(430, 40, 170, 300), "Side panel");
    manager->SetFocus(team);
    const Rect target = ready->GetRect();
    const int32_t x = target.x + target.w / 2, y = target.y + target.h / 2;
    const uint32_t point = (static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x);
    os::DefaultWindows().SendMessageA(os::WM_MOUSEMOVE, 0, static_cast<intptr_t>(point));
    manager->Update();
    manager->Draw();
}

// ---------------------------------------------------------------------------
// The widget library

// A manager over the scene's screen with the pointer active; taken down
// after the picture.
WidgetManager* StartWidgets(SceneContext& scene) {
    StartGui(scene);
    GuiCursor::Reset();
    GuiCursor::SetActive(true);
    auto* manager = new WidgetManager();
    scene.afterPicture.push_back([manager] {
        delete manager;
        WidgetManager::ResetModuleState();
        ConsolePrompt::ResetModuleState();  // its labels are this engine's strings
        GuiCursor::Reset();
    });
    return manager;
}

void Send(uint32_t message, uintptr_t wParam, int32_t x, int32_t y) {
    const uint32_t point = (static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff);
    os::DefaultWindows().SendMessageA(message, wParam, static_cast<intptr_t>(point));
}
// Each character as a keyboard gives it: the key down, the character, the key up.
void TypeText(const char* text) {
    os::HeadlessWindows& windows = os::DefaultWindows();
    for (const char* c = text; *c; ++c) {
        const uintptr_t key = static_cast<uintptr_t>(std::toupper(static_cast<unsigned char>(*c)));
        windows.SendMessageA(os::WM_KEYDOWN, key, 1);
        windows.SendMessageA(os::WM_CHAR, static_cast<uint8_t>(*c), 1);
        windows.SendMessageA(os::WM_KEYUP, key, static_cast<intptr_t>(0xc0000001u));
    }
}

// A backdrop of the canvas with a caption, so that what dims or overlaps it shows.
void Backdrop(const char* caption) {
    const Rect canvas = DrawHelper::GetCanvasRect();
    DrawHelper::FillRectGradient(canvas.x, canvas.y, canvas.w, canvas.h, 0xff203040u, 0xff101820u, 0xff101820u,
                                 0xff203040u);
    DrawHelper::DrawText(g_pTitleFont, caption, canvas.x + 8, canvas.y + 6, canvas.w - 16, 24, 0xffffffffu,
                         TEXT_SHADOW);
}

// Widgets put into a state for the picture.
class ShownPushButton : public PushButton {
public:
    ShownPushButton(Widget* parent, const char* caption, const ButtonStyle* style, const Rect& rect, uint32_t bits)
        : PushButton(parent, 0, (bits & PB_DISABLED) ? WIDGET_VISIBLE : WIDGET_VISIBLE | WIDGET_ENABLED, caption,
                     style, &rect) {
        SetState(bits);
    }
};
class ShownCheckBox : public CheckBox {
public:
    ShownCheckBox(Widget* parent, const Rect& rect, uint32_t bits)
        : CheckBox(parent, 0, (bits & PB_DISABLED) ? WIDGET_VISIBLE : WIDGET_VISIBLE | WIDGET_ENABLED, nullptr,
                   &rect) {
        SetState(bits);
    }
};
class ShownTextButton : public TextButton {
public:
    ShownTextButton(Widget* parent, const Rect& rect, const char* text, int32_t state)
        : TextButton(parent, state == 2 ? WIDGET_VISIBLE : WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 0, text, -1) {
        m_State = state;
    }
};
class ShownMenuButton : public MenuButton {
public:
    ShownMenuButton(Widget* parent, const Rect& rect, const char* text, int32_t style, int32_t state)
        : MenuButton(parent, state == 2 ? WIDGET_VISIBLE : WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 0, text, -1) {
        SetStyle(style);
        m_State = state;
    }
};
class ShownRadioButton : public RadioButton {
public:
    ShownRadioButton(Widget* parent, const Rect& rect, const char* text, int32_t state)
        : RadioButton(parent, state == 2 ? WIDGET_VISIBLE : WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 0, 1, text) {
        m_Checked = state == 1;
        m_State = state;
    }
};
class ShownImageRadio : public ImageRadioButton {
public:
    ShownImageRadio(Widget* parent, const Rect& rect, const char* text, int32_t set, int32_t state)
        : ImageRadioButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 0, 2, text) {
        SetImageSet(set);
        m_Checked = state == 1;
        m_State = state;
    }
};
// A picture button showing the class pictures as its four states.
class ShownImageButton : public ImageButton {
public:
    ShownImageButton(Widget* parent, const Rect& rect, int32_t state) : ImageButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect) {
        for (int32_t i = 0; i < 4; ++i) m_Textures[i] = GetGuiTexture(GUITEX_CLASS_FIRST + i);
        m_State = state;
    }
    ~ShownImageButton() override {
        for (TextureHandle& texture : m_Textures) texture = nullptr;  // the GUI's, not the button's
    }
};

// Every button class in each of its states, a row a class.
void DrawButtons(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    const Rect c = DrawHelper::GetCanvasRect();
    // Places in 640-canvas pixels, spread over the larger canvas (the art keeps its size).
    auto at = [&c](int32_t x, int32_t y, int32_t w, int32_t h) {
        return Rect{c.x + x * c.w / 640, c.y + y * c.w / 640, w, h};
    };
    static const char* const kSkins[5] = {"Neutral", "Pressed", "Disabled", "Checked", "Hover"};
    const uint32_t kBits[5] = {0, PB_HOVERED | PB_PRESSED, PB_DISABLED, PB_CHECKED, PB_HOVERED};
    for (int32_t i = 0; i < 5; ++i) {
        new ShownPushButton(manager, kSkins[i], &GetCentredButtonStyle(), at(8 + 124 * i, buttons::kPushY, 116, 24),
                            kBits[i]);
        new ShownPushButton(manager, kSkins[i], &GetLeftButtonStyle(), at(8 + 124 * i, buttons::kPushY + 32, 116, 24),
                            kBits[i]);
        new ShownCheckBox(manager, at(8 + 124 * i, buttons::kPushY + 64, 24, 24), kBits[i]);
        Rect label = at(36 + 124 * i, buttons::kPushY + 68, 90, 16);
        new ::Label(manager, WIDGET_VISIBLE, &label, kSkins[i]);
    }
    static const char* const kStates[4] = {"Normal", "Pressed", "Disabled", "Hover"};
    for (int32_t i = 0; i < 4; ++i) {
        new ShownTextButton(manager, at(8 + 156 * i, buttons::kTextY, 148, 22), kStates[i], i);
        new ShownRadioButton(manager, at(8 + 156 * i, buttons::kTextY + 30, 148, 22), kStates[i], i);
        new ShownImageButton(manager, at(8 + 40 * i, buttons::kTextY + 62, 32, 32), i);
    }
    auto* latched = new ShownTextButton(manager, at(168, buttons::kTextY + 62, 148, 22), "Latched", 0);
    latched->SetLatched(true);
    Backdrop("Buttons in each state");
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t state = 0; state < 2; ++state)
            new ShownImageRadio(manager, at(328 + 150 * state, buttons::kTextY + 62 + 40 * set, 140, 32),
                                state ? "Checked" : "Image radio", set, state ? 1 : 0);
    // The menu buttons' six styles, plain and under the pointer.
    for (int32_t style = 0; style < 6; ++style)
        for (int32_t state : {0, 3}) {
            char text[16];
            std::snprintf(text, sizeof(text), "Style %d%s", style, state ? "+" : "");
            new ShownMenuButton(manager, at(8 + 104 * style, buttons::kMenuY + (state ? 56 : 0), 96, 40), text,
                                style, state);
        }
    manager->Update();
    manager->Draw();
}

// A list of 100 rows of three columns that fills the rows in view.
class SceneList : public ListBox {
public:
    SceneList(Widget* parent, const Rect& rect) : ListBox(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 1) {
        static const ListColumn kColumns[3] = {
            {LIST_COLUMN_TEXT, 0, "Server", nullptr},
            {LIST_COLUMN_TEXT, 0, "Players", nullptr},
            {LIST_COLUMN_CHECK, 0, "Locked", nullptr},
        };
        SetColumns(kColumns, 3);
        SetColumnWidth(0, rect.w * 5 / 10);
        SetColumnWidth(1, rect.w * 3 / 10);
        SetColumnWidth(2, rect.w * 2 / 10);
        ShowHeader();
        SetRowCount(100);
    }
    void FillRows() override {
        const int32_t first = GetFirstVisibleRow();
        for (int32_t row = first; row < first + GetVisibleRowCount() && row < GetRowCount(); ++row) {
            std::snprintf(m_Names[row % 64], sizeof(m_Names[0]), "Server number %d", row + 1);
            std::snprintf(m_Counts[row % 64], sizeof(m_Counts[0]), "%d / 16", row % 17);
            ListCell cells[3];
            cells[0].value = m_Names[row % 64];
            cells[0].colour = 0xffffffffu;
            cells[0].flags = row == list::kSelectedRow ? LIST_ROW_SELECTED : 0;
            cells[1].value = m_Counts[row % 64];
            cells[1].colour = 0xffc0d0e0u;
            cells[2].value = row % 3 == 0 ? this : nullptr;
            SetRow(row, cells);
        }
    }

private:
    char m_Names[64][32] = {};
    char m_Counts[64][16] = {};
};

// A list of 100 rows with its header and scroll bar, scrolled to a row.
void DrawList(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    const Rect c = DrawHelper::GetCanvasRect();
    const card::Box box = list::kBox;
    auto* rows = new SceneList(manager, Rect{c.x + box.x, c.y + box.y, box.w, box.h});
    if (ScrollBar* bar = rows->GetScrollBar()) bar->SetPosition(list::kFirstRow);
    Backdrop("A list of 100 rows");
    manager->Update();
    manager->Draw();
}

// A framed tab folder of three pages, the second selected, and a strip of
// push-button tabs.
void DrawTabs(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    const Rect c = DrawHelper::GetCanvasRect();
    const card::Box box = tabs::kFolder;
    Rect rect{c.x + box.x, c.y + box.y, box.w, box.h};
    auto* folder = new TabFolder(manager, 1, WIDGET_VISIBLE | WIDGET_ENABLED, TABS_FRAMED, 0, &rect);
    static const char* const kNames[3] = {"Game", "Controls", "Sound"};
    static const char* const kTexts[3] = {"The game page.", "The controls page: keys and the mouse.",
                                          "The sound page."};
    for (int32_t i = 0; i < 3; ++i) {
        auto* page = new TextBlock(folder, WIDGET_ENABLED, &rect);  // shown when its tab is selected
        page->SetText(kTexts[i], 0xffffffffu);
        folder->AddPage(page, kNames[i], i);
    }
    if (TabHeader* header = folder->GetHeader()) header->SelectTab(1);
    Rect strip{c.x + box.x, c.y + box.y + box.h + 16, box.w, 80};
    auto* buttons = new TabFolder(manager, 2, WIDGET_VISIBLE | WIDGET_ENABLED, TABS_PUSH_BUTTONS, 4, &strip);
    for (int32_t i = 0; i < 3; ++i) buttons->AddPage(new Widget(buttons, WIDGET_ENABLED, &strip), kNames[i], i);
    Backdrop("Tabs with three pages");
    manager->Update();
    manager->Draw();
}

// A pop-up menu opened near the bottom-right corner (kept on the screen)
// over a panel, its third item held under the pointer.
void DrawPopup(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    auto* popup = new PopupMenu(manager, 1, "Player");
    for (const char* item : {"Kick", "Ban", "Mute", "Private message", "Details"}) popup->AddItem(item, 0);
    popup->Open(static_cast<int32_t>(scene.width) - popup::kFromCorner, static_cast<int32_t>(scene.height) - popup::kFromCorner);
    const Rect r = popup->GetRect();
    // Pressed on the last item, dragged up to the middle one and held.
    Send(os::WM_MOUSEMOVE, 0, r.x + r.w / 2, r.y + r.h - 4);
    Send(os::WM_LBUTTONDOWN, 1, r.x + r.w / 2, r.y + r.h - 4);
    Send(os::WM_MOUSEMOVE, 1, r.x + r.w / 2, r.y + r.h - r.h / 4);
    Backdrop("A pop-up menu near the corner");
    manager->Update();
    manager->Draw();
}

// The console prompt at the bottom of the canvas with a line longer than its box.
void DrawConsolePrompt(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    const Rect c = DrawHelper::GetCanvasRect();
    const card::Box box = prompt::kBox;
    Rect rect{c.x + box.x, c.y + box.y, box.w, box.h};
    auto* line = new ConsolePrompt(manager, WIDGET_VISIBLE | WIDGET_ENABLED, &rect);
    line->Invoke(0);
    TypeText("A chat line much longer than the box it is typed into, so that its start scrolls out of view");
    Backdrop("The console prompt");
    manager->Update();
    manager->Draw();
}

// Controls cells with their action names: bound to a key, waiting for one,
// bound to the wheel, unbound. The bindings come through the input tracking
// in frames drawn before the backdrop.
void DrawKeyCells(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    scene.afterPicture.push_back([] { KeyBindWidget::ResetModuleState(); });
    const Rect c = DrawHelper::GetCanvasRect();
    const int32_t commands[keys::kRows] = {0, 1, 8, 13};
    static const char* const kNames[keys::kRows] = {"Forward", "Backward", "Jump", "Crouch"};
    KeyBindWidget* cells[keys::kRows] = {};
    for (int32_t i = 0; i < keys::kRows; ++i) {
        const card::Box box = keys::kCell;
        const Rect cell{c.x + box.x, c.y + box.y + keys::kRowStep * i, box.w, box.h};
        const Rect label{c.x + 120, cell.y, 170, box.h};
        auto* text = new ::Label(manager, WIDGET_VISIBLE | WIDGET_ENABLED, &label, kNames[i]);
        text->SetAlignment(TEXT_VCENTER);
        cells[i] = new KeyBindWidget(manager, WIDGET_VISIBLE, &cell, commands[i], 0);
        cells[i]->SetAction(commands[i]);
        KeyBindRegistry::Add(cells[i]);
    }
    auto press = [](const KeyBindWidget* cell) {
        const Rect& r = cell->GetRect();
        Send(os::WM_MOUSEMOVE, 0, r.x + 4, r.y + 4);
        Send(os::WM_LBUTTONDOWN, 1, r.x + 4, r.y + 4);
        Send(os::WM_LBUTTONUP, 0, r.x + 4, r.y + 4);
    };
    const standin::ClientEngine::TrackedEvent events[2] = {{1, "", 8, "W", 17, 1}, {2, "", 3, "Z-axis", 2, 120}};
    for (int32_t i = 0; i < 2; ++i) {
        press(cells[i * 2]);
        scene.engine.QueueTrackedInput(events[i]);
        manager->Update();
        manager->Draw();
    }
    press(cells[keys::kWaitingRow]);
    Send(os::WM_MOUSEMOVE, 0, 0, 0);
    Backdrop("Controls: a key, a wait, the wheel, unbound");
    manager->Update();
    manager->Draw();
}

// A name dialog: any text of one character or more passes.
class SceneNameDialog : public TextInputDialog {
public:
    explicit SceneNameDialog(Widget* parent) : TextInputDialog(parent, 1) {}
    bool ValidateText(const char* text) override { return text && text[0]; }
};

// A text-input dialog over a few buttons (dimmed with the screen), opened
// with a text; in the second picture the field has been clicked (the focus)
// and typed into.
void DrawDialog(SceneContext& scene, bool focused) {
    WidgetManager* manager = StartWidgets(scene);
    const Rect c = DrawHelper::GetCanvasRect();
    for (int32_t i = 0; i < 3; ++i) {
        Rect rect{c.x + 16 + 140 * i, c.y + 48, 128, 24};
        new TextButton(manager, WIDGET_VISIBLE | WIDGET_ENABLED, &rect, i, "Behind", -1);
    }
    auto* dialog = new SceneNameDialog(manager);
    dialog->SetTitle("Player name");
    dialog->SetMessage("The name the other players see. Letters, digits and spaces.");
    std::snprintf(dialog->GetText(), 256, "%s", "Kestrel");
    dialog->Open();
    if (focused) {
        if (TextField* field = dialog->GetField()) {
            const Rect r = field->GetRect();
            Send(os::WM_MOUSEMOVE, 0, r.x + r.w / 2, r.y + r.h / 2);
            Send(os::WM_LBUTTONDOWN, 1, r.x + r.w / 2, r.y + r.h / 2);
            Send(os::WM_LBUTTONUP, 0, r.x + r.w / 2, r.y + r.h / 2);
            TypeText(" Two");
        }
    }
    Backdrop(focused ? "A dialog, the field focused" : "A dialog");
    manager->Update();
    manager->Draw();
}
void DrawDialogPlain(SceneContext& scene) { DrawDialog(scene, false); }
void DrawDialogFocused(SceneContext& scene) { DrawDialog(scene, true); }

// ---------------------------------------------------------------------------
// The menu backdrop

// The backdrop under the GUI root with a text in the bottom band: as made,
// and a moment later in the in-game menu (the caption in the top band). The
// random source is fixed for the scan line's start.
void DrawLetterbox(SceneContext& scene, bool later) {
    StartGui(scene);
    GuiCursor::Reset();
    const RandomState kept = g_RandomState;
    GUI_Create();
    g_RandomState = RandomState();  // after the root, whose menus draw from it too
    scene.afterPicture.push_back([kept] {
        GUI_Destroy();
        WidgetManager::ResetModuleState();
        GuiCursor::Reset();
        g_RandomState = kept;
    });
    if (!g_pDesktop) return;
    standin::Core& core = scene.engine.GetCore();
    core.SetTime(10.0f);
    core.SetFrameTime(0.0f);
    if (later) {
        GUI_ShowInGame();
        GUI_SetScreen(kScreenInGameMenu);
        g_pInGameMenu->GotoPage(0);  // not the specialty page, which has its own backdrop
    }
    auto* overlay = new LetterboxOverlay(g_pDesktop, WIDGET_VISIBLE | WIDGET_ENABLED);
    overlay->SetText(later ? "Choose a team" : "Main menu");
    if (later) {
        core.SetTime(10.0f + letterbox::kLaterSeconds);
        core.SetFrameTime(letterbox::kLaterSeconds);
    }
    g_pDesktop->Update();
    g_pDesktop->Draw();
}
void DrawLetterboxStart(SceneContext& scene) { DrawLetterbox(scene, false); }
void DrawLetterboxLater(SceneContext& scene) { DrawLetterbox(scene, true); }

// ---------------------------------------------------------------------------
// The GUI root's box and tool-tip

// The GUI root on the splash (black: the game folder has no logos), made for
// one picture.
bool StartRoot(SceneContext& scene) {
    StartGui(scene);
    GuiCursor::Reset();
    GUI_Create();
    scene.afterPicture.push_back([] {
        GUI_Destroy();
        WidgetManager::ResetModuleState();
        // The key cells went with the root; their wheel texts are this engine's strings.
        KeyBindWidget::ResetModuleState();
        GuiCursor::Reset();
    });
    if (!g_pDesktop) return false;
    scene.engine.GetCore().SetTime(10.0f);
    scene.engine.GetCore().SetFrameTime(0.0f);
    GUI_SetScreen(0);
    GUI_ShowFrontEnd();
    return true;
}

void DrawFrame() {
    g_pDesktop->Update();
    g_pDesktop->Draw();
}

// The options folder opened as a click on the menu bar opens it: the Options
// radio checked, its partner not.
void OpenOptions(MainMenuScreen* menu) {
    if (MainMenuBar* bar = menu->GetMenuBar()) {
        if (ImageRadioButton* modes = bar->GetRadio(MAINMENU_GAME_MODES)) modes->SetChecked(false);
        if (ImageRadioButton* options = bar->GetRadio(MAINMENU_OPTIONS)) options->SetChecked(true);
    }
    menu->OnCommand(MAINMENU_OPTIONS, 0);
}

// A folder's page chosen through its strip, as a click on its tab chooses it,
// so that the tab shows as selected.
void ChoosePage(TabFolder* folder, int32_t page) {
    if (TabHeader* header = folder ? folder->GetHeader() : nullptr) header->SelectTab(page);
}

// The exit question as the shell asks it.
void DrawYesNoBox(SceneContext& scene) {
    if (!StartRoot(scene)) return;
    GUI_YesNoBox(nullptr, nullptr);
    DrawFrame();
}

// A tip asked for 5 pixels from the right edge, moved left to end on it.
void DrawToolTip(SceneContext& scene) {
    if (!StartRoot(scene)) return;
    GUI_ShowToolTip(g_GuiCanvas.screenWidth - 5, tooltip::kPointY,
                    "The tool-tip ends at the screen's right edge, however far right it was asked for.");
    DrawFrame();
}

// ---------------------------------------------------------------------------
// The front end: splash, title screen, main menu folders, about box

frontend::Drawn g_FrontEndDrawn;

// A solid picture for every name given, 256 x 256 unless sized.
void SolidTexture(SceneContext& scene, const std::string& name, uint32_t colour, uint32_t w = 256, uint32_t h = 256) {
    MakeTexture(scene, name.c_str(), w, h, std::vector<uint32_t>(size_t{w} * h, colour));
}

// The splash's first logo, centred.
void DrawSplash(SceneContext& scene) {
    SolidTexture(scene, SplashScreen::kLogoFiles[0], frontend::kLogoColour, frontend::kLogoWidth,
                 frontend::kLogoHeight);
    if (!StartRoot(scene)) return;
    DrawFrame();
}

// The title picture in grey tiles under the darkened column, profile "Aster".
void DrawTitleScreen(SceneContext& scene) {
    for (int32_t tile = 1; tile <= 12; ++tile) {
        char name[64];
        std::snprintf(name, sizeof(name), "interface/titlescreen/s_%02d.dtx", tile);
        SolidTexture(scene, name, frontend::kTitleColour);
        std::snprintf(name, sizeof(name), "interface/titlescreen/%02d.dtx", tile);
        SolidTexture(scene, name, frontend::kTitleColour);
    }
    scene.engine.GetCore().SetVar("ProfileName", "Aster");
    if (!StartRoot(scene)) return;
    auto* title = static_cast<TitleScreen*>(g_pDesktop->GetScreen(kScreenTitle));
    // The tiles were loaded with the screen, before the pictures above existed.
    title->OnResourcesReloaded(0);
    GUI_SetScreen(kScreenTitle);
    const Rect& column = title->GetColumn();
    g_FrontEndDrawn.column = card::Box{column.x, column.y, column.w, column.h};
    DrawFrame();
}

// The main menu on a page of the game-modes folder, or on the options.
void DrawMainMenu(SceneContext& scene, int32_t page, int32_t mode) {
    if (!StartRoot(scene)) return;
    GUI_SetScreen(kScreenMainMenu);
    MainMenuScreen* menu = g_pMainMenu;
    if (!menu) return;
    if (page == MAINMENU_OPTIONS) OpenOptions(menu);
    ChoosePage(menu->GetGameModes(), mode);
    scene.engine.GetCore().SetTime(10.5f);
    DrawFrame();
}
void DrawMainMenuSinglePlayer(SceneContext& scene) { DrawMainMenu(scene, 1, GameModeFolder::kSinglePlayer); }
void DrawMainMenuMultiplayer(SceneContext& scene) { DrawMainMenu(scene, 1, GameModeFolder::kMultiplayer); }
void DrawMainMenuOptions(SceneContext& scene) { DrawMainMenu(scene, MAINMENU_OPTIONS, GameModeFolder::kSinglePlayer); }

// The about box 9.5 s after it opened: the first slide half faded into the next.
void DrawAboutBox(SceneContext& scene) {
    for (int32_t i = 0; i < WSlideshow::kSlideCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "interface/credits/%02d.dtx", i);
        SolidTexture(scene, name, 0xff000000u | static_cast<uint32_t>(0x203040 + 0x0a0806 * i));
    }
    const uint32_t logoColours[AboutDialog::kLogoCount] = {0xffc04040u, 0xff40c040u, 0xff4040c0u};
    for (int32_t i = 0; i < AboutDialog::kLogoCount; ++i) SolidTexture(scene, AboutDialog::kLogoFiles[i], logoColours[i]);
    scene.engine.GetCore().SetVar("version", "2.0.7");
    scene.engine.GetCore().SetVar("objectversion", "1.14");
    scene.engine.GetCore().SetVar("ondrelversion", "1.14");
    if (!StartRoot(scene)) return;
    GUI_SetScreen(kScreenMainMenu);
    if (!g_pMainMenu) return;
    WSlideshow::SeedRandom(3);
    g_pMainMenu->OnCommand(MAINMENU_ABOUT, 0);
    scene.engine.GetCore().SetTime(19.5f);
    DrawFrame();
}

// ---------------------------------------------------------------------------
// The in-game menu's team and specialty pages

// A client shell for the players the pages count, two teams and the GUI root
// with the in-game menu shown; all taken down after the picture.
GameClientShell* StartMenu(SceneContext& scene, int32_t gameMode) {
    StartGui(scene);
    GuiCursor::Reset();
    GUI_Create();
    auto shell = std::make_shared<GameClientShell*>(nullptr);
    scene.afterPicture.push_back([shell] {
        GUI_Destroy();
        WidgetManager::ResetModuleState();
        GuiCursor::Reset();
        g_ClientTeamManager.DeleteTeams();
        delete *shell;
    });
    if (!g_pDesktop || !g_pInGameMenu) return nullptr;
    scene.engine.GetCore().SetTime(10.0f);
    scene.engine.GetCore().SetFrameTime(0.0f);
    // Switched before the shell exists: the switch reads settings a bare shell lacks.
    GUI_ShowInGame();
    GUI_SetScreen(kScreenInGameMenu);
    *shell = new GameClientShell();
    (*shell)->GetGameStartInfo().SetGameMode(gameMode);
    // Team 0 has room; team 1 is full with two.
    const struct {
        int32_t id, maxPlayers;
        const char* name;
    } teams[] = {{0, 8, "Antarctic Strike Group"}, {1, 2, "Polar Resistance"}};
    for (const auto& t : teams) {
        auto* team = new ClientTeam();
        team->m_TeamID = t.id;
        team->m_MaxPlayers = t.maxPlayers;
        team->m_hAffiliationName = scene.engine.CreateHString(t.name);
        team->m_hDescription = scene.engine.CreateHString("Hold the pass until the convoy is through.");
        g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
        ++g_ClientTeamManager.m_TeamCount;
    }
    const struct {
        int32_t team, specialty;
        const char* name;
    } players[] = {{0, 4, "Aster"}, {0, 3, "Birch"}, {0, 4, "Cedar"}, {1, 0, "Dune"}, {1, 7, "Ember"}};
    int8_t slot = 1;
    for (const auto& p : players) {
        OtherPlayerClient* other = (*shell)->AssignOtherPlayer(slot++);
        other->SetTeam(p.team);
        other->SetSpecialty(p.specialty);
        other->SetName(p.name);
    }
    return *shell;
}

// Two teams, the second full: the first picked (green), the second red.
void DrawTeamPage(SceneContext& scene) {
    if (!StartMenu(scene, kGameModeJoin)) return;
    g_pInGameMenu->GotoPage(2);
    DrawFrame();
}

// A mission: the officer's button greyed; the medic picked.
void DrawSpecialtyPage(SceneContext& scene) {
    if (!StartMenu(scene, kGameModeMission)) return;
    g_pInGameMenu->SetTeam(0);
    g_pInGameMenu->GotoPage(4);
    g_pInGameMenu->GetClassSelect()->OnKeyDown('5');
    DrawFrame();
}

// The equipment page of a commando with $3500: the primary slot selected,
// the pointer over the sidearm segment, the third grenade slot closed.
void DrawEquipmentPage(SceneContext& scene) {
    if (!StartMenu(scene, kGameModeJoin)) return;
    g_pInGameMenu->SetTeam(0);
    g_pInGameMenu->SetChosenSpecialty(0);
    g_pInGameMenu->GotoPage(5);
    EquipSelectWidget* page = g_pInGameMenu->GetEquipSelect();
    page->SetCash(3500);
    page->m_pSelector->m_HoverSegment = 0;
    // The stand-in paints a camera's whole rect when it renders objects: the
    // item models stay out of the picture.
    const ObjectHandle camera = g_hCanvasCamera;
    g_hCanvasCamera = nullptr;
    scene.afterPicture.push_back([camera] { g_hCanvasCamera = camera; });
    DrawFrame();
}

// ---------------------------------------------------------------------------
// The server browser

browser::Drawn g_BrowserDrawn;

card::Box BoxOf(const Rect& r) { return card::Box{r.x, r.y, r.w, r.h}; }

ServerBrowser* StartBrowser(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    const Rect screen{0, 0, static_cast<int32_t>(scene.width), static_cast<int32_t>(scene.height)};
    auto* page = new ServerBrowser(manager, &screen);
    page->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
    // A fresh game folder has no favourites file yet.
    scene.engine.GetCore().ClearErrors();
    ServerList* list = page->GetList();
    const struct {
        const char* host;
        const char* map;
        const char* version;
        int32_t players, maxPlayers, password;
    } rows[browser::kRows] = {{"Kestrane Central", "antarctica", "2.0", 12, 16, 0},
                              {"Old Outpost", "dam", "1.9", 3, 8, 0},
                              {"Far Away", "bay", "2.0", 150, 200, 1},
                              {"10.0.0.7:28672", "?", "?", 0, 0, 0}};
    for (int32_t i = 0; i < browser::kRows; ++i) {
        ServerRecord r;
        std::snprintf(r.address, sizeof(r.address), "10.0.0.%d", i + 4);
        r.port = 28672;
        r.SetHostName(rows[i].host);
        r.SetMapName(rows[i].map);
        r.SetVersion(rows[i].version);
        r.ping = browser::kPings[i];
        r.players = rows[i].players;
        r.maxPlayers = rows[i].maxPlayers;
        r.password = rows[i].password;
        r.favourite = i == 3;
        list->GetStore().AddOrReplace(r);
    }
    list->RefreshRows();
    list->SetSelected(0);
    list->FillRows();
    page->SetStatus("Servers (4/3 answered)");
    Rect body;
    list->GetBodyRect(&body);
    int32_t pingX = body.x;
    for (int32_t c = 0; c < 3; ++c) pingX += list->GetColumnWidth(c);
    const int32_t hostX = pingX + list->GetColumnWidth(3);
    for (int32_t i = 0; i < browser::kRows; ++i) {
        const int32_t y = body.y + i * list->GetRowHeight();
        g_BrowserDrawn.pingCells[i] = card::Box{pingX, y, list->GetColumnWidth(3), list->GetRowHeight()};
        g_BrowserDrawn.hostCells[i] = card::Box{hostX, y, list->GetColumnWidth(4), list->GetRowHeight()};
    }
    return page;
}

void DrawBrowser(SceneContext& scene) {
    StartBrowser(scene);
    WidgetManager::Get()->Update();
    WidgetManager::Get()->Draw();
}

// Unanswered, every value shows "???"; two players filled in by hand.
void DrawDetailsDialog(SceneContext& scene) {
    ServerBrowser* page = StartBrowser(scene);
    page->OpenDetailsDialog(nullptr, "10.0.0.4", 28672);
    ServerDetailsDialog* dialog = page->GetDetailsDialog();
    if (!dialog) return;
    dialog->GetPlayers()->AddPlayer("Aster");
    dialog->GetPlayers()->AddPlayer("Birch");
    g_BrowserDrawn.dialog = BoxOf(dialog->GetRect());
    g_BrowserDrawn.firstValue = BoxOf(dialog->GetValueRect(0));
    WidgetManager::Get()->Update();
    WidgetManager::Get()->Draw();
}

// The player HUD with made-up values

// The GUI root with the HUD current over a bare shell whose settings read the
// scene's console variables, players on two teams (this client is index 0 on
// team 0), and the clock at 10 s; all taken down after the picture.
GameClientShell* StartHud(SceneContext& scene, int32_t spectating, int32_t dead) {
    StartGui(scene);
    GuiCursor::Reset();
    GUI_Create();
    auto shell = std::make_shared<GameClientShell*>(nullptr);
    scene.afterPicture.push_back([shell] {
        GUI_Destroy();
        WidgetManager::ResetModuleState();
        GuiCursor::Reset();
        CrosshairVisible = 1;
        HudColour = 0xff000000u;
        LSDData::ResetRecorded();
        ChatLines::Clear();
        delete *shell;
    });
    ChatLines::Clear();
    if (!g_pDesktop || !g_pPlayerHud) return nullptr;
    standin::Core& core = scene.engine.GetCore();
    core.SetTime(10.0f);
    core.SetFrameTime(0.0f);
    for (const auto& [name, value] : {std::pair{"hud", "1"}, {"HudAlpha", "200"}, {"XHairRed", "0"},
                                      {"XHairGreen", "255"}, {"XHairBlue", "0"}, {"XHairAlpha", "255"},
                                      {"helptext", "1"}})
        core.SetVar(name, value);
    *shell = new GameClientShell();
    (*shell)->GetGameSettings().m_pEngine = &scene.engine;
    (*shell)->GetGameStartInfo().SetGameMode(kGameModeJoin);
    const struct {
        int8_t index;
        int32_t team;
        const char* name;
    } players[] = {{0, 0, "Aster"}, {1, 0, "Birch"}, {2, 1, "Cedar"}, {3, 1, "Dune"}};
    for (const auto& p : players) {
        OtherPlayerClient* other = (*shell)->AssignOtherPlayer(p.index);
        other->SetTeam(p.team);
        other->SetName(p.name);
        other->SetHealth(100.0f);
    }
    // The local player, alive, with a camera at the origin looking along +z.
    ObjectCreateRecord cameraRecord;
    cameraRecord.m_ObjectType = 5;
    cameraRecord.m_Flags = 1;
    (*shell)->m_hCamera = scene.engine.CreateObject(&cameraRecord);
    scene.engine.SetCameraRectFull((*shell)->m_hCamera, false, 0, 0, static_cast<int>(scene.width),
                                   static_cast<int>(scene.height));
    scene.engine.SetCameraFOV((*shell)->m_hCamera, 1.5707963f, 1.2870022f);
    auto* player = new PlayerClient();
    (*shell)->m_pPlayerClient = player;
    player->SetOwnEntry((*shell)->GetOtherPlayer(0));
    player->SetPlayerIndex(0);
    player->SetLifeState(3);
    GUI_ShowInGame();
    GUI_SetScreen(kScreenHud);
    HUD_SetSpectatorMode(spectating);
    HUD_SetDeadMode(dead);
    return *shell;
}

// What a round in play feeds the HUD: health, money with a change rolling in,
// a full 30-round magazine, the timers, compass and icons, chat in team
// colours and a kill line of each cause's icon.
void FeedHud(standin::Core& core) {
    HUD_SetHealth(72.0f);
    HUD_SetMoney(1000);
    HUD_AddMoney(500);
    HUD_SetAmmoDisplay(0, "5.56 mm", 30);
    HUD_SetRoundsLoaded(30);
    HUD_SetSpareAmmo(90);
    HUD_SetFireMode(2);
    HUD_SetRoundTimer(185.0f);
    HUD_SetTtdTimer(12.0f);
    HUD_SetCompassHeading(40.0f);
    HUD_SetSectorIcon(2);
    HUD_SetObjectiveIcon(5);
    HUD_AddChatLine(1, "Cover the east gate", 0);
    HUD_AddChatLine(2, "They are at the bridge", 1);
    HUD_PrintMessage("The convoy is moving");
    // (An item's kill line draws the item's model, which the canvas shows as a
    // box over the whole screen: the kills here are those with pictures.)
    const int32_t kills[][3] = {{-1, 3, 128}, {1, 2, 129}, {-1, 2, 130}, {2, 1, 131}, {3, 3, 255}, {0, 2, 131}};
    for (const auto& k : kills) HUD_AddDeathMessage(k[0], k[1], k[2]);
    // The rifle in hand, and the detector's blips ahead: team-mates, enemies, a node.
    if (PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr) {
        auto message = core.NewMessage();
        for (uint8_t byte : {uint8_t{5}, uint8_t{0}}) message->WriteByte(byte);
        message->WriteWord(0);
        message->WriteWord(static_cast<uint16_t>(30 | (90 << 8)));
        message->WriteDWord(0);
        message->WriteObject(nullptr);
        auto reader = core.MakeReader(core.BytesOf(message.get()));
        player->GetInventoryClient().AddFromMessage(reader.get());
        const struct {
            int32_t index, kind;
            float alpha;
            const char* label;
            Vector3 position;
        } blips[] = {{1, 0, 1.0f, "Birch", Vector3(-300.0f, 0.0f, 900.0f)},
                     {2, 1, 0.8f, "", Vector3(250.0f, 60.0f, 1400.0f)},
                     {3, 1, 0.5f, "", Vector3(600.0f, -40.0f, 3000.0f)},
                     {40, 2, 0.9f, "Radio mast", Vector3(-900.0f, 200.0f, 2500.0f)}};
        for (const auto& b : blips) {
            LSDDetection* entry = LSDData::EditDetection(b.index);
            entry->active = 1;
            entry->kind = b.kind;
            entry->alpha = b.alpha;
            std::snprintf(entry->label, sizeof(entry->label), "%s", b.label);
            entry->position = b.position;
        }
    }
    HUD_ShowVoteIcon(0, 30.0f);
    HUD_ShowVoteText("Change map to Harbour? Yes %d, no %d", 30.0f);
    // Half a second on: the change is still held back; later it rolls in.
    core.SetTime(11.6f);
}

void DrawHudFrame() {
    g_pDesktop->Update();
    g_pDesktop->Draw();
}

// Normal play with the quick-message menu open and a centre message.
void DrawHudPlaying(SceneContext& scene) {
    if (!StartHud(scene, 0, 0)) return;
    FeedHud(scene.engine.GetCore());
    HUD_ShowCenterMessage("Hold the pass until the convoy is through", 5.0f, 0xffffffffu);
    HUD_SetTimedText("Extraction point reached", 4.0f, 0xff40ff40u);
    QuickMessageMenu::LoadStrings();
    QuickMessageMenu::Open();
    DrawHudFrame();
}

// The in-game panels over the HUD: the players listed, the map and kick
// votes. The players present have models; Cedar has none (gone).
void GiveModels(SceneContext& scene) {
    for (int32_t i = 0; i < 4; ++i) {
        OtherPlayerClient* other = g_pClientShell ? g_pClientShell->GetOtherPlayer(i) : nullptr;
        if (!other || i == 2) continue;
        other->SetClientId(static_cast<uint32_t>(i));
        other->SetModelObject(scene.engine.GetCore().CreatePlainObject(ObjectCreateRecord()));
    }
}

// A click on a panel's row.
void ClickRow(VotePanel* panel, int32_t row) {
    WidgetNotice notice{LIST_ROW_CLICKED, row};
    if (panel) panel->OnNotify(VotePanel::kListId, reinterpret_cast<intptr_t>(&notice));
}

// Three players listed.
void DrawPlayerInfo(SceneContext& scene) {
    if (!StartHud(scene, 0, 0)) return;
    GiveModels(scene);
    g_pPlayerInfoWindow = new PlayerInfoWindow(g_pDesktop, -1);
    g_pPlayerInfoWindow->Open();
    DrawHudFrame();
}

// Four maps, the second chosen.
void DrawVoteMapPanel(SceneContext& scene) {
    if (!StartHud(scene, 0, 0)) return;
    VoteMenu::Init();
    auto message = scene.engine.GetCore().NewMessage();
    message->WriteByte(4);
    for (const char* map : {"worlds/antarctica", "worlds/dam", "worlds/bay", "worlds/harbour"}) message->WriteString(map);
    auto reader = scene.engine.GetCore().MakeReader(scene.engine.GetCore().BytesOf(message.get()));
    VoteMapList::ReadFromMessage(reader.get());
    if (MapVotePanel* panel = VoteMenu::GetMapPanel()) {
        panel->Open();
        ClickRow(panel, 1);
    }
    DrawHudFrame();
}

// Dune chosen; Cedar's row a dash.
void DrawVoteKickPanel(SceneContext& scene) {
    if (!StartHud(scene, 0, 0)) return;
    GiveModels(scene);
    VoteMenu::Init();
    if (KickVotePanel* panel = VoteMenu::GetKickPanel()) {
        panel->Open();
        ClickRow(panel, 3);
    }
    DrawHudFrame();
}

// Waiting to deploy: the countdown banner, the wallet and timers above it.
void DrawHudSpectating(SceneContext& scene) {
    if (!StartHud(scene, 1, 0)) return;
    FeedHud(scene.engine.GetCore());
    HUD_SetPlayerStatus(1);
    DrawHudFrame();
}

// Dead: the dead banner and the flatlined health.
void DrawHudDead(SceneContext& scene) {
    if (!StartHud(scene, 0, 1)) return;
    FeedHud(scene.engine.GetCore());
    DrawHudFrame();
}

// Through the scope, the crosshair yellow; the specialty menu over it.
void DrawHudScope(SceneContext& scene) {
    if (!StartHud(scene, 0, 0)) return;
    FeedHud(scene.engine.GetCore());
    HUD_SetScopeOverlay(1, 2);
    DrawHudFrame();
}

// Night goggles with their noise, and the specialty menu.
void DrawHudGoggles(SceneContext& scene) {
    if (!StartHud(scene, 0, 0)) return;
    FeedHud(scene.engine.GetCore());
    HUD_SetScopeOverlay(1, 0);
    HUD_SetVisionOverlay(1, 96);
    if (g_pSpecialtyMenu) g_pSpecialtyMenu->Show();
    DrawHudFrame();
}

// Night vision switched on through the worn goggles: their mask and the
// moving noise over the HUD.
void DrawNightVision(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    standin::Core& core = scene.engine.GetCore();
    FeedHud(core);
    PlayerClient* player = shell->GetPlayerClient();
    const EquipmentInfo* row = EquipmentTable::GetById(ITEM_NIGHT_VISION);
    if (!player || !row) return;
    constexpr uint8_t kWornSlot = 6;
    auto message = core.NewMessage();
    message->WriteByte(ITEM_NIGHT_VISION);
    message->WriteByte(kWornSlot);
    if (!(row->m_Flags & kEquipFlagNoDrop)) message->WriteByte(1);
    message->WriteObject(nullptr);
    auto reader = core.MakeReader(core.BytesOf(message.get()));
    player->GetInventoryClient().AddFromMessage(reader.get());
    if (EquipmentItemClient* goggles = player->GetInventoryClient().GetEquipment(kWornSlot)) goggles->ToggleWornItem();
    DrawHudFrame();
}

// Layout editing with the health element dragged towards the screen's middle.
void DrawHudEditing(SceneContext& scene) {
    if (!StartHud(scene, 1, 0)) return;
    FeedHud(scene.engine.GetCore());
    g_pPlayerHud->OnCommandOn(62);
    if (g_pPlayerHud->GetMode() != HUD_MODE_EDITING) {
        // Without a local player the command is not taken: edit as the command would.
        g_pPlayerHud->ApplyMode(HUD_MODE_SPECTATING, HUD_MODE_EDITING);
    }
    if (HudElement* health = g_pPlayerHud->GetElement(HUD_HEALTH)) {
        const Rect at = health->GetRect();
        const int32_t x = at.x + 4, y = at.y + 4;
        health->OnLButtonDown(1, x, y);
        health->OnMouseMove(1, x + static_cast<int32_t>(scene.width) / 3, y - static_cast<int32_t>(scene.height) / 3);
        health->OnLButtonUp(0, x + static_cast<int32_t>(scene.width) / 3, y - static_cast<int32_t>(scene.height) / 3);
    }
    DrawHudFrame();
}

// Effects over the HUD in play: the gas darkening half way in, hits from
// ahead, the right and behind left of the view shown as red wedges, and a
// flash grenade going off in the player's face.
void DrawHudGas(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    FeedHud(scene.engine.GetCore());
    FXManager& fx = shell->GetFXManager();
    fx.StartGasEffect();
    for (int frame = 0; frame < 23; ++frame) fx.UpdateGasEffect(0.05f);  // past the first period: darkening
    scene.engine.GetCore().SetFrameTime(0.15f);
    DrawHudFrame();
}

void DrawHudWedges(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    standin::Core& core = scene.engine.GetCore();
    shell->GetGameSettings().m_HitPlayerIndicator = 1;
    const struct {
        int32_t effect;
        Vector3 direction;
    } hits[] = {{333, Vector3(0.0f, 0.0f, 1.0f)}, {331, Vector3(1.0f, 0.0f, 0.0f)}, {337, Vector3(-0.7f, 0.0f, -0.7f)}};
    for (const auto& hit : hits) {
        auto message = core.NewMessage();
        message->WriteWord(static_cast<uint16_t>(hit.effect));
        message->WriteVectorB(Vector3(0.0f, 40.0f, 0.0f));
        UTIL_WriteDirection(hit.direction, message.get());
        auto reader = core.MakeReader(core.BytesOf(message.get()));
        shell->GetFXManager().CreateHitFX(reader.get(), 1);
    }
    DrawHudFrame();
}

void DrawHudFlash(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    FeedHud(scene.engine.GetCore());
    shell->GetFXManager().FlashScreen(255);
    DrawHudFrame();
}

// The primitives scene drawn into the vision render texture and drawn back
// by the vision controller on the frame it switches on (no turn of the noise
// yet): night vision green and barely doubled, the gas view in its colours
// and plainly doubled.
void DrawVision(SceneContext& scene, int32_t mode) {
    auto vision = std::make_shared<VisionMode>();
    vision->CreateRenderTexture();
    if (mode == 2) vision->SetMode(2);
    else vision->Set(mode, true);
    vision->SetOverlayColour(1);
    DrawPrimitives(scene);
    vision->Update(0.02f);
    scene.afterPicture.push_back([vision]() mutable { vision.reset(); });
}
void DrawVisionNight(SceneContext& scene) { DrawVision(scene, 0); }
void DrawVisionGas(SceneContext& scene) { DrawVision(scene, 2); }

// The intelligence screen with its four views: the tactical map with the
// blueprint, the players found, two waypoints and the tooltip of the player
// under the pointer (large view); a team-mate's eyes, our team's camera and
// the enemy's camera, which shows static (the strip).
void DrawIntelScreen(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell || !g_pIntelHud) return;
    standin::Core& core = scene.engine.GetCore();
    scene.afterPicture.push_back([] {
        g_BlueprintSource = BlueprintSource();
        g_ClientIntelWaypoints.Clear();
        SecurityCameraBase::Clear();
    });
    // A 256 x 192 plan of two rooms, a world unit a pixel, centred on the origin.
    constexpr uint32_t kPlanW = 256, kPlanH = 192;
    std::vector<uint32_t> plan(kPlanW * kPlanH, 0xff102030u);
    for (uint32_t y = 0; y < kPlanH; ++y)
        for (uint32_t x = 0; x < kPlanW; ++x)
            if (x < 2 || y < 2 || x >= kPlanW - 2 || y >= kPlanH - 2 ||
                (x >= 127 && x <= 128 && (y < 80 || y > 112)))
                plan[y * kPlanW + x] = 0xff80c0ffu;
    MakeTexture(scene, "interface/blueprint.dtx", kPlanW, kPlanH, plan);
    g_BlueprintSource = BlueprintSource();
    std::snprintf(g_BlueprintSource.texture, sizeof(g_BlueprintSource.texture), "%s", "interface/blueprint.dtx");
    g_BlueprintSource.originX = kPlanW / 2;
    g_BlueprintSource.originY = kPlanH / 2;

    // Team-mates and enemies in the rooms; the local officer watches through the intel view.
    core.SetModelSocket("models/soldier.abc", "eyeball", Transform{Vector3(0.0f, 60.0f, 0.0f), Rotation()});
    const struct {
        int8_t index;
        Vector3 at;
    } bodies[] = {{1, Vector3(-120.0f, 0.0f, 40.0f)}, {2, Vector3(60.0f, 0.0f, 50.0f)},
                  {3, Vector3(90.0f, 0.0f, -70.0f)}};
    for (const auto& b : bodies) {
        ObjectCreateRecord record;
        record.m_Flags = OF_VISIBLE;
        record.m_Pos = b.at;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "models/soldier.abc");
        OtherPlayerClient* other = shell->GetOtherPlayer(b.index);
        other->SetModelObject(core.CreatePlainObject(record));
        other->SetLifeState(3);
    }
    // The local player is the team's intelligence officer.
    PlayerClient* player = shell->GetPlayerClient();
    player->SetIntelViewActive(false);
    player->SetSpecialty(7);
    shell->GetOtherPlayer(0)->SetSpecialty(7);
    LSDData::SetLocalClient(0);
    // His detector in hand on the front-half scan, which also finds enemies.
    LSDData::SetKind(0, 2);
    LSDData::SetValue(0, 1);
    scene.afterPicture.push_back([] { LSDData::ResetRecorded(); });
    // Cameras: ours (team 0) and the enemy's.
    for (int32_t id = 0; id < 2; ++id) {
        ObjectCreateRecord record;
        record.m_Pos = Vector3(0.0f, 100.0f, -200.0f);
        SetSecurityCamera(core.CreatePlainObject(record), id, id, nullptr, 0.0f, 0.0f);
    }
    g_ClientIntelWaypoints.SetWaypoint(0, Vector3(-60.0f, 0.0f, -60.0f));
    g_ClientIntelWaypoints.SetWaypoint(3, Vector3(40.0f, 0.0f, 30.0f));
    std::snprintf(g_ClientIntelWaypoints.m_Records[3].m_SectorName, IntelWaypoints::kSectorNameSize, "%s", "East room");

    GUI_SetScreen(kScreenIntel);
    ViewpointList* lists = g_pIntelHud->GetViewpointList();
    ViewMode* slots[3] = {lists->GetList(0)->GetSlot(0), lists->GetList(1)->GetSlot(0), lists->GetList(1)->GetSlot(1)};
    const int32_t kinds[3] = {kViewKindClient, kViewKindCamera, kViewKindCamera};
    const int32_t ids[3] = {1, 0, 1};
    const char* const names[3] = {"Birch", "Gate camera", "Tower camera"};
    for (int32_t i = 0; i < 3; ++i) {
        if (!slots[i]) continue;
        slots[i]->flags = kViewModeUsed;
        slots[i]->kind = kinds[i];
        slots[i]->id = ids[i];
        slots[i]->text = names[i];
    }
    IntelViewPanel* panel = g_pIntelHud->GetViewPanel();
    for (int32_t i = 0; i < 3; ++i) {
        panel->OnNotify(i + 1, 0);
        g_pIntelHud->OnNotify(0, reinterpret_cast<intptr_t>(slots[i]));
    }
    panel->OnNotify(0, 0);
    g_pIntelHud->OnNotify(IntelControls::kTacticalMap, 0);
    IntelHud_SetTimer(125.0f);
    // The pointer over the team-mate's marker: his tooltip.
    const Rect r = panel->GetView(0)->GetRect();
    GuiCursor::OnMouseMove(r.x + r.w / 2 - 120, r.y + r.h / 2 - 40);
    DrawHudFrame();
    DrawHudFrame();  // the hover found on the first frame shows on the second
}

constexpr SceneSize kHudSizes[] = {{640, 480}, {1024, 768}};

// The tactical map drawn into a view's rect over the HUD's shell, as the
// intelligence screen's map view draws it: a grid blueprint, the players the
// officer's detector finds (team-mates green, a recon's sweep, enemies red),
// the tooltip of the team-mate under the pointer and all four waypoints.
void DrawTacticalMap(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    scene.afterPicture.push_back([] {
        TacticalMap_ReleaseBlueprint();
        g_BlueprintSource = BlueprintSource();
        g_ClientIntelWaypoints.Clear();
        WorldVolumes::Reset();
    });
    standin::Core& core = scene.engine.GetCore();
    core.SetPolySky(core.AddBox(Vector3(-20000, 3000, -20000), Vector3(20000, 3100, 20000)), true);
    constexpr uint32_t kPlan = 256;
    std::vector<uint32_t> plan(kPlan * kPlan, 0xff10243cu);
    for (uint32_t y = 0; y < kPlan; ++y)
        for (uint32_t x = 0; x < kPlan; ++x)
            if (x % 32 == 0 || y % 32 == 0 || (y > 96 && y < 160 && (x == 64 || x == 192)))
                plan[y * kPlan + x] = 0xff6f9fcfu;
    MakeTexture(scene, "maps/snapshot_plan.dtx", kPlan, kPlan, plan);
    std::snprintf(g_BlueprintSource.texture, sizeof(g_BlueprintSource.texture), "maps/snapshot_plan.dtx");
    g_BlueprintSource.originX = g_BlueprintSource.originY = 128.0f;
    g_BlueprintSource.scaleX = g_BlueprintSource.scaleY = 0.5f;
    TacticalMap_LoadBlueprint();

    // Two named sectors: the waypoints and the tooltip take their names.
    for (const auto& [name, min, max] : {std::tuple{"Pump house", Vector3(-256, -100, 0), Vector3(0, 100, 256)},
                                         std::tuple{"Quay", Vector3(0, -100, -256), Vector3(256, 100, 0)}}) {
        SectorRecord sector;
        sector.m_Name = scene.engine.CreateHString(name);
        sector.m_BoxMin = min;
        sector.m_BoxMax = max;
        sector.m_Object = core.CreateVolume(kVolumeSector, min, max);
        scene.engine.SetObjectRecord(sector.m_Object, WorldVolumes::AddSector(sector));
    }
    PlayerClient* player = shell->GetPlayerClient();
    player->SetIntelViewActive(true);
    LSDData::SetLocalClient(0);
    const struct {
        int8_t index;
        int32_t team;
        const char* name;
        Vector3 at, forward;
        int32_t detector, mode;
    } bodies[] = {{1, 0, "Birch", Vector3(-120, 0, 90), Vector3(1, 0, 0), 0, 0},
                  {4, 0, "Elm", Vector3(60, 0, -150), Vector3(0, 0, 1), 2, 1},
                  {2, 1, "Cedar", Vector3(180, 0, 160), Vector3(-1, 0, -1), 0, 0},
                  {3, 1, "Dune", Vector3(-200, 0, -120), Vector3(0, 0, -1), 0, 0}};
    for (const auto& b : bodies) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(b.index);
        other->SetTeam(b.team);
        other->SetName(b.name);
        other->SetLifeState(3);
        other->m_hModel = core.CreatePlainObject(ObjectCreateRecord());
        scene.engine.SetObjectPos(other->m_hModel, b.at);
        other->m_ForwardVec = b.forward;
        LSDData::SetKind(b.index, b.detector);
        LSDData::SetValue(b.index, b.mode);
    }
    const Vector3 waypoints[IntelWaypoints::kCount] = {Vector3(-100, 0, 200), Vector3(150, 0, -60),
                                                       Vector3(-230, 0, -220), Vector3(20, 0, 40)};
    for (int32_t i = 0; i < IntelWaypoints::kCount; ++i) g_ClientIntelWaypoints.SetWaypoint(i, waypoints[i]);

    const int32_t w = static_cast<int32_t>(scene.width), h = static_cast<int32_t>(scene.height);
    const Rect rect{w / 8, h / 8, w * 3 / 4, h * 3 / 4};
    ViewState state;
    state.zoom = static_cast<float>(rect.h) / 264.0f;
    // The pointer on Birch.
    GuiCursor::OnMouseMove(rect.x + rect.w / 2 + static_cast<int32_t>(-60.0f * state.zoom),
                           rect.y + rect.h / 2 + static_cast<int32_t>(-45.0f * state.zoom));
    DrawHelper::FillRect(0, 0, w, h, 0, 0xff202020u);
    TacticalMapCallbacks().draw(state, rect);
}
constexpr SceneSize kWideSize[] = {{1280, 720}};

// The loading picture as the loading screen draws it, on its second frame
// (the first only places the bar): a blue band across the middle, the orange
// logo in the centre, the caption with the world's name, the bar below.
void DrawLoadingScreen(SceneContext& scene) {
    StartGui(scene);
    scene.afterPicture.push_back([] { DrawHelper::ResetLoadingState(); });
    TextureHandle band = MakeTexture(scene, LoadingScreen::kBackgroundTexture, 16, 32,
                                     std::vector<uint32_t>(16 * 32, loading::kBandColour));
    TextureHandle logo = MakeTexture(scene, LoadingScreen::kLogoTexture, loading::kLogoWidth, loading::kLogoHeight,
                                     std::vector<uint32_t>(loading::kLogoWidth * loading::kLogoHeight,
                                                           loading::kLogoColour));
    // The text as the screen keeps it: the backslash doubled, so that it shows.
    LoadingScreen screen;
    screen.SetText("worlds\\wire");
    char text[LoadingScreen::kTextSize];
    screen.GetText(text, sizeof(text));
    for (int frame = 0; frame < 2; ++frame) DrawHelper::DrawTwoStrings(text, logo, band);
}

// ---------------------------------------------------------------------------
// The scoreboard and the team roster over the HUD's shell: three teams,
// this client (index 0) on the first.

void StartTeams(SceneContext& scene, GameClientShell* shell) {
    const struct {
        const char* name;
        uint8_t won, lost;
    } teams[] = {{"Northern Watch", 3, 1}, {"Harbour Guard", 1, 3}, {"Free Company", 0, 4}};
    StatusBoard_SetTeamCount(3);
    for (int32_t id = 0; id < 3; ++id) {
        auto* team = new ClientTeam();
        team->m_TeamID = id;
        team->m_hName = g_pEngine->CreateHString(teams[id].name);
        team->m_RoundsWon = teams[id].won;
        team->m_RoundsLost = teams[id].lost;
        g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
        ++g_ClientTeamManager.m_TeamCount;
        StatusBoard_SetTeamName(id, teams[id].name);
    }
    StatusBoard_SetLocalClient(0);
    const struct {
        int8_t index;
        int32_t team, kills, deaths, ping, specialty, life;
        float health;
        const char* name;
    } players[] = {{0, 0, 7, 2, 35, 0, 3, 100.0f, "Aster"},  {1, 0, 4, 3, 60, 4, 3, 55.0f, "Birch"},
                   {4, 0, 2, 5, 80, 2, 4, 10.0f, "Elm"},     {2, 1, 6, 1, 45, 1, 3, 100.0f, "Cedar"},
                   {3, 1, 1, 6, 120, 3, 3, 100.0f, "Dune"},  {5, 2, 3, 3, 70, 5, 3, 100.0f, "Fern"},
                   {6, 2, 0, 4, 95, 6, 3, 100.0f, "Gorse"}};
    for (const auto& p : players) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(p.index);
        other->SetTeam(p.team);
        other->SetName(p.name);
        other->SetHealth(p.health);
        other->SetSpecialty(p.specialty);
        other->SetLifeState(p.life);
        other->m_Kills = p.kills;
        other->m_Deaths = p.deaths;
        other->m_Ping = static_cast<uint16_t>(p.ping);
    }
    shell->GetOtherPlayer(1)->m_ObjectiveMark = 1;
    scene.afterPicture.push_back([] {
        g_ClientTeamManager.DeleteTeams();
        StatusBoard_ResetModuleState();
    });
}

void DrawScoreboard(SceneContext& scene) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    StartTeams(scene, shell);
    StatusBoard_Show(true);
    DrawHudFrame();
}

// The roster after a round the first team won, objectives on the left and
// statistics on the right; the second page shows the third team alone.
void DrawRoster(SceneContext& scene, bool secondPage) {
    GameClientShell* shell = StartHud(scene, 0, 0);
    if (!shell) return;
    StartTeams(scene, shell);
    shell->m_pGuiManager = new GuiManager();
    shell->m_pGuiManager->m_RoundResult = 0;
    const int32_t scores[3][4] = {{13, 6, 1, 2}, {7, 12, 0, 1}, {3, 9, 2, 0}};
    for (int32_t t = 0; t < 3; ++t)
        for (int32_t i = 0; i < 4; ++i) shell->m_pGuiManager->m_TeamScores[t].values[i] = scores[t][i];
    GUI_SetScreen(kScreenTeamRoster);
    // The statistics chosen as a click chooses them: the button checked, its partner not.
    auto choose = [](int32_t value) {
        if (!g_pTeamRoster) return;
        if (RadioButton* partner = g_pTeamRoster->GetModeButton(value ^ 1)) partner->SetChecked(false);
        if (RadioButton* button = g_pTeamRoster->GetModeButton(value)) button->SetChecked(true);
        g_pTeamRoster->OnNotify(value, 0);
    };
    choose(3);
    if (secondPage && g_pTeamRoster) {
        choose(1);
        g_pTeamRoster->OnNotify(TeamRosterWidget::kFlipCommand, 0);
    }
    DrawHudFrame();
}
void DrawRosterFirst(SceneContext& scene) { DrawRoster(scene, false); }
void DrawRosterSecond(SceneContext& scene) { DrawRoster(scene, true); }
// Option pages and the host-game page

options::Drawn g_OptionsDrawn;

// A page of every common row, the pointer over the sensitivity slider with
// its tool-tip up; the items outlive the page.
void DrawOptionPage(SceneContext& scene) {
    if (!StartRoot(scene)) return;
    // On the main menu's options folder, switched to at once, below its tabs.
    GUI_SetScreen(kScreenMainMenu);
    MainMenuScreen* menu = g_pMainMenu;
    if (!menu) return;
    OpenOptions(menu);
    scene.engine.GetCore().SetTime(scene.engine.GetCore().Time() + 1.0f);
    menu->Update(menu->GetRect());
    auto* folder = dynamic_cast<TabFolder*>(menu->GetPage(MAINMENU_OPTIONS));
    if (!folder) return;
    auto items = std::make_shared<std::vector<std::unique_ptr<OptionItem>>>();
    // A page of the folder on a tab of its own, shown alone: not over the page of another tab.
    auto* page = new BaseOptionsScreen(folder, 0, nullptr);
    scene.afterPicture.push_back([page, items] {
        delete page;
        items->clear();
    });
    constexpr int32_t kSamplePage = 7;
    if (!folder->AddPage(page, "Sample", kSamplePage)) return;
    ChoosePage(folder, kSamplePage);
    auto add = [&](const char* label, const char* tip, int32_t kind, int32_t param) {
        items->push_back(std::make_unique<OptionItem>(label, tip, kind, param, 0));
        page->AddOption(items->back().get());
        return items->back().get();
    };
    add("Controls", "", OPTION_HEADING, 1);
    add("Invert the mouse", "Pushing the mouse forward looks down", OPTION_CHECKBOX, 0)->value = 1;
    OptionItem* sensitivity = add("Mouse sensitivity", "How far the view turns for a move of the mouse",
                                  OPTION_SLIDER, OPTION_FORMAT_TENTHS);
    OptionItem* detail = add("Detail", "How much the world shows", OPTION_TEXT_CHOICE, 0);
    OptionItem* name = add("Player name", "The name other players see", OPTION_TEXT, 0);
    add("Display", "", OPTION_HEADING, 1);
    OptionItem* count = add("Decals", "Marks left on walls", OPTION_SLIDER, OPTION_FORMAT_INTEGER);
    OptionItem* reset = add("", "Puts every control back as it came", OPTION_BUTTON, 0);
    page->SetSliderRange(2, 0, 50, 5);
    page->SetSliderRange(6, 0, 200, 10);
    static const char* const kDetails[] = {"Low", "Medium", "High"};
    for (int32_t i = 0; i < 3; ++i) page->SetChoiceText(3, i, kDetails[i]);
    sensitivity->value = 15;
    detail->value = 1;
    count->value = 120;
    std::snprintf(name->text, sizeof(name->text), "%s", "Aster");
    std::snprintf(reset->text, sizeof(reset->text), "%s", "Defaults");
    page->SetRect(page->GetRect());  // the rows laid out in the folder's client area
    page->LoadSettings();
    const Rect& row = page->GetControl(2)->GetRect();
    GuiCursor::SetActive(true);
    Send(os::WM_MOUSEMOVE, 0, page->GetListRect().x + 20, row.y + row.h / 2);
    page->OnHover(page->GetListRect().x + 20, row.y + row.h / 2);
    g_OptionsDrawn.hoverRow = card::Box{page->GetListRect().x, page->GetHoverRow().y, page->GetListRect().w,
                                        page->GetHoverRow().h};
    const Rect& other = page->GetControl(1)->GetRect();
    g_OptionsDrawn.otherRow = card::Box{page->GetListRect().x, other.y, page->GetListRect().w, other.h};
    const Rect& list = page->GetListRect();
    const Rect& heading = page->GetControl(0)->GetRect();
    g_OptionsDrawn.headingControls = card::Box{list.x + list.w / 2, heading.y, list.w / 2 - 8, heading.h};
    DrawFrame();
}

// The settings pages: the options folder on a tab, its inner folder on a page.
settings::Drawn g_SettingsDrawn;

void DrawSettingsPage(SceneContext& scene, int32_t tab, int32_t inner) {
    g_SettingsDrawn = {};
    // Two keys and the wheel bound, as the engine lists them.
    scene.engine.SetDeviceBindings(1, {{"W", {0}, "Keyboard"}, {"S", {1}, "Keyboard"}});
    scene.engine.SetDeviceBindings(2, {{"Z-axis", {8}, "Mouse", {{0.001f, 9999.0f}}}});
    if (!StartRoot(scene)) return;
    GUI_SetScreen(kScreenMainMenu);
    MainMenuScreen* menu = g_pMainMenu;
    if (!menu) return;
    OpenOptions(menu);
    scene.engine.GetCore().SetTime(scene.engine.GetCore().Time() + 1.0f);
    menu->Update(menu->GetRect());
    auto* options = dynamic_cast<TabFolder*>(menu->GetPage(MAINMENU_OPTIONS));
    if (!options) return;
    ChoosePage(options, tab);
    Widget* page = options->GetPage(tab);
    auto* folder = dynamic_cast<TabFolder*>(page);
    if (folder && inner >= 0) {
        ChoosePage(folder, inner);
        page = folder->GetPage(inner);
    } else if (auto* panel = dynamic_cast<SoundOptionsPanel*>(page)) {
        page = panel->GetScreen();
    }
    if (MainMenuBar* bar = menu->GetMenuBar())
        for (int32_t i = 0; i < 3; ++i)
            if (const Widget* radio = bar->GetRadio(i)) g_SettingsDrawn.menuRadios[i] = BoxOf(radio->GetRect());
    auto strip = [](TabFolder* of, int32_t shown, settings::Strip* out) {
        TabHeader* header = of ? of->GetHeader() : nullptr;
        if (!header) return;
        out->count = std::min<int32_t>(header->GetTabCount(), 8);
        for (int32_t i = 0; i < out->count; ++i)
            if (const Widget* button = header->GetTab(i)) out->tabs[i] = BoxOf(button->GetRect());
        out->shown = header->FindTab(shown);
    };
    strip(options, tab, &g_SettingsDrawn.outer);
    if (folder && inner >= 0) strip(folder, inner, &g_SettingsDrawn.inner);
    if (auto* list = dynamic_cast<BaseOptionsScreen*>(page)) {
        const Rect& r = list->GetListRect();
        g_SettingsDrawn.list = card::Box{r.x, r.y, r.w, r.h};
    }
    if (auto* hud = dynamic_cast<HudOptionsScreen*>(page)) {
        // No profile here: a green crosshair and a half-solid HUD put in by hand.
        const int32_t values[][2] = {{HudOptionsScreen::kHudAlpha, 128}, {HudOptionsScreen::kGreen, 255},
                                     {HudOptionsScreen::kAlpha, 255}};
        for (const auto& [row, value] : values) hud->GetItem(row)->value = value;
        hud->BaseOptionsScreen::LoadSettings();
        const Rect box = hud->PreviewBox();
        g_SettingsDrawn.preview = card::Box{box.x, box.y, box.w, box.h};
    }
    for (int32_t i = 0; i < KeyBindRegistry::Count(); ++i)
        if (const KeyBindWidget* cell = KeyBindRegistry::Get(i); cell && cell->IsVisible() && cell->GetRangeLow() > 0.0f)
            g_SettingsDrawn.wheelCell = BoxOf(cell->GetRect());
    DrawFrame();
}
void DrawSettingsPlayer(SceneContext& scene) { DrawSettingsPage(scene, 0, GameOptionsFolder::kPlayer); }
void DrawSettingsHud(SceneContext& scene) { DrawSettingsPage(scene, 0, GameOptionsFolder::kHud); }
void DrawSettingsGame(SceneContext& scene) { DrawSettingsPage(scene, 0, GameOptionsFolder::kGame); }
void DrawSettingsKeys0(SceneContext& scene) { DrawSettingsPage(scene, 1, 0); }
void DrawSettingsKeys1(SceneContext& scene) { DrawSettingsPage(scene, 1, 1); }
void DrawSettingsKeys2(SceneContext& scene) { DrawSettingsPage(scene, 1, 2); }
void DrawSettingsKeys3(SceneContext& scene) { DrawSettingsPage(scene, 1, 3); }
void DrawSettingsMouse(SceneContext& scene) { DrawSettingsPage(scene, 1, ControlsFolder::kMousePage); }
void DrawSettingsSound(SceneContext& scene) { DrawSettingsPage(scene, 3, -1); }

// The page as the multiplayer folder shows it, over the whole canvas.
HostGamePage* StartHostPage(SceneContext& scene) {
    ClientServerOptions().Load();
    if (!StartRoot(scene)) return nullptr;
    GUI_SetScreen(kScreenMainMenu);
    MainMenuScreen* menu = g_pMainMenu;
    if (!menu || !menu->GetGameModes() || !menu->GetMultiplayer()) return nullptr;
    ChoosePage(menu->GetGameModes(), GameModeFolder::kMultiplayer);
    ChoosePage(menu->GetMultiplayer(), MultiplayerFolder::kHostGame);
    scene.engine.GetCore().SetTime(10.5f);
    return dynamic_cast<HostGamePage*>(menu->GetMultiplayer()->GetPage(MultiplayerFolder::kHostGame));
}

// A server password typed in: drawn as stars.
void DrawHostGamePage(SceneContext& scene) {
    if (!StartHostPage(scene)) return;
    ClientServerOptions().SetServerPassword("sesame");
    DrawFrame();
}

// Worlds in the game folder, the default rotation, its third row selected.
void DrawHostMapsDialog(SceneContext& scene) {
    std::error_code ec;
    std::filesystem::create_directories("kestrane/worlds", ec);
    for (const char* world : {"antarctica", "Bay", "chechnya", "dam", "lima", "USA"})
        std::fclose(std::fopen((std::string("kestrane/worlds/") + world + ".dat").c_str(), "wb"));
    HostGamePage* page = StartHostPage(scene);
    if (!page) return;
    page->GetOptions()->OnNotify(BaseOptionsScreen::kFirstControlId + HostOptionsScreen::kMapsButton, 0);
    HostMapsDialog* dialog = page->GetOptions()->GetMapsDialog();
    if (!dialog) return;
    dialog->GetRotation()->OnRowClicked(2, 0, 0, 0);
    DrawFrame();
}

// ---------------------------------------------------------------------------
// The display option pages

display::Drawn g_DisplayDrawn;

// Two renderers in two depths at the scene's sizes, the current one named.
void SetNamedModes(SceneContext& scene) {
    std::vector<RenderMode> modes;
    for (const char* renderer : {"Stand-in renderer", "Software"})
        for (uint32_t bits : {16u, 32u})
            for (const SceneSize& size : kDefaultSizes) {
                RenderMode mode;
                std::snprintf(mode.m_Renderer, sizeof(mode.m_Renderer), "%s", renderer);
                std::snprintf(mode.m_Description, sizeof(mode.m_Description), "%s", "Headless");
                mode.m_Width = size.width;
                mode.m_Height = size.height;
                mode.m_BitDepth = bits;
                modes.push_back(mode);
            }
    RenderMode current = modes[0];
    current.m_Width = scene.width;
    current.m_Height = scene.height;
    current.m_BitDepth = 32;
    modes.push_back(current);
    scene.engine.SetRenderModes(modes);
    scene.engine.SetRenderMode(&current);
}

// A page of the display tab in the main menu's options, its first row hovered.
void DrawDisplayPage(SceneContext& scene, int32_t page) {
    SetNamedModes(scene);
    if (!StartRoot(scene)) return;
    GUI_SetScreen(kScreenMainMenu);
    MainMenuScreen* menu = g_pMainMenu;
    if (!menu) return;
    OpenOptions(menu);
    auto* options = dynamic_cast<TabFolder*>(menu->GetPage(MAINMENU_OPTIONS));
    if (!options) return;
    // Through the strips, so that the selected tabs show as selected.
    if (TabHeader* header = options->GetHeader()) header->SelectTab(2);
    auto* folder = dynamic_cast<DisplayFolder*>(options->GetPage(2));
    if (!folder) return;
    if (TabHeader* header = folder->GetHeader()) header->SelectTab(page);
    scene.engine.GetCore().SetTime(scene.engine.GetCore().Time() + 1.0f);
    menu->Update(menu->GetRect());
    auto* shown = dynamic_cast<BaseOptionsScreen*>(folder->GetPage(page));
    if (!shown || !shown->GetControl(0)) return;
    const Rect& row = shown->GetControl(0)->GetRect();
    GuiCursor::SetActive(true);
    Send(os::WM_MOUSEMOVE, 0, shown->GetListRect().x + 20, row.y + row.h / 2);
    shown->OnHover(shown->GetListRect().x + 20, row.y + row.h / 2);
    g_DisplayDrawn.hoverRow = card::Box{shown->GetListRect().x, shown->GetHoverRow().y, shown->GetListRect().w,
                                        shown->GetHoverRow().h};
    DrawFrame();
}
void DrawDisplayModePage(SceneContext& scene) { DrawDisplayPage(scene, DisplayFolder::kDisplay); }
void DrawTextureDetailPage(SceneContext& scene) { DrawDisplayPage(scene, DisplayFolder::kTexture); }
void DrawTextureQualityPage(SceneContext& scene) { DrawDisplayPage(scene, DisplayFolder::kQuality); }

// ---------------------------------------------------------------------------
// The missions page

missions::Drawn g_MissionsDrawn;

void DrawMissionsPage(SceneContext& scene) {
    WidgetManager* manager = StartWidgets(scene);
    scene.engine.GetCore().SetVar("sp_completed", "0");
    const Rect screen{0, 0, static_cast<int32_t>(scene.width), static_cast<int32_t>(scene.height)};
    auto* folder = new SinglePlayerFolder(manager, WIDGET_VISIBLE | WIDGET_ENABLED, &screen);
    folder->Layout(screen);
    if (SinglePlayerPage* page = g_pSinglePlayerPage) {
        ListBox* list = page->GetList();
        Rect body;
        list->GetBodyRect(&body);
        const int32_t titleX = body.x + list->GetColumnWidth(0) + list->GetColumnWidth(1);
        const int32_t statusX = titleX + list->GetColumnWidth(2);
        for (int32_t i = 0; i < missions::kRows; ++i) {
            const int32_t y = body.y + i * page->GetRowHeight();
            g_MissionsDrawn.titleCells[i] = card::Box{titleX, y, list->GetColumnWidth(2), page->GetRowHeight()};
            g_MissionsDrawn.statusCells[i] = card::Box{statusX, y, list->GetColumnWidth(3), page->GetRowHeight()};
        }
    }
    manager->Update();
    manager->Draw();
}

// ---------------------------------------------------------------------------
// The in-game menu's briefing, the escape menu and the inventory pie

ingame::Drawn g_InGameDrawn;

// The team briefing of a team without diagrams: two faint boxes beside the text.
void DrawTeamBriefing(SceneContext& scene) {
    if (!StartMenu(scene, kGameModeJoin)) return;
    if (ClientTeam* team = g_ClientTeamManager.FindTeam(0)) {
        team->m_hBriefing = scene.engine.CreateHString(
            "Hold the pass until the convoy is through. The convoy comes from the north at first light; "
            "the enemy holds the ridge to the east.");
        team->m_hCaption1 = scene.engine.CreateHString("The pass from the north.");
        team->m_hCaption2 = scene.engine.CreateHString("The ridge.");
    }
    g_pInGameMenu->SetTeam(0);
    g_pInGameMenu->GotoPage(PAGE_TEAM_BRIEFING);
    if (auto* page = static_cast<TeamBriefWidget*>(g_pInGameMenu->GetPage(PAGE_TEAM_BRIEFING))) {
        const BriefingLayout& layout = page->GetLayout();
        g_InGameDrawn.pictures[0] = card::Box{layout.picture1.x, layout.picture1.y, layout.picture1.w, layout.picture1.h};
        g_InGameDrawn.pictures[1] = card::Box{layout.picture2.x, layout.picture2.y, layout.picture2.w, layout.picture2.h};
    }
    DrawFrame();
}

// The escape menu opened over the front end or the in-game menu, connected
// or not; `hover` points at a row.
void DrawEscapeMenu(SceneContext& scene, bool connected, bool inGame, int32_t hover) {
    if (inGame ? !StartMenu(scene, kGameModeJoin) : !StartRoot(scene)) return;
    scene.engine.SetConnected(connected);
    GUI_ToggleEscapeMenu();
    EscapeMenu* menu = g_pDesktop->GetEscapeMenu();
    if (!menu) return;
    // In game without a connection the menu reports the state it was built for.
    if (inGame && !connected) scene.engine.GetCore().ClearErrors();
    Rect client;
    menu->GetClientRect(&client);
    g_InGameDrawn.escapeClient = card::Box{client.x, client.y, client.w, client.h};
    g_InGameDrawn.hoverRow = card::Box{};
    if (hover >= 0) {
        menu->OnLButtonDown(0, menu->GetTextX(), menu->GetRowTop(hover) + 1);
        g_InGameDrawn.hoverRow = card::Box{client.x, menu->GetRowTop(hover), client.w, menu->GetRowHeight()};
    }
    DrawFrame();
}
void DrawEscapeFrontEnd(SceneContext& scene) { DrawEscapeMenu(scene, false, false, -1); }
void DrawEscapeConnectedFrontEnd(SceneContext& scene) { DrawEscapeMenu(scene, true, false, -1); }
void DrawEscapeInGame(SceneContext& scene) { DrawEscapeMenu(scene, true, true, 2); }
void DrawEscapeInGameOffline(SceneContext& scene) { DrawEscapeMenu(scene, false, true, -1); }

// The pie over the playing HUD with the pointer straight above the centre: the secondary weapon lit.
void DrawInventoryPie(SceneContext& scene) {
    if (!StartHud(scene, 0, 0) || !g_pInventoryPie) return;
    g_pInventoryPie->Show();
    const PieGeometry& g = g_pInventoryPie->GetGeometry();
    const int32_t cx = static_cast<int32_t>(g.centreX), cy = static_cast<int32_t>(g.centreY);
    g_pInventoryPie->OnMouseMove(0, cx, cy - 100);
    g_InGameDrawn.pieX = cx;
    g_InGameDrawn.pieY = cy;
    g_InGameDrawn.pieRx = g_GuiCanvas.screenWidth / 3;
    g_InGameDrawn.pieRy = g_GuiCanvas.screenHeight / 3;
    g_InGameDrawn.hoverSlot = g.hoverSlot;
    DrawHudFrame();
}

constexpr SceneEntry kScenes[] = {
    {"primitives", DrawPrimitives},
    {"test_card", DrawTestCard},
    {"widgets", DrawWidgets},
    {"buttons", DrawButtons},
    {"popup_menu", DrawPopup},
    {"tabs", DrawTabs},
    {"list", DrawList},
    {"console_prompt", DrawConsolePrompt},
    {"dialog", DrawDialogPlain},
    {"dialog_focused", DrawDialogFocused},
    {"letterbox_start", DrawLetterboxStart},
    {"letterbox_later", DrawLetterboxLater},
    {"yes_no_box", DrawYesNoBox},
    {"tool_tip", DrawToolTip},
    {"team_page", DrawTeamPage},
    {"specialty_page", DrawSpecialtyPage},
    {"server_browser", DrawBrowser},
    {"server_details", DrawDetailsDialog},
    {"hud_playing", DrawHudPlaying, kHudSizes},
    {"hud_spectating", DrawHudSpectating, kHudSizes},
    {"hud_dead", DrawHudDead, kHudSizes},
    {"hud_scope", DrawHudScope, kHudSizes},
    {"hud_goggles", DrawHudGoggles, kHudSizes},
    {"hud_editing", DrawHudEditing, kWideSize},
    {"hud_gas", DrawHudGas, kHudSizes},
    {"hud_wedges", DrawHudWedges, kHudSizes},
    {"hud_flash", DrawHudFlash, kHudSizes},
    {"night_vision", DrawNightVision, kHudSizes},
    {"vision_night_overlay", DrawVisionNight, kHudSizes},
    {"vision_gas_overlay", DrawVisionGas, kHudSizes},
    {"loading_screen", DrawLoadingScreen},
    {"intel_screen", DrawIntelScreen, kHudSizes},
    {"scoreboard", DrawScoreboard, kHudSizes},
    {"team_roster", DrawRosterFirst, kHudSizes},
    {"team_roster_page2", DrawRosterSecond, kHudSizes},
    {"tactical_map", DrawTacticalMap, kHudSizes},
    {"key_cells", DrawKeyCells},
    {"option_page", DrawOptionPage},
    {"host_game_page", DrawHostGamePage},
    {"host_maps_dialog", DrawHostMapsDialog},
    {"player_info", DrawPlayerInfo, kHudSizes},
    {"vote_map_panel", DrawVoteMapPanel, kHudSizes},
    {"vote_kick_panel", DrawVoteKickPanel, kHudSizes},
    {"missions_page", DrawMissionsPage},
    {"splash", DrawSplash},
    {"title_screen", DrawTitleScreen},
    {"main_menu_single_player", DrawMainMenuSinglePlayer},
    {"main_menu_multiplayer", DrawMainMenuMultiplayer},
    {"main_menu_options", DrawMainMenuOptions},
    {"about_box", DrawAboutBox},
    {"team_briefing", DrawTeamBriefing},
    {"escape_menu_front_end", DrawEscapeFrontEnd},
    {"escape_menu_connected_front_end", DrawEscapeConnectedFrontEnd},
    {"escape_menu_in_game", DrawEscapeInGame},
    {"escape_menu_in_game_offline", DrawEscapeInGameOffline},
    {"inventory_pie", DrawInventoryPie, kHudSizes},
    {"display_mode_page", DrawDisplayModePage},
    {"texture_detail_page", DrawTextureDetailPage},
    {"texture_quality_page", DrawTextureQualityPage},
    {"settings_player", DrawSettingsPlayer},
    {"settings_hud", DrawSettingsHud},
    {"settings_game", DrawSettingsGame},
    {"settings_keys_movement", DrawSettingsKeys0},
    {"settings_keys_actions", DrawSettingsKeys1},
    {"settings_keys_items", DrawSettingsKeys2},
    {"settings_keys_general", DrawSettingsKeys3},
    {"settings_mouse", DrawSettingsMouse},
    {"settings_sound", DrawSettingsSound},
    {"equipment_page", DrawEquipmentPage, kHudSizes},
};

}  // namespace

std::span<const SceneEntry> Scenes() { return kScenes; }

const browser::Drawn& browser::LastDrawn() { return g_BrowserDrawn; }
const options::Drawn& options::LastDrawn() { return g_OptionsDrawn; }
const settings::Drawn& settings::LastDrawn() { return g_SettingsDrawn; }
const missions::Drawn& missions::LastDrawn() { return g_MissionsDrawn; }
const frontend::Drawn& frontend::LastDrawn() { return g_FrontEndDrawn; }
const ingame::Drawn& ingame::LastDrawn() { return g_InGameDrawn; }
const display::Drawn& display::LastDrawn() { return g_DisplayDrawn; }
std::vector<RenderMode> ModesOf(const SceneEntry& scene) {
    std::vector<RenderMode> modes;
    for (const SceneSize& size : scene.sizes.empty() ? std::span<const SceneSize>(kDefaultSizes) : scene.sizes) {
        RenderMode mode;
        mode.m_Width = size.width;
        mode.m_Height = size.height;
        mode.m_BitDepth = 32;
        modes.push_back(mode);
    }
    return modes;
}

const SceneEntry* FindScene(const std::string& name) {
    for (const SceneEntry& entry : kScenes)
        if (name == entry.name) return &entry;
    return nullptr;
}

std::vector<std::string> RenderScene(const SceneEntry& entry, const RenderMode& mode,
                                     const std::vector<RenderMode>& modes, const std::string& data,
                                     standin::SoftwareCanvas* canvas) {
    // The client reads and writes files in the working folder, which is the
    // game folder: a scene runs in a scratch copy of it, so that what its
    // client writes (the shell saves the server settings when it goes, the HUD
    // its layout) never lands in the game folder read from.
    std::error_code ec;
    const std::filesystem::path started = std::filesystem::current_path(ec);
    std::string scratch = (std::filesystem::temp_directory_path(ec) / "kn_snapshot_XXXXXX").string();
    const bool haveScratch = mkdtemp(scratch.data()) != nullptr;
    const std::filesystem::path root =
        haveScratch ? std::filesystem::path(scratch) / "game" : std::filesystem::path("/nonexistent");
    if (haveScratch) std::filesystem::copy(std::filesystem::absolute(data, ec), root,
                                           std::filesystem::copy_options::recursive, ec);
    std::filesystem::current_path(root, ec);
    standin::ClientEngine engine;
    engine.GetCore().SetDataRoot(root.string());
    engine.GetCore().SetWriteRoot(root.string());
    // The item names the preview models load.
    std::map<int32_t, std::string> strings;
    std::vector<std::string> problems;
    os::LoadStringTable((root / "strings.txt").string(), &strings, &problems);
    for (const auto& [id, text] : strings) engine.GetCore().SetStringResource(id, text);
    engine.SetRenderModes(modes);
    engine.SetRenderMode(&mode);
    BindEngineInterfaces(&engine);
    SceneContext scene{engine, mode.m_Width, mode.m_Height, {}, {}};
    engine.ClearBuffers(nullptr, 0, nullptr);
    engine.BeginFrame3D();
    entry.draw(scene);
    engine.EndFrame3D(1);
    engine.PresentFrame(0);
    standin::ReplayLastFrame(engine, canvas);
    for (auto step = scene.afterPicture.rbegin(); step != scene.afterPicture.rend(); ++step) (*step)();
    for (TextureHandle texture : scene.textures) g_pEngineTexture->ReleaseTexture(texture);
    BindEngineInterfaces(nullptr);
    std::filesystem::current_path(started, ec);
    if (haveScratch) std::filesystem::remove_all(scratch, ec);
    std::vector<std::string> errors;
    for (const standin::ReportedError& error : engine.GetCore().Errors()) errors.push_back(error.text);
    return errors;
}

}  // namespace snapshot
