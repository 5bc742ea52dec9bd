#!/usr/bin/env python3
"""Times the console lines given at start-up (`-e LINE`, GDB's `-ex LINE`)
and piped to the console, 1,000, 10,000 and 50,000 of them, and prints the
cost per line at each count with its ratio to that at the first count:
about 1 where a line costs the same however many lines come after it.
Each program runs in the same run on the same load, beside the last
landed build and GDB 13, whose whole times are compared with the first
tavrel's (tavrel / other).

Usage: bench/execute_lines.py [--counts A,B,...] [--repeat R] [--limit S]
                              [--only echo|break] [--way e|piped]
                              [--tavrel PATH] [--base PATH] [--gdb PATH]

The lines are `echo .` and `break *ADDR` (one address each, 0x0400 on in
the demo, built as docs/tavrel.md shows with the gorvel and morkin beside
the first tavrel; GDB's on an x86 twin holding one `nop` per line, built
with gcc -g). Two ways in:
- `-e`: `tavrel --batch --nx --disable-web-server -e ... demo.elf`, GDB
  `gdb --batch -nx -ex ... twin`;
- piped: the same lines written in one go to `tavrel --nx
  --disable-web-server demo.elf`, and GDB's `--batch -nx -x FILE` of them.
The lines run between two markers (`echo mark-1\\n` before them,
`echo mark-2\\n` after), and a count's time is the time between the two
markers' output; the whole session's time and its context switches (all
threads, from the kernel's count at its end) are printed beside it. Each
figure is the median of R sessions (default 1); a session still running
after `--limit` seconds (default 300) is ended and shown as over the
limit. `--tavrel` defaults to build/tavrel, `--base` to
/work/base/build/tavrel when it exists, `--gdb` to gdb on the path.
"""

import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

from break_inserts import build_demo, build_twin, start_session


def timed_session(command, home, stdin_text, limit):
    """Seconds between the two markers, the session's whole seconds and its
    context switches; None when it has not ended after `limit` seconds."""
    began = time.perf_counter()
    process, writer, timer = start_session(command, home, stdin_text, limit)
    marks = []
    for raw in process.stdout:
        # The dots of `echo .` share the marker's output line.
        if len(marks) < 2 and f"mark-{len(marks) + 1}".encode() in raw:
            marks.append(time.perf_counter())
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.perf_counter()
    process.returncode = 0
    timer.cancel()
    writer.join()
    if os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL:
        return None
    if len(marks) < 2:
        sys.exit(f"{command[0]}: no mark-{len(marks) + 1} in its output")
    return marks[1] - marks[0], ended - began, usage.ru_nvcsw + usage.ru_nivcsw


def lines_of(kind, count, address_of):
    if kind == "echo":
        return ["echo ."] * count
    return [f"break *0x{address_of(i):x}" for i in range(count)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts", default="1000,10000,50000")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--limit", type=float, default=300)
    parser.add_argument("--only", choices=["echo", "break"])
    parser.add_argument("--way", choices=["e", "piped"])
    parser.add_argument("--tavrel", default=os.path.join(root, "build", "tavrel"))
    parser.add_argument("--base", default="/work/base/build/tavrel")
    parser.add_argument("--gdb", default="gdb")
    args = parser.parse_args()
    counts = [int(count) for count in args.counts.split(",")]
    with tempfile.TemporaryDirectory() as work:
        demo = build_demo(work, os.path.dirname(os.path.abspath(args.tavrel)), root)
        # name, the command before its lines, where the lines go, the
        # program after them, and each line's address.
        programs = [("tavrel", args.tavrel)]
        if args.base and os.path.exists(args.base):
            programs.append(("last build", args.base))
        sessions = [(name, [path, "--batch", "--nx", "--disable-web-server"], "-e", [demo],
                     lambda i: 0x400 + i) for name, path in programs]
        gdb = shutil.which(args.gdb)
        if gdb:
            twin, first_nop = build_twin(work, max(counts))
            sessions.append(("GDB (x86 twin)", [gdb, "--batch", "-nx"], "-ex", [twin],
                             lambda i, base=first_nop: base + i))
        kinds = [kind for kind in ("echo", "break") if args.only in (None, kind)]
        ways = [way for way in ("e", "piped") if args.way in (None, way)]
        for kind in kinds:
            for way in ways:
                print(f"`{'echo .' if kind == 'echo' else 'break *ADDR'}` lines, "
                      f"{'as -e lines' if way == 'e' else 'piped (GDB: -x FILE)'}", flush=True)
                times = {}
                for count in counts:
                    for name, command, flag, after, address_of in sessions:
                        lines = (["echo mark-1\\n"] + lines_of(kind, count, address_of)
                                 + ["echo mark-2\\n"])
                        home = tempfile.mkdtemp(dir=work)
                        stdin_text = ""
                        if way == "e":
                            full = command + [part for line in lines for part in (flag, line)]
                            full += after
                        elif flag == "-ex":
                            script = os.path.join(home, "lines.gdb")
                            with open(script, "w") as file:
                                file.write("\n".join(lines) + "\n")
                            full = command + ["-x", script] + after
                        else:
                            # A batch session reads no standard input.
                            full = [part for part in command if part != "--batch"] + after
                            stdin_text = "\n".join(lines) + "\n"
                        runs = []
                        for _ in range(args.repeat):
                            runs.append(timed_session(full, home, stdin_text, args.limit))
                            if runs[-1] is None:
                                break
                        times[(name, count)] = None if None in runs else tuple(
                            statistics.median(run[k] for run in runs) for k in range(3))
                for name, *_ in sessions:
                    base = times[(name, counts[0])]
                    figures = []
                    for count in counts:
                        took = times[(name, count)]
                        if took is None:
                            figures.append(f"{count}: over {args.limit:.0f} s")
                            continue
                        per = took[0] / count
                        ratio = f"{per / (base[0] / counts[0]):.2f}" if base and base[0] else "-"
                        figures.append(f"{count}: {per * 1e6:.0f} us a line ({ratio}; "
                                       f"{took[0]:.2f} s, session {took[1]:.2f} s, "
                                       f"{took[2] / count:.1f} switches a line)")
                    print(f"  {name}: " + ", ".join(figures), flush=True)
                first = sessions[0][0]
                for name, *_ in sessions[1:]:
                    ratios = ", ".join(
                        f"{count}: {times[(first, count)][0] / times[(name, count)][0]:.2f}"
                        if times[(first, count)] and times[(name, count)] else f"{count}: -"
                        for count in counts)
                    print(f"  {first} / {name}, the lines' whole time: {ratios}", flush=True)


if __name__ == "__main__":
    main()
