#!/usr/bin/env bash
# Whole-program tests of `tessik`, one group of cases per call:
#   cli_test.sh GROUP
# Environment: TESSIK (the program), DATA (tests/cli/data), PNG_PROBE (render groups only),
# CORPUS (the repository's sample files, tests/corpus).
set -uo pipefail

group=${1:?group}
: "${TESSIK:?}" "${DATA:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessik-cli-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAIL [$group] $*" >&2; failures=$((failures + 1)); }

# expect_status NAME WANT COMMAND...: runs the command, stdout to $work/out, stderr to $work/err.
expect_status() {
  local name=$1 want=$2; shift 2
  "$@" >out 2>err
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$name: exit status $got, expected $want; stderr:"; sed 's/^/    /' err >&2
  fi
}

# same_rows NAME A B [SCALE_X SCALE_Y]: path rows of A and B agree within 1e-4, B's x and y
# divided by the scales first (default 1).
same_rows() {
  local name=$1 a=$2 b=$3 sx=${4:-1} sy=${5:-1}
  if ! awk -v sx="$sx" -v sy="$sy" '
      NR == FNR { ax[FNR] = $1; ay[FNR] = $2; az[FNR] = $3; n = FNR; next }
      { m = FNR
        d = ax[FNR] - $1 / sx; if (d < 0) d = -d; if (d > 1e-4) bad = 1
        d = ay[FNR] - $2 / sy; if (d < 0) d = -d; if (d > 1e-4) bad = 1
        d = az[FNR] - $3;      if (d < 0) d = -d; if (d > 1e-4) bad = 1
        if (bad && !shown) { print "  row " FNR ": " ax[FNR] " " ay[FNR] " vs " $0; shown = 1 } }
      END { if (n != m) { print "  " n " rows vs " m; bad = 1 } exit bad }' "$a" "$b" >&2; then
    fail "$name: rows differ"
  fi
}

golden() {
  local name=$1 want=$2 got=$3
  if ! diff -u "$want" "$got" >diff.txt; then
    fail "$name: differs from $(basename "$want")"; head -20 diff.txt >&2
  fi
}

case $group in
usage)
  # name | status | arguments
  # A build without the window has no tessik-render beside tessik: its render rows are left
  # to the builds that have one.
  renderer=$(dirname "$TESSIK")/tessik-render
  while IFS='|' read -r name want args; do
    [ -z "$name" ] && continue
    case "$args" in render*) [ -x "$renderer" ] || continue ;; esac
    # shellcheck disable=SC2086
    eval "set -- $args"
    expect_status "$name" "$want" "$TESSIK" "$@"
  done <<'CASES'
no command|2|
unknown command|2|frobnicate
overview help|0|--help
help of each command|0|path --help
help of render|0|render --help
help of probe|0|probe --help
unknown option|2|path --bogus "$DATA/program.ngc"
missing operand|2|info
two operands|2|info a.ngc b.ngc
option without value|2|path "$DATA/program.ngc" --arc-angle
unknown DXF unit|2|path "$DATA/unitless.dxf" --dxf-units furlongs
arc angle not a number|2|path "$DATA/program.ngc" --arc-angle 2,5
arc angle zero|2|path "$DATA/program.ngc" --arc-angle 0
path of an STL mesh|2|path "$DATA/cube.stl"
render without output|2|render "$DATA/cube.stl"
render bad size|2|render "$DATA/cube.stl" -o x.png --size 0x10
render bad view|2|render "$DATA/cube.stl" -o x.png --view sideways
gcode bad scale|2|gcode "$DATA/program.ngc" -o x.ngc --scale 1,2
gcode wrap without radius|2|gcode "$DATA/program.ngc" -o x.ngc --wrap X2A
split without right|2|split "$DATA/program.ngc" --at 0,0 --angle 0 --left l.ngc
probe grid of one|2|probe "$DATA/program.ngc" --grid 1,3 --origin 0,0 --spacing 1,1 --step 1 -o p.ngc
info bad units|2|info "$DATA/program.ngc" --units cm
info bad rapid rate|2|info "$DATA/program.ngc" --rapid-rate 0
info bad acceleration|2|info "$DATA/program.ngc" --acceleration 1,2,3
simulate without output|2|simulate "$DATA/program.ngc"
simulate picture option to STL|2|simulate "$DATA/program.ngc" -o x.stl --view top
simulate tool without number|2|simulate "$DATA/program.ngc" -o x.stl --tool 'ball 1in'
simulate bad tool|2|simulate "$DATA/program.ngc" -o x.stl --tool '1=ball 1'
simulate bad default tool|2|simulate "$DATA/program.ngc" -o x.stl --default-tool 'drill 1in'
simulate short stock|2|simulate "$DATA/program.ngc" -o x.stl --stock 0,0,0,1,1
simulate empty stock|2|simulate "$DATA/program.ngc" -o x.stl --stock 1,,,0,,
simulate few cells|2|simulate "$DATA/program.ngc" -o x.stl --cells 3
simulate cell size zero|2|simulate "$DATA/program.ngc" -o x.stl --cell-size 0
simulate bad units|2|simulate "$DATA/program.ngc" -o x.stl --units cm
simulate no threads|2|simulate "$DATA/program.ngc" -o x.stl --threads 0
missing file|1|info no-such-file.ngc
missing STL|1|info no-such-file.stl
missing DXF|1|path no-such-file.dxf
empty STL|1|info "$CORPUS/stl/empty.stl"
binary DXF|1|path "$CORPUS/dxf/bin_dxf_r12.dxf"
CASES
  grep -q "Try 'tessik path --help'" <("$TESSIK" path --bogus 2>&1) ||
    fail "usage error does not point to the command's help"
  ;;

