#!/usr/bin/env bash
# An IDE's Registers view writing at every stop through cdt-gdb-adapter
# (the pinned MI client), started through the GDB wrapper tavrel-gdb, where
# frame 0 went elsewhere than the function it was in when the adapter made
# its register objects, at the same stack depth (dap_flow.mjs):
# on tests/fixtures/call_chain/two_calls.s, a written at S, then pc written
# into R's return or a data word written over S's return address, and a
# written there and at the stops in S that follow; on tail_jump.s, a written in bump and in fin,
# which bump jumps into, in turn; on the banked page, a written in HI, in LO
# after the switch to bank 2 and in HI after the switch back. After each
# flow, tavrel must have ended with status 0.
# Usage: dap_registers_frames_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
fixtures="$2/tests/fixtures"
cp "$fixtures/call_chain/two_calls.s" "$fixtures/call_chain/tail_jump.s" "$2/examples/tavrel/count.o" .
cp "$fixtures/banked_page/m.s" "$fixtures/banked_page/k.s" "$fixtures/banked_page/k.scm" \
  "$fixtures/banked_page/k.moddesc" .
for program in two_calls tail_jump; do
  "$programs/gorvel" -g $program.s
  "$programs/morkin" -g -o $program.elf $program.o count.o demo.scm demo.moddesc
done
"$programs/gorvel" -g m.s
"$programs/gorvel" -g k.s
"$programs/morkin" -g -o k.elf m.o k.o k.scm k.moddesc

flow() {
  rm -f "$TAVREL_STATUS_FILE"
  node "$here/dap_flow.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/$1" "${@:2}"
  check_status
}
flow two_calls.elf break:S start a=1 pc=0x0018 a=2 continue a=3 continue a=4 continue a=5
flow two_calls.elf break:S start a=1 'stk[0]=0x0008' a=2 continue a=3 continue a=4
flow tail_jump.elf break:bump start a=5 break:fin continue @0x0010 a=6 continue a=7 continue a=8
flow k.elf break:HI start a=1 stepi stepi @0x29007 a=2 stepi @0x19008 a=3
