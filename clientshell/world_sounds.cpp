/*
 * Runs the client's in-world sound on top of the sound manager: rate limits, wall occlusion,
 * delayed sounds, area ambience with reverb, vehicle loops and placed speakers. State sits in
 * module-level variables, and the elapsed milliseconds passed to the update functions drive
 * countdowns and fades. The listener position kept by the sound manager is the shared input for
 * occlusion, distance delays and a vehicle's nearest point. Riding a vehicle moves that listener
 * and holds the reverb at environment 0 until the ride ends. Speakers come from a growing pool,
 * while a fixed table gives some of them the index that outside calls use.
 */
#include "clientshell/world_sounds.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_manager.h"
#include "clientshell/sound_sets.h"
#include "common/engine_binding.h"
#include "common/surface_table.h"
#include "common/util.h"

namespace {

constexpr const char* kSource = "clientshell\\KnSound";
constexpr const char* kOwner = "client";
const Vector3 kSpeakerFarPoint(10000000.0f, 10000000.0f, 10000000.0f);
const Vector3 kVehicleFarPoint(-10000000.0f, 10000000.0f, 10000000.0f);

// ---------------------------------------------------------------------------
// Rate limits

uint32_t g_LastPlay[RATE_KIND_COUNT] = {};

// ---------------------------------------------------------------------------
// Delayed queue

struct DelayedEntry {
    // The queue keeps only the pointer and takes no hold on the file cache, so the sound data must
    // stay loaded until the entry has played or been cleared.
    const void* file = nullptr;
    Vector3 position;
    bool loop = false;
    int32_t priority = 0;
    float pitch = 1.0f;
    int32_t volume = 0;
    float maxDistance = 0.0f, minDistance = 0.0f, obstruction = 0.0f;
    // Milliseconds left; the entry plays in the first Update that brings this to zero or below.
    int32_t countdown = 0;
    bool active = false;
    // Set when the sound was queued without a position; Update then passes null to Play3D in place
    // of the stored point.
    bool relative = false;
};
DelayedEntry g_Delayed[DelayedSoundQueue::kEntries];

// The entry is not reserved here: it stays free until the caller writes it with active set. With
// every entry taken the answer is null and the callers drop the new sound.
DelayedEntry* FreeDelayedEntry() {
    for (DelayedEntry& entry : g_Delayed)
        if (!entry.active) return &entry;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Environments

SoundEnvAmbience g_Envs[kSoundEnvCount];
int32_t g_EnvCount = 0;
// Index of the environment whose reverb was applied last, which is 0 during a ride. An environment
// that goes idle compares itself with this to know whether the reverb must be handed on.
int32_t g_CurrentReverb = 0;
// Milliseconds of combat noise left, -1 when there is none.
int32_t g_CombatTimer = -1;

// ---------------------------------------------------------------------------
// Vehicles

VehicleSound* g_pVehicles = nullptr;
int32_t g_NextVehicleKey = 0;
VehicleSound* g_pRidden = nullptr;
// Kept in step with g_pRidden; ApplySoundEnvReverb reads it to hold the reverb at environment 0
// during a ride.
bool g_bListenerOnVehicle = false;

// ---------------------------------------------------------------------------
// Speakers

SpeakerSound* g_pSpeakerPool = nullptr;
// Ties a speaker's index to its pooled emitter and to the name node that supplied its first file.
struct SpeakerSlot {
    SpeakerSound* emitter = nullptr;
    SoundName* name = nullptr;
};
SpeakerSlot g_Speakers[kMaxSpeakers];
int32_t g_SpeakerCount = 0;
SoundNameList g_SpeakerNames;
// The names are kept until the world is left; the server's triggers may name
// any file, so past this many a new name is not taken.
constexpr int32_t kMaxSpeakerNames = 256;

// The kept node of that name, else a new one while the list has room; none when full.
SoundName* FindSpeakerName(const char* name) {
    // Once the loop has run to the end, count is the length of the whole list. Names added by
    // KnSound_AddSpeaker count too, since they share it, though that function does not apply the
    // limit.
    int32_t count = 0;
    for (SoundName* node = g_SpeakerNames.m_pHead; node; node = node->m_pNext, ++count)
        if (strcasecmp(node->m_Name, name) == 0) return node;
    if (count < kMaxSpeakerNames) return FindOrAddSoundName(g_SpeakerNames, name);
    if (g_pEngine) g_pEngine->ConsolePrint("Speaker sound \"%s\" not played: too many speaker sounds in this world\n", name);
    return nullptr;
}

// The local player's life state, for the ridden-vehicle listener; 0 without one.
int32_t LocalPlayerLifeState() {
    const PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    return player ? player->GetLifeState() : 0;
}

// The highest-numbered environment that is not idle, else 0.
int32_t HighestActiveEnv() {
    // Stops before 0: environment 0 is the fallback whether it is active or not.
    for (int32_t i = g_EnvCount - 1; i > 0; --i)
        if (g_Envs[i].m_State != 0) return i;
    return 0;
}

// V(x): the 2-D level applied twice; the sample applies the master volume.
int32_t AmbienceVolume(float x) {
    // With the level at 127 a value of 127 stays 127; with the level at 64 it becomes 64 and then
    // 64 * 64 / 127 = 32, so lowering the level is felt twice.
    const int32_t level = g_SoundLevels[VOL_2D];
    return level * (level * SoundTrunc(x) / 127) / 127;
}

// Picks from minimum up to but not including maximum: 1000 and 3000 give 1000 to 2999. Equal or
// reversed bounds return the minimum, which also keeps the remainder below from dividing by zero.
// The span is taken in 64 bits so that far-apart bounds do not overflow.
int32_t RandomDelay(int32_t minimum, int32_t maximum) {
    if (minimum >= maximum) return minimum;
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maximum) - minimum);
    return static_cast<int32_t>(minimum + static_cast<int64_t>(UTIL_Random() % span));
}

