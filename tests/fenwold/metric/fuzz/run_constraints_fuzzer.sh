#!/usr/bin/env bash
# Builds the metric constraints reader fuzzer with clang (libFuzzer, ASan and
# UBSan; the reader and the platform basics it uses instrumented for
# coverage) and runs it for a bounded time on a corpus seeded with valid
# constraints files. Prints libFuzzer's final statistics; exits non-zero on a
# crash, a hang, a leak or a sanitizer report (the input is saved in the
# build folder's fuzz/).
#
# Usage: run_constraints_fuzzer.sh [seconds]   (default 60)
# The build folder is $MORVEL_FUZZ_BUILD_DIR, by default build-fuzz in the
# source tree; the corpus it grows is kept there between runs. An input that
# runs longer than 10 s is reported as a hang (a crash of the run).
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "${here}/../../../.." && pwd)"
build_dir="${MORVEL_FUZZ_BUILD_DIR:-${source_dir}/build-fuzz}"

cmake -S "${source_dir}" -B "${build_dir}" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DMORVEL_SANITIZER=address \
    -DMORVEL_BUILD_FUZZERS=ON \
    -DMORVEL_BUILD_BENCHMARKS=OFF
cmake --build "${build_dir}" --target fenwold_constraints_fuzzer

corpus="${build_dir}/fuzz/constraints_corpus"
seeds="${build_dir}/fuzz/constraints_seeds"
mkdir -p "${corpus}" "${seeds}"
id0="00000000-0000-4000-8000-000000000001"
id1="0b5e2c3a-77d1-4c2e-9f00-5a6b7c8d9e0f"
cat > "${seeds}/fresh.json" <<JSON
{
    "default": 0.0,
    "gradation": 1.2,
    "version": 1
}
JSON
cat > "${seeds}/all.json" <<JSON
{
    "blocks": [
        {
            "id": "${id1}",
            "metric": 100.0
        }
    ],
    "corners": [
        {
            "id": "${id0}",
            "metric": 1e-05
        },
        {
            "id": "${id1}",
            "metric": 0.25
        }
    ],
    "default": 2.0,
    "gradation": 1.5,
    "lines": [
        {
            "id": "${id1}",
            "metric": 3
        }
    ],
    "surfaces": [
        {
            "id": "${id0}",
            "metric": 0.5
        }
    ],
    "version": 1
}
JSON
printf '{"surfaces":[{"metric":7e7,"id":"%s"},{"id":"%s","metric":1}],"default":0}\n' \
    "${id1}" "${id1}" > "${seeds}/unordered.json"

dictionary="${build_dir}/fuzz/constraints.dict"
cat > "${dictionary}" <<'DICT'
"\"default\""
"\"gradation\""
"\"version\""
"\"corners\""
"\"lines\""
"\"surfaces\""
"\"blocks\""
"\"id\""
"\"metric\""
"00000000-0000-4000-8000-000000000001"
"1e-06"
"1e-07"
"true"
"null"
DICT

"${build_dir}/bin/fenwold_constraints_fuzzer" \
    -max_total_time="${seconds}" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -max_len=8192 \
    -dict="${dictionary}" \
    -artifact_prefix="${build_dir}/fuzz/" \
    -print_final_stats=1 \
    "${corpus}" "${seeds}"
