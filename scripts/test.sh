#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DKN_TESTS=ON -DKN_BENCH=ON
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
