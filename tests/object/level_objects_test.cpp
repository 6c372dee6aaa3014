// The level objects of this module: security cameras (and the spectators'
// step through them), no-hostage zones, ammunition boxes and damage radii.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/user_flags.h"
#include "object/ai_services.h"
#include "object/ammo_box.h"
#include "object/damage_radius.h"
#include "object/effect_objects.h"
#include "object/game_server_shell.h"
#include "object/level_props.h"
#include "object/scenario_mgr.h"
#include "object/security_camera.h"
#include "object/sequencer.h"
#include "object/server_utils.h"
#include "object/speakers.h"
#include "object/trigger_volumes.h"
#include "object/volumes.h"
#include "object/world_services.h"
#include "tests/object/match_world.h"

namespace level_objects_test {

using kntest::TeamObject;
using kntest::WorldDesc;

// Something damageable that keeps what it was sent.
class BlastCrate : public BaseVirtual {
public:
    // Keeps the last hit, since a second call overwrites the first. The amount is widened to 64
    // bits so that -1 stays apart from each value a uint32_t can hold, and a hit of 0 still counts
    // as damage received.
    void OnDamage(ObjectHandle, uint8_t kind, uint32_t amount, uint32_t source, uint32_t) override {
        m_Kind = kind;
        m_Amount = static_cast<int64_t>(amount);
        m_Source = source;
    }
    int m_Kind = -1;
    int64_t m_Amount = -1;  // -1: not damaged
    uint32_t m_Source = 0;
};

// A character that keeps the damage it was sent instead of taking it.
class BlastTarget : public aiPlayer {
public:
    // Replaces the actor's own handling without calling it, so a hit changes nothing but m_Amount.
    // A test can therefore damage a character and still rely on the life state it set.
    void OnDamage(ObjectHandle, uint8_t, uint32_t amount, uint32_t, uint32_t) override {
        m_Amount = static_cast<int64_t>(amount);
    }
    void RefuseNoHostageZone() override { ++m_Refusals; }
    // Counts the calls and drops their arguments. The shaker test reads the count to see that a
    // character within the radius was reached.
    void SendTimedAction(float, uint32_t) override { ++m_Shakes; }
    int64_t m_Amount = -1;
    int m_Refusals = 0;
    int m_Shakes = 0;
};

// Serves as the target end of a trigger chain. Boxes, counters and trigger volumes name one of
// these in their "Trigger" or "Target" property, and the tests compare m_Triggers before and after
// an action.
class TriggerCounter : public BaseVirtual {
public:
    void OnTrigger(ObjectHandle) override { ++m_Triggers; }
    int m_Triggers = 0;
};

PropertyDefinition g_LevelNoProps[] = {NoProperty()};
// The quoted names are what Make and the world descriptions use to create these objects. A class
// needs an entry in the SetUp list as well as its definition here.
ClassDefinition g_BlastCrateClass =
    MakeClassDefinition<BlastCrate>("KnBlastCrate", &g_ClassDef_BaseVirtual, 0, g_LevelNoProps);
ClassDefinition g_BlastTargetClass =
    MakeClassDefinition<BlastTarget>("KnBlastTarget", &g_ClassDef_Actor, 0, g_LevelNoProps);
// Shares its C++ type with KnRoundCounter below and differs in the class flags. With 0 the object
// lives on through a round reset, so a pointer to it taken before the reset can still be read
// afterwards.
ClassDefinition g_TriggerCounterClass =
    MakeClassDefinition<TriggerCounter>("KnTriggerCounter", &g_ClassDef_BaseVirtual, 0, g_LevelNoProps);
// A trigger target that a round reset makes again.
ClassDefinition g_RoundCounterClass =
    MakeClassDefinition<TriggerCounter>("KnRoundCounter", &g_ClassDef_BaseVirtual, 0x10, g_LevelNoProps);
ClassDefinition g_BlastBoxClass =
    MakeClassDefinition<ModelCollisionBox>("KnBlastBox", &g_ClassDef_BaseVirtual, 0, g_LevelNoProps);

// Object flag carried by the crates whose velocity is checked. Character adds it to the characters
// it makes too, while crates created without it are checked for damage alone.
constexpr uint32_t kGravity = 0x20000;

class LevelObjectsTest : public kntest::MatchWorld {
protected:
    // The base set-up comes first because the registration uses its engine. The classes must be
    // known before a test calls Load or Start, since the worlds refer to them by name.
    void SetUp() override {
        MatchWorld::SetUp();
        // A class from this module has to be listed here before a world description can name it.
        // The array itself is local, but the definitions it points to are globals and outlive the
        // test.
        ClassDefinition* classes[] = {&g_ClassDef_SecurityCamera, &g_ClassDef_NoHostageZone, &g_ClassDef_AmmoBox,
                                      &g_ClassDef_DamageRadius,   &g_BlastCrateClass,         &g_BlastTargetClass,
                                      &g_TriggerCounterClass,    &g_BlastBoxClass,           &g_RoundCounterClass,
                                      &g_ClassDef_Counter,        &g_ClassDef_Trigger,        &g_ClassDef_Damage,
                                      &g_ClassDef_Sprite,         &g_ClassDef_Vortex,         &g_ClassDef_Shaker,
                                      &g_ClassDef_Speaker,        &g_ClassDef_Sector};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
    }

    template <class T>
    T* Named(const char* name) {
        // One slot is enough, so a name that occurs twice yields a single match. The result is
        // null both when the name is unknown and when the object is not a T. Look an object up
        // again after a round reset if its class is one the reset makes again.
        ObjectHandle found[1] = {};
        if (engine.FindNamedObjects(name, found, 1) == 0) return nullptr;
        return dynamic_cast<T*>(engine.HandleToObject(found[0]));
    }
    template <class T>
    T* Make(const char* className, const Vector3& pos, uint32_t userFlags = 0, uint32_t flags = 0) {
        // Fields not set here keep the record's defaults. User flags travel in m_UserData and
        // object flags in m_Flags, so swapping the last two arguments compiles but gives a
        // different object. The cast gives null if className does not create a T.
        ObjectCreateRecord record;
        record.m_Pos = pos;
        record.m_UserData = userFlags;
        record.m_Flags = flags;
        return dynamic_cast<T*>(engine.CreateObject(engine.GetClass(className), &record));
    }
    // Makes a damageable character with its team and life state already set. The tests use 3, the
    // default, for one who is alive and 4 for one who is incapacitated and left out of a blast.
    BlastTarget* Character(const Vector3& pos, int32_t team, int32_t lifeState = 3) {
        auto* target = Make<BlastTarget>("KnBlastTarget", pos, UF_DAMAGEABLE | UF_CHARACTER_MARKS);
        uint32_t flags = 0;
        // The flags are read before they are written, so that kGravity is added to those the
        // object received at creation instead of replacing them.
        g_pEngineCommon->GetObjectFlags(target->m_hObject, 0, &flags);
        g_pEngineCommon->SetObjectFlags(target->m_hObject, 0, flags | kGravity);
        target->SetTeam(team);
        target->m_LifeState = lifeState;
        return target;
    }
    // A gun of the first row with nothing spare, in the player's slot 2.
    GunServer* GiveEmptyGun(Player* player, uint16_t word = 0) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        gun->SetItem(0, word);
        gun->m_Spare = 0;
        EXPECT_TRUE(player->GetInventory()->AddItemToSlot(gun, 2));
        return gun;
    }
    // The reports of the level objects (the shell's start makes others).
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match at the very start only, which makes this a
        // prefix test. Texts come out in the order they were reported, so a test with several
        // reporting objects sorts them first.
        for (const auto& error : core().Errors())
            if (error.file.rfind("object\\", 0) == 0) out.push_back(error.text);
        return out;
    }
    // The bind message of the camera, of those sent.
    std::vector<uint8_t> BindOf(const SecurityCamera* camera) {
        // The object is the first thing in a bind message, so a fresh decoder can read it
        // directly. Returns the bytes of the first match, or an empty vector if the camera was not
        // announced, which makes the reads that follow fail.
        for (const auto& sent : Sent(MID_BIND_SECURITYCAM))
            if (standin::MessageDecoder(core(), sent).Object() == camera->m_hObject) return sent.bytes;
        return {};
    }
};

standin::WorldObjectDesc Camera(const std::string& name, const std::string& cameraName, const std::string& team,
                                const std::string& pos = "0 0 0", const std::string& rotation = "0 0 0") {
    return {"SecurityCamera",
            {{"Name", name}, {"CameraName", cameraName}, {"AttachToTeam", team}, {"Pos", pos}, {"Rotation", rotation}}};
}

