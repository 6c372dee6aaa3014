// The sound layer started on the stand-in library and a client engine, in a
// fresh copy of the sample game folder that is also the working folder: the
// shared tables handed over their sound records as at shell construction.
// The library's clock moves only when a test moves it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/kn_sound.h"
#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_manager.h"
#include "clientshell/sound_sets.h"
#include "clientshell/world_sounds.h"
#include "common/engine_binding.h"
#include "common/surface_table.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace kntest {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        std::filesystem::copy(SourceData(), folder.path(), std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        m_started = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        sndsys::Reset();
        engine.GetCore().SetDataRoot(".");
        BindEngineInterfaces(&engine);
        m_surfaces.Reset();
        m_surfaces.Bind();
        g_pSurfaceTable = &m_surfaces;
        KnSound_LoadGunSounds(35);
        KnSound_LoadEquipSounds(18);
        for (int32_t channel = 0; channel < 5; ++channel) KnSound_SetVolume(channel, 100);
        // The talk key's switch outlives a shell: an earlier test's profile may have turned it off.
        KnSound_SetVoiceChatEnabled(true);
        KnSound_SetCacheSounds(true);
        if (startLayer) {
            ASSERT_EQ(KnSound_Init(), 1);
        }
    }

    void TearDown() override {
        KnSound_Term();
        g_pSurfaceTable = nullptr;
        BindEngineInterfaces(nullptr);
        g_pSoundManager->m_Muted.store(false);
        g_pSoundManager->Select3DProvider(false, false);
        std::filesystem::current_path(m_started);
    }

    // The sound thread's pass, run now: the flagged starts and stops happen.
    static void Flush() { g_pSoundManager->ServiceRequests(); }
    // Moves the clock and runs one layer update and the thread's pass.
    static void Tick(uint32_t milliseconds) {
        sndsys::AdvanceClock(milliseconds);
        KnSound_Update();
        Flush();
    }
    static Vector3 Listener() { return g_pSoundManager->m_ListenerPos; }
    static void PutListener(const Vector3& position, float yaw = 0.0f) { KnSound_SetListener(0, position, 0.0f, yaw); }

    static std::vector<sndsys::SampleView> Playing(bool is3D) {
        std::vector<sndsys::SampleView> out;
        for (const sndsys::SampleView& view : sndsys::Samples())
            if (view.is3D == is3D && view.status == SND_STATUS_PLAYING) out.push_back(view);
        return out;
    }
    static sndsys::SampleView ViewOf(const void* handle) {
        sndsys::SampleView view;
        sndsys::SampleOf(handle, &view);
        return view;
    }
    // The 3-D slots that are not free.
    static int TakenSlots() {
        int taken = 0;
        for (int i = 0; i < g_pSoundManager->SlotCount(); ++i) taken += g_pSoundManager->m_Samples3D[i].m_Free ? 0 : 1;
        return taken;
    }
    // A PCM WAV (16-bit mono) of that length in the game folder.
    void WriteWav(const std::string& relative, uint32_t rate, uint32_t milliseconds) const {
        const uint32_t bytes = rate * milliseconds / 1000 * 2;
        std::string out;
        auto put = [&out](uint32_t v, int size) {
            for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        out += "RIFF";
        put(36 + bytes, 4);
        out += "WAVEfmt ";
        put(16, 4);
        put(1, 2);  // PCM
        put(1, 2);  // mono
        put(rate, 4);
        put(rate * 2, 4);
        put(2, 2);
        put(16, 2);
        out += "data";
        put(bytes, 4);
        out.append(bytes, '\x01');
        folder.Write(relative, out);
    }

    bool startLayer = true;
    TempDir folder;
    standin::ClientEngine engine;

private:
    std::filesystem::path m_started;
    SurfaceTable m_surfaces;
};

}  // namespace kntest
