#!/usr/bin/env python3
"""Times tavrel's single steps with 0, 10, 100 and 1,000 breakpoints set
away from the code that steps (0, 1,000 and 10,000 for the arrivals and the
runs), and prints each time's ratio to the time with none: about 1 for a
step or a run whose cost does not grow with the breakpoint table.

Usage: bench/step_breakpoints.py [--counts A,B,...] [--arrival-counts A,B,...]
                                 [--repeat R] [--only TEXT ...] [--limit S]
                                 [--tavrel PATH ...]

Four steps, each in tavrel's machine interface from a stop, with N lines
`-break-insert *0xXXXX` (0x0400 on) written before it:
- `stepi 100000` in the demo's LOOP (the demo built as docs/tavrel.md
  shows, with the gorvel and morkin beside the first tavrel);
- a `next` in a subroutine without line rows, `spin` (assembled without
  -g), whose loops take some 30,000 instructions, each a single step, and
  a `step` there, each of whose single steps asks whether its word calls;
- `stepi 20000` in the demo's LOOP across a breakpoint at 0x000b whose
  condition never holds (`count == 9999`): some 2,500 arrivals at a
  breakpoint that does not stop, each judged on the way;
- a `step` from a line row over a call of `spin`, without line rows:
  the call's 30,000 instructions, each a single step, until the call's
  own activation returns.
Four runs across breakpoints that do not stop, each paced as the
calculator runs (some 6,800 instructions a second):
- `-exec-continue` from LOOP with `bump if count == 250`: 250 arrivals
  at a false condition before the stop;
- `-exec-continue` from LOOP with an ignore count of 250 at 0x000b;
- `-exec-continue` from LOOP in the demo assembled without -g, whose
  place at bump is then read with its disassembly, with a Lua function
  at bump that lets the run go on 249 times;
- `-exec-next` over `gosub wait` in a program whose `wait` counts down
  from 700, with a false condition at its inner word: 700 arrivals in the
  run to the call's return; and the same `-exec-next` with no breakpoint
  in `wait`.
The time is that from the answer of a marker line written just before the
step to the step's stop, printed with the processor time that tavrel's
threads took meanwhile (the run's pacing hides what an arrival costs
within the time the calculator would take); `--only TEXT` times the cases whose name holds
the text alone; a step that has not stopped after `--limit` seconds
(default 600) is shown as over the limit. Each figure is the median of R sessions (default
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

# Some 30,000 instructions: 20 rounds of a count down from 500.
SPIN = """spin:   ldi     20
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

# A module's FAT with no functions, and main, which calls spin again and
# again.
MAIN = """        .section FAT
        .con    0
        .con    0
        .con    0, 0
        .section code
main:   gosub   spin
        goto    main
"""

SPIN_PROGRAM = "        .public main, spin\n" + MAIN + SPIN

# main with line rows, calling SPIN_CALLED's spin, placed by CALLED_LAYOUT.
LINED_CALLER = "        .public main\n        .extern spin\n" + MAIN

# SPIN_PROGRAM's spin alone, assembled without -g, at 0x0100.
SPIN_CALLED = """        .public spin
        .section xcode
""" + SPIN

CALLED_LAYOUT = ("(define memories '((memory rom0 (address (#x0000 . #x0FFF)) (fill 0) "
                 "(checksum #x0FFF hp41) (section (FAT #x0000) (code #x0004) (xcode #x0100)))))\n")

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

# A breakpoint function that lets the run go on 249 times, then stops it.
JUDGING_SCRIPT = """local db = require "db"
local calls = 0
db:breakInsert("bump", function (db, bp) calls = calls + 1; return calls == 250 end)
"""


