/*
 * Drives an AnimController frame by frame on a model with a known list of animations, and checks
 * which animation its two trackers play. The fixture writes a set of animation files, loads them
 * into AnimationData and creates the model; Make then binds a new controller, Update passes it
 * flags and frame time, and Main and Upper read the trackers back. Animation names encode the
 * table entry they stand for, so a wrong choice shows as a wrong name. Time does not finish an
 * animation in most tests: they mark a tracker as done themselves. Jumps are tested differently in
 * client and server builds, and some tests exist only on the server.
 */
#include "common/anim_controller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/parse.h"
#include "common/player_movement.h"
#include "common/util.h"
#include "tests/support/engine_fixture.h"

#if defined(KN_SERVER_BUILD)
#include "object/inventory_server.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kSoldierModel = "models/soldier.abc";
// The order in which one motion's entries are written to the gun files. GunRecord and GunAnimNames
// both walk this list, so the files and the model agree on the names.
const char* const kGunKeys[] = {"CarryAnim", "Primary", "Secondary", "Ready", "Reload", "TriggerGroup", "DropAnim",
                                "Idle1Anim", "Idle2Anim", "LookUp",  "LookDown", "AimUp", "AimDown"};
// Runs parallel to kSpecialtyPrefixes: entry 3, SniperBaseAnim, gets records named "sn0" to
// "sn42", and specialty 3 is expected to play them.
const char* const kSpecialtyKeys[] = {"CommandoBaseAnim", "DemoManBaseAnim", "MedicBaseAnim", "SniperBaseAnim",
                                      "ReconBaseAnim", "HeavyGunnerBaseAnim", "VIPBaseAnim"};
const char* const kSpecialtyPrefixes[] = {"co", "de", "me", "sn", "re", "he", "vi"};  // file order

// Base movement names by id, as the name table reads them.
const char* const kBaseIds[kBaseMovementCount] = {
    "BM_IDLE", "BM_WALK", "BM_WALK_STRAFE_L", "BM_WALK_STRAFE_R", "BM_RUN", "BM_RUN_STRAFE_L",
    "BM_RUN_STRAFE_R", "BM_WALK_B", "BM_WALK_B_STRAFE_L", "BM_WALK_B_STRAFE_R", "BM_RUN_B",
    "BM_RUN_B_STRAFE_L", "BM_RUN_B_STRAFE_R", "BM_STRAFE_L", "BM_STRAFE_R", "BM_STRAFE_L_RUN",
    "BM_STRAFE_R_RUN", "BM_CROUCH", "BM_CROUCH_WALK", "BM_CROUCH_WALK_STRAFE_L", "BM_CROUCH_WALK_STRAFE_R",
    "BM_CROUCH_RUN", "BM_CROUCH_RUN_STRAFE_L", "BM_CROUCH_RUN_STRAFE_R", "BM_CROUCH_WALK_B",
    "BM_CROUCH_WALK_B_STRAFE_L", "BM_CROUCH_WALK_B_STRAFE_R", "BM_CROUCH_RUN_B", "BM_CROUCH_RUN_B_STRAFE_L",
    "BM_CROUCH_RUN_B_STRAFE_R", "BM_CROUCH_STRAFE_L", "BM_CROUCH_STRAFE_R", "BM_CROUCH_STRAFE_L_RUN",
    "BM_CROUCH_STRAFE_R_RUN", "BM_LEAN_L", "BM_LEAN_R", "BM_CROUCH_LEAN_L", "BM_CROUCH_LEAN_R", "BM_JUMP",
    "BM_LAND", "BM_LAND_MOVE", "BM_JUMP_IN_AIR", "BM_CROUCH_JUMP"};

// Relies on the jump and landing ids being the last five in a row, 38 to 42.
bool IsJumpOrLand(int id) { return id >= BM_JUMP && id <= BM_CROUCH_JUMP; }

// Base records named "<prefix><id>"; jumps and landings outrank movement and do not loop.
std::string BaseRecords(const std::string& key, const std::string& prefix) {
    std::string text;
    // Writes one record per movement id, 43 in all, which is the number that WriteFiles puts in
    // the count lines.
    for (int id = 0; id < kBaseMovementCount; ++id) {
        text += key + " { Id " + kBaseIds[id] + " AnimName \"" + prefix + std::to_string(id) + "\" Priority " +
                (IsJumpOrLand(id) ? "AP_HIGH" : "AP_MED") + " Loop " + (IsJumpOrLand(id) ? "FALSE" : "TRUE") +
                " WeightName \"\" }\n";
    }
    return text;
}

// Gun entries named "g<set>_<u|c>_<s|w|r>_<key>". Fire and reload outrank Ready and Carry.
// The equipment file also has the two release keys after "Secondary".
std::string GunRecord(int set, bool equipment = false) {
    // The stance and motion letters come from the first character of each word, so they are
    // capitals: set 2, Upright, Stationary, Reload gives "g2_U_S_Reload".
    std::string text = "KN_Animation { Index " + std::to_string(set) + " Name \"set\"\n";
    for (const char* stance : {"Upright", "Crouch"}) {
        text += stance;
        for (const char* motion : {"Stationary", "Walk", "Run"}) {
            text += std::string("\n ") + motion + "\n";
            for (const std::string key : kGunKeys) {
                // "Ready" follows "Secondary" in kGunKeys, so adding the release entries just
                // before it puts them in the place the equipment file needs.
                if (equipment && key == "Ready") {
                    text += "  PrimaryRelease { AnimName \"\" Priority AP_LOW Loop FALSE WeightName \"\" }\n"
                            "  SecondaryRelease { AnimName \"\" Priority AP_LOW Loop FALSE WeightName \"\" }\n";
                }
                // Fire, reload and drop share one priority, so none of them replaces another that
                // is still playing; all of them replace Ready.
                const bool high = key == "Primary" || key == "Secondary" || key == "Reload" || key == "DropAnim";
                text += "  " + key + " { AnimName \"g" + std::to_string(set) + "_" + stance[0] + "_" + motion[0] +
                        "_" + key + "\" Priority " + (high ? "AP_HIGH" : "AP_LOW") + " Loop " +
                        (key == "CarryAnim" ? "TRUE" : "FALSE") + " WeightName \"movelook\" }\n";
            }
        }
    }
    return text + "}\n";
}

// Must spell the names exactly as GunRecord does, or the controller would not find them in the
// model. Two stances, three motions and 13 keys make 78 names per set.
std::vector<std::string> GunAnimNames(int set) {
    std::vector<std::string> names;
    for (const char* stance : {"U", "C"}) {
        for (const char* motion : {"S", "W", "R"}) {
            for (const char* key : kGunKeys) {
                names.push_back("g" + std::to_string(set) + "_" + stance + "_" + motion + "_" + key);
            }
        }
    }
    return names;
}

#if defined(KN_SERVER_BUILD)
// An inventory whose current item the test sets.
class HeldItemInventory : public InventoryServer {
public:
    // Slot 0 stands for a held item and 255 for none.
    uint8_t GetCurrentItem(ItemBase** out) override {
        *out = item;
        return item ? 0 : 255;
    }
    // Not owned: the test keeps the item alive for as long as the controller may ask for it.
    ItemBase* item = nullptr;
};
#endif

