// Snow and rain systems: a fixed array of records, each type's create,
// update and destroy handlers in one table. Flakes and streaks are recycled
// inside the part of the volume near the camera rather than made anew.
#include "clientshell/precipitation.h"

#include <cmath>
#include <cstdlib>

#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace {

constexpr float kCellVolume = 16777216.0f;  // 256^3: one flake or streak per cell at density 1
constexpr uint32_t kSnowObjectFlags = 0x81;
constexpr uint32_t kSnowSystemFlags = 12;
constexpr uint32_t kRainObjectFlags = 1;
constexpr const char* kSnowTexture = "textures/misc/snowflake2.dtx";
constexpr float kFallSpeed = 1000.0f;  // rain, units per second
constexpr float kRainAlpha = 0.3f;

// The first g_Count entries are in use. They are added in order and dropped together, so a pointer
// or index to one stays good until the systems are cleared or reset.
PrecipSystem g_Systems[kMaxPrecipSystems];
int32_t g_Count = 0;
bool g_MaxReported = false;
// Multiplies each system's density; 0 turns precipitation off. Set by Console_Precip.
float g_Amount = 1.0f;
Vector3 g_SystemPos;  // of the system being updated, for the light queries

// [0, 1), never 1.
double Random01() { return static_cast<double>(UTIL_Random()) / 4294967296.0; }

// The result stays below hi even though the double is rounded to float: for 0 to 1, a draw of
// 0.9999999998 rounds to 1.0f and gives lo instead. Equal bounds also give lo.
float Between(float lo, float hi) {
    const float value = static_cast<float>(lo + Random01() * (static_cast<double>(hi) - lo));
    return value < hi ? value : lo;
}

Vector3 RandomPoint(const Vector3& lo, const Vector3& hi) {
    return Vector3(Between(lo.x, hi.x), Between(lo.y, hi.y), Between(lo.z, hi.z));
}

// Back in from the top after falling through the bottom.
float WrapDown(float y, float lo, float hi) { return hi + std::fmod(y - hi, hi - lo); }

// Falls in a straight line from 1 at the camera to 0 at kPrecipCameraReach, so half that distance
// gives 0.5. The corners of the camera's box lie beyond the reach, where the clamp keeps alpha
// from going negative.
float Fade(const Vector3& p, const Vector3& camera) {
    const float fade = 1.0f - (p - camera).Length() / kPrecipCameraReach;
    return fade > 0.0f ? fade : 0.0f;
}

// Particles and lines are kept relative to their system's object, while the light query takes a
// world position. g_SystemPos must therefore be set before a system's update handler runs.
Vector3 LightAt(const Vector3& p) {
    Vector3 light;
    g_pEngine->GetPointLight(p + g_SystemPos, &light);
    return light;
}

// Height is left out because the callers treat the bottom differently from the sides. A point
// exactly on a side counts as inside.
bool OutsideSideways(const Vector3& p, const Vector3& lo, const Vector3& hi) {
    return p.x > hi.x || p.x < lo.x || p.z > hi.z || p.z < lo.z;
}

// ---------------------------------------------------------------------------
// Snow

ObjectHandle SnowCreate(PrecipSystem& system, const Vector3& centre) {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_PARTICLE_SYSTEM;
    record.m_Flags = kSnowObjectFlags;
    record.m_Pos = centre;
    ObjectHandle object = g_pEngine->CreateObject(&record);
    if (object) g_pEngine->SetupParticleSystem(object, kSnowTexture, 0.0f, kSnowSystemFlags, system.m_Scale);
    return object;
}

void SnowDestroy(PrecipSystem& system) {
    // Takes the head of the list each time, so no pointer to a removed particle is followed. The
    // break keeps a failed removal from looping forever on the same head.
    while (EngineParticle* particle = g_pEngine->GetParticles(system.m_hObject))
        if (g_pEngine->RemoveParticle(system.m_hObject, particle) != RESULT_OK) break;
    system.m_Live = 0;
}

