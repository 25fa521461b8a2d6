#!/usr/bin/env bash
# place-executable.sh EXE SIGNED_COPY BUNDLE_EXE: puts the executable into
# the bundle, signed when the environment names a certificate (sign.sh), as
# built otherwise. Run at every build, since the environment may have
# changed since the last one without any file changing; a copy is written
# only when its bytes would change.
set -euo pipefail
exe=$1 signed=$2 bundled=$3
here=$(dirname "$0")

if [[ -n ${VAREK_SIGN_PKCS12:-} ]]; then
  "$here/sign.sh" "$exe" "$signed"
  source=$signed
  echo "varek-streamdeck.exe goes into the bundle signed with $(basename "$VAREK_SIGN_PKCS12")"
else
  # A signed copy left from an earlier build must not pass for this one.
  rm -f "$signed"
  source=$exe
  echo "varek-streamdeck.exe goes into the bundle unsigned (VAREK_SIGN_PKCS12 is not set)"
fi
if ! cmp -s "$source" "$bundled"; then
  cp "$source" "$bundled"
fi
