#!/usr/bin/env python3
"""CPU time (user + system) of two commands run in turn, A B A B ..., output to /dev/null.

Usage: paired-cpu.py RUNS A_COMMAND... -- B_COMMAND...
Prints one line: A's median CPU seconds, B's, and the median, lowest and highest of the
ratios A/B taken pair by pair (a pair shares the machine's moment, so the ratio holds up
when the machine's speed drifts). One run of each before the timed ones warms the caches.
"""
import resource
import statistics
import subprocess
import sys


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    runs = int(sys.argv[1])
    split = sys.argv.index("--")
    a, b = sys.argv[2:split], sys.argv[split + 1 :]
    cpu_seconds(a)
    cpu_seconds(b)
    times_a, times_b = [], []
    for _ in range(runs):
        times_a.append(cpu_seconds(a))
        times_b.append(cpu_seconds(b))
    ratios = [x / y for x, y in zip(times_a, times_b) if y > 0]
    print(
        f"{statistics.median(times_a):.4f} {statistics.median(times_b):.4f} "
        f"{statistics.median(ratios):.3f} {min(ratios):.3f} {max(ratios):.3f}"
    )


if __name__ == "__main__":
    main()
