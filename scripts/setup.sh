#!/usr/bin/env bash
# Installs every Debian package the project needs; does nothing when all are present.
set -euo pipefail
packages=(
  g++ cmake ninja-build ccache pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev libpango1.0-dev libcairo2-dev libx11-dev xvfb xauth x11-utils imagemagick xdg-utils
  fonts-liberation fonts-arphic-uming
  socat python3 python3-serial openbox xdotool
  dpkg-dev scdoc lintian desktop-file-utils man-db
  libsqlite3-dev libpq-dev postgresql
  clang libclang-rt-14-dev librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
