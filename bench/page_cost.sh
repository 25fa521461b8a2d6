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
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target varek-streamdeck >/dev/null
  # The Wine settings of the test presets (see tools/test).
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX="$PWD/build/wine" USER="Zoë Ñúñez" LC_ALL=C.UTF-8
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  # Wine's sockets belong to the wineserver: the one left by wineboot would
  # open them outside the private network, where the host's port is not.
  # Once it has gone, the plugin's wine starts one inside.
  wineserver -w
  export VAREK_E2E_EMULATOR=wine
  export VAREK_E2E_PLUGIN="$PWD/build/windows/src/cmd/varek-streamdeck/varek-streamdeck.exe"
fi
exec bench/run_in_private_network.sh build/release/bench/page_cost "$@"
