#!/usr/bin/env bash
# The full fault-injection run: builds a Release tree and fails, in every
# scenario of tests/faults, each system call of interest and each
# allocation at every K of the clean run (CTest runs a sample).
#   BUILD_DIR   build tree (default build); must be built without sanitizers
#   JOBS        runs at a time (default: the number of processors)
#   further arguments go to tests/faults/inject.py (scenario names,
#   --calls read,write, --sample N)
set -eu
cd "$(dirname "$0")/.."
. tools/needs.sh
tessary_need "${TESSARY_BUILD_NEEDS[@]}" python3:python3 strace:strace
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_LOCALEDIR="$PWD/$build/locale" \
  >/dev/null
if grep -q '^TESSARY_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "$build is a sanitizer tree: fault injection needs a plain one (BUILD_DIR=...)" >&2
  exit 2
fi
cmake --build "$build"
exec python3 tests/faults/inject.py --bindir "$build/bin" --shim "$build/tests/faults/fault_shim.so" \
  -j "${JOBS:-$(nproc)}" "$@"
