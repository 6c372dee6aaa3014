// The sounds of places and of the way sound travels: sound environments with
// their ambience and reverb, vehicle engine loops, the level's speakers, the
// ray test that muffles sounds behind walls, the delay of distant sounds and
// the per-kind rate limits.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class LoopingSound;
class Sample2D;
struct SoundName;

// Rate limits: 14 kinds, each with its last play time.
enum SoundRateKind : int32_t {
    RATE_IMPACT = 0,
    RATE_SHELL = 1,
    RATE_AI_VOICE = 2,
    RATE_AI_SPEECH = 3,
    RATE_RADIO = 4,
    RATE_VOLUME_TEST = 5,
    RATE_UI_FIRST = 6,  // 6-13: interface sounds 24, 25, 26, 28, 29, 60, 61, 62
    RATE_KIND_COUNT = 14,
};
// True, stamping the time, when more than `interval` ms passed since the kind's last play.
bool CanPlaySoundKind(int32_t kind, uint32_t interval);
// The same test without stamping: for callers that learn only later whether anything is heard.
bool SoundKindReady(int32_t kind, uint32_t interval);
void ResetSoundRateLimits();

// Occlusion. The tests run from the listener to the point.
bool IsSoundPathBlocked(const Vector3& point, int32_t hits, bool allObjects);
void ComputeSoundOcclusion(const Vector3& point, int32_t* volume, float* obstruction);
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& point);

// Sounds that start later: by distance (5 ms per metre) or after a delay.
class DelayedSoundQueue {
public:
    static constexpr int kEntries = 100;
    static void AddByDistance(const void* file, const Vector3* position, bool loop, int32_t priority, float pitch,
                              int32_t volume, float maxDistance, float minDistance, float obstruction);
    static void Add(int32_t delay, const void* file, const Vector3* position, bool loop, int32_t priority, float pitch,
                    int32_t volume, float maxDistance, float minDistance, float obstruction);
    static void Update(int32_t elapsed);
    static void Clear();
    static int32_t ActiveCount();
    // The countdown of the entry holding that file, -1 when none does.
    static int32_t CountdownOf(const void* file);
};

// Sound environments.
struct SoundEnvAmbience {
    int32_t m_RoomType = 0;
    float m_EffectVolume = 0.0f;
    const void* m_pAmbientFile = nullptr;
    const void* m_pBusyFile = nullptr;
    float m_Volume = 127.0f;
    float m_FadeTime = 2000.0f;
    float m_AirAbsorption = 0.0f;
    float m_Fade = 0.0f;
    float m_Busy = 0.0f;
    int32_t m_TimeInside = 0;
    int32_t m_State = 0;  // 0 idle, 1 inside, 2 fading out
    Sample2D* m_pAmbient = nullptr;
    Sample2D* m_pBusySample = nullptr;

    void Enter(bool inside);
    void Update(int32_t elapsed);
    void Release();  // stops and gives back both samples
};
constexpr int32_t kSoundEnvCount = 96;
int32_t AddSoundEnv(int32_t roomType, float effectVolume, const char* ambientFile, const char* busyFile, float volume,
                    float fadeTime, float airDensity);
void EnterSoundEnv(int32_t index);
void ApplySoundEnvReverb(int32_t index);
void ClearSoundEnvs();  // frees every record's files and samples; none left
void UpdateSoundEnvs(int32_t elapsed);
void SetCombatNoise(bool on);
int32_t SoundEnvCount();
SoundEnvAmbience* SoundEnv(int32_t index);  // null outside the count
int32_t CurrentReverbEnv();
int32_t CombatNoiseTimer();

// Vehicle engine loops.
struct VehicleSound {
    int32_t m_Key = 0;
    ObjectHandle m_hObject = nullptr;
    LoopingSound* m_pLoop = nullptr;
    const void* m_pFile = nullptr;
    Vector3 m_Offset;
    bool m_TwoPoints = false;
    bool m_Silenced = false;
    bool m_Attached = false;
    bool m_Blocked = false;
    float m_Occlusion = 0.0f;
    VehicleSound* m_pNext = nullptr;

    void Init(const char* name, float radius, bool twoPoints, bool audible);
    void Attach(ObjectHandle object, const Vector3& offset);
    void SetSilenced(bool silenced);
    void SetAttached(bool attached);
    void Update(int32_t elapsed);
};
VehicleSound* FindVehicleSoundByKey(int32_t key);
VehicleSound* FindVehicleSoundByObject(ObjectHandle object);
void UpdateVehicleSounds(int32_t elapsed);
void SetListenerVehicle(ObjectHandle object);
void ClearVehicleSounds();
VehicleSound* RiddenVehicle();

// Speaker emitters.
enum SpeakerMode : int32_t { SPEAKER_LOOP = 0, SPEAKER_ONE_SHOT = 1, SPEAKER_PERIODIC = 2, SPEAKER_OVERRIDABLE = 3 };
struct SpeakerSound {
    bool m_InUse = false;
    SpeakerSound* m_pNext = nullptr;
    int32_t m_GameSound = -1;
    LoopingSound* m_pLoop = nullptr;
    const void* m_pFile = nullptr;
    int32_t m_Volume = 0;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 2.0f;
    Vector3 m_Position;
    int32_t m_Mode = SPEAKER_LOOP;
    int32_t m_MinDelay = 0;
    int32_t m_MaxDelay = 0;
    int32_t m_Countdown = 10000000;
    bool m_Off = false;
    bool m_ListenerBound = false;

    SpeakerSound();
    void SetGameSound(int32_t id, int32_t mode);
    void Setup(const void* file, int32_t volume, float minDistance, float maxDistance, int32_t mode);
    void SetRetrigDelay(float minimum, float maximum);
    void SetPosition(const Vector3& position) { m_Position = position; }
    void SetOff(bool off);
    void Trigger(const Vector3* position, const char* fileName);
    void Move(const Vector3* position, int32_t elapsed);
    void Destroy();
    // Moves the loop there and keeps it in range at the speaker's volume.
    void PlaceLoop(const Vector3* position);

private:
    void Arm();
    void FreeLoop();
    void ReplaceFile(const char* fileName);
};
SpeakerSound* AllocSpeaker(int32_t gameSound);
void GrowSpeakerPool(int32_t count);
void UpdateSpeakers(int32_t elapsed);
void ClearSpeakers();     // destroys the table's speakers and its name list
void FreeSpeakerPool();
int32_t SpeakerCount();
SpeakerSound* Speaker(int32_t index);  // null outside the count
constexpr int32_t kMaxSpeakers = 80;
