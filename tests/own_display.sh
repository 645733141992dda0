#!/usr/bin/env bash
# Runs a window test on an X display of its own: a private Xvfb that picks a free display number
# itself (-displayfd), so that tests run side by side never take the keyboard focus from each
# other's windows (a window that is not given the focus never becomes active, and its shortcuts
# and focus checks fail). The server goes with the test, also when the test is killed.
#   tests/own_display.sh COMMAND [ARGS...]
set -u
fifo=$(mktemp -u "${TMPDIR:-/tmp}/tessik-display.XXXXXX")
mkfifo "$fifo" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
trap 'exit 143' TERM INT
number=
read -r -t 30 number <"$fifo"
rm -f "$fifo"
if [ -z "$number" ]; then
  echo "own_display.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
