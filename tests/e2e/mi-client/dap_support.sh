# What the debug-adapter tests share: the installed client, and the exit
# status of the tavrel that the adapter started (record_status.sh writes it
# to $TAVREL_STATUS_FILE when tavrel ends).
. "$(dirname "${BASH_SOURCE[0]}")/client_dir.sh"

require_debug_adapter() {
  if [ ! -f "$mi_client_dir/node_modules/cdt-gdb-adapter/dist/debugAdapter.js" ]; then
    echo "the MI client is not installed: run scripts/install-deps" >&2
    exit 1
  fi
}

# Waits up to 10 s for the status; prints it, or "none".
tavrel_status() {
  for _ in $(seq 100); do
    [ -s "$TAVREL_STATUS_FILE" ] && break
    sleep 0.1
  done
  cat "$TAVREL_STATUS_FILE" 2>/dev/null || echo none
}

# Fails the test unless tavrel ended with status 0.
check_status() {
  local status
  status=$(tavrel_status)
  if [ "$status" != 0 ]; then
    echo "FAILED: tavrel ended with status $status, wanted 0" >&2
    exit 1
  fi
  echo "ok tavrel ended with 0"
}

# Builds the demo program of SOURCE_DIRECTORY/examples/tavrel with the
# programs of PROGRAM_DIRECTORY in a new directory, $work, removed on exit,
# and enters it; sets $line and $subroutine_line (the lines of LOOP and of
# bump) and what the adapter's wrapper and record_status.sh read.
# Usage: enter_demo_build PROGRAM_DIRECTORY SOURCE_DIRECTORY
enter_demo_build() {
  programs=$1
  local examples="$2/examples/tavrel"
  require_debug_adapter
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  cp "$examples/demo.s" "$examples/demo.scm" "$examples/demo.moddesc" .
  "$programs/gorvel" -g demo.s
  "$programs/morkin" -g demo.o demo.scm demo.moddesc
  line=$(grep -n '^LOOP:' demo.s | cut -d: -f1)
  subroutine_line=$(grep -n '^bump:' demo.s | cut -d: -f1)
  export HOME="$work" TAVREL="$here/record_status.sh" TAVREL_PROGRAM="$programs/tavrel"
  export TAVREL_STATUS_FILE="$work/status" TAVREL_SIGNAL_FILE="$work/signals"
}
