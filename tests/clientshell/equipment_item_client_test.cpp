// The local player's equipment on a stepped clock: each item's inputs with
// the animation, sounds, effects, messages and HUD progress they give; the
// knife's strike, the LAW, the C4 charges and their timer, the defusal kit's
// wires, cursor and marks, the medic pack, worn devices and other players'
// LAW launches.
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clientshell/equipment_item_client.h"
#include "clientshell/fx_manager.h"
#include "clientshell/gui.h"
#include "clientshell/gui_escape_menu.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/hud_choice.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/other_player_client.h"
#include "clientshell/vision_mode.h"
#include "clientshell/world_sounds.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "platform/engine/engine_effects.h"
#include "tests/clientshell/local_player_fixture.h"

namespace kntest {
namespace {

constexpr uint32_t kEquipSkyContent = 65;

void EquipRecordSprite(const SpriteFXRequest& r) {
    ClientSeamTracef("fx %d %x %g", r.m_Sfx, r.m_Flags, r.m_Scale);
}
void EquipRecordSound(int32_t row, int32_t kind, const Vector3* position) {
    ClientSeamTracef("equipsound %d %d %d", row + 64, kind, position ? 1 : 0);
}
void EquipRecordGameSound(int32_t id, const Vector3&) { ClientSeamTracef("gamesound %d", id); }
void EquipRecordShatter(ObjectHandle, const Vector3&, const Vector3&) { ClientSeamTrace("shatter"); }

std::string EquipViewPath(const char* model) {
    std::string path = model;
    const size_t at = path.find("w_");
    if (at != std::string::npos) path[at] = 'v';
    return path;
}

}  // namespace

class EquipmentItemTest : public LocalPlayerTest {
public:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        core().AddHeadBobRig();
        for (const EquipmentInfo& row : g_EquipmentInfoRows) core().AddPlaceholderEquipment(EquipViewPath(row.m_Model));
        g_EquipmentItemOutputs = {EquipRecordSprite, EquipRecordSound, EquipRecordGameSound, EquipRecordShatter};
        player->SetEyePosition(Vector3(0.0f, 50.0f, 0.0f));
    }
    void TearDown() override {
        g_EquipmentItemOutputs = kEquipmentItemShellOutputs;
        LSDData::ResetRecorded();
        LocalPlayerTest::TearDown();
    }
    // The item given to the player and drawn, ready; trace and messages cleared.
    // A charge with `uses` left held against the wall ahead (a gun in slot 2
    // to switch to), its placement sent.
    EquipmentItemClient& PlacingCharge(int id, int uses) {
        WallAhead();
        AddGun(2, 2, 7, 14);
        EquipmentItemClient& charge = Hold(id);
        charge.m_Uses = uses;
        charge.PrimaryHeld();
        charge.PrimaryReleased();
        charge.PlaceC4Trace();
        EXPECT_EQ(Sent(MID_SET_ITEM_TIMER).size(), 1u);
        return charge;
    }
    EquipmentItemClient& Hold(int id, int slot = 3) {
        const EquipmentInfo* row = EquipmentTable::GetById(id);
        if (id >= static_cast<int>(ITEM_CROSS)) AddObjective(id);
        else if (row->m_Flags & kEquipFlagNoDrop) AddPlain(id, slot);
        else AddCounted(id, slot, row->m_Uses);
        if (id >= static_cast<int>(ITEM_CROSS)) slot = InventoryClient::kObjectiveSlot;
        Inventory().SwitchToSlot(slot);
        for (int second = 0; second < 6; ++second) Frame(1.0f);  // any stow, then the draw
        EquipmentItemClient& item = *Inventory().GetEquipment(slot);
        EXPECT_EQ(Inventory().GetCurrentSlot(), slot);
        engine.ClearClientMessages();
        trace().clear();
        return item;
    }
    // Time goes on and the inventory runs the held item's frame.
    void Frame(float seconds) {
        Advance(seconds);
        Inventory().Update();
    }
    void WallAhead(float distance = 80.0f) { core().AddWallAhead(distance); }
    ModelAnim Playing(EquipmentItemClient& item) {
        standin::TrackerInfo info;
        return core().InspectTracker(item.GetViewModel().m_pTracker, &info) ? info.anim : NO_MODEL_ANIM;
    }
    std::string PlayingName(EquipmentItemClient& item) {
        const ModelAnim anim = Playing(item);
        for (const char* name : {"idle0", "deploy0", "stow0", "pullpin", "firehigh", "firelow", "primary", "primary2",
                                 "primary3", "secondary", "secondary2", "secondary3", "fire", "stow1", "deploy1"})
            if (engine.GetAnimIndex(item.GetModelObject(), name) == anim) return name;
        return "?";
    }
    // For the table rows.
    standin::Core& Core() { return core(); }
    TracingClientEngine& Engine() { return engine; }
    std::vector<int> SentIds() const {
        std::vector<int> ids;
        for (const auto& m : engine.ClientMessages()) ids.push_back(m.id);
        return ids;
    }
};

// One input sequence of an item and everything it gives: the animation
// playing at the end, the messages in order with their payloads decoded as
// the server's readers read them, and the trace lines (HUD progress, sounds,
// effects, detector steps) in order.
struct EquipInputCase {
    const char* name;
    int id;
    std::function<void(EquipmentItemTest&, EquipmentItemClient&)> act;
    std::string anim;
    std::vector<int> ids;
    std::function<void(EquipmentItemTest&, const std::vector<standin::ClientSentMessage>&)> payloads;
    std::vector<std::string> lines;  // among the prefixes below, in order
};

const std::vector<std::string> kEquipLinePrefixes = {"HUD_StartProgressBar", "equipsound", "gamesound", "fx ",
                                                     "VisionMode::", "HUD_SetScope", "HUD_SetVision"};

void ExpectThrow(EquipmentItemTest& t, const standin::ClientSentMessage& m, bool fromSlot, int charge) {
    auto reader = t.Core().MakeReader(m.bytes);
    const Vector3 point = reader->ReadVectorC();
    const Vector3 direction = fromSlot ? reader->ReadVectorB() : reader->ReadVector();
    EXPECT_EQ(reader->ReadWord(), charge);
    EXPECT_FALSE(reader->IsOverrun());
    EXPECT_NEAR(point.z, 100.0f, 1.0f) << "100 units along the view";
    EXPECT_NEAR(point.y, 50.0f, 0.1f);
    EXPECT_NEAR(direction.z, 1.0f, 0.01f);
    EXPECT_EQ(m.flags, 1u);
}

void ExpectBytes(const standin::ClientSentMessage& m, std::vector<uint8_t> bytes) { EXPECT_EQ(m.bytes, bytes); }

