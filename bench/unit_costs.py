#!/usr/bin/env python3
"""What each source of the costly batches costs to compile alone.

Reads a built tree's Ninja log, takes the batches (cmake/UnityBuild.cmake)
whose compile took at least --min seconds, compiles each of their sources
alone with the batch's command (no compiler cache, under GNU time) and prints
one line per source: its CPU seconds (user and system), its peak memory in MB
and its path below the checkout, the costliest first. A source that costs
much alone and shares little with the others of its batch (the batch costs
about the sum of its sources alone) goes into cmake/UnityCosts.cmake.

    bench/unit_costs.py BUILD_DIR [--min SECONDS] [--jobs N]
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import tempfile


def slow_outputs(build, minimum):
    """The outputs of the steps of the last build that took `minimum` s or more."""
    slow = set()
    with open(os.path.join(build, ".ninja_log")) as log:
        for line in log:
            if line.startswith("#"):
                continue
            start, end, _, output, _ = line.rstrip("\n").split("\t")
            if (int(end) - int(start)) / 1000 >= minimum:
                slow.add(output)
    return slow


def member_commands(build, slow, scratch):
    """(source, arguments, directory) for each source of a slow batch."""
    checkout = os.path.dirname(os.path.abspath(os.path.join(build, "CMakeLists.txt")))
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                checkout = line.split("=", 1)[1].strip()
    jobs = []
    with open(os.path.join(build, "compile_commands.json")) as commands:
        entries = json.load(commands)
    for entry in entries:
        arguments = shlex.split(entry["command"])
        output = arguments[arguments.index("-o") + 1]
        if "/unity/" not in entry["file"] or output not in slow:
            continue
        with open(entry["file"]) as batch:
            members = re.findall(r'#include "(.*)"', batch.read())
        # The command after its launcher.
        compiler = next(i for i, a in enumerate(arguments) if re.search(r"(c\+\+|g\+\+)(-\d+)?$", a))
        arguments = arguments[compiler:]
        root = "tests/e2e" if "vornale_e2e_tests" in output else "src"
        for member in members:
            alone = list(arguments)
            alone[alone.index("-o") + 1] = os.path.join(scratch, re.sub(r"\W", "_", member) + ".o")
            alone[alone.index(entry["file"])] = os.path.join(checkout, root, member)
            jobs.append((os.path.join(root, member), alone, entry["directory"]))
    return jobs


def compile_alone(job):
    source, arguments, directory = job
    done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M"] + arguments, cwd=directory,
                          capture_output=True, text=True)
    user, system, memory = done.stderr.strip().splitlines()[-1].split()
    return float(user) + float(system), int(memory) // 1024, source


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--min", type=float, default=20.0)
    parser.add_argument("--jobs", type=int, default=3)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        jobs = member_commands(options.build, slow_outputs(options.build, options.min), scratch)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            results = list(pool.map(compile_alone, jobs))
    for cpu, memory, source in sorted(results, reverse=True):
        print(f"{cpu:6.1f} {memory:5d}  {source}")


if __name__ == "__main__":
    main()
