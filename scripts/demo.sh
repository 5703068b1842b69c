#!/usr/bin/env bash
# Sets up, builds and runs the demo host zvshost.exe against the real
# zvssn31.dll on 32-bit Wine. With no argument it runs the tour; arguments
# go to zvshost as they are:
#   bash scripts/demo.sh help
#   bash scripts/demo.sh alloc 0 100
#   bash scripts/demo.sh - < commands.txt
# Exits with zvshost's status.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZVS_BUILD_DIR:-$top/build}

. "$top/scripts/wine-env.sh"
prepare_and_start_wine_env "$top" "$build_dir"

status=0
wine "$build_dir/bin/zvshost.exe" "$@" || status=$?
exit $status