using T = EquipmentItemTest;
using Item = EquipmentItemClient;
using Sent = std::vector<standin::ClientSentMessage>;
const EquipInputCase kEquipInputCases[] = {
        {"grenade primed", ITEM_FRAG_GRENADE, [](T&, Item& i) { i.PrimaryHeld(); }, "pullpin", {MID_LAW_FIRE},
         [](T&, const Sent& s) { ExpectBytes(s[0], {3}); }, {"HUD_StartProgressBar 1.3"}},
        {"grenade thrown overhand", ITEM_FRAG_GRENADE,
         [](T& t, Item& i) {
             i.PrimaryHeld();
             t.Advance(0.6f);
             i.PrimaryReleased();
         },
         "firehigh", {MID_LAW_FIRE, MID_GRENADE_THROW}, [](T& t, const Sent& s) { ExpectThrow(t, s[1], false, 10); },
         {"HUD_StartProgressBar 1.3", "HUD_StartProgressBar 0"}},
        {"grenade rolled underhand", ITEM_SMOKE_GRENADE,
         [](T& t, Item& i) {
             i.SecondaryHeld();
             t.Advance(0.75f);
             i.SecondaryReleased();
         },
         "firelow", {MID_LAW_FIRE, MID_GRENADE_THROW_FROM_SLOT},
         [](T& t, const Sent& s) { ExpectThrow(t, s[1], true, 25); },
         {"HUD_StartProgressBar 1.3", "HUD_StartProgressBar 0"}},
        {"grenade released early throws when primed", ITEM_FLASH_GRENADE,
         [](T& t, Item& i) {
             i.PrimaryHeld();
             t.Advance(0.2f);
             i.PrimaryReleased();
             t.Frame(0.4f);
         },
         "firehigh", {MID_LAW_FIRE, MID_GRENADE_THROW}, [](T& t, const Sent& s) { ExpectThrow(t, s[1], false, 10); },
         {"HUD_StartProgressBar 1.3", "HUD_StartProgressBar 0"}},
        {"LAW raised", ITEM_LAW, [](T&, Item& i) { i.PrimaryHeld(); }, "primary", {MID_WEAPON_FIRE},
         [](T&, const Sent& s) { EXPECT_TRUE(s[0].bytes.empty()); }, {}},
        {"LAW aimed", ITEM_LAW,
         [](T& t, Item& i) {
             i.PrimaryHeld();
             i.PrimaryReleased();
             t.Advance(0.6f);
             i.PrimaryHeld();
         },
         "primary", {MID_WEAPON_FIRE, MID_WEAPON_FIRE},
         [](T& t, const Sent& s) {
             auto r = t.Core().MakeReader(s[1].bytes);
             EXPECT_NEAR(r->ReadVectorC().y, 50.0f, 0.1f);
             EXPECT_NEAR(r->ReadVectorB().z, 1.0f, 0.01f);
             EXPECT_FALSE(r->IsOverrun());
         },
         {}},
        {"LAW refused indoors", ITEM_LAW,
         [](T& t, Item& i) {
             t.WallAhead(300.0f);
             i.PrimaryHeld();
             i.PrimaryReleased();
             t.Advance(0.6f);
             i.PrimaryHeld();
         },
         "primary", {MID_WEAPON_FIRE}, nullptr, {}},
        {"knife stab", ITEM_KNIFE, [](T&, Item& i) { i.PrimaryHeld(); }, "primary", {}, nullptr,
         {"equipsound 75 1 0"}},
        {"knife held stabs once", ITEM_KNIFE,
         [](T& t, Item& i) {
             i.PrimaryHeld();
             t.Advance(1.0f);
             i.PrimaryHeld();
         },
         "primary", {}, nullptr, {"equipsound 75 1 0"}},
        {"knife slash", ITEM_KNIFE, [](T&, Item& i) { i.SecondaryHeld(); }, "secondary", {}, nullptr, {}},
        {"remote C4 placed", ITEM_REMOTE_C4,
         [](T& t, Item& i) {
             t.WallAhead();
             i.PrimaryHeld();
             i.PlaceC4Trace();
         },
         "primary", {MID_WEAPON_FIRE, MID_SET_ITEM_TIMER},
         [](T&, const Sent& s) {
             ExpectBytes(s[0], {3});
             EXPECT_TRUE(s[1].bytes.empty());
         },
         {}},
        {"remote C4 without a wall", ITEM_REMOTE_C4, [](T&, Item& i) { i.PrimaryHeld(); }, "deploy0", {}, nullptr, {}},
        {"remote C4 armed and detonated", ITEM_REMOTE_C4,
         [](T& t, Item& i) {
             i.SecondaryHeld();
             for (int second = 0; second < 3; ++second) t.Frame(1.0f);  // stowed, the detonator drawn
             i.PrimaryHeld();
         },
         "primary2", {MID_KNIFE_ATTACK, MID_WEAPON_FIRE},
         [](T&, const Sent& s) {
             ExpectBytes(s[0], {1});
             ExpectBytes(s[1], {2});
         },
         {"HUD_StartProgressBar 0"}},
        {"timed C4 placed", ITEM_TIMED_C4,
         [](T& t, Item& i) {
             t.WallAhead();
             i.PrimaryHeld();
             i.PlaceC4Trace();
         },
         "primary", {MID_SET_ITEM_TIMER}, [](T&, const Sent& s) { ExpectBytes(s[0], {5}); }, {}},
        {"timed C4 release without a wall", ITEM_TIMED_C4, [](T&, Item& i) { i.PlaceC4Trace(); }, "idle0", {},
         nullptr, {}},
        {"timed C4 timer stepped by five", ITEM_TIMED_C4, [](T&, Item& i) { i.SecondaryHeld(); }, "secondary", {},
         nullptr, {}},
        // The scan mode (client 0's, from mode 0) steps up to 1 or down to 2.
        {"detector up", ITEM_LIFE_SIGNS_DETECTOR,
         [](T&, Item& i) {
             LSDData::SetLocalClient(0);
             i.PrimaryHeld();
         },
         "primary", {MID_LSDSCANMODE, MID_WEAPON_FIRE},
         [](T&, const Sent& s) {
             ExpectBytes(s[0], {0, 1});
             ExpectBytes(s[1], {3});
         },
         {}},
        {"detector down", ITEM_LIFE_SIGNS_DETECTOR,
         [](T&, Item& i) {
             LSDData::SetLocalClient(0);
             i.SecondaryHeld();
         },
         "secondary", {MID_LSDSCANMODE, MID_KNIFE_ATTACK},
         [](T&, const Sent& s) {
             ExpectBytes(s[0], {0, 2});
             EXPECT_TRUE(s[1].bytes.empty());
         },
         {}},
        {"cross held up", ITEM_CROSS, [](T&, Item& i) { i.PrimaryHeld(); }, "primary", {}, nullptr, {}},
};

class EquipInputTest : public EquipmentItemTest, public ::testing::WithParamInterface<EquipInputCase> {};

