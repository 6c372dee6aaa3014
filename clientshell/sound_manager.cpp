/*
 * Plays sounds through the AIL library from fixed pools of 2-D and 3-D slots. A 3-D start is only
 * posted as a request flag, which the sound thread picks up and carries out under m_PassMutex; 2-D
 * samples start from the calling thread. A LoopingSound borrows a 3-D slot while in range, and is
 * told when the slot is taken from it. Init must succeed before anything plays, the game then
 * calls the update methods regularly so that slots come back and positions follow the listener,
 * and Term joins the thread before it closes the library.
 */
#include "clientshell/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SoundManager g_SoundManager;

// Positions, distances and velocities are divided by this on their way to the library: 800 becomes
// 10.
constexpr float kUnitsPerLibraryUnit = 80.0f;
constexpr float kHalfPi = 1.57079632679f;

int32_t Trunc(float value) {
    // Written so that NaN fails it too and gives 0. 2147483520 is the largest float below 2^31;
    // converting a value outside the int range is undefined.
    if (!(value > -2147483520.0f && value < 2147483520.0f)) return 0;
    return static_cast<int32_t>(value);
}

// Holds the library still while the game prepares samples.
struct LibraryLock {
    LibraryLock() { AIL_lock(); }
    ~LibraryLock() { AIL_unlock(); }
    // A copy would unlock a second time.
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

// The listener-relative library position of a point: along the direction
// from the listener, at the remapped distance, turned by the listener's yaw.
void PlaceAround(const SoundManager& manager, const Vector3& point, float maxDistance, float* out) {
    Vector3 d = point - manager.m_ListenerPos;
    const float distance = std::sqrt(d.Dot(d));
    // A point at the listener keeps a zero vector, which avoids a division by zero and lands at
    // the origin.
    if (distance > 0.0f) d = d * (1.0f / distance);
    float r = 0.0f;
    if (maxDistance > 0.0f) {
        const float x = distance / maxDistance;
        // The table is indexed by the share of the range: 500 of 1000 gives entry 127. Past the
        // range the factor is 2, so that point lands at 2000 / 80 = 25, well beyond the library's
        // own maximum of 12.5.
        const float curve = x > 1.0f ? 2.0f : g_SoundDistanceCurve[std::min(255, std::max(0, Trunc(255.0f * x)))];
        r = maxDistance * curve / kUnitsPerLibraryUnit;
    }
    const float c = std::cos(manager.m_ListenerYaw), s = std::sin(manager.m_ListenerYaw);
    // Turns the direction about the vertical axis, so height is unaffected. At yaw 0 the axes stay
    // as they are.
    out[0] = r * (d.x * c - d.z * s);
    out[1] = r * d.y;
    out[2] = r * (d.z * c + d.x * s);
}

}  // namespace

SoundManager* g_pSoundManager = &g_SoundManager;

// ---------------------------------------------------------------------------
// Sample3D

void Sample3D::SetFile(const void* image) {
    m_pFile = image;
    // RequestStart refuses a slot without a file, and this flag is what it checks.
    m_FileSet = image != nullptr;
    if (m_hSample) AIL_set_3D_sample_file(m_hSample, image);
}

void Sample3D::Setup(float minDistance, float maxDistance, int32_t volume, const Vector3* position, bool loop,
                     float pitch, int32_t priority) {
    SoundManager& manager = *g_pSoundManager;
    // The distances are stored first because SetPosition below places the point by m_MaxDistance.
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    if (position) {
        SetPosition(position);
    } else {
        // Without a position the sound sits on the listener and is not moved with the world.
        m_Relative = true;
        if (m_hSample) AIL_set_3D_position(m_hSample, 0.0f, 0.0f, 0.0f);
    }
    if (m_hSample) {
        AIL_set_3D_sample_distances(m_hSample, maxDistance / kUnitsPerLibraryUnit, minDistance / kUnitsPerLibraryUnit);
        AIL_set_3D_sample_volume(m_hSample, manager.Master(volume));
        AIL_set_3D_sample_effects_level(m_hSample, manager.m_EffectsLevel);
        manager.ApplyObstruction(m_hSample, manager.SharedObstruction());
        // A loop count of 0 repeats without end; 1 plays once.
        AIL_set_3D_sample_loop_count(m_hSample, loop ? 0 : 1);
        // Scales the rate the sample has now: 22050 at pitch 1.5 becomes 33075. SetFile therefore
        // comes first, and a second Setup on the same file would scale the scaled rate again.
        if (pitch != 1.0f)
            AIL_set_3D_sample_playback_rate(m_hSample, Trunc(static_cast<float>(AIL_3D_sample_playback_rate(m_hSample)) * pitch));
    }
    // Callers set m_OneShot or m_pOwner after Setup, since it clears both.
    m_OneShot = false;
    m_pOwner = nullptr;
    m_Priority = priority;
}

void Sample3D::SetVolume(int32_t volume) {
    if (m_hSample) AIL_set_3D_sample_volume(m_hSample, g_pSoundManager->Master(volume));
}

void Sample3D::RequestStart() {
    if (g_pSoundManager->CanStart() && m_FileSet) g_pSoundManager->m_StartRequest[m_Index].store(1);
}

void Sample3D::RequestStop() {
    // A start not yet carried out is withdrawn, so the stop wins over a start posted just before
    // it.
    g_pSoundManager->m_StartRequest[m_Index].store(0);
    g_pSoundManager->m_StopRequest[m_Index].store(1);
}

