/*
 * Keeps one fixed table of camera records, indexed by id, which SetSecurityCamera() fills and the
 * class's static methods read, unbind or empty. A camera's name is either given at binding or
 * found by GetSecurityCameraName() from the sector the object stands in, then kept in the record.
 * The table owns these name strings, so they are freed on a rebind or by ReleaseNames(). Unbinding
 * clears only the object; team, name and angles stay.
 */
#include "common/security_camera_base.h"

#if defined(KN_CLIENT_BUILD)

#include <cmath>

#include "common/engine_binding.h"
#include "common/util.h"
#include "common/world_volumes.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr uint16_t kCameraSectorCode = 2;
constexpr const char* kUnknownCameraName = "???";

SecurityCameraRecord g_SecurityCameras[SecurityCameraBase::kCameraCount];

void ReportCameraText(int line, const char* text) {
    g_pEngine->SetErrorLocation(__FILE__, line);
    g_pEngine->ReportErrorText("core", text);
}

// The name of the first sector volume with a record at the object's position;
// "???" when there is none or it has no name.
StringHandle SectorNameAt(ObjectHandle object) {
    Vector3 position;
    g_pEngine->GetObjectPos(object, &position);
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(position, 0.0f, &count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t code = 0;
        // Both conditions skip the object and go on: one failed type query does not end the
        // search.
        if (g_pEngine->GetObjectTypeCode(found[i], &code) != RESULT_OK || code != kCameraSectorCode) continue;
        const auto* sector = static_cast<const SectorRecord*>(UTIL_GetClientObject(found[i]));
        if (!sector) continue;
        const char* name = sector->m_Name ? g_pEngine->GetHStringText(sector->m_Name) : "";
        if (name[0] != '\0') return g_pEngine->CreateHString(name);
        // A sector with a record but no name ends the search, so a second sector overlapping the
        // same point is not asked.
        break;
    }
    return g_pEngine->CreateHString(kUnknownCameraName);
}

}  // namespace

void SecurityCameraBase::Clear() {
    for (SecurityCameraRecord& record : g_SecurityCameras) record = SecurityCameraRecord();
}

void SecurityCameraBase::UnbindAll() {
    for (SecurityCameraRecord& record : g_SecurityCameras) record.m_hObject = nullptr;
}

// One object may be bound under several ids, so the loop does not stop at the first match.
void SecurityCameraBase::UnbindObject(ObjectHandle object) {
    if (!object) return;
    for (SecurityCameraRecord& record : g_SecurityCameras)
        if (record.m_hObject == object) record.m_hObject = nullptr;
}

// Has to run before Clear(), which overwrites the handles and would leave nothing to free.
void SecurityCameraBase::ReleaseNames() {
    for (SecurityCameraRecord& record : g_SecurityCameras) {
        if (record.m_hName) g_pEngine->FreeHString(record.m_hName);
        record.m_hName = nullptr;
    }
}

const SecurityCameraRecord* SecurityCameraBase::Get(int32_t id) { return GetRecord(id); }

// The pointer leads into the static table, so it stays valid, but a later bind of the same id
// changes what it shows.
SecurityCameraRecord* SecurityCameraBase::GetRecord(int32_t id) {
    return id >= 0 && id < kCameraCount ? &g_SecurityCameras[id] : nullptr;
}

int32_t SecurityCameraBase::GetTeam(int32_t id) {
    const SecurityCameraRecord* record = Get(id);
    return record ? record->m_Team : 0;
}

void SecurityCameraBase::SetTeam(int32_t id, int32_t team) {
    if (SecurityCameraRecord* record = GetRecord(id)) record->m_Team = team;
}

// The angles are reduced "modulo 360" and "modulo 90" as they come, in radians.
void SetSecurityCamera(ObjectHandle object, int32_t id, int32_t team, StringHandle name, float yaw, float pitch) {
    if (id < 0 || id >= SecurityCameraBase::kCameraCount) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("core", "SetSecurityCamera: id %i is out of range [0..%i)\n", id,
                               SecurityCameraBase::kCameraCount);
        return;
    }
    SecurityCameraRecord& record = g_SecurityCameras[id];
    record.m_hObject = object;
    record.m_Team = team;
    if (record.m_hName) g_pEngine->FreeHString(record.m_hName);
    record.m_hName = nullptr;
    const char* text = name ? g_pEngine->GetHStringText(name) : "";
    // The record makes its own string from the text. An empty name leaves null, which tells
    // GetSecurityCameraName() to look for the sector's name.
    if (text[0] != '\0') record.m_hName = g_pEngine->CreateHString(text);
    record.m_Yaw = std::fabs(std::fmod(yaw, 360.0f));
    record.m_Pitch = std::fabs(std::fmod(pitch, 90.0f));
    // The yaw limits are not wrapped: a stored yaw of 1.0 gives about -0.57 and 2.57.
    record.m_Limits[0] = record.m_Yaw - kHalfPi;
    record.m_Limits[1] = 0.0f;
    record.m_Limits[2] = record.m_Yaw + kHalfPi;
    record.m_Limits[3] = 90.0f;
}

const char* GetSecurityCameraName(int32_t id) {
    if (id < 0 || id >= SecurityCameraBase::kCameraCount) return kUnknownCameraName;
    SecurityCameraRecord& record = g_SecurityCameras[id];
    if (!record.m_hObject) {
        ReportCameraText(__LINE__, "GetSecurityCameraName: Camera is unbound (null object)\n");
        return kUnknownCameraName;
    }
    if (!record.m_hName) record.m_hName = SectorNameAt(record.m_hObject);
    return g_pEngine->GetHStringText(record.m_hName);
}

#endif