void SnowUpdate(PrecipSystem& system, const Vector3& camera, const Vector3& lo, const Vector3& hi, int32_t target) {
    const float t = g_pEngine->GetFrameTime();
    // The whole shortfall is made in one call, so a system that comes into reach is filled at
    // once. If the engine gives no particle, the next update tries again.
    while (system.m_Live < target) {
        const Vector3 velocity(Between(-30.0f, 30.0f), Between(-200.0f, -10.0f), Between(-30.0f, 30.0f));
        EngineParticle* particle =
            g_pEngine->AddParticle(system.m_hObject, RandomPoint(lo, hi), velocity, system.m_Colour, 0.0f);
        if (!particle) break;
        particle->m_Size = system.m_Scale;
        ++system.m_Live;
    }
    for (EngineParticle* particle = g_pEngine->GetParticles(system.m_hObject); particle;) {
        // Read before the particle may be removed, as its link can't be used afterwards.
        EngineParticle* next = particle->m_pNext;
        Vector3 p = particle->m_Pos + particle->m_Velocity * t;
        // Worked out anew for each flake because m_Live drops as they go. With 10 alive and a
        // target of 8, the first two to leave the box are removed and later ones are recycled.
        // Flakes still inside stay, so a lower target takes effect gradually.
        const bool surplus = system.m_Live > target;
        bool remove = false;
        if (p.y <= lo.y) {
            remove = surplus;
            p.x = Between(lo.x, hi.x);
            p.z = Between(lo.z, hi.z);
            // Keeps the overshoot, so flakes don't line up at the top. With lo -100 and hi 100, a
            // flake at -130 gives fmod(-230, 200) = -30 and comes back at 70. The new x and z keep
            // it from falling in the same column again.
            p.y = WrapDown(p.y, lo.y, hi.y);
        } else if (p.y >= hi.y) {
            remove = surplus;
            // New flakes already move down, so one above the top is there mostly because the box
            // moved with the camera. It is not repositioned, just kept falling until it enters the
            // box.
            particle->m_Velocity.y = -std::fabs(particle->m_Velocity.y);
        } else if (OutsideSideways(p, lo, hi)) {
            remove = surplus;
            p = RandomPoint(lo, hi);
        }
        if (remove) {
            if (g_pEngine->RemoveParticle(system.m_hObject, particle) == RESULT_OK) --system.m_Live;
            particle = next;
            continue;
        }
        particle->m_Alpha = Fade(p, camera);
        if (system.m_TakeLight) particle->m_Colour = LightAt(p) + system.m_Colour;
        particle->m_Pos = p;
        particle = next;
    }
}

// ---------------------------------------------------------------------------
// Rain: vertex A is the falling tip, B the tail above it.

ObjectHandle RainCreate(PrecipSystem&, const Vector3& centre) {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_LINE_SYSTEM;
    record.m_Flags = kRainObjectFlags;
    record.m_Pos = centre;
    return g_pEngine->CreateObject(&record);
}

void RainDestroy(PrecipSystem& system) {
    while (LineHandle line = g_pEngine->GetNextLine(system.m_hObject, nullptr))
        if (g_pEngine->RemoveLine(system.m_hObject, line) != RESULT_OK) break;
    system.m_Live = 0;
}

void RainUpdate(PrecipSystem& system, const Vector3& camera, const Vector3& lo, const Vector3& hi, int32_t target) {
    const float t = g_pEngine->GetFrameTime();
    // Points from tail to tip and grows with the scale: scale 1 gives -100 on y, a streak 100
    // units long.
    const Vector3 streak(0.0f, -kFallSpeed * system.m_Scale * 0.1f, 0.0f);
    const Vector3 fall(0.0f, -kFallSpeed * t, 0.0f);
    while (system.m_Live < target) {
        EngineLine line;
        // Both ends start at one point; the pass below sets the tail once the tip has moved.
        line.m_A.m_Pos = line.m_B.m_Pos = RandomPoint(lo, hi);
        line.m_A.m_Colour = line.m_B.m_Colour = system.m_Colour;
        if (!g_pEngine->AddLine(system.m_hObject, line)) break;
        ++system.m_Live;
    }
    for (LineHandle handle = g_pEngine->GetNextLine(system.m_hObject, nullptr); handle;) {
        const LineHandle next = g_pEngine->GetNextLine(system.m_hObject, handle);
        EngineLine line;
        if (g_pEngine->GetLine(system.m_hObject, handle, &line) != RESULT_OK) break;
        Vector3& a = line.m_A.m_Pos;
        a = a + fall;
        const bool surplus = system.m_Live > target;
        bool remove = false;
        // The tip may go one streak length below the box, so the line is recycled only when its
        // tail has reached the bottom too. With lo.y -100 and scale 1, that is at -200.
        if (a.y <= lo.y + streak.y) {
            remove = surplus;
            a.x = Between(lo.x, hi.x);
            a.z = Between(lo.z, hi.z);
            a.y = WrapDown(a.y, lo.y, hi.y);
        } else if (OutsideSideways(a, lo, hi)) {
            remove = surplus;
            a = RandomPoint(lo, hi);
        }
        if (remove) {
            if (g_pEngine->RemoveLine(system.m_hObject, handle) == RESULT_OK) --system.m_Live;
            handle = next;
            continue;
        }
        // Subtracting the downward streak puts the tail above the tip. It is set again after each
        // move, so a recycled line is not stretched between its old and new places.
        line.m_B.m_Pos = a - streak;
        if (system.m_TakeLight) {
            // The light is scaled by 1/255 to match the rain colour, which CreatePrecipSystem has
            // already scaled the same way.
            const Vector3 colour = LightAt(a) * (1.0f / 255.0f) + system.m_Colour;
            line.m_A.m_Colour = line.m_B.m_Colour = colour;
        }
        // Only the tip's alpha is written; the tail keeps the value GetLine returned. Halfway to
        // the reach the tip gets 0.5 * 0.3 = 0.15.
        line.m_A.m_Alpha = Fade(a, camera) * kRainAlpha;
        g_pEngine->SetLine(system.m_hObject, handle, line);
        handle = next;
    }
}

