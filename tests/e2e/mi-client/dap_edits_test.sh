#!/usr/bin/env bash
# An IDE's edits of a session on the demo program through cdt-gdb-adapter
# (the pinned MI client), started through the GDB wrapper tavrel-gdb:
# registers set from the Registers view (pc, which the Call Stack follows),
# an edit of the file that keeps its conditional breakpoint, two log points
# on one address that log and run on (dap_edits.mjs); then, on the call
# chain, a caller's pc and then a register of frame 0 set from the
# Registers view (dap_caller_pc.mjs); after each, tavrel must have ended
# with status 0.
# Usage: dap_edits_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
node "$here/dap_edits.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" "$line" "$subroutine_line"
check_status
# A caller's pc set in the Registers view of the call chain at D, then a
# register of frame 0 (dap_caller_pc.mjs).
cp "$2/tests/fixtures/call_chain/chain.s" .
"$1/gorvel" -g chain.s
"$1/morkin" -g -o chain.elf chain.o demo.scm demo.moddesc
rm -f "$TAVREL_STATUS_FILE"
node "$here/dap_caller_pc.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/chain.elf" "$work/chain.s" \
  "$(grep -n '^D:' chain.s | cut -d: -f1)"
check_status
