// The mission and training lists through their loaders. The first byte
// picks the file (even, as '0': singleplayer.txt; odd, as '1': training.txt),
// the rest is its text. Checks: no crash or leak, the count within 0..256,
// every world path ending within its field, and attachment counts that match
// the attachments read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "clientshell/gui.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const char* Text(StringHandle handle) {
    const char* text = handle ? g_pEngine->GetHStringText(handle) : nullptr;
    return text ? text : "";
}

void LoadMissions(knfuzz::FuzzFolder& folder, knfuzz::Digest& digest) {
    SinglePlayerMenu menu;
    folder.InFolder([&] { menu.LoadSPMissions(); });
    Check(menu.count >= 0 && menu.count <= SinglePlayerMenu::kMaxCount);
    Check(menu.count == 0 || menu.missions);
    digest.Add(menu.count);
    for (int32_t i = 0; i < menu.count; ++i) {
        const SPMission& m = *menu.GetMission(i);
        Check(std::memchr(m.mapName, '\0', sizeof(m.mapName)) != nullptr);
        digest.Add(m.id);
        digest.Add(m.teamId);
        digest.Add(m.mapName);
        digest.Add(Text(m.title));
        digest.Add(Text(m.affiliation));
    }
    Check(menu.GetMission(menu.count) == nullptr);
}

void LoadLessons(knfuzz::FuzzFolder& folder, knfuzz::Digest& digest) {
    Tutorials list;
    int32_t count = 0;
    folder.InFolder([&] { count = list.LoadTutorials(); });
    Check(count == list.count && count >= 0 && count <= Tutorials::kMaxCount);
    digest.Add(count);
    for (int32_t i = 0; i < count; ++i) {
        const Tutorial& t = *Tutorials::GetTutorial(i);
        Check(std::memchr(t.mapName, '\0', sizeof(t.mapName)) != nullptr);
        auto named = [](const int32_t (&a)[3]) {
            return static_cast<int32_t>(std::count_if(a, a + 3, [](int32_t v) { return v != -1; }));
        };
        Check(t.primaryAttachmentCount == named(t.primaryAttachments) &&
              t.sidearmAttachmentCount == named(t.sidearmAttachments));
        digest.Add(t.mapName);
        digest.Add(Text(t.title));
        for (int32_t v : {int32_t(t.teamId), int32_t(t.specialty), int32_t(t.primaryWeapon), int32_t(t.sidearm),
                          t.equipment[0], t.equipment[1], t.equipment[2]})
            digest.Add(v);
    }
    Check(Tutorials::GetTutorial(count) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    if (size == 0) return 0;
    const bool lessons = (data[0] & 1) != 0;
    folder.Write(lessons ? "kestrane/attributes/training.txt" : "kestrane/attributes/singleplayer.txt", data + 1,
                 size - 1);
    knfuzz::Digest digest;
    digest.Add(lessons);
    if (lessons)
        LoadLessons(folder, digest);
    else
        LoadMissions(folder, digest);
    for (const standin::ReportedError& error : folder.engine.GetCore().Errors()) digest.Add(error.text);
    folder.engine.GetCore().DropRecords();  // the stand-in's records of the run (errors, files opened, strings asked for)
    digest.Report(data, size);
    return 0;
}
