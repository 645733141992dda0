#!/usr/bin/env bash
# Lists the C++ files that differ from .clang-format and fails when there are any.
#   tools/check-format.sh        check every tracked .cpp and .h file
#   tools/check-format.sh --fix  reformat them in place
# Needs clang-format 14; another version stops the check with a message.
set -euo pipefail
cd "$(dirname "$0")/.."

# The formatting is clang-format 14's (Debian 12's clang-format package): other major versions
# lay out some constructs differently, so they would report or make changes of their own.
expected_major=14
version=$(clang-format --version 2>/dev/null || true)
major=$(sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p' <<<"$version")
if [ "$major" != "$expected_major" ]; then
  echo "check-format.sh: needs clang-format $expected_major (Debian 12's clang-format package);" \
    "found: ${version:-no clang-format}" >&2
  exit 2
fi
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
