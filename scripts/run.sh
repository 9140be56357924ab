#!/usr/bin/env bash
# Installs what is missing, builds the quiz alone (build/quiz: not the suite, the benchmarks or
# the page, which scripts/test.sh and scripts/web.sh build in the same folder), and starts it in
# examples/, where the sample test lives: Enter at the title and Enter at the test prompt start
# it. Arguments go to the quiz (--terminal, --window, ...).
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" --no-build
quiz_install "${QUIZ_PACKAGES[@]}"
quiz_configure build
cmake --build "$QUIZ_ROOT/build" -j "$(nproc)" --target quiz
cd "$QUIZ_ROOT/examples"
exec "$QUIZ_ROOT/build/quiz" "$@"
