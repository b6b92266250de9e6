#!/usr/bin/env bash
# Runs the viewer on the current display until its window shows and its
# player page runs, then ends it as a desktop session would (SIGTERM) and
# waits for it to finish.
#
# usage: run_viewer.sh OUTPUT COMMAND...
# COMMAND's standard output and error go to OUTPUT, the command lines of the
# player's page processes to OUTPUT.helpers. Exit status: the viewer's, or 124
# when its window or its page did not come, or it did not end, in time.
set -uo pipefail
output=$1
shift

"$@" >"$output" 2>&1 &
pid=$!
: >"$output.helpers"

# The processes under pid (a wrapper such as setpriv execs the viewer, so
# pid is the viewer's own).
descendants() {
  local parents=" $1 " found=1
  while ((found)); do
    found=0
    while read -r child parent; do
      if [[ $parents == *" $parent "* && $parents != *" $child "* ]]; then
        parents+="$child "
        found=1
      fi
    done < <(ps -e -o pid=,ppid=)
  done
  echo "$parents"
}

fail() {
  echo "run_viewer: $1" >&2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 124
}

window=""
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { kill -0 "$pid" 2>/dev/null || { wait "$pid"; exit $?; }; fail "no window within 60 s"; }

# The page runs in a process the zygote forks: a helper process whose
# parent is a helper process too.
renderer=""
for _ in $(seq 600); do
  for p in $(descendants "$pid"); do
    parent=$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')
    if [ "$parent" != "$pid" ] && grep -q QtWebEngineProcess "/proc/$p/cmdline" 2>/dev/null \
       && grep -q QtWebEngineProcess "/proc/$parent/cmdline" 2>/dev/null; then
      renderer=$p
    fi
  done
  [ -n "$renderer" ] && break
  sleep 0.1
done
[ -n "$renderer" ] || fail "the player's page process did not start within 60 s"
for p in $(descendants "$pid"); do
  [ "$p" = "$pid" ] || { tr '\0' ' ' <"/proc/$p/cmdline"; echo; } >>"$output.helpers" 2>/dev/null
done

# Long enough for the page to load the player and start it.
sleep 4
kill -TERM "$pid"
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "did not end within 30 s of SIGTERM"
wait "$pid"
