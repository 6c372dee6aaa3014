/*
 * Runs the game server shell on the test engine from construction to destruction: loading worlds,
 * greeting clients and asking for passwords, creating and detaching players and bots, and sending
 * ping lists. A test normally creates the shell, loads a world through the engine, forgets what
 * that produced, and then checks the next step by its sent messages, console lines and call trace.
 * The trace is one global list filled both by the module's trace hooks and by the test characters,
 * so its order spans both. Settings arrive through kestrane/server.cfg, which a world load reads
 * again, or are put into g_ServerOptions after the load. The shell must be destroyed before the
 * hooks and engine bindings are cleared, because its destructor still uses them.
 */
#include "object/game_server_shell.h"

#include <gtest/gtest.h>

#include "serverlist/query_reporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/animation_data.h"
#include "common/attachment_table.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/server_options.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "common/world_volumes.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/call_order_trace.h"
#include "object/seam_trace.h"
#include "object/world_anim_table.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

namespace fs = std::filesystem;
using Trace = std::vector<std::string>;

// Calls into later units and into the characters, in the order made.
Trace g_ShellTrace;
// Both global trace hooks and the overrides of the test characters end here, which is why one
// comparison can check the order of calls across the shell, other units and the player object.
void RecordShellCall(const char* call) { g_ShellTrace.push_back(call); }

// The "Player" class of the tests: records what the shell asks of it.
class TestPlayer : public Player {
public:
    // The engine creates the object when a client enters, so the constructor leaves a pointer for
    // the test to find it. The pointer owns nothing and names the latest object only; SetUp clears
    // it.
    TestPlayer() { s_Last = this; }
    void SetClient(ClientHandle client) override {
        // A null client gets its own trace entry, so that detaching a player on leaving can be
        // told from attaching one on entering.
        RecordShellCall(client ? "Actor::SetClient" : "Actor::SetClient(null)");
        Player::SetClient(client);
    }
    // Recorded without calling the base version, so no controllers are built in these tests;
    // SetClient, SetSpecialty and RequestSpecialty do pass the call on.
    void CreateControllers() override { RecordShellCall("Actor::CreateControllers"); }
    void SetSpecialty(int32_t specialty) override {
        RecordShellCall("Actor::SetSpecialty");
        Player::SetSpecialty(specialty);
    }
    void CreateLoadout() override { RecordShellCall("Actor::CreateLoadout"); }
    // A character taken out of the game has no team and no index any more.
    void ResetLinks() override {
        RecordShellCall("Actor::ResetLinks");
        // After this call both values are -1. Whatever the shell needs from them when a player
        // leaves, such as the index in MID_PLAYER_LEFT or the team in the log line, has to be read
        // earlier; the leaving tests depend on this.
        SetTeam(-1);
        SetPlayerIndex(-1);
    }
    void ResetIdleTimer() override { RecordShellCall("Actor::ResetIdleTimer"); }
    void RequestSpecialty(int32_t specialty) override {
        RecordShellCall("Player::RequestSpecialty");
        Player::RequestSpecialty(specialty);
    }

    static inline TestPlayer* s_Last = nullptr;
};

// Records just the controllers and the loadout. SetClient and the specialty calls are not
// overridden here, so they leave no entry in a bot's trace.
class TestBot : public aiPlayer {
public:
    TestBot() { s_Last = this; }
    void CreateControllers() override { RecordShellCall("Actor::CreateControllers"); }
    void CreateLoadout() override { RecordShellCall("Actor::CreateLoadout"); }

    static inline TestBot* s_Last = nullptr;
};

using kntest::g_NoProps;
// The registered name matters: the shell finds the character for an entering client as "Player".
// Without this registration EnterWorld gives null, which one of the tests below uses.
ClassDefinition g_ShellPlayerClass = MakeClassDefinition<TestPlayer>("Player", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_TestBotClass = MakeClassDefinition<TestBot>("aiPlayer", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// The same four calls are expected for a first world, a following world and a single-player world;
// nothing else may be recorded during a load.
const Trace kWorldLoadSteps = {"aiPathCache::Free", "PlayerDamageDecalTable::Load", "GrenadeBase::SetPrecacheList",
                               "aiWorldManager::Reset"};

// Joins traces in the order given, and an empty part adds nothing, so a table row can leave its
// variable steps blank.
Trace Concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A server with its shell, run from a temporary folder that is both the
// working folder (attribute, motd and log files) and the engine's data root.
class GameServerShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The working folder belongs to the whole process. It is kept here and put back in
        // TearDown, before the temporary folder that it points into is destroyed with the fixture.
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        // Writing an empty file brings the logs folder into being, so that a test with logging on
        // finds it in place.
        m_dir.Write("kestrane/logs/.keep", "");
        core().SetDataRoot(m_dir.path().string());
        core().SetWriteRoot(m_dir.path().string());
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        core().SetVar("queryport", "0");  // the system chooses the query port
        // The trace and the s_Last pointers are static and outlive a fixture, so left-overs of an
        // earlier test are dropped before the hooks go in.
        g_ShellTrace.clear();
        g_pfnSeamTrace = RecordShellCall;
        g_pfnCallOrderTrace = RecordShellCall;
        TestPlayer::s_Last = nullptr;
        TestBot::s_Last = nullptr;
    }
    void TearDown() override {
        // The shell goes first: its destructor still makes traced calls and works with the bound
        // engine. Clearing the hooks or g_pObjectDLLEngine earlier would take them away from under
        // it.
        DestroyShell();
        g_pfnSeamTrace = nullptr;
        g_pfnCallOrderTrace = nullptr;
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
        fs::current_path(m_previous);
    }

    standin::Core& core() { return engine.GetCore(); }

    // Left to each test, because some check what happens when no character class is registered.
    void RegisterCharacters() {
        ClassDefinition* classes[] = {&g_ShellPlayerClass, &g_TestBotClass};
        engine.RegisterClasses(classes, 2);
    }
    void CreateShell() {
        // The constructor runs before the engine knows the shell, so it must manage without any
        // engine callback. The engine is handed a plain pointer; the fixture stays the owner.
        m_shell = new GameServerShell();
        engine.SetShell(m_shell);
    }
    void DestroyShell() {
        // Makes a second call harmless: tests destroy the shell themselves and TearDown then calls
        // this again.
        if (!m_shell) return;
        // The engine lets go of the shell before it is deleted, so no later engine call can reach
        // a dead object.
        engine.SetShell(nullptr);
        delete m_shell;
        m_shell = nullptr;
    }
    // Packs the arguments into a start record and loads through the engine, so the shell sees the
    // load as it would for a real level. It can be called repeatedly on one shell to change maps.
    void LoadWorld(int32_t gameType, int32_t team = 0, int32_t specialty = 0, const std::string& path = "worlds/test") {
        standin::StartRecordFields fields;
        fields.worldPath = path;
        fields.gameType = static_cast<uint32_t>(gameType);
        fields.teamId = team;
        fields.specialty = specialty;
        engine.LoadWorld(standin::BuildStartRecord(fields), {});
    }
    // A shell with a started world of the given type and nothing recorded yet.
    void StartServer(int32_t gameType, int32_t team = 0, int32_t specialty = 0) {
        CreateShell();
        LoadWorld(gameType, team, specialty);
        // Drops the trace, messages and console lines of the load. Kicks and reported errors are
        // kept, so tests compare the number of kicks with an earlier count.
        Forget();
    }
    void Forget() {
        g_ShellTrace.clear();
        core().ClearSentMessages();
        core().ClearConsoleLines();
    }
    static Trace TakeTrace() {
        Trace taken;
        // Swapping empties the global list as it is read, so the next call returns only what was
        // recorded in between.
        taken.swap(g_ShellTrace);
        return taken;
    }
    bool Printed(const std::string& text) {
        const auto& lines = core().ConsoleLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    static size_t ListedPlayers() {
        size_t count = 0;
        // Null asks for the head of the list, and each player found leads to the next until null
        // comes back.
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) ++count;
        return count;
    }

    kntest::TempDir m_dir;
    fs::path m_previous;
    standin::ServerEngine engine;
    // Owned by the fixture through CreateShell and DestroyShell; null means that no shell exists.
    GameServerShell* m_shell = nullptr;
};

