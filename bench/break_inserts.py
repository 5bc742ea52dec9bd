#!/usr/bin/env python3
"""Times setting N breakpoints `break *ADDR` in tavrel, by the machine
interface with the N lines written in one go and at the piped console, for
N = 10, 1,000 and 10,000, and prints each count's cost per insert with its
ratio to the cost per insert of 10: about 1 where an insert costs the same
however many breakpoints are set. Then, in the same session, 100 each of
disable, enable, condition, temporary insert and delete of one breakpoint
among the N, each with its cost per command and ratio to that with 10 set.
With `--gdb`, GDB does the same in the same run on an x86 twin (a C program
holding 10,000 `nop`s in inline assembly, built with gcc -g), and the
tavrel / GDB ratio of each count's whole insert time is printed.

Usage: bench/break_inserts.py [--counts A,B,...] [--repeat R] [--only mi|console]
                              [--tavrel PATH ...] [--gdb PATH] [--limit S] [--stops]

Each session loads the demo (built as docs/tavrel.md shows, with the gorvel
and morkin beside the first tavrel) and sets the breakpoints at 0x0400 on,
one address each. The whole input is written in one go, its parts between
markers:
- MI: `1-list-features`, N lines `-break-insert *0xXXXX`, `2-list-features`,
  then 100 lines of each edit (`-break-disable K`, `-break-enable K`,
  `-break-condition K 1 == 2` for K cycling over the N, `-break-insert -t`
  at the first 100 addresses, `-break-delete` of those 100), each group
  followed by the next marker; a part's time runs from its opening marker's
  answer to its closing marker's;
- console: the same with `echo` markers and `break`, `disable`, `enable`,
  `condition`, `tbreak` and `delete`, piped.
`--stops` times instead what a stop costs with the N set elsewhere: by MI,
`-break-insert bump`, `-exec-run`, then, once it stopped there, 50
`-exec-continue` each to the next arrival at bump, one after the other as
each stop is told; each run plants every breakpoint and each stop lifts
them, as GDB inserts and removes its breakpoints at each resume and stop.
Each time is printed with the processor time that the program's threads
took meanwhile, which a loaded machine moves less. Each figure is the
median of R sessions (default 3). With several
`--tavrel`, each count runs every tavrel in turn (GDB after them), so that
their figures come from one run on the same load. A session still running
after `--limit` seconds (default 600) is ended and shown as over the limit.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from step_breakpoints import cpu_seconds

TWIN_NOPS = 10000
EDITS = 100
PARTS = ["insert", "disable", "enable", "condition", "temporary insert", "delete"]


def twin_source(nops):
    body = "".join('        "nop\\n"\n' for _ in range(nops))
    return "int main(void) {\n    __asm__ volatile(\n" + body + "    );\n    return 0;\n}\n"


def build_demo(work, build, root):
    """The demo, built in `work` as docs/tavrel.md shows with the gorvel
    and morkin of `build`: its path."""
    examples = os.path.join(root, "examples", "tavrel")

    def run(*command):
        subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)

    run(os.path.join(build, "gorvel"), "-g", os.path.join(examples, "demo.s"))
    run(os.path.join(build, "morkin"), "-g", "demo.o", os.path.join(examples, "count.o"),
        os.path.join(examples, "demo.scm"), os.path.join(examples, "demo.moddesc"))
    return os.path.join(work, "demo.elf")


def build_twin(work, nops):
    """The x86 twin holding `nops` nops, built in `work` with gcc -g: its
    path and the address of its first nop."""
    with open(os.path.join(work, "twin.c"), "w") as source:
        source.write(twin_source(nops))
    subprocess.run(["gcc", "-O0", "-g", "-o", "twin", "twin.c"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    twin = os.path.join(work, "twin")
    symbols = subprocess.run(["nm", twin], check=True, capture_output=True, text=True).stdout
    main_address = next(int(line.split()[0], 16) for line in symbols.splitlines()
                        if line.endswith(" T main"))
    # The nops follow main's prologue (push %rbp, mov %rsp,%rbp: 4 bytes),
    # one address each.
    return twin, main_address + 4


def start_session(command, home, text, limit):
    """The program started with `text` written to its input in one go, by
    a thread of its own, and a timer that kills it after `limit` seconds:
    the process, the writer and the timer."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=home))

    def write():
        try:
            process.stdin.write(text.encode())
            process.stdin.close()
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=write)
    writer.start()
    timer = threading.Timer(limit, process.kill)
    timer.start()
    return process, writer, timer