// Seconds to whole milliseconds: none below zero, and a delay too long for the
// count held at its top (read as no delay, it would play at every frame).
int32_t DelayMs(float seconds) {
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (!(seconds > 0.0f)) return 0;
    const float ms = seconds * 1000.0f;
    // INT32_MAX has no exact float, so the test is against 2^31, the first value the cast below
    // could not hold.
    if (ms >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(ms);
}

// Shared between IsSoundPathBlocked and its polygon filter through the query's user pointer.
struct BlockingCount {
    int32_t hits = 0;
    int32_t wanted = 1;
};

// Counts the polygons whose surface blocks sound; stops after the wanted number.
bool CountBlockingPoly(PolyHandle poly, void* user) {
    auto* count = static_cast<BlockingCount*>(user);
    // A polygon without a known surface, or with a blocking value of zero or less, does not count
    // as a wall.
    const SurfaceInfo* surface = FindSurface(g_pEngine->GetSurfaceFlags(poly));
    if (!surface || !(surface->m_BlockingValue > 0.0f)) return false;
    return ++count->hits >= count->wanted;
}

// Answers false for every object and touches no count, so the blocking result comes from polygons
// alone.
bool PassObjects(ObjectHandle, void*) { return false; }

}  // namespace

// ---------------------------------------------------------------------------
// Rate limits

bool SoundKindReady(int32_t kind, uint32_t interval) {
    // The unsigned subtraction stays right when the millisecond clock wraps: a last play at
    // 0xFFFFFFF0 and a clock of 0x10 give 32. The time passed must exceed the interval, so exactly
    // the interval is still too soon. The kind is range-checked before it indexes the table.
    return kind >= 0 && kind < RATE_KIND_COUNT && AIL_ms_count() - g_LastPlay[kind] > interval;
}

// Asking claims the turn: a yes stamps the time, so call it only when the sound will be played,
// and use SoundKindReady just to look. A refusal leaves the stamp alone, so repeated attempts do
// not push the next play further away.
bool CanPlaySoundKind(int32_t kind, uint32_t interval) {
    if (!SoundKindReady(kind, interval)) return false;
    g_LastPlay[kind] = AIL_ms_count();
    return true;
}

void ResetSoundRateLimits() { std::fill(std::begin(g_LastPlay), std::end(g_LastPlay), 0u); }

// ---------------------------------------------------------------------------
// Occlusion

bool IsSoundPathBlocked(const Vector3& point, int32_t hits, bool allObjects) {
    // Zero wanted hits must leave here, since the final comparison would otherwise call an open
    // path blocked.
    if (!g_pEngine || hits <= 0) return false;
    BlockingCount count;
    count.wanted = hits;
    SegmentQuery query;
    query.m_From = g_pSoundManager->m_ListenerPos;
    query.m_To = point;
    query.m_Flags = allObjects ? 7u : 6u;
    query.m_FilterFn = &PassObjects;
    query.m_PolyFilterFn = &CountBlockingPoly;
    query.m_pUserData = &count;
    SegmentHit hit;
    g_pEngine->IntersectSegment(query, &hit);
    // The answer comes from the filter's count; the segment hit itself is not looked at.
    return count.hits >= count.wanted;
}

// Straight above or below the listener the slope term is 1; at the listener 0.
void ComputeSoundOcclusion(const Vector3& point, int32_t* volume, float* obstruction) {
    // An open path leaves both outputs as the caller set them, so they need sensible values
    // beforehand.
    if (!IsSoundPathBlocked(point, 1, true)) return;
    const Vector3 d = point - g_pSoundManager->m_ListenerPos;
    const float flat = std::fabs(d.x) + std::fabs(d.z);
    // A tenth of the height over the flat distance: a point as far up as it is away gives 0.1.
    // Without flat distance the division is impossible, so that case is chosen apart.
    const float slope = flat > 0.0f ? std::fabs(d.y) / flat * 0.1f : (std::fabs(d.y) > 0.0f ? 1.0f : 0.0f);
    // Straight overhead b is 1: the obstruction becomes 0.96 and a volume of 100 drops to 33. At
    // the listener's height and 4000 units away b is about 0.5, which roughly halves the volume.
    const float b = std::min(1.0f, slope + std::sqrt(d.Dot(d)) * 0.000125f);
    *obstruction = 0.75f + 0.21f * b;
    *volume = SoundTrunc(static_cast<float>(*volume) / (2.0f * b + 1.0f));
}

// Projects the point on the line and clamps to the ends. From (0,0,0) to (10,0,0) with the point
// (4,3,0), t is 40 / 100 = 0.4 and the answer is (4,0,0); a point past x = 10 gives b.
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& point) {
    const Vector3 ab = b - a;
    const float length = ab.Dot(ab);
    // This is the squared length; both ends at one place would divide by zero, and either end is
    // then the answer.
    if (!(length > 0.0f)) return a;
    const float t = std::clamp((point - a).Dot(ab) / length, 0.0f, 1.0f);
    return a + ab * t;
}

// ---------------------------------------------------------------------------
// Delayed queue