// ---------------------------------------------------------------------------
// Construction and destruction

TEST_F(GameServerShellTest, ConstructionBindsLoadsAndPublishes) {
    // Row 9 carries x = 4.0, which the check of WorldAnimTable::Get(9) further down looks for;
    // finding it proves that the constructor read this file.
    m_dir.Write("kestrane/attributes/worldanims.txt",
                "VERSION 1.0\nNUM_WORLD_ANIMS 1\nWorldOffset { ID 9 position.x 4.0 position.y 0 position.z 0 "
                "rotation.m_Quat[0] 0 rotation.m_Quat[1] 0 rotation.m_Quat[2] 0 rotation.m_Quat[3] 1 }\n");
    // Written before the shell exists, since the check for 12 players is about what the
    // constructor loads.
    m_dir.Write("kestrane/server.cfg", "maxplayers \"12\"\n");
    g_pObjectDLLEngine = nullptr;  // created without a setup call: the create function's engine is bound

    CreateShell();

    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE(Printed("ERROR: botnames.txt was not found!"));
    EXPECT_EQ(g_pEngineCommon, engine.Common());
    EXPECT_EQ(g_pGameServerShell, m_shell);
    ASSERT_NE(g_pServerLog, nullptr);
    // The log object exists with its folder set, but no file is opened by construction; that waits
    // for a world whose settings ask for it.
    EXPECT_FALSE(g_pServerLog->IsOpen());
    EXPECT_STREQ(g_pServerLog->GetRoot(), "kestrane/logs");
    ASSERT_NE(g_pSurfaceTable, nullptr);
    EXPECT_EQ(g_pSurfaceTable->m_Count, SurfaceTable::kRowCount);
    ASSERT_NE(m_shell->m_pAttachmentTable, nullptr);
    EXPECT_NE(m_shell->m_pAttachmentTable->m_pRows, nullptr);
    EXPECT_NE(g_pAnimationData, nullptr);
    EXPECT_EQ(AnimationData::Instance(), g_pAnimationData);
    EXPECT_EQ(g_ServerOptions.m_MaxPlayers, 12) << "the options are loaded";
    EXPECT_EQ(WorldAnimTable::Get(9)->m_Pos.x, 4.0f);

    EXPECT_EQ(m_shell->m_LevelStartPending, 1);
    EXPECT_EQ(m_shell->m_VoiceRelayStartPending, 1);
    EXPECT_EQ(m_shell->m_Vote.m_Length, 30.0f);
    EXPECT_EQ(m_shell->m_Vote.m_Starter, 255);
    EXPECT_EQ(m_shell->GetPlayerCount(), 0);
    // The query hooks are made when a multiplayer world loads, not by the constructor.
    EXPECT_EQ(m_shell->m_pQueryHooks, nullptr);
}

// Settings that cannot be written as the module closes are said on the
// console once, naming the file.
TEST_F(GameServerShellTest, OptionsThatCannotBeWrittenAtCloseAreSaid) {
    const fs::path config = m_dir.path() / "kestrane/server.cfg";
    StartServer(0);
    // Done after the start, so the load was not disturbed. A folder under the file's own name
    // makes the write at close fail on any platform; remove_all copes with the file being there or
    // not.
    fs::remove_all(config);
    fs::create_directories(config);  // a folder where the file goes
    core().ClearConsoleLines();
    DestroyShell();
    std::vector<std::string> said;
    for (const std::string& line : core().ConsoleLines())
        if (line.find("kestrane/server.cfg") != std::string::npos) said.push_back(line);
    EXPECT_EQ(said.size(), 1u);
    fs::remove_all(config);
}

