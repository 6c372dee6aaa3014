/*
 * Checks the registry of world volumes and the query that finds out which of them hold a point or
 * box. A record is first copied into the fixed-size registry, and the returned entry is then
 * attached to a volume object in the engine; a query finds the objects, reads their entries and
 * fills its slots and its mask of kinds. The registry, the world fog and the fog colour override
 * are static state shared by all tests, so the fixture resets the registry before and after each
 * test. Ladders, sound environments and control points are registered only in the client build,
 * no-objective-item zones only in the server build.
 */
#include "common/world_volumes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/util.h"
#include "tests/support/engine_fixture.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_scenario.h"
#include "common/client_team_seam.h"
#include "tests/support/client_services_double.h"
#include "tests/support/described_object.h"
#else
#include "object/base_virtual.h"
#include "object/class_registry.h"
#endif

namespace {

#if defined(KN_SERVER_BUILD)
// A volume game object whose record is whatever the test registered for it.
class VolumeProbe : public BaseVirtual {
public:
    VolumeProbe() : BaseVirtual(OBJTYPE_CONTAINER) {}
    // Handing out the pointer unchanged lets a test model a volume whose registration was refused:
    // its record is simply null.
    void* GetVolumeRecord() override { return m_pRecord; }
    void* m_pRecord = nullptr;
};

PropertyDefinition g_VolumeProbeProps[] = {NoProperty()};
// constinit makes the compiler reject anything but constant initialisation, so the definition is
// ready before any code runs, whatever the order of the globals.
constinit ClassDefinition g_VolumeProbeClass =
    MakeClassDefinition<VolumeProbe>("KnVolumeProbe", &g_ClassDef_BaseVirtual, 0, g_VolumeProbeProps);
#endif

// The clip distance and near distance are the same in every record, so two fogs made here differ
// only by what the caller passes.
FogSettings MakeFog(uint8_t red, uint8_t green, uint8_t blue, float farZ) {
    FogSettings fog;
    fog.m_Red = red;
    fog.m_Green = green;
    fog.m_Blue = blue;
    fog.m_ClipFarZ = 65535.0f;
    fog.m_FogNearZ = 100.0f;
    fog.m_FogFarZ = farZ;
    return fog;
}

// Compares the pad byte as well, so two fogs are equal only if that byte was cleared in both.
bool SameBytes(const FogSettings& a, const FogSettings& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

class WorldVolumesTest : public kntest::BoundEngineTest {
protected:
    // The base class goes first because Reset frees engine strings and so needs a working engine.
    void SetUp() override {
        BoundEngineTest::SetUp();
        WorldVolumes::Reset();
#if defined(KN_SERVER_BUILD)
        ClassDefinition* classes[] = {&g_VolumeProbeClass};
        engine.RegisterClasses(classes, 1);
#else
        WorldVolumes::SetFogColourOverride(0, 0, 0, false);
#endif
        core().ClearConsoleLines();
    }
    void TearDown() override {
        // Must come before the base class tears down: entries still registered hold strings that
        // only the engine can free.
        WorldVolumes::Reset();
        BoundEngineTest::TearDown();
    }

    // A volume object of that container code over the box, carrying `record`
    // as its game record (null: none, as after a refused registration).
    ObjectHandle MakeVolume(uint16_t code, const Vector3& min, const Vector3& max, void* record) {
#if defined(KN_CLIENT_BUILD)
        ObjectHandle object = core().CreateVolume(code, min, max);
        // The client build attaches the record to the engine object itself; the server build below
        // reaches it through a game object.
        engine.SetObjectRecord(object, record);
        return object;
#else
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        create.m_ContainerCode = code;
        // The engine keeps a centre and half sizes: a box from 0 to 10 becomes position 5 with
        // dims 5.
        create.m_Pos = (min + max) * 0.5f;
        auto* probe = static_cast<VolumeProbe*>(engine.CreateObject(engine.GetClass("KnVolumeProbe"), &create));
        probe->m_pRecord = record;
        g_pEnginePhysics->SetObjectDims(probe->m_hObject, (max - min) * 0.5f);
        return probe->m_hObject;
#endif
    }

    // A registered sector over the box with its volume object.
    SectorRecord* MakeSector(uint32_t flags, const Vector3& min, const Vector3& max) {
        // The box is stored twice, in the record and as the extent of the volume object. Both come
        // from the same arguments so that finding the object and testing containment agree.
        SectorRecord record;
        record.m_Flags = flags;
        record.m_Active = 1;
        record.m_BoxMin = min;
        record.m_BoxMax = max;
        SectorRecord* entry = WorldVolumes::AddSector(record);
        // Links both ways: the object carries the registry's own entry, not the local record,
        // which is gone after the return. AddSector gives null when the registry is full, so tests
        // using this helper must stay below 128 sectors.
        entry->m_Object = MakeVolume(kVolumeSector, min, max, entry);
        return entry;
    }

    std::vector<std::string> Lines() const { return engine.GetCore().ConsoleLines(); }
};

// ---------------------------------------------------------------------------
// Registry

struct CapacityCase {
    // Hides the different record types behind const void*, so one loop can test every kind. Here
    // add returns the new entry, or null when the registry refuses it.
    const char* kind;
    int32_t capacity;
    const char* limitLine;
    std::function<const void*(int32_t i)> add;  // registers entry i
    std::function<int32_t()> count;
};

TEST_F(WorldVolumesTest, EachKindRefusesBeyondItsCapacity) {
    const CapacityCase cases[] = {
        {"sectors", 128, "Maximum number of sectors reached (128)",
         [](int32_t i) {
             SectorRecord r;
             r.m_Flags = static_cast<uint32_t>(i);
             return static_cast<const void*>(WorldVolumes::AddSector(r));
         },
         WorldVolumes::GetSectorCount},
        {"fog", 64, "Maximum number of fog instances reached (64)",
         [](int32_t i) {
             return static_cast<const void*>(WorldVolumes::AddFog(MakeFog(0, 0, 0, static_cast<float>(i))));
         },
         WorldVolumes::GetFogCount},
#if defined(KN_CLIENT_BUILD)
        {"ladders", 64, "Maximum number of ladders reached (64)",
         [](int32_t i) { return static_cast<const void*>(WorldVolumes::AddLadder(i)); }, WorldVolumes::GetLadderCount},
        {"sound envs", 64, "Maximum number of sound envs instances reached (64)",
         [](int32_t i) { return static_cast<const void*>(WorldVolumes::AddSoundEnv(i)); },
         WorldVolumes::GetSoundEnvCount},
        {"control points", 32, "Maximum number of control points reached (32)",
         [](int32_t i) {
             ControlPointRecord r;
             r.m_Values[0] = i;
             return static_cast<const void*>(WorldVolumes::AddControlPoint(r));
         },
         WorldVolumes::GetControlPointCount},
#else
        {"no objective items", 16, "Maximum number of no objective item instances reached (16)",
         [](int32_t i) { return static_cast<const void*>(WorldVolumes::AddNoObjectiveItem(static_cast<uint32_t>(i))); },
         WorldVolumes::GetNoObjectiveItemCount},
#endif
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.kind);
        core().ClearConsoleLines();
        std::vector<const void*> entries;
        // Filling up to the exact capacity must print nothing. One more entry gives null, a single
        // console line and an unchanged count.
        for (int32_t i = 0; i < c.capacity; ++i) entries.push_back(c.add(i));
        for (const void* entry : entries) ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(Lines().empty());
        EXPECT_EQ(c.add(c.capacity), nullptr);
        EXPECT_EQ(Lines(), std::vector<std::string>{c.limitLine});
        EXPECT_EQ(c.count(), c.capacity);
        WorldVolumes::Reset();
        EXPECT_EQ(c.count(), 0);
        EXPECT_NE(c.add(0), nullptr) << "a reset registry takes entries again";
    }
}

TEST_F(WorldVolumesTest, RegisteredRecordsAreCopiesAndTheFirst128SectorsAreKept) {
    // The 129th sector is refused. Each flag value equals its index, so the loop below also shows
    // that the order is kept and that the late record replaced no earlier one.
    for (uint32_t i = 0; i < 129; ++i) {
        SectorRecord r;
        r.m_Flags = i;
        r.m_BoxMax = Vector3(static_cast<float>(i), 0, 0);
        WorldVolumes::AddSector(r);
    }
    ASSERT_EQ(WorldVolumes::GetSectorCount(), 128);
    for (int32_t i = 0; i < 128; ++i) EXPECT_EQ(WorldVolumes::GetSector(i)->m_Flags, static_cast<uint32_t>(i));
    // 128 is one past the last index; it and -1 give null instead of an entry.
    EXPECT_EQ(WorldVolumes::GetSector(128), nullptr);
    EXPECT_EQ(WorldVolumes::GetSector(-1), nullptr);

    FogSettings fog = MakeFog(1, 2, 3, 500.0f);
    fog.m_Pad = 0x5a;  // a record built from raw bytes
    FogSettings* entry = WorldVolumes::AddFog(fog);
    // Changed after registering: the entry must keep red 1, which a stored reference to the
    // caller's record would not.
    fog.m_Red = 99;
    EXPECT_TRUE(SameBytes(*entry, MakeFog(1, 2, 3, 500.0f))) << "its own copy, pad byte zeroed";
    // The local fog still has pad 0x5a here, so this shows that the world fog is cleaned on its
    // own path too.
    WorldVolumes::SetWorldFog(fog);
    EXPECT_EQ(WorldVolumes::GetWorldFog()->m_Pad, 0);
}

// Reset frees the strings of the registered records only: a refused record's
// strings stay with its caller.
TEST_F(WorldVolumesTest, ResetFreesTheRegisteredStringsAndKeepsTheWorldFog) {
    const size_t before = core().LiveStringCount();
    for (int i = 0; i < 129; ++i) {
        SectorRecord r;
        r.m_Name = engine.CreateHString("Lobby");
        r.m_TeamName = engine.CreateHString("Alpha");
#if defined(KN_CLIENT_BUILD)
        r.m_IconName = engine.CreateHString("interface/icon.pcx");
#endif
        // Only the 129th pass gets here. The test still owns that record's strings and frees all
        // but the team name, which is where the one extra live string at the end comes from.
        if (WorldVolumes::AddSector(r) == nullptr) {
            engine.FreeHString(r.m_Name);
#if defined(KN_CLIENT_BUILD)
            engine.FreeHString(r.m_IconName);
#endif
            // The team name is left to the registry's caller: still live after Reset.
        }
    }
#if defined(KN_CLIENT_BUILD)
    for (int i = 0; i < 3; ++i) {
        ControlPointRecord cp;
        cp.m_Name = engine.CreateHString("Bridge");
        WorldVolumes::AddControlPoint(cp);
    }
    // One texture for each registered sector; the refused one must not leave a loaded icon behind.
    EXPECT_EQ(engine.LiveTextureCount(), 128u);
#endif
    // Set before the reset to show that Reset empties the registry but leaves the world fog alone.
    WorldVolumes::SetWorldFog(MakeFog(128, 128, 128, 0.0f));
    WorldVolumes::Reset();
    EXPECT_EQ(core().LiveStringCount(), before + 1);
    EXPECT_EQ(WorldVolumes::GetSectorCount(), 0);
    ASSERT_NE(WorldVolumes::GetWorldFog(), nullptr);
    EXPECT_EQ(WorldVolumes::GetWorldFog()->m_Red, 128);
#if defined(KN_CLIENT_BUILD)
    EXPECT_EQ(engine.LiveTextureCount(), 0u);
    EXPECT_EQ(WorldVolumes::GetControlPointCount(), 0);
#endif
}

#if defined(KN_CLIENT_BUILD)
TEST_F(WorldVolumesTest, ClientSectorLoadsItsIconAndAFailingIconStaysEmpty) {
    // Must be set before the sectors are added, because the icon is loaded during registration.
    engine.SetTextureFails("interface/broken.pcx", true);
    const struct {
        const char* icon;  // null: none
        bool loaded;
    } cases[] = {{"interface/sector.pcx", true}, {"interface/broken.pcx", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon ? c.icon : "(none)");
        SectorRecord r;
        r.m_IconName = c.icon ? engine.CreateHString(c.icon) : nullptr;
        // A value that is not null shows that registration overwrites the field in every case,
        // with the loaded texture or with null.
        r.m_IconTexture = reinterpret_cast<TextureHandle>(0x1);  // the caller's value is not kept
        SectorRecord* entry = WorldVolumes::AddSector(r);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_TeamId, -1);
        if (c.loaded)
            EXPECT_EQ(engine.TextureName(entry->m_IconTexture), c.icon);
        else
            EXPECT_EQ(entry->m_IconTexture, nullptr);
    }
}

