// The remote characters: models and badges, shots, wounds, coughs and eyes.
#include "clientshell/other_player_client.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/surface_table.h"
#include "common/util.h"
#include "platform/os/os_windows.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCoughRange = 708.66f;   // 9 m
constexpr float kWoundRange = 3149.6f;   // 40 m
constexpr float kEyeRange = 393.7f;      // 5 m
constexpr float kLookRange = 590.55f;    // 7.5 m
constexpr float kEyeCheck = 0.3f;
constexpr float kEyeBlend = 0.3f;
constexpr uint32_t kVisible = 0x1;

float Now() { return g_pEngine->GetTime(); }
float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 Rotate(const Rotation& rotation, const Vector3& v) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    return right * v.x + up * v.y + forward * v.z;
}

// Pitch and yaw in degrees of a unit direction. Without a horizontal part
// the yaw's atan(x / z) has no value: such a direction counts as straight up.
void Angles(const Vector3& d, float* pitch, float* yaw) {
    if (d.x == 0.0f && d.z == 0.0f) {
        *pitch = 90.0f;
        *yaw = 0.0f;
        return;
    }
    *pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y))) * 180.0f / kPi;
    float yaw0 = std::atan(d.x / d.z) * 180.0f / kPi;
    if (d.z < 0.0f) yaw0 += 180.0f;
    else if (d.x < 0.0f) yaw0 += 360.0f;
    *yaw = yaw0;
}

// Windows opens these names as devices, whatever follows the first dot.
bool IsDeviceName(const char* name) {
    size_t length = std::strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ') --length;
    char base[5] = {};
    if (length < 3 || length > 4) return false;
    for (size_t i = 0; i < length; ++i) {
        base[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    if (length == 3) {
        return !std::strcmp(base, "CON") || !std::strcmp(base, "PRN") || !std::strcmp(base, "AUX") ||
               !std::strcmp(base, "NUL");
    }
    return (!std::strncmp(base, "COM", 3) || !std::strncmp(base, "LPT", 3)) && base[3] >= '1' && base[3] <= '9';
}

// A badge name from the network may only name a plain file in the folder.
bool IsPlainFileName(const char* name) {
    if (!name || !*name || std::strstr(name, "..") || IsDeviceName(name)) return false;
    for (const char* c = name; *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch < 0x20 || ch == 0x7F || std::strchr("/\\:*?\"<>|", ch)) return false;
    }
    return true;
}

}  // namespace

OtherPlayerClient::OtherPlayerClient() {
    m_Kind = 1;
    m_Health = m_HealthCap = 100.0f;
}

void OtherPlayerClient::ClearPerLife() {
    m_WoundEnd = m_WoundNext = m_BloodPoolTime = 0.0f;
    m_WoundNode = NO_MODEL_NODE;
    m_pBadgeDecal = nullptr;
    m_BadgePresent = 0;
    m_HalfReceived[0] = m_HalfReceived[1] = 0;
    m_BadgeFile[0] = '\0';
    m_EyeState = EYES_NONE;
    m_EyeTarget = nullptr;
    m_EyeOffset[0] = m_EyeOffset[1] = m_EyeGoal[0] = m_EyeGoal[1] = m_EyeWanted[0] = m_EyeWanted[1] = 0.0f;
    m_NextPaintCheck = m_NextTargetSearch = m_GlanceEnd = m_LastTargetChange = 0.0f;
    m_EyeDecals[0] = m_EyeDecals[1] = -1;
}

void OtherPlayerClient::Init(GameClientShell* shell, EngineClient*) {
    m_pShell = shell;
    ClearPerLife();
    m_Health = m_HealLimit = 100.0f;
}

void OtherPlayerClient::Term() {
    ClientSeamTrace("OtherPlayerClient::Term");
    m_hModel = nullptr;
    if (m_pShell) m_pShell->m_PlayerDamage.ClearActor(this);
    ClearPerLife();
    m_Gun.SetOwner(nullptr);
    m_EyeSocket = NO_MODEL_SOCKET;
    m_WristNode = NO_MODEL_NODE;
    m_NodeControl.Unbind();
}

