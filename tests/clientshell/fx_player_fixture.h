// The effects manager on a stepped clock with the local player in place
// (index 0, alive, blood spray and hit indicators on, the camera at the
// origin), its sound loops, deafness and view kicks recorded, and the
// countdown glyphs loaded: frame d of the animation is digit d.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/player_client.h"
#include "tests/clientshell/fx_fixture.h"

namespace kntest {

struct RecordedKick {
    float duration, pitch, yaw, roll;
};
inline std::vector<RecordedKick> g_Kicks;
inline int32_t g_MoveLoopResult = 1;
inline SpeakerSound* const kRecordedLoop = reinterpret_cast<SpeakerSound*>(uintptr_t{0x1000});

inline const FXPlayerCalls kRecordedPlayer = {
    [](int32_t id, const Vector3&) {
        RecordFXSound("KnSound_CreateLoopAt", std::to_string(id));
        return kRecordedLoop;
    },
    [](SpeakerSound*, const Vector3&) {
        RecordClientTrace("KnSound_MoveLoop");
        return g_MoveLoopResult;
    },
    [](int32_t ms, float strength) {
        RecordFXSound("KnSound_StartDeafness", std::to_string(ms) + " " + std::to_string(strength));
    },
    [](int32_t) { return 0.5f; },
    [](float duration, float pitch, float yaw, float roll) { g_Kicks.push_back({duration, pitch, yaw, roll}); },
};

class FXPlayerTest : public FXTest {
protected:
    void SetUp() override {
        FXTest::SetUp();
        g_FXPlayer = kRecordedPlayer;
        g_Kicks.clear();
        g_MoveLoopResult = 1;
        for (uint16_t d = 0; d < 10; ++d) {
            const uint16_t left = static_cast<uint16_t>(d * 20);
            const uint16_t frame[6] = {left, 0, static_cast<uint16_t>(left + 16), 32, static_cast<uint16_t>(left + 8),
                                       16};
            std::memcpy(frames[d], frame, sizeof(frame));
        }
        anims[10].m_FrameCount = 10;
        anims[10].m_pFrames = frames;
        Start();
        shell->m_PlayerDamage.m_DamageAnimCount = 11;
        shell->m_PlayerDamage.m_pDamageAnims = anims;
        player = new PlayerClient();
        shell->m_pPlayerClient = player;
        player->SetPlayerIndex(0);
        player->SetLifeState(3);
        shell->GetGameSettings().m_BloodSpray = 1;
        shell->GetGameSettings().m_HitPlayerIndicator = 1;
        engine.SetObjectPos(shell->GetCamera(), Vector3(0, 0, 0), 0);
        trace().clear();
    }
    void TearDown() override {
        g_FXPlayer = kFXPlayerLayer;
        if (shell) shell->m_PlayerDamage.m_pDamageAnims = nullptr;
        FXTest::TearDown();
    }

    // A message's bytes as the shell hands them on.
    std::unique_ptr<EngineMessage> Message(const std::function<void(EngineMessage&)>& write) {
        auto message = core().NewMessage();
        write(*message);
        return core().MakeReader(core().BytesOf(message.get()));
    }

    uint16_t frames[10][6] = {};
    PlayerDamageAnim anims[11];
    PlayerClient* player = nullptr;
};

}  // namespace kntest
