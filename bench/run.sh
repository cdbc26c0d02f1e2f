#!/usr/bin/env bash
# Builds the benchmarks (Release, in build/bench) and runs them all: the marker search beside
# the machine's limit, FindBytes beside memmem, the terminal traffic of the real program beside
# its minimum, the program's CPU time and memory, its start-up beside a minimal C program, its
# search beside grep and Python, and its system calls. Prints every figure with its limit and
# ratio as a markdown table, after the machine it ran on. The full reports go to
# build/bench/*.log; bench/README.md tells how each figure is measured. DOVOZE_JOBS sets the
# build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake g++ make libbenchmark-dev libvterm-dev
# The peers and the system-call count; each is left out of the table when it cannot be had.
ensure_packages grep python3 strace || echo "grep, python3 or strace could not be installed" >&2

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDOVOZE_BENCH=ON -DDOVOZE_TESTS=OFF >/dev/null
cmake --build "$build" -j"${DOVOZE_JOBS:-$(nproc)}" --target dovoze make_sample_vov search_bench find_bytes_bench \
  terminal_traffic process_cost program_speed minimal_header search_limit >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

figures=$build/figures.txt
: >"$figures"
status=0
run() {
  local name=$1
  shift
  echo "running $name..." >&2
  if ! "$@" >"$build/$name.log" 2>&1; then
    echo "$name failed; its report is in $build/$name.log" >&2
    status=1
  fi
  grep -o 'FIGURE|.*' "$build/$name.log" >>"$figures" || true
}
run find_bytes_bench "$build/bench/find_bytes_bench"
run search_bench "$build/bench/search_bench"
run terminal_traffic "$build/bench/terminal_traffic" "$build/dovoze" "$build/make_sample_vov"
run process_cost "$build/bench/process_cost" "$build/dovoze" "$build/make_sample_vov"
run program_speed "$build/bench/program_speed" "$build/dovoze" "$build/make_sample_vov" "$build/bench/minimal_header" \
  "$build/bench/search_limit"

cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Machine: $(nproc) CPUs, ${cpu:-unknown CPU}, Linux $(uname -r), $(date -u +%Y-%m-%d)"
echo
echo "| Figure | Measured | Limit | Ratio | Goal | Met |"
echo "|---|---|---|---|---|---|"
awk -F'|' '{ line = "|"; for (i = 2; i <= NF; ++i) line = line " " $i " |"; print line }' "$figures"
missed=$(grep -c '|NO$' "$figures" || true)
echo
echo "$(wc -l <"$figures") figures, $missed missing their goal."
exit $status
