#!/usr/bin/env bash
# The plugin as a whole process over a minute: start-up, memory, CPU and
# press latency, beside a floor program that does the same wire work as
# cheaply as it can be done.
# Usage: bench/plugin_soak.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target plugin_soak floor_plugin varek-streamdeck >/dev/null
bench=(build/release/bench/plugin_soak "${1:-60}")

exec bench/run_in_private_network.sh "${bench[@]}"
