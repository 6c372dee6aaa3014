// The skeleton recoil of every gun row, read from skeleton.txt at start-up:
// the nodes a shot kicks, how and how hard.
#pragma once

#include <cstdint>

#include "common/client_services.h"

class SkeletonRecoilTable {
public:
    static constexpr int32_t kRecords = 127;  // gun rows 0-126
    static constexpr int32_t kRoles = 51;     // the node control's role numbers

    // Reads "kestrane\attributes\skeleton.txt"; records it does not name stay empty.
    static void Load();
    // Every record empty.
    static void Clear();
    // The record of a gun row; null outside 0-126.
    static const SkeletonRecoilRecord* Get(int32_t gun);

private:
    static SkeletonRecoilRecord s_Records[kRecords];
};
