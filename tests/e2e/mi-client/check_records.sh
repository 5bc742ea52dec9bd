#!/usr/bin/env bash
# Has the debugger's tests write the MI records they build, with the event
# a client should read from each, and lets the pinned MI client read them.
# Usage: check_records.sh DEBUGGER_TESTS RECORDS_FILE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/client_dir.sh"
if [ ! -f "$mi_client_dir/node_modules/cdt-gdb-adapter/dist/MIParser.js" ]; then
  echo "the MI client is not installed: run scripts/install-deps" >&2
  exit 1
fi
rm -f "$2"
VORNALE_MI_CLIENT_RECORDS="$2" "$1" --gtest_filter='MiClientRecords.*' >/dev/null
node "$here/parse_records.mjs" "$2" "$mi_client_dir"
