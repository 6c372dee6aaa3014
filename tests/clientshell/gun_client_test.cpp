// The local player's gun on a stepped clock: fire modes and their messages,
// dry fire, the last round, the scope, shells, the client-side trace; remote
// shots; the view model's scope and idle rules; the crosshair table.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "clientshell/gun_client.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_settings.h"
#include "clientshell/other_player_client.h"
#include "clientshell/phantom_gunners.h"
#include "common/engine_binding.h"
#include "common/player_view.h"
#include "common/util.h"
#include "common/user_flags.h"
#include "tests/clientshell/local_player_fixture.h"

namespace kntest {
namespace {

constexpr uint32_t kGunTestPaper = 26;  // a surface bullets pass
constexpr uint32_t kGunTestFlesh = 41;

void GunRecordSprite(const SpriteFXRequest& r) {
    ClientSeamTracef("fx %d %x %d", r.m_Sfx, r.m_Flags, r.m_hObject ? 1 : 0);
}
std::vector<ShotTrace> g_GunImpacts;
void GunRecordImpact(const ShotTrace& t, const GunBase*) {
    g_GunImpacts.push_back(t);
    ClientSeamTracef("impact %d", t.m_State);
}
void GunRecordSound(int32_t row, int32_t kind, const Vector3*, bool local) {
    ClientSeamTracef("gunsound %d %d %d", row, kind, local ? 1 : 0);
}
void GunRecordGameSound(int32_t id) { ClientSeamTracef("gamesound %d", id); }
void GunRecordLight(int32_t kind, bool on, ObjectHandle) { ClientSeamTracef("light %d %d", kind, on ? 1 : 0); }

// The first-person model of a gun row: its "w_" file as "v_".
std::string GunViewPath(const char* model) {
    std::string path = model;
    const size_t at = path.find("w_");
    if (at != std::string::npos) path[at] = 'v';
    return path;
}

}  // namespace

class GunClientTest : public LocalPlayerTest {
public:
    // The gun in slot 0 raised, then put away for slot 2's: a tenth of a second into its stow.
    void StartPuttingAwayForSlot2() {
        Inventory().SwitchToSlot(0);
        Advance(2.0f);
        Inventory().Update();
        Inventory().SwitchToSlot(2);
        Advance(0.1f);
        Inventory().Update();
    }
    // Another player (index 5), alive, holding the gun of that row in his hand.
    OtherPlayerClient* RemoteHolding(int32_t row, uint32_t bodyFlags = 0);
    // Another player's automatic run of the gun of that row, stopped early and not at all.
    void RemoteRun(int32_t row);
    void SetUp() override {
        LocalPlayerTest::SetUp();
        core().AddHeadBobRig();
        // A wall far ahead: a shot inside a slab finds its exit casting back from it.
        core().AddBox(Vector3(-2000.0f, -2000.0f, 4000.0f), Vector3(2000.0f, 2000.0f, 4100.0f));
        for (const GunInfo& row : g_GunInfoRows) core().AddPlaceholderGun(GunViewPath(row.m_Model));
        g_GunClientOutputs = {GunRecordSprite, GunRecordImpact, GunRecordSound, GunRecordGameSound, GunRecordLight};
        g_GunImpacts.clear();
        shell->GetGameSettings().m_EjectShells = 1;
        player->SetEyePosition(Vector3(0.0f, 50.0f, 0.0f));
    }

