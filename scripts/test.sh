#!/usr/bin/env bash
# Builds the modules and the tests and runs every test but the soak (label
# "soak": ctest -L soak runs it; the benchmarks build with -DKN_BENCH=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DKN_TESTS=ON -DKN_BENCH=OFF
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" -LE soak
