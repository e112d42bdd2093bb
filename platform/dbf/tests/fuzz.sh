#!/usr/bin/env bash
# Runs the libFuzzer target of the table engine for a bounded time (default
# 60 s):  platform/dbf/tests/fuzz.sh [seconds]
# The target is built by CMake with the rest (build/platform/dbf/tests/fuzz/
# dbf_fuzz, when clang is installed); ctest runs it for a fixed number of inputs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${TVX_BUILD_DIR:-$root/build}"
cmake --build "$build" --target dbf_fuzz dbf_tests
out="$build/platform/dbf/tests/fuzz"
mkdir -p "$out/corpus"
# Seeds: a valid table with memo and index, written by the unit test.
TVX_FUZZ_SEED_DIR="$out/corpus" "$build/platform/dbf/tests/dbf_tests" --gtest_filter='Fuzz.*' >/dev/null
"$out/dbf_fuzz" -max_total_time="${1:-60}" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/" "$out/corpus"
