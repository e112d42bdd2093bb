#!/usr/bin/env bash
# Builds the libFuzzer target of the table engine with clang and runs it for
# a bounded time (default 60 s):  platform/dbf/tests/fuzz.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="${TVX_BUILD_DIR:-$root/build}/fuzz"
mkdir -p "$out/corpus"
src=("$here"/fuzz_main.cpp "$here"/fuzz_entry.cpp "$root"/platform/dbf/*.cpp "$root"/platform/base/*.cpp)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -include "$here/fuzz_compat.h" -I"$root/platform" "${src[@]}" -lz -o "$out/dbf_fuzz"
# Seeds: a valid table with memo and index, written by the unit test.
TVX_FUZZ_SEED_DIR="$out/corpus" "${TVX_BUILD_DIR:-$root/build}/platform/dbf/tests/dbf_tests" \
  --gtest_filter='Fuzz.*' >/dev/null || true
"$out/dbf_fuzz" -max_total_time="${1:-60}" -timeout=10 -rss_limit_mb=2048 "$out/corpus"
