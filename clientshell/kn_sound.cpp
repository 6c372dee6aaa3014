/*
 * Turns the client's sound requests into calls on the sample manager, the surface, weapon and
 * voice sets and the delayed queue, with the volume levels applied here. A request takes its file
 * and distances from the game sound table or the named-file list, then plays at once or waits in
 * the queue that KnSound_Update advances. g_Layer holds the state these functions share: pause,
 * saved levels, deafness, object loops and music. KnSound_Init has to succeed before
 * KnSound_Update does any work, and KnSound_Term stops playback before it releases the files being
 * played.
 */
#include "clientshell/kn_sound.h"

#include <algorithm>
#include <cstring>

#include "clientshell/seam_trace.h"
#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_manager.h"
#include "clientshell/sound_sets.h"
#include "clientshell/sound_stream.h"
#include "clientshell/world_sounds.h"
#include "common/engine_binding.h"
#include "common/parse.h"
#include "common/util.h"

// Indexed by game sound id. Rows are filled in the order of the file's sections, so moving a
// section changes which id plays it.
GameSoundRow g_GameSounds[kGameSoundCount];
// Levels run from 0 to 127, with 127 as full volume; percentages are converted in
// KnSound_SetVolume.
int16_t g_SoundLevels[VOL_COUNT] = {127, 127, 127, 127, 127};
Vector3 g_SoundListenerPos;
float g_SoundListenerYaw = 0.0f;
// While set, the manager's listener is held at kFarPoint and AI speech is refused.
bool g_bWorldSoundsOff = false;
bool g_bSoundCaching = true;

// Truncates toward zero, so 88.9 gives 88 and -3.7 gives -3. Converting a float outside the
// integer's range is undefined in C++, so such values give 0; the negated test also catches NaN,
// which fails both comparisons.
int32_t SoundTrunc(float value) {
    if (!(value > -2147483520.0f && value < 2147483520.0f)) return 0;
    return static_cast<int32_t>(value);
}

namespace {

constexpr const char* kGameSoundsFile = "kestrane\\attributes\\gamesounds.txt";
constexpr const char* kMusicFile = "kestrane\\music\\frontend.mp3";
// Listener position used to put positional sounds out of earshot when there is no listener yet or
// world sounds are off.
const Vector3 kFarPoint(-10000000.0f, 10000000.0f, 10000000.0f);

constexpr int32_t kObjectLoopVolume = 120;  // before the 3-D level

// One looping sound per key, where key -1 marks a free slot. The slot owns the loop object and
// holds a cache reference to its file, which outlives the loop until the slot is reused or the
// layer ends.
struct ObjectLoop {
    int32_t key = -1;
    LoopingSound* loop = nullptr;
    const void* file = nullptr;
};

// Keeps one cache reference per distinct name, so a repeated sound is found here and not loaded
// again.
struct NamedFile {
    static constexpr int kNameSize = 80;  // 79 characters and the terminator
    char name[kNameSize] = {};
    const void* file = nullptr;
};

struct LayerState {
    bool initialised = false;
    bool active = true;
    // Used during a pause: whether the front-end music has to be opened when the game becomes
    // active again.
    bool musicWanted = false;
    bool worldEntered = false;
    // When true, saved3D and saved2D hold the chosen levels and the entries in g_SoundLevels are
    // 0.
    bool levelsSaved = false;
    int16_t saved3D = 127, saved2D = 127;
    uint32_t lastUpdate = 0;
    KnSoundDeafness deafness;
    Sample2D* ringing = nullptr;
    ObjectLoop loops[10];
    NamedFile named[64];
    int32_t namedCount = 0;
    SoundStream music;
};

LayerState g_Layer;

// Steps of 0.0001 from 0 to 0.9999; 1.0 itself is not reached.
float Random01() { return static_cast<float>(UTIL_Random() % 10000u) / 10000.0f; }

// Ringing at the 2-D level scaled by the deafness level.
void SetRingingVolume() {
    // With the 2-D level at 64 and a deafness level of 100, 64 / 127 * 100 = 50.39, which is set
    // as 50.
    if (g_Layer.ringing)
        g_Layer.ringing->SetVolume(SoundTrunc(static_cast<float>(g_SoundLevels[VOL_2D]) / 127.0f *
                                              static_cast<float>(g_Layer.deafness.level)),
                                   64);
}

void OpenMusic() {
    g_Layer.music.Open(kMusicFile);
    g_Layer.music.SetVolume(g_SoundLevels[VOL_MUSIC]);
    g_Layer.music.Start(true);
}

}  // namespace