void OtherPlayerClient::RemoveEyeDecals() {
    if (m_EyeDecals[0] != -1 && m_pShell) m_pShell->m_PlayerDamage.RemoveEyes(this);
    m_EyeDecals[0] = m_EyeDecals[1] = -1;
}

void OtherPlayerClient::Reset() {
    ClientSeamTrace("OtherPlayerClient::Reset");
    RemoveEyeDecals();
    // The wounds and badge go back to the shared pool with the player.
    if (m_pShell) m_pShell->m_PlayerDamage.ClearActor(this);
    if (m_hModel) g_pEngineModel->RemoveTracker(m_hModel, &m_SecondTracker);
    m_Kind = 1;
    m_PlayerIndex = -1;
    m_hModel = nullptr;
    std::snprintf(m_Name, sizeof(m_Name), "%s", "Player");
    m_LifeState = 0;
    m_Specialty = 8;
    m_ClientId = 0xFFFFFFFFu;
    m_Team = -1;
    m_Pitch = m_Yaw = 0.0f;
    m_Health = m_HealLimit = 0.0f;
    m_Accuracy = 1.0f;
    m_Gassed = 0;
    m_HealthCap = 100.0f;
    m_Kills = m_Deaths = 0;
    // The scoreboard shows these: a record taken by another player starts clean.
    m_Ping = 0;
    m_ObjectiveMark = 0;
    m_Status1 = m_Status2 = 0;
    ClearPerLife();
    m_EyeSocket = NO_MODEL_SOCKET;
    m_WristNode = NO_MODEL_NODE;
    // The node control binds a model once: the next model of this record binds afresh.
    m_NodeControl.Unbind();
    // Automatic fire that no stop message ended stays with the player who left.
    m_Gun.OtherPlayerStopFire();
}

// What was painted on or hooked to the model goes with it, and so does its
// fire, so that the record's next model (the index taken by another
// character) starts clean.
void OtherPlayerClient::LeaveModel() {
    if (m_pShell) m_pShell->m_PlayerDamage.ClearActor(this);
    ForgetSkinDecals();
    m_NodeControl.Unbind();
    m_Gun.OtherPlayerStopFire();
}

// The model's decals are all gone: the badge and the eyes are painted anew
// when due (eyes that could not be painted stay so).
void OtherPlayerClient::ForgetSkinDecals() {
    m_pBadgeDecal = nullptr;
    if (m_EyeState != EYES_UNAVAILABLE) m_EyeState = EYES_NONE;
    m_EyeTarget = nullptr;
    m_EyeDecals[0] = m_EyeDecals[1] = -1;
}

// The eyes and the badge sit where the skin of the character's side and class
// puts them, and the eyes take its colour: painted for another side or class
// they go, and are painted afresh when due.
void OtherPlayerClient::DropSkinMarks() {
    RemoveEyeDecals();
    if (m_EyeState != EYES_UNAVAILABLE) m_EyeState = EYES_NONE;
    m_EyeTarget = nullptr;
    if (m_pBadgeDecal && m_pShell) m_pShell->m_PlayerDamage.RemoveCustomDecal(m_pBadgeDecal);
    m_pBadgeDecal = nullptr;
}

void OtherPlayerClient::SetTeam(int32_t team) {
    const bool changed = team != m_Team;
    CharacterBase::SetTeam(team);
    if (changed) DropSkinMarks();
}

void OtherPlayerClient::SetSpecialty(int32_t specialty) {
    const bool changed = specialty != m_Specialty;
    CharacterBase::SetSpecialty(specialty);
    if (changed) DropSkinMarks();
}

void OtherPlayerClient::PaintBadgeIfDue() {
    const bool living = m_LifeState == 3 || m_LifeState == 10 || m_LifeState == 11;
    if (!m_pBadgeDecal && living && m_BadgePresent && m_pShell)
        m_pShell->m_PlayerDamage.ApplyCustomDecal(this, m_BadgeFile);
}