TEST_P(EquipInputTest, PlaysSendsAndShows) {
    const EquipInputCase& c = GetParam();
    EquipmentItemClient& item = Hold(c.id);
    c.act(*this, item);
    EXPECT_EQ(PlayingName(item), c.anim);
    EXPECT_EQ(SentIds(), c.ids);
    if (c.payloads && SentIds() == c.ids) c.payloads(*this, engine.ClientMessages());
    EXPECT_EQ(CallsOf(kEquipLinePrefixes), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Items, EquipInputTest, ::testing::ValuesIn(kEquipInputCases),
                         [](const ::testing::TestParamInfo<EquipInputCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace kntest

namespace kntest {

// The knife's strike from the view-model key: a wall scrapes and marks; a
// glass pane shatters; a character is passed (the server decides hits);
// nothing in reach sends the strike all the same.
struct KnifeCase {
    const char* name;
    uint32_t flags1, user;  // of an object ahead; 0, 0 and a wall distance for a wall
    float wall;
    bool slash;
    std::vector<std::string> lines;
};

// A key pressed after an item's stow time ended but before the frame that
// completes the switch finds the item put away: it acts on nothing (no
// animation, scan step or message, which the server would apply to the item
// it already holds); the next frame gives the press to the item taken up.
TEST_F(EquipmentItemTest, AnItemPutAwayAnswersNoPressBeforeTheSwitchCompletes) {
    const struct {
        const char* name;
        int id;
        int32_t command;
    } cases[] = {
        {"detector up", ITEM_LIFE_SIGNS_DETECTOR, commands::kPrimary},
        {"detector down", ITEM_LIFE_SIGNS_DETECTOR, commands::kSecondary},
        {"knife", ITEM_KNIFE, commands::kPrimary},
        {"knife slash", ITEM_KNIFE, commands::kSecondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LSDData::SetLocalClient(0);
        AddGun(2, 2, 7, 14);
        EquipmentItemClient& item = Hold(c.id);
        const int stroke = item.m_KnifeStroke;
        Inventory().SwitchToSlot(2);
        Advance(EquipmentTable::GetById(c.id)->m_StowTime + 0.01f);
        engine.ClearClientMessages();
        trace().clear();
        g_ActiveCommands.Set(static_cast<uint32_t>(c.command));
        player->OnCommandOn(c.command);
        EXPECT_EQ(PlayingName(item), "stow0");
        EXPECT_EQ(item.m_KnifeStroke, stroke);
        player->HandleItemCommands();
        g_ActiveCommands.Clear(static_cast<uint32_t>(c.command));
        player->OnCommandOff(c.command);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        for (int id : SentIds()) EXPECT_TRUE(id != MID_WEAPON_FIRE && id != MID_KNIFE_ATTACK && id != MID_LSDSCANMODE) << id;
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(3);
        Advance(5.0f);
    }
}

const KnifeCase kKnifeCases[] = {
    {"wall", 0, 0, 60.0f, false, {"gamesound 47", "fx 168 2 1"}},
    {"wall_slashed", 0, 0, 60.0f, true, {"gamesound 47", "fx 169 2 1"}},
    {"glass", 0x1000, 0, 0.0f, false, {"shatter", "fx 168 2 1"}},
    {"solid_model", 0, UF_SOLID_MODEL, 0.0f, false, {"gamesound 47", "fx 168 2 1"}},
    {"character_passed", 0, UF_SOLID_MODEL | UF_CHARACTER, 0.0f, false, {}},
    {"out_of_reach", 0, 0, 200.0f, false, {}},
};

class KnifeStrikeTest : public EquipmentItemTest, public ::testing::WithParamInterface<KnifeCase> {};

TEST_P(KnifeStrikeTest, StrikesWhatItsRayMeets) {
    const KnifeCase& c = GetParam();
    if (c.wall > 0.0f) {
        WallAhead(c.wall);
    } else {
        ObjectCreateRecord record;
        record.m_Flags = OF_VISIBLE | OF_SOLID | OF_RAY_HIT;
        record.m_Flags2 = c.flags1;
        record.m_Pos = Vector3(0.0f, 50.0f, 60.0f);
        ObjectHandle made = engine.CreateObject(&record);
        engine.Physics()->SetObjectDims(made, Vector3(20.0f, 40.0f, 2.0f));
        engine.SetObjectUserFlags(made, c.user);
    }
    EquipmentItemClient& knife = Hold(ITEM_KNIFE, 9);
    if (c.slash) knife.SecondaryHeld();
    else knife.PrimaryHeld();
    trace().clear();
    knife.MeleeTrace();
    std::vector<std::string> lines = CallsOf({"gamesound", "fx ", "shatter"});
    // Which of the three scrapes plays is chance: any is the first.
    for (std::string& line : lines)
        if (line == "gamesound 48" || line == "gamesound 49") line = "gamesound 47";
    EXPECT_EQ(lines, c.lines);
    const auto sent = Sent(c.slash ? MID_KNIFE_ATTACK : MID_WEAPON_FIRE);
    ASSERT_EQ(sent.size(), 1u);
    auto reader = core().MakeReader(sent[0].bytes);
    EXPECT_NEAR(reader->ReadVectorC().y, 50.0f, 0.1f);
    Vector3 direction;
    UTIL_ReadDirection(reader.get(), &direction);
    EXPECT_FALSE(reader->IsOverrun());
    EXPECT_NEAR(direction.z, 1.0f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Targets, KnifeStrikeTest, ::testing::ValuesIn(kKnifeCases),
                         [](const ::testing::TestParamInfo<KnifeCase>& info) { return std::string(info.param.name); });

// The timed charge's timer from the buttons: one step per quarter second
// however often the button is asked, "secondary" on the first step after a
// pause, never outside 1-60; the digits follow on the next frame.
TEST_F(EquipmentItemTest, TheTimedChargesTimerStepsFourTimesASecondWithin1To60) {
    EquipmentItemClient& c4 = Hold(ITEM_TIMED_C4);
    ASSERT_EQ(c4.m_Countdown, 5.0f);
    for (int frame = 0; frame < 100; ++frame) {  // one second of frames
        c4.IncreaseTimer();
        Frame(0.01f);
    }
    EXPECT_EQ(c4.m_Countdown, 9.0f);
    EXPECT_EQ(c4.m_DigitsShown, 9.0f);
    EXPECT_EQ(PlayingName(c4), "secondary");
    Frame(0.4f);
    EXPECT_EQ(PlayingName(c4), "idle0") << "the pause ends the stepping";
    for (int step = 0; step < 70; ++step) {
        c4.IncreaseTimer();
        Frame(0.26f);
    }
    EXPECT_EQ(c4.m_Countdown, 60.0f);
    Frame(0.5f);
    for (int step = 0; step < 70; ++step) {
        c4.DecreaseTimer();
        Frame(0.26f);
    }
    EXPECT_EQ(c4.m_Countdown, 1.0f);
    WallAhead();
    c4.PlaceC4Trace();
    const auto timer = Sent(MID_SET_ITEM_TIMER);
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].bytes, std::vector<uint8_t>{1});
}

// Placed, confirmed and armed: the charge leaves the hand (its pieces hidden),
// the remote's detonator comes up with "deploy1" and sends 2 when fired.
TEST_F(EquipmentItemTest, ChargesArePlacedConfirmedAndDetonated) {
    WallAhead();
    EquipmentItemClient& timed = Hold(ITEM_TIMED_C4);
    const ObjectHandle model = timed.GetModelObject();
    EXPECT_FALSE(core().PieceHidden(model, "bomb"));
    EXPECT_FALSE(core().PieceHidden(model, "lcdscreen"));
    timed.PrimaryHeld();
    timed.PlaceC4Trace();
    timed.PlayFireEffects();
    EXPECT_TRUE(core().PieceHidden(model, "bomb"));
    EXPECT_TRUE(core().PieceHidden(model, "lcdscreen"));

    EquipmentItemClient& remote = Hold(ITEM_REMOTE_C4, 4);
    remote.PrimaryHeld();
    remote.PrimaryReleased();
    remote.PlaceC4Trace();
    remote.PlayFireEffects();
    EXPECT_TRUE(core().PieceHidden(remote.GetModelObject(), "bomb"));
    EXPECT_EQ(remote.m_Uses, 2);
    Frame(1.0f);
    Frame(1.0f);
    ASSERT_EQ(remote.m_DetonatorMode, 1);
    EXPECT_EQ(PlayingName(remote), "deploy1");
    Frame(1.0f);
    engine.ClearClientMessages();
    remote.PrimaryHeld();
    const auto fired = Sent(MID_WEAPON_FIRE);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].bytes, std::vector<uint8_t>{2});
    EXPECT_EQ(PlayingName(remote), "primary2");
}

// The kit's wires as fractions of the screen, at both screen sizes; a screen
// size of 0 has no zone.
TEST(EquipmentWireZones, WiresAtBothScreenSizes) {
    struct Case {
        int x, y, w, h, zone;
    };
    const Case cases[] = {
        {343, 500, 1024, 768, 0}, {436, 500, 1024, 768, 1}, {522, 500, 1024, 768, 2}, {380, 500, 1024, 768, 3},
        {343, 440, 1024, 768, 3}, {343, 570, 1024, 768, 3}, {214, 320, 640, 480, 0}, {273, 320, 640, 480, 1},
        {326, 320, 640, 480, 2},  {240, 320, 640, 480, 3},  {214, 320, 0, 480, 3},   {214, 320, 640, 0, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EquipmentItemClient::WireZoneAt(c.x, c.y, c.w, c.h), c.zone) << c.x << ", " << c.y << " " << c.w;
    }
}

// The kit in hand: the GUI cursor is on; the cursor changes as the pointer
// goes over a wire and back; a wire cut sends the wire; the marks the server
// sends paint their cells (a mark above 2 paints nothing); the progress bar
// grows; putting the kit away gives the arrow back.
TEST_F(EquipmentItemTest, TheDefusalKitsWiresCursorMarksAndBar) {
    const os::CursorHandle arrow = windows().CurrentCursor();
    EquipmentItemClient& kit = Hold(ITEM_C4_DIFFUSE_BOMB);
    EXPECT_TRUE(GuiCursor::IsActive());
    kit.m_CountdownLength = 10.0f;
    kit.m_CountdownEnd = core().Time() + 10.0f;
    kit.m_ProgressShown = 10.0f;
    uint32_t width = 0, height = 0;
    engine.GetScreenSurfaceDims(engine.GetScreenSurface(), &width, &height);
    ASSERT_GT(width, 0u);
    const auto pointAt = [&](float fx, float fy) {
        GuiCursor::OnMouseMove(static_cast<int32_t>(fx * width), static_cast<int32_t>(fy * height));
        Frame(0.01f);
    };
    pointAt(0.335f, 0.65f);
    EXPECT_EQ(kit.m_CursorZone, 0);
    const os::CursorHandle kitCursor = windows().CurrentCursor();
    EXPECT_NE(kitCursor, arrow);
    pointAt(0.425f, 0.65f);
    EXPECT_EQ(kit.m_CursorZone, 1);
    EXPECT_EQ(windows().CurrentCursor(), kitCursor);
    pointAt(0.2f, 0.65f);
    EXPECT_EQ(kit.m_CursorZone, 3);
    EXPECT_EQ(windows().CurrentCursor(), arrow);
    pointAt(0.51f, 0.65f);
    ASSERT_EQ(kit.m_CursorZone, 2);

    // The bar: made at 9.5 s left, grown to a quarter at 7.5 s.
    const ObjectHandle model = kit.GetModelObject();
    standin::EffectObjectInfo info;
    Frame(0.5f);
    ASSERT_TRUE(engine.InspectEffect(model, &info));
    ASSERT_EQ(info.modelDecals.size(), 1u);
    EXPECT_EQ(info.modelDecals[0].texture, "/skins/ObjectiveItems/v_C4Diffuse.dtx");
    EXPECT_NEAR(info.modelDecals[0].target[0], 0.478516f, 1e-5f);
    Frame(2.0f);
    float rect[4];
    ASSERT_TRUE(engine.ModelDecalRect(model, kit.m_ProgressDecal, rect));
    EXPECT_NEAR(rect[2] * standin::Core::kEquipmentSkinWidth, 26.0f + 72.0f * 0.25f, 0.6f);

    kit.PrimaryHeld();  // the first press takes the kit to the wires
    kit.PrimaryReleased();
    kit.PrimaryHeld();  // over wire 2: cut
    EXPECT_EQ(PlayingName(kit), "primary3");
    EXPECT_EQ(kit.m_State, EQUIP_STATE_DISARM_ENDING);
    kit.UseDiffuseKit();
    const auto cut = Sent(MID_WEAPON_FIRE);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].bytes, std::vector<uint8_t>{2});
    EXPECT_EQ(Count("equipsound 79 5 0"), 1);

    // Marks of wires 0 and 1 from the server, and one past the wires.
    for (int wire : {0, 1, 3, 255}) Deliver(MID_C4_DECAL, Bytes().B(wire));
    kit.AddC4Decal(7);
    ASSERT_TRUE(engine.InspectEffect(model, &info));
    ASSERT_EQ(info.modelDecals.size(), 3u);
    for (int wire : {0, 1}) {
        const standin::ModelDecalInfo& mark = info.modelDecals[1 + wire];
        EXPECT_NEAR(mark.source[0] * standin::Core::kEquipmentSkinWidth, 53.0f * wire, 1e-3f);
        EXPECT_NEAR(mark.source[3] * standin::Core::kEquipmentSkinHeight, 52.0f, 1e-3f);
        EXPECT_NEAR(mark.target[2], 0.412109f, 1e-5f);
    }
    EXPECT_EQ(kit.m_WireDecals[2], -1);

    kit.Deactivate();
    EXPECT_FALSE(GuiCursor::IsActive());
    EXPECT_EQ(windows().CurrentCursor(), arrow);
    Inventory().RemoveSlot(InventoryClient::kObjectiveSlot);
    ASSERT_TRUE(engine.InspectEffect(model, &info));
    EXPECT_TRUE(info.modelDecals.empty()) << "the marks and the bar go with the kit";
}