// While the game is paused nothing is queued: as a sound played at once, it
// goes unheard instead of bursting out with the others on resume.
void DelayedSoundQueue::AddByDistance(const void* file, const Vector3* position, bool loop, int32_t priority,
                                      float pitch, int32_t volume, float maxDistance, float minDistance,
                                      float obstruction) {
    if (g_pSoundManager->Paused()) return;
    // Without a position there is no distance to wait for, so the sound plays at once and takes no
    // entry.
    if (!position) {
        g_pSoundManager->Play3D(file, nullptr, loop, priority, pitch, ScaleByLevel(volume, VOL_3D), maxDistance,
                                minDistance, obstruction);
        return;
    }
    DelayedEntry* entry = FreeDelayedEntry();
    if (!entry) return;
    const float distance = g_pSoundManager->DistanceToListener(*position);
    // The range is tested when the sound is queued, not when it plays. Within range the wait is
    // about 63 ms for 1000 units, and a sound at the listener waits only for the next Update.
    if (distance > maxDistance) return;
    *entry = DelayedEntry{file, *position, loop, priority, pitch, volume, maxDistance, minDistance, obstruction,
                          SoundTrunc(distance * 0.0635f), true, false};
}

void DelayedSoundQueue::Add(int32_t delay, const void* file, const Vector3* position, bool loop, int32_t priority,
                            float pitch, int32_t volume, float maxDistance, float minDistance, float obstruction) {
    if (g_pSoundManager->Paused()) return;
    DelayedEntry* entry = FreeDelayedEntry();
    if (!entry) return;
    *entry = DelayedEntry{file,        position ? *position : Vector3(), loop,  priority, pitch, volume,
                          maxDistance, minDistance,                      obstruction, delay, true,  !position};
}

// Callers pass volumes already scaled by the 3-D level: a delayed sound is scaled twice.
void DelayedSoundQueue::Update(int32_t elapsed) {
    for (DelayedEntry& entry : g_Delayed) {
        if (!entry.active) continue;
        entry.countdown -= elapsed;
        if (entry.countdown > 0) continue;
        // The entry is freed before the play call, but its fields stay valid for that call because
        // nothing overwrites them in between.
        entry.active = false;
        g_pSoundManager->Play3D(entry.file, entry.relative ? nullptr : &entry.position, entry.loop, entry.priority,
                                entry.pitch, ScaleByLevel(entry.volume, VOL_3D), entry.maxDistance, entry.minDistance,
                                entry.obstruction);
    }
}

void DelayedSoundQueue::Clear() {
    for (DelayedEntry& entry : g_Delayed) entry = DelayedEntry();
}

int32_t DelayedSoundQueue::ActiveCount() {
    return static_cast<int32_t>(
        std::count_if(std::begin(g_Delayed), std::end(g_Delayed), [](const DelayedEntry& e) { return e.active; }));
}

// With the same file queued more than once the lowest entry answers, which need not be the one due
// first; -1 means the file is not waiting.
int32_t DelayedSoundQueue::CountdownOf(const void* file) {
    for (const DelayedEntry& entry : g_Delayed)
        if (entry.active && entry.file == file) return entry.countdown;
    return -1;
}

// ---------------------------------------------------------------------------
// Environments

int32_t AddSoundEnv(int32_t roomType, float effectVolume, const char* ambientFile, const char* busyFile, float volume,
                    float fadeTime, float airDensity) {
    // The returned index is what EnterSoundEnv takes, and -1 means the table is full. The first
    // environment added gets index 0 and so serves as the fallback for reverb.
    if (g_EnvCount >= kSoundEnvCount) return -1;
    SoundEnvAmbience& env = g_Envs[g_EnvCount];
    env = SoundEnvAmbience();
    env.m_RoomType = roomType;
    env.m_EffectVolume = effectVolume;
    env.m_pAmbientFile = ambientFile && ambientFile[0] ? SoundFileCache::Load("kestrane\\", ambientFile) : nullptr;
    env.m_pBusyFile = busyFile && busyFile[0] ? SoundFileCache::Load("kestrane\\", busyFile) : nullptr;
    // A world's volume outside 0-1 is held to it: the loops stay within the library's 0-127.
    env.m_Volume = (volume > 0.0f ? std::min(volume, 1.0f) : 0.0f) * 127.0f;
    // Seconds become milliseconds, and zero or less becomes two seconds. The result is above zero,
    // as Update divides by it.
    env.m_FadeTime = fadeTime > 0.0f ? fadeTime * 1000.0f : 2000.0f;
    env.m_AirAbsorption = -airDensity;
    return g_EnvCount++;
}

int32_t KnSound_AddSoundEnv(int32_t roomType, float effectVolume, const char* ambientFile, const char* busyFile,
                            float volume, float fadeTime, float airDensity) {
    return AddSoundEnv(roomType, effectVolume, ambientFile, busyFile, volume, fadeTime, airDensity);
}

// The index comes from the world's volume records: one outside the count is ignored.
void EnterSoundEnv(int32_t index) {
    if (index >= 0 && index < g_EnvCount) g_Envs[index].Enter(true);
}

void KnSound_EnterSoundEnv(int32_t soundEnvIndex) { EnterSoundEnv(soundEnvIndex); }

// An index out of range becomes 0, and so does any index during a ride. The wanted environment is
// not remembered in that case: the end of the ride asks HighestActiveEnv again.
void ApplySoundEnvReverb(int32_t index) {
    if (g_bListenerOnVehicle || index < 0 || index >= g_EnvCount) index = 0;
    g_CurrentReverb = index;
    if (g_EnvCount == 0) return;
    const SoundEnvAmbience& env = g_Envs[index];
    g_pSoundManager->SetRoomType(env.m_RoomType);
    g_pSoundManager->SetEffectVolume(env.m_EffectVolume);
    g_pSoundManager->SetAirAbsorption(env.m_AirAbsorption);
}

