#!/usr/bin/env bash
# Compiles the core (console, storage, quiz) with emscripten, whose C++ library is libc++, so that
# nothing creeps in that the browser build cannot take. Needs Debian's emscripten package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
status=0
for source in "$root"/console/*.cpp "$root"/storage/*.cpp "$root"/quiz/*.cpp; do
  if ! em++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$root" -c "$source" \
      -o "$out/$(basename "$source").o"; then
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "the core compiles with emscripten"
exit "$status"
