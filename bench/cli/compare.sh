#!/usr/bin/env bash
# Wall-clock comparison of `tessik` with other programs on the same files, in one run:
#   compare.sh TESSIK [RUNS]
# 1. `tessik render` of a 1,000,000-triangle STL against `f3d --output` (Debian package f3d),
#    both on one shared Xvfb display (f3d cannot render without one), then `tessik render` with
#    no display at all (it starts its own Xvfb; included in its time).
# 2. `tessik path stellabee1.ngc` against LinuxCNC's `rs274` interpreter, when installed.
# Figures come from /usr/bin/time (elapsed seconds, user, system, peak resident KB).
set -uo pipefail
tessik=$(realpath "${1:?path to tessik}")
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
corpus=${CORPUS:-$here/../../tests/corpus}
work=$(mktemp -d /tmp/tessik-compare.XXXXXX)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
mkdir -m700 xdg
export XDG_RUNTIME_DIR=$work/xdg

python3 "$here/make_big_stl.py" big.stl 1000000
measure() {  # measure LABEL COMMAND...
  local label=$1; shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "$label: %e s elapsed, %U s user, %S s sys, %M KB peak" "$@" \
      >/dev/null 2>time.err
    local status=$?
    tail -1 time.err
    [ "$status" = 0 ] || { echo "$label: exit status $status"; grep -v elapsed time.err | head -3; }
  done
}

Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
echo "== render 480x360 of $(du -h big.stl | cut -f1) STL ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
if command -v f3d >/dev/null; then
  DISPLAY=:97 measure "f3d --output (shared Xvfb)" f3d --output f3d.png --resolution 480,360 big.stl
else
  echo "f3d not installed"
fi
DISPLAY=:97 measure "tessik render (shared Xvfb)" "$tessik" render big.stl -o tessik.png --size 480x360
env -u DISPLAY -u WAYLAND_DISPLAY \
  /bin/bash -c "$(declare -f measure); runs=$runs; measure 'tessik render (no display, own Xvfb)' '$tessik' render big.stl -o tessik2.png --size 480x360"
measure "tessik info (read only)" "$tessik" info big.stl

echo "== path of stellabee1.ngc"
program=$corpus/gcode/stellabee1.ngc
if [ ! -f "$program" ]; then
  echo "stellabee1.ngc not in the corpus"
else
  measure "tessik path" "$tessik" path "$program"
  if command -v rs274 >/dev/null; then
    # -g: run the whole program without stopping; -n 0: continue after an error; the canonical
    # calls go to /dev/null, as tessik's rows do.
    measure "rs274 -g -n 0" rs274 -g -n 0 "$program" /dev/null </dev/null
  else
    echo "rs274 not installed"
  fi
fi
