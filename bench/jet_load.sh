#!/usr/bin/env bash
# Opening a catalogue-shaped Jet file of 100,000 rows and copying it into
# SQLite (what the program does at start-up), against Debian's mdb-export
# dumping every table of the same file to /dev/null, run alternately in the
# same session. Goals: at most 1.0 times mdb-export's time, never above 1.5;
# peak memory of `zandrel-cli db-export` on the file under 200 MB.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/catalogue.mdb
jet_bench=$BENCH_BUILD_DIR/bench/jet_bench
cli=$BENCH_BUILD_DIR/src/cli/zandrel-cli

"$jet_bench" --generate "$file"
echo "catalogue: $(du -k "$file" | cut -f1) KB, $(mdb-tables -1 "$file" | wc -l) tables, 100000 rows"

export_all='mdb-tables -1 "$0" | while IFS= read -r t; do mdb-export "$0" "$t"; done'
ours=$work/ours theirs=$work/theirs
for ((i = 0; i < BENCH_RUNS; i++)); do
  measure "$jet_bench" --load "$file" >>"$ours"
  measure bash -c "$export_all" "$file" >>"$theirs"
done

ours_wall=$(cut -d' ' -f1 "$ours" | median)
ours_cpu=$(cut -d' ' -f2 "$ours" | median)
ours_rss=$(cut -d' ' -f3 "$ours" | median)
theirs_wall=$(cut -d' ' -f1 "$theirs" | median)
theirs_cpu=$(cut -d' ' -f2 "$theirs" | median)
wall_ratio=$(ratio "$ours_wall" "$theirs_wall")
cpu_ratio=$(ratio "$ours_cpu" "$theirs_cpu")

cli_rss=$(for ((i = 0; i < 3; i++)); do measure "$cli" db-export "$file" | cut -d' ' -f3; done | median)

echo "median of $BENCH_RUNS runs     wall s   cpu s"
printf '  open+load (jet::Database)  %6.3f  %6.3f   peak %d MB\n' "$ours_wall" "$ours_cpu" $((ours_rss / 1024))
printf '  mdb-export, all tables     %6.3f  %6.3f\n' "$theirs_wall" "$theirs_cpu"
echo "  ratio (goal <= 1.0, never above 1.5): wall $wall_ratio, cpu $cpu_ratio"
echo "  peak memory of zandrel-cli db-export: $((cli_rss / 1024)) MB (goal < 200 MB)"

echo "Google Benchmark:"
"$jet_bench" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_'

awk -v r="$wall_ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "jet_load: load is over 1.5 times mdb-export's time" >&2; exit 1; }
awk -v m="$cli_rss" 'BEGIN { exit !(m < 200 * 1024) }' || { echo "jet_load: db-export peaks over 200 MB" >&2; exit 1; }
