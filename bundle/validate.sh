#!/usr/bin/env bash
# validate.sh CLI BUNDLE_DIR: Elgato's validator must find nothing at all.
# It exits 1 on an error but 0 on a warning (a missing @2x image, a category
# that does not match the plugin's name), so the verdict line is read too.
set -uo pipefail
cli=$1 bundle=$2

out=$("$cli" validate --no-update-check "$bundle" 2>&1)
status=$?
printf '%s\n' "$out"
if ((status != 0)); then
  echo "validate.sh: the validator exited with status $status" >&2
  exit 1
fi
if ! grep -q 'Validation successful' <<<"$out"; then
  echo "validate.sh: the validator reported problems" >&2
  exit 1
fi
