#!/usr/bin/env bash
# What a clean build costs: clones the checkout's HEAD into a scratch
# directory, builds it there from nothing (no compiler cache) and prints the
# wall time, the total compile and link time from the Ninja log, the slowest
# steps, the CPU time (user and system) of the compiles and links, the most
# memory that one compile and one link took, the programs' sizes and the
# size of the build tree. The scratch directory is removed afterwards.
#
#   bench/build_cost.sh [JOBS]            JOBS defaults to the Makefile's choice
#   bench/build_cost.sh --vs REV [JOBS]   builds REV, then HEAD, one after the
#                                         other with the same jobs, prints both
#                                         and the ratio of their CPU times
#                                         (HEAD / REV)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
baseline=
if [ "${1:-}" = --vs ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--vs REV] [JOBS]" >&2; exit 2; }
  baseline=$(git -C "$repo" rev-parse --verify "$2^{commit}")
  shift 2
fi
head=$(git -C "$repo" rev-parse --verify "HEAD^{commit}")
jobs=${1:-$(make -s -C "$repo" -f Makefile --eval 'print-jobs: ; @echo $(JOBS)' print-jobs)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Builds revision $1 in $scratch/$2 from nothing and prints its figures,
# with the $3 slowest steps; its CPU time goes to $scratch/$2.cpu.
build_and_report() {
  local revision=$1 name=$2 slowest=$3
  local tree=$scratch/$name
  git clone -q "$repo" "$tree"
  git -C "$tree" checkout -q --detach "$revision"
  cd "$tree"
  # Each compile and link runs under GNU time, which appends its peak memory
  # (KB) and its user and system seconds to a log.
  local memory_log=$scratch/$name.memory.log
  cmake -S . -B build -G Ninja \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=/usr/bin/time;-a;-o;$memory_log;-f;%M %U %S %C" \
    "-DCMAKE_CXX_LINKER_LAUNCHER=/usr/bin/time;-a;-o;$memory_log;-f;%M %U %S %C" > /dev/null
  local start end
  start=$(date +%s)
  cmake --build build -j "$jobs" > build.log 2>&1 || { tail -20 build.log; exit 1; }
  end=$(date +%s)

  echo "revision: $(git log -1 --format='%h %s' "$revision")"
  echo "jobs: $jobs"
  echo "wall time: $((end - start)) s"
  awk 'NR > 1 { total += ($2 - $1) / 1000 } END { printf "total compile and link time: %.0f s\n", total }' \
    build/.ninja_log
  echo "$slowest slowest steps (s):"
  awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' build/.ninja_log | sort -rn | sed -n "1,${slowest}p"
  awk '{ cpu += $2 + $3 } END { printf "%.1f\n", cpu }' "$memory_log" > "$scratch/$name.cpu"
  echo "CPU time of the compiles and links: $(cat "$scratch/$name.cpu") s"
  grep -- " -c " "$memory_log" | awk -v tree="$tree/" '{ printf "%.1f", $2 + $3
    for (i = 4; i < NF; i++) if ($i == "-c") { source = $(i + 1); sub(tree, "", source); printf " %s", source }
    print "" }' | sort -rn | awk 'NR == 1 { printf "most CPU time of one compile: %.1f s (%s)\n", $1, $2 }'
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
  echo "programs (file and code, MB):"
  local program
  for program in gorvel quenlo morkin tavrel pendra loxwen; do
    [ -f "build/$program" ] || continue
    size -A "build/$program" | awk -v name="$program" -v bytes="$(stat -c %s "build/$program")" '
      $1 == ".text" { text = $2 } END { printf "%8.1f %6.1f  %s\n", bytes / 1048576, text / 1048576, name }'
  done
  echo "build tree: $(du -sh build | cut -f1)"
  cd "$repo"
  rm -rf "$tree"
}

if [ -z "$baseline" ]; then
  build_and_report "$head" head 10
  exit 0
fi
echo "== $baseline (REV)"
build_and_report "$baseline" rev 5
echo
echo "== $head (HEAD)"
build_and_report "$head" head 5
echo
awk -v rev="$(cat "$scratch/rev.cpu")" -v head="$(cat "$scratch/head.cpu")" \
  'BEGIN { printf "CPU time HEAD / REV: %.0f s / %.0f s = %.3f\n", head, rev, head / rev }'
