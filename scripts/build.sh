#!/usr/bin/env bash
# Configures and builds one variant of the project into build/<variant>.
#   scripts/build.sh release            normal optimised build with debug info
#                                       (the test programs at -O1 with line tables)
#   scripts/build.sh asan               AddressSanitizer + UBSan
#   scripts/build.sh tsan               ThreadSanitizer
# MORVEL_JOBS caps the number of compile jobs (default: one per core).
# Extra arguments are passed to CMake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
variant="${1:-release}"
shift || true
case "$variant" in
    release) flags=() ;;
    # The sanitizer builds hold only the libraries and their tests.
    asan) flags=(-DMORVEL_SANITIZER=address -DMORVEL_BUILD_BENCHMARKS=OFF -DMORVEL_BUILD_EXAMPLES=OFF) ;;
    tsan) flags=(-DMORVEL_SANITIZER=thread -DMORVEL_BUILD_BENCHMARKS=OFF -DMORVEL_BUILD_EXAMPLES=OFF) ;;
    *) echo "unknown variant '$variant' (release, asan, tsan)" >&2; exit 2 ;;
esac
# Cache keys relative to the checkout, so clones and work trees share hits.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The tests share one precompiled header, which the cache accepts only with
# this sloppiness. Depend mode takes the dependencies from the compiler's
# depfile instead of running the preprocessor once more on every miss, which
# a cold cache (a CI machine that keeps none) pays on every file.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
cmake -S "$root" -B "$root/build/$variant" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" "$@"
cmake --build "$root/build/$variant" --parallel "${MORVEL_JOBS:-$(nproc)}"
