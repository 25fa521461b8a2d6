#!/usr/bin/env bash
# The plugin as a whole process over a long run (default an hour): 32 keys,
# a press a second, and every five minutes a minute of slow answers and a
# 40-second absence of the companion. Prints a row a minute and a summary,
# and ends non-zero when a goal fails.
# Usage: bench/plugin_endurance.sh [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target plugin_endurance varek-streamdeck >/dev/null
bench=(build/release/bench/plugin_endurance "${1:-60}")

exec bench/run_in_private_network.sh "${bench[@]}"
