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
    // A block's keys are looked for only inside the block: a recoil count above
    // the recoils given, or a key or value the block lacks, must not take the
    // next block's and move every later gun's recoils up by one.
    for (int32_t block = 0; block < count && PARSE_FindKey("SkeletonRecoil"); ++block) {
        int32_t gun = -1;
        int32_t wanted = 0;
        if (PARSE_FindKeyInBlock("GunID")) PARSE_ReadIntInBlock(&gun);
        if (PARSE_FindKeyInBlock("NumRecoils")) PARSE_ReadIntInBlock(&wanted);
        SkeletonRecoilRecord* record = gun >= 0 && gun < kRecords ? &s_Records[gun] : nullptr;
        if (!record)
            g_pEngine->ConsolePrint("ERROR: skeleton.txt names GunID %d, outside 0-%d; the block is skipped.", gun,
                                    kRecords - 1);
        const int32_t recoils = wanted < 0 ? 0 : (wanted > SkeletonRecoilRecord::kMaxRecoils
                                                       ? SkeletonRecoilRecord::kMaxRecoils
                                                       : wanted);
        int32_t kept = 0;
        for (int32_t i = 0; i < recoils && PARSE_FindKeyInBlock("Node"); ++i) {
            int32_t role = -1;
            PARSE_ReadIntInBlock(&role);
            char type[32] = {};
            if (PARSE_FindKeyInBlock("Type")) PARSE_ReadIdentifierInBlock(type, sizeof(type));
            float magnitude = 0.0f;
            if (PARSE_FindKeyInBlock("RecoilMag")) PARSE_ReadFloatInBlock(&magnitude);
            float x = 0.0f, y = 0.0f, z = 0.0f;
            if (PARSE_FindKeyInBlock("Dir")) {
                PARSE_ReadFloatInBlock(&x);
                PARSE_ReadFloatInBlock(&y);
                PARSE_ReadFloatInBlock(&z);
            }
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
