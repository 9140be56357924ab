#!/usr/bin/env bash
# Installs the Debian packages the build needs (when they are missing), then configures build/
# and builds everything there: the programs, the suite, the benchmarks and (where emscripten is
# installed) the page. Sourced by run.sh, test.sh, web.sh and pictures.sh with --no-build for the
# functions and the lists only; safe to run again.
set -euo pipefail

QUIZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUIZ_ROOT

# g++ and make for the build, GoogleTest and Google Benchmark for tests and benchmarks,
# console-setup-linux for the Terminus bitmap font the glyphs are generated from, SDL2 for the
# window with sound, tmux for the end-to-end tests of the terminal, dpkg-dev and file for the
# Debian package (cpack's dependency list), cups-client for the printer copy's spooler (lp); Xvfb
# and Xlib for the window's end-to-end test, xdotool and sox as well for its measuring script;
# zlib for the PNG pictures; lintian, hardening-check (devscripts), desktop-file-validate
# (desktop-file-utils) and mandoc for the package test's checks; st (stterm) and xterm for the
# terminal's test in real emulators, ncurses-term for the terminfo entries of terminals beyond the
# base set (st's among them).
QUIZ_PACKAGES=(g++ make cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev console-setup-linux
  libsdl2-dev tmux dpkg-dev file cups-client libx11-dev xvfb xdotool sox
  zlib1g-dev lintian devscripts desktop-file-utils mandoc stterm xterm ncurses-term)
# The class server and the answers it keeps: nlohmann-json3-dev for the answer records' JSON,
# Boost (Beast, Asio) for HTTP, libssl-dev for its TLS, libsqlite3-dev and libpq-dev for its two
# databases, postgresql for the storage tests against a real server, libqrencode-dev for the
# address's QR code, wrk for the load figures.
QUIZ_PACKAGES+=(nlohmann-json3-dev libboost-dev libssl-dev libsqlite3-dev libpq-dev postgresql
  libqrencode-dev wrk)

quiz_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

quiz_install() {
  local missing
  missing=$(quiz_missing_packages "$@")
  [ -z "$missing" ] && return 0
  # shellcheck disable=SC2086
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  elif command -v sudo >/dev/null 2>&1; then
    sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  else
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get install -y ${missing//$'\n'/ }" >&2
    exit 1
  fi
}

# quiz_configure DIR [CMAKE OPTIONS...]: the one configuration of every native build here.
quiz_configure() {
  local dir="$1"
  shift
  cmake -S "$QUIZ_ROOT" -B "$QUIZ_ROOT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# quiz_build DIR [CMAKE OPTIONS...]: configures DIR and builds all of it.
quiz_build() {
  quiz_configure "$@"
  cmake --build "$QUIZ_ROOT/$1" -j "$(nproc)"
}

# quiz_build_page: the browser page, in build/web/site. It is the same build folder, with the
# same options, in which the suite's build makes the page for its test, so the page is built in
# one place whichever comes first.
quiz_build_page() {
  # Debian's emscripten finds its node modules and its Python only so.
  export NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3
  emcmake cmake -S "$QUIZ_ROOT" -B "$QUIZ_ROOT/build/web" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$QUIZ_ROOT/build/web" -j "$(nproc)"
}

# The browser page (scripts/web.sh): emscripten and node build it, chromium runs its test;
# firefox-esr runs it in a second engine, with PulseAudio's null sink (pulseaudio, and
# pulseaudio-utils for pactl) as a sound device that wakes up slowly.
# shellcheck disable=SC2034  # the lists serve the scripts that source this file
QUIZ_WEB_PACKAGES=(emscripten nodejs python3 chromium firefox-esr pulseaudio pulseaudio-utils)

# quiz_web_modules: the npm packages of the page's tests, in .cache/node: puppeteer-core drives
# Firefox over WebDriver BiDi. Installed once; the tests skip without it.
quiz_web_modules() {
  local modules="$QUIZ_ROOT/.cache/node"
  [ -f "$modules/node_modules/puppeteer-core/package.json" ] && return 0
  command -v npm >/dev/null 2>&1 || return 0
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --silent puppeteer-core@24 >/dev/null ||
    echo "npm could not install puppeteer-core: the page's Firefox test will be skipped" >&2
}

# The pictures of the README (scripts/pictures.sh): xwd to capture the window and the terminal
# (xterm, among the build's packages) on the virtual display.
# shellcheck disable=SC2034
QUIZ_PICTURE_PACKAGES=(x11-apps)

if [ "${1:-}" != "--no-build" ]; then
  quiz_install "${QUIZ_PACKAGES[@]}"
  quiz_build build
fi
