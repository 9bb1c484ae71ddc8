#!/usr/bin/env bash
# Real packages, really run: sfx pack builds them, the installer runs under Wine on a private
# X display, and its message boxes are answered with keys. The SETUP.EXE in every package is
# the probe, which reports what it found in the work directory to a file outside it.
#
#   SFX_BIN   where sfx, sfxstub.exe and the Windows test programs are (default build/bin)
#   SFX_E2E   scratch and artefacts, the Wine prefix included (default build/e2e)
#   SFX_E2E_ONLY   run only the scenarios whose names contain this text
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE="$ROOT/tests/e2e"
BIN=$(realpath -m "${SFX_BIN:-$ROOT/build/bin}")
OUT=$(realpath -m "${SFX_E2E:-$ROOT/build/e2e}")
TOOL="$HERE/package_tool.py"
# shellcheck source=wine_session.sh
source "$HERE/wine_session.sh"
# shellcheck source=windows_tool.sh
source "$HERE/windows_tool.sh"

# The installer's own texts as Wine's trace shows them.
CONFIRM_TEXT='Du \00e4r p\00e5 v\00e4g att installera Pelox 1.52, Kvorlan f\00f6r Windows,\nsvensk standardversion.\n\nVill du forts\00e4tta?'
INTEGRITY_TEXT='Integrity check failed. The Self-Extracting file is corrupted and therefore unusable.\n\nThe problem can (for example) be a network transmission error or a computer virus.'
OVERWRITE_ALL_TEXT='Overwrite all files?\n(You will only be asked this time)'
# A publisher's own texts: a question in Russian, which no Western code page can show, its
# caption and a work directory of the product's own.
TEXTS_QUESTION=$'Установить Acme 2.0?\n\nФайлы будут распакованы во временную папку.'
TEXTS_TITLE="Acme 2.0"
TEXTS_WORKDIR="ACME20"
CAPTION="Brantor Self-Extractor"
DEFAULT_CAPTION="Error"

for needed in "$BIN/sfx" "$BIN/sfx.exe" "$BIN/short_name.exe" "$BIN/sfxstub.exe" "$BIN/setup_probe.exe" "$BIN/planted.dll" "$BIN/plant_control.exe"; do
  [[ -f "$needed" ]] || { echo "e2e: $needed is missing; build first"; echo "e2e: 0 passed, 1 failed"; exit 1; }
done
for tool in wine wineserver Xvfb xdotool xwininfo import convert python3 openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (scripts/install-deps.sh)"; echo "e2e: 0 passed, 1 failed"; exit 1; }
done
# A missing wine64 is a missing package, not something this machine cannot do: no skip for it.
[[ -x "$WINE64_LOADER" ]] || { echo "e2e: $WINE64_LOADER is not installed (scripts/install-deps.sh: wine64)"; echo "e2e: 0 passed, 1 failed"; exit 1; }

SCENARIOS=(install_stored install_compressed declined one_byte_flipped signed_install signed_one_byte_flipped
  existing_files bad_header dll_planting publisher_texts non_ansi_paths)
# Most users run 64-bit Windows, where the installer runs under WoW64: what matters most runs
# again in a 64-bit prefix, named wow64/NAME.
WOW64_SCENARIOS=(install_compressed declined one_byte_flipped signed_install publisher_texts non_ansi_paths)

mkdir -p "$OUT"
WORK="$OUT/run"
rm -rf "$WORK"
mkdir -p "$WORK"

finish_session() {
  stop_wine
  stop_xvfb
}
trap finish_session EXIT

# ---- checks; each prints what went wrong and fails ----

fail() {
  echo "  $*"
  return 1
}

expect_exit() {
  [[ "$EXIT_CODE" == "$1" ]] || fail "exit code $EXIT_CODE, expected $1"
}

expect_box() {  # N TEXT CAPTION KEY: box N shows TEXT; answer it with KEY on the window CAPTION
  await_box "$LOG" "$1" "$LAUNCHED" 60 || return 1
  [[ "$BOX_TEXT" == "$2" ]] || fail "message box $1 says \"$BOX_TEXT\", expected \"$2\"" || return 1
  press "$3" "$4"
}

expect_boxes_total() {
  local shown
  shown=$(box_texts "$LOG" | wc -l)
  ((shown == $1)) || fail "$shown message boxes shown, expected $1: $(box_texts "$LOG" | tr '\n' '|')"
}

expect_work_dir_gone() {
  [[ ! -e "$WORK_DIR" ]] || fail "the work directory is left with: $(ls -A "$WORK_DIR" | tr '\n' ' ')"
}

