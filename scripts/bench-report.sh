#!/usr/bin/env bash
# Runs every benchmark program with interleaved repetitions and prints one
# table: a row per figure, with our median, the peer's median, their ratio
# and the goal, all in real (wall-clock) time; then what the programs left
# in /tmp. Exits non-zero when a program failed or did not run, or left
# something in /tmp. Usage: bench-report.sh BENCH_BUILD_DIR [REPETITIONS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
source "$here/private-tmp.sh"
source_dir=$(cd "$here/.." && pwd -P)
build=$(cd "$1" && pwd -P)
reps=${2:-7}
bindir="$build/bench"
# The results stay out of /tmp, which each program gets a private one of.
out=$(mktemp -d "$build/bench-report.XXXXXX")
tmps=$(mktemp -d /tmp/clirt-bench-report.XXXXXX)
trap 'rm -rf "$out" "$tmps"' EXIT

# The figures: label | program | ours | peer | kind | goal
#   ratio: our time over the peer's, at most goal (a peer "A+B" is the sum
#          of the two medians)
#   share: the peer's time over ours (our throughput as a share), at least goal
#   ns:    our time in ns, at most goal (no peer)
#   info:  our time (and the ratio, with a peer); no goal
#   count: a counter of ours (named in goal's place), no goal
#   pair:  a benchmark that runs both sides itself: its "ratio" counter (our
#          time over the peer's, at most goal) and "direct_ms" (the peer's time)
# Names are Google Benchmark's, without the aggregate suffix.
FIGURES=$(cat <<'EOF'
INFO line, stdout device into /dev/null, vs spdlog|logging_bench|BM_ClirtInfoLine|BM_SpdlogInfoLine|ratio|1.0
line below the output level|logging_bench|BM_ClirtLineBelowLevel||ns|5
scope trace below the output level|logging_bench|BM_ClirtGuardBelowLevel||ns|25
DigestSHA256 of 1 MiB vs EVP_Digest|digest_bench|BM_DigestSHA256|BM_EVP_Digest|ratio|1.05
splitString_Escape 1 MiB vs strtok_r|split_bench|BM_splitString_Escape|BM_strtok_r|ratio|2.0
sortBy 1,000,000 rows vs std::sort of keys|table_bench|BM_SortByCapacity|BM_StdSortKeyIndexPairs|ratio|1.5
row filter 1,000,000 rows, half kept, vs the same pass by hand (one match result reused)|table_bench|BM_RowFilterHalf|BM_RegexRowsByHand|ratio|1.2
include filter 100,000 x 10, a duplicate column, vs the same work by hand|table_bench|BM_IncludeColFilter/1|BM_IncludeByHand/1|ratio|2.0
exclude filter 100,000 x 10, a duplicate column, vs the same work by hand|table_bench|BM_ExcludeColFilter/1|BM_ExcludeByHand/1|ratio|2.0
cached message, two args, vs map + substitution|messages_bench|BM_CachedMessageWithTwoArgs|BM_UnorderedMapWithSubstitution|ratio|2.0
error rendering vs pre-split template|messages_bench|BM_ErrorMsgByrsp|BM_PresplitTemplate|ratio|2.0
error-file load, 10,000 errors, vs bare tinyxml2|messages_bench|BM_ErrorCodeMgrUseFile|BM_BareTinyxml2Walk|ratio|1.5
interpreter vs Lua 5.4|interp_bench|BM_Interpreter|BM_Lua|ratio|1.0
interpreter 50,000 vs 5,000 statements|interp_bench|BM_ChainedAssignments/50000|BM_ChainedAssignments/5000|ratio|15
runner /bin/true vs posix_spawn loop|shell_cmd_bench|BM_Runner_True/real_time|BM_Spawn_True/real_time|ratio|1.2
runner /bin/true vs posix_spawn loop with a reader thread|shell_cmd_bench|BM_Runner_True/real_time|BM_Thread_True/real_time|info|
runner /bin/true, 1 GiB host, vs posix_spawn loop|shell_cmd_bench|BM_Runner_True_1GiBHost/real_time|BM_Spawn_True_1GiBHost/real_time|ratio|1.5
runner cat 100 MB, throughput share|shell_cmd_bench|BM_Runner_Cat100MB/real_time|BM_Spawn_Cat100MB/real_time|share|0.9
ring file INFO line vs its three system calls plus a stdout-device INFO line|devices_bench|BM_RingFile_InfoLine|BM_RingFile_SystemCallFloor+BM_StdOut_DevNull_InfoLine/real_time|ratio|1.1
ring file INFO line vs spdlog flushing every line (one write a line)|devices_bench|BM_RingFile_InfoLine|BM_Spdlog_BasicFile_FlushEveryLine|info|
ring file: its three system calls alone vs one appending write|devices_bench|BM_RingFile_SystemCallFloor|BM_AppendFile_OneWrite|info|
network device caller cost vs stdout into /dev/null|devices_bench|BM_Net_CallerCost_InfoLine/real_time|BM_StdOut_DevNull_InfoLine/real_time|ratio|2.0
network device end to end (MB/s)|devices_bench|BM_Net_EndToEnd/iterations:3/manual_time||count|MB/s
FTP download 256 MiB vs curl run directly|transfer_bench|FtpDownload256MiB/iterations:3/repeats:15/manual_time||pair|1.05
FTP upload 256 MiB vs curl run directly|transfer_bench|FtpUpload256MiB/iterations:3/repeats:15/manual_time||pair|1.05
SFTP download 256 MiB vs curl run directly|transfer_bench|SftpDownload256MiB/iterations:1/repeats:15/manual_time||pair|1.05
SFTP upload 256 MiB vs curl run directly|transfer_bench|SftpUpload256MiB/iterations:1/repeats:15/manual_time||pair|1.05
FTP size query vs curl run directly|transfer_bench|FtpSizeQuery/iterations:10/repeats:9/manual_time||pair|1.2
SFTP size query vs curl run directly|transfer_bench|SftpSizeQuery/iterations:10/repeats:9/manual_time||pair|1.2
decryptPSW vs one EVP decryption|crypto_bench|BM_DecryptPSW|BM_EvpPeer_DecryptHex|info|
RSA_Decrypt2048 vs EVP raw RSA, key of n, e, d|crypto_bench|BM_RSA_Decrypt2048|BM_EvpPeer_RawRsaDecrypt/1|info|
EOF
)

