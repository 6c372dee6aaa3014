// The server's messages about the local player, read by the player before
// the shell's own dispatch, and the input commands with the held item's calls.
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "clientshell/other_player_client.h"
#include "clientshell/sound_sets.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/player_class_table.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/test_values.h"

namespace {

using kntest::LocalPlayerTest;
using kntest::WireBytes;
namespace cmd = commands;

// Row numbers in GunTable, not slots. Arm puts row 2 in slot 2 as well, but
// SelectCommandsNameTheirSlots puts the same row in slots 1 and 2, so keep the two numbers apart
// when reading a payload.
constexpr int kHeldRifle = 0;
constexpr int kSidePistol = 2;

// An attachment bit the pistol's row accepts.
uint16_t PistolAttachment() {
    // The low 16 bits of a row's flags are the attachment bits that it accepts. The higher bits
    // are masked off before one is picked.
    const uint32_t accepted = GunTable::Get(kSidePistol)->m_Flags & 0xFFFF;
    // ANDing a value with its two's complement negation leaves its lowest set bit: 0x0C gives
    // 0x04. A row that accepts nothing gives 0.
    return static_cast<uint16_t>(accepted & (~accepted + 1));
}

// The helpers are public because the lambdas in kPlayerMessageCases call them from outside the
// class, through a reference to the running test.
class PlayerMessageTest : public LocalPlayerTest {
public:
    // A rifle in slot 0 (held), a pistol in slot 2, a frag grenade in slot 3.
    void Arm() {
        AddGun(kHeldRifle, 0, 30, 60);
        AddGun(kSidePistol, 2, 7, 14);
        AddCounted(ITEM_FRAG_GRENADE, 3, 2);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        // Adding the items may itself leave calls and messages behind. Both records are emptied
        // last, so that a test compares just what its own delivery or command caused.
        trace().clear();
        engine.ClearClientMessages();
    }
    // Reads the place from the engine's object and not from the player's own fields, so a check on
    // it shows that a message really moved the object.
    Vector3 ObjectPos() {
        Vector3 pos;
        g_pEngine->GetObjectPos(player->GetEngineObject(), &pos);
        return pos;
    }
    Vector3 Eye() {
        Vector3 eye;
        player->GetEyePosition(&eye);
        return eye;
    }
};

// One row of the message table. build writes the payload, check looks at the state after delivery,
// and calls is compared in full with the filtered trace. A row that leaves calls out therefore
// expects no such call at all; it does not skip the comparison.
struct PlayerMessageCase {
    const char* name;
    uint8_t id;
    std::function<void(WireBytes&)> build;
    std::function<void(PlayerMessageTest&)> check;
    std::vector<std::string> calls = {};  // item and HUD calls, in order
};

using T = PlayerMessageTest;
using B = WireBytes;

// Each row runs in a new fixture that Arm has filled and EachIdActsOnItsFields has seeded with a
// crouch, a latched bit and some cash. Several expectations rest on those seeds, so change a row
// and the seeds together. Rows with a short payload, a NaN or an unknown number check that the old
// state stays.
const std::vector<PlayerMessageCase> kPlayerMessageCases = {
    {"SpawnFlag", MID_SPAWN_FLAG, [](B& b) { b.B(7); }, [](T& t) { EXPECT_EQ(t.player->m_SpawnFlag, 7); }},
    {"ArmourType", MID_ACTOR_164, [](B& b) { b.B(1).F(0.5f); }, [](T& t) { EXPECT_EQ(t.player->GetArmourType(), 1); }},
    {"ReleaseOfTheHeldItem", MID_EQUIP_USE_85, [](B& b) { b.B(kHeldRifle); }, [](T&) {},
     {"GunClient::PrimaryReleased 0"}},
    {"AnotherItemIsIgnored", MID_EQUIP_USE_86, [](B& b) { b.B(kSidePistol); }, [](T&) {}, {}},
    {"SecondaryRelease", MID_EQUIP_USE_86, [](B& b) { b.B(kHeldRifle); }, [](T&) {},
     {"GunClient::SecondaryReleased 0"}},
    {"ThrowEffectsNeedHeldEquipment", MID_GRENADE_THROWN, [](B& b) { b.B(kHeldRifle); }, [](T&) {}, {}},
    {"AttachmentsChangeTheNamedGun", MID_GUN_ATTACHMENTS, [](B& b) { b.D(PistolAttachment()).B(kSidePistol).B(2); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(2)->m_AttachmentWord & PistolAttachment(), PistolAttachment()); }},
    {"AttachmentsWithoutTheSlotByteFindTheGun", MID_GUN_ATTACHMENTS,
     [](B& b) { b.D(PistolAttachment()).B(kSidePistol); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(2)->m_AttachmentWord & PistolAttachment(), PistolAttachment()); }},
    {"AttachmentsNamingSlot11", MID_GUN_ATTACHMENTS, [](B& b) { b.D(PistolAttachment()).B(kSidePistol).B(11); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(2)->m_AttachmentWord & PistolAttachment(), 0); }},
    {"AttachmentsNamingAnEquipmentSlotFallBackToTheGunSlots", MID_GUN_ATTACHMENTS,
     [](B& b) { b.D(PistolAttachment()).B(kSidePistol).B(3); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(2)->m_AttachmentWord & PistolAttachment(), PistolAttachment()); }},
    {"AttachmentsForNoGunHeld", MID_GUN_ATTACHMENTS, [](B& b) { b.D(0x8).B(5).B(0); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(0)->m_AttachmentWord & 0x8, 0); }},
    {"EnableFlagsClearTheReloadBit", MID_GUN_ENABLE_FLAGS, [](B& b) { b.D(0).B(kHeldRifle).B(2).B(0).B(0); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(0)->m_AttachmentWord & 0x1000, 0x1000); }},
    {"EnableFlagsWithoutSlotByte", MID_GUN_ENABLE_FLAGS, [](B& b) { b.D(0).B(kHeldRifle).B(1).B(0); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(0)->m_AttachmentWord & 0x4000, 0x4000); }},
    {"EnableFlagsUnknownOperation", MID_GUN_ENABLE_FLAGS, [](B& b) { b.D(0).B(kHeldRifle).B(4).B(0).B(0); },
     [](T& t) { EXPECT_EQ(t.Inventory().GetGun(0)->m_AttachmentWord & 0x7000, 0); }},
    {"CashTotal", MID_CASH_TOTAL, [](B& b) { b.D(500); }, [](T& t) { EXPECT_EQ(t.player->m_Cash, 500); },
     {"HUD_SetMoney 500"}},
    {"CashSubtractShowsTheChangeAndStopsAtZero", MID_CASH_SUBTRACT, [](B& b) { b.D(300); },
     [](T& t) { EXPECT_EQ(t.player->m_Cash, 0); }, {"HUD_AddMoney -300"}},
    {"CashAddStopsAtTheTop", MID_CASH_ADD, [](B& b) { b.D(1000); },
     [](T& t) { EXPECT_EQ(t.player->m_Cash, INT32_MAX); }, {"HUD_AddMoney 1000"}},
    {"CashSubtractOfTheLowestValue", MID_CASH_SUBTRACT, [](B& b) { b.D(0x80000000u); },
     [](T& t) { EXPECT_EQ(t.player->m_Cash, INT32_MAX); }, {"HUD_AddMoney 2147483648"}},
    {"ClassSpeeds", MID_CLASS_SPEEDS,
     [](B& b) {
         b.B(2);
         // The values rise from 0 to 29, so the last cell holding 29 shows that all thirty floats
         // were read, and in step.
         for (int i = 0; i < 30; ++i) b.F(static_cast<float>(i));
     },
     [](T& t) {
         EXPECT_EQ(PlayerClassTable::Get(2)->m_SpeedMatrix[29], 29.0f);
         // The class table keeps the speed as sent, while the player's own matrix holds it
         // multiplied by his speed factor.
         EXPECT_EQ(t.player->m_SpeedMatrix[29], 29.0f * t.player->m_SpeedFactor);
     }},
    {"ClassSpeedsOfClass9", MID_CLASS_SPEEDS,
     [](B& b) {
         // The payload has its full length, so the class number alone is the reason that the
         // player's matrix stays at zero.
         b.B(9);
         for (int i = 0; i < 30; ++i) b.F(1.0f);
     },
     [](T& t) { EXPECT_EQ(t.player->m_SpeedMatrix[0], 0.0f); }},
    {"ClassSpeedsOfClass255", MID_CLASS_SPEEDS,
     [](B& b) {
         // 255 is the largest value a byte can hold, and it would be -1 if read as signed. The
         // matrix must stay untouched for it too.
         b.B(255);
         for (int i = 0; i < 30; ++i) b.F(1.0f);
     },
     [](T& t) { EXPECT_EQ(t.player->m_SpeedMatrix[0], 0.0f); }},
    {"DeadModeRunsTheTransitionAgain", MID_DEAD_MODE, [](B&) {},
     [](T& t) {
         EXPECT_EQ(t.player->m_PreviousLifeState, 4);
         // The test latches 0x4000 before the delivery, so a zero here shows that the message
         // cleared it.
         EXPECT_EQ(t.player->m_Latched, 0u);
     },
     {"HUD_SetDeadMode 0"}},
    // The eye goes with the view: an item used before the next view update
    // (a shot of the next frame) starts at the new place, not the old one.
    {"SetPosition", MID_SET_POSITION, [](B& b) { b.V({1, 2, 3}); },
     [](T& t) {
         EXPECT_EQ(t.ObjectPos(), Vector3(1, 2, 3));
         // The view and the eye stand 55 units above the object: y is sent as 2, and 2 + 55 = 57.
         EXPECT_EQ(t.View().GetCameraPos(), Vector3(1, 57, 3));
         EXPECT_EQ(t.Eye(), Vector3(1, 57, 3));
     }},
    {"SetPositionNotFinite", MID_SET_POSITION, [](B& b) { b.V({kntest::kNaN, 2, 3}); },
     [](T& t) { EXPECT_EQ(t.ObjectPos(), Vector3()); }},
    {"PositionCorrection", MID_POSITION_CORRECTION, [](B& b) { b.V({4, 5, 6}); },
     [](T& t) {
         EXPECT_EQ(t.ObjectPos(), Vector3(4, 5, 6));
         // Unlike SetPosition, a correction puts the view and the eye on the sent point itself,
         // with no 55 units added to y.
         EXPECT_EQ(t.View().GetCameraPos(), Vector3(4, 5, 6));
         EXPECT_EQ(t.Eye(), Vector3(4, 5, 6));
     }},
    {"SetViewTurnsBothPitches", MID_SET_VIEW, [](B& b) { b.V({0.5f, 1.0f, 0.0f}); },
     [](T& t) {
         EXPECT_EQ(t.player->GetPitch(), 0.5f);
         // The message carries radians, and the player holds the angle in degrees as well: 0.5 rad
         // is 28.6479 degrees and 1 rad is 57.2958. Both forms must change together, or the next
         // view update would go on from the old angle.
         EXPECT_NEAR(t.player->m_PitchDegrees, 28.6479f, 1e-3f);
         EXPECT_NEAR(t.player->m_YawDegrees, 57.2958f, 1e-3f);
     }},
    {"SetViewNotFinite", MID_SET_VIEW, [](B& b) { b.V({kntest::kInf, 1.0f, 0.0f}); },
     [](T& t) { EXPECT_EQ(t.player->GetYaw(), 0.0f); }},
    {"Motion", MID_PLAYER_MOTION, [](B& b) { b.V({7, 8, 9}).V({1, 0, 0}); },
     [](T& t) {
         // The payload is a position followed by a velocity. In the MotionShort row the velocity
         // is missing, and then the position is not applied either.
         EXPECT_EQ(t.ObjectPos(), Vector3(7, 8, 9));
         Vector3 vel;
         g_pEnginePhysics->GetVelocity(t.player->GetEngineObject(), &vel);
         EXPECT_EQ(vel, Vector3(1, 0, 0));
     }},
    {"MotionShort", MID_PLAYER_MOTION, [](B& b) { b.V({7, 8, 9}); }, [](T& t) { EXPECT_EQ(t.ObjectPos(), Vector3()); }},
    {"VelocityNotFinite", MID_PLAYER_VECTOR, [](B& b) { b.V({kntest::kNaN, 0, 0}); },
     [](T& t) {
         Vector3 vel;
         g_pEnginePhysics->GetVelocity(t.player->GetEngineObject(), &vel);
         EXPECT_EQ(vel, Vector3());
     }},
    {"SpawnReset", MID_HEALTH_RESET, [](B&) {},
     [](T& t) {
         // The test sets the crouch to 1 before the delivery, so 0 is the work of the reset and
         // not a default.
         EXPECT_EQ(t.player->m_Crouched, 0);
         EXPECT_EQ(t.player->m_InputResetPending, 1);
         EXPECT_EQ(t.player->m_JumpMarker, 0);
         EXPECT_EQ(t.player->m_UseArmed, 1);
     },
     {"HUD_SetSpectatorMode 0"}},
};

