#!/usr/bin/env bash
# Configures and builds everything (the DLL, the converter, the demo host,
# the tests and the benchmark) into build/ with the mingw-w64 toolchain.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZVS_BUILD_DIR:-$top/build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" -- --no-print-directory >"$build_dir/build.log" 2>&1 || {
  cat "$build_dir/build.log"; echo "build failed" >&2; exit 1; }
