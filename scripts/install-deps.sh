#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzzers and the
# benchmarks need. Only what is missing is installed; a machine that has
# everything is left alone (no apt-get update, no network).
set -euo pipefail

PACKAGES=(
  build-essential cmake make pkg-config git
  libace-dev libboost-regex-dev libssl-dev libtinyxml2-dev libsafec-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  curl vsftpd openssh-server openssh-sftp-server openssl util-linux procps locales
  libspdlog-dev liblua5.4-dev libmuparser-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
