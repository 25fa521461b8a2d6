#!/usr/bin/env bash
# What one page of keys costs the plugin against a companion that answers
# at once: 200 keys appear back to back (one run of frames), 0.5 ms apart
# and 2 ms apart, each round with a fresh plugin; the state reads and
# titles that follow, when every key had a title and the longest
# first-title wait, each round's and the medians.
# Usage: bench/page_cost.sh [--windows] [KEYS] [ROUNDS] [PACES_MS] [--mix]
#   --windows  the Windows build under Wine
#   PACES_MS   comma-separated gaps between events in ms, 0 for back to back
#   --mix      keys of every action in turn rather than connection keys
# Runs in a network namespace of its own where the system allows one, so
# that the companion's port 17891 is its own; otherwise the port must be free.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
if [[ "${1:-}" == --windows ]]; then
  windows=1
  shift
fi
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target page_cost varek-streamdeck >/dev/null
if ((windows)); then
  source bench/windows_build.sh
fi
exec bench/run_in_private_network.sh build/release/bench/page_cost "$@"
