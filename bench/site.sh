#!/usr/bin/env bash
# Writing the site of the 20,000-entry catalogue (a movie per entry, every
# tenth a Flash 5 movie with Chinese text) against `zandrel-cli export` of
# the same movies, whole processes run alternately in the same run, page
# cache warm. The site's extra work: the catalogue as JSON with the search
# keys, each movie read and made ready for the player, a device-font subset
# for each movie's Chinese text, the page and the player's files.
# Goal: within 1.3 times export's time.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

dir=$BENCH_BUILD_DIR/bench
cli=$BENCH_BUILD_DIR/src/cli/zandrel-cli
installation=$dir/site-installation
if [ ! -f "$installation/Database/Configure.mdb" ]; then
  rm -rf "$installation"
  echo "making the installation (20,000 movies, once) ..."
  "$dir/bench_site_installation" "$installation" 20000
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
site() { rm -rf "$work/site"; measure "$cli" --install-dir "$installation" site "$work/site" 2>/dev/null; }
export_() { rm -rf "$work/export"; measure "$cli" --install-dir "$installation" export "$work/export" 2>/dev/null; }

# One unmeasured round first: the containers in the page cache.
site >/dev/null
export_ >/dev/null
movies=$(du -sm "$installation/Data" | cut -f1)
site_mb=$(du -sm "$work/site" | cut -f1)
fonts=$(find "$work/site/movies" -name 'font-*.swf' | wc -l)

for ((i = 0; i < BENCH_RUNS; i++)); do
  site >>"$work/site.times"
  export_ >>"$work/export.times"
done

col() { cut -d' ' -f"$1" "$work/$2.times" | median; }
ours=$(col 1 site) peer=$(col 1 export)
r=$(ratio "$ours" "$peer")

echo "20,000 entries, $movies MB of movies; the site: $site_mb MB with $fonts device-font subsets"
echo "median of $BENCH_RUNS runs                        wall s   cpu s"
printf '  zandrel-cli site                     %6.3f  %6.3f   peak %d MB\n' "$ours" "$(col 2 site)" $(($(col 3 site) / 1024))
printf '  zandrel-cli export, same movies      %6.3f  %6.3f   peak %d MB\n' "$peer" "$(col 2 export)" $(($(col 3 export) / 1024))
echo "  ratio to export: $r (goal <= 1.3)"

awk -v r="$r" 'BEGIN { exit !(r <= 1.3) }' || { echo "site: over 1.3 times export's time" >&2; exit 1; }
