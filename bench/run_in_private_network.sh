#!/usr/bin/env bash
# Runs the command given in a network namespace of its own where the system
# allows it, so that a bench's companion on port 17891 neither takes the
# machine's port from a test run nor loses it to one; prints the uptime
# before and after, and ends with the command's status.
# Usage: bench/run_in_private_network.sh COMMAND [ARG...]
set -uo pipefail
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
  echo "network: the machine's own; port 17891 must stay free while it runs"
fi
echo "uptime at start: $(uptime)"
status=0
"${private[@]}" "$@" || status=$?
echo "uptime at end:   $(uptime)"
exit "$status"
