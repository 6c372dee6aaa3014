// A world's life on the client: the classes of the world file read before
// loading and on entering, the leaving order, and the client objectives.
#include <limits>

#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/client_rotators.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/hud_layers.h"
#include "clientshell/player_client.h"
#include "clientshell/sound_manager.h"
#include "clientshell/status_board.h"
#include "clientshell/world_entry.h"
#include "clientshell/world_sounds.h"
#include "common/player_view.h"
#include "common/util.h"
#include "common/client_scenario.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/world_volumes.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

using standin::WorldBool;
using standin::WorldReal;
using standin::WorldRotation;
using standin::WorldText;
using standin::WorldVector;

class WorldLifeTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        FXManager::ResetTableForTests();
        Start();
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        engine.runLines.clear();
    }
    void TearDown() override {
        g_FXSound = kFXSoundLayer;
        ClientShellTest::TearDown();
        FXManager::ResetTableForTests();
    }
    // The world "worlds/life" with these objects, loaded and entered.
    void Enter(const std::vector<standin::WorldFileObject>& objects) {
        core().SetVirtualFile("worlds/life.dat", standin::BuildWorldFile(objects));
        shell->PreLoadWorld("worlds/life.dat");
        shell->OnEnterWorld();
    }
};

struct WorldClassCase {
    const char* name;
    standin::WorldFileObject object;
    std::vector<std::string> prefixes;  // the calls looked at
    std::vector<std::string> calls;
    std::vector<std::string> lines = {};  // console lines beyond the entering banner
    std::vector<std::string> runLines = {};  // console strings run beyond the default envmap
    std::string sound = {};                  // the sound layer's world records (SoundRecords; environment 0 always exists), when set
    std::string effects = {};                // the effects manager's records (EffectRecords)
};

// The speakers (volume and on/off), sound environments (room type) and vehicle
// loops (silenced) the world left in the sound layer.
std::string SoundRecords() {
    std::string out;
    for (int32_t i = 0; i < SpeakerCount(); ++i)
        out += "speaker " + std::to_string(Speaker(i)->m_Volume) + (Speaker(i)->m_Off ? " off;" : " on;");
    for (int32_t i = 0; i < SoundEnvCount(); ++i) out += "env " + std::to_string(SoundEnv(i)->m_RoomType) + ";";
    for (int32_t key = 0; key < 8; ++key)
        if (const VehicleSound* vehicle = FindVehicleSoundByKey(key))
            out += std::string("vehicle") + (vehicle->m_Silenced ? " silenced;" : " audible;");
    return out;
}

// Whether effect row 12 is marked for loading, and the active effects (row,
// place, persistence; a row's effects made together counted once).
std::string EffectRecords(FXManager& fx) {
    std::string out = (SpriteFXTable[12].flags & 0x80u) ? "row 12 marked;" : "";
    std::string last;
    int32_t repeats = 0;
    auto flush = [&] {
        if (repeats) out += last + " x" + std::to_string(repeats) + ";";
    };
    for (LinkedListNode* node = fx.m_Active.m_pHead; node; node = node->m_pNext) {
        const auto* effect = static_cast<const SpriteFXInstance*>(node->m_pData);
        char line[96];
        std::snprintf(line, sizeof(line), "effect %d at %g %g %g%s", effect->m_Sfx, effect->m_Pos.x, effect->m_Pos.y,
                      effect->m_Pos.z, (effect->m_Flags & kFXPersistent) ? " persistent" : "");
        if (line == last) {
            ++repeats;
            continue;
        }
        flush();
        last = line;
        repeats = 1;
    }
    flush();
    return out;
}

