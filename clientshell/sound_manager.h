// The owner of the sound library's driver, 3-D provider and every sample
// handle: 3-D slots handed out by priority, 2-D slots first come first
// served, the listener and room settings, and the sound thread that starts
// and ends the 3-D samples the game flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/engine/engine_types.h"
#include "platform/engine/sndsys.h"
#include "platform/os/os_threads.h"

class LoopingSound;
class SoundManager;

// One 3-D voice.
class Sample3D {
public:
    void SetFile(const void* image);
    // Distances in world units; volume 0-127 before the master volume; a null
    // position plays listener-relative.
    void Setup(float minDistance, float maxDistance, int32_t volume, const Vector3* position, bool loop, float pitch,
               int32_t priority);
    void SetVolume(int32_t volume);
    void RequestStart();
    void RequestStop();
    void Stop();
    void Release();
    void SetPosition(const Vector3* point);
    void SetVelocity(const Vector3& velocity);
    void SetObstruction(float level);

    Snd3DSample m_hSample = nullptr;
    LoopingSound* m_pOwner = nullptr;
    Vector3 m_Position;
    bool m_FileSet = false;
    int32_t m_Priority = 0;
    bool m_Free = true;
    bool m_Relative = false;
    bool m_OneShot = false;
    int32_t m_Index = 0;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    const void* m_pFile = nullptr;
};

// One 2-D voice.
class Sample2D {
public:
    void Load(const void* image, int32_t volume, bool loop, float pitch);
    void Start();
    void Stop();
    void SetVolume(int32_t volume, int32_t pan);
    void SetVolumeFromPosition(const Vector3& point, float maxDistance);
    void InitRaw(uint32_t rate, int32_t bits);
    void LoadBuffer(int32_t index, const void* data, uint32_t bytes);
    const void* GetFile() const { return m_pFile; }
    uint32_t GetPosition() const;    // bytes played; 0 before start-up
    uint32_t GetDataLength() const;  // bytes of sample data of its file
    bool IsPlaying() const;

    SndSample m_hSample = nullptr;
    bool m_Reserved = false;
    bool m_Free = true;
    bool m_AutoFree = false;
    const void* m_pFile = nullptr;
};

// A persistent 3-D emitter; its user allocates it.
class LoopingSound {
public:
    void Start(const void* image, float minDistance, float maxDistance, int32_t volume, const Vector3* position,
               float pitch, bool loop);
    void Restart(int32_t volume);
    void Stop();
    void SetPosition(const Vector3* point);
    void SetObstruction(float level);
    void SetTrackVelocity(bool on);
    void UpdateRange();
    void ForgetSample() { m_pSample = nullptr; }

    Sample3D* m_pSample = nullptr;
    const void* m_pFile = nullptr;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    Vector3 m_Position;
    bool m_Relative = false;
    bool m_Loop = false;
    int32_t m_Priority = 50;
    bool m_TrackVelocity = false;
    Vector3 m_LastPosition;
    Vector3 m_Velocity;
    uint32_t m_LastVelocityTime = 0;
    uint32_t m_LastCheckTime = 0;

private:
    bool TakeSlot(int32_t priority, int32_t volume, float pitch);
};

class SoundManager {
public:
    static constexpr int kSlots = 24;
    static constexpr int32_t kThreadExitCode = 1103;

    SoundManager();
    ~SoundManager();  // ends the thread when Term never ran
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    bool Init();
    void Term();
    const char* GetLastError() const { return m_LastError; }

    bool Select3DProvider(bool useEAX, bool initial);
    void SetActive(bool on);
    void SetListener(const Vector3& position, float yaw);
    void SetRoomType(int32_t type);
    void SetEffectVolume(float volume);
    void SetAirAbsorption(float value);
    void SetGlobalObstruction(float level);
    float DistanceToListener(const Vector3& point) const;

    void Play3D(const void* image, const Vector3* position, bool loop, int32_t basePriority, float pitch,
                int32_t volume, float maxDistance, float minDistance, float obstruction);
    void PlayLocal(const void* image, int32_t volume);
    Sample2D* AllocSample2D();
    Sample3D* AllocSample3D(int32_t priority);
    void StopAll();
    void Update();
    void ClearRequests();

    // One pass of the sound thread's loop: starts and ends the flagged slots.
    void ServiceRequests();

    // Library volume of a level: × master ÷ 127.
    int32_t Master(int32_t volume) const { return volume * m_MasterVolume / 127; }
    bool CanStart() const { return m_Initialised.load() && !m_Muted.load(); }
    bool Initialised() const { return m_Initialised.load(); }
    bool Paused() const { return !m_Active; }
    int32_t SlotCount() const { return m_SlotCount; }
    float SharedObstruction() const { return m_SharedObstruction.load(); }
    // Obstruction on EAX providers, occlusion otherwise.
    void ApplyObstruction(Snd3DSample sample, float level) const;
    bool StartRequested(int32_t slot) const { return m_StartRequest[slot].load() != 0; }
    bool StopRequested(int32_t slot) const { return m_StopRequest[slot].load() != 0; }
    // The slot's sound has played out (no start is pending).
    bool Ended(const Sample3D& slot);

    Sample3D m_Samples3D[kSlots];
    Sample2D m_Samples2D[kSlots];
    bool m_PausedPlaying[kSlots] = {};
    std::atomic<bool> m_EAX{false};
    bool m_Rooms = false;
    Snd3DProvider m_hProvider = 0;
    SndDriver m_hDriver = nullptr;
    Vector3 m_ListenerPos;
    float m_ListenerYaw = 0.0f;
    int32_t m_RoomType = 0;
    float m_EffectsLevel = 0.0f;
    float m_AirAbsorption = 0.0f;
    std::atomic<float> m_SharedObstruction{0.0f};
    int32_t m_MasterVolume = 127;
    std::atomic<bool> m_Run{false};
    bool m_Active = true;
    std::atomic<bool> m_Muted{false};

private:
    friend class Sample3D;
    static uint32_t SoundThread(void* argument);
    void EndSlot(Sample3D& slot);  // ends it with obstruction and effects level 0
    void ReleaseProvider();
    void SaveProviderState();
    void RestoreProviderState();

    struct SavedState {
        int32_t roomType = 0;
        float effectVolume = 0.0f, decayTime = 0.0f, damping = 0.0f, airAbsorption = 0.0f;
    } m_Saved;
    std::atomic<bool> m_Initialised{false};
    int32_t m_SlotCount = 0;
    std::atomic<uint8_t> m_StartRequest[kSlots] = {};
    std::atomic<uint8_t> m_StopRequest[kSlots] = {};
    // Held by the sound thread for each pass; the game takes it to steal or reclaim slots.
    std::recursive_mutex m_PassMutex;
    os::Event m_Wake;
    const char* m_LastError = "No error";
    char m_ErrorText[256] = {};
    int32_t m_LastFree = -1;
    int32_t m_LastStolen = -1;
    Snd3DProvider m_hEAX2 = 0, m_hEAX = 0, m_hFast2D = 0;
    os::Thread m_Thread;
};

extern SoundManager* g_pSoundManager;

// The remapped-distance table: rises from 0 (entry 0) to 1 (entry 255).
extern const float g_SoundDistanceCurve[256];