// Closing after game types 0 and 2 leaves a settings file, closing after single player (1) does
// not. The globals must be null afterwards in all three rounds.
TEST_F(GameServerShellTest, DestructionRunsInOrderAndSavesOptionsOutsideSinglePlayer) {
    const Trace common = {"aiPathCache::Free", "PlayerDamageDecalTable::Free"};
    struct Case {
        int32_t gameType;
        bool saves;
        Trace last;
    };
    const Case cases[] = {{0, true, {}}, {1, false, {}}, {2, true, {}}};
    const fs::path config = m_dir.path() / "kestrane/server.cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        // Without this, the file saved in one round would still be there in the next, and the
        // single-player round could not show that nothing was written.
        fs::remove(config);
        StartServer(c.gameType);
        // Gives the destructor a volume to clear; otherwise a fog count of 0 would prove nothing.
        ASSERT_NE(WorldVolumes::AddFog(FogSettings()), nullptr);
        DestroyShell();
        EXPECT_EQ(TakeTrace(), Concat({common, c.last}));
        EXPECT_FALSE(VoiceRelay::IsInitialised()) << "the relay is shut down";
        EXPECT_EQ(g_QueryReporter.GetPort(), 0) << "the query socket is closed";
        EXPECT_EQ(WorldVolumes::GetFogCount(), 0) << "the world volumes are reset";
        EXPECT_EQ(fs::exists(config), c.saves);
        EXPECT_EQ(g_pServerLog, nullptr);
        EXPECT_EQ(g_pSurfaceTable, nullptr);
        EXPECT_EQ(g_pAnimationData, nullptr);
        EXPECT_EQ(AnimationData::Instance(), nullptr);
        EXPECT_EQ(g_pGameServerShell, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Worlds

TEST_F(GameServerShellTest, WorldLoadAndStartRunInOrder) {
    CreateShell();
    // These lines fill the state that a world load has to reset with values other than its
    // defaults, so the zeros checked after the load must come from the load itself.
    m_shell->m_PhantomGunnerCount = 3;
    m_shell->SetWorldInfoVector(Vector3(1.0f, 2.0f, 3.0f));
    m_shell->m_Vote.m_Running = 1;
    m_shell->m_Vote.m_Yes = 2;
    m_shell->m_TeamLSD[1].SetSource(4, 2);
    g_TeamIntelWaypoints[2].SetWaypoint(3, Vector3(1.0f, 2.0f, 3.0f));
    Forget();

    LoadWorld(0, 0, 0, "worlds/antarctica");
    EXPECT_FALSE(g_TeamIntelWaypoints[2].IsInUse(3)) << "the teams' waypoints are cleared";
    EXPECT_EQ(TakeTrace(), kWorldLoadSteps);
    ASSERT_NE(m_shell->m_pQueryHooks, nullptr);
    // Reporting has begun and a port is bound. The tests ask for port 0, so the number is the
    // system's choice and is checked only for not being 0.
    EXPECT_TRUE(m_shell->m_pQueryHooks->m_Started) << "answering queries";
    EXPECT_NE(g_QueryReporter.GetPort(), 0);
    EXPECT_EQ(m_shell->m_pQueryHooks->m_Answers[3], &GameServerShell::ReportPlayers);
    EXPECT_TRUE(VoiceRelay::IsInitialised());
    EXPECT_FALSE(VoiceRelay::IsEnabled()) << "voip is 0";
    EXPECT_STREQ(m_shell->GetMapName(), "worlds/antarctica");
    EXPECT_EQ(m_shell->GetGameType(), 0);
    EXPECT_EQ(m_shell->m_PhantomGunnerCount, 0);
    EXPECT_EQ(m_shell->m_WorldInfoVector, Vector3());
    EXPECT_EQ(m_shell->m_Vote.m_Running, 0);
    EXPECT_EQ(m_shell->m_Vote.m_Yes, 0);
    EXPECT_EQ(m_shell->m_TeamLSD[1].GetKind(4), 0);
    EXPECT_NE(PlayerClassTable::Get(0), nullptr) << "the class table is bound at world load";
    EXPECT_TRUE(GunTable::IsBound());
    EXPECT_NE(ObjectLists::AllocDecalBlock(), nullptr) << "the lists are reserved";

    // The next world: hooks and relay exist; a pending map name wins over the record's.
    m_shell->SetPendingMapName("worlds/quebec");
    // The record says argentina while quebec is pending: quebec wins and the pending name is
    // emptied, so that the load after this one takes its name from the record again.
    LoadWorld(4, 0, 0, "worlds/argentina");
    EXPECT_EQ(TakeTrace(), kWorldLoadSteps);
    EXPECT_STREQ(m_shell->GetMapName(), "worlds/quebec");
    EXPECT_EQ(m_shell->m_PendingMapName[0], '\0');

    // A long world path is cut to 63 characters for the map name.
    const std::string longPath = "worlds/" + std::string(70, 'x');
    // The path has 7 + 70 = 77 characters. The name keeps the first 63, which is "worlds/" and 56
    // of the x's.
    LoadWorld(0, 0, 0, longPath);
    EXPECT_EQ(std::string(m_shell->GetMapName()), longPath.substr(0, 63));
}

// No settings file is written here; the values checked are those in force after a load of type 1,
// and no query hooks are made.
TEST_F(GameServerShellTest, SinglePlayerWorldAppliesItsOptionsAndOpensTheLog) {
    CreateShell();
    Forget();
    LoadWorld(1, 0, 0, "worlds/lima");
    EXPECT_EQ(TakeTrace(), kWorldLoadSteps) << "no query reporting in single player";
    EXPECT_TRUE(VoiceRelay::IsInitialised());
    EXPECT_EQ(m_shell->m_pQueryHooks, nullptr);
    EXPECT_EQ(g_ServerOptions.m_TimeLimit, 3600);
    EXPECT_EQ(g_ServerOptions.m_MaxPlayers, 16);
    EXPECT_EQ(g_ServerOptions.m_AllowUploads, 1);
    EXPECT_EQ(g_ServerOptions.m_IncapacitatedTime, 60);
    EXPECT_EQ(g_ServerOptions.m_Voting, 0);
    EXPECT_EQ(g_ServerOptions.m_FFTeam, 0.5f);
    // logevents 1 among the single-player options: this world's log is open.
    EXPECT_TRUE(Printed("Server event logging is ENABLED"));
    ASSERT_TRUE(g_pServerLog->IsOpen());
    // Read while the log is still open, so its lines have to reach the file as they are written
    // and not at closing.
    const std::string log = m_dir.Read(g_pServerLog->GetFullPath());
    EXPECT_NE(log.find("Started map \"worlds/lima\""), std::string::npos) << log;
}

// A map opened by a path longer than the start record's 63 characters is
// logged by its whole path: cut, the name could end inside a folder's.
TEST_F(GameServerShellTest, TheLogNamesALongMapByItsWholePath) {
    CreateShell();
    LoadWorld(1, 0, 0, "worlds/lima");  // single player opens the log
    ASSERT_TRUE(g_pServerLog->IsOpen());
    // The path has 7 + 60 + 5 = 72 characters. Cut to 63 it would end inside the long folder name
    // and lose "/dock" altogether.
    const std::string longPath = "worlds/" + std::string(60, 'f') + "/dock";
    // The pending name carries the whole path to the shell; the start record has no room for it.
    m_shell->SetPendingMapName(longPath.c_str());
    Forget();
    LoadWorld(1, 0, 0, longPath);
    EXPECT_TRUE(Printed("Loading map \"" + longPath + "\""));
    EXPECT_TRUE(Printed("Started map \"" + longPath + "\""));
}

TEST_F(GameServerShellTest, LogEventsFromTheSettingsFileDecideWhetherTheLogOpens) {
    for (const char* value : {"0", "0.9", "1", "-2"}) {
        SCOPED_TRACE(value);
        m_dir.Write("kestrane/server.cfg", std::string("logevents \"") + value + "\"\n");
        StartServer(0);
        // The log opens when the magnitude is at least 1: 0.9 stays closed like 0, and -2 opens it
        // like 1.
        const bool on = std::fabs(std::atof(value)) >= 1.0;
        EXPECT_EQ(g_pServerLog->IsOpen(), on);
        // Closing a type 0 game saves the options over server.cfg, so each round writes its own
        // value before it starts a new shell.
        DestroyShell();
    }
}

TEST_F(GameServerShellTest, PrecacheCachesTheTablesThenTheProjectiles) {
    CreateShell();
    // No world is loaded in this test, so the equipment table is bound by hand before its rows are
    // cached.
    EquipmentTable::Bind();
    Forget();
    m_shell->PrecacheFiles();
    std::vector<standin::CachedFile> cached = engine.CachedFiles();
    // Each equipment row's model and skin come first, then each gun row's.
    ASSERT_EQ(cached.size(), 2 * EquipmentTable::kRowCount + 2 * GunTable::kRowCount + 4u);
    // Row r has its model at 2r and its skin at 2r + 1, so row 3 sits at 6 and 7. Models are
    // cached as kind 0, skins as kind 2.
    for (uint32_t row = 0; row < EquipmentTable::kRowCount; ++row) {
        EXPECT_EQ(cached[2 * row].kind, 0u);
        EXPECT_EQ(cached[2 * row].name, g_EquipmentInfoRows[row].m_Model);
        EXPECT_EQ(cached[2 * row + 1].kind, 2u);
        EXPECT_EQ(cached[2 * row + 1].name, g_EquipmentInfoRows[row].m_Skin);
    }
    // With the equipment entries gone, the gun rows start at 0 and the same index rule holds for
    // them.
    cached.erase(cached.begin(), cached.begin() + 2 * EquipmentTable::kRowCount);
    for (uint32_t row = 0; row < GunTable::kRowCount; ++row) {
        EXPECT_EQ(cached[2 * row].kind, 0u);
        EXPECT_EQ(cached[2 * row].name, g_GunInfoRows[row].m_Model);
        EXPECT_EQ(cached[2 * row + 1].kind, 2u);
        EXPECT_EQ(cached[2 * row + 1].name, g_GunInfoRows[row].m_Skin);
    }
    cached.erase(cached.begin(), cached.begin() + 2 * GunTable::kRowCount);
    const std::pair<uint32_t, std::string> expected[] = {{0, "/models/Grenades/w_LAWShell.abc"},
                                                         {0, "/models/Grenades/w_69A1Shell.abc"},
                                                         {2, "/skins/Equipment/w_LAW.dtx"},
                                                         {2, "/skins/Weapons/grenadelauncher/w_69A1.dtx"}};
    // The size check at the top leaves exactly four entries after both erasures, so the index
    // stays inside the expected table. The order of these projectile files is checked too.
    for (size_t i = 0; i < cached.size(); ++i) {
        EXPECT_EQ(cached[i].kind, expected[i].first);
        EXPECT_EQ(cached[i].name, expected[i].second);
    }
}

// ---------------------------------------------------------------------------
// Clients connecting

struct AddCase {
    // One joining client: the first four fields set the scene and the five flags say what must
    // follow. singlePlayerFlag is bit 0x40 of the engine's client flags.
    const char* name;
    int32_t gameType;
    const char* password;
    uint32_t clientId;
    bool askedPassword;
    bool mapList;
    bool kicked;
    bool singlePlayerFlag;
};

// Each row starts its own shell. Game types 1 and 2 ask for no password and send no map list, even
// with a password set, while the message of the day goes out in every row.
TEST_F(GameServerShellTest, AddedClientsAreGreetedByGameTypeAndPassword) {
    m_dir.Write("kestrane/motd.txt", "Welcome!\nBe nice.\n");
    const AddCase cases[] = {
        {"open multiplayer", 0, "", 3, false, true, false, false},
        {"password", 0, "secret1", 3, true, true, false, false},
        {"five characters stay open", 0, "short", 3, false, true, false, false},
        {"type 4, last slot", 4, "secret1", 31, true, true, false, false},
        {"single player", 1, "secret1", 3, false, false, false, true},
        {"scripted", 2, "", 3, false, false, false, true},
        {"id 40 on a password server", 0, "secret1", 40, true, true, false, false},
        {"id 40 on an open server", 0, "", 40, false, true, false, false},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(c.gameType);
        // Set after the start, since the load reads the settings again. "secret1" closes the
        // server, whereas the five letters of "short" leave it open.
        g_ServerOptions.SetServerPassword(c.password);
        // The engine keeps its kicks over all rounds, so only growth within this round counts.
        const size_t kicksBefore = engine.Kicks().size();

        const ClientHandle client = engine.AddClient(c.clientId, "Ann");
        EXPECT_EQ(TakeTrace(), Trace{});
        EXPECT_TRUE(engine.ServerAppTexts().empty()) << "the host has not asked";
        EXPECT_EQ(m_shell->GetPlayerCount(), 1);
        EXPECT_EQ(m_shell->m_HostPlayerListDirty, 1);

        const auto motd = Sent(MID_MOTD);
        ASSERT_EQ(motd.size(), 1u);
        EXPECT_EQ(motd[0].client, client);
        EXPECT_EQ(motd[0].flags, 0x80u);
        EXPECT_EQ(standin::MessageDecoder(core(), motd[0]).String(), "Welcome!\nBe nice.\n");

        const auto password = Sent(MID_SERVER_PASSWORD);
        ASSERT_EQ(password.size(), c.askedPassword ? 1u : 0u);
        if (c.askedPassword) {
            EXPECT_EQ(password[0].flags, 0x80u);
            // The message has no body: its arrival is the question.
            EXPECT_TRUE(password[0].bytes.empty());
            ASSERT_NE(m_shell->FindPasswordSlot(client), nullptr);
            EXPECT_EQ(m_shell->FindPasswordSlot(client)->m_State, 0);
        }

        const auto maps = Sent(MID_MAP_LIST);
        ASSERT_EQ(maps.size(), c.mapList ? 1u : 0u);
        if (c.mapList) {
            EXPECT_EQ(maps[0].flags, 0x80u);
            standin::MessageDecoder read(core(), maps[0]);
            // The list is one count byte followed by that many names. Reading up to AtEnd makes
            // sure that the count and the names agree.
            ASSERT_EQ(read.Byte(), kDefaultMapCount);
            for (const char* world : DefaultMapList) EXPECT_EQ(read.String(), world);
            EXPECT_TRUE(read.AtEnd());
        }

        const bool kicked = engine.Kicks().size() > kicksBefore;
        EXPECT_EQ(kicked, c.kicked);
        if (kicked) {
            EXPECT_EQ(engine.Kicks().back().clientId, c.clientId);
            EXPECT_EQ(engine.Kicks().back().reason, 94u);
        }
        EXPECT_EQ((engine.GetClientFlags(client) & 0x40) != 0, c.singlePlayerFlag);
        // The shell goes first, so the engine has none to tell about the removal and the next
        // round begins with a new one.
        DestroyShell();
        engine.RemoveClient(client);
    }
}

TEST_F(GameServerShellTest, MotdIsCutAt1024BytesAndSkippedWithoutAFile) {
    StartServer(0);
    engine.AddClient(1, "Ann");
    EXPECT_TRUE(Sent(MID_MOTD).empty()) << "no motd.txt, no message";

    // The file is written after the first client joined and still serves the second: it is read at
    // each join, not once at the start. Of its 1500 bytes 1024 are sent.
    m_dir.Write("kestrane/motd.txt", std::string(1500, 'm'));
    engine.AddClient(2, "Bob");
    const auto motd = Sent(MID_MOTD);
    ASSERT_EQ(motd.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), motd[0]).String(), std::string(1024, 'm'));
    EXPECT_EQ(core().LiveStringCount(), 0u) << "the motd string is freed";
}