path)
  expect_status "DXF path" 0 "$TESSIK" path "$DATA/two_loops.dxf"
  golden "DXF path" "$DATA/two_loops.path" out
  expect_status "G-code path" 0 "$TESSIK" path "$DATA/program.ngc"
  golden "G-code path" "$DATA/program.path" out
  # A drawing without a unit: Millimeters unless --dxf-units says otherwise; the finer
  # tolerance of inches gives more points on the same arc, never other end points.
  expect_status "unitless default" 0 "$TESSIK" path "$DATA/unitless.dxf"
  golden "unitless default" "$DATA/two_loops.path" out
  expect_status "unitless in inches" 0 "$TESSIK" path "$DATA/unitless.dxf" --dxf-units inches
  [ "$(wc -l <out)" -gt "$(wc -l <"$DATA/two_loops.path")" ] || fail "inches not finer"
  [ "$(tail -1 out)" = "$(tail -1 "$DATA/two_loops.path")" ] || fail "inches moved the end"
  # A coarser arc angle gives fewer rows.
  expect_status "arc angle" 0 "$TESSIK" path "$DATA/program.ngc" --arc-angle 15
  [ "$(wc -l <out)" -lt "$(wc -l <"$DATA/program.path")" ] || fail "--arc-angle had no effect"
  # A reader error part-way: the rows before it on stdout, the error on stderr, status 1.
  expect_status "error part-way" 1 "$TESSIK" path "$DATA/stops.ngc"
  printf '0 0 0 2 10 0\n1 0 0 2 10 0\n1 1 0 2 10 0\n' >want
  golden "error part-way" want out
  grep -q "division by zero" err || fail "error part-way: no reader error on stderr"
  # Library console lines (arc radius warnings) must not reach the rows on stdout.
  printf 'G20\nG1 X0 Y0 Z0 F1\nG2 X2 Y0 I1.2 J0\n' >radius.ngc
  expect_status "radius warning" 0 "$TESSIK" path radius.ngc
  grep -qv '^[-0-9.e ]*$' out && fail "radius warning: text mixed into the rows"
  grep -q "Radius Warning" err || fail "radius warning: not on stderr"
  # Rapid rows come after the feed rows, marked, and only when asked for.
  expect_status "path --rapids" 0 "$TESSIK" path "$DATA/program.ngc" --rapids
  grep -Eq '^[^ ]+ [^ ]+ [^ ]+ R[0-9]+ [^ ]+ [^ ]+$' out || fail "path --rapids: no marked rapid row"
  "$TESSIK" path "$DATA/program.ngc" >plain.txt 2>/dev/null
  grep -v ' R[0-9]' out | cmp -s - plain.txt || fail "path --rapids changed the feed rows"
  # --lines: the program line of each row's move as a last column, the other columns as they
  # were; the 45 pieces of the quarter arc on line 6 share it, the straight move of line 5 has
  # its one row, and rapid rows carry theirs.
  expect_status "path --lines" 0 "$TESSIK" path "$DATA/program.ngc" --rapids --lines
  "$TESSIK" path "$DATA/program.ngc" --rapids >no_lines.txt 2>/dev/null
  awk '{ NF--; print }' out | cmp -s - no_lines.txt || fail "path --lines changed the other columns"
  [ "$(awk '$7 == 6' out | wc -l)" = 45 ] || fail "path --lines: the arc's pieces lack line 6"
  [ "$(awk '$7 == 5' out | wc -l)" = 1 ] || fail "path --lines: line 5 is not one row"
  awk '$7 !~ /^[1-9][0-9]*$/ { exit 1 }' out || fail "path --lines: a row without a line number"
  grep -Eq ' R[0-9]+ 0 0 8$' out || fail "path --lines: the rapid of line 8 has no row"
  # A loop's passes are drawn, each move with the line inside the loop that made it.
  printf 'G20\nG0 X0 Y0 Z0\n#1=0\no101 while [#1 LT 3]\nG1 X[#1+1] F10\n#1=[#1+1]\no101 endwhile\n' \
    >loop.ngc
  expect_status "path of a loop" 0 "$TESSIK" path loop.ngc --lines
  printf '0 0 0 2 10 0 5\n1 0 0 2 10 0 5\n2 0 0 2 10 0 5\n3 0 0 2 10 0 5\n' >want
  golden "path of a loop" want out
  ;;

info)
  expect_status "STL info" 0 "$TESSIK" info "$DATA/cube.stl"
  printf 'file: %s\nkind: STL\nunit: none\ntriangles: 12\nsegments: 0\nmoves: 0\nmessages: 0\nmin: 0 0 0\nmax: 1 1 1\nreadout: 1.000 × 1.000 × 1.000 mm · 12 triangles\n' \
    "$DATA/cube.stl" >want
  golden "STL info" want out
  expect_status "DXF info" 0 "$TESSIK" info "$DATA/unitless.dxf"
  grep -qx "file unit: Unitless" out && grep -qx "unit: Millimeters" out &&
    grep -qx "max: 30 9.999999999999998 0" out || fail "DXF info: $(tr '\n' '|' <out)"
  # One line per layer, after the readout: the segments of all layers add up to the count.
  expect_status "DXF layers" 0 "$TESSIK" info "$DATA/layers.dxf"
  sed -n '/^readout: /,$p' out | tail -n +2 >got
  printf 'layer: Outline (4 segments)\nlayer: Holes (1 segment)\nlayer: 0 (0 segments)\n' >want
  golden "DXF layers" want got
  # A drawing without a unit whose $MEASUREMENT is 0 (imperial) is taken in inches unless
  # --dxf-units says otherwise; a metric one in millimetres.
  for measurement in 0 1; do
    printf '0\nSECTION\n2\nHEADER\n9\n$MEASUREMENT\n70\n%s\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\n0\n20\n0\n40\n10\n0\nENDSEC\n0\nEOF\n' \
      "$measurement" >measured.dxf
    expect_status "measurement $measurement" 0 "$TESSIK" info measured.dxf
    want=Millimeters && [ "$measurement" = 0 ] && want=Inches
    grep -qx "unit: $want" out || fail "measurement $measurement: $(grep '^unit' out)"
    expect_status "measurement $measurement, unit given" 0 "$TESSIK" info measured.dxf \
      --dxf-units centimeters
    grep -qx "unit: Centimeters" out || fail "--dxf-units after measurement: $(grep '^unit' out)"
  done
  # A millimetre program is described in millimetres, its own units.
  expect_status "G-code info" 0 "$TESSIK" info "$DATA/program.ngc"
  # 7 moves and a quarter arc read as 2-degree pieces (45 or so): the arc counts by its pieces.
  moves=$(sed -n 's/^moves: //p' out)
  grep -qx "unit: mm" out && grep -qx "program unit: mm" out && [ "$moves" -gt 50 ] &&
    [ "$moves" -lt 56 ] && grep -qx "max: 50.8 50.8 5" out && grep -qx "min: 0 0 -2" out ||
    fail "G-code info: $(tr '\n' '|' <out)"
  # The run time: 6, 25.4, 39.9 (the arc's pieces), 7 and 12.7 mm of feeds at 100 and 200
  # mm/min, 62.8 mm of rapids at 200 in/min.
  grep -qx "readout: 50.800 × 50.800 × 7.000 mm · $moves moves · 49.4 s" out &&
    grep -qx "run time: 49.4 s" out || fail "G-code info readout: $(grep -e readout -e run out)"
  # In inches, the numbers the rows are read in.
  expect_status "G-code info in inches" 0 "$TESSIK" info "$DATA/program.ngc" --units in
  grep -qx "unit: in" out && grep -qx "program unit: mm" out &&
    grep -qx "max: 1.9999999999999998 1.9999999999999998 0.19685039370078738" out ||
    fail "G-code info --units in: $(tr '\n' '|' <out)"
  grep -qx "readout: 2.000 × 2.000 × 0.276 in · $moves moves · 49.4 s" out ||
    fail "G-code info readout in inches: $(grep readout out)"
  # Slower rapids and an acceleration lengthen the run.
  expect_status "G-code info, slow rapids" 0 "$TESSIK" info "$DATA/program.ngc" \
    --rapid-rate "62.8 mm/min" --acceleration "100 mm/s^2"
  grep -qx "run time: 10[89]\.[0-9] s" out || fail "G-code info --rapid-rate: $(grep run out)"
  # A bound of -0 is shown as 0.
  printf 'G20\nG1 X-0 Y-0 Z-0 F1\nG1 X1 Y1 Z-0\n' >negzero.ngc
  expect_status "negative zero" 0 "$TESSIK" info negzero.ngc
  grep -qx "min: 0 0 0" out && grep -qx "max: 1 1 0" out || fail "-0 bounds: $(tr '\n' '|' <out)"
  : >empty.ngc
  expect_status "empty program" 0 "$TESSIK" info empty.ngc
  grep -qx "G-code file is empty: it holds no lines" err || fail "empty program: $(cat err)"
  expect_status "missing program" 1 "$TESSIK" info missing.ngc
  grep -qx "readout: 0 moves · 1 warning" out || fail "readout of nothing: $(grep readout out)"
  ;;

