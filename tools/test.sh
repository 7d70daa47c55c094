#!/usr/bin/env bash
# Builds the programs and runs every test: the Release tree (then its
# end-to-end tables again with kelvo's threaded and mapped paths forced,
# and on one thread), the AddressSanitizer+UndefinedBehaviorSanitizer tree
# with leak checks, kelvo's threaded paths under ThreadSanitizer, each fuzz
# target for a while, the warning check with clang++, and the Debian
# package (checked with lintian, and installed, tried and removed when run
# as root).
#   BUILD_DIR     build and test only this one tree
#   CMAKE_FLAGS   extra configure flags of that tree, e.g. -DTESSARY_SANITIZE=ON
#   CTEST_FLAGS   extra ctest flags of that tree's run, e.g. -E PATTERN
set -eu
cd "$(dirname "$0")/.."
. tools/needs.sh
tessary_need "${TESSARY_BUILD_NEEDS[@]}" "${TESSARY_TEST_NEEDS[@]}"
tessary_need_locales "${TESSARY_TEST_LOCALES[@]}"
self=$PWD/tools/test.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

if [ -n "${BUILD_DIR:-}" ]; then
  build=$BUILD_DIR
  # The test tree reads its message catalogs from inside itself, so that
  # the tests can install one.
  # shellcheck disable=SC2086
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=ON \
    -DTESSARY_LOCALEDIR="$PWD/$build/locale" ${CMAKE_FLAGS:-} >/dev/null
  cmake --build "$build"
  # shellcheck disable=SC2086
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 ${CTEST_FLAGS:-}
  exit 0
fi

# A fresh tree's first run has no test times of its own; those of the tree
# run before it let ctest start the longest tests first, so that a parallel
# run does not end with one long test alone.
seed_costs() {
  local from=$1/Testing/Temporary/CTestCostData.txt to=$2/Testing/Temporary
  if [ -f "$from" ] && [ ! -f "$to/CTestCostData.txt" ]; then
    mkdir -p "$to"
    cp "$from" "$to/"
  fi
}

BUILD_DIR=build-release CMAKE_FLAGS="-DCMAKE_CXX_FLAGS=-Werror" "$self"
# The end-to-end tables again with kelvo's threaded and mapped input paths
# forced on the smallest inputs (octra has none of them), and kelvo's tables
# with inputs large enough for threads on one thread.  Left out of these
# passes and of the sanitizer tree: the rows that compare the parallel and
# single-threaded paths with settings of their own, and the rows that run
# other tables again with --color=never (an option's property, checked
# once above).  The address-space runs, and the rows comparing the parallel
# walk with the one-at-a-time walk (walk_shapes, the parallel walk of
# color_moved_tree, color_moved_tree_troubles) also set all three thread and
# mapping settings for every run of theirs, so they would only run again
# unchanged.  So would kelvo3's generated rows with the stand-in comparer:
# they run no kelvo, and kelvo3 reads none of the settings.
again='^e2e\.(kelvo\.(parallel_paths\.|color\.never-changes-|walk_shapes\.|address_space\.|color_moved_tree\.parallel-walk-|color_moved_tree_troubles\.)|kelvo3\.generated\.[a-z]+_standin$)'
TESSARY_THREADS=3 TESSARY_THREAD_MIN_BYTES=0 TESSARY_MAP_MIN_BYTES=0 \
  ctest --test-dir build-release -R '^e2e\.(common|kelvo|kelvo3|merjo)\.' -E "$again" \
  --output-on-failure -j "$(nproc)" --timeout 600
TESSARY_THREADS=1 ctest --test-dir build-release -R '^e2e\.kelvo\.(engine|input|options)\.' \
  --output-on-failure -j "$(nproc)" --timeout 600
seed_costs build-release build-asan
BUILD_DIR=build-asan CMAKE_FLAGS="-DTESSARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
  CTEST_FLAGS="-E ^e2e\.kelvo\.color\.never-changes-" "$self"
# ThreadSanitizer over kelvo's threaded paths: the tables that reach them,
# with threads forced on the smallest inputs.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_TSAN=ON \
  -DTESSARY_TESTS=ON -DTESSARY_LOCALEDIR="$PWD/build-tsan/locale" >/dev/null
cmake --build build-tsan --target kelvo
seed_costs build-asan build-tsan
TESSARY_THREADS=4 TESSARY_THREAD_MIN_BYTES=0 TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" --timeout 600 \
  -R '^e2e\.kelvo\.((parallel_paths|walk_shapes|directories|engine|pairs)\.|color_moved_tree\.parallel-walk-as|color_moved_tree_troubles\.statuses-|side_by_side\.rows_on_threads|parallel_input\.(ignore_options|strip_trailing_cr))'
# Each fuzz target for a bounded time, two at a time (their saved inputs
# already ran as tests in both trees above).
CMAKE_FLAGS="-DCMAKE_CXX_FLAGS=-Werror" PARALLEL=2 tools/fuzz.sh all 15
# The warning check with the second compiler.  The tree is configured for
# /usr, so it also builds the package.
CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_FLAGS=-Werror -DTESSARY_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DTESSARY_LOCALEDIR=/usr/share/locale >/dev/null
cmake --build build-clang --target package
# The package holds to Debian's rules: lintian finds no error and no
# warning in it (an override would go in packaging/lintian-overrides, each
# with its reason; there is none).
lintian --fail-on error,warning --tag-display-limit 0 build-clang/tessary_*_*.deb
if [ "$(id -u)" -eq 0 ]; then
  tools/package_check.sh build-clang/tessary_*_*.deb
else
  echo "package built; installing it to try it needs root: sudo tools/package_check.sh build-clang/tessary_*_*.deb" >&2
fi
