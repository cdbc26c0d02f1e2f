#!/usr/bin/env bash
# Builds dovoze and runs it in this terminal on a sample VOV.EXE, showing the block's settings
# and the file's date and time before and after, and ends with dovoze's exit code. The sample
# and a copy of dovoze live in a temporary directory of their own, removed at the end, so that
# nothing is left that a later run of dovoze would find.
#   DOVOZE_DEMO_BUILT=DIR: take dovoze and make_sample_vov from DIR instead of building them
set -euo pipefail
cd "$(dirname "$0")/.."

built=${DOVOZE_DEMO_BUILT:-}
if [ -z "$built" ]; then
  source scripts/packages.sh
  ensure_packages cmake g++ make
  cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DDOVOZE_TESTS=OFF >/dev/null
  cmake --build build/demo -j"${DOVOZE_JOBS:-$(nproc)}" --target dovoze make_sample_vov >/dev/null
  built=build/demo
fi

if [ -e build/demo/VOV.EXE ]; then
  echo "note: build/demo/VOV.EXE is there (an earlier demo left its sample there); build/demo/dovoze"
  echo "      finds that one before any VOV.EXE on PATH. Remove it unless it is yours."
fi

place=$(mktemp -d "${TMPDIR:-/tmp}/dovoze-demo.XXXXXX")
trap 'rm -rf "$place"' EXIT
# Ctrl+C and Ctrl+\ belong to dovoze: the demo goes on to its report and still cleans up.
trap ':' INT QUIT
trap 'exit 129' HUP
trap 'exit 143' TERM

cp "$built/dovoze" "$place/dovoze"
sample="$place/VOV.EXE"
"$built/make_sample_vov" "$sample" --size 40000 --offset 39000 --values 01 00 00 00 01 00 05 00 \
  --stamp "1994-03-01 14:32:10"
# The settings, then the date and time the file is stamped with.
report() {
  local settings
  settings=$("$built/make_sample_vov" --show "$sample") || true
  printf '%s\ndate and time: %s\n' "$settings" "$(date -r "$sample" '+%Y-%m-%d %H:%M:%S')"
}
before=$(report)
status=0
"$place/dovoze" || status=$?
echo "dovoze exit code: $status"
echo "the sample VOV.EXE before:"
echo "$before" | sed 's/^/  /'
echo "after:"
report | sed 's/^/  /'
exit "$status"
