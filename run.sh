#!/usr/bin/env bash
# Installs what is missing, builds the viewer (Release) and starts it.
#   ./run.sh [viewer options] [design-file]
# Runs from the caller's working directory, so relative file names and a settings file in the
# working directory behave as they do for the installed program.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

"$root/tools/install-deps.sh"
# The release preset of CMakePresets.json: build/release, Release, without the tests.
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)")

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found (DISPLAY is not set); start the viewer from a desktop session." >&2
  exit 1
fi
exec "$root/build/release/bin/tessik_view" "$@"
