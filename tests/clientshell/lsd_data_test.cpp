// The life-signs detector on a fixture of scanners and targets: the charge,
// the three modes, shared scans, nodes and the open-sky test, in a world of
// three teams with a roofed area (x below 0) under one sky.
#include <cstring>
#include <string>
#include <vector>

#include "clientshell/lsd_nodes.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using standin::WorldReal;
using standin::WorldText;

// Surface numbers for the boxes built in SetUp. kSky alone does not make a box count as sky: that
// takes SetPolySky, and with the mark removed IsPointUnderSky returns false for the same box.
constexpr uint32_t kTile = 30, kSky = 33;
// kNoTeam is also the m_Team a node gets when its team name is not in the level, as the node
// naming "Nobody" does.
constexpr int kRed = 0, kBlue = 1, kGreen = 2, kNoTeam = -1;  // the local player is blue, green its ally

// One character of a case: a remote entry by client index.
struct Body {
    // An index from 1 to 35, since 0 is the local player. The detection entry of a character has
    // the same number, and its label is the name AddBody gives it, "P" and the index. Rows fill
    // these fields by position, so a new field belongs at the end.
    int index;
    int team;
    float x, z;
    int specialty = 0;
    // kind 2 is a detector in hand, which a team-mate's scan needs before it can be shared; mode
    // picks the scan it shares.
    int kind = 0, mode = 0;  // its detector
    float yaw = 0.0f;        // degrees; 0 faces +z
    int life = 3;
};

// The local player (index 0) and what it holds.
struct Local {
    // Rows name these fields with designated initializers, which C++ accepts only in the order of
    // declaration: .kind has to stand before .specialty.
    float x = 0.0f, z = 0.0f;
    // By default the detector is in hand (2). A case sets 1 for put away or 0 to leave the local
    // player without a scan of its own.
    int kind = 2, mode = 0;
    int specialty = 0;
    bool intelView = false;
    float yaw = 0.0f;
};

// What one entry shows: -1 alpha for an inactive entry.
struct Shown {
    // Characters use their client index and nodes follow at 36, so node 2 is entry 38.
    int entry;
    float alpha;
    // -1 leaves the kind unchecked. Otherwise 0 is the local player's own team, 1 an enemy, and 2
    // an allied team or no team.
    int kind = -1;
    // Null leaves the label unchecked, while "" demands that the entry has an empty one.
    const char* label = nullptr;
};

// Sets the scene for one scan: SetLocal, AddBody and BindNode place the player, the characters and
// the nodes, LSDData::Think computes the detections, and ExpectShown compares them.
class LsdTest : public kntest::LocalPlayerTest {
public:
    void SetUp() override {
        // The world file has to be in place before the base SetUp, which loads worlds/alpha.dat.
        // Nodes are numbered in the order they are listed: 0 Pump, 1 Radio, 2 Well, 3 Spare.
        core().SetVirtualFile(
            "worlds/alpha.dat",
            standin::BuildWorldFile({
                {"Team", {WorldText("Name", "Red"), WorldReal("TeamID", kRed, standin::WORLD_PROP_LONG)}},
                {"Team", {WorldText("Name", "Blue"), WorldReal("TeamID", kBlue, standin::WORLD_PROP_LONG)}},
                {"Team", {WorldText("Name", "Green"), WorldReal("TeamID", kGreen, standin::WORLD_PROP_LONG)}},
                {"lsdNode", {WorldText("Team", "Blue"), WorldText("Label", "Pump")}},
                {"lsdNode", {WorldText("Team", "Red"), WorldText("Label", "Radio")}},
                {"lsdNode", {WorldText("Team", "Nobody"), WorldText("Label", "Well")}},
                {"lsdNode", {WorldText("Team", "Blue"), WorldText("Label", "Spare")}},
            }));
        LocalPlayerTest::SetUp();
        // A failed assertion in the base SetUp only returns from the function it stands in, so
        // without this check the lines below would go on with a null player.
        if (HasFatalFailure()) return;
        // LSDData is reached through static calls, not through an object of the fixture, so what
        // was recorded is reset before index 0 becomes the local client.
        LSDData::ResetRecorded();
        LSDData::SetLocalClient(0);
        LSDNodeList::ResolveTeams();
        // The alliance is written on both teams, since each one holds only the id of its own ally.
        g_ClientTeamManager.FindTeam(kBlue)->m_AlliedTeam = kGreen;
        g_ClientTeamManager.FindTeam(kGreen)->m_AlliedTeam = kBlue;
        // Ground, a roof over x below 0 and the sky above everything.
        core().AddBox(Vector3(-20000, -20, -20000), Vector3(20000, -10, 20000), kTile);
        core().AddBox(Vector3(-20000, 300, -20000), Vector3(0, 320, 20000), kTile);
        // The handle is kept so that a test can take the sky mark off this box again.
        sky = core().AddBox(Vector3(-20000, 3000, -20000), Vector3(20000, 3100, 20000), kSky);
        core().SetPolySky(sky, true);
        // With no time passing, a single Think leaves the charge as it is; tests of the charge set
        // their own frame time through Frames.
        shell->m_FrameTime = 0.0f;
    }