// Like every other game file the motd is the engine's, under its data root;
// the working folder is not looked at.
TEST_F(GameServerShellTest, MotdIsReadUnderTheDataRoot) {
    const fs::path dataRoot = m_dir.path() / "data";
    m_dir.Write("data/Kestrane/MOTD.txt", "from the data root");
    m_dir.Write("kestrane/motd.txt", "from the working folder");
    // Parts the two roots: the working folder stays at the temporary folder while the engine's
    // data root moves to its "data" subfolder. The file there also has capitals in its name and is
    // found all the same.
    core().SetDataRoot(dataRoot.string());
    StartServer(0);
    engine.AddClient(1, "Ann");
    const auto motd = Sent(MID_MOTD);
    ASSERT_EQ(motd.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), motd[0]).String(), "from the data root");

    fs::remove(dataRoot / "Kestrane" / "MOTD.txt");
    engine.AddClient(2, "Bob");
    // The count includes the message Ann got, so staying at 1 means that Bob got none.
    EXPECT_EQ(Sent(MID_MOTD).size(), 1u) << "none from the working folder";
}

TEST_F(GameServerShellTest, FailedMessagesAreSkippedButTheClientIsStillCounted) {
    m_dir.Write("kestrane/motd.txt", "hello");
    StartServer(0);
    // Message creation fails just for the span of the join. The greeting is then skipped as a
    // whole, but the player count still has to rise.
    core().SetCreateMessageFails(true);
    engine.AddClient(1, "Ann");
    core().SetCreateMessageFails(false);
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_EQ(m_shell->GetPlayerCount(), 1);
}

TEST_F(GameServerShellTest, RemovedClientIsUncountedAndItsPasswordSlotReset) {
    StartServer(0);
    g_ServerOptions.SetServerPassword("secret1");
    const ClientHandle client = engine.AddClient(7, "Ann");
    // A state other than the starting one, so that a slot handed on without a reset would show up
    // as refused for the next client.
    m_shell->FindPasswordSlot(client)->m_State = GameServerShell::PASSWORD_REFUSED;
    m_shell->m_HostPlayerListDirty = 0;
    // Clears only the trace; messages sent so far are kept.
    g_ShellTrace.clear();

    engine.RemoveClient(client);
    EXPECT_EQ(TakeTrace(), Trace{});
    EXPECT_TRUE(engine.ServerAppTexts().empty()) << "the host has not asked";
    EXPECT_EQ(m_shell->GetPlayerCount(), 0);
    EXPECT_EQ(m_shell->FindPasswordSlot(client), nullptr) << "the slot is free";
    EXPECT_EQ(m_shell->m_HostPlayerListDirty, 1);
    // The next connection, under whatever id, is asked afresh.
    const ClientHandle next = engine.AddClient(40, "Bob");
    ASSERT_NE(m_shell->FindPasswordSlot(next), nullptr);
    // Bob has id 40, beyond the 32 slots, and gets one: slots are found by client and not indexed
    // by id.
    EXPECT_EQ(m_shell->FindPasswordSlot(next)->m_State, GameServerShell::PASSWORD_ASKED);
}