    // A truck with a "mount" socket 10 up, a gun model and an aim object at +x.
    struct MountScene {
        ObjectHandle carrier, gunModel, aim;
        ModelSocket socket = NO_MODEL_SOCKET;
    };
    MountScene MakeMountScene() {
        core().SetModelSocket("/models/vehicles/truck.abc", "mount", [] {
            Transform t;
            t.m_Pos = Vector3(0.0f, 10.0f, 0.0f);
            return t;
        }());
        ObjectCreateRecord record;
        record.m_ObjectType = 1;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/vehicles/truck.abc");
        MountScene scene;
        scene.carrier = engine.CreateObject(&record);
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/weapons/machineguns/w_M230.abc");
        scene.gunModel = engine.CreateObject(&record);
        record.m_Pos = Vector3(100.0f, 10.0f, 0.0f);
        scene.aim = engine.CreateObject(&record);
        EXPECT_EQ(g_pEngineModel->FindSocket(scene.carrier, "mount", &scene.socket), RESULT_OK);
        return scene;
    }
    void TearDown() override {
        g_GunClientOutputs = kGunClientShellOutputs;
        LocalPlayerTest::TearDown();
    }
    // The gun in slot 0, drawn and ready; trace and messages cleared.
    GunClient& Arm(int id, int magazine, int spare, int attachments = 0) {
        AddGun(id, 0, magazine, spare, attachments);
        GunClient& gun = *Inventory().GetGun(0);
        gun.Activate();
        Advance(5.0f);
        gun.Update();
        engine.ClearClientMessages();
        trace().clear();
        return gun;
    }
    // Frames of `dt` seconds with the trigger held (the player calls the press every frame).
    void HoldFor(GunClient& gun, float seconds, float dt = 0.01f) {
        for (float t = 0.0f; t < seconds; t += dt) {
            Advance(dt);
            gun.OnFirePressed();
            gun.Update();
        }
    }
    std::vector<int> SentIds() const {
        std::vector<int> ids;
        for (const auto& m : engine.ClientMessages()) ids.push_back(m.id);
        return ids;
    }
    ModelAnim Playing(GunClient& gun) {
        standin::TrackerInfo info;
        return core().InspectTracker(gun.GetViewModel().m_pTracker, &info) ? info.anim : NO_MODEL_ANIM;
    }
    ModelAnim AnimOf(GunClient& gun, const char* name) { return engine.GetAnimIndex(gun.GetModelObject(), name); }
    bool Visible(ObjectHandle object) {
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(object, 0, &flags);
        return (flags & 1) != 0;
    }
    float FovX() {
        standin::CameraInfo info;
        return engine.Camera(shell->GetCamera(), &info) ? info.fovX * 180.0f / 3.14159265f : 0.0f;
    }
};

// Burst: one fire report per three rounds; automatic: report, automatic
// start, nothing more, and one stop with the rounds left (the release runs
// twice, as both command-off calls do), also when the magazine runs dry
// under the held trigger; single: a report per pull; an empty chamber: dry
// fire, its sound and animation.
TEST_F(GunClientTest, FireModesSendTheirMessages) {
    struct Case {
        const char* name;
        int row;
        int mode;
        int magazine;
        float hold;
        std::vector<int> ids;
        int roundsUsed;
    };
    const Case cases[] = {
        {"single", 1, GUN_MODE_SINGLE, 15, 0.3f, {MID_WEAPON_FIRE}, 1},
        {"burst", 18, GUN_MODE_BURST, 30, 1.0f, {MID_WEAPON_FIRE}, 3},
        {"automatic", 13, GUN_MODE_AUTOMATIC, 30, 0.2f, {MID_WEAPON_FIRE, MID_WEAPON_FIRE_AUTO, MID_WEAPON_FIRE_STOP}, -1},
        {"automatic to empty", 13, GUN_MODE_AUTOMATIC, 5, 1.5f,
         {MID_WEAPON_FIRE, MID_WEAPON_FIRE_AUTO, MID_WEAPON_FIRE_STOP}, 5},
        {"dry", 1, GUN_MODE_SINGLE, 0, 0.3f, {MID_WEAPON_DRY_FIRE}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunClient& gun = Arm(c.row, c.magazine, 30);
        gun.m_FireMode = c.mode;
        const int before = gun.RoundsLeft();
        gun.OnFirePressed();
        HoldFor(gun, c.hold);
        gun.OnFireReleased();
        gun.OnFireReleased();
        EXPECT_EQ(SentIds(), c.ids);
        if (c.roundsUsed >= 0) {
            EXPECT_EQ(before - gun.RoundsLeft(), c.roundsUsed);
        }
        const auto fire = Sent(MID_WEAPON_FIRE);
        if (!fire.empty()) {
            auto reader = core().MakeReader(fire[0].bytes);
            const Vector3 eye = reader->ReadVectorC();
            const Vector3 aim = reader->ReadVectorB();
            EXPECT_NEAR(eye.y, 50.0f, 0.1f);
            EXPECT_NEAR(aim.z, 1.0f, 0.01f) << "the unperturbed view forward";
            EXPECT_FALSE(reader->IsOverrun());
            EXPECT_EQ(fire[0].flags, 1u);
        }
        const auto stop = Sent(MID_WEAPON_FIRE_STOP);
        if (!stop.empty()) {
            ASSERT_EQ(stop[0].bytes.size(), 1u);
            EXPECT_EQ(stop[0].bytes[0], gun.RoundsLeft());
            EXPECT_GT(before - gun.RoundsLeft(), 3);
        }
        if (c.magazine == 0) {
            EXPECT_EQ(Count("gunsound 1 7 1"), 1);
            EXPECT_EQ(Playing(gun), AnimOf(gun, "dryfire"));
        }
    }
}

// A burst is three rounds however long the frames: a slow frame rate, or one
// frame that hangs in the middle of the burst, fires its last round late and
// takes no rounds beyond it (the server's burst is three rounds too).
TEST_F(GunClientTest, ABurstTakesThreeRoundsAtAnyFrameLength) {
    struct Case {
        const char* name;
        int row;
        float frame;  // every frame's length
        float hang;   // one frame this long after the burst's second round
    };
    const Case cases[] = {
        {"G11 at 100 frames a second", 23, 0.01f, 0.0f},
        {"G11 at 10 frames a second", 23, 0.1f, 0.0f},
        {"G11 at 4 frames a second", 23, 0.25f, 0.0f},
        {"G36 with a frame of 2 s", 18, 0.01f, 2.0f},
        {"G36 with a frame of 10 s", 18, 0.01f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunClient& gun = Arm(c.row, 30, 30);
        gun.m_FireMode = GUN_MODE_BURST;
        const int before = gun.RoundsLeft();
        gun.OnFirePressed();
        gun.OnFireReleased();
        for (int frame = 0; frame < 200 && gun.m_BurstCounter != 0; ++frame) {
            const bool hang = c.hang > 0.0f && before - gun.RoundsLeft() == 2;
            Advance(hang ? c.hang : c.frame);
            gun.Update();
        }
        EXPECT_EQ(gun.m_BurstCounter, 0);
        EXPECT_EQ(before - gun.RoundsLeft(), 3);
        Advance(1.0f);
        gun.Update();
        EXPECT_EQ(before - gun.RoundsLeft(), 3);
    }
}

// The server puts the player somewhere (a correction, a release from a
// spawn vehicle) and the trigger is still held: the next frame's shot, taken
// before the view is placed again, starts at the new place. From the old one
// the server would find the muzzle far from the body and refuse it as a cheat.
TEST_F(GunClientTest, AShotRightAfterThePlayerIsPlacedStartsThere) {
    for (const uint8_t id : {MID_POSITION_CORRECTION, MID_SET_POSITION}) {
        SCOPED_TRACE(static_cast<int>(id));
        GunClient& gun = Arm(1, 15, 30);
        gun.m_FireMode = GUN_MODE_SINGLE;
        player->SetEyePosition(Vector3(0.0f, 50.0f, 0.0f));
        Deliver(id, Bytes().V(Vector3(1000.0f, 40.0f, 0.0f)));
        gun.OnFirePressed();
        const auto fire = Sent(MID_WEAPON_FIRE);
        ASSERT_EQ(fire.size(), 1u);
        auto reader = core().MakeReader(fire[0].bytes);
        const Vector3 eye = reader->ReadVectorC();
        EXPECT_NEAR(eye.x, 1000.0f, 0.1f);
        EXPECT_GE(eye.y, 40.0f - 0.1f);
        EXPECT_LE(eye.y, 40.0f + PlayerView::kStandingEyeHeight + 0.1f);
        gun.OnFireReleased();
        Inventory().RemoveSlot(0);
    }
}

// The server's count of 0 empties the current gun, also one that fires
// straight from its magazine: the next pull clicks, with no shot and no hole.
TEST_F(GunClientTest, AnEmptyCountFromTheServerLeavesNoRoundToFire) {
    struct Case {
        const char* name;
        int row;
    };
    const Case cases[] = {{"revolver", 5}, {"machine gun", 28}, {"rifle with a chamber", 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunClient& gun = Arm(c.row, 5, 40);
        Inventory().SwitchToSlot(0);
        Advance(2.0f);
        Inventory().Update();
        engine.ClearClientMessages();
        g_GunImpacts.clear();
        Deliver(MID_WEAPON_AMMO, Bytes().B(c.row).B(0).B(40));
        EXPECT_EQ(gun.RoundsLeft(), 0);
        gun.Update();
        gun.OnFirePressed();
        gun.OnFireReleased();
        EXPECT_TRUE(Sent(MID_WEAPON_FIRE).empty());
        EXPECT_EQ(Sent(MID_WEAPON_DRY_FIRE).size(), 1u);
        EXPECT_TRUE(g_GunImpacts.empty());
    }
}

// The round that empties the magazine under a held automatic trigger ends
// the run it belongs to: the looping animation is not restarted as a single
// shot, and the fire animation ends by the automatic interval.
TEST_F(GunClientTest, TheRoundThatEmptiesAnAutomaticRunStaysInTheRun) {
    GunClient& gun = Arm(13, 5, 30);
    gun.m_FireMode = GUN_MODE_AUTOMATIC;
    gun.OnFirePressed();
    for (int frame = 0; frame < 150 && gun.RoundsLeft() > 0; ++frame) {
        Advance(0.01f);
        gun.OnFirePressed();
        if (gun.RoundsLeft() > 0) gun.Update();
    }
    ASSERT_EQ(gun.RoundsLeft(), 0);
    EXPECT_EQ(Playing(gun), AnimOf(gun, "fire_auto"));
    EXPECT_NEAR(gun.m_AnimEndTime - engine.GetTime(), 1.35f * GunTable::Get(13)->m_AutoInterval, 1e-3f);
}

// A pistol's last round plays "fire_last" and hides the top bullet; drawn
// again without a round it plays "deploy2".
TEST_F(GunClientTest, APistolsLastRoundLocksItsSlide) {
    GunClient& gun = Arm(1, 1, 0);
    EXPECT_FALSE(core().PieceHidden(gun.GetModelObject(), "topbullet"));
    gun.OnFirePressed();
    EXPECT_EQ(Playing(gun), AnimOf(gun, "fire_last"));
    EXPECT_TRUE(core().PieceHidden(gun.GetModelObject(), "topbullet"));
    EXPECT_EQ(Count("fx 237 b 1"), 1) << "the muzzle flash on the view model";
    EXPECT_EQ(Count("gunsound 1 -1 1"), 1);
    gun.OnFireReleased();
    gun.Deactivate();
    gun.Activate();
    EXPECT_EQ(Playing(gun), AnimOf(gun, "deploy2"));
}

// A scoped bolt rifle: the scope comes up after 0.3 s at 40 x 34 degrees per
// factor 2, drops 2 x cycle after a shot and comes back at the same factor.
TEST_F(GunClientTest, AScopedBoltRifleDropsAndRegainsItsScope) {
    GunClient& gun = Arm(24, 5, 10);
    gun.ToggleTacLas();
    ASSERT_EQ(gun.m_PendingZoom, gun.m_ZoomLevel1);
    const auto action = Sent(MID_KNIFE_ATTACK);
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(action[0].bytes, (std::vector<uint8_t>{5}));
    Advance(0.31f);
    gun.Update();
    const float level = static_cast<float>(gun.m_ZoomLevel1);
    EXPECT_NEAR(FovX(), 80.0f / level, 0.01f);
    EXPECT_EQ(ViewModel::ZoomFactor(), level);
    Advance(2.0f);
    gun.OnFirePressed();
    gun.OnFireReleased();
    EXPECT_EQ(CallsOf({"fx 1"}).size() + CallsOf({"fx 237"}).size(), 0u) << "no flash while scoped";
    const float cycle = GunTable::Get(24)->m_AutoInterval;
    Advance(2.0f * cycle + 0.01f);
    gun.Update();
    EXPECT_EQ(ViewModel::ZoomFactor(), 0.0f);
    EXPECT_NEAR(FovX(), 80.0f, 0.01f);
    Advance(3.0f);
    gun.Update();
    EXPECT_EQ(ViewModel::ZoomFactor(), level);
}

// Scope factor 2: 40 x 34 degrees, detail -1.0, reticle at 9; a second step
// neither hides the model again nor touches the overlay.
TEST_F(GunClientTest, TheViewModelsScopeView) {
    GunClient& gun = Arm(25, 5, 10);
    ViewModel& view = gun.GetViewModel();
    view.SetZoom(2.0f);
    standin::CameraInfo camera;
    ASSERT_TRUE(engine.Camera(shell->GetCamera(), &camera));
    EXPECT_NEAR(camera.fovX, 40.0f * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_NEAR(camera.fovY, 34.0f * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_EQ(Var("ModelLODOffset"), "-1.000000");
    EXPECT_EQ(Count("HUD_SetScopeOverlay 1 2"), 1);
    trace().clear();
    view.SetZoom(3.0f);
    EXPECT_EQ(CallsOf({"HUD_SetScopeOverlay"}).size(), 0u);
    view.SetZoom(0.0f);
    EXPECT_NEAR(FovX(), 80.0f, 1e-3f);
    EXPECT_EQ(Count("HUD_SetScopeOverlay 0 2"), 1);
    ViewModel::ResetZoom();
    EXPECT_EQ(Count("HUD_SetScopeOverlay 0 2"), 1) << "nothing to leave";
}

// A raised (or rising) scope is left, as running would leave it, when the
// player goes from the round end's freeze to a team-mate's eyes, goes down or
// starts dying (where no key can lower it): the camera's angle, the mouse
// scale and the overlay are the plain view's, the gun is no longer marked
// scoped and the server hears the zoom-out. Back in play (revived by a medic,
// his gun still in hand) one press raises the scope at its first step again.
TEST_F(GunClientTest, ThePlayersScopeEndsWithTheTeamMatesEyesOrFalling) {
    const struct {
        const char* name;
        std::vector<int32_t> before;
        int32_t into;
        std::vector<int32_t> after;
    } cases[] = {
        {"a team-mate's eyes from the freeze", {7}, 8, {7, 3}},
        {"dying, then down and revived", {}, 5, {4, 3}},
        {"going down, then revived", {}, 4, {3}},
    };
    for (const auto& c : cases) {
        for (const bool risen : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (risen ? ", scope up" : ", scope rising"));
            player->m_LifeState = player->m_PreviousLifeState = 3;
            GunClient& gun = Arm(24, 5, 10);
            Inventory().SwitchToSlot(0);
            ASSERT_EQ(player->GetCurrentGun(), &gun);
            gun.ToggleTacLas();
            if (risen) {
                Advance(0.31f);
                gun.Update();
                ASSERT_GT(ViewModel::ZoomFactor(), 0.0f);
            }
            for (int32_t state : c.before) {
                player->ChangeLifeState(state);
                player->Update();
            }
            engine.ClearClientMessages();
            trace().clear();
            player->ChangeLifeState(c.into);
            player->Update();
            Advance(0.5f);
            gun.Update();
            EXPECT_EQ(ViewModel::ZoomFactor(), 0.0f);
            EXPECT_NEAR(FovX(), 80.0f, 0.01f);
            EXPECT_EQ(Var("zoomscale"), "1.000000");
            if (risen) {
                EXPECT_EQ(Count("HUD_SetScopeOverlay 0 2"), 1);
            }
            EXPECT_EQ(gun.m_Zoomed, 0);
            const auto sent = Sent(MID_KNIFE_ATTACK);
            EXPECT_EQ(sent.size(), 1u);
            if (!sent.empty()) {
                EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{GUN_ZOOM_OUT}));
            }
            for (int32_t state : c.after) {
                player->ChangeLifeState(state);
                player->Update();
            }
            Advance(1.0f);
            gun.Update();
            EXPECT_EQ(ViewModel::ZoomFactor(), 0.0f) << "no scope comes up by itself";
            gun.ToggleTacLas();
            EXPECT_EQ(gun.m_PendingZoom, gun.m_ZoomLevel1);
            Inventory().RemoveSlot(0);
        }
    }
}

// The view model comes back with the draw switch (the intel screen closed,
// the setting turned on) only out of the scope view: a scoped rifle stays
// hidden until the scope goes.
TEST_F(GunClientTest, TheDrawSwitchLeavesAScopedModelHidden) {
    GunClient& gun = Arm(24, 5, 10);
    const auto shown = [&] {
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(gun.GetModelObject(), 0, &flags);
        return (flags & 1) != 0;
    };
    ASSERT_TRUE(shown());
    gun.ToggleTacLas();
    Advance(0.31f);
    gun.Update();
    ASSERT_GT(ViewModel::ZoomFactor(), 0.0f);
    ASSERT_FALSE(shown());
    for (bool draw : {false, true}) {
        ViewModel::SetDrawViewModel(draw);
        Advance(0.02f);
        gun.Update();
        EXPECT_FALSE(shown()) << draw;
    }
    gun.GetViewModel().SetZoom(0.0f);
    EXPECT_TRUE(shown());
}

// A switch that completes while the view model is off (the intel screen
// open, the player down) hides the gun put away: when the view model comes
// back only the gun taken up shows, not the old one frozen beside it.
TEST_F(GunClientTest, AGunPutAwayWhileTheViewModelIsOffStaysHidden) {
    GunClient& rifle = Arm(13, 30, 30);
    AddGun(2, 2, 12, 24);
    GunClient& pistol = *Inventory().GetGun(2);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    ASSERT_TRUE(Visible(rifle.GetModelObject()));
    Inventory().SwitchToSlot(2);
    ViewModel::SetDrawViewModel(false);
    Advance(2.0f);
    Inventory().Update();
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    EXPECT_FALSE(Visible(rifle.GetModelObject()));
    ViewModel::SetDrawViewModel(true);
    Advance(0.05f);
    Inventory().Update();
    EXPECT_FALSE(Visible(rifle.GetModelObject()));
    EXPECT_TRUE(Visible(pistol.GetModelObject()));
}

// A scoped gun shows its own reticle only: with its entry beyond the table or
// its model missing, the reticle object still holds the last gun's, and the
// scope comes up with the overlay but without that reticle.
TEST_F(GunClientTest, AScopeShowsOnlyItsOwnReticle) {
    const struct {
        const char* name;
        int entries;
        bool modelMissing;
        bool shown;
    } cases[] = {
        {"its entry in the table", 4, false, true},
        {"its entry beyond the table", 2, false, false},
        {"its entry's model missing", 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrossHairTable::Free();
        std::string text = "VERSION 1\nNUM_KN_CROSSHAIRS " + std::to_string(c.entries) + "\n";
        for (int i = 0; i < c.entries; ++i) text += "KNCrossHair { Model \"/models/r" + std::to_string(i) + ".abc\" }\n";
        folder.Write("kestrane/attributes/crosshairs.txt", text);
        CrossHairTable::Load();
        engine.SetFileFails("models/r3.abc", c.modelMissing);
        Arm(18, 30, 30);  // reticle entry 1
        GunClient& gun = Arm(24, 5, 10);
        ASSERT_EQ(gun.GetViewModel().m_Reticle, 3);
        gun.ToggleTacLas();
        Advance(0.31f);
        gun.Update();
        const float level = static_cast<float>(gun.m_ZoomLevel1);
        ASSERT_EQ(ViewModel::ZoomFactor(), level);
        EXPECT_EQ(Count("HUD_SetScopeOverlay 1 2"), 1);
        const ObjectHandle reticle = ViewModel::s_Shared.reticle;
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(reticle, &info));
        EXPECT_EQ(Visible(reticle), c.shown) << info.model;
        if (c.shown) {
            EXPECT_EQ(info.model, "MODELS\\R3.ABC");
            EXPECT_NEAR(info.pos.z, 4.5f * level, 1e-4f);
        }
        gun.Deactivate();
        EXPECT_FALSE(Visible(reticle));
        engine.SetFileFails("models/r3.abc", false);
    }
    CrossHairTable::Free();
}

// A round reset during automatic fire draws the gun again: its draw and the
// idles after it play once, not on a loop left from the automatic fire.
TEST_F(GunClientTest, ARoundResetDuringAutomaticFireLeavesNoLoopingAnimation) {
    GunClient& gun = Arm(13, 30, 30);
    ASSERT_EQ(gun.m_FireMode, GUN_MODE_AUTOMATIC);
    HoldFor(gun, 0.3f);
    standin::TrackerInfo info;
    ASSERT_TRUE(core().InspectTracker(gun.GetViewModel().m_pTracker, &info));
    ASSERT_EQ(info.anim, AnimOf(gun, "fire_auto"));
    ASSERT_TRUE(info.looping);
    Inventory().ResetAll();
    ASSERT_TRUE(core().InspectTracker(gun.GetViewModel().m_pTracker, &info));
    EXPECT_FALSE(info.looping) << "the draw";
    gun.OnFireReleased();
    for (int i = 0; i < 80; ++i) {
        Advance(0.1f);
        Inventory().Update();
    }
    ASSERT_TRUE(core().InspectTracker(gun.GetViewModel().m_pTracker, &info));
    EXPECT_FALSE(info.looping) << "the idle";
}

// The first idle variation comes 6.5 s after a deploy; a light or a scope
// (the permission cleared) holds them back.
TEST_F(GunClientTest, IdleVariationsWaitAndAreSuppressed) {
    GunClient& gun = Arm(13, 30, 30);
    gun.Activate();
    const ModelAnim idle1 = AnimOf(gun, "idle1"), idle2 = AnimOf(gun, "idle2");
    Advance(6.4f);
    gun.Update();
    EXPECT_NE(Playing(gun), idle1);
    EXPECT_NE(Playing(gun), idle2);
    Advance(0.2f);
    gun.Update();
    const ModelAnim now = Playing(gun);
    EXPECT_TRUE(now == idle1 || now == idle2);

    GunClient& lit = Arm(0, 19, 30, kAttachTacLight);
    lit.ToggleTacLas();
    EXPECT_EQ(Count("light 2 1"), 1);
    EXPECT_EQ(Count("gamesound 45"), 1);
    Advance(20.0f);
    lit.m_ViewModel.m_IdlePlaying = 0;
    const ModelAnim before = Playing(lit);
    for (int i = 0; i < 3; ++i) {
        Advance(7.0f);
        lit.GetViewModel().Update();
    }
    EXPECT_EQ(Playing(lit), before);
}

// Fire modes through the selector: 35 with the new mode, the lever sound.
// Turned during automatic fire, the run is first stopped with the rounds
// left, and the trigger held on gives no further report.
TEST_F(GunClientTest, TheFireSelectorReportsTheNewMode) {
    GunClient& gun = Arm(13, 30, 30);
    gun.UpdateFireSelector();
    const auto change = Sent(MID_FIRE_MODE_CHANGE);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].flags, 0x81u);
    EXPECT_EQ(change[0].bytes, (std::vector<uint8_t>{static_cast<uint8_t>(gun.m_FireMode)}));

    GunClient& rifle = Arm(18, 30, 30);
    rifle.m_FireMode = GUN_MODE_AUTOMATIC;
    rifle.OnFirePressed();
    HoldFor(rifle, 0.2f);
    ASSERT_TRUE(rifle.m_TriggerHeld);
    for (int frame = 0; frame < 100 && rifle.m_FireMode == GUN_MODE_AUTOMATIC; ++frame) {
        Advance(0.01f);
        rifle.UpdateFireSelector();
        rifle.OnFirePressed();
        rifle.Update();
    }
    ASSERT_NE(rifle.m_FireMode, GUN_MODE_AUTOMATIC);
    const int rounds = rifle.RoundsLeft();
    HoldFor(rifle, 0.5f);
    rifle.OnFireReleased();
    EXPECT_EQ(SentIds(), (std::vector<int>{MID_WEAPON_FIRE, MID_WEAPON_FIRE_AUTO, MID_WEAPON_FIRE_STOP,
                                            MID_FIRE_MODE_CHANGE}));
    const auto stop = Sent(MID_WEAPON_FIRE_STOP);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].bytes, (std::vector<uint8_t>{static_cast<uint8_t>(rounds)}));
    EXPECT_EQ(rifle.RoundsLeft(), rounds);
}

