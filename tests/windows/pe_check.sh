#!/usr/bin/env bash
# The Windows executable must open no console window (GUI subsystem) and must
# run on a bare Windows: every DLL it imports belongs to Windows itself.
# Usage: pe_check.sh OBJDUMP EXE
set -u
objdump=$1 exe=$2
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
echo "pe_check: $failures failed"
((failures == 0))