// A character that counts the hooks the controller calls.
class HookCharacter : public CharacterBase {
public:
    // The controller calls these hooks when a stow or deploy is cut short, not when it plays to
    // its end, so the counters tell the two apart.
    void StowWeapon() override { ++stows; }
    void DeployWeapon() override { ++deploys; }
#if defined(KN_SERVER_BUILD)
    InventoryServer* GetInventory() const override { return inventory; }
    InventoryServer* inventory = nullptr;
#endif
    int stows = 0;
    int deploys = 0;
};

class AnimControllerTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        m_previous = fs::current_path();
        // The animation files are written and loaded by relative path, so the working directory
        // must be the temporary folder before WriteFiles and Load run.
        fs::current_path(m_dir.path());
        WriteFiles();
        m_data.Load();
        // Must be set before a controller is bound, since the controllers made by the tests get
        // their tables from this shared instance.
        AnimationData::SetInstance(&m_data);
        GunTable::Bind();

        std::vector<std::string> anims;
        // The base names go in first, so the index of "bm<id>" in the model equals its movement
        // id.
        for (int id = 0; id < kBaseMovementCount; ++id) anims.push_back("bm" + std::to_string(id));
        // Only the sniper's specialty names are given to the model. The other specialties are in
        // the files but resolve to nothing here.
        for (int id = 0; id < kBaseMovementCount; ++id) anims.push_back("sn" + std::to_string(id));
        for (int set : {1, 2, 75}) {
            for (const std::string& name : GunAnimNames(set)) anims.push_back(name);
        }
        for (const char* name : {"deploy0", "stow0", "deploy2", "stow2", "cdeploy0", "cstow0", "death_chest",
                                 "cdeath_chest", "incap_neck", "stand_neck", "cincap_neck", "st_death_chest_3",
                                 "hostage_idle", "death1", "wave", "onWeapon_sitting_idle", "crouch_idle",
                                 "5_onWeapon_sitting_animation", "1_noWeapon_sitting_animation"}) {
            anims.push_back(name);
        }
        core().SetModelAnims(kSoldierModel, anims);
        core().SetModelWeightSets(kSoldierModel, {"carry_rifle", "movelook", "stow"});
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", kSoldierModel);
        m_model = core().CreatePlainObject(record);
    }
    void TearDown() override {
        // The controller goes first, while the model, the animation data and the engine it uses
        // are all still there.
        m_controller.reset();
        AnimationData::SetInstance(nullptr);
        PARSE_CloseFile();
        // The working directory must leave the temporary folder before that folder is removed.
        fs::current_path(m_previous);
        kntest::BoundEngineTest::TearDown();
    }

    // The tables have gaps on purpose. The chest zone has only death animations, the neck only
    // incapacitated and stand-up ones, and the crouched neck no stand-up. Crouched stow and deploy
    // exist for the primary slot alone, and the hostage table lists nothing but idle. The tests
    // use these gaps to reach the fallbacks. Gun sets 1 and 2 come from the pistol file and 75
    // from the equipment file; the other gun files declare no records.
    void WriteFiles() {
        const std::string attributes = "kestrane/attributes/";
        m_dir.Write(attributes + "animation.txt",
                    "ANIMATION_VERSION 1.5\nNUM_KN_BASE_ANIM 43\n" + BaseRecords("BaseAnim", "bm") +
                        "NUM_KN_HOSTAGE_ANIM 1\nHostageAnim { Id BM_IDLE AnimName \"hostage_idle\" Priority AP_MED "
                        "Loop TRUE WeightName \"\" }\n"
                        "NUM_KN_DEATH_STAND_ANIM 2\n"
                        "DeathAnimStanding { Id DZ_CHEST DeathName \"death_chest\" IncapName \"\" StandName \"\" }\n"
                        "DeathAnimStanding { Id DZ_NECK DeathName \"\" IncapName \"incap_neck\" StandName "
                        "\"stand_neck\" }\n"
                        "NUM_KN_DEATH_CROUCH_ANIM 2\n"
                        "DeathAnimCrouch { Id DZ_CHEST DeathName \"cdeath_chest\" IncapName \"\" StandName \"\" }\n"
                        "DeathAnimCrouch { Id DZ_NECK DeathName \"\" IncapName \"cincap_neck\" StandName \"\" }\n"
                        "NUM_KN_DEPLOY 2\nDeploy { Id INV_PRIMARY_WEAPON AnimName \"deploy0\" }\n"
                        "Deploy { Id INV_SIDEARM AnimName \"deploy2\" }\n"
                        "NUM_KN_DEPLOY_CROUCH 1\nDeployCrouch { Id INV_PRIMARY_WEAPON AnimName \"cdeploy0\" }\n"
                        "NUM_KN_STOW 2\nStow { Id INV_PRIMARY_WEAPON AnimName \"stow0\" }\n"
                        "Stow { Id INV_SIDEARM AnimName \"stow2\" }\n"
                        "NUM_KN_STOW_CROUCH 1\nStowCrouch { Id INV_PRIMARY_WEAPON AnimName \"cstow0\" }\n"
                        "NUM_KN_ITEM_ANIM 80\n");
        for (const char* file : {"animsmg.txt", "animassault.txt", "animshotgun.txt", "animsniper.txt",
                                 "animmg.txt"}) {
            m_dir.Write(attributes + file, "ANIMATION_VERSION 1.5\nNUM_KN_GUN_ANIM 0\n");
        }
        m_dir.Write(attributes + "animpistol.txt",
                    "ANIMATION_VERSION 1.5\nNUM_KN_GUN_ANIM 2\n" + GunRecord(1) + GunRecord(2));
        m_dir.Write(attributes + "animequip.txt", "ANIMATION_VERSION 1.5\nNUM_KN_GUN_ANIM 1\n" + GunRecord(75, true));
        std::string specialty = "ANIMATION_VERSION 1.5\nNUM_KN_BASE_ANIM 43\n";
        for (int i = 0; i < 7; ++i) specialty += BaseRecords(kSpecialtyKeys[i], kSpecialtyPrefixes[i]);
        m_dir.Write(attributes + "AnimSpecialty.txt", specialty);
    }

    // Gives -1 for a name that the model does not have.
    int32_t Anim(const std::string& name) { return engine.GetAnimIndex(m_model, name.c_str()); }
    int32_t Base(int id) { return Anim("bm" + std::to_string(id)); }
    WeightSet WeightSetNamed(const char* name) {
        WeightSet set = NO_WEIGHT_SET;
        engine.Model()->FindWeightSet(m_model, name, &set);
        return set;
    }
    // Copies the tracker's state at this moment, so it has to be called again after each Update.
    standin::TrackerInfo Track(AnimTracker* tracker) {
        standin::TrackerInfo info;
        EXPECT_TRUE(core().InspectTracker(tracker, &info));
        return info;
    }
    // A controller holding item set 2.
    AnimController& Make(int32_t classValue = 0) {
        // Assigning the new controller destroys the one before it, which takes its upper tracker
        // off the model before Init adds another. References from an earlier Make are invalid
        // after this.
        m_controller = std::make_unique<AnimController>();
        m_controller->m_ItemSet = 2;
        m_controller->Init(m_model, &m_movement, &m_character, classValue);
        return *m_controller;
    }
    // The two angles stay at zero in all of these tests; only the flags and the frame time vary.
    void Update(uint32_t flags, float frameTime = 0.1f) { m_controller->Update(m_model, flags, 0.0f, 0.0f, frameTime); }
    standin::TrackerInfo Main() { return Track(m_controller->GetMainTracker()); }
    standin::TrackerInfo Upper() { return Track(m_controller->GetUpperTracker()); }

    kntest::TempDir m_dir;
    fs::path m_previous;
    AnimationData m_data;
    ObjectHandle m_model = nullptr;
    HookCharacter m_character;
    PlayerMovement m_movement;
    std::unique_ptr<AnimController> m_controller;
};

