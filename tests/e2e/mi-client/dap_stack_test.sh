#!/usr/bin/env bash
# The IDE's Call Stack of the demo program through cdt-gdb-adapter (the
# pinned MI client), started through the GDB wrapper tavrel-gdb: only the
# program's real callers are frames, after restarts and with words on the
# return stack that follow no call (dap_stack.mjs); then tavrel must have
# ended with status 0.
# Usage: dap_stack_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
programs=$1
examples="$2/examples/tavrel"
require_debug_adapter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$examples/demo.s" "$examples/demo.scm" "$examples/demo.moddesc" .
"$programs/gorvel" -g demo.s
"$programs/morkin" -g demo.o demo.scm demo.moddesc
line=$(grep -n '^LOOP:' demo.s | cut -d: -f1)
subroutine_line=$(grep -n '^bump:' demo.s | cut -d: -f1)
export HOME="$work" TAVREL="$here/record_status.sh" TAVREL_PROGRAM="$programs/tavrel"
export TAVREL_STATUS_FILE="$work/status" TAVREL_SIGNAL_FILE="$work/signals"
node "$here/dap_stack.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" "$line" "$subroutine_line"
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