// The two ways a round's objects are made again: the round's end and a restart.
struct RoundReset {
    const char* name;
    // A plain function pointer suffices because the lambdas below capture nothing. Ending the
    // round goes through a static function and ignores the shell, while a restart needs the shell
    // of the running test, which is passed in as *m_shell.
    void (*reset)(GameServerShell&);
};
const RoundReset kRoundResets[] = {{"the round ended", [](GameServerShell&) { ScenarioMgr::EndRound(); }},
                                   {"the round restarted", [](GameServerShell& shell) { shell.RestartRound(); }}};

// ---------------------------------------------------------------------------
// Security cameras

TEST_F(LevelObjectsTest, CamerasAreNumberedPerWorldAndAnnouncedWithTheirTeamAndName) {
    // Thirteen cameras, one more than the limit of 12: ids run from 0 to 11 and C12 gets -1. C2
    // names a team that does not exist, and the names cover a string resource, a plain text and an
    // empty one.
    WorldDesc world = {TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("C0", "IDS_CAMERA_ACQUIRED", "Blue"),
                       Camera("C1", "Gate", "Red"), Camera("C2", "", "Nobody")};
    for (int i = 3; i < 13; ++i) world.push_back(Camera("C" + std::to_string(i), "", "Blue"));
    // The same world is loaded twice because the numbering is a per-world count. If it carried on
    // from the first load, C0 would not be 0 in the second pass.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Errors are cleared before the load and again after it, which separates two stages: the
        // camera limit is reported while the objects are created, the unknown team in the first
        // update.
        core().ClearErrors();
        Load(world);
        EXPECT_EQ(Named<SecurityCamera>("C0")->GetCameraId(), 0) << "counted from 0 in every world";
        EXPECT_EQ(Named<SecurityCamera>("C11")->GetCameraId(), 11);
        EXPECT_EQ(Named<SecurityCamera>("C12")->GetCameraId(), -1);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"SecurityCamera::OnPrecreate: MAX_SECURITYCAMS (12)\n"});
        core().ClearErrors();
        core().ClearSentMessages();
        engine.ClearSpecialEffects();
        // The first update looks up the teams and sends the announcements. An unknown team is
        // reported but does not hold the camera back, so C2 is among the twelve binds.
        engine.RunFrame(0.01f);
        WatchCommands();
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"SecurityCamera::OnUpdate: Team \"Nobody\" does not exist\n"});
        EXPECT_EQ(Sent(MID_BIND_SECURITYCAM).size(), 12u) << "the thirteenth is never announced";
        EXPECT_FALSE(Named<SecurityCamera>("C12")->IsBound());
    }
    struct Case {
        const char* camera;
        uint8_t id, team, literal;
        std::string name;  // a literal's text
        uint32_t stringId;
    };
    // These cases read what the second pass left behind. Blue and Red go out as 0 and 1, the
    // missing team as 255. An empty name is still sent as a literal, so C2 has the literal byte
    // set and an empty string after it.
    const Case cases[] = {{"C0", 0, 0, 0, "", 1181}, {"C1", 1, 1, 1, "Gate", 0}, {"C2", 2, 255, 1, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        auto* camera = Named<SecurityCamera>(c.camera);
        const std::vector<uint8_t> bytes = BindOf(camera);
        // Each read moves the decoder on, so the calls below must follow the layout: object,
        // camera id, team, literal byte, then either a string or a string id. AtEnd then shows
        // that nothing else was written.
        standin::MessageDecoder bind(core(), bytes);
        EXPECT_EQ(bind.Object(), camera->m_hObject);
        EXPECT_EQ(bind.Byte(), c.id);
        EXPECT_EQ(bind.Byte(), c.team) << "255: no team";
        EXPECT_EQ(bind.Byte(), c.literal);
        if (c.literal) {
            EXPECT_EQ(bind.String(), c.name);
        } else {
            EXPECT_EQ(bind.DWord(), c.stringId) << "a string-resource name goes as its id";
        }
        EXPECT_TRUE(bind.AtEnd());
        // Set by the loop when a record belongs to this camera. Without it a camera that has no
        // special effect would pass, because the comparisons inside the loop would not run.
        bool effect = false;
        for (const auto& record : engine.SpecialEffects()) {
            if (record.object != camera->m_hObject) continue;
            effect = true;
            // The object takes the first 8 bytes of the message and the message id takes the first
            // byte of the effect. Skipping those leaves the same block in both: camera id, team,
            // literal byte and name.
            EXPECT_EQ(std::vector<uint8_t>(record.bytes.begin() + 1, record.bytes.end()),
                      std::vector<uint8_t>(bytes.begin() + 8, bytes.end()))
                << "the same block behind its id, without the object";
            EXPECT_EQ(record.bytes[0], MID_BIND_SECURITYCAM);
        }
        EXPECT_TRUE(effect);
    }
    EXPECT_EQ(Sent(MID_BIND_SECURITYCAM)[0].flags, 131u);
}

TEST_F(LevelObjectsTest, CharactersOfAnotherTeamTakeACameraOverAndARoundResetGivesItBack) {
    Start({TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("Cam", "Gate", "Blue")});
    auto* camera = Named<SecurityCamera>("Cam");
    BlastTarget* red = Character(Vector3(), 1);
    BlastTarget* blue = Character(Vector3(), 0);
    // The take-over message names the player who did it, and 7 is a value that cannot be mistaken
    // for the camera id 0 or the team 1 beside it.
    red->SetPlayerIndex(7);
    Forget();
    engine.ClearSpecialEffects();
    UTIL_TriggerObject(blue->m_hObject, camera->m_hObject);
    UTIL_TriggerObject(nullptr, camera->m_hObject);
    EXPECT_TRUE(core().SentMessages().empty()) << "its own team, or no character";
    UTIL_TriggerObject(red->m_hObject, camera->m_hObject);
    EXPECT_EQ(camera->GetTeam(), 1);
    ASSERT_EQ(Sent(MID_COMMANDEER_SECURITYCAM).size(), 1u);
    // Three bytes: camera id 0, the new team 1 and the player index 7.
    EXPECT_EQ(Sent(MID_COMMANDEER_SECURITYCAM)[0].bytes, (std::vector<uint8_t>{0, 1, 7}));
    EXPECT_TRUE(Sent(MID_BIND_SECURITYCAM).empty()) << "only the camera's own effect is renewed";
    ASSERT_EQ(engine.SpecialEffects().size(), 1u);
    // Byte 0 is the message id and byte 1 the camera id, so the team is byte 2. The effect has to
    // carry the new team, although no bind message went out for the take-over.
    EXPECT_EQ(engine.SpecialEffects()[0].bytes[2], 1) << "the new team";

    Forget();
    // Returns the camera to the team from "AttachToTeam". In contrast to a take-over, the change
    // is told with a bind message.
    SecurityCamera::ResetAll();
    EXPECT_EQ(camera->GetTeam(), 0);
    EXPECT_EQ(Sent(MID_BIND_SECURITYCAM).size(), 1u);

    // Two buffers of 32 characters, and the call is told both limits. It fills both and reports 2.
    // "CameraName" is the property it answers here, while "AttachToTeam" is declined with
    // PLUGIN_NOT_HANDLED.
    char choice[2][32] = {};
    char* strings[] = {choice[0], choice[1]};
    uint32_t count = 0;
    EXPECT_EQ(SecurityCamera::ListStringChoices("CameraName", strings, &count, 2, 32), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(choice[0]).rfind("IDS_CAMERA", 0), 0u);
    EXPECT_EQ(SecurityCamera::ListStringChoices("AttachToTeam", strings, &count, 2, 32), PLUGIN_NOT_HANDLED);
}

