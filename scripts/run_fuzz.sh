#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, all at once, and fails when any of them
# finds a crash, a hang or runaway memory use.
#   scripts/run_fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]      (default 45 s, or $FUZZ_SECONDS)
# Each target first replays its regression inputs (tests/reliability/cases/<target>/), then fuzzes from its
# seeds: the scenario and scene loaders from the repository's own files (tests/scenarios/ and scenes/, so
# the seeds are always the files as they are now), the others from fuzz/corpus/<target>/. New inputs go to
# BUILD_DIR/fuzz-corpus/<target>/ so the seeds stay as they are; whatever fails is kept in
# BUILD_DIR/fuzz-artifacts/<target>/ with the log beside it.
set -u
build=${1:?usage: run_fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-${FUZZ_SECONDS:-45}}
root=$(cd "$(dirname "$0")/.." && pwd)

shopt -s nullglob
targets=()
for bin in "$build"/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] && targets+=("$bin")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzz: no fuzz targets in $build/fuzz (build the fuzz preset first)" >&2
  exit 2
fi

# The store flushes every save; a memory file system keeps that from dominating the run.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/escape-fuzz.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
export ESCAPE_FUZZ_SCRATCH=$scratch
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

# A folder of the seeds of one target (libFuzzer reads seed folders, not lists of files).
seeds_of() {
  local name=$1 dir=$scratch/seeds/$1 pattern
  case $name in
    fuzz_scenario) pattern='*.scenario.json' ;;
    fuzz_scene) pattern='*.json' ;;
    *) echo "$root/fuzz/corpus/$name"; return ;;
  esac
  mkdir -p "$dir"
  while IFS= read -r -d '' f; do
    # Scene seeds are the scene files only.
    [ "$name" = fuzz_scene ] && [[ $f == *.scenario.json ]] && continue
    ln -sf "$f" "$dir/$(basename "$f")"
  done < <(find "$root/tests/scenarios" "$root/scenes" -name "$pattern" -type f -print0)
  echo "$dir"
}

run_one() {
  local bin=$1 name; name=$(basename "$bin")
  local corpus=$build/fuzz-corpus/$name artifacts=$build/fuzz-artifacts/$name log=$build/fuzz-logs/$name.log
  mkdir -p "$corpus" "$artifacts" "$build/fuzz-logs"
  : >"$log"
  local cases=("$root"/tests/reliability/cases/"$name"/*)
  if [ ${#cases[@]} -gt 0 ]; then
    echo "== replaying ${#cases[@]} regression inputs" >>"$log"
    if ! "$bin" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "${cases[@]}" >>"$log" 2>&1; then
      echo "fuzz: $(grep '^Running: ' "$log" | tail -1 | cut -c10-) still fails" >>"$log"
      return 1
    fi
  fi
  echo "== fuzzing for $seconds s" >>"$log"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -dict="$root/fuzz/json.dict" -artifact_prefix="$artifacts/" "$corpus" "$(seeds_of "$name")" >>"$log" 2>&1
}

pids=()
for bin in "${targets[@]}"; do
  run_one "$bin" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name=$(basename "${targets[$i]}")
  log=$build/fuzz-logs/$name.log
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    printf 'PASS  %-16s %s inputs in %s s\n' "$name" "${runs:-?}" "$seconds"
  else
    failed=1
    printf 'FAIL  %-16s log: %s\n' "$name" "$log"
    grep -E '^(==[0-9]+== ?ERROR|SUMMARY|.*runtime error|fuzz: | *what\(\)|Test unit written)' "$log" | head -8 | sed 's/^/      /'
  fi
done
exit $failed
