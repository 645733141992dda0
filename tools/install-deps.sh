#!/usr/bin/env bash
# Installs the Debian packages the build, the viewer, the headless tests and the Debian package
# (help2man for the manual pages, dpkg-dev and file for its dependencies) need.
# Only what is missing is installed, so a warm machine skips apt entirely.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libgl-dev libopengl-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  help2man dpkg-dev file
)
if [ "${TESSIK_WITH_CLANG:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
