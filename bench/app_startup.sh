#!/usr/bin/env bash
# The program with the real player on the demo installation, in one run:
# start to window shown and to player ready (goal under 1.0 s), a tree
# selection to the movie's first frame, cold and warm, and the memory of the
# whole process tree with a movie playing (goal under 400 MB). In the same
# process, the player alone in a page of its own (same Ruffle, same
# settings) then plays the same movie files, alternating with warm
# selections in the program: warm selection to first frame within 1.1 times
# the player alone. Runs under a virtual display; fails when a goal is
# missed.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

demo="$BENCH_BUILD_DIR/bench/demo-installation"
if [ ! -f "$demo/Database/Configure.mdb" ]; then
  rm -rf "$demo"
  "$BENCH_BUILD_DIR/src/cli/zandrel-cli" demo "$demo" >/dev/null 2>&1
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BENCH_BUILD_DIR/bench/zandrel_app_bench" "$demo" 15 2>/dev/null >"$out"
cat "$out"

status=0
awk '/^player_ready/ { exit !($2 < 1.0) }' "$out" || { echo "app_startup: the player takes 1.0 s or more to be ready" >&2; status=1; }
awk '/^first_frame_warm / { exit !($9 <= 1.1) }' "$out" || { echo "app_startup: first frames over 1.1 times the player alone's" >&2; status=1; }
awk '/^memory_pss/ { exit !($2 < 400) }' "$out" || { echo "app_startup: 400 MB or more with a movie playing" >&2; status=1; }
exit $status
