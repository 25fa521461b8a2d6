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

# Where it can, the run gets a network of its own: port 17891 is then the
# bench's alone for the whole hour, test runs on the same machine neither
# take it while the companion is away nor lose it to the bench.
private=()
for candidate in "unshare --net" "unshare --user --map-root-user --net"; do
  if $candidate ip link set lo up 2>/dev/null; then
    private=($candidate sh -c 'ip link set lo up && exec "$@"' sh)
    break
  fi
done
if ((${#private[@]})); then
  echo "network: a namespace of its own, port 17891 private"
else
  echo "network: the machine's own; port 17891 must stay free for the whole run"
fi
echo "uptime at start: $(uptime)"
status=0
"${private[@]}" "${bench[@]}" || status=$?
echo "uptime at end:   $(uptime)"
exit "$status"