// The kit taken from the hand (the bomb defused or gone off) while the escape
// menu is open over the HUD leaves the menu its cursor and the mouse keys
// masked; once the menu closes the HUD has no cursor, the kit being gone.
TEST_F(EquipmentItemTest, TheKitTakenUnderTheEscapeMenuLeavesTheMenuItsCursor) {
    engine.SetDeviceBindings(2, {{"Mouse1", {commands::kPrimary}}});
    Hold(ITEM_C4_DIFFUSE_BOMB);
    ASSERT_TRUE(GuiCursor::IsActive());
    GUI_ToggleEscapeMenu();
    EscapeMenu* menu = g_pDesktop->GetEscapeMenu();
    ASSERT_TRUE(menu && menu->IsOpen());
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(InventoryClient::kObjectiveSlot));
    EXPECT_TRUE(GuiCursor::IsActive());
    EXPECT_TRUE(g_MaskedCommands.Test(commands::kPrimary));
    menu->Close(1);
    EXPECT_FALSE(GuiCursor::IsActive());
    EXPECT_FALSE(g_MaskedCommands.Test(commands::kPrimary));
}

// The kit still in hand when the HUD comes back from a screen that took the
// cursor with it (the intel screen, the roster): the kit's cursor and the
// masked mouse button come back too, so a click does not reach the kit as a
// fire command at the centred pointer.
TEST_F(EquipmentItemTest, TheKitsCursorComesBackWithTheHud) {
    engine.SetDeviceBindings(2, {{"Mouse1", {commands::kPrimary}}});
    Hold(ITEM_C4_DIFFUSE_BOMB);
    for (int32_t screen : {kScreenIntel, kScreenTeamRoster}) {
        SCOPED_TRACE(screen);
        GUI_SetScreen(screen);
        GUI_SetScreen(kScreenHud);
        EXPECT_TRUE(GuiCursor::IsActive());
        EXPECT_TRUE(g_MaskedCommands.Test(commands::kPrimary));
    }
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(InventoryClient::kObjectiveSlot));  // the kit gone
    GUI_SetScreen(kScreenIntel);
    GUI_SetScreen(kScreenHud);
    EXPECT_FALSE(GuiCursor::IsActive());
    EXPECT_FALSE(g_MaskedCommands.Test(commands::kPrimary));
}

// The kit handed over while the team or specialty menu is up (the menu had
// taken the cursor): closing the menu leaves the kit its cursor and the mouse
// button masked.
TEST_F(EquipmentItemTest, TheKitKeepsItsCursorWhenASelectionMenuCloses) {
    engine.SetDeviceBindings(2, {{"Mouse1", {commands::kPrimary}}});
    for (Widget* menu : {static_cast<Widget*>(g_pTeamMenu), static_cast<Widget*>(g_pSpecialtyMenu)}) {
        SCOPED_TRACE(menu == g_pTeamMenu ? "team" : "specialty");
        ASSERT_NE(menu, nullptr);
        Deliver(MID_INVENTORY_REMOVE, Bytes().B(InventoryClient::kObjectiveSlot));
        ASSERT_FALSE(GuiCursor::IsActive());
        menu->Show();
        ASSERT_TRUE(GuiCursor::IsActive());
        Hold(ITEM_C4_DIFFUSE_BOMB);
        menu->Hide();
        EXPECT_TRUE(GuiCursor::IsActive());
        EXPECT_TRUE(g_MaskedCommands.Test(commands::kPrimary));
    }
    // Without the kit, the menu's cursor goes with it.
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(InventoryClient::kObjectiveSlot));
    g_pTeamMenu->Show();
    g_pTeamMenu->Hide();
    EXPECT_FALSE(GuiCursor::IsActive());
    EXPECT_FALSE(g_MaskedCommands.Test(commands::kPrimary));
}

