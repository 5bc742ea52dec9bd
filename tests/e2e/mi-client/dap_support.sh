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
