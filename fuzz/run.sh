#!/usr/bin/env bash
# Runs every fuzz target for a bounded time. Each target's writable corpus
# comes first, then any read-only seed folders listed in fuzz/<target>.seeds
# (one path per line, relative to the source tree).
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
seconds=${2:-30}
status=0
for bin in "$build"/fuzzers/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$src/fuzz/seeds/$name" ] && seeds+=("$src/fuzz/seeds/$name")
  if [ -f "$src/fuzz/$name.seeds" ]; then
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      [ -d "$src/$line" ] && seeds+=("$src/$line")
    done < "$src/fuzz/$name.seeds"
  fi
  echo "== fuzz $name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=200000 \
      -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "${seeds[@]}" > "$build/fuzz-$name.log" 2>&1; then
    echo "fuzz target $name failed:"; tail -n 60 "$build/fuzz-$name.log"; status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/fuzz-$name.log" || true
  fi
done
exit $status
