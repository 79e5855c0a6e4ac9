#!/usr/bin/env bash
# Builds kelvora and runs every test. As root it first installs what is missing
# (GoogleTest, and DOSBox, mtools and dosfstools for the DOS program's tests);
# otherwise the emulator tests report themselves skipped, with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v dosbox >/dev/null || need+=(dosbox)
command -v mcopy >/dev/null || need+=(mtools)
command -v mkfs.fat >/dev/null || need+=(dosfstools)
if [ ${#need[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
build=${KELVORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DBUILD_TESTING=ON ${KELVORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
