# Sourced by the whole-process benches that take --windows: builds the
# Windows executable and points the bench at it, run under Wine with the
# settings of the test presets (see tools/test).
cmake --preset windows >/dev/null
cmake --build --preset windows --target varek-streamdeck >/dev/null
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$PWD/build/wine" USER="Zoë Ñúñez" LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
# Wine's sockets belong to the wineserver: the one left by wineboot would
# open them outside a bench's private network, where its port is not. Once
# it has gone, the plugin's wine starts one of its own where the bench runs.
wineserver -w
export VAREK_E2E_EMULATOR=wine
export VAREK_E2E_PLUGIN="$PWD/build/windows/src/cmd/varek-streamdeck/varek-streamdeck.exe"