// Shells: the G11 (caseless) ejects none; others an attached first-person
// shell and a world shell; calibre 8 carries effect 0.
TEST_F(GunClientTest, ShellsByRowAndCalibre) {
    struct Case {
        int row;
        std::vector<std::string> shells;
    };
    for (const Case& c : {Case{23, {}}, Case{13, {"fx 32 b 1", "fx 62 2 0"}}}) {
        GunClient& gun = Arm(c.row, 30, 30);
        gun.EjectShell(true);
        EXPECT_EQ(CallsOf({"fx"}), c.shells) << c.row;
    }
}

// Degrees between two directions.
float GunAngleBetween(const Vector3& a, const Vector3& b) {
    const float c = a.Dot(b) / (a.Length() * b.Length());
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) * 180.0f / 3.14159265f;
}

// A shotgun's eight pellets leave along one perturbed direction, and each is
// scattered from it by the row's accuracy alone, as the server's pellets are:
// the pattern is at most twice the row's cone wide, and not one point.
TEST_F(GunClientTest, ShotgunPelletsScatterAroundOneDirection) {
    core().AddSlab(Vector3(0.0f, 50.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f), 2.0f, kGunTestPaper);
    GunClient& gun = Arm(8, 7, 14);
    gun.OnFirePressed();
    ASSERT_EQ(g_GunImpacts.size(), 24u) << "each pellet enters and leaves the slab and meets the wall";
    const float cone = 6.0f * (1.0f - GunTable::Get(8)->m_Accuracy);
    float widest = 0.0f;
    for (const ShotTrace& a : g_GunImpacts)
        for (const ShotTrace& b : g_GunImpacts) widest = std::fmax(widest, GunAngleBetween(a.m_Dir, b.m_Dir));
    EXPECT_GT(widest, 0.01f) << "the pellets spread";
    EXPECT_LE(widest, 2.0f * cone + 0.01f);
}