    // A plain object at height 0, usable as a character's model or as a node's object.
    ObjectHandle Model(float x, float z, float yaw) {
        ObjectCreateRecord record;
        const ObjectHandle model = core().CreatePlainObject(record);
        Place(model, x, z, yaw);
        g_pEnginePhysics->SetObjectDims(model, Vector3(16, 50, 16));
        return model;
    }
    void Place(ObjectHandle object, float x, float z, float yaw) {
        g_pEngine->SetObjectPos(object, Vector3(x, 0, z));
        Rotation rotation;
        // Yaw is given in degrees and the engine takes radians: 180 becomes about 3.14159, which
        // turns the object to face -z.
        g_pEngineMath->SetupEuler(&rotation, 0.0f, yaw * 3.14159265f / 180.0f, 0.0f);
        g_pEngine->SetObjectRotation(object, rotation);
    }
    // Writes every field of Local, so whatever a case does not name goes back to its default and
    // nothing carries over from the case before. The charge is not part of it.
    void SetLocal(const Local& local) {
        Place(player->GetEngineObject(), local.x, local.z, local.yaw);
        own->SetSpecialty(local.specialty);
        player->SetIntelViewActive(local.intelView);
        LSDData::SetKind(0, local.kind);
        LSDData::SetValue(0, local.mode);
    }
    // Fills the remote entry directly, without messages from the server. The mode is written even
    // when the kind is 0, so a mode left by an earlier body on the index is replaced.
    void AddBody(const Body& body) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(static_cast<int8_t>(body.index));
        other->SetTeam(body.team);
        other->SetSpecialty(body.specialty);
        other->SetLifeState(body.life);
        char name[16];
        std::snprintf(name, sizeof(name), "P%d", body.index);
        other->SetName(name);
        other->m_hModel = Model(body.x, body.z, body.yaw);
        LSDData::SetKind(body.index, body.kind);
        LSDData::SetValue(body.index, body.mode);
    }
    // The node's object, bound active or not.
    void BindNode(int node, float x, float z, bool active = true) {
        const ObjectHandle object = Model(x, z, 0.0f);
        active ? LSDNodeList::BindObject(node, object) : LSDNodeList::BindObjectInactive(node, object);
    }
    // The payloads without their ids, in sending order, so one comparison checks both the number
    // of messages and their content.
    std::vector<std::vector<uint8_t>> SentBytes(uint8_t id) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& message : Sent(id)) out.push_back(message.bytes);
        return out;
    }
    PolyHandle sky = NO_POLY;

    // The frame time stays set after the call, so a later direct call of Think runs with the same
    // step.
    void Frames(int count, float seconds) {
        shell->m_FrameTime = seconds;
        for (int i = 0; i < count; ++i) LSDData::Think();
    }
};

