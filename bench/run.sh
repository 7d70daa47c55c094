#!/usr/bin/env bash
# Whole-program benchmarks of tessary against public peers (git diff
# --no-index, git merge-file, cat, wc).  Generates its inputs once,
# deterministically, under bench/data/ (git-ignored), then times the
# programs with the commands of each case alternating; prints medians,
# peak resident sizes and ratios with their targets.
#
#   TESSARY_BIN          built programs (default build/bin)
#   TESSARY_BENCH_SCALE  input size factor (default 1: 100 MB, 1 GB cases);
#                        0.05 gives a quick run.  Data of another scale
#                        goes to its own folder.
#   TESSARY_BENCH_RUNS   rounds per case (default 5)
#   TESSARY_BENCH_ONLY   comma-separated case-name prefixes to run
set -eu
cd "$(dirname "$0")/.."
scale=${TESSARY_BENCH_SCALE:-1}
export TESSARY_BIN=${TESSARY_BIN:-$PWD/build/bin}
export TESSARY_BENCH_DATA=${TESSARY_BENCH_DATA:-$PWD/bench/data/scale-$scale}
echo "inputs: $TESSARY_BENCH_DATA (scale $scale)"
python3 bench/gen.py "$TESSARY_BENCH_DATA" "$scale"
python3 bench/gen_parallel.py "$TESSARY_BENCH_DATA" "$scale"
python3 bench/measure.py
exec python3 bench/parallel.py
