// Doubles of what the node control's client build asks the client module for
// (common/client_services.h): the skeleton recoil records and the voice
// samples lip sync follows.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>
#include <vector>

#include "common/client_services.h"

namespace kntest {

// Gives SkeletonRecoil_Get a record for a gun row; Clear empties them all.
void SetSkeletonRecoil(int32_t gun, const SkeletonRecoilRecord& record);
void ClearSkeletonRecoils();

// A voice sample as the pool holds it: it plays `data` (16-bit values) as
// its file until `Return` or `GiveTo` another file.
struct FakeVoiceSample {
    explicit FakeVoiceSample(std::vector<int16_t> values = {});
    ~FakeVoiceSample();
    FakeVoiceSample(const FakeVoiceSample&) = delete;
    FakeVoiceSample& operator=(const FakeVoiceSample&) = delete;

    Sample2D* Handle() { return reinterpret_cast<Sample2D*>(this); }
    const void* File() const { return data.data(); }
    // Back in the pool, or taken by another sound with its own file.
    void Return() { file = nullptr; }
    void GiveTo(const void* other) { file = other; }

    std::vector<int16_t> data;
    const void* file = nullptr;
    bool done = false;
    uint32_t position = 0;  // bytes
    int32_t releases = 0;
    int32_t follows = 0;
    float lastMaxDistance = 0.0f;
};

}  // namespace kntest

#endif
