#!/usr/bin/env bash
# Installs what building and playing need when it is missing (not the suite's tools), builds the
# quiz alone (build/quiz, configured without the suite and the benchmarks; scripts/test.sh and
# scripts/web.sh build those and the page in the same folder), and starts it in
# examples/, where the sample test lives: Enter at the title and Enter at the test prompt start
# it. Arguments go to the quiz (--terminal, --window, ...).
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" --no-build
quiz_install "${QUIZ_PACKAGES[@]}"
quiz_configure build -DQUIZ_TESTS=OFF -DQUIZ_BENCH=OFF
cmake --build "$QUIZ_ROOT/build" -j "$(nproc)" --target quiz
cd "$QUIZ_ROOT/examples"
exec "$QUIZ_ROOT/build/quiz" "$@"
