#!/usr/bin/env bash
# sfx pack on every processor against one, in one run: the reference corpus with --jobs 1
# and with the default (one thread per processor), 8 MiB of random bytes, and one large
# generated file (BIG_MB MiB, default 1024: the corpus repeated, so it compresses the way real
# files do) with its packing time and peak memory as /usr/bin/time -v reports them.
# Prints "name: figures" lines. Wall times; the machine's other load shows in them.
# Usage: scripts/bench-jobs.sh SFX_DIR CORPUS_DIR [WORK_DIR]   (SFX_DIR holds sfx and sfxstub.exe)
#   WORK_DIR    where the files are made (default: a new temporary directory); removed after
#   BIG_MB      size of the generated file, 0 to leave it out
#   BIG_METHOD  the method it is packed with (default 1)
#   BIG_KEEP    where to keep its package (scripts/bench.sh times the installer on it);
#               default: removed with the rest
set -euo pipefail
bin=$(realpath "$1")
corpus=$(realpath "$2")
big_mb=${BIG_MB:-1024}
big_method=${BIG_METHOD:-1}
if [ -n "${3:-}" ]; then
  scratch=$(realpath -m "$3")
  rm -rf "$scratch"
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d)
fi
trap 'rm -rf "$scratch"' EXIT

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.2f\", $end - $start }"
}
pack() { "$bin/sfx" pack "$1" -o "$scratch/out.exe" --stub "$bin/sfxstub.exe" --quiet "${@:2}" 2>/dev/null; }

mkdir "$scratch/corpus"
cp "$corpus"/* "$scratch/corpus/"
cp "$bin/sfxstub.exe" "$scratch/corpus/SETUP.EXE"  # any program will do as the one it starts
one=$(seconds pack "$scratch/corpus" --jobs 1)
all=$(seconds pack "$scratch/corpus")
echo "sfx pack corpus, method 1, --jobs 1 / default ($(nproc) processors): $one s / $all s, $(awk "BEGIN { printf \"%.2f\", $all / $one }") x"

mkdir "$scratch/random"
head -c 8388608 /dev/urandom >"$scratch/random/RANDOM.BIN"
cp "$bin/sfxstub.exe" "$scratch/random/SETUP.EXE"
echo "sfx pack 8 MiB of random bytes and the stub as SETUP.EXE, method 1: $(seconds pack "$scratch/random") s (stored)"

if [ "$big_mb" -gt 0 ]; then
  mkdir "$scratch/big"
  corpus_bytes=$(cat "$corpus"/* | wc -c)
  copies=$(((big_mb << 20) / corpus_bytes + 1))
  for ((i = 0; i < copies; i++)); do cat "$corpus"/*; done 2>/dev/null | head -c $((big_mb << 20)) >"$scratch/big/BIG.DAT" || true
  cp "$bin/sfxstub.exe" "$scratch/big/SETUP.EXE"
  /usr/bin/time -v -o "$scratch/time.txt" "$bin/sfx" pack "$scratch/big" -o "$scratch/out.exe" \
    --stub "$bin/sfxstub.exe" --quiet --method "$big_method" 2>/dev/null
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$scratch/time.txt")
  peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$scratch/time.txt")
  echo "sfx pack one ${big_mb} MiB file, method $big_method, $(nproc) jobs: $wall wall, peak $peak MiB, package $(stat -c %s "$scratch/out.exe") bytes"
  [ -z "${BIG_KEEP:-}" ] || mv "$scratch/out.exe" "$BIG_KEEP"
  rm -rf "$scratch/big"
fi