// Ends the sound in the calling thread, without waiting for the sound thread. The slot stays
// allocated to its user.
void Sample3D::Stop() {
    SoundManager& manager = *g_pSoundManager;
    std::lock_guard<std::recursive_mutex> pass(manager.m_PassMutex);
    manager.m_StartRequest[m_Index].store(0);
    manager.EndSlot(*this);
}

void Sample3D::Release() {
    if (m_Free) return;
    SoundManager& manager = *g_pSoundManager;
    std::lock_guard<std::recursive_mutex> pass(manager.m_PassMutex);
    manager.m_StartRequest[m_Index].store(0);
    // EndSlot does the stopping here, so a stop still posted is dropped. Left standing, it would
    // keep AllocSample3D from handing the slot out and could end the next sound.
    manager.m_StopRequest[m_Index].store(0);
    manager.EndSlot(*this);
    // The library handle stays with the slot for its next user.
    m_Free = true;
    m_FileSet = false;
    m_pOwner = nullptr;
}

void Sample3D::SetPosition(const Vector3* point) {
    if (!point) {
        m_Relative = true;
        if (m_hSample) AIL_set_3D_position(m_hSample, 0.0f, 0.0f, 0.0f);
        return;
    }
    // The world position is kept even without a handle, because Update places the sample afresh
    // from it when the listener moves.
    m_Position = *point;
    m_Relative = false;
    if (!m_hSample) return;
    float placed[3];
    PlaceAround(*g_pSoundManager, *point, m_MaxDistance, placed);
    AIL_set_3D_position(m_hSample, placed[0], placed[1], placed[2]);
}

void Sample3D::SetVelocity(const Vector3& velocity) {
    if (!m_hSample) return;
    // Velocity is turned by the same yaw as positions, so both reach the library in the listener's
    // frame.
    const float yaw = g_pSoundManager->m_ListenerYaw;
    const float c = std::cos(yaw), s = std::sin(yaw);
    AIL_set_3D_velocity_vector(m_hSample, (velocity.x * c - velocity.z * s) / kUnitsPerLibraryUnit,
                               velocity.y / kUnitsPerLibraryUnit,
                               (velocity.z * c + velocity.x * s) / kUnitsPerLibraryUnit);
}

void Sample3D::SetObstruction(float level) {
    if (m_hSample) g_pSoundManager->ApplyObstruction(m_hSample, level);
}

// ---------------------------------------------------------------------------
// Sample2D

void Sample2D::Load(const void* image, int32_t volume, bool loop, float pitch) {
    if (!g_pSoundManager->Initialised() || !m_hSample) return;
    // Resets the sample first, so settings of the previous sound do not carry over. File, rate,
    // volume and loop count follow.
    AIL_init_sample(m_hSample);
    AIL_set_sample_file(m_hSample, image, 0);
    m_pFile = image;
    if (pitch != 1.0f)
        AIL_set_sample_playback_rate(m_hSample, Trunc(static_cast<float>(AIL_sample_playback_rate(m_hSample)) * pitch));
    AIL_set_sample_volume(m_hSample, g_pSoundManager->Master(volume));
    // 64 is the middle of the pan range.
    AIL_set_sample_pan(m_hSample, 64);
    // A caller that wants the slot to free itself sets this after Load.
    m_AutoFree = false;
    AIL_set_sample_loop_count(m_hSample, loop ? 0 : 1);
}

// While the game is paused a kept sample starts only on resume (an ambience
// loop entered, the ringing). A line of speech, which frees itself, plays at
// once: a dialogue waits for its line to end.
void Sample2D::Start() {
    SoundManager& manager = *g_pSoundManager;
    if (!manager.CanStart() || !m_hSample) return;
    if (manager.Paused() && !m_AutoFree) {
        // A sample does not know its own number, so it is found by address among the manager's
        // slots. SetActive starts the marked ones on resume.
        for (int i = 0; i < SoundManager::kSlots; ++i)
            if (&manager.m_Samples2D[i] == this) manager.m_PausedPlaying[i] = true;
        return;
    }
    AIL_start_sample(m_hSample);
}

// A sample stopped while the game is paused stays stopped on resume.
void Sample2D::Stop() {
    if (m_hSample) AIL_end_sample(m_hSample);
    SoundManager& manager = *g_pSoundManager;
    for (int i = 0; i < SoundManager::kSlots; ++i)
        if (&manager.m_Samples2D[i] == this) manager.m_PausedPlaying[i] = false;
}

void Sample2D::SetVolume(int32_t volume, int32_t pan) {
    if (!g_pSoundManager->Initialised() || !m_hSample) return;
    AIL_set_sample_volume(m_hSample, g_pSoundManager->Master(volume));
    AIL_set_sample_pan(m_hSample, pan);
}