expect_no_report() {
  [[ ! -e "$REPORT" ]] || fail "SETUP.EXE ran although it should not have"
}

# start PACKAGE NAME: runs a package from its folder with a fresh report path and log.
start() {
  LOG="$WORK/$2.log"
  REPORT="$WORK/$2.report"
  export SFX_PROBE_REPORT
  SFX_PROBE_REPORT=$(windows_path "$REPORT")
  launch "$(dirname "$1")" "$(basename "$1")" "$LOG"
}

# ---- the packages ----

PRODUCT="$WORK/product"
python3 "$HERE/make_product.py" "$PRODUCT"
cp "$BIN/setup_probe.exe" "$PRODUCT/SETUP.EXE"
for method in 0 1 2 3; do
  mkdir -p "$WORK/m$method"
  "$BIN/sfx" pack "$PRODUCT" -o "$WORK/m$method/PACKAGE.EXE" --method "$method" --stub "$BIN/sfxstub.exe" \
    >"$WORK/pack$method.log" 2>&1 || { cat "$WORK/pack$method.log"; echo "e2e: sfx pack failed"; exit 1; }
done

mkdir -p "$WORK/texts"
"$BIN/sfx" pack "$PRODUCT" -o "$WORK/texts/PACKAGE.EXE" --method 2 --stub "$BIN/sfxstub.exe" \
  --prompt "$TEXTS_QUESTION" --title "$TEXTS_TITLE" --workdir "$TEXTS_WORKDIR" >"$WORK/pack-texts.log" 2>&1 ||
  { cat "$WORK/pack-texts.log"; echo "e2e: sfx pack with the publisher's texts failed"; exit 1; }
TEXTS_TRACE=$(python3 "$TOOL" wine-text "$TEXTS_QUESTION")

# Signed as a publisher signs, with a throw-away self-signed certificate made for this run.
mkdir -p "$WORK/signed"
{ openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Throw-away -keyout "$WORK/key.pem" \
    -out "$WORK/cert.pem" &&
  osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n Pelox -h sha256 \
    -in "$WORK/m1/PACKAGE.EXE" -out "$WORK/signed/PACKAGE.EXE"; } >"$WORK/sign.log" 2>&1 ||
  { cat "$WORK/sign.log"; echo "e2e: signing failed"; exit 1; }

# ---- the scenarios ----

# Everything installs: the probe sees every source file byte for byte in %TEMP%\PELOX$, no
# other box than the question comes up, and afterwards nothing is left.
install_with_method() {
  start "$WORK/m$1/PACKAGE.EXE" "install$1"
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y || return 1
  if [[ "$1" == 1 ]]; then
    await_window "$CAPTION" 20 || fail "no extraction dialog" || return 1
    sleep 0.8
    screenshot "$OUT/dialog$SHOT_SUFFIX.png"
  fi
  await_exit "$LAUNCHED" 90 || return 1
  expect_exit 1 || return 1
  expect_boxes_total 1 || return 1
  [[ -f "$REPORT" ]] || fail "SETUP.EXE wrote no report" || return 1
  local dir
  dir=$(grep -a '^dir' "$REPORT" | cut -f2 | tr -d '\r')
  [[ "${dir,,}" == "${WORK_DIR_WINDOWS,,}" ]] || fail "SETUP.EXE ran in $dir, expected $WORK_DIR_WINDOWS" || return 1
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" || fail "the extracted files differ from the source" || return 1
  expect_work_dir_gone
}
install_stored() { install_with_method 0; }
install_compressed() { install_with_method 1; }

declined() {
  start "$WORK/m0/PACKAGE.EXE" declined
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" n || return 1
  await_exit "$LAUNCHED" 20 || return 1
  expect_exit 0 || return 1
  expect_boxes_total 1 || return 1
  expect_no_report || return 1
  expect_work_dir_gone
}

# A signed package installs like any other: the check sees it as it was packed.
signed_install() {
  start "$WORK/signed/PACKAGE.EXE" signed
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y || return 1
  await_exit "$LAUNCHED" 90 || return 1
  expect_exit 1 || return 1
  expect_boxes_total 1 || return 1
  [[ -f "$REPORT" ]] || fail "SETUP.EXE wrote no report" || return 1
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" || fail "the extracted files differ from the source" || return 1
  expect_work_dir_gone
}