// The kit handed over at the bomb while a gun is held: the bomb's pick-up
// message gives the defuse time and the fuse's seconds left. The kit comes to
// hand after the gun's stow, reaches the wires only when its own draw is over,
// shows the fuse's seconds going down and grows its bar over the defuse time.
TEST_F(EquipmentItemTest, TheBombsPickUpTimesTheKitsDigitsAndBar) {
    AddGun(1, 0, 30, 60);
    Inventory().SwitchToSlot(0);
    for (int second = 0; second < 4; ++second) Frame(1.0f);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    AddObjective(ITEM_C4_DIFFUSE_BOMB);
    Deliver(MID_BOMB_PICKUP, Bytes().B(10).B(29).O(nullptr));
    EquipmentItemClient& kit = *Inventory().GetEquipment(InventoryClient::kObjectiveSlot);
    ASSERT_TRUE(kit.IsPresent());

    float drawnAt = -1.0f, wiresAt = -1.0f, barAt = -1.0f;
    const float start = core().Time();
    for (int step = 0; step < 60; ++step) {
        Frame(0.25f);
        const float t = core().Time() - start;
        if (drawnAt < 0.0f && Inventory().GetCurrentSlot() == InventoryClient::kObjectiveSlot) drawnAt = t;
        if (wiresAt < 0.0f && kit.m_State == EQUIP_STATE_ACTION) wiresAt = t;
        if (barAt < 0.0f && kit.m_ProgressDecal != -1) barAt = t;
    }
    ASSERT_GE(drawnAt, 0.0f);
    ASSERT_GE(wiresAt, 0.0f) << "the kit reaches the wires";
    const float deploy = EquipmentTable::GetById(ITEM_C4_DIFFUSE_BOMB)->m_DeployTime;
    EXPECT_NEAR(wiresAt - drawnAt, deploy, 0.3f) << "not before the kit is drawn";
    EXPECT_NEAR(kit.m_Countdown, 29.0f - 15.0f, 1.0f) << "a second off the fuse each second";
    EXPECT_EQ(kit.m_DigitsShown, kit.m_Countdown);
    ASSERT_GE(barAt, 0.0f) << "the bar is drawn";
    EXPECT_NEAR(barAt - wiresAt, 0.5f, 0.3f);
    float rect[4];
    ASSERT_TRUE(engine.ModelDecalRect(kit.GetModelObject(), kit.m_ProgressDecal, rect));
    const float done = (15.0f - wiresAt) / 10.0f;
    EXPECT_NEAR(rect[2] * standin::Core::kEquipmentSkinWidth, 26.0f + 72.0f * done, 72.0f * 0.06f);
}

// A mark on a model whose skin size cannot be read, and one beyond the
// model's decals, are reported and leave the mark unset.
TEST_F(EquipmentItemTest, AKitMarkThatCannotBePaintedIsReported) {
    EquipmentItemClient& kit = Hold(ITEM_C4_DIFFUSE_BOMB);
    engine.SetModelDecalCapacity(kit.GetModelObject(), 0);
    kit.AddC4Decal(1);
    engine.SetModelTextureSize(kit.GetModelObject(), 0, 0);
    kit.AddC4Decal(2);
    EXPECT_EQ(kit.m_WireDecals[1], -1);
    EXPECT_EQ(kit.m_WireDecals[2], -1);
    std::vector<std::string> texts;
    for (const auto& error : core().Errors())
        if (error.text.find("EquipItemClient") != std::string::npos) texts.push_back(error.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "ERROR: BD_MAX_NUM_DECALS_REACHED!(EquipItemClient::Update)",
                         "ERROR: Theres a problem with a texture on a model that is to be decaled!"
                         "(EquipItemClient::Update)"}));
}

// The medic pack healing its holder: "secondary" with the loop of the heal's
// length less 0.65 s, the loop once 0.65 s in, "secondary3" when let go. A
// heal shorter than 0.65 s gives the loop no length at all.
TEST_F(EquipmentItemTest, TheMedicPacksLoopStartsOnceAndAShortHealHasNone) {
    struct Case {
        float health;
        uint32_t loopLength;
    };
    for (const Case& c : {Case{80.0f, 2350u}, Case{98.0f, 0u}}) {
        SCOPED_TRACE(c.health);
        TearDown();
        SetUp();
        own->SetHealth(c.health);
        own->m_HealLimit = 100.0f;
        EquipmentItemClient& pack = Hold(ITEM_MEDIC_PACK);
        pack.SecondaryHeld();
        EXPECT_EQ(PlayingName(pack), "secondary");
        const ModelAnim loop = engine.GetAnimIndex(pack.GetModelObject(), "secondary2");
        EXPECT_EQ(core().AnimLength(pack.GetViewModel().m_pTracker, loop), c.loopLength);
        Frame(0.6f);
        EXPECT_EQ(PlayingName(pack), "secondary");
        Frame(0.1f);
        EXPECT_EQ(PlayingName(pack), "secondary2");
        pack.GetViewModel().Play(ViewModel::IDLE0);
        Frame(0.1f);
        EXPECT_EQ(PlayingName(pack), "idle0") << "the loop plays once a use";
        pack.SecondaryReleased();
        EXPECT_EQ(PlayingName(pack), "secondary3");
    }
}

// A primed grenade let go: both command-off calls run the release, and the
// grenade goes once.
TEST_F(EquipmentItemTest, APrimedGrenadeReleasedTwiceIsThrownOnce) {
    Hold(ITEM_FRAG_GRENADE);
    shell->OnCommandOn(commands::kPrimary);
    for (int i = 0; i < 30; ++i) {
        Advance(1.0f / 30.0f);
        player->HandleItemCommands();
    }
    shell->OnCommandOff(commands::kPrimary);
    player->HandleItemCommandsB();
    Frame(0.1f);
    EXPECT_EQ(Sent(MID_LAW_FIRE).size(), 1u);
    EXPECT_EQ(Sent(MID_GRENADE_THROW).size(), 1u);
}

// A throw whose point lies in the sky sends nothing and plays no throw.
TEST_F(EquipmentItemTest, AThrowIntoTheSkySendsNothing) {
    core().SetPointContent(Vector3(-50.0f, 0.0f, 50.0f), Vector3(50.0f, 100.0f, 150.0f), kEquipSkyContent);
    EquipmentItemClient& grenade = Hold(ITEM_FRAG_GRENADE);
    grenade.PrimaryHeld();
    Frame(0.6f);
    grenade.PrimaryReleased();
    EXPECT_EQ(SentIds(), std::vector<int>{MID_LAW_FIRE});
    EXPECT_EQ(PlayingName(grenade), "pullpin");
}

// Worn devices: night vision and thermal vision turn their vision mode and
// overlays on and off with their sounds, the gas mask its breathing; thermal
// vision refreshes the infra-red skins on every call.
TEST_F(EquipmentItemTest, WornDevicesSwitchTheirViewsAndSounds) {
    struct Case {
        int id;
        std::vector<std::string> on, off;
    };
    const Case cases[] = {
        {ITEM_NIGHT_VISION,
         {"VisionMode::Set 0 1", "HUD_SetScopeOverlay 1 0", "HUD_SetVisionOverlay 1 100", "equipsound 70 0 0"},
         {"HUD_SetVisionOverlay 0 100", "HUD_SetScopeOverlay 0 0", "equipsound 70 1 0", "VisionMode::Set 0 0"}},
        {ITEM_THERMAL_VISION,
         {"VisionMode::Set 1 1", "HUD_SetScopeOverlay 1 1", "HUD_SetVisionOverlay 1 100", "equipsound 71 0 0"},
         {"HUD_SetVisionOverlay 0 100", "HUD_SetScopeOverlay 0 0", "VisionMode::Set 1 0", "equipsound 71 1 0"}},
        {ITEM_GAS_MASK, {"HUD_SetScopeOverlay 1 1", "equipsound 76 0 0"},
         {"HUD_SetVisionOverlay 0 100", "HUD_SetScopeOverlay 0 0", "equipsound 76 1 0"}},
    };
    OtherPlayerClient* other = shell->AssignOtherPlayer(4);
    ObjectCreateRecord body;
    other->m_hModel = engine.CreateObject(&body);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        AddPlain(c.id, 6);
        EquipmentItemClient& worn = *Inventory().GetEquipment(6);
        trace().clear();
        EXPECT_TRUE(worn.ToggleWornItem());
        EXPECT_EQ(worn.m_State, EQUIP_STATE_WORN_ON);
        EXPECT_EQ(CallsOf(kEquipLinePrefixes), c.on);
        EXPECT_EQ(worn.m_pBreathing != nullptr, c.id == ITEM_GAS_MASK);
        const int skins = static_cast<int>(CallsOf({"IRSkins::Apply"}).size());
        EXPECT_EQ(skins, c.id == ITEM_THERMAL_VISION ? 1 : 0) << "the remote character's model";
        trace().clear();
        EXPECT_TRUE(worn.ToggleWornItem());
        EXPECT_EQ(CallsOf(kEquipLinePrefixes), c.off);
        EXPECT_EQ(worn.m_pBreathing, nullptr);
        Inventory().RemoveSlot(6);
    }
}

