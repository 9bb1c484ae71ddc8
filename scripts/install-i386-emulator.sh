#!/usr/bin/env bash
# Wine's 32-bit side is i386 programs. Some virtual machines cannot run 32-bit x86 code at all
# (the hypervisor offers no 32-bit code segment, and exec of an i386 file fails with "Exec
# format error"). There, this registers qemu-i386 with binfmt_misc, so that the kernel hands
# every i386 program to it. Where 32-bit code runs natively it does nothing at all: an emulator
# in the way would only make Wine slow.
#
# Wine needs a qemu that places a mapping at the address asked for or not at all
# (MAP_FIXED_NOREPLACE); qemu 7.2, bookworm's own, moves such a mapping elsewhere, and Wine then
# fails with "failed to map the shared user data". qemu 10 does it right. Where the system's
# sources offer no qemu-user that new, the backports suite does: its package is fetched from
# the system's own mirror with apt state of its own and its static qemu-i386 copied out, so the
# system's sources, packages and pinning stay as they are (scripts/fetch-qemu-i386.sh).
#
# Idempotent: a registration that is already ours and enabled is left alone.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
MIN_MAJOR=10
OWN_QEMU=/usr/local/libexec/brantor-sfx/qemu-i386
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY="$BINFMT/qemu-i386"
# An i386 executable or shared object (ELF class 32, little endian, machine 3).
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

say() { echo "install-i386-emulator: $*" >&2; }

registered() {  # is $1 the enabled emulator for i386 programs?
  [[ -e "$ENTRY" ]] && grep -qx enabled "$ENTRY" && grep -qx "interpreter $1" "$ENTRY"
}

# Registered by an earlier run, which found no native 32-bit code here.
registered "$OWN_QEMU" && [[ -x "$OWN_QEMU" ]] && exit 0
python3 "$HERE/runs-32bit-code.py" && exit 0

qemu_major() {  # the major version of the qemu-i386 at $1, or 0
  local v
  v=$("$1" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p' | head -n1)
  echo "${v:-0}"
}

# The qemu-i386 to register: one new enough already on the machine, else the system's
# qemu-user package when its candidate is new enough, else backports' static binary.
find_qemu() {
  local q
  for q in "$OWN_QEMU" /usr/bin/qemu-i386 /usr/bin/qemu-i386-static; do
    if [[ -x "$q" ]] && (($(qemu_major "$q") >= MIN_MAJOR)); then
      echo "$q"
      return
    fi
  done
  local candidate
  candidate=$(apt-cache policy qemu-user 2>/dev/null | sed -n 's/^ *Candidate: \(.*\)/\1/p')
  candidate=${candidate#*:}
  if [[ "${candidate%%.*}" =~ ^[0-9]+$ ]] && ((${candidate%%.*} >= MIN_MAJOR)); then
    say "installing qemu-user $candidate"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q qemu-user >&2
    echo /usr/bin/qemu-i386
    return
  fi
  "$HERE/fetch-qemu-i386.sh" "$OWN_QEMU" "$MIN_MAJOR" || exit 1
  echo "$OWN_QEMU"
}

qemu=$(find_qemu)

if [[ ! -e "$BINFMT/register" ]]; then
  mount -t binfmt_misc binfmt_misc "$BINFMT" ||
    { say "cannot mount binfmt_misc; i386 programs will not run here"; exit 1; }
fi
registered "$qemu" && exit 0
# An older registration under the same name (binfmt-support's for qemu-user-static 7.2, say)
# makes way.
[[ -e "$ENTRY" ]] && echo -1 >"$ENTRY"
# F: the kernel opens the emulator now, so it also works inside chroots and namespaces.
printf ':qemu-i386:M::%s:%s:%s:F\n' "$MAGIC" "$MASK" "$qemu" >"$BINFMT/register"
say "i386 programs now run under $qemu ($("$qemu" --version | head -n1))"
