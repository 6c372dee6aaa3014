// The sound layer: the flat interface through which every client part makes
// sound. It owns the game sound table, the five volume levels, the listener
// copy, the deafness effect, the object loops and the named files, and
// drives the update of everything below it. The calls the shell makes also
// report to the seam trace, so the shell's tests can follow its order.
#pragma once

#include <cstdint>

#include "common/client_services.h"
#include "platform/engine/engine_types.h"

class CharacterBase;
class Sample2D;
struct SpeakerSound;

// Lifecycle.
void KnSound_SetNoSound(bool on);  // before KnSound_Init: nothing is ever started
int32_t KnSound_Init();
int32_t KnSound_Term();
void KnSound_OnEnterWorld();
void KnSound_ClearWorld();
void KnSound_SetActive(bool on);
int32_t KnSound_Update();

// Settings. Channel 0 music, 1 sound, 2 2-D, 3 3-D, 4 voice; percent 0-100.
void KnSound_SetVolume(int32_t channel, int32_t percent);
void KnSound_SetEAX(bool on);
void KnSound_SetCacheSounds(bool on);
void KnSound_SetVoiceChatEnabled(bool on);
void KnSound_SetWorldSoundsEnabled(bool on);
void KnSound_SetListener(int32_t flag, const Vector3& position, float pitch, float yaw);
void KnSound_SetListenerVehicle(ObjectHandle vehicle);

// Playing.
int32_t KnSound_PlayGameSound(int32_t id, const Vector3* position);
int32_t KnSound_PlayUISound(int32_t id);
// Sees every interface sound asked for, before any limit (tests, tools); null: none.
using KnUISoundWatcher = void (*)(int32_t id);
void KnSound_WatchUISounds(KnUISoundWatcher watcher);
void KnSound_PlayImpactSound(const Vector3& position, int32_t kind, int32_t surface);
void KnSound_PlaySoundFile(const char* name, const Vector3& position, int32_t volume, float minDistance,
                           float maxDistance);
// The same at the listener: heard wherever the player is.
void KnSound_PlayLocalSoundFile(const char* name, int32_t volume, float minDistance, float maxDistance);
void KnSound_PlayFootstep(const CharacterBase* character, int32_t surface, const Vector3& position, bool loud,
                          int32_t unused);
void KnSound_PlayShellSound(int32_t surface, const Vector3& position);
bool KnSound_PlayEquipSound(int32_t row, int32_t kind, const Vector3* position, bool local);
void KnSound_PlayGunSound(int32_t row, int32_t kind, const Vector3* position, bool local);
void KnSound_PlayRadioMessage(int32_t set, int32_t unused);
void KnSound_PlayGameVoice(int32_t set);
void KnSound_PlayAISound(int32_t set);
Sample2D* KnSound_PlayAISpeechSample(int32_t line);
void KnSound_PlayConscriptSpeech(int32_t group, CharacterBase* first, CharacterBase* second);
void KnSound_PlayCharacterSpeech(CharacterBase* character, StringHandle fileName, int32_t unused, int32_t volume);
void KnSound_PlayVolumeTestSound(int32_t channel);
float KnSound_GetGameSoundLength(int32_t id);

// Loops and emitters.
void KnSound_SetObjectLoopSound(int32_t key, bool on, const Vector3& position, const char* fileName);
SpeakerSound* KnSound_CreateLoopAt(int32_t gameSound, const Vector3& position);
int32_t KnSound_MoveLoop(SpeakerSound* emitter, const Vector3& position);
void KnSound_DestroyLoop(SpeakerSound* emitter);
// -1 when 80 speakers exist; every speaker call ignores an index outside the count.
int32_t KnSound_AddSpeaker(const char* name, const Vector3& position, int32_t volume, float minDistance,
                           float maxDistance, bool repeat, float minDelay, float maxDelay, bool overridable);
int32_t KnSound_StartSpeaker(int32_t index);
void KnSound_SetSpeakerState(int32_t index, bool on);
void KnSound_TriggerSpeaker(int32_t index);
void KnSound_TriggerSpeakerWithSound(int32_t index, StringHandle fileName);
int32_t KnSound_AddVehicleSound(const char* name, float radius, bool twoPoints, bool audible);
void KnSound_AttachVehicleSound(int32_t key, ObjectHandle object, const Vector3& offset);
void KnSound_SetVehicleSoundSilenced(int32_t key, bool silenced);
void KnSound_StopVehicleSound(ObjectHandle object);
int32_t KnSound_AddSoundEnv(int32_t roomType, float effectVolume, const char* ambientFile, const char* busyFile,
                            float volume, float fadeTime, float airDensity);

// Deafness, voice and music.
void KnSound_StartDeafness(int32_t duration, float strength);
// Hearing back at once: no obstruction, the ringing stopped.
void KnSound_EndDeafness();
void KnSound_ReceiveVoice(uint8_t sender, const uint8_t* data, int32_t bytes);
void KnSound_SetTalking(bool on, int32_t unused);
void KnSound_StartFrontEndMusic();
void KnSound_StopFrontEndMusic();

// State the tests read.
struct KnSoundDeafness {
    bool active = false, decaying = false;
    int32_t level = 0;
    float obstruction = 0.0f;
    int32_t remaining = 0;
};
KnSoundDeafness KnSound_GetDeafness();
Sample2D* KnSound_RingingSample();
int32_t KnSound_GetLevel(int32_t channel);
bool KnSound_IsActive();
bool KnSound_MusicPlaying();
