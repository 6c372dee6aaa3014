// The bomb objective: its item and the defusing kit's row, the item's way
// home, the planted, exploded and defused reports, the training lessons'
// self-planting, and a whole bomb round in a world with teams and a scenario.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/equipment_table.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/world_volumes.h"
#include "object/server_utils.h"
#include "tests/object/objective_world.h"
#include "tests/support/test_values.h"

namespace bomb_objective_tests {

using kntest::Described;
using kntest::ObjectiveObject;

// A bomb-target sector the volume queries find.
class BombZoneProbe : public BaseVirtual {
public:
    BombZoneProbe() : BaseVirtual(OBJTYPE_CONTAINER) {}
    void* GetVolumeRecord() override { return m_pRecord; }
    void* m_pRecord = nullptr;
};
ClassDefinition g_BombZoneClass =
    MakeClassDefinition<BombZoneProbe>("KnBombZone", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);

const Vector3 kBombHome(600.0f, 0.0f, 0.0f);
const Vector3 kTarget(-600.0f, 0.0f, 600.0f);

class BombObjectiveTest : public kntest::ObjectiveWorld {
protected:
    void SetUp() override {
        ObjectiveWorld::SetUp();
        ClassDefinition* classes[] = {&g_BombZoneClass};
        engine.RegisterClasses(classes, 1);
    }
    // Two quick-wave teams, a bomb for red with its three objectives, and extras.
    void StartBomb(const kntest::Properties& more = {}, const kntest::WorldDesc& extra = {}) {
        kntest::WorldDesc world = kntest::TwoTeamWorld(600, 1, 0);
        kntest::Properties bomb = {{"Team", "Red"}, {"Pos", "600 0 0"}, {"PlantObjective", "Plant"},
                                   {"ExplodeObjective", "Boom"}, {"DefuseObjective", "Defuse"}};
        bomb.insert(bomb.end(), more.begin(), more.end());
        world.push_back(Described("Bomb", "Bomb", bomb));
        world.push_back(ObjectiveObject("Plant", 1, 1, {{"Team", "Red"}, {"CashAward", "100"}}));
        world.push_back(ObjectiveObject("Boom", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
        world.push_back(ObjectiveObject("Defuse", 1, 1, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
        world.insert(world.end(), extra.begin(), extra.end());
        Start(world);
        Run(0.5f);  // the bomb's first update makes the item
    }
    Bomb* BombObject() { return Named<Bomb>("Bomb"); }
    void MakeBombTarget(const Vector3& centre) {
        SectorRecord record;
        record.m_Flags = kSectorBombTarget;
        record.m_Active = 1;
        record.m_BoxMin = centre - Vector3(100, 100, 100);
        record.m_BoxMax = centre + Vector3(100, 100, 100);
        SectorRecord* entry = WorldVolumes::AddSector(record);
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        create.m_ContainerCode = kVolumeSector;
        create.m_Pos = centre;
        auto* probe = static_cast<BombZoneProbe*>(engine.CreateObject(engine.GetClass("KnBombZone"), &create));
        probe->m_pRecord = entry;
        engine.Physics()->SetObjectDims(probe->m_hObject, Vector3(100, 100, 100));
        entry->m_Object = probe->m_hObject;
    }
    GrenadeBase* PlantedBomb() { return EquipItemServer::FindPlantedBomb(); }
    // Red's planter (id 1) takes the bomb at home and stands in the target with
    // it in hand; null when he could not take it.
    Player* CarryBombToTarget(EquipItemServer* item, int32_t specialty = 0) {
        Player* planter = Standing(1, 1, kBombHome + Vector3(0, 56, 0), specialty);
        if (!UTIL_ActivateObject(planter->m_hObject, item->m_hObject)) return nullptr;
        planter->SetPosition(kTarget + Vector3(0, 56, 0));
        engine.SetObjectPos(item->m_hObject, kTarget);  // the stand-in does not carry attachments along
        planter->GetInventory()->SelectSlotNow(INV_OBJECTIVE_ITEM);
        Run(1.0f);
        return planter;
    }
};

// Red's bomb: only red may plant it, every other team may defuse it; the row
// a Bomb rewrote is the compiled one again in the next level.
TEST_F(BombObjectiveTest, TheItemIsRedsAndTheKitEveryOtherTeams) {
    StartBomb();
    EquipItemServer* item = BombObject()->GetItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemId(), ITEM_C4_BOMB);
    EXPECT_EQ(item->m_Options & 0xF, 0x2u);
    EXPECT_TRUE(engine.GetObjectUserFlags(item->m_hObject) & UF_USABLE);
    EXPECT_EQ(BombObject()->GetPosition(), kBombHome);
    EXPECT_EQ(EquipmentTable::GetById(ITEM_C4_DIFFUSE_BOMB)->m_Flags, 0x8000Du);

    Load(kntest::TwoTeamWorld(600));
    EXPECT_EQ(EquipmentTable::GetById(ITEM_C4_DIFFUSE_BOMB)->m_Flags, 0x80000u);
    EXPECT_EQ(EquipmentTable::GetById(ITEM_C4_DIFFUSE_BOMB)->m_Flags,
              EquipmentTable::GetCompiledFlags(ITEM_C4_DIFFUSE_BOMB));
}

// Dropped in a no-objective-item volume: home at the next check. Carried:
// only the open sky counts.
TEST_F(BombObjectiveTest, TheItemComesHomeFromWhereItMayNotLie) {
    StartBomb();
    EquipItemServer* item = BombObject()->GetItem();
    core().CreateVolume(CaptureObject::kNoObjectiveItemCode, Vector3(1900, -10, -10), Vector3(2100, 10, 10));
    engine.SetObjectPos(item->m_hObject, Vector3(2000, 0, 0));
    Run(0.5f);
    EXPECT_EQ(BombObject()->GetPosition(), kBombHome);

    Player* carrier = Standing(1, 1, Vector3(3000, 50, 0));
    ASSERT_EQ(carrier->GetInventory()->AddItem(item), INV_OBJECTIVE_ITEM);
    engine.SetObjectPos(item->m_hObject, Vector3(2000, 0, 0));
    Run(0.5f);
    EXPECT_EQ(BombObject()->GetPosition(), Vector3(2000, 0, 0)) << "carried: left alone";
    core().SetPointContent(Vector3(1990, -10, -10), Vector3(2010, 10, 10), 65);
    Run(0.5f);
    EXPECT_EQ(BombObject()->GetPosition(), kBombHome);
}

// Fallen out of the world's box (through a gap with no sky under it), or at
// a place that is no number: home at the next check, at rest.
TEST_F(BombObjectiveTest, TheItemComesHomeFromOutsideTheWorld) {
    StartBomb();
    core().SetWorldBox(Vector3(-4000, -1000, -4000), Vector3(4000, 1000, 4000));
    EquipItemServer* item = BombObject()->GetItem();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& lost : {Vector3(0, -5000, 0), Vector3(9000, 0, 0), Vector3(0, nan, 0)}) {
        SCOPED_TRACE(lost.x + lost.y);
        engine.SetObjectPos(item->m_hObject, lost);
        engine.Physics()->SetVelocity(item->m_hObject, Vector3(0, -3000, 0));
        Run(0.5f);
        EXPECT_EQ(BombObject()->GetPosition(), kBombHome);
        Vector3 velocity(1, 1, 1);
        engine.Physics()->GetVelocity(item->m_hObject, &velocity);
        EXPECT_EQ(velocity, Vector3()) << "it does not go on falling";
    }
}

// A carrier who falls through a gap and out of the world's box dies there, as
// an AI character does: the bomb leaves him and comes home, and his side can be
// beaten. Inside the box, or not alive, nothing happens.
TEST_F(BombObjectiveTest, ACarrierWhoFallsOutOfTheWorldDiesAndTheBombComesHome) {
    StartBomb();
    core().SetWorldBox(Vector3(-4000, -1000, -4000), Vector3(4000, 1000, 4000));
    EquipItemServer* item = BombObject()->GetItem();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t id = 1;
    for (const Vector3& lost : {Vector3(0, -5000, 0), Vector3(0, 1500, 0), Vector3(nan, 0, 0)}) {
        SCOPED_TRACE(lost.y);
        Player* carrier = Standing(id++, 1, kBombHome + Vector3(0, 56, 0));
        ASSERT_TRUE(UTIL_ActivateObject(carrier->m_hObject, item->m_hObject));
        ASSERT_EQ(carrier->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), item);
        Run(0.2f);
        ASSERT_EQ(carrier->GetLifeState(), 3) << "inside the box";

        carrier->SetPosition(lost);
        engine.SetObjectPos(item->m_hObject, lost);  // the stand-in does not carry attachments along
        Run(0.5f);
        EXPECT_NE(carrier->GetLifeState(), 3);
        EXPECT_EQ(carrier->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), nullptr);
        EXPECT_EQ(item->GetOwner(), nullptr);
        EXPECT_EQ(BombObject()->GetPosition(), kBombHome);
        EXPECT_EQ(carrier->GetDeaths(), 0) << "no suicide: the world took him";
    }

