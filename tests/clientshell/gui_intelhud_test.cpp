// The intelligence screen and its views on the draw log: modes moving between
// views, the camera and eye pictures, the noise, observer mode, the bar and
// the screen's commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "clientshell/gui_cursor.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_static.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/client_records.h"
#include "clientshell/other_player_client.h"
#include "clientshell/status_board.h"
#include "clientshell/world_sounds.h"
#include "common/world_volumes.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "tests/clientshell/hud_fixture.h"

namespace {

constexpr float kFov = 1.3962634f;

class IntelHudTest : public kntest::HudPlayerTest {
public:
    void SetUp() override {
        kntest::HudPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(g_pIntelHud, nullptr);
        g_ClientIntelWaypoints.Clear();
        SecurityCameraBase::Clear();
    }
    void TearDown() override {
        g_ClientIntelWaypoints.Clear();
        SecurityCameraBase::Clear();
        kntest::HudPlayerTest::TearDown();
    }

    IntelHud& Intel() { return *g_pIntelHud; }
    ::View& ViewAt(int32_t i) { return *Intel().GetViewPanel()->GetView(i); }
    void ShowIntel(bool observer) {
        player->SetIntelViewActive(observer);
        GUI_SetScreen(kScreenIntel);
    }
    // A slot of the viewpoint lists, used, of a kind and id.
    ViewMode* Slot(int32_t list, int32_t i, int32_t kind, int32_t id) {
        ViewMode* slot = Intel().GetViewpointList()->GetList(list)->GetSlot(i);
        slot->flags = kViewModeUsed;
        slot->kind = kind;
        slot->id = id;
        return slot;
    }
    ObjectHandle Model(const char* file, const Vector3& at) {
        ObjectCreateRecord record;
        record.m_Flags = OF_VISIBLE;
        record.m_Pos = at;
        std::strncpy(record.m_Filename, file, sizeof(record.m_Filename) - 1);
        return core().CreatePlainObject(record);
    }
    // A security camera bound for a team at a point.
    void BindCamera(int32_t id, int32_t team, const Vector3& at) {
        SetSecurityCamera(Model("models/cam.abc", at), id, team, nullptr, 0.0f, 0.0f);
    }
    // The view drawn alone at a size (its picture rect is 4 in on each side).
    std::vector<standin::DrawCall> DrawView(::View& view, int32_t w, int32_t h) {
        view.SetRect(Rect{0, 0, w + 8, h + 8});
        engine.ClearDrawLog();
        view.Draw(nullptr, view.GetRect());
        return engine.DrawLog();
    }
    static const standin::DrawCall* Find(const std::vector<standin::DrawCall>& log, const std::string& op) {
        for (const auto& call : log)
            if (call.op == op) return &call;
        return nullptr;
    }
    // The noise picture's texture coordinates (its first vertex) in the log, or -1.
    static float NoiseU(const std::vector<standin::DrawCall>& log) {
        TextureHandle bound = nullptr;
        for (const auto& call : log) {
            if (call.op == "BeginPrimitives") bound = call.texture;
            if (call.op == "DrawPrimQuad" && bound == GetGuiTexture(GUITEX_STATIC) && !call.vertices.empty())
                return call.vertices[0].u + 2.0f * call.vertices[0].v;
        }
        return -1.0f;
    }
};

// Code 0 moves a viewpoint: whoever showed it goes empty, the selected view
// takes it and marks it; 6 and 7 put no view and the map in the selected view.
TEST_F(IntelHudTest, ViewpointsMoveBetweenViews) {
    ShowIntel(false);
    ViewMode* mate = Slot(0, 0, kViewKindClient, 3);
    ViewMode& empty = ViewpointList::EmptyMode();
    ViewMode& map = ViewpointList::TacticalMapMode();

    Intel().GetViewPanel()->OnNotify(1, 0);
    Intel().OnNotify(0, reinterpret_cast<intptr_t>(mate));
    EXPECT_EQ(ViewAt(1).GetMode(), mate);
    EXPECT_TRUE(mate->flags & kViewModeHighlighted);

    Intel().GetViewPanel()->OnNotify(2, 0);
    Intel().OnNotify(0, reinterpret_cast<intptr_t>(mate));
    EXPECT_EQ(ViewAt(1).GetMode(), &empty);
    EXPECT_EQ(ViewAt(2).GetMode(), mate);
    EXPECT_TRUE(mate->flags & kViewModeHighlighted);

    Intel().OnNotify(IntelControls::kTacticalMap, 0);
    EXPECT_EQ(ViewAt(2).GetMode(), &map);
    EXPECT_FALSE(mate->flags & kViewModeHighlighted) << "shown nowhere";
    EXPECT_TRUE(map.flags & kViewModeHighlighted);
    Intel().OnNotify(IntelControls::kClearView, 0);
    EXPECT_EQ(ViewAt(2).GetMode(), &empty);
    EXPECT_FALSE(map.flags & kViewModeHighlighted);

    // An unused slot, or none, is the empty mode.
    ViewMode unused;
    Intel().OnNotify(0, reinterpret_cast<intptr_t>(&unused));
    EXPECT_EQ(ViewAt(2).GetMode(), &empty);
    EXPECT_EQ(Intel().OnNotify(2, 0), 0) << "no child notifies 2";
}

// Reset: every view empty, the map in the selected view; the shell's call keeps its trace.
TEST_F(IntelHudTest, ResetViewsPutsTheMapInTheSelectedView) {
    Intel().GetViewPanel()->OnNotify(3, 0);
    Intel().OnNotify(0, reinterpret_cast<intptr_t>(Slot(1, 0, kViewKindCamera, 0)));
    trace().clear();
    IntelHud_ResetViews();
    EXPECT_EQ(TraceOf({"IntelHud_ResetViews"}).size(), 1u);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ViewAt(i).GetMode(), &ViewpointList::EmptyMode()) << i;
    EXPECT_EQ(ViewAt(3).GetMode(), &ViewpointList::TacticalMapMode());
    EXPECT_EQ(ViewAt(3).GetState().zoom, 1.0f);
}

