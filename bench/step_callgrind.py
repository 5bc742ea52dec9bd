#!/usr/bin/env python3
"""Counts the instructions tavrel spends on its steps and runs under
callgrind, beside other builds, so that a change to the stepping code can be
judged beside the last build on a loaded machine: each figure is the count
of a session less that of the same session without the step, in millions.

Usage: bench/step_callgrind.py [--repeat R] [--only TEXT ...] --tavrel PATH ...

The sessions (`--batch --nx --disable-web-server`, each with its -e lines):
- `stepi 20000` in the demo's LOOP (the demo built as docs/tavrel.md shows);
- 200 `continue`s from bump to bump in the demo;
- a `step` from a line row over a call of `spin`, a routine without line
  rows whose loops take some 30,000 instructions, each a single step until
  the call's activation comes back (bench/step_breakpoints.py's caller.elf);
- a `next` over the same call, run in slices under the return watch;
- a `next` over `gosub wait`, whose count down takes some 2,100
  instructions;
- a `next` over a call of a routine that keeps its return address in A
  through the same 30,000 instructions of loops and jumps back by it, so
  that the watch follows the registers all the way.
The programs are built with the gorvel and morkin beside the first tavrel.
With R repeats each figure is the median.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import step_breakpoints  # noqa: E402  (the programs it times)

# spin's loops in a routine that keeps its return address in A meanwhile.
KEEPER = """        .public keep
        .section xcode
keep:   c=stk
        a=c     w
        ldi     20
        bcex    x
OUTER:  ldi     500
INNER:  c=c-1   x
        ?c#0    x
        goc     INNER
        bcex    x
        c=c-1   x
        bcex    x
        c=b     x
        ?c#0    x
        goc     OUTER
        c=a     w
        gotoc
"""

KEEPER_CALLER = "        .public main\n        .extern keep\n" + step_breakpoints.MAIN.replace(
    "spin", "keep")


def instructions(tavrel, work, program, lines):
    """The instructions callgrind counts for the batch session."""
    out = os.path.join(work, "callgrind.out")
    args = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, tavrel, "--batch",
            "--nx", "--disable-web-server"]
    for line in lines:
        args += ["-e", line]
    args.append(program)
    env = dict(os.environ, HOME=work)
    subprocess.run(args, cwd=work, env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out) as counts:
        for line in counts:
            found = re.match(r"^(?:summary|totals): (\d+)", line)
            if found:
                return int(found.group(1))
    raise RuntimeError("callgrind counted nothing")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tavrel", action="append", required=True)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--only", action="append", default=[])
    args = parser.parse_args()
    args.tavrel = [os.path.abspath(tavrel) for tavrel in args.tavrel]
    root = os.path.dirname(HERE)
    examples = os.path.join(root, "examples", "tavrel")
    build = os.path.dirname(os.path.abspath(args.tavrel[0]))
    layout = [os.path.join(examples, "demo.scm"), os.path.join(examples, "demo.moddesc")]
    with tempfile.TemporaryDirectory() as work:
        def run(*command):
            subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)

        def write(name, text):
            with open(os.path.join(work, name), "w") as source:
                source.write(text)

        run(os.path.join(build, "gorvel"), "-g", os.path.join(examples, "demo.s"))
        run(os.path.join(build, "morkin"), "-g", "demo.o", os.path.join(examples, "count.o"),
            *layout)
        for name, text in (("caller.s", step_breakpoints.LINED_CALLER),
                           ("called.s", step_breakpoints.SPIN_CALLED),
                           ("called.scm", step_breakpoints.CALLED_LAYOUT),
                           ("call.s", step_breakpoints.CALL_PROGRAM), ("kcaller.s", KEEPER_CALLER),
                           ("keep.s", KEEPER)):
            write(name, text)
        run(os.path.join(build, "gorvel"), "-g", "caller.s")
        run(os.path.join(build, "gorvel"), "called.s")
        run(os.path.join(build, "morkin"), "-g", "-o", "caller.elf", "caller.o", "called.o",
            "called.scm", layout[1])
        run(os.path.join(build, "gorvel"), "-g", "call.s")
        run(os.path.join(build, "morkin"), "-g", "-o", "call.elf", "call.o", *layout)
        run(os.path.join(build, "gorvel"), "-g", "kcaller.s")
        run(os.path.join(build, "gorvel"), "keep.s")
        run(os.path.join(build, "morkin"), "-g", "-o", "keeper.elf", "kcaller.o", "keep.o",
            "called.scm", layout[1])
        demo = os.path.join(work, "demo.elf")
        cases = [
            ("stepi 20000 in LOOP", demo, ["break LOOP", "run", "delete"], ["stepi 20000"]),
            ("200 continues from bump", demo, ["break bump", "run"], ["continue"] * 200),
            ("step over the call of spin", os.path.join(work, "caller.elf"), ["break main", "run"],
             ["step"]),
            ("next over the call of spin", os.path.join(work, "caller.elf"), ["break main", "run"],
             ["next"]),
            ("next over gosub wait", os.path.join(work, "call.elf"), ["break main", "run"],
             ["next"]),
            ("next over a call that keeps its return address in A", os.path.join(
                work, "keeper.elf"), ["break main", "run"], ["next"]),
        ]
        for name, program, setup, measured in cases:
            if args.only and not any(text in name for text in args.only):
                continue
            figures = []
            for tavrel in args.tavrel:
                counts = [
                    instructions(tavrel, work, program, setup + measured) -
                    instructions(tavrel, work, program, setup) for _ in range(args.repeat)
                ]
                figures.append(statistics.median(counts) / 1e6)
            shown = " / ".join(f"{figure:.2f}" for figure in figures)
            ratio = f" ({figures[0] / figures[1]:.3f})" if len(figures) > 1 and figures[1] else ""
            print(f"{name}: {shown} million{ratio}", flush=True)


if __name__ == "__main__":
    main()