// Short names that keep the flag tables below readable.
constexpr uint32_t F = kAnimFlagForward, B = kAnimFlagBack, L = kAnimFlagStrafeLeft, R = kAnimFlagStrafeRight,
                   C = kAnimFlagCrouch, RUN = kAnimFlagRun, M = kAnimFlagMoving, J = kAnimFlagJump;

TEST_F(AnimControllerTest, InitSetsUpTheModelOnce) {
    AnimController& c = Make();
    ASSERT_NE(c.GetMainTracker(), nullptr);
    ASSERT_NE(c.GetUpperTracker(), nullptr);
    EXPECT_EQ(core().Trackers(m_model).size(), 2u);
    EXPECT_EQ(Main().anim, Base(BM_IDLE));
    EXPECT_EQ(Upper().weightSet, WeightSetNamed("movelook"));
    EXPECT_EQ(c.m_MoveLookSet, WeightSetNamed("movelook"));
    EXPECT_EQ(c.m_StowSet, WeightSetNamed("stow"));
    EXPECT_EQ(c.m_SittingVariants[0], Anim("1_noWeapon_sitting_animation"));
    // The slot is the number in the name less one, so "5_" is slot 4 and "1_" slot 0. The model
    // has no animation starting with "2_", which leaves slot 1 at -1.
    EXPECT_EQ(c.m_SittingVariants[4], Anim("5_onWeapon_sitting_animation"));
    EXPECT_EQ(c.m_SittingVariants[1], -1);
    // Init gives some movements a fixed length in milliseconds. A reading of 0, as for the crouch
    // below, means that none was set.
    EXPECT_EQ(core().AnimLength(c.GetMainTracker(), Base(BM_WALK_B)), 846u);
    EXPECT_EQ(core().AnimLength(c.GetMainTracker(), Base(BM_CROUCH_STRAFE_R)), 1137u);
    EXPECT_EQ(core().AnimLength(c.GetMainTracker(), Base(BM_CROUCH)), 0u) << "keeps its own length";
    // The gun's reload time is in seconds and the tracker's length in milliseconds. The same
    // conversion is expected for set 1, which is not the set held.
    const uint32_t reload = static_cast<uint32_t>(GunTable::Get(2)->m_ReloadChambered * 1000.0f);
    EXPECT_EQ(core().AnimLength(c.GetUpperTracker(), Anim("g2_C_S_Reload")), reload);
    EXPECT_EQ(core().AnimLength(c.GetUpperTracker(), Anim("g1_U_S_Reload")),
              static_cast<uint32_t>(GunTable::Get(1)->m_ReloadChambered * 1000.0f));
    EXPECT_EQ(core().AnimLength(c.GetUpperTracker(), Anim("g2_U_W_Reload")), 0u) << "stationary only";

    // The last two arguments are stance and motion: 1 is crouched and 2 is running, as the C and R
    // in the name say.
    EXPECT_EQ(m_data.GetGunAnimIndex(75, GA_AIM_DOWN, 1, 2), Anim("g75_C_R_AimDown")) << "resolved at binding";

    c.Init(m_model, &m_movement, &m_character, 0);
    EXPECT_EQ(core().Trackers(m_model).size(), 2u) << "the set-up runs once per controller";
}

// A bind before the character has a model object sets nothing up: the
// shared names are resolved, and the trackers made, on the first real model.
TEST_F(AnimControllerTest, ABindWithNoModelWaitsForTheModel) {
    m_controller = std::make_unique<AnimController>();
    AnimController& c = *m_controller;
    c.m_ItemSet = 2;
    c.Init(nullptr, &m_movement, &m_character, 0);
    EXPECT_EQ(c.GetUpperTracker(), nullptr);
    // Has to stay 0: if the names counted as resolved without a model, the later bind would not
    // look them up again.
    EXPECT_EQ(m_data.m_BaseResolved, 0);

    // The same controller is bound a second time, now with a model, and this call must do the
    // complete set-up that the first one could not.
    c.Init(m_model, &m_movement, &m_character, 0);
    ASSERT_NE(c.GetMainTracker(), nullptr);
    ASSERT_NE(c.GetUpperTracker(), nullptr);
    EXPECT_EQ(core().Trackers(m_model).size(), 2u);
    EXPECT_EQ(m_data.GetGunAnimIndex(2, GA_RELOAD, 0, 0), Anim("g2_U_S_Reload"));
    EXPECT_EQ(c.m_Cache.m_Entries[BM_WALK].m_AnimIndex, Base(BM_WALK));
    EXPECT_EQ(Main().anim, Base(BM_IDLE));
    Update(M | F);
    EXPECT_EQ(Main().anim, Base(BM_WALK));
}

TEST_F(AnimControllerTest, FlagsPickTheBaseMovement) {
    struct Case {
        uint32_t flags;
        int32_t movement;
        int32_t motion;
    };
    // Strafe right beats left and a lean to the right beats one to the left. Moving without a
    // direction differs by stance: standing it gives idle and motion 0, crouched it gives the
    // crouch but keeps motion 1 or 2. A jump keeps the motion of its flags.
    const Case cases[] = {
        {0, BM_IDLE, 0},
        {F, BM_IDLE, 0},  // not moving
        {kAnimFlagLeanLeft, BM_LEAN_L, 0},
        {kAnimFlagLeanLeft | kAnimFlagLeanRight, BM_LEAN_R, 0},
        {M | F, BM_WALK, 1},
        {M | F | R, BM_WALK_STRAFE_R, 1},
        {M | F | L | R, BM_WALK_STRAFE_R, 1},  // strafe right wins
        {M | F | L, BM_WALK_STRAFE_L, 1},
        {M | B | L | R, BM_WALK_B_STRAFE_R, 1},
        {M | L, BM_STRAFE_L, 1},
        {M | L | R, BM_STRAFE_R, 1},
        {M, BM_IDLE, 0},
        {M | RUN | F, BM_RUN, 2},
        {M | RUN | B | L, BM_RUN_B_STRAFE_L, 2},
        {M | RUN | L | R, BM_STRAFE_R_RUN, 2},
        {M | RUN, BM_IDLE, 0},
        {J, BM_JUMP, 0},
        {M | RUN | F | J, BM_JUMP, 2},
        {C, BM_CROUCH, 0},
        {C | kAnimFlagLeanLeft, BM_CROUCH_LEAN_L, 0},
        {C | kAnimFlagLeanRight, BM_CROUCH_LEAN_R, 0},
        {C | M, BM_CROUCH, 1},
        {C | M | F | L | R, BM_CROUCH_WALK_STRAFE_R, 1},
        {C | M | B, BM_CROUCH_WALK_B, 1},
        {C | M | L, BM_CROUCH_STRAFE_L, 1},
        {C | M | RUN | F | L, BM_CROUCH_RUN_STRAFE_L, 2},
        {C | M | RUN | B | R, BM_CROUCH_RUN_B_STRAFE_R, 2},
        {C | M | RUN | L | R, BM_CROUCH_STRAFE_R_RUN, 2},
        {C | M | RUN, BM_CROUCH, 2},
        {C | J, BM_CROUCH, 0},  // no crouched jump
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags);
        // Each row needs a new controller, since a jump left over from the row before would
        // outrank the movement being tested.
        Make();
        Update(c.flags);
        EXPECT_EQ(m_controller->m_BaseMovement, c.movement);
        EXPECT_EQ(m_controller->m_Motion, c.motion);
        EXPECT_EQ(Main().anim, Base(c.movement));
        EXPECT_EQ(Main().looping, !IsJumpOrLand(c.movement));
    }
}