class TeamNames : public ClientTeamNames {
public:
    int32_t FindTeamByName(StringHandle name) override {
        const std::string text = g_pEngine->GetHStringText(name);
        return text == "Alpha" ? 0 : text == "Bravo" ? 1 : -1;
    }
};

TEST_F(WorldVolumesTest, SectorTeamsResolveByName) {
    // Bravo comes first, so the expected ids 1 and 0 can't be mistaken for sector indices. An
    // unknown name and a missing one both end as -1.
    const char* const teams[] = {"Bravo", "Alpha", "Charlie", nullptr};
    for (const char* team : teams) {
        SectorRecord r;
        r.m_TeamName = team ? engine.CreateHString(team) : nullptr;
        WorldVolumes::AddSector(r);
    }
    // The pointer is global and TeamNames lives on the stack, so the old value is put back as soon
    // as the call is done.
    ClientTeamNames* previous = g_pClientTeamNames;
    // Without a team list the call has to return quietly and leave the -1 set at registration.
    g_pClientTeamNames = nullptr;
    WorldVolumes::ResolveSectorTeams();  // no team list
    for (int i = 0; i < 4; ++i) EXPECT_EQ(WorldVolumes::GetSector(i)->m_TeamId, -1);

    TeamNames names;
    g_pClientTeamNames = &names;
    WorldVolumes::ResolveSectorTeams();
    g_pClientTeamNames = previous;
    const int32_t want[] = {1, 0, -1, -1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(WorldVolumes::GetSector(i)->m_TeamId, want[i]) << i;
}

// A team that carries no name must not claim the sectors that name no team,
// whether the sector has no "Team" or an empty one (as the server takes it:
// open to every team).
TEST_F(WorldVolumesTest, ASectorWithoutATeamBelongsToNone) {
    // The only team has id 0 and no name. If an empty name matched an empty name, the sectors
    // below would get 0 instead of -1.
    ClientTeamManager teams;
    kntest::ReadDescribedObject(core(), {"Team", {{"TeamID", "0"}}}, [&] { teams.AddTeam(); });
    core().ClearErrors();
    SectorRecord none, empty;
    empty.m_TeamName = engine.CreateHString("");
    WorldVolumes::AddSector(none);
    WorldVolumes::AddSector(empty);
    ClientTeamNames* previous = g_pClientTeamNames;
    g_pClientTeamNames = &teams;
    WorldVolumes::ResolveSectorTeams();
    g_pClientTeamNames = previous;
    EXPECT_EQ(WorldVolumes::GetSector(0)->m_TeamId, -1) << "no team name";
    EXPECT_EQ(WorldVolumes::GetSector(1)->m_TeamId, -1) << "an empty team name";
    EXPECT_EQ(teams.FindTeamByName(nullptr), -1);
    teams.DeleteTeams();
}
#endif

// ---------------------------------------------------------------------------
// Query

TEST_F(WorldVolumesTest, SectorSlotsFollowStrictContainment) {
    // A sector without flags goes into the plain slot and a bomb target into the special one. The
    // special box ends at x 50, half way through the plain one, so the two slots can be told
    // apart.
    SectorRecord* plain = MakeSector(0, {0, 0, 0}, {100, 100, 100});
    SectorRecord* bomb = MakeSector(kSectorBombTarget, {0, 0, 0}, {50, 100, 100});
    const struct {
        const char* name;
        Vector3 point;
        SectorRecord* sector;
        SectorRecord* special;
    } cases[] = {
        {"inside both", {25, 50, 50}, plain, bomb},
        {"on the special area's face", {50, 50, 50}, plain, nullptr},
        {"on the shared minimum face", {0, 50, 50}, nullptr, nullptr},
        {"on the sector's maximum face", {100, 50, 50}, nullptr, nullptr},
        {"inside the sector only", {75, 50, 50}, plain, nullptr},
    };
    // Reused for all cases, so slots filled by one update must be cleared by the next: the special
    // slot from the first case has to be gone in the second.
    VolumeQuery query;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The radius has to be written as 0.0f. A plain 0 converts equally well to the float
        // radius and to the corner pointer of the other form, and the call would be ambiguous.
        const uint32_t mask = query.Update(c.point, 0.0f, c.point);
        EXPECT_EQ(query.m_pSector, c.sector);
        EXPECT_EQ(query.m_pSpecialArea, c.special);
        EXPECT_EQ(query.GetObjectiveZone(), c.special);
        // The search also finds objects whose face only touches the point, while the slots need
        // the point strictly inside. On x 0 both slots are null and the bit is still set, so a set
        // bit does not promise a filled slot.
        EXPECT_EQ(mask & VolumeKindBit(kVolumeSector), VolumeKindBit(kVolumeSector)) << "faces count for the mask";
        EXPECT_EQ(mask, query.m_Mask);
    }
}