void OtherPlayerClient::SetModelObject(ObjectHandle model) {
    ClientSeamTracef("OtherPlayerClient::SetModelObject %d", model ? 1 : 0);
    if (model == m_hModel) return;
    if (m_hModel) {
        g_pEngineModel->RemoveTracker(m_hModel, &m_SecondTracker);
        LeaveModel();
    }
    m_hModel = model;
    if (!model) {
        if (m_pShell) m_pShell->m_FXManager.RemoveLegControl(this);
        return;
    }
    if (m_pShell) m_pShell->m_FXManager.AddLegControl(this);
    PaintBadgeIfDue();
    g_pEngineModel->AddTracker(model, &m_SecondTracker);
    g_pEngine->SetObjectClientFlagWord(model, g_pEngine->GetObjectClientFlagWord(model) | 0xB);
    m_NodeControl.BindModel(this);
    // The last model's breathing left with it; a living character's next model
    // breathes without waiting for another life-state change.
    if (m_LifeState == 3 || m_LifeState == 10 || m_LifeState == 11) m_NodeControl.StartBreathing();
    m_Gun.SetOwner(this);
    EngineResult result = g_pEngineModel->FindSocket(model, "eyeball", &m_EyeSocket);
    if (result != RESULT_OK) {
        m_EyeSocket = NO_MODEL_SOCKET;
        g_pEngine->ConsolePrint("ERROR: Player %s's model does not have an eyeball socket (engine error %d)!", m_Name,
                                static_cast<int>(result));
    }
    result = g_pEngineModel->FindNode(model, "r_wrist", &m_WristNode);
    if (result != RESULT_OK) {
        m_WristNode = NO_MODEL_NODE;
        g_pEngine->ConsolePrint("ERROR: Player %s's model does not have an right_hand socket(engine error %d)!", m_Name,
                                static_cast<int>(result));
    }
    m_Aim = 0;
    m_Pitch = 0.0f;
    m_NodeControl.SetPitch(0.0f);
}

void OtherPlayerClient::SetLifeState(int32_t state) {
    if (m_LifeState == 5 && (state == 4 || state == 6)) m_BloodPoolTime = Now() + 1.0f;
    m_LifeState = state;
    if (state == 3 || state == 10 || state == 11) m_NodeControl.StartBreathing();
    // The neck carries the view pitch from a shot to the end of that life.
    if (state == 4 || state == 5) {
        m_NodeControlFlag = 0;
        m_NodeControl.SetPitchToNeck(false);
    }
    // A speaker who dies or resets ends his voice line here, cut short.
    if (state == 5 || state == 6) m_NodeControl.EndLipSync(1);
    if (state == 6 || state == 10 || state == 11) {
        m_NodeControl.ResetNodes();
        // Node control runs only while alive: a kick or hit bend left from the
        // last life would play out at the next spawn.
        m_NodeControl.EndTimedEffects();
        // The head goes level as the server's does: the look of the last
        // life would bend the back again before the next life's pitch comes.
        m_Aim = 0;
        m_Pitch = 0.0f;
        m_NodeControl.LevelLook();
        m_NodeControlFlag = 0;
        m_NodeControl.SetPitchToNeck(false);
        m_WoundEnd = m_BloodPoolTime = 0.0f;
        m_Gassed = 0;
        if (m_pShell) m_pShell->m_PlayerDamage.ClearWounds(this);
        m_Gun.OtherPlayerStopFire();
    }
}

void OtherPlayerClient::SetNodeBias(int8_t bias) {
    ClientSeamTracef("OtherPlayerClient::SetNodeBias %d %d", m_PlayerIndex, bias);
    const bool spectating = m_LifeState == 10 || m_LifeState == 11;
    m_Aim = spectating ? 0 : bias;
    m_Pitch = static_cast<float>(m_Aim);
    m_NodeControl.SetPitch(m_Pitch);
}