def timed_session(command, home, text, markers, limit):
    """Seconds between the output lines that start with each marker and
    the next, and the processor time the program's threads took meanwhile,
    the whole text written to the program's input in one go; None when the
    last marker has not come after `limit` seconds."""
    process, writer, timer = start_session(command, home, text, limit)
    seen = []
    for raw in process.stdout:
        line = raw.decode(errors="replace")
        # GDB's console puts its prompts before each echo's text, one for
        # each command that printed nothing.
        while line.startswith("(gdb) "):
            line = line.removeprefix("(gdb) ")
        if len(seen) < len(markers) and line.startswith(markers[len(seen)]):
            seen.append((time.perf_counter(), cpu_seconds(process.pid)))
    process.wait()
    timer.cancel()
    writer.join()
    if len(seen) < len(markers):
        if process.returncode == -9:
            return None
        sys.exit(f"{command[0]}: no {markers[len(seen)]!r} in its output")
    return [(later[0] - earlier[0], later[1] - earlier[1])
            for earlier, later in zip(seen, seen[1:])]


def addresses(count, digits, base):
    return [f"0x{base + i:0{digits}x}" for i in range(count)]


# The commands of each part of a session, and the marker line that goes
# before each part (and after the last) with the text that answers it, as
# the MI and the console spell them.
MI_SPELLING = {"insert": "-break-insert *{a}", "disable": "-break-disable {k}",
               "enable": "-break-enable {k}", "condition": "-break-condition {k} 1 == 2",
               "tbreak": "-break-insert -t *{a}", "delete": "-break-delete {k}",
               "mark": "{n}-list-features", "answer": "{n}^done", "end": "-gdb-exit"}
CONSOLE_SPELLING = {"insert": "break *{a}", "disable": "disable {k}", "enable": "enable {k}",
                    "condition": "condition {k} 1 == 2", "tbreak": "tbreak *{a}",
                    "delete": "delete {k}", "mark": "echo mark-{n}\\n", "answer": "mark-{n}",
                    "end": "quit"}


def session_text(spelling, count, digits, base):
    at = addresses(count, digits, base)
    cycle = [1 + i % count for i in range(EDITS)]
    parts = [[spelling["insert"].format(a=a) for a in at],
             [spelling["disable"].format(k=k) for k in cycle],
             [spelling["enable"].format(k=k) for k in cycle],
             [spelling["condition"].format(k=k) for k in cycle],
             [spelling["tbreak"].format(a=at[i % count]) for i in range(EDITS)],
             [spelling["delete"].format(k=count + 1 + i) for i in range(EDITS)]]
    lines = []
    for number, part in enumerate(parts, 1):
        lines += [spelling["mark"].format(n=number)] + part
    lines += [spelling["mark"].format(n=len(parts) + 1), spelling["end"]]
    markers = [spelling["answer"].format(n=number) for number in range(1, len(parts) + 2)]
    return "\n".join(lines) + "\n", markers


STOPS = 50


