#!/usr/bin/env bash
# The main job: builds the server module, the stand-in engine's server library
# and the dedicated host, then serves the sample world in the build's install
# folder for a timed match that the demo's console file plays (it ends itself).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DKN_TESTS=OFF -DKN_BENCH=OFF
"$root/build/knserver" -s --install-dir "$root/build/install" --run-for 50 "$@" <"$root/data/console/demo.txt"
