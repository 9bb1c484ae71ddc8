#!/usr/bin/env python3
"""The table rows of stub_run_bench's figures (Google Benchmark's JSON output), for
scripts/bench.sh: area, subject, figure and comparison, tab-separated, one row per figure.

Usage: scripts/stub-run-rows.py RESULTS.json [METHOD]
  METHOD  the method the package files given to the benchmark were packed with (default 1)

With repetitions, the medians of the runs (each run's own longest tick and gap); else the one
run. Times are wall clock and the thread's processor time; speeds by processor time.
"""
import json
import sys

GOAL_MS = 500


def runs(results):
    """Each benchmark's median when there are repetitions, else its one run, in order."""
    medians = [b for b in results["benchmarks"] if b.get("aggregate_name") == "median"]
    if medians:
        return medians
    return [b for b in results["benchmarks"] if b.get("run_type", "iteration") == "iteration"]


def millis(run, name):
    def shown(ms):
        return f"{ms:,.1f}" if ms >= 1 else f"{ms:.3f}"

    return f"{shown(run[name + '_ms'])} ms ({shown(run[name + '_cpu_ms'])} ms of CPU)"


def rows(results, method):
    out = []
    for run in runs(results):
        if run.get("error_occurred"):
            out.append(("installer", run["run_name"], "failed", run.get("error_message", "")))
            continue
        stored = "copy_MBps" in run
        mib = run["entry_MiB"]
        entry = f"{mib:,.0f} MiB entry, " + ("stored, made in memory" if stored else f"method {method}, package file")
        goal = f"goal: under {GOAL_MS} ms"
        out.append(("installer", f"check, longest tick ({entry})", millis(run, "check_tick_max"), goal))
        out.append(("installer", f"check, the sums ({entry})", f"{run['check_MBps']:,.0f} MB/s",
                    "one byte at a time, 49 slices, one a tick"))
        out.append(("installer", f"check, its last tick: verdict, archive opened ({entry})",
                    millis(run, "verdict_tick"), "its one-second pause left out"))
        out.append(("installer", f"longest gap between message reads, extracting ({entry})",
                    millis(run, "read_gap_max"), f"{goal}; {run['message_reads']:,.0f} reads between writes"))
        if stored:
            out.append(("installer", f"stored copy, CRC-32 included ({entry})", f"{run['copy_MBps']:,.0f} MB/s",
                        "1 MiB writes, into nowhere"))
        else:
            out.append(("installer", f"decoding, CRC-32 included ({entry})", f"{run['decode_MBps']:,.0f} MB/s",
                        "whole windows written, into nowhere"))
    return out


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        results = json.load(f)
    method = argv[2] if len(argv) == 3 else "1"
    for row in rows(results, method):
        print("\t".join(row))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
