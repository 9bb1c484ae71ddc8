#!/usr/bin/env bash
# Fetches qemu-user from this release's backports suite and copies its static qemu-i386 to
# OUT, for a system whose own qemu is too old for Wine (scripts/install-i386-emulator.sh says
# why). apt downloads the package from the system's own mirror, with state of its own in a
# scratch directory (scripts/private-apt.sh): the system's sources, lists, pinning and
# packages stay as they are, and nothing is installed but OUT.
# Usage: scripts/fetch-qemu-i386.sh OUT [MIN_MAJOR]
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
out=$1
min_major=${2:-10}
say() { echo "fetch-qemu-i386: $*" >&2; }

codename=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release 2>/dev/null)
[[ -n "$codename" ]] || { say "cannot tell this system's release; install qemu-user $min_major or newer by hand"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=scripts/private-apt.sh
source "$HERE/private-apt.sh"
private_apt deb "${codename}-backports" "$scratch/apt" ||
  { say "no apt source of this system to take ${codename}-backports from; install qemu-user $min_major or newer by hand"; exit 1; }
say "fetching qemu-user from ${codename}-backports"
apt-get "${PRIVATE_APT[@]}" update >&2
mkdir -p "$scratch/out"
(cd "$scratch/out" && apt-get "${PRIVATE_APT[@]}" download "qemu-user/${codename}-backports" >&2)
dpkg-deb -x "$scratch"/out/qemu-user_*.deb "$scratch/out/root"
fetched="$scratch/out/root/usr/bin/qemu-i386"
major=$("$fetched" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p' | head -n1)
((${major:-0} >= min_major)) || { say "${codename}-backports has no qemu-user $min_major or newer"; exit 1; }
install -D -m 755 "$fetched" "$out"
