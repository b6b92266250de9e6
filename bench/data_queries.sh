#!/usr/bin/env bash
# The catalogue queries: the whole class tree model of a catalogue with
# 2,000 classes over four levels and 20,000 entries, and a keyword search
# over 100,000 entries, each against Debian's sqlite3 shell running the same
# statements on a SQLite copy of the same data, in the same run (data_bench
# alternates them and takes the shell's start-up and loading off). Goals:
# the tree model within 1.5 times the shell and under 0.2 s, a search
# within 1.2 times it.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# Five repetitions of each benchmark; the ratios use their medians.
"$BENCH_BUILD_DIR/bench/data_bench" --benchmark_report_aggregates_only=true --benchmark_color=false
