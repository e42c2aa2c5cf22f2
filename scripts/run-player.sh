#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player with any files
# named on the command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
exec "$root/build/src/entry/lumivane-vessa-2" "$@"
