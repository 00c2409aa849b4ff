#!/usr/bin/env bash
# Installs the library and checks each installed tree: it exports its
# interface only, pkg-config names its real directories, and a small host
# builds and runs against it through CMake and through pkg-config. The trees:
# the given build's own (relative directories; moved after installing, as a
# relocated prefix is), then a second configuration of the sources (kept in
# BUILD/install-check) with an absolute library directory (installed into
# the configured prefix, into another one given at install time, and into
# one given relative to the directory the install runs in), and with an
# absolute include directory.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install-check: $*" >&2
  exit 1
}

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt"; }

same_dir() { [ "$(realpath -m "$1")" = "$(realpath -m "$2")" ]; }

# check_tree NAME LIBDIR INCLUDEDIR [CONSUMERS]
# CONSUMERS: "cmake pkg-config" (the default) or one of them.
check_tree() {
  local name=$1 libdir=$2 includedir=$3 consumers=${4:-cmake pkg-config}
  [ -f "$libdir/libclirt.so" ] || fail "$name: no libclirt.so in $libdir"

  # Internal names (namespace clirt) stay out of the dynamic symbol table.
  local leaked
  leaked=$(nm -D --defined-only -C "$libdir/libclirt.so" | grep 'clirt::' || true)
  if [ -n "$leaked" ]; then
    echo "$leaked" | head -20 >&2
    fail "$name: libclirt.so exports internal names"
  fi
  # What a public header declares is exported only inside its visibility block.
  local header
  for header in "$includedir"/clirt/*.h; do
    if ! grep -q '^#pragma GCC visibility push(default)' "$header" ||
       ! grep -q '^#pragma GCC visibility pop' "$header"; then
      fail "$name: $(basename "$header") lacks its visibility block"
    fi
  done

  local pc=pkg-config
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  same_dir "$($pc --variable=libdir clirt)" "$libdir" ||
    fail "$name: pkg-config libdir is $($pc --variable=libdir clirt), not $libdir"
  same_dir "$($pc --variable=includedir clirt)" "$includedir" ||
    fail "$name: pkg-config includedir is $($pc --variable=includedir clirt), not $includedir"

  if [[ " $consumers " == *" cmake "* ]]; then
    cmake -S "$root/scripts/consumer" -B "$work/$name-consumer" \
      -Dclirt_DIR="$libdir/cmake/clirt" >/dev/null
    cmake --build "$work/$name-consumer" >/dev/null
    LD_LIBRARY_PATH="$libdir" "$work/$name-consumer/consumer" || fail "$name: CMake consumer failed"
  fi
  if [[ " $consumers " == *" pkg-config "* ]]; then
    # shellcheck disable=SC2046
    c++ -std=c++17 "$root/scripts/consumer/main.cpp" -o "$work/$name-consumer-pc" \
      $($pc --cflags --libs clirt)
    LD_LIBRARY_PATH="$libdir" "$work/$name-consumer-pc" || fail "$name: pkg-config consumer failed"
  fi
  unset PKG_CONFIG_PATH
}

# The build's own tree, installed into one prefix and used from another.
libdir_rel=$(cache_value CMAKE_INSTALL_LIBDIR "$build")
includedir_rel=$(cache_value CMAKE_INSTALL_INCLUDEDIR "$build")
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/moved"
check_tree relative "$work/moved/$libdir_rel" "$work/moved/$includedir_rel"

# Absolute directories are fixed when the sources are configured; the
# library is compiled once in BUILD/install-check and only configured again.
variant=$build/install-check
# configure_variant PREFIX LIBDIR INCLUDEDIR [INSTALL_PREFIX]
configure_variant() {
  cmake -S "$root" -B "$variant" -DCLIRT_BUILD_TESTS=OFF -DCLIRT_BUILD_DEMO=OFF \
    -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE "$build")" \
    -DCMAKE_CXX_COMPILER="$(cache_value CMAKE_CXX_COMPILER "$build")" \
    -DCMAKE_C_COMPILER="$(cache_value CMAKE_C_COMPILER "$build")" \
    -DCMAKE_INSTALL_PREFIX="$1" -DCMAKE_INSTALL_LIBDIR="$2" \
    -DCMAKE_INSTALL_INCLUDEDIR="$3" >/dev/null
  cmake --build "$variant" --target clirt -j 4 >/dev/null
  # With an absolute library directory the pkg-config file is written at
  # install time into its destination alone, not into the build tree.
  [[ $2 != /* ]] || rm -f "$variant/clirt.pc"
  cmake --install "$variant" ${4:+--prefix "$4"} >/dev/null
  [[ $2 != /* ]] || [ ! -e "$variant/clirt.pc" ] || fail "install wrote clirt.pc into the build tree"
}
configure_variant "$work/abs-lib/prefix" "$work/abs-lib/lib64" include
check_tree absolute-libdir "$work/abs-lib/lib64" "$work/abs-lib/prefix/include"
# CMake's own package names the configured prefix when a destination is
# absolute, so only pkg-config follows a prefix given at install time.
configure_variant "$work/abs-moved/configured" "$work/abs-moved/lib64" include \
  "$work/abs-moved/prefix"
check_tree absolute-libdir-install-prefix "$work/abs-moved/lib64" \
  "$work/abs-moved/prefix/include" pkg-config
# A prefix given relative at install time is named in full, so the headers
# are found from any directory.
(cd "$work" && configure_variant "$work/abs-rel/configured" "$work/abs-rel/lib64" include relpfx)
check_tree absolute-libdir-relative-install-prefix "$work/abs-rel/lib64" "$work/relpfx/include" \
  pkg-config
configure_variant "$work/abs-inc/prefix" lib64 "$work/abs-inc/headers"
check_tree absolute-includedir "$work/abs-inc/prefix/lib64" "$work/abs-inc/headers"

echo "install-check: 5 trees passed, 0 failed"
