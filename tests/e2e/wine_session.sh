# shellcheck shell=bash disable=SC2034  # LAUNCHED, EXIT_CODE, BOX_TEXT, WINDOW: for the caller
# A private Wine session on a private X display, and a person's hands on it: programs started
# and waited for with a deadline, message boxes read from Wine's trace and answered with keys.
# Sourced by tests/e2e/run.sh and scripts/demo.sh.

# The texts of message boxes come from Wine's msgbox trace channel, one line per box as it is
# initialised: that is how the harness reads what a person would read on the screen.
SESSION_DEBUG="-all,trace+msgbox"

# Debian's `wine` starts the 32-bit loader, which then hands a 64-bit prefix over to wine64:
# under an emulator that detour alone costs seconds on every start, so a 64-bit prefix is
# driven by wine64 itself.
WINE64_LOADER=${WINE64_LOADER:-/usr/lib/wine/wine64}

# session_env PREFIX [win32|win64]: the Wine settings every program of the session runs with,
# in a 32-bit prefix (the default) or a 64-bit one, where the installer runs under WoW64 as on
# most users' Windows. WINE is the loader that starts programs in it.
session_env() {
  local arch=${2:-win32}
  export WINEPREFIX="$1" WINEARCH="$arch" WINEDEBUG="$SESSION_DEBUG"
  WINE=wine
  [[ "$arch" == win64 ]] && WINE=$WINE64_LOADER
  # No Mono or Gecko installers popping up in a fresh prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# start_xvfb DIR: a display of our own, whatever numbers others use; sets DISPLAY, XVFB_PID.
start_xvfb() {
  local number_file="$1/xvfb.display"
  rm -f "$number_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br 3>"$number_file" 2>"$1/xvfb.log" &
  XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [[ -s "$number_file" ]] && break
    sleep 0.1
  done
  [[ -s "$number_file" ]] || { echo "Xvfb did not start (see $1/xvfb.log)"; return 1; }
  DISPLAY=":$(head -n1 "$number_file")"
  export DISPLAY
}

stop_xvfb() {
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

# The slowest honest machine takes about 80 s to create the prefix (Wine's i386 side under an
# emulator); far more than that means Wine is stuck.
PREFIX_SECONDS=600
PROBE_SECONDS=180

# The oldest qemu-i386 that keeps a mapping where Wine asks for it, or fails it; see
# scripts/install-i386-emulator.sh.
QEMU_MIN_MAJOR=10

# i386_emulator: the program that binfmt_misc hands i386 programs to, if any.
i386_emulator() {
  local entry
  for entry in /proc/sys/fs/binfmt_misc/*; do
    [[ -f "$entry" && "${entry##*/}" != register && "${entry##*/}" != status ]] || continue
    grep -qx enabled "$entry" && grep -qx 'magic 7f454c4601010100000000000000000002000300' "$entry" &&
      sed -n 's/^interpreter //p' "$entry" && return
  done
}

# first_wine_error LOG: the line of Wine's log that tells best why it failed, if any.
first_wine_error() {
  grep -a -m1 -E 'wine: |err:|rror' "$1" | cut -c1-160
}

# create_prefix: makes the prefix unless one is there. One that this began and never finished
# (Wine stopped or killed meanwhile) is made anew; any other is left as it is, since the path
# may be a prefix of someone's own. Fails with NO_WINE_REASON set.
create_prefix() {
  local unfinished="$WINEPREFIX/.unfinished" log="$WINEPREFIX.boot.log"
  [[ -f "$WINEPREFIX/system.reg" && ! -e "$unfinished" ]] && return 0
  echo "creating the Wine prefix $WINEPREFIX (once)"
  [[ -e "$unfinished" ]] && rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  touch "$unfinished"
  WINEDEBUG=-all,err+all timeout "$PREFIX_SECONDS" "$WINE" wineboot -i >"$log" 2>&1
  local status=$?
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  if ((status == 124)); then
    NO_WINE_REASON="creating the prefix took over $PREFIX_SECONDS s; see $log"
    return 1
  fi
  if ((status != 0)) || [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    NO_WINE_REASON="creating the prefix failed: $(first_wine_error "$log"); see $log"
    return 1
  fi
  rm -f "$unfinished"
}

# wine_runs_32bit: can Wine run a 32-bit Windows program on this machine at all, in the
# session's prefix? Asks the loader for its version, creates the prefix, and runs a 32-bit
# program of Wine's own in it (in a 64-bit prefix the WoW64 one), so that nothing of this
# project can make the answer no. Where not, NO_WINE_REASON says why.
wine_runs_32bit() {
  local out status emulator cmd=cmd
  [[ "$WINEARCH" == win64 ]] && cmd='C:\windows\syswow64\cmd.exe'
  out=$(timeout 60 "$WINE" --version 2>&1)
  status=$?
  if ((status != 0)); then
    NO_WINE_REASON="Wine's loader ($WINE) does not start: $(head -n1 <<<"$out" | cut -c1-160)"
    return 1
  fi
  # An emulator too old for Wine takes minutes to fail; its version tells at once.
  emulator=$(i386_emulator)
  if [[ -n "$emulator" ]]; then
    out=$("$emulator" --version 2>/dev/null | head -n1)
    if [[ "$out" =~ ^qemu-i386\ version\ ([0-9]+)\. ]] && ((BASH_REMATCH[1] < QEMU_MIN_MAJOR)); then
      NO_WINE_REASON="i386 programs run under $out, older than Wine needs (qemu $QEMU_MIN_MAJOR); scripts/install-deps.sh registers a newer one"
      return 1
    fi
  fi
  create_prefix || return 1
  out=$(WINEDEBUG=-all,err+all timeout "$PROBE_SECONDS" "$WINE" "$cmd" /c exit 7 2>&1)
  status=$?
  if ((status != 7)); then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    NO_WINE_REASON="Wine's 32-bit cmd.exe ended with $status instead of 7: $(first_wine_error <(echo "$out"))"
    return 1
  fi
}

# start_wine: creates the prefix on first use, then keeps one wineserver up for all the runs
# (each start is then quick). stop_wine ends it and every program still left in the prefix.
start_wine() {
  if ! create_prefix; then
    echo "$NO_WINE_REASON"
    return 1
  fi
  wineserver -p
  # Without a window manager on the display, windows have no title bars unless Wine draws
  # them itself; the screenshots should show the captions.
  if ! grep -qs '"Managed"="N"' "$WINEPREFIX/user.reg"; then
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  fi
}

stop_wine() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
}

# windows_path PATH: the path as a Windows program sees it through drive Z:.
windows_path() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# wine_temp_dir: the Unix path of the temporary directory that Windows programs get.
wine_temp_dir() {
  local temp
  temp=$("$WINE" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
  "$WINE" winepath -u "$temp" 2>/dev/null
}

# launch DIR EXE LOG: starts EXE in DIR in the background; LAUNCHED holds its process id.
launch() {
  (cd "$1" && exec "$WINE" "$2") >"$3" 2>&1 &
  LAUNCHED=$!
}

# await_exit PID SECONDS: waits for the program's end; EXIT_CODE is its exit code. After the
# deadline the program and whatever it started in the prefix are ended and it fails.
await_exit() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      echo "  still running after $2 s; ended"
      kill "$pid" 2>/dev/null
      wineserver -k 2>/dev/null
      wait "$pid" 2>/dev/null
      EXIT_CODE=timeout
      return 1
    fi
    sleep 0.2
  done
  wait "$pid"
  EXIT_CODE=$?
}

# box_texts LOG: the texts of the message boxes shown so far, one a line, as Wine traces them
# (a line break shows as \n, a character beyond ASCII as \ and four hex digits).
box_texts() {
  grep -a 'MSGBOX_OnInit' "$1" | sed -e 's/^.*MSGBOX_OnInit L"//' -e 's/"$//'
}

# await_box LOG N PID SECONDS: waits until the N-th message box is up; BOX_TEXT is its text.
await_box() {
  local log=$1 n=$2 pid=$3 deadline=$((SECONDS + $4))
  while (($(box_texts "$log" | wc -l) < n)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "  the program ended before message box $n"
      return 1
    fi
    if ((SECONDS >= deadline)); then
      echo "  no message box $n within $4 s"
      return 1
    fi
    sleep 0.1
  done
  BOX_TEXT=$(box_texts "$log" | sed -n "${n}p")
}

# press CAPTION KEY: finds the visible window of that title, gives it the focus and types KEY,
# as a person would; tries again when the window stays up.
press() {
  local caption=$1 key=$2 deadline=$((SECONDS + 10)) win=""
  while [[ -z "$win" ]]; do
    win=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | tail -n1)
    [[ -n "$win" ]] && break
    if ((SECONDS >= deadline)); then
      echo "  no window \"$caption\" on the screen"
      return 1
    fi
    sleep 0.1
  done
  for _ in 1 2 3; do
    sleep 0.3
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key "$key"
    for _ in $(seq 30); do
      xwininfo -id "$win" 2>/dev/null | grep -q IsViewable || return 0
      sleep 0.1
    done
  done
  echo "  window \"$caption\" did not take the key $key"
  return 1
}

# await_window CAPTION SECONDS: waits until a window of that title is visible; WINDOW is it.
await_window() {
  local deadline=$((SECONDS + $2))
  WINDOW=""
  while [[ -z "$WINDOW" ]]; do
    WINDOW=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1)
    [[ -n "$WINDOW" ]] && return 0
    ((SECONDS >= deadline)) && return 1
    sleep 0.1
  done
}

# screenshot FILE: the whole display, cut down to what is drawn on it.
screenshot() {
  import -window root "$1.full.png" && convert "$1.full.png" -trim -bordercolor black -border 12 +repage "$1"
  rm -f "$1.full.png"
}
