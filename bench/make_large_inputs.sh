#!/usr/bin/env bash
# Time and peak memory of quiz-make on sources far past what a test holds: 200 MB of commas, a
# 200 MB CSV of 20 M distinct cells, and a 20 MB CSV of 20,480 rows by 512 columns of one text
# (10.5 M cells, each the same text as its row's first). Each is refused; the figures are the
# exit status, the wall time, the maximum resident set size and the size of standard error.
#   bash bench/make_large_inputs.sh [path/to/quiz-make]     (default: build/quiz-make)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
make="$(realpath "${1:-$root/build/quiz-make}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c 209715200 /dev/zero | tr '\0' ',' > commas.csv
awk 'BEGIN { for (r = 0; r < 10000; r++) { line = ""
               for (c = 0; c < 2000; c++) line = line sprintf(c ? ",x%04d%04d" : "x%04d%04d", r, c)
               print line } }' > cells.csv
row="$(printf 'x,%.0s' $(seq 511))x"
yes "$row" | head -n 20480 > flood.csv || true

printf '%-10s %10s %6s %10s %14s %12s\n' input bytes status seconds "max RSS (KB)" "stderr bytes"
for input in commas cells flood; do
  status=0
  /usr/bin/time -f '%e %M' -o time.txt "$make" "$input.csv" "t$input" > /dev/null 2> err.txt ||
    status=$?
  read -r seconds rss < <(tail -n 1 time.txt)
  printf '%-10s %10s %6s %10s %14s %12s\n' "$input" "$(stat -c %s "$input.csv")" "$status" \
    "$seconds" "$rss" "$(stat -c %s err.txt)"
  rm -f err.txt
done
