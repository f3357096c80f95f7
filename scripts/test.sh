#!/usr/bin/env bash
# Checks the sources' format (scripts/check-format.sh), then builds and runs
# every test: the normal build, then the AddressSanitizer+UBSan
# build and the ThreadSanitizer build (of the tests that start threads; see
# cmake/MorvelBuild.cmake). MORVEL_TEST_VARIANTS selects variants,
# e.g. MORVEL_TEST_VARIANTS="release" for a quick run. MORVEL_JOBS caps the
# compile jobs and the tests run at once (default: one per core);
# MORVEL_TEST_SCALE sizes the long randomized and stress tests (default 1,
# the small size). Before any build, the README's copy of the host program
# must be tests/install/host/main.cpp as it is. Every build treats warnings
# as errors; after the normal build's tests, that build is installed into a
# temporary prefix, whose headers must neither be nor include internal/
# headers, and the host program (tests/install/host) is built against it
# and run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
variants="${MORVEL_TEST_VARIANTS:-release asan tsan}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
jobs="${MORVEL_JOBS:-$(nproc)}"
echo "=== format"
bash "$root/scripts/check-format.sh"
# The README shows the host program as the way to start: its one cpp block
# must be that file as it is.
echo "=== README's copy of tests/install/host/main.cpp"
if ! diff -u "$root/tests/install/host/main.cpp" \
    <(awk '/^```cpp$/ { copy = 1; next } /^```$/ { copy = 0 } copy' "$root/README.md"); then
    echo "README.md's cpp block differs from tests/install/host/main.cpp" >&2
    exit 1
fi
# Each step says how long it took, to see what CI time goes to.
for variant in $variants; do
    echo "=== $variant build"
    start=$SECONDS
    bash "$root/scripts/build.sh" "$variant" -DMORVEL_WERROR=ON
    echo "=== $variant build took $((SECONDS - start)) s"
    echo "=== $variant tests"
    start=$SECONDS
    ctest --test-dir "$root/build/$variant" --output-on-failure --parallel "$jobs" --timeout 600
    echo "=== $variant tests took $((SECONDS - start)) s"
    if [ "$variant" = release ]; then
        echo "=== host against the installed package"
        start=$SECONDS
        scratch="$(mktemp -d)"
        cmake --install "$root/build/release" --prefix "$scratch/prefix" > /dev/null
        # The installed headers are the public face: no internal/ header is
        # installed, and none of them needs one.
        if find "$scratch/prefix/include" -path '*/internal/*' | grep -q . \
            || grep -rlE '#include [<"][^>"]*/internal/' "$scratch/prefix/include"; then
            echo "installed headers hold or include internal/ headers" >&2
            exit 1
        fi
        cmake -S "$root/tests/install/host" -B "$scratch/host" -G Ninja \
            -DCMAKE_PREFIX_PATH="$scratch/prefix" > /dev/null
        cmake --build "$scratch/host" --parallel "$jobs"
        "$scratch/host/host"
        rm -rf "$scratch"
        echo "=== host took $((SECONDS - start)) s"
    fi
done
