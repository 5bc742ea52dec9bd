#!/usr/bin/env python3
"""Times morkin linking 1,000, 2,000 and 4,000 generated objects.

Usage: bench/morkin_objects.py [--counts N,N,...] [--runs R] [--debug] [--build DIR]

The module has 16 pages, each a memory of its own with the page checksum.
A frame object per page holds its XROM header, the end of its (empty)
function address table and its tail; the other objects each hold one piece
of a page's code: a local entry, a constant load, a call of the display
routine and a return. The pieces of a page are copies of one object, so
that only 32 sources are assembled; the objects are spread evenly over the
pages. morkin links the frames and the N pieces into the module file and
the ELF executable; the best of R runs (default 3) counts. With --debug the
sources are assembled and linked with debug information (-g). Prints each
count's time and its time per object, which stays about the same when the
link grows linearly.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The module description of the link against gorvel: ports 8 to 15, two banks each.
from morkin_vs_gorvel import description

PAGES = 16


def frame_source(page):
    return "\n".join([
        f"        .section HEAD{page}",
        f"        .con    {page}, 0",
        f"        .section FATEND{page}",
        "        .con    0, 0",
        f"        .section TAIL{page}",
        "        .con    0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4",
    ]) + "\n"


def piece_source(page):
    return "\n".join([
        "ENLCD   .equ    0x07f6",
        f"        .section Code{page}",
        f"piece:  ldi     {page}",
        "        gosub   ENLCD",
        "        rtn",
    ]) + "\n"


def rules():
    memories = "\n".join(
        f"    (memory PAGE{p} (address (#x0 . #xFFF)) (position independent)\n"
        f"            (section (HEAD{p} FATEND{p} #x0) Code{p} (TAIL{p} #xFF4))\n"
        f"            (checksum #xFFF hp41) (fill 0))"
        for p in range(1, PAGES + 1)
    )
    return f"(define memories\n  '(\n{memories}))\n"


def run(command, directory):
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command[:3])} ... failed:\n{done.stderr}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--counts", default="1000,2000,4000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--debug", action="store_true")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    args = parser.parse_args()
    gorvel = os.path.abspath(os.path.join(args.build, "gorvel"))
    morkin = os.path.abspath(os.path.join(args.build, "morkin"))
    counts = [int(count) for count in args.counts.split(",")]
    debug = ["-g"] if args.debug else []

    with tempfile.TemporaryDirectory(prefix="morkin-objects-") as work:
        for page in range(1, PAGES + 1):
            for name, source in ((f"frame{page}", frame_source(page)),
                                 (f"piece{page}", piece_source(page))):
                with open(os.path.join(work, name + ".s"), "w") as out:
                    out.write(source)
                run([gorvel] + debug + [name + ".s"], work)
        with open(os.path.join(work, "pages.scm"), "w") as out:
            out.write(rules())
        with open(os.path.join(work, "module.moddesc"), "w") as out:
            out.write(description(PAGES))
        for count in counts:
            pieces = []
            for k in range(count):
                name = f"p{k}.o"
                shutil.copyfile(os.path.join(work, f"piece{1 + k % PAGES}.o"),
                                os.path.join(work, name))
                pieces.append(name)
            link = [morkin] + debug + [f"frame{p}.o" for p in range(1, PAGES + 1)] + pieces + \
                ["pages.scm", "module.moddesc"]
            best = None
            for _ in range(args.runs):
                start = time.perf_counter()
                run(link, work)
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
            print(f"{count} objects: {best:.3f} s, {1000 * best / count:.3f} ms per object")


if __name__ == "__main__":
    main()
