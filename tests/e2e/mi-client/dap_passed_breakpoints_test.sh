#!/usr/bin/env bash
# The IDE's Next over a call through cdt-gdb-adapter (the pinned MI client),
# started through the GDB wrapper tavrel-gdb, with a line breakpoint on the
# call's return whose condition or hit count does not stop it
# (dap_passed_breakpoints.mjs), by line and by instruction, in the demo
# over LOOP's call of bump and in the banked page over main's call of HI,
# which switches banks; after each, tavrel must have ended with status 0.
# Usage: dap_passed_breakpoints_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
cp "$2/tests/fixtures/banked_page/"{m.s,k.s,k.scm,k.moddesc} .
"$programs/gorvel" -g m.s
"$programs/gorvel" -g k.s
"$programs/morkin" -g -o k.elf m.o k.o k.scm k.moddesc
call_line=$(grep -n 'gosub   HI' m.s | cut -d: -f1)
for row in "demo.elf demo.s $line" "k.elf m.s $call_line"; do
  read -r program source call <<<"$row"
  for kind in condition hit-count; do
    for granularity in line instruction; do
      echo "# $program, a $kind at the return, Next by $granularity"
      rm -f "$TAVREL_STATUS_FILE"
      node "$here/dap_passed_breakpoints.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/$program" \
        "$work/$source" "$call" "$kind" "$granularity"
      check_status
    done
  done
done
