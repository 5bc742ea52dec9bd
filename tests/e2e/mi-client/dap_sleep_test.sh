#!/usr/bin/env bash
# The calculator's sleep through cdt-gdb-adapter (the pinned MI client),
# started through the GDB wrapper tavrel-gdb on the sleeping page-0
# program of tests/fixtures/sleep: a log point on the power-off logs once,
# the sleeping calculator has no Call Stack, a Pause of it is a SIGINT stop
# and a Continue after it sleeps on until a key from the web front end
# (dap_sleep.mjs); then tavrel must have ended with status 0.
# Usage: dap_sleep_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
cp "$2/tests/fixtures/sleep/sleep.s" .
"$programs/gorvel" -g sleep.s
"$programs/morkin" -g -o sleep.elf sleep.o demo.scm demo.moddesc
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
node "$here/dap_sleep.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/sleep.elf" "$work/sleep.s" "$port"
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
