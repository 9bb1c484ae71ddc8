# shellcheck shell=bash
# sfx.exe, the builder on Windows, run in the 64-bit prefix beside sfx on Linux: the same
# product, time stamps, time zone and SOURCE_DATE_EPOCH must give the same package byte for
# byte, whatever the paths and the number of threads; sfx.exe reads what it made; a directory
# that cannot be packed is refused with its reasons and exit code 2, as on Linux. Sourced by
# tests/e2e/run.sh, which provides WORK, BIN, PRODUCT, WINE and fail.

TOOL_EXE="$BIN/sfx.exe"
# A zone with daylight saving time, so that a DOS time computed in another zone or with the
# other offset shows in the bytes.
TOOL_TZ=Europe/Stockholm
# 2025-01-01 00:00:00 UTC: the one file stamped later is capped to it.
TOOL_EPOCH=1735689600

# both_env COMMAND...: a builder run with the time zone and SOURCE_DATE_EPOCH both share.
both_env() {
  TZ=$TOOL_TZ SOURCE_DATE_EPOCH=$TOOL_EPOCH "$@"
}

# sfx_exe ARGS...: sfx.exe in the session's prefix, started by wine64 itself. A UTF-8 locale,
# as a Linux desktop has: Wine reads the arguments in it into the Windows command line, which
# sfx.exe takes in UTF-16.
sfx_exe() {
  both_env env LC_ALL=C.UTF-8 "$WINE" "$TOOL_EXE" "$@"
}

# The installer's texts in scripts of three kinds, a line break and a character outside the
# Basic Multilingual Plane: the same UTF-16 from the Windows command line as from Linux's.
TOOL_TEXTS=(--prompt $'Установить Acme 2.0?\n日本語のインストーラ 📦' --title 'Acme インストーラ' --workdir ACME20)

