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

# Where it can, the run gets a network of its own, so that the simulated
# companion never takes the machine's port 17891 from a test run.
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
  echo "network: the machine's own; port 17891 must be free"
fi
echo "uptime at start: $(uptime)"
status=0
"${private[@]}" "${bench[@]}" || status=$?
echo "uptime at end:   $(uptime)"
exit "$status"
