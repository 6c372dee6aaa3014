// The fight world with the module's equipment, projectile and objective
// classes, a filled pool of 50 projectiles, the explosion table and an open
// server log: for the tests of items, grenades, charges and objectives.
// Fighter A (team 0) stands at (0, 56, 0) facing +z; B (team 1) at
// (0, 56, 400) facing A; there is no wall unless asked for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/equipment_table.h"
#include "common/message_ids.h"
#include "object/bomb_objective.h"
#include "object/control_point.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/objective.h"
#include "object/player_damage_decals.h"
#include "object/vip_objective.h"
#include "tests/object/server_log_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fight_world.h"

namespace kntest {

class EquipmentWorld : public BoundEngineTest {
protected:
    void SetUp() override { Build(WorldOptions()); }
    void TearDown() override {
        ObjectLists::Free();
        EquipmentTable::RestoreCompiledFlags(ITEM_C4_DIFFUSE_BOMB);  // a Bomb rewrites it; no level load follows
        PlayerDamageDecalTable::Free();
        m_world.reset();
        m_log.reset();
        g_pObjectDLLEngine = nullptr;
        BoundEngineTest::TearDown();
    }

    // No wall by default; fixtures may ask for other options.
    virtual FightWorld::Options WorldOptions() const { return FightWorld::Options{&g_ClassDef_Actor, true, false, 0}; }

    void Build(const FightWorld::Options& options) {
        BoundEngineTest::SetUp();
        g_pObjectDLLEngine = &engine;
        ClassDefinition* classes[] = {&g_ClassDef_BaseClass,   &g_ClassDef_BaseVirtual, &g_ClassDef_EquipItemServer,
                                      &g_ClassDef_GrenadeBase, &g_ClassDef_Objective,   &g_ClassDef_Defend,
                                      &g_ClassDef_Bomb,        &g_ClassDef_ControlPoint, &g_ClassDef_CaptureObject,
                                      &g_ClassDef_VeryImportantPerson};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        m_log = std::make_unique<ServerLogForTests>();
        m_world = std::make_unique<FightWorld>(engine, options);
        ObjectLists::OnWorldStarted();
        GrenadeBase::BindExplosionTable();
        PlayerDamageDecalTable::Load();  // the zone table
        core().SetTime(100.0f);
        m_world->Settle();
    }

    FightWorld& World() { return *m_world; }
    Actor* A() { return m_world->a.actor; }
    Actor* B() { return m_world->b.actor; }

    template <class T>
    T* Create(const char* className, const Vector3& pos = Vector3()) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        return dynamic_cast<T*>(engine.CreateObject(engine.GetClass(className), &record));
    }

    // An item of the id in the character's inventory, held when asked.
    EquipItemServer* Give(Actor* owner, uint32_t id, bool hold = true) {
        auto* item = Create<EquipItemServer>("EquipItemServer");
        item->SetItemId(id);
        const uint8_t slot = owner->GetInventory()->AddItem(item);
        EXPECT_NE(slot, INV_NOTHING) << "item " << id;
        if (hold && slot != INV_NOTHING) owner->GetInventory()->SelectSlotNow(slot);
        return item;
    }

    // A launched projectile of the kind, thrown by `launcher`, at rest at `pos`.
    GrenadeBase* Projectile(int32_t kind, Actor* launcher, const Vector3& pos, float fuse = 0.0f,
                            const Vector3& velocity = Vector3(), uint16_t placed = 0) {
        GrenadeBase* grenade = ObjectLists::AllocGrenade();
        if (grenade == nullptr) return nullptr;
        grenade->Launch(kind, "/models/test.abc", "/skins/test.dtx", ITEM_FRAG_GRENADE, fuse, 0, placed);
        grenade->SetLauncher(launcher);
        grenade->SetupMotion(pos, velocity);
        return grenade;
    }

    // Places a character (its object and eye) facing yaw (radians).
    void Place(Actor* actor, const Vector3& pos, float yaw = 0.0f) {
        engine.SetObjectPos(actor->m_hObject, pos);
        Rotation facing;
        engine.Math()->SetupEuler(&facing, 0.0f, yaw, 0.0f);
        engine.SetObjectRotation(actor->m_hObject, facing);
        actor->SetPosition(pos);
        actor->UpdateEyePosition();
    }

    // Runs the object lists' projectile step at the given engine time.
    void UpdateGrenadesAt(float time) {
        core().SetTime(time);
        ObjectLists::UpdateGrenades();
    }

    int Count(uint8_t id) const { return static_cast<int>(engine.GetCore().SentWithId(id).size()); }
    bool Reported(const std::string& text) const {
        const auto& errors = engine.GetCore().Errors();
        return std::any_of(errors.begin(), errors.end(), [&](const standin::ReportedError& e) {
            return e.text.find(text) != std::string::npos || e.owner.find(text) != std::string::npos;
        });
    }
    bool Printed(const std::string& text) const {
        const auto& lines = engine.GetCore().ConsoleLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    std::unique_ptr<ServerLogForTests> m_log;
    std::unique_ptr<FightWorld> m_world;
};

}  // namespace kntest
