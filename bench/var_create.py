#!/usr/bin/env python3
"""Times a run of `-var-create` lines in tavrel's machine interface beside
GDB's, at two sizes of the variable-object table.

Usage: bench/var_create.py [--sizes A,B] [--tavrel PATH] [--gdb PATH]

Each debugger runs its program to a breakpoint at `bump` (tavrel the
demo's demo.elf, built as docs/tavrel.md shows with the gorvel and morkin
beside tavrel, GDB a C program of the same shape built with gcc -g), then
takes N lines `-var-create vI * count+I` written in one go between two
`-list-features` markers; the time from the first marker's answer to the
second's is the time of N creates. Prints it for each size N (defaults
1,000 and 4,000) and, for each debugger, the ratio of the larger size's time
to the smaller's: the size ratio for a create whose cost does not grow with
the table, its square for one that copies the table.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

C_PROGRAM = """unsigned char count;
void bump(void) { count++; }
int main(void) { for (;;) bump(); }
"""


def timed_creates(command, home, creates):
    """Seconds from the first marker's answer to the second's."""
    head = "1-break-insert bump\n2-exec-run\n"
    body = "100-list-features\n"
    body += "".join(f"-var-create v{i} * count+{i}\n" for i in range(creates))
    body += "200-list-features\n999-gdb-exit\n"
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=home))
    stopped = threading.Event()

    def write():
        process.stdin.write(head.encode())
        process.stdin.flush()
        stopped.wait(30)
        process.stdin.write(body.encode())
        process.stdin.close()

    writer = threading.Thread(target=write)
    writer.start()
    seen = {}
    for raw in process.stdout:
        line = raw.decode(errors="replace")
        if line.startswith("*stopped"):
            stopped.set()
        for token in ("100", "200"):
            if line.startswith(token + "^done"):
                seen[token] = time.perf_counter()
    writer.join()
    process.wait()
    if "100" not in seen or "200" not in seen:
        sys.exit(f"{command[0]}: the markers were not answered")
    return seen["200"] - seen["100"]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000,4000")
    parser.add_argument("--tavrel", default=os.path.join(root, "build", "tavrel"))
    parser.add_argument("--gdb", default=shutil.which("gdb") or "gdb")
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")]
    with tempfile.TemporaryDirectory() as work:
        build = os.path.dirname(os.path.abspath(args.tavrel))
        examples = os.path.join(root, "examples", "tavrel")
        subprocess.run([os.path.join(build, "gorvel"), "-g", os.path.join(examples, "demo.s")],
                       cwd=work, check=True)
        subprocess.run([os.path.join(build, "morkin"), "-g", "demo.o"] +
                       [os.path.join(examples, name)
                        for name in ("count.o", "demo.scm", "demo.moddesc")],
                       cwd=work, check=True)
        demo = os.path.join(work, "demo.elf")
        source = os.path.join(work, "count.c")
        with open(source, "w") as file:
            file.write(C_PROGRAM)
        program = os.path.join(work, "count")
        subprocess.run(["gcc", "-g", "-O0", "-o", program, source], check=True)
        peers = {
            "tavrel": [args.tavrel, "-i", "mi", "--nx", "--disable-web-server", "--silent", demo],
            "gdb": [args.gdb, "-i", "mi", "--nx", "-q", program],
        }
        times = {name: {} for name in peers}
        for size in sizes:
            for name, command in peers.items():
                times[name][size] = timed_creates(command, work, size)
                print(f"{name:>6}: {size:>6} creates {times[name][size] * 1e3:9.1f} ms")
        first, last = sizes[0], sizes[-1]
        for name in peers:
            print(f"{name:>6}: {last} creates / {first} creates: "
                  f"{times[name][last] / times[name][first]:.2f}")


if __name__ == "__main__":
    main()