// The announced badge is opened under the data folder only.
void OtherPlayerClient::CheckBadgeFile(const char* name) {
    ClientSeamTracef("OtherPlayerClient::CheckBadgeFile %s", name ? name : "");
    m_BadgePresent = 0;
    if (!name || !*name || !IsDataRelativePath(name)) return;
    char path[kBadgeNameSize + 16];
    std::snprintf(path, sizeof(path), "kestrane\\%s", name);
    os::Windows& windows = os::CurrentWindows();
    os::FileHandle file = windows.CreateFileA(path, os::GENERIC_READ, os::OPEN_EXISTING);
    if (!file) return;
    windows.CloseHandle(file);
    m_BadgePresent = 1;
    std::snprintf(m_BadgeFile, sizeof(m_BadgeFile), "%s", name);
}

// The two halves, in order, into "kestrane\temp\<index>_<name>.DTX"; a name
// that is not a plain file name writes nothing and leaves the badge absent.
// The client index keeps two players of one name (or of names that differ in
// case only) from writing one file, the second badge over the first.
void OtherPlayerClient::ReceiveBadgeTexture(EngineMessage* m) {
    ClientSeamTracef("OtherPlayerClient::ReceiveBadgeTexture %d", m_PlayerIndex);
    const uint8_t half = m->ReadByte();
    uint8_t data[kBadgeHalf];
    for (uint8_t& byte : data) byte = m->ReadByte();
    if (m->IsOverrun()) return;
    const int index = half == 0 ? 0 : 1;
    std::memcpy(m_BadgeHalves[index], data, sizeof(data));
    m_HalfReceived[index] = 1;
    if (!m_HalfReceived[0] || !m_HalfReceived[1]) return;
    m_BadgePresent = 0;
    if (!IsPlainFileName(m_Name)) return;
    char path[128];
    std::snprintf(path, sizeof(path), "kestrane\\temp\\%d_%s.DTX", static_cast<int>(m_PlayerIndex), m_Name);
    os::Windows& windows = os::CurrentWindows();
    os::FileHandle file = windows.CreateFileA(path, os::GENERIC_WRITE, os::CREATE_ALWAYS);
    if (!file) {
        windows.CreateDirectoryA("kestrane");
        windows.CreateDirectoryA("kestrane\\temp");
        file = windows.CreateFileA(path, os::GENERIC_WRITE, os::CREATE_ALWAYS);
    }
    if (!file) return;
    uint32_t written = 0, total = 0;
    for (const auto& bytes : m_BadgeHalves) {
        if (windows.WriteFile(file, bytes, kBadgeHalf, &written)) total += written;
    }
    windows.CloseHandle(file);
    if (total != 2 * kBadgeHalf) return;
    m_BadgePresent = 1;
    std::snprintf(m_BadgeFile, sizeof(m_BadgeFile), "temp\\%d_%s.DTX", static_cast<int>(m_PlayerIndex), m_Name);
}

void OtherPlayerClient::SetBadgeDecal(void* decal) {
    if (m_pBadgeDecal && m_pShell) m_pShell->m_PlayerDamage.RemoveCustomDecal(m_pBadgeDecal);
    m_pBadgeDecal = decal;
}

void OtherPlayerClient::StartAttachedFX(uint8_t duration, const Vector3& offset, ModelNode node) {
    ClientSeamTracef("OtherPlayerClient::StartAttachedFX %d %u %g %g %g %u", m_PlayerIndex, duration, offset.x,
                     offset.y, offset.z, node);
    const float now = Now();
    m_WoundEnd = now + duration;
    m_WoundNext = now + 1.0f;
    m_WoundOffset = offset;
    m_WoundNode = node;
}

// Shots: a gun row below 35; anything else is the no-item path.
bool OtherPlayerClient::ReadShotItem(EngineMessage* m, uint8_t* item) {
    *item = m->ReadByte();
    if (m->IsOverrun()) return false;
    if (*item == ITEM_NOTHING || *item >= GunTable::kRowCount) {
        g_pEngine->ConsolePrint("ERROR: ITEM_NOTHING shoot message! (GunClient::OtherPlayerShoot)");
        return false;
    }
    return true;
}

