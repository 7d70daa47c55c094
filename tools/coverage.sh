#!/usr/bin/env bash
# Measures what the test suite reaches: builds a coverage tree with gcc's
# counters (build-coverage/, -DTESSARY_COVERAGE=ON), runs the whole suite
# in it, and writes per-file reports of the lines and branches of src/ and
# lib/ with the regions no test reached.  The walk workers and the
# children of kelvo3 and merjo write their counts too, before _exit and
# exec.  A tool for developers: it has no threshold and gates nothing;
# CI does not run it.  A failing test is named but does not stop the
# report.  The fault-injection tests are left out unless FAULTS=1: they
# fail the reads and writes of the profiler too, which then starts a
# counts file afresh and loses what the suite had counted in it.
#   BUILD_DIR     the tree (default build-coverage)
#   JOBS          tests at a time (default 4)
#   FAULTS        1: run the fault-injection tests too
#   EXCLUDE       a regular expression of further tests to leave out
#   CTEST_FLAGS   extra ctest flags, e.g. -R PATTERN
# Reports, in BUILD_DIR/coverage/:
#   summary.txt   one row per file: lines and branches covered, in counts
#                 and per cent, and a total row (also printed)
#   lines.txt     per file, the line ranges never run
#   branches.txt  per file, the lines with a branch never taken
#   html/         the same, file by file, with every line marked
set -eu
cd "$(dirname "$0")/.."
. tools/needs.sh
tessary_need "${TESSARY_BUILD_NEEDS[@]}" "${TESSARY_TEST_NEEDS[@]}" gcov:gcc gcovr:gcovr
tessary_need_locales "${TESSARY_TEST_LOCALES[@]}"
build=${BUILD_DIR:-build-coverage}
jobs=${JOBS:-4}

# Counters of an optimised build keep to the source lines well enough at
# -O1, and the suite runs at a usable speed.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DTESSARY_COVERAGE=ON -DTESSARY_TESTS=ON \
  -DTESSARY_LOCALEDIR="$PWD/$build/locale" >/dev/null
cmake --build "$build" -j "$jobs"
# Counts of an earlier run would add to this one.
find "$build" -name '*.gcda' -delete
# The rows that run the programs as an unprivileged user write counts
# too: every folder of the tree and every counts file is writable by all.
find "$build" -type d -exec chmod a+rwx {} +
exclude=${EXCLUDE:-}
[ "${FAULTS:-0}" = 1 ] || exclude=${exclude:+$exclude|}'^faults\.'
skip=()
[ -z "$exclude" ] || skip=(-E "$exclude")
status=0
# shellcheck disable=SC2086
(umask 000 && ctest --test-dir "$build" -j "$jobs" --timeout 900 "${skip[@]}" ${CTEST_FLAGS:-}) \
  >"$build/coverage-tests.log" 2>&1 || status=$?
grep -E '^[0-9]+% tests passed' "$build/coverage-tests.log" || true
if [ "$status" -ne 0 ]; then
  echo "some tests failed in the coverage tree (see $build/coverage-tests.log):" >&2
  grep -E '^\s+[0-9]+ - ' "$build/coverage-tests.log" >&2 || true
fi

out=$build/coverage
rm -rf "$out"
mkdir -p "$out/html"
# Only the programs' own code: src/ and lib/, not the tests, the tools or
# the generated files.  Branches the compiler adds for exceptions, and
# those it proves unreachable, are not counted.
filters=(--root . --object-directory "$build" --filter 'src/' --filter 'lib/'
  --exclude-throw-branches --exclude-unreachable-branches)
gcovr "${filters[@]}" --gcov-ignore-parse-errors --json "$out/coverage.json" >/dev/null
for what in lines branches; do
  extra=()
  [ "$what" = branches ] && extra=(--branches)
  gcovr --add-tracefile "$out/coverage.json" "${extra[@]}" --txt "$out/$what.txt" >/dev/null
done
gcovr --add-tracefile "$out/coverage.json" --html-details "$out/html/index.html" >/dev/null
python3 - "$out/coverage.json" "$out/summary.txt" <<'EOF'
import json
import sys

with open(sys.argv[1]) as f:
    data = json.load(f)
rows = []
total = [0, 0, 0, 0]
for entry in sorted(data["files"], key=lambda e: e["file"]):
    lines = [l for l in entry["lines"] if not l.get("gcovr/noncode")]
    run = sum(1 for l in lines if l["count"] > 0)
    branches = [b for l in lines for b in l.get("branches", [])]
    taken = sum(1 for b in branches if b["count"] > 0)
    counts = [run, len(lines), taken, len(branches)]
    total = [a + b for a, b in zip(total, counts)]
    rows.append((entry["file"], counts))


def cell(done, of):
    return "%5d/%-5d %5.1f%%" % (done, of, 100.0 * done / of if of else 100.0)


width = max(len(name) for name, _ in rows + [("total", None)])
text = ["%-*s  %-18s  %-18s" % (width, "file", "lines", "branches")]
for name, c in rows + [("total", total)]:
    text.append("%-*s  %s  %s" % (width, name, cell(c[0], c[1]), cell(c[2], c[3])))
with open(sys.argv[2], "w") as f:
    f.write("\n".join(text) + "\n")
print(text[-1])
EOF
echo "reports: $out/summary.txt, $out/lines.txt, $out/branches.txt, $out/html/index.html"
