#!/usr/bin/env bash
# Plays the shift script against the companion simulator's scenario.
# Usage: run_shift.sh COMPANION_SIM DECK_SIM SCRIPT PLUGIN...
set -u
sim=$1 deck=$2 script=$3
shift 3
"$sim" --scenario --step 2 --quiet &
simPid=$!
trap 'kill $simPid 2>/dev/null; wait $simPid 2>/dev/null' EXIT
sleep 0.3
kill -0 $simPid 2>/dev/null || { echo "companion-sim did not start (is port 17891 taken?)"; exit 1; }
"$deck" --script "$script" --timeout 15000 -- "$@"
