#!/usr/bin/env bash
# zordev_datagen complement: the shipped sources file gives a table; a bit
# that is not SRn:b and a record named twice are refused; rows that leave the
# column out give no entry.
set -euo pipefail
datagen=$1
sources=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

"$datagen" complement "$sources" "$scratch/table.cpp" || fail "the shipped sources file is refused"
grep -q '^const DWORD kComplementCount = [1-9]' "$scratch/table.cpp" || fail "the shipped table is empty"

header='device_name,id,source,also_covers,estimated,reference_differs,note,status_complement'
printf '# comment\n%s\nW25Q128JV,EF 40 18,datasheet,,,,,SR2:6\nMX25L12835F,C2 20 18,datasheet,,,,\n' "$header" \
  >"$scratch/two.csv"
"$datagen" complement "$scratch/two.csv" "$scratch/two.cpp" || fail "a small file is refused"
grep -q '^const DWORD kComplementCount = 1;' "$scratch/two.cpp" || fail "a row without a bit gave an entry"

expect_refused() {  # what, file content, expected message part
  printf '%s\n%s\n' "$header" "$2" >"$scratch/bad.csv"
  local status=0
  "$datagen" complement "$scratch/bad.csv" "$scratch/bad.cpp" 2>"$scratch/err" || status=$?
  if [ "$status" -ne 1 ] || ! grep -q "$3" "$scratch/err"; then
    fail "$1: status $status, stderr: $(cat "$scratch/err")"
  fi
}
expect_refused "register 4" 'W25Q128JV,EF 40 18,datasheet,,,,,SR4:6' "must be SRn:b"
expect_refused "bit 8" 'W25Q128JV,EF 40 18,datasheet,,,,,SR2:8' "must be SRn:b"
expect_refused "twice" $'W25Q128JV,EF 40 18,x,,,,,SR2:6\nW25Q128JV,EF 40 18,y,,,,,SR2:6' "twice"

[ "$failures" -eq 0 ] && echo "datagen complement: passed" || { echo "datagen complement: $failures failed"; exit 1; }
