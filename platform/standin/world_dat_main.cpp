// Writes the binary world file (".dat") of a text world description:
//   kn_world_dat <description> <output>
// The install folder's worlds are laid out with it, in the layout both
// modules read.
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/standin/standin.h"

using standin::ServerEngine;
using standin::WorldObjectDesc;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kn_world_dat <description> <output>\n");
        return 2;
    }
    ServerEngine server;
    std::vector<WorldObjectDesc> objects;
    if (!server.LoadWorldDescription(argv[1], &objects)) {
        std::fprintf(stderr, "kn_world_dat: \"%s\" is not a readable world description\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes = standin::BuildWorldFile(standin::WorldFileFromDescription(objects));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "kn_world_dat: cannot write \"%s\"\n", argv[2]);
        return 1;
    }
    return 0;
}
