#!/usr/bin/env bash
# Builds the fuzz tree (clang++, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs fuzz targets for a bounded time.
#   tools/fuzz.sh TARGET [SECONDS]   one target (default 60 seconds)
#   tools/fuzz.sh all [SECONDS]      every target, SECONDS each
#   BUILD_DIR  the fuzz tree (default build-fuzz)
#   PARALLEL   targets run at once by "all" (default 1); each is one process
#   CMAKE_FLAGS  extra configure flags, e.g. -DCMAKE_CXX_FLAGS=-Werror
# The committed seeds (tests/fuzz/corpus/TARGET) are read, never written;
# new inputs go to BUILD_DIR/fuzz-corpus/TARGET, and a crash, leak, hang or
# broken invariant leaves its input in BUILD_DIR/fuzz-findings/TARGET (add
# it to the seeds with a regression test once fixed).  The exit status is
# nonzero when any target found something.
set -eu
cd "$(dirname "$0")/.."
. tools/needs.sh
tessary_need "${TESSARY_BUILD_NEEDS[@]}" clang++:clang
# The fuzzer's runtime comes with clang's runtime libraries.
fuzzer_links() {
  local out
  out=$(mktemp)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o "$out" 2>/dev/null
  local status=$?
  rm -f "$out"
  return $status
}
fuzzer_links || tessary_need /nonexistent-libfuzzer:libclang-rt-dev
target=${1:?usage: tools/fuzz.sh TARGET|all [SECONDS]}
seconds=${2:-60}
build=${BUILD_DIR:-build-fuzz}
parallel=${PARALLEL:-1}
# shellcheck disable=SC2086
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_FUZZ=ON \
  -DTESSARY_TESTS=OFF ${CMAKE_FLAGS:-} >/dev/null
known=$(sed -n 's/^ *\([a-z0-9_]*\):[a-z0-9_]*_core)\{0,1\}$/\1/p' tests/fuzz/CMakeLists.txt)
if [ "$target" = all ]; then
  targets=$known
else
  targets=$target
fi
for t in $targets; do
  case " $(echo $known) " in
    *" $t "*) ;;
    *) echo "no fuzz target $t" >&2; exit 2 ;;
  esac
done
# Only the targets to run and the libraries they link: the tree's programs,
# generators and pages would not be used here.
# shellcheck disable=SC2046
cmake --build "$build" --target $(printf 'fuzz_%s ' $targets)
root=$PWD
run_one() {
  local t=$1 corpus="$root/$build/fuzz-corpus/$1" findings="$root/$build/fuzz-findings/$1"
  mkdir -p "$corpus" "$findings"
  if (cd "$findings" && "$root/$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=4096 \
        -timeout=20 -print_final_stats=1 "$corpus" "$root/tests/fuzz/corpus/$t") \
      >"$root/$build/fuzz-$t.log" 2>&1; then
    echo "fuzz $t: $(grep -a -m1 '^stat::number_of_executed_units' "$root/$build/fuzz-$t.log" |
      sed 's/.*: *//') runs, $(grep -a 'cov: ' "$root/$build/fuzz-$t.log" | tail -1 |
      sed 's/.*\(cov: [0-9]*\).*/\1/'), nothing found"
  else
    echo "fuzz $t: FOUND something, see $build/fuzz-$t.log and $build/fuzz-findings/$t" >&2
    grep -a -m3 -E 'invariant broken|ERROR:|SUMMARY' "$root/$build/fuzz-$t.log" >&2 || true
    return 1
  fi
}
status=0
running=0
for t in $targets; do
  [ -x "$build/bin/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