TEST_F(IntelHudTest, LayoutNormalAndObserver) {
    ShowIntel(false);
    const Rect panel = Intel().GetViewPanel()->GetRect();
    const int32_t cap = GetSubtexture(SUB_IO_TITLECAP).h;
    EXPECT_EQ(Intel().GetControls()->GetRect().h, cap);
    EXPECT_EQ(panel.y, cap);
    EXPECT_EQ(panel.w, 640 - 640 * 272 / 1024);
    EXPECT_EQ(Intel().GetViewpointList()->GetRect().x, panel.w);
    const int32_t strip = panel.h / 4, third = panel.w / 3;
    const struct {
        int32_t x, y, w, h;
    } expected[4] = {{0, panel.y, panel.w, panel.h - strip},
                     {0, panel.y + panel.h - strip, third, strip},
                     {third, panel.y + panel.h - strip, panel.w - 2 * third, strip},
                     {panel.w - third, panel.y + panel.h - strip, third, strip}};
    for (int32_t i = 0; i < 4; ++i) {
        const Rect r = ViewAt(i).GetRect();
        EXPECT_TRUE(r.x == expected[i].x && r.y == expected[i].y && r.w == expected[i].w && r.h == expected[i].h)
            << i << ": " << r.x << " " << r.y << " " << r.w << " " << r.h;
    }
    // The chat lines sit at the bottom of view 0, inside its frame.
    const Rect chat = Intel().GetChatLines()->GetRect();
    EXPECT_EQ(chat.x, 5);
    EXPECT_EQ(chat.y + chat.h, expected[0].y + 22 + expected[0].h - 27);

    // Observer mode: one view over the panel; the strip leaves its modes and hides.
    ViewMode* mate = Slot(0, 1, kViewKindClient, 4);
    Intel().GetViewPanel()->OnNotify(2, 0);
    Intel().OnNotify(0, reinterpret_cast<intptr_t>(mate));
    GUI_SetScreen(kScreenHud);
    ShowIntel(true);
    EXPECT_TRUE(IntelHud_IsObserverMode());
    const Rect big = ViewAt(0).GetRect();
    EXPECT_TRUE(big.x == panel.x && big.y == panel.y && big.w == panel.w && big.h == panel.h);
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_FALSE(ViewAt(i).GetFlags() & WIDGET_VISIBLE) << i;
        EXPECT_EQ(ViewAt(i).GetMode(), &ViewpointList::EmptyMode()) << i;
    }
    EXPECT_FALSE(mate->flags & kViewModeHighlighted);
    EXPECT_EQ(Intel().GetViewPanel()->GetSelected(), 0) << "the viewpoints go to the one view left";

    // Back as the officer: the strip shows again.
    GUI_SetScreen(kScreenHud);
    ShowIntel(false);
    for (int32_t i = 1; i < 4; ++i) EXPECT_TRUE(ViewAt(i).GetFlags() & WIDGET_VISIBLE) << i;
}