struct PrecipType {
    const char* name;
    ObjectHandle (*create)(PrecipSystem&, const Vector3& centre);
    PrecipUpdateFn update;
    PrecipDestroyFn destroy;
};

// CreatePrecipSystem indexes this by type, so the order of the rows must match the values of
// kPrecipSnow and kPrecipRain.
const PrecipType kPrecipTypes[] = {
    {"Snow", SnowCreate, SnowUpdate, SnowDestroy},
    {"Rain", RainCreate, RainUpdate, RainDestroy},
};

// Flakes or streaks for the clipped box, within what one system and all of
// them may keep (`others`: alive in the other systems).
int32_t TargetCount(const PrecipSystem& system, const Vector3& lo, const Vector3& hi, int32_t others) {
    // A 512-unit cube holds 8 cells, so density 50 at amount 1 asks for 400 before the caps.
    const double volume = static_cast<double>(hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    const double wanted = volume / kCellVolume * system.m_Density * g_Amount;
    int32_t cap = kMaxPrecipInAll - others;
    if (cap > kMaxPrecipPerSystem) cap = kMaxPrecipPerSystem;
    if (cap < 0) cap = 0;
    // Written as a negation so that NaN gives 0 as well.
    if (!(wanted > 0.0)) return 0;
    // Compared as a double before the cast, because a huge or infinite value would not fit an
    // int32_t.
    return wanted >= cap ? cap : static_cast<int32_t>(wanted);
}

// One axis of the volume clipped to the camera's box; false when nothing is left.
bool Clip(float min, float max, float boxMin, float boxMax, float* lo, float* hi) {
    // Without this, comparisons with NaN would be false and pick the box's own limits, as if the
    // volume had no bounds on this axis.
    if (std::isnan(min) || std::isnan(max)) return false;
    *lo = min > boxMin ? min : boxMin;
    *hi = max < boxMax ? max : boxMax;
    // Strict, so a flat overlap counts as none. The update handlers rely on hi being above lo,
    // since WrapDown divides by the difference.
    return *lo < *hi;
}

}  // namespace

PrecipSystem* CreatePrecipSystem(ObjectHandle volume, int32_t type, const Vector3& colour, float scale, float density,
                                 int32_t takeLight) {
    ClientSeamTracef("CreatePrecipSystem %d %d %g %g %g %g %g %d", volume ? 1 : 0, type, colour.x, colour.y, colour.z,
                     scale, density, takeLight);
    if (g_Count >= kMaxPrecipSystems) {
        // Printed once, then not again until the systems are cleared or reset.
        if (!g_MaxReported)
            g_pEngine->ConsolePrint("Maximum number of precipitation systems reached (%i)", kMaxPrecipSystems);
        g_MaxReported = true;
        return nullptr;
    }
    if (type != kPrecipSnow && type != kPrecipRain) {
        g_pEngine->ConsolePrint("Bad precipitation type received: %i", type);
        return nullptr;
    }
    if (!volume) return nullptr;
    const PrecipType& row = kPrecipTypes[type];
    // The slot is claimed only when g_Count goes up below. If the object can't be made, the next
    // call resets and uses the same slot.
    PrecipSystem& system = g_Systems[g_Count];
    system = PrecipSystem();
    system.m_pUpdate = row.update;
    system.m_pDestroy = row.destroy;
    UTIL_GetObjectExtents(volume, &system.m_Min, &system.m_Max);
    system.m_Colour = colour;
    system.m_Scale = scale;
    system.m_Density = density > 0.0f ? density : 0.0f;  // NaN too
    system.m_TakeLight = takeLight != 0;
    const Vector3 centre = (system.m_Min + system.m_Max) * 0.5f;
    system.m_hObject = row.create(system, centre);
    if (!system.m_hObject) return nullptr;
    ++g_Count;
    // Rain colours are kept as fractions, so 255 becomes 1. Snow keeps the given range, because
    // SnowUpdate adds the light unscaled.
    if (type == kPrecipRain) system.m_Colour = system.m_Colour * (1.0f / 255.0f);
    g_pEnginePhysics->SetObjectDims(system.m_hObject, (system.m_Max - system.m_Min) * 0.5f);
    // From world extents to offsets from the object at the centre: 100 to 300 has its centre at
    // 200 and becomes -100 to 100, with a half size of 100.
    system.m_Min = system.m_Min - centre;
    system.m_Max = system.m_Max - centre;
    return &system;
}

