/*
 * Runs a server engine and its core without a real game: the tests add clients, create objects,
 * load worlds and step frames by hand, then compare what happened with exact expected lists. The
 * engine calls back into a recording shell, which turns each callback into a line of text, so one
 * comparison checks both the calls and their order. A fixture wires the engine, shell and probe
 * classes together and resets a log that outlives the single test. Kicks, bans and level changes
 * asked for during a frame take effect only when RunFrame ends, so many tests look at the state
 * before and after that call. The ban and world tests also point the data root at a temporary
 * folder and check the files there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/probe_class.h"
#include "tests/support/file_size_cap.h"
#include "tests/support/temp_dir.h"

namespace {

using probe::TheLog;
using standin::Core;
using standin::ServerEngine;

// Records the callbacks it gets as text; hooks let a test act inside them.
class RecordingShell : public ServerShellBase {
public:
    // Keeps a reference only, so the engine has to outlive the shell.
    explicit RecordingShell(ServerEngine& engine) : m_engine(engine) {}

    // Null text is recorded as "host " with nothing after it, since building a std::string from
    // null is undefined.
    uint32_t OnHostMessage(const char* text) override {
        events.push_back(std::string("host ") + (text ? text : ""));
        return 7;
    }
    void OnClientAdded(ClientHandle client) override { events.push_back("added " + Name(client)); }
    void OnClientRemoved(ClientHandle client) override { events.push_back("removed " + Name(client)); }
    // Whatever the test put in player is what EnterWorld hands back to its caller, so a test that
    // checks that result sets player first.
    ObjectHandle OnClientEnteredWorld(ClientHandle client) override {
        events.push_back("entered " + Name(client));
        return player;
    }
    void OnClientLeftWorld(ClientHandle client) override { events.push_back("left " + Name(client)); }
    // The buffer has the 180 bytes of a start record. The world path stands at its front, so
    // reading it as text stops at the path's terminating zero. The object count is taken inside
    // the callback, which shows whether the previous world's objects are already gone at that
    // moment.
    void OnWorldLoading(void*) override {
        char record[180] = {};
        m_engine.GetWorldName(record, sizeof(record));
        events.push_back(std::string("loading ") + record + " objects " +
                         std::to_string(m_engine.GetCore().LiveObjectCount()));
    }
    void OnWorldStarted() override {
        events.push_back("started objects " + std::to_string(m_engine.GetCore().LiveObjectCount()));
    }
    // Calling an empty std::function throws, so a test without a hook needs this check. Setting
    // onUpdate to nullptr turns a hook off again.
    void Update(float) override {
        if (onUpdate) onUpdate();
    }

    // Asks the engine at the time of the callback, so a line such as "removed Ann" also proves
    // that the name can still be read while the client is being removed. For a stale handle
    // GetClientName leaves an empty string, and that is what comes back.
    std::string Name(ClientHandle client) {
        char name[64];
        m_engine.GetClientName(client, name, sizeof(name));
        return name;
    }

    // Grows in call order. Tests clear it after their setup so that the comparison covers only the
    // step under test.
    std::vector<std::string> events;
    ObjectHandle player = nullptr;
    std::function<void()> onUpdate;

private:
    ServerEngine& m_engine;
};

// Gives each test a fresh engine with the probe classes registered and the recording shell
// attached. Member initializers run before the constructor body, so the shell already exists when
// SetShell gets its address.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        TheLog() = probe::Log();
        engine.RegisterClasses(classes.array, 2);
        engine.SetShell(&shell);
    }
    // The shell is detached first so that removing the objects cannot call back into it. The log
    // is replaced last, because removal can still add to it, and this also drops any hook that
    // captured the fixture.
    ~ShellTest() override {
        engine.SetShell(nullptr);
        engine.RemoveAllObjects();
        TheLog() = probe::Log();
    }

    // The order of these members matters: core and shell bind to engine and must come after it.
    // Destruction runs in reverse, so the classes outlive the engine they are registered with.
    probe::Classes classes;
    ServerEngine engine;
    Core& core = engine.GetCore();
    RecordingShell shell{engine};
};

// Follows two clients through adding, entering and removal, then tries each accessor on the stale
// handle: getters give an empty value, the others an error.
TEST_F(ShellTest, ClientTableDrivesTheCallbacksAndGoesStaleOnRemoval) {
    shell.player = core.CreatePlainObject(ObjectCreateRecord());
    ClientHandle ann = engine.AddClient(3, "Ann");
    ClientHandle bob = engine.AddClient(9, "Bob");
    ASSERT_NE(ann, nullptr);
    // The refused client must not reach the shell either: the event list below has no "added
    // Twin".
    EXPECT_EQ(engine.AddClient(3, "Twin"), nullptr);  // the id is in use

    EXPECT_EQ(engine.EnterWorld(ann), shell.player);
    EXPECT_EQ(engine.EnterWorld(ann), nullptr);  // already in the world
    int data = 0;
    EXPECT_EQ(engine.SetClientUserData(ann, &data), RESULT_OK);
    EXPECT_EQ(engine.SetClientFlags(ann, 0x40), RESULT_OK);
    engine.SetClientPing(ann, 0.0655f);
    float ping = 0.0f;
    EXPECT_EQ(engine.GetClientPing(ann, &ping), RESULT_OK);
    // Exact comparison is right here, since the same float constant goes in and must come back
    // unchanged.
    EXPECT_EQ(ping, 0.0655f);
    EXPECT_EQ(engine.GetClientUserData(ann), &data);
    EXPECT_EQ(engine.GetClientFlags(ann), 0x40u);
    EXPECT_EQ(engine.GetClientId(bob), 9u);
    EXPECT_EQ(engine.GetNextClient(nullptr), ann);
    EXPECT_EQ(engine.GetNextClient(ann), bob);
    EXPECT_EQ(engine.GetNextClient(bob), nullptr);

    // Takes effect at once, unlike KickClient, which waits for the end of a frame.
    engine.RemoveClient(ann);  // leaves the world first
    EXPECT_EQ(shell.events, (std::vector<std::string>{"added Ann", "added Bob", "entered Ann", "left Ann",
                                                      "removed Ann"}));
    EXPECT_FALSE(engine.IsClientLive(ann));
    EXPECT_EQ(engine.ClientCount(), 1u);
    EXPECT_EQ(engine.GetClientId(ann), INVALID_CLIENT_ID);
    EXPECT_EQ(engine.GetClientUserData(ann), nullptr);
    EXPECT_EQ(engine.SetClientUserData(ann, &data), RESULT_ERROR);
    EXPECT_EQ(engine.GetClientPing(ann, &ping), RESULT_ERROR);
    // Starts as "x" so that the empty string below proves the failed call cleared the buffer and
    // did not merely leave it alone.
    char name[8] = "x";
    EXPECT_EQ(engine.GetClientName(ann, name, sizeof(name)), RESULT_ERROR);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(engine.KickClient(ann, 1), RESULT_ERROR);
    EXPECT_EQ(engine.GetNextClient(nullptr), bob);
    EXPECT_EQ(engine.GetNextClient(ann), bob);  // iteration goes on past a removed client
    EXPECT_NE(engine.AddClient(3, "Ann again"), nullptr);  // the id is free again
}

// Kicks one client three times and another once, and expects a single removal for each. Bob never
// entered the world, so he gets no "left" line.
TEST_F(ShellTest, KicksTakeEffectOnceAtTheEndOfTheFrame) {
    ClientHandle ann = engine.AddClient(1, "Ann");
    ClientHandle bob = engine.AddClient(2, "Bob");
    engine.EnterWorld(ann);
    EXPECT_EQ(engine.KickClient(ann, 94), RESULT_OK);  // outside a frame: waits for the next one
    // Runs inside RunFrame through the shell's Update, so these kicks arrive while the frame is
    // under way.
    shell.onUpdate = [&] {
        EXPECT_EQ(engine.KickClient(ann, 94), RESULT_OK);
        EXPECT_EQ(engine.KickClient(ann, 93), RESULT_OK);
        EXPECT_EQ(engine.KickClient(bob, 93), RESULT_OK);
        EXPECT_TRUE(engine.IsClientLive(ann));  // still there for the rest of the frame
    };
    shell.events.clear();
    engine.RunFrame(0.1f);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"left Ann", "removed Ann", "removed Bob"}));
    EXPECT_EQ(engine.ClientCount(), 0u);
    // Every request is kept, repeats included: Ann 94 from before the frame, then Ann 94, Ann 93
    // and Bob 93 from the hook. Index 2 is therefore Ann with reason 93.
    ASSERT_EQ(engine.Kicks().size(), 4u);
    EXPECT_EQ(engine.Kicks()[2].clientId, 1u);
    EXPECT_EQ(engine.Kicks()[2].reason, 93u);

    // Without this the hook would run again and kick handles that are stale by now, and its own
    // checks would fail.
    shell.onUpdate = nullptr;
    engine.RunFrame(0.1f);
    EXPECT_EQ(shell.events.size(), 3u);  // nobody removed twice
}

// The command is registered as a plain function pointer, which carries no context, so its calls
// are collected in a global that the test clears first.
std::vector<std::string> g_RemoteCalls;
void RemoteProbe(int argc, char** argv) {
    std::string line = "probe";
    for (int i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
    g_RemoteCalls.push_back(line);
}

TEST_F(ShellTest, BansDropTheClientKeepItsAddressAndGoThroughTheBanListFile) {
    // The folder name is fixed, so leftovers of an earlier run that stopped half way are deleted
    // before use.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kn_standin_bans";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    core.SetDataRoot(dir.string());
    ClientHandle ann = engine.AddClient(4, "Ann");
    ClientHandle bob = engine.AddClient(5, "Bob", "192.168.7.9");
    // A client added without an address gets one made from its id: 4 gives 10.0.0.4.
    EXPECT_EQ(engine.ClientAddress(ann), "10.0.0.4");
    char address[256] = "x";
    EXPECT_EQ(engine.BanAddress(address, sizeof(address)), RESULT_NOT_FOUND);  // nobody banned yet

    EXPECT_EQ(engine.BanClient(bob, 30), RESULT_OK);
    EXPECT_EQ(engine.BanAddress(address, sizeof(address)), RESULT_OK);
    EXPECT_STREQ(address, "192.168.7.9");
    EXPECT_TRUE(engine.IsClientLive(bob));  // dropped at the frame's end
    engine.RunFrame(0.1f);
    EXPECT_FALSE(engine.IsClientLive(bob));
    EXPECT_EQ(engine.AddClient(6, "Bob again", "192.168.7.9"), nullptr);  // the address is banned
    EXPECT_EQ(engine.BanClient(ann, 0), RESULT_OK);

    // The arguments are the file name alone, without a command name before it. It sits in a char
    // array because argv takes non-const pointers.
    char name[] = "bans.txt";
    char* argv[] = {name, nullptr};
    engine.WriteBanList(1, argv);
    // Lifted after the list was written, so the file holds both bans and memory only Ann's.
    // Reading the file back must then restore Bob's.
    EXPECT_EQ(engine.UnbanAddress("192.168.7.9"), RESULT_OK);
    EXPECT_EQ(engine.UnbanAddress("192.168.7.9"), RESULT_NOT_FOUND);
    EXPECT_NE(engine.AddClient(6, "Bob again", "192.168.7.9"), nullptr);
    engine.ReadBanList(1, argv);
    ASSERT_EQ(engine.Bans().size(), 2u);  // Ann's ban, then Bob's read back (Ann's is held already)
    EXPECT_EQ(engine.Bans()[0].minutes, 0u);
    EXPECT_EQ(engine.Bans()[1].address, "192.168.7.9");
    EXPECT_EQ(engine.Bans()[1].minutes, 30u);

    engine.ReadBanList(0, nullptr);  // the default file does not exist
    EXPECT_EQ(core.ConsoleLines().back(), "Couldn't read the ban list \"banlist.txt\"");
    std::filesystem::remove_all(dir);
}

// A ban list that cannot be written, for want of a folder or of room, is
// said on the console once, naming the file.
TEST_F(ShellTest, ABanListThatCannotBeWrittenIsSaid) {
    kntest::TempDir dir;
    core.SetDataRoot(dir.path().string());
    // A plain file named "taken" means that "taken/bans.txt" has no folder to go into.
    dir.Write("taken", "a file where a folder would go");
    // On Linux /dev/full opens normally, but writing to it fails for lack of space. This reaches
    // the failure after opening, the other name the one before it.
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.txt");
    engine.BanClient(engine.AddClient(4, "Ann"), 0);
    for (const char* name : {"taken/bans.txt", "full.txt"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so that comparing the whole list proves exactly one line was
        // printed.
        core.ClearConsoleLines();
        char text[32];
        std::snprintf(text, sizeof(text), "%s", name);
        char* argv[] = {text, nullptr};
        engine.WriteBanList(1, argv);
        EXPECT_EQ(core.ConsoleLines(), std::vector<std::string>{std::string("Couldn't write the ban list \"") + name + "\""});
    }
}

// A ban list whose write fails part way (a full disk) leaves the old list.
TEST_F(ShellTest, ABanListWriteThatFailsPartWayKeepsTheOldList) {
    kntest::TempDir dir;
    core.SetDataRoot(dir.path().string());
    const std::string old = "10.0.0.1 5\n";
    dir.Write("banlist.txt", old);
    // The ids differ so that no client is refused; each ban adds a line, and the list grows well
    // past the cap below.
    for (int i = 0; i < 40; ++i) engine.BanClient(engine.AddClient(100 + i, "Ann"), 0);
    core.ClearConsoleLines();
    {
        // The old text is 11 bytes, so the cap is 15: enough to begin the new list but not to
        // finish it. The braces end the cap before the second write.
        kntest::FileSizeCap full(old.size() + 4);
        engine.WriteBanList(0, nullptr);
    }
    EXPECT_EQ(dir.Read("banlist.txt"), old);
    EXPECT_EQ(core.ConsoleLines(), std::vector<std::string>{"Couldn't write the ban list \"banlist.txt\""});
    // Only banlist.txt may remain in the folder, so a failed write leaves no partial file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The same list now goes through, which shows that the cap alone caused the failure.
    engine.WriteBanList(0, nullptr);
    EXPECT_GT(dir.Read("banlist.txt").size(), old.size() + 4);
}

// Reading the ban list again, or a list that names an address twice, keeps
// one ban per address: the list and its file do not grow with every read
// and write. Of two lines for one address (an older build's file, where a
// second ban was added beside the first) the later one holds.
TEST_F(ShellTest, ReadingTheBanListAgainAddsNoAddressTwice) {
    kntest::TempDir dir;
    core.SetDataRoot(dir.path().string());
    engine.BanClient(engine.AddClient(4, "Ann", "10.0.0.9"), 0);
    dir.Write("banlist.txt", "10.0.0.1 30\n10.0.0.2 0\n10.0.0.1 0\n10.0.0.9 60\n");
    engine.ReadBanList(0, nullptr);
    engine.ReadBanList(0, nullptr);
    ASSERT_EQ(engine.Bans().size(), 3u);
    EXPECT_EQ(engine.Bans()[0].address, "10.0.0.9");
    EXPECT_EQ(engine.Bans()[0].minutes, 0u);  // the ban held stays as it is
    engine.WriteBanList(0, nullptr);
    EXPECT_EQ(dir.Read("banlist.txt"), "10.0.0.9 0\n10.0.0.1 0\n10.0.0.2 0\n");
}

// Banning an address again (a second client from it) keeps one ban, the
// later one's minutes: the list and its file do not hold the earlier ban.
TEST_F(ShellTest, BanningAnAddressAgainKeepsTheLaterBan) {
    kntest::TempDir dir;
    core.SetDataRoot(dir.path().string());
    ClientHandle ann = engine.AddClient(4, "Ann", "10.0.0.9");
    ClientHandle bob = engine.AddClient(5, "Bob", "10.0.0.9");
    EXPECT_EQ(engine.BanClient(ann, 30), RESULT_OK);
    // Here the new ban replaces the minutes held, 30 becoming 0, whereas reading a file leaves a
    // held ban as it is.
    EXPECT_EQ(engine.BanClient(bob, 0), RESULT_OK);
    ASSERT_EQ(engine.Bans().size(), 1u);
    EXPECT_EQ(engine.Bans()[0].minutes, 0u);
    EXPECT_EQ(engine.DropReasonOf(bob).value, 0u);
    engine.WriteBanList(0, nullptr);
    EXPECT_EQ(dir.Read("banlist.txt"), "10.0.0.9 0\n");
}

TEST_F(ShellTest, RemoteCommandsShareTheConsoleProgramRegistry) {
    g_RemoteCalls.clear();
    EXPECT_EQ(engine.RegisterRemoteCommand("r_Probe", &RemoteProbe), RESULT_OK);
    // The name is matched without regard to case, the semicolon separates two commands, and the
    // quotes are gone from the recorded text. The second call has no arguments, so its line is
    // just "probe".
    engine.RunConsoleString("R_PROBE a \"b c\"; r_probe");
    EXPECT_EQ(g_RemoteCalls, (std::vector<std::string>{"probe a b c", "probe"}));
}

// Ann is sent out of the world but stays connected, so there is a "left" line and no "removed".
// LoadWorld does not bring her back in; a level change through RunWorldList does.
TEST_F(ShellTest, LoadWorldRunsTheShellAroundTheObjectsAndHandsOverTheRecord) {
    ClientHandle ann = engine.AddClient(1, "Ann");
    engine.EnterWorld(ann);
    core.CreatePlainObject(ObjectCreateRecord());  // from the previous world
    shell.events.clear();

    standin::StartRecordFields fields;
    fields.worldPath = "worlds/antarctica";
    fields.gameType = 2;
    // Negative, to check that the sign survives being stored as four bytes.
    fields.teamId = -2;
    fields.specialty = 5;
    const std::vector<uint8_t> record = standin::BuildStartRecord(fields);
    ASSERT_EQ(record.size(), 180u);
    standin::WorldObjectDesc probe{"Probe", {}};
    standin::WorldObjectDesc unknown{"Nothing", {}};
    // The result counts the objects made: the two probes. The description with the unknown class
    // is skipped and does not stop the load.
    EXPECT_EQ(engine.LoadWorld(record, {probe, probe, unknown}), 2);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"left Ann", "loading worlds/antarctica objects 0",
                                                      "started objects 2"}));

    uint8_t copy[180];
    // Copies the whole record and not just the text up to the first zero, so the fields behind the
    // path can be read.
    ASSERT_EQ(engine.GetWorldName(reinterpret_cast<char*>(copy), sizeof(copy)), RESULT_OK);
    // Builds a little-endian 32-bit value. The top byte is cast before the shift because 255 << 24
    // does not fit an int. For example FE FF FF FF gives 0xFFFFFFFE, which reads as -2 when
    // signed.
    auto word = [&](int at) { return copy[at] | copy[at + 1] << 8 | copy[at + 2] << 16 | uint32_t(copy[at + 3]) << 24; };
    EXPECT_EQ(word(164), 2u);
    EXPECT_EQ(static_cast<int32_t>(word(168)), -2);
    EXPECT_EQ(word(172), 5u);
    // The test sets neither of these bytes, so 255 is what BuildStartRecord puts there by default.
    EXPECT_EQ(copy[176], 255);
    EXPECT_EQ(copy[177], 255);
}

// Slots freed by removal are taken again, yet the walks keep the order in
// which the objects were made.
TEST_F(ShellTest, ObjectWalksFollowCreationOrderAcrossReusedSlots) {
    const ObjectHandle a = core.CreatePlainObject(ObjectCreateRecord());
    const ObjectHandle b = core.CreatePlainObject(ObjectCreateRecord());
    const ObjectHandle c = core.CreatePlainObject(ObjectCreateRecord());
    engine.RemoveObject(a);
    engine.RemoveObject(b);
    // Removal normally waits for the frame's end. Flushing frees the slots now, so the next
    // objects can take them.
    core.FlushRemovals();
    const ObjectHandle d = core.CreatePlainObject(ObjectCreateRecord());  // takes a freed slot
    const ObjectHandle e = core.CreatePlainObject(ObjectCreateRecord());
    core.SetObjectActive(c, false);
    const ObjectHandle f = core.CreatePlainObject(ObjectCreateRecord());
    core.SetObjectActive(f, false);

    std::vector<ObjectHandle> active, inactive;
    // Null starts a walk and null ends it. Of a to f in creation order, a and b are gone and c and
    // f are inactive, which leaves d then e active. A walk by slot could give another order,
    // depending on which freed slot is taken first.
    for (ObjectHandle o = engine.GetNextObject(nullptr); o; o = engine.GetNextObject(o)) active.push_back(o);
    for (ObjectHandle o = engine.GetNextInactiveObject(nullptr); o; o = engine.GetNextInactiveObject(o)) inactive.push_back(o);
    EXPECT_EQ(active, (std::vector<ObjectHandle>{d, e}));
    EXPECT_EQ(inactive, (std::vector<ObjectHandle>{c, f}));
    EXPECT_EQ(engine.GetNextObject(a), nullptr);  // a stale handle ends the walk
}

TEST_F(ShellTest, ObjectNamesAreCutToTheBufferAndStringsCompareByText) {
    ObjectCreateRecord record;
    std::snprintf(record.m_Name, sizeof(record.m_Name), "%s", "Checkpoint North");
    const ObjectHandle object = core.CreatePlainObject(record);
    // Eight bytes hold seven characters and the terminating zero, hence "Checkpo".
    char name[8];
    EXPECT_EQ(engine.GetObjectNameBuf(object, name, sizeof(name)), RESULT_OK);
    EXPECT_STREQ(name, "Checkpo");
    char whole[64];
    EXPECT_EQ(engine.GetObjectNameBuf(object, whole, sizeof(whole)), RESULT_OK);
    EXPECT_STREQ(whole, "Checkpoint North");
    engine.RemoveObject(object);
    core.FlushRemovals();
    EXPECT_EQ(engine.GetObjectNameBuf(object, whole, sizeof(whole)), RESULT_ERROR);
    // The buffer still held the full name, so this shows that a failed call empties it.
    EXPECT_STREQ(whole, "");

    const StringHandle a = engine.CreateHString("North");
    const StringHandle b = engine.CreateHString("North");
    const StringHandle c = engine.CreateHString("north");
    EXPECT_TRUE(engine.CompareHStrings(a, b));
    EXPECT_FALSE(engine.CompareHStrings(a, c));
    EXPECT_FALSE(engine.CompareHStrings(a, nullptr));
    for (StringHandle h : {a, b, c}) engine.FreeHString(h);
}

TEST_F(ShellTest, ObjectListsFollowActivityAndClassesFollowParents) {
    ObjectCreateRecord record;
    record.m_UserData = 666;
    record.m_ContainerCode = 3;
    const ObjectHandle a = core.CreatePlainObject(record);
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(a, &info));
    EXPECT_EQ(info.userFlags, 666u);  // the record's user word becomes the user flags
    EXPECT_EQ(info.containerCode, 3);
    // Made between a and c, so once it is inactive the active walk has to step over it.
    const ObjectHandle b = engine.CreateWorldObject({"Probe", {}});
    const ObjectHandle c = core.CreatePlainObject(ObjectCreateRecord());
    const ObjectHandle gone = core.CreatePlainObject(ObjectCreateRecord());
    core.SetObjectActive(b, false);
    engine.RemoveObject(gone);  // listed no more, though alive until the frame ends

    EXPECT_EQ(engine.GetNextObject(nullptr), a);
    EXPECT_EQ(engine.GetNextObject(a), c);
    EXPECT_EQ(engine.GetNextObject(c), nullptr);
    EXPECT_EQ(engine.GetNextInactiveObject(nullptr), b);
    EXPECT_EQ(engine.GetNextInactiveObject(b), nullptr);

    const ClassHandle probeClass = engine.GetObjectClass(b);
    EXPECT_EQ(probeClass, engine.GetClass("Probe"));
    EXPECT_TRUE(engine.IsKindOf(probeClass, engine.GetClass("ProbeBase")));
    EXPECT_TRUE(engine.IsKindOf(probeClass, probeClass));
    EXPECT_FALSE(engine.IsKindOf(engine.GetClass("ProbeBase"), probeClass));
    EXPECT_FALSE(engine.IsKindOf(engine.GetObjectClass(a), probeClass));  // no class behind it
    char name[4];
    EXPECT_EQ(engine.GetClassName(probeClass, name, sizeof(name)), RESULT_OK);
    EXPECT_STREQ(name, "Pro");
    EXPECT_EQ(engine.GetClassName(nullptr, name, sizeof(name)), RESULT_ERROR);

    // An inactive object gets no updates.
    engine.SetNextUpdate(b, 0.01f);
    TheLog().events.clear();
    engine.RunFrame(0.1f);
    EXPECT_TRUE(TheLog().events.empty());
}

// Mode 1 is what the round and objective code look for among the inactive objects.
TEST_F(ShellTest, DeactivationModeOneMakesAnObjectInactive) {
    const ObjectHandle probe = engine.CreateWorldObject({"Probe", {}});
    ASSERT_NE(probe, nullptr);
    // Goes to mode 1 twice with 0 between, so both the change and the way back are tested. Mode 3
    // shows that a nonzero mode alone does not make an object inactive.
    const struct {
        uint32_t mode;
        bool inactive;
    } steps[] = {{1, true}, {0, false}, {1, true}, {3, false}};
    for (const auto& step : steps) {
        EXPECT_EQ(engine.SetDeactivationMode(probe, step.mode), RESULT_OK);
        // The probe is the only object, so looking at the first entry of each walk is enough to
        // tell which one it is in.
        EXPECT_EQ(engine.GetNextInactiveObject(nullptr) == probe, step.inactive) << step.mode;
        EXPECT_EQ(engine.GetNextObject(nullptr) == probe, !step.inactive) << step.mode;
        engine.SetNextUpdate(probe, 0.01f);
        TheLog().events.clear();
        engine.RunFrame(0.1f);
        EXPECT_EQ(TheLog().events.empty(), step.inactive) << "updates in mode " << step.mode;
    }
    EXPECT_EQ(engine.SetDeactivationMode(nullptr, 1), RESULT_ERROR);
}

// A world description file under a data folder of the test's own.
class WorldListTest : public ShellTest {
protected:
    WorldListTest() {
        // mkdtemp writes the unique name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/kn_worldlist_XXXXXX";
        root = mkdtemp(pattern);
        core.SetDataRoot(root.string());
        std::filesystem::create_directories(root / "worlds");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(root / "worlds/next.world") << "object Probe\n  Name Round\nend\nobject ProbeBase\n  Name Kept\nend\n";
        // Lacks the closing "end", so the description has to be refused.
        std::ofstream(root / "worlds/broken.world") << "object Probe\n";
        classes.child.m_ClassFlags = 0x10;  // Probe objects are made again each round
        // Copies the Name property into the record while the object is being made; this is how
        // Named can find it later. The base destructor replaces the log and with it this hook.
        TheLog().onPrecreate = [this](ObjectEntryPoints*, ObjectCreateRecord* record) {
            engine.GetPropString("Name", record->m_Name, sizeof(record->m_Name));
        };
    }
    // The error code overload keeps a failed delete from throwing out of the destructor.
    ~WorldListTest() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Gives null both when nothing has the name and when several objects do. The room for two
    // results is what lets a duplicate show up as a count other than 1.
    ObjectHandle Named(const char* name) {
        ObjectHandle found[2];
        return engine.FindNamedObjects(name, found, 2) == 1 ? found[0] : nullptr;
    }

    std::filesystem::path root;
};

TEST_F(WorldListTest, ALevelChangeWaitsForTheFrameEndAndBringsTheClientsBack) {
    shell.player = core.CreatePlainObject(ObjectCreateRecord());
    ClientHandle ann = engine.AddClient(1, "Ann");
    engine.EnterWorld(ann);
    // A missing file and an unfinished one are both refused at the call, so the running world
    // stays and Ann remains in it.
    EXPECT_EQ(engine.RunWorldList("worlds/none", ServerEngine::kWorldListLevel), RESULT_ERROR);
    EXPECT_EQ(engine.RunWorldList("worlds/broken", ServerEngine::kWorldListLevel), RESULT_ERROR);
    shell.events.clear();
    shell.onUpdate = [&] {
        EXPECT_EQ(engine.RunWorldList("worlds/next", ServerEngine::kWorldListLevel), RESULT_OK);
        EXPECT_TRUE(shell.events.empty()) << "nothing happens before the frame ends";
    };
    engine.RunFrame(0.1f);
    shell.onUpdate = nullptr;
    // The old world's object is gone before loading (0 objects), the new file brings two, and Ann
    // enters only after the world has started.
    EXPECT_EQ(shell.events, (std::vector<std::string>{"left Ann", "loading worlds/next objects 0",
                                                      "started objects 2", "entered Ann"}));
    EXPECT_NE(Named("Round"), nullptr);
    EXPECT_NE(Named("Kept"), nullptr);
}

// Probe objects carry the class flag and are replaced, while the ProbeBase object keeps its
// handle. No frame is run, so the reset has to happen within the call itself.
TEST_F(WorldListTest, ARoundResetMakesOnlyTheFlaggedObjectsAgainAtOnce) {
    std::vector<standin::WorldObjectDesc> world;
    // Takes the path with its extension, while RunWorldList is given the same world without it.
    ASSERT_TRUE(engine.LoadWorldDescription("worlds/next.world", &world));
    engine.LoadWorld(standin::BuildStartRecord({}), world);
    const ObjectHandle round = Named("Round");
    const ObjectHandle kept = Named("Kept");
    ASSERT_NE(round, nullptr);
    // The log counts over the whole test, so the check compares with the value from just before
    // the reset.
    const int destroyed = TheLog().destroyed;
    EXPECT_EQ(engine.RunWorldList("worlds/next", ServerEngine::kWorldListRound), RESULT_OK);
    EXPECT_EQ(TheLog().destroyed, destroyed + 1) << "destroyed at once";
    EXPECT_EQ(engine.HandleToObject(round), nullptr);
    EXPECT_NE(Named("Round"), nullptr);
    EXPECT_NE(Named("Round"), round);
    EXPECT_EQ(Named("Kept"), kept);
    // The earlier LoadWorld is not listed here, only the request made through RunWorldList.
    ASSERT_EQ(engine.WorldListRequests().size(), 1u);
    EXPECT_EQ(engine.WorldListRequests()[0].mode, ServerEngine::kWorldListRound);
}

TEST_F(ShellTest, MessagesAreDecodedInOrderAndCreationCanBeMadeToFail) {
    ClientHandle ann = engine.AddClient(1, "Ann");
    EngineMessage* m = engine.StartMessage(ann, 150);
    engine.WriteByte(m, 7);
    engine.WriteWord(m, 65);
    StringHandle text = engine.CreateHString("hello");
    engine.WriteHString(m, text);
    // Freed before the message ends, so the message cannot depend on this handle to deliver
    // "hello".
    engine.FreeHString(text);
    engine.WriteFloat(m, 2.5f);
    engine.EndMessageFlags(m, 0x81);

    const std::vector<standin::SentMessage> sent = core.SentWithId(150);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].client, ann);
    EXPECT_EQ(sent[0].flags, 0x81u);
    // Values must be read in the order and with the types they were written: byte, word, string,
    // float.
    standin::MessageDecoder decode(core, sent[0]);
    EXPECT_EQ(decode.Byte(), 7);
    EXPECT_EQ(decode.Word(), 65);
    EXPECT_EQ(decode.String(), "hello");
    EXPECT_EQ(decode.Float(), 2.5f);
    EXPECT_TRUE(decode.AtEnd());
    EXPECT_FALSE(decode.Overrun());
    // Reaching the end is not yet an overrun. Only this further read is, and it yields 0.
    EXPECT_EQ(decode.Byte(), 0);
    EXPECT_TRUE(decode.Overrun());
    EXPECT_EQ(core.LiveStringCount(), 0u);

    core.SetCreateMessageFails(true);
    // Starts as a non-null dummy, never dereferenced, so that the null check proves the failed
    // call cleared it.
    EngineMessage* failed = reinterpret_cast<EngineMessage*>(1);
    EXPECT_NE(engine.Common()->CreateMessage(&failed), RESULT_OK);
    EXPECT_EQ(failed, nullptr);
    core.SetCreateMessageFails(false);
    ASSERT_EQ(engine.Common()->CreateMessage(&failed), RESULT_OK);
    // Made directly and never sent, so the test has to release it itself.
    failed->Release();
}

}  // namespace