// Volume falls off linearly to the maximum; the pan follows the side the point is on.
void Sample2D::SetVolumeFromPosition(const Vector3& point, float maxDistance) {
    const SoundManager& manager = *g_pSoundManager;
    if (!manager.Initialised() || !m_hSample) return;
    const float distance = manager.DistanceToListener(point);
    int32_t volume = 0, pan = 64;
    // At 250 of 1000 the volume is 75. At the maximum or beyond, or for a distance that is NaN, it
    // stays 0 with the pan in the middle.
    if (distance < maxDistance) {
        volume = Trunc(100.0f * (maxDistance - distance) / maxDistance);
        float hx = point.x - manager.m_ListenerPos.x, hz = point.z - manager.m_ListenerPos.z;
        const float length = std::sqrt(hx * hx + hz * hz);
        // A point straight above or below has no side, so the pan stays at 64.
        if (length > 0.0f) {
            hx /= length;
            hz /= length;
        }
        // The quarter turn makes the sum below measure the side: at yaw 0 a point along +x gives 1
        // and one along -x gives -1, which is pan 0.
        const float a = manager.m_ListenerYaw + kHalfPi;
        // 64 + 64 reaches 128 straight to one side: the pan's top is 127.
        pan = std::min(127, 64 + Trunc(64.0f * (hz * std::cos(a) + hx * std::sin(a))));
    }
    AIL_set_sample_volume(m_hSample, manager.Master(volume));
    AIL_set_sample_pan(m_hSample, pan);
}

void Sample2D::InitRaw(uint32_t rate, int32_t bits) {
    if (!g_pSoundManager->Initialised() || !m_hSample) return;
    AIL_init_sample(m_hSample);
    // Raw data has no header to tell its form, so sample size and rate are set by hand. Sizes
    // other than 16 bits count as 8.
    AIL_set_sample_type(m_hSample, bits == 16 ? 1 : 0, 0);
    AIL_set_sample_playback_rate(m_hSample, static_cast<int32_t>(rate));
    // With no file set, GetDataLength gives 0 for a raw sample.
    m_pFile = nullptr;
}

// A buffer handed to the library sets the sample playing: none with "nosound".
void Sample2D::LoadBuffer(int32_t index, const void* data, uint32_t bytes) {
    if (g_pSoundManager->CanStart() && m_hSample) AIL_load_sample_buffer(m_hSample, index, data, bytes);
}

uint32_t Sample2D::GetPosition() const {
    return g_pSoundManager->Initialised() && m_hSample ? AIL_sample_position(m_hSample) : 0;
}

uint32_t Sample2D::GetDataLength() const {
    SndWavInfo info;
    return m_pFile && AIL_WAV_info(m_pFile, &info) ? info.dataLength : 0;
}

bool Sample2D::IsPlaying() const { return m_hSample && AIL_sample_status(m_hSample) == SND_STATUS_PLAYING; }

// ---------------------------------------------------------------------------
// LoopingSound

// Without a file there is nothing to hear: no slot is taken. Nor while the
// game is paused: a loop keeps its flag and takes a slot again in range once
// the game is back, as one whose slot the pause stopped.
bool LoopingSound::TakeSlot(int32_t priority, int32_t volume, float pitch) {
    if (!m_pFile || g_pSoundManager->Paused()) return false;
    // A point that is no number is heard nowhere.
    if (!m_Relative && !(std::isfinite(m_Position.x) && std::isfinite(m_Position.y) && std::isfinite(m_Position.z)))
        return false;
    m_pSample = g_pSoundManager->AllocSample3D(priority);
    if (!m_pSample) return false;
    m_pSample->SetFile(m_pFile);
    // The slot is asked for with the caller's priority but then holds 10, until UpdateRange gives
    // it one by distance.
    m_pSample->Setup(m_MinDistance, m_MaxDistance, volume, m_Relative ? nullptr : &m_Position, m_Loop, pitch, 10);
    // Set after Setup, which clears the owner. Through it the manager tells this sound when the
    // slot is lost.
    m_pSample->m_pOwner = this;
    m_pSample->RequestStart();
    return true;
}

void LoopingSound::Start(const void* image, float minDistance, float maxDistance, int32_t volume,
                         const Vector3* position, float pitch, bool loop) {
    if (!g_pSoundManager->Initialised()) return;
    m_pFile = image;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_Relative = position == nullptr;
    m_Position = position ? *position : Vector3();
    m_Loop = loop;
    m_TrackVelocity = false;
    m_Priority = 50;
    // A sound that does not loop is only recorded here; Restart is what makes it heard.
    if (loop) TakeSlot(50, volume, pitch);
}

void LoopingSound::Restart(int32_t volume) {
    if (!g_pSoundManager->CanStart()) return;
    // The old slot goes back first, so the sound never holds two and may get the same one again.
    if (m_pSample) {
        m_pSample->RequestStop();
        m_pSample->Release();
        m_pSample = nullptr;
    }
    m_Priority = 50;
    // Pitch is not stored, so a restarted sound plays at its normal rate.
    TakeSlot(50, volume, 1.0f);
}

void LoopingSound::Stop() {
    if (!m_pSample) return;
    // Release ends the sound at once and clears the request just posted. The pointer is dropped
    // because the slot may pass to another sound.
    m_pSample->RequestStop();
    m_pSample->Release();
    m_pSample = nullptr;
}