dxf2lines)
  expect_status "dxf2lines" 0 "$TESSIK" dxf2lines "$DATA/two_loops.dxf" -o lines.dxf
  grep -q "^ARC" lines.dxf && fail "dxf2lines: an ARC entity is left"
  # The lines drawing reads back to the same path (4 decimals written).
  expect_status "lines read back" 0 "$TESSIK" path lines.dxf --dxf-units millimeters
  same_rows "dxf2lines round trip" "$DATA/two_loops.path" out
  [ -f "$CORPUS/dxf/issue39.dxf" ] || fail "sample file missing: $CORPUS/dxf/issue39.dxf"
  "$TESSIK" path "$CORPUS/dxf/issue39.dxf" >orig.path 2>/dev/null
  expect_status "corpus dxf2lines" 0 "$TESSIK" dxf2lines "$CORPUS/dxf/issue39.dxf" -o c.dxf
  expect_status "corpus read back" 0 "$TESSIK" path c.dxf --dxf-units inches
  same_rows "corpus round trip" orig.path out
  # --origin moves the smallest x and y to 0.
  expect_status "origin" 0 "$TESSIK" dxf2lines "$DATA/two_loops.dxf" -o o.dxf --origin
  expect_status "origin info" 0 "$TESSIK" info o.dxf
  grep -qx "min: 0 0 0" out || fail "origin: $(grep min out)"
  # Each LINE has a handle of its own and keeps the layer it is drawn on (the block's layer-0
  # slot on its INSERT's layer); --one-layer puts them all on layer 1. Read back, the drawing has
  # its segments on those layers.
  for case in "layers||Outline Outline Outline Outline Holes" \
      "one layer|--one-layer|1 1 1 1 1"; do
    IFS='|' read -r name option want <<<"$case"
    # shellcheck disable=SC2086
    expect_status "dxf2lines $name" 0 "$TESSIK" dxf2lines "$DATA/layers.dxf" -o layered.dxf $option
    awk 'NR % 2 { code = $1; next }
         code == 2 && $1 == "ENTITIES" { on = 1 }
         on && code == 0 && $1 == "LINE" { lines++ }
         on && code == 5 { if (seen[$1]++) dup++; handles++ }
         on && code == 8 { printf "%s ", $1 }
         END { printf "| %d %d %d\n", lines, handles, dup }' layered.dxf >got
    [ "$(cat got)" = "$want | 5 5 0" ] ||
      fail "dxf2lines $name: layers | LINEs, handles, repeated handles: $(cat got)"
    expect_status "dxf2lines $name read back" 0 "$TESSIK" info layered.dxf
    grep -qx "segments: 5" out || fail "dxf2lines $name read back: $(grep segments out)"
  done
  ;;

