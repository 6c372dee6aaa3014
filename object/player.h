// The server object of a human player's character: takes its client's state
// reports and checks them against the server's own physics, carries it through
// the life states after a death, keeps its view for the client, and stores and
// forwards its custom badge texture.
#pragma once

#include <cstdint>

#include "common/player_view.h"
#include "object/actor.h"

class EngineMessage;

class Player : public Actor {
public:
    static constexpr int32_t kBadgeHalfSize = 762;
    static constexpr int32_t kInitialAllowedReports = 12;
    // Beyond this distance from the server's position a reported position is a jump.
    static constexpr float kJumpDistance = 256.0f;
    // Replaying one report behind: farther than this from the previous report is teleported back.
    static constexpr float kReplayDistance = 128.0f;
    // Per-axis bound of a reported velocity (the movement rules' vertical limit).
    static constexpr float kMaxReportedSpeed = 2048.0f;
    static constexpr float kClockCorrectionStep = 0.125f;
    static constexpr float kClockCorrectionLength = 10.0f;

    Player();
    ~Player() override;

    // Engine notifications and the character's operations.
    void OnUpdate() override;
    void OnTouch(ObjectHandle object, uint32_t forceBits) override;
    uint32_t GetClientId() const override;
    void GetEyePosition(Vector3* out) const override { *out = m_PlayerEyePosition; }
    void CreateControllers() override;
    void Release() override {}
    void ClearLinks() override;
    void Spawn() override;
    void OnPositionSent(const Vector3& position) override;
    // Takes effect at once when the player is not alive, down, dying or dead (always
    // in game type 2); otherwise it is remembered for the next respawn.
    virtual void RequestSpecialty(int32_t specialty);
    // True while a request waits for the next respawn (the kit is kept until then).
    bool SpecialtyRequestWaits() const;

    // Client-message readers: each reads its fields first and drops an overrun
    // or non-finite message before it acts.
    // 150/151: name handle, badge flag, voice setting (the voice byte may be
    // absent: the setting is then kept). True when the name changed; `read`
    // tells whether the message was taken (false: dropped as short).
    bool ReadPlayerInfo(EngineMessage* reader, bool* read = nullptr);
    // 103: the state report.
    void OnClientUpdate(EngineMessage* reader);
    // 107: no fields.
    void SetClockMismatch() { m_ClockMismatch = 1; }
    // 142: float height.
    void ReadFallStart(EngineMessage* reader);
    // 143: float height, float speed.
    void ReadFallLand(EngineMessage* reader);
    // 96: byte half, byte badge flag, 762 bytes.
    void ReceiveCustomTexture(EngineMessage* reader);

    void SetFallStart(float height) { m_FallStartHeight = height; }
    void ApplyFallDamage(float height, float speed);
    // Sends both badge halves to the joining player's client.
    void SendCustomTexture(Player* joiningPlayer);
    bool HasBadgeTexture() const { return m_HalfReceived[0] != 0 && m_HalfReceived[1] != 0; }
    int32_t GetBadgeFlag() const { return m_BadgeFlag; }
    int32_t GetVoiceSetting() const { return m_VoiceSetting; }
    int32_t GetRequestedSpecialty() const { return m_RequestedSpecialty; }

    // Fields the character keeps for the player.
    int32_t m_RequestedSpecialty = kSpecialtyNone;
    int32_t m_BadgeFlag = 0;
    int32_t m_VoiceSetting = 0;
    int32_t m_RestockAtSpawn = 0;
    int32_t m_TurnWithView = 1;
    float m_FallStartHeight = 0.0f;
    // The status byte the client last reported (147).
    int32_t m_StatusValue = 0;
    // Message 150 is answered once per client.
    int32_t m_Joined = 0;

    // The player's own fields.
    PlayerView m_View;
    Vector3 m_PlayerEyePosition;
    float m_UpdateInterval = 0.0f;
    Vector3 m_ReportedPosition;
    Vector3 m_ReportedVelocity;
    Vector3 m_LastReportedPosition;
    float m_LastReportTime = 0.0f;
    float m_RateWindowStart = 0.0f;
    int32_t m_ReportsInWindow = 0;
    int32_t m_AllowedReports = kInitialAllowedReports;
    Vector3 m_SavedPosition;
    int32_t m_ClockMismatch = 0;
    float m_CorrectionTime = 0.0f;
    uint8_t m_BadgeHalves[2][kBadgeHalfSize] = {};
    int32_t m_HalfReceived[2] = {};

private:
    void EnterLifeState(int32_t state);
    void RespawnAfterDeath();
    void UpdateIncapacitated();
    void FinishDeathAnimation();
    void RemoveLeftoverAttachments();
    void UpdateSpectating();
    bool WatchedCameraPosition(Vector3* out) const;
    // Reads the alive player's report; false when it was dropped.
    bool ReadAliveReport(EngineMessage* reader);
    void ReadViewReport(EngineMessage* reader, bool turnObject);
    void SendPositionCorrection(const Vector3& position);
    void PayBackAndRequest();
    // Takes up a specialty at once, whatever the life state.
    void ApplySpecialty(int32_t specialty);
};

extern ClassDefinition g_ClassDef_Player;