// The client's own bullet holes carry the spread the server's bullets get:
// each round is perturbed by the gun's accuracy and recovery and kicks the
// recovery down, so an automatic run's holes scatter around the aim point.
TEST_F(GunClientTest, AnAutomaticRunsHolesScatterAsItsRecoilBuilds) {
    GunClient& gun = Arm(13, 30, 30);
    gun.m_FireMode = GUN_MODE_AUTOMATIC;
    gun.OnFirePressed();
    HoldFor(gun, 0.5f);
    gun.OnFireReleased();
    std::vector<Vector3> holes;
    for (const ShotTrace& impact : g_GunImpacts)
        if (impact.m_State == SHOT_IN_SURFACE) holes.push_back(impact.m_Pos);
    ASSERT_GT(holes.size(), 3u);
    EXPECT_LT(gun.m_Recovery, 1.0f) << "each round kicked the recovery";
    float farthest = 0.0f;
    for (const Vector3& hole : holes) {
        EXPECT_NEAR(hole.z, 4000.0f, 0.5f);
        const float off = GunAngleBetween(hole - Vector3(0.0f, 50.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_LE(off, 6.01f) << "inside the cone";
        farthest = std::fmax(farthest, off);
    }
    EXPECT_GT(farthest, 0.01f) << "not every hole at the aim point";
}

// The trace through a slab (entry and exit), into a character whose node
// boxes give 1 to 4 hits, and a trace that would loop, stopped at the cap.
TEST_F(GunClientTest, TraceShotThroughSlabsAndModels) {
    GunClient& gun = Arm(18, 30, 30);
    core().AddSlab(Vector3(0.0f, 50.0f, 100.0f), Vector3(0.0f, 0.0f, -1.0f), 2.0f, kGunTestPaper);
    ShotTrace slab;
    slab.m_Pos = Vector3(0.0f, 50.0f, 0.0f);
    slab.m_Dir = Vector3(0.0f, 0.0f, 1.0f);
    gun.TraceShot(&slab);
    std::vector<int> states;
    for (const ShotTrace& t : g_GunImpacts) states.push_back(t.m_State);
    EXPECT_EQ(states, (std::vector<int>{SHOT_IN_SURFACE, SHOT_LEFT_SURFACE, SHOT_IN_SURFACE}));

    struct Case {
        const char* name;
        std::vector<standin::ModelNodeBox> boxes;
        std::vector<int> states;
    };
    const Case cases[] = {
        {"one box", {{"chest", {-5, -10, -5}, {5, 10, 5}, 0, kGunTestFlesh}}, {SHOT_HIT_CHARACTER, SHOT_EXIT_POINT}},
        {"two boxes", {{"chest", {-5, -10, -5}, {5, 10, 5}, 0, kGunTestFlesh}, {"back", {-5, -10, 20}, {5, 10, 30}, 0, kGunTestFlesh}},
         {SHOT_HIT_CHARACTER, SHOT_EXIT_POINT, SHOT_HIT_CHARACTER, SHOT_EXIT_POINT}},
        {"touching boxes", {{"chest", {-5, -10, -5}, {5, 10, 5}, 0, kGunTestFlesh}, {"back", {-5, -10, 6}, {5, 10, 16}, 0, kGunTestFlesh}},
         {SHOT_HIT_CHARACTER, SHOT_EXIT_POINT}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GunImpacts.clear();
        const std::string model = "/models/characters/target" + std::to_string(index++) + ".abc";
        core().SetModelNodeBoxes(model, c.boxes);
        ObjectCreateRecord record;
        record.m_ObjectType = 1;
        record.m_Flags = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;
        record.m_Pos = Vector3(5000.0f, 50.0f, 300.0f + 1000.0f * index);
        record.m_UserData = UF_SOLID_MODEL;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", model.c_str());
        ObjectHandle target = engine.CreateObject(&record);
        g_pEnginePhysics->SetObjectDims(target, Vector3(20.0f, 40.0f, 40.0f));
        g_pEngineCommon->SetObjectFlags(target, 1, 0x4000);
        ShotTrace shot;
        shot.m_Pos = Vector3(5000.0f, 50.0f, 1000.0f * index - 200.0f);
        shot.m_Dir = Vector3(0.0f, 0.0f, 1.0f);
        gun.TraceShot(&shot);
        std::vector<int> got;
        for (const ShotTrace& t : g_GunImpacts) got.push_back(t.m_State);
        EXPECT_EQ(got, c.states);
        EXPECT_EQ(engine.LastObjectSegmentKind(), 8u);
        engine.RemoveObject(target);
    }

    // A proxy stands for the one visible model attached to it, whose nodes are tested.
    {
        g_GunImpacts.clear();
        core().SetModelNodeBoxes("/models/characters/shown.abc", {{"chest", {-5, -10, -5}, {5, 10, 5}, 0, kGunTestFlesh}});
        ObjectCreateRecord record;
        record.m_ObjectType = 1;
        record.m_Flags = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;
        record.m_Pos = Vector3(5000.0f, 50.0f, 10300.0f);
        record.m_UserData = UF_SOLID_MODEL | 0x40;
        ObjectHandle proxy = engine.CreateObject(&record);
        g_pEnginePhysics->SetObjectDims(proxy, Vector3(20.0f, 40.0f, 40.0f));
        record.m_Flags = OF_VISIBLE;
        record.m_UserData = UF_SOLID_MODEL;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/characters/shown.abc");
        ObjectHandle shown = engine.CreateObject(&record);
        g_pEngineCommon->SetObjectFlags(shown, 1, 0x4000);
        core().AttachObject(proxy, shown);
        ShotTrace shot;
        shot.m_Pos = Vector3(5000.0f, 50.0f, 9800.0f);
        shot.m_Dir = Vector3(0.0f, 0.0f, 1.0f);
        gun.TraceShot(&shot);
        std::vector<int> got;
        for (const ShotTrace& t : g_GunImpacts) got.push_back(t.m_State);
        EXPECT_EQ(got, (std::vector<int>{SHOT_HIT_CHARACTER, SHOT_EXIT_POINT}));
        ASSERT_FALSE(g_GunImpacts.empty());
        EXPECT_EQ(g_GunImpacts[0].m_hObject, shown);
        engine.RemoveObject(proxy);
    }

    // Characters in a row every 100 units: each step meets the next one; the
    // trace ends after its cap of steps.
    for (int i = 0; i < 100; ++i) {
        ObjectCreateRecord record;
        record.m_ObjectType = 1;
        record.m_Flags = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;
        record.m_Pos = Vector3(0.0f, 50.0f, 20000.0f + 100.0f * i);
        record.m_UserData = UF_SOLID_MODEL;
        g_pEnginePhysics->SetObjectDims(engine.CreateObject(&record), Vector3(10.0f, 10.0f, 10.0f));
    }
    const int segments = core().SegmentTests();
    ShotTrace row;
    row.m_Pos = Vector3(0.0f, 50.0f, 19000.0f);
    row.m_Dir = Vector3(0.0f, 0.0f, 1.0f);
    gun.TraceShot(&row);
    EXPECT_EQ(row.m_State, SHOT_FINISHED);
    EXPECT_EQ(core().SegmentTests() - segments, GunClient::kMaxTraceSteps);
}

// Remote shots: one shot from the object in the shooter's hand; automatic
// fire every frame until empty, a shell on every second round; no shooter
// model, nothing.
TEST_F(GunClientTest, RemoteShotsReplayThroughTheShootersGun) {
    OtherPlayerClient* other = shell->AssignOtherPlayer(5);
    ASSERT_NE(other, nullptr);
    GunClient& gun = other->GetGun();
    gun.SetItemWithAmmo(13, kAttachRefreshOnly, 2, 0);
    gun.OtherPlayerFireOnce();
    EXPECT_EQ(CallsOf({"fx", "gunsound"}).size(), 0u) << "no shooter model";

    ObjectCreateRecord record;
    record.m_ObjectType = 1;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/characters/body.abc");
    core().SetModelNodes("/models/characters/body.abc", {"r_wrist"});
    other->SetModelObject(engine.CreateObject(&record));
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", GunViewPath(g_GunInfoRows[13].m_Model).c_str());
    ObjectHandle held = engine.CreateObject(&record);
    core().AttachObjectToNode(other->GetModelObject(), held, "r_wrist");
    ModelPiece silencer = NO_MODEL_PIECE;
    ASSERT_EQ(g_pEngineModel->FindPiece(held, "silencer", &silencer), RESULT_OK);
    g_pEngineModel->SetPieceHidden(held, silencer, true);
    trace().clear();
    gun.SetItemWithAmmo(13, kAttachRefreshOnly, 2, 0);
    EXPECT_FALSE(other->m_NodeControl.GetPitchToNeck());
    gun.OtherPlayerFireOnce();
    EXPECT_TRUE(other->m_NodeControl.GetPitchToNeck()) << "a shot turns the neck with the view pitch";
    EXPECT_EQ(Count("fx 142 a 1"), 1) << "the third-person flash";
    EXPECT_EQ(Count("gunsound 13 -1 0"), 1);

    trace().clear();
    gun.SetItem(13, kAttachRefreshOnly);
    gun.OtherPlayerStartAuto();
    for (int frame = 0; frame < 100; ++frame) {
        Advance(0.01f);
        gun.UpdateRemoteFire();
    }
    const int shots = Count("gunsound 13 -1 0");
    EXPECT_GT(shots, 4);
    EXPECT_EQ(Count("fx 62 2 0"), (shots + 1) / 2) << "a shell every second round";
    gun.OtherPlayerStopFire();
    Advance(0.5f);
    gun.UpdateRemoteFire();
    EXPECT_EQ(Count("gunsound 13 -1 0"), shots);
}

// A player leaves (or its model is removed) in the middle of automatic fire,
// which no stop message ends: the next character on that index, or its
// next model, fires nothing of it.
TEST_F(GunClientTest, AutomaticFireEndsWithTheShootersRecordOrModel) {
    core().SetModelNodes("/models/characters/body.abc", {"r_wrist"});
    auto armed = [&](OtherPlayerClient* other) {
        ObjectCreateRecord record;
        record.m_ObjectType = 1;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/characters/body.abc");
        other->SetLifeState(3);
        other->SetModelObject(engine.CreateObject(&record));
        g_pEngineCommon->SetObjectFlags(other->GetModelObject(), 0, 0x1);
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", GunViewPath(g_GunInfoRows[13].m_Model).c_str());
        ObjectHandle held = engine.CreateObject(&record);
        core().AttachObjectToNode(other->GetModelObject(), held, "r_wrist");
        ModelPiece silencer = NO_MODEL_PIECE;
        g_pEngineModel->FindPiece(held, "silencer", &silencer);
        g_pEngineModel->SetPieceHidden(held, silencer, true);
    };
    for (bool leaves : {true, false}) {
        SCOPED_TRACE(leaves ? "the player leaves" : "the model is removed");
        OtherPlayerClient* other = shell->AssignOtherPlayer(5);
        armed(other);
        Deliver(MID_WEAPON_FIRE_AUTO, Bytes().B(5).B(13));
        Advance(0.01f);
        other->Update();
        ASSERT_GT(Count("gunsound 13 -1 0"), 0) << "firing";
        if (leaves) Deliver(MID_PLAYER_LEFT, Bytes().B(5));
        else shell->OnObjectRemove(other->GetModelObject());
        other = shell->AssignOtherPlayer(5);
        armed(other);
        trace().clear();
        for (int frame = 0; frame < 20; ++frame) {
            Advance(0.01f);
            other->Update();
        }
        EXPECT_EQ(Count("gunsound 13 -1 0"), 0);
        other->Reset();
    }
}

// The observer's copy of another player's automatic run does not know his
// magazine: it fires until his stop comes, up to an extended magazine's rounds
// and the round in the chamber (a gun with magazine A, and one with magazine B).
TEST_F(GunClientTest, ARemoteRunLastsUntilItsStopUpToTheExtendedMagazine) {
    for (const uint32_t magazine : {kAttachMagazineA, kAttachMagazineB}) {
        SCOPED_TRACE(magazine);
        int32_t row = -1;
        for (int32_t i = 0; i < static_cast<int32_t>(GunTable::kRowCount) && row < 0; ++i) {
            const GunInfo& info = g_GunInfoRows[i];
            if (info.m_FireModeSet >= 2 && info.m_ClipsExt > 0 && (info.m_Flags & magazine) &&
                !(info.m_Flags & kGunFlagOpenMagazine))
                row = i;
        }
        ASSERT_GE(row, 0);
        RemoteRun(row);
    }
}

OtherPlayerClient* GunClientTest::RemoteHolding(int32_t row, uint32_t bodyFlags) {
    core().SetModelNodes("/models/characters/body.abc", {"r_wrist"});
    OtherPlayerClient* other = shell->AssignOtherPlayer(5);
    ObjectCreateRecord record;
    record.m_ObjectType = 1;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/characters/body.abc");
    other->SetLifeState(3);
    other->SetModelObject(engine.CreateObject(&record));
    if (bodyFlags) g_pEngineCommon->SetObjectFlags(other->GetModelObject(), 0, bodyFlags);
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", GunViewPath(g_GunInfoRows[row].m_Model).c_str());
    const ObjectHandle held = engine.CreateObject(&record);
    core().AttachObjectToNode(other->GetModelObject(), held, "r_wrist");
    ModelPiece silencer = NO_MODEL_PIECE;
    if (g_pEngineModel->FindPiece(held, "silencer", &silencer) == RESULT_OK)
        g_pEngineModel->SetPieceHidden(held, silencer, true);
    return other;
}

void GunClientTest::RemoteRun(int32_t row) {
    const GunInfo& info = g_GunInfoRows[row];
    OtherPlayerClient* other = RemoteHolding(row, 0x1);
    const std::string shot = "gunsound " + std::to_string(row) + " -1 0";
    const int32_t full = std::min<int32_t>(info.m_RoundsExt, info.m_ClipsExt * info.m_RoundsExt) + 1;
    for (int32_t stopAfter : {full - 2, -1}) {
        SCOPED_TRACE(stopAfter);
        trace().clear();
        Deliver(MID_WEAPON_FIRE_AUTO, Bytes().B(5).B(static_cast<uint8_t>(row)));
        for (int frame = 0; frame < 2000; ++frame) {
            if (Count(shot) == stopAfter) Deliver(MID_WEAPON_FIRE_STOP, Bytes().B(5));
            Advance(0.01f);
            other->Update();
        }
        EXPECT_EQ(Count(shot), stopAfter >= 0 ? stopAfter : full);
    }
    other->Reset();
}

// A character's gun keeps its recoil when the world is left; the next
// server's clock starts lower. Its settling counts no time from the old
// clock, so the record's next shooter aims as the gun allows: the shot
// straight ahead lands on the wall ahead, not anywhere.
TEST_F(GunClientTest, ARemoteGunsRecoilSettlesOnTheNextServersClock) {
    OtherPlayerClient* other = RemoteHolding(13);
    GunClient& gun = other->GetGun();

    SetTime(3000.0f);
    gun.SetItemWithAmmo(13, kAttachRefreshOnly, 2, 0);
    gun.OtherPlayerFireOnce();
    ASSERT_LT(gun.m_Recovery, 1.0f) << "the shot's kick is still settling";

    SetTime(20.0f);  // another server's clock
    // Standing still, the new shooter's aim steadies.
    core().SetFrameTime(0.01f);
    for (int frame = 0; frame < 100; ++frame) {
        Advance(0.01f);
        other->Update();
    }
    EXPECT_GE(gun.m_Recovery, 0.0f);
    EXPECT_LE(gun.m_Recovery, 1.0f);
    for (int shot = 0; shot < 8; ++shot) {
        SCOPED_TRACE(shot);
        g_GunImpacts.clear();
        gun.SetItemWithAmmo(13, kAttachRefreshOnly, 2, 0);
        gun.OtherPlayerFireOnce();
        ASSERT_FALSE(g_GunImpacts.empty());
        EXPECT_NEAR(g_GunImpacts.front().m_Pos.z, 4000.0f, 1.0f);
        EXPECT_LT(std::fabs(g_GunImpacts.front().m_Pos.x), 500.0f);
        Advance(1.0f);
        other->Update();
    }
    other->Reset();
}

// Gunner 4 from shooter 40: attached along its socket, shown, aimed, hidden
// (the aim relative to the carrier kept), stopped; shots set its gun only.
TEST_F(GunClientTest, AMountedGunnerFollowsItsCarrier) {
    const auto [carrier, gunModel, aim, socket] = MakeMountScene();
    ASSERT_NE(socket, NO_MODEL_SOCKET);

    Deliver(MID_PHANTOMGUNNER_ATTACH, Bytes().B(4).O(gunModel).O(carrier).D(socket));
    PhantomGunnerClient& gunner = *shell->m_pPhantomGunners->Get(4);
    ASSERT_EQ(gunner.m_Bound, 1);
    Vector3 pos;
    engine.GetObjectPos(gunModel, &pos);
    EXPECT_NEAR(pos.y, 10.0f, 1e-4f);
    Deliver(MID_PHANTOMGUNNER_SHOW, Bytes().B(4).B(1).O(aim));
    shell->m_pPhantomGunners->Update();
    EXPECT_NEAR(gunner.m_YawOffset, 3.14159265f / 2.0f, 1e-3f) << "turned towards the aim at +x";
    Deliver(MID_PHANTOMGUNNER_SHOW, Bytes().B(4).B(0).O(aim));
    Rotation turned;
    g_pEngineMath->SetupEuler(&turned, 0.0f, 0.5f, 0.0f);
    engine.SetObjectRotation(carrier, turned);
    shell->m_pPhantomGunners->Update();
    Rotation gunRotation;
    engine.GetObjectRotation(gunModel, &gunRotation);
    float pitch = 0.0f, yaw = 0.0f;
    UTIL_RotationToPitchYaw(gunRotation, &pitch, &yaw);
    EXPECT_NEAR(yaw, 0.5f + 3.14159265f / 2.0f, 1e-3f) << "the aim kept relative to the carrier";

    Deliver(MID_WEAPON_FIRE, Bytes().B(40).B(33));
    EXPECT_EQ(gunner.m_Gun.GetItemId(), 33u);
    EXPECT_EQ(CallsOf({"fx"}).size(), 0u) << "a gun without an owner starts no remote fire";
    Deliver(MID_WEAPON_FIRE_STOP, Bytes().B(40));
    EXPECT_EQ(gunner.m_Gun.m_RemoteShots[2], 1);
    Deliver(MID_PHANTOMGUNNER_ATTACH, Bytes().B(16).O(gunModel).O(carrier).D(socket));
    EXPECT_EQ(CallsOf({"PhantomGunnerClients::OnAttachWeapon 16"}).size(), 0u) << "gunners above 15 are ignored";
}

// Objects the engine removes under a bound gunner: a gone aim object is let go
// (the gun keeps its last aim relative to the carrier, as when hidden); a gone
// gun model or carrier frees the record, and nothing is removed in its name.
TEST_F(GunClientTest, AMountedGunnerLetsGoOfRemovedObjects) {
    engine.SetShell(shell);
    enum Gone { kAim, kModel, kCarrier };
    for (Gone gone : {kAim, kModel, kCarrier}) {
        SCOPED_TRACE(gone == kAim ? "aim" : gone == kModel ? "model" : "carrier");
        const auto [carrier, gunModel, aim, socket] = MakeMountScene();
        ASSERT_NE(socket, NO_MODEL_SOCKET);
        Deliver(MID_PHANTOMGUNNER_ATTACH, Bytes().B(4).O(gunModel).O(carrier).D(socket));
        Deliver(MID_PHANTOMGUNNER_SHOW, Bytes().B(4).B(1).O(aim));
        PhantomGunnerClient& gunner = *shell->m_pPhantomGunners->Get(4);
        shell->m_pPhantomGunners->Update();
        ASSERT_NEAR(gunner.m_YawOffset, 3.14159265f / 2.0f, 1e-3f);

        engine.RemoveObject(gone == kAim ? aim : gone == kModel ? gunModel : carrier);
        core().FlushRemovals();
        EXPECT_EQ(gunner.m_hAim, nullptr);
        EXPECT_EQ(gunner.m_Bound, gone == kAim ? 1 : 0);
        if (gone == kModel) {
            EXPECT_EQ(gunner.m_hObject, nullptr);
        }
        shell->m_pPhantomGunners->Update();
        if (gone == kAim) {
            EXPECT_NEAR(gunner.m_PitchOffset, 0.0f, 1e-3f);
            EXPECT_NEAR(gunner.m_YawOffset, 3.14159265f / 2.0f, 1e-3f) << "the last aim kept";
        }
        shell->m_pPhantomGunners->Clear();
        for (ObjectHandle object : {carrier, gunModel, aim}) engine.RemoveObject(object);
        core().FlushRemovals();
    }
    engine.SetShell(nullptr);
}

// A socket the carrier's model does not have (a handle out of range in the
// attach message) moves nothing: the gun stays where it stands, turned as it
// was, and is not thrown to the world's origin, then or on later frames.
TEST_F(GunClientTest, AMountedGunnerOnAMissingSocketStaysWhereItIs) {
    ObjectCreateRecord record;
    record.m_ObjectType = 1;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/vehicles/truck.abc");
    record.m_Pos = Vector3(300.0f, 0.0f, 300.0f);
    ObjectHandle carrier = engine.CreateObject(&record);
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/weapons/machineguns/w_M230.abc");
    record.m_Pos = Vector3(300.0f, 20.0f, 300.0f);
    g_pEngineMath->SetupEuler(&record.m_Rotation, 0.0f, 0.7f, 0.0f);
    ObjectHandle gunModel = engine.CreateObject(&record);

    Deliver(MID_PHANTOMGUNNER_ATTACH, Bytes().B(2).O(gunModel).O(carrier).D(0x7fff));
    PhantomGunnerClient& gunner = *shell->m_pPhantomGunners->Get(2);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "attached" : "a frame later");
        Vector3 pos;
        engine.GetObjectPos(gunModel, &pos);
        EXPECT_NEAR(pos.x, 300.0f, 1e-3f);
        EXPECT_NEAR(pos.y, 20.0f, 1e-3f);
        Rotation rotation;
        engine.GetObjectRotation(gunModel, &rotation);
        float pitch = 0.0f, yaw = 0.0f;
        UTIL_RotationToPitchYaw(rotation, &pitch, &yaw);
        EXPECT_NEAR(yaw, 0.7f, 1e-3f);
        shell->m_pPhantomGunners->Update();
    }
    EXPECT_EQ(gunner.m_Bound, 1);
    shell->m_pPhantomGunners->Clear();
    engine.RemoveObject(carrier);
}

// crosshairs.txt: the count only bounds what is read; each entry reads its own section.
TEST_F(GunClientTest, CrosshairCountsAreBoundedByTheFile) {
    struct Case {
        const char* count;
        int entries;
        int table;
    };
    for (const Case& c : {Case{"-1", 2, 0}, Case{"0", 2, 0}, Case{"3", 2, 2}, Case{"100000", 2, 2}}) {
        CrossHairTable::Free();
        std::string text = std::string("VERSION 1\nNUM_KN_CROSSHAIRS ") + c.count + "\n";
        for (int i = 0; i < c.entries; ++i) text += "KNCrossHair { Model \"/models/r" + std::to_string(i) + ".abc\" }\n";
        folder.Write("kestrane/attributes/crosshairs.txt", text);
        CrossHairTable::Load();
        EXPECT_EQ(CrossHairTable::Count(), c.table) << c.count;
        EXPECT_EQ(CrossHairTable::Get(c.table), nullptr);
    }
    EXPECT_STREQ(CrossHairTable::Get(1), "MODELS\\R1.ABC");

    // An entry without a model, or with the key but no path at its end, keeps
    // its place empty: the later entries keep their own indices.
    for (const char* entry : {"KNCrossHair { }\n", "KNCrossHair { Scale 2 }\n", "KNCrossHair { Model }\n"}) {
        SCOPED_TRACE(entry);
        CrossHairTable::Free();
        folder.Write("kestrane/attributes/crosshairs.txt",
                     std::string("VERSION 1\nNUM_KN_CROSSHAIRS 3\nKNCrossHair { Model \"/models/r0.abc\" }\n") + entry +
                         "KNCrossHair { Model \"/models/r2.abc\" }\n");
        CrossHairTable::Load();
        ASSERT_EQ(CrossHairTable::Count(), 3);
        EXPECT_STREQ(CrossHairTable::Get(1), "");
        EXPECT_STREQ(CrossHairTable::Get(2), "MODELS\\R2.ABC");
    }
    CrossHairTable::Free();
    folder.Write("kestrane/attributes/crosshairs.txt", "VERSION 2\nNUM_KN_CROSSHAIRS 1\n");
    CrossHairTable::Load();
    EXPECT_FALSE(CrossHairTable::Exists());
}

}  // namespace kntest

