#!/usr/bin/env bash
# Builds kelvora and runs every test. As root it first installs what is missing
# (GoogleTest; DOSBox, mtools and dosfstools for the DOS program's tests; mandoc,
# dpkg-dev, file and man-db for the manual and package tests; mingw-w64, Wine and
# attr for kelvora.exe and its tests; zip, unzip, arj, jlha-utils, 7zip and unar for
# the archive readers' fixtures, zip and unzip also for the DOS and Windows zips);
# otherwise those tests report themselves skipped, with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v dosbox >/dev/null || need+=(dosbox)
command -v mcopy >/dev/null || need+=(mtools)
command -v mkfs.fat >/dev/null || need+=(dosfstools)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v man >/dev/null || need+=(man-db)
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine wine64)
command -v setfattr >/dev/null || need+=(attr)
command -v zip >/dev/null || need+=(zip)
command -v unzip >/dev/null || need+=(unzip)
command -v arj >/dev/null || need+=(arj)
command -v lha >/dev/null || need+=(jlha-utils)
command -v 7zz >/dev/null || need+=(7zip)
command -v lsar >/dev/null || need+=(unar)
if [ ${#need[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
build=${KELVORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DBUILD_TESTING=ON ${KELVORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
