#include "clientshell/skeleton_recoil.h"

#include <cmath>
#include <cstring>

#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"
#include "common/parse.h"

SkeletonRecoilRecord SkeletonRecoilTable::s_Records[kRecords];

namespace {

constexpr char kFileName[] = "kestrane\\attributes\\skeleton.txt";

bool Finite(const SkeletonRecoil& recoil) {
    return std::isfinite(recoil.m_Magnitude) && std::isfinite(recoil.m_Direction.x) &&
           std::isfinite(recoil.m_Direction.y) && std::isfinite(recoil.m_Direction.z);
}

}  // namespace

const SkeletonRecoilRecord* SkeletonRecoil_Get(int32_t gun) { return SkeletonRecoilTable::Get(gun); }

const SkeletonRecoilRecord* SkeletonRecoilTable::Get(int32_t gun) {
    return gun >= 0 && gun < kRecords ? &s_Records[gun] : nullptr;
}

void SkeletonRecoilTable::Clear() {
    for (SkeletonRecoilRecord& record : s_Records) record = SkeletonRecoilRecord();
}

// The count is bounded by the blocks the file holds. A block naming a gun
// outside the table, or a recoil naming a node outside the roles, is read
// and skipped with a console line.
void SkeletonRecoilTable::Load() {
    ClientSeamTrace("SkeletonRecoilTable::Load");
    Clear();
    if (!PARSE_OpenFile(kFileName)) {
        g_pEngine->ConsolePrint("ERROR: skeleton.txt was not found!");
        return;
    }
    if (!PARSE_CheckVersion("VERSION", 1.0f, "skeleton.txt")) return;
    PARSE_FindKey("NUM_SKELETON_RECOIL");
    const int32_t count = PARSE_ReadInt();
    for (int32_t block = 0; block < count && PARSE_FindKey("SkeletonRecoil"); ++block) {
        PARSE_FindKey("GunID");
        const int32_t gun = PARSE_ReadInt();
        PARSE_FindKey("NumRecoils");
        const int32_t wanted = PARSE_ReadInt();
        SkeletonRecoilRecord* record = gun >= 0 && gun < kRecords ? &s_Records[gun] : nullptr;
        if (!record)
            g_pEngine->ConsolePrint("ERROR: skeleton.txt names GunID %d, outside 0-%d; the block is skipped.", gun,
                                    kRecords - 1);
        const int32_t recoils = wanted < 0 ? 0 : (wanted > SkeletonRecoilRecord::kMaxRecoils
                                                       ? SkeletonRecoilRecord::kMaxRecoils
                                                       : wanted);
        int32_t kept = 0;
        for (int32_t i = 0; i < recoils; ++i) {
            PARSE_FindKey("Node");
            const int32_t role = PARSE_ReadInt();
            PARSE_FindKey("Type");
            char type[32];
            PARSE_ReadIdentifier(type, sizeof(type));
            PARSE_FindKey("RecoilMag");
            const float magnitude = PARSE_ReadFloat();
            PARSE_FindKey("Dir");
            const float x = PARSE_ReadFloat();
            const float y = PARSE_ReadFloat();
            const float z = PARSE_ReadFloat();
            if (!record) continue;
            if (role < 0 || role >= kRoles) {
                g_pEngine->ConsolePrint("ERROR: skeleton.txt: GunID %d names Node %d, outside 0-%d; the recoil is skipped.",
                                        gun, role, kRoles - 1);
                continue;
            }
            // A word other than the two leaves the type this place had; a
            // skipped recoil leaves the place as it was.
            SkeletonRecoil recoil = record->m_Recoils[kept];
            if (std::strcmp(type, "POSITION") == 0) recoil.m_Type = 0;
            else if (std::strcmp(type, "ROTATION") == 0) recoil.m_Type = 1;
            recoil.m_Role = role;
            recoil.m_Magnitude = magnitude;
            recoil.m_Direction = Vector3(x, y, z);
            if (!Finite(recoil)) {
                g_pEngine->ConsolePrint("ERROR: skeleton.txt: GunID %d has a number out of range; the recoil is skipped.",
                                        gun);
                continue;
            }
            record->m_Recoils[kept++] = recoil;
        }
        if (record) record->m_Count = kept;
    }
    PARSE_CloseFile();
}
