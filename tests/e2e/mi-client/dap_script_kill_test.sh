#!/usr/bin/env bash
# A Debug Console line whose script kills the program, or restarts it,
# through cdt-gdb-adapter (the pinned MI client) on the demo stopped at
# bump (dap_script_kill.mjs): the adapter names the stop's thread on the
# line, which the script's kill ends; the line and every request after it
# are answered, and tavrel ends with status 0.
# Usage: dap_script_kill_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
printf '%s\n' 'local db = require "db"' 'print("k", pcall(db.consoleCommand, db, "kill"))' >kill.lua
printf '%s\n' 'local db = require "db"' 'print("r", pcall(db.consoleCommand, db, "run"))' >restart.lua
for mode in kill restart; do
  rm -f "$TAVREL_STATUS_FILE"
  node "$here/dap_script_kill.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" \
    "$subroutine_line" "$work/$mode.lua" "$mode"
  check_status
done
