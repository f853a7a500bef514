#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each for
# SECONDS (default 60), one after the other. Seeds come from the shipped
# profiles, dumps, chassis files and zlog configurations; what a run learns is
# kept in build/fuzz/corpus/TARGET for the next run. A crash is copied to
# fuzz/crashes/TARGET/ (not committed): reproduce it with
#   build/fuzz/fuzz/TARGET_fuzz fuzz/crashes/TARGET/FILE
# and, once fixed, move the file to fuzz/regressions/TARGET/, which the tests
# replay. Exit status 1 when any target crashed.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(module_memory module_files chassis_file zlog_config)

./scripts/setup-deps.sh
# clang with libFuzzer and the sanitizer runtimes, and llvm-symbolizer for
# readable stacks.
missing=()
for p in clang libclang-rt-dev llvm; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

# Absolute paths: a target may work in a directory of its own.
root=$(pwd)
build=$root/build/fuzz
work=$build/corpus
mkdir -p "$work"

# Seeds: the shipped files each target reads, as they are.
seed() {
  local target=$1
  shift
  mkdir -p "$work/$target"
  for file in "$@"; do
    if [ -f "$file" ]; then cp -n "$file" "$work/$target/seed-$(basename "$file")"; fi
  done
}
seed module_files sim/profiles/*.yaml sim/dumps/*.hex sim/dumps/*.bin
seed chassis_file tools/haltcv/data/default-chassis.yaml
seed zlog_config platform/zlog/etc/zlog.conf tools/haltcv/data/zlog.conf bench/zlog.conf
seed module_memory fuzz/seeds/module_memory/*
# module_memory takes a 32-byte header (see fuzz/module_memory_fuzz.cpp), then
# the memory a binary dump holds: every profile and dump behind three headers
# (all cages and a quiet bus; the 100G cage with bus errors and a swap; the
# single-lane cages, DWDM configuration sent early, economy off).
mkdir -p "$work/module_memory" "$build/seed-dumps"
headers=(
  '\x07\x40\x10\x01\x0c\x00\x00\x64\x00\x00\x00\x00\x00\x00\x00\x00'
  '\x04\x45\x60\x00\xf4\xe2\x02\x32\x11\x04\x00\x20\x00\x80\x00\x01'
  '\x03\x4a\x43\x01\x00\x0a\x00\x32\x00\x00\x00\x00\x00\x00\x00\x00'
)
phy='\x11\x40\x79\x6d\x01\x41\x0c\xc2\x05\xe1\x00\x00\x00\x04\x00\x00'
for module in sim/profiles/*.yaml sim/dumps/*.hex sim/dumps/*.bin; do
  [ -f "$module" ] || continue
  name=$(basename "${module%.*}")
  "$build/tools/haltcv/haltcv" dump --profile "$module" -o "$build/seed-dumps/$name.bin"
  for i in "${!headers[@]}"; do
    out="$work/module_memory/seed-$name-$i"
    [ -f "$out" ] && continue
    { printf "${headers[$i]}"; printf "$phy"; cat "$build/seed-dumps/$name.bin"; } >"$out"
  done
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
symbolizer=$(command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi

failed=0
for target in "${targets[@]}"; do
  program=$build/fuzz/${target}_fuzz
  crashes=$root/fuzz/crashes/$target
  mkdir -p "$crashes" "$work/$target"
  dict=()
  if [ -f "fuzz/dictionaries/$target.dict" ]; then dict=(-dict="$root/fuzz/dictionaries/$target.dict"); fi
  log=$build/$target.log
  echo "== $target: $seconds s"
  # -close_fd_mask=3: what the libraries print is not the point; libFuzzer
  # and the sanitizers still report.
  if "$program" "$work/$target" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"$log" 2>&1; then
    :
  else
    failed=1
    echo "   crashed: see $log and $crashes/"
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "   $execs execs, $speed exec/s, $cov, corpus $(find "$work/$target" -type f | wc -l) files"
done
exit $failed
