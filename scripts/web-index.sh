#!/usr/bin/env bash
# Writes DIR/index.txt, the list of the files in DIR and its subfolders (one path a line, '/'
# between folders), through which the browser page finds the test files of the folder it is
# served from: a web server cannot be listed, and its names keep their letter case. The page's
# own files, the index itself and hidden files are left out. Run it again whenever files are
# added, removed or renamed.
set -euo pipefail
dir="${1:?usage: bash scripts/web-index.sh DIR}"
[ -d "$dir" ] || { echo "web-index: $dir is no folder" >&2; exit 1; }
list="$(mktemp)"
trap 'rm -f "$list"' EXIT
(cd "$dir" && find -L . -type f ! -path '*/.*' ! -name "$(printf '*\n*')" -printf '%P\n') |
  grep -v -x -F -e index.txt -e index.html -e page.js -e quiz.js -e quiz.wasm |
  LC_ALL=C sort >"$list" || true
rm -f "$dir/index.txt"  # a new file, readable by the web server
cat "$list" >"$dir/index.txt"
echo "web-index: $(wc -l <"$list") files listed in $dir/index.txt"
