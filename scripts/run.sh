#!/usr/bin/env bash
# Installs what is missing, builds, puts an empty database beside the program when there is none, starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build
db="$root/build/db_vant.mdb"
if [ ! -e "$db" ]; then
    "$root/build/vant-db" create "$db"
fi
echo "Database: $db"
exec "$root/build/vant" "$@"
