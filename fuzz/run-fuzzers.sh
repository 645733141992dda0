#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#
#   fuzz/run-fuzzers.sh [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [--no-build] [TARGET...]
#
#   -t SECONDS   fuzzing time per target (default 600)
#   -j JOBS      targets run at the same time (default 1); the build uses two compile jobs
#   -b DIR       build folder (default build/fuzz-clang)
#   TARGET       fuzz_stl, fuzz_dxf, ... (default: every target the build has)
#
# Each target keeps its growing corpus in DIR/corpus/TARGET (seeded from the committed seeds in
# fuzz/FOLDER/seeds, or fuzz/FOLDER/seeds/TARGET when a folder has several targets), its log in
# DIR/logs/TARGET.log and what it finds in DIR/artifacts/TARGET/; DIR/logs/history.tsv adds up
# the runs (time, target, seconds, executions, findings). Extra libFuzzer options may be given
# in FUZZ_ARGS. Exit status 1 when any target found something new.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
jobs=1
build=build/fuzz-clang
do_build=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "run-fuzzers.sh: unknown option '$1'" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ "$do_build" = 1 ]; then
  # The fuzz preset of CMakePresets.json (clang, libFuzzer, warnings as errors), in DIR.
  nice -n 10 cmake --preset fuzz -B "$build" >/dev/null
  nice -n 10 cmake --build "$build" -j 2 --target tessik_fuzzers
fi

if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/bin/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-fuzzers.sh: no fuzz targets built in $build" >&2
  exit 2
fi

# The source folder of a target: the one holding TARGET.cpp.
source_folder() {
  local src
  src=$(find fuzz -mindepth 2 -maxdepth 2 -name "$1.cpp" | head -n 1)
  [ -n "$src" ] && dirname "$src"
}

run_one() {
  local target=$1 folder seeds dict corpus artifacts log
  folder=$(source_folder "$target") || { echo "$target: no source folder" >&2; return 1; }
  seeds=$folder/seeds
  [ -d "$seeds/$target" ] && seeds=$seeds/$target
  dict=""
  for candidate in "$folder/$target.dict" "$folder/$(basename "$folder").dict"; do
    if [ -f "$candidate" ]; then dict="-dict=$candidate"; break; fi
  done
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # Crashes, hangs of more than a second, more than 2 GB and leaks are findings. The fuzzing runs
  # in a child process (-fork=1) so that it goes on after one and collects them all in the time
  # given. The readers' console lines (standard output) are dropped.
  # shellcheck disable=SC2086
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    nice -n 10 "$build/bin/$target" "$corpus" "$seeds" $dict \
      -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts" -close_fd_mask=1 \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 ${FUZZ_ARGS:-} >"$log" 2>&1 || true
}

summary() {
  local target=$1 log=$build/logs/$1.log runs secs found
  # The last progress line of the fork mode: "#RUNS: cov: ... time: SECONDSs job: ...".
  runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
  secs=$(sed -n 's/^#[0-9]*: cov:.* time: \([0-9]*\)s.*/\1/p' "$log" | tail -n 1)
  found=$(find "$build/artifacts/$target" -type f -newer "$build/logs/.started" | wc -l)
  printf '%-26s %12s runs %6s s  %3s findings\n' "$target" "${runs:-?}" "${secs:-?}" "$found"
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$target" "${secs:-0}" "${runs:-0}" \
    "$found" >>"$build/logs/history.tsv"
  [ "$found" -eq 0 ]
}

mkdir -p "$build/logs"
touch "$build/logs/.started"
for target in "${targets[@]}"; do
  if [ ! -x "$build/bin/$target" ]; then
    echo "run-fuzzers.sh: $target is not built in $build" >&2
    exit 2
  fi
  echo "fuzzing $target for $seconds s (log $build/logs/$target.log)"
  run_one "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
done
wait

status=0
for target in "${targets[@]}"; do
  summary "$target" || status=1
done
if [ "$status" != 0 ]; then
  echo "findings are in $build/artifacts/; replay one with: $build/bin/TARGET FILE"
fi
exit "$status"
