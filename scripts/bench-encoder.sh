#!/usr/bin/env bash
# Our encoder per method against gzip -9 -n and gzip -6 -n on the reference corpus, in one
# run: total compressed bytes and wall time of each. The corpus is built into build/corpus.
# Usage: scripts/bench-encoder.sh [BUILD_DIR]   (default build/native; must hold encode_bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
corpus=$root/build/corpus
bench=$build/bench/encode_bench

if [ ! -d "$corpus" ] || [ "$(ls "$corpus" | wc -l)" -ne 111 ]; then
  rm -rf "$corpus"
  "$root/../shared/corpus/make-corpus" "$corpus"
fi
if [ ! -x "$bench" ]; then
  cmake --build "$build" -j 2 --target encode_bench
fi

"$bench" --corpus "$corpus"

gzip_total() {
  local level=$1 total=0 start end size f
  start=$(date +%s.%N)
  for f in "$corpus"/*; do
    size=$(gzip "-$level" -n -c "$f" | wc -c)
    total=$((total + size))
  done
  end=$(date +%s.%N)
  printf 'gzip -%s -n: %d bytes, %.2f s (gzip file sizes, 18 bytes of gzip framing each)\n' \
    "$level" "$total" "$(awk "BEGIN { print $end - $start }")"
}
gzip_total 9
gzip_total 6

# The same files through sfx pack, as a package author makes a package: the archive payload
# (headers included, entries that do not shrink stored) and the whole packing time.
sfx=${SFX_BIN:-$root/build/bin}/sfx
stub=${SFX_BIN:-$root/build/bin}/sfxstub.exe
if [ -x "$sfx" ] && [ -f "$stub" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/product"
  cp "$corpus"/* "$scratch/product/"
  cp "$stub" "$scratch/product/SETUP.EXE"  # any program will do as the one the package starts
  for method in 1 2 3; do
    start=$(date +%s.%N)
    "$sfx" pack "$scratch/product" -o "$scratch/p$method.exe" --method "$method" --stub "$stub" --quiet 2>/dev/null
    end=$(date +%s.%N)
    payload=$("$sfx" list "$scratch/p$method.exe" | awk '/^[0-9]+ files/ { print $5 }')
    printf 'sfx pack --method %s: archive entries %s bytes packed, package %d bytes, %.2f s (112 files)\n' \
      "$method" "$payload" "$(stat -c %s "$scratch/p$method.exe")" "$(awk "BEGIN { print $end - $start }")"
  done
else
  echo "sfx pack: $sfx or $stub missing (make windows native), not measured"
fi
