// The "--name value" options of the stand-in host programs, and the client
// program's preparation of its cores.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/standin/standin.h"

namespace standin {

// Handles the option at *index and leaves *index on its value, so the caller's loop increment
// reaches the next option. Every false return has already printed its reason.
bool ParseHostOption(const char* program, int argc, char** argv, int* index, const std::vector<HostTextOption>& texts,
                     double* seconds) {
    const std::string option = argv[*index];
    // Checked before the name is looked up, so an unknown option in last place is reported as
    // lacking a value.
    if (*index + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value\n", program, option.c_str());
        return false;
    }
    const char* value = argv[++*index];
    for (const HostTextOption& text : texts) {
        if (option == text.name) {
            *text.value = value;
            return true;
        }
    }
    if (option == "--seconds") {
        char* end = nullptr;
        *seconds = std::strtod(value, &end);
        // Written as a negated comparison so that "nan", which strtod accepts, is rejected too.
        // The limit of 86400 is one day.
        if (end == value || *end || !(*seconds >= 0.0) || *seconds > 86400.0) {
            std::fprintf(stderr, "%s: bad --seconds value \"%s\"\n", program, value);
            return false;
        }
        return true;
    }
    std::fprintf(stderr, "%s: unknown option %s\n", program, option.c_str());
    return false;
}

void PrepareProgramCore(Core& core, bool server) {
    core.SetGroundPlane(true, -kCharacterDims.y);
    core.SetModelDims(kProgramMovementModel, kCharacterDims);
    core.SetModelSocket("", "eyeball", Transform{Vector3(0.0f, kProgramEyeHeight, 0.0f), Rotation()});
    core.SetModelSocket("", "barrel_tip", Transform{Vector3(0.0f, 0.0f, kProgramBarrelLength), Rotation()});
    if (server) core.SetWorldPhysics(true);
}

}  // namespace standin
