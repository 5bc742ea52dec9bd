#!/usr/bin/env bash
# What a clean build costs: clones the checkout's HEAD into a scratch
# directory, builds it there from nothing (no compiler cache) and prints the
# wall time, the total compile and link time from the Ninja log, the ten
# slowest steps, the CPU time (user and system) of the compiles and links,
# the most memory that one compile and one link took and the size of the
# build tree. The scratch directory is removed afterwards.
#
#   bench/build_cost.sh [JOBS]       JOBS defaults to the Makefile's choice
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

git clone -q "$repo" "$scratch/src"
cd "$scratch/src"
jobs=${1:-$(make -s -f Makefile --eval 'print-jobs: ; @echo $(JOBS)' print-jobs)}
# Each compile and link runs under GNU time, which appends its peak memory
# (KB) and its user and system seconds to a log.
memory_log=$scratch/memory.log
cmake -S . -B build -G Ninja \
  "-DCMAKE_CXX_COMPILER_LAUNCHER=/usr/bin/time;-a;-o;$memory_log;-f;%M %U %S %C" \
  "-DCMAKE_CXX_LINKER_LAUNCHER=/usr/bin/time;-a;-o;$memory_log;-f;%M %U %S %C" > /dev/null
start=$(date +%s)
cmake --build build -j "$jobs" > build.log 2>&1 || { tail -20 build.log; exit 1; }
end=$(date +%s)

echo "jobs: $jobs"
echo "wall time: $((end - start)) s"
awk 'NR > 1 { total += ($2 - $1) / 1000 } END { printf "total compile and link time: %.0f s\n", total }' \
  build/.ninja_log
echo "ten slowest steps (s):"
awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' build/.ninja_log | sort -rn | sed -n '1,10p'
awk '{ cpu += $2 + $3 } END { printf "CPU time of the compiles and links: %.0f s\n", cpu }' "$memory_log"
echo "CPU time of the compiles by target (s):"
awk '{ for (i = 4; i < NF; i++) if ($i == "-o" && match($(i + 1), /CMakeFiles\/[^\/]+\.dir/)) {
         target = substr($(i + 1), RSTART + 11, RLENGTH - 15); cpu[target] += $2 + $3 } }
     END { for (t in cpu) printf "%8.0f  %s\n", cpu[t], t }' "$memory_log" | sort -rn
grep -- " -c " "$memory_log" | sort -rn | awk 'NR == 1 {
  for (i = 2; i <= NF; i++) if ($i == "-c") source = $(i + 1)
  printf "most memory of one compile: %.0f MB (%s)\n", $1 / 1024, source }'
grep -v -- " -c " "$memory_log" | sort -rn | awk 'NR == 1 {
  for (i = 2; i <= NF; i++) if ($i == "-o") output = $(i + 1)
  printf "most memory of one link: %.0f MB (%s)\n", $1 / 1024, output }'
echo "build tree: $(du -sh build | cut -f1)"
