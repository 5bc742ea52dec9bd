#!/usr/bin/env bash
# The IDE's Step Over and Step Into through cdt-gdb-adapter (the pinned MI
# client) in the demo built without -g: each steps out of bump and stops in
# its caller (dap_no_lines.mjs); then tavrel must have ended with status 0.
# Usage: dap_no_lines_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
"$programs/gorvel" demo.s
"$programs/morkin" demo.o demo.scm demo.moddesc
node "$here/dap_no_lines.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" 0x000b
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