# The product with stamps in winter and summer time, odd and even seconds, and one past
# SOURCE_DATE_EPOCH.
tool_product() {
  TOOL_DIR="$WORK/tool"
  TOOL_PRODUCT="$TOOL_DIR/product"
  [[ -d "$TOOL_PRODUCT" ]] && return 0
  mkdir -p "$TOOL_DIR"
  cp -r "$PRODUCT" "$TOOL_PRODUCT"
  local i=0 name stamps=('2024-01-15 10:20:31' '2024-07-15 23:59:59' '2024-03-31 00:30:00'
    '2024-10-27 02:30:01' '2023-12-31 23:00:00' '2027-05-05 05:05:05')
  for name in "$TOOL_PRODUCT"/*; do
    TZ=UTC touch -d "${stamps[i % ${#stamps[@]}]}" "$name"
    i=$((i + 1))
  done
}

# The package from both builders: sfx with one thread and a plain path, sfx.exe with two
# threads, the directory by its drive letter and backslashes, the package by forward
# slashes in folders, which it makes, nested beyond the 260 characters of a classic Windows
# path; the installer's texts given to both.
tool_same_package() {
  LOG="$WORK/tool_same_package.log"
  tool_product
  local deep="$TOOL_DIR/out" i
  for i in $(seq 12); do deep="$deep/folder-of-twenty-chars$i"; done
  rm -rf "$TOOL_DIR/out"
  both_env "$BIN/sfx" pack "$TOOL_PRODUCT" -o "$TOOL_DIR/linux.exe" --stub "$BIN/sfxstub.exe" --jobs 1 \
    "${TOOL_TEXTS[@]}" --quiet >"$LOG" 2>&1 || fail "sfx pack failed: $(cat "$LOG")" || return 1
  local dir out stub
  dir=$(windows_path "$TOOL_PRODUCT")
  out=$(windows_path "$deep" | tr '\\' /)/PACKAGE.EXE
  stub=$(windows_path "$BIN/sfxstub.exe")
  ((${#out} > 260)) || fail "the output path is only ${#out} characters long" || return 1
  sfx_exe pack "$dir" -o "$out" --stub "$stub" --jobs 2 "${TOOL_TEXTS[@]}" --quiet >>"$LOG" 2>&1 ||
    fail "sfx.exe pack failed: $(cat "$LOG")" || return 1
  cmp "$TOOL_DIR/linux.exe" "$deep/PACKAGE.EXE" >>"$LOG" 2>&1 ||
    fail "the two builders' packages differ: $(tail -n1 "$LOG")" || return 1
  [[ "$(ls -A "$deep")" == PACKAGE.EXE ]] || fail "left beside the package: $(ls -A "$deep" | tr '\n' ' ')" || return 1
  cp "$deep/PACKAGE.EXE" "$TOOL_DIR/windows.exe"
}

# What sfx.exe made, read by sfx.exe: the same listing, check report and test verdict as sfx
# gives, and extracted, the product's files.
tool_reads_package() {
  LOG="$WORK/tool_reads_package.log"
  [[ -f "$TOOL_DIR/windows.exe" ]] || fail "no package from sfx.exe (tool_same_package failed)" || return 1
  local package command
  package=$(windows_path "$TOOL_DIR/windows.exe")
  : >"$LOG"
  for command in list check test; do
    both_env "$BIN/sfx" "$command" "$TOOL_DIR/windows.exe" >"$TOOL_DIR/$command.linux" 2>&1
    sfx_exe "$command" "$package" >"$TOOL_DIR/$command.windows" 2>&1
    local status=$?
    ((status == 0)) || fail "sfx.exe $command ended with $status: $(cat "$TOOL_DIR/$command.windows")" || return 1
    cmp "$TOOL_DIR/$command.linux" "$TOOL_DIR/$command.windows" >>"$LOG" 2>&1 ||
      fail "sfx.exe $command says otherwise than sfx: $(diff "$TOOL_DIR/$command.linux" "$TOOL_DIR/$command.windows" | head -n4 | tr '\n' '|')" ||
      return 1
  done
  grep -q '^integrity: passed' "$TOOL_DIR/check.windows" || fail "sfx.exe check did not pass the package" || return 1
  rm -rf "$TOOL_DIR/extracted"
  sfx_exe extract "$package" -C "$(windows_path "$TOOL_DIR")\\extracted" --no >>"$LOG" 2>&1 ||
    fail "sfx.exe extract failed: $(tail -n3 "$LOG" | tr '\n' '|')" || return 1
  diff -r "$TOOL_PRODUCT" "$TOOL_DIR/extracted" >>"$LOG" 2>&1 ||
    fail "sfx.exe extracted other files than were packed: $(tail -n2 "$LOG" | tr '\n' '|')"
}

# A directory no package can be made of: no SETUP.EXE, a device name, a name with a trailing
# dot and one with a colon (which Wine lists under its Linux name). sfx.exe refuses it with
# sfx's reasons, line for line, and exit code 2, and writes nothing; so is a package inside
# the product whose path spells the product's folder in other case.
tool_refusal() {
  LOG="$WORK/tool_refusal.log"
  tool_product
  local refused="$WORK/tool/refused"
  rm -rf "$refused"
  mkdir -p "$refused"
  printf 'x' >"$refused/README.TXT"
  printf 'x' >"$refused/AUX"
  printf 'x' >"$refused/NOTES."
  printf 'x' >"$refused/a:b"
  both_env "$BIN/sfx" pack "$refused" -o "$WORK/tool/refused-linux.exe" --stub "$BIN/sfxstub.exe" \
    >"$WORK/tool/refused.linux" 2>&1
  local linux=$? windows
  ((linux == 2)) || fail "sfx pack ended with $linux, expected 2" || return 1
  sfx_exe pack "$(windows_path "$refused")" -o "$(windows_path "$WORK/tool")\\refused.exe" \
    --stub "$(windows_path "$BIN/sfxstub.exe")" >"$WORK/tool/refused.windows" 2>&1
  windows=$?
  cat "$WORK/tool/refused.windows" >"$LOG"
  ((windows == 2)) || fail "sfx.exe pack ended with $windows, expected 2: $(cat "$LOG")" || return 1
  [[ ! -e "$WORK/tool/refused.exe" ]] || fail "sfx.exe wrote a package of a refused directory" || return 1
  # The first line names the directory, by its own path on each side; the reasons follow.
  grep -q 'cannot be packed' "$WORK/tool/refused.windows" || fail "sfx.exe did not say why" || return 1
  diff <(tail -n +2 "$WORK/tool/refused.linux") <(tail -n +2 "$WORK/tool/refused.windows") >>"$LOG" ||
    fail "sfx.exe gives other reasons than sfx: $(tail -n4 "$LOG" | tr '\n' '|')" || return 1
  # A package inside the product, named in other case: the same folder on Windows.
  local inside
  inside=$(windows_path "$TOOL_PRODUCT")
  sfx_exe pack "$inside" -o "${inside^^}\\INSIDE.EXE" \
    --stub "$(windows_path "$BIN/sfxstub.exe")" >>"$LOG" 2>&1
  windows=$?
  ((windows == 2)) || fail "sfx.exe pack into the product in other case ended with $windows, expected 2" || return 1
  grep -q 'lies inside' "$LOG" || fail "sfx.exe did not say that the package lies inside the product" || return 1
  [[ -z "$(find "$TOOL_DIR" -iname INSIDE.EXE)" ]] || fail "sfx.exe wrote the package into the product"
}

# A stored package larger than the installer can start from: sfx.exe shares sfx's pack code,
# so it refuses it before writing, with the same words. The big file is sparse and never read.
tool_too_large() {
  LOG="$WORK/tool_too_large.log"
  local big="$WORK/tool/big" linux windows
  rm -rf "$big"
  mkdir -p "$big"
  cp "$BIN/setup_probe.exe" "$big/SETUP.EXE"
  truncate -s 1500000000 "$big/BIG.BIN"
  "$BIN/sfx" pack "$big" -o "$WORK/tool/big-linux.exe" --method 0 --stub "$BIN/sfxstub.exe" \
    >"$WORK/tool/big.linux" 2>&1
  linux=$?
  sfx_exe pack "$(windows_path "$big")" -o "$(windows_path "$WORK/tool")\\big.exe" --method 0 \
    --stub "$(windows_path "$BIN/sfxstub.exe")" >"$WORK/tool/big.windows" 2>&1
  windows=$?
  cat "$WORK/tool/big.linux" "$WORK/tool/big.windows" >"$LOG"
  rm -rf "$big"
  ((linux == 2)) || fail "sfx pack ended with $linux, expected 2: $(cat "$WORK/tool/big.linux")" || return 1
  ((windows == 2)) || fail "sfx.exe pack ended with $windows, expected 2: $(cat "$WORK/tool/big.windows")" || return 1
  grep -q 'installer cannot start from a package larger than' "$WORK/tool/big.windows" ||
    fail "sfx.exe did not name the figure: $(cat "$WORK/tool/big.windows")" || return 1
  diff "$WORK/tool/big.linux" <(tr -d '\r' <"$WORK/tool/big.windows") >>"$LOG" ||
    fail "sfx.exe says other words than sfx" || return 1
  [[ ! -e "$WORK/tool/big.exe" && ! -e "$WORK/tool/big-linux.exe" ]] || fail "a package was written"
}

# One run of sfx.exe pack for tool_paths: CASE is DIR|OUTPUT|TEXT; it must end with exit code 2
# and say TEXT.
tool_path_case() {
  local dir=${1%%|*} rest=${1#*|} out text status
  out=${rest%%|*}
  text=${rest#*|}
  (cd "$TOOL_PATHS" && sfx_exe pack "$dir" -o "$out" --stub "$(windows_path "$TOOL_PATHS/stub.exe")" --quiet) \
    >"$TOOL_PATHS.out" 2>&1
  status=$?
  cat "$TOOL_PATHS.out" >>"$LOG"
  ((status == 2)) || fail "pack $dir -o $out ended with $status, expected 2: $(cat "$TOOL_PATHS.out")" || return 1
  grep -qF "$text" "$TOOL_PATHS.out" || fail "pack $dir -o $out did not say '$text': $(cat "$TOOL_PATHS.out")"
}

# What tool_paths compares before and after: every name under its folder with its size, and
# the product's bytes.
tool_paths_state() {
  (cd "$TOOL_PATHS" && find . -printf '%p %s\n' | sort && sha256sum "product folder"/*)
}

# sfx.exe never writes the package over or into the product's folder, nor over the stub,
# however a path spells them: \\?\, \\.\ and \\?\UNC\ prefixes, a UNC name, mixed separators,
# other case, a short (8.3) name, a trailing dot that Windows strips, a link to the folder, a
# drive mapped onto it (as subst maps one), a ".." after a folder still to be made. Each run is
# refused with exit code 2 and leaves everything as it was, no folder made and no temporary
# file behind.
tool_paths() {
  LOG="$WORK/tool_paths.log"
  : >"$LOG"
  tool_product
  TOOL_PATHS="$WORK/tool/paths"
  rm -rf "$TOOL_PATHS"
  mkdir -p "$TOOL_PATHS"
  cp -r "$TOOL_PRODUCT" "$TOOL_PATHS/product folder"
  cp "$BIN/sfxstub.exe" "$TOOL_PATHS/stub.exe"
  ln -s "product folder" "$TOOL_PATHS/link"
  # Wine maps \\SERVER\SHARE and each drive letter by a link in the prefix: \\sfxhost\paths
  # is this scenario's folder, P: the product's.
  local unc="$WINEPREFIX/dosdevices/unc/sfxhost" drive="$WINEPREFIX/dosdevices/p:"
  mkdir -p "$unc"
  ln -sfn "$TOOL_PATHS" "$unc/paths"
  ln -sfn "$TOOL_PATHS/product folder" "$drive"
  tool_paths_cases
  local status=$?
  rm -f "$unc/paths" "$drive"
  rmdir "$unc" 2>/dev/null
  return $status
}

tool_paths_cases() {
  local here product short before
  here=$(windows_path "$TOOL_PATHS")
  product="$here\\product folder"
  short=$("$WINE" "$BIN/short_name.exe" "$product" 2>>"$LOG") || fail "no short name for $product" || return 1
  [[ "$short" != "$product" ]] || fail "Wine gave $product no short name" || return 1
  before=$(tool_paths_state)
  local cases=(
    "\\\\?\\$product|$product\\SETUP.EXE|lies inside"
    "\\\\?\\$product|product folder\\SETUP.EXE|lies inside"
    "$product|\\\\?\\$product\\NEW.EXE|lies inside"
    "$product|\\\\?\\$product\\new\\deeper\\NEW.EXE|lies inside"
    "$product|\\\\.\\$product\\NEW.EXE|lies inside"
    "$product|\\\\?\\UNC\\sfxhost\\paths\\product folder\\NEW.EXE|lies inside"
    "$product|\\\\sfxhost\\paths\\product folder\\NEW.EXE|lies inside"
    "\\\\?\\UNC\\sfxhost\\paths\\product folder|$product\\SETUP.EXE|lies inside"
    "${product//\\//}|${here//\\//}//product folder\\NEW.EXE|lies inside"
    "$product|${product,,}\\new.exe|lies inside"
    "$product|$short\\NEW.EXE|lies inside"
    "$short|$product\\SETUP.EXE|lies inside"
    "$product|$product.\\NEW.EXE|lies inside"
    "$product|$here\\link\\NEW.EXE|lies inside"
    "$product|P:\\NEW.EXE|lies inside"
    "P:\\|$product\\SETUP.EXE|lies inside"
    "$product|$here\\missing\\..\\product folder\\NEW.EXE|lies inside"
    "$product|\\\\?\\$here\\stub.exe|is the stub"
    "$product|$here\\STUB.EXE|is the stub"
  )
  local c
  for c in "${cases[@]}"; do
    tool_path_case "$c" || return 1
  done
  [[ "$(tool_paths_state)" == "$before" ]] ||
    fail "the folder changed: $(diff <(echo "$before") <(tool_paths_state) | head -n4 | tr '\n' '|')"
}

# A package named as a Windows device, with a folder or without, is refused by sfx.exe with
# exit code 2 and sfx's words; nothing is written.
tool_device_names() {
  LOG="$WORK/tool_device_names.log"
  : >"$LOG"
  tool_product
  local dir="$WORK/tool/devices" name out status
  rm -rf "$dir"
  mkdir -p "$dir"
  for name in CON CON.exe 'CONOUT$' 'CONIN$' PRN LPT1 COM1.txt NUL.exe aux 'Con .tar.gz'; do
    for out in "$name" "$(windows_path "$dir")\\$name"; do
      (cd "$dir" && sfx_exe pack "$(windows_path "$TOOL_PRODUCT")" -o "$out" \
        --stub "$(windows_path "$BIN/sfxstub.exe")" --quiet) >"$dir.windows" 2>&1
      status=$?
      cat "$dir.windows" >>"$LOG"
      ((status == 2)) || fail "sfx.exe pack -o $out ended with $status, expected 2: $(cat "$dir.windows")" || return 1
      grep -qF "is a device's name on Windows" "$dir.windows" || fail "sfx.exe -o $out: $(cat "$dir.windows")" || return 1
    done
    (cd "$dir" && both_env "$BIN/sfx" pack "$TOOL_PRODUCT" -o "$name" --stub "$BIN/sfxstub.exe" --quiet) \
      >"$dir.linux" 2>&1
    (cd "$dir" && sfx_exe pack "$(windows_path "$TOOL_PRODUCT")" -o "$name" \
      --stub "$(windows_path "$BIN/sfxstub.exe")" --quiet) >"$dir.windows" 2>&1
    cmp -s "$dir.linux" "$dir.windows" ||
      fail "sfx.exe says otherwise than sfx: $(cat "$dir.linux") | $(cat "$dir.windows")" || return 1
  done
  [[ -z "$(ls -A "$dir")" ]] || fail "written for a device's name: $(ls -A "$dir" | tr '\n' ' ')"
}

# --icon on Windows: a path beyond ASCII is read as -o's and --stub's are, and gives sfx's
# package byte for byte; a folder or a device is refused with exit code 2 at once.
tool_icon_paths() {
  LOG="$WORK/tool_icon_paths.log"
  : >"$LOG"
  tool_product
  local dir="$WORK/tool/icons" icon status
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$ROOT/shell/icons/stub.ico" "$dir/ikon-$(printf '\303\244').ico"
  icon="$dir/ikon-$(printf '\303\244').ico"
  both_env "$BIN/sfx" pack "$TOOL_PRODUCT" -o "$dir/linux.exe" --stub "$BIN/sfxstub.exe" --jobs 1 --quiet \
    --icon "$icon" >>"$LOG" 2>&1 || fail "sfx pack --icon failed: $(cat "$LOG")" || return 1
  sfx_exe pack "$(windows_path "$TOOL_PRODUCT")" -o "$(windows_path "$dir/windows.exe")" \
    --stub "$(windows_path "$BIN/sfxstub.exe")" --quiet --icon "$(windows_path "$icon")" >>"$LOG" 2>&1 ||
    fail "sfx.exe pack --icon $(windows_path "$icon") failed: $(tail -n2 "$LOG" | tr '\n' '|')" || return 1
  cmp "$dir/linux.exe" "$dir/windows.exe" >>"$LOG" 2>&1 || fail "the two builders' packages differ" || return 1
  for icon in "$(windows_path "$dir")" COM1 NUL; do
    timeout 120 "$WINE" "$TOOL_EXE" pack "$(windows_path "$TOOL_PRODUCT")" -o "$(windows_path "$dir/refused.exe")" \
      --stub "$(windows_path "$BIN/sfxstub.exe")" --quiet --icon "$icon" >"$dir.out" 2>&1
    status=$?
    cat "$dir.out" >>"$LOG"
    ((status == 2)) || fail "sfx.exe pack --icon $icon ended with $status, expected 2: $(cat "$dir.out")" || return 1
    grep -qF "sfx pack: --icon $icon: cannot open" "$dir.out" || fail "sfx.exe --icon $icon: $(cat "$dir.out")" || return 1
  done
  [[ ! -e "$dir/refused.exe" ]] || fail "sfx.exe wrote a package with a refused icon"
}

# A package signed three times: sha1 by one certificate with an Authenticode timestamp from a
# loopback authority (tests/tools/authenticode_tsa.py); nested, sha256 by another with an RFC
# 3161 timestamp of osslsigncode's own authority; nested again, sha512, untimestamped. sfx.exe
# reads them with Windows' crypto API, sfx with OpenSSL's: check, check --json and the other
# --json documents must be the same bytes, and the gates end alike.
tool_signatures() {
  LOG="$WORK/tool_signatures.log"
  : >"$LOG"
  tool_product
  local dir="$WORK/tool/signatures" name port pid
  rm -rf "$dir"
  mkdir -p "$dir"
  for name in publisher second tsa; do
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/O=Brantor Test/CN=Throw-away $name" \
      -addext "extendedKeyUsage=$([[ $name == tsa ]] && echo critical,timeStamping || echo codeSigning)" \
      -keyout "$dir/$name-key.pem" -out "$dir/$name.pem" >>"$LOG" 2>&1 || fail "openssl req failed" || return 1
  done
  both_env "$BIN/sfx" pack "$TOOL_PRODUCT" -o "$dir/unsigned.exe" --stub "$BIN/sfxstub.exe" "${TOOL_TEXTS[@]}" \
    --quiet >>"$LOG" 2>&1 || fail "sfx pack failed" || return 1
  python3 "$ROOT/tests/tools/authenticode_tsa.py" "$dir/tsa.pem" "$dir/tsa-key.pem" "$dir/port" >>"$LOG" 2>&1 &
  pid=$!
  for _ in $(seq 100); do [[ -f "$dir/port" ]] && break; sleep 0.1; done
  port=$(cat "$dir/port" 2>/dev/null)
  osslsigncode sign -certs "$dir/publisher.pem" -key "$dir/publisher-key.pem" -h sha1 -t "http://127.0.0.1:$port" \
    -in "$dir/unsigned.exe" -out "$dir/first.exe" >>"$LOG" 2>&1
  local signed=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  ((signed == 0)) || fail "osslsigncode sign -t failed: $(tail -n2 "$LOG" | tr '\n' '|')" || return 1
  osslsigncode sign -nest -certs "$dir/second.pem" -key "$dir/second-key.pem" -h sha256 \
    -TSA-certs "$dir/tsa.pem" -TSA-key "$dir/tsa-key.pem" -TSA-time 1735689600 \
    -in "$dir/first.exe" -out "$dir/second.exe" >>"$LOG" 2>&1 || fail "osslsigncode sign -nest failed" || return 1
  osslsigncode sign -nest -certs "$dir/publisher.pem" -key "$dir/publisher-key.pem" -h sha512 \
    -in "$dir/second.exe" -out "$dir/signed.exe" >>"$LOG" 2>&1 || fail "osslsigncode sign -nest failed" || return 1
  local package run out expected linux windows
  package=$(windows_path "$dir/signed.exe")
  for run in "check|0" "check --json|0" "list --json|0" "test --json|0" "check --require-signature|0" \
    "check --require-timestamp|1"; do
    out=${run%|*}
    expected=${run#*|}
    name=${out// /_}
    # shellcheck disable=SC2086 # the words of a command line
    both_env "$BIN/sfx" $out "$dir/signed.exe" >"$dir/$name.linux" 2>&1
    linux=$?
    # shellcheck disable=SC2086
    sfx_exe $out "$package" >"$dir/$name.windows" 2>&1
    windows=$?
    ((linux == expected && windows == expected)) ||
      fail "sfx $out ended with $linux, sfx.exe with $windows, expected $expected" || return 1
    cmp "$dir/$name.linux" "$dir/$name.windows" >>"$LOG" 2>&1 ||
      fail "sfx.exe $out says otherwise than sfx: $(diff "$dir/$name.linux" "$dir/$name.windows" | head -n4 | tr '\n' '|')" ||
      return 1
  done
  grep -q '^  signature 3 (nested)$' "$dir/check.windows" || fail "sfx.exe did not find the nested signatures" || return 1
  grep -q 'timestamp     Authenticode, ' "$dir/check.windows" || fail "sfx.exe did not find the Authenticode timestamp" || return 1
  grep -q 'timestamp     RFC 3161, 2025-01-01 00:00:00 UTC' "$dir/check.windows" ||
    fail "sfx.exe did not find the RFC 3161 timestamp" || return 1
  # Unsigned, both gates fail alike.
  both_env "$BIN/sfx" check --require-signature "$dir/unsigned.exe" >"$dir/gate.linux" 2>&1
  linux=$?
  sfx_exe check --require-signature "$(windows_path "$dir/unsigned.exe")" >"$dir/gate.windows" 2>&1
  windows=$?
  ((linux == 1 && windows == 1)) || fail "--require-signature of an unsigned package: sfx $linux, sfx.exe $windows" || return 1
  cmp "$dir/gate.linux" "$dir/gate.windows" >>"$LOG" 2>&1 || fail "the gate's words differ"
}

TOOL_SCENARIOS=(tool_same_package tool_reads_package tool_refusal tool_too_large tool_paths tool_device_names
  tool_icon_paths tool_signatures)