// States: 0 is idle, 1 is inside and fading in, 2 is fading out. Entering from idle takes the
// samples and starts one loop. Entering again while inside only resets the time inside, so this
// can be called every frame without applying the reverb anew.
void SoundEnvAmbience::Enter(bool inside) {
    const bool idle = m_State == 0;
    if (idle) {
        const void* files[2] = {m_pAmbientFile, m_pBusyFile};
        Sample2D** samples[2] = {&m_pAmbient, &m_pBusySample};
        for (int i = 0; i < 2; ++i) {
            // A loop without a file, or one that already holds its sample, is passed over.
            if (!files[i] || *samples[i]) continue;
            *samples[i] = g_pSoundManager->AllocSample2D();
            if (*samples[i]) (*samples[i])->Load(files[i], 1, true, 1.0f);
        }
        // During combat the busy loop starts first if there is one. The other loop is started by
        // the next Update, which starts whichever it finds not playing.
        Sample2D* first = g_CombatTimer >= 0 && m_pBusySample ? m_pBusySample : m_pAmbient;
        if (first) first->Start();
    }
    // The index comes from the object's place in g_Envs, so this works only for elements of that
    // array.
    const int32_t index = static_cast<int32_t>(this - g_Envs);
    // Must run before the state changes below, because it tells a new or renewed entry from one
    // that is merely continuing.
    if (idle || (m_State == 2 && inside)) ApplySoundEnvReverb(index);
    if (inside) {
        m_State = 1;
        m_TimeInside = 0;
    } else {
        m_State = 2;
    }
}

// Stops the samples and marks them free for other use. The files stay loaded, so a later Enter can
// take samples again; ClearSoundEnvs is what lets the files go.
void SoundEnvAmbience::Release() {
    for (Sample2D** sample : {&m_pAmbient, &m_pBusySample}) {
        if (!*sample) continue;
        (*sample)->Stop();
        (*sample)->m_Free = true;
        *sample = nullptr;
    }
}

// Moves the combat share and the fade forward, then sets both loop volumes from them. Fading out
// ends in idle with the samples returned.
void SoundEnvAmbience::Update(int32_t elapsed) {
    if (m_State == 0) return;
    const float ms = static_cast<float>(elapsed);
    // Combat noise starts the timer at 8000. For the first 800 ms the busy share climbs by 0.002
    // per ms, reaching full in 500 ms; after that it sinks by 0.0002 per ms, five seconds from
    // full to none. Switching combat off drops it to 0 at once.
    if (g_CombatTimer < 0)
        m_Busy = 0.0f;
    else if (g_CombatTimer > 7200)
        m_Busy = std::min(1.0f, m_Busy + ms * 0.002f);
    else
        m_Busy = std::max(0.0f, m_Busy - ms * 0.0002f);
    m_TimeInside += elapsed;
    const bool hasLoops = m_pAmbientFile || m_pBusyFile;
    if (m_State == 1) {
        m_Fade = std::min(1.0f, m_Fade + ms / m_FadeTime);
    } else {
        m_Fade -= ms / m_FadeTime;
        // Without loops there is nothing to fade, so the environment goes idle at the first update
        // after it has been left.
        if (m_Fade <= 0.0f || !hasLoops) {
            m_Fade = 0.0f;
            Release();
            m_State = 0;
            // The state must already be 0 here, or HighestActiveEnv could answer with this same
            // environment.
            if (g_CurrentReverb == static_cast<int32_t>(this - g_Envs)) ApplySoundEnvReverb(HighestActiveEnv());
            return;
        }
    }
    if (m_State == 1 || m_Fade > 0.0f) {
        if (m_pBusySample) {
            if (!m_pBusySample->IsPlaying()) m_pBusySample->Start();
            m_pBusySample->SetVolume(AmbienceVolume(m_Volume * m_Fade * m_Busy), 64);
        }
        if (m_pAmbient) {
            if (!m_pAmbient->IsPlaying()) m_pAmbient->Start();
            // With a busy file the two loops cross-fade: a busy share of 0.25 leaves the ambient
            // loop 0.75. Without one the ambient loop keeps its full volume through combat.
            const float share = m_pBusyFile ? 1.0f - m_Busy : 1.0f;
            m_pAmbient->SetVolume(AmbienceVolume(m_Volume * m_Fade * share), 64);
        }
    }
    // Nothing reports leaving: an environment not entered again for 500 ms is taken as left and
    // fades out. Callers must therefore keep calling Enter while the listener is inside.
    if (m_State == 1 && m_TimeInside > 499) m_State = 2;
}

// The timer is lowered before the environments read it, so all of them work from the same value in
// a frame.
void UpdateSoundEnvs(int32_t elapsed) {
    if (g_CombatTimer >= 0) g_CombatTimer -= elapsed;
    for (int32_t i = 0; i < g_EnvCount; ++i) g_Envs[i].Update(elapsed);
    // Left at 0, the timer would still count as combat in Enter, which tests for zero or more.
    if (g_CombatTimer <= 0) g_CombatTimer = -1;
}

void SetCombatNoise(bool on) { g_CombatTimer = on ? 8000 : -1; }

// Each sample is stopped before the file it plays is released; resetting the entry then drops the
// stale pointers.
void ClearSoundEnvs() {
    for (int32_t i = 0; i < g_EnvCount; ++i) {
        SoundEnvAmbience& env = g_Envs[i];
        env.Release();
        SoundFileCache::Release(env.m_pAmbientFile);
        SoundFileCache::Release(env.m_pBusyFile);
        env = SoundEnvAmbience();
    }
    g_EnvCount = 0;
    g_CurrentReverb = 0;
    g_CombatTimer = -1;
}

int32_t SoundEnvCount() { return g_EnvCount; }
SoundEnvAmbience* SoundEnv(int32_t index) { return index >= 0 && index < g_EnvCount ? &g_Envs[index] : nullptr; }
int32_t CurrentReverbEnv() { return g_CurrentReverb; }
int32_t CombatNoiseTimer() { return g_CombatTimer; }

