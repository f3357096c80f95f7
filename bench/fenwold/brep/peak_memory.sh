#!/usr/bin/env bash
# Runs each side of each fixed-size comparison case of bench_fenwold_brep in
# a process of its own and prints the benchmark's counters beside the
# process's peak resident memory as /usr/bin/time -v reads it. Our side's
# peak includes the caller's input model, which the run grows (cut along
# every new edge) and keeps.
#
# Usage: bash bench/fenwold/brep/peak_memory.sh [build dir] [case regex]
#   build dir  default build/release
#   case regex default "." (every case: sphere_0.02, sphere_0.01,
#              sphere_0.005, box_0.02, two_blocks_0.02)
# Also runs Row/ours/cubes_8 (one and eight threads in one process) when
# the regex matches "cubes_8".
set -euo pipefail

build=${1:-build/release}
filter=${2:-.}
bench="$build/bin/bench_fenwold_brep"
[[ -x "$bench" ]] || { echo "no $bench (build the release build first)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (apt-get install time, or bash scripts/install-deps.sh)" >&2; exit 1; }
command -v bc > /dev/null || { echo "bc is missing (apt-get install bc, or bash scripts/install-deps.sh)" >&2; exit 1; }

echo "# $(date -u '+%F %T') UTC, load: $(uptime | sed 's/.*load average: //')"
for name in sphere_0.02 sphere_0.01 sphere_0.005 box_0.02 two_blocks_0.02 cubes_8; do
    [[ "$name" =~ $filter ]] || continue
    sides="ours cgal"
    group=Compare
    if [[ "$name" == cubes_8 ]]; then
        sides=ours
        group=Row
    fi
    for side in $sides; do
        log=$(mktemp)
        /usr/bin/time -v "$bench" --benchmark_filter="^$group/$side/$name/" \
            >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
        peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
        line=$(grep "^$group/$side/$name/" "$log" | sed 's#/iterations:1/manual_time##')
        printf '%s peak_process_mb=%.1f%s\n' "$line" "$(echo "$peak_kb / 1024" | bc -l)" \
            "$([[ $side == ours ]] && echo ' (includes the grown input model)')"
        rm -f "$log"
    done
done
echo "# load after: $(uptime | sed 's/.*load average: //')"
