#!/usr/bin/env bash
# make bench: one table of side-by-side figures from one run on this machine, over the
# reference corpus (../shared/corpus/make-corpus, built into build/corpus):
#   decoder        our DecodeEntry on the corpus packed with method 1, against zlib's inflate
#                  and libdeflate on the same files at their best levels (bench/corpus_bench)
#   package check  the stub's check of a real package of the corpus, built with sfx pack
#   sfx test       the whole sfx test of that package (trailer check, every entry decoded and
#                  its CRC-32 compared, nothing written) against gzip -dc of the same files,
#                  each gzip -9 -n, into /dev/null; whole processes, run in turn
#   encoder        methods 1-3 against gzip -9/-6 (scripts/bench-encoder.sh), and zopfli's raw
#                  deflate streams when it is installed, method 1's size and time beside them
#   pack           sfx pack with --jobs 1 against all processors, 8 MiB of random bytes, and
#                  one large generated file, made in build/ and removed after, with its peak
#                  memory (scripts/bench-jobs.sh; BIG_MB sets its size)
#   package        what a package adds to the stub and the archive (scripts/package-overhead.py)
#   stub           bytes of sfxstub.exe against the smallest stub of Debian's nsis package; its
#                  headers and sections (bytes in the file and in memory), and the corpus
#                  package's bytes less its archive (scripts/stub-sections.py)
# Speeds are medians of RUNS passes (default 7); MB is 10^6 bytes.
# Usage: scripts/bench.sh [BUILD_DIR]   (default build/native; must hold bench/corpus_bench)
#   SFX_BIN  where sfx and sfxstub.exe are (default build/bin)
#   RUNS     timed passes per figure
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/native}")
bin=$(realpath -m "${SFX_BIN:-$root/build/bin}")
runs=${RUNS:-7}
corpus=$root/build/corpus
work=$root/build/bench-work
tab=$'\t'

if [ ! -d "$corpus" ] || [ "$(ls "$corpus" | wc -l)" -ne 111 ]; then
  rm -rf "$corpus"
  "$root/../shared/corpus/make-corpus" "$corpus" >&2
fi
[ -x "$build/bench/corpus_bench" ] || cmake --build "$build" -j 2 --target corpus_bench encode_bench >&2

rows=()
row() { rows+=("$1$tab$2$tab$3$tab$4"); }

echo "bench: decoder ($runs passes; packing the corpus with method 1 first)" >&2
while IFS= read -r line; do rows+=("$line"); done < <("$build/bench/corpus_bench" decode "$corpus" "$runs")

