#!/usr/bin/env bash
# Builds kelvora and runs it once on a sample download directory: NEWGAME exists as
# a .ZIP and a smaller .ARJ, beside a text file and an unrelated archive.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kelvora >/dev/null
sample=$(mktemp -d /tmp/kelvora-sample-XXXXXX)
truncate -s 412000 "$sample/NEWGAME.ZIP"
truncate -s 398761 "$sample/NEWGAME.ARJ"
truncate -s 1834 "$sample/NEWGAME.TXT"
truncate -s 52311 "$sample/README.ZIP"
echo "Before:"; ls -l "$sample"
echo "Running: build/kelvora '$sample/*.*' .zip .arj"
set +e
build/kelvora "$sample/*.*" .zip .arj
code=$?
set -e
echo "Exit code: $code"
echo "After:"; ls -l "$sample"
rm -rf "$sample"