# flipped_package SOURCE NAME: one byte two thirds into SOURCE changed, so the check refuses it.
flipped_package() {
  mkdir -p "$WORK/$2"
  local size
  size=$(stat -c %s "$1")
  python3 "$TOOL" flip "$1" "$WORK/$2/PACKAGE.EXE" $((size * 2 / 3))
  start "$WORK/$2/PACKAGE.EXE" "$2"
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y || return 1
  await_box "$LOG" 2 "$LAUNCHED" 30 || return 1
  # Checked before anything is extracted: the work directory is still empty.
  [[ -z "$(ls -A "$WORK_DIR" 2>/dev/null)" ]] || fail "files extracted before the check failed" || return 1
  expect_box 2 "$INTEGRITY_TEXT" "$DEFAULT_CAPTION" Return || return 1
  await_exit "$LAUNCHED" 20 || return 1
  expect_exit 1 || return 1
  expect_boxes_total 2 || return 1
  expect_no_report || return 1
  expect_work_dir_gone
}
one_byte_flipped() { flipped_package "$WORK/m2/PACKAGE.EXE" flipped; }
signed_one_byte_flipped() { flipped_package "$WORK/signed/PACKAGE.EXE" signed_flipped; }

# Files of the package already in the work directory: the first is kept (No), the second
# replaced after Yes and No to "all", so the third is asked about again and replaced.
existing_files() {
  local names=() name
  while IFS=$'\t' read -r _ _ _ name; do
    [[ "${name^^}" == SETUP.EXE ]] || names+=("$name")
  done < <(python3 "$TOOL" entries "$WORK/m3/PACKAGE.EXE")
  mkdir -p "$WORK_DIR"
  for name in "${names[@]:0:3}"; do
    printf 'old %s\r\n' "$name" >"$WORK_DIR/$name"
  done
  cp "$WORK_DIR/${names[0]}" "$WORK/kept.old"
  start "$WORK/m3/PACKAGE.EXE" existing
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y || return 1
  expect_box 2 "${names[0]} exists, Overwrite?" "$DEFAULT_CAPTION" n || return 1
  expect_box 3 "${names[1]} exists, Overwrite?" "$DEFAULT_CAPTION" y || return 1
  expect_box 4 "$OVERWRITE_ALL_TEXT" "$DEFAULT_CAPTION" n || return 1
  expect_box 5 "${names[2]} exists, Overwrite?" "$DEFAULT_CAPTION" y || return 1
  await_exit "$LAUNCHED" 90 || return 1
  expect_exit 1 || return 1
  expect_boxes_total 5 || return 1
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" "${names[0]}=$WORK/kept.old" ||
    fail "the work directory did not hold what the answers asked for" || return 1
  # The declined file was recorded like the others, so it goes at the clean-up as well.
  expect_work_dir_gone
}

bad_header() {
  mkdir -p "$WORK/badheader"
  local broken first second
  broken=$(python3 "$TOOL" break-header "$WORK/m3/PACKAGE.EXE" "$WORK/badheader/PACKAGE.EXE" 3)
  python3 "$TOOL" trailer-ok "$WORK/badheader/PACKAGE.EXE" || fail "the broken package fails its check" || return 1
  { read -r _ _ _ first; read -r _ _ _ second; } < <(python3 "$TOOL" entries "$WORK/m3/PACKAGE.EXE")
  start "$WORK/badheader/PACKAGE.EXE" badheader
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y || return 1
  await_box "$LOG" 2 "$LAUNCHED" 60 || return 1
  # The two entries before the broken header are out when the error is shown.
  [[ -f "$WORK_DIR/$first" && -f "$WORK_DIR/$second" ]] ||
    fail "expected $first and $second in the work directory before the header of $broken, found: $(ls -A "$WORK_DIR" 2>/dev/null | tr '\n' ' ')" || return 1
  expect_box 2 "Bad header" "$DEFAULT_CAPTION" Return || return 1
  await_exit "$LAUNCHED" 20 || return 1
  expect_exit 1 || return 1
  expect_boxes_total 2 || return 1
  expect_no_report || return 1
  expect_work_dir_gone
}

