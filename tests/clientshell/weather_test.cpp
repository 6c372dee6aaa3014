// Snow and rain near the camera, fog pushed as console lines, and rippling
// water surfaces, on the stand-in engine's particles, lines, poly grids and
// recorded console lines.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "clientshell/fog_settings.h"
#include "clientshell/fx_water.h"
#include "clientshell/precipitation.h"
#include "common/client_services.h"
#include "common/world_volumes.h"
#include "tests/clientshell/fx_fixture.h"

namespace {

using standin::WorldReal;
using standin::WorldText;
using standin::WorldVector;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class WeatherTest : public kntest::FXTest {
protected:
    void SetUp() override {
        FXTest::SetUp();
        Start();
        core().SetFrameTime(0.05f);
    }

    // A volume object at the box's centre with its half extents.
    ObjectHandle Volume(const Vector3& min, const Vector3& max) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_CONTAINER;
        record.m_Pos = (min + max) * 0.5f;
        ObjectHandle object = engine.CreateObject(&record);
        engine.Physics()->SetObjectDims(object, (max - min) * 0.5f);
        return object;
    }
    PrecipSystem* Make(int32_t type, const Vector3& min, const Vector3& max, float density = 1.0f, float scale = 1.0f,
                       const Vector3& colour = Vector3(255, 255, 255), bool takeLight = false) {
        ObjectHandle volume = Volume(min, max);
        PrecipSystem* system = CreatePrecipSystem(volume, type, colour, scale, density, takeLight ? 1 : 0);
        engine.RemoveObject(volume);
        return system;
    }
    void Precip(int frames, const Vector3& camera = Vector3(), float dt = 0.05f) {
        core().SetFrameTime(dt);
        for (int i = 0; i < frames; ++i) UpdatePrecipSystems(camera);
    }
    void Console(const std::string& line) { engine.RunConsoleString(line.c_str()); }
    std::vector<EngineParticle> Flakes(const PrecipSystem* system) { return EffectOf(system->m_hObject).particles; }
    std::vector<EngineLine> Streaks(const PrecipSystem* system) {
        std::vector<EngineLine> lines;
        engine.InspectLines(system->m_hObject, &lines);
        return lines;
    }
    standin::ClientEngine::PolyGridInfo Grid(const PolyGridWave* water) {
        standin::ClientEngine::PolyGridInfo info;
        engine.InspectPolyGrid(water->m_hGrid, &info);
        return info;
    }
    bool Gone(ObjectHandle object) {
        Vector3 pos;
        return engine.GetObjectPos(object, &pos) != RESULT_OK;
    }
    std::vector<std::string> Printed(size_t mark) {
        std::vector<std::string> out;
        for (const std::string& line : LinesSince(mark))
            if (line.rfind("precip", 0) == 0 || line.find("precipitation") != std::string::npos) out.push_back(line);
        return out;
    }
};

// ---------------------------------------------------------------------------
// Precipitation

// The amount of flakes follows the part of the volume near the camera, its
// density and the console's amount, within the limits per system.
struct CountCase {
    const char* name;
    Vector3 min, max;
    float density;
    std::vector<std::string> commands;  // console lines before the frames
    Vector3 camera;
    int32_t alive;
};

const CountCase kCountCases[] = {
    {"TwoFiftySixFlakes", {0, 0, 0}, {2048, 1024, 2048}, 1, {}, {}, 256},
    {"HalfAmount", {0, 0, 0}, {2048, 1024, 2048}, 1, {"precip 0.5"}, {}, 128},
    {"NoAmount", {0, 0, 0}, {2048, 1024, 2048}, 1, {"precip 0"}, {}, 0},
    {"AmountNotANumber", {0, 0, 0}, {2048, 1024, 2048}, 1, {"precip nan"}, {}, 0},
    {"AmountText", {0, 0, 0}, {2048, 1024, 2048}, 1, {"precip lots"}, {}, 0},
    {"NegativeAmount", {0, 0, 0}, {2048, 1024, 2048}, 1, {"precip -3"}, {}, 0},
    {"NegativeDensity", {0, 0, 0}, {2048, 1024, 2048}, -1, {}, {}, 0},
    {"DensityNotANumber", {0, 0, 0}, {2048, 1024, 2048}, kNaN, {}, {}, 0},
    {"FarOnOneAxis", {0, 0, 0}, {2048, 1024, 2048}, 1, {}, {0, 0, 6200}, 0},
    {"OnlyTheNearPart", {-4096, 0, 0}, {4096, 1024, 2048}, 1, {}, {6144, 0, 0}, 256},
    {"HugeVolumeCapped", {-50000, -50000, -50000}, {50000, 50000, 50000}, 50, {}, {}, 4096},
    {"HugeAmountCapped", {0, 0, 0}, {2048, 1024, 2048}, 1, {"precip 1e30"}, {}, 4096},
};

