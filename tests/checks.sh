# What the standalone shell tests (tests/scripts/, tests/release/) share: their PASS and FAIL
# lines and the closing "N passed, M failed" that ctest's log and the test command read.
# Sourced, not run.
# shellcheck shell=bash

passed=0
failed=0
# expect_eq NAME EXPECTED ACTUAL
expect_eq() {
  if [ "$2" = "$3" ]; then
    echo "PASS: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    printf '      | expected: %s\n      | got:      %s\n' "$2" "$3"
    failed=$((failed + 1))
  fi
}
# The closing line, and the exit status: 0 when nothing failed.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
