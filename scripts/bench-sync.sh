#!/usr/bin/env bash
# Installs what is missing, makes a release build and runs vant-sync-bench with the arguments given
# (--events 1000,3000 --large 100000 by default): vant-db sync against a Radicale on 127.0.0.1, with
# vdirsyncer and bare requests beside it. The figures' tables go to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
VANT_TARGETS="vant-db vant-sync-bench" "$root/scripts/build.sh" build-release -DCMAKE_BUILD_TYPE=Release
exec "$root/build-release/vant-sync-bench" "$@"
