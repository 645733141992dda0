#!/usr/bin/env bash
# Checks of what the Debian package carries besides the programs, one group per test:
#   man_tessik       every command of `tessik --help`, and every option of `tessik COMMAND --help`,
#                    appears in that command's part of tessik(1)
#   man_tessik_view  every option of `tessik_view --help`, and --version, appear in tessik_view(1)
#   completion       the bash completion offers the commands, a command's options, option values
#                    and the files of the kinds the command reads, whatever the case of the
#                    extension
# Environment: TESSIK, TESSIK_VIEW, MAN_DIR (the built pages), COMPLETION, RENDERER (set when
# tessik-render is built, so that `tessik render --help` runs).
set -uo pipefail
group=${1:?group}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The options on the option lines of a help text: "  -o, --output OUT  ..." gives -o and
# --output, the viewer's "-l    : ..." gives -l.
help_options() {
  grep -Eo -- '^ *(-[a-zA-Z], )?--?[a-zA-Z][-a-z_0-9]*' | grep -Eo -- '--?[a-zA-Z][-a-z_0-9]*'
}

# A page as plain text: roff's escaped hyphens and font changes undone.
page_text() {
  zcat "$1" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(aq/'"'"'/g'
}

commands_of() {
  "$TESSIK" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z0-9][-a-z0-9]*\) .*/\1/p'
}

case "$group" in
man_tessik)
  page=$MAN_DIR/tessik.1.gz
  [ -s "$page" ] || { echo "FAIL: no page $page" >&2; exit 1; }
  text=$(page_text "$page")
  mapfile -t commands < <(commands_of)
  [ ${#commands[@]} -ge 8 ] || fail "tessik --help lists ${#commands[@]} commands"
  for command in "${commands[@]}"; do
    # The command's own part of the page: from its subsection heading to the next heading.
    part=$(awk -v head=".SS \"tessik $command\"" \
      '$0 == head {on = 1; next} on && /^\.S[HS] / {on = 0} on' <<<"$text")
    [ -n "$part" ] || { fail "no subsection for '$command'"; continue; }
    if [ "$command" = render ] && [ -z "${RENDERER:-}" ]; then
      help=$("$TESSIK" help render)  # `render --help` is answered by tessik-render
    else
      help=$("$TESSIK" "$command" --help) || fail "tessik $command --help: status $?"
    fi
    grep -q "^Usage: tessik $command" <<<"$help" || fail "tessik $command --help: no usage line"
    mapfile -t options < <(help_options <<<"$help")
    [ ${#options[@]} -ge 2 ] || fail "tessik $command --help: only ${#options[@]} options found"
    for option in "${options[@]}"; do
      grep -Eq -- "(^|[^-a-z])$option([^-a-z0-9]|$)" <<<"$part" ||
        fail "tessik(1), $command: option $option missing"
    done
  done
  for section in NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" <<<"$text" || fail "tessik(1): no $section section"
  done
  grep -q "^Usage: /" <<<"$text" && fail "tessik(1) names a build folder"
  ;;

man_tessik_view)
  page=$MAN_DIR/tessik_view.1.gz
  [ -s "$page" ] || { echo "FAIL: no page $page" >&2; exit 1; }
  text=$(page_text "$page")
  help=$("$TESSIK_VIEW" --help) || fail "tessik_view --help: status $?"
  mapfile -t options < <(help_options <<<"$help")
  [ ${#options[@]} -ge 3 ] || fail "tessik_view --help: only ${#options[@]} options found"
  for option in "${options[@]}" --version; do
    grep -Eq -- "(^|[^-a-z])$option([^-a-z_0-9]|$)" <<<"$text" ||
      fail "tessik_view(1): option $option missing"
  done
  version=$("$TESSIK_VIEW" --version) || fail "tessik_view --version: status $?"
  grep -qF "${version##* }" <<<"$text" || fail "tessik_view(1) lacks the version ${version##* }"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" <<<"$text" || fail "tessik_view(1): no $section section"
  done
  grep -q "/tessik_view" <<<"$text" && fail "tessik_view(1) names a build folder"
  ;;

completion)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/bin" "$work/files/sub"
  ln -s "$TESSIK" "$work/bin/tessik"
  touch "$work/files/"{part.STL,part.stl,plan.Dxf,prog.NGC,prog.nc,prog.gcode,prog.Tap,notes.txt,noext}
  # Runs the completion for the words given (the last one is being completed) and prints the
  # offers sorted, one per line.
  complete_words() {
    (
      cd "$work/files" || exit 1
      PATH="$work/bin:$PATH"
      # shellcheck source=/dev/null
      source "$COMPLETION"
      COMP_WORDS=(tessik "$@")
      COMP_CWORD=$#
      COMP_LINE="tessik $*"
      COMP_POINT=${#COMP_LINE}
      _tessik tessik "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
      printf '%s\n' "${COMPREPLY[@]}" | sort
    )
  }
  expect() {
    local want=$1; shift
    local got
    got=$(complete_words "$@" | paste -sd ' ')
    [ "$got" = "$want" ] || fail "tessik $*<TAB>: got '$got', want '$want'"
  }
  expect "info" in
  expect "dxf2lines" dx
  expect "gcode" gc
  expect "dxf2lines gcode info path probe render simulate split" help ''
  expect "path probe" help p
  expect "simulate split" help s
  expect "--reverse-rotary --right --rstock" split --r
  expect "--dxf-units" path --dxf
  expect "Meters Microinches Miles Millimeters Mils" info --dxf-units M
  expect "in mm" gcode --units ''
  expect "iso0 iso1 iso2 iso3 iso4 iso5" render --view is
  expect "X2A X2B" gcode --wrap X
  # The files each command reads, in any case, and folders to walk into.
  expect "part.STL part.stl plan.Dxf prog.NGC prog.Tap prog.gcode prog.nc sub" info ''
  expect "part.STL part.stl plan.Dxf prog.NGC prog.Tap prog.gcode prog.nc sub" render ''
  expect "plan.Dxf prog.NGC prog.Tap prog.gcode prog.nc sub" path ''
  expect "plan.Dxf sub" dxf2lines ''
  expect "prog.NGC prog.Tap prog.gcode prog.nc sub" gcode ''
  expect "prog.NGC prog.Tap prog.gcode prog.nc" split prog
  expect "prog.NGC prog.Tap prog.gcode prog.nc" probe p
  expect "prog.NGC prog.Tap prog.gcode prog.nc sub" simulate ''
  expect "--default-tool --default-units" simulate --def
  expect "in mm" simulate --default-units ''
  expect "" simulate prog.nc --tool ''
  expect "" simulate prog.nc --stock ''
  expect "depth move" simulate prog.nc --stock-colour-by ''
  expect "--box" simulate prog.nc --bo
  # What a command writes may have any name; a numeric value has nothing to offer.
  expect "noext notes.txt" gcode prog.nc -o no
  expect "" gcode prog.nc --rotate ''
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