// Reached before its first update (in the frame the level made it), a camera
// answers as it does later: a take by the other side stands, its own side's
// trigger is nothing, and a round reset tells its home team.
TEST_F(LevelObjectsTest, ACameraReachedBeforeItsFirstUpdateKeepsWhatWasDone) {
    struct Case {
        const char* name;
        int32_t triggeredBy;  // the character's team; -1: a round reset instead
        int32_t team;         // the camera's team from then on
        size_t takes;
    };
    // Red's trigger changes the team to 1 and sends one take-over. Blue's trigger and the reset
    // leave the team at 0 and send none.
    const Case cases[] = {{"taken by Red", 1, 1, 1}, {"triggered by Blue", 0, 0, 0}, {"reset with the round", -1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load({TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("Cam", "Gate", "Blue")});
        auto* camera = Named<SecurityCamera>("Cam");
        Forget();
        // No frame has run since Load, so the camera has not had its first update when it is
        // reached here. The Frame call below delivers that update, which must not put the home
        // team back over a take-over.
        if (c.triggeredBy >= 0)
            UTIL_TriggerObject(Character(Vector3(), c.triggeredBy)->m_hObject, camera->m_hObject);
        else
            SecurityCamera::ResetAll();
        Frame(0.01f);
        EXPECT_EQ(camera->GetTeam(), c.team);
        EXPECT_EQ(Sent(MID_COMMANDEER_SECURITYCAM).size(), c.takes);
        // The number of bind messages is left open. Whatever is sent must carry the team the
        // camera ends up with, so the object and the camera id are read merely to get to the team
        // byte.
        for (const auto& sent : Sent(MID_BIND_SECURITYCAM)) {
            standin::MessageDecoder bind(core(), sent);
            bind.Object();
            bind.Byte();
            EXPECT_EQ(bind.Byte(), c.team) << "told as it is";
        }
        EXPECT_TRUE(ErrorTexts().empty());
    }
}

TEST_F(LevelObjectsTest, SpectatorsStepThroughTheirTeamsCamerasEveryThirdOfASecond) {
    // The x positions 10, 20 and 30 identify the cameras in the position messages. B stands
    // between Blue's two cameras in the list, so stepping has to pass over it.
    Start({TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("A", "", "Blue", "10 0 0", "0 90 0"),
           Camera("B", "", "Red", "20 0 0"), Camera("C", "", "Blue", "30 0 0")});
    engine.RunFrame(0.01f);
    Player* officer = JoinTeam(9, 0);
    officer->SetTeam(0);
    officer->m_Specialty = Actor::kSpecialtyIntelOfficer;
    Forget();
    for (int step = 0; step < 4; ++step) {
        officer->NextSecurityCamera();
        // The first step shows A. The second comes 0.1 s later and is ignored. After another 0.31
        // s the third step shows C, and 0.31 s after that the fourth wraps round to A, which gives
        // 10, 30, 10.
        engine.RunFrame(step == 0 ? 0.1f : 0.31f);
    }
    std::vector<float> positions;
    for (const auto& sent : SentTo(officer, MID_SET_POSITION)) positions.push_back(standin::MessageDecoder(core(), sent).Vec().x);
    EXPECT_EQ(positions, (std::vector<float>{10, 30, 10})) << "not again within 0.3 s; B is Red's";
    const auto views = SentTo(officer, MID_SET_VIEW);
    ASSERT_EQ(views.size(), 3u);
    standin::MessageDecoder view(core(), views[0]);
    const Vector3 angles = view.Vec();
    // The level gives 90 degrees and the view is sent in radians, hence about 1.5708. The absolute
    // value accepts either sign of the yaw.
    EXPECT_NEAR(std::fabs(angles.y), 1.5707964f, 1e-4f) << "the camera's yaw";
    EXPECT_EQ(angles.z, 0.0f);

    Start({TeamObject(0, "Blue")});
    Player* lone = JoinTeam(9, 0);
    lone->m_Specialty = Actor::kSpecialtyIntelOfficer;
    // Cleared first, so that the 1 checked below must come from NextSecurityCamera. With no camera
    // in the world the officer is sent to a team-mate's eyes instead.
    lone->m_OfficerFlag = 0;
    lone->NextSecurityCamera();
    EXPECT_EQ(lone->m_OfficerFlag, 1) << "no cameras at all";
}

TEST_F(LevelObjectsTest, AWatcherOfACameraTheEnemyTakesGoesOnToHisTeamsNextCamera) {
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t lifeState;
        bool followingMate;
        std::vector<float> moves;  // the x of each position sent after the take-over
    };
    // Both watchers at the cameras go from A to C at x = 30, passing over Red's B. The officer who
    // looks through a team-mate's eyes still has A as his current camera, but he must not be
    // pulled away when it is lost.
    const Case cases[] = {{"officer at the cameras", Actor::kSpecialtyIntelOfficer, 7, false, {30}},
                          {"spectator at the cameras", 8, 8, false, {30}},
                          {"officer in a team-mate's eyes", Actor::kSpecialtyIntelOfficer, 7, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("A", "", "Blue", "10 0 0"),
               Camera("B", "", "Red", "20 0 0"), Camera("C", "", "Blue", "30 0 0")});
        engine.RunFrame(0.01f);
        Player* watcher = JoinTeam(9, 0);
        watcher->SetTeam(0);
        watcher->m_Specialty = c.specialty;
        watcher->m_LifeState = c.lifeState;
        watcher->NextSecurityCamera();
        watcher->m_CameraFlag = 1;
        // Set after NextSecurityCamera, because the step is needed to make A the current camera.
        // The flag then decides whether the officer is treated as looking through A or through a
        // team-mate.
        watcher->m_OfficerFlag = c.followingMate ? 1 : 0;
        ASSERT_EQ(watcher->m_hCurrentCamera, Named<SecurityCamera>("A")->m_hObject);
        BlastTarget* red = Character(Vector3(), 1);
        // Drops the position message that the step to A produced, leaving the moves caused by the
        // take-over. No frame runs in between, so the move to C also shows that the 0.3 s pause
        // between steps does not hold it back.
        Forget();
        UTIL_TriggerObject(red->m_hObject, Named<SecurityCamera>("A")->m_hObject);
        std::vector<float> moves;
        for (const auto& sent : SentTo(watcher, MID_SET_POSITION)) moves.push_back(standin::MessageDecoder(core(), sent).Vec().x);
        EXPECT_EQ(moves, c.moves) << "not left looking through Red's camera";
    }

    // Blue's last camera taken: the spectator goes to the eyes of a living team-mate.
    Start({TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("A", "", "Blue", "10 0 0")});
    engine.RunFrame(0.01f);
    Player* mate = JoinTeam(4, 0);
    // The mate is given a living state and Blue's team, as he is the one the spectator must be
    // handed to once no Blue camera remains.
    mate->SetTeam(0);
    mate->m_LifeState = 3;
    mate->m_Specialty = 0;
    Player* watcher = JoinTeam(9, 0);
    watcher->SetTeam(0);
    watcher->m_LifeState = 8;
    watcher->NextSecurityCamera();
    watcher->m_CameraFlag = 1;
    BlastTarget* red = Character(Vector3(), 1);
    Forget();
    UTIL_TriggerObject(red->m_hObject, Named<SecurityCamera>("A")->m_hObject);
    const auto told = SentTo(watcher, MID_SPECTATOR_STATE);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].bytes, std::vector<uint8_t>{static_cast<uint8_t>(mate->GetPlayerIndex())}) << "the team-mate";
    // The spectator has left the cameras. If the flag stayed at 1, he would still count as a
    // camera watcher while following a team-mate.
    EXPECT_EQ(watcher->m_CameraFlag, 0);
}

// A camera beyond the twelfth is never announced, but it is listed and can be
// taken: a spectator whose side loses it goes on as from any other camera.
TEST_F(LevelObjectsTest, AWatcherOfAnUnannouncedCameraTheEnemyTakesGoesOnToHisTeamsNextCamera) {
    WorldDesc world = {TeamObject(0, "Blue"), TeamObject(1, "Red")};
    // Positions run in tens, so C0 is at 10, Red's C1 at 20 and C11 at 120. C12 is added below at
    // 130. When C12 is lost, x = 20 is the one right answer for Red.
    for (int i = 0; i < 12; ++i)
        world.push_back(Camera("C" + std::to_string(i), "", i == 1 ? "Red" : "Blue", std::to_string(10 * (i + 1)) + " 0 0"));
    world.push_back(Camera("C12", "", "Blue", "130 0 0"));
    Start(world);
    engine.RunFrame(0.01f);
    auto* extra = Named<SecurityCamera>("C12");
    ASSERT_EQ(extra->GetCameraId(), -1);
    BlastTarget* red = Character(Vector3(), 1);
    BlastTarget* blue = Character(Vector3(), 0);
    // Gives the thirteenth camera to Red, so that Red owns C1 and C12. The watcher can then step
    // to C1 first and to C12 second.
    UTIL_TriggerObject(red->m_hObject, extra->m_hObject);
    ASSERT_EQ(extra->GetTeam(), 1);
    red->m_LifeState = 6;  // no team-mate to follow instead

    Player* watcher = JoinTeam(9, 1);
    watcher->SetTeam(1);
    watcher->m_LifeState = watcher->m_PreviousLifeState = 8;
    watcher->m_CameraFlag = 1;
    watcher->NextSecurityCamera();
    // Longer than the 0.3 s pause between steps. Without this frame the second step would be
    // ignored and the watcher would still be at C1.
    engine.RunFrame(0.31f);
    watcher->NextSecurityCamera();
    ASSERT_EQ(watcher->m_hCurrentCamera, extra->m_hObject);
    engine.RunFrame(0.31f);
    Forget();
    // Blue takes the camera back while Red's watcher is on it. Its id is -1, so clients get no
    // take-over message, yet the server must still find the watchers by the camera object and move
    // them to C1.
    UTIL_TriggerObject(blue->m_hObject, extra->m_hObject);
    EXPECT_EQ(extra->GetTeam(), 0);
    EXPECT_TRUE(Sent(MID_COMMANDEER_SECURITYCAM).empty()) << "never announced";
    std::vector<float> moves;
    for (const auto& sent : SentTo(watcher, MID_SET_POSITION)) moves.push_back(standin::MessageDecoder(core(), sent).Vec().x);
    EXPECT_EQ(moves, std::vector<float>{20}) << "not left looking through Blue's camera";
}