const std::vector<WorldClassCase> kWorldClassCases = {
    {"LsdNode", {"lsdNode", {WorldText("Team", "Red"), WorldText("Label", "A")}}, {"LSDNodeList::Add"},
     {"LSDNodeList::Add 1 1"}},
    {"SpeakerOnByDefault",
     {"Speaker", {WorldText("Sound", "a.wav"), WorldBool("Looping", false),
                  WorldReal("Volume", 50, standin::WORLD_PROP_LONG), WorldReal("Attenuation", 512)}},
     {"KnSound_AddSpeaker"}, {}, {}, {}, "speaker 63 on;env 0;"},
    {"SpeakerOffByDefault", {"Speaker", {WorldText("Sound", "a.wav"), WorldBool("OnByDefault", false)}},
     {"KnSound_AddSpeaker"}, {}, {}, {}, "speaker 127 off;env 0;"},
    {"Vehicle", {"Vehicle", {WorldText("Sound", "car.wav"), WorldReal("SoundRadius", 300), WorldBool("HideUntilTriggered", true)}},
     {"KnSound_AddVehicleSound"}, {}, {}, {}, "env 0;vehicle silenced;"},
    {"SpawnVehicle", {"SpawnVehicle", {WorldText("Sound", "car.wav"), WorldReal("SoundRadius", 300)}},
     {"KnSound_AddVehicleSound"}, {}, {}, {}, "env 0;vehicle audible;"},
    // The first objects made are the local player's model and its three guns' and eight items' models.
    {"ControlPointTrigger", {"ControlPoint", {WorldText("Type", "TRIGGER"), WorldText("Name", "cp")}}, {"CreateObject"},
     std::vector<std::string>(12, "CreateObject")},
    {"ControlPointVolume", {"ControlPoint", {WorldText("Type", "VOLUME"), WorldText("Name", "cp")}}, {"CreateObject"},
     std::vector<std::string>(13, "CreateObject")},
    {"ControlPointObject", {"ControlPoint", {WorldText("Type", "OBJECT"), WorldText("Name", "cp")}}, {"CreateObject"},
     std::vector<std::string>(13, "CreateObject")},
    {"SoundEnvInOtherCase", {"SoundEnv", {WorldText("ReverbType", "Cave")}}, {"KnSound_AddSoundEnv"}, {}, {}, {},
     "env 0;env 26;"},
    {"SoundEnvCave", {"SoundEnv", {WorldText("ReverbType", "CAVE")}}, {"KnSound_AddSoundEnv"}, {}, {}, {}, "env 0;env 8;"},
    {"PrecipHail", {"Precip", {WorldText("Type", "Hail")}}, {"CreatePrecipSystem"}, {"CreatePrecipSystem 1 0*"}},
    {"PrecipRain", {"Precip", {WorldText("Type", "Rain")}}, {"CreatePrecipSystem"}, {"CreatePrecipSystem 1 1*"}},
    {"SpriteFXNotPerpetual", {"SpriteFX", {WorldBool("Perpetual", false), WorldReal("SpriteFXID", 12, standin::WORLD_PROP_LONG)}},
     {"none"}, {}, {}, {}, {}, "row 12 marked;"},
    {"SpriteFXPerpetual",
     {"SpriteFX", {WorldVector("Pos", {1, 2, 3}), WorldBool("Perpetual", true),
                   WorldReal("SpriteFXID", 12, standin::WORLD_PROP_LONG)}},
     {"none"}, {}, {}, {}, {}, "row 12 marked;effect 12 at 1 2 3 persistent x4;"},
    {"SpriteFXWithoutId", {"SpriteFX", {WorldBool("Perpetual", true)}}, {"none"}, {}, {}, {}, {}, "none"},
    {"WorldInfoWithoutSkyPan", {"WorldInfo", {WorldReal("SkyPanSpeedX", 3)}}, {"SetSkyPanTexture"}, {}},
    {"EnvmapHoldingASemicolon", {"WorldInfo", {WorldText("Envmap", "a.dtx; quit")}}, {"none"}, {},
     {"Envmap \"a.dtx; quit\" refused: not a texture name"}},
    {"Envmap", {"WorldInfo", {WorldText("Envmap", "textures/b.dtx")}}, {"none"}, {}, {}, {"envmap textures/b.dtx"}},
};

// The world's fog pushed on entering.
bool IsFogLine(const std::string& line) {
    return line.rfind("fogenable", 0) == 0 || line.rfind("skyfogenable", 0) == 0 || line.rfind("fognearz", 0) == 0;
}

class WorldClassTest : public WorldLifeTest, public ::testing::WithParamInterface<WorldClassCase> {};

