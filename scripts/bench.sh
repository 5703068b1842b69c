#!/usr/bin/env bash
# Sets up, builds and runs the benchmark zvsbench.exe against the real
# zvssn31.dll on 32-bit Wine: the same operation sequences on this library's
# heaps and on the platform's allocators, with their times and ratios; then
# zvsconvbench.exe: the converter zvscsn10.dll against the platform's own
# conversion calls; and zvsclsbench.exe: a conversion through the "CLS "
# slots against the converter's entry called directly.
#   bash scripts/bench.sh        each figure the best of 3 runs
#   bash scripts/bench.sh 5      the best of 5
# It asserts no time; it fails only when it cannot run or a block is refused.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZVS_BUILD_DIR:-$top/build}

. "$top/scripts/wine-env.sh"
prepare_and_start_wine_env "$top" "$build_dir"

status=0
wine "$build_dir/bin/zvsbench.exe" "$@" || status=$?
wine "$build_dir/bin/zvsconvbench.exe" "$@" || status=$?
wine "$build_dir/bin/zvsclsbench.exe" "$@" || status=$?
exit $status
