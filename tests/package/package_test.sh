#!/usr/bin/env bash
# Builds the Debian package in a scratch folder (./package.sh: the Release build in
# build/release) and checks it as an installation would use it:
#   - `dpkg-deb -c` lists exactly the files it should carry, nothing from the build tree;
#   - every dependency dpkg-shlibdeps found is installed on this system in a version that
#     satisfies it;
#   - unpacked with `dpkg -x` into a scratch root, its tessik and tessik_view answer --version
#     with the project's version, and its tessik reads a sample of the corpus.
# It does not install the package into the system (dpkg -i): this test leaves the machine as it
# found it.
#   tests/package/package_test.sh [PACKAGE.deb]   check the package given instead of building one
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if [ $# -gt 0 ]; then
  deb=$1
else
  deb=$(./package.sh -o "$scratch/out" | tail -n 1)
fi
[ -f "$deb" ] || { echo "FAIL: package.sh made no package ($deb)" >&2; exit 1; }
version=$(sed -n 's/^project(TessikView VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "tessik-view_${version}_${arch}.deb" ] ||
  fail "package name $(basename "$deb"), want tessik-view_${version}_${arch}.deb"
[ "$(dpkg-deb -f "$deb" Package)" = tessik-view ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field"

# The files, without the folders that hold them.
expected="./usr/bin/tessik
./usr/bin/tessik-render
./usr/bin/tessik_view
./usr/share/applications/tessik-view.desktop
./usr/share/bash-completion/completions/tessik
./usr/share/icons/hicolor/scalable/apps/tessik-view.svg
./usr/share/man/man1/tessik.1.gz
./usr/share/man/man1/tessik_view.1.gz
./usr/share/mime/packages/tessik-view-mime.xml"
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [ "$listed" != "$expected" ]; then
  fail "package files differ from the expected list:"
  diff <(echo "$expected") <(echo "$listed") >&2 || true
fi
listing=$(dpkg-deb -c "$deb")
if grep -Eq "build/|$PWD" <<<"$listing"; then
  fail "the package holds something of the build tree"
fi

# Dependencies: "name (>= version)" entries, alternatives separated by "|".
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends field (dpkg-shlibdeps found nothing)"
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  satisfied=0
  IFS='|' read -ra choices <<<"$entry"
  for choice in "${choices[@]}"; do
    name=$(awk '{print $1}' <<<"$choice")
    relation=$(sed -n 's/.*(\([<>=]*\) *\([^)]*\)).*/\1 \2/p' <<<"$choice")
    installed=$(dpkg-query -W -f '${Status} ${Version}' "$name" 2>/dev/null |
      sed -n 's/^install ok installed //p') || true
    [ -n "$installed" ] || continue
    if [ -z "$relation" ]; then
      satisfied=1
    else
      read -r op wanted <<<"$relation"
      case $op in
        '>=') op=ge ;; '<=') op=le ;; '=') op=eq ;; '>>') op=gt ;; '<<') op=lt ;;
      esac
      dpkg --compare-versions "$installed" "$op" "$wanted" && satisfied=1
    fi
    [ "$satisfied" = 1 ] && break
  done
  [ "$satisfied" = 1 ] || fail "dependency not met on this system:$entry"
done
for library in libqt6widgets6 libqt6openglwidgets6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Unpacked into a scratch root: the programs run from there.
root=$scratch/root
dpkg -x "$deb" "$root"
out=$("$root/usr/bin/tessik" --version) || fail "tessik --version: status $?"
[ "$out" = "tessik $version" ] || fail "tessik --version printed '$out'"
out=$("$root/usr/bin/tessik_view" --version) || fail "tessik_view --version: status $?"
[ "$out" = "tessik_view (Tessik View) $version" ] || fail "tessik_view --version printed '$out'"
sample=tests/corpus/stl/Spider_binary.stl
out=$("$root/usr/bin/tessik" info "$sample") || fail "tessik info $sample: status $?"
grep -q "^kind: *STL" <<<"$out" || fail "tessik info $sample: $out"
out=$("$root/usr/bin/tessik" render --help) || fail "tessik render --help: status $?"
grep -q "^Usage: tessik render" <<<"$out" || fail "the unpacked tessik does not find tessik-render"
# Read whole first: grep -q leaving at the first match could end zcat by SIGPIPE, which pipefail
# would take for a failure.
page=$(zcat "$root/usr/share/man/man1/tessik.1.gz")
grep -q '^\.SH "\?EXIT STATUS' <<<"$page" || fail "tessik(1) has no EXIT STATUS section"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s) in the package test" >&2
  exit 1
fi
echo "package $(basename "$deb"): ok"