// With no camera of his team left, the officer's way back to the cameras (the
// secondary key) keeps him in a team-mate's eyes, not at the enemy's camera.
TEST_F(LevelObjectsTest, AnOfficerWhoseTeamHasNoCameraLeftStaysWithHisTeamMate) {
    Start({TeamObject(0, "Blue"), TeamObject(1, "Red"), Camera("A", "", "Blue", "10 0 0")});
    engine.RunFrame(0.01f);
    Player* mate = JoinTeam(4, 0);
    mate->SetTeam(0);
    mate->m_LifeState = 3;
    mate->m_Specialty = 0;
    Player* officer = JoinTeam(9, 0);
    officer->SetTeam(0);
    officer->m_Specialty = Actor::kSpecialtyIntelOfficer;
    officer->m_LifeState = 3;
    officer->NextSecurityCamera();
    BlastTarget* red = Character(Vector3(), 1);
    // Red takes Blue's one camera, which moves the officer to his team-mate's eyes. The assertion
    // below confirms this starting point before the key press is tried.
    UTIL_TriggerObject(red->m_hObject, Named<SecurityCamera>("A")->m_hObject);
    ASSERT_EQ(officer->m_OfficerFlag, 1) << "the team-mate's eyes after the take-over";

    Forget();
    // Stands in for the key press: the flag is set by hand and ProcessCommands acts on it. Both
    // results matter, the flag staying at 1 and no position being sent, since either alone could
    // hide a jump to Red's camera.
    officer->m_CommandFlags = 0x10000;
    officer->ProcessCommands();
    EXPECT_EQ(officer->m_OfficerFlag, 1) << "not back at Red's camera";
    EXPECT_TRUE(SentTo(officer, MID_SET_POSITION).empty());
}

TEST_F(LevelObjectsTest, AnOfficerKeepsHisTeamsCamerasAfterARoundReset) {
    for (const RoundReset& test : kRoundResets) {
        SCOPED_TRACE(test.name);
        Start({TeamObject(0, "Blue"), Camera("A", "", "Blue", "10 0 0")});
        engine.RunFrame(0.01f);
        Player* officer = JoinTeam(9, 0);
        officer->SetTeam(0);
        officer->m_Specialty = Actor::kSpecialtyIntelOfficer;
        test.reset(*m_shell);
        // Half a second of game time, more than the pause between camera steps, and it gives the
        // objects an update after the reset before the officer asks for a camera.
        engine.RunFrame(0.5f);
        // Cleared after the reset and its frame, so the check below measures what
        // NextSecurityCamera decides. It would be 1 if the reset had left the officer's team
        // without a camera.
        officer->m_OfficerFlag = 0;
        Forget();
        officer->NextSecurityCamera();
        engine.RunFrame(0.1f);
        EXPECT_EQ(officer->m_OfficerFlag, 0) << "cameras to show";
        const auto sent = SentTo(officer, MID_SET_POSITION);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Vec().x, 10.0f);
    }
}

// ---------------------------------------------------------------------------
// No-hostage zones

TEST_F(LevelObjectsTest, AnInactiveZoneTurnsNobodyBack) {
    Start({TeamObject(0, "Blue"),
           {"NoHostageZone", {{"Name", "Pen"}, {"Pos", "0 0 0"}, {"Active", "0"}}},
           {"NoHostageZone", {{"Name", "Gate"}, {"Pos", "50 0 0"}}}});
    // "Gate" leaves "Active" unset and is active by default, which makes it the zone that turns
    // hostages back. "Pen" is switched off in the level, so hostages may pass through it.
    auto* closed = Named<NoHostageZone>("Gate");
    auto* open = Named<NoHostageZone>("Pen");
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->IsActive());
    EXPECT_FALSE(open->IsActive());
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(closed->m_hObject, &info));
    // Comparing the masked value with the whole mask requires both bits to be set. A test for
    // non-zero would pass with one of them.
    EXPECT_EQ(info.flags0 & 0x10001u, 0x10001u);
    EXPECT_EQ(info.deactivationMode, 1u);
    EXPECT_EQ(info.type, 9u);
    EXPECT_EQ(closed->m_BoxMin, closed->m_BoxMax - Vector3()) << "a box of no size here";

    Player* leader = JoinTeam(5, 0);
    leader->m_LifeState = 3;
    BlastTarget* hostage = Character(Vector3(), 0);
    hostage->m_AiKind = AITYPE_HOSTAGE;
    hostage->m_hLeader = leader->m_hObject;
    // The leader's touch finds his hostages through this list, so a hostage that is merely created
    // and given a leader would go unnoticed.
    ObjectLists::AddPlayer(hostage);
    // The touch is delivered to the leader with the zone as the other object, because the player
    // is the one who turns his hostages back. The inactive zone goes first, so the count of 1
    // afterwards belongs to "Gate" alone.
    leader->OnTouch(open->m_hObject, 0);
    EXPECT_EQ(hostage->m_Refusals, 0);
    leader->OnTouch(closed->m_hObject, 0);
    EXPECT_EQ(hostage->m_Refusals, 1);
    // The list is reached through static functions and is not part of this fixture, so the hostage
    // is taken out before the test ends and his object goes away.
    ObjectLists::RemovePlayer(hostage);
}

// ---------------------------------------------------------------------------
// Ammunition boxes

TEST_F(LevelObjectsTest, ABoxAddsOneClipWhileTheSpareStaysBelowANewGunsReserve) {
    Start({TeamObject(0, "Blue"),
           {"AmmoBox", {{"Name", "Box"}, {"TM_Use", "1"}, {"Trigger", "Light"}}},
           {"KnTriggerCounter", {{"Name", "Light"}}}});
    engine.RunFrame(0.01f);
    auto* box = Named<AmmoBox>("Box");
    auto* light = Named<TriggerCounter>("Light");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(core().Errors().empty());
    EXPECT_EQ(box->m_hTarget, light->m_hObject);
    EXPECT_NE(engine.GetObjectUserFlags(box->m_hObject) & UF_USABLE, 0u) << "TM_Use";

    struct Case {
        uint16_t word;
        std::vector<int32_t> spares;
    };
    // Without an attachment a clip is 19 rounds: 0 becomes 19, then 38, and the third use adds
    // nothing because the limit has been reached. Magazine A makes the clip 31, hence 31, 62, 62.
    // Magazine B leaves the numbers as they are without one.
    for (const Case& c : {Case{0, {19, 38, 38}}, Case{kAttachMagazineA, {31, 62, 62}}, Case{kAttachMagazineB, {19, 38, 38}}}) {
        SCOPED_TRACE(c.word);
        ClientHandle client = nullptr;
        Player* player = Join(20 + c.word, "Gunner", &client);
        GunServer* gun = GiveEmptyGun(player, c.word);
        // The light is shared by the three cases, so its count starts again with each new player.
        light->m_Triggers = 0;
        Forget();
        std::vector<int32_t> spares;
        for (int i = 0; i < 3; ++i) {
            UTIL_ActivateObject(player->m_hObject, box->m_hObject);
            spares.push_back(gun->m_Spare);
        }
        EXPECT_EQ(spares, c.spares);
        // Three uses but two refills. The client, on the other hand, is told about all three, as
        // the message count below shows.
        EXPECT_EQ(light->m_Triggers, 2) << "only a refill triggers the target";
        const auto told = core().SentTo(client, MID_AMMOBOX_REFILL);
        ASSERT_EQ(told.size(), 3u) << "also when nothing was refilled";
        EXPECT_EQ(told[0].bytes, std::vector<uint8_t>{7});
        EXPECT_EQ(told[0].flags, 0x80u);
    }
}