TEST_P(WorldClassTest, EachClassRegistersItsPart) {
    const WorldClassCase& c = GetParam();
    const size_t lines = core().ConsoleLines().size();
    core().ClearErrors();
    Enter({c.object});
    // A missing property is reported at the second severity.
    for (const auto& error : core().Errors()) {
        if (error.text.find("missing property") != std::string::npos) {
            EXPECT_EQ(error.severity, 2) << error.text;
        }
    }
    if (std::string(c.name) == "SpriteFXWithoutId") {
        EXPECT_EQ(core().Errors().size(), 1u);
    }
    const std::vector<std::string> calls = CallsOf(c.prefixes);
    ASSERT_EQ(calls.size(), c.calls.size()) << testing::PrintToString(calls);
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& want = c.calls[i];
        if (!want.empty() && want.back() == '*') {
            EXPECT_EQ(calls[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << calls[i];
        } else {
            EXPECT_EQ(calls[i], want);
        }
    }
    std::vector<std::string> printed;
    for (const std::string& line : LinesSince(lines))
        if (line.find("-----") == std::string::npos && line.rfind("Engine  ", 0) != 0 && line.rfind("Server  ", 0) != 0 &&
            line.rfind("Client  ", 0) != 0)
            printed.push_back(line);
    EXPECT_EQ(printed, c.lines);
    std::vector<std::string> run;
    for (const std::string& line : engine.runLines)
        if (line.rfind("envmap textures\\envmaps\\gun02.dtx", 0) != 0 && !IsFogLine(line)) run.push_back(line);
    EXPECT_EQ(run, c.runLines);
    if (!c.sound.empty()) {
        EXPECT_EQ(SoundRecords(), c.sound);
    }
    if (!c.effects.empty()) {
        EXPECT_EQ(EffectRecords(shell->GetFXManager()), c.effects == "none" ? "" : c.effects);
    }
    shell->OnExitWorld();
    EXPECT_EQ(core().LiveStringCount(), guiStrings);
}

INSTANTIATE_TEST_SUITE_P(Classes, WorldClassTest, ::testing::ValuesIn(kWorldClassCases),
                         [](const ::testing::TestParamInfo<WorldClassCase>& info) { return std::string(info.param.name); });

// Only the file's extension goes: a dot in a folder's or the world's own name
// stays, so the objects read are the loaded world's and not another's.
TEST_F(WorldLifeTest, AWorldNameLosesOnlyItsExtension) {
    struct Case {
        const char* loaded;
        const char* kept;
    };
    const Case cases[] = {
        {"worlds/base.dat", "worlds/base"},
        {"worlds/base.v2.dat", "worlds/base.v2"},
        {"worlds/v1.5/base.dat", "worlds/v1.5/base"},
        {"worlds\\v1.5\\base", "worlds\\v1.5\\base"},
        {"worlds/base", "worlds/base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        shell->PreLoadWorld(c.loaded);
        EXPECT_STREQ(shell->GetGameStartInfo().GetWorldFileName(), c.kept);
        shell->OnExitWorld();
    }
    // The dotted world's own objects are read, not those of the world its name starts with.
    core().SetVirtualFile("worlds/life.dat", standin::BuildWorldFile(
                                                  {{"Team", {WorldText("Name", "Other"), WorldReal("TeamID", 0, standin::WORLD_PROP_LONG)}}}));
    core().SetVirtualFile("worlds/life.v2.dat", standin::BuildWorldFile(
                                                     {{"Team", {WorldText("Name", "Own"), WorldReal("TeamID", 0, standin::WORLD_PROP_LONG)}}}));
    shell->PreLoadWorld("worlds/life.v2.dat");
    shell->OnEnterWorld();
    const ClientTeam* team = g_ClientTeamManager.FindTeam(0);
    ASSERT_NE(team, nullptr);
    EXPECT_STREQ(g_pEngine->GetHStringText(team->m_hName), "Own");
    shell->OnExitWorld();
}

// The game log names a world longer than the start record's 63 characters by
// its whole name, loading and started.
TEST_F(WorldLifeTest, TheGameLogNamesALongWorldWhole) {
    core().SetVar("clientlog", "1");
    const std::string world = "worlds/" + std::string(60, 'w') + "/harbour";
    const size_t lines = core().ConsoleLines().size();
    shell->PreLoadWorld((world + ".dat").c_str());
    shell->OnEnterWorld();
    ASSERT_NE(shell->GetLog(), nullptr);
    ASSERT_TRUE(shell->GetLog()->IsOpen());
    std::vector<std::string> named;
    for (const std::string& line : LinesSince(lines))
        if (line.find(" map \"") != std::string::npos) named.push_back(line.substr(line.find(": ") + 2));
    EXPECT_EQ(named, (std::vector<std::string>{"Loading map \"" + world + "\"\n", "Started map \"" + world + "\"\n"}));
    shell->OnExitWorld();
}

TEST_F(WorldLifeTest, NothingReadWhileATransitionIsPending) {
    shell->m_PendingTransition = 1;
    Enter({{"Team", {WorldText("Name", "Red")}}, {"ControlPoint", {WorldText("Type", "VOLUME")}}});
    // Only the local player's model and its three guns' and eight items' models are made.
    EXPECT_EQ(CallsOf({"CreateObject"}), std::vector<std::string>(12, "CreateObject"));
    EXPECT_EQ(g_ClientTeamManager.m_TeamCount, 0);
    EXPECT_EQ(CallsOf({"StatusBoard_SetTeamCount"}), (std::vector<std::string>{"StatusBoard_SetTeamCount 0"}));
}

// A number in the world file that is no number (or infinite) keeps the
// property's default: the sky pan's speeds and scales are not fed on to the
// engine as NaN.
TEST_F(WorldLifeTest, AWorldNumberThatIsNoNumberKeepsTheDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Enter({{"WorldInfo", {WorldText("SkyPanTexture", "sky.dtx"), WorldReal("SkyPanSpeedX", nan),
                          WorldReal("SkyPanSpeedZ", inf), WorldReal("SkyPanScaleX", -inf), WorldReal("SkyPanScaleZ", 4)}}});
    ASSERT_NE(g_pSkyPan, nullptr);
    EXPECT_EQ(g_pSkyPan->xSpeed, 10.0f);
    EXPECT_EQ(g_pSkyPan->zSpeed, 10.0f);
    EXPECT_EQ(g_pSkyPan->xScale, 10.0f);
    EXPECT_EQ(g_pSkyPan->zScale, 4.0f);
    shell->OnExitWorld();
}

// The effects go whole (a persistent effect, decals, an explosive's record
// whose loop stops: the mark of their place in the order).
TEST_F(WorldLifeTest, LeavingReleasesInItsOrder) {
    Enter({{"WorldInfo", {WorldText("SkyPanTexture", "sky.dtx")}},
           {"Team", {WorldText("Name", "Red"), WorldReal("TeamID", 0, standin::WORLD_PROP_LONG)}},
           {"SpriteFX", {WorldBool("Perpetual", true), WorldReal("SpriteFXID", 12, standin::WORLD_PROP_LONG)}}});
    ASSERT_NE(g_pSkyPan, nullptr);
    ASSERT_EQ(g_ClientTeamManager.m_TeamCount, 1);
    FXManager& fx = shell->GetFXManager();
    ASSERT_EQ(fx.m_Active.m_nCount, SpriteFXTable[12].count);
    const Vector3 up(0, 1, 0);
    ASSERT_NE(fx.CreateDecal(329, Vector3(), -1, nullptr, 1.0f, 0, &up), nullptr);
    g_FXSound = kntest::kRecordedSounds;
    SpeakerSound loop;
    ObjectFXRecord* bomb = fx.TakeObjectFXRecord();
    ASSERT_NE(bomb, nullptr);
    bomb->m_pLoop = &loop;
    trace().clear();
    shell->OnExitWorld();
    EXPECT_EQ(g_pSkyPan, nullptr);
    EXPECT_EQ(shell->GetPlayerClient(), nullptr);
    const std::vector<std::string> order = CallsOf(
        {"ClearPrecipSystems", "PlayerClient::OnExitWorld", "PlayerClient::Term", "GuiManager::ClearTarget",
         "InventoryClient::HolsterAll", "LoadingScreen::Stop",
         "OtherPlayerClient::Reset", "KnSound_ClearWorld", "KnSound_DestroyLoop",
         "StatusBoard_SetTeamCount", "HUD_SetSpectatorMode", "InGameMenu::OnTeamReply", "LSDNodeList::Clear"});
    ASSERT_FALSE(order.empty());
    const std::vector<std::string> firsts = [&] {
        std::vector<std::string> out;
        for (const std::string& call : order)
            if (out.empty() || out.back() != call) out.push_back(call);
        return out;
    }();
    // The local player's leaving stops the world sounds itself.
    EXPECT_EQ(firsts, (std::vector<std::string>{"ClearPrecipSystems", "PlayerClient::OnExitWorld", "KnSound_ClearWorld",
                                                "PlayerClient::Term", "GuiManager::ClearTarget",
                                                "InventoryClient::HolsterAll", "OtherPlayerClient::Reset",
                                                "KnSound_ClearWorld", "KnSound_DestroyLoop", "StatusBoard_SetTeamCount 0",
                                                "HUD_SetSpectatorMode 0", "InGameMenu::OnTeamReply -1",
                                                "LSDNodeList::Clear"}));
    EXPECT_EQ(g_ClientTeamManager.m_TeamCount, 0) << "the teams deleted";
    EXPECT_EQ(fx.m_Active.m_nCount, 0);
    EXPECT_EQ(fx.m_WorldDecals.m_nCount, 0);
    EXPECT_EQ(fx.m_ObjectFX.m_nCount, 0);
    // The sky pan and the world colours go first.
    ASSERT_FALSE(engine.SkyPanTextures().empty());
    EXPECT_EQ(engine.SkyPanTextures().back(), (std::pair<uint32_t, std::string>{0, ""}));
    EXPECT_EQ(engine.WorldStateCalls(),
              (std::vector<std::string>{"SetWorldColourScale 1 1 1", "ResetWorldState 0 0 0", "ClearWorldLights 0 0 0"}));
}

// Leaving the world ends a running shake; one that arrives late, after the
// server dropped the client, kicks the view in the front end, and the view
// no longer reads the player who left with the world.
TEST_F(WorldLifeTest, AShakeRunningWhenTheWorldIsLeftKicksNoPlayerThatLeft) {
    Enter({});
    ASSERT_NE(shell->GetPlayerClient(), nullptr);
    PlayerView& view = shell->GetPlayerView();
    shell->GetFXManager().ShakeCamera(UTIL_ObjectPos(shell->GetCamera()), 300.0f, 2.0f);
    shell->OnEvent(1, 0);
    EXPECT_EQ(shell->GetFXManager().m_ShakeTime, 0.0f);
    shell->GetFXManager().ShakeCamera(UTIL_ObjectPos(shell->GetCamera()), 300.0f, 2.0f);
    for (int frame = 0; frame < 20; ++frame) {
        core().SetTime(core().Time() + 0.05f);
        shell->Update();
    }
    EXPECT_TRUE(view.IsKickRunning());
    EXPECT_EQ(view.GetCharacter(), nullptr);
    // The next world's player is the view's again.
    Enter({});
    EXPECT_EQ(view.GetCharacter(), shell->GetPlayerClient());
    shell->OnExitWorld();
}

// A flash still running or held when the world is left does not cover the
// next world: a flash grenade's white (up to 20 s) and the black a dead player
// holds while asking to respawn.
TEST_F(WorldLifeTest, AFlashLeftRunningDoesNotCoverTheNextWorld) {
    struct Case {
        const char* name;
        uint32_t colour;
        uint8_t from, to;
        float delay, duration;
    };
    const Case cases[] = {
        {"flash grenade white", 0xffffff, 255, 0, 10.0f, 10.0f},
        {"black held for a respawn", 0x000000, 0, 255, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter({});
        ASSERT_NE(g_pPlayerHud, nullptr);
        HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer();
        ASSERT_NE(flash, nullptr);
        const float at = core().Time();
        HUD_Flash(c.colour, c.from, c.to, c.delay, c.duration);
        core().SetTime(at + 2.0f);
        ASSERT_GT(flash->GetAlpha(), 0.0f);
        shell->OnExitWorld();
        EXPECT_EQ(flash->GetAlpha(), 0.0f) << "on leaving";
        Enter({});
        EXPECT_EQ(flash->GetAlpha(), 0.0f) << "in the next world";
        core().SetTime(at);
        EXPECT_EQ(flash->GetAlpha(), 0.0f) << "with the clock started again";
        shell->OnExitWorld();
    }
}

// The server's leave to deploy belongs to the world it was given in: a
// spectator of the next world waits for that server's word, sees his
// countdown, and the fire button does not deploy him before it.
TEST_F(WorldLifeTest, DeployLeaveIsNotKeptForTheNextWorld) {
    Enter({});
    ASSERT_NE(g_pPlayerHud, nullptr);
    ShowHud();
    HUD_SetSpectatorMode(1);
    HUD_SetPlayerStatus(1);
    ASSERT_TRUE(g_pPlayerHud->IsDeployReady());
    shell->OnExitWorld();
    EXPECT_FALSE(g_pPlayerHud->IsDeployReady()) << "on leaving";

    Enter({});
    ShowHud();
    HUD_SetSpectatorMode(1);
    ASSERT_NE(shell->GetPlayerClient(), nullptr);
    ASSERT_TRUE(g_pPlayerHud->IsVisible());
    core().ClearSentMessages();
    EXPECT_EQ(g_pPlayerHud->OnCommandOn(19), 0);
    EXPECT_TRUE(core().SentWithId(MID_PLAYER_STATUS).empty());
    EXPECT_EQ(g_pPlayerHud->GetMode(), HUD_MODE_SPECTATING);
    shell->OnExitWorld();
}

// A button held down when the world is left (a disconnection, a map change)
// never hears the server end its hold: its bar does not stay full in the
// middle of the next world's screen.
TEST_F(WorldLifeTest, AButtonHoldsBarIsNotKeptForTheNextWorld) {
    Enter({});
    ASSERT_NE(g_pPlayerHud, nullptr);
    HUD_StartProgressBar(4.0f);
    ASSERT_TRUE(g_pPlayerHud->IsProgressActive());
    shell->OnExitWorld();
    EXPECT_FALSE(g_pPlayerHud->IsProgressActive()) << "on leaving";
    Enter({});
    EXPECT_FALSE(g_pPlayerHud->IsProgressActive()) << "in the next world";
    shell->OnExitWorld();
}

// The intel officer's waypoints mark places of the world left: the next
// world's map and compass show none until its officer sets them.
TEST_F(WorldLifeTest, WaypointsAreNotKeptForTheNextWorld) {
    Enter({});
    g_ClientIntelWaypoints.SetWaypoint(1, Vector3(100, 0, 200));
    ASSERT_TRUE(g_ClientIntelWaypoints.IsInUse(1));
    shell->OnExitWorld();
    EXPECT_FALSE(g_ClientIntelWaypoints.IsInUse(1)) << "on leaving";
    Enter({});
    EXPECT_EQ(g_ClientIntelWaypoints.FindFree(), 0) << "in the next world";
    shell->OnExitWorld();
}

// The local row is the world's own: in the next one (or on another server)
// the old index may be another player's, who would take the scoreboard's
// own-row mark and count as the officer's self in the team-mates list until
// this client's own entry came.
TEST_F(WorldLifeTest, TheLocalRowIsNotKeptForTheNextWorld) {
    Enter({});
    StatusBoard_SetLocalClient(3);
    shell->OnExitWorld();
    EXPECT_EQ(StatusBoard_GetLocalClient(), -1) << "on leaving";
    Enter({});
    StatusBoard_AddClient(3, 0, 0, "Other");
    EXPECT_EQ(StatusBoard_GetLocalClient(), -1) << "in the next world, before the own entry";
    StatusBoard_SetLocalClient(5);
    EXPECT_EQ(StatusBoard_GetLocalClient(), 5);
    shell->OnExitWorld();
}

// The detector's own index goes with the world too: kept, a player handed it
// on the next server was taken for this client (his scan mode stepped and sent
// as this client's, himself left off the scan) until the own entry came.
TEST_F(WorldLifeTest, TheDetectorsLocalIndexIsNotKeptForTheNextWorld) {
    Enter({});
    LSDData::SetLocalClient(3);
    shell->OnExitWorld();
    EXPECT_EQ(LSDData::GetLocalClient(), -1) << "on leaving";
    Enter({});
    EXPECT_EQ(LSDData::GetLocalClient(), -1) << "in the next world, before the own entry";
    LSDData::SetLocalClient(5);
    EXPECT_EQ(LSDData::GetLocalClient(), 5);
    shell->OnExitWorld();
}

// North is the world's own: a world without a north of its own (no WorldInfo
// object, or one without NorthDir) has its north along +z.
TEST_F(WorldLifeTest, NorthIsNotKeptForAWorldThatNamesNone) {
    const standin::WorldFileObject turned{"WorldInfo", {WorldRotation("NorthDir", {0, 1.5707964f, 0})}};
    for (const auto& next : {std::vector<standin::WorldFileObject>{},
                             std::vector<standin::WorldFileObject>{{"WorldInfo", {WorldText("Envmap", "e.dtx")}}}}) {
        SCOPED_TRACE(next.empty() ? "no WorldInfo" : "WorldInfo without NorthDir");
        Enter({turned});
        ASSERT_NEAR(g_fWorldNorthAngle, 1.5707964f, 1e-4f);
        shell->OnExitWorld();
        Enter(next);
        EXPECT_EQ(g_fWorldNorthAngle, 0.0f);
        shell->OnExitWorld();
    }
}

// The volumes a world made go with it: the next world finds none of them at
// their places, where their records would now be the next world's own.
TEST_F(WorldLifeTest, TheVolumesOfAWorldLeftAreNotFoundInTheNext) {
    const Vector3 min(490, 490, 490), max(510, 510, 510), there(500, 500, 500);
    for (const char* model : {"ladderA", "sectorA", "envA", "pointA"}) core().SetWorldModelBox(model, min, max);
    core().SetWorldModelBox("pointB", min + Vector3(2000, 0, 0), max + Vector3(2000, 0, 0));
    const size_t objects = core().LiveObjectCount();
    Enter({{"Climbable", {WorldText("Name", "ladderA")}},
           {"Sector", {WorldText("Name", "sectorA")}},
           {"SoundEnv", {WorldText("Name", "envA"), WorldText("ReverbType", "CAVE")}},
           {"ControlPoint", {WorldText("Name", "pointA"), WorldText("Type", "VOLUME")}}});
    VolumeQuery query;
    const uint32_t kinds = VolumeKindBit(kVolumeClimbable) | VolumeKindBit(kVolumeSector) |
                           VolumeKindBit(kVolumeSoundEnv) | VolumeKindBit(kVolumeControlPoint);
    ASSERT_EQ(query.Update(there, nullptr, there) & kinds, kinds);
    shell->OnExitWorld();
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), objects);

    Enter({{"ControlPoint", {WorldText("Name", "pointB"), WorldText("Type", "VOLUME")}}});
    EXPECT_EQ(query.Update(there, nullptr, there) & kinds, 0u);
    EXPECT_EQ(query.m_pControlPoint, nullptr);
    shell->OnExitWorld();
}

// The Team objects are read before loading, so the sectors and objectives read
// on entering find their teams by name.
TEST_F(WorldLifeTest, TeamsReadBeforeLoadingNameTheSectorsAndObjectives) {
    Enter({{"Sector", {WorldText("Team", "Blue")}},
           {"Team", {WorldText("Name", "Red"), WorldReal("TeamID", 0, standin::WORLD_PROP_LONG)}},
           {"Team", {WorldText("Name", "Blue"), WorldReal("TeamID", 1, standin::WORLD_PROP_LONG)}},
           {"Sector", {WorldText("Team", "Green")}},
           {"Objective", {WorldText("Name", "Hold"), WorldText("Team", "Blue")}}});
    ASSERT_EQ(WorldVolumes::GetSectorCount(), 2);
    EXPECT_EQ(WorldVolumes::GetSector(0)->m_TeamId, 1);
    EXPECT_EQ(WorldVolumes::GetSector(1)->m_TeamId, -1) << "no team of that name";
    ASSERT_NE(ClientObjectiveList::FindById(0), nullptr);
    EXPECT_EQ(ClientObjectiveList::FindById(0)->m_TeamIndex, 1);
    EXPECT_EQ(CallsOf({"StatusBoard_SetTeam"}),
              (std::vector<std::string>{"StatusBoard_SetTeamCount 2", "StatusBoard_SetTeamName 0 Red",
                                        "StatusBoard_SetTeamName 1 Blue"}));
    shell->OnExitWorld();
    EXPECT_EQ(core().LiveStringCount(), guiStrings);
}

// A sector, objective or life-sign node whose "Team" is empty (the editor's
// default) or missing names no team: it is not given to a team that has no
// name either, which would show it to that team alone.
TEST_F(WorldLifeTest, AnEmptyTeamNameNamesNoTeam) {
    Enter({{"Team", {WorldReal("TeamID", 0, standin::WORLD_PROP_LONG)}},
           {"Team", {WorldText("Name", ""), WorldReal("TeamID", 1, standin::WORLD_PROP_LONG)}},
           {"Team", {WorldText("Name", "Red"), WorldReal("TeamID", 2, standin::WORLD_PROP_LONG)}},
           {"Sector", {WorldText("Team", "")}},
           {"Sector", {}},
           {"Sector", {WorldText("Team", "Red")}},
           {"Objective", {WorldText("Name", "Empty"), WorldText("Team", ""), WorldBool("Completed", true)}},
           {"Objective", {WorldText("Name", "Missing"), WorldBool("Completed", true)}},
           {"Objective", {WorldText("Name", "Red's"), WorldText("Team", "Red"), WorldBool("Completed", true)}},
           {"lsdNode", {WorldText("Team", ""), WorldText("Label", "Empty")}},
           {"lsdNode", {WorldText("Label", "Missing")}},
           {"lsdNode", {WorldText("Team", "Red"), WorldText("Label", "Red's")}}});
    LSDNodeList::ResolveTeams();
    ASSERT_EQ(g_ClientTeamManager.m_TeamCount, 3);
    ASSERT_EQ(WorldVolumes::GetSectorCount(), 3);
    ASSERT_EQ(LSDNodeList::Count(), 3);
    const char* const kinds[] = {"empty", "missing", "Red"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kinds[i]);
        const int32_t want = i == 2 ? 2 : -1;
        EXPECT_EQ(WorldVolumes::GetSector(i)->m_TeamId, want) << "sector";
        const ClientObjective* objective = ClientObjectiveList::FindById(static_cast<uint8_t>(i));
        ASSERT_NE(objective, nullptr);
        EXPECT_EQ(objective->m_TeamIndex, want) << "objective";
        EXPECT_EQ(objective->m_InitialCompletedFor, want) << "objective completed for";
        EXPECT_EQ(LSDNodeList::GetNode(i)->m_Team, want) << "life-sign node";
    }
    shell->OnExitWorld();
}

