#!/usr/bin/env bash
# Runs each fuzz target over its seed corpus and then fuzzes beyond it:
#   fuzz.sh BUILD_DIR [TARGET...]
# Every target with a folder in fuzz/corpus runs unless targets are named.
# The fuzzing beyond the corpora has one budget for the whole run,
# KN_FUZZ_BUDGET seconds (default 240), shared evenly by the targets while
# KN_FUZZ_JOBS of them (default: the cores) run at once: more targets get
# shorter shares, not a longer run. KN_FUZZ_SECONDS gives each target that many
# seconds instead, for longer runs outside CI.
# New inputs and crash files go to a scratch folder outside the source tree; it
# is kept, and named, when a target fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd); shift
corpora="$root/fuzz/corpus"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$corpora"/*/; do targets+=("$(basename "$corpus")"); done
fi

jobs=${KN_FUZZ_JOBS:-$(nproc)}
budget=${KN_FUZZ_BUDGET:-240}
seconds=${KN_FUZZ_SECONDS:-$(( budget * jobs / ${#targets[@]} ))}
[ "$seconds" -ge 1 ] || seconds=1
echo "${#targets[@]} targets, $jobs at a time, $seconds s each beyond the corpus"

work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)  # in memory where it can be

# One target: new inputs go to the first (scratch) corpus folder and a crash
# file beside it. A crash, leak or sanitizer report fails the target.
fuzz_one() {
  local name=$1
  mkdir -p "$work/$name"
  if (cd "$work" && "$build/$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/$name-" "$work/$name" "$corpora/$name") >"$work/$name.log" 2>&1; then
    echo "-- $name: $(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$work/$name.log"),"\
      "$(grep -oE 'corp: [0-9]+' "$work/$name.log" | tail -n 1)"
  else
    : >"$work/$name.failed"
    echo "-- $name: FAILED"
  fi
}

running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait

failed=0
for name in "${targets[@]}"; do
  if [ -e "$work/$name.failed" ]; then
    echo "== $name"
    tail -n 80 "$work/$name.log"
    failed=1
  fi
done
if [ "$failed" = 1 ]; then
  echo "the logs and crash files are in $work"
  exit 1
fi
rm -rf "$work"
