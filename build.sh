#!/usr/bin/env bash
# Installs the Debian packages the project needs and builds everything into build/.
# Set MV_SKIP_APT=1 to skip the package step (for instance when not root).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build pkg-config python3 binutils file ca-certificates
  libicu-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev libyaml-cpp-dev
  libjsoncpp-dev picojson-dev libpopt-dev libnewt-dev libslang2-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev clang clang-format libclang-rt-14-dev
  libpopt0 libslang2 libnewt0.52 libssl3 libgcc-s1 libstdc++6 libcrypt1 libcrypt-dev
  rpm rpm2cpio cpio dkms linux-headers-amd64 kmod unzip zip xz-utils zstd gzip lsof tmux gpg gpg-agent iproute2
)

if [ "${MV_SKIP_APT:-0}" != 1 ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
fi

JOBS=${MV_JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