# A DLL beside the package under the name of one that a windowing process loads on demand.
# Wine prefers its own built-in copy of a system DLL to one found on the search path, which
# would hide a planted DLL whatever the search path; the override makes it take a native copy
# first, as Windows does, so that only the search path decides.
dll_planting() {
  local dir="$WORK/downloads" mark="$WORK/downloads/mark.txt" saved_overrides=$WINEDLLOVERRIDES
  mkdir -p "$dir"
  cp "$WORK/m1/PACKAGE.EXE" "$dir/PACKAGE.EXE"
  cp "$BIN/plant_control.exe" "$dir/CONTROL.EXE"
  cp "$BIN/planted.dll" "$dir/uxtheme.dll"
  export SFX_PLANT_MARK WINEDLLOVERRIDES="$saved_overrides;uxtheme=n,b"
  SFX_PLANT_MARK=$(windows_path "$mark")

  start "$dir/CONTROL.EXE" control
  await_box "$LOG" 1 "$LAUNCHED" 30 && press "Plant control" n && await_exit "$LAUNCHED" 20
  local control_ok=$?
  start "$dir/PACKAGE.EXE" planted
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y && await_exit "$LAUNCHED" 90
  local package_ok=$?
  WINEDLLOVERRIDES=$saved_overrides
  unset SFX_PLANT_MARK

  ((control_ok == 0)) || fail "the control program did not run to its end" || return 1
  grep -aqi 'CONTROL.EXE' "$mark" 2>/dev/null ||
    fail "the control program did not load the planted DLL: this test cannot tell anything" || return 1
  ((package_ok == 0)) || return 1
  expect_exit 1 || return 1
  ! grep -aqi 'PACKAGE.EXE' "$mark" || fail "the installer loaded the planted DLL" || return 1
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" || fail "the installation beside the DLL went wrong"
}

# The publisher's question, caption and work directory: the box shows the Russian question in
# full on a Western-European Windows, the progress dialog bears the caption, SETUP.EXE runs
# in %TEMP%\ACME20, which is removed afterwards, and PELOX$ is never made.
publisher_texts() {
  local own_dir="$TEMP_DIR/$TEXTS_WORKDIR" own_dir_windows="${WORK_DIR_WINDOWS%\\*}\\$TEXTS_WORKDIR"
  rm -rf "$own_dir"
  start "$WORK/texts/PACKAGE.EXE" texts
  await_box "$LOG" 1 "$LAUNCHED" 60 || return 1
  [[ "$BOX_TEXT" == "$TEXTS_TRACE" ]] || fail "message box 1 says \"$BOX_TEXT\", expected \"$TEXTS_TRACE\"" || return 1
  sleep 0.8
  screenshot "$OUT/question$SHOT_SUFFIX.png"
  press "$TEXTS_TITLE" y || return 1
  await_window "$TEXTS_TITLE" 20 || fail "no extraction dialog captioned \"$TEXTS_TITLE\"" || return 1
  await_exit "$LAUNCHED" 90 || return 1
  expect_exit 1 || return 1
  expect_boxes_total 1 || return 1
  [[ -f "$REPORT" ]] || fail "SETUP.EXE wrote no report" || return 1
  local dir
  dir=$(grep -a '^dir' "$REPORT" | cut -f2 | tr -d '\r')
  [[ "${dir,,}" == "${own_dir_windows,,}" ]] || fail "SETUP.EXE ran in $dir, expected $own_dir_windows" || return 1
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" || fail "the extracted files differ from the source" || return 1
  [[ ! -e "$own_dir" ]] || fail "the work directory is left with: $(ls -A "$own_dir" | tr '\n' ' ')" || return 1
  [[ ! -e "$WORK_DIR" ]] || fail "PELOX\$ was made although the package names its own work directory"
}

# set_user_temp WINDOWS_PATH: %TEMP% and %TMP% of the prefix's user, through a registry file
# in UTF-16, so that no Unix locale stands between the path and the registry; an empty path
# removes them again (Wine then gives its own).
set_user_temp() {
  local reg="$WORK/user-temp.reg" value
  if [[ -n "$1" ]]; then
    value="\"${1//\\/\\\\}\""
  else
    value=-
  fi
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n"TEMP"=%s\r\n"TMP"=%s\r\n' \
    "$value" "$value" | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  "$WINE" regedit /S "$(windows_path "$reg")" >/dev/null 2>&1
}

