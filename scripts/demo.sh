#!/usr/bin/env bash
# Builds dovoze, places a sample VOV.EXE beside it, and runs it in this terminal, showing the
# block's settings before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake g++ make

cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DDOVOZE_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target dovoze make_sample_vov >/dev/null
sample=build/demo/VOV.EXE
build/demo/make_sample_vov "$sample" --size 40000 --offset 39000 --values 01 00 00 00 01 00 05 00 \
  --stamp "1994-03-01 14:32:10"
before=$(build/demo/make_sample_vov --show "$sample")
status=0
build/demo/dovoze || status=$?
echo "dovoze exit code: $status"
echo "VOV.EXE ($sample) before:"
echo "$before" | sed 's/^/  /'
echo "after:"
build/demo/make_sample_vov --show "$sample" | sed 's/^/  /' || true
