#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds a tiny
# consumer against it, once through CMake and once through pkg-config.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$root/scripts/consumer" -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$prefix/consumer-build/consumer"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
  c++ -std=c++17 "$root/scripts/consumer/main.cpp" -o "$prefix/consumer-pc" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs clirt)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/consumer-pc"
echo "install-check: 1 passed, 0 failed"
