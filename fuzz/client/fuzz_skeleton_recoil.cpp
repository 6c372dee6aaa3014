// skeleton.txt through its reader. Checks: no crash; every record holds at
// most 4 recoils, each on one of the 51 roles, with a type of 0 or 1 and
// finite numbers; no record exists outside gun rows 0-126.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clientshell/skeleton_recoil.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    folder.Write("kestrane/attributes/skeleton.txt", data, size);
    knfuzz::Digest digest;
    folder.InFolder([] { SkeletonRecoilTable::Load(); });
    for (int32_t gun = 0; gun < SkeletonRecoilTable::kRecords; ++gun) {
        const SkeletonRecoilRecord* record = SkeletonRecoilTable::Get(gun);
        Check(record != nullptr && record->m_Count >= 0 && record->m_Count <= SkeletonRecoilRecord::kMaxRecoils);
        digest.Add(record->m_Count);
        for (int32_t i = 0; i < record->m_Count; ++i) {
            const SkeletonRecoil& recoil = record->m_Recoils[i];
            Check(recoil.m_Role >= 0 && recoil.m_Role < SkeletonRecoilTable::kRoles);
            Check(recoil.m_Type == 0 || recoil.m_Type == 1);
            Check(std::isfinite(recoil.m_Magnitude) && std::isfinite(recoil.m_Direction.x) &&
                  std::isfinite(recoil.m_Direction.y) && std::isfinite(recoil.m_Direction.z));
            digest.Add(recoil.m_Role);
            digest.Add(recoil.m_Type);
            digest.Add(recoil.m_Magnitude);
        }
    }
    Check(SkeletonRecoilTable::Get(-1) == nullptr && SkeletonRecoilTable::Get(SkeletonRecoilTable::kRecords) == nullptr);
    for (const std::string& line : folder.engine.GetCore().ConsoleLines()) digest.Add(line);
    folder.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
