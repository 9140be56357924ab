#!/usr/bin/env bash
# The terminal back end in real terminal emulators (st and xterm) on a virtual X display, keys
# typed as a person types them: Insert and Delete in the line editor (st sends the sequences its
# terminfo entry names only in keypad-transmit mode), and Esc then Enter 12 ms apart (Esc and
# Enter, not Alt+Enter). Each run must end by itself with status 0 and give the terminal's mode
# back. Skipped (77) without Xvfb, xdotool or either emulator.
# Usage: terminal_emulators_test.sh QUIZ_BINARY
set -u
quiz=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
emulators=()
command -v st >/dev/null && emulators+=(st)
command -v xterm >/dev/null && emulators+=(xterm)
[ ${#emulators[@]} -gt 0 ] || { echo "skipped: neither st nor xterm is installed"; exit 77; }

work=$(mktemp -d /tmp/quiz-emulators-XXXXXX)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
# await WHAT COMMAND...: runs the command every 0.05 s until it succeeds, at most $limit s (20,
# or 30 for an emulator's window, which a loaded machine can take long to map); says what it
# waited for when it gives up.
limit=20
await() {
  local what=$1 _
  shift
  for _ in $(seq $((limit * 20))); do "$@" && return 0; sleep 0.05; done
  echo "gave up waiting for $what after $limit s"
  return 1
}
# awaits_input PID: the program sleeps in its wait's poll with no deadline near (a timeout over a
# minute, where the system call's arguments show it): it waits for a key, with nothing else due.
awaits_input() {
  local call
  read -r -a call <"/proc/$1/syscall" 2>/dev/null || return 1
  case "$(uname -m):${call[0]}" in
    x86_64:7) local timeout=$((call[3])); [ $((timeout & 0xffffffff)) -ge 60000 ] ;;
    x86_64:271 | aarch64:73) return 0 ;;
    *) return 1 ;;
  esac
}
await "the virtual display" test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"

failures=0
# run EMULATOR NAME KEYS...: the quiz at its title in the emulator, then the keys (type:TEXT
# types text, fast:KEYS presses keys 12 ms apart, anything else is one key).
run() {
  local emulator=$1 name=$2
  shift 2
  local dir="$work/$emulator-${name// /-}"
  mkdir -p "$dir"
  local script="cd '$dir'; stty -g > before; sh -c 'echo \$\$ > pid; exec \"\$0\" --terminal' '$quiz'; echo \$? > status; stty -g > after; sleep 20"
  local pid="" window="" attempt
  find_window() {
    window=$(xdotool search --pid "$pid" 2>/dev/null | tail -1)
    [ -n "$window" ]
  }
  # A run whose window or program never came is failed at once, not typed into.
  give_up() {
    echo "FAILED: $emulator: $name"
    failures=$((failures + 1))
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  }
  # An emulator whose window is never found is started once more (seen only on a machine that
  # ran several suites at once); a second miss fails the run.
  for attempt in 1 2; do
    rm -f "$dir"/*
    case $emulator in
      st) st -g 90x32 -e sh -c "$script" 2>/dev/null & ;;
      xterm) xterm -geometry 90x32 -e sh -c "$script" 2>/dev/null & ;;
    esac
    pid=$!
    limit=30 await "the $emulator window" find_window && break
    [ "$attempt" = 2 ] && { give_up; return; }
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # No window manager: the keys go to the window under the pointer.
  xdotool windowfocus "$window" 2>/dev/null
  xdotool mousemove --window "$window" 20 20
  await "the quiz's start" test -s "$dir/pid" || { give_up; return; }
  local quiz_pid
  quiz_pid=$(cat "$dir/pid")
  # Each key once the program waits for the next: handled, and past any pause that discards keys.
  local key
  for key in "$@"; do
    await "the quiz to wait for a key before $key" awaits_input "$quiz_pid"
    case $key in
      type:*) xdotool type --delay 30 "${key#type:}" ;;
      fast:*) xdotool key --delay 12 ${key#fast:} ;;
      *) xdotool key "$key" ;;
    esac
  done
  await "the quiz's end" test -e "$dir/after"
  local status
  status=$(cat "$dir/status" 2>/dev/null || echo "none: it did not end")
  if [ "$status" = 0 ] && cmp -s "$dir/before" "$dir/after"; then
    echo "ok: $emulator: $name"
  else
    echo "FAILED: $emulator: $name (status $status)"
    failures=$((failures + 1))
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

for emulator in "${emulators[@]}"; do
  # q, Home, Insert, z (inserted: zq), Home, Delete (q), Enter: the quit word ends the program.
  run "$emulator" "Insert and Delete edit the line" type:q Home Insert type:z Home Delete Return
  # x, then Esc (the line is empty) and Enter: the test prompt; a missing test's report, a key.
  run "$emulator" "Esc then Enter 12 ms apart" type:x "fast:Escape Return" type:nosuch Return \
    space
done
[ "$failures" -eq 0 ]
