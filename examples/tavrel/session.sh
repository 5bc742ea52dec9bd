#!/usr/bin/env bash
# The console session of the demo, typed line by line into tavrel: a
# breakpoint at LOOP, then "run". A started HP-41 program sleeps, as the
# calculator is off until something wakes it, so a Ctrl-C (SIGINT, sent
# here with kill) stops it and "continue" wakes it into the loop. At the
# breakpoint: the registers, the call stack, the global count, one step.
# Usage: session.sh PROGRAM
set -euo pipefail
lines() {
  printf '%s\n' "break LOOP" "run"
  sleep 1
  kill -INT "$(cat tavrel.pid)"
  sleep 0.5
  printf '%s\n' "continue"
  sleep 0.5
  printf '%s\n' "info registers" "bt" "print count" "next" "quit"
  sleep 1
}
rm -f tavrel.pid
trap 'rm -f tavrel.pid' EXIT
lines | {
  echo "$BASHPID" >tavrel.pid
  exec tavrel --nx --disable-web-server "$1"
}
