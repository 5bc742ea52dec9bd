#!/usr/bin/env python3
"""Times tavrel's `print`, which records each value in the value history,
beside `output`, which records none, at two lengths of the history.

Usage: bench/print_history.py [--sizes A,B] [--lines K] [--tavrel PATH]

One piped console session fills the history with `print 1` lines up to
each size H (defaults 1,000 and 20,000) and there runs K more `print 1`
lines (default 2,000), then K `output 1` lines, each group between two
`echo` markers. The time from one marker's line on standard output to the
next, divided by K, is the time of one `print` and of one `output` with
about H values in the history. Prints both per size, the ratio of `print`
to `output` at each size and the ratio of `print` at the larger size to
`print` at the smaller, which is 1 for a `print` whose cost does not grow
with the history.
"""

import argparse
import os
import subprocess
import tempfile
import threading
import time


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000,20000")
    parser.add_argument("--lines", type=int, default=2000)
    parser.add_argument("--tavrel", default=os.path.join(root, "build", "tavrel"))
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")]
    extra = args.lines
    lines = []
    recorded = 0
    for index, size in enumerate(sizes):
        lines += ["print 1"] * max(size - recorded, 0)
        recorded = max(size, recorded)
        lines += [f"echo MARK{index}A\\n"] + ["print 1"] * extra
        lines += [f"echo MARK{index}B\\n"] + ["output 1"] * extra + [f"echo \\nMARK{index}C\\n"]
        recorded += extra
    text = "".join(line + "\n" for line in lines) + "quit\n"
    seen = {}
    with tempfile.TemporaryDirectory() as home:
        process = subprocess.Popen([args.tavrel, "--nx", "--disable-web-server"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=home))
        writer = threading.Thread(target=lambda: (process.stdin.write(text.encode()),
                                                  process.stdin.close()))
        writer.start()
        for raw in process.stdout:
            line = raw.decode(errors="replace").strip()
            if line.startswith("MARK"):
                seen[line] = time.perf_counter()
        writer.join()
        process.wait()
    per_print = {}
    for index, size in enumerate(sizes):
        a, b, c = (seen[f"MARK{index}{mark}"] for mark in "ABC")
        print_us = (b - a) / extra * 1e6
        output_us = (c - b) / extra * 1e6
        per_print[size] = print_us
        print(f"history {size:>6}: print {print_us:8.1f} us, output {output_us:8.1f} us, "
              f"print/output {print_us / output_us:5.2f}")
    first, last = sizes[0], sizes[-1]
    print(f"print at {last} / print at {first}: {per_print[last] / per_print[first]:.2f}")


if __name__ == "__main__":
    main()