TEST_F(WorldLifeTest, ObjectivesInFileOrderWithTheirStates) {
    core().SetStringResource(1181, "Capture the flag");
    Enter({{"Team", {WorldText("Name", "Red")}},
           {"Objective", {WorldText("Name", "First"), WorldText("Team", "Red"), WorldBool("Completed", true)}},
           {"Objective", {WorldText("Name", "Second"), WorldText("Description", "IDS_CAMERA_ACQUIRED"),
                          WorldReal("Tasks", 1000, standin::WORLD_PROP_LONG)}},
           {"Objective", {WorldText("Name", "Third"), WorldReal("Tasks", -5, standin::WORLD_PROP_LONG)}}});
    std::vector<int32_t> ids;
    std::vector<std::string> descriptions;
    for (ClientObjective* o = ClientObjectiveList::GetNext(nullptr); o; o = ClientObjectiveList::GetNext(o)) {
        ids.push_back(o->m_Id);
        descriptions.push_back(engine.GetHStringText(o->m_hDescription));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"First", "Capture the flag", "Third"}));
    ClientObjective* first = ClientObjectiveList::FindById(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ClientObjectiveList::FindById(1)->m_Tasks, 255);
    EXPECT_EQ(ClientObjectiveList::FindById(2)->m_Tasks, 0);
    // Completed for its team as loaded, and so again after a round reset.
    const int32_t team = first->m_CompletedFor;
    EXPECT_EQ(first->m_Completed, 0);
    first->m_Completed = 1;
    first->m_CompletedFor = -1;
    ClientObjectiveList::ResetStates();
    EXPECT_EQ(first->m_CompletedFor, team);
    EXPECT_EQ(first->m_Completed, 0);
    ClientObjective stranger;
    EXPECT_EQ(ClientObjectiveList::GetNext(&stranger), nullptr);
    shell->OnExitWorld();
    EXPECT_EQ(ClientObjectiveList::GetNext(nullptr), nullptr);
    EXPECT_EQ(core().LiveStringCount(), guiStrings);
}

}  // namespace