class PlayerMessageTableTest : public PlayerMessageTest,
                               public ::testing::WithParamInterface<PlayerMessageCase> {};

// The order matters: Arm empties the trace, the seeds go in, the payload is built and delivered,
// and the calls are compared before the row's check runs, so that nothing check does can add to
// them.
TEST_P(PlayerMessageTableTest, EachIdActsOnItsFields) {
    const PlayerMessageCase& c = GetParam();
    Arm();
    // Values away from their defaults, for the rows that expect a reset to clear them.
    player->m_Crouched = 1;
    player->m_Latched = 0x4000;
    // Cash starts close to the limit under test. INT32_MAX + 1000 would overflow and must stay at
    // INT32_MAX; 200 - 300 would be -100 and must stop at 0.
    player->m_Cash = c.id == MID_CASH_ADD ? INT32_MAX : (c.id == MID_CASH_SUBTRACT ? 200 : 0);
    // Read as signed, 0x80000000 is -2147483648, so taking it away from 0 gives 2147483648, one
    // more than an int32_t holds. The total stops at INT32_MAX while the HUD is still told the
    // whole change.
    if (std::string(c.name) == "CashSubtractOfTheLowestValue") player->m_Cash = 0;
    WireBytes bytes = Bytes();
    c.build(bytes);
    Deliver(c.id, bytes);
    // Keeps the traced calls that begin with one of these prefixes, in order. A call outside the
    // list goes unnoticed, so a row that expects a new HUD call needs its prefix added here.
    EXPECT_EQ(CallsOf({"GunClient::", "EquipmentItemClient::", "HUD_SetMoney", "HUD_AddMoney", "HUD_SetDeadMode",
                       "HUD_SetSpectatorMode"}),
              c.calls);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Ids, PlayerMessageTableTest, ::testing::ValuesIn(kPlayerMessageCases),
                         [](const ::testing::TestParamInfo<PlayerMessageCase>& info) {
                             // GoogleTest builds the test's name from this, so a row's name must
                             // be unique and hold just letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The client log names each cash message's amount as sent, a subtraction too.
TEST_F(PlayerMessageTest, CashLinesLogTheMessagesAmount) {
    std::filesystem::create_directories(folder.path() / "clientlog");
    // The shell's pointer is about to be overwritten, so the log it held is deleted first.
    delete shell->m_pLog;
    shell->m_pLog = new Log("clientlog");
    shell->m_pLog->Open();
    // High enough that taking 300 away does not reach zero: 1000 becomes 1300, then 1000 again,
    // then 300. The logged amount is 300 each time, whatever the total is.
    player->m_Cash = 1000;
    const std::pair<uint8_t, const char*> cases[] = {
        {MID_CASH_ADD, "add cash $300"}, {MID_CASH_SUBTRACT, "sub cash $300"}, {MID_CASH_TOTAL, "set cash $300"}};
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(expected);
        // The search begins at this mark, so a line logged for an earlier message cannot satisfy a
        // later case.
        const size_t mark = engine.GetCore().ConsoleLines().size();
        Deliver(id, Bytes().D(300));
        std::string lines;
        for (const std::string& line : LinesSince(mark)) lines += line;
        EXPECT_NE(lines.find(expected), std::string::npos) << lines;
    }
}

TEST_F(PlayerMessageTest, AnUnchangedAttachmentWordStillReactivatesTheActiveGun) {
    Arm();
    GunClient* rifle = Inventory().GetGun(0);
    const uint16_t word = rifle->m_AttachmentWord;
    // With the ready time at zero, any value above it after the delivery must come from a new
    // activation, since the word sent is the one the gun already has.
    rifle->m_ReadyTime = 0.0f;
    Deliver(MID_GUN_ATTACHMENTS, Bytes().D(word).B(kHeldRifle).B(0));
    EXPECT_GT(rifle->m_ReadyTime, 0.0f);  // activated again: the deploy time runs
}

// An attachment bought or sold for the gun in hand: the gun is drawn again,
// its first-person model shown and the HUD told its new magazine and rounds.
TEST_F(PlayerMessageTest, TheGunInHandStaysDrawnWhenItsAttachmentsChange) {
    Arm();
    GunClient* rifle = Inventory().GetGun(0);
    const GunInfo* row = GunTable::Get(kHeldRifle);
    // The expected magazine sizes below depend on the row accepting this magazine.
    ASSERT_TRUE(row->m_Flags & kAttachMagazineA);
    // Three seconds of play in steps of 0.1, with the item commands handled at each step, so that
    // the gun's drawing can run its course before anything is checked.
    const auto frames = [&] {
        for (int i = 0; i < 30; ++i) {
            Advance(0.1f);
            player->HandleItemCommands();
        }
    };
    frames();
    // The magazine is first bought and then sold, on the same gun, so the second pass starts from
    // the state the first one left.
    for (const uint32_t word : {uint32_t{kAttachMagazineA}, uint32_t{0}}) {
        SCOPED_TRACE(word);
        trace().clear();
        Deliver(MID_GUN_ATTACHMENTS, Bytes().D(word).B(kHeldRifle).B(0));
        frames();
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(rifle->GetModelObject(), 0, &flags);
        // The masked flags are compared with the whole mask, so the model counts as drawn when all
        // bits of drawSwitch are set and not just one of them.
        EXPECT_EQ(flags & ViewModel::s_Shared.drawSwitch, ViewModel::s_Shared.drawSwitch) << "drawn";
        const int clip = word ? row->m_RoundsExt : row->m_RoundsStd;
        // The list has a single entry, so a second ammo display call for one change would fail as
        // surely as a missing one or a wrong magazine size.
        EXPECT_EQ(CallsOf({"HUD_SetAmmoDisplay"}),
                  std::vector<std::string>{"HUD_SetAmmoDisplay 0 " + std::string(row->m_Calibre) + " " +
                                           std::to_string(clip)});
    }
}

// Re-drawn for an attachment change, the gun starts with its laser or light
// off: the beam goes off with it, so the next switch-on shows one beam, not two.
TEST_F(PlayerMessageTest, AnAttachmentChangePutsOutTheBeamOfTheGunInHand) {
    const struct {
        const char* name;
        int gun;
        uint16_t fitted, word;
        int32_t kind;
    } cases[] = {
        {"light, clip bought", 0, kAttachTacLight, kAttachTacLight | kAttachMagazineA, 2},
        {"light sold", 0, kAttachTacLight, 0, 2},
        {"laser, silencer bought", 3, kAttachLaser, kAttachLaser | kAttachSilencer, 1},
        {"laser sold", 3, kAttachLaser, kAttachSilencer, 1},
    };
    // Counts the nodes in the effect manager's list: lasers for kind 1, lights for any other kind.
    // A beam left behind would show as a count of 2 after the next switch-on.
    const auto beams = [&](int32_t kind) {
        int n = 0;
        for (LinkedListNode* node = (kind == 1 ? shell->GetFXManager().m_Lasers : shell->GetFXManager().m_Lights).m_pHead;
             node; node = node->m_pNext)
            ++n;
        return n;
    };
    // Every model has the beam's socket, so a switched-on beam has its owner.
    core().SetModelSocket("", "barrel_tip", Transform{Vector3(0.0f, 0.0f, 20.0f), Rotation()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The byte is a slot, not a gun. Slot 0 is emptied so that each case starts with a new gun
        // carrying its own attachments.
        Deliver(MID_INVENTORY_REMOVE, Bytes().B(0));
        AddGun(c.gun, 0, 10, 20, c.fitted);
        GunClient* gun = Inventory().GetGun(0);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        // Lets the deploy time pass, so that the switch is not refused because the gun is still
        // being drawn.
        Advance(5.0f);
        gun->ToggleLaserLight();
        ASSERT_EQ(beams(c.kind), 1);
        Deliver(MID_GUN_ATTACHMENTS, Bytes().D(c.word).B(static_cast<uint8_t>(c.gun)).B(0));
        EXPECT_EQ(gun->m_LightOn, 0);
        EXPECT_EQ(beams(c.kind), 0);
        Advance(5.0f);
        gun->ToggleLaserLight();
        // Compared with the gun's own state and not with 1, because in the sold cases the new word
        // no longer holds the light or laser bit. A lit gun must have one beam and an unlit gun
        // none.
        EXPECT_EQ(beams(c.kind), gun->m_LightOn) << "one beam for a switch-on";
        Advance(1.0f);
        // Leaves no beam burning, since the next case expects to count exactly one after its first
        // switch-on.
        if (gun->m_LightOn) gun->ToggleLaserLight();
        EXPECT_EQ(beams(1) + beams(2), 0);
    }
}

// An attachment bought or sold for the scoped gun in hand ends its scope view
// before the new set-up: the re-drawn gun starts unscoped, its scope (if kept)
// is raised again by the secondary key, and a sold scope leaves no scope view
// behind that the key could no longer end. An unchanged word (an attachment
// bought again) only re-draws the gun, which leaves the scope view the same way.
TEST_F(PlayerMessageTest, AnAttachmentChangeEndsTheScopeViewOfTheGunInHand) {
    constexpr uint8_t kScopedRifle = 20;  // a scope it may be sold
    // The scope bits that this row accepts. The same value is fitted at the start, kept in two of
    // the cases and dropped in the one where the scope is sold.
    const auto scope = static_cast<uint16_t>(GunTable::Get(kScopedRifle)->m_Flags & kAttachScopeMask);
    ASSERT_NE(scope, 0);
    const struct {
        const char* name;
        uint16_t word;
        bool scopeKept;
    } cases[] = {
        {"twin magazine bought", static_cast<uint16_t>(scope | kAttachMagazineB), true},
        {"scope sold", 0, false},
        {"the word unchanged", scope, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deliver(MID_INVENTORY_REMOVE, Bytes().B(0));
        AddGun(kScopedRifle, 0, 5, 10, scope);
        GunClient* gun = Inventory().GetGun(0);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        // Reads the field of view from the engine's camera, so the test sees what is rendered and
        // not just the gun's flag. A camera that is not found gives 0 both times, and the
        // ASSERT_LT below then fails.
        const auto fovX = [&] {
            standin::CameraInfo info;
            return engine.Camera(shell->GetCamera(), &info) ? info.fovX : 0.0f;
        };
        const float unscoped = fovX();
        // Waits until the gun is ready, presses, and lets half a second and an update pass so that
        // the change of zoom reaches the camera. ToggleTacLas is the call that raises the scope
        // here, whatever its name suggests.
        const auto secondary = [&] {
            Advance(5.0f);
            gun->ToggleTacLas();
            Advance(0.5f);
            gun->Update();
        };
        secondary();
        // Without a raised scope the rest of the case would prove nothing; a narrower field of
        // view shows that it is up.
        ASSERT_LT(fovX(), unscoped);
        trace().clear();
        Deliver(MID_GUN_ATTACHMENTS, Bytes().D(c.word).B(kScopedRifle).B(0));
        EXPECT_EQ(gun->m_Zoomed, 0);
        EXPECT_FLOAT_EQ(fovX(), unscoped);
        EXPECT_EQ(CallsOf({"HUD_SetScopeOverlay"}), std::vector<std::string>{"HUD_SetScopeOverlay 0 2"});
        secondary();
        EXPECT_EQ(gun->m_Zoomed, c.scopeKept ? 1 : 0);
        // With the scope kept, the key narrows the view again. With the scope sold, the same key
        // must leave the view as wide as it was.
        EXPECT_EQ(fovX() < unscoped, c.scopeKept);
    }
}

TEST_F(PlayerMessageTest, TheJoinHandshakeAnswersWithNameAndSettings) {
    // The two settings differ, so an answer that wrote them in the wrong order would be noticed
    // when they are read back as 1 and then 0.
    shell->GetGameSettings().m_AllowDownloads = 1;
    shell->GetGameSettings().m_ClientVoice = 0;
    Deliver(MID_CLIENT_JOINED, Bytes().B(3).B(0).B(1));
    EXPECT_EQ(player->m_Joined, 1);
    EXPECT_EQ(shell->m_ServerVoice, 1);
    const auto joined = Sent(MID_CLIENT_JOINED);
    ASSERT_EQ(joined.size(), 1u);
    auto reader = core().MakeReader(joined[0].bytes);
    char name[64] = {};
    // The reader hands over a string handle that the caller has to free, and its text must be used
    // before that.
    StringHandle handle = reader->ReadHString();
    EXPECT_STREQ(g_pEngine->GetHStringText(handle), player->GetName());
    g_pEngine->FreeHString(handle);
    EXPECT_EQ(reader->ReadByte(), 1);
    EXPECT_EQ(reader->ReadByte(), 0);
    EXPECT_FALSE(reader->IsOverrun());
    (void)name;
    // No team known: the class request follows.
    ASSERT_EQ(Sent(MID_CLIENT_STATE).size(), 1u);
    EXPECT_EQ(Sent(MID_CLIENT_STATE)[0].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    ASSERT_EQ(Sent(MID_SELECT_SPECIALTY).size(), 1u);
    EXPECT_TRUE(Sent(MID_SELECT_SPECIALTY)[0].bytes.empty());
    // A short join changes nothing.
    player->m_Joined = 0;
    Deliver(MID_CLIENT_JOINED, Bytes().B(3).B(0));
    EXPECT_EQ(player->m_Joined, 0);
}

TEST_F(PlayerMessageTest, ARefillAddsOneClipWhileTheSpareStaysBelowAllButOne) {
    Arm();
    GunClient* rifle = Inventory().GetGun(0);
    const GunInfo* row = rifle->GetRow();
    const int perClip = row->m_RoundsStd;
    const int clips = row->m_ClipsStd;
    // The first case starts with clips - 3 clips in reserve, which must not be negative.
    ASSERT_GE(clips, 3);
    struct Case {
        int spare;
        uint8_t bits;
        int after;
    };
    // A clip is added when the spare rounds plus that clip stay below clips - 1 full clips. With 4
    // clips of 30 the limit is 90: 30 + 30 = 60 is taken, 60 + 30 = 90 is not. The last case has
    // room for a clip, so its bits alone explain why nothing is added: 0x4 is the bit that reaches
    // slot 0.
    const Case cases[] = {
        {perClip * (clips - 3), 0x4, perClip * (clips - 2)},  // 30 of 4 x 30 becomes 60
        {perClip * (clips - 2), 0x4, perClip * (clips - 2)},  // 60 stays: 90 is not below 90
        {0, 0x2 | 0x1, 0},                                    // other slots' bits
    };
    for (const Case& c : cases) {
        rifle->m_Spare = c.spare;
        Deliver(MID_AMMOBOX_REFILL, Bytes().B(c.bits));
        EXPECT_EQ(rifle->m_Spare, c.after);
    }
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(PlayerMessageTest, SelectCommandsNameTheirSlots) {
    AddGun(kHeldRifle, 0, 30, 60);
    AddGun(kSidePistol, 1, 7, 14);
    AddGun(kSidePistol, 2, 7, 14);
    const int equipment[] = {ITEM_FRAG_GRENADE, ITEM_SMOKE_GRENADE, ITEM_GAS_GRENADE, ITEM_MEDIC_PACK,
                             ITEM_LAW,          ITEM_REMOTE_C4,     ITEM_KNIFE};
    const int slots[] = {3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 7; ++i) AddCounted(equipment[i], slots[i], 1);
    // The fourth key goes to the knife in slot 9, which moves the rest down by one: Select5 takes
    // slot 3 and Select10 takes slot 8.
    const int expected[] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8};  // Select1 .. Select10
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        engine.ClearClientMessages();
        shell->OnCommandOn(cmd::kSelect1 + i);
        shell->OnCommandOff(cmd::kSelect1 + i);
        // Changing items takes time. The wait and the update let the change finish before the slot
        // is read and the next key is pressed.
        Advance(5.0f);
        Inventory().Update();
        EXPECT_EQ(Inventory().GetCurrentSlot(), expected[i]);
    }
}

// The view mode places the camera and holds it there over the next frames,
// at the place and turned as the message says.
TEST_F(PlayerMessageTest, TheViewModeHoldsTheCameraWhereItPutIt) {
    shell->SetWorldActive(1);
    const Vector3 place(100, 200, 300);
    Deliver(MID_VIEW_MODE, Bytes().V(place).V({0.3f, 1.2f, 0.1f}));
    Rotation turned;
    g_pEngineMath->SetupEuler(&turned, 0.3f, 1.2f, 0.1f);
    // Three frames, because a camera placed just once could be moved back to the player's eye by
    // the next update.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        shell->Update();
        Vector3 pos;
        Rotation rotation;
        g_pEngine->GetObjectPos(shell->GetCamera(), &pos);
        g_pEngine->GetObjectRotation(shell->GetCamera(), &rotation);
        EXPECT_EQ(pos, place);
        EXPECT_EQ(rotation, turned);
    }
    EXPECT_FLOAT_EQ(player->GetYaw(), 1.2f);
    EXPECT_FLOAT_EQ(player->GetPitch(), 0.3f);
}

// An angle too large to turn into degrees names no view: the player keeps
// the one it had, so that its turns and reports go on.
TEST_F(PlayerMessageTest, AViewTooLargeForDegreesIsNotTaken) {
    const std::pair<uint8_t, const char*> cases[] = {{MID_SET_VIEW, "set view"}, {MID_VIEW_MODE, "view mode"}};
    for (const auto& [id, name] : cases) {
        SCOPED_TRACE(name);
        player->SetPitch(0.2f);
        player->SetYaw(0.5f);
        WireBytes bytes = Bytes();
        // The view mode message carries a place before its angles, and the set view message
        // carries the angles alone.
        if (id == MID_VIEW_MODE) bytes.V({0, 0, 0});
        // 3e38 is still a finite float, but turned into degrees it is about 1.7e40, beyond the
        // largest float of about 3.4e38. A check for finite radians alone would let it through.
        Deliver(id, bytes.V({3e38f, -3e38f, 0}));
        player->m_FrameTimeValue = 1.0f / 30.0f;
        engine.AddMouseMovement(10.0f, 0.0f);
        player->UpdateViewAngles();
        // Ten counts of sideways mouse movement turn the view by 0.22 degrees from the kept yaw of
        // 0.5 rad. The pitch stays, as the mouse did not move vertically.
        EXPECT_NEAR(player->GetYaw(), 0.5f + 0.22f * kntest::kPi / 180.0f, 1e-5f);
        EXPECT_NEAR(player->GetPitch(), 0.2f, 1e-5f);
    }
}

TEST_F(PlayerMessageTest, AnOfficerIgnoresCommandOnsButCommandOffsReArm) {
    player->SetSpecialty(7);
    player->OnCommandOn(cmd::kCrouch);
    player->OnCommandOn(cmd::kRunToggle);
    EXPECT_EQ(player->m_Crouched, 0);
    EXPECT_FALSE(PlayerClient::s_RunToggle);
    player->m_UseArmed = player->m_SuicideArmed = player->m_DropArmed = 0;
    for (int command : {cmd::kUse, cmd::kSuicide, cmd::kDropItem}) player->OnCommandOff(command);
    // Each flag was set to 0 above and comes back as 1, so a sum of 3 means that all three are
    // armed again.
    EXPECT_EQ(player->m_UseArmed + player->m_SuicideArmed + player->m_DropArmed, 3);
}

// The officer talks to his team like anybody: his body's commands are
// ignored, not the talk key.
TEST_F(PlayerMessageTest, TheTalkKeyOpensTheMicrophoneForAnOfficerToo) {
    KnSound_OnEnterWorld();
    ASSERT_NE(VoiceSounds::Channel(), nullptr);
    for (int32_t specialty : {0, 7}) {
        SCOPED_TRACE(specialty);
        player->SetSpecialty(specialty);
        player->OnCommandOn(cmd::kPushTalk);
        EXPECT_TRUE(sndsys::InputEnabled());
        player->OnCommandOff(cmd::kPushTalk);
        EXPECT_FALSE(sndsys::InputEnabled());
    }
    KnSound_ClearWorld();
}

// An officer at the cameras whom the server makes a commando (the switch or the
// balance moved him, or his post went) leaves the cameras: told he waits, for
// the specialty page; frozen or placed, for the HUD. One looking on through
// the screen from the HUD stays until his spawn, and the post taken up
// brings the cameras.
TEST_F(PlayerMessageTest, AnOfficerMadeSomethingElseLeavesTheCameras) {
    struct Case {
        const char* name;
        int32_t life;       // told before the specialty
        bool lookingOn;     // came to the screen from the HUD
        int32_t specialty;  // the one he is given
        int32_t screen;
    };
    const Case cases[] = {
        {"waiting", 1, false, 0, kScreenInGameMenu},
        {"frozen", 7, false, 0, kScreenHud},
        {"placed", 10, false, 3, kScreenHud},
        {"looking on", 10, true, 0, kScreenIntel},
        {"officer again", 3, false, 7, kScreenIntel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the player's own record, which is what the specialty message changes. The screen
        // is then put up by hand, as if he had been at the cameras already.
        own->SetSpecialty(7);
        player->SetIntelViewActive(c.lookingOn);
        GUI_SetScreen(kScreenIntel);
        GUI_ShowInGame();
        ASSERT_EQ(GUI_GetScreen(), kScreenIntel);
        // The life state has to arrive first, because the specialty message picks the screen by
        // it: 1 leads to the menu, 7 and 10 to the HUD.
        Deliver(MID_DEATH, Bytes().B(0).D(c.life));
        Deliver(MID_SPECIALTY_CHANGED, Bytes().B(0).D(c.specialty).F(1.0f));
        EXPECT_EQ(player->GetSpecialty(), c.specialty);
        EXPECT_EQ(GUI_GetScreen(), c.screen);
        if (c.screen == kScreenInGameMenu) {
            ASSERT_NE(g_pInGameMenu, nullptr);
            EXPECT_EQ(g_pInGameMenu->m_Page, 4) << "the specialty page";
            EXPECT_EQ(g_pInGameMenu->GetChosenSpecialty(), 0);
        }
        // Puts the HUD back, so that the next case does not begin on the screen this one ended
        // with.
        ShowHud();
    }
}

TEST_F(PlayerMessageTest, AReleaseReachesTheHeldItemThroughBothCommandOffs) {
    Arm();
    g_ActiveCommands.Set(cmd::kPrimary);
    shell->OnCommandOn(cmd::kPrimary);
    EXPECT_EQ(Count("GunClient::PrimaryHeld 0"), 1);
    EXPECT_EQ(player->m_Latched & command_flags::kPrimary, command_flags::kPrimary);
    g_ActiveCommands.Clear(cmd::kPrimary);
    shell->OnCommandOff(cmd::kPrimary);
    // One release through the shell reaches the gun twice, once from the player's handling and
    // once from the shell's. The next test calls the player alone and counts 1.
    EXPECT_EQ(Count("GunClient::PrimaryReleased 0"), 2);
    EXPECT_EQ(player->m_Latched & command_flags::kPrimary, 0u);
}

TEST_F(PlayerMessageTest, HoldingPrimaryWhileIncapacitatedOnlyReleases) {
    Arm();
    player->m_LifeState = 4;
    g_ActiveCommands.Set(cmd::kPrimary);
    player->OnCommandOn(cmd::kPrimary);
    // The press and the handling of held keys are separate paths to the gun, so both are tried
    // before the count of zero is checked.
    player->HandleItemCommands();
    EXPECT_EQ(Count("GunClient::PrimaryHeld 0"), 0);
    g_ActiveCommands.Clear(cmd::kPrimary);
    player->OnCommandOff(cmd::kPrimary);
    EXPECT_EQ(Count("GunClient::PrimaryReleased 0"), 1);
}

TEST_F(PlayerMessageTest, HeldCommandsLatchTheirRequests) {
    Arm();
    struct Case {
        const char* name;
        int command;
        uint32_t latched;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"reload of a magazine not full", cmd::kReload, 0u, {}},
        {"laser or light", cmd::kToggleTacLas, command_flags::kLaserLight, {"GunClient::ToggleLaserLight"}},
        {"fire mode", cmd::kFireMode, 0u, {"GunClient::UpdateFireSelector"}},
        {"zoom", cmd::kPlusZoom, 0u, {"GunClient::ZoomIn"}},
    };
    GunClient* rifle = Inventory().GetGun(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace().clear();
        player->m_Latched = 0;
        // Armed and ready again for each case, so that the use made by the case before cannot hold
        // this one back.
        player->m_FunctionArmed = 1;
        rifle->m_ReadyTime = 0.0f;
        g_ActiveCommands.Set(static_cast<uint32_t>(c.command));
        player->HandleItemCommands();
        g_ActiveCommands.Clear(static_cast<uint32_t>(c.command));
        // The reload bit is masked out here and has its own checks after the loop.
        EXPECT_EQ(player->m_Latched & ~command_flags::kReload, c.latched);
        EXPECT_EQ(CallsOf({"GunClient::ToggleLaserLight", "GunClient::UpdateFireSelector", "GunClient::ZoomIn"}),
                  c.calls);
    }
    // Reload: only when the magazine is not full and spare rounds remain.
    rifle->m_Magazine = 5;
    player->m_Latched = 0;
    g_ActiveCommands.Set(cmd::kReload);
    player->HandleItemCommands();
    EXPECT_EQ(player->m_Latched & command_flags::kReload, command_flags::kReload);
    // The key is still down and the magazine still short. The missing spare rounds are the one
    // thing changed, so they must be what stops the request.
    rifle->m_Spare = 0;
    player->m_Latched = 0;
    player->HandleItemCommands();
    g_ActiveCommands.Clear(cmd::kReload);
    EXPECT_EQ(player->m_Latched & command_flags::kReload, 0u);
}

}  // namespace

namespace {

// A yaw of many turns from the server is taken within one turn, facing the
// same way, so that the mouse and turn keys go on turning from there.
TEST_F(PlayerMessageTest, AYawOfManyTurnsStillLetsTheMouseTurn) {
    const std::pair<uint8_t, const char*> ids[] = {{MID_SET_VIEW, "set view"}, {MID_VIEW_MODE, "view mode"}};
    for (const auto& [id, name] : ids) {
        for (const float yaw : {-100.0f, 1.0e9f, -5.0e12f, 3.0e30f}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(yaw));
            WireBytes bytes = Bytes();
            if (id == MID_VIEW_MODE) bytes.V({0, 0, 0});
            Deliver(id, bytes.V({0.0f, yaw, 0.0f}));
            EXPECT_LE(std::fabs(player->GetYaw()), 2.0f * kntest::kPi);
            if (std::fabs(yaw) < 1.0e10f) {  // beyond that a float names no direction to speak of
                // Sine and cosine are compared because the yaw may differ by whole turns. Both are
                // needed: the cosine alone is the same for an angle and its negative.
                EXPECT_NEAR(std::cos(player->GetYaw()), std::cos(static_cast<double>(yaw)), 1e-4);
                EXPECT_NEAR(std::sin(player->GetYaw()), std::sin(static_cast<double>(yaw)), 1e-4);
            }
            const float before = player->m_YawDegrees;
            player->m_FrameTimeValue = 1.0f / 30.0f;
            engine.AddMouseMovement(10.0f, 0.0f);
            player->UpdateViewAngles();
            // Round the circle: the view input keeps the yaw within half a turn.
            EXPECT_NEAR(std::remainder(player->m_YawDegrees - before, 360.0f), 0.22f, 1e-4f);
        }
    }
}

}  // namespace
