#!/usr/bin/env bash
# The plugin as a whole process over a minute: memory, CPU and press latency.
# Usage: bench/plugin_soak.sh [SECONDS]   (port 17891 must be free)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target plugin_soak varek-streamdeck >/dev/null
build/release/bench/plugin_soak "${1:-60}"
