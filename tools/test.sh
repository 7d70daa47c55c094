#!/usr/bin/env bash
# Builds the programs and runs every test.
#   BUILD_DIR     build tree (default build)
#   CMAKE_FLAGS   extra configure flags, e.g. -DTESSARY_SANITIZE=ON
set -eu
cd "$(dirname "$0")/.."
. tools/needs.sh
tessary_need "${TESSARY_BUILD_NEEDS[@]}" "${TESSARY_TEST_NEEDS[@]}"
tessary_need_locales "${TESSARY_TEST_LOCALES[@]}"
build=${BUILD_DIR:-build}
# shellcheck disable=SC2086
# The test tree reads its message catalogs from inside itself, so that the
# tests can install one.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=ON \
  -DTESSARY_LOCALEDIR="$PWD/$build/locale" ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
