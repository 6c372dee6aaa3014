// Fuzzes the string-resource lookup: "@" ids, resource names, "#" file
// references and plain texts, over a stand-in server engine with a small data
// folder. Every handle made must be freed again by the caller's rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/util.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

// A small data folder with texts to reference, and one file outside it.
struct Harness : knfuzz::FuzzFolder {
    Harness() {
        Write("data/text/motd.txt", "Welcome, %s!\n");
        Write("data/12.txt", "twelve");
        Write("data/empty.txt", "");
        Write("data/a/b/c.txt", std::string(300, 'x'));
        Write("secret.txt", "outside the data folder");
        engine.GetCore().SetDataRoot((folder / "data").string());
        engine.GetCore().SetStringResource(1001, "Move backward");
        engine.GetCore().SetStringResource(2359, "Commando");
        baseStrings = engine.GetCore().LiveStringCount();
    }

    size_t baseStrings = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first NUL below

    StringHandle handle = UTIL_LoadString(text.c_str());
    if (handle == nullptr) std::abort();
    knfuzz::Digest digest;
    digest.Add(harness.engine.GetHStringText(handle));
    harness.engine.FreeHString(handle);
    digest.Add(UTIL_GetStringResourceID(text.c_str()));
    digest.Add(UTIL_IsResourceString(text.c_str()));

    if (harness.engine.GetCore().LiveStringCount() != harness.baseStrings) std::abort();  // a leaked handle
    if (knfuzz::Digest::Enabled()) {
        for (const std::string& line : harness.engine.GetCore().ConsoleLines()) digest.Add(line);
        for (const standin::ReportedError& error : harness.engine.GetCore().Errors()) digest.Add(error.text);
    }
    harness.engine.GetCore().ClearErrors();
    harness.engine.GetCore().ClearConsoleLines();
    harness.engine.GetCore().ClearOpenedFiles();
    digest.Report(data, size);
    return 0;
}
