#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, starting from
# the committed seeds. Usage: tools/fuzz.sh [seconds per target, default 60]
# For a long hunt: tools/fuzz.sh 14400 (four hours each), or run one target by hand:
#   build-fuzz/tests/fuzz/fuzz_prune -max_total_time=36000 /tmp/prune-corpus tests/fuzz/corpus/prune
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKELVORA_FUZZ=ON -DKELVORA_DOS=OFF \
  -DKELVORA_WINDOWS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"
work=$(mktemp -d /tmp/kelvora-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
for target in command_line names_dos names_posix names_windows wildcard prune prune_posix \
    prune_windows zip arj lzh rar sevenzip listing \
    lzma lzma2 lzma_filters lzma_folder lzh_decode arj_decode \
    inflate unshrink explode; do
  seeds=tests/fuzz/corpus/${target%_dos}
  seeds=${seeds%_posix}
  seeds=${seeds%_windows}
  mkdir -p "$work/$target"
  echo "fuzz_$target: $seconds s"
  if ! build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$work/" "$work/$target" "$seeds" > "$work/$target.log" 2>&1; then
    tail -40 "$work/$target.log"
    mkdir -p fuzz-findings && cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* fuzz-findings/ 2>/dev/null || true
    status=1
  else
    grep -E "^Done|stat::number_of_executed_units" "$work/$target.log" | head -2
  fi
done
exit $status
