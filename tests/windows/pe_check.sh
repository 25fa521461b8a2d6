#!/usr/bin/env bash
# The Windows executable must open no console window (GUI subsystem) and must
# run on a bare Windows: every DLL it imports belongs to Windows itself.
# Its version resource names it and its version, as Windows shows them.
# Usage: pe_check.sh OBJDUMP EXE VERSION
set -u
objdump=$1 exe=$2 version=$3
headers=$("$objdump" -p "$exe") || { echo "cannot read $exe"; exit 1; }
failures=0
if ! grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers"; then
  echo "FAIL: not a GUI-subsystem executable: $(grep '^Subsystem' <<<"$headers")"
  failures=$((failures + 1))
fi
allowed='^(KERNEL32|USER32|ADVAPI32|SHELL32|WS2_32|MSWSOCK|BCRYPT|msvcrt|ntdll|api-ms-win-.*)\.dll$'
while read -r dll; do
  if ! grep -qiE "$allowed" <<<"$dll"; then
    echo "FAIL: imports $dll, which Windows does not ship"
    failures=$((failures + 1))
  fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
# A version string is stored as its UTF-16 key, padding to a 32-bit boundary,
# then its UTF-16 value, each ended by a zero.
has_version_string() {
  python3 -c '
import re, sys
data = open(sys.argv[1], "rb").read()
key, value = (s.encode("utf-16-le") for s in sys.argv[2:4])
found = re.search(re.escape(key) + b"\0\0(?:\0\0)?" + re.escape(value) + b"\0\0", data)
sys.exit(0 if found else 1)' "$exe" "$1" "$2"
}
for entry in "FileDescription=VAREK Stream Deck plugin" "FileVersion=$version" \
             "ProductVersion=$version" "OriginalFilename=varek-streamdeck.exe"; do
  if ! has_version_string "${entry%%=*}" "${entry#*=}"; then
    echo "FAIL: no version string ${entry%%=*} = \"${entry#*=}\""
    failures=$((failures + 1))
  fi
done
echo "pe_check: $failures failed"
((failures == 0))
