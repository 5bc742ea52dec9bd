#!/usr/bin/env python3
"""Times setting N breakpoints `break *ADDR` in tavrel, by the machine
interface with the N lines written in one go and at the piped console, for
N = 10, 1,000 and 10,000, and prints each count's cost per insert with its
ratio to the cost per insert of 10: about 1 where an insert costs the same
however many breakpoints are set. With `--gdb`, GDB does the same in the
same run on an x86 twin (a C program holding 10,000 `nop`s in inline
assembly, built with gcc -g), and the tavrel / GDB ratio of each count's
whole time is printed.

Usage: bench/break_inserts.py [--counts A,B,...] [--repeat R] [--only mi|console]
                              [--tavrel PATH ...] [--gdb PATH] [--limit S]

Each session loads the demo (built as docs/tavrel.md shows, with the gorvel
and morkin beside the first tavrel) and sets the breakpoints at 0x0400 on,
one address each:
- MI: `1-list-features`, N lines `-break-insert *0xXXXX`, `2-list-features`,
  all in one write; the time runs from the answer of 1 to the answer of 2;
- console: `echo` of a start marker, N lines `break *0xXXXX`, `echo` of an
  end marker, piped; the time runs from the start marker's output to the
  end marker's.
Each figure is the median of R sessions (default 3). With several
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

TWIN_NOPS = 10000


def twin_source(nops):
    body = "".join('        "nop\\n"\n' for _ in range(nops))
    return ("int main(void) {\n    __asm__ volatile(\n" + body + "    );\n    return 0;\n}\n")


def timed_session(command, home, text, start_marker, end_marker, limit):
    """Seconds between the output lines that start with the two markers,
    the whole text written to the program's input in one go; None when the
    end marker has not come after `limit` seconds."""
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
    start = end = None
    for raw in process.stdout:
        line = raw.decode(errors="replace")
        # GDB's console puts its prompt before each echo's text.
        line = line.removeprefix("(gdb) ")
        if start is None and line.startswith(start_marker):
            start = time.perf_counter()
        elif start is not None and end is None and line.startswith(end_marker):
            end = time.perf_counter()
    process.wait()
    timer.cancel()
    writer.join()
    if start is None and end is None and process.returncode == -9:
        return None
    if start is None:
        sys.exit(f"{command[0]}: no {start_marker!r} in its output")
    return None if end is None else end - start


def mi_text(count, address, base, exit_line):
    lines = ["1-list-features"]
    lines += [f"-break-insert *0x{base + i:0{address}x}" for i in range(count)]
    lines += ["2-list-features", exit_line]
    return "\n".join(lines) + "\n"


def console_text(count, address, base):
    lines = ["echo start-of-inserts\\n"]
    lines += [f"break *0x{base + i:0{address}x}" for i in range(count)]
    lines += ["echo end-of-inserts\\n", "quit"]
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts", default="10,1000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tavrel", action="append")
    parser.add_argument("--gdb")
    parser.add_argument("--only", choices=["mi", "console"])
    parser.add_argument("--limit", type=float, default=600)
    args = parser.parse_args()
    tavrels = args.tavrel or [os.path.join(root, "build", "tavrel")]
    counts = [int(count) for count in args.counts.split(",")]
    if args.gdb and max(counts) > TWIN_NOPS:
        sys.exit(f"the twin holds {TWIN_NOPS} addresses")
    with tempfile.TemporaryDirectory() as work:
        build = os.path.dirname(os.path.abspath(tavrels[0]))
        examples = os.path.join(root, "examples", "tavrel")

        def run(*command):
            subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)

        run(os.path.join(build, "gorvel"), "-g", os.path.join(examples, "demo.s"))
        run(os.path.join(build, "morkin"), "-g", "demo.o", os.path.join(examples, "count.o"),
            os.path.join(examples, "demo.scm"), os.path.join(examples, "demo.moddesc"))
        demo = os.path.join(work, "demo.elf")
        programs = []
        for tavrel in tavrels:
            mi = [tavrel, "-i", "mi", "--nx", "--disable-web-server", "--silent", demo]
            console = [tavrel, "--nx", "--disable-web-server", demo]
            programs.append((tavrel, mi, console, 4, 0x400, "3-gdb-exit"))
        if args.gdb:
            gdb = shutil.which(args.gdb) or args.gdb
            with open(os.path.join(work, "twin.c"), "w") as source:
                source.write(twin_source(TWIN_NOPS))
            run("gcc", "-O0", "-g", "-o", "twin", "twin.c")
            twin = os.path.join(work, "twin")
            symbols = subprocess.run(["nm", twin], check=True, capture_output=True,
                                     text=True).stdout
            main_address = next(int(line.split()[0], 16) for line in symbols.splitlines()
                                if line.endswith(" T main"))
            # The nops follow main's prologue (push %rbp, mov %rsp,%rbp: 4
            # bytes), one address each.
            programs.append((f"{gdb} (x86 twin)", [gdb, "-i", "mi", "-nx", "-q", twin],
                             [gdb, "-nx", "-q", twin], 1, main_address + 4, "3-gdb-exit"))
        ways = [("mi", "MI, in one write"), ("console", "console, piped")]
        for way, title in ways:
            if args.only and args.only != way:
                continue
            print(title, flush=True)
            times = {}
            for count in counts:
                for name, mi, console, digits, base, exit_line in programs:
                    runs = []
                    for _ in range(args.repeat):
                        home = tempfile.mkdtemp(dir=work)
                        if way == "mi":
                            runs.append(timed_session(mi, home,
                                                      mi_text(count, digits, base, exit_line),
                                                      "1^done", "2^done", args.limit))
                        else:
                            runs.append(timed_session(console, home,
                                                      console_text(count, digits, base),
                                                      "start-of-inserts", "end-of-inserts",
                                                      args.limit))
                        if runs[-1] is None:
                            break
                    times[(name, count)] = None if None in runs else statistics.median(runs)
            for name, *_ in programs:
                base = times[(name, counts[0])]
                figures = []
                for count in counts:
                    took = times[(name, count)]
                    if took is None or base is None:
                        figures.append(f"{count}: over {args.limit:.0f} s")
                        continue
                    per = took / count
                    figures.append(f"{count}: {took * 1000:.0f} ms, {per * 1e6:.0f} us each "
                                   f"({per / (base / counts[0]):.2f})")
                print(f"  {name}: " + ", ".join(figures), flush=True)
            if args.gdb:
                gdb_name = programs[-1][0]
                for name, *_ in programs[:-1]:
                    ratios = ", ".join(
                        f"{count}: {times[(name, count)] / times[(gdb_name, count)]:.2f}"
                        if times[(name, count)] and times[(gdb_name, count)] else
                        f"{count}: -" for count in counts)
                    print(f"  {name} / GDB: {ratios}", flush=True)


if __name__ == "__main__":
    main()