TEST_F(LevelObjectsTest, ABoxServesItsSlotsOnlyAndTellsNoClientOfABot) {
    Start({TeamObject(0, "Blue"),
           {"AmmoBox", {{"Name", "Box"}, {"Primary", "0"}, {"Secondary", "0"}, {"TM_ActorTouch", "1"}}}});
    engine.RunFrame(0.01f);
    auto* box = Named<AmmoBox>("Box");
    ClientHandle client = nullptr;
    Player* player = Join(30, "Gunner", &client);
    player->m_LifeState = 3;
    ObjectCreateRecord record;
    // Indexed by slot number, so guns[1] stays null and is not used. Both guns start with no spare
    // rounds and differ in their slot, which leaves the box's slot settings as the reason for a
    // different result.
    GunServer* guns[3] = {};
    for (int slot : {0, 2}) {
        guns[slot] = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        guns[slot]->SetItem(slot == 0 ? 21 : 0, 0);
        guns[slot]->m_Spare = 0;
        ASSERT_TRUE(player->GetInventory()->AddItemToSlot(guns[slot], slot));
    }
    Forget();
    box->OnTouch(player->m_hObject, 0);  // the engine's touch reaches the box
    EXPECT_EQ(guns[0]->m_Spare, 0) << "primary off";
    EXPECT_EQ(guns[2]->m_Spare, 19);
    ASSERT_EQ(core().SentTo(client, MID_AMMOBOX_REFILL).size(), 1u);
    EXPECT_EQ(core().SentTo(client, MID_AMMOBOX_REFILL)[0].bytes, std::vector<uint8_t>{1});
    // The spare count is 19 and a second clip would make it 38, so an unchanged 19 shows that the
    // box ignored the use. This box was given "TM_ActorTouch" alone.
    UTIL_ActivateObject(player->m_hObject, box->m_hObject);
    EXPECT_EQ(guns[2]->m_Spare, 19) << "no TM_Use";

    Forget();
    BlastTarget* bot = Character(Vector3(), 0);
    // Called on the box directly with a character that is no Player, then with no object at all.
    // Both must pass without a message, as neither has a client to send it to.
    box->OnTrigger(bot->m_hObject);
    box->OnTrigger(nullptr);
    EXPECT_TRUE(core().SentMessages().empty()) << "a bot has no client: nothing is sent";
}

TEST_F(LevelObjectsTest, ABoxReportsAMissingOrAmbiguousTarget) {
    Load({{"AmmoBox", {{"Name", "Box1"}, {"Trigger", "Nowhere"}}},
          {"AmmoBox", {{"Name", "Box2"}, {"Trigger", "Twin"}}},
          {"KnTriggerCounter", {{"Name", "Twin"}}},
          {"KnTriggerCounter", {{"Name", "Twin"}}}});
    core().ClearErrors();
    engine.RunFrame(0.01f);
    std::vector<std::pair<int, std::string>> reports;
    for (const auto& error : core().Errors())
        if (error.file == "object\\AmmoBox") reports.emplace_back(error.line, error.text);
    // The box that updates first reports first. Sorting makes the comparison independent of that
    // order.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::pair<int, std::string>>{
                           {96, "AmmoBox::OnUpdate: The object Box1 couldn't find the target named Nowhere.\n"},
                           {100, "AmmoBox::OnUpdate: The object Box2 found multiple targets named Twin.\nOnly one is "
                                 "supported.\n"}}));
    EXPECT_NE(Named<AmmoBox>("Box2")->m_hTarget, nullptr) << "the first is used";
}

// A box used before its first update (made in the frame an object updated
// earlier uses it) still triggers its target, looked up once.
TEST_F(LevelObjectsTest, ABoxUsedBeforeItsFirstUpdateTriggersItsTarget) {
    Start({TeamObject(0, "Blue"), {"KnTriggerCounter", {{"Name", "Light"}}}});
    engine.RunFrame(0.01f);
    ClientHandle client = nullptr;
    Player* player = Join(50, "Gunner", &client);
    GunServer* gun = GiveEmptyGun(player);
    auto* light = Named<TriggerCounter>("Light");
    core().ClearErrors();
    // Created in the running world with no frame before it is used, so the use itself has to look
    // up "Light". If the lookup waited for the first update, the gun would be filled but the light
    // would not be triggered.
    const ObjectHandle box = engine.CreateWorldObject({"AmmoBox", {{"Name", "Box"}, {"TM_Use", "1"}, {"Trigger", "Light"}}});
    UTIL_ActivateObject(player->m_hObject, box);
    EXPECT_EQ(gun->m_Spare, 19);
    EXPECT_EQ(light->m_Triggers, 1);
    // Now the regular first update runs. It must keep the target already found and report nothing.
    engine.RunFrame(0.01f);
    EXPECT_EQ(Named<AmmoBox>("Box")->m_hTarget, light->m_hObject);
    EXPECT_TRUE(ErrorTexts().empty());
}

// The box outlives a round reset; a target that the reset makes again is
// still the one it triggers.
TEST_F(LevelObjectsTest, ABoxTriggersItsTargetMadeAgainByARoundReset) {
    Start({TeamObject(0, "Blue"),
           {"AmmoBox", {{"Name", "Box"}, {"TM_Use", "1"}, {"Trigger", "Light"}}},
           {"KnRoundCounter", {{"Name", "Light"}}}});
    engine.RunFrame(0.01f);
    auto* box = Named<AmmoBox>("Box");
    ASSERT_NE(box, nullptr);
    ClientHandle client = nullptr;
    Player* player = Join(50, "Gunner", &client);
    GunServer* gun = GiveEmptyGun(player);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Looked up in each pass because EndRound replaces the counter. The new one starts at 0,
        // so 1 is right in both rounds, and a pointer kept from the first round must not be used
        // in the second.
        auto* light = Named<TriggerCounter>("Light");
        ASSERT_NE(light, nullptr);
        gun->m_Spare = 0;
        core().ClearErrors();
        UTIL_ActivateObject(player->m_hObject, box->m_hObject);
        EXPECT_EQ(gun->m_Spare, 19);
        EXPECT_EQ(light->m_Triggers, 1);
        EXPECT_TRUE(ErrorTexts().empty()) << "a target found again is no news";
        // No frame follows before the next use, so the box cannot count on an update to refresh
        // its target and has to find the new object when it is used.
        ScenarioMgr::EndRound();
        ASSERT_EQ(Named<AmmoBox>("Box"), box) << "the box itself stays";
    }
}

