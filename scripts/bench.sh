#!/usr/bin/env bash
# Sets up, builds and runs the benchmark zvsbench.exe against the real
# zvssn31.dll on 32-bit Wine: the same operation sequences and recorded
# traces on this library's heaps, on the platform's allocators and on
# mimalloc, with their times and ratios, headed by the machine, the Wine
# version, the date and the commit (git describe); then
# zvsconvbench.exe: the converter zvscsn10.dll against the platform's own
# conversion calls; and zvsclsbench.exe: a conversion through the "CLS "
# slots against the converter's entry called directly.
#   bash scripts/bench.sh        each figure the best of 3 runs
#   bash scripts/bench.sh 5      the best of 5
#   bash scripts/bench.sh --trace FILE   a recorded trace of one's own, on
#                                every heap, profile and setting
# It asserts no time; it fails only when it cannot run or a block is refused.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZVS_BUILD_DIR:-$top/build}

. "$top/scripts/wine-env.sh"
prepare_and_start_wine_env "$top" "$build_dir"

commit=$(git -C "$top" describe --always --dirty 2>/dev/null || echo unknown)
status=0
wine "$build_dir/bin/zvsbench.exe" --commit "$commit" "$@" || status=$?
# The other programs take only the number of runs: options are zvsbench's.
case " $* " in
  *" --"*) ;;
  *)
    wine "$build_dir/bin/zvsconvbench.exe" "$@" || status=$?
    wine "$build_dir/bin/zvsclsbench.exe" "$@" || status=$?
    ;;
esac
exit $status