# A private /tmp needs root (a bind mount in a mount namespace of its own).
private_tmp=no
if private_tmp_available; then
  private_tmp=yes
fi

failed=()   # programs that ended with a failure
not_run=()  # programs that did not run: their /tmp is not checked

# Runs each program once; its aggregates land in $out/<program>.json. With
# a private /tmp, a fresh directory stands in for it, and what the program
# leaves there is noted in $out/<program>.left.
run_program() {
  local prog=$1
  local exe="$bindir/bench_$prog"
  if [ ! -x "$exe" ]; then
    echo "bench-report: $exe not built" >&2
    not_run+=("$prog")
    return
  fi
  echo "bench-report: running $prog ($reps interleaved repetitions)" >&2
  local args=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
    --benchmark_report_aggregates_only=true --benchmark_out_format=json
    --benchmark_out="$out/$prog.json")
  local rc=0
  if [ "$private_tmp" = yes ]; then
    local tmp="$tmps/$prog"
    mkdir -m 1777 "$tmp"
    run_with_private_tmp "$tmp" "$build" "$source_dir" -- "$exe" "${args[@]}" \
      >/dev/null 2>"$out/$prog.err" || rc=$?
  else
    "$exe" "${args[@]}" >/dev/null 2>"$out/$prog.err" || rc=$?
  fi
  local what=failed
  # 125: no private /tmp; 126, 127: the program could not be started.
  if [ "$rc" -ge 125 ] && [ "$rc" -le 127 ]; then
    what="did not run"
    not_run+=("$prog")
  else
    [ "$private_tmp" = no ] || left_in_private_tmp "$tmp" "$build" "$source_dir" >"$out/$prog.left"
    [ "$rc" -eq 0 ] || failed+=("$prog")
  fi
  if [ "$rc" -ne 0 ]; then
    echo "bench-report: $prog $what (exit status $rc); its error output:" >&2
    tail -n 40 "$out/$prog.err" | sed 's/^/  /' >&2
  fi
}

for prog in $(printf '%s\n' "$FIGURES" | cut -d'|' -f2 | sort -u); do
  run_program "$prog"
done