void LoadGameSoundTable() {
    if (!PARSE_OpenFile(kGameSoundsFile)) {
        if (g_pEngine) g_pEngine->ConsolePrint("ERROR: gamesounds.txt was not found!");
        return;
    }
    // A row's keys are looked for only inside its own section: a key it lacks
    // (or a value missing at its end) leaves that value at none instead of
    // taking the next row's and moving every later row up by one.
    for (GameSoundRow& row : g_GameSounds) {
        // The first missing section ends the load; the rows after it keep the values they had.
        if (!PARSE_FindKey("KN_GameSounds")) break;
        char path[260] = {};
        // Declared inside the loop so that a key missing from this section gives zero and not the
        // previous row's value.
        float volume = 0.0f, minDistance = 0.0f, maxDistance = 0.0f;
        int32_t eax = 0, soft = 0;
        if (PARSE_FindKeyInBlock("File")) PARSE_ReadPathInBlock(path, sizeof(path));
        if (PARSE_FindKeyInBlock("Volume")) PARSE_ReadFloatInBlock(&volume);
        if (PARSE_FindKeyInBlock("MinDistance")) PARSE_ReadFloatInBlock(&minDistance);
        if (PARSE_FindKeyInBlock("MaxDistance")) PARSE_ReadFloatInBlock(&maxDistance);
        if (PARSE_FindKeyInBlock("UseEAXReverb")) PARSE_ReadIntInBlock(&eax);
        if (PARSE_FindKeyInBlock("UseSoftReverb")) PARSE_ReadIntInBlock(&soft);
        // A file value of 0.5 becomes 60 and 1.0 becomes 120; 1.1 would be 132 and is held at 127.
        row.m_Volume = std::clamp(SoundTrunc(volume * 120.0f), 0, 127);
        row.m_MinDistance = minDistance * 78.74f;
        row.m_MaxDistance = maxDistance * 78.74f;
        // Bit 1 stands for the EAX key and bit 2 for the soft one, so a row with both set holds 3.
        row.m_ReverbFlags = (eax != 0 ? 1u : 0u) | (soft != 0 ? 2u : 0u);
        // The row keeps this cache reference until FreeGameSoundTable gives it back. A section
        // without a path loads nothing, but its row still counts, so later ids stay in place.
        if (path[0]) row.m_pFile = SoundFileCache::Load("kestrane\\", path);
    }
    PARSE_CloseFile();
}

void FreeGameSoundTable() {
    for (GameSoundRow& row : g_GameSounds) {
        SoundFileCache::Release(row.m_pFile);
        // Resetting the row drops the released pointer, so a later lookup cannot hand it to the
        // manager.
        row = GameSoundRow();
    }
}