// The gas mask's breathing goes where its wearer goes, frame by frame.
TEST_F(EquipmentItemTest, TheGasMasksBreathingStaysWithTheWearer) {
    AddPlain(ITEM_GAS_MASK, 6);
    EquipmentItemClient& mask = *Inventory().GetEquipment(6);
    g_pEnginePhysics->TeleportObject(player->GetEngineObject(), Vector3(10.0f, 0.0f, 0.0f));
    Advance(0.1f);
    player->Update();
    ASSERT_TRUE(mask.ToggleWornItem());
    ASSERT_NE(mask.m_pBreathing, nullptr);
    for (const Vector3& at : {Vector3(500.0f, 20.0f, -300.0f), Vector3(-2000.0f, 0.0f, 40.0f)}) {
        g_pEnginePhysics->TeleportObject(player->GetEngineObject(), at);
        Advance(0.1f);
        player->Update();
        EXPECT_EQ(mask.m_pBreathing->m_Position, at);
    }
    EXPECT_TRUE(mask.ToggleWornItem());
    EXPECT_EQ(mask.m_pBreathing, nullptr);
}

// Under thermal vision the arms of the item in hand wear the infra-red skin
// however it came into the hand: after a switch's stow, chosen when nothing
// was held, or drawn when the item stowing was taken away.
TEST_F(EquipmentItemTest, ThermalVisionSkinsTheArmsOfEveryItemDrawn) {
    const auto armSkin = [&](int slot) {
        ObjectCreateRecord record;
        g_pEngineCommon->GetObjectFilenames(Inventory().GetItem(slot)->GetModelObject(), &record);
        return std::string(record.m_SkinNames[1]);
    };
    const auto thermalOn = [&] {
        AddPlain(ITEM_THERMAL_VISION, 8);
        Inventory().SwitchToSlot(8);
        ASSERT_TRUE(shell->GetVisionMode()->IsActive());
    };
    const std::string infraRed = "skins/chars/misc/IR_ViewArm.dtx";
    {
        SCOPED_TRACE("chosen with nothing held");
        thermalOn();
        AddGun(0, 0, 30, 60);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        EXPECT_EQ(armSkin(0), infraRed);
    }
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "drawn when the stowing item goes" : "after a switch's stow");
        AddGun(2, 2, 30, 60);
        Inventory().SwitchToSlot(2);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        if (removed) Deliver(MID_INVENTORY_REMOVE, Bytes().B(0));
        for (int second = 0; second < 6; ++second) Frame(1.0f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        EXPECT_EQ(armSkin(2), infraRed);
        if (!removed) {
            Inventory().SwitchToSlot(0);
            for (int second = 0; second < 6; ++second) Frame(1.0f);
            ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
            EXPECT_NE(armSkin(2), infraRed) << "the stowed item's arms are its own again";
        }
    }
}

// Goggles on when the world is left: the holstering takes them off, and the
// switch-off is carried out there and then, not in a next frame that may be
// another world's or never come (the profile is saved at the end with the
// shadows as the vision left them).
TEST_F(EquipmentItemTest, LeavingTheWorldWithGogglesOnPutsTheShadowsBackAtOnce) {
    for (const int device : {ITEM_NIGHT_VISION, ITEM_THERMAL_VISION}) {
        SCOPED_TRACE(device);
        if (!player) EnterWorld("worlds/alpha.dat");
        core().SetVar("PlayerShadows", "1");
        AddPlain(device, 6);
        Inventory().SwitchToSlot(6);
        VisionMode& vision = *shell->GetVisionMode();
        vision.Update(0.02f);
        ASSERT_EQ(vision.GetState(), VisionMode::STATE_ON);
        ASSERT_EQ(Var("PlayerShadows"), "0");
        shell->OnExitWorld();
        player = nullptr;
        EXPECT_EQ(vision.GetState(), VisionMode::STATE_OFF);
        EXPECT_EQ(Var("PlayerShadows"), "1");
        EXPECT_EQ(shell->GetGameSettings().GetPlayerShadows(), 1);
    }
}

// A shell deleted while the gas mask is on (no engine termination first): the
// mask's breathing goes back before the sound layer frees its emitters.
TEST_F(EquipmentItemTest, AShellDeletedWithTheGasMaskOnEndsItsBreathingFirst) {
    AddPlain(ITEM_GAS_MASK, 6);
    ASSERT_TRUE(Inventory().GetEquipment(6)->ToggleWornItem());
    ASSERT_NE(Inventory().GetEquipment(6)->m_pBreathing, nullptr);
    DeleteShell();
    player = nullptr;
}

// Another player's launch replayed on the launcher model the message names:
// the flash and the light at its barrel, the launch sound there; a shooter
// index outside 0-35 (255: none) and an item other than the LAW.
TEST_F(EquipmentItemTest, AnotherPlayersLawLaunchIsReplayedAtTheLauncher) {
    core().AddPlaceholderEquipment("/models/Equipment/w_LAW.abc");
    ObjectCreateRecord files;
    std::snprintf(files.m_Filename, sizeof(files.m_Filename), "%s", "/models/Equipment/w_LAW.abc");
    const ObjectHandle launcher = engine.CreateObject(&files);
    OtherPlayerClient* shooter = shell->AssignOtherPlayer(5);
    ObjectCreateRecord body;
    shooter->m_hModel = engine.CreateObject(&body);
    struct Case {
        int item, shooter;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> launch = {"fx 353 a 1", "fx 30 2 1", "equipsound 69 0 1"};
    const Case cases[] = {{ITEM_LAW, 5, launch}, {ITEM_LAW, 255, launch}, {ITEM_LAW, 200, launch},
                          {ITEM_KNIFE, 5, {}}, {255, 5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shooter);
        trace().clear();
        Deliver(MID_LAW_FIRED, Bytes().B(c.item).B(c.shooter).O(launcher));
        EXPECT_EQ(CallsOf({"fx ", "equipsound"}), c.lines);
        EXPECT_EQ(shell->m_LawItem.GetModelObject(), nullptr) << "the item forgets the launcher";
    }
    trace().clear();
    Deliver(MID_LAW_FIRED, Bytes().B(ITEM_LAW).B(5));  // no launcher: overrun
    EXPECT_TRUE(CallsOf({"fx ", "equipsound"}).empty());
}

// The held LAW's confirmed launch: "fire", its sound, the flash at the barrel
// and the smoke along it; the launcher is then spent.
TEST_F(EquipmentItemTest, TheLawsConfirmedLaunchPlaysItsEffects) {
    EquipmentItemClient& law = Hold(ITEM_LAW);
    law.PrimaryHeld();
    law.PrimaryReleased();
    Advance(0.6f);
    law.PrimaryHeld();
    trace().clear();
    law.PlayFireEffects();
    EXPECT_EQ(PlayingName(law), "fire");
    EXPECT_EQ(CallsOf({"fx ", "equipsound"}),
              (std::vector<std::string>{"equipsound 69 0 0", "fx 352 b 1", "fx 29 2 1.4"}));
    EXPECT_EQ(law.m_Uses, 0);
}

// A grenade thrown and put away at once: the server's confirmation comes
// after the switch has ended, when the grenade is no longer in hand. The use
// is still taken (as the server took it), with no effect played; the last
// grenade leaves its slot, as the server's has.
TEST_F(EquipmentItemTest, AThrowConfirmedAfterTheGrenadeWasPutAwayStillTakesTheUse) {
    for (const int uses : {2, 1}) {
        SCOPED_TRACE(uses);
        AddGun(2, 2, 7, 14);
        EquipmentItemClient& grenade = Hold(ITEM_FRAG_GRENADE);
        grenade.m_Uses = uses;
        grenade.PrimaryHeld();
        Frame(0.6f);
        grenade.PrimaryReleased();
        ASSERT_EQ(Sent(MID_GRENADE_THROW).size(), 1u);
        Inventory().SwitchToSlot(2);
        Frame(0.3f);
        Frame(0.1f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        trace().clear();
        Deliver(MID_GRENADE_THROWN, Bytes().B(ITEM_FRAG_GRENADE));
        EXPECT_EQ(grenade.m_Uses, uses - 1);
        EXPECT_EQ(Inventory().GetPresentItem(3) != nullptr, uses > 1) << "the last one is gone";
        EXPECT_EQ(Inventory().GetCurrentSlot(), 2) << "the gun stays in hand";
        EXPECT_TRUE(CallsOf({"fx ", "equipsound", "EquipmentItemClient::PlayFireEffects"}).empty());
        // Taken up again, it shows what is left.
        if (uses > 1) {
            Inventory().SwitchToSlot(3);
            for (int i = 0; i < 4; ++i) Frame(0.5f);
            ASSERT_EQ(Inventory().GetCurrentSlot(), 3);
            EXPECT_EQ(grenade.m_Uses, uses - 1);
            EXPECT_EQ(grenade.GetState(), EQUIP_STATE_READY);
        }
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(3);
        Advance(5.0f);
    }
}

// The last remote charge placed, and the item put away before it turned into
// the detonator: with the server's word before the switch ends or after it,
// the item stays carried as the detonator (the server's becomes one as it goes)
// and sets the charge off when taken up again.
TEST_F(EquipmentItemTest, TheLastRemoteChargePutAwayAtOnceLeavesTheDetonator) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "word after the switch" : "word during the stow");
        EquipmentItemClient& remote = PlacingCharge(ITEM_REMOTE_C4, 1);
        if (!late) remote.PlayFireEffects();
        Inventory().SwitchToSlot(2);
        for (int i = 0; i < 4; ++i) Frame(0.5f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        if (late) Deliver(MID_GRENADE_THROWN, Bytes().B(ITEM_REMOTE_C4));
        ASSERT_NE(Inventory().GetPresentItem(3), nullptr) << "still carried";
        EXPECT_EQ(remote.m_Uses, 0);
        EXPECT_EQ(remote.m_DetonatorMode, 1);
        Inventory().SwitchToSlot(3);
        for (int i = 0; i < 4; ++i) Frame(0.5f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 3);
        engine.ClearClientMessages();
        remote.PrimaryHeld();
        const auto fired = Sent(MID_WEAPON_FIRE);
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0].bytes, std::vector<uint8_t>{2});
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(3);
        Advance(5.0f);
    }
}

