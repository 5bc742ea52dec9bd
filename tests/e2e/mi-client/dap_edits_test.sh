#!/usr/bin/env bash
# An IDE's edits of a session on the demo program through cdt-gdb-adapter
# (the pinned MI client), started through the GDB wrapper tavrel-gdb:
# registers set from the Registers view (pc, which the Call Stack follows),
# an edit of the file that keeps its conditional breakpoint, two log points
# on one address that log and run on (dap_edits.mjs); then tavrel must have
# ended with status 0.
# Usage: dap_edits_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
node "$here/dap_edits.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" "$line" "$subroutine_line"
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