// Checks only the entries listed; any other entry may be active without failing the case.
void ExpectShown(const std::vector<Shown>& shown) {
    for (const Shown& s : shown) {
        const LSDDetection& entry = LSDData::GetDetection(s.entry);
        SCOPED_TRACE("entry " + std::to_string(s.entry));
        // Only a negative alpha means inactive. An expected alpha of 0 still requires an active
        // entry, as the node cases do.
        if (s.alpha < 0.0f) {
            EXPECT_EQ(entry.active, 0);
            continue;
        }
        EXPECT_EQ(entry.active, 1);
        EXPECT_NEAR(entry.alpha, s.alpha, 1e-4f);
        if (s.kind >= 0) {
            EXPECT_EQ(entry.kind, s.kind);
        }
        if (s.label) {
            EXPECT_STREQ(entry.label, s.label);
        }
    }
}

// One row of the scan table: the local player, the characters around it, and the entries expected
// after a single Think.
struct ScanCase {
    const char* name;
    Local local;
    std::vector<Body> bodies;
    std::vector<Shown> shown;
};

TEST_F(LsdTest, ScansShowWhatTheirModeAndTeamAllow) {
    // Alpha falls in a straight line with the distance from the scanner: 1 - distance / range,
    // with a range of 2400 in modes 0 and 1 and 6000 in mode 2. An enemy at 1200 in mode 2 gives 1
    // - 1200 / 6000 = 0.8. Mode 1 covers the half in front, so z = 1 is seen at x = 1200 and z =
    // -1 is not. The mode 2 cone reaches 45 degrees to each side: (500, 600) lies at about 40
    // degrees, (700, 600) at about 49. A shared scan measures from the team-mate: from z = 900 to
    // 3900 is 3000, so 0.5.
    const ScanCase cases[] = {
        {"enemy VIP in the cone never shown, other enemy is",
         {.mode = 2},
         {{1, kRed, 0, 600, 6}, {2, kRed, 0, 1200}, {3, kRed, 0, 5900}},
         {{1, -1}, {2, 0.8f, 1, ""}, {3, 1.0f - 5900.0f / 6000.0f, 1}}},
        {"mode 2: a 90-degree cone, behind and beside are outside",
         {.mode = 2},
         {{1, kRed, 500, 600}, {2, kRed, 700, 600}, {3, kRed, 0, -600}, {4, kRed, 0, 6100}},
         {{1, 1.0f - std::sqrt(500.0f * 500 + 600 * 600) / 6000.0f}, {2, -1}, {3, -1}, {4, -1}}},
        {"no team needs bit 4: modes 1 and 2 show it, mode 0 not",
         {.mode = 1},
         {{1, kNoTeam, 0, 1200}, {2, kRed, 1200, 1}, {3, kRed, 1200, -1}},
         {{1, 0.5f, 2, ""}, {2, 0.5f, 1}, {3, -1}}},
        {"mode 0 hides no team and enemies",
         {.mode = 0},
         {{1, kNoTeam, 0, 1200}, {2, kRed, 0, 300}},
         {{1, -1}, {2, -1}}},
        {"mode 0: own and allied teams all round within 2400",
         {.mode = 0},
         {{1, kBlue, 0, -1200}, {2, kGreen, -1800, 0}, {3, kBlue, 2401, 0}, {4, kBlue, 0, 0, 0, 0, 0, 0, 5}},
         {{1, 0.5f, 0, "P1"}, {2, 0.25f, 2, "P2"}, {3, -1}, {4, -1}}},
        {"put away: no scan of its own",
         {.kind = 1},
         {{1, kBlue, 0, 100}},
         {{1, -1}}},
        // Under the roof, so that an intelligence officer's own look at the sky finds nothing.
        {"a team-mate 900 away shares its scan",
         {.x = -10, .kind = 1},
         {{1, kBlue, -10, 900, 0, 2, 2}, {2, kRed, -10, 3900}},
         {{2, 0.5f, 1}}},
        {"a team-mate 1000 away adds nothing",
         {.x = -10, .kind = 1},
         {{1, kBlue, -10, 1000, 0, 2, 2}, {2, kRed, -10, 4000}},
         {{2, -1}}},
        {"an intelligence officer still gets it",
         {.x = -10, .kind = 1, .specialty = 7},
         {{1, kBlue, -10, 1000, 0, 2, 2}, {2, kRed, -10, 4000}},
         {{2, 0.5f, 1}}},
        {"team-mates dying or dead with the detector in hand share nothing",
         {.kind = 1},
         {{1, kBlue, 0, 100, 0, 2, 0, 0, 5}, {2, kBlue, 0, -100, 0, 2, 0, 0, 6}, {4, kBlue, 0, 1300}},
         {{1, -1}, {2, -1}, {4, -1}}},
        {"a team-mate down with the detector in hand still shares",
         {.kind = 1},
         {{3, kBlue, 0, 100, 0, 2, 0, 0, 4}, {4, kBlue, 0, 1300}},
         {{3, 1.0f}, {4, 0.5f, 0, "P4"}}},
        {"two scanners at half range add up to 1",
         {.kind = 1},
         {{1, kBlue, 0, 100, 0, 2, 0}, {2, kBlue, 0, 100, 0, 2, 0, 180}, {3, kBlue, 0, 1300}},
         {{3, 1.0f, 0, "P3"}}},
        {"one scanner at half range gives a half",
         {.kind = 1},
         {{1, kBlue, 0, 100, 0, 2, 0}, {3, kBlue, 0, 1300}},
         {{3, 0.5f}}},
        {"intel officer in mode 0: an enemy under open sky at any distance, none under the roof",
         {.kind = 0, .specialty = 7},
         {{1, kRed, 9000, 9000}, {2, kRed, -9000, 9000}, {3, kRed, -100, 0, 6}, {4, kBlue, 15000, 0}},
         {{1, 1.0f, 1}, {2, -1}, {3, -1}, {4, 1.0f, 0, "P4"}}},
        {"the intel view counts as an intelligence officer for the local player",
         {.kind = 0, .intelView = true},
         {{1, kRed, 9000, 9000}},
         {{1, 1.0f, 1}}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one shell, so every remote entry loses its model, life and detector
        // first; otherwise a body of an earlier case could be seen or could share its scan. Team
        // and mode may stay, as AddBody writes both.
        for (int i = 1; i < 36; ++i) {
            shell->GetOtherPlayer(i)->m_hModel = nullptr;
            shell->GetOtherPlayer(i)->SetLifeState(0);
            shell->GetOtherPlayer(i)->SetSpecialty(8);
            LSDData::SetKind(i, 0);
        }
        SetLocal(c.local);
        for (const Body& body : c.bodies) AddBody(body);
        core().ClearErrors();
        LSDData::Think();
        ExpectShown(c.shown);
        // No case may report an error, including those where nothing is found.
        EXPECT_TRUE(core().Errors().empty());
    }
}

// The charge starts at 100 and mode 2 uses 100 / 22.5, about 4.44, a second. After 22.4 seconds
// about 0.44 is left; the 57th frame brings the time to 22.8 and the charge stops at 0.
TEST_F(LsdTest, ModeTwoDrainsIn22AndAHalfSecondsThenModeZeroRechargesIn22) {
    SetLocal({.mode = 2});
    Frames(56, 0.4f);  // 22.4 s
    EXPECT_GT(LSDData::GetCharge(), 0.0f);
    EXPECT_TRUE(Sent(MID_LSDSCANMODE).empty());
    Frames(1, 0.4f);
    EXPECT_EQ(LSDData::GetCharge(), 0.0f);
    // Running empty switches the local player to mode 0 and tells the server once: client index 0,
    // mode 0.
    EXPECT_EQ(SentBytes(MID_LSDSCANMODE), std::vector<std::vector<uint8_t>>{Bytes().B(0).B(0).Get()});
    EXPECT_EQ(LSDData::GetLocalPair().value, 0);
    Frames(54, 0.4f);  // 21.6 s
    // Refilling takes 22 seconds: after 21.6 the charge is about 98.2, and one more frame of 0.4
    // completes it.
    EXPECT_LT(LSDData::GetCharge(), 99.0f);
    Frames(1, 0.4f);
    EXPECT_NEAR(LSDData::GetCharge(), 100.0f, 1e-3f);
    // Four more seconds would add about 18, so this shows that the charge stops at 100.
    Frames(10, 0.4f);
    EXPECT_EQ(LSDData::GetCharge(), 100.0f);
    EXPECT_EQ(Sent(MID_LSDSCANMODE).size(), 1u);

    // An intelligence officer's charge stays; a spectator's is refilled.
    LSDData::SetCharge(40.0f);
    SetLocal({.mode = 2, .specialty = 7});
    // Four seconds of mode 2 would take about 17.8 from anyone else.
    Frames(10, 0.4f);
    EXPECT_EQ(LSDData::GetCharge(), 40.0f);
    LSDData::SetFullLevel();
    EXPECT_EQ(LSDData::GetCharge(), 100.0f);
}

// 178 stores any mode; a row is chosen from 0-2 only: 3 and 255 scan and drain as mode 2.
TEST_F(LsdTest, ScanModeFromTheServerBeyondTheTableActsAsTheLastRow) {
    for (int mode : {3, 255}) {
        SCOPED_TRACE(mode);
        // Back to mode 0 first, so that the mode seen below can only come from the message.
        SetLocal({.mode = 0});
        AddBody({1, kRed, 0, 5000});
        AddBody({2, kRed, 0, -100});
        Deliver(MID_LSDSCANMODE, Bytes().B(0).B(mode));
        // The value is stored as it arrived; the limit applies only where the scan and the drain
        // choose their row.
        EXPECT_EQ(LSDData::The().GetValue(0), mode);
        LSDData::SetCharge(100.0f);
        Frames(1, 1.0f);
        // The body 5000 ahead is beyond the 2400 of modes 0 and 1, and the one 100 behind is
        // hidden only by a cone, so the two together point to mode 2.
        ExpectShown({{1, 1.0f - 5000.0f / 6000.0f, 1}, {2, -1}});
        EXPECT_NEAR(LSDData::GetCharge(), 100.0f - 100.0f / 22.5f, 1e-3f);
        // Cycling up from a value beyond the table wraps to 0, as it does from 2.
        LSDData::CycleScanMode(0);
        EXPECT_EQ(LSDData::GetLocalPair().value, 0);
    }
}

TEST_F(LsdTest, NodesShowByTeamModeAndBinding) {
    struct NodeCase {
        const char* name;
        int mode;
        std::vector<Shown> shown;
    };
    // 0 own team, 1 enemy, 2 no team (its team is not in the level), 3 inactive.
    BindNode(0, 0, 1000);
    // The nodes stand at different distances, yet the cases below expect alpha 0 for each one
    // shown: unlike a character's, it does not follow 1 - distance / range. Node 2 at exactly 2400
    // is still within range.
    BindNode(1, 0, 1200);
    BindNode(2, 0, 2400);
    BindNode(3, 0, 100, false);
    const NodeCase cases[] = {
        {"mode 0: own team only", 0, {{36, 0.0f, 0, "Pump"}, {37, -1}, {38, -1}, {39, -1}}},
        {"mode 1: every team, a label for its own", 1, {{36, 0.0f, 0, "Pump"}, {37, 0.0f, 1, ""}, {38, 0.0f, 2, ""}, {39, -1}}},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetLocal({.mode = c.mode});
        LSDData::Think();
        ExpectShown(c.shown);
    }
    // Outside the range or the cone, or removed.
    SetLocal({.mode = 1, .yaw = 180});
    // All the nodes stand at +z, so a player turned by 180 degrees has them behind it in mode 1.
    LSDData::Think();
    ExpectShown({{36, -1}, {37, -1}, {38, -1}});
    SetLocal({.mode = 0});
    // Mode 0 would show node 0, as the first case did, so its entry going inactive comes from the
    // shell's notice that the object was removed.
    shell->OnObjectRemove(LSDNodeList::GetNode(0)->m_hObject);
    LSDData::Think();
    ExpectShown({{36, -1}});
}

TEST_F(LsdTest, NodeListHoldsThirtySixAndBindsOnlyItsOwn) {
    // The loop that fills the list and the string count at the end both build on these four nodes
    // from the world file.
    ASSERT_EQ(LSDNodeList::Count(), 4);
    EXPECT_EQ(LSDNodeList::GetNode(1)->m_Team, kRed);
    EXPECT_EQ(LSDNodeList::GetNode(2)->m_Team, -1);
    const ObjectHandle object = Model(0, 0, 0);
    // Node 4 does not exist yet. The bind has to be dropped, not kept for the node that is added
    // later under that number.
    LSDNodeList::BindObject(4, object);

    const StringHandle team = g_pEngine->CreateHString("Blue");
    const StringHandle label = g_pEngine->CreateHString("Extra");
    core().ClearConsoleLines();
    while (LSDNodeList::Count() < 36) LSDNodeList::Add(team, label);
    EXPECT_TRUE(core().ConsoleLines().empty());
    LSDNodeList::Add(team, label);
    EXPECT_EQ(LSDNodeList::Count(), 36);
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"Life-sign node 37 ignored: a level holds at most 36"});
    EXPECT_EQ(LSDNodeList::GetNode(4)->m_hObject, nullptr);  // bound before it was listed
    // 35 is the last valid index, 36 is one past it and 255 is the largest a byte can carry; only
    // the first may bind.
    for (int node : {35, 36, 255}) LSDNodeList::BindObject(node, object);
    EXPECT_EQ(LSDNodeList::GetNode(35)->m_hObject, object);
    EXPECT_EQ(LSDNodeList::GetNode(36), nullptr);
    // The server's bind message: the object it arrives with, inactive.
    auto message = core().MakeReader(Bytes().B(40).B(34).B(0).O(nullptr).Get());
    // The message holds 40, the node, the state and a null object, so the node binds to the object
    // passed beside the message.
    shell->OnSpecialEffectMessage(object, message.get());
    EXPECT_EQ(LSDNodeList::GetNode(34)->m_hObject, object);
    EXPECT_EQ(LSDNodeList::GetNode(34)->m_Active, 0);
    // The list keeps copies of its own. The test's two handles are freed before the strings are
    // counted, so the drop measured below is the list's alone.
    g_pEngine->FreeHString(team);
    g_pEngine->FreeHString(label);

    // Leaving the world frees every copy.
    const size_t strings = core().LiveStringCount();
    LSDNodeList::Clear();
    EXPECT_EQ(LSDNodeList::Count(), 0);
    // 36 nodes with a team and a label each make 72 strings.
    EXPECT_EQ(core().LiveStringCount(), strings - 72);
}