gcode)
  "$TESSIK" path "$DATA/program.ngc" >orig.path
  expect_status "rewrite" 0 "$TESSIK" gcode "$DATA/program.ngc" -o same.ngc
  "$TESSIK" path same.ngc >same.path
  same_rows "round trip" orig.path same.path
  expect_status "rewrite in mm" 0 "$TESSIK" gcode "$DATA/program.ngc" -o mm.ngc --units mm
  grep -q "^G21" mm.ngc || fail "--units mm wrote no G21"
  "$TESSIK" path mm.ngc >mm.path
  same_rows "mm round trip" orig.path mm.path
  # Arcs stay arcs, so only a uniform scale keeps the drawing's shape.
  expect_status "scale" 0 "$TESSIK" gcode "$DATA/program.ngc" -o scaled.ngc --scale 2,2,1
  "$TESSIK" path scaled.ngc >scaled.path
  same_rows "scale" orig.path scaled.path 2 2
  # Rotation by 90 degrees: (x, y) -> (-y, x); translation adds.
  expect_status "rotate" 0 "$TESSIK" gcode "$DATA/program.ngc" -o turned.ngc --rotate 90 \
    --translate 1,2,0
  "$TESSIK" path turned.ngc | awk '{ print ($2 - 2) " " (1 - $1) " " $3 }' >turned.path
  same_rows "rotate and translate" orig.path turned.path
  expect_status "no comments" 0 "$TESSIK" gcode "$DATA/program.ngc" -o nc.ngc --no-comments \
    --preamble "M3 S1000|G4 P1" --places 3,3,0
  grep -q "millimetre program" nc.ngc && fail "--no-comments kept a comment"
  grep -qx "G4 P1" nc.ngc || fail "--preamble lines missing"
  grep -q "X 1.000" nc.ngc || fail "--places 3 not used"
  expect_status "unreadable program" 1 "$TESSIK" gcode "$DATA/stops.ngc" -o bad.ngc
  [ -e bad.ngc ] && fail "a failed run wrote its output"
  # A program without G20 or G21 is read in inches, or in millimetres with --default-units mm,
  # whatever the units written; a note on standard error says which was assumed.
  printf 'G1 X1 Y0 Z0 F10\nX2\n' >nounits.ngc
  expect_status "no units, written in mm" 0 "$TESSIK" gcode nounits.ngc -o nounits_mm.ngc \
    --units mm
  grep -q "X *50.8" nounits_mm.ngc || fail "no units: X2 in inches is not X50.8 mm"
  grep -q "read in inches ( G-Code File Line: 1 )" err || fail "no units: no note of inches"
  expect_status "no units read in mm" 0 "$TESSIK" gcode nounits.ngc -o nounits_in.ngc \
    --default-units mm
  grep -q "read in millimetres" err || fail "--default-units mm: no note of millimetres"
  "$TESSIK" path nounits_in.ngc | tail -1 | grep -q "^0.0787" ||
    fail "--default-units mm: X2 is not 2 mm"
  "$TESSIK" path nounits.ngc --default-units mm | tail -1 | grep -q "^0.0787" ||
    fail "path --default-units mm: X2 is not 2 mm"
  expect_status "bad default units" 2 "$TESSIK" gcode nounits.ngc -o x.ngc --default-units cm
  ;;

outputs)
  # What an output path is decides how it is written: special files in place, links followed,
  # modes kept, never the input.
  cp "$DATA/program.ngc" in.ngc
  expect_status "to /dev/null" 0 "$TESSIK" gcode in.ngc -o /dev/null
  [ -c /dev/null ] || fail "/dev/null is no longer a character device"
  "$TESSIK" gcode in.ngc -o /dev/stdout 2>err | cat >piped.ngc
  grep -q "^G1" piped.ngc || fail "-o /dev/stdout on a pipe wrote nothing to the pipe"
  # Standard output on a file that holds lines already: the program goes after them, and lines
  # written after it stay too, whichever name stands for that descriptor.
  for spelling in - /dev/stdout /dev/fd/1 /proc/self/fd/1; do
    echo "earlier line" >log.txt
    { echo header; "$TESSIK" gcode in.ngc -o "$spelling"; echo footer; } >>log.txt 2>err
    [ "$(head -2 log.txt)" = "$(printf 'earlier line\nheader')" ] ||
      fail "-o $spelling >> log: the earlier lines are gone"
    [ "$(tail -1 log.txt)" = footer ] || fail "-o $spelling >> log: the line after it is gone"
    grep -q "^G1" log.txt || fail "-o $spelling >> log: no program in the log"
  done
  # A run that fails part-way sends nothing to a pipe, as it replaces no file.
  "$TESSIK" gcode "$DATA/stops.ngc" -o /dev/stdout 2>/dev/null | cat >piped.ngc
  [ -s piped.ngc ] && fail "a failed run wrote part of its program to a pipe"
  echo "earlier line" >log.txt
  "$TESSIK" gcode in.ngc -o /dev/stderr 2>>log.txt
  { head -1 log.txt | grep -q "earlier line" && grep -q "^G1" log.txt; } ||
    fail "-o /dev/stderr 2>> log: the earlier lines or the program are missing"
  # The readers' console lines (arc radius warnings, when reading and when splitting) go to
  # stderr, never into a program written to stdout.
  printf 'G20\nG1 X0 Y0 Z0 F1\nG18 G2 X2 Z0 I1.2 K0\n' >radius_xz.ngc
  printf 'G20\nG1 X0 Y0 Z0 F1\nG2 X2 Y0 I1.2 J0\n' >radius_xy.ngc
  for command in "gcode radius_xz.ngc -o /dev/stdout" \
      "split radius_xy.ngc --at 1,0 --left /dev/stdout --right right.ngc"; do
    # shellcheck disable=SC2086
    expect_status "warning beside stdout: $command" 0 "$TESSIK" $command
    grep -q "Radius Warning" err || fail "$command: the radius warning is not on stderr"
    grep -q "Radius Warning" out && fail "$command: the radius warning went into the program"
    grep -q "^G" out || fail "$command: no program on stdout"
  done
  if [ "$(id -u)" = 0 ]; then
    mknod null c 1 3 && chmod 666 null
    for command in "gcode in.ngc -o null" "dxf2lines $DATA/two_loops.dxf -o null" \
        "probe $DATA/program.ngc --grid 2,2 --origin 0,0 --spacing 1,1 --step 1 -o null"; do
      # shellcheck disable=SC2086
      expect_status "into a device: $command" 0 "$TESSIK" $command
      [ -c null ] || fail "$command replaced the device with a regular file"
    done
  else
    echo "outputs: not root, the mknod device case is skipped" >&2
  fi
  echo old >private.ngc && chmod 600 private.ngc
  expect_status "mode kept" 0 "$TESSIK" gcode in.ngc -o private.ngc
  [ "$(stat -c %a private.ngc)" = 600 ] || fail "mode 600 became $(stat -c %a private.ngc)"
  mkdir real && echo old >real/target.ngc && ln -s real/target.ngc link.ngc
  expect_status "through a link" 0 "$TESSIK" gcode in.ngc -o link.ngc
  [ -L link.ngc ] || fail "the symbolic link was replaced"
  grep -q "^G1" real/target.ngc || fail "the link's target was not written"
  cp in.ngc same.ngc
  expect_status "split ./F vs F" 2 "$TESSIK" split in.ngc --left same.ngc --right ./same.ngc
  # Two spellings of one output that does not exist yet, or a dangling link and the file it
  # names: one program would overwrite the other.
  ln -s new_target.ngc dangling.ngc
  for pair in "fresh.ngc ./fresh.ngc" "fresh.ngc ../$(basename "$PWD")/fresh.ngc" \
      "dangling.ngc new_target.ngc"; do
    # shellcheck disable=SC2086
    set -- $pair
    expect_status "split $1 vs $2" 2 "$TESSIK" split in.ngc --left "$1" --right "$2"
    [ -e fresh.ngc ] && fail "split $1 vs $2 wrote an output"
  done
  expect_status "split into its input" 2 "$TESSIK" split in.ngc --left in.ngc --right r.ngc
  ln -s same.ngc alias.ngc
  expect_status "gcode into its input" 2 "$TESSIK" gcode same.ngc -o alias.ngc
  cmp -s same.ngc in.ngc || fail "the input was overwritten"
  # A run ended by a signal that ends programs removes its temporary file. A shell starts a
  # background command with SIGINT and SIGQUIT ignored; env gives it every default back.
  for signal in INT TERM HUP QUIT PIPE XFSZ; do
    TESSIK_TEST_PAUSE_BEFORE_COMMIT=5 env --default-signal "$TESSIK" gcode in.ngc -o slow.ngc \
      2>/dev/null &
    pid=$!
    for _ in $(seq 50); do
      [ -n "$(find . -maxdepth 1 -name '.slow.ngc.tmp-*')" ] && break
      sleep 0.1
    done
    [ -n "$(find . -maxdepth 1 -name '.slow.ngc.tmp-*')" ] || fail "SIG$signal: no temporary seen"
    kill -"$signal" "$pid"
    wait "$pid"
    [ $? = $((128 + $(kill -l "$signal"))) ] || fail "the interrupted run did not end by SIG$signal"
    [ -z "$(find . -name '.*.tmp-*')" ] || fail "SIG$signal left a temporary file"
    [ ! -e slow.ngc ] || fail "the run ended by SIG$signal wrote its output"
  done
  # A write-protected output is refused, unchanged, as the copy command refuses it; --force
  # replaces it and keeps its mode. The same for every command that writes.
  while IFS='|' read -r name target args; do
    [ -z "$name" ] && continue
    rm -f "$target" && echo old >"$target" && chmod 444 "$target"
    # shellcheck disable=SC2086
    eval "set -- $args"
    expect_status "$name into a 0444 file" 1 "$TESSIK" "$@"
    grep -q "$target: the output is write-protected (--force replaces it)" err ||
      fail "$name into a 0444 file: $(cat err)"
    [ "$(cat "$target")" = old ] || fail "$name replaced a write-protected file"
    expect_status "$name --force" 0 "$TESSIK" "$@" --force
    [ "$(cat "$target")" != old ] && [ "$(stat -c %a "$target")" = 444 ] ||
      fail "$name --force: not replaced, or its mode changed"
    rm -f "$target"
  done <<'CASES'
