#!/usr/bin/env python3
"""Times morkin linking a generated module against gorvel assembling it.

Usage: bench/morkin_vs_gorvel.py [--pages P] [--functions F] [--runs R]
                                 [--build DIR] [--list]

The module has P pages (default 16) and F machine-code functions in all
(default 4,000, spread evenly over the pages). Each page is one source: its
XROM header, a function address table with an entry per function, the
table's end, the functions (each with its name below the entry point, a
constant load, a call of the display routine and a relative call of the
function before it, so that every function takes relocations) and the
page's tail up to the checksum word. The
rules file gives each page a memory of its own with the page checksum; the
module description puts the pages into ports 8 to 15, two banks each,
the banks of one port a bank group of their own.

gorvel assembles the P sources one after the other; morkin links the P
objects into the module file and the ELF executable (with --list also the
list file). The best of R runs (default 3) counts. Prints both times and
their ratio.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def page_source(page, functions):
    lines = [
        f"; Page {page} of the generated module.",
        "ENLCD   .equ    0x07f6",
        f"        .section HEAD{page}",
        f"        .con    {page}",
        f"        .con    {functions}",
        f"        .section FAT{page}",
    ]
    lines += [f"        .fat    f{k}" for k in range(functions)]
    lines += [f"        .section FATEND{page}", "        .con    0, 0", f"        .section Code{page}"]
    for k in range(functions):
        lines += [
            f'        .name   "A{page:02d}{k:03d}"',
            f"f{k}:     ldi     {k & 0x3FF}",
            "        gosub   ENLCD",
        ]
        if k > 0:
            lines.append(f"        rxq     f{k - 1}")
        lines.append("        rtn")
    lines += [
        f"        .section TAIL{page}",
        "        .con    0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4",
    ]
    return "\n".join(lines) + "\n"


def rules(pages):
    memories = "\n".join(
        f"    (memory PAGE{p} (address (#x0 . #xFFF)) (position independent)\n"
        f"            (section (HEAD{p} FAT{p} FATEND{p} #x0) Code{p} (TAIL{p} #xFF4))\n"
        f"            (checksum #xFFF hp41) (fill 0))"
        for p in range(1, pages + 1)
    )
    return f"(define memories\n  '(\n{memories}))\n"


def description(pages):
    head = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<ModFile FileFormat="MOD1" Title="Generated" Version="1A" PartNumber="" Author="" '
        'Copyright="" License="" Comments="" Category="2" Hardware="0" MemoryModules="0" '
        'XMemoryModules="0">\n'
    )
    body = "".join(
        f'  <Page Name="PAGE{p}" Identity="" Page="{8 + (p - 1) // 2}" PageGroup="0" '
        f'Bank="{1 + (p - 1) % 2}" BankGroup="{1 + (p - 1) // 2}" RAM="0" WriteProtect="0" FAT="1"/>\n'
        for p in range(1, pages + 1)
    )
    return head + body + "</ModFile>\n"


def timed(commands, directory):
    """Seconds the commands take, run one after the other."""
    start = time.perf_counter()
    for command in commands:
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed:\n{done.stderr}")
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=16)
    parser.add_argument("--functions", type=int, default=4000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--list", action="store_true", help="morkin also writes the list file")
    args = parser.parse_args()
    if not 1 <= args.pages <= 16:
        sys.exit("--pages: 1 to 16 (the XROM numbers and the ports' banks)")
    gorvel = os.path.abspath(os.path.join(args.build, "gorvel"))
    morkin = os.path.abspath(os.path.join(args.build, "morkin"))
    per_page = [args.functions // args.pages + (1 if p < args.functions % args.pages else 0)
                for p in range(args.pages)]

    with tempfile.TemporaryDirectory(prefix="morkin-bench-") as work:
        sources = []
        for page, functions in enumerate(per_page, start=1):
            name = f"page{page}.s"
            with open(os.path.join(work, name), "w") as out:
                out.write(page_source(page, functions))
            sources.append(name)
        with open(os.path.join(work, "pages.scm"), "w") as out:
            out.write(rules(args.pages))
        with open(os.path.join(work, "module.moddesc"), "w") as out:
            out.write(description(args.pages))
        assemble = [[gorvel, source] for source in sources]
        link = [[morkin] + (["-l"] if args.list else []) +
                [s.replace(".s", ".o") for s in sources] + ["pages.scm", "module.moddesc"]]
        gorvel_time = min(timed(assemble, work) for _ in range(args.runs))
        morkin_time = min(timed(link, work) for _ in range(args.runs))
        size = os.path.getsize(os.path.join(work, "module.mod"))

    print(f"{args.pages} pages, {args.functions} functions, module file {size} bytes")
    print(f"gorvel (assembling {args.pages} sources): {gorvel_time:.3f} s")
    print(f"morkin (linking{' with the list file' if args.list else ''}): {morkin_time:.3f} s")
    print(f"morkin / gorvel: {morkin_time / gorvel_time:.2f}")


if __name__ == "__main__":
    main()
