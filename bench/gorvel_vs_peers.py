#!/usr/bin/env python3
"""Times gorvel against GNU as and gpasm on sources of the same line count.

Usage: bench/gorvel_vs_peers.py [--lines N] [--runs R] [--gorvel PATH]

Each source has N lines in all (default 50,000), counting its macro
definition and the file it includes: labels, local labels, instructions with
register or field operands and with expression operands, a macro used in
every block, data words and equates, with a new section every 1,000 blocks. Every assembler writes its object and a
listing (gpasm always writes one). The best of R runs (default 3) counts.
Prints the lines per second of each assembler and gorvel's ratio to each.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Every this many blocks the code goes on in a new section: the Nut's
# address space holds 64K words, fewer than 200,000 lines make.
SECTION_BLOCKS = 1000


def padded(head, block, tail, total, include_lines):
    """head + blocks + tail, padded with comment lines to `total` lines."""
    lines = list(head)
    i = 0
    while len(lines) + len(block(i)) + len(tail) + include_lines <= total:
        lines.extend(block(i))
        i += 1
    while len(lines) + len(tail) + include_lines < total:
        lines.append(";")
    return lines + list(tail)


def nut_source(total, include_lines):
    head = [
        "twice   .macro  r",
        "        \\r=c+1  x",
        "        \\r=c+1  x",
        "        .endm",
        '#include "inc.s"',
    ]

    def block(i):
        section = [f"        .section code{i // SECTION_BLOCKS}"] if i % SECTION_BLOCKS == 0 else []
        return section + [
            f"b{i}:    a=0     x",
            f"        ldi     ({i} & 63) * 4 + 1",
            f"l{i}$:   c=c-1   x",
            f"        gonc    l{i}$",
            "        twice   c",
            f"        .con    {i} & 0x3ff, b{i}",
            "        a=a+c   x",
            "        c=a     m",
            f"        goto    b{i}",
            "        rtn",
        ]

    main = padded(head, block, [], total, include_lines)
    inc = [f"k{j}     .equ    {j} * 2" for j in range(include_lines)]
    return main, inc


def gas_source(total, include_lines):
    head = [
        ".macro twice r",
        "    addl $1, \\r",
        "    addl $1, \\r",
        ".endm",
        '.include "inc.s"',
        ".text",
    ]

    def block(i):
        section = [f'.section .text.{i // SECTION_BLOCKS}, "ax"'] if i % SECTION_BLOCKS == 0 else []
        return section + [
            f"b{i}:",
            f"    movl $({i} & 63) * 4 + 1, %eax",
            "1:  subl $1, %ecx",
            "    jnz 1b",
            "    twice %ecx",
            f"    .long {i} & 0x3ff, b{i}",
            "    addl %ecx, %eax",
            "    movl %eax, %edx",
            f"    jmp b{i}",
            "    ret",
        ]

    main = padded(head, block, [], total, include_lines)
    inc = [f".equ k{j}, {j} * 2" for j in range(include_lines)]
    return main, inc


def gpasm_source(total, include_lines):
    head = [
        "\tlist p=18f452",
        "twice macro r",
        "\tincf r, 1",
        "\tincf r, 1",
        "\tendm",
        '#include "inc.inc"',
        "\tcode",
    ]

    def block(i):
        section = [f"sec{i // SECTION_BLOCKS}\tcode"] if i % SECTION_BLOCKS == 0 else []
        return section + [
            f"b{i}",
            f"\tmovlw (({i} & 63) * 4 + 1) & 0xff",
            f"l{i}\tdecf 0x10, 1",
            f"\tbnz l{i}",
            "\ttwice 0x10",
            f"\tdw {i} & 0x3ff, b{i}",
            "\taddwf 0x10, 0",
            "\tmovwf 0x11, 0",
            f"\tbra b{i}",
            "\treturn",
        ]

    main = padded(head, block, ["\tend"], total, include_lines)
    inc = [f"k{j} equ {j} * 2" for j in range(include_lines)]
    return main, inc


def write(path, lines):
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def best_time(command, cwd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{' '.join(command)} failed in {cwd}:\n{done.stderr[:2000]}")
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=50000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--gorvel", default=os.path.join(root, "build", "gorvel"))
    args = parser.parse_args()
    include_lines = args.lines // 20

    for tool in ("as", "gpasm"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed (scripts/install-deps installs binutils and gputils)")
    work = tempfile.mkdtemp(prefix="gorvel-bench-")
    try:
        cases = [
            ("gorvel", nut_source, "prog.s", "inc.s", [args.gorvel, "-l", "prog.s"]),
            ("GNU as", gas_source, "prog.s", "inc.s", ["as", "-al=prog.lst", "-o", "prog.o", "prog.s"]),
            ("gpasm", gpasm_source, "prog.asm", "inc.inc", ["gpasm", "-c", "prog.asm"]),
        ]
        rates = {}
        for name, generate, source, include, command in cases:
            directory = os.path.join(work, name.replace(" ", "_"))
            os.mkdir(directory)
            main_lines, inc_lines = generate(args.lines, include_lines)
            write(os.path.join(directory, source), main_lines)
            write(os.path.join(directory, include), inc_lines)
            count = len(main_lines) + len(inc_lines)
            seconds = best_time(command, directory, args.runs)
            rates[name] = count / seconds
            print(f"{name:7s} {count} lines in {seconds:.3f} s: {rates[name]:,.0f} lines/s")
        for peer in ("GNU as", "gpasm"):
            print(f"gorvel / {peer}: {rates['gorvel'] / rates[peer]:.2f}")
        slower = min(rates["GNU as"], rates["gpasm"])
        print(f"gorvel / slower peer: {rates['gorvel'] / slower:.2f} (goal: at least 1)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