    Player* watcher = Standing(id++, 0, Vector3(0, -5000, 0));
    watcher->SetLifeState(8);
    Run(0.5f);
    EXPECT_EQ(watcher->GetLifeState(), 8) << "a spectator is not alive to die";
}

// A demoman's plant: event 32, 75 for the specialty, the objective's award.
TEST_F(BombObjectiveTest, PlantingAndDefusingCreditTheCharacterAndADemoman) {
    const struct {
        uint8_t id;
        int32_t specialty;
        const char* objective;
        const char* line;
        int32_t cash;
    } cases[] = {
        {4, kntest::kDemoman, "Plant", "planted the bomb", 175},
        {4, kntest::kCommando, "Plant", "planted the bomb", 100},
        {5, kntest::kDemoman, "Defuse", "defused the bomb", 75},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << " " << c.specialty);
        StartBomb();
        Player* player = Standing(id++, c.id == 4 ? 1 : 0, Vector3(3000, 50, 0), c.specialty);
        const int32_t cash = player->GetCash();
        Report("Bomb", c.id, Object(player->m_hObject));
        EXPECT_TRUE(Named<Objective>(c.objective)->IsCompleted());
        EXPECT_TRUE(Printed(c.line));
        EXPECT_EQ(player->GetCash() - cash, c.cash);
    }
}

