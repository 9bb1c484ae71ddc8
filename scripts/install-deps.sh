#!/usr/bin/env bash
# Installs what is missing from Debian's packages. Two sets:
#   scripts/install-deps.sh --build   what building sfx, sfx.exe and the stub needs (make native,
#                                     make windows, make install, make dist): compilers, cmake,
#                                     ninja, python3 for the stub's post-link step, OpenSSL's
#                                     headers and libraries (sfx reads signatures with them)
#   scripts/install-deps.sh           that and what the tests, the demo and the benchmarks need
#                                     (make check, make demo, make bench): Wine, Xvfb, test and
#                                     benchmark libraries, and, on a machine that cannot run
#                                     32-bit x86 code itself, an emulator for Wine's i386 programs
# Quick when everything is there: it asks dpkg and the kernel, not the network.
set -euo pipefail

build_only=false
case "${1:-}" in
  --build) build_only=true ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--build]" >&2; exit 2 ;;
esac

HERE=$(cd "$(dirname "$0")" && pwd)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

packages=(
  cmake ninja-build g++ python3 libssl-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
)
# wine64 brings the 64-bit wineserver, which serves 32-bit programs as well; where i386
# programs are emulated, it keeps the server out of the emulator. groff-base and man-db: the
# manual page is checked for warnings.
$build_only || packages+=(
  clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick
  zlib1g-dev libdeflate-dev python3-pefile icoutils
  zopfli osslsigncode groff-base man-db
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  # Another install on this machine (a second checkout building at the same time) holds the
  # package lock for a while: wait for it rather than fail.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
fi

$build_only && exit 0
# Without it only the Wine scenarios are lost, and `make e2e` says why: everything else still
# builds and runs.
$sudo "$HERE/install-i386-emulator.sh" ||
  echo "install-deps: no way to run i386 programs here; the Wine scenarios will be skipped"
