// kn_snapshot: draws fixed scenes through the client's drawing on the stand-in
// engine, once at each of its screen sizes, and writes each frame as a PNG file
// named <scene>_<width>x<height>.png into the output folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/standin/png_file.h"
#include "platform/standin/snapshot_scenes.h"

#ifndef KN_DEFAULT_DATA
// A build may define another folder. This fallback is relative, so it is resolved against the
// folder the program was started in.
#define KN_DEFAULT_DATA "data"
#endif

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: kn_snapshot [--out DIR] [--data DIR]\n"
                 "  --out   the folder the pictures are written to (default: the current folder)\n"
                 "  --data  the game folder textures are read from (default %s)\n",
                 KN_DEFAULT_DATA);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = ".";
    std::string data = KN_DEFAULT_DATA;
    for (int i = 1; i < argc; ++i) {
        // An option given last has no value: with only "--out", argc is 2 and 1 + 1 < 2 is false,
        // so it ends in the usage text and status 2.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--out") == 0 && hasValue) out = argv[++i];
        else if (std::strcmp(argv[i], "--data") == 0 && hasValue) data = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    // The error code is tested rather than the return value, because create_directories also
    // returns false when the folder already exists.
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // Scenes run in the game folder: the output folder is kept as given from here.
    if (!ec) out = std::filesystem::absolute(out, ec).string();
    if (ec) {
        std::fprintf(stderr, "kn_snapshot: cannot make the folder \"%s\": %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    // One canvas serves every picture: RenderScene replays its frame into it, so the PNG has to be
    // written before the next call.
    standin::SoftwareCanvas canvas(0, 0);
    int written = 0;
    for (const snapshot::SceneEntry& entry : snapshot::Scenes()) {
        const std::vector<RenderMode> modes = snapshot::ModesOf(entry);
        for (const RenderMode& mode : modes) {
            // The whole size list goes along with the current mode, as the engine offers all of
            // them while running in one. The errors are gathered after the scene's teardown, so a
            // failure while cleaning up counts too.
            const std::vector<std::string> errors = snapshot::RenderScene(entry, mode, modes, data, &canvas);
            for (const std::string& error : errors)
                std::fprintf(stderr, "kn_snapshot: %s at %ux%u: %s", entry.name, mode.m_Width, mode.m_Height,
                             error.c_str());
            // Any reported error ends the run before this picture is written; pictures from
            // earlier passes stay in the folder.
            if (!errors.empty()) return 1;
            const std::string name = std::string(entry.name) + "_" + std::to_string(mode.m_Width) + "x" +
                                     std::to_string(mode.m_Height) + ".png";
            const std::string path = (std::filesystem::path(out) / name).string();
            std::string error;
            if (!standin::WritePng(path, canvas.Width(), canvas.Height(), canvas.Rgba(), &error)) {
                std::fprintf(stderr, "kn_snapshot: %s\n", error.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
            ++written;
        }
    }
    std::printf("Wrote %d pictures to %s\n", written, out.c_str());
    return 0;
}
