#!/usr/bin/env bash
# Installs what is missing, makes a release build and runs vant-import-bench with the arguments given
# (--events 100000 --runs 5 by default): vant-db import-ics of a large calendar file into an empty
# book, its time and peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
VANT_TARGETS="vant-db vant-import-bench" "$root/scripts/build.sh" build-release -DCMAKE_BUILD_TYPE=Release
exec "$root/build-release/vant-import-bench" "$@"