void OtherPlayerClient::OnShootOnce(EngineMessage* m) {
    ClientSeamTracef("OtherPlayerClient::OnShootOnce %d", m_PlayerIndex);
    uint8_t item = 0;
    if (!ReadShotItem(m, &item)) return;
    m_Gun.SetItemWithAmmo(item, 0x8000, 2, 0);
    m_Gun.OtherPlayerFireOnce();
}

void OtherPlayerClient::OnStartAutoFire(EngineMessage* m) {
    ClientSeamTracef("OtherPlayerClient::OnStartAutoFire %d", m_PlayerIndex);
    uint8_t item = 0;
    if (!ReadShotItem(m, &item)) return;
    m_Gun.SetItem(item, 0x8000);
    // His magazine is not known here: the run lasts until his stop comes, up
    // to the rounds of an extended magazine and the round in the chamber.
    if (const GunInfo* row = m_Gun.GetRow()) {
        const int32_t extended = std::min<int32_t>(row->m_RoundsExt, row->m_ClipsExt * row->m_RoundsExt);
        if (extended > m_Gun.m_Magazine) m_Gun.m_Magazine = extended;
        if (!(m_Gun.GetTableFlags() & kGunFlagOpenMagazine) && m_Gun.m_Magazine > 0) m_Gun.m_Chambered = 1;
    }
    m_Gun.OtherPlayerStartAuto();
}

void OtherPlayerClient::OnStartBurstFire(EngineMessage* m) {
    ClientSeamTracef("OtherPlayerClient::OnStartBurstFire %d", m_PlayerIndex);
    uint8_t item = 0;
    if (!ReadShotItem(m, &item)) return;
    m_Gun.SetItemWithAmmo(item, m_Gun.m_AttachmentWord, 3, 0);
    m_Gun.OtherPlayerStartAuto();
}

void OtherPlayerClient::OnStopFire() {
    ClientSeamTracef("OtherPlayerClient::OnStopFire %d", m_PlayerIndex);
    m_Gun.OtherPlayerStopFire();
}

uint32_t OtherPlayerClient::GetCommandFlags() const {
    Vector3 dims;
    if (!m_hModel || g_pEnginePhysics->GetObjectDims(m_hModel, &dims) != RESULT_OK) return 0;
    return dims.y < 60.0f ? 0x80u : 0u;
}

void OtherPlayerClient::UpdateEyePosition() {
    Transform transform;
    if (!m_hModel || m_EyeSocket == NO_MODEL_SOCKET ||
        g_pEngineModel->GetSocketTransform(m_hModel, m_EyeSocket, &transform, true) != RESULT_OK)
        return;
    m_ViewRotation = transform.m_Rot;
    Vector3 right, up;
    g_pEngine->ComputeLookVectors(m_ViewRotation, &right, &up, &m_ForwardVec);
    m_EyePosition = transform.m_Pos;
}

Vector3 OtherPlayerClient::WoundPoint(Vector3* direction) const {
    Transform transform;
    if (g_pEngineModel->GetNodeTransform(m_hModel, m_WoundNode, &transform, true) != RESULT_OK) {
        g_pEngine->GetObjectPos(m_hModel, &transform.m_Pos);
    }
    const Vector3 turned = Rotate(transform.m_Rot, m_WoundOffset);
    const float length = Length(turned);
    *direction = length > 0.0f ? turned * (1.0f / length) : Vector3(0.0f, 1.0f, 0.0f);
    return transform.m_Pos + turned;
}

