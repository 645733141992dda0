#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test headless.
#   ./test.sh              the whole suite (unit, gui, cli) under Xvfb
#   ./test.sh --sanitize   also the unit and cli suites built with ASan + UBSan, and each fuzz
#                          target built with clang and run for 30 s on its committed seeds
#                          (a finding fails the script)
set -euo pipefail
cd "$(dirname "$0")"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

# The fuzz targets need clang and its libFuzzer runtime.
TESSIK_WITH_CLANG=$sanitize ./tools/install-deps.sh
./tools/check-format.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  local runtime="$PWD/$dir/xdg-runtime"
  mkdir -p "$runtime" && chmod 0700 "$runtime"
  # -noreset: by default the server resets whenever its last client leaves, and a test that
  # connects during the reset fails to start ("could not connect to display").
  XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIK_BUILD_BENCH=ON

if [ "$sanitize" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSIK_SANITIZE=ON -DTESSIK_BUILD_GUI=OFF
  unset ASAN_OPTIONS UBSAN_OPTIONS
  ./fuzz/run-fuzzers.sh -t 30 -j "$jobs" -b build/fuzz-clang
fi
