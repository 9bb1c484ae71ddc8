#!/usr/bin/env bash
# make e2e-big: the largest packages sfx pack makes without a refusal or a warning, installed
# under Wine. A package of one big stored file and the probe as SETUP.EXE, exactly as large as
# the limit in pack/package_size_limits.h, installs in the 32-bit prefix (the figure for
# 32-bit Windows) and in the 64-bit one, under WoW64 (the figure for any Windows); the probe's
# size and CRC-32 of the file must match. Gigabytes on disk for a few minutes: the packages are
# made one at a time and removed as soon as they have run. Not part of make check.
#
#   tests/e2e/big_packages.sh                   the two limits, in their prefixes
#   tests/e2e/big_packages.sh win32=1100 win64=2000
#                                               packages of that many MB (10^6 bytes) instead,
#                                               to find where the installer stops: each one
#                                               says whether it installed, and if not, what the
#                                               installer said
#
#   SFX_BIN   where sfx, sfxstub.exe and setup_probe.exe are (default build/bin)
#   SFX_E2E   scratch and the Wine prefixes, shared with make e2e (default build/e2e)
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE="$ROOT/tests/e2e"
BIN=$(realpath -m "${SFX_BIN:-$ROOT/build/bin}")
OUT=$(realpath -m "${SFX_E2E:-$ROOT/build/e2e}")
WORK="$OUT/big"
TOOL="$HERE/package_tool.py"
LIMITS="$ROOT/pack/package_size_limits.h"
CAPTION="Brantor Self-Extractor"
# shellcheck source=wine_session.sh
source "$HERE/wine_session.sh"

for needed in "$BIN/sfx" "$BIN/sfxstub.exe" "$BIN/setup_probe.exe"; do
  [[ -f "$needed" ]] || { echo "e2e-big: $needed is missing; build first"; exit 1; }
done

# limit NAME: the figure of that name in the header, in bytes.
limit() {
  sed -n "s/^constexpr uint64_t $1 = \([0-9']*\);.*/\1/p" "$LIMITS" | tr -d "'"
}

RUNS=()
if (($# == 0)); then
  RUNS=("win32=$(limit LargestPackageOn32BitWindows)B" "win64=$(limit LargestPackage)B")
fi
for arg in "$@"; do
  [[ "$arg" =~ ^win(32|64)=[1-9][0-9]*$ ]] || { echo "usage: $0 [win32=MB] [win64=MB]"; exit 2; }
  RUNS+=("$arg")
done

rm -rf "$WORK"
mkdir -p "$WORK"
finish_session() {
  stop_wine
  stop_xvfb
  rm -rf "$WORK/product" "$WORK/PACKAGE.EXE"
}
trap finish_session EXIT

# What a package holds besides the big file: the stub, the probe and the headers, from a
# package whose big file is empty.
PRODUCT="$WORK/product"
mkdir -p "$PRODUCT"
cp "$BIN/setup_probe.exe" "$PRODUCT/SETUP.EXE"
: >"$PRODUCT/BIG.BIN"
"$BIN/sfx" pack "$PRODUCT" -o "$WORK/PACKAGE.EXE" --method 0 --stub "$BIN/sfxstub.exe" --quiet ||
  { echo "e2e-big: sfx pack failed"; exit 1; }
OVERHEAD=$(stat -c %s "$WORK/PACKAGE.EXE")

# big_file BYTES: BIG.BIN of that size, the same bytes on every run and none repeating in
# any period the installer might get wrong (AES in counter mode over zeros, fixed key).
big_file() {
  head -c "$1" /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 >"$PRODUCT/BIG.BIN"
}

# install_big PREFIX_ARCH PACKAGE_BYTES: packs, installs and compares; says what happened.
install_big() {
  local arch=$1 want=$2 size took
  # A multiple of the file alignment (512) keeps the padding of the section and before the
  # trailer as it was: the package comes to want or just under.
  big_file $(((want - OVERHEAD) / 512 * 512)) || { echo "  cannot write $PRODUCT/BIG.BIN"; return 1; }
  "$BIN/sfx" pack "$PRODUCT" -o "$WORK/PACKAGE.EXE" --method 0 --stub "$BIN/sfxstub.exe" --quiet \
    >"$WORK/pack.log" 2>&1
  local packed=$?
  # The tool's warning or refusal, when the size is past a limit, belongs to the result.
  [[ -s "$WORK/pack.log" ]] && sed 's/^/  /' "$WORK/pack.log"
  ((packed == 0)) || { echo "  no package"; return 1; }
  size=$(stat -c %s "$WORK/PACKAGE.EXE")
  echo "  package of $size bytes ($((size / 1000000)) MB), BIG.BIN $((size - OVERHEAD)) bytes"
  LOG="$WORK/$arch.log"
  REPORT="$WORK/$arch.report"
  rm -f "$REPORT"
  export SFX_PROBE_REPORT
  SFX_PROBE_REPORT=$(windows_path "$REPORT")
  took=$SECONDS
  launch "$WORK" PACKAGE.EXE "$LOG"
  if ! await_box "$LOG" 1 "$LAUNCHED" 600; then
    await_exit "$LAUNCHED" 10
    echo "  no question; the installer ended with $EXIT_CODE: $(grep -a -m1 -E 'err:|wine: ' "$LOG" | cut -c1-160)"
    return 1
  fi
  press "$CAPTION" y || return 1
  # The check and the copy of gigabytes, under an emulator on a slow machine.
  await_box "$LOG" 2 "$LAUNCHED" 1800 2>/dev/null >/dev/null && {
    echo "  the installer said: $BOX_TEXT"
    press Error Return
    await_exit "$LAUNCHED" 60
    return 1
  }
  await_exit "$LAUNCHED" 10 || return 1
  echo "  installed in $((SECONDS - took)) s, exit code $EXIT_CODE"
  [[ "$EXIT_CODE" == 1 ]] || { echo "  exit code $EXIT_CODE, expected 1"; return 1; }
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" || { echo "  the extracted files differ from the source"; return 1; }
  [[ ! -e "$WORK_DIR" ]] || { echo "  the work directory is left behind"; return 1; }
}

start_xvfb "$WORK" || exit 1
failed=0
for run in "${RUNS[@]}"; do
  arch=${run%%=*}
  value=${run#*=}
  if [[ "$value" == *B ]]; then bytes=${value%B}; else bytes=$((value * 1000000)); fi
  prefix="$OUT/prefix"
  [[ "$arch" == win64 ]] && prefix="$OUT/prefix64"
  session_env "$prefix" "$arch"
  label=$arch
  [[ "$arch" == win64 ]] && label=wow64
  echo "e2e-big: $label, a package of $bytes bytes"
  if ! wine_runs_32bit; then
    echo "e2e-big: $label FAILED: this machine cannot run 32-bit Windows programs under Wine ($NO_WINE_REASON)"
    failed=$((failed + 1))
    continue
  fi
  start_wine || { failed=$((failed + 1)); continue; }
  TEMP_DIR=$(wine_temp_dir)
  WORK_DIR="$TEMP_DIR/PELOX\$"
  rm -rf "$WORK_DIR"
  if install_big "$arch" "$bytes"; then
    echo "e2e-big: $label $bytes bytes ok"
  else
    echo "e2e-big: $label $bytes bytes FAILED (log in $WORK/$arch.log)"
    failed=$((failed + 1))
  fi
  rm -rf "$WORK_DIR" "$WORK/PACKAGE.EXE"
  stop_wine
done
((failed == 0))
