// Laser sights and tactical lights of the guns in view: a laser puts a red
// dot where its beam meets something and, seen from outside, draws a faint
// beam to it; a light places a spot light and a textured projector light
// where its beam ends. The effects manager holds a fixed pool of each and
// switches them per owner (fx_lasers.cpp).
#pragma once

#include <cstdint>

#include "clientshell/fx_manager.h"
#include "platform/engine/engine_interfaces.h"

class CharacterBase;

// A beam test's result: the engine's hit, then where the beam started and its
// unit direction.
struct BeamResult {
    SegmentHit m_Hit;
    Vector3 m_Origin;
    Vector3 m_Direction;
};

class TackLaserLight {
public:
    static constexpr int32_t kTypeBase = 0, kTypeLaser = 1, kTypeLight = 2;

    TackLaserLight() = default;
    virtual ~TackLaserLight() = default;
    TackLaserLight(const TackLaserLight&) = delete;
    TackLaserLight& operator=(const TackLaserLight&) = delete;

    virtual int32_t GetType() const { return kTypeBase; }
    virtual void Attach(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model) {
        (void)firstPerson, (void)owner, (void)model;
    }
    virtual void Detach() {}
    virtual void Update(float frameTime) { (void)frameTime; }

    // Whether the effect may stay on: the local player's always; another
    // character's only while it is alive and holds the beam's model.
    bool IsOwnerVisible() const;

    // Fields in order.
    CharacterBase* m_pOwner = nullptr;
    ObjectHandle m_hModel = nullptr;
    ModelSocket m_Socket = NO_MODEL_SOCKET;
    ModelSocket m_EyeSocket = NO_MODEL_SOCKET;
    uint8_t m_FirstPerson = 1;
    uint8_t m_WorldOnly = 0;       // the object filter rejects every object
    uint8_t m_SkipSeeThrough = 0;  // the object filter rejects see-through objects
    uint8_t m_SeeThroughMet = 0;   // the filter passed over a see-through object
    BeamResult* m_pLastResult = nullptr;

    // The beam's start and direction: the model's socket, or the camera for
    // the view (and when the socket cannot be placed).
    void GetBeamEnd(uint8_t useView, Vector3* origin, Vector3* direction) const;
    // True when the beam meets something within the range.
    bool TraceBeam(BeamResult* result, float range, uint8_t useView);
    static bool ObjectFilter(ObjectHandle object, void* effect);
    static bool PolyFilter(PolyHandle poly, void* effect);

protected:
    // The beam's socket on the model; owner and model are kept only when it exists.
    bool FindSocket(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model);
};

class TackLaser : public TackLaserLight {
public:
    static constexpr float kRange = 4500.0f;
    static constexpr float kMissLength = 5000.0f;
    static constexpr float kFirstSegment = 30.0f;

    TackLaser();
    ~TackLaser() override;

    int32_t GetType() const override { return kTypeLaser; }
    void Attach(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model) override;
    void Detach() override;
    void Update(float frameTime) override;

    void DrawBeam(const Vector3& start, const Vector3& direction, float length) const;
    void CreateDot();

    ObjectHandle m_hDot = nullptr;
    float m_Fade = 0.0f;
    TextureHandle m_hBeamTexture = nullptr;
    float m_FogNear = 0.0f, m_FogFar = 0.0f;
    float m_U = 0.0f, m_V = 0.0f;
    BeamResult m_Result;
};

// The beam's colour word under a vision mode; false when no beam is drawn.
bool LaserBeamColour(bool visionActive, int32_t visionMode, float fade, uint32_t* colour);

// The light parameters of the module, written by each light's construction.
struct TackLightParams {
    float m_Range = 1000.0f;
    float m_NearRadius = 12.0f;
    float m_FarRadius = 150.0f;
    float m_InverseRange = 0.001f;
    char m_TexturePath[128] = "sprites/SpriteDTX/w_flashlight0.dtx";
};
extern TackLightParams g_TackLightParams;

class TackLight : public TackLaserLight {
public:
    static constexpr float kBeyondRange = 300.0f;
    static constexpr float kSpotRadius = 200.0f;

    TackLight();
    ~TackLight() override;

    int32_t GetType() const override { return kTypeLight; }
    void Attach(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model) override;
    void Detach() override;
    void Update(float frameTime) override;

    void CreateLight();

    ObjectHandle m_hSpot = nullptr;
    ObjectHandle m_hProjector = nullptr;
    SpriteFXHandle m_hCone = nullptr;
    // The cone instance's taking: once its slot went to another effect the
    // handle names that effect, which the light leaves alone.
    uint64_t m_ConeSerial = 0;
    TextureHandle m_hTexture = nullptr;
    char m_TexturePath[128] = {};  // empty after a failed load
    BeamResult m_Result;
};
