#!/usr/bin/env bash
# The IDE's Step Over and Step Into through cdt-gdb-adapter (the pinned MI
# client) over calls whose callee comes back to its caller other than by a
# plain return (dap_flow.mjs), each stopping at main's next line: in gt.elf
# Gt takes its return address off and jumps back to it from T (0x0007), in
# gp.elf from a continuation it pushed, in gm.elf it calls a helper that
# reads its own return address and returns past the word after the call
# (0x0008). Step Over from deep.s's breakpoint at R, removed there, in the
# first of seven activations, goes past the return stack's four entries
# and stops where the first return finds the stack empty, at 0 (0x0000).
# Step Into from rk.s's R, which has no line rows, its breakpoint removed,
# follows its call of itself and stops at the deeper activation's call of
# K (0x000a), four frames deep. Each
# step is given its own ten seconds to stop. After each flow, tavrel must
# have ended with status 0.
# Usage: dap_call_return_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
fixtures="$2/tests/fixtures/recursive_step"
cp "$fixtures/g.scm" "$fixtures/gm.s" "$fixtures/gtx.s" "$fixtures/gpx.s" "$fixtures/gm2.s" \
  "$fixtures/gmx.s" "$fixtures/deep.s" "$fixtures/rk.s" "$fixtures/rxk.s" .
for unit in gm gm2 deep rk; do "$programs/gorvel" -g $unit.s; done
for unit in gtx gpx gmx rxk; do "$programs/gorvel" $unit.s; done
"$programs/morkin" -g -o gt.elf gm.o gtx.o g.scm demo.moddesc
"$programs/morkin" -g -o gp.elf gm.o gpx.o g.scm demo.moddesc
"$programs/morkin" -g -o gm.elf gm2.o gmx.o g.scm demo.moddesc
"$programs/morkin" -g -o deep.elf deep.o demo.scm demo.moddesc
"$programs/morkin" -g -o rk.elf rk.o rxk.o g.scm demo.moddesc

flow() {
  rm -f "$TAVREL_STATUS_FILE"
  node "$here/dap_flow.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/$1" "${@:2}"
  check_status
}
for step in next step; do
  flow gt.elf break:main start next @0x0005 $step @0x0007 frames=1
  flow gp.elf break:main start next @0x0005 $step @0x0007 frames=1
  flow gm.elf break:main start next @0x0005 $step @0x0008 frames=1
done
flow deep.elf break:R start clear next next next @0x0000 frames=1
flow rk.elf break:R start clear step @0x000a frames=4
