#!/usr/bin/env bash
# TAB completion in tavrel's console, in a real terminal: tmux runs tavrel
# with the Lua script add.lua (which adds the command "hello"), keys are
# typed with send-keys and the screen is read with capture-pane. Each
# completed row of tests/fixtures/console/lines.tsv is typed and completed:
# "offers: +TEXT" must complete the line by TEXT, "offers: A | B" must list
# the candidates A and B. Then "hel" completes to the added command, which
# runs, and "quit" ends the session with status 0.
# Usage: completion_tmux_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
tavrel="$(cd "$1" && pwd)/tavrel"
source_dir="$(cd "$2" && pwd)"
probe=$("$tavrel" --batch --nx --disable-web-server </dev/null 2>&1 || true)
if [[ "$probe" == *"not built yet"* ]]; then
  echo "skipped: tavrel's program entry does not run sessions yet"
  exit 0
fi
home=$(mktemp -d)
socket="tavrel-completion-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$home"' EXIT
cp "$source_dir/tests/e2e/sessions/add.lua" "$home/"
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

screen() { tmux -L "$socket" capture-pane -p -t session; }

# Waits up to 10 s until a line of the screen matches the extended regular
# expression.
await_screen() {
  for _ in $(seq 100); do
    if screen | grep -qE -- "$1"; then
      return 0
    fi
    sleep 0.1
  done
  fail "the screen never showed /$1/:"
  screen >&2 || true
  return 1
}

# The text as an extended regular expression that matches it literally.
literal() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g'; }

# An empty prompt line and an empty screen before the next row.
clear_line() {
  tmux -L "$socket" send-keys -t session C-a C-k C-l
  sleep 0.2
}

tmux -L "$socket" new-session -d -s session -x 120 -y 30 \
  "cd '$home' && HOME='$home' '$tavrel' --nx --disable-web-server -e 'source add.lua'; echo \$? >'$home/status'; sleep 30"
await_screen "^\(tavrel\) " || true

while IFS=$'\t' read -r line completed outcome; do
  [[ "$line" == \#* || "$completed" != 1 ]] && continue
  clear_line
  tmux -L "$socket" send-keys -t session -l "$line"
  offers=${outcome#offers: }
  if [[ "$offers" == +* ]]; then
    tmux -L "$socket" send-keys -t session Tab
    await_screen "^\(tavrel\) $(literal "$line${offers#+}")" || true
  else
    tmux -L "$socket" send-keys -t session Tab Tab
    IFS='|' read -ra candidates <<<"$offers"
    for candidate in "${candidates[@]}"; do
      candidate=$(echo "$candidate" | xargs)
      await_screen "(^| )$(literal "$candidate")( |$)" || true
    done
  fi
done <"$source_dir/tests/fixtures/console/lines.tsv"

clear_line
tmux -L "$socket" send-keys -t session -l "hel"
tmux -L "$socket" send-keys -t session Tab Tab
await_screen "(^| )hello( |$)" || true
clear_line
tmux -L "$socket" send-keys -t session -l "hello"
tmux -L "$socket" send-keys -t session Enter
await_screen "^hello from the added command$" || true
tmux -L "$socket" send-keys -t session -l "quit"
tmux -L "$socket" send-keys -t session Enter
for _ in $(seq 100); do
  [ -s "$home/status" ] && break
  sleep 0.1
done
[ "$(cat "$home/status" 2>/dev/null)" = 0 ] || fail "status '$(cat "$home/status" 2>/dev/null)', wanted 0"

[ "$failures" = 0 ] && echo "completion in tmux: passed"
exit $((failures > 0))
