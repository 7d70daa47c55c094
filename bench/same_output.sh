#!/usr/bin/env bash
# Checks that two builds give the same bytes on the benchmark inputs: runs
# every benchmarked command of tessary with the programs of OLD_BIN and of
# NEW_BIN and prints the md5 sum of its standard output (and of the file
# merjo writes) with its exit status, one line a command, marking every
# command whose lines differ.  The inputs are bench/run.sh's (make them
# first); the 2 x 4 GB pair is left out.
#
#   bench/same_output.sh OLD_BIN NEW_BIN
set -u
old=$(cd "$1" && pwd) new=$(cd "$2" && pwd)
cd "$(dirname "$0")/.."
data=${TESSARY_BENCH_DATA:-$PWD/bench/data/scale-${TESSARY_BENCH_SCALE:-1}}
cd "$data"
commands=(
  "kelvo sparse100.a sparse100.b" "kelvo -u sparse100.a sparse100.b"
  "kelvo -y sparse100.a sparse100.b" "kelvo sparse10.a sparse10.b"
  "kelvo dense20.a dense20.b" "kelvo -d dense20.a dense20.b" "kelvo disjoint10.a disjoint10.b"
  "kelvo shuffled10.a shuffled10.b" "kelvo long50.a long50.b" "kelvo repeat10.a repeat10.b"
  "kelvo huge.a huge.b" "kelvo -q huge.a huge.b" "kelvo huge.a huge.c" "kelvo -q huge.a huge.c"
  "octra huge.a huge.c" "octra -s huge.a huge.c" "octra -l huge.a huge.c"
  "kelvo -r tree_a tree_b" "kelvo -r -q tree_a tree_b"
  "kelvo3 -m merge20.mine merge20.base merge20.yours"
  "merjo -o merjo.out dense20.a dense20.b"
)
differ=0
for cmd in "${commands[@]}"; do
  sums=()
  for bin in "$old" "$new"; do
    rm -f merjo.out
    out=$(yes r 2>/dev/null | PATH="$bin:$PATH" $cmd 2>&1 | md5sum | cut -c1-32; echo "${PIPESTATUS[1]}")
    [ -f merjo.out ] && out="$out $(md5sum < merjo.out | cut -c1-32)"
    sums+=("$(echo $out)")
  done
  mark="same"
  [ "${sums[0]}" = "${sums[1]}" ] || { mark="DIFFERS"; differ=1; }
  printf '%-50s %s  %s\n' "$cmd" "${sums[1]}" "$mark"
done
rm -f merjo.out
exit $differ
