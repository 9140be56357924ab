#!/usr/bin/env bash
# The Debian package made by cpack: its fields, its dependencies and its files, and the desktop
# entry inside it naming /usr.
# usage: package_test.sh BUILD_DIR VERSION HAVE_WINDOW
set -euo pipefail
build="$1"
version="$2"
window="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$out/cpack.log")"
debs=("$out"/quiz_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single quiz_*.deb"
deb="${debs[0]}"
[ "$(basename "$deb")" = "quiz_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "named $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = quiz ] || fail "Package is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "Section is $(dpkg-deb -f "$deb" Section)"
depends="$(dpkg-deb -f "$deb" Depends)"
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
  ./usr/share/man/man6/quiz.6.gz ./usr/share/man/man1/quiz-check.1.gz \
  ./usr/share/man/man1/quiz-make.1.gz ./usr/share/icons/hicolor/64x64/apps/quiz.png \
  ./usr/share/icons/hicolor/128x128/apps/quiz.png ./usr/share/doc/quiz/copyright; do
  printf '%s\n' "$files" | grep -qxF "$file" || fail "$file is not in the package"
done
printf '%s\n' "$files" | grep -v '^\./usr/' && fail "files outside /usr"

entry="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/quiz.desktop)"
printf '%s\n' "$entry" | grep -qxF 'Exec="/usr/bin/quiz" "/usr/share/quiz/examples"' ||
  fail "desktop entry: $entry"
printf '%s\n' "$entry" | grep -qxF 'Path=/usr/share/quiz/examples' || fail "desktop entry: $entry"
echo "package $(basename "$deb"): Depends: $depends"