// A defuse time the level gives as no number keeps its default: the kit a
// defender takes counts down that long, so his defuse can end.
TEST_F(BombObjectiveTest, ADefuseTimeThatIsNoNumberKeepsItsDefault) {
    const struct {
        const char* property;
        const char* value;
        int32_t specialty;
        float expected;
    } cases[] = {
        {"DefuseTime", "nan", kntest::kCommando, 10.0f},
        {"DefuseTime", "inf", kntest::kCommando, 10.0f},
        {"DemomanDefuseTime", "-inf", kntest::kDemoman, 6.0f},
        {"DemomanDefuseTime", "1e39", kntest::kDemoman, 6.0f},
        {"DefuseTime", "4", kntest::kCommando, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " " << c.value);
        StartBomb({{c.property, c.value}});
        Report("Bomb", MID_PLANT_BOMB, Byte(60));
        GrenadeBase* bomb = PlantedBomb();
        ASSERT_NE(bomb, nullptr);
        Player* defender = Standing(1, 0, kBombHome + Vector3(0, 0, 40), c.specialty);
        Run(0.1f);
        ASSERT_TRUE(UTIL_ActivateObject(defender->m_hObject, bomb->m_hObject));
        auto* kit = dynamic_cast<EquipItemServer*>(defender->GetInventory()->GetItem(INV_OBJECTIVE_ITEM));
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->m_CountdownLength, c.expected);
    }
}

// The training lessons' self-planting: at the item, with no planter, the
// byte's fuse or the item's own. A dud counts down and reports, but hurts nobody.
TEST_F(BombObjectiveTest, TheBombPlantsItselfForALesson) {
    const struct {
        uint8_t fuse;
        float expected;
    } cases[] = {{10, 10.0f}, {0, 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fuse));
        StartBomb({{"IsADud", "1"}});
        Player* near = Standing(1, 0, kBombHome + Vector3(50, 50, 0));
        Report("Bomb", MID_PLANT_BOMB, Byte(c.fuse));
        GrenadeBase* bomb = PlantedBomb();
        ASSERT_NE(bomb, nullptr);
        EXPECT_EQ(bomb->GetLauncher(), nullptr);
        EXPECT_NEAR(bomb->GetFuseEnd() - core().Time(), c.expected, 1e-3f);
        Vector3 pos;
        engine.GetObjectPos(bomb->m_hObject, &pos);
        EXPECT_EQ(pos, kBombHome);
        EXPECT_EQ(BombObject()->GetPlantedBomb(), bomb->m_hObject);
        Run(c.expected + 0.2f);
        EXPECT_TRUE(Named<Objective>("Boom")->IsCompleted()) << "reported as exploded";
        EXPECT_EQ(near->GetHealth(), 100.0f) << "a dud";
    }
}

