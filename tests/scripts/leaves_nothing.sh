#!/usr/bin/env bash
# Runs a test command with TMPDIR a directory of its own, and fails it when anything is left
# there at its end: a test's temporary files go with it.
#   leaves_nothing.sh COMMAND [ARGUMENT...]
set -uo pipefail
own=$(mktemp -d "${TMPDIR:-/tmp}/dovoze-tmpdir.XXXXXX") || exit 1
status=0
TMPDIR=$own "$@" || status=$?
left=$(cd "$own" && ls -A)
rm -rf "$own"
if [ -n "$left" ]; then
  echo "FAIL: left in TMPDIR: $(tr '\n' ' ' <<<"$left")"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
