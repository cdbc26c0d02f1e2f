#!/usr/bin/env bash
# The test command's count: each case is a run of made-up suites reporting into
# scripts/summary.sh; its last line and exit status are checked.
set -uo pipefail
summary=$(cd "$(dirname "$0")/../../scripts" && pwd)/summary.sh
failures=0

# expect NAME "LAST LINE" STATUS BODY: runs BODY after sourcing the summary.
expect() {
  local name=$1 want_line=$2 want_status=$3 body=$4 out status
  out=$(bash -c "set -euo pipefail; source '$summary'; $body" 2>&1)
  status=$?
  local last=${out##*$'\n'}
  if [ "$last" != "$want_line" ] || [ "$status" -ne "$want_status" ]; then
    echo "FAIL $name: last line '$last' status $status, wanted '$want_line' status $want_status"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

ctest_ok='echo "100% tests passed, 0 tests failed out of 12"'
ctest_bad='echo "95% tests passed, 2 tests failed out of 40"; exit 8'

expect "all pass" "13 passed, 0 failed" 0 \
  "report_ctest unit bash -c '$ctest_ok'; report_check one true; exit_with_summary"
expect "ctest failures counted" "50 passed, 2 failed" 1 \
  "report_ctest unit bash -c '$ctest_ok'; report_ctest asan bash -c '$ctest_bad'; exit_with_summary"
expect "no count from ctest" "0 passed, 1 failed" 1 \
  "report_ctest unit bash -c 'echo No tests were found'; exit_with_summary"
expect "ctest failed without saying so" "11 passed, 1 failed" 1 \
  "report_ctest unit bash -c '$ctest_ok; exit 1'; exit_with_summary"
expect "parts counted by the command" "4 passed, 1 failed" 1 \
  "report_counted fuzz bash -c 'echo \"fuzz: 4 passed, 1 failed\"; exit 1'; exit_with_summary"
expect "a command without counts is one check" "1 passed, 1 failed" 1 \
  "report_counted a true; report_counted b false; exit_with_summary"
expect "a run cut short still ends with its count" "12 passed, 1 failed" 1 \
  "report_ctest unit bash -c '$ctest_ok'; false; exit_with_summary"
expect "nothing after the count" "3 passed, 0 failed" 0 \
  "report unit 3 0; exit_with_summary; echo after"

[ "$failures" -eq 0 ] && echo "summary: all cases as expected"
[ "$failures" -eq 0 ]
