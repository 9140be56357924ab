#!/usr/bin/env bash
# The install: `cmake --install` into a temporary prefix (with a blank in its path), then the
# installed quiz started as the installed desktop entry starts it (its Exec, in its Path), headless
# with redirected keys, runs the sample test; the installed tools check it clean. Installed again
# with --strip, the programs are stripped.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
prefix="$root/with blank/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "install test: $*" >&2
  exit 1
}

for file in bin/quiz bin/quiz-check bin/quiz-make share/quiz/examples/test \
  share/quiz/examples/test1 share/quiz/examples/test.quiz share/quiz/examples/capitals.csv \
  share/man/man1/quiz.1.gz \
  share/man/man1/quiz-check.1.gz share/man/man1/quiz-make.1.gz \
  share/icons/hicolor/64x64/apps/quiz.png share/icons/hicolor/128x128/apps/quiz.png \
  share/doc/quiz/copyright share/doc/quiz/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done

entry="$prefix/share/applications/quiz.desktop"
[ -f "$entry" ] || fail "no desktop entry"
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
path="$(sed -n 's/^Path=//p' "$entry")"
[ "$path" = "$prefix/share/quiz/examples" ] || fail "Path is $path"
# Exec's arguments are double-quoted, as desktop entries may quote them; the line holds no $ or `.
case "$exec_line" in *'$'* | *'`'*) fail "unexpected Exec: $exec_line" ;; esac
words=()
eval "words=($exec_line)"
[ "${words[0]}" = "$prefix/bin/quiz" ] || fail "Exec starts ${words[0]}"

# Enter at the title and at the test prompt, all 30 questions answered, a key at the results,
# q at the first question of the next run, and the input ends at the title: the sample was found
# and run, and the program ends with the report of the title's line.
keys="$(printf '\r\r%s' "$(printf 'z%.0s' $(seq 31))")q"
out="$(cd "$path" && printf '%s' "$keys" | "${words[0]}" --headless "${words[@]:1}" 2>"$root/err")" ||
  fail "the quiz ended with status $?"
expected="$(printf '\r\nInput past end of file in line 1 of module QUIZ     at address 1F4C:01F8\r')"
[ "$out" = "$expected" ] || fail "the quiz wrote: $(printf '%s' "$out" | od -c | head -5)"
[ ! -s "$root/err" ] || fail "the quiz wrote to standard error: $(cat "$root/err")"

(cd "$path" && "$prefix/bin/quiz-check" --quiet) >/dev/null || fail "quiz-check finds problems in the sample"
"$prefix/bin/quiz-make" --version >/dev/null || fail "quiz-make does not run"

# Installed with --strip, the programs carry no symbols, debug information or compiler notes, and
# still run.
stripped="$root/stripped"
cmake --install "$build" --prefix "$stripped" --strip >/dev/null
for program in quiz quiz-check quiz-make; do
  file -b "$stripped/bin/$program" | grep -q ', stripped$' ||
    fail "--strip leaves $program: $(file -b "$stripped/bin/$program")"
  sections="$(LC_ALL=C readelf -SW "$stripped/bin/$program")"
  for section in .comment .note .debug_info .symtab; do
    printf '%s\n' "$sections" | grep -qE "] \\$section +" && fail "--strip leaves $section in $program"
  done
  "$stripped/bin/$program" --version >/dev/null || fail "the stripped $program does not run"
done
echo "installed to $prefix: the desktop entry runs the sample test; --strip strips the programs"
