#!/usr/bin/env bash
# The IDE's Step Over and Step Into through cdt-gdb-adapter (the pinned MI
# client) in code without line rows that the program leaves other than by a
# return (dap_flow.mjs), each stopping at the first place outside the
# function: past end_label's fin (0x0006), a label at its section's end,
# at 0x0007 in the fill; on function_extent's leave.s, from main over its
# jump into X (0x0100), from X through its fall into Y (0x0102), and from Z
# (0x0110) over its jump into the fill at 0x0200, in the program with and
# without debug information. From F's last line, whose jump lands in code
# without line rows (line_jump's jb.s:7 and jf.s:6), each stops where it
# lands: X (0x0009), which loops in jx.elf and returns in jr.elf, and the
# fill at 0x0200 in jf.elf; so does one from L's last line (jl.s:6), which
# falls through into main (0x0006). Over lineless_call's calls from main
# into functions without line rows that reach L, which has them, each
# runs the call to its return and stops at main's next line (0x0006,
# 0x0008, 0x000a), and one in XY (0x0105) runs its call of Y to its return
# and stops where XY returns into main (0x000a). Each step is given its own
# ten seconds to stop.
# After each flow, tavrel must have ended with status 0.
# Usage: dap_function_extent_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
fixtures="$2/tests/fixtures"
cp "$fixtures/end_label/e.s" "$fixtures/end_label/e.scm" "$fixtures/function_extent/leave.s" \
  "$fixtures/function_extent/lined.s" "$fixtures/function_extent/leave.scm" .
cp "$fixtures/line_jump/ja.s" "$fixtures/line_jump/jr.s" "$fixtures/line_jump/jb.s" \
  "$fixtures/line_jump/jf.s" "$fixtures/line_jump/jl.s" "$fixtures/line_jump/jl.scm" .
cp "$fixtures/lineless_call/calls.s" "$fixtures/lineless_call/through.s" \
  "$fixtures/lineless_call/calls.scm" .
"$programs/gorvel" e.s
"$programs/morkin" -o e.elf e.o e.scm demo.moddesc
"$programs/gorvel" leave.s
"$programs/morkin" -o leave.elf leave.o leave.scm demo.moddesc
"$programs/gorvel" -g lined.s
"$programs/morkin" -g -o leaveg.elf leave.o lined.o leave.scm demo.moddesc
for unit in ja jr; do "$programs/gorvel" $unit.s; done
for unit in jb jf jl; do "$programs/gorvel" -g $unit.s; done
"$programs/morkin" -g -o jx.elf ja.o jb.o demo.scm demo.moddesc
"$programs/morkin" -g -o jr.elf jr.o jb.o demo.scm demo.moddesc
"$programs/morkin" -g -o jf.elf ja.o jf.o demo.scm demo.moddesc
"$programs/morkin" -g -o jl.elf jl.o ja.o jb.o jl.scm demo.moddesc
"$programs/gorvel" -g calls.s
"$programs/gorvel" through.s
"$programs/morkin" -g -o calls.elf calls.o through.o calls.scm demo.moddesc

flow() {
  rm -f "$TAVREL_STATUS_FILE"
  node "$here/dap_flow.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/$1" "${@:2}"
  check_status
}
for step in next step; do
  flow e.elf break:main start pc=0x0006 $step @0x0007
  for program in leave.elf leaveg.elf; do
    flow $program break:main start $step @0x0100 $step @0x0102 pc=0x0110 $step @0x0200
  done
  flow jx.elf break:F start next @0x000c $step @0x0009
  flow jr.elf break:F start next @0x000d $step @0x0009
  flow jf.elf break:F start next @0x000c $step @0x0200
  flow jl.elf break:L start next @0x0005 $step @0x0006
  flow calls.elf break:main start $step @0x0006 $step @0x0008 $step @0x000a
  flow calls.elf break:XY start $step @0x000a
done
