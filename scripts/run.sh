#!/usr/bin/env bash
# Installs what is missing, builds, installs the programs into their own folder (VANT_HOME, by
# default ~/.local/lib/vant) with the menu entry and icon in ~/.local/share, puts an empty book
# beside the programs when there is none, and starts the installed program. An existing book is
# never overwritten, moved or deleted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
default_home="$HOME/.local/lib/vant"
home=$(realpath -m "${VANT_HOME:-$default_home}")

# Under the prefix ~/.local the default folder is lib/vant; any other goes in as a full path.
if [ "$home" = "$(realpath -m "$default_home")" ]; then
    program_dir=lib/vant
else
    program_dir=$home
fi

"$root/scripts/install-deps.sh"
# Only what runs: the program and the tool, not the tests or the benchmark.
VANT_TARGETS="vant vant-db" "$root/scripts/build.sh" build "-DVANT_INSTALL_PROGRAM_DIR=$program_dir"
cmake --install "$root/build" --prefix "$HOME/.local" >/dev/null
if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$HOME/.local/share/applications" || true
fi

db="$home/db_vant.mdb"
old_db="$root/build/db_vant.mdb"
if [ -e "$db" ]; then
    :
elif [ -f "$old_db" ]; then
    # Earlier versions of this script kept the book in the build folder: a copy comes along.
    cp -p --no-clobber "$old_db" "$db"
    echo "Copied $old_db to $db; the file in the build folder is no longer used."
else
    "$home/vant-db" create "$db"
fi
echo "Database: $db"
exec "$home/vant" "$@"
