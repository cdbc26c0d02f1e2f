# The count of a whole test run: every suite reports into it, and the run ends with one line
# "N passed, N failed" (CI reads that last line). Source it, report each suite, then call
# exit_with_summary; a suite added later needs one report call and nothing else.

summary_passed=0
summary_failed=0
summary_failures=()
summary_told=false

# A run cut short (a package that would not install, an error in the script) still ends with
# its count, the cut counted as a failure.
summary_on_exit() {
  local status=$?
  $summary_told && return
  report "run stopped early (status $status)" 0 1
  exit_with_summary
}
trap summary_on_exit EXIT

# report NAME PASSED FAILED: adds a suite's counts.
report() {
  local name=$1 passed=$2 failed=$3
  summary_passed=$((summary_passed + passed))
  summary_failed=$((summary_failed + failed))
  [ "$failed" -eq 0 ] || summary_failures+=("$name: $failed failed")
}

# run_logged PATTERN COMMAND...: runs a command, its output shown; sets run_status to its exit
# status and run_line to the last line of its output that matches the extended regex PATTERN.
run_logged() {
  local pattern=$1
  shift
  local log
  log=$(mktemp)
  run_status=0
  "$@" 2>&1 | tee "$log" || run_status=$?
  run_line=$(grep -oE "$pattern" "$log" | tail -n 1 || true)
  rm -f "$log"
}

# report_ctest NAME COMMAND...: runs a ctest command, its output shown, and reports its counts
# from ctest's own last line ("N% tests passed, F tests failed out of T"). A run that ends
# without that line (no tests found, ctest killed) is one failure.
report_ctest() {
  local name=$1
  shift
  run_logged '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$@"
  local line=$run_line status=$run_status
  if [ -z "$line" ]; then
    report "$name (no count from ctest, status $status)" 0 1
    return
  fi
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  report "$name" $((total - failed)) "$failed"
}

# report_counted NAME COMMAND...: runs a command whose last "N passed, N failed" line counts its
# parts (as fuzz/run.sh prints it); without one, the command counts as one check.
report_counted() {
  local name=$1
  shift
  run_logged '(^|: )[0-9]+ passed, [0-9]+ failed$' "$@"
  local line=$run_line status=$run_status
  if [ -z "$line" ]; then
    if [ "$status" -eq 0 ]; then report "$name" 1 0; else report "$name" 0 1; fi
    return
  fi
  local passed failed
  passed=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+')
  failed=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+')
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  report "$name" "$passed" "$failed"
}

# report_check NAME COMMAND...: one check, passed when the command succeeds.
report_check() {
  local name=$1
  shift
  if "$@"; then report "$name" 1 0; else report "$name" 0 1; fi
}

# exit_with_summary: the failed suites, then the count as the very last line; fails when any
# part failed.
exit_with_summary() {
  summary_told=true
  local failure
  for failure in "${summary_failures[@]}"; do echo "FAILED $failure"; done
  echo "$summary_passed passed, $summary_failed failed"
  [ "$summary_failed" -eq 0 ] && exit 0
  exit 1
}
