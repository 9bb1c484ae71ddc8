#!/usr/bin/env bash
# Runs every libFuzzer target in DIR, starting from the committed seeds (fuzz/corpus/NAME) in
# a scratch copy, so a run never writes into the source tree.
#
#   run-fuzzers.sh DIR smoke       the smoke of `make check`: every seed replayed, then the
#                                  target's count of executions below from the fixed seed 1
#   run-fuzzers.sh DIR runs N      the same with N executions for every target
#   run-fuzzers.sh DIR seconds S   open-ended fuzzing (`make fuzz`): S seconds per target
#                                  from a random seed
#   run-fuzzers.sh DIR cpu S [J]   open-ended fuzzing (`make fuzz-long`): S seconds of CPU time
#                                  per target, J targets at a time (the cores by default); a
#                                  loaded machine makes it last longer, not fuzz less
#
# A smoke's inputs follow from the tree alone, so its verdict does not depend on the
# machine's speed or load, or on chance: the length is a count of executions, not a time;
# the corpus is not reloaded during the run (reloads come at time intervals); mutations
# taken from compared values are off, since heap addresses that the code compares differ
# from run to run; and address-space randomisation is off, since the decoder's word-wide
# copies take more or fewer steps with a buffer's alignment, which coverage counts.
# Open-ended fuzzing keeps all of these.
#
# Whatever fails is copied to build/fuzz-findings/. Once its fault is fixed, a finding is
# committed as a seed of its target, so that every later smoke replays it.
set -euo pipefail
usage="usage: run-fuzzers.sh DIR smoke | run-fuzzers.sh DIR runs N | run-fuzzers.sh DIR seconds S
       run-fuzzers.sh DIR cpu S [J]"
dir=$(realpath -m "${1:?$usage}")
mode=${2:?$usage}
amount=${3:-}
parallel=${4:-$(nproc)}
case "$mode" in
  smoke) ;;
  runs | seconds | cpu) [[ "$amount" =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; } ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
[[ "$parallel" =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }

# Executions per target in the smoke: about ten seconds each on a busy 2-core machine.
declare -A smokeRuns=(
  [archive_walk_fuzz]=40000 [pe_resources_fuzz]=25000 [extract_fuzz]=5000
  [decode_entry_fuzz]=4000 [package_fuzz]=2000 [roundtrip_fuzz]=200 [setup_check_fuzz]=30000
  [signed_check_fuzz]=20000 [signature_table_fuzz]=10000
)

# Options for one target. The per-input timeout only catches hangs in a smoke: it is far
# above what any input takes, so a slow machine cannot turn a pass into a failure.
limits() {
  case "$mode" in
    smoke) echo "-seed=1 -runs=${smokeRuns[$1]:-2000} -reload=0 -use_cmp=0 -timeout=120" ;;
    runs) echo "-seed=1 -runs=$amount -reload=0 -use_cmp=0 -timeout=120" ;;
    seconds) echo "-max_total_time=$amount -timeout=10" ;;
    # Starved of the CPU by its neighbours, one input can take a while on the clock.
    cpu) echo "-timeout=120 -artifact_prefix=$1-" ;;
  esac
}
fixedLayout=()
if [ "$mode" = smoke ] || [ "$mode" = runs ]; then
  if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
    fixedLayout=(setarch "$(uname -m)" -R)
  else
    echo "fuzz: warning: cannot turn off address-space randomisation here; coverage may vary" >&2
  fi
fi
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$dir"/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets in $dir"; exit 0; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Interrupts the fuzzer PID once it has used $amount seconds of CPU time; libFuzzer then
# prints its final statistics and exits with 72.
stopAtCpuTime() {
  local pid=$1 ticks used=0 hz
  hz=$(getconf CLK_TCK)
  while kill -0 "$pid" 2>/dev/null; do
    # Fields 14 and 15 of /proc/PID/stat: user and system time, in clock ticks.
    if ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) && [ -n "$ticks" ]; then
      used=$((ticks / hz))
      if [ "$used" -ge "$amount" ]; then kill -INT "$pid" 2>/dev/null || true; fi
    fi
    sleep 2
  done
  echo "$used" >"$scratch/$name.cpu"
}

# Fuzzes one target and reports on standard output.
runOne() {
  local t=$1 name seeds dict options pid rc=0
  name=$(basename "$t")
  mkdir -p "$scratch/$name"
  seeds="$root/fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$scratch/$name"/ 2>/dev/null || true
  dict=()
  if [ -f "$root/fuzz/${name%_fuzz}.dict" ]; then
    cp "$root/fuzz/${name%_fuzz}.dict" "$scratch/$name.dict"
    dict=(-dict="$name.dict")
  fi
  ln -s "$t" "$scratch/$name.bin"
  read -r -a options <<<"$(limits "$name")"
  echo "fuzz: $name ${options[*]}"
  # A clean environment and names relative to the scratch directory: the process starts
  # with the same memory layout wherever the tree lies and whatever the caller's
  # environment holds. The targets' own scratch directories go under /tmp: the length of a
  # path reaches the installer's 260-character limits, and must not differ between machines.
  cd "$scratch"
  local command=(env -i PATH=/usr/bin:/bin TMPDIR=/tmp ASAN_OPTIONS=detect_leaks=1
    "${fixedLayout[@]}" "./$name.bin" "${options[@]}" -rss_limit_mb=2048 -print_final_stats=1
    "${dict[@]}" "$name")
  if [ "$mode" = cpu ]; then
    "${command[@]}" >"$scratch/$name.log" 2>&1 &
    pid=$!
    stopAtCpuTime "$pid"
    wait "$pid" || rc=$?
    # 72: interrupted, as stopAtCpuTime does once the target has had its time.
    if [ "$rc" -eq 72 ] && grep -q 'libFuzzer: run interrupted' "$scratch/$name.log"; then rc=0; fi
  else
    "${command[@]}" >"$scratch/$name.log" 2>&1 || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    echo "fuzz: $name FAILED"; tail -n 60 "$scratch/$name.log"
    mkdir -p "$root/build/fuzz-findings"; cp "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/leak-* \
      "$scratch"/oom-* "$scratch/$name"-* "$root/build/fuzz-findings/" 2>/dev/null || true
    return 1
  fi
  # The coverage reached; in a smoke it is the same on every run of the same tree.
  grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$name.log" | sed -E "s/ exec\/s: [0-9]+ rss: [0-9]+Mb//; s/^/fuzz: $name /" || true
  if [ "$mode" = cpu ]; then
    echo "fuzz: $name $(cat "$scratch/$name.cpu") CPU seconds, last: $(grep -E '^#[0-9]+' "$scratch/$name.log" | tail -n 1 |
      grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*')"
  fi
  grep -E '^stat::number_of_executed_units' "$scratch/$name.log" | sed "s/^/fuzz: $name /" || true
}

status=0
if [ "$mode" = cpu ]; then
  # Each target in a background job, $parallel at a time, its report printed in one piece
  # when it ends; failures are named after their target (-artifact_prefix), so the jobs'
  # files do not mix.
  running=0
  for t in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then wait -n || status=1; running=$((running - 1)); fi
    echo "fuzz: $(basename "$t") started, $amount CPU seconds"
    report="$scratch/$(basename "$t").report"
    if runOne "$t" >"$report" 2>&1; then cat "$report"; else cat "$report"; exit 1; fi &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
else
  for t in "${targets[@]}"; do (runOne "$t") || status=1; done
fi
exit $status
