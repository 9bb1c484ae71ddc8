# Sourced by scripts that need one package from a suite the system does not install from
# (bash). private_apt TYPE SUITE DIR sets up DIR as apt's state for that suite alone, with the
# mirror and key of the system's own sources (scripts/system_apt_source.py), and sets the array
# PRIVATE_APT to the apt-get options that use it. The system's sources, lists, cache, pinning
# and packages are left as they are: nothing is installed, only downloaded into DIR.
private_apt() {
  local kind=$1 suite=$2 dir=$3 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  mkdir -p "$dir/sources.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  python3 "$here/system_apt_source.py" "$kind" "$suite" >"$dir/sources.d/private.sources" || return 1
  PRIVATE_APT=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$dir/sources.d"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o "Dir::State::status=/dev/null"
    -o "APT::Architectures::=$(dpkg --print-architecture)" -o APT::Sandbox::User=root)
}