// Drops the slot out of range (a point that is no number is out of every
// range) or once a single play ended; a loop takes one again in range at
// volume 120.
void LoopingSound::UpdateRange() {
    if (!g_pSoundManager->Initialised()) return;
    const float distance = m_Relative ? 0.0f : g_pSoundManager->DistanceToListener(m_Position);
    // Closeness raises the priority from 50 at the edge to 254 at the listener: at 250 of 1000 it
    // is 50 + 153 = 203. Beyond the edge it drops below 50.
    m_Priority = m_MaxDistance > 0.0f ? 50 + Trunc(204.0f * (m_MaxDistance - distance) / m_MaxDistance) : 50;
    if (m_pSample) {
        // Out of range, or a single play that has ended: the slot goes back.
        if (!(distance <= m_MaxDistance) || (!m_Loop && g_pSoundManager->Ended(*m_pSample))) {
            Stop();
            return;
        }
        m_pSample->m_Priority = m_Priority;
        // Called even for a sound that stands still, since its place is relative to a listener who
        // may have moved or turned. For a relative sound this also sets the priority to 250.
        SetPosition(m_Relative ? nullptr : &m_Position);
        return;
    }
    // Strictly less, while the test above keeps a slot at exactly the maximum. A NaN distance
    // fails both.
    if (m_Loop && distance < m_MaxDistance) TakeSlot(m_Priority, 120, 1.0f);
}

void LoopingSound::SetPosition(const Vector3* point) {
    if (!g_pSoundManager->Initialised()) return;
    m_Relative = point == nullptr;
    m_Position = point ? *point : Vector3();
    if (m_pSample) {
        if (!point) m_pSample->m_Priority = 250;
        m_pSample->SetPosition(point);
    }
    if (!m_TrackVelocity) return;
    // The unsigned differences below stay right when the millisecond counter wraps around.
    const uint32_t now = AIL_ms_count();
    if (now - m_LastVelocityTime < 7) return;
    // A position unchanged for under 80 ms may just not have been updated yet, so the old velocity
    // holds and only the check time moves. After 80 ms the sound counts as standing still and gets
    // velocity zero.
    if (now - m_LastVelocityTime < 80 && m_Position == m_LastPosition) {
        m_LastCheckTime = now;
        return;
    }
    // No time since the last check: no velocity to tell.
    if (now == m_LastCheckTime) return;
    // Divides by the time since the last check, when the sound was still at its old place, not
    // since the last velocity. 20 units in 10 ms give 2 units per ms.
    m_Velocity = (m_Position - m_LastPosition) * (1.0f / static_cast<float>(now - m_LastCheckTime));
    m_LastPosition = m_Position;
    m_LastVelocityTime = m_LastCheckTime = now;
    if (m_pSample) m_pSample->SetVelocity(m_Velocity);
}

void LoopingSound::SetObstruction(float level) {
    if (!g_pSoundManager->Initialised() || !m_pSample) return;
    // A sound can be more muffled than the shared level but not less.
    m_pSample->SetObstruction(std::max(level, g_pSoundManager->SharedObstruction()));
}

void LoopingSound::SetTrackVelocity(bool on) {
    // Only switching from off to on resets the history, so the first velocity is not measured from
    // an old place. Repeating the call changes nothing.
    if (on && !m_TrackVelocity) {
        m_LastVelocityTime = m_LastCheckTime = AIL_ms_count();
        m_LastPosition = m_Position;
        m_Velocity = Vector3();
    }
    m_TrackVelocity = on;
}

// ---------------------------------------------------------------------------
// SoundManager

SoundManager::SoundManager() {
    // The number ties a slot to its entries in the two request arrays, so it has to be set again
    // whenever a slot is reset.
    for (int i = 0; i < kSlots; ++i) m_Samples3D[i].m_Index = i;
}

// At process exit the library may already be gone: only the thread is ended.
SoundManager::~SoundManager() {
    // Cleared before the wake-up, so the thread finds it false when it looks again.
    m_Run.store(false);
    m_Wake.Set();
    if (m_Thread.Started()) m_Thread.Join();
}

void SoundManager::ApplyObstruction(Snd3DSample sample, float level) const {
    if (m_EAX.load())
        AIL_set_3D_sample_obstruction(sample, level);
    else
        AIL_set_3D_sample_occlusion(sample, level);
}

void SoundManager::EndSlot(Sample3D& slot) {
    // Obstruction and effects level go back to 0 before the sample ends, so the handle carries
    // nothing over. The handle itself is not released.
    if (!slot.m_hSample) return;
    ApplyObstruction(slot.m_hSample, 0.0f);
    AIL_set_3D_sample_effects_level(slot.m_hSample, 0.0f);
    AIL_end_3D_sample(slot.m_hSample);
}