// Objects are found in creation order: a later object of a kind overwrites an
// earlier one, and a sector without a record clears the sector slot.
TEST_F(WorldVolumesTest, LaterObjectsOverwriteEarlierOnes) {
    const Vector3 p(5, 5, 5);
    FogSettings* first = WorldVolumes::AddFog(MakeFog(1, 1, 1, 100.0f));
    FogSettings* second = WorldVolumes::AddFog(MakeFog(2, 2, 2, 200.0f));
    MakeVolume(kVolumeFog, {0, 0, 0}, {10, 10, 10}, first);
    MakeVolume(kVolumeFog, {0, 0, 0}, {10, 10, 10}, second);
    SectorRecord* sector = MakeSector(0, {0, 0, 0}, {10, 10, 10});
    VolumeQuery query;
    query.Update(p, 0.0f, p);
    EXPECT_EQ(query.GetFog(), second);
    EXPECT_EQ(query.m_pSector, sector);

    // Found last, this object has no record and empties the slot although the first sector still
    // holds the point. Its bit stays in the mask.
    MakeVolume(kVolumeSector, {0, 0, 0}, {10, 10, 10}, nullptr);  // refused by a full registry
    query.Update(p, 0.0f, p);
    EXPECT_EQ(query.m_pSector, nullptr);
    EXPECT_NE(query.m_Mask & VolumeKindBit(kVolumeSector), 0u);
}