// Showing: observer mode from the player, enabled, cursor on, the title; hiding: cursor off.
TEST_F(IntelHudTest, ShowAndHide) {
    for (const bool observer : {false, true}) {
        SCOPED_TRACE(observer);
        ShowIntel(observer);
        EXPECT_EQ(IntelHud_IsObserverMode(), observer);
        EXPECT_TRUE(Intel().GetFlags() & WIDGET_ENABLED);
        EXPECT_TRUE(GuiCursor::IsActive());
        StringHandle title = engine.LoadStringId(observer ? 2510 : 2509);
        EXPECT_STREQ(engine.GetHStringText(Intel().GetControls()->GetTitle()), engine.GetHStringText(title));
        engine.FreeHString(title);
        GUI_SetScreen(kScreenHud);
        EXPECT_FALSE(Intel().GetFlags() & WIDGET_ENABLED);
    }
}

TEST_F(IntelHudTest, BackButtonByMode) {
    const struct {
        bool observer;
        std::vector<std::string> calls;
    } rows[] = {{true, {"GUI_SetScreen 4"}}, {false, {"GUI_SetScreen 3", "InGameMenu::GotoPage"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.observer);
        ShowIntel(row.observer);
        trace().clear();
        // The bar passes its buttons on to the screen.
        EXPECT_EQ(Intel().GetControls()->OnNotify(IntelControls::kBack, 0), 1);
        EXPECT_EQ(TraceOf({"GUI_SetScreen 3", "GUI_SetScreen 4", "InGameMenu::GotoPage"}), row.calls);
        EXPECT_FALSE(player->IsIntelViewActive());
    }
}

TEST_F(IntelHudTest, CommandsByState) {
    ShowIntel(false);
    const struct {
        int32_t command, life, result;
        const char* call;
    } rows[] = {{38, 3, 1, nullptr},  {38, 5, 0, nullptr},  {39, 5, 0, nullptr},
                {45, 3, 1, "GUI_InvokeConsolePrompt 0"}, {46, 5, 1, "GUI_InvokeConsolePrompt 1"},
                {53, 3, 1, "GUI_ToggleEscapeMenu"},    {19, 3, 0, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        player->SetLifeState(row.life);
        trace().clear();
        EXPECT_EQ(Intel().OnCommandOn(row.command), row.result);
        if (row.call) {
            EXPECT_EQ(TraceOf({row.call}).size(), 1u);
        }
        if (row.command == 53) GUI_ToggleEscapeMenu();  // closed again
    }
    GUI_SetScreen(kScreenHud);
    EXPECT_EQ(Intel().OnCommandOn(45), 0) << "hidden";
}

// The countdown the GUI manager starts runs on the bar.
TEST_F(IntelHudTest, TimerStartsTheBarsCountdown) {
    ShowIntel(false);
    IntelHud_SetTimer(90.0f);
    EXPECT_FLOAT_EQ(Intel().GetControls()->GetTimer().m_EndTime, 10.0f + 90.0f);
    Frame();
    EXPECT_FLOAT_EQ(Intel().GetControls()->GetTimer().m_Remaining, 90.0f);
}

// A camera of our team renders through the view's camera from the camera's
// place; the vertical angle follows the view's shape. An enemy's shows noise.
TEST_F(IntelHudTest, SecurityCameraPictureAndFieldOfView) {
    ShowIntel(false);
    BindCamera(0, player->GetTeam(), Vector3(10, 20, 30));
    BindCamera(1, player->GetTeam() + 1, Vector3(0, 0, 0));
    ::View& view = ViewAt(0);
    view.SetMode(Slot(1, 0, kViewKindCamera, 0));
    const struct {
        int32_t w, h;
    } sizes[] = {{400, 300}, {800, 300}};
    for (const auto& size : sizes) {
        const auto log = DrawView(view, size.w, size.h);
        const standin::DrawCall* render = Find(log, "DrawCameraView");
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->object, view.GetState().camera);
        standin::CameraInfo info;
        ASSERT_TRUE(engine.Camera(view.GetState().camera, &info));
        EXPECT_FLOAT_EQ(info.fovX, kFov);
        EXPECT_NEAR(info.fovY, kFov * size.h * 1.33333f / size.w, 1e-5f);
        Vector3 at;
        engine.GetObjectPos(view.GetState().camera, &at);
        EXPECT_EQ(at.x, 10.0f);
        EXPECT_EQ(at.z, 30.0f);
    }
    EXPECT_NEAR(kFov * 300 * 1.33333f / 400, 1.39626f, 1e-5f);

    view.SetMode(Slot(1, 1, kViewKindCamera, 1));
    const auto log = DrawView(view, 400, 300);
    EXPECT_EQ(Find(log, "DrawCameraView"), nullptr);
    EXPECT_GE(NoiseU(log), 0.0f);
}

// A camera standing in a sound environment shows its fog, but the listener
// stays where the player is: no ambience or reverb of the camera's place.
TEST_F(IntelHudTest, ASecurityCameraInASoundEnvironmentLeavesTheListenersAlone) {
    ShowIntel(false);
    while (SoundEnvCount() < 1) KnSound_AddSoundEnv(0, 0.0f, nullptr, nullptr, 1.0f, 2.0f, 0.0f);
    const int32_t env = KnSound_AddSoundEnv(5, 0.5f, nullptr, nullptr, 1.0f, 1.0f, 0.0f);
    ASSERT_GT(env, 0);
    const ObjectHandle volume = core().CreateVolume(kVolumeSoundEnv, Vector3(0, 0, 0), Vector3(100, 100, 100));
    g_pEngine->SetObjectRecord(volume, WorldVolumes::AddSoundEnv(env));
    const int32_t reverb = CurrentReverbEnv();
    BindCamera(0, player->GetTeam(), Vector3(50, 50, 50));
    ::View& view = ViewAt(0);
    view.SetMode(Slot(1, 0, kViewKindCamera, 0));
    ASSERT_NE(Find(DrawView(view, 400, 300), "DrawCameraView"), nullptr);
    EXPECT_EQ(SoundEnv(env)->m_State, 0);
    EXPECT_EQ(CurrentReverbEnv(), reverb);
    g_pEngine->RemoveObject(volume);
}

// The noise steps once per 1/30 s of engine time: its mirroring changes with it.
TEST_F(IntelHudTest, EnemyCameraNoiseChangesEveryThirtiethSecond) {
    ShowIntel(false);
    BindCamera(2, player->GetTeam() + 1, Vector3(0, 0, 0));
    Intel().OnNotify(0, reinterpret_cast<intptr_t>(Slot(1, 2, kViewKindCamera, 2)));
    std::vector<int32_t> counters;
    std::vector<float> mirrors;
    for (int step = 0; step < 5; ++step) {
        Frame();
        counters.push_back(Intel().GetNoiseCounter());
        mirrors.push_back(NoiseU(engine.DrawLog()));
        Advance(0.034f);
    }
    Frame();  // a second frame at the same time: no step
    EXPECT_EQ(Intel().GetNoiseCounter(), counters.back() + 1);
    for (size_t i = 1; i < counters.size(); ++i) {
        EXPECT_EQ(counters[i], counters[i - 1] + 1);
        EXPECT_NE(mirrors[i], mirrors[i - 1]);
    }
}

// The next world's clock may start far below the last one's (another server):
// its no-signal noise still steps every 1/30 s from its first frame.
TEST_F(IntelHudTest, NoiseKeepsSteppingInTheNextWorld) {
    const Rect rect = Intel().GetRect();
    core().SetTime(5000.0f);
    Intel().Draw(nullptr, rect);
    shell->OnExitWorld();
    shell->PreLoadWorld("worlds/alpha.dat");
    shell->OnEnterWorld();
    core().SetTime(10.0f);
    const int32_t before = Intel().GetNoiseCounter();
    Intel().Draw(nullptr, rect);
    core().SetTime(10.034f);
    Intel().Draw(nullptr, rect);
    EXPECT_EQ(Intel().GetNoiseCounter(), before + 2);
}

// The eye view: from the eye socket, or the model raised by 63 without one;
// the watched model and what hangs on it are hidden for the render only.
TEST_F(IntelHudTest, PlayerEyeHidesTheWatchedModel) {
    ShowIntel(false);
    core().SetModelSocket("models/eyed.abc", "eyeball", Transform{Vector3(0, 60, 0), Rotation()});
    const struct {
        const char* file;
        Vector3 eye;
    } rows[] = {{"models/eyed.abc", Vector3(108, 60, 200)}, {"models/blind.abc", Vector3(100, 63, 200)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        OtherPlayerClient* mate = shell->AssignOtherPlayer(5);
        mate->SetTeam(1);
        ObjectHandle model = Model(row.file, Vector3(100, 0, 200));
        ObjectHandle gun = Model("models/gun.abc", Vector3(100, 0, 200));
        core().AttachObject(model, gun);
        mate->SetModelObject(model);
        ::View& view = ViewAt(1);
        view.SetMode(Slot(0, 0, kViewKindClient, 5));
        const auto log = DrawView(view, 200, 150);
        const standin::DrawCall* render = Find(log, "DrawCameraView");
        ASSERT_NE(render, nullptr);
        const auto hidden = [&](ObjectHandle object) {
            const int64_t key = static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
            return std::find(render->values.begin(), render->values.end(), key) != render->values.end();
        };
        EXPECT_TRUE(hidden(model));
        EXPECT_TRUE(hidden(gun));
        for (ObjectHandle object : {model, gun}) {
            uint32_t flags = 0;
            g_pEngineCommon->GetObjectFlags(object, 0, &flags);
            EXPECT_TRUE(flags & OF_VISIBLE) << "visible again";
        }
        Vector3 at;
        engine.GetObjectPos(view.GetState().camera, &at);
        EXPECT_NEAR(at.x, row.eye.x, 1e-3f);
        EXPECT_NEAR(at.y, row.eye.y, 1e-3f);
        EXPECT_NEAR(at.z, row.eye.z, 1e-3f);
        mate->SetModelObject(nullptr);
    }
    // A client without a record: static.
    shell->ReleaseOtherPlayer(5);
    const auto log = DrawView(ViewAt(1), 200, 150);
    EXPECT_EQ(Find(log, "DrawCameraView"), nullptr);
    EXPECT_GE(NoiseU(log), 0.0f);
}

// A slot cleared under a view shows as no view at the next draw, without a
// leave: the camera row stays and draws nothing.
TEST_F(IntelHudTest, AClearedSlotIsDrawnAsNoView) {
    ShowIntel(false);
    BindCamera(0, player->GetTeam(), Vector3());
    ViewMode* camera = Slot(1, 0, kViewKindCamera, 0);
    ::View& view = ViewAt(0);
    view.SetMode(camera);
    camera->flags = 0;
    const auto log = DrawView(view, 100, 100);
    EXPECT_EQ(view.GetMode(), &ViewpointList::EmptyMode());
    EXPECT_EQ(view.GetState().row, &View_GetRow(kViewKindCamera));
    EXPECT_EQ(Find(log, "DrawCameraView"), nullptr);
    EXPECT_LT(NoiseU(log), 0.0f);
}

// The team-mates list is rebuilt under the views whenever a row joins, leaves,
// changes team or is listed anew; a view watching a team-mate keeps watching
// him in whatever slot he now has, and the list marks him again. One who is
// no longer listed leaves the view empty.
TEST_F(IntelHudTest, AWatchedTeamMateIsFollowedThroughARebuiltList) {
    struct Case {
        const char* name;
        void (*change)();
        int32_t watched;  // the row the view shows afterwards, -1 no view
    };
    const Case cases[] = {
        {"one before him listed anew", [] { StatusBoard_SetClientTeam(1, 0); }, 2},
        {"one before him leaves", [] { StatusBoard_RemoveClient(1); }, 2},
        {"one of the other team joins", [] { StatusBoard_AddClient(6, 1, 0, "Faye"); }, 2},
        {"he changes team", [] { StatusBoard_SetClientTeam(2, 1); }, -1},
    };
    ShowIntel(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusBoard_SetTeamCount(2);
        StatusBoard_SetLocalClient(0);
        StatusBoard_AddClient(0, 0, 7, "Me");
        StatusBoard_AddClient(1, 0, 0, "Anna");
        StatusBoard_AddClient(2, 0, 0, "Bert");
        StatusBoard_AddClient(3, 0, 0, "Cleo");
        SlotList* mates = Intel().GetViewpointList()->GetList(0);
        ASSERT_EQ(mates->GetSlot(1)->id, 2);
        ::View& view = ViewAt(0);
        view.SetMode(mates->GetSlot(1));
        c.change();
        DrawView(view, 100, 100);
        if (c.watched < 0) {
            EXPECT_EQ(view.GetMode(), &ViewpointList::EmptyMode());
        } else {
            ASSERT_EQ(view.GetMode()->kind, kViewKindClient);
            EXPECT_EQ(view.GetMode()->id, c.watched);
            EXPECT_TRUE(view.GetMode()->flags & kViewModeHighlighted);
        }
        // No other slot is marked as shown.
        for (int32_t i = 0; i < mates->GetCount(); ++i) {
            const ViewMode* slot = mates->GetSlot(i);
            if (slot != view.GetMode()) {
                EXPECT_FALSE(slot->flags & kViewModeHighlighted) << i;
            }
        }
        view.SetMode(nullptr);
    }
    StatusBoard_SetTeamCount(0);
}

// A click selects the view; a row that does not take the press leaves the
// pressed bits, which follow the pointer out and in.
TEST_F(IntelHudTest, ClicksSelectAndPress) {
    ShowIntel(false);
    ::View& view = ViewAt(2);
    view.SetMode(&ViewpointList::EmptyMode());
    view.OnLButtonDown(0, 1, 1);
    EXPECT_EQ(Intel().GetViewPanel()->GetSelected(), 2);
    EXPECT_EQ(view.GetPressedBits(), ::View::kPressedInside | ::View::kPressedHeld);
    view.OnMouseLeave();
    EXPECT_EQ(view.GetPressedBits(), ::View::kPressedHeld);
    view.OnMouseEnter();
    EXPECT_EQ(view.GetPressedBits(), ::View::kPressedInside | ::View::kPressedHeld);
    view.OnLButtonUp(0, 1, 1);
    EXPECT_EQ(view.GetPressedBits(), 0u);
    Frame();
    EXPECT_TRUE(view.IsSelected());
    EXPECT_FALSE(ViewAt(0).IsSelected());

    // The map takes its presses.
    view.SetMode(&ViewpointList::TacticalMapMode());
    view.OnLButtonDown(0, 1, 1);
    EXPECT_EQ(view.GetPressedBits(), 0u);
    view.OnLButtonUp(0, 1, 1);
}

// The map's waypoint pop-up opens on the screen's pop-up; its answer (code 5)
// reaches the map, which clears that waypoint.
TEST_F(IntelHudTest, WaypointPopupAnswerClearsTheWaypoint) {
    ShowIntel(false);
    ::View& view = ViewAt(0);
    Intel().OnNotify(IntelControls::kTacticalMap, 0);
    g_ClientIntelWaypoints.SetWaypoint(2, Vector3(0, 0, 0));
    const Rect r = view.GetRect();
    const int32_t cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    view.OnLButtonDown(0, cx + 5, cy - 5);
    view.OnLButtonUp(0, cx + 5, cy - 5);
    ASSERT_TRUE(Intel().GetPopup()->IsOpen());
    engine.ClearClientMessages();
    EXPECT_EQ(Intel().OnNotify(5, 0), 1);
    const auto sent = Sent(MID_CLEAR_WAYPOINT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.back(), 2u);

    // Observer mode: the same click opens nothing.
    Intel().GetPopup()->Hide();
    GUI_SetScreen(kScreenHud);
    ShowIntel(true);
    Intel().OnNotify(IntelControls::kTacticalMap, 0);
    const Rect big = ViewAt(0).GetRect();
    ViewAt(0).OnLButtonDown(0, big.x + big.w / 2, big.y + big.h / 2);
    ViewAt(0).OnLButtonUp(0, big.x + big.w / 2, big.y + big.h / 2);
    EXPECT_FALSE(Intel().GetPopup()->IsOpen());
}

// The screen left with the waypoint pop-up open (back to the HUD, or thrown out
// to the front end): the pop-up goes with it and keeps neither the capture nor
// the focus, and shows no stale choice when the screen comes back.
TEST_F(IntelHudTest, LeavingTheScreenClosesItsPopup) {
    struct Case {
        const char* name;
        void (*leave)();
    };
    const Case cases[] = {{"back to the HUD", [] { GUI_SetScreen(kScreenHud); }},
                          {"to the front end", [] { GUI_ShowFrontEnd(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowIntel(false);
        Intel().OnNotify(IntelControls::kTacticalMap, 0);
        g_ClientIntelWaypoints.SetWaypoint(1, Vector3(0, 0, 0));
        const Rect r = ViewAt(0).GetRect();
        ViewAt(0).OnLButtonDown(0, r.x + r.w / 2, r.y + r.h / 2);
        ViewAt(0).OnLButtonUp(0, r.x + r.w / 2, r.y + r.h / 2);
        PopupMenu* popup = Intel().GetPopup();
        ASSERT_TRUE(popup->IsOpen());
        c.leave();
        WidgetManager* manager = WidgetManager::Get();
        EXPECT_FALSE(popup->IsOpen());
        EXPECT_NE(manager->GetCapture(), popup);
        EXPECT_NE(manager->GetFocus(), popup);
        EXPECT_NE(manager->GetDefaultFocus(), popup);
        GUI_ShowInGame();
    }
}

}  // namespace