gcode|ro.ngc|gcode in.ngc -o ro.ngc
split left|ro.ngc|split in.ngc --left ro.ngc --right other.ngc
split right|ro.ngc|split in.ngc --left other.ngc --right ro.ngc
probe|ro.ngc|probe in.ngc --grid 2,2 --origin 0,0 --spacing 1,1 --step 1 -o ro.ngc
dxf2lines|ro.dxf|dxf2lines "$DATA/two_loops.dxf" -o ro.dxf
CASES
  # Names up to the longest a folder holds (255 bytes) are written, also when the hidden
  # temporary's name would not fit with the whole name in it.
  repeat() { local text='' i; for ((i = 0; i < $1; i++)); do text+=$2; done; printf %s "$text"; }
  for name in "$(repeat 240 a).ngc" "$(repeat 251 b).ngc" "$(repeat 249 c)é.ngc" \
      "$(repeat 123 d)$(repeat 64 é).ngc"; do
    bytes=$(printf %s "$name" | wc -c)
    expect_status "$bytes-byte name" 0 "$TESSIK" gcode in.ngc -o "$name"
    grep -q "^G1" "$name" || fail "a $bytes-byte name was not written"
    expect_status "split into $bytes-byte names" 0 "$TESSIK" split in.ngc --left "$name" \
      --right "r${name:1}"
    [ -z "$(find . -name '.*.tmp-*')" ] || fail "a $bytes-byte name left a temporary file"
    rm -f "$name" "r${name:1}"
  done
  # Control bytes of a file never reach the terminal.
  printf 'G1 X1 F10\nG5 \033[31mred\n' >escape.ngc
  "$TESSIK" info escape.ngc >/dev/null 2>err
  if grep -q "$(printf '\033')" err; then fail "an escape byte reached standard error"; fi
  ;;
split)
  expect_status "split" 0 "$TESSIK" split "$DATA/program.ngc" --at 0.5,0 --angle 0 \
    --left left.ngc --right right.ngc
  golden "split left" "$DATA/split_left.ngc" left.ngc
  golden "split right" "$DATA/split_right.ngc" right.ngc
  ;;

probe)
  expect_status "probe 3x3" 0 "$TESSIK" probe "$DATA/program.ngc" --grid 3,3 --origin 0,0 \
    --spacing 1,1 --step 2 -o probed.ngc
  golden "probe 3x3" "$DATA/probe_3x3.ngc" probed.ngc
  ;;

memory)
  # Memory stays bounded by the budgets, whatever the input. Under the sanitizers the program
  # reserves its shadow memory: peaks and address-space limits mean nothing there.
  # The libraries are read whole before they are looked at: grep -q leaving at the first match
  # could end ldd by SIGPIPE, which pipefail would take for no match.
  libraries=$(ldd "$TESSIK" 2>/dev/null || true)
  if grep -q 'libasan\|libtsan' <<<"$libraries"; then
    echo "memory: sanitizer build, skipped" >&2
  else
    # A 64 MiB comment line is skipped, never held (it took three copies of itself).
    { printf 'G20 G1 X1 F1\n('; head -c 64M /dev/zero | tr '\0' c; printf ')\nG1 X2\n'; } >comment.ngc
    for command in info path; do
      /usr/bin/time -f %M -o peak.txt "$TESSIK" $command comment.ngc >out 2>err ||
        fail "$command of a long comment: exit status $?"
      [ "$(cat peak.txt)" -lt 49152 ] || fail "$command of a long comment peaked at $(cat peak.txt) KB"
    done
    # gcode, split and probe write a program while they read it: a 200,000-line program takes
    # no more than a short one (a record list of it took 70 MB).
    awk 'BEGIN { print "G20 G90 F10 G0 Z0.1"; for (i = 0; i < 200000; i++) printf "G1 X%d.%03d Y%d Z-0.1\n", i % 100, i % 1000, i % 37 }' >long.ngc
    while IFS='|' read -r name args; do
      [ -z "$name" ] && continue
      # shellcheck disable=SC2086
      /usr/bin/time -f %M -o peak.txt "$TESSIK" $args >out 2>err || fail "$name: exit status $?"
      [ "$(cat peak.txt)" -lt 16384 ] || fail "$name of 200,000 lines peaked at $(cat peak.txt) KB"
    done <<'CASES'
