#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test headless.
#   ./test.sh              the whole suite (unit, gui, cli, package) under Xvfb, then the Debian
#                          package built and checked (tests/package/package_test.sh)
#   ./test.sh --sanitize   also the unit and cli suites built with ASan + UBSan, the window's
#                          tests built with ThreadSanitizer, and each fuzz target built with
#                          clang and run for 30 s on its committed seeds (a finding fails the
#                          script)
set -euo pipefail
cd "$(dirname "$0")"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

# The fuzz targets need clang and its libFuzzer runtime.
TESSIK_WITH_CLANG=$sanitize ./tools/install-deps.sh
./tools/check-format.sh
jobs=$(nproc)

# The configurations (build folder, build type, options, warnings as errors) are the presets of
# CMakePresets.json: test builds build/test, sanitize build/sanitize, tsan build/tsan.
run_suite() {
  local preset=$1 dir=build/$1
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  local runtime="$PWD/$dir/xdg-runtime"
  mkdir -p "$runtime" && chmod 0700 "$runtime"
  # -noreset: by default the server resets whenever its last client leaves, and a test that
  # connects during the reset fails to start ("could not connect to display").
  XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --preset "$preset" -j "$jobs"
}

run_suite test

# The Debian package: a Release build in build/release, packed in a scratch folder, listed,
# its dependencies checked and its programs run from an unpacked copy.
./tests/package/package_test.sh

if [ "$sanitize" = 1 ]; then
  run_suite sanitize
  run_suite tsan
  ./fuzz/run-fuzzers.sh -t 30 -j "$jobs" -b build/fuzz-clang
fi
