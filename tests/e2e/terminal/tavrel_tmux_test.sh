#!/usr/bin/env bash
# tavrel's console in a real terminal: tmux runs it in a home of its own,
# keys are typed with send-keys and the screen is read with capture-pane.
# "echo hi" prints hi, "quit" ends the session with status 0, and the next
# session recalls the last line of the first with the up arrow.
# Usage: tavrel_tmux_test.sh TAVREL
set -euo pipefail
tavrel=$1
home=$(mktemp -d)
socket="tavrel-tmux-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$home"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Waits up to 10 s until the screen shows the text (with -x: as a whole
# line).
await_screen() {
  local whole=
  if [ "$1" = -x ]; then
    whole=-x
    shift
  fi
  for _ in $(seq 100); do
    if tmux -L "$socket" capture-pane -p -t session | grep -qF $whole -- "$1"; then
      return 0
    fi
    sleep 0.1
  done
  fail "the screen never showed '$1':"
  tmux -L "$socket" capture-pane -p -t session >&2 || true
  return 1
}

# Runs one session; its status lands in $home/status.
start_session() {
  rm -f "$home/status"
  tmux -L "$socket" new-session -d -s session -x 100 -y 30 \
    "cd '$home' && HOME='$home' '$tavrel' --nx --disable-web-server; echo \$? >'$home/status'; sleep 30"
  await_screen "(tavrel) "
}

await_status() {
  for _ in $(seq 100); do
    [ -s "$home/status" ] && break
    sleep 0.1
  done
  [ "$(cat "$home/status" 2>/dev/null)" = 0 ] || fail "status '$(cat "$home/status" 2>/dev/null)', wanted 0"
  tmux -L "$socket" kill-session -t session
}

start_session
tmux -L "$socket" send-keys -t session 'echo hi\n' Enter
await_screen -x "hi" || true
tmux -L "$socket" send-keys -t session 'quit' Enter
await_status

start_session
tmux -L "$socket" send-keys -t session Up
await_screen "(tavrel) quit" || true
tmux -L "$socket" send-keys -t session Enter
await_status

[ "$failures" = 0 ] && echo "tavrel in tmux: passed"
exit $((failures > 0))
