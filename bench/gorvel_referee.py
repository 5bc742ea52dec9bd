#!/usr/bin/env python3
"""Compares what two gorvel builds write, byte for byte.

Usage: bench/gorvel_referee.py --reference PATH [--gorvel PATH] [--mutants N] [--jobs J]

Assembles every assembly source of the repository (tests/, examples/ and the
fuzz corpus), a generated source of the speed benchmark, the faulty lines
below and N mutants of each source (a character deleted, doubled or replaced,
chosen by a fixed seed) with both programs, each once without and once with
a listing (and once with debug information), from one path and in one
directory per source so that the paths an object records agree. Object, listing, standard error and exit status must be equal.
Prints each difference and ends with status 1 when there is any.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gorvel_vs_peers  # noqa: E402

# Lines that each provoke a message of the operand, expression or directive
# grammar, assembled one source each.
FAULTY_LINES = [
    "\tldi\t(3",
    "\tldi\t3 +",
    "\tldi\t3 ) 4",
    "\tldi\t'",
    "\tldi\t0x",
    "\tldi\t0b102",
    "\tldi\t1 << << 2",
    "\tldi\t~",
    "\tldi\t-(-(-",
    "\tldi\tundefined_name",
    "\tldi\t1/0",
    "\tldi\t5000",
    "\tc=c+1\tq",
    "\tc=c+1\t",
    "\tc=c+1\tx,",
    "\tgoto",
    "\tgoto\t1 2",
    "\tgonc\tfar_away",
    "\t.con\t1,,2",
    "\t.con\t",
    "\t.con\t1,",
    "\t.equ\t3",
    "x\t.equ",
    "x\t.equ\t1 +",
    "\t.section",
    "\t.section\tcode,",
    "\t.section\tcode, nonsense",
    "\t.public\t",
    "\t.public\ta,",
    "\t.extern\t1",
    "\t.macro",
    "m\t.macro\tr\n\t\\r=0\tx",
    "\t.endm",
    "\t.nothing",
    "\tfoo",
    "\tfoo\tbar, baz",
    "lab:\tlab:\tnop",
    "1abc:\tnop",
    "\tnop\tx",
    '\t.ascii\t"unclosed',
    '\t.ascii\t"a\\q"',
    "\t.fillto\t",
    "\tldi\t\"x\"",
    "\tread\t16",
    "\twrite\t-1",
    "\t?s=1\t",
    "\tst=0\t14",
    "\tpt=\t",
    "\tselp\t9",
    "\t.con\t1 ? 2",
    "\t.con\t(1 ? 2 : 3",
    "\tldi\t1 == == 2",
    "\tldi\t\t\t\t(\t\t(",
    "#line 7 \"other.s\"\n\tfoo\n\tldi\t(",
]


def sources(root):
    """(name, text) of every source the referee assembles, mutants aside."""
    found = []
    for top in ("tests", "examples"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(".s"):
                    path = os.path.join(directory, name)
                    with open(path, "rb") as f:
                        found.append((os.path.relpath(path, root), f.read()))
    found.sort()
    main, inc = gorvel_vs_peers.nut_source(2000, 100)
    generated = "\n".join(main).replace('#include "inc.s"', "\n".join(inc)) + "\n"
    found.append(("generated benchmark source", generated.encode()))
    for i, line in enumerate(FAULTY_LINES):
        found.append((f"faulty line {i}", ("\tnop\n" + line + "\n\trtn\n").encode()))
    return found


def mutants(name, text, count, rng):
    out = []
    for k in range(count):
        if not text:
            break
        at = rng.randrange(len(text))
        kind = rng.randrange(3)
        if kind == 0:
            changed = text[:at] + text[at + 1:]
        elif kind == 1:
            changed = text[:at] + text[at:at + 1] + text[at:]
        else:
            changed = text[:at] + bytes([rng.choice(b"(),;:$x0\\\"' \t\n+-*")]) + text[at + 1:]
        out.append((f"{name}, mutant {k} ({kind} at {at})", changed))
    return out


MODES = [[], ["-l", "--no-list-header"], ["-g", "-l", "--no-list-header"]]


def run(program, work, text, mode):
    """What one run leaves: status, standard error and the files written."""
    if os.path.exists(work):
        shutil.rmtree(work)
    os.mkdir(work)
    with open(os.path.join(work, "prog.s"), "wb") as f:
        f.write(text)
    try:
        done = subprocess.run([program] + mode + ["prog.s"], cwd=work, capture_output=True,
                              timeout=120)
        status, err = done.returncode, done.stderr
    except subprocess.TimeoutExpired:
        status, err = "timeout", b""
    outputs = {}
    for name in sorted(os.listdir(work)):
        if name != "prog.s":
            with open(os.path.join(work, name), "rb") as f:
                outputs[name] = f.read()
    return status, err, outputs


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True)
    parser.add_argument("--gorvel", default=os.path.join(root, "build", "gorvel"))
    parser.add_argument("--mutants", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    reference = os.path.abspath(args.reference)
    candidate = os.path.abspath(args.gorvel)

    rng = random.Random(54)
    cases = []
    for name, text in sources(root):
        cases.append((name, text))
        cases.extend(mutants(name, text, args.mutants, rng))

    scratch = tempfile.mkdtemp(prefix="gorvel-referee-")
    # Each program runs from one path, in one directory per case: the paths
    # an object records (the compile directory, the include directories
    # beside the program) then agree.
    program = os.path.join(scratch, "bin", "gorvel")
    os.mkdir(os.path.dirname(program))

    def outcomes(index):
        work = os.path.join(scratch, f"unit{index}")
        results = [run(program, work, cases[index][1], mode) for mode in MODES]
        shutil.rmtree(work, ignore_errors=True)
        return results

    def run_all(source_program):
        shutil.copy2(source_program, program)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            return list(pool.map(outcomes, range(len(cases))))

    try:
        expected_all = run_all(reference)
        actual_all = run_all(candidate)
    finally:
        shutil.rmtree(scratch)
    differences = 0
    runs = len(cases) * len(MODES)
    for (name, _), expected_runs, actual_runs in zip(cases, expected_all, actual_all):
        for mode, expected, actual in zip(MODES, expected_runs, actual_runs):
            if expected == actual:
                continue
            differences += 1
            print(f"DIFFERENT: {name} with {' '.join(mode) or 'no options'}")
            for what, e, a in zip(("status", "stderr", "outputs"), expected, actual):
                if e != a:
                    print(f"  {what}:\n    reference: {str(e)[:600]}\n    candidate: {str(a)[:600]}")
    print(f"{len(cases)} sources, {runs} runs, {differences} different")
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