bool SoundManager::Init() {
    m_hDriver = nullptr;
    m_hProvider = 0;
    m_Rooms = false;
    m_SharedObstruction.store(1.0f);
    m_Initialised.store(false);
    m_Active = true;
    m_LastError = "No error";
    AIL_set_redist_directory("kestrane");
    AIL_startup();
    {
        LibraryLock lock;
        AIL_set_preference(1, 48);
    }
    // Opens 16-bit stereo output at 22050 Hz.
    m_hDriver = AIL_open_digital_driver(22050, 16, 2, 0);
    if (!m_hDriver) {
        std::snprintf(m_ErrorText, sizeof(m_ErrorText), "Failed to open wave driver (%s).\n", AIL_last_error());
        m_LastError = m_ErrorText;
        AIL_shutdown();
        return false;
    }
    // The result is not checked: without a 3-D provider the slot count is 0 and 2-D sound still
    // works.
    Select3DProvider(m_EAX.load(), true);
    {
        LibraryLock lock;
        for (Sample2D& slot : m_Samples2D) {
            slot = Sample2D();
            slot.m_hSample = AIL_allocate_sample_handle(m_hDriver);
        }
    }
    // Must be true before the thread starts, or its loop would end at once. Old requests and the
    // wake-up signal are cleared for the same first pass.
    m_Run.store(true);
    ClearRequests();
    m_Wake.Reset();
    if (!m_Thread.Start(&SoundManager::SoundThread, this)) {
        // Nothing stays open without the thread: the next start opens the driver afresh.
        m_Run.store(false);
        {
            LibraryLock lock;
            for (Sample2D& slot : m_Samples2D) {
                if (slot.m_hSample) AIL_release_sample_handle(slot.m_hSample);
                slot = Sample2D();
            }
        }
        // Undoes the set-up in reverse: samples, provider, driver, then the library.
        ReleaseProvider();
        AIL_close_digital_driver(m_hDriver);
        m_hDriver = nullptr;
        AIL_shutdown();
        m_LastError = "Failed to create sound thread.\n";
        return false;
    }
    // The thread and the library end at exit also when the layer's own end never runs.
    static const bool endsAtExit = std::atexit([] { g_pSoundManager->Term(); }) == 0;
    (void)endsAtExit;
    // Comes last, because methods called by the game check this flag before they touch handles.
    m_Initialised.store(true);
    return true;
}

void SoundManager::SaveProviderState() {
    // Must run before Select3DProvider puts in its own settings; RestoreProviderState writes these
    // values back at the end.
    m_Saved.roomType = AIL_3D_room_type(m_hProvider);
    AIL_3D_provider_attribute(m_hProvider, "EAX effect volume", &m_Saved.effectVolume);
    AIL_3D_provider_attribute(m_hProvider, "EAX decay time", &m_Saved.decayTime);
    AIL_3D_provider_attribute(m_hProvider, "EAX damping", &m_Saved.damping);
    AIL_3D_provider_attribute(m_hProvider, "EAX2 air absorption", &m_Saved.airAbsorption);
}

void SoundManager::RestoreProviderState() {
    // Values were saved only under EAX, so there is nothing to put back otherwise. m_EAX must
    // still describe the provider being closed.
    if (!m_hProvider || !m_EAX.load()) return;
    AIL_set_3D_room_type(m_hProvider, m_Saved.roomType);
    AIL_set_3D_provider_preference(m_hProvider, "EAX effect volume", &m_Saved.effectVolume);
    AIL_set_3D_provider_preference(m_hProvider, "EAX decay time", &m_Saved.decayTime);
    AIL_set_3D_provider_preference(m_hProvider, "EAX damping", &m_Saved.damping);
    if (m_hProvider == m_hEAX2) AIL_set_3D_provider_preference(m_hProvider, "EAX2 air absorption", &m_Saved.airAbsorption);
}

// Ends and releases every 3-D handle and closes the provider.
void SoundManager::ReleaseProvider() {
    for (int i = 0; i < kSlots; ++i) {
        Sample3D& slot = m_Samples3D[i];
        m_StartRequest[i].store(0);
        m_StopRequest[i].store(0);
        if (slot.m_hSample) {
            EndSlot(slot);
            AIL_release_3D_sample_handle(slot.m_hSample);
        }
        // A looping sound would otherwise keep a pointer to a slot that is reset on the next line.
        if (slot.m_pOwner) slot.m_pOwner->ForgetSample();
        slot = Sample3D();
        slot.m_Index = i;
    }
    m_SlotCount = 0;
    // Needs the provider still open, so it goes before the close.
    RestoreProviderState();
    if (m_hProvider) AIL_close_3D_provider(m_hProvider);
    m_hProvider = 0;
}

