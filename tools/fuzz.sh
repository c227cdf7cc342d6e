#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a number of seconds, starting from
# the project's seed corpus, and prints how many inputs each one ran. An input
# that makes a target fail is kept under BUILD/artifacts/TARGET/; copy it into
# fuzz/regressions/TARGET/ so that `make test` runs it from then on.
set -uo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR SECONDS}
seconds=${2:-60}
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "$build" && pwd)
status=0
for exe in "$build"/fuzz_*; do
  [ -x "$exe" ] || continue
  target=$(basename "$exe")
  name=${target#fuzz_}
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  [ -d "fuzz/regressions/$name" ] && seeds+=("$root/fuzz/regressions/$name")
  log="$build/$target.log"
  # Paths are absolute: the whole-program target changes its directory.
  (mkdir -p "$build/scratch-$name" && cd "$build/scratch-$name" &&
    "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" "$work" "${seeds[@]}") >"$log" 2>&1
  code=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $code -eq 0 ]; then
    echo "$target: ${runs:-?} runs, no finding"
  else
    echo "$target: FAILED after ${runs:-?} runs (exit $code); input kept in $artifacts; log: $log"
    tail -30 "$log"
    status=1
  fi
done
exit $status
