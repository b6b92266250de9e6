#!/usr/bin/env bash
# Extraction of one 64 MB item (ExtractMediaSegment: head descrambled, tail
# copied) against cp of a 64 MB file in the same directory, page cache
# warm, interleaved in the same run. Goal: at least 0.8 times cp's throughput.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

"$BENCH_BUILD_DIR/bench/media_bench" --benchmark_repetitions="$BENCH_RUNS" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_color=false
