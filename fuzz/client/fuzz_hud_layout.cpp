// A profile's HUD layout file through its reader: byte 0 picks the screen
// (one of eight sizes, some without a built-in layout), byte 1 the profile
// name's length (its low seven bits: a file name stays within the file
// system's limit) taken from the bytes after it, path characters included;
// the rest is the file. Checks: no crash, every position finite and within
// [0, 1 - 1/screen size], and the file read from within the profile folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "clientshell/draw_helper.h"
#include "clientshell/hud_layout.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Fixture {
    knfuzz::FuzzFolder folder;
    Fixture() {
        folder.engine.GetCore().SetDataRoot(folder.folder.string());
        folder.engine.GetCore().SetSinks([](const std::string&) {}, [](const standin::ReportedError&) {});
    }
};

constexpr int32_t kScreens[8][2] = {{640, 480},   {800, 600},   {1024, 600}, {1280, 720},
                                    {1360, 1024}, {1600, 1200}, {1, 1},      {0, 0}};

void CheckFraction(float value, int32_t size) {
    const float bound = size != 0 ? 1.0f - 1.0f / static_cast<float>(size) : 1.0f;
    Check(std::isfinite(value) && value >= 0.0f && value <= bound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        knfuzz::Digest().Report(data, size);  // a run that reads nothing still counts as a run
        return 0;
    }
    static Fixture fixture;
    const int32_t* screen = kScreens[data[0] & 7];
    g_GuiCanvas.screenWidth = screen[0];
    g_GuiCanvas.screenHeight = screen[1];
    const size_t nameLength = (data[1] & 0x7fu) < size - 2 ? (data[1] & 0x7fu) : size - 2;
    const std::string profile(reinterpret_cast<const char*>(data + 2), nameLength);
    fixture.folder.engine.GetCore().SetVar("profilename", profile.c_str());
    char path[HudLayout::kFilePathSize];
    HudLayout::GetFilePath(path, sizeof(path));
    const std::string relative = path;
    Check(relative.rfind("kestrane/profile/", 0) == 0 && relative.find('/', 17) == std::string::npos &&
          relative.find("..") == std::string::npos);
    const size_t offset = 2 + nameLength;
    fixture.folder.Write(relative, data + offset, size - offset);

    knfuzz::Digest digest;
    fixture.folder.InFolder([&] {
        HudLayout layout;
        layout.Read();
        layout.ComputeRects({0, 0, screen[0], screen[1]});
        for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id) {
            const HudLayout::Position& p = layout.GetPosition(id);
            CheckFraction(p.x, screen[0]);
            CheckFraction(p.y, screen[1]);
            digest.Add(p.x);
            digest.Add(p.y);
            digest.Add(layout.GetRects()[id].x);
            digest.Add(layout.GetRects()[id].y);
        }
    });
    std::error_code ignored;
    std::filesystem::remove(fixture.folder.folder / relative, ignored);
    digest.Report(data, size);
    return 0;
}