TEST_F(WorldVolumesTest, FogFallsBackToTheWorldFog) {
    VolumeQuery query;
    const Vector3 outside(500, 0, 0), inside(5, 5, 5);
    WorldVolumes::SetWorldFog(MakeFog(128, 128, 128, 0.0f));
    FogSettings* volumeFog = WorldVolumes::AddFog(MakeFog(10, 20, 30, 900.0f));
    MakeVolume(kVolumeFog, {0, 0, 0}, {10, 10, 10}, volumeFog);
    // Covers the outside point at x 500. Having no record, it must give the world fog, with the
    // fog bit set all the same.
    MakeVolume(kVolumeFog, {400, -10, -10}, {600, 10, 10}, nullptr);  // refused: no record
    query.Update(inside, 0.0f, inside);
    EXPECT_EQ(query.GetFog(), volumeFog);
    EXPECT_EQ(query.m_Mask, VolumeKindBit(kVolumeFog));
    query.Update(outside, 0.0f, outside);
    EXPECT_EQ(query.GetFog(), WorldVolumes::GetWorldFog());
    EXPECT_EQ(query.m_Mask, VolumeKindBit(kVolumeFog));

    // A refused fog volume found after a registered one over the same point
    // is seen in the mask only: the registered fog stays in effect.
    MakeVolume(kVolumeFog, {0, 0, 0}, {10, 10, 10}, nullptr);
    // Fog differs from sectors here: an object without a record does not clear the fog found
    // before it.
    query.Update(inside, 0.0f, inside);
    EXPECT_EQ(query.GetFog(), volumeFog);
    EXPECT_EQ(query.m_Mask, VolumeKindBit(kVolumeFog));
}

