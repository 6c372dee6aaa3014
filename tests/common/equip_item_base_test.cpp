/*
 * Tests equipment items and worn devices in the client and server builds, with kServer picking the
 * expected value where the two differ. The fixture supplies an owner and an engine whose clock
 * moves when a test sets it. A test makes an item, reaches or forces a state, calls an input hook
 * or Update, then reads the code, state, timer and use count. Hooks that Update runs by itself
 * land in the same code list as those a test calls. Timers are absolute times, so the clock has to
 * be set before the call under test. The worn-device tests add a gun to the owner, because
 * switching a device also acts on the gun's light and zoom.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/string_id_table.h"
#include "common/world_volumes.h"
#include "tests/support/client_services_double.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"
#include "tests/support/test_values.h"

#if defined(KN_SERVER_BUILD)
#include "object/class_registry.h"
#include "tests/support/recording_inventory.h"
#endif

namespace {

using kntest::kServer;
// The timings that differ between the builds.
constexpr float kLawRaise = kServer ? 0.375f : 0.5f;
constexpr float kDetector = kServer ? 0.05f : 0.25f;
constexpr float kKnifeSlash = kServer ? 0.47f : 0.67f;
constexpr float kKnifeWindow = kServer ? 0.35f : 0.15f;
// Added to the time of the completing input: at 10 the disarm ends at 12.5 on the client and at
// once on the server.
constexpr float kDisarmEnd = kServer ? 0.0f : 2.5f;

// An equipment item whose input hooks run the state machine as the client
// item routes them, recording each code.
class RoutedItem : public EquipItemBase {
public:
#if defined(KN_CLIENT_BUILD)
    RoutedItem() : EquipItemBase(true) {}
#endif
    // The hooks work in pairs: 1 and 3 begin an action, 2 and 4 let go of it. A grenade primed
    // through hook 1 is thrown by hook 2, one primed through hook 3 by hook 4.
    void OnInput1() override { Record(&EquipItemBase::UpdatePrimary); }
    void OnInput2() override { Record(&EquipItemBase::UpdateSecondary); }
    void OnInput3() override { Record(&EquipItemBase::UpdateThrow); }
    void OnInput4() override { Record(&EquipItemBase::UpdateAltFire); }
    // Ends a worn device's use by toggling it. The code goes to a local and not into codes, so
    // tests count these calls through visionEnds.
    bool UpdateVisionItem() override {
        ++visionEnds;
        int32_t code = 0;
        ToggleWorn(&code);
        return true;
    }

    std::vector<int32_t> codes;
    int visionEnds = 0;

private:
    // Takes the base method as a member pointer, so the four hooks share one path. The code starts
    // at -1, which no test expects, so an input that leaves its result unwritten shows up as a
    // mismatch.
    void Record(void (EquipItemBase::*input)(int32_t*)) {
        int32_t code = -1;
        (this->*input)(&code);
        codes.push_back(code);
    }
};

// A gun whose zoom and light hooks do what the client gun's do, and record
// whether they ran inside a callback.
class HookedGun : public GunBase {
public:
    // Notes m_InCallback before the toggle runs, so the list holds the flag as the caller had set
    // it.
    void OnInput3() override {
        zoomCallbacks.push_back(m_InCallback);
        int32_t code = 0;
        ToggleTacLas(&code);
    }
    // Forwards to the base overload that reports a code and drops that code. The GunBase:: prefix
    // is needed because this declaration hides the base overloads of the same name.
    void ToggleLaserLight() override {
        int32_t code = 0;
        GunBase::ToggleLaserLight(&code);
    }
    std::vector<uint8_t> zoomCallbacks;
};

#if defined(KN_SERVER_BUILD)
// A container object that hands out a sector record as its volume record. MakeBombZone uses it on
// the server to tie a box in the world to the record that describes it.
class EquipVolumeProbe : public BaseVirtual {
public:
    EquipVolumeProbe() : BaseVirtual(OBJTYPE_CONTAINER) {}
    void* GetVolumeRecord() override { return m_pRecord; }
    // Points at the entry that WorldVolumes::AddSector returned; the probe does not own or free
    // it.
    void* m_pRecord = nullptr;
};

using kntest::g_NoProps;
// The name is the key: Make looks up "KnTestEquip" and MakeBombZone "KnTestEquipVolume" through
// GetClass, so a rename here has to be made there too.
ClassDefinition g_EquipItemClass = MakeClassDefinition<RoutedItem>("KnTestEquip", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_EquipProbeClass =
    MakeClassDefinition<EquipVolumeProbe>("KnTestEquipVolume", &g_ClassDef_BaseVirtual, 0, g_NoProps);
#endif

// Shared ground for the tests: one owner, a clock set by hand and empty world volumes. Server
// items are engine objects, client items live in the items vector, and the helpers hide that
// difference.
class EquipItemTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
#if defined(KN_SERVER_BUILD)
        // Both classes have to be registered before a test calls Make or MakeBombZone, as these
        // create their objects by class name.
        ClassDefinition* classes[] = {&g_EquipItemClass, &g_EquipProbeClass};
        engine.RegisterClasses(classes, 2);
#endif
        WorldVolumes::Reset();
        factory = std::make_unique<kntest::CharacterFactory>(engine);
        owner = factory->Make(0, 0);
        // Specialty 4 passes the medic check; the test that needs a refusal changes it to 2.
        owner->m_Specialty = 4;
        // With a limit of 100 this leaves 60 points to heal, the 60.0f in the self-heal row of the
        // input table.
        owner->m_Health = 40.0f;
        owner->m_HealLimit = 100.0f;
        std::snprintf(owner->m_Name, sizeof(owner->m_Name), "%s", "Doc");
        owner->eye = Vector3(0.0f, 50.0f, 0.0f);
        EquipmentTable::Bind();
        // Drops what was printed during set-up, so a console line a test finds was printed after
        // this point.
        core().ClearConsoleLines();
    }
    // Items go before the base fixture shuts the engine down: the server's through
    // RemoveAllObjects, the client's by clearing the vector that owns them.
    void TearDown() override {
#if defined(KN_SERVER_BUILD)
        engine.RemoveAllObjects();
#endif
        items.clear();
        WorldVolumes::Reset();
        BoundEngineTest::TearDown();
    }

    // Returns an item that is set but not yet activated. The owner is given first because SetItem
    // picks the model by it, so a test that changes the owner's kind must do so before calling
    // Make.
    RoutedItem* Make(uint32_t id, uint32_t uses = kEquipUsesFromRow) {
#if defined(KN_SERVER_BUILD)
        ObjectCreateRecord record;
        record.m_Pos = Vector3(0.0f, 1.0f, 0.0f);
        auto* item = dynamic_cast<RoutedItem*>(engine.CreateObject(engine.GetClass("KnTestEquip"), &record));
#else
        // The vector holds unique_ptrs, so a pointer returned earlier stays good when a later Make
        // makes the vector grow.
        items.push_back(std::make_unique<RoutedItem>());
        RoutedItem* item = items.back().get();
        g_pEngine->SetObjectPos(item->GetModelObject(), Vector3(0.0f, 1.0f, 0.0f));
#endif
        item->SetOwner(owner);
        item->SetItem(id, uses, 0);
        return item;
    }
    // Activated at time 0 and past its deploy time at time 10.
    RoutedItem* Ready(uint32_t id, uint32_t uses = kEquipUsesFromRow) {
        // Winds the clock back to 0, so a case further on in a loop starts from the same times as
        // the first one, whatever time the case before it had reached.
        At(0.0f);
        RoutedItem* item = Make(id, uses);
        item->Activate();
        At(10.0f);
        return item;
    }
    void At(float t) { core().SetTime(t); }
    // On the server the item is itself an engine object; on the client it holds a separate model
    // object, and that is the one to inspect.
    ObjectHandle Object(RoutedItem* item) {
#if defined(KN_SERVER_BUILD)
        return item->m_hObject;
#else
        return item->GetModelObject();
#endif
    }
    standin::ObjectInfo Info(RoutedItem* item) {
        standin::ObjectInfo info;
        // A failed lookup marks the test as failed but still returns, with info as it was
        // default-constructed.
        EXPECT_TRUE(core().Inspect(Object(item), &info));
        return info;
    }
    // A registered bomb-target sector over the box.
    void MakeBombZone(const Vector3& min, const Vector3& max) {
        SectorRecord record;
        record.m_Flags = kSectorBombTarget;
        record.m_Active = 1;
        record.m_BoxMin = min;
        record.m_BoxMax = max;
        // The link between record and object has to go both ways: the object leads to the record,
        // and entry->m_Object leads back. Hence entry, the stored record, is used from here on and
        // not the local copy.
        SectorRecord* entry = WorldVolumes::AddSector(record);
#if defined(KN_CLIENT_BUILD)
        entry->m_Object = core().CreateVolume(kVolumeSector, min, max);
        engine.SetObjectRecord(entry->m_Object, entry);
#else
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        create.m_ContainerCode = kVolumeSector;
        // The object takes a centre and half sizes, not corners. A box from 900 to 1100 on x
        // becomes position 1000 with a half size of 100.
        create.m_Pos = (min + max) * 0.5f;
        auto* probe = static_cast<EquipVolumeProbe*>(engine.CreateObject(engine.GetClass("KnTestEquipVolume"), &create));
        probe->m_pRecord = entry;
        g_pEnginePhysics->SetObjectDims(probe->m_hObject, (max - min) * 0.5f);
        entry->m_Object = probe->m_hObject;
#endif
    }

    std::unique_ptr<kntest::CharacterFactory> factory;
    kntest::TestCharacter* owner = nullptr;
    std::vector<std::unique_ptr<RoutedItem>> items;
};

// ---------------------------------------------------------------------------
// Setting an item

TEST_F(EquipItemTest, UsesComeFromTheWantedCountOrTheRow) {
    // A count above the row's is not cut down to it but gives 0: row 64 has 2 uses, so asking for
    // 2 gives 2 and asking for 3 gives none. 0xFFFF stands for the row's own count.
    const struct {
        uint32_t id;
        uint32_t wanted;
        int32_t uses;
    } cases[] = {{64, 0xFFFF, 2}, {64, 1, 1}, {64, 2, 2}, {64, 3, 0}, {72, 0xFFFF, 3}, {72, 4, 0}, {68, 0, 0}};
    for (const auto& c : cases) {
        RoutedItem* item = Make(c.id, c.wanted);
        EXPECT_EQ(item->m_Uses, c.uses) << c.id << " " << c.wanted;
    }
}

TEST_F(EquipItemTest, SettingAppliesTheRowsKindStateAndExtras) {
    // Devices 70 and 76 start in state 8 and the other rows in state 4. Row 72 is left out because
    // its detonator mode depends on the use count, which is checked after the loop.
    const struct {
        uint32_t id;
        int32_t kind;
        int32_t state;
        bool droppable;
        float countdown;
        uint8_t detonator;
    } cases[] = {
        {64, ITEM_KIND_GRENADE, 4, true, 0.0f, 0},    {70, ITEM_KIND_GEAR, 8, false, 0.0f, 0},
        {76, ITEM_KIND_GEAR, 8, false, 0.0f, 0},      {73, ITEM_KIND_GEAR, 4, true, 5.0f, 0},
        {78, ITEM_KIND_OBJECTIVE, 4, true, 60.0f, 0}, {75, ITEM_KIND_GEAR, 4, false, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RoutedItem* item = Make(c.id);
        EXPECT_TRUE(item->IsPresent());
        EXPECT_EQ(item->GetKind(), c.kind);
        EXPECT_EQ(item->GetItemKind(), ITEM_KIND_EQUIPMENT);
        EXPECT_EQ(item->GetState(), c.state);
        EXPECT_EQ(item->IsDroppable(), c.droppable);
        EXPECT_FLOAT_EQ(item->m_Countdown, c.countdown);
        EXPECT_EQ(item->m_DetonatorMode, c.detonator);
    }
    EXPECT_EQ(Make(72, 0)->m_DetonatorMode, 1);  // remote C4 without charges is the detonator
}

TEST_F(EquipItemTest, TheModelTakesTheRowsFilesAndFlags) {
    RoutedItem* medic = Make(68);
    standin::ObjectInfo info = Info(medic);
    EXPECT_EQ(info.model, "/models/Equipment/w_medikit.abc");
    EXPECT_EQ(info.flags1 & 0x400u, 0x400u);
    EXPECT_EQ(info.flags1 & 0x1000u, 0u);

    EXPECT_EQ(Info(Make(73)).flags1 & 0x1000u, 0x1000u);
    // The diffuse bomb's countdown bit is the client's only.
    EXPECT_EQ(Info(Make(79)).flags1 & 0x1000u, kServer ? 0u : 0x1000u);

    // Without a row the item is emptied and its flag set 1 becomes 32.
    RoutedItem* empty = Make(64);
    empty->SetItem(90, kEquipUsesFromRow, 0);
    EXPECT_FALSE(empty->IsPresent());
    EXPECT_EQ(empty->m_Uses, 0);
    EXPECT_EQ(Info(empty).flags1, 32u);
}

TEST_F(EquipItemTest, AnOwnerlessMedicPackShowsItsFirstPiece) {
    // The pieces have to be known before SetItem runs, since that call decides which of them to
    // hide.
    core().SetModelPieces("/models/Equipment/w_medikit.abc", {"closed", "open"});
    RoutedItem* item = Make(64);
    // Make has already given the item an owner, so the owner is removed and the item set a second
    // time to take the ownerless path.
    item->SetOwner(nullptr);
    item->SetItem(68, kEquipUsesFromRow, 0);
    EXPECT_FALSE(core().PieceHidden(Object(item), "closed"));
    EXPECT_TRUE(core().PieceHidden(Object(item), "open"));
}

#if defined(KN_CLIENT_BUILD)
TEST_F(EquipItemTest, TheLocalPlayersItemsUseTheFirstPersonModelAndHandSkin) {
    kntest::SetViewArmTexture("/skins/hands/medic.dtx");
    // Kind 2 selects the first-person model and fills the second skin with the hand texture, while
    // kind 4 below gives the world model again. It is set before Make because the choice falls in
    // SetItem.
    owner->m_Kind = 2;
    standin::ObjectInfo info = Info(Make(64));
    EXPECT_EQ(info.model, "/models/Grenades/v_frag.abc");
    EXPECT_EQ(info.skins[0], "/skins/Grenades/v_frag.dtx");
    EXPECT_EQ(info.skins[1], "/skins/hands/medic.dtx");
    // Worn devices keep their world model.
    EXPECT_EQ(Info(Make(70)).model, "/models/Equipment/w_nightvision.abc");
    owner->m_Kind = 4;
    EXPECT_EQ(Info(Make(64)).model, "/models/Grenades/w_frag.abc");
}
#else
TEST_F(EquipItemTest, TheServerKeepsTheWorldModel) {
    // The same kind that gives the client its first-person model changes nothing here.
    owner->m_Kind = 2;
    EXPECT_EQ(Info(Make(64)).model, "/models/Grenades/w_frag.abc");
}
#endif

// ---------------------------------------------------------------------------
// Activation

TEST_F(EquipItemTest, DeployAndStowTimes) {
    // Times in seconds. The use count matters as well as the row: an empty LAW is stowed in 0.75
    // instead of 2.0, and row 72 without charges is handled as the detonator.
    const struct {
        uint32_t id;
        uint32_t uses;
        float deploy;
        float stow;
    } cases[] = {
        {64, 0xFFFF, kServer ? 0.0f : 0.25f, 0.25f},
        {69, 0xFFFF, kServer ? 1.8f : 2.25f, 2.0f},
        {69, 0, kServer ? 1.8f : 2.25f, 0.75f},  // a LAW without rockets
        {72, 0, 0.75f, 0.75f},                   // the detonator
        {72, 0xFFFF, kServer ? 1.0f : 1.25f, 1.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Starting at 3 and not at 0 shows that m_StateTimer is an absolute time: a client LAW
        // drawn in 2.25 is ready at 5.25.
        At(3.0f);
        RoutedItem* item = Make(c.id, c.uses);
        EXPECT_NEAR(item->Activate(), c.deploy, 1e-5f);
        EXPECT_EQ(item->GetState(), EQUIP_STATE_READY);
        EXPECT_TRUE(item->IsActive());
        EXPECT_NEAR(item->m_StateTimer, 3.0f + c.deploy, 1e-5f);
        EXPECT_NEAR(item->Deactivate(), c.stow, 1e-5f);
        EXPECT_EQ(item->GetState(), EQUIP_STATE_PUT_AWAY);
        EXPECT_FALSE(item->IsActive());
    }
    RoutedItem* spent = Make(64);
    // A spent item has nothing to stow: Deactivate returns 0 and the item is gone at once, with no
    // later Update needed.
    spent->m_Spent = 1;
    EXPECT_EQ(spent->Deactivate(), 0.0f);
    EXPECT_FALSE(spent->IsPresent());
}

// ---------------------------------------------------------------------------
// The state machine, one input at a time

enum Input { kPrimaryInput = 1, kSecondaryInput, kThrow, kAltFire };

// One transition of the state machine. State and timer are forced before the input, so a case does
// not depend on the inputs that would normally lead up to it.
struct InputCase {
    const char* name;
    uint32_t id;
    uint32_t uses;  // 0xFFFF: the row's
    int32_t state;  // set before the input, at time 10 with the state timer at 10
    Input input;
    int32_t code;
    int32_t newState;
    // An absolute time: priming at 10 takes 0.5 and gives 10.5.
    float timer;  // the state timer after the input
    int32_t usesAfter;  // -1: not checked
};

// The table writes codes and states as numbers that other tests name. Codes: 0 none, 1 prime, 2
// throw, 3 start, 4 end, 5 bomb release. States: 0 ready, 1 primed, 2 in use, 3 action, 5 healing
// another, 10 disarm ending.
TEST_F(EquipItemTest, EachRowAnswersEachInput) {
    // Not every use is taken by the input itself. A thrown grenade still counts 2, because
    // ConsumeUse takes it off later, while the completed disarm and the objective item are down to
    // 0 right away. Self-healing takes 0.15 s a point: 60 points from 10 end at 19.
    const InputCase cases[] = {
        {"grenade primes", 64, 0xFFFF, 0, kPrimaryInput, 1, 1, 10.5f, 2},
        {"grenade primes on input 3", 65, 0xFFFF, 0, kThrow, 1, 1, 10.5f, 2},
        {"grenade without uses", 64, 0, 0, kPrimaryInput, 0, 0, 10.0f, 0},
        {"grenade thrown after priming", 66, 0xFFFF, 1, kSecondaryInput, 2, 2, 10.85f, 2},
        {"grenade thrown on input 3 release", 67, 0xFFFF, 1, kAltFire, 2, 2, 10.85f, 2},
        {"grenade busy", 64, 0xFFFF, 2, kPrimaryInput, 0, 2, 10.0f, 2},
        {"LAW raised", 69, 0xFFFF, 0, kPrimaryInput, 3, 1, 10.0f + kLawRaise, 1},
        {"LAW launched", 69, 0xFFFF, 1, kPrimaryInput, 3, 3, 10.0f, 1},
        {"LAW held while launching", 69, 0xFFFF, 3, kPrimaryInput, 3, 3, 10.5f, 1},
        {"diffuse starts", 79, 0xFFFF, 3, kPrimaryInput, 3, 2, 10.0f, 1},
        {"diffuse completes", 79, 0xFFFF, 2, kPrimaryInput, 3, 10, 10.0f + kDisarmEnd, 0},
        {"detector scans", 74, 0xFFFF, 0, kPrimaryInput, 3, 0, 10.0f + kDetector, 1},
        {"detector scans on input 3", 74, 0xFFFF, 0, kThrow, 3, 0, 10.0f + kDetector, 1},
        {"knife stabs", 75, 0xFFFF, 0, kThrow, 3, 0, 10.7f, 1},
        {"no-drop row used", 70, 0xFFFF, 0, kPrimaryInput, 3, 2, 10.0f, 1},
        {"objective item used up", 77, 0xFFFF, 0, kPrimaryInput, 3, 2, 10.5f, 0},
        {"bomb released while primed", 78, 0xFFFF, 1, kSecondaryInput, 5, 1, 10.0f, 1},
        {"bomb planting cancelled", 78, 0xFFFF, 3, kSecondaryInput, 4, 0, 0.0f, 1},
        {"medic stops healing another", 68, 0xFFFF, 5, kSecondaryInput, 4, 3, 10.8f, 1},
        {"medic heals himself", 68, 0xFFFF, 0, kThrow, 3, 2, 10.0f + 60.0f * 0.15f, 1},
        {"medic stops healing himself", 68, 0xFFFF, 2, kAltFire, 4, 3, 10.8f, 1},
        {"timed C4 timer set", 73, 0xFFFF, 9, kAltFire, 4, 0, 10.1f, 3},
        {"detonator fires", 72, 0, 0, kPrimaryInput, 3, 2, 10.6f, 0},
#if defined(KN_SERVER_BUILD)
        {"medic starts on another", 68, 0xFFFF, 0, kPrimaryInput, 3, 5, 10.0f, 1},
        {"timed C4 timer has no server step", 73, 0xFFFF, 0, kThrow, 0, 0, 10.0f, 3},
#else
        {"timed C4 timer step", 73, 0xFFFF, 0, kThrow, 3, 9, 10.25f, 3},
#endif
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedItem* item = Ready(c.id, c.uses);
        item->m_State = c.state;
        item->m_StateTimer = 10.0f;
        // The time at which priming ends. With 10 it is already over at the current time, so the
        // throw cases are not held back as early releases.
        item->m_PrimeTime = 10.0f;
        switch (c.input) {
            case kPrimaryInput: item->OnInput1(); break;
            case kSecondaryInput: item->OnInput2(); break;
            case kThrow: item->OnInput3(); break;
            case kAltFire: item->OnInput4(); break;
        }
        // Guards codes[0] below and shows that one hook call gave exactly one code. As an ASSERT
        // it leaves the test, so later cases do not run after a failure here.
        ASSERT_EQ(item->codes.size(), 1u);
        EXPECT_EQ(item->codes[0], c.code);
        EXPECT_EQ(item->GetState(), c.newState);
        EXPECT_NEAR(item->m_StateTimer, c.timer, 1e-4f);
        if (c.usesAfter >= 0) {
            EXPECT_EQ(item->m_Uses, c.usesAfter);
        }
    }
}

TEST_F(EquipItemTest, NoSelfHealAtOrAboveTheHealLimit) {
    // The limit is 100, so the two values cover the exact limit and a health above it; both must
    // refuse.
    for (float health : {100.0f, 120.0f}) {
        owner->m_Health = health;
        RoutedItem* pack = Ready(68);
        pack->OnInput3();
        EXPECT_EQ(pack->codes.back(), EQUIP_ACTION_NONE) << health;
        EXPECT_EQ(pack->GetState(), EQUIP_STATE_READY);
    }
}

TEST_F(EquipItemTest, NothingStartsBeforeTheStateTimer) {
    At(0.0f);
    RoutedItem* item = Make(64);
    item->Activate();  // ready at 0.25 on the client, at once on the server
    // At 0.1 the client's deploy timer of 0.25 is still running, while the server's deploy time of
    // 0 has passed. The same input is therefore refused on one build and primes on the other.
    At(0.1f);
    int32_t code = -1;
    item->UpdatePrimary(&code);
    EXPECT_EQ(code, kServer ? EQUIP_ACTION_PRIME : EQUIP_ACTION_NONE);
}

TEST_F(EquipItemTest, TheInputReleasedFlagsGateRepeats) {
    RoutedItem* c4 = Ready(72, 0);  // detonator
    c4->OnInput1();
    EXPECT_EQ(c4->m_Input1Released, 0);
    // State and timer are put back to ready by hand, so the only thing left to refuse the second
    // input is the flag that input 1 has not been let go.
    c4->m_State = EQUIP_STATE_READY;
    c4->m_StateTimer = 0.0f;
    c4->OnInput1();  // still held
    EXPECT_EQ(c4->codes.back(), EQUIP_ACTION_NONE);

    RoutedItem* knife = Ready(75);
    knife->OnInput3();
    EXPECT_EQ(knife->m_Input3Released, 0);
    // Letting go through hook 4 sets the flag for input 3 again, which is what allows the next
    // stab.
    knife->OnInput4();
    EXPECT_EQ(knife->m_Input3Released, 1);
}

TEST_F(EquipItemTest, KnifeSlashesAlternateOnlyWhenQuick) {
    RoutedItem* knife = Ready(75);
    knife->m_StateTimer = 10.0f;
    std::vector<int32_t> strokes;
    float now = 10.0f;
    // Gaps count from the end of the previous slash, not from its start. On the client the first
    // slash at 10 runs to 10.67, so the second comes at 10.77 and runs to 11.44. Hook 2 is not
    // called in between: a held input goes on slashing.
    for (float gap : {0.0f, 0.1f, 0.1f, 0.1f, kKnifeWindow + 0.05f}) {
        now = knife->m_StateTimer + gap;
        At(now);
        knife->OnInput1();
        strokes.push_back(knife->m_KnifeStroke);
        EXPECT_NEAR(knife->m_StateTimer, now + kKnifeSlash, 1e-4f);
    }
    EXPECT_EQ(strokes, (std::vector<int32_t>{1, 0, 1, 0, 1}));
}

TEST_F(EquipItemTest, AGrenadeReleasedEarlyIsThrownWhenPrimingEnds) {
    RoutedItem* grenade = Ready(64);
    grenade->OnInput1();  // primed until 10.5
    // Too early even for the server, with 0.4 s of priming left. The release is not lost but kept
    // in m_ReleasePending until an Update finds the priming over.
    At(10.1f);
    grenade->OnInput2();
    EXPECT_EQ(grenade->codes.back(), EQUIP_ACTION_NONE);
    EXPECT_EQ(grenade->m_ReleasePending, 1);
    At(10.3f);
    grenade->Update();
    EXPECT_EQ(grenade->GetState(), EQUIP_STATE_PRIMED);
    At(10.5f);
    grenade->Update();  // runs input hook 2
    EXPECT_EQ(grenade->codes.back(), EQUIP_ACTION_THROW);
    EXPECT_EQ(grenade->GetState(), EQUIP_STATE_IN_USE);
}

TEST_F(EquipItemTest, TheServerAcceptsAThrowShortlyBeforePrimingEnds) {
    RoutedItem* grenade = Ready(64);
    grenade->OnInput1();
    // Only 0.1 s is left here. The server takes the throw and the client still refuses it.
    // Together with the release at 10.1 above, this places the server's allowance between 0.1 and
    // 0.4 s.
    At(10.4f);
    grenade->OnInput2();
    EXPECT_EQ(grenade->codes.back(), kServer ? EQUIP_ACTION_THROW : EQUIP_ACTION_NONE);
    EXPECT_FLOAT_EQ(grenade->m_PrimeTime, 10.5f);
}

TEST_F(EquipItemTest, AGrenadeComesBackUntilTheLastIsThrown) {
    RoutedItem* grenade = Ready(64);
    for (int throwNo = 0; throwNo < 2; ++throwNo) {
        // Each round leaves room for the timers: primed at 10 until 10.5, thrown at 10.6, busy for
        // 0.85 until 11.45, and Update at 11.5 readies the next grenade. The second round is the
        // same 5 s later.
        At(10.0f + throwNo * 5.0f);
        grenade->OnInput1();
        At(10.6f + throwNo * 5.0f);
        grenade->OnInput2();
        ASSERT_EQ(grenade->codes.back(), EQUIP_ACTION_THROW);
        // The throw does not lower the count. This call does, taking 2 to 1 and then to 0, and the
        // Update after the last one marks the item spent and empties it.
        EXPECT_TRUE(grenade->ConsumeUse());
        At(11.5f + throwNo * 5.0f);
        grenade->Update();
    }
    EXPECT_EQ(grenade->m_Uses, 0);
    EXPECT_EQ(grenade->m_Spent, 1);
    EXPECT_FALSE(grenade->IsPresent());
}

TEST_F(EquipItemTest, UsesNeverGoBelowZero) {
    for (uint32_t id : {64u, 69u, 72u, 73u}) {
        SCOPED_TRACE(id);
        RoutedItem* item = Ready(id, 0);
        // With no uses left the call still returns true; the result tells that the row is consumed
        // this way, not that a use was there to take.
        EXPECT_TRUE(item->ConsumeUse());
        EXPECT_EQ(item->m_Uses, 0);
    }
    EXPECT_FALSE(Ready(68)->ConsumeUse());  // the medic pack consumes nothing this way

    // A count that went negative is no use left.
    RoutedItem* item = Ready(77);
    // The check has to be for a count above 0, not for a count other than 0, or -3 would pass as
    // usable.
    item->m_Uses = -3;
    item->OnInput1();
    EXPECT_EQ(item->codes.back(), EQUIP_ACTION_NONE);
    EXPECT_EQ(item->m_Uses, -3);
}

// ---------------------------------------------------------------------------
// Rows with their own rules

TEST_F(EquipItemTest, TheMedicPackNeedsAMedic) {
    owner->m_Specialty = 2;
    RoutedItem* pack = Ready(68);
    pack->OnInput1();
    EXPECT_EQ(pack->codes.back(), EQUIP_ACTION_NONE);
    EXPECT_EQ(pack->GetState(), EQUIP_STATE_READY);
    // Stops the test if nothing was printed, since back() must not be called on an empty list.
    ASSERT_FALSE(core().ConsoleLines().empty());
    EXPECT_EQ(core().ConsoleLines().back(), "How the did you get a medikit? (Doc) is not a Medic!");
}

#if defined(KN_CLIENT_BUILD)
TEST_F(EquipItemTest, TheClientMedicHealsTheHurtCharacterUnderTheCrosshair) {
    kntest::TestCharacter* patient = factory->Make(0, 0);
    // Hurt by 50 points: a limit of 80 less a health of 30. Healing another takes 0.07 s a point,
    // so the timer ends at 10 + 3.5 = 13.5.
    patient->m_Health = 30.0f;
    patient->m_HealLimit = 80.0f;
    const struct {
        const char* name;
        bool aimed;
        int32_t life;
        float distance;
        float health;
        bool heals;
    } cases[] = {
        {"alive and hurt", true, 3, 100.0f, 30.0f, true},
        {"incapacitated", true, 4, 100.0f, 30.0f, true},
        {"nobody aimed at", false, 3, 100.0f, 30.0f, false},
        {"dead", true, 0, 100.0f, 30.0f, false},
        {"too far", true, 3, 151.0f, 30.0f, false},
        {"at the heal limit", true, 3, 100.0f, 80.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        patient->m_LifeState = c.life;
        patient->m_Health = c.health;
        // Position, health, life state and crosshair are in place before the input, because the
        // choice of patient is made when input 1 runs.
        g_pEngine->SetObjectPos(patient->object, Vector3(0.0f, 0.0f, c.distance));
        kntest::SetCrosshairCharacter(c.aimed ? patient : nullptr);
        RoutedItem* pack = Ready(68);
        pack->OnInput1();
        EXPECT_EQ(pack->codes.back(), c.heals ? EQUIP_ACTION_START : EQUIP_ACTION_NONE);
        if (c.heals) {
            EXPECT_EQ(pack->GetState(), EQUIP_STATE_HEALING_OTHER);
            EXPECT_NEAR(pack->m_StateTimer, 10.0f + 50.0f * 0.07f, 1e-4f);
        }
    }
    // The crosshair target is kept outside the fixture, so it is cleared here to leave no pointer
    // to this patient for a later test.
    kntest::SetCrosshairCharacter(nullptr);
}
#endif

TEST_F(EquipItemTest, ChargesArePlacedOnlyAgainstSomethingAhead) {
    for (uint32_t id : {72u, 73u}) {
        SCOPED_TRACE(id);
        RoutedItem* open = Ready(id);
        open->OnInput1();
        EXPECT_EQ(open->codes.back(), EQUIP_ACTION_NONE);
    }
    // Added after the open-ground cases, as the wall stays for the rest of the test. From here the
    // same input starts placing: 0.8 s for the remote charge, 1.2 s for the timed one.
    core().AddWallAhead(60.0f);
    RoutedItem* remote = Ready(72);
    remote->OnInput1();
    EXPECT_EQ(remote->codes.back(), EQUIP_ACTION_START);
    EXPECT_EQ(remote->GetState(), EQUIP_STATE_ACTION);
    EXPECT_EQ(remote->m_Placing, 1);
    EXPECT_NEAR(remote->m_StateTimer, 10.8f, 1e-4f);
    RoutedItem* timed = Ready(73);
    timed->OnInput1();
    EXPECT_NEAR(timed->m_StateTimer, 11.2f, 1e-4f);
    timed->CancelPlacement();
    EXPECT_EQ(timed->GetState(), EQUIP_STATE_READY);
    // Cancelling clears the timer as well as the state, so the next input need not wait for the
    // 11.2 of the placement given up.
    EXPECT_EQ(timed->m_StateTimer, 0.0f);
}

struct LawCase {
    const char* name;
    uint32_t command;
    Vector3 velocity;
    float wall;  // 0: none
    bool launches;
    const char* helpText;  // client
};

TEST_F(EquipItemTest, TheLawRefusesToFireOnTheMoveOrIndoors) {
    // Ids are looked up by name and given known texts, so the client checks can tell which of the
    // two refusals was shown.
    const int32_t moving = StringIdTable::FindId("IDS_HELPTEXT_LAW_MOVING");
    const int32_t indoors = StringIdTable::FindId("IDS_HELPTEXT_LAW_INDOORS");
    core().SetStringResource(moving, "Stand still");
    core().SetStringResource(indoors, "Go outside");
    // Running takes two bits: 0x200 alone launches and so does 0x1 alone, but 0x201 refuses. Speed
    // counts separately, with 200 allowed and 501 refused even when no command bit is set.
    const LawCase cases[] = {
        {"standing outdoors", 0, Vector3(), 0.0f, true, nullptr},
        {"walking", 0x1, Vector3(0.0f, 0.0f, 200.0f), 0.0f, true, nullptr},
        {"jumping", 0x10, Vector3(), 0.0f, false, "Stand still"},
        {"running forward", 0x201, Vector3(), 0.0f, false, "Stand still"},
        {"running without moving", 0x200, Vector3(), 0.0f, true, nullptr},
        {"too fast", 0, Vector3(0.0f, 0.0f, 501.0f), 0.0f, false, "Stand still"},
        {"wall within 551 units", 0, Vector3(), 500.0f, false, "Go outside"},  // last: the wall stays
    };
    for (const LawCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wall > 0.0f) core().AddWallAhead(c.wall);
        owner->m_CommandFlags = c.command;
        owner->m_Velocity = c.velocity;
#if defined(KN_CLIENT_BUILD)
        // Recorded service calls pile up over the cases, so each case compares against the count
        // taken before its own input.
        const size_t helpBefore = kntest::ClientServiceCallsNamed("HUD_ShowHelpText").size();
#endif
        RoutedItem* law = Ready(69);
        law->m_State = EQUIP_STATE_PRIMED;
        law->OnInput1();
        EXPECT_EQ(law->codes.back(), c.launches ? EQUIP_ACTION_START : EQUIP_ACTION_NONE);
        EXPECT_EQ(law->m_ActionFlag, c.launches ? 1 : 0);
        // The input counts as held after a refusal as well as after a launch.
        EXPECT_EQ(law->m_Input1Released, 0);
#if defined(KN_CLIENT_BUILD)
        const auto help = kntest::ClientServiceCallsNamed("HUD_ShowHelpText");
        // Exactly one help text for a refusal and none for a launch. It also makes back() below
        // valid.
        ASSERT_EQ(help.size(), helpBefore + (c.helpText ? 1 : 0));
        if (c.helpText) {
            EXPECT_EQ(help.back().texts[0], c.helpText);
        }
#endif
    }
}

TEST_F(EquipItemTest, AFarWallLetsTheLawFire) {
    // Just beyond the 551 units that count as indoors, where the wall at 500 in the table above
    // blocks the shot.
    core().AddWallAhead(560.0f);
    RoutedItem* law = Ready(69);
    law->m_State = EQUIP_STATE_PRIMED;
    law->OnInput1();
    EXPECT_EQ(law->codes.back(), EQUIP_ACTION_START);
}

TEST_F(EquipItemTest, ARefusedLawWaitsForTheTriggerOnTheClientOnly) {
    owner->m_CommandFlags = 0x10;
    RoutedItem* law = Ready(69);
    law->m_State = EQUIP_STATE_PRIMED;
    law->OnInput1();
    // The reason for the refusal is gone but input 1 was never let go. The client holds out for a
    // release before trying again; the server launches on the next input.
    owner->m_CommandFlags = 0;
    law->OnInput1();  // input 1 still held
    EXPECT_EQ(law->codes.back(), kServer ? EQUIP_ACTION_START : EQUIP_ACTION_NONE);
}

#if defined(KN_CLIENT_BUILD)
TEST_F(EquipItemTest, TheTimedChargeTimerStepsByFiveUpToSixty) {
    RoutedItem* timed = Ready(73);
    std::vector<float> seen;
    // The countdown starts at 5, so the first press gives 10, the eleventh 60, and the last two
    // stay there. Each step leaves the item in its setting state with a new timer, so both are
    // reset before the next press.
    for (int step = 0; step < 13; ++step) {
        timed->m_State = EQUIP_STATE_READY;
        timed->m_StateTimer = 0.0f;
        timed->OnInput3();
        seen.push_back(timed->m_Countdown);
    }
    const std::vector<float> want = {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 60, 60};
    EXPECT_EQ(seen, want);
    // After the step's timer, input hook 4 ends the setting.
    At(10.3f);
    timed->Update();
    EXPECT_EQ(timed->codes.back(), EQUIP_ACTION_END);
    EXPECT_EQ(timed->GetState(), EQUIP_STATE_READY);
}
#endif

TEST_F(EquipItemTest, RemoteChargeSwitchesToTheDetonatorAndBack) {
    RoutedItem* c4 = Ready(72);
    c4->OnInput3();
    EXPECT_EQ(c4->codes.back(), EQUIP_ACTION_START);
    EXPECT_EQ(c4->m_DetonatorMode, 1);
    EXPECT_EQ(c4->GetState(), EQUIP_STATE_PUT_AWAY);
    // Past the longest stow time for this row, 1.3 s from 10, so Update can draw the item again.
    // The detonator takes 0.75 to draw and is ready at 12.75, before the input at 13.
    At(12.0f);
    c4->Update();  // put away in detonator mode: drawn again
    EXPECT_EQ(c4->GetState(), EQUIP_STATE_READY);
    At(13.0f);
    c4->OnInput3();
    EXPECT_EQ(c4->m_DetonatorMode, 0);
}

TEST_F(EquipItemTest, ThePlacedRemoteChargeBecomesTheDetonatorThenIsSpent) {
    RoutedItem* c4 = Ready(72, 1);
    EXPECT_TRUE(c4->ConsumeUse());  // the last charge placed
    EXPECT_EQ(c4->GetState(), EQUIP_STATE_IN_USE);
    // With no charge left the item is not emptied: it turns into the detonator and is drawn, ready
    // at 10.75, which is why the input waits until 11.
    c4->Update();
    EXPECT_EQ(c4->m_DetonatorMode, 1);
    EXPECT_EQ(c4->GetState(), EQUIP_STATE_READY);
    At(11.0f);
    c4->OnInput1();  // detonate
    EXPECT_EQ(c4->GetState(), EQUIP_STATE_IN_USE);
    // Detonating takes 0.6 s, until 11.6. This Update leaves detonator mode and marks the item
    // spent; the one at 13, after the stow, removes it.
    At(11.7f);
    c4->Update();
    EXPECT_EQ(c4->m_DetonatorMode, 0);
    EXPECT_EQ(c4->m_Spent, 1);
    At(13.0f);
    c4->Update();
    EXPECT_FALSE(c4->IsPresent());
}

TEST_F(EquipItemTest, ATimedChargeResetsItsTimerAfterPlacing) {
    RoutedItem* timed = Ready(73);
    // Stands in for a timer the player had set. Placing must bring the row's 5 back, so that the
    // next charge does not inherit 30.
    timed->m_Countdown = 30.0f;
    timed->ConsumeUse();
    timed->Update();
    EXPECT_FLOAT_EQ(timed->m_Countdown, 5.0f);
    EXPECT_EQ(timed->GetState(), EQUIP_STATE_READY);
    EXPECT_EQ(timed->m_Uses, 2);

    // With no charges left the timed charge is emptied by the same Update, unlike the remote one,
    // which has to stay as the detonator.
    RoutedItem* last = Ready(73, 0);
    last->m_State = EQUIP_STATE_IN_USE;
    last->Update();
    EXPECT_FALSE(last->IsPresent());
}

TEST_F(EquipItemTest, TheLawAfterLaunching) {
    RoutedItem* law = Ready(69);
    // Launching ends differently in each build. The server's Update fires and takes the rocket
    // itself; the client's only returns to primed, so the test calls ConsumeUse in its place.
    law->m_State = EQUIP_STATE_ACTION;
    law->Update();
#if defined(KN_SERVER_BUILD)
    EXPECT_EQ(law->GetState(), EQUIP_STATE_IN_USE);  // fired: one rocket gone
    EXPECT_EQ(law->m_Uses, 0);
    EXPECT_NEAR(law->m_StateTimer, 10.5f, 1e-4f);
#else
    EXPECT_EQ(law->GetState(), EQUIP_STATE_PRIMED);
    law->ConsumeUse();
#endif
    // Past the 10.5 set on the server. The stow of an empty tube takes 0.75 from here, until
    // 11.35, so the Update at 12 finds it done.
    At(10.6f);
    law->Update();  // the empty tube is put away and spent
    EXPECT_EQ(law->GetState(), EQUIP_STATE_PUT_AWAY);
    EXPECT_EQ(law->m_Spent, 1);
    At(12.0f);
    law->Update();
    EXPECT_FALSE(law->IsPresent());
}

TEST_F(EquipItemTest, TheDiffuseKitCountsDownAndEnds) {
    RoutedItem* kit = Ready(79);
    // The first value is the time left, giving an end at 10 + 5 = 15; the second is the number
    // shown, which drops by one each second and stops at 0.
    kit->SetCountdown(5.0f, 2.0f);  // tick at 11
    kit->Update();                  // ready after its timer: disarming starts
    EXPECT_EQ(kit->GetState(), EQUIP_STATE_ACTION);
    EXPECT_FLOAT_EQ(kit->m_CountdownEnd, 15.0f);
    std::vector<float> left;
    for (float t : {10.5f, 11.0f, 12.0f, 13.0f, 14.0f}) {
        At(t);
        kit->Update();
        left.push_back(kit->m_Countdown);
    }
    EXPECT_EQ(left, (std::vector<float>{2, 1, 0, 0, 0}));
    kit->OnInput1();  // state 3 -> 2
    kit->OnInput1();  // 2 -> 10
    EXPECT_EQ(kit->GetState(), EQUIP_STATE_DISARM_ENDING);
    // The last input came at 14, so the ending runs to 16.5 on the client and is over at once on
    // the server. 17 is past both.
    At(17.0f);
    kit->Update();
    EXPECT_FALSE(kit->IsPresent());
}

// The kit's digits keep to the fuse: a step that comes a frame late does not
// put the next one later, and a frame of several seconds takes them all.
TEST_F(EquipItemTest, TheDiffuseKitsCountdownKeepsToTheFuse) {
    struct Case {
        const char* name;
        float frame;  // frames of this length from 10 s on
        float until;  // the last update at or before this time
        float left;   // the countdown then
    };
    // Ticks fall due at 11, 12 and so on. Up to 20.2 that makes ten, so 30 becomes 20; up to 15.5
    // it makes five, leaving 25. At 50 more than 30 are due and the count stops at 0.
    const Case cases[] = {
        {"frames of 0.3 s up to 20.2 s", 0.3f, 20.2f, 20.0f},
        {"one frame of 5.5 s", 5.5f, 15.5f, 25.0f},
        {"one frame past the end", 40.0f, 50.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedItem* kit = Ready(79);
        kit->SetCountdown(5.0f, 30.0f);  // tick at 11
        // Times are worked out from i and not summed up, so rounding does not build up. The slack
        // of 1e-3 keeps the 34th frame, 10 + 34 * 0.3 = 20.2, which could otherwise round to just
        // above the limit. The two long cases call Update once, so that one call takes their
        // ticks.
        for (int i = 1; 10.0f + c.frame * static_cast<float>(i) <= c.until + 1e-3f; ++i) {
            At(10.0f + c.frame * static_cast<float>(i));
            kit->Update();
        }
        EXPECT_FLOAT_EQ(kit->m_Countdown, c.left);
    }
}

TEST_F(EquipItemTest, TheBombIsPlantedInsideABombZoneAwayFromTheSky) {
    MakeBombZone(Vector3(-100.0f, -100.0f, -100.0f), Vector3(100.0f, 100.0f, 100.0f));
    RoutedItem* bomb = Ready(78);
    bomb->OnInput1();
    EXPECT_EQ(bomb->codes.back(), EQUIP_ACTION_START);
    EXPECT_EQ(bomb->GetState(), EQUIP_STATE_ACTION);
    EXPECT_NEAR(bomb->m_StateTimer, 13.0f, 1e-4f);

    At(12.0f);
    bomb->Update();
    EXPECT_EQ(bomb->GetState(), EQUIP_STATE_ACTION);  // still planting
    // Content 65 around the bomb is what the planting check takes for open sky. The bomb holds in
    // its action state past its timer and does not give up.
    core().SetPointContent(Vector3(-10.0f, -10.0f, -10.0f), Vector3(10.0f, 10.0f, 10.0f), 65);
    At(13.0f);
    bomb->Update();
    EXPECT_EQ(bomb->GetState(), EQUIP_STATE_ACTION);  // open sky: waits
    core().SetPointContent(Vector3(-10.0f, -10.0f, -10.0f), Vector3(10.0f, 10.0f, 10.0f), 0);
    // The clock has not moved: the 3 s of planting were already over, so clearing the sky is
    // enough to finish.
    bomb->Update();
    EXPECT_EQ(bomb->codes.back(), EQUIP_ACTION_BOMB_RELEASE);  // input hook 2 with state 1
    EXPECT_EQ(bomb->GetState(), EQUIP_STATE_PLANTED);
}

TEST_F(EquipItemTest, TheBombOutsideAZoneIsNotPlanted) {
    RoutedItem* bomb = Ready(78);
    bomb->OnInput1();
    EXPECT_EQ(bomb->codes.back(), EQUIP_ACTION_NONE);
    // Forced, since the input was refused. Update gives the planting up through an input hook,
    // which is why an END code is recorded.
    bomb->m_State = EQUIP_STATE_ACTION;  // planting, then the zone is gone
    bomb->Update();
    EXPECT_EQ(bomb->codes.back(), EQUIP_ACTION_END);
    EXPECT_EQ(bomb->GetState(), EQUIP_STATE_READY);
}

#if defined(KN_SERVER_BUILD)
// A carried bomb's world object stays where it was picked up: the zone, and
// the zone kept while planting, are the carrier's.
TEST_F(EquipItemTest, ACarriedBombIsPlantedWhereItsCarrierStands) {
    MakeBombZone(Vector3(900.0f, -100.0f, -100.0f), Vector3(1100.0f, 100.0f, 100.0f));
    const Vector3 inside(1000.0f, 0.0f, 0.0f), outside(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        Vector3 carrier, item;
        int32_t code, state;
    } cases[] = {
        {"carrier inside, item left outside", inside, outside, EQUIP_ACTION_START, EQUIP_STATE_ACTION},
        {"carrier outside, item left inside", outside, inside, EQUIP_ACTION_NONE, EQUIP_STATE_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pEngine->SetObjectPos(owner->GetEngineObject(), c.carrier);
        RoutedItem* bomb = Ready(78);
        // Moved after Ready, because Make places the item at the origin area. Item and carrier are
        // then on opposite sides of the zone's edge, so the result shows whose position is used.
        g_pEngine->SetObjectPos(bomb->m_hObject, c.item);
        bomb->OnInput1();
        EXPECT_EQ(bomb->codes.back(), c.code);
        EXPECT_EQ(bomb->GetState(), c.state);
        bomb->Update();  // planting goes on only while the carrier stays in the zone
        EXPECT_EQ(bomb->GetState(), c.state);
    }
}

TEST_F(EquipItemTest, APlantedBombLeavesTheActorCarryingIt) {
    kntest::RecordingInventory inventory;
    owner->inventory = &inventory;
    owner->m_Kind = 0;
    RoutedItem* bomb = Ready(78);
    // Taken before Update because the object is inspected afterwards. Removal is only marked by
    // then, so the item and its handle can still be read.
    ObjectHandle object = bomb->m_hObject;
    bomb->m_State = EQUIP_STATE_PLANTED;
    bomb->Update();
    EXPECT_EQ(bomb->GetState(), EQUIP_STATE_READY);
    EXPECT_EQ(bomb->m_Uses, 0);
    EXPECT_FALSE(bomb->IsPresent());
    EXPECT_EQ(inventory.removedSlots, (std::vector<int32_t>{INV_OBJECTIVE_ITEM}));
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(object, &info));
    EXPECT_TRUE(info.removing);
    // The inventory is a local of this test, so the owner must not keep a pointer to it.
    owner->inventory = nullptr;
}
#endif

TEST_F(EquipItemTest, TheMedicPackIsDrawnAgainAfterHealing) {
    RoutedItem* pack = Ready(68);
    pack->m_State = EQUIP_STATE_ACTION;
    // Healing has stopped and the pack is busy until 10.8. The first Update, at 10, must leave it
    // alone; the one at 10.8 activates it again without any input.
    pack->m_StateTimer = 10.8f;
    pack->Update();
    EXPECT_EQ(pack->GetState(), EQUIP_STATE_ACTION);
    At(10.8f);
    pack->Update();
    EXPECT_EQ(pack->GetState(), EQUIP_STATE_READY);
    EXPECT_TRUE(pack->IsActive());
}

// ---------------------------------------------------------------------------
// Worn devices

class WornDeviceTest : public EquipItemTest {
protected:
    void SetUp() override {
        EquipItemTest::SetUp();
        At(10.0f);
        gun = std::make_unique<HookedGun>();
        gun->SetOwner(owner);
        gun->SetItem(0, kAttachTacLight);  // a pistol that takes a tactical light
        gun->m_LightOn = 1;
        owner->m_pCurrentGun = gun.get();
    }
    void TearDown() override {
        // The owner holds a plain pointer to the gun, so it is cleared before the gun is
        // destroyed, and the base fixture goes last.
        owner->m_pCurrentGun = nullptr;
        gun.reset();
        EquipItemTest::TearDown();
    }
    std::unique_ptr<HookedGun> gun;
};

TEST_F(WornDeviceTest, VisionDevicesPutOutTheTorchAndTheGasMaskDoesNot) {
    const struct {
        uint32_t id;
        bool reloading;  // the gun is busy: its own toggle would be refused
        bool lightAfter;
    } cases[] = {{70, false, false}, {71, false, false}, {76, false, true}, {70, true, false}, {76, true, true}};
    float now = 10.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << (c.reloading ? " reloading" : ""));
        At(now += 3.0f);  // past the gun's last switch
        // An earlier case may have put the light out, so it is lit again for each one.
        gun->m_LightOn = 1;
        gun->m_Reloading = c.reloading ? 1 : 0;
        // A reload that ends 2.5 s from now. The light must still go out although the gun is busy,
        // and this time must not come any earlier for it.
        gun->m_ReadyTime = c.reloading ? now + 2.5f : 0.0f;
        const float ready = gun->m_ReadyTime;
        RoutedItem* device = Make(c.id);  // worn devices start switched off
        int32_t code = 0;
        device->ToggleWorn(&code);
        EXPECT_EQ(code, EQUIP_ACTION_START);
        EXPECT_EQ(device->GetState(), EQUIP_STATE_WORN_ON);
        EXPECT_EQ(gun->m_LightOn != 0, c.lightAfter);
        EXPECT_EQ(gun->m_InCallback, 0);
        if (c.reloading) {
            EXPECT_GE(gun->m_ReadyTime, ready) << "the reload is not cut short";
        }
        device->ToggleWorn(&code);
        EXPECT_EQ(code, EQUIP_ACTION_END);
        EXPECT_EQ(device->GetState(), EQUIP_STATE_WORN_OFF);
    }
}

TEST_F(WornDeviceTest, SwitchingLeavesTheZoomInsideACallback) {
    RoutedItem* device = Make(76);
    int32_t code = 0;
    device->ToggleWorn(&code);
    EXPECT_TRUE(gun->zoomCallbacks.empty());  // not zoomed
    // Switching the device calls the gun's hook 3 when the gun is zoomed. The recorded 1 shows
    // that m_InCallback was set during that call, and the check below that it was cleared again.
    gun->m_Zoom = 3;
    device->ToggleWorn(&code);
    EXPECT_EQ(gun->zoomCallbacks, (std::vector<uint8_t>{1}));
    EXPECT_EQ(gun->m_InCallback, 0);
}

TEST_F(WornDeviceTest, OnlyWornDevicesToggleAndStopUseEndsTheirUse) {
    RoutedItem* knife = Ready(75);
    int32_t code = -1;
    knife->ToggleWorn(&code);
    EXPECT_EQ(code, EQUIP_ACTION_NONE);
    knife->StopUse();
    EXPECT_EQ(knife->GetState(), EQUIP_STATE_STOPPED);
    // Together with m_Spent this is the state in which Update would otherwise empty the item, so
    // its still being there shows that stopped items are skipped.
    knife->m_StateTimer = 0.0f;
    knife->m_Spent = 1;
    knife->Update();  // stopped items are not updated
    EXPECT_TRUE(knife->IsPresent());

    RoutedItem* goggles = Make(70);
    goggles->ToggleWorn(&code);
    // For a device that is on, stopping goes through UpdateVisionItem, whose toggle leaves it
    // switched off instead of in the stopped state the knife gets.
    goggles->StopUse();
    EXPECT_EQ(goggles->visionEnds, 1);
    EXPECT_EQ(goggles->GetState(), EQUIP_STATE_WORN_OFF);
}

TEST_F(WornDeviceTest, ReapplyEndsTheUseAndKeepsTheModel) {
    RoutedItem* goggles = Make(70, 1);
    int32_t code = 0;
    goggles->ToggleWorn(&code);
    ObjectCreateRecord other;
    // A model path that is in no row: if Reapply loaded the row's files again, the name would be
    // gone at the end.
    std::snprintf(other.m_Filename, sizeof(other.m_Filename), "%s", "/models/kept.abc");
    g_pEngineCommon->SetObjectFilenames(Object(goggles), &other);
    goggles->Reapply();
    EXPECT_EQ(goggles->visionEnds, 1);
    EXPECT_EQ(goggles->GetState(), EQUIP_STATE_WORN_OFF);
    EXPECT_EQ(goggles->m_Options, 0u);
    EXPECT_EQ(Info(goggles).model, "/models/kept.abc");
}

}  // namespace
