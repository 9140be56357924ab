#!/usr/bin/env bash
# Installs what is missing, builds, and starts the quiz in examples/, where the sample test
# lives: Enter at the title and Enter at the test prompt start it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$QUIZ_ROOT/examples"
exec "$QUIZ_ROOT/build/quiz" "$@"
