#!/usr/bin/env bash
# Builds DOVOZE and runs every test (unit tests, scenarios, end-to-end), first in a plain build,
# then under AddressSanitizer and UndefinedBehaviorSanitizer. Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake g++ make libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DDOVOZE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

echo "== plain build (the benchmarks are built too, not run, so that they keep building)"
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVOZE_BENCH=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DDOVOZE_SANITIZE=ON

# ---- Fuzz targets (libFuzzer needs clang): each for a short, fixed time ----
echo "== fuzz targets"
ensure_packages clang libclang-rt-14-dev
if command -v clang++ >/dev/null; then
  bash fuzz/run.sh 10
else
  echo "clang++ is missing: the fuzz targets did not run"
fi