bool SoundManager::Select3DProvider(bool useEAX, bool initial) {
    // Locked only for a later switch, when the sound thread runs. Init gets here before that
    // thread exists.
    std::unique_lock<std::recursive_mutex> pass(m_PassMutex, std::defer_lock);
    if (!initial) {
        if (!m_Initialised.load()) {
            // Before Init the wish is only stored; Init passes it on to the first selection.
            m_EAX.store(useEAX);
            return useEAX;
        }
        if (useEAX == m_EAX.load()) return useEAX;
        pass.lock();
        LibraryLock lock;
        for (Sample2D& slot : m_Samples2D)
            if (slot.m_hSample) AIL_end_sample(slot.m_hSample);
        // Every 3-D sound ends here, as the handles belong to the provider being replaced.
        ReleaseProvider();
    }
    LibraryLock lock;
    m_hEAX2 = m_hEAX = m_hFast2D = 0;
    SndEnumCursor cursor = 0;
    Snd3DProvider provider = 0;
    const char* name = nullptr;
    while (AIL_enumerate_3D_providers(&cursor, &provider, &name)) {
        if (!name) continue;
        if (std::strcmp(name, "EAX 2 (TM)") == 0) m_hEAX2 = provider;
        else if (std::strcmp(name, "EAX (TM)") == 0) m_hEAX = provider;
        else if (std::strcmp(name, "Fast 2D Positional Audio") == 0) m_hFast2D = provider;
    }
    struct Choice {
        Snd3DProvider provider;
        bool eax;
    };
    // Tried in this order until one opens. A provider not found in the list is 0 and is passed
    // over.
    const Choice withEAX[] = {{m_hEAX2, true}, {m_hEAX, true}, {m_hFast2D, false}};
    const Choice withoutEAX[] = {{m_hFast2D, false}};
    const Choice* choices = useEAX ? withEAX : withoutEAX;
    const int count = useEAX ? 3 : 1;
    m_hProvider = 0;
    m_EAX.store(false);
    for (int i = 0; i < count; ++i) {
        if (choices[i].provider && AIL_open_3D_provider(choices[i].provider) == 0) {
            m_hProvider = choices[i].provider;
            // Tells what was opened, not what was asked for: with EAX wanted but only the 2-D
            // positional provider available, this and the result are false.
            m_EAX.store(choices[i].eax);
            break;
        }
    }
    m_Rooms = false;
    m_SlotCount = 0;
    if (!m_hProvider) {
        m_LastError = "3d sound provider unrecognized.\n";
        return false;
    }
    // A room type of -1 means the provider has no rooms, and SetRoomType then does nothing.
    if (AIL_3D_room_type(m_hProvider) != -1) m_Rooms = true;
    if (m_Rooms && m_EAX.load()) {
        // Saved first, because the lines after it overwrite the same settings with silent, neutral
        // ones.
        SaveProviderState();
        const float zero = 0.0f, decay = 0.1f, damping = 1.0f;
        AIL_set_3D_room_type(m_hProvider, 0);
        AIL_set_3D_provider_preference(m_hProvider, "EAX effect volume", &zero);
        AIL_set_3D_provider_preference(m_hProvider, "EAX decay time", &decay);
        AIL_set_3D_provider_preference(m_hProvider, "EAX damping", &damping);
        if (m_hProvider == m_hEAX2) AIL_set_3D_provider_preference(m_hProvider, "EAX2 air absorption", &zero);
    }
    if (m_Rooms) {
        m_RoomType = 0;
        m_EffectsLevel = 0.0f;
        m_AirAbsorption = 0.0f;
    }
    int32_t maxSamples = 0;
    AIL_3D_provider_attribute(m_hProvider, "Maximum supported samples", &maxSamples);
    // The provider's figure is held to 0..kSlots, so it cannot index past the slot array.
    maxSamples = std::max(0, std::min(maxSamples, static_cast<int32_t>(kSlots)));
    for (int i = 0; i < maxSamples; ++i) {
        Sample3D& slot = m_Samples3D[i];
        slot = Sample3D();
        slot.m_Index = i;
        slot.m_hSample = AIL_allocate_3D_sample_handle(m_hProvider);
        // Stopping at the first failure keeps slots 0 to m_SlotCount - 1 free of gaps: each of
        // them has a handle.
        if (!slot.m_hSample) break;
        AIL_set_3D_sample_effects_level(slot.m_hSample, 0.0f);
        m_SlotCount = i + 1;
    }
    // From -1 the next search begins at slot 0.
    m_LastFree = m_LastStolen = -1;
    return m_EAX.load();
}

uint32_t SoundManager::SoundThread(void* argument) {
    SoundManager& manager = *static_cast<SoundManager*>(argument);
    while (manager.m_Run.load()) {
        manager.ServiceRequests();
        // Sleeps between passes; setting m_Wake cuts the wait short, which Term uses to end the
        // thread quickly.
        manager.m_Wake.Wait(20);
    }
    // After the loop, sounds still in use are ended here, so Join returns with the 3-D slots
    // quiet.
    std::lock_guard<std::recursive_mutex> pass(manager.m_PassMutex);
    for (int i = 0; i < manager.m_SlotCount; ++i) {
        Sample3D& slot = manager.m_Samples3D[i];
        if (slot.m_Free || !slot.m_hSample) continue;
        manager.EndSlot(slot);
        manager.ApplyObstruction(slot.m_hSample, manager.SharedObstruction());
    }
    return kThreadExitCode;
}

void SoundManager::ServiceRequests() {
    std::lock_guard<std::recursive_mutex> pass(m_PassMutex);
    for (int i = 0; i < m_SlotCount; ++i) {
        // The exchange takes the request exactly once. If starting is not allowed at that moment,
        // the request is lost, not kept for later.
        if (m_StartRequest[i].exchange(0) && CanStart() && m_Samples3D[i].m_hSample)
            AIL_start_3D_sample(m_Samples3D[i].m_hSample);
    }
    // Stops run after starts, so a slot with both requests ends up silent.
    for (int i = 0; i < m_SlotCount; ++i) {
        if (!m_StopRequest[i].load()) continue;
        m_StartRequest[i].store(0);
        if (Snd3DSample sample = m_Samples3D[i].m_hSample) {
            EndSlot(m_Samples3D[i]);
            ApplyObstruction(sample, SharedObstruction());
        }
        // Cleared only after the sound has ended: AllocSample3D passes over a slot while this flag
        // is set.
        m_StopRequest[i].store(0);
    }
}

bool SoundManager::Ended(const Sample3D& slot) {
    std::lock_guard<std::recursive_mutex> pass(m_PassMutex);
    // A start still waiting counts as not ended, since the sample's status may yet be that of its
    // last sound.
    return !m_StartRequest[slot.m_Index].load() && slot.m_hSample &&
           (AIL_3D_sample_status(slot.m_hSample) & SND_STATUS_ENDED_MASK);
}