// The blood pool under a wound, once, when a surface that takes one is below.
void OtherPlayerClient::UpdateAttachedFX() {
    m_BloodPoolTime = 0.0f;
    if (m_WoundEnd == 0.0f || !m_pShell) return;
    Vector3 direction;
    const Vector3 from = WoundPoint(&direction);
    SegmentQuery query;
    query.m_From = from;
    query.m_To = from - Vector3(0.0f, 70.0f, 0.0f);
    SegmentHit hit;
    if (!g_pEngine->IntersectSegment(query, &hit)) return;
    const SurfaceInfo* surface = FindSurface(g_pEngineCommon->GetSurfaceFlags(hit.m_hPoly));
    if (surface && (surface->m_Flags & 0x1)) return;
    SpriteFXRequest request;
    request.m_Sfx = 336;
    request.m_Pos = hit.m_Point;
    request.m_Normal = hit.m_PlaneNormal;
    request.m_hObject = hit.m_hObject;
    m_pShell->m_FXManager.CreateSpriteFX(request);
}

void OtherPlayerClient::Update() {
    ClientSeamTrace("OtherPlayerClient::Update");
    if (!m_hModel) return;
    g_pEngine->UpdateObjectPose(m_hModel);
    const int32_t state = m_LifeState;
    if (state >= 3 && state <= 5) {
        UpdateEyePosition();
        if (state == 3) m_Gun.UpdateRemoteFire();
        const float frame = m_pShell ? m_pShell->GetFrameTime() : 0.0f;
        if (m_Health + 10.0f < m_HealLimit) m_HealLimit = std::fmax(m_Health + 10.0f, m_HealLimit - frame * 0.5f);
    }
    if (state == 10 || state == 11) {
        // The head goes level with the pitch: the last life's bend must not
        // come back when the character is alive again.
        m_Aim = 0;
        m_Pitch = 0.0f;
        m_NodeControl.LevelLook();
    }
    // Only the living move their nodes; a voice line of any other still ends
    // with its sample, so a dialogue waiting on it goes on.
    if (state == 3) m_NodeControl.Update();
    else m_NodeControl.UpdateVoice();
    PaintBadgeIfDue();
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(m_hModel, 0, &flags);
    if (state < 3 || !(flags & kVisible) || !m_pShell) return;
    Vector3 pos, camera;
    g_pEngine->GetObjectPos(m_hModel, &pos);
    if (ObjectHandle cam = m_pShell->GetCamera()) g_pEngine->GetObjectPos(cam, &camera);
    const float d = Length(pos - camera);
    const float now = Now();
    if (m_Gassed && d < kCoughRange && now >= m_NextCoughTime) {
        KnSound_PlayGameSound(38 + static_cast<int32_t>(UTIL_Random() % 3u), &pos);
        m_NextCoughTime = now + 1.0f + static_cast<float>(UTIL_Random() % 1000u) * 0.0005f;
    }
    if (m_BloodPoolTime != 0.0f && now >= m_BloodPoolTime) UpdateAttachedFX();
    if (m_WoundEnd != 0.0f && d < kWoundRange) {
        if (now > m_WoundEnd) {
            m_WoundEnd = 0.0f;
        } else if (now >= m_WoundNext) {
            Vector3 direction;
            SpriteFXRequest request;
            request.m_Sfx = 335;
            request.m_Pos = WoundPoint(&direction);
            request.m_Normal = direction;
            m_pShell->m_FXManager.CreateSpriteFX(request);
            m_WoundNext = now + (state == 4 || state == 6 ? 0.3f : 1.25f);
        }
    }
    UpdateEyes(now, d);
}

void OtherPlayerClient::BlendTo(float x, float y, float now, float duration, int32_t state) {
    m_EyeStart[0] = m_EyeOffset[0];
    m_EyeStart[1] = m_EyeOffset[1];
    m_EyeGoal[0] = x;
    m_EyeGoal[1] = y;
    // Back to the centre at once; another goal is taken up 0.3 s later.
    if (x == 0.0f && y == 0.0f) m_EyeWanted[0] = m_EyeWanted[1] = 0.0f;
    m_BlendStart = now;
    m_BlendDuration = duration;
    m_EyeState = state;
}