// The last timed charge placed and put away before the server's word came:
// the word empties its slot, as the server's charge went when put away.
TEST_F(EquipmentItemTest, TheLastTimedChargeConfirmedAfterTheSwitchLeavesItsSlot) {
    WallAhead();
    AddGun(2, 2, 7, 14);
    EquipmentItemClient& timed = Hold(ITEM_TIMED_C4);
    timed.m_Uses = 1;
    timed.PrimaryHeld();
    timed.PlaceC4Trace();
    ASSERT_EQ(Sent(MID_SET_ITEM_TIMER).size(), 1u);
    Inventory().SwitchToSlot(2);
    for (int i = 0; i < 4; ++i) Frame(0.5f);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    ASSERT_NE(Inventory().GetPresentItem(3), nullptr);
    Deliver(MID_GRENADE_THROWN, Bytes().B(ITEM_TIMED_C4));
    EXPECT_EQ(Inventory().GetPresentItem(3), nullptr);
    EXPECT_EQ(Inventory().GetCurrentSlot(), 2);
}

// The server's word for a launch or placement arriving while the item is
// being put away: the item is out of the hand already, so the word only
// takes the use. The empty LAW leaves its slot as the server's has; the
// Remote C4 stays as the put-away detonator, drawn later as one.
TEST_F(EquipmentItemTest, AUseConfirmedWhileTheItemIsBeingPutAwayTreatsItAsPutAway) {
    enum class Away { Switched, Dropped, Holstered };
    for (const Away away : {Away::Switched, Away::Dropped, Away::Holstered}) {
        SCOPED_TRACE(static_cast<int>(away));
        AddGun(2, 2, 7, 14);
        EquipmentItemClient& law = Hold(ITEM_LAW);
        law.PrimaryHeld();
        law.PrimaryReleased();
        Advance(0.6f);
        law.PrimaryHeld();
        ASSERT_EQ(Sent(MID_WEAPON_FIRE).size(), 2u);
        if (away == Away::Dropped) ASSERT_TRUE(Inventory().BeginDrop());
        else Inventory().SwitchToSlot(2);
        Frame(1.75f);  // late in the two-second stow
        ASSERT_NE(Inventory().GetSwitchTime(), 0.0f);
        // A holster (the window left) ends the switch with the launcher put away.
        if (away == Away::Holstered) Inventory().HolsterAll();
        trace().clear();
        Deliver(MID_GRENADE_THROWN, Bytes().B(ITEM_LAW));
        for (int i = 0; i < 6; ++i) Frame(0.25f);
        EXPECT_EQ(Inventory().GetCurrentSlot(), 2) << "the gun comes into the hand";
        EXPECT_EQ(Inventory().GetPresentItem(3), nullptr) << "the empty launcher is gone";
        EXPECT_TRUE(CallsOf({"fx ", "equipsound"}).empty()) << "nothing plays on a stowed launcher";
        EXPECT_TRUE(Sent(MID_DROP_ITEM).empty()) << "the server's launcher is gone: nothing to drop";
        Inventory().RemoveSlot(2);
        Advance(5.0f);
    }
    struct Case {
        int uses;
        bool late;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << c.uses << (c.late ? " after the switch" : " during the stow"));
        EquipmentItemClient& remote = PlacingCharge(ITEM_REMOTE_C4, c.uses);
        Inventory().SwitchToSlot(2);
        Frame(0.1f);
        if (!c.late) Deliver(MID_GRENADE_THROWN, Bytes().B(ITEM_REMOTE_C4));
        for (int i = 0; i < 6; ++i) Frame(0.25f);
        if (c.late) Deliver(MID_GRENADE_THROWN, Bytes().B(ITEM_REMOTE_C4));
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        ASSERT_NE(Inventory().GetPresentItem(3), nullptr);
        EXPECT_EQ(remote.m_Uses, c.uses - 1);
        EXPECT_EQ(remote.m_DetonatorMode, 1);
        Inventory().SwitchToSlot(3);
        for (int i = 0; i < 4; ++i) Frame(0.5f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 3);
        EXPECT_TRUE(core().PieceHidden(remote.GetModelObject(), "bomb")) << "the charge is not in the hand";
        engine.ClearClientMessages();
        remote.PrimaryHeld();
        const auto fired = Sent(MID_WEAPON_FIRE);
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0].bytes, std::vector<uint8_t>{2}) << "drawn as the detonator";
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(3);
        Advance(5.0f);
    }
}

