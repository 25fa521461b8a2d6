#!/usr/bin/env bash
# A burst of 2,000 key presses against a companion whose action POSTs take
# 3 s: the plugin's resident memory, threads and address space before, at
# the peak, and 2 s and 5 s after the last mark.
# Usage: bench/press_burst.sh [--windows] [PRESSES] [POST_DELAY_MS] [ROUNDS]
#   --windows  measure the Windows build under Wine (the wine process that
#              runs varek-streamdeck.exe)
# Port 17891 must be free.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
if [[ "${1:-}" == --windows ]]; then
  windows=1
  shift
fi
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target press_burst varek-streamdeck >/dev/null
if ((windows)); then
  source bench/windows_build.sh
fi
build/release/bench/press_burst "${1:-2000}" "${2:-3000}" "${3:-1}"
