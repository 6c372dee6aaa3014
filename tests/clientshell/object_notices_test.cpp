// The engine's notices about single objects: special-effect messages, model
// keys, removals, touches and object events.
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>

#include "clientshell/object_notices.h"
#include "clientshell/hud_lines.h"
#include "clientshell/other_player_client.h"
#include "clientshell/vision_mode.h"
#include "common/security_camera_base.h"
#include "common/world_volumes.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using kntest::LocalPlayerTest;

constexpr int kNoticePistol = 2;
constexpr int kNoticeKnife = ITEM_KNIFE;

// Fixture whose helpers hand messages and keys straight to the shell's notice handlers. The tests
// then judge the result either by the call lines the core collected in its trace or by the state
// left on the objects and in the shell, so a test that reads the trace clears it after its own
// set-up.
class ObjectNoticeTest : public LocalPlayerTest {
protected:
    ObjectHandle Thing(const Vector3& pos = Vector3()) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        // The bound is one less than the buffer, so strncpy never writes the last byte, which
        // stays as the record was initialised.
        std::strncpy(record.m_Filename, "models/thing.abc", sizeof(record.m_Filename) - 1);
        return core().CreatePlainObject(record);
    }
    // Makes a character the notices can name by index: assigned, in life state 3 and with a plain
    // object of its own as model. The reference is to the shell's own entry, so a test can swap
    // the model afterwards and the handlers see the new one.
    OtherPlayerClient& Remote(int index) {
        OtherPlayerClient& other = *shell->AssignOtherPlayer(static_cast<int8_t>(index));
        other.SetLifeState(3);
        other.SetModelObject(Thing());
        return other;
    }
    // The message id is the first byte of the payload, and the object is passed beside it, as the
    // carrier. A null object is allowed here, since message 174 has no carrier. The reader lives
    // until the call returns, and the shell gets a plain pointer to it.
    void Effect(ObjectHandle object, const kntest::WireBytes& bytes) {
        auto reader = core().MakeReader(bytes.Get());
        shell->OnSpecialEffectMessage(object, reader.get());
    }
    // The record points into the storage of args, so the key is valid just for the length of this
    // call. Passing the vector by value gives a non-const array to point at and lets callers write
    // a braced list, with nullptr as a possible argument.
    void Key(ObjectHandle object, std::vector<const char*> args) {
        ModelKeyRecord key;
        key.m_ArgCount = static_cast<int32_t>(args.size());
        key.m_pArgs = args.data();
        shell->OnModelKey(object, &key);
    }
    // rfind with position 0 matches at the start of the line and nowhere else. Lines stay in trace
    // order, so comparing the result with a list checks the order and the number of calls too.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : trace())
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
};