// The server's word that a placement failed, arriving while the charge is
// being put away: the put-away already ended the placement, so the stow plays
// on and the item ends put away; in hand the word returns it to idle.
TEST_F(EquipmentItemTest, APlacementFailedWhileTheChargeIsBeingPutAwayLeavesTheStow) {
    for (const int id : {ITEM_REMOTE_C4, ITEM_TIMED_C4}) {
        SCOPED_TRACE(id);
        EquipmentItemClient& charge = PlacingCharge(id, 3);
        Inventory().SwitchToSlot(2);
        Frame(0.1f);
        ASSERT_EQ(PlayingName(charge), "stow0");
        Deliver(MID_PLACEMENT_FAILED, Bytes().B(id));
        EXPECT_EQ(PlayingName(charge), "stow0") << "the put-away plays on";
        EXPECT_EQ(charge.GetState(), EQUIP_STATE_PUT_AWAY);
        for (int i = 0; i < 8; ++i) Frame(0.25f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        EXPECT_EQ(charge.m_Uses, 3) << "nothing was placed";
        Inventory().SwitchToSlot(3);
        for (int i = 0; i < 8; ++i) Frame(0.5f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 3);
        // In hand, the word ends the placement under way.
        charge.PrimaryHeld();
        charge.PrimaryReleased();
        ASSERT_EQ(charge.GetState(), EQUIP_STATE_ACTION);
        Deliver(MID_PLACEMENT_FAILED, Bytes().B(id));
        EXPECT_EQ(charge.GetState(), EQUIP_STATE_READY);
        EXPECT_EQ(PlayingName(charge), "idle0");
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(3);
        Advance(5.0f);
    }
}

// Drawing items sets the HUD's ammunition: none for the tools, the type and
// uses for charges and grenades; the detector tells whether it is in hand.
TEST_F(EquipmentItemTest, DrawingAnItemSetsTheHudsAmmunition) {
    struct Case {
        int id;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {ITEM_SMOKE_GRENADE, {"HUD_SetAmmoDisplay 11  0", "HUD_SetRoundsLoaded 2", "HUD_SetSpareAmmo -1"}},
        {ITEM_TIMED_C4, {"HUD_SetAmmoDisplay 12  0", "HUD_SetRoundsLoaded 3", "HUD_SetSpareAmmo -1"}},
        {ITEM_LIFE_SIGNS_DETECTOR, {"HUD_SetAmmoDisplay -1  0", "HUD_SetRoundsLoaded -1", "HUD_SetSpareAmmo -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EquipmentItemClient& item = Hold(c.id);
        trace().clear();
        item.Deactivate();
        item.Activate();
        EXPECT_EQ(CallsOf({"HUD_SetAmmoDisplay", "HUD_SetRoundsLoaded", "HUD_SetSpareAmmo"}), c.lines);
        // The detector tells the server it was put away and taken again.
        const bool detector = c.id == ITEM_LIFE_SIGNS_DETECTOR;
        EXPECT_EQ(SentIds(), (detector ? std::vector<int>{MID_DEPLOYLSD, MID_DEPLOYLSD_ALT} : std::vector<int>{}));
        Inventory().RemoveSlot(3);
    }
}

}  // namespace kntest

#include "clientshell/gui.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace kntest {

// The items' messages read by the server module in a loopback game.
class EquipmentWireTest : public PlayerLoopbackTest {
public:
    void Buy(uint8_t item) {
        SendFrom(engine, MID_BUY_ITEM, [&](EngineMessage* m) {
            for (uint8_t byte : {uint8_t{1}, uint8_t{255}, item, uint8_t{0}}) m->WriteByte(byte);
        });
        Frames(2);
    }
    // This client takes the item in hand, on both sides.
    EquipmentItemClient* HoldItem(uint8_t item) {
        InventoryClient& inventory = Player().GetInventoryClient();
        int slot = -1;
        for (int s = InventoryClient::kGunSlots; s < InventoryClient::kSlotCount; ++s)
            if (inventory.GetPresentItem(s) && inventory.GetItem(s)->GetItemId() == item) slot = s;
        if (slot < 0) return nullptr;
        // The select keys take the slots in the order 0, 1, 2, 9, 3 ... 8, 10.
        static constexpr int kKeyOfSlot[InventoryClient::kSlotCount] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 3, 10};
        shell->OnCommandOn(commands::kSelect1 + kKeyOfSlot[slot]);
        shell->OnCommandOff(commands::kSelect1 + kKeyOfSlot[slot]);
        if (!FramesUntil([&] { return inventory.GetCurrentItemId() == item; }, 150)) return nullptr;
        Frames(5);
        HandStowKey(engine);
        Frames(90);
        return inventory.GetEquipment(slot);
    }
};

// A frag grenade primed and thrown with the fire button: the server reads the
// pin and the throw, launches the grenade and confirms it to the thrower,
// whose grenade then counts one use less.
TEST_F(EquipmentWireTest, AThrownGrenadeIsReadAndConfirmedByTheServer) {
    Host();
    ChooseTeam(engine, 0, 1);
    Buy(ITEM_FRAG_GRENADE);
    AskToSpawn(engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(10);
    GUI_SetScreen(kScreenHud);
    EquipmentItemClient* grenade = HoldItem(ITEM_FRAG_GRENADE);
    ASSERT_NE(grenade, nullptr);
    const int32_t uses = grenade->m_Uses;
    shell->OnCommandOn(commands::kPrimary);
    Frames(20);
    shell->OnCommandOff(commands::kPrimary);
    Frames(30);
    EXPECT_EQ(Sent(MID_LAW_FIRE).size(), 1u);
    EXPECT_EQ(Sent(MID_GRENADE_THROW).size(), 1u);
    const auto thrown = SentTo(engine, MID_GRENADE_THROWN);
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(grenade->m_Uses, uses - 1);
}

}  // namespace kntest

namespace kntest {

// A timed charge set to 7 s with the timer buttons and placed on a wall: the
// server reads the placement with its timer, places it and confirms it; the
// confirmation takes one charge.
TEST_F(EquipmentWireTest, ATimedChargeIsPlacedWithItsTimer) {
    Host();
    ChooseTeam(engine, 0, 1);
    Buy(ITEM_TIMED_C4);
    AskToSpawn(engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(10);
    GUI_SetScreen(kScreenHud);
    EquipmentItemClient* charge = HoldItem(ITEM_TIMED_C4);
    ASSERT_NE(charge, nullptr);
    // A block 75 units ahead of the eye, in both worlds.
    Vector3 eye;
    Rotation view;
    Player().GetEyePosition(&eye);
    Player().GetViewRotation(&view);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(view, &right, &up, &forward);
    const Vector3 centre = eye + forward * 75.0f;
    const Vector3 wallMin = centre - Vector3(20.0f, 20.0f, 20.0f), wallMax = centre + Vector3(20.0f, 20.0f, 20.0f);
    core().AddBox(wallMin, wallMax);
    game.Server().GetCore().AddBox(wallMin, wallMax);
    for (int step = 0; step < 2; ++step) {
        charge->IncreaseTimer();
        Frames(10);
    }
    ASSERT_EQ(charge->m_Countdown, 7.0f);
    const int32_t uses = charge->m_Uses;
    shell->OnCommandOn(commands::kPrimary);
    Frames(3);
    shell->OnCommandOff(commands::kPrimary);
    Frames(30);
    charge->PlaceC4Trace();  // the release key of the placing animation
    Frames(10);
    const auto timer = Sent(MID_SET_ITEM_TIMER);
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].bytes, std::vector<uint8_t>{7});
    EXPECT_EQ(SentTo(engine, MID_GRENADE_THROWN).size(), 1u) << "placed by the server";
    EXPECT_TRUE(SentTo(engine, MID_PLACEMENT_FAILED).empty());
    EXPECT_EQ(charge->m_Uses, uses - 1) << "the confirmation takes the charge";
}

// In the client program's loopback game the server moves the world's objects:
// a grenade thrown ahead flies off, falls, and goes off far from the hand,
// not where it left it (which would blast its own thrower).
TEST_F(EquipmentWireTest, AGrenadeThrownInTheProgramsGameFliesAndLandsAway) {
    standin::PrepareProgramCore(game.Server().GetCore(), true);
    Host();
    ChooseTeam(engine, 0, 1);
    Buy(ITEM_FRAG_GRENADE);
    AskToSpawn(engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(10);
    GUI_SetScreen(kScreenHud);
    ASSERT_NE(HoldItem(ITEM_FRAG_GRENADE), nullptr);
    const size_t healthBefore = SentTo(engine, MID_HEALTH).size();
    Vector3 eye;
    Player().GetEyePosition(&eye);
    const size_t effectsBefore = game.Server().EffectsAt().size();
    auto blast = [&]() -> const standin::EffectAtRecord* {
        const auto& effects = game.Server().EffectsAt();
        for (size_t i = effectsBefore; i < effects.size(); ++i)
            if (!effects[i].bytes.empty() && effects[i].bytes[0] == MID_GRENADE_DETONATE) return &effects[i];
        return nullptr;
    };
    shell->OnCommandOn(commands::kPrimary);
    Frames(20);
    shell->OnCommandOff(commands::kPrimary);
    ASSERT_TRUE(FramesUntil([&] { return blast() != nullptr; }, 300));
    const Vector3 at = blast()->pos;
    EXPECT_GT(std::hypot(at.x - eye.x, at.z - eye.z), 300.0f) << "it flew";
    EXPECT_LT(at.y, eye.y - 40.0f) << "it fell";
    Frames(5);
    EXPECT_EQ(SentTo(engine, MID_HEALTH).size(), healthBefore) << "its thrower is not hurt";
}

}  // namespace kntest