// A jump outranks movement; landing plays 39 standing still and 40 moving.
TEST_F(AnimControllerTest, JumpsLandOnGround) {
    struct Case {
        uint32_t flagsAfter;
        int32_t landing;  // client
        int32_t after;    // once the landing has played
    };
    const Case cases[] = {{0, BM_LAND, BM_IDLE}, {M | F, BM_LAND_MOVE, BM_WALK},
                          {M | RUN | L, BM_LAND_MOVE, BM_STRAFE_L_RUN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landing);
        // The character and the movement outlive the controller, so both go back to their initial
        // state before each case.
        m_character.SetJumpState(0);
        m_movement = PlayerMovement();
        AnimController& controller = Make();
#if defined(KN_SERVER_BUILD)
        // The server goes by the character's jump state: 3 airborne, 2 landing.
        m_character.SetJumpState(3);
        Update(0);
        ASSERT_EQ(controller.m_BaseMovement, BM_JUMP);
        // Movement flags alone must not end the jump while the character's jump state still says
        // airborne.
        Update(M | F);
        EXPECT_EQ(controller.m_BaseMovement, BM_JUMP) << "airborne";
        m_character.SetJumpState(2);
        Update(c.flagsAfter);
        EXPECT_EQ(controller.m_BaseMovement, BM_LAND);
        EXPECT_EQ(Main().anim, Base(BM_LAND));
        Update(c.flagsAfter);
        EXPECT_EQ(controller.m_BaseMovement, BM_LAND) << "until the landing has played";
        // Marks the landing as played; until then repeated updates keep it.
        core().SetAnimDone(controller.GetMainTracker(), true);
        Update(c.flagsAfter);
        EXPECT_EQ(m_character.GetJumpState(), 0) << "a finished landing clears the jump state";
        EXPECT_EQ(controller.m_BaseMovement, c.after);

        // With the jump state back at 0 a jump ends at once, without a landing.
        Update(J);
        // The jump comes from the flag alone this time. The jump state is 0, so nothing holds it
        // in the air and the next update goes straight to the movement.
        ASSERT_EQ(controller.m_BaseMovement, BM_JUMP);
        Update(c.flagsAfter);
        EXPECT_EQ(controller.m_BaseMovement, c.after);
#else
        Update(J);
        ASSERT_EQ(controller.m_BaseMovement, BM_JUMP);
        Update(M | F);
        EXPECT_EQ(controller.m_BaseMovement, BM_JUMP) << "movement does not outrank the jump";
        // On the ladder counts as landed as well as on the ground.
        static const float kMatrix[30] = {};
        // The ladder mode needs no ground under the model, which makes it the simplest way to
        // count as landed here.
        m_movement.SetSpeedMatrix(kMatrix);
        m_movement.Init(m_model);
        m_movement.Update(0, PlayerMovement::kModeLadder, 0.1f, nullptr, &m_character);
        ASSERT_TRUE(m_movement.IsOnLadder());
        // The landing is chosen from the flags of this update: without movement it is BM_LAND,
        // with movement BM_LAND_MOVE.
        Update(c.flagsAfter);
        EXPECT_EQ(controller.m_BaseMovement, c.landing);
        EXPECT_EQ(Main().anim, Base(c.landing));
        core().SetAnimDone(controller.GetMainTracker(), true);
        Update(c.flagsAfter);
        EXPECT_EQ(controller.m_BaseMovement, c.after) << "a finished landing gives way";
#endif
    }
}

// A landing the model has no animation for (not listed, or named but missing
// with the jump's own animation missing too) ends the jump as it comes down:
// the body moves again and, on the server, the jump state is cleared.
TEST_F(AnimControllerTest, AJumpWithNoLandingAnimationEndsOnLanding) {
    struct Case {
        int32_t landingPriority;
        bool jumpAnimated;
    };
    // The order matters, because the edits to the data last. The first case removes the landing
    // names and gives them no priority; the second restores the priority but leaves the names
    // empty, and takes away the jump's name too.
    for (const Case& c : {Case{AP_NONE, true}, Case{AP_HIGH, false}}) {
        SCOPED_TRACE(c.landingPriority);
        for (int32_t landing : {BM_LAND, BM_LAND_MOVE}) {
            m_data.m_BaseAnims[landing].m_AnimName[0] = '\0';
            m_data.m_BaseAnims[landing].m_Priority = c.landingPriority;
        }
        if (!c.jumpAnimated) m_data.m_BaseAnims[BM_JUMP].m_AnimName[0] = '\0';
        // Forces the bind in Make to resolve the names again; otherwise the indices found before
        // the edits would stay in use.
        m_data.m_BaseResolved = 0;
        m_character.SetJumpState(0);
        m_movement = PlayerMovement();
        AnimController& controller = Make();
        // Gives the main tracker a looping walk, which never finishes by itself. Without a jump
        // animation that walk is still what plays in the air, so the controller can't wait for it
        // to end.
        Update(M | F);  // the walk loops on
        ASSERT_EQ(Main().anim, Base(BM_WALK));
#if defined(KN_SERVER_BUILD)
        m_character.SetJumpState(3);
        Update(M | F);
        ASSERT_EQ(controller.m_BaseMovement, BM_JUMP);
        if (c.jumpAnimated) core().SetAnimDone(controller.GetMainTracker(), true);  // played out in the air
        m_character.SetJumpState(2);
        Update(M | F);
        // The state is cleared one update later, not in the update that first meets it.
        EXPECT_EQ(m_character.GetJumpState(), 2) << "the movement sees the landing once";
        Update(M | F);
        EXPECT_EQ(m_character.GetJumpState(), 0);
#else
        Update(J | M | F);
        ASSERT_EQ(controller.m_BaseMovement, BM_JUMP);
        if (c.jumpAnimated) core().SetAnimDone(controller.GetMainTracker(), true);  // played out in the air
        static const float kMatrix[30] = {};
        m_movement.SetSpeedMatrix(kMatrix);
        m_movement.Init(m_model);
        m_movement.Update(0, PlayerMovement::kModeLadder, 0.1f, nullptr, &m_character);
        Update(M | F);
        Update(M | F);
#endif
        EXPECT_EQ(controller.m_BaseMovement, BM_WALK);
        EXPECT_EQ(Main().anim, Base(BM_WALK));
        // A further change of movement shows that the controller follows the flags again and is
        // not held by the jump.
        Update(M | F | C);
        EXPECT_EQ(controller.m_BaseMovement, BM_CROUCH_WALK);
    }
}