void SoundManager::ClearRequests() {
    for (int i = 0; i < kSlots; ++i) {
        m_StartRequest[i].store(0);
        m_StopRequest[i].store(0);
    }
}

// Joins the thread in place of polling its exit code.
void SoundManager::Term() {
    // Term also runs at process exit, so it must bear a second call: with no thread and no driver
    // left it does nothing more.
    const bool wasRunning = m_Thread.Started();
    m_Run.store(false);
    m_Initialised.store(false);
    if (wasRunning) {
        {
            LibraryLock lock;
            for (int i = 0; i < m_SlotCount; ++i) m_Samples3D[i].RequestStop();
            for (Sample2D& slot : m_Samples2D)
                if (slot.m_hSample) AIL_end_sample(slot.m_hSample);
        }
        m_Wake.Set();
        // Handles are released only after the join, as the thread may be using them until then.
        m_Thread.Join();
        LibraryLock lock;
        for (Sample2D& slot : m_Samples2D) {
            if (slot.m_hSample) AIL_release_sample_handle(slot.m_hSample);
            slot = Sample2D();
        }
    }
    if (!m_hDriver) return;
    // The provider closes before the driver and the library under it.
    ReleaseProvider();
    AIL_close_digital_driver(m_hDriver);
    m_hDriver = nullptr;
    AIL_shutdown();
}

void SoundManager::SetActive(bool on) {
    if (on == m_Active) return;
    {
        std::lock_guard<std::recursive_mutex> pass(m_PassMutex);
        LibraryLock lock;
        if (!on) {
            for (int i = 0; i < kSlots; ++i) {
                Sample2D& slot = m_Samples2D[i];
                m_PausedPlaying[i] = false;
                if (slot.m_Free || !slot.m_hSample) continue;
                // Read before the sample is ended. Self-freeing sounds are not marked, so they do
                // not resume, and Update reclaims their slots.
                m_PausedPlaying[i] = slot.IsPlaying() && !slot.m_AutoFree;
                AIL_end_sample(slot.m_hSample);
            }
            for (int i = 0; i < m_SlotCount; ++i) {
                Sample3D& slot = m_Samples3D[i];
                if (slot.m_Free) continue;
                // A looping sound gives its slot back and takes a new one through UpdateRange
                // after the pause. Other sounds only get a stop request and keep their slot.
                if (slot.m_pOwner && !slot.m_OneShot)
                    slot.m_pOwner->Stop();
                else
                    slot.RequestStop();
            }
        } else {
            for (int i = 0; i < kSlots; ++i) {
                Sample2D& slot = m_Samples2D[i];
                if (m_PausedPlaying[i] && !slot.m_Free && !slot.m_AutoFree && slot.m_hSample)
                    AIL_start_sample(slot.m_hSample);
                // Cleared whether or not the sample was started, so no mark survives into the next
                // pause.
                m_PausedPlaying[i] = false;
            }
        }
    }
    m_Active = on;
}

void SoundManager::SetListener(const Vector3& position, float yaw) {
    // Samples already placed do not move with this; they follow when Update or UpdateRange places
    // them again.
    m_ListenerPos = position;
    m_ListenerYaw = yaw;
}

void SoundManager::SetRoomType(int32_t type) {
    if (type == m_RoomType || !m_Rooms || !m_hProvider) return;
    m_RoomType = type;
    AIL_set_3D_room_type(m_hProvider, type);
}

void SoundManager::SetEffectVolume(float volume) {
    if (m_EAX.load() && m_hProvider) {
        AIL_set_3D_provider_preference(m_hProvider, "EAX effect volume", &volume);
        m_EffectsLevel = volume;
    } else {
        // Without EAX the provider is not told, and the level for each sample is halved: 0.6 gives
        // 0.3. Setup reads it, so sounds already playing keep their old level.
        m_EffectsLevel = volume * 0.5f;
    }
}

void SoundManager::SetAirAbsorption(float value) {
    if (m_hProvider && m_hProvider == m_hEAX2 && m_EAX.load())
        AIL_set_3D_provider_preference(m_hProvider, "EAX2 air absorption", &value);
    m_AirAbsorption = value;
}

void SoundManager::SetGlobalObstruction(float level) {
    if (level == m_SharedObstruction.load()) return;
    m_SharedObstruction.store(level);
    // Takes effect at once on every handle and replaces a stronger level set for a single sound,
    // until that sound sets its own again.
    for (int i = 0; i < m_SlotCount; ++i)
        if (m_Samples3D[i].m_hSample) ApplyObstruction(m_Samples3D[i].m_hSample, level);
}

float SoundManager::DistanceToListener(const Vector3& point) const {
    const Vector3 d = point - m_ListenerPos;
    return std::sqrt(d.Dot(d));
}

// Priority grows with closeness; a sound at or past its range is not played.
void SoundManager::Play3D(const void* image, const Vector3* position, bool loop, int32_t basePriority, float pitch,
                          int32_t volume, float maxDistance, float minDistance, float obstruction) {
    if (!CanStart() || !m_Active || !image) return;
    int32_t priority = basePriority;
    if (position) {
        const float distance = DistanceToListener(*position);
        // Written as a negation so that a NaN distance is turned away as well.
        if (!(distance < maxDistance)) return;
        // With base 20, a sound at 250 of 1000 gets 20 + 75 = 95.
        priority = basePriority + Trunc(100.0f * (maxDistance - distance) / maxDistance);
    }
    // The slot is sought with the base priority alone. Closeness counts only afterwards, in
    // keeping the slot from being stolen.
    Sample3D* slot = AllocSample3D(basePriority);
    if (!slot) return;
    LibraryLock lock;
    slot->SetFile(image);
    slot->Setup(minDistance, maxDistance, volume, position, loop, pitch, priority);
    // Marks the slot for Update to age and reclaim. Setup clears the mark, so it is set
    // afterwards.
    slot->m_OneShot = true;
    slot->SetObstruction(std::max(SharedObstruction(), obstruction));
    slot->RequestStart();
}