gcode|gcode long.ngc -o g.ngc --scale 2,2,1 --rotate 30
split|split long.ngc --at 50,0 --left l.ngc --right r.ngc
probe|probe long.ngc --grid 5,5 --origin 0,0 --spacing 25,10 --step 2 -o p.ngc
CASES
    # Running out of memory says so and names the file, never "std::bad_alloc". A command that
    # fits in the limit may succeed; path keeps 48 bytes per move and cannot.
    awk 'BEGIN { print "G20 G90 F10"; for (i = 0; i < 200000; i++) printf "G1 X%d Y%d Z0\n", i % 100, i % 37 }' >mid.ngc
    while IFS='|' read -r name may_fit args; do
      [ -z "$name" ] && continue
      # shellcheck disable=SC2086
      (ulimit -v 20000; exec "$TESSIK" $args) >out 2>err
      status=$?
      grep -q "bad_alloc" err && fail "$name in 20 MB printed bad_alloc"
      [ "$status" = 0 ] && [ "$may_fit" = yes ] && continue
      [ "$status" = 1 ] || fail "$name in 20 MB: exit status $status"
      grep -q "mid.ngc: out of memory" err || fail "$name in 20 MB: $(head -c 200 err)"
    done <<'CASES'
path|no|path mid.ngc
info|yes|info mid.ngc
gcode|yes|gcode mid.ngc -o out.ngc
split|yes|split mid.ngc --left l.ngc --right r.ngc
probe|yes|probe mid.ngc --grid 2,2 --origin 0,0 --spacing 1,1 --step 1 -o p.ngc
CASES
  fi
  ;;

atomic)
  echo old >keep.ngc
  expect_status "failed run keeps the output" 1 "$TESSIK" gcode "$DATA/stops.ngc" -o keep.ngc
  [ "$(cat keep.ngc)" = old ] || fail "a failed run replaced the output"
  expect_status "failed split keeps both" 1 "$TESSIK" split "$DATA/stops.ngc" --at 0,0 \
    --angle 0 --left keep.ngc --right keep2.ngc
  [ "$(cat keep.ngc)" = old ] && [ ! -e keep2.ngc ] || fail "a failed split wrote an output"
  expect_status "replace" 0 "$TESSIK" gcode "$DATA/program.ngc" -o keep.ngc
  grep -q "^G1" keep.ngc || fail "a good run did not replace the output"
  mkdir folder
  expect_status "output is a folder" 1 "$TESSIK" gcode "$DATA/program.ngc" -o folder
  expect_status "output folder missing" 1 "$TESSIK" gcode "$DATA/program.ngc" -o no/such/x.ngc
  leftovers=$(find . -name '.*.tmp-*' | wc -l)
  [ "$leftovers" = 0 ] || fail "temporary files left behind: $leftovers"
  ;;

render|render_headless)
  : "${PNG_PROBE:?}"
  if [ "$group" = render_headless ]; then
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 0; }
    unset DISPLAY WAYLAND_DISPLAY
  fi
  # Colours from a settings file in the working folder: red faces, green edges, blue background.
  cat >TessikView.txt <<'SETTINGS'
