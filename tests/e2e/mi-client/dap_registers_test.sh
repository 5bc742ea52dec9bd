#!/usr/bin/env bash
# An IDE's Registers view writing on through cdt-gdb-adapter (the pinned
# MI client), started through the GDB wrapper tavrel-gdb: on the demo at
# LOOP, pc set into bump (0x000c) and the registers set after it, beside
# Watches of registers (dap_registers_pc.mjs); then, on the call chain of
# tests/fixtures/call_chain/two_calls.s, register a set at four stops in S
# in turn, through either of Q's calls of R (dap_registers_stops.mjs);
# after each, tavrel must have ended with status 0.
# Usage: dap_registers_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
node "$here/dap_registers_pc.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" \
  "$line" 0x000c
check_status
cp "$2/tests/fixtures/call_chain/two_calls.s" "$2/examples/tavrel/count.o" .
"$1/gorvel" -g two_calls.s
"$1/morkin" -g -o two_calls.elf two_calls.o count.o demo.scm demo.moddesc
rm -f "$TAVREL_STATUS_FILE"
node "$here/dap_registers_stops.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/two_calls.elf" \
  "$work/two_calls.s" "$(grep -n '^S:' two_calls.s | cut -d: -f1)" 4
check_status
