#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the AddressSanitizer+UBSan
# build and the ThreadSanitizer build. MORVEL_TEST_VARIANTS selects variants,
# e.g. MORVEL_TEST_VARIANTS="release" for a quick run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
variants="${MORVEL_TEST_VARIANTS:-release asan tsan}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
for variant in $variants; do
    echo "=== $variant build"
    bash "$root/scripts/build.sh" "$variant"
    echo "=== $variant tests"
    ctest --test-dir "$root/build/$variant" --output-on-failure --parallel "$(nproc)" --timeout 600
done