void UpdatePrecipSystems(const Vector3& cameraPos) {
    ClientSeamTrace("UpdatePrecipSystems");
    // Nothing is left to move at amount 0, because Console_Precip empties the systems when it sets
    // that.
    if (!(g_Amount > 0.0f)) return;
    const Vector3 reach(kPrecipCameraReach, kPrecipCameraReach, kPrecipCameraReach);
    int32_t alive = 0;
    for (int32_t i = 0; i < g_Count; ++i) alive += g_Systems[i].m_Live;
    for (int32_t i = 0; i < g_Count; ++i) {
        PrecipSystem& system = g_Systems[i];
        Vector3 pos;
        g_pEngine->GetObjectPos(system.m_hObject, &pos);
        g_SystemPos = pos;
        // The camera's box is moved into the system's own space, where m_Min, m_Max and the
        // particle positions are kept.
        const Vector3 boxMin = cameraPos - reach - pos, boxMax = cameraPos + reach - pos;
        const Vector3 camera = cameraPos - pos;
        Vector3 lo, hi;
        const bool overlaps = Clip(system.m_Min.x, system.m_Max.x, boxMin.x, boxMax.x, &lo.x, &hi.x) &&
                              Clip(system.m_Min.y, system.m_Max.y, boxMin.y, boxMax.y, &lo.y, &hi.y) &&
                              Clip(system.m_Min.z, system.m_Max.z, boxMin.z, boxMax.z, &lo.z, &hi.z);
        const int32_t others = alive - system.m_Live;
        if (!overlaps) {
            // Out of reach only the flakes or streaks go. The system and its object stay, and the
            // next update with an overlap fills it again.
            system.m_pDestroy(system);
        } else {
            system.m_pUpdate(system, camera, lo, hi, TargetCount(system, lo, hi, others));
        }
        // Keeps the total current for the systems after this one. With 500 alive and 200 of them
        // here, others is 300; if this one ends at 250, the next sees 550 in all.
        alive = others + system.m_Live;
    }
}

// Removes the engine objects and frees the slots, so pointers from CreatePrecipSystem must not be
// used afterwards. g_Amount is kept, so the console setting carries over to systems made later.
void ClearPrecipSystems() {
    ClientSeamTrace("ClearPrecipSystems");
    for (int32_t i = 0; i < g_Count; ++i) {
        if (g_Systems[i].m_hObject) g_pEngine->RemoveObject(g_Systems[i].m_hObject);
        g_Systems[i] = PrecipSystem();
    }
    g_Count = 0;
    g_MaxReported = false;
}

void Console_Precip(int argc, char** argv) {
    // argv[0] is the first argument, not the command's name; without one the current amount is
    // printed.
    if (argc < 1 || !argv || !argv[0]) {
        g_pEngine->ConsolePrint("precip = %.2f", g_Amount);
        return;
    }
    char* end = nullptr;
    const float amount = std::strtof(argv[0], &end);
    g_Amount = end != argv[0] && amount > 0.0f ? amount : 0.0f;  // NaN and text give 0
    // UpdatePrecipSystems returns early at 0, so what is already falling has to be removed here or
    // it would hang still in the air.
    if (g_Amount == 0.0f)
        for (int32_t i = 0; i < g_Count; ++i) g_Systems[i].m_pDestroy(g_Systems[i]);
}

int32_t PrecipSystemCount() { return g_Count; }
PrecipSystem* GetPrecipSystem(int32_t index) { return index >= 0 && index < g_Count ? &g_Systems[index] : nullptr; }
float PrecipAmount() { return g_Amount; }

// Resets the variables only, g_Amount included, and makes no engine calls; removing the objects is
// the work of ClearPrecipSystems.
void ResetPrecipState() {
    for (PrecipSystem& system : g_Systems) system = PrecipSystem();
    g_Count = 0;
    g_MaxReported = false;
    g_Amount = 1.0f;
    g_SystemPos = Vector3();
}
