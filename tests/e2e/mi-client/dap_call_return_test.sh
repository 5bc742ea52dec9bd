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
# K (0x000a), four frames deep. Step Over a call whose callee comes back
# three words past its return address (sm.s's, to 0x000a), into the table
# of jumps after the call (jt.s's, to 0x000d), or back into the caller
# before the call (gl.s's, to 0x0005); and over one whose callee takes
# its caller's return address off too and jumps back past the caller's
# call (pe3.elf, to 0x0007) or to a handler (peh.elf, to 0x0009). Step
# Over and Step Into a call whose callee keeps its return address in A and
# goes on in main's section after the call, which comes back by it (h1.elf
# by a return, h2.elf by gotoc, to 0x0007); Step Over one whose callee in
# main's section lets its return address go and jumps back before the call
# (g2.elf, to T, 0x000c) or past its own entry (bp.elf, to after, 0x000f).
# Where VORNALE_OS_MOD names the calculator's operating system, Step Over
# KT's call of the system's key table routine stops at the table's last
# jump (0x801c), and in p4.s's module P1's call, whose callee keeps its
# return address in A and goes on between the call and its entry, at the
# return address (0xe00d), as P5's, whose callee before the call keeps it
# in N and goes on after its own code (0xe020). Each step is given its own
# ten seconds to stop. After each flow, tavrel must have ended with status
# 0.
# Usage: dap_call_return_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
fixtures="$2/tests/fixtures/recursive_step"
cp "$fixtures/g.scm" "$fixtures/gm.s" "$fixtures/gtx.s" "$fixtures/gpx.s" "$fixtures/gm2.s" \
  "$fixtures/gmx.s" "$fixtures/deep.s" "$fixtures/rk.s" "$fixtures/rxk.s" "$fixtures/sm.s" \
  "$fixtures/s3.s" "$fixtures/jt.s" "$fixtures/jtx.s" "$fixtures/pe.s" "$fixtures/pex3.s" \
  "$fixtures/pexh.s" "$fixtures/gl.s" "$fixtures/glx.s" "$fixtures/kt.s" "$fixtures/msg.scm" \
  "$fixtures/msg.moddesc" "$fixtures/hx.s" "$fixtures/hf1.s" "$fixtures/hf2.s" "$fixtures/g2.s" \
  "$fixtures/bp.s" "$fixtures/p4.s" "$fixtures/p4.scm" "$fixtures/p4.moddesc" .
for unit in gm gm2 deep rk sm jt pe gl kt hx g2 bp p4; do "$programs/gorvel" -g $unit.s; done
for unit in gtx gpx gmx rxk s3 jtx pex3 pexh glx hf1 hf2; do "$programs/gorvel" $unit.s; done
"$programs/morkin" -g -o gt.elf gm.o gtx.o g.scm demo.moddesc
"$programs/morkin" -g -o gp.elf gm.o gpx.o g.scm demo.moddesc
"$programs/morkin" -g -o gm.elf gm2.o gmx.o g.scm demo.moddesc
"$programs/morkin" -g -o deep.elf deep.o demo.scm demo.moddesc
"$programs/morkin" -g -o rk.elf rk.o rxk.o g.scm demo.moddesc
"$programs/morkin" -g -o s3.elf sm.o s3.o g.scm demo.moddesc
"$programs/morkin" -g -o jt.elf jt.o jtx.o g.scm demo.moddesc
"$programs/morkin" -g -o pe3.elf pe.o pex3.o g.scm demo.moddesc
"$programs/morkin" -g -o peh.elf pe.o pexh.o g.scm demo.moddesc
"$programs/morkin" -g -o gl.elf gl.o glx.o g.scm demo.moddesc
"$programs/morkin" -g -o kt.elf kt.o msg.scm msg.moddesc
"$programs/morkin" -g -o h1.elf hx.o hf1.o g.scm demo.moddesc
"$programs/morkin" -g -o h2.elf hx.o hf2.o g.scm demo.moddesc
"$programs/morkin" -g -o g2.elf g2.o g.scm demo.moddesc
"$programs/morkin" -g -o bp.elf bp.o g.scm demo.moddesc
"$programs/morkin" -g -o p4.elf p4.o p4.scm p4.moddesc

flow() {
  rm -f "$TAVREL_STATUS_FILE"
  node "$here/dap_flow.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/$1" "${@:2}"
  check_status
}
for step in next step; do
  flow gt.elf break:main start next @0x0005 $step @0x0007 frames=1
  flow gp.elf break:main start next @0x0005 $step @0x0007 frames=1
  flow gm.elf break:main start next @0x0005 $step @0x0008 frames=1
  flow h1.elf break:main start next @0x0005 $step @0x0007 frames=1
  flow h2.elf break:main start next @0x0005 $step @0x0007 frames=1
done
flow g2.elf break:start start next @0x000f next @0x000c frames=1
flow bp.elf break:main start next @0x0005 next @0x000f frames=1
flow deep.elf break:R start clear next next next @0x0000 frames=1
flow rk.elf break:R start clear step @0x000a frames=4
flow s3.elf break:main start next @0x0005 next @0x000a frames=1
flow jt.elf break:main start next next @0x0007 next @0x000d frames=1
flow gl.elf break:start start next @0x0008 next @0x0005 frames=1
flow pe3.elf break:M start next @0x0007 frames=1
flow peh.elf break:M start next @0x0009 frames=1
if [ -f "${VORNALE_OS_MOD:-}" ]; then
  DAP_LOAD_MODULE=$VORNALE_OS_MOD flow kt.elf ibreak:0x0000 start clear pc=0x8008 next next next \
    next next @0x800f next @0x801c frames=1
  DAP_LOAD_MODULE=$VORNALE_OS_MOD flow p4.elf ibreak:0x0000 start clear pc=0xe00a next @0xe00b \
    next @0xe00d frames=1 pc=0xe01d next @0xe01e next @0xe020 frames=1
else
  echo "skipped KT's call of the key table routine and p4.s's calls: VORNALE_OS_MOD names no" \
    "operating system image"
fi
