#!/usr/bin/env bash
# The IDE's instruction breakpoints removed and set at a stop, then Step
# Into, through cdt-gdb-adapter (the pinned MI client) in the demo built
# without -g (dap_breakpoint_words.mjs); then tavrel must have ended with
# status 0.
# Usage: dap_breakpoint_words_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
"$programs/gorvel" demo.s
"$programs/morkin" demo.o demo.scm demo.moddesc
node "$here/dap_breakpoint_words.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" 0x000c 0x0011 0x000b
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
