#!/usr/bin/env bash
# The calculator's sleep through cdt-gdb-adapter (the pinned MI client),
# started through the GDB wrapper tavrel-gdb on the sleeping page-0
# program of tests/fixtures/sleep: a pc set in the Registers view at the
# sleep's rest runs from there, a log point on the power-off logs once,
# the sleeping calculator has no Call Stack, a Pause of it (also one clicked
# two and three times) is one SIGINT stop and a Continue after it sleeps on
# until a key from the web front end; in
# a second session, a wake passes the breakpoint on the wake address that a
# step over the power-off hit (dap_sleep.mjs); then tavrel must have ended
# with status 0 each time.
# Usage: dap_sleep_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
cp "$2/tests/fixtures/sleep/sleep.s" .
"$programs/gorvel" -g sleep.s
"$programs/morkin" -g -o sleep.elf sleep.o demo.scm demo.moddesc
for mode in sleep wake; do
  # Each session with a home of its own: a fresh calculator.
  HOME=$(mktemp -d -p "$work")
  rm -f "$TAVREL_STATUS_FILE"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  node "$here/dap_sleep.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/sleep.elf" "$work/sleep.s" "$port" "$mode"
  check_status
done