// ---------------------------------------------------------------------------
// Vehicles

void VehicleSound::Init(const char* name, float radius, bool twoPoints, bool audible) {
    // Keys rise by one per Init and are not reused until ClearVehicleSounds starts again from 0.
    m_Key = g_NextVehicleKey++;
    m_TwoPoints = twoPoints;
    m_Silenced = !audible;
    if (m_pLoop) return;
    m_pFile = name && name[0] ? SoundFileCache::Load("kestrane\\", name) : nullptr;
    m_pLoop = new LoopingSound;
    // Starts at a point far from any likely listener until Update knows the vehicle's place. The
    // near distance is 1/128 of the radius: a radius of 1280 gives 10.
    m_pLoop->Start(m_pFile, radius / 128.0f, radius, g_SoundLevels[VOL_3D], &kVehicleFarPoint, 1.0f, true);
    m_pLoop->SetTrackVelocity(true);
    // Hidden from the start: silent as one hidden later, until shown.
    if (m_Silenced) m_pLoop->Stop();
}

void VehicleSound::Attach(ObjectHandle object, const Vector3& offset) {
    m_hObject = object;
    m_Offset = offset;
    SetAttached(true);
}

// Only the change to silenced stops the loop. Showing it again starts nothing here; Update, which
// skips a silenced vehicle, takes up placing the loop at its next call.
void VehicleSound::SetSilenced(bool silenced) {
    if (silenced && !m_Silenced && m_pLoop) m_pLoop->Stop();
    m_Silenced = silenced;
}

void VehicleSound::SetAttached(bool attached) {
    if (!attached && m_Attached && m_pLoop) m_pLoop->Stop();
    m_Attached = attached;
}

// Heard from the vehicle's nearest point, muffled over a second behind walls.
void VehicleSound::Update(int32_t elapsed) {
    if (!m_Attached || m_Silenced || !m_pLoop || !g_pEngine) return;
    Vector3 position;
    if (g_pEngine->GetObjectPos(m_hObject, &position) != RESULT_OK) return;
    // The offset is applied both ways from the vehicle's position, and the sound sits at the point
    // of that line closest to the listener.
    if (m_TwoPoints)
        position = ClosestPointOnSegment(position + m_Offset, position - m_Offset, g_pSoundManager->m_ListenerPos);
    // The ridden vehicle is not tested for walls, so it is never muffled from within.
    m_Blocked = g_pRidden != this && IsSoundPathBlocked(position, 1, false);
    // Full muffling takes 1000 ms of elapsed time, and so does clearing it.
    const float step = static_cast<float>(elapsed) * 0.001f;
    m_Occlusion = m_Blocked ? std::min(1.0f, m_Occlusion + step) : std::max(0.0f, m_Occlusion - step);
    m_pLoop->SetPosition(&position);
    m_pLoop->UpdateRange();
    // The loop may hold no sample at the moment; the occlusion above keeps moving regardless, so
    // the right volume is ready when it gets one.
    if (Sample3D* slot = m_pLoop->m_pSample) {
        // Before the 3-D level is applied the volume runs from 127 in the open to 47 fully
        // muffled; halfway is 87.
        slot->SetVolume(ScaleByLevel(127 - SoundTrunc(m_Occlusion * 80.0f), VOL_3D));
        // With m_EAX set the obstruction follows the gradual occlusion; otherwise it jumps between
        // 0 and 0.75 as the path is blocked or cleared.
        slot->SetObstruction(g_pSoundManager->m_EAX.load() ? m_Occlusion * 0.75f : (m_Blocked ? 0.75f : 0.0f));
    }
}

VehicleSound* FindVehicleSoundByKey(int32_t key) {
    for (VehicleSound* v = g_pVehicles; v; v = v->m_pNext)
        if (v->m_Key == key) return v;
    return nullptr;
}

VehicleSound* FindVehicleSoundByObject(ObjectHandle object) {
    // A null handle finds nothing, so sounds not bound to an object cannot be matched by it.
    for (VehicleSound* v = g_pVehicles; v && object; v = v->m_pNext)
        if (v->m_hObject == object) return v;
    return nullptr;
}

void UpdateVehicleSounds(int32_t elapsed) {
    for (VehicleSound* v = g_pVehicles; v; v = v->m_pNext) v->Update(elapsed);
    // A null object does not mean leaving the vehicle: it is the per-frame check that either
    // carries the listener along with the ridden vehicle or ends the ride. It runs after the
    // updates so that it sees this frame's vehicles.
    SetListenerVehicle(nullptr);
}

VehicleSound* RiddenVehicle() { return g_pRidden; }

// With an object this starts a ride on the vehicle bound to it, and an object without a vehicle
// sound changes nothing. With null it continues or ends the present ride, depending on the
// player's life state and on whether the vehicle is still attached and found.
void SetListenerVehicle(ObjectHandle object) {
    if (object) {
        VehicleSound* vehicle = FindVehicleSoundByObject(object);
        if (!vehicle) return;
        // Moving straight to another vehicle: the one left behind is heard moving again.
        if (g_pRidden && g_pRidden != vehicle && g_pRidden->m_pLoop) g_pRidden->m_pLoop->SetTrackVelocity(true);
        g_pRidden = vehicle;
        g_bListenerOnVehicle = true;
        if (vehicle->m_pLoop) vehicle->m_pLoop->SetTrackVelocity(false);
        ApplySoundEnvReverb(0);
        Vector3 position;
        if (g_pEngine && g_pEngine->GetObjectPos(object, &position) == RESULT_OK)
            g_pSoundManager->SetListener(position, g_SoundListenerYaw);
        return;
    }
    if (!g_pRidden) return;
    const int32_t state = LocalPlayerLifeState();
    // A ridden vehicle whose object is gone ends the ride: the listener would
    // stay frozen at its last place until the life state changed.
    if ((state == 6 || state == 10 || state == 11) && g_pRidden->m_Attached) {
        Vector3 position;
        if (g_pEngine && g_pEngine->GetObjectPos(g_pRidden->m_hObject, &position) == RESULT_OK) {
            g_pSoundManager->SetListener(position, g_SoundListenerYaw);
            // The listener has just moved, so the loop is placed again; zero elapsed time keeps
            // the muffling from advancing twice in one frame.
            g_pRidden->Update(0);
        }
        return;
    }
    // Must be cleared before the reverb is applied below, which would otherwise be forced to
    // environment 0.
    g_bListenerOnVehicle = false;
    VehicleSound* ridden = g_pRidden;
    g_pRidden = nullptr;
    ApplySoundEnvReverb(HighestActiveEnv());
    // Puts the listener back at the place kept apart from the ride, in g_SoundListenerPos.
    g_pSoundManager->SetListener(g_SoundListenerPos, g_SoundListenerYaw);
    if (ridden->m_pLoop) ridden->m_pLoop->SetTrackVelocity(true);
}

