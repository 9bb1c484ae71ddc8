#!/usr/bin/env bash
# make bench: one table of side-by-side figures from one run on this machine, over the
# reference corpus (../shared/corpus/make-corpus, built into build/corpus):
#   decoder        our DecodeEntry on the corpus packed with method 1, against zlib's inflate
#                  and libdeflate on the same files at their best levels (bench/corpus_bench)
#   package check  the stub's check of a real package of the corpus, built with sfx pack
#   sfx test       the whole sfx test of that package (trailer check, every entry decoded and
#                  its CRC-32 compared, nothing written) against gzip -dc of the same files,
#                  each gzip -9 -n, into /dev/null; whole processes' CPU time, run in turn, the
#                  ratio the median of the pairs' (scripts/paired-cpu.py)
#   encoder        methods 1-3 against gzip -9/-6 (scripts/bench-encoder.sh), and zopfli's raw
#                  deflate streams when it is installed, method 1's size and time beside them;
#                  and zopfli held to our window and longest match (scripts/zopfli-format-limits.sh)
#   pack           sfx pack with --jobs 1 against all processors, 8 MiB of random bytes, and
#                  one large generated file, made in build/ and removed after, with its peak
#                  memory (scripts/bench-jobs.sh; BIG_MB sets its size)
#   package        what a package adds to the stub and the archive (scripts/package-overhead.py)
#   installer      the installer's own run in the stand-in, its code built as the stub's
#                  (bench/stub_run_bench): a 1 GiB stored entry made in memory, and the large
#                  file's package of the pack step; the package check's longest tick and speed,
#                  the longest gap between message reads while extracting, and the speed of
#                  the stored copy and of decoding; medians of STUB_RUNS runs (default 3)
#   stub           bytes of sfxstub.exe against its 12,800-byte cap; its
#                  headers and sections (bytes in the file and in memory), and the corpus
#                  package's bytes less its archive (scripts/stub-sections.py)
# Speeds are medians of RUNS passes (default 7); MB is 10^6 bytes.
# Usage: scripts/bench.sh [BUILD_DIR]   (default build/native; must hold bench/corpus_bench)
#   SFX_BIN  where sfx and sfxstub.exe are (default build/bin)
#   RUNS     timed passes per figure
#   STUB_RUNS  runs of the installer over each 1 GiB entry
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/native}")
bin=$(realpath -m "${SFX_BIN:-$root/build/bin}")
runs=${RUNS:-7}
stub_runs=${STUB_RUNS:-3}
corpus=$root/build/corpus
work=$root/build/bench-work
tab=$'\t'

if [ ! -d "$corpus" ] || [ "$(ls "$corpus" | wc -l)" -ne 111 ]; then
  rm -rf "$corpus"
  "$root/../shared/corpus/make-corpus" "$corpus" >&2
fi
[ -x "$build/bench/corpus_bench" ] && [ -x "$build/bench/stub_run_bench" ] ||
  cmake --build "$build" -j 2 --target corpus_bench encode_bench stub_run_bench >&2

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
  # CPU time (user + system) of each process, the two commands in turn, and the ratio taken
  # pair by pair: a pair shares the machine's moment, so the ratio holds up under other work.
  read -r t_ours t_theirs ratio low high < <(python3 "$root/scripts/paired-cpu.py" "$runs" \
    "$bin/sfx" test "$work/BENCH.EXE" -- gzip -dc "$work/gz"/*.gz)
  row "sfx test" "sfx test, the package above, nothing written" "$(awk -v t="$t_ours" 'BEGIN { printf "%.1f ms CPU", t * 1000 }')" \
    "$ratio x gzip -dc's CPU time (median of $runs pairs, $low to $high)"
  row "sfx test" "gzip -dc, the same files gzip -9 -n, to /dev/null" \
    "$(awk -v t="$t_theirs" 'BEGIN { printf "%.1f ms CPU", t * 1000 }')" "$(du -cb "$work/gz"/*.gz | tail -1 | cut -f1) bytes"
  # Instruction counts repeat under any load: the whole run, and the trailer check's part.
  if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$bin/sfx" test "$work/BENCH.EXE" \
      >/dev/null 2>"$work/callgrind.log"
    total=$(callgrind_annotate "$work/callgrind.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    sums=$(callgrind_annotate "$work/callgrind.out" |
      awk '/AddBytesToSums|AddByteToSums|CheckPackageSlice/ && !/=>/ { gsub(",", "", $1); n += $1 } END { print n + 0 }')
    row "sfx test" "instructions (callgrind)" "$total" \
      "$(awk -v s="$sums" -v t="$total" 'BEGIN { printf "trailer sums %d (%.1f %%)", s, 100 * s / t }')"
  fi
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
  # The same zopfli held to our window and longest match: what zopfli would reach in this
  # format's limits, and what those limits cost it.
  if read -r ltotal lseconds < <("$root/scripts/zopfli-format-limits.sh" "$corpus"); then
    versus="costs zopfli $(awk -v l="$ltotal" -v z="$total" 'BEGIN { printf "%+d bytes (%.2f %%)", l - z, 100 * (l - z) / z }')"
    [ -n "$m1_bytes" ] && versus="$versus; method 1: $(awk -v b="$m1_bytes" -v s="$m1_seconds" -v zb="$ltotal" -v zs="$lseconds" \
      'BEGIN { printf "%.4f x its size in %.3f x its time", b / zb, s / zs }')"
    row encoder "zopfli, window 26,624 and matches to 256" "$(printf '%d bytes, %.2f s' "$ltotal" "$lseconds")" "$versus"
  else
    row encoder "zopfli in the format's limits" "not built (its source could not be fetched)" ""
  fi
else
  row encoder "zopfli" "not installed" ""
fi

echo "bench: packing on every processor" >&2
if [ -x "$bin/sfx" ] && [ -f "$bin/sfxstub.exe" ]; then
  while IFS= read -r line; do row pack "${line%%:*}" "${line#*: }" ""; done < <(BIG_KEEP="$work/BIG.EXE" \
    "$root/scripts/bench-jobs.sh" "$bin" "$corpus" "$work/jobs")
else
  row pack "sfx pack" "needs $bin/sfx and sfxstub.exe (make windows native)" ""
fi

echo "bench: the installer's run over 1 GiB entries ($stub_runs runs)" >&2
if [ -x "$build/bench/stub_run_bench" ]; then
  # The stored entry is made in memory; the compressed one is the package the pack step made.
  big=()
  [ -f "$work/BIG.EXE" ] && big=("$work/BIG.EXE")
  "$build/bench/stub_run_bench" "${big[@]}" --benchmark_repetitions="$stub_runs" --benchmark_format=json \
    >"$work/stub_run.json"
  while IFS= read -r line; do rows+=("$line"); done < <(python3 "$root/scripts/stub-run-rows.py" "$work/stub_run.json" "${BIG_METHOD:-1}")
  rm -f "$work/BIG.EXE"
else
  row installer "stub_run_bench" "not built (make tests-native)" ""
fi

echo "bench: stub" >&2
if [ -f "$bin/sfxstub.exe" ]; then
  ours=$(stat -c %s "$bin/sfxstub.exe")
  row stub "ours, sfxstub.exe" "$ours bytes" \
    "$(awk -v o="$ours" 'BEGIN { printf "%.2f x", o / 12800 }') the 12,800-byte cap"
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
