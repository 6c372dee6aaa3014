#!/usr/bin/env bash
# The main job: builds the server module, the stand-in engine's server library
# and the dedicated host, then serves the sample world in the build's install
# folder for a headless bot match: the stand-in's game-type setting starts it
# as a local game (type 3), the console file connects one human and logs
# events, the mission file's bots play both teams, and the match stops itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DKN_TESTS=OFF -DKN_BENCH=OFF
KN_GAME_TYPE=3 "$root/build/knserver" -s --install-dir "$root/build/install" --run-for 60 "$@" \
  <"$root/data/console/botmatch.txt"
