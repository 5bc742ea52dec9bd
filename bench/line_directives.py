#!/usr/bin/env python3
"""Times gorvel on sources full of line directives, at two sizes.

Usage: bench/line_directives.py [--repeats N] [--factor F] [--runs R] [--gorvel PATH]

Each source repeats a block of six lines N and F * N times (defaults 2,000
and 4): an instruction, then in a group that -DX takes a continued macro
definition and a line directive:

     nop
    #ifdef X
    #define Mi \\
     nop
    #line K
    #endif

Each line takes its place from the preprocessor's own locations, and each
directive's marker its number from where the directive ends, so the time
grows with the number of lines alone. The best of R runs (default 3)
counts. Prints both times and their ratio, which is F for a cost that is
linear in the file's lines.
"""

import argparse
import os
import shutil
import tempfile

from gorvel_vs_peers import best_time


def source(repeats):
    lines = []
    for i in range(repeats):
        lines += [" nop", "#ifdef X", f"#define M{i} \\", " nop", f"#line {10 * i + 1000}", "#endif"]
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=2000)
    parser.add_argument("--factor", type=int, default=4)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--gorvel", default=os.path.join(root, "build", "gorvel"))
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="line-directives-bench-")
    try:
        times = []
        for repeats in (args.repeats, args.repeats * args.factor):
            with open(os.path.join(work, "prog.s"), "w") as out:
                out.write(source(repeats))
            seconds = best_time([args.gorvel, "-DX", "prog.s"], work, args.runs)
            times.append(seconds)
            print(f"{repeats} blocks ({6 * repeats} lines): {seconds:.3f} s")
        print(f"ratio of the times: {times[1] / times[0]:.2f} (lines: {args.factor})")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
