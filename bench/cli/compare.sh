#!/usr/bin/env bash
# Side-by-side figures of tessik and the peer programs, in one run, on generated large inputs:
#   bench/cli/compare.sh [BIN_DIR] [RUNS]
# BIN_DIR holds tessik (and tessik-render when rendering lives there); the default is
# build/release/bin, else build/test/bin. Each figure is the median of RUNS runs (default 3) of
# the whole process under /usr/bin/time: CPU seconds (user + system), wall seconds and peak
# resident memory. tessik and its peer take turns run by run (ours, theirs, ours, theirs...), so
# a change in the machine's load falls on both alike; the load average is printed before and
# after the whole run, and a warning is given when the machine is busy at the start.
#
# Peers, used when installed (this script installs nothing):
#   rs274     the reference G-code interpreter (Debian package linuxcnc-uspace)
#   dxf2vrml  a DXF reader (Debian package dime)
#   f3d       a mesh viewer that renders to a PNG (Debian package f3d; needs a display, so it
#             shares one Xvfb with tessik render)
#
# Settings (environment):
#   QUICK=1   leave out the largest inputs (5M-line program, 1M-entity drawing, 5M-triangle
#             meshes; the soup mesh is then 1M triangles)
#   CORES=N   pin both sides (and the X server) to the first N cores with taskset, as on a
#             machine of N cores
#   FRAME_BENCH=PATH  the frame_bench program; by default found beside tessik, in
#             build/test/bin or build/dev/bin (a build with TESSIK_BUILD_BENCH=ON)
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
cores=${CORES:-}
corpus=$root/tests/corpus
tessik=$bin/tessik

have() { command -v "$1" >/dev/null 2>&1; }
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is needed (package time)" >&2; exit 2; }

# Pinning: every measured command (and the X server) runs under taskset on cores 0..N-1.
pin=()
if [ -n "$cores" ]; then
  have taskset || { echo "compare.sh: CORES needs taskset (package util-linux)" >&2; exit 2; }
  [ "$cores" -ge 1 ] 2>/dev/null && [ "$cores" -le "$(nproc)" ] ||
    { echo "compare.sh: CORES must be 1 to $(nproc)" >&2; exit 2; }
  pin=(taskset -c "0-$((cores - 1))")
fi

load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Load average at the start: $load_at_start" >&2
if awk -v l="${load_at_start%% *}" 'BEGIN{exit !(l > 0.5)}'; then
  echo "compare.sh: warning: the 1-minute load is ${load_at_start%% *} (above 0.5): other work" \
    "inflates both sides' CPU times, the peers' (several threads) most; the ratios are not" \
    "those of a quiet machine" >&2
fi

work=$(mktemp -d /tmp/tessik-compare.XXXXXX)
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work" || exit 1
mkdir -m700 xdg
export XDG_RUNTIME_DIR=$work/xdg

# run_once COMMAND...: one run under /usr/bin/time; prints "CPU WALL PEAK_MIB STATUS".
run_once() {
  "${pin[@]}" /usr/bin/time -f "%U %S %e %M" -o time.out "$@" >/dev/null 2>cmd.err
  local s=$? u sy e m
  read -r u sy e m <time.out
  awk -v u="$u" -v s="$sy" -v e="$e" -v m="$m" -v st="$s" \
    'BEGIN{printf "%.3f %.3f %.0f %d\n", u + s, e, m / 1024, st}'
}

