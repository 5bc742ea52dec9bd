#!/usr/bin/env bash
# Runs tavrel (TAVREL_PROGRAM) with the arguments as the adapter's debugger
# and writes its exit status to TAVREL_STATUS_FILE; a SIGINT is passed on,
# as the adapter's pause sends it to the process it started.
"$TAVREL_PROGRAM" "$@" <&0 &
child=$!
trap 'kill -INT "$child"' INT
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" >"$TAVREL_STATUS_FILE"
exit "$status"
