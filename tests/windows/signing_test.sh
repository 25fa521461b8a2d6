#!/usr/bin/env bash
# The build's signing step (bundle/sign.sh), with a certificate made up for
# the test: the signature must verify against its CA, the signed executable
# must still run and still pass pe_check.sh, the signature must come off
# again to give back what was built, and no password may reach the output.
# Usage: signing_test.sh SIGN_SCRIPT OBJDUMP EXE VERSION WINE_RUN
set -u
sign=$1 objdump=$2 exe=$3 version=$4 wine_run=$5
here=$(dirname "$0")
work=$(mktemp -d "${TMPDIR:-/tmp}/varek-signing-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A CA and a code signing certificate that it signed, key and chain in a
# PKCS#12 file as a release's would come. The password is drawn afresh, so
# finding it in the output can only mean that the script let it out.
cd "$work"
password="pw-$(openssl rand -hex 12)"
wrong="pw-$(openssl rand -hex 12)"
printf '%s\n' "$password" >password
{
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=VAREK test CA" -addext basicConstraints=critical,CA:true \
    -addext keyUsage=critical,keyCertSign,cRLSign &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
      -subj "/CN=VAREK test signer" &&
    printf '%s\n' basicConstraints=CA:false keyUsage=critical,digitalSignature \
      extendedKeyUsage=codeSigning >signer.ext &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
      -extfile signer.ext -out signer.pem &&
    openssl pkcs12 -export -in signer.pem -inkey signer.key -certfile ca.pem \
      -passout file:password -out signer.p12
} >openssl.log 2>&1 || {
  cat openssl.log
  echo "cannot make the test certificates"
  exit 1
}
unsigned_sum=$(sha256sum <"$exe")

# Each way of handing the password over, and a wrong one, which must fail:
# name | expected status | environment. The same commit time makes the
# two good signatures the same bytes.
# A developer's own signing settings, should the shell running the tests
# hold them, must stay out of the runs.
unset VAREK_SIGN_PASSWORD VAREK_SIGN_PASSWORD_FILE VAREK_SIGN_TIMESTAMP_URL
export SOURCE_DATE_EPOCH=1700000000 VAREK_SIGN_PKCS12=$work/signer.p12
runs=(
  "env|0|VAREK_SIGN_PASSWORD=$password"
  "file|0|VAREK_SIGN_PASSWORD_FILE=$work/password"
  "wrong|1|VAREK_SIGN_PASSWORD=$wrong"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name want setting <<<"$run"
  env "$setting" "$sign" "$exe" "signed-$name.exe" >"out-$name" 2>&1
  got=$?
  if ((got != want)); then
    fail "signing with the password by $name: status $got, want $want"
    cat "out-$name"
  fi
  if grep -qF -e "$password" -e "$wrong" "out-$name"; then
    fail "signing with the password by $name printed the password"
  fi
done
[[ -e signed-wrong.exe ]] && fail "a failed signing left signed-wrong.exe"
cmp -s signed-env.exe signed-file.exe ||
  fail "the two ways of passing the password gave different bytes"
[[ $(sha256sum <"$exe") == "$unsigned_sum" ]] || fail "signing changed the unsigned executable"
signed=signed-file.exe

osslsigncode verify -CAfile ca.pem -in "$signed" >verify.log 2>&1 ||
  { fail "the signature does not verify against its CA"; cat verify.log; }

passed='VAREK Stream Deck native plugin self-test passed'
for run in "--version|$version" "--self-test|$passed"; do
  IFS='|' read -r option want <<<"$run"
  got=$("$wine_run" "$signed" "$option" </dev/null 2>&1)
  [[ $got == "$want" ]] || fail "signed $option printed '$got', want '$want'"
done

"$here/pe_check.sh" "$objdump" "$signed" "$version" ||
  fail "the signed executable fails pe_check.sh"

# Taken off, the signature leaves the build's bytes but for what signing
# changed around them: zeros padding the file to 8 bytes, where the
# certificate table must start, and the PE checksum, computed again over
# the padded file. Put back onto the build's own executable, the same
# signature gives the signed file byte for byte: the check that holds.
osslsigncode remove-signature -in "$signed" -out stripped.exe >remove.log 2>&1 ||
  { fail "remove-signature failed"; cat remove.log; }
# CheckSum lies 64 bytes into the optional header, which follows the PE
# signature and the file header (24 bytes) at the offset kept at 0x3C.
python3 - "$exe" stripped.exe <<'EOF' ||
import struct, sys
built, stripped = (open(p, "rb").read() for p in sys.argv[1:3])
at = struct.unpack_from("<I", built, 0x3C)[0] + 24 + 64
def without_checksum(b):
    return b[:at] + b[at + 4:]
padding = -len(built) % 8
sys.exit(0 if without_checksum(stripped) == without_checksum(built) + b"\0" * padding else 1)
EOF
  fail "the stripped executable differs from the build beyond padding and checksum"
osslsigncode extract-signature -in "$signed" -out signature.p7 >extract.log 2>&1 &&
  osslsigncode attach-signature -sigin signature.p7 -CAfile ca.pem -in "$exe" \
    -out reattached.exe >attach.log 2>&1 ||
  { fail "the signature cannot be put back onto the built executable"; cat extract.log attach.log; }
cmp -s reattached.exe "$signed" ||
  fail "the built executable with the signature put back differs from the signed one"

echo "signing_test: $failures failed"
((failures == 0))