namespace {

// Both callers run this after StopAll, so no sample is still playing from a file when its
// reference goes. Setting the count to 0 makes the whole list available to new names.
void ReleaseNamedFiles() {
    for (int32_t i = 0; i < g_Layer.namedCount; ++i) {
        SoundFileCache::Release(g_Layer.named[i].file);
        g_Layer.named[i] = NamedFile();
    }
    g_Layer.namedCount = 0;
}

// The surface, gun and equipment records and the speech sets (closing the voice channel).
void FreeSetRecords() {
    SurfaceSounds::Free();
    WeaponSounds::Free();
    VoiceSounds::FreeSets();
}

// Stops and frees an entry's loop and frees the entry; its file stays until reuse.
void EndObjectLoop(ObjectLoop& entry) {
    if (entry.loop) {
        entry.loop->Stop();
        delete entry.loop;
    }
    entry.loop = nullptr;
    entry.key = -1;
}

// A loop takes its slot again in range at a fixed volume: it is held at the
// object loops' volume by the 3-D level, which may also have changed.
void UpdateObjectLoop(LoopingSound& loop) {
    loop.UpdateRange();
    // A loop out of range may hold no sample, hence the test before the volume is set.
    if (loop.m_pSample) loop.m_pSample->SetVolume(ScaleByLevel(kObjectLoopVolume, VOL_3D));
}

// The volume comes from the caller, who has already scaled it, and not from the row. Play3D takes
// the maximum distance before the minimum.
void PlayOneShot(const GameSoundRow& row, const Vector3* position, int32_t volume, float obstruction) {
    g_pSoundManager->Play3D(row.m_pFile, position, false, 50, 1.0f, volume, row.m_MaxDistance, row.m_MinDistance,
                            obstruction);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

void KnSound_SetNoSound(bool on) {
    ClientSeamTrace("KnSound_SetNoSound");
    // The flag stays set until KnSound_Term stores false again.
    g_pSoundManager->m_Muted.store(on);
}

// Returns 1 when the manager started and 0 when it did not. After a failure the voice sets loaded
// above that point stay, and KnSound_Term frees them although initialised is still false.
int32_t KnSound_Init() {
    ClientSeamTrace("KnSound_Init");
    ClearSpeakers();
    for (ObjectLoop& loop : g_Layer.loops) loop.key = -1;
    VoiceSounds::LoadSets();
    VoiceSounds::LoadConscript();
    ClearSoundEnvs();
    // Puts a plain environment back after the clear, with no effect volume and no ambient files,
    // so the list is not left empty.
    AddSoundEnv(0, 0.0f, nullptr, nullptr, 1.0f, 2.0f, 0.0f);
    if (!g_pSoundManager->Init()) {
        if (g_pEngine) g_pEngine->ConsolePrint("%s", g_pSoundManager->GetLastError());
        return 0;
    }
    // Has to come before the ringing sample is loaded, which takes its file from row 8.
    LoadGameSoundTable();
    if (g_bSoundCaching) WeaponSounds::Precache();
    GrowSpeakerPool(10);
    g_Layer.deafness = KnSoundDeafness();
    // May give null. The layer then runs without ringing, which is why each later use tests the
    // pointer.
    g_Layer.ringing = g_pSoundManager->AllocSample2D();
    if (g_Layer.ringing) {
        // Marks the sample as held by this layer; KnSound_Term clears the mark and sets m_Free to
        // hand it back.
        g_Layer.ringing->m_Reserved = true;
        // At a 2-D level of 127 the starting volume is 127 * 0.71 = 90.17, cut to 90.
        // SetRingingVolume replaces it when deafness starts.
        g_Layer.ringing->Load(g_GameSounds[8].m_pFile, SoundTrunc(static_cast<float>(g_SoundLevels[VOL_2D]) * 0.71f),
                              true, 1.0f);
    }
    g_pSoundManager->SetGlobalObstruction(0.0f);
    ResetSoundRateLimits();
    // Until the first KnSound_SetListener call there is no player position, so the listener waits
    // far away unless a vehicle is being ridden.
    g_SoundListenerPos = RiddenVehicle() ? g_pSoundManager->m_ListenerPos : kFarPoint;
    g_pSoundManager->SetListener(g_bWorldSoundsOff ? kFarPoint : g_SoundListenerPos, 0.0f);
    g_Layer.lastUpdate = 0;
    // Set last, so KnSound_Update does nothing until the setup above is complete.
    g_Layer.initialised = true;
    return 1;
}

int32_t KnSound_Term() {
    ClientSeamTrace("KnSound_Term");
    // Paused, a playing stream is closed already; one left open but silent
    // (its start refused) must not outlive the driver it was opened on.
    g_Layer.music.Close();
    // Music requested during the pause is dropped along with the layer.
    if (!g_Layer.active) g_Layer.musicWanted = false;
    if (g_Layer.initialised) {
        g_Layer.initialised = false;
        // Playing samples read straight from cached file data, so playback stops before the
        // releases below.
        g_pSoundManager->StopAll();
        if (g_Layer.ringing) {
            g_Layer.ringing->Stop();
            g_Layer.ringing->m_Reserved = false;
            g_Layer.ringing->m_Free = true;
            g_Layer.ringing = nullptr;
        }
        ApplySoundEnvReverb(0);
        ClearSpeakers();
        FreeSpeakerPool();
        ClearVehicleSounds();
        FreeGameSoundTable();
        ClearSoundEnvs();
        FreeSetRecords();
        // EndObjectLoop would leave the file reference in place; here it is released too and the
        // whole slot is reset.
        for (ObjectLoop& loop : g_Layer.loops) {
            if (loop.loop) {
                loop.loop->Stop();
                delete loop.loop;
            }
            SoundFileCache::Release(loop.file);
            loop = ObjectLoop();
        }
        ReleaseNamedFiles();
        DelayedSoundQueue::Clear();
        // Comes after the loops, speakers and files are gone, since those were running on the
        // manager.
        g_pSoundManager->Term();
    } else {
        FreeSetRecords();  // bound by the tables and loaded before the manager failed to start
    }
    VoiceSounds::ReleaseEndedSpeech(true);
    // Runs after the tables, loops and named files above have given back their references.
    SoundFileCache::Clear();
    g_Layer.active = true;
    g_Layer.worldEntered = false;
    g_Layer.levelsSaved = false;
    g_Layer.deafness = KnSoundDeafness();
    g_bWorldSoundsOff = false;
    // "nosound" and "cachesounds 0" were this start-up's: a later shell of
    // the module starts with sound and caching unless it is told otherwise.
    g_pSoundManager->m_Muted.store(false);
    g_bSoundCaching = true;
    return 1;
}

void KnSound_OnEnterWorld() {
    ClientSeamTrace("KnSound_OnEnterWorld");
    KnSound_SetWorldSoundsEnabled(true);
    // From here KnSound_SetWorldSoundsEnabled(false) is ignored until KnSound_ClearWorld resets
    // the flag.
    g_Layer.worldEntered = true;
    SurfaceSounds::Precache();
    // Entered while paused: the channel opens when the game is back.
    if (g_Layer.active) VoiceSounds::OpenVoip();
}

void KnSound_ClearWorld() {
    ClientSeamTrace("KnSound_ClearWorld");
    VoiceSounds::CloseVoip();
    // Comes before the releases below, so no sample is left playing from the named or surface
    // files they free.
    g_pSoundManager->StopAll();
    VoiceSounds::ReleaseEndedSpeech(true);
    // Nothing of the world left is heard later: shots still on their way,
    // and the deafness whose ringing has just stopped.
    DelayedSoundQueue::Clear();
    // KnSound_EndDeafness also returns the global obstruction to 0, which StopAll on its own is
    // not relied on to do.
    if (g_Layer.deafness.active) KnSound_EndDeafness();
    VoiceSounds::PlayNextConscriptLine(1);  // the dialogue's characters leave with the world
    ClearVehicleSounds();
    ApplySoundEnvReverb(0);
    ClearSpeakers();
    ClearSoundEnvs();
    // Same plain environment as in KnSound_Init, but with a fade time of 0 where that one has 2.
    AddSoundEnv(0, 0.0f, nullptr, nullptr, 1.0f, 0.0f, 0.0f);
    ReleaseNamedFiles();
    SurfaceSounds::ReleaseFiles();
    // The server never turns off the loops of a world that is gone.
    for (ObjectLoop& loop : g_Layer.loops) EndObjectLoop(loop);
    g_Layer.worldEntered = false;
    // A world left before it was entered (a join dropped while loading) gives
    // the front end back the levels its loading turned off.
    KnSound_SetWorldSoundsEnabled(true);
}

void KnSound_SetActive(bool on) {
    ClientSeamTrace(on ? "KnSound_SetActive 1" : "KnSound_SetActive 0");
    // A repeated pause must not get through: it would find the music already closed and record it
    // as not wanted, and the resume would leave it silent.
    if (on == g_Layer.active) return;
    if (!on) {
        // Has to be read before Close, after which the stream no longer plays.
        g_Layer.musicWanted = g_Layer.music.IsPlaying();
        if (g_Layer.musicWanted) g_Layer.music.Close();
        VoiceSounds::CloseVoip();
        // A shot still on its way would be heard on resume, long after it.
        DelayedSoundQueue::Clear();
        g_pSoundManager->SetActive(false);
    } else {
        // True either because the pause closed the music or because KnSound_StartFrontEndMusic was
        // called during it.
        if (g_Layer.musicWanted) {
            g_Layer.active = true;
            OpenMusic();
        }
        g_pSoundManager->SetActive(true);
        // Also covers a world entered during the pause, when KnSound_OnEnterWorld left the channel
        // closed.
        if (g_Layer.worldEntered) VoiceSounds::OpenVoip();
    }
    g_Layer.active = on;
}

// Returns 0 when the layer is not started or is paused, and 1 otherwise, even when too little time
// has passed for any work.
int32_t KnSound_Update() {
    ClientSeamTrace("KnSound_Update");
    if (!g_Layer.initialised || !g_Layer.active) return 0;
    const uint32_t now = AIL_ms_count();
    // Work is done at most once per 66 ms. The unsigned subtraction stays right when the counter
    // wraps: from 0xFFFFFFF0 to 20 it gives 36.
    if (now - g_Layer.lastUpdate <= 65) return 1;
    // The cap keeps the signed value from turning negative. It matters for a large gap, such as
    // the first pass after KnSound_Init, when lastUpdate is 0 and the gap is the counter itself.
    const int32_t elapsed = static_cast<int32_t>(std::min<uint32_t>(now - g_Layer.lastUpdate, 0x7fffffffu));
    g_pSoundManager->Update();
    VoiceSounds::ReleaseEndedSpeech(false);
    VoiceSounds::UpdateConscript();
    DelayedSoundQueue::Update(elapsed);
    UpdateSpeakers(elapsed);
    UpdateVehicleSounds(elapsed);
    UpdateSoundEnvs(elapsed);
    VoiceSounds::PumpVoip();
    g_Layer.lastUpdate = now;
    for (ObjectLoop& loop : g_Layer.loops)
        if (loop.key != -1 && loop.loop) UpdateObjectLoop(*loop.loop);

    KnSoundDeafness& deaf = g_Layer.deafness;
    if (!deaf.active) return 1;
    if (!deaf.decaying) {
        // Counts passes and not real time: 66 is taken off however long the pass took. A duration
        // of 1000 needs 16 passes, and slow frames stretch the effect.
        deaf.remaining -= 66;
        // This pass just changes the phase; the level begins to fall on the next one.
        if (deaf.remaining <= 0) deaf.decaying = true;
        return 1;
    }
    // Fades one level per pass. From strength 1 the level starts at 127 and the obstruction at
    // 0.9998; after 126 passes they are 1 and about 0.622, and the 127th pass ends the effect.
    --deaf.level;
    deaf.obstruction -= 0.003f;
    if (deaf.level > 0) {
        g_pSoundManager->SetGlobalObstruction(deaf.obstruction);
        SetRingingVolume();
    } else {
        KnSound_EndDeafness();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Settings

// Channels outside 0-4 and percentages outside 0-100 change nothing. While
// world sounds are off, the 2-D and 3-D levels chosen are the ones they come
// back at; they stay off meanwhile.
void KnSound_SetVolume(int32_t channel, int32_t percent) {
    ClientSeamTrace("KnSound_SetVolume");
    if (channel < 0 || channel >= VOL_COUNT || percent < 0 || percent > 100) return;
    // 100 percent gives 127; 50 percent gives 63.5, cut to 63.
    const int16_t level = static_cast<int16_t>(SoundTrunc(static_cast<float>(percent) * 0.01f * 127.0f));
    // Writing to g_SoundLevels now would make the sounds audible at once, and the later restore
    // would overwrite the new choice.
    if (g_Layer.levelsSaved && (channel == VOL_2D || channel == VOL_3D)) {
        (channel == VOL_2D ? g_Layer.saved2D : g_Layer.saved3D) = level;
        return;
    }
    g_SoundLevels[channel] = level;
    // Music and the master volume are pushed out at once so that the change is heard in what is
    // already playing.
    if (channel == VOL_MUSIC) g_Layer.music.SetVolume(level);
    if (channel == VOL_SOUND) g_pSoundManager->m_MasterVolume = level;
}

void KnSound_SetEAX(bool on) { g_pSoundManager->Select3DProvider(on, false); }

void KnSound_SetCacheSounds(bool on) {
    ClientSeamTrace(on ? "KnSound_SetCacheSounds 1" : "KnSound_SetCacheSounds 0");
    // KnSound_Init reads this once to decide on the weapon precache, so a change made after it has
    // no effect there.
    g_bSoundCaching = on;
}

void KnSound_SetVoiceChatEnabled(bool on) {
    ClientSeamTrace("KnSound_SetVoiceChatEnabled");
    VoiceSounds::SetVoipEnabled(on);
}

void KnSound_SetWorldSoundsEnabled(bool on) {
    if (!on) {
        // An entered world cannot be silenced this way; the call is meant to take effect while the
        // world is still loading.
        if (g_Layer.worldEntered) return;
        // A second call while already off must not save again, or the zeros would replace the
        // chosen levels.
        if (!g_Layer.levelsSaved) {
            g_Layer.saved3D = g_SoundLevels[VOL_3D];
            g_Layer.saved2D = g_SoundLevels[VOL_2D];
            g_Layer.levelsSaved = true;
        }
        g_SoundLevels[VOL_3D] = g_SoundLevels[VOL_2D] = 0;
        g_bWorldSoundsOff = true;
        return;
    }
    // Without a preceding off there is nothing to restore, so switching on repeatedly leaves the
    // levels alone.
    if (g_Layer.levelsSaved) {
        g_SoundLevels[VOL_3D] = g_Layer.saved3D;
        g_SoundLevels[VOL_2D] = g_Layer.saved2D;
        g_Layer.levelsSaved = false;
    }
    g_bWorldSoundsOff = false;
}

void KnSound_SetListener(int32_t, const Vector3& position, float, float yaw) {
    // On a vehicle the manager's own listener position is taken over and the position passed in is
    // ignored.
    g_SoundListenerPos = RiddenVehicle() ? g_pSoundManager->m_ListenerPos : position;
    g_SoundListenerYaw = yaw;
    // g_SoundListenerPos keeps the real position while the manager gets the far one. Switching
    // world sounds on does not move the listener by itself; the next call here does.
    g_pSoundManager->SetListener(g_bWorldSoundsOff ? kFarPoint : g_SoundListenerPos, yaw);
}

void KnSound_SetListenerVehicle(ObjectHandle vehicle) { SetListenerVehicle(vehicle); }

// ---------------------------------------------------------------------------
// Playing

// Ids 0 and 4 pick a member of their group; the group 0, 3, 4 waits 250 ms;
// distant gunfire-like ids go through occlusion and the distance delay.
int32_t KnSound_PlayGameSound(int32_t id, const Vector3* position) {
    // An id without a row plays nothing.
    const GameSoundRow* requested = GameSound(id);
    if (!requested) return 0;
    // Taken from the requested row before a group member is picked: id 0 may play the file of row
    // 2, with that row's distances, but at the volume of row 0.
    int32_t volume = static_cast<int16_t>(ScaleByLevel(requested->m_Volume, VOL_3D));
    // Decided before the id is replaced, so id 4 is delayed even when it picks 7, while a direct
    // request for 7 is not.
    const bool delayedGroup = id == 0 || id == 3 || id == 4;
    // Id 0 picks from 0 to 2 and id 4 from 4 to 7. None of these are in the travelling list, so a
    // group request ends up in the 250 ms branch.
    if (id == 0) id = static_cast<int32_t>(UTIL_Random() % 3u);
    else if (id == 4) id = 4 + static_cast<int32_t>(UTIL_Random() & 3u);
    const GameSoundRow& row = g_GameSounds[id];
    static constexpr int32_t kTravelling[] = {30, 32, 33, 34, 51, 52, 53};
    // Distance has no meaning without a position, so these ids then play at once.
    // KnSound_PlayVolumeTestSound uses that with id 53.
    if (position && std::find(std::begin(kTravelling), std::end(kTravelling), id) != std::end(kTravelling)) {
        float obstruction = 0.0f;
        // May change both the volume and the obstruction, so it has to run before the sound is
        // queued with them.
        ComputeSoundOcclusion(*position, &volume, &obstruction);
        DelayedSoundQueue::AddByDistance(row.m_pFile, position, false, 50, 1.0f, volume, row.m_MaxDistance,
                                         row.m_MinDistance, obstruction);
    } else if (delayedGroup) {
        DelayedSoundQueue::Add(250, row.m_pFile, position, false, 50, 1.0f, volume, row.m_MaxDistance,
                               row.m_MinDistance, 0.0f);
    } else {
        PlayOneShot(row, position, volume, 0.0f);
    }
    return 0;
}

namespace {
KnUISoundWatcher g_UISoundWatcher = nullptr;
}

void KnSound_WatchUISounds(KnUISoundWatcher watcher) { g_UISoundWatcher = watcher; }

int32_t KnSound_PlayUISound(int32_t id) {
    // Called before the row lookup, so the watcher also sees ids that have no row.
    if (g_UISoundWatcher) g_UISoundWatcher(id);
    static constexpr int32_t kLimited[] = {24, 25, 26, 28, 29, 60, 61, 62};
    const GameSoundRow* row = GameSound(id);
    if (!row) return 1;
    // Each listed id has a rate limit of its own, numbered by its place in the list: 28 is at
    // index 3 and uses RATE_UI_FIRST + 3, so it does not hold back 29.
    const auto* limited = std::find(std::begin(kLimited), std::end(kLimited), id);
    if (limited != std::end(kLimited) &&
        !CanPlaySoundKind(RATE_UI_FIRST + static_cast<int32_t>(limited - std::begin(kLimited)), 100))
        return 1;
    // Interface sounds play at the 2-D level itself; the row's own volume is not applied.
    g_pSoundManager->PlayLocal(row->m_pFile, g_SoundLevels[VOL_2D]);
    return 1;
}

void KnSound_PlayImpactSound(const Vector3& position, int32_t kind, int32_t surface) {
    if (kind == 0) {
        SurfaceSounds::PlayImpact(position, surface);
        return;
    }
    // Kinds 3 and 5 use row 0 and kind 4 uses row 3; other nonzero kinds are silent.
    const GameSoundRow* row = kind == 3 || kind == 5 ? &g_GameSounds[0] : kind == 4 ? &g_GameSounds[3] : nullptr;
    if (!row) return;
    // The random factor runs from 0.95 to just under 1.07, so repeated impacts differ slightly.
    // The volume is the plain 3-D level, without the row's own.
    g_pSoundManager->Play3D(row->m_pFile, &position, false, 100, 0.95f + 0.12f * Random01(), g_SoundLevels[VOL_3D],
                            row->m_MaxDistance, row->m_MinDistance, 0.0f);
}

namespace {

// Names over 79 characters and a 65th name play nothing. Without a position
// the sound plays at the listener.
void PlayNamedFile(const char* name, const Vector3* position, int32_t volume, float minDistance, float maxDistance) {
    // The length check is what lets the strcpy below fit: 79 characters and the terminator fill
    // the 80 bytes.
    if (!name || std::strlen(name) >= NamedFile::kNameSize) return;
    NamedFile* entry = nullptr;
    // Names are compared exactly, so two spellings that differ in case take two entries.
    for (int32_t i = 0; i < g_Layer.namedCount && !entry; ++i)
        if (std::strcmp(g_Layer.named[i].name, name) == 0) entry = &g_Layer.named[i];
    if (!entry) {
        if (g_Layer.namedCount >= 64) return;
        const void* file = SoundFileCache::Load("kestrane\\", name);
        // A file that does not load takes no entry, and the next request tries it again.
        if (!file) return;
        entry = &g_Layer.named[g_Layer.namedCount++];
        std::strcpy(entry->name, name);
        entry->file = file;
    }
    g_pSoundManager->Play3D(entry->file, position, false, 60, 1.0f,
                            ScaleByLevel(std::clamp(volume, 0, 127), VOL_3D), maxDistance, minDistance, 0.0f);
}

}  // namespace

void KnSound_PlaySoundFile(const char* name, const Vector3& position, int32_t volume, float minDistance,
                           float maxDistance) {
    PlayNamedFile(name, &position, volume, minDistance, maxDistance);
}

void KnSound_PlayLocalSoundFile(const char* name, int32_t volume, float minDistance, float maxDistance) {
    PlayNamedFile(name, nullptr, volume, minDistance, maxDistance);
}

void KnSound_PlayFootstep(const CharacterBase* character, int32_t surface, const Vector3& position, bool loud,
                          int32_t) {
    SurfaceSounds::PlayFootstep(character, surface, position, loud);
}

void KnSound_PlayShellSound(int32_t surface, const Vector3& position) { SurfaceSounds::PlayShell(surface, position); }

bool KnSound_PlayEquipSound(int32_t row, int32_t kind, const Vector3* position, bool local) {
    return WeaponSounds::PlayEquipment(row, kind, position, local);
}

void KnSound_PlayGunSound(int32_t row, int32_t kind, const Vector3* position, bool local) {
    WeaponSounds::PlayGun(row, kind, position, local);
}

void KnSound_PlayRadioMessage(int32_t set, int32_t) { VoiceSounds::PlayRadio(set); }
void KnSound_PlayGameVoice(int32_t set) { VoiceSounds::PlayGameVoice(set); }

void KnSound_PlayAISound(int32_t set) {
    if (!g_bWorldSoundsOff) VoiceSounds::PlayAISound(set);
}

Sample2D* KnSound_PlayAISpeechSample(int32_t line) {
    // Callers have to expect null, which is what they get while world sounds are off.
    return g_bWorldSoundsOff ? nullptr : VoiceSounds::PlayAISpeechSample(line);
}

void KnSound_PlayConscriptSpeech(int32_t group, CharacterBase* first, CharacterBase* second) {
    VoiceSounds::StartConscript(group, first, second);
}

void KnSound_PlayCharacterSpeech(CharacterBase* character, StringHandle fileName, int32_t, int32_t volume) {
    if (!fileName || !g_pEngine) return;
    VoiceSounds::PlayCharacterSpeech(character, g_pEngine->GetHStringText(fileName), volume);
}

void KnSound_PlayVolumeTestSound(int32_t channel) {
    if (!CanPlaySoundKind(RATE_VOLUME_TEST, 250)) return;
    // The 2-D and voice channels are heard at their own level directly, while sound and 3-D go
    // through the normal game sound path. The music channel plays nothing here.
    if (channel == VOL_2D || channel == VOL_VOICE)
        g_pSoundManager->PlayLocal(g_GameSounds[53].m_pFile, g_SoundLevels[channel]);
    else if (channel == VOL_SOUND || channel == VOL_3D)
        KnSound_PlayGameSound(53, nullptr);
}

// Length in seconds, or 0 when there is no row, file or readable header. For 16-bit mono at 22050
// Hz a second takes 16 / 8 * 22050 = 44100 bytes, so 88200 bytes last 2 seconds.
float KnSound_GetGameSoundLength(int32_t id) {
    const GameSoundRow* row = GameSound(id);
    SndWavInfo info;
    if (!row || !row->m_pFile || !AIL_WAV_info(row->m_pFile, &info)) return 0.0f;
    const float perSecond = static_cast<float>(info.bits) / 8.0f * static_cast<float>(info.rate) *
                            static_cast<float>(info.channels);
    // A header with a zero rate, bit depth or channel count would otherwise divide by zero.
    return perSecond > 0.0f ? static_cast<float>(info.dataLength) / perSecond : 0.0f;
}

// ---------------------------------------------------------------------------
// Object loops

void KnSound_SetObjectLoopSound(int32_t key, bool on, const Vector3& position, const char* fileName) {
    // -1 marks a free entry: a loop under it could never be stopped.
    if (key == -1) return;
    if (on) {
        // A key holds one loop: a door restarting its move after a crush starts
        // its loop again with no stop between, and one stop must end it.
        ObjectLoop* entry = nullptr;
        for (ObjectLoop& loop : g_Layer.loops)
            if (loop.key == key) entry = &loop;
        // Ending the loop frees the slot, but entry still points to it, so the search below is
        // skipped and the same slot is used again.
        if (entry) EndObjectLoop(*entry);
        for (ObjectLoop& loop : g_Layer.loops)
            if (!entry && loop.key == -1) entry = &loop;
        // With all ten slots taken by other keys the new loop is dropped and the running ones go
        // on.
        if (!entry) return;
        // Gives back the file left by the slot's previous loop, which EndObjectLoop kept.
        SoundFileCache::Release(entry->file);
        entry->file = fileName ? SoundFileCache::Load("kestrane\\", fileName) : nullptr;
        entry->loop = new LoopingSound;
        entry->key = key;
        entry->loop->Start(entry->file, 6.0f, 800.0f, g_SoundLevels[VOL_3D], &position, 1.0f, true);
        // Sets the same scaled volume that UpdateObjectLoop holds on later updates, in place of
        // the plain 3-D level passed to Start.
        entry->loop->Restart(ScaleByLevel(kObjectLoopVolume, VOL_3D));
        return;
    }
    for (ObjectLoop& loop : g_Layer.loops) {
        if (loop.key != key) continue;
        EndObjectLoop(loop);
        // A key holds at most one slot, so the search can end here.
        return;
    }
}

// ---------------------------------------------------------------------------
// Deafness

void KnSound_StartDeafness(int32_t duration, float strength) {
    if (!g_Layer.initialised) return;
    // A strength of 0.5 gives level 63 and, below, an obstruction of 0.9499.
    const int32_t level = std::clamp(SoundTrunc(strength * 127.0f), 0, 127);
    const float obstruction = 0.9f + 0.0998f * strength;
    KnSoundDeafness& deaf = g_Layer.deafness;
    // A request with no duration and less than full strength sets the values outright, so it can
    // lower a running effect. With none running it is ignored.
    const bool replace = duration <= 0 && strength < 1.0f;
    if (!deaf.active) {
        if (replace) return;
        deaf.level = level;
        deaf.obstruction = obstruction;
        deaf.remaining = duration;
        // The ringing starts with a new effect; a renewed one goes on ringing and just changes its
        // volume.
        if (g_Layer.ringing) g_Layer.ringing->Start();
    } else if (replace) {
        deaf.level = level;
        deaf.obstruction = obstruction;
        deaf.remaining = duration;
    } else {
        // Overlapping effects keep the stronger value of each part: level 100 with 500 left,
        // joined by level 63 for 1000, becomes level 100 with 1000 left.
        deaf.level = std::max(deaf.level, level);
        deaf.obstruction = std::max(deaf.obstruction, obstruction);
        deaf.remaining = std::max(deaf.remaining, duration);
    }
    deaf.active = true;
    // An effect already fading goes back to its countdown. With a duration of 0 the next working
    // update starts the fade again.
    deaf.decaying = false;
    // Reads the level from g_Layer, so it has to follow the assignments above.
    SetRingingVolume();
    g_pSoundManager->SetGlobalObstruction(deaf.obstruction);
}

// ---------------------------------------------------------------------------
// Voice and music

// Chunks of 0 or more than 35 bytes are dropped.
void KnSound_ReceiveVoice(uint8_t, const uint8_t* data, int32_t bytes) {
    if (!data || bytes <= 0 || bytes > 35) return;
    VoiceSounds::ReceiveVoice(data, bytes);
}

void KnSound_SetTalking(bool on, int32_t) { VoiceSounds::SetTalking(on); }

// During a pause the request is just remembered, and KnSound_SetActive opens the stream on resume.
void KnSound_StartFrontEndMusic() {
    if (g_Layer.active)
        OpenMusic();
    else
        g_Layer.musicWanted = true;
}

void KnSound_StopFrontEndMusic() {
    if (g_Layer.active)
        g_Layer.music.Close();
    else
        g_Layer.musicWanted = false;
}

// ---------------------------------------------------------------------------
// What the tests read

void KnSound_EndDeafness() {
    // Clears active as well, so the next KnSound_StartDeafness counts as a new effect and starts
    // the ringing again.
    g_Layer.deafness = KnSoundDeafness();
    if (g_pSoundManager) g_pSoundManager->SetGlobalObstruction(0.0f);
    if (g_Layer.ringing) g_Layer.ringing->Stop();
}

KnSoundDeafness KnSound_GetDeafness() { return g_Layer.deafness; }
Sample2D* KnSound_RingingSample() { return g_Layer.ringing; }
// While world sounds are off the 2-D and 3-D channels report 0 and not the saved levels. A channel
// out of range also reports 0.
int32_t KnSound_GetLevel(int32_t channel) { return channel >= 0 && channel < VOL_COUNT ? g_SoundLevels[channel] : 0; }
bool KnSound_IsActive() { return g_Layer.active; }
bool KnSound_MusicPlaying() { return g_Layer.music.IsPlaying(); }
