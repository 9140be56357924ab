#!/usr/bin/env bash
# Installs what is missing (the browser page's tools too, so that its test runs), builds, and runs
# the whole test suite twice: as built, and built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" --no-build
quiz_install "${QUIZ_PACKAGES[@]}" "${QUIZ_WEB_PACKAGES[@]}"
quiz_build build
jobs="$(nproc)"
# Where Debian's emscripten is installed, the core must also compile for the browser.
if command -v em++ >/dev/null 2>&1; then
  bash "$QUIZ_ROOT/scripts/check-browser-core.sh"
fi
quiz_build build-asan -DQUIZ_SANITIZE=ON -DQUIZ_BENCH=OFF
ctest --test-dir "$QUIZ_ROOT/build" --output-on-failure -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$QUIZ_ROOT/build-asan" --output-on-failure -j "$jobs"