// The checks are held by the clients connected at once: a 33rd could never
// be checked and is dropped; once one leaves, the next newcomer is asked.
TEST_F(GameServerShellTest, APasswordCheckForEachClientConnectedAtOnce) {
    StartServer(0);
    g_ServerOptions.SetServerPassword("secret1");
    std::vector<ClientHandle> clients;
    // Ids 100 to 132 are 33 clients. The first 32 fill the slots and are asked; the last,
    // clients[32], finds none and is kicked with reason 94.
    for (uint32_t id = 100; id < 133; ++id) clients.push_back(engine.AddClient(id, "P" + std::to_string(id)));
    EXPECT_EQ(Sent(MID_SERVER_PASSWORD).size(), 32u);
    ASSERT_EQ(engine.Kicks().size(), 1u);
    EXPECT_EQ(engine.Kicks()[0].client, clients[32]);
    EXPECT_EQ(engine.Kicks()[0].reason, 94u);
    EXPECT_EQ(core().ConsoleLines().back(), "Client id 132 has no password slot; kicked");
    // Until the engine removes it, the client turned away is held back as
    // one that has not answered; one that came before the password is not.
    EXPECT_TRUE(m_shell->IsPasswordPending(clients[32]));

    engine.RemoveClient(clients[32]);
    // This removal is the one that frees a slot. The newcomer takes it, which makes 32 + 1 = 33
    // questions with no further kick.
    engine.RemoveClient(clients[5]);
    const ClientHandle next = engine.AddClient(200, "Next");
    EXPECT_EQ(Sent(MID_SERVER_PASSWORD).size(), 33u);
    ASSERT_NE(m_shell->FindPasswordSlot(next), nullptr);
    EXPECT_EQ(engine.Kicks().size(), 1u);
}

// A password set while clients are connected: the next map asks them, so
// they answer or are kicked, rather than have every message held back.
TEST_F(GameServerShellTest, ClientsConnectedBeforeAPasswordAreAskedAtTheNextMap) {
    StartServer(0);
    const ClientHandle client = engine.AddClient(3, "Ann");
    EXPECT_TRUE(Sent(MID_SERVER_PASSWORD).empty());
    // The password has to be in the file, because the load below replaces the options with what
    // the file says.
    m_dir.Write("kestrane/server.cfg", "serverpassword \"secret1\"\n");
    LoadWorld(0);  // the next map reads the settings file again
    ASSERT_EQ(g_ServerOptions.m_PasswordSet, 1);
    EXPECT_EQ(Sent(MID_SERVER_PASSWORD).size(), 1u);
    EXPECT_TRUE(m_shell->IsPasswordPending(client));
    const size_t kicks = engine.Kicks().size();
    // Forty seconds without an answer are enough to pass the answer time, and the client is kicked
    // exactly once.
    for (int i = 0; i < 40; ++i) engine.RunFrame(1.0f);
    EXPECT_EQ(engine.Kicks().size(), kicks + 1) << "no answer in time";
}

// A client asked just before a map change whose clock starts again from
// about 0 still has the answer time on the new clock, not the time until it
// reaches the reading of the question.
TEST_F(GameServerShellTest, AQuestionAskedBeforeAMapChangeOnAClockStartedAgainStillTimesOut) {
    StartServer(0);
    g_ServerOptions.SetServerPassword("secret1");
    // The question is put at 5000 on the old clock. If that reading were kept after the clock
    // restarts at 1, the client would have about 5000 seconds to answer.
    core().SetTime(5000.0f);
    const ClientHandle client = engine.AddClient(3, "Ann");
    ASSERT_EQ(Sent(MID_SERVER_PASSWORD).size(), 1u);
    m_dir.Write("kestrane/server.cfg", "serverpassword \"secret1\"\n");
    LoadWorld(0);
    core().SetTime(1.0f);
    const size_t kicks = engine.Kicks().size();
    // The limit is bracketed from both sides: 29 frames of one second bring no kick, and 3 more,
    // 32 in all, do.
    for (int i = 0; i < 29; ++i) engine.RunFrame(1.0f);
    EXPECT_EQ(engine.Kicks().size(), kicks) << "the answer time runs from the new clock";
    for (int i = 0; i < 3; ++i) engine.RunFrame(1.0f);
    ASSERT_GT(engine.Kicks().size(), kicks) << "no answer in time";
    EXPECT_EQ(engine.Kicks().back().client, client);
}

// The host's settings pages and a typed console line set the password
// without the game's setter: a newcomer is asked at once all the same, and
// once it is cleared, the next is let in without.
TEST_F(GameServerShellTest, APasswordSetOrClearedBesideTheGameDecidesTheNextJoin) {
    StartServer(0);
    const ClientHandle before = engine.AddClient(3, "Ann");
    // Goes through the engine's console, so the game's own setter is not called; the shell has to
    // notice the new value by the time the next client joins.
    engine.RunConsoleString("+serverpassword \"secret12\"");
    const ClientHandle asked = engine.AddClient(4, "Bob");
    ASSERT_EQ(Sent(MID_SERVER_PASSWORD).size(), 1u);
    EXPECT_EQ(Sent(MID_SERVER_PASSWORD)[0].client, asked);
    EXPECT_TRUE(m_shell->IsPasswordPending(asked));
    EXPECT_FALSE(m_shell->IsPasswordPending(before)) << "asked at the next map";

    // A single space counts as no password. The frame that follows gives the shell the chance to
    // bring m_PasswordSet into line, and Bob, who was asked but had not answered, is no longer
    // held back.
    engine.RunConsoleString("+serverpassword \" \"");
    engine.RunFrame(0.1f);
    EXPECT_EQ(g_ServerOptions.m_PasswordSet, 0) << "the server-list answers say open";
    EXPECT_FALSE(m_shell->IsPasswordPending(asked));
    engine.AddClient(5, "Cid");
    EXPECT_EQ(Sent(MID_SERVER_PASSWORD).size(), 1u);
}

// ---------------------------------------------------------------------------
// Entering and leaving the world

struct EnterCase {
    // One entry by game type: the team and specialty go into the start record, and the remaining
    // fields give what must come of them.
    const char* name;
    int32_t gameType;
    int32_t team;
    int32_t specialty;
    Trace teamSteps;  // between the controllers and the idle timer
    bool teamBroadcast;
    int32_t requested;  // the player's requested specialty afterwards
    bool badRecord;     // a console line names the field left out
};

