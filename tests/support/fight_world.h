// A small world to fight in, for the server tests, benchmarks and fuzzers:
// characters on team ids 0 and 1, each with a client and a model of named
// hit-box nodes, a wooden slab wall between the two sides, and a prop model
// reached only through its collision box (hidden at first).
//
// Layout (y up, +z forward at yaw 0, right +x). The floor is at y 0. Fighter
// A (team 0) stands at (0, 56, 0) facing +z; fighter B (team 1) at (0, 56, 400)
// facing A. The wall's front face is the plane z = 200 facing A, 4 units thick,
// surface 22 ("Wood Soft": bullets pass it); with it comes the level's far wall
// at z = 1200, which a bullet inside the slab casts back from to find its exit
// face, as in any closed level. The prop and its collision box
// stand at (120, 56, 100), on A's side of the wall.
//
// Use: bind the engine first (kntest::BoundEngineTest does), then construct.
// The module's tables, the object lists and, when none is published, a surface
// table are set up; destroying the world removes every object of the engine.
// Sent messages, effects, console and debug lines are cleared once it is built.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/player_class_table.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "object/actor.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/team.h"
#include "object/world_services.h"
#include "platform/standin/standin.h"
#include "tests/support/fighter_boxes.h"

namespace kntest {

// A prop model that records the damage it is dealt.
class FightProp : public BaseVirtual {
public:
    struct Damage {
        ObjectHandle sender;
        uint8_t kind;
        uint32_t amount;
        uint32_t source;
        uint32_t extra;
    };
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override {
        damage.push_back({sender, kind, amount, source, extra});
    }
    std::vector<Damage> damage;
};

inline PropertyDefinition g_FightNoProps[] = {NoProperty()};
inline ClassDefinition g_FightTeamClass =
    MakeClassDefinition<Team>("KnFightTeam", &g_ClassDef_BaseVirtual, 0, g_FightNoProps);
inline ClassDefinition g_FightBoxClass =
    MakeClassDefinition<ModelCollisionBox>("KnFightCollisionBox", &g_ClassDef_BaseVirtual, 0, g_FightNoProps);
inline ClassDefinition g_FightPropClass =
    MakeClassDefinition<FightProp>("KnFightProp", &g_ClassDef_BaseVirtual, 0, g_FightNoProps);

struct Fighter {
    Actor* actor = nullptr;
    ClientHandle client = nullptr;  // null for a character without a client
    ObjectHandle object = nullptr;
};

class FightWorld {
public:
    static constexpr float kHalfHeight = 56.0f;
    static constexpr float kHalfWidth = 16.0f;
    static constexpr float kWallZ = 200.0f;
    static constexpr float kWallThickness = 4.0f;
    static constexpr uint32_t kWallSurface = 22;
    static constexpr float kBackstopZ = 1200.0f;
    static constexpr uint32_t kFloorSurface = 0;
    inline static const Vector3 kPropPosition{120.0f, kHalfHeight, 100.0f};
    static constexpr const char* kPropModel = "models/fight_prop.abc";
    // The user flags a spawned character carries: 0x1 usable (its shown bit),
    // 0x2 damageable, 0x4 character, 0x10 a solid model to shots and rays.
    static constexpr uint32_t kFighterUserFlags = 0x17;

    struct Options {
        ClassDefinition* characterClass = &g_ClassDef_Actor;  // &g_ClassDef_Player for players
        bool teamObjects = true;  // without them nobody gets damage decals
        bool wall = true;
        int32_t specialty = 0;  // commando
    };