TEST_F(AnimControllerTest, ReadyTurnsToCarryAfterTwoSeconds) {
    AnimController& c = Make();
    // Half a second per update: three of them make 1.5 s and still show Ready, the fourth reaches
    // 2.0 s and turns to Carry.
    Update(0, 0.5f);
    EXPECT_EQ(c.m_WeaponKind, GA_READY);
    EXPECT_EQ(Upper().anim, Anim("g2_U_S_Ready"));
    Update(0, 0.5f);
    Update(0, 0.5f);
    EXPECT_EQ(c.m_WeaponKind, GA_READY);
    Update(0, 0.5f);
    EXPECT_EQ(c.m_WeaponKind, GA_CARRY);
    EXPECT_EQ(Upper().anim, Anim("g2_U_S_CarryAnim"));
    EXPECT_TRUE(Upper().looping);
    EXPECT_EQ(Upper().weightSet, WeightSetNamed("movelook"));

    // Going from idle to walk is a new base movement, which takes the weapon from Carry back to
    // Ready and picks the walking entry.
    Update(M | F, 0.5f);
    EXPECT_EQ(c.m_WeaponKind, GA_READY) << "a new movement resets the weapon";
    EXPECT_EQ(Upper().anim, Anim("g2_U_W_Ready"));
    // Reload is AP_HIGH and Ready AP_LOW, so it takes over at once and need not wait.
    Update(M | F | kAnimFlagReload, 0.5f);
    EXPECT_EQ(Upper().anim, Anim("g2_U_W_Reload")) << "higher priority replaces";
    core().SetAnimDone(c.GetUpperTracker(), true);
    Update(M | F, 0.1f);
    EXPECT_EQ(c.m_WeaponKind, GA_READY) << "an ended weapon animation returns to Ready";
    // The lowest priority lets whatever weapon action comes next start straight away.
    EXPECT_EQ(c.m_WeaponPriority, AP_VERYLOW);
}

TEST_F(AnimControllerTest, FireLoopsByFireMode) {
    struct Case {
        int32_t itemKind;
        int32_t fireMode;
        bool loops;
    };
    // For item kind 0 the fire animation loops in modes 1 and 2 but not in 0. Kind 3 does not loop
    // even in mode 2.
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {0, 2, true}, {3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.itemKind << "/" << c.fireMode);
        AnimController& controller = Make();
        controller.m_ItemKind = c.itemKind;
        controller.m_FireMode = c.fireMode;
        Update(kAnimFlagPrimary);
        EXPECT_EQ(Upper().anim, Anim("g2_U_S_Primary"));
        EXPECT_EQ(Upper().looping, c.loops);
        // The flag is gone while the fire animation has not been marked as done, so it is the
        // release that brings back Ready.
        Update(0);
        EXPECT_EQ(controller.m_WeaponKind, GA_READY) << "kind 1 returns to Ready when released";
    }

    // Of the secondary actions only the knife's returns to Ready by itself.
    for (int32_t item : {2, 75}) {
        SCOPED_TRACE(item);
        AnimController& controller = Make();
        // Set after the bind, so the next update uses this set without any stow or deploy.
        controller.m_ItemSet = item;
        Update(kAnimFlagSecondary);
        Update(0);
        // Set 75 goes back to Ready on the next update, while set 2 stays on its secondary action.
        EXPECT_EQ(controller.m_WeaponKind, item == 75 ? GA_READY : GA_SECONDARY);
    }
}

// Fire and reload share AP_HIGH: the reload waits for the fire animation.
TEST_F(AnimControllerTest, AWeaponTieKeepsThePlayingAnimation) {
    AnimController& c = Make();
    Update(kAnimFlagPrimary);
    ASSERT_EQ(Upper().anim, Anim("g2_U_S_Primary"));
    Update(kAnimFlagReload);
    // The kind already says reload although the tracker still plays the shot: the request is
    // noted, but an equal priority does not replace a running animation.
    EXPECT_EQ(c.m_WeaponKind, GA_RELOAD);
    EXPECT_EQ(Upper().anim, Anim("g2_U_S_Primary"));
    core().SetAnimDone(c.GetUpperTracker(), true);
    // The ended shot is handled first, even with the reload flag set, so it takes one more update
    // before the reload plays.
    Update(kAnimFlagReload);
    EXPECT_EQ(c.m_WeaponKind, GA_READY) << "the ended fire animation hands back to Ready";
    Update(kAnimFlagReload);
    EXPECT_EQ(Upper().anim, Anim("g2_U_S_Reload"));
}

// The collision box takes the dimensions that the main tracker's pose declares,
// also when only the upper tracker changes.
TEST_F(AnimControllerTest, TheObjectTakesThePoseDimensions) {
    const Vector3 standing{24.0f, 53.0f, 24.0f};
    const Vector3 crouched{24.0f, 35.0f, 24.0f};
    // Only idle and crouch get dimensions. The walk is left without any for the last check.
    core().SetModelAnimDims(kSoldierModel, Base(BM_IDLE), standing);
    core().SetModelAnimDims(kSoldierModel, Base(BM_CROUCH), crouched);
    const auto dims = [&] {
        Vector3 d;
        engine.Physics()->GetObjectDims(m_model, &d);
        return d;
    };
    AnimController& c = Make();
    Update(C);
    EXPECT_EQ(dims().y, crouched.y);
    // Overwrites the box by hand, so the crouched size can return only if the next update writes
    // it again.
    engine.Physics()->SetObjectDims(m_model, Vector3{1.0f, 1.0f, 1.0f});
    // The crouch goes on and only the upper tracker gets something new; the box must still come
    // from the main tracker.
    Update(C | kAnimFlagPrimary);
    ASSERT_EQ(Upper().anim, Anim("g2_C_S_Primary"));
    EXPECT_EQ(dims().y, crouched.y);
    EXPECT_EQ(dims().x, crouched.x);
    Update(0);
    EXPECT_EQ(dims().y, standing.y);
    engine.Physics()->SetObjectDims(m_model, Vector3{1.0f, 1.0f, 1.0f});
    // The walking pose declares no dimensions, so the box keeps the size set by hand instead of
    // shrinking to zero.
    Update(M | F);
    EXPECT_EQ(dims().y, 1.0f) << "a pose without dimensions leaves the box";
    EXPECT_EQ(c.m_BaseMovement, BM_WALK);
}

