#!/usr/bin/env bash
# The doc-fragment runner's own test: check_docs.sh on runner_sample.md,
# a page whose every block gives a known answer, must report exactly the
# blocks that should fail, run the others, and exit non-zero.
#
# runner_test.sh <build dir> <source dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(ZVS_DOC_CHECK_DIR="$1/doc-check-runner" bash "$here/check_docs.sh" "$1" "$2" "$here/runner_sample.md")
status=$?
printf '%s\n' "$out"
# Links and misplaced markers are found while the page is read, before any
# block runs.
expected="FAIL tests/docs/runner_sample.md links to missing.md, which does not exist
FAIL tests/docs/runner_sample.md links to #no-such-heading, which has no such heading
FAIL tests/docs/runner_sample.md:62 the marker is not on the line before a fence
FAIL tests/docs/runner_sample.md:67 a runnable block must be sh or c, not \"python\"
ok tests/docs/runner_sample.md:6
FAIL tests/docs/runner_sample.md:18 exited non-zero:
FAIL tests/docs/runner_sample.md:27 does not compile:
ok tests/docs/runner_sample.md:34
FAIL tests/docs/runner_sample.md:53 output differs (< printed, > the page's output block):
FAIL tests/docs/runner_sample.md:75 exited non-zero:
ok tests/docs/runner_sample.md:80
7 runnable blocks, 8 failed"
got=$(grep -E '^(ok|FAIL) |runnable blocks' <<<"$out")
if [ "$got" != "$expected" ]; then
  echo "runner_test: the runner's verdicts differ (< got, > expected):" >&2
  diff <(printf '%s\n' "$got") <(printf '%s\n' "$expected") >&2
  exit 1
fi
[ $status -ne 0 ] || { echo "runner_test: the runner exited 0 with failures" >&2; exit 1; }
echo "runner_test passed"
