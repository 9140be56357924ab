#!/usr/bin/env bash
# Makes the README's pictures, docs/pictures/{window,terminal,page,dashboard}.png, from the
# program's own screens: the window and the terminal (xterm) on a virtual X display of their own
# (Xvfb), captured with xwd, the page and quiz-serve's dashboard (over a class's answers) in
# headless Chromium. Installs what is missing and builds the
# quiz and the page first. The keys are the same on every run, so are the pictures.
#   bash scripts/pictures.sh [OUT_DIR]     (docs/pictures by default)
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" --no-build
out="$(realpath -m "${1:-$QUIZ_ROOT/docs/pictures}")"
quiz_install "${QUIZ_PACKAGES[@]}" "${QUIZ_SUITE_PACKAGES[@]}" "${QUIZ_WEB_PACKAGES[@]}" \
  "${QUIZ_PICTURE_PACKAGES[@]}"
quiz_configure build
cmake --build "$QUIZ_ROOT/build" -j "$(nproc)" --target quiz quiz-serve >/dev/null
if ! quiz_build_page >"$QUIZ_ROOT/build/page-build.log" 2>&1; then
  cat "$QUIZ_ROOT/build/page-build.log" >&2
  exit 1
fi
mkdir -p "$out"

work="$(mktemp -d)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, whatever number is free; nothing of the desktop gets in the picture.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "pictures: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '\n' <"$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY

# keys WINDOW KEY...: each key to the window, with time for the program to draw its answer.
keys() {
  local window="$1" key
  shift
  xdotool windowfocus "$window"
  for key in "$@"; do
    sleep 0.5
    xdotool key "$key"
  done
  sleep 1
}

# capture WINDOW NAME: the window's own pixels, without anything around them.
capture() {
  xwd -silent -id "$1" -out "$work/$2.xwd"
  python3 "$QUIZ_ROOT/scripts/xwd_to_png.py" "$work/$2.xwd" "$out/$2.png"
  echo "pictures: $out/$2.png"
}

# find_window ARGS...: the first window xdotool's search finds, waiting up to 20 s.
find_window() {
  timeout 20 xdotool search --sync "$@" | head -n 1
}

cd "$QUIZ_ROOT/examples"

# The window: the sample test's first question (Enter at the title, Enter at the test prompt).
# Its break report on being stopped goes to the output taken from this script: not wanted here.
SDL_AUDIODRIVER=dummy "$QUIZ_ROOT/build/quiz" --window >/dev/null 2>&1 &
quiz=$!
pids+=("$quiz")
window="$(find_window --onlyvisible --pid "$quiz")"
keys "$window" Return Return
capture "$window" window
kill -TERM "$quiz"

# The terminal: the first question answered with 1, a wrong answer, so that the notice shows.
xterm -class QuizPicture -geometry 80x30 -fa 'DejaVu Sans Mono' -fs 11 -bg black -fg grey \
  -e env TERM=xterm-256color COLORTERM=truecolor "$QUIZ_ROOT/build/quiz" --terminal 2>/dev/null &
terminal=$!
pids+=("$terminal")
window="$(find_window --onlyvisible --class QuizPicture)"
keys "$window" Return Return 1
capture "$window" terminal
kill -TERM "$terminal"

# The page: its title screen, served with the sample test as scripts/web.sh serves it.
site="$work/site"
mkdir -p "$site"
cp "$QUIZ_ROOT"/build/web/site/{index.html,page.js,quiz.js,quiz.wasm} "$site/"
cp "$QUIZ_ROOT"/examples/{test,test1} "$site/"
bash "$QUIZ_ROOT/scripts/web-index.sh" "$site" >/dev/null
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$work/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "pictures: the web server did not start" >&2; exit 1; }
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=800,560 \
  --virtual-time-budget=5000 --screenshot="$work/page.png" "http://127.0.0.1:$port/" \
  >/dev/null 2>&1
# recompress IN OUT: Chromium's screenshot, stored again with zlib at its best.
recompress() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
chunks, pos, idat = [], 8, b''
while pos < len(data):
    size, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + size]
    pos += 12 + size
    if kind == b'IDAT':
        idat += body
    elif kind in (b'IHDR', b'PLTE', b'tRNS'):
        chunks.append((kind, body))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + b''.join(chunk(k, b) for k, b in chunks)
png += chunk(b'IDAT', zlib.compress(zlib.decompress(idat), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
  echo "pictures: $2"
}
recompress "$work/page.png" "$out/page.png"

# The dashboard: quiz-serve on 127.0.0.1 over the sample test, five learners' answers posted as
# their pages would post them, then the teacher's address in Chromium (its English words). The
# live stream never ends, so the picture is taken after a set time rather than when all is loaded.
class="$work/class"
mkdir -p "$class"
cp "$QUIZ_ROOT"/examples/{test,test1} "$class/"
"$QUIZ_ROOT/build/quiz-serve" --listen 127.0.0.1:0 --page "$QUIZ_ROOT/build/web/site" "$class" \
  >"$work/serve.log" 2>&1 &
pids+=($!)
teacher=""
for _ in $(seq 100); do
  teacher="$(grep -o 'http://127.0.0.1:[0-9]*/teacher?token=[0-9a-f]*' "$work/serve.log" | head -n 1 || true)"
  [ -n "$teacher" ] && break
  sleep 0.1
done
[ -n "$teacher" ] || { echo "pictures: quiz-serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
python3 - "${teacher%%/teacher*}" <<'PY'
# Five learners through the sample test's nine questions, two runs for some; the same picks on
# every run of this script.
import json, sys, urllib.request
questions = [(t, q, f'Question {q} of topic {t}') for t in (1, 2, 3) for q in (1, 2, 3)]
picks = {'Anna': '111111111', 'Boris': '112111211', 'Vera': '211131111', 'Gleb': '311212121',
         '<b>Dina</b>': '111121111'}
records = []
for number, (learner, keys) in enumerate(picks.items()):
    for run in ((1, 2) if learner in ('Boris', 'Gleb') else (1,)):
        for place, ((topic, question, text), key) in enumerate(zip(questions, keys), 1):
            pressed = int(key) if run == 1 else 1
            records.append({
                'id': f'p{number}-{run}-{place}', 'device': f'phone-{number}', 'learner': learner,
                'test': 'test', 'fingerprint': '5d41402abc4b2a76', 'run': run, 'position': place,
                'topic': topic, 'question': question, 'question_text': text,
                'candidate_1': 'Paris', 'candidate_2': 'Volga', 'candidate_3': 'Tolstoy',
                'right': 1, 'pressed': pressed, 'result': 'right' if pressed == 1 else 'wrong',
                'ms': 1500 + 700 * ((place * 7 + len(learner)) % 5), 'answered_at': '2027-01-02T09:15:17.123Z'})
request = urllib.request.Request(sys.argv[1] + '/api/answers', method='POST',
                                 data=json.dumps({'records': records}).encode(),
                                 headers={'Content-Type': 'application/json'})
urllib.request.urlopen(request).read()
PY
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1000,1400 \
  --lang=en-US --timeout=3000 --screenshot="$work/dashboard.png" "$teacher" \
  >/dev/null 2>&1
recompress "$work/dashboard.png" "$out/dashboard.png"
