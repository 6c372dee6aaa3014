// The tactical map through its view callbacks, on a view of its own: the
// blueprint's placement, the markers, tooltips and waypoints on the draw log,
// panning and zooming, and the waypoint messages clicks send; its pop-ups on
// the intelligence screen, observer mode, and clicks through the game window.
#include "clientshell/gui_tacmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clientshell/client_records.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_view.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/status_board.h"
#include "clientshell/world_entry.h"
#include "common/world_volumes.h"
#include "platform/os/os_windows.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/hud_fixture.h"

namespace gui_tacmap_test {

using gui_draw_lines::Fill;
using gui_draw_lines::Lines;
using gui_draw_lines::QuadLine;
using gui_draw_lines::Text;

constexpr uint32_t kTile = 30, kSky = 33;
constexpr int32_t kSpecialtyIntel = 7;
constexpr uint32_t kWhite = 0xffffffffu, kMagenta = 0xffff00ffu;
// The view's rect; the map draws inside it, 4 pixels in, around the same centre.
constexpr Rect kViewRect{100, 50, 408, 308};
constexpr Rect kMapRect{104, 54, 400, 300};
constexpr int32_t kCentreX = 304, kCentreY = 204;

class TacMapTest : public kntest::HudPlayerTest {
public:
    void SetUp() override {
        kntest::HudPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        LSDData::SetLocalClient(0);
        own->SetSpecialty(kSpecialtyIntel);
        // Ground under an open sky: the officer's detector finds every player.
        core().AddBox(Vector3(-20000, -20, -20000), Vector3(20000, -10, 20000), kTile);
        const PolyHandle sky = core().AddBox(Vector3(-20000, 3000, -20000), Vector3(20000, 3100, 20000), kSky);
        core().SetPolySky(sky, true);
        shell->m_FrameTime = 0.0f;
        g_ClientIntelWaypoints.Clear();
        g_BlueprintSource = BlueprintSource();
        TacticalMap_LoadBlueprint();
        view = new ::View(g_pDesktop, 0);
        view->SetRect(kViewRect);
        state.owner = view;
        Callbacks().enter(state);
        engine.ClearClientMessages();
        engine.ClearDrawLog();
        core().ClearErrors();
    }
    void TearDown() override {
        gui_draw_lines::TextTrace::Stop();
        TacticalMap_ReleaseBlueprint();
        g_BlueprintSource = BlueprintSource();
        g_ClientIntelWaypoints.Clear();
        WorldVolumes::Reset();
        kntest::HudPlayerTest::TearDown();
    }

    static const ViewModeCallbacks& Callbacks() { return TacticalMapCallbacks(); }

    // A remote player standing at (x, z), facing along `forward`.
    OtherPlayerClient* AddBody(int index, int team, float x, float z, const char* name = nullptr,
                               Vector3 forward = Vector3(0, 0, 1)) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(static_cast<int8_t>(index));
        other->SetTeam(team);
        other->SetLifeState(3);
        if (name) other->SetName(name);
        ObjectCreateRecord record;
        other->m_hModel = core().CreatePlainObject(record);
        g_pEngine->SetObjectPos(other->m_hModel, Vector3(x, 0, z));
        g_pEnginePhysics->SetObjectDims(other->m_hModel, Vector3(16, 50, 16));
        other->m_ForwardVec = forward;
        return other;
    }
    // A named sector over the box, registered as the level's volumes are.
    SectorRecord* AddSector(const char* name, const Vector3& min, const Vector3& max) {
        SectorRecord record;
        record.m_Name = engine.CreateHString(name);
        record.m_BoxMin = min;
        record.m_BoxMax = max;
        record.m_Object = core().CreateVolume(kVolumeSector, min, max);
        g_pEngine->SetObjectPos(record.m_Object, (min + max) * 0.5f);
        SectorRecord* registered = WorldVolumes::AddSector(record);
        engine.SetObjectRecord(record.m_Object, registered);
        return registered;
    }
    void SetWaypoint(int index, const Vector3& at) { g_ClientIntelWaypoints.SetWaypoint(index, at); }

    // One draw of the map into its rect, as lines.
    Lines Draw() {
        engine.ClearDrawLog();
        gui_draw_lines::TextTrace::Start(&engine);
        Callbacks().draw(state, kMapRect);
        Lines lines = gui_draw_lines::Describe(engine);
        gui_draw_lines::TextTrace::Stop();
        return lines;
    }
    // The world point's place on the map (no pan, zoom 1, scale 1).
    static int32_t SX(float x) { return kCentreX + static_cast<int32_t>(x); }
    static int32_t SY(float z) { return kCentreY + static_cast<int32_t>(-z); }

