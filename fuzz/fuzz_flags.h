// libFuzzer flags a target sets for itself (from LLVMFuzzerInitialize). They
// go before the command line's own, so that a flag given there still wins.
#pragma once

#include <initializer_list>
#include <vector>

namespace knfuzz {

// With the game linked in, a run sets tens of thousands of coverage features,
// and libFuzzer's rare-feature schedule looks each of them up among the
// rarest ones while it counts it as rare: below the default of 255 sightings
// that cost more than the run itself. Counting a feature as rare below 16
// sightings keeps the schedule and most of the speed.
inline constexpr char kRareFeatureFlag[] = "-entropic_feature_frequency_threshold=16";

inline void AddFlags(int* argc, char*** argv, std::initializer_list<const char*> flags) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flags.size(), nullptr);
    size_t at = 1;
    for (const char* flag : flags) args[at++] = const_cast<char*>(flag);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

}  // namespace knfuzz
