#!/usr/bin/env python3
"""Counts, under callgrind, the instructions of tavrel's single steps and
continues while a script's notifications wait uncollected, and prints what
one costs late in the session over what it costs early: about 1 for a stop
whose cost does not grow with what waits.

Usage: bench/uncollected_notifications.py [--steps A,B,C] [--only stepi|continue]
                                         [--tavrel PATH ...]

Each session (the demo built as docs/tavrel.md shows, with the gorvel and
morkin beside the first tavrel) runs `-e 'break bump' -e run`, then
`source enable.lua` (a script whose only line is
`db:enableNotifications(true)`: it never collects, and every stop after it
leaves its running and stopped records in the script's list) or nothing,
then N `-e stepi` lines, or N `-e continue` lines (bump to bump, paced as
the calculator runs). One's cost is the difference of the instructions of
the sessions of B and A over B - A (early) and of C and B over C - B
(late); the figures are instructions a step or continue, with and without
the subscription, and the ratio late / early. With several `--tavrel`,
each is counted in turn in the same run.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

ENABLE = 'local db = require "db"\ndb:enableNotifications(true)\n'


def instructions(tavrel, work, command, steps, subscribed):
    lines = ["break bump", "run"]
    if subscribed:
        lines.append("source enable.lua")
    lines += [command] * steps
    command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", tavrel,
               "--batch", "--nx", "--disable-web-server"]
    for line in lines:
        command += ["-e", line]
    command.append("demo.elf")
    home = tempfile.mkdtemp(dir=work)
    done = subprocess.run(command, cwd=work, env=dict(os.environ, HOME=home),
                          capture_output=True, text=True, timeout=3600)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or not found:
        sys.exit(f"{tavrel}: session of {steps} {command} failed:\n{done.stderr[-2000:]}")
    return int(found.group(1))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--steps", default="200,400,800")
    parser.add_argument("--only", choices=("stepi", "continue"))
    parser.add_argument("--tavrel", action="append")
    args = parser.parse_args()
    tavrels = [os.path.abspath(path) for path in args.tavrel or [os.path.join(root, "build", "tavrel")]]
    first, middle, last = (int(count) for count in args.steps.split(","))
    with tempfile.TemporaryDirectory() as work:
        build = os.path.dirname(os.path.abspath(tavrels[0]))
        examples = os.path.join(root, "examples", "tavrel")

        def run(*command):
            subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)

        run(os.path.join(build, "gorvel"), "-g", os.path.join(examples, "demo.s"))
        run(os.path.join(build, "morkin"), "-g", "demo.o", os.path.join(examples, "count.o"),
            os.path.join(examples, "demo.scm"), os.path.join(examples, "demo.moddesc"))
        with open(os.path.join(work, "enable.lua"), "w") as script:
            script.write(ENABLE)
        for command in [args.only] if args.only else ["stepi", "continue"]:
            print(f"instructions a {command}, {first} to {middle} (early) and {middle} to"
                  f" {last} (late)")
            for tavrel in tavrels:
                for subscribed in (False, True):
                    counts = [instructions(tavrel, work, command, steps, subscribed)
                              for steps in (first, middle, last)]
                    early = (counts[1] - counts[0]) / (middle - first)
                    late = (counts[2] - counts[1]) / (last - middle)
                    what = "uncollected" if subscribed else "no script  "
                    print(f"{tavrel}: {what} early {early:12,.0f}  late {late:12,.0f}"
                          f"  late/early {late / early:.2f}", flush=True)


if __name__ == "__main__":
    main()
