#!/usr/bin/env bash
# An IDE's debug adapter on tavrel: cdt-gdb-adapter (the pinned MI client)
# starts tavrel through a GDB wrapper and steps through the example program
# foo.s (dap_steps.mjs), once with docs/tavrel.md's wrapper, which answers a
# GDB of version 12 (breakpoints as --source FILE --line N), and once with
# a wrapper answering version 7 (breakpoints as "FILE:N"); each time
# tavrel must end with status 0.
# Usage: dap_steps_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
clients="$here/../mi-client"
. "$clients/dap_support.sh"
programs="$(cd "$1" && pwd)"
fixtures="$(cd "$2" && pwd)/tests/fixtures/debugger"
require_debug_adapter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$fixtures/foo.s" "$fixtures/page.scm" "$fixtures/page.moddesc" .
"$programs/gorvel" -g foo.s
"$programs/morkin" -g -o foo.elf foo.o page.scm page.moddesc
line=$(grep -n '^LOOP:' foo.s | cut -d: -f1)
export HOME="$work" TAVREL="$clients/record_status.sh" TAVREL_PROGRAM="$programs/tavrel"
export TAVREL_STATUS_FILE="$work/status"
failed=0
for wrapper in "$clients/tavrel-gdb" "$here/tavrel-gdb-7"; do
  echo "with $(basename "$wrapper"):"
  rm -f "$work/status"
  node "$here/dap_steps.mjs" "$mi_client_dir" "$wrapper" "$work/foo.elf" "$work/foo.s" "$line" ||
    failed=1
  status=$(tavrel_status)
  if [ "$status" != 0 ]; then
    echo "FAILED: tavrel ended with status $status, wanted 0"
    failed=1
  else
    echo "ok tavrel ended with 0"
  fi
done
exit "$failed"
