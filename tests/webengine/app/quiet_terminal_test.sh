#!/usr/bin/env bash
# The viewer on the demo installation prints nothing of its own libraries:
# a normal run shows the window, starts the player and ends on SIGTERM with
# nothing on the terminal (as root, only the sandbox notice); Chromium's
# helper processes get the switch that turns their log down; --verbose lets
# Qt's and Chromium's messages through again.
#
# usage: quiet_terminal_test.sh ZANDREL ZANDREL_CLI RUN_VIEWER
set -euo pipefail
zandrel=$1 cli=$2 run_viewer=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" demo "$work/demo" --no-narration >/dev/null 2>&1
mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
# As a user's session has it; the sandbox is the program's to decide.
run() {
  env -u QTWEBENGINE_DISABLE_SANDBOX -u QT_LOGGING_RULES -u QTWEBENGINE_CHROMIUM_FLAGS \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime" \
    "$run_viewer" "$@"
}

expected=""
if [ "$(id -u)" = 0 ]; then
  expected="zandrel: running as root, so the movie player's sandbox is turned off"
fi
status=0

run "$work/quiet" "$zandrel" --install-dir "$work/demo" || { echo "the viewer ended with status $?"; status=1; }
if [ "$(cat "$work/quiet")" != "$expected" ]; then
  echo "a normal run printed more than expected (${expected:-nothing}):"
  cat "$work/quiet"
  status=1
fi
if ! grep -q -- '--log-level=3' "$work/quiet.helpers"; then
  echo "Chromium's helper processes run without --log-level=3:"
  cat "$work/quiet.helpers"
  status=1
fi

run "$work/verbose" "$zandrel" --install-dir "$work/demo" --verbose || { echo "the viewer ended with status $?"; status=1; }
if ! grep -v -q '^zandrel: ' "$work/verbose"; then
  echo "--verbose let nothing of Qt's or Chromium's own through:"
  cat "$work/verbose"
  status=1
fi
if grep -q -- '--log-level=3' "$work/verbose.helpers"; then
  echo "with --verbose, Chromium's helper processes still run with --log-level=3"
  status=1
fi
exit $status