    explicit FightWorld(standin::ServerEngine& engine) : FightWorld(engine, Options()) {}
    FightWorld(standin::ServerEngine& engine, const Options& options) : m_engine(engine), m_options(options) {
        ClassDefinition* classes[] = {options.characterClass, &g_FightTeamClass, &g_FightBoxClass, &g_FightPropClass,
                                      &g_ClassDef_GunServer};
        engine.RegisterClasses(classes, 5);
        PlayerClassTable::Bind();
        GunTable::Bind();
        EquipmentTable::Bind();
        ObjectLists::Reserve();
        if (g_pSurfaceTable == nullptr) {
            g_pSurfaceTable = &m_surfaces;
            m_publishedSurfaces = true;
        }
        standin::Core& core = engine.GetCore();
        core.AddFloor(0.0f, kFloorSurface);
        if (options.wall) {
            m_wall = core.AddSlab({0, 0, kWallZ}, {0, 0, -1}, kWallThickness, kWallSurface);
            core.AddSlab({0, 0, kBackstopZ}, {0, 0, -1}, 16.0f, kFloorSurface);
        }
        if (options.teamObjects) {
            m_teams[0] = MakeTeam(0);
            m_teams[1] = MakeTeam(1);
        }
        a = AddFighter("Alpha", 0, {0, kHalfHeight, 0}, 0.0f);
        b = AddFighter("Bravo", 1, {0, kHalfHeight, 400}, 3.14159265f);
        MakeProp();
        Settle();
    }
    ~FightWorld() {
        for (const Fighter& fighter : m_fighters) {
            ObjectLists::RemovePlayer(fighter.actor);
            ClientIndexTable::Release(fighter.actor->GetPlayerIndex(), fighter.actor);
        }
        m_engine.RemoveAllObjects();
        if (m_publishedSurfaces && g_pSurfaceTable == &m_surfaces) g_pSurfaceTable = nullptr;
    }
    FightWorld(const FightWorld&) = delete;
    FightWorld& operator=(const FightWorld&) = delete;

    // A living character of the team, spawned at `pos` facing `yaw`, with a
    // client unless told otherwise and the fighters' hit boxes on its model.
    // `cls` (default: the options' class) must be registered.
    Fighter AddFighter(const char* name, int32_t team, const Vector3& pos, float yaw, bool withClient = true,
                       ClassDefinition* cls = nullptr) {
        Fighter fighter;
        if (!cls) cls = m_options.characterClass;
        ObjectCreateRecord record;
        auto* actor = dynamic_cast<Actor*>(m_engine.CreateObject(reinterpret_cast<ClassHandle>(cls), &record));
        if (actor == nullptr) return fighter;
        fighter.actor = actor;
        fighter.object = actor->m_hObject;
        if (withClient) {
            fighter.client = m_engine.AddClient(m_nextClientId++, name);
            actor->SetClient(fighter.client);
            if (auto* player = dynamic_cast<Player*>(actor)) m_engine.SetClientUserData(fighter.client, player);
        }
        ObjectLists::AddPlayer(actor);
        actor->CreateControllers();
        actor->SetPlayerIndex(ClientIndexTable::Assign(actor, false));
        actor->SetName(name);
        actor->SetTeam(team);
        if (team >= 0 && team < 2) actor->SetTeamObject(m_teams[team]);
        actor->SetSpecialty(m_options.specialty);

        m_engine.Physics()->SetObjectDims(fighter.object, {kHalfWidth, kHalfHeight, kHalfWidth});
        Rotation facing;
        m_engine.Math()->SetupEuler(&facing, 0.0f, yaw, 0.0f);
        actor->SetSpawnPosition(pos.x, pos.y, pos.z);
        actor->SetSpawnRotation(facing);
        actor->Spawn();
        actor->SetLifeState(3);
        actor->SetPreviousLifeState(3);
        actor->UpdateEyePosition();
        GiveHitBoxes(Model(fighter.object));
        m_fighters.push_back(fighter);
        return fighter;
    }

    // Gives a model file the fighters' hit boxes (characters share their class model).
    void GiveHitBoxes(const std::string& modelFile) {
        m_engine.GetCore().SetModelNodeBoxes(modelFile, FighterNodeBoxes());
    }

    // The world centre of a fighter's node box, and the unit direction from
    // the shooter's eye to it; zero when the node is unknown.
    Vector3 NodeCentre(const Fighter& fighter, const char* node) const {
        for (const standin::ModelNodeBox& box : FighterNodeBoxes()) {
            if (box.node != node) continue;
            Vector3 pos;
            Rotation rotation;
            m_engine.GetObjectPos(fighter.object, &pos);
            m_engine.GetObjectRotation(fighter.object, &rotation);
            Vector3 right, up, forward;
            m_engine.Math()->GetRotationVectors(rotation, &right, &up, &forward);
            const Vector3 local = (box.min + box.max) * 0.5f;
            return pos + right * local.x + up * local.y + forward * local.z;
        }
        return Vector3();
    }
    Vector3 Eye(const Fighter& fighter) const {
        Vector3 eye;
        fighter.actor->GetEyePosition(&eye);
        return eye;
    }
    Vector3 AimAt(const Fighter& shooter, const Fighter& target, const char* node) const {
        Vector3 direction = NodeCentre(target, node) - Eye(shooter);
        const float length = direction.Length();
        return length > 0.0f ? direction * (1.0f / length) : Vector3();
    }