def timed_stops(command, home, count, limit):
    """Seconds per continue to bump and its stop, with `count` breakpoints
    set elsewhere; None past the limit."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=home))
    head = "".join(f"-break-insert *{a}\n" for a in addresses(count, 4, 0x400))
    process.stdin.write((head + "1-break-insert bump\n2-exec-run\n").encode())
    process.stdin.flush()
    timer = threading.Timer(limit, process.kill)
    timer.start()
    stops = 0
    start = end = None
    for raw in process.stdout:
        if not raw.startswith(b"*stopped"):
            continue
        stops += 1
        if stops == 1:
            start = time.perf_counter()
        if stops > STOPS:
            end = time.perf_counter()
            process.stdin.write(b"-gdb-exit\n")
            process.stdin.close()
            break
        process.stdin.write(b"-exec-continue\n")
        process.stdin.flush()
    process.wait()
    timer.cancel()
    return None if end is None else (end - start) / STOPS


def ratio(figure, base):
    # A program that writes its answers in blocks can show none of a short
    # part's time.
    return f"{figure / base:.2f}" if base > 0 else "-"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts", default="10,1000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tavrel", action="append")
    parser.add_argument("--gdb")
    parser.add_argument("--only", choices=["mi", "console"])
    parser.add_argument("--limit", type=float, default=600)
    parser.add_argument("--stops", action="store_true")
    args = parser.parse_args()
    tavrels = args.tavrel or [os.path.join(root, "build", "tavrel")]
    counts = [int(count) for count in args.counts.split(",")]
    if args.gdb and max(counts) > TWIN_NOPS:
        sys.exit(f"the twin holds {TWIN_NOPS} addresses")
    with tempfile.TemporaryDirectory() as work:
        demo = build_demo(work, os.path.dirname(os.path.abspath(tavrels[0])), root)
        if args.stops:
            print(f"a continue to bump and its stop, {STOPS} in turn, with N set elsewhere",
                  flush=True)
            for tavrel in tavrels:
                command = [tavrel, "-i", "mi", "--nx", "--disable-web-server", "--silent", demo]
                figures = []
                for count in counts:
                    runs = [timed_stops(command, tempfile.mkdtemp(dir=work), count, args.limit)
                            for _ in range(args.repeat)]
                    figures.append(f"{count}: over {args.limit:.0f} s" if None in runs else
                                   f"{count}: {statistics.median(runs) * 1000:.2f} ms")
                print(f"  {tavrel}: " + ", ".join(figures), flush=True)
            return
        programs = []
        for tavrel in tavrels:
            programs.append((tavrel, [tavrel, "-i", "mi", "--nx", "--disable-web-server",
                                      "--silent", demo],
                             [tavrel, "--nx", "--disable-web-server", demo], 4, 0x400))
        if args.gdb:
            gdb = shutil.which(args.gdb) or args.gdb
            twin, first_nop = build_twin(work, TWIN_NOPS)
            programs.append((f"{gdb} (x86 twin)", [gdb, "-i", "mi", "-nx", "-q", twin],
                             [gdb, "-nx", "-q", twin], 1, first_nop))
        ways = [("mi", "MI, in one write", MI_SPELLING),
                ("console", "console, piped", CONSOLE_SPELLING)]
        for way, title, spelling in ways:
            if args.only and args.only != way:
                continue
            print(title, flush=True)
            times = {}
            for count in counts:
                for name, mi, console, digits, base in programs:
                    text, markers = session_text(spelling, count, digits, base)
                    runs = []
                    for _ in range(args.repeat):
                        home = tempfile.mkdtemp(dir=work)
                        runs.append(timed_session(mi if way == "mi" else console, home, text,
                                                  markers, args.limit))
                        if runs[-1] is None:
                            break
                    times[(name, count)] = None if None in runs else [
                        tuple(statistics.median(run[k][j] for run in runs) for j in (0, 1))
                        for k in range(len(PARTS))]
            for name, *_ in programs:
                print(f"  {name}:", flush=True)
                base = times[(name, counts[0])]
                for k, part in enumerate(PARTS):
                    figures = []
                    for count in counts:
                        took = times[(name, count)]
                        if took is None or base is None:
                            figures.append(f"{count}: over {args.limit:.0f} s")
                            continue
                        each = count if k == 0 else EDITS
                        per = took[k][0] / each
                        cpu = took[k][1] / each
                        text = f"{count}: "
                        if k == 0:
                            text += f"{took[k][0] * 1000:.0f} ms, "
                        base_per = base[k][0] / (counts[0] if k == 0 else EDITS)
                        base_cpu = base[k][1] / (counts[0] if k == 0 else EDITS)
                        figures.append(
                            text + f"{per * 1e6:.0f} us each ({ratio(per, base_per)}; "
                            f"processor {cpu * 1e6:.0f} us, {ratio(cpu, base_cpu)})")
                    print(f"    {part}: " + ", ".join(figures), flush=True)
            if args.gdb:
                gdb_name = programs[-1][0]
                for name, *_ in programs[:-1]:
                    ratios = ", ".join(
                        f"{count}: {ratio(times[(name, count)][0][0], times[(gdb_name, count)][0][0])}"
                        f" (processor "
                        f"{ratio(times[(name, count)][0][1], times[(gdb_name, count)][0][1])})"
                        if times[(name, count)] and times[(gdb_name, count)] else
                        f"{count}: -" for count in counts)
                    print(f"  {name} / GDB, the inserts' whole time: {ratios}", flush=True)


if __name__ == "__main__":
    main()
