/*
 * Answers the node control's queries from state the test sets: recoil records by gun row, and a
 * list of the fake voice samples now alive. A sample handle is the fake's own address, cast, so
 * the LipSync functions read and change the test's object directly. Sound data is found by
 * searching the list for the file pointer, so it resolves only while its fake lives.
 */
#include "tests/support/node_control_doubles.h"

#if defined(KN_CLIENT_BUILD)

#include <algorithm>

namespace kntest {
namespace {

SkeletonRecoilRecord s_Records[127];
std::vector<FakeVoiceSample*> s_Samples;

FakeVoiceSample* Fake(const Sample2D* sample) {
    return reinterpret_cast<FakeVoiceSample*>(const_cast<Sample2D*>(sample));
}

}  // namespace

void SetSkeletonRecoil(int32_t gun, const SkeletonRecoilRecord& record) { s_Records[gun] = record; }

void ClearSkeletonRecoils() {
    for (SkeletonRecoilRecord& record : s_Records) record = SkeletonRecoilRecord();
}

FakeVoiceSample::FakeVoiceSample(std::vector<int16_t> values) : data(std::move(values)) {
    // An empty vector's data() may be null, which would read as having no file; one zero value
    // gives it a real address.
    if (data.empty()) data.push_back(0);
    file = data.data();
    s_Samples.push_back(this);
}

FakeVoiceSample::~FakeVoiceSample() { std::erase(s_Samples, this); }

}  // namespace kntest

const SkeletonRecoilRecord* SkeletonRecoil_Get(int32_t gun) {
    return gun >= 0 && gun < 127 ? &kntest::s_Records[gun] : nullptr;
}

const void* LipSync_SampleFile(const Sample2D* sample) { return sample ? kntest::Fake(sample)->file : nullptr; }

bool LipSync_SampleDone(const Sample2D* sample) { return sample && kntest::Fake(sample)->done; }

uint32_t LipSync_SamplePosition(const Sample2D* sample) { return sample ? kntest::Fake(sample)->position : 0; }

const uint8_t* LipSync_SoundData(const void* file, uint32_t* bytes) {
    *bytes = 0;
    for (const kntest::FakeVoiceSample* sample : kntest::s_Samples) {
        // Compares each fake's own data, not its current `file`, so a file passed on by GiveTo
        // still finds its owner's bytes: three values give 6.
        if (sample->data.data() != file) continue;
        *bytes = static_cast<uint32_t>(sample->data.size() * sizeof(int16_t));
        return reinterpret_cast<const uint8_t*>(sample->data.data());
    }
    return nullptr;
}

void LipSync_FollowPoint(Sample2D* sample, const Vector3&, float maxDistance) {
    if (!sample) return;
    ++kntest::Fake(sample)->follows;
    kntest::Fake(sample)->lastMaxDistance = maxDistance;
}

void LipSync_ReleaseSample(Sample2D* sample) {
    if (!sample) return;
    ++kntest::Fake(sample)->releases;
    kntest::Fake(sample)->file = nullptr;
}

#endif
