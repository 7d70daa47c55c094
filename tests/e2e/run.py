#!/usr/bin/env python3
"""Lists or runs the end-to-end cases: one table a module, in a folder per
program (tests/e2e/<program>/<behaviour>.py; common/ for all four).

  run.py --list                      one "<program>.<behaviour>.<row>" name per line
  run.py --bindir DIR --case NAME    runs one row
  run.py --bindir DIR [PREFIX]       runs every row (whose name starts with PREFIX)

A name or prefix that matches no row fails (status 2), so a stale test name
cannot pass.  A row that cannot run in this tree raises harness.Skipped;
run alone it ends with status 77, which CTest counts as skipped.
"""

import argparse
import importlib
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# CTest starts one process a row: with TESSARY_E2E_PYCACHE (a folder of the
# build tree) the modules' compiled forms are kept there and loaded, not
# compiled again by every row.
if os.environ.get("TESSARY_E2E_PYCACHE"):
    sys.pycache_prefix = os.environ["TESSARY_E2E_PYCACHE"]
    sys.dont_write_bytecode = False

import harness  # noqa: E402


GROUPS = ("common", "kelvo", "kelvo3", "merjo", "octra")


def tables(only=None):
    """Every row as (name, row); with only, a row name, the rows of its own
    table alone (CTest starts one process a row, which need not load the
    other tables)."""
    for group in GROUPS:
        for entry in sorted(os.listdir(os.path.join(HERE, group))):
            if not entry.endswith(".py") or entry.startswith("_"):
                continue
            table = group + "." + entry[:-3]
            if only is not None and not only.startswith(table + "."):
                continue
            module = importlib.import_module(table)
            seen = set()
            for row in getattr(module, "CASES", []):
                if row.name in seen:
                    raise SystemExit("duplicate case name %s.%s" % (table, row.name))
                seen.add(row.name)
                yield table + "." + row.name, row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--bindir")
    parser.add_argument("--case")
    parser.add_argument("prefix", nargs="?", default="")
    opts = parser.parse_args()
    if opts.list:
        for name, _ in tables():
            print(name)
        return 0
    if not opts.bindir:
        parser.error("--bindir is needed")
    bindir = os.path.abspath(opts.bindir)
    failed = ran = skipped = 0
    for name, row in tables(opts.case):
        if opts.case is not None and name != opts.case:
            continue
        if opts.case is None and not name.startswith(opts.prefix):
            continue
        ran += 1
        try:
            ok, report = harness.run_case(row, bindir)
        except harness.Skipped as why:
            skipped += 1
            print("skipped %s: %s" % (name, why))
            continue
        except Exception:
            ok, report = False, traceback.format_exc()
        if not ok:
            failed += 1
            print("FAIL %s\n%s" % (name, report))
        elif opts.case is None:
            print("ok   %s" % name)
    if not ran:
        print("no case named %s" % (opts.case if opts.case is not None
                                     else "with the prefix %r" % opts.prefix))
        return 2
    if failed:
        return 1
    return harness.SKIPPED if skipped == ran else 0


if __name__ == "__main__":
    sys.exit(main())
