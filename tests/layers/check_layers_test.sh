#!/usr/bin/env bash
# scripts/check-layers passes on the tree as it is and fails, naming the file and line, on an
# arrow that runs up (reader/ including cli/) or on a Qt module a part's row does not name.
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-layers
"$check" "$source_dir"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$source_dir" && git ls-files -- README.md '*.cpp' '*.h' | tar cf - -T -) | tar xf - -C "$scratch"

expect_refused() {
  local what=$1 file=$2 include=$3 expected=$4
  cp -r "$scratch" "$scratch.case"
  sed -i "1i #include $include" "$scratch.case/$file"
  local output status=0
  output=$("$check" "$scratch.case" 2>&1) || status=$?
  rm -rf "$scratch.case"
  if [ "$status" -ne 1 ] || ! grep -qF "$expected" <<<"$output"; then
    echo "FAIL $what: status $status, expected 1 and \"$expected\" in:" >&2
    echo "$output" >&2
    exit 1
  fi
  echo "PASS $what"
}

expect_refused "reader/ includes cli/" reader/KeySearch.cpp '"cli/Output.h"' \
  "reader/KeySearch.cpp:1: includes cli/Output.h (cli/), which reader/ may not use"
expect_refused "records/ includes Qt Serial Port" records/Schema.cpp '<QSerialPort>' \
  "records/Schema.cpp:1: includes QSerialPort (Qt Serial Port), which records/ may not use"
expect_refused "a header of no part" card/HexText.cpp '"nowhere/Header.h"' \
  "card/HexText.cpp:1: includes nowhere/Header.h, which lies in no part"
