#!/usr/bin/env bash
# Where the CPU time of a quiet poll goes: runs poll_bench's QuietPoll/N
# (default 512) under valgrind's callgrind, collecting only the polls of the
# measured loop (not the bring-up), and prints the functions by inclusive
# cost. Needs a default build (cmake --preset default) with poll_bench.
#
#   scripts/profile-quiet-poll.sh [CAGES] [SECONDS]   (CPU seconds of polls, under valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."

cages=${1:-512}
seconds=${2:-2}
bench=build/default/bench/poll_bench
out=build/default/callgrind.quiet-poll.out
[ -x "$bench" ] || { echo "build poll_bench first: cmake --build --preset default --target poll_bench" >&2; exit 1; }

valgrind --tool=callgrind --callgrind-out-file="$out" \
  --toggle-collect='*quietPollOnce*' \
  "$bench" --benchmark_filter="^QuietPoll/$cages\$" --benchmark_min_time="$seconds" \
  --benchmark_repetitions=1 >/dev/null
callgrind_annotate --inclusive=yes "$out" | head -60
echo "full profile: $out (callgrind_annotate, kcachegrind)"