// A new world loaded over one that was never left (its load dropped before
// entering, or entered and not left) starts from the new world's objects
// alone: the server numbers rotators, life-sign nodes and speakers in its own
// file's order, and objectives and control points are the new world's.
TEST_F(WorldLifeTest, ALoadOverAWorldNeverLeftKeepsNothingOfIt) {
    const std::vector<standin::WorldFileObject> first = {
        {"Rotator", {WorldReal("TopSpeed", 90)}},
        {"lsdNode", {WorldText("Team", "Red"), WorldText("Label", "Old")}},
        {"Speaker", {WorldText("Sound", "old.wav")}},
        {"ControlPoint", {WorldText("Type", "VOLUME"), WorldText("Name", "old")}},
        {"Objective", {WorldText("Name", "Old")}},
    };
    const std::vector<standin::WorldFileObject> second = {
        {"Rotator", {WorldReal("TopSpeed", 30)}},
        {"lsdNode", {WorldText("Team", "Blue"), WorldText("Label", "New")}},
        {"Speaker", {WorldText("Sound", "new.wav"), WorldBool("OnByDefault", false)}},
        {"ControlPoint", {WorldText("Type", "VOLUME"), WorldText("Name", "new")}},
        {"Objective", {WorldText("Name", "New")}},
    };
    for (const bool enteredFirst : {false, true}) {
        SCOPED_TRACE(enteredFirst ? "entered and never left" : "load dropped before entering");
        core().SetVirtualFile("worlds/first.dat", standin::BuildWorldFile(first));
        core().SetVirtualFile("worlds/second.dat", standin::BuildWorldFile(second));
        shell->PreLoadWorld("worlds/first.dat");
        if (enteredFirst) shell->OnEnterWorld();
        shell->PreLoadWorld("worlds/second.dat");
        shell->OnEnterWorld();
        ASSERT_NE(shell->m_pRotators, nullptr);
        ASSERT_EQ(shell->m_pRotators->Count(), 1);
        EXPECT_EQ(shell->m_pRotators->GetAt(0)->m_TopSpeed, 30.0f);
        ASSERT_EQ(LSDNodeList::Count(), 1);
        EXPECT_STREQ(engine.GetHStringText(LSDNodeList::GetNode(0)->m_hLabel), "New");
        EXPECT_EQ(SoundRecords(), "speaker 127 off;env 0;");
        EXPECT_EQ(WorldVolumes::GetControlPointCount(), 1);
        std::vector<std::string> objectives;
        for (ClientObjective* o = ClientObjectiveList::GetNext(nullptr); o; o = ClientObjectiveList::GetNext(o))
            objectives.push_back(engine.GetHStringText(o->m_hName));
        EXPECT_EQ(objectives, std::vector<std::string>{"New"});
        shell->OnExitWorld();
        EXPECT_EQ(core().LiveStringCount(), guiStrings);
    }
}
// The engine entering a world it has already entered reads nothing again: the
// objectives keep their ids (the server names them by id), and the volumes and
// lasting effects of the world stay single.
TEST_F(WorldLifeTest, EnteringAWorldAgainAddsNothing) {
    Enter({{"ControlPoint", {WorldText("Type", "VOLUME"), WorldText("Name", "cp")}},
           {"Objective", {WorldText("Name", "First")}},
           {"Objective", {WorldText("Name", "Second")}},
           {"SpriteFX", {WorldBool("Perpetual", true), WorldReal("SpriteFXID", 12, standin::WORLD_PROP_LONG)}}});
    const int32_t effects = shell->GetFXManager().m_Active.m_nCount;
    const size_t lines = core().ConsoleLines().size();
    shell->OnEnterWorld();
    EXPECT_EQ(WorldVolumes::GetControlPointCount(), 1);
    EXPECT_EQ(shell->GetFXManager().m_Active.m_nCount, effects);
    std::vector<std::string> objectives;
    for (ClientObjective* o = ClientObjectiveList::GetNext(nullptr); o; o = ClientObjectiveList::GetNext(o))
        objectives.push_back(std::to_string(o->m_Id) + " " + engine.GetHStringText(o->m_hName));
    EXPECT_EQ(objectives, (std::vector<std::string>{"0 First", "1 Second"}));
    EXPECT_EQ(LinesSince(lines), std::vector<std::string>{"World already entered: entering it again ignored"});
    // Left and loaded again, it is entered again.
    shell->OnExitWorld();
    Enter({{"ControlPoint", {WorldText("Type", "VOLUME"), WorldText("Name", "cp")}}});
    EXPECT_EQ(WorldVolumes::GetControlPointCount(), 1);
    shell->OnExitWorld();
}

