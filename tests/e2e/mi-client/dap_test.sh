#!/usr/bin/env bash
# The IDE's path into tavrel: cdt-gdb-adapter (the pinned MI client) starts
# tavrel through the GDB wrapper tavrel-gdb and drives it over the Debug
# Adapter Protocol (dap_session.mjs) on the demo program, built here with
# gorvel and morkin, stopping at LOOP and then in its subroutine bump; then
# tavrel must have ended with status 0.
# Usage: dap_test.sh PROGRAM_DIRECTORY SOURCE_DIRECTORY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/dap_support.sh"
enter_demo_build "$1" "$2"
node "$here/dap_session.mjs" "$mi_client_dir" "$here/tavrel-gdb" "$work/demo.elf" "$work/demo.s" "$line" "$subroutine_line"
# The adapter read "async" among tavrel's target features: its pause was
# -exec-interrupt, and no SIGINT came.
if [ -e "$work/signals" ]; then
  echo "FAILED: the adapter paused with a SIGINT: it took tavrel for a synchronous debugger" >&2
  exit 1
fi
echo "ok the pause was an -exec-interrupt"
status=$(tavrel_status)
if [ "$status" != 0 ]; then
  echo "FAILED: tavrel ended with status $status, wanted 0" >&2
  exit 1
fi
echo "ok tavrel ended with 0"
