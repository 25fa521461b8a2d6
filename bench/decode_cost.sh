#!/usr/bin/env bash
# Instructions per state read, as the client reads it now (stream) and as
# it read it before (tree): for the idle refresh's document of 486 bytes and
# for the largest answer, about 2 MiB. callgrind counts the reads alone;
# two runs of different lengths take away what is paid once.
# Usage: bench/decode_cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target decode_cost >/dev/null

instructions() {  # WAY DOCUMENT TIMES
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*readTimes*' \
    build/release/bench/decode_cost "$@" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

printf '%-8s %-6s %16s\n' document way "instructions/read"
for document in shift large; do
  if [[ $document == shift ]]; then short=1000 long=2000; else short=2 long=4; fi
  for way in tree stream; do
    a=$(instructions "$way" "$document" "$short")
    b=$(instructions "$way" "$document" "$long")
    printf '%-8s %-6s %16d\n' "$document" "$way" $(((b - a) / (long - short)))
  done
done