void SoundManager::PlayLocal(const void* image, int32_t volume) {
    if (!CanStart() || !m_Active || !image) return;
    Sample2D* slot = AllocSample2D();
    if (!slot) return;
    slot->Load(image, volume, false, 1.0f);
    // Between the two calls on purpose: Load clears the flag, and Start reads it to tell a
    // self-freeing sound from a kept one.
    slot->m_AutoFree = true;
    slot->Start();
}

Sample2D* SoundManager::AllocSample2D() {
    for (Sample2D& slot : m_Samples2D) {
        // Reserved slots are passed over even when free.
        if (slot.m_Free && !slot.m_Reserved && slot.m_hSample) {
            slot.m_Free = false;
            return &slot;
        }
    }
    return nullptr;
}

// A free slot round-robin, else a steal of a strictly lower priority.
Sample3D* SoundManager::AllocSample3D(int32_t priority) {
    if (m_SlotCount == 0) return nullptr;
    for (int n = 1; n <= m_SlotCount; ++n) {
        // Starts one past the last slot handed out: with 8 slots and 7 used last, n = 1 gives (7 +
        // 1 + 8) % 8 = 0.
        const int i = (m_LastFree + n + m_SlotCount) % m_SlotCount;
        Sample3D& slot = m_Samples3D[i];
        if (slot.m_Free && !m_StopRequest[i].load()) {
            slot.m_Free = false;
            slot.m_Index = i;
            m_LastFree = i;
            return &slot;
        }
    }
    for (int n = 1; n <= m_SlotCount; ++n) {
        const int i = (m_LastStolen + n + m_SlotCount) % m_SlotCount;
        Sample3D& slot = m_Samples3D[i];
        // A request at 50 can take a slot at 49 but not one at 50, so equal sounds do not push
        // each other out.
        if (slot.m_Priority >= priority) continue;
        {
            std::lock_guard<std::recursive_mutex> pass(m_PassMutex);
            // Both requests are cleared under the mutex, so the thread cannot apply a request
            // meant for the old sound to the new one.
            m_StartRequest[i].store(0);
            m_StopRequest[i].store(0);
            EndSlot(slot);
        }
        // The old holder has to drop its pointer, or its next Stop would end the new sound.
        if (slot.m_pOwner) slot.m_pOwner->ForgetSample();
        slot.m_pOwner = nullptr;
        slot.m_Free = false;
        slot.m_Index = i;
        m_LastStolen = i;
        return &slot;
    }
    return nullptr;
}

void SoundManager::StopAll() {
    std::lock_guard<std::recursive_mutex> pass(m_PassMutex);
    LibraryLock lock;
    for (int i = 0; i < m_SlotCount; ++i) {
        Sample3D& slot = m_Samples3D[i];
        // Comes before Release, which clears the owner.
        if (slot.m_pOwner) slot.m_pOwner->ForgetSample();
        slot.Release();
        slot.m_OneShot = false;
    }
    for (Sample2D& slot : m_Samples2D) {
        slot.Stop();
        // Only self-freeing slots go back to the pool. The others are silenced but stay with
        // whoever allocated them.
        if (slot.m_AutoFree) {
            slot.m_Free = true;
            slot.m_AutoFree = false;
        }
    }
}

// Ages one-shots, reclaims the finished ones and re-places the rest for the moved listener.
void SoundManager::Update() {
    if (!m_Initialised.load()) return;
    std::lock_guard<std::recursive_mutex> pass(m_PassMutex);
    for (int i = 0; i < m_SlotCount; ++i) {
        Sample3D& slot = m_Samples3D[i];
        // A sound not yet started may still show the ended status of the last one and would be
        // reclaimed too early. Looping sounds are left to UpdateRange.
        if (!slot.m_OneShot || m_StartRequest[i].load()) continue;
        // One-shots lose a point on each call, so older ones are stolen first.
        --slot.m_Priority;
        if (slot.m_hSample && (AIL_3D_sample_status(slot.m_hSample) & SND_STATUS_ENDED_MASK)) {
            if (!slot.m_Free) EndSlot(slot);
            slot.m_Free = true;
            slot.m_FileSet = false;
            slot.m_pOwner = nullptr;
            slot.m_OneShot = false;
        } else if (!slot.m_Relative) {
            // The listener may have moved since the last call, so the stored world position is
            // converted again.
            slot.SetPosition(&slot.m_Position);
        }
    }
    for (Sample2D& slot : m_Samples2D) {
        // Speech and other self-freeing sounds return their slot here once they are over,
        // including those a pause cut off.
        if (slot.m_AutoFree && !slot.m_Free && !slot.IsPlaying()) {
            slot.m_Free = true;
            slot.m_AutoFree = false;
        }
    }
}
