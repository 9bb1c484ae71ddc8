#!/usr/bin/env bash
# make demo: packs the example product (examples/demo) into a self-extracting package and runs
# it under Wine. On a working display you answer the installer yourself; without one (or with
# SFX_DEMO_HEADLESS=1) it runs on a virtual display with the questions answered for you.
# Leaves the package in build/demo/, and screenshots in build/demo.png (the installer at work)
# and build/demo-installed.png (what SETUP.EXE found).
#
#   SFX_BIN    where sfx, sfxstub.exe and demo_setup.exe are (default build/bin)
#   SFX_DEMO_DPI   the display's DPI (Windows' LogPixels), say 192 for a 200 % display: runs in
#                  a prefix of its own (build/e2e/prefix-Ndpi) and names the screenshots
#                  build/demo-Ndpi*.png
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath -m "${SFX_BIN:-$ROOT/build/bin}")
OUT="$ROOT/build/demo"
PACKAGE="$OUT/PELOX152.EXE"
CAPTION="Brantor Self-Extractor"
SETUP_CAPTION="Pelox 1.52 Setup"
# shellcheck source=../tests/e2e/wine_session.sh
source "$ROOT/tests/e2e/wine_session.sh"

for needed in "$BIN/sfx" "$BIN/sfxstub.exe" "$BIN/demo_setup.exe"; do
  [[ -f "$needed" ]] || { echo "demo: $needed is missing; run make demo"; exit 1; }
done

# The product as it ships: its files and its own SETUP.EXE, in one flat folder.
rm -rf "$OUT"
mkdir -p "$OUT/product"
cp "$ROOT"/examples/demo/product/* "$OUT/product/"
cp "$BIN/demo_setup.exe" "$OUT/product/SETUP.EXE"
"$BIN/sfx" pack "$OUT/product" -o "$PACKAGE" --stub "$BIN/sfxstub.exe" || { echo "demo: sfx pack failed"; exit 1; }
echo "demo: built $PACKAGE ($(stat -c %s "$PACKAGE") bytes; the installer stub alone is $(stat -c %s "$BIN/sfxstub.exe"))"
"$BIN/sfx" list "$PACKAGE"

finish_session() {
  stop_wine
  stop_xvfb
}
trap finish_session EXIT

DPI=${SFX_DEMO_DPI:-}
[[ -z "$DPI" || "$DPI" =~ ^[1-9][0-9]{1,2}$ ]] || { echo "demo: SFX_DEMO_DPI must be a number such as 96 or 192"; exit 1; }
SHOTS="$ROOT/build/demo${DPI:+-${DPI}dpi}"
session_env "${SFX_DEMO_PREFIX:-$ROOT/build/e2e/prefix${DPI:+-${DPI}dpi}}"
headless=1
if [[ -z "${SFX_DEMO_HEADLESS:-}" && -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  headless=0
fi
if ((headless)); then
  echo "demo: no display to show it on; running on a virtual one and answering for you"
  start_xvfb "$OUT" || exit 1
fi
start_wine || exit 1
# Read by every program as it starts; a prefix of its own keeps the other runs at 96.
if [[ -n "$DPI" ]]; then
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DPI" /f >/dev/null 2>&1 ||
    { echo "demo: cannot set LogPixels to $DPI"; exit 1; }
fi

LOG="$OUT/run.log"
launch "$OUT" "$(basename "$PACKAGE")" "$LOG"
# On a shared desktop only the installer's own windows are photographed.
shoot() {
  if ((headless)); then screenshot "$2"; else import -window "$1" "$2"; fi
}

# await_other_window CAPTION NOT SECONDS: a visible window of that title other than NOT, while
# the installer runs; WINDOW is it.
await_other_window() {
  local deadline=$((SECONDS + $3)) id
  while kill -0 "$LAUNCHED" 2>/dev/null && ((SECONDS < deadline)); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [[ "$id" != "$2" ]] && WINDOW=$id && return 0
    done
    sleep 0.2
  done
  return 1
}

await_box "$LOG" 1 "$LAUNCHED" 120 || exit 1
await_window "$CAPTION" 10
question=$WINDOW
if ((headless)); then
  press "$CAPTION" y || exit 1
  echo "demo: answered Yes to the question"
else
  echo "demo: the installer asks on your display whether to install; answer it there"
fi
# The extraction dialog has the question's caption; it is the other window of that name.
if await_other_window "$CAPTION" "$question" 600 && sleep 1 && shoot "$WINDOW" "$SHOTS.png"; then
  echo "demo: the installer at work: $SHOTS.png"
fi
if await_other_window "$SETUP_CAPTION" none 600; then
  sleep 0.5
  shoot "$WINDOW" "$SHOTS-installed.png"
  echo "demo: what SETUP.EXE found: $SHOTS-installed.png"
  if ((headless)); then
    press "$SETUP_CAPTION" Return || exit 1
  else
    echo "demo: press OK in SETUP.EXE's window to finish"
  fi
fi
await_exit "$LAUNCHED" 600
echo "demo: the installer ended with exit code $EXIT_CODE"
left="$(wine_temp_dir)/PELOX\$"
if [[ -e "$left" ]]; then
  echo "demo: the work directory is still there: $left"
  exit 1
fi
echo "demo: the work directory is gone again"
