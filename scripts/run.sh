#!/usr/bin/env bash
# The main job: builds the server module and the stand-in host, then runs the sample world.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DKN_TESTS=OFF -DKN_BENCH=OFF
"$root/build/kn_host" "$@"
