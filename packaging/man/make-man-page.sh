#!/usr/bin/env bash
# Writes a program's manual page with help2man from the program's own --help and --version, so
# the page and the program cannot drift apart.
#   make-man-page.sh PROGRAM INCLUDE OUTPUT.1.gz NAME-LINE [--commands]
# PROGRAM is run under its bare name (the page's synopsis then names the command, not the build
# folder). INCLUDE is the help2man include file with the description,
# exit statuses and examples. With --commands, the page gets a COMMANDS section with the help
# of every command that `PROGRAM --help` lists under "Commands:", as `PROGRAM help COMMAND`
# prints it.
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
include=$2 output=$3 name_line=$4 commands=${5:-}
name=$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$include" "$work/page.h2m"

# help2man runs the program through a stand-in of the same name, which starts it under its bare
# name and writes option lines of the form "-l    : text" (the viewer's) as help2man reads
# options: "  -l  text".
mkdir "$work/bin"
cat >"$work/bin/$name" <<WRAPPER
#!/usr/bin/env bash
set -o pipefail
(exec -a "$name" "$program" "\$@") | sed -e 's/^\(-[A-Za-z]\) *: /  \1  /'
WRAPPER
chmod +x "$work/bin/$name"
export PATH="$work/bin:$PATH"

# Help text as literal roff: backslashes, hyphens, and a leading dot or quote escaped.
roff_text() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

if [ "$commands" = --commands ]; then
  mapfile -t names < <("$name" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z0-9][-a-z0-9]*\) .*/\1/p')
  if [ ${#names[@]} -eq 0 ]; then
    echo "make-man-page.sh: '$name --help' lists no commands" >&2
    exit 1
  fi
  {
    echo "[COMMANDS]"
    for command in "${names[@]}"; do
      echo ".SS \"$name $command\""
      echo ".nf"
      "$name" help "$command" | roff_text
      echo ".fi"
    done
  } >>"$work/page.h2m"
fi

help2man --no-info --section=1 --name="$name_line" --include="$work/page.h2m" \
  --output="$work/page.1" "$name"
gzip -9n -c "$work/page.1" >"$output.tmp"
mv "$output.tmp" "$output"