// A box without a "Trigger" passes nothing on: the level's unnamed objects are no target.
TEST_F(LevelObjectsTest, ABoxWithoutATriggerNameTriggersNothing) {
    Start({TeamObject(0, "Blue"),
           {"AmmoBox", {{"Name", "Box"}, {"TM_Use", "1"}}},
           {"KnTriggerCounter", {}},
           {"KnTriggerCounter", {}}});
    core().ClearErrors();
    engine.RunFrame(0.01f);
    auto* box = Named<AmmoBox>("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_hTarget, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());

    ClientHandle client = nullptr;
    Player* player = Join(40, "Gunner", &client);
    GunServer* gun = GiveEmptyGun(player);
    UTIL_ActivateObject(player->m_hObject, box->m_hObject);
    EXPECT_EQ(gun->m_Spare, 19);
    ObjectHandle unnamed[4] = {};
    // The lookup can also return unnamed objects of other classes, so the cast below picks out the
    // counters among them.
    const uint32_t count = engine.FindNamedObjects("", unnamed, 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (auto* counter = dynamic_cast<TriggerCounter*>(engine.HandleToObject(unnamed[i]))) {
            EXPECT_EQ(counter->m_Triggers, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Damage radii

standin::WorldObjectDesc Blast(const std::string& name, const std::string& extra = "") {
    standin::WorldObjectDesc d{"DamageRadius", {{"Name", name}, {"Pos", "0 0 0"}}};
    if (!extra.empty()) {
        const size_t blank = extra.find(' ');
        d.properties.emplace_back(extra.substr(0, blank), extra.substr(blank + 1));
    }
    return d;
}

TEST_F(LevelObjectsTest, ABlastDamagesAndPushesByDistance) {
    Start({TeamObject(1, "Red"), Blast("Boom")});
    engine.RunFrame(0.01f);
    auto* blast = Named<DamageRadius>("Boom");
    struct Case {
        float distance;
        int64_t damage;  // -1: not damaged
        float speed;     // -1: not pushed
    };
    // With the defaults of 1000 damage and a radius of 400, damage falls off evenly: at 100 it is
    // 1000 * (1 - 100 / 400) = 750. At 400 it is 0 but is still delivered, while at 401 nothing
    // arrives. At the centre damage is full, but there is no direction to push in.
    const Case cases[] = {{100, 750, 1425}, {400, 0, 0}, {401, -1, -1}, {0, 1000, 0}};
    std::vector<BlastCrate*> crates;
    for (const Case& c : cases)
        crates.push_back(Make<BlastCrate>("KnBlastCrate", Vector3(0, 0, c.distance), UF_DAMAGEABLE, kGravity));
    // Two controls off the line of the other crates. Without gravity the damage at 100 is the same
    // 750, and without UF_DAMAGEABLE a crate only 50 away gets none.
    auto* noGravity = Make<BlastCrate>("KnBlastCrate", Vector3(100, 0, 0), UF_DAMAGEABLE);
    auto* notDamageable = Make<BlastCrate>("KnBlastCrate", Vector3(50, 0, 0), 0, kGravity);
    Forget();
    blast->OnTrigger(nullptr);
    for (size_t i = 0; i < crates.size(); ++i) {
        SCOPED_TRACE(cases[i].distance);
        EXPECT_EQ(crates[i]->m_Amount, cases[i].damage);
        if (cases[i].damage >= 0) {
            EXPECT_EQ(crates[i]->m_Kind, 2);
            EXPECT_EQ(crates[i]->m_Source, 131u);
        }
        standin::ObjectInfo info;
        core().Inspect(crates[i]->m_hObject, &info);
        if (cases[i].speed >= 0) {
            EXPECT_NEAR(info.velocity.z, cases[i].speed, 0.5f);
        }
    }
    EXPECT_EQ(noGravity->m_Amount, 750);
    EXPECT_EQ(notDamageable->m_Amount, -1);
    const auto shakes = Sent(MID_CAMERA_SHAKE);
    ASSERT_EQ(shakes.size(), 1u);
    // Read in the order it was written: the position, the radius as a word, then the strength as a
    // byte. Skipping a read would shift the ones after it.
    standin::MessageDecoder shake(core(), shakes[0]);
    EXPECT_EQ(shake.VecC(), Vector3());
    EXPECT_EQ(shake.Word(), 400);
    EXPECT_EQ(shake.Byte(), 127) << "CameraShake 50";
    EXPECT_EQ(shakes[0].flags, 1u);
}

// A real that is no number, or no finite one, leaves the property at its default.
TEST_F(LevelObjectsTest, ABlastRealThatIsNoNumberKeepsItsDefault) {
    // Each blast spoils one property. 1e39 is written as an ordinary number but lies beyond the
    // range of a float, about 3.4e38, so it would turn into infinity. All four fields are checked
    // on every blast, so a bad value must not disturb its neighbours either.
    Start({TeamObject(1, "Red"), Blast("A", "Damage nan"), Blast("B", "DamageRadius inf"),
           Blast("C", "ConcussionRadius -inf"), Blast("D", "TeamDamageScale nan"), Blast("E", "Damage 1e39")});
    engine.RunFrame(0.01f);
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        SCOPED_TRACE(name);
        auto* blast = Named<DamageRadius>(name);
        ASSERT_NE(blast, nullptr);
        EXPECT_EQ(blast->m_Damage, 1000.0f);
        EXPECT_EQ(blast->m_DamageRadius, 400.0f);
        EXPECT_EQ(blast->m_ConcussionRadius, 400.0f);
        EXPECT_EQ(blast->m_TeamDamageScale, 1.0f);
    }
}

TEST_F(LevelObjectsTest, ShakesAreHeldToAByteAndZeroRadiiDamageOrPushNothing) {
    struct Case {
        const char* property;
        int shakeByte;
        int64_t damage;
        float speed;
    };
    // Strengths of 50 and 100 give 127 and 254; 200 would overflow the byte and is held at 255,
    // and -5 is held at 0 instead of wrapping round. A damage radius of 0 stops the damage and
    // leaves the push, but a concussion radius of 0 or less stops both.
    const Case cases[] = {
        {"CameraShake 100", 254, 750, 1425},  {"CameraShake 200", 255, 750, 1425},
        {"CameraShake -5", 0, 750, 1425},     {"DamageRadius 0", 127, -1, 1425},
        {"ConcussionRadius 0", 127, -1, 0},   {"ConcussionRadius -10", 127, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        Start({Blast("Boom", c.property)});
        engine.RunFrame(0.01f);
        auto* crate = Make<BlastCrate>("KnBlastCrate", Vector3(0, 0, 100), UF_DAMAGEABLE, kGravity);
        Forget();
        Named<DamageRadius>("Boom")->OnTrigger(nullptr);
        // at() throws when no shake was sent, which googletest reports as a failure, whereas an
        // index would read past the end of an empty list.
        standin::MessageDecoder shake(core(), Sent(MID_CAMERA_SHAKE).at(0));
        shake.VecC();
        shake.Word();
        EXPECT_EQ(shake.Byte(), c.shakeByte);
        EXPECT_EQ(crate->m_Amount, c.damage);
        standin::ObjectInfo info;
        core().Inspect(crate->m_hObject, &info);
        EXPECT_NEAR(info.velocity.z, c.speed, 0.5f);
        // Scaling by distance over a radius of zero could give infinity or NaN, and such a
        // velocity must not reach the object.
        EXPECT_TRUE(std::isfinite(info.velocity.z));
    }
}

TEST_F(LevelObjectsTest, TeamMembersTakeScaledDamageAndOnlyLivingCharactersTakePart) {
    // Four ways to fill "Team": left out, a real team, an unknown name, and the name of something
    // that is no team. The last two both leave m_TeamId at -1 but are reported with different
    // texts.
    Load({TeamObject(1, "Red"), Blast("Boom", "TeamDamageScale 0"), Blast("Named", "Team Red"),
          Blast("Lost", "Team Nowhere"), Blast("Crate", "Team Box"), {"KnBlastCrate", {{"Name", "Box"}}}});
    core().ClearErrors();
    engine.RunFrame(0.01f);
    EXPECT_EQ(Named<DamageRadius>("Named")->m_TeamId, 1);
    EXPECT_EQ(Named<DamageRadius>("Boom")->m_TeamId, -1);
    EXPECT_EQ(Named<DamageRadius>("Crate")->m_TeamId, -1);
    std::vector<std::string> reports = ErrorTexts();
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "DamageRadius::OnUpdate: The object Crate has non-Team argument Box.\n",
                           "DamageRadius::OnUpdate: The object Lost couldn't find the team named Nowhere.\n"}));

    auto* scaled = Named<DamageRadius>("Named");
    // Set on the object directly because Blast takes one extra property, and here that is the
    // team.
    scaled->m_TeamDamageScale = 0.0f;
    // Everyone stands 100 from the blast in a different direction, so unscaled damage is 750 for
    // each and no one is in another's way. A member's hit is scaled to 0 but still delivered, and
    // he is still pushed.
    BlastTarget* member = Character(Vector3(0, 0, 100), 1);
    BlastTarget* other = Character(Vector3(100, 0, 0), 0);
    BlastTarget* down = Character(Vector3(0, 0, -100), 1, 4);
    auto* crate = Make<BlastCrate>("KnBlastCrate", Vector3(-100, 0, 0), UF_DAMAGEABLE);
    scaled->OnTrigger(nullptr);
    EXPECT_EQ(member->m_Amount, 0);
    EXPECT_EQ(other->m_Amount, 750);
    EXPECT_EQ(crate->m_Amount, 750);
    EXPECT_EQ(down->m_Amount, -1) << "incapacitated";
    EXPECT_TRUE(member->IsPushed());
    EXPECT_FALSE(down->IsPushed());
    standin::ObjectInfo info;
    core().Inspect(down->m_hObject, &info);
    EXPECT_EQ(info.velocity, Vector3());
}

// A trigger before the blast's first update (an object updated earlier in the
// same frame) still scales the named team's damage; the team is looked up once.
TEST_F(LevelObjectsTest, ABlastTriggeredBeforeItsFirstUpdateScalesTheTeam) {
    Load({TeamObject(1, "Red"), Blast("Named", "Team Red")});
    core().ClearErrors();
    auto* scaled = Named<DamageRadius>("Named");
    scaled->m_TeamDamageScale = 0.0f;
    BlastTarget* member = Character(Vector3(0, 0, 100), 1);
    BlastTarget* other = Character(Vector3(100, 0, 0), 0);
    // No frame has run since Load, so the blast must resolve "Red" at this moment. If it still had
    // no team, the member would take 750 like the other character.
    scaled->OnTrigger(nullptr);
    EXPECT_EQ(member->m_Amount, 0);
    EXPECT_EQ(other->m_Amount, 750);
    engine.RunFrame(0.01f);
    EXPECT_EQ(scaled->m_TeamId, 1);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

TEST_F(LevelObjectsTest, WallsShelterObjectsButNotCharactersSeenBesideThemOrTheTargetItself) {
    Start({Blast("Boom")});
    engine.RunFrame(0.01f);
    core().AddBox(Vector3(-5, -50, 40), Vector3(5, 50, 60));  // a pillar on the line to z = 100
    auto* crate = Make<BlastCrate>("KnBlastCrate", Vector3(0, 0, 100), UF_DAMAGEABLE);
    BlastTarget* character = Character(Vector3(0, 0, 100), 0);
    // Gives him a width of 16 to either side. The line from the blast to his side at x = 16 is at
    // x = 6.4 when it reaches the pillar at z = 40, clear of its edge at x = 5. The crate has no
    // such width and stays hidden.
    g_pEnginePhysics->SetObjectDims(character->m_hObject, Vector3(16, 40, 16));
    character->m_EyePosition = Vector3(0, 0, 100);  // behind the pillar too
    // OF_RAY_HIT makes this crate stop the blast's own test line at its near face. That hit must
    // count as reaching the target and not as an obstacle in front of it.
    auto* solid = Make<BlastCrate>("KnBlastCrate", Vector3(100, 0, 0), UF_DAMAGEABLE, OF_RAY_HIT);
    g_pEnginePhysics->SetObjectDims(solid->m_hObject, Vector3(10, 10, 10));
    Named<DamageRadius>("Boom")->OnTrigger(nullptr);
    EXPECT_EQ(crate->m_Amount, -1) << "behind the pillar";
    EXPECT_EQ(character->m_Amount, 750) << "its side shows past the pillar";
    EXPECT_EQ(solid->m_Amount, 750) << "the segment meets the target itself";
}

// A model whose collision boxes stand for it is seen through them; a box of
// another model still shelters what lies behind it.
TEST_F(LevelObjectsTest, ABlastSeesAModelThroughItsOwnCollisionBox) {
    Start({Blast("Boom")});
    engine.RunFrame(0.01f);
    auto* crate = Make<BlastCrate>("KnBlastCrate", Vector3(0, 0, 100), UF_DAMAGEABLE);
    auto* far = Make<BlastCrate>("KnBlastCrate", Vector3(100, 0, 0), UF_DAMAGEABLE);
    // Solid boxes of the crate: one around it, one on the line to the other crate.
    for (const Vector3& at : {Vector3(0, 0, 100), Vector3(50, 0, 0)}) {
        auto* box = Make<ModelCollisionBox>("KnBlastBox", at, UF_COLLISION_BOX | UF_SOLID_MODEL, OF_RAY_HIT);
        ASSERT_NE(box, nullptr);
        g_pEnginePhysics->SetObjectDims(box->m_hObject, Vector3(10, 10, 10));
        box->m_Solid = 1;
        box->m_hParent = crate->m_hObject;
    }
    Named<DamageRadius>("Boom")->OnTrigger(nullptr);
    EXPECT_EQ(crate->m_Amount, 750) << "its own box stands for it";
    EXPECT_EQ(far->m_Amount, -1) << "behind the crate's box";
}

// ---------------------------------------------------------------------------
// Counters and trigger volumes: kept through a round reset, started afresh

// A round reset leaves the counter in the world but starts its count again:
// the triggers of the last round do not bring the next round's firing closer.
TEST_F(LevelObjectsTest, ARoundResetStartsACounterCountingAgain) {
    for (const RoundReset& test : kRoundResets) {
        SCOPED_TRACE(test.name);
        Start({TeamObject(0, "Blue"),
               {"Counter", {{"Name", "Tally"}, {"Limit", "3"}, {"Target", "Gate"}}},
               {"KnTriggerCounter", {{"Name", "Gate"}}}});
        auto* counter = Named<Counter>("Tally");
        auto* gate = Named<TriggerCounter>("Gate");
        ASSERT_NE(counter, nullptr);
        ASSERT_NE(gate, nullptr);
        UTIL_TriggerObject(nullptr, counter->m_hObject);
        // Two triggers before the reset and two after make four, one more than the limit of 3. The
        // gate would have fired by then if the old count were kept, so 0 followed by 1 on the next
        // trigger proves the fresh start.
        UTIL_TriggerObject(nullptr, counter->m_hObject);
        test.reset(*m_shell);
        ASSERT_EQ(Named<Counter>("Tally"), counter) << "the counter itself stays";
        UTIL_TriggerObject(nullptr, counter->m_hObject);
        UTIL_TriggerObject(nullptr, counter->m_hObject);
        EXPECT_EQ(gate->m_Triggers, 0) << "two triggers of the new round";
        UTIL_TriggerObject(nullptr, counter->m_hObject);
        EXPECT_EQ(gate->m_Triggers, 1);
    }
}


// A trigger volume switched off, one holding a delayed firing, one behind a
// long retrigger pause and a damage volume switched off all start the next
// round as the level made them.
TEST_F(LevelObjectsTest, ARoundResetPutsTriggerAndDamageVolumesBackAsTheLevelMadeThem) {
    const char* const volumes[] = {"Shut", "Late", "Once"};
    for (const RoundReset& test : kRoundResets) {
        SCOPED_TRACE(test.name);
        Start({TeamObject(0, "Blue"),
               {"Trigger", {{"Name", "Shut"}, {"RetrigDelay", "0"}, {"Target", "ShutGate"}}},
               {"Trigger", {{"Name", "Late"}, {"RetrigDelay", "0"}, {"TrigDelay", "2"}, {"Target", "LateGate"}}},
               {"Trigger", {{"Name", "Once"}, {"RetrigDelay", "1000"}, {"Target", "OnceGate"}}},
               {"KnTriggerCounter", {{"Name", "ShutGate"}}},
               {"KnTriggerCounter", {{"Name", "LateGate"}}},
               {"KnTriggerCounter", {{"Name", "OnceGate"}}},
               {"Damage", {{"Name", "Burn"}}}});
        // Kept as a handle and used again after the reset, which works because the damage volume
        // stays in the world and has its state put back.
        const ObjectHandle burn = Named<Damage>("Burn")->m_hObject;
        UTIL_TriggerObject(nullptr, burn);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(burn, &info));
        ASSERT_EQ(info.flags0 & OF_TOUCH_NOTIFY, 0u) << "switched off";
        SendObjectOrder(nullptr, Named<Trigger>("Shut")->m_hObject, MID_SET_ACTIVE, 0,
                        [](EngineMessage* m) { m->WriteByte(1); });
        // Starts the 2 s delay and leaves it pending when the round is reset, whereas "Once" fires
        // at once and enters its pause of 1000 s.
        UTIL_TriggerObject(nullptr, Named<Trigger>("Late")->m_hObject);
        UTIL_TriggerObject(nullptr, Named<Trigger>("Once")->m_hObject);
        ASSERT_EQ(Named<TriggerCounter>("OnceGate")->m_Triggers, 1);
        test.reset(*m_shell);
        // 30 frames of 0.1 s make 3 s, past the 2 s delay of "Late". A firing left over from the
        // old round would have arrived by now.
        for (int i = 0; i < 30; ++i) engine.RunFrame(0.1f);
        EXPECT_EQ(Named<TriggerCounter>("LateGate")->m_Triggers, 0) << "the last round's firing is not carried over";
        ASSERT_TRUE(core().Inspect(burn, &info));
        EXPECT_NE(info.flags0 & OF_TOUCH_NOTIFY, 0u) << "the damage volume is on again";
        for (const char* name : volumes) {
            SCOPED_TRACE(name);
            auto* gate = Named<TriggerCounter>((std::string(name) + "Gate").c_str());
            // The gates outlive the reset and "OnceGate" already stands at 1, so the check is for
            // one more than before. The 3 s that follow cover the delay of "Late" but are far
            // short of the 1000 s pause, which the reset must therefore have ended.
            const int before = gate->m_Triggers;
            UTIL_TriggerObject(nullptr, Named<Trigger>(name)->m_hObject);
            for (int i = 0; i < 30; ++i) engine.RunFrame(0.1f);
            EXPECT_EQ(gate->m_Triggers, before + 1);
        }
    }
}

// Sprites and vortices stay in the world through a round reset (a light is
// made again): each starts the next round shown or hidden, running or still,
// as the level made it, with its retrigger gate open.
TEST_F(LevelObjectsTest, ARoundResetPutsSpritesAndVorticesBackAsTheLevelMadeThem) {
    struct Pull {
        const char* name;
        const char* pos;
        bool pulls;  // in the new round, untouched
    };
    // The vortices stand 1000 apart with a radius of 100, so one cannot act on another's
    // character. "Spin" starts off and "Storm" starts running, while "Gust" waits for a trigger.
    const Pull pulls[] = {{"Spin", "0 0 0", false}, {"Storm", "1000 0 0", true}, {"Gust", "2000 0 0", false}};
    for (const RoundReset& test : kRoundResets) {
        SCOPED_TRACE(test.name);
        Start({TeamObject(0, "Blue"),
               {"Vortex", {{"Name", "Spin"}, {"Pos", "0 0 0"}, {"Radius", "100"}, {"Continuous", "1"}, {"StartOff", "1"}}},
               {"Vortex", {{"Name", "Storm"}, {"Pos", "1000 0 0"}, {"Radius", "100"}, {"Continuous", "1"}}},
               {"Vortex",
                {{"Name", "Gust"}, {"Pos", "2000 0 0"}, {"Radius", "100"}, {"Duration", "1000"}, {"RetrigDelay", "1000"}}},
               {"Shaker", {{"Name", "Quake"}, {"Pos", "3000 0 0"}, {"Radius", "100"}, {"RetrigDelay", "1000"}}},
               {"Sprite", {{"Name", "Glow"}}},
               {"Sprite", {{"Name", "Sign"}, {"Visible", "0"}, {"RetrigDelay", "1000"}}}});
        // Puts everything in the opposite state before the reset: "Spin" and "Gust" start, "Storm"
        // stops, "Glow" hides and "Sign" shows. Objects left as they were would then fail the
        // checks below.
        for (const Pull& pull : pulls) UTIL_TriggerObject(nullptr, Named<Vortex>(pull.name)->m_hObject);
        UTIL_TriggerObject(nullptr, Named<Shaker>("Quake")->m_hObject);
        for (const char* sprite : {"Glow", "Sign"}) UTIL_TriggerObject(nullptr, Named<Sprite>(sprite)->m_hObject);
        test.reset(*m_shell);
        std::vector<BlastTarget*> pulled;
        for (const Pull& pull : pulls) {
            Vector3 centre;
            g_pEngine->GetObjectPos(Named<Vortex>(pull.name)->m_hObject, &centre);
            // Placed after the reset and 50 along x from the centre, inside the radius. A pull
            // towards the centre gives a negative x velocity, so its sign tells whether the vortex
            // runs in the new round.
            pulled.push_back(Character(centre + Vector3(50.0f, 0.0f, 0.0f), 0));
        }
        for (int i = 0; i < 3; ++i) engine.RunFrame(0.1f);
        for (size_t i = 0; i < std::size(pulls); ++i) {
            SCOPED_TRACE(pulls[i].name);
            Vector3 velocity;
            engine.Physics()->GetVelocity(pulled[i]->m_hObject, &velocity);
            EXPECT_EQ(velocity.x < 0.0f, pulls[i].pulls);
        }
        auto visible = [&](const char* name) {
            uint32_t flags = 0;
            g_pEngineCommon->GetObjectFlags(Named<Sprite>(name)->m_hObject, 0, &flags);
            return (flags & OF_VISIBLE) != 0;
        };
        EXPECT_TRUE(visible("Glow"));
        EXPECT_FALSE(visible("Sign"));
        // The last round's retrigger pauses are over.
        UTIL_TriggerObject(nullptr, Named<Sprite>("Sign")->m_hObject);
        EXPECT_TRUE(visible("Sign"));
        UTIL_TriggerObject(nullptr, Named<Vortex>("Gust")->m_hObject);
        for (int i = 0; i < 2; ++i) engine.RunFrame(0.1f);
        Vector3 velocity;
        engine.Physics()->GetVelocity(pulled[2]->m_hObject, &velocity);
        EXPECT_LT(velocity.x, 0.0f) << "Gust";
        BlastTarget* shaken = Character(Vector3(3050.0f, 0.0f, 0.0f), 0);
        UTIL_TriggerObject(nullptr, Named<Shaker>("Quake")->m_hObject);
        EXPECT_EQ(shaken->m_Shakes, 1);
        pulled.push_back(shaken);
        // Takes this pass's characters out again, so none is left standing in a vortex when the
        // next pass starts its own world.
        for (BlastTarget* target : pulled) engine.RemoveObject(target->m_hObject);
    }
}

// Speakers stay in the world through a round reset, and so do the clients'
// speakers: a looping one a trigger switched starts the next round as the
// level made it, on or off, every client told; its retrigger pause is over.
// One never switched is not sent again, nor is a speaker that plays once.
TEST_F(LevelObjectsTest, ARoundResetSwitchesSpeakersBackAsTheLevelMadeThem) {
    struct Case {
        const char* name;
        bool on;  // as the level made it
    };
    const Case switched[] = {{"Alarm", false}, {"Hum", true}};
    for (const RoundReset& test : kRoundResets) {
        SCOPED_TRACE(test.name);
        Start({TeamObject(0, "Blue"),
               {"Speaker", {{"Name", "Alarm"}, {"OnByDefault", "0"}, {"RetrigDelay", "1000"}}},
               {"Speaker", {{"Name", "Hum"}}},
               {"Speaker", {{"Name", "Still"}}},
               {"Speaker", {{"Name", "Bell"}, {"Looping", "0"}}}});
        // Turns "Alarm" on and "Hum" off, the reverse of how the level made them. "Still" is left
        // alone, and "Bell" is triggered but does not loop.
        for (const Case& c : switched) UTIL_TriggerObject(nullptr, Named<Speaker>(c.name)->m_hObject);
        UTIL_TriggerObject(nullptr, Named<Speaker>("Bell")->m_hObject);
        // The triggers above sent sound messages of their own. Dropping them leaves those the
        // reset sends.
        Forget();
        test.reset(*m_shell);
        std::vector<std::vector<uint8_t>> told;
        for (const auto& sent : Sent(MID_SOUND))
            if (!sent.bytes.empty() && sent.bytes[0] == 13) told.push_back(sent.bytes);
        std::vector<std::vector<uint8_t>> expected;
        for (const Case& c : switched) {
            SCOPED_TRACE(c.name);
            const Speaker* speaker = Named<Speaker>(c.name);
            EXPECT_EQ(speaker->m_On, c.on ? 1 : 0);
            expected.push_back({13, static_cast<uint8_t>(speaker->m_Index), c.on ? Speaker::kOn : Speaker::kOff});
        }
        // Comparing the full list also covers what must be absent: a message for "Still" or "Bell"
        // would make it longer. The order is that of the speakers in the level.
        EXPECT_EQ(told, expected);
        Forget();
        const Speaker* alarm = Named<Speaker>("Alarm");
        // "Alarm" entered a pause of 1000 s when it was triggered in the old round. No frame has
        // run since, so the single message shows that the reset ended the pause.
        UTIL_TriggerObject(nullptr, alarm->m_hObject);
        const auto on = Sent(MID_SOUND);
        ASSERT_EQ(on.size(), 1u) << "the last round's pause is over";
        EXPECT_EQ(on[0].bytes, (std::vector<uint8_t>{13, static_cast<uint8_t>(alarm->m_Index), Speaker::kOn}));
    }
}

// A sector a script switched off (an extraction point closed) is kept through
// a round reset: it starts the next round switched on, as every sector does.
TEST_F(LevelObjectsTest, ARoundResetSwitchesSectorsOnAgain) {
    for (const RoundReset& test : kRoundResets) {
        SCOPED_TRACE(test.name);
        Start({TeamObject(0, "Blue"), {"Sector", {{"Name", "Exit"}, {"SA_Extraction", "1"}}}});
        const Sector* exit = Named<Sector>("Exit");
        ASSERT_NE(exit, nullptr);
        ASSERT_NE(exit->m_pRecord, nullptr);
        // The byte of 1 switches the sector off, as the assertion on m_Active confirms before the
        // reset is tried.
        SendObjectOrder(nullptr, exit->m_hObject, MID_SET_ACTIVE, 0, [](EngineMessage* m) { m->WriteByte(1); });
        ASSERT_EQ(exit->m_pRecord->m_Active, 0);
        test.reset(*m_shell);
        ASSERT_EQ(Named<Sector>("Exit"), exit) << "the sector itself stays";
        // Read through the same sector pointer as before, which is valid because the sector was
        // just found to be the same object. The record is fetched from it anew instead of being
        // kept across the reset.
        EXPECT_EQ(exit->m_pRecord->m_Active, 1);
    }
}

}  // namespace level_objects_test
