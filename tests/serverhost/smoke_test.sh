#!/usr/bin/env bash
# The laid-out knserver in a temporary copy of its install folder:
#   smoke_test.sh <knserver> <install folder> <demo console file> [<bot match console file>]
set -euo pipefail
knserver=$1
install=$2
demo=$3
botmatch=${4:-}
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
# The main job's bot match (game type 3 through the stand-in's setting), beside it.
botpid=""
if [ -n "$botmatch" ]; then
  cp -r "$install" "$work/bots"
  KN_GAME_TYPE=3 "$knserver" -s --install-dir "$work/bots" --run-for 60 <"$botmatch" >"$work/bots.out" 2>&1 &
  botpid=$!
fi

# --run-for also ends a prompt that waits for a line: on a terminal (made by
# "script"), "/settings" waits on its first field while the time runs out.
prompt=""
if command -v script >/dev/null 2>&1; then
  cp -r "$install" "$work/prompt"
  (sleep 1; echo /settings; sleep 30) |
    script -qec "timeout --foreground 25 '$knserver' -s --install-dir '$work/prompt' --run-for 2; echo \"knserver exit \$?\"" \
      /dev/null >"$work/prompt.out" 2>&1 &
  prompt=$!
fi

fail() { echo "FAIL: $*"; for f in "$work"/*.out; do echo "--- $f"; cat "$f"; done; exit 1; }
expect() { grep -q -- "$2" "$1" || fail "\"$2\" missing from $(basename "$1")"; }
# Waits (at most 30 s) until the text appears in the file.
wait_for() {
  for _ in $(seq 300); do grep -q -- "$2" "$1" && return 0; sleep 0.1; done
  fail "timed out waiting for \"$2\""
}

# Sends the line every half second (at most 20 s) until the pattern appears.
until_shown() {
  for _ in $(seq 40); do
    echo "$2" >&3
    sleep 0.5
    grep -qE -- "$3" "$1" && return 0
  done
  fail "\"$2\" never showed \"$3\""
}
# A UDP port nobody on this machine has bound, below the system's own range.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 12000))
    grep -qi ":$(printf '%04X' "$port") " /proc/net/udp /proc/net/udp6 2>/dev/null || { echo "$port"; return 0; }
  done
  fail "no free UDP port found"
}
# Client id the stand-in gave a scripted client.
client_id() { sed -n "s/.*Scripted client $2 connects (id \([0-9]*\)).*/\1/p" "$1" | head -n 1; }

# A served game fed line by line through a pipe, ended by SIGTERM; its query
# reporter on a free base port.
qport=$(free_port)
echo "queryport $qport" >>"$game/kestrane/server.cfg"
mkfifo "$work/in"
"$knserver" -s --install-dir "$game" <"$work/in" >"$work/term.out" 2>&1 &
pid=$!
exec 3>"$work/in"
t="$work/term.out"
wait_for "$t" "Hosted world"
echo "client_join Alpha 0 1" >&3
echo "client_join Bravo 1 2" >&3
echo "client_join Charlie 1 0" >&3
wait_for "$t" "Team: Charlie is on team 1"
alpha=$(client_id "$t" Alpha)
bravo=$(client_id "$t" Bravo)
charlie=$(client_id "$t" Charlie)
if [ -z "$alpha" ] || [ -z "$bravo" ] || [ -z "$charlie" ]; then fail "a scripted client has no id"; fi
# The host's rows come from the module's player-list texts: name, team,
# specialty (a row may first show the name a client has before its own arrives).
wait_for "$t" "Player $alpha joined: "
until_shown "$t" "/players" "^$alpha +Alpha +Antarctic Strike Group +Recon "
until_shown "$t" "/players" "^$bravo +Bravo +Polar Resistance +Heavy Weapons "
echo "client_drop Bravo" >&3
wait_for "$t" "Scripted client Bravo leaves"
wait_for "$t" "Player $bravo left: Bravo"
echo "/kick 999" >&3
wait_for "$t" 'No player with the id "999" is listed'
echo "/kick $charlie" >&3
wait_for "$t" "Player $charlie left: Charlie"
# A 100 MB line without a break: cut, its rest dropped as it comes with one
# notice; the host neither grows nor stalls, and the next line is a command.
hwm() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"; }
before=$(hwm)
start=$SECONDS
head -c 100000000 /dev/zero | tr '\0' x >&3
printf '\n/rate\n' >&3
wait_for "$t" "Update Rate:"
[ $((SECONDS - start)) -le 20 ] || fail "a 100 MB line held the host for $((SECONDS - start)) s"
[ $(($(hwm) - before)) -lt 50000 ] || fail "a 100 MB line grew the host by $(($(hwm) - before)) kB"
[ "$(grep -c "Input line longer than 254 characters" "$t")" -eq 1 ] || fail "not one notice for the long line"
# A loopback status query, answered with the server, its world and the player left.
exec 4<>"/dev/udp/127.0.0.1/$qport"
printf '\\status\\' >&4
timeout 5 dd bs=4096 count=1 <&4 >"$work/query.out" 2>/dev/null || fail "no answer to a status query on port $qport"
exec 4>&-
for key in '\\hostname\\Kestrane Server' '\\hostport\\28000\\' '\\mapname\\antarctica' '\\numplayers\\1' \
           '\\player_0\\Alpha' '\\final\\'; do
  expect "$work/query.out" "$key"
done
echo "/about" >&3
wait_for "$work/term.out" "Version 1.2.0"
kill -TERM "$pid"
set +e; wait "$pid"; rc=$?; set -e
pid=""
exec 3>&-
[ "$rc" -eq 0 ] || fail "SIGTERM: exit $rc"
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
leftover=$(find "$game/kestrane" -maxdepth 1 -name 'server.cfg.tmp*')
[ -z "$leftover" ] || fail "a temporary settings file was left: $leftover"

# Runs that end by "/quit", by the engine's "quit" and by --run-for.
printf 'client_join Alpha 0 0\n/quit\n' | "$knserver" -s --install-dir "$game" >"$work/slashquit.out" 2>&1 ||
  fail "/quit: exit $?"
printf 'quit\n' | "$knserver" -s --install-dir "$game" >"$work/quit.out" 2>&1 || fail "quit: exit $?"
expect "$work/quit.out" "World finished: game time"
"$knserver" -s --install-dir "$game" --run-for 1 </dev/null >"$work/runfor.out" 2>&1 || fail "--run-for: exit $?"
expect "$work/runfor.out" "Hosted world"
"$knserver" -S --install-dir "$game" --run-for 0.5 </dev/null >"$work/upper.out" 2>&1 || fail "-S: exit $?"
# A game-type setting outside 0-4 is named and the start record's type kept.
KN_GAME_TYPE=9 "$knserver" -s --install-dir "$game" --run-for 0.5 </dev/null >"$work/badtype.out" 2>&1 ||
  fail "a bad KN_GAME_TYPE: exit $?"
expect "$work/badtype.out" 'KN_GAME_TYPE "9" is not a game type (0-4)'
if grep -q "Game type 9" "$work/badtype.out"; then fail "a bad KN_GAME_TYPE was applied"; fi

# The same map hosted twice in a fresh copy: the first start computes the
# world's path cache beside its world file, the second loads it.
cp -r "$install" "$work/twice"
# A cache an earlier run of the install wrote (the main job's) is not this test's.
find "$work/twice" -iname '*.ai' -delete
for start in 1 2; do
  "$knserver" -s --install-dir "$work/twice" --run-for 0.5 </dev/null >"$work/twice$start.out" 2>&1 ||
    fail "hosting the map a second time: start $start exits $?"
  expect "$work/twice$start.out" 'Hosted world "worlds/antarctica"'
done
loaded="Paths loaded from file, instead of calculated."
if grep -q "$loaded" "$work/twice1.out"; then fail "the first start of a map loaded a path cache"; fi
expect "$work/twice2.out" "$loaded"
if grep -q "path cache" "$work/twice1.out" "$work/twice2.out"; then fail "the path cache was not written"; fi
[ -s "$work/twice/kestrane/worlds/antarctica.AI" ] || fail "kestrane/worlds/antarctica.AI not written"

# Refusals before the engine loads.
code() { set +e; "$@" </dev/null >"$work/refused.out" 2>&1; echo $?; set -e; }
[ "$(code "$knserver" -s --bogus)" -eq 2 ] || fail "an unknown option does not exit 2"
[ "$(code "$knserver" -s --run-for soon)" -eq 2 ] || fail "a bad --run-for value does not exit 2"
# An empty folder name (an unset shell variable) is refused, not taken as $KN_INSTALL_DIR.
[ "$(KN_INSTALL_DIR="$game" code "$knserver" -s --install-dir "" --run-for 0.2)" -eq 2 ] ||
  fail "an empty --install-dir does not exit 2"
mkdir "$work/empty"
[ "$(code "$knserver" -s --install-dir "$work/empty")" -eq 1 ] || fail "a folder without game data does not exit 1"
expect "$work/refused.out" "holds no game data"
[ "$(code "$knserver" --install-dir "$game")" -eq 1 ] || fail "the settings walk without a terminal does not exit 1"
expect "$work/refused.out" "start with -s"
# A rotation whose first map cannot be loaded: named, and the host stops
# (without a terminal it ends) in place of running on with no world.
cp -r "$install" "$work/nowhere"
echo 'map0 "worlds/nowhere"' >>"$work/nowhere/kestrane/server.cfg"
[ "$(code "$knserver" -s --install-dir "$work/nowhere" --run-for 5)" -eq 1 ] ||
  fail "a first map that cannot be loaded does not exit 1"
expect "$work/refused.out" 'first map "worlds/nowhere" could not be started: the server stops'
set +e; wait "$match"; rc=$?; set -e
[ "$rc" -eq 0 ] || fail "the demo match: exit $rc"
grep -qE "World finished: game time .*, 0 errors reported, rounds ended: [1-9]" "$work/match.out" ||
  fail "the demo match did not end a round cleanly"
# The purchase (before the first wave deploys: a player in play cannot buy) and
# the chat line show in the event log.
expect "$work/match.out" '"Alpha<CT>" sub cash $1975'
expect "$work/match.out" '"Bravo<CT>" say "Moving up to the ridge"'
expect "$work/match.out" "completed objective"
grep -qE 'Team ".*" wins' "$work/match.out" || fail "the demo match names no winning team"
expect "$work/match.out" "Round end: team 0 wins"
expect "$work/match.out" "Scripted client Delta leaves"
if [ -n "$botpid" ]; then
  set +e; wait "$botpid"; rc=$?; set -e
  [ "$rc" -eq 0 ] || fail "the bot match: exit $rc"
  b="$work/bots.out"
  expect "$b" "Game type 3 from KN_GAME_TYPE"
  # Both teams' bots join; at least two rounds end with a winner and pay.
  grep -qE '"[A-Za-z]+<CT>" joined team' "$b" || fail "no bot joined team 0"
  grep -qE '"[A-Za-z]+<TERRORIST>" joined team' "$b" || fail "no bot joined team 1"
  [ "$(grep -cE 'Round end: team [0-9]+ wins' "$b")" -ge 2 ] || fail "the bot match ended fewer than two rounds with a winner"
  expect "$b" "Pay: Alpha receives"
  grep -qE "World finished: game time .*, 0 errors reported, rounds ended: [2-9]" "$b" ||
    fail "the bot match did not stop cleanly"
fi
if [ -n "$prompt" ]; then
  wait "$prompt" || true
  expect "$work/prompt.out" "Server Name \["
  expect "$work/prompt.out" "knserver exit 0"
fi
echo "knserver smoke test passed"
