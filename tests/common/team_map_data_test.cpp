// Intel waypoints, life-signs data, the rotator's speed ramp and (client
// build) the camera table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/intel_waypoints.h"
#include "common/lsd_data_base.h"
#include "common/rotator_base.h"
#include "common/security_camera_base.h"
#include "common/world_volumes.h"
#include "tests/support/engine_fixture.h"

#if defined(KN_SERVER_BUILD)
#include "object/base_virtual.h"
#include "object/class_registry.h"
#endif

namespace team_map_data_test {

#if defined(KN_SERVER_BUILD)
// The server build's volume object, whose record is set by the test and handed out through the
// virtual call. The pointer is not owned here: the fixture deletes the records.
class SectorVolume : public BaseVirtual {
public:
    SectorVolume() : BaseVirtual(OBJTYPE_CONTAINER) {}
    void* GetVolumeRecord() override { return m_pRecord; }
    void* m_pRecord = nullptr;
};

PropertyDefinition g_SectorVolumeProps[] = {NoProperty()};
// constinit demands constant initialisation, so the definition is complete before run-time
// initialisers run. Volume looks the class up by the name given here.
constinit ClassDefinition g_SectorVolumeClass =
    MakeClassDefinition<SectorVolume>("KnMapDataSector", &g_ClassDef_BaseVirtual, 0, g_SectorVolumeProps);
#endif

class TeamMapDataTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        // The base comes first here and last in TearDown, so registering the class and freeing the
        // record names both happen between its two steps.
        BoundEngineTest::SetUp();
#if defined(KN_SERVER_BUILD)
        ClassDefinition* classes[] = {&g_SectorVolumeClass};
        engine.RegisterClasses(classes, 1);
#endif
    }
    void TearDown() override {
        for (SectorRecord* record : m_records) {
            if (record->m_Name) engine.FreeHString(record->m_Name);
            delete record;
        }
        BoundEngineTest::TearDown();
    }

    // A volume of the container code over the box whose record has the name (none: no record).
    ObjectHandle Volume(uint16_t code, const Vector3& min, const Vector3& max, const char* name) {
        SectorRecord* record = nullptr;
        if (name) {
            record = new SectorRecord();
            record->m_Name = engine.CreateHString(name);
            // The volume is given a bare pointer, so the fixture keeps the record until TearDown.
            m_records.push_back(record);
        }
#if defined(KN_CLIENT_BUILD)
        ObjectHandle object = core().CreateVolume(code, min, max);
        engine.SetObjectRecord(object, record);
        return object;
#else
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        create.m_ContainerCode = code;
        // This build takes a centre and half extents: a box from 0 to 100 becomes centre 50 with
        // half extents of 50.
        create.m_Pos = (min + max) * 0.5f;
        // The cast holds because KnMapDataSector is defined above as the class for SectorVolume.
        auto* volume = static_cast<SectorVolume*>(engine.CreateObject(engine.GetClass("KnMapDataSector"), &create));
        volume->m_pRecord = record;
        g_pEnginePhysics->SetObjectDims(volume->m_hObject, (max - min) * 0.5f);
        return volume->m_hObject;
#endif
    }

    std::vector<SectorRecord*> m_records;
};

TEST_F(TeamMapDataTest, WaypointsTakeFreeRecordsAndTheNameOfTheirSector) {
    Volume(kVolumeSector, Vector3(0, 0, 0), Vector3(100, 100, 100), "Courtyard");
    Volume(kVolumeSector, Vector3(200, 0, 0), Vector3(300, 100, 100), nullptr);  // a sector without a record
    Volume(1, Vector3(0, 0, 0), Vector3(100, 100, 100), "Ladder");              // not a sector
    IntelWaypoints waypoints;
    struct Case {
        Vector3 pos;
        const char* sector;
    };
    // The four positions use up the four records. The second lies in the sector without a record
    // and the third in no sector; both get an empty name and raise no error.
    const Case cases[] = {{Vector3(50, 50, 50), "Courtyard"}, {Vector3(250, 50, 50), ""}, {Vector3(-50, 0, 0), ""},
                          {Vector3(10, 10, 10), "Courtyard"}};
    for (const Case& c : cases) {
        const int32_t id = waypoints.FindFree();
        ASSERT_GE(id, 0);
        waypoints.SetWaypoint(id, c.pos);
        EXPECT_TRUE(waypoints.IsInUse(id));
        EXPECT_EQ(waypoints.m_Records[id].m_Pos, c.pos);
        EXPECT_STREQ(waypoints.m_Records[id].m_SectorName, c.sector);
    }
    EXPECT_EQ(waypoints.FindFree(), -1) << "after four waypoints";
    // Record 1 is now the single free one, so FindFree has one possible answer.
    waypoints.ClearWaypoint(1);
    EXPECT_EQ(waypoints.FindFree(), 1);
    EXPECT_TRUE(core().Errors().empty());

    // 4 is the first id past the end and -1 the last before the start. Both calls report an error
    // and leave the records as they were.
    for (int32_t id : {4, -1}) {
        core().ClearErrors();
        waypoints.SetWaypoint(id, Vector3());
        waypoints.ClearWaypoint(id);
        ASSERT_EQ(core().Errors().size(), 2u);
        EXPECT_EQ(core().Errors()[0].text, "SetWaypoint: Waypoint id " + std::to_string(id) + " out of range [0..4)\n");
        EXPECT_EQ(core().Errors()[1].text, "ClearWaypoint: Waypoint id " + std::to_string(id) + " out of range [0..4)\n");
    }
    EXPECT_EQ(waypoints.FindFree(), 1) << "nothing changed";
}