( TessikView Settings: 0.02 )
(=========================================================)
(TessikView_set MODEL_COLOR  255 0 0 255 )
(TessikView_set EDGE_COLOR  0 255 0 255 )
(TessikView_set BACK_COLOR  0 0 255 255 )
(=========================================================)
SETTINGS
  expect_status "render cube" 0 "$TESSIK" render "$DATA/cube.stl" -o cube.png --size 160x120
  "$PNG_PROBE" cube.png >probe.txt || fail "render cube: no readable PNG"
  read -r _ w h <probe.txt
  [ "$w" = 160 ] && [ "$h" = 120 ] || fail "render cube: size $w x $h"
  grep -qx "corner 0 0 255" probe.txt || fail "render cube: background $(grep corner probe.txt)"
  read -r _ red green _ < <(grep dominant probe.txt)
  [ "$red" -gt 1000 ] || fail "render cube: too few face pixels ($red)"
  [ "$green" -gt 20 ] || fail "render cube: no edge pixels ($green)"
  # Nothing switched on: only the background.
  expect_status "render nothing" 0 "$TESSIK" render "$DATA/cube.stl" -o none.png --size 80x60 \
    --no-faces --no-edges
  "$PNG_PROBE" none.png | grep -qx "other 0" || fail "render nothing: model pixels drawn"
  if [ "$group" = render_headless ]; then
    # A display that cannot be opened: the command falls back to its own server, no abort.
    DISPLAY=:59999 expect_status "unreachable display" 0 "$TESSIK" render "$DATA/cube.stl" \
      -o far.png --size 40x30
    grep -q "cannot open display :59999" err || fail "unreachable display: no note"
    # Ended by a signal, the command removes the runtime folder it made for its own display.
    before=$(find /tmp -maxdepth 1 -name 'tessik-runtime-*' 2>/dev/null | sort)
    (unset XDG_RUNTIME_DIR; TESSIK_TEST_PAUSE_WITH_DISPLAY=20 exec "$TESSIK" render \
      "$DATA/cube.stl" -o slow.png --size 40x30 2>/dev/null) &
    pid=$!
    made=
    for _ in $(seq 200); do
      made=$(comm -13 <(echo "$before") \
        <(find /tmp -maxdepth 1 -name 'tessik-runtime-*' 2>/dev/null | sort))
      [ -n "$made" ] && break
      sleep 0.1
    done
    [ -n "$made" ] || fail "interrupted render: no runtime folder seen"
    kill -TERM "$pid"
    wait "$pid"
    for folder in $made; do
      [ -e "$folder" ] && fail "interrupted render left its runtime folder $folder"
    done
  fi
  if [ "$group" = render ]; then
    # A G-code path in the edge colour; the PNG replaces an older file atomically.
    echo old >path.png
    expect_status "render path" 0 "$TESSIK" render "$DATA/program.ngc" -o path.png \
      --size 160x120 --view top --axes
    "$PNG_PROBE" path.png >probe.txt || fail "render path: no readable PNG"
    read -r _ _ green _ < <(grep dominant probe.txt)
    [ "$green" -gt 20 ] || fail "render path: no path pixels ($green)"
    # Rapids only on request: with the paths off, the program's rapid moves are the only
    # pixels, in the dimmed edge colour.
    expect_status "render no rapids" 0 "$TESSIK" render "$DATA/program.ngc" -o plain.png \
      --size 160x120 --view top --no-edges
    "$PNG_PROBE" plain.png | grep -qx "other 0" || fail "render no rapids: pixels drawn"
    expect_status "render rapids" 0 "$TESSIK" render "$DATA/program.ngc" -o rapids.png \
      --size 160x120 --view top --no-edges --rapids
    "$PNG_PROBE" rapids.png >probe.txt || fail "render rapids: no readable PNG"
    read -r _ red green _ < <(grep dominant probe.txt)
    [ "$green" -gt 10 ] && [ "$red" = 0 ] || fail "render rapids: no rapid pixels ($red $green)"
    # Coloured by feed rate: the slow cut (F100, the bottom line and the arc) at the ramp's blue
    # end and the fast one (F200) at its red end, beyond the legend's two swatches (about 100
    # pixels each) in the top-left corner.
    expect_status "render colour-by feed" 0 "$TESSIK" render "$DATA/program.ngc" -o feed.png \
      --size 480x360 --view top --colour-by feed
    "$PNG_PROBE" feed.png >probe.txt || fail "render colour-by feed: no readable PNG"
    read -r _ red _ blue < <(grep dominant probe.txt)
    [ "$red" -gt 120 ] && [ "$blue" -gt 200 ] || fail "render colour-by feed: ($red $blue)"
    expect_status "render colour-by unknown" 2 "$TESSIK" render "$DATA/program.ngc" \
      -o feed.png --colour-by plaid
    grep -q "unknown colouring 'plaid'" err || fail "render colour-by unknown: no message"
    expect_status "render colour-by layer of a program" 0 "$TESSIK" render "$DATA/program.ngc" \
      -o layer.png --colour-by layer
    grep -q "drawn in one colour" err || fail "render colour-by layer of a program: no note"
    expect_status "render unreadable" 1 "$TESSIK" render "$DATA/stops.ngc" -o path.png
    "$PNG_PROBE" path.png >/dev/null || fail "render unreadable: replaced the older PNG"

    # The picture of a simulated stock, seen from the top on black: the uncut top in the face
    # colour (green), the groove of a 0.25 in ball 0.125 deep in the depth ramp's colours, blue
    # on its sides and crimson (red above the others) at its bottom, the stock's bottom; by the
    # move that cut it, the slot is one move's colour (a green), blue only where its rim blends
    # into the top.
    printf '(TessikView_set MODEL_COLOR  0 255 0 255 )\n(TessikView_set BACK_COLOR  0 0 0 255 )\n' \
      >TessikView.txt
    printf 'G20\nG0 X0 Y0 Z0.1\nG1 Z-0.125 F10\nG1 X2\nG0 Z0.1\nG0 X0.5 Y0.1 Z-0.05\nG0 Z0.5\n' \
      >slot.ngc
    expect_status "simulate picture" 0 "$TESSIK" simulate slot.ngc -o stock.png \
      --default-tool 'ball 0.25in' --stock ,-0.5,,,0.5, --cells 40000 --size 240x160 --view top \
      --no-edges
    grep -qxF "crashes: 1" out || fail "simulate picture: no summary: $(cat out)"
    "$PNG_PROBE" stock.png >probe.txt || fail "simulate picture: no readable PNG"
    grep -qx "size 240 160" probe.txt || fail "simulate picture: $(head -1 probe.txt)"
    grep -qx "corner 0 0 0" probe.txt || fail "simulate picture: background $(grep corner probe.txt)"
    read -r _ red green blue < <(grep dominant probe.txt)
    [ "$green" -gt 3000 ] || fail "simulate picture: too few pixels of the uncut top ($green)"
    [ "$blue" -gt 100 ] || fail "simulate picture: no groove sides in the ramp's blue ($blue)"
    [ "$red" -gt 30 ] || fail "simulate picture: no groove bottom in crimson ($red)"
    expect_status "simulate picture by move" 0 "$TESSIK" simulate slot.ngc -o moves.png \
      --default-tool 'ball 0.25in' --stock ,-0.5,,,0.5, --cells 40000 --size 240x160 --view top \
      --no-edges --stock-colour-by move
    read -r _ _ green_move blue_move < <("$PNG_PROBE" moves.png | grep dominant)
    [ "$blue_move" -lt $((blue / 4)) ] && [ "$green_move" -gt 3000 ] ||
      fail "simulate picture by move: blue $blue_move (by depth $blue), green $green_move"
    cmp -s stock.png moves.png && fail "simulate picture by move: the same picture"
    expect_status "simulate picture bad colours" 2 "$TESSIK" simulate slot.ngc -o bad.png \
      --stock-colour-by tool
    [ -e bad.png ] && fail "simulate picture bad colours: wrote its output"
    rm TessikView.txt
  fi
  ;;

