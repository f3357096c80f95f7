#!/usr/bin/env bash
# Installs the dependencies, builds the project and runs the example program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
"$root/build/release/bin/morvel_example"