def cpu_seconds(pid):
    """The processor time that the process's threads have run, in seconds."""
    total = 0
    tasks = f"/proc/{pid}/task"
    for task in os.listdir(tasks):
        try:
            with open(os.path.join(tasks, task, "schedstat")) as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def timed_step(tavrel, program, home, stop_at, count, step, setup, limit):
    """Seconds from the marker's answer to the step's stop, and the
    processor time tavrel took meanwhile; `setup` is written after the
    first stop, before the N breakpoints. A step that has not stopped
    `limit` seconds after the marker ends the session and gives None."""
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
        if not ended.wait(limit):
            process.kill()
            return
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
                cpu_end = cpu_seconds(process.pid)
                ended.set()
        elif line.startswith("100^done"):
            start = time.perf_counter()
            cpu_start = cpu_seconds(process.pid)
            marked.set()
    writer.join()
    process.wait()
    if start is None:
        sys.exit(f"{tavrel}: the step did not start")
    if end is None:
        return None
    return end - start, cpu_end - cpu_start


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts", default="0,10,100,1000")
    parser.add_argument("--arrival-counts", default="0,1000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tavrel", action="append")
    parser.add_argument("--only", action="append")
    parser.add_argument("--limit", type=float, default=600)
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
        for name, text in (("caller.s", LINED_CALLER), ("called.s", SPIN_CALLED),
                           ("called.scm", CALLED_LAYOUT)):
            with open(os.path.join(work, name), "w") as source:
                source.write(text)
        run(os.path.join(build, "gorvel"), "-g", "caller.s")
        run(os.path.join(build, "gorvel"), "called.s")
        run(os.path.join(build, "morkin"), "-g", "-o", "caller.elf", "caller.o", "called.o",
            "called.scm", layout[1])
        with open(os.path.join(work, "call.s"), "w") as source:
            source.write(CALL_PROGRAM)
        run(os.path.join(build, "gorvel"), "-g", "call.s")
        run(os.path.join(build, "morkin"), "-g", "-o", "call.elf", "call.o", *layout)
        with open(os.path.join(work, "plain.s"), "w") as source, \
                open(os.path.join(examples, "demo.s")) as demo_source:
            source.write(demo_source.read())
        run(os.path.join(build, "gorvel"), "plain.s")
        run(os.path.join(build, "morkin"), "-o", "plain.elf", "plain.o",
            os.path.join(examples, "count.o"), *layout)
        judging = os.path.join(work, "judge.lua")
        with open(judging, "w") as script:
            script.write(JUDGING_SCRIPT)
        demo = os.path.join(work, "demo.elf")
        steps = [
            ("stepi 100000 in LOOP", demo, "LOOP", '-interpreter-exec console "stepi 100000"', "",
             counts),
            ("next in spin, no line rows", os.path.join(work, "spin.elf"), "spin", "-exec-next", "",
             counts),
            ("step in spin, no line rows", os.path.join(work, "spin.elf"), "spin", "-exec-step", "",
             counts),
            ("step over a call of spin, no line rows, from a line row",
             os.path.join(work, "caller.elf"), "main", "-exec-step", "", counts),
            ("stepi 20000 in LOOP across a breakpoint that does not stop", demo, "LOOP",
             '-interpreter-exec console "stepi 20000"',
             '-break-insert -c "count == 9999" *0x000b\n', arrival_counts),
            ("continue across a breakpoint whose condition holds at the 251st arrival", demo,
             "LOOP", "-exec-continue", '-break-insert -c "count == 250" bump\n', arrival_counts),
            ("continue across 250 arrivals at an ignore count", demo, "LOOP", "-exec-continue",
             "-break-insert -i 250 *0x000b\n", arrival_counts),
            ("continue across 249 arrivals at a breakpoint function that lets the run go on, "
             "the demo without line rows", os.path.join(work, "plain.elf"), "LOOP",
             "-exec-continue", f'-interpreter-exec console "source {judging}"\n',
             arrival_counts),
            ("next over a call across 700 arrivals at a false condition",
             os.path.join(work, "call.elf"), "main", "-exec-next",
             f"-break-insert -c {NEVER} INNER\n", arrival_counts),
            ("next over a call, no breakpoint in it", os.path.join(work, "call.elf"), "main",
             "-exec-next", "", arrival_counts),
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
                        runs.append(timed_step(tavrel, program, home, stop_at, count, step,
                                               setup, args.limit))
                        # One session past the limit stands for the others.
                        if runs[-1] is None:
                            break
                    times[(tavrel, count)] = None if None in runs else tuple(
                        statistics.median(run[k] for run in runs) for k in (0, 1))
            for tavrel in tavrels:
                for k, what in ((0, ""), (1, "processor time ")):
                    base = times[(tavrel, step_counts[0])]
                    figures = ", ".join(
                        f"{count}: over {args.limit:.0f} s" if times[(tavrel, count)] is None
                        or base is None else
                        f"{count}: {times[(tavrel, count)][k] * 1000:.0f} ms "
                        f"({times[(tavrel, count)][k] / base[k]:.2f})" for count in step_counts)
                    print(f"  {tavrel}: {what}{figures}", flush=True)


if __name__ == "__main__":
    main()