// Forgets the ride first, so that nothing points at a deleted vehicle. For each vehicle the loop
// ends before its file is released. Keys begin again at 0, so an old key may name a different
// vehicle afterwards.
void ClearVehicleSounds() {
    g_pRidden = nullptr;
    g_bListenerOnVehicle = false;
    while (g_pVehicles) {
        VehicleSound* v = g_pVehicles;
        g_pVehicles = v->m_pNext;
        if (v->m_pLoop) {
            v->m_pLoop->Stop();
            delete v->m_pLoop;
        }
        SoundFileCache::Release(v->m_pFile);
        delete v;
    }
    g_NextVehicleKey = 0;
}

int32_t KnSound_AddVehicleSound(const char* name, float radius, bool twoPoints, bool audible) {
    auto* vehicle = new VehicleSound;
    vehicle->Init(name, radius, twoPoints, audible);
    vehicle->m_pNext = g_pVehicles;
    g_pVehicles = vehicle;
    return vehicle->m_Key;
}

void KnSound_AttachVehicleSound(int32_t key, ObjectHandle object, const Vector3& offset) {
    if (VehicleSound* vehicle = FindVehicleSoundByKey(key)) vehicle->Attach(object, offset);
}

void KnSound_SetVehicleSoundSilenced(int32_t key, bool silenced) {
    if (VehicleSound* vehicle = FindVehicleSoundByKey(key)) vehicle->SetSilenced(silenced);
}