TEST_F(TeamMapDataTest, LifeSignsEntriesIgnoreIndicesOutsideTheClientIndices) {
    LSDDataBase data;
    // Valid indices run from 0 to 35, so 36 is the first past the end. For such an index the
    // setters drop the value and the getters answer 0.
    for (int32_t index : {-1, 36, 1000}) {
        data.SetValue(index, 2);
        data.SetSource(index, 1);
        EXPECT_EQ(data.GetValue(index), 0);
        EXPECT_EQ(data.GetKind(index), 0);
    }
    data.SetValue(35, 2);
    data.SetSource(0, 1);
    EXPECT_EQ(data.GetValue(35), 2);
    EXPECT_EQ(data.GetKind(0), 1);
    data.Clear();
    EXPECT_EQ(data.GetValue(35), 0);
    EXPECT_EQ(data.GetKind(0), 0);
}

TEST_F(TeamMapDataTest, RotatorRampsUpAndDownAndWritesItsEnds) {
#if defined(KN_SERVER_BUILD)
    const std::string side = "Server";
#else
    const std::string side = "Client";
#endif
    core().SetTime(0.0f);
    RotatorBase rotator;
    EXPECT_EQ(rotator.m_State, RotatorBase::STOPPED);
    rotator.m_Acceleration = 10.0f;
    rotator.m_TopSpeed = 50.0f;
    rotator.m_Deceleration = 25.0f;
    rotator.StartMoving();
    struct Step {
        float time;
        float speed;
        int32_t state;
    };
    // The speed grows by rate times elapsed time: 10 x 2 = 20 after two seconds, while 10 x 5 = 50
    // reaches the top speed and ends the ramp.
    for (const Step& step : {Step{2.0f, 20.0f, RotatorBase::ACCELERATING}, Step{5.0f, 50.0f, RotatorBase::FULL_SPEED}}) {
        core().SetTime(step.time);
        rotator.Update();
        EXPECT_FLOAT_EQ(rotator.m_Speed, step.speed);
        EXPECT_EQ(rotator.m_State, step.state);
        EXPECT_FLOAT_EQ(rotator.m_LastUpdate, step.time);
    }
    // The start of the phase is set by hand; StopMoving logs this time and not the clock, which
    // still reads 5. From 50, a deceleration of 25 needs 2 seconds, so the speed is 0 at 12.
    rotator.m_PhaseStart = 10.0f;
    rotator.m_PhaseStartSpeed = 50.0f;
    rotator.StopMoving();
    core().SetTime(12.0f);
    rotator.Update();
    EXPECT_FLOAT_EQ(rotator.m_Speed, 0.0f);
    EXPECT_EQ(rotator.m_State, RotatorBase::STOPPED);
    rotator.FullSpeed();
    // The update in the middle of the ramp logs nothing; the lines mark where a ramp starts and
    // ends. FullSpeed logs no time.
    EXPECT_EQ(core().DebugLines(),
              (std::vector<std::string>{side + " Rotator StartMoving() at 0.000000\n",
                                        side + " Rotator top speed at 5.000000 (started at 0.000000)\n",
                                        side + " Rotator StopMoving() at 10.000000\n",
                                        side + " Rotator stopped at 12.000000 (started at 10.000000)\n",
                                        side + " Rotator FullSpeed()\n"}));
}

