#!/usr/bin/env bash
# The laid-out knserver in a temporary copy of its install folder:
#   smoke_test.sh <knserver> <install folder> <demo console file>
set -euo pipefail
knserver=$1
install=$2
demo=$3
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$install" "$work/game"
game="$work/game"
cp -r "$install" "$work/match"

# The demo's timed match, in the background: a round plays out and the last
# line stops the server.
"$knserver" -s --install-dir "$work/match" --run-for 50 <"$demo" >"$work/match.out" 2>&1 &
match=$!

fail() { echo "FAIL: $*"; for f in "$work"/*.out; do echo "--- $f"; cat "$f"; done; exit 1; }
expect() { grep -q -- "$2" "$1" || fail "\"$2\" missing from $(basename "$1")"; }
# Waits (at most 30 s) until the text appears in the file.
wait_for() {
  for _ in $(seq 300); do grep -q -- "$2" "$1" && return 0; sleep 0.1; done
  fail "timed out waiting for \"$2\""
}

# A served game fed line by line through a pipe, ended by SIGTERM.
mkfifo "$work/in"
"$knserver" -s --install-dir "$game" <"$work/in" >"$work/term.out" 2>&1 &
pid=$!
exec 3>"$work/in"
wait_for "$work/term.out" "Hosted world"
echo "client_join Alpha 0 1" >&3
echo "client_join Bravo 1 2" >&3
wait_for "$work/term.out" "Team: Bravo is on team 1"
echo "client_drop Bravo" >&3
wait_for "$work/term.out" "Scripted client Bravo leaves"
echo "/about" >&3
wait_for "$work/term.out" "Version 1.2.0"
kill -TERM "$pid"
set +e; wait "$pid"; rc=$?; set -e
pid=""
exec 3>&-
[ "$rc" -eq 0 ] || fail "SIGTERM: exit $rc"
t="$work/term.out"
expect "$t" "== Kestrane Server 1.2.0 =="
expect "$t" "Scripted client Alpha connects"
expect "$t" "Join: Alpha (player 0)"
expect "$t" "Team: Alpha is on team 0"
if grep -q "Error (" "$t"; then fail "an error was reported"; fi
cfg="$game/kestrane/server.cfg"
[ -f "$cfg" ] || fail "kestrane/server.cfg not written"
grep -q '^servername "' "$cfg" || fail "server.cfg lacks the server name"
grep -q '^map12 "worlds/usa"' "$cfg" || fail "server.cfg lacks the rotation"
[ "$(tail -c 1 "$cfg" | od -An -c | tr -d ' ')" = '\n' ] || fail "server.cfg does not end whole"
[ ! -e "$cfg.tmp" ] || fail "a temporary settings file was left"

# Runs that end by "/quit", by the engine's "quit" and by --run-for.
printf 'client_join Alpha 0 0\n/quit\n' | "$knserver" -s --install-dir "$game" >"$work/slashquit.out" 2>&1 ||
  fail "/quit: exit $?"
printf 'quit\n' | "$knserver" -s --install-dir "$game" >"$work/quit.out" 2>&1 || fail "quit: exit $?"
expect "$work/quit.out" "World finished: game time"
"$knserver" -s --install-dir "$game" --run-for 1 </dev/null >"$work/runfor.out" 2>&1 || fail "--run-for: exit $?"
expect "$work/runfor.out" "Hosted world"
"$knserver" -S --install-dir "$game" --run-for 0.5 </dev/null >"$work/upper.out" 2>&1 || fail "-S: exit $?"

# Refusals before the engine loads.
code() { set +e; "$@" </dev/null >"$work/refused.out" 2>&1; echo $?; set -e; }
[ "$(code "$knserver" -s --bogus)" -eq 2 ] || fail "an unknown option does not exit 2"
[ "$(code "$knserver" -s --run-for soon)" -eq 2 ] || fail "a bad --run-for value does not exit 2"
mkdir "$work/empty"
[ "$(code "$knserver" -s --install-dir "$work/empty")" -eq 1 ] || fail "a folder without game data does not exit 1"
expect "$work/refused.out" "holds no game data"
[ "$(code "$knserver" --install-dir "$game")" -eq 1 ] || fail "the settings walk without a terminal does not exit 1"
expect "$work/refused.out" "start with -s"
set +e; wait "$match"; rc=$?; set -e
[ "$rc" -eq 0 ] || fail "the demo match: exit $rc"
grep -qE "World finished: game time .*, 0 errors reported, rounds ended: [1-9]" "$work/match.out" ||
  fail "the demo match did not end a round cleanly"
expect "$work/match.out" "completed objective"
grep -qE 'Team ".*" wins' "$work/match.out" || fail "the demo match names no winning team"
expect "$work/match.out" "Round end: team 0 wins"
expect "$work/match.out" "Scripted client Delta leaves"
echo "knserver smoke test passed"