// A switch sent at a place names its node's object; one naming an object this
// client no longer has (the node was made again by a round reset) leaves the
// node bound to the object that took its place, with that object's state.
TEST_F(LsdTest, ASwitchNamingAGoneNodeLeavesItsSuccessorBound) {
    const ObjectHandle gone = Model(0, 0, 0);
    const ObjectHandle successor = Model(10, 0, 0);
    // The carrier is the object the message arrives with, or null for one sent at a place.
    auto bind = [&](ObjectHandle carrier, std::vector<uint8_t> bytes) {
        auto message = core().MakeReader(bytes);
        shell->OnSpecialEffectMessage(carrier, message.get());
    };
    // Written while the object still exists, as the message must carry its handle; it is delivered
    // only after the object is gone.
    const std::vector<uint8_t> switchOff = Bytes().B(40).B(1).B(0).O(gone).Get();
    g_pEngine->RemoveObject(gone);
    // Completes the removal, so that the handle in the waiting message no longer names a live
    // object when it is read.
    core().FlushRemovals();
    bind(successor, Bytes().B(40).B(1).B(1).Get());
    ASSERT_EQ(LSDNodeList::GetNode(1)->m_hObject, successor);
    bind(nullptr, switchOff);
    EXPECT_EQ(LSDNodeList::GetNode(1)->m_hObject, successor);
    // The state matters as much as the binding: the late switch would have turned the successor
    // off.
    EXPECT_EQ(LSDNodeList::GetNode(1)->m_Active, 1);
    // The successor's own switch still acts.
    bind(nullptr, Bytes().B(40).B(1).B(0).O(successor).Get());
    EXPECT_EQ(LSDNodeList::GetNode(1)->m_hObject, successor);
    EXPECT_EQ(LSDNodeList::GetNode(1)->m_Active, 0);
}