    std::string Marker(int32_t sub, float x, float z, float angle, uint32_t colour) const {
        const Subtexture& s = GetSubtexture(sub);
        Quad quad;
        quad.SetRotated(&s, Rect{SX(x) - s.w / 2, SY(z) - s.h / 2, s.w, s.h}, angle);
        return QuadLine(engine.TextureName(s.texture), quad.quad.v[0].x, quad.quad.v[0].y, quad.quad.v[2].x,
                        quad.quad.v[2].y, quad.quad.v[0].u, quad.quad.v[0].v, quad.quad.v[2].u, quad.quad.v[2].v,
                        colour);
    }
    std::vector<std::vector<uint8_t>> SentBytes(uint8_t id) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& message : Sent(id)) {
            EXPECT_EQ(message.flags, 131u);
            out.push_back(message.bytes);
        }
        return out;
    }
    std::vector<uint8_t> WaypointBytes(const Vector3& at) { return Bytes().V(at).Get(); }

    ::View* view = nullptr;
    ViewState state;  // the map's own, beside the view's
};

TEST_F(TacMapTest, TheBlueprintIsPlacedByTheLevelsValues) {
    engine.SetTextureFails("maps/broken.dtx", true);
    struct Case {
        const char* name;
        const char* texture;
        float posX, posZ, originX, originY, scaleX, scaleY;
        Lines picture;  // the quad, or nothing
        size_t errors;
    };
    // A 256 x 128 picture: its origin pixel lies on the object's position.
    const Case cases[] = {
        {"scaled by 2", "maps/plan.dtx", 100, 50, 64, 32, 2, 2,
         {QuadLine("maps/plan.dtx", 440, 72, 696, 200, 0, 0, 1, 1, kWhite)}, 0},
        {"a scale of 0 means 1", "maps/plan.dtx", 0, 0, 128, 64, 0, 0,
         {QuadLine("maps/plan.dtx", 176, 140, 432, 268, 0, 0, 1, 1, kWhite)}, 0},
        {"no picture named", "", 0, 0, 0, 0, 1, 1, {}, 0},
        {"a picture that does not load", "maps/broken.dtx", 0, 0, 0, 0, 1, 1, {}, 1},
    };
    engine.SetTextureInfo("maps/plan.dtx", 256, 128, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearErrors();
        BlueprintSource& source = g_BlueprintSource;
        std::snprintf(source.texture, sizeof(source.texture), "%s", c.texture);
        source.posX = c.posX;
        source.posZ = c.posZ;
        source.originX = c.originX;
        source.originY = c.originY;
        source.scaleX = c.scaleX;
        source.scaleY = c.scaleY;
        TacticalMap_LoadBlueprint();
        Callbacks().enter(state);
        const Lines lines = Draw();
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines[0], Fill(104, 54, 400, 300, 0xff000000u));
        EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), c.picture);
        ASSERT_EQ(core().Errors().size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(core().Errors()[0].text, "LoadBlueprint: Couldn't load texture \"maps/broken.dtx\"\n");
            EXPECT_EQ(core().Errors()[0].file, "clientshell\\gui_intelhud");
        }
        // The view takes the picture's size, 16 x 16 without one.
        EXPECT_EQ(state.blueprintW, c.picture.empty() ? 16.0f : 256.0f);
        EXPECT_EQ(state.blueprintH, c.picture.empty() ? 16.0f : 128.0f);
    }
}

TEST_F(TacMapTest, EveryShowLoadsThePictureAndEveryHideReleasesIt) {
    std::snprintf(g_BlueprintSource.texture, sizeof(g_BlueprintSource.texture), "maps/plan.dtx");
    const size_t before = engine.LiveTextureCount();
    TacticalMap_LoadBlueprint();
    TacticalMap_LoadBlueprint();  // shown again without a hide
    EXPECT_EQ(engine.LiveTextureCount(), before + 1);
    TacticalMap_ReleaseBlueprint();
    TacticalMap_ReleaseBlueprint();
    EXPECT_EQ(engine.LiveTextureCount(), before);
}

TEST_F(TacMapTest, DrawingIsBoundToTheViewsCamera) {
    state.camera = core().CreatePlainObject(ObjectCreateRecord());
    Draw();
    std::vector<std::string> binding;
    for (const standin::DrawCall& call : engine.DrawLog()) {
        if (call.op == "SetCamera") binding.push_back(call.object == state.camera ? "camera" : call.object ? "?" : "none");
        if (call.op == "SetTestMode") binding.push_back("test " + std::to_string(call.values.at(0)));
    }
    EXPECT_EQ(binding, (std::vector<std::string>{"camera", "test 2", "none", "test 0"}));
}

