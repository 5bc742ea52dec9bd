#!/usr/bin/env bash
# Runs tavrel (TAVREL_PROGRAM) with the arguments as the adapter's debugger
# and writes its exit status to TAVREL_STATUS_FILE; a SIGINT, which the
# adapter's pause sends to the process it started when it takes its
# debugger for a synchronous one, is passed on and noted in
# TAVREL_SIGNAL_FILE when that is set.
"$TAVREL_PROGRAM" "$@" <&0 &
child=$!
trap '[ -z "${TAVREL_SIGNAL_FILE:-}" ] || echo INT >>"$TAVREL_SIGNAL_FILE"; kill -INT "$child"' INT
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" >"$TAVREL_STATUS_FILE"
exit "$status"