# One line per median: name <TAB> real ns per iteration <TAB> counters as k=v.
# Google Benchmark writes its JSON one key per line, which awk reads as is.
medians() {
  awk '
    function val(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
    /^ *\{ *$/ { delete f; extra = ""; next }
    /^ *"[^"]+": / {
      key = $0; sub(/^ *"/, "", key); sub(/".*/, "", key)
      v = val($0); f[key] = v
      if (key !~ /^(name|family_index|per_family_instance_index|run_name|run_type|repetitions|repetition_index|threads|aggregate_name|aggregate_unit|iterations|real_time|cpu_time|time_unit|bytes_per_second|items_per_second|label|error_occurred|error_message)$/)
        extra = extra key "=" v " "
      next
    }
    /^ *\},? *$/ {
      name = f["name"]
      if (f["aggregate_name"] != "median") next
      sub(/_median$/, "", name)
      unit = f["time_unit"]
      scale = (unit == "us") ? 1e3 : (unit == "ms") ? 1e6 : (unit == "s") ? 1e9 : 1
      t = f["real_time"]
      printf "%s\t%.6g\t%s\n", name, t * scale, extra
    }' "$@"
}
cat "$out"/*.json 2>/dev/null | medians >"$out/medians.tsv" || true

lookup() { awk -F'\t' -v n="$1" '$1 == n { print $2; exit }' "$out/medians.tsv"; }
# A median, or the sum of "A+B"'s two; empty when one is missing.
lookup_sum() {
  local total=0 part v
  IFS='+' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    v=$(lookup "$part")
    [ -n "$v" ] || return 0
    total=$(awk -v a="$total" -v b="$v" 'BEGIN { print a + b }')
  done
  echo "$total"
}
counter() {
  awk -F'\t' -v n="$1" -v k="$2" '$1 == n {
    m = split($3, kv, " "); for (i = 1; i <= m; i++) { split(kv[i], p, "="); if (p[1] == k) printf "%.4g\n", p[2] } exit }' \
    "$out/medians.tsv"
}
fmt_ns() {
  awk -v t="$1" 'BEGIN {
    if (t == "") { print "-"; exit }
    if (t >= 1e6) printf "%.2f ms", t / 1e6; else if (t >= 1e3) printf "%.2f us", t / 1e3; else printf "%.1f ns", t }'
}

printf '| figure | ours (median) | peer (median) | ratio | goal | met |\n'
printf '|---|---|---|---|---|---|\n'
while IFS='|' read -r label prog ours peer kind goal; do
  [ -n "$label" ] || continue
  o=$(lookup "$ours")
  p=""
  [ -n "$peer" ] && p=$(lookup_sum "$peer")
  ratio="-"; met="-"; goaltext="-"
  case $kind in
    ratio | pair) goaltext="at most ${goal}x" ;;
    share) goaltext="at least $goal" ;;
    ns) goaltext="at most $goal ns" ;;
  esac
  if [ -z "$o" ]; then
    [ "$goaltext" = - ] || met="not measured"
    printf '| %s | missing | | | %s | %s |\n' "$label" "$goaltext" "$met"
    continue
  fi
  if [ "$kind" = pair ]; then
    direct=$(counter "$ours" direct_ms)
    [ -n "$direct" ] && p=$(awk -v d="$direct" 'BEGIN { print d * 1e6 }')
  fi
  if [ -n "$p" ]; then
    ratio=$(awk -v o="$o" -v p="$p" 'BEGIN { printf "%.2fx", o / p }')
  fi
  case $kind in
    ratio)
      [ -n "$p" ] && met=$(awk -v o="$o" -v p="$p" -v g="$goal" 'BEGIN { print (o / p <= g) ? "yes" : "NO" }') ;;
    share)
      [ -n "$p" ] && ratio=$(awk -v o="$o" -v p="$p" 'BEGIN { printf "%.2f", p / o }')
      [ -n "$p" ] && met=$(awk -v o="$o" -v p="$p" -v g="$goal" 'BEGIN { print (p / o >= g) ? "yes" : "NO" }') ;;
    pair)
      r=$(counter "$ours" ratio)
      if [ -n "$r" ]; then
        ratio=$(awk -v r="$r" 'BEGIN { printf "%.2fx", r }')
        met=$(awk -v r="$r" -v g="$goal" 'BEGIN { print (r <= g) ? "yes" : "NO" }')
      fi ;;
    ns)
      met=$(awk -v o="$o" -v g="$goal" 'BEGIN { print (o <= g) ? "yes" : "NO" }') ;;
    count)
      printf '| %s | %s %s | | | | |\n' "$label" "$(counter "$ours" "$goal")" "$goal"
      continue ;;
  esac
  printf '| %s | %s | %s | %s | %s | %s |\n' "$label" "$(fmt_ns "$o")" "$(fmt_ns "$p")" \
    "$ratio" "$goaltext" "$met"
done <<<"$FIGURES"
printf '\n'
left=()
if [ "$private_tmp" = yes ]; then
  for f in "$out"/*.left; do
    if [ -s "$f" ]; then
      left+=("$(basename "$f" .left): $(tr '\n' ' ' <"$f")")
    fi
  done
  if [ ${#left[@]} -eq 0 ]; then
    printf 'left in /tmp by the benchmarks: nothing'
  else
    printf 'left in /tmp by the benchmarks:'
    printf ' [%s]' "${left[@]}"
  fi
  if [ ${#not_run[@]} -gt 0 ]; then
    printf '; not checked: %s (did not run)' "${not_run[*]}"
  fi
  printf '\n'
else
  printf 'left in /tmp by the benchmarks: not checked (a private /tmp needs root)\n'
fi
printf '(load average at the end: %s)\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ ${#failed[@]} -gt 0 ] || [ ${#not_run[@]} -gt 0 ] || [ ${#left[@]} -gt 0 ]; then
  [ ${#failed[@]} -eq 0 ] || echo "bench-report: failed: ${failed[*]}" >&2
  [ ${#not_run[@]} -eq 0 ] || echo "bench-report: did not run: ${not_run[*]}" >&2
  [ ${#left[@]} -eq 0 ] || echo "bench-report: files left in /tmp" >&2
  exit 1
fi