// The table pairs accepted messages with near misses: payloads cut short, a null object, a node
// one past the last accepted (35 against 36, 21 against 22) and a client that was not set up. A
// refused message must leave no seam call, no mark and no fog.
TEST_F(ObjectNoticeTest, EachSpecialEffectIdBindsItsObject) {
    // The light rows and the 183 rows name character 6. Character 7 is deliberately left out,
    // which is what the "183 client 7" row relies on.
    Remote(6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(kntest::WireBytes&)> payload;
        std::vector<std::string> calls;  // trace lines of the seams, in order
        // Expected state of bit 0 of the object's client flag word once the message has been
        // handled.
        bool marked;
    };
    // In the light rows the first number of SetLightState is 2 for messages 16 and 17 and 1 for 18
    // and 19; the other two go from 1 1 for on to 0 0 for off. The guns here hang on no node, yet
    // the calls are expected, because the model of character 6 was given no r_wrist node; the next
    // test adds one.
    const Case cases[] = {
        {"16 gun is the object", [](auto& b) { b.B(16).B(6); }, {"FXManager::SetLightState 2 1 1"}, true},
        {"17", [](auto& b) { b.B(17).B(6); }, {"FXManager::SetLightState 2 0 0"}, true},
        {"18", [](auto& b) { b.B(18).B(6); }, {"FXManager::SetLightState 1 1 1"}, true},
        {"19", [](auto& b) { b.B(19).B(6); }, {"FXManager::SetLightState 1 0 0"}, true},
        {"16 cut short", [](auto& b) { b.B(16); }, {}, false},
        {"24 no object", [](auto& b) { b.B(24).O(nullptr); }, {}, false},
        {"26 cut short", [](auto& b) { b.B(26); }, {}, false},
        {"36", [](auto& b) { b.B(36).B(3).O(nullptr).F(1.5f).F(2.0f); }, {}, true},
        {"37", [](auto& b) { b.B(37).B(3).O(nullptr).F(1.5f).F(2.0f); }, {}, true},
        {"38", [](auto& b) { b.B(38).B(4); }, {"ScriptAnimTrackers::BindByKey 4 1"}, true},
        {"40 active", [](auto& b) { b.B(40).B(35).B(1).O(nullptr); }, {"LSDNodeList::BindObject 35 1"}, false},
        {"40 inactive", [](auto& b) { b.B(40).B(5).B(0).O(nullptr); }, {"LSDNodeList::BindObjectInactive 5 1"}, false},
        {"40 node 36", [](auto& b) { b.B(40).B(36).B(1).O(nullptr); }, {}, false},
        {"40 set-up form binds the carrier", [](auto& b) { b.B(40).B(7).B(1); }, {"LSDNodeList::BindObject 7 1"}, false},
        {"40 cut short", [](auto& b) { b.B(40).B(7); }, {}, false},
        {"177 kind 3", [](auto& b) { b.B(177).B(3); }, {}, false},
        {"183 node 21", [](auto& b) { b.B(183).B(6).B(21).V(Vector3(0, 0, 1)); },
         {"CharacterNodeControl::ApplyHitReaction 6 21 0 0 1"}, false},
        {"183 node 22", [](auto& b) { b.B(183).B(6).B(22).V(Vector3(0, 0, 1)); }, {}, false},
        {"183 client 7", [](auto& b) { b.B(183).B(7).B(2).V(Vector3(0, 0, 1)); }, {}, false},
        {"173 NaN", [&](auto& b) { b.B(173).B(1).B(2).B(3).F(1).F(2).F(nan).F(4).F(5); }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so that a mark set by an earlier row can't make a later one
        // pass or fail.
        const ObjectHandle object = Thing();
        kntest::WireBytes bytes = Bytes();
        c.payload(bytes);
        // Cleared after the object is made and before the message goes out, so the trace holds
        // what the message caused and nothing from the set-up.
        trace().clear();
        const int32_t fogs = WorldVolumes::GetFogCount();
        Effect(object, bytes);
        std::vector<std::string> seams;
        // Keeps lines of the form Class::Method and drops those of OtherPlayerClient, which the
        // rows don't list. A new traced method in another class that these messages reach will
        // show up here as an extra call.
        for (const std::string& call : trace())
            if (call.find("::") != std::string::npos && call.rfind("OtherPlayerClient", 0) != 0) seams.push_back(call);
        EXPECT_EQ(seams, c.calls);
        EXPECT_EQ((g_pEngine->GetObjectClientFlagWord(object) & 1) != 0, c.marked);
        // Registering a fog is not among the listed calls, so a fog added by mistake, such as from
        // the NaN row, is caught by the count.
        EXPECT_EQ(WorldVolumes::GetFogCount(), fogs);
    }
}

// A gun keeps the last light message it was sent after it leaves the hand: a
// client meeting it later must not let it switch the old owner's laser or
// light for the gun the owner holds now.
TEST_F(ObjectNoticeTest, ALightMessageOfAGunNoLongerInHandLeavesTheHeldGunAlone) {
    core().SetModelNodes("models/notice_body.abc", {"pelvis", "r_wrist"});
    OtherPlayerClient& owner = Remote(6);
    ObjectCreateRecord record;
    std::strncpy(record.m_Filename, "models/notice_body.abc", sizeof(record.m_Filename) - 1);
    // Replaces the model that Remote gave him with one that has an r_wrist node, so there is a
    // hand in which a gun can be or not be.
    owner.SetModelObject(core().CreatePlainObject(record));
    // Both guns are made from the same file and differ just in the attachment below, so that alone
    // must decide whether the message counts.
    const ObjectHandle held = Thing(), dropped = Thing();
    core().AttachObjectToNode(owner.GetModelObject(), held, "r_wrist");
    struct Case {
        uint8_t id;
        ObjectHandle gun;
        std::vector<std::string> calls;
    };
    // The switch-off messages 17 and 19 matter as much as the switch-on ones: taken from the
    // dropped gun, they would put out the beam of the gun still in hand.
    const Case cases[] = {
        {16, dropped, {}}, {17, dropped, {}}, {18, dropped, {}}, {19, dropped, {}},
        {16, held, {"FXManager::SetLightState 2 1 1"}}, {17, held, {"FXManager::SetLightState 2 0 0"}},
        {18, held, {"FXManager::SetLightState 1 1 1"}}, {19, held, {"FXManager::SetLightState 1 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << (c.gun == held ? " held" : " dropped"));
        trace().clear();
        Effect(c.gun, Bytes().B(c.id).B(6));
        EXPECT_EQ(Calls("FXManager::SetLightState"), c.calls);
    }
}

// A client that sees the gun gets both the server's light message and the
// gun's copy of it, in either order: one switch-on shows one laser or light,
// and the switch-off leaves none. A client meeting the gun later has only the
// copy to go by.
TEST_F(ObjectNoticeTest, TheGunsCopyOfALightMessageShowsNoSecondBeam) {
    core().SetModelNodes("models/notice_body.abc", {"pelvis", "r_wrist"});
    core().SetModelSocket("models/thing.abc", "tac_laser", Transform{Vector3(0.0f, 0.0f, 20.0f), Rotation()});
    OtherPlayerClient& owner = Remote(6);
    ObjectCreateRecord record;
    std::strncpy(record.m_Filename, "models/notice_body.abc", sizeof(record.m_Filename) - 1);
    owner.SetModelObject(core().CreatePlainObject(record));
    const ObjectHandle gun = Thing();
    core().AttachObjectToNode(owner.GetModelObject(), gun, "r_wrist");
    // Counts the entries in the manager's own list, lasers for kind 1 and lights otherwise. The
    // trace would not do here: a second SetLightState call is harmless as long as it adds no
    // second entry.
    const auto active = [&](int32_t kind) {
        int n = 0;
        const FXManager& fx = shell->GetFXManager();
        for (LinkedListNode* node = (kind == 1 ? fx.m_Lasers : fx.m_Lights).m_pHead; node; node = node->m_pNext) ++n;
        return n;
    };
    const struct {
        const char* name;
        int32_t kind;
        uint8_t on, off;
    } cases[] = {{"laser", 1, MID_GUN_LIGHT_STATE_3, MID_GUN_LIGHT_STATE_4},
                 {"light", 2, MID_GUN_LIGHT_STATE_1, MID_GUN_LIGHT_STATE_2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's message names the owner and the gun. The copy names just the owner, because
        // the gun is the object that carries it. After both, the list must hold 1 entry, not 2.
        Deliver(c.on, Bytes().B(6).O(gun));
        Effect(gun, Bytes().B(c.on).B(6));
        EXPECT_EQ(active(c.kind), 1);
        Deliver(c.off, Bytes().B(6));
        Effect(gun, Bytes().B(c.off).B(6));
        EXPECT_EQ(active(c.kind), 0);
        // Met later: the copy alone switches it on.
        Effect(gun, Bytes().B(c.on).B(6));
        EXPECT_EQ(active(c.kind), 1);
        // Empties the lists so that the copy-first run starts from 0. With the beam of the
        // previous step still there, the count of 1 below would prove nothing about this run.
        shell->GetFXManager().SwitchOffLasersAndLights();
        // The copy first, the server's message after it: still one beam.
        Effect(gun, Bytes().B(c.on).B(6));
        Deliver(c.on, Bytes().B(6).O(gun));
        EXPECT_EQ(active(c.kind), 1) << "copy first";
        // No copy follows this time: the server's switch-off by itself has to remove a beam that
        // the copy put up first.
        Deliver(c.off, Bytes().B(6));
        EXPECT_EQ(active(c.kind), 0) << "copy first";
    }
}

// The local player's own gun carries its copies too: his laser and light are
// the first-person ones his gun switches, so the copy naming his own index
// puts no third-person beam on the body the server keeps for him.
TEST_F(ObjectNoticeTest, TheCopyOfTheLocalPlayersOwnLightMessageIsLeftToHisGun) {
    core().SetModelNodes("models/notice_body.abc", {"pelvis", "r_wrist"});
    core().SetModelSocket("models/thing.abc", "tac_laser", Transform{Vector3(0.0f, 0.0f, 20.0f), Rotation()});
    ObjectCreateRecord record;
    std::strncpy(record.m_Filename, "models/notice_body.abc", sizeof(record.m_Filename) - 1);
    own->SetLifeState(3);
    // His body gets the same wrist node and the same attached gun as the remote owner in the test
    // above, so the index in the message is the one thing that can make the outcome differ.
    own->SetModelObject(core().CreatePlainObject(record));
    const ObjectHandle gun = Thing();
    core().AttachObjectToNode(own->GetModelObject(), gun, "r_wrist");
    // Just the two switch-on messages are tried, as the lists start empty and a switch-off could
    // not show a difference. Both lists are checked for each message, so a beam of the wrong kind
    // is noticed too.
    for (const uint8_t id : {MID_GUN_LIGHT_STATE_1, MID_GUN_LIGHT_STATE_3}) {
        SCOPED_TRACE(int(id));
        Effect(gun, Bytes().B(id).B(static_cast<uint8_t>(player->GetPlayerIndex())));
        const FXManager& fx = shell->GetFXManager();
        EXPECT_EQ(fx.m_Lasers.m_pHead, nullptr);
        EXPECT_EQ(fx.m_Lights.m_pHead, nullptr);
    }
}

TEST_F(ObjectNoticeTest, FogModelAndUnknownIds) {
    const ObjectHandle volume = core().CreateVolume(kVolumeFog, Vector3(0, 0, 0), Vector3(10, 10, 10));
    // Three colour bytes come first, then five floats. The second byte, 20, ends up in m_Green and
    // the last float, 60, in m_SkyFogFarZ; checking a value near each end shows that nothing
    // between them was skipped or read twice.
    Effect(volume, Bytes().B(173).B(10).B(20).B(30).F(1000).F(100).F(900).F(50).F(60));
    // The engine hands the record back untyped. The cast holds because this object was created as
    // a fog volume and message 173 has just put fog settings on it.
    const auto* fog = static_cast<const FogSettings*>(g_pEngine->GetObjectRecord(volume));
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->m_Green, 20);
    EXPECT_FLOAT_EQ(fog->m_SkyFogFarZ, 60.0f);
    // Message 174 sets the fog of the whole world, so it needs no object. The layout is that of
    // 173, and the first float, 5, becomes m_ClipFarZ.
    Effect(nullptr, Bytes().B(174).B(1).B(2).B(3).F(5).F(6).F(7).F(8).F(9));
    ASSERT_NE(WorldVolumes::GetWorldFog(), nullptr);
    EXPECT_FLOAT_EQ(WorldVolumes::GetWorldFog()->m_ClipFarZ, 5.0f);

    const ObjectHandle model = Thing();
    // Message 175 makes its carrier the model of the character it names. Number 9 was not assigned
    // beforehand in this test, so the message also has to give the entry its index.
    Effect(model, Bytes().B(175).B(9));
    EXPECT_EQ(shell->GetOtherPlayer(9)->GetModelObject(), model);
    EXPECT_EQ(shell->GetOtherPlayer(9)->GetPlayerIndex(), 9);
    Effect(model, Bytes().B(175).B(36));  // no such character: nothing

    core().ClearConsoleLines();
    // The ids sit at the edges of the handled ones: 0 and 15 below 16, 20 right after 19, 184
    // right after 183, and 255 as the largest a byte can hold. The console lines are cleared
    // first, so exactly one warning per id is expected, in this order.
    for (int id : {0, 15, 20, 184, 255}) Effect(model, Bytes().B(id).B(1).B(2));
    const std::vector<std::string> warned = {
        "WARNING: Unhandled sfx message (0)", "WARNING: Unhandled sfx message (15)",
        "WARNING: Unhandled sfx message (20)", "WARNING: Unhandled sfx message (184)",
        "WARNING: Unhandled sfx message (255)"};
    EXPECT_EQ(core().ConsoleLines(), warned);
}

// A fog or camera-bind message naming a volume of another kind leaves that
// volume's record alone: the readers take a sector's record as a sector.
TEST_F(ObjectNoticeTest, FogAndCameraRecordsGoOnlyOnTheirOwnKindOfObject) {
    // The volume tables are static and outlive a test. Starting from empty ones is what allows the
    // fog count near the end to be compared with 1.
    WorldVolumes::Reset();
    const Vector3 min(0, 0, 0), max(100, 100, 100), inside(1, 1, 1);
    SectorRecord sector;
    sector.m_Name = g_pEngine->CreateHString("Bridge");
    sector.m_BoxMin = min;
    sector.m_BoxMax = max;
    ControlPointRecord point;
    point.m_Name = g_pEngine->CreateHString("Mill");
    struct Volume {
        uint16_t code;
        void* entry;
    };
    // Each entry is a pointer into the module's own tables, kept as void* because the record types
    // differ. Comparing that pointer later shows whether a message put another record in its
    // place.
    const Volume volumes[] = {
        {kVolumeSector, WorldVolumes::AddSector(sector)},
        {kVolumeControlPoint, WorldVolumes::AddControlPoint(point)},
        {kVolumeClimbable, WorldVolumes::AddLadder(7)},
        {kVolumeSoundEnv, WorldVolumes::AddSoundEnv(3)},
    };
    using Writer = std::function<void(kntest::WireBytes&)>;
    const Writer fog = [](auto& b) { b.B(173).B(10).B(20).B(30).F(1000).F(100).F(900).F(50).F(60); };
    // The last camera: its record ends the module's table, and read as a
    // sector's box at (1, 1, 1) it would be read past that end.
    const Writer camera = [](auto& b) { b.B(138).B(SecurityCameraBase::kCameraCount - 1).B(1).B(0).D(0); };
    struct Case {
        const char* name;
        Writer message;
    };
    const Case cases[] = {{"fog", fog}, {"camera", camera}};
    ObjectCreateRecord standing;
    // Stands at (50, 50, 50), inside the box from 0 to 100, so a sector lookup for this model has
    // to go through the record under test.
    standing.m_Pos = Vector3(50, 50, 50);
    const ObjectHandle model = core().CreatePlainObject(standing);
    // Two messages on four kinds of volume make eight refusals. The record must stay the same
    // pointer, and for sectors and control points the query must still return it, which exercises
    // the code that reads the record as well as the pointer itself.
    for (const Case& c : cases) {
        for (const Volume& volume : volumes) {
            SCOPED_TRACE(std::string(c.name) + " on code " + std::to_string(volume.code));
            const ObjectHandle object = core().CreateVolume(volume.code, min, max);
            g_pEngine->SetObjectRecord(object, volume.entry);
            const int32_t fogs = WorldVolumes::GetFogCount();
            kntest::WireBytes bytes = Bytes();
            c.message(bytes);
            Effect(object, bytes);
            EXPECT_EQ(g_pEngine->GetObjectRecord(object), volume.entry);
            EXPECT_EQ(WorldVolumes::GetFogCount(), fogs);
            VolumeQuery query;
            query.Update(inside, 0.0f, inside);
            if (volume.code == kVolumeSector) {
                EXPECT_EQ(query.m_pSector, volume.entry);
                EXPECT_EQ(FindLocationVolume(model), volume.entry);
            }
            if (volume.code == kVolumeControlPoint) {
                EXPECT_EQ(query.m_pControlPoint, volume.entry);
            }
            // The volumes of this loop share one box, so the old one has to be gone before the
            // next is made; otherwise the query at (1, 1, 1) could meet a leftover of another
            // kind.
            g_pEngine->RemoveObject(object);
            core().FlushRemovals();
        }
    }
    // Each on its own kind: the fog volume gets a registered fog, the camera's model its camera.
    const ObjectHandle fogVolume = core().CreateVolume(kVolumeFog, min, max);
    kntest::WireBytes fogBytes = Bytes();
    fog(fogBytes);
    Effect(fogVolume, fogBytes);
    const auto* settings = static_cast<const FogSettings*>(g_pEngine->GetObjectRecord(fogVolume));
    ASSERT_NE(settings, nullptr);
    // Exactly 1, counted from the reset at the top: the fog messages refused in the loop
    // registered nothing.
    EXPECT_EQ(WorldVolumes::GetFogCount(), 1);
    EXPECT_FLOAT_EQ(settings->m_SkyFogFarZ, 60.0f);
    kntest::WireBytes cameraBytes = Bytes();
    camera(cameraBytes);
    Effect(model, cameraBytes);
    EXPECT_EQ(g_pEngine->GetObjectRecord(model), SecurityCameraBase::GetRecord(SecurityCameraBase::kCameraCount - 1));
    // Cameras, like volumes, are held in static tables, so both are emptied here to keep the names
    // and handles of this test out of the next one.
    SecurityCameraBase::ReleaseNames();
    SecurityCameraBase::Clear();
    WorldVolumes::Reset();
}

TEST_F(ObjectNoticeTest, FootstepsAlternateFeetAcrossModelsAndFindTheirSurface) {
    const ObjectHandle a = Thing(), b = Thing();
    // The accessor returns a reference to one value shared by all models, so the test can set its
    // starting point.
    LastFootstepFoot() = 0;
    const struct {
        ObjectHandle model;
        const char* foot;
        int expected;
    } steps[] = {{a, nullptr, 1}, {b, nullptr, 0}, {a, "1", 1}, {b, nullptr, 0}, {a, "0", 0}, {b, nullptr, 1}};
    // A key without a foot flips the shared value, whichever model sends it; a key with a foot
    // sets it. From 0 the steps give 1, 0, then "1" sets 1, a flip gives 0, "0" sets 0 again and
    // the last flip gives 1. The key name is accepted in lower and upper case.
    for (const auto& step : steps) {
        if (step.foot) Key(step.model, {"footstep_key", step.foot});
        else Key(step.model, {"FOOTSTEP_KEY"});
        EXPECT_EQ(LastFootstepFoot(), step.expected);
    }
    Key(g_pEngine->GetClientObject(), {"FOOTSTEP_KEY"});
    Key(a, {nullptr});
    EXPECT_EQ(LastFootstepFoot(), 1) << "own object and empty keys do nothing";

    const Vector3 far(3000, 0, 3000);  // away from the other objects
    EXPECT_EQ(GetFootstepSurface(far), -1);
    core().AddBox(far + Vector3(-100, -20, -100), far + Vector3(100, -10, 100), 14);
    EXPECT_EQ(GetFootstepSurface(far), 14) << "the floor 10 below";
    // The returned pointer is the live table entry and also becomes the volume's record, so
    // writing -1 through it below changes what the lookup reads without touching the volume.
    int32_t* ladder = WorldVolumes::AddLadder(22);
    const ObjectHandle climbable = core().CreateVolume(1, far + Vector3(-5, -5, -5), far + Vector3(5, 50, 5));
    g_pEngine->SetObjectRecord(climbable, ladder);
    EXPECT_EQ(GetFootstepSurface(far), 22) << "the ladder first";
    *ladder = -1;
    EXPECT_EQ(GetFootstepSurface(far), 14) << "a ladder without a surface: the floor";
}

TEST_F(ObjectNoticeTest, ViewModelKeysActOnTheHeldItem) {
    Key(Thing(), {"VMS_TOGBULLET"});
    EXPECT_EQ(Count("GunClient::ShowTopBullet -1"), 0) << "nothing held";
    AddGun(kNoticePistol, 1, 7, 14);
    GunClient* pistol = Inventory().GetGun(1);
    ASSERT_EQ(Inventory().GetHeldItem(), pistol);
    // The keys are sent on this unrelated object on purpose: what they act on is the item in hand,
    // not the object that carries the key.
    const ObjectHandle other = Thing();
    Key(other, {"VMS_TogBullet"});  // the prefix's letters exact, the rest in any case
    Key(other, {"vms_togbullet"});
    Key(other, {"VMS_EJECTSHELL"});
    EXPECT_EQ(Count("GunClient::ShowTopBullet -1"), 1);
    EXPECT_EQ(Count("GunClient::EjectShell 1"), 1);

    const ObjectHandle model = pistol->GetModelObject();
    // The selector checks need a model to hang the hook on, and are passed over if the gun has
    // none.
    if (model) {
        // Node and fire mode are set by hand, so the outcome doesn't depend on what the model file
        // offers. Mode 0 must take a hook off and mode 2 must install one.
        pistol->m_SelectorNode = 0;
        pistol->m_FireMode = 0;
        Key(other, {"VMS_SELECTFIRE"});
        EXPECT_EQ(core().ModelHookRemovals(model), 1) << "a pistol in mode 0 clears the hook";
        pistol->m_FireMode = 2;
        Key(other, {"VMS_SELECTFIRE"});
        EXPECT_EQ(core().ModelHookInstalls(model), 1);
        Matrix4 node;
        node.m[0][3] = 5.0f;
        // The hook combines the selector's transform with the node's own instead of replacing it:
        // the 5 already in the first row stays, and the 7 of the selector appears in the second.
        pistol->m_SelectorTransform.m[1][3] = 7.0f;
        EXPECT_TRUE(core().RunModelHook(model, 0, &node));
        EXPECT_FLOAT_EQ(node.m[0][3], 5.0f);
        EXPECT_FLOAT_EQ(node.m[1][3], 7.0f);
        // Node 1 is not the selector node, so the hook has to pass it through unchanged.
        Matrix4 untouched;
        EXPECT_TRUE(core().RunModelHook(model, 1, &untouched));
        EXPECT_FLOAT_EQ(untouched.m[1][3], 0.0f);
        // The slot's model outlives the gun: clearing it takes the hook off.
        Inventory().RemoveSlot(1);
        EXPECT_EQ(core().InstalledModelHook(model), nullptr);
    }

    AddPlain(kNoticeKnife, 4);
    Inventory().SwitchToSlot(4);
    Advance(5.0f);
    Inventory().Update();
    // The knife's checks count just when the switch to slot 4 has gone through; the clock was
    // moved on by 5 and the inventory updated for that.
    if (Inventory().GetCurrentSlot() == 4) {
        Key(other, {"VMS_KNIFEHIT"});
        Key(other, {"VMS_TOGBULLET"});
        EXPECT_EQ(Count("EquipmentItemClient::MeleeTrace"), 1);
        EXPECT_EQ(Count("GunClient::ShowTopBullet -1"), 1) << "a gun key on equipment does nothing";
    }
}

// A gun set up again (a round reset, a new set-up) is back in its first
// fire mode: its selector lever goes back to rest with it instead of
// staying turned to the mode it had before.
TEST_F(ObjectNoticeTest, AGunSetUpAgainPutsItsSelectorLeverBack) {
    constexpr int kSmg = 13;  // single and automatic, with a lever
    const struct {
        const char* name;
        std::function<void(ObjectNoticeTest&)> setUp;
    } cases[] = {
        {"round reset", [](ObjectNoticeTest& t) { t.Deliver(MID_ROUND_START, t.Bytes()); }},
        {"given again", [](ObjectNoticeTest& t) { t.AddGun(kSmg, 0, 30, 30); }},
    };
    // The gun is added and its slot removed within each pass, so the second case doesn't start
    // with a mode or a hook left by the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddGun(kSmg, 0, 30, 30);
        GunClient& gun = *Inventory().GetGun(0);
        ASSERT_EQ(Inventory().GetHeldItem(), &gun);
        const ObjectHandle model = gun.GetModelObject();
        ASSERT_NE(model, nullptr);
        // Read from the gun instead of written as a number, so the test compares with whatever
        // mode this gun starts in.
        const int32_t first = gun.m_FireMode;
        Advance(5.0f);
        gun.Update();
        gun.m_SelectorNode = 0;
        gun.UpdateFireSelector();
        // Without a real change of mode, the comparison after the set-up would pass even if
        // nothing had been put back. The check for an installed hook below guards the lever in the
        // same way.
        ASSERT_NE(gun.m_FireMode, first);
        Key(Thing(), {"VMS_SELECTFIRE"});
        ASSERT_NE(core().InstalledModelHook(model), nullptr);
        c.setUp(*this);
        EXPECT_EQ(gun.m_FireMode, first);
        // The set-up may have looked the node up again, so it is pointed back at 0; a hook that is
        // still installed then acts on the node examined here.
        gun.m_SelectorNode = 0;
        Matrix4 node;
        // Two outcomes are right: the hook is gone, or it is still there and leaves the node as it
        // was. In both, the matrix must equal a default one in all 16 cells.
        if (core().InstalledModelHook(model)) core().RunModelHook(model, 0, &node);
        const Matrix4 rest;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(node.m[r][k], rest.m[r][k]) << r << k;
        Inventory().RemoveSlot(0);
    }
}

TEST_F(ObjectNoticeTest, RemovalSwitchesLightsOffBeforeUnbindingAndReleasesEveryBinding) {
    OtherPlayerClient& other = Remote(6);
    const ObjectHandle model = other.GetModelObject();
    trace().clear();
    shell->OnObjectRemove(model);
    // The order is the point: both light states go off while the character still has his model,
    // then the model is unbound, and the remaining holders of the object follow.
    const std::vector<std::string> expected = {
        "FXManager::SetLightState 1 0 0", "FXManager::SetLightState 2 0 0", "OtherPlayerClient::SetModelObject 0",
        "FXManager::RemoveLaserLightOfObject", "LSDNodeList::OnObjectRemove",
        "ScriptAnimTrackers::UnbindObject"};
    std::vector<std::string> seen;
    // Other trace lines may come in between and are ignored. A missing, swapped or repeated call
    // among the listed ones still makes the two lists differ.
    for (const std::string& call : trace())
        if (std::find(expected.begin(), expected.end(), call) != expected.end()) seen.push_back(call);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(other.GetModelObject(), nullptr);
    trace().clear();
    // A null object must return before any traced call is made.
    shell->OnObjectRemove(nullptr);
    EXPECT_TRUE(trace().empty());
}

// A character's model removed out of view and bound again when it comes
// back (the engine's copy made anew, with the server's skins) wears the
// infra-red skins while thermal vision is on, and its own skins otherwise.
TEST_F(ObjectNoticeTest, AModelBoundAgainUnderThermalVisionGetsItsInfraRedSkins) {
    VisionMode* vision = shell->GetVisionMode();
    ASSERT_NE(vision, nullptr);
    OtherPlayerClient& other = Remote(9);
    other.SetSpecialty(2);
    auto model = [this] {
        ObjectCreateRecord record;
        std::strncpy(record.m_Filename, "models/soldier.abc", sizeof(record.m_Filename) - 1);
        std::strncpy(record.m_SkinNames[0], "skins/soldier_head.dtx", sizeof(record.m_SkinNames[0]) - 1);
        std::strncpy(record.m_SkinNames[1], "skins/soldier_body.dtx", sizeof(record.m_SkinNames[1]) - 1);
        return core().CreatePlainObject(record);
    };
    // Asks the engine for the names on the object, so the check sees the skins it really wears and
    // not what the shell believes it set.
    auto skins = [](ObjectHandle object) {
        ObjectCreateRecord record;
        g_pEngineCommon->GetObjectFilenames(object, &record);
        return std::make_pair(std::string(record.m_SkinNames[0]), std::string(record.m_SkinNames[1]));
    };
    const auto normal = std::make_pair(std::string("skins/soldier_head.dtx"), std::string("skins/soldier_body.dtx"));

    const ObjectHandle plain = model();
    Effect(plain, Bytes().B(175).B(9));
    EXPECT_EQ(skins(plain), normal) << "no vision: left alone";

    vision->Set(1, true);
    // Vision is updated before the model comes back and not again until the skins have been
    // checked. The infra-red skins must therefore come from the binding itself, not from a later
    // pass over all models.
    vision->Update(0.02f);
    shell->OnObjectRemove(plain);
    const ObjectHandle back = model();
    Effect(back, Bytes().B(175).B(9));
    ASSERT_EQ(other.GetModelObject(), back);
    EXPECT_EQ(skins(back),
              std::make_pair(std::string("skins/chars/misc/IR_HEAD0.dtx"), std::string("skins/chars/misc/IR_BODY0.dtx")));

    // Switched off, it gets its own skins back with the others.
    vision->Set(1, false);
    IRSkins::Apply(back, 0, 1, 0);
    vision->Update(0.02f);
    EXPECT_EQ(skins(back), normal);
}

TEST_F(ObjectNoticeTest, ARemovedCameraObjectLeavesItsCameraUnbound) {
    ObjectCreateRecord record;
    const ObjectHandle gone = core().CreatePlainObject(record);
    const ObjectHandle kept = core().CreatePlainObject(record);
    // The payload has the same form as the camera message used earlier: the camera's number, two
    // bytes and a final value. The carrier becomes the object of that camera.
    const auto bind = [this](ObjectHandle object, uint8_t id) {
        kntest::WireBytes bytes = Bytes();
        bytes.B(MID_BIND_SECURITYCAM).B(id).B(1).B(0).D(0);
        Effect(object, bytes);
    };
    bind(gone, 3);
    bind(kept, 4);
    // Shows that the binding took place; otherwise the null check after the removal would pass for
    // a camera that never had an object.
    ASSERT_EQ(SecurityCameraBase::Get(3)->m_hObject, gone);
    shell->OnObjectRemove(gone);
    EXPECT_EQ(SecurityCameraBase::Get(3)->m_hObject, nullptr) << "no handle kept to a removed object";
    EXPECT_STREQ(GetSecurityCameraName(3), "???");
    // The second camera shows that the removal clears the camera of the removed object and not the
    // whole table.
    EXPECT_EQ(SecurityCameraBase::Get(4)->m_hObject, kept);
    SecurityCameraBase::ReleaseNames();
    SecurityCameraBase::Clear();
}

TEST_F(ObjectNoticeTest, TouchesReachThePhysicsOnlyForSolidWorldModels) {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_WORLD_MODEL;
    // The record is used twice, and this flag word is the one difference between door and soft.
    record.m_Flags = 0x2000;
    const ObjectHandle door = engine.CreateObject(&record);
    record.m_Flags = 0;
    const ObjectHandle soft = engine.CreateObject(&record);
    // Hides the fixture's member of the same name: here it is the player's engine object, which
    // the recorded touch must name as its first party.
    const ObjectHandle own = player->GetEngineObject();
    ASSERT_NE(own, nullptr);
    // Three touches that must not get through: the door with a 1 as second argument, the object
    // without the flag, and the player's own object. The door with 0 is then let through in both
    // forms, so each refusal can be put down to what was changed.
    shell->OnObjectNotifyA(door, 1, 9);
    shell->OnObjectNotifyA(soft, 0, 9);
    shell->OnObjectNotifyB(own, 0, 9);
    EXPECT_TRUE(core().Touches().empty());
    EXPECT_EQ(shell->OnObjectNotifyA(door, 0, 9), 0u);
    EXPECT_EQ(shell->OnObjectNotifyB(door, 0, 4), 0u);
    ASSERT_EQ(core().Touches().size(), 2u);
    EXPECT_EQ(core().Touches()[0].kind, 'A');
    EXPECT_EQ(core().Touches()[0].value, 9u);
    EXPECT_EQ(core().Touches()[0].first, own);
    EXPECT_EQ(core().Touches()[1].kind, 'B');
    EXPECT_EQ(core().Touches()[1].count, 1u);
}

TEST_F(ObjectNoticeTest, AnEventAboutAnAiModelAsksTheServerToOrderIt) {
    const ObjectHandle model5 = Remote(5).GetModelObject();
    const ObjectHandle model30 = Remote(30).GetModelObject();
    // The request needs both a first field of -1 and a model of an AI character. Character 5 with
    // -1 fails on the character and 30 with 0 fails on the field; 30 with -1 meets both.
    ObjectEventRecord event{-1, model5};
    shell->OnObjectEvent(0, &event, 0);
    event = ObjectEventRecord{0, model30};
    shell->OnObjectEvent(0, &event, 0);
    EXPECT_TRUE(Sent(MID_AI_ORDER).empty());
    event = ObjectEventRecord{-1, model30};
    shell->OnObjectEvent(0, &event, 0);
    const auto sent = Sent(MID_AI_ORDER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].object);
    EXPECT_EQ(sent[0].flags, 1u);
    // The whole payload is one byte, the character's index, so the server learns which one is
    // meant from the number and not from an object handle.
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>{30});
}

}  // namespace
