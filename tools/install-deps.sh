#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the viewer need, and any named on
# the command line (tools/fuzz.sh names its compiler), only those missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libzstd-dev liblz4-dev
  libgtest-dev libgmock-dev
  fonts-ipafont-gothic qt6-translations-l10n
  xvfb xauth xdg-utils imagemagick x11-utils openbox xdotool
  dcmtk
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
