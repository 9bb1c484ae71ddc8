#!/usr/bin/env bash
# Holds make dist to its promise: the same commit gives the same archives, byte for byte. Makes
# two fresh clones of HEAD in two different folders (so a build path that leaks into a binary
# shows), runs make dist in each, and compares dist/ file by file. Uncommitted changes are not
# in the clones. Takes two full release builds.
# Usage: scripts/dist-check.sh [WORK_DIR]   (default build/dist-check; removed at the start)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$root/build/dist-check}")
rm -rf "$work"
mkdir -p "$work"
start=$(date +%s)
for clone in first second-clone; do
  git clone -q "$root" "$work/$clone"
  git -C "$work/$clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
  echo "dist-check: make dist in $work/$clone"
  make -C "$work/$clone" --no-print-directory dist >"$work/$clone.log" 2>&1 ||
    { tail -n 30 "$work/$clone.log"; echo "dist-check: make dist failed in $clone"; exit 1; }
done
cat "$work/first/dist/SHA256SUMS"
if diff -r "$work/first/dist" "$work/second-clone/dist"; then
  echo "dist-check: the same bytes from both clones ($(($(date +%s) - start)) s)"
  rm -rf "$work"
else
  echo "dist-check: the two clones' dist/ differ (left in $work)"
  exit 1
fi