void OtherPlayerClient::StartOffsetBlend(float x, float y) {
    m_EyeTarget = nullptr;
    BlendTo(x, y, Now(), kEyeBlend, EYES_RETURNING);
}

void OtherPlayerClient::ApplyEyeRects() {
    for (int eye = 0; eye < 2; ++eye) {
        if (m_EyeDecals[eye] == -1) continue;
        float rect[4];
        for (int i = 0; i < 4; ++i) rect[i] = m_EyeRects[eye][i] + (i % 2 == 0 ? m_EyeOffset[0] : m_EyeOffset[1]);
        g_pEngine->SetModelDecalRect(m_hModel, m_EyeDecals[eye], rect);
    }
}

void OtherPlayerClient::SearchTarget(float now) {
    ObjectHandle best = nullptr;
    float bestDistance = kLookRange;
    float bx = 0.0f, by = 0.0f;
    Vector3 pos;
    g_pEngine->GetObjectPos(m_hModel, &pos);
    for (int32_t i = 0; i < 36 && m_pShell; ++i) {
        const OtherPlayerClient* other = m_pShell->GetOtherPlayer(i);
        if (!other || other == this || other->m_LifeState != 3 || !other->m_hModel) continue;
        Vector3 at;
        g_pEngine->GetObjectPos(other->m_hModel, &at);
        const float distance = Length(at - pos);
        float x = 0.0f, y = 0.0f;
        if (distance < bestDistance && ComputeLookAt(*other, &x, &y)) {
            best = other->m_hModel;
            bestDistance = distance;
            bx = x;
            by = y;
        }
    }
    m_NextTargetSearch = now + 0.8f;
    if (!best) return;
    if (best != m_EyeTarget) m_LastTargetChange = now;
    m_EyeTarget = best;
    BlendTo(bx, by, now, kEyeBlend, EYES_TRACKING);
}

