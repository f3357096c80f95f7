#!/usr/bin/env bash
# Configures and builds one variant of the project into build/<variant>.
#   scripts/build.sh release            normal optimised build with debug info
#   scripts/build.sh asan               AddressSanitizer + UBSan
#   scripts/build.sh tsan               ThreadSanitizer
# Extra arguments are passed to CMake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
variant="${1:-release}"
shift || true
case "$variant" in
    release) flags=() ;;
    asan) flags=(-DMORVEL_SANITIZER=address -DMORVEL_BUILD_BENCHMARKS=OFF) ;;
    tsan) flags=(-DMORVEL_SANITIZER=thread -DMORVEL_BUILD_BENCHMARKS=OFF) ;;
    *) echo "unknown variant '$variant' (release, asan, tsan)" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$variant" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" "$@"
cmake --build "$root/build/$variant" --parallel "$(nproc)"
