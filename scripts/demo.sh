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

# Standard input is zvshost's (the - mode): nothing before it may read it.
bash "$top/scripts/setup.sh" </dev/null
mkdir -p "$build_dir"
bash "$top/scripts/build.sh" </dev/null

. "$top/scripts/wine-env.sh"
trap stop_wine_env EXIT
start_wine_env "$build_dir" </dev/null

status=0
wine "$build_dir/bin/zvshost.exe" "$@" || status=$?
exit $status
