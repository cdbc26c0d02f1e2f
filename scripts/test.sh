#!/usr/bin/env bash
# Builds DOVOZE and runs every test (unit tests, scenarios, end-to-end): dovoze.exe and its tests
# under Wine, a plain build, the same under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the fuzz targets. Installs what a fresh machine lacks. The last line is "N passed, N failed".
#   bash scripts/test.sh            the full run
#   bash scripts/test.sh --quick    the plain build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  -h | --help)
    sed -n '2,6s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "test.sh: unknown argument '$1'; try --quick or --help" >&2
    exit 2
    ;;
esac

source scripts/summary.sh
source scripts/packages.sh
ensure_packages cmake g++ make libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev dpkg-dev file man-db lintian screen ncurses-term strace fusefat dosfstools
# The emulator tests: an X server, the emulators and their fonts, tmux in xterm, typing, screenshots.
ensure_packages xvfb xterm rxvt-unicode stterm mlterm xfonts-base fonts-dejavu-core tmux xdotool imagemagick

jobs=${DOVOZE_JOBS:-$(nproc)}  # DOVOZE_JOBS: fewer on a shared machine
# run_suite NAME DIR CMAKE_ARGS...: configures, builds and runs ctest in DIR; a build that fails
# counts as one failure of the suite.
run_suite() {
  local name=$1 dir=$2
  shift 2
  if ! { cmake -S . -B "$dir" -DDOVOZE_WERROR=ON "$@" >/dev/null && cmake --build "$dir" -j"$jobs"; }; then
    report "$name (build)" 0 1
    return
  fi
  report_ctest "$name" ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

# The Windows build first: the plain build's end-to-end tests run its dovoze.exe under Wine.
windows_build=()
if ! $quick; then
  echo "== Windows build (MinGW-w64), its tests under Wine"
  ensure_packages g++-mingw-w64-x86-64-posix wine wine64
  run_suite "windows" build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
  windows_build=(-DDOVOZE_WINDOWS_BUILD="$PWD/build/win")
fi

echo "== plain build (the benchmarks are built too, not run, so that they keep building)"
run_suite "plain build" build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVOZE_BENCH=ON "${windows_build[@]}"
if $quick; then
  exit_with_summary
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "sanitizers" build/asan -DCMAKE_BUILD_TYPE=Debug -DDOVOZE_SANITIZE=ON

# ---- Fuzz targets (libFuzzer needs clang): each for a short, fixed time ----
echo "== fuzz targets"
ensure_packages clang libclang-rt-14-dev
if command -v clang++ >/dev/null; then
  report_counted "fuzz" bash fuzz/run.sh 10
else
  echo "clang++ is missing: the fuzz targets did not run"
  report "fuzz (clang++ missing)" 0 1
fi

exit_with_summary
