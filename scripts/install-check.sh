#!/usr/bin/env bash
# Installs the built library into a temporary prefix, checks that it exports
# its interface only, and builds a tiny consumer against it, once through
# CMake and once through pkg-config.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

# Internal names (namespace clirt) stay out of the dynamic symbol table.
leaked=$(nm -D --defined-only -C "$prefix/lib/libclirt.so" | grep 'clirt::' || true)
if [ -n "$leaked" ]; then
  echo "install-check: libclirt.so exports internal names:" >&2
  echo "$leaked" | head -20 >&2
  exit 1
fi
# What a public header declares is exported only inside its visibility block.
for header in "$prefix"/include/clirt/*.h; do
  if ! grep -q '^#pragma GCC visibility push(default)' "$header" ||
     ! grep -q '^#pragma GCC visibility pop' "$header"; then
    echo "install-check: $(basename "$header") lacks its visibility block" >&2
    exit 1
  fi
done

cmake -S "$root/scripts/consumer" -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$prefix/consumer-build/consumer"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
  c++ -std=c++17 "$root/scripts/consumer/main.cpp" -o "$prefix/consumer-pc" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs clirt)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/consumer-pc"
echo "install-check: 1 passed, 0 failed"