TEST_F(AnimControllerTest, SetItemAnimsStowsThenDeploys) {
    AnimController& c = Make();
    // The first argument is the slot to deploy, the second the slot to stow. Both animations are
    // picked now, but nothing plays until the next update.
    c.SetItemAnims(2, 255);
    EXPECT_EQ(c.m_StowAnim, Anim("stow0")) << "slot 255 has no stow: slot 0's plays";
    EXPECT_EQ(c.m_DeployAnim, Anim("deploy2"));
    Update(0);
    EXPECT_EQ(Upper().anim, Anim("stow0"));
    EXPECT_FALSE(Upper().looping);
    EXPECT_EQ(Upper().weightSet, WeightSetNamed("stow"));
    Update(0);
    EXPECT_EQ(Upper().anim, Anim("stow0")) << "holds while it runs";
    core().SetAnimDone(c.GetUpperTracker(), true);
    // One update both ends the stow and starts the deploy, so there is no frame of Ready between
    // them.
    Update(0);
    EXPECT_EQ(c.m_StowAnim, -1);
    EXPECT_EQ(Upper().anim, Anim("deploy2"));
    core().SetAnimDone(c.GetUpperTracker(), true);
    Update(0);
    EXPECT_EQ(c.m_DeployAnim, -1);
    EXPECT_EQ(c.m_DeploySlot, 255);
    EXPECT_EQ(Upper().anim, Anim("g2_U_S_Ready"));
    // The hooks are for a stow or deploy that is interrupted; one that plays to its end does not
    // call them.
    EXPECT_EQ(m_character.stows + m_character.deploys, 0) << "finished, not cut short";

    // Slots outside 0-10 index nothing and fall back to slot 0; crouched uses the crouched table.
    Update(C);
    // The stance at the time of this call picks the table. The update before it made the
    // controller crouch.
    c.SetItemAnims(11, 200);
    EXPECT_EQ(c.m_DeployAnim, Anim("cdeploy0"));
    EXPECT_EQ(c.m_StowAnim, Anim("cstow0"));
}

TEST_F(AnimControllerTest, AStanceChangeCutsAStowShort) {
    AnimController& c = Make();
    c.SetItemAnims(2, 0);
    Update(0);
    ASSERT_EQ(Upper().anim, Anim("stow0"));
    // Standing to crouched while the stow still runs: the hook is called in place of the rest of
    // the animation, and both the stow and its slot are cleared.
    Update(C);
    EXPECT_EQ(m_character.stows, 1);
    EXPECT_EQ(c.m_StowAnim, -1);
    EXPECT_EQ(c.m_StowSlot, 255);
    EXPECT_EQ(c.m_Stance, AnimController::STANCE_CROUCHED);

    // A motion change cuts a deploy short (crouched, slot 2 has none: slot 0's).
    c.SetItemAnims(2, 2);
    // Drops the stow so that the deploy starts with the next update.
    c.m_StowAnim = -1;
    Update(C);
    ASSERT_EQ(Upper().anim, Anim("cdeploy0"));
    // Only the change is checked, because the first half of the test may have called this hook
    // already.
    const int deploys = m_character.deploys;
    // The stance stays crouched; starting to move is enough to interrupt the deploy.
    Update(C | M | F);
    EXPECT_EQ(m_character.deploys, deploys + 1);
    EXPECT_EQ(c.m_DeployAnim, -1);
}

TEST_F(AnimControllerTest, DeathPlaysByZoneAndStance) {
    struct Case {
        uint32_t stanceFlags;
        int32_t zone;
        const char* anim;  // null: nothing new plays
        int32_t recorded;
    };
    // Zone -1 plays the general death and is recorded as the chest. The neck has no death
    // animation of its own, so the general one plays while the neck stays recorded. Zones 22, -2
    // and 255 lie outside the table: nothing new plays and -1 is recorded.
    const Case cases[] = {{0, -1, "st_death_chest_3", DZ_CHEST},
                          {0, DZ_CHEST, "death_chest", DZ_CHEST},
                          {C, DZ_CHEST, "cdeath_chest", DZ_CHEST},
                          {0, DZ_NECK, "st_death_chest_3", DZ_NECK},  // no neck death in the data
                          {C, DZ_NECK, "st_death_chest_3", DZ_NECK},
                          {0, 22, nullptr, -1},
                          {0, -2, nullptr, -1},
                          {0, 255, nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        AnimController& controller = Make();
        Update(c.stanceFlags);
        const int32_t before = Main().anim;
        controller.PlayDeathAnim(c.zone);
        EXPECT_EQ(controller.m_Stance, AnimController::STANCE_DEAD);
        // The recorded zone matters after the death, because the server picks the incapacitated
        // and stand-up animations by it.
        EXPECT_EQ(controller.m_DeathZone, c.recorded);
        EXPECT_EQ(Main().anim, c.anim ? Anim(c.anim) : before);
        // Checked in every row: where nothing new plays, the pose already held must stop looping
        // too.
        EXPECT_FALSE(Main().looping) << "the death pose ends";
        if (c.anim) {
            EXPECT_EQ(Upper().anim, Anim(c.anim));
        }
        Update(M | F);
        EXPECT_EQ(controller.m_BaseMovement, c.stanceFlags ? BM_CROUCH : BM_IDLE)
            << "a dead controller ignores updates";
    }
}

// A model with none of the death animations: the looping pose it holds runs
// out, so a death that waits for the animation still ends.
TEST_F(AnimControllerTest, DeathWithNoAnimationStillEnds) {
    std::vector<std::string> anims;
    for (int id = 0; id < kBaseMovementCount; ++id) anims.push_back("bm" + std::to_string(id));
    core().SetModelAnims("models/bare.abc", anims);
    // BM_IDLE serves as an animation index here, which works because "bm0" is the first name in
    // the list. The length is 500 ms.
    core().SetModelAnimLength("models/bare.abc", BM_IDLE, 500);
    ObjectCreateRecord record;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "models/bare.abc");
    // Takes the place of the fixture's model, so Make binds to the bare one.
    m_model = core().CreatePlainObject(record);
    float now = 10.0f;
    AnimController& c = Make();
    for (int32_t zone : {-1, static_cast<int32_t>(DZ_CHEST), static_cast<int32_t>(DZ_NECK)}) {
        SCOPED_TRACE(zone);
        core().SetTime(now);
        // Binding again stands for a new life. It has to restore the loop that the death in the
        // pass before took away from the idle.
        c.Init(m_model, &m_movement, &m_character, 0);  // spawn, or the next one
        ASSERT_EQ(Main().anim, Base(BM_IDLE));
        ASSERT_TRUE(Main().looping) << "a new life loops its idle again";
        c.PlayDeathAnim(zone);
        EXPECT_EQ(Main().anim, Base(BM_IDLE));
        // One second is longer than the 500 ms of the idle, so the pose has run out if it no
        // longer loops.
        now += 1.0f;
        core().SetTime(now);
        EXPECT_TRUE(engine.Model()->GetAnimDone(c.GetMainTracker()));
    }
}

