#!/usr/bin/env bash
# What a peer's bytes make the plugin hold: a state answer of 2 MiB that
# never ends, with 0, 20 and 60 presses in flight; a valid 1.95 MB state
# with 0 and 20 presses; two keys whose context is 15 MiB. Resident memory
# before, at the peak and at rest after, CPU at rest, lines on standard error.
# Usage: bench/peer_memory.sh [SCENARIO...]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target peer_memory varek-streamdeck >/dev/null
exec bench/run_in_private_network.sh build/release/bench/peer_memory "$@"
