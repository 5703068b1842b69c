#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite against the real
# zvssn31.dll on 32-bit Wine: first every single-byte test, then the tests
# labelled double-byte under a Japanese locale (code page 932), then the
# memory tests once more with the fast profile as every instance's default
# (label fast-profile; their environment says ZVS_HEAP_PROFILE=fast). Exits
# non-zero when anything fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZVS_BUILD_DIR:-$top/build}

. "$top/scripts/wine-env.sh"
prepare_and_start_wine_env "$top" "$build_dir"

jobs=$(nproc)
status=0
pass() {
  local label=$1 locale=$2 log="$build_dir/ctest-$1.log"
  echo "== tests labelled $label (LC_ALL=$locale)"
  LC_ALL=$locale ctest --test-dir "$build_dir" -L "^$label\$" -j "$jobs" \
    --output-on-failure --no-tests=error 2>&1 | tee "$log" || status=1
}
pass single-byte C.UTF-8
pass double-byte ja_JP.UTF-8
pass fast-profile C.UTF-8

# One closing line over all passes.
passed=0; failed=0
for log in "$build_dir"/ctest-{single-byte,double-byte,fast-profile}.log; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n1 || true)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  [[ "$total" =~ ^[0-9]+$ ]] || { status=1; continue; }
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
[ "$failed" -eq 0 ] || status=1
echo "$passed passed, $failed failed"
exit $status
