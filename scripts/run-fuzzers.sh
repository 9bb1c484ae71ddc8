#!/usr/bin/env bash
# Runs every libFuzzer target in DIR for SECONDS each, starting from the committed seeds
# (fuzz/corpus/NAME) in a scratch copy, so a run never writes into the source tree.
# Usage: run-fuzzers.sh DIR SECONDS
set -euo pipefail
dir=$(realpath -m "${1:?usage: run-fuzzers.sh DIR SECONDS}")
seconds=${2:?usage: run-fuzzers.sh DIR SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$dir"/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets in $dir"; exit 0; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  mkdir -p "$scratch/$name"
  seeds="$root/fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$scratch/$name"/ 2>/dev/null || true
  dict=()
  [ -f "$root/fuzz/${name%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${name%_fuzz}.dict")
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$scratch" && ASAN_OPTIONS=detect_leaks=1 "$t" -max_total_time="$seconds" -timeout=10 \
          -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" "$scratch/$name" \
          >"$scratch/$name.log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -n 60 "$scratch/$name.log"; status=1
    mkdir -p "$root/build/fuzz-findings"; cp "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/leak-* \
      "$root/build/fuzz-findings/" 2>/dev/null || true
  else
    grep -E '^stat::number_of_executed_units' "$scratch/$name.log" | sed "s/^/fuzz: $name /" || true
  fi
done
exit $status