// A level's rate of 0 or below never ends its ramp: with it the speed would
// stay where it began (a hum over a fan that never turns, or one that never
// stops) or run away without bound. Such a ramp ends at once.
TEST_F(TeamMapDataTest, ARotatorWithNoRateEndsItsRampAtOnce) {
    // The start field picks the ramp: up from rest or down from full speed. The expected speed is
    // the target of that ramp, 50 or 0.
    const struct {
        const char* name;
        float acceleration;
        float deceleration;
        bool start;
        float speed;
        int32_t state;
    } cases[] = {
        {"no acceleration", 0.0f, 25.0f, true, 50.0f, RotatorBase::FULL_SPEED},
        {"negative acceleration", -10.0f, 25.0f, true, 50.0f, RotatorBase::FULL_SPEED},
        {"no deceleration", 10.0f, 0.0f, false, 0.0f, RotatorBase::STOPPED},
        {"negative deceleration", 10.0f, -25.0f, false, 0.0f, RotatorBase::STOPPED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetTime(0.0f);
        RotatorBase rotator;
        rotator.m_TopSpeed = 50.0f;
        rotator.m_Acceleration = c.acceleration;
        rotator.m_Deceleration = c.deceleration;
        // A stop needs a speed to come down from, so the rotator is first put at full speed, which
        // the lines below then record as the start of the ramp.
        if (!c.start) rotator.FullSpeed();
        rotator.m_PhaseStart = 0.0f;
        rotator.m_PhaseStartSpeed = rotator.m_Speed;
        if (c.start)
            rotator.StartMoving();
        else
            rotator.StopMoving();
        // After 60 seconds a rate used as given would show plainly: an acceleration of -10 would
        // lead to -600, and a deceleration of -25 to 50 + 1500 = 1550.
        core().SetTime(60.0f);
        rotator.Update();
        EXPECT_FLOAT_EQ(rotator.m_Speed, c.speed);
        EXPECT_EQ(rotator.m_State, c.state);
    }
}

#if defined(KN_CLIENT_BUILD)
TEST_F(TeamMapDataTest, CamerasKeepTheirAnglesAsGivenAndNameThemselvesAfterTheirSector) {
    // The camera table is static and outlives a test, so it is emptied first.
    SecurityCameraBase::Clear();
    ObjectCreateRecord record;
    record.m_Pos = Vector3(50, 50, 50);
    const ObjectHandle inSector = engine.CreateObject(&record);
    record.m_Pos = Vector3(500, 50, 50);
    const ObjectHandle outside = engine.CreateObject(&record);
    Volume(kVolumeSector, Vector3(0, 0, 0), Vector3(100, 100, 100), "Vault");
    const StringHandle named = engine.CreateHString("Gate");
    const StringHandle empty = engine.CreateHString("");

    // The yaw of -1 is stored as 1 and the pitch of 91 as 91 - 90 = 1. Limits 0 and 2 lie 1.5708
    // to either side of the stored yaw, at -0.5708 and 2.5708.
    SetSecurityCamera(inSector, 0, 1, named, -1.0f, 91.0f);
    const SecurityCameraRecord* camera = SecurityCameraBase::Get(0);
    EXPECT_FLOAT_EQ(camera->m_Yaw, 1.0f);
    EXPECT_FLOAT_EQ(camera->m_Pitch, 1.0f) << "radians reduced modulo 90 as they come";
    EXPECT_FLOAT_EQ(camera->m_Limits[0], 1.0f - 1.5707964f);
    EXPECT_FLOAT_EQ(camera->m_Limits[2], 1.0f + 1.5707964f);
    EXPECT_FLOAT_EQ(camera->m_Limits[3], 90.0f);
    EXPECT_STREQ(GetSecurityCameraName(0), "Gate");
    // With an empty name, as with a null one, the camera takes the name of the sector around its
    // object. A given name wins over the sector, as Gate did above.
    SetSecurityCamera(inSector, 1, 0, empty, 370.0f, 0.0f);
    EXPECT_FLOAT_EQ(SecurityCameraBase::Get(1)->m_Yaw, 10.0f) << "radians reduced modulo 360 literally";
    EXPECT_STREQ(GetSecurityCameraName(1), "Vault");
    SetSecurityCamera(outside, 2, 0, nullptr, 0.0f, 0.0f);
    EXPECT_STREQ(GetSecurityCameraName(2), "???") << "over no sector";
    EXPECT_TRUE(core().Errors().empty());

    for (int32_t id : {12, -1}) {
        core().ClearErrors();
        SetSecurityCamera(inSector, id, 0, named, 0.0f, 0.0f);
        ASSERT_EQ(core().Errors().size(), 1u);
        EXPECT_EQ(core().Errors()[0].text, "SetSecurityCamera: id " + std::to_string(id) + " is out of range [0..12)\n");
        EXPECT_STREQ(GetSecurityCameraName(id), "???");
        EXPECT_EQ(SecurityCameraBase::Get(id), nullptr);
    }
    core().ClearErrors();
    EXPECT_STREQ(GetSecurityCameraName(5), "???") << "unbound";
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "GetSecurityCameraName: Camera is unbound (null object)\n");

    SecurityCameraBase::UnbindAll();
    EXPECT_EQ(SecurityCameraBase::Get(0)->m_hObject, nullptr);
    // Counted just before the release, while named and empty are still live, so the drop of 3
    // comes from the cached names alone. Those two handles belong to the test, which frees them
    // afterwards.
    const size_t before = core().LiveStringCount();
    SecurityCameraBase::ReleaseNames();
    EXPECT_EQ(core().LiveStringCount(), before - 3) << "the three cached names";
    engine.FreeHString(named);
    engine.FreeHString(empty);
}
#endif

}  // namespace team_map_data_test
