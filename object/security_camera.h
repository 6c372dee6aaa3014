// A level's security camera: it belongs to a team, whose players can look
// through it, and a character of another team can take it over by triggering
// it. Every client is told which cameras exist, whose they are and what they
// are called.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class SecurityCamera : public BaseVirtual {
public:
    static constexpr int32_t kMaxCameras = 12;

    // Takes the next camera id of the world; the thirteenth camera gets -1.
    SecurityCamera();
    ~SecurityCamera() override;
    SecurityCamera(const SecurityCamera&) = delete;
    SecurityCamera& operator=(const SecurityCamera&) = delete;

    // The module-wide camera counter back to 0 (world loading, the round's end).
    static void ResetCount();
    // Every camera of the world back to its home team, announced again.
    static void ResetAll();

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // The only update: finds the home team and announces the camera.
    void OnUpdate() override;
    // A character takes the camera for its team.
    void OnTrigger(ObjectHandle sender) override;

    void SetControllingTeam(int32_t team, int32_t playerIndex);
    void ResetTeam();
    void GetPosition(Vector3* out) const;
    // Pitch and yaw in radians, each out optional.
    void GetViewAngles(float* pitch, float* yaw) const;
    int32_t GetTeam() const { return m_CurrentTeam; }
    int32_t GetCameraId() const { return m_CameraId; }
    bool IsBound() const { return m_Bound != 0; }

    // The editor's choices for "CameraName": the string names beginning with "IDS_CAMERA".
    static uint32_t ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength);

    int32_t m_CameraId = -1;
    int32_t m_Bound = 0;
    float m_ViewAngles[2] = {};  // pitch, yaw of its rotation
    StringHandle m_hCameraName = nullptr;
    StringHandle m_hAttachToTeam = nullptr;
    int32_t m_HomeTeam = -1;
    int32_t m_CurrentTeam = -1;

private:
    // True once the home team is known (found, or reported missing by the update).
    bool LookUpHomeTeam();
    bool m_HomeTeamKnown = false;

    void WriteBlock(EngineMessage* message) const;
    // The bind message as a special effect on the camera, and with `toAll` to every client too.
    void Announce(bool toAll);
    void MoveWatchersOff();
};

extern ClassDefinition g_ClassDef_SecurityCamera;
