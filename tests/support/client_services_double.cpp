#include "tests/support/client_services_double.h"

#if defined(KN_CLIENT_BUILD)

#include "common/client_services.h"

namespace kntest {

std::vector<ServiceCall>& ClientServiceCalls() {
    static std::vector<ServiceCall> calls;
    return calls;
}

std::vector<ServiceCall> ClientServiceCallsNamed(const std::string& name) {
    std::vector<ServiceCall> found;
    for (const ServiceCall& call : ClientServiceCalls()) {
        if (call.name == name) found.push_back(call);
    }
    return found;
}

}  // namespace kntest

using kntest::ClientServiceCalls;

// Sound layer.

bool KnSound_LoadGunSounds(int32_t gunCount) {
    ClientServiceCalls().push_back({"KnSound_LoadGunSounds", {gunCount}, {}, {}});
    return true;
}

void KnSound_SetSurfaceCount(int32_t count) {
    ClientServiceCalls().push_back({"KnSound_SetSurfaceCount", {count}, {}, {}});
}

void KnSound_SetSurfaceSounds(int32_t surfaceId, const char* footstepSet, const char* impactSet,
                              const char* grenadeSet, const char* shellSet, const float volumes[4],
                              const int32_t variants[4]) {
    ClientServiceCalls().push_back({"KnSound_SetSurfaceSounds",
                                    {surfaceId, variants[0], variants[1], variants[2], variants[3]},
                                    {volumes[0], volumes[1], volumes[2], volumes[3]},
                                    {footstepSet, impactSet, grenadeSet, shellSet}});
}

#endif
