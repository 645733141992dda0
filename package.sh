#!/usr/bin/env bash
# Builds the Debian package of the viewer, tessik and tessik-render (Release, the release preset
# in build/release, as run.sh builds it) and prints its path.
#   ./package.sh [-o DIR]   write tessik-view_VERSION_amd64.deb into DIR (default build/release)
# Install it with: apt install ./tessik-view_VERSION_amd64.deb; remove it with apt remove tessik-view.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
out=$root/build/release
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done

"$root/tools/install-deps.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
cpack --config build/release/CPackConfig.cmake -B "$out" >/dev/null
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
echo "$out/tessik-view_${version}_$(dpkg --print-architecture).deb"
