#!/usr/bin/env bash
# Builds the browser page into build/web/site (the folder the suite's build makes it in) (installing what is missing) and serves it with
# the sample test at http://127.0.0.1:PORT/ (8000 by default) until interrupted.
#   bash scripts/web.sh [PORT]     build and serve
#   bash scripts/web.sh --build    build only
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" --no-build
build_only=0
port=8000
case "${1:-}" in
  --build) build_only=1 ;;
  '') ;;
  *[!0-9]*) echo "usage: bash scripts/web.sh [PORT | --build]" >&2; exit 2 ;;
  *) port="$1" ;;
esac

quiz_install "${QUIZ_PACKAGES[@]}" "${QUIZ_WEB_PACKAGES[@]}"
quiz_build_page
out="$QUIZ_ROOT/build/web"
cp "$QUIZ_ROOT"/examples/test "$QUIZ_ROOT"/examples/test1 "$out/site/"
bash "$QUIZ_ROOT/scripts/web-index.sh" "$out/site"
echo "The page is in $out/site (index.html, page.js, quiz.js, quiz.wasm, sw.js, the manifest and icons)."
[ "$build_only" -eq 1 ] && exit 0
echo "Serving it at http://127.0.0.1:$port/ (Ctrl+C stops)."
cd "$out/site"
exec python3 -m http.server "$port" --bind 127.0.0.1
