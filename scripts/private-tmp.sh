# Runs a program with a /tmp of its own, to see what it leaves there.
# Sourced by bench-report.sh and bench-tmp-check.sh.
#
# A fresh directory is bind-mounted over /tmp in a mount namespace of the
# program's own (which needs root). Directories that the program must still
# reach there and that lie under the real /tmp (its build tree, say) are
# bound back at their own paths, from descriptors opened before /tmp was
# covered; the empty directories that hold those mount points in the fresh
# one are not counted as left behind.

# Whether this shell can give a program a private /tmp.
private_tmp_available() {
  [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null
}

# The directories among "$@" that lie under /tmp, each once, a parent before
# what lies in it, with what lies in another one left out (it comes with it).
private_tmp_binds() {
  local dir kept k
  local binds=()
  while IFS= read -r dir; do
    case $dir/ in /tmp/?*) ;; *) continue ;; esac
    kept=no
    for k in "${binds[@]}"; do
      case $dir/ in "$k"/*) kept=yes ;; esac
    done
    [ "$kept" = yes ] || binds+=("$dir")
  done < <(for dir in "$@"; do (cd "$dir" 2>/dev/null && pwd -P); done | sort -u)
  [ ${#binds[@]} -eq 0 ] || printf '%s\n' "${binds[@]}"
}

# run_with_private_tmp TMP KEEP_DIR... -- PROGRAM ARGS...
# Runs PROGRAM with TMP as its /tmp and the KEEP_DIRs reachable; its exit
# status, or 125 when the private /tmp could not be set up.
run_with_private_tmp() {
  local tmp=$1
  shift
  local keep=()
  while [ "$1" != -- ]; do
    keep+=("$1")
    shift
  done
  shift
  local binds=()
  mapfile -t binds < <(private_tmp_binds "${keep[@]}")
  unshare -m --propagation private bash -c '
    setup() {
      local tmp=$1 count=$2 fds=() i fd
      shift 2
      local binds=("${@:1:count}")
      for i in "${!binds[@]}"; do
        exec {fd}<"${binds[$i]}" || return 1
        fds+=("$fd")
      done
      mount --bind "$tmp" /tmp || return 1
      for i in "${!binds[@]}"; do
        mkdir -p "${binds[$i]}" &&
          mount -c --bind "/proc/self/fd/${fds[$i]}" "${binds[$i]}" || return 1
        eval "exec ${fds[$i]}<&-"
      done
    }
    setup "$@" || { echo "private /tmp: could not be set up" >&2; exit 125; }
    shift $((2 + $2))
    exec "$@"
  ' bash "$tmp" "${#binds[@]}" "${binds[@]}" "$@"
}

# left_in_private_tmp TMP KEEP_DIR...
# What a program run with TMP as its /tmp left there, one path (relative
# to /tmp) a line.
left_in_private_tmp() {
  local tmp=$1
  shift
  local scaffold=() dir rel
  while IFS= read -r dir; do
    rel=${dir#/tmp/}
    while [ "$rel" != . ]; do
      scaffold+=("$rel")
      rel=$(dirname "$rel")
    done
  done < <(private_tmp_binds "$@")
  find "$tmp" -mindepth 1 -printf '%P\n' | sort |
    grep -vxF -f <(printf '%s\n' "${scaffold[@]}" "") || true
}
