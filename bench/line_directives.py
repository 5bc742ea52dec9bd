#!/usr/bin/env python3
"""Times gorvel and quenlo on sources full of line directives, at two sizes.

Usage: bench/line_directives.py [--repeats N] [--factor F] [--runs R]
                                [--gorvel PATH] [--quenlo PATH]

Each source repeats a block N and F * N times (defaults 2,000 and 4), once
as the main file and once as a file that the main file includes. gorvel's
block has six lines: an instruction, then in a group that -DX takes a
continued macro definition and a line directive:

     nop
    #ifdef X
    #define Mi \\
     nop
    #line K
    #endif

quenlo's block gives a line of another file to a comment line, which
stands for a step (one program holds some hundreds of steps, the blocks
thousands):

    #line K "genJ.rpn"
    ; step i

Each line takes its place from the preprocessor's own locations, and each
directive's marker its number from where the directive ends, so the time
grows with the number of lines alone, in a main file and in an included one
alike. The best of R runs (default 3) counts. Prints the times and, for each
program and file, the ratio of the two sizes' times, which is F for a cost
that is linear in the file's lines.
"""

import argparse
import os
import shutil
import tempfile

from gorvel_vs_peers import best_time


def gorvel_blocks(repeats):
    lines = []
    for i in range(repeats):
        lines += [" nop", "#ifdef X", f"#define M{i} \\", " nop", f"#line {10 * i + 1000}", "#endif"]
    return "\n".join(lines) + "\n"


def quenlo_blocks(repeats):
    return "".join(f'#line {100 + 3 * i} "gen{i % 7}.rpn"\n; step {i}\n' for i in range(repeats))


# Per program: its block's lines, the block text, the main file and its
# frame (the text around the blocks, or around the #include), and the
# arguments before the source.
PROGRAMS = {
    "gorvel": (6, gorvel_blocks, "prog.s", "", "", ["-DX"]),
    "quenlo": (2, quenlo_blocks, "prog.rpn", 'LBL "A"\n', "CLX\nEND\n", []),
}


def write(path, text):
    with open(path, "w") as out:
        out.write(text)


def time_program(name, program, work, sizes, runs):
    block_lines, blocks, main, before, after, options = PROGRAMS[name]
    ratios = []
    for where in ("main file", "included file"):
        times = []
        for repeats in sizes:
            text = blocks(repeats)
            if where == "main file":
                write(os.path.join(work, main), before + text + after)
            else:
                included = "gen" + os.path.splitext(main)[1]
                write(os.path.join(work, included), text)
                write(os.path.join(work, main), f'{before}#include "{included}"\n{after}')
            seconds = best_time([program] + options + [main], work, runs)
            times.append(seconds)
            print(f"{name}, {where}: {repeats} blocks ({block_lines * repeats} lines): "
                  f"{seconds:.3f} s")
        ratios.append((where, times[1] / times[0]))
    return ratios


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=2000)
    parser.add_argument("--factor", type=int, default=4)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--gorvel", default=os.path.join(root, "build", "gorvel"))
    parser.add_argument("--quenlo", default=os.path.join(root, "build", "quenlo"))
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="line-directives-bench-")
    try:
        sizes = (args.repeats, args.repeats * args.factor)
        for name in PROGRAMS:
            ratios = time_program(name, getattr(args, name), work, sizes, args.runs)
            print(f"{name}: ratio of the times "
                  + ", ".join(f"{where} {ratio:.2f}" for where, ratio in ratios)
                  + f" (lines: {args.factor})")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