namespace kntest {

// Reloads by magazine and rounds: the animation played; the twin magazine's
// swap runs its own two steps and then shows the first clip again.
TEST_F(GunClientTest, ReloadsPickTheirAnimation) {
    struct Case {
        const char* name;
        int row;
        int attachments;
        int magazine;
        const char* anim;
        int state;
    };
    const Case cases[] = {
        {"round chambered", 13, 0, 10, "reload0_clip0", 0},
        {"empty", 13, 0, 0, "reload1_clip0", 0},
        {"twin magazine swap", 12, kAttachMagazineB, 10, "reload2", 1},
        {"twin magazine swap, empty", 12, kAttachMagazineB, 0, "reload3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunClient& gun = Arm(c.row, 20, 40, c.attachments);
        gun.m_Magazine = c.magazine;
        gun.m_Chambered = c.magazine > 0 ? 1 : 0;
        ASSERT_TRUE(gun.Reload());
        EXPECT_EQ(Playing(gun), AnimOf(gun, c.anim));
        EXPECT_EQ(gun.m_ReloadAnimState, c.state);
        if (c.state == 1) {
            Advance(2.6f);
            gun.Update();
            EXPECT_EQ(gun.m_ReloadAnimState, 2);
            gun.Update();
            EXPECT_EQ(gun.m_ReloadAnimState, 0);
            EXPECT_FALSE(core().PieceHidden(gun.GetModelObject(), "clip1"));
        }
    }
    // The server's answer 92 reaches the current gun.
    GunClient& gun = Arm(13, 20, 40);
    Inventory().SwitchToSlot(0);
    Advance(2.0f);
    Inventory().Update();
    trace().clear();
    Deliver(MID_WEAPON_RELOADED, Bytes().B(13).B(5).B(40));
    EXPECT_EQ(Count("GunClient::Reload"), 1);
    EXPECT_EQ(Playing(gun), AnimOf(gun, "reload0_clip0"));
}

// The server's 92 coming late for a gun being put away, or for one a holster
// left current after cutting its put-away short: the counts are the gun's
// either way, but the stowed gun is not raised to reload.
TEST_F(GunClientTest, ALateReloadWordLeavesAPutAwayGunStowed) {
    for (const bool holstered : {false, true}) {
        SCOPED_TRACE(holstered ? "holstered during the stow" : "during the stow");
        AddGun(2, 2, 7, 14);
        GunClient& gun = Arm(13, 5, 40);
        StartPuttingAwayForSlot2();
        ASSERT_NE(Inventory().GetSwitchTime(), 0.0f);
        if (holstered) {
            Inventory().HolsterAll();
            Advance(3.0f);  // past the stow's end
            Inventory().Update();
        }
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        Deliver(MID_WEAPON_RELOADED, Bytes().B(13).B(5).B(33));
        EXPECT_EQ(gun.m_Spare, 33);
        EXPECT_EQ(gun.m_Reloading, 0);
        EXPECT_NE(Playing(gun), AnimOf(gun, "reload0_clip0"));
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(0);
        Advance(5.0f);
    }
}

// The server's 92 for a twin-magazine gun being put away, or already put
// away when a slow answer comes after the switch: nothing plays, but the
// counts are the gun's, and when they let the server start its reload, it
// took the swap, so the next reload in the hand is the plain one, as the
// server's is. A full magazine was not reloaded, and the next reload is still
// the swap.
TEST_F(GunClientTest, AReloadOutOfTheHandKeepsTheTwinMagazineInStep) {
    struct Case {
        const char* name;
        bool full;
        bool switched;  // the stow ended and the sidearm is current when 92 comes
        const char* next;
    };
    for (const Case& c : {Case{"reloaded", false, false, "reload0_clip1"},
                          Case{"full, refused", true, false, "reload2"},
                          Case{"reloaded, sidearm drawn", false, true, "reload0_clip1"},
                          Case{"full, sidearm drawn", true, true, "reload2"}}) {
        SCOPED_TRACE(c.name);
        AddGun(2, 2, 7, 14);
        GunClient& gun = Arm(12, 5, 40, kAttachMagazineB);
        StartPuttingAwayForSlot2();
        if (c.switched) {
            Advance(3.0f);
            Inventory().Update();
        }
        ASSERT_EQ(Inventory().GetCurrentSlot(), c.switched ? 2 : 0);
        ASSERT_NE(Inventory().GetInHandItem(), &gun);
        // The count sent takes in the round in the chamber.
        const uint8_t rounds = static_cast<uint8_t>(c.full ? gun.GetClipSize() + 1 : 5);
        Deliver(MID_WEAPON_RELOADED, Bytes().B(12).B(rounds).B(33));
        EXPECT_EQ(gun.m_Spare, 33);
        ASSERT_EQ(gun.m_Magazine >= gun.GetClipSize(), c.full);
        EXPECT_EQ(gun.m_ReloadAnimState, 0) << "nothing plays out of the hand";
        EXPECT_NE(Playing(gun), AnimOf(gun, "reload2"));

        Advance(3.0f);
        Inventory().Update();
        Inventory().SwitchToSlot(0);
        Advance(3.0f);
        Inventory().Update();
        ASSERT_EQ(Inventory().GetInHandItem(), &gun);
        Advance(3.0f);  // drawn and ready
        Inventory().Update();
        Deliver(MID_WEAPON_RELOADED, Bytes().B(12).B(5).B(33));
        EXPECT_EQ(Playing(gun), AnimOf(gun, c.next));
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(0);
        Advance(5.0f);
    }
}

// The secondary action's codes go to the server as 20: light, laser, scope.
TEST_F(GunClientTest, SecondaryActionsReportTheirCode) {
    struct Case {
        int row;
        int attachments;
        std::vector<uint8_t> codes;
    };
    for (const Case& c : {Case{0, kAttachTacLight, {1, 2}}, Case{3, kAttachLaser, {3, 4}}, Case{25, 0, {5, 5, 6}}}) {
        GunClient& gun = Arm(c.row, 10, 10, c.attachments);
        for (size_t i = 0; i < c.codes.size(); ++i) {
            gun.ToggleTacLas();
            Advance(1.0f);
            gun.Update();
        }
        std::vector<uint8_t> sent;
        for (const auto& m : Sent(MID_KNIFE_ATTACK)) sent.insert(sent.end(), m.bytes.begin(), m.bytes.end());
        EXPECT_EQ(sent, c.codes) << c.row;
    }
}

// Zooming in steps five levels a second once the key is held; the first frame
// after a pause only takes the time.
TEST_F(GunClientTest, ZoomStepsFiveLevelsASecond) {
    GunClient& gun = Arm(25, 5, 10);
    gun.ToggleTacLas();
    Advance(0.31f);
    gun.Update();
    const float start = gun.m_ZoomFactor;
    ASSERT_GT(gun.m_ZoomLevel2, gun.m_ZoomLevel1);
    Advance(1.0f);
    gun.ZoomIn();
    EXPECT_FLOAT_EQ(gun.m_ZoomFactor, start);
    for (int i = 0; i < 4; ++i) {
        Advance(0.05f);
        gun.ZoomIn();
    }
    EXPECT_NEAR(gun.m_ZoomFactor, start + 1.0f, 1e-3f);
    EXPECT_NEAR(ViewModel::ZoomFactor(), start + 1.0f, 1e-3f);
}

// A bolt rifle's scope stepped between its two magnifications comes back
// after the bolt's cycle at the magnification it had, not at its whole part.
TEST_F(GunClientTest, ABoltRiflesSteppedScopeComesBackAtItsMagnification) {
    for (int row : {24, 25}) {
        SCOPED_TRACE(row);
        GunClient& gun = Arm(row, 5, 10);
        if (!(gun.GetTableFlags() & 0x100000) || gun.m_ZoomLevel2 <= gun.m_ZoomLevel1) continue;
        gun.ToggleTacLas();
        Advance(0.31f);
        gun.Update();
        Advance(1.0f);
        gun.ZoomIn();
        for (int i = 0; i < 3; ++i) {
            Advance(0.05f);
            gun.ZoomIn();
        }
        const float stepped = ViewModel::ZoomFactor();
        ASSERT_NE(stepped, std::floor(stepped));
        Advance(2.0f);
        gun.OnFirePressed();
        gun.OnFireReleased();
        Advance(2.0f * GunTable::Get(row)->m_AutoInterval + 0.01f);
        gun.Update();
        ASSERT_EQ(ViewModel::ZoomFactor(), 0.0f);
        Advance(3.0f);
        gun.Update();
        EXPECT_FLOAT_EQ(ViewModel::ZoomFactor(), stepped);
        EXPECT_NEAR(FovX(), 80.0f / stepped, 0.01f);
        Inventory().RemoveSlot(0);
        return;
    }
    FAIL() << "no bolt rifle with two magnifications";
}

// The zoom keys act on a scope that is up: held while it rises, or while a
// bolt rifle's scope is down for the bolt's cycle, they neither bring it up
// early nor step a magnification that the scope's return then throws away.
TEST_F(GunClientTest, TheZoomKeysWaitForTheScopeToComeUp) {
    GunClient& gun = Arm(24, 5, 10);
    ASSERT_GT(gun.m_ZoomLevel2, gun.m_ZoomLevel1);
    const float level = static_cast<float>(gun.m_ZoomLevel1);
    const auto holdZoomKey = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f) {
            Advance(0.05f);
            gun.ZoomIn();
            gun.Update();
            EXPECT_EQ(ViewModel::ZoomFactor(), 0.0f);
        }
    };
    gun.ToggleTacLas();
    holdZoomKey(0.25f);
    Advance(0.1f);
    gun.Update();
    EXPECT_EQ(ViewModel::ZoomFactor(), level) << "risen at its first step";
    EXPECT_EQ(gun.m_Zoom, gun.m_ZoomLevel1);
    Advance(2.0f);
    gun.OnFirePressed();
    gun.OnFireReleased();
    Advance(2.0f * GunTable::Get(24)->m_AutoInterval + 0.01f);
    gun.Update();
    ASSERT_EQ(ViewModel::ZoomFactor(), 0.0f);
    holdZoomKey(0.2f);
    Advance(3.0f);
    gun.Update();
    EXPECT_EQ(ViewModel::ZoomFactor(), level) << "back at the magnification it had";
}

