#!/usr/bin/env bash
# The program with the real player on the demo installation, in one run:
# start to window shown, to player ready (goal 1.5 s), a tree selection to
# its first frame, cold and warm (goal 0.2 s warm), and the memory of the
# whole process tree. Runs under a virtual display.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

demo="$BENCH_BUILD_DIR/bench/demo-installation"
if [ ! -f "$demo/Database/Configure.mdb" ]; then
  rm -rf "$demo"
  "$BENCH_BUILD_DIR/src/cli/zandrel-cli" demo "$demo" >/dev/null 2>&1
fi
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BENCH_BUILD_DIR/bench/zandrel_app_bench" "$demo" 5 2>/dev/null