    // A drawn gun of the named row in the fighter's hand (outside its inventory).
    GunServer* Arm(const Fighter& fighter, const char* gunName) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<GunServer*>(
            m_engine.CreateObject(reinterpret_cast<ClassHandle>(&g_ClassDef_GunServer), &record));
        if (gun == nullptr) return nullptr;
        gun->SetItem(static_cast<uint32_t>(GunServer_FindRow(gunName)), 0);
        gun->SetOwner(fighter.actor);
        gun->Activate();
        return gun;
    }

    // The shooter's client reports a shot of the gun from his eye along `direction`.
    void ReportShot(GunServer* gun, const Fighter& shooter, const Vector3& direction) {
        std::unique_ptr<EngineMessage> message = m_engine.GetCore().NewMessage();
        message->WriteVectorC(Eye(shooter));
        message->WriteVectorB(direction);
        message->ResetRead();
        gun->m_ReadyTime = 0.0f;
        gun->CheckFirePosition(message.get());
    }

    // The collision box's parent shows (user flag bit 0) or hides.
    void SetPropVisible(bool visible) {
        const uint32_t flags = m_engine.GetObjectUserFlags(prop->m_hObject);
        m_engine.SetObjectUserFlags(prop->m_hObject, visible ? flags | 0x1u : flags & ~0x1u);
    }

    // Forgets what building the world sent and printed.
    void Settle() {
        standin::Core& core = m_engine.GetCore();
        core.ClearSentMessages();
        core.ClearConsoleLines();
        core.ClearDebugLines();
        core.ClearErrors();
        m_engine.ClearSpecialEffects();
    }

    std::string Model(ObjectHandle object) const {
        standin::ObjectInfo info;
        return m_engine.GetCore().Inspect(object, &info) ? info.model : std::string();
    }
    Team* TeamObject(int32_t team) const { return team >= 0 && team < 2 ? m_teams[team] : nullptr; }
    const std::vector<Fighter>& Fighters() const { return m_fighters; }
    PolyHandle Wall() const { return m_wall; }

    Fighter a;  // team 0
    Fighter b;  // team 1
    FightProp* prop = nullptr;
    ModelCollisionBox* box = nullptr;

private:
    Team* MakeTeam(int32_t id) {
        ObjectCreateRecord record;
        auto* team = dynamic_cast<Team*>(m_engine.CreateObject(reinterpret_cast<ClassHandle>(&g_FightTeamClass), &record));
        if (team) team->m_TeamID = id;
        return team;
    }

    // The prop: a damageable model with hit boxes that segments never meet
    // itself; its solid collision box carries the solid-model mark, so shots stop on it.
    void MakeProp() {
        ObjectCreateRecord record;
        record.m_Pos = kPropPosition;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", kPropModel);
        prop = dynamic_cast<FightProp*>(m_engine.CreateObject(reinterpret_cast<ClassHandle>(&g_FightPropClass), &record));
        ObjectCreateRecord boxRecord;
        boxRecord.m_Pos = kPropPosition;
        box = dynamic_cast<ModelCollisionBox*>(
            m_engine.CreateObject(reinterpret_cast<ClassHandle>(&g_FightBoxClass), &boxRecord));
        if (!prop || !box) return;
        m_engine.GetCore().SetModelNodeBoxes(kPropModel, {{"prop_body", {-12, -40, -12}, {12, 40, 12}, 0}});
        m_engine.Common()->SetObjectFlags(prop->m_hObject, 0, 0);
        m_engine.Common()->SetObjectFlags(prop->m_hObject, 1, 0x4000);
        m_engine.SetObjectUserFlags(prop->m_hObject, UF_DAMAGEABLE);  // hidden: no shown bit

        m_engine.Physics()->SetObjectDims(box->m_hObject, {kHalfWidth, kHalfHeight, kHalfWidth});
        m_engine.Common()->SetObjectFlags(box->m_hObject, 0, OF_RAY_HIT | OF_SOLID);
        m_engine.SetObjectUserFlags(box->m_hObject, UF_COLLISION_BOX | UF_SOLID_MODEL);
        box->m_Solid = 1;
        box->m_hParent = prop->m_hObject;
    }

    standin::ServerEngine& m_engine;
    Options m_options;
    SurfaceTable m_surfaces;
    bool m_publishedSurfaces = false;
    Team* m_teams[2] = {nullptr, nullptr};
    std::vector<Fighter> m_fighters;
    uint32_t m_nextClientId = 1;
    PolyHandle m_wall = NO_POLY;
};

}  // namespace kntest