// Every sound bound to the object goes: one left would loop on at a handle that is gone.
void KnSound_StopVehicleSound(ObjectHandle object) {
    while (VehicleSound* vehicle = FindVehicleSoundByObject(object)) {
        vehicle->SetAttached(false);
        // Unbinding is what ends this loop, as the search would otherwise find the same vehicle
        // again. The sound itself stays in the list, with its key, until ClearVehicleSounds.
        vehicle->m_hObject = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Speakers

SpeakerSound::SpeakerSound() : m_Position(kSpeakerFarPoint) {}

void SpeakerSound::FreeLoop() {
    if (!m_pLoop) return;
    m_pLoop->Stop();
    delete m_pLoop;
    m_pLoop = nullptr;
}

// The file stays in the speakers' name list until the world is left: an
// earlier line from it may still be playing. A name too long for the list, or
// a new one when the list is full, plays nothing.
void SpeakerSound::ReplaceFile(const char* fileName) {
    // No name keeps the present file. A replacement lasts: a later trigger without a name plays
    // the file put in last, not the one from setup.
    if (!fileName || !fileName[0]) return;
    m_pFile = std::strlen(fileName) < SoundName::kNameSize ? SoundNameFile(FindSpeakerName(fileName), "kestrane\\")
                                                            : nullptr;
}

void SpeakerSound::Arm() { m_Countdown = RandomDelay(m_MinDelay, m_MaxDelay); }

// A loop takes its slot again in range (after being off, out of range or
// stolen) at a fixed volume: it is held at the speaker's volume by the 3-D level.
void SpeakerSound::PlaceLoop(const Vector3* position) {
    m_pLoop->SetPosition(position);
    m_pLoop->UpdateRange();
    if (m_pLoop->m_pSample) m_pLoop->m_pSample->SetVolume(ScaleByLevel(m_Volume, VOL_3D));
}

// An id without a row leaves the speaker unchanged.
void SpeakerSound::SetGameSound(int32_t id, int32_t mode) {
    const GameSoundRow* row = GameSound(id);
    if (!row) return;
    m_GameSound = id;
    Setup(row->m_pFile, row->m_Volume, row->m_MinDistance, row->m_MaxDistance, mode);
}

// Puts the speaker at the far point, so the real position must be set after this call.
void SpeakerSound::Setup(const void* file, int32_t volume, float minDistance, float maxDistance, int32_t mode) {
    m_Position = kSpeakerFarPoint;
    m_pFile = file;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_Mode = mode;
    // Speakers are set up while a loading world's sounds are off: the volume is
    // kept as given and takes the 3-D level when it plays.
    m_Volume = std::clamp(volume, 0, 127);
    if (mode == SPEAKER_LOOP) {
        // A speaker may be set up more than once, and the earlier loop would be lost still
        // playing.
        FreeLoop();
        m_pLoop = new LoopingSound;
        m_pLoop->Start(m_pFile, m_MinDistance, m_MaxDistance, ScaleByLevel(m_Volume, VOL_3D), &kSpeakerFarPoint, 1.0f,
                       true);
    }
}

void SpeakerSound::SetRetrigDelay(float minimum, float maximum) {
    // Delays are in seconds, and at least one must reach a hundredth for either to be taken.
    // Without them a periodic speaker would fire at every update, so it becomes a one-shot.
    if (minimum >= 0.01f || maximum >= 0.01f) {
        m_MinDelay = DelayMs(minimum);
        m_MaxDelay = DelayMs(maximum);
        // Parks the countdown at 10,000 seconds; SetOff(false) replaces it with a real delay.
        m_Countdown = 10000000;
    } else if (m_Mode == SPEAKER_PERIODIC) {
        m_Mode = SPEAKER_ONE_SHOT;
    }
}

// Acts only on a change and on a speaker in use. Turning on starts no sound by itself: a loop is
// picked up again by Move, a periodic speaker waits out a fresh random delay, and the other modes
// wait for Trigger.
void SpeakerSound::SetOff(bool off) {
    if (off == m_Off || !m_InUse) return;
    m_Off = off;
    if (off) {
        if (m_Mode == SPEAKER_LOOP && m_pLoop) m_pLoop->Stop();
        if (m_Mode == SPEAKER_PERIODIC) m_Countdown = 10000000;
        if (m_Mode == SPEAKER_OVERRIDABLE) {
            FreeLoop();
            m_GameSound = -1;
        }
    } else if (m_Mode == SPEAKER_PERIODIC) {
        Arm();
    }
}

// Plays the speaker in the way its mode asks. Only the one-shot and overridable modes use the file
// name; the loop and periodic modes ignore it.
void SpeakerSound::Trigger(const Vector3* position, const char* fileName) {
    switch (m_Mode) {
        case SPEAKER_LOOP:
            if (!m_pLoop) return;
            if (position) {
                m_Position = *position;
                PlaceLoop(position);
            } else {
                // A loop without a position follows the listener. From then on Move leaves it
                // alone, until AllocSpeaker clears the flag for a new user.
                m_ListenerBound = true;
                m_pLoop->SetPosition(nullptr);
            }
            return;
        case SPEAKER_ONE_SHOT:
            if (position) m_Position = *position;
            ReplaceFile(fileName);
            g_pSoundManager->Play3D(m_pFile, &m_Position, false, 100, 1.0f, ScaleByLevel(m_Volume, VOL_3D),
                                    m_MaxDistance, m_MinDistance, 0.0f);
            return;
        case SPEAKER_PERIODIC:
            if (position) m_Position = *position;
            g_pSoundManager->Play3D(m_pFile, &m_Position, false, 100, 1.0f, ScaleByLevel(m_Volume, VOL_3D),
                                    m_MaxDistance, m_MinDistance, 0.0f);
            Arm();
            return;
        case SPEAKER_OVERRIDABLE:
            ReplaceFile(fileName);
            // The line now playing is cut off: an overridable speaker has one loop object, made
            // anew for each trigger.
            FreeLoop();
            m_pLoop = new LoopingSound;
            // At the 3-D level as the other lines play.
            m_pLoop->Start(m_pFile, m_MinDistance, m_MaxDistance, m_Volume, &m_Position, 1.0f, false);
            m_pLoop->Restart(ScaleByLevel(m_Volume, VOL_3D));
            return;
        default:
            return;
    }
}

// Called each update with null, which means the speaker's own position. Periodic speakers count
// down and fire through Trigger, which also sets the next delay; loops are placed again; one-shots
// have nothing to do here.
void SpeakerSound::Move(const Vector3* position, int32_t elapsed) {
    if (m_Off || m_ListenerBound) return;
    const Vector3 target = position ? *position : m_Position;
    if (m_Mode == SPEAKER_PERIODIC) {
        m_Countdown -= elapsed;
        if (m_Countdown < 1) {
            m_Position = target;
            Trigger(&target, nullptr);
        }
        return;
    }
    if ((m_Mode == SPEAKER_LOOP || m_Mode == SPEAKER_OVERRIDABLE) && m_pLoop) {
        m_Position = target;
        PlaceLoop(&target);
    }
}

// Returns the speaker to the pool by resetting it to a new one. An overridable speaker loses only
// its loop and file, and stays in use.
void SpeakerSound::Destroy() {
    FreeLoop();
    m_GameSound = -1;
    m_pFile = nullptr;
    if (m_Mode == SPEAKER_OVERRIDABLE) return;
    // The pool link has to survive the reset, or every speaker behind this one would drop out of
    // the pool.
    SpeakerSound* next = m_pNext;
    *this = SpeakerSound();
    m_pNext = next;
}

void GrowSpeakerPool(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        auto* emitter = new SpeakerSound;
        emitter->m_pNext = g_pSpeakerPool;
        g_pSpeakerPool = emitter;
    }
}

SpeakerSound* AllocSpeaker(int32_t gameSound) {
    SpeakerSound* emitter = nullptr;
    for (SpeakerSound* s = g_pSpeakerPool; s && !emitter; s = s->m_pNext)
        if (!s->m_InUse) emitter = s;
    if (!emitter) {
        GrowSpeakerPool(5);
        // New emitters are pushed at the head, so the head is certain to be free.
        emitter = g_pSpeakerPool;
    }
    emitter->m_InUse = true;
    emitter->m_ListenerBound = false;
    // A negative id leaves the setup to the caller, as KnSound_AddSpeaker does.
    if (gameSound >= 0) emitter->SetGameSound(gameSound, SPEAKER_LOOP);
    return emitter;
}

// Walks the pool rather than the table, so loops made by KnSound_CreateLoopAt are updated as well.
void UpdateSpeakers(int32_t elapsed) {
    for (SpeakerSound* s = g_pSpeakerPool; s; s = s->m_pNext)
        if (s->m_InUse) s->Move(nullptr, elapsed);
}

// Every speaker of the table goes back to the pool, an overridable one too:
// nothing names it once the table is cleared, and kept taken it would grow
// the pool by the overridable speakers of each world played.
void ClearSpeakers() {
    for (int32_t i = 0; i < g_SpeakerCount; ++i) {
        SpeakerSound* emitter = g_Speakers[i].emitter;
        if (!emitter) continue;
        // Destroy would keep an overridable speaker in use, so the mode is changed first.
        emitter->m_Mode = SPEAKER_LOOP;
        emitter->Destroy();
    }
    for (SpeakerSlot& slot : g_Speakers) slot = SpeakerSlot();
    g_SpeakerCount = 0;
    // Comes last, after the speakers have stopped their loops on files from these names.
    FreeSoundNameList(g_SpeakerNames);
}

// The speaker table is not touched, so ClearSpeakers must run before this or its slots would point
// at deleted emitters.
void FreeSpeakerPool() {
    while (g_pSpeakerPool) {
        SpeakerSound* s = g_pSpeakerPool;
        g_pSpeakerPool = s->m_pNext;
        s->m_InUse = true;
        s->m_Mode = SPEAKER_LOOP;
        s->Destroy();
        delete s;
    }
}

int32_t SpeakerCount() { return g_SpeakerCount; }
SpeakerSound* Speaker(int32_t index) { return index >= 0 && index < g_SpeakerCount ? g_Speakers[index].emitter : nullptr; }

// This emitter has no table index and ClearSpeakers does not reach it: the caller holds the
// pointer and ends it with KnSound_DestroyLoop.
SpeakerSound* KnSound_CreateLoopAt(int32_t gameSound, const Vector3& position) {
    SpeakerSound* emitter = AllocSpeaker(gameSound);
    emitter->Trigger(&position, nullptr);
    return emitter;
}

// Answers 1 when the emitter took the position and 0 when it is null or no longer in use. A loop
// bound to the listener notes the position but does not move to it.
int32_t KnSound_MoveLoop(SpeakerSound* emitter, const Vector3& position) {
    if (!emitter || !emitter->m_InUse) return 0;
    emitter->m_Position = position;
    if (emitter->m_pLoop && !emitter->m_ListenerBound) emitter->PlaceLoop(&position);
    return 1;
}

void KnSound_DestroyLoop(SpeakerSound* emitter) {
    if (emitter && emitter->m_InUse) emitter->Destroy();
}

// An 81st speaker is reported and answers -1: server bytes name speakers, so
// no real speaker may stand for a refused one.
int32_t KnSound_AddSpeaker(const char* name, const Vector3& position, int32_t volume, float minDistance,
                           float maxDistance, bool repeat, float minDelay, float maxDelay, bool overridable) {
    if (g_SpeakerCount >= kMaxSpeakers) {
        if (g_pEngine) {
            g_pEngine->SetErrorLocation(kSource, __LINE__);
            g_pEngine->ReportError(kOwner, "Maximum number of sound ambiences exceeded\n");
        }
        return -1;
    }
    if (!name) name = "";
    SoundName* node = FindOrAddSoundName(g_SpeakerNames, name);
    // An overridable speaker may have no file of its own; its triggers name one later.
    if (!(overridable && name[0] == '\0')) SoundNameFile(node, "kestrane\\");
    const bool delays = minDelay >= 0.01f || maxDelay >= 0.01f;
    // Overridable wins over the rest. Otherwise a repeating speaker is periodic with delays, say 5
    // to 10 seconds, and a continuous loop without them; one that does not repeat is a one-shot
    // either way.
    const int32_t mode = overridable ? SPEAKER_OVERRIDABLE
                         : delays    ? (repeat ? SPEAKER_PERIODIC : SPEAKER_ONE_SHOT)
                                     : (repeat ? SPEAKER_LOOP : SPEAKER_ONE_SHOT);
    SpeakerSound* emitter = AllocSpeaker(-1);
    emitter->Setup(node->m_pFile, volume, minDistance, maxDistance, mode);
    // Needs the mode from Setup, and the position has to follow Setup too, which resets it.
    emitter->SetRetrigDelay(minDelay, maxDelay);
    emitter->SetPosition(position);
    // Speakers begin switched off and wait for KnSound_StartSpeaker, KnSound_SetSpeakerState or a
    // trigger.
    emitter->SetOff(true);
    g_Speakers[g_SpeakerCount] = SpeakerSlot{emitter, node};
    return g_SpeakerCount++;
}

int32_t KnSound_StartSpeaker(int32_t index) {
    if (SpeakerSound* emitter = Speaker(index)) emitter->SetOff(false);
    return 0;
}

void KnSound_SetSpeakerState(int32_t index, bool on) {
    if (SpeakerSound* emitter = Speaker(index)) emitter->SetOff(!on);
}

void KnSound_TriggerSpeaker(int32_t index) {
    SpeakerSound* emitter = Speaker(index);
    if (!emitter) return;
    // A speaker that is off is switched on first and stays on afterwards; a periodic one plays now
    // and then continues at its random delays.
    emitter->SetOff(false);
    const Vector3 position = emitter->m_Position;
    emitter->Trigger(&position, nullptr);
}

void KnSound_TriggerSpeakerWithSound(int32_t index, StringHandle fileName) {
    SpeakerSound* emitter = Speaker(index);
    if (!emitter) return;
    // SetOff ignores a repeated state, so going off and on forces a fresh start: an overridable
    // speaker drops its present line, and one that was already off is simply switched on.
    emitter->SetOff(true);
    emitter->SetOff(false);
    const Vector3 position = emitter->m_Position;
    emitter->Trigger(&position, fileName && g_pEngine ? g_pEngine->GetHStringText(fileName) : nullptr);
}