TEST_F(TacMapTest, MarkersShowWhatTheDetectorFoundTurnedToTheirView) {
    const float kHalfPi = 1.5707964f;
    AddBody(3, 1, 50, 20, "Ann", Vector3(1, 0, 0));
    AddBody(4, 0, -100, -40);                   // an enemy
    AddBody(5, -1, 30, 100);                    // no team
    AddBody(6, 1, 0, -80, "Bob");               // a team-mate with his detector put away
    AddBody(7, 1, 80, 0, "Cid");                // holding it in the narrowest mode
    AddBody(8, 1, 900, 0, "Far");               // found, but beyond the view's edge
    AddBody(9, 0, -60, 60);                     // an enemy holding a detector
    LSDData::SetKind(6, 1);
    LSDData::SetKind(7, 2);
    LSDData::SetValue(7, 2);
    LSDData::SetKind(9, 2);
    const Lines lines = Draw();
    const Lines expected = {
        Fill(104, 54, 400, 300, 0xff000000u),
        Marker(SUB_IO_PLAYER, 50, 20, -kHalfPi, 0xff00ff00u),
        Marker(SUB_IO_PLAYER, -100, -40, -0.0f, 0xffff0000u),
        Marker(SUB_IO_PLAYER, 30, 100, -0.0f, 0xffffff00u),
        Marker(SUB_IO_RECON360, 0, -80, -0.0f, 0xff00ff00u),
        Marker(SUB_IO_RECON90, 80, 0, -0.0f, 0xff00ff00u),
        Marker(SUB_IO_PLAYER, -60, 60, -0.0f, 0xffff0000u),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(TacMapTest, TooltipsNamePlayersUnderThePointerAndTheirSector) {
    AddSector("Bridge", Vector3(0, -100, 0), Vector3(100, 100, 100));
    AddBody(3, 1, 50, 20, "Ann");  // on the bridge
    AddBody(4, 0, 54, 22);         // an enemy beside her, nameless, on the same bridge
    AddBody(5, 1, -50, -20, "Bob");
    const int32_t f = g_pBodyFont->GetHeight();
    const int32_t mx = 3, my = 3, offset = 20;  // a 640 x 480 canvas
    auto Box = [&](const char* name, const char* place, int32_t x, int32_t y) {
        const int32_t w = std::max(g_pBodyFont->GetTextWidth(name), g_pBodyFont->GetTextWidth(place)) + 2 * mx;
        return Lines{Fill(x, y, w, 2 * (f + my), 0xaa000000u),
                     Text(name, x + mx, y + my, w - 2 * mx, f, kWhite, TEXT_VCENTER | TEXT_RAW),
                     Text(place, x + mx, y + my + f, w - 2 * mx, f, 0xffc8c800u, 4)};
    };
    struct Case {
        const char* name;
        int32_t cursorX, cursorY;
        std::vector<Lines> boxes;
    };
    const int32_t ax = SX(50), ay = SY(20);
    const int32_t step = 2 * (f + my) + my;
    const Case cases[] = {
        {"over nobody", ax, ay + 30, {}},
        {"over one player", SX(-50), SY(-20), {Box("Bob", "???", SX(-50) + offset, SY(-20))}},
        {"over two players, one box under the other", ax + 2, ay,
         {Box("Ann", "Bridge", ax + 2 + offset, ay), Box("???", "Bridge", ax + 2 + offset, ay + step)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiCursor::OnMouseMove(c.cursorX, c.cursorY);
        const Lines lines = Draw();
        Lines tips;
        for (const std::string& line : lines)
            if (line.rfind("fill", 0) == 0 || line.rfind("text", 0) == 0) tips.push_back(line);
        Lines expected = {Fill(104, 54, 400, 300, 0xff000000u)};
        for (const Lines& box : c.boxes) expected.insert(expected.end(), box.begin(), box.end());
        EXPECT_EQ(tips, expected);
    }
    // A box that would start past the view's right edge is left out.
    AddBody(6, 1, 190, 0, "Edge");
    GuiCursor::OnMouseMove(SX(190), SY(0));
    Lines texts;
    for (const std::string& line : Draw())
        if (line.rfind("text", 0) == 0) texts.push_back(line);
    EXPECT_EQ(texts, Lines{});
    // A marker beyond the view's top edge, the pointer on it above the map:
    // the box would reach down into the map, but nobody there is under the pointer.
    const int32_t above = kMapRect.y - GetSubtexture(SUB_IO_PLAYER).h;
    AddBody(7, 0, 0, static_cast<float>(kCentreY - above), "Hidden");
    GuiCursor::OnMouseMove(SX(0), above);
    texts.clear();
    for (const std::string& line : Draw())
        if (line.rfind("text", 0) == 0) texts.push_back(line);
    EXPECT_EQ(texts, Lines{});
}

// A name shows as the player chose it: its box is as wide as every character
// and the backslashes are glyphs. Read as codes, "\2Ann\x" showed as a blue
// "Ann" in a box measured without them.
TEST_F(TacMapTest, TooltipNamesShowTheirBackslashes) {
    const char* name = "\\2Ann\\x";
    AddBody(3, 1, -50, -20, name);
    GuiCursor::OnMouseMove(SX(-50), SY(-20));
    const int32_t mx = 3, my = 3, f = g_pBodyFont->GetHeight();
    const int32_t w = std::max(RawTextWidth(*g_pBodyFont, name), g_pBodyFont->GetTextWidth("???")) + 2 * mx;
    const int32_t x = SX(-50) + 20, y = SY(-20);
    Lines tip;
    for (const std::string& line : Draw())
        if (line.rfind("fill", 0) == 0 || line.rfind("text", 0) == 0) tip.push_back(line);
    EXPECT_EQ(tip, (Lines{Fill(104, 54, 400, 300, 0xff000000u), Fill(x, y, w, 2 * (f + my), 0xaa000000u),
                          Text(name, x + mx, y + my, w - 2 * mx, f, kWhite, TEXT_VCENTER | TEXT_RAW),
                          Text("???", x + mx, y + my + f, w - 2 * mx, f, 0xffc8c800u, TEXT_VCENTER)}));
    // The name's glyphs come first, all white.
    const gui_draw_lines::DrawnGlyphs glyphs = gui_draw_lines::Glyphs(engine);
    const size_t n = std::strlen(name);
    ASSERT_GE(glyphs.text.size(), n) << glyphs.text;
    EXPECT_EQ(glyphs.text.substr(0, n), name);
    EXPECT_EQ(std::vector<uint32_t>(glyphs.colours.begin(), glyphs.colours.begin() + static_cast<std::ptrdiff_t>(n)),
              std::vector<uint32_t>(n, kWhite));
}

TEST_F(TacMapTest, AllFourWaypointsWithTheirSectorNames) {
    AddSector("Roof", Vector3(0, -100, 0), Vector3(100, 100, 100));
    SetWaypoint(0, Vector3(50, 0, 50));     // in the sector
    SetWaypoint(1, Vector3(-80, 0, 10));
    SetWaypoint(2, Vector3(0, 0, -120));
    SetWaypoint(3, Vector3(5000, 0, 0));    // off the view: not drawn
    const int32_t w = 11, h = 11, gap = 2;  // a 640 x 480 canvas
    auto Waypoint = [&](const char* number, const char* label, float x, float z) {
        const int32_t bx = SX(x) - w / 2, by = SY(z) - h / 2;
        return Lines{Text(number, bx, by, w, h, kMagenta, 5),
                     Text(label, bx + w + gap, by, g_pBodyFont->GetTextWidth(label), h, kMagenta, 4)};
    };
    Lines expected = {Fill(104, 54, 400, 300, 0xff000000u)};
    for (const Lines& part : {Waypoint("1", "Roof", 50, 50), Waypoint("2", "", -80, 10), Waypoint("3", "", 0, -120)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Draw(), expected);
}

TEST_F(TacMapTest, ADragOfMoreThanThreePixelsPansAndZoomStaysWithinItsLimits) {
    struct Drag {
        const char* name;
        int32_t dx, dy;
        float zoom;
        float panX, panY;
    };
    const Drag drags[] = {
        {"3 pixels is a click", 3, -3, 1.0f, 0, 0},
        {"4 pixels pans", 4, 0, 1.0f, 4, 0},
        {"down and left", -2, 10, 1.0f, -2, 10},
        {"pan in blueprint pixels at zoom 2", 10, 6, 2.0f, 5, 3},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        Callbacks().enter(state);
        state.zoom = d.zoom;
        EXPECT_EQ(Callbacks().lButtonDown(state, 1, 300, 200), 1);
        EXPECT_EQ(WidgetManager::Get()->GetCapture(), view);
        EXPECT_TRUE(view->GetFlags() & WIDGET_MOUSEMOVE_AFTER);
        Callbacks().mouseMove(state, 1, 300 + d.dx / 2, 200 + d.dy / 2);
        Callbacks().mouseMove(state, 1, 300 + d.dx, 200 + d.dy);
        EXPECT_EQ(Callbacks().lButtonUp(state, 0, 300 + d.dx, 200 + d.dy), 1);
        EXPECT_EQ(WidgetManager::Get()->GetCapture(), nullptr);
        EXPECT_FALSE(view->GetFlags() & WIDGET_MOUSEMOVE_AFTER);
        EXPECT_FLOAT_EQ(state.panX, d.panX);
        EXPECT_FLOAT_EQ(state.panY, d.panY);
    }
    // A move without a press pans nothing.
    EXPECT_EQ(Callbacks().mouseMove(state, 0, 0, 0), 0);

    struct Zoom {
        float from;
        int32_t notches;
        float to;
    };
    const Zoom zooms[] = {{1.0f, 1, 1.1f}, {1.0f, -5, 0.5f}, {0.3f, -3, 0.1f}, {2.5f, 10, 3.0f}, {1.0f, -1000, 0.1f}};
    for (const Zoom& z : zooms) {
        state.zoom = z.from;
        EXPECT_EQ(Callbacks().wheel(state, 0, z.notches), 1);
        EXPECT_FLOAT_EQ(state.zoom, z.to) << z.from << " " << z.notches;
    }
}

TEST_F(TacMapTest, PannedAndZoomedMapPlacesPointsAndClicksAlike) {
    state.panX = 10;
    state.panY = -20;
    state.zoom = 2.0f;
    SetWaypoint(0, Vector3(15, 0, 5));
    // (15 + 10) x 2 = 50 right, (-20 - 5) x 2 = 50 up.
    const Lines lines = Draw();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], Text("1", kCentreX + 50 - 5, kCentreY - 50 - 5, 11, 11, kMagenta, 5));
    // A right click there puts the waypoint back at that world point.
    Callbacks().rButtonUp(state, 0, kCentreX + 50, kCentreY - 50);
    EXPECT_EQ(SentBytes(MID_SET_WAYPOINT), (std::vector<std::vector<uint8_t>>{WaypointBytes(Vector3(15, 0, 5))}));
}

TEST_F(TacMapTest, ARightClickSetsAWaypointAtItsSectorsMiddleHeight) {
    AddSector("Yard", Vector3(0, -40, 0), Vector3(100, 60, 100));
    struct Case {
        const char* name;
        int32_t freeWaypoints;
        int32_t x, y;
        std::vector<std::vector<uint8_t>> sent;
    };
    const Case cases[] = {
        {"in one sector: its middle height", 4, SX(50), SY(20), {WaypointBytes(Vector3(50, 10, 20))}},
        {"outside every sector: height 0", 1, SX(-50), SY(20), {WaypointBytes(Vector3(-50, 0, 20))}},
        {"on a sector's face: outside", 4, SX(0), SY(20), {WaypointBytes(Vector3(0, 0, 20))}},
        {"all four waypoints in use: nothing", 0, SX(50), SY(20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ClientIntelWaypoints.Clear();
        for (int i = 0; i < 4 - c.freeWaypoints; ++i) SetWaypoint(i, Vector3(0, 0, 0));
        engine.ClearClientMessages();
        EXPECT_EQ(Callbacks().rButtonDown(state, 2, c.x, c.y), 1);
        EXPECT_EQ(Callbacks().rButtonUp(state, 0, c.x, c.y), 1);
        EXPECT_EQ(SentBytes(MID_SET_WAYPOINT), c.sent);
    }
}

TEST_F(TacMapTest, PopupChoicesOutsideTheirListsSendNothing) {
    for (int32_t item : {-1, 0, 4, 16, 1000}) {
        TacticalMap_OnSectorChosen(item);
        TacticalMap_OnWaypointChosen(item);
    }
    EXPECT_TRUE(engine.ClientMessages().empty());
}

// The pop-ups open on the intelligence screen; a choice comes back through it.
class TacMapPopupTest : public TacMapTest {
public:
    void SetUp() override {
        TacMapTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(g_pIntelHud, nullptr);
        popup = IntelHud_GetPopup();
        ASSERT_NE(popup, nullptr);
    }
    void TearDown() override {
        g_IntelObserverMode = 0;
        TacMapTest::TearDown();
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < popup->GetCount(); ++i) out.push_back(popup->GetItem(i));
        return out;
    }
    void Choose(int32_t code, int32_t item) { g_pIntelHud->OnNotify(code, item); }

    PopupMenu* popup = nullptr;
};

TEST_F(TacMapPopupTest, ARightClickOnTwoFloorsOffersBothSectors) {
    AddSector("Cellar", Vector3(0, -150, 0), Vector3(100, -50, 100));
    AddSector("Ground floor", Vector3(0, -50, 0), Vector3(100, 50, 100));
    AddSector("Upper floor", Vector3(0, 50, 0), Vector3(100, 150, 100));
    AddSector("Next door", Vector3(100, -50, 0), Vector3(200, 50, 100));
    struct Case {
        const char* name;
        int32_t item;
        std::vector<std::vector<uint8_t>> sent;
    };
    // Each floor's object stands at its middle: the choice takes that height.
    const Case cases[] = {
        {"the cellar", 0, {WaypointBytes(Vector3(50, -100, 20))}},
        {"the upper floor", 2, {WaypointBytes(Vector3(50, 100, 20))}},
        {"past the list", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        Callbacks().rButtonDown(state, 2, SX(50), SY(20));
        Callbacks().rButtonUp(state, 0, SX(50), SY(20));
        EXPECT_TRUE(engine.ClientMessages().empty());
        EXPECT_TRUE(popup->IsOpen());
        EXPECT_EQ(Items(), (std::vector<std::string>{"Cellar", "Ground floor", "Upper floor"}));
        Choose(4, c.item);
        EXPECT_EQ(SentBytes(MID_SET_WAYPOINT), c.sent);
    }
    // A floor whose object went away while the pop-up was open sends nothing.
    engine.ClearClientMessages();
    Callbacks().rButtonUp(state, 0, SX(50), SY(20));
    g_pEngine->RemoveObject(WorldVolumes::GetSector(1)->m_Object);
    core().FlushRemovals();
    Choose(4, 1);
    EXPECT_TRUE(engine.ClientMessages().empty());
}

TEST_F(TacMapPopupTest, AClickNearTwoWaypointsListsBothToClear) {
    AddSector("Roof", Vector3(20, -100, 0), Vector3(100, 100, 100));
    SetWaypoint(0, Vector3(-150, 0, -100));  // far away
    SetWaypoint(1, Vector3(40, 0, 30));      // on the roof
    SetWaypoint(2, Vector3(10, 0, 14));      // beside it
    struct Case {
        const char* name;
        int32_t x, y;
        std::vector<std::string> items;  // none: no pop-up
    };
    const Case cases[] = {
        {"between two", SX(25), SY(22), {" 2 Roof", " 3 "}},
        {"16 pixels off on both axes", SX(56), SY(14), {" 2 Roof"}},
        {"17 pixels off", SX(57), SY(30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popup->Hide();
        Callbacks().lButtonDown(state, 1, c.x, c.y);
        Callbacks().lButtonUp(state, 0, c.x, c.y);
        EXPECT_EQ(popup->IsOpen(), !c.items.empty());
        if (!c.items.empty()) {
            EXPECT_EQ(Items(), c.items);
        }
    }
    Callbacks().lButtonDown(state, 1, SX(25), SY(22));
    Callbacks().lButtonUp(state, 0, SX(25), SY(22));
    Choose(5, 1);
    Choose(5, 2);  // past the list
    EXPECT_EQ(SentBytes(MID_CLEAR_WAYPOINT), (std::vector<std::vector<uint8_t>>{{2}}));
}

// A pop-up left open while the set changed clears only what it listed.
TEST_F(TacMapPopupTest, AStaleClearChoiceLeavesANewWaypointUnderItsNumber) {
    struct Case {
        const char* name;
        bool reset;     // the set was cleared since the pop-up opened
        bool setAgain;  // then waypoint 2 was set at `now`
        Vector3 now;
        std::vector<std::vector<uint8_t>> sent;
    };
    const Case cases[] = {
        {"unchanged", false, false, Vector3(), {{1}}},
        {"cleared and left free", true, false, Vector3(), {}},
        {"cleared and set elsewhere", true, true, Vector3(-150, 0, -100), {}},
        {"cleared and set again on the spot", true, true, Vector3(40, 0, 30), {{1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ClientIntelWaypoints.Clear();
        SetWaypoint(1, Vector3(40, 0, 30));
        popup->Hide();
        Callbacks().lButtonDown(state, 1, SX(40), SY(30));
        Callbacks().lButtonUp(state, 0, SX(40), SY(30));
        ASSERT_TRUE(popup->IsOpen());
        if (c.reset) {
            g_ClientIntelWaypoints.Clear();
            if (c.setAgain) SetWaypoint(1, c.now);
        }
        engine.ClearClientMessages();
        Choose(5, 0);
        EXPECT_EQ(SentBytes(MID_CLEAR_WAYPOINT), c.sent);
    }
}

TEST_F(TacMapPopupTest, InObserverModeClicksChangeNoWaypointButPanAndZoomWork) {
    AddSector("Ground floor", Vector3(0, -50, 0), Vector3(100, 50, 100));
    AddSector("Upper floor", Vector3(0, 50, 0), Vector3(100, 150, 100));
    SetWaypoint(0, Vector3(40, 0, 30));
    g_IntelObserverMode = 1;
    popup->Hide();
    Callbacks().lButtonDown(state, 1, SX(40), SY(30));
    Callbacks().lButtonUp(state, 0, SX(40), SY(30));
    Callbacks().rButtonUp(state, 0, SX(50), SY(20));   // two floors
    Callbacks().rButtonUp(state, 0, SX(-50), SY(20));  // no sector
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_TRUE(engine.ClientMessages().empty());
    Callbacks().lButtonDown(state, 1, 300, 200);
    Callbacks().mouseMove(state, 1, 310, 200);
    Callbacks().lButtonUp(state, 0, 310, 200);
    Callbacks().wheel(state, 0, 5);
    EXPECT_FLOAT_EQ(state.panX, 10.0f);
    EXPECT_FLOAT_EQ(state.zoom, 1.5f);
}

// Through the game window into the intelligence screen's large view, which
// shows the map after a world's reset: a right click on two floors, the
// second floor chosen in the pop-up by press and release, the waypoint sent.
TEST_F(TacMapPopupTest, TheScreensMapViewTakesClicksFromTheWindow) {
    AddSector("Ground floor", Vector3(0, -50, 0), Vector3(100, 50, 100));
    AddSector("Upper floor", Vector3(0, 50, 0), Vector3(100, 150, 100));
    view->Hide();                       // the fixture's own view, over the screen
    GUI_SetScreen(kScreenIntel);
    IntelHud_ResetViews();
    ::View* large = g_pIntelHud->GetViewPanel()->GetView(0);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(large->GetMode(), nullptr);
    ASSERT_EQ(large->GetMode()->kind, kViewKindTacticalMap);
    Frame();
    auto at = [](int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    };
    const Rect& r = large->GetRect();
    const int32_t x = r.x + r.w / 2 + 50, y = r.y + r.h / 2 - 20;
    windows().SendMessageA(os::WM_MOUSEMOVE, 0, at(x, y));
    windows().SendMessageA(os::WM_RBUTTONDOWN, 2, at(x, y));
    windows().SendMessageA(os::WM_RBUTTONUP, 0, at(x, y));
    ASSERT_TRUE(popup->IsOpen());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Ground floor", "Upper floor"}));
    const Rect& menu = popup->GetRect();
    const int32_t row = g_pBodyFont->GetHeight() + 2;
    const int32_t itemY = menu.y + menu.h - 2 - 2 * row + row + row / 2;
    windows().SendMessageA(os::WM_MOUSEMOVE, 0, at(menu.x + 10, itemY));
    windows().SendMessageA(os::WM_LBUTTONDOWN, 1, at(menu.x + 10, itemY));
    windows().SendMessageA(os::WM_LBUTTONUP, 0, at(menu.x + 10, itemY));
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(SentBytes(MID_SET_WAYPOINT), (std::vector<std::vector<uint8_t>>{WaypointBytes(Vector3(50, 100, 20))}));
}

// A right button pressed on the screen's map and let go beyond the map (over
// the viewpoint list, the control bar, a small view) sets no waypoint and
// opens no pop-up; let go on the map, it sets one there.
TEST_F(TacMapPopupTest, ARightPressLetGoBeyondTheMapSetsNoWaypoint) {
    view->Hide();
    GUI_SetScreen(kScreenIntel);
    IntelHud_ResetViews();
    Frame();
    ::View* large = g_pIntelHud->GetViewPanel()->GetView(0);
    const Rect& r = large->GetRect();
    const Rect& list = g_pIntelHud->GetViewpointList()->GetRect();
    const Rect& small = g_pIntelHud->GetViewPanel()->GetView(1)->GetRect();
    const Rect& bar = g_pIntelHud->GetControls()->GetRect();
    auto at = [](int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    };
    struct Case {
        const char* name;
        int32_t x, y;  // where the button is let go
        bool sets;
    };
    // No sector anywhere: a release that counted would send its waypoint at once.
    const Case cases[] = {
        {"on the map", r.x + r.w / 2 + 30, r.y + r.h / 2 - 20, true},
        {"over the viewpoint list", list.x + list.w / 2, list.y + 10, false},
        {"over the control bar", bar.x + 10, bar.y + bar.h / 2, false},
        {"over a small view", small.x + small.w / 2, small.y + small.h / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        const intptr_t press = at(r.x + r.w / 2, r.y + r.h / 2);
        windows().SendMessageA(os::WM_MOUSEMOVE, 0, press);
        windows().SendMessageA(os::WM_RBUTTONDOWN, 2, press);
        windows().SendMessageA(os::WM_MOUSEMOVE, 2, at(c.x, c.y));
        windows().SendMessageA(os::WM_RBUTTONUP, 0, at(c.x, c.y));
        EXPECT_FALSE(popup->IsOpen());
        if (c.sets) {
            EXPECT_EQ(SentBytes(MID_SET_WAYPOINT),
                      (std::vector<std::vector<uint8_t>>{WaypointBytes(Vector3(30, 0, 20))}));
        } else {
            EXPECT_TRUE(engine.ClientMessages().empty());
        }
        popup->Close();
    }
}

// A button pressed on the screen's map and let go after the screen has gone
// (a spawn or the round's end switches to the HUD meanwhile): the release
// opens no pop-up on the hidden screen, which would keep the focus and the
// capture, and sets no waypoint.
TEST_F(TacMapPopupTest, AReleaseAfterTheScreenWentOpensNothing) {
    AddSector("Ground floor", Vector3(0, -50, 0), Vector3(100, 50, 100));
    AddSector("Upper floor", Vector3(0, 50, 0), Vector3(100, 150, 100));
    AddSector("Yard", Vector3(-100, -50, 0), Vector3(0, 50, 100));
    view->Hide();
    auto at = [](int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    };
    struct Case {
        const char* name;
        uint32_t down, up;
        int32_t dx, dy;  // from the map's centre: on a waypoint, on one floor, on two floors
    };
    const Case cases[] = {
        {"left on a waypoint", os::WM_LBUTTONDOWN, os::WM_LBUTTONUP, 40, -30},
        {"right on one floor", os::WM_RBUTTONDOWN, os::WM_RBUTTONUP, -50, -20},
        {"right on two floors", os::WM_RBUTTONDOWN, os::WM_RBUTTONUP, 50, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWaypoint(0, Vector3(40, 0, 30));
        GUI_SetScreen(kScreenIntel);
        IntelHud_ResetViews();
        Frame();
        ::View* large = g_pIntelHud->GetViewPanel()->GetView(0);
        const Rect& r = large->GetRect();
        const intptr_t point = at(r.x + r.w / 2 + c.dx, r.y + r.h / 2 + c.dy);
        engine.ClearClientMessages();
        windows().SendMessageA(os::WM_MOUSEMOVE, 0, point);
        windows().SendMessageA(c.down, c.down == os::WM_LBUTTONDOWN ? 1 : 2, point);
        GUI_SetScreen(kScreenHud);
        windows().SendMessageA(c.up, 0, point);
        WidgetManager* manager = WidgetManager::Get();
        EXPECT_FALSE(popup->IsOpen());
        EXPECT_NE(manager->GetCapture(), popup);
        EXPECT_NE(manager->GetFocus(), popup);
        EXPECT_NE(manager->GetDefaultFocus(), popup);
        EXPECT_NE(manager->GetCapture(), large);
        EXPECT_TRUE(engine.ClientMessages().empty());
        popup->Close();
    }
}

// The screen kept open while the server changes level: the next level's
// picture is shown and placed by its own values, the last one's released.
TEST_F(TacMapPopupTest, ALevelChangeWithTheScreenOpenShowsTheNewLevelsPicture) {
    using standin::WorldReal;
    using standin::WorldText;
    using standin::WorldVector;
    auto level = [this](const char* file, const char* texture, float x) {
        core().SetVirtualFile(file, standin::BuildWorldFile({{"Blueprint",
                                                              {WorldText("Name", "Plan"), WorldText("Texture", texture),
                                                               WorldVector("Pos", Vector3(x, 0, 0)),
                                                               WorldReal("ScaleX", 1), WorldReal("ScaleY", 1)}}}));
    };
    level("worlds/first.dat", "maps/first.dtx", 0.0f);
    level("worlds/second.dat", "maps/second.dtx", 40.0f);
    engine.SetTextureInfo("maps/first.dtx", 256, 128, 0);
    engine.SetTextureInfo("maps/second.dtx", 64, 32, 0);
    view->Hide();
    shell->PreLoadWorld("worlds/first.dat");
    shell->OnEnterWorld();
    GUI_SetScreen(kScreenIntel);
    const size_t live = engine.LiveTextureCount();
    shell->OnExitWorld();
    shell->PreLoadWorld("worlds/second.dat");
    shell->OnEnterWorld();
    ASSERT_TRUE(g_pIntelHud->IsVisible());
    EXPECT_EQ(engine.LiveTextureCount(), live);
    ::View* large = g_pIntelHud->GetViewPanel()->GetView(0);
    ASSERT_EQ(large->GetMode()->kind, kViewKindTacticalMap);
    EXPECT_EQ(large->GetState().blueprintW, 64.0f);
    const Rect r = Rect{0, 0, 400, 300};
    engine.ClearDrawLog();
    gui_draw_lines::TextTrace::Start(&engine);
    Callbacks().draw(large->GetState(), r);
    const Lines lines = gui_draw_lines::Describe(engine);
    gui_draw_lines::TextTrace::Stop();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], QuadLine("maps/second.dtx", 240, 150, 304, 182, 0, 0, 1, 1, kWhite));
    shell->OnExitWorld();
}

}  // namespace gui_tacmap_test
