#!/usr/bin/env bash
# Start of `zandrel` to its window shown with the class tree filled, on the
# 20,000-entry catalogue of the data benchmark (2,000 classes over four
# levels), against its peers in the same run: `zandrel-cli tree` printing
# the same catalogue, plus the very same program showing its window on an
# empty catalogue. Whole processes, run alternately under one virtual
# display; the benchmark's own build of the program (zandrel_shown_once)
# ends as soon as its window is on screen. Goals: under 1.5 s, and within 1.3 times the peers'
# sum.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

if [ -z "${ZANDREL_BENCH_DISPLAY:-}" ]; then
  ZANDREL_BENCH_DISPLAY=1 QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

dir=$BENCH_BUILD_DIR/bench
cli=$BENCH_BUILD_DIR/src/cli/zandrel-cli
program=$BENCH_BUILD_DIR/bench/zandrel_shown_once
tree=$dir/tree-installation
empty=$dir/empty-installation
[ -f "$tree/Database/Configure.mdb" ] || { rm -rf "$tree"; "$dir/bench_installation" "$tree" 20000; }
[ -f "$empty/Database/Configure.mdb" ] || { rm -rf "$empty"; "$dir/bench_installation" "$empty" empty; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each program's settings and caches in a home of its own, made once.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

show() { measure "$program" --install-dir "$1" 2>/dev/null; }

# One unmeasured round first: caches (files, fonts, the player's) warm.
show "$tree" >/dev/null
show "$empty" >/dev/null
measure "$cli" --install-dir "$tree" tree >/dev/null

for ((i = 0; i < BENCH_RUNS; i++)); do
  show "$tree" >>"$work/ours"
  measure "$cli" --install-dir "$tree" tree >>"$work/cli"
  show "$empty" >>"$work/empty"
done

col() { cut -d' ' -f"$1" "$work/$2" | median; }
ours=$(col 1 ours) cli_wall=$(col 1 cli) empty_wall=$(col 1 empty)
peers=$(awk -v a="$cli_wall" -v b="$empty_wall" 'BEGIN { printf "%.3f\n", a + b }')
r=$(ratio "$ours" "$peers")

echo "median of $BENCH_RUNS runs                               wall s   cpu s"
printf '  zandrel, window shown with the tree filled  %6.3f  %6.3f   peak %d MB\n' "$ours" "$(col 2 ours)" $(($(col 3 ours) / 1024))
printf '  zandrel-cli tree, same catalogue            %6.3f  %6.3f\n' "$cli_wall" "$(col 2 cli)"
printf '  zandrel, window shown, empty catalogue      %6.3f  %6.3f\n' "$empty_wall" "$(col 2 empty)"
echo "  ratio to the peers' sum ($peers s): $r (goal <= 1.3); time to the window $ours s (goal < 1.5 s)"
echo "  (cpu: the program's own process; the player's helper processes are not counted)"

status=0
awk -v t="$ours" 'BEGIN { exit !(t < 1.5) }' || { echo "app_tree_startup: the window takes 1.5 s or more" >&2; status=1; }
awk -v r="$r" 'BEGIN { exit !(r <= 1.3) }' || { echo "app_tree_startup: over 1.3 times the peers' sum" >&2; status=1; }
exit $status
