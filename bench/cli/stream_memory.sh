#!/usr/bin/env bash
# Peak memory and time of tessik gcode, split and probe on a generated 5,000,000-line program:
#   bench/cli/stream_memory.sh TESSIK [REFERENCE_TESSIK]
# The program (about 104 MiB) is written into a scratch folder, removed at the end. With a
# second tessik (an older build, say) each command runs with both and their outputs are compared
# byte for byte.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tessik=${1:?usage: stream_memory.sh TESSIK [REFERENCE_TESSIK]}
reference=${2:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessik-stream.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 "$here/make_big_gcode.py" "$scratch/big.ngc" 5000000
echo "program: $(wc -l <"$scratch/big.ngc") lines, $(($(stat -c %s "$scratch/big.ngc") >> 20)) MiB"

# name | arguments, OUT standing for the output folder
commands='gcode|gcode IN -o OUT/gcode.ngc
split|split IN --at 2000,0 --angle 30 --left OUT/left.ngc --right OUT/right.ngc
probe|probe IN --grid 40,3 --origin 0,-0.5 --spacing 150,0.5 --step 2 -o OUT/probe.ngc'

run() {
  local program=$1 out=$2 name=$3 args=$4
  mkdir -p "$out"
  args=${args//IN/$scratch/big.ngc}
  args=${args//OUT/$out}
  # shellcheck disable=SC2086
  /usr/bin/time -f "%M %e" -o "$scratch/time.txt" "$program" $args >/dev/null 2>&1 ||
    echo "$name: exit status $?"
  read -r kb seconds <"$scratch/time.txt"
  printf '%-6s %-9s peak %7.1f MiB  %6.2f s\n' "$name" "$(basename "$(dirname "$out")")" \
    "$(echo "$kb / 1024" | bc -l)" "$seconds"
}

while IFS='|' read -r name args; do
  run "$tessik" "$scratch/new/out" "$name" "$args"
  if [ -n "$reference" ]; then
    run "$reference" "$scratch/ref/out" "$name" "$args"
    for f in "$scratch"/new/out/*; do
      cmp -s "$f" "$scratch/ref/out/$(basename "$f")" || echo "$name: $(basename "$f") differs"
    done
    rm -f "$scratch"/ref/out/*
  fi
  rm -f "$scratch"/new/out/*
done <<<"$commands"