// The record's specialty counts only in a scripted game (type 2): 4 is requested and set there,
// while 3 in the other types leaves the request at 8. Values out of range, such as team -1 with
// specialty 12, are left out and named on the console.
TEST_F(GameServerShellTest, EnteringCreatesThePlayerAndPlacesItByGameType) {
    const EnterCase cases[] = {
        {"multiplayer", 0, 2, 3, {}, false, 8, false},
        {"single player, team 2 missing", 1, 2, 3, {}, false, 8, false},
        {"single player, team 7", 1, 7, 3, {}, false, 8, true},
        {"scripted", 2, 1, 4, {"Player::RequestSpecialty", "Actor::SetSpecialty"}, false, 4, false},
        {"scripted, bad record", 2, -1, 12, {}, false, 8, true},
    };
    RegisterCharacters();
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(c.gameType, c.team, c.specialty);
        const ClientHandle client = engine.AddClient(5, "Ann");
        Forget();

        const ObjectHandle object = engine.EnterWorld(client);
        TestPlayer* player = TestPlayer::s_Last;
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(object, player->m_hObject);
        // The row's team steps sit between the controllers and the idle timer. For the scripted
        // row that gives SetClient, CreateControllers, RequestSpecialty, SetSpecialty,
        // ResetIdleTimer, BroadcastStates.
        EXPECT_EQ(TakeTrace(), Concat({{"Actor::SetClient", "Actor::CreateControllers"}, c.teamSteps,
                                       {"Actor::ResetIdleTimer", "VehicleRegistry::BroadcastStates"}}));
        EXPECT_EQ(player->GetClient(), client);
        EXPECT_EQ(player->GetClientId(), 5u);
        EXPECT_EQ(engine.GetClientUserData(client), player);
        EXPECT_EQ(ObjectLists::NextPlayer(nullptr), player);
        EXPECT_EQ(player->GetLifeState(), 1);
        EXPECT_EQ(player->GetPlayerIndex(), 0);
        EXPECT_EQ(ClientIndexTable::GetPlayer(0), player);
        // The spawn flag is 1 in single player only; scripted games get 0 like multiplayer.
        EXPECT_EQ(player->GetSpawnFlag(), c.gameType == 1 ? 1 : 0);
        EXPECT_EQ(player->m_RequestedSpecialty, c.requested);
        EXPECT_EQ(core().Gravity(), 36.0f);
        EXPECT_EQ(Printed("is outside"), c.badRecord);

        const auto joined = Sent(MID_CLIENT_JOINED);
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_EQ(joined[0].client, client);
        EXPECT_EQ(joined[0].flags, 0x81u);
        // Single player tells uploads as 0 although its options set m_AllowUploads to 1, so the
        // byte is not a plain copy of the option.
        const std::vector<uint8_t> joinedBytes =
            c.gameType == 1 ? std::vector<uint8_t>{0, 0, 0} : std::vector<uint8_t>{0, 1, 0};
        EXPECT_EQ(joined[0].bytes, joinedBytes) << "index, allowuploads, voip";

        // A scripted game starts the round timer, which every client is told.
        const bool roundStarts = c.gameType == 2;
        EXPECT_EQ(ScenarioMgr::IsRoundRunning(), roundStarts);
        const auto countdown = Sent(MID_COUNTDOWN_TIME);
        // The first message tells the joiner that the timer stands at 0. The scripted game then
        // starts its round and sends a second one.
        ASSERT_EQ(countdown.size(), roundStarts ? 2u : 1u);
        EXPECT_EQ(countdown[0].flags, 0x80u);
        EXPECT_EQ(standin::MessageDecoder(core(), countdown[0]).Float(), 0.0f) << "the round timer is stopped";

        const auto team = Sent(MID_PLAYER_TEAM);
        ASSERT_EQ(team.size(), c.teamBroadcast ? 1u : 0u);
        if (c.teamBroadcast) {
            EXPECT_EQ(team[0].client, nullptr);
            standin::MessageDecoder read(core(), team[0]);
            EXPECT_EQ(read.Byte(), 0);
            EXPECT_EQ(read.Long(), c.team);
        }
        DestroyShell();
        engine.RemoveClient(client);
    }
}

// The client takes badges and voice only on a 1, as the server takes any
// value but 0 for on: a setting of 2 (or 256, a byte's wrap) is told as 1.
TEST_F(GameServerShellTest, TheJoinTellsUploadsAndVoiceAsOnOrOff) {
    RegisterCharacters();
    const struct {
        int32_t value;
        uint8_t sent;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {256, 1}, {-1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The voice setting goes through the file because the relay takes it over at world load;
        // uploads are set afterwards in the options, where the join reads them.
        m_dir.Write("kestrane/server.cfg", "voip " + std::to_string(c.value) + "\n");
        StartServer(0);
        g_ServerOptions.m_AllowUploads = c.value;
        const ClientHandle client = engine.AddClient(5, "Ann");
        Forget();
        engine.EnterWorld(client);
        const auto joined = Sent(MID_CLIENT_JOINED);
        ASSERT_EQ(joined.size(), 1u);
        // 256 cut to a byte would be 0 and -1 would be 255, so each value has to be compared with
        // 0 before it is written.
        EXPECT_EQ(joined[0].bytes, (std::vector<uint8_t>{0, c.sent, c.sent})) << "index, allowuploads, voip";
        DestroyShell();
        engine.RemoveClient(client);
    }
}

// Voice switched in the settings file during a map (the host's settings
// pages write it): the next map relays voice as its joins tell the clients.
TEST_F(GameServerShellTest, VoiceSwitchedDuringAMapIsRelayedAsTheNextMapTellsIt) {
    RegisterCharacters();
    for (const char* voip : {"1", "0"}) {
        SCOPED_TRACE(voip);
        // The first map runs with the opposite setting, so the second load must change both the
        // relay and the byte told.
        m_dir.Write("kestrane/server.cfg", std::string("voip ") + (voip[0] == '1' ? "0" : "1") + "\n");
        StartServer(0);
        m_dir.Write("kestrane/server.cfg", std::string("voip ") + voip + "\n");
        LoadWorld(0);
        const ClientHandle client = engine.AddClient(5, "Ann");
        Forget();
        engine.EnterWorld(client);
        const auto joined = Sent(MID_CLIENT_JOINED);
        ASSERT_EQ(joined.size(), 1u);
        const bool on = voip[0] == '1';
        EXPECT_EQ(joined[0].bytes.back(), on ? 1 : 0) << "told";
        EXPECT_EQ(VoiceRelay::IsEnabled(), on) << "relayed";
        DestroyShell();
        engine.RemoveClient(client);
    }
}

// Voice switched by r_voip during a map: the relay keeps the
// setting of this world, and a joiner is told what is relayed, not the new
// value; the next map relays and tells the new one.
TEST_F(GameServerShellTest, VoiceSwitchedByCommandDuringAMapIsToldAsThisMapRelaysIt) {
    RegisterCharacters();
    for (const int32_t voip : {1, 0}) {
        SCOPED_TRACE(voip);
        m_dir.Write("kestrane/server.cfg", "voip " + std::to_string(1 - voip) + "\n");
        StartServer(0);
        // Without this frame the r_voip command would not exist yet and the console line below
        // could not set the option.
        engine.RunFrame(0.1f);  // the level start registers the commands
        engine.RunConsoleString(("r_voip " + std::to_string(voip)).c_str());
        ASSERT_EQ(g_ServerOptions.m_Voip, voip);
        // Lets one client in and returns the last byte of its join message, the voice flag, or -1
        // if no message came. Messages are forgotten before the entry and the client is removed
        // afterwards, so that a second join can be counted alone.
        const auto join = [&](uint32_t id) {
            const ClientHandle client = engine.AddClient(id, "Ann");
            Forget();
            engine.EnterWorld(client);
            const auto joined = Sent(MID_CLIENT_JOINED);
            EXPECT_EQ(joined.size(), 1u);
            const int told = joined.empty() ? -1 : joined[0].bytes.back();
            engine.RemoveClient(client);
            return told;
        };
        // With voip 1 the map started with 0, so the joiner is told 0 and the relay stays off
        // although the option already reads 1.
        EXPECT_EQ(join(5), 1 - voip) << "this map";
        EXPECT_EQ(VoiceRelay::IsEnabled(), voip == 0);
        // The file was written with the old value and a load reads the settings again, so the new
        // value has to outlast that reading.
        LoadWorld(0);
        EXPECT_EQ(join(6), voip) << "the next map";
        EXPECT_EQ(VoiceRelay::IsEnabled(), voip == 1);
        DestroyShell();
    }
}

TEST_F(GameServerShellTest, WithoutAPlayerClassTheClientEntersWithNothing) {
    StartServer(0);
    const ClientHandle client = engine.AddClient(1, "Ann");
    Forget();
    EXPECT_EQ(engine.EnterWorld(client), nullptr);
    // The vehicle states are still sent out when no player could be made, but none of the player
    // steps may appear.
    EXPECT_EQ(TakeTrace(), Trace{"VehicleRegistry::BroadcastStates"});
    EXPECT_TRUE(Sent(MID_CLIENT_JOINED).empty());
    EXPECT_EQ(engine.GetClientUserData(client), nullptr);

    // Leaving is then guarded whole: nothing is sent and nothing is called.
    engine.LeaveWorld(client);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE(core().SentMessages().empty());
}

TEST_F(GameServerShellTest, ThePlayerWithoutAFreeIndexIsRefusedAndRemoved) {
    RegisterCharacters();
    StartServer(0);
    std::vector<ClientHandle> clients;
    // One client more than the 24 player indices; connecting needs no index, only entering does.
    for (uint32_t id = 0; id < 25; ++id) clients.push_back(engine.AddClient(id, "P" + std::to_string(id)));
    for (size_t i = 0; i < 24; ++i) ASSERT_NE(engine.EnterWorld(clients[i]), nullptr);
    core().ClearErrors();
    Forget();

    EXPECT_EQ(engine.EnterWorld(clients[24]), nullptr);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "\"Player\" couldn't assign client index\n");
    EXPECT_EQ(engine.GetClientUserData(clients[24]), nullptr);
    EXPECT_TRUE(Sent(MID_CLIENT_JOINED).empty());
    EXPECT_EQ(ListedPlayers(), 24u);
    // Removal of an object is deferred, so the refused player is still counted until the pending
    // removals are carried out.
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), 24u) << "the refused player object is removed";
    // He is told the server is full, not left on his loading screen.
    ASSERT_EQ(engine.Kicks().size(), 1u);
    EXPECT_EQ(engine.Kicks()[0].client, clients[24]);
    EXPECT_EQ(engine.Kicks()[0].reason, 95u);
    EXPECT_EQ(core().ConsoleLines().back(), "Client id 24 found no free player index: server full, kicked");

    // Once a player leaves, its index serves the next one.
    engine.LeaveWorld(clients[3]);
    engine.LeaveWorld(clients[24]);
    ASSERT_NE(engine.EnterWorld(clients[24]), nullptr);
    EXPECT_EQ(TestPlayer::s_Last->GetPlayerIndex(), 3);
}

