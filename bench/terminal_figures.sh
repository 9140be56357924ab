#!/usr/bin/env bash
# Figures of the terminal back end as a user meets it, measured in a tmux pane: the bytes the
# program writes to the terminal for one typed character and for a change of question, and the
# CPU it uses while a question waits for its answer.
#   bash bench/terminal_figures.sh [path/to/quiz]     (default: build/quiz)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quiz="$(realpath "${1:-$root/build/quiz}")"
work="$(mktemp -d)"
socket="quiz-figures-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$root/examples/test" "$root/examples/test1" "$work/"
printf 'set -g status off\n' > "$work/tmux.conf"

t() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
bytes() { stat -c %s "$work/out"; }
# Waits until the output has stood still for 0.3 s.
settle() {
  local last=-1 now
  while now=$(bytes); [ "$now" != "$last" ]; do last=$now; sleep 0.3; done
}
type_keys() { t send-keys -H "$@"; }

: > "$work/out"
t new-session -d -x 80 -y 30 \
  "cd '$work' && echo \$\$ > pid && exec env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color COLORTERM=truecolor '$quiz'"
t pipe-pane -o "cat >> '$work/out'"
sleep 0.5
settle

before=$(bytes); type_keys 61; settle; typed=$(( $(bytes) - before ))
type_keys 7f 0d; settle          # Backspace, Enter: the test prompt
type_keys 0d; settle             # Enter: the first question
before=$(bytes); type_keys 7a; settle; question=$(( $(bytes) - before ))   # z: the next question

pid=$(cat "$work/pid")
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start=$(ticks); sleep 5; end=$(ticks)
hz=$(getconf CLK_TCK)

echo "bytes written for one typed character:  $typed"
echo "bytes written for a change of question: $question"
echo "CPU while a question waits: $(( end - start )) ticks of 1/$hz s in 5 s" \
     "($(awk -v t=$((end - start)) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 5 }') %)"
