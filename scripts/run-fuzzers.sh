#!/usr/bin/env bash
# Runs every built libFuzzer target for a few seconds over its seed corpus.
set -euo pipefail
dir=$1
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
# Corpus copies, logs and whatever the targets put in $TMPDIR live below one
# scratch folder, removed when the run ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/clirt-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
status=0
# Run the targets side by side: each is single-threaded.
pids=()
for target in "$dir"/fuzz_*; do
  [ -x "$target" ] || continue
  stem=${target##*/fuzz_}
  seeds="$root/fuzz/corpus/$stem"
  work=$scratch/$stem
  mkdir "$work"
  [ -d "$seeds" ] && cp -r "$seeds/." "$work/"
  echo "fuzz: $stem for ${seconds}s"
  ( ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=0 "$work" >"$work.log" 2>&1 \
      || { echo "fuzz: $stem FAILED"; tail -50 "$work.log"; exit 1; } ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
