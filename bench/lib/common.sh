# Helpers for the benchmark sections in bench/*.sh (sourced, not run).
# scripts/bench exports BENCH_BUILD_DIR (the Release build) and BENCH_RUNS.
: "${BENCH_BUILD_DIR:?run the sections through scripts/bench}"
: "${BENCH_RUNS:=7}"

# measure CMD ARGS...: runs CMD with its output discarded and prints
# "wall-seconds cpu-seconds peak-kilobytes"; fails when CMD fails.
measure() {
  local out
  out=$(mktemp)
  if ! /usr/bin/time -f "%e %U %S %M" -o "$out" "$@" >/dev/null; then
    cat "$out" >&2
    rm -f "$out"
    return 1
  fi
  awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$out"
  rm -f "$out"
}

# median: the median of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with two decimals.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f\n", a / b; else print "inf" }'
}
