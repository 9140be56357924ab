#!/usr/bin/env bash
# Runs many window sessions under a virtual X display of their own (Xvfb), ending each a different
# way: the quit word, closing the window, SIGTERM, the end of input while a tone plays, SIGTERM
# while a tone plays (input from a FIFO written a byte at a time), the quit word's keys sent to
# the window all at once. Prints the sessions, the ways out, the exit statuses and how many
# sessions wrote to standard error; every status must be 0 and standard error empty. The suite
# runs the same check with 12 sessions.
#
#   bash bench/window_stress.sh [SESSIONS] [BUILD_DIR]     (200 sessions, build/ by default)
set -euo pipefail
sessions="${1:-200}"
build="${2:-build}"
tests="$build/tests/quiz_tests"
if [[ ! -x "$tests" ]]; then
  echo "window_stress: $tests not built" >&2
  exit 1
fi
command -v Xvfb >/dev/null || { echo "window_stress: Xvfb is not installed" >&2; exit 1; }
QUIZ_WINDOW_SESSIONS="$sessions" "$tests" \
  --gtest_filter='Window.EveryWayOutEndsWithStatusZeroAndNothingOnStandardError' |
  grep -E 'window sessions|Failure|session [0-9]|PASSED|FAILED'
