#!/usr/bin/env bash
# The IDE's Call Stack of the demo program through cdt-gdb-adapter (the
# pinned MI client), started through the GDB wrapper tavrel-gdb: only the
# program's real callers are frames, after restarts and with words on the
# return stack that follow no call (dap_stack.mjs); then, on the demo built
# without -g, frames named by the symbols alone (dap_stack_symbols.mjs);
# after each, tavrel must have ended with status 0.
# Usage: dap_stack_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
node "$here/dap_stack.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" "$line" "$subroutine_line"
check_status
# The demo assembled and linked without -g: its symbols alone name the frames.
"$1/gorvel" -o bare.o demo.s
"$1/morkin" -o bare.elf bare.o demo.scm demo.moddesc
rm -f "$TAVREL_STATUS_FILE"
node "$here/dap_stack_symbols.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/bare.elf"
check_status
