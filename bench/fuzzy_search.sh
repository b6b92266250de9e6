#!/usr/bin/env bash
# The search keys over 100,000 entries: building them, and a search with
# them against the documented search alone, in the same run (medians of five
# repetitions). Goals: the keys built in under 0.3 s, a search with them
# within 2 times the documented search. Also the generated tables the keys
# are made from against ICU's transliterators doing the same at run time.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

"$BENCH_BUILD_DIR/bench/fuzzy_search_bench" --benchmark_report_aggregates_only=true --benchmark_color=false
