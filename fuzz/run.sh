#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS_PER_TARGET seconds (default 10),
# one after the other, starting from the committed seeds. The seeds stay as they are: what a run
# finds goes to a corpus of its own in the build folder, with any crashing input beside it.
#   bash fuzz/run.sh [SECONDS_PER_TARGET]       DOVOZE_FUZZ_BUILD: build folder (build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=${DOVOZE_FUZZ_BUILD:-build/fuzz}
targets=(edit_field number_syntax find_bytes find_on_path key_decoder)
# CI takes the same path through the inputs every time, so that a red run can be replayed.
seed_args=()
[ "${CI:-}" = true ] && seed_args=(-seed=1)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVOZE_FUZZ=ON \
  -DDOVOZE_TESTS=OFF -DDOVOZE_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_targets -j"${DOVOZE_JOBS:-$(nproc)}"

failed=0
for target in "${targets[@]}"; do
  work="$build/fuzz-runs/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== fuzz $target for ${seconds} s"
  if "$build/fuzz/$target" "${seed_args[@]}" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/corpus/$target" >"$work/log" 2>&1; then
    grep -E $'^#[0-9]+\tDONE|^stat::(number_of_executed_units|peak_rss_mb)' "$work/log" || true
  else
    failed=$((failed + 1))
    tail -n 60 "$work/log"
    echo "FAIL fuzz $target: the crashing input is in $work/artifacts/"
  fi
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
