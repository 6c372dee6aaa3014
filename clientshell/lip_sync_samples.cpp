// The voice samples the node control's lip sync follows: the sound manager's
// 2-D samples, as the shared core's client build asks for them.
#include "clientshell/sound_manager.h"
#include "common/client_services.h"

const void* LipSync_SampleFile(const Sample2D* sample) {
    return sample && !sample->m_Free ? sample->GetFile() : nullptr;
}

bool LipSync_SampleDone(const Sample2D* sample) {
    return sample && sample->m_hSample && AIL_sample_status(sample->m_hSample) == SND_STATUS_DONE;
}

uint32_t LipSync_SamplePosition(const Sample2D* sample) { return sample ? sample->GetPosition() : 0; }

const uint8_t* LipSync_SoundData(const void* file, uint32_t* bytes) {
    *bytes = 0;
    SndWavInfo info;
    if (!file || !AIL_WAV_info(file, &info)) return nullptr;
    *bytes = info.dataLength;
    return static_cast<const uint8_t*>(file) + info.dataOffset;
}

void LipSync_FollowPoint(Sample2D* sample, const Vector3& point, float maxDistance) {
    if (sample) sample->SetVolumeFromPosition(point, maxDistance);
}

void LipSync_ReleaseSample(Sample2D* sample) {
    if (!sample) return;
    sample->Stop();
    sample->m_Free = true;
    sample->m_AutoFree = false;
}