// A client that finds no index is gone once the engine drops him: the
// player count (numplayers, vote ratios) is the 24 who play.
TEST_F(GameServerShellTest, TheClientWithoutAnIndexNoLongerCountsOnceDropped) {
    RegisterCharacters();
    StartServer(0);
    std::vector<ClientHandle> clients;
    for (uint32_t id = 0; id < 25; ++id) clients.push_back(engine.AddClient(id, "P" + std::to_string(id)));
    for (size_t i = 0; i < 24; ++i) ASSERT_NE(engine.EnterWorld(clients[i]), nullptr);
    // The count goes up on connecting, before anyone enters, so it includes the client for whom no
    // index is left.
    EXPECT_EQ(m_shell->GetPlayerCount(), 25);
    EXPECT_EQ(engine.EnterWorld(clients[24]), nullptr);
    engine.RunFrame(0.1f);  // the engine drops kicked clients in its frame
    EXPECT_EQ(m_shell->GetPlayerCount(), 24);
}

TEST_F(GameServerShellTest, LeavingDetachesThePlayerAndDropsItFromTheRelayBeforeItsLinks) {
    RegisterCharacters();
    StartServer(0);
    const ClientHandle client = engine.AddClient(5, "Ann");
    engine.EnterWorld(client);
    TestPlayer* player = TestPlayer::s_Last;
    player->m_Team = 2;
    // The entry is filed under team 2 and player index 0. It can be cleared only while the player
    // still has both, before ResetLinks turns them into -1.
    m_shell->m_TeamLSD[2].SetSource(0, 1);
    // Sets several bits so that the reset shows: of 0x3003 only 0x2 may remain after leaving.
    engine.Common()->SetObjectFlags(player->m_hObject, 0, 0x3003);
    Forget();

    engine.LeaveWorld(client);
    // The client is detached before the links are reset. The order is part of the check.
    EXPECT_EQ(TakeTrace(), (Trace{"Actor::SetClient(null)", "Actor::ResetLinks"}));
    const auto left = Sent(MID_PLAYER_LEFT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].client, client);
    EXPECT_EQ(left[0].flags, 0x20u);
    EXPECT_EQ(left[0].bytes, std::vector<uint8_t>{0});
    EXPECT_EQ(m_shell->m_TeamLSD[2].GetKind(0), 0);
    EXPECT_EQ(ClientIndexTable::GetPlayer(0), nullptr);
    EXPECT_EQ(ListedPlayers(), 0u);
    EXPECT_EQ(engine.GetClientUserData(client), nullptr);
    EXPECT_EQ(player->GetClient(), nullptr);
    standin::ObjectInfo info;
    // The object can still be inspected after its client left: leaving detaches and deactivates it
    // instead of removing it.
    ASSERT_TRUE(core().Inspect(player->m_hObject, &info));
    EXPECT_EQ(info.flags0, 0x2u);
    EXPECT_EQ(info.deactivationMode, 1u);
}

// The server log's leaving line still names the team the player left.
TEST_F(GameServerShellTest, LeavingIsLoggedWithTheTeamLeft) {
    m_dir.Write("kestrane/server.cfg", "logevents \"1\"\n");
    RegisterCharacters();
    StartServer(0);
    ASSERT_TRUE(g_pServerLog->IsOpen());
    const ClientHandle client = engine.AddClient(5, "Ann");
    engine.EnterWorld(client);
    TestPlayer* player = TestPlayer::s_Last;
    std::snprintf(player->m_Name, sizeof(player->m_Name), "Ann");
    // Team 1 appears in the log as TERRORIST. ResetLinks sets the team to -1 during the leaving,
    // so a line written with the later value could not name it.
    player->m_Team = 1;

    engine.LeaveWorld(client);
    const std::string log = m_dir.Read(g_pServerLog->GetFullPath());
    EXPECT_NE(log.find("\"Ann<TERRORIST>\" left the game"), std::string::npos) << log;
}

// Logging switched off between worlds stops it: the next world writes nothing
// more into the last world's file.
TEST_F(GameServerShellTest, LoggingSwitchedOffClosesTheLastWorldsLog) {
    m_dir.Write("kestrane/server.cfg", "logevents \"1\"\n");
    StartServer(0);
    ASSERT_TRUE(g_pServerLog->IsOpen());
    // Kept while the first world's log is open, as the file must still be read after the second
    // load has closed it.
    const std::string path = g_pServerLog->GetFullPath();

    m_dir.Write("kestrane/server.cfg", "logevents \"0\"\n");
    LoadWorld(0, 0, 0, "worlds/second");
    EXPECT_FALSE(g_pServerLog->IsOpen());
    const std::string log = m_dir.Read(path);
    EXPECT_NE(log.find("Log file closed"), std::string::npos) << log;
    // Both halves are needed: the file ends with its closing line, and nothing from the second
    // world was added to it.
    EXPECT_EQ(log.find("Started map \"worlds/second\""), std::string::npos) << log;
}

// Without its folder the server log makes it, as the client's logs do, and
// writes its lines there.
TEST_F(GameServerShellTest, TheServerLogMakesItsFolder) {
    // SetUp made this folder for the other tests. It is taken away before the shell exists, so
    // that opening the log has to create it.
    fs::remove_all(m_dir.path() / "kestrane/logs");
    m_dir.Write("kestrane/server.cfg", "logevents \"1\"\n");
    RegisterCharacters();
    StartServer(0);
    ASSERT_TRUE(g_pServerLog->IsOpen());
    const std::string log = m_dir.Read(g_pServerLog->GetFullPath());
    EXPECT_NE(log.find("Log file started"), std::string::npos) << g_pServerLog->GetFullPath();
}

// ---------------------------------------------------------------------------
// Bots

