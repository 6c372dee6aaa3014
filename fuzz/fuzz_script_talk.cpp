// Fuzzes the speech line table through its loader: the input is
// "ScriptTalk.txt". Nothing may crash, no line holds more than 64 files, and
// each line's name is found again by its own lookup (the first of equals).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/object_dll.h"
#include "object/script_talk.h"

namespace {

struct Fixture : knfuzz::FuzzFolder {
    Fixture() {
        std::filesystem::create_directories(folder / "kestrane/attributes");
        g_pObjectDLLEngine = &engine;
        engine.GetCore().SetDataRoot(folder.string());
        engine.GetCore().SetStringResource(0, "speech/hey.wav");
        engine.GetCore().SetStringResource(1, "speech/look.wav");
        Write("SPEECH/A.WAV", "");
    }
    ~Fixture() { g_pObjectDLLEngine = nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    fixture.Write("kestrane/attributes/ScriptTalk.txt", data, size);
    ScriptTalkResourceMgr::Free();
    fixture.InFolder([] { ScriptTalkResourceMgr::Init(); });
    knfuzz::Digest digest;
    const auto& lines = ScriptTalkResourceMgr::Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.files.size() > static_cast<size_t>(ScriptTalkResourceMgr::kMaxFiles)) std::abort();
        const int32_t found = ScriptTalkResourceMgr::FindLine(line.name.c_str());
        if (found < 0 || static_cast<size_t>(found) > i || lines[static_cast<size_t>(found)].name != line.name) std::abort();
        digest.Add(line.name);
        for (const auto& file : line.files) digest.Add(file ? file->c_str() : "(none)");
    }
    for (const auto& error : fixture.engine.GetCore().Errors()) digest.Add(error.text);
    for (const std::string& text : fixture.engine.GetCore().ConsoleLines()) digest.Add(text);
    fixture.engine.DropRecords();  // errors, lines, files opened and strings asked for, kept for tests
    ScriptTalkResourceMgr::Free();
    digest.Report(data, size);
    return 0;
}
