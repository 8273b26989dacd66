#!/usr/bin/env bash
# Installs what is missing, makes a release build and runs vant-bench with the arguments given
# (Google Benchmark options, e.g. --benchmark_filter=/100000$). The generated books are kept in
# $VANT_BENCH_CACHE, or vant-bench under the user's cache folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build-release -DCMAKE_BUILD_TYPE=Release
exec "$root/build-release/vant-bench" "$@"
