#!/usr/bin/env bash
# Runs the built program as a separate process, as Stream Deck or a user
# would, and checks the exit status and both output streams.
# Usage: cli_test.sh VERSION COMMAND...   (VERSION: the project's, from CMake;
# COMMAND: e.g. the executable, or wine64 and the .exe)
set -u
version=$1
shift
program=("$@")
missing='VAREK Stream Deck plugin must be launched by Stream Deck.'
badPort='Invalid Stream Deck port'
passed='VAREK Stream Deck native plugin self-test passed'
good=(-pluginUUID u -registerEvent r)

failures=0
count=0
# check STATUS STDOUT STDERR -- ARGS...   (an empty pattern means: nothing written)
check() {
  local status=$1 out=$2 err=$3
  shift 4
  local got_out got_err got_status
  got_out=$(mktemp) got_err=$(mktemp)
  "${program[@]}" "$@" >"$got_out" 2>"$got_err" </dev/null
  got_status=$?
  count=$((count + 1))
  local want_out want_err
  want_out=$([[ -n $out ]] && printf '%s\n' "$out")
  want_err=$([[ -n $err ]] && printf '%s\n' "$err")
  if [[ $got_status != "$status" || $(cat "$got_out") != "$want_out" || $(cat "$got_err") != "$want_err" ]] ||
     { [[ -n $out ]] && [[ $(tail -c1 "$got_out" | od -An -c | tr -d ' ') != '\n' ]]; } ||
     { [[ -n $err ]] && [[ $(tail -c1 "$got_err" | od -An -c | tr -d ' ') != '\n' ]]; }; then
    failures=$((failures + 1))
    echo "FAIL: args [$*]: status $got_status (want $status)"
    echo "  stdout: $(od -c "$got_out" | head -3)"
    echo "  stderr: $(od -c "$got_err" | head -3)"
  fi
  rm -f "$got_out" "$got_err"
}

check 0 "$version" '' -- --version
check 0 "$version" '' -- --version -port 1 "${good[@]}"
check 0 "$passed" '' -- --self-test
check 0 "$passed" '' -- --self-test --version extra
check 2 '' "$missing" --
check 2 '' "$missing" -- -port 1 --version
check 2 '' "$missing" -- -port 1 --self-test
check 2 '' "$missing" -- --Version
check 2 '' "$missing" -- -version
check 2 '' "$missing" -- -self-test
check 2 '' "$missing" -- -pluginUUID u -registerEvent r -port
check 2 '' "$missing" -- -port 1 -pluginUUID '' -registerEvent r
check 2 '' "$missing" -- -port x -registerEvent r
for port in ' 1' '1 ' 80a 0x50 9223372036854775808 -9223372036854775809; do
  check 2 '' "$badPort" -- -port "$port" "${good[@]}"
done
check 2 '' "$badPort" -- -port x -port 1 "${good[@]}"

echo "$((count - failures)) passed, $failures failed"
((failures == 0))
