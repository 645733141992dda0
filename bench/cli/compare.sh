#!/usr/bin/env bash
# Side-by-side figures of tessik and the peer programs, in one run, on generated large inputs:
#   bench/cli/compare.sh [BIN_DIR] [RUNS]
# BIN_DIR holds tessik (and tessik-render when rendering lives there); the default is
# build/release/bin, else build/test/bin. Each figure is the median of RUNS runs (default 3) of
# the whole process under /usr/bin/time: CPU seconds (user + system) and peak resident memory.
#
# Peers, used when installed (this script installs nothing):
#   rs274     the reference G-code interpreter (Debian package linuxcnc-uspace)
#   dxf2vrml  a DXF reader (Debian package dime)
#   f3d       a mesh viewer that renders to a PNG (Debian package f3d; needs a display, so it
#             shares one Xvfb with tessik render)
# Set QUICK=1 to leave out the largest inputs (5M-line program, 1M-entity drawing, 5M-triangle
# mesh). The frame row needs frame_bench (a build with TESSIK_BUILD_BENCH=ON): found beside
# tessik, in build/test/bin or build/dev/bin, or named by FRAME_BENCH.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for d in "$root/build/release/bin" "$root/build/test/bin"; do
    [ -x "$d/tessik" ] && { bin=$d; break; }
  done
fi
[ -n "$bin" ] && [ -x "$bin/tessik" ] || { echo "compare.sh: no tessik in '${bin:-build/*/bin}'" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
runs=${2:-3}
quick=${QUICK:-0}
corpus=$root/tests/corpus
tessik=$bin/tessik

work=$(mktemp -d /tmp/tessik-compare.XXXXXX)
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work" || exit 1
mkdir -m700 xdg
export XDG_RUNTIME_DIR=$work/xdg

have() { command -v "$1" >/dev/null 2>&1; }
have /usr/bin/time || [ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is needed (package time)" >&2; exit 2; }

# measure COMMAND...: prints "CPU_SECONDS PEAK_MIB STATUS" as medians over the runs.
measure() {
  local cpu=() mem=() status=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%U %S %M" -o time.out "$@" >/dev/null 2>cmd.err
    local s=$?
    [ "$s" = 0 ] || status=$s
    read -r u sy m <time.out
    cpu+=("$(awk -v u="$u" -v s="$sy" 'BEGIN{printf "%.3f", u+s}')")
    mem+=("$(awk -v m="$m" 'BEGIN{printf "%.0f", m/1024}')")
  done
  local mc mm
  mc=$(printf '%s\n' "${cpu[@]}" | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
  mm=$(printf '%s\n' "${mem[@]}" | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
  echo "$mc $mm $status"
}

rows=()
# row WORK "TESSIK_RESULT" "PEER_NAME" "PEER_RESULT"
row() {
  local work_name=$1 ours=$2 peer=$3 theirs=$4
  read -r oc om os <<<"$ours"
  local ours_text="$oc s, $om MiB"
  [ "$os" = 0 ] || ours_text="$ours_text (exit $os)"
  local peer_text="$peer not installed" ratio="-"
  if [ -n "$theirs" ]; then
    read -r pc pm ps <<<"$theirs"
    peer_text="$peer $pc s, $pm MiB"
    [ "$ps" = 0 ] || peer_text="$peer_text (exit $ps)"
    ratio=$(awk -v a="$oc" -v b="$pc" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "-" }')
  fi
  rows+=("| $work_name | $ours_text | $peer_text | $ratio |")
  echo "  $work_name: tessik $ours_text; $peer_text; ratio $ratio" >&2
}

echo "Generating inputs in $work ..." >&2
gcode_sizes=(1000000 5000000); dxf_sizes=(100000 1000000); stl_sizes=(1000000 5000000)
if [ "$quick" = 1 ]; then gcode_sizes=(1000000); dxf_sizes=(100000); stl_sizes=(1000000); fi
for n in "${gcode_sizes[@]}"; do python3 "$here/make_big_gcode.py" "g$n.ngc" "$n"; done
for n in "${dxf_sizes[@]}"; do python3 "$here/make_big_dxf.py" "d$n.dxf" "$n"; done
for n in "${stl_sizes[@]}"; do python3 "$here/make_big_stl.py" "s$n.stl" "$n" >&2; done
printf 'G1 X1 Y1 F10\n' >one.ngc

human() { awk -v n="$1" 'BEGIN{ if (n >= 1e6) printf "%gM", n/1e6; else printf "%gk", n/1e3 }'; }

# G-code: stellabee1 and the generated programs.
peer_gcode() { have rs274 && measure rs274 -g -n 0 "$1" /dev/null </dev/null; }
echo "G-code ..." >&2
row "stellabee1.ngc \`info\`" "$(measure "$tessik" info "$corpus/gcode/stellabee1.ngc")" rs274 \
  "$(peer_gcode "$corpus/gcode/stellabee1.ngc")"
for n in "${gcode_sizes[@]}"; do
  row "G-code $(human "$n") lines \`info\`" "$(measure "$tessik" info "g$n.ngc")" rs274 "$(peer_gcode "g$n.ngc")"
done

# DXF.
echo "DXF ..." >&2
for n in "${dxf_sizes[@]}"; do
  peer=""
  have dxf2vrml && peer=$(measure dxf2vrml "d$n.dxf" -o out.wrl)
  row "DXF $(human "$n") entities \`info\`" "$(measure "$tessik" info "d$n.dxf")" dxf2vrml "$peer"
done

# Rendering, both on one Xvfb.
echo "Render ..." >&2
if have Xvfb; then
  Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  for n in "${stl_sizes[@]}"; do
    peer=""
    have f3d && peer=$(DISPLAY=:97 measure f3d --output f3d.png --resolution 800,600 "s$n.stl")
    row "render $(human "$n")-triangle STL 800×600" \
      "$(DISPLAY=:97 measure "$tessik" render "s$n.stl" -o t.png --size 800x600)" f3d "$peer"
  done
  # One frame of the view, when the benchmarks are built: the median of 9 frames of a
  # 1M-triangle mesh with faces and edges, drawn by the view widget itself.
  frame_bench=${FRAME_BENCH:-}
  if [ -z "$frame_bench" ]; then
    for d in "$bin" "$root/build/test/bin" "$root/build/dev/bin"; do
      [ -x "$d/frame_bench" ] && { frame_bench=$d/frame_bench; break; }
    done
  fi
  if [ -n "$frame_bench" ]; then
    frame=$(DISPLAY=:97 QT_QPA_PLATFORM=xcb "$frame_bench" 1000000 9 2>/dev/null |
      sed -n 's/^faces + edges *median frame \(.*\)$/\1/p')
    rows+=("| one frame, 1M triangles, faces + edges, software GL | ${frame:-failed} (median of 9) | | |")
    echo "  one frame: ${frame:-failed}" >&2
  else
    echo "  frame_bench not built (TESSIK_BUILD_BENCH=ON): no frame figure" >&2
  fi
else
  echo "  Xvfb not installed: no render figures" >&2
fi

# Start-up: the mean wall time of 50 runs of `tessik info` on a one-line program.
start=$(date +%s%N)
for _ in $(seq 50); do "$tessik" info one.ngc >/dev/null 2>&1; done
end=$(date +%s%N)
startup=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", (b-a)/50/1e6}')
rows+=("| start-up of \`tessik info\` (1-line file) | $startup ms wall (mean of 50) | | |")

echo
echo "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), $runs runs each, medians; CPU = user + system."
echo
echo "| work | tessik | peer | ratio (CPU) |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
