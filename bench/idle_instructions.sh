#!/usr/bin/env bash
# Instructions per idle 1.2 s with 32 keys on screen, counted by callgrind:
# the release plugin beside bench/floor_plugin.c, each in a fresh process
# for every round, in turns. Counts do not change with the machine's load,
# so the rounds show what noise is left in the program's own work.
# Usage: bench/idle_instructions.sh [ROUNDS] [DUMP_FOLDER]
#   DUMP_FOLDER  keeps each window's dump, for callgrind_annotate
set -euo pipefail
rounds=${1:-2}
keep=()
if (($# > 1)); then
  mkdir -p "$2"
  # The folder as the caller named it, before the move to the repository.
  keep=("$(realpath "$2")")
fi
cd "$(dirname "$0")/.."
tools/setup
cmake --preset release >/dev/null
cmake --build --preset release --target idle_instructions floor_plugin varek-streamdeck >/dev/null
echo "valgrind: $(valgrind --version)"
exec bench/run_in_private_network.sh build/release/bench/idle_instructions "$rounds" "${keep[@]}"