// A world file without some of a class's properties (a level saved before they
// existed) gives the client the values the server takes for them: the client's
// rotator ramps as the server's, and its speakers and vehicle loops are heard.
TEST_F(WorldLifeTest, PropertiesAWorldFileLacksTakeTheServersValues) {
    Enter({{"Rotator", {}},
           {"Speaker", {WorldText("Sound", "a.wav")}},
           {"Speaker", {WorldText("Sound", "b.wav"), WorldBool("Looping", false)}},
           {"Vehicle", {WorldText("Sound", "car.wav")}},
           {"SpawnVehicle", {WorldText("Sound", "truck.wav")}},
           {"SoundEnv", {}}});
    ASSERT_NE(shell->m_pRotators, nullptr);
    ASSERT_EQ(shell->m_pRotators->Count(), 1);
    const ClientRotator* rotator = shell->m_pRotators->GetAt(0);
    EXPECT_EQ(rotator->m_TopSpeed, 600.0f);
    EXPECT_EQ(rotator->m_Acceleration, 100.0f);
    EXPECT_EQ(rotator->m_Deceleration, 100.0f);
    ASSERT_EQ(SpeakerCount(), 2);
    EXPECT_EQ(Speaker(0)->m_Mode, SPEAKER_LOOP);
    EXPECT_EQ(Speaker(0)->m_MaxDistance, 500.0f);
    EXPECT_EQ(Speaker(1)->m_Mode, SPEAKER_ONE_SHOT);
    EXPECT_EQ(Speaker(1)->m_Volume, 127);  // a one-shot keeps its level unscaled
    ASSERT_EQ(SoundEnvCount(), 2);
    EXPECT_EQ(SoundEnv(1)->m_RoomType, 0);
    EXPECT_EQ(SoundEnv(1)->m_Volume, 127.0f);
    for (int32_t key = 0; key < 2; ++key) {
        const VehicleSound* vehicle = FindVehicleSoundByKey(key);
        ASSERT_NE(vehicle, nullptr);
        ASSERT_NE(vehicle->m_pLoop, nullptr);
        EXPECT_EQ(vehicle->m_pLoop->m_MaxDistance, 20000.0f) << key;
    }
    shell->OnExitWorld();
}
