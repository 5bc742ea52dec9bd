#!/usr/bin/env python3
"""Times tavrel's single steps with 0, 10, 100 and 1,000 breakpoints set
away from the code that steps (0, 1,000 and 10,000 for the arrivals and the
runs), and prints each time's ratio to the time with none: about 1 for a
step or a run whose cost does not grow with the breakpoint table.

Usage: bench/step_breakpoints.py [--counts A,B,...] [--arrival-counts A,B,...]
                                 [--repeat R] [--only TEXT ...] [--tavrel PATH ...]

Three steps, each in tavrel's machine interface from a stop, with N lines
`-break-insert *0xXXXX` (0x0400 on) written before it:
- `stepi 100000` in the demo's LOOP (the demo built as docs/tavrel.md
  shows, with the gorvel and morkin beside the first tavrel);
- a `next` in a subroutine without line rows, `spin` (assembled without
  -g), whose loops take some 30,000 instructions, each a single step;
- `stepi 20000` in the demo's LOOP across a breakpoint at 0x000b whose
  condition never holds (`count == 9999`): some 2,500 arrivals at a
  breakpoint that does not stop, each judged on the way.
Three runs across breakpoints that do not stop, each paced as the
calculator runs (some 6,800 instructions a second):
- `-exec-continue` from LOOP with `bump if count == 250`: 250 arrivals
  at a false condition before the stop;
- `-exec-continue` from LOOP with an ignore count of 250 at 0x000b;
- `-exec-next` over `gosub wait` in a program whose `wait` counts down
  from 700, with a false condition at its inner word: 700 arrivals in the
  run to the call's return.
The time is that from the answer of a marker line written just before the
step to the step's stop; `--only TEXT` times the cases whose name holds
the text alone. Each figure is the median of R sessions (default
3). With several `--tavrel`, each count runs every tavrel in turn, so that
their figures come from one run on the same load.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SPIN_PROGRAM = """        .public main, spin
        .section FAT
        .con    0
        .con    0
        .con    0, 0
        .section code
main:   gosub   spin
        goto    main
; Some 30,000 instructions: 20 rounds of a count down from 500.
spin:   ldi     20
        a=c     x
OUTER:  ldi     500
INNER:  c=c-1   x
        ?c#0    x
        goc     INNER
        a=a-1   x
        ?a#0    x
        goc     OUTER
        rtn
"""

# A call whose loop reaches INNER 700 times, some 2,100 instructions.
CALL_PROGRAM = """        .public main, wait
        .section FAT
        .con    0
        .con    0
        .con    0, 0
        .section code
main:   gosub   wait
        goto    main
wait:   ldi     700
INNER:  c=c-1   x
        ?c#0    x
        goc     INNER
        rtn