TEST_F(GameServerShellTest, ABotWhoseTeamJoinFailsIsRemovedAndItsIndexReleased) {
    RegisterCharacters();
    StartServer(0);
    m_shell->AddBot(1, 2);
    // The bot gets its controllers, then the join fails, so the loadout call must not appear in
    // the trace.
    EXPECT_EQ(TakeTrace(), (Trace{"Actor::CreateControllers"})) << "a level without teams refuses the join";
    TestBot* bot = TestBot::s_Last;
    ASSERT_NE(bot, nullptr);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(bot->m_hObject, &info));
    // The creation record carries the bot marker in its user data, the field that objects
    // otherwise use for user flags, so it has to be cleared from there.
    EXPECT_EQ(info.userFlags, UF_SOLID_MODEL) << "the bot marker is not kept as user flags";
    // Marked for removal but still present, which is why it can be inspected here. The object is
    // gone only after FlushRemovals.
    EXPECT_TRUE(info.removing);
    EXPECT_EQ(ClientIndexTable::GetPlayer(0), nullptr);
    EXPECT_EQ(ListedPlayers(), 0u);
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), 0u);
}

TEST_F(GameServerShellTest, WithoutAnAiClassNoBotIsMade) {
    // RegisterCharacters is not called, so the class lookup finds nothing and AddBot has to stop
    // before it creates an object.
    StartServer(0);
    m_shell->AddBot(0, 0);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(core().LiveObjectCount(), 0u);
}

// ---------------------------------------------------------------------------
// Ping list

struct PingCase {
    float seconds;
    uint16_t sent;
};

TEST_F(GameServerShellTest, PingListGoesOutPast3SecondsWithClampedPings) {
    RegisterCharacters();
    StartServer(0);
    // Seconds become whole milliseconds, cut and not rounded: 0.0655 gives 65. 100 seconds would
    // be 100000 and is held at 65535, the largest 16-bit value; a negative ping and one that is no
    // number give 0.
    const PingCase cases[] = {{0.0655f, 65},
                              {0.25f, 250},
                              {100.0f, 65535},
                              {-1.0f, 0},
                              {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const ClientHandle client = engine.AddClient(i, "P");
        engine.SetClientPing(client, cases[i].seconds);
        // Clients enter in table order, so case i holds player index i, which the reading loop
        // relies on.
        engine.EnterWorld(client);
    }
    Forget();

    // Three whole seconds add up to exactly 3.0 in a float, so the limit itself is tested; the
    // half second after it goes past.
    for (int frame = 0; frame < 3; ++frame) engine.RunFrame(1.0f);
    EXPECT_TRUE(Sent(MID_PING_LIST).empty()) << "exactly 3 s is not above 3 s";
    engine.RunFrame(0.5f);
    const auto list = Sent(MID_PING_LIST);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].client, nullptr);
    EXPECT_EQ(list[0].flags, 1u);
    // The body is an index byte and a 16-bit ping for each player, closed by 255. No real index
    // may therefore be 255.
    standin::MessageDecoder read(core(), list[0]);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read.Byte(), i);
        EXPECT_EQ(read.Word(), cases[i].sent) << cases[i].seconds;
    }
    EXPECT_EQ(read.Byte(), 255);
    EXPECT_TRUE(read.AtEnd());

    // If the half second above the limit were carried over, 0.5 + 2.9 = 3.4 would send a second
    // list, so the time has to restart at 0.
    engine.RunFrame(2.9f);
    EXPECT_EQ(Sent(MID_PING_LIST).size(), 1u) << "the accumulator starts again";
}

TEST_F(GameServerShellTest, PingListLeavesOutCharactersWithoutClientOrIndex) {
    RegisterCharacters();
    StartServer(0);
    ObjectCreateRecord record;
    // Both characters are made and listed by hand, without the shell. The bot has a valid index
    // and no client, the stray has a client and no index, so each tests one condition alone.
    record.m_UserData = kBotCreateMarker;
    auto* bot = dynamic_cast<TestBot*>(engine.CreateObject(engine.GetClass("aiPlayer"), &record));
    ASSERT_NE(bot, nullptr);
    bot->SetPlayerIndex(0);
    ASSERT_TRUE(ObjectLists::AddPlayer(bot));
    // A character with a client but no index (255 is the list's end mark).
    const ClientHandle client = engine.AddClient(1, "Ann");
    auto* stray = dynamic_cast<TestPlayer*>(engine.CreateObject(engine.GetClass("Player"), &record));
    ASSERT_NE(stray, nullptr);
    stray->Player::SetClient(client);
    // An entry with index 255 would look like the end of the list to a reader, so this character
    // has to be left out.
    stray->SetPlayerIndex(kNoClientIndex);
    ASSERT_TRUE(ObjectLists::AddPlayer(stray));
    Forget();

    engine.RunFrame(3.5f);
    const auto list = Sent(MID_PING_LIST);
    ASSERT_EQ(list.size(), 1u);
    // The list is still sent when nobody qualifies; it then holds the end mark alone.
    EXPECT_EQ(list[0].bytes, std::vector<uint8_t>{255});
}

TEST_F(GameServerShellTest, SinglePlayerSendsNoPingList) {
    StartServer(1);
    // Four seconds are past the 3 second limit, so a multiplayer game would have sent the list by
    // now.
    engine.RunFrame(4.0f);
    EXPECT_TRUE(Sent(MID_PING_LIST).empty());
}

// ---------------------------------------------------------------------------
// Small answers

TEST_F(GameServerShellTest, PlayerInfoCarriesTheCharacterFieldsInOrder) {
    RegisterCharacters();
    StartServer(0);
    const ClientHandle client = engine.AddClient(9, "Ann");
    engine.EnterWorld(client);
    TestPlayer* player = TestPlayer::s_Last;
    std::snprintf(player->m_Name, sizeof(player->m_Name), "Ann");
    // The four counts 4, 2, 1 and 3 all differ, so two fields written in the wrong order would be
    // caught.
    player->m_Frags = 4;
    player->m_Deaths = 2;
    player->m_Team = 1;
    player->m_Specialty = 3;
    player->m_Health = 75.0f;
    player->m_HealthCap = 100.0f;
    Forget();

    // A null client addresses no one in particular, and the sent message carries null as well. The
    // message id is passed in by the caller.
    m_shell->SendPlayerInfo(nullptr, player, MID_PLAYER_INFO);
    const auto info = Sent(MID_PLAYER_INFO);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].client, nullptr);
    standin::MessageDecoder read(core(), info[0]);
    EXPECT_EQ(read.Byte(), 0);
    // The engine's client id, 9, is sent apart from the player index 0 before it; the two must not
    // be confused.
    EXPECT_EQ(read.DWord(), 9u);
    EXPECT_EQ(read.String(), "Ann");
    EXPECT_EQ(read.Long(), 4);
    EXPECT_EQ(read.Long(), 2);
    EXPECT_EQ(read.Long(), 1);
    EXPECT_EQ(read.Long(), 3);
    EXPECT_EQ(read.Float(), 75.0f);
    EXPECT_EQ(read.Float(), 100.0f);
    EXPECT_EQ(read.Byte(), 1);
    EXPECT_TRUE(read.AtEnd());
    // Strings made for the name have to be freed by the time the message is sent and read.
    EXPECT_EQ(core().LiveStringCount(), 0u);
}

TEST_F(GameServerShellTest, ArmourPricesAndAfkKicks) {
    // Kinds 0 to 2 have a price and anything outside, here 3 and -1, costs 0. The function is
    // static, so no shell is needed for this half.
    const std::pair<int32_t, int32_t> prices[] = {{0, 750}, {1, 1500}, {2, 3000}, {3, 0}, {-1, 0}};
    for (const auto& [kind, price] : prices) EXPECT_EQ(GameServerShell::GetArmourPrice(kind), price) << kind;

    // Idle players may be kicked in types 0 and 2 but not in 1 or 4. The answer depends on the
    // loaded world, so each type starts its own server.
    const std::pair<int32_t, bool> afk[] = {{0, true}, {1, false}, {2, true}, {4, false}};
    for (const auto& [gameType, allowed] : afk) {
        StartServer(gameType);
        EXPECT_EQ(m_shell->IsAfkKickAllowed(), allowed) << gameType;
        DestroyShell();
    }
}

}  // namespace
