#!/usr/bin/env bash
# The cost of moved-line colour: kelvo --color=always --color-moved against
# --color=always on the sparse, dense and repetitive pairs, target 1.3x.
# Same environment as bench/run.sh (TESSARY_BIN, TESSARY_BENCH_SCALE,
# TESSARY_BENCH_RUNS); shares its data folder.
set -eu
cd "$(dirname "$0")/.."
scale=${TESSARY_BENCH_SCALE:-1}
export TESSARY_BENCH_SCALE=$scale
export TESSARY_BIN=${TESSARY_BIN:-$PWD/build/bin}
export TESSARY_BENCH_DATA=${TESSARY_BENCH_DATA:-$PWD/bench/data/scale-$scale}
echo "inputs: $TESSARY_BENCH_DATA (scale $scale)"
exec python3 bench/color_moved.py
