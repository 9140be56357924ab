#!/usr/bin/env bash
# Installs what is missing (the browser page's tools too, so that its test runs), builds, and runs
# the whole test suite twice: as built, and built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Each test is one short line; a failed test's output follows its
# line. The last line, "N passed, N failed, N skipped", counts both runs, and the status is
# non-zero when anything failed.
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" --no-build
quiz_install "${QUIZ_PACKAGES[@]}" "${QUIZ_WEB_PACKAGES[@]}"
quiz_web_modules
jobs="$(nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A build's own output is shown only when it fails.
build_quietly() {
  local dir="$1"
  shift
  echo "building $dir/"
  if ! quiz_build "$dir" "$@" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "the build in $dir/ failed"
    echo "0 passed, 1 failed"
    exit 1
  fi
}

build_quietly build
build_quietly build-asan -DQUIZ_SANITIZE=ON -DQUIZ_BENCH=OFF

total_passed=0
total_failed=0
total_skipped=0
summary=()

# run_suite LABEL DIR [ENV...]: one run of the suite, its counts added to the totals.
run_suite() {
  local label="$1" dir="$2"
  shift 2
  echo "$label build ($dir/):"
  # ctest's own status is not needed: the counts say what failed.
  env "$@" ctest --test-dir "$QUIZ_ROOT/$dir" --output-on-failure -j "$jobs" \
      --output-junit "$work/$label.xml" 2>&1 |
    awk -v counts="$work/$label.counts" -v failed="$work/$label.failed" \
        -f "$QUIZ_ROOT/scripts/ctest_lines.awk" || true
  local passed failed skipped name line
  read -r passed failed skipped <"$work/$label.counts"
  if [ ! -s "$work/$label.xml" ] && [ "$((passed + failed + skipped))" -eq 0 ]; then
    failed=1  # ctest itself failed: no test ran
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
  line="$(printf '%-10s %s passed, %s failed, %s skipped' "$label:" "$passed" "$failed" "$skipped")"
  while read -r name; do
    [ -n "$name" ] && line+=$'\n'"  failed: $name"
  done <"$work/$label.failed"
  if [ "$skipped" -gt 0 ] && [ -s "$work/$label.xml" ]; then
    while IFS= read -r name; do
      line+=$'\n'"  skipped: $name"
    done < <(awk -f "$QUIZ_ROOT/scripts/skip_reasons.awk" "$work/$label.xml")
  fi
  summary+=("$line")
}

run_suite plain build
run_suite sanitized build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

# Where Debian's emscripten is installed, the core must also compile for the browser.
if command -v em++ >/dev/null 2>&1; then
  if bash "$QUIZ_ROOT/scripts/check-browser-core.sh" >"$work/em.log" 2>&1; then
    total_passed=$((total_passed + 1))
    summary+=("$(printf '%-10s %s' "browser:" "the core compiles with emscripten")")
  else
    cat "$work/em.log"
    total_failed=$((total_failed + 1))
    summary+=("$(printf '%-10s %s' "browser:" "the core does NOT compile with emscripten")")
  fi
fi

echo
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$total_failed" -eq 0 ]
