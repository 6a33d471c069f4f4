#!/usr/bin/env bash
# zordev_datagen refuses a family or a device named GENERIC (in any case) in
# the catalogue source: it would shadow the generic family's and device's
# lookups. The shipped source itself passes.
set -euo pipefail
datagen=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

"$datagen" stats "$source" >/dev/null || { echo "the shipped source is refused"; failures=$((failures + 1)); }

expect_refused() {  # what, sed expression, expected message part
  sed -e "$2" "$source" >"$scratch/catalogue.txt"
  cmp -s "$source" "$scratch/catalogue.txt" && { echo "$1: the edit changed nothing"; failures=$((failures + 1)); return; }
  local status=0
  "$datagen" stats "$scratch/catalogue.txt" >"$scratch/out" 2>"$scratch/err" || status=$?
  if [ "$status" -ne 1 ] || ! grep -q "$3" "$scratch/err"; then
    echo "$1: status $status, stderr: $(cat "$scratch/err")"
    failures=$((failures + 1))
  fi
}

expect_refused "family GENERIC" 's/^family 6 XKCONFIG /family 6 GENERIC /' "family name 'GENERIC' is reserved"
expect_refused "family generic" 's/^family 6 XKCONFIG /family 6 generic /' "family name 'generic' is reserved"
expect_refused "device GENERIC" '0,/^series QZSERIES QZ7Y /s//series QZSERIES QZ7Y device=GENERIC /' \
  "device name 'GENERIC' is reserved"

[ "$failures" -eq 0 ] && echo "datagen: 4 passed, 0 failed" || { echo "datagen: $failures failed"; exit 1; }