# %TEMP% and the package's own folder in Cyrillic, on Windows whose ANSI code page (1252) has
# no Cyrillic letter: an ANSI call would see '?' in both. The package installs as anywhere else.
non_ansi_paths() {
  local temp_unix="$TEMP_DIR/Тест" temp_windows="${WORK_DIR_WINDOWS%\\*}\\Тест" downloads="$WORK/Загрузки"
  mkdir -p "$temp_unix" "$downloads"
  cp "$WORK/m1/PACKAGE.EXE" "$downloads/PACKAGE.EXE"
  set_user_temp "$temp_windows"
  start "$downloads/PACKAGE.EXE" non_ansi
  expect_box 1 "$CONFIRM_TEXT" "$CAPTION" y
  local ok=$?
  ((ok == 0)) && { await_exit "$LAUNCHED" 90; ok=$?; }
  set_user_temp ""
  ((ok == 0)) || return 1
  expect_exit 1 || return 1
  expect_boxes_total 1 || return 1
  [[ -f "$REPORT" ]] || fail "SETUP.EXE wrote no report" || return 1
  # The probe reports its folder through an ANSI call, so the Cyrillic letters come back as '?'.
  local dir expected
  dir=$(grep -a '^dir' "$REPORT" | cut -f2 | tr -d '\r')
  expected=$(python3 -c 'import sys; print("".join(c if ord(c) < 128 else "?" for c in sys.argv[1]))' "$temp_windows\\PELOX\$")
  [[ "${dir,,}" == "${expected,,}" ]] || fail "SETUP.EXE ran in $dir, expected $expected" || return 1
  python3 "$TOOL" compare "$REPORT" "$PRODUCT" || fail "the extracted files differ from the source" || return 1
  [[ -z "$(ls -A "$temp_unix")" ]] || fail "the work directory is left in $temp_windows: $(ls -A "$temp_unix" | tr '\n' ' ')" || return 1
  rmdir "$temp_unix"
}

passed=0
failed=0
skipped=0
started=$SECONDS

# run_in_prefix LABEL PREFIX ARCH SCENARIO...: the scenarios in one prefix, each named
# LABEL/SCENARIO (SCENARIO where LABEL is empty); Wine is ended afterwards. PREFIX_PROBE
# names the test of whether this machine can run them at all (wine_runs_32bit by default).
run_in_prefix() {
  local label=$1 scenario name chosen=()
  session_env "$2" "$3"
  shift 3
  for scenario in "$@"; do
    name=${label:+$label/}$scenario
    [[ -n "${SFX_E2E_ONLY:-}" && "$name" != *"$SFX_E2E_ONLY"* ]] || chosen+=("$scenario")
  done
  ((${#chosen[@]} > 0)) || return 0
  SHOT_SUFFIX=${label:+-$label}
  # A machine that cannot run 32-bit Windows programs under Wine at all says nothing about the
  # installer: that alone is skipped, and said so, so that the rest of make check gives its
  # verdict. Anything that fails once Wine runs is a failure.
  if ! "${PREFIX_PROBE:-wine_runs_32bit}"; then
    echo "e2e: SKIPPED${label:+ $label}: this machine cannot run 32-bit Windows programs under Wine${label:+ in a 64-bit prefix} ($NO_WINE_REASON)"
    skipped=$((skipped + ${#chosen[@]}))
    return 0
  fi
  if ! start_wine; then
    failed=$((failed + ${#chosen[@]}))
    return 0
  fi
  TEMP_DIR=$(wine_temp_dir)
  if [[ ! -d "$TEMP_DIR" ]]; then
    echo "e2e: cannot find Wine's temporary directory in $WINEPREFIX"
    failed=$((failed + ${#chosen[@]}))
    stop_wine
    return 0
  fi
  WORK_DIR="$TEMP_DIR/PELOX\$"
  WORK_DIR_WINDOWS="$("$WINE" winepath -w "$TEMP_DIR" 2>/dev/null)\\PELOX\$"
  local begin
  for scenario in "${chosen[@]}"; do
    name=${label:+$label/}$scenario
    rm -rf "$WORK_DIR"
    begin=$SECONDS
    if "$scenario"; then
      passed=$((passed + 1))
      echo "e2e: $name ok ($((SECONDS - begin)) s)"
    else
      failed=$((failed + 1))
      echo "e2e: $name FAILED ($((SECONDS - begin)) s; log in $LOG)"
      # Whatever the failed scenario left running in the prefix must not meet the next one.
      stop_wine
      wineserver -p
    fi
  done
  rm -rf "$WORK_DIR"
  stop_wine
}

# One X display for both prefixes; each prefix is made once and kept in $OUT.
start_xvfb "$WORK" || exit 1
run_in_prefix "" "$OUT/prefix" win32 "${SCENARIOS[@]}"
run_in_prefix wow64 "$OUT/prefix64" win64 "${WOW64_SCENARIOS[@]}"
# sfx.exe is a 64-bit program, which wine64 runs on any x86-64 machine: nothing skips it.
PREFIX_PROBE=true run_in_prefix sfx.exe "$OUT/prefix64" win64 "${TOOL_SCENARIOS[@]}"
echo "e2e: all scenarios took $((SECONDS - started)) s"
echo "e2e: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
