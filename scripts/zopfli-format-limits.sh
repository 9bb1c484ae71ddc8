#!/usr/bin/env bash
# zopfli held to this format's limits, for a fair size comparison: the same parser and block
# splitter, but no match reaches further back than our window (26,624 bytes, where deflate has
# 32,768) and none is longer than our longest match (256, where deflate has 258). The streams
# stay deflate, with deflate's codes; only the two limits change. Plain zopfli's size minus this
# one's is what the format's window and match limits cost zopfli on the corpus.
# Builds zopfli 1.0.3 (Debian's source tarball, fetched by apt from the system's own mirror,
# scripts/private-apt.sh, and checked against its SHA-256) into build/zopfli-limits once, then
# prints "BYTES SECONDS" for the corpus, one file after another. Prints nothing and exits 1
# when the source cannot be fetched (an offline machine, or a release without zopfli 1.0.3).
# Usage: scripts/zopfli-format-limits.sh CORPUS_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$1
dir=$root/build/zopfli-limits
bin=$dir/zopfli-limits
tarball=zopfli_1.0.3.orig.tar.gz
sha256=e955a7739f71af37ef3349c4fa141c648e8775bceb2195be07e86f8e638814bd
window=$(awk '/WindowSize =/ { gsub(";", ""); print $NF }' "$root/decode/format_constants.h")
longest=$(awk '/MaxMatch =/ { gsub(";", ""); print $NF }' "$root/decode/format_constants.h")

if [ ! -x "$bin" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  # shellcheck source=scripts/private-apt.sh
  source "$root/scripts/private-apt.sh"
  codename=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release 2>/dev/null)
  private_apt deb-src "$codename" "$dir/apt" >&2 || exit 1
  apt-get "${PRIVATE_APT[@]}" update >&2 || exit 1
  (cd "$dir" && apt-get "${PRIVATE_APT[@]}" source --download-only zopfli >&2) || exit 1
  rm -rf "$dir/apt"
  [ -f "$dir/$tarball" ] || { echo "zopfli-format-limits: this release's zopfli is not 1.0.3" >&2; exit 1; }
  echo "$sha256  $dir/$tarball" | sha256sum -c --quiet >&2 || exit 1
  tar -xzf "$dir/$tarball" -C "$dir"
  src=$dir/zopfli-zopfli-1.0.3/src/zopfli
  # The match finder walks each hash chain by growing distance: stop it at our window. The
  # longest match is one constant that the parser, the cache and the finder all read.
  sed -i "s/  while (dist < ZOPFLI_WINDOW_SIZE) {/  while (dist <= $window) {/" "$src/lz77.c"
  sed -i "s/#define ZOPFLI_MAX_MATCH 258/#define ZOPFLI_MAX_MATCH $longest/" "$src/util.h"
  grep -q "while (dist <= $window)" "$src/lz77.c" && grep -q "ZOPFLI_MAX_MATCH $longest" "$src/util.h" ||
    { echo "zopfli-format-limits: the source no longer reads as expected" >&2; exit 1; }
  cc -O2 -w -o "$bin" "$src"/*.c -lm
fi

start=$(date +%s.%N)
total=0
for f in "$corpus"/*; do total=$((total + $("$bin" --deflate -c "$f" | wc -c))); done
end=$(date +%s.%N)
echo "$total $(awk "BEGIN { print $end - $start }")"