// The planter gives the bomb up in the step that plants it: putting it away,
// dropping it or dying in the moment after leaves him no bomb to plant again
// and none lying in the world.
TEST_F(BombObjectiveTest, APlantedBombsItemIsGoneWhateverThePlanterDoesNext) {
    enum class Next { kSwitch, kDrop, kKilled };
    const std::pair<const char*, Next> cases[] = {
        {"switches away", Next::kSwitch}, {"drops it", Next::kDrop}, {"is killed", Next::kKilled}};
    for (const auto& [name, next] : cases) {
        SCOPED_TRACE(name);
        StartBomb();
        MakeBombTarget(kTarget);
        EquipItemServer* item = BombObject()->GetItem();
        ASSERT_NE(item, nullptr);
        const ObjectHandle itemObject = item->m_hObject;
        Player* planter = CarryBombToTarget(item);
        ASSERT_NE(planter, nullptr);
        item->OnInput1();
        ASSERT_EQ(item->m_State, EQUIP_STATE_ACTION);
        const float limit = core().Time() + 5.0f;
        while (PlantedBomb() == nullptr && core().Time() < limit) Frame(kFrame);
        ASSERT_NE(PlantedBomb(), nullptr);

        int32_t other = -1;
        for (int32_t slot = 0; slot < INV_OBJECTIVE_ITEM && other < 0; ++slot)
            if (planter->GetInventory()->GetItem(slot)) other = slot;
        switch (next) {
            case Next::kSwitch:
                ASSERT_GE(other, 0);
                planter->GetInventory()->QueueSlotChange(other);
                break;
            case Next::kDrop: planter->DropItemInSlot(INV_OBJECTIVE_ITEM); break;
            case Next::kKilled: planter->Kill(nullptr, 5, 0); break;
        }
        Run(1.0f);
        EXPECT_EQ(planter->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), nullptr);
        standin::ObjectInfo info;
        EXPECT_TRUE(!core().Inspect(itemObject, &info) || info.removing) << "no second bomb to plant";
        int live = 0;
        for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
            live += g->IsLive() && g->GetKind() == GRENADE_BOMB ? 1 : 0;
        EXPECT_EQ(live, 1);
    }
}

// A plant under way ends with its planter's play: killed, he drops the item;
// frozen as the round runs out, he keeps it but plants nothing, as a defuse
// under way ends then too. The plant objective is not done after the round.
TEST_F(BombObjectiveTest, APlantUnderWayEndsWhenThePlanterLeavesPlay) {
    enum class End { kKilled, kTimeRunsOut };
    const std::pair<const char*, End> cases[] = {{"killed", End::kKilled}, {"time runs out", End::kTimeRunsOut}};
    for (const auto& [name, end] : cases) {
        SCOPED_TRACE(name);
        StartBomb();
        MakeBombTarget(kTarget);
        EquipItemServer* item = BombObject()->GetItem();
        ASSERT_NE(item, nullptr);
        Player* planter = CarryBombToTarget(item, kntest::kDemoman);
        ASSERT_NE(planter, nullptr);
        item->OnInput1();
        ASSERT_EQ(item->m_State, EQUIP_STATE_ACTION) << "planting in the target";
        Run(1.0f);
        const int32_t cash = planter->GetCash();
        if (end == End::kKilled) {
            planter->Kill(nullptr, 5, 0);
        } else {
            GameTimer& round = ScenarioMgr::Get();
            round.m_Duration = round.Now() - round.m_StartTime;
        }
        Run(3.0f);  // past the plant's three seconds, inside the pause after the round
        EXPECT_EQ(PlantedBomb(), nullptr);
        EXPECT_FALSE(Named<Objective>("Plant")->IsCompleted());
        EXPECT_FALSE(Printed("planted the bomb"));
        EXPECT_NE(item->m_State, EQUIP_STATE_ACTION);
        if (end == End::kTimeRunsOut) {
            EXPECT_EQ(planter->GetLifeState(), 7);
            EXPECT_EQ(planter->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), item);
            EXPECT_EQ(planter->GetCash() - cash, 3000) << "the round's losing pay alone";
        }
    }
}