install)
  : "${BUILD_DIR:?}"
  expect_status "cmake --install" 0 cmake --install "$BUILD_DIR" --prefix "$work/prefix"
  for f in bin/tessik bin/tessik-render bin/tessik_view share/applications/tessik-view.desktop \
    share/icons/hicolor/scalable/apps/tessik-view.svg share/mime/packages/tessik-view-mime.xml; do
    [ -e "prefix/$f" ] || fail "not installed: $f"
  done
  # The installed tessik finds its renderer beside it, and loads no toolkit itself.
  linked=$(ldd prefix/bin/tessik 2>&1 || true)
  if grep -Eiq 'libQt|libGL|libEGL|libxcb' <<<"$linked"; then
    fail "tessik links a window-system or OpenGL library"
  fi
  expect_status "installed tessik render --help" 0 prefix/bin/tessik render --help
  grep -q "^Usage: tessik render" out || fail "installed tessik render --help"
  desktop=prefix/share/applications/tessik-view.desktop
  grep -qx "Exec=tessik_view --load %f" "$desktop" && grep -qx "Icon=tessik-view" "$desktop" ||
    fail "desktop entry: Exec or Icon line"
  for type in model/stl image/vnd.dxf text/x.gcode; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "desktop entry lacks $type"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate"
  fi
  if command -v xmllint >/dev/null; then
    xmllint --noout prefix/share/mime/packages/tessik-view-mime.xml \
      prefix/share/icons/hicolor/scalable/apps/tessik-view.svg || fail "XML not well formed"
  fi
  # With the shared database, each G-code extension maps to text/x.gcode.
  if command -v update-mime-database >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
    mkdir -p mime/packages
    cp /usr/share/mime/packages/freedesktop.org.xml prefix/share/mime/packages/tessik-view-mime.xml \
      mime/packages/
    update-mime-database "$work/mime" >/dev/null 2>&1
    for ext in ngc nc tap gcode; do
      grep -qx "text/x.gcode:\*\.$ext" mime/globs || fail "MIME glob *.$ext not text/x.gcode"
    done
  fi
  "prefix/bin/tessik" info "$DATA/cube.stl" >/dev/null || fail "installed tessik does not run"
  ;;

simulate)
  # A slot 0.125 deep with the default tool, a 0.25 in ball end mill; line 6 rapids into the
  # stock.
  printf 'G20\nG0 X0 Y0 Z0.1\nG1 Z-0.125 F10\nG1 X2\nG0 Z0.1\nG0 X0.5 Y0.1 Z-0.05\nG0 Z0.5\n' \
    >slot.ngc
  expect_status "simulate a slot" 0 "$TESSIK" simulate slot.ngc -o slot.stl --default-tool 'ball 0.25in' \
    --cells 20000
  for want in "stock min: -0.125 -0.125 -0.125" "stock max: 2.125 0.125 0" \
    "tool: before any T word: ball 0.25in (the default tool)" \
    "moves: 5 (3 rapids; 1 rapid from a place not set yet left out)" \
    "crashes: 1" "crash: line 6 (a rapid into the stock)"; do
    grep -qxF "$want" out || fail "simulate a slot: no line '$want' in: $(cat out)"
  done
  grep -qE '^cells: [0-9,]+ x [0-9,]+ = [0-9,]+$' out || fail "simulate a slot: no cells line"
  triangles=$(sed -n 's/^triangles: //p' out | tr -d ,)
  [ "$(stat -c %s slot.stl)" = $((84 + 50 * triangles)) ] ||
    fail "simulate a slot: $(stat -c %s slot.stl) bytes for $triangles triangles"
  [ "$(head -c 10 slot.stl)" = "binary STL" ] || fail "simulate a slot: header $(head -c 20 slot.stl)"
  "$TESSIK" info slot.stl >info.txt 2>&1 || fail "simulate a slot: the STL does not read back"
  grep -qx "triangles: $triangles" info.txt || fail "simulate a slot: read back as $(grep triangles info.txt)"
  grep -qx "max: 2.125 0.125 0" info.txt || fail "simulate a slot: bounds $(grep max info.txt)"
  # The STL on standard output: the summary goes to standard error.
  "$TESSIK" simulate slot.ngc -o - --default-tool 'ball 0.25in' --cells 20000 >piped.stl 2>err ||
    fail "simulate to standard output: exit status $?"
  cmp -s piped.stl slot.stl || fail "simulate to standard output: another STL"
  grep -q "^crashes: 1$" err || fail "simulate to standard output: no summary on stderr"
  # The tools of T words: --tool, else the settings file's TOOL table; in millimetres.
  printf '(TessikView_set TOOL  2 vbit 0.5in 90 )\n(TessikView_set TOOL  3 drill 1in )\n' \
    >TessikView.txt
  printf 'G21\nG0 X0 Y0 Z5\nT1 M6\nG1 Z-1 F100\nG1 X20\nT2 M6\nG1 Y10 Z-2\nT3 M6\nG1 X0\n' >tools.ngc
  expect_status "simulate with tools" 0 "$TESSIK" simulate tools.ngc -o tools.stl --units mm \
    --tool 1=flat,6mm --cells 20000 --threads 2
  for want in "tool: T1 flat 6mm" "tool: T2 vbit 12.7mm 90" \
    "tool: T3 flat 3.175mm (the default tool: T3 has none)" "stock max: 26.35 16.35 0"; do
    grep -qxF "$want" out || fail "simulate with tools: no line '$want' in: $(cat out)"
  done
  grep -q "TOOL 3 drill 1in: tool 'drill 1in': unknown kind" err ||
    fail "simulate with tools: the bad settings entry is not reported: $(cat err)"
  rm TessikView.txt
  # --stock and --cell-size.
  expect_status "simulate a given stock" 0 "$TESSIK" simulate slot.ngc -o given.stl --stock ',,-1,3,,' \
    --cell-size 0.05
  grep -qxF "stock min: -0.0625 -0.0625 -1" out || fail "simulate a given stock: $(grep min out)"
  grep -qxF "stock max: 3 0.0625 0" out || fail "simulate a given stock: $(grep 'max' out)"
  grep -qxF "cells: 63 x 4 = 252" out || fail "simulate a given stock: $(grep cells out)"
  # Nothing is written from a program read part-way, nor without a stock.
  expect_status "simulate a failing program" 1 "$TESSIK" simulate "$DATA/stops.ngc" -o stops.stl
  grep -q "division by zero.*no output written" err || fail "simulate a failing program: $(cat err)"
  [ -e stops.stl ] && fail "simulate a failing program wrote its output"
  printf 'G20\nG0 X0 Y0 Z1\nG0 X1\n' >rapids.ngc
  expect_status "simulate only rapids" 1 "$TESSIK" simulate rapids.ngc -o rapids.stl
  grep -q "no feed moves" err || fail "simulate only rapids: $(cat err)"
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s) in group $group" >&2
  exit 1
fi
echo "group $group: ok"