TEST_F(LsdTest, LocalDetectorTellsTheServer) {
    struct Step {
        const char* name;
        void (*act)();
        uint8_t id;
        // Takes the fixture as an argument because a plain function pointer cannot capture it, and
        // the expected bytes need its core to be encoded.
        std::vector<uint8_t> (*bytes)(LsdTest&);
        int kind, mode;
    };
    SetLocal({.kind = 0, .mode = 0});
    // The steps run in order on one detector, each starting from the kind and mode the last one
    // left: putting it away keeps mode 1, which the final step still expects. For CycleScanMode 0
    // steps up and 1 steps down.
    const Step steps[] = {
        {"taken in hand", [] { LSDData::SetLocalSourceQueryType(2); }, MID_DEPLOYLSD_ALT,
         [](LsdTest& t) { return t.Bytes().Get(); }, 2, 0},
        {"up from 0", [] { LSDData::CycleScanMode(0); }, MID_LSDSCANMODE,
         [](LsdTest& t) { return t.Bytes().B(0).B(1).Get(); }, 2, 1},
        {"up from 1", [] { LSDData::CycleScanMode(0); }, MID_LSDSCANMODE,
         [](LsdTest& t) { return t.Bytes().B(0).B(2).Get(); }, 2, 2},
        {"up from 2 wraps", [] { LSDData::CycleScanMode(0); }, MID_LSDSCANMODE,
         [](LsdTest& t) { return t.Bytes().B(0).B(0).Get(); }, 2, 0},
        {"down from 0 wraps", [] { LSDData::CycleScanMode(1); }, MID_LSDSCANMODE,
         [](LsdTest& t) { return t.Bytes().B(0).B(2).Get(); }, 2, 2},
        {"down from 2", [] { LSDData::CycleScanMode(1); }, MID_LSDSCANMODE,
         [](LsdTest& t) { return t.Bytes().B(0).B(1).Get(); }, 2, 1},
        {"put away", [] { LSDData::SetLocalSourceQueryType(1); }, MID_DEPLOYLSD,
         [](LsdTest& t) { return t.Bytes().Get(); }, 1, 1},
        {"unknown kind reported, sent as put away", [] { LSDData::SetLocalSourceQueryType(5); }, MID_DEPLOYLSD,
         [](LsdTest& t) { return t.Bytes().Get(); }, 5, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        engine.ClearClientMessages();
        core().ClearErrors();
        s.act();
        ASSERT_EQ(engine.ClientMessages().size(), 1u);
        EXPECT_EQ(engine.ClientMessages()[0].id, s.id);
        EXPECT_EQ(engine.ClientMessages()[0].bytes, s.bytes(*this));
        EXPECT_EQ(LSDData::GetLocalPair().kind, s.kind);
        EXPECT_EQ(LSDData::GetLocalPair().value, s.mode);
        // The unknown kind 5 is reported but still stored and sent; the other steps must report
        // nothing.
        EXPECT_EQ(core().Errors().size(), s.kind == 5 ? 1u : 0u);
    }
}

// A team-mate who leaves takes his scan mode with him: a recon handed his
// index scans all round (mode 0) until he chooses another mode, not through
// the narrow cone the one before him had set.
TEST_F(LsdTest, ANewcomerOnTheIndexOfOneWhoLeftScansInModeZero) {
    // Without a detector of its own the local player sees only what is shared, so entry 4 depends
    // on the scan of index 3 alone.
    SetLocal({.kind = 0});
    AddBody({3, kBlue, 100, 0, 1, 2, 2});
    AddBody({4, kBlue, 100, -500});
    Frames(1, 0.0f);
    ExpectShown({{4, -1}});  // behind the mode-2 cone

    Deliver(MID_PLAYER_LEFT, Bytes().B(3));
    OtherPlayerClient* newcomer = shell->AssignOtherPlayer(3);
    newcomer->SetTeam(kBlue);
    newcomer->SetSpecialty(1);
    newcomer->SetLifeState(3);
    newcomer->m_hModel = Model(100, 0, 0.0f);
    // The message puts the detector in hand but carries no mode, so the scan runs in whatever mode
    // the index holds after the departure.
    Deliver(MID_DEPLOYLSD_ALT, Bytes().B(3));
    Frames(1, 0.0f);
    // In mode 0 the target 500 behind the newcomer is in range: 1 - 500 / 2400, about 0.79.
    ExpectShown({{4, 1.0f - 500.0f / 2400.0f, 0, "P4"}});
}

TEST_F(LsdTest, NoLocalClientOrNoLifeShowsNothing) {
    SetLocal({.mode = 0});
    AddBody({1, kBlue, 0, 100});
    LSDData::Think();
    ExpectShown({{1, 1.0f - 100.0f / 2400.0f}});

    player->SetLifeState(5);
    LSDData::Think();
    ExpectShown({{1, -1}});
    // Alive again before the local client is taken away, so that the empty result below is not
    // owed to the life state.
    player->SetLifeState(3);

    LSDData::SetLocalClient(-1);
    core().ClearErrors();
    LSDData::Think();
    ExpectShown({{1, -1}});
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "LSDData::Think: local client not set\n");
    LSDData::Think();  // reported once, not every frame
    EXPECT_EQ(core().Errors().size(), 1u);
    engine.ClearClientMessages();
    // With no local client there is no index to send, so cycling the mode must stay silent.
    LSDData::CycleScanMode(0);
    EXPECT_TRUE(engine.ClientMessages().empty());
}

TEST_F(LsdTest, SkyTestWithoutAnythingAboveIsReported) {
    core().SetPolySky(sky, false);
    core().ClearErrors();
    // x = 100 lies clear of the roof, so the first thing above the point is the sky box. Being hit
    // without its mark, it gives false and no error.
    EXPECT_FALSE(IsPointUnderSky(Vector3(100, 0, 0)));
    EXPECT_TRUE(core().Errors().empty());  // the unmarked box above is no sky
    // Height 4000 is above the top of the sky box at 3100, so the segment, 16384 long and ending
    // at 20384, meets nothing. That too gives false, but is reported.
    EXPECT_FALSE(IsPointUnderSky(Vector3(100, 4000, 0)));
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text,
              "IsPointUnderSky: IntersectSegment (100.00 4000.00 0.00)->(100.00 20384.00 0.00) failed.\n");
}

}  // namespace
