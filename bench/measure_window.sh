#!/usr/bin/env bash
# Measures the window back end on a virtual X display of its own (Xvfb):
#  - start to the first title frame, beside a bare SDL window started the same way (the median of
#    five starts each, taken in turns);
#  - the CPU of the whole process (every thread, the audio device's included) and its wake-ups per
#    second while it waits at the title, at a question and at the results, for
#    QUIZ_MEASURE_SECONDS (10) each;
#  - the sound of a run with wrong and right answers, recorded through SDL's disk audio driver and
#    decoded with sox: every stretch of sound, in samples and in tone steps.
#
# usage: bench/measure_window.sh [BUILD_DIR]     (default: build)
# Needs Xvfb, xdotool and sox, and the build's quiz, bench/first_frame and bench/bare_window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${QUIZ_MEASURE_SECONDS:-10}"
quiz="$build/quiz"
first_frame="$build/bench/first_frame"
bare="$build/bench/bare_window"
for tool in Xvfb xdotool sox; do
  command -v "$tool" >/dev/null || { echo "measure_window: $tool is not installed" >&2; exit 1; }
done
for program in "$quiz" "$first_frame" "$bare"; do
  [ -x "$program" ] || { echo "measure_window: $program is not built" >&2; exit 1; }
done

work="$(mktemp -d /tmp/quiz-measure-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, on a number the server picks.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <&"$display_fd"
export DISPLAY=":$number"
unset WAYLAND_DISPLAY

# A test of 3 topics with 2 questions, the default name, so that Enter twice starts it.
printf '3,2\r\n' >"$work/test1"
printf 'T%sQ%s\r\n' 1 1 1 2 2 1 2 2 3 1 3 2 >"$work/test"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "start to the first title frame, ms (median of 5: window mapped / first frame shown)"
: >"$work/bare" >"$work/bare_sw" >"$work/quiz"
for _ in 1 2 3 4 5; do
  "$first_frame" "$bare" >>"$work/bare"
  SDL_FRAMEBUFFER_ACCELERATION=0 "$first_frame" "$bare" software >>"$work/bare_sw"
  (cd "$work" && "$first_frame" "$quiz" --window >>"$work/quiz")
done
for run in "bare SDL window, SDL's default renderer:bare" \
  "bare SDL window, software renderer:bare_sw" "quiz --window:quiz"; do
  file="$work/${run##*:}"
  printf '  %-42s %6s / %6s\n' "${run%%:*}" "$(cut -d' ' -f1 "$file" | median)" \
    "$(cut -d' ' -f2 "$file" | median)"
done

# The whole process, every thread: CPU ticks (utime + stime, dead threads included) and the
# context switches of the threads alive (voluntary ones are the wake-ups from a sleep).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The nanoseconds on a CPU of the threads alive, finer than the ticks.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { print ns + 0 }'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches/ { v += $2 } /^nonvoluntary_ctxt_switches/ { n += $2 }
         END { print v + 0, n + 0 }'
}
measure() {
  local name="$1" pid="$2" t0 t1 n0 n1 s0 s1 hz
  hz="$(getconf CLK_TCK)"
  t0="$(ticks "$pid")"
  n0="$(cpu_ns "$pid")"
  s0="$(switches "$pid")"
  sleep "$seconds"
  t1="$(ticks "$pid")"
  n1="$(cpu_ns "$pid")"
  s1="$(switches "$pid")"
  awk -v name="$name" -v t="$((t1 - t0))" -v ns="$((n1 - n0))" -v hz="$hz" -v s="$seconds" \
    -v a="$s0" -v b="$s1" -v threads="$(ls "/proc/$pid/task" | wc -l)" 'BEGIN {
      split(a, x, " "); split(b, y, " ")
      printf "  %-9s CPU %6.3f %% of a core (%d ticks of 1/%d s; %.4f %% by schedstat), " \
        "wake-ups %5.1f/s (+%.1f/s preempted), %d threads\n", name, 100 * t / hz / s, t, hz,
        100 * ns / 1e9 / s, (y[1] - x[1]) / s, (y[2] - x[2]) / s, threads }'
}

echo "waits, $seconds s each (sound on SDL's disk driver, written to /dev/null)"
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null exec "$quiz" --window \
  </dev/null >/dev/null 2>"$work/stderr") &
pid=$!
pids+=("$pid")
sleep 1.5
xdotool mousemove 640 512
measure title "$pid"
xdotool key Return
sleep 0.3
xdotool key Return
sleep 1.5
measure question "$pid"
# Six right answers (z), each with its tone; the last one's tone plays as the results show.
xdotool key --delay 150 z z z z z z
sleep 2
measure results "$pid"
kill -TERM "$pid"
wait "$pid" || true
# The stop's report is the one line the program writes there.
if grep -qv '^\*Break\*$' "$work/stderr"; then
  echo "  standard error holds more than the stop's report:"
  sed 's/^/    /' "$work/stderr"
fi

echo "sound of slow answers, then of bursts of keys (disk driver, 48000 Hz)"
# The disk driver writes the file anew at every opening of the device: a FIFO held open by the
# reader gathers every opening's samples.
mkfifo "$work/sound"
exec {sound_fd}<>"$work/sound"
cat <&"$sound_fd" >"$work/sound.raw" &
pids+=($!)
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound" exec "$quiz" --window \
  </dev/null >/dev/null 2>>"$work/stderr") &
pid=$!
pids+=("$pid")
sleep 1.5
xdotool key Return
sleep 0.3
xdotool key Return
sleep 0.5
# Slow answers first, each tone or sweep alone; then bursts of keys that arrive while the tones
# before them sound, so that they play back to back: z (the right answer, a beep), then 1 and 1
# (a wrong answer's sweep and the beep of the key that ends its notice, or more beeps).
xdotool key --delay 1200 1 1 1 1 1 1
for _ in 1 2 3 4 5 6; do
  xdotool key --delay 40 z 1 1
  sleep 1.8
done
kill -TERM "$pid"
wait "$pid" || true
if grep -qv '^\*Break\*$' "$work/stderr"; then
  echo "  standard error holds more than the stop's reports:"
  sed 's/^/    /' "$work/stderr"
fi
sleep 0.2
sox -t f32 -r 48000 -c 1 "$work/sound.raw" -t dat - | awk '
  BEGIN { per_step = 48000 * 2048 / 1193182 }
  /^;/ { next }
  {
    if ($2 != 0) { if (!on) { on = 1; start = n; gaps[count + 1] = n - stop } }
    else if (on) { on = 0; runs[++count] = n - start; stop = n }
    n++
  }
  END {
    if (on) runs[++count] = n - start
    for (i = 1; i <= count; i++) {
      steps = int(runs[i] / per_step + 0.5)
      off = runs[i] - steps * per_step
      whole += off <= 1 && off >= -1
      printf "  %7d samples = %4d tone steps %+5.2f samples, after %d of silence\n", runs[i],
        steps, off, gaps[i]
    }
    printf "  %d stretches of sound in %.1f s recorded, %d of them whole tone steps to one" \
      " sample\n", count, n / 48000, whole
  }'