# median_of FIELD: the median of column FIELD of the lines on standard input.
median_of() { cut -d' ' -f"$1" | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

# summary FILE: "CPU WALL PEAK STATUS" as medians of the runs in FILE (status: the last non-zero).
summary() {
  local status
  status=$(awk '$4 != 0 {s=$4} END{print s+0}' "$1")
  echo "$(median_of 1 <"$1") $(median_of 2 <"$1") $(median_of 3 <"$1") $status"
}

# pair OURS... [::: THEIRS...]: runs ours and theirs in turn, RUNS times each; sets ours_result
# and theirs_result ("CPU WALL PEAK STATUS"; theirs empty without a peer command).
pair() {
  local ours=() theirs=() side=ours
  for a in "$@"; do
    if [ "$a" = ":::" ]; then side=theirs; continue; fi
    if [ $side = ours ]; then ours+=("$a"); else theirs+=("$a"); fi
  done
  : >ours.runs
  : >theirs.runs
  for _ in $(seq "$runs"); do
    run_once "${ours[@]}" >>ours.runs
    [ ${#theirs[@]} -gt 0 ] && run_once "${theirs[@]}" >>theirs.runs
  done
  ours_result=$(summary ours.runs)
  theirs_result=
  [ ${#theirs[@]} -gt 0 ] && theirs_result=$(summary theirs.runs)
}

rows=()
# describe "CPU WALL PEAK STATUS": the figures as the table shows them.
describe() {
  local c w m s
  read -r c w m s <<<"$1"
  local text="$c s CPU, $w s wall, $m MiB"
  [ "$s" = 0 ] || text="$text (exit $s)"
  echo "$text"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a/b; else print "-" }'; }
# row WORK PEER: a table row from ours_result and theirs_result.
row() {
  local work_name=$1 peer=$2 ours_text theirs_text="$2 not installed" rc="-" rw="-"
  ours_text=$(describe "$ours_result")
  if [ -n "$theirs_result" ]; then
    theirs_text="$peer $(describe "$theirs_result")"
    rc=$(ratio "$(cut -d' ' -f1 <<<"$ours_result")" "$(cut -d' ' -f1 <<<"$theirs_result")")
    rw=$(ratio "$(cut -d' ' -f2 <<<"$ours_result")" "$(cut -d' ' -f2 <<<"$theirs_result")")
  fi
  [ -z "$peer" ] && theirs_text=""
  rows+=("| $work_name | $ours_text | $theirs_text | $rc | $rw |")
  echo "  $work_name: tessik $ours_text; ${theirs_text:-no peer}; ratio CPU $rc, wall $rw" >&2
}

echo "Generating inputs in $work ..." >&2
gcode_sizes=(1000000 5000000); dxf_sizes=(100000 1000000); stl_sizes=(1000000 5000000)
soup_size=5000000
if [ "$quick" = 1 ]; then
  gcode_sizes=(1000000); dxf_sizes=(100000); stl_sizes=(1000000); soup_size=1000000
fi
for n in "${gcode_sizes[@]}"; do python3 "$here/make_big_gcode.py" "g$n.ngc" "$n"; done
for n in "${dxf_sizes[@]}"; do python3 "$here/make_big_dxf.py" "d$n.dxf" "$n"; done
for n in "${stl_sizes[@]}"; do python3 "$here/make_big_stl.py" "s$n.stl" "$n" >&2; done
python3 "$here/make_big_stl.py" --soup "soup$soup_size.stl" "$soup_size" >&2
printf 'G1 X1 Y1 F10\n' >one.ngc

human() { awk -v n="$1" 'BEGIN{ if (n >= 1e6) printf "%gM", n/1e6; else printf "%gk", n/1e3 }'; }

# G-code: stellabee1 and the generated programs. rs274 reads standard input when it asks for a
# tool table: it is given none.
echo "G-code ..." >&2
gcode() {
  if have rs274; then
    pair "$tessik" info "$2" ::: rs274 -g -n 0 "$2" /dev/null </dev/null
  else
    pair "$tessik" info "$2" </dev/null
  fi
  row "$1" rs274
}
gcode "stellabee1.ngc \`info\`" "$corpus/gcode/stellabee1.ngc"
for n in "${gcode_sizes[@]}"; do gcode "G-code $(human "$n") lines \`info\`" "g$n.ngc"; done

# DXF.
echo "DXF ..." >&2
for n in "${dxf_sizes[@]}"; do
  if have dxf2vrml; then
    pair "$tessik" info "d$n.dxf" ::: dxf2vrml "d$n.dxf" -o out.wrl
  else
    pair "$tessik" info "d$n.dxf"
  fi
  row "DXF $(human "$n") entities \`info\`" dxf2vrml
done

# Rendering, both on one Xvfb.
echo "Render ..." >&2
if have Xvfb; then
  "${pin[@]}" Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  export DISPLAY=:97
  # render LABEL FILE [TESSIK_OPTIONS...]: tessik render against f3d's picture of the same file.
  render() {
    local label=$1 file=$2
    shift 2
    if have f3d; then
      pair "$tessik" render "$file" -o t.png --size 800x600 "$@" \
        ::: f3d --output f3d.png --resolution 800,600 "$file"
    else
      pair "$tessik" render "$file" -o t.png --size 800x600 "$@"
    fi
    row "$label" f3d
  }
  for n in "${stl_sizes[@]}"; do
    render "render $(human "$n")-triangle STL 800×600" "s$n.stl"
    render "render $(human "$n")-triangle STL 800×600, \`--no-edges\`" "s$n.stl" --no-edges
  done
  render "render $(human "$soup_size")-triangle soup STL 800×600 (no shared corners)" \
    "soup$soup_size.stl"
  # One frame of the view, when the benchmarks are built: the median of 9 frames of a
  # 1M-triangle mesh with faces and edges, drawn by the view widget itself.
  frame_bench=${FRAME_BENCH:-}
  if [ -z "$frame_bench" ]; then
    for d in "$bin" "$root/build/test/bin" "$root/build/dev/bin"; do
      [ -x "$d/frame_bench" ] && { frame_bench=$d/frame_bench; break; }
    done
  fi
  if [ -n "$frame_bench" ]; then
    frame=$(QT_QPA_PLATFORM=xcb "${pin[@]}" "$frame_bench" 1000000 9 2>/dev/null |
      sed -n 's/^faces + edges *median frame \(.*\)$/\1/p')
    rows+=("| one frame, 1M triangles, faces + edges, software GL | ${frame:-failed} (median of 9) | | | |")
    echo "  one frame: ${frame:-failed}" >&2
  else
    echo "  frame_bench not built (TESSIK_BUILD_BENCH=ON): no frame figure" >&2
  fi
else
  echo "  Xvfb not installed: no render figures" >&2
fi

# Start-up: the mean wall time of 50 runs of `tessik info` on a one-line program.
start=$(date +%s%N)
for _ in $(seq 50); do "${pin[@]}" "$tessik" info one.ngc >/dev/null 2>&1; done
end=$(date +%s%N)
startup=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", (b-a)/50/1e6}')
rows+=("| start-up of \`tessik info\` (1-line file) | $startup ms wall (mean of 50) | | | |")

load_at_end=$(cut -d' ' -f1-3 /proc/loadavg)
echo
placement="$(nproc) cores"
[ -n "$cores" ] && placement="$placement, both sides pinned to $cores (taskset -c 0-$((cores - 1)))"
echo "$placement; load average $load_at_start at the start, $load_at_end at the end;" \
  "$runs runs each, tessik and its peer in turn, medians; CPU = user + system."
echo
echo "| work | tessik | peer | ratio (CPU) | ratio (wall) |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