TEST_F(WorldVolumesTest, RadiusAndBoxFormsFindVolumesAwayFromThePoint) {
    SectorRecord* sector = MakeSector(0, {10, 0, 0}, {20, 10, 10});
    uint32_t* zone = nullptr;
#if defined(KN_SERVER_BUILD)
    zone = WorldVolumes::AddNoObjectiveItem(0);
#else
    static uint32_t clientZone = 0;
    zone = &clientZone;  // the client registers none; the query reads what the object carries
#endif
    // The zone ends at x -5 and the sector starts at x 10, on either side of the origin. A radius
    // of 12 reaches both, and a box from x -6 to 11 overlaps each by one unit.
    MakeVolume(kVolumeNoObjectiveItem, {-10, 0, 0}, {-5, 10, 10}, zone);
    const Vector3 origin(0, 5, 5), inSector(15, 5, 5);
    const Vector3 boxMin(-6, 5, 5), boxMax(11, 5, 5);
    // The first argument, with its radius or corner, and the second point both add kinds to the
    // mask. The sector slot needs both: the first search must reach the sector and the second
    // point must lie inside it. A radius of 12 with the second point at the origin therefore sets
    // the sector bit but leaves the slot null.
    const struct {
        const char* name;
        std::function<uint32_t(VolumeQuery&)> update;
        uint32_t mask;
        SectorRecord* sector;
        uint32_t* zone;
    } cases[] = {
        {"a point query finds nothing", [&](VolumeQuery& q) { return q.Update(origin, 0.0f, origin); }, 0, nullptr,
         nullptr},
        {"a radius reaches both", [&](VolumeQuery& q) { return q.Update(origin, 12.0f, origin); },
         VolumeKindBit(kVolumeSector) | VolumeKindBit(kVolumeNoObjectiveItem), nullptr, zone},
        {"the sector holds the second point",
         [&](VolumeQuery& q) { return q.Update(origin, 12.0f, inSector); },
         VolumeKindBit(kVolumeSector) | VolumeKindBit(kVolumeNoObjectiveItem), sector, zone},
        {"a box reaches both", [&](VolumeQuery& q) { return q.Update(boxMin, &boxMax, inSector); },
         VolumeKindBit(kVolumeSector) | VolumeKindBit(kVolumeNoObjectiveItem), sector, zone},
        {"corners either way round", [&](VolumeQuery& q) { return q.Update(boxMax, &boxMin, inSector); },
         VolumeKindBit(kVolumeSector) | VolumeKindBit(kVolumeNoObjectiveItem), sector, zone},
        {"no maximum corner: the minimum alone", [&](VolumeQuery& q) { return q.Update(boxMin, nullptr, origin); },
         VolumeKindBit(kVolumeNoObjectiveItem), nullptr, zone},
        {"the second point adds its kinds", [&](VolumeQuery& q) { return q.Update(origin, 0.0f, inSector); },
         VolumeKindBit(kVolumeSector), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeQuery query;
        // Plants a leftover pointer; each update form has to clear it, since no case has a special
        // area.
        query.m_pSpecialArea = sector;  // stale state of an earlier update
        EXPECT_EQ(c.update(query), c.mask);
        EXPECT_EQ(query.m_pSector, c.sector);
        EXPECT_EQ(query.m_pSpecialArea, nullptr);
        EXPECT_EQ(query.m_pNoObjectiveItem, c.zone);
    }
}

#if defined(KN_CLIENT_BUILD)
TEST_F(WorldVolumesTest, FogColourOverrideIsOneSharedCopy) {
    const FogSettings world = MakeFog(128, 128, 128, 0.0f);
    WorldVolumes::SetWorldFog(world);
    FogSettings* volumeFog = WorldVolumes::AddFog(MakeFog(10, 20, 30, 900.0f));
    MakeVolume(kVolumeFog, {0, 0, 0}, {10, 10, 10}, volumeFog);
    const Vector3 inside(5, 5, 5), outside(50, 50, 50);

    // Set before the update, because the coloured copy is made while the query runs.
    WorldVolumes::SetFogColourOverride(255, 0, 0, true);
    VolumeQuery a, b;
    a.Update(inside, 0.0f, inside);
    // Only the colour is replaced. The far distance of 900 and the other distances still come from
    // the volume's own record.
    FogSettings want = MakeFog(255, 0, 0, 900.0f);
    ASSERT_NE(a.GetFog(), nullptr);
    EXPECT_TRUE(SameBytes(*a.GetFog(), want));
    EXPECT_TRUE(SameBytes(*volumeFog, MakeFog(10, 20, 30, 900.0f))) << "the registered record is unchanged";

    // This update rewrites the one shared copy, so the fog that "a" returned before now shows the
    // world fog's distances. With the override on, a fog pointer is good only until the next
    // update of any query.
    b.Update(outside, 0.0f, outside);
    EXPECT_EQ(a.GetFog(), b.GetFog()) << "one copy for every query";
    want = world;
    want.m_Red = 255;
    want.m_Green = 0;
    want.m_Blue = 0;
    EXPECT_TRUE(SameBytes(*a.GetFog(), want)) << "the earlier query now sees the later one's fog";
    EXPECT_TRUE(SameBytes(*WorldVolumes::GetWorldFog(), world));

    // Switched off, the colour given here has no effect, and the query returns the registered
    // entry itself again.
    WorldVolumes::SetFogColourOverride(0, 255, 0, false);
    a.Update(inside, 0.0f, inside);
    EXPECT_EQ(a.GetFog(), volumeFog);
}

TEST_F(WorldVolumesTest, SoundEnvironmentOfTheSecondPoint) {
    int32_t* hall = WorldVolumes::AddSoundEnv(7);
    int32_t* cave = WorldVolumes::AddSoundEnv(9);
    // The two boxes overlap from x 5 to 10. A point at x 7 enters both in creation order, so the
    // sound layer is told 7 and then 9, and 9 stays in effect.
    MakeVolume(kVolumeSoundEnv, {0, 0, 0}, {10, 10, 10}, hall);
    MakeVolume(kVolumeSoundEnv, {5, 0, 0}, {20, 10, 10}, cave);
    MakeVolume(kVolumeSoundEnv, {30, 0, 0}, {40, 10, 10}, nullptr);  // refused: no record
    const struct {
        const char* name;
        Vector3 second;
        std::vector<int64_t> entered;  // indices handed to the sound layer, in order
    } cases[] = {
        {"inside two: the last found stays current", {7, 5, 5}, {7, 9}},
        {"inside one", {2, 5, 5}, {7}},
        {"inside none", {100, 5, 5}, {0}},
        {"inside one without a record", {35, 5, 5}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call log is not cleared between cases, so the length before the update marks where
        // this case's calls begin.
        const size_t before = kntest::ClientServiceCallsNamed("KnSound_EnterSoundEnv").size();
        VolumeQuery query;
        // Lies outside every volume, so the mask and the calls can come only from the second
        // point.
        const Vector3 far(-100, -100, -100);
        const uint32_t mask = query.Update(far, 0.0f, c.second);
        const std::vector<kntest::ServiceCall> calls = kntest::ClientServiceCallsNamed("KnSound_EnterSoundEnv");
        std::vector<int64_t> entered;
        for (size_t i = before; i < calls.size(); ++i) entered.push_back(calls[i].ints.at(0));
        EXPECT_EQ(entered, c.entered);
        // Every tested x below 50 is inside a box, including 35, whose object has no record. There
        // the bit is set although the sound layer gets 0, just as it does outside all volumes.
        EXPECT_EQ(mask, c.second.x < 50 ? VolumeKindBit(kVolumeSoundEnv) : 0u);
    }
}

TEST_F(WorldVolumesTest, ClientQueryReadsControlPoints) {
    ControlPointRecord record;
    record.m_RatioToCapture = 0.5f;
    ControlPointRecord* point = WorldVolumes::AddControlPoint(record);
    int32_t* ladder = WorldVolumes::AddLadder(12);
    MakeVolume(kVolumeControlPoint, {0, 0, 0}, {10, 10, 10}, point);
    MakeVolume(kVolumeClimbable, {0, 0, 0}, {10, 10, 10}, ladder);
    VolumeQuery query;
    const Vector3 p(5, 5, 5);
    // With a null corner the search covers the single point. Both kinds must show in the mask.
    EXPECT_EQ(query.Update(p, nullptr, p), VolumeKindBit(kVolumeControlPoint) | VolumeKindBit(kVolumeClimbable));
    EXPECT_EQ(query.m_pControlPoint, point);
    EXPECT_EQ(query.m_pControlPoint->m_RatioToCapture, 0.5f);
}
#else
TEST_F(WorldVolumesTest, RecheckKeepsWhatStillHoldsTheCharacter) {
    SectorRecord* plain = MakeSector(0, {0, 0, 0}, {100, 100, 100});
    SectorRecord* extraction = MakeSector(kSectorExtraction, {0, 0, 0}, {50, 100, 100});
    // The ladder covers x 60 to 70. With a half size of 5, a character at x 56 reaches 61 and
    // overlaps it, while one at 55 reaches exactly 60 and only touches, which does not count.
    const ObjectHandle ladder = MakeVolume(kVolumeClimbable, {60, 0, 0}, {70, 100, 10}, nullptr);
    const Vector3 half(5, 5, 5);
    const uint32_t kSector = VolumeKindBit(kVolumeSector), kClimb = VolumeKindBit(kVolumeClimbable);
    const struct {
        const char* name;
        Vector3 at;
        bool sector, special, climbable;
    } cases[] = {
        {"inside both sectors, box clear of the ladder", {25, 50, 50}, true, true, false},
        {"on the special area's face, box clear of the ladder", {50, 50, 50}, true, false, false},
        {"box overlapping the ladder", {56, 50, 5}, true, false, true},
        {"box touching the ladder's face only", {55, 50, 5}, true, false, false},
        {"outside every volume", {200, 50, 50}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeQuery query;
        // The slots are filled by hand because Recheck is tested on its own: it may keep or drop
        // what is there.
        query.m_pSector = plain;
        query.m_pSpecialArea = extraction;
        query.m_hClimbable = ladder;
        // All bits are set beforehand to show that the mask is built anew from what remains, not
        // merely added to.
        query.m_Mask = 0xffffffffu;
        // The sectors are tested against the point and the ladder against the box. At x 50 the
        // point sits on the special area's face and loses it, although the box around it still
        // reaches inside.
        query.Recheck(c.at, c.at - half, c.at + half);
        EXPECT_EQ(query.m_pSector, c.sector ? plain : nullptr);
        EXPECT_EQ(query.m_pSpecialArea, c.special ? extraction : nullptr);
        EXPECT_EQ(query.m_hClimbable, c.climbable ? ladder : nullptr);
        // The two sector slots share one bit, which stays as long as either of them is kept.
        EXPECT_EQ(query.m_Mask, (c.sector || c.special ? kSector : 0u) | (c.climbable ? kClimb : 0u));
    }

    // A ladder object that is gone is left.
    VolumeQuery query;
    query.m_hClimbable = ladder;
    engine.RemoveObject(ladder);
    core().FlushRemovals();
    // This box would overlap the ladder if it still existed, so the empty slot can only come from
    // the removal.
    query.Recheck({65, 50, 5}, {60, 45, 0}, {70, 55, 10});
    EXPECT_EQ(query.m_hClimbable, nullptr);
    EXPECT_EQ(query.m_Mask, 0u);
}

TEST_F(WorldVolumesTest, ServerVolumeRecordComesFromTheGameObject) {
    uint32_t* zone = WorldVolumes::AddNoObjectiveItem(0);
    const ObjectHandle object = MakeVolume(kVolumeNoObjectiveItem, {0, 0, 0}, {10, 10, 10}, zone);
    // The helper must return the very pointer that the registry gave out; the query below relies
    // on that to reach the same entry.
    EXPECT_EQ(UTIL_GetClientObject(object), zone);
    VolumeQuery query;
    const Vector3 p(5, 5, 5);
    query.Update(p, 0.0f, p);
    EXPECT_EQ(query.m_pNoObjectiveItem, zone);
}
#endif

}  // namespace
