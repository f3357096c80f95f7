#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian 12 packages
# (time and bc for bench/fenwold/brep/peak_memory.sh).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
    build-essential cmake ninja-build pkg-config git ccache \
    clang libclang-rt-14-dev clang-format-14 \
    libabsl-dev libtbb-dev nlohmann-json3-dev \
    pybind11-dev python3-dev python3-pytest \
    libeigen3-dev libcgal-dev libgmp-dev libmpfr-dev libboost-dev \
    libtet1.5-dev libgtest-dev libgmock-dev libbenchmark-dev \
    time bc