void OtherPlayerClient::UpdateEyes(float now, float distance) {
    if (m_EyeState == EYES_UNAVAILABLE) return;
    if (m_EyeDecals[0] == -1) m_EyeState = EYES_NONE;
    if (now >= m_NextPaintCheck) {
        m_NextPaintCheck = now + kEyeCheck;
        // Eyes are painted only in the states that show them (alive, observing,
        // placed at a spawn point) and on a soldier's specialty: a character
        // met while down, dead or playing the VIP is tried again later, not
        // given up for the rest of the map.
        const bool showsEyes = (m_LifeState == 3 || m_LifeState == 7 || m_LifeState == 10) && m_Specialty >= 0 &&
                               m_Specialty <= 5;
        if (m_EyeState == EYES_NONE && distance < kEyeRange && m_pShell && showsEyes) {
            if (!m_pShell->m_PlayerDamage.ApplyEyes(this, m_EyeDecals)) {
                m_EyeDecals[0] = m_EyeDecals[1] = -1;
                m_EyeState = EYES_UNAVAILABLE;
                return;
            }
            m_EyeState = EYES_PAINTED;
            m_EyeTarget = nullptr;
            m_EyeOffset[0] = m_EyeOffset[1] = m_EyeWanted[0] = m_EyeWanted[1] = 0.0f;
            m_LastTargetChange = now;
            m_BlendDuration = kEyeBlend;
            for (int eye = 0; eye < 2; ++eye)
                g_pEngine->GetModelDecalRect(m_hModel, m_EyeDecals[eye], m_EyeRects[eye]);
        } else if (m_EyeState != EYES_NONE && distance >= kEyeRange) {
            RemoveEyeDecals();
            m_EyeState = EYES_NONE;
        }
    }
    if (m_EyeState == EYES_NONE) return;
    if (m_EyeGoal[0] == 0.0f && m_EyeGoal[1] == 0.0f) {
        if (m_GlanceEnd != 0.0f) {
            if (m_EyeState == EYES_GLANCING && now > m_GlanceEnd - 1.3f) {
                BlendTo(0.015f, 0.0f, now, m_BlendDuration, EYES_GLANCE_ENDING);
            } else if (now > m_GlanceEnd) {
                BlendTo(0.0f, 0.0f, now, kEyeBlend, EYES_RETURNING);
                m_GlanceEnd = 0.0f;
                m_LastTargetChange = m_NextTargetSearch = now;
            }
        } else if (now - m_LastTargetChange > 8.0f) {
            m_GlanceEnd = now + 2.6f;
            BlendTo(-0.015f, 0.0f, now, 0.6f, EYES_GLANCING);
        } else if (now >= m_NextTargetSearch || m_EyeState != EYES_TRACKING) {
            SearchTarget(now);
        } else {
            const OtherPlayerClient* target = nullptr;
            for (int32_t i = 0; i < 36 && m_pShell && !target; ++i) {
                const OtherPlayerClient* other = m_pShell->GetOtherPlayer(i);
                if (other && other->m_hModel == m_EyeTarget) target = other;
            }
            float x = 0.0f, y = 0.0f;
            if (!target || !ComputeLookAt(*target, &x, &y)) {
                m_EyeTarget = nullptr;
                BlendTo(0.0f, 0.0f, now, kEyeBlend, EYES_RETURNING);
                m_NextTargetSearch = m_LastTargetChange = now;
            }
        }
    }
    // A goal becomes the wanted offset once 0.3 s of the blend have passed,
    // and is cleared, so that glances end and targets are checked again.
    if (m_EyeGoal[0] != 0.0f || m_EyeGoal[1] != 0.0f) {
        if (now - m_BlendStart < kEyeBlend) return;
        m_EyeWanted[0] = m_EyeGoal[0];
        m_EyeWanted[1] = m_EyeGoal[1];
        m_EyeGoal[0] = m_EyeGoal[1] = 0.0f;
    }
    const float* wanted = m_EyeWanted;
    if (std::fabs(wanted[0] - m_EyeOffset[0]) <= 0.0001f && std::fabs(wanted[1] - m_EyeOffset[1]) <= 0.0001f) return;
    const float t = m_BlendDuration > 0.0f ? (now - m_BlendStart) / m_BlendDuration : 1.0f;
    for (int i = 0; i < 2; ++i)
        m_EyeOffset[i] = t < 1.0f ? m_EyeStart[i] + t * (wanted[i] - m_EyeStart[i]) : wanted[i];
    ApplyEyeRects();
}

bool OtherPlayerClient::ComputeLookAt(const OtherPlayerClient& target, float* x, float* y) const {
    Vector3 point;
    const PlayerClient* local = m_pShell ? m_pShell->GetPlayerClient() : nullptr;
    if (local && local->GetOwnEntry() == &target && m_pShell->GetCamera()) {
        g_pEngine->GetObjectPos(m_pShell->GetCamera(), &point);
    } else if (m_EyeSocket != NO_MODEL_SOCKET) {
        Transform transform;
        if (g_pEngineModel->GetSocketTransform(target.m_hModel, m_EyeSocket, &transform, true) == RESULT_OK)
            point = transform.m_Pos;
        else
            g_pEngine->GetObjectPos(target.m_hModel, &point);
    } else {
        g_pEngine->GetObjectPos(target.m_hModel, &point);
    }
    Vector3 direction = point - m_EyePosition;
    const float length = Length(direction);
    if (!(length <= kLookRange) || length == 0.0f) return false;
    direction = direction * (1.0f / length);
    float dirPitch, dirYaw, fwdPitch, fwdYaw;
    Angles(direction, &dirPitch, &dirYaw);
    Angles(m_ForwardVec, &fwdPitch, &fwdYaw);
    const float pitch = fwdPitch - dirPitch;
    const float yaw = fwdYaw - dirYaw;
    if (std::fabs(pitch) > 50.0f || std::fabs(yaw) > 70.0f) return false;
    *x = pitch / 50.0f * -0.02f;
    *y = yaw / 70.0f * 0.015f;
    return true;
}