echo "bench: package check" >&2
if [ -x "$bin/sfx" ] && [ -f "$bin/sfxstub.exe" ]; then
  rm -rf "$work"
  mkdir -p "$work/product"
  cp "$corpus"/* "$work/product/"
  # A package must hold SETUP.EXE, a Windows program; the stub stands in for it in place of
  # one file of the corpus, so the package holds 111 files.
  rm "$work/product/GPL-3.TXT"
  cp "$bin/sfxstub.exe" "$work/product/SETUP.EXE"
  "$bin/sfx" pack "$work/product" -o "$work/BENCH.EXE" --stub "$bin/sfxstub.exe" --quiet
  while IFS= read -r line; do rows+=("$line"); done < <("$build/bench/corpus_bench" check "$work/BENCH.EXE" "$runs")
  row package "overhead: package - stub - archive" \
    "$(python3 "$root/scripts/package-overhead.py" "$work/BENCH.EXE" "$bin/sfxstub.exe")" "at most 1024 bytes when .rsrc is the stub's last section"
else
  row "package check" "needs $bin/sfx and sfxstub.exe (make windows native)" "" ""
fi

echo "bench: sfx test against gzip -dc" >&2
if [ -f "$work/BENCH.EXE" ]; then
  mkdir -p "$work/gz"
  for f in "$work/product"/*; do gzip -9 -n -c "$f" >"$work/gz/$(basename "$f").gz"; done
  "$bin/sfx" test "$work/BENCH.EXE" >/dev/null || { echo "bench: sfx test fails on $work/BENCH.EXE" >&2; exit 1; }
  seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  }
  median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  ours=() theirs=()
  # In turn, so that a slow moment of the machine touches both alike.
  for ((i = 0; i < runs; i++)); do
    ours+=("$(seconds "$bin/sfx" test "$work/BENCH.EXE")")
    theirs+=("$(seconds sh -c 'exec gzip -dc "$@"' gzip "$work/gz"/*.gz)")
  done
  t_ours=$(printf '%s\n' "${ours[@]}" | median)
  t_theirs=$(printf '%s\n' "${theirs[@]}" | median)
  row "sfx test" "sfx test, the package above, nothing written" "$(awk -v t="$t_ours" 'BEGIN { printf "%.0f ms", t / 1000 }')" \
    "$(awk -v a="$t_ours" -v b="$t_theirs" 'BEGIN { printf "%.2f x gzip -dc", a / b }')"
  row "sfx test" "gzip -dc, the same files gzip -9 -n, to /dev/null" \
    "$(awk -v t="$t_theirs" 'BEGIN { printf "%.0f ms", t / 1000 }')" "$(du -cb "$work/gz"/*.gz | tail -1 | cut -f1) bytes"
fi

echo "bench: encoder" >&2
# Every "name: figures" line of the encoder comparison becomes a row.
m1_bytes="" m1_seconds=""
while IFS= read -r line; do
  case $line in
    "method 1: "*)
      m1_bytes=$(awk '{ print $3 }' <<<"$line")
      m1_seconds=$(awk '{ print $6 }' <<<"$line")
      row encoder "${line%%:*}" "${line#*: }" ""
      ;;
    *:*) row encoder "${line%%:*}" "${line#*: }" "" ;;
    *) row encoder "corpus: $line" "" "" ;;
  esac
done < <("$root/scripts/bench-encoder.sh" "$build")
# zopfli's raw deflate streams (--deflate), so that each file's compressed data is counted
# without gzip's framing, as our encoder's streams are counted without the archive headers.
if command -v zopfli >/dev/null; then
  start=$(date +%s.%N)
  total=0
  for f in "$corpus"/*; do total=$((total + $(zopfli --deflate -c "$f" | wc -c))); done
  end=$(date +%s.%N)
  seconds=$(awk "BEGIN { print $end - $start }")
  versus=""
  if [ -n "$m1_bytes" ]; then
    versus=$(awk -v b="$m1_bytes" -v s="$m1_seconds" -v zb="$total" -v zs="$seconds" \
      'BEGIN { printf "method 1: %.4f x its size in %.3f x its time", b / zb, s / zs }')
  fi
  row encoder "zopfli --deflate (15 iterations)" "$(printf '%d bytes, %.2f s' "$total" "$seconds")" "$versus"
else
  row encoder "zopfli" "not installed" ""
fi

echo "bench: packing on every processor" >&2
if [ -x "$bin/sfx" ] && [ -f "$bin/sfxstub.exe" ]; then
  while IFS= read -r line; do row pack "${line%%:*}" "${line#*: }" ""; done < <("$root/scripts/bench-jobs.sh" "$bin" "$corpus" "$work/jobs")
else
  row pack "sfx pack" "needs $bin/sfx and sfxstub.exe (make windows native)" ""
fi

echo "bench: stub" >&2
nsis=$(find /usr/share/nsis/Stubs -type f \( -name '*-x86-*' -o -name '*-amd64-*' \) -printf '%s %f\n' 2>/dev/null |
  sort -n | head -1 || true)
if [ -f "$bin/sfxstub.exe" ]; then
  ours=$(stat -c %s "$bin/sfxstub.exe")
  if [ -n "$nsis" ]; then
    row stub "ours, sfxstub.exe" "$ours bytes" \
      "$(awk -v o="$ours" -v n="${nsis%% *}" 'BEGIN { printf "%.2f x", o / n }') smallest NSIS stub"
    row stub "NSIS ${nsis#* } (Debian nsis)" "${nsis%% *} bytes" ""
  else
    row stub "ours, sfxstub.exe" "$ours bytes" "NSIS not installed"
  fi
  # One row per section; the package is the corpus package of the check above.
  package=""
  [ -f "$work/BENCH.EXE" ] && package="$work/BENCH.EXE"
  while IFS=$tab read -r subject figure comparison; do
    row stub "$subject" "$figure" "$comparison"
  done < <(python3 "$root/scripts/stub-sections.py" "$bin/sfxstub.exe" $package)
else
  row stub "sfxstub.exe" "not built (make windows)" ""
fi

echo
echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores; $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- archive decode integrity || echo ' + local changes')"
{
  echo "area${tab}subject${tab}figure${tab}comparison"
  printf '%s\n' "${rows[@]}"
} | column -t -s "$tab"