TEST_F(AnimControllerTest, HostageClassUsesTheHostageTableAndNoWeapon) {
    AnimController& c = Make(AnimController::kHostageClass);
    EXPECT_EQ(Main().anim, Anim("hostage_idle"));
    EXPECT_EQ(c.m_Cache.m_Entries[BM_IDLE].m_AnimIndex, Anim("hostage_idle"));
    // The hostage file lists only idle. The walk stays empty and is not filled from the soldiers'
    // table.
    EXPECT_EQ(c.m_Cache.m_Entries[BM_WALK].m_AnimIndex, -1);
    c.m_ItemSet = 2;
    Update(kAnimFlagPrimary);
    // Set 2 has this animation and the fire flag is set, so only the class keeps it from playing.
    EXPECT_NE(Upper().anim, Anim("g2_U_S_Primary"));
}

// The tracker record leaves the model and is freed by Term or by the destructor.
TEST_F(AnimControllerTest, TheUpperTrackerIsFreedEitherWay) {
    {
        AnimController controller;
        controller.Init(m_model, &m_movement, &m_character, 0);
        EXPECT_EQ(core().Trackers(m_model).size(), 2u);
    }
    // The main tracker belongs to the model and stays; only the upper one came from the
    // controller.
    EXPECT_EQ(core().Trackers(m_model).size(), 1u);

    AnimController& c = Make();
    c.Term();
    EXPECT_EQ(c.GetUpperTracker(), nullptr);
    EXPECT_FALSE(c.IsBound());
    EXPECT_EQ(c.m_MoveLookSet, NO_WEIGHT_SET);
    EXPECT_EQ(core().Trackers(m_model).size(), 1u);
    // Term must also reset the mark that the set-up has run, or this bind would add no tracker.
    c.Init(m_model, &m_movement, &m_character, 0);
    EXPECT_EQ(core().Trackers(m_model).size(), 2u) << "binding again after Term sets the model up again";
    m_controller.reset();
    EXPECT_EQ(core().Trackers(m_model).size(), 1u);

    // A model removed first: the record is still freed.
    AnimController& gone = Make();
    // The removal only takes effect with the flush, so after both calls the model is really gone
    // when Term runs.
    engine.RemoveObject(m_model);
    core().FlushRemovals();
    gone.Term();
    EXPECT_EQ(gone.GetUpperTracker(), nullptr);
}

#if defined(KN_SERVER_BUILD)
// Specialties 0-6 take their own table, the intelligence officer (7) the
// generic table and only "no specialty" the controller's cache.
TEST_F(AnimControllerTest, SpecialtyPicksTheBaseTable) {
    struct Case {
        int32_t specialty;
        const char* walk;
    };
    // Walk is movement 1, hence "sn1" for the sniper and "bm1" for the generic table. Values
    // outside the range, such as -2 and 9, use generic names as well.
    const Case cases[] = {{3, "sn1"}, {7, "bm1"}, {8, "bm1"}, {0, nullptr}, {-2, "bm1"}, {9, "bm1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specialty);
        // Set before Make, so that the bind already sees the specialty.
        m_character.SetSpecialty(c.specialty);
        AnimController& controller = Make();
        const int32_t before = Main().anim;
        Update(M | F);
        EXPECT_EQ(controller.m_BaseMovement, BM_WALK);
        // Commando names ("co1") are not in the model: nothing new plays.
        EXPECT_EQ(Main().anim, c.walk ? Anim(c.walk) : before);
    }
    m_character.SetSpecialty(8);
}

TEST_F(AnimControllerTest, ServerPosesAfterDeath) {
    AnimController& c = Make();
    // The three calls build on each other: the death records zone and stance, and the other two
    // choose their animations by them.
    c.PlayDeathAnim(DZ_NECK);
    c.PlayIncapAnim();
    EXPECT_EQ(Main().anim, Anim("incap_neck"));
    EXPECT_TRUE(Main().looping);
    EXPECT_EQ(Upper().anim, Anim("incap_neck"));
    c.PlayStandAnim();
    EXPECT_EQ(Main().anim, Anim("stand_neck"));
    EXPECT_EQ(c.m_StandUpPlaying, 1);
    EXPECT_FALSE(c.ConsumeAnimDone());
    core().SetAnimDone(c.GetMainTracker(), true);
    EXPECT_TRUE(c.IsAnimDone());
    // Unlike IsAnimDone this also ends the stand-up. It returns false until the animation has been
    // played.
    EXPECT_TRUE(c.ConsumeAnimDone());
    EXPECT_EQ(c.m_StandUpPlaying, 0);

    AnimController& crouched = Make();
    // The controller must be crouched before it dies, since the death replaces the stance but the
    // later poses still need it.
    Update(C);
    crouched.PlayDeathAnim(DZ_NECK);
    crouched.PlayIncapAnim();
    EXPECT_EQ(Main().anim, Anim("cincap_neck")) << "the stance of the death";
    crouched.PlayStandAnim();
    // The crouched neck has an empty stand-up name in the file, so there is nothing to wait for
    // and the mark stays clear.
    EXPECT_EQ(crouched.m_StandUpPlaying, 0) << "no crouched stand-up animation";

    StringHandle name = engine.CreateHString("wave");
    crouched.PlayNamedAnim(name);
    EXPECT_EQ(Main().anim, Anim("wave"));
    EXPECT_EQ(Upper().weightSet, WeightSetNamed("carry_rifle"));
    // A named animation takes the controller out of the dead stance.
    EXPECT_EQ(crouched.m_Stance, AnimController::STANCE_STANDING);
    engine.FreeHString(name);
    name = engine.CreateHString("no such animation");
    crouched.PlayNamedAnim(name);
    // A name that the model lacks falls back to "death1".
    EXPECT_EQ(Main().anim, Anim("death1"));
    engine.FreeHString(name);
    crouched.StopTracks();
    EXPECT_FALSE(Main().looping);
}

// A script that orders the animation the body holds (played out, or still
// running) sees it played again from its start, not reported done at once.
TEST_F(AnimControllerTest, ServerNamedAnimationOrderedAgainPlaysAgain) {
    AnimController& c = Make();
    // The second name takes the fallback, so playing again is checked for "death1" as well.
    for (const char* name : {"wave", "no such animation"}) {
        SCOPED_TRACE(name);
        StringHandle handle = engine.CreateHString(name);
        c.PlayNamedAnim(handle);
        // Both trackers are marked as done, because the second order has to restart both of them.
        core().SetAnimDone(c.GetMainTracker(), true);
        core().SetAnimDone(c.GetUpperTracker(), true);
        ASSERT_TRUE(c.IsAnimDone());
        c.PlayNamedAnim(handle);
        EXPECT_FALSE(c.IsAnimDone());
        EXPECT_FALSE(Upper().done);
        EXPECT_EQ(Main().anim, Anim(std::string(name) == "wave" ? "wave" : "death1"));
        EXPECT_FALSE(Main().looping);
        engine.FreeHString(handle);
    }
}

// A revived character is alive again once its get-up has played: it walks,
// and a weapon switch plays the stow whose key completes it.
TEST_F(AnimControllerTest, ServerRevivedCharacterAnimatesAgain) {
    AnimController& c = Make();
    Update(M | F);
    c.PlayDeathAnim(DZ_NECK);
    c.PlayIncapAnim();
    c.PlayStandAnim();
    // The get-up is still playing, so the movement flags must have no effect yet.
    Update(M | F);
    EXPECT_EQ(Main().anim, Anim("stand_neck")) << "the get-up is not cut short";
    core().SetAnimDone(c.GetMainTracker(), true);
    // Reading the end through this call makes the controller accept updates again.
    ASSERT_TRUE(c.ConsumeAnimDone());

    Update(M | F);
    EXPECT_EQ(c.m_Stance, AnimController::STANCE_STANDING);
    EXPECT_EQ(Main().anim, Base(BM_WALK));
    // The stow is the proof that the upper body works too; a controller that still counted as dead
    // would ignore the switch.
    c.SetItemAnims(2, 0);
    Update(M | F);
    EXPECT_EQ(Upper().anim, Anim("stow0"));
}

// A gun still reloading or firing holds the weapon in Ready.
TEST_F(AnimControllerTest, ServerReadyWaitsForABusyGun) {
    struct Case {
        uint8_t reloading;
        uint8_t triggerHeld;
        int32_t kind;
    };
    // Two seconds without action give Carry only if the gun is neither reloading nor has its
    // trigger held. Either one alone is enough to hold Ready.
    const Case cases[] = {{0, 0, GA_CARRY}, {1, 0, GA_READY}, {0, 1, GA_READY}};
    HeldItemInventory inventory;
    m_character.inventory = &inventory;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.reloading) << int(c.triggerHeld));
        GunBase gun;
        gun.m_Reloading = c.reloading;
        gun.m_TriggerHeld = c.triggerHeld;
        inventory.item = &gun;
        AnimController& controller = Make();
        for (int i = 0; i < 4; ++i) Update(0, 0.5f);
        EXPECT_EQ(controller.m_WeaponKind, c.kind);
        // Zero in every case: turning to Carry starts the timer over, and a busy gun keeps it from
        // counting at all.
        EXPECT_EQ(controller.m_ReadyTimer, 0.0f);
        Update(kAnimFlagPrimary);
        Update(0, 0.5f);
        EXPECT_EQ(controller.m_WeaponKind, GA_READY);
        // One update of 0.5 s after the release counts for an idle gun and not for a busy one.
        EXPECT_EQ(controller.m_ReadyTimer, c.kind == GA_READY ? 0.0f : 0.5f);
        // The gun lives only for this pass of the loop, so the controller that reaches it through
        // the inventory goes first.
        m_controller.reset();
    }
    // The inventory is local to the test and the character is not, so the pointer must not be left
    // behind.
    m_character.inventory = nullptr;
}

