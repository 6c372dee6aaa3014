// Eight vehicles driving their paths, each with a gunner that scans 36 living
// enemies within transport sight and fires at the first it sees. One
// iteration is one 33 ms server frame of the sixteen objects; the budget is
// 2 % of that frame (660 us). The targets take no damage and the guns do not
// run dry, so the gunners keep tracking and firing for the whole run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/user_flags.h"
#include "common/player_class_table.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/gun_server.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/phantom_gunner.h"
#include "object/player.h"
#include "object/team.h"
#include "object/vehicles.h"
#include "object/world_services.h"
#include "platform/standin/standin.h"

namespace {

constexpr int kVehicles = 8;
constexpr int kTargets = 36;
constexpr float kFrame = 0.033f;

// A player that only counts what strikes it. Neither override calls the base class, so no shot
// lowers its health or changes its life state, and the number of living targets stays the same
// however long the run is. A shot that reached both overrides would count twice.
class BenchTarget : public Player {
public:
    void TakeDamage(float, Actor*, const Vector3*, int32_t, int32_t) override { ++hits; }
    void OnDamage(ObjectHandle, uint8_t, uint32_t, uint32_t, uint32_t) override { ++hits; }
    // Standing still with no update of their own: the eye is fixed over the position.
    void GetEyePosition(Vector3* out) const override {
        GetPosition(out);
        // For a target placed at y 36 the eye is at y 66.
        out->y += 30.0f;
    }
    int hits = 0;
};

PropertyDefinition g_NoProps[] = {NoProperty()};
constinit ClassDefinition g_BenchTargetClass =
    MakeClassDefinition<BenchTarget>("KnBenchTarget", &g_ClassDef_Player, 1, g_NoProps);

// Owns the engine, and through it the objects; the vectors hold borrowed pointers that are valid
// until RemoveAllObjects. The constructor's order matters: engine binding, classes, tables and
// lists come before the first object, since objects are created by class name.
class VehicleWorld {
public:
    VehicleWorld() {
        BindEngineInterfaces(&m_engine);
        g_pObjectDLLEngine = &m_engine;
        ClassDefinition* classes[] = {&g_ClassDef_BaseClass,   &g_ClassDef_BaseVirtual, &g_ClassDef_Actor,
                                      &g_BenchTargetClass,     &g_ClassDef_GunServer,   &g_ClassDef_Team,
                                      &g_ClassDef_VehicleNode, &g_ClassDef_Vehicle,     &g_ClassDef_PhantomGunner};
        m_engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        PlayerClassTable::Bind();
        EquipmentTable::Bind();
        GunTable::Bind();
        ObjectLists::Reserve();
        standin::Core& core = m_engine.GetCore();
        // Set before any vehicle exists, because each gunner is mounted on the socket found by the
        // name Gun0 on its vehicle.
        core.SetModelSocket("/models/vehicles/default.abc", "Gun0", Transform{Vector3(0, 60, 0), Rotation()});
        core.SetTime(1.0f);

        const ObjectHandle teamObject = m_engine.CreateWorldObject({"Team", {{"Name", "Blue"}, {"TeamID", "0"}}});
        m_team = dynamic_cast<Team*>(m_engine.HandleToObject(teamObject));
        for (int v = 0; v < kVehicles; ++v) {
            const std::string prefix = "V" + std::to_string(v) + "_";
            // The paths run side by side along x, 150 apart in z: vehicle 0 at -600, vehicle 7 at
            // 450.
            const float z = -600.0f + 150.0f * static_cast<float>(v);
            for (int n = 0; n < 6; ++n) {
                const std::string next = n < 5 ? prefix + std::to_string(n + 1) : "";
                m_engine.CreateWorldObject({"VehicleNode",
                                            {{"Name", prefix + std::to_string(n)},
                                             {"NextNode", next},
                                             {"Pos", std::to_string(-1000 + 400 * n) + " 80 " + std::to_string(z)}}});
            }
            const ObjectHandle object = m_engine.CreateWorldObject(
                {"Vehicle",
                 {{"IsAModel", "1"}, {"VPath", prefix + "0"}, {"UsePathTimes", "1"}, {"InitialDelay", "0"},
                  {"Sound", "snd/engine.wav"}, {"Dims", "60 40 120"}}});
            m_vehicles.push_back(dynamic_cast<Vehicle*>(m_engine.HandleToObject(object)));
            ObjectCreateRecord record;
            auto* gunner = dynamic_cast<PhantomGunner*>(m_engine.CreateObject(m_engine.GetClass("PhantomGunner"), &record));
            ModelSocket socket = 0;
            g_pEngineModel->FindSocket(object, "Gun0", &socket);
            // The gunner is created from a default record, without a position, and is tied to its
            // vehicle here; the vehicle must therefore exist first.
            gunner->Mount(object, socket, true, true);
            gunner->SetTeamObject(m_team);
            // A magazine that lasts the run: the gunners fire all along.
            if (GunServer* gun = gunner->Gun()) gun->SetItemWithAmmo(34, 0x8000, 100000000, 0);
            m_gunners.push_back(gunner);
        }
        for (int i = 0; i < kTargets; ++i) {
            ObjectCreateRecord record;
            std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "models/characters/civilian.abc");
            // Six rows of six: the remainder gives the column and the integer division the row.
            // Target 7 is in column 1 of row 1, at x -300 and z 350; target 35 is at x 500 and z
            // 950.
            record.m_Pos = Vector3(-500.0f + 200.0f * static_cast<float>(i % 6), 36.0f, 200.0f + 150.0f * static_cast<float>(i / 6));
            auto* target = dynamic_cast<BenchTarget*>(m_engine.CreateObject(m_engine.GetClass("KnBenchTarget"), &record));
            g_pEnginePhysics->SetObjectDims(target->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
            g_pEngineCommon->SetObjectFlags(target->m_hObject, 0, OF_VISIBLE | OF_SOLID | OF_RAY_HIT);
            target->SetPosition(record.m_Pos);
            m_engine.SetObjectUserFlags(target->m_hObject, UF_CHARACTER_MARKS | UF_DAMAGEABLE);
            target->SetSpecialty(0);
            target->SetLifeState(3);
            // The gunners' team object has TeamID 0, so team 1 makes every target an enemy.
            target->SetTeam(1);
            ObjectLists::AddPlayer(target);
            m_targets.push_back(target);
        }
        // The clock was set to 1.0, and these frames of 1.0 and 0.01 seconds bring it to 2.01, the
        // starting value of m_time. Change them together, or the first Frame makes the time jump.
        m_engine.RunFrame(1.0f);  // first updates: registered, paths built on the next
        m_engine.RunFrame(0.01f);
        // Activated only after both frames, when the vehicles have their paths.
        for (PhantomGunner* gunner : m_gunners) gunner->Activate(1);
    }
    ~VehicleWorld() {
        // The objects go first, while the engine is bound and the lists and the vehicle registry
        // still stand. The global pointers are cleared last, before m_engine is destroyed as a
        // member.
        m_engine.RemoveAllObjects();
        ObjectLists::Free();
        VehicleRegistry::Clear();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }

