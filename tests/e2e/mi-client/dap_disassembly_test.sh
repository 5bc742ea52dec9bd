#!/usr/bin/env bash
# The IDE's Disassembly view through cdt-gdb-adapter (the pinned MI
# client), started through the GDB wrapper tavrel-gdb, at a stop in bank 2
# near the start of the banked-page fixture's page 9 (dap_disassembly.mjs);
# then tavrel must have ended with status 0.
# Usage: dap_disassembly_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
require_debug_adapter
programs=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$2/tests/fixtures/banked_page/"{m.s,klo.s,k.scm,k.moddesc} .
"$programs/gorvel" -g m.s
"$programs/gorvel" -g klo.s
"$programs/morkin" -g -o klo.elf m.o klo.o k.scm k.moddesc
line=$(grep -n '^LO:' klo.s | cut -d: -f1)
export HOME="$work" TAVREL="$here/record_status.sh" TAVREL_PROGRAM="$programs/tavrel"
export TAVREL_STATUS_FILE="$work/status" TAVREL_SIGNAL_FILE="$work/signals"
node "$here/dap_disassembly.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/klo.elf" "$work/klo.s" "$line"
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