// A round: red's planter carries the bomb into the target and plants it; a
// blue defender takes the kit, waits for both hints and cuts. The right wire
// wins the round for blue; in the second run a wrong wire sets the bomb off:
// the blast hurts by distance and cover, and red wins.
TEST_F(BombObjectiveTest, ABombRoundIsDecidedByTheWire) {
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right wire" : "wrong wire");
        StartBomb();
        MakeBombTarget(kTarget);
        EquipItemServer* item = BombObject()->GetItem();
        ASSERT_NE(item, nullptr);

        Player* planter = CarryBombToTarget(item);
        ASSERT_NE(planter, nullptr);
        ASSERT_EQ(planter->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), item);
        Forget();
        item->OnInput1();
        ASSERT_EQ(item->m_State, EQUIP_STATE_ACTION) << "planting in the target";
        Run(3.2f);
        GrenadeBase* bomb = PlantedBomb();
        ASSERT_NE(bomb, nullptr);
        EXPECT_TRUE(Named<Objective>("Plant")->IsCompleted());
        ASSERT_FALSE(StateBroadcasts().empty());
        EXPECT_EQ(StateBroadcasts()[0], (std::vector<uint8_t>{1, Named<Objective>("Plant")->GetId(), 1, 1}));
        EXPECT_EQ(planter->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), nullptr) << "handed over";

        Vector3 bombPos;
        engine.GetObjectPos(bomb->m_hObject, &bombPos);
        planter->SetPosition(bombPos + Vector3(1500, 0, 0));
        Player* defender = Standing(2, 0, bombPos + Vector3(0, 0, 40));
        Player* open = Standing(3, 0, bombPos + Vector3(-2000, 0, 0));
        Player* covered = Standing(4, 0, bombPos + Vector3(0, 0, -2000));
        core().AddBox(bombPos + Vector3(-300, -200, -1010), bombPos + Vector3(300, 300, -990));
        Run(0.1f);  // a player's eye follows his view at his update
        Forget();
        ASSERT_TRUE(UTIL_ActivateObject(defender->m_hObject, bomb->m_hObject));
        EXPECT_EQ(SentTo(defender, MID_BOMB_PICKUP).size(), 1u);
        auto* kit = dynamic_cast<EquipItemServer*>(defender->GetInventory()->GetItem(INV_OBJECTIVE_ITEM));
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->GetItemId(), ITEM_C4_DIFFUSE_BOMB);
        defender->GetInventory()->SelectSlotNow(INV_OBJECTIVE_ITEM);
        Run(14.3f);  // 4 s to deploy, 10 s to defuse
        ASSERT_EQ(SentTo(defender, MID_C4_DECAL).size(), 2u);

        const uint8_t wire = static_cast<uint8_t>(right ? kit->m_WireCode : (kit->m_WireCode + 1) % 3);
        Forget();
        SendAs(defender, MID_WEAPON_FIRE, Byte(wire));
        if (right) {
            const auto removals = SentToAll(MID_BOMB_FX_REMOVE);
            ASSERT_EQ(removals.size(), 1u);
            standin::MessageDecoder removal(core(), removals[0]);
            EXPECT_EQ(removal.Object(), bomb->m_hObject) << "the clients let this bomb's effect go";
            EXPECT_TRUE(removal.AtEnd());
            EXPECT_TRUE(Named<Objective>("Defuse")->IsCompleted());
            EXPECT_TRUE(Printed("defused the bomb"));
            EXPECT_FLOAT_EQ(open->GetHealth(), 100.0f);
        } else {
            EXPECT_TRUE(Named<Objective>("Boom")->IsCompleted());
            EXPECT_TRUE(Printed("UNKNOWN PERSON<>\" completed objective"));
            EXPECT_NE(defender->GetLifeState(), 3) << "at the bomb";
            EXPECT_NEAR(100.0f - open->GetHealth(), (1.0f - 2000.0f / 2800.0f) * 300.0f, 1e-2f);
            EXPECT_FLOAT_EQ(covered->GetHealth(), 100.0f) << "behind a wall";
        }
        Run(1.2f);
        EXPECT_EQ(ScenarioMgr::GetWinningTeam(), right ? 0 : 1);
    }
}

}  // namespace bomb_objective_tests