class PrecipCountTest : public WeatherTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PrecipCountTest, AliveFollowsVolumeDensityAndAmount) {
    const CountCase& c = GetParam();
    for (int32_t type : {kPrecipSnow, kPrecipRain}) {
        SCOPED_TRACE(type);
        PrecipSystem* system = Make(type, c.min, c.max, c.density);
        ASSERT_NE(system, nullptr);
        Precip(1, c.camera);
        for (const std::string& line : c.commands) Console(line);
        // Flakes above the target go as they leave the box.
        Precip(300, c.camera, 0.5f);
        const size_t alive = type == kPrecipRain ? Streaks(system).size() : Flakes(system).size();
        EXPECT_EQ(alive, static_cast<size_t>(c.alive));
        EXPECT_EQ(system->m_Live, c.alive);
        ClearPrecipSystems();
        Console("precip 1");
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, PrecipCountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(WeatherTest, AmountZeroRemovesEverythingAtOnceAndAPositiveOneWaitsForTheNextFrame) {
    PrecipSystem* snow = Make(kPrecipSnow, Vector3(), Vector3(2048, 1024, 2048));
    PrecipSystem* rain = Make(kPrecipRain, Vector3(), Vector3(2048, 1024, 2048));
    Precip(1);
    ASSERT_EQ(Flakes(snow).size(), 256u);
    ASSERT_EQ(Streaks(rain).size(), 256u);
    Console("precip 0");
    EXPECT_TRUE(Flakes(snow).empty());
    EXPECT_TRUE(Streaks(rain).empty());
    Precip(3);
    EXPECT_TRUE(Flakes(snow).empty());
    Console("precip 2");
    EXPECT_TRUE(Flakes(snow).empty());
    Precip(1);
    EXPECT_EQ(Flakes(snow).size(), 512u);
    EXPECT_EQ(Streaks(rain).size(), 512u);
}

// Eight systems at their own limit fill the limit of all; the next gets none.
TEST_F(WeatherTest, AllSystemsTogetherKeepAtMostTheOverallLimit) {
    std::vector<PrecipSystem*> systems;
    for (int i = 0; i < 10; ++i)
        systems.push_back(
            Make(i % 2 ? kPrecipRain : kPrecipSnow, Vector3(-4096, -4096, -4096), Vector3(4096, 4096, 4096), 50));
    Precip(20, Vector3(), 0.5f);
    int32_t total = 0;
    for (PrecipSystem* system : systems) total += system->m_Live;
    EXPECT_EQ(total, kMaxPrecipInAll);
    EXPECT_EQ(systems[7]->m_Live, kMaxPrecipPerSystem);
    EXPECT_EQ(systems[8]->m_Live, 0);
    // Moving away frees the first ones' share for the others (out of reach: none alive).
    for (int i = 0; i < 8; ++i) engine.SetObjectPos(systems[i]->m_hObject, Vector3(0, 0, 100000));
    Precip(1);
    EXPECT_EQ(systems[0]->m_Live, 0);
    EXPECT_EQ(systems[9]->m_Live, kMaxPrecipPerSystem);
}

TEST_F(WeatherTest, TheConsoleProgramPrintsAndSetsTheAmount) {
    struct Step {
        const char* line;
        const char* printed;  // null: nothing
        float amount;
    };
    const Step steps[] = {
        {"precip", "precip = 1.00", 1.0f},
        {"precip 0.5", nullptr, 0.5f},
        {"precip", "precip = 0.50", 0.5f},
        {"precip 3x", nullptr, 3.0f},
        {"precip -1", nullptr, 0.0f},
        {"precip", "precip = 0.00", 0.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        const size_t mark = core().ConsoleLines().size();
        Console(step.line);
        EXPECT_EQ(Printed(mark), step.printed ? std::vector<std::string>{step.printed} : std::vector<std::string>{});
        EXPECT_FLOAT_EQ(PrecipAmount(), step.amount);
    }
}

// The 129th system and an unknown type are refused; the line on the maximum
// comes once until the systems are cleared.
TEST_F(WeatherTest, SystemsBeyondTheLimitAndUnknownTypesAreRefused) {
    const size_t mark = core().ConsoleLines().size();
    EXPECT_EQ(Make(2, Vector3(), Vector3(10, 10, 10)), nullptr);
    EXPECT_EQ(Make(-1, Vector3(), Vector3(10, 10, 10)), nullptr);
    for (int i = 0; i < kMaxPrecipSystems; ++i) ASSERT_NE(Make(i % 2, Vector3(), Vector3(10, 10, 10)), nullptr);
    EXPECT_EQ(Make(kPrecipSnow, Vector3(), Vector3(10, 10, 10)), nullptr);
    EXPECT_EQ(Make(kPrecipSnow, Vector3(), Vector3(10, 10, 10)), nullptr);
    EXPECT_EQ(PrecipSystemCount(), kMaxPrecipSystems);
    EXPECT_EQ(Printed(mark), (std::vector<std::string>{"Bad precipitation type received: 2",
                                                        "Bad precipitation type received: -1",
                                                        "Maximum number of precipitation systems reached (128)"}));
    core().FlushRemovals();
    const size_t objects = core().LiveObjectCount();
    ClearPrecipSystems();
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), objects - kMaxPrecipSystems);
    EXPECT_EQ(PrecipSystemCount(), 0);
    for (int i = 0; i <= kMaxPrecipSystems; ++i) Make(kPrecipSnow, Vector3(), Vector3(10, 10, 10));
    EXPECT_EQ(Printed(mark).size(), 4u);
}

TEST_F(WeatherTest, ASnowSystemIsAParticleSystemAtTheVolumesCentre) {
    PrecipSystem* snow = Make(kPrecipSnow, Vector3(100, 0, 0), Vector3(300, 50, 10), 1, 2.5f, Vector3(10, 20, 30));
    ASSERT_NE(snow, nullptr);
    const standin::EffectObjectInfo info = EffectOf(snow->m_hObject);
    EXPECT_EQ(info.particleTexture, "textures/misc/snowflake2.dtx");
    EXPECT_EQ(info.particleFlags, 12u);
    EXPECT_EQ(info.particleSize, 2.5f);
    EXPECT_EQ(Flags0(snow->m_hObject), 0x81u);
    Vector3 pos, dims;
    engine.GetObjectPos(snow->m_hObject, &pos);
    engine.Physics()->GetObjectDims(snow->m_hObject, &dims);
    EXPECT_EQ(pos, Vector3(200, 25, 5));
    EXPECT_EQ(dims, Vector3(100, 25, 5));
    EXPECT_EQ(snow->m_Min, Vector3(-100, -25, -5));
    EXPECT_EQ(snow->m_Colour, Vector3(10, 20, 30));
    PrecipSystem* rain = Make(kPrecipRain, Vector3(), Vector3(10, 10, 10), 1, 1, Vector3(255, 51, 0));
    EXPECT_FLOAT_EQ(rain->m_Colour.x, 1.0f);
    EXPECT_FLOAT_EQ(rain->m_Colour.y, 0.2f);
    EXPECT_FLOAT_EQ(rain->m_Colour.z, 0.0f);
    EXPECT_EQ(Flags0(rain->m_hObject), 1u);
}

// Flakes leaving the box sideways come back at random points inside, flakes
// falling through the bottom come back near the top; each fades with its
// distance from the camera and takes the light where asked.
TEST_F(WeatherTest, SnowFlakesStayInTheBoxAndFadeWithDistance) {
    engine.SetLightLevel(Vector3(5, 6, 7));
    PrecipSystem* snow =
        Make(kPrecipSnow, Vector3(0, 0, 0), Vector3(2048, 1024, 2048), 1, 1, Vector3(100, 100, 100), true);
    Precip(1);
    EngineParticle* first = engine.GetParticles(snow->m_hObject);
    ASSERT_NE(first, nullptr);
    EngineParticle* second = first->m_pNext;
    first->m_Pos = Vector3(0, -520, 0);          // below the bottom (relative: -512)
    first->m_Velocity = Vector3(0, -10, 0);
    second->m_Pos = Vector3(3000, 0, 0);         // out to the side
    Precip(1);
    EXPECT_NEAR(first->m_Pos.y, 512.0f - 8.5f, 1.0f);
    EXPECT_GE(second->m_Pos.x, -1024.0f);
    EXPECT_LT(second->m_Pos.x, 1024.0f);
    const Vector3 camera(1024, 512, 1024);  // the system's centre, relative
    for (int i = 0; i < 400; ++i) {
        Precip(1, Vector3(), 0.25f);
        for (const EngineParticle& p : Flakes(snow)) {
            ASSERT_GE(p.m_Pos.y, -512.0f);
            ASSERT_LE(p.m_Pos.y, 512.0f);
            ASSERT_GE(p.m_Pos.x, -1024.0f);
            ASSERT_LE(p.m_Pos.x, 1024.0f);
            ASSERT_LT(p.m_Velocity.y, 0.0f);
        }
    }
    for (const EngineParticle& p : Flakes(snow)) {
        const float distance = (p.m_Pos - (Vector3() - camera)).Length();
        EXPECT_NEAR(p.m_Alpha, std::fmax(0.0f, 1.0f - distance / 4096.0f), 1e-4f);
        EXPECT_EQ(p.m_Colour, Vector3(105, 106, 107));
    }
}

// A streak at scale 2 is 200 units long, its tip at alpha 0.3 by the camera
// and 0 at 4096 units, its tail transparent.
TEST_F(WeatherTest, RainStreaksHangAboveTheirTipsAndFadeTowardTheTail) {
    engine.SetLightLevel(Vector3(51, 0, 255));
    PrecipSystem* rain =
        Make(kPrecipRain, Vector3(-1000, 0, -1000), Vector3(1000, 2000, 1000), 1, 2, Vector3(0, 51, 0), true);
    Precip(1, Vector3(0, 1000, 0));
    const std::vector<EngineLine> lines = Streaks(rain);
    ASSERT_FALSE(lines.empty());
    for (const EngineLine& line : lines) {
        EXPECT_NEAR(line.m_B.m_Pos.y - line.m_A.m_Pos.y, 200.0f, 1e-3f);
        EXPECT_EQ(line.m_B.m_Pos.x, line.m_A.m_Pos.x);
        EXPECT_NEAR(line.m_A.m_Alpha, 0.3f * (1.0f - line.m_A.m_Pos.Length() / 4096.0f), 1e-5f);
        EXPECT_EQ(line.m_B.m_Alpha, 0.0f);
        EXPECT_NEAR(line.m_A.m_Colour.x, 0.2f, 1e-6f);
        EXPECT_NEAR(line.m_A.m_Colour.y, 0.2f, 1e-6f);
        EXPECT_NEAR(line.m_B.m_Colour.z, 1.0f, 1e-6f);
    }
    // The tip at the camera and at 4096 units.
    LineHandle handle = engine.GetNextLine(rain->m_hObject, nullptr);
    EngineLine line;
    engine.GetLine(rain->m_hObject, handle, &line);
    line.m_A.m_Pos = Vector3(0, 50, 0);
    engine.SetLine(rain->m_hObject, handle, line);
    Precip(1, Vector3(0, 1000, 0), 0.05f);  // falls 50 units onto the camera
    engine.GetLine(rain->m_hObject, handle, &line);
    EXPECT_NEAR(line.m_A.m_Alpha, 0.3f, 1e-6f);
    line.m_A.m_Pos = Vector3(0, 50, 0);
    engine.SetLine(rain->m_hObject, handle, line);
    Precip(1, Vector3(0, 1000, 4096), 0.05f);
    engine.GetLine(rain->m_hObject, handle, &line);
    EXPECT_NEAR(line.m_A.m_Alpha, 0.0f, 1e-6f);
    // Through the bottom by more than a streak: back in from the top.
    line.m_A.m_Pos = Vector3(0, -1250, 0);
    engine.SetLine(rain->m_hObject, handle, line);
    Precip(1, Vector3(0, 1000, 0), 0.05f);
    engine.GetLine(rain->m_hObject, handle, &line);
    EXPECT_NEAR(line.m_A.m_Pos.y, 1000.0f - 300.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Fog

FogSettings Fog(float far, float skyFar = 0.0f, float clip = 5000.0f, uint8_t red = 10) {
    FogSettings fog;
    fog.m_Red = red;
    fog.m_Green = 20;
    fog.m_Blue = 30;
    fog.m_ClipFarZ = clip;
    fog.m_FogNearZ = 100.0f;
    fog.m_FogFarZ = far;
    fog.m_SkyFogNearZ = 50.5f;
    fog.m_SkyFogFarZ = skyFar;
    return fog;
}

std::string Numbers(int far, int skyFar = 0, const char* clip = "5000", int red = 10) {
    return "fognearz 100;skyfognearz 50;fogfarz " + std::to_string(far) + ";skyfogfarz " + std::to_string(skyFar) +
           ";farz " + clip + ";fogr " + std::to_string(red) + ";fogg 20;fogb 30";
}

TEST_F(WeatherTest, FogGoesToTheEngineOnlyWhenItChanges) {
    struct Step {
        const char* name;
        FogSettings fog;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {"first", Fog(2000), {"skyfogenable 0;allskyportals 0", Numbers(2000)}},
        {"same", Fog(2000), {}},
        {"fog off", Fog(0), {"fogenable 0;allskyportals 0", Numbers(0)}},
        {"fog on", Fog(2000), {"fogenable 1;allskyportals 1", Numbers(2000)}},
        {"sky on", Fog(2000, 800), {"skyfogenable 1;allskyportals 1", Numbers(2000, 800)}},
        {"colour", Fog(2000, 800, 5000, 11), {Numbers(2000, 800, "5000", 11)}},
        {"far clip huge", Fog(2000, 800, 1e30f), {Numbers(2000, 800, "2147483647")}},
        {"far clip NaN", Fog(2000, 800, kNaN), {Numbers(2000, 800, "0")}},
        {"far clip NaN again", Fog(2000, 800, kNaN), {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        engine.ClearConsoleRuns();
        ApplyFogSettings(&step.fog);
        EXPECT_EQ(engine.ConsoleRuns(), step.lines);
    }
    engine.ClearConsoleRuns();
    ApplyFogSettings(nullptr);
    EXPECT_TRUE(engine.ConsoleRuns().empty());
}

// The starting record's distances are -1: a first record without fog turns it off.
TEST_F(WeatherTest, AFirstRecordWithoutFogTurnsFogOff) {
    engine.ClearConsoleRuns();
    FogSettings fog;
    ApplyFogSettings(&fog);
    const std::vector<std::string> lines = {
        "fogenable 0;allskyportals 0", "skyfogenable 0;allskyportals 0",
        "fognearz 0;skyfognearz 0;fogfarz 0;skyfogfarz 0;farz 0;fogr 0;fogg 0;fogb 0"};
    EXPECT_EQ(engine.ConsoleRuns(), lines);
}

// ---------------------------------------------------------------------------
// Water

PolyGridWaveProperties Water(float width, float depth, int32_t subdivisions, float turbulence = 0.0f,
                             float interval = 0.1f) {
    PolyGridWaveProperties q;
    std::strcpy(q.m_Texture, "textures/water.dtx");
    q.m_Pos = Vector3(10, 20, 30);
    q.m_Width = width;
    q.m_Depth = depth;
    q.m_Colour = Vector3(255, 51, 0);
    q.m_Alpha = 0.5f;
    q.m_UpdateInterval = interval;
    q.m_Turbulence = turbulence;
    q.m_Subdivisions = subdivisions;
    return q;
}

class WaterTest : public WeatherTest {
protected:
    PolyGridWave* Add(const PolyGridWaveProperties& q) {
        const int32_t before = fx().m_WaterSurfaces.m_nCount;
        fx().CreatePolyGridWave(q);
        if (fx().m_WaterSurfaces.m_nCount == before) return nullptr;
        return static_cast<PolyGridWave*>(fx().m_WaterSurfaces.m_pTail->m_pData);
    }
    // One ripple on its own: no drops.
    void RippleOnce(PolyGridWave* water) {
        water->m_DropInterval = 1e9f;
        water->Update(water->m_UpdateInterval);
    }
};

TEST_F(WaterTest, TheGridsCellsFollowWidthDepthAndSubdivisions) {
    struct Case {
        const char* name;
        float width, depth;
        int32_t subdivisions;
        uint32_t columns, rows;
        Vector3 scale;
    };
    const Case cases[] = {
        {"ten by five in twenty", 10, 5, 20, 20, 10, {24, 0.5f, 24}},
        {"no subdivisions", 10, 5, 0, 3, 3, {160, 0.5f, 80}},
        {"a thousand subdivisions", 10, 5, 1000, 80, 40, {6, 0.5f, 6}},
        {"deep and narrow", 1, 100, 4, 4, 80, {12, 0.5f, 60}},
        {"no width", 0, 5, 20, 20, 80, {0, 0.5f, 3}},
        {"no width or depth", 0, 0, 20, 20, 3, {0, 0.5f, 0}},
        {"width not a number", kNaN, 5, 20, 20, 3, {kNaN, 0.5f, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyGridWave* water = Add(Water(c.width, c.depth, c.subdivisions));
        ASSERT_NE(water, nullptr);
        const standin::ClientEngine::PolyGridInfo grid = Grid(water);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.texture, "textures/water.dtx");
        const Vector3 scale = EffectOf(water->m_hGrid).scale;
        if (std::isnan(c.scale.x)) EXPECT_TRUE(std::isnan(scale.x));
        else EXPECT_FLOAT_EQ(scale.x, c.scale.x);
        EXPECT_FLOAT_EQ(scale.y, 0.5f);
        EXPECT_FLOAT_EQ(scale.z, c.scale.z);
        for (int i = 0; i < PolyGridWave::kDropPoints; ++i) {
            EXPECT_GE(water->m_DropColumn[i], 1);
            EXPECT_LE(water->m_DropColumn[i], static_cast<int32_t>(c.columns) - 2);
            EXPECT_GE(water->m_DropRow[i], 1);
            EXPECT_LE(water->m_DropRow[i], static_cast<int32_t>(c.rows) - 2);
        }
        fx().ClearAll();
    }
}

TEST_F(WaterTest, TurbulenceSetsDampingAndDrops) {
    struct Case {
        float turbulence, damping, dropInterval, dropStrength;
    };
    // Beyond 1 the damping stays at turbulence 1's; the drops follow the turbulence.
    for (const Case& c : {Case{0, 0.02f, 3.0f, 0.04f}, Case{1, 0.001f, 1.5f, 0.2f}, Case{2, 0.001f, 0.0f, 0.36f}}) {
        SCOPED_TRACE(c.turbulence);
        PolyGridWave* water = Add(Water(10, 5, 20, c.turbulence));
        EXPECT_FLOAT_EQ(water->m_Damping, c.damping);
        EXPECT_FLOAT_EQ(water->m_DropInterval, c.dropInterval);
        EXPECT_FLOAT_EQ(water->m_DropStrength, c.dropStrength);
    }
}

TEST_F(WaterTest, AGridStartsFlatWithAGreyRampOfColours) {
    PolyGridWave* water = Add(Water(10, 5, 20));
    float colour[4] = {};
    engine.GetObjectColour(water->m_hGrid, &colour[0], &colour[1], &colour[2], &colour[3]);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.2f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    Vector3 pos;
    engine.GetObjectPos(water->m_hGrid, &pos);
    EXPECT_EQ(pos, Vector3(10, 20, 30));
    const standin::ClientEngine::PolyGridInfo grid = Grid(water);
    EXPECT_EQ(grid.heights, std::vector<int8_t>(200, 0));
    EXPECT_EQ(grid.shades, std::vector<uint8_t>(200, 127));
    for (int i : {0, 128, 255}) {
        EXPECT_FLOAT_EQ(grid.colourTable[i * 4], i / 255.0f);
        EXPECT_FLOAT_EQ(grid.colourTable[i * 4 + 2], i / 255.0f);
        EXPECT_FLOAT_EQ(grid.colourTable[i * 4 + 3], 0.5f);
    }
}

// One ripple from a single raised cell: its four neighbours take half of it
// less damping; the stores stay within their bytes.
TEST_F(WaterTest, ARippleSpreadsACellToItsNeighbours) {
    struct Case {
        float raised;
        int8_t height;
        uint8_t shade;
    };
    for (const Case& c : {Case{1.0f, 62, 125}, Case{4.0f, 127, 128}, Case{-4.0f, -128, 0}, Case{kNaN, 0, 0}}) {
        SCOPED_TRACE(c.raised);
        PolyGridWave* water = Add(Water(10, 10, 10));
        water->m_pBuffers[water->m_Current][5 * 10 + 5] = c.raised;
        RippleOnce(water);
        const standin::ClientEngine::PolyGridInfo grid = Grid(water);
        for (int cell : {5 * 10 + 4, 5 * 10 + 6, 4 * 10 + 5, 6 * 10 + 5}) {
            EXPECT_EQ(grid.heights[cell], c.height) << cell;
            EXPECT_EQ(grid.shades[cell], c.shade) << cell;
        }
        EXPECT_EQ(grid.heights[0], 0);  // the border is never written
        EXPECT_EQ(grid.shades[0], 127);
        fx().ClearAll();
    }
}

// Drops come every drop interval; ripples at the object's own rate through
// the effects' frame, none at all with an interval of 0 ("FrameRate" 0).
TEST_F(WaterTest, DropsAndRipplesRunInTheEffectsFrame) {
    PolyGridWave* still = Add(Water(10, 5, 20, 1.0f, 0.0f));
    PolyGridWave* moving = Add(Water(10, 5, 20, 1.0f, 0.1f));
    Frames(40);  // 2 s: past the first drops at 1.5 s
    auto raised = [](const PolyGridWave* water) {
        float sum = 0.0f;
        for (int i = 0; i < water->m_Columns * water->m_Rows; ++i)
            sum += std::fabs(water->m_pBuffers[0][i]) + std::fabs(water->m_pBuffers[1][i]);
        return sum;
    };
    EXPECT_GT(raised(still), 0.0f);
    EXPECT_EQ(Grid(still).heights, std::vector<int8_t>(200, 0));
    EXPECT_EQ(Grid(still).shades, std::vector<uint8_t>(200, 127));
    EXPECT_NE(Grid(moving).shades, std::vector<uint8_t>(200, 127));
    // Turbulence far beyond 1: the stores stay in range.
    PolyGridWave* wild = Add(Water(10, 5, 20, 40.0f, 0.05f));
    Frames(400);
    for (uint8_t shade : Grid(wild).shades) EXPECT_LE(shade, 128);
}

// A level's turbulence beyond 1 would take the damping to nothing and below,
// and every ripple would then swell the surface until its heights overflowed;
// at turbulence 1's damping the water stays choppy but bounded.
TEST_F(WaterTest, TurbulenceBeyondOneKeepsTheSurfaceBounded) {
    for (float turbulence : {1.5f, 2.0f, 40.0f}) {
        SCOPED_TRACE(turbulence);
        PolyGridWave* water = Add(Water(10, 5, 20, turbulence, 1.0f / 18.0f));
        ASSERT_NE(water, nullptr);
        for (int frame = 0; frame < 60 * 180; ++frame) water->Update(1.0f / 60.0f);
        float largest = 0.0f;
        for (const float* buffer : water->m_pBuffers)
            for (int i = 0; i < water->m_Columns * water->m_Rows; ++i)
                largest = std::isfinite(buffer[i]) ? std::max(largest, std::fabs(buffer[i])) : kNaN;
        EXPECT_LT(largest, 100.0f);
        fx().ClearAll();
    }
}

// A slow frame runs one ripple, as any frame does; the time it stood still
// is not made up later by a ripple on every following frame.
TEST_F(WaterTest, SlowFramesLeaveNoBacklogOfRipples) {
    PolyGridWave* water = Add(Water(10, 5, 20, 0.0f, 0.1f));
    ASSERT_NE(water, nullptr);
    water->m_DropInterval = 1e9f;
    int32_t ripples = 0;
    auto frame = [&](float seconds) {
        const int32_t before = water->m_Current;
        water->Update(seconds);
        ripples += water->m_Current != before ? 1 : 0;
    };
    frame(2.0f);
    EXPECT_EQ(ripples, 1);
    for (int i = 0; i < 5; ++i) frame(0.01f);
    EXPECT_EQ(ripples, 1) << "no ripple before the next interval";
    for (int i = 0; i < 10; ++i) frame(0.01f);
    EXPECT_EQ(ripples, 2) << "then one at the object's own rate";
}

// Likewise drops: a slow frame (a load, a pause) lets one set of drops fall,
// not a fresh set on each of the frames after it until its time is made up.
TEST_F(WaterTest, SlowFramesLeaveNoBacklogOfDrops) {
    PolyGridWave* water = Add(Water(10, 5, 20, 0.0f, 0.0f));  // no ripples; a drop every 3 s
    ASSERT_NE(water, nullptr);
    auto raised = [water] {
        float sum = 0.0f;
        for (int i = 0; i < water->m_Columns * water->m_Rows; ++i) sum += water->m_pBuffers[water->m_Current][i];
        return sum;
    };
    // Frames of the given length; how many of them let drops fall.
    auto framesWithDrops = [&](int count, float seconds) {
        int32_t dropped = 0;
        for (int i = 0; i < count; ++i) {
            const float before = raised();
            water->Update(seconds);
            dropped += raised() != before ? 1 : 0;
        }
        return dropped;
    };
    EXPECT_EQ(framesWithDrops(1, 30.0f), 1);
    EXPECT_EQ(framesWithDrops(100, 0.01f), 0) << "none in the second after it";
    EXPECT_GT(framesWithDrops(300, 0.01f), 0) << "then at the surface's own rate";
}

TEST_F(WaterTest, ClearingTheWorldsEffectsRemovesTheGrids) {
    PolyGridWave* water = Add(Water(10, 5, 20));
    const ObjectHandle grid = water->m_hGrid;
    Add(Water(1, 1, 3));
    fx().ClearAll();
    EXPECT_EQ(fx().m_WaterSurfaces.m_nCount, 0);
    core().FlushRemovals();
    EXPECT_TRUE(Gone(grid));
    Add(Water(10, 5, 20));
    fx().Term();
    EXPECT_EQ(fx().m_WaterSurfaces.m_nCount, 0);
}

// ---------------------------------------------------------------------------
// A world with snow and water, written to the game folder and entered.

TEST_F(WeatherTest, AWorldsSnowAndWaterLiveUntilItIsLeft) {
    shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
    core().SetWorldModelBox("snowfield", Vector3(-1024, 0, -1024), Vector3(1024, 1024, 1024));
    const std::vector<uint8_t> bytes = standin::BuildWorldFile({
        {"Precip", {WorldText("Name", "snowfield"), WorldText("Type", "Snow"), WorldReal("Density", 2)}},
        {"PolyGridWave",
         {WorldText("Skin", "textures/pond.dtx"), WorldVector("Pos", {0, 5, 0}), WorldReal("Width", 10),
          WorldReal("Depth", 5), WorldReal("Subdivisions", 20, standin::WORLD_PROP_LONG), WorldReal("FrameRate", 0),
          WorldReal("Turbulence", 1), WorldReal("Alpha", 1)}},
    });
    std::filesystem::create_directories("worlds");
    std::ofstream("worlds/weather.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    engine.ClearConsoleRuns();
    shell->PreLoadWorld("worlds/weather.dat");
    shell->OnEnterWorld();

    ASSERT_EQ(PrecipSystemCount(), 1);
    PrecipSystem* snow = GetPrecipSystem(0);
    Precip(1, Vector3(0, 500, 0));
    EXPECT_EQ(Flakes(snow).size(), 512u);
    ASSERT_EQ(fx().m_WaterSurfaces.m_nCount, 1);
    auto* water = static_cast<PolyGridWave*>(fx().m_WaterSurfaces.m_pHead->m_pData);
    EXPECT_EQ(Grid(water).columns, 20u);
    EXPECT_EQ(Grid(water).texture, "textures/pond.dtx");
    EXPECT_EQ(water->m_UpdateInterval, 0.0f);
    // Entering pushes the world's fog: none, so it goes off.
    const std::vector<std::string> runs = engine.ConsoleRuns();
    EXPECT_NE(std::find(runs.begin(), runs.end(), "fogenable 0;allskyportals 0"), runs.end());

    const ObjectHandle snowObject = snow->m_hObject, grid = water->m_hGrid;
    shell->OnExitWorld();
    core().FlushRemovals();
    EXPECT_EQ(PrecipSystemCount(), 0);
    EXPECT_EQ(fx().m_WaterSurfaces.m_nCount, 0);
    EXPECT_TRUE(Gone(snowObject));
    EXPECT_TRUE(Gone(grid));
}

}  // namespace
