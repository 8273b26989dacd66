#!/usr/bin/env bash
# Configures and builds into the folder given (default: build), with extra CMake options after it.
# VANT_TARGETS, when set, names the only targets to build (space-separated), e.g. "vant vant-db".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for target in ${VANT_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$root/$dir" -j "$(nproc)" "${targets[@]}"
