#!/usr/bin/env bash
# Builds a release build and runs the benchmarks; fails when a list of 100,000 events is over budget.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build-release -DCMAKE_BUILD_TYPE=Release
"$root/build-release/bench/bench_list_fill" "$@"
