#!/usr/bin/env bash
# Checks that no fuzz run depends on the runs before it, so that a finding
# replays alone: every corpus input is run within its whole corpus in one
# process, in order and reversed, and (with --alone) by itself in a process
# of its own; each run must leave the same digest every time.
#   fuzz_determinism.sh BUILD_DIR [--alone] [--corpora DIR] [TARGET...]
# DIR holds a folder of inputs per target (default: fuzz/corpus); every target
# with a folder there is checked unless targets are named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd); shift
alone=0
corpora="$root/fuzz/corpus"
while [ $# -gt 0 ]; do
  case "$1" in
    --alone) alone=1; shift ;;
    --corpora) corpora=$(cd "$2" && pwd); shift 2 ;;
    *) break ;;
  esac
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$corpora"/*/; do targets+=("$(basename "$corpus")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # libFuzzer and the targets write nothing into the source tree

# Runs the target over the files in one process, appending to digests.
run() {
  local target=$1; shift
  if ! KN_FUZZ_DIGEST="$work/digests" "$build/$target" -detect_leaks=0 "$@" >"$work/log" 2>&1; then
    cat "$work/log"
    echo "$target failed on $*" >&2
    exit 1
  fi
}

failed=0
for target in "${targets[@]}"; do
  mapfile -t files < <(find "$corpora/$target" -type f | sort)
  : >"$work/digests"
  run "$target" "${files[@]}"
  mapfile -t reversed < <(printf '%s\n' "${files[@]}" | tac)
  run "$target" "${reversed[@]}"
  if [ "$alone" = 1 ]; then
    for file in "${files[@]}"; do run "$target" "$file"; done
  fi
  runs=$(wc -l <"$work/digests")
  expected=$(( ${#files[@]} * (2 + alone) ))
  differing=$(sort -u "$work/digests" | awk '{print $1}' | uniq -d | wc -l)
  if [ "$runs" -ne "$expected" ] || [ "$differing" -ne 0 ]; then
    echo "$target: $differing inputs gave differing digests ($runs of $expected runs reported)"
    failed=1
  else
    echo "$target: ${#files[@]} inputs, same digest in every run"
  fi
done
exit $failed
