#!/usr/bin/env bash
# The IDE's Pause while a Debug Console line's script waits, in a C call
# (os.execute) or in a Lua loop, through cdt-gdb-adapter (the pinned MI
# client) on the demo (dap_script_interrupt.mjs): the Pause ends the script,
# whose line is answered as interrupted before the script's next line, and
# tavrel ends with status 0.
# Usage: dap_script_interrupt_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
printf '%s\n' 'local db = require "db"' 'db:consoleCommand("continue")' 'os.execute("sleep 2")' \
  'print("waited")' >call.lua
printf '%s\n' 'local db = require "db"' 'db:consoleCommand("continue")' 'local t = os.time() + 2' \
  'while os.time() < t do end' 'print("waited")' >loop.lua
for script in call loop; do
  rm -f "$TAVREL_STATUS_FILE"
  node "$here/dap_script_interrupt.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" \
    "$work/demo.s" "$subroutine_line" "$work/$script.lua"
  check_status
done
