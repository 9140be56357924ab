#!/usr/bin/env bash
# The include direction check: the source tree passes it, and a tree with one wrong include of
# each kind planted fails it, naming every one of them.
#   bash include_direction_test.sh SOURCE_DIR
set -uo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
check="$here/include_direction.sh"
if ! out="$(bash "$check" "$1")"; then
  echo "The core's includes go the wrong way:"
  echo "$out"
  exit 1
fi

planted="$(mktemp -d)"
trap 'rm -rf "$planted"' EXIT
mkdir -p "$planted/console" "$planted/storage" "$planted/quiz"
cat > "$planted/console/a.cpp" <<'CPP'
#include "console/a.h"
#include <string>
#include <unistd.h>
#include <sys/stat.h>
#include "storage/names.h"
CPP
cat > "$planted/storage/b.h" <<'CPP'
#include "console/a.h"
#include "quiz/state.h"
  #  include <SDL2/SDL.h>
CPP
cat > "$planted/quiz/c.cpp" <<'CPP'
#include "storage/b.h"
#include <emscripten.h>
#include "host/native/event_source.h"
#include "tools/common/cli.h"
CPP
expected="console/a.cpp:3: #include <unistd.h>
console/a.cpp:4: #include <sys/stat.h>
console/a.cpp:5: #include \"storage/names.h\"
storage/b.h:2: #include \"quiz/state.h\"
storage/b.h:3:   #  include <SDL2/SDL.h>
quiz/c.cpp:2: #include <emscripten.h>
quiz/c.cpp:3: #include \"host/native/event_source.h\"
quiz/c.cpp:4: #include \"tools/common/cli.h\""
out="$(bash "$check" "$planted")"
code=$?
if [ "$code" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "The check of a tree with planted wrong includes exited $code and said:"
  echo "$out"
  echo "where it should exit 1 and say:"
  echo "$expected"
  exit 1
fi
echo "The core's includes go one way; the planted wrong ones are all found."