TEST_F(AnimControllerTest, ServerIdlePosesAndItems) {
    AnimController& c = Make();
    // Pose 1 is the crouched idle. While it is set both trackers play it and the movement flags
    // are ignored; -1 ends it.
    c.SetIdleAnim(1);
    EXPECT_EQ(c.m_IdleAnim, Anim("crouch_idle"));
    Update(M | F);
    EXPECT_EQ(Main().anim, Anim("crouch_idle"));
    EXPECT_FALSE(Main().looping);
    EXPECT_EQ(Upper().anim, Anim("crouch_idle"));
    EXPECT_EQ(c.m_BaseMovement, BM_IDLE) << "no movement while posed";
    c.SetIdleAnim(-1);
    Update(M | F);
    EXPECT_EQ(c.m_BaseMovement, BM_WALK);

    core().SetTime(12.0f);
    c.SetItem(75, 3);
    EXPECT_EQ(c.m_ItemSet, 75);
    EXPECT_EQ(c.m_ItemKind, 3);
    EXPECT_EQ(c.m_WeaponPriority, AP_VERYLOW);
    // SetItem stores the current engine time here, 12 s in this test, and not zero.
    EXPECT_EQ(c.m_ReadyTimer, 12.0f);
    // Numbers that name no item set. Each one gives set 0 and also clears the kind passed with it.
    for (int32_t none : {255, 128, 200}) {
        c.SetItem(none, 3);
        EXPECT_EQ(c.m_ItemSet, 0);
        EXPECT_EQ(c.m_ItemKind, 0);
    }
}

// The sitting pose: within its interval a finished animation gives the sitting
// idle again; after it, r = random % 100 above 38 keeps the sitting idle, else
// variant (r + 1) % 5 plays, and a new 3-6 s interval starts.
TEST_F(AnimControllerTest, ServerSittingIdleDrawsItsVariants) {
    // Tries seeds 1, 2, 3 and so on until the first draw modulo 100 is the wanted r. The trial
    // draw has moved the generator on, so the state is then set again from the same seed.
    const auto seedFor = [](uint32_t r) {
        for (uint32_t x = 1;; ++x) {
            g_RandomState = RandomState();
            g_RandomState.x = x;
            if (UTIL_Random() % 100 == r) {
                g_RandomState = RandomState();
                g_RandomState.x = x;
                return;
            }
        }
    };
    struct Case {
        uint32_t r;
        const char* anim;
    };
    // 39 is just above the limit and keeps the sitting idle. 38 gives (38 + 1) % 5 = 4, the
    // variant whose name starts with "5_"; 4 gives 5 % 5 = 0, the one starting with "1_".
    const Case cases[] = {{39, "onWeapon_sitting_idle"},
                          {38, "5_onWeapon_sitting_animation"},
                          {4, "1_noWeapon_sitting_animation"}};
    // The generator is global, so its state is put back at the end for the tests that follow.
    const RandomState saved = g_RandomState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        AnimController& controller = Make();
        core().SetTime(10.0f);
        controller.SetIdleAnim(2);
        ASSERT_GE(controller.m_IdleInterval, 3.0f);
        ASSERT_LE(controller.m_IdleInterval, 6.0f);
        Update(0);
        EXPECT_EQ(Main().anim, Anim("onWeapon_sitting_idle"));
        EXPECT_FALSE(Main().looping);

        // Exactly the end of the interval, which already counts as over.
        const float now = 10.0f + controller.m_IdleInterval;
        core().SetTime(now);
        // Must come after SetIdleAnim, which draws a number for its own interval and would use up
        // the chosen one.
        seedFor(c.r);
        const RandomState seeded = g_RandomState;
        // Skips the draw that picks the variant. The second draw sets the interval: if it is 38
        // modulo 100, then (39 & 3) + 3 gives 6 s.
        UTIL_Random();
        const float interval = static_cast<float>(((UTIL_Random() % 100 + 1) & 3) + 3);
        // Winds the generator back so that the update makes the same two draws.
        g_RandomState = seeded;
        Update(0);
        EXPECT_EQ(Main().anim, Anim(c.anim));
        EXPECT_EQ(Upper().anim, Anim(c.anim));
        EXPECT_EQ(controller.m_IdleStart, now);
        EXPECT_EQ(controller.m_IdleInterval, interval);

        // Within the new interval a finished variant gives way to the sitting idle.
        core().SetTime(now + 1.0f);
        core().SetAnimDone(controller.GetMainTracker(), true);
        Update(0);
        EXPECT_EQ(Main().anim, Anim("onWeapon_sitting_idle"));
        // The start has not moved: returning to the sitting idle belongs to the running interval
        // and does not begin a new one.
        EXPECT_EQ(controller.m_IdleStart, now);
    }
    g_RandomState = saved;
}
#endif

}  // namespace
