#!/usr/bin/env bash
# Lists the C++ files that differ from .clang-format and fails when there are any.
#   tools/check-format.sh        check every tracked .cpp and .h file
#   tools/check-format.sh --fix  reformat them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <( (git ls-files -co --exclude-standard '*.cpp' '*.h' 2>/dev/null \
  || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print) | sort -u)
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted with .clang-format (run tools/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