// Running sways the rig by the gun: pistols and rifles; running on does not
// restart the sway.
TEST_F(GunClientTest, RunningSwaysByGunClass) {
    for (const auto& [row, anim] : {std::pair{1, "run_pistols"}, std::pair{13, "run_rifles"}}) {
        GunClient& gun = Arm(row, 10, 10);
        Inventory().SwitchToSlot(0);
        Advance(2.0f);
        Inventory().Update();
        player->m_Commands = 0;
        gun.GetViewModel().Update();
        player->m_Commands = 0x1 | 0x200;
        gun.GetViewModel().Update();
        standin::TrackerInfo rig;
        ASSERT_TRUE(core().InspectTracker(ViewModel::s_Shared.rigTracker, &rig));
        EXPECT_EQ(rig.anim, engine.GetAnimIndex(ViewModel::s_Shared.rig, anim)) << row;
        EXPECT_TRUE(rig.looping);
        g_pEngineModel->SetCurAnim(ViewModel::s_Shared.rigTracker, 0);
        gun.GetViewModel().Update();
        ASSERT_TRUE(core().InspectTracker(ViewModel::s_Shared.rigTracker, &rig));
        EXPECT_EQ(rig.anim, 0) << "not restarted";
    }
}

// An item set up while the player moves (a gun picked up on the run) puts the
// rig back to rest; the sway of the running or walking player starts again.
TEST_F(GunClientTest, AnItemSetUpOnTheMoveLeavesTheSwayGoing) {
    for (const auto& [commands, anim] : {std::pair{0x1u | 0x200u, "run_rifles"}, std::pair{0x1u, "walk"}}) {
        GunClient& gun = Arm(13, 10, 10);
        player->m_Commands = commands;
        gun.GetViewModel().Update();
        AddGun(1, 1, 10, 10);
        gun.GetViewModel().Update();
        standin::TrackerInfo rig;
        ASSERT_TRUE(core().InspectTracker(ViewModel::s_Shared.rigTracker, &rig));
        EXPECT_EQ(rig.anim, engine.GetAnimIndex(ViewModel::s_Shared.rig, anim)) << anim;
        EXPECT_TRUE(rig.looping) << anim;
        player->m_Commands = 0;
        gun.GetViewModel().Update();
        Inventory().RemoveSlot(1);
    }
}

}  // namespace kntest

