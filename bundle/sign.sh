#!/usr/bin/env bash
# sign.sh UNSIGNED.exe SIGNED.exe: writes SIGNED.exe, UNSIGNED.exe with an
# Authenticode signature, and leaves UNSIGNED.exe as it is, so that the
# reproducible build can still be compared with a rebuild.
#
# The certificate and key come from the environment, read here at build
# time and not by CMake, so that no cache, build file or logged command line
# holds them:
#   VAREK_SIGN_PKCS12         path of the PKCS#12 file (certificate, chain, key)
#   VAREK_SIGN_PASSWORD_FILE  path of a file holding its password, or
#   VAREK_SIGN_PASSWORD       the password itself (then written to a private
#                             file for osslsigncode, never onto its command line)
#   VAREK_SIGN_TIMESTAMP_URL  an RFC 3161 time stamp server, when one can be
#                             reached: without it the signature stops
#                             verifying once the certificate expires
set -euo pipefail
unsigned=$1 signed=$2

if [[ -z ${VAREK_SIGN_PKCS12:-} ]]; then
  echo "sign.sh: VAREK_SIGN_PKCS12 is not set" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varek-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT

# -readpass takes a file: a password given by -pass would be seen by anyone
# listing processes, and by a build log that echoes the command.
pass=()
if [[ -n ${VAREK_SIGN_PASSWORD_FILE:-} ]]; then
  pass=(-readpass "$VAREK_SIGN_PASSWORD_FILE")
elif [[ -n ${VAREK_SIGN_PASSWORD+set} ]]; then
  (umask 077 && printf '%s' "$VAREK_SIGN_PASSWORD" >"$work/password")
  pass=(-readpass "$work/password")
fi
# The signature carries the commit's time as its signing time, as the
# package's entries do (SOURCE_DATE_EPOCH overrides it), rather than the
# clock's: the same commit signed with the same key gives the same bytes, so
# a build with nothing new leaves the bundle as it is.
when=${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")/.." log -1 --format=%ct 2>/dev/null || true)}
timestamp=()
if [[ -n $when ]]; then
  timestamp=(-time "$when")
fi
if [[ -n ${VAREK_SIGN_TIMESTAMP_URL:-} ]]; then
  timestamp+=(-ts "$VAREK_SIGN_TIMESTAMP_URL")
fi

# Written to a file of its own first: a failed signing leaves no
# half-written file that a later build would take as signed.
out="$work/signed.exe"
if ! log=$(osslsigncode sign -pkcs12 "$VAREK_SIGN_PKCS12" "${pass[@]}" -h sha256 \
  -n "VAREK Stream Deck plugin" "${timestamp[@]}" -in "$unsigned" -out "$out" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "sign.sh: osslsigncode could not sign $unsigned" >&2
  exit 1
fi
# Replaced only when the bytes differ, so that a build with nothing new
# does not repack the bundle.
if ! cmp -s "$out" "$signed"; then
  mv "$out" "$signed"
fi
