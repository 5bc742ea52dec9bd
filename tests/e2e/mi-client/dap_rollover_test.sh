#!/usr/bin/env bash
# Keys typed with rollover through cdt-gdb-adapter (the pinned MI client),
# started through the GDB wrapper tavrel-gdb on the recording stand-in of
# tests/fixtures/recording_os with a log point where it reads the keys: the
# four keys from the web front end are read in order and the program
# reaches DONE (dap_rollover.mjs); then tavrel must have ended with status 0.
# An OPTION of the stand-in (KEY_FUNCTION, say) is defined as it is built.
# Usage: dap_rollover_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY [OPTION]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
cp "$2/tests/fixtures/recording_os/os.s" recorder.s
defines=()
[ -n "${3:-}" ] && defines=(-D "$3")
"$programs/gorvel" -g "${defines[@]}" recorder.s
"$programs/morkin" -g -o recorder.elf recorder.o demo.scm demo.moddesc
read_line=$(grep -n '^known:  chkkb' recorder.s | cut -d: -f1)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
node "$here/dap_rollover.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/recorder.elf" \
  "$work/recorder.s" "$port" "$read_line"
check_status
