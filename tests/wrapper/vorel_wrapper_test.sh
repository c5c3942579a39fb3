#!/usr/bin/env bash
# The ./vorel command as a new user runs it on a machine without a display:
# it must end by itself, print the boxes on standard output and the error on
# standard error, and exit with the documented code; Ctrl+C must end a run
# and what it started. Every run has a time-out.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vorel-wrapper.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0 passes=0

check() {  # check NAME CONDITION-STATUS [DETAIL]
  if [ "$2" = 0 ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $1"
    [ -n "${3:-}" ] && printf '%s\n' "$3" | sed 's/^/    | /'
  fi
}

cd "$work"
cat >script.vrl <<'VRL'
total = 0
For i = 1 to 10
   total = total + i
Next
Message("Sum", "1 + ... + 10 = %total%")
go = AskYesNo("Question", "Go on?")
Pause("Paused", "Press OK")
x = go / 0
Message("never", "shown")
VRL

env -u DISPLAY timeout 240 "$root/vorel" script.vrl >out.txt 2>err.txt
status=$?
out=$(tr -d '\r' <out.txt)
err=$(tr -d '\r' <err.txt)
check "exit code 1 after an error (got $status)" "$([ $status = 1 ]; echo $?)" "$err"
expected_out=$'Sum: 1 + ... + 10 = 55\nQuestion: Go on?\n    answer: Yes\nPaused: Press OK'
check "boxes on standard output" "$([ "$out" = "$expected_out" ]; echo $?)" "$out"
expected_err=$'script.vrl(8): error 3062: Attempt to divide by zero\n    x = go / 0'
check "the error on standard error" "$([ "$err" = "$expected_err" ]; echo $?)" "$err"

env -u DISPLAY timeout 120 "$root/vorel" --help >help.txt 2>&1
status=$?
check "--help exits with 0 (got $status)" "$([ $status = 0 ]; echo $?)"
check "--help names the exit codes" "$(grep -q '3  the runner crashed' help.txt; echo $?)" "$(cat help.txt)"

# Ctrl+C: the terminal sends SIGINT to the whole foreground process group.
printf 'Message("started", "now")\nTimeDelay(600)\nMessage("never", "shown")\n' >long-wait.vrl
set -m
env -u DISPLAY timeout 240 "$root/vorel" long-wait.vrl >long.txt 2>long-err.txt &
group=$!
set +m
for _ in $(seq 600); do
  grep -q started long.txt 2>/dev/null && break
  sleep 0.1
done
kill -INT -- "-$group"
wait "$group"
status=$?
check "Ctrl+C ends the run with 130 (got $status)" "$([ $status = 130 ]; echo $?)" "$(cat long.txt long-err.txt)"
sleep 0.5
left=$(pgrep -f 'vorel.exe.*long-wait.vrl' || true)
check "nothing of the run is left" "$([ -z "$left" ]; echo $?)" "$left"

echo "vorel wrapper: $passes passed, $failures failed"
[ "$failures" = 0 ]
