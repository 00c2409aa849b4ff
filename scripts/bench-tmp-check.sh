#!/usr/bin/env bash
# Runs every benchmark program of a build once, briefly, each with a /tmp
# of its own, and fails when one fails or leaves anything in /tmp. Exit
# status 77 (a skipped test to CTest) where no private /tmp can be made.
# Usage: bench-tmp-check.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
source "$here/private-tmp.sh"
build=$(cd "$1" && pwd -P)
source_dir=$(cd "$here/.." && pwd -P)

if ! private_tmp_available; then
  echo "bench-tmp-check: not checked (a private /tmp needs root)"
  exit 77
fi
shopt -s nullglob
programs=("$build"/bench/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench-tmp-check: no benchmark program in $build/bench" >&2
  exit 1
fi
tmps=$(mktemp -d /tmp/clirt-bench-tmp-check.XXXXXX)
trap 'rm -rf "$tmps"' EXIT

status=0
for exe in "${programs[@]}"; do
  prog=$(basename "$exe")
  [ -x "$exe" ] || continue
  # One repetition of the shortest run; the transfer cases fix their own
  # counts, which --once brings down to one.
  args=(--benchmark_min_time=0.001 --benchmark_repetitions=1)
  [ "$prog" != bench_transfer_bench ] || args+=(--once)
  tmp="$tmps/$prog"
  mkdir -m 1777 "$tmp"
  rc=0
  run_with_private_tmp "$tmp" "$build" "$source_dir" -- "$exe" "${args[@]}" \
    >/dev/null 2>"$tmps/$prog.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "$prog: exit status $rc; its error output:"
    tail -n 40 "$tmps/$prog.err" | sed 's/^/  /'
    status=1
  fi
  left=$(left_in_private_tmp "$tmp" "$build" "$source_dir")
  if [ -n "$left" ]; then
    echo "$prog left in /tmp:" $left
    status=1
  elif [ "$rc" -eq 0 ]; then
    echo "$prog: nothing left in /tmp"
  fi
done
exit "$status"
