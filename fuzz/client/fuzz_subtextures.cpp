// subtextures.txt through its reader: byte 0 picks the screen (even: 800
// pixels wide, the 640 lines; odd: 1280, the 1024 lines), the rest is the
// file. Checks: no crash, at most 16 pages, each loaded at most once and
// released by the unload; every record read has a size and a page of at least
// 1 x 1 (a page that did not load counts as 1 x 1).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_resources.h"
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
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Fixture fixture;
    const bool high = (data[0] & 1) != 0;
    g_GuiCanvas.screenWidth = high ? 1280 : 800;
    g_GuiCanvas.width = high ? 1024 : 640;
    fixture.folder.Write("kestrane/attributes/subtextures.txt", data + 1, size - 1);
    fixture.folder.InFolder([] { LoadSubtextures(); });

    knfuzz::Digest digest;
    const int32_t pages = GetSubtexturePageCount();
    Check(pages >= 0 && pages <= 16);
    Check(fixture.folder.engine.LiveTextureCount() <= static_cast<size_t>(pages));
    digest.Add(pages);
    for (int32_t id = 0; id < SUBTEXTURE_COUNT; ++id) {
        const Subtexture& s = GetSubtexture(id);
        if (!s.texture && s.w == 0) {
            Check(s.h == 0 && s.textureWidth == 0 && s.textureHeight == 0);
            continue;
        }
        Check(s.w != 0 && s.h != 0 && s.textureWidth >= 1 && s.textureHeight >= 1);
        if (!s.texture) Check(s.textureWidth == 1 && s.textureHeight == 1);
        digest.Add(id);
        if (s.texture) digest.Add(fixture.folder.engine.TextureName(s.texture));
        digest.Add(s.x);
        digest.Add(s.y);
        digest.Add(s.w);
        digest.Add(s.h);
    }
    for (const standin::ReportedError& error : fixture.folder.engine.GetCore().Errors()) digest.Add(error.text);
    fixture.folder.engine.GetCore().ClearErrors();
    UnloadTextures();
    Check(GetSubtexturePageCount() == 0 && fixture.folder.engine.LiveTextureCount() == 0);
    digest.Report(data, size);
    return 0;
}
