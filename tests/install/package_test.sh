#!/usr/bin/env bash
# The Debian package made by cpack: its fields, its dependencies and its files, the desktop
# entry inside it naming /usr; then Debian's own checkers on it: lintian (no tag but the package's
# own overrides), hardening-check on the four programs, mandoc on the manual pages, desktop-file-validate on the
# desktop entry.
# usage: package_test.sh BUILD_DIR VERSION HAVE_WINDOW HARDENED
# A checker that is missing, and lintian and hardening-check on a build that is not hardened (a
# sanitized or Debug build, whose programs they would rightly fault), are left out: the rest is
# checked, and the exit status is then 77 (the test is skipped) with the reason.
set -euo pipefail
build="$1"
version="$2"
window="$3"
hardened="${4:-1}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

left_out=()
have() {
  command -v "$1" >/dev/null && return 0
  left_out+=("$1 is not installed (scripts/setup.sh installs it)")
  return 1
}
judges_programs() {
  [ "$hardened" = 1 ] && return 0
  left_out+=("$1: this build is not hardened")
  return 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$out/cpack.log")"
debs=("$out"/quiz_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "no single quiz_*.deb"; fi
deb="${debs[0]}"
[ "$(basename "$deb")" = "quiz_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quiz ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
# The programs are in /usr/bin with their pages in section 1: no game, a program for learning.
[ "$(field Section)" = education ] || fail "Section is $(field Section)"
[ "$(field Suggests)" = cups-client ] || fail "Suggests is '$(field Suggests)', not cups-client (lp)"
# The description word for word: the build once lost its semicolon.
description="full-screen quiz at a PC-style console
 A quiz for one person: each question shows three candidates, and the one
 from the question's own topic is to be found. It runs in a window with
 sound, in a terminal or headless. quiz-make writes tests from a
 spreadsheet's CSV or TSV or from a text source, and back; quiz-check
 tells whether a test runs as meant. A sample test is installed under
 /usr/share/quiz/examples."
[ "$(field Description)" = "$description" ] || fail "Description is:
$(field Description)"
depends="$(field Depends)"
needed=(libc6 libstdc++6)
[ "$window" = ON ] || [ "$window" = 1 ] || [ "$window" = TRUE ] && needed+=(libsdl2-2.0-0)
for package in "${needed[@]}"; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" ||
    fail "Depends lacks $package: $depends"
done
printf '%s\n' "$depends" | grep -q -- '-dev' && fail "Depends names a development package: $depends"

files="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for file in ./usr/bin/quiz ./usr/bin/quiz-check ./usr/bin/quiz-make \
  ./usr/share/quiz/examples/test ./usr/share/quiz/examples/test1 \
  ./usr/share/quiz/examples/test.quiz ./usr/share/applications/quiz.desktop \
  ./usr/share/man/man1/quiz.1.gz ./usr/share/man/man1/quiz-check.1.gz \
  ./usr/share/man/man1/quiz-make.1.gz ./usr/share/icons/hicolor/64x64/apps/quiz.png \
  ./usr/share/icons/hicolor/128x128/apps/quiz.png ./usr/share/doc/quiz/copyright \
  ./usr/share/doc/quiz/changelog.gz; do
  printf '%s\n' "$files" | grep -qxF "$file" || fail "$file is not in the package"
done
printf '%s\n' "$files" | grep -v '^\./usr/' && fail "files outside /usr"

root="$out/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"

entry="$root/usr/share/applications/quiz.desktop"
grep -qxF 'Exec="/usr/bin/quiz" "/usr/share/quiz/examples"' "$entry" ||
  fail "desktop entry: $(cat "$entry")"
grep -qxF 'Path=/usr/share/quiz/examples' "$entry" || fail "desktop entry: $(cat "$entry")"
# Not even a hint.
if have desktop-file-validate && ! desktop-file-validate "$entry" >"$out/desktop.log" 2>&1 || [ -s "$out/desktop.log" ]; then
  fail "desktop-file-validate: $(cat "$out/desktop.log")"
fi

# Both licences, in Debian's machine-readable form.
copyright="$root/usr/share/doc/quiz/copyright"
head -1 "$copyright" | grep -qxF \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
for license in Expat OFL-1.1; do
  grep -qxF "License: $license" "$copyright" || fail "the copyright file lacks $license"
done

# The changelog's first entry is this version.
zcat "$root/usr/share/doc/quiz/changelog.gz" | head -1 | grep -q "^quiz ($version) " ||
  fail "changelog.gz begins: $(zcat "$root/usr/share/doc/quiz/changelog.gz" | head -1)"

for size in 64 128; do
  icon="$root/usr/share/icons/hicolor/${size}x$size/apps/quiz.png"
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "icon $size: $(file -b "$icon")"
  # Drawn in a few flat colours, a compressed icon is some hundred bytes.
  [ "$(stat -c %s "$icon")" -lt 4096 ] || fail "icon $size is $(stat -c %s "$icon") bytes"
done

if have mandoc; then
  for page in quiz quiz-check quiz-make; do
    mandoc -Tlint -W style "$root/usr/share/man/man1/$page.1.gz" >"$out/mandoc.log" 2>&1 ||
      fail "mandoc on $page.1: $(cat "$out/mandoc.log")"
  done
fi

# Debian 12's C start files carry no control-flow marks, so no program linked against them has
# control-flow protection; everything else is asked for.
if judges_programs hardening-check && have hardening-check; then
  hardening-check --nocfprotection "$root"/usr/bin/quiz "$root"/usr/bin/quiz-check \
    "$root"/usr/bin/quiz-make "$root"/usr/bin/quiz-serve >"$out/hardening.log" 2>&1 ||
    fail "hardening-check: $(grep -v ': yes' "$out/hardening.log")"
fi

# lintian with every tag shown, pedantic and informational ones included: none at all, and no
# override but the package's own (dist/lintian-overrides: the page's index.html is no
# documentation), each of which must still match. (Its note on running as root goes to standard
# error.)
if judges_programs lintian && have lintian; then
  status=0
  lintian -I -E --pedantic --show-overrides "$deb" >"$out/lintian.log" 2>"$out/lintian.err" ||
    status=$?
  # Overridden tags come as "O: ..." lines, their comments as "N: ..." lines.
  grep -v -x -F -f <(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/../../dist/lintian-overrides" |
    sed 's/^/O: /') "$out/lintian.log" | grep -v '^N: ' >"$out/lintian.left" || true
  [ ! -s "$out/lintian.left" ] || fail "lintian:
$(cat "$out/lintian.left")"
  [ "$status" -eq 0 ] || fail "lintian ended with status $status: $(cat "$out/lintian.err")"
fi

if [ "${#left_out[@]}" -gt 0 ]; then
  echo "package $(basename "$deb"): fields and files as meant; left out:"
  printf '  %s\n' "${left_out[@]}"
  exit 77
fi
echo "package $(basename "$deb"): Depends: $depends; lintian, hardening-check, mandoc and" \
  "desktop-file-validate find nothing"