    // One server frame of the vehicles and their gunners.
    void Frame() {
        m_time += kFrame;
        m_engine.GetCore().SetTime(m_time);
        // All vehicles are updated before any gunner, so a gunner aims after its own vehicle has
        // had this frame's update.
        for (Vehicle* vehicle : m_vehicles) vehicle->OnUpdate();
        for (PhantomGunner* gunner : m_gunners) gunner->OnUpdate();
    }

    standin::ServerEngine m_engine;
    Team* m_team = nullptr;
    std::vector<Vehicle*> m_vehicles;
    std::vector<PhantomGunner*> m_gunners;
    std::vector<BenchTarget*> m_targets;
    float m_time = 2.01f;
};

void BM_VehiclesWithGunners(benchmark::State& state) {
    VehicleWorld world;
    if (!world.m_team || world.m_vehicles.size() != kVehicles || world.m_targets.size() != kTargets) {
        state.SkipWithError("the world was not made");
        return;
    }
    // 60 frames of 0.033 s make 1.98 s. Hits scored here stay in the targets' counts, while
    // tracking starts at zero afterwards.
    for (int i = 0; i < 60; ++i) world.Frame();  // two seconds: the gunners have found their targets
    int64_t tracking = 0;  // gunner frames with a target
    for (auto _ : state) {
        world.Frame();
        for (PhantomGunner* gunner : world.m_gunners) tracking += gunner->m_hTarget ? 1 : 0;
        benchmark::ClobberMemory();
    }
    // Divided by the gunners and averaged over the iterations, this is the share of gunners with a
    // target: 1.0 when all eight have one in each frame, 0.75 when six do.
    state.counters["tracking"] =
        benchmark::Counter(static_cast<double>(tracking) / kVehicles, benchmark::Counter::kAvgIterations);
    int hits = 0;
    for (BenchTarget* target : world.m_targets) hits += target->hits;
    state.counters["hits"] = hits;
    // Without a target or a hit the frames would have skipped the costly tracking and firing, and
    // the time would look better than the load it stands for.
    if (tracking == 0 || hits == 0) state.SkipWithError("the gunners found no target or never hit");
}
BENCHMARK(BM_VehiclesWithGunners)->Unit(benchmark::kMicrosecond);

}  // namespace
