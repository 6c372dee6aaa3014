// Fuzzes the client's world-file reader: the input is the file "<world>.dat"
// itself, read through WorldObjectReader::ReadWorld; the callback asks for a
// fixed set of property names in every form. Checks: no crash or sanitizer
// report, no console line but the reader's two, and every text it hands out
// ended within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/world_object_reader.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

constexpr const char* kNames[] = {"Name", "Pos", "Rotation", "Type", "Team", "Sound", "On", "Color", "P", ""};

knfuzz::Digest* g_Digest = nullptr;

void Check(bool ok) {
    if (!ok) std::abort();
}

void AskEverything(ObjectCreateRecord* record) {
    Check(std::memchr(record->m_Text, 0, sizeof(record->m_Text)) != nullptr);
    g_Digest->Add(record->m_Text);
    for (const char* name : kNames) {
        PropertyValue value;
        const EngineResult result = WorldObjectReader::GetProperty(name, &value);
        Check(std::memchr(value.text, 0, sizeof(value.text)) != nullptr);
        g_Digest->Add(static_cast<int32_t>(result));
        g_Digest->Add(value.text);
        g_Digest->Add(value.longValue);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    standin::Core& core = folder.engine.GetCore();
    core.SetVirtualFile("worlds/fuzz.dat", std::vector<uint8_t>(data, data + size));
    core.ClearConsoleLines();
    knfuzz::Digest digest;
    g_Digest = &digest;
    WorldObjectReader::ReadWorld("worlds/fuzz", AskEverything);
    for (const std::string& line : core.ConsoleLines()) {
        Check(line == "Stream error reading \"worlds/fuzz\"");
        digest.Add(line);
    }
    g_Digest = nullptr;
    digest.Report(data, size);
    return 0;
}