"""

NEVER = '"$a == 0x123456789"'


def timed_step(tavrel, program, home, stop_at, count, step, setup):
    """Seconds from the marker's answer to the step's stop; `setup` is
    written after the first stop, before the N breakpoints."""
    head = f"1-break-insert {stop_at}\n2-exec-run\n"
    body = "3-break-delete 1\n" + setup
    body += "".join(f"-break-insert *0x{0x400 + i:04x}\n" for i in range(count))
    body += "100-list-features\n"
    command = [tavrel, "-i", "mi", "--nx", "--disable-web-server", "--silent", program]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=home))
    stopped = threading.Event()
    marked = threading.Event()
    ended = threading.Event()

    def write():
        process.stdin.write(head.encode())
        process.stdin.flush()
        stopped.wait(60)
        process.stdin.write(body.encode())
        process.stdin.flush()
        marked.wait(120)
        process.stdin.write(f"200{step}\n".encode())
        process.stdin.flush()
        ended.wait(600)
        process.stdin.write(b"999-gdb-exit\n")
        process.stdin.close()

    writer = threading.Thread(target=write)
    writer.start()
    start = end = None
    for raw in process.stdout:
        line = raw.decode(errors="replace")
        if line.startswith("*stopped"):
            if start is None:
                stopped.set()
            elif end is None:
                end = time.perf_counter()
                ended.set()
        elif line.startswith("100^done"):
            start = time.perf_counter()
            marked.set()
    writer.join()
    process.wait()
    if start is None or end is None:
        sys.exit(f"{tavrel}: the step did not stop")
    return end - start


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts", default="0,10,100,1000")
    parser.add_argument("--arrival-counts", default="0,1000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tavrel", action="append")
    parser.add_argument("--only", action="append")
    args = parser.parse_args()
    tavrels = args.tavrel or [os.path.join(root, "build", "tavrel")]
    counts = [int(count) for count in args.counts.split(",")]
    arrival_counts = [int(count) for count in args.arrival_counts.split(",")]
    with tempfile.TemporaryDirectory() as work:
        build = os.path.dirname(os.path.abspath(tavrels[0]))
        examples = os.path.join(root, "examples", "tavrel")
        layout = [os.path.join(examples, "demo.scm"), os.path.join(examples, "demo.moddesc")]

        def run(*command):
            subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)

        run(os.path.join(build, "gorvel"), "-g", os.path.join(examples, "demo.s"))
        run(os.path.join(build, "morkin"), "-g", "demo.o", os.path.join(examples, "count.o"),
            *layout)
        with open(os.path.join(work, "spin.s"), "w") as source:
            source.write(SPIN_PROGRAM)
        run(os.path.join(build, "gorvel"), "spin.s")
        run(os.path.join(build, "morkin"), "-o", "spin.elf", "spin.o", *layout)
        with open(os.path.join(work, "call.s"), "w") as source:
            source.write(CALL_PROGRAM)
        run(os.path.join(build, "gorvel"), "-g", "call.s")
        run(os.path.join(build, "morkin"), "-g", "-o", "call.elf", "call.o", *layout)
        demo = os.path.join(work, "demo.elf")
        steps = [
            ("stepi 100000 in LOOP", demo, "LOOP", '-interpreter-exec console "stepi 100000"', "",
             counts),
            ("next in spin, no line rows", os.path.join(work, "spin.elf"), "spin", "-exec-next", "",
             counts),
            ("stepi 20000 in LOOP across a breakpoint that does not stop", demo, "LOOP",
             '-interpreter-exec console "stepi 20000"',
             '-break-insert -c "count == 9999" *0x000b\n', arrival_counts),
            ("continue across a breakpoint whose condition holds at the 251st arrival", demo,
             "LOOP", "-exec-continue", '-break-insert -c "count == 250" bump\n', arrival_counts),
            ("continue across 250 arrivals at an ignore count", demo, "LOOP", "-exec-continue",
             "-break-insert -i 250 *0x000b\n", arrival_counts),
            ("next over a call across 700 arrivals at a false condition",
             os.path.join(work, "call.elf"), "main", "-exec-next",
             f"-break-insert -c {NEVER} INNER\n", arrival_counts),
        ]
        for name, program, stop_at, step, setup, step_counts in steps:
            if args.only and not any(text in name for text in args.only):
                continue
            print(name, flush=True)
            times = {}
            for count in step_counts:
                for tavrel in tavrels:
                    runs = []
                    for _ in range(args.repeat):
                        home = tempfile.mkdtemp(dir=work)
                        runs.append(
                            timed_step(tavrel, program, home, stop_at, count, step, setup))
                    times[(tavrel, count)] = statistics.median(runs)
            for tavrel in tavrels:
                base = times[(tavrel, step_counts[0])]
                figures = ", ".join(
                    f"{count}: {times[(tavrel, count)] * 1000:.0f} ms "
                    f"({times[(tavrel, count)] / base:.2f})" for count in step_counts)
                print(f"  {tavrel}: {figures}")


if __name__ == "__main__":
    main()
