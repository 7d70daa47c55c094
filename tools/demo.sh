#!/usr/bin/env bash
# Builds the programs and shows kelvo on the example files.
set -eu
cd "$(dirname "$0")/.."
. tools/needs.sh
tessary_need "${TESSARY_BUILD_NEEDS[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF >/dev/null
cmake --build build >/dev/null
set +e
echo "\$ kelvo -u examples/old.c examples/new.c"
build/bin/kelvo -u examples/old.c examples/new.c
echo "(exit status $?)"
